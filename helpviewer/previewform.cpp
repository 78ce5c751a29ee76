/*
 * Shows the pages a hidden help viewer has recorded into a metafile printer, one or two at a time,
 * inside a scroll area. The constructor builds the bar, icons and cursors, then records the pages
 * through a status dialog; showEvent then opens page 0 and lays out. Navigation handlers go
 * through GoToPage, which repaints both views, then UpdateNavigation, which resyncs the buttons
 * and the page field. Zoom handlers set the combo index and call ScrollBox1Resize, which turns it
 * into a scale, sizes the container and page panels and stores the scale in Zoom; both paint boxes
 * paint through PBPaint.
 */
#include "helpviewer/previewform.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "helpviewer/hilfeicons.h"
#include "helpviewer/printstatusform.h"
#include "transfer/svghelper.h"
#include "platform/rtl.h"
#include "platform/gui/qtext.h"

namespace {


// Combo entries by index: 0 fits the whole page, 1 fits the width, 2 keeps the custom Zoom of the
// zoom tool, and 3 to 11 are fixed percentages whose factors kZoomScales holds at Index − 3.
const char* const kZoomTexts[] = {"Auf Seitengröße verkleinern",
                                  "Auf gesamte Breite vergrößern",
                                  "Benutzerdefiniert",
                                  "25%",
                                  "50%",
                                  "75%",
                                  "100%",
                                  "125%",
                                  "150%",
                                  "200%",
                                  "300%",
                                  "400%"};
// Nine factors for combo indices 3 to 11; index 5 ("75%") maps to kZoomScales[2] = 0.75.
const double kZoomScales[] = {0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};

// One page view: paints through the form; the first passes the mouse on for the tools.
class TPreviewPaintBox : public QWidget {
 public:
  // FView picks which page PBPaint draws: 0 the current page, 1 the one after it in two-page mode.
  TPreviewPaintBox(QWidget* Parent, TPreviewForm* Form, int View) : QWidget(Parent), FForm(Form), FView(View) {
    setToolTip(QStringLiteral(
        "Page View.  With Zoom Tool, left or right click to zoom in/out.  Click && drag with Hand Tool to pan."));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The size passed on is the box size, which ScrollBox1Resize makes equal to its page panel.
    FForm->PBPaint(FView, p, size());
  }
  void mousePressEvent(QMouseEvent* E) override {
    // Only view 0 drives the tools, so clicks and drags on the second page do nothing.
    if (FView == 0) FForm->PB1MouseDown(E->button(), E->position().toPoint().x(), E->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* E) override {
    if (FView == 0) FForm->PB1MouseMove(E->position().toPoint().x(), E->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (FView == 0) FForm->PB1MouseUp();
  }

 private:
  TPreviewForm* FForm;
  int FView;
};

// Hints are UTF-8 literals because several contain umlauts.
QToolButton* ToolButton(QWidget* Parent, const QString& Text, const char* Hint, bool Checkable = false) {
  auto* b = new QToolButton(Parent);
  b->setText(Text);
  b->setToolTip(QString::fromUtf8(Hint));
  b->setCheckable(Checkable);
  return b;
}

}  // namespace

TPreviewForm::TPreviewForm(QWidget* AOwner, bool& Abort, THtmlViewer* AViewer) : QDialog(AOwner) {
  setWindowTitle(QStringLiteral("Druckvorschau"));
  resize(1008, 734);
  // BuildTools must run first: IconsSet and ToolCursorSet use the buttons and paint boxes it
  // creates.
  BuildTools();
  IconsSet();
  // Index 0 starts in fit-page mode; setCurrentIndex does not emit activated, so no layout runs
  // yet.
  ZoomBox->setCurrentIndex(0);
  ZoomCursorBut->setChecked(true);
  ToolCursorSet();
  Viewer = AViewer;
  // Until MFPrinter exists ScrollBox1Resize returns at once, so resize events during construction
  // leave the layout alone.
  MFPrinter = std::make_unique<TMetaFilePrinter>();
  TPrnStatusForm status(this);
  // Reset before recording; DoPreview may set it when the user cancels, and the caller then skips
  // exec.
  Abort = false;
  status.DoPreview(Viewer, MFPrinter.get(), Abort);
}

TPreviewForm::~TPreviewForm() = default;

void TPreviewForm::BuildTools() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout();
  PrintBut = ToolButton(this, QStringLiteral("&Drucken..."), "Aktuelles Dokument drucken");
  SetupBut = ToolButton(this, QStringLiteral("Druckeinstellungen ..."),
                        "Öffnet einen Dialog um Druckeinstellungen anzupassen");
  FirstPageSpeed = ToolButton(this, QStringLiteral("|<"), "Zur ersten Seite springen");
  PrevPageBut = ToolButton(this, QStringLiteral("<"), "Move to Previous Page in Document");
  edPageIndex = new QLineEdit(this);
  edPageIndex->setFixedWidth(40);
  lblNum = new QLabel(QStringLiteral("von  0"), this);
  NextPageBut = ToolButton(this, QStringLiteral(">"), "Eine Seite vor blättern");
  LastPageSpeed = ToolButton(this, QStringLiteral(">|"), "Zur letzten Seite springen");
  ZoomBox = new QComboBox(this);
  ZoomBox->setToolTip(QStringLiteral("Skalierung"));
  ZoomBox->setMaxVisibleItems(12);
  for (const char* t : kZoomTexts) ZoomBox->addItem(QString::fromUtf8(t));
  FitPageBut = ToolButton(this, QStringLiteral("[ ]"), "An Seitengröße anpassen", true);
  FitWidthBut = ToolButton(this, QStringLiteral("<->"), "Auf gesamte Breite vergößern", true);
  GridBut = ToolButton(this, QStringLiteral("#"), "Gitternetz ein-/ausblenden", true);
  ZoomCursorBut = ToolButton(this, QStringLiteral("Zoom"), "Aktivert den Zoommodus", true);
  HandCursorBut = ToolButton(this, QStringLiteral("Hand"), "Aktiviert den Verschiebemodus", true);
  OnePageBut = ToolButton(this, QStringLiteral("&1"), "Es wird immer nur eine Seite gleichzeitg angezeigt", true);
  TwoPageBut = ToolButton(this, QStringLiteral("&2"), "Es werden immer zwei Seiten gleichzeitg angezeigt", true);
  // A QButtonGroup is exclusive by default, so the two tools and the two page modes each switch
  // each other off.
  auto* tools = new QButtonGroup(this);
  tools->addButton(ZoomCursorBut);
  tools->addButton(HandCursorBut);
  auto* pages = new QButtonGroup(this);
  pages->addButton(OnePageBut);
  pages->addButton(TwoPageBut);
  OnePageBut->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{PrintBut, SetupBut}) bar->addWidget(w);
  bar->addWidget(new QLabel(QStringLiteral("Seite: "), this));
  for (QWidget* w : std::initializer_list<QWidget*>{FirstPageSpeed, PrevPageBut, edPageIndex, lblNum, NextPageBut,
                                                    LastPageSpeed, ZoomBox, FitPageBut, FitWidthBut, GridBut,
                                                    ZoomCursorBut, HandCursorBut, OnePageBut, TwoPageBut})
    bar->addWidget(w);
  bar->addStretch();
  main->addLayout(bar);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  // No parent here; setWidget hands ownership to the scroll area.
  ContainerPanel = new QWidget();
  ContainerPanel->setAutoFillBackground(true);
  ContainerPanel->setPalette(QPalette(palette().color(QPalette::Dark)));
  PagePanel1 = new QWidget(ContainerPanel);
  PagePanel2 = new QWidget(ContainerPanel);
  PB1 = new TPreviewPaintBox(PagePanel1, this, 0);
  PB2 = new TPreviewPaintBox(PagePanel2, this, 1);
  // The second page panel only appears in two-page mode; ScrollBox1Resize toggles it.
  PagePanel2->hide();
  ScrollBox1->setWidget(ContainerPanel);
  // Not resizable because ScrollBox1Resize sizes the container itself, larger than the viewport
  // when zoomed in.
  ScrollBox1->setWidgetResizable(false);
  main->addWidget(ScrollBox1, 1);

