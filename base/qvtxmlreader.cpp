// Reading the text form into a TQVTXML document: a small scanner over a block buffer,
// lenient where the program's partners are, building every text once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/qvtblockvorrat.h"
#include "base/qvtstreams.h"
#include "base/qvttextroutines.h"
#include "base/qvtxml.h"
#include "platform/process.h"
#include "platform/threadpool.h"

namespace {

// The elements and attributes the reader builds come from stores of blocks of their size:
// a document read holds millions of them and keeps them until it goes. Elements made
// otherwise (copies, new children) stay ordinary heap blocks, so that memory freed by them
// goes back to the heap for anything.
template <class T>
class TGelesen final : public T {
 public:
  using T::T;
  static void* operator new(std::size_t n) { return QVTBlockHolen<sizeof(TGelesen)>(n); }
  static void operator delete(void* p, std::size_t n) noexcept { QVTBlockZurueckgeben<sizeof(TGelesen)>(p, n); }
};
static_assert(sizeof(TGelesen<TQVTXMLElement>) == sizeof(TQVTXMLElement));
static_assert(sizeof(TGelesen<TQVTXMLAttribut>) == sizeof(TQVTXMLAttribut));

inline bool IsWs(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that end a plain run in a text segment: whitespace and "&".
struct SpecialTable {
  bool t[256] = {};
  constexpr SpecialTable() {
    t[static_cast<unsigned char>(' ')] = true;
    t[static_cast<unsigned char>('\t')] = true;
    t[static_cast<unsigned char>('\n')] = true;
    t[static_cast<unsigned char>('\r')] = true;
    t[static_cast<unsigned char>('&')] = true;
  }
};
constexpr SpecialTable kSpecial;

// Bytes that matter while a token is measured: whitespace and quotes.
struct TokenTable {
  bool t[256] = {};
  constexpr TokenTable() {
    for (const char c : {' ', '\t', '\n', '\r', '"', '\''}) t[static_cast<unsigned char>(c)] = true;
  }
};
constexpr TokenTable kTokenEnde;

void AppendUtf8(RawBytes& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The character of an entity (the text between "&" and ";"), appended to out in the
// output's encoding; False when the entity is not one the reader decodes.
bool DecodeEntity(std::string_view ent, bool utf8, RawBytes& out) {
  if (ent == "amp") { out += '&'; return true; }
  if (ent == "lt") { out += '<'; return true; }
  if (ent == "gt") { out += '>'; return true; }
  if (ent == "quot") { out += '"'; return true; }
  if (ent == "apos") { out += '\''; return true; }
  if (ent.size() < 2 || ent[0] != '#') return false;
  unsigned cp = 0;
  std::size_t i = 1;
  const bool hex = ent[1] == 'x' || ent[1] == 'X';
  if (hex) ++i;
  if (i >= ent.size()) return false;
  for (; i < ent.size(); ++i) {
    const char c = ent[i];
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    cp = cp * (hex ? 16 : 10) + d;
    if (cp > 0x10FFFF) return false;
  }
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (utf8) {
    AppendUtf8(out, cp);
  } else {
    out += static_cast<char>(cp < 0x10000 ? UnicodeCharToWin1252(static_cast<char16_t>(cp)) : 0xBF);
  }
  return true;
}

// The whitespace rule: entities decoded, whitespace kept, trimmed or collapsed by mode.
// Characters produced by entities count as non-whitespace.
void Unescape(const char* s, std::size_t n, TQVTXMLWhiteSpaces ws, bool utf8, RawBytes& out) {
  if (n == 0) {
    out.clear();
    return;
  }
  std::size_t i = 0;
  while (i < n && !kSpecial.t[static_cast<unsigned char>(s[i])]) ++i;
  // Nothing to change: no special byte, or all whitespace kept and no entity.
  if (i == n || (ws == qvtxwsPreserveComplete && std::memchr(s + i, '&', n - i) == nullptr)) {
    out.assign(s, n);
    return;
  }
  out.clear();
  out.reserve(n);
  out.append(s, i);
  bool any = i > 0;  // something non-white was produced
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsWs(c)) {
      const std::size_t runStart = i;
      while (i < n && IsWs(static_cast<unsigned char>(s[i]))) ++i;
      const bool trailing = i == n;
      if (ws == qvtxwsPreserveComplete) {
        out.append(s + runStart, i - runStart);
      } else if (any && !trailing) {
        if (ws == qvtxwsDefault) {
          out += ' ';
        } else {
          out.append(s + runStart, i - runStart);
        }
      }
      continue;
    }
    if (c == '&') {
      const void* semi = std::memchr(s + i + 1, ';', n - i - 1);
      const std::size_t end = semi ? static_cast<std::size_t>(static_cast<const char*>(semi) - s) : n;
      if (!DecodeEntity(std::string_view(s + i + 1, end - i - 1), utf8, out)) {
        out.append(s + i, (semi ? end + 1 : end) - i);
      }
      i = semi ? end + 1 : end;
      any = true;
      continue;
    }
    const std::size_t start = i;
    while (i < n && !kSpecial.t[static_cast<unsigned char>(s[i])]) ++i;
    out.append(s + start, i - start);
    any = true;
  }
}

RawBytes TrimCtl(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return RawBytes(s.substr(a, b - a));
}

RawBytes TrimWs(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && IsWs(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && IsWs(static_cast<unsigned char>(s[b - 1]))) --b;
  return RawBytes(s.substr(a, b - a));
}

bool HasHighBytes(const char* p, std::size_t n) {
  // eight bytes at a time, then the rest
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w & 0x8080808080808080ULL) != 0) return true;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80) return true;
  }
  return false;
}

