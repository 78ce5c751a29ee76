#include "platform/ado/ado.h"

#include <unordered_set>

#include "platform/ado/ado_intern.h"
#include "platform/rtl.h"

using namespace ado_intern;

namespace {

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

void TADOConnection::Fehlgeschlagen(const std::exception& e) {
  if (oFrageTransaktion) return;
  ++iFehler;
  if (oVerloren) return;  // refused unrun: the transaction's loss is what it met
  if (oBeschaedigt) {
    // whatever else it met (a statement refused unrun, or one that SQLite refused): the damage
    letzterFehler = letzterDefekt = afBeschaedigt;
    ++iDefekte;
    return;
  }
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
  // the damage found stays as it lies
  if (oSQLite && letzterFehler == afBeschaedigt) {
    oBeschaedigt = true;
    SQLiteCheckpointBeimSchliessen(false);
  }
  if (oTransaktion && !TransaktionOffen()) oVerloren = true;
}

UString TADOConnection::FehlerArt(const UString& sText) const {
  for (auto it = aFehlerArten.rbegin(); it != aFehlerArten.rend(); ++it)
    if (it->first == sText) return it->second;
  return UString();
}
