// Printing of the viewer to PDF and the recording of print preview pages, driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "html/viewer/htmlview.h"
#include "platform/rtl.h"
#include "components/tests/qtapp.h"

namespace {

// Paragraphs "Zeile 0" .. "Zeile N-1", each in large type.
UString LongPage(int N) {
  UString s = u"<html><head><title>Lang</title></head><body>";
  for (int i = 0; i < N; ++i) s += u"<p style=\"font-size: 20pt\">Zeile " + IntToStr(i) + u"</p>";
  return s + u"</body></html>";
}

// The pages of a PDF as images at 20 dpi (pdftoppm); empty when the tool is missing.
std::vector<QImage> RenderPdf(const QString& Pdf, const QString& Dir) {
  QProcess p;
  p.start(QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), Pdf, Dir + QStringLiteral("/page")});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  std::vector<QImage> pages;
  QStringList files = QDir(Dir).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
  for (const QString& f : files) pages.emplace_back(Dir + QLatin1Char('/') + f);
  return pages;
}

// The text of a PDF page by page (pdftotext); empty when the tool is missing.
QStringList PdfPageTexts(const QString& Pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Every "Zeile i" for i < N appears exactly once in Text.
void ExpectEveryLineOnce(const QString& Text, int N) {
  for (int i = 0; i < N; ++i) {
    const QRegularExpression line(QStringLiteral("\\bZeile %1\\b").arg(i));
    EXPECT_EQ(Text.count(line), 1) << "Zeile " << i;
  }
}

int DarkPixels(const QImage& Image) {
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (qGray(Image.pixel(x, y)) < 128) ++n;
  return n;
}

class PrintTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    V = std::make_unique<THtmlViewer>();
    V->resize(500, 400);
    Pdf = Dir.filePath(QStringLiteral("out.pdf"));
    QPrinter& printer = PlatformPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(300);
  }

  int PrintedPages() {
    QFile f(Pdf);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray data = f.readAll();
    return static_cast<int>(data.count("/Type /Page\n") + data.count("/Type /Page\r") + data.count("/Type /Page/") +
                            data.count("/Type /Page ") + data.count("/Type /Page>"));
  }

  QTemporaryDir Dir;
  QString Pdf;
  std::unique_ptr<THtmlViewer> V;
};

TEST_F(PrintTest, LongPageGivesSeveralPagesEachWithContent) {
  V->LoadFromString(LongPage(60));
  std::vector<int> events;
  V->OnPageEvent = [&](TObject*, int NumPage, bool&) { events.push_back(NumPage); };
  V->Print(1, 9999);
  const int pages = V->PrintedPage();
  EXPECT_GE(pages, 3);
  EXPECT_EQ(PrintedPages(), pages);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), 0);
  EXPECT_EQ(events.back(), pages);

  const std::vector<QImage> images = RenderPdf(Pdf, Dir.path());
  if (images.empty()) GTEST_SKIP() << "pdftoppm not available";
  ASSERT_EQ(static_cast<int>(images.size()), pages);
  for (const QImage& image : images) EXPECT_GT(DarkPixels(image), 20);
  // No line is lost or printed twice where a page ends.
  ExpectEveryLineOnce(PdfPageTexts(Pdf).join(QLatin1Char(' ')), 60);
}

TEST_F(PrintTest, LongTableRunsOverSeveralPages) {
  UString s = u"<html><body><table border=\"1\"><thead><tr><th>Kopfzeile</th></tr></thead><tbody>";
  for (int i = 0; i < 80; ++i) s += u"<tr><td style=\"font-size: 16pt\">Zeile " + IntToStr(i) + u"</td></tr>";
  V->LoadFromString(s + u"</tbody></table></body></html>");
  V->Print(1, 9999);
  const int pages = V->PrintedPage();
  EXPECT_GE(pages, 2);
  EXPECT_EQ(PrintedPages(), pages);
  const QStringList texts = PdfPageTexts(Pdf);
  if (texts.isEmpty()) GTEST_SKIP() << "pdftotext not available";
  ASSERT_EQ(texts.size(), pages);
  for (const QString& text : texts) EXPECT_TRUE(text.contains(QStringLiteral("Zeile"))) << text.toStdString();
  EXPECT_TRUE(texts.front().contains(QStringLiteral("Kopfzeile")));
  ExpectEveryLineOnce(texts.join(QLatin1Char(' ')), 80);
}

