// The viewer control: layout at the widget's width, scroll bars, painting with the page
// background, scrolling by keys and wheel, and Position values that survive a relayout.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "html/model/borders.h"
#include "html/model/gifimage.h"
#include "html/model/imagedraw.h"
#include "html/viewer/htmlparser.h"
#include "html/viewer/htmlview.h"
#include "platform/rtl.h"
#include "html/viewer/measurecanvas.h"

namespace {

constexpr int kMaxScrollWidth = 6000;    // the document width the horizontal bar covers at most
constexpr int kShortDocument = 10000;    // sources shorter than this are laid out at full width first
constexpr int kPositionSectionShift = 16;  // Position: section index + 1 in the high 16 bits
constexpr int kPositionOffsetMax = 0xFFFF;  // and the offset into that section in the low 16 bits

// Virtual key codes of the keys that scroll.
constexpr Word kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25,
               kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

// The virtual key of a Qt key; 0 for keys that don't scroll.
Word VirtualKeyOf(int Key) {
  switch (Key) {
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_PageUp: return kVkPrior;
    case Qt::Key_PageDown: return kVkNext;
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    default: return 0;
  }
}

QColor ToQColor(TColor C) {
  const TColor rgb = ColorToRGB(C);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
}

// One coordinate of a background position (X for the horizontal record, Y for the vertical).
int PlaceBackground(const PositionRec& P, int XOff, int YOff, int AreaWidth, int AreaHeight, int ImgW, int ImgH,
                    bool Horizontal) {
  switch (P.PosType) {
    case pTop:
      return -YOff;
    case pCenter:
      return Horizontal ? AreaWidth / 2 - ImgW / 2 - XOff : AreaHeight / 2 - ImgH / 2 - YOff;
    case pBottom:
      return AreaHeight - ImgH - YOff;
    case pLeft:
      return -XOff;
    case pRight:
      return AreaWidth - ImgW - XOff;
    case PPercent:
      return Horizontal ? (AreaWidth - ImgW) * P.Value / 100 - XOff : (AreaHeight - ImgH) * P.Value / 100 - YOff;
    case pDim:
    default:
      return P.Value - (Horizontal ? XOff : YOff);
  }
}

// The first tile start at or before Low and the end of the tiling; one tile when not repeated.
void TileRange(bool Repeat, int Low, int High, int Size, int& Start, int& End) {
  if (Repeat && Size > 0) {
    if (Start < Low)
      Start += ((Low - Start) / Size) * Size;
    else if (Start > Low)
      Start -= ((Start - Low) / Size) * Size + Size;
    End = High;
  } else {
    End = (Start <= High && Start + Size >= Low) ? Start + 1 : Start;
  }
}

void DrawTile(QPainter& Canvas, TObject* Image, TObject* Mask, int X, int Y, int W, int H) {
  if (auto* bitmap = dynamic_cast<QImage*>(Image)) {
    if (auto* mask = dynamic_cast<QImage*>(Mask))
      DrawMaskedBitmap(Canvas, X, Y, W, H, *bitmap, *mask, 0, 0);
    else
      Canvas.drawImage(QRect(X, Y, W, H), *bitmap);
  } else if (auto* gp = dynamic_cast<TGpImage*>(Image)) {
    StretchDrawGpImage(Canvas, *gp, X, Y, W, H);
  } else if (auto* gif = dynamic_cast<TGIFImage*>(Image)) {
    gif->Draw(Canvas, X, Y, W, H);
  }
}

}  // namespace

TBackgroundLocation CalcBackgroundLocation(const PtPositionRec& PRec, const QRect& R, int XOff, int YOff,
                                           int AreaWidth, int AreaHeight, int ImgW, int ImgH) {
  TBackgroundLocation L;
  L.X = PlaceBackground(PRec[1], XOff, YOff, AreaWidth, AreaHeight, ImgW, ImgH, true);
  L.Y = PlaceBackground(PRec[2], XOff, YOff, AreaWidth, AreaHeight, ImgW, ImgH, false);
  TileRange(PRec[2].RepeatD, R.top(), R.top() + R.height(), ImgH, L.Y, L.Y2);
  TileRange(PRec[1].RepeatD, R.left(), R.left() + R.width(), ImgW, L.X, L.X2);
  return L;
}

// ---- Paint panel -------------------------------------------------------------------------------

