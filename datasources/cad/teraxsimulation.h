// A simulated CAD application: answers the automation interface ITERAX from a set of
// objects held as XML texts in the CAD's object form, and plays the user's part in the
// interactions (the objects and points the user picks).
//
// What it answers:
// - InformationGet from a table of information keys (empty for unknown keys).
// - ElementGet by object type and GML identifier; ElementSearch in the register "GMLID".
// - The element enumerator (InterfaceGet "ITERAXElementEnumerator"): the objects of a type in
//   the order they were added, filtered by a search mask.
// - ClientQuestion: a table of fixed answers (by default "JA" to the interaction questions
//   and "TERAX" as CAD type), the interactions "INTERAKTIONAUSWAHLFOKUS",
//   "INTERAKTIONOBJEKT", "INTERAKTIONPUNKT" and "INTERAKTIONOBJEKTANZEIGE", and the
//   intersection query "ALKISOBJEKTSCHNITT" of client "CADALKIS", answered from the
//   bounding boxes (areas cut when the boxes overlap, touched when they meet).
// - ClientMessage is recorded; events are raised on request.
//
// Object types are compared by their local name ("moxtBasis:AX_Flurstueck" matches a root
// element AX_Flurstueck whatever its prefix), as are the attribute elements a mask names.
//
// Search masks: root "Maske" with an optional "MaskenObjekttyp" and "Maskenattribute", one
// "Maskenattribut" per condition group whose "Name" is the object type, ".", and the path of
// attribute elements below the root ("T.schluesselGesamt"). Its conditions ("Maskenattributwert":
// the attribute's text equals "Wert"; "Maskenattributbereich": its number lies in "Von".."Bis"),
// each negated with "Invert" = "ja", are taken in order: the first one starts the result, each
// further one joins it with AND when its "Und" is "ja", else with OR. A group without
// conditions holds; an object matches when every group holds. A missing attribute reads as an
// empty text, which no range holds.
//
// Everything runs on the caller's thread; the simulation is not shared between threads.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/qvtxml.h"
#include "datasources/cad/teraxautomation.h"

