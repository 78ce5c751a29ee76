// GEOgraf's messages: the receive handler of the call-back pipe and the requests that
// GEOgraf answers (version, selection focus, job lock, picking an object).
#include <chrono>
#include <thread>

#include "base/qvtbytestring.h"
#include "base/qvtnumbers.h"
#include "datasources/geograf.h"
#include "platform/rtl.h"

namespace {

// Element messages of one record type: the record is read only when its event is set.
template <class T>
void ElementMelden(const TGGOliElementEvent<T>& OnEvent, TMessageBlockRead& obMsg) {
  // Without a handler the record's fields are never read from obMsg and nothing is built.
  if (!OnEvent) return;
  std::unique_ptr<T> obElement = TGGOLI2_Element::CreateFromMessage<T>(obMsg);
  // The handler may move the record out of obElement; whatever it leaves behind is freed when
  // obElement goes out of scope at the end of this function.
  if (obElement) OnEvent(obElement);
}

// True without a handler or when the record does not read.
template <class T>
bool ElementFragen(const TGGOliElementRequestEvent<T>& OnEvent, TMessageBlockRead& obMsg) {
  // With no handler the request is granted, so GEOgraf receives True.
  if (!OnEvent) return true;
  std::unique_ptr<T> obElement = TGGOLI2_Element::CreateFromMessage<T>(obMsg);
  // A record that fails to read also grants the request rather than refusing it.
  if (!obElement) return true;
  return OnEvent(obElement);
}

// Gives the handler's result, or False when there is no handler or the record does not read; sWert
// keeps whatever the handler wrote into it.
template <class T>
bool ElementAttribut(const TGGOliElementAttributEvent<T>& OnEvent, TMessageBlockRead& obMsg, const RawBytes& sName,
                     RawBytes& sWert) {
  if (!OnEvent) return false;
  std::unique_ptr<T> obElement = TGGOLI2_Element::CreateFromMessage<T>(obMsg);
  if (!obElement) return false;
  return OnEvent(obElement, sName, sWert);
}

// The events of one record type for the element messages 4352..4355 and 4610..4616.
template <class T>
struct TElementEvents {
  // These are references to the handler members of TGGOLI2. Each instance is a temporary built
  // inside ElementEmpfangen for one call, so it never outlives the events it refers to.
  const TGGOliElementEvent<T>& Klick;
  const TGGOliElementEvent<T>& Info;
  const TGGOliElementEvent<T>& Elementinfo;
  const TGGOliElementRequestEvent<T>& InsertRequest;
  const TGGOliElementEvent<T>& Insert;
  const TGGOliElementRequestEvent<T>& UpdateRequest;
  const TGGOliElementEvent<T>& Update;
  const TGGOliElementRequestEvent<T>& DeleteRequest;
  const TGGOliElementEvent<T>& Delete;
  const TGGOliElementEvent<T>& DeleteDone;

  // The answer of a request message (True for the others).
  bool Verteilen(Cardinal uiMsg, TMessageBlockRead& obMsg) const {
    // Each element message id selects one event. Ids that are not element messages fall through to
    // default and return True without reading the record.
    switch (uiMsg) {
      case cGGMsgKlick:
        ElementMelden(Klick, obMsg);
        break;
      case cGGMsgInfo:
        ElementMelden(Info, obMsg);
        break;
      case cGGMsgElementinfo:
        ElementMelden(Elementinfo, obMsg);
        break;
      // Only the three request messages return the handler's verdict. For every other message the
      // final True is ignored, because ElementEmpfangen appends a Boolean only for requests.
      case cGGMsgInsertRequest:
        return ElementFragen(InsertRequest, obMsg);
      case cGGMsgInsert:
        ElementMelden(Insert, obMsg);
        break;
      case cGGMsgUpdateRequest:
        return ElementFragen(UpdateRequest, obMsg);
      case cGGMsgUpdate:
        ElementMelden(Update, obMsg);
        break;
      case cGGMsgDeleteRequest:
        return ElementFragen(DeleteRequest, obMsg);
      case cGGMsgDelete:
        ElementMelden(Delete, obMsg);
        break;
      case cGGMsgDeleteDone:
        ElementMelden(DeleteDone, obMsg);
        break;
      default:
        break;
    }
    return true;
  }
};

// The leading digits of a text as a number; 0 without any.
std::int32_t FuehrendeZiffern(const RawBytes& s) {
  // Counts the digits at the start of the text, so "2a" gives 2 and "x1" gives 0. A digit run that
  // AnsiTryStrToInt cannot convert, such as one too long for 32 bits, also gives 0.
  std::size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  std::int32_t value = 0;
  if (n == 0 || !AnsiTryStrToInt(s.substr(0, n), value)) return 0;
  return value;
}

}  // namespace

