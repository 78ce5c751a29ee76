/*
 * Runs background jobs and keeps their queues. A load job parses a stream into a shared document.
 * A paint job applies rendering defaults and draws the chosen root into a bitmap sized for the
 * target area. PostSVGJob drops queued jobs of the same kind at the tail of the queue. The server
 * loop then takes, for the oldest job's document, only the newest job, runs it under the document
 * lock, and moves it to the out list. Finally it queues a call to OnJobComplete on the notifier's
 * thread.
 */
#include "svg/document/controls/vqsvgsyncobjs.h"

#include <cmath>

#include <QObject>

#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/document/vqsvgxmlutils.h"

// ---- jobs ----------------------------------------------------------------------------------------------

TSVGLoadJob::TSVGLoadJob(std::unique_ptr<TStream> aStream, TSVGDocumentRef svg)
    : TSVGServerJob(std::move(svg)), FStream(std::move(aStream)) {}

TSVGLoadJob::TSVGLoadJob(const UString& aFilename, TSVGDocumentRef svg)
    : TSVGServerJob(std::move(svg)), FStream(std::make_unique<TFileStream>(aFilename, fmOpenRead | fmShareDenyWrite)) {}

bool TSVGLoadJob::Execute() {
  // A job built without a stream has nothing to read and reports success.
  if (!FStream) return true;
  try {
    // The document is created only when the job was given none.
    if (!FSVG) FSVG = std::make_shared<TSVGDocument>();
    FSVG->LoadFromStream(*FStream);
  } catch (const Exception& e) {
    FErrorText = e.Message();  // the document stays as far as it was built
    return false;
  } catch (const std::exception& e) {
    FErrorText = Utf8ToUString(e.what());
    return false;
  }
  return true;
}

TSVGPaintJob::TSVGPaintJob(TSVGDocumentRef svg, float aHeight, float aWidth)
    : TSVGServerJob(std::move(svg)), FDefaultHeight(aHeight), FDefaultWidth(aWidth) {}

void TSVGPaintJob::SetScaleFactor(float value) { FScaleFactor = ClampScaleFactor(value); }

namespace {

void ApplyDefaults(TSVGDocument* doc, const TSVGRenderDefaults& d) {
  doc->DefaultAspectRatio()->SetAlign(d.Align);
  doc->DefaultAspectRatio()->SetDefer(d.Defer);
  doc->DefaultAspectRatio()->SetSlice(d.Slice);
  doc->SetDefaultColorInterpolation(d.ColorInterpolation);
  doc->SetDefaultColorRendering(d.ColorRendering);
  doc->SetDefaultShapeRendering(d.ShapeRendering);
  doc->SetDefaultTextRendering(d.TextRendering);
  doc->SetOptions(d.Options);
  doc->SetDPI(d.DPI);
}

}  // namespace

bool TSVGPaintJob::Execute() {
  // Written as !(w*h > 0), so zero, negative or NaN areas all skip drawing and report success,
  // leaving no bitmap.
  if (!(FDefaultWidth * FDefaultHeight > 0)) return true;
  try {
    if (FSVG && Defaults) ApplyDefaults(FSVG.get(), *Defaults);
    TSVGGraphicElement* root = SVGRootOf(FSVG.get(), SVGRootID);
    if (!root) return false;
    const TRectF content = root->GetBoundsRect(IdentityMatrix);
    const TSizeF size = RenderBitmapSize(WrapMode, FDefaultWidth, FDefaultHeight, content.Right - content.Left,
                                         content.Bottom - content.Top, FScaleFactor);
    if (!FBitmap) FBitmap = std::make_unique<TVQGPBitmap>();
    // Rounded to nearest and floored at 0 before the unsigned cast; e.g. 99.6 by 50.2 becomes 100
    // by 50, and a negative size becomes 0 instead of wrapping around.
    FBitmap->SetSize(static_cast<std::uint32_t>(std::max(0.0f, std::nearbyint(size.cx))),
                     static_cast<std::uint32_t>(std::max(0.0f, std::nearbyint(size.cy))));
    DrawSVGToBitmap(FBitmap.get(), root, 2, true, false);
  } catch (...) {
    return false;
  }
  return true;
}

// ---- queuing -------------------------------------------------------------------------------------------

