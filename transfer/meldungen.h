// How the program reports to the user: InfoMsg and ErrorMsg (the system's message box with
// caption "Information" or "Fehler"), ShowMessageBox (the program's own message box
// TfrmMessageBox with the warning sign), the label that draws its text with an ellipsis,
// and the modal run of the program's dialogs.
#pragma once

#include <functional>

#include <QLabel>

#include "base/forms/qvtscaledform.h"
#include "platform/ustring.h"

class QPushButton;

// ---- Reporting -----------------------------------------------------------------------------

enum TMeldungsart { maInfo, maFehler, maMessageBox };

// The window the messages are shown over (the main window sets itself; nil: none). Cleared
// by itself when that window goes away.
void MeldungenFensterSetzen(QWidget* obFenster);
QWidget* MeldungenFenster();

// A system message box over the main window: caption "Information" and the information
// icon, or "Fehler" and the error icon; an OK button. Waits until it is closed.
void InfoMsg(const UString& sText);
void ErrorMsg(const UString& sText);
// The program's own message box (TfrmMessageBox) over the main window, modal.
void ShowMessageBox(const UString& sText);

// When set, InfoMsg, ErrorMsg and ShowMessageBox hand their text here and show nothing
// (programs and tests without a screen). Without it and without a GUI application the text
// goes to the standard error output.
extern std::function<void(TMeldungsart, const UString&)> pfMeldungUmleiten;

// ---- Modal windows -------------------------------------------------------------------------

// Shows the window application-modal and handles the window messages until it is hidden or
// freed. The window is centred on its parent window (or on the screen). Once the program ends
// (ProgrammEndet), the window is closed as cancelled instead, or as soon as the program ends
// while it waits; the messages above are then not shown either.
void ModalAnzeigen(QWidget* obForm);
// Called with each window that ModalAnzeigen shows, once it is visible, before the wait
// begins: where a test answers the dialog (clicks a button, closes it).
extern std::function<void(QWidget*)> pfModalAngezeigt;

// ---- Ellipsis label ------------------------------------------------------------------------

enum TEllipsType { etNone, etEndEllips, etPathEllips };

// A label that shortens a text which does not fit with "...": at its end (etEndEllips) or,
// for a path, in its middle, keeping the name after the last delimiter (etPathEllips).
// Alignment, vertical layout and word wrap are the label's own; "&" marks an accelerator
// while ShowAccelChar is on ("&&" is one "&"). A disabled label draws its text embossed.
class TEllipsLabel : public QLabel {
 public:
  explicit TEllipsLabel(QWidget* parent = nullptr);

  TEllipsType EllipsType() const { return FEllipsType; }
  void SetEllipsType(TEllipsType value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  // The label's height follows its text (wrapped at the current width) while AutoSize is on.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  void SetCaption(const UString& s);
  UString Caption() const;

  // "1.0.0.0", from VersionNummer; setting it changes nothing.
  UString Version() const;
  void SetVersion(const UString&) {}
  // One byte each for major, minor, release and build.
  virtual Cardinal VersionNummer() const { return 0x01000000; }

  // The text as drawn: accelerators removed, shortened to the width when it does not fit.
  UString DrawnText() const;
  // The height the text needs at the label's width.
  int TextHeight() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void AutoSizeAnwenden();
  QString Anzeigetext() const;
  QStringList Zeilen(const QString& text, int width) const;

  TEllipsType FEllipsType = etNone;
  bool FShowAccelChar = true;
  bool FTransparent = false;
  bool FAutoSize = false;
};

// ---- Message box form ----------------------------------------------------------------------

// The program's message box: caption "Achtung", the warning sign, the text and "OK".
// Frees itself when closed.
class TfrmMessageBox : public TScaledForm {
 public:
  explicit TfrmMessageBox(QWidget* owner = nullptr);
  ~TfrmMessageBox() override;

  // The text; the label grows with the wrapped text, the form's height becomes
  // max(label height + 90, 160).
  void SetText(const UString& sText);

  QLabel* Image1 = nullptr;
  TEllipsLabel* EllipsLabel1 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void Anordnen();
};
