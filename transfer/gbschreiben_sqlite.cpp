#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"

namespace gbschreiben_intern {

namespace {

// A setting of the SQLite connection as a number ("" when it cannot be read).
UString PragmaWert(TADOConnection& c, const UString& sName) {
  try {
    TADOQuery q(&c);
    q.SQL = u"PRAGMA " + sName + u";";
    q.Open();
    if (!q.Eof() && !q.Fields(0).IsNull() && TGeobuero::IstGanzzahl(q.Fields(0).AsString())) return q.Fields(0).AsString();
  } catch (const std::exception&) {
  }
  return UString();
}

}  // namespace

// Another program that has the database open keeps it from being held alone: the write then
// runs with normal locking, each statement taking and giving back its locks.
TAlleinigerZugriff::TAlleinigerZugriff(TGeobuero& gb) : gb(gb) {
  if (!gb.oEingebettet || !gb.ADOConnection || !gb.ADOConnection->IsSQLite()) return;
  try {
    TADOConnection& c = *gb.ADOConnection;
    if (!c.SQLiteAlleinNehmen()) return;
    oAllein = true;
    sCheckpoint = PragmaWert(c, u"wal_autocheckpoint");
    sCache = PragmaWert(c, u"cache_size");
    if (!sCheckpoint.empty()) c.Execute(u"PRAGMA wal_autocheckpoint=" + IntToStr(kCheckpointSeiten) + u";");
    if (!sCache.empty()) c.Execute(u"PRAGMA cache_size=-" + IntToStr(kCacheKiB) + u";");
  } catch (const std::exception&) {
  }
}

// The settings go back; the log goes into the file and is emptied when the database is still
// held alone (with others at it, the log is left to the next checkpoint).
TAlleinigerZugriff::~TAlleinigerZugriff() {
  if (sCheckpoint.empty() && sCache.empty() && !oAllein) return;
  try {
    TADOConnection& c = *gb.ADOConnection;
    if (!sCheckpoint.empty()) {
      if (oAllein && !oFrei) c.Execute(u"PRAGMA wal_checkpoint(TRUNCATE);");
      c.Execute(u"PRAGMA wal_autocheckpoint=" + sCheckpoint + u";");
    }
    if (!sCache.empty()) c.Execute(u"PRAGMA cache_size=" + sCache + u";");
  } catch (const std::exception&) {
  }
  if (oAllein && !oFrei) gb.ADOConnection->SQLiteAlleinAufgeben();
}

void TAlleinigerZugriff::Freigeben() {
  if (!oAllein || oFrei) return;
  oFrei = true;
  sDatenVersion = gb.DatenVersion();
  gb.ADOConnection->SQLiteAlleinAufgeben();
}

// Someone who opened the database meanwhile and keeps it open leaves the rest of the write to
// normal locking.
bool TAlleinigerZugriff::Wiedernehmen() {
  if (!oFrei) return oAllein;
  oFrei = false;
  if (!gb.ADOConnection->SQLiteAlleinNehmen()) {
    oAllein = false;
    return false;
  }
  // another connection's commit changes the count this connection reads
  return !sDatenVersion.empty() && gb.DatenVersion() == sDatenVersion;
}

TKontoIDsImSchreiben::TKontoIDsImSchreiben(TGeobuero& gb, bool oAllein) : gb(gb), oAllein(oAllein) {
  if (oAllein) gb.KontoIDsMerken(true);
}

TKontoIDsImSchreiben::~TKontoIDsImSchreiben() {
  if (oAllein) gb.KontoIDsMerken(false);
}

void TKontoIDsImSchreiben::Vergessen(bool oNochAllein) {
  if (!oAllein) return;
  gb.KontoIDsMerken(false);
  oAllein = oNochAllein;
  if (oAllein) gb.KontoIDsMerken(true);
}

}  // namespace gbschreiben_intern
