// Forms on parsed pages: the fields each tag makes, option lists and text areas as the reader
// takes them, forms and their fields, saved state and submission, controls in the line
// layout, and the widgets of a page shown in the viewer where the layout put them.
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
#include <memory>
#include <string>
#include <vector>

#include "html/model/colorreduce.h"
#include "html/model/formcontrols.h"
#include "html/viewer/htmlparser.h"
#include "html/viewer/htmlview.h"
#include "platform/rtl.h"
#include "components/tests/qtapp.h"

namespace {

// Every test compares and reports text as UTF-8 std::string, so gtest can print both sides of a
// failed check.
std::string Utf8(const UString& S) { return UStringToUtf8(S); }

// Joins the entries with Sep and puts no separator before the first, so an empty list gives "".
// For example, the entries a=1 and b=2 give "a=1&b=2", the form the case tables use for
// submissions such as "m=A&m=C".
std::string Join(const TStringList& L, const char* Sep = "&") {
  std::string s;
  for (int i = 0; i < L.Count(); ++i) s += (i ? Sep : "") + Utf8(L[i]);
  return s;
}

// A page parsed into a document whose fields live on a panel of their own.
class FormPage {
 public:
  // The page is parsed at once, but it is laid out only when Layout is called. The fields and
  // their widgets exist straight after construction; their places come from the layout.
  explicit FormPage(const UString& Html, int Width = 600) : FWidth(Width) {
    Panel.resize(Width, 400);
    Root.SetFonts(u"Arial", u"Courier New", 12, clBlack, 0x0000FF, 0x800080, 0x00FF00, 0xFFFFFF, true, true, 1, 8, 8);
    // Records each submission as "action method entries", with the entries joined by "&". For
    // example, "/find get q=a+b&go=Go+on". Later submissions overwrite Submitted; they do not add
    // to it.
    Root.SubmitForm = [this](TObject*, const UString& Action, const UString&, const UString&, const UString& Method,
                             std::unique_ptr<TStringList> R) {
      Submitted = Utf8(Action) + " " + Utf8(Method) + " " + Join(*R);
    };
    ParseHtmlDocument(Html, &Root, TIncludeType(), TSoundType(), TMetaType(), TLinkType());
  }

  // The image only supplies a QPainter for measuring text, so its 10 pixel height does not matter.
  // DoLogic's width is FWidth, the same width the panel was given. The scroll width and cursor it
  // reports are thrown away.
  int Layout() {
    QImage img(FWidth, 10, QImage::Format_RGB32);
    QPainter p(&img);
    int scrollWidth = 0, curs = 0;
    return Root.DoLogic(&p, 0, FWidth, 400, 0, scrollWidth, curs);
  }

  int FormCount() const { return Root.htmlFormList->Count(); }
  // Each entry of the form list is cast through TObject to a form, so the list must hold only
  // forms.
  ThtmlForm* Form(int I) const { return static_cast<ThtmlForm*>(static_cast<TObject*>(Root.htmlFormList->Get(I))); }
  // The fields of every form in document order.
  std::vector<TFormControlObj*> Fields() const {
    // The order is the forms in list order, and within each form its controls in their list order.
    // Index-based checks such as Fields()[4] depend on this order.
    std::vector<TFormControlObj*> r;
    for (int i = 0; i < FormCount(); ++i)
      for (int j = 0; j < Form(i)->ControlList->Count(); ++j) r.push_back(Form(i)->Control(j));
    return r;
  }
  // "name@form" for each field, the forms numbered from 0.
  std::string Membership() const {
    // Each field is written as "name@form", joined by spaces. For example, a page with one field
    // before a form and one inside it gives "x@0 y@1".
    std::string s;
    for (int i = 0; i < FormCount(); ++i)
      for (int j = 0; j < Form(i)->ControlList->Count(); ++j)
        s += (s.empty() ? "" : " ") + Utf8(Form(i)->Control(j)->FName) + "@" + std::to_string(i);
    return s;
  }
  // Returns the first field with that name, or nullptr if there is none. Radio buttons share a
  // name, so a single button in a group is reached through Fields() by index instead.
  TFormControlObj* Field(const UString& Name) const {
    for (TFormControlObj* f : Fields())
      if (f->FName == Name) return f;
    return nullptr;
  }
  // The widget classes of the fields that show one, in document order.
  std::string Widgets() const {
    // Fields without a widget add nothing to the list. A form that holds only a hidden input
    // therefore gives "".
    std::string s;
    for (TFormControlObj* f : Fields())
      if (QWidget* w = f->TheControl()) s += (s.empty() ? "" : ",") + std::string(w->metaObject()->className());
    return s;
  }

