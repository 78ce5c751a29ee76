// Conversion of stored NAS objects into the CAD's object form by the rules of a rule package.
#include "datasources/naskonvert.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/qvtnumbers.h"
#include "base/qvtstreams.h"
#include "datasources/teraxxmlobjekt.h"
#include "geometry/grafikcontainergml.h"
#include "platform/rtl.h"

namespace {

constexpr char cKommentar[] = "!--";
constexpr char cAttributGMLID[] = "gml:id";
constexpr char cAttributXLinkHref[] = "xlink:href";
constexpr char cAttributXLinkTitle[] = "xlink:title";
constexpr char cAttributFortfuehrungsfall[] = "QVTFortfuehrungsfallID";

bool BeginntMit(const RawBytes& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The first child that is an element (comments are kept as children named "!--").
TQVTXMLElement* ErstesKind(const TQVTXMLElement* obElement) {
  for (int i = 0; i < obElement->GetChildCount(); ++i) {
    TQVTXMLElement* c = obElement->GetChild(i);
    if (c->sElementName != cKommentar) return c;
  }
  return nullptr;
}

// Appends t to w without losing characters: two ANSI values stay ANSI, anything else
// becomes UTF-8.
void WertAnhaengen(TQVTByteString& w, const TQVTByteString& t) {
  if (t.IsNull()) return;
  if (w.IsNull()) {
    w = t;
    return;
  }
  if (w.Encoding() == qvtbeAnsi && t.Encoding() == qvtbeAnsi) {
    w.AnsiStringAppend(t.sRawByteString);
    return;
  }
  if (w.Encoding() == qvtbeAnsi) w.UTF8StringSet(w.UTF8StringGet());
  w.UTF8StringAppend(t.UTF8StringGet());
}

TQVTByteString AnsiWert(const RawBytes& s) {
  TQVTByteString w;
  w.AnsiStringSet(s);
  return w;
}

// The attribute's value with its encoding; empty when the element lacks it.
TQVTByteString AttributWert(const TQVTXMLElement* obElement, const char* sName) {
  const TQVTXMLAttribut* a = obElement->GetAttributeByName(sName);
  return a == nullptr ? TQVTByteString() : a->tValue;
}

void AttributWertSetzen(TQVTXMLElement* obElement, const RawBytes& sName, const TQVTByteString& w) {
  obElement->AttributeSet(sName, RawBytes());
  obElement->GetAttributeByName(sName)->tValue = w;
}

// "moxtBasis:title" and "moxtBasis:href" from the code-list entry's "xlink:title" and
// "xlink:href".
void CodelisteSetzen(TQVTXMLElement* obZiel, const TQVTXMLElement* obEintrag) {
  obZiel->ChildFind(cElementTitle, true)->tValue = AttributWert(obEintrag, cAttributXLinkTitle);
  obZiel->ChildFind(cElementHref, true)->tValue = AttributWert(obEintrag, cAttributXLinkHref);
}

// The values of a "gml:pos" text: split at blanks, line breaks and commas, quoted parts
// kept together.
std::vector<RawBytes> PosWerte(RawBytes sText) {
  for (char& c : sText)
    if (static_cast<Byte>(c) <= 32) c = ' ';
  std::vector<RawBytes> t;
  RawBytes token;
  while (TokenNext(sText, token, " ,", false, true, "\"\""))
    if (!token.empty()) t.push_back(token);
  return t;
}

// Collects the extent of coordinates; eastings written without their zone get it back.
struct Grenzen {
  const RawBytes& sStandardsystemLage;
  Extended eLinks = 999999999, eRechts = -999999999, eUnten = 999999999, eOben = -999999999;
  bool oGefunden = false;

  // The zone of the CRS an srsName names, the default CRS's when it names none.
  Extended Zone(const RawBytes& sSrsName) const {
    const RawBytes sSystem = NASCRSKurzname(sSrsName);
    return RechtswertZoneGet(sSystem.empty() ? sStandardsystemLage : sSystem);
  }
  // A plain number read from the text itself, any other as AnsiToFloatOrUndefined reads it.
  static Extended Zahl(std::string_view s) {
    Extended v;
    return AnsiTryStrToFloatEinfach(s, v, ProgrammFormatSettings()) ? v : AnsiToFloatOrUndefined(RawBytes(s));
  }
  void Add(const RawBytes& sR, const RawBytes& sH, const RawBytes& sSrsName) { Add(sR, sH, Zone(sSrsName)); }
  void Add(std::string_view sR, std::string_view sH, Extended eZone) {
    Extended eR = Zahl(sR);
    const Extended eH = Zahl(sH);
    if (IsInvalidFloat(eR) || IsInvalidFloat(eH)) return;  // not a coordinate
    if (eR <= 999999.9999L) eR += eZone;
    eLinks = std::min(eLinks, eR);
    eRechts = std::max(eRechts, eR);
    eUnten = std::min(eUnten, eH);
    eOben = std::max(eOben, eH);
    oGefunden = true;
  }
  void Pos(const RawBytes& sText, const RawBytes& sSrsName) {
    const std::vector<RawBytes> t = PosWerte(sText);
    if (t.size() == 2) Add(t[0], t[1], sSrsName);
  }
};

// A name that the text form carries unchanged: no blanks, quotes, markup characters or
// bytes above ASCII.
bool NameSchlicht(const RawBytes& s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const auto b = static_cast<Byte>(c);
    if (b <= 32 || b >= 0x80) return false;
    switch (c) {
      case '<': case '>': case '/': case '=': case '"': case '\'': case '&': case '!': case '?':
        return false;
      default:
        break;
    }
  }
  return true;
}

// An attribute value that reads back from the text form as it was written: the reader
// folds blanks, tabs and carriage returns (line feeds are written as references).
bool AttributwertSchlicht(const RawBytes& s) {
  if (s.empty()) return true;
  if (s.front() == ' ' || s.back() == ' ') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\t' || c == '\r' || c == '\0' || (c == ' ' && i + 1 < s.size() && s[i + 1] == ' ')) return false;
  }
  return true;
}

