/*
 * Wraps POSIX file calls for the component's UString names, turning backslashes into slashes
 * before each call. It also provides ASCII case conversion, string replacement, splitting of
 * names, and a directory search. The search lists all matching names once in KXFindFirst and hands
 * them out one per KXFindNext, so the three search calls must run in that order on one record that
 * carries all the state. The compression helpers map modes 0 to 9 onto levels, buffer sizes and
 * zlib header bytes. CRC-32 runs through zlib, and small reads go through a cached window.
 */
#include "zip/kxutils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/streams.h"
#include "zip/kxstrfunc.h"

namespace {

inline bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

// Scans from the end for the last "/", "\\" or ":" and returns the index just after it, or 0 when
// there is none; for "C:\\a\\b.zip" it returns 5, giving the name "b.zip" and the path "C:\\a\\".
std::size_t NameStart(const UString& s) {
  for (std::size_t i = s.size(); i > 0; --i)
    if (IsSep(s[i - 1]) || s[i - 1] == u':') return i;
  return 0;
}

std::string Native(const UString& s) {
  UString t = s;
  for (auto& c : t)
    if (c == u'\\') c = u'/';
  return FileNameToNative(t);
}


}  // namespace

// Only a single trailing backslash is removed; a trailing "/" stays.
UString KXExcludeTrailingBackslash(const UString& path) {
  if (!path.empty() && path.back() == u'\\') return path.substr(0, path.size() - 1);
  return path;
}

