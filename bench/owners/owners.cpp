// Loads NAS files through the NAS data source with the shipped rule package, imports the
// owners of every parcel (no office database, so no matching) and prints
//
//   parcels N
//   entries N
//   owner pairs N      distinct (parcel GML id, person GML id) over all entries
//   load seconds S
//   import seconds S
//   peak MB M
//
// usage: owners [--list OUT.tsv] [--parcels OUT.tsv] [--write DB [--job ID] [--again CMD] [--decision CMD]] FILE...
//        owners --help
// With --list every entry is written as a line: parcel GML id, person GML id, address id
// and name, tab-separated, UTF-8. With --parcels every entry's parcel data is written as a
// line: parcel GML id, easting, northing, location, land-law areas, land use. The rule package follows the namespace of the first file
// (GeoInfoDok 7.1, else 6.0).
//
// With --write the owners are written into the SQLite office database DB as "nach GEObüro
// schreiben" writes them (DB is created as the program's embedded database when missing;
// the job is the one the program selects without -p and -id, or the one of --job ID (an id of
// GBAuftrag, added as job "ID" when missing); every entry is checked; every
// decision on a stored address that differs is answered "Alt behalten" and counted), and
// the lines printed are instead
//
//   entries N              checked entries written
//   addresses inserted N   of them: a new address
//   addresses assigned N            a stored address
//   addresses refused N             passed over (no type or an unknown one, several candidates,
//                                   no name, an invalid birth date, or a statement the database
//                                   refused: the entry's statements rolled back, an entry taken
//                                   back or not tried when a fault of the database ended the write)
//   parcel links inserted N
//   parcel links present N  parcel rows that replaced the job's row of the parcel
//   conflicts N             decisions asked for
//   messages N              messages of the write (the window shows the same ones), on stderr
//   write seconds S
//
// followed by what the write did to the database, against the state right before it (read
// outside the timed part):
//
//   rows GBAdresse +N            row count after minus before (with sign)
//   rows GBAuftragAdresse +N
//   rows GBAuftragGemarkung +N
//   rows GBAdresseWortIndex +N
//   check inserted = address rows yes|no      addresses inserted equals the GBAdresse delta
//   check parcel links = parcel rows yes|no   parcel links inserted equals the GBAuftragGemarkung delta
//   word index changed N     addresses there before and after whose words (in the order of
//                            their row IDs) differ
//   assignments renewed N    GBAuftragAdresse rows (by ID) there before and gone after
//   duplicate parcel rows N  GBAuftragGemarkung rows beyond the first of a job, address,
//                            district, Flur (NULL and '' as one), parcel and parcel info
//
// With the environment variable OWNERS_CONFLICTS set, the differing values of each decision go
// to stderr; with OWNERS_CHECK_DETAILS set, the first 20 ids behind each of the last three
// counts (with the words before and after, the assignment's address and job, the first row of
// the duplicate).
//
// Stock extracts of real shape come from the NAS document generator, for example
//   tools/gen-nas-document 120M x.xml --bestand --nutzung --wohnungseigentum 0.002 --doppelte 0.01 --blatt-personen 355
//       --fluren 30 --mehrfach 0.03 --nahe-namen 0.03
// (land use and encumbrances over every parcel, 0.2 % condominium parcels of up to 1,000
// owners, sheets naming persons twice and one sheet of 355 persons; parcel numbers recurring
// in other Flure, owners held by several person objects, near names at one address).
// A later delivery of the same area comes with it, for example with
//       --eine-anschrift --erbbau-gemischt 3 --spaeter y.xml --umgezogen 5 --umbenannt 4 --verkauft 5
//       --miteigentuemer 2 --entfernt 3 --zweite-anschrift 2
// and is written over the first one in a new process: "owners --write DB x.xml", then
// "owners --write DB y.xml" (the same job: every address there before keeps its word index, every
// assignment its row) and "owners --write DB --job 2 y.xml" (a new job: only the persons new to
// the office are inserted, none refused).
//
// With --again CMD, after the write and its lines, CMD runs through the shell (for example
// sqlite3 statements as the office types them between two writes), then every entry is checked
// again and written again in the same process, as a user who checks the rows again and presses
// the button; the lines of the second write follow, measured against the state after CMD.
//
// With --decision CMD, at each decision, before it is answered, CMD runs through the shell with
// the environment variable OWNERS_DECISION set to the decision's number (1, 2, ... over the
// run), for example sqlite3 statements of another program while the write waits for the user.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "datasources/datenquellenasdatei.h"
#include "base/qvtnumbers.h"
#include "datasources/defs.h"
#include "platform/process.h"
#include "platform/rtl.h"
#include "transfer/eigentuemerimport.h"
#include "transfer/gbschreiben.h"
#include "transfer/geobuero.h"
#include "transfer/meldungen.h"
#include "transfer/optionen.h"