  QWidget Panel;
  // Members are built in declaration order, so Panel already exists when Root receives its
  // address. Members are destroyed in reverse order, so Root goes before the panel its widgets sit
  // on.
  TSectionList Root{nullptr, &Panel};
  std::string Submitted;

 private:
  int FWidth;
};

// The text sections of a cell tree, in document order.
void CollectSections(TCellBasic& C, std::vector<TSection*>& Out) {
  // Walks the tree depth first: a block's own cell is searched before the next item. Sections
  // therefore come out in the order their text appears.
  for (int i = 0; i < C.Count(); ++i) {
    TSectionBase* e = C.Items(i);
    if (auto* b = dynamic_cast<TBlock*>(e)) CollectSections(*b->MyCell, Out);
    if (auto* s = dynamic_cast<TSection*>(e)) Out.push_back(s);
  }
}

// ---- The fields each tag makes --------------------------------------------------------------

TEST(HtmlForms, EachTagMakesItsFieldWithItsInitialValue) {
  struct Case {
    const char16_t* html;
    const char* widgets;
    const char* submission;  // the form's entries as the page came
  };
  // Worked cases. maxlength=3 cuts "abcd" to "abc". Of two checked radios with one name, the later
  // one wins ("r=b"). An unchecked checkbox sends nothing. A file field drops its value ("f="). A
  // select with nothing selected sends its first option's text. A multiple select repeats its name
  // once per selected option. The stray text and the empty option value are left out, and " A " is
  // trimmed to "A". A text area turns CRLF into a newline and decodes entities, but keeps tags as
  // text.
  const Case cases[] = {
      {u"<input name=a value=\"x y\">", "QLineEdit", "a=x y"},
      {u"<input type=TEXT name=a size=4 maxlength=3 value=abcd>", "QLineEdit", "a=abc"},
      {u"<input type=password name=p value=s>", "QLineEdit", "p=s"},
      {u"<input type=checkbox name=c value=1 checked><input type=checkbox name=d>", "QCheckBox,QCheckBox", "c=1"},
      {u"<input type=radio name=r value=a checked><input type=radio name=r value=b checked>",
       "QRadioButton,QRadioButton", "r=b"},
      {u"<input type=hidden name=h value=v>", "", "h=v"},
      {u"<input type=submit name=s value=Go><input type=reset><input type=button value=B>",
       "QPushButton,QPushButton,QPushButton", ""},
      {u"<input type=file name=f value=secret>", "QLineEdit,QPushButton", "f="},
      {u"<input type=image name=i src=none.gif>", "QPushButton", ""},
      {u"<select name=s><option>A<option selected value=2>B</select>", "QComboBox", "s=2"},
      {u"<select name=s><option>A<option>B</select>", "QComboBox", "s=A"},
      {u"<select name=m multiple><option selected>A<option>B<option selected>C</select>", "QListWidget",
       "m=A&m=C"},
      {u"<select name=l size=3><option> A </option> stray <option value=\"\">B</select>", "QListWidget", "l=A"},
      {u"<textarea name=t>a\r\nb &amp; <b>c</b></textarea>", "QPlainTextEdit", "t=a\nb & <b>c</b>"},
  };
  for (const Case& c : cases) {
    FormPage page(UString(u"<form>") + c.html + u"</form>");
    SCOPED_TRACE(Utf8(c.html));
    // The form count is asserted first because the next checks call Form(0).
    ASSERT_EQ(page.FormCount(), 1);
    EXPECT_EQ(page.Widgets(), c.widgets);
    EXPECT_EQ(Join(*page.Form(0)->GetFormSubmission()), c.submission);
  }
}

TEST(HtmlForms, FieldsSitInTheTextAndHiddenOnesDoNot) {
  FormPage page(u"<form>Name <input name=a> <input type=hidden name=h> <input type=file name=f> end</form>");
  std::vector<TSection*> sections;
  CollectSections(page.Root, sections);
  // The fields stay inside the running text, so the whole form is one section.
  ASSERT_EQ(sections.size(), 1u);
  const UString text = sections[0]->BuffS;
  EXPECT_EQ(std::count(text.begin(), text.end(), char16_t(2)), 3);  // the edit, the file edit and its button
  // The marks come after the words they follow: the text still begins with "Name ".
  EXPECT_EQ(text.substr(0, 5), u"Name ");
  // The file field's edit and button never part.
  const std::size_t file = text.find(u"\x02\x02");
  ASSERT_NE(file, UString::npos);
  EXPECT_EQ(sections[0]->Brk[file], 'n');
}

TEST(HtmlForms, OptionListsAndTextAreasAreReadAsTheirOwnContent) {
  {
    FormPage page(u"<select name=s><option selected>A<option>B</select>");
    auto* combo = qobject_cast<QComboBox*>(page.Field(u"s")->TheControl());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0).toStdString(), "A");
    EXPECT_EQ(combo->itemText(1).toStdString(), "B");
    EXPECT_EQ(combo->currentIndex(), 0);
  }
  {
    // An option list that is never closed ends at the next field; that field is kept.
    FormPage page(u"<select name=s><option>x<input name=b value=1>after");
    // The unclosed option list ends at the input, and the input still joins the same form as the
    // select.
    EXPECT_EQ(page.Membership(), "s@0 b@0");
    EXPECT_EQ(page.Widgets(), "QComboBox,QLineEdit");
    std::vector<TSection*> sections;
    CollectSections(page.Root, sections);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_NE(sections[0]->BuffS.find(u"after"), UString::npos);
  }
  {
    // The end tag matches in any case; text after it is page text again.
    FormPage page(u"<textarea name=t>x</TEXTAREA >after");
    // The text area's content stops before the end tag, even though the tag is in capitals and has
    // a space before its ">".
    EXPECT_EQ(Utf8(static_cast<TTextAreaFormControlObj*>(page.Field(u"t"))->Text()), "x");
    std::vector<TSection*> sections;
    CollectSections(page.Root, sections);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_NE(sections[0]->BuffS.find(u"after"), UString::npos);
  }
  {
    // A text area that never ends takes the rest of the text.
    FormPage page(u"<textarea name=t>a <p>b");
    // The markup after an unclosed text area, "<p>", stays in its text.
    EXPECT_EQ(Utf8(static_cast<TTextAreaFormControlObj*>(page.Field(u"t"))->Text()), "a <p>b");
  }
}

