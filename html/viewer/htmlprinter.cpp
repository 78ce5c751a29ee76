// The printer object of a print job and the recorder of print preview pages.
#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>

#include "html/viewer/htmlprint.h"
#include "platform/gui/qtext.h"

namespace {


// The printer of the running print. It starts null and changes only through
// ExchangeCurrentPrinter.
TvwPrinter* CurrentPrinter = nullptr;

// Each message is a function-local static, built on the first call and shared by every later one.
const UString& MsgNotPrinting() {
  static const UString s = U8("Der Drucker druckt aktuell nicht");
  return s;
}
const UString& MsgPrinting() {
  static const UString s = U8("Druckvorgang läuft");
  return s;
}
const UString& MsgInvalidPrinter() {
  static const UString s = U8("Ausgewählter Drucker ist ungültig");
  return s;
}

// A new printer with the settings of the platform printer.
std::unique_ptr<QPrinter> CopyOfPlatformPrinter() {
  // The copy is always high resolution, and its resolution is then set explicitly from the
  // platform printer. The printer name is copied only when the platform printer prints natively;
  // page layout, full-page mode, copies, colour and duplex always follow it.
  QPrinter& P = PlatformPrinter();
  auto result = std::make_unique<QPrinter>(QPrinter::HighResolution);
  result->setOutputFormat(P.outputFormat());
  if (P.outputFormat() == QPrinter::NativeFormat) result->setPrinterName(P.printerName());
  result->setOutputFileName(P.outputFileName());
  result->setResolution(P.resolution());
  result->setPageLayout(P.pageLayout());
  result->setFullPage(P.fullPage());
  result->setCopyCount(P.copyCount());
  result->setColorMode(P.colorMode());
  result->setDuplex(P.duplex());
  return result;
}

}  // namespace

bool PlatformHasPrinter() { return !QPrinterInfo::availablePrinters().isEmpty(); }

QPrinter& PlatformPrinter() {
  // Created once on the first call and never deleted, so the returned reference holds for the rest
  // of the process. Without a system printer it is switched to PDF on A4 before any caller sees
  // it.
  static QPrinter* printer = [] {
    auto* p = new QPrinter(QPrinter::HighResolution);
    if (!PlatformHasPrinter()) {
      p->setOutputFormat(QPrinter::PdfFormat);
      p->setPageSize(QPageSize(QPageSize::A4));
    }
    return p;
  }();
  return *printer;
}

TvwPrinter* GetCurrentPrinter() { return CurrentPrinter; }

TvwPrinter* ExchangeCurrentPrinter(TvwPrinter* P) {
  // Callers restore the previous printer by passing the returned value back in.
  TvwPrinter* old = CurrentPrinter;
  CurrentPrinter = P;
  return old;
}

// ---- TvwPrinter ----------------------------------------------------------------------------------

TvwPrinter::TvwPrinter() : FPrinter(CopyOfPlatformPrinter()) {}

TvwPrinter::~TvwPrinter() {
  // A job still running when the object dies is ended here, and any exception is swallowed so that
  // it does not leave the destructor.
  if (FPrinting) {
    try {
      EndDoc();
    } catch (...) {
    }
  }
}

void TvwPrinter::CheckPrinting(bool Value) const {
  // Throws unless the printing state equals Value. Expecting a running job while idle gives the
  // not-printing message; expecting idle during a job gives the printing message.
  if (Value == FPrinting) return;
  throw EPrinter(Value ? MsgNotPrinting() : MsgPrinting());
}

void TvwPrinter::BeginDoc() {
  CheckPrinting(false);
  // Only the first 31 characters of the title become the document name.
  FPrinter->setDocName(ToQ(FTitle.substr(0, 31)));
  FCanvas = std::make_unique<QPainter>();
  // Beginning the painter on the printer starts the job. On failure the painter is dropped and
  // FPrinting stays false, so Canvas keeps raising.
  if (!FCanvas->begin(FPrinter.get())) {
    FCanvas.reset();
    throw EPrinter(MsgInvalidPrinter());
  }
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
}

void TvwPrinter::NewPage() {
  CheckPrinting(true);
  FPrinter->newPage();
  ++FPageNumber;
}

void TvwPrinter::EndDoc() {
  CheckPrinting(true);
  // After Abort the painter is not ended, only destroyed. All counters return to the idle state so
  // that BeginDoc can run again.
  if (!FAborted) FCanvas->end();
  FCanvas.reset();
  FPrinting = false;
  FAborted = false;
  FPageNumber = 0;
}

