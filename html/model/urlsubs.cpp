/*
 * Pure text helpers that split addresses into parts, test and combine them, and turn file URLs
 * into backslash paths. GetProtocol drops any query and reads the scheme from ParseUrl. CombineUrl
 * calls GetProtocol for addresses that start with "//", and it bounds its "/../" removal at the
 * base's first path slash. ParseUrl uses NthPos with a negative count to find the last ":" and "@"
 * of the authority. All positions follow the 1-based convention of Pos and Copy, with 0 meaning
 * not found, and no state is shared between calls.
 */
#include "html/model/urlsubs.h"

#include "platform/rtl.h"

namespace {

// The size is cast to int so it can be compared with the 1-based int positions that Pos returns.
int Len(const UString& s) { return static_cast<int>(s.size()); }

bool StartsWithText(const UString& s, const UString& prefix) {
  // The prefix test ignores case through SameText; the size check comes first, so a string shorter
  // than the prefix never matches.
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// 1-based delete as the run-time's Delete.
void DeleteChars(UString& s, int index, int count) {
  // An index outside 1..Len(s) or a count of zero or less leaves s unchanged; index 1 erases from
  // offset 0.
  if (index < 1 || index > Len(s) || count <= 0) return;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

int HexDigit(char16_t c) {
  // Digits of either case give 0..15 and any other character gives -1, which UrlToDosPath takes as
  // the end of decoding.
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

UString GetURLBase(const UString& Url) {
  const UString s = Trim(Url);
  int q = Pos(u"?", s);
  // With no "?", the backward scan starts at the last character.
  if (q == 0) q = Len(s);
  int start = Pos(u"//", s);
  // "//" stops the scan only when it lies before the query; otherwise the scan may run down to the
  // first character.
  if (start == 0 || start > q) start = 1;
  for (int i = q; i >= start && i >= 1; --i)
    if (s[static_cast<std::size_t>(i - 1)] == u'/') return Copy(s, 1, i);
  return s + u"/";
}

UString CombineDosPath(const UString& Path, const UString& FileName) {
  // Exactly one backslash joins the two parts: "C:\a\" with "\b" drops one of them, "C:\a" with
  // "b" gains one, and both give "C:\a\b".
  const bool pathSlash = !Path.empty() && Path.back() == u'\\';
  const bool nameSlash = !FileName.empty() && FileName.front() == u'\\';
  if (pathSlash && nameSlash) return Path.substr(0, Path.size() - 1) + FileName;
  if (pathSlash || nameSlash) return Path + FileName;
  return Path + u"\\" + FileName;
}

UString CombineUrl(const UString& Base, const UString& Rel) {
  UString b = Trim(Base);
  const UString scheme = GetProtocol(b);
  int p;
  if (StartsWithText(b, u"file:///")) {
    p = Pos(u"/", b, 9);
  } else {
    // Otherwise the search starts after "://", or at the start of the text when there is no
    // scheme.
    const int i = Pos(u"://", b);
    p = i > 0 ? Pos(u"/", b, i + 3) : Pos(u"/", b);
  }
  // p is the position of the root slash, and "/../" never removes text at or before it; the base
  // always ends with "/", so a plain relative name is appended after it.
  if (p > 0) {
    if (b.back() != u'/') b += u'/';
  } else {
    b += u'/';
    p = Len(b);
  }

  const UString r = Trim(Rel);
  UString result;
  if (r.empty() || r[0] != u'/')
    result = b + r;
  else if (r.size() >= 2 && r[1] == u'/')
    result = (scheme == u"file" ? UString(u"file:///") : scheme + u":") + r;
  else
    result = Copy(b, 1, p) + r.substr(1);

  for (int at = Pos(u"/../", result); at > 0; at = Pos(u"/../", result)) {
    if (at > p) {
      int prev = at - 1;
      while (prev >= 1 && result[static_cast<std::size_t>(prev - 1)] != u'/') --prev;
      // When no slash comes before the "/../", the loop stops so that the same match is not found
      // again.
      if (prev < 1) break;
      DeleteChars(result, prev + 1, at + 3 - prev);
    } else {
      DeleteChars(result, at + 1, 3);
    }
  }
  // Each "/./" loses its "./"; this runs after all "/../" have been resolved.
  for (int at = Pos(u"/./", result); at > 0; at = Pos(u"/./", result)) DeleteChars(result, at + 1, 2);
  return result;
}

bool IsFullUrl(const UString& Url) {
  UString s = Url;
  const int q = Pos(u"?", s);
  // The query is dropped so that a "://" inside it does not count.
  if (q > 0) s = Copy(s, 1, q - 1);
  const int colon = Pos(u"://", s);
  if (colon > 0 && Pos(u"/", s) == colon + 1) return true;
  // "mailto:" may appear anywhere and is matched in lower case.
  return Pos(u"mailto:", LowerCase(s)) > 0;
}

UString GetProtocol(const UString& Url) {
  UString s = Url;
  const int q = Pos(u"?", s);
  if (q > 0) s = Copy(s, 1, q - 1);
  UString proto, user, pass, host, port, path;
  ParseUrl(s, proto, user, pass, host, port, path);
  return LowerCase(proto);
}

void ParseUrl(const UString& Url, UString& Proto, UString& User, UString& Pass, UString& Host,
              UString& Port, UString& Path) {
  // Every output is cleared first, so the early returns leave the unset parts empty.
  Proto.clear();
  User.clear();
  Pass.clear();
  Host.clear();
  Port.clear();
  Path.clear();
  if (Url.empty()) return;

  UString rest;
  const int sep = Pos(u"://", Url);
  if (sep > 0) {
    Proto = Copy(Url, 1, sep - 1);
    rest = Url.substr(static_cast<std::size_t>(sep + 2));
  } else if (Url[0] == u'/') {
    // A leading "/" counts as http; a single "/" makes the whole text the path, while "//" leaves
    // all but the first character for the authority split.
    Proto = u"http";
    if (Url.size() < 2 || Url[1] != u'/') {
      Path = Url;
      return;
    }
    rest = Url.substr(1);
  } else if (StartsWithText(Url, u"http:") && Pos(u"//", Url) == 0) {
    // "http:" without "//" puts the text after the colon into Path, so "http:page.html" gives Path
    // "page.html".
    Proto = u"http";
    if (Url.size() < 7 || Url[6] != u'/') {
      Path = Copy(Url, 6, Len(Url));
      return;
    }
    rest = Url.substr(6);
  } else if (StartsWithText(Url, u"mailto:")) {
    // "mailto:u@h" continues with "u@h", which yields User "u" and Host "h".
    Proto = u"mailto";
    rest = Url.substr(7);
  } else {
    // Without a recognised scheme, the whole text goes to the authority and path split.
    rest = Url;
  }

  UString authority = rest;
  const int slash = Pos(u"/", rest);
  if (slash > 0) {
    // Path keeps its leading "/"; the authority is everything before it.
    Path = rest.substr(static_cast<std::size_t>(slash - 1));
    authority = Copy(rest, 1, slash - 1);
  }

  // The last ":" and the last "@" are used. For "u:p@h:80" colon = 6 and at = 4, which gives Port
  // "80", Host "h", User "u" and Pass "p".
  const int colon = NthPos(u":", authority, -1);
  const int at = NthPos(u"@", authority, -1);
  if (colon == 0 && at == 0) {
    Host = authority;
    return;
  }
  // A ":" that comes before the "@" belongs to the user info, so "u:p@h" has no port.
  if (colon > at) {
    Port = authority.substr(static_cast<std::size_t>(colon));
    Host = Copy(authority, at + 1, colon - at - 1);
  } else {
    Host = authority.substr(static_cast<std::size_t>(at));
  }
  if (at > 0) {
    const UString info = Copy(authority, 1, at - 1);
    const int c = Pos(u":", info);
    if (c > 0) {
      User = Copy(info, 1, c - 1);
      Pass = info.substr(static_cast<std::size_t>(c));
    } else {
      User = info;
    }
  }
}

int NthPos(const UString& Pattern, const UString& Text, int N) {
  // Zero or an empty pattern gives 0 in both directions.
  if (N == 0 || Pattern.empty()) return 0;
  if (N > 0) {
    int pos = 0;
    for (int k = 0; k < N; ++k) {
      // Each search restarts one character after the last match, so matches may overlap: "aa" in
      // "aaa" with N = 2 gives 2.
      const int next = Pos(Pattern, Text, pos + 1);
      if (next == 0) return Len(Text) + 1;
      pos = next;
    }
    return pos;
  }
  int found = 0;
  // The scan goes backwards from the last position where the pattern fits; a pattern longer than
  // the text gives 0, and NthPos(":", "a:b:c", -1) gives 4.
  for (int i = Len(Text) - Len(Pattern) + 1; i >= 1; --i) {
    if (Text.compare(static_cast<std::size_t>(i - 1), Pattern.size(), Pattern) == 0 && ++found == -N)
      return i;
  }
  return 0;
}

void SplitAtChar(UString& Text, char16_t Ch, UString& Rest) {
  // Without Ch, Text stays as it is.
  const std::size_t i = Text.find(Ch);
  if (i == UString::npos) {
    Rest.clear();
    return;
  }
  Rest = Text.substr(i);
  Text.erase(i);
}

void SplitUrlAnchor(const UString& Url, UString& Dest, UString& Anchor) {
  Dest = Url;
  SplitAtChar(Dest, u'#', Anchor);
}

UString UrlToDosPath(const UString& Url) {
  // One pass from the left: a decoded "%" never starts another escape. A "%" in the first
  // position, a pair that is no hexadecimal number and "%00" end the decoding.
  UString s;
  s.reserve(Url.size());
  std::size_t k = 0;
  for (; k < Url.size(); ++k) {
    if (Url[k] != u'%') {
      s += Url[k];
      continue;
    }
    // At k == 0, or with fewer than two characters after the "%", decoding stops and k stays on
    // the "%".
    if (k == 0 || k + 2 >= Url.size()) break;
    const int hi = HexDigit(Url[k + 1]);
    const int lo = HexDigit(Url[k + 2]);
    if (hi < 0 || lo < 0 || hi * 16 + lo == 0) break;
    s += static_cast<char16_t>(hi * 16 + lo);
    // The two hex digits are skipped, and the loop's increment moves past the "%" itself.
    k += 2;
  }
  // After a break, the undecoded tail from the "%" on is kept verbatim; after a full pass, k
  // equals the size and nothing is added.
  s += Url.substr(std::min(k, Url.size()));
  // The prefix and separator changes apply only to text that contains a "/"; text without one
  // comes back decoded only.
  if (s.find(u'/') != UString::npos) {
    const UString lower = LowerCase(s);
    for (const UString& prefix : {UString(u"file:///"), UString(u"file://"), UString(u"file:/")}) {
      const int at = Pos(prefix, lower);
      if (at > 0) {
        DeleteChars(s, at, Len(prefix));
        break;
      }
    }
    for (char16_t& c : s) {
      if (c == u'|') c = u':';
      else if (c == u'/') c = u'\\';
    }
  }
  return s;
}
