// The receive handler of the call-back pipe, called directly: how each message is read and
// answered, byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "datasources/geograf.h"
#include "datasources/tests/geografpeer.h"

namespace {

// Hands a block to the receive handler and returns the reply. The reply buffer holds
// leftovers of an earlier reply, as a connection's buffer does.
TBytes Call(TGGOLI2& li, const TBytes& in) {
  // 10240 bytes filled with 0xCC, like leftovers from an earlier reply; only the first `len` bytes
  // count, so stale bytes would show up as wrong content.
  TBytes reply(10240, 0xCC);
  Cardinal len = 0;
  // The handler writes the reply into the buffer and its length into `len`.
  li.Empfangen(in.data(), static_cast<Cardinal>(in.size()), reply.data(), static_cast<Cardinal>(reply.size()), len);
  reply.resize(len);
  return reply;
}

// An element block carrying record type `typ` (8 by default), object 900 and key
// "DEBY0000O0000900".
TBlock ObjektBlock(Cardinal msg, Cardinal typ = 8) {
  TBlock b(msg);
  b.Card(typ).Objekt(900, "O", 1, 2).Str("DEBY0000O0000900");
  return b;
}

}  // namespace

// With no handlers set, every message gets its default reply: notifications return the bare id,
// and requests answer with their default flag (and an empty string where the reply carries text).
TEST(GEOgrafMessages, AnswersWithoutHandlers) {
  TGGOLI2 li;
  // The length field says 100, but only the first 20 bytes are passed on; such a block is answered
  // with id 0xFFFFFFFF, the same id the sending side treats as busy.
  const TBytes lengthTooLong = TBlock(7).Bool(true).Card(1).Card(2).WithLengthField(100);
  struct Case {
    const char* what;
    TBytes in;
    TBytes out;
  };
  // Defaults shown here: insert, update, delete, rename and the transformation steps answer true,
  // while macro, job XML and plot file answer false. A block of only 4 bytes, shorter than a
  // header, is answered with id 0.
  const Case cases[] = {
      {"element message without type", TBlock(0x1100).Bytes(), TBlock(0x1100).Bytes()},
      {"length field beyond the bytes", TBytes(lengthTooLong.begin(), lengthTooLong.begin() + 20),
       TBlock(0xFFFFFFFFu).Bytes()},
      {"attribute request", TBlock(0x1102).Str("Name").Card(8).Objekt(1, "O", 1, 2).Bytes(),
       TBlock(0x1102).Bool(false).Str("").Bytes()},
      {"click", ObjektBlock(0x1100).Bytes(), TBlock(0x1100).Bytes()},
      {"bulk editing", TBlock(0x1201).Bool(true).Bytes(), TBlock(0x1201).Bool(true).Bytes()},
      {"insert request", ObjektBlock(0x1202).Bytes(), TBlock(0x1202).Bool(true).Bytes()},
      {"update request", ObjektBlock(0x1204, 1).Bytes(), TBlock(0x1204).Bool(true).Bytes()},
      {"delete request, unknown type", ObjektBlock(0x1206, 3).Bytes(), TBlock(0x1206).Bool(true).Bytes()},
      {"deleted", ObjektBlock(0x1207).Bytes(), TBlock(0x1207).Bytes()},
      {"rename request", TBlock(0x1209).Card(1).Card(5).Str("1").Bool(true).Str("2").Bool(true).Bytes(),
       TBlock(0x1209).Bool(true).Bytes()},
      {"point enumerated", TBlock(0x200C).Punkt(5, "5", 1, 2).Bytes(), TBlock(0x200C).Bytes()},
      {"macro", TBlock(0xA001).Str("m").Bytes(), TBlock(0xA001).Bool(false).Bytes()},
      {"job XML part 1", TBlock(0xA002).Int(1).Bytes(), TBlock(0xA002).Bool(false).Bytes()},
      {"before transformation", TBlock(0xA003).Str("a").Str("b").Bytes(), TBlock(0xA003).Bool(true).Str("").Bytes()},
      {"transformation", TBlock(0xA004).Bytes(), TBlock(0xA004).Bool(true).Bytes()},
      {"after transformation", TBlock(0xA005).Bytes(), TBlock(0xA005).Bool(true).Bytes()},
      {"plot variable file", TBlock(0xA006).Bytes(), TBlock(0xA006).Bool(false).Bytes()},
      {"set view", TBlock(0xA007).Str("v").Bool(true).Bytes(), TBlock(0xA007).Bytes()},
      {"before import", TBlock(0xA008).Str("DXF").Bytes(), TBlock(0xA008).Bool(true).Str("").Bytes()},
      {"export line", TBlock(0x39).Str("x").Bytes(), TBlock(0x39).Bytes()},
      {"host request", TBlock(15).Bytes(), TBlock(15).Bytes()},
      {"state loaded", TBlock(37).Str("p").Str("t").Bytes(), TBlock(37).Bytes()},
      {"unknown message", TBlock(999).Card(1).Bytes(), TBlock(999).Bytes()},
      {"shorter than a header", TBytes{3, 0, 0, 0}, TBlock(0).Bytes()},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(li, c.in), c.out) << c.what;
}

