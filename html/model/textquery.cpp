// Queries of laid-out text sections: hit tests, cursor positions, search, source positions
// and the hand-over of selected text.
#include <QWidget>
#include <algorithm>

#include "html/model/formcontrols.h"
#include "html/model/htmlsubs.h"
#include "html/model/imageobj.h"
#include "html/model/textsection.h"
#include "platform/rtl.h"

namespace {

// Buff holds these marker codes where the section's form controls, images or panels, and breaks
// sit; the queries below treat them as objects rather than as text.
constexpr char16_t kFormControlChar = 2;
constexpr char16_t kImageChar = 4;
constexpr char16_t kBreakChar = 8;

// A null object counts as inline. Left or right alignment makes an object float.
bool IsFloat(const TFloatingObj* Obj) { return Obj && (Obj->HorzAlign == ALeft || Obj->HorzAlign == ARight); }

// The room of the object at P in its line: inline images and controls with their spacing.
int ObjectRoom(const TSection& S, int P) {
  // Floating objects take no room here, as the painter leaves its X unchanged for them. An image
  // marker with no object also takes nothing.
  if (S.Buff[P] == kImageChar) {
    TFloatingObj* obj = S.ImageAt(P);
    return obj && !IsFloat(obj) ? obj->ImageWidth + obj->HSpaceL + obj->HSpaceR : 0;
  }
  // Any other position takes room only when FormControlAt finds a control there: the widget's
  // width plus its spacing.
  if (TFormControlObj* ctrl = S.FormControlAt(P))
    return ctrl->TheControl()->width() + ctrl->HSpaceL + ctrl->HSpaceR;
  return 0;
}

// Word spacing is Extra spread over Spaces. For example, Extra 12 over 4 spaces gives 3 per space.
// Off, or a line with no spaces, resets it to 0. A null canvas is left alone.
void SetLineJustification(QPainter* Canvas, const LineRec& LR, bool On) {
  if (!Canvas) return;
  QFont f = Canvas->font();
  f.setWordSpacing(On && LR.Spaces > 0 ? static_cast<qreal>(LR.Extra) / LR.Spaces : 0);
  Canvas->setFont(f);
}

// Text measuring run by run with the justification of a line applied to every run's font.
int MeasureRuns(TSection& S, QPainter* Canvas, int Start, int N, const LineRec* LR, bool LessOverhang) {
  // N counts characters from Start, objects included. Objects add their room and breaks add
  // nothing.
  int W = 0;
  int P = Start;
  while (N > 0) {
    const char16_t c = S.Buff[P];
    if (c == kImageChar || c == kFormControlChar || c == kBreakChar) {
      if (c != kBreakChar) W += ObjectRoom(S, P);
      ++P;
      --N;
      continue;
    }
    // A run stops at the font change or at the next marker, so the text that is measured never
    // holds a marker.
    int n = std::min(N, S.Fonts->GetFontCountAt(P, S.Len));
    for (int k = 1; k < n; ++k)
      if (S.Buff[P + k] == kImageChar || S.Buff[P + k] == kFormControlChar || S.Buff[P + k] == kBreakChar) {
        n = k;
        break;
      }
    // At least one character is taken, so the loop advances even when the font count is 0.
    n = std::max(n, 1);
    int ohang = 0;
    // Without a font or a canvas the run adds no width, but it is still consumed. The overhang is
    // subtracted with LessOverhang and added otherwise.
    if (TMyFont* f = S.Fonts->GetFontAt(P, ohang); f && Canvas) {
      f->AssignToCanvas(*Canvas);
      // Justification goes on after the run's font is assigned, so the line's word spacing sits on
      // that font.
      if (LR) SetLineJustification(Canvas, *LR, true);
      W += TextWidthOf(*Canvas, S.Buff + P, n) + (LessOverhang ? -ohang : ohang);
    }
    P += n;
    N -= n;
  }
  return W;
}

// Lines with their tops from ContentTop.
template <class F>
void ForEachLine(TSection& S, F&& Visit) {
  // K, the chars passed to Visit, is the sum of the earlier lines' Ln. The top advances by each
  // line's full height. A Visit returning true stops the walk.
  int top = S.ContentTop;
  int chars = 0;
  for (int i = 0; i < S.Lines->Count(); ++i) {
    LineRec* LR = S.GetLine(i);
    if (Visit(*LR, top, chars)) return;
    top += LR->LineHt + LR->SpaceBefore + LR->SpaceAfter;
    chars += LR->Ln;
  }
}

}  // namespace

