// The small selection dialogs of the program: the office database to connect to, the NAS
// files to read, the address types of an entry, parcels from a filtered check list and one
// value from a short list. Each is created by its caller, shown modally (ModalAnzeigen) and
// freed after use.
#pragma once

#include <memory>
#include <vector>

#include "base/forms/qvtscaledform.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class TEintrag;
class TOptionen;
struct TAdresstypen;

// How a modal dialog ended.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// The program's help keyword, carried by its windows.
inline constexpr char16_t cHilfeStichwort[] = u"hlpTERAXALKIS_Eignerbruecke";

// Base of the dialogs: the font "Segoe UI" at 8 points and the modal result. Setting a
// result other than mrNone hides the dialog, which ends its modal run; closing it without a
// result gives mrCancel.
class QAbstractButton;
class QBoxLayout;
class QPushButton;
class QKeyEvent;

class TAuswahlForm : public TScaledForm {
 public:
  explicit TAuswahlForm(QWidget* owner);

  int ModalResult = mrNone;
  void SetModalResult(int value);
  // Empty for the dialogs that have no help page.
  UString HelpKeyword;

 protected:
  void closeEvent(QCloseEvent*) override;
  // Adds the default button "&OK" and the button "&Abbruch" to the end of a button row.
  static void OKAbbruchKnoepfe(QBoxLayout* zeile, QWidget* parent, QPushButton*& ok, QPushButton*& abbruch);
  // Enter clicks ok when it is enabled, Escape clicks abbruch; True when the key was one of them.
  bool OKAbbruchTaste(const QKeyEvent* e, QAbstractButton* ok, QAbstractButton* abbruch);
};

// ---- Database choice -----------------------------------------------------------------------

class TfrmAuswahlDB : public TAuswahlForm {
 public:
  // Works on the options and ini file it is given (the main window's optionen and sIniSettings).
  TfrmAuswahlDB(QWidget* owner, TOptionen& optionen);

  void FormShow();
  void lbDBClick();
  void lbDBDblClick();

  QListWidget* lbDB = nullptr;  // sorted
  QPushButton* btnOK = nullptr;
  QPushButton* BtnCancel = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  TOptionen& FOptionen;
};

// The database choice among several UDL files: sFile := the chosen file, or empty when the
// dialog was cancelled. A choice is remembered as the options' sUDL in the ini file.
void DatenbankWaehlen(const TStringList& UDLs, QWidget* owner, UString& sFile, TOptionen& optionen,
                      const UString& sIniSettings);

// ---- NAS file choice -----------------------------------------------------------------------

class TfrmAuswahlNAS : public TAuswahlForm {
 public:
  // sIniSettings: the ini file that remembers the folder of the last added files.
  TfrmAuswahlNAS(QWidget* owner, const UString& sIniSettings);

  void KnoepfeAktualisieren();
  void BtnHinzufuegenClick();
  void BtnEntfernenClick();
  void BtnAlleEntfernenClick();
  void btnOKClick();

  QListWidget* lbDateien = nullptr;  // sorted
  QPushButton* BtnHinzufuegen = nullptr;
  QPushButton* BtnEntfernen = nullptr;
  QPushButton* BtnAlleEntfernen = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* BtnCancel = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  UString FIniSettings;
};

// The NAS files to read: on OK every file of the dialog (in its sorted order) is appended to
// obDateien; True when obDateien then holds at least one line.
bool NASDateienWaehlen(TStringList& obDateien, QWidget* owner, const UString& sIniSettings);

// ---- Address types -------------------------------------------------------------------------

class TfrmAdressauswahl : public TAuswahlForm {
 public:
  // The offered types (the office database's Adresstypen), the options and the ini file
  // that keeps the standard type.
  TfrmAdressauswahl(QWidget* owner, const std::vector<TAdresstypen>& adresstypen, TOptionen& optionen,
                    const UString& sIniSettings);

  void FormShow();
  void ListView1DblClick();
  void btnOKClick();

  TEintrag* obEintrag = nullptr;  // the caller's entry, not owned
  QTreeWidget* ListView1 = nullptr;
  QCheckBox* cbAlsStandardFestlegen = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnAbbruch = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  std::vector<TAdresstypen> FAdresstypen;
  TOptionen& FOptionen;
  UString FIniSettings;
};

// ---- Parcel list ---------------------------------------------------------------------------

// One parcel offered in the list.
class TDataItem : public TObject {
 public:
  UString FBezeichnung;  // the parcel's label
  UString FZustand;      // its state text
  UString FGMLID;        // its GML identifier
  bool FAngehakt = false;  // ticked by the user (kept while the filter hides the row)
};

class TFormFlurstuecksliste : public TAuswahlForm {
 public:
  explicit TFormFlurstuecksliste(QWidget* owner);
  ~TFormFlurstuecksliste() override;

  void ItemAdd(const UString& sBezeichnung, const UString& sZustand, const UString& sGMLID);
  // The first item with this label (exact); nil when none.
  TDataItem* GetItem(const UString& sBezeichnung) const;
  // Rebuilds the view from the items: those whose label or state contains the filter text
  // (case-sensitive), all for an empty filter. A row shows its parcel's tick.
  void ListeAnzeigen(const UString& sFilter);
  void AlleAktivieren1Click();
  void AlleDeaktivieren1Click();
  void ListView1DblClick();
  void btnOKClick();

  std::vector<std::unique_ptr<TDataItem>> obItems;
  // nil until OK; then the GML identifiers of the checked rows in view order, followed by
  // those of the ticked parcels the filter hides.
  std::unique_ptr<TStringList> obFlurstuecksliste;

  QLineEdit* edFilter = nullptr;
  QTreeWidget* ListView1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnAbbruch = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
};

// ---- Choice list ---------------------------------------------------------------------------

class TfrmAuswahlliste : public TAuswahlForm {
 public:
  explicit TfrmAuswahlliste(QWidget* owner);

  // Sizes the list to show every row: rows × 17 + 30; the client height is 35 more.
  void FormShow();
  void CheckAppearance();
  void ListView1DblClick();

  QTreeWidget* ListView1 = nullptr;
  QWidget* Panel1 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnAbbruch = nullptr;

 protected:
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
};
