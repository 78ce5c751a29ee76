/*
 * Turns ADO-style connection strings and UDL files into ODBC connection strings, then runs
 * statements through an ODBC driver manager, and through a raw sqlite3 handle for SQLite
 * statements that return no result columns. Wide ODBC calls exchange UTF-16 directly; 8-bit
 * drivers get UTF-8, or Windows-1252 when OpenODBC finds a schema stored that way (oCp1252). Open
 * resolves FConnectionString, and OpenODBC connects, detects SQLite and may fill obDirekt. Close
 * must drop obDirekt and the prepared statements before disconnecting. Driver diagnostics are
 * gathered per thread in tLetzteDiag and thrown as EADOError.
 */
#include "platform/ado/ado.h"
#include "platform/ado/ado_intern.h"
#include "platform/ado/sqlitebibliothek.h"

#include <sql.h>
#include <sqlite3.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "platform/environ.h"
#include "platform/rtl.h"

// W casts a char16_t buffer to SQLWCHAR*, which is only valid when both have the same size, so the
// build stops otherwise.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

namespace ado_intern {

// ---- Windows-1252 -------------------------------------------------------------------------

constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F are looked up in kCp1252High; every other byte becomes the code point of the
// same value, so byte 0xE9 becomes U+00E9. The output always has one unit per input byte.
UString FromCp1252(std::string_view s) {
  UString out;
  out.reserve(s.size());
  for (unsigned char b : s) out += (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
  return out;
}

// Code points below 0x80 and from 0xA0 to 0xFF become the byte of the same value. Others are
// searched in the table and written as 0x80 plus their index. Table entries holding U+FFFD never
// match, so U+FFFD, U+0080 to U+009F and anything unlisted all become '?'.
RawBytes ToCp1252(const UString& s) {
  RawBytes out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
      out += static_cast<char>(c);
      continue;
    }
    char b = '?';
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == c && c != 0xFFFD) b = static_cast<char>(0x80 + i);
    out += b;
  }
  return out;
}

// Checks structure only: the lead byte gives 0 to 3 continuation bytes, and each must match
// 10xxxxxx. A lead of 0x80 to 0xBF or 0xF8 and above gives n = -1 and fails, as does a sequence
// cut off at the end (i + n >= size). For "\xC3\xA9", n is 1 and 0xA9 passes. An empty string is
// valid.
bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = s[i];
    const int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0 || i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// ---- ODBC helpers -----------------------------------------------------------------------

SQLWCHAR* W(const UString& s) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str())); }

// Bytes of an 8-bit driver: UTF-8 where they are valid UTF-8, else Windows-1252.
UString From8Bit(std::string_view bytes) { return IsValidUtf8(bytes) ? Utf8ToUString(bytes) : FromCp1252(bytes); }

// The pointer goes into the caller's buffer, so callers keep a named RawBytes (odbc8, form8) alive
// for the whole ODBC call.
SQLCHAR* A(RawBytes& s) { return reinterpret_cast<SQLCHAR*>(s.data()); }

// Per-thread record of the last failure. DiagText and Vorher reset it, and DirektAusfuehren adds
// the SQLite error code.
thread_local TDiagZustand tLetzteDiag;

// Reads records 1, 2, ... until SQLGetDiagRec fails. Every record goes into tLetzteDiag.saetze,
// but the returned text joins only non-empty messages with CRLF. The acht flag picks the 8-bit
// call, whose bytes are decoded by From8Bit.
UString DiagText(SQLSMALLINT type, SQLHANDLE handle, bool acht) {
  UString text, last;
  tLetzteDiag = {};
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    UString line;
    if (acht) {
      SQLCHAR state[6] = {};
      SQLCHAR msg[2048] = {};
      // The 8-bit buffer length is in bytes (sizeof), while the wide call below takes 1024 as a
      // character count.
      if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, rec, state, &native, msg, sizeof(msg), &len))) break;
      line = From8Bit(reinterpret_cast<const char*>(msg));
      tLetzteDiag.saetze.push_back({From8Bit(reinterpret_cast<const char*>(state)), static_cast<int>(native), line});
    } else {
      SQLWCHAR state[6] = {};
      SQLWCHAR msg[1024] = {};
      if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, rec, state, &native, msg, 1024, &len))) break;
      line = reinterpret_cast<const char16_t*>(msg);
      tLetzteDiag.saetze.push_back({UString(reinterpret_cast<const char16_t*>(state)), static_cast<int>(native), line});
    }
    if (!line.empty() && line != last) {  // drivers repeat a record now and then
      if (!text.empty()) text += u"\r\n";
      text += line;
    }
    // last is updated for every record, so only consecutive repeats are dropped: messages A, A, B,
    // A give "A\r\nB\r\nA".
    last = line;
  }
  return text;
}

