// Forms and their fields. A field is a real Qt widget on the viewer's paint
// panel, parked at Left -4000 while not drawn and moved to its place in the text
// on each paint; the model object owns the widget, reports and restores its
// value, resets it, sizes it and paints a picture of it for printing. A form
// collects its fields, builds the submission, resets them and keeps radio
// groups exclusive.
//
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "html/model/htmlbase.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TSectionList;
class TProperties;
class TCellBasic;
class TImageObj;
class TFormControlObj;
class TRadioButtonFormControlObj;
class QPainter;
class QKeyEvent;

// The document's form events (the viewer's handlers).
using TObjectClickEvent = std::function<void(TObject *Sender, TObject *Obj, const UString &OnClick)>;
using ThtObjectEvent = std::function<void(TObject *Sender, TObject *Obj, const UString &Attribute)>;
// Results are name=value lines with every name and value form-encoded.
using TFormSubmitEvent = std::function<void(TObject *Sender, const UString &Action, const UString &Target,
                                            const UString &EncType, const UString &Method,
                                            std::unique_ptr<TStringList> Results)>;
using TFileBrowseEvent = std::function<void(TObject *Sender, TObject *Obj, UString &S)>;

// A name=value line with name and value percent-encoded as UTF-8
// (application/x-www-form-urlencoded: a blank becomes "+"). The name is the text
// before the first "="; a line without "=" is a name with an empty value.
UString EncodeFormEntry(const UString &Entry);

// The fields of one <form>.
class ThtmlForm : public TObject {
 public:
  // Appends itself to the document's form list; L may be nil.
  ThtmlForm(TSectionList *AMasterList, TAttributeList *L);
  ~ThtmlForm() override;

  void InsertControl(TFormControlObj *Ctrl);
  // Unchecks the other radio buttons of Radio's name (case of A-Z ignored).
  void DoRadios(TRadioButtonFormControlObj *Radio);
  void ResetControls();
  // Enter in a one-line edit submits the form; True when it did.
  bool ControlKeyPress(TFormControlObj *Sender, int Key);
  // The arrow keys move the focus within a radio group; True when handled.
  bool ArrowKeyDown(TFormControlObj *Sender, int Key);
  // Every non-empty entry of every field (disabled ones too), raw; the caller
  // owns the list.
  std::unique_ptr<TStringList> GetFormSubmission();
  // The encoded entries of the enabled fields, then ButtonSubmission.
  std::unique_ptr<TStringList> BuildSubmission(const UString &ButtonSubmission);
  void SubmitTheForm(const UString &ButtonSubmission);
  void SetFormData(const TStringList &SL);
  void SetSizes(QPainter *Canvas);

  TSectionList *MasterList;
  UString Method = u"Get";
  UString Action, Target, EncType;
  std::unique_ptr<TFreeList> ControlList;  // TFormControlObj, owned
  TFormControlObj *Control(int I) const;
};

// The base of every field.
class TFormControlObj : public TIDObject {
 public:
  TFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L);
  ~TFormControlObj() override;

  int GetYPosition() override { return FYValue; }
  virtual QWidget *GetTheControl() { return FControl; }
  virtual void DoOnChange() {}
  virtual void SaveContents() {}
  virtual void ProcessProperties(TProperties *Prop);
  // Paints the field on a printing canvas.
  virtual void Draw(QPainter &Canvas, int X1, int Y1);
  virtual void ResetToValue() {}
  virtual bool GetSubmission(int Index, UString &S);
  virtual void SetData(int Index, const UString &V);
  virtual void SetDataInit() {}
  virtual void SetHeightWidth(QPainter *Canvas);

  void EnterEvent();
  void ExitEvent();
  void FormControlClick();
  // Raises the document's ObjectChange.
  void RaiseChange();

  QWidget *TheControl() { return GetTheControl(); }
  const UString &Name() const { return FName; }
  const UString &ID() const { return FID; }

  int FYValue = 0;
  bool Active = false;
  std::unique_ptr<QPixmap> PaintBitmap;
  std::unique_ptr<TStringList> AttributeList;
  UString FTitle;
  int CodePage = 0;
  int Pos = 0;
  TSectionList *MasterList;
  ThtmlForm *MyForm = nullptr;
  UString Value, FName, FID;
  AlignmentType FormAlign = ABottom;
  int HSpaceL = 0, HSpaceR = 0, VSpaceT = 1, VSpaceB = 1;
  int BordT = 0, BordB = 0;
  int FHeight = 0, FWidth = 0;
  bool PercentWidth = false;
  bool Disabled = false;
  bool Readonly = false;
  TColor BkColor = clNone;
  QPointer<QWidget> FControl;  // owned (freed by the destructor)
  bool ShowIt = false;
  UString OnClickMessage, OnFocusMessage, OnBlurMessage, OnChangeMessage;

 protected:
  // Parents W to the paint panel at Left -4000, hooks focus, clicks and mouse
  // moves, enables it unless Disabled.
  void AdoptControl(QWidget *W);
  // The style's font for the control; the code page of the style.
  void TakeFont(QWidget *W, TProperties *Prop);
  void DrawPicture(QPainter &Canvas, int X1, int Y1);
  bool HasStyleBorder = false;
  QObject *Events = nullptr;  // the widget's event filter (a child of the widget)
};

class THiddenFormControlObj : public TFormControlObj {
 public:
  using TFormControlObj::TFormControlObj;
  bool GetSubmission(int Index, UString &S) override;
  void SetData(int Index, const UString &V) override;
};

