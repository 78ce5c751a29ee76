// Line breaking, layout and widths of text sections.
#include <algorithm>
#include <cstdlib>

#include <QWidget>

#include "html/model/formcontrols.h"
#include "html/model/htmlsubs.h"
#include "html/model/textsection.h"
#include "platform/rtl.h"

namespace {

// These control characters in Buff mark the positions of form controls, images and line breaks, so
// the layout tests for them instead of measuring them as text.
constexpr char16_t kFormControlChar = 2;
constexpr char16_t kImageChar = 4;
constexpr char16_t kBreakChar = 8;
constexpr char16_t kNoBreakSpace = 0x00A0;
// Returned when no control lies at or after P. It is also the cap on real distances, so taking
// std::min with the other run limits is unaffected.
constexpr int kNoControlFollows = 9999;

// A character above 0x2FFF allows a break beside it without a space.
bool IsBreakAnywhereChar(char16_t C) { return C > 0x2FFF; }
bool IsObjectChar(char16_t C) { return C == kFormControlChar || C == kImageChar; }
// MinMaxWidth uses this to find word ends. A wrap character only ends a word where Brk at its
// position is 'y'.
bool IsWrapChar(char16_t C) {
  return C == kFormControlChar || C == kImageChar || C == kBreakChar || C == u' ' || C == u'-' || C == u'?' ||
         IsBreakAnywhereChar(C);
}
// A float is an image aligned left or right. Its width is taken from the indent manager's room,
// not added to the line's text width.
bool IsFloat(const TFloatingObj* Obj) { return Obj && (Obj->HorzAlign == ALeft || Obj->HorzAlign == ARight); }

// The room a control takes in its line: its widget's width and its horizontal spacing.
int ControlRoom(TFormControlObj* Ctrl) {
  return Ctrl ? Ctrl->TheControl()->width() + Ctrl->HSpaceL + Ctrl->HSpaceR : 0;
}

// The font of the canvas changes only when a run's font differs from the last one set.
class TCanvasFont {
 public:
  explicit TCanvasFont(QPainter* Canvas) : FCanvas(Canvas) {}
  // Re-assigning is skipped when the same font pointer comes again, which cuts font switches
  // across consecutive runs. A null canvas or font does nothing.
  void Select(const TMyFont* F) {
    if (!FCanvas || !F || F == FLast) return;
    F->AssignToCanvas(*FCanvas);
    FLast = F;
  }