// With a null handle no diagnostics are read and tLetzteDiag keeps its contents. The caller's text
// is used only when the driver reports nothing.
void Fail(SQLSMALLINT type, SQLHANDLE handle, const UString& what, bool acht) {
  UString text = handle != nullptr ? DiagText(type, handle, acht) : UString();
  throw EADOError(text.empty() ? what : text);
}

// Only ASCII letters change, so key, provider and driver comparisons ignore case only for ASCII.
UString AsciiLower(UString s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
  return s;
}

UString AsciiUpper(UString s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  return s;
}

}  // namespace ado_intern

using namespace ado_intern;

namespace {

struct TKeyValue {
  UString key, value;
};

// The pairs of a "key=value;..." connection string, in order; quoted and braced values
// keep their inner ";".
std::vector<TKeyValue> SplitConnectionString(const UString& s) {
  // A segment with no '=' before its ';' is skipped. Values opened by ", ' or { run to the
  // matching close, where a doubled close yields one character and anything after the close up to
  // ';' is dropped. Example: "Password={a}}b;c};User=x" gives Password = "a}b;c" and User = "x".
  // An unclosed quote takes the rest of the string. Duplicate keys are all kept, in order.
  std::vector<TKeyValue> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t eq = s.find(u'=', i);
    const std::size_t semi = s.find(u';', i);
    if (eq == UString::npos || (semi != UString::npos && semi < eq)) {
      // Without any further ';' the remaining text cannot hold another pair.
      if (semi == UString::npos) break;
      i = semi + 1;
      continue;
    }
    TKeyValue kv;
    kv.key = Trim(s.substr(i, eq - i));
    std::size_t j = eq + 1;
    while (j < s.size() && s[j] == u' ') ++j;
    const char16_t open = j < s.size() ? s[j] : 0;
    const char16_t close = open == u'{' ? u'}' : open;
    if (open == u'"' || open == u'\'' || open == u'{') {
      std::size_t k = j + 1;
      for (; k < s.size(); ++k) {
        if (s[k] == close) {
          if (k + 1 < s.size() && s[k + 1] == close) {  // doubled closing character
            kv.value += close;
            ++k;
            continue;
          }
          break;
        }
        kv.value += s[k];
      }
      const std::size_t next = s.find(u';', k);
      i = next == UString::npos ? s.size() : next + 1;
    } else {
      const std::size_t next = s.find(u';', j);
      kv.value = Trim(s.substr(j, next == UString::npos ? UString::npos : next - j));
      i = next == UString::npos ? s.size() : next + 1;
    }
    out.push_back(std::move(kv));
  }
  return out;
}

// A value for an ODBC connection string: braced when it holds a character that would end it.
UString OdbcValue(const UString& v) {
  // Values that contain none of ; { } = and that Trim leaves unchanged pass as they are. Otherwise
  // the value is braced with each '}' doubled, matching SplitConnectionString's reading: "a;b}"
  // becomes "{a;b}}}".
  if (v.find_first_of(u";{}=") == UString::npos && Trim(v) == v) return v;
  UString out = u"{";
  for (char16_t c : v) {
    out += c;
    if (c == u'}') out += u'}';
  }
  return out + u"}";
}

