// List box, combo box and text area fields.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>

#include "html/model/formcontrols.h"
#include "html/model/formsupport.h"
#include "html/model/sectionlist.h"
#include "html/model/styleprops.h"
#include "platform/rtl.h"

namespace {

QColor ToQColor(TColor C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

// Both Base and Button roles take the colour; a null widget or clNone changes nothing.
void SetBackground(QWidget *W, TColor C) {
  if (!W || C == clNone) return;
  QPalette p = W->palette();
  p.setColor(QPalette::Base, ToQColor(C));
  p.setColor(QPalette::Button, ToQColor(C));
  W->setPalette(p);
}

// The current style's scroll bar extent, added to the default widths of lists, combos and text
// areas.
int ScrollBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

}  // namespace

// ---- Options --------------------------------------------------------------------------------

UString ThtOptionStringList::GetValue(int Index) const {
  // An index out of range gives an empty value instead of reaching GetObject.
  if (Index < 0 || Index >= Count()) return UString();
  return static_cast<TOptionObj *>(GetObject(Index))->Value;
}

bool ThtOptionStringList::GetSelected(int Index) const {
  if (Index < 0 || Index >= Count()) return false;
  return static_cast<TOptionObj *>(GetObject(Index))->Selected;
}

// ---- List box -------------------------------------------------------------------------------

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                               TProperties *Prop, bool Combo)
    : TFormControlObj(AMasterList, Position, L) {
  TAttribute *a = nullptr;
  // Without SIZE, LBSize keeps its initial value; SetHeightWidth treats -1 as unset.
  if (L && L->Find(SizeSy, a)) LBSize = a->Value;
  Multiple = L && L->Find(MultipleSy, a);
  if (Combo) {
    auto *combo = new QComboBox();
    combo->setEditable(false);
    TakeFont(combo, Prop);
    AdoptControl(combo);
    // Only activated, a choice the user makes, counts as a click.
    QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), [this] { FormControlClick(); });
  } else {
    auto *list = new QListWidget();
    TakeFont(list, Prop);
    if (HasStyleBorder) list->setFrameShape(QFrame::NoFrame);
    // Extended selection, so Ctrl and Shift clicks can pick several items.
    if (Multiple) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    AdoptControl(list);
    QObject::connect(list, &QListWidget::itemClicked, [this] { FormControlClick(); });
  }
}

// Delegates with Combo false, so this constructor always builds a QListWidget.
TListBoxFormControlObj::TListBoxFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                               TProperties *Prop)
    : TListBoxFormControlObj(AMasterList, Position, L, Prop, false) {}

void TListBoxFormControlObj::AddStr(const UString &WS, bool Selected, std::unique_ptr<TStringList> Attr, int) {
  // An empty option text is shown as one blank.
  const UString text = WS.empty() ? UString(u" ") : WS;
  auto option = std::make_unique<TOptionObj>();
  const UString v = Attr ? Attr->GetValue(u"Value") : UString();
  // The value submitted is the option's "Value" attribute, or its shown text when that is missing
  // or empty.
  option->Value = v.empty() ? text : v;
  option->Selected = Selected;
  option->Attributes = std::move(Attr);
  // The list receives the raw option pointer after release().
  TheOptions.AddObject(text, option.release());
  // Longest is the widest option text in pixels, in the control's font; SetHeightWidth uses it for
  // the default width. Nothing is measured while there is no control.
  if (FControl) Longest = std::max(Longest, QFontMetrics(FControl->font()).horizontalAdvance(ToQ(text)));
}

void TListBoxFormControlObj::ProcessProperties(TProperties *Prop) {
  TFormControlObj::ProcessProperties(Prop);
  SetBackground(FControl, BkColor);
}

void TListBoxFormControlObj::ResetToValue() {
  auto *list = qobject_cast<QListWidget *>(FControl.data());
  if (!list) return;
  list->clear();
  int current = -1;
  // The items are rebuilt from TheOptions. In single mode the last selected option becomes
  // current: with options 1 and 2 of 0..2 selected, row 2 wins.
  for (int i = 0; i < TheOptions.Count(); ++i) {
    list->addItem(ToQ(TheOptions[i]));
    if (TheOptions.GetSelected(i)) {
      if (Multiple)
        list->item(i)->setSelected(true);
      else
        current = i;
    }
  }
  // With no selected option, row 0 is current.
  if (!Multiple && list->count() > 0) list->setCurrentRow(current < 0 ? 0 : current);
  list->scrollToTop();
}

bool TListBoxFormControlObj::GetSubmission(int Index, UString &S) {
  auto *list = qobject_cast<QListWidget *>(FControl.data());
  // Every index below the item count returns true, and S stays empty for an unselected item; false
  // comes only past the last item.
  if (!list || Index >= list->count()) return false;
  S.clear();
  if (list->item(Index)->isSelected()) S = FName + u"=" + TheOptions.GetValue(Index);
  return true;
}

