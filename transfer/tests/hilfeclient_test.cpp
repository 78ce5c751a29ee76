#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTimer>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/qvtenvironment.h"
#include "transfer/hauptfenster.h"
#include "base/qvtmessageblock.h"
#include "base/qvtnamedpipe.h"
#include "platform/environ.h"
#include "transfer/hilfeclient.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A private pipe folder and scratch folder per test, so that parallel tests never meet.
class Sandbox {
 public:
  Sandbox() {
    path_ = fs::temp_directory_path() / ("qvt-hilfe-" + std::to_string(getpid()));
    fs::create_directories(path_ / "run");
    if (const char* old = getenv("XDG_RUNTIME_DIR")) oldRun_ = old, hadRun_ = true;
    setenv("XDG_RUNTIME_DIR", (path_ / "run").c_str(), 1);
    if (const char* old = getenv("SESSIONNAME")) oldSession_ = old, hadSession_ = true;
    unsetenv("SESSIONNAME");
  }
  ~Sandbox() {
    hadRun_ ? setenv("XDG_RUNTIME_DIR", oldRun_.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
    hadSession_ ? setenv("SESSIONNAME", oldSession_.c_str(), 1) : unsetenv("SESSIONNAME");
    fs::remove_all(path_);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  std::string oldRun_, oldSession_;
  bool hadRun_ = false, hadSession_ = false;
};

// A stand-in for the viewer's pipe server: records every request and answers it with the
// next of the given reply ids (the last one repeats); reply id 0 sends an empty reply.
class FakeViewer {
 public:
  explicit FakeViewer(std::vector<Cardinal> replies) : replies_(std::move(replies)) {
    server_.SetPipeName(HilfePipeName());
    server_.SetOnReceive([this](TQVTNamedPipeServer*, const void* data, Cardinal len, void* reply, Cardinal cap,
                                Cardinal& replyLen) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.emplace_back(static_cast<const char*>(data), len);
      const Cardinal id = replies_[std::min(requests_.size() - 1, replies_.size() - 1)];
      if (id == 0) return;
      TQVTMessageBlockWrite block(reply, cap, id);
      replyLen = block.Length();
    });
  }
  ~FakeViewer() { server_.Close(); }
  FakeViewer(const FakeViewer&) = delete;
  FakeViewer& operator=(const FakeViewer&) = delete;
  bool Open() { return server_.Open(); }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  TQVTNamedPipeServer server_;
  std::vector<Cardinal> replies_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// The three strings of a show-topic request; empty when the block is not one.
std::vector<std::string> Fields(const std::string& request) {
  TQVTMessageBlockRead reader(request.data(), static_cast<Cardinal>(request.size()), false);
  std::vector<std::string> fields;
  if (!reader.DataValid() || reader.Msg() != cHilfeMsgThema) return fields;
  RawBytes s;
  while (reader.StringGet(s)) fields.push_back(s);
  return fields;
}

}  // namespace

TEST(HilfePipeName, ComputerAndSessionParts) {
  struct Case {
    const char* computer;
    const char* session;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"PC/01:A", "RDP-Tcp#3", "QVTHILFE-CPC_01_A-SRDP-Tcp#3"},
           {"pc1", "Console", "QVTHILFE-Cpc1"},
           {"pc1", "cONSOLE", "QVTHILFE-Cpc1"},
           {"pc1", " Console ", "QVTHILFE-Cpc1"},
           {"  pc1 ", "  s1  ", "QVTHILFE-Cpc1-Ss1"},
           {"", "", "QVTHILFE"},
           {"  ", "Console2", "QVTHILFE-SConsole2"},
           {"<a>\"|\\*?", "x", "QVTHILFE-C(a)'!___-Sx"},
       }) {
    EXPECT_EQ(HilfePipeName(Utf8ToUString(c.computer), Utf8ToUString(c.session)), Utf8ToUString(c.name))
        << c.computer << " / " << c.session;
  }

  // This computer and session: the host name (as a computer name, 15 characters at most)
  // and SESSIONNAME.
  Sandbox box;
  const UString host = EnvironHostName().substr(0, 15);
  setenv("SESSIONNAME", "RDP-Tcp#7", 1);
  EXPECT_EQ(HilfePipeName(), HilfePipeName(host, u"RDP-Tcp#7"));
  setenv("SESSIONNAME", "console", 1);
  EXPECT_EQ(HilfePipeName(), HilfePipeName(host, u""));
}