// ---- Hit tests ------------------------------------------------------------------------------

int TSection::FindCountThatFits(QPainter* Canvas, int Width, int Start, int Max) {
  // No cache: a count is cheap next to painting, and a stale one could exceed a line.
  int U = 0, C = 0;
  // U is the width used so far and C the count of characters that fit.
  int P = Start;
  while (C < Max) {
    const char16_t c = Buff[P];
    if (c == kImageChar || c == kFormControlChar) {
      // An object counts only if its whole room fits. One that overflows ends the count before it.
      U += ObjectRoom(*this, P);
      if (U > Width) break;
      ++C;
      ++P;
      continue;
    }
    // Unlike MeasureRuns, a break marker does not end a run here.
    int n = std::min(Max - C, Fonts->GetFontCountAt(P, Len));
    for (int k = 1; k < n; ++k)
      if (Buff[P + k] == kImageChar || Buff[P + k] == kFormControlChar) {
        n = k;
        break;
      }
    n = std::max(n, 1);
    int ohang = 0;
    TMyFont* f = Fonts->GetFontAt(P, ohang);
    // A missing font or canvas ends the count where it stands.
    if (!f || !Canvas) break;
    // The canvas's word spacing, which a caller may have set for justification, is carried over
    // the font assignment.
    QFont justified = Canvas->font();
    f->AssignToCanvas(*Canvas);
    QFont withFont = Canvas->font();
    withFont.setWordSpacing(justified.wordSpacing());
    Canvas->setFont(withFont);
    int width = 0;
    // FitText gives how many of the n characters fit in the remaining width. For example, with
    // Width 100, U 60 and ten-wide characters, 4 fit, C grows by 4 and the loop stops.
    const int fit = FitText(*Canvas, Buff + P, n, Width - U, width);
    C += fit;
    if (fit < n) break;
    U += width;
    P += n;
  }
  return std::min(C, Max);
}

int TSection::FindTextWidthA(QPainter* Canvas, int Start, int N) {
  // Unjustified, with the overhang subtracted.
  return MeasureRuns(*this, Canvas, Start, N, nullptr, true);
}

namespace {

// What an image at the point answers: its tooltip, the image button it belongs to, the area of
// its client-side map, or the link around it (with the point appended for a server-side map).
guResultType ImageURL(const TSection& S, TSectionList* Root, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                      TFormControlObj*& FormControl, UString& ATitle, bool& Hit) {
  int IX = 0, IY = 0, Posn = 0;
  bool AMap = false, UMap = false;
  TMapItem* MapItem = nullptr;
  TImageObj* image = nullptr;
  // Hit tells the caller the point lay on an image even when nothing else is answered.
  Hit = S.Images && PtInImage(*S.Images, X, Y, IX, IY, Posn, AMap, UMap, MapItem, image);
  if (!Hit) return 0;
  guResultType result = 0;
  // The image's title is preferred over its alt text.
  const UString& tip = !image->ImageTitle.empty() ? image->ImageTitle : image->GetAltW();
  if (!tip.empty()) {
    ATitle = tip;
    result |= guTitle;
  }
  if (Root) Root->ActiveImage = image;
  // An image tied to a form control answers that control, with the point inside the image left in
  // XTmp and YTmp, and no URL.
  if (image->MyFormControl) {
    FormControl = image->MyFormControl;
    image->MyFormControl->XTmp = IX;
    image->MyFormControl->YTmp = IY;
    return result | guControl;
  }
  // With UMap, the map item picks the URL from the point within the image. An area's title
  // replaces the image's tip.
  if (UMap) {
    UString areaTitle;
    if (MapItem->GetURL(IX, IY, UrlTarg, areaTitle)) {
      result |= guUrl;
      if (!areaTitle.empty()) {
        ATitle = areaTitle;
        result |= guTitle;
      }
    }
    return result;
  }
  int idx = 0;
  // Otherwise the link is the one of the font run at the image's position.
  TFontObj* run = S.Fonts->GetFontObjAt(Posn, idx);
  if (run && run->UrlTarget && !run->UrlTarget->URL.empty()) {
    UrlTarg = std::make_unique<TUrlTarget>();
    UrlTarg->Copy(*run->UrlTarget);
    // The point is appended to the URL, e.g. IX 12 and IY 30 give "?12,30".
    if (AMap) UrlTarg->URL += u"?" + IntToStr(IX) + u"," + IntToStr(IY);
    if (Root) Root->ActiveLink = run;
    result |= guUrl;
  }
  return result;
}

}  // namespace

