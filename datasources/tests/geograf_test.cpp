/*
 * Tests the client connection to an external program against a simulated peer (`TSimGEOgraf`). The
 * simulated peer records every request it receives, lets a test replace the reply to any message
 * id through `Antworten`, and pushes call-back messages through `Rueckruf`. Each test makes a
 * unique job name, starts the peer for it, connects a `TGGOLI2` with `ClientConnect`, drives it,
 * and usually finishes with `ClientEnd`. `RequestsOf` and `MsSince` count new requests and bound
 * how long a step took. `TFakeUmgebung` stands in for the process and window calls and records
 * them in a `State` that the test reads back.
 */
#include "datasources/geograf.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "datasources/tests/geografpeer.h"
#include "platform/dispatch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds on the steady clock, so it is only used for upper bounds on how
// long a step took.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Requests of one id that GEOgraf received.
std::vector<TBytes> RequestsOf(TSimGEOgraf& gg, Cardinal id) {
  // Keeps the order of arrival; callers take the size before and after a step to count how many
  // requests of that id the step sent.
  std::vector<TBytes> out;
  for (auto& r : gg.Anfragen()) {
    if (MsgOf(r) == id) out.push_back(r);
  }
  return out;
}

// Records what the connection asks of the desktop.
struct TFakeUmgebung : IGGOLIUmgebung {
  // Owned by the test and written by the fake, so the counts stay readable after the fake has been
  // moved into the connection.
  struct State {
    TGGWindowHandle hGefragt = 0;
    int iLaeuftNoch = 0;  // ProzessLaeuft answers True this many times
    // Counts every `ProzessLaeuft` query, including the final one that answers false.
    int iLaeuftGefragt = 0;
    // Counts calls to `ProzessBeenden`; it stays 0 when the process stops on its own.
    int iBeendet = 0;
    // Window handles passed to `FensterVordergrund`, in call order.
    std::vector<TGGWindowHandle> vordergrund;
    // Counts `HauptfensterVordergrund` calls.
    int iHauptfenster = 0;
  };
  // Keeps only a reference, so `s` must stay alive for as long as the fake can be called.
  explicit TFakeUmgebung(State& s) : s(s) {}
  Cardinal ProzessIdVonFenster(TGGWindowHandle h) override {
    s.hGefragt = h;
    // A fixed process id, which `ProzessLaeuft` then checks it is asked about.
    return 4711;
  }
  bool ProzessLaeuft(Cardinal pid) override {
    EXPECT_EQ(pid, 4711u);
    ++s.iLaeuftGefragt;
    // Post-decrement: with `iLaeuftNoch` = 3 the calls see 3, 2 and 1 (true) and then 0 (false),
    // so the fourth query ends the polling.
    return s.iLaeuftNoch-- > 0;
  }
  void ProzessBeenden(Cardinal) override { ++s.iBeendet; }
  void FensterVordergrund(TGGWindowHandle h) override { s.vordergrund.push_back(h); }
  void HauptfensterVordergrund() override { ++s.iHauptfenster; }
  // A reference member, shared with the test's `State`.
  State& s;
};

}  // namespace

// The cases show the pipe name rule: the prefix `MGGI_`, the last extension of the final path
// component dropped ("a.b.c" keeps "a_b", while the dot in "Projekt.2024" stays as `_`), and
// colon, backslash, space, '-', '+', dots and é each turned into `_`, while Ä Ö Ü ß ä ö ü are
// kept. An empty job gives the bare prefix.
TEST(GEOgraf, PipeNameFromJob) {
  const std::pair<UString, UString> cases[] = {
      {u"C:\\Jobs\\S\u00FCd 1.ggj", u"MGGI_C__Jobs_S\u00FCd_1"},
      {u"Auftrag", u"MGGI_Auftrag"},
      {u"a.b.c", u"MGGI_a_b"},
      {u"\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC-\u00E9+x.ggj", u"MGGI_\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC___x"},
      {u"D:\\Projekt.2024\\Job", u"MGGI_D__Projekt_2024_Job"},
      {u"", u"MGGI_"},
  };
  // Prints the job as UTF-8 so that a failing case can be read.
  for (const auto& [job, pipe] : cases) EXPECT_EQ(TGGOLI2::PipenameBilden(job), pipe) << UStringToUtf8(job);
}

