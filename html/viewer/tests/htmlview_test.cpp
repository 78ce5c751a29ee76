// The viewer control driven offscreen: loading, scrolling, links and hover, selection by drag
// and double click, find, copy, visited links and the history of positions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QScreen>
#include <QLineEdit>
#include <QPainter>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "html/model/borders.h"
#include "html/model/colorreduce.h"
#include "html/model/gifimage.h"
#include "html/model/imageobj.h"
#include "html/model/panels.h"
#include "html/model/formcontrols.h"
#include "html/viewer/htmlparser.h"
#include "html/viewer/htmlview.h"
#include "platform/rtl.h"
#include "components/tests/qtapp.h"
#include "platform/gui/qtext.h"

namespace {

// UTF-8 copies let expectations compare against plain std::string literals and print readably.
std::string Utf8(const UString& S) { return UStringToUtf8(S); }

// A long page: 60 paragraphs, anchors "top", "mid" (paragraph 30) and "end".
UString LongPage() {
  // The anchor is written "Mid" while tests ask for "MID" and "mid", so anchor lookups are checked
  // without case. Sixty paragraphs make the page far taller than the 300-pixel view.
  UString s = u"<html><head><title>Long</title></head><body><a name=\"top\"></a>";
  for (int i = 0; i < 60; ++i) {
    if (i == 30) s += u"<a name=\"Mid\"></a>";
    s += u"<p>Paragraph number " + IntToStr(i) + u" of the page.</p>";
  }
  return s + u"<a name=\"end\"></a></body></html>";
}

class ViewerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh viewer, shown at 400 by 300 so that layout and grabs work at a real
    // size.
    V = std::make_unique<THtmlViewer>();
    V->resize(400, 300);
    V->show();
  }

  // A panel point on the character at a display position: just left of the caret place after
  // it (the place before a paragraph's first character also ends the paragraph before).
  QPoint PointOf(int DisplayPos) {
    // Grabbing paints the panel, so positions come from a current layout.
    V->GetPaintPanel()->grab();
    int x = 0, y = 0;
    EXPECT_TRUE(V->DisplayPosToXy(DisplayPos + 1, x, y));
    // DisplayPosToXy gives document coordinates. Subtracting the scroll position turns them into
    // panel coordinates, and 4 pixels down moves the point below the line's top.
    return QPoint(x - 2, y - V->GetVScrollBarPosition() + 4);
  }
  // The panel point of the caret place before a display position inside a line.
  QPoint CaretPoint(int DisplayPos) {
    V->GetPaintPanel()->grab();
    int x = 0, y = 0;
    EXPECT_TRUE(V->DisplayPosToXy(DisplayPos, x, y));
    return QPoint(x, y - V->GetVScrollBarPosition() + 4);
  }
  int DisplayPosOf(const UString& Text) {
    // Returns the first display position of Text from the start of the document; it is negative
    // when the text is absent, as the object tests check with ">= 0".
    return V->SectionList()->FindString(0, Text, true);
  }

  void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons,
             Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QWidget* panel = V->GetPaintPanel();
    panel->grab();  // hit tests find the lines where the last paint put them
    // Sent straight to the paint panel, which handles the mouse, with the global position mapped
    // from the panel point.
    QMouseEvent e(Type, QPointF(P), QPointF(panel->mapToGlobal(P)), Button, Buttons, Mods);
    QCoreApplication::sendEvent(panel, &e);
  }
  void Click(QPoint P) {
    Mouse(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
  }
  void Wheel(int Delta) {
    QWidget* panel = V->GetPaintPanel();
    // A wheel event at panel point (10, 10) with only a vertical angle delta; negative values
    // scroll down.
    QWheelEvent e(QPointF(10, 10), QPointF(panel->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, Delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel, &e);
  }
  void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, K, Mods);
    // Keys go to the viewer itself, not to the panel.
    QCoreApplication::sendEvent(V.get(), &e);
  }

  std::unique_ptr<THtmlViewer> V;
};

// A text field named Name made by hand in the shown document (the reader's forms are not used).
TEditFormControlObj* AddEdit(THtmlViewer& V, const UString& Name, const UString& Text) {
  TAttributeList attrs;
  // The name is the field's only attribute.
  attrs.Add(static_cast<TObject*>(new TAttribute(NameSy, 0, u"", Name, 1252)));
  auto* edit = new TEditFormControlObj(V.SectionList(), 0, &attrs, u"text", nullptr);
  // The text is set on the field's QLineEdit, which the form tests read and change directly.
  static_cast<QLineEdit*>(edit->TheControl())->setText(ToQ(Text));
  return edit;
}

