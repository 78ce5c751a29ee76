// Request/reply round trips between two processes: the server runs in a child process,
// the benchmark is the client.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

}  // namespace

int main(int argc, char** argv) {
  gPipeName = Utf8ToUString("qvtbench-" + std::to_string(getpid()));
  int control[2];
  if (pipe(control) != 0) return 1;
  const pid_t child = fork();  // before any thread exists
  if (child == 0) {
    close(control[1]);
    ServeUntilClosed(control[0]);
  }
  close(control[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close(control[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return 0;
}
