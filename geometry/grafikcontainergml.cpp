// GML geometry import into the graphic container.
#include "geometry/grafikcontainergml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/qvtansistringlist.h"
#include "base/qvtnumbers.h"
#include "geometry/arbeitsliste.h"

namespace {

// Comment nodes carry the element name "!--", so the child lookups below pass over them.
bool IstKommentar(const TQVTXMLElement* e) { return e->sElementName == "!--"; }

// The first child element (comments skipped), or nil.
const TQVTXMLElement* ErstesKind(const TQVTXMLElement* e) {
  // Only comment children are skipped; the first other child is returned whatever its name.
  for (int i = 0; i < e->GetChildCount(); ++i)
    if (!IstKommentar(e->GetChild(i))) return e->GetChild(i);
  return nullptr;
}

// Only the first non-comment child is checked: if it has another name, nil is returned even when a
// later child is named sName.
const TQVTXMLElement* ErstesKindNamens(const TQVTXMLElement* e, const char* sName) {
  const TQVTXMLElement* k = ErstesKind(e);
  return k != nullptr && k->sElementName == sName ? k : nullptr;
}

bool Enthaelt(const RawBytes& s, const char* muster) { return s.find(muster) != RawBytes::npos; }

// The digit right after the first occurrence of the pattern, or 0.
char ZifferNach(const RawBytes& s, const char* muster) {
  // Example: for "x_3GK4y" and "_3GK" the result is '4'; the character is not checked to be a
  // digit, so callers range-check it.
  const size_t p = s.find(muster);
  if (p == RawBytes::npos) return 0;
  const size_t z = p + std::char_traits<char>::length(muster);
  return z < s.size() ? s[z] : 0;
}

// True when the word is a plain number of at most nine digits before its decimal
// separator: the common case, in range without being converted.
bool KurzeZahl(std::string_view w) {
  // An optional sign is allowed. start marks the first digit, so the count covers the integer
  // digits only.
  std::size_t i = !w.empty() && (w[0] == '-' || w[0] == '+') ? 1 : 0;
  const std::size_t start = i;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  // Nine digits at most keep the value below 1e9 (cGMLKoordinateGrenze), so no conversion is
  // needed. "1234567890" has ten digits and fails, as do "", "-" and ".5"; such words go through
  // GMLZahl and the range check.
  if (i == start || i - start > 9) return false;
  // Either '.' or ',' separates, and any number of fraction digits follows. Anything else left
  // over, such as an exponent in "1e5", makes the word not short.
  if (i < w.size() && (w[i] == '.' || w[i] == ',')) ++i;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  return i == w.size();
}

// True when every number of the position texts at and below e is a plausible coordinate.
// The walk keeps its own stack: a document may nest elements as deep as it likes.
bool KoordinatenPlausibel(const TQVTXMLElement* obWurzel) {
  // Elements are taken from the back, so children pushed in reverse order come out in document
  // order.
  std::vector<const TQVTXMLElement*> stapel{obWurzel};
  RawBytes sPuffer;
  while (!stapel.empty()) {
    const TQVTXMLElement* e = stapel.back();
    stapel.pop_back();
    const RawBytes& n = e->sElementName;
    // Only texts of these three element names are checked; all other elements are only descended
    // into.
    if (n == "gml:pos" || n == "gml:posList" || n == "moxtBasis:pos") {
      bool oPlausibel = true;
      // sPuffer is reused for every element; the view from GMLAnsiText is read before the next
      // call can overwrite it. Returning false from the callback stops the word walk at the first
      // implausible number.
      GMLWoerterDurchgehen(GMLAnsiText(e->tValue, sPuffer), [&oPlausibel](std::string_view w) {
        oPlausibel = KurzeZahl(w) || GMLKoordinatePlausibel(GMLZahl(w));
        return oPlausibel;
      });
      if (!oPlausibel) return false;
    }
    for (int i = e->GetChildCount() - 1; i >= 0; --i) stapel.push_back(e->GetChild(i));
  }
  return true;
}

// The numbers as doubles, easting and northing by turns; False as soon as one would not
// read back as the very same value.
bool AlsDoubleSchreiben(const TGrafikContainerGMLImportKoordinatenArray& a, std::vector<double>& ae) {
  // The whole array is checked before ae is touched, so on False ae keeps its old contents. A
  // value needing more precision than a double holds fails the round trip.
  for (const TGrafikContainerGMLImportKoordinate& k : a) {
    const double r = static_cast<double>(k.eR), h = static_cast<double>(k.eH);
    if (static_cast<Extended>(r) != k.eR || static_cast<Extended>(h) != k.eH) return false;
  }
  ae.clear();
  ae.reserve(a.size() * 2);
  for (const TGrafikContainerGMLImportKoordinate& k : a) {
    ae.push_back(static_cast<double>(k.eR));
    ae.push_back(static_cast<double>(k.eH));
  }
  return true;
}

// True when a byte of s is 0x80 or above; eight bytes at a time.
bool HoheBytes(std::string_view s) {
  // memcpy reads eight bytes without alignment demands. The mask tests the top bit of all eight
  // bytes at once, and the remaining bytes, fewer than eight, are checked one by one.
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if ((w & 0x8080808080808080ULL) != 0) return true;
  }
  for (; i < s.size(); ++i)
    if (static_cast<Byte>(s[i]) >= 0x80) return true;
  return false;
}

}  // namespace

