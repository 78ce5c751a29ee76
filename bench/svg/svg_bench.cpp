// Draws the program's own icons into image lists of 16, 24 and 32 pixels and the shared resvg
// test files into 200-pixel bitmaps, and runs rsvg-convert on the same files in the same run.
// Our figure is the time per icon or file inside the process (parse, recolour, draw); the
// rsvg-convert figure is the time per file of one rsvg-convert process.
//
// usage: svg_bench [--runs N]
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgimagelist.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/graphics/vqgdipimage.h"
#include "transfer/svghelper.h"
#include "transfer/svgicons.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<std::string> IconTexts() {
  std::vector<std::string> texts;
  for (const char* const* p = svgicons::ButtonIcons(); *p; ++p) texts.emplace_back(*p);
  for (const char* const* p = svgicons::StateIcons(); *p; ++p) texts.emplace_back(*p);
  texts.emplace_back(svgicons::sWarnung);
  return texts;
}

// Seconds per icon: adding (parse and recolour, normal and dimmed) and drawing at each size.
double OursIcons(const std::vector<std::string>& texts, int size, int runs) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    TSVGHelperImageList list;
    for (const std::string& t : texts) list.SVGAdd(t);
    TVQSVGImageList* images = list.ImageListGet(size, size);
    for (int i = 0; i < images->Count(); i += 2) images->Image(i);
    best = std::min(best, Seconds(start) / static_cast<double>(texts.size()));
  }
  return best;
}

double RsvgPerFile(const std::vector<fs::path>& files, int size, int runs) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    for (const fs::path& f : files) {
      const std::string cmd = "rsvg-convert -w " + std::to_string(size) + " -h " + std::to_string(size) + " '" +
                              f.string() + "' -o /dev/null 2>/dev/null";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
    best = std::min(best, Seconds(start) / static_cast<double>(files.size()));
  }
  return best;
}

double OursFiles(const std::vector<fs::path>& files, int size, int runs) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    for (const fs::path& f : files) {
      TSVGDocument doc;
      try {
        doc.LoadFromFile(Utf8ToUString(f.string()));
        TVQGPBitmap bitmap;
        bitmap.SetSize(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size));
        DrawSVGToBitmap(&bitmap, &doc, 2, true, false);
      } catch (...) {
      }
    }
    best = std::min(best, Seconds(start) / static_cast<double>(files.size()));
  }
  return best;
}

// Ends the line of our figure with the peer's and the ratio, or says that the peer is missing.
void RsvgPrint(bool haveRsvg, double rsvg, double ours, const char* unit) {
  if (!haveRsvg) {
    std::printf("; rsvg-convert not installed (Debian package librsvg2-bin)\n");
    return;
  }
  std::printf(", rsvg-convert %.3f ms per %s process; rsvg-convert time / our time %.2f (above 1: ours is faster)\n",
              rsvg * 1000, unit, rsvg / ours);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  const std::vector<std::string> texts = IconTexts();
  const fs::path dir = fs::temp_directory_path() / "svg_bench_icons";
  fs::create_directories(dir);
  std::vector<fs::path> iconFiles;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    iconFiles.push_back(dir / ("icon" + std::to_string(i) + ".svg"));
    std::ofstream(iconFiles.back()) << texts[i];
  }
  const bool haveRsvg = std::system("rsvg-convert --version > /dev/null 2>&1") == 0;

  std::printf("%zu icons\n", texts.size());
  for (int size : {16, 24, 32}) {
    const double ours = OursIcons(texts, size, runs);
    const double rsvg = haveRsvg ? RsvgPerFile(iconFiles, size, runs) : 0;
    std::printf("icons %2d px: ours %.3f ms per icon (normal and dimmed parsed, one drawn)", size, ours * 1000);
    RsvgPrint(haveRsvg, rsvg, ours, "icon");
  }

  const char* env = std::getenv("QVT_TESTDATA");
  const fs::path resvg = fs::path(env ? env : QVT_TESTDATA) / "svg" / "resvg";
  if (fs::exists(resvg)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(resvg))
      if (e.path().extension() == ".svg") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const double ours = OursFiles(files, 200, runs);
    const double rsvg = haveRsvg ? RsvgPerFile(files, 200, runs) : 0;
    std::printf("resvg files (%zu) at 200 px: ours %.3f ms per file", files.size(), ours * 1000);
    RsvgPrint(haveRsvg, rsvg, ours, "file");
  }
  fs::remove_all(dir);
  return 0;
}
