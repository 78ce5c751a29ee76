// Starting other programs.
#pragma once

#include <string>
#include <vector>

#include "platform/ustring.h"

// Starts the program file sProgram with the arguments asArguments (without the program
// name itself) and returns without waiting for it. The new process runs in a session of
// its own with the caller's environment and current folder; it inherits standard input,
// output and error but no other descriptor, no blocked signals and no ignored ones. The
// platform collects its exit status when it ends, so no zombie stays behind.
// False when the file is missing or cannot be executed, or the process cannot be created.
bool ProcessStart(const UString& sProgram, const std::vector<UString>& asArguments);

// A program that builds millions of small objects (a large file read into memory) spends
// much of its time having the kernel map fresh memory 4 KB at a time. glibc's allocator
// asks for transparent huge pages instead when the setting "glibc.malloc.hugetlb=1" is in
// GLIBC_TUNABLES as the process starts. GrosseSeitenAnfordern starts the running program
// once more from its file, under its own name and with the same arguments, with that setting
// added (and a thread cache that keeps more freed small blocks for reuse, see
// GrosseSeitenTunables); it returns (and the program goes on as it is) when the setting is
// there already, when the system gives huge pages to no one or to everyone anyway, when the
// program's file was deleted or replaced since the start, or when the new start fails.
// Either way it also keeps the allocator from handing freed memory back to the system after
// every large free (the next allocation would have the pages mapped and cleared anew), from
// giving blocks up to 32 MB pages of their own and from keeping freed small blocks unmerged
// in fast bins.
// Last, it starts a thread that has the kernel map the heap's new memory as the heap grows
// (the heap then takes a little less than 2 MB more than it asks for),
// so that a thread building a large structure finds its memory mapped and cleared already
// instead of waiting for each page in turn. Call it first thing in main.
void GrosseSeitenAnfordern(char** argv);
// Has the heap take about iBytes (at most about 2 GB) at once, ahead of a structure about to
// be built that will use at least that much: the thread started by GrosseSeitenAnfordern maps
// it from the top down while the caller fills it from below, where otherwise the caller
// would wait for every new piece of the heap to be mapped. Never ask for more than will be
// used: memory mapped counts as used. While the object lives, the heap keeps what it took
// even where it is not yet used; afterwards freed memory goes back to the system as
// before. Does nothing without that thread.
class TSpeicherVorhalt {
 public:
  explicit TSpeicherVorhalt(std::size_t iBytes);
  ~TSpeicherVorhalt();
  TSpeicherVorhalt(const TSpeicherVorhalt&) = delete;
  TSpeicherVorhalt& operator=(const TSpeicherVorhalt&) = delete;

 private:
  bool oSchwelleGehoben = false;
};
// For a thread other than the first that builds a large structure: glibc gives such a
// thread a heap of its own in stretches of 64 MB, which it opens a page at a time, with a
// system call each. FadenHeapVorhalten opens the rest of the stretch the thread's heap is in
// at once, and with oGrosseSeiten asks for huge pages for it (the kernel then maps it 2 MB at
// a time instead of 4 KB, at the cost of up to 2 MB mapped and unused at the end of each
// thread's heap); it does the work once per stretch. Call it now and then while the
// structure grows, with a block the thread took from the heap lately (nullptr: it takes one
// itself). Does nothing without GrosseSeitenAnfordern or on the first heap.
void FadenHeapVorhalten(const void* pJuengst, bool oGrosseSeiten);
// The GLIBC_TUNABLES value with the setting added to sTunables (nullptr: not set), and a
// thread cache of 64 freed blocks per size unless sTunables names a count; empty when
// sTunables already names a hugetlb setting of its own.
std::string GrosseSeitenTunables(const char* sTunables);
