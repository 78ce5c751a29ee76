// Starts as the programs do, GrosseSeitenAnfordern first, and prints the name the kernel
// holds for the process and how often the program was started:  NAME STARTS
// With --loeschen its file is deleted before that, with --ersetzen replaced by a script
// that prints "fremd" (as an update replaces the file of a running program).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/environ.h"
#include "platform/process.h"
#include "platform/ustring.h"

int main(int argc, char** argv) {
  const bool oErster = std::getenv("QVT_PROBE_GESTARTET") == nullptr;
  setenv("QVT_PROBE_GESTARTET", "1", 1);
  const std::string sArt = argc > 1 ? argv[1] : "";
  if (oErster && (sArt == "--loeschen" || sArt == "--ersetzen")) {
    const std::string sDatei = UStringToUtf8(EnvironExecutablePath());
    if (unlink(sDatei.c_str()) != 0) return 1;
    if (sArt == "--ersetzen") {
      std::ofstream(sDatei) << "#!/bin/sh\necho fremd\n";
      if (chmod(sDatei.c_str(), 0755) != 0) return 1;
    }
  }
  GrosseSeitenAnfordern(argv);
  std::ifstream comm("/proc/self/comm");
  std::string sName;
  std::getline(comm, sName);
  std::cout << sName << " " << (oErster ? 1 : 2) << std::endl;
  return 0;
}
