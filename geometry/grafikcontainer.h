// The graphic container: an in-memory vector model of points, straight and arc lines,
// objects with areas (an outer ring with holes) and texts, on easting R and northing H.
//
// The container owns every point, line, text and object; lines, line lists, areas and
// objects only refer to the container's points and lines. Two points are one when they lie
// at most 9e-5 apart. Directions are grid bearings, clockwise from north, in radians.
// Failures are reported as False, nil or the undefined value 1e30, never by raising.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/qvtbytestring.h"
#include "geometry/flatest.h"
#include "platform/classes.h"
#include "platform/ustring.h"

// Tolerance of the point-on-line tests inside intersections and arc comparisons, of the
// end-point check of Schnittpunkt and of ring chaining (0.001 * sqrt 2, rounded).
constexpr Extended cGCSchwellwert = 0.0014142136L;
// Two points are the same when at most this far apart.
constexpr Extended cGCPunktIdentisch = 9e-5L;
// Decimals of every point-in-area tester built from a ring.
constexpr int cGCFlaechentestNKS = 3;

enum TGrafikContainerTyp { gctDefinition, gctDefinitionInfo, gctAusgestaltung, gctBogen };

enum TGrafikContainerObjektVersion {
  gcovUnbestimmt,
  gcovBestand,
  gcovHistorisch,
  gcovUntergehend,
  gcovNeu,
  gcovTemporaer
};

enum TGrafikContainerTextAusrichtungHorizontal { gctahLinks, gctahMitte, gctahRechts };
enum TGrafikContainerTextAusrichtungVertikal { gctavOben, gctavMitte, gctavUnten };

class TAnsiStringList;
class TGrafikContainer;
class TGrafikContainerObjekt;
class TGrafikContainerTransformation;

// ---- Items ----------------------------------------------------------------------------------

// The objects that contain an item, in the order they took it. Nearly every point and line
// lies in one object: that one is held without a heap block of its own.
class TGrafikContainerObjektVerweise {
 public:
  std::size_t size() const { return obErstes == nullptr ? 0 : 1 + obWeitere.size(); }
  TGrafikContainerObjekt* operator[](std::size_t i) const { return i == 0 ? obErstes : obWeitere[i - 1]; }
  void Add(TGrafikContainerObjekt* o) {  // not nil
    if (obErstes == nullptr) {
      obErstes = o;
    } else {
      obWeitere.push_back(o);
    }
  }
  // The first occurrence.
  void Remove(const TGrafikContainerObjekt* o);
  void clear() {
    obErstes = nullptr;
    obWeitere.clear();
  }

 private:
  TGrafikContainerObjekt* obErstes = nullptr;
  std::vector<TGrafikContainerObjekt*> obWeitere;
};

class TGrafikContainerItem : public TObject {
 public:
  TGrafikContainerItem(const RawBytes& _sID, TGrafikContainerTyp _Typ);
  ~TGrafikContainerItem() override;

  // Hands the item's coordinates to the transformation; the base has none and says True.
  virtual bool Transformation(TGrafikContainerTransformation* obTransformation);
  virtual bool IsValid() const;

  const RawBytes& GetID() const { return sID; }
  void SetID(const RawBytes& v) { sID = v; }
  Cardinal GetTag() const { return uiTag; }
  void SetTag(Cardinal v) { uiTag = v; }
  TGrafikContainerTyp GetTyp() const { return FTyp; }
  void SetTyp(TGrafikContainerTyp v) { FTyp = v; }
  const RawBytes& GetEbene() const { return sEbene; }
  void SetEbene(const RawBytes& v) { sEbene = v; }
  const RawBytes& GetArt() const { return sArt; }
  void SetArt(const RawBytes& v) { sArt = v; }

  // The objects that contain this item.
  int GetObjektCount() const { return static_cast<int>(obObjekte.size()); }
  TGrafikContainerObjekt* ObjektVerweisGet(int iIndex) const;
  void ObjektVerweisAdd(TGrafikContainerObjekt* obObjekt);     // nil is ignored
  void ObjektVerweisRemove(TGrafikContainerObjekt* obObjekt);  // first occurrence

