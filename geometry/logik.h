// Holder of logic elements for the NAS import: the XML elements of rule logic fetched by
// object type and name, with the names that could not be fetched.
#pragma once

#include <memory>
#include <vector>

#include "base/qvtansistringlist.h"
#include "base/qvtxml.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TLogikElementItem : public TObject {
 public:
  RawBytes sObjekttyp;
  RawBytes sObjektname;
  RawBytes sVerschluesselung;
  std::unique_ptr<TQVTXMLElement> obElement;
  bool oErgebnis = false;
};

class TLogikElementFetcher : public TObject {
 public:
  TLogikElementFetcher();
  ~TLogikElementFetcher() override;

  // Fetch the element of an object type and name (plain or encoded); implemented by the
  // users of the holder.
  virtual bool Load(const RawBytes& sObjekttyp, const RawBytes& sObjektname) = 0;
  virtual bool LoadEncoded(const RawBytes& sObjekttyp, const RawBytes& sObjektname,
                           const RawBytes& sVerschluesselung) = 0;

  int Count() const { return static_cast<int>(obElemente.size()); }

 protected:
  std::vector<std::unique_ptr<TLogikElementItem>> obElemente;
  std::vector<std::unique_ptr<TObject>> obVariablen;
  std::unique_ptr<TAnsiStringList> obMisfetches;  // duplicates ignored
};