// ---- Receiving -------------------------------------------------------------------------------

void TGGOLI2::Empfangen(const void* pReceiveData, Cardinal uiDataLength, void* pReplyData, Cardinal uiBufferLen,
                        Cardinal& uiReplyLen) {
  TMessageBlockRead obMsg(pReceiveData, uiDataLength, false);
  // A block that does not parse is answered with the busy id and no fields.
  if (!obMsg.DataValid()) {
    TMessageBlockWrite obReply(pReplyData, uiBufferLen, cGGMsgBusy);
    uiReplyLen = obReply.Length();
    return;
  }
  const Cardinal uiMsg = obMsg.Msg();
  // The reply is written straight into pReplyData and carries the received message's id. Each case
  // appends only the fields that its message expects back.
  TMessageBlockWrite obReply(pReplyData, uiBufferLen, uiMsg);
  // oValue is shared by several cases. The lambdas below capture it by reference, which works
  // because Hauptthread returns only after fn has run.
  bool oValue = false;
  try {
    switch (uiMsg) {
      case cGGMsgRueckrufPipeAktiv:
        if (obMsg.BooleanGet(oValue)) oClientPipeAktiv = oValue;
        break;
      case cGGMsgFenster: {
        TGGWindowHandle hWindow = 0;
        if (obMsg.HWNDGet(hWindow)) FGEOgrafWindow = hWindow;
        break;
      }
      case cGGMsgAuftrag:
        if (obMsg.BooleanGet(oValue)) oAuftragAktiv = oValue;
        break;
      case cGGMsgUILocked:
        if (obMsg.BooleanGet(oValue)) {
          // The flag is stored before the event runs, so a handler that reads UILocked() sees the
          // new state.
          oUILocked = oValue;
          if (OnUILocked) Hauptthread([&] { OnUILocked(oValue); });
        }
        break;
      case cGGMsgEmbedded:
        if (obMsg.BooleanGet(oValue)) oEmbedded = oValue;
        break;
      case cGGMsgHostAnfrage:
        // Message 15 carries no fields that are read here; it only triggers the host's request.
        if (IEmbeddingInterface) Hauptthread([&] { IEmbeddingInterface->HostAnfrage(); });
        break;
      case cGGMsgSelectionFocusInfo:
        // The Boolean is read before the handler is checked, so without a handler the field is
        // consumed and dropped.
        if (obMsg.BooleanGet(oValue) && OnSelectionFocus) Hauptthread([&] { OnSelectionFocus(oValue); });
        break;
      case cGGMsgLoadStateDone: {
        UString sProgramm, sTemplate;
        if (obMsg.StringGet(sProgramm) && obMsg.StringGet(sTemplate)) {
          if (OnLoadStateDone) Hauptthread([&] { OnLoadStateDone(sProgramm, sTemplate); });
          // This is set only after both strings were read and the handler has returned. A handler
          // that reads LoadStateDone() during the event therefore still sees the earlier value.
          oLoadStateDone = true;
        }
        break;
      }
      case cGGMsgExportASCII: {
        RawBytes sZeile;
        // The line is read even when no list is installed, and in that case it is discarded.
        if (obMsg.StringGet(sZeile) && obExportASCIIList) obExportASCIIList->Add(sZeile);
        break;
      }
      // Notifications and requests both go to ElementEmpfangen, which adds the Boolean reply only
      // for the three request ids.
      case cGGMsgKlick:
      case cGGMsgInfo:
      case cGGMsgElementinfo:
      case cGGMsgInsert:
      case cGGMsgUpdate:
      case cGGMsgDelete:
      case cGGMsgDeleteDone:
        ElementEmpfangen(uiMsg, obMsg, obReply);
        break;
      case cGGMsgInsertRequest:
      case cGGMsgUpdateRequest:
      case cGGMsgDeleteRequest:
        ElementEmpfangen(uiMsg, obMsg, obReply);
        break;
      case cGGMsgAttribut:
        AttributEmpfangen(obMsg, obReply);
        break;
      case cGGMsgMassenbearbeitung:
        // GEOgraf always gets True here, whether or not a handler ran or the field was read.
        if (obMsg.BooleanGet(oValue) && OnElementMassenbearbeitung) OnElementMassenbearbeitung(oValue);
        obReply.BooleanSet(true);
        break;
      case cGGMsgRenamePunktRequest:
        RenamePunktEmpfangen(obMsg, obReply);
        break;
      case cGGMsgResetPunktFail:
        // Both point messages read the point record directly, without the leading type field that
        // ElementEmpfangen expects.
        ElementMelden(OnResetPunktFail, obMsg);
        break;
      case cGGMsgEnumPunkt:
        ElementMelden(OnEnumPunkt, obMsg);
        break;
      case cGGMsgWerkzeug: {
        std::int32_t iID = 0;
        // The fields are read in order: id first, then state. The event runs only when both were
        // present.
        if (obMsg.IntegerGet(iID) && obMsg.BooleanGet(oValue) && OnWerkzeug) OnWerkzeug(iID, oValue);
        break;
      }
      case cGGMsgOLIMakro: {
        RawBytes sMakro;
        bool oResult = false;
        // The handler is checked first, so without one the macro text is left unread and the reply
        // is False.
        if (OnOLIMakro && obMsg.StringGet(sMakro)) oResult = OnOLIMakro(sMakro);
        obReply.BooleanSet(oResult);
        break;
      }
      case cGGMsgJobXML:
        JobXMLEmpfangen(obMsg, obReply);
        break;
      case cGGMsgTrafoBefore: {
        RawBytes sDavor, sDanach, sFragetext;
        // Without a handler, or with a missing field, GEOgraf receives True and an empty question
        // text.
        bool oResult = true;
        if (OnTrafoBefore && obMsg.StringGet(sDavor) && obMsg.StringGet(sDanach)) {
          oResult = OnTrafoBefore(sDavor, sDanach, sFragetext);
        }
        obReply.BooleanSet(oResult);
        obReply.StringSet(sFragetext);
        break;
      }
      case cGGMsgTrafoDo:
      case cGGMsgTrafoAfter:
        // Both messages reset the calculation parameters before any handler runs, which leaves
        // Rechenparameter().oValid false.
        tRechenparameter.Init();
        if (uiMsg == cGGMsgTrafoDo && OnTrafoDo) OnTrafoDo();
        if (uiMsg == cGGMsgTrafoAfter && OnTrafoAfter) OnTrafoAfter();
        obReply.BooleanSet(true);
        break;
      case cGGMsgPlotvariablendatei:
        // With a handler the reply carries the Boolean and a file name. Without one it carries
        // only False and no string field.
        if (OnPlotvariablendatei) {
          UString sDatei;
          const bool oResult = OnPlotvariablendatei(sDatei);
          obReply.BooleanSet(oResult);
          obReply.StringSet(sDatei);
        } else {
          obReply.BooleanSet(false);
        }
        break;
      case cGGMsgSetView: {
        RawBytes sName;
        if (obMsg.StringGet(sName) && obMsg.BooleanGet(oValue) && OnSetView) OnSetView(sName, oValue);
        break;
      }
      case cGGMsgImportBefore: {
        RawBytes sFormat, sHinweistext;
        // As with message 0xA003, the default is True with an empty notice text when there is no
        // handler or no format field.
        bool oResult = true;
        if (OnImportBefore && obMsg.StringGet(sFormat)) oResult = OnImportBefore(sFormat, sHinweistext);
        obReply.BooleanSet(oResult);
        obReply.StringSet(sHinweistext);
        break;
      }
      default:
        // Every id without a case lands here. ListeEmpfangen keeps it only if it matches an id
        // that AnfrageMitRueckmeldung is collecting, and the reply then carries only the id.
        ListeEmpfangen(obMsg);
        break;
    }
  } catch (...) {
    // A handler's exception ends the message; GEOgraf gets what the reply holds so far.
  }
  // All paths reach this line, including the one after a caught exception, so GEOgraf always gets
  // a reply length.
  uiReplyLen = obReply.Length();
}

