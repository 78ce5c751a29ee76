#include "transfer/gbschreiben.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/qvtnumbers.h"
#include "components/progressstatusbar.h"
#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"
#include "transfer/gbschreiben_stapel.h"
#include "transfer/geobuero.h"
#include "transfer/meldungen.h"
#include "transfer/namensabgleich.h"
#include "transfer/optionen.h"

namespace gbschreiben_intern {

void Melden(TGeobuero& gb, TGeobueroMeldung art, const UString& text) {
  if (gb.OnMeldung) gb.OnMeldung(art, text);
}

UString UngueltigeKennung(std::initializer_list<UString> ids) {
  for (const UString& id : ids)
    if (!TGeobuero::IstGanzzahl(id)) return u"Ung\u00FCltige Kennung \"" + id + u"\".";
  return UString();
}

bool Ausfuehren(TGeobuero& gb, const UString& sql, UString& fehler, int* piZeilen) {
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

UString Zahl(const UString& s) {
  Extended e = 0;
  if (!TryStrToFloat(s, e, ProgrammFormatSettings())) return u"NULL";
  return FloatToStrF(e, TFloatFormat::ffGeneral, 18, 0, ProgrammFormatSettings());
}

UString KontaktwertNormalisiert(const UString& sWert) {
  UString normalisiert;
  for (char16_t c : sWert)
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) normalisiert += c;
  return normalisiert;
}

// The type id as the table's integer reads back ("05" as "5"); other texts stay.
UString TypKennung(const UString& s) {
  int i = 0;
  return TGeobuero::IstGanzzahl(s) && TryStrToInt(s, i) ? IntToStr(i) : s;
}

// The type ids of a "|"-separated list, each once, in order.
std::vector<UString> TypKennungen(const UString& sAdresstypID) {
  std::vector<UString> typen;
  UString rest = sAdresstypID;
  while (true) {
    const int p = Pos(u"|", rest);
    const UString typ = TypKennung(p > 0 ? Copy(rest, 1, p - 1) : rest);
    if (!typ.empty() && std::find(typen.begin(), typen.end(), typ) == typen.end()) typen.push_back(typ);
    if (p == 0) break;
    rest = Copy(rest, p + 1, static_cast<int>(rest.size()));
  }
  return typen;
}

UString PAnredeWert(const UString& sAnrede) {
  const UString a = UpperCase(sAnrede);
  if (a == u"HERR") return u"0";
  if (a == u"FRAU") return u"1";
  return UString();
}

}  // namespace gbschreiben_intern

using namespace gbschreiben_intern;

namespace {

bool IstHerrOderFrau(const UString& sAnrede) { return !PAnredeWert(sAnrede).empty(); }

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
  const UString normalisiert = KontaktwertNormalisiert(sWert);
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
      oEinzeln = true;
      InsertCommunication(gb, sAdressID, j, sWert, sTyp);
      return;
    }
    if (sWert.empty() && j != 0) return;
    const UString normalisiert = KontaktwertNormalisiert(sWert);
    if (!TGeobuero::IstGanzzahl(sTyp) || sTyp.size() > 9) {
      oEinzeln = true;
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
                          werte, fehler)) {
      oFehler = true;
      Melden(gb, gbmFehler,
             u"Fehler beim Einf\u00FCgen der Kontaktdaten in die GEOb\u00FCro-Datenbank." + kSystemFehler + fehler);
    }
  }
  // Every value was placed here and every statement went through.
  bool Vollstaendig() const { return oGelesen && !oEinzeln && !oFehler; }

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
    oFehler = true;
    Melden(gb, gbmFehler,
           u"Fehler beim Einf\u00FCgen der Kontaktdaten in die GEOb\u00FCro-Datenbank." + kSystemFehler +
               ExceptionText(e));
  }

  TGeobuero& gb;
  UString sAdressID;
  bool oGelesen = false;
  bool oEinzeln = false;  // a value went through InsertCommunication
  bool oFehler = false;
  std::vector<TZeile> zeilen;
};

}  // namespace