void TPaintPanel::paintEvent(QPaintEvent* Event) {
  if (FViewer->HasState(vsDontDraw) || Canvas2) return;
  QPainter painter(this);
  const QRect r = Event->rect();
  Canvas2 = &painter;
  PaintRect = r;
  try {
    FViewer->UpdateBorder();
    FViewer->DrawBackground(painter, r);
    FViewer->PanelPaint(painter);
    DrawFocusFrame(painter);
  } catch (...) {
    Canvas2 = nullptr;
    PaintRect = QRect();
    throw;
  }
  Canvas2 = nullptr;
  PaintRect = QRect();
}

void TPaintPanel::mousePressEvent(QMouseEvent* Event) {
  FViewer->PanelMouseDown(Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                          Event->position().toPoint().y());
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* Event) {
  FViewer->PanelMouseMove(Event->buttons(), Event->modifiers(), Event->position().toPoint().x(),
                          Event->position().toPoint().y());
}

// A click on a link may load a file that isn't there: the user is told, the page stays (an
// exception must not leave an event handler).
void TPaintPanel::mouseReleaseEvent(QMouseEvent* Event) {
  try {
    FViewer->PanelMouseUp(Event->button(), Event->modifiers(), Event->position().toPoint().x(),
                          Event->position().toPoint().y());
  } catch (const Exception& E) {
    QMessageBox::critical(FViewer, QApplication::applicationDisplayName(),
                          QString::fromUtf16(E.Message().data(), static_cast<qsizetype>(E.Message().size())));
  }
}

void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton)
    FViewer->PanelDoubleClick(Event->modifiers(), Event->position().toPoint().x(), Event->position().toPoint().y());
}

void TPaintPanel::wheelEvent(QWheelEvent* Event) {
  if (FViewer->DoMouseWheel(Event->modifiers(), Event->angleDelta().y()))
    Event->accept();
  else
    Event->ignore();
}

// ---- Frame -------------------------------------------------------------------------------------

void THtmlViewer::UpdateBorder() {
  const bool shown = (hasFocus() && FBorderStyle == htFocused) || FBorderStyle == htSingle;
  if (shown == FFrameShown) return;
  FFrameShown = shown;
  update();
  PaintPanel->update();
}

void THtmlViewer::focusInEvent(QFocusEvent* Event) {
  THtmlViewerBase::focusInEvent(Event);
  UpdateBorder();
}

void THtmlViewer::focusOutEvent(QFocusEvent* Event) {
  THtmlViewerBase::focusOutEvent(Event);
  UpdateBorder();
}

