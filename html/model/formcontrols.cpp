// Forms, the field base, hidden fields, image buttons and the per-section field list.
#include "html/model/formcontrols.h"

#include <QByteArray>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "html/model/formsupport.h"
#include "html/model/imageobj.h"
#include "html/model/sectionlist.h"
#include "html/model/styleprops.h"
#include "platform/rtl.h"

// ---- Encoding -------------------------------------------------------------------------------

namespace {

// Converts to UTF-8, percent-encodes every byte except the unreserved characters and the blank,
// then turns blanks into '+'. For example, "a b&c" becomes "a+b%26c". The result is pure ASCII, so
// reading it back as Latin-1 is exact.
UString Encode(const UString &S) {
  QByteArray bytes = QString::fromStdU16String(S).toUtf8().toPercentEncoding(" ");
  bytes.replace(' ', '+');
  return QString::fromLatin1(bytes).toStdU16String();
}

}  // namespace

UString EncodeFormEntry(const UString &Entry) {
  // Only the first '=' splits the line. "q=a=b" gives "q=a%3Db", and "flag" with no '=' gives
  // "flag=".
  const std::size_t eq = Entry.find(u'=');
  if (eq == UString::npos) return Encode(Entry) + u"=";
  return Encode(Entry.substr(0, eq)) + u"=" + Encode(Entry.substr(eq + 1));
}

// ---- Widget events --------------------------------------------------------------------------

FieldEvents::FieldEvents(TFormControlObj *AField, QObject *Parent) : QObject(Parent), Field(AField) {}

// Filters the field widget's events. Focus changes go to EnterEvent and ExitEvent. Mouse moves
// reach the owner in widget coordinates. A key is swallowed (true) only when the form handled it;
// everything else passes on to the widget.
bool FieldEvents::eventFilter(QObject *, QEvent *E) {
  switch (E->type()) {
    case QEvent::FocusIn:
      Field->EnterEvent();
      break;
    case QEvent::FocusOut:
      Field->ExitEvent();
      break;
    case QEvent::MouseMove:
      if (Field->MasterList->TheOwner) {
        const auto *move = static_cast<QMouseEvent *>(E);
        const QPoint at = move->position().toPoint();
        Field->MasterList->TheOwner->ControlMouseMove(Field, move->modifiers(), at.x(), at.y());
      }
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent *>(E)->key();
      // ControlKeyPress runs first, and the || skips ArrowKeyDown once it has handled the key. A
      // field without a form lets every key through.
      if (Field->MyForm && (Field->MyForm->ControlKeyPress(Field, key) || Field->MyForm->ArrowKeyDown(Field, key)))
        return true;
      break;
    }
    default:
      break;
  }
  return false;
}

// ---- ThtmlForm ------------------------------------------------------------------------------

ThtmlForm::ThtmlForm(TSectionList *AMasterList, TAttributeList *L)
    : MasterList(AMasterList), ControlList(std::make_unique<TFreeList>()) {
  // The form registers itself before reading attributes. A nil L keeps the defaults, so Method
  // stays "Get".
  MasterList->htmlFormList->Add(this);
  if (!L) return;
  for (int i = 0; i < L->Count(); ++i) {
    const TAttribute *a = L->Items(i);
    switch (a->Which) {
      case MethodSy: Method = a->Name; break;
      case ActionSy: Action = a->Name; break;
      case TargetSy: Target = a->Name; break;
      case EncTypeSy: EncType = a->Name; break;
      default: break;
    }
  }
}

ThtmlForm::~ThtmlForm() = default;

TFormControlObj *ThtmlForm::Control(int I) const {
  return static_cast<TFormControlObj *>(static_cast<TObject *>(ControlList->Get(I)));
}

void ThtmlForm::InsertControl(TFormControlObj *Ctrl) { ControlList->Add(static_cast<TObject *>(Ctrl)); }

