// Forms and their fields: submission (encoded) and saved state, reset, radio
// groups, the focus chain, the file field's browse button, selects, text-area
// wrap modes, and a picture of one field of each kind.
#include "html/model/formcontrols.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>
#include <string>
#include <vector>

#include "html/model/colorreduce.h"
#include "html/model/sectionlist.h"
#include "html/model/textsection.h"
#include "platform/rtl.h"

namespace {

// Creates a single QApplication before the first test and deletes it after the last, since every
// field builds Qt widgets. argc and argv are static because QApplication keeps using them for as
// long as it exists.
class WidgetApplication : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "forms_test";
    static char *argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication *app_ = nullptr;
};
// Registering at namespace scope lets gtest take ownership of the environment and run its SetUp
// before any test.
testing::Environment *const gApplication = testing::AddGlobalTestEnvironment(new WidgetApplication);

using AttrSpec = std::vector<std::pair<Symb, std::string>>;

// Builds an attribute list. The numeric value of each attribute is the decimal digits of its
// string read in order, skipping other characters, so "40" gives 40 and "x" gives 0. The string
// value is kept as UTF-16 with code page 1252.
std::unique_ptr<TAttributeList> Attrs(const AttrSpec &list) {
  auto l = std::make_unique<TAttributeList>();
  for (const auto &[sym, value] : list) {
    int number = 0;
    for (char c : value)
      if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
    l->Add(static_cast<TObject *>(new TAttribute(sym, number, u"", Utf8ToUString(value), 1252)));
  }
  return l;
}

// Converts a string list to UTF-8 strings, so that whole submissions can be compared with vector
// literals.
std::vector<std::string> Lines(const TStringList &L) {
  std::vector<std::string> out;
  for (int i = 0; i < L.Count(); ++i) out.push_back(UStringToUtf8(L[i]));
  return out;
}

class Forms : public testing::Test {
 protected:
  // The panel is the parent widget for all field controls. The SubmitForm hook records the encoded
  // lines, action and method of the latest submission and counts submissions, so tests can check
  // what would have been sent.
  Forms() : root(nullptr, &panel) {
    panel.resize(400, 600);
    root.SubmitForm = [this](TObject *, const UString &Action, const UString &, const UString &,
                             const UString &Method, std::unique_ptr<TStringList> R) {
      submitted = Lines(*R);
      action = UStringToUtf8(Action);
      method = UStringToUtf8(Method);
      ++submissions;
    };
  }
  // Makes a new form the root's CurrentForm, so fields created afterwards join it. The attribute
  // list lives only for the constructor call.
  ThtmlForm *Form(const AttrSpec &a = {}) {
    auto l = Attrs(a);
    root.CurrentForm = new ThtmlForm(&root, l.get());
    return root.CurrentForm;
  }
  template <class T, class... Extra>
  T *Make(const AttrSpec &a, Extra... extra) {
    auto l = Attrs(a);
    return new T(&root, pos++, l.get(), extra...);  // owned by the form
  }
  TEditFormControlObj *Edit(const AttrSpec &a, const char16_t *typ = u"text") {
    // The null TProperties is cast because the variadic Make would otherwise deduce std::nullptr_t
    // and call no matching constructor.
    return Make<TEditFormControlObj>(a, UString(typ), static_cast<TProperties *>(nullptr));
  }
  TButtonFormControlObj *Button(const AttrSpec &a, const char16_t *typ) {
    return Make<TButtonFormControlObj>(a, UString(typ), static_cast<TProperties *>(nullptr));
  }
  TCheckBoxFormControlObj *Check(const AttrSpec &a) {
    return Make<TCheckBoxFormControlObj>(a, static_cast<TProperties *>(nullptr));
  }
  TRadioButtonFormControlObj *Radio(const AttrSpec &a) {
    return Make<TRadioButtonFormControlObj>(a, static_cast<TCellBasic *>(nullptr));
  }
  template <class T>
  T *Select(const AttrSpec &a, const std::vector<std::pair<std::string, bool>> &options) {
    T *s = Make<T>(a, static_cast<TProperties *>(nullptr));
    // After the options are added, ResetToValue applies their selected flags to the widget. That
    // selection is also the state a reset returns to.
    for (const auto &[text, selected] : options) s->AddStr(Utf8ToUString(text), selected, nullptr, 1252);
    s->ResetToValue();
    return s;
  }
  TTextAreaFormControlObj *TextArea(const AttrSpec &a, const char16_t *text) {
    auto *t = Make<TTextAreaFormControlObj>(a, static_cast<TProperties *>(nullptr));
    t->AddStr(text);
    t->ResetToValue();
    return t;
  }
  // Clicks through the real Qt button, so the control's own signal handling runs, just as a user
  // click would.
  static void Click(TFormControlObj *F) { static_cast<QAbstractButton *>(F->TheControl())->click(); }