// A folder of small pages for the file loaders.
class ViewerFilesTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    ASSERT_TRUE(Dir.isValid());
    // The link in a.html is relative, so it resolves inside the temporary folder.
    Write(u"a.html", u"<title>A</title><p><a href=\"b.html\">to b</a></p>");
    UString b = LongPage();
    // The first "Long" is the title, so b.html is titled "B".
    b.replace(b.find(u"Long"), 4, u"B");
    Write(u"b.html", b);
    Write(u"c.html", u"<title>C</title><p>third</p>");
    Write(u"d.txt", u"plain <b>text</b>");
  }
  // Absolute paths inside the temporary folder, which is removed together with the fixture.
  UString Path(const UString& Name) { return Dir.filePath(ToQ(Name)).toStdU16String(); }
  void Write(const UString& Name, const UString& Text) {
    QFile f(ToQ(Path(Name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Stored as UTF-8.
    f.write(ToQ(Text).toUtf8());
  }
  QTemporaryDir Dir;
};

// ---- Properties --------------------------------------------------------------------------------

TEST_F(ViewerTest, DefaultsAndClampedProperties) {
  // Defaults of a new viewer.
  EXPECT_EQ(V->GetHtOptions(), HtOpt(htPrintTableBackground) | HtOpt(htPrintMonochromeBlack));
  EXPECT_EQ(Utf8(V->GetDefFontName()), "Times New Roman");
  EXPECT_EQ(V->GetDefFontSize(), 12);
  EXPECT_EQ(V->PrintMarginLeft, 2.0);
  EXPECT_EQ(V->GetHistoryMaxCount(), 0);
  struct Case {
    int Set, Expected;
  };
  // The image cache count is clamped to 0..20.
  for (const Case c : {Case{25, 20}, Case{-3, 0}, Case{7, 7}}) {
    V->SetImageCacheCount(c.Set);
    EXPECT_EQ(V->GetImageCacheCount(), c.Expected) << c.Set;
  }
  // The print scale is clamped to 0.125..8.
  V->SetPrintScale(10);
  EXPECT_EQ(V->GetPrintScale(), 8.0);
  V->SetPrintScale(0.1);
  EXPECT_EQ(V->GetPrintScale(), 0.125);
  // Surrounding spaces and the trailing slash are removed.
  V->SetServerRoot(u"  /srv/www/ ");
  EXPECT_EQ(Utf8(V->GetServerRoot()), "/srv/www");
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(ViewerTest, LoadFromStringParsesLaysOutAndShowsTheVerticalBarOnlyWhenNeeded) {
  std::vector<int> stages;
  std::vector<bool> processing;
  // Records stages and processing switches, to check their order across one load.
  V->OnProgress = [&](TObject*, ThtProgressStage S, int) { stages.push_back(S); };
  V->OnProcessing = [&](TObject*, bool On) { processing.push_back(On); };
  V->LoadFromString(LongPage());
  EXPECT_EQ(Utf8(V->DocumentTitle()), "Long");
  EXPECT_EQ(V->DocumentSource(), LongPage());
  EXPECT_GT(V->MaxVertical(), 1000);
  EXPECT_TRUE(V->GetVScrollBar()->isVisibleTo(V.get()));
  // While the vertical bar shows, the panel gives up that width.
  EXPECT_EQ(V->GetPaintPanel()->width(), 400 - V->GetVScrollBar()->width());
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.front(), psStarting);
  EXPECT_EQ(stages.back(), psEnding);
  EXPECT_EQ(processing, (std::vector<bool>{true, false}));

  // A page that fits hides the bar; the panel then takes all 400 pixels and the position returns
  // to 0.
  V->LoadFromString(u"<p>short</p>");
  EXPECT_FALSE(V->GetVScrollBar()->isVisibleTo(V.get()));
  EXPECT_EQ(V->GetPosition(), 0);
  EXPECT_EQ(V->GetPaintPanel()->width(), 400);
}

// An element whose layout runs out of memory.
class TFailingLayout : public TSectionBase {
 public:
  using TSectionBase::TSectionBase;
  // Every call throws std::bad_alloc, so any layout pass that reaches this element fails.
  int DrawLogic(QPainter*, int, int, int, int, int, int, int, TIndentManager*, int&, int&) override {
    throw std::bad_alloc();
  }
};

TEST_F(ViewerTest, APageWhoseLayoutFailsIsShownAsItsText) {
  V->LoadFromString(u"<p>Hello <b>world</b></p>");
  TSectionList* doc = V->SectionList();
  doc->Add(new TFailingLayout(doc, pdBlock), 0);
  // The resize lays the page out again and reaches the failing element. Afterwards the document
  // holds the page's source as text, tags included, and still has a height and paints.
  V->resize(380, 300);  // lays the page out again
  EXPECT_GE(doc->FindString(0, u"<b>world</b>", false), 0);
  EXPECT_GT(V->MaxVertical(), 0);
  V->GetPaintPanel()->grab();
}

TEST_F(ViewerTest, ReferenceWithAnchorPositionsAndUnknownAnchorsFallBack) {
  // "#MID" finds the anchor written "Mid" and scrolls past the first view.
  V->LoadFromString(LongPage(), u"/x/page.html#MID");
  const int mid = V->GetVScrollBarPosition();
  EXPECT_GT(mid, 300);
  // The same reference with an unknown anchor keeps the view; another page starts at the top.
  V->LoadFromString(LongPage(), u"/x/page.html#nothere");
  EXPECT_EQ(V->GetVScrollBarPosition(), mid);
  V->LoadFromString(LongPage(), u"/x/other.html#nothere");
  EXPECT_EQ(V->GetVScrollBarPosition(), 0);
  // A load without a reference starts at the top, even after scrolling.
  V->SetVScrollBarPosition(200);
  V->LoadFromString(LongPage());
  EXPECT_EQ(V->GetVScrollBarPosition(), 0);
}

TEST_F(ViewerTest, ParseBeginMayReplaceTheSourceAndMetaRefreshIsReportedOnce) {
  // The handler replaces the source before parsing, and DocumentSource then holds the replacement.
  V->OnParseBegin = [](TObject*, UString& Source) { Source = u"<meta http-equiv=\"Refresh\" content=\"0; URL=Next.html\"><p>x</p>"; };
  std::vector<std::pair<int, std::string>> refreshes;
  V->OnMetaRefresh = [&](TObject*, int Delay, const UString& Url) { refreshes.emplace_back(Delay, Utf8(Url)); };
  V->LoadFromString(u"<p>original</p>");
  EXPECT_NE(V->DocumentSource().find(u"Next.html"), UString::npos);
  ASSERT_EQ(refreshes.size(), 1u);
  // The delay of 0 is reported as 1, and the URL keeps its case.
  EXPECT_EQ(refreshes[0], (std::pair<int, std::string>(1, "Next.html")));

  refreshes.clear();
  // Content with no number produces no report.
  V->OnParseBegin = [](TObject*, UString& Source) { Source = u"<meta http-equiv=\"refresh\" content=\"soon\">"; };
  V->LoadFromString(u"x");
  EXPECT_TRUE(refreshes.empty());
}

TEST_F(ViewerTest, LoadFromStreamReadsUtf8) {
  TMemoryStream stream;
  // The title bytes are UTF-8, and the two non-ASCII letters must come back as U+00FC and U+00DF.
  const std::string text = "<title>Gr\xC3\xBC\xC3\x9F" "e</title><p>x</p>";
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  stream.SetPosition(0);
  V->LoadFromStream(stream, u"");
  EXPECT_EQ(V->DocumentTitle(), u"Gr\u00FC\u00DFe");
}

TEST_F(ViewerTest, LinkedStyleSheetsComeThroughTheStreamRequest) {
  TMemoryStream sheet;
  const std::string css = "p { margin-top: 400px }";
  sheet.WriteBuffer(css.data(), static_cast<std::int64_t>(css.size()));
  std::vector<std::string> streams;
  // The request gets the href as written, and the same stream is rewound for each request.
  V->OnhtStreamRequest = [&](TObject*, const UString& Src, TStream*& Stream) {
    streams.push_back(Utf8(Src));
    sheet.SetPosition(0);
    Stream = &sheet;
  };
  V->LoadFromString(u"<link rel=\"stylesheet\" href=\"help.css\"><p>text</p>");
  EXPECT_EQ(streams, (std::vector<std::string>{"help.css"}));
  // A 400-pixel top margin on the paragraph makes the page taller than 400, which shows the sheet
  // was applied.
  EXPECT_GT(V->MaxVertical(), 400);
}

TEST_F(ViewerTest, ClearKeepsSourceAndFileButNotTheTitle) {
  V->LoadFromString(LongPage(), u"/x/page.html");
  // Clear empties the shown document and its title but keeps the source and the file name.
  V->Clear();
  EXPECT_EQ(V->DocumentSource(), LongPage());
  EXPECT_EQ(Utf8(V->CurrentFile()), "/x/page.html");
  EXPECT_TRUE(V->DocumentTitle().empty());
  EXPECT_EQ(V->MaxVertical(), 0);
}

TEST_F(ViewerFilesTest, MissingFileRaisesAndKeepsThePage) {
  V->LoadFromFile(Path(u"c.html"));
  try {
    // The error names the missing path. The page shown before stays, and neither the busy state
    // nor the no-draw state is left set.
    V->LoadFromFile(Path(u"missing.html"));
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(Utf8(e.Message()), "Can't locate file: " + Utf8(Path(u"missing.html")));
  }
  EXPECT_EQ(Utf8(V->DocumentTitle()), "C");
  EXPECT_EQ(V->CurrentFile(), Path(u"c.html"));
  EXPECT_FALSE(V->HasState(vsProcessing));
  EXPECT_FALSE(V->HasState(vsDontDraw));
}

// ---- Scrolling and positions -------------------------------------------------------------------

TEST_F(ViewerTest, WheelAndKeysScrollWithinTheDocument) {
  V->LoadFromString(LongPage());
  // The largest scroll position: document height minus view height.
  const int bottom = V->MaxVertical() - V->GetPaintPanel()->height();
  Wheel(-120);
  EXPECT_EQ(V->GetVScrollBarPosition(), 48);  // three lines of 16 pixels, whatever the delta
  // Even a delta of 1 moves a whole step.
  Wheel(-1);
  EXPECT_EQ(V->GetVScrollBarPosition(), 96);
  Wheel(120);
  EXPECT_EQ(V->GetVScrollBarPosition(), 48);
  // End without Ctrl does not scroll.
  Key(Qt::Key_End);
  EXPECT_EQ(V->GetVScrollBarPosition(), 48);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(V->GetVScrollBarPosition(), bottom);
  Wheel(-120);  // past the end: refused quietly
  EXPECT_EQ(V->GetVScrollBarPosition(), bottom);
  Key(Qt::Key_Up);
  // Up moves one 16-pixel line.
  EXPECT_EQ(V->GetVScrollBarPosition(), bottom - 16);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(V->GetVScrollBarPosition(), 0);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(V->GetVScrollBarPosition(), V->GetVScrollBar()->pageStep());
  // With htNoWheelMouse the wheel no longer scrolls.
  V->SetHtOptions(V->GetHtOptions() | HtOpt(htNoWheelMouse));
  Wheel(-120);
  EXPECT_EQ(V->GetVScrollBarPosition(), V->GetVScrollBar()->pageStep());
}

// A wheel step moves what stays in view and paints only the uncovered strip: the window then
// shows what a paint of the whole view shows.
TEST_F(ViewerTest, ScrollingByStepsShowsWhatAWholePaintShows) {
  V->LoadFromString(LongPage());
  // The selection spans lines that move with each step, so selected text is part of what is
  // compared.
  V->SetSelStart(DisplayPosOf(u"number 5 "));
  V->SetSelLength(200);  // a selection across the lines that move
  QCoreApplication::processEvents();
  QWidget* panel = V->GetPaintPanel();
  // The panel's rectangle in window coordinates, used to cut it out of the screen grab.
  const QRect onScreen(panel->mapTo(V->window(), QPoint(0, 0)), panel->size());
  for (const int delta : {-120, -120, -120, 120, -120}) {
    Wheel(delta);
    QCoreApplication::processEvents();
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(V->window()->winId()).toImage().copy(onScreen).convertToFormat(
            QImage::Format_RGB32);
    const QImage whole = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != whole.size()) GTEST_SKIP() << "the platform shows no window contents";
    EXPECT_EQ(shown, whole) << "after a step to " << V->GetVScrollBarPosition();
  }
}

TEST_F(ViewerTest, PositionSurvivesARelayoutAndIsClampedToTheDocument) {
  V->LoadFromString(LongPage());
  V->SetVScrollBarPosition(700);
  const int pos = V->GetPosition();
  // Positions above 0xFFFF carry a section index plus one in the high 16 bits, decoded below as
  // (pos >> 16) - 1, and an offset in the low bits.
  EXPECT_GT(pos, 0xFFFF);  // a section index with an offset
  V->resize(300, 300);     // narrower: paragraphs wrap, pixel positions move
  const int afterResize = V->GetVScrollBarPosition();
  V->SetPosition(0);
  // Setting the saved position again finds the same section after the rewrap, so the view returns
  // to where the resize left it.
  V->SetPosition(pos);
  EXPECT_EQ(V->GetVScrollBarPosition(), afterResize);
  EXPECT_EQ(V->GetPosition(), pos);
  // Plain values scroll to the pixel, clamped; an index beyond the document does nothing.
  V->SetPosition(120);
  EXPECT_EQ(V->GetVScrollBarPosition(), 120);
  // 60000 is below 0x10000, so it is read as a pixel value and clamped to the bottom.
  V->SetPosition(60000);
  EXPECT_EQ(V->GetVScrollBarPosition(), V->MaxVertical() - V->GetPaintPanel()->height());
  V->SetPosition(120);
  // Section index (5000 << 16 >> 16) - 1 = 4999 lies beyond the document, so the view stays at
  // 120.
  V->SetPosition(5000 << 16);
  EXPECT_EQ(V->GetVScrollBarPosition(), 120);
  // Negative scroll positions clamp to 0.
  V->SetVScrollBarPosition(-50);
  EXPECT_EQ(V->GetVScrollBarPosition(), 0);
}

TEST_F(ViewerTest, PositionInATallSectionStopsAtTheLargestOffset) {
  // One paragraph of 90 000 pixels: an offset past 16 bits comes back at the largest offset,
  // not wrapped around to near the paragraph's top; smaller ones come back exactly.
  V->LoadFromString(u"<html><body><p>Oben</p><p><img src=\"fehlt.png\" width=\"10\" height=\"90000\"></p>"
                    u"<p>Unten</p></body></html>");
  // The missing picture still takes its given height of 90000 pixels.
  ASSERT_GT(V->MaxVertical(), 90000);
  struct Case {
    int Scrolled;
    bool Exact;
  } cases[] = {{30000, true}, {68000, false}, {80000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scrolled);
    V->SetVScrollBarPosition(c.Scrolled);
    ASSERT_EQ(V->GetVScrollBarPosition(), c.Scrolled);
    const int pos = V->GetPosition();
    const int index = (pos >> 16) - 1;
    ASSERT_GE(index, 0);
    const int top = static_cast<TSectionBase*>(V->SectionList()->PositionList->Get(index))->GetYPosition();
    // The position must name the tall paragraph, which starts near the top.
    ASSERT_LT(top, 1000);  // the tall paragraph
    V->SetPosition(0);
    V->SetPosition(pos);
    // At 30000 the offset fits in 16 bits. At 68000 and 80000 it is over 65535 past a top under
    // 1000, so it comes back as top + 0xFFFF.
    EXPECT_EQ(V->GetVScrollBarPosition(), c.Exact ? c.Scrolled : top + 0xFFFF);
  }
}

TEST_F(ViewerTest, PositionToIgnoresCaseAndTheHashSign) {
  V->LoadFromString(LongPage(), u"/x/p.html");
  // The name needs no '#' and ignores case; an unknown or empty name returns false and leaves the
  // view where it is.
  EXPECT_TRUE(V->PositionTo(u"mid"));
  const int mid = V->GetVScrollBarPosition();
  EXPECT_GT(mid, 0);
  V->ScrollTo(0);
  EXPECT_TRUE(V->PositionTo(u"#MID"));
  EXPECT_EQ(V->GetVScrollBarPosition(), mid);
  EXPECT_FALSE(V->PositionTo(u"#none"));
  EXPECT_FALSE(V->PositionTo(u""));
  EXPECT_EQ(V->GetVScrollBarPosition(), mid);
  // The visited entry joins the file and the name as given in the last successful call, "#MID".
  EXPECT_EQ(Utf8(V->GetVisited()[0]), "/x/p.html#MID");
}

TEST(BackgroundLocation, CentredWithoutRepeatAndRepeatedTiles) {
  PtPositionRec prec{};
  prec[1].PosType = pCenter;
  prec[2].PosType = pCenter;
  // Centred in 500 by 400, a 100 by 50 picture starts at (200, 175); the results are those values
  // less 7 and 30.
  TBackgroundLocation L = CalcBackgroundLocation(prec, QRect(0, 0, 500, 400), 7, 30, 500, 400, 100, 50);
  EXPECT_EQ(L.X, 200 - 7);
  EXPECT_EQ(L.Y, 175 - 30);
  // X2 one past X means a single tile across.
  EXPECT_EQ(L.X2, L.X + 1);  // one tile
  prec[2].RepeatD = true;
  prec[2].PosType = pDim;
  prec[2].Value = 0;
  // Tiles 50 high start at -130 and step down to -30, the last start at or above 0, and repeat to
  // 400.
  L = CalcBackgroundLocation(prec, QRect(0, 0, 500, 400), 0, 130, 500, 400, 100, 50);
  EXPECT_EQ(L.Y, -30);  // the last tile start at or above the top
  EXPECT_EQ(L.Y2, 400);
}

// ---- Mouse and links ---------------------------------------------------------------------------

TEST_F(ViewerTest, HoverReportsTheLinkUnderThePointerAndItsLeaving) {
  V->LoadFromString(u"<p><a href=\"target.html\" title=\"t\">the link</a></p><p>plain text here</p>");
  std::vector<std::string> covered;
  V->OnHotSpotCovered = [&](TObject*, const UString& Src) { covered.push_back(Utf8(Src)); };
  // Two display positions into the link text, so the point lies on the link.
  const QPoint link = PointOf(DisplayPosOf(u"the link") + 2);
  Mouse(QEvent::MouseMove, link, Qt::NoButton, Qt::NoButton);
  Mouse(QEvent::MouseMove, link + QPoint(1, 0), Qt::NoButton, Qt::NoButton);  // same link: no event
  EXPECT_EQ(V->GetPaintPanel()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Utf8(V->GetLinkText()), "the link");
  Mouse(QEvent::MouseMove, PointOf(DisplayPosOf(u"plain")), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(V->GetPaintPanel()->cursor().shape(), Qt::IBeamCursor);
  // Entering reports the link's address; leaving for plain text reports an empty one.
  EXPECT_EQ(covered, (std::vector<std::string>{"target.html", ""}));
  // The hover timer clears the link when the pointer has left the document.
  Mouse(QEvent::MouseMove, link, Qt::NoButton, Qt::NoButton);
  V->HoverTimerTick(true);
  EXPECT_EQ(covered.back(), "");
  // The URL text is cleared as well.
  EXPECT_TRUE(V->GetURLText().empty());
}

TEST_F(ViewerTest, ClickingInPageLinksScrollsAndRecordsHistoryAndVisited) {
  UString page = u"<p><a href=\"#mid\">jump</a></p>" + LongPage();
  // A link back to "#TOP" is placed inside paragraph 31, below the anchor the first link jumps to.
  page.insert(page.find(u"Paragraph number 31"), u"<a href=\"#TOP\">onward</a> ");
  V->LoadFromString(page, u"/x/p.html");
  // History is off by default (maximum 0), so it is turned on first.
  V->SetHistoryMaxCount(5);
  std::vector<std::string> clicked;
  V->OnHotSpotClick = [&](TObject*, const UString& Src, bool&) { clicked.push_back(Utf8(Src)); };
  int changes = 0;
  V->OnHistoryChange = [&](TObject*) { ++changes; };
  Click(PointOf(DisplayPosOf(u"jump") + 2));
  EXPECT_EQ(clicked, (std::vector<std::string>{"#mid"}));
  const int mid = V->GetVScrollBarPosition();
  EXPECT_GT(mid, 300);
  EXPECT_EQ(Utf8(V->GetVisited()[0]), "/x/p.html#mid");
  // The first jump records one entry.
  EXPECT_EQ(V->History().Count(), 1);
  // The second jump records the position left (index 1) and the new one (index 0).
  Click(PointOf(DisplayPosOf(u"onward") + 2));
  const int end = V->GetVScrollBarPosition();
  EXPECT_LT(end, mid);
  ASSERT_EQ(V->History().Count(), 2);
  // Each jump fires OnHistoryChange once; each SetHistoryIndex below fires it once more, which
  // gives 4.
  EXPECT_EQ(changes, 2);
  V->SetHistoryIndex(1);
  EXPECT_EQ(V->GetVScrollBarPosition(), mid);
  V->SetHistoryIndex(0);
  EXPECT_EQ(V->GetVScrollBarPosition(), end);
  EXPECT_EQ(changes, 4);
}

TEST_F(ViewerTest, HandledHotSpotClickStopsTheBuiltInAction) {
  V->LoadFromString(u"<p><a href=\"#mid\">jump</a></p>" + LongPage());
  // Setting Handled keeps the viewer from scrolling and from recording a visited link.
  V->OnHotSpotClick = [](TObject*, const UString&, bool& Handled) { Handled = true; };
  Click(PointOf(DisplayPosOf(u"jump") + 2));
  EXPECT_EQ(V->GetVScrollBarPosition(), 0);
  EXPECT_EQ(V->GetVisited().Count(), 0);
}

// ---- Keyboard focus on links ------------------------------------------------------------------

// The viewer focused in an active window, so that Tab walks the page's focus chain.
void FocusViewer(THtmlViewer& V) {
  V.activateWindow();
  // The window must be active for focus and Tab handling to reach the viewer; processEvents
  // delivers the focus events.
  QApplication::setActiveWindow(&V);
  V.setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
}

// Tab (or Shift+Tab) on whatever has the focus.
void TabKey(bool Back = false) {
  // Tab goes to whatever widget has the focus, which may be a link's tab stop or a field's control
  // rather than the viewer.
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr);
  QKeyEvent e(QEvent::KeyPress, Back ? Qt::Key_Backtab : Qt::Key_Tab, Back ? Qt::ShiftModifier : Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// The link (its first run) whose address is Url.
TFontObj* LinkTo(THtmlViewer& V, const UString& Url) {
  TList* links = V.SectionList()->LinkList.get();
  for (int i = 0; i < links->Count(); ++i)
    if (auto* run = static_cast<TFontObj*>(links->Get(i)); run->URL() == Url && run->TabControl) return run;
  return nullptr;
}

// What has the focus: a link's address, a field's name, "viewer" or "?".
std::string Focused(THtmlViewer& V) {
  QWidget* w = QApplication::focusWidget();
  if (w == &V) return "viewer";
  // A link's tab stop reports its link's address.
  if (auto* stop = dynamic_cast<ThtTabcontrol*>(w)) return Utf8(stop->Link->URL());
  TList* fields = V.SectionList()->FormControlList.get();
  for (int i = 0; i < fields->Count(); ++i)
    if (auto* f = static_cast<TFormControlObj*>(fields->Get(i)); f->TheControl() == w) return Utf8(f->FName);
  return "?";
}

TEST_F(ViewerTest, TabWalksLinksAndFieldsInDocumentOrTabIndexOrder) {
  struct Case {
    const char16_t* Html;
    std::vector<std::string> Forward;  // from the viewer on
  };
  // In the second case, positive tabindex values come first in increasing order, then the rest in
  // document order.
  const Case cases[] = {
      {u"<p><a href=\"a.html\">one</a> <input name=f1> <a href=\"b.html\">two <b>bold</b></a></p>"
       u"<p><input name=f2></p>",
       {"a.html", "f1", "b.html", "f2"}},
      {u"<p><a href=\"a.html\">one</a> <input name=f1 tabindex=2> <a href=\"b.html\" tabindex=1>two</a> "
       u"<a href=\"c.html\">three</a></p>",
       {"b.html", "f1", "a.html", "c.html"}},
      // A link whose first run goes with a collapsed space keeps its place.
      {u"<p>one <a href=\"a.html\"> <b>bold</b></a> <input name=f1></p>", {"a.html", "f1"}},
      // Runs of nothing but collapsed spaces go, in and between links.
      {u"<p><a href=\"a.html\">one </a> <a href=\"b.html\"> <i> </i>two </a> <b> </b> <a href=\"c.html\">three</a>"
       u" <input name=f1></p>",
       {"a.html", "b.html", "c.html", "f1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Html));
    V->LoadFromString(c.Html);
    FocusViewer(*V);
    ASSERT_EQ(Focused(*V), "viewer");
    std::vector<std::string> walked;
    for (std::size_t i = 0; i < c.Forward.size(); ++i) {
      TabKey();
      walked.push_back(Focused(*V));
    }
    EXPECT_EQ(walked, c.Forward);
    // Shift+Tab walks back the same way.
    for (std::size_t i = c.Forward.size() - 1; i > 0; --i) {
      TabKey(true);
      EXPECT_EQ(Focused(*V), c.Forward[i - 1]);
    }
  }
}

TEST_F(ViewerTest, AFocusedLinkIsScrolledIntoViewAndFramed) {
  V->LoadFromString(u"<p><a href=\"top.html\">first link</a></p>" + LongPage() +
                    u"<p><a href=\"far.html\">far link</a></p>");
  FocusViewer(*V);
  const int viewHeight = V->GetPaintPanel()->height();
  // Down the page: the link comes to the middle of the view.
  TabKey();
  TabKey();
  ASSERT_EQ(Focused(*V), "far.html");
  const int farY = LinkTo(*V, u"far.html")->YPosition();
  EXPECT_GT(farY, viewHeight);
  EXPECT_GT(V->GetVScrollBarPosition(), 0);
  EXPECT_GE(farY, V->GetVScrollBarPosition());
  // The link lands inside the view, more than 30 pixels above its bottom.
  EXPECT_LT(farY, V->GetVScrollBarPosition() + viewHeight - 30);
  // Back up: the link above the view comes to its top.
  TabKey(true);
  ASSERT_EQ(Focused(*V), "top.html");
  // Going back, the link's top becomes the view's top.
  EXPECT_EQ(V->GetVScrollBarPosition(), LinkTo(*V, u"top.html")->YPosition());

  // The focused link wears a dotted frame; without focus, or with htNoFocusRect, it does not.
  const QPoint at = PointOf(DisplayPosOf(u"first link"));
  // The panel painted with the link focused; the grab under htNoFocusRect differs from it only by
  // the frame.
  const QImage focused = V->GetPaintPanel()->grab().toImage();
  TSectionList* root = V->SectionList();
  EXPECT_EQ(root->FocusLinkID, LinkTo(*V, u"top.html")->UrlTarget->ID);
  V->SetHtOptions(V->GetHtOptions() | HtOpt(htNoFocusRect));
  const QImage plain = V->GetPaintPanel()->grab().toImage();
  // Restored at once, so later grabs paint the frame again.
  V->SetHtOptions(V->GetHtOptions() & ~HtOpt(htNoFocusRect));
  EXPECT_NE(focused, plain);
  // The difference lies on the link's line only.
  QRect diff;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != focused.pixel(x, y)) diff |= QRect(x, y, 1, 1);
  EXPECT_LE(diff.top(), at.y());
  EXPECT_GE(diff.bottom(), at.y());
  // Less than 30 pixels tall and more than 20 wide: a frame around one line of text.
  EXPECT_LT(diff.height(), 30);
  EXPECT_GT(diff.width(), 20);
  // Leaving the link takes the frame away.
  QApplication::focusWidget()->clearFocus();
  QCoreApplication::processEvents();
  // A FocusLinkID of 0 means no link is framed.
  EXPECT_EQ(root->FocusLinkID, 0);
  EXPECT_EQ(V->GetPaintPanel()->grab().toImage(), plain);
}

TEST_F(ViewerTest, EnterOnAFocusedLinkFollowsItAsAClickDoes) {
  V->LoadFromString(u"<p>before <a href=\"one.html\" class=\"x\">the first</a> "
                    u"<a href=\"two.html\">the second</a></p>");
  std::vector<std::string> clicked;
  V->OnHotSpotClick = [&](TObject*, const UString& Src, bool& Handled) {
    // LinkText is read inside the handler, so it must name the link being followed.
    clicked.push_back(Utf8(Src) + " " + Utf8(V->GetLinkText()));
    Handled = true;
  };
  // A click makes the link's tab stop the focused control; Tab goes on from there.
  FocusViewer(*V);
  // Clicking the first link moves keyboard focus to its tab stop.
  Click(PointOf(DisplayPosOf(u"the first") + 2));
  EXPECT_EQ(Focused(*V), "one.html");
  TabKey();
  ASSERT_EQ(Focused(*V), "two.html");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Enter goes to the focused tab stop, not to the viewer.
  QCoreApplication::sendEvent(QApplication::focusWidget(), &enter);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicked, (std::vector<std::string>{"one.html the first", "two.html the second"}));
  // Other keys still reach the viewer.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // A key with text, sent to the tab stop, follows no link.
  QCoreApplication::sendEvent(QApplication::focusWidget(), &a);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicked.size(), 2u);
}

TEST_F(ViewerTest, EnterOnALinkToAnotherPageLoadsItSafely) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile f(dir.filePath(QStringLiteral("b.html")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<title>B</title><p>page b</p>");
  f.close();
  // The file name places a.html in the temporary folder, so "b.html" resolves beside it.
  V->LoadFromString(u"<p><a href=\"b.html\">to b</a></p>", dir.filePath(QStringLiteral("a.html")).toStdU16String());
  FocusViewer(*V);
  TabKey();
  ASSERT_EQ(Focused(*V), "b.html");
  // Keypad Enter, a different key from Return.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QCoreApplication::sendEvent(QApplication::focusWidget(), &enter);
  QCoreApplication::processEvents();  // the new page replaces the one holding the tab stop
  EXPECT_EQ(Utf8(V->DocumentTitle()), "B");
  // The new page has no focused link.
  EXPECT_EQ(V->SectionList()->FocusLinkID, 0);
}

// The first image or panel (T) of the cell, depth-first.
template <class T = TImageObj>
T* FirstImage(const TCellBasic& C) {
  for (int i = 0; i < C.Count(); ++i) {
    // Sections keep pictures in their Images list. Blocks hold a nested cell, which is searched
    // the same way before the next item.
    TSectionBase* e = C.Items(i);
    if (auto* s = dynamic_cast<TSection*>(e))
      for (int j = 0; j < s->Images->Count(); ++j)
        if (auto* img = dynamic_cast<T*>(s->Images->Items(j))) return img;
    if (auto* b = dynamic_cast<TBlock*>(e))
      if (T* img = FirstImage<T>(*b->MyCell)) return img;
  }
  return nullptr;
}

TEST_F(ViewerTest, ImagesAnswerTheMouseThroughTheirLinkMapOrButton) {
  struct Case {
    const char16_t* html;
    QPoint at;  // inside the picture
    const char* url;
    const char* tip;
  };
  // A server-side map appends "?x,y" with the point inside the picture, here 5,7. "#NAV" finds the
  // map named "nav", and x 25 falls in the second area, 20..40.
  const Case cases[] = {
      {u"<a href='ziel.htm'><img src='x.gif' width=40 height=30 alt='Bild'></a>", {5, 7}, "ziel.htm", "Bild"},
      // A server-side map gets the point inside the picture.
      {u"<a href='karte.cgi'><img src='x.gif' width=40 height=30 ismap title='Karte'></a>", {5, 7}, "karte.cgi?5,7",
       "Karte"},
      // A client-side map answers with the area under the point and its title.
      {u"<map name=nav><area shape=rect coords='0,0,20,30' href='links.htm'>"
       u"<area shape=rect coords='20,0,40,30' href='rechts.htm' title='Rechts'></map>"
       u"<p><img src='x.gif' width=40 height=30 usemap='#NAV' alt='Karte'>",
       {25, 7}, "rechts.htm", "Rechts"},
  };
  std::vector<std::string> clicked;
  V->OnHotSpotClick = [&](TObject*, const UString& Src, bool& Handled) {
    clicked.push_back(Utf8(Src));
    Handled = true;
  };
  for (const Case& c : cases) {
    V->LoadFromString(c.html);
    V->GetPaintPanel()->grab();
    TImageObj* img = FirstImage(*V->SectionList());
    ASSERT_NE(img, nullptr);
    // DrawXX and DrawYY are document coordinates; subtracting YOff gives panel coordinates, and
    // the case's offset lands inside the picture.
    const QPoint p(img->DrawXX + c.at.x(), img->DrawYY - V->SectionList()->YOff + c.at.y());
    Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    // Hovering makes the picture the active image and sets the title and URL texts from the link,
    // alt or area.
    EXPECT_EQ(V->SectionList()->ActiveImage, img);
    EXPECT_EQ(Utf8(V->TitleAttr()), c.tip);
    EXPECT_EQ(Utf8(V->GetURLText()), c.url);
    clicked.clear();
    Click(p);
    EXPECT_EQ(clicked, (std::vector<std::string>{c.url}));
  }
  // Off the picture nothing is active.
  Mouse(QEvent::MouseMove, QPoint(390, 290), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(V->SectionList()->ActiveImage, nullptr);
}

TEST_F(ViewerTest, AnImageButtonSubmitsTheClickedPoint) {
  V->LoadFromString(u"<form action='suche.htm'><input type=image name=los src='x.gif' width=40 height=30></form>");
  std::vector<std::string> lines;
  V->SetOnFormSubmit([&](TObject*, const UString& Action, const UString&, const UString&, const UString&,
                         std::unique_ptr<TStringList> Results) {
    lines.push_back(Utf8(Action));
    for (int i = 0; i < Results->Count(); ++i) lines.push_back(Utf8((*Results)[i]));
  });
  V->GetPaintPanel()->grab();
  TImageObj* img = FirstImage(*V->SectionList());
  ASSERT_NE(img, nullptr);
  ASSERT_NE(img->MyFormControl, nullptr);
  // Clicks 6 right of and 9 below the picture's corner; those offsets come back as los.x and
  // los.y.
  Click(QPoint(img->DrawXX + 6, img->DrawYY - V->SectionList()->YOff + 9));
  // The submission arrives only after processEvents.
  QCoreApplication::processEvents();
  EXPECT_EQ(lines, (std::vector<std::string>{"suche.htm", "los.x=6", "los.y=9"}));
  // The clicked button has the focus and shows its dotted frame on the picture's box.
  ASSERT_TRUE(img->MyFormControl->Active);
  const QImage shot = V->GetPaintPanel()->grab().toImage();
  // The row just above the picture's border, where the focus frame lies.
  const int top = img->DrawYY - V->SectionList()->YOff - img->BorderSize;
  int black = 0;
  for (int x = img->DrawXX; x < img->DrawXX + img->ImageWidth; ++x)
    black += shot.pixelColor(x, top) == QColor(Qt::black) ? 1 : 0;
  // At least a third of that row is black, as a dotted line gives.
  EXPECT_GE(black, img->ImageWidth / 3);
  // ExitEvent takes the focus away, and the frame goes with it.
  img->MyFormControl->ExitEvent();
  const QImage after = V->GetPaintPanel()->grab().toImage();
  black = 0;
  for (int x = img->DrawXX; x < img->DrawXX + img->ImageWidth; ++x)
    black += after.pixelColor(x, top) == QColor(Qt::black) ? 1 : 0;
  EXPECT_EQ(black, 0);
}

// A 1 x 1 GIF of three frames for hover effects: black, red, green.
std::string HoverGif() {
  std::string b("GIF89a\x01\x00\x01\x00\x81\x00\x00", 13);
  b += std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
  const char* const pixel[] = {"\x44\x01", "\x4C\x01", "\x54\x01"};  // clear, colour 0, 1 or 2, end
  for (const char* code : pixel) {
    b += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
    b += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02", 12);
    b += std::string(code, 2);
    b += '\0';
  }
  return b + ';';
}

TEST_F(ViewerTest, HoverGifFollowsTheMouseOverPressReleaseAndLeave) {
  const std::string gif = HoverGif();
  TMemoryStream stream;
  stream.WriteBuffer(gif.data(), static_cast<std::int64_t>(gif.size()));
  // Each request gets the same stream, rewound to its start.
  V->SetOnImageRequest([&](TObject*, const UString&, TMemoryStream*& Stream) {
    stream.SetPosition(0);
    Stream = &stream;
  });
  V->LoadFromString(u"<p>Vorher <img src='knopf.gif' active width=30 height=30> nachher</p>");
  V->GetPaintPanel()->grab();
  TImageObj* img = FirstImage(*V->SectionList());
  ASSERT_NE(img, nullptr);
  // Frame 1 shows at rest, frame 2 under the mouse and frame 3 while pressed.
  auto* anim = dynamic_cast<TGIFImage*>(img->Image);
  ASSERT_NE(anim, nullptr);
  const QPoint on(img->DrawXX + 15, img->DrawYY - V->SectionList()->YOff + 15);
  const QPoint off(on.x() + 100, on.y() + 100);
  // What the page shows at the picture's middle, and the frame behind it.
  const auto shown = [&] { return V->GetPaintPanel()->grab().toImage().pixelColor(on); };
  const QColor black(Qt::black), red(Qt::red), green(Qt::green);
  EXPECT_EQ(anim->GetCurrentFrame(), 1);
  EXPECT_EQ(shown(), black);

  struct Step {
    const char* what;
    QEvent::Type type;
    QPoint at;
    Qt::MouseButton button;
    Qt::MouseButtons held;
    int frame;
    QColor colour;
  };
  const Step steps[] = {
      {"over", QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton, 2, red},
      {"pressed", QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton, 3, green},
      {"released", QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton, 2, red},
      {"left for the text beside it", QEvent::MouseMove, off, Qt::NoButton, Qt::NoButton, 1, black},
      {"over again", QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton, 2, red},
      {"pressed again", QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton, 3, green},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Mouse(step.type, step.at, step.button, step.held);
    EXPECT_EQ(anim->GetCurrentFrame(), step.frame);
    EXPECT_EQ(shown(), step.colour);
  }
  // Releases the button so that the hover timer check starts with no button held.
  Mouse(QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
  // The pointer leaves the viewer: the hover timer puts the picture back to its first frame.
  V->HoverTimerTick(true);
  EXPECT_EQ(V->SectionList()->ActiveImage, nullptr);
  EXPECT_EQ(anim->GetCurrentFrame(), 1);
  EXPECT_EQ(shown(), black);
  // The handler captures the local stream, so it is removed before the stream is destroyed.
  V->SetOnImageRequest(nullptr);
}

TEST_F(ViewerFilesTest, LinksLoadFilesByTypeAndTheHistoryGoesBackAndForward) {
  V->SetHistoryMaxCount(10);
  V->LoadFromFile(Path(u"a.html"));
  // The relative link loads b.html from the same folder and records it as visited.
  Click(PointOf(DisplayPosOf(u"to b") + 2));
  EXPECT_EQ(Utf8(V->DocumentTitle()), "B");
  EXPECT_EQ(V->CurrentFile(), Path(u"b.html"));
  EXPECT_EQ(V->GetVisited()[0], Path(u"b.html"));
  V->SetVScrollBarPosition(400);
  V->LoadFromFile(Path(u"c.html"));
  // Index 0 holds the newest entry: c, then b, then a.
  ASSERT_EQ(V->History().Count(), 3);
  EXPECT_EQ(V->History()[0], Path(u"c.html"));
  // Back to b at its position, back to a, forward to c.
  V->SetHistoryIndex(1);
  EXPECT_EQ(Utf8(V->DocumentTitle()), "B");
  // Going back restores b at the 400 pixels it had when it was left.
  EXPECT_EQ(V->GetVScrollBarPosition(), 400);
  V->SetHistoryIndex(2);
  EXPECT_EQ(Utf8(V->DocumentTitle()), "A");
  V->SetHistoryIndex(0);
  EXPECT_EQ(Utf8(V->DocumentTitle()), "C");
  // A new load while back in the history drops the newer entries.
  V->SetHistoryIndex(2);
  // Loading while at index 2 drops the two newer entries, leaving a and d.
  V->LoadTextFile(Path(u"d.txt"));
  EXPECT_EQ(V->History().Count(), 2);
  EXPECT_EQ(V->CurrentFileType(), TextType);
  EXPECT_NE(V->GetSelText(), u"x");
  // Lowering the maximum empties the history and forgets the current file.
  V->SetHistoryMaxCount(1);  // lowering clears the history
  EXPECT_EQ(V->History().Count(), 0);
  EXPECT_TRUE(V->CurrentFile().empty());
}

TEST_F(ViewerFilesTest, HistoryKeepsAtMostItsMaximum) {
  V->SetHistoryMaxCount(2);
  // With a maximum of 2, the oldest load, a.html, falls out.
  for (const char16_t* f : {u"a.html", u"b.html", u"c.html"}) V->LoadFromFile(Path(f));
  ASSERT_EQ(V->History().Count(), 2);
  EXPECT_EQ(V->History()[0], Path(u"c.html"));
  EXPECT_EQ(V->History()[1], Path(u"b.html"));
}

TEST_F(ViewerFilesTest, GoingBackAndForwardRestoresWhatTheFieldsHeld) {
  // Page a gets one text field at every load (made by hand after the parse).
  TEditFormControlObj* edit = nullptr;
  // OnParseEnd runs after each load, so every return to a.html gets a new empty field that the
  // history must refill; for other pages edit is null.
  V->OnParseEnd = [&](TObject*) {
    edit = V->CurrentFile() == Path(u"a.html") ? AddEdit(*V, u"q", u"") : nullptr;
  };
  auto text = [&] { return static_cast<QLineEdit*>(edit->TheControl())->text().toStdString(); };
  V->SetHistoryMaxCount(10);
  V->LoadFromFile(Path(u"a.html"));
  static_cast<QLineEdit*>(edit->TheControl())->setText(QStringLiteral("typed"));
  V->LoadFromFile(Path(u"c.html"));
  // Back at a, the field holds what was typed before leaving.
  V->SetHistoryIndex(1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(text(), "typed");
  // Leaving again keeps the newer contents for the next return.
  static_cast<QLineEdit*>(edit->TheControl())->setText(QStringLiteral("again"));
  // Forward at c, edit is null because c gets no field.
  V->SetHistoryIndex(0);
  EXPECT_EQ(edit, nullptr);
  V->SetHistoryIndex(1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(text(), "again");
}

TEST_F(ViewerFilesTest, ThePageBackgroundImageIsFetchedAndDrawnUnlessImagesAreOff) {
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(QColor(200, 30, 40));
  ASSERT_TRUE(tile.save(ToQ(Path(u"bg.png"))));
  // The url in the sheet is relative to the page path given below.
  const UString page = u"<style>body {background-image: url(bg.png)}</style><body><p>x</p></body>";
  struct Case {
    bool ViewImages;
    QRgb Expected;
  };
  for (const Case c : {Case{true, qRgb(200, 30, 40)}, Case{false, qRgb(255, 255, 255)}}) {
    // A white default background keeps the images-off case apart from the tile's colour.
    V->SetDefBackground(0xFFFFFF);
    V->SetViewImages(c.ViewImages);
    V->LoadFromString(page, Path(u"page.html"));
    const QImage shown = V->GetPaintPanel()->grab().toImage();
    // The point (300, 200) lies away from the single line of text.
    EXPECT_EQ(shown.pixel(300, 200), c.Expected) << c.ViewImages;
  }
  // Turning images on again fetches the picture for the page shown.
  V->SetViewImages(true);
  EXPECT_EQ(V->GetPaintPanel()->grab().toImage().pixel(300, 200), qRgb(200, 30, 40));
}

TEST_F(ViewerFilesTest, ALinkToAMissingFileIsReportedAndThePageStays) {
  Write(u"e.html", u"<title>E</title><p><a href=\"missing.html\">gone</a></p>");
  V->LoadFromFile(Path(u"e.html"));
  QString shown;
  // The message box is modal, so Click does not return until it closes. The zero-time timer runs
  // inside the box's event loop, reads its text and closes it.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->close();
    }
  });
  Click(PointOf(DisplayPosOf(u"gone") + 1));
  // The message names the cleaned path.
  EXPECT_EQ(shown.toStdString(), "Can't locate file: " + QDir::cleanPath(ToQ(Path(u"missing.html"))).toStdString());
  EXPECT_EQ(Utf8(V->DocumentTitle()), "E");
}

TEST_F(ViewerTest, VisitedListKeepsTheMostRecentFirst) {
  V->SetVisitedMaxCount(3);
  // After A, B, C and D, the list is D, C, B, with A dropped. Adding B again moves it to the
  // front: B, D, C.
  for (const char16_t* s : {u"A", u"B", u"C", u"D", u"B"}) V->AddVisitedLink(s);
  ASSERT_EQ(V->GetVisited().Count(), 3);
  EXPECT_EQ(Utf8(V->GetVisited().GetCommaText()), "B,D,C");
  // A negative maximum empties the list.
  V->SetVisitedMaxCount(-5);
  EXPECT_EQ(V->GetVisited().Count(), 0);
}

// ---- Selection, find and clipboard -------------------------------------------------------------

TEST_F(ViewerTest, DraggingSelectsAndDoubleClickPicksTheWord) {
  V->LoadFromString(UString(u"<p>alpha beta gamma</p><p>R\u00E9sum\u00E9-Stra\u00DFe end</p>"));
  // Caret points before "beta" and before "gamma"; dragging between them selects "beta ".
  const QPoint from = CaretPoint(DisplayPosOf(u"beta"));
  const QPoint to = CaretPoint(DisplayPosOf(u"gamma"));
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Utf8(V->GetSelText()), "beta ");

  int doubles = 0;
  V->OnMouseDouble = [&](TObject*, Qt::MouseButton, TShiftState, int, int) { ++doubles; };
  // The double click hits inside "Straße": the word stops at the hyphen and keeps the non-ASCII
  // letter.
  const QPoint word = PointOf(DisplayPosOf(u"Stra") + 2);
  Mouse(QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(V->GetSelText(), u"Stra\u00DFe");
  EXPECT_EQ(doubles, 1);
  const QPoint blank = PointOf(DisplayPosOf(u" gamma"));
  V->SetSelStart(0);
  Mouse(QEvent::MouseButtonDblClick, blank, Qt::LeftButton, Qt::LeftButton);
  // A double click on the space selects nothing, but OnMouseDouble still fires.
  EXPECT_TRUE(V->GetSelText().empty());
  EXPECT_EQ(doubles, 2);
}

TEST_F(ViewerTest, SelLengthReadsNegativeForASelectionBeforeTheCaret) {
  V->LoadFromString(u"<p>alpha beta gamma</p>");
  // In "alpha beta gamma", position 6 is 'b'. A length of -4 selects positions 2..5, "pha ", and a
  // length of 4 selects "beta".
  V->SetSelStart(6);
  V->SetSelLength(-4);
  EXPECT_EQ(V->GetSelLength(), -4);
  EXPECT_EQ(Utf8(V->GetSelText()), "pha ");
  V->SetSelLength(4);
  EXPECT_EQ(V->GetSelLength(), 4);
  EXPECT_EQ(Utf8(V->GetSelText()), "beta");
}

TEST_F(ViewerTest, FindWalksForwardAndBackwardAndScrollsToTheMatch) {
  V->LoadFromString(LongPage() + u"<p>needle one</p><p>Needle two</p>");
  // An empty or absent string finds nothing.
  EXPECT_FALSE(V->FindEx(u"", false, false));
  EXPECT_FALSE(V->FindEx(u"absent", false, false));
  ASSERT_TRUE(V->FindEx(u"needle", false, false));
  // SelB is where the selected match starts.
  const int first = V->SectionList()->SelB;
  EXPECT_GT(V->GetVScrollBarPosition(), 0);  // the match lay below the view
  // With the first flag false, case is ignored, so "NEEDLE" finds the next match, "Needle two".
  ASSERT_TRUE(V->FindEx(u"NEEDLE", false, false));
  const int second = V->SectionList()->SelB;
  EXPECT_GT(second, first);
  // Searching forward from the last match fails.
  EXPECT_FALSE(V->FindEx(u"needle", false, false));
  // The last flag searches backward: it finds the second match, then the first.
  ASSERT_TRUE(V->FindEx(u"needle", false, true));
  EXPECT_EQ(V->SectionList()->SelB, second);
  ASSERT_TRUE(V->FindEx(u"needle", false, true));
  EXPECT_EQ(V->SectionList()->SelB, first);
  V->SetSelStart(0);
  // With the first flag true, case matters, so searching from the top for "Needle" skips "needle
  // one".
  ASSERT_TRUE(V->FindEx(u"Needle", true, false));
  EXPECT_EQ(V->SectionList()->SelB, second);
}

TEST_F(ViewerTest, CopyPutsPlainTextAndHtmlWithByteOffsets) {
  const UString page = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                       u"<p style=\"page-break-before: always\">One \u00E4\u00E4 two <b>three</b> four</p></body></html>";
  V->LoadFromString(page);
  V->SetSelStart(DisplayPosOf(u"One"));
  // Selects "One ää two three", 16 characters.
  V->SetSelLength(static_cast<int>(UString(u"One \u00E4\u00E4 two three").size()));
  V->CopyToClipboard();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QString::fromUtf16(u"One \u00E4\u00E4 two three"));
  const std::string html = data->data(QStringLiteral("text/html")).toStdString();
  // Reads up to eight characters after a label; stoi stops at the first non-digit.
  auto number = [&](const std::string& Label) { return std::stoi(html.substr(html.find(Label) + Label.size(), 8)); };
  // The SourceURL line starts at byte 97, and for a document with no file name it is 38 bytes
  // long.
  EXPECT_EQ(html.find("SourceURL:unsaved:///THtmlViewer.htm\r\n"), 97u);
  const int startHtml = number("StartHTML:"), endHtml = number("EndHTML:");
  // 97 + 38 = 135, so the HTML starts right after the SourceURL line.
  EXPECT_EQ(startHtml, 99 + 36);
  EXPECT_EQ(endHtml, static_cast<int>(html.size()));
  EXPECT_EQ(html.substr(startHtml, 9), "<!DOCTYPE");
  const int startFragment = number("StartFragment:"), endFragment = number("EndFragment:");
  // The fragment ends with the last text character: no closing tags, and the umlauts count twice.
  EXPECT_EQ(html.substr(startFragment, endFragment - startFragment), "One \xC3\xA4\xC3\xA4 two <b>three");
  // The meta charset and the page-break style are stripped, the source's own DOCTYPE line is
  // replaced, and a style block with the default font is added.
  EXPECT_EQ(html.find("<meta"), std::string::npos);
  EXPECT_EQ(html.find("page-break-"), std::string::npos);
  EXPECT_NE(html.find("<style> body {font-size: 12pt; font-family: \"Times New Roman\"; }</style><head>"),
            std::string::npos);
  EXPECT_EQ(html.find("<!DOCTYPE html>"), std::string::npos);
}

// Characters outside Windows-1252 reach the HTML part as UTF-8 instead of question marks.
TEST_F(ViewerTest, CopiedHtmlKeepsCharactersOutsideTheAnsiCodePage) {
  V->LoadFromString(u"<p>\u0416\u0443\u043A and \u6F22\u5B57 text</p>", u"/x/page.html");
  V->SetSelStart(0);
  V->SetSelLength(11);
  const RawBytes html = V->ClipboardHtml();
  // With a file name given, SourceURL is a file URL for that path.
  EXPECT_NE(html.find("SourceURL:file:///x/page.html\r\n"), RawBytes::npos);
  EXPECT_NE(html.find("\xD0\x96\xD1\x83\xD0\xBA and \xE6\xBC\xA2\xE5\xAD\x97"), RawBytes::npos);
  EXPECT_EQ(html.find('?'), RawBytes::npos);
}

// ---- The widget paints what the model's renderer gives ----------------------------------------

// A CSS 2.1 page from the shared material as bytes, one unit per byte.
UString Css21Page(const char* Name) {
  const char* env = std::getenv("QVT_TESTDATA");
  // QVT_TESTDATA in the environment overrides the built-in folder. A missing file gives an empty
  // string, which makes the test skip.
  const std::filesystem::path file = std::filesystem::path(env ? env : QVT_TESTDATA) / "html" / "css21" / Name;
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return UString();
  UString text;
  // Each byte becomes one character, with no decoding.
  for (char c : f.readAll()) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  return text;
}

// The share of pixels of two images of the same size whose channels differ by more than 48.
double DifferingShare(const QImage& A, const QImage& B) {
  const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      // A tolerance of 48 per channel lets small rendering differences pass; the result is a
      // fraction of all of A's pixels.
      if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 || std::abs(qBlue(p) - qBlue(q)) > 48)
        ++differing;
    }
  return static_cast<double>(differing) / (a.width() * a.height());
}

// QVT_VIEWER_SHOW=1 keeps the viewer on the screen for two seconds (for a screenshot), and
// QVT_VIEWER_OUT=<folder> writes both images there.
TEST_F(ViewerTest, Css21PageInTheWidgetMatchesTheModelRenderer) {
  const UString page = Css21Page("block-in-inline-insert-003.htm");
  if (page.empty()) GTEST_SKIP() << "no shared test material";
  constexpr int kW = 800, kH = 600;
  // 1. The model's renderer, as the CSS 2.1 comparison draws a page.
  ParserMarginWidth = ParserMarginHeight = 8;
  TSectionList root(nullptr, nullptr);
  root.SetFonts(u"Times New Roman", u"Courier New", 12, 0, 0xEE0000, 0x8B1A55, 0x0000FF, 0xFFFFFF, false, true, 1, 8, 8);
  ParseHtmlDocument(page, &root, TIncludeType(), TSoundType(), TMetaType(), TLinkType());
  QImage model(kW, kH, QImage::Format_RGB32);
  const TColor bg = ColorToRGB(root.BackGround);
  // TColor keeps red in its low byte and blue in bits 16 to 23, hence the shifts.
  model.fill(QColor(static_cast<int>(bg & 0xFF), static_cast<int>((bg >> 8) & 0xFF), static_cast<int>((bg >> 16) & 0xFF)));
  {
    QPainter p(&model);
    int scrollWidth = 0, curs = 0;
    // DoLogic lays the page out at 800 pixels wide before Draw paints it.
    root.DoLogic(&p, 0, kW, kH, 0, scrollWidth, curs);
    root.Draw(&p, QRect(0, 0, kW, kH), kW, 0, 0, 0, 0);
  }
  // 2. The same page in the widget with the same settings.
  V->SetDefFontName(u"Times New Roman");
  V->SetDefFontColor(0);
  V->SetDefHotSpotColor(0xEE0000);
  V->SetDefVisitedLinkColor(0x8B1A55);
  V->SetDefBackground(0xFFFFFF);
  V->SetMarginWidth(8);
  V->SetMarginHeight(8);
  V->resize(kW, kH);
  V->LoadFromString(page);
  // The page must fit without a vertical bar; otherwise the panel would be narrower than the
  // model's 800 pixels.
  ASSERT_FALSE(V->GetVScrollBar()->isVisibleTo(V.get()));
  // Scaled to 800 by 600 so the two images compare pixel for pixel.
  const QImage widget = V->GetPaintPanel()->grab().toImage().scaled(kW, kH);
  if (const char* out = std::getenv("QVT_VIEWER_OUT")) {
    model.save(QString::fromLocal8Bit(out) + "/model.png");
    widget.save(QString::fromLocal8Bit(out) + "/widget.png");
  }
  if (std::getenv("QVT_VIEWER_SHOW")) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // Fewer than 0.2% of the pixels may differ.
  EXPECT_LT(DifferingShare(model, widget), 0.002);
}

// ---- Forms -------------------------------------------------------------------------------------

TEST_F(ViewerTest, FormSubmissionReachesTheHostOnceEachAfterTheEventWithItsOwnLines) {
  V->LoadFromString(u"<p>form</p>");
  TEditFormControlObj* edit = AddEdit(*V, u"q", u"a b");
  std::vector<std::vector<std::string>> calls;
  V->SetOnFormSubmit([&](TObject* Sender, const UString& Action, const UString&, const UString&,
                         const UString&, std::unique_ptr<TStringList> Results) {
    // The host receives the viewer as Sender.
    EXPECT_EQ(Sender, V.get());
    std::vector<std::string> lines{Utf8(Action)};
    for (int i = 0; i < Results->Count(); ++i) lines.push_back(Utf8((*Results)[i]));
    calls.push_back(lines);
  });
  edit->MyForm->Action = u"suche.htm";
  edit->MyForm->SubmitTheForm(UString());
  static_cast<QLineEdit*>(edit->TheControl())->setText(QStringLiteral("c"));
  edit->MyForm->SubmitTheForm(UString());
  EXPECT_TRUE(calls.empty());  // not from inside the field's event
  // Processing events delivers both submissions, each with the field's value at the time of its
  // own submit: "a b" encoded as "a+b", then "c".
  QCoreApplication::processEvents();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"suche.htm", "q=a+b"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"suche.htm", "q=c"}));
  // Without a handler the document has no submission handler either.
  V->SetOnFormSubmit(nullptr);
  // Clearing the host handler also clears the document's SubmitForm, so a later submit delivers
  // nothing.
  EXPECT_FALSE(V->SectionList()->SubmitForm);
  edit->MyForm->SubmitTheForm(UString());
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ViewerTest, AFieldThatGetsTheFocusIsScrolledIntoView) {
  V->LoadFromString(LongPage());
  TEditFormControlObj* edit = AddEdit(*V, u"q", u"");
  const int view = V->GetPaintPanel()->height();
  V->SetVScrollBarPosition(400);
  struct Case {
    int Y, ExpectedTop;
  };
  // Below the view (or within 20 pixels of its bottom): to the middle; inside: stays; above:
  // to the middle.
  for (const Case c : {Case{1000, 1000 - view / 2}, Case{1000 - view / 2 + 10, 1000 - view / 2},
                       Case{1000 - view / 2 + view - 10, 1000 - 10}, Case{300, 300 - view / 2}}) {
    // FYValue is the field's document position, and EnterEvent scrolls as if the field had got the
    // focus. The third case lies within 10 pixels of the bottom, so it goes to the middle: (1000 -
    // view/2 + view - 10) - view/2 = 990.
    edit->FYValue = c.Y;
    edit->EnterEvent();
    EXPECT_EQ(V->GetVScrollBarPosition(), c.ExpectedTop) << c.Y;
  }
}

