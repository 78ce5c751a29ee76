/*
 * Implements the TERAX data source on top of one TTERAXConnection (obTerax). Connect must succeed
 * first, because every method checks Verbunden() before it asks the CAD anything. Facts are read
 * through InformationGet, questions go through ClientQuestion, object lists come from the element
 * enumerator, and parcel relations come from the CAD's ALKISOBJEKTSCHNITT query. Picking goes
 * through the process-wide GEOgraf client when one is connected; otherwise it goes through the
 * CAD's INTERAKTION questions, with the selection focus switched on before and off after. The
 * flags FoTERAXConnected, FoCADConnected and FBL are set only in Connect.
 */
#include "datasources/datenquelleterax.h"

#include "base/qvtbytestring.h"
#include "components/progressstatusbar.h"
#include "datasources/alkisbasis.h"
#include "datasources/bundland.h"
#include "datasources/defs.h"
#include "datasources/geograf.h"
#include "datasources/teraxxmlobjekt.h"
#include "datasources/verschneidung.h"
#include "platform/rtl.h"

namespace {

// Owned here and shared by the whole process through GEOgrafClientGet. The constructor clears it,
// Connect creates it, and the destructor ends it.
std::unique_ptr<TGGOLI2> gGEOgrafClient;

constexpr char cFlurstueck[] = "moxtBasis:AX_Flurstueck";
constexpr char cAntragsgebiet[] = "moxtBasis:AA_Antragsgebiet";
constexpr char cBauRaumOderBodenordnungsrecht[] = "moxtBasis:AX_BauRaumOderBodenordnungsrecht";
constexpr char cBezeichnung[] = "moxtBasis:bezeichnung";

// The curve types handed to every TObjektverschnitt::Schnitt call in BaulastnrGet and
// NutzungsartGet.
const TGMLLineCurveTypeSet kKurven{gmllctCurve, gmllctMultiCurve, gmllctCompositeCurve};


// The check ignores case, so "ja", "Ja" and "JA" are all true. Any other answer, including an
// empty one, is false.
bool IstJa(const UString& s) { return UpperCase(s) == u"JA"; }

// Joins the entries with ", ", so ["A", "B"] gives "A, B" and an empty list gives an empty text.
UString Verbinden(const TStringList& obListe) {
  UString s;
  for (int i = 0; i < obListe.Count(); ++i) {
    if (i > 0) s += u", ";
    s += obListe[i];
  }
  return s;
}

// Gives nullptr when the interface the connection returns is not an ITERAXElementEnumerator, and
// callers then skip the enumeration.
std::shared_ptr<ITERAXElementEnumerator> EnumeratorGet(TTERAXConnection* obTerax) {
  return std::dynamic_pointer_cast<ITERAXElementEnumerator>(obTerax->InterfaceGet(cITERAXElementEnumerator));
}

// Ends the progress display also when the CAD raises.
struct TProgressEnde {
  // The guard is a local in ObjekteHolen, so the progress display ends even when the enumeration
  // throws.
  ~TProgressEnde() { StatusbarProgressEnde(); }
};

}  // namespace

TGGOLI2* GEOgrafClientGet() { return gGEOgrafClient.get(); }

// A new source starts without a GEOgraf client; Connect decides whether one is needed.
TDatenquelleTERAX::TDatenquelleTERAX() : obTerax(std::make_unique<TTERAXConnection>(nullptr)) {
  gGEOgrafClient.reset();
}

// The GEOgraf client is ended before the CAD connection is released.
TDatenquelleTERAX::~TDatenquelleTERAX() {
  if (gGEOgrafClient != nullptr) {
    gGEOgrafClient->ClientEnd(false);  // GEOgraf stays open
    gGEOgrafClient.reset();
  }
  obTerax.reset();
}

// Both the connection object and its interface must exist, so every query returns its empty result
// until Connect has reached the CAD.
bool TDatenquelleTERAX::Verbunden() const { return obTerax != nullptr && obTerax->Intf() != nullptr; }