void TListBoxFormControlObj::SetData(int Index, const UString &V) {
  auto *list = qobject_cast<QListWidget *>(FControl.data());
  if (!list) return;
  // Index 0 clears the old selection, or sets row 0 in single mode, so that later indexes add to a
  // fresh state.
  if (Index == 0) {
    if (Multiple) list->clearSelection();
    if (list->count() > 0 && !Multiple) list->setCurrentRow(0);
  }
  // In single mode the last option that matches becomes current.
  for (int i = 0; i < TheOptions.Count() && i < list->count(); ++i)
    if (CompareText(TheOptions.GetValue(i), V) == 0) {
      if (Multiple)
        list->item(i)->setSelected(true);
      else
        list->setCurrentRow(i);
    }
  list->scrollToTop();
}

void TListBoxFormControlObj::SaveContents() {
  auto *list = qobject_cast<QListWidget *>(FControl.data());
  if (!list) return;
  EnterItems = list->count();
  // Only the first 51 items are recorded; DoOnChange compares the same range.
  EnterSelected.assign(51, false);
  for (int i = 0; i < std::min(51, list->count()); ++i) EnterSelected[i] = list->item(i)->isSelected();
}

void TListBoxFormControlObj::DoOnChange() {
  auto *list = qobject_cast<QListWidget *>(FControl.data());
  if (!list) return;
  // A change in the item count alone is enough to raise a change.
  bool changed = list->count() != EnterItems;
  for (int i = 0; !changed && i < std::min(51, list->count()); ++i)
    changed = i >= static_cast<int>(EnterSelected.size()) || EnterSelected[i] != list->item(i)->isSelected();
  if (changed) RaiseChange();
}

void TListBoxFormControlObj::SetHeightWidth(QPainter *) {
  auto *list = qobject_cast<QListWidget *>(FControl.data());
  if (!list) return;
  const QFontMetrics fm(list->font());
  // Unset LBSize becomes the option count limited to 1..8 rows: 12 options give 8 rows, none gives
  // 1.
  if (LBSize == -1) LBSize = std::clamp(TheOptions.Count(), 1, 8);
  const int frame = 2 * list->frameWidth();
  // The frame is always added, even to an explicit FHeight of 10 or more.
  const int h = (FHeight >= 10 ? FHeight : fm.height() * LBSize) + frame;
  int w;
  if (PercentWidth) {
    list->move(-4000, list->y());
    w = 10;
  } else {
    // Default width is the scroll bar, the longest text, 10 pixels and the frame.
    w = FWidth >= 10 ? FWidth : ScrollBarWidth() + Longest + 10 + frame;
  }
  list->resize(w, h);
}

// ---- Combo box ------------------------------------------------------------------------------

TComboFormControlObj::TComboFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                           TProperties *Prop)
    : TListBoxFormControlObj(AMasterList, Position, L, Prop, true) {}

void TComboFormControlObj::ResetToValue() {
  auto *combo = qobject_cast<QComboBox *>(FControl.data());
  if (!combo) return;
  combo->clear();
  // The last selected option is current; with none selected, index 0 is.
  int current = -1;
  for (int i = 0; i < TheOptions.Count(); ++i) {
    combo->addItem(ToQ(TheOptions[i]));
    if (TheOptions.GetSelected(i)) current = i;
  }
  if (combo->count() > 0) combo->setCurrentIndex(current < 0 ? 0 : current);
}

bool TComboFormControlObj::GetSubmission(int Index, UString &S) {
  auto *combo = qobject_cast<QComboBox *>(FControl.data());
  // An empty combo has current index -1 and submits nothing.
  if (Index != 0 || !combo || combo->currentIndex() < 0) return false;
  S = FName + u"=" + TheOptions.GetValue(combo->currentIndex());
  return true;
}

void TComboFormControlObj::SetData(int, const UString &V) {
  auto *combo = qobject_cast<QComboBox *>(FControl.data());
  if (!combo) return;
  // Without a reset, the last matching option becomes current; with no match the old choice stays.
  for (int i = 0; i < TheOptions.Count() && i < combo->count(); ++i)
    if (CompareText(TheOptions.GetValue(i), V) == 0) combo->setCurrentIndex(i);
}

void TComboFormControlObj::SaveContents() {
  if (auto *combo = qobject_cast<QComboBox *>(FControl.data())) EnterIndex = combo->currentIndex();
}

void TComboFormControlObj::DoOnChange() {
  auto *combo = qobject_cast<QComboBox *>(FControl.data());
  if (combo && combo->currentIndex() != EnterIndex) RaiseChange();
}

void TComboFormControlObj::SetHeightWidth(QPainter *) {
  auto *combo = qobject_cast<QComboBox *>(FControl.data());
  if (!combo) return;
  // FHeight of 10 or more wins; otherwise the combo's own size hint sets the height.
  const int h = FHeight > 9 ? FHeight : combo->sizeHint().height();
  int w;
  if (PercentWidth) {
    combo->move(-4000, combo->y());
    w = 10;
  } else {
    // The fixed 8 stands in for the frame that the list version measures.
    w = FWidth >= 10 ? FWidth : ScrollBarWidth() + Longest + 10 + 8;
  }
  combo->resize(w, h);
}