// A successful handshake must leave every state flag set from the peer's answers and must send
// exactly the expected requests.
TEST(GEOgraf, HandshakeOpensTheCallbackPipeAndReadsGEOgrafsState) {
  const UString job = UniqueJob("handshake");
  TSimGEOgraf gg(job);
  // Makes the state read during the handshake report a locked interface, so `OnUILocked` must fire
  // once with true.
  gg.oUILocked = true;
  TGGOLI2 li;
  EXPECT_FALSE(li.Connected());
  // Before any connection, `LoadStateDone` already reports true.
  EXPECT_TRUE(li.LoadStateDone());
  std::vector<bool> locked;
  std::thread::id where;
  li.OnUILocked = [&](bool v) {
    locked.push_back(v);
    where = std::this_thread::get_id();
  };
  ASSERT_TRUE(li.ClientConnect(job));
  EXPECT_TRUE(li.DLLOK());
  EXPECT_TRUE(li.Connected());
  // The server pipe of the connection must carry the name that the peer announced for its
  // call-backs.
  EXPECT_EQ(li.Server().PipeName(), gg.sRueckrufName);
  EXPECT_TRUE(li.ClientPipeAktiv());
  EXPECT_EQ(li.GEOgrafWindow(), 0x9ABCDEF0u);
  EXPECT_TRUE(li.Embedded());
  EXPECT_TRUE(li.AuftragAktiv());
  EXPECT_TRUE(li.UILocked());
  EXPECT_EQ(locked, std::vector<bool>{true});
  // `OnUILocked` must run on the thread that called `ClientConnect`.
  EXPECT_EQ(where, std::this_thread::get_id());

  // Every request of the handshake, byte for byte.
  const std::vector<TBytes> expected = {
      TBlock(1).Bytes(),  TBlock(3).Bytes(),  TBlock(4).Str(UStringToUtf8(gg.sRueckrufName)).Bytes(),
      TBlock(6).Bytes(),  TBlock(13).Bytes(), TBlock(7).Bytes(),
      TBlock(10).Bytes(),
  };
  // The exact byte comparison fixes the order 1, 3, 4 (with the call-back pipe name), 6, 13, 7,
  // 10; an extra, missing or reordered request fails the test.
  EXPECT_EQ(gg.Anfragen(), expected);
  // False leaves the peer running, so only the job lock is released.
  li.ClientEnd(false);
}

// Every case changes one thing that the handshake checks; each one must make `ClientConnect`
// return false and leave `DLLOK` false.
TEST(GEOgraf, HandshakeFailures) {
  struct Case {
    const char* what;
    std::function<void(TSimGEOgraf&)> setup;
  };
  const Case cases[] = {
      {"protocol 25", [](TSimGEOgraf& g) { g.uiProtokoll = 25; }},
      {"protocol 27", [](TSimGEOgraf& g) { g.uiProtokoll = 27; }},
      {"second number 0", [](TSimGEOgraf& g) { g.uiZweite = 0; }},
      {"version reply without fields", [](TSimGEOgraf& g) { g.Antworten[1] = [](const TBytes&) { return TBlock(1).Bytes(); }; }},
      {"version reply of another id", [](TSimGEOgraf& g) { g.Antworten[1] = [](const TBytes&) { return TBlock(2).Card(26).Card(1).Bytes(); }; }},
      {"no call-back name", [](TSimGEOgraf& g) { g.Antworten[3] = [](const TBytes&) { return TBlock(3).Str("").Bytes(); }; }},
      {"call-back pipe refused", [](TSimGEOgraf& g) { g.oRueckrufAnnehmen = false; }},
  };
  // Each case gets a fresh job and peer, so no state carries over from an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UString job = UniqueJob("fail");
    TSimGEOgraf gg(job);
    c.setup(gg);
    TGGOLI2 li;
    EXPECT_FALSE(li.ClientConnect(job));
    EXPECT_FALSE(li.DLLOK());
  }

  // GEOgraf never reports on the call-back pipe: the handshake gives up after about a second.
  {
    const UString job = UniqueJob("silent");
    TSimGEOgraf gg(job);
    // The peer accepts the call-back pipe but never reports on it.
    gg.oRueckrufMelden = false;
    TGGOLI2 li;
    const auto start = Clock::now();
    EXPECT_FALSE(li.ClientConnect(job));
    // 4000 ms is a loose bound around the roughly one-second wait.
    EXPECT_LT(MsSince(start), 4000);
    // Only 1, 3 and 4 are sent: the handshake stops before any of the state requests.
    EXPECT_EQ(gg.AnfrageIds(), (std::vector<Cardinal>{1, 3, 4}));
  }
  // No GEOgraf at all.
  TGGOLI2 li;
  const auto start = Clock::now();
  // No peer listens on this job's pipe, so the connect must fail well within a second.
  EXPECT_FALSE(li.ClientConnect(UniqueJob("missing")));
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(li.Connected());
}

