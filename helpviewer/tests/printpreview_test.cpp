// The help viewer's rewrite of a page for paper and its print preview window, driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include "helpviewer/previewform.h"
#include "helpviewer/printprepare.h"
#include "platform/rtl.h"
#include "components/tests/qtapp.h"

namespace {

std::string Utf8(const UString& S) { return UStringToUtf8(S); }

TEST(PrepareHtmlForPrint, RewritesPreformattedTextAndWideImages) {
  struct Case {
    const char16_t *In, *Out;
  } cases[] = {
      {u"<PRE>a\nb\nc</pre>",
       u"<p style=\"border: 1pt dashed black;text-align:justify;font-size: 8pt;padding: 0.3em 0.5em 0.3em 0.5em;\">"
       u"a<br>\nb<br>\nc</p>"},
      {u"<img src=\"x.png\" width=\"1200\" height=\"400\" />", u"<img src=\"x.png\" width=\"600\" height=\"200\" />"},
      {u"<img src=\"x.png\" WIDTH=\"320\" height=\"240\">", u"<img src=\"x.png\" width=\"295\" height=\"221\">"},
      {u"<img src=\"x.png\" width=\"1200\" height=\"400\">", u"<img src=\"x.png\" width=\"1200\" height=\"400\">"},
      {u"<img src=\"x.png\" width=\"500\" height=\"400\" />", u"<img src=\"x.png\" width=\"500\" height=\"400\" />"},
      {u"<img src=\"x.png\" width=\"abc\" height=\"400\" />", u"<img src=\"x.png\" width=\"abc\" height=\"400\" />"},
  };
  for (const Case& c : cases) {
    UString s = c.In;
    PrepareHtmlForPrint(s);
    EXPECT_EQ(Utf8(s), Utf8(c.Out)) << Utf8(c.In);
  }
}

TEST(PrepareHtmlForPrint, WholeRewriteForPaper) {
  const UString out = PrintSourceOf(
      u"<link href=\"Screen.css\"><h3 id=\"siteSub\">Aus dem Wiki</h3><H1>T</H1><p>x</p><table border=1>");
  EXPECT_EQ(Utf8(out),
            "<link href=\"print.css\"><h1 style=\"font-size: 14pt\">T</H1>"
            "<p style=\"font-size: 10pt\">x</p><table style=\"font-size: 10pt\"  border=1>");
}

UString LongPage(int N) {
  UString s = u"<html><body>";
  for (int i = 0; i < N; ++i) s += u"<p style=\"font-size: 20pt\">Zeile " + IntToStr(i) + u"</p>";
  return s + u"</body></html>";
}

class PreviewFormTest : public testing::Test {
 protected:
  void SetUp() override {
    QPrinter& printer = PlatformPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setResolution(300);
    Viewer = std::make_unique<THtmlViewer>();
    Viewer->resize(0, 0);
  }
  std::unique_ptr<TPreviewForm> Open(int Paragraphs) {
    Viewer->LoadFromString(LongPage(Paragraphs));
    bool abort = true;
    auto form = std::make_unique<TPreviewForm>(nullptr, abort, Viewer.get());
    EXPECT_FALSE(abort);
    form->resize(1024, 768);
    form->show();
    QApplication::processEvents();
    return form;
  }
  std::unique_ptr<THtmlViewer> Viewer;
};

TEST_F(PreviewFormTest, OneAndTwoPagesAndNavigation) {
  auto form = Open(60);
  ASSERT_EQ(form->LastPage(), 3);
  EXPECT_EQ(form->CurPage(), 0);
  EXPECT_EQ(form->CurPageLabel->text(), QStringLiteral("Seite 1 von 3"));
  EXPECT_EQ(form->lblNum->text(), QStringLiteral("von  3"));
  EXPECT_FALSE(form->PrevPageBut->isEnabled());
  EXPECT_TRUE(form->NextPageBut->isEnabled());
  EXPECT_FALSE(form->PagePanel2->isVisible());

  // The first view shows the page: dark text on white.
  QImage shot = form->PB1->grab().toImage();
  int dark = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);

