// What the parts of the write to the office database share (transfer/gbschreiben*.cpp): the
// statement helpers, the embedded database held alone while the write runs
// (gbschreiben_sqlite.cpp), the addresses the write inserted (gbschreiben_neueadressen.cpp),
// the parcel rows (gbschreiben_flurstuecke.cpp) and the decision on a stored address
// (gbschreiben_entscheidung.cpp).
#pragma once

#include <bitset>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ustring.h"
#include "transfer/gbschreiben.h"
#include "transfer/geobuero.h"

class TKontaktdaten;

namespace gbschreiben_intern {

inline const UString kSystemFehler = u"\r\n\r\nDie Fehlermeldung des Systems lautet:\r\n";
constexpr int kOhneGrenze = 0x7FFFFFFF;

UString ExceptionText(const std::exception& e);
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

// ---- the embedded database held alone (gbschreiben_sqlite.cpp) ----------------------------

// The embedded database is held by this program alone while it writes: the write runs in
// SQLite's exclusive locking mode, so a statement's commit takes no file locks, and nobody else
// can add rows meanwhile. Every statement still commits on its own into the write-ahead log;
// the log goes into the database file every 25 000 pages instead of every thousand (each time
// with two waits for the disk), and the pages read stay in memory. While a dialog or message
// waits for the user the database is open to others (Freigeben, Wiedernehmen). At the end the
// log goes into the file and is emptied, and the database is open to others again.
class TAlleinigerZugriff {
 public:
  explicit TAlleinigerZugriff(TGeobuero& gb);
  ~TAlleinigerZugriff();
  TAlleinigerZugriff(const TAlleinigerZugriff&) = delete;
  TAlleinigerZugriff& operator=(const TAlleinigerZugriff&) = delete;
  // No one but this write adds addresses while it runs (but for the waits). False from the
  // start when another connection has the database open, and from a wait on when one has it
  // open then.
  bool Allein() const { return oAllein; }
  // Others may read and write the database until Wiedernehmen, which tells whether the write
  // holds it alone again and no one changed it meanwhile.
  void Freigeben();
  bool Wiedernehmen();

 private:
  static constexpr int kCheckpointSeiten = 25000;  // the log grows to about 100 MB between two
  static constexpr int kCacheKiB = 64 * 1024;      // the pages of the tables written, in memory
  TGeobuero& gb;
  bool oAllein = false;
  bool oFrei = false;           // given up for a wait
  UString sCheckpoint, sCache;  // the settings before
  UString sDatenVersion;        // the database's change count when it was given up
};

// GetGBKontoID keeps its answers while the write holds the embedded database alone: the write
// leaves GBKonto as it is, and no one else can change it meanwhile.
class TKontoIDsImSchreiben {
 public:
  TKontoIDsImSchreiben(TGeobuero& gb, bool oAllein);
  ~TKontoIDsImSchreiben();
  TKontoIDsImSchreiben(const TKontoIDsImSchreiben&) = delete;
  TKontoIDsImSchreiben& operator=(const TKontoIDsImSchreiben&) = delete;
  // After a wait: others may have changed GBKonto; oNochAllein: the write holds the database
  // alone again.
  void Vergessen(bool oNochAllein);

 private:
  TGeobuero& gb;
  bool oAllein;
};

// ---- the addresses this write inserted or wrote (gbschreiben_neueadressen.cpp) -------------

// The addresses this write inserted or wrote while it holds the embedded database alone. The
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

  TNeueAdressen(TGeobuero& gb, const TAlleinigerZugriff& zugriff) : gb(gb), zugriff(zugriff) {}

  void Eingefuegt(const UString& sID);
  // After a wait others may have written rows of any address: nothing is known any more.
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
  const TAlleinigerZugriff& zugriff;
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
  // district serves every entry); "" when it can be neither, and the district is noted as
  // missing.
  UString GemarkungsID(TEintrag& e);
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
  // While the write holds the database alone an address read once stays as read until this
  // write changes it or the next wait.
  TGespeicherteAdressen(TGeobuero& gb, const TAlleinigerZugriff& zugriff) : gb(gb), zugriff(zugriff) {}
  enum TGelesen { tGelesen, tFehlt, tUnbekannt };
  // The cached address of the id with the values the database holds now (obAdresse): tGelesen;
  // tFehlt (obAdresse nullptr) when the database holds no such address (any more); tUnbekannt
  // when the cache lacks it (obAdresse nullptr) or it could not be read (obAdresse as cached).
  TGelesen Lesen(const UString& sID, TGBAdresse*& obAdresse);
  // An address was found gone during the write.
  bool EineFehlt() const { return oEineFehlt; }
  // The write changed the address, or others may have changed any (after a wait).
  void Geaendert(const UString& sID) { gelesen.erase(sID); }
  // The write inserted the address: the cache reads it as the database holds it.
  void Eingefuegt(const UString& sID) {
    fehlend.erase(sID);  // a database may give the id of a deleted row again
    if (zugriff.Allein()) gelesen.insert(sID);
  }
  void Vergessen() {
    gelesen.clear();
    fehlend.clear();
  }

