// Printing and print preview of the viewer: a printing copy of the document root is laid out
// once at the printable width in logical units of 1/ScreenPPI inch and then drawn page by page,
// each page clipped to the printable area, with white over what the page cut off below its last
// complete line, repeated table parts and the host's header and footer.
#include <QApplication>
#include <QImage>
#include <QPicture>
#include <algorithm>
#include <climits>
#include <cmath>

#include "html/viewer/htmlview.h"
#include "platform/gui/guiplatform.h"
#include "platform/rtl.h"

namespace {

// The geometry of one print job: device values in printer pixels, logical values in 1/ScreenPPI
// inch.
struct TPageGeometry {
  int LogPixX = 0, LogPixY = 0, ScreenPPI = 96;
  int PageWidth = 0, PageHeight = 0;  // printable area, printer pixels
  int Left = 0, Top = 0, DW = 0, DH = 0;
  int LX = 0, LW = 0, LT = 0, LH = 0, PH = 0, PW = 0;

  // The logical rectangle between the margins, from (LX, LT) to (LX + LW - 1, LT + LH - 1), so it
  // is exactly LW wide and LH tall.
  QRect R() const { return QRect(QPoint(LX, LT), QPoint(LX + LW - 1, LT + LH - 1)); }
  // A device rectangle from its edges.
  static QRect Edges(int L, int T, int Rt, int B) { return QRect(QPoint(L, T), QPoint(Rt - 1, B - 1)); }
};

// The raw values read from a real printer or the preview printer: pixels per inch, printable area,
// paper size and the unprintable offsets at left and top, all in device pixels.
struct TPrinterCaps {
  int LogPixX, LogPixY, PageWidth, PageHeight, PaperWidth, PaperHeight, OffX, OffY;
};

// Margins arrive in centimetres and become printer pixels as cm / 2.54 * dpi, less the strip the
// device cannot print anyway. For example, a 2 cm left margin at 600 dpi with OffX 50 gives Left =
// 472 - 50 = 422 pixels. MulDiv(422, 96, 600) then gives LX of about 67.5 logical units.
TPageGeometry CalcGeometry(const TPrinterCaps& P, int ScreenPPI, double MarginLeft, double MarginRight,
                           double MarginTop, double MarginBottom) {
  TPageGeometry G;
  G.LogPixX = P.LogPixX;
  G.LogPixY = P.LogPixY;
  G.ScreenPPI = ScreenPPI;
  G.PageWidth = P.PageWidth;
  G.PageHeight = P.PageHeight;
  // The unprintable strip right of the printable area is what the paper has beyond offset plus
  // printable width, clamped at 0.
  const int rightEdge = std::max(0, P.PaperWidth - P.PageWidth - P.OffX);
  const int bottomEdge = std::max(0, P.PaperHeight - P.PageHeight - P.OffY);
  G.Left = static_cast<int>(MarginLeft / 2.54 * P.LogPixX) - P.OffX;
  const int right = static_cast<int>(MarginRight / 2.54 * P.LogPixX) - rightEdge;
  G.Top = static_cast<int>(MarginTop / 2.54 * P.LogPixY) - P.OffY;
  const int bottom = static_cast<int>(MarginBottom / 2.54 * P.LogPixY) - bottomEdge;
  // DW and DH are what remains of the printable area once both margin remainders are taken off.
  G.DW = P.PageWidth - (G.Left + right);
  G.DH = P.PageHeight - (G.Top + bottom);
  G.LX = MulDiv(G.Left, ScreenPPI, P.LogPixX);
  G.LW = MulDiv(G.DW, ScreenPPI, P.LogPixX);
  G.LT = MulDiv(G.Top, ScreenPPI, P.LogPixY);
  G.LH = MulDiv(G.DH, ScreenPPI, P.LogPixY);
  // PH and PW cover the whole printable area, so header and footer handlers also get the room
  // outside the margins.
  G.PH = MulDiv(P.PageHeight, ScreenPPI, P.LogPixY);
  G.PW = MulDiv(P.PageWidth, ScreenPPI, P.LogPixX);
  return G;
}

// Logical units with the window origin at (OrgX, OrgY).
void SetMapping(QPainter& C, const TPageGeometry& G, int OrgX, int OrgY) {
  QTransform t;
  // Qt applies the later translate first, so a logical point p lands at (p - Org) * LogPix /
  // ScreenPPI. The logical point (OrgX, OrgY) therefore falls on the device origin.
  t.scale(static_cast<double>(G.LogPixX) / G.ScreenPPI, static_cast<double>(G.LogPixY) / G.ScreenPPI);
  t.translate(-OrgX, -OrgY);
  C.setTransform(t);
}

// Clips to a rectangle in printer pixels, whatever the mapping.
void ClipDevice(QPainter& C, const QRect& Device) {
  // The transform is removed only while the clip is set, so Device is read as printer pixels.
  // setClipRect replaces any earlier clip.
  const QTransform t = C.transform();
  C.resetTransform();
  C.setClipRect(Device);
  C.setTransform(t);
}

// Where the sheets of a run go.
class TSheetTarget {
 public:
  virtual ~TSheetTarget() = default;
  // The canvas of a new sheet.
  virtual QPainter* StartSheet() = 0;
  virtual bool SheetStarted() const = 0;
};

class TPrinterTarget : public TSheetTarget {
 public:
  explicit TPrinterTarget(TvwPrinter& P) : FPrinter(P) {}
  QPainter* StartSheet() override {
    // The first sheet begins the document unless the printer is already printing. Every later
    // sheet, or a first sheet on a printer already printing, starts a new page.
    if (!FStarted && !FPrinter.Printing())
      FPrinter.BeginDoc();
    else
      FPrinter.NewPage();
    FStarted = true;
    return FPrinter.Canvas();
  }
  bool SheetStarted() const override { return FStarted; }

