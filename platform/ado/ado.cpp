#include "platform/ado/ado.h"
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

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

namespace {

// ---- Windows-1252 -------------------------------------------------------------------------

constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

UString FromCp1252(std::string_view s) {
  UString out;
  out.reserve(s.size());
  for (unsigned char b : s) out += (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
  return out;
}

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

SQLCHAR* A(RawBytes& s) { return reinterpret_cast<SQLCHAR*>(s.data()); }

// What the last failed call met (see TADOConnection::Fehlgeschlagen): the records DiagText read,
// or SQLite's result code where SQLite's own connection ran the statement.
struct TDiagZustand {
  std::vector<TADODiagnose> saetze;
  int iSQLite = -1;
};
thread_local TDiagZustand tLetzteDiag;

// The driver's messages of the last call on the handle, one per line; acht: the driver talks
// 8-bit text (see TADOConnection::Text8).
UString DiagText(SQLSMALLINT type, SQLHANDLE handle, bool acht = false) {
  UString text, last;
  tLetzteDiag = {};
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    UString line;
    if (acht) {
      SQLCHAR state[6] = {};
      SQLCHAR msg[2048] = {};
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
    last = line;
  }
  return text;
}

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const UString& what, bool acht = false) {
  UString text = handle != nullptr ? DiagText(type, handle, acht) : UString();
  throw EADOError(text.empty() ? what : text);
}

UString AsciiLower(UString s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
  return s;
}

// What a failure of SQL Server met by one of its diagnostic records.
TADOFehlerArt ServerSatzArt(const TADODiagnose& d, bool oVerbindungTot) {
  if (d.sState.rfind(u"08", 0) == 0) return afVerbindung;  // connection exception
  if (d.sState == u"HYT00" || d.sState == u"HYT01")        // timeout
    return oVerbindungTot ? afVerbindung : afGesperrt;
  if (d.sState == u"40001") return afGesperrt;  // serialization failure: a deadlock
  switch (d.iNative) {
    case 1205:  // chosen as deadlock victim
    case 1222:  // lock request time out
      return afGesperrt;
    case 1101:  // no room in the filegroup
    case 1105:
    case 9002:  // the log is full
      return afVoll;
    case 3906:  // the database is read-only
    case 3908:
      return afNurLesen;
    case 823:  // an operating system error on reading or writing
    case 824:
    case 825:
    case 9001:  // the log is not available
      return afEinAusgabe;
    case 605:  // damaged pages
    case 5242:
    case 8928:
      return afBeschaedigt;
    default:
      return afAbgelehnt;
  }
}

bool IstWortzeichen(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A line of a driver's message without the driver's prefixes ("[SQLite]", "[FreeTDS][SQL Server]").
UString OhneTreiber(const UString& sZeile) {
  std::size_t i = 0;
  while (i < sZeile.size() && sZeile[i] == u'[') {
    const std::size_t zu = sZeile.find(u']', i);
    if (zu == UString::npos) break;
    i = zu + 1;
  }
  return sZeile.substr(i);
}

// The position of the result code the SQLite driver appends to a line (" (19)" at its end),
// npos when it has none; iCode: the code.
std::size_t AngehaengterCode(const UString& sZeile, int& iCode) {
  std::size_t e = sZeile.size();
  while (e > 0 && sZeile[e - 1] <= u' ') --e;
  if (e < 3 || sZeile[e - 1] != u')') return UString::npos;
  std::size_t a = e - 1;
  while (a > 0 && sZeile[a - 1] >= u'0' && sZeile[a - 1] <= u'9') --a;
  if (a == e - 1 || a == 0 || sZeile[a - 1] != u'(' || e - 1 - a > 9) return UString::npos;
  iCode = 0;
  for (std::size_t k = a; k < e - 1; ++k) iCode = iCode * 10 + (sZeile[k] - u'0');
  std::size_t p = a - 1;
  while (p > 0 && sZeile[p - 1] == u' ') --p;
  return p;
}

// SQL Server's text of a failure without the values it quotes (see ADOFehlerTextArt).
UString OhneWerte(const UString& s) {
  static const std::unordered_set<UString> kNamen = {u"constraint", u"object", u"index",
                                                     u"table",      u"column", u"database"};
  UString out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'"') {  // a name: kept
      std::size_t zu = s.find(u'"', i + 1);
      zu = zu == UString::npos ? s.size() : zu + 1;
      out.append(s, i, zu - i);
      i = zu;
    } else if (c == u'\'') {
      std::size_t zu = s.find(u'\'', i + 1);
      zu = zu == UString::npos ? s.size() : zu + 1;
      // the word before it tells a name from a value
      std::size_t e = out.size();
      while (e > 0 && out[e - 1] == u' ') --e;
      std::size_t a = e;
      while (a > 0 && IstWortzeichen(out[a - 1])) --a;
      if (kNamen.count(AsciiLower(out.substr(a, e - a))) != 0)
        out.append(s, i, zu - i);
      else
        out += u"''";
      i = zu;
    } else if (c == u'(') {  // the values of a key
      int tiefe = 0;
      std::size_t k = i;
      for (; k < s.size(); ++k) {
        if (s[k] == u'(') ++tiefe;
        if (s[k] == u')' && --tiefe == 0) break;
      }
      out += u"()";
      i = k < s.size() ? k + 1 : s.size();
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

struct TKeyValue {
  UString key, value;
};

// The pairs of a "key=value;..." connection string, in order; quoted and braced values
// keep their inner ";".
std::vector<TKeyValue> SplitConnectionString(const UString& s) {
  std::vector<TKeyValue> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t eq = s.find(u'=', i);
    const std::size_t semi = s.find(u';', i);
    if (eq == UString::npos || (semi != UString::npos && semi < eq)) {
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
  if (v.find_first_of(u";{}=") == UString::npos && Trim(v) == v) return v;
  UString out = u"{";
  for (char16_t c : v) {
    out += c;
    if (c == u'}') out += u'}';
  }
  return out + u"}";
}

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

bool ParseDigits(const UString& s, std::size_t pos, std::size_t n, int& value) {
  if (pos + n > s.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    value = value * 10 + (s[i] - u'0');
  }
  return true;
}

}  // namespace

// ---- What a failure met --------------------------------------------------------------------

TADOFehlerArt ADOSQLiteFehlerArt(int iCode, const UString& sText) {
  if (iCode > 0) {
    switch (iCode & 0xFF) {  // the primary code of an extended one
      case SQLITE_ERROR:
        break;  // generic: its text tells more
      case SQLITE_FULL:
        return afVoll;
      case SQLITE_IOERR:
      case SQLITE_CANTOPEN:
        return afEinAusgabe;
      case SQLITE_READONLY:
        return afNurLesen;
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
        return afBeschaedigt;
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        return afGesperrt;
      default:  // SQLITE_CONSTRAINT (a trigger's RAISE too), SQLITE_INTERRUPT, ...
        return afAbgelehnt;
    }
  }
  // SQLite's own texts of its result codes
  const UString t = AsciiLower(sText);
  const std::pair<const char16_t*, TADOFehlerArt> texte[] = {
      {u"database or disk is full", afVoll},
      {u"disk i/o error", afEinAusgabe},
      {u"unable to open database file", afEinAusgabe},
      {u"attempt to write a readonly database", afNurLesen},
      {u"database disk image is malformed", afBeschaedigt},
      {u"malformed database schema", afBeschaedigt},
      {u"file is not a database", afBeschaedigt},
      {u"database is locked", afGesperrt},
      {u"database table is locked", afGesperrt},
      {u"database schema is locked", afGesperrt},
  };
  for (const auto& [text, art] : texte)
    if (t.find(text) != UString::npos) return art;
  return afAbgelehnt;
}

int ADOSQLiteCode(const TADODiagnose& d) {
  if (d.iNative > 0) return d.iNative;
  int iCode = -1;
  return AngehaengterCode(d.sText, iCode) != UString::npos ? iCode : -1;
}

TADOFehlerArt ADOServerFehlerArt(const std::vector<TADODiagnose>& aSaetze, bool oVerbindungTot) {
  if (oVerbindungTot) return afVerbindung;
  TADOFehlerArt art = afAbgelehnt;
  for (const TADODiagnose& d : aSaetze) {
    const TADOFehlerArt a = ServerSatzArt(d, false);
    if (IstDatenbankDefekt(a)) return a;  // the first fault decides
    if (a == afGesperrt) art = a;
  }
  return art;
}

UString ADOFehlerTextArt(const UString& sText, bool oSQLite) {
  UString out;
  std::size_t i = 0;
  while (i <= sText.size()) {
    std::size_t e = sText.find_first_of(u"\r\n", i);
    if (e == UString::npos) e = sText.size();
    UString zeile = OhneTreiber(sText.substr(i, e - i));
    int iCode = -1;
    if (oSQLite) {
      if (const std::size_t p = AngehaengterCode(zeile, iCode); p != UString::npos) zeile.resize(p);
    } else {
      zeile = OhneWerte(zeile);
    }
    if (!zeile.empty()) {
      if (!out.empty()) out += u"\n";
      out += zeile;
    }
    i = e + 1;
  }
  return out;
}

// ---- Statements with parameters ----------------------------------------------------------

namespace {

bool IsWordStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
bool IsWordChar(char16_t c) { return IsWordStart(c) || (c >= u'0' && c <= u'9') || c == u'$'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The value SQLite reads from the digits s with iNachkomma of them after the point (at most 17
// digits, so s is exact): trailing zeros dropped, then s divided by the power of ten in long
// double and rounded to double. A correctly rounded reading differs from it now and then in the
// last bit, and a parameter must store what the text stored.
double SQLiteDezimalwert(std::uint64_t s, int iNachkomma) {
  while (iNachkomma > 0 && s != 0 && s % 10 == 0) {
    s /= 10;
    --iNachkomma;
  }
  if (s == 0) return 0.0;
  long double skala = 1.0L;
  for (int k = 0; k < iNachkomma; ++k) skala *= 10.0L;
  return static_cast<double>(static_cast<long double>(s) / skala);
}

UString AsciiUpper(UString s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = c - u'a' + u'A';
  return s;
}

// A string literal that may travel as a parameter: no NUL and no ODBC escape the driver would
// look at in the text. The statement and the parameter both reach SQLite as UTF-8.
bool TextAsParameter(const UString& s) {
  for (char16_t c : s)
    if (c == 0 || c == u'{') return false;
  return true;
}

}  // namespace

bool ADOParameterize(const UString& sSQL, UString& sForm, std::vector<TADOParameter>& aParams) {
  sForm.clear();
  aParams.clear();
  const UString& q = sSQL;
  const std::size_t n = q.size();
  enum { kOffen, kSelect, kAendern } art = kOffen;
  bool frei = false;  // literals here may become parameters
  bool ende = false;  // ORDER BY, GROUP BY or LIMIT seen: everything after stays
  int tiefe = 0;
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = q[i];
    if (c <= u' ') {
      sForm += c;
      ++i;
    } else if (IsWordStart(c)) {
      std::size_t j = i;
      while (j < n && IsWordChar(q[j])) ++j;
      const UString wort = AsciiUpper(q.substr(i, j - i));
      if (art == kOffen) {
        if (wort == u"SELECT") art = kSelect;
        else if (wort == u"INSERT" || wort == u"UPDATE" || wort == u"DELETE") art = kAendern, frei = true;
        else return false;
      } else if (wort == u"ORDER" || wort == u"GROUP" || wort == u"LIMIT") {
        ende = true;
        frei = false;
      } else if (art == kSelect && wort == u"FROM" && tiefe == 0 && !ende) {
        frei = true;
      }
      if (j < n && q[j] == u'\'') return false;  // X'..' or N'..'
      sForm.append(q, i, j - i);
      i = j;
    } else if (c == u'\'') {
      UString wert;
      std::size_t k = i + 1;
      for (;; ++k) {
        if (k >= n) return false;
        if (q[k] == u'\'') {
          if (k + 1 < n && q[k + 1] == u'\'') {
            wert += u'\'';
            ++k;
            continue;
          }
          break;
        }
        wert += q[k];
      }
      if (frei && TextAsParameter(wert)) {
        sForm += u'?';
        aParams.push_back({true, std::move(wert), 0});
      } else {
        sForm.append(q, i, k + 1 - i);
      }
      i = k + 1;
    } else if (c == u'"' || c == u'`' || c == u'[') {
      const char16_t zu = c == u'[' ? u']' : c;
      std::size_t k = i + 1;
      for (;; ++k) {
        if (k >= n) return false;
        if (q[k] != zu) continue;
        if (zu != u']' && k + 1 < n && q[k + 1] == zu) {
          ++k;
          continue;
        }
        break;
      }
      sForm.append(q, i, k + 1 - i);
      i = k + 1;
    } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(q[i + 1]))) {
      std::size_t j = i;
      while (j < n && IsDigit(q[j])) ++j;
      std::size_t nachkomma = 0;
      if (j > i && j + 1 < n && q[j] == u'.' && IsDigit(q[j + 1])) {
        const std::size_t punkt = j++;
        while (j < n && IsDigit(q[j])) ++j;
        nachkomma = j - punkt - 1;
      }
      // another point, an exponent, hex digits or a word glued to the digits
      if (j == i || (j < n && (q[j] == u'.' || IsWordChar(q[j])))) return false;
      const std::size_t ziffern = j - i - (nachkomma > 0 ? 1 : 0);
      if (ziffern > (nachkomma > 0 ? 17u : 18u)) return false;
      if (frei) {
        std::int64_t v = 0;
        for (std::size_t k = i; k < j; ++k)
          if (IsDigit(q[k])) v = v * 10 + (q[k] - u'0');
        sForm += u'?';
        if (nachkomma == 0) {
          aParams.push_back({false, UString(), v});
        } else {
          TADOParameter p{false, UString(), 0};
          p.oReal = true;
          p.dValue = SQLiteDezimalwert(static_cast<std::uint64_t>(v), static_cast<int>(nachkomma));
          aParams.push_back(std::move(p));
        }
      } else {
        sForm.append(q, i, j - i);
      }
      i = j;
    } else if ((c == u'-' && i + 1 < n && q[i + 1] == u'-') || (c == u'/' && i + 1 < n && q[i + 1] == u'*') ||
               c == u'?' || c == u':' || c == u'@' || c == u'$') {
      return false;
    } else {
      if (c == u'(') ++tiefe;
      if (c == u')') --tiefe;
      if (c == u';') {
        for (std::size_t k = i + 1; k < n; ++k)
          if (q[k] > u' ') return false;
      }
      sForm += c;
      ++i;
    }
  }
  return art != kOffen;
}

// ---- Connection strings and UDL files ---------------------------------------------------

bool ADOConnectionStringValue(const UString& sConnection, const UString& sKey, UString& sValue) {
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
    return out + u"ClientCharset=UTF-8;";
  }
  if (p == u"sqlite3") {
    const UString driver = ADOFindODBCDriver({u"SQLite3"}, DriverLibraries(u"libsqlite3odbc.so"));
    if (driver.empty()) throw EADOError(u"Der ODBC-Treiber f\u00FCr SQLite3 ist nicht installiert.");
    if (source.empty()) throw EADOError(u"Die Verbindung nennt keine Datenbankdatei (Data Source).");
    if (!EnvironFileExists(source))
      throw EADOError(u"Die Datenbankdatei \"" + source + u"\" ist nicht vorhanden.");
    return u"Driver=" + driver + u";Database=" + OdbcValue(source) + u";";
  }
  throw EADOError(u"Der Provider \"" + provider + u"\" wird nicht unterst\u00FCtzt.");
}

// ---- TADOConnection ---------------------------------------------------------------------

// A prepared statement of one form with the buffers its parameters are bound to. Whole numbers
// and texts keep their kind in a form; a text longer than its buffer binds a larger one.
struct TADOConnection::TPreparedStatement {
  SQLHSTMT h = nullptr;
  std::size_t iRuns = 0;
  std::vector<char> gebunden;  // 0, or how the parameter is bound: 't'ext, 'i'nteger, 'r'eal
  std::vector<std::string> texte;
  std::vector<SQLBIGINT> zahlen;
  std::vector<double> reals;
  std::vector<SQLLEN> laengen;
};

// The prepared statements by form. A form is prepared when it comes the second time (a form
// that keeps a changing literal would be prepared for nothing); one that does not prepare is
// kept without a handle and runs as text.
struct TADOConnection::TPreparedStatements {
  // Enough for the forms of one task; beyond it the ones run least go.
  static constexpr std::size_t kHoechstens = 100;
  static constexpr std::size_t kHoechstensEinmal = 1000;
  std::unordered_map<UString, std::unique_ptr<TPreparedStatement>> formen;
  std::unordered_set<UString> einmal;  // forms seen once
  // Frees the statements run at most iRuns times (all with SIZE_MAX).
  void Freigeben(std::size_t iRuns = SIZE_MAX) {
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

void TADOConnection::Open() {
  if (GetConnected()) return;
  OpenODBC(ADOConnectionStringToODBC(FConnectionString));
}

// The driver prepares a statement that changes rows anew on every run, even a prepared one.
// On SQLite such statements run on the driver's connection itself, prepared once per form,
// with the values bound as the driver binds them; each one commits on its own as through the
// driver. Nothing when the statement does not take that way (no parameter form, rows as
// result, a form SQLite does not prepare): the driver runs it.
struct TADOConnection::TDirekt {
  static constexpr std::size_t kHoechstens = 200;
  sqlite3* db = nullptr;
  std::unordered_map<UString, sqlite3_stmt*> formen;  // nullptr: the form runs through the driver
  ~TDirekt() { Freigeben(); }
  void Freigeben() {
    for (auto& [form, s] : formen) sqlite3_finalize(s);
    formen.clear();
  }
};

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
  if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, dbms, sizeof(dbms), &len)))
    oSQLite = AsciiLower(reinterpret_cast<const char16_t*>(dbms)).find(u"sqlite") != UString::npos;
  if (!oSQLite) return;
  if (sqlite3* db = acht ? SQLiteEinzigeOeffnung() : nullptr) {
    obDirekt = std::make_unique<TDirekt>();
    obDirekt->db = db;
  }
  // A schema written in Windows-1252 (through a driver manager that chose Latin-1) names its
  // tables and columns in those bytes: statements for it go in that encoding.
  try {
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
}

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
  TPreparedStatement* ergebnis = p->h != nullptr ? p.get() : nullptr;
  formen.emplace(sForm, std::move(p));
  return ergebnis;
}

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