namespace {

// One assignment of the address to the job as the table holds it.
struct TZuordnung {
  UString ID;  // empty when the table has no column ID
  UString Typ;
  bool oTypNull = false;
  UString Bemerkung;
  bool oBemerkungNull = false;
  UString GMLID;
  bool oGMLIDNull = false;
};

std::vector<TZuordnung> ZuordnungenLesen(TGeobuero& gb, const UString& sAdressID, const UString& sAuftragsID) {
  if (!gb.ADOConnection) throw EADOError(u"Keine Verbindung zur Datenbank.");
  TADOQuery q(gb.ADOConnection.get());
  q.SQL = u"SELECT * FROM GBAuftragAdresse WHERE [#Adresse]=" + sAdressID + u" AND [#Auftrag]=" + sAuftragsID + u";";
  q.Open();
  TField* id = q.FindField(u"ID");
  TField* typ = q.FindField(u"#Adresstyp");
  TField* bemerkung = q.FindField(u"Bemerkung");
  TField* gmlid = q.FindField(u"GMLID");
  std::vector<TZuordnung> v;
  for (; !q.Eof(); q.Next()) {
    TZuordnung z;
    if (id != nullptr && !id->IsNull() && TGeobuero::IstGanzzahl(id->AsString())) z.ID = id->AsString();
    z.oTypNull = typ == nullptr || typ->IsNull();
    if (!z.oTypNull) z.Typ = TypKennung(typ->AsString());
    z.oBemerkungNull = bemerkung == nullptr || bemerkung->IsNull();
    if (!z.oBemerkungNull) z.Bemerkung = bemerkung->AsString();
    z.oGMLIDNull = gmlid == nullptr || gmlid->IsNull();
    if (!z.oGMLIDNull) z.GMLID = gmlid->AsString();
    v.push_back(std::move(z));
  }
  return v;
}

// "column IS NULL" or "column = literal" as the row holds it.
UString SpalteWie(const TGeobuero& gb, const UString& sSpalte, const UString& sWert, bool oNull) {
  return oNull ? u"(" + sSpalte + u" IS NULL)" : u"(" + sSpalte + u" = " + Quoted(gb, sWert) + u")";
}

}  // namespace

