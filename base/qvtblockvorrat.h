// Memory for many small objects of one size: blocks cut from large pieces, without the
// heap's header per block and without its search for a fitting hole. The XML reader takes
// the elements and attributes of the documents it builds from here.
//
// Each thread cuts blocks from a piece of its own and keeps the blocks it frees in a list
// of its own, so that neither needs a lock. A thread whose list grows long hands a batch
// to the common store; a thread whose piece is used up takes a batch from there before it
// cuts a new piece, so blocks made on one thread and freed on another are used again. A
// thread that ends hands what it keeps to the common store. The pieces stay with the
// process: the blocks of a freed document go to the next one.
//
// A class takes its blocks from here through operator new and delete of its own that call
// QVTBlockHolen and QVTBlockZurueckgeben with its size.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

template <std::size_t kGroesse>
class TQVTBlockVorrat {
  static_assert(kGroesse >= sizeof(void*) && kGroesse % alignof(void*) == 0);

 public:
  // Bytes of a piece and blocks of a batch handed between a thread and the common store.
  static constexpr std::size_t kStueck = std::size_t{64} << 10;
  static constexpr std::size_t kStapel = 256;

  static void* Holen() {
    TFaden& f = Faden();
    if (f.obFrei == nullptr && f.pSchnitt == f.pEnde) Nachfuellen(f);
    if (f.obFrei != nullptr) {
      TFreierBlock* b = f.obFrei;
      f.obFrei = b->obNaechster;
      --f.iFrei;
      return b;
    }
    void* p = f.pSchnitt;
    f.pSchnitt += kGroesse;
    return p;
  }

  static void Zurueckgeben(void* p) noexcept {
    if (p == nullptr) return;
    TFaden& f = Faden();
    auto* b = static_cast<TFreierBlock*>(p);
    b->obNaechster = f.obFrei;
    f.obFrei = b;
    if (++f.iFrei >= 2 * kStapel) StapelAbgeben(f);
    if (!f.oAngemeldet) Anmelden(f);  // a thread that only frees hands over as well
  }

  // Free blocks in the common store, and pieces cut so far (for tests).
  static std::size_t GemeinFrei() {
    TGemein& g = Gemein();
    std::lock_guard<std::mutex> sperre(g.obSperre);
    std::size_t n = 0;
    for (const TStapel& s : g.obStapel) n += s.iAnzahl;
    return n;
  }
  static std::size_t Stuecke() {
    TGemein& g = Gemein();
    std::lock_guard<std::mutex> sperre(g.obSperre);
    return g.obStuecke.size();
  }

 private:
  struct TFreierBlock {
    TFreierBlock* obNaechster;
  };
  // What one thread holds. Trivially destructible, so that it may still be used while the
  // thread ends (blocks freed by destructors that run late).
  struct TFaden {
    TFreierBlock* obFrei;
    std::size_t iFrei;
    char* pSchnitt;  // the rest of the piece not yet cut
    char* pEnde;
    bool oAngemeldet;  // hands over when the thread ends
  };
  struct TStapel {
    TFreierBlock* obErster;
    std::size_t iAnzahl;
  };
  struct TGemein {
    std::mutex obSperre;
    std::vector<TStapel> obStapel;
    std::vector<void*> obStuecke;
  };
  struct TFadenEnde {
    ~TFadenEnde() { AllesAbgeben(Faden()); }
  };

  static TFaden& Faden() {
    static thread_local TFaden f{};
    return f;
  }
  static TGemein& Gemein() {
    static auto* g = new TGemein;  // lives to the end: blocks are freed until then
    return *g;
  }

  static void Anmelden(TFaden& f) noexcept {
    f.oAngemeldet = true;
    static thread_local TFadenEnde ende;
    (void)ende;
  }

  static void Nachfuellen(TFaden& f) {
    if (!f.oAngemeldet) Anmelden(f);
    TGemein& g = Gemein();
    {
      std::lock_guard<std::mutex> sperre(g.obSperre);
      if (!g.obStapel.empty()) {
        f.obFrei = g.obStapel.back().obErster;
        f.iFrei = g.obStapel.back().iAnzahl;
        g.obStapel.pop_back();
        return;
      }
    }
    char* p = static_cast<char*>(::operator new(kStueck));
    try {
      std::lock_guard<std::mutex> sperre(g.obSperre);
      g.obStuecke.push_back(p);
    } catch (...) {
      ::operator delete(p);
      throw;
    }
    f.pSchnitt = p;
    f.pEnde = p + kStueck / kGroesse * kGroesse;
  }

  static void StapelAbgeben(TFaden& f) noexcept {
    TFreierBlock* erster = f.obFrei;
    TFreierBlock* letzter = erster;
    for (std::size_t i = 1; i < kStapel; ++i) letzter = letzter->obNaechster;
    TGemein& g = Gemein();
    std::lock_guard<std::mutex> sperre(g.obSperre);
    try {
      g.obStapel.push_back({erster, kStapel});
    } catch (...) {
      return;  // no room for the entry: the thread keeps the blocks
    }
    f.obFrei = letzter->obNaechster;
    letzter->obNaechster = nullptr;
    f.iFrei -= kStapel;
  }

  // The uncut rest of the piece as free blocks, then all of them as one batch.
  static void AllesAbgeben(TFaden& f) noexcept {
    for (; f.pSchnitt != f.pEnde; f.pSchnitt += kGroesse) {
      auto* b = reinterpret_cast<TFreierBlock*>(f.pSchnitt);
      b->obNaechster = f.obFrei;
      f.obFrei = b;
      ++f.iFrei;
    }
    f.pSchnitt = f.pEnde = nullptr;
    if (f.obFrei == nullptr) return;
    TGemein& g = Gemein();
    std::lock_guard<std::mutex> sperre(g.obSperre);
    try {
      g.obStapel.push_back({f.obFrei, f.iFrei});
    } catch (...) {
      return;
    }
    f.obFrei = nullptr;
    f.iFrei = 0;
  }
};

// Under AddressSanitizer every object is a heap block of its own, which it watches.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kQVTBlockVorratAn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kQVTBlockVorratAn = false;
#else
inline constexpr bool kQVTBlockVorratAn = true;
#endif
#else
inline constexpr bool kQVTBlockVorratAn = true;
#endif

// A block of n bytes: from the store when n is the class's size kGroesse, else (a derived
// class) from the heap.
template <std::size_t kGroesse>
void* QVTBlockHolen(std::size_t n) {
  return kQVTBlockVorratAn && n == kGroesse ? TQVTBlockVorrat<kGroesse>::Holen() : ::operator new(n);
}

template <std::size_t kGroesse>
void QVTBlockZurueckgeben(void* p, std::size_t n) noexcept {
  if (kQVTBlockVorratAn && n == kGroesse) {
    TQVTBlockVorrat<kGroesse>::Zurueckgeben(p);
  } else {
    ::operator delete(p);
  }
}
