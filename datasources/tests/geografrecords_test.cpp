/*
 * Checks that GEOgraf element records (points, lines, texts and objects) are read from and written
 * to message blocks field by field. The expected bytes come from TBlock, which lays fields out on
 * its own, so a layout fault in TMessageBlockRead or TMessageBlockWrite shows up as a mismatch
 * instead of cancelling out. Reader wraps a block for CreateFromMessage. BlockBytes turns
 * SaveToMessage output into bytes that are compared whole. The truncation test feeds in every
 * shorter prefix, kept consistent by Cut, and expects each one to be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/qvtnumbers.h"
#include "datasources/geografrecords.h"
#include "datasources/tests/geografpeer.h"

namespace {

// A reader over a copy of the bytes, positioned behind the header.
std::unique_ptr<TMessageBlockRead> Reader(const TBytes& b) {
  return std::make_unique<TMessageBlockRead>(b.data(), static_cast<Cardinal>(b.size()), true);
}

// The first n bytes of a block, with the length field saying n.
TBytes Cut(const TBytes& b, std::size_t n) {
  // Needs n of at least 4 and at most the block's size. The length field is then overwritten
  // little-endian with n, so cutting a block at 20 puts 14 00 00 00 in front. The reader then sees
  // a short block, not one that claims bytes it lacks.
  TBytes c(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
  for (int i = 0; i < 4; ++i) c[i] = static_cast<Byte>(n >> (8 * i));
  return c;
}

std::vector<RawBytes> Keys(TGGOLI2_Element& e) {
  std::vector<RawBytes> keys;
  // An empty string from KeyFirst or KeyNext ends the walk. The point test relies on empty keys
  // being dropped when a record is read, so a key in the middle cannot cut the list short.
  for (RawBytes k = e.KeyFirst(); !k.empty(); k = e.KeyNext()) keys.push_back(k);
  return keys;
}

}  // namespace

// TBlock puts the Boolean at byte 8, pads bytes 9 to 15, puts the 64-bit handle at 16 and the
// Cardinal at 24. Each reader call has to apply the same alignment to land on the right field.
TEST(GEOgrafRecords, BlockFieldKinds) {
  const TBytes b = TBlock(1).Bool(true).U64(0x123456789ABCDEF0ull).Card(77).Bytes();
  auto r = Reader(b);
  bool o;
  TGGWindowHandle h = 0;
  Cardinal id = 0;
  ASSERT_TRUE(r->BooleanGet(o));
  EXPECT_TRUE(r->HWNDGet(h));  // aligned to 8 after the Boolean
  // Only the low 32 bits of the 64-bit handle field are expected in h.
  EXPECT_EQ(h, 0x9ABCDEF0u);
  EXPECT_TRUE(r->GGIDGet(id));
  EXPECT_EQ(id, 77u);
  // Reading past the end of the block fails and is expected to reset h to 0 instead of leaving the
  // previous value.
  EXPECT_FALSE(r->HWNDGet(h));
  EXPECT_EQ(h, 0u);

  // Written for message 3, the Boolean sits at 8 and the Cardinal is padded to 12. The result is a
  // 16-byte block that must equal TBlock's layout.
  TMessageBlockWrite w(nullptr, 64, 3);
  w.BooleanSet(true);
  w.GGIDSet(0xFFFFFFFEu);
  EXPECT_EQ(BlockBytes(w), TBlock(3).Bool(true).Card(0xFFFFFFFEu).Bytes());
}

TEST(GEOgrafRecords, PointReadsWithKeysAndWritesWithoutThem) {
  // Flags beyond the six known bits are dropped; empty keys are skipped.
  const TBytes b = TBlock(8204)
                       .Card(4711).Str("1001").Bool(true).Card(0xFFFFFFC5u)
                       .Dbl(4500000.25).Dbl(5600000.5).Dbl(101.5).Int(1).Int(2).Int(3).Int(4).Int(5)
                       .Dbl(1.25).Dbl(2.0).Bool(true).Card(4700)
                       .Str("DEBY0000F0000001").Str("").Str("zweiter")
                       .Bytes();
  auto r = Reader(b);
  auto p = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Punkt>(*r);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ID, 4711u);
  EXPECT_EQ(p->sKennzeichen, "1001");
  EXPECT_TRUE(p->oKennzeichenEindeutig);
  // 0xFFFFFFC5 keeps only its lowest six bits, 000101, which is 5.
  EXPECT_EQ(p->Datenflags, 5u);
  EXPECT_TRUE(p->DatenflagIn(TGGOLI2_Punkt::TDatenflag::Lage));
  EXPECT_TRUE(p->DatenflagIn(TGGOLI2_Punkt::TDatenflag::Darstellung));
  EXPECT_FALSE(p->DatenflagIn(TGGOLI2_Punkt::TDatenflag::Hoehe));
  EXPECT_EQ(p->eR, 4500000.25L);
  EXPECT_EQ(p->eH, 5600000.5L);
  EXPECT_EQ(p->eZ, 101.5L);
  EXPECT_EQ(p->iLageklasse, 1);
  EXPECT_EQ(p->iHoehenklasse, 2);
  EXPECT_EQ(p->iKatalog, 3);
  EXPECT_EQ(p->iArt, 4);
  EXPECT_EQ(p->iEbene, 5);
  EXPECT_EQ(p->eWinkel, 1.25L);
  EXPECT_EQ(p->eSymbolgroesse, 2.0L);
  EXPECT_TRUE(p->oSymbolgroesseIstFaktor);
  EXPECT_EQ(p->Master, 4700u);
  // The empty string between the two keys is not returned.
  EXPECT_EQ(Keys(*p), (std::vector<RawBytes>{"DEBY0000F0000001", "zweiter"}));
  // Once the keys are used up, KeyNext keeps giving the empty string.
  EXPECT_EQ(p->KeyNext(), "");

  // Written: invalid values (undefined, too large, NaN) become 0, flags masked, no keys.
  TGGOLI2_Punkt q;
  // eR is never set here, so it counts among the undefined values written as 0. The flags 0xFF
  // masked to six bits give the 63 expected below.
  q.ID = 7;
  q.sKennzeichen = "P\xE4";
  q.oKennzeichenEindeutig = true;
  q.Datenflags = 0xFF;
  q.eH = 5e20L;
  q.eZ = 12.5L;
  q.iLageklasse = 1;
  q.iHoehenklasse = 2;
  q.iKatalog = 3;
  q.iArt = 4;
  q.iEbene = 5;
  q.eWinkel = std::numeric_limits<Extended>::quiet_NaN();
  q.eSymbolgroesse = 2;
  q.oSymbolgroesseIstFaktor = true;
  q.Master = 9;
  // This key must not appear in the written block, which ends with the master ID 9.
  q.obKeys->Add("nicht gesendet");
  TMessageBlockWrite w(nullptr, 10240, 99);
  q.SaveToMessage(w);
  EXPECT_EQ(BlockBytes(w), TBlock(99)
                               .Card(7).Str("P\xE4").Bool(true).Card(63)
                               .Dbl(0).Dbl(0).Dbl(12.5).Int(1).Int(2).Int(3).Int(4).Int(5)
                               .Dbl(0).Dbl(2).Bool(true).Card(9)
                               .Bytes());
}

// Each wire value is one bit mapped to a line type, and the type decides what follows the second
// point: one radius, two clothoid values, a centre, a whole third point or nothing. The value 3
// has two bits set and is expected to read as ggoltUnbekannt with no extra fields.
TEST(GEOgrafRecords, LineTypesDecideTheTrailingFields) {
  struct Case {
    Cardinal wire;
    TGGOliLinieTyp typ;
    std::function<void(TBlock&)> extra;
    std::function<void(const TGGOLI2_Linie&)> check;
  };
  const std::vector<Case> cases = {
      {1, ggoltGerade, [](TBlock&) {}, [](const TGGOLI2_Linie& l) { EXPECT_EQ(l.eRadius, cUndefined); }},
      {2, ggoltBogenRechts, [](TBlock& b) { b.Dbl(10.5); }, [](const TGGOLI2_Linie& l) { EXPECT_EQ(l.eRadius, 10.5L); }},
      {4, ggoltBogenLinks, [](TBlock& b) { b.Dbl(-3); }, [](const TGGOLI2_Linie& l) { EXPECT_EQ(l.eRadius, -3.0L); }},
      {8, ggoltKreis, [](TBlock& b) { b.Dbl(7); }, [](const TGGOLI2_Linie& l) { EXPECT_EQ(l.eRadius, 7.0L); }},
      {16, ggoltKlotoide, [](TBlock& b) { b.Dbl(100).Dbl(200); },
       [](const TGGOLI2_Linie& l) {
         EXPECT_EQ(l.eTau1, 100.0L);
         EXPECT_EQ(l.eTau2, 200.0L);
       }},
      {32, ggoltBogenSP, [](TBlock& b) { b.Dbl(11).Dbl(22); },
       [](const TGGOLI2_Linie& l) {
         EXPECT_EQ(l.eMR, 11.0L);
         EXPECT_EQ(l.eMH, 22.0L);
       }},
      {64, ggoltBogen3P, [](TBlock& b) { b.Punkt(103, "P3", 5, 6); },
       [](const TGGOLI2_Linie& l) {
         ASSERT_TRUE(l.obP3);
         EXPECT_EQ(l.obP3->ID, 103u);
         EXPECT_EQ(l.obP3->sKennzeichen, "P3");
         EXPECT_EQ(l.obP3->eH, 6.0L);
         EXPECT_EQ(l.obP3->obKeys->Count(), 0);
       }},
      {128, ggoltPoly, [](TBlock&) {}, [](const TGGOLI2_Linie& l) { EXPECT_FALSE(l.obP3); }},
      {3, ggoltUnbekannt, [](TBlock&) {}, [](const TGGOLI2_Linie& l) { EXPECT_FALSE(l.obP3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    TBlock b(4352);
    // ID, wire type and direction come first, then both endpoint records in full, then whatever
    // extra adds for the type.
    b.Card(50).Card(c.wire).Bool(true).Punkt(101, "P1", 1, 2).Punkt(102, "P2", 3, 4);
    c.extra(b);
    // The trailing Katalog, Art, Ebene, width and single key only read back correctly if the
    // type-specific fields used exactly what extra wrote.
    b.Int(21).Int(22).Int(23).Dbl(0.375).Str("DEBY0000L0000001");
    auto r = Reader(b.Bytes());
    auto l = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Linie>(*r);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->ID, 50u);
    EXPECT_EQ(l->Linientyp, c.typ);
    EXPECT_TRUE(l->oRichtungP2P1);
    ASSERT_TRUE(l->obP1 && l->obP2);
    EXPECT_EQ(l->obP1->ID, 101u);
    EXPECT_EQ(l->obP2->eR, 3.0L);
    // Ebene 5 is the last integer of the nested point record, so the reader must have kept its
    // alignment through the whole nested point.
    EXPECT_EQ(l->obP2->iEbene, 5);
    EXPECT_EQ(l->iKatalog, 21);
    EXPECT_EQ(l->iArt, 22);
    EXPECT_EQ(l->iEbene, 23);
    EXPECT_EQ(l->eBreite, 0.375L);
    EXPECT_EQ(l->KeyFirst(), "DEBY0000L0000001");
    c.check(*l);
  }
}

TEST(GEOgrafRecords, LineWritesPointReferences) {
  TGGOLI2_Linie l;
  l.ID = 50;
  l.Linientyp = ggoltBogen3P;
  l.oRichtungP2P1 = true;
  l.obP1 = std::make_unique<TGGOLI2_Punkt>();
  l.obP1->ID = 101;
  l.obP3 = std::make_unique<TGGOLI2_Punkt>();
  l.obP3->ID = 103;
  l.iKatalog = 1;
  l.iArt = 2;
  l.iEbene = 3;
  TMessageBlockWrite w(nullptr, 10240, 99);
  l.SaveToMessage(w);
  // Each point goes out as its ID alone. The unset P2 is written as 0, and the third point's ID
  // follows with no radius. The unset width goes out as 0.
  EXPECT_EQ(BlockBytes(w),
            TBlock(99).Card(50).Card(64).Bool(true).Card(101).Card(0).Card(103).Int(1).Int(2).Int(3).Dbl(0).Bytes());

  // Radius, clothoid and centre values go out as they are, undefined included.
  TGGOLI2_Linie k;
  k.ID = 51;
  k.Linientyp = ggoltKreis;
  k.eBreite = 0.5L;
  TMessageBlockWrite wk(nullptr, 10240, 99);
  k.SaveToMessage(wk);
  // A circle writes its radius after the two point IDs. Left unset, the radius is expected on the
  // wire as 1e30.
  EXPECT_EQ(BlockBytes(wk),
            TBlock(99).Card(51).Card(8).Bool(false).Card(0).Card(0).Dbl(1e30).Int(0).Int(0).Int(0).Dbl(0.5).Bytes());
}

TEST(GEOgrafRecords, TextAndObject) {
  // Of the four leading doubles, the fourth is expected in eBH. The integers 7, 8 and 9 end in
  // iEbene 9, and the second of the next two doubles is the size.
  const TBytes t = TBlock(4352)
                       .Card(5).Str("Flur 3").Dbl(1).Dbl(2).Dbl(3).Dbl(4).Int(7).Int(8).Int(9).Dbl(0.5).Dbl(2.5)
                       .Bool(true).Int(3).Int(4).Str("t1")
                       .Bytes();
  auto rt = Reader(t);
  auto text = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Text>(*rt);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->sText, "Flur 3");
  EXPECT_EQ(text->eBH, 4.0L);
  EXPECT_EQ(text->iEbene, 9);
  EXPECT_EQ(text->eGroesse, 2.5L);
  EXPECT_TRUE(text->oGroesseIstFaktor);
  EXPECT_EQ(text->iRahmen, 3);
  EXPECT_EQ(text->iSchwerpunkt, 4);
  EXPECT_EQ(Keys(*text), std::vector<RawBytes>{"t1"});
  // Texts are never written.
  TMessageBlockWrite wt(nullptr, 64, 1);
  text->SaveToMessage(wt);
  // Only the 8-byte header remains, so SaveToMessage adds nothing for a text.
  EXPECT_EQ(wt.Length(), 8u);

  TGGOLI2_Objekt o;
  o.ID = 900;
  o.sName = "Flurst\xFC" "ck";
  o.oNameEindeutig = true;
  o.eR = 4500000;
  o.iKatalog = 11;
  o.iArt = 12;
  o.iEbene = 13;
  o.obKeys->Add("nicht gesendet");
  TMessageBlockWrite w(nullptr, 10240, 99);
  o.SaveToMessage(w);
  // eH was never set and is expected as 0. The added key is not written, the same as for points.
  EXPECT_EQ(BlockBytes(w), TBlock(99).Objekt(900, "Flurst\xFC" "ck", 4500000, 0).Bytes());

  TBlock ob(99);
  ob.Objekt(900, "DEBY", 1.5, 2.5).Str("DEBY0000O0000001");
  auto ro = Reader(ob.Bytes());
  auto back = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Objekt>(*ro);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sName, "DEBY");
  EXPECT_EQ(back->eH, 2.5L);
  EXPECT_EQ(back->iEbene, 13);
  EXPECT_EQ(back->KeyFirst(), "DEBY0000O0000001");

  // A copy takes the element's part only.
  auto copy = TGGOLI2_Element::CreateCopy<TGGOLI2_Objekt>(*back);
  EXPECT_EQ(copy->ID, 900u);
  EXPECT_EQ(copy->iKatalog, 11);
  EXPECT_EQ(copy->KeyFirst(), "DEBY0000O0000001");
  EXPECT_EQ(copy->sName, "");
  EXPECT_EQ(copy->eR, cUndefined);
}

// Every record cut inside its fixed fields fails to read; cut where the keys begin it reads.
TEST(GEOgrafRecords, TruncatedRecordsDoNotRead) {
  TBlock punkt(1);
  punkt.Punkt(1, "12", 1, 2);
  // Three point records follow because wire type 64 is the three-point arc.
  TBlock linie(1);
  linie.Card(2).Card(64).Bool(false).Punkt(3, "a", 1, 2).Punkt(4, "b", 3, 4).Punkt(5, "c", 5, 6).Int(1).Int(2).Int(3)
      .Dbl(0.1);
  TBlock text(1);
  text.Card(5).Str("T").Dbl(1).Dbl(2).Dbl(3).Dbl(4).Int(7).Int(8).Int(9).Dbl(0.5).Dbl(2.5).Bool(true).Int(3).Int(4);
  TBlock objekt(1);
  objekt.Objekt(6, "O", 1, 2);
  auto check = [](const TBytes& full, auto create) {
    // Every prefix is tried, from the bare 8-byte header up to one byte short. None of these
    // blocks has keys, so only the full block is expected to read.
    for (std::size_t n = 8; n < full.size(); ++n) {
      auto r = Reader(Cut(full, n));
      EXPECT_FALSE(create(*r)) << "cut at " << n;
    }
    auto r = Reader(full);
    EXPECT_TRUE(create(*r));
  };
  check(punkt.Bytes(), [](TMessageBlockRead& r) { return TGGOLI2_Element::CreateFromMessage<TGGOLI2_Punkt>(r); });
  check(linie.Bytes(), [](TMessageBlockRead& r) { return TGGOLI2_Element::CreateFromMessage<TGGOLI2_Linie>(r); });
  check(text.Bytes(), [](TMessageBlockRead& r) { return TGGOLI2_Element::CreateFromMessage<TGGOLI2_Text>(r); });
  check(objekt.Bytes(), [](TMessageBlockRead& r) { return TGGOLI2_Element::CreateFromMessage<TGGOLI2_Objekt>(r); });
}