TEST(GEOgrafMessages, StateMessages) {
  TGGOLI2 li;
  // Message 4 is answered with the bare id and sets the client pipe flag.
  EXPECT_EQ(Call(li, TBlock(4).Bool(true).Bytes()), TBlock(4).Bytes());
  EXPECT_TRUE(li.ClientPipeAktiv());
  // Only the low 32 bits are kept: 0x0000000700000009 gives window 9.
  Call(li, TBlock(6).U64(0x0000000700000009ull).Bytes());
  EXPECT_EQ(li.GEOgrafWindow(), 9u);
  Call(li, TBlock(7).Bool(true).Bytes());
  EXPECT_TRUE(li.AuftragAktiv());
  Call(li, TBlock(10).Bool(true).Bytes());
  EXPECT_TRUE(li.UILocked());
  Call(li, TBlock(13).Bool(true).Bytes());
  EXPECT_TRUE(li.Embedded());
  // A message whose field is missing changes nothing.
  Call(li, TBlock(10).Bytes());
  EXPECT_TRUE(li.UILocked());
  Call(li, TBlock(6).Bytes());
  EXPECT_EQ(li.GEOgrafWindow(), 9u);
  // `StatusReset` clears the lock and the window handle and sets `LoadStateDone` to true.
  li.StatusReset();
  EXPECT_FALSE(li.UILocked());
  EXPECT_EQ(li.GEOgrafWindow(), 0u);
  EXPECT_TRUE(li.LoadStateDone());
}