TEST(HtmlForms, FieldsBelongToTheFormTheyStandIn) {
  struct Case {
    const char16_t* html;
    const char* membership;
  };
  // Worked cases. A nested form tag starts form 1, and a field after "</form>" starts form 2. A
  // field outside any form gets a form of its own ("x@0 y@1"). Divs, paragraphs and tables do not
  // end a form. Inside pre, the field after the form's end moves on to a new form.
  const Case cases[] = {
      {u"<form action=a><input name=x><form action=b><input name=y></form><input name=z>", "x@0 y@1 z@2"},
      {u"<form><div><input name=x></div><p><input name=y></form>", "x@0 y@0"},
      {u"<input name=x><form><input name=y></form>", "x@0 y@1"},
      {u"<form><table><tr><td><input name=x></td></tr></table><input name=y></form>", "x@0 y@0"},
      {u"<pre>a<form action=p><input name=x>\r\n<select name=s><option>o</select></form>b<input name=y></pre>",
       "x@0 s@0 y@1"},
      {u"<pre><select name=s><option>o<input name=x></pre>", "s@0 x@0"},
  };
  for (const Case& c : cases) {
    FormPage page(c.html);
    EXPECT_EQ(page.Membership(), c.membership) << Utf8(c.html);
  }
  // The form's attributes are kept exactly as written: "POST" keeps its capitals.
  FormPage page(u"<form action=\"/go\" method=POST target=t><input name=x></form>");
  EXPECT_EQ(Utf8(page.Form(0)->Action), "/go");
  EXPECT_EQ(Utf8(page.Form(0)->Method), "POST");
  EXPECT_EQ(Utf8(page.Form(0)->Target), "t");
}

