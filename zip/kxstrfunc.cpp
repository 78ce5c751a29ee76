#include "zip/kxstrfunc.h"

#include <vector>

namespace {

inline char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Recursive matcher. A "*" at mask position mi tries the name positions ni..n-1; once it
// failed from ni it fails from every later position too, so each star remembers the lowest
// position it failed from and the whole match stays O(mask x name).
class TMatcher {
 public:
  TMatcher(const UString& name, const UString& mask, bool ignoreCase)
      : name_(name), mask_(mask), ignoreCase_(ignoreCase), failedFrom_(mask.size(), name.size() + 1) {}

  bool Match(std::size_t mi, std::size_t ni) {
    const std::size_t m = mask_.size();
    const std::size_t n = name_.size();
    for (;;) {
      if (mi + 1 == m && mask_[mi] == u'*') return true;
      if (ni >= n) return mi >= m;
      if (mi < m && mask_[mi] == u'*') {
        if (ni >= failedFrom_[mi]) return false;
        for (std::size_t k = ni; k < n; ++k)
          if (Match(mi + 1, k)) return true;
        failedFrom_[mi] = ni;
        return false;
      }
      if (mi >= m) return false;
      if (mask_[mi] != u'?') {
        char16_t a = mask_[mi];
        char16_t b = name_[ni];
        if (ignoreCase_) {
          a = LowerAscii(a);
          b = LowerAscii(b);
        }
        if (a != b) return false;
      }
      ++mi;
      ++ni;
    }
  }

 private:
  const UString& name_;
  const UString& mask_;
  bool ignoreCase_;
  std::vector<std::size_t> failedFrom_;
};

}  // namespace

bool KXMatchesMask(const UString& name, const UString& mask, bool ignoreCase) {
  if (mask == u"*.*") return true;
  TMatcher matcher(name, mask, ignoreCase);
  return matcher.Match(0, 0);
}