  auto* status = new QHBoxLayout();
  CurPageLabel = new QLabel(this);
  CurPageLabel->setToolTip(QStringLiteral("Zeigt die aktuelle Seitennummer an"));
  ZoomLabel = new QLabel(this);
  ZoomLabel->setToolTip(QStringLiteral("Displays the Current Zoom Level (100% = normal)"));
  status->addWidget(CurPageLabel);
  status->addWidget(ZoomLabel);
  main->addLayout(status);

  connect(FirstPageSpeed, &QToolButton::clicked, this, [this] { FirstPageSpeedClick(); });
  connect(PrevPageBut, &QToolButton::clicked, this, [this] { PrevPageButClick(); });
  connect(NextPageBut, &QToolButton::clicked, this, [this] { NextPageButClick(); });
  connect(LastPageSpeed, &QToolButton::clicked, this, [this] { LastPageSpeedClick(); });
  // textEdited fires only for typing, not for setText in UpdateNavigation, so rewriting the field
  // does not loop back here.
  connect(edPageIndex, &QLineEdit::textEdited, this, [this] { edPageIndexChange(); });
  // activated fires only on a user choice; code that calls setCurrentIndex calls ZoomBoxChange or
  // ScrollBox1Resize itself.
  connect(ZoomBox, &QComboBox::activated, this, [this] { ZoomBoxChange(); });
  connect(FitPageBut, &QToolButton::clicked, this, [this] { FitPageButClick(); });
  connect(FitWidthBut, &QToolButton::clicked, this, [this] { FitWidthButClick(); });
  connect(GridBut, &QToolButton::clicked, this, [this] { GridButClick(); });
  connect(OnePageBut, &QToolButton::clicked, this, [this] { OnePageButClick(); });
  connect(TwoPageBut, &QToolButton::clicked, this, [this] { TwoPageButClick(); });
  connect(ZoomCursorBut, &QToolButton::clicked, this, [this] { ToolCursorSet(); });
  connect(HandCursorBut, &QToolButton::clicked, this, [this] { ToolCursorSet(); });
  connect(PrintBut, &QToolButton::clicked, this, [this] { PrintButClick(); });
  connect(SetupBut, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
}

void TPreviewForm::IconsSet() {
  obPrgImageList = std::make_unique<TSVGHelperImageList>();
  // The loop stops at the nullptr entry that ends the PreviewIcons list.
  for (const char* const* p = hilfeicons::PreviewIcons(); *p; ++p) obPrgImageList->SVGAdd(*p);
  // Image index of each button's icon (2 x its place in the list; the dimmed copy follows).
  const std::pair<QToolButton*, int> buttons[] = {
      {FirstPageSpeed, 0}, {PrevPageBut, 2}, {NextPageBut, 4},     {LastPageSpeed, 6},  {FitPageBut, 8},
      {FitWidthBut, 10},   {GridBut, 12},    {ZoomCursorBut, 14}, {HandCursorBut, 16},
  };
  // 26 px at 96 DPI, scaled to the screen: at 144 DPI MulDiv(26, 144, 96) = 39.
  const int size = MulDiv(26, FormPPI(), 96);
  for (const auto& [button, index] : buttons) {
    button->setIcon(obPrgImageList->Icon(index, size));
    button->setIconSize(QSize(size, size));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  // The tools' cursors from their icons, the hot spot in the lens and in the palm.
  const int cursorSize = MulDiv(32, FormPPI(), 96);
  // Images 14 and 16 are the zoom and hand icons, the same ones the two tool buttons show.
  const QPixmap zoom = obPrgImageList->Icon(14, cursorSize).pixmap(cursorSize, cursorSize);
  const QPixmap hand = obPrgImageList->Icon(16, cursorSize).pixmap(cursorSize, cursorSize);
  // At 96 DPI cursorSize is 32 and the hot spot MulDiv(32, 210, 512) = 13 in both axes; the hand's
  // hot spot is the centre, 16.
  ZoomCursor = QCursor(zoom, MulDiv(cursorSize, 210, 512), MulDiv(cursorSize, 210, 512));
  HandCursor = QCursor(hand, cursorSize / 2, cursorSize / 2);
}

void TPreviewForm::ToolCursorSet() {
  // Both views get the cursor, though only view 0 acts on clicks.
  const QCursor& cursor = ZoomCursorBut->isChecked() ? ZoomCursor : HandCursor;
  PB1->setCursor(cursor);
  PB2->setCursor(cursor);
}

// Falls back to 96 when the widget reports no positive DPI.
int TPreviewForm::FormPPI() const { return logicalDpiX() > 0 ? logicalDpiX() : 96; }

bool TPreviewForm::TwoPages() const { return TwoPageBut->isChecked(); }

void TPreviewForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The page count is known only after recording, so navigation is first synced here, and layout
  // waits until the viewport has its shown size.
  GoToPage(0);
  UpdateNavigation();
  ScrollBox1Resize();
}

void TPreviewForm::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  ScrollBox1Resize();
}

