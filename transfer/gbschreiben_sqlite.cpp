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

TDatenbankStand::TDatenbankStand(TGeobuero& gb) : gb(gb) {
  if (!gb.oEingebettet || !gb.ADOConnection || !gb.ADOConnection->IsSQLiteDirekt()) return;
  sDatenVersion = gb.DatenVersion();
  oVerfolgt = !sDatenVersion.empty();
  try {
    TADOConnection& c = *gb.ADOConnection;
    sCheckpoint = PragmaWert(c, u"wal_autocheckpoint");
    sCache = PragmaWert(c, u"cache_size");
    if (!sCheckpoint.empty()) c.Execute(u"PRAGMA wal_autocheckpoint=" + IntToStr(kCheckpointSeiten) + u";");
    if (!sCache.empty()) c.Execute(u"PRAGMA cache_size=-" + IntToStr(kCacheKiB) + u";");
  } catch (const std::exception&) {
  }
}

// The settings go back; the log goes into the file and is emptied unless someone reads from it
// (nothing waits for a reader).
TDatenbankStand::~TDatenbankStand() {
  if (sCheckpoint.empty() && sCache.empty()) return;
  try {
    TADOConnection& c = *gb.ADOConnection;
    if (!sCheckpoint.empty()) {
      c.SQLiteLogLeeren();
      c.Execute(u"PRAGMA wal_autocheckpoint=" + sCheckpoint + u";");
    }
    if (!sCache.empty()) c.Execute(u"PRAGMA cache_size=" + sCache + u";");
  } catch (const std::exception&) {
  }
}

// Another connection's commit changes the count this connection reads; its own do not.
bool TDatenbankStand::Unveraendert() {
  if (!oVerfolgt) return false;
  const UString jetzt = gb.DatenVersion();
  const bool gleich = !jetzt.empty() && jetzt == sDatenVersion;
  sDatenVersion = jetzt;
  return gleich;
}

TKontoIDsImSchreiben::TKontoIDsImSchreiben(TGeobuero& gb, bool oMerken) : gb(gb), oMerken(oMerken) {
  if (oMerken) gb.KontoIDsMerken(true);
}

TKontoIDsImSchreiben::~TKontoIDsImSchreiben() {
  if (oMerken) gb.KontoIDsMerken(false);
}

void TKontoIDsImSchreiben::Vergessen() {
  if (!oMerken) return;
  gb.KontoIDsMerken(false);
  gb.KontoIDsMerken(true);
}

}  // namespace gbschreiben_intern