namespace {

// The entry is of the job's class or of a class derived from it (every entry for nullptr).
bool SameKind(const TSVGServerJob* entry, const TSVGServerJob* job) {
  if (!job) return true;
  // A paint job matches only entries that are paint jobs or derived from them, and a load job only
  // load jobs; a job of any other class matches every entry.
  if (dynamic_cast<const TSVGPaintJob*>(job)) return dynamic_cast<const TSVGPaintJob*>(entry) != nullptr;
  if (dynamic_cast<const TSVGLoadJob*>(job)) return dynamic_cast<const TSVGLoadJob*>(entry) != nullptr;
  return true;
}

}  // namespace

void PostSVGJob(TSVGServerThread* thread, TSVGServerJob* job) {
  std::deque<TSVGServerJob*>& list = thread->Jobs().LockList();
  try {
    // Only the unbroken run at the tail goes. For example, [load, paint, paint] plus a new paint
    // becomes [load, newpaint], while a new load gives [load, paint, paint, newload], since the
    // tail entry is not a load job.
    while (!list.empty() && SameKind(list.back(), job)) {
      delete list.back();
      list.pop_back();
    }
    if (job) list.push_back(job);
  } catch (...) {
    thread->Jobs().UnlockList();
    throw;
  }
  thread->Jobs().UnlockList();
}

// ---- server thread -------------------------------------------------------------------------------------

TSVGServerThread::TSVGServerThread(bool suspended) : FNotifier(std::make_unique<QObject>()) {
  if (!suspended) Resume();
}

TSVGServerThread::~TSVGServerThread() {
  Terminate();
  // Waits for run() to return before the queues are freed, so the loop never touches a deleted
  // job.
  wait();
  for (TSVGJobList* list : {&FJobs, &FOutJobs}) {
    std::deque<TSVGServerJob*>& jobs = list->LockList();
    for (TSVGServerJob* job : jobs) delete job;
    jobs.clear();
    list->UnlockList();
  }
}

void TSVGServerThread::Terminate() {
  {
    std::lock_guard<std::mutex> guard(FWaitLock);
    FTerminated = true;
  }
  FWaitEvent.notify_all();
}

void TSVGServerThread::WaitForWork() {
  std::unique_lock<std::mutex> lock(FWaitLock);
  // Returns after at most 100 ms even without a notification, because queuing a job does not
  // signal the event; the loop then polls the queue again.
  FWaitEvent.wait_for(lock, std::chrono::milliseconds(100), [this] { return FTerminated.load(); });
}

TSVGServerJob* TSVGServerThread::TakeNextJob() {
  std::deque<TSVGServerJob*>& list = FJobs.LockList();
  if (list.empty()) {
    FJobs.UnlockList();
    return nullptr;
  }
  TSVGServerJob* candidate = list.front();
  list.pop_front();
  const TSVGDocument* doc = candidate->SVG().get();
  bool newestFound = false;
  // Scans from newest to oldest, so the first match is the newest job for the document; erasing by
  // index keeps the lower indices valid. For example, [A1, B1, A2, A3] returns A3, deletes A1 and
  // A2, and leaves [B1].
  for (std::size_t i = list.size(); i-- > 0;) {
    TSVGServerJob* entry = list[i];
    if (entry->SVG().get() != doc) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    if (!newestFound) {
      newestFound = true;
      delete candidate;
      candidate = entry;
    } else {
      delete entry;
    }
  }
  FJobs.UnlockList();
  return candidate;
}

void TSVGServerThread::run() {
  while (!FTerminated) {
    TSVGServerJob* job = TakeNextJob();
    if (!job) {
      WaitForWork();
      continue;
    }
    if (!FTerminated) {
      // Held during Execute, so a client that takes DocumentLock never sees a document half loaded
      // or half drawn.
      std::lock_guard<std::mutex> guard(FDocumentLock);
      job->Execute();
    }
    // A termination request made while the job ran discards its result instead of reporting it.
    if (FTerminated) {
      delete job;  // not handed over
      break;
    }
    FOutJobs.Add(job);
    // The connection is queued, so the lambda runs on the notifier's thread, the one that
    // constructed this object; it is posted once per finished job.
    QMetaObject::invokeMethod(
        FNotifier.get(),
        [this] {
          if (OnJobComplete) OnJobComplete(this);
        },
        Qt::QueuedConnection);
  }
}