  QWidget panel;
  // The document's section list. Forms, fields, the tab order and the hooks are all reached
  // through it.
  TSectionList root;
  int pos = 0;
  std::vector<std::string> submitted;
  std::string action, method;
  int submissions = 0;
};

TEST_F(Forms, SubmissionEncodesEveryNameAndValueAndEndsWithThePressedButton) {
  Form({{ActionSy, "/find"}, {MethodSy, "post"}});
  auto *q = Edit({{NameSy, "q"}});
  // The typed value contains a space, '&' and '=', which must be encoded as '+', %26 and %3D.
  static_cast<QLineEdit *>(q->TheControl())->setText(QStringLiteral("a b&c=d"));
  Check({{NameSy, "c"}, {CheckedSy, ""}});
  // An unticked check box and a disabled edit both add nothing to the encoded submission.
  Check({{NameSy, "unticked"}});
  Make<THiddenFormControlObj>({{NameSy, "h\u00e4"}, {ValueSy, "1;rm -rf /"}});
  Edit({{NameSy, "off"}, {DisabledSy, ""}});
  auto *go = Button({{NameSy, "go"}, {ValueSy, "Search"}}, u"submit");
  Click(go);
  EXPECT_EQ(submissions, 1);
  EXPECT_EQ(action, "/find");
  EXPECT_EQ(method, "post");
  // Lines follow the fields' document order, and the pressed button comes last. The name with a
  // non-ASCII letter is sent as percent-encoded UTF-8.
  EXPECT_EQ(submitted, (std::vector<std::string>{"q=a+b%26c%3Dd", "c=on", "h%C3%A4=1%3Brm+-rf+%2F", "go=Search"}));

  // The saved state keeps the raw values and the disabled field.
  auto state = go->MyForm->GetFormSubmission();
  EXPECT_EQ(Lines(*state), (std::vector<std::string>{"q=a b&c=d", "c=on", "h\u00e4=1;rm -rf /", "off="}));

  // Without a name the button adds nothing; Enter in an edit submits too.
  Button({{ValueSy, "OK"}}, u"submit")->ButtonClick();
  EXPECT_EQ(submitted.back(), "h%C3%A4=1%3Brm+-rf+%2F");
  EXPECT_TRUE(q->MyForm->ControlKeyPress(q, Qt::Key_Return));
  EXPECT_EQ(submissions, 3);

  // Without a handler nothing is submitted.
  root.SubmitForm = nullptr;
  go->ButtonClick();
  EXPECT_EQ(submissions, 3);
}

TEST_F(Forms, ImageButtonSubmitsTheClickPositionOnce) {
  Form();
  auto *named = Make<TImageFormControlObj>({{NameSy, "map"}});
  named->XTmp = 12;
  named->YTmp = 7;
  // An image button sends its name with ".x" and ".y" and the click position from XTmp and YTmp. A
  // button without a name sends plain x and y.
  named->ImageClick();
  EXPECT_EQ(submitted, (std::vector<std::string>{"map.x=12", "map.y=7"}));
  auto *anonymous = Make<TImageFormControlObj>({});
  anonymous->XTmp = 3;
  anonymous->YTmp = 4;
  anonymous->ImageClick();
  EXPECT_EQ(submitted, (std::vector<std::string>{"x=3", "y=4"}));  // the first one's position was used up
}

TEST_F(Forms, DisabledUnlessNoOrZero) {
  Form();
  // A field is disabled whatever the value, even empty or "yes", except "no" in any case and "0".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true}, {"disabled", true}, {"yes", true}, {"no", false}, {"NO", false}, {"0", false}};
  for (const auto &[value, disabled] : cases) {
    auto *e = Edit({{DisabledSy, value}});
    EXPECT_EQ(e->Disabled, disabled) << value;
    EXPECT_EQ(e->TheControl()->isEnabled(), !disabled) << value;
  }
}