 protected:
  RawBytes sID;
  Cardinal uiTag = 0;
  TGrafikContainerTyp FTyp;
  RawBytes sEbene;
  RawBytes sArt;
  TGrafikContainerObjektVerweise obObjekte;

  friend class TGrafikContainerObjekt;
};

// A named attribute of an object; the value is UTF-8.
class TGrafikContainerAttribut : public TObject {
 public:
  TGrafikContainerAttribut(const RawBytes& _sName, const RawBytes& _sWert) : sName(_sName), sWert(_sWert) {}
  const RawBytes& GetName() const { return sName; }
  void SetName(const RawBytes& v) { sName = v; }
  const RawBytes& GetWert() const { return sWert; }
  void SetWert(const RawBytes& v) { sWert = v; }

 private:
  RawBytes sName;
  RawBytes sWert;
};

class TGrafikContainerPunkt : public TGrafikContainerItem {
 public:
  TGrafikContainerPunkt(const RawBytes& _sID, TGrafikContainerTyp _Typ);
  ~TGrafikContainerPunkt() override;

  // Containers made for one object and dropped again make and free points by the million:
  // they come from a store of blocks of their size (base/qvtblockvorrat.h).
  static void* operator new(std::size_t n);
  static void operator delete(void* p, std::size_t n) noexcept;

  bool Transformation(TGrafikContainerTransformation* obTransformation) override;
  bool IsValid() const override;  // R and H both valid

  Extended GetR() const { return eR; }
  void SetR(Extended v) {
    eR = v;
    Bewegt();
  }
  Extended GetH() const { return eH; }
  void SetH(Extended v) {
    eH = v;
    Bewegt();
  }
  Extended GetWinkel() const { return eWinkel; }
  void SetWinkel(Extended v) { eWinkel = v; }
  Extended GetSkalierung() const { return eSkalierung; }
  void SetSkalierung(Extended v) { eSkalierung = v; }
  int GetZusatzsymbolCount() const;

  // The same object, or at most 9e-5 away.
  bool PunktIdentischCheck(const TGrafikContainerPunkt* obCheck) const;

  // Counts every change of a point's place after its creation, in any container: a
  // container's point index is rebuilt when it has changed.
  static std::uint64_t Bewegungen() { return aBewegungen.load(std::memory_order_relaxed); }

 private:
  friend class TGrafikContainer;  // places the points it creates without counting
  static void Bewegt() { aBewegungen.fetch_add(1, std::memory_order_relaxed); }
  static inline std::atomic<std::uint64_t> aBewegungen{0};

  Extended eR;
  Extended eH;
  Extended eWinkel = 0;
  Extended eSkalierung;
  std::unique_ptr<TAnsiStringList> obZusatzsymbole;
};

// A straight line (no arc point) or an arc line through its arc point. The radius of an
// arc is positive when the arc point lies right of the chord start -> end (the arc runs
// counter-clockwise around its centre), negative when it lies left.
class TGrafikContainerLinie : public TGrafikContainerItem {
 public:
  TGrafikContainerLinie(const RawBytes& _sID, TGrafikContainerTyp _Typ);
  // From a store of blocks of their size, as the points.
  static void* operator new(std::size_t n);
  static void operator delete(void* p, std::size_t n) noexcept;
  // Same ID, type, points (shared) and offset; layer, kind and tag are not copied.
  static std::unique_ptr<TGrafikContainerLinie> CreateCopy(const TGrafikContainerLinie& obLinie);
  // Same ID, type and offset; every point replaced by obContainer's point at the same
  // place (found or created there with the source point's type).
  static std::unique_ptr<TGrafikContainerLinie> CreateFrom(TGrafikContainer& obContainer,
                                                           const TGrafikContainerLinie& obLinie);

  bool IsValid() const override;  // start and end assigned and valid

  TGrafikContainerPunkt* GetAnfang() const { return obAnfang; }
  void SetAnfang(TGrafikContainerPunkt* v) { obAnfang = v; }
  TGrafikContainerPunkt* GetEnde() const { return obEnde; }
  void SetEnde(TGrafikContainerPunkt* v) { obEnde = v; }
  TGrafikContainerPunkt* GetBogen() const { return obBogen; }
  void SetBogen(TGrafikContainerPunkt* v) { obBogen = v; }
  Extended GetOffset() const { return eOffset; }
  void SetOffset(Extended v) { eOffset = v; }