// Each element event is called with the record that its message carries; requests answer with what
// the handler returns.
TEST(GEOgrafMessages, ElementEventsGetTheirRecord) {
  TGGOLI2 li;
  std::vector<std::string> seen;
  std::unique_ptr<TGGOLI2_Objekt> kept;
  li.OnKlickPunkt = [&](std::unique_ptr<TGGOLI2_Punkt>& p) { seen.push_back("klick punkt " + p->sKennzeichen); };
  li.OnKlickObjekt = [&](std::unique_ptr<TGGOLI2_Objekt>& o) {
    seen.push_back("klick objekt " + o->KeyFirst());
    // Because the handler moves the record out, `kept` still owns it after the call returns.
    kept = std::move(o);  // the handler keeps the record
  };
  li.OnInfoLinie = [&](std::unique_ptr<TGGOLI2_Linie>& l) { seen.push_back("info linie " + l->obP2->sKennzeichen); };
  li.OnElementinfoText = [&](std::unique_ptr<TGGOLI2_Text>& t) { seen.push_back("elementinfo text " + t->sText); };
  li.OnElementObjektDeleteDone = [&](std::unique_ptr<TGGOLI2_Objekt>& o) { seen.push_back("delete done"); };
  li.OnElementObjektInsertRequest = [&](std::unique_ptr<TGGOLI2_Objekt>& o) {
    seen.push_back("insert request");
    // Returning false refuses the insert, so the reply carries false.
    return false;
  };
  li.OnElementPunktUpdateRequest = [&](std::unique_ptr<TGGOLI2_Punkt>&) {
    seen.push_back("update request");
    return false;
  };
  li.OnResetPunktFail = [&](std::unique_ptr<TGGOLI2_Punkt>& p) { seen.push_back("reset fail " + p->KeyFirst()); };
  // The handler's value goes back as the reply's string field, preceded by true.
  li.OnElementObjektAttribut = [&](std::unique_ptr<TGGOLI2_Objekt>& o, const RawBytes& sName, RawBytes& sWert) {
    sWert = sName + "=" + o->sName;
    return true;
  };

  TBlock linie(0x1101);
  // A line record: the event receives both points, and the handler reads the second one, "B".
  linie.Card(2).Card(1).Card(ggoltGerade).Bool(false).Punkt(1, "A", 1, 2).Punkt(2, "B", 3, 4).Int(0).Int(0).Int(0).Dbl(0);
  TBlock text(0x1103);
  text.Card(4).Card(5).Str("Flur").Dbl(1).Dbl(2).Dbl(3).Dbl(4).Int(7).Int(8).Int(9).Dbl(0.5).Dbl(2.5).Bool(true).Int(3)
      .Int(4);
  // Record type 1 carries a point; type 8 (the `ObjektBlock` default) carries an object.
  EXPECT_EQ(Call(li, TBlock(0x1100).Card(1).Punkt(5, "P5", 1, 2).Bytes()), TBlock(0x1100).Bytes());
  EXPECT_EQ(Call(li, ObjektBlock(0x1100).Bytes()), TBlock(0x1100).Bytes());
  EXPECT_EQ(Call(li, linie.Bytes()), TBlock(0x1101).Bytes());
  EXPECT_EQ(Call(li, text.Bytes()), TBlock(0x1103).Bytes());
  EXPECT_EQ(Call(li, ObjektBlock(0x1208).Bytes()), TBlock(0x1208).Bytes());
  EXPECT_EQ(Call(li, ObjektBlock(0x1202).Bytes()), TBlock(0x1202).Bool(false).Bytes());
  EXPECT_EQ(Call(li, TBlock(0x1204).Card(1).Punkt(5, "P5", 1, 2).Bytes()), TBlock(0x1204).Bool(false).Bytes());
  // Message 0x2008 carries a point followed by a key, which the handler reads through `KeyFirst`.
  EXPECT_EQ(Call(li, TBlock(0x2008).Punkt(6, "P6", 1, 2).Str("key6").Bytes()), TBlock(0x2008).Bytes());
  EXPECT_EQ(Call(li, TBlock(0x1102).Str("Nr").Card(8).Objekt(1, "O7", 1, 2).Bytes()),
            TBlock(0x1102).Bool(true).Str("Nr=O7").Bytes());
  // Not handled: a type that is not the record's event, an unknown type, a record cut short
  // (requests then answer their default).
  EXPECT_EQ(Call(li, ObjektBlock(0x1100, 4).Bytes()), TBlock(0x1100).Bytes());
  EXPECT_EQ(Call(li, ObjektBlock(0x1100, 16).Bytes()), TBlock(0x1100).Bytes());
  const TBytes full = ObjektBlock(0x1202).Bytes();
  TBytes cut(full.begin(), full.begin() + 20);
  // Rewrites the low byte of the length field to 20 so the cut block is consistent and fails while
  // reading the record, not on the length check; the insert request then answers its default,
  // true.
  cut[0] = 20;
  EXPECT_EQ(Call(li, cut), TBlock(0x1202).Bool(true).Bytes());
  // Type 8 followed by only a number is an object record cut short, so the attribute request
  // answers false with an empty string.
  EXPECT_EQ(Call(li, TBlock(0x1102).Str("Nr").Card(8).Card(1).Bytes()), TBlock(0x1102).Bool(false).Str("").Bytes());

  EXPECT_EQ(seen, (std::vector<std::string>{"klick punkt P5", "klick objekt DEBY0000O0000900", "info linie B",
                                            "elementinfo text Flur", "delete done", "insert request",
                                            "update request", "reset fail key6"}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->ID, 900u);
}

TEST(GEOgrafMessages, AnswersFromHandlers) {
  TGGOLI2 li;
  RawBytes makro;
  li.OnOLIMakro = [&](const RawBytes& s) {
    makro = s;
    return true;
  };
  // The file name is written as single bytes: ö becomes 0xF6 in the reply.
  li.OnPlotvariablendatei = [](UString& sDatei) {
    sDatei = u"pl\u00F6t.txt";
    return true;
  };
  li.OnTrafoBefore = [](const RawBytes& a, const RawBytes& b, RawBytes& q) {
    q = "Von " + a + " nach " + b + "?";
    return false;
  };
  li.OnImportBefore = [](const RawBytes& f, RawBytes& h) {
    h = "Import " + f;
    return false;
  };
  std::vector<std::string> renamed;
  // For point 5 renamed from "10" (flag true) to "11" (flag false), this gives "5:10!>11".
  li.OnRenamePunktRequest = [&](Cardinal id, const RawBytes& alt, bool altE, const RawBytes& neu, bool neuE) {
    renamed.push_back(std::to_string(id) + ":" + alt + (altE ? "!" : "") + ">" + neu + (neuE ? "!" : ""));
    return false;
  };
  int trafo = 0;
  li.OnTrafoDo = [&] { trafo += 1; };
  li.OnTrafoAfter = [&] { trafo += 10; };
  std::string view;
  li.OnSetView = [&](const RawBytes& n, bool s) { view = n + (s ? "+" : "-"); };
  std::vector<int> tools;
  li.OnWerkzeug = [&](std::int32_t id, bool a) { tools.push_back(a ? id : -id); };

  EXPECT_EQ(Call(li, TBlock(0xA001).Str("Makro 1").Bytes()), TBlock(0xA001).Bool(true).Bytes());
  EXPECT_EQ(makro, "Makro 1");
  EXPECT_EQ(Call(li, TBlock(0xA006).Bytes()), TBlock(0xA006).Bool(true).Str("pl\xF6t.txt").Bytes());
  EXPECT_EQ(Call(li, TBlock(0xA003).Str("GK3").Str("UTM32").Bytes()),
            TBlock(0xA003).Bool(false).Str("Von GK3 nach UTM32?").Bytes());
  EXPECT_EQ(Call(li, TBlock(0xA008).Str("DXF").Bytes()), TBlock(0xA008).Bool(false).Str("Import DXF").Bytes());
  EXPECT_EQ(Call(li, TBlock(0x1209).Card(1).Card(5).Str("10").Bool(true).Str("11").Bool(false).Bytes()),
            TBlock(0x1209).Bool(false).Bytes());
  // Not a point, or fields missing: no event, True.
  EXPECT_EQ(Call(li, TBlock(0x1209).Card(2).Card(5).Str("10").Bool(true).Str("11").Bool(false).Bytes()),
            TBlock(0x1209).Bool(true).Bytes());
  EXPECT_EQ(Call(li, TBlock(0x1209).Card(1).Card(5).Str("10").Bytes()), TBlock(0x1209).Bool(true).Bytes());
  EXPECT_EQ(renamed, std::vector<std::string>{"5:10!>11"});
  EXPECT_EQ(Call(li, TBlock(0xA004).Bytes()), TBlock(0xA004).Bool(true).Bytes());
  EXPECT_EQ(Call(li, TBlock(0xA005).Bytes()), TBlock(0xA005).Bool(true).Bytes());
  // 1 from `OnTrafoDo` + 10 from `OnTrafoAfter` = 11, so each handler ran once.
  EXPECT_EQ(trafo, 11);
  // The transformation messages leave the calculation parameters invalid, with scale 1.0.
  EXPECT_FALSE(li.Rechenparameter().oValid);
  EXPECT_EQ(li.Rechenparameter().eMaszstab, 1.0L);
  Call(li, TBlock(0xA007).Str("Lageplan").Bool(true).Bytes());
  EXPECT_EQ(view, "Lageplan+");
  Call(li, TBlock(0xA000).Int(7).Bool(true).Bytes());
  Call(li, TBlock(0xA000).Int(8).Bool(false).Bytes());
  // Without the state field, `OnWerkzeug` is not called; only 7 (active) and -8 (inactive) are
  // recorded.
  Call(li, TBlock(0xA000).Int(9).Bytes());  // state missing: no event
  EXPECT_EQ(tools, (std::vector<int>{7, -8}));
}

// Message 0xA002 carries a part number: 1 starts an empty text, 2 appends a line, and 3 hands the
// text, together with a flag, to `OnJobXML`.
TEST(GEOgrafMessages, JobXMLIsCollectedLineByLine) {
  TGGOLI2 li;
  auto part = [&](std::int32_t n) { return TBlock(0xA002).Int(n); };
  const TBytes yes = TBlock(0xA002).Bool(true).Bytes();
  const TBytes no = TBlock(0xA002).Bool(false).Bytes();

  // Without a handler every part is refused.
  EXPECT_EQ(Call(li, part(1).Bytes()), no);
  EXPECT_EQ(Call(li, part(2).Str("<a/>").Bytes()), no);

  std::vector<std::pair<RawBytes, bool>> calls;
  li.OnJobXML = [&](const RawBytes& s, bool trial) {
    calls.emplace_back(s, trial);
    return true;
  };
  // A line before any part 1 is refused, and so is a part 3 with no text started.
  EXPECT_EQ(Call(li, part(2).Str("<a/>").Bytes()), no);  // no text started
  EXPECT_EQ(Call(li, part(3).Bool(true).Bytes()), no);
  EXPECT_EQ(Call(li, part(1).Bytes()), yes);
  EXPECT_EQ(Call(li, part(2).Str("<job>").Bytes()), yes);
  EXPECT_EQ(Call(li, part(2).Str("</job>").Bytes()), yes);
  EXPECT_EQ(Call(li, part(3).Bool(true).Bytes()), yes);
  ASSERT_EQ(calls.size(), 1u);
  // Lines are joined with CR LF and no separator is added after the last one.
  EXPECT_EQ(calls[0].first, "<job>\r\n</job>");
  EXPECT_TRUE(calls[0].second);
  // The text ended with part 3; a new one starts empty.
  EXPECT_EQ(Call(li, part(2).Str("x").Bytes()), no);
  EXPECT_EQ(Call(li, part(1).Bytes()), yes);
  EXPECT_EQ(Call(li, part(2).Str("alt").Bytes()), yes);
  // A second part 1 discards "alt", so only "neu" is delivered.
  EXPECT_EQ(Call(li, part(1).Bytes()), yes);
  EXPECT_EQ(Call(li, part(2).Str("neu").Bytes()), yes);
  EXPECT_EQ(Call(li, part(3).Bool(false).Bytes()), yes);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], std::make_pair(RawBytes("neu"), false));
  // Part 4 is not a known part and is refused.
  EXPECT_EQ(Call(li, part(4).Bytes()), no);
}

