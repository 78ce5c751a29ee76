/*
 * Installs the archiver's default dialogs for the archive questions.
 */
#include "transfer/archivdialoge.h"

#include "zip/dialogs/kxdialogs.h"

void ArchivDialogeEinrichten() { KXUseDefaultDialogs(); }
