// Field-level input components: the validator that decides how a field's text may change
// and whether it is acceptable, the validated edit, the opener button beside a field and
// the drag object with typed format lists used between these controls.
#pragma once

#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ustring.h"
#include "platform/gui/qtext.h"

class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class TOpenerButton;
class TValidatorEdit;

// Colours are 0x00BBGGRR; clNone means "use the theme's colour".
using TColor = std::int32_t;
constexpr TColor clNone = 0x1FFFFFFF;
QColor ColorToQColor(TColor color);

// The shift state of a key or click.
using TShiftState = Qt::KeyboardModifiers;

// The image list of an opener button.
using TOpenerImageList = QList<QPixmap>;

// ---- Drag object -----------------------------------------------------------------------------

// The drag object of the program's in-process drag and drop: a text with the names of its
// text formats, and optionally a binary object (not owned) with its binary formats.
class TFormatDragObject {
 public:
  TFormatDragObject(const UString& ADragFormats, const UString& AText);
  static TFormatDragObject* CreateBinary(const UString& ADragBinaryFormats, void* ABinaryData);
  virtual ~TFormatDragObject() = default;

  UString DragFormats;
  UString Text;
  UString DragBinaryFormats;
  void* BinaryData = nullptr;
  QWidget* SendFrom = nullptr;

  // The first format of list Drop that matches a format of list Drag; empty when none.
  // Lists are names separated by blanks, names with blanks in double quotes; a '*' makes
  // the rest of a name a wildcard (prefix match); two wildcard names never match.
  static UString FindMatchFormat(const UString& Drag, const UString& Drop);

  // Runs the drag with the toolkit (blocking until dropped or cancelled) and frees the
  // object afterwards; the object must have been created with new.
  void Execute(QWidget* source);
  // The drag object a Qt drag carries, or nil.
  static TFormatDragObject* FromMimeData(const QMimeData* data);
};

// The splitting of a format list into its names (quotes removed).
std::vector<UString> SplitFormatList(const UString& list);

// ---- Validator -----------------------------------------------------------------------------

enum TValidErrorProcess { errOK, errKeepFocus, errKeepFocusSilent, errSetText };
enum TOpenerApperance { opaDialog, opaDown, opaDialogLink };
enum ValidatorEditSpecialKey { veskTab, veskArrows, veskAllKeys };
using ValidatorEditSpecialKeys = std::bitset<3>;

enum TValidatorOption {
  voSendLeaveAfterKey,
  voContextTextTools,
  voReadOnly,
  voNoChangeOnReadOnly,
  voAllowClearAll,
  voNoAction,
  voBeforeEditing,
  voEditing,
  voAfterEditing,
  voInPopup,
  voPopupUpdate,
  voHasDependent,
  voDoExitLight,
};
using TValidatorOptionSet = std::bitset<13>;

// Everything a single input field needs beyond plain text. A plain TValidator accepts
// any text. The user control is a TValidatorEdit or a TEditGrid (one column). Owned by its
// QObject parent unless a grid or an edit with FreeValidator takes it.
// Connects every command of a context menu and its submenus, so that choosing one calls OnTag
// with the tag its validator stored in the action's data. Context ends the connections.
void KontextMenuVerbinden(QMenu* Menu, QObject* Context, const std::function<void(int)>& OnTag);

// Takes a drag over a field when the field accepts what it carries (Annehmen: the field's
// DragOverObject), else turns it away.
void DragEntscheiden(QDragMoveEvent* Event, const std::function<bool(TFormatDragObject*)>& Annehmen);
// Drops what a drag carries on a field that accepts it (Ablegen: the field's
// DragDropObject), else turns the drop away.
void DropAusfuehren(QDropEvent* Event, const std::function<bool(TFormatDragObject*)>& Annehmen,
                    const std::function<void(TFormatDragObject*)>& Ablegen);

class TValidator : public QObject {
 public:
  explicit TValidator(QObject* AOwner = nullptr);
  ~TValidator() override = default;

  QWidget* Nutzer() const { return FNutzer; }
  // Setting a control while a different one is attached detaches and leaves none.
  void SetNutzer(QWidget* value);

  int MaxLength() { return GetMaxLength(); }
  void SetMaxLengthProp(int v) { SetMaxLength(v); }
  TColor CustomBackgroundColor() const { return FCustomBackgroundColor; }
  void SetCustomBackgroundColor(TColor c) { FCustomBackgroundColor = c; }

  TValidatorOptionSet ValidatorOptions;