namespace {

struct TAufruf {
  std::string sListe;
  std::string sFlurstuecke;
  std::string sDatenbank;
  int iAuftrag = 0;  // 0: the job the program selects
  std::string sNochmal;   // --again: the command between the two writes
  std::string sEntscheidung;  // --decision: the command at each decision
  bool oHilfe = false;
  std::vector<std::string> asDateien;
};

const char* const kAufruf =
    "usage: owners [--list OUT.tsv] [--parcels OUT.tsv]\n"
    "              [--write DB [--job ID] [--again CMD] [--decision CMD]] FILE...\n"
    "  --list OUT.tsv     every entry: parcel GML id, person GML id, address id, name\n"
    "  --parcels OUT.tsv  every entry's parcel data\n"
    "  --write DB         write the owners into the SQLite office database DB (made when missing)\n"
    "  --job ID           into the job of this id (added when missing)\n"
    "  --again CMD        then run CMD through the shell and write every entry again\n"
    "  --decision CMD     run CMD through the shell at each decision (OWNERS_DECISION: its number)\n";

bool AufrufLesen(int argc, char** argv, TAufruf& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string s = argv[i];
    if (s == "--list") {
      if (++i >= argc) return false;
      a.sListe = argv[i];
    } else if (s == "--parcels") {
      if (++i >= argc) return false;
      a.sFlurstuecke = argv[i];
    } else if (s == "--write") {
      if (++i >= argc) return false;
      a.sDatenbank = argv[i];
    } else if (s == "--job") {
      if (++i >= argc || !TryStrToInt(Utf8ToUString(argv[i]), a.iAuftrag) || a.iAuftrag <= 0) return false;
    } else if (s == "--again") {
      if (++i >= argc) return false;
      a.sNochmal = argv[i];
    } else if (s == "--decision") {
      if (++i >= argc) return false;
      a.sEntscheidung = argv[i];
    } else if (s == "--help" || s == "-h") {
      a.oHilfe = true;
      return true;
    } else {
      a.asDateien.push_back(s);
    }
  }
  return !a.asDateien.empty() && ((a.sNochmal.empty() && a.sEntscheidung.empty()) || !a.sDatenbank.empty());
}

double Jetzt() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The peak resident size of the process in MB (VmHWM, given in kB); -1 when unknown.
long long SpitzeMB() {
  std::ifstream f("/proc/self/status");
  std::string zeile;
  while (std::getline(f, zeile)) {
    if (zeile.rfind("VmHWM:", 0) != 0) continue;
    const char* p = zeile.c_str() + 6;
    while (*p == ' ' || *p == '\t') ++p;
    long long kB = 0;
    if (std::from_chars(p, zeile.c_str() + zeile.size(), kB).ec != std::errc()) return -1;
    return (kB + 512) / 1024;
  }
  return -1;
}

// The first bytes of a file, or of the first entry of a zip archive.
std::string Anfang(const std::string& sDatei) {
  std::string s(64 * 1024, '\0');
  std::size_t n = 0;
  const bool oZip = sDatei.size() > 4 && LowerCase(Utf8ToUString(sDatei.substr(sDatei.size() - 4))) == u".zip";
  if (oZip) {
    std::string quote;
    for (char c : sDatei) quote += c == '\'' ? std::string("'\\''") : std::string(1, c);
    if (FILE* p = popen(("unzip -p '" + quote + "' 2>/dev/null").c_str(), "r")) {
      n = std::fread(s.data(), 1, s.size(), p);
      pclose(p);
    }
  } else if (FILE* f = std::fopen(sDatei.c_str(), "rb")) {
    n = std::fread(s.data(), 1, s.size(), f);
    std::fclose(f);
  }
  s.resize(n);
  return s;
}