// The first row of Image from Top on whose pixels between the edges are nearly all dark; -1 if none.
int FirstDarkBand(const QImage& Image, int Top, int Bottom, int Left, int Right) {
  for (int y = Top; y < Bottom && y < Image.height(); ++y) {
    int dark = 0;
    for (int x = Left; x < Right; ++x) dark += qGray(Image.pixel(x, y)) < 80 ? 1 : 0;
    if (dark * 10 >= (Right - Left) * 9) return y;
  }
  return -1;
}

TEST_F(PrintTest, TableHeaderRepeatsAtTheTopOfEveryPage) {
  // A black header row over 60 body rows of 40 pixels: about 21 rows fit on a page.
  UString s = u"<html><body style=\"margin: 0\"><table width=\"100%\" cellspacing=\"0\">"
              u"<thead><tr><th bgcolor=\"#000000\" style=\"height: 40px; color: white\">Kopfzeile</th></tr></thead>"
              u"<tbody>";
  for (int i = 0; i < 60; ++i) s += u"<tr><td style=\"height: 40px\">Zeile " + IntToStr(i) + u"</td></tr>";
  V->LoadFromString(s + u"</tbody></table></body></html>");
  V->Print(1, 9999);
  const int pages = V->PrintedPage();
  // 25.7 cm of printable height at 96 pixels per inch: 971 pixels, room for the header and
  // 23 rows; 60 rows take three pages.
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(PrintedPages(), pages);

  const QStringList texts = PdfPageTexts(Pdf);
  if (texts.isEmpty()) GTEST_SKIP() << "pdftotext not available";
  ASSERT_EQ(texts.size(), pages);
  for (const QString& text : texts) EXPECT_EQ(text.count(QStringLiteral("Kopfzeile")), 1) << text.toStdString();
  ExpectEveryLineOnce(texts.join(QLatin1Char(' ')), 60);

  // At 20 dots per inch the top margin of 2 cm ends at row 16: the black band of the header
  // starts there on every page.
  const std::vector<QImage> images = RenderPdf(Pdf, Dir.path());
  ASSERT_EQ(static_cast<int>(images.size()), pages);
  for (int i = 0; i < pages; ++i) {
    const QImage& page = images[static_cast<size_t>(i)];
    const int band = FirstDarkBand(page, 0, page.height(), 20, page.width() - 20);
    EXPECT_GE(band, 14) << "page " << i + 1;
    EXPECT_LE(band, 18) << "page " << i + 1;
  }
}

// The last row of Image whose pixels between the edges are nearly all dark; -1 if none.
int LastDarkBand(const QImage& Image, int Left, int Right) {
  for (int y = Image.height() - 1; y >= 0; --y)
    if (FirstDarkBand(Image, y, y + 1, Left, Right) == y) return y;
  return -1;
}

