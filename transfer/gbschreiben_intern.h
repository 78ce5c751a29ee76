// What the parts of the write to the office database share (transfer/gbschreiben*.cpp): the
// statement helpers, the embedded database held alone while the write runs
// (gbschreiben_sqlite.cpp), the addresses the write inserted (gbschreiben_neueadressen.cpp),
// the parcel rows (gbschreiben_flurstuecke.cpp) and the decision on a stored address
// (gbschreiben_entscheidung.cpp).
#pragma once

#include <bitset>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ustring.h"
#include "transfer/gbschreiben.h"
#include "transfer/geobuero.h"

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
// The type ids of a "|"-separated list, each once, in order.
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
  TFlurstueckszeilen(TGBSchreibUmgebung& umgebung, TNeueAdressen& neueAdressen, TGBSchreibErgebnis& ergebnis,
                     bool oGMLID, bool oGrundbuchblatt, bool oBuchungsNr)
      : umgebung(umgebung), neueAdressen(neueAdressen), ergebnis(ergebnis), oGMLID(oGMLID),
        oGrundbuchblatt(oGrundbuchblatt), oBuchungsNr(oBuchungsNr) {}
  // The row of the entry's parcel for the address in the job.
  void Schreiben(TEintrag& e, const UString& sAdressID, const UString& sAuftragsID);
  // The key of the last district that could be neither found nor made; "" for none.
  const UString& FehlendeGemarkung() const { return sFehlendeGemarkung; }
  bool GemarkungFehlt() const { return oGemarkungFehlt; }

 private:
  UString GemarkungsID(TEintrag& e);

  TGBSchreibUmgebung& umgebung;
  TNeueAdressen& neueAdressen;
  TGBSchreibErgebnis& ergebnis;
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

}  // namespace gbschreiben_intern