class TImageFormControlObj : public TFormControlObj {
 public:
  TImageFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L);
  void ProcessProperties(TProperties *Prop) override;
  void ImageClick();
  bool GetSubmission(int Index, UString &S) override;

  TImageObj *MyImage = nullptr;
  int XPos = -1, YPos = 0, XTmp = 0, YTmp = 0;
};

// The fields of one text section in position order; not owning.
class TFormControlList : public TList {
 public:
  TFormControlObj *Items(int I) const { return static_cast<TFormControlObj *>(Get(I)); }
  TFormControlObj *FindControl(int Posn) const;
  int GetHeightAt(int Posn, AlignmentType &FormAlign) const;
  int GetWidthAt(int Posn, int &HSpcL, int &HSpcR) const;
  int GetControlCountAt(int Posn) const;
  void Decrement(int N);
};

// ---- Edit, button, check box, radio button ----

class TEditFormControlObj : public TFormControlObj {
 public:
  TEditFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, const UString &Typ,
                      TProperties *Prop);
  void ProcessProperties(TProperties *Prop) override;
  void ResetToValue() override;
  bool GetSubmission(int Index, UString &S) override;
  void SetData(int Index, const UString &V) override;
  void SaveContents() override;
  void DoOnChange() override;
  void SetHeightWidth(QPainter *Canvas) override;
  void Draw(QPainter &Canvas, int X1, int Y1) override;
  UString Text() const;
  void SetText(const UString &S);

  UString EnterContents;
  int tmAveCharWidth = 0;
  int EditSize = 15;
};

enum WhichType { Submit, ResetB, Button, Browse };

class TButtonFormControlObj : public TFormControlObj {
 public:
  TButtonFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, const UString &Typ,
                        TProperties *Prop);
  void ButtonClick();
  void SetHeightWidth(QPainter *Canvas) override;

  WhichType Which = Button;
  TEditFormControlObj *MyEdit = nullptr;
};

class TCheckBoxFormControlObj : public TFormControlObj {
 public:
  TCheckBoxFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, TProperties *Prop);
  void ResetToValue() override;
  bool GetSubmission(int Index, UString &S) override;
  void SetDataInit() override;
  void SetData(int Index, const UString &V) override;
  void SaveContents() override;
  void DoOnChange() override;
  void SetHeightWidth(QPainter *) override {}
  bool Checked() const;
  void SetChecked(bool C);

  bool WasChecked = false, IsChecked = false;
};

class TRadioButtonFormControlObj : public TFormControlObj {
 public:
  TRadioButtonFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, TCellBasic *ACell);
  void ResetToValue() override;
  bool GetSubmission(int Index, UString &S) override;
  void SetData(int Index, const UString &V) override;
  void SaveContents() override;
  void DoOnChange() override;
  void SetHeightWidth(QPainter *) override {}
  void RadioClick();
  bool Checked() const;
  // Sets the state without raising a click; the tab stop follows it.
  void SetChecked(bool C);

  bool WasChecked = false, IsChecked = false;
  TCellBasic *MyCell = nullptr;
};

// ---- List box, combo box, text area ----

class TOptionObj : public TObject {
 public:
  UString Value;
  bool Selected = false;
  std::unique_ptr<TStringList> Attributes;
};

// Option texts with their TOptionObj, owned.
class ThtOptionStringList : public TStringList {
 public:
  ThtOptionStringList() : TStringList(true) {}
  UString GetValue(int Index) const;
  bool GetSelected(int Index) const;
};

class TListBoxFormControlObj : public TFormControlObj {
 public:
  TListBoxFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, TProperties *Prop);
  // Appends an option; the option takes Attr.
  void AddStr(const UString &WS, bool Selected, std::unique_ptr<TStringList> Attr, int ACodePage);
  void ProcessProperties(TProperties *Prop) override;
  void ResetToValue() override;
  bool GetSubmission(int Index, UString &S) override;
  void SetData(int Index, const UString &V) override;
  void SaveContents() override;
  void DoOnChange() override;
  void SetHeightWidth(QPainter *Canvas) override;

  int LBSize = -1;
  int Longest = 3;
  int EnterItems = 0;
  std::vector<bool> EnterSelected;
  ThtOptionStringList TheOptions;
  bool Multiple = false;

 protected:
  TListBoxFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, TProperties *Prop, bool Combo);
};

class TComboFormControlObj : public TListBoxFormControlObj {
 public:
  TComboFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, TProperties *Prop);
  void ResetToValue() override;
  bool GetSubmission(int Index, UString &S) override;
  void SetData(int Index, const UString &V) override;
  void SaveContents() override;
  void DoOnChange() override;
  void SetHeightWidth(QPainter *Canvas) override;

  int EnterIndex = -1;
};

enum WrapType { wrOff, wrSoft, wrHard };

class TTextAreaFormControlObj : public TFormControlObj {
 public:
  TTextAreaFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L, TProperties *Prop);
  void AddStr(const UString &S) { TheText += S; }
  void ProcessProperties(TProperties *Prop) override;
  void ResetToValue() override;
  bool GetSubmission(int Index, UString &S) override;
  void SetData(int Index, const UString &V) override;
  void SaveContents() override;
  void DoOnChange() override;
  void SetHeightWidth(QPainter *Canvas) override;
  UString Text() const;

  UString EnterContents;
  WrapType Wrap = wrSoft;
  int Rows = 5, Cols = 30;
  UString TheText;
};