 private:
  QPainter* FCanvas;
  const TMyFont* FLast = nullptr;
};

// Characters from P up to the next image or panel (0: one is at P).
int ImagesFollowing(const TSection& S, int P) { return S.Images->GetImageCountAt(P); }

// Gives the distance from P to the first control at or after P, so 0 means a control sits at P.
int ControlsFollowing(const TSection& S, int P) {
  // The controls are in the order of their positions.
  const auto it = std::lower_bound(S.FormControlPos.begin(), S.FormControlPos.end(), P);
  return it == S.FormControlPos.end() ? kNoControlFollows : std::min(*it - P, kNoControlFollows);
}

// Scans at most Max characters. TextRunLength passes the run length it has already limited, so the
// scan stays inside one run.
int LineBreakFollowing(const TSection& S, int P, int Max) {
  for (int i = 0; i < Max; ++i)
    if (S.Buff[P + i] == kBreakChar) return i;
  return Max;
}

// Characters of text from P (at most N) that one font covers, before the next object or
// line break.
int TextRunLength(const TSection& S, int P, int N) {
  // Each limit shrinks n in turn. For example, N=20 with a font covering 12 characters and an
  // image 5 characters ahead gives 5. When an object sits at P the result is 0, and callers raise
  // it to 1.
  int n = std::min(N, S.Fonts->GetFontCountAt(P, S.Len));
  n = std::min(n, ImagesFollowing(S, P));
  n = std::min(n, ControlsFollowing(S, P));
  n = std::min(n, LineBreakFollowing(S, P, n));
  return std::max(n, 0);
}

// CL and CR come from GetClearY. The distance runs from Y down to just above them. For example,
// Y=100 and CL=130 give 29 for a left clear. Any other clear value takes the larger of the two.
int ClearDistance(ClearAttrType Clear, TIndentManager* IMgr, int Y) {
  if (Clear == clrNone || !IMgr) return 0;
  int CL = 0, CR = 0;
  IMgr->GetClearY(CL, CR);
  const int l = Y < CL ? CL - Y - 1 : 0;
  const int r = Y < CR ? CR - Y - 1 : 0;
  switch (Clear) {
    case clLeft:
      return l;
    case clRight:
      return r;
    default:
      return std::max({l, r, 0});
  }
}

// The range's last character is not counted, so for Start=0 and N=5 indexes 0 to 3 are checked. A
// space at the line end gets no justification extra.
int CountSpaces(const TSection& S, int Start, int N) {
  int count = 0;
  for (int i = Start; i < Start + N - 1; ++i)
    if (S.Buff[i] == u' ' || S.Buff[i] == kNoBreakSpace) ++count;
  return count;
}

// Leaves the canvas set to the font at P, bypassing TCanvasFont's cache.
int HyphenWidth(TSection& S, QPainter* Canvas, int P) {
  if (!Canvas) return 0;
  int ohang = 0;
  if (TMyFont* f = S.Fonts->GetFontAt(P, ohang)) f->AssignToCanvas(*Canvas);
  const char16_t hyphen = u'-';
  return TextWidthOf(*Canvas, &hyphen, 1);
}

// Vertical room that the objects of a line need beside its text.
struct TLineSpace {
  // T is the tallest font height in the line and Descent the deepest descent. Before and After are
  // the extra room above and below the text.
  int T = 0;  // text height
  int Descent = 0;
  int Before = 0, After = 0;
};

// If the line holds only objects and breaks, no font height is counted, so a line of images is not
// padded by text height. Next come the height of each font run, any LineHeight split, and the
// extra room each non-float image and control needs by its alignment. The line's top Y is recorded
// into each object.
TLineSpace MeasureLineSpace(TSection& S, int P, int NN, int Y) {
  TLineSpace ls;
  bool onlyObjects = true;
  for (int i = P; i < P + NN; ++i) {
    const char16_t c = S.Buff[i];
    // A space at the section's final index counts as an object here, so a trailing space does not
    // give the line a text height.
    const bool lastSpace = c == u' ' && i == S.Len - 1;
    if (!(IsObjectChar(c) || c == kBreakChar || lastSpace)) onlyObjects = false;
  }
  // A line that is just one break character is still measured, so an empty line keeps the font's
  // height.
  if (NN == 1 && S.Buff[P] == kBreakChar) onlyObjects = false;
  if (!onlyObjects) {
    for (int i = P; i < P + NN;) {
      int idx = 0;
      TFontObj* run = S.Fonts->GetFontObjAt(i, idx);
      if (!run) break;
      int d = 0;
      ls.T = std::max(ls.T, run->GetHeight(d));
      ls.Descent = std::max(ls.Descent, d);
      const int next = idx + 1 < S.Fonts->Count() ? S.Fonts->Items(idx + 1)->Pos : S.Len;
      // Jumps to the next run's start. The std::max guarantees progress if that start is not past
      // i.
      i = std::max(next, i + 1);
    }
  }
  if (S.LineHeight >= 0) {
    // A negative LineHeight leaves the spacing alone. For example, LineHeight 20 with T 14 gives
    // Before 3 and After 3.
    ls.Before = (S.LineHeight - ls.T) / 2;
    ls.After = S.LineHeight - ls.T - ls.Before;
  }
  for (int k = S.Images->FirstAtOrAfter(P); k < S.Images->Count() && S.Images->Items(k)->Pos < P + NN; ++k) {
    TFloatingObj* obj = S.Images->Items(k);
    obj->DrawYY = Y;
    // A float lies beside the lines, whatever its vertical alignment: its line keeps its height.
    if (IsFloat(obj)) continue;
    const int H = obj->ImageHeight;
    switch (obj->VertAlign) {
      case ATop:
        // The image hangs down from the text top, so After covers the part below the text. For
        // example, H=40 and T=14 give 26.
        ls.After = std::max(ls.After, H - ls.T);
        break;
      case AMiddle: {
        // On a line of objects only, T is still 0, so the image centres against the height of the
        // font at P.
        if (ls.T == 0 && S.Fonts->Count() > 0) {
          int idx = 0;
          TFontObj* run = S.Fonts->GetFontObjAt(P, idx);
          ls.T = run->GetHeight(ls.Descent);
        }
        // For example, H=40 and T=14 give D=13, so 13 goes above the text and 13 below.
        const int D = (H - ls.T) / 2;
        ls.After = std::max(ls.After, D);
        ls.Before = std::max(ls.Before, H - ls.T - D);
        break;
      }
      case ABaseline:
      case ABottom:
        // The image stands on the baseline, so Before must hold the part taller than the ascent (T
        // minus Descent).
        ls.Before = std::max(ls.Before, H - (ls.T - ls.Descent));
        break;
      default:
        break;
    }
  }
  auto* root = S.GetParentSectionList<TSectionList>();
  for (auto it = std::lower_bound(S.FormControlPos.begin(), S.FormControlPos.end(), P);
       it != S.FormControlPos.end() && *it < P + NN; ++it) {
    const int pos = *it;
    TFormControlObj* ctrl = S.FormControlAt(pos);
    if (!ctrl) continue;
    const int H = ctrl->TheControl()->height();
    switch (ctrl->FormAlign) {
      case ATop:
        ls.After = std::max(ls.After, H + ctrl->VSpaceT + ctrl->VSpaceB - ls.T);
        break;
      case AMiddle: {
        const int D = (H - ls.T) / 2;
        ls.After = std::max(ls.After, ctrl->VSpaceB + D);
        ls.Before = std::max(ls.Before, H - ls.T - D + ctrl->VSpaceT);
        break;
      }
      case ABaseline:
        ls.Before = std::max(ls.Before, ctrl->VSpaceT + H + ctrl->VSpaceB - (ls.T - ls.Descent));
        break;
      case ABottom:
        ls.Before = std::max(ls.Before, ctrl->VSpaceT + H + ctrl->VSpaceB - ls.T);
        break;
      default:
        break;
    }
    // FYValue is written only when the root list is not marked IsCopy.
    if (!(root && root->IsCopy)) ctrl->FYValue = Y;
  }
  return ls;
}

}  // namespace