TEST(TQVTHilfe, SendsTheRequestBlockAndTakesTheViewersConfirmation) {
  Sandbox box;
  FakeViewer viewer({cHilfeMsgErledigt});
  ASSERT_TRUE(viewer.Open());
  TQVTHilfe hilfe;
  hilfe.SetAnwendung(u"");  // never started: the viewer already runs
  hilfe.SetHilfedatei(u"C:\\h\\x.zpx");  // 10 characters
  EXPECT_TRUE(hilfe.Anzeige(u"k"));
  auto requests = viewer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string expected = std::string("\x19\0\0\0\x02\0\0\0" "1.0\0" "C:\\h\\x.zpx\0" "k\0", 25);
  EXPECT_EQ(requests[0], expected);

  // Path and keyword travel in Windows-1252; what it cannot show arrives as its default
  // character 0xBF.
  hilfe.SetHilfedatei(U8("/tmp/Größe.zpx"));
  EXPECT_TRUE(hilfe.HilfeSenden(false, U8("Maß\u20ac\u0416")));
  requests = viewer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(Fields(requests[1]), (std::vector<std::string>{"1.0", "/tmp/Gr\xF6\xDF" "e.zpx", "Ma\xDF\x80\xBF"}));
}

TEST(TQVTHilfe, RejectedRequestsAreSentAtMostThreeTimes) {
  Sandbox box;
  {
    FakeViewer viewer({cHilfeMsgAbgelehnt});
    ASSERT_TRUE(viewer.Open());
    TQVTHilfe hilfe;
    hilfe.SetHilfedatei(u"/h.zpx");
    EXPECT_FALSE(hilfe.HilfeSenden(false, u"k"));
    const auto requests = viewer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], requests[2]);
  }
  {
    FakeViewer viewer({cHilfeMsgAbgelehnt, cHilfeMsgErledigt});
    ASSERT_TRUE(viewer.Open());
    TQVTHilfe hilfe;
    hilfe.SetHilfedatei(u"/h.zpx");
    EXPECT_TRUE(hilfe.HilfeSenden(false, u"k"));
    EXPECT_EQ(viewer.Requests().size(), 2u);
  }
  {
    // Any other answer ends the request at once.
    FakeViewer viewer({4711});
    ASSERT_TRUE(viewer.Open());
    TQVTHilfe hilfe;
    hilfe.SetHilfedatei(u"/h.zpx");
    EXPECT_FALSE(hilfe.HilfeSenden(false, u"k"));
    EXPECT_EQ(viewer.Requests().size(), 1u);
  }
}

TEST(TQVTHilfe, NoReplyPausesAndGivesUpWithoutASecondSend) {
  Sandbox box;
  FakeViewer viewer({0});
  ASSERT_TRUE(viewer.Open());
  TQVTHilfe hilfe;
  hilfe.SetHilfedatei(u"/h.zpx");
  const auto start = Clock::now();
  EXPECT_FALSE(hilfe.HilfeSenden(false, u"k"));
  EXPECT_GE(MsSince(start), 240);
  EXPECT_EQ(viewer.Requests().size(), 1u);
}

TEST(TQVTHilfe, WithoutViewerOrHelpFileNothingHappens) {
  Sandbox box;
  TQVTHilfe hilfe;
  hilfe.SetAnwendung(Utf8ToUString((box.Path() / "missing-viewer").string()));
  hilfe.SetHilfedatei(u"/h.zpx");
  const auto start = Clock::now();
  EXPECT_FALSE(hilfe.HilfeStarten());
  EXPECT_FALSE(hilfe.Anzeige(u"k"));  // no server, nothing to start: no waiting either
  EXPECT_LT(MsSince(start), 1000);

  FakeViewer viewer({cHilfeMsgErledigt});
  ASSERT_TRUE(viewer.Open());
  hilfe.SetHilfedatei(u"");
  EXPECT_FALSE(hilfe.Anzeige(u"k"));
  EXPECT_TRUE(viewer.Requests().empty());
}