namespace {

// A statement handle freed on every way out.
class TStatement {
 public:
  explicit TStatement(TADOConnection* connection) {
    if (connection == nullptr || !connection->GetConnected())
      throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
    con = connection;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection->ConnectionHandle(), &h)))
      Fail(SQL_HANDLE_DBC, connection->ConnectionHandle(), u"Die Anweisung kann nicht angelegt werden.");
  }
  ~TStatement() {
    if (h != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  // Runs the text; False for a statement that found no rows to change.
  bool Exec(const UString& sql) {
    const bool acht = con->IsSQLite();  // 8-bit text, see Text8
    RawBytes sql8 = acht ? con->Text8(sql) : RawBytes();
    const SQLRETURN r = acht ? SQLExecDirect(h, A(sql8), SQL_NTS) : SQLExecDirectW(h, W(sql), SQL_NTS);
    if (r == SQL_NO_DATA) return false;
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Die Anweisung ist fehlgeschlagen.", acht);
    return true;
  }
  SQLHSTMT h = nullptr;
  const TADOConnection* con = nullptr;
};

// One run of a statement. On SQLite a statement whose literals can travel as parameters runs
// through the prepared statement of its form (parsed once per connection), else the text is
// run as it is on a handle of its own. The handle holds the result until the run ends.
class TRun {
 public:
  TRun(TADOConnection* connection, const UString& sql) {
    if (connection == nullptr || !connection->GetConnected())
      throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
    con = connection;
    const UString text = connection->PrepareSQL(sql);
    UString form;
    std::vector<TADOParameter> werte;
    if (connection->IsSQLite() && ADOParameterize(text, form, werte)) p = connection->Prepared(form);
    if (p == nullptr) {
      eigene.emplace(connection);
      h = eigene->h;
      oDaten = eigene->Exec(text);
      return;
    }
    h = p->h;
    ++p->iRuns;
    Binden(werte);
    const SQLRETURN r = SQLExecute(h);
    oDaten = r != SQL_NO_DATA;
    if (oDaten && !SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Die Anweisung ist fehlgeschlagen.", Acht());
  }
  ~TRun() {
    if (p != nullptr) SQLFreeStmt(h, SQL_CLOSE);  // the statement ends: its transaction too
  }
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  SQLHSTMT h = nullptr;
  bool oDaten = true;  // false: a statement that found no rows to change
  // The driver talks 8-bit text (SQLite), see Text8.
  bool Acht() const { return con->IsSQLite(); }

 private:
  void Binden(const std::vector<TADOParameter>& werte) {
    TADOConnection::TPreparedStatement& s = *p;
    if (s.gebunden.size() != werte.size()) {
      s.gebunden.assign(werte.size(), 0);
      s.texte.assign(werte.size(), {});
      s.zahlen.assign(werte.size(), 0);
      s.reals.assign(werte.size(), 0);
      s.laengen.assign(werte.size(), 0);
    }
    for (std::size_t i = 0; i < werte.size(); ++i) {
      const auto nr = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN r = SQL_SUCCESS;
      // one form may carry a text at a place where another run had a number
      const char art = werte[i].oText ? 't' : werte[i].oReal ? 'r' : 'i';
      const bool gleich = s.gebunden[i] == art;
      if (art == 'i') {
        s.zahlen[i] = werte[i].iValue;
        s.laengen[i] = 0;
        if (!gleich)
          r = SQLBindParameter(h, nr, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &s.zahlen[i], 0, &s.laengen[i]);
      } else if (art == 'r') {
        s.reals[i] = werte[i].dValue;
        s.laengen[i] = 0;
        if (!gleich)
          r = SQLBindParameter(h, nr, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &s.reals[i], 0, &s.laengen[i]);
      } else {
        const RawBytes t = con->Text8(werte[i].sText);
        std::string& puffer = s.texte[i];
        const bool neu = !gleich || puffer.size() < t.size() + 1;
        if (neu) puffer.resize(std::max<std::size_t>(t.size() + 1, 2 * puffer.size()));
        std::copy(t.begin(), t.end(), puffer.begin());
        puffer[t.size()] = 0;
        s.laengen[i] = static_cast<SQLLEN>(t.size());
        if (neu)
          r = SQLBindParameter(h, nr, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, puffer.size(), 0, puffer.data(),
                               static_cast<SQLLEN>(puffer.size()), &s.laengen[i]);
      }
      if (!SQL_SUCCEEDED(r)) {
        s.gebunden.assign(werte.size(), 0);
        Fail(SQL_HANDLE_STMT, h, u"Der Parameter kann nicht gebunden werden.", Acht());
      }
      s.gebunden[i] = art;
    }
  }

  TADOConnection::TPreparedStatement* p = nullptr;
  const TADOConnection* con = nullptr;
  std::optional<TStatement> eigene;
};

TFieldType MapType(SQLSMALLINT type, SQLSMALLINT scale) {
  switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
      return ftInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ftFloat;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return scale == 0 ? ftInteger : ftFloat;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return ftDate;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return ftDateTime;
    default:
      return ftString;
  }
}

void ReadCell(SQLHSTMT h, SQLUSMALLINT col, TFieldType type, bool wide, bool acht, TADOCell& cell) {
  SQLLEN ind = 0;
  SQLRETURN r;
  if (type == ftInteger) {
    SQLBIGINT v = 0;
    r = SQLGetData(h, col, SQL_C_SBIGINT, &v, sizeof(v), &ind);
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
    cell.oNull = ind == SQL_NULL_DATA;
    cell.iValue = v;
    return;
  }
  if (type == ftFloat) {
    double v = 0;
    r = SQLGetData(h, col, SQL_C_DOUBLE, &v, sizeof(v), &ind);
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
    cell.oNull = ind == SQL_NULL_DATA;
    cell.dValue = v;
    return;
  }
  if (!wide) {
    // 8-bit text comes as UTF-8 (SQLite, FreeTDS with ClientCharset=UTF-8); anything else
    // is taken as Windows-1252
    std::string bytes;
    char cbuf[4096];
    cell.oNull = false;
    for (;;) {
      r = SQLGetData(h, col, SQL_C_CHAR, cbuf, sizeof(cbuf), &ind);
      if (r == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
      if (ind == SQL_NULL_DATA) {
        cell.oNull = true;
        return;
      }
      const SQLLEN n = (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof(cbuf))) ? SQLLEN(sizeof(cbuf)) - 1 : ind;
      bytes.append(cbuf, static_cast<std::size_t>(n));
      if (r == SQL_SUCCESS) break;
    }
    cell.sValue = From8Bit(bytes);
    return;
  }
  constexpr SQLLEN kChars = 1024;
  SQLWCHAR buf[kChars];
  cell.oNull = false;
  for (;;) {
    r = SQLGetData(h, col, SQL_C_WCHAR, buf, sizeof(buf), &ind);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) Fail(SQL_HANDLE_STMT, h, u"Der Wert kann nicht gelesen werden.", acht);
    if (ind == SQL_NULL_DATA) {
      cell.oNull = true;
      return;
    }
    SQLLEN n;
    if (ind == SQL_NO_TOTAL || ind / SQLLEN(sizeof(SQLWCHAR)) >= kChars) {
      n = 0;
      while (n < kChars - 1 && buf[n] != 0) ++n;
    } else {
      n = ind / SQLLEN(sizeof(SQLWCHAR));
    }
    cell.sValue.append(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(n));
    if (r == SQL_SUCCESS) break;  // the last piece
  }
}