TEST_F(Forms, FieldOutsideAFormJoinsAFormMadeOnTheSpot) {
  // With no CurrentForm, the field makes a form of its own with method Get and adds it to
  // htmlFormList. Its widget is a child of the panel, parked at X -4000 until a paint places it.
  auto *e = Edit({{NameSy, "a"}});
  ASSERT_NE(e->MyForm, nullptr);
  EXPECT_EQ(root.htmlFormList->Count(), 1);
  EXPECT_EQ(UStringToUtf8(e->MyForm->Method), "Get");
  EXPECT_EQ(e->TheControl()->parentWidget(), &panel);
  EXPECT_EQ(e->TheControl()->x(), -4000);
  EXPECT_EQ(root.FormControlList->Count(), 1);
}

TEST_F(Forms, RadioGroupsStayExclusiveAndTheLastCheckedWins) {
  Form();
  // Group names are compared without case, so b joins group g. Because b is checked later, a is
  // unchecked; the button in group h stays checked.
  auto *a = Radio({{NameSy, "g"}, {ValueSy, "a"}, {CheckedSy, ""}});
  auto *b = Radio({{NameSy, "G"}, {ValueSy, "b"}, {CheckedSy, ""}});
  auto *c = Radio({{NameSy, "g"}, {ValueSy, "c"}});
  auto *other = Radio({{NameSy, "h"}, {ValueSy, "x"}, {CheckedSy, ""}});
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(other->Checked());
  // Only the checked button of a group is a tab stop.
  EXPECT_EQ(b->TheControl()->focusPolicy(), Qt::StrongFocus);
  EXPECT_NE(a->TheControl()->focusPolicy(), Qt::StrongFocus);
  EXPECT_NE(c->TheControl()->focusPolicy(), Qt::StrongFocus);

  // Clicking c unchecks b in the same group.
  Click(c);
  EXPECT_TRUE(c->Checked());
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(other->Checked());  // another group is left alone
  Click(c);                       // a second click keeps it checked
  EXPECT_TRUE(c->Checked());

  // ResetControls restores the checked state each button was created with. The submission keeps
  // the name as written on b ("G").
  a->MyForm->ResetControls();
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(c->Checked());
  UString s;
  EXPECT_TRUE(b->GetSubmission(0, s));
  EXPECT_EQ(UStringToUtf8(s), "G=b");
}

TEST_F(Forms, ArrowKeysMoveTheFocusWithinARadioGroup) {
  // The panel must be shown, or setFocus would not give the widget the focus.
  panel.show();
  Form();
  auto *a = Radio({{NameSy, "g"}, {ValueSy, "a"}});
  auto *x = Radio({{NameSy, "h"}, {ValueSy, "x"}});
  auto *b = Radio({{NameSy, "g"}, {ValueSy, "b"}});
  ThtmlForm *form = a->MyForm;
  a->TheControl()->setFocus();
  // Down moves the focus to the next button of the same group and skips x in group h. At the last
  // button the key still counts as handled, but the focus stays.
  EXPECT_TRUE(form->ArrowKeyDown(a, Qt::Key_Down));
  EXPECT_EQ(panel.focusWidget(), b->TheControl());
  EXPECT_TRUE(form->ArrowKeyDown(b, Qt::Key_Right));  // the last one keeps the focus
  EXPECT_EQ(panel.focusWidget(), b->TheControl());
  EXPECT_TRUE(form->ArrowKeyDown(b, Qt::Key_Up));
  EXPECT_EQ(panel.focusWidget(), a->TheControl());
  EXPECT_FALSE(a->Checked());  // moving the focus checks nothing
  EXPECT_NE(panel.focusWidget(), x->TheControl());
  EXPECT_FALSE(form->ArrowKeyDown(a, Qt::Key_PageDown));  // other keys scroll the page
  // A check box is not in any radio group, so arrow keys are not handled for it.
  EXPECT_FALSE(form->ArrowKeyDown(Check({}), Qt::Key_Down));
}

TEST_F(Forms, ResetRestoresEveryKindToItsInitialState) {
  Form();
  auto *e = Edit({{NameSy, "e"}, {ValueSy, "start"}});
  auto *c = Check({{NameSy, "c"}, {CheckedSy, ""}});
  auto *l = Select<TListBoxFormControlObj>({{NameSy, "l"}, {SizeSy, "3"}}, {{"a", false}, {"b", true}});
  auto *k = Select<TComboFormControlObj>({{NameSy, "k"}}, {{"x", false}, {"y", true}});
  auto *t = TextArea({{NameSy, "t"}}, u"first\nsecond");
  // Every field is changed away from its initial value before the reset button is pressed.
  static_cast<QLineEdit *>(e->TheControl())->setText(QStringLiteral("changed"));
  c->SetChecked(false);
  static_cast<QListWidget *>(l->TheControl())->setCurrentRow(0);
  static_cast<QComboBox *>(k->TheControl())->setCurrentIndex(0);
  auto *memo = static_cast<QPlainTextEdit *>(t->TheControl());
  memo->setPlainText(QStringLiteral("edited"));
  memo->moveCursor(QTextCursor::End);

  Click(Button({}, u"reset"));
  EXPECT_EQ(UStringToUtf8(e->Text()), "start");
  EXPECT_TRUE(c->Checked());
  EXPECT_EQ(static_cast<QListWidget *>(l->TheControl())->currentRow(), 1);
  EXPECT_EQ(static_cast<QComboBox *>(k->TheControl())->currentIndex(), 1);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("first\nsecond"));
  // Reset also moves the text area's cursor back to the start.
  EXPECT_EQ(memo->textCursor().position(), 0);
}