TEST_F(ViewerTest, TheTitleOfTheFieldUnderTheMouseIsKept) {
  V->LoadFromString(u"<p>form</p>");
  TEditFormControlObj* edit = AddEdit(*V, u"q", u"");
  edit->FTitle = u"Suchbegriff";
  // A mouse move at (3, 3), sent to the field's own control.
  QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(edit->TheControl(), &move);
  EXPECT_EQ(Utf8(V->TitleAttr()), "Suchbegriff");
}

TEST_F(ViewerTest, FormDataComesBackWithoutRaisingObjectClick) {
  V->LoadFromString(u"<p>form</p>");
  TEditFormControlObj* edit = AddEdit(*V, u"q", u"saved");
  // A snapshot of the field values, here "saved".
  const std::unique_ptr<TFreeList> saved = V->GetFormData();
  ASSERT_TRUE(saved);
  static_cast<QLineEdit*>(edit->TheControl())->setText(QStringLiteral("changed"));
  int clicks = 0;
  V->SetOnObjectClick([&](TObject*, TObject*, const UString&) { ++clicks; });
  // Restoring must not raise OnObjectClick, and the handler stays installed afterwards.
  V->SetFormData(saved.get());
  EXPECT_EQ(static_cast<QLineEdit*>(edit->TheControl())->text(), QStringLiteral("saved"));
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(V->OnObjectClick());
  V->SetFormData(nullptr);  // nothing to put back
  EXPECT_EQ(static_cast<QLineEdit*>(edit->TheControl())->text(), QStringLiteral("saved"));
}