// True when writing the element as UTF-8 text without line breaks and reading it back
// gives the same tree except for the values turning UTF-8: no namespace declarations, no
// comments, plain names, attribute values the reader does not fold, no NUL bytes.
bool TextformTreu(const TQVTXMLElement* obElement) {
  std::vector<const TQVTXMLElement*> stapel{obElement};
  while (!stapel.empty()) {
    const TQVTXMLElement* e = stapel.back();
    stapel.pop_back();
    if (e->GetNamespace() != nullptr || !NameSchlicht(e->sElementName)) return false;
    if (e->tValue.sRawByteString.find('\0') != RawBytes::npos) return false;
    for (int i = 0; i < e->GetAttributeCount(); ++i) {
      const TQVTXMLAttribut* a = e->GetAttribute(i);
      if (!NameSchlicht(a->sName) || a->sName == "xmlns" || a->sName.rfind("xmlns:", 0) == 0) return false;
      if (!AttributwertSchlicht(a->tValue.sRawByteString)) return false;
      for (int k = 0; k < i; ++k)
        if (e->GetAttribute(k)->sName == a->sName) return false;
    }
    for (int i = 0; i < e->GetChildCount(); ++i) stapel.push_back(e->GetChild(i));
  }
  return true;
}

// Every value and attribute value of the tree tagged UTF-8, as the reader of UTF-8 text
// tags them.
void WerteNachUTF8(TQVTXMLElement* obElement) {
  auto umstellen = [](TQVTByteString& w) {
    if (w.Encoding() == qvtbeAnsi) w.UTF8StringSet(w.UTF8StringGet());
  };
  std::vector<TQVTXMLElement*> stapel{obElement};
  while (!stapel.empty()) {
    TQVTXMLElement* e = stapel.back();
    stapel.pop_back();
    umstellen(e->tValue);
    for (int i = 0; i < e->GetAttributeCount(); ++i) umstellen(e->GetAttribute(i)->tValue);
    for (int i = 0; i < e->GetChildCount(); ++i) stapel.push_back(e->GetChild(i));
  }
}

}  // namespace

