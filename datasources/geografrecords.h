// GEOgraf's interface protocol: its message blocks and the element records that travel in
// them (points, lines, texts, objects).
//
// The protocol adds three field kinds to the base message blocks: a GGID (GEOgraf's
// element identifier, a Cardinal field), a window handle (an unsigned 64-bit field of
// which the low 32 bits count) and an element type (a Cardinal with one bit per kind).
// Values of type Extended travel as Double fields; the undefined value is cUndefined.
#pragma once

#include <cstdint>
#include <memory>

#include "base/qvtansistringlist.h"
#include "base/qvtmessageblock.h"
#include "platform/classes.h"
#include "platform/ustring.h"

// GEOgraf's window handle as the program keeps it: the low 32 bits; 0 is none.
using TGGWindowHandle = Cardinal;

// The kind of an element, as its wire bit.
enum TGGOliElementtyp : Cardinal {
  ggoetUnbekannt = 0,
  ggoetPunkt = 1,
  ggoetLinie = 2,
  ggoetText = 4,
  ggoetObjekt = 8,
};

// The kind of a line, as its wire value; every other wire value reads as ggoltUnbekannt.
enum TGGOliLinieTyp : Cardinal {
  ggoltUnbekannt = 0,
  ggoltGerade = 1,
  ggoltBogenRechts = 2,
  ggoltBogenLinks = 4,
  ggoltKreis = 8,
  ggoltKlotoide = 16,
  ggoltBogenSP = 32,
  ggoltBogen3P = 64,
  ggoltPoly = 128,
};
TGGOliLinieTyp GGOliLinieTypFromWire(Cardinal uiWire);

// A block received from GEOgraf.
class TMessageBlockRead : public TQVTMessageBlockRead {
 public:
  using TQVTMessageBlockRead::TQVTMessageBlockRead;
  // A Cardinal field.
  bool GGIDGet(Cardinal& ID);
  // An unsigned 64-bit field; the handle is its low 32 bits (0 when the field fails).
  bool HWNDGet(TGGWindowHandle& Handle);
};

// A block sent to GEOgraf, or a reply to one of its messages.
class TMessageBlockWrite : public TQVTMessageBlockWrite {
 public:
  using TQVTMessageBlockWrite::TQVTMessageBlockWrite;
  bool GGIDSet(Cardinal ID);
};

// What every element record has: its keys (for the CAD's objects the first key is the
// object's GML identifier), its GGID and GEOgraf's catalogue, kind and layer numbers.
class TGGOLI2_Element : public TObject {
 public:
  TGGOLI2_Element();
  ~TGGOLI2_Element() override;
  TGGOLI2_Element(const TGGOLI2_Element&) = delete;
  TGGOLI2_Element& operator=(const TGGOLI2_Element&) = delete;

  // A record of type T read from the block at its position, keys included; nil when one
  // of its fields does not read.
  template <class T>
  static std::unique_ptr<T> CreateFromMessage(TMessageBlockRead& obMsg) {
    auto ob = std::make_unique<T>();
    if (!static_cast<TGGOLI2_Element&>(*ob).LoadFromMessage(obMsg)) return nullptr;
    return ob;
  }
  // A new record of type T with the GGID, the three numbers and the keys of obSource;
  // everything else of T keeps its initial value.
  template <class T>
  static std::unique_ptr<T> CreateCopy(const TGGOLI2_Element& obSource) {
    auto ob = std::make_unique<T>();
    static_cast<TGGOLI2_Element&>(*ob).AssignElement(obSource);
    return ob;
  }

  // Reads the record's fields at the block's position (the base reads nothing). False
  // when a field does not read; the fields read so far keep their values.
  virtual bool LoadFromMessage(TMessageBlockRead& obMsg);
  // Appends the record's fields (the base writes nothing); the caller tests DataValid.
  virtual void SaveToMessage(TMessageBlockWrite& obMsg) const;

  // The first key, then each following one; empty after the last.
  RawBytes KeyFirst();
  RawBytes KeyNext();
  // String fields up to the end of the block; each non-empty one becomes a key.
  void KeysLesen(TMessageBlockRead& obMsg);

