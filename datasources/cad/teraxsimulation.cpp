/*
 * Simulates the CAD end of the ITERAX automation interface for tests. Objects are kept as parsed
 * XML in the order they were added, in obObjekte. ObjektGet, Suchen, Objektschnitt and
 * NaechsteAuswahl all read that list, and the interface methods answer from it. Every interface
 * call first passes Pruefen, so a test can make any named method fail. Build the simulation
 * through Create, because InterfaceGet, ROTRegistrieren and AktivRegistrieren need
 * shared_from_this or weak_from_this. Fire methods pass events to the sinks registered through
 * Advise.
 */
#include "datasources/cad/teraxsimulation.h"

#include "base/qvtbytestring.h"
#include "base/qvtnumbers.h"
#include "platform/rtl.h"

namespace {

// Converts to UTF-8 before taking the local name, so the result compares directly with RawBytes
// element names and TObjekt::sTyp.
RawBytes LocalOf(const UString& sName) { return XMLNameLocal(UnicodeToUTF8(sName)); }

// Searches one level only, and the first matching child in document order wins. A null element
// yields null, so lookups can be chained without checks.
const TQVTXMLElement* ChildLocal(const TQVTXMLElement* obElement, const RawBytes& sLocal) {
  if (obElement == nullptr) return nullptr;
  for (int i = 0; i < obElement->GetChildCount(); ++i) {
    const TQVTXMLElement* c = obElement->GetChild(i);
    if (XMLNameLocal(c->sElementName) == sLocal) return c;
  }
  return nullptr;
}

// A missing child and an empty child both give an empty text, so callers cannot tell them apart.
UString ChildText(const TQVTXMLElement* obElement, const RawBytes& sLocal) {
  const TQVTXMLElement* c = ChildLocal(obElement, sLocal);
  return c == nullptr ? UString() : c->tValue.StringGet();
}

// Trims first, so " ja " counts as yes.
bool IsJa(const UString& s) { return AnsiSameText(Trim(s), u"ja"); }

// The caller owns the returned document. A parse failure, a missing root or a root with an empty
// name all give null. The whitespace mode is set before parsing so that it applies to this text.
std::unique_ptr<TQVTXML> Parse(const UString& sXML, TQVTXMLWhiteSpaces whiteSpaces = qvtxwsDefault) {
  auto obXML = std::make_unique<TQVTXML>();
  obXML->SetWhiteSpaces(whiteSpaces);
  if (!obXML->XMLFromString(sXML) || !obXML->HasRoot() || obXML->GetRoot()->sElementName.empty()) return nullptr;
  return obXML;
}

// A number of a mask or an attribute; False when the text is none.
bool NumberOf(const TQVTXMLElement* obElement, Extended& eWert) {
  if (obElement == nullptr) return false;
  // eWert is written even when the result is false, so callers must check the result before using
  // it.
  eWert = obElement->ValueGetExtended();
  return eWert < cUndefined;
}

// Filled by BoxOf from PositionGrenzeLinks, -Rechts, -Unten and -Oben into l, r, u and o.
struct TBox {
  Extended l, r, u, o;
};

// All four must be numbers. The checks short-circuit, so on false the box may be partly filled.
// Nothing checks that l <= r or u <= o.
bool BoxOf(const TQVTXMLElement* obRoot, TBox& box) {
  return NumberOf(ChildLocal(obRoot, "PositionGrenzeLinks"), box.l) &&
         NumberOf(ChildLocal(obRoot, "PositionGrenzeRechts"), box.r) &&
         NumberOf(ChildLocal(obRoot, "PositionGrenzeUnten"), box.u) &&
         NumberOf(ChildLocal(obRoot, "PositionGrenzeOben"), box.o);
}


// One condition group of a mask applied to an object's root.
bool GroupHolds(const TQVTXMLElement* obRoot, const TQVTXMLElement* obAttribut) {
  UString sName;
  obAttribut->AttributeGet(RawBytes("Name"), sName);
  const RawBytes name = UnicodeToUTF8(sName);
  const std::size_t dot = name.find('.');
  const TQVTXMLElement* obWert = nullptr;
  // Text before the first dot is skipped, and each later segment descends one level. For "T.a.b":
  // dot = 1, start = 2, end = 3 gives child "a"; then start = 4, end = 5 equals the size, so child
  // "b" is taken and the loop breaks. A name without a dot leaves obWert null.
  if (dot != RawBytes::npos) {
    obWert = obRoot;
    std::size_t start = dot + 1;
    while (obWert != nullptr) {
      std::size_t end = name.find('.', start);
      if (end == RawBytes::npos) end = name.size();
      // Each path segment is reduced to its local name too, so prefixes in the mask do not matter.
      obWert = ChildLocal(obWert, XMLNameLocal(name.substr(start, end - start)));
      if (end == name.size()) break;
      start = end + 1;
    }
  }
  const UString sWert = obWert == nullptr ? UString() : obWert->tValue.StringGet();

  // The conditions of every child group are chained into one result from left to right, with no
  // precedence. "a OR b AND c" evaluates as (a OR b) AND c.
  bool oBegonnen = false, oErgebnis = true;
  for (int i = 0; i < obAttribut->GetChildCount(); ++i) {
    const TQVTXMLElement* obGruppe = obAttribut->GetChild(i);
    for (int k = 0; k < obGruppe->GetChildCount(); ++k) {
      const TQVTXMLElement* obBedingung = obGruppe->GetChild(k);
      const RawBytes art = XMLNameLocal(obBedingung->sElementName);
      bool r;
      if (art == "Maskenattributwert") {
        r = sWert == ChildText(obBedingung, "Wert");
      } else if (art == "Maskenattributbereich") {
        // Both bounds are inclusive. With Von 1 and Bis 5, a value of 5 holds.
        Extended v, von, bis;
        r = NumberOf(obWert, v) && NumberOf(ChildLocal(obBedingung, "Von"), von) &&
            NumberOf(ChildLocal(obBedingung, "Bis"), bis) && von <= v && v <= bis;
      } else {
        // Other elements are skipped entirely and neither start nor change the result.
        continue;
      }
      // Invert negates only this condition, before it is joined.
      if (IsJa(ChildText(obBedingung, "Invert"))) r = !r;
      if (!oBegonnen) {
        oErgebnis = r;
        oBegonnen = true;
      } else if (IsJa(ChildText(obBedingung, "Und"))) {
        oErgebnis = oErgebnis && r;
      } else {
        oErgebnis = oErgebnis || r;
      }
    }
  }
  return oErgebnis;
}

// Copies the GML identifier and XML text of each hit at SearchStart. Objects added or replaced
// later do not change what SearchNext delivers until the next SearchStart. The shared pointer
// keeps the simulation alive while the enumerator exists.
class TEnumerator : public ITERAXElementEnumerator {
 public:
  explicit TEnumerator(std::shared_ptr<TTERAXSimulation> obCAD) : obCAD_(std::move(obCAD)) {}