// A NaN fails the comparison and so is never plausible; infinities are not below the limit either.
bool GMLKoordinatePlausibel(Extended e) { return std::fabs(e) < cGMLKoordinateGrenze; }

Extended GMLZahl(std::string_view sWort) {
  // A plain number is read from the text itself; any other word as AnsiToFloatComma reads it.
  Extended v;
  // The conversion with the program's format settings is tried first; only when it reports failure
  // does AnsiToFloatComma give the value.
  return AnsiTryStrToFloatEinfach(sWort, v, ProgrammFormatSettings()) ? v : AnsiToFloatComma(RawBytes(sWort));
}

Extended RechtswertZoneGet(const RawBytes& sName) {
  // UTM is checked first, then 3-degree, then 6-degree zones. Example: "_UTM32" yields '2', giving
  // (30 + 2) * 1000000 = 32000000. A character outside a range falls through to the next pattern,
  // and 0 results when none matches.
  const char utm = ZifferNach(sName, "_UTM3");
  if (utm >= '1' && utm <= '3') return (30 + (utm - '0')) * 1000000.0L;
  const char gk3 = ZifferNach(sName, "_3GK");
  if (gk3 >= '2' && gk3 <= '5') return (gk3 - '0') * 1000000.0L;
  const char gk6 = ZifferNach(sName, "_6GK");
  if (gk6 >= '2' && gk6 <= '3') return (gk6 - '0') * 1000000.0L;
  return 0;
}

RawBytes SystemLageTypGet(const RawBytes& sName) {
  // Any character after "_UTM3" counts as UTM here, while RechtswertZoneGet only adds a zone for 1
  // to 3; the Gauss-Krueger kinds need one of the listed zone digits.
  if (Enthaelt(sName, "_UTM3")) return "_UTM";
  for (const char* m : {"_3GK2", "_3GK3", "_3GK4", "_3GK5"})
    if (Enthaelt(sName, m)) return "_3GK";
  for (const char* m : {"_6GK2", "_6GK3"})
    if (Enthaelt(sName, m)) return "_6GK";
  return RawBytes();
}

// The constructor argument is reduced to its kind. A name of no known kind leaves sSystemLageTyp
// empty, so Eintreten sets it at the first srsName of a known kind.
TGrafikContainerGMLImport::TGrafikContainerGMLImport(TGrafikContainer* _obContainer, const RawBytes& _sSystemLageTyp)
    : TGrafikContainerIO(_obContainer), sSystemLageTyp(SystemLageTypGet(_sSystemLageTyp)) {}

// The copy is changed and returned, so a child's override never reaches its siblings or parent.
// The container's system and the importer's kind are set only while still empty, so the first
// srsName that yields a kind settles it.
TGrafikContainerGMLImport::Bezug TGrafikContainerGMLImport::Eintreten(const TQVTXMLElement* e, const Bezug& bezug) {
  Bezug b = bezug;
  if (const TQVTXMLAttribut* a = e->GetAttributeByName("srsName")) b.sSrsName = a->tValue.AnsiStringGet();
  if (const TQVTXMLAttribut* a = e->GetAttributeByName("srsDimension")) b.iDimension = a->ValueGetInteger();
  if (!b.sSrsName.empty()) {
    if (obContainer != nullptr && obContainer->GetSystemLage().empty()) obContainer->SetSystemLage(b.sSrsName);
    if (sSystemLageTyp.empty()) sSystemLageTyp = SystemLageTypGet(b.sSrsName);
  }
  return b;
}

