// The tests' own home (cmake/QvtHelpers.cmake): CTest runs every test with HOME and the XDG
// folders of the user's files in the build folder, so that what a test writes there (Qt's
// QtProject.conf, Qt's runtime folder, the named pipes' folder) is not left in the home of
// whoever runs the tests. This program sees what every test program sees; run by hand outside
// CTest, it fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <string>

#include "platform/pipes.h"

namespace {

const std::string kBuild = QVT_BINARY_DIR "/";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool InBuild(const std::string& path) { return path.rfind(kBuild, 0) == 0; }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QtMessageHandler gPrevious = nullptr;
std::string gQtSaid;
void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  gQtSaid += text.toStdString() + "\n";
  gPrevious(type, context, text);
}

}  // namespace

// A build folder too deep for the pipes' sockets leaves the runtime folder to the system.
bool OhneLaufzeitordner() { return Env("XDG_RUNTIME_DIR").empty() && !Env("HOME").empty() && InBuild(Env("HOME")); }

TEST(TestHome, TheUsersFoldersLieInTheBuildFolder) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                           "XDG_RUNTIME_DIR"}) {
    if (std::string(name) == "XDG_RUNTIME_DIR" && OhneLaufzeitordner()) continue;
    const std::string path = Env(name);
    EXPECT_TRUE(InBuild(path)) << name << "=" << path << " lies outside " << kBuild
                               << " (run by CTest, with the environment of cmake/QvtHelpers.cmake?)";
    EXPECT_TRUE(IsFolder(path)) << name << "=" << path << " is no folder";
  }
}

TEST(TestHome, TheRuntimeFolderIsPrivateAndQtTakesItsFoldersThere) {
  if (OhneLaufzeitordner()) GTEST_SKIP() << "the build folder is too deep for the pipes' sockets";
  const std::string run = Env("XDG_RUNTIME_DIR");
  ASSERT_TRUE(InBuild(run)) << run;
  struct stat st {};
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  gQtSaid.clear();
  gPrevious = qInstallMessageHandler(Keep);
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // Where QFileDialog keeps its state (QtProject.conf) and QSettings the programs' settings.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  qInstallMessageHandler(gPrevious);
  EXPECT_EQ(runtime.toStdString(), run);
  EXPECT_EQ(config.toStdString(), Env("XDG_CONFIG_HOME"));
  EXPECT_EQ(cache.toStdString(), Env("XDG_CACHE_HOME"));
  EXPECT_EQ(data.toStdString(), Env("XDG_DATA_HOME"));
  EXPECT_EQ(gQtSaid, "");  // no word about the runtime folder's owner or mode
}

TEST(TestHome, ThePipesLieInTheRuntimeFolderWithRoomForEveryName) {
  if (OhneLaufzeitordner()) GTEST_SKIP() << "the build folder is too deep for the pipes' sockets";
  const std::string folder = Env("XDG_RUNTIME_DIR") + "/qvt-pipes";
  ASSERT_TRUE(InBuild(folder)) << folder;
  EXPECT_EQ(PipeFolder(), folder);
  // A name too long for a socket path is shortened to its start and a hash; in a runtime
  // folder too deep for that there is no path at all (see the warning of the configuration).
  const std::string path = PipeSocketPath(UString(200, u'n'));
  EXPECT_EQ(path.rfind(folder + "/n", 0), 0u) << "no socket path for a long pipe name in " << folder
                                              << ": build in a folder with a shorter path";
}