 private:
  TvwPrinter& FPrinter;
  bool FStarted = false;
};

class TPreviewTarget : public TSheetTarget {
 public:
  explicit TPreviewTarget(TMetaFilePrinter& P) : FPrinter(P) {}
  QPainter* StartSheet() override {
    // PrintPreview calls BeginDoc itself, so only the second and later sheets add a page here.
    if (FStarted) FPrinter.NewPage();
    FStarted = true;
    return FPrinter.Canvas();
  }
  bool SheetStarted() const override { return FStarted; }

 private:
  TMetaFilePrinter& FPrinter;
  bool FStarted = false;
};

// One run of the page loop over a printing copy of the document.
class TPageLoop {
 public:
  TPageLoop(THtmlViewer& Viewer, TSectionList& Copy, TSheetTarget& Target, const TPageGeometry& G, bool Preview,
            bool NoOutput)
      : FViewer(Viewer), FCopy(Copy), FTarget(Target), G(G), FPreview(Preview), FNoOutput(NoOutput) {}

  // Lays the copy out; the document's height.
  void Layout() {
    // The layout needs only a painter for measuring, so a tiny image serves as the canvas.
    QImage image(4, 4, QImage::Format_RGB32);
    QPainter measure(&image);
    int curs = 0;
    // Laid out once at the printable logical width with the page height LH. This returns the
    // document height and fills FScrollWidth with the widest content.
    FDocHeight = FCopy.DoLogic(&measure, 0, G.LW, G.LH, 0, FScrollWidth, curs);
    // Content wider than the page is printed in side-by-side slices of LW each, using ceiling
    // division. For example, a scroll width of 1500 with LW 700 gives (1500 + 699) / 700 = 3
    // slices.
    FSlices = G.LW > 0 ? std::max(1, (FScrollWidth + G.LW - 1) / G.LW) : 1;
  }

