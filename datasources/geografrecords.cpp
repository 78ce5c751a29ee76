/*
 * Reads and writes GEOgraf's element records (points, lines, texts and objects) as fixed sequences
 * of typed fields in message blocks. Each LoadFromMessage reads its fields in wire order and stops
 * at the first one that fails. Keys are the trailing string fields up to the end of the block, so
 * KeysLesen is always the last step of a load. SaveToMessage writes the same order but never
 * writes keys, and a line sends only the GGIDs of its points.
 */
#include "datasources/geografrecords.h"

#include "base/qvtnumbers.h"

// Only the eight defined single-bit values pass through; 0, combined bits such as 3 and any other
// number become ggoltUnbekannt, so later switches on Linientyp never see a value outside the enum.
TGGOliLinieTyp GGOliLinieTypFromWire(Cardinal uiWire) {
  switch (uiWire) {
    case ggoltGerade:
    case ggoltBogenRechts:
    case ggoltBogenLinks:
    case ggoltKreis:
    case ggoltKlotoide:
    case ggoltBogenSP:
    case ggoltBogen3P:
    case ggoltPoly:
      return static_cast<TGGOliLinieTyp>(uiWire);
    default:
      return ggoltUnbekannt;
  }
}

// ---- Blocks ----------------------------------------------------------------------------------

bool TMessageBlockRead::GGIDGet(Cardinal& ID) { return UnsignedIntegerGet(ID); }

// Only the low 32 bits are kept, e.g. 0x100000042 becomes 0x42. Because value starts at 0, a
// failed read gives handle 0 together with false.
bool TMessageBlockRead::HWNDGet(TGGWindowHandle& Handle) {
  std::uint64_t value = 0;
  const bool ok = UnsignedInt64Get(value);
  Handle = static_cast<TGGWindowHandle>(value & 0xFFFFFFFFu);
  return ok;
}

bool TMessageBlockWrite::GGIDSet(Cardinal ID) { return UnsignedIntegerSet(ID); }

// ---- Element ---------------------------------------------------------------------------------

TGGOLI2_Element::TGGOLI2_Element() : obKeys(std::make_unique<TAnsiStringList>()) {}

TGGOLI2_Element::~TGGOLI2_Element() = default;

// The base record has no fields of its own, so loading it always succeeds.
bool TGGOLI2_Element::LoadFromMessage(TMessageBlockRead&) { return true; }

void TGGOLI2_Element::SaveToMessage(TMessageBlockWrite&) const {}

// Copies the GGID, the three numbers and the key list; iKeyIdx is not copied, so the new record's
// key iteration starts from its own position.
void TGGOLI2_Element::AssignElement(const TGGOLI2_Element& obSource) {
  ID = obSource.ID;
  iKatalog = obSource.iKatalog;
  iArt = obSource.iArt;
  iEbene = obSource.iEbene;
  obKeys->Assign(*obSource.obKeys);
}

// Resets the shared cursor iKeyIdx and returns key 0, or an empty value when there are no keys.
RawBytes TGGOLI2_Element::KeyFirst() {
  iKeyIdx = 0;
  return KeyNext();
}

RawBytes TGGOLI2_Element::KeyNext() {
  // Past the end, or with a negative cursor, the result is empty. KeysLesen never stores an empty
  // key, so for keys read that way an empty result marks the end. The cursor is per record, so two
  // iterations over the same record disturb each other.
  if (iKeyIdx < 0 || iKeyIdx >= obKeys->Count()) return RawBytes();
  return obKeys->Strings(iKeyIdx++);
}

// Reads until a string field fails, which happens at the end of the block. Empty strings are
// skipped, e.g. the fields "", "A" give the single key "A". New keys are added after any keys the
// record already holds.
void TGGOLI2_Element::KeysLesen(TMessageBlockRead& obMsg) {
  RawBytes sKey;
  while (obMsg.StringGet(sKey)) {
    if (!sKey.empty()) obKeys->Add(sKey);
  }
}

// ---- Point -----------------------------------------------------------------------------------

TGGOLI2_Punkt::TGGOLI2_Punkt()
    : eR(cUndefined), eH(cUndefined), eZ(cUndefined), eWinkel(cUndefined), eSymbolgroesse(cUndefined) {}

std::unique_ptr<TGGOLI2_Punkt> TGGOLI2_Punkt::CreateFromMessageOhneKeys(TMessageBlockRead& obMsg) {
  auto ob = std::make_unique<TGGOLI2_Punkt>();
  // A partly read point is dropped; nullptr lets the line loader give up on the whole line.
  if (!ob->PunktLesen(obMsg)) return nullptr;
  return ob;
}

