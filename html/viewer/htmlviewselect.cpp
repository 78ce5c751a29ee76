// The viewer control: selection by mouse and properties, words under the pointer, finding
// text, translation between display and source positions, and copying to the clipboard as
// plain text and as HTML with the clipboard's HTML header.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "html/model/htmlsubs.h"
#include "html/viewer/htmlview.h"
#include "platform/rtl.h"
#include "html/viewer/measurecanvas.h"

namespace {

// Each offset prints as eight digits, so the five header lines come to 97 bytes, and the source
// URL line's own "\r\n" brings the fixed part to 99; StartHTML is therefore 99 plus the length of
// the source URL line.
constexpr int kClipboardHeaderLength = 99;  // "Version:1.0" and the four offset lines with their line ends
constexpr int kFindMarginY = 20;            // a match this close to the bottom is scrolled to the middle
constexpr int kFindMarginX = 50;

bool IsWordChar(char16_t C) {
  // Any code unit from 192 up counts as a word character, so accented Latin letters and all
  // non-Latin scripts join words, while ASCII punctuation and the Latin-1 range below 192 split
  // them.
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C >= 192;
}

// Case-insensitive search of the ASCII text Pattern in S from From on (0-based); npos when absent.
std::size_t FindNoCase(const UString& S, const UString& Pattern, std::size_t From = 0) {
  return LowerCase(S).find(LowerCase(Pattern), From);
}

// Deletes every element that starts with Tag (case-insensitive) up to and including the next ">".
void RemoveTags(UString& H, const UString& Tag) {
  // Each search restarts at the same index because the erase pulls the following text back to it;
  // an element with no closing ">" is cut to the end of the string, after which the next search
  // finds nothing.
  for (std::size_t at = FindNoCase(H, Tag); at != UString::npos; at = FindNoCase(H, Tag, at)) {
    const std::size_t close = H.find(u'>', at);
    H.erase(at, close == UString::npos ? UString::npos : close - at + 1);
  }
}

// The fragment's end without trailing blanks and tags: the index one past its last text
// character, never at or before Start (0-based).
std::size_t TrimFragmentEnd(const UString& H, std::size_t End, std::size_t Start) {
  // For example, with H = "ab<b>x</b> \n", End 12 and Start 0, the newline and blank are skipped,
  // the tag at 6..9 is jumped via rfind, and the walk stops at 'x', returning 6.
  std::size_t i = End;
  while (i > Start) {
    const char16_t c = H[i - 1];
    if (c >= 1 && c <= 32) {
      --i;
    } else if (c == u'>') {
      const std::size_t open = H.rfind(u'<', i - 1);
      // A tag that opens before Start is left whole so the trim never cuts into text before the
      // fragment.
      if (open == UString::npos || open < Start) break;
      i = open;
    } else {
      break;
    }
  }
  return i;
}

RawBytes Header(const char* Label, int Value) {
  char buf[64];
  // "%.8d" zero-pads to eight digits, e.g. "StartHTML:00000147", which keeps the header's length
  // fixed.
  std::snprintf(buf, sizeof buf, "%s%.8d", Label, Value);
  return RawBytes(buf);
}

}  // namespace

// ---- Selection ---------------------------------------------------------------------------------

void THtmlViewer::ExtendSelectionTo(int X, int Y) {
  // Only a drag in progress with an anchor in Sel1 extends the selection.
  if (!HasState(vsHiliting) || Sel1 < 0) return;
  // Clamping to the panel makes a drag above or below it select up to the visible edge; adding
  // YOff turns panel coordinates into document coordinates.
  Y = std::clamp(Y, 0, height());
  TMeasureCanvas canvas;
  int xr = 0, yr = 0, caretHt = 0;
  bool inText = false;
  const int P = FSectionList->FindCursor(canvas.Get(), X, Y + FSectionList->YOff, xr, yr, caretHt, inText);
  if (P >= 0 && !FNoSelect) {
    // Ordering the ends keeps SelB <= SelE whichever way the pointer moves from the anchor.
    FSectionList->SelB = std::min(Sel1, P);
    FSectionList->SelE = std::max(Sel1, P);
    PaintPanel->update();
  }
  // The caret follows the pointer even when nothing is selected or selection is off.
  SetCaretPos(P);
}

