#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"
#include "transfer/gbschreiben_stapel.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"

namespace gbschreiben_intern {

namespace {

const UString kSavepoint = u"eintrag";
// How often an entry starts anew because others changed what it was taken on.
constexpr int kErneut = 8;

}  // namespace

TStapel::TStapel(TGeobuero& gb) : gb(gb) {
  oGestapelt = gb.ADOConnection && gb.ADOConnection->IsSQLiteDirekt();
}

TStapel::~TStapel() {
  if (oOffen) Zuruecknehmen();
}

void TStapel::Beginnen() {
  if (oOffen) return;
  if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
  gb.ADOConnection->BeginTrans();
  oOffen = true;
  if (OnBegonnen) OnBegonnen();
}

bool TStapel::Vormerken(TVorgemerkt v) {
  eintraege.push_back(std::move(v));
  return static_cast<int>(eintraege.size()) >= (oEinzeln ? 1 : kEintraege);
}

bool TStapel::Festschreiben(UString& sFehler) {
  if (!oOffen) return true;
  try {
    gb.ADOConnection->CommitTrans();
    oOffen = false;
    return true;
  } catch (const std::exception& e) {
    sFehler = ExceptionText(e);
  }
  const UString zurueck = Zuruecknehmen();
  if (!zurueck.empty()) sFehler += u"\r\n" + zurueck;
  return false;
}

UString TStapel::Zuruecknehmen() {
  if (!oOffen) return UString();
  oOffen = false;
  ++iVerluste;
  try {
    gb.ADOConnection->RollbackTrans();
  } catch (const std::exception& e) {
    return ExceptionText(e);
  }
  return UString();
}

TEintragsTransaktion::TEintragsTransaktion(TGeobuero& gb, TStapel& stapel) : gb(gb), stapel(stapel) {
  try {
    if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
    if (stapel.Gestapelt()) {
      stapel.Beginnen();
      gb.ADOConnection->Savepoint(kSavepoint);
    } else {
      gb.ADOConnection->BeginTrans();
    }
    oOffen = true;
  } catch (const std::exception& e) {
    gehalten.Meldung(gbmFehler, kSchreibFehler + kSystemFehler + ExceptionText(e));
  }
}

TEintragsTransaktion::~TEintragsTransaktion() {
  if (oOffen) Zuruecknehmen();
}

bool TEintragsTransaktion::Fehlgeschlagen() const {
  return gehalten.oFehler || (gb.ADOConnection && gb.ADOConnection->TransaktionVerloren());
}

TEintragsTransaktion::TEnde TEintragsTransaktion::Ende() {
  if (!oOffen) {
    // not begun; a batch whose transaction the database ended meanwhile is lost
    if (!stapel.Gestapelt() || !gb.ADOConnection || !gb.ADOConnection->TransaktionVerloren())
      return teZurueckgenommen;
    stapel.Zuruecknehmen();
    return teStapelVerloren;
  }
  if (!Fehlgeschlagen()) {
    try {
      if (stapel.Gestapelt())
        gb.ADOConnection->ReleaseSavepoint(kSavepoint);
      else
        gb.ADOConnection->CommitTrans();
      oOffen = false;
      return teGeschrieben;
    } catch (const std::exception& e) {
      gehalten.Meldung(gbmFehler, kSchreibFehler + kSystemFehler + ExceptionText(e));
    }
  }
  return Zuruecknehmen();
}

TEintragsTransaktion::TEnde TEintragsTransaktion::Abbrechen() { return oOffen ? Zuruecknehmen() : Ende(); }

TEintragsTransaktion::TEnde TEintragsTransaktion::Zuruecknehmen() {
  oOffen = false;
  const UString nichtZurueck = u"Fehler beim Zur\u00FCcknehmen der \u00C4nderungen in der GEOb\u00FCro-Datenbank." +
                               kSystemFehler;
  if (!stapel.Gestapelt()) {
    try {
      gb.ADOConnection->RollbackTrans();
    } catch (const std::exception& e) {
      gehalten.Meldung(gbmFehler, nichtZurueck + ExceptionText(e));
    }
    return teZurueckgenommen;
  }
  // Where the database ended the transaction itself, the batch is gone already.
  if (!gb.ADOConnection->TransaktionVerloren()) {
    try {
      gb.ADOConnection->RollbackToSavepoint(kSavepoint);
      gb.ADOConnection->ReleaseSavepoint(kSavepoint);
      return teZurueckgenommen;
    } catch (const std::exception& e) {
      gehalten.Meldung(gbmFehler, nichtZurueck + ExceptionText(e));
    }
  }
  // the entry's statements cannot be taken back alone: the batch goes with them
  if (const UString fehler = stapel.Zuruecknehmen(); !fehler.empty()) gehalten.Meldung(gbmFehler, nichtZurueck + fehler);
  return teStapelVerloren;
}

// The one address that the database assigns the person identifier to now, in any job (the GMLID
// of its job assignments), asked inside the entry's transaction: a writer beside this one may
// have made the person's address since the addresses were loaded. "" for none or several.
// Raises EADOError when it cannot be read.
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

namespace {

// Sends the database's messages to the holder while it lives.
struct THalten {
  TGehalteneMeldungen*& ziel;
  THalten(TGehalteneMeldungen*& ziel, TGehalteneMeldungen& m) : ziel(ziel) { ziel = &m; }
  ~THalten() { ziel = nullptr; }
  THalten(const THalten&) = delete;
  THalten& operator=(const THalten&) = delete;
};

}  // namespace

// An entry is written whole or not at all. Its district and the decision on its stored address
// come first, since they may ask or tell the user; on SQLite the batch's transaction is begun
// before them, so that what they read holds for the entry's statements. Then its statements
// run in a savepoint of the batch (or a transaction of their own). Before they run, the job and
// the entry's types must still exist (a job gone ends the write, a type gone refuses the entry),
// and what the district and the decision were taken on must be as it was: while the user decided,
// others may have changed or deleted the stored address, or deleted the district; the entry then
// starts anew, its decision kept where the address is as the decision saw it and asked again
// where it is not (a deleted address gives way to a new one). Before a new address is made,
// the database is asked within them whether it assigns the person to an address by now
// (another writer may have made it): the entry then goes to that address as to any stored one.
// When a statement fails, the entry's statements are taken back, and the entry stays as it
// was, checked; the first of its messages is shown (once per kind and write). Where its
// statement made the database end the batch's transaction, the batch's other entries are
// written once more, each alone. A batch lost while the entry waited for the user may have
// taken what it refers to (a new address of its person, a district): the entry starts anew.
void TSchreibAktion::EintragSchreiben(TSchreibZeile& zeile, TEintrag& e, std::optional<TAntwort> vorher,
                                      bool oNochmal) {
  StapelOhneTransaktion();  // before the entry's address is noted: the batch may have given it
  UString idVorher = e.GEObueroAdressID;
  bool oFixedVorher = e.GEObueroAdressIDFixed;
  // the entry's address as it was before it went in
  auto wieVorher = [&] {
    e.GEObueroAdressID = idVorher;
    e.GEObueroAdressIDFixed = oFixedVorher;
  };
  bool oGefragt = false;  // the database was asked for the person's address
  int iNeuAnfaenge = 0;
  int iErneut = 0;
  while (true) {
    const unsigned verluste = stapel->Verluste();
    auto neuAnfangen = [&] {
      vorher.reset();
      if (meldungen.Abgebrochen()) {
        NichtVersucht(oNochmal);
        return false;
      }
      if (++iNeuAnfaenge > 2) {
        NichtGeschrieben(e, e.GEObueroAdressID, e.GEObueroAdressIDFixed);
        return false;
      }
      idVorher = e.GEObueroAdressID;  // as the lost batch left it
      oFixedVorher = e.GEObueroAdressIDFixed;
      return true;
    };
    // a new batch goes only into the file the write opened
    auto dateiWeg = [&] { return stapel->Gestapelt() && !stapel->Offen() && !DateiDa(); };
    if (dateiWeg()) {
      neuAnfangen();
      return;
    }
    TGehalteneMeldungen vorab;  // of the batch's begin and the district
    UString gemarkungsID;
    bool oAbgelehnt = false;
    unsigned anderswo = iAnderswo;  // others' commits seen when the district is taken
    {
      const THalten halten(gehalten, vorab);
      try {
        if (stapel->Gestapelt()) stapel->Beginnen();
      } catch (const std::exception& ex) {
        vorab.Meldung(gbmFehler, kSchreibFehler + kSystemFehler + ExceptionText(ex));
        oAbgelehnt = true;
      }
      anderswo = iAnderswo;
      if (!oAbgelehnt && auftrag != nullptr && optionen.oFlurstuecksdaten)
        oAbgelehnt = flurstuecke.GemarkungsID(e, gemarkungsID) == TFlurstueckszeilen::gmAbgelehnt;
    }
    if (oAbgelehnt) {
      meldungen.FehlerPruefen(gb.ADOConnection.get());  // the begin of the batch tells no one else
      if (stapel->Verluste() != verluste || meldungen.Abgebrochen()) {
        if (neuAnfangen()) continue;
        return;
      }
      // a district refused with the end of the batch's transaction takes the batch back
      const bool oVerloren = stapel->Offen() && gb.ADOConnection && gb.ADOConnection->TransaktionVerloren();
      if (oVerloren) stapel->Zuruecknehmen();
      NichtGeschrieben(e, idVorher, oFixedVorher);
      std::vector<TVorgemerkt> nochmal;
      if (oVerloren) nochmal = StapelVerloren(true);
      AblehnungZeigen(vorab.meldungen);
      EinzelnSchreiben(std::move(nochmal));
      return;
    }
    for (const auto& [art, text] : vorab.meldungen) Zeigen(art, text);  // a district that cannot be made
    if (stapel->Verluste() != verluste || meldungen.Abgebrochen()) {
      if (neuAnfangen()) continue;
      return;
    }
    const TAdressWahl wahl = AdresseWaehlen(e, vorher ? &*vorher : nullptr);
    if (wahl.Weg == awNochmal) {
      if (neuAnfangen()) continue;
      return;
    }
    if (dateiWeg()) {  // gone while the user decided
      wieVorher();
      NichtVersucht(oNochmal);
      return;
    }
    TEintragsZahlen zahlen;
    UString gefunden;
    TPruefung pruefung = epGut;
    UString fehlenderTyp;
    TEintragsTransaktion::TEnde ende;
    std::vector<std::pair<TGeobueroMeldung, UString>> gehalteneMeldungen;
    {
      TEintragsTransaktion t(gb, *stapel);
      {
        const THalten halten(gehalten, t.Gehalten());
        if (!t.Fehlgeschlagen()) pruefung = Pruefen(e, wahl, anderswo, fehlenderTyp);
        if (pruefung == epGut && wahl.Weg == awNeu && !oGefragt && !t.Fehlgeschlagen()) {
          oGefragt = true;
          gefunden = AdresseDerPerson(e, t);
        }
        if (pruefung == epGut && gefunden.empty() && !t.Fehlgeschlagen()) Anweisungen(e, wahl, gemarkungsID, t, zahlen);
      }
      // found, or not to be written as it stands: nothing was written yet
      ende = gefunden.empty() && pruefung == epGut ? t.Ende() : t.Abbrechen();
      gehalteneMeldungen = t.Meldungen();
    }
    meldungen.FehlerPruefen(gb.ADOConnection.get());  // also a fault no message told of
    if (ende == TEintragsTransaktion::teGeschrieben) {
      Geschrieben(zeile, e, idVorher, oFixedVorher, wahl, zahlen);
      return;
    }
    if (pruefung != epGut && ende == TEintragsTransaktion::teZurueckgenommen && gehalteneMeldungen.empty()) {
      switch (pruefung) {
        case epErneut:
          // the district and the stored address are taken again; the decision holds where the
          // address is as it saw it, and is asked again where the office changed it
          if (++iErneut > kErneut) {
            wieVorher();
            AdresseStaendigGeaendert(e);
            return;
          }
          vorher = wahl.Antwort;
          continue;
        case epAuftragFehlt:
          oAuftragGeloescht = true;
          NichtVersucht(oNochmal);
          wieVorher();
          return;
        case epTypFehlt:
          wieVorher();
          UnbekannterAdresstyp(e, fehlenderTyp);
          return;
        case epGut:
          break;
      }
    }
    if (!gefunden.empty() && ende == TEintragsTransaktion::teZurueckgenommen && gehalteneMeldungen.empty()) {
      e.GEObueroAdressID = gefunden;
      continue;
    }
    // nothing of the entry was written: what this write knew of the rows may be untrue now
    neueAdressen.Vergessen();
    gespeicherte.Vergessen();
    NichtGeschrieben(e, idVorher, oFixedVorher);
    // The batch went with the entry: where the write goes on, its other entries come again.
    std::vector<TVorgemerkt> nochmal;
    if (ende == TEintragsTransaktion::teStapelVerloren) nochmal = StapelVerloren(!meldungen.Abgebrochen());
    AblehnungZeigen(gehalteneMeldungen);
    EinzelnSchreiben(std::move(nochmal));
    return;
  }
}

void TSchreibAktion::EinzelnSchreiben(std::vector<TVorgemerkt> nochmal) {
  if (nochmal.empty()) return;
  struct TEinzeln {
    TStapel& stapel;
    const bool oVorher;
    ~TEinzeln() { stapel.Einzeln(oVorher); }
  } einzeln{*stapel, stapel->Einzeln(true)};
  // once more at most: written alone, an entry takes no other with it
  for (TVorgemerkt& v : nochmal) {
    if (Beendet())
      NichtVersucht(true);  // written, taken back, and not written again
    else
      EintragSchreiben(*v.Zeile, *v.Eintrag, v.Antwort, true);
  }
}

void TSchreibAktion::AdresseStaendigGeaendert(const TEintrag& e) {
  ++ergebnis.iAdresseGeaendert;
  Zeigen(gbmWarnung, u"Die gespeicherte Adresse der Person \"" + e.GetName() +
                         u"\" wurde in GEOb\u00FCro immer wieder ge\u00E4ndert, w\u00E4hrend geschrieben "
                         u"wurde.\r\n\r\nDie Adresse wurde nicht geschrieben. Klicken Sie erneut auf \"nach "
                         u"GEOb\u00FCro schreiben\", wenn die Adresse in GEOb\u00FCro nicht mehr bearbeitet wird.");
}

TSchreibAktion::TPruefung TSchreibAktion::Pruefen(const TEintrag& e, const TAdressWahl& wahl, unsigned iAnderswoVorher,
                                                  UString& sTyp) {
  // Where the write does not follow the database's changes, others may have committed at any
  // time: it asks for every entry.
  if (oPruefen || !stand.Verfolgt()) {
    oPruefen = false;
    if (!AuftragDa()) return epAuftragFehlt;
    if (auto typen = AdresstypenLesen(gb)) adresstypen = std::move(typen);
  }
  sTyp = FehlenderTyp(e);
  if (!sTyp.empty()) return epTypFehlt;
  // others committed since the district was taken: it may be gone
  if (iAnderswo != iAnderswoVorher) return epErneut;
  // the stored address as the decision saw it
  if (wahl.Weg == awBehalten || wahl.Weg == awAktualisieren) {
    TGBAdresse* jetzt = nullptr;
    switch (gespeicherte.Lesen(wahl.Antwort.ID, jetzt)) {
      case TGespeicherteAdressen::tFehlt:
        return epErneut;
      case TGespeicherteAdressen::tGelesen:
        if (EntscheidungsWerteAlt(jetzt) != wahl.Antwort.Werte) return epErneut;
        break;
      case TGespeicherteAdressen::tUnbekannt:
        break;
    }
  }
  return epGut;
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
    t.Gehalten().Meldung(gbmFehler, u"Fehler beim Lesen der Tabelle GBAuftragAdresse." + kSystemFehler + ExceptionText(ex));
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
      if (!NeueAdresse(e)) {
        t.Fehler();
        return;
      }
      zahlen.oNeu = true;
      break;
    case awAktualisieren:
      GBAdresseAktualisieren(gb, optionen, &e, bemerkung);
      gespeicherte.Geaendert(e.GEObueroAdressID);
      zahlen.oAktualisiert = true;
      break;
    case awBehalten:
    case awNochmal:  // not here: the entry started anew
      break;
  }
  const UString adressID = e.GEObueroAdressID;
  if (!t.Fehlgeschlagen()) WortindexSchreiben(gb, neueAdressen, adressID, e, wahl.Behalten);
  if (!t.Fehlgeschlagen()) KontakteSchreiben(gb, neueAdressen, adressID, *e.Kontaktdaten);
  if (auftrag == nullptr || t.Fehlgeschlagen()) return;
  AdresstypenSchreiben(gb, neueAdressen, adressID,
                       {auftragsID, e.AdresstypID, bemerkung, spalten.gmlidAdresse ? e.Person->ID : UString()},
                       optionen.sBemerkungText, typenDerAdresse[adressID], e.AdresstypenEntfernt);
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

// The entry's statements are in: the caches and the other rows of its person learn its address
// at once, for the entries after it; it is counted, and its row shows it written, once the batch
// is committed.
void TSchreibAktion::Geschrieben(TSchreibZeile& zeile, TEintrag& e, const UString& sIDVorher, bool oFixedVorher,
                                 const TAdressWahl& wahl, const TEintragsZahlen& zahlen) {
  const UString& adressID = e.GEObueroAdressID;
  TVorgemerkt v{&zeile, &e, sIDVorher, oFixedVorher, zahlen, zahlen.oNeu ? adressID : UString(), wahl.Geloescht,
                false, wahl.Antwort, {}};
  if (!wahl.Geloescht.empty()) gb.AdresseErsetzt(wahl.Geloescht, adressID);
  if (zahlen.oNeu && !e.Person->ID.empty())
    v.oPerson = adresseDerPerson.emplace(e.Person->ID, adressID).second;
  std::set<UString>& typen = typenDerAdresse[adressID];
  for (const UString& t : TypKennungen(e.AdresstypID)) typen.insert(t);
  // The new address joins the cache. While the write follows the embedded database, the new
  // ones are loaded together when a row asks for a stored address (and at the end). The row is
  // not matched again here: the row keeps the address it was written to whatever a match would
  // find, so matching would change nothing.
  if (stand.Verfolgt() && gb.obListGBAdresse)
    adressenOffen = adressenOffen || zahlen.oNeu;
  else
    AdressenLaden();
  GleichePersonZuordnen(e, v);
  if (stapel->Vormerken(std::move(v)) || !stapel->Gestapelt()) StapelFestschreiben();
}

bool TSchreibAktion::StapelOhneTransaktion() {
  if (!stapel->Offen() || !gb.ADOConnection || !gb.ADOConnection->TransaktionVerloren()) return false;
  stapel->Zuruecknehmen();
  meldungen.FehlerPruefen(gb.ADOConnection.get());  // a fault of the database counts its entries apart
  StapelVerloren();
  return true;
}

void TSchreibAktion::StapelFestschreiben() {
  if (ProgrammEndet()) return;  // nothing more goes in: the end of the write takes the batch back
  if (StapelOhneTransaktion()) return;
  if (stapel->Offen() && !DateiDa()) {
    stapel->Zuruecknehmen();  // nothing counts as written into a file that is gone
    StapelVerloren();
    return;
  }
  UString fehler;
  if (!stapel->Festschreiben(fehler)) {
    meldungen.FehlerPruefen(gb.ADOConnection.get());  // before its entries are counted
    StapelVerloren();
    // a commit the database refuses again and again is told once
    const UString text = kSchreibFehler + kSystemFehler + fehler;
    Zeigen(gbmFehler, text, TSchreibMeldungen::Art(text, gb.ADOConnection.get()));
    return;
  }
  for (const TVorgemerkt& v : stapel->Entnehmen()) {
    const TEintragsZahlen& z = v.Zahlen;
    ++(z.oNeu ? ergebnis.iNeu : ergebnis.iZugeordnet);
    if (z.oAktualisiert) ++ergebnis.iAktualisiert;
    ergebnis.iFlurstueckeNeu += z.iFlurstueckeNeu;
    ergebnis.iFlurstueckeVorhanden += z.iFlurstueckeVorhanden;
    ergebnis.iFlurstueckeFehlen += z.iFlurstueckeFehlen;
    v.Zeile->Bild = ciBildVorhanden;
    v.Eintrag->Checked = false;
    if (umgebung.OnEintragAnzeigen) umgebung.OnEintragAnzeigen(v.Eintrag);
  }
}

void TSchreibAktion::NichtGeschrieben(TEintrag& e, const UString& sIDVorher, bool oFixedVorher) {
  e.GEObueroAdressID = sIDVorher;
  e.GEObueroAdressIDFixed = oFixedVorher;
  ++(meldungen.Abgebrochen() ? ergebnis.iAbgebrochen : ergebnis.iNichtGeschrieben);
}

void TSchreibAktion::AblehnungZeigen(const std::vector<std::pair<TGeobueroMeldung, UString>>& gehalteneMeldungen) {
  if (gehalteneMeldungen.empty()) return;
  const auto& [art, text] = gehalteneMeldungen.front();
  Zeigen(art, text + kWeitereOhneMeldung, TSchreibMeldungen::Art(text, gb.ADOConnection.get()));
}

// Everything the batch's entries changed outside the database goes back, latest first: the
// rows of their persons, the addresses made for persons and in place of deleted ones, the
// types given to the new addresses; the new addresses leave the cache (kept for whatever still
// points at them), and what the write knew of the database counts no more. The entries are as
// they were, checked.
std::vector<TVorgemerkt> TSchreibAktion::StapelVerloren(bool oNochmal) {
  std::vector<TVorgemerkt> verloren = stapel->Entnehmen();
  std::unordered_set<UString> neu;
  for (auto it = verloren.rbegin(); it != verloren.rend(); ++it) {
    for (const TVorgemerkt::TAndere& a : it->Andere) {
      a.Zeile->Eintrag->GEObueroAdressID = a.ID;
      a.Zeile->Bild = a.Bild;
    }
    if (it->oPerson) adresseDerPerson.erase(it->Eintrag->Person->ID);
    if (!it->Geloescht.empty()) gb.AdresseNichtErsetzt(it->Geloescht);
    if (!it->NeueID.empty()) {
      neu.insert(it->NeueID);
      typenDerAdresse.erase(it->NeueID);
    }
    if (oNochmal) {
      it->Eintrag->GEObueroAdressID = it->IDVorher;
      it->Eintrag->GEObueroAdressIDFixed = it->oFixedVorher;
    } else {
      NichtGeschrieben(*it->Eintrag, it->IDVorher, it->oFixedVorher);
    }
  }
  gb.AdressenVerwerfen(neu, verworfen);
  neueAdressen.Vergessen();
  gespeicherte.Vergessen();
  flurstuecke.Vergessen();
  if (!oNochmal) return {};
  return verloren;
}

}  // namespace gbschreiben_intern
