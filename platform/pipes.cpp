/*
 * Maps pipe names to SOCK_SEQPACKET Unix sockets in a per-user folder and wraps the socket calls
 * so that each reports a small result code instead of errno. PipeSocketPath builds paths through
 * PipeFolder, which checks or creates the folder on every call. PipeListen binds there, replacing
 * a leftover socket file only after a connect probe finds no server, and records the file's
 * identity so PipeUnlink later removes only that same file. Sockets from NewSocket carry
 * SO_PASSCRED, which PipeReceive needs to tell an empty message from the peer's end; TPipeEvent
 * wraps an eventfd as a wake-up descriptor.
 */
#include "platform/pipes.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// One byte of sun_path stays free for the terminating zero, which the memset in FillAddress
// provides.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un{}.sun_path) - 1;

// A real folder of this user; with `ours` it is made private when it is not.
bool SafeFolder(const std::string& path, bool ours) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link is rejected as no folder; the owner must be
  // the effective user.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // Only a folder of our own gets narrowed to 0700, and only when group or others have any bits; a
  // failed chmod rejects it.
  if (ours && (st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// Always 16 lowercase digits with leading zeros, filled from the lowest nibble backward: 0x1f
// gives "000000000000001f".
std::string Hex64(std::uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
  return s;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  // A path that would not fit is refused rather than cut.
  if (path.empty() || path.size() > kMaxSocketPath) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

int NewSocket() {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // With credentials on every message an empty message can be told from the end of the
  // connection: both read as 0 bytes, but only a message carries the credentials.
  const int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &one, sizeof one) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string PipeFolder() {
  const std::string uid = std::to_string(geteuid());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  // The runtime folder is used only when absolute and a real folder of this user; it is never
  // chmodded, since it is not ours.
  if (runtime != nullptr && runtime[0] == '/' && SafeFolder(runtime, false)) {
    folder = std::string(runtime) + "/qvt-pipes";
  } else {
    folder = "/tmp/qvt-pipes-" + uid;
  }
  // An existing folder is accepted here and then checked, and narrowed if needed, by SafeFolder.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return SafeFolder(folder, true) ? folder : std::string();
}

std::string PipeSocketPath(UStringView pipeName) {
  if (pipeName.empty()) return {};
  const std::string folder = PipeFolder();
  if (folder.empty()) return {};
  // ASCII letters folded to lower case; everything but letters, digits, '.', '_' and '-'
  // as %XX of its UTF-8 bytes, so that different names stay different.
  std::string encoded;
  // 64-bit FNV-1a offset basis; the multiplier below is its prime.
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the encoded name
  for (const char ch : UStringToUtf8(pipeName)) {
    auto c = static_cast<unsigned char>(ch);
    // Only ASCII letters are folded, so "My Pipe" becomes "my%20pipe"; '%' itself is encoded as
    // %25, so no encoded name can collide with a literal one.
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      encoded.push_back(static_cast<char>(c));
    } else {
      static const char digits[] = "0123456789ABCDEF";
      encoded.push_back('%');
      encoded.push_back(digits[c >> 4]);
      encoded.push_back(digits[c & 15]);
    }
  }
  // "." and ".." would name the folder itself or its parent; the first dot is encoded, so ".."
  // becomes "%2E.".
  if (encoded == "." || encoded == "..") encoded = "%2E" + encoded.substr(1);
  for (const char ch : encoded) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  std::string path = folder + "/" + encoded;
  if (path.size() <= kMaxSocketPath) return path;
  // With a 107-byte limit and a 30-byte folder, fixed is 48, so 59 encoded bytes are kept and the
  // path is exactly 107 long. The hash covers the whole encoded name, so names sharing those 59
  // bytes still get different paths unless their hashes collide.
  const std::size_t fixed = folder.size() + 1 + 1 + 16;  // "/", "~", hash
  if (fixed > kMaxSocketPath) return {};
  return folder + "/" + encoded.substr(0, kMaxSocketPath - fixed) + "~" + Hex64(hash);
}

int PipeConnect(const std::string& path, TPipeConnectResult& result) {
  sockaddr_un addr;
  result = TPipeConnectResult::pcrFailed;
  if (!FillAddress(path, addr)) return -1;
  const int fd = NewSocket();
  if (fd < 0) return -1;
  // A non-blocking connect on a Unix socket succeeds at once or fails; EAGAIN means the listener's
  // backlog is full.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    result = TPipeConnectResult::pcrConnected;
    return fd;
  }
  const int err = errno;
  close(fd);
  // No file, a file with no listener, or a path component that is no folder all mean that no
  // server is there; any other error stays pcrFailed.
  if (err == ENOENT || err == ECONNREFUSED || err == ENOTDIR) {
    result = TPipeConnectResult::pcrMissing;
  } else if (err == EAGAIN || err == EWOULDBLOCK) {
    result = TPipeConnectResult::pcrBusy;
  }
  return -1;
}

int PipeListen(const std::string& path, TPipeSocketIdentity& identity) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  const int fd = NewSocket();
  if (fd < 0) return -1;
  // At most two binds: the second comes only after a leftover socket file has been removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      struct stat st {};
      // Narrows the socket file to its owner; the result is ignored, the folder already being
      // 0700.
      chmod(path.c_str(), 0600);
      if (listen(fd, 128) != 0 || stat(path.c_str(), &st) != 0) break;
      identity.dev = st.st_dev;
      identity.ino = st.st_ino;
      identity.ctimeSec = st.st_ctim.tv_sec;
      identity.ctimeNsec = st.st_ctim.tv_nsec;
      return fd;
    }
    // Any error other than an address in use, or a second failure, gives up.
    if (errno != EADDRINUSE || attempt > 0) break;
    // Someone's socket file: replace it only when no server answers there any more.
    TPipeConnectResult probe;
    // Only pcrMissing lets the file go; a connected or busy probe means a live server, and
    // PipeClose ignores the -1 of a failed probe.
    const int other = PipeConnect(path, probe);
    PipeClose(other);
    if (probe != TPipeConnectResult::pcrMissing) break;
    unlink(path.c_str());
  }
  close(fd);
  return -1;
}

