#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/pipes.h"

namespace {

namespace fs = std::filesystem;

class RuntimeDir {
 public:
  RuntimeDir() {
    path_ = fs::temp_directory_path() / ("qvt-run-" + std::to_string(getpid()));
    fs::create_directories(path_);
    if (const char* old = getenv("XDG_RUNTIME_DIR")) old_ = old, had_ = true;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RuntimeDir() {
    had_ ? setenv("XDG_RUNTIME_DIR", old_.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(path_);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  std::string old_;
  bool had_ = false;
};

}  // namespace

TEST(PipePaths, NamesMapIntoAPrivateFolder) {
  RuntimeDir run;
  const std::string folder = (run.Path() / "qvt-pipes").string();
  EXPECT_EQ(PipeFolder(), folder);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  chmod(folder.c_str(), 0755);  // made private again
  PipeFolder();
  stat(folder.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(PipeSocketPath(u""), "");
  EXPECT_EQ(PipeSocketPath(u"QVTHILFE"), folder + "/qvthilfe");
  EXPECT_EQ(PipeSocketPath(u"QvtHilfe"), PipeSocketPath(u"QVTHILFE"));  // pipe names ignore case
  EXPECT_EQ(PipeSocketPath(u"QVTHILFE-Cpc1-S2"), folder + "/qvthilfe-cpc1-s2");
  EXPECT_EQ(PipeSocketPath(u"a/b\\c%"), folder + "/a%2Fb%5Cc%25");
  EXPECT_EQ(PipeSocketPath(u".."), folder + "/%2E.");

  // Long names: shortened by a hash of the whole name, the same for equal names and
  // different for names that differ only at the end.
  const UString longA = UString(200, u'n') + u"A";
  const UString longB = UString(200, u'n') + u"B";
  const std::string a = PipeSocketPath(longA);
  EXPECT_LE(a.size(), sizeof(sockaddr_un{}.sun_path) - 1);
  EXPECT_EQ(a.rfind(folder + "/nnn", 0), 0u);
  EXPECT_EQ(a, PipeSocketPath(longA));
  EXPECT_NE(a, PipeSocketPath(longB));
}

TEST(PipePaths, UnsafeFoldersAreRefused) {
  RuntimeDir run;
  // Our folder name taken by a file: no pipes rather than pipes somewhere else.
  fs::remove_all(run.Path() / "qvt-pipes");
  { FILE* f = fopen((run.Path() / "qvt-pipes").c_str(), "w"); fclose(f); }
  EXPECT_EQ(PipeFolder(), "");
  EXPECT_EQ(PipeSocketPath(u"x"), "");
  // A runtime folder that is not a real folder of ours is not used. The folder in /tmp that
  // takes its place goes again when this test made it (and nothing has come into it since).
  setenv("XDG_RUNTIME_DIR", "relative/path", 1);
  const std::string fallback = "/tmp/qvt-pipes-" + std::to_string(geteuid());
  const bool fallbackWasThere = fs::exists(fs::symlink_status(fallback));
  EXPECT_EQ(PipeFolder(), fallback);
  if (!fallbackWasThere) rmdir(fallback.c_str());
}

TEST(PipeSockets, EmptyMessagesTooLongMessagesAndTheEnd) {
  RuntimeDir run;
  const std::string path = PipeSocketPath(u"sockettest");
  TPipeSocketIdentity id;
  const int listener = PipeListen(path, id);
  ASSERT_GE(listener, 0);
  TPipeConnectResult r;
  const int client = PipeConnect(path, r);
  ASSERT_GE(client, 0);
  EXPECT_EQ(r, TPipeConnectResult::pcrConnected);
  const int server = PipeAccept(listener);
  ASSERT_GE(server, 0);
  EXPECT_EQ(PipeAccept(listener), -1);
  TPipeSocketIdentity other;
  EXPECT_EQ(PipeListen(path, other), -1);  // a live server keeps its name
  PipeClose(PipeAccept(listener));         // (its probe of the name)

  char buf[8];
  std::size_t len = 99;
  EXPECT_EQ(PipeReceive(server, buf, sizeof buf, len), TPipeIo::pioWouldBlock);
  EXPECT_EQ(PipeSend(client, nullptr, 0), TPipeIo::pioDone);
  EXPECT_EQ(PipeSend(client, "123456789", 9), TPipeIo::pioDone);
  EXPECT_EQ(PipeSend(client, "ok", 2), TPipeIo::pioDone);
  EXPECT_EQ(PipeReceive(server, buf, sizeof buf, len), TPipeIo::pioDone);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(PipeReceive(server, buf, sizeof buf, len), TPipeIo::pioTooLong);
  EXPECT_EQ(len, 9u);
  EXPECT_EQ(PipeReceive(server, buf, sizeof buf, len), TPipeIo::pioDone);
  EXPECT_EQ(std::string(buf, len), "ok");
  PipeClose(client);
  EXPECT_EQ(PipeReceive(server, buf, sizeof buf, len), TPipeIo::pioClosed);
  EXPECT_EQ(PipeSend(server, "x", 1), TPipeIo::pioClosed);
  PipeClose(server);

  // A socket file whose server is gone is replaced; Unlink removes only our own file.
  PipeClose(listener);
  EXPECT_EQ(PipeConnect(path, r), -1);
  EXPECT_EQ(r, TPipeConnectResult::pcrMissing);
  const int again = PipeListen(path, other);
  EXPECT_GE(again, 0);
  PipeUnlink(path, id);  // the old identity: kept
  EXPECT_TRUE(fs::exists(path));
  PipeUnlink(path, other);
  EXPECT_FALSE(fs::exists(path));
  PipeClose(again);
}