void TGGOLI2::ElementEmpfangen(Cardinal uiMsg, TMessageBlockRead& obMsg, TMessageBlockWrite& obReply) {
  // True by default, so a missing or unknown record type grants a request.
  bool oAntwort = true;
  Cardinal uiTyp = ggoetUnbekannt;
  // The first field names the record type, and the record's own fields follow it.
  if (obMsg.UnsignedIntegerGet(uiTyp)) {
    switch (uiTyp) {
      case ggoetPunkt:
        // A temporary TElementEvents binds this object's point handlers for this one dispatch.
        oAntwort = TElementEvents<TGGOLI2_Punkt>{OnKlickPunkt,
                                                 OnInfoPunkt,
                                                 OnElementinfoPunkt,
                                                 OnElementPunktInsertRequest,
                                                 OnElementPunktInsert,
                                                 OnElementPunktUpdateRequest,
                                                 OnElementPunktUpdate,
                                                 OnElementPunktDeleteRequest,
                                                 OnElementPunktDelete,
                                                 OnElementPunktDeleteDone}
                       .Verteilen(uiMsg, obMsg);
        break;
      case ggoetLinie:
        oAntwort = TElementEvents<TGGOLI2_Linie>{OnKlickLinie,
                                                 OnInfoLinie,
                                                 OnElementinfoLinie,
                                                 OnElementLinieInsertRequest,
                                                 OnElementLinieInsert,
                                                 OnElementLinieUpdateRequest,
                                                 OnElementLinieUpdate,
                                                 OnElementLinieDeleteRequest,
                                                 OnElementLinieDelete,
                                                 OnElementLinieDeleteDone}
                       .Verteilen(uiMsg, obMsg);
        break;
      case ggoetText:
        oAntwort = TElementEvents<TGGOLI2_Text>{OnKlickText,
                                                OnInfoText,
                                                OnElementinfoText,
                                                OnElementTextInsertRequest,
                                                OnElementTextInsert,
                                                OnElementTextUpdateRequest,
                                                OnElementTextUpdate,
                                                OnElementTextDeleteRequest,
                                                OnElementTextDelete,
                                                OnElementTextDeleteDone}
                       .Verteilen(uiMsg, obMsg);
        break;
      case ggoetObjekt:
        oAntwort = TElementEvents<TGGOLI2_Objekt>{OnKlickObjekt,
                                                  OnInfoObjekt,
                                                  OnElementinfoObjekt,
                                                  OnElementObjektInsertRequest,
                                                  OnElementObjektInsert,
                                                  OnElementObjektUpdateRequest,
                                                  OnElementObjektUpdate,
                                                  OnElementObjektDeleteRequest,
                                                  OnElementObjektDelete,
                                                  OnElementObjektDeleteDone}
                       .Verteilen(uiMsg, obMsg);
        break;
      default:
        break;
    }
  }
  // Only the request messages receive a Boolean; the replies to notifications carry just the id.
  if (uiMsg == cGGMsgInsertRequest || uiMsg == cGGMsgUpdateRequest || uiMsg == cGGMsgDeleteRequest) {
    obReply.BooleanSet(oAntwort);
  }
}