// Searched in this order; DriverLibraries appends a file name to each folder.
const std::vector<UString>& DriverFolders() {
  static const std::vector<UString> folders = {
      u"/usr/lib/x86_64-linux-gnu/odbc/", u"/usr/lib/aarch64-linux-gnu/odbc/",
      u"/usr/lib/odbc/",                  u"/usr/lib64/",
      u"/usr/local/lib/",                 u"/usr/lib/"};
  return folders;
}

std::vector<UString> DriverLibraries(const UString& name) {
  std::vector<UString> out;
  for (const auto& f : DriverFolders()) out.push_back(f + name);
  return out;
}

}  // namespace

// ---- Connection strings and UDL files ---------------------------------------------------

bool ADOConnectionStringValue(const UString& sConnection, const UString& sKey, UString& sValue) {
  // The first pair whose key matches ignoring ASCII case wins. On a miss sValue is cleared, so
  // callers may test for empty. A present but empty value still returns true.
  const UString key = AsciiLower(sKey);
  for (auto& kv : SplitConnectionString(sConnection)) {
    if (AsciiLower(kv.key) == key) {
      sValue = kv.value;
      return true;
    }
  }
  sValue.clear();
  return false;
}

// FF FE or FE FF starts UTF-16 little or big endian, read in pairs after the mark, with an odd
// last byte dropped. A UTF-8 mark is stripped. Unmarked text is UTF-8 when valid, else
// Windows-1252. Example: FF FE 41 00 gives lo 0x41, hi 0, so "A". On any false return sText is
// empty.
bool ADOReadTextFile(const UString& sFileName, UString& sText) {
  sText.clear();
  if (!EnvironFileExists(sFileName)) return false;
  std::ifstream in(UStringToUtf8(sFileName), std::ios::binary);
  if (!in) return false;
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  UString& text = sText;
  if (raw.size() >= 2 && ((raw[0] == '\xFF' && raw[1] == '\xFE') || (raw[0] == '\xFE' && raw[1] == '\xFF'))) {
    const bool le = raw[0] == '\xFF';
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
      const auto lo = static_cast<unsigned char>(raw[i + (le ? 0 : 1)]);
      const auto hi = static_cast<unsigned char>(raw[i + (le ? 1 : 0)]);
      text += static_cast<char16_t>(lo | (hi << 8));
    }
  } else if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = Utf8ToUString(std::string_view(raw).substr(3));
  } else if (IsValidUtf8(raw)) {
    text = Utf8ToUString(raw);
  } else {
    text = FromCp1252(raw);
  }
  return true;
}

// Returns the first trimmed line that is non-empty and does not begin with '[' or ';'. Each of
// "\r" and "\n" ends a line, so "\r\n" only adds an empty line, which is skipped. Returns empty
// when unreadable or when no line qualifies.
UString ADOReadUDLFile(const UString& sFileName) {
  UString text;
  if (!ADOReadTextFile(sFileName, text)) return UString();
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", i);
    if (end == UString::npos) end = text.size();
    UString line = Trim(text.substr(i, end - i));
    if (!line.empty() && line[0] != u'[' && line[0] != u';') return line;
    i = end + 1;
  }
  return UString();
}

// Names take priority in the order of asNames, not in the order of registration. A match returns
// the registered description in braces. When none matches or no environment can be allocated, the
// first existing library path is returned unbraced, to be used directly as Driver. Returns empty
// when neither exists.
UString ADOFindODBCDriver(const std::vector<UString>& asNames, const std::vector<UString>& asLibraries) {
  SQLHENV env = nullptr;
  if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLWCHAR desc[256];
    SQLWCHAR attr[1024];
    SQLSMALLINT descLen = 0, attrLen = 0;
    SQLUSMALLINT dir = SQL_FETCH_FIRST;
    std::vector<UString> registered;
    while (SQL_SUCCEEDED(SQLDriversW(env, dir, desc, 256, &descLen, attr, 1024, &attrLen))) {
      registered.emplace_back(reinterpret_cast<const char16_t*>(desc));
      dir = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    for (const auto& name : asNames)
      for (const auto& r : registered)
        if (AsciiLower(r) == AsciiLower(name)) return u"{" + r + u"}";
  }
  for (const auto& lib : asLibraries)
    if (EnvironFileExists(lib)) return lib;
  return UString();
}