// Sets oPositionOhneSystem as a side effect even when the position is then refused. A position is
// readable with at least two dimensions and a kind whose pattern its srsName contains: with kind
// "_3GK", a srsName containing "_UTM32" is refused.
bool TGrafikContainerGMLImport::Lesbar(const Bezug& b) const {
  if (b.sSrsName.empty()) oPositionOhneSystem = true;
  return b.iDimension >= 2 && !sSystemLageTyp.empty() && Enthaelt(b.sSrsName, sSystemLageTyp.c_str());
}

bool TGrafikContainerGMLImport::PositionLesen(const TQVTXMLElement* e, const Bezug& b, Extended& eR,
                                              Extended& eH) const {
  if (!Lesbar(b)) return false;
  // Only the first two words are used; a third (height) word is ignored. This path converts with
  // AnsiToFloatComma directly rather than GMLZahl.
  const std::vector<RawBytes> t = GMLWoerter(e->tValue.AnsiStringGet());
  if (t.size() < 2) return false;
  eR = AnsiToFloatComma(t[0]);
  eH = AnsiToFloatComma(t[1]);
  // Eastings up to 999999.9999 are written without their zone, so the zone prefix is added: 500000
  // under "_UTM32" becomes 32500000. Larger eastings already carry it.
  if (eR <= 999999.9999L) eR += RechtswertZoneGet(b.sSrsName);
  return true;
}

void TGrafikContainerGMLImport::PositionListeLesen(const TQVTXMLElement* e, const Bezug& b,
                                                   TGrafikContainerGMLImportKoordinatenArray& a) const {
  if (!Lesbar(b)) return;
  const Extended zone = RechtswertZoneGet(b.sSrsName);
  // srsDimension 3 gives steps of three words per position. The max only matters for values below
  // 2, which Lesbar has already refused.
  const size_t schritt = static_cast<size_t>(std::max(b.iDimension, 2));
  auto anfuegen = [&](TGrafikContainerGMLImportKoordinate k) {
    if (k.eR <= 999999.9999L) k.eR += zone;
    a.push_back(k);
  };
  // The first store holding this element with the same step wins. An entry stored with another
  // step is passed over, and the text is read again.
  for (const TGMLPositionsspeicher* s : obSpeicher) {
    if (s == nullptr) continue;
    const auto it = s->obListen.find(e);
    if (it == s->obListen.end() || it->second.iSchritt != schritt) continue;
    const TGMLPositionsspeicher::TListe& l = it->second;
    // Stored eastings lack the zone, so anfuegen adds the zone of the current srsName, just as for
    // freshly read positions.
    a.reserve(a.size() + l.a.size() + l.aeDouble.size() / 2);
    for (const TGrafikContainerGMLImportKoordinate& k : l.a) anfuegen(k);
    for (std::size_t i = 0; i + 1 < l.aeDouble.size(); i += 2) anfuegen({l.aeDouble[i], l.aeDouble[i + 1]});
    return;
  }
  RawBytes sPuffer;
  const std::string_view sText = GMLAnsiText(e->tValue, sPuffer);
  // Read into a list kept per thread unless the store takes it.
  thread_local TGrafikContainerGMLImportKoordinatenArray tGelesen;
  TGrafikContainerGMLImportKoordinatenArray eigen;
  TGrafikContainerGMLImportKoordinatenArray& gelesen = obFuellen != nullptr ? eigen : tGelesen;
  const TArbeitsliste<TGrafikContainerGMLImportKoordinate> gelesenFrei(gelesen);
  // Example: a 160-byte text with step 2 reserves 10 positions.
  gelesen.reserve(sText.size() / (8 * schritt));  // numbers of a few digits; more grows the list
  // The first two words of every schritt words make a position.
  std::size_t iWort = 0;
  std::string_view sRechts;
  GMLWoerterDurchgehen(sText, [&](std::string_view w) {
    // Example with step 3: words "1 2 3 4 5 6" give (1,2) and (4,5), and the third word of each
    // group is skipped. A trailing easting without its northing is dropped.
    const std::size_t r = iWort++ % schritt;
    if (r == 0) {
      sRechts = w;
    } else if (r == 1) {
      // sRechts is a view into sText (or sPuffer), both alive until the end of this method.
      gelesen.push_back({GMLZahl(sRechts), GMLZahl(w)});
    }
    return true;
  });
  a.reserve(a.size() + gelesen.size());
  // anfuegen takes its coordinate by value, so gelesen keeps the eastings as written. The store
  // thus receives them without a zone.
  for (const TGrafikContainerGMLImportKoordinate& k : gelesen) anfuegen(k);
  if (obFuellen != nullptr) {
    TGMLPositionsspeicher::TListe& l = obFuellen->obListen[e];
    l.iSchritt = schritt;
    // The compact double form is kept only when every value round-trips exactly. Otherwise the
    // Extended list is moved in and aeDouble releases its memory.
    if (AlsDoubleSchreiben(gelesen, l.aeDouble)) {
      l.a.clear();
    } else {
      l.aeDouble = {};
      l.a = std::move(gelesen);
      l.a.shrink_to_fit();
    }
  }
}

