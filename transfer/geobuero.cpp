/*
 * Connects to the office database and reads its lookups and caches. On connecting it searches a
 * settings file for a UDL naming SQL Server, and otherwise falls back to an embedded database. It
 * builds SQL literals and checks values for them. Each loader runs inside Gelesen under its
 * table's name and fills a cache: addresses, jobs and their lists, address types, parcel info
 * types, the job's address assignments and its parcel rows. Accessors answer from those caches
 * through position indexes that grow with the list and are rebuilt when its first element or its
 * length shows it was replaced. VerbindungNeu bumps a counter that DatenVersion prefixes to
 * SQLite's data_version, so a state taken on an earlier connection never matches. Lesefehler turns
 * a failed read into a message naming the missing table or column, or the kind of failure.
 */
#include "transfer/geobuero.h"

#include <algorithm>
#include <filesystem>

#include "base/qvtbytestring.h"
#include "base/qvtxml.h"
#include "components/progressstatusbar.h"
#include "platform/environ.h"
#include "platform/rtl.h"
#include "platform/streams.h"

namespace {

// Ends the progress bar on every way out of a loader.
struct TProgressEnde {
  ~TProgressEnde() { StatusbarProgressEnde(); }
};

// Only A to Z are lowered, and characters such as "Ü" stay as they are. The section comparison
// still works because both sides pass through this function.
UString AsciiLower(UString s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
  return s;
}

// The value after sKey in sText: up to the first ";" at the second place or later of the
// rest (the rest cut at 25555 characters), else the whole rest. False when sKey is absent.
bool UDLWert(const UString& sText, const UString& sKey, UString& sValue) {
  // Pos is 1-based and gives 0 when the key is absent. With "Provider=SQLOLEDB.1;Data Source=s",
  // the rest after "Provider=" has its ";" at 11, so the value is "SQLOLEDB.1".
  const int p = Pos(sKey, sText);
  if (p == 0) return false;
  const UString rest = Copy(sText, p + static_cast<int>(sKey.size()), 25555);
  const int semi = Pos(u";", rest, 2);
  sValue = semi > 0 ? Copy(rest, 1, semi - 1) : rest;
  return true;
}

}  // namespace

UString ExceptionText(const std::exception& e) {
  // The platform's Exception carries its message as UString, while other exceptions convert what()
  // from UTF-8.
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return Utf8ToUString(e.what());
}

// ---- registry settings ----------------------------------------------------------------------

UString GeobueroRegistryDatei() { return EnvironXdgConfigHome() + u"/GEObuero/registry.ini"; }

// Reads the settings file as INI text. The three outputs are cleared first, so on failure they are
// empty. The result is true when the section header occurs, even without keys. Section and key
// names compare ASCII case-insensitively, values are trimmed, and a later duplicate key overrides
// an earlier one.
bool GeobueroRegistryLesen(UString& sPath, UString& sUdl, UString& sCurrentVersion) {
  sPath.clear();
  sUdl.clear();
  sCurrentVersion.clear();
  UString text;
  if (!ADOReadTextFile(GeobueroRegistryDatei(), text)) return false;
  const UString section = AsciiLower(u"Software\\HHK Datentechnik\\GEOb\u00FCro SQL");
  bool inSection = false, found = false;
  std::size_t i = 0;
  // The <= also reads a last line that has no line break. A CR LF pair yields an empty line, which
  // is skipped.
  while (i <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", i);
    if (end == UString::npos) end = text.size();
    const UString line = Trim(text.substr(i, end - i));
    i = end + 1;
    if (line.empty() || line[0] == u';' || line[0] == u'#') continue;
    if (line[0] == u'[') {
      const std::size_t close = line.rfind(u']');
      // A header without "]" ends the section, so the key lines that follow are ignored.
      inSection = close != UString::npos && AsciiLower(Trim(line.substr(1, close - 1))) == section;
      found = found || inSection;
      continue;
    }
    const std::size_t eq = line.find(u'=');
    if (!inSection || eq == UString::npos) continue;
    const UString name = AsciiLower(Trim(line.substr(0, eq)));
    const UString value = Trim(line.substr(eq + 1));
    if (name == u"path") sPath = value;
    else if (name == u"udl") sUdl = value;
    else if (name == u"currentversion") sCurrentVersion = value;
  }
  return found;
}

// ---- record classes ------------------------------------------------------------------------

UString TGBAdresse::AnzeigeText() const {
  // Joins the non-empty parts with ", ", with street and house number, and postcode and town, each
  // as one trimmed part. Kurzname "K1", PLZ "12345" and Ort "O" give "K1, 12345 O".
  UString s;
  const UString parts[] = {Kurzname, Firma, Nachname, Vorname, Trim(Strasse + u" " + Hausnr), Trim(PLZ + u" " + Ort)};
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!Trim(s).empty()) s += u", ";
    s += part;
  }
  return s;
}

UString TGBAuftrag::Auftrag() const {
  UString s = Nummer;
  if (!Abschnitt.empty()) s += u"+" + Abschnitt;
  // The number with its section is padded to 16 characters so that the texts line up. The final
  // Trim removes the padding when nothing follows: Nummer "17" and Abschnitt "2" give "17+2", then
  // twelve blanks, then " L" for Lage "L".
  if (s.size() < 16) s.append(16 - s.size(), u' ');
  for (const UString* part : {&Abschnittname, &Lage, &Betreff})
    if (!part->empty()) s += u" " + *part;
  return Trim(s);
}

// ---- TGeobuero -------------------------------------------------------------------------------

TGeobuero::TGeobuero() = default;

TGeobuero::~TGeobuero() = default;

void TGeobuero::Meldung(TGeobueroMeldung art, const UString& text) const {
  // Without a handler the message is dropped.
  if (OnMeldung) OnMeldung(art, OhneLeerenSystemtext(text));
}

// The result is true only for the two SQL Server providers, with both data source and catalog
// present. Any other provider sets DBTyp to dbtADO and gives false, and the outputs hold what was
// found up to that point.
bool TGeobuero::UDLLesen(const UString& sUDL, UString& sProvider, UString& sDataSource, UString& sCatalog) {
  sProvider.clear();
  sDataSource.clear();
  sCatalog.clear();
  if (!EnvironFileExists(sUDL)) return false;
  UString text;
  // An unreadable file counts as empty and so gives false at the check below.
  if (!ADOReadTextFile(sUDL, text)) text.clear();
  // the lines are joined: only the keywords below are looked for
  UString joined;
  joined.reserve(text.size());
  for (char16_t c : text)
    if (c != 0 && c != u'\r' && c != u'\n') joined += c;
  if (joined.empty()) return false;
  if (!UDLWert(joined, u"Provider=", sProvider)) return false;
  if (sProvider != u"SQLOLEDB.1" && sProvider != u"SQLNCLI11.1") {
    DBTyp = dbtADO;
    return false;
  }
  return UDLWert(joined, u"Data Source=", sDataSource) && UDLWert(joined, u"Initial Catalog=", sCatalog);
}