// ---- Lines ----------------------------------------------------------------------------------

LineRec::LineRec(TSectionList* SL) { FirstDraw = SL && SL->InlineList && SL->InlineList->Count() > 0; }

TFloatingObj* TSection::ImageAt(int P) const { return Images->FindImage(P); }

// FormControlPos is kept sorted and shares its indexes with FormControls. The result is null
// unless a control sits exactly at P and has a widget.
TFormControlObj* TSection::FormControlAt(int P) const {
  // The controls are in the order of their positions.
  const auto it = std::lower_bound(FormControlPos.begin(), FormControlPos.end(), P);
  if (it == FormControlPos.end() || *it != P) return nullptr;
  auto* ctrl = static_cast<TFormControlObj*>(FormControls->Get(static_cast<int>(it - FormControlPos.begin())));
  return ctrl && ctrl->TheControl() ? ctrl : nullptr;
}

// ---- Measuring ------------------------------------------------------------------------------

int TSection::FindTextWidth(QPainter* Canvas, int Start, int N, bool RemoveSpaces) {
  // Trailing spaces and break characters are dropped, so they add no width to a line end.
  if (RemoveSpaces)
    while (N > 0 && (Buff[Start + N - 1] == u' ' || Buff[Start + N - 1] == kBreakChar)) --N;
  int W = 0;
  TCanvasFont font(Canvas);
  int P = Start;
  while (N > 0) {
    const char16_t c = Buff[P];
    // Each object takes one character. Non-float images and controls add their spacing-inclusive
    // width, while floats and breaks add nothing.
    if (c == kImageChar || c == kFormControlChar || c == kBreakChar) {
      if (c == kImageChar) {
        TFloatingObj* obj = ImageAt(P);
        if (obj && !IsFloat(obj)) W += obj->ImageWidth + obj->HSpaceL + obj->HSpaceR;
      } else if (c == kFormControlChar) {
        W += ControlRoom(FormControlAt(P));
      }
      ++P;
      --N;
      continue;
    }
    // Raising n to 1 guarantees progress when TextRunLength returns 0.
    const int n = std::max(1, TextRunLength(*this, P, N));
    int ohang = 0;
    TMyFont* f = Fonts->GetFontAt(P, ohang);
    font.Select(f);
    if (Canvas) W += TextWidthOf(*Canvas, Buff + P, n) + ohang;
    P += n;
    N -= n;
  }
  return W;
}

int TSection::NextLineBreak(int Start) {
  // The cached break still applies while Start lies between the last search start and the break
  // found, which saves rescanning for each line. DrawLogic resets FBreakSearchFrom to -1 so no
  // result carries over from an earlier layout. Returns Len when no break follows.
  if (FBreakSearchFrom < 0 || Start < FBreakSearchFrom || Start > FBreakSearchAt) {
    int at = std::max(Start, 0);
    while (at < Len && Buff[at] != kBreakChar) ++at;
    FBreakSearchFrom = Start;
    FBreakSearchAt = at;
  }
  return FBreakSearchAt;
}