bool InsertAdresstyp(TGeobuero& gb, const UString& sAdressID, const UString& sAuftragsID, const UString& sAdresstypID,
                     const UString& sBemerkung, const UString& sGMLID, const UString& sBemerkungVorlage,
                     const std::set<UString>& asBehalten, bool oOhneAlte, const UString& sEntfernt) {
  const UString sZuordnen = u"Fehler beim Zuordnen der Adresstypen f\u00FCr die Adresse \"" + sAdressID + u"\"." + kSystemFehler;
  const UString sEntfernen = u"Fehler beim Entfernen der Adresstypen f\u00FCr die Adresse \"" + sAdressID + u"\"." + kSystemFehler;
  UString fehler = UngueltigeKennung({sAdressID, sAuftragsID});
  if (!fehler.empty()) {
    Melden(gb, gbmFehler, sZuordnen + fehler);
    return false;
  }
  const std::vector<UString> typen = TypKennungen(sAdresstypID);
  const std::vector<UString> entfernen = TypKennungen(sEntfernt);
  bool ok = true;
  std::vector<TZuordnung> alte;
  if (!oOhneAlte) {
    try {
      alte = ZuordnungenLesen(gb, sAdressID, sAuftragsID);
    } catch (const std::exception& e) {
      ok = false;
      Melden(gb, gbmFehler, sEntfernen + ExceptionText(e));
    }
  }
  const UString sZeile = u"[#Adresse]=" + sAdressID + u" AND [#Auftrag]=" + sAuftragsID;
  std::set<UString> gehalten;
  std::set<UString> entfernt;
  for (const TZuordnung& z : alte) {
    // a row without a type is the office's own: it stays as it is
    if (z.oTypNull) continue;
    const bool oGegeben = std::find(typen.begin(), typen.end(), z.Typ) != typen.end();
    if (!oGegeben) {
      // a type the entry does not give is the office's or another entry's: it stays, unless the
      // user took it out of the entry (and no other entry of the address gives it)
      if (std::find(entfernen.begin(), entfernen.end(), z.Typ) == entfernen.end() || asBehalten.count(z.Typ) > 0)
        continue;
      if (!entfernt.insert(z.Typ).second) continue;
      fehler = UngueltigeKennung({z.Typ});
      if (fehler.empty() &&
          Ausfuehren(gb, u"DELETE FROM GBAuftragAdresse WHERE " + sZeile + u" AND [#Adresstyp]=" + z.Typ + u";", fehler))
        continue;
      ok = false;
      Melden(gb, gbmFehler, sEntfernen + fehler);
      continue;
    }
    gehalten.insert(z.Typ);
    // the row stays; only an empty GMLID and an empty or own remark take the new values
    UString set, bedingung;
    if (!sGMLID.empty() && z.GMLID.empty()) {
      set = u"GMLID=" + Quoted(gb, sGMLID);
      bedingung = SpalteWie(gb, u"GMLID", z.GMLID, z.oGMLIDNull);
    }
    if (!sBemerkung.empty() && z.Bemerkung != sBemerkung && BemerkungErsetzbar(z.Bemerkung, sBemerkungVorlage)) {
      set += (set.empty() ? u"" : u",") + UString(u"Bemerkung=") + Quoted(gb, sBemerkung);
      bedingung += (bedingung.empty() ? u"" : u" AND ") + SpalteWie(gb, u"Bemerkung", z.Bemerkung, z.oBemerkungNull);
    }
    if (set.empty()) continue;
    fehler = UngueltigeKennung({z.Typ});
    const UString wo = !z.ID.empty() ? u"ID=" + z.ID : sZeile + u" AND [#Adresstyp]=" + z.Typ + u" AND " + bedingung;
    if (fehler.empty() && Ausfuehren(gb, u"UPDATE GBAuftragAdresse SET " + set + u" WHERE " + wo + u";", fehler))
      continue;
    ok = false;
    Melden(gb, gbmFehler, sZuordnen + fehler);
  }
  for (const UString& typ : typen) {
    if (gehalten.count(typ)) continue;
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
    if (fehler.empty() &&
        Ausfuehren(gb, u"INSERT INTO GBAuftragAdresse (" + spalten + u") VALUES (" + werte + u");", fehler)) {
      gehalten.insert(typ);
      continue;
    }
    ok = false;
    Melden(gb, gbmFehler, sZuordnen + fehler);
  }
  return ok;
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

namespace {

// The placeholders of the remark's option text (any case), which are also the formats of the
// date and time put in for them.
const UString kDatumPlatzhalter = u"dd.mm.yyyy", kZeitPlatzhalter = u"hh:nn:ss";

}  // namespace

bool BemerkungErsetzbar(const UString& sWert, const UString& sVorlage, int iLaenge) {
  if (sWert.empty()) return true;
  if (sVorlage.empty()) return false;
  // the placeholders as BemerkungErzeugen finds them; "9" stands for a digit
  const UString& datum = kDatumPlatzhalter;
  const UString& zeit = kZeitPlatzhalter;
  const UString datumMuster = u"99.99.9999", zeitMuster = u"99:99:99";
  const UString klein = LowerCase(sVorlage);
  std::size_t v = 0, w = 0;
  bool oImPlatzhalter = false;  // the value ends inside a date or time
  auto passt = [&](const UString& muster) {
    for (char16_t m : muster) {
      if (w == sWert.size()) return oImPlatzhalter = true;  // cut here
      const char16_t c = sWert[w++];
      if (m == u'9' ? !(c >= u'0' && c <= u'9') : c != m) return false;
    }
    return true;
  };
  while (v < sVorlage.size()) {
    if (w == sWert.size()) break;
    if (klein.compare(v, datum.size(), datum) == 0) {
      if (!passt(datumMuster)) return false;
      v += datum.size();
    } else if (klein.compare(v, zeit.size(), zeit) == 0) {
      if (!passt(zeitMuster)) return false;
      v += zeit.size();
    } else if (sWert[w++] != sVorlage[v++]) {
      return false;
    }
  }
  if (w < sWert.size()) return false;
  // the whole remark, or one cut to the column
  return (v == sVorlage.size() && !oImPlatzhalter) || (iLaenge > 0 && static_cast<int>(sWert.size()) >= iLaenge - 1);
}

UString BemerkungErzeugen(const TOptionen& optionen, TDateTime dJetzt) {
  if (!optionen.oBemerkungSchreiben) return UString();
  const TFormatSettings& fs = ProgrammFormatSettings();
  const UString s =
      ErsetzeOhneFall(optionen.sBemerkungText, kDatumPlatzhalter, FormatDateTime(kDatumPlatzhalter, dJetzt, fs));
  return ErsetzeOhneFall(s, kZeitPlatzhalter, FormatDateTime(kZeitPlatzhalter, dJetzt, fs));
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

namespace {

// The notes of the stored address may take the remark: they are empty or a remark of this
// program. Notes that cannot be read are kept.
bool NotizenErsetzbar(TGeobuero& gb, const UString& sAdressID, const UString& sVorlage) {
  if (!gb.ADOConnection || !TGeobuero::IstGanzzahl(sAdressID)) return false;
  try {
    TADOQuery q(gb.ADOConnection.get());
    q.SQL = u"SELECT Notizen FROM GBAdresse WHERE ID=" + sAdressID + u";";
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() || BemerkungErsetzbar(q.Fields(0).AsString(), sVorlage, 1024);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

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
  if (!sBemerkung.empty() && NotizenErsetzbar(gb, obEintrag->GEObueroAdressID, optionen.sBemerkungText))
    s += u" , Notizen = " + Text(gb, sBemerkung, 1024);
  return UpdateGBAdresse(gb, obEintrag->GEObueroAdressID, s);
}

// ---- the write action ---------------------------------------------------------------------------

namespace {

// The words of an address's index: first name, surname, firm, postcode, town and street as
// names, then the house number.
std::vector<UString> WortindexListe(const TGeobuero& gb, const UString& sVorname, const UString& sNachname,
                                    const UString& sFirma, const UString& sPLZ, const UString& sOrt,
                                    const UString& sStrasse, const UString& sHausnummer) {
  TStringList liste;
  for (const UString* s : {&sVorname, &sNachname, &sFirma, &sPLZ, &sOrt, &sStrasse})
    WortindexWoerter(*s, false, gb.iLaengeWortindex, *gb.obDublettenList, liste);
  WortindexWoerter(sHausnummer, true, gb.iLaengeWortindex, *gb.obDublettenList, liste);
  std::vector<UString> woerter;
  woerter.reserve(static_cast<std::size_t>(liste.Count()));
  for (int w = 0; w < liste.Count(); ++w) woerter.push_back(liste[w]);
  return woerter;
}

}  // namespace

namespace gbschreiben_intern {

void WortindexSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID, const TEintrag& e,
                        const TGBAdresse* obBehalten) {
  auto ohnePlatzhalter = [](const UString& s) { return s == u"-" ? UString() : s; };
  std::vector<UString> woerter;
  if (obBehalten != nullptr) {
    const TGBAdresse& a = *obBehalten;
    woerter = WortindexListe(gb, a.Vorname, a.Nachname, a.Firma, ohnePlatzhalter(a.PLZ), ohnePlatzhalter(a.Ort),
                             a.Strasse, a.Hausnr);
  } else {
    // Anrede, Firma, Titel, Vorname, Nachname, Straße, Hausnummer, Postleitzahl, Ort
    const TEntscheidungsWerte w = EntscheidungsWerteGespeichert(e.Person.get(), e.Adresse.get());
    woerter = WortindexListe(gb, w[3], w[4], w[1], ohnePlatzhalter(w[7]), ohnePlatzhalter(w[8]), w[5], w[6]);
  }
  if (neueAdressen.GleicheWoerter(sAdressID, woerter)) return;
  bool ok = neueAdressen.OhneZeilen(sAdressID, TNeueAdressen::tWortIndex) || DeleteGBAdresseWortIndex(gb, sAdressID);
  ok = WortindexEinfuegen(gb, sAdressID, woerter) && ok;
  neueAdressen.WoerterGeschrieben(sAdressID, woerter, ok);
}

void KontakteSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID, const TKontaktdaten& k) {
  const std::pair<const TStringList*, const char16_t*> kontakte[] = {
      {k.Telefon.get(), u"0"}, {k.Handy.get(), u"1"}, {k.Fax.get(), u"2"}, {k.Email.get(), u"3"}, {k.Web.get(), u"4"}};
  std::vector<TNeueAdressen::TKontaktWert> werte;
  for (const auto& [liste, typ] : kontakte)
    for (int j = 0; j < liste->Count(); ++j) werte.push_back({typ, j, Trim((*liste)[j])});
  if (werte.empty() || neueAdressen.GleicheKontakte(sAdressID, werte)) return;
  TKontaktZeilen kontaktZeilen(gb, sAdressID, neueAdressen.OhneZeilen(sAdressID, TNeueAdressen::tKontakte));
  for (const TNeueAdressen::TKontaktWert& w : werte) kontaktZeilen.Schreiben(w.j, w.Wert, w.Typ);
  kontaktZeilen.Ende();
  neueAdressen.KontakteGeschrieben(sAdressID, werte, kontaktZeilen.Vollstaendig());
}

void AdresstypenSchreiben(TGeobuero& gb, TNeueAdressen& neueAdressen, const UString& sAdressID,
                          const TNeueAdressen::TAdresstypZeilen& zeilen, const UString& sBemerkungVorlage,
                          const std::set<UString>& asBehalten, const UString& sEntfernt) {
  if (sEntfernt.empty() && neueAdressen.GleicheAdresstypen(sAdressID, zeilen)) return;
  const bool ok =
      InsertAdresstyp(gb, sAdressID, zeilen.Auftrag, zeilen.Typen, zeilen.Bemerkung, zeilen.GMLID, sBemerkungVorlage,
                      asBehalten, neueAdressen.OhneZeilen(sAdressID, TNeueAdressen::tAuftragAdresse), sEntfernt);
  neueAdressen.AdresstypenGeschrieben(sAdressID, zeilen, ok);
}

TOptionaleSpalten SpaltenPruefen(TGeobuero& gb) {
  TOptionaleSpalten s{};
  s.gmlidGemarkung = gb.FeldPruefung(u"GBAuftragGemarkung", u"GMLID");
  s.gmlidAdresse = gb.FeldPruefung(u"GBAuftragAdresse", u"GMLID");
  s.grundbuchblatt = gb.FeldPruefung(u"GBAuftragGemarkung", u"Grundbuchblatt");
  s.buchungsNr = gb.FeldPruefung(u"GBAuftragGemarkung", u"BuchungsNr");
  return s;
}

TSchreibSperre::TSchreibSperre(TGBSchreibUmgebung& umgebung) : u(umgebung) {
  if (u.OnLock) u.OnLock(true);
}

TSchreibSperre::~TSchreibSperre() {
  StatusbarProgressEnde();
  if (u.OnLock) u.OnLock(false);
}

TSchreibAktion::TSchreibAktion(TGBSchreibUmgebung& u)
    : umgebung(u),
      gb(*u.Geobuero),
      optionen(*u.Optionen),
      zeilen(*u.Zeilen),
      entscheidung(u.Entscheidung ? *u.Entscheidung : ohneFenster),
      sperre(u),
      stand(gb),
      stapel(std::make_unique<TStapel>(gb)),
      neueAdressen(gb, stand),
      kontoIDs(gb, stand.Verfolgt()),
      gespeicherte(gb, stand),
      meldungVorher(gb.OnMeldung),
      meldungen(gb.ADOConnection.get()),
      spalten(SpaltenPruefen(gb)),
      flurstuecke(u, neueAdressen, spalten.gmlidGemarkung, spalten.grundbuchblatt, spalten.buchungsNr),
      auftrag(u.Auftrag) {
  SchreibFortschritt(0, zeilen.size());
  gb.OnMeldung = [this](TGeobueroMeldung art, const UString& text) { Melden(art, text); };
  // every transaction of the write first looks whether others committed meanwhile
  stapel->OnBegonnen = [this] {
    if (stand.Verfolgt() && !stand.Unveraendert()) AnderswoGeaendert();
  };
  bemerkung = BemerkungErzeugen(optionen, Now());
  if (auftrag != nullptr) auftragsID = IntToStr(auftrag->AuftragsID);
  // the job first: one deleted before the write ends it before anything is asked or written
  if (auftrag != nullptr && !AuftragDa())
    oAuftragGeloescht = oAuftragVorher = true;
  else
    AuftragsDatenAkualisieren(gb, auftrag);
  adresstypen = AdresstypenLesen(gb);
  // the write's own commits leave the count as it is
  oPersonenBekannt = stand.Verfolgt() && gb.oAuftragAdresseGMLID && !gb.sZuordnungenStand.empty() &&
                     stand.DatenVersion() == gb.sZuordnungenStand;
  // The address cache may be older than the assignments (another program wrote between the two
  // loads): an address they name that the cache lacks would count as gone, and its person would
  // get a second one. The cache takes up the addresses added since; where it cannot, the
  // database is asked person by person.
  if (oPersonenBekannt && gb.obListGBAdresse) {
    const TStatusbarFortschrittBehalten behalten;
    try {
      gb.LadeGBAdressen();
    } catch (const std::exception&) {
      oPersonenBekannt = false;
    }
  }
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    TEintrag* e = zeilen[i].Eintrag;
    if (e == nullptr) continue;
    if (!e->Person->ID.empty()) zeilenDerPerson[e->Person->ID].push_back(i);
    if (!e->Checked || e->GEObueroAdressID == u"-1" || Pos(u",", e->GEObueroAdressID) > 0) continue;
    std::set<UString>& typen = typenDerAdresse[gb.ErsetzteAdresse(e->GEObueroAdressID)];
    for (const UString& t : TypKennungen(e->AdresstypID)) typen.insert(t);
  }
}

TSchreibAktion::~TSchreibAktion() { gb.OnMeldung = std::move(meldungVorher); }

bool TSchreibAktion::DateiDa() {
  if (!gb.ADOConnection || !gb.ADOConnection->SQLiteDateiVerschoben()) return true;
  meldungen.DateiVerschoben();
  return false;
}

void TSchreibAktion::AnderswoGeaendert() {
  neueAdressen.Vergessen();
  kontoIDs.Vergessen();
  gespeicherte.Vergessen();
  flurstuecke.Vergessen();  // a district found may be gone
  oPersonenBekannt = false;
  adressenOffen = true;  // others may have added addresses
  oPruefen = true;       // or deleted the job or a type
  ++iAnderswo;
}

void TSchreibAktion::AdressenLaden() {
  // between two rows: the write's bar stays
  const TStatusbarFortschrittBehalten behalten;
  try {
    gb.LadeGBAdressen();
  } catch (const std::exception& ex) {
    LadefehlerMelden(ex);
  }
}

// A checked row that cannot be written stays checked: no address type or one the database does
// not hold, several candidate addresses, no name, or a birth date that names no day (nothing
// of the row is written).
bool TSchreibAktion::Uebergehen(const TEintrag& e) {
  const std::vector<UString> typen = TypKennungen(e.AdresstypID);
  if (typen.empty()) {
    Warten([&] {
      InfoMsg(u"Der Person \"" + e.GetName() + u"\" ist kein Adresstyp zugeordnet." + u"\r\n\r\n" +
              u"Die Adresse kann ohne Adresstyp allerdings keinem Auftrag zugeordnet werden." + u"\r\n\r\n" +
              u"Bitte legen Sie mindestens einen Adresstyp f\u00FCr die Adresse fest!");
    });
    ++ergebnis.iOhneAdresstyp;
    return true;
  }
  if (Pos(u",", e.GEObueroAdressID) > 0) {
    ++ergebnis.iMehrereKandidaten;
    return true;
  }
  const TPersonendaten& p = *e.Person;
  if (Trim(p.Nachname).empty() && Trim(p.Firma).empty() && Trim(p.Vorname).empty()) {
    const TFlurstuecksdaten& f = *e.Flurstuecksdaten;
    Melden(gbmWarnung, u"Die Person \"" + p.ID + u"\" des Flurst\u00FCcks \"" + f.Flurstueck + u"\" (Flur \"" + f.Flur +
                           u"\", Gemarkung \"" + f.Gemarkung +
                           u"\") hat keinen Namen.\r\n\r\nDie Adresse wurde nicht geschrieben.");
    ++ergebnis.iOhneNamen;
    return true;
  }
  if (const UString t = FehlenderTyp(e); !t.empty()) {
    UnbekannterAdresstyp(e, t);
    return true;
  }
  if (optionen.oGeburtsdatum && !p.Geburtsdatum.empty() && !TGeobuero::IstDatum(p.Geburtsdatum)) {
    Melden(gbmWarnung, u"Das Geburtsdatum \"" + p.Geburtsdatum + u"\" der Person \"" + e.GetName() +
                           u"\" ist kein g\u00FCltiges Datum (TT.MM.JJJJ).\r\n\r\nDie Adresse wurde nicht geschrieben.");
    ++ergebnis.iUngueltigesDatum;
    return true;
  }
  return false;
}

UString TSchreibAktion::FehlenderTyp(const TEintrag& e) const {
  for (const UString& t : TypKennungen(e.AdresstypID))
    if (!TGeobuero::IstGanzzahl(t) || (adresstypen && adresstypen->count(t) == 0)) return t;
  return UString();
}

// Where the entry's address comes from: a new one, or the stored one, kept or overwritten as
// decided (the dialog asks where they differ); a stored address that another program deleted
// meanwhile gives way to a new one, which stands for it for the rest of the session. The entry
// takes the address only once all is decided: a batch lost meanwhile (awNochmal) may have taken
// it back.
TSchreibAktion::TAdressWahl TSchreibAktion::AdresseWaehlen(TEintrag& e, const TAntwort* vorher) {
  TAdressWahl wahl;
  if (e.GEObueroAdressID == u"-1") return wahl;
  const unsigned verluste = stapel->Verluste();
  const UString id = gb.ErsetzteAdresse(e.GEObueroAdressID);
  // addresses added meanwhile (by this write, or by another one that made the person's)
  if (adressenOffen || gb.GetGBAdresse(id) == nullptr) {
    adressenOffen = false;
    AdressenLaden();
  }
  TGBAdresse* gespeichert = nullptr;
  const TGespeicherteAdressen::TGelesen gelesen = gespeicherte.Lesen(id, gespeichert);
  if (stapel->Verluste() != verluste || meldungen.Abgebrochen()) {
    wahl.Weg = awNochmal;
    return wahl;
  }
  e.GEObueroAdressID = id;
  if (gelesen == TGespeicherteAdressen::tFehlt) {
    wahl.Geloescht = id;
    return wahl;
  }
  const bool oGleich = AdresseUnveraendert(gespeichert, e.Person.get(), e.Adresse.get());
  wahl.Antwort.ID = id;
  wahl.Antwort.Werte = EntscheidungsWerteAlt(gespeichert);
  // the entry's answer of before holds where the address is as that one saw it; where the
  // office changed it since, the dialog asks again and says why
  std::optional<TEntscheidung> antwort;
  bool oGeaendert = false;
  if (vorher != nullptr && !vorher->ID.empty() && vorher->ID == id) {
    if (vorher->Werte == wahl.Antwort.Werte)
      antwort = vorher->Entscheidung;
    else
      oGeaendert = vorher->Entscheidung.has_value();
  }
  if (!Entscheiden(e, gespeichert, oGleich, antwort, oGeaendert)) {
    wahl.Weg = awNochmal;
    return wahl;
  }
  wahl.Antwort.Entscheidung = antwort;
  if (entscheidung == eNeu || entscheidung == eAlleNeu) {
    wahl.Weg = awAktualisieren;
  } else if (entscheidung == eNeueAdresse) {
    wahl.Weg = awNeuGewaehlt;
  } else {
    wahl.Weg = awBehalten;
    if (!oGleich) wahl.Behalten = gespeichert;
  }
  return wahl;
}

// The decision on the stored address, asked for only when it holds other values than writing
// the entry would store (oGleich); the values compared and shown are the ones the database
// holds now. The batch is committed before the dialog: false, and nothing asked, when it was
// lost in its commit (it may have taken back what the entry refers to) or the write ended; false
// as well when the write ended while the dialog waited (the program ends). An entry written once
// more takes the answer the user gave it before.
bool TSchreibAktion::Entscheiden(TEintrag& e, TGBAdresse* obGespeichert, bool oGleich,
                                 std::optional<TEntscheidung>& antwort, bool oGeaendert) {
  if (entscheidung == eAlleNeu || entscheidung == eAlleAlt) return true;
  if (oGleich) {
    entscheidung = eAlt;
    return true;
  }
  if (antwort) {
    entscheidung = *antwort;
    return true;
  }
  const unsigned verluste = stapel->Verluste();
  StapelFestschreiben();
  if (stapel->Verluste() != verluste || meldungen.Abgebrochen()) return false;
  ++ergebnis.iEntscheidungen;
  TEntscheidung gewaehlt = eKeine;
  if (umgebung.OnEntscheidung)
    Warten([&] { gewaehlt = umgebung.OnEntscheidung(obGespeichert, &e, oGeaendert); });
  if (Beendet()) return false;  // the program ends: the dialog was cancelled, nothing is decided
  entscheidung = gewaehlt;
  antwort = gewaehlt;
  return true;
}

// The other rows of the same person that wait for a new address take this one.
void TSchreibAktion::GleichePersonZuordnen(const TEintrag& e, TVorgemerkt& v) {
  if (e.Person->ID.empty()) return;
  const auto gleiche = zeilenDerPerson.find(e.Person->ID);
  if (gleiche == zeilenDerPerson.end()) return;
  for (std::size_t k : gleiche->second) {
    TSchreibZeile& andere = zeilen[k];
    if (andere.Bild != ciBildNeu) continue;
    v.Andere.push_back({&andere, andere.Eintrag->GEObueroAdressID, andere.Bild});
    andere.Bild = ciBildVorhanden;
    andere.Eintrag->GEObueroAdressID = e.GEObueroAdressID;
  }
}

TGBSchreibErgebnis TSchreibAktion::Ausfuehren() {
  meldungen.FehlerPruefen(gb.ADOConnection.get());  // the database may have failed already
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
    if (Beendet()) {  // the database failed or the job is gone: the rest stays as it is, checked
      ++ergebnis.iNichtVersucht;
      continue;
    }
    if (Uebergehen(*e)) continue;
    EintragSchreiben(zeile, *e);
  }
  Abschliessen();
  ergebnis.oAuftragGeloescht = oAuftragGeloescht;
  return ergebnis;
}

bool TSchreibAktion::AuftragDa() {
  if (auftrag == nullptr || !gb.ADOConnection) return true;
  try {
    TADOQuery q(gb.ADOConnection.get());
    q.SQL = u"SELECT ID FROM GBAuftrag WHERE ID=" + auftragsID + u";";
    q.Open();
    return !q.Eof();
  } catch (const std::exception&) {
    return true;
  }
}

// The caches as the database holds them now, and the districts that were missing; or, where
// the database failed, the batch taken back and the one message of the fault.
void TSchreibAktion::Abschliessen() {
  if (meldungen.Abgebrochen()) {
    stapel->Zuruecknehmen();  // nothing more goes into a database that failed
    StapelVerloren();        // counted as taken back by the end of the write
  } else {
    StapelFestschreiben();
  }
  StatusbarProgressEnde();
  try {
    // addresses deleted meanwhile leave the cache: it is read anew as a whole
    if (gespeicherte.EineFehlt()) gb.obListGBAdresse.reset();
    gb.LadeGBAdressen();
    if (auftrag != nullptr) gb.LadeGBAuftragAdressen(auftrag->AuftragsID);
  } catch (const std::exception& ex) {
    LadefehlerMelden(ex);
  }
  if (umgebung.OnAktuellenEintragAnzeigen) umgebung.OnAktuellenEintragAnzeigen();
  if (meldungen.Abgebrochen()) {
    if (meldungVorher && !ProgrammEndet())
      meldungVorher(gbmFehler, meldungen.AbbruchText(gb.EingebetteteZieldatei(), gb.EingebetteterVerweis()));
    return;
  }
  if (oAuftragGeloescht) {
    // deleted before the write: nothing was asked or written
    const UString wann = oAuftragVorher
                             ? UString(u"Nach GEOb\u00FCro wurde nichts geschrieben. ")
                             : UString(u"Das Schreiben nach GEOb\u00FCro wurde abgebrochen. ");
    const UString wie = oAuftragVorher ? UString(u".\r\n\r\nDie Eintr\u00E4ge bleiben angehakt.")
                                       : UString(u", w\u00E4hrend geschrieben wurde.\r\n\r\nDie Eintr\u00E4ge, die "
                                                 u"nicht geschrieben wurden, bleiben angehakt.");
    if (meldungVorher)
      meldungVorher(gbmFehler, wann + u"Den Auftrag \"" + auftrag->Auftrag() +
                                   u"\" gibt es in GEOb\u00FCro nicht mehr: er wurde gel\u00F6scht" + wie +
                                   u" W\u00E4hlen Sie einen vorhandenen Auftrag und klicken Sie dann erneut auf \"nach "
                                   u"GEOb\u00FCro schreiben\".");
    return;
  }
  if (flurstuecke.GemarkungFehlt()) {
    const UString& fehlend = flurstuecke.FehlendeGemarkung();
    Warten([&] {
      InfoMsg(u"Es konnten nicht alle Flurst\u00FCcke zugeordnet werden, da die Gemarkung \"" + fehlend +
              u"\" undefiniert ist.\r\n\r\nBitte legen Sie die Gemarkung mit dem Schl\u00FCssel \"" + fehlend +
              u"\" manuell in GEOb\u00FCro an und wiederholen Sie anschlie\u00DFend den Vorgang!");
    });
  }
}

}  // namespace gbschreiben_intern

TGBSchreibErgebnis GBSchreiben(TGBSchreibUmgebung& umgebung) {
  // An embedded database whose file was read-only when it was opened may be writable by now. Where
  // its opening anew was refused (and told), nothing is written: every checked entry stays so.
  if (umgebung.Geobuero != nullptr && !umgebung.Geobuero->EingebettetSchreibbarOeffnen()) {
    TGBSchreibErgebnis ergebnis;
    for (const TSchreibZeile& z : *umgebung.Zeilen) {
      if (z.Eintrag == nullptr || !z.Eintrag->Checked) continue;
      ++ergebnis.iEintraege;
      ++ergebnis.iNichtVersucht;
    }
    return ergebnis;
  }
  return TSchreibAktion(umgebung).Ausfuehren();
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

