// What the parts of the write to the office database share (transfer/gbschreiben*.cpp): the
// statement helpers, what the write knows of the embedded database (gbschreiben_sqlite.cpp),
// the addresses the write inserted (gbschreiben_neueadressen.cpp), the parcel rows
// (gbschreiben_flurstuecke.cpp), the decision on a stored address (gbschreiben_entscheidung.cpp),
// one entry with the batch it goes into (gbschreiben_eintrag.cpp; the batch's own types are in
// gbschreiben_stapel.h) and the write's messages (gbschreiben_meldungen.cpp).
#pragma once

#include <bitset>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/gui/guiplatform.h"
#include "platform/ustring.h"
#include "transfer/gbschreiben.h"
#include "transfer/geobuero.h"

class TKontaktdaten;

namespace gbschreiben_intern {

inline const UString kSchreibFehler = u"Fehler beim Schreiben in die GEOb\u00FCro-Datenbank.";
// Closes a message that is shown once for all entries it concerns.
inline const UString kWeitereOhneMeldung =
    u"\r\n\r\nWeitere Eintr\u00E4ge mit demselben Fehler werden ohne Meldung \u00FCbergangen; die Statuszeile z\u00E4hlt "
    u"sie am Ende.";
constexpr int kOhneGrenze = 0x7FFFFFFF;

void Melden(TGeobuero& gb, TGeobueroMeldung art, const UString& text);
// text(v, n): the literal cut to n, NULL for an empty value; text0: '' for an empty value.
inline UString Text(const TGeobuero& gb, const UString& v, int n) { return gb.SQLText(v, n, true); }
inline UString Text0(const TGeobuero& gb, const UString& v, int n) { return gb.SQLText(v, n, false); }
// A quoted literal without length limit; '' for an empty value.
inline UString Quoted(const TGeobuero& gb, const UString& v) { return gb.SQLText(v, kOhneGrenze, false); }
// The system text for ids that cannot go into SQL text; empty when all are integers.
UString UngueltigeKennung(std::initializer_list<UString> ids);
// Runs one statement; the error text on failure. piZeilen (when given) takes the number of
// rows it changed (-1 unknown).
bool Ausfuehren(TGeobuero& gb, const UString& sql, UString& fehler, int* piZeilen = nullptr);
bool IstZahl(const UString& s);
// A number that read as one, written again in the program's format (nothing else of the
// text reaches the SQL).
UString Zahl(const UString& s);
// An address type id as the table's integer reads back ("05" as "5"); other texts stay.
UString TypKennung(const UString& s);
// The type ids of a "|"-separated list, each once, in order; empty pieces are none.
std::vector<UString> TypKennungen(const UString& sAdresstypID);
// "0" for Herr, "1" for Frau, else "".
UString PAnredeWert(const UString& sAnrede);
// A contact value as it is compared ([_Wert]): its digits and letters a-z, A-Z, in order.
UString KontaktwertNormalisiert(const UString& sWert);

// ---- what the write knows of the embedded database (gbschreiben_sqlite.cpp) ----------------

// The embedded database as this write left it. The write's transactions hold the write lock
// while they run, so that what it reads or writes in one stays true until it ends; between
// two of them (and while a dialog or message waits) others may commit, and other programs can
// read the database at any time. What the write learned of the database, and what it knows
// of the rows it added, stays true as long as no other connection has committed since:
// Unveraendert tells at the start of each transaction. While the write runs, the log goes into
// the database file every 25 000 pages instead of every thousand (each time with two waits for
// the disk) and the pages read stay in memory; at the end the log goes into the file and is
// emptied, unless another program reads from it.
class TDatenbankStand {
 public:
  explicit TDatenbankStand(TGeobuero& gb);
  ~TDatenbankStand();
  TDatenbankStand(const TDatenbankStand&) = delete;
  TDatenbankStand& operator=(const TDatenbankStand&) = delete;
  // The write follows the database's changes (the embedded database): what it learned of it
  // counts until Unveraendert says otherwise.
  bool Verfolgt() const { return oVerfolgt; }
  // No other connection has committed since the last look (at the start or the last call);
  // false when the database's change count cannot be read.
  bool Unveraendert();
  // The database's change count at the last look.
  const UString& DatenVersion() const { return sDatenVersion; }