// ---- Dates -----------------------------------------------------------------------------------

RawBytes NASDatumKonvertieren(const RawBytes& sText) {
  const RawBytes s = NASTrim(sText);
  if ((s.size() == 10 || (s.size() > 10 && s[10] == 'T')) && s[4] == '-' && s[7] == '-')
    return s.substr(8, 2) + "." + s.substr(5, 2) + "." + s.substr(0, 4);
  TDateTime d = 0;
  if (s.empty() || !TryStrToDate(Win1252ToUnicode(s), d, ProgrammFormatSettings())) return RawBytes();
  return UnicodeToWin1252(FormatDateTime(u"dd.mm.yyyy", d, ProgrammFormatSettings()));
}

RawBytes NASDatumZeitKonvertieren(const RawBytes& sText) {
  RawBytes s = NASTrim(sText);
  if (BeginntMit(s, "9999-01-01T")) s = "9999-01-01T00:00:00Z";
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
    return RawBytes();
  return s.substr(8, 2) + "." + s.substr(5, 2) + "." + s.substr(0, 4) + " " + s.substr(11, 8);
}

// ---- TALKISNASNASZuTERAX ---------------------------------------------------------------------

TALKISNASNASZuTERAX::TALKISNASNASZuTERAX(TALKISNASUmgebung* _obUmgebung, const RawBytes& _sStandardsystemLageNAS,
                                         const RawBytes& _sStandardsystemLage, TQVTXMLNamespaceList* _obNamespaceListe,
                                         TALKISNASRegelpaket* _obRegelpaket)
    : obUmgebung(_obUmgebung),
      obRegelpaket(_obRegelpaket),
      obNamespaceListe(_obNamespaceListe),
      sStandardsystemLage(_sStandardsystemLage),
      sStandardsystemLageNAS(_sStandardsystemLageNAS) {}

TALKISNASObjektAbbildungsregeln* TALKISNASNASZuTERAX::ReferenzObjektabbildung(const RawBytes& sID) { return nullptr; }

TALKISNASObjektAbbildungsregeln* TALKISNASNASZuTERAX::Abbildung(const RawBytes& sNASName) const {
  return obRegelpaket == nullptr ? nullptr : obRegelpaket->SucheObjektabbildungNASObjekt(sNASName);
}

bool TALKISNASNASZuTERAX::NASObjektAuswerten(TQVTXMLElement* obNASObjekt, TQVTXMLElement* obTERAXObjekt,
                                             TALKISNASObjektAbbildungsregeln* obRegeln,
                                             const std::vector<RawBytes>* asFelder) {
  if (obNASObjekt == nullptr || obTERAXObjekt == nullptr) return false;
  if (obRegeln == nullptr) obRegeln = Abbildung(obNASObjekt->sElementName);
  if (obRegeln == nullptr) return false;

  obTERAXObjekt->SetName(obRegeln->sTERAXObjektname);
  AttributWertSetzen(obTERAXObjekt, cAttributName, AttributWert(obNASObjekt, cAttributGMLID));
  RegelnAnwenden(obNASObjekt, obTERAXObjekt, *obRegeln, asFelder);
  const TQVTByteString tFall = AttributWert(obNASObjekt, cAttributFortfuehrungsfall);
  if (!tFall.IsNull()) obTERAXObjekt->ChildFind(cElementNASFortfuehrungsfall, true)->tValue = tFall;
  PositionGrenzenErmitteln(obTERAXObjekt);
  return true;
}