TGrafikContainerGMLImportKoordinatenArray TGrafikContainerGMLImport::Positionen(const TQVTXMLElement* e,
                                                                               const Bezug& b) {
  TGrafikContainerGMLImportKoordinatenArray a;
  // Positions from several pos and posList children are appended in document order, each child
  // entering its own Bezug; other children are ignored.
  for (int i = 0; i < e->GetChildCount(); ++i) {
    const TQVTXMLElement* k = e->GetChild(i);
    if (k->sElementName == "gml:pos") {
      const Bezug kb = Eintreten(k, b);
      Extended r, h;
      if (PositionLesen(k, kb, r, h)) a.push_back({r, h});
    } else if (k->sElementName == "gml:posList") {
      PositionListeLesen(k, Eintreten(k, b), a);
    }
  }
  return a;
}

TGrafikContainerLinie* TGrafikContainerGMLImport::LinieNeu(TGrafikContainerPunkt* a, TGrafikContainerPunkt* e,
                                                           TGrafikContainerPunkt* bogen,
                                                           TGrafikContainerLinieListe& liste) {
  // The new line is handed over to the container, and the pointer the container returns is what
  // goes into the list.
  auto l = std::make_unique<TGrafikContainerLinie>(RawBytes(), gctDefinition);
  l->SetAnfang(a);
  l->SetEnde(e);
  l->SetBogen(bogen);
  TGrafikContainerLinie* linie = obContainer->LinieAdd(std::move(l));
  liste.Add(linie);
  return linie;
}

void TGrafikContainerGMLImport::LineStringLesen(const TQVTXMLElement* e, const Bezug& b,
                                                TGrafikContainerLinieListe& liste) {
  TGrafikContainerPunkt* vorher = nullptr;
  for (const auto& k : Positionen(e, b)) {
    TGrafikContainerPunkt* p = obContainer->PunktFind(k.eR, k.eH, true, gctDefinition);
    // Consecutive positions that the container resolves to the same point make no line, so
    // repeated positions yield no zero-length lines.
    if (vorher != nullptr && p != vorher) LinieNeu(vorher, p, nullptr, liste);
    vorher = p;
  }
}

void TGrafikContainerGMLImport::ArcLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste) {
  const TGrafikContainerGMLImportKoordinatenArray a = Positionen(e, b);
  // Positions are taken in triples: start, a point on the arc (gctBogen), end. Six positions give
  // two arcs; four or five give one, and the surplus is ignored.
  for (size_t i = 0; i + 2 < a.size(); i += 3) {
    TGrafikContainerPunkt* p0 = obContainer->PunktFind(a[i].eR, a[i].eH, true, gctDefinition);
    TGrafikContainerPunkt* p1 = obContainer->PunktFind(a[i + 1].eR, a[i + 1].eH, true, gctBogen);
    TGrafikContainerPunkt* p2 = obContainer->PunktFind(a[i + 2].eR, a[i + 2].eH, true, gctDefinition);
    LinieNeu(p0, p2, p1, liste);
  }
}