// Returns how many characters from Start fit at Y, plus one when a line break ends the line, so
// that the break is consumed with it. Floats met before any text are registered with IMgr at once,
// and ImgHt reports the tallest one. Floats after text are queued in NxImages for CompleteLine.
int TSection::FindCountThatFits1(QPainter* Canvas, int Start, int Max, int X, int Y, TIndentManager* IMgr, int& ImgHt,
                                 TList* NxImages) {
  ImgHt = 0;
  // 1. A line break ends the line.
  bool brFound = false;
  const int toBreak = std::min(NextLineBreak(Start) - Start, Max);
  if (toBreak < Max) {
    brFound = true;
    Max = toBreak;
    // The line starts at a break, so that break alone forms the line.
    if (Max == 0) return 1;
  }
  // 2. The room beside the floats.
  int LeftX = IMgr->LeftIndent(Y);
  if (Start == 0) LeftX += FirstLineIndent;
  const int Avail = IMgr->RightSide(Y) - LeftX;
  // 3. A single font run where even the widest character fits Max times.
  if (Start == 0 && Images->Count() == 0 && FormControls->Count() == 0 && Fonts->Count() == 1 &&
      Fonts->Items(0)->tmMaxCharWidth > 0 && static_cast<long long>(Fonts->Items(0)->tmMaxCharWidth) * Max <= Avail)
    return Max + (brFound ? 1 : 0);
  // 4. Run by run.
  int U = 0, C = 0;
  bool floatsOnly = true;
  TCanvasFont font(Canvas);
  int P = Start;
  while (C < Max) {
    const char16_t c = Buff[P];
    if (c == kImageChar) {
      TFloatingObj* obj = ImageAt(P);
      if (obj && IsFloat(obj)) {
        obj->DrawYY = Y;
        if (floatsOnly) {
          U += obj->HSpaceL + obj->ImageWidth + obj->HSpaceR;
          // A leading float is placed even when it is wider than the room (C==0). It then returns
          // 1, so it takes a line of its own.
          if (U <= Avail || C == 0) {
            IMgr->Update(Y, obj);
            ImgHt = std::max(ImgHt, obj->ImageHeight + obj->VSpaceT + obj->VSpaceB);
            if (U > Avail) return 1;
          } else {
            break;
          }
        } else if (NxImages) {
          NxImages->Add(obj);
        }
      } else if (obj) {
        U += obj->ImageWidth + obj->HSpaceL + obj->HSpaceR;
        floatsOnly = false;
      }
      if (U > Avail) break;
      ++C;
      ++P;
      continue;
    }
    if (c == kFormControlChar) {
      U += ControlRoom(FormControlAt(P));
      floatsOnly = false;
      if (U > Avail) break;
      ++C;
      ++P;
      continue;
    }
    const int n = std::max(1, TextRunLength(*this, P, Max - C));
    int ohang = 0;
    font.Select(Fonts->GetFontAt(P, ohang));
    int width = 0;
    int fit = Canvas ? FitText(*Canvas, Buff + P, n, Avail - U, width) : n;
    // When the last fitting character is a soft-hyphen point ('s'), the drawn hyphen must fit as
    // well; otherwise one character is given back.
    if (fit > 0 && Brk[static_cast<std::size_t>(P + fit - 1)] == 's' && Canvas) {
      const char16_t hyphen = u'-';
      if (U + width + TextWidthOf(*Canvas, &hyphen, 1) > Avail) {
        --fit;
        width = TextWidthOf(*Canvas, Buff + P, fit);
      }
    }
    // Reaching Max means the rest of the requested range fits on this line.
    if (C + fit >= Max) return Max + (brFound ? 1 : 0);
    C += fit;
    if (fit < n) break;
    U += width;
    floatsOnly = false;
    P += n;
  }
  // 5. The line break goes with a full line.
  return C + (brFound && C == Max ? 1 : 0);
}

// ---- Layout ---------------------------------------------------------------------------------