// Without Provider, a File Name is read as a UDL and its line converted. A UDL that names another
// File Name is refused, so the recursion is one level deep. With neither key the string is taken
// as ODBC already. When Provider is present, File Name is ignored.
UString ADOConnectionStringToODBC(const UString& sConnection) {
  UString provider, fileName;
  const bool hasProvider = ADOConnectionStringValue(sConnection, u"Provider", provider);
  if (!hasProvider && ADOConnectionStringValue(sConnection, u"File Name", fileName)) {
    const UString udl = ADOReadUDLFile(fileName);
    if (udl.empty()) throw EADOError(u"Die Datei \"" + fileName + u"\" kann nicht gelesen werden.");
    UString nested;
    if (ADOConnectionStringValue(udl, u"File Name", nested))
      throw EADOError(u"Die Datei \"" + fileName + u"\" verweist auf eine weitere Datei.");
    return ADOConnectionStringToODBC(udl);
  }
  if (!hasProvider) return sConnection;

  UString source, catalog, user, password;
  ADOConnectionStringValue(sConnection, u"Data Source", source);
  ADOConnectionStringValue(sConnection, u"Initial Catalog", catalog);
  ADOConnectionStringValue(sConnection, u"User Id", user);
  ADOConnectionStringValue(sConnection, u"Password", password);
  const UString p = AsciiLower(provider);

  if (p == u"sqloledb.1" || p == u"sqloledb" || p == u"sqlncli11.1" || p == u"sqlncli11") {
    UString driver = ADOFindODBCDriver({u"FreeTDS", u"TDS"}, DriverLibraries(u"libtdsodbc.so"));
    if (driver.empty()) driver = u"{FreeTDS}";  // the driver manager names what is missing
    UString server = source, port;
    // Data Source may be "host,port": "db1, 1433" gives Server=db1 and Port=1433.
    const std::size_t comma = server.find(u',');
    if (comma != UString::npos) {
      port = Trim(server.substr(comma + 1));
      server = Trim(server.substr(0, comma));
    }
    UString out = u"Driver=" + driver + u";Server=" + OdbcValue(server) + u";";
    if (!port.empty()) out += u"Port=" + OdbcValue(port) + u";";
    if (!catalog.empty()) out += u"Database=" + OdbcValue(catalog) + u";";
    if (!user.empty()) out += u"UID=" + OdbcValue(user) + u";";
    if (!password.empty()) out += u"PWD=" + OdbcValue(password) + u";";
    // ClientCharset is appended to every string built for these providers.
    return out + u"ClientCharset=UTF-8;";
  }
  if (p == u"sqlite3") {
    const UString driver = ADOFindODBCDriver({u"SQLite3"}, DriverLibraries(u"libsqlite3odbc.so"));
    if (driver.empty()) throw EADOError(u"Der ODBC-Treiber f\u00FCr SQLite3 ist nicht installiert.");
    if (source.empty()) throw EADOError(u"Die Verbindung nennt keine Datenbankdatei (Data Source).");
    // Checked before connecting, so a wrong path fails with its own message instead of a driver
    // diagnostic.
    if (!EnvironFileExists(source))
      throw EADOError(u"Die Datenbankdatei \"" + source + u"\" ist nicht vorhanden.");
    return u"Driver=" + driver + u";Database=" + OdbcValue(source) + u";";
  }
  throw EADOError(u"Der Provider \"" + provider + u"\" wird nicht unterst\u00FCtzt.");
}

// ---- TADOConnection ---------------------------------------------------------------------

