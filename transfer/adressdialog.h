// The dialogs on the addresses the office database already holds: the address chooser
// (TAdressauswahl) that searches the cached addresses with two field filters, the view and
// edit dialog of one stored address (TfrmEditGBAdresse) and the decision dialog
// (TfrmEntscheidung) that puts a stored address beside the new data of an entry.
//
// They work on objects the caller owns and report through the variables of the main window
// they are given: the chosen address id and the decision.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "transfer/auswahl.h"
#include "transfer/gbschreiben.h"

class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QCheckBox;
class TADOConnection;
class TAdressdaten;
class TEditGrid;
class TEintrag;
class TGBAdresse;
class TPersonendaten;

// ---- Address chooser -----------------------------------------------------------------------

class TAdressauswahl : public TAuswahlForm {
 public:
  // sSelectedGBAdressID: the main window's SelectedGBAdressID, set by the dialog.
  TAdressauswahl(QWidget* owner, UString& sSelectedGBAdressID);

  // The cached addresses (TGeobuero::obListGBAdresse); not owned, may be nil.
  const std::vector<std::unique_ptr<TGBAdresse>>* obListGBAdressen = nullptr;

  void FormShow();
  // Appends a row for the address; nothing for nil.
  void AdresseAnzeigen(const TGBAdresse* obAdresse);
  // "Filter anwenden".
  void Button3Click();
  // "Übernehmen": the id of the selected row, modal result OK; nothing without a selected row.
  void Button1Click();
  void Button2Click();
  void lvAdressenClick();
  void lvAdressenDblClick();
  // True when the address passes the filter of field sFeld (an item text of the field
  // lists) with the value sWert: an empty value lets every address pass, "ID" compares
  // exactly, the other fields contain the value without regard to case.
  static bool AdresseFiltern(const TGBAdresse* obAdresse, const UString& sFeld, const UString& sWert);
  UString StatusText() const;

  QComboBox* cbFeld1 = nullptr;
  QComboBox* cbFeld2 = nullptr;
  QLineEdit* edWert1 = nullptr;
  QLineEdit* edWert2 = nullptr;
  QPushButton* Button3 = nullptr;
  QTreeWidget* lvAdressen = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  UString& FSelectedGBAdressID;
};

// ---- View and edit of a stored address -----------------------------------------------------

class TfrmEditGBAdresse : public TAuswahlForm {
 public:
  // ADOConnection: the office database's connection that "Speichern" writes through.
  TfrmEditGBAdresse(QWidget* owner, TADOConnection* ADOConnection);

  // The cached address shown; not owned. The dialog edits a copy of it (Bearbeitung), and
  // the cached address takes the copy only when storing it succeeded.
  TGBAdresse* obGBAdresse = nullptr;
  // The copy being edited (made from obGBAdresse when first needed); nil without address.
  TGBAdresse* Bearbeitung();
  // A value was changed and not stored.
  bool oChanged = false;

  // Captions and values into the grid; oChanged := False.
  void FormShow();
  // A cell of the value column changed: the address's field takes the text at once.
  void egGBStammdatenSetEditText(int ACol, int ARow, const UString& Value);
  void btnSaveClick();
  void btnCloseClick();

  // Disabled at start; the caller enables it (and shows "Speichern") for edit mode.
  TEditGrid* egGBStammdaten = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  // Hands every value cell that differs from its field to egGBStammdatenSetEditText.
  void ZellenUebernehmen();
  TADOConnection* FADOConnection;
  std::unique_ptr<TGBAdresse> obKopie;
  const TGBAdresse* obKopieVon = nullptr;
};

// ---- Decision ------------------------------------------------------------------------------

class TfrmEntscheidung : public TAuswahlForm {
 public:
  // eEntscheidung: the main window's decision, set by the buttons.
  TfrmEntscheidung(QWidget* owner, TEntscheidung& eEntscheidung);

  TGBAdresse* obGBAdresse = nullptr;   // the stored address; may be nil
  TAdressdaten* obAdresse = nullptr;   // the entry's address
  TPersonendaten* obPerson = nullptr;  // the entry's person

  void FuelleGBStammdaten();
  // Asked again since the office changed the stored address after the user decided on it:
  // the line above the grid says so (hidden otherwise).
  void GrundZeigen(bool oGeaendert);
  // True when old and new agree in every row (exact comparison).
  bool AdressCheck() const;
  void Button1Click();
  void Button2Click();
  void Button3Click();

  // Rows whose old and new values differ (EntscheidungsZeilenFett, taken by
  // FuelleGBStammdaten) are drawn bold; false for the header row and rows outside 1..9.
  bool ZeileFett(int ARow) const;
  // The font a cell of the row is drawn with: the grid's, bold for a differing row.
  QFont ZellenFont(int ARow) const;
  // A cell's whole text when its cell shows it cut (ending in "…"), else empty: the tooltip
  // of the cell.
  UString ZellenTooltip(int ACol, int ARow) const;

  QLabel* lblGrund = nullptr;  // why the dialog asks again
  TEditGrid* egGBStammdaten = nullptr;
  QCheckBox* cbAll = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;

 private:
  TEntscheidung& FEntscheidung;
  std::array<bool, 9> FZeilenFett{};
};

// Per row of the decision (index 0 = row 1, as EntscheidungsZeilenGleich): true where old and
// new differ and both are there, that is the stored address and the new side of the row (the
// person for rows 1..5, the address for rows 6..9). Nothing differs without a stored address.
std::array<bool, 9> EntscheidungsZeilenFett(const TGBAdresse* obGBAdresse, const TPersonendaten* obPerson,
                                            const TAdressdaten* obAdresse);

// The decision for writing the entry over the stored address (fits
// TGBSchreibUmgebung::OnEntscheidung): eAlt without asking when old and new agree, else the
// dialog's answer (eKeine when it was closed without one). oGeaendert: asked again since the
// office changed the stored address (GrundZeigen).
TEntscheidung EntscheidungErfragen(QWidget* owner, TGBAdresse* obGBAdresse, TEintrag* obEintrag,
                                   bool oGeaendert = false);