void TGrafikContainerGMLImport::CircleLesen(const TQVTXMLElement* e, const Bezug& b,
                                            TGrafikContainerLinieListe& liste) {
  const TGrafikContainerGMLImportKoordinatenArray a = Positionen(e, b);
  // The circle runs through the first three positions; any more are ignored. The container points'
  // coordinates are used, not the positions as read.
  if (a.size() < 3) return;
  TGrafikContainerPunkt* p[3];
  for (int i = 0; i < 3; ++i) p[i] = obContainer->PunktFind(a[i].eR, a[i].eH, true, gctDefinition);
  const Extended R0 = p[0]->GetR(), H0 = p[0]->GetH(), R1 = p[1]->GetR(), H1 = p[1]->GetH();
  const Extended R2 = p[2]->GetR(), H2 = p[2]->GetH();
  // Perpendicular slopes in easting-per-northing terms. A chord with |dH| < 1e-6, or a slope below
  // 1e-6, is given slope 1e7 so no division by zero occurs.
  auto senkrechte = [](Extended dR, Extended dH) {
    const Extended steigung = std::fabs(dH) < 1e-6L ? 1e7L : dR / dH;
    return std::fabs(steigung) < 1e-6L ? 1e7L : -1 / steigung;
  };
  const Extended k12 = senkrechte(R1 - R2, H1 - H2);
  const Extended k01 = senkrechte(R0 - R1, H0 - H1);
  // Equal perpendicular slopes mean the three points are nearly collinear: there is no centre, and
  // no line is added.
  if (std::fabs(k12 - k01) < 1e-5L) return;
  const Extended R12 = (R1 + R2) / 2, H12 = (H1 + H2) / 2;
  const Extended R01 = (R0 + R1) / 2, H01 = (H0 + H1) / 2;
  // Intersection of the two perpendicular bisectors R = k(H - Hm) + Rm. Example: (0,1), (1,0),
  // (0,-1) give k12 = -1 and k01 = 1, so cH = 0, cR = 0 and r = 1.
  const Extended cH = (R01 - R12 + k12 * H12 - k01 * H01) / (k12 - k01);
  const Extended cR = (cH - H12) * k12 + R12;
  const Extended r = std::sqrt((R0 - cR) * (R0 - cR) + (H0 - cH) * (H0 - cH));
  Extended t[3];
  for (int i = 0; i < 3; ++i) t[i] = Richtungswinkel(p[i]->GetR() - cR, p[i]->GetH() - cH);
  // s is twice the signed area of triangle p0 p1 p2, and its sign gives the turning direction. It
  // decides whether the arc points go to the mean of the angles or to the opposite side (versatz
  // π).
  const Extended s = (H2 - H1) * R0 + (H0 - H2) * R1 + (H1 - H0) * R2;
  const Extended versatz = s < 0 ? 0 : cPi;
  // Three arcs, p0 to p1, p1 to p2 and p2 to p0, close the circle. Each gets a point at its
  // mid-angle, placed with easting by sine and northing by cosine.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    Extended ta = t[i];
    const Extended tb = t[j];
    // Raising ta by 2π when it is below tb keeps the mean on one side of the wrap-around.
    if (ta < tb) ta += c2Pi;
    const Extended m = (ta + tb) / 2 + versatz;
    TGrafikContainerPunkt* bogen = obContainer->PunktFind(cR + r * std::sin(m), cH + r * std::cos(m), true, gctBogen);
    LinieNeu(p[i], p[j], bogen, liste);
  }
}

void TGrafikContainerGMLImport::CurveLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste) {
  // Only a first child named gml:segments is read; any other Curve content gives nothing.
  const TQVTXMLElement* seg = ErstesKindNamens(e, "gml:segments");
  if (seg == nullptr) return;
  const Bezug sb = Eintreten(seg, b);
  // Segments of other names are skipped, and each segment read enters its own Bezug beneath that
  // of gml:segments.
  for (int i = 0; i < seg->GetChildCount(); ++i) {
    const TQVTXMLElement* k = seg->GetChild(i);
    if (k->sElementName == "gml:LineStringSegment")
      LineStringLesen(k, Eintreten(k, sb), liste);
    else if (k->sElementName == "gml:Arc")
      ArcLesen(k, Eintreten(k, sb), liste);
    else if (k->sElementName == "gml:Circle")
      CircleLesen(k, Eintreten(k, sb), liste);
  }
}

void TGrafikContainerGMLImport::RingLesen(const TQVTXMLElement* e, const Bezug& b, TGrafikContainerLinieListe& liste) {
  const TQVTXMLElement* k = ErstesKind(e);
  if (k == nullptr) return;
  const Bezug kb = Eintreten(k, b);
  // A Ring is made of curveMembers holding Curves; a LinearRing is read like a line string. Any
  // other first child gives no lines.
  if (k->sElementName == "gml:Ring") {
    for (int i = 0; i < k->GetChildCount(); ++i) {
      const TQVTXMLElement* m = k->GetChild(i);
      if (m->sElementName != "gml:curveMember") continue;
      const Bezug mb = Eintreten(m, kb);
      if (const TQVTXMLElement* c = ErstesKindNamens(m, "gml:Curve")) CurveLesen(c, Eintreten(c, mb), liste);
    }
  } else if (k->sElementName == "gml:LinearRing") {
    LineStringLesen(k, kb, liste);
  }
}