bool TDatenquelleTERAX::GEOgrafAktiv() { return gGEOgrafClient != nullptr && gGEOgrafClient->CheckConnection(); }

UString TDatenquelleTERAX::Frage(const UString& sMsg, const UString& sParam) {
  UString sAntwort;
  obTerax->ClientQuestion(u"TERAX", sMsg, sParam, sAntwort);
  return sAntwort;
}

// Only a std::exception from obTerax->Connect becomes false; errors raised later in this method
// reach the caller. The steps run in order: connect, check, Init, then read the project, the
// state, the interaction abilities and the CAD type.
bool TDatenquelleTERAX::Connect() {
  if (obTerax == nullptr) return false;
  try {
    obTerax->Connect();
  } catch (const std::exception&) {
    return false;
  }
  if (!obTerax->oConnected || obTerax->Intf() == nullptr) return false;

  obTerax->Init();
  FoTERAXConnected = true;

  obTerax->InformationGet(u"PROJEKTNAME", sTERAXProjekt);
  UString sBundesland;
  obTerax->InformationGet(u"BUNDESLAND", sBundesland);
  // The state text is converted to Win1252 before BundeslandGet maps it onto the source's state.
  FBL = BundeslandGet(UnicodeToWin1252(sBundesland));

  FoCADConnected = false;
  // The object question is asked only when the CAD reports interaction at all, so both answers
  // must be "JA" for FoCADConnected to be true.
  if (IstJa(Frage(u"INTERAKTIONVERFUEGBAR"))) FoCADConnected = IstJa(Frage(u"INTERAKTIONKANNOBJEKT"));

  UString sCADTyp;
  obTerax->ClientQuestion(u"CADALKIS", u"CADTYP", UString(), sCADTyp);
  // The client is created only once per process. When its job is named but the connection fails,
  // it is dropped again and picking falls back to the CAD.
  if (sCADTyp == u"GEOGRAF" && gGEOgrafClient == nullptr) {
    gGEOgrafClient = std::make_unique<TGGOLI2>();
    UString sAuftrag;
    obTerax->InformationGet(u"GG.AUFTRAG", sAuftrag);
    // Without a job the client stays unconnected and picking goes through the CAD.
    if (!sAuftrag.empty() && !gGEOgrafClient->ClientConnect(sAuftrag)) gGEOgrafClient.reset();
  }
  return true;
}

// The name is read once in Connect; here it is only withheld while the connection is gone.
UString TDatenquelleTERAX::ProjektnameGet() { return Verbunden() ? sTERAXProjekt : UString(); }

RawBytes TDatenquelleTERAX::LagesystemGet() {
  if (!Verbunden()) return RawBytes();
  UString sLage;
  obTerax->InformationGet(u"BEZUG.LAGE", sLage);
  return UnicodeToWin1252(sLage);
}

std::unique_ptr<TQVTXML> TDatenquelleTERAX::LoadTERAXXMLObjekt(const UString& sGMLID, const UString& sObjekttyp) {
  if (!Verbunden()) return nullptr;
  return obTerax->LoadTERAXXMLObjekt(UnicodeToWin1252(sGMLID), UnicodeToWin1252(sObjekttyp));
}

