// CSS 2.1 pages without images and forms rendered at 800 x 600 and compared with a
// browser's rendering of the same page. The test keeps the pages that match within the
// tolerance below; QVT_CSS21_SURVEY=1 prints the figures of every such page instead, and
// QVT_CSS21_OUT=<folder> writes our renderings there.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "html/model/borders.h"
#include "html/viewer/tests/htmlpage.h"

namespace {

// The size matches the browser renderings in the "chromium-800x600" folder.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kChannelTolerance = 48;        // a pixel differs when a channel is further off than this
constexpr double kMaxDifferingShare = 0.01;  // a page matches when at most 1 % of its pixels differ

// The pages of the suite that use no tables, images or forms.
const char* const kPages[] = {"abspos-001",
                              "background-color-001",
                              "block-in-inline-insert-001b",
                              "block-in-inline-insert-002a",
                              "block-in-inline-insert-003",
                              "containing-block-001",
                              "floats-002",
                              "floats-004",
                              "floats-006",
                              "floats-008",
                              "floats-015",
                              "font-size-001",
                              "font-size-003",
                              "line-height-002",
                              "line-height-004",
                              "list-style-position-002",
                              "margin-collapse-004",
                              "padding-left-002",
                              "position-relative-001",
                              "white-space-processing-002",
                              "white-space-processing-004",
                              "width-001",
                              "width-003"};

// The pages of the suite with tables and without images or forms.
const char* const kTablePages[] = {"border-conflict-style-002",
                                   "border-spacing-002",
                                   "caption-side-001",
                                   "empty-cells-002",
                                   "inline-table-002a",
                                   "inline-table-003",
                                   "table-anonymous-objects-001",
                                   "table-anonymous-objects-003",
                                   "table-height-algorithm-002",
                                   "table-height-algorithm-004",
                                   "table-layout-003"};

// The pages that match today.
const std::vector<const char*> kMatching = {"block-in-inline-insert-002a",
                                            "block-in-inline-insert-003",
                                            "containing-block-001",
                                            "font-size-001",
                                            "font-size-003",
                                            "line-height-002",
                                            "line-height-004",
                                            "padding-left-002",
                                            "position-relative-001",
                                            "white-space-processing-002",
                                            "white-space-processing-004",
                                            "width-001",
                                            "width-003"};

// The table pages that match today.
const std::vector<const char*> kMatchingTables = {"caption-side-001", "inline-table-002a", "inline-table-003",
                                                  "table-anonymous-objects-001",
                                                  "table-anonymous-objects-003"};

std::filesystem::path Suite() {
  const char* env = std::getenv("QVT_TESTDATA");
  // QVT_TESTDATA in the environment overrides the compiled-in folder.
  return std::filesystem::path(env ? env : QVT_TESTDATA) / "html" / "css21";
}

QImage Render(const std::filesystem::path& File) {
  QFile f(QString::fromStdString(File.string()));
  // An unreadable page gives a null image, which Compare scores as a mismatch.
  if (!f.open(QIODevice::ReadOnly)) return QImage();
  const QByteArray bytes = f.readAll();
  UString text;
  text.reserve(static_cast<std::size_t>(bytes.size()));
  // Each byte becomes one code unit, reading the page as Latin-1.
  for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  ScreenColorsInit(32);
  // Global parser margins are set before parsing.
  ParserMarginWidth = ParserMarginHeight = 8;
  TSectionList root(nullptr, nullptr);
  root.SetFonts(u"Times New Roman", u"Courier New", 12, 0, 0xEE0000, 0x8B1A55, 0x0000FF, 0xFFFFFF, false, true, 1, 8,
                8);
  ParseHtmlDocument(text, &root, TIncludeType(), TSoundType(), TMetaType(), TLinkType());
  QImage img(kWidth, kHeight, QImage::Format_RGB32);
  // ColorToRGB keeps red in the low byte, green in the next and blue above, hence the shifts.
  const TColor bg = ColorToRGB(root.BackGround);
  // Filling with the page background first makes areas the page leaves unpainted match the
  // browser's.
  img.fill(
      QColor(static_cast<int>(bg & 0xFF), static_cast<int>((bg >> 8) & 0xFF), static_cast<int>((bg >> 16) & 0xFF)));
  QPainter p(&img);
  int scrollWidth = 0, curs = 0;
  // Layout must run before Draw; the width and height fix the page to the same 800 x 600 box as
  // the reference.
  root.DoLogic(&p, 0, kWidth, kHeight, 0, scrollWidth, curs);
  root.Draw(&p, QRect(0, 0, kWidth, kHeight), kWidth, 0, 0, 0, 0);
  return img;
}

// The share of pixels that differ beyond the tolerance.
double DifferingShare(const QImage& A, const QImage& B) {
  const QImage a = A.convertToFormat(QImage::Format_RGB32);
  // The reference is scaled to our size, so images of different sizes are still compared pixel for
  // pixel.
  const QImage b = B.convertToFormat(QImage::Format_RGB32).scaled(a.size());
  long differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = pa[x], q = pb[x];
      // A pixel counts when any one channel is off by more than 48, e.g. red 100 against 150 is 50
      // and counts; at 800 x 600, 1 % is 4800 such pixels.
      if (std::abs(qRed(p) - qRed(q)) > kChannelTolerance || std::abs(qGreen(p) - qGreen(q)) > kChannelTolerance ||
          std::abs(qBlue(p) - qBlue(q)) > kChannelTolerance)
        ++differing;
    }
  }
  // The share is of our image's pixels, from 0 to 1.
  return static_cast<double>(differing) / (a.width() * a.height());
}