TEST_F(PrintTest, TableFooterRepeatsAtTheBottomOfEveryPage) {
  struct Case {
    bool Head;
    const char16_t* Border;  // one digit
  };
  for (const Case c : {Case{true, u"0"}, Case{false, u"0"}, Case{true, u"3"}}) {
    SCOPED_TRACE(testing::Message() << "head " << c.Head << " border " << static_cast<char>(c.Border[0]));
    UString s = u"<html><body style=\"margin: 0\"><p>Vorspann</p><table width=\"100%\" border=\"" +
                UString(c.Border) + u"\">";
    if (c.Head) s += u"<thead><tr><td>Kopfzeile</td></tr></thead>";
    s += u"<tfoot><tr><td bgcolor=\"#000000\" style=\"height: 30px; color: white\">Fusszeile</td></tr></tfoot>";
    for (int i = 0; i < 60; ++i) s += u"<tr><td style=\"height: 40px\">Zeile " + IntToStr(i) + u"</td></tr>";
    V->LoadFromString(s + u"</table><p>Nachspann</p></body></html>");
    QFile::remove(Pdf);
    V->Print(1, 9999);
    const int pages = V->PrintedPage();
    EXPECT_GE(pages, 3);
    EXPECT_LE(pages, 4);

    const QStringList texts = PdfPageTexts(Pdf);
    if (texts.isEmpty()) GTEST_SKIP() << "pdftotext not available";
    ASSERT_EQ(texts.size(), pages);
    for (const QString& text : texts) {
      EXPECT_EQ(text.count(QStringLiteral("Kopfzeile")), c.Head ? 1 : 0) << text.toStdString();
      EXPECT_EQ(text.count(QStringLiteral("Fusszeile")), 1) << text.toStdString();
    }
    const QString all = texts.join(QLatin1Char(' '));
    ExpectEveryLineOnce(all, 60);
    EXPECT_EQ(all.count(QStringLiteral("Nachspann")), 1);

    // The footer stays above the bottom margin of 2 cm (16 rows at 20 dots per inch).
    const std::vector<QImage> images = RenderPdf(Pdf, Dir.path());
    ASSERT_EQ(static_cast<int>(images.size()), pages);
    for (const QImage& page : images) EXPECT_LE(LastDarkBand(page, 25, page.width() - 25), page.height() - 16);
    for (const QString& f : QDir(Dir.path()).entryList({QStringLiteral("page*.png")})) QFile::remove(Dir.filePath(f));
  }
}

TEST_F(PrintTest, PageTagStartsANewPage) {
  V->LoadFromString(u"<p>Eins</p><page><p>Zwei</p><hr><p>Drei</p>");
  V->Print(1, 9999);
  EXPECT_EQ(V->PrintedPage(), 2);
  const QStringList texts = PdfPageTexts(Pdf);
  if (texts.isEmpty()) GTEST_SKIP() << "pdftotext not available";
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].contains(QStringLiteral("Eins")));
  EXPECT_FALSE(texts[0].contains(QStringLiteral("Zwei")));
  EXPECT_TRUE(texts[1].contains(QStringLiteral("Zwei")));
  EXPECT_TRUE(texts[1].contains(QStringLiteral("Drei")));
}

TEST_F(PrintTest, PageRangeStartsNoSheetBeforeFromPage) {
  V->LoadFromString(LongPage(60));
  V->Print(2, 2);
  EXPECT_EQ(PrintedPages(), 1);
  EXPECT_EQ(V->PrintedPage(), 2);

  // A range behind the document's end prints nothing at all.
  QFile::remove(Pdf);
  V->LoadFromString(LongPage(2));
  V->Print(3, 4);
  EXPECT_FALSE(QFile::exists(Pdf));
}

TEST_F(PrintTest, PageNumbersBelowOneCountAsOne) {
  V->LoadFromString(LongPage(2));
  V->Print(-5, 0);
  EXPECT_EQ(PrintedPages(), 1);
  EXPECT_EQ(V->PrintedPage(), 1);
}

TEST_F(PrintTest, HeaderEventsAndMarginRestored) {
  V->LoadFromString(LongPage(60));
  std::vector<int> headers;
  V->OnPrintHeader = [&](TObject*, QPainter* Canvas, int NumPage, int W, int H, bool&) {
    headers.push_back(NumPage);
    EXPECT_GT(W, 0);
    EXPECT_GT(H, 0);
    Canvas->drawText(10, H - 10, QStringLiteral("Kopf"));
    V->PrintMarginTop = 3.0;
  };
  bool printed = false;
  V->OnPrinted = [&](TObject*) { printed = true; };
  V->Print(1, 9999);
  EXPECT_TRUE(printed);
  EXPECT_EQ(static_cast<int>(headers.size()), V->PrintedPage());
  EXPECT_DOUBLE_EQ(V->PrintMarginTop, 2.0);
}