// Damaged messages: every message cut short, and random fields behind every id, are answered
// with their id and never read beyond the block (the sanitizers watch the reads).
TEST(GEOgrafMessages, DamagedMessagesAreAnsweredSafely) {
  // With hand-overs off, every handler runs inside `Empfangen`.
  TGGOLI2 li;
  li.SetThreadSynchronized(false);
  int events = 0;
  li.OnKlickPunkt = [&](std::unique_ptr<TGGOLI2_Punkt>&) { ++events; };
  li.OnInfoLinie = [&](std::unique_ptr<TGGOLI2_Linie>&) { ++events; };
  li.OnElementinfoText = [&](std::unique_ptr<TGGOLI2_Text>&) { ++events; };
  li.OnElementObjektAttribut = [&](std::unique_ptr<TGGOLI2_Objekt>&, const RawBytes&, RawBytes& w) {
    w = "w";
    return true;
  };
  li.OnRenamePunktRequest = [&](Cardinal, const RawBytes&, bool, const RawBytes&, bool) { return false; };
  li.OnJobXML = [&](const RawBytes&, bool) { return true; };
  li.OnTrafoBefore = [](const RawBytes&, const RawBytes&, RawBytes&) { return false; };
  li.OnLoadStateDone = [&](const UString&, const UString&) { ++events; };
  // A three-point arc record followed by a trailing key string "k".
  TBlock linie(0x1101);
  linie.Card(2).Card(1).Card(ggoltBogen3P).Bool(false).Punkt(1, "A", 1, 2).Punkt(2, "B", 3, 4).Punkt(3, "C", 5, 6)
      .Int(0).Int(0).Int(0).Dbl(0).Str("k");
  TBlock text(0x1103);
  text.Card(4).Card(5).Str("Flur").Dbl(1).Dbl(2).Dbl(3).Dbl(4).Int(7).Int(8).Int(9).Dbl(0.5).Dbl(2.5).Bool(true).Int(3)
      .Int(4).Str("k");
  // Complete messages to be cut at every length from the 8-byte header upward.
  const std::vector<TBytes> full = {
      TBlock(0x1100).Card(1).Punkt(5, "P5", 1, 2).Str("k").Bytes(),
      linie.Bytes(),
      text.Bytes(),
      TBlock(0x1102).Str("Nr").Card(8).Objekt(1, "O7", 1, 2).Str("k").Bytes(),
      TBlock(0x1209).Card(1).Card(5).Str("10").Bool(true).Str("11").Bool(false).Bytes(),
      TBlock(0xA002).Int(2).Str("<a/>").Bytes(),
      TBlock(0xA003).Str("GK3").Str("UTM32").Bytes(),
      TBlock(37).Str("p").Str("t").Bytes(),
      TBlock(6).U64(5).Bytes(),
  };
  for (const TBytes& b : full) {
    for (std::size_t n = 8; n <= b.size(); ++n) {
      TBytes cut(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
      // Writes n into the little-endian length field, so every cut block is consistent and is read
      // field by field instead of being rejected on its length.
      for (int i = 0; i < 4; ++i) cut[i] = static_cast<Byte>(n >> (8 * i));
      const TBytes reply = Call(li, cut);
      // Every reply must carry at least a full header with the request's id.
      ASSERT_GE(reply.size(), 8u);
      EXPECT_EQ(MsgOf(reply), MsgOf(b)) << n;
    }
  }
  // Each element message reads whole, without its key, and with its key cut (the key is
  // lost); the state message only whole.
  EXPECT_EQ(events, 3 * 3 + 1);

  // The ids that the receive handler reads fields for, used as headers for random payloads.
  const Cardinal ids[] = {4,      6,      7,      10,     13,     15,     17,     37,     57,     0x1100, 0x1101,
                          0x1102, 0x1103, 0x1201, 0x1202, 0x1203, 0x1204, 0x1205, 0x1206, 0x1207, 0x1208, 0x1209,
                          0x2008, 0x200C, 0x8000, 0xA000, 0xA001, 0xA002, 0xA003, 0xA004, 0xA005, 0xA006,
                          0xA007, 0xA008};
  // A fixed seed makes the 3000 random blocks the same on every run.
  std::mt19937 random(12345);
  for (int i = 0; i < 3000; ++i) {
    TBytes b = TBlock(ids[random() % std::size(ids)]).Bytes();
    // Between 0 and 95 payload bytes after the header.
    const std::size_t n = random() % 96;
    for (std::size_t k = 0; k < n; ++k) {
      // Mostly small numbers and printable bytes, so that types and strings often read.
      const unsigned r = random();
      // One quarter zeros, one quarter values 0 to 8, and one half bytes from 32 to 121.
      b.push_back(static_cast<Byte>(r % 4 == 0 ? 0 : r % 4 == 1 ? r % 9 : 32 + r % 90));
    }
    // Sets the length field to the block's actual size, so each block gets past the length check.
    for (int k = 0; k < 4; ++k) b[k] = static_cast<Byte>(b.size() >> (8 * k));
    const TBytes reply = Call(li, b);
    ASSERT_GE(reply.size(), 8u);
    EXPECT_EQ(MsgOf(reply), MsgOf(b));
  }
}
