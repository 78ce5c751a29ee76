/*
 * Drives the threaded image through a load-then-paint cycle. A source change drops the bitmap and
 * posts a load job built from the file or the lines. A finished load hands its document to the
 * control and posts a paint job, and a finished paint delivers the bitmap that PaintControl draws
 * into the control. A change to a rendering setting posts only a new paint job. Results arrive in
 * JobComplete on the GUI thread. Hit tests read the shared document under the thread's document
 * lock.
 */
#include "svg/document/controls/vqsvgthreadimage.h"

#include <cmath>
#include <mutex>

#include <QMouseEvent>
#include <QResizeEvent>

#include "platform/rtl.h"
#include "svg/document/controls/vqsvgcontrolexport.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/document/vqsvgxmlutils.h"

TVQSVGThreadImage::TVQSVGThreadImage(QWidget* AOwner)
    : TVQCustomTransparentGraphicControl(AOwner),
      FTransform(std::make_unique<TVQTransform>()),
      FLines(std::make_unique<TStringList>()),
      FDefaultAspectRatio(std::make_unique<TSVGPreserveAspectRatio>(saXMidYMid, false, false)) {
  resize(100, 100);
  SetInterceptMouse(true);
  // The lines, the transform and the default aspect ratio all send their changes to SourceChanged,
  // which reloads.
  FLines->OnChange = [this](TObject*) { SourceChanged(); };
  FTransform->OnChanged = [this](TObject*) { SourceChanged(); };
  // The transform measures itself against the control's current size.
  FTransform->OnGetShapeRect = [this](TObject*, TRectF& r) {
    r = {0, 0, static_cast<float>(width()), static_cast<float>(height())};
  };
  FDefaultAspectRatio->OnChange = [this](TObject*) { SourceChanged(); };
}

TVQSVGThreadImage::~TVQSVGThreadImage() {
  FDestroying = true;
  // FDestroying already blocks new jobs and completions; destroying the thread waits for its loop
  // to end before the change handlers are cleared.
  FThread.reset();
  FLines->OnChange = nullptr;
  FTransform->OnChanged = nullptr;
  FTransform->OnGetShapeRect = nullptr;
  FDefaultAspectRatio->OnChange = nullptr;
}

TMatrix TVQSVGThreadImage::GetAbsoluteMatrix() const { return ControlAbsoluteMatrix(this, FTransform->Matrix()); }

void TVQSVGThreadImage::SetOpacity(float value) {
  if (value == FOpacity) return;
  FOpacity = value;
  update();
}

// ---- source --------------------------------------------------------------------------------------------

void TVQSVGThreadImage::SetFilename(const UString& value) {
  if (value == FFilename) return;
  FFilename = value;
  if (!FFilename.empty()) {
    // The lines' change handler is set aside while they are cleared, so clearing does not start a
    // load of its own; SourceChanged below runs once. An empty filename keeps the lines.
    TNotifyEvent saved = std::move(FLines->OnChange);
    FLines->OnChange = nullptr;
    FLines->Clear();
    FLines->OnChange = std::move(saved);
  }
  SourceChanged();
}

void TVQSVGThreadImage::SetOptions(const TSVGOptions& value) {
  if (value == FOptions) return;
  FOptions = value;
  SourceChanged();
}

void TVQSVGThreadImage::SourceChanged() {
  if (FDestroying) return;
  // Lines win over the file: any non-empty line list clears the filename, so only one source is
  // used at a time.
  if (FLines->Count() > 0) FFilename.clear();
  FBitmap.reset();
  update();
  StartLoad();
}

void TVQSVGThreadImage::CreateServerThread() {
  FThread = std::make_unique<TSVGServerThread>(false);
  FThread->OnJobComplete = [this](TSVGServerThread* sender) { JobComplete(sender); };
}

void TVQSVGThreadImage::StartLoad() {
  // With neither a filename nor lines nothing is loaded, and the previous document stays.
  if (FDestroying || (FFilename.empty() && FLines->Count() == 0)) return;
  if (!FThread) CreateServerThread();
  // Posting nullptr deletes every queued job first, so waiting loads or paints for the old source
  // never run.
  PostSVGJob(FThread.get(), nullptr);
  FSVG.reset();  // a paint job still running keeps its document alive until it ends
  auto doc = std::make_shared<TSVGDocument>();
  // The settings are copied onto the new document before its job is queued.
  doc->SetDefaultAspectRatio(FDefaultAspectRatio.get());
  doc->SetOptions(FOptions);
  doc->SetDPI(FDPI);
  std::unique_ptr<TSVGLoadJob> job;
  if (!FFilename.empty()) {
    job = std::make_unique<TSVGLoadJob>(FFilename, doc);
  } else {
    auto stream = std::make_unique<TMemoryStream>();
    const std::string bytes = UStringToUtf8(FLines->GetText());
    // The lines are sent as UTF-8 bytes; the stream is rewound because the load job reads from its
    // current position.
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream->SetPosition(0);
    job = std::make_unique<TSVGLoadJob>(std::move(stream), doc);
  }
  // Added directly rather than through PostSVGJob, since the queue was emptied above.
  FThread->Jobs().Add(job.release());
}