  void ElementtypeSet(const UString& Elementtype) override {
    obCAD_->Pruefen("ElementtypeSet");
    sTyp_ = Elementtype;
  }
  void SearchStart(const UString& Maske, bool& Found) override {
    obCAD_->Pruefen("SearchStart");
    // The old hits are cleared before Suchen, so a mask that throws leaves an empty list. Suchen
    // also records the mask.
    tTreffer_.clear();
    iNext_ = 0;
    for (const TTERAXSimulation::TObjekt* o : obCAD_->Suchen(sTyp_, Maske)) tTreffer_.emplace_back(o->sGMLID, o->sXML);
    Found = !tTreffer_.empty();
  }
  void SearchNext(UString& Name, const UString& Param, UString& Value, bool& Delivered) override {
    obCAD_->Pruefen("SearchNext");
    // Once the hits are used up, each call delivers nothing and clears Name and Value. Param is
    // not used.
    Delivered = iNext_ < tTreffer_.size();
    if (Delivered) {
      Name = tTreffer_[iNext_].first;
      Value = tTreffer_[iNext_].second;
      ++iNext_;
    } else {
      Name.clear();
      Value.clear();
    }
  }
  // After SearchEnd, SearchNext delivers nothing until a new SearchStart.
  void SearchEnd() override {
    obCAD_->Pruefen("SearchEnd");
    tTreffer_.clear();
    iNext_ = 0;
  }