void TALKISNASNASZuTERAX::RegelnAnwenden(TQVTXMLElement* obNASObjekt, TQVTXMLElement* obTERAXObjekt,
                                         const TALKISNASObjektAbbildungsregeln& obRegeln,
                                         const std::vector<RawBytes>* asFelder) {
  for (const auto& obRegel : obRegeln.obRegeln) {
    // With fields, a rule without CAD path writes nothing.
    const std::vector<RawBytes>& asZiel = obRegel->asTERAXObjektpfad;
    if (asFelder != nullptr &&
        (asZiel.empty() || std::find(asFelder->begin(), asFelder->end(), asZiel.front()) == asFelder->end()))
      continue;
    RegelAnwenden(obNASObjekt, obTERAXObjekt, *obRegel);
  }
}

void TALKISNASNASZuTERAX::RegelAnwenden(TQVTXMLElement* obNASObjekt, TQVTXMLElement* obTERAXObjekt,
                                        const TALKISNASAbbildungsregel& obRegel) {
  const std::vector<RawBytes>& asNAS = obRegel.asNASObjektpfad;
  // The source: the element at the NAS path, else, with aroNASPfadLetzterKnoten, the first
  // child of the element at the path without its last name.
  // The paths by their names taken once where the rule has them.
  TQVTXMLElement* obQuelle = obRegel.aNASPfadNamen.size() == asNAS.size()
                                 ? NASElementPfadNamen(obNASObjekt, obRegel.aNASPfadNamen, false)
                                 : NASElementPfad(obNASObjekt, asNAS, false);
  if (obQuelle == nullptr && obRegel.Optionen.test(aroNASPfadLetzterKnoten) && !asNAS.empty()) {
    if (TQVTXMLElement* obEltern = NASElternPfad(obNASObjekt, asNAS)) obQuelle = ErstesKind(obEltern);
  }
  // The target, created only by a rule that writes.
  auto Ziel = [&]() {
    return obRegel.aTERAXPfadNamen.size() == obRegel.asTERAXObjektpfad.size()
               ? NASElementPfadNamen(obTERAXObjekt, obRegel.aTERAXPfadNamen, true)
               : NASElementPfad(obTERAXObjekt, obRegel.asTERAXObjektpfad, true);
  };
  TQVTXMLElement* obZiel = nullptr;

  switch (obRegel.Typ) {
    case atNone:
      break;
    case atBooleanListe:
    case atBoolean:
    case atGanzzahlListe:
    case atGanzzahl:
    case atFliesskommazahlListe:
    case atFliesskommazahl:
    case atZeichenkette:
      if (obQuelle != nullptr && (obZiel = Ziel()) != nullptr) obZiel->tValue = obQuelle->tValue;
      break;
    case atBoolean3S:
      if (obQuelle != nullptr && !obQuelle->tValue.IsEmpty() && (obZiel = Ziel()) != nullptr)
        obZiel->tValue = obQuelle->tValue;
      break;
    case atDatum:
      if (obQuelle != nullptr && (obZiel = Ziel()) != nullptr)
        obZiel->tValue.AnsiStringSet(NASDatumKonvertieren(obQuelle->tValue.AnsiStringGet()));
      break;
    case atDatumZeit:
      if (obQuelle != nullptr && (obZiel = Ziel()) != nullptr)
        obZiel->tValue.AnsiStringSet(NASDatumZeitKonvertieren(obQuelle->tValue.AnsiStringGet()));
      break;
    case atZeichenkettenListe:
    case atListeWert: {
      const std::vector<TQVTXMLElement*> obListe = NASElementeListenpfad(obNASObjekt, asNAS);
      if (obListe.empty() || (obZiel = Ziel()) == nullptr) break;
      TQVTByteString tWert;
      bool oErstes = true;
      if (!obZiel->tValue.IsEmpty()) {
        tWert = obZiel->tValue;
        oErstes = false;
      }
      for (const TQVTXMLElement* e : obListe) {
        if (!oErstes) WertAnhaengen(tWert, AnsiWert("|"));
        WertAnhaengen(tWert, e->tValue);
        oErstes = false;
      }
      obZiel->tValue = tWert;
      break;
    }
    case atAttribut:
    case atAttributBeiWert: {
      TQVTByteString tWert;
      if (obQuelle != nullptr && AttributWertGet(obQuelle, obRegel.sAttributname, tWert) &&
          (obZiel = Ziel()) != nullptr)
        obZiel->tValue = tWert;
      break;
    }
    case atXML:
      if (obQuelle != nullptr && ErstesKind(obQuelle) != nullptr && (obZiel = Ziel()) != nullptr)
        XMLKopieren(obQuelle, obZiel);
      break;
    case atObjekt: {
      TQVTXMLElement* obKind = obQuelle == nullptr ? nullptr : ErstesKind(obQuelle);
      if (obKind == nullptr || (obZiel = Ziel()) == nullptr) break;
      if (TALKISNASObjektAbbildungsregeln* obAbbildung = Abbildung(obKind->sElementName)) {
        obZiel->AttributeSet(RawBytes(cAttributObjektTyp), obAbbildung->sTERAXObjektname);
        RegelnAnwenden(obKind, obZiel, *obAbbildung);
      }
      break;
    }
    case atXLINKHREF:
      if ((obZiel = Ziel()) != nullptr) obZiel->tValue.AnsiStringSet(NASReferenzGet(obNASObjekt, asNAS));
      break;
    case atCodeliste:
      if (obQuelle != nullptr && (obZiel = Ziel()) != nullptr) CodelisteSetzen(obZiel, obQuelle);
      break;
    case atListeObjekt: {
      const std::vector<TQVTXMLElement*> obListe = NASElementeListenpfad(obNASObjekt, asNAS);
      if (obListe.empty() || (obZiel = Ziel()) == nullptr) break;
      for (const TQVTXMLElement* e : obListe) {
        TQVTXMLElement* obKind = ErstesKind(e);
        TALKISNASObjektAbbildungsregeln* obAbbildung = obKind == nullptr ? nullptr : Abbildung(obKind->sElementName);
        if (obAbbildung == nullptr) continue;
        if (TQVTXMLElement* obNeu = obZiel->ChildNew(obAbbildung->sTERAXObjektname))
          RegelnAnwenden(obKind, obNeu, *obAbbildung);
      }
      break;
    }
    case atListeXLINKHREF: {
      const std::vector<TQVTXMLElement*> obListe = NASElementeListenpfad(obNASObjekt, asNAS);
      if (obListe.empty() || (obZiel = Ziel()) == nullptr) break;
      for (const TQVTXMLElement* e : obListe) {
        RawBytes sRef;
        e->AttributeGet(cAttributXLinkHref, sRef);
        const RawBytes sID = NASIDAusReferenz(sRef);
        const TALKISNASObjektAbbildungsregeln* obAbbildung = ReferenzObjektabbildung(sID);
        TQVTXMLElement* obNeu = obAbbildung == nullptr ? nullptr : obZiel->ChildNew(obAbbildung->sTERAXObjektname);
        if (obNeu == nullptr) obNeu = obZiel->ChildNew(cElementAAObjekt);
        obNeu->tValue.AnsiStringSet(sID);
      }
      break;
    }
    case atListeCodeliste: {
      if (obRegel.sObjektTyp.empty()) break;
      const std::vector<TQVTXMLElement*> obListe = NASElementeListenpfad(obNASObjekt, asNAS);
      if (obListe.empty() || (obZiel = Ziel()) == nullptr) break;
      for (const TQVTXMLElement* e : obListe) CodelisteSetzen(obZiel->ChildNew(obRegel.sObjektTyp), e);
      break;
    }
  }
}

