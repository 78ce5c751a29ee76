// Writing to the office database GEObüro SQL: the statements that change it (addresses, word
// index, contact rows, job assignments, districts and municipalities, parcel rows), the
// storing of an edited address, and the write action of the main window that transfers the
// checked entries of the main list.
//
// Every statement is built as SQL text. The write action writes each entry (its address, word
// index, contact rows, job assignments and parcel row) whole or not at all: in a transaction of
// its own, or on SQLite in a savepoint of a transaction that holds a batch of entries. A failing
// statement is reported through TGeobuero::OnMeldung (gbmFehler or gbmWarnung); in the write
// action the entry's statements are then taken back and the entry stays checked, and the work
// goes on with the next entry, a refusal of the same kind told once per write. A refusal that
// makes the database end the whole transaction (an office rule's RAISE(ROLLBACK)) refuses only
// its entry: the other entries of its batch are written once more, each alone. A fault of the
// database itself (a full disk, an I/O error, a read-only or damaged database, a lost
// connection), or the embedded database's file deleted or replaced under the write, ends the
// write with one message; the entries not written stay checked, as they
// do when the job is found deleted. The job is looked for before the first entry: a job deleted
// before the write ends it before anything is asked or written. What others (the office) may have changed while nothing was
// held, the write reads again in the entry's transaction before its statements: the job, the
// types, the district and the stored address decided on; it never removes an assignment the user
// did not take out of the entry.
// On SQLite the write action puts the word index and the new contact rows of an address in
// one statement each (the same rows as one statement per row), and for an address it has just
// inserted into the embedded database it leaves out the deletes and the read of rows that
// cannot exist yet, and the writing again of a word index or job assignments it wrote just so.
#pragma once

#include <array>
#include <functional>
#include <set>
#include <vector>

#include "platform/classes.h"
#include "platform/ustring.h"

class TADOConnection;
class TAdressdaten;
class TEintrag;
class TGBAdresse;
class TGBAuftrag;
class TGeobuero;
class TOptionen;
class TPersonendaten;

// The user's old/new decision for a stored address while writing.
enum TEntscheidung { eKeine, eAlleAlt, eAlleNeu, eAlt, eNeu, eNeueAdresse };

// ---- single statements -------------------------------------------------------------------

// Stores Rechtswert and Hochwert of the job when both read as numbers ("." decimals);
// otherwise nothing. False when the statement failed.
bool AuftragsDatenAkualisieren(TGeobuero& gb, const TGBAuftrag* obAuftrag);
// "INSERT INTO GBAdresse (columns) VALUES ( values );". False when it failed (warning shown).
// psNeueID (when given) takes the id of the new row, read on the same connection.
bool InsertGBAdresse(TGeobuero& gb, const UString& sColumns, const UString& sValues, UString* psNeueID = nullptr);
// "UPDATE GBAdresse SET values WHERE id=...;". False when it failed (warning shown).
bool UpdateGBAdresse(TGeobuero& gb, const UString& sAdressID, const UString& sValues);
// Removes the word index of the address (nothing for an empty id).
bool DeleteGBAdresseWortIndex(TGeobuero& gb, const UString& sAdressID);
// Adds one word, cut to the word length (nothing for an empty id or word).
bool InsertGBAdresseWortIndex(TGeobuero& gb, const UString& sAdressID, const UString& sWort);
// Writes one contact value of type sTyp ("0" telephone ... "4" web); j is the value's index
// in its list. A stored row of the same type and the same normalised value (or none) is
// updated, else a row is added at the type's place or behind the last one.
void InsertCommunication(TGeobuero& gb, const UString& sAdressID, int j, const UString& sWert, const UString& sTyp);
// Assigns the address to the job with the type ids of sAdresstypID ("|"-separated). A row of a
// type the address already has in the job stays with its id and every column; its GMLID is set
// only where it is empty, its Bemerkung only where that is empty or a remark this program wrote
// (BemerkungErsetzbar with sBemerkungVorlage). Rows of other types stay as they are (the
// office's own assignments), but for those of sEntfernt (the types the user took out of the
// entry, "|"-separated) that asBehalten (the types the other entries of the address give in the
// same write) does not hold: they go. A row without a type stays as it is. Missing types get a
// row each. oOhneAlte: the address has no assignments (nothing to read). False when a statement
// failed or was refused (reported).
bool InsertAdresstyp(TGeobuero& gb, const UString& sAdressID, const UString& sAuftragsID, const UString& sAdresstypID,
                     const UString& sBemerkung, const UString& sGMLID, const UString& sBemerkungVorlage = UString(),
                     const std::set<UString>& asBehalten = {}, bool oOhneAlte = false,
                     const UString& sEntfernt = UString());