  // Pages FromPage .. ToPage go on sheets; earlier pages are laid out on a scratch canvas only.
  // Page counts from 1 on entry and is the number after the last page on return.
  void Run(int FromPage, int ToPage, int& Page, bool Stop) {
    // The starting geometry and margin are kept so that TakeOverMarginChange can always measure a
    // margin change from the start, never from an earlier change.
    FStartLT = G.LT;
    FStartTop = G.Top;
    FStartDH = G.DH;
    FStartLH = G.LH;
    FStartMargin = FViewer.PrintMarginTop;
    FCurrentMargin = FStartMargin;
    if (FViewer.OnPrintHTMLHeader) FHeaderViewer = CreateHeaderFooterViewer();
    if (FViewer.OnPrintHTMLFooter) FFooterViewer = CreateHeaderFooterViewer();
    int pageBottom = 0, previous = 0;
    while (Page <= ToPage && !Stop) {
      // The document row at pageBottom is shifted to the top margin LT. On the first page this
      // gives an offset of -LT.
      FCopy.SetYOffset(pageBottom - G.LT);
      for (int i = 0; i < FSlices && !Stop; ++i) {
        DrawSlice(i, Page, Page >= FromPage, Stop);
        // In preview each extra slice counts as a page of its own. On paper all slices of a row
        // share one page number.
        if (FPreview && i < FSlices - 1) ++Page;
      }
      // Drawing leaves PageBottom at the page's last complete line, where the next page starts.
      pageBottom = FCopy.PageBottom;
      QApplication::processEvents();
      if (FViewer.OnPageEvent) FViewer.OnPageEvent(&FViewer, Page, Stop);
      // Printing ends at the end of the document, less its margin. It also ends when a page made
      // no progress, which would otherwise repeat the same page without end.
      if (pageBottom >= FDocHeight - FViewer.GetMarginHeight() || pageBottom <= previous) Stop = true;
      previous = pageBottom;
      ++Page;
    }
  }

 private:
  void DrawSlice(int Slice, int Page, bool OnSheet, bool& Stop) {
    // Pages before FromPage are drawn into a throwaway picture, so PageBottom and the table-part
    // state still advance exactly as on paper.
    QPicture scratch;
    QPainter scratchPainter;
    QPainter* C = nullptr;
    if (OnSheet) {
      C = FTarget.StartSheet();
    } else {
      scratchPainter.begin(&scratch);
      C = &scratchPainter;
    }
    C->save();
    // Slice i shows the document from x = i * LW. Shifting the window origin by that amount brings
    // it under the left margin.
    FSliceOffset = Slice * G.LW;
    SetMapping(*C, G, FSliceOffset, 0);
    // The clip reaches one printer pixel above and two pixels right of and below the printable
    // area.
    ClipDevice(*C, TPageGeometry::Edges(G.Left, G.Top - 1, G.Left + G.DW + 2, G.Top + G.DH + 2));
    if (OnSheet && !FNoOutput && (FViewer.GetHtOptions() & HtOpt(htPrintBackground)))
      DrawPrintBackground(*C, QRect(G.LX + FSliceOffset, G.LT, G.LW, G.LH));
    DrawTableParts(*C, G.LX);
    // Clipping is turned off so header and footer handlers can draw in the margins.
    C->setClipping(false);
    DrawHeaderFooter(*C, Page, Stop);
    C->restore();
    // This runs after the header handlers, which may have moved the top margin.
    TakeOverMarginChange();
  }

  void DrawPrintBackground(QPainter& C, const QRect& Area) {
    // The default background colour holds red in the low byte, then green, then blue.
    C.fillRect(Area, QColor(static_cast<int>(FViewer.GetDefBackground() & 0xFF),
                            static_cast<int>((FViewer.GetDefBackground() >> 8) & 0xFF),
                            static_cast<int>((FViewer.GetDefBackground() >> 16) & 0xFF)));
  }