bool TALKISNASNASZuTERAX::AttributWertGet(const TQVTXMLElement* obQuelle, const RawBytes& sAttributname,
                                          TQVTByteString& tWert) const {
  if (sAttributname.find("srsName") != RawBytes::npos) {
    // the source's own, else the first one below it, else the default CRS
    const TQVTXMLAttribut* a = nullptr;
    std::vector<const TQVTXMLElement*> stapel{obQuelle};
    while (a == nullptr && !stapel.empty()) {
      const TQVTXMLElement* e = stapel.back();
      stapel.pop_back();
      a = e->GetAttributeByName(sAttributname);
      for (int i = e->GetChildCount() - 1; i >= 0; --i) stapel.push_back(e->GetChild(i));
    }
    tWert = a != nullptr ? a->tValue : AnsiWert(sStandardsystemLageNAS);
  } else {
    const TQVTXMLAttribut* a = obQuelle->GetAttributeByName(sAttributname);
    if (a == nullptr) return false;
    tWert = a->tValue;
  }
  // schema types are written with the prefix "xsd"
  if (BeginntMit(tWert.sRawByteString, "xs:")) {
    const RawBytes s = "xsd:" + tWert.sRawByteString.substr(3);
    if (tWert.Encoding() == qvtbeUTF8)
      tWert.UTF8StringSet(s);
    else
      tWert.AnsiStringSet(s);
  }
  return true;
}