// ---- Objects -----------------------------------------------------------------------------------

TEST_F(ViewerTest, ObjectTagLetsTheHostReplaceTheFallback) {
  const UString page =
      u"<p>before <object data=\"film.avi\"><param name=start value=5><param name=loop>fallback</object> after</p>";
  struct Case {
    bool Handler, Want, FallbackShown;
  };
  // Without a handler the fallback shows. A handler that declines keeps the fallback and adds no
  // panel, and one that accepts gets a panel and hides the fallback.
  for (const Case c : {Case{false, false, true}, Case{true, false, true}, Case{true, true, false}}) {
    std::vector<std::string> attributes, params;
    V->OnObjectTag = nullptr;
    if (c.Handler)
      V->OnObjectTag = [&](TObject*, ThvPanel* Panel, const TStringList& A, const TStringList& P, bool& Want) {
        ASSERT_NE(Panel, nullptr);
        Panel->resize(60, 40);
        for (int i = 0; i < A.Count(); ++i) attributes.push_back(Utf8(A[i]));
        for (int i = 0; i < P.Count(); ++i) params.push_back(Utf8(P[i]));
        Want = c.Want;
      };
    V->LoadFromString(page);
    EXPECT_EQ(DisplayPosOf(u"fallback") >= 0, c.FallbackShown) << c.Handler << c.Want;
    EXPECT_GE(DisplayPosOf(u"after"), 0);
    EXPECT_EQ(V->SectionList()->PanelList->Count(), c.Want ? 1 : 0);
    if (c.Handler) {
      EXPECT_EQ(params, (std::vector<std::string>{"start=5", "loop"}));
      ASSERT_EQ(attributes.size(), 1u);
      EXPECT_NE(attributes[0].find("film.avi"), std::string::npos);
    }
  }
}

