#include "transfer/gbschreiben.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/qvtnumbers.h"
#include "components/progressstatusbar.h"
#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/geobuero.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"

namespace {

const UString kSystemFehler = u"\r\n\r\nDie Fehlermeldung des Systems lautet:\r\n";

UString ExceptionText(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return Utf8ToUString(e.what());
}

void Melden(TGeobuero& gb, TGeobueroMeldung art, const UString& text) {
  if (gb.OnMeldung) gb.OnMeldung(art, text);
}

// text(v, n): the literal cut to n, NULL for an empty value; text0: '' for an empty value.
UString Text(const TGeobuero& gb, const UString& v, int n) { return gb.SQLText(v, n, true); }
UString Text0(const TGeobuero& gb, const UString& v, int n) { return gb.SQLText(v, n, false); }

constexpr int kOhneGrenze = 0x7FFFFFFF;

// A quoted literal without length limit; '' for an empty value.
UString Quoted(const TGeobuero& gb, const UString& v) { return gb.SQLText(v, kOhneGrenze, false); }

// The system text for ids that cannot go into SQL text; empty when all are integers.
UString UngueltigeKennung(std::initializer_list<UString> ids) {
  for (const UString& id : ids)
    if (!TGeobuero::IstGanzzahl(id)) return u"Ung\u00FCltige Kennung \"" + id + u"\".";
  return UString();
}

// Runs one statement; the error text on failure. piZeilen (when given) takes the number of
// rows it changed (-1 unknown).
bool Ausfuehren(TGeobuero& gb, const UString& sql, UString& fehler, int* piZeilen = nullptr) {
  try {
    if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
    const int n = gb.ADOConnection->Execute(sql);
    if (piZeilen != nullptr) *piZeilen = n;
    return true;
  } catch (const std::exception& e) {
    fehler = ExceptionText(e);
    return false;
  }
}

bool IstZahl(const UString& s) {
  double d = 0;
  return !s.empty() && TryStrToFloat(s, d, ProgrammFormatSettings());
}

// A number that read as one, written again in the program's format (nothing else of the
// text reaches the SQL).
UString Zahl(const UString& s) {
  Extended e = 0;
  if (!TryStrToFloat(s, e, ProgrammFormatSettings())) return u"NULL";
  return FloatToStrF(e, TFloatFormat::ffGeneral, 18, 0, ProgrammFormatSettings());
}

bool IstHerrOderFrau(const UString& sAnrede) {
  const UString a = UpperCase(sAnrede);
  return a == u"HERR" || a == u"FRAU";
}

// "0" for Herr, "1" for Frau, else "".
UString PAnredeWert(const UString& sAnrede) {
  const UString a = UpperCase(sAnrede);
  if (a == u"HERR") return u"0";
  if (a == u"FRAU") return u"1";
  return UString();
}

UString ErsetzeOhneFall(const UString& s, const UString& muster, const UString& neu) {
  return StringReplace(s, muster, neu, rfReplaceAll | rfIgnoreCase);
}

// The progress of the write action at row i of n; drawn now and then, since the rows come far
// faster than anyone reads them.
void SchreibFortschritt(std::size_t i, std::size_t n) {
  StatusbarProgressSchrittText(u"Schreibe Daten nach GEOb\u00FCro... " + IntToStr(static_cast<int>(i + 1)) + u" von " +
                                   IntToStr(static_cast<int>(n)),
                               static_cast<int>(n), static_cast<int>(i));
}

// Locks the main window and ends the progress on every way out of the write action.
struct TSchreibSperre {
  TGBSchreibUmgebung& u;
  explicit TSchreibSperre(TGBSchreibUmgebung& umgebung) : u(umgebung) {
    if (u.OnLock) u.OnLock(true);
  }
  ~TSchreibSperre() {
    StatusbarProgressEnde();
    if (u.OnLock) u.OnLock(false);
  }
};

// A setting of the SQLite connection as a number ("" when it cannot be read).
UString PragmaWert(TADOConnection& c, const UString& sName) {
  try {
    TADOQuery q(&c);
    q.SQL = u"PRAGMA " + sName + u";";
    q.Open();
    if (!q.Eof() && !q.Fields(0).IsNull() && TGeobuero::IstGanzzahl(q.Fields(0).AsString())) return q.Fields(0).AsString();
  } catch (const std::exception&) {
  }
  return UString();
}

// The embedded database is held by this program alone while it writes: the write runs in
// SQLite's exclusive locking mode, so a statement's commit takes no file locks, and nobody else
// can add rows meanwhile. Every statement still commits on its own into the write-ahead log;
// the log goes into the database file every 25 000 pages instead of every thousand (each time
// with two waits for the disk), and the pages read stay in memory. At the end the log goes into
// the file and is emptied, and the database is open to others again.
class TAlleinigerZugriff {
 public:
  explicit TAlleinigerZugriff(TGeobuero& gb) : gb(gb) {
    if (!gb.oEingebettet || !gb.ADOConnection || !gb.ADOConnection->IsSQLite()) return;
    try {
      TADOConnection& c = *gb.ADOConnection;
      c.Execute(u"PRAGMA locking_mode=EXCLUSIVE;");
      oAllein = true;
      sCheckpoint = PragmaWert(c, u"wal_autocheckpoint");
      sCache = PragmaWert(c, u"cache_size");
      if (!sCheckpoint.empty()) c.Execute(u"PRAGMA wal_autocheckpoint=" + IntToStr(kCheckpointSeiten) + u";");
      if (!sCache.empty()) c.Execute(u"PRAGMA cache_size=-" + IntToStr(kCacheKiB) + u";");
    } catch (const std::exception&) {
    }
  }
  ~TAlleinigerZugriff() {
    if (!oAllein) return;
    try {
      TADOConnection& c = *gb.ADOConnection;
      if (!sCheckpoint.empty()) {
        c.Execute(u"PRAGMA wal_checkpoint(TRUNCATE);");
        c.Execute(u"PRAGMA wal_autocheckpoint=" + sCheckpoint + u";");
      }
      if (!sCache.empty()) c.Execute(u"PRAGMA cache_size=" + sCache + u";");
    } catch (const std::exception&) {
    }
    try {
      gb.ADOConnection->Execute(u"PRAGMA locking_mode=NORMAL;");
      // the locks go with the next access of the file
      TADOQuery q(gb.ADOConnection.get());
      q.SQL = u"SELECT COUNT(*) FROM sqlite_master;";
      q.Open();
    } catch (const std::exception&) {
    }
  }
  TAlleinigerZugriff(const TAlleinigerZugriff&) = delete;
  TAlleinigerZugriff& operator=(const TAlleinigerZugriff&) = delete;
  // No one but this write adds addresses while it runs.
  bool Allein() const { return oAllein; }

 private:
  static constexpr int kCheckpointSeiten = 25000;  // the log grows to about 100 MB between two
  static constexpr int kCacheKiB = 64 * 1024;      // the pages of the tables written, in memory
  TGeobuero& gb;
  bool oAllein = false;
  UString sCheckpoint, sCache;  // the settings before
};

// GetGBKontoID keeps its answers while the write holds the embedded database alone: the write
// leaves GBKonto as it is, and no one else can change it meanwhile.
class TKontoIDsImSchreiben {
 public:
  TKontoIDsImSchreiben(TGeobuero& gb, bool oAllein) : gb(gb), oAllein(oAllein) {
    if (oAllein) gb.KontoIDsMerken(true);
  }
  ~TKontoIDsImSchreiben() {
    if (oAllein) gb.KontoIDsMerken(false);
  }
  TKontoIDsImSchreiben(const TKontoIDsImSchreiben&) = delete;
  TKontoIDsImSchreiben& operator=(const TKontoIDsImSchreiben&) = delete;

 private:
  TGeobuero& gb;
  bool oAllein;
};

// The addresses this write inserted while it holds the embedded database alone. The rows of
// the word index, contact rows, job assignments and parcel rows that name such an address are
// the ones this write added, once its id lies above every address id those tables named
// before (and no parcel row is without an address): a delete or read of them before this write
// added any finds nothing and is left out. What this write put in for such an address is known
// as well: writing the same word index or the same job assignments again is left out, and a
// parcel row is replaced by a delete only when this write added a row the delete would find.
class TNeueAdressen {
 public:
  enum TTabelle { tWortIndex, tKontakte, tAuftragAdresse, kTabellen };
  // The job assignments of one InsertAdresstyp.
  struct TAdresstypZeilen {
    UString Auftrag, Typen, Bemerkung, GMLID;
    bool operator==(const TAdresstypZeilen& b) const {
      return Auftrag == b.Auftrag && Typen == b.Typen && Bemerkung == b.Bemerkung && GMLID == b.GMLID;
    }
  };

  TNeueAdressen(TGeobuero& gb, bool oAllein) : gb(gb), oAllein(oAllein) {}