  bool SendLeaveAfterKey() { return GetSendLeaveAfterKey(); }
  bool ContextTextTools() { return GetContextTextTools(); }
  bool oReadOnly() const { return ValidatorOptions[voReadOnly]; }
  bool oNoChangeOnReadOnly() const { return ValidatorOptions[voNoChangeOnReadOnly]; }
  bool oAllowClearAll() const { return ValidatorOptions[voAllowClearAll]; }
  void SetoAllowClearAll(bool v) { ValidatorOptions[voAllowClearAll] = v; }
  bool oNoAction() const { return ValidatorOptions[voNoAction]; }
  void SetoNoAction(bool v) { ValidatorOptions[voNoAction] = v; }
  bool oBeforeEditing() const { return ValidatorOptions[voBeforeEditing]; }
  void SetoBeforeEditing(bool v) { SetPhase(voBeforeEditing, v); }
  bool oEditing() const { return ValidatorOptions[voEditing]; }
  void SetoEditing(bool v) { SetPhase(voEditing, v); }
  bool oAfterEditing() const { return ValidatorOptions[voAfterEditing]; }
  void SetoAfterEditing(bool v) { SetPhase(voAfterEditing, v); }
  bool oInEditing() const { return oBeforeEditing() || oEditing() || oAfterEditing(); }
  bool oInPopup() const { return ValidatorOptions[voInPopup]; }
  void SetoInPopup(bool v) { ValidatorOptions[voInPopup] = v; }
  bool oPopupUpdate() const { return ValidatorOptions[voPopupUpdate]; }
  void SetoPopupUpdate(bool v) { ValidatorOptions[voPopupUpdate] = v; }
  bool oHasDependent() const { return ValidatorOptions[voHasDependent]; }
  void SetoHasDependent(bool v) { ValidatorOptions[voHasDependent] = v; }
  bool oDoExitLight() const { return ValidatorOptions[voDoExitLight]; }
  void SetoDoExitLight(bool v) { ValidatorOptions[voDoExitLight] = v; }

  // Pushes the current settings to the user control.
  void SyncEdit();

  // ---- operations derived validators override ----
  virtual void NutzerAttached() {}
  virtual void NutzerDetached() {}
  virtual int GetMaxLength() { return FMaxLength; }
  virtual void SetMaxLength(int Value);
  virtual UString GetDragFormats() { return FDragFormats; }
  virtual void SetDragFormats(const UString& Value) { FDragFormats = Value; }
  virtual UString GetDropFormats() { return FDropFormats; }
  virtual void SetDropFormats(const UString& Value) { FDropFormats = Value; }
  virtual UString GetDragBinaryFormats() { return FDragBinaryFormats; }
  virtual void SetDragBinaryFormats(const UString& Value) { FDragBinaryFormats = Value; }
  virtual UString GetDropBinaryFormats() { return FDropBinaryFormats; }
  virtual void SetDropBinaryFormats(const UString& Value) { FDropBinaryFormats = Value; }
  virtual bool GetSendLeaveAfterKey() { return ValidatorOptions[voSendLeaveAfterKey]; }
  virtual void SetSendLeaveAfterKey(bool Value) { ValidatorOptions[voSendLeaveAfterKey] = Value; }
  virtual bool GetContextTextTools() { return ValidatorOptions[voContextTextTools]; }
  virtual void SetContextTextTools(bool Value) { ValidatorOptions[voContextTextTools] = Value; }
  virtual void AddKontextMenuItems(QMenu* PopupMenu, const UString& Text) {}
  virtual void GridCellSetup(int ACol, int ARow) {}
  virtual void GridCellReport(int ACol, int ARow) {}
  virtual TOpenerApperance GetOpenerApperance() { return opaDialog; }
  virtual bool GetOpenerEnabled(const UString& Text) { return true; }
  virtual std::string GetOpenerImageName() { return {}; }
  virtual bool SetupOpenerImageList(TOpenerButton* obOpener) { return false; }
  virtual UString GetOpenerHint() { return {}; }
  virtual int GetOpenerTagWithState(TShiftState State) { return GetOpenerTag(); }
  virtual int GetOpenerTag() { return -1; }
  virtual int GetDirectTag() { return -1; }
  virtual int GetResTag(TShiftState Shift) { return -1; }
  // True when Text was changed and the caller takes it.
  virtual bool Popup(int PopupTag, const QRect& EditPos, QLineEdit* Edit, UString& Text) { return false; }
  virtual bool IsValidChange(QLineEdit* Edit, UString& Text, int& CurPos) { return true; }
  virtual TValidErrorProcess IsValid(QLineEdit* Edit, UString& Text) { return errOK; }
  virtual void Reset(QLineEdit* Edit) {}
  virtual void BeforeEnter(QLineEdit* Edit, const UString& Text) { SetoBeforeEditing(true); }
  virtual void AfterSetText(QLineEdit* Edit, const UString& Text) {}
  virtual void AfterExit(QLineEdit* Edit, const UString& Text) { SetoAfterEditing(true); }
  virtual void BeforeDragDropUpdate(QLineEdit* Edit, const UString& Text) {}
  virtual void AfterDragDrop(QLineEdit* Edit, const UString& Text) {}
  virtual void FieldUpdated(QLineEdit* Edit, UString& Text) {}
  // Key is a Qt key code.
  virtual bool VirtualKeyDown(int& Key, TShiftState Shift, QLineEdit* Edit, UString& Text, int CurPos) { return false; }
  // Key 0 on return swallows the character.
  virtual bool KeyPress(QLineEdit* Edit, UString& Text, int& CurPos, char16_t& Key) { return false; }
  virtual bool DblClick(QLineEdit* Edit, UString& Text, int& CurPos) { return false; }
  virtual void* GetBinaryData() { return nullptr; }
  virtual void TransferBinaryData(const UString& Format, void* Data, UString& Text) {}
  virtual UString GetHint() { return {}; }
  virtual QWidget* GetNutzerParentForm();