// A statement as one kind: its form with the values taken out; of an INSERT, UPDATE or DELETE
// what it does and the table only (the columns an entry fills vary).
UString AnweisungsArt(const UString& sSQL) {
  UString form;
  std::vector<TADOParameter> werte;
  if (!ADOParameterize(sSQL, form, werte)) form = sSQL;
  std::vector<UString> woerter;
  std::size_t i = 0;
  while (woerter.size() < 6) {
    while (i < form.size() && (form[i] <= u' ' || form[i] == u'(')) ++i;
    if (i >= form.size()) break;
    std::size_t j = i;
    while (j < form.size() && form[j] > u' ' && form[j] != u'(') ++j;
    woerter.push_back(form.substr(i, j - i));
    i = j;
  }
  if (woerter.empty()) return form;
  const UString verb = AsciiUpper(woerter[0]);
  if (verb != u"INSERT" && verb != u"UPDATE" && verb != u"DELETE") return form;
  // the words before the table
  static const std::unordered_set<UString> kVorher = {u"INSERT", u"UPDATE", u"DELETE", u"INTO",  u"FROM", u"OR",
                                                      u"REPLACE", u"IGNORE", u"ABORT",  u"ROLLBACK", u"FAIL"};
  UString art;
  for (const UString& w : woerter) {
    if (!art.empty()) art += u' ';
    art += w;
    if (kVorher.count(AsciiUpper(w)) == 0) break;
  }
  return art;
}