void TGrafikContainerGMLImport::FlaecheLesen(TGrafikContainerObjekt* o, const TQVTXMLElement* e, const Bezug& b) {
  auto f = std::make_unique<TGrafikContainerFlaeche>();
  // The exterior is looked up anywhere among the children, while the holes are collected by
  // walking them in order; each hole gets its own list.
  if (const TQVTXMLElement* ext = e->ChildFind("gml:exterior")) RingLesen(ext, Eintreten(ext, b), *f->GetUmring());
  for (int i = 0; i < e->GetChildCount(); ++i) {
    const TQVTXMLElement* k = e->GetChild(i);
    if (k->sElementName != "gml:interior") continue;
    TGrafikContainerLinieListe* loch = f->AussparungAdd();
    RingLesen(k, Eintreten(k, b), *loch);
    loch->PruefeRichtung();
  }
  // An area without an outer line is left out, and the unique_ptr then frees it together with its
  // holes.
  if (f->GetUmring()->Count() == 0) return;
  o->FlaecheAdd(std::move(f));
}

template <class F>
void TGrafikContainerGMLImport::FlaechenDurchgehen(const TQVTXMLElement* k, const Bezug& kb, F&& flaeche) {
  // Calls f(element, its Bezug) for each child named sName of each child of e named
  // sHuelle or sHuellen, entering both on the way.
  auto enkel = [&](const TQVTXMLElement* e, const Bezug& b, const char* sHuelle, const char* sHuellen,
                   const char* sName, auto&& f) {
    // Children whose name is neither sHuelle nor sHuellen are skipped, and so are grandchildren
    // not named sName.
    for (int i = 0; i < e->GetChildCount(); ++i) {
      const TQVTXMLElement* h = e->GetChild(i);
      if (h->sElementName != sHuelle && h->sElementName != sHuellen) continue;
      const Bezug hb = Eintreten(h, b);
      for (int j = 0; j < h->GetChildCount(); ++j) {
        const TQVTXMLElement* c = h->GetChild(j);
        if (c->sElementName == sName) f(c, Eintreten(c, hb));
      }
    }
  };
  auto surface = [&](const TQVTXMLElement* e, const Bezug& b) {
    enkel(e, b, "gml:patches", "gml:polygonPatches", "gml:PolygonPatch", flaeche);
  };
  const RawBytes& n = k->sElementName;
  if (n == "gml:Surface") {
    surface(k, kb);
  } else if (n == "gml:MultiSurface") {
    // A MultiSurface reaches its patches through surfaceMember(s), then Surface, then patches,
    // entering every element on the way.
    enkel(k, kb, "gml:surfaceMember", "gml:surfaceMembers", "gml:Surface", surface);
  } else if (n == "gml:Polygon") {
    flaeche(k, kb);
  }
}

void TGrafikContainerGMLImport::MoxtPosLesen(TGrafikContainerObjekt* o, const TQVTXMLElement* obGML,
                                             const TQVTXMLElement* pos, const Bezug& b) {
  Bezug pb = b;
  // A non-empty srsName child overrides the inherited Bezug and may set the container's system and
  // the kind, like an srsName attribute. pos is entered afterwards, so its own attributes still
  // win.
  if (const TQVTXMLElement* s = obGML->ChildFind("moxtBasis:srsName")) {
    const RawBytes name = s->tValue.AnsiStringGet();
    if (!name.empty()) {
      pb.sSrsName = name;
      if (obContainer->GetSystemLage().empty()) obContainer->SetSystemLage(name);
      if (sSystemLageTyp.empty()) sSystemLageTyp = SystemLageTypGet(name);
    }
  }
  pb = Eintreten(pos, pb);
  Extended r, h;
  if (PositionLesen(pos, pb, r, h)) o->BoundingBoxAdd(r, h);
}

bool TGrafikContainerGMLImport::Plausibel(const TQVTXMLElement* obGML) {
  // The first store that holds this root decides. A freshly computed result is recorded in the
  // store being filled.
  for (const TGMLPositionsspeicher* s : obSpeicher) {
    if (s == nullptr) continue;
    const auto it = s->obPlausibel.find(obGML);
    if (it != s->obPlausibel.end()) return it->second;
  }
  const bool oPlausibel = KoordinatenPlausibel(obGML);
  if (obFuellen != nullptr) obFuellen->obPlausibel[obGML] = oPlausibel;
  return oPlausibel;
}

