// Eignerbruecke's help client and a real MOXTHilfe process: the first request starts the
// viewer hidden and shows the keyword's page; later requests and a second start of the
// program reach the running viewer; a signal ends it also while a start-up box waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helpviewer/helprequest.h"
#include "platform/process.h"
#include "transfer/hilfeclient.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The viewer's page log, once it holds the line (at most ten seconds).
std::string LogWait(const fs::path& log, const std::string& line) {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    text = ReadAll(log);
    if (text.find(line + "\n") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return text;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The viewer started with the arguments; -1 when it cannot be started.
pid_t ViewerStart(const std::vector<std::string>& args) {
  std::vector<std::string> all = {QVT_APP_DIR "/MOXTHilfe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The wait status once the process has ended (within ms milliseconds); -1 while it runs.
int EndWait(pid_t pid, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

class HelpProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variables set here go back as they were: the next test's folder is made in the
    // temporary folder of the run, not in this test's, which goes with it.
    for (const char* name : {"XDG_RUNTIME_DIR", "SESSIONNAME", "MOXTHILFE_SEITENPROTOKOLL", "QT_QPA_PLATFORM", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    dir_ = fs::temp_directory_path() / ("hilfeprozess-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    // A pipe folder and session of the test's own, inherited by the viewer.
    setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    unsetenv("SESSIONNAME");
    setenv("MOXTHILFE_SEITENPROTOKOLL", (dir_ / "seiten.log").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::create_directories(dir_ / "tmp");
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    const std::string text = ReadAll(dir_ / "seiten.log");
    for (std::size_t at = text.find("start "); at != std::string::npos; at = text.find("start ", at + 1))
      ::kill(std::atoi(text.c_str() + at + 6), SIGTERM);
    // A viewer ended by a signal leaves none of its temporary files behind.
    bool empty = false;
    for (int i = 0; i < 50 && !empty; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      empty = fs::is_empty(dir_ / "tmp");
    }
    EXPECT_TRUE(empty);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(HelpProcess, ClientStartsViewerAndLaterRequestsReachIt) {
  const UString viewer = Utf8ToUString(QVT_APP_DIR "/MOXTHilfe");
  const UString helpFile = Utf8ToUString(QVT_APP_DIR "/Eignerbruecke.zpx");
  ASSERT_TRUE(fs::exists(QVT_APP_DIR "/MOXTHilfe"));
  const fs::path log = dir_ / "seiten.log";
  // Client and viewer meet on one pipe name.
  EXPECT_EQ(HelpPipeName(), HilfePipeName());

  TQVTHilfe hilfe;
  hilfe.SetAnwendung(viewer);
  hilfe.SetHilfedatei(helpFile);
  ASSERT_TRUE(hilfe.Anzeige(u"hlpTERAXALKIS_Eignerbruecke"));
  std::string text = LogWait(log, "shown einfuehrung.htm");
  EXPECT_NE(text.find("shown einfuehrung.htm\n"), std::string::npos) << text;

  // The running viewer takes the next request; no second viewer starts.
  ASSERT_TRUE(hilfe.Anzeige(u"Kommandozeile"));
  text = LogWait(log, "shown start.htm#kommandozeile");
  EXPECT_NE(text.find("shown start.htm#kommandozeile\n"), std::string::npos) << text;

  // A second start of the program hands its file and page over and ends.
  ASSERT_TRUE(ProcessStart(viewer, {helpFile, u"\"optionen.htm\""}));
  text = LogWait(log, "shown optionen.htm");
  EXPECT_NE(text.find("shown optionen.htm\n"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "start "), 1) << text;
}

TEST_F(HelpProcess, SignalEndsTheViewerWhileAStartUpBoxWaits) {
  ASSERT_TRUE(fs::exists(QVT_APP_DIR "/MOXTHilfe"));
  const fs::path log = dir_ / "seiten.log";
  const fs::path damaged = dir_ / "kaputt.zpx";
  std::ofstream(damaged) << "PK\x03\x04 das ist kein Archiv";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* box;  // the page log's line while the box waits
    int signal;
  };
  const Case cases[] = {
      {"damaged help file", {damaged.string()}, "box Fehler", SIGTERM},
      {"no help file given", {}, "box Datei laden", SIGTERM},
      {"Ctrl+C in the box", {damaged.string()}, "box Fehler", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(log);
    const pid_t pid = ViewerStart(c.args);
    ASSERT_GT(pid, 0);
    const std::string text = LogWait(log, c.box);
    EXPECT_NE(text.find(std::string(c.box) + "\n"), std::string::npos) << text;
    // Let the box's own loop run before the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(pid, c.signal);
    const int status = EndWait(pid, 5000);
    if (status == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "the viewer did not end on the signal";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}
