/*
 * Reaches the CAD in one of two ways. With a "/ROTID:" command-line parameter, it binds to the
 * running-object-table entry of exactly that name; without one, it tries the running instance and
 * then running-or-new. oConnected records success, and Disconnect clears it before the base
 * disconnects. The other methods convert ANSI (Windows-1252) texts to Unicode for the CAD's calls
 * and parse the XML the CAD returns into object documents.
 */
#include "datasources/cadverbindung.h"

#include <vector>

#include "base/qvtbytestring.h"
#include "datasources/teraxxmlobjekt.h"

namespace {

constexpr UStringView cROTID = u"/ROTID:";

// Compares the first seven characters, the length of "/ROTID:", case-sensitively; a shorter
// parameter never matches.
bool IsROTIDParameter(const UString& sParameter) { return UStringView(sParameter).substr(0, 7) == cROTID; }

}  // namespace

TTERAXConnection::TTERAXConnection(TObject* AOwner) : TTERAXApplication(AOwner) {}

// Resets oConnected as well as disconnecting the base.
TTERAXConnection::~TTERAXConnection() { TTERAXConnection::Disconnect(); }

bool TTERAXConnection::HasParameterROTID() {
  for (const UString& sParameter : CommandLineParameters())
    if (IsROTIDParameter(sParameter)) return true;
  return false;
}

void TTERAXConnection::Connect() {
  bool oROTID = false;
  UString sROTID;
  // Only the first "/ROTID:" parameter counts; "/ROTID:!TERAX:1" yields the name "!TERAX:1".
  for (const UString& sParameter : CommandLineParameters()) {
    if (IsROTIDParameter(sParameter)) {
      oROTID = true;
      sROTID = sParameter.substr(cROTID.size());
      break;
    }
  }

  if (!oROTID) {
    // Any std::exception of the running-instance attempt leads to the second attempt. An exception
    // from that one propagates, and oConnected stays false.
    try {
      ConnectKind = ckRunningInstance;
      TTERAXApplication::Connect();
    } catch (const std::exception&) {
      ConnectKind = ckRunningOrNew;
      TTERAXApplication::Connect();
    }
    oConnected = true;
    return;
  }

  // The CAD that started the program registered itself under this name.
  for (const std::shared_ptr<IMoniker>& obMoniker : GetRunningObjectTable().EnumRunning()) {
    if (obMoniker->GetDisplayName() != sROTID) continue;
    try {
      std::shared_ptr<ITERAXRunningObject> obEintrag =
          std::dynamic_pointer_cast<ITERAXRunningObject>(obMoniker->BindToObject());
      if (obEintrag == nullptr) throw EOleSysError(cE_NOINTERFACE);
      std::shared_ptr<ITERAX> obTERAX = obEintrag->ApplicationGet();
      if (obTERAX == nullptr) throw EOleSysError(cE_NOINTERFACE);
      ConnectTo(std::move(obTERAX));
      oConnected = true;
    } catch (const std::exception&) {
      // An entry that cannot be reached leaves the connection as it was, without a
      // half-attached interface.
      if (!oConnected) TTERAXApplication::Disconnect();
    }
    break;
  }
}

void TTERAXConnection::Disconnect() {
  oConnected = false;
  TTERAXApplication::Disconnect();
}

std::unique_ptr<TQVTXML> TTERAXConnection::MakeTERAXXMLObjekt() { return ::MakeTERAXXMLObjekt(); }

std::unique_ptr<TQVTXML> TTERAXConnection::MakeTERAXXMLObjektFromString(const UString& sXML) {
  return ::MakeTERAXXMLObjektFromString(sXML);
}

std::unique_ptr<TQVTXML> TTERAXConnection::LoadTERAXXMLObjekt(const RawBytes& sGMLID, const RawBytes& sObjekttyp) {
  // An empty object type means searching the register "GMLID", so the object may be of any type.
  if (sGMLID.empty()) return nullptr;
  UString sXML;
  const bool oGefunden = sObjekttyp.empty()
                             ? ElementSearch(u"GMLID", Win1252ToUnicode(sGMLID), sXML)
                             : ElementGet(Win1252ToUnicode(sObjekttyp), Win1252ToUnicode(sGMLID), UString(), sXML);
  if (!oGefunden) return nullptr;
  return MakeTERAXXMLObjektFromString(sXML);
}

RawBytes TTERAXConnection::ALKISVersion() {
  UString sVersion;
  InformationGet(u"PROJEKTVARIABLE.ALKIS_VERSION", sVersion);
  return UnicodeToWin1252(sVersion);
}

void TTERAXConnection::Objektanzeige(const RawBytes& sRegister, const RawBytes& sName) {
  // The parameter is "register;name", e.g. "GMLID;F1".
  ClientMessage(u"TERAX", u"OBJEKTANZEIGE", Win1252ToUnicode(sRegister + ";" + sName));
}