bool TGeobuero::Connect(const UString& sUDLFilename) {
  ADOConnection = OnVerbindungErzeugen ? OnVerbindungErzeugen() : std::make_unique<TADOConnection>();
  // The factory may return null, and a default connection is made then.
  if (!ADOConnection) ADOConnection = std::make_unique<TADOConnection>();
  UString sUDL = sUDLFilename;
  if (sUDL.empty()) {
    UString sPath, sUdlWert, sVersion;
    GeobueroRegistryLesen(sPath, sUdlWert, sVersion);
    // With no folder and no UDL in the settings, the embedded database is opened directly.
    if (sPath.empty() && sUdlWert.empty() && !sEingebetteteDatenbank.empty()) {
      bool oNeu = false;
      return ConnectEingebettet(sEingebetteteDatenbank, oNeu);
    }
    if (sPath.empty()) {
      Meldung(gbmVerbindung,
              u"Kein GEOb\u00FCro SQL Registryeintrag vorhanden.\r\n\r\nBitte starten Sie GEOb\u00FCro einmal \u00FCber "
              u"die rechte Maustaste \"Als Administrator ausf\u00FChren\", damit der Registryeintrag angelegt wird.");
      return false;
    }
    // The registry value ends with a delimiter; a folder named without one (as written by
    // hand into the settings file) is taken as that folder.
    if (sPath.back() != u'/' && sPath.back() != u'\\' && EnvironDirectoryExists(sPath)) sPath += PathDelim;
    // Sorted with duplicates ignored, so the settings' UDL also found in the folder counts once.
    // Without a chooser the first name in sort order wins.
    TStringList kandidaten;
    kandidaten.Duplicates = dupIgnore;
    kandidaten.SetSorted(true);
    // "Path" + "*.udl": Path names the folder with its delimiter (or a prefix of the names)
    const UString muster = sPath + u"*.udl";
    const UString ordner = ExtractFilePath(muster);
    // When Path ends in a delimiter the prefix is empty and every .udl file in the folder matches.
    // Path "C:\db\gb" takes "gb*.udl" from "C:\db\".
    const UString prefix = AsciiLower(ExtractFileName(sPath));
    std::error_code ec;
    const std::filesystem::path dir(UStringToUtf8(ordner.empty() ? UString(u".") : ordner));
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ec2;
      if (it->is_directory(ec2)) continue;
      const UString name = Utf8ToUString(it->path().filename().string());
      const UString lower = AsciiLower(name);
      // Prefix and extension compare ASCII case-insensitively, and names too short to hold both
      // are skipped.
      if (lower.size() < prefix.size() + 4 || lower.compare(0, prefix.size(), prefix) != 0 ||
          lower.compare(lower.size() - 4, 4, u".udl") != 0)
        continue;
      kandidaten.Add(ordner + name);
    }
    if (!sUdlWert.empty() && EnvironFileExists(sUdlWert)) kandidaten.Add(sUdlWert);
    if (kandidaten.Count() == 0 && !sEingebetteteDatenbank.empty()) {
      bool oNeu = false;
      return ConnectEingebettet(sEingebetteteDatenbank, oNeu);
    }
    if (kandidaten.Count() == 0) {
      Meldung(gbmVerbindung, u"Keine GEOb\u00FCro SQL Datenbank gefunden.");
      return false;
    }
    if (kandidaten.Count() == 1)
      sUDL = kandidaten[0];
    else
      sUDL = OnDatenbankWaehlen ? OnDatenbankWaehlen(kandidaten) : kandidaten[0];
    // An empty choice ends the connect with false.
    if (sUDL.empty()) return false;
  }
  if (!EnvironFileExists(sUDL)) return false;

  UString sProvider, sServer, sCatalog;
  // For other providers nothing is opened here, and the result is whatever connected state the
  // connection already has.
  if (!UDLLesen(sUDL, sProvider, sServer, sCatalog)) return ADOConnection->GetConnected();

  const UString basis = u"Provider=" + sProvider;
  const UString rest = u";Initial Catalog=" + sCatalog + u";Data Source=" + sServer + u";";
  // The logins the office databases are installed with, then the UDL's own credentials.
  const UString versuche[] = {
      basis + u";Persist Security Info=False;User Id=TERAX_2GEOb\u00FCro;" + u"Password=" +
          u"5b1f03c2-7e4a-9d16-a0c8-3f27e9b45d61" + rest,
      basis + u";Persist Security Info=False;User Id=GEOb\u00FCro;" + u"Password=" +
          u"C84A19F0-3D6B-47E2-9A05-B2E71F6C8D34" + rest,
      u"File Name=" + sUDL,
  };
  UString letzterFehler;
  // The embedded state is cleared and server and catalog are set before any attempt, so
  // Datenbankname and later reads refer to this server even when every attempt fails.
  oEingebettet = false;
  FEingebetteteDatei.clear();
  FEingebettetZiel.clear();
  FEingebettetVerweis.clear();
  oEingebettetNeu = false;
  FServer = sServer;
  FKatalog = sCatalog;
  // Invalidates the caches bound to the previous connection before the new one opens.
  VerbindungNeu();
  // The connection strings are tried in order and the first that connects wins. Each failure
  // overwrites letzterFehler, so the message shows the last one.
  for (const auto& versuch : versuche) {
    try {
      ADOConnection->SetConnected(false);
      ADOConnection->SetConnectionString(versuch);
      ADOConnection->SetConnected(true);
      return ADOConnection->GetConnected();
    } catch (const Exception& e) {
      letzterFehler = e.Message();
    }
  }
  Meldung(gbmVerbindung,
          u"Die Verbindung zur GEOb\u00FCro-Datenbank \"" + sCatalog + u"\" auf dem Server \"" + sServer +
              u"\" konnte nicht hergestellt werden.\r\n\r\n" +
              u"Bitte starten Sie GEOb\u00FCro einmal als Administrator und probieren Sie danach erneut eine "
              u"Verbindung mit Eignerbr\u00FCcke aufzubauen." +
              u"\r\n\r\n" +
              u"Sollte der Fehler danach erneut auftreten, f\u00FChren Sie bitte das Programm \"GBDBBenutzer.exe\" "
              u"auf dem Server aus! Mehr Informationen dazu, finden Sie in der Hilfe von Eignerbr\u00FCcke." +
              u"\r\n\r\n" + u"Die Fehlermeldung des Systems lautet:\r\n" + letzterFehler);
  return false;
}

void TGeobuero::VerbindungNeu() {
  // The counter enters DatenVersion, so no version string from an older connection can equal a new
  // one.
  ++FVerbindung;
  sZuordnungenStand.clear();
  if (FKontoIDs) FKontoIDs->clear();
  // When a job's assignments are loaded, its parcel rows are marked to be read again on the next
  // FlurstueckszeileVorhanden.
  if (FZuordnungenAuftrag) {
    FFlurstueckszeilen.clear();
    FFlurstueckszeilenOffen = FZuordnungenAuftrag;
    FFlurstueckszeilenUnbekannt = false;
  }
}

UString TGeobuero::Gekuerzt(const UString& s, int n) {
  // A negative n counts as 0.
  std::size_t laenge = std::min(s.size(), static_cast<std::size_t>(std::max(n, 0)));
  // a high surrogate whose partner would be cut off goes with it
  if (laenge > 0 && laenge < s.size() && s[laenge - 1] >= 0xD800 && s[laenge - 1] <= 0xDBFF) --laenge;
  return s.substr(0, laenge);
}

UString TGeobuero::SQLStringValue(const UString& s1, int n, bool oNull, bool oUnicode) {
  if (s1.empty()) return oNull ? u"NULL" : u"''";
  // The value is cut before quotes are doubled, so n counts characters of the value: "a'bc" with n
  // = 3 gives 'a''b'. The N prefix marks a Unicode literal on SQL Server.
  return (oUnicode ? u"N'" : u"'") + StringReplace(Gekuerzt(s1, n), u"'", u"''", rfReplaceAll) + u"'";
}

UString TGeobuero::SQLText(const UString& s1, int n, bool oNull) const {
  return SQLStringValue(s1, n, oNull, IstSQLServer(ADOConnection.get()));
}

bool TGeobuero::IstSQLServer(const TADOConnection* c) {
  if (c == nullptr || c->IsSQLite()) return false;
  UString verbindung = c->GetConnectionString();
  UString datei;
  // A "File Name" connection string is replaced by the content of the UDL file it names, and the
  // provider is looked up there.
  if (ADOConnectionStringValue(verbindung, u"File Name", datei)) verbindung = ADOReadUDLFile(datei);
  UString provider;
  if (!ADOConnectionStringValue(verbindung, u"Provider", provider)) return false;
  const UString p = AsciiLower(provider);
  return p.rfind(u"sqloledb", 0) == 0 || p.rfind(u"sqlncli", 0) == 0;
}