void TGrafikContainerGMLImport::GMLInterpret(TGrafikContainerObjekt* obObjekt, const TQVTXMLElement* obGML) {
  if (obObjekt == nullptr || obGML == nullptr || obContainer == nullptr) return;
  if (!Plausibel(obGML)) return;
  Bezug start;
  // Starting from the container's position system lets positions without any srsName read in it.
  start.sSrsName = obContainer->GetSystemLage();
  const Bezug b = Eintreten(obGML, start);
  const TQVTXMLElement* k = ErstesKind(obGML);
  if (k == nullptr) return;
  const RawBytes& n = k->sElementName;
  // A moxtBasis:pos is not entered here: MoxtPosLesen enters it after applying the srsName child.
  const Bezug kb = n == "moxtBasis:pos" ? b : Eintreten(k, b);

  if (n == "gml:Surface" || n == "gml:MultiSurface" || n == "gml:Polygon") {
    FlaechenDurchgehen(k, kb, [&](const TQVTXMLElement* e, const Bezug& fb) { FlaecheLesen(obObjekt, e, fb); });
  } else if (n == "gml:Curve") {
    TGrafikContainerLinieListe liste;
    CurveLesen(k, kb, liste);
    obObjekt->LinienAdd(&liste);
  } else if (n == "gml:MultiCurve" || n == "gml:CompositeCurve") {
    TGrafikContainerLinieListe liste;
    for (int i = 0; i < k->GetChildCount(); ++i) {
      const TQVTXMLElement* m = k->GetChild(i);
      if (m->sElementName != "gml:curveMember") continue;
      const Bezug mb = Eintreten(m, kb);
      if (const TQVTXMLElement* c = ErstesKindNamens(m, "gml:Curve")) CurveLesen(c, Eintreten(c, mb), liste);
    }
    obObjekt->LinienAdd(&liste);
  } else if (n == "gml:Point") {
    if (const TQVTXMLElement* pos = ErstesKindNamens(k, "gml:pos")) {
      Extended r, h;
      if (PositionLesen(pos, Eintreten(pos, kb), r, h)) obObjekt->BoundingBoxAdd(r, h);
    }
  } else if (n == "gml:MultiPoint") {
    // Members are counted first. With two or more pointMember children each read position becomes
    // a container point; with one, it only widens the bounding box. The count includes members
    // whose positions are not read.
    int mitglieder = 0;
    for (int i = 0; i < k->GetChildCount(); ++i)
      if (k->GetChild(i)->sElementName == "gml:pointMember") ++mitglieder;
    for (int i = 0; i < k->GetChildCount(); ++i) {
      const TQVTXMLElement* m = k->GetChild(i);
      if (m->sElementName != "gml:pointMember") continue;
      const Bezug mb = Eintreten(m, kb);
      const TQVTXMLElement* p = ErstesKindNamens(m, "gml:Point");
      if (p == nullptr) continue;
      const Bezug pb = Eintreten(p, mb);
      const TQVTXMLElement* pos = ErstesKindNamens(p, "gml:pos");
      if (pos == nullptr) continue;
      Extended r, h;
      if (!PositionLesen(pos, Eintreten(pos, pb), r, h)) continue;
      if (mitglieder >= 2)
        obObjekt->PunktAdd(obContainer->PunktFind(r, h, true, gctDefinition));
      else
        obObjekt->BoundingBoxAdd(r, h);
    }
  } else if (n == "moxtBasis:pos") {
    MoxtPosLesen(obObjekt, obGML, k, b);
  } else if (const TQVTXMLElement* pos = obGML->ChildFind("moxtBasis:pos")) {
    MoxtPosLesen(obObjekt, obGML, pos, b);
  }
}