void THtmlViewer::SetSelStart(int Value) {
  FCaretPos = Value;
  FSectionList->SelB = FSectionList->SelE = Value;
  PaintPanel->update();
}

int THtmlViewer::GetSelLength() const {
  const TSectionList& root = *FSectionList;
  // The sign gives the direction: with SelB 10, SelE 15 and the caret at 15 the result is -5, and
  // SetSelLength(-5) with the caret at 15 rebuilds the same selection.
  return root.SelB == FCaretPos ? root.SelE - root.SelB : root.SelB - root.SelE;
}

void THtmlViewer::SetSelLength(int Value) {
  if (Value < 0) {
    FSectionList->SelB = FCaretPos + Value;
    FSectionList->SelE = FCaretPos;
  } else {
    FSectionList->SelB = FCaretPos;
    FSectionList->SelE = FCaretPos + Value;
  }
  PaintPanel->update();
}

UString THtmlViewer::GetSelText() {
  const int len = FSectionList->GetSelLength();
  if (len <= 0) return UString();
  std::vector<char16_t> buffer(static_cast<std::size_t>(len) + 1);
  // The extra slot holds the terminator; the string's length is then taken up to the first null,
  // so it can be shorter than len.
  FSectionList->GetSelTextBuf(buffer.data(), len + 1);
  return UString(buffer.data(), std::char_traits<char16_t>::length(buffer.data()));
}

bool THtmlViewer::GetWordAtCursor(int X, int Y, UString& Word, int& EndPos, int& StartPos) {
  Word.clear();
  TMeasureCanvas canvas;
  int xr = 0, yr = 0, caretHt = 0;
  bool inText = false;
  // The caret is moved to the hit position even when the pointer is not over text.
  SetCaretPos(FSectionList->FindCursor(canvas.Get(), X, Y + FSectionList->YOff, xr, yr, caretHt, inText));
  if (!inText) return false;
  EndPos = FCaretPos;
  StartPos = FCaretPos - 1;
  // The character at a position, a blank where another object begins.
  TObject* first = nullptr;
  // The first object seen fixes the word's object, so a word never spans two objects; positions
  // that GetChAtPos cannot resolve read as blanks too.
  auto charAt = [&](int Pos) -> char16_t {
    char16_t ch = 0;
    TObject* obj = nullptr;
    if (!FSectionList->GetChAtPos(Pos, ch, obj)) return u' ';
    if (!first) first = obj;
    return obj == first ? ch : u' ';
  };
  const char16_t c = charAt(EndPos);
  if (!IsWordChar(c)) return false;
  Word = c;
  // Example for "foo bar" with the pointer on 'a' at 5: forward adds 'r' (EndPos 6), then EndPos
  // becomes 7; backward adds 'b' and stops at the blank, leaving StartPos 3, one before the word.
  for (char16_t n = charAt(EndPos + 1); IsWordChar(n); n = charAt(EndPos + 1)) {
    Word += n;
    ++EndPos;
  }
  ++EndPos;
  while (StartPos >= 0) {
    const char16_t p = charAt(StartPos);
    if (!IsWordChar(p)) break;
    Word.insert(Word.begin(), p);
    --StartPos;
  }
  return true;
}

