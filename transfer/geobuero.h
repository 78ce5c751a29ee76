// The office database GEObüro SQL: finding it (registry settings, UDL files), logging in,
// value formatting for SQL text, every read, and the caches of jobs, job lists, job
// assignments, addresses, address types, parcel-information types and word-index settings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ado/ado.h"
#include "platform/classes.h"
#include "platform/ustring.h"
#include "transfer/systemtext.h"

enum TDBTyp { dbtMSSQL = 0, dbtADO = 1 };

// The text of a failure: the message of the program's exceptions, else what() read as UTF-8.
UString ExceptionText(const std::exception& e);
// What a message about a damaged database advises ("Stellen Sie ... wieder her ..." without the
// full stop): restoring it from a copy or having it mended. For the SQLite file sDatei ("" for
// another database) the damaged file goes aside first with its log, the log's index and its
// journal: SQLite would apply a log or a journal lying beside the copy to it.
UString SicherungAbhilfe(const UString& sDatei);

// Whether the file system that holds the folder sOrdner is mounted read-only. sLage: what a
// message says of it ("auf einem Dateisystem, das nur zum Lesen eingehängt ist (Einhängepunkt
// ...)"); sAbhilfe: what the user can do ("Lassen Sie ... einhängen ...", without the full stop).
// Both are set either way, for a caller the system told the file system is read-only (EROFS).
bool NurLesendEingehaengt(const UString& sOrdner, UString& sLage, UString& sAbhilfe);

class TGBAdresse;
struct TSQLiteDatei;

// The name matching's lookup of the cached addresses (positions in obListGBAdresse) by the
// phonetic code of the name and then the name itself, likewise for the short name, by the
// second person's name and by the postal address. Kept up to date by the matching as the cache
// grows; Verwerfen after a cached address changed.
struct TAdressIndex {
  using TPositionen = std::vector<std::size_t>;
  using TNachSchluessel = std::unordered_map<UString, TPositionen>;
  const void* Liste = nullptr;   // the cache it was built from
  const void* Erste = nullptr;   // and its first address
  std::size_t Stand = 0;         // the number of addresses taken in
  std::unordered_map<UString, TNachSchluessel> Name, Kurzname;  // code -> name -> positions
  TNachSchluessel ZweitePerson;
  TNachSchluessel Anschrift;  // town, postcode, street without its suffix and house number
  std::unordered_map<UString, std::size_t> ID;
  bool oEindeutigeIDs = true;  // every id a whole number, none twice
  void Verwerfen() {
    Liste = nullptr;
    Erste = nullptr;
    Stand = 0;
    Name.clear();
    Kurzname.clear();
    ZweitePerson.clear();
    Anschrift.clear();
    ID.clear();
    oEindeutigeIDs = true;
  }
};

struct TAdresstypen {
  int ID = 0;
  UString Kurzname;
  UString Name;
};

struct TFlurstuecksinfotypen {
  int ID = 0;
  UString Kurzname;
  UString Name;
};

// One row of GBAdresse as the program keeps it.
class TGBAdresse : public TObject {
 public:
  UString ID = u"-1";  // "-1": not stored
  UString Kurzname;
  UString Firma;
  UString PAnrede;  // "Herr", "Frau" or the text of the column Anrede
  UString Titel;    // the title's name
  UString Vorname;
  UString Vorname2;
  UString Nachname;
  UString Nachname2;
  UString Strasse;
  UString Hausnr;
  UString PLZ;
  UString Ort;
  UString Postfach;
  UString PostfachPLZ;
  UString PostfachOrt;
  UString GebDatum;  // "dd.mm.yyyy" (as the database gives it for dbtADO)
  UString GebName;
  UString SoundExName;       // filled by the name matching
  UString SoundExShortName;  // filled by the name matching

  // Kurzname, Firma, Nachname, Vorname, "Strasse Hausnr", "PLZ Ort": the non-empty parts
  // separated by ", ".
  UString AnzeigeText() const;
};

class TGBAuftrag : public TObject {
 public:
  int AuftragsID = 0;
  UString Nummer;
  UString Abschnitt;
  UString Abschnittname;
  UString Lage;
  UString Betreff;
  UString Bemerkung;
  UString Rechtswert;
  UString Hochwert;

  // The text of the job box: Nummer[+Abschnitt] padded to 16, then Abschnittname, Lage,
  // Betreff; trimmed.
  UString Auftrag() const;
};