// ---- Text area ------------------------------------------------------------------------------

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionList *AMasterList, int Position, TAttributeList *L,
                                                 TProperties *Prop)
    : TFormControlObj(AMasterList, Position, L) {
  TAttribute *a = nullptr;
  if (L && L->Find(ColsSy, a)) Cols = a->Value;
  if (L && L->Find(RowsSy, a)) Rows = a->Value;
  if (L && L->Find(WrapSy, a)) {
    // WRAP is compared in lower case; any value other than "off" or "hard" keeps the initial Wrap.
    const UString w = LowerCase(a->Name);
    if (w == u"off") Wrap = wrOff;
    else if (w == u"hard") Wrap = wrHard;
  }
  auto *memo = new QPlainTextEdit();
  TakeFont(memo, Prop);
  if (HasStyleBorder) memo->setFrameShape(QFrame::NoFrame);
  // The vertical scroll bar is always shown, which DisplayedLines and SetHeightWidth count on.
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Wrap == wrOff ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // Soft and hard wrap both wrap at the widget's width; they differ only in what GetSubmission
  // sends.
  memo->setLineWrapMode(Wrap == wrOff ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  memo->setReadOnly(Readonly);
  AdoptControl(memo);
}

UString TTextAreaFormControlObj::Text() const {
  auto *memo = qobject_cast<QPlainTextEdit *>(FControl.data());
  return memo ? FromQ(memo->toPlainText()) : UString();
}

void TTextAreaFormControlObj::ProcessProperties(TProperties *Prop) {
  TFormControlObj::ProcessProperties(Prop);
  SetBackground(FControl, BkColor);
}

void TTextAreaFormControlObj::ResetToValue() {
  auto *memo = qobject_cast<QPlainTextEdit *>(FControl.data());
  if (!memo) return;
  memo->setPlainText(ToQ(TheText));
  // The cursor goes to the start so the text is shown from its first line.
  memo->moveCursor(QTextCursor::Start);
}

namespace {

// The memo's lines as displayed, soft wraps included. The lines are laid out
// here for the memo's text width, so that the answer does not wait for the
// control to be painted.
UString DisplayedLines(QPlainTextEdit &Memo) {
  const qreal margin = Memo.document()->documentMargin();
  // The usable width is the widget width less both frame edges, the always-shown vertical scroll
  // bar and the document margin on each side.
  const qreal width = Memo.width() - 2 * Memo.frameWidth() - ScrollBarWidth() - 2 * margin;
  UString out;
  bool firstLine = true;
  // Each hard line break starts a paragraph, which is laid out on its own.
  const QStringList paragraphs = Memo.toPlainText().split(QLatin1Char('\n'));
  for (const QString &text : paragraphs) {
    QTextLayout layout(text, Memo.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<QString> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // At least 1, so a very narrow memo still gives a positive line width.
      line.setLineWidth(std::max<qreal>(width, 1));
      lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    // An empty paragraph still counts as one line, so blank lines survive.
    if (lines.empty()) lines.emplace_back();
    for (const QString &l : lines) {
      // Lines are joined with CR LF: a paragraph wrapped into two lines gives the first line, CR
      // LF, then the second.
      if (!firstLine) out += u"\r\n";
      out += FromQ(l);
      firstLine = false;
    }
  }
  return out;
}

}  // namespace

bool TTextAreaFormControlObj::GetSubmission(int Index, UString &S) {
  if (Index != 0) return false;
  auto *memo = qobject_cast<QPlainTextEdit *>(FControl.data());
  // Hard wrap sends the lines as displayed; otherwise the plain text with only its own line
  // breaks.
  S = FName + u"=" + (Wrap == wrHard && memo ? DisplayedLines(*memo) : Text());
  return true;
}

void TTextAreaFormControlObj::SetData(int, const UString &V) {
  if (auto *memo = qobject_cast<QPlainTextEdit *>(FControl.data())) memo->setPlainText(ToQ(V));
}

void TTextAreaFormControlObj::SaveContents() { EnterContents = Text(); }

void TTextAreaFormControlObj::DoOnChange() {
  if (Text() != EnterContents) RaiseChange();
}

void TTextAreaFormControlObj::SetHeightWidth(QPainter *) {
  auto *memo = qobject_cast<QPlainTextEdit *>(FControl.data());
  if (!memo) return;
  const QFontMetrics fm(memo->font());
  const int frame = 2 * memo->frameWidth();
  // The horizontal scroll bar, shown only when wrapping is off, adds to the height.
  const int extraH = frame + (Wrap == wrOff ? ScrollBarWidth() : 0);
  const int extraW = frame + ScrollBarWidth();
  // With a font height of 15 and Rows 3: 45 + 5 + extraH.
  const int h = FHeight >= 10 ? FHeight : fm.height() * Rows + 5 + extraH;
  int w;
  if (PercentWidth) {
    memo->move(-4000, memo->y());
    w = 50;
  } else {
    // Cols is counted in widths of 's': 6 pixels times 20 columns gives 120 + 5 + extraW.
    w = FWidth >= 10 ? FWidth : fm.horizontalAdvance(QLatin1Char('s')) * Cols + 5 + extraW;
  }
  memo->resize(w, h);
}