void ThtmlForm::DoRadios(TRadioButtonFormControlObj *Radio) {
  // An unnamed radio belongs to no group. Only this form's radios are searched. Each unchecked one
  // also gets DoOnChange, so its change handling runs.
  if (Radio->FName.empty()) return;
  for (int i = 0; i < ControlList->Count(); ++i) {
    auto *r = dynamic_cast<TRadioButtonFormControlObj *>(Control(i));
    if (!r || r == Radio || CompareText(r->FName, Radio->FName) != 0) continue;
    r->SetChecked(false);
    r->DoOnChange();
  }
}

void ThtmlForm::ResetControls() {
  for (int i = 0; i < ControlList->Count(); ++i) Control(i)->ResetToValue();
}

bool ThtmlForm::ControlKeyPress(TFormControlObj *Sender, int Key) {
  // Only edit fields submit on Return or Enter. Returning true makes the event filter swallow the
  // key.
  if (!dynamic_cast<TEditFormControlObj *>(Sender) || (Key != Qt::Key_Return && Key != Qt::Key_Enter)) return false;
  SubmitTheForm(UString());
  return true;
}

bool ThtmlForm::ArrowKeyDown(TFormControlObj *Sender, int Key) {
  // Left and Up move back, Right and Down move forward, in ControlList order. At either end the
  // focus stays put. Only the focus moves. Radios with an empty name all form one group here.
  if (Key != Qt::Key_Left && Key != Qt::Key_Up && Key != Qt::Key_Right && Key != Qt::Key_Down) return false;
  auto *radio = dynamic_cast<TRadioButtonFormControlObj *>(Sender);
  if (!radio) return false;
  std::vector<TRadioButtonFormControlObj *> group;
  for (int i = 0; i < ControlList->Count(); ++i)
    if (auto *r = dynamic_cast<TRadioButtonFormControlObj *>(Control(i)); r && CompareText(r->FName, radio->FName) == 0)
      group.push_back(r);
  const auto it = std::find(group.begin(), group.end(), radio);
  // Even when the radio is not in this form's list, the arrow key is reported as handled and
  // therefore swallowed.
  if (it == group.end()) return true;
  const bool back = Key == Qt::Key_Left || Key == Qt::Key_Up;
  TRadioButtonFormControlObj *next = radio;
  if (back && it != group.begin()) next = *(it - 1);
  if (!back && it + 1 != group.end()) next = *(it + 1);
  if (next->FControl) next->FControl->setFocus(Qt::TabFocusReason);
  return true;
}

namespace {

// The entries of one field, in index order.
void AddEntries(TFormControlObj &Field, TStringList &R) {
  UString s;
  // Asks for entries 0, 1, 2, … until GetSubmission returns false. An empty entry is skipped but
  // does not end the loop. For example, an image button yields "x=…" and "y=…", then stops at
  // index 2.
  for (int index = 0;; ++index) {
    // Clearing s each round means a field that answers true without writing gives an empty entry,
    // which is skipped.
    s.clear();
    if (!Field.GetSubmission(index, s)) break;
    if (!s.empty()) R.Add(s);
  }
}

}  // namespace

std::unique_ptr<TStringList> ThtmlForm::GetFormSubmission() {
  auto r = std::make_unique<TStringList>();
  for (int i = 0; i < ControlList->Count(); ++i) AddEntries(*Control(i), *r);
  return r;
}

std::unique_ptr<TStringList> ThtmlForm::BuildSubmission(const UString &ButtonSubmission) {
  TStringList raw;
  for (int i = 0; i < ControlList->Count(); ++i)
    if (!Control(i)->Disabled) AddEntries(*Control(i), raw);
  if (!ButtonSubmission.empty()) raw.Add(ButtonSubmission);
  auto r = std::make_unique<TStringList>();
  for (int i = 0; i < raw.Count(); ++i) r->Add(EncodeFormEntry(raw[i]));
  return r;
}

void ThtmlForm::SubmitTheForm(const UString &ButtonSubmission) {
  // Without a SubmitForm handler the submission is never built. Fields whose GetSubmission changes
  // their state, such as the image button forgetting its click point, then keep that state.
  if (!MasterList->SubmitForm) return;
  MasterList->SubmitForm(MasterList->TheOwner, Action, Target, EncType, Method, BuildSubmission(ButtonSubmission));
}

