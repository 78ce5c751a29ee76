// The messages of the write to the office database: those of the database, held back or shown
// once per kind, the one message of a fault that ends the write, and the summary of what the
// write did.
#include <iterator>

#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"
#include "transfer/gbschreiben_stapel.h"
#include "transfer/geobuero.h"

namespace gbschreiben_intern {

UString TSchreibMeldungen::Art(const UString& text, const TADOConnection* c) {
  const std::size_t p = c != nullptr ? text.find(kSystemFehler) : UString::npos;
  if (p != UString::npos) {
    const UString fehler = c->FehlerArt(text.substr(p + kSystemFehler.size()));
    if (!fehler.empty()) return Art(text.substr(0, p)) + kSystemFehler + fehler;
  }
  UString art;
  bool oZitat = false;
  for (char16_t ch : text) {
    if (ch == u'"') oZitat = !oZitat;
    if (!oZitat || ch == u'"') art += ch;
  }
  return art;
}

void TSchreibMeldungen::FehlerPruefen(const TADOConnection* c) {
  if (oAbgebrochen || (c != nullptr && c->Defekte() == iGesehen)) return;
  oAbgebrochen = true;
  abbruch = c != nullptr ? c->LetzterDefekt() : afVerbindung;
  sAbbruch = c != nullptr ? c->LetzterDefektText() : UString(u"Keine Verbindung zur Datenbank.");
}

void TSchreibMeldungen::DateiVerschoben() {
  if (oAbgebrochen) return;
  oAbgebrochen = true;
  oVerschoben = true;
}

UString TSchreibMeldungen::AbbruchText(const UString& sDatei, const UString& sVerweis) const {
  // the file whose rights or room are meant, and the link it was reached through
  UString datei;
  if (!sDatei.empty()) datei = u"\r\n\r\nDatenbankdatei: " + sDatei;
  if (!sDatei.empty() && !sVerweis.empty()) datei += u" (\u00FCber die Verkn\u00FCpfung " + sVerweis + u")";
  if (oVerschoben) {
    // no fault of the database: its file went while the write had it open
    UString text = u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. Die Datei der GEOb\u00FCro-Datenbank wurde "
                   u"w\u00E4hrend des Schreibens gel\u00F6scht oder durch eine andere Datei ersetzt."
                   u"\r\n\r\nDie Eintr\u00E4ge, die nicht geschrieben wurden, bleiben angehakt; was vorher "
                   u"geschrieben wurde, steht in der entfernten Datei. Pr\u00FCfen Sie, welche Datei nun unter dem "
                   u"Pfad der Datenbank liegt, starten Sie das Programm neu und klicken Sie dann erneut auf \"nach "
                   u"GEOb\u00FCro schreiben\".";
    return text + datei;
  }
  // the fault and what the user can do
  struct TAbhilfe {
    TADOFehlerArt art;
    const char16_t *ursache, *abhilfe;
  };
  static const TAbhilfe kAbhilfen[] = {
      {afVoll, u"Der Datentr\u00E4ger der GEOb\u00FCro-Datenbank ist voll.", u"Schaffen Sie Platz auf dem Datentr\u00E4ger"},
      {afNurLesen, u"Die GEOb\u00FCro-Datenbank ist schreibgesch\u00FCtzt.",
       u"Geben Sie die Datenbank (ihre Datei und deren Ordner) zum Schreiben frei"},
      {afBeschaedigt, u"Die GEOb\u00FCro-Datenbank ist besch\u00E4digt.", nullptr},  // see SicherungAbhilfe
      {afVerbindung, u"Die Verbindung zur GEOb\u00FCro-Datenbank ist abgebrochen.",
       u"Pr\u00FCfen Sie das Netzwerk und den Datenbankserver, starten Sie das Programm neu"},
      {afEinAusgabe, u"Beim Lesen oder Schreiben der GEOb\u00FCro-Datenbank ist ein Ein-/Ausgabefehler aufgetreten.",
       u"Pr\u00FCfen Sie den Datentr\u00E4ger und den Zugang zur Datenbank"},
  };
  const TAbhilfe* a = &kAbhilfen[std::size(kAbhilfen) - 1];  // the I/O error stands for any other
  for (const TAbhilfe& k : kAbhilfen)
    if (k.art == abbruch) a = &k;
  // the embedded database's file goes aside with its log before a copy is restored
  UString ursache = a->ursache, abhilfe = a->art == afBeschaedigt ? SicherungAbhilfe(sDatei) : UString(a->abhilfe);
  // a file system mounted read-only: no right to grant makes the database writable
  if (UString lage, mounten; a->art == afNurLesen && !sDatei.empty() &&
                             NurLesendEingehaengt(ExtractFilePath(sDatei), lage, mounten)) {
    ursache = u"Die GEOb\u00FCro-Datenbank ist schreibgesch\u00FCtzt: Sie liegt " + lage + u".";
    abhilfe = mounten;
  }
  UString text = u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. " + ursache +
                 u"\r\n\r\nDie Eintr\u00E4ge, die nicht geschrieben wurden, bleiben angehakt. " + abhilfe +
                 u" und klicken Sie dann erneut auf \"nach GEOb\u00FCro schreiben\".";
  return text + datei + kSystemFehler + sAbbruch;
}

void TSchreibAktion::Melden(TGeobueroMeldung art, const UString& text) {
  meldungen.FehlerPruefen(gb.ADOConnection.get());
  if (gehalten != nullptr) {
    gehalten->Meldung(art, text);
    return;
  }
  Zeigen(art, text);
}

void TSchreibAktion::Zeigen(TGeobueroMeldung art, const UString& text, const UString& sArt) {
  if (Beendet() || !meldungVorher) return;
  if (!sArt.empty() && !meldungen.Erstmals(sArt)) return;
  Warten([&] { meldungVorher(art, text); });
}

// A failed read of the caches, told once a write: the message of the read itself (it names the
// table and the database) where the database layer gave one.
void TSchreibAktion::LadefehlerMelden(const std::exception& ex) {
  const UString text = dynamic_cast<const EGeobueroLesefehler*>(&ex) != nullptr
                           ? ExceptionText(ex)
                           : u"Fehler beim Laden der Adressen." + kSystemFehler + ExceptionText(ex);
  if (!sLadefehler.insert(text).second) return;
  Melden(gbmFehler, text);
}

void TSchreibAktion::UnbekannterAdresstyp(const TEintrag& e, const UString& sTyp) {
  // every entry of the type is passed over alike: told once
  Zeigen(gbmWarnung,
         u"Den Adresstyp \"" + sTyp + u"\" der Person \"" + e.GetName() +
             u"\" gibt es in GEOb\u00FCro nicht.\r\n\r\nDie Adresse wurde nicht geschrieben." + kWeitereOhneMeldung,
         u"Adresstyp|" + sTyp);
  ++ergebnis.iUnbekannterAdresstyp;
}

}  // namespace gbschreiben_intern