// Creates the district (and its municipality when missing); its id, or "" (reported).
UString InsertGemarkung(TGeobuero& gb, const UString& sGemarkungsNr, const UString& sGemarkung,
                        const UString& sGemeinde);
// Replaces the job's row of the parcel (its district, Flur and number) for this address (or
// for no address) by a new one.
// Empty optional values leave their columns out. False when the new row was not written.
// poVorhanden (when given) tells whether the job held a row of the parcel that was replaced.
// oOhneAlte: no parcel row names the address or no address (none to delete).
bool InsertGBAuftragGemarkung(TGeobuero& gb, const UString& sAdressID, const UString& sAuftragsID,
                              const UString& sGemarkungsID, const UString& sFlur, const UString& sFlurstueck,
                              const UString& sFlurstuecksinfotypID, const UString& sBuchflaeche,
                              const UString& sFlurstueckslage, const UString& sBuchungsblattkennzeichen,
                              const UString& sRechtswert, const UString& sHochwert, const UString& sBaulastnr,
                              const UString& sNutzungsart, const UString& sGMLID, const UString& sGrundbuchblatt,
                              const UString& sBuchungsNr, bool* poVorhanden = nullptr, bool oOhneAlte = false);

// ---- helpers of the write action ------------------------------------------------------------

// Appends the word-index words of sText to obWoerter: lower-cased, umlauts and ß spelled out,
// "u." as "und", (unless oHausnummer) everything but blanks, digits and a-z removed, split at
// blanks, each word cut to iLaenge; stop words (exact) are left out.
void WortindexWoerter(const UString& sText, bool oHausnummer, int iLaenge, const TStringList& obStopWoerter,
                      TStringList& obWoerter);
// The remark of a write at the moment dJetzt: the option text with "dd.mm.yyyy" and
// "hh:nn:ss" (any case) replaced by date and time; empty when no remark is to be written.
UString BemerkungErzeugen(const TOptionen& optionen, TDateTime dJetzt);
// Whether a stored note may be replaced by the remark: it is empty, or it is a remark this
// program wrote from the option text sVorlage, its date and time placeholders standing for any
// date and time (also such a remark cut to the column's iLaenge characters; 0: no limit).
bool BemerkungErsetzbar(const UString& sWert, const UString& sVorlage, int iLaenge = 0);

// One row of the main list as the write action sees it. The row's check box is the entry's
// Checked; Bild is the row's state image (ciBildNeu, ciBildVorhanden, ...).
struct TSchreibZeile {
  TEintrag* Eintrag = nullptr;  // not owned
  int Bild = 0;
};

// What the write action needs of the main window.
struct TGBSchreibUmgebung {
  TGeobuero* Geobuero = nullptr;
  const TOptionen* Optionen = nullptr;
  TGBAuftrag* Auftrag = nullptr;                 // the job of the job box; nullptr: none
  std::vector<TSchreibZeile>* Zeilen = nullptr;  // the main list, first to last
  TEntscheidung* Entscheidung = nullptr;         // the main window's eEntscheidung (kept across runs)

  // Lock(True) / Lock(False) of the main window.
  std::function<void(bool)> OnLock;
  // The decision dialog for a stored address (may be nullptr) and the entry whose data differ
  // from it (AdresseUnveraendert is false): the button the user pressed, eKeine when the
  // dialog was closed. oGeaendert: asked again, since the office changed the stored address
  // after the user decided on it (the values are those stored now). Unset: eKeine.
  std::function<TEntscheidung(TGBAdresse*, TEintrag*, bool oGeaendert)> OnEntscheidung;
  // The main window shows the entry anew.
  std::function<void(TEintrag*)> OnEintragAnzeigen;
  // The main window shows its current entry anew (at the end).
  std::function<void()> OnAktuellenEintragAnzeigen;
  // The data source's name of the municipality with this key ("" when unknown). Unset: "".
  std::function<UString(const UString&)> OnGemeindename;
  // The name of the district with this key in the main window's district list ("" when not
  // listed). Unset: "".
  std::function<UString(const UString&)> OnGemarkungsname;
};

