#include "zip/kxpaths.h"

#include <sys/stat.h>

#include <vector>

#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

std::vector<UString> SplitPath(const UString& s) {
  std::vector<UString> parts;
  UString cur;
  for (char16_t c : s) {
    if (IsSep(c)) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// The platform's expanded file name: absolute (below the current directory when relative),
// "." and ".." resolved, doubled separators merged; a trailing separator stays.
UString ExpandName(const UString& name) {
  // A name with a drive or a server part has no counterpart here: it stays as it is.
  if (name.find(u':') != UString::npos || (name.size() >= 2 && IsSep(name[0]) && IsSep(name[1]))) return name;
  UString s = name;
  if (s.empty() || !IsSep(s[0])) s = IncludeTrailingPathDelimiter(GetCurrentDir()) + s;
  const bool trailing = IsSep(s.back());
  std::vector<UString> stack;
  for (const UString& part : SplitPath(s)) {
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(part);
  }
  UString r;
  for (const UString& part : stack) r += PathDelim + part;
  if (r.empty() || trailing) r += PathDelim;
  return r;
}

// The path of dest relative to the folder baseDir (which ends with a separator): "../"
// for every folder of the base that dest does not share.
UString RelativePath(const UString& baseDir, const UString& dest) {
  std::vector<UString> base = SplitPath(baseDir);
  base.pop_back();  // the empty text after the trailing separator
  std::vector<UString> target = SplitPath(dest);
  const UString fileName = target.back();
  target.pop_back();
  std::size_t common = 0;
  while (common < base.size() && common < target.size() && base[common] == target[common]) ++common;
  UString r;
  for (std::size_t i = common; i < base.size(); ++i) r += u"../";
  for (std::size_t i = common; i < target.size(); ++i) r += target[i] + u"/";
  return r + fileName;
}

UString FileNamePart(const UString& s) {
  std::size_t i = s.size();
  while (i > 0 && !IsSep(s[i - 1]) && s[i - 1] != u':') --i;
  return s.substr(i);
}

// Cuts the drive ("X:") or the server ("\\server\"), then one leading separator.
UString CutRoot(UString r) {
  const std::size_t colon = r.find(u':');
  if (colon != UString::npos) {
    r.erase(0, colon + 1);
  } else {
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
      if (IsSep(r[i]) && IsSep(r[i + 1])) {
        r.erase(0, i + 2);
        for (std::size_t j = 0; j < r.size(); ++j) {
          if (IsSep(r[j])) {
            r.erase(0, j + 1);
            break;
          }
        }
        break;
      }
    }
  }
  if (!r.empty() && IsSep(r[0])) r.erase(0, 1);
  return r;
}

}  // namespace

std::int32_t KXFileGetAttr(const UString& sName) {
  const std::string native = FileNameToNative(sName);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    // A link whose target cannot be reached exists, but tells nothing more.
    struct stat lst {};
    return ::lstat(native.c_str(), &lst) == 0 ? 4 : -1;
  }
  std::int32_t attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if ((st.st_mode & S_IWUSR) == 0) attr |= 0x01;
  return attr;
}

UString KXDirOrDefault(const UString& sDir, const UString& sDefault) {
  UString r = !sDir.empty() ? sDir : sDefault;
  if (r.empty() || !IsSep(r.back())) r += PathDelim;
  return r;
}

UString KXAbsolutePath(const UString& sBaseDir, const UString& sName, const UString& sDefaultDir) {
  const UString defaultDir = sDefaultDir.empty() ? GetCurrentDir() : sDefaultDir;
  const UString dir = KXDirOrDefault(sBaseDir, defaultDir);
  if (!sName.empty()) {
    if (sName.find(u':') != UString::npos || (sName.size() >= 2 && IsSep(sName[0]) && IsSep(sName[1])))
      return sName;
    return IsSep(sName[0]) ? ExpandName(sName) : ExpandName(dir + sName);
  }
  if (sBaseDir.find(u':') != UString::npos) return sBaseDir;
  if (!DirectoryExists(dir) && !sBaseDir.empty()) return sBaseDir;
  if (dir != u"\\") return ExpandName(dir);
  return IncludeTrailingPathDelimiter(GetCurrentDir());
}

void KXStoredName(const UString& sName, const UString& sBaseDir, TKXStorePathMode StorePath, UString& sResult,
                  const UString& sDefaultDir) {
  const UString base = KXAbsolutePath(sBaseDir, UString(), sDefaultDir);
  UString full = KXAbsolutePath(base, sName, sDefaultDir);
  if (!full.empty() && IsSep(full.back())) full.pop_back();
  if (!full.empty() && full.back() == u'.') full.pop_back();

  UString r;
  switch (StorePath) {
    case spNoPath:
      r = FileNamePart(full);
      break;
    case spRelativePath: {
      const UString rel = RelativePath(KXDirOrDefault(base, sDefaultDir), full);
      r = (rel.find(u"..\\") != UString::npos || rel.find(u"../") != UString::npos) ? full : rel;
      break;
    }
    case spFullPath:
      r = full;
      break;
    case spFullPathWithDrive:
      r = ExpandName(full);
      break;
  }
  if (StorePath != spFullPathWithDrive) r = CutRoot(r);
  for (auto& c : r)
    if (c == u'\\') c = u'/';
  sResult = r;
}