bool TGeobuero::IstGanzzahl(const UString& s) {
  const std::size_t start = (!s.empty() && s[0] == u'-') ? 1 : 0;
  // An optional minus followed by 1 to 18 digits, which always fits in 64 bits. "-", "+5" and " 5"
  // fail, while leading zeros pass.
  if (s.size() <= start || s.size() - start > 18) return false;
  for (std::size_t i = start; i < s.size(); ++i)
    if (s[i] < u'0' || s[i] > u'9') return false;
  return true;
}

bool TGeobuero::IstDatum(const UString& s) {
  if (s.size() != 10 || s[2] != u'.' || s[5] != u'.') return false;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (s[i] < u'0' || s[i] > u'9') return false;
  const int d = (s[0] - u'0') * 10 + (s[1] - u'0');
  const int m = (s[3] - u'0') * 10 + (s[4] - u'0');
  const int y = (s[6] - u'0') * 1000 + (s[7] - u'0') * 100 + (s[8] - u'0') * 10 + (s[9] - u'0');
  // Year 0000, month 00 or 13 and day 00 fail, and the month table with the leap rule bounds the
  // day: "29.02.2000" passes and "29.02.1900" fails.
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static const int tage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool schalt = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= tage[m - 1] + (m == 2 && schalt ? 1 : 0);
}

UString TGeobuero::EinfuegenMitID(TADOConnection& c, const UString& sInsert) {
  UString sql = sInsert;
  while (!sql.empty() && (sql.back() <= u' ' || sql.back() == u';')) sql.pop_back();
  if (IstSQLServer(&c)) {
    // one batch: SCOPE_IDENTITY belongs to the scope of the insert
    TADOQuery q(&c);
    // NOCOUNT keeps the insert's row count from coming back as a result of its own, so Open
    // reaches the SELECT.
    q.SQL = u"SET NOCOUNT ON; " + sql + u"; SELECT CAST(SCOPE_IDENTITY() AS INT) AS ID;";
    q.Open();
    return (q.Eof() || q.Fields(0).IsNull()) ? UString() : q.Fields(0).AsString();
  }
  c.Execute(sql + u";");
  // Connections that are neither SQL Server nor SQLite run the insert but yield no id.
  if (!c.IsSQLite()) return UString();
  TADOQuery q(&c);
  q.SQL = u"SELECT last_insert_rowid();";
  q.Open();
  return (q.Eof() || q.Fields(0).IsNull()) ? UString() : q.Fields(0).AsString();
}

UString TGeobuero::SQLDateTimeValue(const UString& sDateString) const {
  const UString& s = sDateString;
  // Anything but a valid "dd.mm.yyyy" becomes NULL. "24.12.2020" becomes '2020-12-24' under dbtADO
  // and '20201224' otherwise.
  if (!IstDatum(s)) return u"NULL";
  const UString yyyy = s.substr(6, 4), mm = s.substr(3, 2), dd = s.substr(0, 2);
  if (DBTyp == dbtADO) return SQLStringValue(yyyy + u"-" + mm + u"-" + dd, 10, true);
  return SQLStringValue(yyyy + mm + dd, 8, true);
}

bool TGeobuero::FeldPruefung(const UString& sTabelle, const UString& sFeld) {
  try {
    TADOQuery q(ADOConnection.get());
    // Any error, a missing table included, gives false.
    q.SQL = u"SELECT TOP 1 * FROM " + sTabelle + u";";
    q.Open();
    return q.FindField(sFeld) != nullptr;
  } catch (...) {
    return false;
  }
}

// ---- single values ---------------------------------------------------------------------------

bool TGeobuero::GetGBKontoID(const UString& S, UString& sErg) {
  sErg.clear();
  const UString s = Trim(S);
  if (s.empty()) return false;
  // While the cache is on it also holds names that were not found (an empty id), so a repeated
  // unknown name does not query again. A failed query is reported and not cached.
  if (FKontoIDs)
    if (const auto it = FKontoIDs->find(s); it != FKontoIDs->end()) {
      sErg = it->second;
      return !sErg.empty();
    }
  try {
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT ID FROM GBKonto WHERE (Kurzname=" + SQLText(s, 8, true) + u");";
    q.Open();
    if (!q.Eof()) sErg = IntToStr(q.FieldByName(u"ID").AsInteger());
    if (FKontoIDs) FKontoIDs->emplace(s, sErg);
  } catch (const std::exception& e) {
    Meldung(gbmFehler, u"Fehler beim Lesen der Tabelle GBKonto." + kSystemFehler + ExceptionText(e));
    sErg.clear();
  }
  return !sErg.empty();
}

void TGeobuero::KontoIDsMerken(bool oMerken) {
  // Turning the cache on always starts an empty one.
  if (oMerken)
    FKontoIDs.emplace();
  else
    FKontoIDs.reset();
}

bool TGeobuero::GetTitel(TStringList* obList) {
  if (obList == nullptr) return false;
  TADOQuery q(ADOConnection.get());
  q.SQL = u"SELECT Name FROM GBTitel;";
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const UString name = q.Fields(0).AsString();
    if (!name.empty()) obList->Add(name);
  }
  // The result counts entries the list already held, and errors of the query propagate to the
  // caller.
  return obList->Count() > 0;
}

UString TGeobuero::GetTitelName(const UString& sTitelID) {
  // Only an integer id goes into the SQL text.
  if (!IstGanzzahl(sTitelID)) return UString();
  TADOQuery q(ADOConnection.get());
  q.SQL = u"SELECT Name FROM GBTitel WHERE ID=" + sTitelID + u";";
  q.Open();
  return q.Eof() ? UString() : q.Fields(0).AsString();
}

bool TGeobuero::GetTitelID(const UString& S, UString& sErg) {
  sErg.clear();
  const UString s = Trim(S);
  if (s.empty()) return false;
  const UString literal = SQLText(s, 48, true);
  const UString select = u"SELECT ID FROM GBTitel WHERE (Name=" + literal + u");";
  // When the name is missing it is inserted and the same SELECT is run again to read the new id.
  // Errors are swallowed, and the result is false then.
  try {
    TADOQuery q(ADOConnection.get());
    q.SQL = select;
    q.Open();
    if (!q.Eof()) sErg = q.Fields(0).AsString();
    if (sErg.empty()) {
      ADOConnection->Execute(u"INSERT INTO GBTitel (Name) VALUES (" + literal + u");");
      q.Open();
      if (!q.Eof()) sErg = q.Fields(0).AsString();
    }
  } catch (...) {
  }
  return !sErg.empty();
}

// The forms of a district key tried in turn: the trimmed key; when it is longer than four,
// characters 3 to 6 of the input and the last four; then that text without leading zeros, keeping
// one digit. "120034" gives "120034", "0034" and "34", and "0000" ends as "0".
std::vector<UString> GemarkungsSchluesselFormen(const UString& sGemarkungsNr) {
  std::vector<UString> formen;
  if (sGemarkungsNr.empty()) return formen;
  UString t = Trim(sGemarkungsNr);
  formen.push_back(t);
  if (t.size() > 4) {
    formen.push_back(Copy(sGemarkungsNr, 3, 4));
    t = Copy(t, static_cast<int>(t.size()) - 3, 4);
  }
  if (!t.empty() && t[0] == u'0') {
    std::size_t n = 0;
    while (n + 1 < t.size() && t[n] == u'0') ++n;
    formen.push_back(t.substr(n));
  }
  return formen;
}