class TGBAuftragsListe : public TObject {
 public:
  int AuftragsListeID = 0;
  UString AuftragsListeName;
  const std::unique_ptr<TStringList> Auftraege = std::make_unique<TStringList>();  // job ids as text
};

class TGBAuftragAdresse : public TObject {
 public:
  int Adresstyp = 0;
  int Auftrag = 0;
  int Adresse = 0;
  bool AdresstypNull = false;  // the row names no type (Adresstyp 0 then names none either)
  UString Bemerkung;
  UString GMLID;  // empty when the table has no such column
  UString ONR;    // likewise
};

// A read of the office database that failed. Message() names what could not be read (the
// table, the column the database lacks), the database and what the user can do, followed by
// the database's own text.
class EGeobueroLesefehler : public EADOError {
 public:
  EGeobueroLesefehler(const UString& sText, UString sTabelle, UString sSpalte)
      : EADOError(sText), Tabelle(std::move(sTabelle)), Spalte(std::move(sSpalte)) {}
  UString Tabelle;  // the table read
  UString Spalte;   // the column it lacks; empty when the read failed otherwise
};

// How a message of the database object is to be shown.
enum TGeobueroMeldung {
  gbmVerbindung,  // connection messages: the main window's own message box
  gbmFehler,      // error dialog ("Fehler") with an OK button
  gbmWarnung      // warning dialog ("Warnung") with an OK button
};

// The forms of a district key under which the write looks the district up in GBGemarkung, in
// that order: the key trimmed; when that is longer than 4 characters, characters 3 to 6 of the
// key (the district number after a two-digit state prefix); the last of these (the trimmed key
// or its last four characters) without its leading zeros when it begins with "0" (one character
// is always kept). None for an empty key.
std::vector<UString> GemarkungsSchluesselFormen(const UString& sGemarkungsNr);

// Where the settings the product keeps under the registry key
// HKEY_LOCAL_MACHINE\Software\HHK Datentechnik\GEObüro SQL are found here: the ini file
// $XDG_CONFIG_HOME/GEObuero/registry.ini (UTF-8), section
// [Software\HHK Datentechnik\GEObüro SQL], values "Path", "udl" and "CurrentVersion"
// (names without regard to case, as in the registry).
UString GeobueroRegistryDatei();
// The three values; False (all empty) when the file or the section is missing.
bool GeobueroRegistryLesen(UString& sPath, UString& sUdl, UString& sCurrentVersion);

class TGeobuero : public TObject {
 public:
  TGeobuero();
  ~TGeobuero() override;
  TGeobuero(const TGeobuero&) = delete;
  TGeobuero& operator=(const TGeobuero&) = delete;

  std::unique_ptr<TADOConnection> ADOConnection;
  int iLaengeWortindex = 8;
  std::vector<std::unique_ptr<TGBAuftrag>> obGBAuftraege;
  std::vector<std::unique_ptr<TGBAuftragAdresse>> obGBAuftragAdresseList;
  std::vector<std::unique_ptr<TGBAuftragsListe>> obGBAuftragslisten;
  // nil until the first LadeGBAdressen
  std::unique_ptr<std::vector<std::unique_ptr<TGBAdresse>>> obListGBAdresse;
  const std::unique_ptr<TStringList> obDublettenList = std::make_unique<TStringList>();
  std::vector<TAdresstypen> Adresstypen;
  std::vector<TFlurstuecksinfotypen> Flurstuecksinfotypen;
  TDBTyp DBTyp = dbtMSSQL;
  TAdressIndex AdressIndex;

  // Shows a message (the main window connects its message box and dialogs; unset: none).
  std::function<void(TGeobueroMeldung, const UString&)> OnMeldung;
  // The database choice dialog: gets the candidate UDL files, gives the chosen one or "".
  // Unset: the first candidate.
  std::function<UString(const TStringList&)> OnDatenbankWaehlen;
  // Creates the connection object for Connect (unset: a TADOConnection).
  std::function<std::unique_ptr<TADOConnection>()> OnVerbindungErzeugen;