void PipeUnlink(const std::string& path, const TPipeSocketIdentity& identity) {
  struct stat st {};
  // All four identity fields must match, so a file bound later by another server, with another
  // inode or change time, is left alone.
  if (!path.empty() && lstat(path.c_str(), &st) == 0 && st.st_dev == identity.dev && st.st_ino == identity.ino &&
      st.st_ctim.tv_sec == identity.ctimeSec && st.st_ctim.tv_nsec == identity.ctimeNsec) {
    unlink(path.c_str());
  }
}

// Accepted sockets get the same flags as NewSocket's; the listening socket is non-blocking, so
// with none waiting this returns -1.
int PipeAccept(int listenFd) { return accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

TPipeIo PipeReceive(int fd, void* buf, std::size_t capacity, std::size_t& length) {
  length = 0;
  // Room for one credentials message plus slack.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + 64];
  iovec iov{buf, capacity};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // MSG_TRUNC makes recvmsg return the message's full length even when buf was smaller; the rest
  // of that message is discarded.
  const ssize_t n = recvmsg(fd, &msg, MSG_TRUNC | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return TPipeIo::pioWouldBlock;
    if (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE) return TPipeIo::pioClosed;
    return TPipeIo::pioFailed;
  }
  // Both the end of the connection and an empty message read 0 bytes, but only the message carries
  // credentials under SO_PASSCRED.
  if (n == 0 && msg.msg_controllen == 0) return TPipeIo::pioClosed;
  length = static_cast<std::size_t>(n);
  return length > capacity ? TPipeIo::pioTooLong : TPipeIo::pioDone;
}

TPipeIo PipeSend(int fd, const void* data, std::size_t length) {
  // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; a partial send counts as
  // failure, since a message must go whole.
  const ssize_t n = send(fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return static_cast<std::size_t>(n) == length ? TPipeIo::pioDone : TPipeIo::pioFailed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOBUFS) return TPipeIo::pioWouldBlock;
  if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return TPipeIo::pioClosed;
  if (errno == EMSGSIZE) return TPipeIo::pioTooLong;
  return TPipeIo::pioFailed;
}

void PipeClose(int fd) {
  if (fd >= 0) close(fd);
}

TPipeEvent::TPipeEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TPipeEvent::~TPipeEvent() { PipeClose(fd_); }

// Adds 1 to the eventfd counter; several Signals add up, and one read in Reset takes the whole
// count back to zero.
void TPipeEvent::Signal() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

void TPipeEvent::Reset() {
  std::uint64_t v;
  // On a zero counter the non-blocking read fails with EAGAIN, which is ignored.
  [[maybe_unused]] ssize_t n = read(fd_, &v, sizeof v);
}