 private:
  std::shared_ptr<TTERAXSimulation> obCAD_;
  UString sTyp_;
  std::vector<std::pair<UString, UString>> tTreffer_;
  std::size_t iNext_ = 0;
};

// The CAD's entry in the running-object table. It does not keep a closed CAD alive.
class TRunningEntry : public ITERAXRunningObject {
 public:
  explicit TRunningEntry(std::weak_ptr<TTERAXSimulation> obCAD) : obCAD_(std::move(obCAD)) {}
  std::shared_ptr<ITERAX> ApplicationGet() override {
    std::shared_ptr<TTERAXSimulation> obCAD = obCAD_.lock();
    // The lock fails once the simulation has been destroyed, and the caller then gets
    // CO_E_OBJNOTCONNECTED.
    if (obCAD == nullptr) throw EOleSysError(cCO_E_OBJNOTCONNECTED);
    return obCAD;
  }

 private:
  std::weak_ptr<TTERAXSimulation> obCAD_;
};

}  // namespace

// Default answers for ClientQuestion. AntwortSetzen can overwrite them.
TTERAXSimulation::TTERAXSimulation() {
  tAntworten[{u"TERAX", u"INTERAKTIONVERFUEGBAR"}] = u"JA";
  tAntworten[{u"TERAX", u"INTERAKTIONKANNOBJEKT"}] = u"JA";
  tAntworten[{u"TERAX", u"INTERAKTIONKANNPUNKT"}] = u"JA";
  tAntworten[{u"CADALKIS", u"CADTYP"}] = u"TERAX";
}

// The constructor is private, so this is the way to get the shared_ptr that shared_from_this and
// weak_from_this need.
std::shared_ptr<TTERAXSimulation> TTERAXSimulation::Create() {
  return std::shared_ptr<TTERAXSimulation>(new TTERAXSimulation());
}

TTERAXSimulation::~TTERAXSimulation() {
  if (iROTCookie != 0) GetRunningObjectTable().Revoke(iROTCookie);
}

// ---- data ------------------------------------------------------------------------------------

bool TTERAXSimulation::ObjektHinzufuegen(const UString& sXML) {
  std::unique_ptr<TQVTXML> obXML = Parse(sXML);
  if (obXML == nullptr) return false;
  auto o = std::make_unique<TObjekt>();
  TQVTXMLElement* root = obXML->GetRoot();
  o->sTyp = XMLNameLocal(root->sElementName);
  root->AttributeGet(RawBytes("Name"), o->sGMLID);
  o->sXML = sXML;
  o->obXML = std::move(obXML);
  if (!o->sGMLID.empty()) {
    for (auto& vorhanden : obObjekte) {
      if (vorhanden->sGMLID == o->sGMLID) {
        vorhanden = std::move(o);
        return true;
      }
    }
  }
  obObjekte.push_back(std::move(o));
  return true;
}

void TTERAXSimulation::ObjekteLeeren() { obObjekte.clear(); }

// Same effect as InformationSet, but without passing Pruefen.
void TTERAXSimulation::InformationSetzen(const UString& sName, const UString& sWert) { tInformationen[sName] = sWert; }

void TTERAXSimulation::AntwortSetzen(const UString& sClientname, const UString& sMsg, const UString& sAntwort) {
  tAntworten[{sClientname, sMsg}] = sAntwort;
}

// Picks are taken in the order they were added.
void TTERAXSimulation::AuswahlHinzufuegen(const UString& sGMLID) { asAuswahl.push_back(sGMLID); }

void TTERAXSimulation::FehlerSetzen(const RawBytes& sMethode, bool oFehler) {
  if (oFehler)
    asFehler.insert(sMethode);
  else
    asFehler.erase(sMethode);
}

// The key is the method name exactly as each caller passes it.
void TTERAXSimulation::Pruefen(const char* sMethode) const {
  if (asFehler.count(RawBytes(sMethode)) != 0) throw EOleSysError(cE_FAIL);
}