std::unique_ptr<TStringList> TDatenquelleTERAX::ALKISObjektschnitt(const TQVTXML* obXML, const RawBytes& sObjekttyp,
                                                                   bool oFlaechenteile, const RawBytes& sZieltyp) {
  // The list is sorted, case-sensitive and ignores duplicates, so an identifier the CAD reports
  // twice is kept once.
  auto obListe = std::make_unique<TStringList>();
  obListe->SetCaseSensitive(true);
  obListe->Duplicates = dupIgnore;
  obListe->SetSorted(true);
  if (!Verbunden()) return obListe;

  const UString sGMLID = GMLIDGet(obXML);
  // Every value is XML-escaped. For a parcel with id X the request starts
  // <ALKISObjektschnitt><Objekt
  // Objekttyp="moxtBasis:AX_Flurstueck">X</Objekt><Altbestand>ja</Altbestand>.
  UString sAnfrage = u"<ALKISObjektschnitt><Objekt Objekttyp=\"" + XMLEscape(Win1252ToUnicode(sObjekttyp)) + u"\">" +
                     XMLEscape(sGMLID) + u"</Objekt><Altbestand>ja</Altbestand><Objekttypen><Objekttyp>" +
                     XMLEscape(Win1252ToUnicode(sZieltyp)) + u"</Objekttyp></Objekttypen>";
  if (oFlaechenteile) sAnfrage += u"<Flaechenteile>ja</Flaechenteile>";
  sAnfrage += u"</ALKISObjektschnitt>";

  UString sAntwort;
  obTerax->ClientQuestion(u"CADALKIS", u"ALKISOBJEKTSCHNITT", sAnfrage, sAntwort);
  TQVTXML obAntwort;
  if (!obAntwort.XMLFromString(sAntwort) || !obAntwort.HasRoot()) return obListe;
  // The answer's list element depends on the mode: "GetroffeneObjekte" with oFlaechenteile
  // (touching) and "GeschnitteneObjekte" without it (cutting).
  const TQVTXMLElement* obObjekte =
      static_cast<const TQVTXMLElement*>(obAntwort.GetRoot())
          ->ChildFind(RawBytes(oFlaechenteile ? "GetroffeneObjekte" : "GeschnitteneObjekte"));
  if (obObjekte == nullptr) return obListe;
  for (int i = 0; i < obObjekte->GetChildCount(); ++i) {
    const TQVTXMLElement* obObjekt = obObjekte->GetChild(i);
    UString sName;
    // Children that are not "Objekt" elements or have no "Name" attribute are skipped.
    if (obObjekt->GetName() != "Objekt" || !obObjekt->AttributeGet(RawBytes("Name"), sName)) continue;
    if (sName != sGMLID) obListe->Add(sName);
  }
  return obListe;
}

bool TDatenquelleTERAX::NachbarnGet(const UString& sGMLID, TStringList* obList) {
  if (obList == nullptr || !Verbunden()) return false;
  // The parcel's own document is the reference, and the query asks for the parcels that touch it.
  // A parcel that cannot be loaded adds nothing.
  std::unique_ptr<TQVTXML> obFlurstueck = obTerax->LoadTERAXXMLObjekt(UnicodeToWin1252(sGMLID), cFlurstueck);
  if (obFlurstueck != nullptr)
    obList->AddStrings(*ALKISObjektschnitt(obFlurstueck.get(), cFlurstueck, true, cFlurstueck));
  // Entries the caller already had also count, so a prefilled list gives true even when no
  // neighbour was found.
  return obList->Count() > 0;
}