// The single frame lies in the room the layout keeps free around the document.
void THtmlViewer::paintEvent(QPaintEvent* Event) {
  (void)Event;
  if (BorderWidth() == 0 || !FFrameShown) return;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

// The focus frame is drawn over the document's edge, so that focusing moves nothing.
void TPaintPanel::DrawFocusFrame(QPainter& Painter) {
  if (!FViewer->FrameShown() || FViewer->GetBorderStyle() != htFocused) return;
  Painter.setPen(palette().color(QPalette::WindowText));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(0, 0, width() - 1, height() - 1);
}

// ---- Layout ------------------------------------------------------------------------------------

void THtmlViewer::LayoutPass(int Width) {
  TMeasureCanvas canvas;
  ScrollWidth = 0;
  int curs = 0;
  FMaxVertical = FSectionList->DoLogic(canvas.Get(), 0, Width, height() - BorderWidth(), 0, ScrollWidth, curs);
}

void THtmlViewer::LayoutDocument() {
  const bool wasDontDraw = HasState(vsDontDraw);
  SetViewerStateBit(vsDontDraw, true);
  try {
    try {
      LayoutPasses();
    } catch (...) {
      // A page whose layout fails (hostile markup that exhausts memory, say) is shown as its
      // text; should even that fail, the viewer shows an empty page rather than end.
      FSectionList->Clear();
      ApplyFonts();
      try {
        ParsePlainText(FDocumentSource, FSectionList.get());
        LayoutPasses();
      } catch (...) {
        FSectionList->Clear();
        ApplyFonts();
        LayoutPasses();
      }
    }
  } catch (...) {
    SetViewerStateBit(vsDontDraw, wasDontDraw);
    throw;
  }
  SetViewerStateBit(vsDontDraw, wasDontDraw);
}

void THtmlViewer::LayoutPasses() {
  const int B = BorderWidth();
  const int W = width() - B, H = height() - B;
  const bool showV = FOptions & HtOpt(htShowVScroll);
  if (FScrollBars == ssNone || FScrollBars == ssHorizontal) {
    LayoutPass(W);
  } else if (!showV && FDocumentSource.size() < static_cast<std::size_t>(kShortDocument)) {
    // A short document: full width first, narrower only when the bar turns out needed.
    LayoutPass(W);
    auto needed = [&](int CompareWidth) {
      return FMaxVertical > H ||
             (FScrollBars == ssBoth && FMaxVertical >= H - sbWidth && ScrollWidth > CompareWidth);
    };
    if (needed(W - sbWidth)) {
      LayoutPass(W - sbWidth);
      if (!needed(W)) LayoutPass(W);
    }
  } else {
    LayoutPass(W - sbWidth);
  }
  ArrangeScrollBars();
}

void THtmlViewer::ArrangeScrollBars() {
  ScrollWidth = std::min(ScrollWidth, kMaxScrollWidth);
  // The frame's room: B in all, C on each side.
  const int B = BorderWidth(), C = B / 2;
  const int W = width() - B, H = height() - B;
  const bool showV = FOptions & HtOpt(htShowVScroll);
  // 1. Which bars are shown?
  bool V = false, Hz = false, V0 = false;
  if ((!showV && H >= FMaxVertical && W >= ScrollWidth) || FScrollBars == ssNone) {
  } else if (FScrollBars == ssHorizontal) {
    Hz = W < ScrollWidth;
  } else {
    V0 = FMaxVertical >= H ||
         (FScrollBars == ssBoth && FMaxVertical >= H - sbWidth && W - sbWidth < ScrollWidth);
    Hz = FScrollBars == ssBoth && (W < ScrollWidth || ((V0 || showV) && W - sbWidth < ScrollWidth));
    V = V0 || showV;
  }
  // 2. The panel gets what the bars and the frame leave.
  const int PW = (V || (showV && (FScrollBars == ssVertical || FScrollBars == ssBoth))) ? W - sbWidth : W;
  const int PH = Hz ? H - sbWidth : H;
  PaintPanel->setGeometry(C, C, std::max(PW, 0), std::max(PH, 0));
  // 3. The bars.
  HScrollBar->setVisible(Hz);
  HScrollBar->setGeometry(C, C + H - sbWidth, std::max(PW, 0), sbWidth);
  HScrollBar->setPageStep(std::max(1, PW - 20));
  HScrollBar->setRange(0, std::max(0, std::max(PW, ScrollWidth) - PaintPanel->width()));
  VScrollBar->setGeometry(C + W - sbWidth, C, sbWidth, std::max(PH, 0));
  VScrollBar->setPageStep(std::max(1, PaintPanel->height() - VScrollBar->singleStep()));
  if (showV) {
    VScrollBar->setVisible(FScrollBars == ssVertical || FScrollBars == ssBoth);
    VScrollBar->setEnabled(V0);
  } else {
    VScrollBar->setVisible(V);
  }
  const QSignalBlocker block(VScrollBar);
  VScrollBar->setRange(0, std::max(0, FMaxVertical - PaintPanel->height()));
}

void THtmlViewer::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (HasState(vsCreating)) return;
  if (HasState(vsProcessing))
    ArrangeScrollBars();
  else
    Relayout();
  if (FMaxVertical < PaintPanel->height())
    SetPosition(0);
  else
    ScrollTo(VScrollBar->value());
  HScrollTo(HScrollBar->value());
}

void THtmlViewer::Relayout() {
  if (HasState(vsProcessing)) return;
  SetProcessing(true);
  try {
    const int pos = GetPosition();
    FSectionList->ProgressStart = 0;
    htProgressInit();
    LayoutDocument();
    SetPosition(pos);
  } catch (...) {
    htProgressEnd();
    SetProcessing(false);
    throw;
  }
  htProgressEnd();
  SetProcessing(false);
}

// ---- Painting ----------------------------------------------------------------------------------

void THtmlViewer::PanelPaint(QPainter& Canvas) {
  if (HasState(vsDontDraw)) return;
  // Only the lines of the area being painted are drawn (all of them outside a panel paint).
  QRect area(0, 1, PaintPanel->width(), PaintPanel->height() - 1);
  const QRect exposed = PaintPanel->PaintRect;
  if (exposed.isValid()) {
    const int top = std::max(area.top(), exposed.top());
    const int bottom = std::min(area.bottom(), exposed.bottom());
    area = QRect(0, top, area.width(), std::max(0, bottom - top + 1));
  }
  FSectionList->Draw(&Canvas, area, kMaxScrollWidth, -HScrollBar->value(), 0, 0, 0);
}