// Linear scan, first match. An empty identifier never matches.
const TTERAXSimulation::TObjekt* TTERAXSimulation::ObjektGet(const UString& sGMLID) const {
  if (sGMLID.empty()) return nullptr;
  for (const auto& o : obObjekte)
    if (o->sGMLID == sGMLID) return o.get();
  return nullptr;
}

// The mask is recorded before it is parsed, so invalid masks appear in Suchmasken too. A blank
// mask lets every object of the type through. The empty-type check comes after parsing, so an
// invalid mask still throws. Groups combine with AND, and the scan of an object stops at the first
// failing group.
std::vector<const TTERAXSimulation::TObjekt*> TTERAXSimulation::Suchen(const UString& sElementtype,
                                                                       const UString& sMaske) {
  asMasken.push_back(sMaske);
  std::vector<const TObjekt*> result;
  std::unique_ptr<TQVTXML> obMaske;
  const TQVTXMLElement* obAttribute = nullptr;
  RawBytes sTyp = LocalOf(sElementtype);
  if (!Trim(sMaske).empty()) {
    obMaske = Parse(sMaske, qvtxwsPreserveComplete);  // values are compared as they stand
    if (obMaske == nullptr) throw EOleSysError(cE_INVALIDARG);
    const TQVTXMLElement* root = obMaske->GetRoot();
    const TQVTXMLElement* t = ChildLocal(root, "MaskenObjekttyp");
    // A mask restricted to another object type yields no objects.
    if (t != nullptr && LocalOf(t->tValue.StringGet()) != sTyp) return result;
    obAttribute = ChildLocal(root, "Maskenattribute");
  }
  if (sTyp.empty()) return result;
  for (const auto& o : obObjekte) {
    if (o->sTyp != sTyp) continue;
    bool oPasst = true;
    for (int i = 0; obAttribute != nullptr && oPasst && i < obAttribute->GetChildCount(); ++i) {
      const TQVTXMLElement* a = obAttribute->GetChild(i);
      if (XMLNameLocal(a->sElementName) == "Maskenattribut") oPasst = GroupHolds(o->obXML->GetRoot(), a);
    }
    if (oPasst) result.push_back(o.get());
  }
  return result;
}

// Drops picks from the front until one names an existing object of the asked type. Example: queue
// [A (AX_Gebaeude), B (AX_Flurstueck)] and a request for AX_Flurstueck pops both and returns B. A
// later AX_Gebaeude request then finds nothing.
UString TTERAXSimulation::NaechsteAuswahl(const RawBytes& sTypLokal) {
  while (!asAuswahl.empty()) {
    const UString sGMLID = asAuswahl.front();
    asAuswahl.pop_front();
    if (const TObjekt* o = ObjektGet(sGMLID); o != nullptr && o->sTyp == sTypLokal) return sGMLID;
  }
  return UString();
}

// The request names a reference object ("Objekt") and the target types ("Objekttypen"). Every
// stored object of a target type with a full box is tested, including the reference itself if its
// type is listed. Touching uses closed intervals and cutting uses open ones. With reference l0 r10
// u0 o10 and an object with l10 r20, 10 <= 10 makes it touched, but 10 < 10 fails, so it is not
// cut. An unknown reference or one without a box still yields a well-formed answer with both lists
// empty.
UString TTERAXSimulation::Objektschnitt(const UString& sAnfrage) const {
  std::unique_ptr<TQVTXML> obAnfrage = Parse(sAnfrage);
  if (obAnfrage == nullptr) throw EOleSysError(cE_INVALIDARG);
  const TQVTXMLElement* root = obAnfrage->GetRoot();
  const TObjekt* obObjekt = ObjektGet(ChildText(root, "Objekt"));
  UString sGeschnitten, sGetroffen;
  TBox box;
  if (obObjekt != nullptr && BoxOf(obObjekt->obXML->GetRoot(), box)) {
    std::set<RawBytes> asZiele;
    if (const TQVTXMLElement* typen = ChildLocal(root, "Objekttypen"))
      for (int i = 0; i < typen->GetChildCount(); ++i) asZiele.insert(LocalOf(typen->GetChild(i)->tValue.StringGet()));
    for (const auto& o : obObjekte) {
      TBox b;
      if (asZiele.count(o->sTyp) == 0 || !BoxOf(o->obXML->GetRoot(), b)) continue;
      const UString sEintrag = u"<Objekt Name=\"" + XMLEscape(o->sGMLID) + u"\"/>";
      if (b.l <= box.r && b.r >= box.l && b.u <= box.o && b.o >= box.u) sGetroffen += sEintrag;
      if (b.l < box.r && b.r > box.l && b.u < box.o && b.o > box.u) sGeschnitten += sEintrag;
    }
  }
  return u"<ALKISObjektschnitt><GeschnitteneObjekte>" + sGeschnitten + u"</GeschnitteneObjekte><GetroffeneObjekte>" +
         sGetroffen + u"</GetroffeneObjekte></ALKISObjektschnitt>";
}