// ---- Saved state and submission -------------------------------------------------------------

const char16_t kEveryField[] =
    u"<form action=\"/find\" method=get>"
    u"<input name=q value=\"first\"> <input type=password name=pw>"
    u"<input type=checkbox name=c value=on> <input type=radio name=r value=a checked>"
    u"<input type=radio name=r value=b> <select name=s><option>A<option>B</select>"
    u"<select name=m multiple><option>x<option>y</select> <textarea name=t>one</textarea>"
    u"<input type=hidden name=h value=\"k=1&2\"> <input type=submit name=go value=\"Go on\"></form>";

TEST(HtmlForms, FormDataRoundTripsToTheSamePageParsedAgain) {
  FormPage first(kEveryField);
  qobject_cast<QLineEdit*>(first.Field(u"q")->TheControl())->setText("changed text");
  qobject_cast<QLineEdit*>(first.Field(u"pw")->TheControl())->setText("pw");
  qobject_cast<QCheckBox*>(first.Field(u"c")->TheControl())->setChecked(true);
  // Index 4 is the second radio button (q, pw, c, r=a, r=b). Clicking it checks b and unchecks a
  // in the group.
  qobject_cast<QRadioButton*>(first.Fields()[4]->TheControl())->click();
  qobject_cast<QComboBox*>(first.Field(u"s")->TheControl())->setCurrentIndex(1);
  qobject_cast<QListWidget*>(first.Field(u"m")->TheControl())->item(1)->setSelected(true);
  qobject_cast<QPlainTextEdit*>(first.Field(u"t")->TheControl())->setPlainText("two\nlines");
  // The saved data holds one string list per form, and Get(0) is the only form here.
  const std::unique_ptr<TFreeList> saved = first.Root.GetFormcontrolData();
  ASSERT_NE(saved, nullptr);
  // Unlike a submission, saved state is not URL-encoded. It keeps the password, the hidden field
  // and the newline in the text area, and it leaves out the submit button.
  const std::string expected = "q=changed text&pw=pw&c=on&r=b&s=B&m=y&t=two\nlines&h=k=1&2";
  EXPECT_EQ(Join(*static_cast<TStringList*>(static_cast<TObject*>(saved->Get(0)))), expected);

  FormPage second(kEveryField);
  // The saved state is loaded into a fresh page parsed from the same HTML. Reading it back must
  // give exactly the same entries.
  second.Root.SetFormcontrolData(*saved);
  const std::unique_ptr<TFreeList> again = second.Root.GetFormcontrolData();
  EXPECT_EQ(Join(*static_cast<TStringList*>(static_cast<TObject*>(again->Get(0)))), expected);
  EXPECT_TRUE(qobject_cast<QRadioButton*>(second.Fields()[4]->TheControl())->isChecked());
  // Restoring the group checks b and leaves a, checked in the HTML, unchecked.
  EXPECT_FALSE(qobject_cast<QRadioButton*>(second.Fields()[3]->TheControl())->isChecked());
}