 private:
  TGeobuero& gb;
  const TAlleinigerZugriff& zugriff;
  bool Vorhanden(const UString& sID);

  std::unordered_set<UString> gelesen, fehlend;
  bool oEineFehlt = false;
};

// ---- one entry, whole or not at all (gbschreiben_eintrag.cpp) -----------------------------------

// The transaction the entries of a write go into. On SQLite's own connection the entries go
// in batches: one transaction holds several entries, each in a savepoint of its own, so that a
// failed statement takes back its own entry alone while a commit (the costly part of a small
// transaction) serves many. The write commits the batch before anything waits for the user,
// after kEintraege entries and at its end; a write cut off before a commit leaves the batch's
// entries as they were. Elsewhere every entry is a transaction of its own.
class TStapel {
 public:
  static constexpr int kEintraege = 256;
  explicit TStapel(TGeobuero& gb);
  // Rolls an open batch back.
  ~TStapel();
  TStapel(const TStapel&) = delete;
  TStapel& operator=(const TStapel&) = delete;

  bool Gestapelt() const { return oGestapelt; }
  // Begins the batch's transaction when none is open (raises EADOError).
  void Beginnen();
  // An entry went into the batch; true when the batch is full.
  bool Voll() { return ++iEintraege >= kEintraege; }
  // Commits the batch: false, with the error, when the commit failed and everything of the
  // batch was taken back.
  bool Festschreiben(UString& sFehler);
  // Takes the batch back; the error where that failed ("" else).
  UString Zuruecknehmen();

 private:
  TGeobuero& gb;
  bool oGestapelt = false;
  bool oOffen = false;
  int iEintraege = 0;
};

// The statements of one entry: a savepoint in the batch, or a transaction of its own. Messages
// of the database reported meanwhile (Melden) are held back, since a message waits for the user
// and no transaction may wait with it; each one marks the entry as failed. Ende keeps the
// entry's statements when nothing failed and takes them back otherwise; the messages are then
// shown as they came.
class TEintragsTransaktion {
 public:
  TEintragsTransaktion(TGeobuero& gb, TStapel& stapel);
  // Takes back when Ende was not reached.
  ~TEintragsTransaktion();
  TEintragsTransaktion(const TEintragsTransaktion&) = delete;
  TEintragsTransaktion& operator=(const TEintragsTransaktion&) = delete;

  // A message of the database while the entry's statements run.
  void Meldung(TGeobueroMeldung art, const UString& text) { meldungen.emplace_back(art, text), oFehler = true; }
  // A step failed without a message of its own.
  void Fehler() { oFehler = true; }
  bool Fehlgeschlagen() const { return oFehler; }
  enum TEnde {
    teGeschrieben,       // the statements took effect (or will with the batch's commit)
    teZurueckgenommen,   // they were taken back; the batch's other entries stay
    teStapelVerloren     // they could not be taken back alone: the whole batch was taken back
  };
  TEnde Ende();
  // Takes the entry's statements back (nothing was written yet).
  TEnde Abbrechen();
  // The messages held back, in order (after Ende or Abbrechen).
  const std::vector<std::pair<TGeobueroMeldung, UString>>& Meldungen() const { return meldungen; }

 private:
  TEnde Zuruecknehmen();

  TGeobuero& gb;
  TStapel& stapel;
  bool oOffen = false;
  bool oFehler = false;
  std::vector<std::pair<TGeobueroMeldung, UString>> meldungen;
};

// The one address that the database assigns the person identifier to now, in any job (the GMLID
// of its job assignments), asked inside the entry's transaction: a writer beside this one may
// have made the person's address since the addresses were loaded. "" for none or several.
// Raises EADOError when it cannot be read.
UString AdresseDerPersonLesen(TGeobuero& gb, const UString& sPersonID);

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
// The address's assignments to the job; asBehalten are the types the other entries of the
// address give in this write, which stay. Left out when this write gave the address these
// types (or more) with the same remark and person identifier just so.
void AdresstypenSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID,
                          const TNeueAdressen::TAdresstypZeilen& zeilen, const UString& sBemerkungVorlage,
                          const std::set<UString>& asBehalten);

// One run of the write action: what its rows share, and its steps. The outline and the steps
// around the entries are in gbschreiben.cpp, the statements of one entry, whole or not at all,
// in gbschreiben_eintrag.cpp.
class TSchreibAktion {
 public:
  explicit TSchreibAktion(TGBSchreibUmgebung& u);
  ~TSchreibAktion() { gb.OnMeldung = std::move(meldungVorher); }
  TSchreibAktion(const TSchreibAktion&) = delete;
  TSchreibAktion& operator=(const TSchreibAktion&) = delete;

