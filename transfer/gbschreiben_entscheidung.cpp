#include <algorithm>

#include "datasources/defs.h"
#include "platform/ado/ado.h"
#include "platform/rtl.h"
#include "transfer/gbschreiben_intern.h"
#include "transfer/namensabgleich.h"

using namespace gbschreiben_intern;

namespace {

// A value of the insert's value list: cut, then "a`" and "e`" as the list is changed.
UString WieEingefuegt(const UString& s, int n) { return WertWieGespeichert(s, n); }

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
    w[2] = TGeobuero::Gekuerzt(Trim(p.Titel), 48);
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

std::array<bool, 9> EntscheidungsZeilenGleich(const TGBAdresse* obGBAdresse, const TPersonendaten* obPerson,
                                              const TAdressdaten* obAdresse) {
  const TEntscheidungsWerte alt = EntscheidungsWerteAlt(obGBAdresse);
  const TEntscheidungsWerte neu = EntscheidungsWerteNeu(obPerson, obAdresse);
  const TEntscheidungsWerte gespeichert = EntscheidungsWerteGespeichert(obPerson, obAdresse);
  std::array<bool, 9> gleich{};
  for (std::size_t i = 0; i < alt.size(); ++i)
    gleich[i] = alt[i] == neu[i] || alt[i] == gespeichert[i] ||
                (IstPlatzhalterZeile(i) && (alt[i].empty() || alt[i] == u"-") && (neu[i].empty() || neu[i] == u"-"));
  return gleich;
}

bool AdresseUnveraendert(const TGBAdresse* obGBAdresse, const TPersonendaten* obPerson,
                         const TAdressdaten* obAdresse) {
  const std::array<bool, 9> gleich = EntscheidungsZeilenGleich(obGBAdresse, obPerson, obAdresse);
  return std::all_of(gleich.begin(), gleich.end(), [](bool b) { return b; });
}

namespace gbschreiben_intern {

// False only when the database answers that it holds no address of the id.
bool TGespeicherteAdressen::Vorhanden(const UString& sID) {
  if (!gb.ADOConnection || !TGeobuero::IstGanzzahl(sID)) return true;
  try {
    TADOQuery q(gb.ADOConnection.get());
    q.SQL = u"SELECT ID FROM GBAdresse WHERE ID=" + sID + u";";
    q.Open();
    if (!q.Eof()) return true;
  } catch (const std::exception&) {
    return true;
  }
  fehlend.insert(sID);
  oEineFehlt = true;
  return false;
}

TGespeicherteAdressen::TGelesen TGespeicherteAdressen::Lesen(const UString& sID, TGBAdresse*& obAdresse) {
  obAdresse = nullptr;
  if (stand.Verfolgt() && fehlend.count(sID)) return tFehlt;
  TGBAdresse* adresse = gb.GetGBAdresse(sID);
  if (adresse == nullptr) return Vorhanden(sID) ? tUnbekannt : tFehlt;
  obAdresse = adresse;
  if (stand.Verfolgt() && gelesen.count(sID)) return tGelesen;
  // Another program may have changed the address since the cache read it: the decision and its
  // dialog take what the database holds now.
  switch (gb.AdresseNeuLesen(*adresse)) {
    case TGeobuero::nglGelesen:
      gelesen.insert(sID);
      return tGelesen;
    case TGeobuero::nglFehlt:
      fehlend.insert(sID);
      oEineFehlt = true;
      obAdresse = nullptr;
      return tFehlt;
    case TGeobuero::nglFehler:
      break;
  }
  return tUnbekannt;
}

}  // namespace gbschreiben_intern