// Whether the driver reports the connection dead (SQL_ATTR_CONNECTION_DEAD).
bool VerbindungTot(SQLHDBC dbc) {
  SQLUINTEGER tot = SQL_CD_FALSE;
  return SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &tot, SQL_IS_UINTEGER, nullptr)) &&
         tot == SQL_CD_TRUE;
}

}  // namespace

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
  const UString fehler = ok ? UString() : From8Bit(sqlite3_errmsg(d.db));
  if (!ok) tLetzteDiag.iSQLite = sqlite3_extended_errcode(d.db);
  sqlite3_reset(s);  // the statement ends: its transaction too
  sqlite3_clear_bindings(s);
  if (!ok) throw EADOError(fehler.empty() ? UString(u"Die Anweisung ist fehlgeschlagen.") : fehler);
  return n;
}

bool TADOConnection::SQLiteLogLeeren() {
  if (!obDirekt || !GetConnected()) return false;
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
  return obDirekt && GetConnected() && sqlite3_db_readonly(obDirekt->db, "main") == 1;
}

void TADOConnection::Vorher(const UString& sSQL) {
  sAnweisung = sSQL;
  if (oVerloren)
    throw EADOError(u"Die Datenbank hat die Transaktion nach einem Fehler beendet; die Anweisung wurde nicht "
                    u"ausgef\u00FChrt.");
  tLetzteDiag = {};
  WillExecute(sSQL);
}