TEST_F(Forms, SavedStateRoundTripsThroughTheDocument) {
  Form();
  auto *e = Edit({{NameSy, "e"}});
  auto *c = Check({{NameSy, "c"}, {ValueSy, "on"}});
  auto *multi = Select<TListBoxFormControlObj>({{NameSy, "m"}, {MultipleSy, ""}},
                                               {{"a", false}, {"b", true}, {"c", true}});
  auto *combo = Select<TComboFormControlObj>({{NameSy, "k"}}, {{"x", false}, {"y", false}});
  auto *t = TextArea({{NameSy, "t"}}, u"");
  // A second form is made. GetFormcontrolData then returns one string list per form, in form
  // order.
  Form();
  auto *second = Edit({{NameSy, "e"}, {ValueSy, "two"}});
  static_cast<QLineEdit *>(e->TheControl())->setText(QStringLiteral("typed"));
  c->SetChecked(true);
  static_cast<QComboBox *>(combo->TheControl())->setCurrentIndex(1);
  static_cast<QPlainTextEdit *>(t->TheControl())->setPlainText(QStringLiteral("l1\nl2"));

  auto state = root.GetFormcontrolData();
  ASSERT_EQ(state->Count(), 2);
  auto *first = static_cast<TStringList *>(static_cast<TObject *>(state->Get(0)));
  // A multiple list box gives one line per selected option. The text area's newline is kept raw,
  // and the combo box gives the text of its current option.
  EXPECT_EQ(Lines(*first), (std::vector<std::string>{"e=typed", "c=on", "m=b", "m=c", "k=y", "t=l1\nl2"}));

  // A fresh page gets the state back; case of letters A-Z is ignored.
  root.htmlFormList->Clear();
  root.CurrentForm = nullptr;
  Form();
  e = Edit({{NameSy, "E"}});
  c = Check({{NameSy, "c"}, {ValueSy, "ON"}, {CheckedSy, ""}});
  multi = Select<TListBoxFormControlObj>({{NameSy, "m"}, {MultipleSy, ""}}, {{"a", true}, {"b", false}, {"c", false}});
  combo = Select<TComboFormControlObj>({{NameSy, "k"}}, {{"x", false}, {"y", false}});
  t = TextArea({{NameSy, "t"}}, u"");
  Form();
  second = Edit({{NameSy, "e"}});
  // A line without '=' and a line naming no field are extra lines the restore must get past
  // without effect.
  first->Add(u"no equals sign");
  first->Add(u"nobody=here");
  // Each saved list goes to the form at the same index, so the second form's edit gets its own
  // saved "two".
  root.SetFormcontrolData(*state);
  EXPECT_EQ(UStringToUtf8(e->Text()), "typed");
  EXPECT_TRUE(c->Checked());
  auto *list = static_cast<QListWidget *>(multi->TheControl());
  EXPECT_FALSE(list->item(0)->isSelected());
  EXPECT_TRUE(list->item(1)->isSelected());
  EXPECT_TRUE(list->item(2)->isSelected());
  EXPECT_EQ(static_cast<QComboBox *>(combo->TheControl())->currentIndex(), 1);
  EXPECT_EQ(UStringToUtf8(t->Text()), "l1\nl2");
  EXPECT_EQ(UStringToUtf8(second->Text()), "two");

  // A check box absent from the state is cleared.
  TStringList none;
  c->MyForm->SetFormData(none);
  EXPECT_FALSE(c->Checked());
}

