// Ending the viewer by a signal. SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in a terminal, a
// session that ends) end the program at any moment as closing its window would: also while
// a message box or the open dialog of the start-up waits for an answer, and before the main
// loop runs. The handler only writes a byte to a socket; the GUI thread reads it, closes the
// open modal dialogs and leaves every running event loop.
#pragma once

// Installs the handlers; call once, after the QApplication exists. False when the socket
// cannot be made (the signals then keep their default action).
bool SignalEndInstall();
// True once one of the signals arrived: the start-up asks nothing more, and main returns
// instead of entering its loop (or leaves it).
bool SignalEndRequested();
