#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/qvtmessageblock.h"
#include "base/qvtnamedpipe.h"
#include "platform/dispatch.h"
#include "platform/pipes.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until a synchronised call waits for the main thread (at most 5 s).
bool CallPending() {
  pollfd p{DispatchWaitFd(), POLLIN, 0};
  return poll(&p, 1, 5000) == 1;
}

UString UniqueName(const char* what) {
  static int counter = 0;
  return Utf8ToUString("qvttest-" + std::to_string(getpid()) + "-" + what + "-" + std::to_string(++counter));
}

// Replies with the request preceded by "re:".
void Echo(TQVTNamedPipeServer*, const void* data, Cardinal len, void* reply, Cardinal cap, Cardinal& replyLen) {
  if (len + 3 > cap) return;
  std::memcpy(reply, "re:", 3);
  std::memcpy(static_cast<char*>(reply) + 3, data, len);
  replyLen = len + 3;
}

std::string Ask(TQVTNamedPipeClient& client, const std::string& request, bool pump = false, Cardinal cap = 10240) {
  std::vector<char> buf(cap);
  Cardinal got = 0;
  if (!client.Transaction(pump, request.data(), static_cast<Cardinal>(request.size()), buf.data(), cap, got)) {
    return "<failed>";
  }
  return std::string(buf.data(), got);
}

struct EchoServer {
  TQVTNamedPipeServer server;
  explicit EchoServer(const UString& name, bool synchronised = false) {
    server.SetPipeName(name);
    server.SetReceiveSyncronized(synchronised);
    server.SetOnReceive(Echo);
    EXPECT_TRUE(server.Open());
  }
};

}  // namespace

TEST(NamedPipe, ConnectFailsAtOnceWithoutServerAndRefusesMisuse) {
  TQVTNamedPipeClient client;
  EXPECT_FALSE(client.Connect());  // no name
  client.SetPipeName(UniqueName("missing"));
  const auto start = Clock::now();
  EXPECT_FALSE(client.Connect());
  EXPECT_LT(MsSince(start), 1000);  // no waiting for a server to appear
  EXPECT_FALSE(client.Connected());
  Cardinal got = 7;
  char buf[16];
  EXPECT_FALSE(client.Transaction(false, "x", 1, buf, sizeof buf, got));
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(client.Disconnect());

  TQVTNamedPipeServer server;
  EXPECT_FALSE(server.Open());  // no name
  EXPECT_TRUE(server.Close());
}

