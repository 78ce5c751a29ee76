// The desktop parts of the run-time layer, over Qt 6 Widgets.
#pragma once

// Ties the call hand-over of platform/dispatch.h to the running QApplication: calls that
// worker threads post run in the Qt event loop, DispatchProcessOne handles pending Qt
// events, and the application's thread becomes the main thread. Call it on the GUI
// thread once the QApplication exists; repeated calls do nothing. The hooks are removed
// when the application object goes away.
void PlatformGuiInit();

// The logical pixels per inch of the primary screen; 96 without a GUI application.
int ScreenPixelsPerInch();

// Qt's own dialog texts (standard buttons, file and print dialogs) in German, like the rest of
// the programs, from Qt's German translations, whatever the user's locale. Call it once the
// application object exists. False when the translations are not installed (English stays).
bool GermanQtTextsInstall();

// The program ends: its event loop's guard met a failure that no handler caught and said so.
// From then on the program's own modal windows and message boxes do not open, and one that waits
// closes at once as cancelled, so that the handler that was running gives up and returns to the
// event loop, which ends. Set once by the guard; a host that runs the event loop again (a test)
// clears it.
void ProgrammEndeSetzen(bool oEndet);
bool ProgrammEndet();