guResultType TSection::GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                              TFormControlObj*& FormControl, UString& ATitle) {
  TSectionList* root = Root();
  bool onImage = false;
  guResultType result = ImageURL(*this, root, X, Y, UrlTarg, FormControl, ATitle, onImage);
  // A hit on an image ends the query even when it answered nothing.
  if (onImage) return result;
  for (int i = 0; i < Lines->Count(); ++i) {
    LineRec* LR = GetLine(i);
    // Lines are found by DrawY and DrawXX, which painting sets, so the test follows the last
    // paint.
    if (!(LR->DrawY < Y && Y <= LR->DrawY + LR->LineHt) || X < LR->DrawXX || LR->Ln == 0) continue;
    // The count is made with the line's word spacing, as painted, and the spacing is reset
    // afterwards.
    if (Canvas) SetLineJustification(Canvas, *LR, true);
    const int C = FindCountThatFits(Canvas, X - LR->DrawXX, LR->Start, LR->Ln);
    if (Canvas) SetLineJustification(Canvas, *LR, false);
    // C equal to Ln means the point lies past the text's end, so it has no link.
    if (C < LR->Ln) {
      const int P = LR->Start + C;
      if (Buff[P] == kImageChar) break;
      int idx = 0;
      TFontObj* run = Fonts->GetFontObjAt(P, idx);
      if (!run) break;
      if (run->UrlTarget && !run->UrlTarget->URL.empty()) {
        UrlTarg = std::make_unique<TUrlTarget>();
        UrlTarg->Copy(*run->UrlTarget);
        if (root) root->ActiveLink = run;
        result |= guUrl;
      }
      if (!run->Title.empty()) {
        ATitle = run->Title;
        result |= guTitle;
      }
    }
    // Only the first line that holds the point is examined.
    break;
  }
  return result;
}

bool TSection::PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY) {
  for (int i = 0; i < Images->Count(); ++i) {
    TFloatingObj* obj = Images->Items(i);
    // Uses the places painting left in DrawXX and DrawYY. The first object in list order wins, and
    // IX and IY are relative to its top left.
    if (X >= obj->DrawXX && X < obj->DrawXX + obj->ImageWidth && Y >= obj->DrawYY &&
        Y < obj->DrawYY + obj->ImageHeight) {
      Obj = obj;
      IX = X - obj->DrawXX;
      IY = Y - obj->DrawYY;
      return true;
    }
  }
  return false;
}