  // ---- connection and value formatting ----
  bool Connect(const UString& sUDLFilename);
  // The embedded office database: a SQLite file with the office tables (made with one example
  // job, in one transaction, when the file does not exist yet or holds nothing: zero bytes, or
  // no table, view, index or trigger and no page beyond the first). Connect takes it when no
  // UDL file names an office database and sEingebetteteDatenbank is set. What lies there is
  // looked at without a change first: anything else that is no whole office database (a file
  // with only some office tables, another program's database, its log with commits, a file
  // that is no SQLite database, a folder) is never opened for writing and stays as it is,
  // with its -wal and -shm: False with a message that says what it is and what to do. A
  // database refused after SQLite opened it is closed as it lies (no checkpoint, its log kept).
  // oNeu: the database was made now.
  bool ConnectEingebettet(const UString& sDatei, bool& oNeu);
  UString sEingebetteteDatenbank;
  // Called with the connection to the embedded database as soon as it is open, before
  // ConnectEingebettet runs its first statement on it (to watch or refuse the statements
  // through its OnWillExecute). Unset: nothing.
  std::function<void(TADOConnection&)> OnEingebettetVerbunden;
  // Called after each look at the embedded database's file, before the file is made or opened
  // (what another program may change meanwhile). Unset: nothing.
  std::function<void()> OnEingebettetAngesehen;
  // How long the start, and the write's opening again, wait for another program that holds the
  // embedded database for its writes or keeps changing the files beside it: as long as the
  // database driver waits for a lock.
  std::chrono::milliseconds EingebettetWarten{100000};
  // The open connection goes to the embedded database.
  bool oEingebettet = false;
  bool oEingebettetNeu = false;
  // The embedded database opened for reading only (its file was read-only then), or whose last
  // write found it read-only, is opened anew, so that a file made writable meanwhile takes
  // writes. False, with a message, where its path now leads to another file than at the start,
  // the look finds anything else there, or the files beside it kept changing: the write is not
  // to begin. True also where it could not be opened anew for another reason (the write tells it).
  bool EingebettetSchreibbarOeffnen();
  // Called after each look of EingebettetSchreibbarOeffnen at the embedded database's file, before
  // the file is opened anew (what another program may change meanwhile). Unset: nothing.
  std::function<void()> OnEingebettetWiederAngesehen;
  // The file of the embedded database this object has open ("" for another database).
  const UString& EingebetteteDatei() const { return FEingebetteteDatei; }
  // The file SQLite opened for it: where a symbolic link at its path leads, fully followed
  // (EingebetteteDatei where it was not reached through one); and the path it was reached
  // through where it was ("" otherwise).
  const UString& EingebetteteZieldatei() const { return FEingebettetZiel; }
  const UString& EingebetteterVerweis() const { return FEingebettetVerweis; }
  // A text literal of s1 cut to n UTF-16 units (never inside a surrogate pair), every "'"
  // doubled; NULL (oNull) or '' for an empty text. oUnicode writes SQL Server's N'...'.
  // The text cut to n UTF-16 units as a column of that length stores it (never inside a
  // surrogate pair: a high surrogate whose partner would be cut off goes with it).
  static UString Gekuerzt(const UString& s, int n);
  static UString SQLStringValue(const UString& s1, int n, bool oNull, bool oUnicode = false);
  // SQLStringValue in the dialect of this object's connection.
  UString SQLText(const UString& s1, int n, bool oNull) const;
  // Whether the connection goes to Microsoft SQL Server (N'...' literals, SCOPE_IDENTITY).
  static bool IstSQLServer(const TADOConnection* c);
  // A decimal integer (optional "-", digits only) that may be spliced into SQL text.
  static bool IstGanzzahl(const UString& s);
  // A "dd.mm.yyyy" text that names a real day.
  static bool IstDatum(const UString& s);
  // Runs an INSERT into a table with an identity column ID and gives the id of the new row,
  // read on the same connection (SCOPE_IDENTITY on SQL Server, last_insert_rowid on
  // SQLite); "" when it cannot be read. Raises EADOError when the insert fails.
  static UString EinfuegenMitID(TADOConnection& c, const UString& sInsert);
  // The birth date as a date literal; NULL for an empty text or one that is no real day.
  UString SQLDateTimeValue(const UString& sDateString) const;
  bool FeldPruefung(const UString& sTabelle, const UString& sFeld);