UString TDatenquelleTERAX::BezeichnungGet(const RawBytes& sObjekttyp, const UString& sSchluessel) {
  UString sResult;
  if (!Verbunden() || Trim(sSchluessel).empty()) return sResult;
  std::shared_ptr<ITERAXElementEnumerator> obEnumerator = EnumeratorGet(obTerax.get());
  if (obEnumerator == nullptr) return sResult;

  // The escaped type goes into the mask's XML text, while ElementtypeSet gets the unescaped type.
  const UString sTyp = XMLEscape(Win1252ToUnicode(sObjekttyp));
  obEnumerator->ElementtypeSet(Win1252ToUnicode(sObjekttyp));
  // The mask selects objects whose "<type>.schluesselGesamt" equals the key, with no inversion and
  // no AND link.
  const UString sMaske =
      u"<Maske xmlns=\"" + Win1252ToUnicode(TERAXNamespaceURI(cMoxtBasis)) + u"\" xmlns:" +
      Win1252ToUnicode(cMoxtXMLDokument) + u"=\"" + Win1252ToUnicode(TERAXNamespaceURI(cMoxtXMLDokument)) +
      u"\"><MaskenObjekttyp>" + sTyp + u"</MaskenObjekttyp><Maskenattribute><Maskenattribut Name=\"" + sTyp +
      u".schluesselGesamt\"><Maskenattributmasken/><Maskenattributbereiche/><Maskenattributwerte>"
      u"<Maskenattributwert><Invert>nein</Invert><Und>nein</Und><Wert>" +
      XMLEscape(sSchluessel) +
      u"</Wert></Maskenattributwert></Maskenattributwerte></Maskenattribut></Maskenattribute></Maske>";
  bool oGefunden = false;
  obEnumerator->SearchStart(sMaske, oGefunden);
  if (oGefunden) {
    UString sName, sWert;
    bool oGeliefert = false;
    // Only the first delivered object is read; further matches are ignored.
    obEnumerator->SearchNext(sName, UString(), sWert, oGeliefert);
    if (oGeliefert && !sWert.empty()) {
      std::unique_ptr<TQVTXML> obXML = TTERAXConnection::MakeTERAXXMLObjektFromString(sWert);
      if (obXML != nullptr && obXML->HasRoot()) sResult = ElementChildValueGet(obXML->GetRoot(), cBezeichnung);
    }
  }
  // SearchEnd runs after every SearchStart, whether or not anything was found.
  obEnumerator->SearchEnd();
  return sResult;
}

UString TDatenquelleTERAX::GemeindenamenGet(const UString& sGemeindeschluessel) {
  return BezeichnungGet("moxtBasis:AX_Gemeinde", sGemeindeschluessel);
}

UString TDatenquelleTERAX::GemarkungsnamenGet(const UString& sGemarkungsschluessel) {
  return BezeichnungGet("moxtBasis:AX_Gemarkung", sGemarkungsschluessel);
}

UString TDatenquelleTERAX::KatalogeintragGet(const UString& sSchluessel) {
  return BezeichnungGet("moxtBasis:AX_LagebezeichnungKatalogeintrag", sSchluessel);
}

bool TDatenquelleTERAX::ObjekteHolen(TObjectList* obList, const RawBytes& sObjekttyp, const UString& sText) {
  if (obList == nullptr || !Verbunden()) return false;
  std::shared_ptr<ITERAXElementEnumerator> obEnumerator = EnumeratorGet(obTerax.get());
  if (obEnumerator != nullptr) {
    // A maximum of -1 is passed, since the number of objects is not known in advance.
    StatusbarProgressBeginn(sText, -1);
    TProgressEnde ende;
    obEnumerator->ElementtypeSet(Win1252ToUnicode(sObjekttyp));
    bool oGefunden = false;
    obEnumerator->SearchStart(UString(), oGefunden);
    if (oGefunden) {
      for (int i = 0;; ++i) {
        UString sName, sWert;
        bool oGeliefert = false;
        obEnumerator->SearchNext(sName, UString(), sWert, oGeliefert);
        if (!oGeliefert) break;
        // release hands the document to the list; a value that does not parse adds a nullptr
        // entry.
        obList->Add(TTERAXConnection::MakeTERAXXMLObjektFromString(sWert).release());
        // Steps at i = 0, 100, 200, …, so 250 objects move the bar three times.
        if (i % 100 == 0) StatusbarProgressPosition(1);  // keeps the window responsive
      }
    }
    obEnumerator->SearchEnd();
  }
  return obList->Count() > 0;
}

bool TDatenquelleTERAX::FlurstueckeGet(TObjectList* obList) {
  return ObjekteHolen(obList, cFlurstueck, U8("Hole Flurstücke..."));
}

bool TDatenquelleTERAX::PersonenGet(TObjectList* obList) {
  return ObjekteHolen(obList, "moxtBasis:AX_Person", u"Hole Personen...");
}