int TSection::FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext) {
  // The result stays -1 when no line reaches Y.
  int result = -1;
  ForEachLine(*this, [&](LineRec& LR, int top, int K) {
    if (top + LR.LineHt + LR.SpaceBefore + LR.SpaceAfter <= Y) return false;
    // The first line reaching Y decides. A point right of its drawn width, or more than 10 left of
    // its start, gives -1.
    if (X > LR.DrawXX + LR.DrawWidth || X < LR.DrawXX - 10) return true;
    Intext = true;
    CaretHt = LR.LineHt;
    YR = top + LR.SpaceBefore;
    // Within that left margin, the caret goes to the line's start and Intext is false.
    if (X < LR.DrawXX) {
      Intext = false;
      XR = LR.DrawXX;
      result = StartCurs + K;
      return true;
    }
    const bool justified = Justify == FullJustify && LR.Spaces > 0;
    if (Canvas && justified) SetLineJustification(Canvas, LR, true);
    int C = FindCountThatFits(Canvas, X - LR.DrawXX, LR.Start, LR.Ln);
    const int W = MeasureRuns(*this, Canvas, LR.Start, C, justified ? &LR : nullptr, false);
    XR = LR.DrawXX + W;
    if (C < LR.Ln) {
      // The caret goes past the next character only when the point lies beyond its middle. For
      // example, W 40, D 10 and a point at 46: 40 + 5 < 46, so C grows by one and XR by 10.
      const int D = MeasureRuns(*this, Canvas, LR.Start + C, 1, justified ? &LR : nullptr, true);
      if (W + D / 2 < X - LR.DrawXX) {
        XR += D;
        ++C;
      }
    } else {
      // When every character fits, the point lies past the text.
      Intext = false;
    }
    if (Canvas && justified) SetLineJustification(Canvas, LR, false);
    result = StartCurs + K + C;
    return true;
  });
  return result;
}

bool TSection::CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y) {
  // Cursor may equal the section's end.
  if (Len == 0 || Cursor > StartCurs + Len) return false;
  bool found = false;
  ForEachLine(*this, [&](LineRec& LR, int top, int K) {
    // Lines ending at or before Cursor are skipped, except that a cursor at the section's end
    // belongs to the non-empty line that ends the section.
    if (Cursor >= StartCurs + K + LR.Ln && !(LR.Ln > 0 && Cursor == StartCurs + Len && K + LR.Ln == Len)) return false;
    // Lines are contiguous, so this is reached only for a cursor before the section, which leaves
    // found false.
    if (Cursor < StartCurs + K) return true;
    const int before = Cursor - StartCurs - K;
    X = LR.DrawXX;
    if (Canvas) X += MeasureRuns(*this, Canvas, LR.Start, before, LR.Spaces > 0 ? &LR : nullptr, false);
    if (Canvas) SetLineJustification(Canvas, LR, false);
    // Y is the line's top from ContentTop, without SpaceBefore.
    Y = top;
    found = true;
    return true;
  });
  return found;
}

bool TSection::GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj) {
  if (Pos < StartCurs || Pos >= StartCurs + Len) return false;
  Ch = Buff[Pos - StartCurs];
  // The object answered is the section itself.
  Obj = this;
  return true;
}

// ---- Search ---------------------------------------------------------------------------------

int TSection::FindString(int From, const UString& ToFind, bool MatchCase) {
  if (Len == 0 || From >= StartCurs + Len || ToFind.empty()) return -1;
  // Without MatchCase only the section's text is lowercased. ToFind is compared as given.
  const UString text = MatchCase ? BuffS : HtLowerCase(BuffS);
  // A From before the section searches from its start.
  const std::size_t start = static_cast<std::size_t>(std::max(From - StartCurs, 0));
  const std::size_t hit = text.find(ToFind, start);
  if (hit == UString::npos) return -1;
  return StartCurs + static_cast<int>(hit);
}

int TSection::FindStringR(int From, const UString& ToFind, bool MatchCase) {
  const int n = static_cast<int>(ToFind.size());
  // Needs From inside the section, with room for n characters ending at From. For example,
  // StartCurs 100, From 101 and n 3 give -1.
  if (Len == 0 || n == 0 || From < StartCurs || Len < n || From - StartCurs + 1 < n) return -1;
  const int upTo = std::min(From - StartCurs, Len);
  // E.g. StartCurs 100, From 110 and n 3 search the first 10 characters, so a match at offset 7
  // returns 107.
  const UString text = (MatchCase ? BuffS : HtLowerCase(BuffS)).substr(0, static_cast<std::size_t>(upTo));
  // The occurrence must end before From.
  const std::size_t hit = text.rfind(ToFind);
  if (hit == UString::npos) return -1;
  return StartCurs + static_cast<int>(hit);
}

