#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/qvtblockvorrat.h"

// Each test uses a block size of its own: the stores live as long as the process.

TEST(BlockStore, BlocksAreDistinctAlignedAndTakenAgainOnceFreed) {
  using V = TQVTBlockVorrat<40>;
  // Two pieces' worth.
  const std::size_t n = 2 * (V::kStueck / 40);
  std::vector<void*> bloecke;
  for (std::size_t i = 0; i < n; ++i) {
    void* p = V::Holen();
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u);
    std::memset(p, static_cast<int>(i), 40);
    bloecke.push_back(p);
  }
  const std::set<void*> verschieden(bloecke.begin(), bloecke.end());
  EXPECT_EQ(verschieden.size(), n);
  for (std::size_t i = 0; i < n; ++i)  // no block overlaps the next one cut
    EXPECT_EQ(static_cast<unsigned char*>(bloecke[i])[39], static_cast<unsigned char>(i));
  const std::size_t stuecke = V::Stuecke();
  EXPECT_EQ(stuecke, 2u);

  for (void* p : bloecke) V::Zurueckgeben(p);
  std::set<void*> wieder;
  for (std::size_t i = 0; i < n; ++i) wieder.insert(V::Holen());
  EXPECT_EQ(wieder, verschieden);
  EXPECT_EQ(V::Stuecke(), stuecke);
  for (void* p : wieder) V::Zurueckgeben(p);
}

// Blocks made on one thread and freed on another reach a third one through the common
// store, also what the freeing thread kept when it ended; no piece is cut for them.
TEST(BlockStore, BlocksFreedOnAnotherThreadServeTheNext) {
  using V = TQVTBlockVorrat<48>;
  const std::size_t n = 4 * V::kStapel + 7;  // several batches and a rest
  std::vector<void*> bloecke;
  std::thread([&] {
    for (std::size_t i = 0; i < n; ++i) bloecke.push_back(V::Holen());
  }).join();
  const std::size_t stuecke = V::Stuecke();
  // The making thread handed the rest of its piece over when it ended.
  const std::size_t rest = V::GemeinFrei();
  EXPECT_EQ(rest, V::kStueck / 48 * stuecke - n);

  std::thread([&] {
    for (void* p : bloecke) V::Zurueckgeben(p);
  }).join();
  EXPECT_EQ(V::GemeinFrei(), rest + n);

  std::set<void*> genommen;
  std::thread([&] {
    for (std::size_t i = 0; i < rest + n; ++i) genommen.insert(V::Holen());
    for (void* p : genommen) V::Zurueckgeben(p);
  }).join();
  EXPECT_EQ(genommen.size(), rest + n);
  for (void* p : bloecke) EXPECT_EQ(genommen.count(p), 1u);
  EXPECT_EQ(V::Stuecke(), stuecke);
}