UString TGeobuero::GetGemarkungsID(const UString& sGemarkungsNr) {
  try {
    TADOQuery q(ADOConnection.get());
    // An empty key is compared as '' instead of NULL, cut to eight characters.
    q.SQL = u"SELECT ID FROM GBGemarkung WHERE Schl\u00FCssel=" + SQLText(sGemarkungsNr, 8, false) + u";";
    q.Open();
    if (q.Eof() || q.Fields(0).IsNull()) return UString();
    return q.Fields(0).AsString();
  } catch (const std::exception& e) {
    Meldung(gbmFehler, u"Fehler bei der Suche nach dem Gemarkungschl\u00FCssel \"" + sGemarkungsNr +
                           u"\" in der Tabelle GBGemarkung." + kSystemFehler + ExceptionText(e));
    return UString();
  }
}

UString TGeobuero::GetGemeindeID(const UString& sGemeinde) {
  try {
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT ID FROM GBGemarkungsGemeinde WHERE Name = " + SQLText(sGemeinde, 100, false) + u";";
    q.Open();
    if (q.Eof() || q.Fields(0).IsNull()) return UString();
    return q.Fields(0).AsString();
  } catch (const std::exception& e) {
    Meldung(gbmFehler, u"Es ist ein Fehler beim Abfragen der GemeindeID aufgetreten." + kSystemFehler + ExceptionText(e));
    return UString();
  }
}

// ---- one address -----------------------------------------------------------------------------

bool TGeobuero::LadeAdresse(const UString& sAdressID, UString& sStrasse, UString& sHausnr, UString& sPLZ,
                            UString& sOrt, UString& sPostfachPLZ, UString& sPostfach) {
  if (!IstGanzzahl(sAdressID)) return false;
  try {
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT PLZ, Ort, Strasse, Hausnr, PostfachPLZ, Postfach FROM GBAdresse WHERE (GBAdresse.ID = " +
            sAdressID + u" );";
    q.Open();
    if (q.Eof()) return false;
    sPLZ = q.FieldByName(u"PLZ").AsString();
    sOrt = q.FieldByName(u"Ort").AsString();
    sStrasse = q.FieldByName(u"Strasse").AsString();
    sHausnr = q.FieldByName(u"Hausnr").AsString();
    sPostfachPLZ = q.FieldByName(u"PostfachPLZ").AsString();
    sPostfach = q.FieldByName(u"Postfach").AsString();
    return true;
  } catch (const std::exception& e) {
    Meldung(gbmFehler, u"Fehler beim Abfragen der Adressdaten." + kSystemFehler + ExceptionText(e));
    return false;
  }
}

UString TGeobuero::GebDatumLesen(const UString& s) const {
  if (s.empty() || DBTyp == dbtADO) return s;
  // "yyyy-mm-dd..." -> "dd.mm.yyyy"
  return Copy(s, 9, 2) + u"." + Copy(s, 6, 2) + u"." + Copy(s, 1, 4);
}

bool TGeobuero::LadePerson(const UString& sAdressID, UString& sAnrede, UString& sFirma, UString& sTitel,
                           UString& sVorname, UString& sNachname, UString& sGebName, UString& sAbteilung,
                           UString& sGebDatum, UString& sAnrede2, UString& sTitel2, UString& sVorname2,
                           UString& sNachname2) {
  if (!IstGanzzahl(sAdressID)) return false;
  try {
    TADOQuery q(ADOConnection.get());
    // The reads below use the positions of this select list. [#Titel#Titel2] holds a title id,
    // which GetTitelName turns into a name; a non-integer value gives an empty one.
    q.SQL = u"SELECT Anrede, Firma, [#PAnrede], [#PAnrede#PAnrede2], GBTitel.Name, [#Titel#Titel2], Vorname, "
            u"Vorname2, Nachname, Nachname2, GebName, Abteilung, GebDatum FROM GBAdresse LEFT JOIN GBTITEL ON "
            u"GBTitel.ID=GBAdresse.[#Titel] WHERE GBAdresse.ID=" +
            sAdressID + u";";
    q.Open();
    if (q.Eof()) return false;
    // A NULL salutation (a company, a stored address without one) stays empty.
    auto anrede = [](const TField& f) -> UString {
      if (f.IsNull()) return UString();
      const int v = f.AsInteger();
      // 0 gives "Herr" and 1 gives "Frau", and any other value gives empty. The text column Anrede
      // at position 0 is not read here.
      return v == 0 ? UString(u"Herr") : v == 1 ? UString(u"Frau") : UString();
    };
    sAnrede = anrede(q.Fields(2));
    sAnrede2 = anrede(q.Fields(3));
    sFirma = q.Fields(1).AsString();
    sTitel = q.Fields(4).AsString();
    const UString titel2 = q.Fields(5).AsString();
    sVorname = q.Fields(6).AsString();
    sVorname2 = q.Fields(7).AsString();
    sNachname = q.Fields(8).AsString();
    sNachname2 = q.Fields(9).AsString();
    sGebName = q.Fields(10).AsString();
    sAbteilung = q.Fields(11).AsString();
    sGebDatum = GebDatumLesen(q.Fields(12).AsString());
    sTitel2 = GetTitelName(titel2);
    return true;
  } catch (const std::exception& e) {
    Meldung(gbmFehler, u"Fehler beim Abfragen der Personendaten." + kSystemFehler + ExceptionText(e));
    return false;
  }
}

bool TGeobuero::LadeKontaktdaten(const UString& sAdressID, TStringList* obTelefon, TStringList* obHandy,
                                 TStringList* obFax, TStringList* obEmail, TStringList* obWeb) {
  if (!IstGanzzahl(sAdressID)) return false;
  try {
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT Typ, Wert FROM GBAdresseKommunikation WHERE [#Adresse]=" + sAdressID + u";";
    q.Open();
    const bool gefunden = !q.Eof();
    // Typ 0 to 4 selects telephone, mobile, fax, email and web in this order. A type out of range
    // or without a list is skipped.
    TStringList* listen[] = {obTelefon, obHandy, obFax, obEmail, obWeb};
    for (; !q.Eof(); q.Next()) {
      if (q.FieldByName(u"Wert").IsNull()) continue;
      const int typ = q.FieldByName(u"Typ").AsInteger();
      if (typ < 0 || typ > 4 || listen[typ] == nullptr) continue;
      listen[typ]->Add(q.FieldByName(u"Wert").AsString());
    }
    // True when the address has any row, even if every row was skipped.
    return gefunden;
  } catch (const std::exception& e) {
    Meldung(gbmFehler, u"Fehler beim Abfragen der Adressdaten." + kSystemFehler + ExceptionText(e));
    return false;
  }
}

// ---- caches ----------------------------------------------------------------------------------

void TGeobuero::LadeWortIndexEinstellungen() {
  Gelesen(u"GBParameter", [&] {
    // The defaults, word length 8 and an empty duplicates list, stand whenever the parameter or
    // its XML is missing.
    obDublettenList->Clear();
    iLaengeWortindex = 8;
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT Name, Wert FROM GBParameter WHERE (Name='gbeinstellungen');";
    q.Open();
    if (q.Eof()) return;
    TQVTXML xml;
    if (!xml.XMLFromString(q.FieldByName(u"Wert").AsAnsiString())) return;
    TQVTXMLElement* root = xml.GetRoot();
    int laenge = 0;
    if (root->ChildValueGetInteger("AdressenWortIndexL\xE4nge", laenge)) iLaengeWortindex = laenge;
    UString dubletten;
    if (root->ChildValueGet("Dubletten", dubletten)) {
      dubletten = Trim(dubletten);
      if (dubletten.empty()) return;
      int p;
      // Each space ends a name, and the Trim of the rest absorbs repeated blanks: "ab  cd" gives
      // "ab" and "cd".
      while ((p = Pos(u" ", dubletten)) > 0) {
        obDublettenList->Add(Copy(dubletten, 1, p - 1));
        dubletten = Trim(Copy(dubletten, p, static_cast<int>(dubletten.size())));
      }
      obDublettenList->Add(dubletten);
    }
  });
}

void TGeobuero::LadeAdresstypen() {
  Gelesen(u"GBAdresstyp", [&] {
    Adresstypen.clear();
    TADOQuery q(ADOConnection.get());
    // Only types with a positive Sortierung are read, ordered by it and then by name.
    q.SQL = u"SELECT ID, Kurzname, Name FROM GBAdresstyp WHERE Sortierung>0 ORDER BY Sortierung, Name;";
    q.Open();
    TProgressEnde ende;
    StatusbarProgressBeginn(u"Lade Adresstypen...", q.RecordCount());
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
      Adresstypen.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsString()});
      StatusbarProgressSchritt(i + 1);
    }
  });
}