class TTERAXSimulation : public ITERAX,
                         public ITERAXEventSource,
                         public std::enable_shared_from_this<TTERAXSimulation> {
 public:
  struct TClientNachricht {
    UString sClientname;
    UString sMsg;
    UString sParam;
  };

  static std::shared_ptr<TTERAXSimulation> Create();
  ~TTERAXSimulation() override;

  // ---- the CAD's data ----
  // Adds an object (or replaces the one with the same GML identifier). False, nothing
  // added, for a text that does not parse or has no root element.
  bool ObjektHinzufuegen(const UString& sXML);
  void ObjekteLeeren();
  int ObjektAnzahl() const { return static_cast<int>(obObjekte.size()); }
  // An information key, as InformationGet answers it.
  void InformationSetzen(const UString& sName, const UString& sWert);
  // A fixed answer of ClientQuestion for a client and message.
  void AntwortSetzen(const UString& sClientname, const UString& sMsg, const UString& sAntwort);
  // An object the user picks next (by GML identifier). Each "INTERAKTIONOBJEKT" takes the
  // next pick of the asked type, each "INTERAKTIONPUNKT" the next point; picks of another
  // type are passed over and dropped. No pick left: the user ended picking.
  void AuswahlHinzufuegen(const UString& sGMLID);
  // From now on every call of the method (named as in ITERAX, "SearchStart" and the other
  // enumerator operations too) raises EOleSysError (E_FAIL); False ends that.
  void FehlerSetzen(const RawBytes& sMethode, bool oFehler = true);

  // ---- what the program did ----
  int InitAnzahl() const { return iInitAnzahl; }
  bool AuswahlFokus() const { return oAuswahlFokus; }
  // The object texts of "INTERAKTIONOBJEKTANZEIGE" in order.
  const std::vector<UString>& AngezeigteObjekte() const { return asAngezeigt; }
  // Every ClientMessage in order.
  const std::vector<TClientNachricht>& ClientNachrichten() const { return tNachrichten; }
  // Every ClientQuestion in order (its result not recorded).
  const std::vector<TClientNachricht>& ClientFragen() const { return tFragen; }
  // The masks of every SearchStart in order.
  const std::vector<UString>& Suchmasken() const { return asMasken; }
  int EventSinkAnzahl() const { return static_cast<int>(obSinks.size()); }

  // ---- finding the CAD ----
  // Registers the CAD in the running-object table under the display name.
  void ROTRegistrieren(const UString& sDisplayName);
  // Registers the CAD as the running instance of its application class.
  void AktivRegistrieren();
  // Revokes both registrations.
  void Abmelden();
  // The CAD closes: raises OnShutdown, then revokes its registrations.
  void Beenden();

  // ---- events ----
  void FireShutdown();
  void FireClientMessage(const UString& Name, const UString& Msg, const UString& Param);
  void FireProjectChanged(int Change);
  void FireReserve(bool Reserve);
  // The results of the sinks in turn (each sink sees the result of the one before).
  UString FireCADSelection(const UString& Elementtype, const UString& Params, const UString& Information,
                           bool KeepFocus);
  void FireCADShow(const UString& Elementtype, const UString& Params);
  void FireNotificationChange(const UString& Elementtype, const UString& Param);
  void FireNotificationRename(const UString& Elementtype, const UString& NameOld, const UString& NameNew);
  void FireNotificationDelete(const UString& Elementtype, const UString& Param, bool Complete);
  UString FireClientQuestion(const UString& Name, const UString& Msg, const UString& Param);
  void FireProgramNotification(const UString& Batch, bool Trial);

  // ---- ITERAX ----
  void Init() override;
  void InformationGet(const UString& Name, UString& Value) override;
  void InformationSet(const UString& Name, const UString& Value) override;
  void BringToTop() override;
  void Clientname(const UString& Name) override;
  void ClientMessage(const UString& Clientname, const UString& Msg, const UString& Param) override;
  void MenuAdd(const UString& Msg, const UString& MenuTitle, const UString& MenuName, const UString& Hint,
               bool ProjectDepended) override;
  void MenuRemove(const UString& Msg) override;
  void ProjectOpen(const UString& Project) override;
  void ProjectClose() override;
  void HistoryHeader(const UString& Text, bool Bold, bool Warn) override;
  void HistoryMessage(const UString& Text, bool Bold, bool Warn) override;
  void BatchDialog(const UString& Batch) override;
  void BatchExecute(const UString& Batch, bool Wait) override;
  void BatchTrial(const UString& Batch, const UString& Param, bool Wait) override;
  void CADServer(bool Active, const UString& Actions) override;
  void Notification(const UString& Elementtypes) override;
  bool ElementGet(const UString& Elementtype, const UString& Name, const UString& Param, UString& Value) override;
  std::shared_ptr<IDispatch> InterfaceGet(const UString& Name) override;
  void ClientQuestion(const UString& Clientname, const UString& Msg, const UString& Param,
                      UString& Result) override;
  // ElementSet, ElementDirectSet and ElementDifferenceSet store the object text Value.
  bool ElementSet(const UString& Elementtype, const UString& Name, const UString& Value) override;
  std::shared_ptr<IDispatch> CoClassGet(const UString& Name) override;
  bool ElementSearch(const UString& Objectregister, const UString& Name, UString& Value) override;
  bool ElementDirectSet(const UString& Elementtype, const UString& Name, const UString& Value) override;
  void ProgramNotification(bool State) override;
  bool ElementDifferenceSet(const UString& Elementtype, const UString& Name, const UString& Value) override;
  void ProjectNew(const UString& Project, const UString& Template) override;
  bool ElementExists(const UString& Elementtype, const UString& Name, const UString& Param) override;
  bool BatchDialogEdit(UString& Batch) override;

  // ---- ITERAXEventSource ----
  int Advise(std::shared_ptr<ITERAXEvents> obSink) override;
  void Unadvise(int iCookie) override;

  // One stored object.
  struct TObjekt {
    RawBytes sTyp;  // local name of the root element
    UString sGMLID;
    UString sXML;
    std::unique_ptr<TQVTXML> obXML;
  };

  // Raises when the method was set to fail (used by the enumerator too).
  void Pruefen(const char* sMethode) const;
  // The objects of a type (local names compared) that the mask lets through, in order.
  // Raises EOleSysError (E_INVALIDARG) for a mask that does not parse.
  std::vector<const TObjekt*> Suchen(const UString& sElementtype, const UString& sMaske);
  const TObjekt* ObjektGet(const UString& sGMLID) const;

 private:
  TTERAXSimulation();
  UString Objektschnitt(const UString& sAnfrage) const;
  UString NaechsteAuswahl(const RawBytes& sTypLokal);
  std::vector<std::shared_ptr<ITERAXEvents>> Sinks() const;

  std::vector<std::unique_ptr<TObjekt>> obObjekte;
  std::map<UString, UString> tInformationen;
  std::map<std::pair<UString, UString>, UString> tAntworten;
  std::deque<UString> asAuswahl;
  std::set<RawBytes> asFehler;
  int iInitAnzahl = 0;
  bool oAuswahlFokus = false;
  std::vector<UString> asAngezeigt;
  std::vector<TClientNachricht> tNachrichten;
  std::vector<TClientNachricht> tFragen;
  std::vector<UString> asMasken;
  std::vector<std::pair<int, std::shared_ptr<ITERAXEvents>>> obSinks;
  int iNextSinkCookie = 1;
  int iROTCookie = 0;
  int iAktivCookie = 0;
};