void TPreviewForm::wheelEvent(QWheelEvent* Event) {
  // Wheel away from the user (positive y) pages back, toward the user pages on.
  FormMouseWheel(Event->angleDelta().y() > 0 ? -1 : 1);
  Event->accept();
}

// ---- Navigation ----------------------------------------------------------------------------------

void TPreviewForm::GoToPage(int I) {
  // The index is taken as given; the label shows it one-based, e.g. I = 0 with 12 pages gives page
  // 1 of 12.
  FCurPage = I;
  CurPageLabel->setText(ToQ(Format(u"Seite %d von %d", {I + 1, LastPage()})));
  PB1->update();
  PB2->update();
}

void TPreviewForm::UpdateNavigation() {
  const int last = LastPage();
  // With 5 pages, FCurPage 3 enables Next (4 < 5); at FCurPage 4 it is disabled.
  NextPageBut->setEnabled(FCurPage + 1 < last);
  PrevPageBut->setEnabled(FCurPage > 0);
  // First and Last follow Prev and Next, so they are off on the first and last page.
  FirstPageSpeed->setEnabled(PrevPageBut->isEnabled());
  LastPageSpeed->setEnabled(NextPageBut->isEnabled());
  lblNum->setText(QStringLiteral("von  ") + ToQ(IntToStr(last)));
  edPageIndex->setText(ToQ(IntToStr(FCurPage + 1)));
}