 private:
  static constexpr int kCheckpointSeiten = 25000;  // the log grows to about 50 MB between two
  static constexpr int kCacheKiB = 64 * 1024;      // the pages of the tables written, in memory
  TGeobuero& gb;
  bool oVerfolgt = false;
  UString sCheckpoint, sCache;  // the settings before
  UString sDatenVersion;        // the database's change count at the last look
};

// GetGBKontoID keeps its answers while the write follows the embedded database: the write
// leaves GBKonto as it is, and what others change is seen at the next transaction.
class TKontoIDsImSchreiben {
 public:
  TKontoIDsImSchreiben(TGeobuero& gb, bool oMerken);
  ~TKontoIDsImSchreiben();
  TKontoIDsImSchreiben(const TKontoIDsImSchreiben&) = delete;
  TKontoIDsImSchreiben& operator=(const TKontoIDsImSchreiben&) = delete;
  // Others committed: they may have changed GBKonto; the answers are read anew.
  void Vergessen();

 private:
  TGeobuero& gb;
  bool oMerken;  // the write follows the database
};

// ---- the addresses this write inserted or wrote (gbschreiben_neueadressen.cpp) -------------

// The addresses this write inserted or wrote while it follows the embedded database. The
// rows of the word index, contact rows, job assignments and parcel rows that name an address it
// inserted are the ones this write added, once its id lies above every address id those tables
// named before (and no parcel row is without an address): a delete or read of them before this
// write added any finds nothing and is left out, and a parcel row is replaced by a delete only
// when this write added a row the delete would find. What this write put in for any address is
// known as well: writing the same word index, the same contact values or the same job
// assignments again changes nothing and is left out.
class TNeueAdressen {
 public:
  enum TTabelle { tWortIndex, tKontakte, tAuftragAdresse, kTabellen };
  // The job assignments of one InsertAdresstyp.
  struct TAdresstypZeilen {
    UString Auftrag, Typen, Bemerkung, GMLID;
    // Once written, these stand for b too: the same job, remark and person identifier, and
    // b's types among these.
    bool Umfasst(const TAdresstypZeilen& b) const;
  };
  // The contact values of an entry as they are written: type, index in its list, value.
  struct TKontaktWert {
    UString Typ;
    int j;
    UString Wert;
    bool operator==(const TKontaktWert& b) const { return Typ == b.Typ && j == b.j && Wert == b.Wert; }
  };
  // A parcel row as the delete of InsertGBAuftragGemarkung finds it.
  struct TFlurstueck {
    UString Auftrag, Gemarkung, Flur, Flurstueck, Infotyp;
  };

  TNeueAdressen(TGeobuero& gb, const TDatenbankStand& stand) : gb(gb), stand(stand) {}

  void Eingefuegt(const UString& sID);
  // Others committed: they may have written rows of any address; nothing is known any more.
  void Vergessen();
  // No row of the table names the address yet.
  bool OhneZeilen(const UString& sID, TTabelle t) const;

  // The word index of the address holds exactly these words, in this order, all of them
  // written by this write.
  bool GleicheWoerter(const UString& sID, const std::vector<UString>& woerter) const;
  // oVollstaendig: every statement of the word index went through.
  void WoerterGeschrieben(const UString& sID, const std::vector<UString>& woerter, bool oVollstaendig);

  // The job assignments of the address include these, written by this write.
  bool GleicheAdresstypen(const UString& sID, const TAdresstypZeilen& zeilen) const;
  void AdresstypenGeschrieben(const UString& sID, const TAdresstypZeilen& zeilen, bool oVollstaendig);

  // This write placed exactly these contact values for the address, each of a value that
  // normalises to something: placing them again finds each one's row and leaves it as it is.
  bool GleicheKontakte(const UString& sID, const std::vector<TKontaktWert>& werte) const;
  void KontakteGeschrieben(const UString& sID, const std::vector<TKontaktWert>& werte, bool oVollstaendig);