  void Eingefuegt(const UString& sID) {
    std::int64_t id = 0;
    if (!oAllein || !TryStrToInt64(sID, id) || !GrenzeLesen() || id <= iGrenze) return;
    neu[sID] = TGeschrieben();
  }
  // No row of the table names the address yet.
  bool OhneZeilen(const UString& sID, TTabelle t) const {
    const TGeschrieben* g = Gefunden(sID);
    return g != nullptr && !g->Tabellen[t];
  }
  void Geschrieben(const UString& sID, TTabelle t) {
    if (TGeschrieben* g = Gefunden(sID)) g->Tabellen.set(t);
  }

  // The word index of the address holds exactly these words, in this order, all of them
  // written by this write.
  bool GleicheWoerter(const UString& sID, const std::vector<UString>& woerter) const {
    const TGeschrieben* g = Gefunden(sID);
    return g != nullptr && g->Woerter && *g->Woerter == woerter;
  }
  // oVollstaendig: every statement of the word index went through.
  void WoerterGeschrieben(const UString& sID, const std::vector<UString>& woerter, bool oVollstaendig) {
    Merken(sID, tWortIndex, &TGeschrieben::Woerter, woerter, oVollstaendig);
  }

  // The job assignments of the address are exactly these, written by this write.
  bool GleicheAdresstypen(const UString& sID, const TAdresstypZeilen& zeilen) const {
    const TGeschrieben* g = Gefunden(sID);
    return g != nullptr && g->Adresstypen && *g->Adresstypen == zeilen;
  }
  void AdresstypenGeschrieben(const UString& sID, const TAdresstypZeilen& zeilen, bool oVollstaendig) {
    Merken(sID, tAuftragAdresse, &TGeschrieben::Adresstypen, zeilen, oVollstaendig);
  }

  // The delete of InsertGBAuftragGemarkung finds nothing: no parcel row is without an address,
  // and this write added no row of the address for the job, district and parcel whose
  // parcel-information type the delete takes in (the same type, or none).
  bool OhneFlurstueckszeile(const UString& sID, const UString& sAuftragsID, const UString& sGemarkungsID,
                            const UString& sFlurstueck, const UString& sFlurstuecksinfotypID) const {
    const TGeschrieben* g = Gefunden(sID);
    if (g == nullptr || !oOhneNullZeilen || g->FlurstueckeUnbekannt) return false;
    const std::optional<UString> ohneInfo = FlurstuecksSchluessel(sAuftragsID, sGemarkungsID, sFlurstueck, UString());
    const std::optional<UString> mitInfo =
        FlurstuecksSchluessel(sAuftragsID, sGemarkungsID, sFlurstueck, sFlurstuecksinfotypID);
    return ohneInfo && mitInfo && !g->Flurstuecke.count(*ohneInfo) && !g->Flurstuecke.count(*mitInfo);
  }
  // A parcel row of the address was (or may have been) added.
  void FlurstueckszeileGeschrieben(const UString& sID, const UString& sAuftragsID, const UString& sGemarkungsID,
                                   const UString& sFlurstueck, const UString& sFlurstuecksinfotypID) {
    TGeschrieben* g = Gefunden(sID);
    if (g == nullptr) return;
    if (const auto s = FlurstuecksSchluessel(sAuftragsID, sGemarkungsID, sFlurstueck, sFlurstuecksinfotypID))
      g->Flurstuecke.insert(*s);
    else
      g->FlurstueckeUnbekannt = true;
  }

 private:
  struct TGeschrieben {
    std::bitset<kTabellen> Tabellen;              // tables with rows of the address
    std::optional<std::vector<UString>> Woerter;  // the word index as written
    std::optional<TAdresstypZeilen> Adresstypen;  // the job assignments as written
    std::unordered_set<UString> Flurstuecke;      // keys of the parcel rows written
    bool FlurstueckeUnbekannt = false;            // a parcel row written whose key is unknown
  };

  const TGeschrieben* Gefunden(const UString& sID) const {
    const auto it = neu.find(sID);
    return it == neu.end() ? nullptr : &it->second;
  }
  TGeschrieben* Gefunden(const UString& sID) {
    const auto it = neu.find(sID);
    return it == neu.end() ? nullptr : &it->second;
  }

  // Table t has rows of the address; what went in is kept when all of it went through.
  template <class T>
  void Merken(const UString& sID, TTabelle t, std::optional<T> TGeschrieben::*feld, const T& wert, bool oVollstaendig) {
    TGeschrieben* g = Gefunden(sID);
    if (g == nullptr) return;
    g->Tabellen.set(t);
    if (oVollstaendig)
      g->*feld = wert;
    else
      (g->*feld).reset();
  }

  // The key of a parcel row of the address as the delete compares it: the ids as numbers, no
  // type as NULL, the parcel as its literal (without regard to case: no collation of the
  // column can make two rows meet whose keys differ). Nothing when an id is no number that fits.
  std::optional<UString> FlurstuecksSchluessel(const UString& sAuftragsID, const UString& sGemarkungsID,
                                               const UString& sFlurstueck, const UString& sInfotypID) const {
    UString s;
    if (!KennungAnhaengen(sAuftragsID, s) || !KennungAnhaengen(sGemarkungsID, s)) return std::nullopt;
    if (sInfotypID.empty())
      s += u"NULL|";
    else if (!KennungAnhaengen(sInfotypID, s))
      return std::nullopt;
    return s + LowerCase(Text(gb, sFlurstueck, 64));
  }
  static bool KennungAnhaengen(const UString& sID, UString& s) {
    std::int64_t n = 0;
    if (!TGeobuero::IstGanzzahl(sID) || !TryStrToInt64(sID, n)) return false;
    s += IntToStr(n) + u"|";
    return true;
  }

  // The greatest address id the tables name, read once; false when it is no whole number.
  bool GrenzeLesen() {
    if (oGelesen) return oGrenze;
    oGelesen = true;
    try {
      TADOQuery q(gb.ADOConnection.get());
      q.SQL = u"SELECT MAX(m) FROM (SELECT MAX([#Adresse]) AS m FROM GBAdresseWortIndex UNION ALL SELECT "
              u"MAX([#Adresse]) FROM GBAdresseKommunikation UNION ALL SELECT MAX([#Adresse]) FROM GBAuftragAdresse "
              u"UNION ALL SELECT MAX([#Adresse]) FROM GBAuftragGemarkung);";
      q.Open();
      if (q.Eof()) return false;
      if (q.Fields(0).IsNull())
        iGrenze = INT64_MIN;  // no row names an address
      else if (!TryStrToInt64(q.Fields(0).AsString(), iGrenze) || !TGeobuero::IstGanzzahl(q.Fields(0).AsString()))
        return false;
      q.SQL = u"SELECT COUNT(*) FROM GBAuftragGemarkung WHERE [#Adresse] IS NULL;";
      q.Open();
      oOhneNullZeilen = !q.Eof() && q.Fields(0).AsString() == u"0";
      oGrenze = true;
    } catch (const std::exception&) {
    }
    return oGrenze;
  }

  TGeobuero& gb;
  bool oAllein;
  bool oGelesen = false, oGrenze = false, oOhneNullZeilen = false;
  std::int64_t iGrenze = 0;
  std::unordered_map<UString, TGeschrieben> neu;  // id -> what this write wrote for it
};

}  // namespace

// ---- single statements -----------------------------------------------------------------------

bool AuftragsDatenAkualisieren(TGeobuero& gb, const TGBAuftrag* obAuftrag) {
  if (obAuftrag == nullptr || !IstZahl(obAuftrag->Rechtswert) || !IstZahl(obAuftrag->Hochwert)) return true;
  const UString sql = u"UPDATE GBAuftrag SET Rechtswert = " + Zahl(obAuftrag->Rechtswert) + u" , Hochwert = " +
                      Zahl(obAuftrag->Hochwert) + u" WHERE ID=" + IntToStr(obAuftrag->AuftragsID) + u";";
  UString fehler;
  if (Ausfuehren(gb, sql, fehler)) return true;
  Melden(gb, gbmFehler, u"Fehler beim Schreiben in die Tabelle GBAuftrag." + kSystemFehler + fehler);
  return false;
}

bool InsertGBAdresse(TGeobuero& gb, const UString& sColumns, const UString& sValues, UString* psNeueID) {
  const UString sql = u"INSERT INTO GBAdresse (" + sColumns + u") VALUES ( " + sValues + u" );";
  UString fehler;
  if (psNeueID == nullptr) {
    if (Ausfuehren(gb, sql, fehler)) return true;
  } else {
    try {
      if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
      *psNeueID = TGeobuero::EinfuegenMitID(*gb.ADOConnection, sql);
      return true;
    } catch (const std::exception& e) {
      fehler = ExceptionText(e);
    }
  }
  Melden(gb, gbmWarnung, u"Fehler beim Schreiben in die Tabelle GBAdresse." + kSystemFehler + fehler);
  return false;
}

bool UpdateGBAdresse(TGeobuero& gb, const UString& sAdressID, const UString& sValues) {
  UString fehler = UngueltigeKennung({sAdressID});
  if (fehler.empty() && Ausfuehren(gb, u"UPDATE GBAdresse SET " + sValues + u" WHERE id=" + sAdressID + u";", fehler))
    return true;
  Melden(gb, gbmWarnung, u"Fehler beim Schreiben in die Tabelle GBAdresse." + kSystemFehler + fehler);
  return false;
}