bool TGrafikContainerGMLImport::UmringeLesen(const TQVTXMLElement* obGML,
                                             std::vector<TGrafikContainerGMLImportKoordinatenArray>& umringe) {
  // True with no rings means GMLInterpret would read no area either: an implausible root or a root
  // without children.
  umringe.clear();
  if (obGML == nullptr || obContainer == nullptr || !Plausibel(obGML)) return true;
  Bezug start;
  start.sSrsName = obContainer->GetSystemLage();
  const Bezug b = Eintreten(obGML, start);
  const TQVTXMLElement* k = ErstesKind(obGML);
  if (k == nullptr) return true;
  const RawBytes& n = k->sElementName;
  // Any geometry that is not an area must go through GMLInterpret.
  if (n != "gml:Surface" && n != "gml:MultiSurface" && n != "gml:Polygon") return false;
  const Bezug kb = Eintreten(k, b);
  // The elements in the order GMLInterpret enters them, which may fix the position system.
  bool oLesbar = true;
  auto flaeche = [&](const TQVTXMLElement* e, const Bezug& fb) {
    for (int i = 0; i < e->GetChildCount(); ++i)
      if (e->GetChild(i)->sElementName == "gml:interior") oLesbar = false;
    const TQVTXMLElement* ext = e->ChildFind("gml:exterior");
    if (!oLesbar || ext == nullptr) return;
    const Bezug eb = Eintreten(ext, fb);
    const TQVTXMLElement* r = ErstesKind(ext);
    if (r == nullptr) return;
    const Bezug rb = Eintreten(r, eb);
    if (r->sElementName == "gml:Ring") oLesbar = false;
    // A first child of the exterior that is neither Ring nor LinearRing gives no ring, just as
    // RingLesen reads nothing from it.
    if (r->sElementName != "gml:LinearRing") return;
    // A position repeated at once is dropped in place.
    TGrafikContainerGMLImportKoordinatenArray ring = Positionen(r, rb);
    std::size_t n = 0;
    for (const TGrafikContainerGMLImportKoordinate& p : ring) {
      // A ring with an invalid number is still collected, but the result becomes False.
      if (IsInvalidFloat(p.eR) || IsInvalidFloat(p.eH)) oLesbar = false;
      // Dropped in place: (1,1), (1,1), (2,2), (1,1) becomes (1,1), (2,2), (1,1); only neighbours
      // are compared.
      if (n == 0 || ring[n - 1].eR != p.eR || ring[n - 1].eH != p.eH) ring[n++] = p;
    }
    ring.resize(n);
    // A single point makes no line, and an area without lines is left out.
    if (ring.size() >= 2) umringe.push_back(std::move(ring));
  };
  FlaechenDurchgehen(k, kb, flaeche);
  if (!oLesbar) return false;
  // The container makes one point of positions that lie within its tolerance of each other:
  // distinct positions that near (with room to spare) are left to it. They are looked for by
  // easting as doubles, which stray far less from the positions than the room given;
  // distinct means distinct as read.
  struct TNah {
    double r, h;
    const TGrafikContainerGMLImportKoordinate* p;
  };
  // TNah holds pointers into the rings, so umringe must not change during the scan below.
  thread_local std::vector<TNah> alle;  // kept per thread: read for every candidate
  const TArbeitsliste<TNah> alleFrei(alle);
  for (const auto& ring : umringe)
    for (const TGrafikContainerGMLImportKoordinate& p : ring)
      alle.push_back({static_cast<double>(p.eR), static_cast<double>(p.eH), &p});
  // Sorted by easting, the inner loop stops at the first easting gap of w or more, so only near
  // pairs are compared. Positions equal as read may repeat, but two distinct ones within w in both
  // axes give False.
  std::sort(alle.begin(), alle.end(), [](const TNah& a, const TNah& c) { return a.r < c.r; });
  constexpr double w = 2 * static_cast<double>(cGCPunktIdentisch);
  for (std::size_t i = 0; i < alle.size(); ++i)
    for (std::size_t j = i + 1; j < alle.size() && alle[j].r - alle[i].r < w; ++j)
      if (std::fabs(alle[j].h - alle[i].h) < w && (alle[j].p->eR != alle[i].p->eR || alle[j].p->eH != alle[i].p->eH))
        return false;
  return true;
}

// Two passes: the first counts words so the vector is reserved exactly, the second slices them.
// Every byte up to 32 separates words, which covers blanks, tabs, line breaks and all control
// bytes.
std::vector<std::string_view> GMLWoerterAnsichten(std::string_view sText) {
  std::vector<std::string_view> t;
  const std::size_t n = sText.size();
  std::size_t iWoerter = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (static_cast<Byte>(sText[k]) > 32 && (k == 0 || static_cast<Byte>(sText[k - 1]) <= 32)) ++iWoerter;
  t.reserve(iWoerter);
  std::size_t i = 0;
  while (i < n) {
    while (i < n && static_cast<Byte>(sText[i]) <= 32) ++i;
    const std::size_t start = i;
    while (i < n && static_cast<Byte>(sText[i]) > 32) ++i;
    if (i > start) t.push_back(sText.substr(start, i - start));
  }
  return t;
}

std::string_view GMLAnsiText(const TQVTByteString& tWert, RawBytes& sPuffer) {
  const RawBytes& s = tWert.sRawByteString;
  // ANSI values, and values without a byte of 0x80 or above, are returned without copying. Others
  // are converted into sPuffer, and the view stays valid while sPuffer is unchanged.
  if (tWert.Encoding() == qvtbeAnsi || !HoheBytes(s)) return s;
  sPuffer = tWert.AnsiStringGet();
  return sPuffer;
}

std::vector<RawBytes> GMLWoerter(const RawBytes& sText) {
  std::vector<RawBytes> t;
  const std::vector<std::string_view> ansichten = GMLWoerterAnsichten(sText);
  t.reserve(ansichten.size());
  // Each view is copied into a string of its own, so the result outlives sText.
  for (const std::string_view w : ansichten) t.emplace_back(w);
  return t;
}