bool EqualNoCase(std::string_view a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Length of the token at the front of s: up to a tab, line feed, carriage return or
// blank that stands outside quotes.
std::size_t TokenLength(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // plain bytes, and a quoted part up to its closing quote, are passed over in one go
    while (i < s.size() && !kTokenEnde.t[static_cast<unsigned char>(s[i])]) ++i;
    if (i == s.size()) break;
    const char c = s[i];
    if (IsWs(static_cast<unsigned char>(c))) return i;
    const std::size_t close = s.find(c, i + 1);
    if (close == std::string_view::npos) break;
    i = close + 1;
  }
  return s.size();
}

// The content of the first quoted part of s; empty when there is none.
std::string_view FirstQuoted(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"' || s[i] == '\'') {
      const std::size_t close = s.find(s[i], i + 1);
      return s.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
    }
  }
  return {};
}

std::string_view SkipWs(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsWs(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

}  // namespace

class TQVTXMLReader;

// A later piece of a large file, read on a thread of its own while the reader before it
// reads up to where the piece starts.
//
// The reader of the first piece notes the open elements at a point where they take one
// child after the other of the same name (the object list of a document), and the piece
// begins at the first start tag of that name from a point in the file on. Its reader
// starts with stand-ins for the open elements, in the same namespace scopes. When the
// reader before it gets exactly to that start tag, between two tokens, with the same
// elements open, the piece was read as it would have been in one go: what its stand-ins
// took is moved over to the open elements, and the reader is done. Anything the piece
// cannot take alone (an instruction, a text or end tag that would change an open element,
// a namespace the registry does not know yet, a second root, an error) drops the piece;
// so does a start that lies inside a comment, section or tag. The reader before it then
// goes on by itself.
struct TQVTXMLTeil {
  static constexpr std::int64_t kOffen = -1;   // the start is still looked for
  static constexpr std::int64_t kKeiner = -2;  // there is none
  enum { kLaeuft, kGut, kVerworfen };

  ~TQVTXMLTeil();

  std::int64_t liSuchAb = 0;
  std::atomic<std::int64_t> liStart{kOffen};
  std::atomic<int> iStand{kLaeuft};
  std::atomic<bool> oAbbrechen{false};
  std::atomic<std::int64_t> liGelesen{0};
  std::atomic<bool> oUebernommen{false};  // its reading went into the document
  std::unique_ptr<TFileStream> obStrom;
  std::unique_ptr<TQVTXMLReader> obLeser;
  std::unique_ptr<TQVTXMLElement> obWurzel;  // stand-in of the root; the others below it
  TQVTXMLTeil* naechster = nullptr;
  std::thread faden;
};

class TQVTXMLReader {
 public:
  TQVTXMLReader(TQVTXML& doc, TStream* stream, const TQVTXMLReadblockCallback& pf, void* pfData, int count)
      : doc_(doc), stream_(stream), pf_(pf), pfData_(pfData), pfCount_(count), ns_(doc.obNamespaceList) {
    buf_.resize(kBlock + kSlack);
    utf8_ = doc.tFormatParameter.Encoding == qvtxeUTF8;
    ws_ = doc.tFormatParameter.WhiteSpaces;
    liAnfang_ = stream->GetPosition();
    if (doc.liTeilenAb > 0) {
      if (auto* datei = dynamic_cast<TFileStream*>(stream)) {
        const std::int64_t groesse = datei->GetSize();
        if (groesse - liAnfang_ >= doc.liTeilenAb) {
          sDatei_ = datei->FileName();
          liEnde_ = groesse;
        }
      }
    }
    geteilt_ = sDatei_.empty();
  }
  ~TQVTXMLReader() {
    if (!teile_.empty()) TeileAbbrechen(teile_.front().get());
    TeileBeenden();
  }
  TQVTXMLReader(const TQVTXMLReader&) = delete;
  TQVTXMLReader& operator=(const TQVTXMLReader&) = delete;

  bool Run();

 private:
  // The reader of a later piece, made by the reader of the first from its state.
  TQVTXMLReader(TQVTXMLReader& vorlage, TQVTXMLTeil& teil, const std::vector<TQVTXMLElement*>& pfad);
  static void TeilLesen(TQVTXMLTeil& teil, const RawBytes& muster);

  // The byte offset in the stream of the next byte to read.
  std::int64_t Position() const {
    return liAnfang_ + bytesRead_ - static_cast<std::int64_t>(end_ - pos_);
  }
  // Starts the later pieces where the open elements repeat a child of the name of the one
  // just closed (given as the text has it); at most once.
  void TeilenPruefen(std::string_view rawName);
  // At the offset where the next piece starts: True when its reading was taken over and
  // this reader is done; False to read on alone.
  bool AmHalt();
  // Waits for the piece t until fertig gives True, letting the progress through. False when
  // the own piece is dropped meanwhile: then t and the pieces after it are dropped as well.
  bool Warten(TQVTXMLTeil* t, const std::function<bool()>& fertig);
  // Drops the pieces from t on (they stop soon).
  static void TeileAbbrechen(TQVTXMLTeil* t) {
    for (; t != nullptr; t = t->naechster) t->oAbbrechen.store(true, std::memory_order_relaxed);
  }
  void TeileBeenden();
  // Leaves the piece as one it cannot read alone.
  void Aussteigen() {
    ausgestiegen_ = true;
    ok_ = false;
  }
  bool AnStellvertreter() const {
    return teil_ != nullptr && depth_ >= 1 && static_cast<std::size_t>(depth_) <= pfad_.size() &&
           current_ == pfad_[static_cast<std::size_t>(depth_ - 1)];
  }
  // Before a namespace declaration: a piece leaves when the registry would change, the
  // first reader drops the pieces then (they read the registry).
  bool NamespaceZulassen(const RawBytes& uri, const RawBytes& prefix) {
    if (!doc_.obNamespaceList->AddAendert(uri, prefix)) return true;
    if (teil_ != nullptr) {
      Aussteigen();
      return false;
    }
    TeileStoppen();
    return true;
  }
  // The first reader: drops every piece and waits for their threads.
  void TeileStoppen() {
    if (teile_.empty()) return;
    TeileAbbrechen(teile_.front().get());
    TeileBeenden();
    naechster_ = nullptr;
    liHalt_ = kNie;
  }

  static constexpr std::int64_t kNie = std::numeric_limits<std::int64_t>::max();

  static constexpr std::size_t kBlock = 10235;
  static constexpr std::size_t kSlack = 64;

  // Reads the next block behind the unread bytes; False at the end of the stream.
  bool Fill() {
    if (eof_) return false;
    if (teil_ != nullptr) {
      if ((blockCount_ & 15) == 0) FadenHeapVorhalten(juengst_, true);
      teil_->liGelesen.store(bytesRead_, std::memory_order_relaxed);
      if (teil_->oAbbrechen.load(std::memory_order_relaxed)) {
        Aussteigen();
        eof_ = true;
        return false;
      }
    }
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    if (++blockCount_ > pfCount_ && pf_ && teil_ == nullptr) {
      blockCount_ = 0;
      pf_(GelesenGesamt(), pfData_);
    }
    const std::int64_t n = stream_->Read(buf_.data() + end_, static_cast<std::int64_t>(kBlock));
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    bytesRead_ += n;
    return true;
  }
  // At least n bytes ahead (fewer only at the end of the stream); n is at most kSlack.
  std::size_t Ensure(std::size_t n) {
    while (end_ - pos_ < n && Fill()) {
    }
    return end_ - pos_;
  }
  int Peek() {
    if (pos_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_]);
  }
  bool At(const char* s, std::size_t n) {
    return Ensure(n) >= n && std::memcmp(buf_.data() + pos_, s, n) == 0;
  }
  // Collects the bytes up to term (consumed) into out; at the end of the stream the rest.
  void ReadUntil(const char* term, std::size_t n, RawBytes& out);

  void ProcessingInstruction();
  void Cdata();
  void Comment();
  void Tag();
  void TagText(std::string_view tag);
  void Text();

  std::string_view NameAnsi(std::string_view name) {
    if (!utf8_ || !HasHighBytes(name.data(), name.size())) return name;
    nameConv_ = UTF8ToWin1252(RawBytes(name));
    return nameConv_;
  }
  void SetValue(TQVTByteString& v, const RawBytes& text) {
    if (utf8_) {
      v.UTF8StringSet(text);
    } else {
      v.AnsiStringSet(text);
    }
  }

  // The bytes read so far by this reader and the pieces.
  std::int64_t GelesenGesamt() const {
    std::int64_t n = bytesRead_;
    for (const auto& t : teile_) n += t->liGelesen.load(std::memory_order_relaxed);
    return n;
  }

  TQVTXML& doc_;
  TStream* stream_;
  std::int64_t liAnfang_ = 0;  // the stream's offset where reading began
  // Pieces: set where this reader may start them (the file's name and size).
  UString sDatei_;
  std::int64_t liEnde_ = 0;
  bool geteilt_ = true;  // tried once, or not to be tried
  std::vector<std::unique_ptr<TQVTXMLTeil>> teile_;  // the first reader's
  TQVTXMLTeil* teil_ = nullptr;       // the piece this reader reads; nullptr for the first
  TQVTXMLTeil* naechster_ = nullptr;  // the piece after it
  bool haltOffen_ = false;            // its start is not known yet
  std::int64_t liHalt_ = kNie;        // where it starts (while not known: where it is looked for)
  // The open elements at the piece's start: the document's for the first reader, the
  // stand-ins for a piece's.
  std::vector<TQVTXMLElement*> pfad_;
  bool ausgestiegen_ = false;
  const void* juengst_ = nullptr;  // the element made last
  std::vector<std::int64_t> anfang_;  // where the open elements began, until pieces are tried
  const TQVTXMLReadblockCallback& pf_;
  void* pfData_;
  int pfCount_;
  int blockCount_ = 0;
  std::int64_t bytesRead_ = 0;

  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;

  bool utf8_;
  TQVTXMLWhiteSpaces ws_;
  bool ok_ = true;
  int depth_ = 0;
  TQVTXMLElement* current_ = nullptr;
  TQVTXMLElementStack parents_;
  // Whitespace-only text of the open elements (index depth - 1) while their value is still
  // empty, kept aside in the complete-preserve mode: it becomes the value of an element
  // that ends without children, or is put in front of the first real text, and is dropped
  // for an element with children (which would lose it on closing anyway). This spares every
  // parent element a value buffer for its indentation.
  std::vector<RawBytes> pendingWs_;
  void PendingFlush(TQVTXMLElement* e, int depth) {
    RawBytes& p = pendingWs_[static_cast<std::size_t>(depth - 1)];
    if (p.empty()) return;
    if (utf8_) {
      e->tValue.UTF8StringAppend(p);
    } else {
      e->tValue.AnsiStringAppend(p);
    }
    p.clear();
  }
  std::vector<TQVTXMLElement*> open_;
  TQVTXMLNamespaceStack ns_;
  // The element whose value the last CDATA section set; a CDATA section right after it
  // appends (a value holding "]]>" is written as several sections).
  TQVTXMLElement* cdataElement_ = nullptr;
  bool lastWasCdata_ = false;

  // The internal names of the text names read so far, for elements (default namespace
  // applied) and attributes. They hold while the declarations in scope stay the same and
  // are dropped whenever a declaration comes or goes.
  // Open addressing over slots that carry the full hash; the slots keep their text buffers
  // when the cache is emptied.
  class TNameCache {
   public:
    const TQVTXMLName* Find(std::string_view text, std::uint64_t h) const {
      if (slots_.empty()) return nullptr;
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
        const Slot& e = slots_[i];
        if (!e.used) return nullptr;
        if (e.h == h && std::string_view(e.text) == text) return &e.name;
      }
    }
    // Only for a text not in the cache; the reference holds until the next Add.
    const TQVTXMLName& Add(std::string_view text, std::uint64_t h, const RawBytes& internal) {
      if ((count_ + 1) * 2 > slots_.size()) Grow();
      const std::size_t mask = slots_.size() - 1;
      std::size_t i = static_cast<std::size_t>(h) & mask;
      while (slots_[i].used) i = (i + 1) & mask;
      Slot& e = slots_[i];
      e.text.assign(text);
      e.name = internal;
      e.h = h;
      e.used = true;
      ++count_;
      return e.name;
    }
    void Clear() {
      if (count_ == 0) return;
      if (slots_.size() > kKeep) {
        slots_.clear();
        slots_.shrink_to_fit();
      } else {
        for (Slot& e : slots_) e.used = false;
      }
      count_ = 0;
    }

   private:
    static constexpr std::size_t kKeep = 1024;  // larger tables are given back when emptied
    struct Slot {
      std::uint64_t h = 0;
      bool used = false;
      RawBytes text;
      TQVTXMLName name;
    };
    void Grow() {
      std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
      old.swap(slots_);
      const std::size_t mask = slots_.size() - 1;
      for (Slot& e : old) {
        if (!e.used) continue;
        std::size_t i = static_cast<std::size_t>(e.h) & mask;
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i] = std::move(e);
      }
    }
    std::vector<Slot> slots_;  // a power of two, at most half used
    std::size_t count_ = 0;
  };
  TNameCache elementNames_, attributeNames_;
  const TQVTXMLName& InternalName(std::string_view text, bool element) {
    TNameCache& cache = element ? elementNames_ : attributeNames_;
    const std::uint64_t h = TextHash64(text);
    if (const TQVTXMLName* n = cache.Find(text, h)) return *n;
    ns_.NameInternTo(text.data(), text.size(), element, name_);
    return cache.Add(text, h, name_);
  }
  void NamesForget() {
    elementNames_.Clear();
    attributeNames_.Clear();
  }

  RawBytes token_, text_, value_, name_, nameConv_;
  struct PendingAttribute {
    RawBytes name, value;
  };
  std::vector<PendingAttribute> attrs_;
  std::unordered_map<RawBytes, TQVTXMLAttribut*> attrIndex_;
  std::size_t attrCount_ = 0;
};

