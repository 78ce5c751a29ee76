#include "base/qvtnamedpipe.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/dispatch.h"
#include "platform/pipes.h"

bool MessageProcessOne() { return DispatchProcessOne(); }

// ---- Client --------------------------------------------------------------------------------

class TQVTNamedPipeClient::TThreadData {
 public:
  std::mutex lock;
  std::condition_variable transactionEnded;
  int fd = -1;
  bool oRunning = false;
  bool oTransaction = false;
  std::thread::id transactionThread;
  TPipeEvent wake;  // Disconnect ends a waiting transaction through it

  // Caller holds the lock.
  void CloseLocked() {
    PipeClose(fd);
    fd = -1;
    oRunning = false;
  }
};

TQVTNamedPipeClient::TQVTNamedPipeClient() : obThreadData(std::make_unique<TThreadData>()) {}

TQVTNamedPipeClient::~TQVTNamedPipeClient() { Disconnect(); }

void TQVTNamedPipeClient::SetPipeName(const UString& value) {
  if (!Connected()) FPipeName = value;
}

bool TQVTNamedPipeClient::Connected() const {
  TThreadData& t = *obThreadData;
  std::lock_guard<std::mutex> g(t.lock);
  if (t.fd < 0 || !t.oRunning) return false;
  if (!t.oTransaction) {
    // The server may have gone while the client was idle.
    pollfd p{t.fd, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) t.oRunning = false;
  }
  return t.oRunning;
}

bool TQVTNamedPipeClient::Connect() {
  if (FPipeName.empty() || Connected()) return false;
  const std::string path = PipeSocketPath(FPipeName);
  if (path.empty()) return false;
  int fd = -1;
  for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
    TPipeConnectResult result;
    fd = PipeConnect(path, result);
    if (fd >= 0) break;
    if (result != TPipeConnectResult::pcrBusy) return false;
    // The server's queue is full: wait up to a second for it to take clients again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      fd = PipeConnect(path, result);
      if (fd >= 0) break;
      if (result != TPipeConnectResult::pcrBusy) return false;
    }
  }
  if (fd < 0) return false;
  TThreadData& t = *obThreadData;
  std::lock_guard<std::mutex> g(t.lock);
  PipeClose(t.fd);
  t.fd = fd;
  t.oRunning = true;
  t.wake.Reset();
  return true;
}

bool TQVTNamedPipeClient::Disconnect() {
  TThreadData& t = *obThreadData;
  std::unique_lock<std::mutex> g(t.lock);
  t.oRunning = false;
  if (t.oTransaction) {
    t.wake.Signal();
    // A transaction of this thread (Disconnect from a message handled during its wait)
    // closes the pipe itself when it returns; one of another thread ends promptly.
    if (t.transactionThread == std::this_thread::get_id()) return true;
    t.transactionEnded.wait(g, [&] { return !t.oTransaction; });
  }
  t.CloseLocked();
  return true;
}

bool TQVTNamedPipeClient::Transaction(bool oApplicationProcessMessages, const void* pDataSend,
                                      Cardinal uiDataSendLength, void* pBufferReceive,
                                      Cardinal uiBufferReceiveLength, Cardinal& uiReceiveLength) {
  uiReceiveLength = 0;
  TThreadData& t = *obThreadData;
  int fd;
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (t.fd < 0 || !t.oRunning || t.oTransaction) return false;
    t.oTransaction = true;
    t.transactionThread = std::this_thread::get_id();
    t.wake.Reset();
    fd = t.fd;
  }
  const bool pump = oApplicationProcessMessages && DispatchIsMainThread();
  const bool guiLoop = pump && DispatchHasMessageHook();
  bool result = false;
  bool serverGone = false;

  // Waits until fd is ready for `events`; False when Disconnect was called meanwhile.
  auto wait = [&](short events) -> bool {
    for (;;) {
      pollfd p[3] = {{fd, events, 0}, {t.wake.Fd(), POLLIN, 0}, {DispatchWaitFd(), POLLIN, 0}};
      // The GUI's own events are not visible here: look at them every millisecond.
      const int n = poll(p, pump ? 3 : 2, guiLoop ? 1 : -1);
      if (n < 0 && errno != EINTR) return false;
      if (p[1].revents != 0) return false;
      if (p[0].revents != 0) return true;
      if (pump) {
        while (MessageProcessOne()) {
          pollfd q{fd, events, 0};
          if (poll(&q, 1, 0) > 0) break;
        }
        std::lock_guard<std::mutex> g(t.lock);
        if (!t.oRunning) return false;
      }
    }
  };

  bool sent = false;
  for (;;) {  // send the request as one message
    const TPipeIo io = PipeSend(fd, pDataSend, uiDataSendLength);
    if (io == TPipeIo::pioDone) {
      sent = true;
      break;
    }
    if (io == TPipeIo::pioWouldBlock && wait(POLLOUT)) continue;
    serverGone = io == TPipeIo::pioClosed;
    break;
  }
  while (sent) {  // wait for the reply
    if (!wait(POLLIN)) break;
    std::size_t length = 0;
    const TPipeIo io = PipeReceive(fd, pBufferReceive, uiBufferReceiveLength, length);
    if (io == TPipeIo::pioWouldBlock) continue;
    if (io == TPipeIo::pioDone) {
      result = true;
      uiReceiveLength = static_cast<Cardinal>(length);
    }
    // A reply longer than the buffer is consumed and fails; the pipe stays usable.
    serverGone = io == TPipeIo::pioClosed || io == TPipeIo::pioFailed;
    break;
  }
  std::lock_guard<std::mutex> g(t.lock);
  t.oTransaction = false;
  if (serverGone) t.oRunning = false;
  if (!t.oRunning) t.CloseLocked();
  t.transactionEnded.notify_all();
  return result;
}