// The prepared statements by form. A form is prepared when it comes the second time (a form
// that keeps a changing literal would be prepared for nothing); one that does not prepare is
// kept without a handle and runs as text.
struct TADOConnection::TPreparedStatements {
  // Enough for the forms of one task; beyond it the ones run least go.
  static constexpr std::size_t kHoechstens = 100;
  // When the set of forms seen once reaches this size it is emptied entirely, so earlier forms
  // need two more sightings to be prepared.
  static constexpr std::size_t kHoechstensEinmal = 1000;
  // A null handle marks a form whose preparation failed, so Prepared never retries it.
  std::unordered_map<UString, std::unique_ptr<TPreparedStatement>> formen;
  std::unordered_set<UString> einmal;  // forms seen once
  // Frees the statements run at most iRuns times (all with SIZE_MAX).
  void Freigeben(std::size_t iRuns = SIZE_MAX) {
    // Statements run more than iRuns times stay, with their counter reset; the rest are freed and
    // erased. Nothing exceeds SIZE_MAX, so the default frees all. With Freigeben(3) a form run 4
    // times stays and one run 3 times goes.
    for (auto it = formen.begin(); it != formen.end();) {
      if (it->second->iRuns > iRuns) {
        it->second->iRuns = 0;  // what stays is measured anew
        ++it;
        continue;
      }
      if (it->second->h != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, it->second->h);
      it = formen.erase(it);
    }
  }
};

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection() { Close(); }

// Closes any open connection; the new string takes effect on the next Open.
void TADOConnection::SetConnectionString(const UString& value) {
  Close();
  FConnectionString = value;
}

void TADOConnection::SetConnected(bool value) {
  if (value)
    Open();
  else
    Close();
}

// ADOConnectionStringToODBC may throw before any handle is allocated.
void TADOConnection::Open() {
  if (GetConnected()) return;
  OpenODBC(ADOConnectionStringToODBC(FConnectionString));
}

// Handles are stored in henv and hdbc only after a successful connect, and on failure both are
// freed here. The login timeout is given in seconds. When the Driver value contains "sqlite", the
// 8-bit call gets UTF-8 bytes, after SQLiteEinrichten and SQLiteOeffnungenZaehlen.
void TADOConnection::OpenODBC(const UString& sODBC) {
  Close();
  SQLHENV env = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EADOError(u"Die ODBC-Umgebung kann nicht angelegt werden.");
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = nullptr;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    UString text = DiagText(SQL_HANDLE_ENV, env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw EADOError(text.empty() ? u"Die ODBC-Verbindung kann nicht angelegt werden." : text);
  }
  SQLSetConnectAttr(dbc, SQL_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
  SQLSMALLINT outLen = 0;
  // a SQLite driver takes the string (its file name) as UTF-8, see Text8
  UString driver;
  const bool acht =
      ADOConnectionStringValue(sODBC, u"Driver", driver) && AsciiLower(driver).find(u"sqlite") != UString::npos;
  RawBytes odbc8 = UStringToUtf8(sODBC);
  if (acht) {
    SQLiteEinrichten();
    SQLiteOeffnungenZaehlen();
  }
  SQLWCHAR out[1024];
  const SQLRETURN r = acht ? SQLDriverConnect(dbc, nullptr, A(odbc8), SQL_NTS, nullptr, 0, &outLen, SQL_DRIVER_NOPROMPT)
                           : SQLDriverConnectW(dbc, nullptr, W(sODBC), SQL_NTS, out, 1024, &outLen, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) {
    UString text = DiagText(SQL_HANDLE_DBC, dbc, acht);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw EADOError(text.empty() ? u"Die Verbindung zur Datenbank konnte nicht hergestellt werden." : text);
  }
  henv = env;
  hdbc = dbc;
  FODBC = sODBC;
  SQLWCHAR dbms[256] = {};
  SQLSMALLINT len = 0;
  oSQLite = false;
  oCp1252 = false;
  // The buffer length for SQLGetInfoW is in bytes. oSQLite follows the DBMS name, so it can be
  // true while acht is false; obDirekt then stays empty.
  if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof(dbms), &len)))
    oSQLite = AsciiLower(reinterpret_cast<const char16_t*>(dbms)).find(u"sqlite") != UString::npos;
  if (!oSQLite) return;
  // A null result leaves obDirekt empty, and every statement then goes through ODBC.
  if (sqlite3* db = acht ? SQLiteEinzigeOeffnung() : nullptr) {
    obDirekt = std::make_unique<TDirekt>();
    obDirekt->db = db;
  }
  // A schema written in Windows-1252 (through a driver manager that chose Latin-1) names its
  // tables and columns in those bytes: statements for it go in that encoding.
  try {
    // hex() returns the raw name and schema bytes as ASCII, whatever their encoding. The first
    // value that is not valid UTF-8 sets oCp1252 and ends the loop. Any exception leaves oCp1252
    // false.
    TADOQuery q(this);
    q.SQL = u"SELECT hex(name), hex(sql) FROM sqlite_master;";
    q.Open();
    for (; !q.Eof() && !oCp1252; q.Next())
      for (int i = 0; i < 2; ++i) {
        const std::string hex = UStringToUtf8(q.Fields(i).AsString());
        std::string bytes;
        for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
          bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
        if (!IsValidUtf8(bytes)) oCp1252 = true;
      }
  } catch (const std::exception&) {
  }
}