TEST_F(ViewerTest, ObjectPanelsAreShownInPlaceHiddenWhenScrolledAwayAndPrinted) {
  V->OnObjectTag = [](TObject*, ThvPanel* Panel, const TStringList&, const TStringList&, bool& Want) {
    Panel->resize(60, 40);
    // TColor 0x0000FF is red, as the pixel check below confirms.
    Panel->SetColor(0x0000FF);  // red
    Want = true;
  };
  V->LoadFromString(u"<p>before <object data='film.avi'></object> after</p>" + LongPage());
  ASSERT_EQ(V->SectionList()->PanelList->Count(), 1);
  auto* obj = static_cast<TPanelObj*>(static_cast<TObject*>(V->SectionList()->PanelList->Get(0)));
  const QImage shot = V->GetPaintPanel()->grab().toImage();
  ASSERT_TRUE(obj->Panel->isVisible());
  const QPoint at = obj->Panel->pos();
  EXPECT_GT(at.x(), 0);  // after "before", not parked off screen
  // The panel widget is placed at the object's drawn x.
  EXPECT_EQ(at.x(), obj->DrawXX);
  EXPECT_EQ(shot.pixelColor(at + QPoint(30, 20)), QColor(255, 0, 0));
  // Text follows the panel on its line.
  int x = 0, y = 0;
  ASSERT_TRUE(V->DisplayPosToXy(DisplayPosOf(u"after"), x, y));
  // The text after the object starts to the right of the 60-pixel panel.
  EXPECT_GE(x, at.x() + 60);

  // Scrolled 800 pixels down, the panel is out of view and hidden; back at 0 it shows again.
  V->SetVScrollBarPosition(800);
  V->GetPaintPanel()->grab();
  EXPECT_FALSE(obj->Panel->isVisible());
  V->SetVScrollBarPosition(0);
  V->GetPaintPanel()->grab();
  EXPECT_TRUE(obj->Panel->isVisible());

  // A printing copy paints the panel's picture where the text leaves room for it.
  TSectionList copy(*V->SectionList());
  QImage page(400, 200, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    int scrollWidth = 0, curs = 0;
    copy.DoLogic(&p, 0, 380, 200, 0, scrollWidth, curs);
    copy.Draw(&p, QRect(0, 0, 400, 200), 380, 0, 0, 0, 0);
  }
  auto* printed = FirstImage<TPanelObj>(copy);
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(page.pixelColor(printed->DrawXX + 30, printed->DrawYY + 20), QColor(255, 0, 0));
}