void ThtmlForm::SetFormData(const TStringList &SL) {
  for (int i = 0; i < ControlList->Count(); ++i) {
    TFormControlObj *field = Control(i);
    // Each field is initialised, then receives every line whose name matches its own (case of A-Z
    // ignored), numbered from 0. With lines "c=1" and "c=2", field c gets SetData(0,"1") and then
    // SetData(1,"2"). Lines without '=' are ignored.
    field->SetDataInit();
    int index = 0;
    for (int j = 0; j < SL.Count(); ++j) {
      const UString &line = SL[j];
      const std::size_t eq = line.find(u'=');
      if (eq == UString::npos) continue;
      if (CompareText(line.substr(0, eq), field->FName) == 0) field->SetData(index++, line.substr(eq + 1));
    }
  }
}

void ThtmlForm::SetSizes(QPainter *Canvas) {
  for (int i = 0; i < ControlList->Count(); ++i) Control(i)->SetHeightWidth(Canvas);
}

// ---- TFormControlObj ------------------------------------------------------------------------

namespace {

// DISABLED=no and DISABLED=0 leave a field enabled.
bool DisabledValue(const UString &V) { return LowerCase(V) != u"no" && V != u"0"; }

}  // namespace

TFormControlObj::TFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L)
    : Pos(Position), MasterList(AMasterList) {
  // A field outside any <form> makes a default form, which registers itself in the form list.
  // Storing it as CurrentForm lets later stray fields join it.
  if (!MasterList->CurrentForm) MasterList->CurrentForm = new ThtmlForm(MasterList, nullptr);
  if (MasterList->FormControlList) MasterList->FormControlList->Add(this);
  MyForm = MasterList->CurrentForm;
  if (L) {
    for (int i = 0; i < L->Count(); ++i) {
      const TAttribute *a = L->Items(i);
      switch (a->Which) {
        case TitleSy: FTitle = a->Name; break;
        case NameSy: FName = a->Name; break;
        case ValueSy: Value = a->Name; break;
        case IDSy: FID = a->Name; break;
        case OnClickSy: OnClickMessage = a->Name; break;
        case OnFocusSy: OnFocusMessage = a->Name; break;
        case OnBlurSy: OnBlurMessage = a->Name; break;
        case OnChangeSy: OnChangeMessage = a->Name; break;
        case TabIndexSy:
          // TabIndex takes the attribute's Value, not its Name text.
          MasterList->AddTabStop(a->Value, this);
          break;
        case DisabledSy: Disabled = DisabledValue(a->Name); break;
        // The mere presence of READONLY sets the flag, whatever its value.
        case ReadonlySy: Readonly = true; break;
        default: break;
      }
    }
    const UString id = L->GetTheID();
    if (!id.empty() && MasterList->IDNameList) MasterList->IDNameList->AddObject(id, this);
    AttributeList = L->CreateStringList();
  } else {
    AttributeList = std::make_unique<TStringList>();
  }
  // Joins the form last, after FName and Disabled are read, which DoRadios and submission depend
  // on.
  MyForm->InsertControl(this);
}

TFormControlObj::~TFormControlObj() {
  if (MasterList && MasterList->FormControlList) MasterList->FormControlList->Remove(this);
  // A focused widget reports losing the focus while it goes; this object is
  // half gone by then and must not hear it.
  delete Events;
  // FControl is a QPointer, so this is null when the widget has already been deleted elsewhere,
  // and deleting null does nothing.
  delete FControl.data();
}

void TFormControlObj::AdoptControl(QWidget *W) {
  FControl = W;
  W->setParent(MasterList->PPanel);
  // Only the x coordinate is parked; y stays as it was.
  W->move(-4000, W->y());
  W->setEnabled(!Disabled);
  W->setMouseTracking(true);  // the viewer hears of the mouse over the field (its title)
  W->show();  // parked out of sight until a paint places it
  // The filter is a child of W, so it would die with the widget. The destructor therefore deletes
  // it first.
  Events = new FieldEvents(this, W);
  W->installEventFilter(Events);
}