  // Identity checks against another line; see the table in grafikcontainerlinie.cpp.
  bool LinieIdentischCheck(const TGrafikContainerLinie* obCheck) const;
  bool LinieInversIdentischCheck(const TGrafikContainerLinie* obCheck) const;
  bool LinieRichtungslosIdentischCheck(const TGrafikContainerLinie* obCheck) const;
  bool LinieAnfangEndeIdentischCheck(const TGrafikContainerLinie* obCheck) const;
  bool LinieAnfangEndeInversIdentischCheck(const TGrafikContainerLinie* obCheck) const;
  bool LinieSchwellwertIdentischCheck(const TGrafikContainerLinie* obCheck) const;
  bool LinieSchwellwertInversIdentischCheck(const TGrafikContainerLinie* obCheck) const;
  // Both straight or both with the same arc point, or one's arc point on the other line.
  bool BogenIdentischCheck(const TGrafikContainerLinie* obCheck) const;

  // Exchanges start and end; the arc point stays.
  void Swap();
  // The arc point, or the middle of a straight line.
  bool Linienpunkt(Extended& eR, Extended& eH) const;
  // Centre and signed radius; for a straight line its middle and half its length.
  bool MittelpunktRadius(Extended& eMR, Extended& eMH, Extended& eRadius) const;
  // Middle of the arc of radius eRadius from A to E: right of the chord for a positive
  // radius, left for a negative one; a radius too small for the chord gives a semicircle.
  static bool Bogenmittenpunkt(Extended eAR, Extended eAH, Extended eER, Extended eEH, Extended eRadius,
                               Extended& eR, Extended& eH);
  bool Bogenpunkt(Extended eRadius, Extended& eR, Extended& eH) const;
  // Up to two intersections with obLinie, the one nearer to this line's start first.
  // With oLinienendenPruefung points next to a line end are dropped.
  bool Schnittpunkt(const TGrafikContainerLinie* obLinie, bool oLinienendenPruefung, Extended& eR1, Extended& eH1,
                    Extended& eR2, Extended& eH2) const;
  Extended LaengeGerade() const;
  Extended Abstand(Extended eR, Extended eH) const;
  // The point lies on the line's interior: within eSchwellwert of it and farther than
  // eSchwellwert from both ends.
  bool PunktAufLinie(Extended eR, Extended eH, Extended eSchwellwert) const;

 private:
  TGrafikContainerPunkt* obAnfang = nullptr;
  TGrafikContainerPunkt* obEnde = nullptr;
  TGrafikContainerPunkt* obBogen = nullptr;
  Extended eOffset = 0;
};

