// Edit, button, check box and radio button fields.
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "html/model/formcontrols.h"
#include "html/model/formsupport.h"
#include "html/model/sectionlist.h"
#include "html/model/styleprops.h"
#include "platform/rtl.h"

namespace {

// Red is the low byte, green the next, blue bits 16 to 23, so 0x00FF00 gives QColor(0, 255, 0).
QColor ToQColor(TColor C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

// Only whether the attribute is present counts; its value is ignored.
bool HasAttr(TAttributeList *L, Symb Sy) {
  TAttribute *a = nullptr;
  return L && L->Find(Sy, a);
}

// SIZE as a number of characters: a positive number, or the number before
// the first comma or blank of a text like "20, 1"; 15 otherwise.
int EditSizeOf(TAttributeList *L) {
  TAttribute *a = nullptr;
  if (!L || !L->Find(SizeSy, a)) return 15;
  if (a->Value > 0) return a->Value;
  // Parsing needs both a comma and a blank: "20, 1" cuts at the comma (position 2) and gives 20,
  // "20,1" has no blank and gives 15, and text that does not parse gives 20.
  const std::size_t comma = a->Name.find(u','), blank = a->Name.find(u' ');
  if (comma == UString::npos || blank == UString::npos) return 15;
  const std::size_t first = std::min(comma, blank);
  // A separator at position 0, as in ", 5", leaves no digits and gives 15.
  if (first < 1) return 15;
  return StrToIntDef(a->Name.substr(0, first), 20);
}

}  // namespace

// ---- Edit -----------------------------------------------------------------------------------

TEditFormControlObj::TEditFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                         const UString &Typ, TProperties *Prop)
    : TFormControlObj(AMasterList, Position, L) {
  EditSize = EditSizeOf(L);
  auto *edit = new QLineEdit();
  edit->resize(120, edit->sizeHint().height());
  TakeFont(edit, Prop);
  if (HasStyleBorder) edit->setFrame(false);
  // Measured after TakeFont, so FHeight and tmAveCharWidth reflect the field's own font when
  // SetHeightWidth uses them.
  FHeight = edit->sizeHint().height();
  tmAveCharWidth = QFontMetrics(edit->font()).averageCharWidth();
  edit->setText(ToQ(Value));
  TAttribute *a = nullptr;
  // Only a positive MAXLENGTH sets a limit.
  if (L && L->Find(MaxLengthSy, a) && a->Value > 0) edit->setMaxLength(a->Value);
  // An exact, case-sensitive match, so only "password" hides the typed text.
  if (Typ == u"password") edit->setEchoMode(QLineEdit::Password);
  edit->setReadOnly(Readonly);
  AdoptControl(edit);
}

UString TEditFormControlObj::Text() const {
  auto *e = qobject_cast<QLineEdit *>(FControl.data());
  return e ? FromQ(e->text()) : UString();
}

void TEditFormControlObj::SetText(const UString &S) {
  if (auto *e = qobject_cast<QLineEdit *>(FControl.data())) e->setText(ToQ(S));
}

// A colour other than clNone fills the Base role, the area behind the text.
void TEditFormControlObj::ProcessProperties(TProperties *Prop) {
  TFormControlObj::ProcessProperties(Prop);
  if (BkColor != clNone && FControl) {
    QPalette p = FControl->palette();
    p.setColor(QPalette::Base, ToQColor(BkColor));
    FControl->setPalette(p);
  }
}

// Reset returns to Value, the text given at creation, not to the text SaveContents kept.
void TEditFormControlObj::ResetToValue() { SetText(Value); }

// Only Index 0 gives a pair, FName "=" text, with nothing escaped.
bool TEditFormControlObj::GetSubmission(int Index, UString &S) {
  if (Index != 0) return false;
  S = FName + u"=" + Text();
  return true;
}

void TEditFormControlObj::SetData(int, const UString &V) { SetText(V); }
// DoOnChange compares against this text, so SaveContents must come first.
void TEditFormControlObj::SaveContents() { EnterContents = Text(); }

void TEditFormControlObj::DoOnChange() {
  if (Text() != EnterContents) RaiseChange();
}

