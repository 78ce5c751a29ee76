// Load and paint jobs, the queue rules and the server thread's hand-over.
#include "svg/document/controls/vqsvgsyncobjs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <memory>
#include <vector>

#include "platform/exceptions.h"
#include "svg/document/vqsvgviewbox.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Creates the single QApplication on first call and reuses it afterwards; argc and argv are static
// because QApplication keeps referring to them for as long as it lives.
void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vqsvgsyncobjs_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// The view box is 100 x 50, so every fit keeps a 2:1 shape, e.g. 90 x 60 gives 90 x 45.
const char16_t* kPicture =
    uR"x(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50">
      <rect x="5" y="5" width="60" height="30" fill="teal" stroke="navy" stroke-width="3"/>
      <circle id="c" cx="75" cy="25" r="20" fill="orange" opacity="0.7"/></svg>)x";

// A fresh shared document per call, so the use_count checks below see only the references each
// test makes.
TSVGDocumentRef Picture() {
  auto doc = std::make_shared<TSVGDocument>();
  doc->LoadFromText(kPicture);
  return doc;
}

// Sizes first, then every pixel; the first difference ends the comparison.
bool SamePixels(TVQGPBitmap& a, TVQGPBitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (int y = 0; y < static_cast<int>(a.GetHeight()); ++y)
    for (int x = 0; x < static_cast<int>(a.GetWidth()); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

// The picture drawn directly at the size a fit into width x height gives it.
std::unique_ptr<TVQGPBitmap> DirectRender(TSVGDocument* doc, float width, float height) {
  // Bounds under the identity matrix give the picture's own extent, which RenderBitmapSize fits
  // into width x height.
  const TRectF c = doc->GetBoundsRect(IdentityMatrix);
  const TSizeF s = RenderBitmapSize(iwFit, width, height, c.Right - c.Left, c.Bottom - c.Top, 1);
  auto bitmap = std::make_unique<TVQGPBitmap>();
  bitmap->SetSize(static_cast<std::uint32_t>(std::nearbyint(s.cx)), static_cast<std::uint32_t>(std::nearbyint(s.cy)));
  DrawSVGToBitmap(bitmap.get(), doc, 2, true, false);
  return bitmap;
}

// A copy taken under the queue's lock; the pointers still belong to the thread's queue.
std::vector<TSVGServerJob*> Waiting(TSVGServerThread& thread) {
  std::deque<TSVGServerJob*>& list = thread.Jobs().LockList();
  std::vector<TSVGServerJob*> copy(list.begin(), list.end());
  thread.Jobs().UnlockList();
  return copy;
}

// Collects the finished jobs in the order they arrive on this thread.
struct Collector {
  // Owning the delivered jobs frees them when the collector goes away.
  std::vector<std::unique_ptr<TSVGServerJob>> jobs;
  void Attach(TSVGServerThread& thread) {
    // Each notification takes at most one job from the front of the out queue; an empty queue is
    // left as it is.
    thread.OnJobComplete = [this](TSVGServerThread* sender) {
      std::deque<TSVGServerJob*>& list = sender->OutJobs().LockList();
      if (!list.empty()) {
        jobs.emplace_back(list.front());
        list.pop_front();
      }
      sender->OutJobs().UnlockList();
    };
  }
  // Serves events until `count` jobs arrived or `ms` passed.
  void WaitFor(std::size_t count, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (jobs.size() < count && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
};

class SVGServerThreadTest : public ::testing::Test {
 protected:
  // The application must exist before any server thread is made.
  void SetUp() override { EnsureApp(); }
};

}  // namespace

TEST(SVGPaintJob, RendersLikeADirectDrawingAndBoundsItsSettings) {
  TSVGDocumentRef doc = Picture();
  // The comparison with DirectRender(doc, 90, 60) shows the second argument is the height and the
  // third the width: 100 x 50 fitted into 90 x 60 scales by 0.9 to 90 x 45.
  TSVGPaintJob job(doc, 60, 90);
  EXPECT_TRUE(job.Execute());
  ASSERT_NE(job.Bitmap(), nullptr);
  EXPECT_EQ(job.Bitmap()->GetWidth(), 90u);
  EXPECT_EQ(job.Bitmap()->GetHeight(), 45u);
  EXPECT_TRUE(SamePixels(*job.Bitmap(), *DirectRender(doc.get(), 90, 60)));

  // A width of 0 still counts as a successful job but yields no bitmap.
  TSVGPaintJob empty(doc, 60, 0);
  EXPECT_TRUE(empty.Execute());
  EXPECT_EQ(empty.Bitmap(), nullptr);

  TSVGPaintJob noRoot(doc, 60, 90);
  // A root ID that names no element fails the job and leaves no bitmap.
  noRoot.SVGRootID = u"missing";
  EXPECT_FALSE(noRoot.Execute());
  EXPECT_EQ(noRoot.Bitmap(), nullptr);

  // The scale factor is held within 0.01 to 100: 0 and -3 rise to 0.01, 1000 falls to 100, values
  // inside pass unchanged.
  const std::pair<float, float> scales[] = {{0, 0.01f}, {-3, 0.01f}, {1000, 100}, {100, 100}, {2.5f, 2.5f}};
  for (const auto& [in, out] : scales) {
    job.SetScaleFactor(in);
    EXPECT_EQ(job.GetScaleFactor(), out) << in;
  }
  // A negative height becomes 0, while a negative width is kept as given.
  job.SetDefaultHeight(-5);
  EXPECT_EQ(job.GetDefaultHeight(), 0);
  job.SetDefaultWidth(-5);
  EXPECT_EQ(job.GetDefaultWidth(), -5);
}

TEST(SVGLoadJob, ADamagedTextEndsWithAnErrorAndAnEmptyDocument) {
  auto stream = std::make_unique<TMemoryStream>();
  // The text stops inside an open tag, so parsing fails.
  const std::string bytes = "<svg xmlns='http://www.w3.org/2000/svg'><rect";
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream->SetPosition(0);
  TSVGLoadJob job(std::move(stream), nullptr);
  EXPECT_FALSE(job.Execute());
  EXPECT_FALSE(job.ErrorText().empty());
  ASSERT_NE(job.SVG(), nullptr);
  EXPECT_EQ(job.SVG()->ItemCount(), 0);

  // Building a load job from a file name opens the file at once, so a missing file throws from the
  // constructor.
  EXPECT_THROW(TSVGLoadJob(u"/nonexistent/folder/picture.svg", nullptr), EFOpenError);
}

TEST_F(SVGServerThreadTest, DeliversABitmapEqualToADirectRender) {
  TSVGDocumentRef doc = Picture();
  // false starts the thread running at once; the other tests pass true and start it with Resume.
  TSVGServerThread thread(false);
  Collector done;
  done.Attach(thread);
  // Height 50 and width 120: the 100 x 50 picture fits at scale 1.
  PostSVGJob(&thread, new TSVGPaintJob(doc, 50, 120));
  done.WaitFor(1, 5000);
  ASSERT_EQ(done.jobs.size(), 1u);
  auto* paint = dynamic_cast<TSVGPaintJob*>(done.jobs[0].get());
  ASSERT_NE(paint, nullptr);
  ASSERT_NE(paint->Bitmap(), nullptr);
  EXPECT_TRUE(SamePixels(*paint->Bitmap(), *DirectRender(doc.get(), 120, 50)));
}

TEST_F(SVGServerThreadTest, CancelledAndReplacedJobsDeliverNothing) {
  TSVGDocumentRef doc = Picture();
  {
    // Five paint requests leave the last one; a load request discards them but not the document.
    TSVGServerThread thread(true);
    // Posting coalesces paint jobs: of five requests only the last, width 50, is left waiting.
    for (int i = 1; i <= 5; ++i) PostSVGJob(&thread, new TSVGPaintJob(doc, 10.0f * i, 10.0f * i));
    std::vector<TSVGServerJob*> waiting = Waiting(thread);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(static_cast<TSVGPaintJob*>(waiting[0])->GetDefaultWidth(), 50);
    // A null post empties the queue and frees its jobs, which drops their document references back
    // to ours alone.
    PostSVGJob(&thread, nullptr);
    EXPECT_TRUE(Waiting(thread).empty());
    EXPECT_EQ(doc.use_count(), 1);

    // Nothing arrives from a queue emptied before the loop starts.
    PostSVGJob(&thread, new TSVGPaintJob(doc, 30, 30));
    // The job is cleared before the thread runs, so within 300 ms nothing may be delivered.
    PostSVGJob(&thread, nullptr);
    Collector done;
    done.Attach(thread);
    thread.Resume();
    done.WaitFor(1, 300);
    EXPECT_TRUE(done.jobs.empty());
  }
  {
    // Jobs still waiting when the thread goes away are freed, never delivered.
    TSVGServerThread thread(true);
    Collector done;
    done.Attach(thread);
    // The thread stays suspended and is destroyed with this job still queued; the use_count check
    // after the block shows the job was freed.
    PostSVGJob(&thread, new TSVGPaintJob(doc, 30, 30));
  }
  EXPECT_EQ(doc.use_count(), 1);
}

TEST_F(SVGServerThreadTest, RunsTheNewestJobOfTheOldestDocumentFirst) {
  TSVGDocumentRef d = Picture();
  auto stream = std::make_unique<TMemoryStream>();
  const std::string bytes = UStringToUtf8(kPicture);
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream->SetPosition(0);
  auto e = std::make_shared<TSVGDocument>();
  TSVGServerThread thread(true);
  Collector done;
  done.Attach(thread);
  auto* p1 = new TSVGPaintJob(d, 20, 20);
  auto* load = new TSVGLoadJob(std::move(stream), e);
  auto* p2 = new TSVGPaintJob(d, 40, 40);
  // Adding to the list directly bypasses the coalescing of PostSVGJob, so all three jobs wait
  // together.
  thread.Jobs().Add(p1);
  thread.Jobs().Add(load);
  thread.Jobs().Add(p2);
  thread.Resume();
  done.WaitFor(2, 5000);
  ASSERT_EQ(done.jobs.size(), 2u);
  // The newest paint job of document d runs before the load job queued after P1, and P1 itself is
  // never delivered.
  EXPECT_EQ(done.jobs[0].get(), p2);
  EXPECT_EQ(done.jobs[1].get(), load);
  EXPECT_EQ(d.use_count(), 2);  // ours and the delivered P2's: P1 went without it
  // The load job filled the document it was given.
  EXPECT_GT(e->ItemCount(), 0);
}
