// Parses, lays out and paints a generated help-like page (headings, paragraphs with inline
// markup and links, lists, preformatted text) and prints the time per page for a 50 KB and a
// 2 MB page, so that the growth with size can be read off; then a page with one table of 8
// columns and 50 images at 100, 200 and 400 rows; then the layout alone of a table with row
// spans (one cell spanning every row, one spanning each four) at 100, 200 and 400 rows, and of a
// hostile page whose one cell spans 1000 columns and 400 rows.
//
// usage: html_page_bench [--runs 20] [--small-only]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "html/model/colorreduce.h"
#include "html/viewer/htmlparser.h"
#include "bench/html/helppage.h"

namespace {

// One table of Rows rows and 8 columns, with 50 images spread over its cells.
UString TablePage(int Rows) {
  UString page = u"<html><body><table border=1 cellpadding=2 width=100%>";
  int images = 0;
  for (int r = 0; r < Rows; ++r) {
    page += r % 2 ? u"<tr bgcolor=#EEEEEE>" : u"<tr>";
    for (int c = 0; c < 8; ++c) {
      const UString k = QString::number(r * 8 + c).toStdU16String();
      page += u"<td>";
      if (c == 3 && images < 50 && r % std::max(1, Rows / 50) == 0) {
        page += u"<img src=\"bild" + k + u".gif\" width=16 height=16>";
        ++images;
      }
      page += c == 0 ? u"<b>Zeile " + k + u"</b>" : u"Wert " + k;
    }
  }
  return page + u"</table></body></html>";
}

// A table of Rows rows and 4 columns: the first cell spans every row, every fourth row starts a
// cell spanning four.
UString SpanPage(int Rows) {
  UString page = u"<html><body><table border=1 cellpadding=2>";
  for (int r = 0; r < Rows; ++r) {
    const UString k = QString::number(r).toStdU16String();
    page += u"<tr>";
    if (r == 0) page += u"<td rowspan=" + QString::number(Rows).toStdU16String() + u">Alle Zeilen";
    if (r % 4 == 0) page += u"<td rowspan=4>Gruppe " + k;
    page += u"<td>Zeile " + k + u"<td>Wert " + k;
  }
  return page + u"</table></body></html>";
}

// One cell over 1000 columns and 400 rows, and 399 empty rows.
UString HostileSpanPage() {
  UString page = u"<table><tr><td colspan=1000 rowspan=400>x</td></tr>";
  for (int r = 1; r < 400; ++r) page += u"<tr></tr>";
  return page + u"</table>";
}

// The median time of one layout pass of a page parsed once.
double LayoutMilliseconds(const UString& Page, int Runs) {
  TSectionList root(nullptr, nullptr);
  root.SetFonts(u"Arial", u"Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, true, true, 1, 8, 8);
  ParseHtmlDocument(Page, &root, TIncludeType(), TSoundType(), TMetaType(), TLinkType());
  QImage img(800, 600, QImage::Format_RGB32);
  QPainter p(&img);
  std::vector<double> times;
  for (int r = 0; r < Runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    int scrollWidth = 0, curs = 0;
    root.DoLogic(&p, 0, 800, 600, 0, scrollWidth, curs);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double MillisecondsPerPage(const UString& Page, int Runs) {
  std::vector<double> times;
  QImage img(800, 600, QImage::Format_RGB32);
  for (int r = 0; r < Runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    TSectionList root(nullptr, nullptr);
    root.SetFonts(u"Arial", u"Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, true, true, 1, 8, 8);
    ParseHtmlDocument(Page, &root, TIncludeType(), TSoundType(), TMetaType(), TLinkType());
    QPainter p(&img);
    int scrollWidth = 0, curs = 0;
    root.DoLogic(&p, 0, 800, 600, 0, scrollWidth, curs);
    root.Draw(&p, QRect(0, 0, 800, 600), 800, 0, 0, 0, 0);
    const auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  bool smallOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--small-only") == 0) smallOnly = true;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ScreenColorsInit(32);
  const UString small = HelpPage(50 * 1024);
  const UString medium = HelpPage(512 * 1024);
  const UString large = HelpPage(2 * 1024 * 1024);
  MillisecondsPerPage(small, 3);  // fonts and caches warm up
  const double a = MillisecondsPerPage(small, runs);
  const UString t100 = TablePage(100), t200 = TablePage(200), t400 = TablePage(400);
  MillisecondsPerPage(t100, 1);
  const double tt100 = MillisecondsPerPage(t100, std::max(1, runs / 4));
  const double tt200 = MillisecondsPerPage(t200, std::max(1, runs / 4));
  const double tt400 = MillisecondsPerPage(t400, std::max(1, runs / 4));
  std::printf("table 100 x 8 with 50 images: %.1f ms (parse, layout, paint)\n", tt100);
  std::printf("table 200 x 8 with 50 images: %.1f ms, %.2f x the 100-row time\n", tt200, tt200 / tt100);
  std::printf("table 400 x 8 with 50 images: %.1f ms, %.2f x the 200-row time\n", tt400, tt400 / tt200);
  const int layoutRuns = std::max(1, runs / 4);
  const double s100 = LayoutMilliseconds(SpanPage(100), layoutRuns);
  const double s200 = LayoutMilliseconds(SpanPage(200), layoutRuns);
  const double s400 = LayoutMilliseconds(SpanPage(400), layoutRuns);
  std::printf("row-span table, 100 rows: %.2f ms per layout\n", s100);
  std::printf("row-span table, 200 rows: %.2f ms per layout, %.2f x the 100-row time\n", s200, s200 / s100);
  std::printf("row-span table, 400 rows: %.2f ms per layout, %.2f x the 200-row time\n", s400, s400 / s200);
  const auto h0 = std::chrono::steady_clock::now();
  const double hostile = LayoutMilliseconds(HostileSpanPage(), 1);
  std::printf("cell over 1000 columns and 400 rows: %.1f ms per layout, %.1f ms with parsing\n", hostile,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - h0).count());
  if (smallOnly) {
    std::printf("50 KB page (%zu characters): %.2f ms (parse, layout, paint)\n", small.size(), a);
    return 0;
  }
  const double m = MillisecondsPerPage(medium, std::max(1, runs / 5));
  const double b = MillisecondsPerPage(large, std::max(1, runs / 10));
  std::printf("50 KB page (%zu characters): %.2f ms (parse, layout, paint)\n", small.size(), a);
  std::printf("512 KB page (%zu characters): %.1f ms\n", medium.size(), m);
  std::printf("2 MB page (%zu characters): %.1f ms, %.1f x the 50 KB time for %.1f x the size\n", large.size(), b,
              b / a, static_cast<double>(large.size()) / static_cast<double>(small.size()));
  return 0;
}