void TPreviewForm::FirstPageSpeedClick() {
  GoToPage(0);
  UpdateNavigation();
}

void TPreviewForm::LastPageSpeedClick() {
  // max keeps page 0 when nothing was recorded.
  GoToPage(std::max(LastPage() - 1, 0));
  UpdateNavigation();
}

void TPreviewForm::PrevPageButClick() {
  // In two-page mode steps back a pair: FCurPage 3 goes to 1, while FCurPage 1 goes to max(0, 0) =
  // 0.
  GoToPage(TwoPages() && FCurPage > 1 ? FCurPage - 2 : std::max(FCurPage - 1, 0));
  UpdateNavigation();
}

void TPreviewForm::NextPageButClick() {
  // With 5 pages in two-page mode, FCurPage 2 goes to 4; FCurPage 3 goes one page to 4, since 5 <
  // 5 fails.
  GoToPage(TwoPages() && FCurPage + 2 < LastPage() ? FCurPage + 2 : FCurPage + 1);
  UpdateNavigation();
}

void TPreviewForm::edPageIndexChange() {
  int n = 0;
  // Text that is no integer leaves the current page unchanged, so a half-typed or empty field is
  // ignored.
  if (!TryStrToInt(UString(reinterpret_cast<const char16_t*>(edPageIndex->text().utf16()), edPageIndex->text().size()),
                   n))
    return;
  // A number past the end is cut to the last page and written back: 9 with 5 pages shows 5 and
  // opens index 4.
  if (n - 1 >= LastPage()) {
    n = LastPage();
    edPageIndex->setText(ToQ(IntToStr(n)));
  }
  GoToPage(n - 1);
  UpdateNavigation();
}