// FWidth below 10 counts as unset: an average character width of 7 and EditSize 15 give 7 * 15 +
// 23 = 128.
void TEditFormControlObj::SetHeightWidth(QPainter *) {
  if (!FControl) return;
  const QFontMetrics fm(FControl->font());
  int w;
  if (PercentWidth) {
    // A percent width parks the control at x = -4000 with a width of only 10.
    FControl->move(-4000, FControl->y());
    w = 10;
  } else {
    w = FWidth >= 10 ? FWidth : tmAveCharWidth * EditSize + 23;
  }
  FControl->resize(w, std::max({fm.height(), 10, FHeight}));
}

void TEditFormControlObj::Draw(QPainter &Canvas, int X1, int Y1) { DrawPicture(Canvas, X1, Y1); }

// ---- Button ---------------------------------------------------------------------------------

TButtonFormControlObj::TButtonFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                             const UString &Typ, TProperties *Prop)
    : TFormControlObj(AMasterList, Position, L) {
  // The caption is used only when VALUE left Value empty.
  auto fallback = [this](const char16_t *Caption) {
    if (Value.empty()) Value = Caption;
  };
  if (Typ == u"submit") {
    Which = Submit;
    fallback(u"Submit");
  } else if (Typ == u"reset") {
    Which = ResetB;
    fallback(u"Reset");
  } else if (Typ == u"file") {
    // A file input's button has no value, name or id of its own, and its caption is fixed.
    Which = Browse;
    Value.clear();
    FName.clear();
    FID.clear();
  } else {
    Which = Button;
    fallback(u"Button");
  }
  auto *button = new QPushButton();
  TakeFont(button, Prop);
  button->setText(Which == Browse ? QStringLiteral("Browse...") : ToQ(Value));
  AdoptControl(button);
  QObject::connect(button, &QPushButton::clicked, [this] { ButtonClick(); });
}

void TButtonFormControlObj::ButtonClick() {
  FormControlClick();
  switch (Which) {
    case ResetB:
      MyForm->ResetControls();
      break;
    case Submit:
      // An unnamed submit button passes an empty string; a named one passes its own "name=value".
      MyForm->SubmitTheForm(FName.empty() ? UString() : FName + u"=" + Value);
      break;
    case Browse:
      // The handler gets the edit's text in s and may change it; the result goes back into the
      // edit.
      if (MasterList->FileBrowse && MyEdit && qobject_cast<QLineEdit *>(MyEdit->FControl.data())) {
        UString s = MyEdit->Text();
        MasterList->FileBrowse(MasterList->TheOwner, MyEdit, s);
        MyEdit->SetText(s);
      }
      break;
    case Button:
      break;
  }
}

void TButtonFormControlObj::SetHeightWidth(QPainter *) {
  auto *b = qobject_cast<QPushButton *>(FControl.data());
  if (!b) return;
  const QFontMetrics fm(b->font());
  const int th = fm.height();
  // With text height 16 and FHeight 0 the height is 24; the width is the caption's advance plus 20
  // unless FWidth is 10 or more and not a percentage.
  const int h = FHeight < th ? th + 8 : FHeight;
  const int w = (FWidth < 10 || PercentWidth) ? fm.horizontalAdvance(b->text()) + 20 : FWidth;
  b->resize(w, h);
}

// ---- Check box ------------------------------------------------------------------------------

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                                 TProperties *)
    : TFormControlObj(AMasterList, Position, L) {
  // Without VALUE, a checked box sends "name=on".
  if (Value.empty()) Value = u"on";
  FormAlign = ABaseline;
  IsChecked = HasAttr(L, CheckedSy);
  auto *box = new QCheckBox();
  box->resize(13, 13);
  box->setChecked(IsChecked);
  AdoptControl(box);
  QObject::connect(box, &QCheckBox::clicked, [this] { FormControlClick(); });
}

bool TCheckBoxFormControlObj::Checked() const {
  auto *b = qobject_cast<QCheckBox *>(FControl.data());
  return b && b->isChecked();
}

void TCheckBoxFormControlObj::SetChecked(bool C) {
  if (auto *b = qobject_cast<QCheckBox *>(FControl.data())) b->setChecked(C);
}