  // The delete of InsertGBAuftragGemarkung finds nothing: no parcel row is without an address,
  // and this write added no row of the address for the job, district, Flur and parcel whose
  // parcel-information type the delete takes in (the same type, or none).
  bool OhneFlurstueckszeile(const UString& sID, const TFlurstueck& f) const;
  // A parcel row of the address was (or may have been) added.
  void FlurstueckszeileGeschrieben(const UString& sID, const TFlurstueck& f);

 private:
  // An address this write inserted.
  struct TGeschrieben {
    std::bitset<kTabellen> Tabellen;          // tables with rows of the address
    std::unordered_set<UString> Flurstuecke;  // keys of the parcel rows written
    bool FlurstueckeUnbekannt = false;        // a parcel row written whose key is unknown
  };
  // What this write put in for an address, where all of it went through.
  struct TInhalt {
    std::optional<std::vector<UString>> Woerter;        // the word index
    std::optional<TAdresstypZeilen> Adresstypen;        // the job assignments
    std::optional<std::vector<TKontaktWert>> Kontakte;  // the contact values placed
  };

  const TGeschrieben* Gefunden(const UString& sID) const;
  TGeschrieben* Gefunden(const UString& sID);
  // Table t has rows of the address; what went in is kept when all of it went through.
  template <class T>
  void Merken(const UString& sID, TTabelle t, std::optional<T> TInhalt::*feld, const T& wert, bool oVollstaendig);
  template <class T>
  bool Gleich(const UString& sID, std::optional<T> TInhalt::*feld, const T& wert) const;
  // The key of a parcel row of the address as the delete compares it; nothing when an id is no
  // number that fits.
  std::optional<UString> FlurstuecksSchluessel(const TFlurstueck& f, const UString& sInfotypID) const;
  // The greatest address id the tables name, read once; false when it is no whole number.
  bool GrenzeLesen();

  TGeobuero& gb;
  const TDatenbankStand& stand;
  bool oGelesen = false, oGrenze = false, oOhneNullZeilen = false;
  std::int64_t iGrenze = 0;
  std::unordered_map<UString, TGeschrieben> neu;  // id -> the rows of an address it inserted
  std::unordered_map<UString, TInhalt> inhalt;    // id -> what it wrote for an address
};

// ---- parcel rows (gbschreiben_flurstuecke.cpp) --------------------------------------------------

// The parcel rows of the write action: the district of each entry's parcel (found or made once
// a run), its row in the job, and what became of it.
class TFlurstueckszeilen {
 public:
  TFlurstueckszeilen(TGBSchreibUmgebung& umgebung, TNeueAdressen& neueAdressen, bool oGMLID, bool oGrundbuchblatt,
                     bool oBuchungsNr)
      : umgebung(umgebung), neueAdressen(neueAdressen), oGMLID(oGMLID), oGrundbuchblatt(oGrundbuchblatt),
        oBuchungsNr(oBuchungsNr) {}
  // The district of the entry's parcel, found or made (before the entry's own statements: a
  // district serves every entry) in sID. gmFehlt: it can be neither, and the district is noted
  // as missing. gmAbgelehnt: the database refused or failed a statement on the way (a lock
  // past the wait, a rule of the office): nothing is noted, the next entry asks again.
  enum TGemarkung { gmGefunden, gmFehlt, gmAbgelehnt };
  TGemarkung GemarkungsID(TEintrag& e, UString& sID);
  enum TErgebnis { fzNeu, fzVorhanden, fzFehler };
  // The row of the entry's parcel for the address in the job, in the district.
  TErgebnis Schreiben(TEintrag& e, const UString& sAdressID, const UString& sAuftragsID, const UString& sGemarkungsID);
  // Districts made in a batch that was lost are gone: they are looked for again.
  void Vergessen() { gemarkungsIDs.clear(); }
  // The key of the last district that could be neither found nor made; "" for none.
  const UString& FehlendeGemarkung() const { return sFehlendeGemarkung; }
  bool GemarkungFehlt() const { return oGemarkungFehlt; }