  std::unique_ptr<TAnsiStringList> obKeys;
  int iKeyIdx = 0;
  Cardinal ID = 0;
  std::int32_t iKatalog = 0;
  std::int32_t iArt = 0;
  std::int32_t iEbene = 0;

 protected:
  void AssignElement(const TGGOLI2_Element& obSource);
};

class TGGOLI2_Punkt : public TGGOLI2_Element {
 public:
  // Which values of the point are set (wire bits of Datenflags).
  enum class TDatenflag : Cardinal {
    Lage = 1,
    Hoehe = 2,
    Darstellung = 4,
    Winkel = 8,
    Symbolgroesse = 16,
    Master = 32,
  };
  static constexpr Cardinal cDatenflagsAlle = 63;

  TGGOLI2_Punkt();

  // A point inside a line record: the point's fields without keys; nil when one fails.
  static std::unique_ptr<TGGOLI2_Punkt> CreateFromMessageOhneKeys(TMessageBlockRead& obMsg);

  // The point record with its keys.
  bool LoadFromMessage(TMessageBlockRead& obMsg) override;
  // The point record without keys; invalid Double values are sent as 0.
  void SaveToMessage(TMessageBlockWrite& obMsg) const override;
  // The point record's fields up to the master GGID (no keys).
  bool PunktLesen(TMessageBlockRead& obMsg);

  RawBytes sKennzeichen;
  bool oKennzeichenEindeutig = false;
  Cardinal Datenflags = 0;  // TDatenflag bits
  bool DatenflagIn(TDatenflag f) const { return (Datenflags & static_cast<Cardinal>(f)) != 0; }
  Extended eR;
  Extended eH;
  Extended eZ;
  std::int32_t iLageklasse = 0;
  std::int32_t iHoehenklasse = 0;
  Extended eWinkel;
  Extended eSymbolgroesse;
  bool oSymbolgroesseIstFaktor = false;
  Cardinal Master = 0;  // GGID of the master point
};

class TGGOLI2_Linie : public TGGOLI2_Element {
 public:
  TGGOLI2_Linie();

  // The line record with its full points and its keys.
  bool LoadFromMessage(TMessageBlockRead& obMsg) override;
  // The line record with the GGIDs of its points (0 for a missing one) instead of the
  // point records; the width is sent as 0 when invalid.
  void SaveToMessage(TMessageBlockWrite& obMsg) const override;

  TGGOliLinieTyp Linientyp = ggoltUnbekannt;
  bool oRichtungP2P1 = false;  // the line runs from P2 to P1
  std::unique_ptr<TGGOLI2_Punkt> obP1;
  std::unique_ptr<TGGOLI2_Punkt> obP2;
  std::unique_ptr<TGGOLI2_Punkt> obP3;
  Extended eRadius;
  Extended eTau1;
  Extended eTau2;
  Extended eMR;
  Extended eMH;
  Extended eBreite;
};

// A text; GEOgraf sends texts, the program never writes one.
class TGGOLI2_Text : public TGGOLI2_Element {
 public:
  TGGOLI2_Text();

  bool LoadFromMessage(TMessageBlockRead& obMsg) override;

  RawBytes sText;
  Extended eR;
  Extended eH;
  Extended eBR;
  Extended eBH;
  Extended eWinkel;
  Extended eGroesse;
  bool oGroesseIstFaktor = false;
  std::int32_t iRahmen = 0;
  std::int32_t iSchwerpunkt = 0;
};

class TGGOLI2_Objekt : public TGGOLI2_Element {
 public:
  TGGOLI2_Objekt();

  bool LoadFromMessage(TMessageBlockRead& obMsg) override;
  // The object record without keys; an invalid position is sent as 0.
  void SaveToMessage(TMessageBlockWrite& obMsg) const override;

  RawBytes sName;
  bool oNameEindeutig = false;
  Extended eR;
  Extended eH;
};

// Attribute definition and value items of GEOgraf's attribute data.
class TGGOLI2_SachdatendefinitionItem : public TObject {
 public:
  UString sTypname;
  UString sAttributname;
  UString sAttributtyp;
};

class TGGOLI2_SachdatenwerteItem : public TGGOLI2_SachdatendefinitionItem {
 public:
  UString sAttributwert;
};