// First request with no viewer running: the viewer program is started with "-p", and the
// client waits for its server to come up.
TEST(TQVTHilfe, StartsTheViewerAndWaitsForItsServer) {
  Sandbox box;
  const fs::path marker = box.Path() / "started.txt";
  const fs::path program = box.Path() / "MOXTHilfe";
  std::ofstream(program) << "#!/bin/sh\necho \"$@\" > \"" << marker.string() << ".tmp\"\nmv \"" << marker.string()
                         << ".tmp\" \"" << marker.string() << "\"\n";
  chmod(program.c_str(), 0755);

  FakeViewer viewer({cHilfeMsgErledigt});
  std::atomic<bool> stop{false};
  // The "started viewer" opens its server a while after the program ran.
  std::thread starter([&] {
    while (!stop && !fs::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stop) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    viewer.Open();
  });

  TQVTHilfe hilfe;
  hilfe.SetAnwendung(Utf8ToUString(program.string()));
  hilfe.SetHilfedatei(u"/h.zpx");
  const bool shown = hilfe.Anzeige(u"hlpThema");
  stop = true;
  starter.join();
  EXPECT_TRUE(shown);
  std::ifstream in(marker);
  std::string args;
  std::getline(in, args);
  EXPECT_EQ(args, "-p");
  const auto requests = viewer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Fields(requests[0]), (std::vector<std::string>{"1.0", "/h.zpx", "hlpThema"}));
}

TEST(ApplicationHelp, SendsTheTrimmedKeywordWithTheManualOfTheInstallation) {
  Sandbox box;
  fs::create_directories(box.Path() / "daten");
  fs::create_directories(box.Path() / "Hilfe");
  std::ofstream(box.Path() / "Hilfe" / "Eignerbruecke.zpx") << "zpx";
  TProgrammverwaltung::Init(0, 0, u"", u"", u"", Utf8ToUString((box.Path() / "daten").string()), u"");
  UString manual;
  ASSERT_TRUE(TProgrammverwaltung::Datendatei(u"..\\Hilfe\\Eignerbruecke.zpx", manual, true));

  FakeViewer viewer({cHilfeMsgErledigt});
  ASSERT_TRUE(viewer.Open());
  bool callHelp = true;
  EXPECT_TRUE(ApplicationHelp(HELP_COMMAND, u"  hlpTERAXALKIS_Eignerbruecke \t", callHelp, true));
  EXPECT_FALSE(callHelp);
  auto requests = viewer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Fields(requests[0]),
            (std::vector<std::string>{"1.0", UStringToUtf8(manual), "hlpTERAXALKIS_Eignerbruecke"}));

  // Other commands, no keyword, or no manual beside the program: no request.
  for (Word command : {Word(1), Word(HELP_COMMAND + 1)}) {
    callHelp = true;
    EXPECT_TRUE(ApplicationHelp(command, u"hlpX", callHelp, true));
    EXPECT_FALSE(callHelp);
  }
  EXPECT_TRUE(ApplicationHelp(HELP_COMMAND, nullptr, callHelp, true));
  EXPECT_TRUE(ApplicationHelp(HELP_COMMAND, u"  ", callHelp, true));
  // A separate installation asks with the manual beside the program, which the build puts
  // beside the program's folder where these tests run too.
  UString beside;
  const bool hasBeside = TProgrammverwaltung::Programmdatei(u"Eignerbruecke.zpx", beside);
  EXPECT_TRUE(ApplicationHelp(HELP_COMMAND, u"hlpX", callHelp, false));
  requests = viewer.Requests();
  ASSERT_EQ(requests.size(), hasBeside ? 2u : 1u);
  if (hasBeside) {
    EXPECT_EQ(Fields(requests[1]), (std::vector<std::string>{"1.0", UStringToUtf8(beside), "hlpX"}));
  }
}

// The program looks for the viewer and the manual in its own folder, which it learns at start.
TEST(ApplicationHelp, TheProgramKnowsItsFolderFromTheStart) {
  EignerbrueckeEinrichten();
  EXPECT_EQ(TProgrammverwaltung::Programmverzeichnis(),
            ExcludeTrailingPathDelimiter(ExtractFileDir(EnvironExecutablePath())));
  EXPECT_FALSE(TProgrammverwaltung::Programmverzeichnis().empty());
}

TEST(TQVTHilfe, WaitingForTheViewerKeepsTheWindowAnswering) {
  static int argc = 1;
  static char name[] = "hilfeclient_test";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);
  Sandbox box;
  const fs::path program = box.Path() / "MOXTHilfe";
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  chmod(program.c_str(), 0755);
  FakeViewer viewer({cHilfeMsgErledigt});
  // the viewer's server comes late; meanwhile the GUI thread still handles its events
  int tick = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++tick == 3) viewer.Open();
  });
  timer.start(100);
  TQVTHilfe hilfe;
  hilfe.SetAnwendung(Utf8ToUString(program.string()));
  hilfe.SetHilfedatei(u"/h.zpx");
  EXPECT_TRUE(hilfe.Anzeige(u"hlpThema"));
  EXPECT_GE(tick, 3);
}