 private:
  TGBSchreibUmgebung& umgebung;
  TNeueAdressen& neueAdressen;
  bool oGMLID, oGrundbuchblatt, oBuchungsNr;
  std::unordered_map<UString, UString> gemarkungsIDs;  // district key -> id
  std::unordered_set<UString> fehlendeGemarkungen;      // district key | municipality key
  bool oGemarkungFehlt = false;
  UString sFehlendeGemarkung;
};

// ---- the decision on a stored address (gbschreiben_entscheidung.cpp) ---------------------------

// The stored addresses the write has read again from the database.
class TGespeicherteAdressen {
 public:
  // While the write follows the database an address read once stays as read until this
  // write changes it or another connection commits.
  TGespeicherteAdressen(TGeobuero& gb, const TDatenbankStand& stand) : gb(gb), stand(stand) {}
  enum TGelesen { tGelesen, tFehlt, tUnbekannt };
  // The cached address of the id with the values the database holds now (obAdresse): tGelesen;
  // tFehlt (obAdresse nullptr) when the database holds no such address (any more); tUnbekannt
  // when the cache lacks it (obAdresse nullptr) or it could not be read (obAdresse as cached).
  TGelesen Lesen(const UString& sID, TGBAdresse*& obAdresse);
  // An address was found gone during the write.
  bool EineFehlt() const { return oEineFehlt; }
  // The write changed the address, or others may have changed any (they committed).
  void Geaendert(const UString& sID) { gelesen.erase(sID); }
  // The write inserted the address: the cache reads it as the database holds it.
  void Eingefuegt(const UString& sID) {
    fehlend.erase(sID);  // a database may give the id of a deleted row again
    if (stand.Verfolgt()) gelesen.insert(sID);
  }
  void Vergessen() {
    gelesen.clear();
    fehlend.clear();
  }

 private:
  TGeobuero& gb;
  const TDatenbankStand& stand;
  bool Vorhanden(const UString& sID);

  std::unordered_set<UString> gelesen, fehlend;
  bool oEineFehlt = false;
};

// ---- one entry, whole or not at all (gbschreiben_eintrag.cpp) -----------------------------------

// The batch and one entry's transaction in it (gbschreiben_stapel.h).
struct TGehalteneMeldungen;
struct TEintragsZahlen;
struct TVorgemerkt;
class TStapel;
class TEintragsTransaktion;

// The user's answer on an entry's stored address and what it was given on: where the entry is
// written anew (its batch lost, or others changed what it was decided on), the answer holds
// without asking as long as the address holds the values the dialog showed.
struct TAntwort {
  UString ID;                                 // the stored address decided on
  TEntscheidungsWerte Werte{};                // its values the decision saw
  std::optional<TEntscheidung> Entscheidung;  // the user's answer, where the dialog asked
};

// The type ids in the office database (GBAdresstyp); nothing when they cannot be read.
std::optional<std::unordered_set<UString>> AdresstypenLesen(TGeobuero& gb);

// ---- the write action (gbschreiben.cpp, gbschreiben_eintrag.cpp) ---------------------------------

// Locks the main window and ends the progress on every way out of the write action.
struct TSchreibSperre {
  TGBSchreibUmgebung& u;
  explicit TSchreibSperre(TGBSchreibUmgebung& umgebung);
  ~TSchreibSperre();
  TSchreibSperre(const TSchreibSperre&) = delete;
  TSchreibSperre& operator=(const TSchreibSperre&) = delete;
};

// The optional columns, asked for in this order.
struct TOptionaleSpalten {
  bool gmlidGemarkung, gmlidAdresse, grundbuchblatt, buchungsNr;
};
TOptionaleSpalten SpaltenPruefen(TGeobuero& gb);

// The word index of the address: the old rows go, the new words come in. They are made from the
// address as it is stored, so that the index finds it under what it holds: the entry's values
// as its insert or update stores them (cut to their columns), or, where the stored address
// stays although it differs from the entry (obBehalten), the stored values. An empty postcode
// or town, stored as '-', gives no word. Left out when the index holds exactly these words,
// written for the address by this write.
void WortindexSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID, const TEintrag& e,
                        const TGBAdresse* obBehalten);
