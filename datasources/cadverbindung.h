// The connection to the CAD application TERAX: finds the CAD (its running-object-table entry
// named on the command line with "/ROTID:", else the running instance, else a new one),
// and turns the CAD's XML texts into object documents.
//
// Errors of the CAD's interface arrive as exceptions (EOleSysError); the data source that
// owns the connection decides what to make of them.
#pragma once

#include <memory>

#include "base/qvtxml.h"
#include "datasources/cad/teraxapplication.h"
#include "platform/ustring.h"

class TTERAXConnection : public TTERAXApplication {
 public:
  explicit TTERAXConnection(TObject* AOwner = nullptr);
  ~TTERAXConnection() override;

  // The connection reached a CAD.
  bool oConnected = false;

  // A command-line parameter begins with "/ROTID:" (case-sensitive).
  static bool HasParameterROTID();

  // With "/ROTID:" on the command line: the running-object-table entry of exactly that
  // name, or none (unconnected, no error). Without: the running instance of the CAD, else
  // a new one; an error of that last attempt is raised.
  void Connect() override;
  void Disconnect() override;

  // An empty object document in the CAD's object form.
  static std::unique_ptr<TQVTXML> MakeTERAXXMLObjekt();
  // The CAD's text parsed into a new object document; nullptr when it does not parse.
  static std::unique_ptr<TQVTXML> MakeTERAXXMLObjektFromString(const UString& sXML);
  // The CAD's object of a GML identifier: with an object type by ElementGet, else by
  // ElementSearch in the register "GMLID". nullptr for an empty identifier, an object the
  // CAD does not know and a text that does not parse. Texts are ANSI.
  std::unique_ptr<TQVTXML> LoadTERAXXMLObjekt(const RawBytes& sGMLID, const RawBytes& sObjekttyp);
  // The ALKIS version tag of the CAD's project ("GID601"), ANSI.
  RawBytes ALKISVersion();
  // Lets the CAD show the data of an object (client message "OBJEKTANZEIGE").
  void Objektanzeige(const RawBytes& sRegister, const RawBytes& sName);
};
