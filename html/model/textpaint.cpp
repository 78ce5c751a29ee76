// Painting of laid-out text sections: runs with their fonts and colours, the selection,
// justification, soft hyphens, the caret and the boxes of inline elements.
#include <QColor>
#include <QWidget>
#include <algorithm>

#include "html/model/borders.h"
#include "html/model/colorreduce.h"
#include "html/model/floatindent.h"
#include "html/model/formcontrols.h"
#include "html/model/htmlsubs.h"
#include "html/model/imageobj.h"
#include "html/model/panels.h"
#include "html/model/textsection.h"

namespace {

constexpr char16_t kFormControlChar = 2;
constexpr char16_t kImageChar = 4;
constexpr char16_t kBreakChar = 8;
constexpr int kMaxRun = 32000;
constexpr int kOutsideMargin = 40;  // lines this far outside the painted area are skipped

QColor QColorOf(TColor C) {
  const TColor c = ColorToRGB(C);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Colours of one text run as painted.
struct TRunColors {
  TColor Text = 0;
  TColor Back = clNone;  // clNone: transparent
};

TRunColors RunColors(const TMyFont& F, bool Selected, bool PrintingWithoutBackgrounds) {
  TRunColors rc;
  rc.Text = F.Color;
  rc.Back = F.bgColor;
  if (Selected) {
    const TColor text = ColorToRGB(F.Color);
    rc.Back = text;
    rc.Text = F.bgColor != clNone ? F.bgColor : (text ^ 0x00FFFFFF);
  }
  if (PrintingWithoutBackgrounds) {
    const TColor c = ColorToRGB(rc.Text);
    if ((c & 0xFF) >= 0xE0 && ((c >> 8) & 0xFF) >= 0xE0) rc.Text = 0xA0A0A0;
  }
  return rc;
}

// Characters from P up to the next object, font change, selection boundary or line end.
int RunEnd(const TSection& S, int P, int LineEnd, int SB, int SE, bool SplitAtSelection) {
  int end = std::min(LineEnd, P + S.Fonts->GetFontCountAt(P, S.Len));
  // Objects and controls are in the order of their positions: the first one after P ends the run.
  if (const int i = S.Images->FirstAtOrAfter(P + 1); i < S.Images->Count())
    end = std::min(end, S.Images->Items(i)->Pos);
  if (const auto it = std::upper_bound(S.FormControlPos.begin(), S.FormControlPos.end(), P);
      it != S.FormControlPos.end())
    end = std::min(end, *it);
  if (SplitAtSelection) {
    if (SB > P && SB < end) end = SB;
    if (SE > P && SE < end) end = SE;
  }
  return std::min(end, P + kMaxRun);
}

}  // namespace

void BorderRec::DrawBorder(QPainter& Canvas, int XOffset, bool Printing, int YOffset) {
  const QRect R = BRect.translated(XOffset, -YOffset);
  TMarginArray m = MargArray;
  if (OpenStart) m[BorderLeftStyle] = bssNone;
  if (OpenEnd) m[BorderRightStyle] = bssNone;
  if (m[BackgroundColor] != static_cast<int>(clNone))
    FillRectColor(Canvas, R.left(), R.top(), R.left() + R.width(), R.top() + R.height(),
                  static_cast<TColor>(m[BackgroundColor]) | PaletteColorFlag);
  const QRect outer(R.left() - m[BorderLeftWidth], R.top() - m[BorderTopWidth],
                    R.width() + m[BorderLeftWidth] + m[BorderRightWidth],
                    R.height() + m[BorderTopWidth] + m[BorderBottomWidth]);
  const TBorderColors colors = {static_cast<TColor>(m[BorderLeftColor]), static_cast<TColor>(m[BorderTopColor]),
                                static_cast<TColor>(m[BorderRightColor]), static_cast<TColor>(m[BorderBottomColor])};
  const TBorderStyles styles = {
      static_cast<BorderStyleType>(m[BorderLeftStyle]), static_cast<BorderStyleType>(m[BorderTopStyle]),
      static_cast<BorderStyleType>(m[BorderRightStyle]), static_cast<BorderStyleType>(m[BorderBottomStyle])};
  DrawCssBorder(Canvas, outer, R, colors, styles, static_cast<TColor>(m[BackgroundColor]), Printing);
}

void TSection::AddLineBorders(LineRec* LR) {
  LR->FirstDraw = false;
  TSectionList* root = Root();
  if (!root || !root->InlineList) return;
  const int LS = StartCurs + LR->Start;
  for (int i = 0; i < root->InlineList->Count(); ++i) {
    const int startB = root->InlineList->GetStartB(i);
    const int endB = root->InlineList->GetEndB(i);
    if (startB >= LS + LR->Ln || endB <= LS) continue;
    if (!LR->BorderList) LR->BorderList = std::make_unique<TFreeList>();
    LR->FirstDraw = true;
    auto* br = new BorderRec;
    br->MargArray = root->InlineList->Items(i)->MargArray;
    br->OpenStart = startB < LS;
    br->BStart = br->OpenStart ? LR->Start : startB - StartCurs;
    br->OpenEnd = LS + LR->Ln < endB;
    br->BEnd = br->OpenEnd ? LR->Start + LR->Ln : endB - StartCurs;
    LR->BorderList->Add(br);
  }
}

namespace {

// The state of painting one line's runs.
struct TLinePaint {
  TSection* S;
  TSectionList* Root;
  QPainter* Canvas;
  LineRec* LR;
  int X, Y;  // section X; Y the bottom of the line's text box (document units)
  int SB, SE;
  bool Measure;  // the boxes of the line are being measured
  bool LastLineOfSection;
  TIndentManager* IMgr;  // its edges are the cell's screen position while painting
};

bool IsFloating(const TFloatingObj& Obj) { return Obj.HorzAlign == ALeft || Obj.HorzAlign == ARight; }

// The screen X of a float: the indent manager's left edge plus the indent the layout gave it.
int FloatX(const TLinePaint& lp, const TFloatingObj& Obj) { return (lp.IMgr ? lp.IMgr->LfEdge : lp.X) + Obj.Indent; }

// The document Y at which a float's box starts: the line's top when nothing came before it
// on the line, else the next line's top, where the layout placed it.
int FloatTop(const TLinePaint& lp, bool FirstObject) {
  return FirstObject ? lp.Y - lp.LR->LineHt - lp.LR->SpaceBefore : lp.Y + lp.LR->SpaceAfter;
}

// Measures the boxes of the line at text of the run at P, X XX: a box starting there takes
// the run's font box, one ending there its right side, one passing it grows to take it in.
void MeasureBoxes(TLinePaint& lp, int P, int XX, const TFontObj* run) {
  if (!lp.Measure || !lp.LR->BorderList) return;
  int d = 0;
  const int H = run ? run->GetHeight(d) : 0;
  for (int i = 0; i < lp.LR->BorderList->Count(); ++i) {
    auto* br = static_cast<BorderRec*>(static_cast<TObject*>(lp.LR->BorderList->Get(i)));
    const int top = lp.Y + d - H - lp.LR->Descent + 1;
    const int bottom = lp.Y + d - lp.LR->Descent;
    if (P == br->BStart) {
      br->BRect.setLeft(XX);
      br->BRect.setTop(top);
      br->BRect.setBottom(bottom - 1);
      br->BRect.setRight(XX - 1);
    } else if (P == br->BEnd) {
      if (br->BRect.width() <= 0) br->BRect.setRight(XX - 1);
    } else if (P > br->BStart && P < br->BEnd) {
      if (top < br->BRect.top()) br->BRect.setTop(top);
      if (bottom - 1 > br->BRect.bottom()) br->BRect.setBottom(bottom - 1);
    }
  }
}

// Measures the boxes of the line at an object (picture, panel or control) of W x H placed at
// Left and the document Y Top: a box starting at it takes its left side, its top and bottom
// (and its right side when it holds nothing else); a box passing it grows to take it in.
void MeasureObjectBoxes(TLinePaint& lp, int P, int Left, int Top, int W, int H) {
  if (!lp.Measure || !lp.LR->BorderList) return;
  for (int i = 0; i < lp.LR->BorderList->Count(); ++i) {
    auto* br = static_cast<BorderRec*>(static_cast<TObject*>(lp.LR->BorderList->Get(i)));
    if (P < br->BStart || P >= br->BEnd) continue;
    const int top = Top, bottom = Top + H;
    if (P == br->BStart) {
      br->BRect.setLeft(Left);
      if (br->BEnd == P + 1) br->BRect.setRight(Left + W - 1);
    }
    if (P == br->BStart || top < br->BRect.top()) br->BRect.setTop(top);
    if (P == br->BStart || bottom - 1 > br->BRect.bottom()) br->BRect.setBottom(bottom - 1);
  }
}

// The document Y of the top of an inline picture or panel, by its vertical alignment in the
// line whose text box ends at lp.Y (as the picture draws itself).
int InlineObjectTop(const TLinePaint& lp, const TFloatingObj& Obj, const TFontObj* Run) {
  const LineRec& LR = *lp.LR;
  switch (Obj.VertAlign) {
    case ANone:
    case ATop:
      return lp.Y + Obj.VSpaceT - LR.LineHt;
    case AMiddle:
      return lp.Y + (Run ? Run->Descent : 0) - LR.Descent - (Run ? Run->tmHeight : 0) / 2 -
             (Obj.ImageHeight + Obj.VSpaceB - Obj.VSpaceT) / 2;
    default:
      return lp.Y - LR.Descent - Obj.ImageHeight - Obj.VSpaceB;
  }
}

// A float leaves its line: the box of an inline element that holds nothing but the float at P
// has nothing to frame on this line and goes.
void DropFloatOnlyBoxes(TLinePaint& lp, int P) {
  if (!lp.Measure || !lp.LR->BorderList) return;
  for (int i = lp.LR->BorderList->Count() - 1; i >= 0; --i) {
    const auto* br = static_cast<BorderRec*>(static_cast<TObject*>(lp.LR->BorderList->Get(i)));
    if (br->BStart == P && br->BEnd == P + 1) lp.LR->BorderList->Delete(i);
  }
}

// An image in the line: an inline one is painted at once in its room; a floating one is
// queued on the document's draw list at the place the layout gave it, so that it lies over
// the text. The X after it.
int PlaceImage(TLinePaint& lp, TImageObj& Image, int P, int XX, TFontObj* Run, bool& FirstObject) {
  const LineRec& LR = *lp.LR;
  const bool output = lp.Root && !lp.Root->NoOutput;
  if (IsFloating(Image)) {
    DropFloatOnlyBoxes(lp, P);
    if (output && lp.Root->DrawList)
      lp.Root->DrawList->AddImage(&Image, lp.Canvas, FloatX(lp, Image), FloatTop(lp, FirstObject), lp.Y - LR.Descent,
                                  Run);
    return XX;
  }
  MeasureObjectBoxes(lp, P, XX + Image.HSpaceL, InlineObjectTop(lp, Image, Run), Image.ImageWidth, Image.ImageHeight);
  const TBlock* block = lp.S->GetMyBlock();
  Image.Positioning = block ? block->Positioning : posStatic;
  if (output) Image.Draw(lp.Canvas, XX + Image.HSpaceL, lp.Y - LR.LineHt, lp.Y - LR.Descent, Run);
  FirstObject = false;
  return XX + Image.ImageWidth + Image.HSpaceL + Image.HSpaceR;
}

// A panel in the line: its window moves to its place on screen and shows when the panel wants
// to be seen; a printing copy paints its picture there instead. The X after it.
int PlacePanel(TLinePaint& lp, TPanelObj& Panel, int P, int XX, const TFontObj* Run, bool& FirstObject) {
  const LineRec& LR = *lp.LR;
  const int YOff = lp.Root ? lp.Root->YOff : 0;
  Panel.ShowIt = true;
  int DX = 0, DY = 0;
  if (IsFloating(Panel)) {
    DropFloatOnlyBoxes(lp, P);
    DX = FloatX(lp, Panel);
    DY = FloatTop(lp, FirstObject) + Panel.VSpaceT - YOff;
  } else {
    DX = XX + Panel.HSpaceL;
    MeasureObjectBoxes(lp, P, DX, InlineObjectTop(lp, Panel, Run), Panel.ImageWidth, Panel.ImageHeight);
    switch (Panel.VertAlign) {
      case ATop: DY = lp.Y + Panel.VSpaceT - YOff - LR.LineHt; break;
      case AMiddle:
        DY = lp.Y - YOff - (Run ? Run->tmHeight : 0) / 2 - (Panel.ImageHeight + Panel.VSpaceB - Panel.VSpaceT) / 2;
        break;
      case ABaseline:
      case ABottom: DY = lp.Y - YOff - Panel.ImageHeight - LR.Descent - Panel.VSpaceB; break;
      default: break;
    }
    XX += Panel.ImageWidth + Panel.HSpaceL + Panel.HSpaceR;
    FirstObject = false;
  }
  Panel.DrawXX = DX;
  Panel.DrawYY = DY + YOff;
  if (lp.Root && lp.Root->IsCopy) {
    if (!lp.Root->NoOutput) Panel.Draw(lp.Canvas, DX, DY);
  } else if (Panel.Panel && !(lp.Root && lp.Root->NoOutput)) {
    if (Panel.Panel->pos() != QPoint(DX, DY)) Panel.Panel->move(DX, DY);
    Panel.Panel->setVisible(Panel.Panel->Visible());
  }
  return XX;
}

// The top of a control in the line whose text box ends at Y, in canvas coordinates.
int ControlTop(const TFormControlObj& Ctrl, const LineRec& LR, int Y, int H, int YOff) {
  int top;
  switch (Ctrl.FormAlign) {
    case ATop:
      top = LR.DrawY + Ctrl.VSpaceT - YOff;
      break;
    case AMiddle:
      top = Y - (LR.LineHt + H) / 2 - YOff;
      break;
    case ABaseline:
      top = Y - H - Ctrl.VSpaceB - LR.Descent - YOff;
      break;
    case ABottom:
      top = Y - H - Ctrl.VSpaceB - YOff;
      break;
    default:
      top = Y;
      break;
  }
  if (dynamic_cast<const TRadioButtonFormControlObj*>(&Ctrl)) top += 2;
  if (dynamic_cast<const TCheckBoxFormControlObj*>(&Ctrl)) top += 1;
  return top;
}

// The dotted frame around a focused radio button or check box at (Left, Top).
void DrawFocusFrame(QPainter& Canvas, const TFormControlObj& Ctrl, int Left, int Top) {
  QRect r;
  if (dynamic_cast<const TRadioButtonFormControlObj*>(&Ctrl)) {
    const bool small = Ctrl.FControl && Ctrl.FControl->logicalDpiX() <= 100;
    r = small ? QRect(QPoint(Left - 3, Top - 2), QPoint(Left + 15, Top + 15))
              : QRect(QPoint(Left - 2, Top - 2), QPoint(Left + 17, Top + 17));
  } else if (dynamic_cast<const TCheckBoxFormControlObj*>(&Ctrl)) {
    r = QRect(QPoint(Left - 3, Top - 3), QPoint(Left + 15, Top + 15));
  } else {
    return;
  }
  DrawFocusRect(Canvas, r);
}

// Places a control in the line at XX: its widget on screen, its picture on a printed page.
// The X after it.
int PlaceControl(TLinePaint& lp, TFormControlObj& Ctrl, int P, int XX, int YOff) {
  QWidget* w = Ctrl.TheControl();
  const int W = w->width(), H = w->height();
  const int left = XX + Ctrl.HSpaceL;
  const int top = ControlTop(Ctrl, *lp.LR, lp.Y, H, YOff);
  MeasureObjectBoxes(lp, P, left, top + YOff, W, H);
  if (lp.Root && lp.Root->IsCopy) {
    // A printing copy shares the widgets with the screen: it leaves them where they are.
    if (!lp.Root->NoOutput) Ctrl.Draw(*lp.Canvas, left, top);
  } else {
    Ctrl.ShowIt = true;
    if (w->pos() != QPoint(left, top)) w->move(left, top);
    if (!w->isVisible()) w->show();
    if (Ctrl.Active && !(lp.Root && lp.Root->NoOutput) && lp.Root && lp.Root->TheOwner &&
        lp.Root->TheOwner->ShowFocusRect())
      DrawFocusFrame(*lp.Canvas, Ctrl, left, top);
  }
  return XX + W + Ctrl.HSpaceL + Ctrl.HSpaceR;
}

void SetJustification(QPainter& Canvas, const LineRec& LR) {
  QFont f = Canvas.font();
  f.setWordSpacing(LR.Spaces > 0 ? static_cast<qreal>(LR.Extra) / LR.Spaces : 0);
  Canvas.setFont(f);
}

void DrawCaret(QPainter& Canvas, int X, int Bottom, int Height, TColor Color) {
  Canvas.save();
  Canvas.setPen(QColorOf(Color));
  Canvas.setBrush(Qt::white);
  Canvas.drawRect(X, Bottom - Height, 1, Height);
  Canvas.restore();
}

void PaintLineRuns(TLinePaint& lp) {
  TSection& S = *lp.S;
  LineRec& LR = *lp.LR;
  QPainter& C = *lp.Canvas;
  const bool printCopy = lp.Root && lp.Root->IsCopy;
  const bool dummyCaret = lp.Root && lp.Root->ShowDummyCaret;
  const bool emptySelection = lp.SE == lp.SB;
  const bool splitAtSelection = !printCopy && lp.SE >= lp.SB && (!emptySelection || dummyCaret);
  const int YOff = lp.Root ? lp.Root->YOff : 0;
  int XX = lp.X + LR.LineIndent;
  LR.DrawY = lp.Y - LR.LineHt;
  LR.DrawXX = XX;
  const int lineEnd = LR.Start + LR.Ln;
  bool firstObject = true;  // nothing has been placed on the line yet
  for (int P = LR.Start; P < lineEnd;) {
    int idx = 0;
    TFontObj* run = S.Fonts->GetFontObjAt(P, idx);
    MeasureBoxes(lp, P, XX, run);
    const char16_t ch = S.Buff[P];
    if (ch == kImageChar || ch == kFormControlChar) {
      // Inline objects take their room; an inline picture is painted in it after the text
      // (the document's draw list), a floating one at its own place; a control is moved to
      // its place (or pictured when printing).
      if (ch == kImageChar) {
        TFloatingObj* obj = S.ImageAt(P);
        if (auto* image = dynamic_cast<TImageObj*>(obj))
          XX = PlaceImage(lp, *image, P, XX, run, firstObject);
        else if (auto* panel = dynamic_cast<TPanelObj*>(obj))
          XX = PlacePanel(lp, *panel, P, XX, run, firstObject);
      } else if (TFormControlObj* ctrl = S.FormControlAt(P)) {
        XX = PlaceControl(lp, *ctrl, P, XX, YOff);
        firstObject = false;
      }
      ++P;
      continue;
    }
    const int end = RunEnd(S, P, lineEnd, lp.SB, lp.SE, splitAtSelection);
    const bool selected = !printCopy && !emptySelection && lp.SB <= P && P < lp.SE;
    TMyFont& font = *run->TheFont;
    font.AssignToCanvas(C);
    if (LR.Spaces != 0) SetJustification(C, LR);
    const TRunColors rc = RunColors(font, selected, lp.Root && lp.Root->Printing && !lp.Root->PrintTableBackground);
    int V = 0;
    if (run->SScript == ASuper) V = -(run->FontHeight / 3);
    if (run->SScript == ASub) V = run->Descent / 2 + 1;
    const int YY = lp.Y + V - LR.Descent - YOff;
    int n = end - P;
    const bool endsLine = end == lineEnd;
    if (endsLine && (S.Buff[end - 1] == u' ' || S.Buff[end - 1] == kBreakChar)) --n;
    UString text(S.Buff + P, static_cast<std::size_t>(std::max(n, 0)));
    if (endsLine && LR.Shy) text += u'-';
    const int width = TextWidthOf(C, text.c_str(), static_cast<int>(text.size()));
    if (!(lp.Root && lp.Root->NoOutput) && !text.empty()) {
      // Preformatted text whose block lets overflow show stays inside the cell's clip width.
      const TBlock* block = S.GetMyBlock();
      const bool clipPre = dynamic_cast<TPreFormated*>(&S) && lp.IMgr && !(block && block->HideOverflow);
      if (clipPre) {
        C.save();
        C.setClipRect(QRect(QPoint(lp.IMgr->LfEdge, lp.Y - LR.LineHt - LR.SpaceBefore - YOff),
                            QPoint(lp.X + lp.IMgr->ClipWidth - 1, lp.Y - YOff)),
                      Qt::IntersectClip);
      }
      if (rc.Back != clNone) {
        const QFontMetrics fm(C.font(), C.device());
        C.fillRect(QRect(XX, YY - fm.ascent(), width, fm.height()), QColorOf(rc.Back | PaletteColorFlag));
      }
      C.setPen(QColorOf(rc.Text));
      C.drawText(QPoint(XX, YY), QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
      if (clipPre) C.restore();
    }
    // A printed link tells where it lies on the page.
    if (printCopy && width > 0 && lp.Root->LinkDrawnEvent && run->UrlTarget && !run->UrlTarget->URL.empty()) {
      const int B = lp.Y + run->Descent + V - LR.Descent - YOff;
      lp.Root->LinkDrawnEvent(lp.Root->TheOwner, lp.Root->LinkPage, run->UrlTarget->URL, run->UrlTarget->Target,
                              QRect(QPoint(XX, B - run->FontHeight), QPoint(XX + width, B - 1)));
    }
    // The link with the keyboard focus is framed, piece by piece.
    if (!printCopy && width > 0 && lp.Root && lp.Root->FocusLinkID != 0 && run->UrlTarget &&
        run->UrlTarget->ID == lp.Root->FocusLinkID && !lp.Root->NoOutput && lp.Root->TheOwner &&
        lp.Root->TheOwner->ShowFocusRect()) {
      const int B = lp.Y + run->Descent + V - LR.Descent - YOff;
      DrawFocusRect(C, QRect(QPoint(XX, B - run->FontHeight), QPoint(XX + width - 1, B - 1)));
    }
    if (dummyCaret && !selected && P == lp.SB)
      DrawCaret(C, XX, lp.Y + run->Descent + V - LR.Descent - YOff, run->FontHeight, font.Color);
    XX += width;
    firstObject = false;
    if (dummyCaret && !selected && lp.SB == S.Len && end == lineEnd && lp.LastLineOfSection && lp.Root &&
        lp.Root->SelB >= lp.Root->Len)
      DrawCaret(C, XX, lp.Y + run->Descent + V - LR.Descent - YOff, run->FontHeight, font.Color);
    P = end;
  }
  if (LR.Spaces != 0) SetJustification(C, LineRec(nullptr));
  if (lp.Measure && LR.BorderList)
    for (int i = 0; i < LR.BorderList->Count(); ++i) {
      auto* br = static_cast<BorderRec*>(static_cast<TObject*>(LR.BorderList->Get(i)));
      if (br->OpenEnd || br->BRect.width() <= 0) br->BRect.setRight(XX - 1);
    }
}

}  // namespace

int TSection::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  // 1. Nothing to paint, or far outside the area.
  int Y = YDraw;
  const int result = YDraw + SectionHeight;
  TSectionList* root = Root();
  const int YOff = root ? root->YOff : 0;
  if (Len == 0 || !Canvas || Y + DrawHeight - YOff + kOutsideMargin < ARect.top() ||
      Y - YOff - kOutsideMargin >= ARect.top() + ARect.height())
    return result;
  // 2. The selection relative to the section.
  const int SB = root ? root->SelB - StartCurs : 0;
  const int SE = root ? root->SelE - StartCurs : 0;
  const int areaBottom = ARect.top() + ARect.height();
  // 3. Line by line.
  for (int i = 0; i < Lines->Count(); ++i) {
    LineRec* LR = GetLine(i);
    const int lineFull = LR->SpaceBefore + LR->LineHt + LR->SpaceAfter;
    bool paint;
    if (root && root->Printing) {
      const int Bot = Y + LR->LineImgHt;
      if (Bot > root->PageBottom) {
        const TBlock* block = GetMyBlock();
        const bool absolute = block && block->Positioning == posAbsolute;
        if (LR->LineImgHt >= ARect.height() || root->PageShortened || absolute) {
          paint = true;
        } else {
          root->PageBottom = std::min(root->PageBottom, Y);
          continue;
        }
      } else {
        paint = ARect.top() + YOff < Bot - 1;
      }
    } else {
      paint = !(Y + LR->LineImgHt - YOff + kOutsideMargin < ARect.top() || Y - YOff - kOutsideMargin >= areaBottom);
    }
    if (!paint || LR->Ln == 0) {
      Y += lineFull;
      continue;
    }
    // 4. Painting a line.
    Y += LR->LineHt + LR->SpaceBefore;
    TLinePaint lp{this, root, Canvas, LR, X, Y, SB, SE, false, i == Lines->Count() - 1, IMgr};
    if (LR->FirstDraw) {
      AddLineBorders(LR);
      if (LR->BorderList && LR->BorderList->Count() > 0) {
        LR->FirstX = X;
        lp.Measure = true;
        const bool savedNoOutput = root->NoOutput;
        root->NoOutput = true;
        PaintLineRuns(lp);
        root->NoOutput = savedNoOutput;
        lp.Measure = false;
      }
    }
    LR->FirstDraw = false;
    if (LR->BorderList)
      for (int k = 0; k < LR->BorderList->Count(); ++k)
        static_cast<BorderRec*>(static_cast<TObject*>(LR->BorderList->Get(k)))
            ->DrawBorder(*Canvas, X - LR->FirstX, root && root->Printing, YOff);
    PaintLineRuns(lp);
    Y += LR->SpaceAfter;
    if (root) root->FirstPageItem = false;
  }
  return result;
}