void TPreviewForm::FormMouseWheel(int WheelDelta) {
  // The isEnabled checks stop the wheel at the first and last page.
  if (WheelDelta >= 1 && NextPageBut->isEnabled())
    NextPageButClick();
  else if (WheelDelta <= -1 && PrevPageBut->isEnabled())
    PrevPageButClick();
}

// ---- Layout --------------------------------------------------------------------------------------

double TPreviewForm::ScaleOfZoomIndex(int Index) const {
  // Without a printer or usable paper metrics the scale is 1.
  if (!MFPrinter || MFPrinter->PixelsPerInchX() <= 0 || MFPrinter->PaperWidth() <= 0) return 1;
  // Paper size in inches: printer pixels divided by printer pixels per inch.
  const double paperW = static_cast<double>(MFPrinter->PaperWidth()) / MFPrinter->PixelsPerInchX();
  const double paperH = static_cast<double>(MFPrinter->PaperHeight()) / MFPrinter->PixelsPerInchY();
  switch (Index) {
    case 0:
      // Viewport height less the 10 px border above and below, in screen inches, over paper
      // height: 820 px at 96 PPI on 11 in paper gives (800 / 96) / 11 ≈ 0.76.
      return (ScrollBox1->viewport()->height() - 20) / static_cast<double>(FormPPI()) / paperH;
    case 1:
      return (ScrollBox1->viewport()->width() - 20) / static_cast<double>(FormPPI()) / paperW;
    case 2:
      // Index 2 keeps the scale the zoom tool set last.
      return Zoom;
    default:
      return Index >= 3 && Index <= 11 ? kZoomScales[Index - 3] : 1;
  }
}

void TPreviewForm::ScrollBox1Resize() {
  // FInLayout blocks a nested call while widgets are being resized; with no printer nothing is
  // laid out.
  if (FInLayout || !MFPrinter) return;
  FInLayout = true;
  if (ZoomBox->currentIndex() < 0) ZoomBox->setCurrentIndex(0);
  const int index = ZoomBox->currentIndex();
  FitPageBut->setChecked(index == 0);
  FitWidthBut->setChecked(index == 1);
  // The floor of 0.01 keeps page sizes positive when the viewport is smaller than the margins.
  const double scale = std::max(ScaleOfZoomIndex(index), 0.01);
  // Only fit-page may show two pages; any other scale drops back to single-page mode, which
  // TwoPages reads below.
  if (index != 0) OnePageBut->setChecked(true);
  const int ppiX = std::max(MFPrinter->PixelsPerInchX(), 1), ppiY = std::max(MFPrinter->PixelsPerInchY(), 1);
  // Paper inches times screen PPI times scale: 6600 px at 600 PPI is 11 in, which at 96 PPI and
  // scale 1 gives 1056 px.
  const int ph = static_cast<int>(FormPPI() * scale * MFPrinter->PaperHeight() / ppiY);
  const int pw = static_cast<int>(FormPPI() * scale * MFPrinter->PaperWidth() / ppiX);
  const bool two = TwoPages();
  PagePanel2->setVisible(two);
  // Each page takes its width plus a 20 px gap.
  const int w = pw + 20 + (two ? pw + 20 : 0);
  const int h = ph + 20;
  const QSize client = ScrollBox1->viewport()->size();
  // When the pages fit, the container is one pixel smaller than the viewport so it needs no scroll
  // bar; otherwise it takes the full page size and scrolls.
  const int contH = h < client.height() ? client.height() - 1 : h;
  const int contW = w < client.width() ? client.width() - 1 : w;
  ContainerPanel->resize(contW, contH);
  // Centred when there is room, otherwise 10 px from the top edge.
  const int top = ph + 20 < contH ? contH / 2 - ph / 2 : 10;
  // (w − 20) leaves out the gap after the last page, so the pages themselves are centred.
  const int left = w < contW ? contW / 2 - (w - 20) / 2 : 10;
  PagePanel1->setGeometry(left, top, pw, ph);
  PagePanel2->setGeometry(left + pw + 20, top, pw, ph);
  PB1->setGeometry(0, 0, pw, ph);
  PB2->setGeometry(0, 0, pw, ph);
  // Stored so zoom-tool clicks and index 2 continue from the scale now shown.
  Zoom = scale;
  ZoomLabel->setText(ToQ(Format(u"%1.0n", {scale * 100})) + QStringLiteral("%"));
  FInLayout = false;
}