bool KXDirectoryExists(const UString& dir) {
  struct stat st {};
  return ::stat(Native(dir).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool KXFileExists(const UString& fileName) {
  struct stat st {};
  return ::stat(Native(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

UString KXLowerCase(const UString& s) {
  UString r = s;
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

UString KXUpperCase(const UString& s) {
  UString r = s;
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

UString KXStringReplace(const UString& s, const UString& oldPattern, const UString& newPattern, bool all) {
  // An empty pattern would be found at every position and never advance, so the input comes back
  // unchanged.
  if (oldPattern.empty()) return s;
  UString r;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = s.find(oldPattern, pos);
    if (hit == UString::npos) break;
    r.append(s, pos, hit - pos);
    r += newPattern;
    // The search resumes after the replaced text, so a replacement containing the pattern is not
    // scanned again: replacing "a" by "aa" in "aa" with all set gives "aaaa".
    pos = hit + oldPattern.size();
    if (!all) break;
  }
  r.append(s, pos, UString::npos);
  return r;
}

// Two bytes per UTF-16 code unit.
std::int64_t KXByteLength(const UString& s) { return static_cast<std::int64_t>(s.size()) * 2; }

bool KXDeleteFile(const UString& fileName) { return ::unlink(Native(fileName).c_str()) == 0; }

bool KXRenameFile(const UString& oldName, const UString& newName) {
  return std::rename(Native(oldName).c_str(), Native(newName).c_str()) == 0;
}

UString KXExtractFileName(const UString& fileName) { return fileName.substr(NameStart(fileName)); }

UString KXExtractFilePath(const UString& fileName) { return fileName.substr(0, NameStart(fileName)); }

UString KXExtractFileExt(const UString& fileName) {
  const std::size_t start = NameStart(fileName);
  const std::size_t dot = fileName.rfind(u'.');
  // A dot that lies before the name start belongs to a folder, so "dir.x/file" has no extension.
  if (dot == UString::npos || dot < start) return UString();
  return fileName.substr(dot);
}

bool KXIsFloppyDrive(const UString& path) {
  if (path.size() < 2 || path[1] != u':') return false;
  const UString drive = KXUpperCase(path.substr(0, 2));
  return drive == u"A:" || drive == u"B:";
}

bool KXIsRemovableDrive(const UString& path) { return KXIsFloppyDrive(path); }

namespace {

// Pops names from the front of Pending, skipping any that lstat cannot read and skipping
// directories unless attr has 0x10. Because lstat does not follow links, a link to a directory
// counts as a file (0x20).
bool FillRec(TKXSearchRec& rec, std::uint32_t attr) {
  while (!rec.Pending.empty()) {
    const UString name = rec.Pending.front();
    rec.Pending.erase(rec.Pending.begin());
    struct stat st {};
    if (::lstat(Native(rec.Dir + name).c_str(), &st) != 0) continue;
    const std::uint32_t a = S_ISDIR(st.st_mode) ? 0x10u : 0x20u;
    if ((a & 0x10) && !(attr & 0x10)) continue;
    rec.Name = name;
    rec.Attr = a;
    rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    return true;
  }
  return false;
}

}  // namespace

bool KXFindFirst(const UString& path, std::uint32_t attr, TKXSearchRec& rec) {
  // The record is reset first so that names left over from an earlier search are dropped.
  rec = TKXSearchRec();
  rec.Dir = KXExtractFilePath(path);
  rec.Mask = KXExtractFileName(path);
  rec.FindAttr = attr;
  DIR* d = ::opendir(rec.Dir.empty() ? "." : Native(rec.Dir).c_str());
  if (d == nullptr) return false;
  // The whole directory is read here and matched case-insensitively; an empty Dir means the
  // current directory.
  while (dirent* e = ::readdir(d)) {
    const UString name = Utf8ToUString(e->d_name);
    if (KXMatchesMask(name, rec.Mask, true)) rec.Pending.push_back(name);
  }
  ::closedir(d);
  return FillRec(rec, attr);
}

bool KXFindNext(TKXSearchRec& rec) { return FillRec(rec, rec.FindAttr); }

void KXFindClose(TKXSearchRec& rec) { rec.Pending.clear(); }

bool KXFileSetAttr(const UString& fileName, std::uint32_t attr) {
  struct stat st {};
  const std::string n = Native(fileName);
  if (::stat(n.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Bit 0x01 means read-only and clears every write bit; otherwise only the owner's write bit is
  // added, and the other bits stay as they were.
  if (attr & 0x01) {
    mode &= static_cast<mode_t>(~0222);
  } else {
    mode |= S_IWUSR;
  }
  return ::chmod(n.c_str(), mode) == 0;
}

bool KXRemoveDirTree(const UString& dir) {
  TKXSearchRec rec;
  // The mask 0x1F7 includes 0x10, so subdirectories are listed and each one is removed before this
  // directory.
  if (KXFindFirst(dir + u"*", 0x1F7, rec)) {
    do {
      if ((rec.Attr & 0x10) && rec.Name != u"." && rec.Name != u"..") {
        if (!KXRemoveDirTree(dir + rec.Name + u"/")) return false;
      }
    } while (KXFindNext(rec));
  }
  KXFindClose(rec);
  // rmdir fails while files remain; the call then still reports success when the directory is
  // already gone.
  if (::rmdir(Native(dir).c_str()) != 0) return !KXDirectoryExists(dir);
  return true;
}

TKXCompressionLevel KXModeToLevel(int mode) {
  // Modes outside 1 to 9, including 0, give clNone.
  if (mode >= 1 && mode <= 3) return clFastest;
  if (mode >= 4 && mode <= 6) return clNormal;
  if (mode >= 7 && mode <= 9) return clMax;
  return clNone;
}

// Mapping back does not always restore the mode: mode 5 gives clNormal, which gives 6.
int KXLevelToMode(TKXCompressionLevel level) {
  switch (level) {
    case clFastest: return 1;
    case clNormal: return 6;
    case clMax: return 9;
    default: return 0;
  }
}

// 512 KiB for the fast modes, 1.5 MiB for the strong ones, and 1 MiB otherwise, including mode 0.
std::int32_t KXCompressionBufferSize(int mode) {
  if (mode >= 1 && mode <= 3) return 0x80000;
  if (mode >= 7 && mode <= 9) return 0x180000;
  return 0x100000;
}

std::array<Byte, 2> KXZlibHeader(int mode) {
  switch (mode) {
    case 0: case 7: case 8: case 9: return {0x78, 0xDA};
    case 1: case 2: return {0x78, 0x01};
    case 3: case 4: return {0x78, 0x5E};
    case 5: case 6: return {0x78, 0x9C};
    default: return {0x00, 0x00};
  }
}

std::uint32_t KXUpdateCRC32(std::uint32_t crc, const void* data, std::size_t count) {
  // zlib's CRC-32 takes and gives the complemented register.
  return static_cast<std::uint32_t>(crc32_z(crc ^ 0xFFFFFFFFu, static_cast<const Bytef*>(data), count)) ^ 0xFFFFFFFFu;
}

void KXUpdateCRC(const void* data, std::size_t count, std::uint32_t& crc) { crc = KXUpdateCRC32(crc, data, count); }

// ---- Read window ---------------------------------------------------------------------------

std::int64_t TKXReadWindow::ReadAt(TStream& stream, std::int64_t pos, void* buffer, std::int64_t count) {
  if (count <= 0 || pos < 0) return 0;
  auto* out = static_cast<Byte*>(buffer);
  // The window serves a read only when the whole range lies inside the bytes cached from this same
  // stream.
  if (FStream == &stream && pos >= FStart && pos + count <= FStart + FSize) {
    std::memcpy(out, FData.data() + (pos - FStart), static_cast<std::size_t>(count));
    return count;
  }
  // Reads of half the window (131072 bytes) or more go straight to the stream and leave the window
  // as it was.
  if (count >= kSize / 2) {
    if (stream.Seek(pos, TSeekOrigin::soBeginning) != pos) return 0;
    return stream.Read(out, count);
  }
  FData.resize(static_cast<std::size_t>(kSize));
  FStream = &stream;
  FStart = pos;
  // A failed seek or a negative read leaves FSize at 0, so nothing is returned and the next call
  // refills the window. A read of 100 bytes at a position 40 bytes before the end returns 40.
  FSize = stream.Seek(pos, TSeekOrigin::soBeginning) == pos ? std::max<std::int64_t>(0, stream.Read(FData.data(), kSize)) : 0;
  const std::int64_t n = std::min(count, FSize);
  if (n > 0) std::memcpy(out, FData.data(), static_cast<std::size_t>(n));
  return n;
}