// The driver manager would hand a driver without UTF-16 calls (SQLite's) the text in an
// encoding of its own, taken from the process's locale (Latin-1 outside a UTF-8 locale). SQLite
// keeps text as UTF-8, so it gets UTF-8 through the 8-bit calls, which the driver manager passes
// on unchanged: stored texts, names in the schema and file names are the same whatever the
// locale.
RawBytes TADOConnection::Text8(const UString& s) const { return oCp1252 ? ToCp1252(s) : UStringToUtf8(s); }

// A second call finds null handles and only resets the flags. Prepared statements are freed before
// the disconnect, and an open transaction is rolled back first.
void TADOConnection::Close() {
  obDirekt.reset();  // before the driver closes the connection they were prepared on
  if (obPrepared) obPrepared->Freigeben();
  if (hdbc != nullptr) {
    // an open transaction ends without effect (SQLite does so itself on closing)
    if (oTransaktion) SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK);
    SQLDisconnect(hdbc);
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
    hdbc = nullptr;
  }
  if (henv != nullptr) {
    SQLFreeHandle(SQL_HANDLE_ENV, henv);
    henv = nullptr;
  }
  oSQLite = false;
  oCp1252 = false;
  oTransaktion = false;
  oVerloren = false;
  oBeschaedigt = false;
}

// Returns null when not connected, on a form's first sighting, or when its preparation failed. The
// second sighting removes the form from einmal and prepares it; later calls find it in formen. If
// formen is full, statements run at most 3 times go, and if it is still full, all go.
TADOConnection::TPreparedStatement* TADOConnection::Prepared(const UString& sForm) {
  if (hdbc == nullptr) return nullptr;
  if (!obPrepared) obPrepared = std::make_unique<TPreparedStatements>();
  auto& formen = obPrepared->formen;
  if (const auto it = formen.find(sForm); it != formen.end()) return it->second->h != nullptr ? it->second.get() : nullptr;
  auto& einmal = obPrepared->einmal;
  if (einmal.erase(sForm) == 0) {
    if (einmal.size() >= TPreparedStatements::kHoechstensEinmal) einmal.clear();
    einmal.insert(sForm);
    return nullptr;
  }
  if (formen.size() >= TPreparedStatements::kHoechstens) {
    obPrepared->Freigeben(3);
    if (formen.size() >= TPreparedStatements::kHoechstens) obPrepared->Freigeben();
  }
  auto p = std::make_unique<TPreparedStatement>();
  SQLHSTMT h = nullptr;
  if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h))) {
    RawBytes form8 = Text8(sForm);
    if (SQL_SUCCEEDED(SQLPrepare(h, A(form8), SQL_NTS)))
      p->h = h;
    else
      SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
  // The entry is stored even when preparation failed, so later calls return null at once.
  TPreparedStatement* ergebnis = p->h != nullptr ? p.get() : nullptr;
  formen.emplace(sForm, std::move(p));
  return ergebnis;
}