void TPreviewForm::ZoomBoxChange() {
  // Run twice: the first pass may show or hide scroll bars, changing the viewport size that the
  // fit modes read, and the second pass lays out for that size.
  ScrollBox1Resize();
  ScrollBox1Resize();
}

void TPreviewForm::FitPageButClick() {
  // setCurrentIndex emits no activated signal, so the layout is triggered by hand.
  ZoomBox->setCurrentIndex(0);
  ZoomBoxChange();
}

void TPreviewForm::FitWidthButClick() {
  ZoomBox->setCurrentIndex(1);
  ZoomBoxChange();
}

void TPreviewForm::TwoPageButClick() {
  TwoPageBut->setChecked(true);
  // Two pages are kept only at index 0, so the mode switches to fit page before laying out.
  ZoomBox->setCurrentIndex(0);
  ScrollBox1Resize();
  // Both views repaint since view 1 draws a page only in two-page mode.
  PB1->update();
  PB2->update();
}

void TPreviewForm::OnePageButClick() {
  OnePageBut->setChecked(true);
  ZoomBox->setCurrentIndex(0);
  ScrollBox1Resize();
}

void TPreviewForm::GridButClick() {
  // Painting reads GridBut's state, so a repaint is all the toggle needs.
  PB1->update();
  PB2->update();
}

// ---- Page views ----------------------------------------------------------------------------------

void TPreviewForm::PBPaint(int View, QPainter& Canvas, QSize ViewSize) {
  if (!MFPrinter || MFPrinter->PaperWidth() <= 0 || MFPrinter->PaperHeight() <= 0) return;
  Canvas.fillRect(QRect(QPoint(0, 0), ViewSize), Qt::white);
  // View 1 shows the page after the current one, and only in two-page mode when that page exists.
  const int page = View == 0 ? FCurPage : FCurPage + 1;
  const bool shown = View == 0 ? FCurPage < LastPage() : TwoPages() && FCurPage + 1 < LastPage();
  // Factors from printer pixels to view pixels, so the recorded page, in printer units, fills the
  // box.
  const double sx = static_cast<double>(ViewSize.width()) / MFPrinter->PaperWidth();
  const double sy = static_cast<double>(ViewSize.height()) / MFPrinter->PaperHeight();
  // page >= 0 keeps a negative page index away from GetMetaFile.
  if (shown && page >= 0) {
    Canvas.save();
    Canvas.scale(sx, sy);
    // The recording is shifted by the printer's offsets before it is drawn.
    Canvas.translate(MFPrinter->OffsetX(), MFPrinter->OffsetY());
    Canvas.drawPicture(0, 0, MFPrinter->GetMetaFile(page));
    Canvas.restore();
  }
  if (!GridBut->isChecked()) return;
  // A centimetre grid over the whole sheet.
  Canvas.save();
  Canvas.scale(sx, sy);
  // Width 0 makes a cosmetic pen, one screen pixel wide whatever the scale.
  Canvas.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0));
  const double ppiX = MFPrinter->PixelsPerInchX(), ppiY = MFPrinter->PixelsPerInchY();
  // Number of whole centimetres across: 4960 px at 600 PPI is 8.27 in, 21.0 cm, so 21 lines.
  const int nx = static_cast<int>(std::nearbyint(MFPrinter->PaperWidth() / ppiX * 2.54));
  const int ny = static_cast<int>(std::nearbyint(MFPrinter->PaperHeight() / ppiY * 2.54));
  for (int i = 1; i <= nx; ++i) {
    // Line i lies i cm from the left edge in printer pixels: at 600 PPI, i = 1 gives 236.
    const int x = static_cast<int>(std::nearbyint(i * ppiX / 2.54));
    Canvas.drawLine(x, 0, x, MFPrinter->PaperHeight());
  }
  for (int j = 1; j <= ny; ++j) {
    const int y = static_cast<int>(std::nearbyint(j * ppiY / 2.54));
    Canvas.drawLine(0, y, MFPrinter->PaperWidth(), y);
  }
  Canvas.restore();
}