namespace {

// Completes a line of NN characters at P whose top is Y; advances Y and the section height.
void CompleteLine(TSection& S, QPainter* Canvas, LineRec* LR, int P, int NN, int X, int& Y, int ImgHt, bool IsFirstLine,
                  bool IsLastLine, TIndentManager* IMgr, TList& NxImages, int& B) {
  const TLineSpace ls = MeasureLineSpace(S, P, NN, Y);
  LR->Start = P;
  LR->LineHt = ls.T;
  LR->Descent = ls.Descent;
  LR->Ln = NN;
  // Shy marks a line ending at a soft-hyphen point, so the hyphen's width is added to TW.
  LR->Shy = NN > 0 && S.Brk[static_cast<std::size_t>(P + NN - 1)] == 's';
  const int RS = IMgr->RightSide(Y);
  int LI = IMgr->LeftIndent(Y);
  if (IsFirstLine) LI += S.FirstLineIndent;
  int TW = S.FindTextWidth(Canvas, P, NN, true);
  if (LR->Shy) TW += HyphenWidth(S, Canvas, P + NN - 1);
  S.TextWidth = std::max(S.TextWidth, TW);
  switch (S.Justify) {
    case Centered:
      // For example, RS=500, LI=100, TW=200 and X=0 give an indent of 200.
      LR->LineIndent = (RS + LI - TW) / 2 - X;
      break;
    case Right:
      LR->LineIndent = RS - X - TW;
      break;
    case FullJustify:
      LR->LineIndent = LI - X;
      if (!IsLastLine) {
        // The spare pixels are spread over the counted spaces. The last line is not stretched.
        LR->Extra = RS - LI - TW;
        LR->Spaces = CountSpaces(S, P, NN);
      }
      break;
    default:
      LR->LineIndent = LI - X;
      break;
  }
  LR->DrawWidth = RS - LI;
  LR->SpaceBefore = ls.Before;
  LR->SpaceAfter = ls.After;
  S.Lines->Add(LR);
  const int height = ls.T + ls.Before + ls.After;
  S.SectionHeight += height;
  Y += height;
  // LineImgHt also covers a taller float placed on this line.
  LR->LineImgHt = std::max(height, ImgHt);
  // Queued floats are placed below the completed line. B tracks the lowest float bottom for
  // DrawHeight.
  for (int i = 0; i < NxImages.Count(); ++i) {
    auto* obj = static_cast<TFloatingObj*>(NxImages.Get(i));
    IMgr->Update(Y, obj);
    const int h = obj->ImageHeight + obj->VSpaceT + obj->VSpaceB;
    LR->LineImgHt = std::max(LR->LineImgHt, height + h);
    B = std::max(B, Y + h);
  }
  NxImages.Clear();
}

// The last character of the N from P can stand alone at a line end beside a float.
bool CanStandAlone(const TSection& S, int L) {
  // This is the same test as the first case in FindBreak, applied at index L.
  const char16_t c = S.Buff[L];
  const char code = S.Brk[static_cast<std::size_t>(L)];
  return ((c == kImageChar || c == u' ' || IsBreakAnywhereChar(c)) && code != 'n') || c == kBreakChar;
}

int SkipSpaces(const TSection& S, int End) {
  while (End < S.Len && S.Buff[End] == u' ') ++End;
  return End;
}

// Where the line from P with N fitting characters ends (exclusive index), or -1 when it
// must overflow (no break found and no break-word).
int FindBreak(const TSection& S, int P, int N) {
  // Brk 'n' at a position forbids a break after that character, while 'a' and 's' allow one.
  const int L = P + N - 1;
  const char16_t last = S.Buff[L];
  const char lastCode = S.Brk[static_cast<std::size_t>(L)];
  // 5. The last fitting character ends the line.
  if (((IsObjectChar(last) || last == u' ' || IsBreakAnywhereChar(last)) && lastCode != 'n') || last == kBreakChar)
    return SkipSpaces(S, L + 1);
  // 6. A space follows.
  if (L + 1 < S.Len && S.Buff[L + 1] == u' ' && S.Brk[static_cast<std::size_t>(L + 1)] != 'n')
    return SkipSpaces(S, L + 1);
  // 7. An object follows.
  if (L + 1 < S.Len && IsObjectChar(S.Buff[L + 1]) && lastCode != 'n') return L + 1;
  // 8. Backwards to a break.
  for (int k = L; k > P; --k) {
    const char16_t c = S.Buff[k];
    const char code = S.Brk[static_cast<std::size_t>(k)];
    if (code == 'n') continue;
    if (IsObjectChar(c) || c == u' ' || c == u'-' || c == u'?' || IsBreakAnywhereChar(c) ||
        (k + 1 < S.Len && IsBreakAnywhereChar(S.Buff[k + 1])) || code == 'a' || code == 's')
      return SkipSpaces(S, k + 1);
  }
  // Only an object at P allows a one-character line.
  if (IsObjectChar(S.Buff[P]) && S.Brk[static_cast<std::size_t>(P)] != 'n') return SkipSpaces(S, P + 1);
  return -1;
}

// The end of an overflowing word from L on: after it the spaces and one line break.
int EndOfWord(const TSection& S, int L) {
  int k = L;
  // This scans forward to the first character after which a break is allowed. For example, in "abc
  // def" from L=0, k stops at 2 and the end is 4.
  for (; k < S.Len - 1; ++k) {
    const char16_t c = S.Buff[k];
    const char code = S.Brk[static_cast<std::size_t>(k)];
    const char16_t next = S.Buff[k + 1];
    const bool ends = c == u'-' || c == u'?' || code == 'a' || code == 's' || IsObjectChar(next) ||
                      next == kBreakChar || next == u' ' || IsBreakAnywhereChar(next);
    if (ends && S.Brk[static_cast<std::size_t>(k + 1)] != 'n') break;
  }
  int end = SkipSpaces(S, k + 1);
  if (end < S.Len && S.Buff[end] == kBreakChar) ++end;
  return end;
}

}  // namespace