// The contact values of the entry. An entry without any reads and writes nothing, nor does one
// whose values this write placed for the address just so.
void KontakteSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID, const TKontaktdaten& k);
// The address's assignments to the job; sEntfernt are the types the user took out of the entry,
// whose rows go unless asBehalten (the types the other entries of the address give in this
// write) holds them. Left out when nothing is to go and this write gave the address these types
// (or more) with the same remark and person identifier just so.
void AdresstypenSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID,
                          const TNeueAdressen::TAdresstypZeilen& zeilen, const UString& sBemerkungVorlage,
                          const std::set<UString>& asBehalten, const UString& sEntfernt);

// The messages the write shows (gbschreiben_meldungen.cpp). A refusal of the database that
// recurs (the same statement with the same message of the database, or the same unknown address
// type) is shown once per write; the summary counts every refused entry. A fault of the database
// itself (a full disk, an I/O error, a read-only or damaged database, a lost connection) ends the
// write: nothing after it is shown but one message, at the end, naming the fault and what the
// user can do.
class TSchreibMeldungen {
 public:
  // A message of the same kind: its text with every quoted value left out. A message that tells
  // a failure of the connection c (the database's text after kSystemFehler) is of the failure's
  // kind (TADOConnection::FehlerArt: the database's code, the statement, the database's text
  // without the driver's prefix and the code's number), whichever way the statement ran.
  static UString Art(const UString& text, const TADOConnection* c = nullptr);
  // Whether a message of this kind is to be shown (the first of its kind); the later ones are
  // counted.
  bool Erstmals(const UString& sArt) { return gezeigt.insert(sArt).second; }
  // Faults of the database from now on end the write (those before are not the write's).
  explicit TSchreibMeldungen(const TADOConnection* c) : iGesehen(c != nullptr ? c->Defekte() : 0) {}
  // Notes a fault of the database the connection met since the write began: the write ends on
  // it (Abgebrochen; the first one is kept). No connection at all is a lost one.
  void FehlerPruefen(const TADOConnection* c);
  // The file at the embedded database's path is no longer the one the write has open (deleted
  // or replaced): the write ends on it, unless it ended already.
  void DateiVerschoben();
  // The write ended on a fault, or the program ends (ProgrammEndet): the write then ends alike,
  // without a message.
  bool Abgebrochen() const { return oAbgebrochen || ProgrammEndet(); }
  // The message of the fault that ended the write; sDatei: the embedded database's file ("" for
  // another database), sVerweis: the symbolic link it was reached through ("" for none).
  UString AbbruchText(const UString& sDatei, const UString& sVerweis = UString()) const;

 private:
  std::unordered_set<UString> gezeigt;
  unsigned iGesehen = 0;
  bool oAbgebrochen = false;
  bool oVerschoben = false;  // ended since the database's file was gone
  TADOFehlerArt abbruch = afAbgelehnt;
  UString sAbbruch;  // the database's text of the fault
};

// One run of the write action: what its rows share, and its steps. The outline and the steps
// around the entries are in gbschreiben.cpp; the statements of one entry, whole or not at all,
// and the batch it goes into, in gbschreiben_eintrag.cpp.
class TSchreibAktion {
 public:
  explicit TSchreibAktion(TGBSchreibUmgebung& u);
  ~TSchreibAktion();
  TSchreibAktion(const TSchreibAktion&) = delete;
  TSchreibAktion& operator=(const TSchreibAktion&) = delete;

  TGBSchreibErgebnis Ausfuehren();

 private:
  // Where the entry's address comes from, decided before its statements run.
  enum TAdressWeg {
    awNeu,
    awNeuGewaehlt,    // "Als neue Adresse speichern"
    awAktualisieren,
    awBehalten,
    awNochmal         // a batch was lost while the entry waited: it starts anew
  };
  struct TAdressWahl {
    TAdressWeg Weg = awNeu;
    UString Geloescht;  // the stored address, found deleted, that the new one stands for
    const TGBAdresse* Behalten = nullptr;  // the stored address where it stays although it differs
    TAntwort Antwort;                      // the stored address decided on, what the decision saw
  };
  // What the entry's transaction finds before its statements run.
  enum TPruefung {
    epGut,
    epErneut,        // others changed what the entry was decided on: it starts anew
    epAuftragFehlt,  // the job is gone: the write ends
    epTypFehlt       // a type of the entry is gone: the entry is refused
  };