void TGeobuero::LadeFlurstuecksinfotypen() {
  Gelesen(u"GBFlurst\u00FCcksinfo", [&] {
    Flurstuecksinfotypen.clear();
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT ID, Kurzname, Name FROM GBFlurst\u00FCcksinfo;";
    q.Open();
    TProgressEnde ende;
    StatusbarProgressBeginn(u"Lade Flurst\u00FCcksinformationen...", q.RecordCount());
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
      Flurstuecksinfotypen.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsString()});
      StatusbarProgressSchritt(i + 1);
    }
  });
}

bool TGeobuero::LadeAuftraege() {
  obGBAuftraege.clear();
  obGBAuftragslisten.clear();
  // Declared outside both loaders, so the progress bar ends after the lists as well as after the
  // jobs.
  TProgressEnde ende;
  Gelesen(u"GBAuftrag", [&] {
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT ID, Nummer, Abschnitt, Abschnittname, Lage, Betreff, Rechtswert, Hochwert FROM GBAuftrag "
            u"WHERE archiviert=0 ORDER BY Nummer;";
    q.Open();
    StatusbarProgressBeginn(u"Lade Auftr\u00E4ge...", q.RecordCount());
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
      auto a = std::make_unique<TGBAuftrag>();
      a->AuftragsID = q.FieldByName(u"ID").AsInteger();
      a->Nummer = Trim(q.FieldByName(u"Nummer").AsString());
      a->Abschnitt = Trim(q.FieldByName(u"Abschnitt").AsString());
      a->Abschnittname = Trim(q.FieldByName(u"Abschnittname").AsString());
      a->Lage = Trim(q.FieldByName(u"Lage").AsString());
      a->Betreff = Trim(q.FieldByName(u"Betreff").AsString());
      a->Rechtswert = Trim(q.FieldByName(u"Rechtswert").AsString());
      a->Hochwert = Trim(q.FieldByName(u"Hochwert").AsString());
      obGBAuftraege.push_back(std::move(a));
      if ((i + 1) % 100 == 0) StatusbarProgressSchritt(i + 1);
    }
  });
  // the jobs stay when their lists cannot be read
  Gelesen(u"GBAuftragsliste", [&] {
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT GBAuftragsliste.ID, GBAuftragsliste.Name, GBAuftragAuftragsliste.[#Auftrag] FROM "
            u"GBAuftragAuftragsliste INNER JOIN GBAuftragsliste ON GBAuftragAuftragsliste.[#Auftragsliste]= "
            u"GBAuftragsliste.ID ORDER BY GBAuftragAuftragsliste.[#Auftragsliste];";
    q.Open();
    StatusbarProgressBeginn(u"Lade Auftragsliste...", q.RecordCount());
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
      if (q.Fields(0).IsNull()) continue;
      const int id = q.Fields(0).AsInteger();
      TGBAuftragsListe* liste = nullptr;
      // Lists are found by a linear search through those built so far, and a list's name is taken
      // from its first row.
      for (auto& l : obGBAuftragslisten)
        if (l->AuftragsListeID == id) liste = l.get();
      if (liste == nullptr) {
        auto neu = std::make_unique<TGBAuftragsListe>();
        neu->AuftragsListeID = id;
        if (!q.Fields(1).IsNull()) neu->AuftragsListeName = q.Fields(1).AsString();
        liste = neu.get();
        obGBAuftragslisten.push_back(std::move(neu));
      }
      if (!q.Fields(2).IsNull()) liste->Auftraege->Add(q.Fields(2).AsString());
      if ((i + 1) % 100 == 0) StatusbarProgressSchritt(i + 1);
    }
  });
  // True when at least one job that is not archived was read, whatever became of the lists.
  return !obGBAuftraege.empty();
}

namespace {

// The address cache's query of GBAdresse with the title's name; sBedingung: what follows WHERE
// (empty: every address).
UString AdressAbfrage(const UString& sBedingung) {
  // Ordering by ID keeps the cache's last address the highest id, which LadeGBAdressen relies on
  // to read only newer rows.
  return u"SELECT GBAdresse.*,GBTitel.Name FROM GBAdresse LEFT JOIN GBTITEL ON GBTitel.ID = GBAdresse.[#Titel] " +
         (sBedingung.empty() ? UString() : u"WHERE " + sBedingung + u" ") + u"ORDER BY GBAdresse.ID;";
}

}  // namespace

namespace {

// The columns AdresseAusZeile reads.
const char16_t* const kAdressSpalten[] = {u"ID",       u"Kurzname", u"Firma",      u"Name",        u"Vorname",
                                          u"Vorname2", u"Nachname", u"Nachname2",  u"Strasse",     u"PLZ",
                                          u"Ort",      u"Postfach", u"PostfachPLZ", u"PostfachOrt", u"Hausnr",
                                          u"GebName",  u"#PAnrede", u"Anrede",     u"GebDatum"};

}  // namespace

void TGeobuero::AdresseAusZeile(TADOQuery& q, TGBAdresse& a) const {
  auto text = [&q](const char16_t* name) { return q.FieldByName(name).AsString(); };
  a.ID = text(u"ID");
  a.Kurzname = text(u"Kurzname");
  a.Firma = text(u"Firma");
  a.Titel = text(u"Name");
  a.Vorname = text(u"Vorname");
  a.Vorname2 = text(u"Vorname2");
  a.Nachname = text(u"Nachname");
  a.Nachname2 = text(u"Nachname2");
  a.Strasse = text(u"Strasse");
  a.PLZ = text(u"PLZ");
  a.Ort = text(u"Ort");
  a.Postfach = text(u"Postfach");
  a.PostfachPLZ = text(u"PostfachPLZ");
  a.PostfachOrt = text(u"PostfachOrt");
  a.Hausnr = text(u"Hausnr");
  a.GebName = text(u"GebName");
  TField& panrede = q.FieldByName(u"#PAnrede");
  const int pa = panrede.IsNull() ? -1 : panrede.AsInteger();
  // "#PAnrede" 0 and 1 give the fixed forms, and NULL or any other value takes the text column
  // Anrede.
  a.PAnrede = pa == 0 ? UString(u"Herr") : pa == 1 ? UString(u"Frau") : text(u"Anrede");
  a.GebDatum = GebDatumLesen(text(u"GebDatum"));
}

void TGeobuero::LadeGBAdressen() {
  Gelesen(u"GBAdresse", [&] {
    UString sql = AdressAbfrage(UString());
    // The first load creates the list and drops the index. Later loads append only rows above the
    // last cached id, so rows changed or deleted meanwhile stay as cached.
    if (!obListGBAdresse) {
      AdressIndex.Verwerfen();
      obListGBAdresse = std::make_unique<std::vector<std::unique_ptr<TGBAdresse>>>();
    } else if (!obListGBAdresse->empty()) {
      int letzte = 0;
      // A non-numeric last id leaves the full query, which appends every address again.
      if (TryStrToInt(obListGBAdresse->back()->ID, letzte)) sql = AdressAbfrage(u"GBAdresse.ID>" + IntToStr(letzte));
    }
    TADOQuery q(ADOConnection.get());
    q.SQL = sql;
    q.Open();
    // a column the schema lacks is told also while the table has no row
    for (const char16_t* spalte : kAdressSpalten) q.FieldByName(spalte);
    TProgressEnde ende;
    StatusbarProgressBeginn(u"Lade Adressen...", q.RecordCount());
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
      auto a = std::make_unique<TGBAdresse>();
      AdresseAusZeile(q, *a);
      obListGBAdresse->push_back(std::move(a));
      if ((i + 1) % 100 == 0) StatusbarProgressSchritt(i + 1);
    }
  });
}