// ---- Source positions -----------------------------------------------------------------------

namespace {

IndexObj* RunAt(const TFreeList& L, int I) { return static_cast<IndexObj*>(static_cast<TObject*>(L.Get(I))); }

}  // namespace

int TSection::FindSourcePos(int DocPos) {
  if (Len == 0 || DocPos >= StartCurs + Len || !SIndexList) return -1;
  const int D = DocPos - StartCurs;
  // The last entry whose Pos is at or before D maps D. For example, Pos 5 with Index 120 turns D 8
  // into 123.
  for (int i = SIndexList->Count() - 1; i >= 0; --i) {
    IndexObj* io = RunAt(*SIndexList, i);
    if (io->Pos <= D) return D - io->Pos + io->Index;
  }
  // A D before the first entry's Pos has no source position.
  return -1;
}

int TSection::FindDocPos(int SourcePos, bool Prev) {
  if (Len == 0 || !SIndexList || SIndexList->Count() == 0) return -1;
  const int n = SIndexList->Count();
  IndexObj* first = RunAt(*SIndexList, 0);
  IndexObj* last = RunAt(*SIndexList, n - 1);
  // The source position of the section's last character, taking the last entry to run to Len. E.g.
  // Index 300, Pos 20 and Len 30 give 309.
  const int lastSource = last->Index + Len - last->Pos - 1;
  if (Prev) {
    if (SourcePos < first->Index) return -1;
    // With Prev, a source past the end clamps to the last character, and one in a gap maps to the
    // previous run's last character.
    if (SourcePos > lastSource) return StartCurs + Len - 1;
    for (int i = n - 1; i >= 0; --i) {
      IndexObj* r = RunAt(*SIndexList, i);
      if (r->Index > SourcePos) continue;
      const int runEnd = i + 1 < n ? RunAt(*SIndexList, i + 1)->Pos : Len;  // first position after the run
      const int idx = SourcePos - r->Index + r->Pos;
      return StartCurs + (idx < runEnd ? idx : runEnd - 1);
    }
    return -1;
  }
  if (SourcePos > lastSource) return -1;
  // Without Prev, a source before the first run maps to the section's start, and one in a gap to
  // the next run's first position.
  if (SourcePos <= first->Index) return StartCurs;
  for (int i = n - 1; i >= 0; --i) {
    IndexObj* r = RunAt(*SIndexList, i);
    if (r->Index > SourcePos) continue;
    const int runEnd = i + 1 < n ? RunAt(*SIndexList, i + 1)->Pos : Len;
    const int idx = SourcePos - r->Index + r->Pos;
    if (idx < runEnd) return StartCurs + idx;
    return StartCurs + runEnd;  // in the gap: the next run's first position
  }
  return -1;
}

// ---- Copying --------------------------------------------------------------------------------

void TSection::CopyToClipboard() {
  TSectionList* root = Root();
  if (!root || !root->CB || Len == 0) return;
  // The selection is made relative to the section. Lines that do not meet it are skipped.
  const int SB = root->SelB - StartCurs;
  const int SE = root->SelE - StartCurs;
  for (int i = 0; i < Lines->Count(); ++i) {
    LineRec* LR = GetLine(i);
    const int ls = LR->Start;
    if (LR->Ln == 0 || ls + LR->Ln <= SB || ls >= SE) continue;
    const int from = std::max(SB - ls, 0);
    int to = std::min(SE - ls, LR->Ln);
    // On the line that ends the section, the final character is left out when the selection
    // reaches it.
    if (ls + LR->Ln == Len && to == LR->Ln) --to;
    if (to > from) root->CB->AddText(Buff + ls + from, to - from);
  }
  // When the selection goes on past the section, AddTextCR is called with no text after the lines.
  if (SE > Len) root->CB->AddTextCR(nullptr, 0);
}

void TSection::AddSectionsToList() {
  // Without a root nothing is registered.
  if (TSectionList* root = Root()) root->AddSectionToPositions(this);
}