  // -- the outline's steps (gbschreiben.cpp)
  bool Uebergehen(const TEintrag& e);
  // vorher: the entry's answer of before (its pass before, or its batch's lost), taken up
  // again where the stored address holds what that answer saw.
  TAdressWahl AdresseWaehlen(TEintrag& e, const TAntwort* vorher = nullptr);
  // antwort: the user's answer on the stored address given before (the dialog is then not
  // shown), or the one given now. oGeaendert: the dialog asks again since the office changed
  // the address after the answer before.
  bool Entscheiden(TEintrag& e, TGBAdresse* obGespeichert, bool oGleich, std::optional<TEntscheidung>& antwort,
                   bool oGeaendert);
  void GleichePersonZuordnen(const TEintrag& e, TVorgemerkt& v);
  void Abschliessen();
  void AdressenLaden();
  // A failed read of the caches: told once a write (sLadefehler: the texts told).
  void LadefehlerMelden(const std::exception& ex);
  std::unordered_set<UString> sLadefehler;
  // Others committed since the write last looked: what it knew of the database counts no more.
  void AnderswoGeaendert();
  // A message of the database: held back while an entry's statements run, else shown.
  void Melden(TGeobueroMeldung art, const UString& text);
  // Shows a message unless one of its kind (sArt, "" for none) was shown in this write or the
  // write ended on a fault of the database.
  void Zeigen(TGeobueroMeldung art, const UString& text, const UString& sArt = UString());
  // Shows a dialog or message: the batch is committed first, since no transaction waits with
  // the user (meanwhile others may use the database; the next transaction looks whether they
  // did). Nothing is shown once the write ended on a fault of the database. False: not shown.
  template <class F>
  bool Warten(F&& zeigen) {
    if (iWarten == 0) StapelFestschreiben();
    if (Beendet()) return false;
    ++iWarten;
    struct TEnde {
      int& i;
      ~TEnde() { --i; }
    } ende{iWarten};
    zeigen();
    return true;
  }

  // The file of the embedded database is still the one the write has open; otherwise the write
  // ends. Looked at before a batch begins and before it is committed, so that nothing counts
  // as written that went into a file no longer there.
  bool DateiDa();

  // The job still exists in the database (asked now); true where that cannot be read (the
  // statements tell what is wrong).
  bool AuftragDa();