void THtmlViewer::PanelDoubleClick(TShiftState Shift, int X, int Y) {
  if (!HasState(vsProcessing) && !HasState(vsHotSpotAction)) {
    UString word;
    int endPos = 0, startPos = 0;
    if (!FNoSelect && GetWordAtCursor(X, Y, word, endPos, startPos)) {
      // StartPos is one before the word and EndPos one past it, so the word is selected as
      // SelB..SelE with the caret at its start.
      FSectionList->SelB = startPos + 1;
      FSectionList->SelE = endPos;
      FCaretPos = startPos + 1;
      PaintPanel->update();
    }
  }
  // The press that ends a double click starts no drag selection.
  SetViewerStateBit(vsHiliting, false);
  SetViewerStateBit(vsLeftButtonDown, false);
  if (OnMouseDouble) OnMouseDouble(this, Qt::LeftButton, Shift, X, Y);
}

// ---- Positions ---------------------------------------------------------------------------------

int THtmlViewer::FindSourcePos(int DisplayPos) { return FSectionList->FindSourcePos(DisplayPos); }

// Prev is passed through unchanged to the section list's FindDocPos.
int THtmlViewer::FindDisplayPos(int SourcePos, bool Prev) { return FSectionList->FindDocPos(SourcePos, Prev); }

bool THtmlViewer::DisplayPosToXy(int DisplayPos, int& X, int& Y) {
  TMeasureCanvas canvas;
  return FSectionList->CursorToXY(canvas.Get(), DisplayPos, X, Y);
}

UString THtmlViewer::GetTextByIndices(int AStart, int ALast) {
  // Negative indices or an empty or reversed range give an empty string.
  if (AStart < 0 || ALast < 0 || AStart >= ALast) return UString();
  const int oldB = FSectionList->SelB, oldE = FSectionList->SelE;
  // The selection is borrowed to reuse GetSelText and restored afterwards; no repaint is
  // requested.
  FSectionList->SelB = FindDisplayPos(AStart, false);
  FSectionList->SelE = FindDisplayPos(ALast, false);
  const UString result = GetSelText();
  int x = 0, y = 0;
  DisplayPosToXy(FSectionList->SelB, x, y);
  // FLinkStart is left at the range start in panel coordinates, the scroll offset subtracted.
  FLinkStart = QPoint(x, y - VScrollBar->value());
  FSectionList->SelB = oldB;
  FSectionList->SelE = oldE;
  return result;
}

// ---- Find --------------------------------------------------------------------------------------

bool THtmlViewer::FindEx(const UString& S, bool MatchCase, bool Reverse) {
  if (S.empty()) return false;
  // Without MatchCase the pattern is lowered here.
  const UString sought = MatchCase ? S : HtLowerCase(S);
  const int P = Reverse ? FSectionList->FindStringR(FCaretPos, sought, MatchCase)
                        : FSectionList->FindString(FCaretPos, sought, MatchCase);
  if (P < 0) return false;
  FSectionList->SelB = P;
  FSectionList->SelE = P + static_cast<int>(S.size());
  // Forward, the caret goes to the match end and reverse to its start, so a repeated search moves
  // on past this match.
  FCaretPos = Reverse ? FSectionList->SelB : FSectionList->SelE;
  // Bring the match into view.
  int x = 0, y = 0;
  if (DisplayPosToXy(P, x, y)) {
    const int top = VScrollBar->value(), left = HScrollBar->value();
    // E.g. panel height 400, top 1000, match at y 1390: 1390 > 1380, so the view is scrolled to
    // 1190, putting the match in the middle.
    if (y < top || y > top + PaintPanel->height() - kFindMarginY) SetVScrollBarPosition(y - PaintPanel->height() / 2);
    if (x < left || x > left + PaintPanel->width() - kFindMarginX) SetHScrollBarPosition(x - PaintPanel->width() / 2);
  }
  PaintPanel->update();
  return true;
}

// ---- Clipboard ---------------------------------------------------------------------------------