// ---- Server --------------------------------------------------------------------------------

class TQVTNamedPipeServer::TThreadData {
 public:
  std::atomic<bool> oRunning{false};
  std::atomic<bool> oStop{false};      // cancels a pending synchronised call
  std::atomic<bool> oEnded{true};      // the server thread has returned
  std::atomic<bool> oInMainHandler{false};
  std::mutex handlerLock;
  TPipeEvent wake;
  int listenFd = -1;
  TPipeSocketIdentity identity;
  std::string path;
};

namespace {

// One connected client and its two buffers.
struct TConnection {
  int fd;
  std::vector<Byte> abBufferRead;
  std::vector<Byte> abBufferWrite;
  Cardinal dwWrite = 0;
  bool writePending = false;
};

}  // namespace

TQVTNamedPipeServer::TQVTNamedPipeServer() : obThreadData(std::make_unique<TThreadData>()) {}

TQVTNamedPipeServer::~TQVTNamedPipeServer() {
  Close();
  if (hThreadRead.joinable()) hThreadRead.join();
}

void TQVTNamedPipeServer::SetPipeName(const UString& value) {
  if (IsOpen()) return;
  FPipeName = value;
  sPipeNameOS = value.empty() ? std::string() : PipeSocketPath(value);
}

void TQVTNamedPipeServer::SetBufferSize(Cardinal value) {
  if (IsOpen()) return;
  FBufferSize = value < 512 ? 512 : value > 65536 ? 65536 : value;
}

void TQVTNamedPipeServer::SetOnReceive(TQVTNamedPipeServerReceive value) {
  std::lock_guard<std::mutex> g(obThreadData->handlerLock);
  FOnReceive = std::move(value);
}

bool TQVTNamedPipeServer::IsOpen() const { return obThreadData->oRunning; }

bool TQVTNamedPipeServer::Open() {
  TThreadData& t = *obThreadData;
  if (t.oRunning || FPipeName.empty()) return false;
  if (sPipeNameOS.empty()) sPipeNameOS = PipeSocketPath(FPipeName);  // folder made meanwhile
  if (sPipeNameOS.empty()) return false;
  if (hThreadRead.joinable()) {
    // Called from a handler after Close: the old thread has not returned yet.
    if (t.oInMainHandler || hThreadRead.get_id() == std::this_thread::get_id()) return false;
    hThreadRead.join();
  }
  t.path = sPipeNameOS;
  t.listenFd = PipeListen(t.path, t.identity);
  t.wake.Reset();
  t.oStop = false;
  t.oEnded = false;
  t.oRunning = true;
  try {
    hThreadRead = std::thread([this] { ThreadRun(); });
  } catch (...) {
    t.oRunning = false;
    t.oEnded = true;
    PipeClose(t.listenFd);
    PipeUnlink(t.path, t.identity);
    t.listenFd = -1;
    return false;
  }
  return true;
}

bool TQVTNamedPipeServer::Close() {
  TThreadData& t = *obThreadData;
  if (!hThreadRead.joinable()) return true;
  t.oRunning = false;
  t.oStop = true;
  t.wake.Signal();
  // Called from the handler itself (on the server thread, or synchronised on the main
  // thread): the thread ends once the handler has returned; it is joined later.
  if (hThreadRead.get_id() == std::this_thread::get_id() || t.oInMainHandler) return true;
  hThreadRead.join();
  return true;
}