// ---- finding the CAD -----------------------------------------------------------------------

void TTERAXSimulation::ROTRegistrieren(const UString& sDisplayName) {
  // Registering again replaces the earlier entry. The entry holds only a weak pointer.
  if (iROTCookie != 0) GetRunningObjectTable().Revoke(iROTCookie);
  iROTCookie = GetRunningObjectTable().Register(sDisplayName, std::make_shared<TRunningEntry>(weak_from_this()));
}

void TTERAXSimulation::AktivRegistrieren() {
  if (iAktivCookie != 0) ActiveObjectRevoke(iAktivCookie);
  // Registers the simulation as the running instance of cTERAXApplicationKlasse.
  iAktivCookie = ActiveObjectRegister(cTERAXApplicationKlasse, std::static_pointer_cast<ITERAX>(shared_from_this()));
}

void TTERAXSimulation::Abmelden() {
  if (iROTCookie != 0) GetRunningObjectTable().Revoke(iROTCookie);
  if (iAktivCookie != 0) ActiveObjectRevoke(iAktivCookie);
  // The cookies are reset so that the destructor and later registrations do not revoke them a
  // second time.
  iROTCookie = iAktivCookie = 0;
}

void TTERAXSimulation::Beenden() {
  // OnShutdown is raised while the CAD is still registered.
  FireShutdown();
  Abmelden();
}

// ---- events --------------------------------------------------------------------------------

std::vector<std::shared_ptr<ITERAXEvents>> TTERAXSimulation::Sinks() const {
  // Works on a copy of the sink list, so a sink may Advise or Unadvise during a Fire call without
  // disturbing the loop.
  std::vector<std::shared_ptr<ITERAXEvents>> result;
  for (const auto& [cookie, sink] : obSinks) result.push_back(sink);
  return result;
}

void TTERAXSimulation::FireShutdown() {
  for (const auto& s : Sinks()) s->OnShutdown();
}
void TTERAXSimulation::FireClientMessage(const UString& Name, const UString& Msg, const UString& Param) {
  for (const auto& s : Sinks()) s->OnClientMessage(Name, Msg, Param);
}
void TTERAXSimulation::FireProjectChanged(int Change) {
  for (const auto& s : Sinks()) s->OnProjectChanged(Change);
}
void TTERAXSimulation::FireReserve(bool Reserve) {
  for (const auto& s : Sinks()) s->OnReserve(Reserve);
}
UString TTERAXSimulation::FireCADSelection(const UString& Elementtype, const UString& Params,
                                           const UString& Information, bool KeepFocus) {
  UString result;
  // Sinks are called in Advise order, and each receives the same result variable.
  for (const auto& s : Sinks()) s->OnCADSelection(Elementtype, Params, Information, KeepFocus, result);
  return result;
}
void TTERAXSimulation::FireCADShow(const UString& Elementtype, const UString& Params) {
  for (const auto& s : Sinks()) s->OnCADShow(Elementtype, Params);
}
void TTERAXSimulation::FireNotificationChange(const UString& Elementtype, const UString& Param) {
  for (const auto& s : Sinks()) s->OnNotificationChange(Elementtype, Param);
}
void TTERAXSimulation::FireNotificationRename(const UString& Elementtype, const UString& NameOld,
                                              const UString& NameNew) {
  for (const auto& s : Sinks()) s->OnNotificationRename(Elementtype, NameOld, NameNew);
}
void TTERAXSimulation::FireNotificationDelete(const UString& Elementtype, const UString& Param, bool Complete) {
  for (const auto& s : Sinks()) s->OnNotificationDelete(Elementtype, Param, Complete);
}
UString TTERAXSimulation::FireClientQuestion(const UString& Name, const UString& Msg, const UString& Param) {
  UString result;
  for (const auto& s : Sinks()) s->OnClientQuestion(Name, Msg, Param, result);
  return result;
}
void TTERAXSimulation::FireProgramNotification(const UString& Batch, bool Trial) {
  for (const auto& s : Sinks()) s->OnProgramNotification(Batch, Trial);
}