void TQVTXMLReader::ReadUntil(const char* term, std::size_t n, RawBytes& out) {
  out.clear();
  for (;;) {
    const char* base = buf_.data();
    const void* hit = pos_ < end_ ? std::memchr(base + pos_, term[0], end_ - pos_) : nullptr;
    if (hit == nullptr) {
      out.append(base + pos_, end_ - pos_);
      pos_ = end_;
      if (!Fill()) return;
      continue;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    out.append(base + pos_, at - pos_);
    pos_ = at;
    if (Ensure(n) < n) {  // the end of the stream comes first
      out.append(buf_.data() + pos_, end_ - pos_);
      pos_ = end_;
      return;
    }
    if (std::memcmp(buf_.data() + pos_, term, n) == 0) {
      pos_ += n;
      return;
    }
    out += buf_[pos_++];
  }
}

bool TQVTXMLReader::Run() {
  for (;;) {
    if (!ok_) break;
    if (Position() >= liHalt_ && AmHalt()) break;
    const int c = Peek();
    if (c <= 0) break;  // end of the text or a NUL byte
    if (c != '<') {
      Text();
      continue;
    }
    Ensure(9);
    const char* p = buf_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    if (avail >= 2 && p[1] == '?') {
      pos_ += 2;
      lastWasCdata_ = false;
      ProcessingInstruction();
    } else if (avail >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
      pos_ += 9;
      Cdata();
    } else if (avail >= 4 && std::memcmp(p, "<!--", 4) == 0) {
      pos_ += 4;
      lastWasCdata_ = false;
      Comment();
    } else if (avail >= 2 && p[1] == '!') {
      pos_ += 2;  // what follows is read as text
      lastWasCdata_ = false;
    } else {
      pos_ += 1;
      lastWasCdata_ = false;
      Tag();
    }
  }
  // Elements still open keep their text and children as read so far.
  for (std::size_t d = open_.size(); d > 0; --d) {
    PendingFlush(open_[d - 1], static_cast<int>(d));
    open_[d - 1]->ListsTrim();
  }
  TeileStoppen();
  for (const auto& t : teile_) doc_.iTeileGelesen += t->oUebernommen.load(std::memory_order_relaxed) ? 1 : 0;
  return ok_ && depth_ == 0;
}

bool TQVTXMLReader::Warten(TQVTXMLTeil* t, const std::function<bool()>& fertig) {
  for (int i = 1; !fertig(); ++i) {
    if (teil_ != nullptr && teil_->oAbbrechen.load(std::memory_order_relaxed)) {
      TeileAbbrechen(t);
      Aussteigen();
      return false;
    }
    if (teil_ == nullptr && pf_ && i % 20 == 0) pf_(GelesenGesamt(), pfData_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TQVTXMLReader::TeilenPruefen(std::string_view rawName) {
  // An object list: an open element near the root, already long, whose last children,
  // eight of them, share one name. Lists inside objects lie deeper or are short.
  constexpr int kGleiche = 8;
  constexpr int kTiefe = 4;
  if (depth_ > kTiefe) return;
  const std::int64_t spanne = std::min<std::int64_t>(std::int64_t{256} << 10, doc_.liTeilenAb / 64);
  if (Position() - anfang_[static_cast<std::size_t>(depth_ - 1)] < spanne) return;
  const int n = current_->GetChildCount();
  if (n < kGleiche) return;
  const TQVTXMLName& name = current_->GetChild(n - 1)->sElementName;
  for (int i = n - kGleiche; i < n - 1; ++i)
    if (!(current_->GetChild(i)->sElementName == name)) return;
  geteilt_ = true;
  anfang_ = {};
  if (rawName.empty() || static_cast<std::size_t>(ns_.GetCount()) != open_.size()) return;

  const std::int64_t ab = Position();
  const int teile = doc_.TeileFuer(liEnde_ - ab);
  if (teile < 2) return;

  const RawBytes muster = "<" + RawBytes(rawName);
  try {
    for (int k = 1; k < teile; ++k) {
      auto t = std::make_unique<TQVTXMLTeil>();
      t->liSuchAb = ab + (liEnde_ - ab) / teile * k;
      t->obStrom = std::make_unique<TFileStream>(sDatei_, static_cast<Word>(fmOpenRead | fmShareDenyNone));
      // The stand-ins, each the first child of the one before, the last with an empty
      // first child: they close like the elements they stand for, which have children.
      t->obWurzel = std::make_unique<TQVTXMLElement>(open_.front()->sElementName);
      std::vector<TQVTXMLElement*> pfad{t->obWurzel.get()};
      for (std::size_t d = 1; d < open_.size(); ++d) {
        pfad.back()->ChildAdd(std::make_unique<TQVTXMLElement>(open_[d]->sElementName));
        pfad.push_back(pfad.back()->GetChild(0));
      }
      pfad.back()->ChildAdd(std::make_unique<TQVTXMLElement>());
      t->obLeser.reset(new TQVTXMLReader(*this, *t, pfad));
      if (!teile_.empty()) teile_.back()->naechster = t.get();
      teile_.push_back(std::move(t));
    }
    for (auto& t : teile_) {
      TQVTXMLTeil* teil = t.get();
      TQVTXMLReader& leser = *teil->obLeser;
      leser.naechster_ = teil->naechster;
      leser.haltOffen_ = teil->naechster != nullptr;
      if (leser.haltOffen_) leser.liHalt_ = teil->naechster->liSuchAb;
      teil->faden = std::thread([teil, muster] { TeilLesen(*teil, muster); });
    }
  } catch (...) {
    TeileStoppen();
    teile_.clear();
    return;
  }
  pfad_ = open_;
  naechster_ = teile_.front().get();
  haltOffen_ = true;
  liHalt_ = naechster_->liSuchAb;
}

TQVTXMLReader::TQVTXMLReader(TQVTXMLReader& vorlage, TQVTXMLTeil& teil, const std::vector<TQVTXMLElement*>& pfad)
    : doc_(vorlage.doc_),
      stream_(teil.obStrom.get()),
      pf_(vorlage.pf_),
      pfData_(nullptr),
      pfCount_(0),
      ns_(vorlage.doc_.obNamespaceList) {
  buf_.resize(kBlock + kSlack);
  utf8_ = vorlage.utf8_;
  ws_ = vorlage.ws_;
  teil_ = &teil;
  pfad_ = pfad;
  ns_.Nachbilden(vorlage.ns_, pfad);
  open_ = pfad;
  for (std::size_t d = 0; d + 1 < pfad.size(); ++d) parents_.Push(pfad[d]);
  current_ = pfad.back();
  depth_ = static_cast<int>(pfad.size());
  pendingWs_.resize(pfad.size());
}

void TQVTXMLReader::TeilLesen(TQVTXMLTeil& teil, const RawBytes& muster) {
  int stand = TQVTXMLTeil::kVerworfen;
  std::int64_t start = TQVTXMLTeil::kKeiner;
  try {
    // The start: the first start tag of the name from liSuchAb on.
    TStream& strom = *teil.obStrom;
    strom.SetPosition(teil.liSuchAb);
    std::vector<char> puffer;
    std::size_t voll = 0;
    std::int64_t basis = teil.liSuchAb;
    constexpr std::size_t kLesen = std::size_t{64} << 10;
    while (start == TQVTXMLTeil::kKeiner && !teil.oAbbrechen.load(std::memory_order_relaxed)) {
      puffer.resize(voll + kLesen);
      const std::int64_t n = strom.Read(puffer.data() + voll, static_cast<std::int64_t>(kLesen));
      if (n <= 0) break;
      voll += static_cast<std::size_t>(n);
      const std::string_view text(puffer.data(), voll);
      std::size_t i = 0;
      for (;;) {
        i = text.find(muster, i);
        if (i == std::string_view::npos || i + muster.size() >= voll) break;
        const char folgt = text[i + muster.size()];
        if (IsWs(static_cast<unsigned char>(folgt)) || folgt == '>' || folgt == '/') {
          start = basis + static_cast<std::int64_t>(i);
          break;
        }
        ++i;
      }
      // The bytes that may begin a match go on to the next round.
      const std::size_t bleiben = std::min(voll, muster.size());
      std::memmove(puffer.data(), puffer.data() + voll - bleiben, bleiben);
      basis += static_cast<std::int64_t>(voll - bleiben);
      voll = bleiben;
    }
    teil.liStart.store(start, std::memory_order_release);
    if (start != TQVTXMLTeil::kKeiner) {
      strom.SetPosition(start);
      TQVTXMLReader& leser = *teil.obLeser;
      leser.liAnfang_ = start;
      leser.Run();
      if (leser.ok_ && leser.depth_ == 0 && !leser.ausgestiegen_) stand = TQVTXMLTeil::kGut;
    }
  } catch (...) {
    teil.liStart.store(start, std::memory_order_release);
  }
  // The pieces after one that is dropped are dropped as well.
  if (stand != TQVTXMLTeil::kGut) TeileAbbrechen(teil.naechster);
  teil.iStand.store(stand, std::memory_order_release);
}

bool TQVTXMLReader::AmHalt() {
  TQVTXMLTeil* t = naechster_;
  if (haltOffen_) {
    // Not before the next piece's start is known: it lies at liSuchAb or behind.
    std::int64_t start = TQVTXMLTeil::kOffen;
    if (!Warten(t, [&] { return (start = t->liStart.load(std::memory_order_acquire)) != TQVTXMLTeil::kOffen; }))
      return true;
    haltOffen_ = false;
    liHalt_ = start == TQVTXMLTeil::kKeiner ? kNie : start;
    if (Position() < liHalt_) return false;
  }
  liHalt_ = kNie;
  naechster_ = nullptr;
  // The piece was read as this reader would have read it, from the same state.
  bool gleich = Position() == t->liStart.load(std::memory_order_relaxed) && open_ == pfad_ &&
                utf8_ == t->obLeser->utf8_;
  for (std::size_t d = 0; gleich && d < pfad_.size(); ++d) gleich = pfad_[d]->tValue.IsNull();
  if (!gleich) {
    TeileAbbrechen(t);
    return false;
  }
  if (!Warten(t, [t] { return t->iStand.load(std::memory_order_acquire) != TQVTXMLTeil::kLaeuft; })) return true;
  if (t->iStand.load(std::memory_order_acquire) != TQVTXMLTeil::kGut) return false;
  // Bottom up: the stand-in below is moved out before it goes with its parent.
  t->oUebernommen.store(true, std::memory_order_relaxed);
  const std::vector<TQVTXMLElement*>& stellvertreter = t->obLeser->pfad_;
  for (std::size_t d = pfad_.size(); d > 0; --d) {
    pfad_[d - 1]->ChildrenTakeOver(*stellvertreter[d - 1], 1);
    pfad_[d - 1]->ListsTrim();
  }
  open_.clear();
  while (parents_.Pop() != nullptr) {
  }
  current_ = nullptr;
  depth_ = 0;
  eof_ = true;
  pos_ = end_;
  return true;
}

void TQVTXMLReader::TeileBeenden() {
  for (auto& t : teile_) {
    if (t->faden.joinable()) t->faden.join();
  }
}

TQVTXMLTeil::~TQVTXMLTeil() = default;

void TQVTXMLReader::ProcessingInstruction() {
  // It may change the encoding the pieces read in.
  if (teil_ != nullptr) {
    Aussteigen();
    return;
  }
  TeileStoppen();
  ReadUntil("?>", 2, token_);
  std::string_view rest(token_);
  const std::size_t len = TokenLength(rest);
  if (rest.substr(0, len) != "xml") return;  // another instruction: ignored
  rest = rest.substr(len);
  for (;;) {
    rest = SkipWs(rest);
    if (rest.empty()) break;
    const std::size_t tl = TokenLength(rest);
    const std::string_view tok = rest.substr(0, tl);
    rest = rest.substr(tl);
    const std::size_t eq = tok.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = tok.substr(0, eq);
    if (!doc_.tFormatParameter.ProcessingInstructionEncodingCheck || name != "encoding") continue;
    std::string_view raw = tok.substr(eq + 1);
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) raw = FirstQuoted(raw);
    Unescape(raw.data(), raw.size(), ws_, false, value_);
    int found = -1;
    for (int i = 0; i < 3; ++i) {
      if (EqualNoCase(value_, cQVTXMLEncodingName[i])) found = i;
    }
    if (found < 0) {
      ok_ = false;
      return;
    }
    doc_.tFormatParameter.Encoding = static_cast<TQVTXMLEncoding>(found);
    utf8_ = found == qvtxeUTF8;
  }
}

void TQVTXMLReader::Cdata() {
  ReadUntil("]]>", 3, text_);
  if (current_ == nullptr) {
    lastWasCdata_ = false;
    return;
  }
  if (AnStellvertreter()) {
    Aussteigen();
    return;
  }
  // A section continues the element's text: text read before it stays, like the text of a
  // section right before it.
  const bool oFortsetzung = lastWasCdata_ && cdataElement_ == current_;
  if (depth_ > 0 && !oFortsetzung) pendingWs_[static_cast<std::size_t>(depth_ - 1)].clear();
  if (current_->tValue.IsNull()) {
    SetValue(current_->tValue, text_);
  } else if (utf8_) {
    current_->tValue.UTF8StringAppend(text_);
  } else {
    current_->tValue.AnsiStringAppend(text_);
  }
  cdataElement_ = current_;
  lastWasCdata_ = true;
}

void TQVTXMLReader::Comment() {
  ReadUntil("-->", 3, text_);
  if (!doc_.tFormatParameter.Kommentare) return;
  if (current_ == nullptr && teil_ != nullptr) {
    Aussteigen();
    return;
  }
  const RawBytes text = utf8_ ? TrimWs(text_) : TrimCtl(text_);
  if (current_ != nullptr) {
    TQVTXMLElement* c = current_->ChildNew("!--");
    SetValue(c->tValue, text);
  } else {
    RawBytes& b = doc_.FBeschreibung;
    b += '\n';
    b += utf8_ ? UTF8ToWin1252(text) : text;
    std::size_t front = 0;
    while (front < b.size() && static_cast<unsigned char>(b[front]) <= 32) ++front;
    b.erase(0, front);
    while (!b.empty() && static_cast<unsigned char>(b.back()) <= 32) b.pop_back();
  }
}

void TQVTXMLReader::Tag() {
  // The tag text runs to the next ">" outside a quoted part. It is parsed in place when it
  // lies within the buffer, else collected.
  char quote = 0;
  token_.clear();
  bool collected = false;
  for (;;) {
    const char* base = buf_.data();
    std::size_t i = pos_;
    // Runs between quotes and ">" are skipped with memchr.
    while (i < end_) {
      if (quote != 0) {
        const void* zu = std::memchr(base + i, quote, end_ - i);
        if (zu == nullptr) {
          i = end_;
          break;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(zu) - base) + 1;
        quote = 0;
        continue;
      }
      const void* gt = std::memchr(base + i, '>', end_ - i);
      const std::size_t grenze = gt == nullptr ? end_ : static_cast<std::size_t>(static_cast<const char*>(gt) - base);
      const void* dq = std::memchr(base + i, '"', grenze - i);
      const void* sq = std::memchr(base + i, '\'', grenze - i);
      const char* q = static_cast<const char*>(dq);
      if (sq != nullptr && (q == nullptr || static_cast<const char*>(sq) < q)) q = static_cast<const char*>(sq);
      if (q == nullptr) {
        i = grenze;
        break;
      }
      quote = *q;
      i = static_cast<std::size_t>(q - base) + 1;
    }
    if (i < end_) {
      if (collected) {
        token_.append(base + pos_, i - pos_);
        pos_ = i + 1;
        TagText(token_);
      } else {
        const std::string_view tag(base + pos_, i - pos_);
        pos_ = i + 1;
        TagText(tag);  // the buffer is not refilled while the tag is parsed
      }
      return;
    }
    token_.append(base + pos_, end_ - pos_);
    collected = true;
    pos_ = end_;
    if (!Fill()) {  // the text ends inside the tag: what was collected is the tag
      TagText(token_);
      return;
    }
  }
}

void TQVTXMLReader::TagText(std::string_view tag) {
  if (tag.empty()) return;
  enum { kStart, kEnd, kEmpty } kind = kStart;
  auto trim = [](std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
    return s.substr(a, b - a);
  };
  if (tag.size() > 1 && tag[0] == '/') {
    kind = kEnd;
    tag = trim(tag.substr(1));
  } else if (tag.back() == '/') {
    kind = kEmpty;
    tag = trim(tag.substr(0, tag.size() - 1));
  }

  if (kind != kEnd) {
    std::unique_ptr<TQVTXMLElement> element = std::make_unique<TGelesen<TQVTXMLElement>>();
    TQVTXMLElement* e = element.get();
    juengst_ = e;
    if (current_ != nullptr) {
      current_->ChildAdd(std::move(element));
      parents_.Push(current_);
    } else {
      if (teil_ != nullptr) {
        Aussteigen();
        return;
      }
      if (doc_.FRoot) ok_ = false;  // a second top-level element
      doc_.FRoot = std::move(element);
    }
    current_ = e;
    ns_.ElementOpen(e);
    ++depth_;
    open_.push_back(e);
    if (pendingWs_.size() < open_.size()) pendingWs_.emplace_back();
    pendingWs_[open_.size() - 1].clear();
    if (!geteilt_) {
      if (anfang_.size() < open_.size()) anfang_.resize(open_.size());
      anfang_[open_.size() - 1] = Position();
    }
  }

  const std::size_t nameLen = TokenLength(tag);
  const std::string_view rawName = tag.substr(0, nameLen);
  std::string_view rest = tag.substr(nameLen);

  // attributes: a name up to "=", then a value token whose first quoted part is the value
  attrCount_ = 0;
  for (;;) {
    rest = SkipWs(rest);
    if (rest.empty()) break;
    std::size_t eq = std::string_view::npos;
    {
      char quote = 0;
      for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          eq = i;
          break;
        }
      }
    }
    if (eq == std::string_view::npos) break;  // a name without "=" ends the list
    const std::string_view attrName = NameAnsi(trim(rest.substr(0, eq)));
    rest = SkipWs(rest.substr(eq + 1));
    const std::size_t vl = TokenLength(rest);
    const std::string_view rawValue = FirstQuoted(rest.substr(0, vl));
    rest = rest.substr(vl);

    const bool isDefault = attrName == "xmlns";
    if (isDefault || attrName.substr(0, 6) == "xmlns:") {
      if (current_ == nullptr || kind == kEnd) continue;
      const RawBytes prefix = isDefault ? RawBytes() : RawBytes(attrName.substr(6));
      const std::string_view uriRaw = NameAnsi(rawValue);
      RawBytes uri;
      Unescape(uriRaw.data(), uriRaw.size(), ws_, false, uri);
      if (!NamespaceZulassen(uri, prefix)) return;
      NamesForget();
      if (isDefault) {
        ns_.ElementDefault(uri);
        current_->SetNamespaceURI(uri);
      } else {
        ns_.ElementNamespace(uri, prefix);
        current_->NamespaceAdd(uri, prefix);
      }
      continue;
    }
    if (attrCount_ == attrs_.size()) attrs_.emplace_back();
    PendingAttribute& a = attrs_[attrCount_++];
    a.name.assign(attrName);
    Unescape(rawValue.data(), rawValue.size(), ws_, utf8_, a.value);
  }

  if (doc_.obNamespaceList->NameVerifyPending()) {
    if (teil_ != nullptr) {
      Aussteigen();
      return;
    }
    TeileStoppen();
    NamesForget();
    doc_.obNamespaceList->NamesDerive();
  }
  if (current_ != nullptr) ns_.ElementNamespaceName(current_->GetNamespace());
  const std::string_view name = NameAnsi(rawName);

  if (kind == kEnd) {
    if (current_ == nullptr || InternalName(name, true) != current_->sElementName) ok_ = false;
  } else {
    current_->sElementName = InternalName(name, true);
  }

  if (kind == kEnd && attrCount_ > 0 && AnStellvertreter()) {
    Aussteigen();
    return;
  }
  if (current_ != nullptr) {
    // Many attributes in one tag are looked up by hash rather than one by one.
    const bool hashed = attrCount_ > 16;
    if (hashed) {
      attrIndex_.clear();
      for (int i = 0; i < current_->GetAttributeCount(); ++i) {
        TQVTXMLAttribut* a = current_->GetAttribute(i);
        attrIndex_.emplace(a->sName.str(), a);
      }
    }
    for (std::size_t k = 0; k < attrCount_; ++k) {
      PendingAttribute& a = attrs_[k];
      const TQVTXMLName& attrName = InternalName(a.name, false);
      if (attrName.empty()) continue;
      TQVTXMLAttribut* existing = nullptr;
      if (hashed) {
        const auto it = attrIndex_.find(attrName.str());
        if (it != attrIndex_.end()) existing = it->second;
      } else {
        existing = current_->GetAttributeByName(attrName);
      }
      if (existing != nullptr) {
        SetValue(existing->tValue, a.value);
      } else {
        std::unique_ptr<TQVTXMLAttribut> attr = std::make_unique<TGelesen<TQVTXMLAttribut>>(attrName);
        SetValue(attr->tValue, a.value);
        TQVTXMLAttribut* added = current_->AttributeAppend(std::move(attr));
        if (hashed) attrIndex_.emplace(added->sName.str(), added);
      }
    }
  }

  if (kind != kStart && current_ != nullptr) {
    if (current_->GetChildCount() > 0) {
      pendingWs_[static_cast<std::size_t>(depth_ - 1)].clear();
    } else {
      PendingFlush(current_, depth_);
    }
    if (ws_ == qvtxwsPreserveComplete && current_->GetChildCount() > 0 && current_->tValue.IsWhitespace()) {
      current_->tValue = TQVTByteString();  // frees the buffer as well
    }
    open_.pop_back();
    current_->ListsTrim();
    ns_.ElementClose(current_);
    if (current_->GetNamespace() != nullptr) NamesForget();  // its declarations end here
    --depth_;
    current_ = parents_.Pop();
    if (!geteilt_ && current_ != nullptr) TeilenPruefen(rawName);
  }
}

void TQVTXMLReader::Text() {
  // line feeds and carriage returns at the start are skipped
  for (;;) {
    const int c = Peek();
    if (c == '\n' || c == '\r') {
      ++pos_;
      continue;
    }
    if (c < 0) return;
    break;
  }
  const char* base = buf_.data();
  const void* lt = std::memchr(base + pos_, '<', end_ - pos_);
  std::string_view text;
  if (lt != nullptr) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(lt) - base);
    text = std::string_view(base + pos_, at - pos_);
    pos_ = at;
  } else {
    token_.assign(base + pos_, end_ - pos_);
    pos_ = end_;
    for (;;) {
      if (!Fill()) return;  // text at the very end is dropped
      const char* b = buf_.data();
      const void* hit = std::memchr(b + pos_, '<', end_ - pos_);
      if (hit == nullptr) {
        token_.append(b + pos_, end_ - pos_);
        pos_ = end_;
        continue;
      }
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
      token_.append(b + pos_, at - pos_);
      pos_ = at;
      break;
    }
    text = token_;
  }
  if (!text.empty()) lastWasCdata_ = false;
  if (current_ == nullptr || text.empty()) return;
  Unescape(text.data(), text.size(), ws_, utf8_, text_);
  if (text_.empty()) return;
  if (ws_ == qvtxwsPreserveComplete && depth_ > 0) {
    const bool white = std::all_of(text.begin(), text.end(), [](char ch) { return IsWs(static_cast<unsigned char>(ch)); });
    if (white && current_->tValue.IsNull()) {
      pendingWs_[static_cast<std::size_t>(depth_ - 1)] += text_;
      return;
    }
  }
  if (AnStellvertreter()) {
    Aussteigen();
    return;
  }
  if (ws_ == qvtxwsPreserveComplete && depth_ > 0) PendingFlush(current_, depth_);
  if (utf8_) {
    current_->tValue.UTF8StringAppend(text_);
  } else {
    current_->tValue.AnsiStringAppend(text_);
  }
}

