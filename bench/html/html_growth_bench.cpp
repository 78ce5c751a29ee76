// Growth of load and layout time with the size of pages that once took quadratic time: one
// paragraph of N links, one of N pictures between words (load in the viewer, then a new layout
// after a resize), and a table of N rows whose every cell spans all rows below it and 1000
// columns (load alone). Prints the times for N and 2 N (and 4 N for the table) so that the
// growth can be read off.
//
// usage: html_growth_bench [--runs 3]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "html/model/colorreduce.h"
#include "html/viewer/htmlview.h"
#include "bench/html/benchclock.h"

namespace {

UString Number(int N) { return QString::number(N).toStdU16String(); }

// One paragraph of N links, each with a few words of text that end in a space (which goes
// with the space after the link when the text is read).
UString LinkParagraph(int N) {
  UString page = u"<html><body><p>";
  for (int i = 0; i < N; ++i) page += u"<a href=\"seite" + Number(i) + u".htm\">Verweis " + Number(i) + u" </a> ";
  return page + u"</p></body></html>";
}

// One paragraph of N small pictures between words.
UString PictureParagraph(int N) {
  UString page = u"<html><body><p>";
  for (int i = 0; i < N; ++i) page += u"Bild " + Number(i) + u" <img src=\"p.gif\" width=8 height=8> ";
  return page + u"</p></body></html>";
}

// A table of Rows rows of one cell spanning 65534 rows and 1000 columns.
UString SpanningTable(int Rows) {
  UString page = u"<table>";
  for (int i = 0; i < Rows; ++i) page += u"<tr><td rowspan=65534 colspan=1000>x</td></tr>";
  return page + u"</table>";
}

struct TTimes {
  double Load = 0, Relayout = 0;
};

TTimes Measure(THtmlViewer& Viewer, const UString& Page, int Runs, bool Relayout) {
  std::vector<double> loads, layouts;
  for (int r = 0; r < Runs; ++r) {
    Viewer.resize(800, 600);
    QCoreApplication::processEvents();
    const auto t0 = Clock::now();
    Viewer.LoadFromString(Page);
    loads.push_back(Ms(t0, Clock::now()));
    if (!Relayout) continue;
    // A new width lays the document out again (the viewer does so on its resize).
    const auto t1 = Clock::now();
    Viewer.resize(700, 600);
    QCoreApplication::processEvents();
    layouts.push_back(Ms(t1, Clock::now()));
  }
  return {Median(loads), Relayout ? Median(layouts) : 0};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = RunsArgument(argc, argv, 3);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScreenColorsInit(32);
  THtmlViewer viewer;
  viewer.resize(800, 600);
  viewer.show();
  Measure(viewer, LinkParagraph(1000), 1, true);  // fonts and caches warm up
  for (int n : {10000, 20000}) {
    const UString page = LinkParagraph(n);
    const TTimes t = Measure(viewer, page, runs, true);
    std::printf("paragraph of %d links (%zu characters): load %.1f ms, layout after resize %.1f ms\n", n, page.size(),
                t.Load, t.Relayout);
  }
  for (int n : {5000, 10000}) {
    const UString page = PictureParagraph(n);
    const TTimes t = Measure(viewer, page, runs, true);
    std::printf("paragraph of %d pictures (%zu characters): load %.1f ms, layout after resize %.1f ms\n", n,
                page.size(), t.Load, t.Relayout);
  }
  for (int rows : {1200, 2400, 4800}) {
    const UString page = SpanningTable(rows);
    const TTimes t = Measure(viewer, page, runs, false);
    std::printf("table of %d rows of cells spanning 65534 rows and 1000 columns (%zu characters): load %.1f ms\n",
                rows, page.size(), t.Load);
  }
  return 0;
}