// Cookies start at 1 and only grow, so they are never reused. A failing Advise takes no cookie.
int TTERAXSimulation::Advise(std::shared_ptr<ITERAXEvents> obSink) {
  Pruefen("Advise");
  obSinks.emplace_back(iNextSinkCookie, std::move(obSink));
  return iNextSinkCookie++;
}

// An unknown cookie is ignored. Unadvise does not pass Pruefen.
void TTERAXSimulation::Unadvise(int iCookie) {
  for (auto it = obSinks.begin(); it != obSinks.end(); ++it) {
    if (it->first == iCookie) {
      obSinks.erase(it);
      return;
    }
  }
}

// ---- ITERAX --------------------------------------------------------------------------------

void TTERAXSimulation::Init() {
  Pruefen("Init");
  ++iInitAnzahl;
}

// A missing key yields an empty Value.
void TTERAXSimulation::InformationGet(const UString& Name, UString& Value) {
  Pruefen("InformationGet");
  auto it = tInformationen.find(Name);
  Value = it == tInformationen.end() ? UString() : it->second;
}

void TTERAXSimulation::InformationSet(const UString& Name, const UString& Value) {
  Pruefen("InformationSet");
  tInformationen[Name] = Value;
}

// These methods only pass Pruefen and otherwise do nothing.
void TTERAXSimulation::BringToTop() { Pruefen("BringToTop"); }
void TTERAXSimulation::Clientname(const UString& Name) { Pruefen("Clientname"); }

void TTERAXSimulation::ClientMessage(const UString& Clientname, const UString& Msg, const UString& Param) {
  Pruefen("ClientMessage");
  tNachrichten.push_back({Clientname, Msg, Param});
}

void TTERAXSimulation::MenuAdd(const UString& Msg, const UString& MenuTitle, const UString& MenuName,
                               const UString& Hint, bool ProjectDepended) {
  Pruefen("MenuAdd");
}
void TTERAXSimulation::MenuRemove(const UString& Msg) { Pruefen("MenuRemove"); }
void TTERAXSimulation::ProjectOpen(const UString& Project) { Pruefen("ProjectOpen"); }
void TTERAXSimulation::ProjectClose() { Pruefen("ProjectClose"); }
void TTERAXSimulation::HistoryHeader(const UString& Text, bool Bold, bool Warn) { Pruefen("HistoryHeader"); }
void TTERAXSimulation::HistoryMessage(const UString& Text, bool Bold, bool Warn) { Pruefen("HistoryMessage"); }
void TTERAXSimulation::BatchDialog(const UString& Batch) { Pruefen("BatchDialog"); }
void TTERAXSimulation::BatchExecute(const UString& Batch, bool Wait) { Pruefen("BatchExecute"); }
void TTERAXSimulation::BatchTrial(const UString& Batch, const UString& Param, bool Wait) { Pruefen("BatchTrial"); }
void TTERAXSimulation::CADServer(bool Active, const UString& Actions) { Pruefen("CADServer"); }
void TTERAXSimulation::Notification(const UString& Elementtypes) { Pruefen("Notification"); }

// Finds the object by GML identifier, then requires the local name of Elementtype to match its
// type. Param is not used.
bool TTERAXSimulation::ElementGet(const UString& Elementtype, const UString& Name, const UString& Param,
                                  UString& Value) {
  Pruefen("ElementGet");
  const TObjekt* o = ObjektGet(Name);
  const bool found = o != nullptr && o->sTyp == LocalOf(Elementtype);
  Value = found ? o->sXML : UString();
  return found;
}