  TGBSchreibErgebnis Ausfuehren();

 private:
  // Where the entry's address comes from, decided before its statements run.
  enum TAdressWeg { awNeu, awNeuGewaehlt, awAktualisieren, awBehalten };
  struct TAdressWahl {
    TAdressWeg Weg = awNeu;  // awNeuGewaehlt: "Als neue Adresse speichern"
    UString Geloescht;       // the stored address, found deleted, that the new one stands for
    const TGBAdresse* Behalten = nullptr;  // the stored address where it stays although it differs
  };
  // What the statements of one entry did; counted once they took effect.
  struct TEintragsZahlen {
    bool oNeu = false, oAktualisiert = false;
    int iFlurstueckeNeu = 0, iFlurstueckeVorhanden = 0, iFlurstueckeFehlen = 0;
  };

  bool Uebergehen(const TEintrag& e);
  void EintragSchreiben(TSchreibZeile& zeile, TEintrag& e);
  TAdressWahl AdresseWaehlen(TEintrag& e);
  void Entscheiden(TEintrag& e, TGBAdresse* obGespeichert, bool oGleich);
  UString AdresseDerPerson(const TEintrag& e, TEintragsTransaktion& t);
  void Anweisungen(TEintrag& e, const TAdressWahl& wahl, const UString& sGemarkungsID, TEintragsTransaktion& t,
                   TEintragsZahlen& zahlen);
  bool NeueAdresse(TEintrag& e);
  // An entry in the batch, with what is taken back should the batch be lost.
  struct TVorgemerkt {
    TSchreibZeile* Zeile;
    TEintrag* Eintrag;
    UString IDVorher;
    bool oFixedVorher;
    TEintragsZahlen Zahlen;
    UString Geloescht;    // the deleted address this entry's new one stands for
    bool oPerson = false;  // the address made for the entry's person
    struct TAndere {
      TSchreibZeile* Zeile;
      UString ID;
      int Bild;
    };
    std::vector<TAndere> Andere;  // rows of the same person given the address, as they were
  };
  void Geschrieben(TSchreibZeile& zeile, TEintrag& e, const UString& sIDVorher, bool oFixedVorher,
                   const TAdressWahl& wahl, const TEintragsZahlen& zahlen);
  // The batch's entries took effect: they are counted and their rows show them written.
  void StapelFestschreiben();
  // The batch was lost: its entries are as they were, passed over.
  void StapelVerloren();
  // Nothing of the entry went in: it has the address it had and counts as refused.
  void NichtGeschrieben(TEintrag& e, const UString& sIDVorher, bool oFixedVorher);
  void GleichePersonZuordnen(const TEintrag& e, TVorgemerkt& v);
  void Abschliessen();
  void AdressenLaden();
  // A message of the database: held back while an entry's transaction is open, else shown.
  void Melden(TGeobueroMeldung art, const UString& text);
  // Shows a dialog or message: meanwhile others may use the embedded database, and afterwards
  // nothing this write learned of the database while it held it alone counts any more.
  // A message shown while another waits leaves the database to the outer wait.
  template <class F>
  void Warten(F&& zeigen) {
    if (iWarten == 0) StapelFestschreiben();  // no transaction waits with the user
    if (iWarten++ == 0) zugriff.Freigeben();
    try {
      zeigen();
    } catch (...) {
      if (--iWarten == 0) NachDemWarten();
      throw;
    }
    if (--iWarten == 0) NachDemWarten();
  }
  void NachDemWarten();

  TGBSchreibUmgebung& umgebung;
  TGeobuero& gb;
  const TOptionen& optionen;
  std::vector<TSchreibZeile>& zeilen;
  TEntscheidung ohneFenster = eKeine;
  TEntscheidung& entscheidung;
  TGBSchreibErgebnis ergebnis;
  TSchreibSperre sperre;
  TAlleinigerZugriff zugriff;
  TStapel stapel;
  std::vector<TVorgemerkt> vorgemerkt;  // the entries of the open batch
  TNeueAdressen neueAdressen;
  TKontoIDsImSchreiben kontoIDs;
  TGespeicherteAdressen gespeicherte;
  std::function<void(TGeobueroMeldung, const UString&)> meldungVorher;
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
  // else has committed since they were loaded, and no one can while the write holds the
  // database alone.
  bool oPersonenBekannt = false;
  TEintragsTransaktion* transaktion = nullptr;  // the entry's, while it is open
  bool adressenOffen = false;  // addresses added but not yet loaded
  int iWarten = 0;             // dialogs and messages waiting for the user
};

}  // namespace gbschreiben_intern
