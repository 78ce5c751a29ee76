#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include "svg/graphics/vqcanvas.h"

namespace {

void EnsureWidgetApp() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Paints through the library canvas: a red square, a clip, a blue square cut by the clip, a
// stretched picture; the painter comes translated by 5, 5 so the canvas must keep it underneath.
class TCanvasWidget : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.translate(5, 5);
    TVQGPCanvas canvas(&painter);
    canvas.Clear(0xFFFFFFFF);
    canvas.GetBrush()->SetColor(0xFFFF0000);
    canvas.FillRect(TRectF{0, 0, 10, 10}, 1);
    canvas.ClipRegion()->Combine(TRectF{20, 0, 25, 40}, cmIntersect);
    canvas.SetMatrix(TMatrix{1, 0, 0, 0, 1, 0, 10, 0, 1});
    canvas.GetBrush()->SetColor(0xFF0000FF);
    canvas.FillRect(TRectF{5, 0, 25, 10}, 1);  // 15..35 on the canvas, clipped to 20..25
    QImage green(2, 2, QImage::Format_ARGB32);
    green.fill(0xFF00FF00);
    canvas.SetMatrix(IdentityMatrix);
    canvas.ClipRegion()->Clear();  // the canvas clip: reset
    canvas.StretchDraw(TRect{0, 20, 10, 30}, green);
    canvas.Draw(30, 30, QImage());  // an empty picture draws nothing
  }
};

TEST(CanvasDevice, WidgetPaintsThroughThePainter) {
  EnsureWidgetApp();
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "a GUI-only application runs";
  TCanvasWidget widget;
  widget.resize(50, 50);
  const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.width(), 50);
  EXPECT_EQ(shot.pixel(2, 2), 0xFFFFFFFFu);    // cleared outside the translated square
  EXPECT_EQ(shot.pixel(10, 10), 0xFFFF0000u);  // red square at 5..15
  EXPECT_EQ(shot.pixel(27, 10), 0xFF0000FFu);  // blue inside the clip (25..30 after translation)
  EXPECT_EQ(shot.pixel(22, 10), 0xFFFFFFFFu);  // blue square cut by the clip
  EXPECT_EQ(shot.pixel(35, 10), 0xFFFFFFFFu);
  EXPECT_EQ(shot.pixel(10, 30), 0xFF00FF00u);  // stretched picture at 5..15, 25..35
}

TEST(CanvasDevice, PictureAtNaturalSizeWithOpacity) {
  TVQGPBitmap target;
  target.SetSize(8, 8);
  TVQGPCanvas canvas(&target);
  canvas.Clear(0);
  QImage pic(2, 3, QImage::Format_ARGB32);
  pic.fill(0xFF0000FF);
  canvas.Draw(4, 2, pic, 128);
  EXPECT_EQ(target.GetPixel(3, 3) >> 24, 0u);
  const unsigned a = target.GetPixel(5, 4) >> 24;
  EXPECT_NEAR(static_cast<int>(a), 128, 2);
  EXPECT_EQ(target.GetPixel(5, 5) >> 24, 0u);  // three rows: 2, 3, 4
}

TEST(CanvasDevice, PrinterPageGetsInk) {
  EnsureWidgetApp();
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString pdf = dir.filePath("page.pdf");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QPainter painter(&printer);
    ASSERT_TRUE(painter.isActive());
    TVQGPCanvas canvas(&painter);
    EXPECT_GT(canvas.PixelsPerInchX(), 299.f);  // the printer's resolution
    canvas.GetBrush()->SetColor(0xFF000000);
    const float inch = canvas.PixelsPerInchX();
    canvas.FillRect(TRectF{0, 0, inch, inch}, 1);  // one inch square at the page's top left
  }
  QProcess p;
  p.start(pdftoppm, {"-r", "10", "-png", "-singlefile", pdf, dir.filePath("page")});
  ASSERT_TRUE(p.waitForFinished(20000));
  QImage page(dir.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  // The printable area starts inside the margins; the square lies within the first two inches.
  int dark = 0;
  for (int y = 0; y < 20 && y < page.height(); ++y)
    for (int x = 0; x < 20 && x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 64;
  EXPECT_GT(dark, 30);
  int darkBelow = 0;
  for (int y = page.height() / 2; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) darkBelow += qGray(page.pixel(x, y)) < 64;
  EXPECT_EQ(darkBelow, 0);
}

}  // namespace