TEST_F(ViewerTest, FloatingObjectPanelsAfterTextLeaveTheirLineAlone) {
  V->OnObjectTag = [](TObject*, ThvPanel* Panel, const TStringList&, const TStringList&, bool& Want) {
    Panel->resize(60, 60);
    Panel->SetColor(0x0000FF);  // red
    Want = true;
  };
  UString words;
  // The words w10 to w59 fill several lines.
  for (int i = 10; i < 60; ++i) words += u" w" + QString::number(i).toStdU16String();
  // Where each word lies on the plain page and on pages with a floating panel after the first
  // words: the float hangs below the first line and neither grows nor covers it.
  auto wordPlaces = [&](const UString& Object) {
    V->LoadFromString(u"<p>aaaa bbbb " + Object + words + u"</p>");
    V->GetPaintPanel()->grab();
    std::vector<QPoint> places;
    for (int i = 10; i < 60; ++i) {
      int x = 0, y = 0;
      EXPECT_TRUE(V->DisplayPosToXy(DisplayPosOf(u"w" + QString::number(i).toStdU16String()), x, y));
      places.emplace_back(x, y);
    }
    return places;
  };
  const std::vector<QPoint> plain = wordPlaces(u"");
  // secondLine is the index of the first word whose line lies below w10's.
  int secondLine = 0;
  while (plain[static_cast<std::size_t>(secondLine)].y() == plain[0].y()) ++secondLine;
  for (const char16_t* object : {u"<object align=left></object>", u"<object align=right></object>"}) {
    SCOPED_TRACE(Utf8(object));
    const std::vector<QPoint> placed = wordPlaces(object);
    ASSERT_EQ(V->SectionList()->PanelList->Count(), 1);
    auto* obj = static_cast<TPanelObj*>(static_cast<TObject*>(V->SectionList()->PanelList->Get(0)));
    // The first line keeps its words and its height; the next line starts where it did.
    for (int i = 0; i <= secondLine; ++i)
      EXPECT_EQ(placed[static_cast<std::size_t>(i)].y(), plain[static_cast<std::size_t>(i)].y()) << i;
    // The panel hangs from the second line's top.
    int x = 0, lineTop = 0;
    ASSERT_TRUE(V->DisplayPosToXy(DisplayPosOf(u"w" + QString::number(10 + secondLine).toStdU16String()), x, lineTop));
    // The panel's top equals the second line's top.
    EXPECT_EQ(obj->Panel->pos().y(), lineTop);
  }
}