void TALKISNASNASZuTERAX::XMLKopieren(TQVTXMLElement* obQuelle, TQVTXMLElement* obZiel) {
  TQVTXMLElement* obKind = ErstesKind(obQuelle);
  // The geometry names its CRS; the stored NAS element keeps the addition.
  const TQVTXMLAttribut* a = obKind->GetAttributeByName(cAttributSrsName);
  if (a == nullptr || a->tValue.IsNull()) obKind->AttributeSet(RawBytes(cAttributSrsName), sStandardsystemLageNAS);

  // The copy is what the geometry gives written as UTF-8 text and read back, so that it
  // carries the declarations that the text needs and nothing of the NAS store; UTF-8 keeps
  // every character. A tree that the text form carries unchanged is copied directly.
  TQVTXML obTemp(obNamespaceListe);
  obTemp.SetAusgabe(qvtxaKeinZeilenvorschub);
  obTemp.SetEncoding(qvtxeUTF8);
  {
    auto obKopie = std::make_unique<TQVTXMLElement>();
    obKopie->CopyFrom(obKind);
    obTemp.RootExchange(obKopie);
  }
  if (TextformTreu(obKind)) {
    WerteNachUTF8(obTemp.GetRoot());
  } else {
    RawBytes sText;
    {
      QVTUTF8StringStream obStream(&sText);
      obTemp.XMLToStream(&obStream, false);
    }
    obTemp.tFormatParameter.ProcessingInstructionEncodingCheck = false;
    bool oGelesen = false;
    {
      QVTUTF8StringStream obStream(&sText);
      oGelesen = obTemp.XMLFromStream(&obStream);
    }
    if (!oGelesen || !obTemp.HasRoot()) return;
  }
  TQVTXMLElement* obRoot = obTemp.GetRoot();

  // Prefixes used by element names that the copy does not declare get the declaration the
  // NAS file knows for them; whitespace between child elements goes.
  std::vector<RawBytes> asPrefixe;
  std::vector<TQVTXMLElement*> stapel{obRoot};
  while (!stapel.empty()) {
    TQVTXMLElement* e = stapel.back();
    stapel.pop_back();
    const RawBytes sPrefix = XMLNamePrefix(e->sElementName);
    if (!sPrefix.empty() && std::find(asPrefixe.begin(), asPrefixe.end(), sPrefix) == asPrefixe.end())
      asPrefixe.push_back(sPrefix);
    if (e->GetChildCount() > 0 && e->tValue.IsWhitespace()) e->tValue.Clear();
    for (int i = 0; i < e->GetChildCount(); ++i) stapel.push_back(e->GetChild(i));
  }
  for (const RawBytes& sPrefix : asPrefixe) {
    if (obRoot->GetNamespace() != nullptr && obRoot->GetNamespace()->ItemNameGet(sPrefix) != nullptr) continue;
    const TQVTXMLNamespace* ns = obNamespaceListe == nullptr ? nullptr : obNamespaceListe->ItemNameGet(sPrefix);
    if (ns != nullptr) obRoot->NamespaceAdd(ns->sURI, sPrefix);
  }
  obZiel->ChildAdd(obTemp.RootExtract());
}