void THtmlViewer::DrawBackground(QPainter& Canvas, const QRect& R) {
  if (FSectionList->Printing) return;
  Canvas.fillRect(R, ToQColor(FSectionList->BackGround));
  TObject* image = FSectionList->BackgroundBitmap;
  if (!FSectionList->ShowImages || !image) {
    SetViewerStateBit(vsBGFixed, false);
    return;
  }
  const int imgW = GetAnyImageWidth(image), imgH = GetAnyImageHeight(image);
  if (imgW <= 0 || imgH <= 0) return;
  const PtPositionRec prec = FSectionList->BackgroundPRec;
  const bool fixed = prec[1].Fixed;
  SetViewerStateBit(vsBGFixed, fixed);
  const int xOff = fixed ? 0 : HScrollBar->value();
  const int yOff = fixed ? 0 : FSectionList->YOff;
  const int areaW = fixed ? PaintPanel->width() : std::max(HScrollBar->maximum() + PaintPanel->width(), PaintPanel->width());
  const int areaH = fixed ? PaintPanel->height() : std::max(PaintPanel->height(), FMaxVertical);
  const TBackgroundLocation L = CalcBackgroundLocation(prec, R, xOff, yOff, areaW, areaH, imgW, imgH);
  // A strip one pixel wide or high is drawn stretched over the area instead of pixel by pixel.
  const bool strip = imgW == 1 || imgH == 1;
  const int tileW = strip && imgW == 1 ? std::max(L.X2 - L.X, 1) : imgW;
  const int tileH = strip && imgH == 1 ? std::max(L.Y2 - L.Y, 1) : imgH;
  for (int y = L.Y; y < L.Y2; y += tileH)
    for (int x = L.X; x < L.X2; x += tileW) DrawTile(Canvas, image, FSectionList->BackgroundMask, x, y, tileW, tileH);
}

// ---- Scrolling ---------------------------------------------------------------------------------

void THtmlViewer::ScrollTo(int Y) {
  Y = std::max(0, std::min(Y, FMaxVertical - PaintPanel->height()));
  {
    const QSignalBlocker block(VScrollBar);
    VScrollBar->setValue(Y);
  }
  const int oldY = FSectionList->YOff;
  FSectionList->SetYOffset(Y);
  MoveView(oldY - Y);
}

// What stays in view is moved by Dy and only the uncovered strip is painted. The whole view is
// painted instead when the background stays put, when child widgets (fields, panels) would have
// to follow, when animated images run (they are found by the paint of the whole view), and for
// jumps of a view's height or more.
void THtmlViewer::MoveView(int Dy) {
  const int h = PaintPanel->height();
  const bool moveContents = Dy != 0 && std::abs(Dy) < h && !HasState(vsBGFixed) && PaintPanel->isVisible() &&
                            FSectionList->FormControlList->Count() == 0 && FSectionList->PanelList->Count() == 0 &&
                            FSectionList->AGifList->Count() == 0;
  if (!moveContents) {
    PaintPanel->update();
    return;
  }
  PaintPanel->scroll(0, Dy, PaintPanel->rect());
  // The focus frame's top and bottom lines moved with the contents.
  if (FFrameShown && FBorderStyle == htFocused) {
    const int strip = std::abs(Dy) + 1;
    PaintPanel->update(0, 0, PaintPanel->width(), strip);
    PaintPanel->update(0, h - strip, PaintPanel->width(), strip);
  }
}

void THtmlViewer::HScrollTo(int X) {
  X = std::max(0, std::min(X, HScrollBar->maximum()));
  HScrollBar->setValue(X);
  PaintPanel->update();
}

int THtmlViewer::GetVScrollBarPosition() const { return VScrollBar->value(); }

void THtmlViewer::SetVScrollBarPosition(int Value) {
  Value = std::max(0, std::min(Value, FMaxVertical - PaintPanel->height()));
  if (Value != VScrollBar->value() || Value != FSectionList->YOff) ScrollTo(Value);
}

