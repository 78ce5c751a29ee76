// Reads arbitrary bytes as a GEOgraf message block holding one element record; the first
// byte chooses the kind (point, line, text, object). A point or object record that was read
// is written again and must read back with the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "datasources/geografrecords.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void WalkKeys(TGGOLI2_Element& e) {
  int n = 0;
  for (RawBytes k = e.KeyFirst(); !k.empty(); k = e.KeyNext()) Check(++n <= e.obKeys->Count());
}

template <class T>
std::unique_ptr<T> Reread(const T& record) {
  TMessageBlockWrite out(nullptr, 1 << 16, 4711);
  record.SaveToMessage(out);
  Check(out.DataValid());
  TMessageBlockRead in(out.Data(), out.Length(), true);
  auto again = TGGOLI2_Element::CreateFromMessage<T>(in);
  Check(again != nullptr);
  Check(again->ID == record.ID && again->iKatalog == record.iKatalog && again->iArt == record.iArt &&
        again->iEbene == record.iEbene);
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t kind = data[0] % 4;
  // The block in a heap buffer of its exact size, so that any read past it is caught.
  const std::size_t len = size - 1;
  auto* exact = static_cast<std::uint8_t*>(std::malloc(len == 0 ? 1 : len));
  if (len > 0) std::memcpy(exact, data + 1, len);
  TMessageBlockRead msg(exact, static_cast<Cardinal>(len), false);
  switch (kind) {
    case 0:
      if (auto p = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Punkt>(msg)) {
        WalkKeys(*p);
        auto again = Reread(*p);
        Check(again->Datenflags == (p->Datenflags & TGGOLI2_Punkt::cDatenflagsAlle) && again->Master == p->Master);
      }
      break;
    case 1:
      if (auto l = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Linie>(msg)) {
        WalkKeys(*l);
        TMessageBlockWrite out(nullptr, 1 << 16, 4711);
        l->SaveToMessage(out);
        auto copy = TGGOLI2_Element::CreateCopy<TGGOLI2_Linie>(*l);
        Check(copy->ID == l->ID && copy->obKeys->Count() == l->obKeys->Count());
      }
      break;
    case 2:
      if (auto t = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Text>(msg)) WalkKeys(*t);
      break;
    case 3:
      if (auto o = TGGOLI2_Element::CreateFromMessage<TGGOLI2_Objekt>(msg)) {
        WalkKeys(*o);
        Reread(*o);
      }
      break;
  }
  std::free(exact);
  return 0;
}
