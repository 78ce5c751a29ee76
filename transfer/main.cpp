// The program Eignerbruecke.
#include "transfer/hauptfenster.h"

int main(int argc, char** argv) { return EignerbrueckeMain(argc, argv); }