void TALKISNASNASZuTERAX::PositionGrenzenErmitteln(TQVTXMLElement* obTERAXObjekt) const {
  const TQVTXMLElement* obPosition = obTERAXObjekt->ChildFind(cElementPosition);
  if (obPosition == nullptr) return;
  Grenzen g{sStandardsystemLage};
  struct Schritt {
    const TQVTXMLElement* e;
    const TQVTXMLElement* obEltern;
    RawBytes sSrsName;
  };
  std::vector<Schritt> stapel{{obPosition, obTERAXObjekt, RawBytes()}};
  while (!stapel.empty()) {
    Schritt s = std::move(stapel.back());
    stapel.pop_back();
    if (const TQVTXMLAttribut* a = s.e->GetAttributeByName(cAttributSrsName)) s.sSrsName = a->tValue.AnsiStringGet();
    const RawBytes& sName = s.e->sElementName;
    if (sName == "gml:pos") {
      g.Pos(s.e->tValue.AnsiStringGet(), s.sSrsName);
    } else if (sName == "gml:posList") {
      RawBytes sPuffer;
      // Easting and northing by turns; the zone is looked up with the first position.
      std::size_t iWort = 0;
      std::string_view sRechts;
      bool oZone = false;
      Extended eZone = 0;
      GMLWoerterDurchgehen(GMLAnsiText(s.e->tValue, sPuffer), [&](std::string_view w) {
        if (iWort++ % 2 == 0) {
          sRechts = w;
          return true;
        }
        if (!oZone) {
          eZone = g.Zone(s.sSrsName);
          oZone = true;
        }
        g.Add(sRechts, w, eZone);
        return true;
      });
    } else if (sName == cElementPos) {
      const TQVTXMLElement* obSrs = s.obEltern->ChildFind(cElementSrsName);
      g.Pos(s.e->tValue.AnsiStringGet(), obSrs != nullptr ? obSrs->tValue.AnsiStringGet() : s.sSrsName);
    }
    for (int i = 0; i < s.e->GetChildCount(); ++i) stapel.push_back({s.e->GetChild(i), s.e, s.sSrsName});
  }
  if (g.oGefunden) PositionGrenzenSetzen(obTERAXObjekt, g.eLinks, g.eUnten, g.eRechts, g.eOben);
}

// ---- TALKISNASNASZuTERAXNASDatei -------------------------------------------------------------

TALKISNASNASZuTERAXNASDatei::TALKISNASNASZuTERAXNASDatei(TALKISNASUmgebung* _obUmgebung, TALKISNASDatei* _obNAS,
                                                         TALKISNASRegelpaket* _obRegelpaket)
    : TALKISNASNASZuTERAX(_obUmgebung, _obNAS != nullptr ? _obNAS->sStandardsystemLageNAS : RawBytes(),
                          _obNAS != nullptr ? _obNAS->sStandardsystemLage : RawBytes(),
                          _obNAS != nullptr ? _obNAS->obNamespaceListe.get() : nullptr, _obRegelpaket),
      obNAS(_obNAS) {}

TALKISNASObjektAbbildungsregeln* TALKISNASNASZuTERAXNASDatei::ReferenzObjektabbildung(const RawBytes& sID) {
  if (obNAS == nullptr) return nullptr;
  TQVTXMLElement* obObjekt = obNAS->ObjektOpen(sID);
  if (obObjekt == nullptr) return nullptr;
  TALKISNASObjektAbbildungsregeln* obAbbildung = Abbildung(obObjekt->sElementName);
  obNAS->ObjektClose(obObjekt, false);
  return obAbbildung;
}