int TSection::DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                        TIndentManager* IMgr, int& MaxWidth, int& Curs) {
  // 1. Start.
  YDraw = ContentTop = DrawTop = Y;
  // S0 keeps the section's top for the height and bottom results after Y has advanced.
  const int S0 = Y;
  int B = 0;
  StartCurs = Curs;
  SectionHeight = 0;
  Lines->Clear();
  FBreakSearchFrom = -1;
  TextWidth = 0;
  TSectionList* root = Root();
  // 2. An empty section only clears.
  if (Len == 0) {
    // An empty section takes only the distance that its clear attribute needs.
    const int H = ClearDistance(ClearAttr, IMgr, Y);
    SectionHeight = DrawHeight = H;
    ContentBot = DrawBot = Y + H;
    MaxWidth = 0;
    DrawWidth = 0;
    return H;
  }
  // 3. - 6. Room and objects.
  if (FLPercent != 0) FirstLineIndent = FLPercent * AWidth / 100;
  DrawWidth = IMgr->RightSide(Y) - X;
  // W is the room at Y, capped by AWidth. Images and percent-width controls are sized against it,
  // and MaxWidth starts from it.
  const int W = std::min(IMgr->RightSide(Y) - IMgr->LeftIndent(Y), AWidth);
  MaxWidth = W;
  const int availHeight = AHeight != 0 ? AHeight : BlHt;
  for (int i = 0; i < Images->Count(); ++i) {
    TFloatingObj* obj = Images->Items(i);
    int idx = 0;
    obj->DrawLogic(root, Canvas, Fonts->GetFontObjAt(obj->Pos, idx), W, availHeight);
    MaxWidth = std::max(MaxWidth, obj->ImageWidth);
  }
  for (int pos : FormControlPos) {
    TFormControlObj* ctrl = FormControlAt(pos);
    if (!ctrl) continue;
    QWidget* w = ctrl->TheControl();
    if (ctrl->PercentWidth) {
      // For example, FWidth 50, W 400 and spacing 5+5 give min(200, 390)=200, and never less than
      // 10.
      const int width = std::max(10, std::min(static_cast<int>(Round(static_cast<double>(ctrl->FWidth) * W / 100.0)),
                                              W - ctrl->HSpaceL - ctrl->HSpaceR));
      w->resize(width, w->height());
    }
    MaxWidth = std::max(MaxWidth, w->width());
  }
  // 7. Lines.
  TList NxImages;
  int P = 0;
  bool finished = false;
  bool first = true;
  int guard = 0;
  while (!finished && P < Len) {
    if (++guard > 4 * Len + 10000) break;  // every pass either fits characters or moves down past a float
    if (first) {
      // Clearing applies only before the first line and is recorded as an empty line of height C.
      const int C = ClearDistance(ClearAttr, IMgr, Y);
      if (C > 0) {
        auto* lr = new LineRec(root);
        lr->LineHt = C;
        lr->Start = P;
        Lines->Add(lr);
        SectionHeight += C;
        Y += C;
      }
    }
    const int R = Len - P;
    int N, F, ImgHt = 0;
    const bool pre = dynamic_cast<TPreFormated*>(this) != nullptr;
    // Preformatted text without BreakWord puts everything that remains on a single line.
    if (pre && !BreakWord) {
      N = R;
      F = 0;
    } else {
      F = FindCountThatFits1(Canvas, P, R, X, Y, IMgr, ImgHt, &NxImages);
      N = std::max(F, 1);
    }
    B = std::max(B, Y + ImgHt);
    int end = -1;  // exclusive end of the line
    bool moveDown = false;
    // D is the distance down to where the room widens. It is positive when floats narrow the line
    // at Y.
    const int D = IMgr->GetNextWiderY(Y) - Y;
    // When nothing fits but the room widens lower down, a character that may stand alone still
    // ends the line here. Otherwise the line moves down by D.
    if (F == 0 && D > 0) {
      const int L = pre ? Len - 1 : P + N - 1;
      if (CanStandAlone(*this, L))
        end = SkipSpaces(*this, P + N);
      else
        moveDown = true;
    } else if (N >= R) {
      end = Len;
    } else {
      end = FindBreak(*this, P, N);
      if (end < 0) {
        // BreakWord cuts the word at the fit count. Otherwise the word is kept whole: the line
        // first moves down past the floats, or, with no floats, MaxWidth grows to the word's
        // width.
        if (BreakWord) {
          end = P + N;
        } else {
          end = EndOfWord(*this, P + N - 1);
          if (D > 0) {
            moveDown = true;
          } else {
            MaxWidth = std::max(MaxWidth, FindTextWidth(Canvas, P, end - P, true));
          }
        }
      }
    }
    if (moveDown) {
      auto* lr = new LineRec(root);
      lr->LineHt = D;
      lr->Start = P;
      Lines->Add(lr);
      SectionHeight += D;
      Y += D;
      NxImages.Clear();
      continue;
    }
    // Each line holds at least one character and never passes Len, which keeps the loop moving.
    end = std::min(std::max(end, P + 1), Len);
    if (end >= Len) finished = true;
    auto* lr = new LineRec(root);
    const int lineTop = Y;
    CompleteLine(*this, Canvas, lr, P, end - P, X, Y, ImgHt, first, finished, IMgr, NxImages, B);
    // The first baseline, for a list item's marker.
    if (root && root->FirstLineHtPtr && *root->FirstLineHtPtr == 0)
      *root->FirstLineHtPtr = lineTop + lr->LineHt - lr->Descent + lr->SpaceBefore;
    first = false;
    P = end;
  }
  // 10. Results.
  Curs = StartCurs + Len;
  // DrawHeight also covers floats that reach below the text, through B.
  DrawHeight = std::max(B - S0, SectionHeight);
  ContentBot = S0 + SectionHeight;
  DrawBot = S0 + DrawHeight;
  // 11. Progress.
  if (root && !root->IsCopy && SectionNumber % 50 == 0 && ThisCycle != root->CycleNumber && root->SectionCount > 0 &&
      root->TheOwner)
    root->TheOwner->htProgress(root->ProgressStart + SectionNumber * (100 - root->ProgressStart) / root->SectionCount);
  if (root) ThisCycle = root->CycleNumber;
  return SectionHeight;
}