bool DeleteGBAdresseWortIndex(TGeobuero& gb, const UString& sAdressID) {
  if (sAdressID.empty()) return true;
  UString fehler = UngueltigeKennung({sAdressID});
  if (fehler.empty() &&
      Ausfuehren(gb, u"DELETE FROM GBAdresseWortIndex WHERE [#Adresse] = " + sAdressID + u" ;", fehler))
    return true;
  Melden(gb, gbmWarnung, u"Fehler beim L\u00F6schen aus der Tabelle GBAdresseWortIndex." + kSystemFehler + fehler);
  return false;
}

bool InsertGBAdresseWortIndex(TGeobuero& gb, const UString& sAdressID, const UString& sWort) {
  if (sAdressID.empty() || sWort.empty()) return true;
  UString fehler = UngueltigeKennung({sAdressID});
  if (fehler.empty() && Ausfuehren(gb,
                 u"INSERT INTO GBAdresseWortIndex ([#Adresse],Wort) VALUES (" + sAdressID + u" , " +
                     Text(gb, sWort, gb.iLaengeWortindex) + u");",
                 fehler))
    return true;
  Melden(gb, gbmWarnung, u"Fehler beim Einf\u00FCgen in die Tabelle GBAdresseWortIndex." + kSystemFehler + fehler);
  return false;
}

void InsertCommunication(TGeobuero& gb, const UString& sAdressID, int j, const UString& sWert, const UString& sTyp) {
  if (sAdressID.empty() || (sWert.empty() && j != 0)) return;
  UString normalisiert;
  for (char16_t c : sWert)
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) normalisiert += c;
  try {
    if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
    if (const UString f = UngueltigeKennung({sAdressID, sTyp}); !f.empty()) throw EADOError(f);
    TADOQuery q(gb.ADOConnection.get());
    q.SQL = u"SELECT ID,Typ,Wert,[_Wert],Sortierung FROM GBAdresseKommunikation WHERE ([#Adresse]=" + sAdressID +
            u") " + u"AND (Typ=" + sTyp + u") AND (([_Wert]='') OR ([_Wert]=" + Text(gb, normalisiert, 64) + u"));";
    q.Open();
    if (!q.Eof()) {
      const UString id = q.FieldByName(u"ID").AsString();
      gb.ADOConnection->Execute(u"UPDATE GBAdresseKommunikation SET Wert=" + Text(gb, sWert, 64) + u",[_Wert]=" +
                                Text(gb, normalisiert, 64) + u" WHERE ID=" + id + u";");
      return;
    }
    int typ = 0;
    TryStrToInt(sTyp, typ);
    int p = typ;
    q.Close();
    q.SQL = u"SELECT MAX (Sortierung) FROM GBAdresseKommunikation WHERE [#Adresse]=" + sAdressID + u";";
    q.Open();
    if (q.Eof() || q.Fields(0).IsNull())
      p = 0;
    else
      p = q.Fields(0).AsInteger() + 1;
    if (p < 5 && p != typ) p = 5;
    if (p > 4 && sWert.empty()) return;
    gb.ADOConnection->Execute(u"INSERT INTO GBAdresseKommunikation ([#Adresse],Typ,Wert,[_Wert],Sortierung) VALUES (" +
                              sAdressID + u"," + sTyp + u"," + Text(gb, sWert, 64) + u"," + Text(gb, normalisiert, 64) + u"," +
                              IntToStr(p) + u");");
  } catch (const std::exception& e) {
    Melden(gb, gbmFehler,
           u"Fehler beim Einf\u00FCgen der Kontaktdaten in die GEOb\u00FCro-Datenbank." + kSystemFehler +
               ExceptionText(e));
  }
}

namespace {

// The rows of one statement "INSERT INTO table (columns) VALUES (...),(...);", at most so many
// rows each (SQLite takes a list of value rows as one statement).
constexpr std::size_t kZeilenJeAnweisung = 200;

bool MehrereEinfuegen(TGeobuero& gb, const UString& sKopf, const std::vector<UString>& asWerte, UString& fehler) {
  for (std::size_t i = 0; i < asWerte.size(); i += kZeilenJeAnweisung) {
    UString sql = sKopf;
    for (std::size_t k = i; k < std::min(asWerte.size(), i + kZeilenJeAnweisung); ++k)
      sql += (k == i ? u"(" : u",(") + asWerte[k] + u")";
    if (!Ausfuehren(gb, sql + u";", fehler)) return false;
  }
  return true;
}

// The word index of an address as InsertGBAdresseWortIndex writes it word by word, on SQLite in
// one statement: the same rows in the same order. False when a statement failed.
bool WortindexEinfuegen(TGeobuero& gb, const UString& sAdressID, const std::vector<UString>& woerter) {
  if (!gb.ADOConnection || !gb.ADOConnection->IsSQLite()) {
    bool ok = true;
    for (const UString& w : woerter) ok = InsertGBAdresseWortIndex(gb, sAdressID, w) && ok;
    return ok;
  }
  if (sAdressID.empty()) return true;
  UString fehler = UngueltigeKennung({sAdressID});
  std::vector<UString> werte;
  for (const UString& w : woerter)
    if (!w.empty()) werte.push_back(sAdressID + u" , " + Text(gb, w, gb.iLaengeWortindex));
  if (werte.empty()) return true;
  if (fehler.empty() && MehrereEinfuegen(gb, u"INSERT INTO GBAdresseWortIndex ([#Adresse],Wort) VALUES ", werte, fehler))
    return true;
  Melden(gb, gbmWarnung, u"Fehler beim Einf\u00FCgen in die Tabelle GBAdresseWortIndex." + kSystemFehler + fehler);
  return false;
}

// The contact rows of one address while its contact values are written: on SQLite the rows are
// read once, each value is matched and placed as InsertCommunication does it against the rows
// read plus the ones added so far, and the new rows go in together at the end. Elsewhere, or
// when a stored position is no whole number, every value runs through InsertCommunication.
class TKontaktZeilen {
 public:
  // oLeer: the address has no contact rows yet (nothing to read).
  TKontaktZeilen(TGeobuero& gb, const UString& sAdressID, bool oLeer) : gb(gb), sAdressID(sAdressID) {
    if (sAdressID.empty() || !gb.ADOConnection || !gb.ADOConnection->IsSQLite() ||
        !TGeobuero::IstGanzzahl(sAdressID))
      return;
    if (oLeer) {
      oGelesen = true;
      return;
    }
    try {
      TADOQuery q(gb.ADOConnection.get());
      q.SQL = u"SELECT ID,Typ,[_Wert],Sortierung,typeof(Typ),typeof([_Wert]),typeof(Sortierung) FROM "
              u"GBAdresseKommunikation WHERE [#Adresse]=" + sAdressID + u" ORDER BY ID;";
      q.Open();
      for (; !q.Eof(); q.Next()) {
        // values of other types are compared by the database itself
        auto art = [&q](int i, const char16_t* erwartet) {
          const UString a = q.Fields(i).AsString();
          return a == u"null" || a == erwartet;
        };
        if (!art(4, u"integer") || !art(5, u"text") || !art(6, u"integer")) return;
        TZeile z;
        z.ID = q.Fields(0).AsString();
        z.Typ = q.Fields(1).IsNull() ? UString(u"<NULL>") : q.Fields(1).AsString();
        z.NullWert = q.Fields(2).IsNull();
        z.NormWert = q.Fields(2).AsString();
        if (!q.Fields(3).IsNull()) {
          const UString sort = q.Fields(3).AsString();
          if (!TGeobuero::IstGanzzahl(sort) || sort.size() > 9) return;
          z.Sortierung = StrToInt(sort);
        }
        zeilen.push_back(std::move(z));
      }
      oGelesen = true;
    } catch (const std::exception&) {
      zeilen.clear();
    }
  }