  // ---- single values ----
  bool GetGBKontoID(const UString& S, UString& sErg);
  // While on, GetGBKontoID keeps the answers it read per short name (for a write that holds the
  // embedded database alone: GBKonto stays as it is meanwhile); off forgets them.
  void KontoIDsMerken(bool oMerken);
  bool GetTitel(TStringList* obList);
  UString GetTitelName(const UString& sTitelID);
  bool GetTitelID(const UString& S, UString& sErg);
  UString GetGemarkungsID(const UString& sGemarkungsNr);
  UString GetGemeindeID(const UString& sGemeinde);

  // ---- one address ----
  bool LadeAdresse(const UString& sAdressID, UString& sStrasse, UString& sHausnr, UString& sPLZ, UString& sOrt,
                   UString& sPostfachPLZ, UString& sPostfach);
  bool LadePerson(const UString& sAdressID, UString& sAnrede, UString& sFirma, UString& sTitel, UString& sVorname,
                  UString& sNachname, UString& sGebName, UString& sAbteilung, UString& sGebDatum, UString& sAnrede2,
                  UString& sTitel2, UString& sVorname2, UString& sNachname2);
  bool LadeKontaktdaten(const UString& sAdressID, TStringList* obTelefon, TStringList* obHandy, TStringList* obFax,
                        TStringList* obEmail, TStringList* obWeb);

  // ---- caches ----
  // The loaders raise EGeobueroLesefehler when the database cannot be read (LadeAuftraege:
  // with the table GBAuftrag when the jobs cannot be read, GBAuftragsliste when their lists
  // cannot; the jobs read stay).
  void LadeWortIndexEinstellungen();
  void LadeAdresstypen();
  void LadeFlurstuecksinfotypen();
  bool LadeAuftraege();
  void LadeGBAdressen();
  void LadeGBAuftragAdressen(int iAuftragID);
  // Reads the cached address again from GBAdresse by its id (another program may have changed
  // it); a change of its names or postal address makes the matching compute its codes anew.
  enum TNeuGelesen { nglGelesen, nglFehlt, nglFehler };
  TNeuGelesen AdresseNeuLesen(TGBAdresse& adresse);
  // The loaded job assignments have the column GMLID (the person identifier of the write).
  bool oAuftragAdresseGMLID = false;
  // The one address that the loaded assignments of the job give the person identifier (their
  // GMLID), as the write assigned it; "" for none, several, or one the address cache lacks.
  UString AdresseDerPerson(const UString& sPersonID, int iAuftrag) const;
  // The same over the assignments of every job, loaded with those of the job (a person written
  // in an earlier job is known in a new one).
  UString AdresseDerPersonInAllenAuftraegen(const UString& sPersonID) const;
  // SQLite's count of the commits of other connections (PRAGMA data_version) as this connection
  // reads it now, marked with the connection (a count compares only on the connection that read
  // it: one opened anew gives another value); "" on other databases or when it cannot be read.
  UString DatenVersion() const;
  // DatenVersion when the job assignments were loaded last; empty until a load has read them all.
  UString sZuordnungenStand;
  // Whether the loaded job holds a parcel row of the address for the parcel (its rows are read
  // at the first question after the job's assignments were loaded): a row with a GMLID when that is sFlurstueckID, a row without
  // one (or of a table without the column) when its Flur and Flurstück are the parcel's as the
  // write stores them and its district's key is one of the GemarkungsSchluesselFormen of
  // sGemarkung.
  bool FlurstueckszeileVorhanden(const UString& sAdressID, const UString& sFlurstueckID, const UString& sGemarkung,
                                 const UString& sFlur, const UString& sFlurstueck) const;

  // A stored address that a write found deleted and the address it made in its place: later
  // writes of the session take that one for it.
  void AdresseErsetzt(const UString& sGeloescht, const UString& sNeu) { FErsetzt[sGeloescht] = sNeu; }
  // The address made in place of a deleted one was not written after all.
  void AdresseNichtErsetzt(const UString& sGeloescht) { FErsetzt.erase(sGeloescht); }
  // The address that stands for sID now (sID itself when none was made for it).
  UString ErsetzteAdresse(const UString& sID) const;

  // The database as a message names it: the file of a SQLite database, else the database and
  // its server.
  UString Datenbankname() const;
  // The failure e of a read of the table sTabelle as the loaders raise it (a failure that is
  // one already stays as it is). iFehlerVorher: the connection's count of failures before the
  // read (a failure of a statement of the read sorts it).
  EGeobueroLesefehler Lesefehler(const UString& sTabelle, const std::exception& e, unsigned iFehlerVorher) const;