TGeobuero::TNeuGelesen TGeobuero::AdresseNeuLesen(TGBAdresse& adresse) {
  // The result is nglFehler for a non-integer id or a failed read, and nglFehlt when the row is
  // gone.
  if (!IstGanzzahl(adresse.ID)) return nglFehler;
  TGBAdresse gelesen;
  try {
    TADOQuery q(ADOConnection.get());
    q.SQL = AdressAbfrage(u"GBAdresse.ID=" + adresse.ID);
    q.Open();
    if (q.Eof()) return nglFehlt;
    AdresseAusZeile(q, gelesen);
  } catch (const std::exception&) {
    return nglFehler;
  }
  // The matching's codes and lookup follow the names and the postal address.
  auto schluessel = [](const TGBAdresse& a) {
    return std::vector<UString>{a.Vorname, a.Nachname, a.Firma, a.Vorname2, a.Nachname2,
                                a.Ort,     a.PLZ,      a.Strasse, a.Hausnr};
  };
  // Changed names or postal parts make the phonetic codes and the index stale, so they are
  // cleared. Otherwise the codes carry over to the fresh record.
  if (schluessel(gelesen) != schluessel(adresse)) {
    adresse.SoundExName.clear();
    adresse.SoundExShortName.clear();
    AdressIndex.Verwerfen();
  }
  gelesen.ID = adresse.ID;  // as the cache holds it
  gelesen.SoundExName = adresse.SoundExName;
  gelesen.SoundExShortName = adresse.SoundExShortName;
  adresse = std::move(gelesen);
  return nglGelesen;
}

void TGeobuero::LadeGBAuftragAdressen(int iAuftragID) {
  Gelesen(u"GBAuftragAdresse", [&] {
    // Every cache derived from the assignments is reset first, so a failure part-way leaves them
    // empty.
    obGBAuftragAdresseList.clear();
    FZuordnungenAuftrag.reset();
    FZuordnungen = {};
    FPersonen = {};
    FPersonenAllerAuftraege.clear();
    FFlurstueckszeilen.clear();
    FFlurstueckszeilenOffen.reset();
    FFlurstueckszeilenUnbekannt = false;
    oAuftragAdresseGMLID = false;
    // Taken before the rows, so that a commit meanwhile makes it differ; kept only once every
    // row is in: after a failed load no write may trust what was loaded.
    sZuordnungenStand.clear();
    const UString stand = DatenVersion();
    TADOQuery q(ADOConnection.get());
    q.SQL = u"SELECT * FROM GBAuftragAdresse WHERE [#Auftrag]=" + IntToStr(iAuftragID) + u";";
    q.Open();
    TProgressEnde ende;
    StatusbarProgressBeginn(u"Lade Adresszuordnungen...", q.RecordCount());
    // The required columns are touched so that a missing one fails even when the job has no rows.
    // GMLID and ONR are optional.
    for (const char16_t* spalte : {u"#Adresstyp", u"#Auftrag", u"#Adresse", u"Bemerkung"}) q.FieldByName(spalte);
    TField* gmlid = q.FindField(u"GMLID");
    TField* onr = q.FindField(u"ONR");
    oAuftragAdresseGMLID = gmlid != nullptr;
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
      auto z = std::make_unique<TGBAuftragAdresse>();
      TField& typ = q.FieldByName(u"#Adresstyp");
      z->AdresstypNull = typ.IsNull();
      z->Adresstyp = typ.AsInteger();
      z->Auftrag = q.FieldByName(u"#Auftrag").AsInteger();
      z->Adresse = q.FieldByName(u"#Adresse").AsInteger();
      z->Bemerkung = q.FieldByName(u"Bemerkung").AsString();
      if (gmlid != nullptr) z->GMLID = gmlid->AsString();
      if (onr != nullptr) z->ONR = onr->AsString();
      obGBAuftragAdresseList.push_back(std::move(z));
      if ((i + 1) % 100 == 0) StatusbarProgressSchritt(i + 1);
    }
    q.Close();
    // Person identifiers across every job are read only when the table has a GMLID column.
    if (oAuftragAdresseGMLID) PersonenAllerAuftraegeLaden(q);
    FFlurstueckszeilenOffen = iAuftragID;  // read when first asked for: a write reloads often
    FZuordnungenAuftrag = iAuftragID;
    sZuordnungenStand = stand;
  });
}

// The person identifiers of every job: read once here, not per entry.
void TGeobuero::PersonenAllerAuftraegeLaden(TADOQuery& q) {
  q.SQL = u"SELECT [#Adresse], GMLID FROM GBAuftragAdresse WHERE GMLID IS NOT NULL AND GMLID <> '';";
  q.Open();
  for (; !q.Eof(); q.Next()) {
    if (q.Fields(0).IsNull()) continue;
    const int adresse = q.Fields(0).AsInteger();
    // Addresses are collected per identifier without duplicates. EinzigeAdresse later yields one
    // only when there is exactly one.
    std::vector<int>& adressen = FPersonenAllerAuftraege[q.Fields(1).AsString()];
    if (std::find(adressen.begin(), adressen.end(), adresse) == adressen.end()) adressen.push_back(adresse);
  }
  q.Close();
}

namespace {

// The lengths of the columns of GBAuftragGemarkung that tell a parcel, as the write cuts them.
constexpr int kLaengeFlur = 16;
constexpr int kLaengeFlurstueck = 64;
constexpr int kLaengeGMLID = 32;

// The key of a parcel row of an address: its parts joined by a control character that no id,
// key or number holds.
UString FlurstueckszeilenSchluessel(std::initializer_list<UString> teile) {
  UString s;
  for (const UString& t : teile) {
    // Parts are separated by 0x1F: {"5", "X"} gives "5", 0x1F, "X".
    if (!s.empty()) s += u'\x1F';
    s += t;
  }
  return s;
}

}  // namespace

// The job's parcel rows with their district's key, for FlurstueckszeileVorhanden: asked for every
// entry of a long list, they are answered from memory.
void TGeobuero::FlurstueckszeilenLaden(int iAuftragID) const {
  TADOQuery q(ADOConnection.get());
  // only the columns that tell a parcel (a job may hold a few hundred thousand rows); GMLID is
  // an optional column
  q.SQL = u"SELECT TOP 1 * FROM GBAuftragGemarkung;";
  // A single row is opened only to see whether the optional GMLID column exists.
  q.Open();
  const bool oGMLID = q.FindField(u"GMLID") != nullptr;
  q.Close();
  q.SQL = u"SELECT z.[#Adresse], z.Flur, z.Flurst\u00FCck, g.Schl\u00FCssel AS GemarkungsSchluessel" +
          UString(oGMLID ? u", z.GMLID" : u"") +
          u" FROM GBAuftragGemarkung z LEFT JOIN GBGemarkung g ON g.ID = z.[#Gemarkung] WHERE z.[#Auftrag]=" +
          IntToStr(iAuftragID) + u" AND z.[#Adresse] IS NOT NULL;";
  q.Open();
  TField* gmlid = q.FindField(u"GMLID");
  TField& adresse = q.FieldByName(u"#Adresse");
  TField& flur = q.FieldByName(u"Flur");
  TField& flurstueck = q.FieldByName(u"Flurst\u00FCck");
  TField& schluessel = q.FieldByName(u"GemarkungsSchluessel");
  for (; !q.Eof(); q.Next()) {
    const UString id = IntToStr(adresse.AsInteger());
    // A row with a GMLID is keyed by address and GMLID alone. Other rows are keyed by address,
    // trimmed district key, Flur and parcel. Rows with neither GMLID nor district are not kept.
    if (gmlid != nullptr && !gmlid->AsString().empty())
      FFlurstueckszeilen.insert(FlurstueckszeilenSchluessel({id, gmlid->AsString()}));
    else if (!schluessel.IsNull())
      FFlurstueckszeilen.insert(
          FlurstueckszeilenSchluessel({id, Trim(schluessel.AsString()), flur.AsString(), flurstueck.AsString()}));
  }
  q.Close();
}