TEST(HtmlForms, ParsedFormSubmitsEncodedEntriesWithThePressedButton) {
  FormPage page(kEveryField);
  qobject_cast<QLineEdit*>(page.Field(u"q")->TheControl())->setText(QString::fromUtf8("a b&c=d\xC3\xA9"));
  qobject_cast<QPushButton*>(page.Field(u"go")->TheControl())->click();
  // Spaces become "+", while "&" and "=" become %26 and %3D, and é is sent as its UTF-8 bytes
  // %C3%A9. The unchecked checkbox c and the empty multi-select m send nothing, but the empty
  // password still sends "pw=". The pressed button's "go=Go+on" comes last.
  EXPECT_EQ(page.Submitted, "/find get q=a+b%26c%3Dd%C3%A9&pw=&r=a&s=A&t=one&h=k%3D1%262&go=Go+on");
  // Enter in a one-line edit submits without a button.
  page.Submitted.clear();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(page.Field(u"q")->TheControl(), &enter);
  // Submitting with Enter sends the same entries without any button entry.
  EXPECT_EQ(page.Submitted, "/find get q=a+b%26c%3Dd%C3%A9&pw=&r=a&s=A&t=one&h=k%3D1%262");
}

// ---- Layout ---------------------------------------------------------------------------------

TEST(HtmlForms, ControlsTakeTheirWidgetsRoomInTheLine) {
  // The column is 400 pixels wide. It holds a four-row text area and an edit that is half the
  // column wide.
  FormPage page(u"<p>ab <textarea name=t rows=4></textarea> cd <input name=e style=\"width:50%\"></p>", 400);
  page.Layout();
  std::vector<TSection*> sections;
  CollectSections(page.Root, sections);
  ASSERT_EQ(sections.size(), 1u);
  TSection& s = *sections[0];
  QWidget* area = page.Field(u"t")->TheControl();
  QWidget* edit = page.Field(u"e")->TheControl();
  // A percentage width follows the column (the body's margins are 8 pixels).
  EXPECT_NEAR(edit->width(), (400 - 2 * 8) / 2, 1);
  // The text area makes its line tall enough; the line takes text and control side by side.
  ASSERT_GE(s.Lines->Count(), 1);
  // The text area sits on the first line, so that line's full height, spacing included, must cover
  // the area's height.
  const LineRec* first = s.GetLine(0);
  EXPECT_GE(first->SpaceBefore + first->LineHt + first->SpaceAfter, area->height());
  EXPECT_GE(s.TextWidth, area->width() + s.FindTextWidth(nullptr, 0, 0, true));
  int mn = 0, mx = 0;
  s.StoredMin = 0;
  QImage img(10, 10, QImage::Format_RGB32);
  QPainter p(&img);
  s.MinMaxWidth(&p, mn, mx);
  EXPECT_GE(mn, area->width());
  EXPECT_GE(mx, area->width() + 20);
  // A column narrower than both controls puts them on lines of their own.
  FormPage narrow(u"<p><input name=a size=20><input name=b size=20></p>", 120);
  narrow.Layout();
  sections.clear();
  CollectSections(narrow.Root, sections);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0]->Lines->Count(), 2);
  // The second edit is given a larger vertical position because it sits on the later line.
  EXPECT_GT(narrow.Field(u"b")->FYValue, narrow.Field(u"a")->FYValue);
}

