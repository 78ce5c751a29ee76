// The questions of archives opened without handlers of their own (password, overwrite,
// failure, next volume) as the archiver's dialogs.
#pragma once

// Installs them for the whole program; call once after the QApplication exists.
void ArchivDialogeEinrichten();
