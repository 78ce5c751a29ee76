#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"

namespace gbschreiben_intern {

namespace {

const UString kSchreibFehler = u"Fehler beim Schreiben in die GEOb\u00FCro-Datenbank.";

}  // namespace

TEintragsTransaktion::TEintragsTransaktion(TGeobuero& gb) : gb(gb) {
  try {
    if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
    gb.ADOConnection->BeginTrans();
    oOffen = true;
  } catch (const std::exception& e) {
    Meldung(gbmFehler, kSchreibFehler + kSystemFehler + ExceptionText(e));
  }
}

TEintragsTransaktion::~TEintragsTransaktion() {
  if (oOffen) Zuruecknehmen();
}

bool TEintragsTransaktion::Ende() {
  if (!oOffen) return false;
  if (!oFehler) {
    try {
      gb.ADOConnection->CommitTrans();
      oOffen = false;
      return true;
    } catch (const std::exception& e) {
      Meldung(gbmFehler, kSchreibFehler + kSystemFehler + ExceptionText(e));
    }
  }
  Zuruecknehmen();
  return false;
}

void TEintragsTransaktion::Zuruecknehmen() {
  oOffen = false;
  try {
    gb.ADOConnection->RollbackTrans();
  } catch (const std::exception& e) {
    meldungen.emplace_back(gbmFehler, u"Fehler beim Zur\u00FCcknehmen der \u00C4nderungen in der GEOb\u00FCro-Datenbank." +
                                          kSystemFehler + ExceptionText(e));
  }
}

UString AdresseDerPersonLesen(TGeobuero& gb, const UString& sPersonID) {
  if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
  // On SQL Server the rows read stay locked for the transaction, and so does the gap where
  // another writer would insert the person's assignment: it waits for this entry.
  const UString sperre = TGeobuero::IstSQLServer(gb.ADOConnection.get()) ? UString(u" WITH (UPDLOCK, HOLDLOCK)") : UString();
  TADOQuery q(gb.ADOConnection.get());
  q.SQL = u"SELECT DISTINCT z.[#Adresse] FROM GBAuftragAdresse z" + sperre +
          u" INNER JOIN GBAdresse a ON a.ID = z.[#Adresse] WHERE z.GMLID = " + Quoted(gb, sPersonID) + u";";
  q.Open();
  if (q.RecordCount() != 1 || q.Fields(0).IsNull()) return UString();
  const UString id = q.Fields(0).AsString();
  return TGeobuero::IstGanzzahl(id) ? id : UString();
}

std::optional<std::unordered_set<UString>> AdresstypenLesen(TGeobuero& gb) {
  if (!gb.ADOConnection) return std::nullopt;
  try {
    TADOQuery q(gb.ADOConnection.get());
    q.SQL = u"SELECT ID FROM GBAdresstyp;";
    q.Open();
    std::unordered_set<UString> typen;
    for (; !q.Eof(); q.Next())
      if (!q.Fields(0).IsNull()) typen.insert(TypKennung(q.Fields(0).AsString()));
    return typen;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- the statements of one entry -----------------------------------------------------------

// An entry is written whole or not at all. Its district and the decision on its stored address
// come first, since they may ask or tell the user; then its statements run in one transaction.
// Before a new address is made, the database is asked inside that transaction whether it
// assigns the person to an address by now (another writer may have made it): the entry then
// goes to that address as to any stored one. When a statement fails, the entry's statements are
// rolled back, their messages shown, and the entry stays as it was, checked.
void TSchreibAktion::EintragSchreiben(TSchreibZeile& zeile, TEintrag& e) {
  const UString gemarkungsID =
      auftrag != nullptr && optionen.oFlurstuecksdaten ? flurstuecke.GemarkungsID(e) : UString();
  const UString idVorher = e.GEObueroAdressID;
  const bool oFixedVorher = e.GEObueroAdressIDFixed;
  bool oGefragt = false;  // the database was asked for the person's address
  while (true) {
    const TAdressWahl wahl = AdresseWaehlen(e);
    TEintragsZahlen zahlen;
    UString gefunden;
    bool ok = false;
    std::vector<std::pair<TGeobueroMeldung, UString>> meldungen;
    {
      TEintragsTransaktion t(gb);
      {
        // the database's messages go to the transaction while it is open
        struct TOffen {
          TEintragsTransaktion*& p;
          ~TOffen() { p = nullptr; }
        } offen{transaktion = &t};
        if (wahl.Weg == awNeu && !oGefragt && !t.Fehlgeschlagen()) {
          oGefragt = true;
          gefunden = AdresseDerPerson(e, t);
        }
        if (gefunden.empty() && !t.Fehlgeschlagen()) Anweisungen(e, wahl, gemarkungsID, t, zahlen);
      }
      if (gefunden.empty())
        ok = t.Ende();
      else
        t.Abbrechen();  // nothing was written yet
      meldungen = t.Meldungen();
    }
    for (const auto& [art, text] : meldungen) Melden(art, text);
    if (!gefunden.empty() && meldungen.empty()) {
      e.GEObueroAdressID = gefunden;
      continue;
    }
    if (ok) {
      Geschrieben(zeile, e, wahl, zahlen);
      return;
    }
    // nothing of the entry was written: what this write knew of the rows may be untrue now
    e.GEObueroAdressID = idVorher;
    e.GEObueroAdressIDFixed = oFixedVorher;
    neueAdressen.Vergessen();
    gespeicherte.Vergessen();
    ++ergebnis.iNichtGeschrieben;
    return;
  }
}

// The address the person has by now, in the database (asked in the entry's transaction, which
// holds the write lock) or, where no one else has committed since the assignments were loaded,
// in them; also the one this write made for the person. "" for none or several.
UString TSchreibAktion::AdresseDerPerson(const TEintrag& e, TEintragsTransaktion& t) {
  const UString& person = e.Person->ID;
  if (!spalten.gmlidAdresse || person.empty()) return UString();
  if (const auto it = adresseDerPerson.find(person); it != adresseDerPerson.end()) return it->second;
  if (oPersonenBekannt) return gb.AdresseDerPersonInAllenAuftraegen(person);
  try {
    return AdresseDerPersonLesen(gb, person);
  } catch (const std::exception& ex) {
    t.Meldung(gbmFehler, u"Fehler beim Lesen der Tabelle GBAuftragAdresse." + kSystemFehler + ExceptionText(ex));
    return UString();
  }
}

// The statements of the entry, in its transaction: the address, its word index, contact rows,
// job assignments and the parcel row. After a failed step nothing more runs.
void TSchreibAktion::Anweisungen(TEintrag& e, const TAdressWahl& wahl, const UString& sGemarkungsID,
                                 TEintragsTransaktion& t, TEintragsZahlen& zahlen) {
  switch (wahl.Weg) {
    case awNeu:
    case awNeuGewaehlt:
      if (!NeueAdresse(e)) return t.Fehler();
      zahlen.oNeu = true;
      break;
    case awAktualisieren:
      GBAdresseAktualisieren(gb, optionen, &e, bemerkung);
      gespeicherte.Geaendert(e.GEObueroAdressID);
      zahlen.oAktualisiert = true;
      break;
    case awBehalten:
      break;
  }
  const UString adressID = e.GEObueroAdressID;
  if (!t.Fehlgeschlagen()) WortindexSchreiben(gb, neueAdressen, adressID, e, wahl.Behalten);
  if (!t.Fehlgeschlagen()) KontakteSchreiben(gb, neueAdressen, adressID, *e.Kontaktdaten);
  if (auftrag == nullptr || t.Fehlgeschlagen()) return;
  AdresstypenSchreiben(gb, neueAdressen, adressID,
                       {auftragsID, e.AdresstypID, bemerkung, spalten.gmlidAdresse ? e.Person->ID : UString()},
                       optionen.sBemerkungText, typenDerAdresse[adressID]);
  if (!optionen.oFlurstuecksdaten || t.Fehlgeschlagen()) return;
  if (sGemarkungsID.empty()) {
    ++zahlen.iFlurstueckeFehlen;
    return;
  }
  switch (flurstuecke.Schreiben(e, adressID, auftragsID, sGemarkungsID)) {
    case TFlurstueckszeilen::fzNeu:
      ++zahlen.iFlurstueckeNeu;
      break;
    case TFlurstueckszeilen::fzVorhanden:
      ++zahlen.iFlurstueckeVorhanden;
      break;
    case TFlurstueckszeilen::fzFehler:
      t.Fehler();
      break;
  }
}

// Inserts the entry's address (in the entry's transaction). False when it got no id.
bool TSchreibAktion::NeueAdresse(TEintrag& e) {
  e.GEObueroAdressID = u"-1";
  if (!GBAdresseEinfuegen(gb, optionen, &e, bemerkung)) return false;
  neueAdressen.Eingefuegt(e.GEObueroAdressID);
  gespeicherte.Eingefuegt(e.GEObueroAdressID);
  return true;
}

// The entry's statements took effect: it is counted, the caches and the other rows of its person
// learn its address, and its row shows it written.
void TSchreibAktion::Geschrieben(TSchreibZeile& zeile, TEintrag& e, const TAdressWahl& wahl,
                                 const TEintragsZahlen& zahlen) {
  const UString& adressID = e.GEObueroAdressID;
  if (!wahl.Geloescht.empty()) gb.AdresseErsetzt(wahl.Geloescht, adressID);
  if (zahlen.oNeu && !e.Person->ID.empty()) adresseDerPerson[e.Person->ID] = adressID;
  std::set<UString>& typen = typenDerAdresse[adressID];
  for (const UString& t : TypKennungen(e.AdresstypID)) typen.insert(t);
  ++(zahlen.oNeu ? ergebnis.iNeu : ergebnis.iZugeordnet);
  if (zahlen.oAktualisiert) ++ergebnis.iAktualisiert;
  ergebnis.iFlurstueckeNeu += zahlen.iFlurstueckeNeu;
  ergebnis.iFlurstueckeVorhanden += zahlen.iFlurstueckeVorhanden;
  ergebnis.iFlurstueckeFehlen += zahlen.iFlurstueckeFehlen;
  // The new address joins the cache. When this write alone adds addresses, the new ones are
  // loaded together when a row asks for a stored address (and at the end): no one else can
  // add any meanwhile. The row is not matched again here: the row keeps the address it was
  // written to whatever a match would find, so matching would change nothing.
  if (zugriff.Allein() && gb.obListGBAdresse)
    adressenOffen = adressenOffen || zahlen.oNeu;
  else
    AdressenLaden();
  GleichePersonZuordnen(e);
  zeile.Bild = ciBildVorhanden;
  if (umgebung.OnEintragAnzeigen) umgebung.OnEintragAnzeigen(&e);
  e.Checked = false;
}

}  // namespace gbschreiben_intern