void TGGOLI2::AttributEmpfangen(TMessageBlockRead& obMsg, TMessageBlockWrite& obReply) {
  // The reply always carries both a Boolean and a value. Without a handler or a readable record
  // these are False and an empty string.
  RawBytes sName, sWert;
  Cardinal uiTyp = ggoetUnbekannt;
  bool oResult = false;
  // The message order is name, then type, then the record itself.
  if (obMsg.StringGet(sName) && obMsg.UnsignedIntegerGet(uiTyp)) {
    switch (uiTyp) {
      case ggoetPunkt:
        oResult = ElementAttribut(OnElementPunktAttribut, obMsg, sName, sWert);
        break;
      case ggoetLinie:
        oResult = ElementAttribut(OnElementLinieAttribut, obMsg, sName, sWert);
        break;
      case ggoetText:
        oResult = ElementAttribut(OnElementTextAttribut, obMsg, sName, sWert);
        break;
      case ggoetObjekt:
        oResult = ElementAttribut(OnElementObjektAttribut, obMsg, sName, sWert);
        break;
      default:
        break;
    }
  }
  obReply.BooleanSet(oResult);
  obReply.StringSet(sWert);
}

void TGGOLI2::RenamePunktEmpfangen(TMessageBlockRead& obMsg, TMessageBlockWrite& obReply) {
  // The rename is granted by default. A missing handler, a type other than point, or any missing
  // field all yield True.
  bool oResult = true;
  Cardinal uiTyp = 0;
  Cardinal ID = 0;
  RawBytes sAlt, sNeu;
  bool oAltEindeutig = false;
  bool oNeuEindeutig = false;
  // Short-circuit evaluation reads the fields only when a handler exists. It stops at the first
  // field that is missing, or when the type is not a point.
  if (OnRenamePunktRequest && obMsg.UnsignedIntegerGet(uiTyp) && uiTyp == ggoetPunkt && obMsg.GGIDGet(ID) &&
      obMsg.StringGet(sAlt) && obMsg.BooleanGet(oAltEindeutig) && obMsg.StringGet(sNeu) &&
      obMsg.BooleanGet(oNeuEindeutig)) {
    oResult = OnRenamePunktRequest(ID, sAlt, oAltEindeutig, sNeu, oNeuEindeutig);
  }
  obReply.BooleanSet(oResult);
}