TALKISADVVersion VersionDerDatei(const std::string& sDatei) {
  return Anfang(sDatei).find("adv/gid/7.1") != std::string::npos ? qvtADV71 : qvtADV60;
}

UString Regelpaket(TALKISADVVersion v) {
  return Utf8ToUString(std::string(QVT_REGELPAKET_DIR) + (v == qvtADV71 ? "/AdV-GID71.beo" : "/AdV-GID60.beo"));
}

// The job the program selects without -p and -id: the one whose number is the data source's
// project name, else the last one in the order of the job box.
TGBAuftrag* AuftragWaehlen(TGeobuero& gb, const UString& sProjekt) {
  std::vector<TGBAuftrag*> auftraege;
  for (const auto& a : gb.obGBAuftraege) auftraege.push_back(a.get());
  std::stable_sort(auftraege.begin(), auftraege.end(),
                   [](const TGBAuftrag* a, const TGBAuftrag* b) { return a->Auftrag() < b->Auftrag(); });
  if (!sProjekt.empty())
    for (TGBAuftrag* a : auftraege)
      if (a->Nummer == sProjekt) return a;
  return auftraege.empty() ? nullptr : auftraege.back();
}

std::string Sekunden(double s) {
  return UStringToUtf8(FloatToStrF(s, TFloatFormat::ffFixed, 15, 3, ProgrammFormatSettings()));
}

// The office database's tables as far as the checks of a write compare them, read whole
// (a query per table, not per address).
struct TStand {
  std::unordered_set<int> adressen;                          // GBAdresse.ID
  std::unordered_map<int, std::pair<int, int>> zuordnungen;  // GBAuftragAdresse.ID -> address, job
  std::unordered_map<int, std::vector<UString>> woerter;     // address -> its words by row ID
  std::size_t nWortIndex = 0;
  std::size_t nFlurstuecke = 0;              // rows of GBAuftragGemarkung
  std::vector<std::pair<int, int>> doppelt;  // parcel row beyond the first of its group, that first row
};

template <class F>
void ZeilenLesen(TGeobuero& gb, const UString& sSQL, F f) {
  TADOQuery q(gb.ADOConnection.get());
  q.SQL = sSQL;
  q.Open();
  for (; !q.Eof(); q.Next()) f(q);
}

// With oFlurstuecke the parcel rows are read for their duplicates, else only counted.
TStand StandLesen(TGeobuero& gb, bool oFlurstuecke) {
  TStand s;
  ZeilenLesen(gb, u"SELECT ID FROM GBAdresse", [&s](TADOQuery& q) { s.adressen.insert(q.Fields(0).AsInteger()); });
  ZeilenLesen(gb, u"SELECT ID, [#Adresse], [#Auftrag] FROM GBAuftragAdresse", [&s](TADOQuery& q) {
    s.zuordnungen.emplace(q.Fields(0).AsInteger(), std::make_pair(q.Fields(1).AsInteger(), q.Fields(2).AsInteger()));
  });
  ZeilenLesen(gb, u"SELECT [#Adresse], Wort FROM GBAdresseWortIndex ORDER BY ID", [&s](TADOQuery& q) {
    s.woerter[q.Fields(0).AsInteger()].push_back(q.Fields(1).AsString());
    ++s.nWortIndex;
  });
  if (!oFlurstuecke) {
    ZeilenLesen(gb, u"SELECT COUNT(*) FROM GBAuftragGemarkung",
                [&s](TADOQuery& q) { s.nFlurstuecke = static_cast<std::size_t>(q.Fields(0).AsInteger()); });
    return s;
  }
  std::unordered_map<UString, int> gruppen;  // key of the group -> its first row
  ZeilenLesen(gb,
              u"SELECT ID, [#Auftrag], [#Adresse], [#Gemarkung], Flur, Flurst\u00FCck, [#Flurst\u00FCcksinfo] "
              u"FROM GBAuftragGemarkung ORDER BY ID",
              [&s, &gruppen](TADOQuery& q) {
                UString schluessel;
                for (int i = 1; i <= 6; ++i) {
                  const TField& f = q.Fields(i);
                  if (f.IsNull() && i != 4)
                    schluessel += u'\x01';  // NULL, apart from every value
                  else
                    schluessel += f.AsString();
                  schluessel += u'\x1F';
                }
                const int id = q.Fields(0).AsInteger();
                const auto [it, neu] = gruppen.emplace(std::move(schluessel), id);
                if (!neu) s.doppelt.emplace_back(id, it->second);
                ++s.nFlurstuecke;
              });
  return s;
}