void TQVTNamedPipeServer::DoReceive(const void* pReceiveData, Cardinal uiDataLength, void* pReplyData,
                                    Cardinal uiBufferLen, Cardinal& uiReplyLen) {
  TQVTNamedPipeServerReceive handler;
  {
    std::lock_guard<std::mutex> g(obThreadData->handlerLock);
    handler = FOnReceive;
  }
  if (!handler) return;
  if (!FReceiveSyncronized) {
    handler(this, pReceiveData, uiDataLength, pReplyData, uiBufferLen, uiReplyLen);
    return;
  }
  TThreadData& t = *obThreadData;
  Cardinal reply = 0;
  DispatchSynchronize(
      [&] {
        t.oInMainHandler = true;
        struct Reset {
          std::atomic<bool>& flag;
          ~Reset() { flag = false; }
        } reset{t.oInMainHandler};
        handler(this, pReceiveData, uiDataLength, pReplyData, uiBufferLen, reply);
      },
      &t.oStop);
  uiReplyLen = reply;
}

void TQVTNamedPipeServer::ThreadRun() {
  TThreadData& t = *obThreadData;
  const Cardinal bufferSize = FBufferSize;
  std::vector<std::unique_ptr<TConnection>> connections;
  std::vector<pollfd> fds;

  // Sends the reply in the write buffer; False when the connection is to be freed.
  auto sendReply = [](TConnection& c) -> bool {
    const TPipeIo io = PipeSend(c.fd, c.abBufferWrite.data(), c.dwWrite);
    c.writePending = io == TPipeIo::pioWouldBlock;
    return io == TPipeIo::pioDone || c.writePending;
  };
  // Reads and answers one request; False when the connection is to be freed.
  auto serve = [&](TConnection& c) -> bool {
    std::size_t length = 0;
    const TPipeIo io = PipeReceive(c.fd, c.abBufferRead.data(), c.abBufferRead.size(), length);
    if (io == TPipeIo::pioWouldBlock) return true;
    // An over-long request, a closed or failed connection, and an empty request (which
    // could get no reply) all end the connection.
    if (io != TPipeIo::pioDone || length == 0) return false;
    Cardinal reply = 0;
    DoReceive(c.abBufferRead.data(), static_cast<Cardinal>(length), c.abBufferWrite.data(), bufferSize, reply);
    if (!t.oRunning) return false;  // closed meanwhile: no reply for a request not handled
    // A reply length beyond the buffer is a fault of the handler: rather than send a cut
    // reply, the connection ends and the client's transaction fails.
    if (reply > bufferSize) return false;
    c.dwWrite = reply;
    return sendReply(c);
  };

  while (t.oRunning) {
    fds.clear();
    fds.push_back({t.wake.Fd(), POLLIN, 0});
    fds.push_back({t.listenFd, POLLIN, 0});
    for (const auto& c : connections) fds.push_back({c->fd, static_cast<short>(c->writePending ? POLLOUT : POLLIN), 0});
    // Without a listening socket (the name was taken) the thread tries again now and then.
    const int n = poll(fds.data(), fds.size(), t.listenFd < 0 ? 100 : -1);
    if (!t.oRunning) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (t.listenFd < 0) {
      t.listenFd = PipeListen(t.path, t.identity);
    } else if (fds[1].revents != 0) {
      for (int fd; (fd = PipeAccept(t.listenFd)) >= 0;) {
        auto c = std::make_unique<TConnection>();
        c->fd = fd;
        c->abBufferRead.resize(bufferSize);
        c->abBufferWrite.resize(bufferSize);
        connections.push_back(std::move(c));
      }
    }
    for (std::size_t i = 2; i < fds.size() && t.oRunning; ++i) {
      if (fds[i].revents == 0) continue;
      TConnection& c = *connections[i - 2];
      bool keep;
      if (c.writePending) {
        keep = (fds[i].revents & POLLOUT) != 0 ? sendReply(c) : false;
      } else {
        keep = serve(c);
      }
      if (!keep) {
        PipeClose(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(connections, [](const auto& c) { return c->fd < 0; });
  }
  for (const auto& c : connections) PipeClose(c->fd);
  PipeClose(t.listenFd);
  t.listenFd = -1;
  PipeUnlink(t.path, t.identity);
  t.oRunning = false;
  t.oEnded = true;
}