// An ordered list of line references; never owns its lines. A ring is a list whose lines
// are chained end to start.
class TGrafikContainerLinieListe {
 public:
  TGrafikContainerLinieListe() = default;
  TGrafikContainerLinieListe(const TGrafikContainerLinieListe&) = delete;
  TGrafikContainerLinieListe& operator=(const TGrafikContainerLinieListe&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TGrafikContainerLinie* LinieGet(int iIndex) const;  // nil when out of range
  int Add(TGrafikContainerLinie* obLinie);
  void Insert(int iIndex, TGrafikContainerLinie* obLinie);
  void Delete(int iIndex);
  int Remove(const TGrafikContainerLinie* obLinie);  // index it had, -1 when absent
  int IndexOf(const TGrafikContainerLinie* obLinie) const;
  void Exchange(int a, int b);
  void Clear() { items_.clear(); }
  // Takes the lines from the front one by one and appends them to obZiel; this list ends empty.
  void LinienVerschieben(TGrafikContainerLinieListe& obZiel);
  std::vector<TGrafikContainerLinie*>::const_iterator begin() const { return items_.begin(); }
  std::vector<TGrafikContainerLinie*>::const_iterator end() const { return items_.end(); }

  // Appends copies of the source's lines (CreateCopy: same points), owned by obContainer.
  void CopyFrom(TGrafikContainer* obContainer, const TGrafikContainerLinieListe* obLinienliste);
  // The same with CreateFrom: the copies use obContainer's points.
  void NewFrom(TGrafikContainer* obContainer, const TGrafikContainerLinieListe* obLinienliste);

  // Signed area of the ring, positive counter-clockwise; undefined when it is not closed.
  Extended Flaeche() const;
  // Reverses the ring: the order of the lines and each line's direction.
  void Swap();
  // Turns a clockwise ring counter-clockwise.
  void PruefeRichtung();

  TGrafikContainerLinie* IdentischeLinie(const TGrafikContainerLinie* obCheck) const;
  TGrafikContainerLinie* IdentischeLinieInvers(const TGrafikContainerLinie* obCheck) const;
  TGrafikContainerLinie* IdentischeLinieRichtungslos(const TGrafikContainerLinie* obCheck) const;
  TGrafikContainerLinie* IdentischeLinieAnfangEnde(const TGrafikContainerLinie* obCheck) const;
  TGrafikContainerLinie* IdentischeLinieAnfangEndeInvers(const TGrafikContainerLinie* obCheck) const;
  TGrafikContainerLinie* SchwellwertIdentischeLinie(const TGrafikContainerLinie* obCheck) const;
  TGrafikContainerLinie* SchwellwertIdentischeLinieInvers(const TGrafikContainerLinie* obCheck) const;

  // Splits off the first closed loop (lines i .. j-1 where line j starts at line i's start
  // point); nil when there is none.
  std::unique_ptr<TGrafikContainerLinieListe> SchleifeTeilen();
  // A point-in-area tester for the ring; nil for an empty list.
  std::unique_ptr<TPunktFlaechenTest> FlaechentestCreate(PunktFlaecheOptions Options) const;
  // Removes the lines that obListeTeilung and obListeCheck share (by point object, in the
  // same and/or reverse direction) from both lists. True when anything was removed.
  static bool Linienreduktion(TGrafikContainerLinieListe* obListeTeilung, TGrafikContainerLinieListe* obListeCheck,
                              bool oRichtungGleich, bool oRichtungEntgegengesetzt);

 private:
  using Check = bool (TGrafikContainerLinie::*)(const TGrafikContainerLinie*) const;
  TGrafikContainerLinie* Finde(Check check, const TGrafikContainerLinie* obCheck) const;

  std::vector<TGrafikContainerLinie*> items_;
};

// ---- Areas and objects -----------------------------------------------------------------------

// An outer ring with holes. Owns its ring lists, never their lines.
class TGrafikContainerFlaeche : public TObject {
 public:
  TGrafikContainerFlaeche();
  ~TGrafikContainerFlaeche() override;
  // A new area whose rings use obContainer's points.
  static std::unique_ptr<TGrafikContainerFlaeche> CreateFrom(TGrafikContainer* obContainer,
                                                             const TGrafikContainerFlaeche* obFlaeche);

  TGrafikContainerLinieListe* GetUmring() const { return obUmring.get(); }
  int GetAussparungCount() const { return static_cast<int>(obAussparungen.size()); }
  TGrafikContainerLinieListe* AussparungGet(int iIndex) const;  // nil when out of range
  TGrafikContainerLinieListe* AussparungAdd();                  // a new empty hole

  // Appends copies of obFlaeche's ring lines (same points) and a copy of each of its holes.
  void CopyFrom(TGrafikContainer* obContainer, const TGrafikContainerFlaeche* obFlaeche);

 private:
  std::unique_ptr<TGrafikContainerLinieListe> obUmring;
  std::vector<std::unique_ptr<TGrafikContainerLinieListe>> obAussparungen;
};

class TGrafikContainerText;

// Testers of an object's areas: one per outer ring ([pfoInnen]) and one per hole ([pfoAussen]).
using TFLTestListe = std::vector<std::unique_ptr<TPunktFlaechenTest>>;

// One object of the container: its points, free lines, areas and texts, a bounding box
// and a reference point. Owns its areas and attributes, nothing else.
class TGrafikContainerObjekt : public TGrafikContainerItem {
 public:
  TGrafikContainerObjekt(const RawBytes& _sID, TGrafikContainerTyp _Typ);
  ~TGrafikContainerObjekt() override;

  // The box corners and the reference point; True only when all three succeed.
  bool Transformation(TGrafikContainerTransformation* obTransformation) override;
  bool IsValid() const override;  // the reference point is valid