  void Schreiben(int j, const UString& sWert, const UString& sTyp) {
    if (!oGelesen) {
      InsertCommunication(gb, sAdressID, j, sWert, sTyp);
      return;
    }
    if (sWert.empty() && j != 0) return;
    UString normalisiert;
    for (char16_t c : sWert)
      if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) normalisiert += c;
    if (!TGeobuero::IstGanzzahl(sTyp) || sTyp.size() > 9) {
      InsertCommunication(gb, sAdressID, j, sWert, sTyp);
      return;
    }
    // "([_Wert]='') OR ([_Wert]=value)": an empty value as NULL matches only ''
    const UString vergleich = Gekuerzt64(normalisiert);
    const UString typ = IntToStr(StrToInt(sTyp));
    for (TZeile& z : zeilen) {
      if (z.Typ != typ || z.NullWert || !(z.NormWert.empty() || (!vergleich.empty() && z.NormWert == vergleich)))
        continue;
      z.NullWert = normalisiert.empty();
      z.NormWert = vergleich;
      if (z.ID.empty()) {  // a row not yet written: it goes in with the new values
        z.Werte = Werte(sWert, normalisiert, sTyp, z.Sortierung.value_or(0));
        return;
      }
      try {
        gb.ADOConnection->Execute(u"UPDATE GBAdresseKommunikation SET Wert=" + Text(gb, sWert, 64) + u",[_Wert]=" +
                                  Text(gb, normalisiert, 64) + u" WHERE ID=" + z.ID + u";");
      } catch (const std::exception& e) {
        Fehler(e);
      }
      return;
    }
    const int t = StrToInt(sTyp);
    std::optional<int> groesste;
    for (const TZeile& z : zeilen)
      if (z.Sortierung && (!groesste || *z.Sortierung > *groesste)) groesste = z.Sortierung;
    int p = groesste ? *groesste + 1 : 0;
    if (p < 5 && p != t) p = 5;
    if (p > 4 && sWert.empty()) return;
    TZeile z;
    z.Typ = typ;
    z.NullWert = normalisiert.empty();
    z.NormWert = vergleich;
    z.Sortierung = p;
    z.Werte = Werte(sWert, normalisiert, sTyp, p);
    zeilen.push_back(std::move(z));
  }

  // Writes the rows added.
  void Ende() {
    std::vector<UString> werte;
    for (const TZeile& z : zeilen)
      if (z.ID.empty()) werte.push_back(z.Werte);
    if (werte.empty()) return;
    UString fehler;
    if (!MehrereEinfuegen(gb, u"INSERT INTO GBAdresseKommunikation ([#Adresse],Typ,Wert,[_Wert],Sortierung) VALUES ",
                          werte, fehler))
      Melden(gb, gbmFehler,
             u"Fehler beim Einf\u00FCgen der Kontaktdaten in die GEOb\u00FCro-Datenbank." + kSystemFehler + fehler);
  }

 private:
  struct TZeile {
    UString ID;  // empty: added now, written by Ende
    UString Typ;
    bool NullWert = true;
    UString NormWert;
    std::optional<int> Sortierung;
    UString Werte;  // the value row of an added row
  };
  static UString Gekuerzt64(const UString& s) { return s.size() <= 64 ? s : s.substr(0, 64); }
  UString Werte(const UString& sWert, const UString& normalisiert, const UString& sTyp, int p) const {
    return sAdressID + u"," + sTyp + u"," + Text(gb, sWert, 64) + u"," + Text(gb, normalisiert, 64) + u"," + IntToStr(p);
  }
  void Fehler(const std::exception& e) {
    Melden(gb, gbmFehler,
           u"Fehler beim Einf\u00FCgen der Kontaktdaten in die GEOb\u00FCro-Datenbank." + kSystemFehler +
               ExceptionText(e));
  }

  TGeobuero& gb;
  UString sAdressID;
  bool oGelesen = false;
  std::vector<TZeile> zeilen;
};

}  // namespace

bool InsertAdresstyp(TGeobuero& gb, const UString& sAdressID, const UString& sAuftragsID, const UString& sAdresstypID,
                     const UString& sBemerkung, const UString& sGMLID, bool oOhneAlte) {
  UString fehler = UngueltigeKennung({sAdressID, sAuftragsID});
  if (!fehler.empty()) {
    Melden(gb, gbmFehler,
           u"Fehler beim Zuordnen der Adresstypen f\u00FCr die Adresse \"" + sAdressID + u"\"." + kSystemFehler +
               fehler);
    return false;
  }
  bool ok = true;
  if (!oOhneAlte &&
      !Ausfuehren(
          gb, u"DELETE FROM GBAuftragAdresse WHERE [#Adresse]=" + sAdressID + u" AND [#Auftrag]=" + sAuftragsID + u";",
          fehler)) {
    ok = false;
    Melden(
        gb, gbmFehler,
        u"Fehler beim Entfernen der Adresstypen f\u00FCr die Adresse \"" + sAdressID + u"\"." + kSystemFehler + fehler);
  }
  UString rest = sAdresstypID;
  while (true) {
    const int p = Pos(u"|", rest);
    const UString typ = p > 0 ? Copy(rest, 1, p - 1) : rest;
    UString spalten = u"[#Adresse],[#Auftrag],[#Adresstyp]";
    UString werte = sAdressID + u"," + sAuftragsID + u"," + typ;
    if (!sBemerkung.empty()) {
      spalten += u",Bemerkung";
      werte += u"," + Quoted(gb, sBemerkung);
    }
    if (!sGMLID.empty()) {
      spalten += u",GMLID";
      werte += u"," + Quoted(gb, sGMLID);
    }
    fehler = UngueltigeKennung({typ});
    if (!fehler.empty() ||
        !Ausfuehren(gb, u"INSERT INTO GBAuftragAdresse (" + spalten + u") VALUES (" + werte + u");", fehler)) {
      ok = false;
      Melden(gb, gbmFehler,
             u"Fehler beim Zuordnen der Adresstypen f\u00FCr die Adresse \"" + sAdressID + u"\"." + kSystemFehler +
                 fehler);
    }
    if (p == 0) break;
    rest = Copy(rest, p + 1, static_cast<int>(rest.size()));
  }
  return ok;
}

UString InsertGemarkung(TGeobuero& gb, const UString& sGemarkungsNr, const UString& sGemarkung,
                        const UString& sGemeinde) {
  const UString nichtAngelegt = u"Es konnte weder die Gemarkungsnummer " + sGemarkungsNr +
                                u" in GEOb\u00FCro gefunden werden, noch konnte eine Gemarkung angelegt werden.";
  if (sGemarkung.empty()) {
    Melden(gb, gbmFehler, nichtAngelegt);
    return UString();
  }
  UString gid = gb.GetGemeindeID(sGemeinde);
  UString fehler;
  if (gid.empty()) {
    if (!Ausfuehren(gb, u"INSERT INTO GBGemarkungsGemeinde (Name) VALUES (" + Text(gb, sGemeinde, 100) + u");", fehler))
      Melden(gb, gbmFehler,
             u"Beim Einf\u00FCgen der Gemeinde in die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten." +
                 kSystemFehler + fehler);
    gid = gb.GetGemeindeID(sGemeinde);
    if (gid.empty()) {
      Melden(gb, gbmFehler, u"Die GemeindeID konnte nicht ermittelt werden.");
      return UString();
    }
  }
  if (!TGeobuero::IstGanzzahl(gid)) {
    Melden(gb, gbmFehler, u"Die GemeindeID konnte nicht ermittelt werden.");
    return UString();
  }
  if (!Ausfuehren(gb,
                  u"INSERT INTO GBGemarkung (Name,[#GemarkungsGemeinde],Schl\u00FCssel) VALUES (" +
                      Text(gb, sGemarkung, 32) + u"," + gid + u"," + Text(gb, sGemarkungsNr, 8) + u");",
                  fehler)) {
    Melden(gb, gbmFehler, nichtAngelegt + kSystemFehler + fehler);
    return UString();
  }
  return gb.GetGemarkungsID(sGemarkungsNr);
}

