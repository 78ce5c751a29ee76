// Test helpers for the GEOgraf connection: a block builder that lays fields out on its own
// (so that the program's blocks are checked against an independent layout), and a
// stand-in for GEOgraf that serves the job's client pipe and calls the program back.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/qvtnamedpipe.h"
#include "datasources/geograf.h"

using TBytes = std::vector<Byte>;

// A message block built field by field: little-endian, each field aligned to its own size
// from the block's start, gaps zero.
class TBlock {
 public:
  explicit TBlock(Cardinal uiMsg) : b(8, 0) {
    Put32(4, uiMsg);
    Fix();
  }
  TBlock& Bool(bool v) {
    b.push_back(v ? 1 : 0);
    return Fix();
  }
  TBlock& Card(Cardinal v) {
    Align(4);
    const std::size_t at = b.size();
    b.resize(at + 4);
    Put32(at, v);
    return Fix();
  }
  TBlock& Int(std::int32_t v) { return Card(static_cast<Cardinal>(v)); }
  TBlock& U64(std::uint64_t v) {
    Align(8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<Byte>(v >> (8 * i)));
    return Fix();
  }
  TBlock& Dbl(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return U64(bits);
  }
  TBlock& Str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return Fix();
  }
  // A point record without keys.
  TBlock& Punkt(Cardinal id, const std::string& nr, double r, double h) {
    return Card(id).Str(nr).Bool(true).Card(3).Dbl(r).Dbl(h).Dbl(0.5).Int(1).Int(2).Int(3).Int(4).Int(5).Dbl(0.25)
        .Dbl(1.5).Bool(false).Card(0);
  }
  // An object record (keys follow as strings).
  TBlock& Objekt(Cardinal id, const std::string& name, double r, double h) {
    return Card(id).Str(name).Bool(true).Dbl(r).Dbl(h).Int(11).Int(12).Int(13);
  }
  const TBytes& Bytes() const { return b; }
  // The length field set to another value than the block's size.
  TBytes WithLengthField(Cardinal n) const {
    TBytes c = b;
    for (int i = 0; i < 4; ++i) c[i] = static_cast<Byte>(n >> (8 * i));
    return c;
  }

 private:
  void Align(std::size_t a) {
    while (b.size() % a != 0) b.push_back(0);
  }
  void Put32(std::size_t at, Cardinal v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<Byte>(v >> (8 * i));
  }
  TBlock& Fix() {
    Put32(0, static_cast<Cardinal>(b.size()));
    return *this;
  }
  TBytes b;
};

inline TBytes BlockBytes(const TQVTMessageBlockWrite& w) { return TBytes(w.Data(), w.Data() + w.Length()); }

inline Cardinal MsgOf(const TBytes& b) {
  return b.size() < 8 ? 0 : static_cast<Cardinal>(b[4] | b[5] << 8 | b[6] << 16 | static_cast<Cardinal>(b[7]) << 24);
}

inline UString UniqueJob(const char* what) {
  static int counter = 0;
  return Utf8ToUString("C:\\Jobs\\gg-test " + std::to_string(getpid()) + " " + what + " " + std::to_string(++counter) +
                       ".ggj");
}

// GEOgraf as far as the tests need it. The client pipe of the job answers every request on
// the pipe server's thread: by a handler set in Antworten when there is one, else as a
// willing GEOgraf does (handshake values below, echo for the rest). On request 4 it connects
// to the program's call-back pipe and reports there with message 4.
class TSimGEOgraf {
 public:
  using TAntwort = std::function<TBytes(const TBytes& request)>;

  explicit TSimGEOgraf(const UString& sAuftrag)
      : sRueckrufName(Utf8ToUString("gg-callback-" + std::to_string(getpid()) + "-" +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
    server.SetPipeName(TGGOLI2::PipenameBilden(sAuftrag));
    server.SetOnReceive([this](TQVTNamedPipeServer*, const void* data, Cardinal len, void* reply, Cardinal cap,
                               Cardinal& replyLen) {
      const TBytes request(static_cast<const Byte*>(data), static_cast<const Byte*>(data) + len);
      TBytes answer = Answer(request);
      if (answer.size() > cap) return;
      std::memcpy(reply, answer.data(), answer.size());
      replyLen = static_cast<Cardinal>(answer.size());
    });
    server.Open();
  }

  ~TSimGEOgraf() {
    for (auto& t : later) t.join();
    callback.Disconnect();
    server.Close();
  }

  // Sends a block on the call-back pipe and returns the reply (empty when none came). On
  // the main thread the wait runs the program's hand-overs to it.
  TBytes Rueckruf(const TBytes& block) {
    std::lock_guard<std::mutex> g(callbackLock);
    if (!callback.Connected()) {
      callback.SetPipeName(sRueckrufName);
      if (!callback.Connect()) return TBytes();
    }
    TBytes reply(10240);
    Cardinal got = 0;
    if (!callback.Transaction(true, block.data(), static_cast<Cardinal>(block.size()), reply.data(), 10240, got)) {
      return TBytes();
    }
    reply.resize(got);
    return reply;
  }

  // Runs fn on a thread of its own after a short pause (GEOgraf answering later).
  void Spaeter(std::function<void()> fn) {
    later.emplace_back([fn = std::move(fn)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      fn();
    });
  }

  std::vector<TBytes> Anfragen() {
    std::lock_guard<std::mutex> g(lock);
    return requests;
  }
  std::vector<Cardinal> AnfrageIds() {
    std::vector<Cardinal> ids;
    for (const auto& r : Anfragen()) ids.push_back(MsgOf(r));
    return ids;
  }

  // Handshake values.
  Cardinal uiProtokoll = 26;
  Cardinal uiZweite = 1;
  UString sRueckrufName;
  bool oRueckrufAnnehmen = true;  // the Boolean of the reply to request 4
  bool oRueckrufMelden = true;    // message 4 on the call-back pipe
  std::uint64_t hFenster = 0x123456789ABCDEF0ull;
  bool oEmbedded = true;
  bool oAuftragAktiv = true;
  bool oUILocked = false;
  std::string sVersion = "10.2 1234";
  std::map<Cardinal, TAntwort> Antworten;  // set before the program connects

 private:
  TBytes Answer(const TBytes& request) {
    const Cardinal id = MsgOf(request);
    {
      std::lock_guard<std::mutex> g(lock);
      requests.push_back(request);
    }
    auto custom = Antworten.find(id);
    if (custom != Antworten.end()) return custom->second(request);
    switch (id) {
      case 1:
        return TBlock(1).Card(uiProtokoll).Card(uiZweite).Bytes();
      case 3:
        return TBlock(3).Str(UStringToUtf8(sRueckrufName)).Bytes();
      case 4:
        if (oRueckrufMelden) Rueckruf(TBlock(4).Bool(true).Bytes());
        return TBlock(4).Bool(oRueckrufAnnehmen).Bytes();
      case 5:
        return TBlock(5).Str(sVersion).Bytes();
      case 6:
        return TBlock(6).U64(hFenster).Bytes();
      case 7:
        return TBlock(7).Bool(oAuftragAktiv).Bytes();
      case 10:
        return TBlock(10).Bool(oUILocked).Bytes();
      case 13:
        return TBlock(13).Bool(oEmbedded).Bytes();
      default:
        return TBlock(id).Bytes();
    }
  }

  TQVTNamedPipeServer server;
  TQVTNamedPipeClient callback;
  std::mutex callbackLock;
  std::mutex lock;
  std::vector<TBytes> requests;
  std::vector<std::thread> later;
};