std::string Differenz(std::size_t nVorher, std::size_t nNachher) {
  const long long d = static_cast<long long>(nNachher) - static_cast<long long>(nVorher);
  return (d < 0 ? "" : "+") + std::to_string(d);
}

std::string Woerter(const std::vector<UString>& w) {
  std::string s;
  for (const UString& x : w) s += (s.empty() ? "" : " ") + UStringToUtf8(x);
  return "[" + s + "]";
}

// Prints the checks of a write from the state before it and after it; with
// OWNERS_CHECK_DETAILS the first ids concerned go to stderr.
void Pruefen(const TStand& vorher, const TStand& nachher, const TGBSchreibErgebnis& e) {
  const std::vector<UString> keine;
  auto woerter = [&keine](const TStand& s, int id) -> const std::vector<UString>& {
    const auto it = s.woerter.find(id);
    return it == s.woerter.end() ? keine : it->second;
  };
  std::vector<int> geaendert, erneuert;
  for (const int id : vorher.adressen)
    if (nachher.adressen.count(id) != 0 && woerter(vorher, id) != woerter(nachher, id)) geaendert.push_back(id);
  for (const auto& z : vorher.zuordnungen)
    if (nachher.zuordnungen.count(z.first) == 0) erneuert.push_back(z.first);
  const auto iAdressen =
      static_cast<long long>(nachher.adressen.size()) - static_cast<long long>(vorher.adressen.size());
  const auto iFlurstuecke = static_cast<long long>(nachher.nFlurstuecke) - static_cast<long long>(vorher.nFlurstuecke);
  std::cout << "rows GBAdresse " << Differenz(vorher.adressen.size(), nachher.adressen.size()) << "\n"
            << "rows GBAuftragAdresse " << Differenz(vorher.zuordnungen.size(), nachher.zuordnungen.size()) << "\n"
            << "rows GBAuftragGemarkung " << Differenz(vorher.nFlurstuecke, nachher.nFlurstuecke) << "\n"
            << "rows GBAdresseWortIndex " << Differenz(vorher.nWortIndex, nachher.nWortIndex) << "\n"
            << "check inserted = address rows " << (e.iNeu == iAdressen ? "yes" : "no") << "\n"
            << "check parcel links = parcel rows " << (e.iFlurstueckeNeu == iFlurstuecke ? "yes" : "no") << "\n"
            << "word index changed " << geaendert.size() << "\n"
            << "assignments renewed " << erneuert.size() << "\n"
            << "duplicate parcel rows " << nachher.doppelt.size() << "\n"
            << std::flush;
  if (std::getenv("OWNERS_CHECK_DETAILS") == nullptr) return;
  constexpr std::size_t kErste = 20;
  std::sort(geaendert.begin(), geaendert.end());
  std::sort(erneuert.begin(), erneuert.end());
  for (std::size_t i = 0; i < geaendert.size() && i < kErste; ++i)
    std::cerr << "word index changed: address " << geaendert[i] << " " << Woerter(woerter(vorher, geaendert[i]))
              << " -> " << Woerter(woerter(nachher, geaendert[i])) << "\n";
  for (std::size_t i = 0; i < erneuert.size() && i < kErste; ++i) {
    const auto& z = vorher.zuordnungen.at(erneuert[i]);
    std::cerr << "assignment renewed: GBAuftragAdresse " << erneuert[i] << " (address " << z.first << ", job "
              << z.second << ")\n";
  }
  for (std::size_t i = 0; i < nachher.doppelt.size() && i < kErste; ++i)
    std::cerr << "duplicate parcel row: GBAuftragGemarkung " << nachher.doppelt[i].first << " (as "
              << nachher.doppelt[i].second << ")\n";
}