TEST(HtmlForms, PrintingCopyDrawsPicturesOfTheFieldsAndLeavesTheWidgets) {
  FormPage page(u"<p>a <input type=submit value=\"Press here\"> b</p>", 400);
  page.Layout();
  QWidget* button = page.Fields()[0]->TheControl();
  // The widget is moved far off the page, so the check below can show that printing the copy never
  // moves the real widget.
  button->move(-4000, 0);
  // The copy is taken from the laid-out page and set to print. It then gets a layout of its own
  // before it is drawn.
  TSectionList copy(page.Root);
  copy.Printing = true;
  QImage measure(400, 10, QImage::Format_RGB32);
  QPainter mp(&measure);
  int scrollWidth = 0, curs = 0;
  copy.DoLogic(&mp, 0, 400, 300, 0, scrollWidth, curs);
  QImage img(400, 100, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    copy.Draw(&p, QRect(0, 0, 400, 100), 400, 0, 0, 0, 0);
  }
  EXPECT_EQ(button->pos(), QPoint(-4000, 0));
  // The field's widget stays hidden during printing; the copy draws a picture in its place.
  EXPECT_FALSE(page.Fields()[0]->ShowIt);
  // The picture fills the room the line keeps for the button: far more ink than two letters.
  int ink = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++ink;
  // Counts every non-white pixel. More than half the button's area must be inked, far more than
  // the letters "a" and "b" could give.
  EXPECT_GT(ink, button->width() * button->height() / 2);
}

// ---- The page in the viewer -----------------------------------------------------------------

const char16_t kOneOfEach[] =
    u"<h3>Order form</h3><form action=\"/order\">"
    u"<p>Name: <input name=name value=\"Anna\"> Password: <input type=password name=pw value=x></p>"
    u"<p><input type=checkbox name=news checked> News "
    u"<input type=radio name=size value=s> Small <input type=radio name=size value=l checked> Large</p>"
    u"<p>Colour: <select name=colour><option>Red<option selected>Green<option>Blue</select> "
    u"Extras: <select name=extras multiple size=3><option>Milk<option selected>Sugar<option>Ice</select></p>"
    u"<p>Notes:<br><textarea name=notes rows=3 cols=30>Ring twice\r\nat the back door</textarea></p>"
    u"<p>Attachment: <input type=file name=att></p>"
    u"<p><input type=submit value=Send> <input type=reset value=Clear> <input type=button value=Help></p>"
    u"</form><p>Below the form.</p>";