void TGGOLI2::JobXMLEmpfangen(TMessageBlockRead& obMsg, TMessageBlockWrite& obReply) {
  // A job text arrives over several messages: part 1 starts a new text, part 2 adds a line, part 3
  // completes it. Without a handler every part is answered False and nothing is collected.
  bool oResult = false;
  std::int32_t iTeil = 0;
  if (OnJobXML && obMsg.IntegerGet(iTeil)) {
    switch (iTeil) {
      case 1:  // a new job text
        // A repeated part 1 discards any lines collected so far.
        if (obJobXMLList) {
          obJobXMLList->Clear();
        } else {
          obJobXMLList = std::make_unique<TAnsiStringList>();
        }
        oResult = true;
        break;
      case 2: {  // one line of it
        RawBytes sZeile;
        // A line that arrives before any part 1 is answered False and dropped.
        if (obJobXMLList && obMsg.StringGet(sZeile)) {
          obJobXMLList->Add(sZeile);
          oResult = true;
        }
        break;
      }
      case 3:  // the text is complete
        if (obJobXMLList) {
          bool oTrial = false;
          if (obMsg.BooleanGet(oTrial)) {
            RawBytes sXML;
            // The lines are joined with CR LF and no trailing break, so "a" and "b" give "a\r\nb".
            for (int i = 0; i < obJobXMLList->Count(); ++i) {
              if (i > 0) sXML += "\r\n";
              sXML += obJobXMLList->Strings(i);
            }
            oResult = OnJobXML(sXML, oTrial);
          }
          // The list is dropped after part 3 even when the Boolean was missing. Until the next
          // part 1, any further part 2 is then answered False.
          obJobXMLList.reset();
        }
        break;
      default:
        break;
    }
  }
  obReply.BooleanSet(oResult);
}

void TGGOLI2::ListeEmpfangen(TMessageBlockRead& obMsg) {
  const Cardinal uiMsg = obMsg.Msg();
  // Both filter ids start at 0, so without this check a message with id 0 would match them.
  if (uiMsg == 0) return;
  // The lock is needed because AnfrageMitRueckmeldung sets the filter ids and reads the list on
  // another thread.
  std::lock_guard<std::mutex> g(lockReceiveList);
  // The end id is checked first, so a message matching both ids is stored once and still signals.
  if (uiMsg == uiReceiveToListEndMsg) {
    // A copy is stored because obMsg is a local of Empfangen and lives only for this call.
    obReceiveList.push_back(std::make_unique<TMessageBlockRead>(&obMsg));
    // This wakes the waiting AnfrageMitRueckmeldung. The event stays set until it is reset by
    // hand.
    hEventReceiveList.Signal();
  } else if (uiMsg == uiReceiveToListMsg) {
    obReceiveList.push_back(std::make_unique<TMessageBlockRead>(&obMsg));
  }
}

// ---- Requests --------------------------------------------------------------------------------

