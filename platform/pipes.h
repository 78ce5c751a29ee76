// Message-mode local sockets: what the program's named pipes run on.
//
// A pipe name maps to an AF_UNIX SOCK_SEQPACKET socket in a folder that only the current
// user can enter (mode 0700): "$XDG_RUNTIME_DIR/qvt-pipes", else "/tmp/qvt-pipes-<uid>".
// Names are compared without regard to ASCII case, as pipe names are. A name too long for
// a socket path is shortened to its beginning plus a hash of the whole name, so client and
// server arrive at the same path. Every socket is non-blocking and close-on-exec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ustring.h"

// The folder of the pipe sockets, created when missing; empty when it cannot be had or
// is not safe (not a folder, or owned by someone else).
std::string PipeFolder();

// The socket path of a pipe name; empty for an empty name or without a folder.
std::string PipeSocketPath(UStringView pipeName);

enum class TPipeConnectResult { pcrConnected, pcrMissing, pcrBusy, pcrFailed };

// Connects to the socket at path; the descriptor, or -1 with the reason in result
// (pcrMissing: nothing listens there; pcrBusy: the server's queue is full).
int PipeConnect(const std::string& path, TPipeConnectResult& result);

// A listening socket bound to path. A socket file left behind by a server that is gone
// is replaced; a live one is not (-1 then). The identity of the bound file goes into
// `identity` for PipeUnlink.
struct TPipeSocketIdentity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;  // inode numbers are reused: the change time tells files apart
  std::int64_t ctimeSec = 0;
  std::int64_t ctimeNsec = 0;
};
int PipeListen(const std::string& path, TPipeSocketIdentity& identity);
// Removes the socket file at path when it is still the one that was bound.
void PipeUnlink(const std::string& path, const TPipeSocketIdentity& identity);
// Accepts one waiting client; -1 when none is waiting.
int PipeAccept(int listenFd);

enum class TPipeIo { pioDone, pioWouldBlock, pioClosed, pioTooLong, pioFailed };

// Receives one message into buf. pioDone with its length (0 is a valid empty message);
// pioTooLong when the message was longer than capacity (it is consumed; length is the
// full length); pioClosed when the other end has gone.
TPipeIo PipeReceive(int fd, void* buf, std::size_t capacity, std::size_t& length);
// Sends one message as a whole.
TPipeIo PipeSend(int fd, const void* data, std::size_t length);

// Closes a descriptor (ignores -1).
void PipeClose(int fd);

// A wake-up descriptor (eventfd): readable after Signal until Reset.
class TPipeEvent {
 public:
  TPipeEvent();
  ~TPipeEvent();
  TPipeEvent(const TPipeEvent&) = delete;
  TPipeEvent& operator=(const TPipeEvent&) = delete;
  void Signal();
  void Reset();
  int Fd() const { return fd_; }

 private:
  int fd_;
};