TEST(HtmlForms, ViewerShowsEachControlAtItsPlaceInTheLayout) {
  THtmlViewer viewer;
  viewer.resize(640, 480);
  viewer.show();
  viewer.LoadFromString(kOneOfEach);
  QWidget* panel = viewer.GetPaintPanel();
  const QImage shot = viewer.grab().toImage();
  // Setting this environment variable saves the screenshot to the given path, so the page can be
  // looked at by eye.
  if (const char* path = std::getenv("QVT_FORMS_SCREENSHOT")) shot.save(path);

  // Every widget of the page is on the panel, inside the line that holds it.
  TSectionList* root = viewer.SectionList();
  std::vector<TSection*> sections;
  CollectSections(*root, sections);
  int placed = 0;
  std::vector<QRect> rects;
  for (TSection* s : sections)
    for (int i = 0; i < s->Lines->Count(); ++i) {
      const LineRec* lr = s->GetLine(i);
      // The line's box is moved into panel coordinates by taking away the page's vertical offset,
      // YOff.
      const int top = lr->DrawY - lr->SpaceBefore - root->YOff;
      const int bottom = lr->DrawY + lr->LineHt + lr->SpaceAfter - root->YOff;
      // Steps through each text position of the line. FormControlAt gives the field at a position,
      // or nullptr for plain text.
      for (int p = lr->Start; p < lr->Start + lr->Ln; ++p) {
        TFormControlObj* ctrl = s->FormControlAt(p);
        if (!ctrl) continue;
        QWidget* w = ctrl->TheControl();
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->parentWidget(), panel);
        EXPECT_GE(w->x(), lr->DrawXX);
        EXPECT_LE(w->x() + w->width(), panel->width());
        // Three pixels of slack at the top and bottom let a widget stick out a little past its
        // line's spacing.
        EXPECT_GE(w->y(), top - 3);
        EXPECT_LE(w->y() + w->height(), bottom + 3);
        // Each widget is also checked against all widgets placed earlier, so no two of them
        // overlap.
        for (const QRect& r : rects) EXPECT_FALSE(r.intersects(w->geometry()));
        rects.push_back(w->geometry());
        ++placed;
      }
    }
  // The count is 13: name, password, checkbox, two radios, two selects, the text area, the file
  // field's edit and button, and three buttons.
  EXPECT_EQ(placed, 13);
  // The panel must have no direct children besides the page's own widgets.
  EXPECT_EQ(placed, static_cast<int>(panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()));

  // Text after a field is found to the right of it.
  QWidget* name = nullptr;
  for (int i = 0; i < root->FormControlList->Count(); ++i)
    if (auto* f = static_cast<TFormControlObj*>(root->FormControlList->Get(i)); f->FName == u"name")
      name = f->TheControl();
  ASSERT_NE(name, nullptr);
  int x = 0, y = 0;
  // FindString gives the document position of "Password", and DisplayPosToXy turns that position
  // into coordinates on the panel.
  ASSERT_TRUE(viewer.DisplayPosToXy(root->FindString(0, u"Password", true), x, y));
  EXPECT_GE(x, name->x() + name->width());

  // A focused check box gets a dotted frame on the page around it.
  TFormControlObj* news = nullptr;
  for (int i = 0; i < root->FormControlList->Count(); ++i)
    if (auto* f = static_cast<TFormControlObj*>(root->FormControlList->Get(i)); f->FName == u"news") news = f;
  ASSERT_NE(news, nullptr);
  const QPoint box = news->TheControl()->pos();
  // The column of pixels where the frame's left edge goes.
  auto frameColumn = [&] {
    const QImage img = panel->grab().toImage();
    std::vector<QRgb> column;
    for (int yy = box.y() - 3; yy < box.y() + 15; ++yy) column.push_back(img.pixel(box.x() - 3, yy));
    return column;
  };
  const std::vector<QRgb> unfocused = frameColumn();
  news->EnterEvent();
  const std::vector<QRgb> focused = frameColumn();
  int changed = 0;
  for (std::size_t i = 0; i < focused.size(); ++i) changed += focused[i] != unfocused[i] ? 1 : 0;
  // Focus must change more than four of those 18 pixels.
  EXPECT_GT(changed, 4);
  news->ExitEvent();
  // Leaving the field must bring the column back pixel for pixel.
  EXPECT_EQ(frameColumn(), unfocused);

  // Scrolled down, the fields move up with the text, or are parked out of sight when their
  // lines are no longer painted.
  std::vector<std::pair<QWidget*, QPoint>> before;
  for (int i = 0; i < root->FormControlList->Count(); ++i)
    if (QWidget* w = static_cast<TFormControlObj*>(root->FormControlList->Get(i))->TheControl())
      before.emplace_back(w, w->pos());
  viewer.resize(640, 150);
  // The window is made shorter so the page can scroll, and the wanted position of 1000 is read
  // back as the real offset.
  viewer.SetVScrollBarPosition(1000);
  const int scrolled = viewer.GetVScrollBarPosition();
  ASSERT_GT(scrolled, 200);
  // Grabbing the panel paints it before the widget positions are checked.
  panel->grab();
  int moved = 0, parked = 0;
  for (const auto& [w, pos] : before) {
    // A widget whose x is below -1000 counts as parked. Every other widget must have moved up by
    // exactly the scrolled distance.
    if (w->x() < -1000) {
      ++parked;
    } else {
      EXPECT_EQ(w->pos(), pos - QPoint(0, scrolled)) << w->metaObject()->className();
      ++moved;
    }
  }
  EXPECT_GT(moved, 0);
  EXPECT_GT(parked, 0);
}

}  // namespace