bool TDatenquelleTERAX::AntragsgebietFlurstueckeGet(TStringList* obList) {
  if (obList == nullptr || !Verbunden()) return false;
  // Appends the parcels that each area cuts (not those it only touches). A nullptr area adds
  // nothing.
  auto flurstueckeAnhaengen = [&](TQVTXML* obGebiet) {
    if (obGebiet == nullptr) return;
    obList->AddStrings(*ALKISObjektschnitt(obGebiet, cAntragsgebiet, false, cFlurstueck));
  };
  if (GEOgrafAktiv()) {
    gGEOgrafClient->SelectionFocus(true);
    // The user picks one area after another until the pick returns nothing, which ends the loop.
    for (;;) {
      std::unique_ptr<TGGOLI2_Objekt> obObjekt =
          gGEOgrafClient->AuswahlObjekt("Bitte selektieren Sie ein Antragsgebiet", "", "1600[9,309]");
      if (obObjekt == nullptr) break;
      std::unique_ptr<TQVTXML> obGebiet = obTerax->LoadTERAXXMLObjekt(obObjekt->KeyFirst(), cAntragsgebiet);
      flurstueckeAnhaengen(obGebiet.get());
    }
    gGEOgrafClient->SelectionFocus(false);
  } else {
    // Without GEOgraf there is no picking: every application area the CAD holds is evaluated.
    std::shared_ptr<ITERAXElementEnumerator> obEnumerator = EnumeratorGet(obTerax.get());
    if (obEnumerator != nullptr) {
      obEnumerator->ElementtypeSet(Win1252ToUnicode(cAntragsgebiet));
      bool oGefunden = false;
      obEnumerator->SearchStart(UString(), oGefunden);
      if (oGefunden) {
        for (;;) {
          UString sName, sWert;
          bool oGeliefert = false;
          obEnumerator->SearchNext(sName, UString(), sWert, oGeliefert);
          if (!oGeliefert) break;
          std::unique_ptr<TQVTXML> obGebiet = TTERAXConnection::MakeTERAXXMLObjektFromString(sWert);
          flurstueckeAnhaengen(obGebiet.get());
        }
      }
      obEnumerator->SearchEnd();
    }
  }
  return obList->Count() > 0;
}

UString TDatenquelleTERAX::BaulastnrGet(TQVTXML* obFlurstueck) {
  if (obFlurstueck == nullptr || !obFlurstueck->HasRoot() || !Verbunden()) return UString();
  // The intersection is prepared from the parcel's root with the ADV version derived from the
  // CAD's ALKIS version. A failed preparation gives an empty text.
  TObjektverschnitt obVerschnitt(obTerax.get(), ALKISADVVersionGet(obTerax->ALKISVersion()));
  if (!obVerschnitt.Init(obFlurstueck->GetRoot())) return UString();
  TObjectList obObjekte(true);
  TStringList obNamen;
  // The names are sorted, ignore case and drop duplicates, so "B-1", "b-1" and "A-2" give "A-2,
  // B-1".
  obNamen.SetCaseSensitive(false);
  obNamen.Duplicates = dupIgnore;
  obNamen.SetSorted(true);
  if (obVerschnitt.Schnitt(cBauRaumOderBodenordnungsrecht, &obObjekte, kKurven)) {
    for (int i = 0; i < obObjekte.Count(); ++i) {
      auto* obXML = static_cast<TQVTXML*>(obObjekte.Items(i));
      // Hits without a document, without a "bezeichnung" child or with an empty name are skipped.
      if (obXML == nullptr || !obXML->HasRoot()) continue;
      const TQVTXMLElement* obName = static_cast<const TQVTXMLElement*>(obXML->GetRoot())->ChildFind(cBezeichnung);
      if (obName == nullptr) continue;
      const UString sName = obName->tValue.StringGet();
      if (!sName.empty()) obNamen.Add(sName);
    }
  }
  return Verbinden(obNamen);
}