  TGBAdresse* GetGBAdresse(const UString& sGBAdressID) const;
  // Takes the addresses of these ids out of the address cache (a write took their insert back)
  // and hands them over to verworfen: whoever still points at one finds it as it was.
  void AdressenVerwerfen(const std::unordered_set<UString>& ids, std::vector<std::unique_ptr<TGBAdresse>>& verworfen);
  UString GetAdresstypen(const UString& sAdressID, const UString& sAuftragsID) const;
  UString GetAdresstypID(const UString& sKurzname) const;
  UString GetAdresstypKurzname(const UString& sAdresstypID) const;

 private:
  UString FEingebetteteDatei;
  UString FEingebettetZiel, FEingebettetVerweis;  // see EingebetteteZieldatei
  UString FServer, FKatalog;  // of the database Connect opened through a UDL file
  unsigned FDefekteGesehen = 0;  // the connection's faults when it was last opened anew for a write
  void LogDateienFreigeben(bool oWieDatei);
  bool EingebettetOeffnen(const UString& sDatei, const TSQLiteDatei& befund, bool& oNeu, bool& oAnders);
  // Runs lesen, a read of the table sTabelle; its failure raises as Lesefehler.
  template <class F>
  decltype(auto) Gelesen(const UString& sTabelle, F&& lesen) {
    const unsigned vorher = ADOConnection ? ADOConnection->Fehlerzahl() : 0;
    try {
      return lesen();
    } catch (const EGeobueroLesefehler&) {
      throw;
    } catch (const std::exception& e) {
      throw Lesefehler(sTabelle, e, vorher);
    }
  }
  // A connection opened anew knows nothing the one before read: the data version of the loaded
  // assignments (and with it the person lookup), the account ids and the job's parcel rows are
  // asked of the database again.
  void VerbindungNeu();
  unsigned FVerbindung = 0;                // connections opened so far
  std::optional<int> FZuordnungenAuftrag;  // the job whose assignments are loaded
  bool UDLLesen(const UString& sUDL, UString& sProvider, UString& sDataSource, UString& sCatalog);
  void Meldung(TGeobueroMeldung art, const UString& text) const;
  UString GebDatumLesen(const UString& s) const;
  // GetGBAdresse's positions of the cached ids (the first position of an id).
  struct TIDPositionen {
    const void* Liste = nullptr;
    const void* Erste = nullptr;
    std::size_t Stand = 0;
    std::unordered_map<UString, std::size_t> Position;
  };
  mutable TIDPositionen FIDPositionen;
  // The positions of the job assignments by job and address, taken up as the list grows; made
  // anew when the list is loaded again or no longer begins with the same assignment.
  struct TZuordnungsPositionen {
    const void* Erste = nullptr;
    std::size_t Stand = 0;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> Position;
  };
  mutable TZuordnungsPositionen FZuordnungen;
  // AdresseDerPerson's addresses by "job|person identifier", taken up as the list grows.
  struct TPersonenAdressen {
    const void* Erste = nullptr;
    std::size_t Stand = 0;
    std::unordered_map<UString, std::vector<int>> Adressen;
  };
  mutable TPersonenAdressen FPersonen;
  // The addresses of each person identifier in the assignments of all jobs.
  std::unordered_map<UString, std::vector<int>> FPersonenAllerAuftraege;
  // The parcel rows of the loaded job by address: "address|GMLID" for a row with a GMLID,
  // "address|district key|Flur|Flurstück" for one without (FlurstueckszeilenSchluessel).
  mutable std::unordered_set<UString> FFlurstueckszeilen;
  mutable std::optional<int> FFlurstueckszeilenOffen;  // the job whose parcel rows are not read yet
  mutable bool FFlurstueckszeilenUnbekannt = false;     // they could not be read
  void PersonenAllerAuftraegeLaden(TADOQuery& q);
  void FlurstueckszeilenLaden(int iAuftragID) const;
  // The one address of the list, when the cache holds it; "" otherwise.
  UString EinzigeAdresse(const std::vector<int>& adressen) const;
  // Fills the address from the current row of the cache's query.
  void AdresseAusZeile(TADOQuery& q, TGBAdresse& a) const;
  std::optional<std::unordered_map<UString, UString>> FKontoIDs;  // short name -> id ("" none)
  std::unordered_map<UString, UString> FErsetzt;  // deleted address -> the one made for it
};