bool InsertGBAuftragGemarkung(TGeobuero& gb, const UString& sAdressID, const UString& sAuftragsID,
                              const UString& sGemarkungsID, const UString& sFlur, const UString& sFlurstueck,
                              const UString& sFlurstuecksinfotypID, const UString& sBuchflaeche,
                              const UString& sFlurstueckslage, const UString& sBuchungsblattkennzeichen,
                              const UString& sRechtswert, const UString& sHochwert, const UString& sBaulastnr,
                              const UString& sNutzungsart, const UString& sGMLID, const UString& sGrundbuchblatt,
                              const UString& sBuchungsNr, bool* poVorhanden, bool oOhneAlte) {
  if (poVorhanden != nullptr) *poVorhanden = false;
  const UString ungueltig = UngueltigeKennung({sAdressID, sAuftragsID, sGemarkungsID});
  if (!ungueltig.empty() || (!sFlurstuecksinfotypID.empty() && !TGeobuero::IstGanzzahl(sFlurstuecksinfotypID))) {
    Melden(gb, gbmFehler,
           u"Beim Einf\u00FCgen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"" + sFlurstueck +
               u"\" ist ein Fehler aufgetreten." + kSystemFehler +
               (ungueltig.empty() ? UngueltigeKennung({sFlurstuecksinfotypID}) : ungueltig));
    return false;
  }
  // Without a parcel-information type the rows without one are replaced.
  const UString infoBedingung = sFlurstuecksinfotypID.empty() ? UString(u"([#Flurst\u00FCcksinfo] IS NULL)")
                                                              : u"(([#Flurst\u00FCcksinfo]=" + sFlurstuecksinfotypID +
                                                                    u") OR ([#Flurst\u00FCcksinfo] IS NULL))";
  UString fehler;
  int iEntfernt = 0;
  if (!oOhneAlte && !Ausfuehren(gb,
                  u"DELETE FROM GBAuftragGemarkung WHERE (([#Adresse]=" + sAdressID +
                      u") OR ([#Adresse] IS NULL)) AND " + infoBedingung + u" AND " + u"[#Auftrag]=" + sAuftragsID +
                      u" AND " + u"[#Gemarkung] = " + sGemarkungsID + u" AND " + u"Flurst\u00FCck = " +
                      Text(gb, sFlurstueck, 64),
                  fehler, &iEntfernt))
    Melden(gb, gbmFehler,
           u"Beim Entfernen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"" + sFlurstueck +
               u"\" ist ein Fehler aufgetreten." + kSystemFehler + fehler);

  UString spalten, werte;
  auto add = [&](const UString& spalte, const UString& wert) {
    if (!spalten.empty()) {
      spalten += u",";
      werte += u",";
    }
    spalten += spalte;
    werte += wert;
  };
  add(u"[#Gemarkung]", sGemarkungsID);
  add(u"[#Adresse]", sAdressID);
  add(u"[#Auftrag]", sAuftragsID);
  add(u"Flur", Text(gb, sFlur, 16));
  add(u"Flurst\u00FCck", Text(gb, sFlurstueck, 64));
  if (!sFlurstuecksinfotypID.empty()) add(u"[#Flurst\u00FCcksinfo]", sFlurstuecksinfotypID);
  // The numbers go in unquoted: only what reads as a number, else NULL (area) or nothing.
  add(u"Buchfl\u00E4che", IstZahl(sBuchflaeche) ? Zahl(sBuchflaeche) : UString(u"NULL"));
  add(u"Flurst\u00FCckslage", Text(gb, sFlurstueckslage, 500));
  add(u"Buchungsblattkennzeichen", Text(gb, sBuchungsblattkennzeichen, 50));
  if (IstZahl(sRechtswert) && IstZahl(sHochwert)) {
    add(u"Rechtswert", Zahl(sRechtswert));
    add(u"Hochwert", Zahl(sHochwert));
  }
  add(u"BaulastNr", Text(gb, sBaulastnr, 500));
  add(u"Nutzungsart", Text(gb, sNutzungsart, 500));
  if (!sGrundbuchblatt.empty()) add(u"Grundbuchblatt", Text(gb, sGrundbuchblatt, 50));
  if (!sBuchungsNr.empty()) add(u"BuchungsNr", Text(gb, sBuchungsNr, 10));
  if (!sGMLID.empty()) add(u"GMLID", Text(gb, sGMLID, 32));
  if (Ausfuehren(gb, u"INSERT INTO GBAuftragGemarkung (" + spalten + u") VALUES (" + werte + u");", fehler)) {
    if (poVorhanden != nullptr) *poVorhanden = iEntfernt > 0;
    return true;
  }
  Melden(gb, gbmFehler,
         u"Beim Einf\u00FCgen der Flurst\u00FCcksdaten f\u00FCr das Flurst\u00FCck \"" + sFlurstueck +
             u"\" ist ein Fehler aufgetreten." + kSystemFehler + fehler);
  return false;
}

// ---- helpers of the write action ---------------------------------------------------------------

void WortindexWoerter(const UString& sText, bool oHausnummer, int iLaenge, const TStringList& obStopWoerter,
                      TStringList& obWoerter) {
  UString s = Trim(sText);
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
  s = StringReplace(s, u"\u00FC", u"ue", rfReplaceAll);
  s = StringReplace(s, u"\u00E4", u"ae", rfReplaceAll);
  s = StringReplace(s, u"\u00F6", u"oe", rfReplaceAll);
  s = StringReplace(s, u"\u00DF", u"ss", rfReplaceAll);
  s = StringReplace(s, u"u.", u"und", rfReplaceAll);
  if (!oHausnummer) {
    UString rein;
    for (char16_t c : s)
      if (c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) rein += c;
    s = rein;
  }
  s = Trim(s);
  auto hinzu = [&](const UString& wort) {
    const UString w = Copy(wort, 1, iLaenge);
    for (int i = 0; i < obStopWoerter.Count(); ++i)
      if (obStopWoerter[i] == w) return;
    obWoerter.Add(w);
  };
  int p;
  while ((p = Pos(u" ", s)) > 0) {
    hinzu(Copy(s, 1, p - 1));
    s = Trim(Copy(s, p + 1, static_cast<int>(s.size())));
  }
  hinzu(s);
}

UString BemerkungErzeugen(const TOptionen& optionen, TDateTime dJetzt) {
  if (!optionen.oBemerkungSchreiben) return UString();
  const TFormatSettings& fs = ProgrammFormatSettings();
  const UString s = ErsetzeOhneFall(optionen.sBemerkungText, u"dd.mm.yyyy", FormatDateTime(u"dd.mm.yyyy", dJetzt, fs));
  return ErsetzeOhneFall(s, u"hh:nn:ss", FormatDateTime(u"hh:nn:ss", dJetzt, fs));
}

UString GemarkungsIDErmitteln(TGBSchreibUmgebung& umgebung, TEintrag* obEintrag) {
  TGeobuero& gb = *umgebung.Geobuero;
  const UString schluessel = obEintrag->Flurstuecksdaten->Gemarkung;
  if (schluessel.empty()) return UString();
  UString t = Trim(schluessel);
  UString id = gb.GetGemarkungsID(t);
  if (id.empty() && t.size() > 4) {
    id = gb.GetGemarkungsID(Copy(schluessel, 3, 4));
    t = Copy(t, static_cast<int>(t.size()) - 3, 4);
  }
  if (id.empty() && !t.empty() && t[0] == u'0') {
    std::size_t n = 0;
    while (n + 1 < t.size() && t[n] == u'0') ++n;
    id = gb.GetGemarkungsID(t.substr(n));
  }
  if (id.empty()) {
    const UString gemeinde =
        umgebung.OnGemeindename ? umgebung.OnGemeindename(obEintrag->Flurstuecksdaten->Gemeindeschluessel) : UString();
    if (!gemeinde.empty()) {
      const UString gemarkung = umgebung.OnGemarkungsname ? umgebung.OnGemarkungsname(schluessel) : UString();
      id = InsertGemarkung(gb, schluessel, gemarkung, gemeinde);
    }
  }
  return id;
}

namespace {

// A value of the insert's value list: cut, then "a`" and "e`" as the list is changed.
UString WieEingefuegt(const UString& s, int n) { return WertWieGespeichert(s, n); }

// A text cut as SQLStringValue cuts it (never inside a surrogate pair).
UString Gekuerzt(const UString& s, std::size_t n) {
  if (s.size() <= n) return s;
  std::size_t laenge = n;
  if (laenge > 0 && s[laenge - 1] >= 0xD800 && s[laenge - 1] <= 0xDBFF) --laenge;
  return s.substr(0, laenge);
}

// The row of a postcode or town: the insert's placeholder '-' stands for an empty value.
constexpr std::size_t kZeilePLZ = 7, kZeileOrt = 8;
bool IstPlatzhalterZeile(std::size_t i) { return i == kZeilePLZ || i == kZeileOrt; }

}  // namespace

TEntscheidungsWerte EntscheidungsWerteAlt(const TGBAdresse* obGBAdresse) {
  if (obGBAdresse == nullptr) return {};
  const TGBAdresse& a = *obGBAdresse;
  return {a.PAnrede, a.Firma, a.Titel, a.Vorname, a.Nachname, a.Strasse, a.Hausnr, a.PLZ, a.Ort};
}

TEntscheidungsWerte EntscheidungsWerteNeu(const TPersonendaten* obPerson, const TAdressdaten* obAdresse) {
  TEntscheidungsWerte w;
  if (obPerson != nullptr) {
    const TPersonendaten& p = *obPerson;
    w[0] = p.Anrede, w[1] = p.Firma, w[2] = p.Titel, w[3] = p.Vorname, w[4] = p.Nachname;
  }
  if (obAdresse != nullptr) {
    const TAdressdaten& a = *obAdresse;
    w[5] = a.Strasse, w[6] = a.Hausnummer, w[7] = a.PLZ, w[8] = a.Ort;
  }
  return w;
}

TEntscheidungsWerte EntscheidungsWerteGespeichert(const TPersonendaten* obPerson, const TAdressdaten* obAdresse) {
  TEntscheidungsWerte w;
  if (obPerson != nullptr) {
    const TPersonendaten& p = *obPerson;
    // Herr and Frau go into [#PAnrede] and read back so; anything else into Anrede.
    const UString pa = PAnredeWert(p.Anrede);
    w[0] = pa == u"0" ? UString(u"Herr") : pa == u"1" ? UString(u"Frau") : WieEingefuegt(p.Anrede, 24);
    w[1] = WieEingefuegt(p.Firma, 130);
    // the title is looked up (and added) trimmed and cut to its column
    w[2] = Gekuerzt(Trim(p.Titel), 48);
    w[3] = WieEingefuegt(p.Vorname, 64);
    w[4] = WieEingefuegt(p.Nachname, 64);
  }
  if (obAdresse != nullptr) {
    const TAdressdaten& a = *obAdresse;
    w[5] = WieEingefuegt(a.Strasse, 48);
    w[6] = WieEingefuegt(a.Hausnummer, 64);
    w[7] = a.PLZ.empty() ? UString(u"-") : WieEingefuegt(a.PLZ, 8);
    w[8] = a.Ort.empty() ? UString(u"-") : WieEingefuegt(a.Ort, 64);
  }
  return w;
}