void TADOConnection::Fehlgeschlagen(const std::exception& e) {
  if (oFrageTransaktion) return;
  ++iFehler;
  if (oVerloren) return;  // refused unrun: the transaction's loss is what it met
  const auto* x = dynamic_cast<const Exception*>(&e);
  const UString text = x != nullptr ? x->Message() : From8Bit(e.what());
  const TDiagZustand diag = std::move(tLetzteDiag);
  tLetzteDiag = {};
  int code = -1;
  if (!GetConnected()) {
    letzterFehler = afVerbindung;
  } else if (oSQLite) {
    code = diag.iSQLite;
    for (std::size_t i = 0; code < 0 && i < diag.saetze.size(); ++i) code = ADOSQLiteCode(diag.saetze[i]);
    letzterFehler = ADOSQLiteFehlerArt(code, text);
  } else {
    const bool tot = VerbindungTot(hdbc);
    letzterFehler = ADOServerFehlerArt(diag.saetze, tot);
    // the code of the record that decided, informational ones (01...) aside
    for (const TADODiagnose& d : diag.saetze) {
      if (d.sState.rfind(u"01", 0) == 0) continue;
      if (code < 0) code = d.iNative;
      if (ServerSatzArt(d, tot) == letzterFehler) {
        code = d.iNative;
        break;
      }
    }
  }
  iLetzterCode = code;
  {
    // its kind: SQLite's primary code (the driver gives no other), the statement
    const UString form = AnweisungsArt(PrepareSQL(sAnweisung));
    const int iArtCode = oSQLite && code > 0 ? (code & 0xFF) : code;
    if (aFehlerArten.size() >= 16) aFehlerArten.erase(aFehlerArten.begin());
    aFehlerArten.emplace_back(text, IntToStr(iArtCode) + u"\n" + form + u"\n" + ADOFehlerTextArt(text, oSQLite));
  }
  if (IstDatenbankDefekt(letzterFehler)) {
    ++iDefekte;
    letzterDefekt = letzterFehler;
    sLetzterDefekt = text;
  }
  if (oTransaktion && !TransaktionOffen()) oVerloren = true;
}

