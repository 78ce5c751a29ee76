// The viewer control offscreen with a generated 50 KB help-like page: the load (parse and layout
// at the widget's width), the first paint of the view, and scrolling the page from top to bottom
// by wheel steps with a paint after each step (of the whole view, and of what the window
// repaints). Prints medians, 99th percentiles and the slowest step, in wall-clock and CPU time.
//
// usage: html_viewer_bench [--runs 20]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "html/model/colorreduce.h"
#include "html/viewer/htmlview.h"
#include "bench/html/benchclock.h"
#include "bench/html/helppage.h"

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile99(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() * 99 / 100];
}

struct TStepFigures {
  std::vector<double> Wall, Cpu;
  void Print(const char* What) const {
    std::printf("%s: %zu steps; wall %.3f ms median, %.3f ms 99th percentile, %.3f ms slowest; "
                "CPU %.3f ms median, %.3f ms 99th percentile, %.3f ms slowest\n",
                What, Wall.size(), Median(Wall), Percentile99(Wall), *std::max_element(Wall.begin(), Wall.end()),
                Median(Cpu), Percentile99(Cpu), *std::max_element(Cpu.begin(), Cpu.end()));
  }
};

// Scrolls from the top to the bottom by wheel steps, Paint after each.
template <class TPaint>
TStepFigures ScrollToTheEnd(THtmlViewer& Viewer, TPaint Paint) {
  TStepFigures f;
  Viewer.ScrollTo(0);
  QCoreApplication::processEvents();
  const int bottom = Viewer.GetVScrollBarRange();
  while (Viewer.GetVScrollBarPosition() < bottom) {
    const double c0 = ThreadCpuMs();
    const auto t0 = Clock::now();
    Viewer.DoMouseWheel(Qt::NoModifier, -120);
    Paint();
    f.Wall.push_back(Ms(t0, Clock::now()));
    f.Cpu.push_back(ThreadCpuMs() - c0);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = RunsArgument(argc, argv, 20);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setWheelScrollLines(3);
  ScreenColorsInit(32);
  const UString page = HelpPage(50 * 1024);
  THtmlViewer viewer;
  viewer.resize(800, 600);
  viewer.show();

  // 1. Load and first paint.
  std::vector<double> loads, paints;
  for (int r = 0; r < runs + 2; ++r) {
    const auto t0 = Clock::now();
    viewer.LoadFromString(page);
    const auto t1 = Clock::now();
    viewer.GetPaintPanel()->grab();
    const auto t2 = Clock::now();
    if (r >= 2) {  // fonts and caches warm up
      loads.push_back(Ms(t0, t1));
      paints.push_back(Ms(t1, t2));
    }
  }
  // 2. Wheel steps from the top to the bottom: each followed by a paint of the whole view
  // (grab), then by the paint the window itself makes (the event loop repaints what the step
  // left to repaint). Wall-clock times suffer from other processes on a busy machine; the
  // thread's CPU time shows what the step itself costs.
  const TStepFigures full = ScrollToTheEnd(viewer, [&] { viewer.GetPaintPanel()->grab(); });
  const TStepFigures window = ScrollToTheEnd(viewer, [] { QCoreApplication::processEvents(); });
  std::printf("50 KB page (%zu characters), view 800 x 600, document %d pixels high\n", page.size(),
              viewer.MaxVertical());
  std::printf("load (parse and layout): %.2f ms median\n", Median(loads));
  std::printf("first paint: %.2f ms median; load plus first paint: %.2f ms\n", Median(paints),
              Median(loads) + Median(paints));
  full.Print("wheel step, whole view painted");
  window.Print("wheel step, window repaint");
  return 0;
}