UString TGBSchreibErgebnis::Zusammenfassung() const {
  UString gruende;
  auto grund = [&gruende](int n, const char16_t* text) {
    if (n == 0) return;
    gruende += (gruende.empty() ? u" (" : u", ") + IntToStr(n) + u" " + text;
  };
  grund(iOhneAdresstyp, u"ohne Adresstyp");
  grund(iUnbekannterAdresstyp, u"mit unbekanntem Adresstyp");
  grund(iMehrereKandidaten, u"mit mehreren m\u00F6glichen Adressen");
  grund(iOhneNamen, u"ohne Namen");
  grund(iUngueltigesDatum, u"mit ung\u00FCltigem Geburtsdatum");
  grund(iNichtGeschrieben, u"von der Datenbank abgelehnt");
  grund(iAdresseGeaendert, u"mit in GEOb\u00FCro st\u00E4ndig ge\u00E4nderter Adresse");
  grund(iAbgebrochen, u"nicht geschrieben, weil das Schreiben abbrach");
  grund(iNichtVersucht, u"nicht versucht");
  if (!gruende.empty()) gruende += u")";
  UString s = u"Von " + IntToStr(iEintraege) + (iEintraege == 1 ? u" Eintrag: " : u" Eintr\u00E4gen: ") +
              IntToStr(iNeu) + u" als neue Adresse angelegt, " + IntToStr(iZugeordnet) +
              u" vorhandener Adresse zugeordnet";
  if (iAktualisiert > 0) s += u" (" + IntToStr(iAktualisiert) + u" davon aktualisiert)";
  s += u", " + IntToStr(Uebergangen()) + u" \u00FCbergangen" + gruende + u". Flurst\u00FCckszeilen: " +
       IntToStr(iFlurstueckeNeu) + u" eingef\u00FCgt, " + IntToStr(iFlurstueckeVorhanden) + u" schon vorhanden";
  if (iFlurstueckeFehlen > 0) s += u", " + IntToStr(iFlurstueckeFehlen) + u" nicht geschrieben";
  return s + u".";
}