// ---- Zoom and hand tools -------------------------------------------------------------------------

void TPreviewForm::PB1MouseDown(Qt::MouseButton Button, int X, int Y) {
  if (ZoomCursorBut->isChecked()) {
    // Click position as a fraction of the page, so after zooming the same point can be scrolled to
    // the centre.
    const float fx = static_cast<float>(X) / std::max(PagePanel1->width(), 1);
    const float fy = static_cast<float>(Y) / std::max(PagePanel1->height(), 1);
    // Left zooms in by 1.5 while below 20, right zooms out while above 0.1; other buttons only
    // switch to index 2.
    if (Button == Qt::LeftButton && Zoom < 20)
      Zoom *= 1.5;
    else if (Button == Qt::RightButton && Zoom > 0.1)
      Zoom /= 1.5;
    // Index 2 makes ScrollBox1Resize use the new Zoom instead of a fit or fixed scale.
    ZoomBox->setCurrentIndex(2);
    ScrollBox1Resize();
    // With fx 0.5 and a page now 1200 px wide, the bar moves to 600 minus half the scroll area's
    // width, putting the clicked spot in the middle.
    ScrollBox1->horizontalScrollBar()->setValue(static_cast<int>(PagePanel1->width() * fx) - ScrollBox1->width() / 2);
    ScrollBox1->verticalScrollBar()->setValue(static_cast<int>(PagePanel1->height() * fy) - ScrollBox1->height() / 2);
  } else {
    // Hand tool: remember the press point for the drag.
    DownX = X;
    DownY = Y;
    Moving = true;
  }
}

void TPreviewForm::PB1MouseMove(int X, int Y) {
  if (!Moving) return;
  // DownX stays fixed: PB1 moves with the scrolled page, so once the page has followed the pointer
  // X equals DownX again and the step becomes zero.
  ScrollBox1->horizontalScrollBar()->setValue(ScrollBox1->horizontalScrollBar()->value() + DownX - X);
  ScrollBox1->verticalScrollBar()->setValue(ScrollBox1->verticalScrollBar()->value() + DownY - Y);
}

void TPreviewForm::PB1MouseUp() { Moving = false; }

// ---- Printing ------------------------------------------------------------------------------------

void TPreviewForm::PrintButClick() {
  QPrintDialog dialog(&PlatformPrinter(), this);
  // 9999 is the upper bound used for printing everything; the dialog starts with pages 1 to 1
  // filled in.
  dialog.setMinMax(1, 9999);
  dialog.setFromTo(1, 1);
  dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile);
  if (dialog.exec() != QDialog::Accepted) return;
  const bool range = dialog.printRange() == QAbstractPrintDialog::PageRange;
  TPrnStatusForm status(this);
  bool abort = false;
  // Prints from the hidden viewer, not from the recorded preview pages.
  status.DoPrint(Viewer, range ? dialog.fromPage() : 1, range ? dialog.toPage() : 9999, abort);
}

void TPreviewForm::BitBtn1Click() {
  QPageSetupDialog dialog(&PlatformPrinter(), this);
  // Only the shared printer's settings change here; the recorded preview pages are not redone.
  dialog.exec();
}