  TObject* GetObjektInfo() const { return FObjektInfo; }
  void SetObjektInfo(TObject* v) { FObjektInfo = v; }
  TGrafikContainerObjektVersion GetVersion() const { return FVersion; }
  void SetVersion(TGrafikContainerObjektVersion v) { FVersion = v; }
  int GetAttributCount() const { return static_cast<int>(obAttribute.size()); }
  int GetPunktCount() const { return static_cast<int>(obPunkte.size()); }
  TGrafikContainerPunkt* PunktGet(int iIndex) const;
  TGrafikContainerLinieListe& GetLinien() { return obLinien; }
  const TGrafikContainerLinieListe& GetLinien() const { return obLinien; }
  int GetLinieCount() const { return obLinien.Count(); }
  TGrafikContainerLinie* LinieGet(int iIndex) const { return obLinien.LinieGet(iIndex); }
  int GetFlaecheCount() const { return static_cast<int>(obFlaechen.size()); }
  TGrafikContainerFlaeche* FlaecheGet(int iIndex) const;
  int GetTextCount() const { return static_cast<int>(obTexte.size()); }
  TGrafikContainerText* TextGet(int iIndex) const;
  int GetDarstellungsobjekteCount() const { return static_cast<int>(obDarstellungsobjekte.size()); }
  const RawBytes& GetDarstellungsart() const { return sDarstellungsart; }
  void SetDarstellungsart(const RawBytes& v) { sDarstellungsart = v; }
  const RawBytes& GetDarstellungsartZusatz() const { return sDarstellungsartZusatz; }
  void SetDarstellungsartZusatz(const RawBytes& v) { sDarstellungsartZusatz = v; }
  Extended GetBUR() const { return eBUR; }
  Extended GetBUH() const { return eBUH; }
  Extended GetBOR() const { return eBOR; }
  Extended GetBOH() const { return eBOH; }
  Extended GetSR() const { return eSR; }
  void SetSR(Extended v) { eSR = v; }
  Extended GetSH() const { return eSH; }
  void SetSH(Extended v) { eSH = v; }

  // Widens the bounding box by the point and puts the reference point in its centre
  // (the first point becomes box and reference point). Invalid coordinates are ignored.
  void BoundingBoxAdd(Extended eR, Extended eH);

  // Filling; nil is ignored. Lines and areas are registered: back-reference and box.
  void PunktAdd(TGrafikContainerPunkt* obPunkt);
  void LinieAdd(TGrafikContainerLinie* obLinie);
  void LinienAdd(const TGrafikContainerLinieListe* obLinienListe);
  void FlaecheAdd(std::unique_ptr<TGrafikContainerFlaeche> obFlaeche);
  void TextAdd(TGrafikContainerText* obText);
  // Copies obObjekt's areas and free lines into this object; the copies share obObjekt's
  // points (LinienUebernehmen) or use obContainer's (LinienNeuErzeugen).
  bool LinienUebernehmen(TGrafikContainer* obContainer, const TGrafikContainerObjekt* obObjekt);
  bool LinienNeuErzeugen(TGrafikContainer* obContainer, const TGrafikContainerObjekt* obObjekt);

  // Point tests (s = cGCSchwellwert).
  std::unique_ptr<TFLTestListe> FLTestListe() const;  // nil without areas
  static PunktFlaecheOption FLTest(const TFLTestListe* obListe, Extended eR, Extended eH);
  bool PunktFlaechenTest(Extended eR, Extended eH) const;  // inside an area or on its boundary
  bool PunktLinienTest(Extended eR, Extended eH) const;    // on a free line
  bool PunktPunktTest(Extended eR, Extended eH) const;     // on a point of the object
  // Every distinct point object: points, free lines, then the areas' rings.
  std::vector<TGrafikContainerPunkt*> PunktListe() const;

  // Back to the fresh state (ID, type, tag, layer and kind stay).
  void Clear();
  // Moves the lines of every ring to the free lines and frees the areas.
  bool UmringeZuLinien();
  // Keeps one copy of each free line that occurs more than once, drops the others.
  void ReduzierenDifferenz();
  // Arranges the free lines into chains.
  void AusgestaltungslinienSortieren();