 private:
  void SetPhase(TValidatorOption o, bool v);

  QPointer<QWidget> FNutzer;
  int FMaxLength = 0;
  UString FDragFormats = u"TEXT";
  UString FDropFormats = u"TEXT";
  UString FDragBinaryFormats;
  UString FDropBinaryFormats;
  TColor FCustomBackgroundColor = clNone;
};

// ---- Opener button ---------------------------------------------------------------------------

using TOpenerEvent = std::function<void(TOpenerButton* Sender, QWidget* Associate, TShiftState Shift)>;

// The small button beside a field that opens the validator's popup.
class TOpenerButton : public QWidget {
 public:
  enum TAlignButton { abLeft, abRight };
  explicit TOpenerButton(QWidget* parent = nullptr);
  ~TOpenerButton() override;

  QWidget* Associate() const { return FAssociate; }
  void SetAssociate(QWidget* value);
  TAlignButton AlignButton() const { return FAlignButton; }
  void SetAlignButton(TAlignButton value);
  TOpenerApperance Apperance() const { return FApperance; }
  void SetApperance(TOpenerApperance value);
  TOpenerEvent OnOpener;

  int iOffsetToControl;
  int iExternSize = 0;
  int iImageBorderOffset = 0;
  std::string sImageName;
  TOpenerImageList* obImageList() const { return FImageList; }
  void SetobImageList(TOpenerImageList* list);
  int iImageIndex = -1;
  int iImageIndexDisabled = -1;
  int iImageIndexDown = -1;
  UString sHint;
  int Tag = 0;

  bool Down = false;
  bool Drag = false;
  TShiftState LastShiftState;

  virtual void AlignToAssociate();
  void Open();
  void SetEnabledState(bool value);  // repaints when changed

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void DrawMiniDialog(class QPainter& p, bool link);
  QPointer<QWidget> FAssociate;
  TAlignButton FAlignButton = abRight;
  TOpenerApperance FApperance = opaDialog;
  TOpenerImageList* FImageList = nullptr;
};

// ---- Validated edit --------------------------------------------------------------------------

// Fills the text tools (undo, cut, copy, paste, delete, select all) of an edit into a menu.
// clearEnabled enables the delete item; clearAll makes it empty the whole text instead of
// deleting the selection.
void AddTextToolItems(QMenu* menu, QLineEdit* edit, bool clearEnabled, bool clearAll);
// Removes the shortcuts of all top-level items, so that the keys reach the control.
void RemoveMenuShortcuts(QMenu* menu);

// An edit whose typing, leaving, popups and drag and drop go through a validator.
class TValidatorEdit : public QLineEdit {
 public:
  explicit TValidatorEdit(QWidget* parent = nullptr);
  ~TValidatorEdit() override;

  TValidator* Validator() const { return FValidator.data(); }
  void SetValidator(TValidator* value);
  bool FreeValidator = false;
  UString DragFormats = u"TEXT";
  UString DropFormats = u"TEXT";
  ValidatorEditSpecialKeys SpecialKeys;
  UString LastText;
  bool Drag = false;
  TOpenerButton* OpenerButton() const { return FOpenerButton; }
  void SetOpenerButton(TOpenerButton* b) { FOpenerButton = b; }

  virtual void InitControl();
  void SyncEdit();
  void Popup(int PopupTag);

  // The entering and leaving cycles (run by the focus changes).
  void DoEnter();
  void DoExit();
  // Drag and drop of TFormatDragObject (the Qt drag events end here).
  bool DragOverObject(TFormatDragObject* obj);
  void DragDropObject(TFormatDragObject* obj);
  // Starts a drag of the text (blocking while the toolkit drags).
  void StartDragNow();
  // Rebuilds the context menu (shown by ContextMenuRequest).
  QMenu* BuildKontextMenu();
  QMenu* KontextMenu() const { return obKontextMenu; }
  void SetTextKeepModified(const UString& text);
  // The menu is shown here; overridable so that it can be driven without a user.
  virtual void ShowKontextMenu(QMenu* menu, const QPoint& globalPos);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void TextChanged();
  void EnterAfterToolkit();
  void OpenerRefresh(bool withEnabled);
  void ApplyColors();
  bool ValidatorMouseDown(Qt::MouseButton button, bool dbl);

  // Guarded: a validator owned elsewhere may go away before the edit.
  QPointer<TValidator> FValidator;
  TOpenerButton* FOpenerButton = nullptr;
  QMenu* obKontextMenu = nullptr;
  bool FInChange = false;
  bool FInExit = false;
};