// A reply with id 0xFFFFFFFF means "busy"; the connection resends the same message and gives up
// after five sends in total.
TEST(GEOgraf, SendingRetriesWhileGEOgrafIsBusy) {
  const UString job = UniqueJob("busy");
  TSimGEOgraf gg(job);
  // Message 7 is answered busy `busy` times, then with `answer`.
  std::atomic<int> busy{0};
  TBytes answer = TBlock(7).Bool(true).Bytes();
  // The `Antworten` callback runs on the peer's thread, so `answer` is guarded while the test
  // swaps it.
  std::mutex answerLock;
  gg.Antworten[7] = [&](const TBytes&) {
    // `busy` is decremented on every request, so `busy` = 2 gives two busy replies and the third
    // request is answered.
    if (busy-- > 0) return TBlock(0xFFFFFFFFu).Bytes();
    std::lock_guard<std::mutex> g(answerLock);
    return answer;
  };
  TGGOLI2 li;
  ASSERT_TRUE(li.ClientConnect(job));
  auto sevens = [&] { return RequestsOf(gg, 7).size(); };
  auto setAnswer = [&](TBytes b) {
    std::lock_guard<std::mutex> g(answerLock);
    answer = std::move(b);
  };
  std::unique_ptr<TMessageBlockRead> reply;

  std::size_t before = sevens();
  // 2 busy replies + 1 answered = 3 requests of id 7.
  busy = 2;
  EXPECT_TRUE(li.SendenLeer(7, false));
  EXPECT_EQ(sevens() - before, 3u);

  before = sevens();
  busy = 2;
  ASSERT_TRUE(li.AnfrageLeer(7, reply, false));
  bool active = false;
  EXPECT_TRUE(reply->BooleanGet(active));
  EXPECT_TRUE(active);
  EXPECT_EQ(sevens() - before, 3u);

  // Busy five times: neither Senden nor Anfrage gets through.
  before = sevens();
  // With `busy` = 5 every one of the five sends is refused, so `CheckConnection` (which sends
  // message 7) fails after exactly 5 requests; `busy` ends at 0.
  busy = 5;
  EXPECT_FALSE(li.CheckConnection());
  EXPECT_EQ(sevens() - before, 5u);
  before = sevens();
  busy = 5;
  EXPECT_FALSE(li.AnfrageLeer(7, reply, false));
  // A failed `Anfrage` resets `reply` to null.
  EXPECT_FALSE(reply);
  EXPECT_EQ(sevens() - before, 5u);

  // A reply of another id fails at once.
  setAnswer(TBlock(8).Bytes());
  before = sevens();
  EXPECT_FALSE(li.SendenLeer(7, false));
  EXPECT_FALSE(li.AnfrageLeer(7, reply, false));
  EXPECT_EQ(sevens() - before, 2u);

  // A reply whose length field exceeds what arrived fails Anfrage at once.
  setAnswer(TBlock(7).Bool(true).WithLengthField(100));
  before = sevens();
  EXPECT_FALSE(li.AnfrageLeer(7, reply, false));
  EXPECT_FALSE(reply);
  EXPECT_EQ(sevens() - before, 1u);
  li.ClientEnd(false);

  // Without a connection nothing is sent.
  EXPECT_FALSE(li.SendenLeer(7, false));
  EXPECT_FALSE(li.AnfrageLeer(7, reply, false));
}