  // Draws one sheet of the copy, in parts while a table repeats its header and footer rows.
  void DrawTableParts(QPainter& C, int X) {
    const QRect R = G.R();
    do {
      TTablePartRec* rec = FViewer.TablePartRec.get();
      // Without a table-part record the page is drawn in one piece.
      const TablePartType part = rec ? rec->TablePart : Normal;
      switch (part) {
        case Normal:
          FCopy.Draw(&C, R, G.LW, X, 0, 0, 0);
          // Everything below the last complete line is whited out, so the partly cut line shows
          // only on the next page.
          WhiteOutPageMargins(C, FCopy.PageBottom - FCopy.YOff);
          break;
        case DoHead: {
          // The head rows' start is placed at the top margin and clipped to PartHeight in printer
          // pixels, converted as logical * LogPixY / ScreenPPI.
          FCopy.SetYOffset(rec->PartStart - G.LT);
          QRect r2 = R;
          r2.setBottom(R.top() + rec->PartHeight - 1);
          ClipDevice(C, TPageGeometry::Edges(G.Left, G.Top, G.Left + G.DW + 2,
                                             MulDiv(r2.bottom() + 1, G.LogPixY, G.ScreenPPI)));
          FCopy.Draw(&C, r2, G.LW, X, 0, 0, 0);
          break;
        }
        case DoBody1:
        case DoBody3: {
          QRect r2 = R;
          // The body continues one unit above where the previous part ended on this page.
          r2.setTop(FCopy.PageBottom - FCopy.YOff - 1);
          FCopy.SetYOffset(rec->PartStart - r2.top());
          // Drawing three page widths to the right puts the output outside the clip, so this pass
          // changes only PageBottom.
          FCopy.Draw(&C, r2, G.LW, X + 3 * G.LW, 0, 0, 0);  // measures where the body ends
          if (FViewer.TablePartRec) FViewer.TablePartRec->TablePart = DoBody2;
          r2.setBottom(FCopy.PageBottom - FCopy.YOff);
          ClipDevice(C, TPageGeometry::Edges(G.Left, MulDiv(r2.top(), G.LogPixY, G.ScreenPPI), G.Left + G.DW + 2,
                                             MulDiv(r2.bottom() + 1, G.LogPixY, G.ScreenPPI)));
          FCopy.Draw(&C, r2, G.LW, X, 0, 0, 0);
          if (!FViewer.TablePartRec || FViewer.TablePartRec->TablePart != Normal)
            WhiteOutPageMargins(C, FCopy.PageBottom - FCopy.YOff);
          break;
        }
        case DoBody2:
          break;
        case DoFoot: {
          // Drawing the foot moves PageBottom. Restoring it makes the next page continue after the
          // body, not after the foot.
          const int keep = FCopy.PageBottom;
          QRect r2 = R;
          r2.setTop(FCopy.PageBottom - FCopy.YOff);
          r2.setBottom(r2.top() + rec->PartHeight - 1);
          ClipDevice(C, TPageGeometry::Edges(G.Left, MulDiv(r2.top(), G.LogPixY, G.ScreenPPI), G.Left + G.DW + 2,
                                             MulDiv(r2.bottom() + 1, G.LogPixY, G.ScreenPPI)));
          FCopy.SetYOffset(rec->PartStart - r2.top());
          FCopy.Draw(&C, r2, G.LW, X, 0, 0, 0);
          FCopy.PageBottom = keep;
          break;
        }
      }
    } while (FViewer.TablePartRec &&
             (FViewer.TablePartRec->TablePart == DoBody1 || FViewer.TablePartRec->TablePart == DoBody2 ||
              FViewer.TablePartRec->TablePart == DoFoot));
  }

  // White over what the drawing left above the printable area and below the page's last
  // complete line (Y, in window coordinates).
  void WhiteOutPageMargins(QPainter& C, int Y) {
    // With NoOutput the page is only being counted, so nothing is painted.
    if (FNoOutput) return;
    const int x = G.LX + FSliceOffset;
    C.save();
    C.setPen(Qt::NoPen);
    C.setBrush(Qt::white);
    // One white band covers the top margin, from y 0 to LT - 2. The other covers from the last
    // complete line Y down to the bottom margin.
    C.drawRect(QRect(QPoint(x, 0), QPoint(x + G.LW, G.LT - 2)));
    C.drawRect(QRect(QPoint(x, Y), QPoint(x + G.LW, G.LT + G.LH)));
    C.restore();
    // When backgrounds are printed and the page ended above its bottom margin, the background is
    // painted again from 2 printer pixels below Y. This leaves the whited band white.
    if ((FViewer.GetHtOptions() & HtOpt(htPrintBackground)) && Y - G.LT < G.LH) {
      C.save();
      ClipDevice(C, TPageGeometry::Edges(G.Left, MulDiv(Y, G.LogPixY, G.ScreenPPI) + 2, G.Left + G.DW, G.Top + G.DH));
      DrawPrintBackground(C, QRect(x, G.LT, G.LW, G.LH));
      C.restore();
    }
  }