double Compare(const char* Page) {
  const std::filesystem::path suite = Suite();
  const QImage ours = Render(suite / (std::string(Page) + ".htm"));
  const QImage ref(QString::fromStdString((suite / "chromium-800x600" / (std::string(Page) + ".png")).string()));
  // A missing rendering or reference scores 1.0, every pixel differing, so the page fails.
  if (ours.isNull() || ref.isNull()) return 1.0;
  if (const char* out = std::getenv("QVT_CSS21_OUT"))
    ours.save(QString::fromStdString((std::filesystem::path(out) / (std::string(Page) + ".png")).string()));
  return DifferingShare(ours, ref);
}

template <std::size_t N>
void Survey(const char* const (&Pages)[N]) {
  int matching = 0;
  for (const char* page : Pages) {
    const double share = Compare(page);
    // Survey uses the same threshold as the tests but only counts, never failing.
    matching += share <= kMaxDifferingShare ? 1 : 0;
    std::printf("%-32s %6.2f %% of the pixels differ\n", page, 100 * share);
  }
  // N is the array's length taken from the template, so the total always matches the list
  // surveyed.
  std::printf("%d of %zu pages match\n", matching, N);
}

TEST(Css21, PagesMatchTheBrowser) {
  if (!std::filesystem::exists(Suite())) GTEST_SKIP() << "no CSS 2.1 pages";
  // Survey mode goes through every plain page and prints figures instead of checking the matching
  // list, so the test passes whatever they show.
  if (std::getenv("QVT_CSS21_SURVEY")) return Survey(kPages);
  // Only the pages listed as matching are checked; each failure is reported with the page's name.
  for (const char* page : kMatching) EXPECT_LE(Compare(page), kMaxDifferingShare) << page;
}

TEST(Css21, TablePagesMatchTheBrowser) {
  if (!std::filesystem::exists(Suite())) GTEST_SKIP() << "no CSS 2.1 pages";
  // The table pages follow the same two modes as the plain pages.
  if (std::getenv("QVT_CSS21_SURVEY")) return Survey(kTablePages);
  for (const char* page : kMatchingTables) EXPECT_LE(Compare(page), kMaxDifferingShare) << page;
}

}  // namespace