TEST(NamedPipe, SettingsAreClampedAndFixedWhileOpen) {
  TQVTNamedPipeServer server;
  EXPECT_EQ(server.BufferSize(), 10240u);
  for (auto [in, out] : {std::pair<Cardinal, Cardinal>{100, 512}, {512, 512}, {4000, 4000}, {100000, 65536}, {0, 512}}) {
    server.SetBufferSize(in);
    EXPECT_EQ(server.BufferSize(), out) << in;
  }
  const UString first = UniqueName("first");
  server.SetPipeName(first);
  ASSERT_TRUE(server.Open());
  EXPECT_TRUE(server.IsOpen());
  EXPECT_FALSE(server.Open());
  server.SetBufferSize(2048);
  server.SetPipeName(u"other");
  EXPECT_EQ(server.BufferSize(), 512u);
  EXPECT_EQ(server.PipeName(), first);

  // Folder private to the user, socket there while open and gone after Close.
  const std::string path = PipeSocketPath(first);
  struct stat st {};
  ASSERT_EQ(stat(PipeFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  const auto start = Clock::now();
  EXPECT_TRUE(server.Close());
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(server.IsOpen());
  EXPECT_NE(stat(path.c_str(), &st), 0);

  // After Close the name can change; Open listens under the new one.
  const UString second = UniqueName("second");
  server.SetPipeName(second);
  server.SetOnReceive(Echo);
  ASSERT_TRUE(server.Open());
  TQVTNamedPipeClient client;
  client.SetPipeName(first);
  EXPECT_FALSE(client.Connect());
  client.SetPipeName(second);
  ASSERT_TRUE(client.Connect());
  EXPECT_FALSE(client.Connect());  // already connected
  client.SetPipeName(first);       // ignored while connected
  EXPECT_EQ(client.PipeName(), second);
  EXPECT_EQ(Ask(client, "hallo"), "re:hallo");
}

TEST(NamedPipe, RepliesOfEveryLengthAndOversizedMessages) {
  const UString name = UniqueName("sizes");
  TQVTNamedPipeServer server;
  server.SetPipeName(name);
  server.SetBufferSize(512);
  // The first request byte says how long the reply is, in units of 4 bytes; 255 claims
  // more than the buffer holds.
  server.SetOnReceive([](TQVTNamedPipeServer*, const void* data, Cardinal, void* reply, Cardinal cap, Cardinal& len) {
    len = static_cast<const Byte*>(data)[0] * 4u;
    std::memset(reply, 'r', std::min(len, cap));
  });
  ASSERT_TRUE(server.Open());
  TQVTNamedPipeClient client;
  client.SetPipeName(name);
  ASSERT_TRUE(client.Connect());

  std::string request(1, '\0');
  EXPECT_EQ(Ask(client, request), "");  // an empty reply is a reply
  request[0] = 2;
  EXPECT_EQ(Ask(client, request), "rrrrrrrr");
  request[0] = static_cast<char>(128);
  EXPECT_EQ(Ask(client, request), std::string(512, 'r'));  // a reply that fills the buffer
  request[0] = 2;
  EXPECT_EQ(Ask(client, request, false, 4), "<failed>");  // reply longer than the buffer
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(Ask(client, request), "rrrrrrrr");

  std::string full(512, '\x01');  // exactly BufferSize: served
  EXPECT_EQ(Ask(client, full), "rrrr");
  full.push_back('\x01');  // one byte more: the connection is dropped
  EXPECT_EQ(Ask(client, full), "<failed>");
  EXPECT_FALSE(client.Connected());
  ASSERT_TRUE(client.Connect());  // the server still takes new clients
  EXPECT_EQ(Ask(client, request), "rrrrrrrr");
  request[0] = static_cast<char>(255);  // the handler claims 1020 bytes: no cut reply
  EXPECT_EQ(Ask(client, request), "<failed>");
  EXPECT_FALSE(client.Connected());
}

TEST(NamedPipe, MessageBlocksTravelUnchanged) {
  const UString name = UniqueName("blocks");
  TQVTNamedPipeServer server;
  server.SetPipeName(name);
  server.SetOnReceive([](TQVTNamedPipeServer*, const void* data, Cardinal len, void* reply, Cardinal cap, Cardinal& replyLen) {
    TQVTMessageBlockRead request(data, len, false);
    UString version, file, keyword;
    const bool ok = request.DataValid() && request.Msg() == 2 && request.StringGet(version) &&
                    request.StringGet(file) && request.StringGet(keyword) && version == u"1.0";
    TQVTMessageBlockWrite answer(reply, cap, ok ? 1000 : 1001);
    answer.StringSet(keyword);
    replyLen = answer.Length();
  });
  ASSERT_TRUE(server.Open());
  TQVTNamedPipeClient client;
  client.SetPipeName(name);
  ASSERT_TRUE(client.Connect());
  TQVTMessageBlockWrite request(nullptr, 10240, 2);
  request.StringSet(u"1.0");
  request.StringSet(u"Eignerbruecke.zpx");
  request.StringSet(UString(u"Stra\u00DFe"));
  TQVTMessageBlockRead reply(nullptr, 512, false);
  Cardinal got = 0;
  ASSERT_TRUE(client.Transaction(false, request.Data(), request.Length(), reply.Data(), 512, got));
  ASSERT_TRUE(reply.Init(got));
  EXPECT_EQ(reply.Msg(), 1000u);
  UString keyword;
  EXPECT_TRUE(reply.StringGet(keyword));
  EXPECT_EQ(keyword, UString(u"Stra\u00DFe"));
}

TEST(NamedPipe, SynchronisedHandlerRunsOnMainThreadAndRefusesNestedTransaction) {
  const UString name = UniqueName("sync");
  TQVTNamedPipeClient client;
  client.SetPipeName(name);
  bool nestedResult = true;
  std::thread::id handlerThread;
  TQVTNamedPipeServer server;
  server.SetPipeName(name);
  server.SetReceiveSyncronized(true);
  server.SetOnReceive([&](TQVTNamedPipeServer* s, const void* d, Cardinal l, void* r, Cardinal c, Cardinal& rl) {
    handlerThread = std::this_thread::get_id();
    char buf[64];
    Cardinal got = 0;
    nestedResult = client.Transaction(true, "again", 5, buf, sizeof buf, got);  // during the wait
    Echo(s, d, l, r, c, rl);
  });
  ASSERT_TRUE(server.Open());
  ASSERT_TRUE(client.Connect());
  // The client waits on the main thread and handles messages meanwhile, so the handler
  // of the server in the same program can run.
  EXPECT_EQ(Ask(client, "one", true), "re:one");
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  EXPECT_FALSE(nestedResult);
  EXPECT_EQ(Ask(client, "two", true), "re:two");
}

TEST(NamedPipe, WaitsEndWhenServerClosesOrClientDisconnects) {
  // A synchronised handler that the main thread never runs: the request stays pending.
  const UString name = UniqueName("pending");
  EchoServer echo(name, true);
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    TQVTNamedPipeClient client;
    client.SetPipeName(name);
    if (!client.Connect()) return;
    result = Ask(client, "stuck") == "<failed>" ? 0 : 1;
    result = result * 10 + (client.Connected() ? 1 : 0);
  });
  ASSERT_TRUE(CallPending());
  const auto start = Clock::now();
  EXPECT_TRUE(echo.server.Close());  // must not wait for the pending handler
  EXPECT_LT(MsSince(start), 1000);
  waiter.join();
  EXPECT_EQ(result, 0);  // failed, and no longer connected
  EXPECT_FALSE(MessageProcessOne());  // the call was withdrawn

  // Disconnect from another thread ends a waiting transaction.
  const UString name2 = UniqueName("disconnect");
  EchoServer echo2(name2, true);
  TQVTNamedPipeClient client;
  client.SetPipeName(name2);
  ASSERT_TRUE(client.Connect());
  std::thread caller([&] { result = Ask(client, "stuck") == "<failed>" ? 0 : 1; });
  ASSERT_TRUE(CallPending());
  const auto start2 = Clock::now();
  EXPECT_TRUE(client.Disconnect());
  caller.join();
  EXPECT_LT(MsSince(start2), 1000);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(client.Connected());
}