  void DrawHeaderFooter(QPainter& C, int Page, bool& Stop) {
    if (FViewer.OnPrintHeader) {
      C.save();
      SetMapping(C, G, FSliceOffset, 0);
      // The header's window origin is at the top of the printable area, and it gets the top
      // margin's height LT.
      FViewer.OnPrintHeader(&FViewer, &C, Page, G.PW, G.LT, Stop);
      C.restore();
    }
    if (FViewer.OnPrintFooter) {
      C.save();
      // The footer's y = 0 is mapped to the bottom margin line LT + LH. Its height is what lies
      // below that line, PH - LT - LH.
      SetMapping(C, G, FSliceOffset, -(G.LT + G.LH));
      FViewer.OnPrintFooter(&FViewer, &C, Page, G.PW, G.PH - G.LT - G.LH, Stop);
      C.restore();
    }
    if (FHeaderViewer) PrintHTMLHeaderFooter(C, false, *FHeaderViewer, FViewer.OnPrintHTMLHeader, Page, Stop);
    if (FFooterViewer) PrintHTMLHeaderFooter(C, true, *FFooterViewer, FViewer.OnPrintHTMLFooter, Page, Stop);
  }

  // A hidden viewer for the HTML of headers or footers, with the printing viewer's defaults.
  std::unique_ptr<THtmlViewer> CreateHeaderFooterViewer() {
    auto hf = std::make_unique<THtmlViewer>();
    hf->hide();
    hf->SetDefBackground(FViewer.GetDefBackground());
    hf->SetDefFontName(FViewer.GetDefFontName());
    hf->SetDefFontSize(FViewer.GetDefFontSize());
    hf->SetDefFontColor(FViewer.GetDefFontColor());
    hf->SetCharSet(FViewer.GetCharSet());
    // With no margin the header or footer HTML starts at the very top of its area.
    hf->SetMarginHeight(0);
    hf->SectionList()->PrintBackground = true;
    hf->SectionList()->PrintTableBackground = true;
    return hf;
  }

  // The host's HTML header or footer of this sheet; a failing one loses only itself.
  void PrintHTMLHeaderFooter(QPainter& C, bool IsFooter, THtmlViewer& HFViewer,
                             const THtmlViewer::TPrintHTMLEvent& Handler, int Page, bool& Stop) {
    int xl = G.LX, xr = G.LX + G.LW;
    bool saved = false;
    try {
      // The handler fills the hidden viewer and may narrow xl and xr. The fourth argument is true
      // once the document ends on this page.
      Handler(&FViewer, &HFViewer, Page, FDocHeight < FCopy.PageBottom, xl, xr, Stop);
      // Layout and drawing use a copy, so the Printing flag and the offset never touch the hidden
      // viewer.
      TSectionList hf(*HFViewer.SectionList());
      hf.Printing = true;
      QImage image(4, 4, QImage::Format_RGB32);
      QPainter measure(&image);
      int scrollWidth = 0, curs = 0;
      const int ht = hf.DoLogic(&measure, 0, xr - xl, 300, 0, scrollWidth, curs);
      measure.end();
      // A footer shows at most the room under the bottom margin. A header always shows the full
      // top margin.
      const int visible = IsFooter ? std::min(G.PH - G.LT - G.LH, ht) : G.LT;
      // A header's bottom is aligned with the top-margin line. For example, a 40-unit header with
      // LT 96 gives an offset of -56, drawing it from y 56 to 96.
      const int offset = IsFooter ? 0 : ht - G.LT;
      C.save();
      saved = true;
      SetMapping(C, G, FSliceOffset, IsFooter ? -(G.LT + G.LH) : 0);
      hf.SetYOffset(offset);
      hf.Draw(&C, QRect(xl, 0, xr - xl, visible), xr - xl, xl, 0, 0, 0);
      C.restore();
    } catch (...) {
      // Any failure is swallowed so the page prints without this part. The painter is restored
      // only if it was saved.
      if (saved) C.restore();
    }
  }

