// Printing of the viewer's document: the printer object of a print job (a thin job over a
// QPrinter), the recorder of print preview pages (one QPicture per page) and the events the
// viewer fires while it prints.
//
// The platform printer is the one QPrinter the print dialogs configure; where the system has no
// printer it writes PDF on A4. A job copies its settings when it starts.
//
// GUI thread only.
#pragma once
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes.h"
#include "platform/exceptions.h"
#include "platform/ustring.h"

QVT_EXCEPTION_CLASS(EPrinter, Exception)

// Events of a print run.
using TPrintingEvent = std::function<void(TObject* Sender, bool& StopPrinting)>;
using TPageEvent = std::function<void(TObject* Sender, int NumPage, bool& StopPrinting)>;
// A header or footer band of W x H logical units; the canvas's origin is the band's top left.
using TPagePrinted =
    std::function<void(TObject* Sender, QPainter* Canvas, int NumPage, int W, int H, bool& StopPrinting)>;

// The platform's printer: the system's default printer, or a PDF printer on A4 where there is
// none.
QPrinter& PlatformPrinter();
bool PlatformHasPrinter();

enum TvwPrinterState { psNoHandle, psHandleIC, psHandleDC };

// One print job at a time on a copy of the platform printer's settings.
class TvwPrinter : public TObject {
 public:
  TvwPrinter();
  ~TvwPrinter() override;
  TvwPrinter(const TvwPrinter&) = delete;
  TvwPrinter& operator=(const TvwPrinter&) = delete;

  // Raises EPrinter "Druckvorgang läuft" while printing, "Ausgewählter Drucker ist ungültig"
  // when the printer cannot start.
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();

  // The drawing surface of the running job in printer pixels (origin: the printable area's top
  // left). Raises EPrinter "Der Drucker druckt aktuell nicht" outside a job.
  QPainter* Canvas();
  int PageWidth() const;   // printable width in printer pixels
  int PageHeight() const;  // printable height in printer pixels
  int PaperWidth() const;
  int PaperHeight() const;
  int OffsetX() const;  // unprintable left edge
  int OffsetY() const;  // unprintable top edge
  int LogPixX() const;
  int LogPixY() const;
  int PageNumber() const { return FPageNumber; }
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  const UString& Title() const { return FTitle; }
  void SetTitle(const UString& Value) { FTitle = Value; }
  QPrinter& Device() { return *FPrinter; }

 private:
  void CheckPrinting(bool Value) const;

  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<QPainter> FCanvas;
  int FPageNumber = 0;
  UString FTitle;
  bool FPrinting = false;
  bool FAborted = false;
};

// The printer of the running print (nil when none).
TvwPrinter* GetCurrentPrinter();
// Makes P current and returns the previous one.
TvwPrinter* ExchangeCurrentPrinter(TvwPrinter* P);

enum TUnits { unInches, unCentimeters };

// Records the pages of a print preview, one picture per page, at the platform printer's paper
// size and resolution. Picture coordinates are printer pixels from the printable area's top
// left.
class TMetaFilePrinter : public TObject {
 public:
  TMetaFilePrinter();
  ~TMetaFilePrinter() override;

  // Frees the pages of an earlier job, takes the printer's geometry and starts the first page.
  virtual void BeginDoc();
  virtual void NewPage();
  // Completes the last page; a last page whose canvas nobody asked for is dropped.
  void EndDoc();

  // The geometry of Printer (in its pixels).
  void GetPrinterCapsOf(QPrinter& Printer);

  // The canvas of the current page (marks the page as used).
  QPainter* Canvas();
  const QPicture& GetMetaFile(int I) const { return *FMFList.at(static_cast<size_t>(I)); }
  int PageNumber() const { return static_cast<int>(FMFList.size()); }
  int LastAvailablePage() const { return PageNumber(); }
  bool Printing() const { return FPrinting; }
  int PixelsPerInchX() const { return FPPIX; }
  int PixelsPerInchY() const { return FPPIY; }
  int PaperWidth() const { return FPaperWidth; }
  int PaperHeight() const { return FPaperHeight; }
  int PageWidth() const { return FPgWidth; }
  int PageHeight() const { return FPgHeight; }
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  TUnits Units = unInches;
  TPageEvent OnPageEvent;

 private:
  void FinishCanvas();

  bool FPrinting = false;
  std::vector<std::unique_ptr<QPicture>> FMFList;
  std::unique_ptr<QPainter> FCurCanvas;
  int FPPIX = 0, FPPIY = 0;
  int FPaperWidth = 0, FPaperHeight = 0;
  int FOffsetX = 0, FOffsetY = 0;
  int FPgHeight = 0, FPgWidth = 0;
  bool FUsedPage = false;
};