// Example: "SELECT TOP 5 * FROM t;" gives count "5", rest " * FROM t;", trimmed body " * FROM t"
// and tail ";", so "SELECT * FROM t LIMIT 5;". TOP must be followed by exactly one space, then
// digits and a space; "TOP(5)" or a tab leaves the text unchanged.
UString TADOConnection::PrepareSQL(const UString& sSQL) const {
  if (!oSQLite) return sSQL;
  // "SELECT TOP n rest[;]" -> "SELECT rest LIMIT n[;]"
  std::size_t i = 0;
  while (i < sSQL.size() && sSQL[i] <= u' ') ++i;
  if (AsciiLower(sSQL.substr(i, 11)) != u"select top ") return sSQL;
  std::size_t j = i + 11;
  while (j < sSQL.size() && sSQL[j] == u' ') ++j;
  const std::size_t digits = j;
  while (j < sSQL.size() && sSQL[j] >= u'0' && sSQL[j] <= u'9') ++j;
  if (j == digits || j >= sSQL.size() || sSQL[j] != u' ') return sSQL;
  const UString count = sSQL.substr(digits, j - digits);
  UString rest = sSQL.substr(j);
  std::size_t end = rest.size();
  while (end > 0 && (rest[end - 1] <= u' ' || rest[end - 1] == u';')) --end;
  const UString tail = rest.substr(end);
  return sSQL.substr(0, i) + u"SELECT" + rest.substr(0, end) + u" LIMIT " + count + tail;
}

// Requires obDirekt. nullopt sends the caller to ODBC: when ADOParameterize declines, or when the
// cached form is null because preparing failed, the statement has result columns, or the parameter
// count differs from the values. Rejected forms stay cached as null.
std::optional<int> TADOConnection::DirektAusfuehren(const UString& sSQL) {
  UString form;
  std::vector<TADOParameter> werte;
  if (!ADOParameterize(PrepareSQL(sSQL), form, werte)) return std::nullopt;
  TDirekt& d = *obDirekt;
  auto it = d.formen.find(form);
  if (it == d.formen.end()) {
    if (d.formen.size() >= TDirekt::kHoechstens) d.Freigeben();
    const RawBytes form8 = Text8(form);
    sqlite3_stmt* s = nullptr;
    // The length includes the terminating NUL.
    if (sqlite3_prepare_v3(d.db, form8.c_str(), static_cast<int>(form8.size() + 1), SQLITE_PREPARE_PERSISTENT, &s,
                           nullptr) != SQLITE_OK ||
        s == nullptr || sqlite3_column_count(s) != 0 || sqlite3_bind_parameter_count(s) != static_cast<int>(werte.size())) {
      sqlite3_finalize(s);
      s = nullptr;
    }
    it = d.formen.emplace(form, s).first;
  }
  sqlite3_stmt* s = it->second;
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < werte.size(); ++i) {
    const int nr = static_cast<int>(i + 1);
    const TADOParameter& w = werte[i];
    int rc;
    if (w.oText) {
      const RawBytes t = Text8(w.sText);
      // SQLITE_TRANSIENT makes SQLite copy the text, since t is destroyed at the end of this
      // block.
      rc = sqlite3_bind_text(s, nr, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    } else if (w.oReal) {
      rc = sqlite3_bind_double(s, nr, w.dValue);
    } else {
      rc = sqlite3_bind_int64(s, nr, w.iValue);
    }
    if (rc != SQLITE_OK) {
      sqlite3_clear_bindings(s);
      throw EADOError(u"Der Parameter kann nicht gebunden werden.");
    }
  }
  // a statement without result columns runs to its end in one step
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  const int n = sqlite3_changes(d.db);
  // The message and code are read before sqlite3_reset, which is a later call on the same
  // connection.
  const UString fehler = ok ? UString() : From8Bit(sqlite3_errmsg(d.db));
  if (!ok) tLetzteDiag.iSQLite = sqlite3_extended_errcode(d.db);
  sqlite3_reset(s);  // the statement ends: its transaction too
  sqlite3_clear_bindings(s);
  // The statement has been reset and unbound before throwing, so the cached form stays usable.
  if (!ok) throw EADOError(fehler.empty() ? UString(u"Die Anweisung ist fehlgeschlagen.") : fehler);
  return n;
}