// ---- Frame, drag and drop, palette -------------------------------------------------------------

TEST_F(ViewerTest, SingleFrameTakesRoomAndFocusFrameIsDrawnOnlyWhileFocused) {
  V->LoadFromString(u"<p>framed</p>");
  // Without a frame, the panel fills the viewer.
  EXPECT_EQ(V->GetPaintPanel()->geometry(), QRect(0, 0, 400, 300));
  V->SetBorderStyle(htSingle);
  // A single frame takes one pixel on each side.
  EXPECT_EQ(V->GetPaintPanel()->geometry(), QRect(1, 1, 398, 298));
  EXPECT_TRUE(V->FrameShown());
  const QImage framed = V->grab().toImage();
  // The frame pixel at x 0 differs from the page at x 5.
  EXPECT_NE(framed.pixel(0, 150), framed.pixel(5, 150));
  V->SetBorderStyle(htNone);
  EXPECT_EQ(V->GetPaintPanel()->geometry(), QRect(0, 0, 400, 300));
  EXPECT_FALSE(V->FrameShown());
  // Focused: a frame over the document's edge, nothing moves.
  V->SetBorderStyle(htFocused);
  V->activateWindow();
  V->setFocus();
  QCoreApplication::processEvents();
  if (!V->hasFocus()) GTEST_SKIP() << "no keyboard focus on this platform";
  EXPECT_TRUE(V->FrameShown());
  // The focus frame is painted over the panel without moving it.
  EXPECT_EQ(V->GetPaintPanel()->geometry(), QRect(0, 0, 400, 300));
  const QImage focused = V->GetPaintPanel()->grab().toImage();
  EXPECT_NE(focused.pixel(0, 150), focused.pixel(5, 150));
  V->clearFocus();
  EXPECT_FALSE(V->FrameShown());
  const QImage unfocused = V->GetPaintPanel()->grab().toImage();
  EXPECT_EQ(unfocused.pixel(0, 150), unfocused.pixel(5, 150));
}