bool AdresseUnveraendert(const TGBAdresse* obGBAdresse, const TPersonendaten* obPerson,
                         const TAdressdaten* obAdresse) {
  const TEntscheidungsWerte alt = EntscheidungsWerteAlt(obGBAdresse);
  const TEntscheidungsWerte neu = EntscheidungsWerteNeu(obPerson, obAdresse);
  const TEntscheidungsWerte gespeichert = EntscheidungsWerteGespeichert(obPerson, obAdresse);
  for (std::size_t i = 0; i < alt.size(); ++i) {
    if (alt[i] == neu[i] || alt[i] == gespeichert[i]) continue;
    if (IstPlatzhalterZeile(i) && (alt[i].empty() || alt[i] == u"-") && (neu[i].empty() || neu[i] == u"-")) continue;
    return false;
  }
  return true;
}

bool GBAdresseEinfuegen(TGeobuero& gb, const TOptionen& optionen, TEintrag* obEintrag, const UString& sBemerkung) {
  const TPersonendaten& p = *obEintrag->Person;
  const TPersonendaten& p2 = *obEintrag->Person2;
  const TAdressdaten& a = *obEintrag->Adresse;
  UString spalten, werte;
  if (!IstHerrOderFrau(p.Anrede)) {
    spalten = u"Anrede, Firma, Vorname, Nachname";
    werte = Text(gb, p.Anrede, 24) + u" , " + Text(gb, p.Firma, 130);
  } else {
    spalten = u"Firma, Vorname, Nachname";
    werte = Text(gb, p.Firma, 130);
  }
  auto wert = [&](const UString& spalte, const UString& w) {
    spalten += spalte;
    werte += u" , " + w;
  };
  werte += u" , " + Text(gb, p.Vorname, 64) + u" , " + Text(gb, p.Nachname, 64);
  if (!p2.Vorname.empty()) wert(u", Vorname2", Text(gb, p2.Vorname, 64));
  if (!p2.Nachname.empty()) wert(u", Nachname2", Text(gb, p2.Nachname, 64));
  UString titel;
  if (!p.Titel.empty() && gb.GetTitelID(p.Titel, titel) && TGeobuero::IstGanzzahl(titel)) wert(u", [#Titel]", titel);
  if (!p2.Titel.empty() && gb.GetTitelID(p2.Titel, titel) && TGeobuero::IstGanzzahl(titel))
    wert(u", [#Titel#Titel2]", titel);
  UString pa = PAnredeWert(p.Anrede);
  if (!pa.empty()) {
    spalten += u", [#PAnrede]";
    werte += u"," + pa;
  }
  pa = PAnredeWert(p2.Anrede);
  if (!pa.empty()) {
    spalten += u", [#PAnrede#PAnrede2]";
    werte += u"," + pa;
  }
  UString konto;
  if (gb.GetGBKontoID(Copy(obEintrag->GetName(), 1, 1), konto) && TGeobuero::IstGanzzahl(konto)) wert(u", [#Konto]", konto);
  spalten += u", PLZ, Ort, Strasse, Hausnr, PostfachPLZ, Postfach, Abteilung";
  werte += u" , " + (a.PLZ.empty() ? UString(u"'-'") : Text0(gb, a.PLZ, 8));
  werte += u" , " + (a.Ort.empty() ? UString(u"'-'") : Text(gb, a.Ort, 64));
  werte += u" , " + Text(gb, a.Strasse, 48) + u" , " + Text(gb, a.Hausnummer, 64) + u" , " + Text(gb, a.PLZPostfach, 8) + u" , " +
           Text(gb, a.Postfach, 8) + u" , " + Text(gb, p.Beruf, 64);
  if (optionen.oGeburtsname) wert(u", GebName", Text(gb, p.Geburtsname, 32));
  if (optionen.oGeburtsdatum) wert(u", GebDatum", gb.SQLDateTimeValue(p.Geburtsdatum));
  spalten += u", archiviert , dauernd";
  werte += u" , 0 , -1";
  if (!sBemerkung.empty()) wert(u", Notizen", Text(gb, sBemerkung, 1024));
  werte = StringReplace(werte, u"a`", u"\u00E0", rfReplaceAll);
  werte = StringReplace(werte, u"e`", u"\u00E8", rfReplaceAll);
  UString id;
  if (!InsertGBAdresse(gb, spalten, werte, &id)) return false;
  if (!TGeobuero::IstGanzzahl(id)) return false;
  obEintrag->GEObueroAdressID = id;
  obEintrag->GEObueroAdressIDFixed = true;
  return true;
}

bool GBAdresseAktualisieren(TGeobuero& gb, const TOptionen& optionen, TEintrag* obEintrag, const UString& sBemerkung) {
  const TPersonendaten& p = *obEintrag->Person;
  const TPersonendaten& p2 = *obEintrag->Person2;
  const TAdressdaten& a = *obEintrag->Adresse;
  UString s;
  if (!IstHerrOderFrau(p.Anrede))
    s = u"Anrede = " + Text(gb, p.Anrede, 24) + u" , Firma = " + Text(gb, p.Firma, 130);
  else
    s = u"Firma = " + Text(gb, p.Firma, 130);
  s += u" , Vorname = " + Text(gb, p.Vorname, 64) + u" , Nachname = " + Text(gb, p.Nachname, 64) + u" , Vorname2 = " +
       Text(gb, p2.Vorname, 64) + u" , Nachname2 = " + Text(gb, p2.Nachname, 64);
  UString titel;
  if (!p.Titel.empty() && gb.GetTitelID(p.Titel, titel) && TGeobuero::IstGanzzahl(titel))
    s += u" , [#Titel] = " + titel;
  if (!p2.Titel.empty() && gb.GetTitelID(p2.Titel, titel) && TGeobuero::IstGanzzahl(titel))
    s += u" , [#Titel#Titel2] = " + titel;
  UString pa = PAnredeWert(p.Anrede);
  if (!pa.empty()) s += u", [#PAnrede] = " + pa;
  pa = PAnredeWert(p2.Anrede);
  if (!pa.empty()) s += u", [#PAnrede#PAnrede2] = " + pa;
  s += a.PLZ.empty() ? UString(u" , PLZ = '-'") : u" , PLZ = " + Text0(gb, a.PLZ, 8);
  s += a.Ort.empty() ? UString(u" , Ort = '-'") : u" , Ort = " + Text(gb, a.Ort, 64);
  s += u" , Strasse = " + Text(gb, a.Strasse, 48) + u" , Hausnr = " + Text(gb, a.Hausnummer, 64) + u" , PostfachPLZ = " +
       Text(gb, a.PLZPostfach, 8) + u" , Postfach = " + Text(gb, a.Postfach, 8);
  if (optionen.oGeburtsname) s += u" , GebName = " + Text(gb, p.Geburtsname, 32);
  if (optionen.oGeburtsdatum) s += u" , GebDatum = " + gb.SQLDateTimeValue(p.Geburtsdatum);
  s += u" , Abteilung = " + Text(gb, p.Beruf, 64) + u", archiviert = 0 , dauernd = -1";
  if (!sBemerkung.empty()) s += u" , Notizen = " + Text(gb, sBemerkung, 1024);
  return UpdateGBAdresse(gb, obEintrag->GEObueroAdressID, s);
}

// ---- the write action ---------------------------------------------------------------------------

namespace {

// The word index of the entry's address: the old rows go, the entry's words come in. Left out
// when the index holds exactly these words, written for the address this write inserted.
void WortindexSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID, const TEintrag& e) {
  TStringList liste;
  const TPersonendaten& p = *e.Person;
  const TAdressdaten& a = *e.Adresse;
  for (const UString* s : {&p.Vorname, &p.Nachname, &p.Firma, &a.PLZ, &a.Ort, &a.Strasse})
    WortindexWoerter(*s, false, gb.iLaengeWortindex, *gb.obDublettenList, liste);
  WortindexWoerter(a.Hausnummer, true, gb.iLaengeWortindex, *gb.obDublettenList, liste);
  std::vector<UString> woerter;
  woerter.reserve(static_cast<std::size_t>(liste.Count()));
  for (int w = 0; w < liste.Count(); ++w) woerter.push_back(liste[w]);
  if (neueAdressen.GleicheWoerter(sAdressID, woerter)) return;
  bool ok = neueAdressen.OhneZeilen(sAdressID, TNeueAdressen::tWortIndex) || DeleteGBAdresseWortIndex(gb, sAdressID);
  ok = WortindexEinfuegen(gb, sAdressID, woerter) && ok;
  neueAdressen.WoerterGeschrieben(sAdressID, woerter, ok);
}