// The district id of the entry's parcel: the key as it stands, its digits 3 to 6 (after a
// state prefix), without leading zeros; else a new district when the municipality is known.
UString GemarkungsIDErmitteln(TGBSchreibUmgebung& umgebung, TEintrag* obEintrag);
// The nine values the decision puts side by side, in the rows of the decision dialog:
// Anrede, Firma, Titel, Vorname, Nachname, Straße, Hausnummer, Postleitzahl, Ort.
using TEntscheidungsWerte = std::array<UString, 9>;
// The stored address's values (all empty for nil).
TEntscheidungsWerte EntscheidungsWerteAlt(const TGBAdresse* obGBAdresse);
// The entry's values as they stand (empty for nil).
TEntscheidungsWerte EntscheidungsWerteNeu(const TPersonendaten* obPerson, const TAdressdaten* obAdresse);
// The entry's values as the insert of its address stores them and the address cache reads
// them back: cut to the column's length, "Herr" and "Frau" as the salutation reads back,
// the title trimmed, an empty postcode or town as '-', "a`" and "e`" as "à" and "è".
TEntscheidungsWerte EntscheidungsWerteGespeichert(const TPersonendaten* obPerson, const TAdressdaten* obAdresse);
// Per row of the decision (as TEntscheidungsWerte): true where the stored address holds what
// writing the entry would store: the value equal to the entry's as given or to its stored form
// (exact, case-sensitive), a postcode or town of '-' equal to an empty one.
std::array<bool, 9> EntscheidungsZeilenGleich(const TGBAdresse* obGBAdresse, const TPersonendaten* obPerson,
                                              const TAdressdaten* obAdresse);
// True when every row of EntscheidungsZeilenGleich is.
bool AdresseUnveraendert(const TGBAdresse* obGBAdresse, const TPersonendaten* obPerson,
                         const TAdressdaten* obAdresse);

// Inserts the entry's address; its GEObueroAdressID becomes the new id (fixed). False when
// the insert failed; the id then stays "-1".
bool GBAdresseEinfuegen(TGeobuero& gb, const TOptionen& optionen, TEintrag* obEintrag, const UString& sBemerkung);
// Overwrites the stored address GEObueroAdressID with the entry's data; its notes take the
// remark only where they are empty or a remark of this program (BemerkungErsetzbar).
bool GBAdresseAktualisieren(TGeobuero& gb, const TOptionen& optionen, TEintrag* obEintrag, const UString& sBemerkung);

// What one write action did. Every checked entry is counted once: its address was inserted
// (iNeu), or it was written to a stored address (iZugeordnet), or it was passed over (the
// reasons' counts); Uebergangen() + iNeu + iZugeordnet = iEintraege.
struct TGBSchreibErgebnis {
  int iEintraege = 0;     // checked entries the action took up
  int iNeu = 0;           // addresses inserted (also "Als neue Adresse speichern")
  int iZugeordnet = 0;    // entries written to a stored address (kept or updated)
  int iAktualisiert = 0;  // of those, stored addresses overwritten with the entry's data
  int iOhneAdresstyp = 0;        // passed over: no address type
  int iUnbekannterAdresstyp = 0;  // passed over: a type the office database does not hold (any more)
  int iMehrereKandidaten = 0;    // passed over: several candidate addresses
  int iUngueltigesDatum = 0;     // passed over: a birth date that names no day
  int iOhneNamen = 0;            // passed over: neither surname, firm nor first name
  int iNichtGeschrieben = 0;     // passed over: the database refused a statement (nothing of it written)
  int iAdresseGeaendert = 0;     // passed over: the office changed its stored address again and again
  int iAbgebrochen = 0;          // passed over: taken back (also while written again) when the write ended
  int iNichtVersucht = 0;        // passed over: the write ended before it (a fault of the database, the job gone)
  int iFlurstueckeNeu = 0;        // parcel rows inserted where the job had none for them
  int iFlurstueckeVorhanden = 0;  // parcel rows that replaced the job's row of the parcel
  int iFlurstueckeFehlen = 0;     // parcel rows not written (district missing, statement failed)
  int iEntscheidungen = 0;        // stored addresses that differed: the decision was asked for
  bool oAuftragGeloescht = false;  // the job was found deleted (before or while writing)

  int Uebergangen() const {
    return iOhneAdresstyp + iUnbekannterAdresstyp + iMehrereKandidaten + iUngueltigesDatum + iOhneNamen +
           iNichtGeschrieben + iAdresseGeaendert + iAbgebrochen + iNichtVersucht;
  }
  // The status line, e.g. "Von 6 Einträgen: 3 als neue Adresse angelegt, 2 vorhandener Adresse
  // zugeordnet, 1 übergangen (ohne Adresstyp). Flurstückszeilen: 4 eingefügt, 1 schon vorhanden."
  UString Zusammenfassung() const;
};

// "nach GEObüro schreiben": writes every checked entry of the main list, with its progress in
// the status bar. Each entry is written whole or not at all; no transaction is open while a
// dialog or message waits for the user. An embedded database opened read-only that is refused
// where it is opened anew for the write (TGeobuero::EingebettetSchreibbarOeffnen) takes nothing:
// its message is the only one, every checked entry counts as not tried and stays checked.
TGBSchreibErgebnis GBSchreiben(TGBSchreibUmgebung& umgebung);

// Stores the address object itself (update of ID, or insert when ID is "-1", ID then set to
// the new id). Nothing without a connection. False when a statement failed (ErrorMsg).
bool GBAdresseSpeichern(TGBAdresse& adresse, TADOConnection* ADOConnection);