// ---- failed reads ----------------------------------------------------------------------------

UString TGeobuero::Datenbankname() const {
  // The embedded file is named first. On SQLite without a catalog, the connection string's Data
  // Source or Database is named, then catalog and server.
  UString datei = FEingebetteteDatei;
  if (datei.empty() && FKatalog.empty() && ADOConnection && ADOConnection->IsSQLite()) {
    const UString& verbindung = ADOConnection->GetConnectionString();
    if (!ADOConnectionStringValue(verbindung, u"Data Source", datei)) ADOConnectionStringValue(verbindung, u"Database", datei);
  }
  if (!datei.empty()) return u"die Datei \"" + datei + u"\"";
  if (!FKatalog.empty() || !FServer.empty())
    return u"die Datenbank \"" + FKatalog + u"\" auf dem Server \"" + FServer + u"\"";
  return u"die GEOb\u00FCro-Datenbank";
}

namespace {

// The name after sVor in the text, up to a blank, ",", ";", ")" or the end; empty when absent.
UString NameNach(const UString& text, const UString& sVor) {
  // Only the first occurrence of sVor counts. "Invalid column name 'GMLID'" gives "GMLID" once the
  // quotes are stripped.
  const std::size_t p = text.find(sVor);
  if (p == UString::npos) return UString();
  std::size_t e = p + sVor.size();
  while (e < text.size() && text[e] != u' ' && text[e] != u',' && text[e] != u';' && text[e] != u')' &&
         text[e] != u'\r' && text[e] != u'\n')
    ++e;
  UString name = text.substr(p + sVor.size(), e - p - sVor.size());
  // brackets or quotes around it
  while (!name.empty() && (name.front() == u'[' || name.front() == u'"' || name.front() == u'\'')) name.erase(0, 1);
  while (!name.empty() && (name.back() == u']' || name.back() == u'"' || name.back() == u'\'')) name.pop_back();
  return name;
}

}  // namespace

EGeobueroLesefehler TGeobuero::Lesefehler(const UString& sTabelle, const std::exception& e,
                                          unsigned iFehlerVorher) const {
  // A read error built before passes through unchanged, so nested loaders report the innermost
  // table.
  if (auto* schon = dynamic_cast<const EGeobueroLesefehler*>(&e)) return *schon;
  const UString text = ExceptionText(e);
  UString tabelle = sTabelle;
  // a column the query names (SQLite: "no such column: T.S"; SQL Server: "Invalid column name 'S'")
  // or one the read looks up in its rows ("S: Feld nicht gefunden")
  UString spalte = NameNach(text, u"no such column: ");
  if (spalte.empty()) spalte = NameNach(text, u"Invalid column name ");
  const UString nichtGefunden = u": Feld nicht gefunden";
  if (spalte.empty() && text.size() > nichtGefunden.size() &&
      text.compare(text.size() - nichtGefunden.size(), nichtGefunden.size(), nichtGefunden) == 0)
    spalte = text.substr(0, text.size() - nichtGefunden.size());
  // A qualified column "T.S" names table T and column S, and a missing table named by the text
  // overrides the table once more.
  if (const std::size_t punkt = spalte.find(u'.'); punkt != UString::npos) {
    tabelle = spalte.substr(0, punkt);
    spalte = spalte.substr(punkt + 1);
  }
  UString fehlendeTabelle = NameNach(text, u"no such table: ");
  if (fehlendeTabelle.empty()) fehlendeTabelle = NameNach(text, u"Invalid object name ");
  if (!fehlendeTabelle.empty()) tabelle = fehlendeTabelle;
  // The connection's error kind is used only when its error count changed since iFehlerVorher.
  // Otherwise the read counts as refused (afAbgelehnt).
  const bool oFehler = ADOConnection && ADOConnection->Fehlerzahl() != iFehlerVorher;
  const TADOFehlerArt art = oFehler ? ADOConnection->LetzterFehler() : afAbgelehnt;
  UString ursache, abhilfe;
  if (!spalte.empty() || !fehlendeTabelle.empty()) {
    ursache = !spalte.empty() ? u"Ihr fehlt die Spalte " + spalte + u"." : UString(u"Die Tabelle fehlt.");
    abhilfe = u"Die Datenbank hat nicht den Aufbau einer GEOb\u00FCro-Datenbank, den Eignerbr\u00FCcke erwartet. "
              u"Bringen Sie sie mit GEOb\u00FCro auf den aktuellen Stand oder w\u00E4hlen Sie eine andere Datenbank.";
  } else if (art == afBeschaedigt) {
    ursache = u"Die Datenbank ist besch\u00E4digt.";
    abhilfe = SicherungAbhilfe(FEingebettetZiel) + u".";
  } else if (art == afGesperrt) {
    ursache = u"Ein anderes Programm h\u00E4lt die Datenbank gesperrt.";
    abhilfe = u"Warten Sie, bis es fertig ist, und starten Sie Eignerbr\u00FCcke erneut.";
  } else {
    ursache = u"Die Datenbank meldet einen Fehler.";
    abhilfe = u"Pr\u00FCfen Sie den Zugang zur Datenbank (Datentr\u00E4ger, Netzwerk, Datenbankserver) und starten "
              u"Sie Eignerbr\u00FCcke erneut.";
  }
  return EGeobueroLesefehler(u"Die Tabelle " + tabelle + u" der GEOb\u00FCro-Datenbank konnte nicht gelesen werden: " +
                                 ursache + u"\r\n\r\nDatenbank: " + Datenbankname() + u"\r\n\r\n" + abhilfe +
                                 kSystemFehler + text,
                             tabelle, spalte);
}

// ---- cache accessors -------------------------------------------------------------------------

TGBAdresse* TGeobuero::GetGBAdresse(const UString& sGBAdressID) const {
  if (!obListGBAdresse) return nullptr;
  const auto& liste = *obListGBAdresse;
  // The positions of the ids, taken up as the cache grows; a position is used only while
  // the address there still has the id, anything else is searched for as before.
  TIDPositionen& p = FIDPositionen;
  // The index starts over when the list object changed, it got shorter, or its first element
  // differs. Otherwise only the new tail is added.
  if (p.Liste != &liste || p.Stand > liste.size() || (p.Stand > 0 && p.Erste != liste.front().get())) {
    p.Position.clear();
    p.Stand = 0;
    p.Liste = &liste;
  }
  p.Erste = liste.empty() ? nullptr : liste.front().get();
  // emplace keeps the first position of a duplicated id.
  for (; p.Stand < liste.size(); ++p.Stand) p.Position.emplace(liste[p.Stand]->ID, p.Stand);
  if (const auto it = p.Position.find(sGBAdressID); it != p.Position.end() && liste[it->second]->ID == sGBAdressID)
    return liste[it->second].get();
  // The linear search covers an id that changed in place after it was indexed.
  for (auto& a : liste)
    if (a->ID == sGBAdressID) return a.get();
  return nullptr;
}