TEST_F(Forms, SetFormDataCountsTheLinesOfOneName) {
  Form();
  // Replaces SetData with a recorder, so the test sees the index and value SetFormData passes for
  // each line.
  struct Recorder : THiddenFormControlObj {
    using THiddenFormControlObj::THiddenFormControlObj;
    void SetData(int Index, const UString &V) override { calls.emplace_back(Index, UStringToUtf8(V)); }
    std::vector<std::pair<int, std::string>> calls;
  };
  auto *r = Make<Recorder>({{NameSy, "c"}});
  TStringList sl;
  sl.Add(u"c=on");
  sl.Add(u"x=1");
  sl.Add(u"C=off=too");
  // Lines are matched to the field's name without case, and "x=1" is skipped. The index counts
  // earlier lines with the same name: 0 for "c=on" and 1 for "C=off=too". The value is everything
  // after the first '='.
  r->MyForm->SetFormData(sl);
  EXPECT_EQ(r->calls, (std::vector<std::pair<int, std::string>>{{0, "on"}, {1, "off=too"}}));
}

TEST_F(Forms, TabIndexPutsFieldsFirstInTheFocusChainOncePerPage) {
  Form();
  auto *plain = Edit({});
  auto *two = Edit({{TabIndexSy, "2"}});
  auto *zero = Edit({{TabIndexSy, "0"}});
  auto *one = Edit({{TabIndexSy, "1"}});
  EXPECT_EQ(root.TabOrderList->Count(), 2);  // TABINDEX=0 adds nothing
  int scrollWidth = 0, curs = 0;
  // DoLogic uses up the TabOrderList. Fields with a positive TABINDEX come first in ascending
  // order, then the rest in document order.
  root.DoLogic(nullptr, 0, 400, 400, 0, scrollWidth, curs);
  EXPECT_EQ(root.TabOrderList->Count(), 0);
  const std::vector<QWidget *> fields = {one->TheControl(), two->TheControl(), plain->TheControl(),
                                         zero->TheControl()};
  auto chain = [&] {  // the fields in focus order, from the first one on
    std::vector<QWidget *> order;
    QWidget *w = one->TheControl();
    // At most 20 steps are taken along the focus chain from the field with TABINDEX 1, keeping
    // only this test's fields. A chain that misses some of them ends the loop rather than circling
    // forever.
    for (int i = 0; i < 20 && order.size() < fields.size(); ++i, w = w->nextInFocusChain())
      if (std::find(fields.begin(), fields.end(), w) != fields.end()) order.push_back(w);
    return order;
  };
  EXPECT_EQ(chain(), fields);
  root.DoLogic(nullptr, 0, 400, 400, 0, scrollWidth, curs);
  // A second layout pass finds the list empty and leaves the chain as it is.
  EXPECT_EQ(chain(), fields);
}

TEST_F(Forms, FileFieldIsFilledByTheBrowseButtonAndNeverSubmitted) {
  Form();
  auto *file = Edit({{NameSy, "upload"}, {TypeSy, "file"}}, u"file");
  auto *browse = Button({{NameSy, "upload"}, {ValueSy, "x"}, {IDSy, "b"}}, u"file");
  // The browse button fills the edit given in MyEdit. A button of type file is a Browse button
  // labelled "Browse...".
  browse->MyEdit = file;
  EXPECT_EQ(browse->Which, Browse);
  EXPECT_EQ(static_cast<QPushButton *>(browse->TheControl())->text(), QStringLiteral("Browse..."));
  TObject *asked = nullptr;
  // The hook gets the edit and its current text by reference. Whatever it appends is written back
  // into the edit.
  root.FileBrowse = [&](TObject *, TObject *Obj, UString &S) {
    asked = Obj;
    S += u"/picked.txt";
  };
  static_cast<QLineEdit *>(file->TheControl())->setText(QStringLiteral("/home"));
  Click(browse);
  EXPECT_EQ(asked, file);
  EXPECT_EQ(UStringToUtf8(file->Text()), "/home/picked.txt");
  // Only the edit's line is sent. The browse button shares the name but adds nothing.
  auto all = browse->MyForm->GetFormSubmission();
  EXPECT_EQ(Lines(*all), (std::vector<std::string>{"upload=/home/picked.txt"}));
}

TEST_F(Forms, EditSizeAndPassword) {
  Form();
  auto *forty = Edit({{SizeSy, "40"}});
  forty->SetHeightWidth(nullptr);
  // The width is the average character width times SIZE plus 23 pixels. A SIZE of 0 or one without
  // digits falls back to 15 characters, and an explicit FWidth overrides the computed width.
  EXPECT_EQ(forty->TheControl()->width(), forty->tmAveCharWidth * 40 + 23);
  for (const char *size : {"0", "x"}) EXPECT_EQ(Edit({{SizeSy, size}})->EditSize, 15) << size;
  auto *wide = Edit({});
  wide->FWidth = 200;
  wide->SetHeightWidth(nullptr);
  EXPECT_EQ(wide->TheControl()->width(), 200);
  auto *pw = Edit({{ValueSy, "secret"}}, u"password");
  // The password type hides the typed characters.
  EXPECT_EQ(static_cast<QLineEdit *>(pw->TheControl())->echoMode(), QLineEdit::Password);
}

