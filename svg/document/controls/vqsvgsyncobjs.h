// The background load and paint thread: jobs that load a document or render it into a bitmap,
// the locked job queues, and the server thread that runs one job at a time below normal
// priority and hands every finished job back to the thread that created it.
//
// Documents are shared between a client and its jobs (std::shared_ptr), so a document stays
// alive while a job uses it whoever drops it first. A job runs while holding its thread's
// DocumentLock(); a client that reads or changes a document a job may use takes the same lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QThread>

#include "platform/streams.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/graphics/vqgdipimage.h"

class QObject;

using TSVGDocumentRef = std::shared_ptr<TSVGDocument>;

class TSVGServerJob {
 public:
  explicit TSVGServerJob(TSVGDocumentRef svg) : FSVG(std::move(svg)) {}
  virtual ~TSVGServerJob() = default;
  TSVGServerJob(const TSVGServerJob&) = delete;
  TSVGServerJob& operator=(const TSVGServerJob&) = delete;

  const TSVGDocumentRef& SVG() const { return FSVG; }
  void SetSVG(TSVGDocumentRef value) { FSVG = std::move(value); }
  // Runs on the server thread; the result tells whether the job did its work.
  virtual bool Execute() { return true; }

 protected:
  TSVGDocumentRef FSVG;
};

// Reads a document from a stream (a file opened at creation, on the creating thread).
class TSVGLoadJob : public TSVGServerJob {
 public:
  // Takes over the stream, positioned where reading starts.
  TSVGLoadJob(std::unique_ptr<TStream> aStream, TSVGDocumentRef svg);
  // Opens the file for reading, others may read but not write; raises EFOpenError when it cannot.
  TSVGLoadJob(const UString& aFilename, TSVGDocumentRef svg);
  TStream* Stream() const { return FStream.get(); }
  // Without a stream: True. A new document when the job has none; False when loading raised.
  bool Execute() override;
  // The message of the error that ended the load; empty when it loaded.
  const UString& ErrorText() const { return FErrorText; }

 private:
  std::unique_ptr<TStream> FStream;
  UString FErrorText;
};

// The rendering defaults a paint job gives its document before drawing it.
struct TSVGRenderDefaults {
  TSVGAlign Align = saXMidYMid;
  bool Defer = false;
  bool Slice = false;
  TSVGColorInterpolation ColorInterpolation = sciSRGB;
  TSVGColorRendering ColorRendering = clrnAuto;
  TSVGShapeRendering ShapeRendering = srnAuto;
  TSVGTextRendering TextRendering = txrnAuto;
  TSVGOptions Options = SVGDefaultOptions;
  int DPI = 96;
};

// Renders a document (or the element of SVGRootID) into a new bitmap sized for a target area.
class TSVGPaintJob : public TSVGServerJob {
 public:
  TSVGPaintJob(TSVGDocumentRef svg, float aHeight, float aWidth);
  float GetDefaultWidth() const { return FDefaultWidth; }
  void SetDefaultWidth(float value) { FDefaultWidth = value; }
  float GetDefaultHeight() const { return FDefaultHeight; }
  // Negative values become 0.
  void SetDefaultHeight(float value) { FDefaultHeight = value < 0 ? 0 : value; }
  float GetScaleFactor() const { return FScaleFactor; }
  // 0.01 .. 100.
  void SetScaleFactor(float value);
  TSVGImageWrapMode WrapMode = iwFit;
  UString SVGRootID;
  // Given to the document before drawing, when set.
  std::unique_ptr<TSVGRenderDefaults> Defaults;

  TVQGPBitmap* Bitmap() const { return FBitmap.get(); }
  // The result, taken over by the caller.
  std::unique_ptr<TVQGPBitmap> TakeBitmap() { return std::move(FBitmap); }
  // A target area not above 0: True without a bitmap. No root or a drawing error: False.
  bool Execute() override;

 private:
  float FDefaultHeight;
  std::unique_ptr<TVQGPBitmap> FBitmap;
  float FScaleFactor = 1;
  float FDefaultWidth;
};

// A list of jobs with a lock of its own; it does not own the jobs.
class TSVGJobList {
 public:
  std::deque<TSVGServerJob*>& LockList() {
    FLock.lock();
    return FList;
  }
  void UnlockList() { FLock.unlock(); }
  void Add(TSVGServerJob* job) {
    std::lock_guard<std::mutex> guard(FLock);
    FList.push_back(job);
  }

 private:
  std::mutex FLock;
  std::deque<TSVGServerJob*> FList;
};

class TSVGServerThread : public QThread {
 public:
  // The completion handler is called on the creating thread, which must run an event loop;
  // with suspended False the loop starts at once.
  explicit TSVGServerThread(bool suspended);
  // Requests termination, waits for the loop to end and frees the jobs still queued (a job's
  // document survives when someone else holds it).
  ~TSVGServerThread() override;

  TSVGJobList& Jobs() { return FJobs; }
  TSVGJobList& OutJobs() { return FOutJobs; }
  // Held while a job runs.
  std::mutex& DocumentLock() { return FDocumentLock; }
  // Called once for every finished job, on the creating thread, with this thread as sender.
  std::function<void(TSVGServerThread* sender)> OnJobComplete;
  // Wakes a waiting loop at once; the loop ends before its next job.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Starts the loop of a thread created suspended.
  void Resume() { start(QThread::LowPriority); }

 protected:
  void run() override;

 private:
  // Takes the next job to run: for the document of the oldest waiting job, the newest job for
  // it; every other waiting job for that document is dropped. nullptr when none is waiting.
  TSVGServerJob* TakeNextJob();
  void WaitForWork();
  TSVGJobList FJobs;
  TSVGJobList FOutJobs;
  std::mutex FDocumentLock;
  std::mutex FWaitLock;
  std::condition_variable FWaitEvent;
  std::atomic<bool> FTerminated{false};
  std::unique_ptr<QObject> FNotifier;  // lives on the creating thread; delivers the completions
};

// The client's way of queuing: drops the waiting jobs at the tail of the queue that are of the
// new job's class (or derived from it; all of them for nullptr), then appends the job.
void PostSVGJob(TSVGServerThread* thread, TSVGServerJob* job);