void TGGOLI2::Version(std::int32_t& iMajor, std::int32_t& iMinor, std::int32_t& iBuild) {
  // The outputs are zeroed first, so every early return leaves all three at 0.
  iMajor = 0;
  iMinor = 0;
  iBuild = 0;
  std::unique_ptr<TMessageBlockRead> obReply;
  UString sText;
  // If there is no reply, or the reply has no string, all three stay 0.
  if (!AnfrageLeer(cGGMsgVersion, obReply, false) || !obReply->StringGet(sText)) return;
  // This normalises the text before splitting: it trims it, removes the bit-width markers and
  // collapses runs of spaces into single spaces.
  sText = Trim(sText);
  sText = StringReplace(sText, u"32-Bit", UString(), rfReplaceAll | rfIgnoreCase);
  sText = StringReplace(sText, u"64-Bit", UString(), rfReplaceAll | rfIgnoreCase);
  while (Pos(u"  ", sText) > 0) sText = StringReplace(sText, u"  ", u" ", rfReplaceAll);
  RawBytes sZeile = UnicodeToWin1252(sText);
  std::vector<RawBytes> asFelder;
  LineFieldsSplit(sZeile, ". ", "()", true, 3, asFelder);
  // Major and minor tolerate trailing characters through FuehrendeZiffern, but the build must
  // convert as a whole number or it becomes 0.
  iMajor = FuehrendeZiffern(asFelder[0]);
  iMinor = FuehrendeZiffern(asFelder[1]);
  if (!AnsiTryStrToInt(asFelder[2], iBuild)) iBuild = 0;
}

std::int32_t TGGOLI2::VersionMajor() {
  // A zero major number means the version is not known yet, so a query that failed is repeated on
  // every call.
  if (iVersionMajor == 0) Version(iVersionMajor, iVersionMinor, iBuild);
  return iVersionMajor;
}

std::int32_t TGGOLI2::VersionMinor() {
  // This uses the same cache test as VersionMajor: it asks again only while the major number is 0.
  if (iVersionMajor == 0) Version(iVersionMajor, iVersionMinor, iBuild);
  return iVersionMinor;
}

std::int32_t TGGOLI2::Build() {
  // This uses the same cache test on the major number, so a build of 0 alone does not trigger a
  // new query.
  if (iVersionMajor == 0) Version(iVersionMajor, iVersionMinor, iBuild);
  return iBuild;
}

void TGGOLI2::SelectionFocus(bool oSelection) {
  // This does nothing while AuswahlObjekt holds the selection flag.
  if ((FStatus & ggostInSelection) != 0) return;
  // Unless GEOgraf is embedded, its window comes to the front before the focus starts, and the
  // main window comes back after the focus ends.
  if (oSelection && !oEmbedded) obUmgebung->FensterVordergrund(FGEOgrafWindow);
  TMessageBlockWrite obMsg(nullptr, 10240, cGGMsgSelectionFocus);
  obMsg.BooleanSet(oSelection);
  // The main thread keeps handling its messages while waiting. Whether GEOgraf echoed the request
  // is not checked.
  Senden(obMsg, true);
  if (!oSelection && !oEmbedded) obUmgebung->HauptfensterVordergrund();
  ApplicationProcessMessages();
}

void TGGOLI2::AuftragLock(bool oState) {
  TMessageBlockWrite obMsg(nullptr, 10240, cGGMsgAuftragLock);
  obMsg.BooleanSet(oState);
  // This is sent without handling main-thread messages, and the result is ignored.
  Senden(obMsg, false);
}

std::unique_ptr<TGGOLI2_Objekt> TGGOLI2::AuswahlObjekt(const RawBytes& sUserInfo, const RawBytes& sFilterArten,
                                                       const RawBytes& sFilterEbenen) {
  // This refuses while another selection runs or while either lock is set.
  if ((FStatus & ggostInSelection) != 0 || oUILocked || oOLILocked) return nullptr;
  // The flag stays set for the whole request, so SelectionFocus and a second AuswahlObjekt return
  // early in the meantime.
  FStatus |= ggostInSelection;
  std::unique_ptr<TGGOLI2_Objekt> obResult;
  {
    TMessageBlockWrite obMsg(nullptr, 10240, cGGMsgAuswahlObjekt);
    obMsg.UnsignedIntegerSet(ggoetObjekt);
    obMsg.StringSet(sUserInfo);
    obMsg.StringSet(sFilterArten);
    obMsg.StringSet(sFilterEbenen);
    std::unique_ptr<TMessageBlockRead> obAnswer;
    Cardinal uiTyp = ggoetUnbekannt;
    // With uiCollectMsg 0 only the answer is kept. The answer must start with the object type, or
    // no record is read and the result stays nil.
    if (AnfrageMitRueckmeldung(obMsg, obAnswer, 0) && obAnswer && obAnswer->UnsignedIntegerGet(uiTyp) &&
        uiTyp == ggoetObjekt) {
      obResult = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Objekt>(*obAnswer);
    }
  }
  std::this_thread::yield();
  // The flag is cleared on every path, whether or not an object came back.
  FStatus &= ~static_cast<unsigned>(ggostInSelection);
  return obResult;
}