UString TDatenquelleTERAX::NutzungsartGet(TQVTXML* obFlurstueck) {
  if (obFlurstueck == nullptr || !obFlurstueck->HasRoot() || !Verbunden()) return UString();
  TObjektverschnitt obVerschnitt(obTerax.get(), ALKISADVVersionGet(obTerax->ALKISVersion()));
  if (!obVerschnitt.Init(obFlurstueck->GetRoot())) return UString();
  TStringList obNamen;
  obNamen.SetCaseSensitive(false);
  obNamen.Duplicates = dupIgnore;
  obNamen.SetSorted(true);
  // There is one intersection per land-use type. The label of type i is added when at least one
  // object of that type is hit, so the result lists each label once, sorted.
  for (int i = 0; i < cNutzungsartAnzahl; ++i) {
    TObjectList obObjekte(true);
    if (obVerschnitt.Schnitt(NutzungsartObjekttypen[i], &obObjekte, kKurven) && obObjekte.Count() > 0)
      obNamen.Add(NutzungsartBezeichnungen[i]);
  }
  return Verbinden(obNamen);
}

// This needs only the connection, not interaction, and reports true once the display is requested.
bool TDatenquelleTERAX::ObjektdatenAnzeigen(const UString& sGMLID) {
  if (!Verbunden()) return false;
  obTerax->Objektanzeige("GMLID", UnicodeToWin1252(sGMLID));
  return true;
}

// Gives true even when the parcel cannot be loaded or serialised, as long as the CAD can interact.
bool TDatenquelleTERAX::CADFlurstueckAnzeigen(const UString& sGMLID) {
  if (!Verbunden() || !FoCADConnected) return false;
  std::unique_ptr<TQVTXML> obFlurstueck = obTerax->LoadTERAXXMLObjekt(UnicodeToWin1252(sGMLID), cFlurstueck);
  RawBytes sXML;
  if (obFlurstueck != nullptr && obFlurstueck->XMLToString(sXML, true)) {
    // The selection focus is switched on before the parcel's XML is sent for display.
    Frage(u"INTERAKTIONAUSWAHLFOKUS", u"Ja");
    Frage(u"INTERAKTIONOBJEKTANZEIGE", Win1252ToUnicode(sXML));
  }
  return true;
}

bool TDatenquelleTERAX::CADSelectFlurstuecke(TStringList* obList) {
  if (obList == nullptr || !Verbunden() || !FoCADConnected) return false;
  if (GEOgrafAktiv()) {
    gGEOgrafClient->SelectionFocus(true);
    // The user picks parcels until the pick returns nothing; the picked key is taken as the
    // parcel's GML id.
    for (;;) {
      std::unique_ptr<TGGOLI2_Objekt> obObjekt = gGEOgrafClient->AuswahlObjekt(
          UnicodeToWin1252(U8("Bitte selektieren Sie ein Flurstück")), "", "1600[11,311]");
      if (obObjekt == nullptr) break;
      obList->Add(Win1252ToUnicode(obObjekt->KeyFirst()));
    }
    gGEOgrafClient->SelectionFocus(false);
  } else {
    Frage(u"INTERAKTIONAUSWAHLFOKUS", u"Ja");
    // The CAD is asked repeatedly; an empty answer ends picking. Only answers that parse and carry
    // the name attribute add an identifier.
    for (;;) {
      const UString sAntwort = Frage(u"INTERAKTIONOBJEKT", Win1252ToUnicode(cFlurstueck));
      if (sAntwort.empty()) break;
      std::unique_ptr<TQVTXML> obXML = TTERAXConnection::MakeTERAXXMLObjektFromString(sAntwort);
      UString sName;
      if (obXML != nullptr && obXML->HasRoot() && obXML->GetRoot()->AttributeGet(RawBytes(cAttributName), sName))
        obList->Add(sName);
    }
    Frage(u"INTERAKTIONAUSWAHLFOKUS", u"Nein");
  }
  return obList->Count() > 0;
}

