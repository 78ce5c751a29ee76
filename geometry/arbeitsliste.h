// A working list that a test or a reader keeps per thread from call to call, so that the
// many calls of a load do not take it from the heap each time.
#pragma once

#include <cstddef>
#include <vector>

// Empties the list for the call; afterwards gives back a list grown beyond cBehalten bytes
// (a very large object), so that a thread does not hold its memory from then on.
template <class T>
class TArbeitsliste {
 public:
  static constexpr std::size_t cBehalten = std::size_t{1} << 20;

  explicit TArbeitsliste(std::vector<T>& _liste) : liste(_liste) { liste.clear(); }
  ~TArbeitsliste() {
    if (liste.capacity() * sizeof(T) > cBehalten) std::vector<T>().swap(liste);
  }
  TArbeitsliste(const TArbeitsliste&) = delete;
  TArbeitsliste& operator=(const TArbeitsliste&) = delete;

 private:
  std::vector<T>& liste;
};
