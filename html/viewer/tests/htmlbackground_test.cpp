// The page's background image: looked up once after loading, painted behind the page, and
// handed back to the image cache when the page goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "html/model/imagecache.h"
#include "html/viewer/htmlview.h"

namespace {

class QtWidgetsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "htmlbackground_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new QtWidgetsEnvironment);

UString ToU(const QString& S) { return UString(reinterpret_cast<const char16_t*>(S.utf16()), S.size()); }

TEST(HtmlBackground, BodyImageIsLoadedPaintedAndReleased) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(qRgb(0, 128, 255));
  ASSERT_TRUE(tile.save(dir.filePath(QStringLiteral("bg.png"))));
  auto V = std::make_unique<THtmlViewer>();
  V->resize(300, 200);
  V->LoadFromString(u"<body background=\"bg.png\"><p>Text</p></body>", ToU(dir.filePath(QStringLiteral("page.htm"))));
  TSectionList* root = V->SectionList();
  ASSERT_NE(root->BackgroundBitmap, nullptr);
  EXPECT_TRUE(root->BitmapLoaded);
  // Painted behind the page.
  const QImage shot = V->GetPaintPanel()->grab().toImage();
  EXPECT_EQ(shot.pixel(shot.width() - 5, shot.height() - 5) & 0xFFFFFF, qRgb(0, 128, 255) & 0xFFFFFF);
  // The cache holds the picture for the page until the page goes.
  ASSERT_NE(root->BitmapList, nullptr);
  const int ix = root->BitmapList->IndexOf(root->BitmapName);
  ASSERT_GE(ix, 0);
  const int used = root->BitmapList->Item(ix)->UsageCount;
  EXPECT_GE(used, 1);
  TBitmapItem* item = root->BitmapList->Item(ix);
  V->LoadFromString(u"<p>ohne</p>");
  EXPECT_EQ(root->BackgroundBitmap, nullptr);
  if (root->BitmapList->IndexOfObject(item) >= 0) EXPECT_EQ(item->UsageCount, used - 1);

  // A missing picture leaves the page without a background, looked up once.
  V->LoadFromString(u"<body background=\"fehlt.png\"><p>Text</p></body>",
                    ToU(dir.filePath(QStringLiteral("page.htm"))));
  EXPECT_EQ(root->BackgroundBitmap, nullptr);
  EXPECT_TRUE(root->BitmapLoaded);
}

}  // namespace
