/*
 * Exercises the URL helpers through table-driven gtest cases: finding a base directory, resolving
 * relative references against a base, detecting a scheme, splitting a URL into its parts, locating
 * the n-th separator, and turning file URLs into backslash paths. Every helper returns UString, so
 * each check first converts its result to UTF-8. The table-driven tests stream their inputs into
 * the failure message, which shows which row failed.
 */
#include "html/model/urlsubs.h"

#include <gtest/gtest.h>

namespace {

// Converts to UTF-8 so EXPECT_EQ can compare against narrow literals and print readable values on
// failure.
std::string U(const UString& s) { return UStringToUtf8(s); }

TEST(UrlSubs, GetURLBase) {
  // The surrounding spaces are trimmed, and the slash inside the query does not count, so the base
  // ends at the last slash before '?'.
  EXPECT_EQ(U(GetURLBase(u" s://h/dir/page.htm?x=/y ")), "s://h/dir/");
  // A name with no slash is treated as a directory and gains a trailing slash.
  EXPECT_EQ(U(GetURLBase(u"page.htm")), "page.htm/");
  EXPECT_EQ(U(GetURLBase(u"dir/sub/page.htm")), "dir/sub/");
}

TEST(UrlSubs, CombineUrl) {
  struct Case {
    const char16_t* base;
    const char16_t* rel;
    const char* want;
  } cases[] = {
      {u"s://h/a/b/", u"../c.gif", "s://h/a/c.gif"},
      {u"s://h/a/b/", u"../../../c.gif", "s://h/c.gif"},  // cannot climb above the root
      {u"s://h/a/", u"/img/x.gif", "s://h/img/x.gif"},
      {u"s://h/a/", u"//g/x.gif", "s://g/x.gif"},
      {u"s://h/a/./b/", u"x", "s://h/a/b/x"},
      {u"s://h", u"x.htm", "s://h/x.htm"},
      {u"s://h/a", u"", "s://h/a/"},
      {u"file:///C|/help/", u"sub/../p.htm", "file:///C|/help/p.htm"},
      {u"file:///C|/help/", u"/root.htm", "file:///C|/root.htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(U(CombineUrl(c.base, c.rel)), c.want) << U(c.base) << " + " << U(c.rel);
}

TEST(UrlSubs, IsFullUrlAndProtocol) {
  EXPECT_TRUE(IsFullUrl(u"s://h/y"));
  // A mailto scheme is recognised in upper case and after a leading word.
  EXPECT_TRUE(IsFullUrl(u"x MAILTO:a@b"));
  EXPECT_FALSE(IsFullUrl(u"images/x.gif"));
  // A "://" that comes after a slash or inside a query does not make a full URL.
  EXPECT_FALSE(IsFullUrl(u"a/b://c"));
  EXPECT_FALSE(IsFullUrl(u"page.htm?u=s://h/"));
  EXPECT_EQ(U(GetProtocol(u"HTTP://h/p")), "http");
  EXPECT_EQ(U(GetProtocol(u"page.htm?u=s://h/")), "");
  // A path with no scheme reports "http", while the query-only relative name above reports an
  // empty string.
  EXPECT_EQ(U(GetProtocol(u"/abs/path")), "http");
  EXPECT_EQ(U(GetProtocol(u"Mailto:a@b")), "mailto");
}

TEST(UrlSubs, ParseUrlParts) {
  struct Case {
    const char16_t* url;
    const char *proto, *user, *pass, *host, *port, *path;
  } cases[] = {
      {u"s://u:pw@h:81/p/q.htm", "s", "u", "pw", "h", "81", "/p/q.htm"},
      {u"s://u@h/p", "s", "u", "", "h", "", "/p"},
      {u"s://h:8080", "s", "", "", "h", "8080", ""},
      {u"s://h", "s", "", "", "h", "", ""},
      {u"/only/path", "http", "", "", "", "", "/only/path"},
      {u"http:x.htm", "http", "", "", "", "", "x.htm"},
      {u"mailto:a@b", "mailto", "a", "", "b", "", ""},
      {u"", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Each out-parameter starts as "?", so the checks prove that ParseUrl writes every part,
    // including the empty ones.
    UString proto = u"?", user = u"?", pass = u"?", host = u"?", port = u"?", path = u"?";
    ParseUrl(c.url, proto, user, pass, host, port, path);
    EXPECT_EQ(U(proto), c.proto) << U(c.url);
    EXPECT_EQ(U(user), c.user) << U(c.url);
    EXPECT_EQ(U(pass), c.pass) << U(c.url);
    EXPECT_EQ(U(host), c.host) << U(c.url);
    EXPECT_EQ(U(port), c.port) << U(c.url);
    EXPECT_EQ(U(path), c.path) << U(c.url);
  }
}

TEST(UrlSubs, NthPos) {
  // Positions are 1-based: the first '/' in "a/b/c" is at index 1, which is reported as 2.
  EXPECT_EQ(NthPos(u"/", u"a/b/c", 1), 2);
  EXPECT_EQ(NthPos(u"/", u"a/b/c", 2), 4);
  EXPECT_EQ(NthPos(u"/", u"a/b/c", 3), 6);  // past the end
  // Negative counts search from the end. A count that finds nothing gives 0.
  EXPECT_EQ(NthPos(u"/", u"a/b/c", -1), 4);
  EXPECT_EQ(NthPos(u"/", u"a/b/c", -2), 2);
  EXPECT_EQ(NthPos(u"/", u"a/b/c", -3), 0);
  EXPECT_EQ(NthPos(u"/", u"a/b/c", 0), 0);
}

TEST(UrlSubs, UrlToDosPathAndJoins) {
  // "C|" becomes the drive "C:", slashes become backslashes, and %20 decodes to a space.
  EXPECT_EQ(U(UrlToDosPath(u"file:///C|/Help/My%20Page.htm")), "C:\\Help\\My Page.htm");
  EXPECT_EQ(U(UrlToDosPath(u"FILE://server/share/x.htm")), "server\\share\\x.htm");
  EXPECT_EQ(U(UrlToDosPath(u"%41bc")), "%41bc");
  EXPECT_EQ(U(UrlToDosPath(u"a%zzb%41")), "a%zzb%41");  // a bad pair ends the decoding
  // A trailing escape that lacks its second digit is left as it is.
  EXPECT_EQ(U(UrlToDosPath(u"ab%4")), "ab%4");
  // One pass: an escaped "%" stays a "%", and no NUL reaches a path.
  EXPECT_EQ(U(UrlToDosPath(u"x%252e%252e")), "x%2e%2e");
  EXPECT_EQ(U(UrlToDosPath(u"x%00y%41")), "x%00y%41");
  EXPECT_EQ(U(UrlToDosPath(u"plain.htm")), "plain.htm");

  // The two parts are joined with exactly one backslash, whether the joint has zero or two.
  EXPECT_EQ(U(CombineDosPath(u"C:\\x\\", u"\\y")), "C:\\x\\y");
  EXPECT_EQ(U(CombineDosPath(u"C:\\x", u"y")), "C:\\x\\y");
  EXPECT_EQ(U(CombineDosPath(u"C:\\x\\", u"y")), "C:\\x\\y");

  UString dest, anchor;
  // The anchor keeps its '#'. With no '#', the anchor comes back empty and dest holds the whole
  // string.
  SplitUrlAnchor(u"page.htm#top", dest, anchor);
  EXPECT_EQ(U(dest), "page.htm");
  EXPECT_EQ(U(anchor), "#top");
  SplitUrlAnchor(u"page.htm", dest, anchor);
  EXPECT_EQ(U(dest), "page.htm");
  EXPECT_EQ(U(anchor), "");
}

}  // namespace