UString TADOConnection::FehlerArt(const UString& sText) const {
  for (auto it = aFehlerArten.rbegin(); it != aFehlerArten.rend(); ++it)
    if (it->first == sText) return it->second;
  return UString();
}

bool TADOConnection::TransaktionOffen() {
  if (!GetConnected()) return false;
  if (obDirekt) return sqlite3_get_autocommit(obDirekt->db) == 0;
  if (oSQLite) return true;  // the driver's own connection cannot be asked
  oFrageTransaktion = true;
  bool offen = false;
  try {
    TADOQuery q(this);
    q.SQL = u"SELECT @@TRANCOUNT;";
    q.Open();
    offen = !q.Eof() && q.Fields(0).AsInteger() > 0;
  } catch (const std::exception&) {
  }
  oFrageTransaktion = false;
  return offen;
}

namespace {

void TransaktionsFehler(SQLHDBC dbc, const UString& sText) {
  UString text = DiagText(SQL_HANDLE_DBC, dbc);
  throw EADOError(text.empty() ? sText : text);
}

// The driver's commit mode: automatic (every statement on its own) or manual.
void AutoCommit(SQLHDBC dbc, bool oAn) {
  const SQLRETURN r = SQLSetConnectAttr(
      dbc, SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(oAn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(r)) TransaktionsFehler(dbc, u"Die Transaktion kann nicht gesteuert werden.");
}

}  // namespace

void TADOConnection::BeginTrans() {
  if (!GetConnected()) throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
  if (oTransaktion) throw EADOError(u"Eine Transaktion ist schon offen.");
  Anweisung(u"BEGIN", [this] {
    if (obDirekt) {
      // the statements run through the driver share this connection, and with it the transaction
      DirektSteuern("BEGIN IMMEDIATE;");
    } else {
      AutoCommit(hdbc, false);
    }
  });
  oTransaktion = true;
  oVerloren = false;
}

void TADOConnection::CommitTrans() {
  if (!oTransaktion) throw EADOError(u"Keine Transaktion offen.");
  // a failed commit leaves the transaction to RollbackTrans (SQLite may have ended it itself)
  Anweisung(u"COMMIT", [this] {
    if (obDirekt) {
      DirektSteuern("COMMIT;");
    } else {
      if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_COMMIT)))
        TransaktionsFehler(hdbc, u"Die Transaktion kann nicht abgeschlossen werden.");
      AutoCommit(hdbc, true);
    }
  });
  oTransaktion = false;
}