TEST_F(PrintTest, HtmlHeaderAndFooterOnEveryPage) {
  V->LoadFromString(LongPage(60));
  V->OnPrintHTMLHeader = [](TObject*, THtmlViewer* HF, int NumPage, bool, int&, int&, bool&) {
    HF->LoadFromString(u"<p>Kopf " + IntToStr(NumPage) + u"</p>");
  };
  V->OnPrintHTMLFooter = [](TObject*, THtmlViewer* HF, int NumPage, bool, int&, int&, bool&) {
    if (NumPage == 2) throw Exception(u"kaputt");  // loses only this footer
    HF->LoadFromString(u"<p>Fuss " + IntToStr(NumPage) + u"</p>");
  };
  V->Print(1, 9999);
  const QStringList texts = PdfPageTexts(Pdf);
  if (texts.isEmpty()) GTEST_SKIP() << "pdftotext not available";
  ASSERT_EQ(texts.size(), V->PrintedPage());
  for (int i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(texts[i].contains(QStringLiteral("Kopf %1").arg(i + 1))) << texts[i].toStdString();
    EXPECT_EQ(texts[i].contains(QStringLiteral("Fuss %1").arg(i + 1)), i != 1) << texts[i].toStdString();
  }
  ExpectEveryLineOnce(texts.join(QLatin1Char(' ')), 60);
}

TEST_F(PrintTest, StopFromPrintingEventPrintsNothing) {
  V->LoadFromString(LongPage(5));
  V->OnPrinting = [](TObject*, bool& Stop) { Stop = true; };
  V->Print(1, 9999);
  EXPECT_FALSE(QFile::exists(Pdf));
}

TEST_F(PrintTest, PreviewRecordsOnePicturePerPage) {
  V->LoadFromString(LongPage(60));
  TMetaFilePrinter recorder;
  const int pages = V->PrintPreview(recorder);
  EXPECT_GE(pages, 3);
  EXPECT_EQ(recorder.LastAvailablePage(), pages);
  EXPECT_EQ(recorder.PixelsPerInchX(), 300);  // the printer's own resolution
  EXPECT_EQ(recorder.PixelsPerInchY(), 300);
  EXPECT_NEAR(recorder.PaperWidth(), 2480, 2);  // A4 at 300 dpi
  EXPECT_NEAR(recorder.PaperHeight(), 3508, 2);

  // Without output the page count is the same.
  TMetaFilePrinter counter;
  EXPECT_EQ(V->PrintPreview(counter, true), pages);

  // A short document is one page; played back the page shows its text.
  V->LoadFromString(LongPage(1));
  EXPECT_EQ(V->PrintPreview(recorder), 1);
  ASSERT_EQ(recorder.LastAvailablePage(), 1);
  QImage image(recorder.PaperWidth() / 4, recorder.PaperHeight() / 4, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QPainter p(&image);
  p.scale(0.25, 0.25);
  p.translate(recorder.OffsetX(), recorder.OffsetY());
  p.drawPicture(0, 0, recorder.GetMetaFile(0));
  p.end();
  EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));  // the page is white to its corner
  EXPECT_GT(DarkPixels(image), 10);
}

TEST_F(PrintTest, PreviewStoppedAtTheStartRecordsNothing) {
  V->LoadFromString(LongPage(5));
  V->OnPageEvent = [](TObject*, int, bool& Stop) { Stop = true; };
  TMetaFilePrinter recorder;
  EXPECT_EQ(V->PrintPreview(recorder), 0);
  EXPECT_EQ(recorder.LastAvailablePage(), 0);
}

TEST_F(PrintTest, CellBackgroundPicturePrints) {
  // A cell covered by a black picture prints black; without the picture the page stays white.
  QImage black(4, 4, QImage::Format_RGB32);
  black.fill(qRgb(0, 0, 0));
  ASSERT_TRUE(black.save(Dir.filePath(QStringLiteral("schwarz.png"))));
  const QString base = Dir.filePath(QStringLiteral("page.htm"));
  const UString baseU(reinterpret_cast<const char16_t*>(base.utf16()), static_cast<std::size_t>(base.size()));
  V->LoadFromString(u"<table cellspacing=0><tr><td background=\"schwarz.png\" width=300 height=300></td></tr></table>",
                    baseU);
  V->Print(1, 1);
  const std::vector<QImage> images = RenderPdf(Pdf, Dir.path());
  if (images.empty()) GTEST_SKIP() << "pdftoppm not available";
  // 300 pixels at 96 per inch are about 62 dots at 20 dots per inch.
  EXPECT_GT(DarkPixels(images[0]), 50 * 50);
}

}  // namespace