void TDatenquelleTERAX::BereichAuswerten(TQVTXML* obBereich, TStringList* obList, TStringList* obNachbarnList,
                                         bool oNachbarn) {
  // The area's root must carry the name attribute, and its element name serves as the object type
  // of the query.
  if (obBereich == nullptr || !obBereich->HasRoot() || !obBereich->GetRoot()->AttributeExist(cAttributName)) return;
  const RawBytes sTyp = obBereich->GetRoot()->GetName();
  // The parcels the area cuts go to obList. Those it touches go to obNachbarnList only when
  // oNachbarn is set and the list exists.
  obList->AddStrings(*ALKISObjektschnitt(obBereich, sTyp, false, cFlurstueck));
  if (oNachbarn && obNachbarnList != nullptr)
    obNachbarnList->AddStrings(*ALKISObjektschnitt(obBereich, sTyp, true, cFlurstueck));
}

bool TDatenquelleTERAX::CADSelectBauRaumOderBodenordnungsrecht(TStringList* obList, TStringList* obNachbarnList,
                                                               bool oNachbarn) {
  if (obList == nullptr || !Verbunden() || !FoCADConnected) return false;
  if (GEOgrafAktiv()) {
    gGEOgrafClient->SelectionFocus(true);
    // Only one area is picked, unlike the parcel picking loops. The object is loaded with an empty
    // type.
    std::unique_ptr<TGGOLI2_Objekt> obObjekt = gGEOgrafClient->AuswahlObjekt(
        "Bitte selektieren Sie ein Bau-, Raum- oder Bodenordnungsrecht", "", "1600[71,371]");
    if (obObjekt != nullptr) {
      std::unique_ptr<TQVTXML> obBereich = obTerax->LoadTERAXXMLObjekt(obObjekt->KeyFirst(), RawBytes());
      BereichAuswerten(obBereich.get(), obList, obNachbarnList, oNachbarn);
    }
    gGEOgrafClient->SelectionFocus(false);
  } else {
    Frage(u"INTERAKTIONAUSWAHLFOKUS", u"Ja");
    const UString sAntwort = Frage(u"INTERAKTIONOBJEKT", Win1252ToUnicode(cBauRaumOderBodenordnungsrecht));
    if (!sAntwort.empty()) {
      std::unique_ptr<TQVTXML> obBereich = TTERAXConnection::MakeTERAXXMLObjektFromString(sAntwort);
      BereichAuswerten(obBereich.get(), obList, obNachbarnList, oNachbarn);
    }
    Frage(u"INTERAKTIONAUSWAHLFOKUS", u"Nein");
  }
  return obList->Count() > 0;
}

std::unique_ptr<TQVTXML> TDatenquelleTERAX::CADSelectPunkt(UString& sLagesystem) {
  if (!Verbunden() || !FoCADConnected) return nullptr;
  // The reference system is filled before the capability check, so the caller gets it even when no
  // point can be picked.
  obTerax->InformationGet(u"BEZUG.LAGE", sLagesystem);
  if (!IstJa(Frage(u"INTERAKTIONKANNPUNKT"))) return nullptr;
  Frage(u"INTERAKTIONAUSWAHLFOKUS", u"Ja");
  std::unique_ptr<TQVTXML> obPunkt;
  const UString sGMLID = Frage(u"INTERAKTIONPUNKT");
  // An empty answer means nothing was picked, and nullptr is returned after the focus is switched
  // off.
  if (!sGMLID.empty()) obPunkt = obTerax->LoadTERAXXMLObjekt(UnicodeToWin1252(sGMLID), "moxtPunkte:Punkt");
  Frage(u"INTERAKTIONAUSWAHLFOKUS", u"Nein");
  return obPunkt;
}