// The contact values of the entry. An entry without any reads and writes nothing.
void KontakteSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID, const TKontaktdaten& k) {
  const std::pair<const TStringList*, const char16_t*> kontakte[] = {
      {k.Telefon.get(), u"0"}, {k.Handy.get(), u"1"}, {k.Fax.get(), u"2"}, {k.Email.get(), u"3"}, {k.Web.get(), u"4"}};
  if (std::all_of(std::begin(kontakte), std::end(kontakte), [](const auto& k) { return k.first->Count() == 0; }))
    return;
  TKontaktZeilen kontaktZeilen(gb, sAdressID, neueAdressen.OhneZeilen(sAdressID, TNeueAdressen::tKontakte));
  for (const auto& [liste, typ] : kontakte)
    for (int j = 0; j < liste->Count(); ++j) kontaktZeilen.Schreiben(j, Trim((*liste)[j]), typ);
  kontaktZeilen.Ende();
  neueAdressen.Geschrieben(sAdressID, TNeueAdressen::tKontakte);
}

// The address's assignments to the job. Left out when they are exactly the ones this write
// gave the address it inserted.
void AdresstypenSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID,
                          const TNeueAdressen::TAdresstypZeilen& zeilen) {
  if (neueAdressen.GleicheAdresstypen(sAdressID, zeilen)) return;
  const bool ok = InsertAdresstyp(gb, sAdressID, zeilen.Auftrag, zeilen.Typen, zeilen.Bemerkung, zeilen.GMLID,
                                  neueAdressen.OhneZeilen(sAdressID, TNeueAdressen::tAuftragAdresse));
  neueAdressen.AdresstypenGeschrieben(sAdressID, zeilen, ok);
}

}  // namespace

TGBSchreibErgebnis GBSchreiben(TGBSchreibUmgebung& umgebung) {
  TGBSchreibErgebnis ergebnis;
  TGeobuero& gb = *umgebung.Geobuero;
  const TOptionen& optionen = *umgebung.Optionen;
  std::vector<TSchreibZeile>& zeilen = *umgebung.Zeilen;
  TEntscheidung ohneFenster = eKeine;
  TEntscheidung& entscheidung = umgebung.Entscheidung ? *umgebung.Entscheidung : ohneFenster;

  TSchreibSperre sperre(umgebung);
  TAlleinigerZugriff zugriff(gb);
  TNeueAdressen neueAdressen(gb, zugriff.Allein());
  TKontoIDsImSchreiben kontoIDs(gb, zugriff.Allein());
  SchreibFortschritt(0, zeilen.size());

  const bool gmlidGemarkung = gb.FeldPruefung(u"GBAuftragGemarkung", u"GMLID");
  const bool gmlidAdresse = gb.FeldPruefung(u"GBAuftragAdresse", u"GMLID");
  const bool grundbuchblatt = gb.FeldPruefung(u"GBAuftragGemarkung", u"Grundbuchblatt");
  const bool buchungsNr = gb.FeldPruefung(u"GBAuftragGemarkung", u"BuchungsNr");
  const UString bemerkung = BemerkungErzeugen(optionen, Now());

  TGBAuftrag* auftrag = umgebung.Auftrag;
  AuftragsDatenAkualisieren(gb, auftrag);
  const UString auftragsID = auftrag ? IntToStr(auftrag->AuftragsID) : UString();

  bool gemarkungFehlt = false;
  UString fehlendeGemarkung;
  std::unordered_map<UString, UString> gemarkungsIDs;  // district key -> id
  std::unordered_set<UString> fehlendeGemarkungen;      // district key | municipality key
  // the rows of each person, first to last
  std::unordered_map<UString, std::vector<std::size_t>> zeilenDerPerson;
  for (std::size_t i = 0; i < zeilen.size(); ++i)
    if (zeilen[i].Eintrag != nullptr && !zeilen[i].Eintrag->Person->ID.empty())
      zeilenDerPerson[zeilen[i].Eintrag->Person->ID].push_back(i);

  bool adressenOffen = false;  // addresses added but not yet loaded
  auto AdressenLaden = [&gb] {
    // between two rows: the write's bar stays
    const TStatusbarFortschrittBehalten behalten;
    try {
      gb.LadeGBAdressen();
    } catch (const std::exception& ex) {
      Melden(gb, gbmFehler, u"Fehler beim Laden der Adressen." + kSystemFehler + ExceptionText(ex));
    }
  };

  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    SchreibFortschritt(i, zeilen.size());
    TSchreibZeile& zeile = zeilen[i];
    TEintrag* e = zeile.Eintrag;
    if (e == nullptr) continue;
    if (!e->Checked) {
      e->Checked = false;
      continue;
    }
    ++ergebnis.iEintraege;
    if (e->AdresstypID.empty()) {
      InfoMsg(u"Der Person \"" + e->GetName() + u"\" ist kein Adresstyp zugeordnet." + u"\r\n\r\n" +
              u"Die Adresse kann ohne Adresstyp allerdings keinem Auftrag zugeordnet werden." + u"\r\n\r\n" +
              u"Bitte legen Sie mindestens einen Adresstyp f\u00FCr die Adresse fest!");
      ++ergebnis.iOhneAdresstyp;
      continue;
    }
    if (Pos(u",", e->GEObueroAdressID) > 0) {
      ++ergebnis.iMehrereKandidaten;
      continue;
    }
    // A birth date that names no day is refused: nothing of the row is written.
    if (optionen.oGeburtsdatum && !e->Person->Geburtsdatum.empty() && !TGeobuero::IstDatum(e->Person->Geburtsdatum)) {
      Melden(gb, gbmWarnung,
             u"Das Geburtsdatum \"" + e->Person->Geburtsdatum + u"\" der Person \"" + e->GetName() +
                 u"\" ist kein g\u00FCltiges Datum (TT.MM.JJJJ).\r\n\r\nDie Adresse wurde nicht geschrieben.");
      ++ergebnis.iUngueltigesDatum;
      continue;
    }

    bool oNeu = false;
    if (e->GEObueroAdressID == u"-1") {
      // A failed insert leaves the row without an id: nothing else is written for it.
      if (!GBAdresseEinfuegen(gb, optionen, e, bemerkung)) {
        ++ergebnis.iOhneID;
        continue;
      }
      neueAdressen.Eingefuegt(e->GEObueroAdressID);
      oNeu = true;
    } else {
      if (adressenOffen) {
        adressenOffen = false;
        AdressenLaden();
      }
      TGBAdresse* gespeichert = gb.GetGBAdresse(e->GEObueroAdressID);
      if (entscheidung != eAlleNeu && entscheidung != eAlleAlt) {
        // Only a real difference asks: the address as this program stored it is no change.
        if (AdresseUnveraendert(gespeichert, e->Person.get(), e->Adresse.get())) {
          entscheidung = eAlt;
        } else {
          ++ergebnis.iEntscheidungen;
          entscheidung = umgebung.OnEntscheidung ? umgebung.OnEntscheidung(gespeichert, e) : eKeine;
        }
      }
      if (entscheidung == eNeu || entscheidung == eAlleNeu) {
        if (GBAdresseAktualisieren(gb, optionen, e, bemerkung)) ++ergebnis.iAktualisiert;
      } else if (entscheidung == eNeueAdresse) {
        e->GEObueroAdressID = u"-1";
        if (!GBAdresseEinfuegen(gb, optionen, e, bemerkung)) {
          ++ergebnis.iOhneID;
          continue;
        }
        neueAdressen.Eingefuegt(e->GEObueroAdressID);
        oNeu = true;
      }
    }

    const UString adressID = e->GEObueroAdressID;
    WortindexSchreiben(gb, neueAdressen, adressID, *e);

    // The new address joins the cache. When this write alone adds addresses, the new ones are
    // loaded together when a row asks for a stored address (and at the end): no one else can
    // add any meanwhile. The row is not matched again here: the row keeps the address it was
    // written to whatever a match would find, so matching would change nothing.
    if (zugriff.Allein() && gb.obListGBAdresse) {
      adressenOffen = adressenOffen || oNeu;
    } else {
      AdressenLaden();
    }

    if (!e->Person->ID.empty())
      if (const auto gleiche = zeilenDerPerson.find(e->Person->ID); gleiche != zeilenDerPerson.end())
        for (std::size_t k : gleiche->second) {
          TSchreibZeile& andere = zeilen[k];
          if (andere.Bild != ciBildNeu) continue;
          andere.Bild = ciBildVorhanden;
          andere.Eintrag->GEObueroAdressID = adressID;
        }

    if (adressID == u"-1") {
      ++ergebnis.iOhneID;
      continue;
    }
    if (oNeu)
      ++ergebnis.iNeu;
    else
      ++ergebnis.iZugeordnet;

    KontakteSchreiben(gb, neueAdressen, adressID, *e->Kontaktdaten);

    if (auftrag != nullptr) {
      AdresstypenSchreiben(gb, neueAdressen, adressID,
                           {auftragsID, e->AdresstypID, bemerkung, gmlidAdresse ? e->Person->ID : UString()});
      if (optionen.oFlurstuecksdaten) {
        const TFlurstuecksdaten& f = *e->Flurstuecksdaten;
        // A district found (or made) once serves the run; one not found is looked for again
        // only for another municipality.
        UString gemarkungsID;
        if (const auto it = gemarkungsIDs.find(f.Gemarkung); it != gemarkungsIDs.end()) {
          gemarkungsID = it->second;
        } else if (!fehlendeGemarkungen.count(f.Gemarkung + u"|" + f.Gemeindeschluessel)) {
          gemarkungsID = GemarkungsIDErmitteln(umgebung, e);
          if (!gemarkungsID.empty())
            gemarkungsIDs.emplace(f.Gemarkung, gemarkungsID);
          else
            fehlendeGemarkungen.insert(f.Gemarkung + u"|" + f.Gemeindeschluessel);
        }
        bool oVorhanden = false;
        if (gemarkungsID.empty()) {
          fehlendeGemarkung = f.Gemarkung;
          gemarkungFehlt = true;
          ++ergebnis.iFlurstueckeFehlen;
        } else {
          // a delete left out finds nothing: the row counts as new, as it would after the delete
          const bool ohneAlte = neueAdressen.OhneFlurstueckszeile(adressID, auftragsID, gemarkungsID, f.Flurstueck,
                                                                  f.FlurstuecksinfotypID);
          const bool ok = InsertGBAuftragGemarkung(
              gb, adressID, auftragsID, gemarkungsID, f.Flur, f.Flurstueck, f.FlurstuecksinfotypID, f.Buchflaeche,
              f.Flurstueckslage, e->Buchungsblattkennzeichen, f.Rechtswert, f.Hochwert, f.Baulastnr, f.Nutzungsart,
              gmlidGemarkung ? e->FlurstueckID : UString(), grundbuchblatt ? f.Grundbuchblatt : UString(),
              buchungsNr ? f.BuchungsNr : UString(), &oVorhanden, ohneAlte);
          neueAdressen.FlurstueckszeileGeschrieben(adressID, auftragsID, gemarkungsID, f.Flurstueck,
                                                   f.FlurstuecksinfotypID);
          if (!ok)
            ++ergebnis.iFlurstueckeFehlen;
          else
            ++(oVorhanden ? ergebnis.iFlurstueckeVorhanden : ergebnis.iFlurstueckeNeu);
        }
      }
    }

    zeile.Bild = ciBildVorhanden;
    if (umgebung.OnEintragAnzeigen) umgebung.OnEintragAnzeigen(e);
    e->Checked = false;
  }

  StatusbarProgressEnde();
  try {
    gb.LadeGBAdressen();
    if (auftrag != nullptr) gb.LadeGBAuftragAdressen(auftrag->AuftragsID);
  } catch (const std::exception& ex) {
    Melden(gb, gbmFehler, u"Fehler beim Laden der Adressen." + kSystemFehler + ExceptionText(ex));
  }
  if (umgebung.OnAktuellenEintragAnzeigen) umgebung.OnAktuellenEintragAnzeigen();

  if (gemarkungFehlt)
    InfoMsg(u"Es konnten nicht alle Flurst\u00FCcke zugeordnet werden, da die Gemarkung \"" + fehlendeGemarkung +
            u"\" undefiniert ist.\r\n\r\nBitte legen Sie die Gemarkung mit dem Schl\u00FCssel \"" + fehlendeGemarkung +
            u"\" manuell in GEOb\u00FCro an und wiederholen Sie anschlie\u00DFend den Vorgang!");
  return ergebnis;
}