  // Overlay preparation against obObjektCheck (may be this object): end points closer than
  // the snap distance become one point object, lines are split at the other object's
  // vertices on them and, with oSchnittberechnung, at mutual intersections. New lines and
  // points go to obContainer. True when a line was split. Pairs of lines whose boxes lie
  // plainly apart are passed over without being looked at (see GeometrieIndizesSetzen).
  bool LinienTeilen(TGrafikContainer* obContainer, TGrafikContainerObjekt* obObjektCheck, bool oSchnittberechnung,
                    bool oKomplett, Extended eDifferenzFaktor);
  // Splits obLinie (at iIndex of obListe) at obPunkt: obLinie ends there, a new line from
  // there to the old end follows it in the list and is registered with this object.
  bool LinieTeilen(TGrafikContainer* obContainer, TGrafikContainerLinieListe* obListe, TGrafikContainerPunkt* obPunkt,
                   int iIndex, TGrafikContainerLinie* obLinie);
  // Cuts the object down to what lies inside the mask objects (a TList of
  // TGrafikContainerObjekt) and rebuilds its areas; with oFlaechenform adjacent areas merge.
  bool Maskierung(TGrafikContainer* obContainer, const TList* obObjektListe, bool oFlaechenform);
  // Rebuilds the object's areas from the loose lines of its rings. True when it succeeded
  // and at least one area came out.
  bool FlaechenBilden();

 private:
  void LinieRegistrieren(TGrafikContainerLinie* obLinie);

  TObject* FObjektInfo = nullptr;
  TGrafikContainerObjektVersion FVersion = gcovBestand;
  std::vector<std::unique_ptr<TGrafikContainerAttribut>> obAttribute;
  std::vector<TGrafikContainerPunkt*> obPunkte;
  TGrafikContainerLinieListe obLinien;
  std::vector<std::unique_ptr<TGrafikContainerFlaeche>> obFlaechen;
  std::vector<TGrafikContainerText*> obTexte;
  std::vector<TGrafikContainerObjekt*> obDarstellungsobjekte;
  RawBytes sDarstellungsart;
  RawBytes sDarstellungsartZusatz;
  Extended eBUR, eBUH, eBOR, eBOH;
  Extended eSR, eSH;
};

// ---- Texts, container, readers, transformation ----------------------------------------------

class TGrafikContainerText : public TGrafikContainerItem {
 public:
  TGrafikContainerText(const RawBytes& _sID, TGrafikContainerTyp _Typ);

  // Position and reference point; True only when both succeed.
  bool Transformation(TGrafikContainerTransformation* obTransformation) override;
  bool IsValid() const override;  // R and H both valid

  Extended GetR() const { return eR; }
  void SetR(Extended v) { eR = v; }
  Extended GetH() const { return eH; }
  void SetH(Extended v) { eH = v; }
  Extended GetBR() const { return eBR; }
  void SetBR(Extended v) { eBR = v; }
  Extended GetBH() const { return eBH; }
  void SetBH(Extended v) { eBH = v; }
  const TQVTByteString& GetText() const { return tText; }
  Extended GetWinkel() const { return eWinkel; }
  void SetWinkel(Extended v) { eWinkel = v; }
  Extended GetSkalierung() const { return eSkalierung; }
  void SetSkalierung(Extended v) { eSkalierung = v; }
  TGrafikContainerTextAusrichtungHorizontal GetHorizontal() const { return FHorizontal; }
  void SetHorizontal(TGrafikContainerTextAusrichtungHorizontal v) { FHorizontal = v; }
  TGrafikContainerTextAusrichtungVertikal GetVertikal() const { return FVertikal; }
  void SetVertikal(TGrafikContainerTextAusrichtungVertikal v) { FVertikal = v; }
  bool GetDurchgestrichen() const { return oDurchgestrichen; }
  void SetDurchgestrichen(bool v) { oDurchgestrichen = v; }

 private:
  Extended eR, eH;
  Extended eBR, eBH;
  TQVTByteString tText;
  Extended eWinkel = 0;
  Extended eSkalierung;
  TGrafikContainerTextAusrichtungHorizontal FHorizontal = gctahLinks;
  TGrafikContainerTextAusrichtungVertikal FVertikal = gctavMitte;
  bool oDurchgestrichen = false;
};

class TGrafikContainer : public TObject {
 public:
  TGrafikContainer();
  ~TGrafikContainer() override;  // objects, then texts, lines, points
  TGrafikContainer(const TGrafikContainer&) = delete;
  TGrafikContainer& operator=(const TGrafikContainer&) = delete;