bool TGGOLI2_Punkt::PunktLesen(TMessageBlockRead& obMsg) {
  if (!obMsg.GGIDGet(ID) || !obMsg.StringGet(sKennzeichen) || !obMsg.BooleanGet(oKennzeichenEindeutig) ||
      !obMsg.UnsignedIntegerGet(Datenflags)) {
    return false;
  }
  // Keeps only the six TDatenflag bits (1 to 32, together 63), e.g. 0x47 becomes 7.
  Datenflags &= cDatenflagsAlle;
  // The remaining fields in wire order; the first one that fails ends the read with false.
  return obMsg.DoubleGet(eR) && obMsg.DoubleGet(eH) && obMsg.DoubleGet(eZ) && obMsg.IntegerGet(iLageklasse) &&
         obMsg.IntegerGet(iHoehenklasse) && obMsg.IntegerGet(iKatalog) && obMsg.IntegerGet(iArt) &&
         obMsg.IntegerGet(iEbene) && obMsg.DoubleGet(eWinkel) && obMsg.DoubleGet(eSymbolgroesse) &&
         obMsg.BooleanGet(oSymbolgroesseIstFaktor) && obMsg.GGIDGet(Master);
}

bool TGGOLI2_Punkt::LoadFromMessage(TMessageBlockRead& obMsg) {
  // Keys come after the last point field. A point embedded in a line is read without keys, because
  // the line's own keys follow at the end of the line record.
  if (!PunktLesen(obMsg)) return false;
  KeysLesen(obMsg);
  return true;
}

// Writes the fields in the order PunktLesen reads them, with no keys.
void TGGOLI2_Punkt::SaveToMessage(TMessageBlockWrite& obMsg) const {
  obMsg.GGIDSet(ID);
  obMsg.StringSet(sKennzeichen);
  obMsg.BooleanSet(oKennzeichenEindeutig);
  obMsg.UnsignedIntegerSet(Datenflags & cDatenflagsAlle);
  // ValidOrZero sends 0 in place of an undefined value.
  obMsg.DoubleSet(ValidOrZero(eR));
  obMsg.DoubleSet(ValidOrZero(eH));
  obMsg.DoubleSet(ValidOrZero(eZ));
  obMsg.IntegerSet(iLageklasse);
  obMsg.IntegerSet(iHoehenklasse);
  obMsg.IntegerSet(iKatalog);
  obMsg.IntegerSet(iArt);
  obMsg.IntegerSet(iEbene);
  obMsg.DoubleSet(ValidOrZero(eWinkel));
  obMsg.DoubleSet(ValidOrZero(eSymbolgroesse));
  obMsg.BooleanSet(oSymbolgroesseIstFaktor);
  obMsg.GGIDSet(Master);
}

// ---- Line ------------------------------------------------------------------------------------

TGGOLI2_Linie::TGGOLI2_Linie()
    : eRadius(cUndefined),
      eTau1(cUndefined),
      eTau2(cUndefined),
      eMR(cUndefined),
      eMH(cUndefined),
      eBreite(cUndefined) {}

bool TGGOLI2_Linie::LoadFromMessage(TMessageBlockRead& obMsg) {
  Cardinal uiTyp = 0;
  if (!obMsg.GGIDGet(ID) || !obMsg.UnsignedIntegerGet(uiTyp)) return false;
  // An unknown type does not fail the read; the line simply has no type-specific fields.
  Linientyp = GGOliLinieTypFromWire(uiTyp);
  if (!obMsg.BooleanGet(oRichtungP2P1)) return false;
  // Both endpoints arrive as full point records without keys.
  obP1 = TGGOLI2_Punkt::CreateFromMessageOhneKeys(obMsg);
  if (!obP1) return false;
  obP2 = TGGOLI2_Punkt::CreateFromMessageOhneKeys(obMsg);
  if (!obP2) return false;
  // Arcs and the circle carry a radius, a clothoid two tau values, BogenSP two midpoint
  // coordinates and Bogen3P a third point; Gerade, Poly and unknown lines carry nothing here.
  switch (Linientyp) {
    case ggoltBogenRechts:
    case ggoltBogenLinks:
    case ggoltKreis:
      if (!obMsg.DoubleGet(eRadius)) return false;
      break;
    case ggoltKlotoide:
      if (!obMsg.DoubleGet(eTau1) || !obMsg.DoubleGet(eTau2)) return false;
      break;
    case ggoltBogenSP:
      if (!obMsg.DoubleGet(eMR) || !obMsg.DoubleGet(eMH)) return false;
      break;
    case ggoltBogen3P:
      obP3 = TGGOLI2_Punkt::CreateFromMessageOhneKeys(obMsg);
      if (!obP3) return false;
      break;
    default:
      break;
  }
  if (!obMsg.IntegerGet(iKatalog) || !obMsg.IntegerGet(iArt) || !obMsg.IntegerGet(iEbene) ||
      !obMsg.DoubleGet(eBreite)) {
    return false;
  }
  // The keys can only follow once the catalogue, kind, layer and width have been read.
  KeysLesen(obMsg);
  return true;
}