UString TGBSchreibErgebnis::Zusammenfassung() const {
  UString gruende;
  auto grund = [&gruende](int n, const char16_t* text) {
    if (n == 0) return;
    gruende += (gruende.empty() ? u" (" : u", ") + IntToStr(n) + u" " + text;
  };
  grund(iOhneAdresstyp, u"ohne Adresstyp");
  grund(iMehrereKandidaten, u"mit mehreren m\u00F6glichen Adressen");
  grund(iOhneID, u"nicht angelegt");
  grund(iUngueltigesDatum, u"mit ung\u00FCltigem Geburtsdatum");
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

// ---- storing an edited address -------------------------------------------------------------------

bool GBAdresseSpeichern(TGBAdresse& adresse, TADOConnection* ADOConnection) {
  if (ADOConnection == nullptr) return false;
  const TGBAdresse& a = adresse;
  const bool sqlServer = TGeobuero::IstSQLServer(ADOConnection);
  auto quoted = [sqlServer](const UString& v) { return TGeobuero::SQLStringValue(v, kOhneGrenze, false, sqlServer); };
  if (a.ID != u"-1" && !TGeobuero::IstGanzzahl(a.ID)) {
    ErrorMsg(u"Beim Speichern der Adresse in die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten." + kSystemFehler +
             UngueltigeKennung({a.ID}));
    return false;
  }
  // The birth date must name a real day; anything else is refused, not written.
  if (!a.GebDatum.empty() && !TGeobuero::IstDatum(a.GebDatum)) {
    ErrorMsg(u"Das Geburtsdatum \"" + a.GebDatum +
             u"\" ist kein g\u00FCltiges Datum (TT.MM.JJJJ). Die Adresse wurde nicht gespeichert.");
    return false;
  }
  UString titelID = u"NULL";
  try {
    if (!a.Titel.empty()) {
      TADOQuery q(ADOConnection);
      q.SQL = u"SELECT ID FROM GBTitel WHERE Name=" + quoted(a.Titel) + u";";
      q.Open();
      if (!q.Eof() && !q.Fields(0).IsNull() && TGeobuero::IstGanzzahl(q.Fields(0).AsString()))
        titelID = q.Fields(0).AsString();
    }
  } catch (const std::exception&) {
  }
  // An empty birth date is written as NULL: '' would give the server's base date.
  TGeobuero datumsformat;
  datumsformat.DBTyp = sqlServer ? dbtMSSQL : dbtADO;
  const UString datum = datumsformat.SQLDateTimeValue(a.GebDatum);
  const UString lower = LowerCase(a.PAnrede);
  const UString panrede = lower == u"herr" ? UString(u"0") : lower == u"frau" ? UString(u"1") : UString(u"NULL");

  if (a.ID != u"-1") {
    const UString sql =
        u"UPDATE GBAdresse SET Kurzname=" + quoted(a.Kurzname) + u"," + u"Firma=" + quoted(a.Firma) + u"," +
        u"[#PAnrede]=" + panrede + u"," + u"[#Titel]=" + titelID + u"," + u"Vorname=" + quoted(a.Vorname) + u"," +
        u"Vorname2=" + quoted(a.Vorname2) + u"," + u"Nachname=" + quoted(a.Nachname) + u"," + u"Nachname2=" +
        quoted(a.Nachname2) + u"," + u"Strasse=" + quoted(a.Strasse) + u"," + u"Hausnr=" + quoted(a.Hausnr) + u"," +
        u"PLZ=" + quoted(a.PLZ) + u"," + u"Ort=" + quoted(a.Ort) + u"," + u"Postfach=" + quoted(a.Postfach) + u"," +
        u"PostfachPLZ=" + quoted(a.PostfachPLZ) + u"," + u"PostfachOrt=" + quoted(a.PostfachOrt) + u"," + u"GebDatum=" +
        datum + u"," + u"GebName=" + quoted(a.GebName) + u" " + u"WHERE ID=" + a.ID + u";";
    try {
      ADOConnection->Execute(sql);
      return true;
    } catch (const std::exception& e) {
      ErrorMsg(u"Beim Speichern der Adresse in die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten." + kSystemFehler +
               ExceptionText(e));
      return false;
    }
  }
  const UString werte = quoted(a.Kurzname) + u"," + quoted(a.Firma) + u"," + panrede + u"," + titelID + u"," +
                        quoted(a.Vorname) + u"," + quoted(a.Vorname2) + u"," + quoted(a.Nachname) + u"," +
                        quoted(a.Nachname2) + u"," + quoted(a.Strasse) + u"," + quoted(a.Hausnr) + u"," +
                        quoted(a.PLZ) + u"," + quoted(a.Ort) + u"," + quoted(a.Postfach) + u"," +
                        quoted(a.PostfachPLZ) + u"," + quoted(a.PostfachOrt) + u"," + datum + u"," + quoted(a.GebName);
  try {
    // the id of the new row comes from the insert's own connection, not from Max(ID)
    const UString id = TGeobuero::EinfuegenMitID(
        *ADOConnection,
        u"INSERT INTO GBAdresse (Kurzname, Firma, [#PAnrede], [#Titel], Vorname, Vorname2, Nachname, Nachname2, "
        u"Strasse, Hausnr, PLZ, Ort, Postfach, PostfachPLZ, PostfachOrt, GebDatum, GebName) VALUES (" +
            werte + u");");
    if (!id.empty()) adresse.ID = id;
  } catch (const std::exception& e) {
    ErrorMsg(u"Beim Einf\u00FCgen der Adresse in die GEOb\u00FCro-Datenbank ist ein Fehler aufgetreten." +
             kSystemFehler + ExceptionText(e));
    return false;
  }
  return true;
}