void TADOConnection::RollbackTrans() {
  if (!oTransaktion) return;
  WillExecute(u"ROLLBACK");
  oTransaktion = false;
  oVerloren = false;
  if (obDirekt) {
    if (sqlite3_get_autocommit(obDirekt->db) == 0) DirektSteuern("ROLLBACK;");
    return;
  }
  const bool ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK));
  AutoCommit(hdbc, true);
  if (!ok) TransaktionsFehler(hdbc, u"Die Transaktion kann nicht zur\u00FCckgenommen werden.");
}

void TADOConnection::Steuern(const UString& sSQL) {
  if (!oTransaktion) throw EADOError(u"Keine Transaktion offen.");
  Anweisung(sSQL, [&] {
    if (obDirekt)
      DirektSteuern(Text8(sSQL));
    else
      TRun run(this, sSQL);
  });
}

void TADOConnection::DirektSteuern(const RawBytes& sSQL) {
  if (sqlite3_exec(obDirekt->db, sSQL.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    tLetzteDiag.iSQLite = sqlite3_extended_errcode(obDirekt->db);
    throw EADOError(From8Bit(sqlite3_errmsg(obDirekt->db)));
  }
}

void TADOConnection::Savepoint(const UString& sName) {
  Steuern((oSQLite ? u"SAVEPOINT " : u"SAVE TRANSACTION ") + sName + u";");
}

void TADOConnection::RollbackToSavepoint(const UString& sName) {
  Steuern((oSQLite ? u"ROLLBACK TO " : u"ROLLBACK TRANSACTION ") + sName + u";");
}

void TADOConnection::ReleaseSavepoint(const UString& sName) {
  if (oSQLite) Steuern(u"RELEASE " + sName + u";");
}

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

// ---- TADOQuery and TField ----------------------------------------------------------------

TADOQuery::~TADOQuery() = default;

void TADOQuery::Close() {
  fields.clear();
  rows.clear();
  iRow = 0;
  oActive = false;
}

void TADOQuery::Open() {
  Close();
  if (Connection == nullptr) throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
  Connection->Anweisung(SQL, [this] { Lesen(); });
}

void TADOQuery::Lesen() {
  TRun st(Connection, SQL);
  SQLSMALLINT cols = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(st.h, &cols)))
    Fail(SQL_HANDLE_STMT, st.h, u"Die Abfrage hat kein Ergebnis.", st.Acht());
  if (cols <= 0) throw EADOError(u"Die Abfrage liefert keine Datenmenge.");
  std::vector<bool> wide;  // columns the driver gives as UTF-16
  for (SQLUSMALLINT c = 1; c <= cols; ++c) {
    SQLWCHAR name[512] = {};
    SQLCHAR name8[1024] = {};
    SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(st.Acht() ? SQLDescribeCol(st.h, c, name8, sizeof(name8), &nameLen, &type, &size, &scale, &nullable)
                               : SQLDescribeColW(st.h, c, name, 512, &nameLen, &type, &size, &scale, &nullable)))
      Fail(SQL_HANDLE_STMT, st.h, u"Die Spalten der Abfrage k\u00F6nnen nicht gelesen werden.", st.Acht());
    auto f = std::make_unique<TField>();
    f->FieldName = st.Acht() ? From8Bit(reinterpret_cast<const char*>(name8)) : UString(reinterpret_cast<const char16_t*>(name));
    f->DataType = MapType(type, scale);
    wide.push_back(type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR);
    f->obQuery = this;
    f->iIndex = c - 1;
    fields.push_back(std::move(f));
  }
  for (;;) {
    const SQLRETURN r = SQLFetch(st.h);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) {
      UString text = DiagText(SQL_HANDLE_STMT, st.h, st.Acht());
      Close();
      throw EADOError(text.empty() ? u"Die Zeilen der Abfrage k\u00F6nnen nicht gelesen werden." : text);
    }
    std::vector<TADOCell> row(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      try {
        ReadCell(st.h, static_cast<SQLUSMALLINT>(c + 1), fields[c]->DataType, wide[c], st.Acht(), row[c]);
      } catch (...) {
        Close();
        throw;
      }
    }
    rows.push_back(std::move(row));
  }
  oActive = true;
}