void TvwPrinter::Abort() {
  CheckPrinting(true);
  FPrinter->abort();
  // FAborted must be set before EndDoc so that EndDoc skips ending the painter.
  FAborted = true;
  EndDoc();
}

QPainter* TvwPrinter::Canvas() {
  CheckPrinting(true);
  return FCanvas.get();
}

// Geometry is read live from the printer in device pixels, so it follows any later change to the
// page layout.
int TvwPrinter::PageWidth() const { return FPrinter->pageRect(QPrinter::DevicePixel).toRect().width(); }
int TvwPrinter::PageHeight() const { return FPrinter->pageRect(QPrinter::DevicePixel).toRect().height(); }
int TvwPrinter::PaperWidth() const { return FPrinter->paperRect(QPrinter::DevicePixel).toRect().width(); }
int TvwPrinter::PaperHeight() const { return FPrinter->paperRect(QPrinter::DevicePixel).toRect().height(); }
int TvwPrinter::OffsetX() const {
  // In full-page mode coordinates already start at the paper's edge, so the offset is 0.
  return FPrinter->fullPage() ? 0 : FPrinter->pageRect(QPrinter::DevicePixel).toRect().left();
}
int TvwPrinter::OffsetY() const {
  return FPrinter->fullPage() ? 0 : FPrinter->pageRect(QPrinter::DevicePixel).toRect().top();
}
int TvwPrinter::LogPixX() const { return FPrinter->resolution(); }
int TvwPrinter::LogPixY() const { return FPrinter->resolution(); }

// ---- TMetaFilePrinter ----------------------------------------------------------------------------

TMetaFilePrinter::TMetaFilePrinter() = default;

TMetaFilePrinter::~TMetaFilePrinter() { FinishCanvas(); }

void TMetaFilePrinter::FinishCanvas() {
  // Ending an active painter before destroying it completes the recording of its picture.
  if (FCurCanvas && FCurCanvas->isActive()) FCurCanvas->end();
  FCurCanvas.reset();
}

void TMetaFilePrinter::GetPrinterCapsOf(QPrinter& Printer) {
  const QRect paper = Printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = Printer.pageRect(QPrinter::DevicePixel).toRect();
  // An empty paper rectangle means no usable geometry and raises before any field changes.
  if (paper.isEmpty()) throw Exception(u"Printer not available");
  FPPIX = FPPIY = Printer.resolution();
  FPaperWidth = paper.width();
  FPaperHeight = paper.height();
  FOffsetX = Printer.fullPage() ? 0 : page.left();
  FOffsetY = Printer.fullPage() ? 0 : page.top();
  FPgWidth = page.width();
  FPgHeight = page.height();
}

void TMetaFilePrinter::BeginDoc() {
  // The painter must be finished before the list is cleared, because it draws into a picture the
  // list owns.
  FinishCanvas();
  FMFList.clear();
  GetPrinterCapsOf(PlatformPrinter());
  FPrinting = true;
  NewPage();
}

void TMetaFilePrinter::NewPage() {
  // True only when no painter exists, as right after BeginDoc, so the default font is set only on
  // a job's first page.
  const bool first = !FCurCanvas;
  FinishCanvas();
  FMFList.push_back(std::make_unique<QPicture>());
  FCurCanvas = std::make_unique<QPainter>(FMFList.back().get());
  // Every page starts white over the whole paper.
  FCurCanvas->fillRect(QRect(-FOffsetX, -FOffsetY, FPaperWidth, FPaperHeight), Qt::white);
  if (first) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    FCurCanvas->setFont(f);
  }
  FCurCanvas->setBrush(Qt::NoBrush);
  FUsedPage = false;
  if (OnPageEvent) {
    bool stop = false;
    // The stop flag is not read back here.
    OnPageEvent(this, PageNumber(), stop);
  }
}

void TMetaFilePrinter::EndDoc() {
  FPrinting = false;
  FinishCanvas();
  // A last page whose canvas was never requested is dropped: three pictures become two. Setting
  // FUsedPage afterwards keeps a second EndDoc from dropping another page.
  if (!FUsedPage && !FMFList.empty()) FMFList.pop_back();
  FUsedPage = true;
}

QPainter* TMetaFilePrinter::Canvas() {
  FUsedPage = true;
  return FCurCanvas.get();
}
