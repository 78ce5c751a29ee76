// The print preview window of the help viewer: the recorded pages of a hidden viewer, one or two
// at a time, zoomed to fit the page, the width or a fixed scale, with a centimetre grid, a zoom
// and a hand tool, and printing of the previewed page.
#pragma once
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <memory>

#include "html/viewer/htmlview.h"

class TSVGHelperImageList;

class TPreviewForm : public QDialog {
 public:
  // Records the pages of AViewer before the window is shown; Abort tells the caller not to show
  // it (the recording was cancelled).
  TPreviewForm(QWidget* AOwner, bool& Abort, THtmlViewer* AViewer);
  ~TPreviewForm() override;

  // Navigation and layout.
  void GoToPage(int I);
  void UpdateNavigation();
  void FirstPageSpeedClick();
  void PrevPageButClick();
  void NextPageButClick();
  void LastPageSpeedClick();
  void edPageIndexChange();
  void ScrollBox1Resize();
  void ZoomBoxChange();
  void FitPageButClick();
  void FitWidthButClick();
  void TwoPageButClick();
  void OnePageButClick();
  void GridButClick();
  // The wheel: one page on or back.
  void FormMouseWheel(int WheelDelta);
  // Mouse on the first view, in its coordinates.
  void PB1MouseDown(Qt::MouseButton Button, int X, int Y);
  void PB1MouseMove(int X, int Y);
  void PB1MouseUp();
  void PrintButClick();
  void BitBtn1Click();
  // Paints view 0 or 1.
  void PBPaint(int View, QPainter& Canvas, QSize ViewSize);

  int CurPage() const { return FCurPage; }
  int LastPage() const { return MFPrinter ? MFPrinter->LastAvailablePage() : 0; }
  bool TwoPages() const;

  // The cursor of both page views for the tool chosen.
  void ToolCursorSet();

  THtmlViewer* Viewer = nullptr;
  std::unique_ptr<TSVGHelperImageList> obPrgImageList;
  QCursor ZoomCursor, HandCursor;
  std::unique_ptr<TMetaFilePrinter> MFPrinter;
  double Zoom = 1.0;
  int DownX = 0, DownY = 0;
  bool Moving = false;

  QToolButton *PrintBut, *SetupBut, *FirstPageSpeed, *PrevPageBut, *NextPageBut, *LastPageSpeed;
  QToolButton *FitPageBut, *FitWidthBut, *GridBut, *ZoomCursorBut, *HandCursorBut, *OnePageBut, *TwoPageBut;
  QLineEdit* edPageIndex;
  QLabel *lblNum, *CurPageLabel, *ZoomLabel;
  QComboBox* ZoomBox;
  QScrollArea* ScrollBox1;
  QWidget *ContainerPanel, *PagePanel1, *PagePanel2;
  QWidget *PB1, *PB2;

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  void BuildTools();
  void IconsSet();
  double ScaleOfZoomIndex(int Index) const;
  int FormPPI() const;

  int FCurPage = 0;
  bool FInLayout = false;
};