int TADOQuery::ExecSQL() {
  Close();
  if (Connection == nullptr) throw EADOError(u"Die Verbindung zur Datenbank ist nicht ge\u00F6ffnet.");
  return Connection->Execute(SQL);
}

void TADOQuery::Next() {
  if (iRow < static_cast<int>(rows.size())) ++iRow;
}

TField& TADOQuery::Fields(int index) {
  if (index < 0 || index >= FieldCount()) throw EADOError(u"Feldindex au\u00DFerhalb des g\u00FCltigen Bereichs");
  return *fields[index];
}

TField* TADOQuery::FindField(const UString& sName) {
  const UString key = AsciiLower(sName);
  for (auto& f : fields)
    if (AsciiLower(f->FieldName) == key) return f.get();
  return nullptr;
}

TField& TADOQuery::FieldByName(const UString& sName) {
  TField* f = FindField(sName);
  if (f == nullptr) throw EADOError(sName + u": Feld nicht gefunden");
  return *f;
}

void TADOQuery::GetFieldNames(TStringList& obList) const {
  obList.Clear();
  for (auto& f : fields) obList.Add(f->FieldName);
}

const TADOCell* TField::Current() const {
  if (obQuery == nullptr || obQuery->Eof()) return nullptr;
  return &obQuery->rows[obQuery->iRow][iIndex];
}

bool TField::IsNull() const {
  const TADOCell* c = Current();
  return c == nullptr || c->oNull;
}

UString TField::AsString() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return UString();
  switch (DataType) {
    case ftInteger:
      return IntToStr(c->iValue);
    case ftFloat:
      return FloatToStr(c->dValue, TFormatSettings::Invariant());
    default:
      return c->sValue;
  }
}

RawBytes TField::AsAnsiString() const { return ToCp1252(AsString()); }

int TField::AsInteger() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return 0;
  if (DataType == ftInteger) return static_cast<int>(c->iValue);
  if (DataType == ftFloat) return static_cast<int>(Round(c->dValue));
  int v = 0;
  if (TryStrToInt(c->sValue, v)) return v;
  Extended e = 0;
  if (TryStrToFloat(Trim(c->sValue), e, TFormatSettings::Invariant()) && e == std::floor(e) &&
      std::fabs(e) < 2147483648.0L)
    return static_cast<int>(e);
  throw EConvertError(u"'" + c->sValue + u"' ist kein g\u00FCltiger Integerwert");
}

Extended TField::AsFloat() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return 0;
  if (DataType == ftInteger) return static_cast<Extended>(c->iValue);
  if (DataType == ftFloat) return c->dValue;
  if (DataType == ftDate || DataType == ftDateTime) return AsDateTime();
  Extended e = 0;
  if (TryStrToFloat(Trim(c->sValue), e, TFormatSettings::Invariant())) return e;
  throw EConvertError(u"'" + c->sValue + u"' ist kein g\u00FCltiger Gleitkommawert");
}

TDateTime TField::AsDateTime() const {
  const TADOCell* c = Current();
  if (c == nullptr || c->oNull) return 0;
  if (DataType == ftInteger) return static_cast<TDateTime>(c->iValue);
  if (DataType == ftFloat) return c->dValue;
  const UString s = Trim(c->sValue);
  int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0;
  TDateTime date = 0, time = 0;
  bool ok = s.size() >= 10 && s[4] == u'-' && s[7] == u'-' && ParseDigits(s, 0, 4, y) && ParseDigits(s, 5, 2, m) &&
            ParseDigits(s, 8, 2, d) && TryEncodeDate(y, m, d, date);
  if (ok && s.size() > 10) {
    ok = s.size() >= 19 && (s[10] == u' ' || s[10] == u'T') && s[13] == u':' && s[16] == u':' &&
         ParseDigits(s, 11, 2, hh) && ParseDigits(s, 14, 2, nn) && ParseDigits(s, 17, 2, ss) &&
         TryEncodeTime(hh, nn, ss, 0, time);
  }
  if (!ok) throw EConvertError(u"'" + c->sValue + u"' ist kein g\u00FCltiges Datum");
  return date + time;
}