void TFormControlObj::TakeFont(QWidget *W, TProperties *Prop) {
  if (!Prop) return;
  CodePage = Prop->CodePage;
  HasStyleBorder = Prop->BorderStyleNotBlank();
  const std::unique_ptr<TMyFont> font = Prop->GetFont();
  // When the style yields no font, the widget keeps the one it has.
  if (font) W->setFont(*font);
}

void TFormControlObj::ProcessProperties(TProperties *Prop) {
  if (!Prop) return;
  TVMarginArray va;
  Prop->GetVMarginArray(va);
  TMarginArray m{};
  ObjectMarginVariantsToPixels(va, 100, Prop->EmSize, Prop->ExSize, m);
  PercentWidth = va[Width].IsText() && va[Width].Text().find(u'%') != UString::npos;
  // The vertical spacing restarts at 1 on each call, while HSpaceL and HSpaceR keep earlier values
  // unless a margin is set.
  VSpaceT = VSpaceB = 1;
  if (m[MarginLeft] != UnsetValue) HSpaceL = m[MarginLeft];
  if (m[MarginRight] != UnsetValue) HSpaceR = m[MarginRight];
  if (m[MarginTop] != UnsetValue) VSpaceT = m[MarginTop];
  if (m[MarginBottom] != UnsetValue) VSpaceB = m[MarginBottom];
  // Border widths widen the spacing on every side. With a border style, a height of 30 and 2-pixel
  // top and bottom borders, FHeight becomes 30-2-2 = 26.
  if (Prop->BorderStyleNotBlank()) {
    HSpaceL += m[BorderLeftWidth];
    HSpaceR += m[BorderRightWidth];
    BordT = m[BorderTopWidth];
    BordB = m[BorderBottomWidth];
    VSpaceT += BordT;
    VSpaceB += BordB;
  }
  if (m[Width] > 0) {
    // For a percentage width, a value above 100 drops PercentWidth and leaves FWidth unchanged;
    // otherwise FWidth takes the value.
    if (PercentWidth && m[Width] > 100)
      PercentWidth = false;
    else
      FWidth = m[Width];
  }
  if (m[Height] > 0) FHeight = m[Height] - BordT - BordB;
  AlignmentType align;
  if (Prop->GetVertAlign(align)) FormAlign = align;
  BkColor = Prop->GetBackgroundColor();
}

void TFormControlObj::Draw(QPainter &Canvas, int X1, int Y1) { DrawPicture(Canvas, X1, Y1); }

// Printed fields are pictures of their widgets, taken once.
void TFormControlObj::DrawPicture(QPainter &Canvas, int X1, int Y1) {
  if (!FControl) return;
  // The picture is grabbed once and cached, so later changes to the widget do not show on a later
  // print of this object.
  if (!PaintBitmap) PaintBitmap = std::make_unique<QPixmap>(FControl->grab());
  Canvas.drawPixmap(X1, Y1, *PaintBitmap);
}

// The base field gives no entries and ignores restored data.
bool TFormControlObj::GetSubmission(int, UString &) { return false; }
void TFormControlObj::SetData(int, const UString &) {}
void TFormControlObj::SetHeightWidth(QPainter *) {}

void TFormControlObj::EnterEvent() {
  // A printing copy neither marks itself Active nor raises events. Saving the contents on entry
  // lets DoOnChange on exit compare against them. ExitEvent has no such check.
  if (MasterList->IsCopy) return;
  Active = true;
  if (MasterList->PPanel) MasterList->PPanel->update();
  if (MasterList->ControlEnterEvent) MasterList->ControlEnterEvent(this);
  if (MasterList->ObjectFocus && !OnFocusMessage.empty())
    MasterList->ObjectFocus(MasterList->TheOwner, this, OnFocusMessage);
  if (!OnChangeMessage.empty()) SaveContents();
}