  // -- one entry and its batch (gbschreiben_eintrag.cpp)
  // vorher: the user's answer on the entry's stored address, where the entry is written once
  // more; oNochmal: the entry is written once more (a batch it was written in was lost).
  void EintragSchreiben(TSchreibZeile& zeile, TEintrag& e, std::optional<TAntwort> vorher = std::nullopt,
                        bool oNochmal = false);
  // The write ended before the entry went in: not tried, or taken back where it was written
  // before (oNochmal).
  void NichtVersucht(bool oNochmal) { ++(oNochmal ? ergebnis.iAbgebrochen : ergebnis.iNichtVersucht); }
  // The office changed the entry's stored address at every question: the entry, left as it was,
  // is counted apart and told once with the person's name.
  void AdresseStaendigGeaendert(const TEintrag& e);
  // In the entry's transaction, before its statements: the job and the entry's types still
  // exist (asked again where others may have committed), and what the entry's district and
  // decision were taken on is as it was (iAnderswoVorher: the count of others' commits seen
  // then). sTyp: the type found gone.
  TPruefung Pruefen(const TEintrag& e, const TAdressWahl& wahl, unsigned iAnderswoVorher, UString& sTyp);
  // The first type of the entry that is no type id of the office database (as last read); "" for
  // none.
  UString FehlenderTyp(const TEintrag& e) const;
  // The type of the entry is not in the office database: told once per type.
  void UnbekannterAdresstyp(const TEintrag& e, const UString& sTyp);
  // The write ended: the database failed, or the job is gone.
  bool Beendet() const { return meldungen.Abgebrochen() || oAuftragGeloescht; }
  UString AdresseDerPerson(const TEintrag& e, TEintragsTransaktion& t);
  void Anweisungen(TEintrag& e, const TAdressWahl& wahl, const UString& sGemarkungsID, TEintragsTransaktion& t,
                   TEintragsZahlen& zahlen);
  bool NeueAdresse(TEintrag& e);
  void Geschrieben(TSchreibZeile& zeile, TEintrag& e, const UString& sIDVorher, bool oFixedVorher,
                   const TAdressWahl& wahl, const TEintragsZahlen& zahlen);
  // Nothing of the entry went in: it has the address it had and counts as refused, or as taken
  // back where a fault of the database ended the write.
  void NichtGeschrieben(TEintrag& e, const UString& sIDVorher, bool oFixedVorher);
  // The first message of a refused entry tells why (once per kind and write); the others
  // followed from it.
  void AblehnungZeigen(const std::vector<std::pair<TGeobueroMeldung, UString>>& gehalteneMeldungen);
  // The batch's entries took effect: they are counted and their rows show them written.
  void StapelFestschreiben();
  // The batch was lost: its entries are as they were, passed over; with oNochmal they are not
  // counted but given back, to be written once more (EinzelnSchreiben).
  std::vector<TVorgemerkt> StapelVerloren(bool oNochmal = false);
  // A statement of one entry made the database end the batch's transaction (an office rule's
  // RAISE(ROLLBACK)): that entry is refused, and the other entries of the batch are written once
  // more, each in a transaction of its own, so that no other entry's rollback takes them again.
  void EinzelnSchreiben(std::vector<TVorgemerkt> nochmal);
  // A batch whose transaction the database ended is lost; the failure that ended it is told
  // with its entry. True when it was so.
  bool StapelOhneTransaktion();

  TGBSchreibUmgebung& umgebung;
  TGeobuero& gb;
  const TOptionen& optionen;
  std::vector<TSchreibZeile>& zeilen;
  TEntscheidung ohneFenster = eKeine;
  TEntscheidung& entscheidung;
  TGBSchreibErgebnis ergebnis;
  TSchreibSperre sperre;
  TDatenbankStand stand;
  std::unique_ptr<TStapel> stapel;
  TNeueAdressen neueAdressen;
  TKontoIDsImSchreiben kontoIDs;
  TGespeicherteAdressen gespeicherte;
  std::function<void(TGeobueroMeldung, const UString&)> meldungVorher;
  TSchreibMeldungen meldungen;
  const TOptionaleSpalten spalten;
  TFlurstueckszeilen flurstuecke;
  UString bemerkung;
  TGBAuftrag* auftrag;
  UString auftragsID;
  std::optional<std::unordered_set<UString>> adresstypen;  // the type ids the database holds
  std::unordered_map<UString, std::vector<std::size_t>> zeilenDerPerson;  // the rows of each person
  // The types each address is given in this write: those of all its checked entries (known
  // before the first is written, so none takes the types of one that comes later) and of the
  // entries written to an address made meanwhile.
  std::unordered_map<UString, std::set<UString>> typenDerAdresse;
  std::unordered_map<UString, UString> adresseDerPerson;  // person -> the address made for it now
  // The person's address in the assignments loaded before the write is the database's: no one
  // else has committed since they were loaded.
  bool oPersonenBekannt = false;
  unsigned iAnderswo = 0;                   // how often others were seen to have committed
  bool oPruefen = true;                     // the job and the types are to be asked for again
  bool oAuftragGeloescht = false;           // the job was found gone: the write ends
  bool oAuftragVorher = false;              // found gone before the first entry
  TGehalteneMeldungen* gehalten = nullptr;  // where the database's messages go meanwhile
  bool adressenOffen = false;  // addresses added but not yet loaded
  int iWarten = 0;             // dialogs and messages waiting for the user
  // Addresses of lost batches, out of the cache; kept until the write ends for whatever still
  // points at them.
  std::vector<std::unique_ptr<TGBAdresse>> verworfen;
};

}  // namespace gbschreiben_intern