void TCheckBoxFormControlObj::ResetToValue() { SetChecked(IsChecked); }

bool TCheckBoxFormControlObj::GetSubmission(int Index, UString &S) {
  if (Index != 0 || !Checked()) return false;
  S = FName + u"=" + Value;
  return true;
}

// SetData can only check the box, so it is first unchecked; it stays unchecked if no saved value
// matches.
void TCheckBoxFormControlObj::SetDataInit() { SetChecked(false); }

void TCheckBoxFormControlObj::SetData(int, const UString &V) {
  if (CompareText(V, Value) == 0) SetChecked(true);
}

void TCheckBoxFormControlObj::SaveContents() { WasChecked = Checked(); }

void TCheckBoxFormControlObj::DoOnChange() {
  if (Checked() != WasChecked) RaiseChange();
}

// ---- Radio button ---------------------------------------------------------------------------

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                                       TCellBasic *ACell)
    : TFormControlObj(AMasterList, Position, L), MyCell(ACell) {
  FormAlign = ABaseline;
  IsChecked = HasAttr(L, CheckedSy);
  auto *radio = new QRadioButton();
  radio->setAutoExclusive(false);  // the form keeps groups exclusive by name
  // At a logical DPI of 100 or less the button is 13 by 14 pixels, above that 16 by 16.
  const int size = radio->logicalDpiX() <= 100 ? 13 : 16;
  radio->resize(size, radio->logicalDpiX() <= 100 ? 14 : 16);
  AdoptControl(radio);
  // The last CHECKED button of a group wins; only the first button of a
  // group without a checked one is a tab stop.
  bool first = true;
  // Any other radio button with the same FName means this one is not the first. An unchecked
  // button stops at the first match. A checked one goes through all of them and clears both their
  // shown state and IsChecked, so a later reset also leaves only this button checked.
  for (int i = 0; i < MyForm->ControlList->Count(); ++i) {
    auto *r = dynamic_cast<TRadioButtonFormControlObj *>(MyForm->Control(i));
    if (!r || r == this || CompareText(r->FName, FName) != 0) continue;
    first = false;
    if (!IsChecked) break;
    r->IsChecked = false;
    r->SetChecked(false);
  }
  SetChecked(IsChecked);
  // SetChecked has just given an unchecked button ClickFocus, so this line restores StrongFocus
  // only for the first button of a group that has none checked.
  if (!IsChecked) radio->setFocusPolicy(first ? Qt::StrongFocus : Qt::ClickFocus);
  QObject::connect(radio, &QRadioButton::clicked, [this] { RadioClick(); });
}

bool TRadioButtonFormControlObj::Checked() const {
  auto *b = qobject_cast<QRadioButton *>(FControl.data());
  return b && b->isChecked();
}

void TRadioButtonFormControlObj::SetChecked(bool C) {
  auto *b = qobject_cast<QRadioButton *>(FControl.data());
  if (!b) return;
  b->setChecked(C);
  // A group's tab stop is its checked button.
  b->setFocusPolicy(C ? Qt::StrongFocus : Qt::ClickFocus);
}

void TRadioButtonFormControlObj::RadioClick() {
  SetChecked(true);  // a click never unchecks a radio button
  // With auto-exclusion off, the form's DoRadios receives this button after it is checked.
  MyForm->DoRadios(this);
  FormControlClick();
}

void TRadioButtonFormControlObj::ResetToValue() { SetChecked(IsChecked); }

bool TRadioButtonFormControlObj::GetSubmission(int Index, UString &S) {
  if (Index != 0 || !Checked()) return false;
  S = FName + u"=" + Value;
  return true;
}

void TRadioButtonFormControlObj::SetData(int, const UString &V) {
  // Only a button whose value matches is checked; the others are left as they are.
  if (CompareText(V, Value) != 0) return;
  SetChecked(true);
  MyForm->DoRadios(this);  // the saved button is the group's one checked button
}

void TRadioButtonFormControlObj::SaveContents() { WasChecked = Checked(); }

void TRadioButtonFormControlObj::DoOnChange() {
  if (Checked() != WasChecked) RaiseChange();
}