void TGeobuero::AdressenVerwerfen(const std::unordered_set<UString>& ids,
                                  std::vector<std::unique_ptr<TGBAdresse>>& verworfen) {
  if (!obListGBAdresse || ids.empty()) return;
  auto& liste = *obListGBAdresse;
  // stable_partition keeps the order of the remaining addresses. The removed ones move to
  // verworfen in their list order.
  const auto bleibt = std::stable_partition(liste.begin(), liste.end(),
                                            [&ids](const std::unique_ptr<TGBAdresse>& a) { return !ids.count(a->ID); });
  if (bleibt == liste.end()) return;
  for (auto it = bleibt; it != liste.end(); ++it) verworfen.push_back(std::move(*it));
  liste.erase(bleibt, liste.end());
  AdressIndex.Verwerfen();  // positions behind the gap moved
}

UString TGeobuero::GetAdresstypen(const UString& sAdressID, const UString& sAuftragsID) const {
  UString s;
  // only the decimal text of a number equals that of an assignment's number
  int adresse = 0, auftrag = 0;
  // Only canonical decimal text passes: "12" does, while "012" and "+12" fail because IntToStr
  // gives back "12".
  if (!TryStrToInt(sAdressID, adresse) || IntToStr(adresse) != sAdressID || !TryStrToInt(sAuftragsID, auftrag) ||
      IntToStr(auftrag) != sAuftragsID)
    return s;
  // Found through the positions: asked for every entry of a long list, a search through all
  // assignments each time would take time quadratic in the list.
  const auto& liste = obGBAuftragAdresseList;
  auto Schluessel = [](int iAuftrag, int iAdresse) {
    // The job goes into the high 32 bits and the address into the low 32 bits, so each pair has
    // its own key.
    return (std::uint64_t{static_cast<std::uint32_t>(iAuftrag)} << 32) | static_cast<std::uint32_t>(iAdresse);
  };
  TZuordnungsPositionen& p = FZuordnungen;
  const void* erste = liste.empty() ? nullptr : liste.front().get();
  // As in GetGBAdresse, a shorter list or a new first element rebuilds the positions from the
  // start.
  if (p.Stand > liste.size() || (p.Stand > 0 && p.Erste != erste)) p = {};
  p.Erste = erste;
  for (; p.Stand < liste.size(); ++p.Stand)
    p.Position[Schluessel(liste[p.Stand]->Auftrag, liste[p.Stand]->Adresse)].push_back(p.Stand);
  const auto it = p.Position.find(Schluessel(auftrag, adresse));
  if (it == p.Position.end()) return s;
  for (const std::size_t i : it->second) {
    const TGBAuftragAdresse& z = *liste[i];
    // an assignment without a type gives none
    if (z.Auftrag != auftrag || z.Adresse != adresse || z.AdresstypNull) continue;
    if (!s.empty()) s += u"|";
    s += IntToStr(z.Adresstyp);
  }
  // The types are joined by "|", for example "3|5", and empty means no typed assignment.
  return s;
}

bool TGeobuero::FlurstueckszeileVorhanden(const UString& sAdressID, const UString& sFlurstueckID,
                                          const UString& sGemarkung, const UString& sFlur,
                                          const UString& sFlurstueck) const {
  // The first query after a load or a reconnect reads the job's parcel rows, and the job is marked
  // as read even when that fails.
  if (FFlurstueckszeilenOffen) {
    const int auftrag = *FFlurstueckszeilenOffen;
    FFlurstueckszeilenOffen.reset();
    FFlurstueckszeilenUnbekannt = false;
    try {
      FlurstueckszeilenLaden(auftrag);
    } catch (const std::exception&) {
      FFlurstueckszeilen.clear();
      FFlurstueckszeilenUnbekannt = true;  // the entries keep the job's types, as they did
    }
  }
  // With the rows unknown every parcel counts as present.
  if (FFlurstueckszeilenUnbekannt) return true;
  if (FFlurstueckszeilen.empty()) return false;
  // only the decimal text of a number names the address of a row
  int adresse = 0;
  if (!TryStrToInt(sAdressID, adresse) || IntToStr(adresse) != sAdressID) return false;
  // The GMLID is cut to its column's length, so an overlong identifier still meets its stored row.
  if (!sFlurstueckID.empty() &&
      FFlurstueckszeilen.count(FlurstueckszeilenSchluessel({sAdressID, Gekuerzt(sFlurstueckID, kLaengeGMLID)})))
    return true;
  const UString flur = Gekuerzt(sFlur, kLaengeFlur), flurstueck = Gekuerzt(sFlurstueck, kLaengeFlurstueck);
  // Each form of the district key is tried, so "0034" also meets a row stored under "34".
  for (const UString& form : GemarkungsSchluesselFormen(sGemarkung))
    if (FFlurstueckszeilen.count(FlurstueckszeilenSchluessel({sAdressID, form, flur, flurstueck}))) return true;
  return false;
}

UString TGeobuero::AdresseDerPerson(const UString& sPersonID, int iAuftrag) const {
  if (!oAuftragAdresseGMLID || sPersonID.empty()) return UString();
  // The addresses of each person identifier and job, taken up as the list grows.
  const auto& liste = obGBAuftragAdresseList;
  TPersonenAdressen& p = FPersonen;
  const void* erste = liste.empty() ? nullptr : liste.front().get();
  if (p.Stand > liste.size() || (p.Stand > 0 && p.Erste != erste)) p = {};
  p.Erste = erste;
  for (; p.Stand < liste.size(); ++p.Stand) {
    const TGBAuftragAdresse& z = *liste[p.Stand];
    if (z.GMLID.empty()) continue;
    // The key joins the job and the GMLID, such as "7|X", and the positions grow as in
    // GetAdresstypen.
    std::vector<int>& adressen = p.Adressen[IntToStr(z.Auftrag) + u"|" + z.GMLID];
    if (std::find(adressen.begin(), adressen.end(), z.Adresse) == adressen.end()) adressen.push_back(z.Adresse);
  }
  const auto it = p.Adressen.find(IntToStr(iAuftrag) + u"|" + sPersonID);
  return it == p.Adressen.end() ? UString() : EinzigeAdresse(it->second);
}

UString TGeobuero::AdresseDerPersonInAllenAuftraegen(const UString& sPersonID) const {
  if (sPersonID.empty()) return UString();
  const auto it = FPersonenAllerAuftraege.find(sPersonID);
  return it == FPersonenAllerAuftraege.end() ? UString() : EinzigeAdresse(it->second);
}

UString TGeobuero::DatenVersion() const {
  if (!ADOConnection || !ADOConnection->IsSQLite()) return UString();
  try {
    TADOQuery q(ADOConnection.get());
    q.SQL = u"PRAGMA data_version;";
    q.Open();
    if (!q.Eof() && !q.Fields(0).IsNull())
      return IntToStr(static_cast<int>(FVerbindung)) + u":" + q.Fields(0).AsString();
  } catch (const std::exception&) {
  }
  return UString();
}

UString TGeobuero::ErsetzteAdresse(const UString& sID) const {
  UString id = sID;
  // an address made in place of a deleted one may itself be deleted and replaced later
  for (std::size_t i = 0; i <= FErsetzt.size(); ++i) {
    const auto it = FErsetzt.find(id);
    if (it == FErsetzt.end()) break;
    id = it->second;
  }
  return id;
}

UString TGeobuero::EinzigeAdresse(const std::vector<int>& adressen) const {
  if (adressen.size() != 1) return UString();
  const UString id = IntToStr(adressen.front());
  // an assignment of an address that is gone names no address
  if (obListGBAdresse && GetGBAdresse(id) == nullptr) return UString();
  return id;
}

UString TGeobuero::GetAdresstypID(const UString& sKurzname) const {
  // The first type with that short name wins, and an unknown name gives empty.
  for (auto& t : Adresstypen)
    if (t.Kurzname == sKurzname) return IntToStr(t.ID);
  return UString();
}

UString TGeobuero::GetAdresstypKurzname(const UString& sAdresstypID) const {
  // The id's decimal text must match exactly, so "07" finds nothing.
  for (auto& t : Adresstypen)
    if (IntToStr(t.ID) == sAdresstypID) return t.Kurzname;
  return UString();
}
