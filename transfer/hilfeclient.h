// The help client: shows a page of the manual in the help viewer MOXTHilfe by sending it a
// help request (help file and keyword) over its named pipe, and starts the viewer hidden
// first when no viewer answers.
//
// Request protocol (message blocks of base/qvtmessageblock.h on the pipe HilfePipeName()):
//   1     client -> viewer  ping, no fields
//   2     client -> viewer  show topic: String version "1.0", String help file, String keyword
//   1000  viewer -> client  done (8-byte block)
//   1001  viewer -> client  rejected (8-byte block); the client sends the request again,
//                           at most three sends in all
// An empty reply counts as no reply.
#pragma once

#include "platform/classes.h"
#include "platform/ustring.h"

constexpr Cardinal cHilfeMsgPing = 1;
constexpr Cardinal cHilfeMsgThema = 2;
constexpr Cardinal cHilfeMsgErledigt = 1000;
constexpr Cardinal cHilfeMsgAbgelehnt = 1001;

// The program file of the viewer, looked up among the program files.
#ifdef _WIN32
inline constexpr char16_t cHilfeProgramm[] = u"MOXTHilfe.exe";
#else
inline constexpr char16_t cHilfeProgramm[] = u"MOXTHilfe";
#endif

// Command of the help hook that asks for the page of a keyword.
constexpr Word HELP_COMMAND = 258;

// "QVTHILFE" + "-C" + computer name + "-S" + session name, both trimmed and cleaned for
// file names (FileNameClean); the computer part is left out when the name is empty, the
// session part when it is empty or "Console" (any case). Client and viewer build the name
// alike, so that a request reaches only the viewer of the same computer and session.
UString HilfePipeName(const UString& sComputername, const UString& sSitzung);
// The pipe name of this computer (its host name, at most 15 characters as a computer
// name has) and session (the environment variable SESSIONNAME).
UString HilfePipeName();

class TQVTHilfe : public TObject {
 public:
  // The viewer is the program file cHilfeProgramm (empty when it is not found); no help file.
  TQVTHilfe();

  const UString& GetAnwendung() const { return sAnwendung; }
  void SetAnwendung(const UString& value) { sAnwendung = value; }
  const UString& GetHilfedatei() const { return sHilfedatei; }
  void SetHilfedatei(const UString& value) { sHilfedatei = value; }

  // Shows the page of the keyword: one request without waiting; when no viewer took it
  // and the viewer could be started, a second one that waits for the viewer's server.
  // True when the viewer confirmed the request; False at once without a help file.
  bool Anzeige(const UString& sThema);
  // Starts the viewer with "-p" (hidden, waiting for pipe requests) and does not wait for
  // it. False without a viewer program or when the process cannot be created.
  bool HilfeStarten();
  // One help request. With oWarten the connection is tried every 250 ms for about ten
  // seconds while no server listens. True when the viewer answered 1000.
  bool HilfeSenden(bool oWarten, const UString& sThema);

 private:
  UString sAnwendung;   // full path of the viewer program
  UString sHilfedatei;  // full path of the help file
};

// The application's help hook: handles HELP_COMMAND with a keyword (a zero-terminated
// text) by showing that keyword's page of the manual "Eignerbruecke.zpx": inside the CAD
// installation (oInstallationTERAX) the data file "..\Hilfe\Eignerbruecke.zpx", else the
// program file "Eignerbruecke.zpx". Without the file, or when the viewer cannot be
// reached, nothing happens. CallHelp becomes False and the result is always True: the
// framework's own help is never used.
bool ApplicationHelp(Word Command, const char16_t* Data, bool& CallHelp, bool oInstallationTERAX);