// Imports the owners of every parcel matched against the office database DB and writes them.
int Schreiben(TDatenquelleNASDatei& quelle, const std::string& sDatenbank, int iAuftrag, const std::string& sNochmal,
              const std::string& sEntscheidung) {
  pfMeldungUmleiten = [](TMeldungsart, const UString& s) { std::cerr << UStringToUtf8(s) << "\n"; };
  TGeobuero gb;
  int iMeldungen = 0;  // the messages the window would show
  gb.OnMeldung = [&iMeldungen](TGeobueroMeldung, const UString& s) {
    ++iMeldungen;
    std::cerr << UStringToUtf8(s) << "\n";
  };
  bool oNeu = false;
  if (!gb.ConnectEingebettet(Utf8ToUString(sDatenbank), oNeu)) {
    std::cerr << "error: database not opened: " << sDatenbank << "\n";
    return 1;
  }
  if (iAuftrag > 0) {
    const UString id = IntToStr(iAuftrag);
    try {
      gb.ADOConnection->Execute(u"INSERT INTO GBAuftrag (ID, Nummer) SELECT " + id + u", '" + id +
                                u"' WHERE NOT EXISTS (SELECT 1 FROM GBAuftrag WHERE ID=" + id + u");");
    } catch (const std::exception& x) {
      std::cerr << "error: job " << iAuftrag << " not added: " << x.what() << "\n";
      return 1;
    }
  }
  // what the window reads at its start; a database that cannot be read whole ends the run
  TGBAuftrag* auftrag = nullptr;
  try {
    if (!gb.LadeAuftraege()) {
      std::cerr << "no job in " << sDatenbank << "\n";
      return 1;
    }
    gb.LadeWortIndexEinstellungen();
    gb.LadeAdresstypen();
    gb.LadeFlurstuecksinfotypen();
    auftrag = AuftragWaehlen(gb, quelle.ProjektnameGet());
    if (iAuftrag > 0)
      for (const auto& a : gb.obGBAuftraege)
        if (a->AuftragsID == iAuftrag) auftrag = a.get();
    gb.LadeGBAdressen();
    if (auftrag != nullptr) gb.LadeGBAuftragAdressen(auftrag->AuftragsID);
  } catch (const std::exception& x) {
    const auto* ex = dynamic_cast<const Exception*>(&x);
    std::cerr << "error: " << (ex != nullptr ? UStringToUtf8(ex->Message()) : std::string(x.what())) << "\n";
    return 1;
  }

  TOptionen optionen;
  TObjectList eintraege(true);
  TObjectList gemarkungen(true);
  TObjectList flurstuecke(true);
  std::vector<TSchreibZeile> zeilen;
  quelle.FlurstueckeGet(&flurstuecke);
  {
    TEigentuemerImportUmgebung u;
    u.obDatenquelle = &quelle;
    u.optionen = &optionen;
    u.obGeobuero = &gb;
    u.obAuftrag = auftrag;
    u.obListEintraege = &eintraege;
    u.obListGemarkung = &gemarkungen;
    u.OnEintragNeu = [&zeilen](TEintrag* e, int iBild) {
      e->Checked = true;
      zeilen.push_back({e, iBild});
    };
    TEigentuemerImport import(u);
    import.DatenSuchen(flurstuecke, nullptr);
  }

  TEntscheidung entscheidung = eKeine;
  TGBSchreibUmgebung umgebung;
  umgebung.Geobuero = &gb;
  umgebung.Optionen = &optionen;
  umgebung.Auftrag = auftrag;
  umgebung.Zeilen = &zeilen;
  umgebung.Entscheidung = &entscheidung;
  int iEntscheidung = 0;  // the decisions asked for so far
  umgebung.OnEntscheidung = [&sEntscheidung, &iEntscheidung](TGBAdresse* a, TEintrag* e, bool) {  // " Alt behalten"
    ++iEntscheidung;
    if (!sEntscheidung.empty()) {
      setenv("OWNERS_DECISION", std::to_string(iEntscheidung).c_str(), 1);
      if (std::system(sEntscheidung.c_str()) != 0)
        std::cerr << "the command at decision " << iEntscheidung << " failed\n";
    }
    if (std::getenv("OWNERS_CONFLICTS") != nullptr) {
      const TEntscheidungsWerte alt = EntscheidungsWerteAlt(a), neu = EntscheidungsWerteNeu(e->Person.get(), e->Adresse.get());
      std::cerr << "conflict " << UStringToUtf8(e->Person->ID) << " " << UStringToUtf8(e->GEObueroAdressID) << ":";
      for (std::size_t i = 0; i < alt.size(); ++i)
        if (alt[i] != neu[i]) std::cerr << " [" << UStringToUtf8(alt[i]) << "|" << UStringToUtf8(neu[i]) << "]";
      std::cerr << "\n";
    }
    return eAlt;
  };
  umgebung.OnGemeindename = [&quelle](const UString& s) { return quelle.GemeindenamenGet(s); };
  umgebung.OnGemarkungsname = [&gemarkungen](const UString& s) { return GemarkungsnameGet(&gemarkungen, s); };
  // One press of the button: the write, its lines and its checks; false when the database
  // cannot be read.
  auto schreiben = [&]() {
    TStand vorher;
    try {
      vorher = StandLesen(gb, false);
    } catch (const std::exception& x) {
      std::cerr << "database not read: " << x.what() << "\n";
      return false;
    }
    const double t0 = Jetzt();
    const TGBSchreibErgebnis e = GBSchreiben(umgebung);
    const double t1 = Jetzt();
    std::cout << "entries " << e.iEintraege << "\n"
              << "addresses inserted " << e.iNeu << "\n"
              << "addresses assigned " << e.iZugeordnet << "\n"
              << "addresses refused " << e.Uebergangen() << "\n"
              << "parcel links inserted " << e.iFlurstueckeNeu << "\n"
              << "parcel links present " << e.iFlurstueckeVorhanden << "\n"
              << "conflicts " << e.iEntscheidungen << "\n"
              << "messages " << std::exchange(iMeldungen, 0) << "\n"
              << "write seconds " << Sekunden(t1 - t0) << "\n"
              << std::flush;
    try {
      Pruefen(vorher, StandLesen(gb, true), e);
    } catch (const std::exception& x) {
      std::cerr << "database not read after the write: " << x.what() << "\n";
      return false;
    }
    return true;
  };
  bool ok = schreiben();
  if (ok && !sNochmal.empty()) {
    std::cout << "again: " << sNochmal << "\n" << std::flush;
    if (std::system(sNochmal.c_str()) != 0) std::cerr << "the command between the writes failed\n";
    for (TSchreibZeile& z : zeilen) z.Eintrag->Checked = true;
    ok = schreiben();
  }
  if (!ok) {
    gb.ADOConnection->Close();
    std::_Exit(1);
  }
  gb.ADOConnection->Close();  // the log goes into the database file
  std::_Exit(std::cout ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does.
  GrosseSeitenAnfordern(argv);
  TAufruf a;
  if (!AufrufLesen(argc, argv, a)) {
    std::cerr << kAufruf;
    return 2;
  }
  if (a.oHilfe) {
    std::cout << kAufruf;
    return 0;
  }

  // Load.
  const double t0 = Jetzt();
  TDatenquelleNASDatei quelle;
  quelle.GetNASUmgebung()->OnMeldung = [](const UString& s, bool) { std::cerr << UStringToUtf8(s) << "\n"; };
  const TALKISADVVersion version = VersionDerDatei(a.asDateien.front());
  if (!quelle.GetNASUmgebung()->RegelnLaden("ADV", version, Regelpaket(version), 0)) {
    std::cerr << "rule package not loaded: " << UStringToUtf8(Regelpaket(version)) << "\n";
    return 1;
  }
  TStringList dateien;
  for (const auto& d : a.asDateien) dateien.Add(Utf8ToUString(d));
  if (!quelle.Load(&dateien)) return 1;
  const double t1 = Jetzt();
  if (!a.sDatenbank.empty()) {
    try {
      return Schreiben(quelle, a.sDatenbank, a.iAuftrag, a.sNochmal, a.sEntscheidung);
    } catch (const std::exception& x) {  // no failure of the database ends the run unsaid
      const auto* ex = dynamic_cast<const Exception*>(&x);
      std::cerr << "error: " << (ex != nullptr ? UStringToUtf8(ex->Message()) : std::string(x.what())) << "\n";
      return 1;
    }
  }

  // Import every parcel's owners.
  TOptionen optionen;
  TObjectList eintraege(true);
  TObjectList gemarkungen(true);
  TObjectList flurstuecke(true);
  quelle.FlurstueckeGet(&flurstuecke);
  {
    TEigentuemerImportUmgebung u;
    u.obDatenquelle = &quelle;
    u.optionen = &optionen;
    u.obListEintraege = &eintraege;
    u.obListGemarkung = &gemarkungen;
    TEigentuemerImport import(u);
    import.DatenSuchen(flurstuecke, nullptr);
  }
  const double t2 = Jetzt();

  // Counted by hash: sorting the pairs' texts would cost more than some steps measured.
  struct TPaarHash {
    std::size_t operator()(const std::pair<std::u16string_view, std::u16string_view>& p) const {
      const std::hash<std::u16string_view> h;
      return h(p.first) * 31 + h(p.second);
    }
  };
  std::unordered_set<std::pair<std::u16string_view, std::u16string_view>, TPaarHash> paare;
  paare.reserve(static_cast<std::size_t>(eintraege.Count()));
  for (int i = 0; i < eintraege.Count(); ++i) {
    const auto* e = static_cast<const TEintrag*>(eintraege.Items(i));
    paare.emplace(e->FlurstueckID, e->Person->ID);
  }
  if (!a.sListe.empty()) {
    std::ofstream liste(a.sListe, std::ios::binary);
    for (int i = 0; i < eintraege.Count(); ++i) {
      const auto* e = static_cast<const TEintrag*>(eintraege.Items(i));
      liste << UStringToUtf8(e->FlurstueckID) << '\t' << UStringToUtf8(e->Person->ID) << '\t'
            << UStringToUtf8(e->AdressID) << '\t' << UStringToUtf8(e->GetName()) << '\n';
    }
    if (!liste) {
      std::cerr << "cannot write " << a.sListe << "\n";
      return 1;
    }
  }

  if (!a.sFlurstuecke.empty()) {
    std::ofstream liste(a.sFlurstuecke, std::ios::binary);
    for (int i = 0; i < eintraege.Count(); ++i) {
      const TFlurstuecksdaten& f = *static_cast<const TEintrag*>(eintraege.Items(i))->Flurstuecksdaten;
      for (const UString* w : {&f.ID, &f.Rechtswert, &f.Hochwert, &f.Flurstueckslage, &f.Baulastnr})
        liste << UStringToUtf8(*w) << '\t';
      liste << UStringToUtf8(f.Nutzungsart) << '\n';
    }
    if (!liste) {
      std::cerr << "cannot write " << a.sFlurstuecke << "\n";
      return 1;
    }
  }

  const auto sekunden = Sekunden;
  std::cout << "parcels " << flurstuecke.Count() << "\n"
            << "entries " << eintraege.Count() << "\n"
            << "owner pairs " << paare.size() << "\n"
            << "load seconds " << sekunden(t1 - t0) << "\n"
            << "import seconds " << sekunden(t2 - t1) << "\n"
            << "peak MB " << SpitzeMB() << "\n"
            << std::flush;
  // What was loaded and imported is left to the system: freeing millions of objects one by
  // one would add seconds to the run and nothing to what it measures.
  std::_Exit(std::cout ? 0 : 1);
}