int THtmlViewer::GetVScrollBarRange() const { return FMaxVertical - PaintPanel->height(); }
int THtmlViewer::GetHScrollBarPosition() const { return HScrollBar->value(); }
void THtmlViewer::SetHScrollBarPosition(int Value) { HScrollTo(Value); }
int THtmlViewer::GetHScrollBarRange() const { return HScrollBar->maximum(); }

int THtmlViewer::GetPosition() {
  const int P = VScrollBar->value();
  int top = 0, index = 0;
  // An offset beyond 16 bits would wrap around to near the section's top: it stops at the
  // largest one instead, so the view comes back as close as the value can say.
  if (FSectionList->FindSectionAtPosition(P, top, index))
    return ((index + 1) << kPositionSectionShift) + std::min(P - top, kPositionOffsetMax);
  return P;
}

void THtmlViewer::SetPosition(int Value) {
  const int section = static_cast<int>(static_cast<unsigned>(Value) >> kPositionSectionShift);
  if (section == 0) {
    ScrollTo(Value);
    return;
  }
  const int index = section - 1;
  if (index < FSectionList->PositionList->Count())
    ScrollTo(static_cast<TSectionBase*>(FSectionList->PositionList->Get(index))->GetYPosition() + (Value & kPositionOffsetMax));
}

bool THtmlViewer::PositionTo(UString Dest) {
  if (Dest.empty()) return false;
  if (Dest[0] == u'#') Dest.erase(0, 1);
  const int i = FNameList->IndexOf(AnsiUpperCase(Dest));
  if (i < 0) return false;
  if (auto* obj = dynamic_cast<TIDObject*>(FNameList->GetObject(i))) ScrollTo(obj->GetYPosition());
  HScrollTo(0);
  AddVisitedLink(FCurrentFile + u"#" + Dest);
  return true;
}

void THtmlViewer::KeyDown(Word& Key, TShiftState Shift) {
  if (HasState(vsMiddleScrollOn)) {
    SetViewerStateBit(vsMiddleScrollOn, false);
    SetViewerStateBit(vsMouseScrolling, false);
    AutoScrollTimer.stop();
    PaintPanel->setCursor(FCursor);
    return;
  }
  const Qt::KeyboardModifiers mods = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool plain = mods == Qt::NoModifier;
  const int P = VScrollBar->value();
  const int large = VScrollBar->pageStep(), small = VScrollBar->singleStep();
  int pos = P;
  switch (Key) {
    case kVkSpace:
      if (plain) pos = P + large;
      if (mods == Qt::ShiftModifier) pos = P - large;
      break;
    case kVkPrior:
      if (plain) pos = P - large;
      break;
    case kVkNext:
      if (plain) pos = P + large;
      break;
    case kVkEnd:
      if (mods == Qt::ControlModifier) pos = FMaxVertical;
      break;
    case kVkHome:
      if (mods == Qt::ControlModifier) pos = 0;
      break;
    case kVkUp:
      if (plain) pos = P - small;
      break;
    case kVkDown:
      if (plain) pos = P + small;
      break;
    default:
      break;
  }
  pos = std::max(0, std::min(pos, FMaxVertical - PaintPanel->height()));
  if (pos != P) ScrollTo(pos);
  // Left and right move the horizontal position.
  if (plain && (Key == kVkLeft || Key == kVkRight))
    HScrollTo(HScrollBar->value() + (Key == kVkLeft ? -HScrollBar->singleStep() : HScrollBar->singleStep()));
}

void THtmlViewer::keyPressEvent(QKeyEvent* Event) {
  Word key = VirtualKeyOf(Event->key());
  if (key == 0) {
    QWidget::keyPressEvent(Event);
    return;
  }
  KeyDown(key, Event->modifiers());
}

bool THtmlViewer::DoMouseWheel(TShiftState Shift, int WheelDelta) {
  (void)Shift;
  if (FOptions & HtOpt(htNoWheelMouse)) return false;
  const int lines = QApplication::wheelScrollLines();
  const int pos = VScrollBar->value();
  if (lines > 0)
    SetVScrollBarPosition(WheelDelta > 0 ? pos - 16 * lines : pos + 16 * lines);
  else
    SetVScrollBarPosition(pos - WheelDelta / 2);
  return true;
}

void THtmlViewer::wheelEvent(QWheelEvent* Event) {
  if (DoMouseWheel(Event->modifiers(), Event->angleDelta().y()))
    Event->accept();
  else
    Event->ignore();
}