// ---- Widths ---------------------------------------------------------------------------------

namespace {

// The first piece carries the first-line indent. A percent indent scales the width so text and
// indent fit: for example, W=90 with FLPercent 10 gives 100.
int MeasureRun(TSection& S, QPainter* Canvas, int Start, int N, bool RemoveSpaces) {
  int W = S.FindTextWidth(Canvas, Start, N, RemoveSpaces);
  if (Start == 0) {
    if (S.FLPercent != 0 && S.FLPercent < 100)
      W = W * 100 / (100 - S.FLPercent);
    else
      W += S.FirstLineIndent;
  }
  if (N > 0 && S.Brk[static_cast<std::size_t>(Start + N - 1)] == 's') W += HyphenWidth(S, Canvas, Start + N - 1);
  return W;
}

}  // namespace

// Min is the widest piece that cannot be broken, and Max is the width with breaks only at break
// characters. The cache is used only for sections without images.
void TSection::MinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  // 1. Cached.
  if (StoredMin >= 1 && Images->Count() == 0) {
    Min = StoredMin;
    Max = StoredMax;
    return;
  }
  Min = Max = 0;
  if (Len == 0) return;
  // 3. Objects.
  TSectionList* root = Root();
  for (int i = 0; i < Images->Count(); ++i) {
    TFloatingObj* obj = Images->Items(i);
    int idx = 0;
    obj->DrawLogic(root, Canvas, Fonts->GetFontObjAt(obj->Pos, idx), 0, 0);
    if (obj->PercentWidth) continue;
    if (!IsFloat(obj)) {
      Min = std::max(Min, obj->ImageWidth);
    } else {
      Max += obj->ImageWidth + obj->HSpaceL + obj->HSpaceR;
      // A float's position is marked 'y' in Brk, so the word scan may break there.
      if (obj->Pos < static_cast<int>(Brk.size())) Brk[static_cast<std::size_t>(obj->Pos)] = 'y';
    }
  }
  // F is the total width of the floats placed side by side. It is added to Max and is also a floor
  // for Min.
  const int F = Max;
  // 4. Controls.
  for (int pos : FormControlPos)
    if (TFormControlObj* ctrl = FormControlAt(pos); ctrl && !ctrl->PercentWidth) Min = std::max(Min, ControlRoom(ctrl));
  // 5. The widest piece between line breaks.
  int widest = 0;
  for (int start = 0; start < Len;) {
    int end = start;
    while (end < Len && Buff[end] != kBreakChar) ++end;
    const bool lastPiece = end >= Len;
    // Only the last piece has its trailing spaces trimmed. The other pieces stop before their
    // break character.
    widest = std::max(widest, MeasureRun(*this, Canvas, start, end - start, lastPiece));
    start = end + 1;
  }
  Max = widest + F;
  // 6. The widest word.
  if (BreakWord) {
    for (int i = 0; i < Len; ++i) Min = std::max(Min, MeasureRun(*this, Canvas, i, 1, false));
  } else {
    int P = 0;
    while (P < Len && Buff[P] == u' ') ++P;
    while (P < Len) {
      int E = P + 1;
      // A word runs to the next breakable wrap character, or stops after an 'a' or 's' character.
      // A following '-' or '?' stays with the word.
      if (!(IsWrapChar(Buff[P]) && Brk[static_cast<std::size_t>(P)] == 'y')) {
        while (E < Len && !(IsWrapChar(Buff[E]) && Brk[static_cast<std::size_t>(E)] == 'y') &&
               Brk[static_cast<std::size_t>(E - 1)] != 'a' && Brk[static_cast<std::size_t>(E - 1)] != 's')
          ++E;
        if (E < Len && (Buff[E] == u'-' || Buff[E] == u'?')) ++E;
      }
      Min = std::max(Min, MeasureRun(*this, Canvas, P, E - P, false));
      P = E;
      while (P < Len && (Buff[P] == u' ' || IsObjectChar(Buff[P]) || Buff[P] == kBreakChar)) ++P;
    }
  }
  Min = std::max(Min, F);
  StoredMin = Min;
  StoredMax = Max;
}