void TVQSVGThreadImage::StartPaint() {
  if (FDestroying) return;
  if (!FThread) CreateServerThread();
  // A paint without a document becomes a load; the paint follows when that load completes.
  if (!FSVG) {
    StartLoad();
    return;
  }
  // Height comes first, as in TSVGPaintJob's constructor. The target area is the control size
  // times the quality; e.g. 200 by 100 at quality 2 gives 400 by 200.
  auto job = std::make_unique<TSVGPaintJob>(FSVG, static_cast<float>(height() * FQuality),
                                            static_cast<float>(width() * FQuality));
  job->Defaults = std::make_unique<TSVGRenderDefaults>();
  job->Defaults->Align = FDefaultAspectRatio->GetAlign();
  job->Defaults->Defer = FDefaultAspectRatio->GetDefer();
  job->Defaults->Slice = FDefaultAspectRatio->GetSlice();
  job->Defaults->ColorInterpolation = FDefaultColorInterpolation;
  job->Defaults->ColorRendering = FDefaultColorRendering;
  job->Defaults->ShapeRendering = FDefaultShapeRendering;
  job->Defaults->TextRendering = FDefaultTextRendering;
  job->Defaults->Options = FOptions;
  job->Defaults->DPI = FDPI;
  job->SetScaleFactor(FScaleOriginal);
  job->WrapMode = FWrapMode;
  // PostSVGJob drops the paint jobs still waiting at the tail, so a quick series of setting
  // changes collapses into the latest one.
  PostSVGJob(FThread.get(), job.release());
}

void TVQSVGThreadImage::JobComplete(TSVGServerThread* sender) {
  // Completions from a thread the control no longer uses are ignored; each call takes one job,
  // matching one notification per finished job.
  if (FDestroying || sender != FThread.get()) return;
  std::deque<TSVGServerJob*>& list = sender->OutJobs().LockList();
  if (list.empty()) {
    sender->OutJobs().UnlockList();
    return;
  }
  std::unique_ptr<TSVGServerJob> job(list.front());
  list.pop_front();
  sender->OutJobs().UnlockList();

  if (auto* load = dynamic_cast<TSVGLoadJob*>(job.get())) {
    FSVG = load->SVG();
    // Clears the job's reference, so deleting the job leaves the document held by the control.
    load->SetSVG(nullptr);
    FLoadError = load->ErrorText();
    if (!FLoadError.empty() && OnLoadError) OnLoadError(this, FLoadError);
    // Paints even after a failed load, using whatever document was built.
    StartPaint();
  } else if (auto* paint = dynamic_cast<TSVGPaintJob*>(job.get())) {
    // A picture of a document the control has let go of is stale: it is dropped.
    if (paint->SVG() != FSVG) return;
    FBitmap = paint->TakeBitmap();
    update();
    if (OnPainted) OnPainted(this);
  }
}

// ---- rendering settings ----------------------------------------------------------------------------------

void TVQSVGThreadImage::SetDPI(int value) {
  // Floored at 10; e.g. 0 becomes 10.
  value = value < 10 ? 10 : value;
  if (value == FDPI) return;
  FDPI = value;
  RequestRepaint();
}

// Generates setters that return on an equal value and post a paint job only on a real change.
#define SVG_REPAINT_SETTER(Type, Name, Field) \
  void TVQSVGThreadImage::Set##Name(Type value) { \
    if (value == Field) return;                   \
    Field = value;                                \
    RequestRepaint();                             \
  }

SVG_REPAINT_SETTER(TSVGShapeRendering, DefaultShapeRendering, FDefaultShapeRendering)
SVG_REPAINT_SETTER(TSVGColorRendering, DefaultColorRendering, FDefaultColorRendering)
SVG_REPAINT_SETTER(TSVGTextRendering, DefaultTextRendering, FDefaultTextRendering)
SVG_REPAINT_SETTER(TSVGColorInterpolation, DefaultColorInterpolation, FDefaultColorInterpolation)
SVG_REPAINT_SETTER(const UString&, SVGRootID, FSVGRootID)
SVG_REPAINT_SETTER(TSVGImageWrapMode, WrapMode, FWrapMode)