// Runs a TRUNCATE WAL checkpoint with no busy wait, then sets the wait to the Timeout value, or
// 100000 ms when it is missing or unparsed. A lock held elsewhere makes it return false at once.
// Returns false without a direct handle, when disconnected, or when the database is damaged.
bool TADOConnection::SQLiteLogLeeren() {
  if (!obDirekt || !GetConnected() || oBeschaedigt) return false;
  sqlite3* db = obDirekt->db;
  // The driver waits for a lock as long as its connection string says (Timeout, in ms).
  int iWarten = 100000;
  UString s;
  if (ADOConnectionStringValue(FODBC, u"Timeout", s)) TryStrToInt(s, iWarten);
  // a reader's snapshot keeps the log: tried at once, not after the wait
  sqlite3_busy_timeout(db, 0);
  const bool ok = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
  sqlite3_busy_timeout(db, iWarten);
  return ok;
}

bool TADOConnection::SQLiteNurLesend() const {
  // sqlite3_db_readonly returns -1 for an unknown schema name, so only 1 counts as read-only.
  return obDirekt && GetConnected() && sqlite3_db_readonly(obDirekt->db, "main") == 1;
}

bool TADOConnection::SQLiteDateiVerschoben() const {
  if (!obDirekt || !GetConnected()) return false;
  int verschoben = 0;  // SQLite compares the open file with what the path names now
  return sqlite3_file_control(obDirekt->db, "main", SQLITE_FCNTL_HAS_MOVED, &verschoben) == SQLITE_OK &&
         verschoben != 0;
}

namespace {

// Whether a statement only reads (or only ends or marks a transaction): its first word, and of a
// PRAGMA that it sets no value and runs no checkpoint.
bool NurLesend(const UString& sSQL) {
  std::size_t i = 0;
  while (i < sSQL.size() && sSQL[i] <= u' ') ++i;
  std::size_t e = i;
  while (e < sSQL.size() && ((sSQL[e] >= u'A' && sSQL[e] <= u'Z') || (sSQL[e] >= u'a' && sSQL[e] <= u'z'))) ++e;
  const UString wort = AsciiLower(sSQL.substr(i, e - i));
  if (wort == u"pragma")
    return sSQL.find(u'=') == UString::npos && AsciiLower(sSQL).find(u"checkpoint") == UString::npos;
  for (const char16_t* w : {u"select", u"with", u"explain", u"begin", u"savepoint", u"rollback"})
    if (wort == w) return true;
  return false;
}

}  // namespace

// oMit true sets NO_CKPT_ON_CLOSE to 0, allowing the checkpoint on close. Without a direct
// connection nothing happens.
void TADOConnection::SQLiteCheckpointBeimSchliessen(bool oMit) {
  if (obDirekt && GetConnected())
    sqlite3_db_config(obDirekt->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, oMit ? 0 : 1, nullptr);
}

// sAnweisung is set before the checks, so a rejected statement is still recorded. After a lost
// transaction every statement is refused; on a damaged database only statements NurLesend accepts
// pass. The diagnostics are cleared just before WillExecute.
void TADOConnection::Vorher(const UString& sSQL) {
  sAnweisung = sSQL;
  if (oVerloren)
    throw EADOError(u"Die Datenbank hat die Transaktion nach einem Fehler beendet; die Anweisung wurde nicht "
                    u"ausgef\u00FChrt.");
  if (oBeschaedigt && !NurLesend(sSQL))
    throw EADOError(sLetzterDefekt.empty() ? UString(u"Die Datenbank ist besch\u00E4digt.") : sLetzterDefekt);
  tLetzteDiag = {};
  WillExecute(sSQL);
}

// The direct SQLite path is tried first; nullopt falls back to TRun over ODBC. The result is 0
// when run.oDaten is false, and -1 when SQLRowCount fails or the driver reports no count.
int TADOConnection::Execute(const UString& sSQL) {
  return Anweisung(sSQL, [&] {
    if (obDirekt && GetConnected())
      if (const std::optional<int> n = DirektAusfuehren(sSQL)) return *n;
    TRun run(this, sSQL);
    if (!run.oDaten) return 0;
    SQLLEN n = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(run.h, &n))) n = -1;
    return static_cast<int>(n);
  });
}