void TGGOLI2_Linie::SaveToMessage(TMessageBlockWrite& obMsg) const {
  obMsg.GGIDSet(ID);
  obMsg.UnsignedIntegerSet(Linientyp);
  obMsg.BooleanSet(oRichtungP2P1);
  // Unlike loading, an endpoint is sent as its GGID only, or as 0 when it is absent.
  obMsg.GGIDSet(obP1 ? obP1->ID : 0);
  obMsg.GGIDSet(obP2 ? obP2->ID : 0);
  switch (Linientyp) {
    case ggoltBogenRechts:
    case ggoltBogenLinks:
    case ggoltKreis:
      // The type-specific values are sent as stored, undefined included; only the width goes
      // through ValidOrZero.
      obMsg.DoubleSet(eRadius);
      break;
    case ggoltKlotoide:
      obMsg.DoubleSet(eTau1);
      obMsg.DoubleSet(eTau2);
      break;
    case ggoltBogenSP:
      obMsg.DoubleSet(eMR);
      obMsg.DoubleSet(eMH);
      break;
    case ggoltBogen3P:
      obMsg.GGIDSet(obP3 ? obP3->ID : 0);
      break;
    default:
      break;
  }
  obMsg.IntegerSet(iKatalog);
  obMsg.IntegerSet(iArt);
  obMsg.IntegerSet(iEbene);
  obMsg.DoubleSet(ValidOrZero(eBreite));
}

// ---- Text ------------------------------------------------------------------------------------

TGGOLI2_Text::TGGOLI2_Text()
    : eR(cUndefined), eH(cUndefined), eBR(cUndefined), eBH(cUndefined), eWinkel(cUndefined), eGroesse(cUndefined) {}

bool TGGOLI2_Text::LoadFromMessage(TMessageBlockRead& obMsg) {
  // Every text field must read before the keys are taken.
  if (!(obMsg.GGIDGet(ID) && obMsg.StringGet(sText) && obMsg.DoubleGet(eR) && obMsg.DoubleGet(eH) &&
        obMsg.DoubleGet(eBR) && obMsg.DoubleGet(eBH) && obMsg.IntegerGet(iKatalog) && obMsg.IntegerGet(iArt) &&
        obMsg.IntegerGet(iEbene) && obMsg.DoubleGet(eWinkel) && obMsg.DoubleGet(eGroesse) &&
        obMsg.BooleanGet(oGroesseIstFaktor) && obMsg.IntegerGet(iRahmen) && obMsg.IntegerGet(iSchwerpunkt))) {
    return false;
  }
  KeysLesen(obMsg);
  return true;
}

// ---- Object ----------------------------------------------------------------------------------

TGGOLI2_Objekt::TGGOLI2_Objekt() : eR(cUndefined), eH(cUndefined) {}

bool TGGOLI2_Objekt::LoadFromMessage(TMessageBlockRead& obMsg) {
  // All object fields must read before the keys are taken.
  if (!(obMsg.GGIDGet(ID) && obMsg.StringGet(sName) && obMsg.BooleanGet(oNameEindeutig) && obMsg.DoubleGet(eR) &&
        obMsg.DoubleGet(eH) && obMsg.IntegerGet(iKatalog) && obMsg.IntegerGet(iArt) && obMsg.IntegerGet(iEbene))) {
    return false;
  }
  KeysLesen(obMsg);
  return true;
}

// Writes the same fields the loader reads, without keys.
void TGGOLI2_Objekt::SaveToMessage(TMessageBlockWrite& obMsg) const {
  obMsg.GGIDSet(ID);
  obMsg.StringSet(sName);
  obMsg.BooleanSet(oNameEindeutig);
  obMsg.DoubleSet(ValidOrZero(eR));
  obMsg.DoubleSet(ValidOrZero(eH));
  obMsg.IntegerSet(iKatalog);
  obMsg.IntegerSet(iArt);
  obMsg.IntegerSet(iEbene);
}
