// Reads arbitrary bytes as a page: parse, lay out in a narrow and a wide column, paint into a
// small bitmap, select everything and search. The first byte chooses plain text or HTML and the
// include handler. The same page then goes through the viewer control: load, paint, scroll to
// the end, select all and build the clipboard's HTML; its <object>s are offered to the host.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>

#include "html/model/colorreduce.h"
#include "html/viewer/htmlparser.h"
#include "html/viewer/htmlview.h"

namespace {

QApplication* App = nullptr;
THtmlViewer* Viewer = nullptr;

}  // namespace

// Fontconfig keeps its caches until the process ends; they are not leaks of the reader.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  App = new QApplication(*argc, *argv);
  ScreenColorsInit(32);
  Viewer = new THtmlViewer();
  Viewer->resize(160, 120);
  // Objects with an even number of attributes are shown as panels, the others fall back.
  Viewer->OnObjectTag = [](TObject*, ThvPanel* Panel, const TStringList& Attributes, const TStringList&,
                           bool& WantPanel) {
    WantPanel = Attributes.Count() % 2 == 0;
    if (Panel) Panel->resize(20, 10);
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0 || Size > 64 * 1024) return 0;
  const std::uint8_t Mode = Data[0];
  UString Text;
  for (std::size_t i = 1; i < Size; ++i) Text += static_cast<char16_t>(Data[i]);

  TSectionList root(nullptr, nullptr);
  root.SetFonts(u"Arial", u"Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, true, true, 1, 8, 8);
  if (Mode & 1) {
    ParsePlainText(Text, &root);
  } else {
    TIncludeType include;
    if (Mode & 2)
      include = [](TObject*, const UString& Command, TStringList* Params, UString& Result) {
        delete Params;
        if (Command == u"a") Result = u"<p>x<!--#a--></p>";
      };
    ParseHtmlDocument(Text, &root, include, TSoundType(), TMetaType(), TLinkType());
  }
  QImage img(64, 64, QImage::Format_RGB32);
  QPainter p(&img);
  for (int width : {40, 300}) {
    int scrollWidth = 0, curs = 0;
    root.DoLogic(&p, 0, width, 64, 0, scrollWidth, curs);
    root.Draw(&p, QRect(0, 0, 64, 64), width, 0, 0, 0, 0);
  }
  root.SelB = 0;
  root.SelE = root.Len;
  char16_t buf[64];
  root.GetSelTextBuf(buf, 64);
  root.FindString(0, u"a", false);
  root.FindStringR(root.Len, u"a", false);

  if (Mode & 4) {
    Viewer->LoadFromString(Text, u"page.html#a");
    Viewer->GetPaintPanel()->grab();
    Viewer->SetPosition(Viewer->MaxVertical());
    Viewer->GetPaintPanel()->grab();
    Viewer->SetSelStart(0);
    Viewer->SetSelLength(Viewer->SectionList()->Len);
    Viewer->ClipboardHtml();
    Viewer->FindEx(u"a", false, true);
  }
  return 0;
}
