// The program Eignerbruecke.
#include "platform/process.h"
#include "transfer/hauptfenster.h"

int main(int argc, char** argv) {
  // Called before EignerbrueckeMain, whose result becomes the program's exit code.
  GrosseSeitenAnfordern(argv);
  return EignerbrueckeMain(argc, argv);
}