  int GetPunktCount() const { return static_cast<int>(obPunkte.size()); }
  TGrafikContainerPunkt* PunktGet(int iIndex) const;
  int GetLinieCount() const { return static_cast<int>(obLinien.size()); }
  TGrafikContainerLinie* LinieGet(int iIndex) const;
  int GetTextCount() const { return static_cast<int>(obTexte.size()); }
  TGrafikContainerText* TextGet(int iIndex) const;
  int GetObjektCount() const { return static_cast<int>(obObjekte.size()); }
  TGrafikContainerObjekt* ObjektGet(int iIdx) const;  // nil when out of range
  const RawBytes& GetSystemLage() const { return sSystemLage; }
  void SetSystemLage(const RawBytes& v) { sSystemLage = v; }

  // The first point within 9e-5 in both coordinates (a square window, strict). An arc
  // point found with a request for a definition or display point takes that type. When
  // none is found: a new point with oCreate, else nil. Beyond a few points the search
  // goes through an index of the points by their square metre.
  TGrafikContainerPunkt* PunktFind(Extended eR, Extended eH, bool oCreate, TGrafikContainerTyp Typ);
  // The first object whose ID equals sID byte by byte; a new one with oCreate, else nil.
  TGrafikContainerObjekt* ObjektFind(const RawBytes& sID, bool oCreate, TGrafikContainerTyp Typ);
  // The nearest point (the first one on ties); nil for an empty container.
  TGrafikContainerPunkt* PunktNearest(Extended eR, Extended eH) const;
  // The container owns the line from now on; returns it (nil is ignored).
  TGrafikContainerLinie* LinieAdd(std::unique_ptr<TGrafikContainerLinie> obLinie);
  // The container owns the text from now on; returns it (nil is ignored).
  TGrafikContainerText* TextAdd(std::unique_ptr<TGrafikContainerText> obText);

 private:
  std::vector<std::unique_ptr<TGrafikContainerPunkt>> obPunkte;
  std::vector<std::unique_ptr<TGrafikContainerLinie>> obLinien;
  std::vector<std::unique_ptr<TGrafikContainerText>> obTexte;
  std::vector<std::unique_ptr<TGrafikContainerObjekt>> obObjekte;
  RawBytes sSystemLage;
  int iPunktFindFirstIndex = 0;

  // The points by their square metre: chains of point indices in hashed buckets.
  struct TPunktIndex {
    std::vector<int> aiKopf;       // first point of each bucket, -1 for none
    std::vector<int> aiNaechster;  // the next point in the same bucket, per point
    std::uint64_t iStand = 0;      // TGrafikContainerPunkt::Bewegungen() when built
    int iBits = 0;
  };
  TPunktIndex obPunktIndex;
  bool oPunktIndex = false;
  void PunktIndexBilden();
  void PunktIndexAdd(int i);
  int PunktIndexSuchen(Extended eR, Extended eH, int iStart) const;
};

// Common base of the readers and writers of a container.
class TGrafikContainerIO : public TObject {
 public:
  explicit TGrafikContainerIO(TGrafikContainer* _obContainer) : obContainer(_obContainer) {}

 protected:
  TGrafikContainer* obContainer;  // not owned
};

// Hook for coordinate transformations between two reference systems.
class TGrafikContainerTransformation : public TObject {
 public:
  TGrafikContainerTransformation() = default;

  // True without change when a value is invalid; otherwise the point hook's result.
  bool Transformation(Extended& eR, Extended& eH);

  const RawBytes& GetSystemQuelle() const { return sSystemQuelle; }
  void SetSystemQuelle(const RawBytes& v) { sSystemQuelle = v; }
  const RawBytes& GetSystemZiel() const { return sSystemZiel; }
  void SetSystemZiel(const RawBytes& v) { sSystemZiel = v; }

 protected:
  // Transforms one point; the base transforms nothing and says False.
  virtual bool PunktTransformieren(Extended& eR, Extended& eH) { return false; }

 private:
  RawBytes sSystemQuelle;
  RawBytes sSystemZiel;
};