  // A header handler may move the top margin; the following pages use it.
  void TakeOverMarginChange() {
    if (FViewer.PrintMarginTop == FCurrentMargin) return;
    // For example, moving the margin from 2 cm to 3 cm at ScreenPPI 96 and 600 dpi shifts LT by 37
    // units and Top by 236 pixels. LH and DH shrink by the same amounts.
    const double d = FViewer.PrintMarginTop - FStartMargin;
    const int logical = static_cast<int>(d / 2.54 * G.ScreenPPI);
    const int device = static_cast<int>(d / 2.54 * G.LogPixY);
    G.LT = FStartLT + logical;
    G.Top = FStartTop + device;
    G.DH = FStartDH - device;
    G.LH = FStartLH - logical;
    FCurrentMargin = FViewer.PrintMarginTop;
  }

  THtmlViewer& FViewer;
  std::unique_ptr<THtmlViewer> FHeaderViewer, FFooterViewer;
  TSectionList& FCopy;
  TSheetTarget& FTarget;
  TPageGeometry G;
  bool FPreview, FNoOutput;
  int FDocHeight = 0, FScrollWidth = 0, FSlices = 1, FSliceOffset = 0;
  int FStartLT = 0, FStartTop = 0, FStartDH = 0, FStartLH = 0;
  double FStartMargin = 0, FCurrentMargin = 0;
};

// A larger scale means more logical units per inch, so the same layout prints smaller. For
// example, 96 * 1.25 gives 120, and 600 units print 5 inches wide instead of 6.25.
int ScreenPPIFor(double PrintScale) { return static_cast<int>(std::lround(ScreenPixelsPerInch() * PrintScale)); }

// The printing copy of Root.
std::unique_ptr<TSectionList> MakePrintCopy(TSectionList& Root, bool NoOutput) {
  // Printing works on a copy of the document root, so the viewer's own layout and scroll offset
  // are left untouched.
  auto copy = std::make_unique<TSectionList>(Root);
  copy->SetYOffset(0);
  copy->Printing = true;
  copy->NoOutput = NoOutput;
  copy->SetBackground(0xFFFFFF);
  // The canvas maps logical units to printer pixels itself, so images need no scaling of their own.
  copy->ScaleX = copy->ScaleY = 1.0f;
  return copy;
}

}  // namespace