TEST(NamedPipe, LongNamesAndATakenName) {
  const UString longName = UniqueName("long") + UString(300, u'x');
  EchoServer echo(longName);
  TQVTNamedPipeClient client;
  client.SetPipeName(longName);
  ASSERT_TRUE(client.Connect());
  EXPECT_EQ(Ask(client, "lang"), "re:lang");
  TQVTNamedPipeClient other;
  other.SetPipeName(longName.substr(0, longName.size() - 1) + u"y");
  EXPECT_FALSE(other.Connect());

  // A second server under a name in use waits until the first one is gone.
  const UString name = UniqueName("taken");
  EchoServer first(name);
  TQVTNamedPipeServer second;
  second.SetPipeName(name);
  second.SetOnReceive([](TQVTNamedPipeServer*, const void*, Cardinal, void* r, Cardinal, Cardinal& rl) {
    std::memcpy(r, "second", 6);
    rl = 6;
  });
  ASSERT_TRUE(second.Open());
  TQVTNamedPipeClient c1;
  c1.SetPipeName(name);
  ASSERT_TRUE(c1.Connect());
  EXPECT_EQ(Ask(c1, "a"), "re:a");
  first.server.Close();
  TQVTNamedPipeClient c2;
  c2.SetPipeName(name);
  const auto start = Clock::now();
  while (!c2.Connect() && MsSince(start) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Ask(c2, "b"), "second");
}

// A server in this process and 8 client processes with 1250 transactions each; then the
// server closes while every client is still connected.
TEST(NamedPipe, EightClientProcessesTenThousandTransactions) {
  const UString name = UniqueName("procs");
  constexpr int kClients = 8;
  constexpr int kPerClient = 1250;
  std::atomic<int> served{0};
  TQVTNamedPipeServer server;
  server.SetPipeName(name);
  server.SetOnReceive([&](TQVTNamedPipeServer* s, const void* d, Cardinal l, void* r, Cardinal c, Cardinal& rl) {
    ++served;
    Echo(s, d, l, r, c, rl);
  });

  // The children start before the server thread does: a child forked from a process with
  // running threads could inherit a lock held by one of them.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < kClients; ++k) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Child: exit code 0 when every reply matched and the server's end was noticed.
      close(ready[0]);
      int code = 0;
      {
        TQVTNamedPipeClient client;
        client.SetPipeName(name);
        const auto connectStart = Clock::now();
        while (!client.Connect()) {
          if (MsSince(connectStart) > 5000) _exit(2);
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < kPerClient && code == 0; ++i) {
          const std::string request = std::to_string(k) + "/" + std::to_string(i) + std::string(i % 700, 'p');
          if (Ask(client, request) != "re:" + request) code = 3;
        }
        [[maybe_unused]] ssize_t w = write(ready[1], "x", 1);
        const auto start = Clock::now();
        while (client.Connected() && MsSince(start) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (code == 0 && client.Connected()) code = 4;
        if (code == 0 && Ask(client, "late") != "<failed>") code = 5;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  close(ready[1]);
  ASSERT_TRUE(server.Open());
  int done = 0;
  char byte;
  while (done < kClients && read(ready[0], &byte, 1) == 1) ++done;
  close(ready[0]);
  EXPECT_EQ(done, kClients);
  EXPECT_EQ(served.load(), kClients * kPerClient);

  const auto start = Clock::now();
  EXPECT_TRUE(server.Close());
  EXPECT_LT(MsSince(start), 200);
  for (const pid_t pid : children) {
    int status = 0;
    const auto waitStart = Clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (MsSince(waitStart) > 10000) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
}
