/*
 * Byte-wise tests and a helper for the XML and delimited-text code.
 */
#include "base/qvttextroutines.h"

bool AnsiStartsWith(const RawBytes& s, const RawBytes& sPrefix) {
  return s.size() >= sPrefix.size() && s.compare(0, sPrefix.size(), sPrefix) == 0;
}

UString CharDoubled(const UString& s) {
  if (s.empty()) return UString();
  return UString(2, s[0]);
}

bool HasSeparators(const RawBytes& s, const RawBytes& sSeparators, bool oSpacePairsOnly) {
  if (s.empty()) return false;
  const auto isSep = [&](char c) { return sSeparators.find(c) != RawBytes::npos; };
  if (isSep(s.front())) return true;
  if (s.size() > 1 && isSep(s.back())) return true;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (!isSep(s[i])) continue;
    // An inner space counts only when oSpacePairsOnly is off or a second space follows: with it
    // on, "a b" gives false and "a  b" gives true.
    if (s[i] != ' ' || !oSpacePairsOnly || s[i + 1] == ' ') return true;
  }
  return false;
}