void THtmlViewer::Print(int FromPage, int ToPage) {
  // Page numbers below 1 are raised to 1.
  FromPage = std::max(FromPage, 1);
  ToPage = std::max(ToPage, 1);
  bool stop = false;
  if (OnPrinting) OnPrinting(this, stop);
  if (stop) return;
  // Any table-part state left from an earlier run is dropped before the first page.
  TablePartRec.reset();
  if (OnPageEvent) OnPageEvent(this, 0, stop);
  FPage = 0;
  // FPage stays 0 when nothing can be printed: a layout is running or the document is empty.
  if (HasState(vsProcessing) || FSectionList->Count() == 0) return;

  // The top margin is kept because header handlers may change PrintMarginTop during the run. It is
  // restored in finish.
  const double marginTop = PrintMarginTop;
  std::unique_ptr<TSectionList> copy = MakePrintCopy(*FSectionList, false);
  // Without a printer in vwP, one is created for this run and made the current printer. The
  // previous printer comes back afterwards.
  const bool ownPrinter = !vwP;
  if (ownPrinter) {
    vwP = std::make_unique<TvwPrinter>();
    OldPrinter = ExchangeCurrentPrinter(vwP.get());
  }
  auto finish = [&] {
    if (ownPrinter) {
      if (vwP->Printing()) vwP->EndDoc();
      ExchangeCurrentPrinter(OldPrinter);
      vwP.reset();
    }
    // Run leaves FPage one past the last page, so the decrement makes FPage the number of the last
    // page.
    --FPage;
    TablePartRec.reset();
    PrintMarginTop = marginTop;
  };
  try {
    FPage = 1;
    if (!FTitle.empty()) vwP->SetTitle(FTitle);
    const TPrinterCaps caps{vwP->LogPixX(),    vwP->LogPixY(),     vwP->PageWidth(), vwP->PageHeight(),
                            vwP->PaperWidth(), vwP->PaperHeight(), vwP->OffsetX(),   vwP->OffsetY()};
    const TPageGeometry geometry = CalcGeometry(caps, ScreenPPIFor(FPrintScale), PrintMarginLeft, PrintMarginRight,
                                                PrintMarginTop, PrintMarginBottom);
    TPrinterTarget target(*vwP);
    TPageLoop loop(*this, *copy, target, geometry, false, false);
    loop.Layout();
    QApplication::processEvents();
    if (OnPageEvent) OnPageEvent(this, FPage, stop);
    loop.Run(FromPage, ToPage, FPage, stop);
  } catch (...) {
    // An error during cleanup is dropped, so the exception from printing is the one passed on.
    try {
      finish();
    } catch (...) {
    }
    throw;
  }
  finish();
  if (OnPrinted) OnPrinted(this);
}

int THtmlViewer::PrintPreview(TMetaFilePrinter& MFPrinter, bool NoOutput) {
  TablePartRec.reset();
  bool stop = false;
  if (OnPageEvent) OnPageEvent(this, 0, stop);
  FPage = 0;
  if (HasState(vsProcessing) || FSectionList->Count() == 0) return 0;

  const double marginTop = PrintMarginTop;
  std::unique_ptr<TSectionList> copy = MakePrintCopy(*FSectionList, NoOutput);
  try {
    // The document is begun here, which is why TPreviewTarget adds a page only from the second
    // sheet on.
    MFPrinter.BeginDoc();
    FPage = 1;
    const TPrinterCaps caps{MFPrinter.PixelsPerInchX(), MFPrinter.PixelsPerInchY(), MFPrinter.PageWidth(),
                            MFPrinter.PageHeight(),     MFPrinter.PaperWidth(),     MFPrinter.PaperHeight(),
                            MFPrinter.OffsetX(),        MFPrinter.OffsetY()};
    const TPageGeometry geometry = CalcGeometry(caps, ScreenPPIFor(FPrintScale), PrintMarginLeft, PrintMarginRight,
                                                PrintMarginTop, PrintMarginBottom);
    TPreviewTarget target(MFPrinter);
    TPageLoop loop(*this, *copy, target, geometry, true, NoOutput);
    loop.Layout();
    QApplication::processEvents();
    if (OnPageEvent) OnPageEvent(this, FPage, stop);
    // A preview takes every page until the document ends or a handler stops it.
    loop.Run(1, INT_MAX, FPage, stop);
    MFPrinter.EndDoc();
  } catch (...) {
    if (MFPrinter.Printing()) MFPrinter.EndDoc();
    TablePartRec.reset();
    PrintMarginTop = marginTop;
    FPage = 0;
    throw;
  }
  --FPage;
  TablePartRec.reset();
  PrintMarginTop = marginTop;
  // The page count is capped at the last page the preview printer holds.
  return std::min(FPage, MFPrinter.LastAvailablePage());
}

void THtmlViewer::AbortPrint() {
  if (!vwP) return;
  // Only a job that has begun is aborted. The previous printer is made current again either way.
  if (vwP->Printing()) vwP->Abort();
  ExchangeCurrentPrinter(OldPrinter);
  vwP.reset();
}