// `Version` asks the peer for message 5 and takes three numbers from the returned text.
TEST(GEOgraf, VersionTextIsTakenApart) {
  const UString job = UniqueJob("version");
  TSimGEOgraf gg(job);
  std::mutex lock;
  TBytes answer;
  // Returns whatever text `setText` set last, guarded because the reply is built on the peer's
  // thread.
  gg.Antworten[5] = [&](const TBytes&) {
    std::lock_guard<std::mutex> g(lock);
    return answer;
  };
  auto setText = [&](const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    answer = TBlock(5).Str(s).Bytes();
  };
  TGGOLI2 li;
  ASSERT_TRUE(li.ClientConnect(job));
  struct Case {
    std::string text;
    std::int32_t major, minor, build;
  };
  // The cases show that leading and repeated spaces are skipped, digits stop at the first
  // non-digit ("10a" gives 10), the build comes from a third dotted part or from a later number
  // (with or without parentheses), and a text without digits gives 0 for every part.
  const Case cases[] = {
      {"10.2 1234", 10, 2, 1234},
      {"  10.2   64-bit    1234 ", 10, 2, 1234},
      {"9.5.777 (32-Bit)", 9, 5, 777},
      {"11.0 (4321)", 11, 0, 4321},
      {"10a.3b x", 10, 3, 0},
      {"GEOgraf", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    setText(c.text);
    // Starting at -1 shows that `Version` writes every output, even when nothing could be read.
    std::int32_t a = -1, b = -1, d = -1;
    li.Version(a, b, d);
    EXPECT_EQ(a, c.major) << c.text;
    EXPECT_EQ(b, c.minor) << c.text;
    EXPECT_EQ(d, c.build) << c.text;
  }
  {
    std::lock_guard<std::mutex> g(lock);
    // A reply with no string field must still give zeros rather than leave the outputs unchanged.
    answer = TBlock(5).Bytes();  // no text at all
  }
  std::int32_t a = -1, b = -1, d = -1;
  li.Version(a, b, d);
  EXPECT_EQ(a + b + d, 0);

  // The properties ask once and keep the numbers.
  setText("7.1 55");
  const std::size_t before = RequestsOf(gg, 5).size();
  EXPECT_EQ(li.VersionMajor(), 7);
  setText("8.0 1");
  EXPECT_EQ(li.VersionMinor(), 1);
  EXPECT_EQ(li.Build(), 55);
  EXPECT_EQ(RequestsOf(gg, 5).size() - before, 1u);
  // The version request has no fields.
  EXPECT_EQ(RequestsOf(gg, 5).back(), TBlock(5).Bytes());
  li.ClientEnd(false);
}

// `AuswahlObjekt` sends 0x8000 and then blocks until the peer answers on the call-back pipe with a
// matching 0x8000 message.
TEST(GEOgraf, PickingAnObjectWaitsForTheCallbackAnswer) {
  const UString job = UniqueJob("pick");
  TSimGEOgraf gg(job);
  // How GEOgraf ends the selection: 0 object picked, 1 cancelled, 2 refused at once.
  std::atomic<int> mode{0};
  // The peer first accepts the request with true; the real result arrives later as a call-back.
  gg.Antworten[0x8000] = [&](const TBytes&) {
    // An immediate false reply means the peer refused, and nothing is waited for.
    if (mode == 2) return TBlock(0x8000).Bool(false).Bytes();
    // The mode is captured when the request arrives, so a later change of `mode` cannot affect an
    // answer that is already scheduled.
    gg.Spaeter([&, m = mode.load()] {
      // A focus message first (handed to the main thread while it waits), then an
      // unrelated message, then the answer.
      gg.Rueckruf(TBlock(17).Bool(true).Bytes());
      // An id that the waiting call does not expect; the wait must ignore it and go on.
      gg.Rueckruf(TBlock(999).Card(1).Bytes());
      if (m == 0) {
        gg.Rueckruf(TBlock(0x8000).Card(8).Objekt(4242, "Flurst\xFC" "ck 12", 4500000.5, 5600000.25)
                        .Str("DEBY0000F0000012").Bytes());
      } else {
        // Type 0 instead of an object record ends the selection without a result.
        gg.Rueckruf(TBlock(0x8000).Card(0).Bytes());
      }
    });
    return TBlock(0x8000).Bool(true).Bytes();
  };
  TGGOLI2 li;
  // A second request with call-back answers, started while the first one waits, is refused.
  std::vector<bool> nested;
  std::vector<std::thread::id> focusThread;
  li.OnSelectionFocus = [&](bool) {
    focusThread.push_back(std::this_thread::get_id());
    TMessageBlockWrite other(nullptr, 256, 0x8001);
    std::unique_ptr<TMessageBlockRead> answer;
    nested.push_back(li.AnfrageMitRueckmeldung(other, answer, 0));
    nested.push_back(li.AuswahlObjekt("", "", "") != nullptr);
  };
  ASSERT_TRUE(li.ClientConnect(job));

  // Strings are passed as raw single bytes; the request must carry type 8 followed by the three
  // strings in order.
  auto obj = li.AuswahlObjekt("Bitte w\xE4hlen", "AX_Flurstueck", "");
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->ID, 4242u);
  EXPECT_EQ(obj->sName, "Flurst\xFC" "ck 12");
  EXPECT_EQ(obj->eR, 4500000.5L);
  EXPECT_EQ(obj->iEbene, 13);
  EXPECT_EQ(obj->KeyFirst(), "DEBY0000F0000012");
  EXPECT_EQ(RequestsOf(gg, 0x8000).back(),
            TBlock(0x8000).Card(8).Str("Bitte w\xE4hlen").Str("AX_Flurstueck").Str("").Bytes());
  EXPECT_EQ(nested, (std::vector<bool>{false, false}));
  EXPECT_EQ(focusThread, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(RequestsOf(gg, 0x8001).size(), 0u);
  // After the wait ends, the connection's own lock is released and `Status` is back to 0.
  EXPECT_FALSE(li.OLILocked());
  EXPECT_EQ(li.Status(), 0u);

  mode = 1;  // the user ended the selection
  EXPECT_FALSE(li.AuswahlObjekt("", "", ""));
  EXPECT_FALSE(li.OLILocked());
  // With an immediate refusal the call must return quickly, well under the one-second bound.
  mode = 2;  // GEOgraf does not accept the request: no waiting
  const auto start = Clock::now();
  EXPECT_FALSE(li.AuswahlObjekt("", "", ""));
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(li.OLILocked());
  EXPECT_EQ(li.Status(), 0u);

  // While GEOgraf's interface is locked nothing is sent.
  li.OnSelectionFocus = nullptr;
  EXPECT_EQ(gg.Rueckruf(TBlock(10).Bool(true).Bytes()), TBlock(10).Bytes());
  EXPECT_TRUE(li.UILocked());
  const std::size_t before = RequestsOf(gg, 0x8000).size();
  // While the interface is locked, `AuswahlObjekt` fails without sending 0x8000 at all.
  EXPECT_FALSE(li.AuswahlObjekt("", "", ""));
  EXPECT_EQ(RequestsOf(gg, 0x8000).size(), before);
  li.ClientEnd(false);
}

// Checks which thread each handler runs on: interface events are handed to the main thread,
// element events run on the server thread.
TEST(GEOgraf, CallbacksRunOnTheirThreads) {
  const UString job = UniqueJob("threads");
  TSimGEOgraf gg(job);
  TGGOLI2 li;
  std::mutex lock;
  std::map<Cardinal, std::thread::id> where;
  auto note = [&](Cardinal id) {
    std::lock_guard<std::mutex> g(lock);
    where[id] = std::this_thread::get_id();
  };
  // Message 15 reaches the embedding host through `HostAnfrage`.
  struct Host : IGGOLIEmbedding {
    std::function<void()> fn;
    void HostAnfrage() override { fn(); }
  } host;
  host.fn = [&] { note(15); };
  UString programm, vorlage;
  li.SetEmbeddingInterface(&host);
  li.OnUILocked = [&](bool) { note(10); };
  li.OnSelectionFocus = [&](bool) { note(17); };
  li.OnLoadStateDone = [&](const UString& p, const UString& t) {
    programm = p;
    vorlage = t;
    note(37);
  };
  li.OnKlickPunkt = [&](std::unique_ptr<TGGOLI2_Punkt>&) { note(0x1100); };
  li.OnWerkzeug = [&](std::int32_t, bool) { note(0xA000); };
  li.OnElementMassenbearbeitung = [&](bool) { note(0x1201); };
  ASSERT_TRUE(li.ClientConnect(job));

  // Each pair is a call-back block and the exact reply expected; bulk editing (0x1201) echoes
  // true, the others return the bare id.
  const std::pair<TBytes, TBytes> messages[] = {
      {TBlock(10).Bool(false).Bytes(), TBlock(10).Bytes()},
      {TBlock(15).Bytes(), TBlock(15).Bytes()},
      {TBlock(17).Bool(true).Bytes(), TBlock(17).Bytes()},
      {TBlock(37).Str("Eignerbr\xFC" "cke").Str("Vorlage").Bytes(), TBlock(37).Bytes()},
      {TBlock(0x1100).Card(1).Punkt(5, "5", 1, 2).Bytes(), TBlock(0x1100).Bytes()},
      {TBlock(0xA000).Int(3).Bool(true).Bytes(), TBlock(0xA000).Bytes()},
      {TBlock(0x1201).Bool(true).Bytes(), TBlock(0x1201).Bool(true).Bytes()},
  };
  for (const auto& [in, out] : messages) {
    // The reply comes only after the event has run (synchronous hand-over).
    EXPECT_EQ(gg.Rueckruf(in), out) << MsgOf(in);
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(where.count(MsgOf(in)), 1u) << MsgOf(in);
  }
  const auto main = std::this_thread::get_id();
  // Ids 10, 15, 17 and 37 must have run on the test's main thread; the element events 0x1100,
  // 0xA000 and 0x1201 must not.
  for (Cardinal id : {10u, 15u, 17u, 37u}) EXPECT_EQ(where[id], main) << id;
  for (Cardinal id : {0x1100u, 0xA000u, 0x1201u}) EXPECT_NE(where[id], main) << id;
  // The byte 0xFC in the message arrives as U+00FC in the `UString`.
  EXPECT_EQ(programm, u"Eignerbr\u00FCcke");
  EXPECT_EQ(vorlage, u"Vorlage");

  // Without synchronisation the interface events stay on the server thread.
  li.SetThreadSynchronized(false);
  EXPECT_EQ(gg.Rueckruf(TBlock(10).Bool(true).Bytes()), TBlock(10).Bytes());
  EXPECT_NE(where[10], main);

  // State messages.
  EXPECT_EQ(gg.Rueckruf(TBlock(6).U64(0xFFFFFFFF00000042ull).Bytes()), TBlock(6).Bytes());
  EXPECT_EQ(li.GEOgrafWindow(), 0x42u);
  gg.Rueckruf(TBlock(7).Bool(false).Bytes());
  EXPECT_FALSE(li.AuftragAktiv());
  gg.Rueckruf(TBlock(13).Bool(false).Bytes());
  EXPECT_FALSE(li.Embedded());
  gg.Rueckruf(TBlock(4).Bool(false).Bytes());
  EXPECT_FALSE(li.ClientPipeAktiv());
  li.ClientEnd(false);
}

// When not embedded, `SelectionFocus` brings windows to the front (true: the peer's window, false:
// the own main window) and also sends message 16 with the flag; `AuftragLock` sends message 8.
TEST(GEOgraf, SelectionFocusAndJobLock) {
  const UString job = UniqueJob("focus");
  TSimGEOgraf gg(job);
  // Turns off embedding so that the window calls are made.
  gg.oEmbedded = false;
  TGGOLI2 li;
  TFakeUmgebung::State s;
  li.SetUmgebung(std::make_unique<TFakeUmgebung>(s));
  ASSERT_TRUE(li.ClientConnect(job));
  li.SelectionFocus(true);
  li.SelectionFocus(false);
  li.AuftragLock(true);
  EXPECT_EQ(s.vordergrund, std::vector<TGGWindowHandle>{0x9ABCDEF0u});
  EXPECT_EQ(s.iHauptfenster, 1);
  EXPECT_EQ(RequestsOf(gg, 16), (std::vector<TBytes>{TBlock(16).Bool(true).Bytes(), TBlock(16).Bool(false).Bytes()}));
  EXPECT_EQ(RequestsOf(gg, 8), std::vector<TBytes>{TBlock(8).Bool(true).Bytes()});

  // Embedded: no window comes to the front.
  EXPECT_EQ(gg.Rueckruf(TBlock(13).Bool(true).Bytes()), TBlock(13).Bytes());
  li.SelectionFocus(true);
  li.SelectionFocus(false);
  EXPECT_EQ(s.vordergrund.size(), 1u);
  EXPECT_EQ(s.iHauptfenster, 1);
  li.ClientEnd(false);
}

// `ClientEnd` releases the job lock with message 8 false; with true it also asks the peer to close
// with message 21 and polls its process until it stops.
TEST(GEOgraf, EndingTheConversation) {
  // GEOgraf stays open: the job lock is released and both pipes close.
  {
    const UString job = UniqueJob("end");
    TSimGEOgraf gg(job);
    TGGOLI2 li;
    ASSERT_TRUE(li.ClientConnect(job));
    const std::size_t before = gg.Anfragen().size();
    li.ClientEnd(false);
    const auto after = gg.Anfragen();
    // Exactly one request is added by ending: message 8 with false.
    EXPECT_EQ(std::vector<TBytes>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
              std::vector<TBytes>{TBlock(8).Bool(false).Bytes()});
    EXPECT_FALSE(li.Connected());
    EXPECT_FALSE(li.Server().IsOpen());
    EXPECT_FALSE(li.Client().Connected());
    // Ending clears the window handle and the embedded flag.
    EXPECT_EQ(li.GEOgrafWindow(), 0u);
    EXPECT_FALSE(li.Embedded());
    // The call-back pipe is gone.
    EXPECT_TRUE(gg.Rueckruf(TBlock(7).Bool(true).Bytes()).empty());
  }
  // GEOgraf is asked to close; its process ends on its own after a few polls.
  {
    const UString job = UniqueJob("close");
    TSimGEOgraf gg(job);
    TGGOLI2 li;
    TFakeUmgebung::State s;
    // The process reports running three times and then stops.
    s.iLaeuftNoch = 3;
    li.SetUmgebung(std::make_unique<TFakeUmgebung>(s));
    ASSERT_TRUE(li.ClientConnect(job));
    li.ClientEnd(true);
    // The process id is looked up from the peer's window handle.
    EXPECT_EQ(s.hGefragt, 0x9ABCDEF0u);
    // Three true answers plus the false one that ends polling = 4 queries; because the process
    // stopped by itself, it is never killed.
    EXPECT_EQ(s.iLaeuftGefragt, 4);
    EXPECT_EQ(s.iBeendet, 0);
    const auto ids = gg.AnfrageIds();
    ASSERT_GE(ids.size(), 2u);
    // The lock is released (8) before the close request (21), and these are the last two requests.
    EXPECT_EQ(std::vector<Cardinal>(ids.end() - 2, ids.end()), (std::vector<Cardinal>{8, 21}));
    EXPECT_EQ(gg.Anfragen().back(), TBlock(21).Bytes());
    EXPECT_FALSE(li.Connected());
  }
}

// Freeing the connection while a call-back waits for the main thread withdraws the
// hand-over instead of waiting for a main thread that is busy freeing it.
TEST(GEOgraf, ClosingWithdrawsAPendingHandOver) {
  // Destroying the connection while a call-back waits for the main thread must withdraw the
  // hand-over instead of waiting for it.
  const UString job = UniqueJob("withdraw");
  TSimGEOgraf gg(job);
  std::atomic<bool> ran{false};
  auto li = std::make_unique<TGGOLI2>();
  li->OnUILocked = [&](bool) { ran = true; };
  ASSERT_TRUE(li->ClientConnect(job));
  // A non-empty start value, so an empty reply afterwards shows that the call-back got no answer.
  TBytes reply{1};
  std::thread t([&] { reply = gg.Rueckruf(TBlock(10).Bool(true).Bytes()); });
  // The dispatch descriptor becomes readable once a hand-over is queued for the main thread.
  pollfd p{DispatchWaitFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);  // the hand-over waits for the main thread
  // The state flag is already set before the hand-over runs; only the event is pending.
  EXPECT_TRUE(li->UILocked());
  const auto start = Clock::now();
  // Destroys the connection while the hand-over is still queued; this must finish within two
  // seconds.
  li.reset();
  EXPECT_LT(MsSince(start), 2000);
  t.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(reply.empty());
  // The withdrawn hand-over leaves nothing behind in the dispatch queue.
  EXPECT_FALSE(DispatchRunOne());  // nothing left behind for the main thread
}