  // Two pages: next from the first pair shows the third page alone; next is then disabled.
  form->TwoPageButClick();
  EXPECT_TRUE(form->PagePanel2->isVisible());
  EXPECT_EQ(form->PagePanel2->size(), form->PagePanel1->size());
  form->NextPageButClick();
  EXPECT_EQ(form->CurPage(), 2);
  EXPECT_FALSE(form->NextPageBut->isEnabled());
  form->PrevPageButClick();
  EXPECT_EQ(form->CurPage(), 0);

  // A page number beyond the last shows the last page and corrects the edit.
  form->edPageIndex->setText(QStringLiteral("7"));
  form->edPageIndexChange();
  EXPECT_EQ(form->CurPage(), 2);
  EXPECT_EQ(form->edPageIndex->text(), QStringLiteral("3"));

  // The wheel turns single pages in one-page view.
  form->OnePageButClick();
  EXPECT_FALSE(form->PagePanel2->isVisible());
  form->FormMouseWheel(-1);
  EXPECT_EQ(form->CurPage(), 1);
}

TEST_F(PreviewFormTest, ZoomListAndZoomTool) {
  auto form = Open(10);
  ASSERT_EQ(form->LastPage(), 1);
  const QSize fit = form->PagePanel1->size();
  EXPECT_LE(fit.height(), form->ScrollBox1->viewport()->height());
  EXPECT_TRUE(form->FitPageBut->isChecked());

  form->ZoomBox->setCurrentIndex(6);  // 100%
  form->ZoomBoxChange();
  EXPECT_DOUBLE_EQ(form->Zoom, 1.0);
  EXPECT_EQ(form->ZoomLabel->text(), QStringLiteral("100%"));
  EXPECT_FALSE(form->FitPageBut->isChecked());
  const int dpi = form->logicalDpiX();
  EXPECT_NEAR(form->PagePanel1->width(), dpi * 8.27, 2);  // A4 is 8.27 inches wide

  // The zoom tool: left enlarges by half, right reduces; the list shows the user's scale.
  form->PB1MouseDown(Qt::LeftButton, 10, 10);
  EXPECT_DOUBLE_EQ(form->Zoom, 1.5);
  EXPECT_EQ(form->ZoomBox->currentIndex(), 2);
  form->PB1MouseDown(Qt::RightButton, 10, 10);
  EXPECT_DOUBLE_EQ(form->Zoom, 1.0);
  form->Zoom = 0.1;
  form->PB1MouseDown(Qt::RightButton, 10, 10);
  EXPECT_DOUBLE_EQ(form->Zoom, 0.1);  // no smaller than 0.1

  // Fit width fills the scroll box's width.
  form->FitWidthButClick();
  EXPECT_NEAR(form->PagePanel1->width(), form->ScrollBox1->viewport()->width() - 20, 2);

  form->GridBut->setChecked(true);
  form->GridButClick();
  EXPECT_FALSE(form->PB1->grab().isNull());

  // Every navigation and tool button has its icon; the tools put their cursor on both views.
  for (QToolButton* b : {form->FirstPageSpeed, form->PrevPageBut, form->NextPageBut, form->LastPageSpeed,
                         form->FitPageBut, form->FitWidthBut, form->GridBut, form->ZoomCursorBut, form->HandCursorBut})
    EXPECT_FALSE(b->icon().isNull());
  const QImage zoomCursor = form->PB1->cursor().pixmap().toImage();
  ASSERT_FALSE(zoomCursor.isNull());
  form->HandCursorBut->click();
  EXPECT_NE(form->PB2->cursor().pixmap().toImage(), zoomCursor);
  EXPECT_EQ(form->PB1->cursor().pixmap().toImage(), form->PB2->cursor().pixmap().toImage());
}

}  // namespace
