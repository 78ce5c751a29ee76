/*
 * Rewrites a help page's HTML for paper: PrintSourceOf swaps the style sheet, drops the wiki
 * subtitle and gives headings, paragraphs and tables fixed point sizes. PrepareHtmlForPrint then
 * works line by line, turning pre blocks into framed paragraphs with explicit breaks and narrowing
 * wide images.
 */
#include "helpviewer/printprepare.h"

#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <vector>

#include "platform/rtl.h"
#include "platform/gui/qtext.h"

namespace {


// Splits at "\n" and drops a trailing "\r"; a final newline yields a last empty line, so
// "a\r\nb\n" gives "a", "b", "" and rejoins as "a\nb\n".
std::vector<UString> SplitLines(const UString& S) {
  std::vector<UString> lines;
  size_t start = 0;
  while (start <= S.size()) {
    size_t end = S.find(u'\n', start);
    if (end == UString::npos) end = S.size();
    UString line = S.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    if (end == S.size()) break;
    start = end + 1;
  }
  return lines;
}

// The value of Attr="..." inside Tag as an integer.
bool ReadIntAttribute(const UString& Tag, const UString& Attr, int& Value) {
  // Attr already ends in "=", so this finds width=" with exact case and reads up to the next
  // quote.
  const size_t at = Tag.find(Attr + u"\"");
  if (at == UString::npos) return false;
  const size_t from = at + Attr.size() + 1;
  const size_t to = Tag.find(u'"', from);
  if (to == UString::npos) return false;
  return TryStrToInt(Tag.substr(from, to - from), Value);
}

// The first Attr="Old" in Line (case ignored) gets the value New.
void ReplaceAttributeValue(UString& Line, const UString& Attr, int Old, int New) {
  Line = StringReplace(Line, Attr + u"\"" + IntToStr(Old) + u"\"", Attr + u"\"" + IntToStr(New) + u"\"", rfIgnoreCase);
}

void NarrowImage(UString& Line) {
  const size_t p = Line.find(u"<img");
  if (p == UString::npos) return;
  // The 320 by 240 pairs become 295 by 221 on the whole line before the width check.
  Line = StringReplace(Line, u"width=\"320\" height=\"240\"", u"width=\"295\" height=\"221\"",
                       rfReplaceAll | rfIgnoreCase);
  const size_t close = Line.find(u"/>", p);
  if (close == UString::npos) return;
  const UString tag = Line.substr(p, close - p);
  int w = 0;
  // Widths up to 600 stay; wider images get 600.
  if (!ReadIntAttribute(tag, u"width=", w) || w <= 600) return;
  ReplaceAttributeValue(Line, u"width=", w, 600);
  int h = 0;
  if (!ReadIntAttribute(tag, u"height=", h)) return;
  // Height shrinks by the same percent: width 800, height 400 gives 100 − 200 / 8 = 75 %, so 300.
  const double h2 = h * (100.0 - (w - 600) / (w / 100.0)) / 100.0;
  ReplaceAttributeValue(Line, u"height=", h, static_cast<int>(std::nearbyint(h2)));
}

}  // namespace

void PrepareHtmlForPrint(UString& sSource) {
  static const UString framed =
      u"<p style=\"border: 1pt dashed black;text-align:justify;font-size: 8pt;"
      u"padding: 0.3em 0.5em 0.3em 0.5em;\">";
  std::vector<UString> lines = SplitLines(sSource);
  bool inPre = false;
  for (UString& line : lines) {
    const UString lower = LowerCase(line);
    // Tests on the lower-case copy and replaces ignoring case, so "<PRE>" counts too.
    if (lower.find(u"<pre>") != UString::npos) {
      inPre = true;
      line = StringReplace(line, u"<pre>", framed, rfReplaceAll | rfIgnoreCase);
    }
    if (lower.find(u"</pre>") != UString::npos) {
      inPre = false;
      line = StringReplace(line, u"</pre>", u"</p>", rfReplaceAll | rfIgnoreCase);
    }
    // A paragraph joins its lines, so each line inside the block gets an explicit break; the
    // opening line does too, the closing one does not.
    if (inPre) line += u"<br>";
    NarrowImage(line);
  }
  UString result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) result += u"\n";
    result += lines[i];
  }
  sSource = result;
}

UString PrintSourceOf(const UString& Source) {
  UString s = StringReplace(Source, u"screen.css", u"print.css", rfIgnoreCase);
  // The sub-title line of the wiki export ("From the ... wiki") says nothing on paper.
  static const QRegularExpression siteSub(QStringLiteral("<h3[^>]*id=\"siteSub\"[^>]*>.*?</h3>"),
                                          QRegularExpression::CaseInsensitiveOption);
  // Without the dot-matches-all option, only a sub-title on a single line is removed.
  s = FromQ(ToQ(s).remove(siteSub));
  struct Rule {
    const char16_t *From, *To;
  };
  static const Rule rules[] = {
      {u"<h1>", u"<h1 style=\"font-size: 14pt\">"},
      {u"<h1 id=\"firstHeading\" class=\"firstHeading\">", u"<h1 style=\"font-size: 14pt\">"},
      {u"<h2>", u"<h2 style=\"font-size: 13pt\">"},
      {u"<h3>", u"<h3 style=\"font-size: 12pt\">"},
      {u"<h4>", u"<h4 style=\"font-size: 11pt\">"},
      {u"<h5>", u"<h5 style=\"font-size: 11pt\">"},
      {u"<p>", u"<p style=\"font-size: 10pt\">"},
      {u"<img", u"<img border=\"0\""},
      {u"<table", u"<table style=\"font-size: 10pt\" "},
  };
  // The framed "<p style=" paragraphs that PrepareHtmlForPrint makes afterwards do not match
  // "<p>", so former pre blocks keep their 8 pt.
  for (const Rule& r : rules) s = StringReplace(s, r.From, r.To, rfReplaceAll | rfIgnoreCase);
  PrepareHtmlForPrint(s);
  return s;
}