void TFormControlObj::ExitEvent() {
  Active = false;
  if (!OnChangeMessage.empty()) DoOnChange();
  if (MasterList->ObjectBlur && !OnBlurMessage.empty())
    MasterList->ObjectBlur(MasterList->TheOwner, this, OnBlurMessage);
  if (MasterList->PPanel) MasterList->PPanel->update();
}

void TFormControlObj::FormControlClick() {
  if (MasterList->ObjectClick) MasterList->ObjectClick(MasterList->TheOwner, this, OnClickMessage);
}

void TFormControlObj::RaiseChange() {
  if (MasterList->ObjectChange) MasterList->ObjectChange(MasterList->TheOwner, this, OnChangeMessage);
}

// ---- Hidden fields and image buttons --------------------------------------------------------

bool THiddenFormControlObj::GetSubmission(int Index, UString &S) {
  if (Index != 0) return false;
  // Always exactly one entry; an unnamed hidden field gives "=value".
  S = FName + u"=" + Value;
  return true;
}

void THiddenFormControlObj::SetData(int, const UString &V) { Value = V; }

TImageFormControlObj::TImageFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L)
    : TFormControlObj(AMasterList, Position, L) {
  // A 1x1 button gives the image a focusable widget and a clicked signal.
  auto *button = new QPushButton();
  button->resize(1, 1);
  AdoptControl(button);
  QObject::connect(button, &QPushButton::clicked, [this] { ImageClick(); });
}

void TImageFormControlObj::ProcessProperties(TProperties *Prop) {
  if (MyImage && Prop) MyImage->ProcessProperties(*Prop);
}

void TImageFormControlObj::ImageClick() {
  // Focusing first runs EnterEvent before the click is reported. The click point (XTmp, YTmp) is
  // only committed now.
  if (FControl && FControl->isEnabled()) FControl->setFocus();
  FormControlClick();
  XPos = XTmp;
  YPos = YTmp;
  if (!Disabled) MyForm->SubmitTheForm(UString());
}

bool TImageFormControlObj::GetSubmission(int Index, UString &S) {
  // An XPos of -1 means no click has been recorded. With FName "map", XPos 12 and YPos 34, the
  // entries are "map.x=12" and "map.y=34". Producing y resets XPos, so the point is submitted
  // once.
  if (Index > 1 || XPos < 0) return false;
  S = FName.empty() ? UString() : FName + u".";
  if (Index == 0) {
    S += u"x=" + IntToStr(XPos);
  } else {
    S += u"y=" + IntToStr(YPos);
    XPos = -1;
  }
  return true;
}

// ---- TFormControlList -----------------------------------------------------------------------

TFormControlObj *TFormControlList::FindControl(int Posn) const {
  // Linear search; the first field at exactly Posn wins.
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Pos == Posn) return Items(i);
  return nullptr;
}

int TFormControlList::GetHeightAt(int Posn, AlignmentType &FormAlign) const {
  TFormControlObj *c = FindControl(Posn);
  // -1 means no field, or no widget, at Posn.
  if (!c || !c->TheControl()) return -1;
  FormAlign = c->FormAlign;
  return c->TheControl()->height();
}

int TFormControlList::GetWidthAt(int Posn, int &HSpcL, int &HSpcR) const {
  TFormControlObj *c = FindControl(Posn);
  if (!c || !c->TheControl()) return -1;
  HSpcL = c->HSpaceL;
  HSpcR = c->HSpaceR;
  return c->TheControl()->width();
}

int TFormControlList::GetControlCountAt(int Posn) const {
  // Distance from Posn to the nearest field at or after it. With fields at 5 and 9, Posn 6 gives
  // 3, Posn 5 gives 0, and no later field gives 9999.
  int best = 9999;
  for (int i = 0; i < Count(); ++i) {
    const int d = Items(i)->Pos - Posn;
    if (d >= 0 && d < best) best = d;
  }
  return best;
}

void TFormControlList::Decrement(int N) {
  // After the character at N is deleted, fields past N move down one; a field exactly at N keeps
  // its position.
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Pos > N) --Items(i)->Pos;
}
