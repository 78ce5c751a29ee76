// The transparent control that loads its document from a file or text lines and renders it
// into a bitmap on a background thread of its own; the GUI thread only posts jobs, takes over
// the finished document or bitmap, and draws the bitmap.
#pragma once

#include <memory>

#include "svg/document/controls/vqsvgimage.h"
#include "svg/document/controls/vqsvgsyncobjs.h"

class TVQSVGThreadImage : public TVQCustomTransparentGraphicControl, public IVQGPControl {
 public:
  explicit TVQSVGThreadImage(QWidget* AOwner = nullptr);
  // Stops the thread first: no finished job reaches the control while it goes away.
  ~TVQSVGThreadImage() override;

  // ---- IVQGPControl
  TMatrix GetMatrix() const override { return FTransform->Matrix(); }
  TMatrix GetAbsoluteMatrix() const override;
  float GetOpacity() const override { return FOpacity; }
  void SetOpacity(float value) override;

  // ---- source: a file or text lines; setting one empties the other and loads anew
  const UString& GetFilename() const { return FFilename; }
  // Raises EFOpenError when the file cannot be opened.
  void SetFilename(const UString& value);
  TStringList* Lines() const { return FLines.get(); }
  TSVGOptions GetOptions() const { return FOptions; }
  void SetOptions(const TSVGOptions& value);

  // ---- rendering settings: a change paints anew
  TSVGPreserveAspectRatio* DefaultAspectRatio() const { return FDefaultAspectRatio.get(); }
  int GetDPI() const { return FDPI; }
  void SetDPI(int value);
  TSVGShapeRendering GetDefaultShapeRendering() const { return FDefaultShapeRendering; }
  void SetDefaultShapeRendering(TSVGShapeRendering value);
  TSVGColorRendering GetDefaultColorRendering() const { return FDefaultColorRendering; }
  void SetDefaultColorRendering(TSVGColorRendering value);
  TSVGTextRendering GetDefaultTextRendering() const { return FDefaultTextRendering; }
  void SetDefaultTextRendering(TSVGTextRendering value);
  TSVGColorInterpolation GetDefaultColorInterpolation() const { return FDefaultColorInterpolation; }
  void SetDefaultColorInterpolation(TSVGColorInterpolation value);
  const UString& GetSVGRootID() const { return FSVGRootID; }
  void SetSVGRootID(const UString& value);
  TSVGImageWrapMode GetWrapMode() const { return FWrapMode; }
  void SetWrapMode(TSVGImageWrapMode value);
  float GetScaleOriginal() const { return FScaleOriginal; }
  void SetScaleOriginal(float value);
  int GetQuality() const { return FQuality; }
  void SetQuality(int value);
  TVQTransform* Transform() const { return FTransform.get(); }

  // ---- state
  TSVGServerThread* Thread() const { return FThread.get(); }
  const TSVGDocumentRef& SVG() const { return FSVG; }
  // The bitmap shown; nullptr while none has arrived.
  TVQGPBitmap* Bitmap() const { return FBitmap.get(); }
  // The message of the last load that failed; empty after a good one.
  const UString& LoadError() const { return FLoadError; }
  // After a finished load whose document could not be read: the control and the message.
  std::function<void(TObject* sender, const UString& message)> OnLoadError;
  // After a finished paint job was taken over.
  TNotifyEvent OnPainted;

  // ---- mouse
  TSVGFindOptions FindOptions;
  bool CursorTracking = false;
  TSVGElementClickEvent OnClickElement;
  TSVGElement* ElementAt(TPointF pt);
  virtual void ClickAt(TPointF pt);

 protected:
  virtual void CreateServerThread();
  virtual void SourceChanged();
  virtual void RequestRepaint() { StartPaint(); }
  // On the GUI thread, once per finished job.
  virtual void JobComplete(TSVGServerThread* sender);
  virtual void StartLoad();
  virtual void StartPaint();
  void PaintControl() override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  TRectF WrapRect();
  std::unique_ptr<TVQGPBitmap> FBitmap;
  std::unique_ptr<TSVGServerThread> FThread;
  TSVGDocumentRef FSVG;
  TSVGImageWrapMode FWrapMode = iwFit;
  float FOpacity = 1;
  std::unique_ptr<TVQTransform> FTransform;
  float FScaleOriginal = 1;
  UString FFilename;
  std::unique_ptr<TStringList> FLines;
  UString FSVGRootID;
  std::unique_ptr<TSVGPreserveAspectRatio> FDefaultAspectRatio;
  TSVGShapeRendering FDefaultShapeRendering = srnAuto;
  TSVGColorRendering FDefaultColorRendering = clrnAuto;
  int FDPI = 96;
  TSVGTextRendering FDefaultTextRendering = txrnAuto;
  TSVGColorInterpolation FDefaultColorInterpolation = sciSRGB;
  TSVGOptions FOptions = SVGDefaultOptions;
  int FQuality = 1;
  UString FLoadError;
  bool FDestroying = false;
};