TEST_F(ViewerTest, DragAndDropIsRelayedOnlyWhileTheHostListens) {
  QWidget* panel = V->GetPaintPanel();
  // Drops are off until a host handler is set.
  EXPECT_FALSE(panel->acceptDrops());
  QMimeData data;
  data.setText(QStringLiteral("dropped"));
  std::vector<std::string> seen;
  V->SetOnDragOver([&](TObject* Sender, const QMimeData* Source, int X, int Y, TDragState State, bool& Accept) {
    EXPECT_EQ(Sender, V.get());
    // The enter event is reported with state 0, and the coordinates pass through unchanged.
    seen.push_back("over " + std::to_string(static_cast<int>(State)) + " " + std::to_string(X) + "," + std::to_string(Y) + " " +
                   (Source ? Source->text().toStdString() : std::string()));
    Accept = true;
  });
  V->SetOnDragDrop([&](TObject* Sender, const QMimeData* Source, int X, int Y) {
    EXPECT_EQ(Sender, V.get());
    seen.push_back("drop " + std::to_string(X) + "," + std::to_string(Y) + " " + Source->text().toStdString());
  });
  // Setting a handler turns drops on.
  EXPECT_TRUE(panel->acceptDrops());
  QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(11, 21), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(panel, &drop);
  EXPECT_EQ(seen, (std::vector<std::string>{"over 0 10,20 dropped", "drop 11,21 dropped"}));
  V->SetOnDragDrop(nullptr);
  EXPECT_TRUE(panel->acceptDrops());  // OnDragOver still listens
  V->SetOnDragOver(nullptr);
  EXPECT_FALSE(panel->acceptDrops());
}

TEST_F(ViewerTest, PaletteOnlyOnPaletteScreens) {
  // The palette stays empty, and setting one has no effect, until ScreenColorsInit(8).
  EXPECT_TRUE(V->GetPalette().empty());
  V->SetPalette({0xFF112233});
  EXPECT_TRUE(V->GetPalette().empty());
  ScreenColorsInit(8);
  // After that, the default palette has 256 entries.
  EXPECT_EQ(V->GetPalette().size(), 256u);
  V->SetPalette({0xFF112233, 0xFF445566});
  EXPECT_EQ(V->GetPalette(), (TPaletteEntries{0xFF112233, 0xFF445566}));
  V->SetPalette({});  // an empty palette changes nothing
  EXPECT_EQ(V->GetPalette().size(), 2u);
  // ScreenColorsInit(32) makes the palette empty again.
  ScreenColorsInit(32);
  EXPECT_TRUE(V->GetPalette().empty());
}

}  // namespace