TEST_F(Forms, SelectSubmissions) {
  Form();
  struct Case {
    std::vector<std::pair<std::string, bool>> options;
    std::vector<std::string> lines;
  };
  // With nothing selected, the first option is sent. An empty select sends nothing, and an option
  // with empty text is sent as a single space.
  const std::vector<Case> combos = {
      {{{"a", false}, {"b", true}, {"c", false}}, {"s=b"}},
      {{{"a", false}, {"b", false}}, {"s=a"}},
      {{}, {}},
      {{{"", true}}, {"s= "}},
  };
  for (const auto &c : combos) {
    // Each case starts with no forms, so the select makes a fresh form of its own and its
    // submission holds only that select.
    root.htmlFormList->Clear();
    root.CurrentForm = nullptr;
    auto *s = Select<TComboFormControlObj>({{NameSy, "s"}}, c.options);
    EXPECT_EQ(Lines(*s->MyForm->GetFormSubmission()), c.lines);
  }
  Form();
  auto *valued = Make<TListBoxFormControlObj>({{NameSy, "v"}}, static_cast<TProperties *>(nullptr));
  auto attr = std::make_unique<TStringList>();
  // A Value attribute on the option is sent instead of the option text.
  attr->Add(u"Value=1");
  valued->AddStr(u"one", true, std::move(attr), 1252);
  valued->ResetToValue();
  EXPECT_EQ(Lines(*valued->MyForm->GetFormSubmission()), (std::vector<std::string>{"v=1"}));

  auto *twelve = Select<TListBoxFormControlObj>({}, std::vector<std::pair<std::string, bool>>(12, {"o", false}));
  // A list box without SIZE is as tall as its options, but 12 options give 8 rows and no options
  // give 1.
  twelve->SetHeightWidth(nullptr);
  EXPECT_EQ(twelve->LBSize, 8);
  auto *empty = Select<TListBoxFormControlObj>({}, {});
  empty->SetHeightWidth(nullptr);
  EXPECT_EQ(empty->LBSize, 1);
}