bool TQVTXML::XMLFromStream(TStream* obStream, const TQVTXMLReadblockCallback& pfReadblock, void* pfReadblockData,
                            int iReadblockCount) {
  FRoot.reset();
  FBeschreibung.clear();
  iTeileGelesen = 0;
  if (obStream == nullptr) return false;
  TQVTXMLReader reader(*this, obStream, pfReadblock, pfReadblockData, iReadblockCount);
  return reader.Run();
}

int TQVTXML::TeileFuer(std::int64_t liBytes) const {
  if (liTeilenAb <= 0 || liBytes < 2 * liTeilenAb) return 1;
  // Two per processor: pieces of equal bytes do not take equal time (a file's objects are
  // grouped by type, some far cheaper to read than others), and a thread whose piece ends
  // early leaves its processor to the others.
  const int teile = iTeileHoechstens > 0 ? iTeileHoechstens : 2 * TThreadPool::Default().GetMaxWorkerThreads();
  // Two pieces from twice liTeilenAb on, one more for every further twice: each piece's
  // thread leaves up to a huge page of its heap unused, which must stay small beside the file.
  return static_cast<int>(std::clamp<std::int64_t>(1 + liBytes / (2 * liTeilenAb), 1, std::max(teile, 1)));
}

bool TQVTXML::XMLFromString(const RawBytes& sXML) {
  tFormatParameter.Encoding = qvtxeWindows_1252;
  tFormatParameter.ProcessingInstructionEncodingCheck = false;
  RawBytes text = sXML;
  QVTAnsiStringStream stream(&text);
  const bool ok = XMLFromStream(&stream);
  tFormatParameter.ProcessingInstructionEncodingCheck = true;
  return ok;
}

bool TQVTXML::XMLFromString(const UString& sXML) {
  RawBytes text = UnicodeToUTF8(sXML);
  tFormatParameter.Encoding = qvtxeUTF8;
  tFormatParameter.ProcessingInstructionEncodingCheck = false;
  QVTUTF8StringStream stream(&text);
  const bool ok = XMLFromStream(&stream);
  tFormatParameter.ProcessingInstructionEncodingCheck = true;
  return ok;
}