// ---- Preformatted text ----------------------------------------------------------------------

int TPreFormated::DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                            TIndentManager* IMgr, int& MaxWidth, int& Curs) {
  if (BreakWord) return TSection::DrawLogic(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth, Curs);
  if (Len == 0) {
    // An empty preformatted section still takes the first font's height, so the blank line keeps
    // its room.
    const int h = Fonts->Count() > 0 ? Fonts->Items(0)->FontHeight : 0;
    SectionHeight = DrawHeight = h;
    ContentTop = YDraw = DrawTop = Y;
    ContentBot = DrawBot = Y + h;
    MaxWidth = 0;
    StartCurs = Curs;
    return h;
  }
  const int saved = IMgr->Width;
  // Width is set to 32000 only for the base layout and then restored. The MaxWidth found by that
  // layout is replaced by MinMaxWidth's Max.
  IMgr->Width = 32000;
  int ignored = 0;
  const int result = TSection::DrawLogic(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, ignored, Curs);
  IMgr->Width = saved;
  int mn = 0;
  MinMaxWidth(Canvas, mn, MaxWidth);
  return result;
}

void TPreFormated::MinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  if (BreakWord) {
    TSection::MinMaxWidth(Canvas, Min, Max);
    return;
  }
  if (Len == 0) {
    Min = Max = 0;
    return;
  }
  // Max is cached in StoredMax and measured over the first Len-1 characters. Min equals Max but is
  // capped at 6000.
  if (StoredMax == 0) StoredMax = FindTextWidth(Canvas, 0, Len - 1, false);
  Max = StoredMax;
  Min = std::min(Max, 6000);
}