std::shared_ptr<IDispatch> TTERAXSimulation::InterfaceGet(const UString& Name) {
  Pruefen("InterfaceGet");
  // Each call makes a new enumerator over the same simulation. Any other name yields null.
  if (Name == cITERAXElementEnumerator) return std::make_shared<TEnumerator>(shared_from_this());
  return nullptr;
}

void TTERAXSimulation::ClientQuestion(const UString& Clientname, const UString& Msg, const UString& Param,
                                      UString& Result) {
  Pruefen("ClientQuestion");
  // The question is recorded before anything else, even if Objektschnitt later throws. Result
  // starts empty. TERAX messages other than the four handled here fall through to the answer
  // table, as "INTERAKTIONVERFUEGBAR" does.
  tFragen.push_back({Clientname, Msg, Param});
  Result.clear();
  if (Clientname == u"TERAX") {
    if (Msg == u"INTERAKTIONAUSWAHLFOKUS") {
      oAuswahlFokus = IsJa(Param);
      return;
    }
    if (Msg == u"INTERAKTIONOBJEKT") {
      // Param is the object type. The answer is the picked object's XML, or empty when no pick of
      // that type is left.
      if (const TObjekt* o = ObjektGet(NaechsteAuswahl(LocalOf(Param)))) Result = o->sXML;
      return;
    }
    if (Msg == u"INTERAKTIONPUNKT") {
      // Answers the GML identifier, not the XML, of the next pick whose type is "Punkt".
      Result = NaechsteAuswahl("Punkt");
      return;
    }
    if (Msg == u"INTERAKTIONOBJEKTANZEIGE") {
      asAngezeigt.push_back(Param);
      return;
    }
  }
  if (Clientname == u"CADALKIS" && Msg == u"ALKISOBJEKTSCHNITT") {
    Result = Objektschnitt(Param);
    return;
  }
  // A client and message missing from the table give an empty Result.
  auto it = tAntworten.find({Clientname, Msg});
  if (it != tAntworten.end()) Result = it->second;
}

bool TTERAXSimulation::ElementSet(const UString& Elementtype, const UString& Name, const UString& Value) {
  Pruefen("ElementSet");
  // Elementtype and Name are not used; type and identifier come from the XML in Value.
  return ObjektHinzufuegen(Value);
}

std::shared_ptr<IDispatch> TTERAXSimulation::CoClassGet(const UString& Name) {
  Pruefen("CoClassGet");
  // Always null.
  return nullptr;
}

bool TTERAXSimulation::ElementSearch(const UString& Objectregister, const UString& Name, UString& Value) {
  Pruefen("ElementSearch");
  // Only the register "GMLID" is searched, and unlike ElementGet the type is not checked.
  const TObjekt* o = Objectregister == u"GMLID" ? ObjektGet(Name) : nullptr;
  Value = o != nullptr ? o->sXML : UString();
  return o != nullptr;
}

bool TTERAXSimulation::ElementDirectSet(const UString& Elementtype, const UString& Name, const UString& Value) {
  Pruefen("ElementDirectSet");
  return ObjektHinzufuegen(Value);
}

void TTERAXSimulation::ProgramNotification(bool State) { Pruefen("ProgramNotification"); }

bool TTERAXSimulation::ElementDifferenceSet(const UString& Elementtype, const UString& Name, const UString& Value) {
  Pruefen("ElementDifferenceSet");
  return ObjektHinzufuegen(Value);
}

void TTERAXSimulation::ProjectNew(const UString& Project, const UString& Template) { Pruefen("ProjectNew"); }

bool TTERAXSimulation::ElementExists(const UString& Elementtype, const UString& Name, const UString& Param) {
  Pruefen("ElementExists");
  const TObjekt* o = ObjektGet(Name);
  // Same test as ElementGet, without returning the text.
  return o != nullptr && o->sTyp == LocalOf(Elementtype);
}

bool TTERAXSimulation::BatchDialogEdit(UString& Batch) {
  Pruefen("BatchDialogEdit");
  // Always false, and Batch is left unchanged.
  return false;
}