#undef SVG_REPAINT_SETTER

void TVQSVGThreadImage::SetScaleOriginal(float value) {
  value = ClampScaleFactor(value);
  if (value == FScaleOriginal) return;
  FScaleOriginal = value;
  RequestRepaint();
}

void TVQSVGThreadImage::SetQuality(int value) {
  // Clamped to 1..8; e.g. 12 becomes 8 and 0 becomes 1.
  value = value < 1 ? 1 : (value > 8 ? 8 : value);
  if (value == FQuality) return;
  FQuality = value;
  RequestRepaint();
}

// ---- painting ------------------------------------------------------------------------------------------

void TVQSVGThreadImage::PaintControl() {
  // Draws nothing until a paint job has delivered a bitmap.
  if (!FBitmap || !FBitmap->NativeImage()) return;
  std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
  const TMatrix m = GetAbsoluteMatrix();
  // The matrix is set only when it differs from identity, compared with zero tolerance.
  if (!MatrixEqual(m, IdentityMatrix, 0)) canvas->SetMatrix(m);
  // With quality above 1 the bitmap is larger than the control, so an interpolation mode is set
  // for drawing it scaled down.
  if (FQuality > 1) canvas->SetInterpolationMode(7);
  DrawImageWrapped(canvas.get(), FBitmap.get(), {0, 0, static_cast<float>(width()), static_cast<float>(height())},
                   FOpacity, FWrapMode);
}

void TVQSVGThreadImage::resizeEvent(QResizeEvent* event) {
  TVQCustomTransparentGraphicControl::resizeEvent(event);
  // Only fit and stretch depend on the control size. A repaint is requested when the bitmap is
  // missing or smaller than size times quality; e.g. a 200 px wide bitmap at quality 1 repaints
  // when the control grows to 201 px, but not when it shrinks.
  if ((FWrapMode == iwFit || FWrapMode == iwStretch) && FSVG &&
      (!FBitmap || static_cast<int>(FBitmap->GetWidth()) < width() * FQuality ||
       static_cast<int>(FBitmap->GetHeight()) < height() * FQuality))
    RequestRepaint();
  update();
}

// ---- mouse: hit tests wait for a job that draws the document ---------------------------------------------

TRectF TVQSVGThreadImage::WrapRect() {
  return GetSVGWrapRect(FSVG.get(), {0, 0, static_cast<float>(width()), static_cast<float>(height())}, FWrapMode,
                        FScaleOriginal);
}

TSVGElement* TVQSVGThreadImage::ElementAt(TPointF pt) {
  if (!FSVG || !FThread) return nullptr;
  // The server thread may be loading or drawing the same document; the lock makes a hit test wait
  // for a running job.
  std::lock_guard<std::mutex> guard(FThread->DocumentLock());
  const TRectF r = WrapRect();
  const float w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (FWrapMode == iwTile) {
    // Folds the point into the first tile; with w = 100, x = 250 becomes 50. trunc leaves negative
    // points as they are, e.g. -30 stays -30.
    if (w > 0) pt.X -= std::trunc(pt.X / w) * w;
    if (h > 0) pt.Y -= std::trunc(pt.Y / h) * h;
  }
  std::unique_ptr<TVQGPCanvas> canvas(CreateGdiPCanvas());
  canvas->SetMatrix(GetAbsoluteMatrix());
  return FSVG->ElementAtPos(SVGPlacementMatrix(FSVG.get(), r, false), canvas.get(), FindOptions, r, pt);
}

void TVQSVGThreadImage::ClickAt(TPointF pt) {
  // While FDesigning is set, or without a handler, clicks are not reported.
  if (FDesigning || !OnClickElement) return;
  OnClickElement(this, ElementAt(pt));
}

void TVQSVGThreadImage::mouseReleaseEvent(QMouseEvent* event) {
  TVQCustomTransparentGraphicControl::mouseReleaseEvent(event);
  const QPointF p = event->position();
  ClickAt({static_cast<float>(p.x()), static_cast<float>(p.y())});
}

void TVQSVGThreadImage::mouseMoveEvent(QMouseEvent* event) {
  TVQCustomTransparentGraphicControl::mouseMoveEvent(event);
  if (!CursorTracking) return;
  const QPointF p = event->position();
  // No hit, or a hit that is not a graphic element, restores the default cursor.
  if (auto* e = dynamic_cast<TSVGGraphicElement*>(ElementAt({static_cast<float>(p.x()), static_cast<float>(p.y())})))
    setCursor(SVGCursorShape(e->GetCursor()));
  else
    unsetCursor();
}