RawBytes THtmlViewer::ClipboardHtml() {
  const int n = FSectionList->GetSelLength();
  if (n <= 0) return RawBytes();
  // 1. The source from the selection's start to its last text character.
  UString H = FDocumentSource;
  const int startPos = FindSourcePos(FSectionList->SelB) + 1;  // 1-based
  // A negative result means the selection end has no source position, and the fragment then runs
  // to the end of the source.
  int endPos = FindSourcePos(FSectionList->SelE);
  if (endPos < 0) {
    endPos = static_cast<int>(H.size());
    if (!H.empty() && H.back() == u'>') {
      // Appending a blank and counting it lets the resize below, which keeps endPos - 1
      // characters, still keep the final ">".
      H += u' ';
      ++endPos;
    }
  } else {
    endPos += 1;
  }
  const std::size_t start0 = static_cast<std::size_t>(std::max(startPos - 1, 0));
  H.resize(std::min(H.size(), static_cast<std::size_t>(std::max(endPos - 1, 0))));
  // The lower bound keeps the trimmed end from moving before the fragment start.
  H.resize(std::max(TrimFragmentEnd(H, H.size(), start0), std::min(start0, H.size())));
  // 2. Fragment marks, no meta or doctype tags, no page breaks.
  H.insert(std::min(start0, H.size()), u"<!--StartFragment-->");
  RemoveTags(H, u"<meta");
  RemoveTags(H, u"<!doctype");
  // Erasing one character breaks the match at this index, so searching again from the same index
  // moves on.
  for (std::size_t at = FindNoCase(H, u"page-break-"); at != UString::npos; at = FindNoCase(H, u"page-break-", at))
    H.erase(at, 1);
  // 3. The viewer's default font for pages that don't name one.
  const UString style = u"<style> body {font-size: " + IntToStr(FFontSize) + u"pt; font-family: \"" + FFontName +
                        u"\"; }</style>";
  const std::size_t head = FindNoCase(H, u"<head>");
  if (head != UString::npos) {
    // The style lands before the page's own head, so the page's style rules come later and win on
    // equal specificity.
    H.insert(head, style);
  } else {
    const std::size_t html = FindNoCase(H, u"<html>");
    H.insert(html == UString::npos ? 0 : html, u"<head>" + style + u"</head>");
  }
  // 4. UTF-8 with the document type line and the end mark.
  const RawBytes body = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n" +
                        UStringToUtf8(H) + "<!--EndFragment-->";
  // 5. The header with byte offsets.
  const RawBytes current = UStringToUtf8(FCurrentFile);
  RawBytes sourceUrl;
  if (current.empty())
    sourceUrl = "SourceURL:unsaved:///THtmlViewer.htm";
  else if (current.find("://") == RawBytes::npos)
    sourceUrl = "SourceURL:file://" + current;
  else
    sourceUrl = "SourceURL:" + current;
  const int startHtml = kClipboardHeaderLength + static_cast<int>(sourceUrl.size());
  const int endHtml = startHtml + static_cast<int>(body.size());
  // 20 is the length of "<!--StartFragment-->", so StartFragment points just after the mark and
  // EndFragment at the start of the end mark.
  const int startFragment = startHtml + static_cast<int>(body.find("<!--StartFragment-->")) + 20;
  const int endFragment = startHtml + static_cast<int>(body.rfind("<!--EndFragment-->"));
  return "Version:1.0\r\n" + Header("StartHTML:", startHtml) + "\r\n" + Header("EndHTML:", endHtml) + "\r\n" +
         Header("StartFragment:", startFragment) + "\r\n" + Header("EndFragment:", endFragment) + "\r\n" + sourceUrl +
         "\r\n" + body;
}

void THtmlViewer::CopyToClipboard() {
  const int n = FSectionList->GetSelLength();
  if (n == 0) return;
  // This fills the clipboard first; its text is then read back because setMimeData replaces
  // everything the clipboard held.
  FSectionList->CopyToClipboardA(n + 1);
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto data = std::make_unique<QMimeData>();
  data->setText(clipboard->text());
  const RawBytes html = ClipboardHtml();
  data->setData(QStringLiteral("text/html"), QByteArray(html.data(), static_cast<qsizetype>(html.size())));
  // The clipboard takes ownership of the mime data, hence release.
  clipboard->setMimeData(data.release());
}