TEST_F(Forms, TextAreaWrapModes) {
  Form();
  const char16_t *text = u"alpha beta gamma delta epsilon zeta eta theta";
  // HARD wrap, written in any case, makes the submission break the text where the 12-column
  // control shows it broken, with CRLF. Spaces are dropped before the comparison because breaking
  // may move them.
  auto *hard = TextArea({{NameSy, "h"}, {WrapSy, "HARD"}, {ColsSy, "12"}}, text);
  auto *soft = TextArea({{NameSy, "s"}, {ColsSy, "12"}}, text);
  auto *off = TextArea({{NameSy, "o"}, {WrapSy, "off"}, {ColsSy, "12"}}, text);
  for (auto *t : {hard, soft, off}) t->SetHeightWidth(nullptr);
  UString s;
  ASSERT_TRUE(hard->GetSubmission(0, s));
  const std::string h = UStringToUtf8(s);
  EXPECT_NE(h.find("\r\n"), std::string::npos) << h;
  std::string joined = h;
  for (std::size_t p; (p = joined.find("\r\n")) != std::string::npos;) joined.replace(p, 2, "");
  std::string plain = UStringToUtf8(text);
  std::erase(plain, ' ');
  std::erase(joined, ' ');
  EXPECT_EQ(joined, "h=" + plain);  // the same text, broken where it is shown broken
  ASSERT_TRUE(soft->GetSubmission(0, s));
  // The default wrap sends the text unchanged. Index 1 is refused because a text area gives only
  // one line.
  EXPECT_EQ(s, u"s=" + UString(text));
  EXPECT_FALSE(soft->GetSubmission(1, s));

  auto *memo = static_cast<QPlainTextEdit *>(off->TheControl());
  // Wrap off turns line wrapping off and always shows both scroll bars.
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(static_cast<QPlainTextEdit *>(soft->TheControl())->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(Forms, ChangeEventsFireOnlyWhenTheValueChanged) {
  Form();
  std::vector<std::string> changes;
  root.ObjectChange = [&](TObject *, TObject *, const UString &A) { changes.push_back(UStringToUtf8(A)); };
  auto *e = Edit({{OnChangeSy, "edited()"}});
  // EnterEvent notes the value and ExitEvent compares against it. An unchanged value raises no
  // ObjectChange.
  e->EnterEvent();
  e->ExitEvent();
  EXPECT_TRUE(changes.empty());
  e->EnterEvent();
  static_cast<QLineEdit *>(e->TheControl())->setText(QStringLiteral("new"));
  e->ExitEvent();
  // The hook receives the ONCHANGE script text.
  EXPECT_EQ(changes, (std::vector<std::string>{"edited()"}));

  // A field freed while its widget has the focus raises nothing.
  std::vector<std::string> blurs;
  root.ObjectBlur = [&](TObject *, TObject *, const UString &A) { blurs.push_back(UStringToUtf8(A)); };
  panel.show();
  auto *focused = Edit({{OnBlurSy, "left()"}, {OnChangeSy, "changed()"}});
  focused->TheControl()->setFocus();
  ASSERT_EQ(panel.focusWidget(), focused->TheControl());
  // Removing the field from the form's ControlList frees it while its widget has the focus.
  // Neither the blur hook nor the change hook may run for it.
  focused->MyForm->ControlList->Remove(static_cast<TObject *>(focused));
  EXPECT_TRUE(blurs.empty());
  EXPECT_EQ(changes.size(), 1u);
}

// One field of each kind on a shown panel; the picture goes to QVT_FORMS_SHOT
// when that is set.
TEST_F(Forms, OneOfEachKindIsDrawn) {
  Form();
  std::vector<TFormControlObj *> fields = {
      Edit({{ValueSy, "text"}}),
      Edit({{ValueSy, "secret"}}, u"password"),
      Button({{ValueSy, "Send"}}, u"submit"),
      Button({}, u"reset"),
      Check({{CheckedSy, ""}}),
      Radio({{NameSy, "r"}, {CheckedSy, ""}}),
      Select<TListBoxFormControlObj>({{SizeSy, "3"}}, {{"one", false}, {"two", true}, {"three", false}}),
      Select<TComboFormControlObj>({}, {{"choice", true}}),
      TextArea({{RowsSy, "3"}}, u"some text\nin a text area"),
      Edit({}, u"file"),
      Button({}, u"file"),
  };
  // All controls are hidden first. Each field is then sized, stacked 4 pixels below the previous
  // one and marked as shown.
  root.HideControls();
  int y = 4;
  for (TFormControlObj *f : fields) {
    f->SetHeightWidth(nullptr);
    f->TheControl()->move(4, y);
    f->ShowIt = true;
    y += f->TheControl()->height() + 4;
  }
  panel.resize(300, y);
  panel.show();
  const QImage shot = panel.grab().toImage();
  // The grabbed picture is saved only when QVT_FORMS_SHOT names a file.
  if (const char *path = std::getenv("QVT_FORMS_SHOT")) shot.save(QString::fromLocal8Bit(path));
  for (TFormControlObj *f : fields) {
    const QRect r = f->TheControl()->geometry();
    const QRgb corner = shot.pixel(r.center());
    bool varied = false;
    // A field counts as drawn when its rectangle holds a pixel that differs from the one at its
    // centre.
    for (int x = r.left(); x <= r.right() && !varied; ++x)
      for (int yy = r.top(); yy <= r.bottom() && !varied; ++yy) varied = shot.pixel(x, yy) != corner;
    // The failure message names the field's type.
    EXPECT_TRUE(varied) << typeid(*f).name();
  }
  // Printing draws the same picture.
  QImage print(300, y, QImage::Format_RGB32);
  print.fill(Qt::white);
  {
    QPainter p(&print);
    // Draw paints the submit button onto a white image through a QPainter, the path used for
    // printing. A pixel near the top of the button's middle must not be white.
    fields[2]->Draw(p, 10, 10);
  }
  EXPECT_NE(print.pixel(10 + fields[2]->TheControl()->width() / 2, 12), QColor(Qt::white).rgb());
  // Fields not placed in a paint are parked for the focus chain.
  fields[0]->ShowIt = false;
  // ParkUndrawnControls moves fields whose ShowIt is false back to X -4000. Shown fields keep
  // their place.
  root.ParkUndrawnControls();
  EXPECT_EQ(fields[0]->TheControl()->x(), -4000);
  EXPECT_EQ(fields[1]->TheControl()->x(), 4);
}

}  // namespace

namespace {

TEST_F(Forms, TextSectionMakesTheFieldOfEachTypeAndPlacesIt) {
  // TSection needs a 32-bit screen, a style list and a property stack holding the defaults plus a
  // p element. TextPropStack is global, so it is cleared again at the end of the test.
  ScreenColorsInit(32);
  THtmlStyleList styles(nullptr);
  styles.Initialize(u"Arial", u"Courier New", 10, clBlack, 0x0000FF, 0x800080, 0x00FF00, true, 1, 5, 10);
  THtmlPropStack stack;
  stack.Styles = &styles;
  stack.MasterList = &root;
  auto *bottom = new TProperties(&stack);
  bottom->CopyDefault(*styles.DefProp);
  stack.Add(bottom);
  stack.PushNewProp(u"p", UString(), UString(), UString(), UString(), nullptr);
  TextPropStack = &stack;
  TSection section(&root, nullptr, *stack.Last(), nullptr, nullptr, false);
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"", typeid(TEditFormControlObj).name()},         {"PASSWORD", typeid(TEditFormControlObj).name()},
      {"week", typeid(TEditFormControlObj).name()},     {"submit", typeid(TButtonFormControlObj).name()},
      {"button", typeid(TButtonFormControlObj).name()}, {"radio", typeid(TRadioButtonFormControlObj).name()},
      {"checkbox", typeid(TCheckBoxFormControlObj).name()}};
  // A missing, unknown (week) or upper-case (PASSWORD) INPUT type makes an edit field. Each field
  // made here is placed in the section's FormControls.
  for (const auto &[type, kind] : inputs) {
    auto l = Attrs(type.empty() ? AttrSpec{} : AttrSpec{{TypeSy, type}});
    TFormControlObj *f = section.AddFormControl(InputSy, &root, l.get(), nullptr, 0, nullptr);
    EXPECT_EQ(typeid(*f).name(), kind) << type;
  }
  EXPECT_EQ(section.FormControls->Count(), 7);
  auto hidden = Attrs({{TypeSy, "hidden"}, {NameSy, "h"}});
  // A hidden input still returns a field, but it is not placed in the section.
  EXPECT_NE(dynamic_cast<THiddenFormControlObj *>(section.AddFormControl(InputSy, &root, hidden.get(), nullptr, 0, nullptr)),
            nullptr);
  EXPECT_EQ(section.FormControls->Count(), 7);  // not placed

  auto file = Attrs({{TypeSy, "file"}, {NameSy, "f"}, {ValueSy, "/etc/passwd"}});
  // A file input makes an edit and, placed after it at index 8, a browse button whose MyEdit is
  // that edit.
  auto *edit = dynamic_cast<TEditFormControlObj *>(section.AddFormControl(InputSy, &root, file.get(), nullptr, 0, nullptr));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(UStringToUtf8(edit->Text()), "");  // a page cannot preset the file to send
  auto *browse = static_cast<TButtonFormControlObj *>(section.FormControls->Get(8));
  EXPECT_EQ(browse->MyEdit, edit);
  EXPECT_EQ(section.Brk.back(), 'n');

  auto multi = Attrs({{MultipleSy, ""}});
  auto sized = Attrs({{SizeSy, "2"}});
  auto single = Attrs({{SizeSy, "1"}});
  // MULTIPLE or a SIZE above 1 makes a list box, and SIZE 1 makes a combo box. TEXTAREA always
  // makes a text area.
  EXPECT_EQ(typeid(*section.AddFormControl(SelectSy, &root, multi.get(), nullptr, 0, nullptr)), typeid(TListBoxFormControlObj));
  EXPECT_EQ(typeid(*section.AddFormControl(SelectSy, &root, sized.get(), nullptr, 0, nullptr)), typeid(TListBoxFormControlObj));
  EXPECT_EQ(typeid(*section.AddFormControl(SelectSy, &root, single.get(), nullptr, 0, nullptr)), typeid(TComboFormControlObj));
  EXPECT_EQ(typeid(*section.AddFormControl(TextAreaSy, &root, single.get(), nullptr, 0, nullptr)),
            typeid(TTextAreaFormControlObj));

  auto image = Attrs({{TypeSy, "image"}, {SrcSy, "x.png"}});  // a NAME would index the image past this section
  // An image input makes an image button whose image points back to the button. The image is
  // counted in the section's Images.
  auto *button = dynamic_cast<TImageFormControlObj *>(section.AddFormControl(InputSy, &root, image.get(), nullptr, 0, nullptr));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->MyImage, nullptr);
  EXPECT_EQ(button->MyImage->MyFormControl, button);
  EXPECT_EQ(section.Images->Count(), 1);
  TextPropStack = nullptr;
}

}  // namespace
