// Request/reply round trips between two processes: the server runs in a child process,
// the benchmark is the client. The peer is a plain AF_UNIX SEQPACKET echo (a second child
// with a blocking accept/recv/send loop) timed in the same run with the same request sizes;
// at the end the program prints both sides and the ratio, peer time / our time (above 1:
// the named pipes are faster).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/qvtmessageblock.h"
#include "base/qvtnamedpipe.h"

namespace {

UString gPipeName;

void Echo(TQVTNamedPipeServer*, const void* data, Cardinal len, void* reply, Cardinal cap, Cardinal& replyLen) {
  replyLen = len < cap ? len : cap;
  std::memcpy(reply, data, replyLen);
}

// Runs the server until the parent closes the control pipe.
[[noreturn]] void ServeUntilClosed(int control) {
  {
    TQVTNamedPipeServer server;
    server.SetPipeName(gPipeName);
    server.SetOnReceive(Echo);
    if (!server.Open()) _exit(1);
    char byte;
    while (read(control, &byte, 1) > 0) {
    }
    server.Close();
  }
  _exit(0);
}

// ---- The peer: a plain SEQPACKET echo -----------------------------------------------------

std::string gSocketPath;

bool FillAddress(sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (gSocketPath.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, gSocketPath.c_str(), gSocketPath.size() + 1);
  return true;
}

// Echoes every packet of every connection until the parent closes the control pipe.
[[noreturn]] void EchoUntilClosed(int control) {
  const int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr;
  if (listener < 0 || !FillAddress(addr) || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 4) != 0)
    _exit(1);
  std::vector<char> buffer(10240);
  for (;;) {
    pollfd fds[2] = {{control, POLLIN, 0}, {listener, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents != 0) break;  // the parent is done
    const int conn = accept(listener, nullptr, nullptr);
    if (conn < 0) continue;
    for (;;) {
      const ssize_t n = recv(conn, buffer.data(), buffer.size(), 0);
      if (n <= 0 || send(conn, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    close(conn);
  }
  close(listener);
  unlink(gSocketPath.c_str());
  _exit(0);
}

void BM_SeqpacketEcho(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr;
  const auto start = std::chrono::steady_clock::now();
  while (!FillAddress(addr) || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
      close(fd);
      state.SkipWithError("no echo server");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<char> request(size, 'q'), reply(10240);
  for (auto _ : state) {
    if (send(fd, request.data(), size, MSG_NOSIGNAL) != static_cast<ssize_t>(size) ||
        recv(fd, reply.data(), reply.size(), 0) != static_cast<ssize_t>(size)) {
      state.SkipWithError("echo failed");
      break;
    }
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size) * 2);
}
BENCHMARK(BM_SeqpacketEcho)->Arg(64)->Arg(4096)->UseRealTime();

// ---- Ours ------------------------------------------------------------------------------------

void RoundTrip(benchmark::State& state, const UString& name, std::size_t size) {
  TQVTNamedPipeClient client;
  client.SetPipeName(name);
  const auto start = std::chrono::steady_clock::now();
  while (!client.Connect()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
      state.SkipWithError("no server");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<char> request(size, 'q'), reply(10240);
  for (auto _ : state) {
    Cardinal got = 0;
    if (!client.Transaction(false, request.data(), static_cast<Cardinal>(size), reply.data(), 10240, got) ||
        got != size) {
      state.SkipWithError("transaction failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size) * 2);
}

void BM_RoundTrip(benchmark::State& state) { RoundTrip(state, gPipeName, static_cast<std::size_t>(state.range(0))); }
BENCHMARK(BM_RoundTrip)->Arg(64)->Arg(4096)->UseRealTime();

// The help request: build the block, send it, read the reply block.
void BM_HelpRequestBlocks(benchmark::State& state) {
  TQVTNamedPipeClient client;
  client.SetPipeName(gPipeName);
  while (!client.Connect()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (auto _ : state) {
    TQVTMessageBlockWrite request(nullptr, 10240, 2);
    request.StringSet(u"1.0");
    request.StringSet(u"Eignerbruecke.zpx");
    request.StringSet(u"hlpTERAXALKIS_Eignerbruecke");
    TQVTMessageBlockRead reply(nullptr, 512, false);
    Cardinal got = 0;
    client.Transaction(false, request.Data(), request.Length(), reply.Data(), 512, got);
    reply.Init(got);
    UString s;
    reply.StringGet(s);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HelpRequestBlocks)->UseRealTime();

// Keeps the time per iteration of every run for the comparison at the end.
class TCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

std::string Fixed(double x, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

}  // namespace

int main(int argc, char** argv) {
  gPipeName = Utf8ToUString("qvtbench-" + std::to_string(getpid()));
  gSocketPath = "/tmp/qvtbench-echo-" + std::to_string(getpid());
  int control[2];
  if (pipe(control) != 0) return 1;
  // Both servers before any thread exists; each ends when the control pipe closes.
  const pid_t child = fork();
  if (child == 0) {
    close(control[1]);
    ServeUntilClosed(control[0]);
  }
  const pid_t echo = fork();
  if (echo == 0) {
    close(control[1]);
    EchoUntilClosed(control[0]);
  }
  close(control[0]);
  benchmark::Initialize(&argc, argv);
  TCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  close(control[1]);
  int status = 0;
  waitpid(child, &status, 0);
  waitpid(echo, &status, 0);

  std::cout << "\nround trip; ratio = SEQPACKET echo time / named-pipe time (above 1: ours is faster):\n";
  for (const char* size : {"64", "4096"}) {
    const auto peer = collector.times.find(std::string("BM_SeqpacketEcho/") + size + "/real_time");
    const auto ours = collector.times.find(std::string("BM_RoundTrip/") + size + "/real_time");
    if (peer == collector.times.end() || ours == collector.times.end() || ours->second <= 0) continue;
    std::cout << "  " << size << " bytes: SEQPACKET echo " << Fixed(peer->second, 0) << " ns / TQVTNamedPipe "
              << Fixed(ours->second, 0) << " ns = " << Fixed(peer->second / ours->second, 2) << "\n";
  }
  return 0;
}
