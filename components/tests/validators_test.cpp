/*
 * Exercises the input-validation components under the QApplication that qtapp.h sets up: format
 * matching of drag objects, TValidator's attach and phase flags, and TValidatorEdit's key, exit,
 * context-menu and drag-and-drop handling, plus TOpenerButton layout and clicks. CountingValidator
 * overrides the validator hooks to count calls, log their order and hand back verdicts or texts
 * that each test chooses. Events go through SendKey, SendMouse or QCoreApplication::sendEvent,
 * which deliver synchronously, so every expectation can directly follow its event. Tests that give
 * the edit a heap validator set FreeValidator before SetValidator; the one test with a stack
 * validator detaches it itself.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "components/eingabekomponenten.h"
#include "components/tests/qtapp.h"

namespace {

// Converts to UTF-8 so that EXPECT_EQ can compare against plain literals and failures print
// readable text.
std::string S(const UString& u) { return UStringToUtf8(u); }

// Each row pairs a drag object's space-separated format list with a drop list; expected is the
// name the match should return, and empty means no match.
TEST(FormatMatch, Table) {
  struct Case {
    const char* drag;
    const char* drop;
    const char* expected;
  } cases[] = {
      {"DATE TEXT", "DATE", "DATE"},
      {"TEXT DATE", "DATE TEXT", "DATE"},  // the drop list's order decides
      {"TEXT", "DATE", ""},
      {"date", "DATE", "DATE"},  // letters in any case; the drop name is returned
      {"DATEX", "DATE", ""},     // whole names, not prefixes
      {"\"MY FORMAT\" TEXT", "\"MY FORMAT\"", "MY FORMAT"},
      {"MY FORMAT", "\"MY FORMAT\"", ""},  // unquoted these are two names
      {"ADRESSE-1", "ADR*", "ADRESSE-1"},  // wildcard drop name gives the drag name
      {"adresse", "ADR*", "adresse"},
      {"ADR*", "ADRESSE", "ADRESSE"},  // wildcard drag name: prefix match, drop name
      {"A*", "A*", ""},                // two wildcards never match
      {"", "TEXT", ""},
      {"TEXT", "", ""},
      {"\xC3\x84RGER", "\xC3\xA4rger", ""},  // only a to z ignore case
  };
  // Streaming the drag and drop lists identifies the failing row, since the loop gives rows no
  // names of their own.
  for (const Case& c : cases)
    EXPECT_EQ(S(TFormatDragObject::FindMatchFormat(U8(c.drag), U8(c.drop))), c.expected)
        << c.drag << " / " << c.drop;
}

// Each hook counts its calls; verdict, rewrite, refuseChange and openerTag steer IsValid,
// IsValidChange and GetOpenerTag, and log keeps the order of AfterSetText and AfterExit.
class CountingValidator : public TValidator {
 public:
  int attached = 0, detached = 0, isValidCalls = 0, afterSetText = 0, afterExit = 0, popups = 0, transfers = 0;
  TValidErrorProcess verdict = errOK;
  UString rewrite;
  bool refuseChange = false;
  int openerTag = -1;
  std::vector<std::string> log;
  void NutzerAttached() override { ++attached; }
  void NutzerDetached() override { ++detached; }
  // Only the two verdicts whose handling takes the validator's text get rewrite; any other verdict
  // leaves Text untouched.
  TValidErrorProcess IsValid(QLineEdit*, UString& Text) override {
    ++isValidCalls;
    if (verdict == errSetText || verdict == errKeepFocusSilent) Text = rewrite;
    return verdict;
  }
  bool IsValidChange(QLineEdit*, UString& Text, int&) override { return !refuseChange; }
  void AfterSetText(QLineEdit*, const UString& Text) override {
    ++afterSetText;
    log.push_back("AfterSetText " + S(Text));
  }
  void AfterExit(QLineEdit* e, const UString& Text) override {
    // The base call runs first, so TValidator's own exit handling still happens before the count
    // and log entry.
    TValidator::AfterExit(e, Text);
    ++afterExit;
    log.push_back("AfterExit " + S(Text));
  }
  int GetOpenerTag() override { return openerTag; }
  bool Popup(int tag, const QRect&, QLineEdit*, UString& Text) override {
    ++popups;
    // The tag becomes a single digit: tag 3 gives "popup3", tag 7 gives "popup7".
    Text = u"popup" + UString(1, static_cast<char16_t>(u'0' + tag));
    return true;
  }
  void TransferBinaryData(const UString& Format, void* Data, UString& Text) override {
    ++transfers;
    // Data is read as a UString*, so binary drag objects in these tests must carry a UString;
    // "PERSON" with "Meier" gives "bin:PERSON:Meier".
    Text = u"bin:" + Format + u":" + *static_cast<UString*>(Data);
  }
};

TEST(Validator, NutzerAttachAndDetach) {
  CountingValidator v;
  QWidget a, b;
  // Attaching the same control twice counts two attaches.
  v.SetNutzer(&a);
  v.SetNutzer(&a);
  EXPECT_EQ(v.attached, 2);
  // Another control while one is attached: detached, and the new one is not taken.
  v.SetNutzer(&b);
  EXPECT_EQ(v.detached, 1);
  EXPECT_EQ(v.Nutzer(), nullptr);
  v.SetNutzer(&b);
  // Trace: a, a gives attached 2; b while a is attached gives detached 1 and no control; b again
  // gives attached 3; nullptr gives detached 2.
  v.SetNutzer(nullptr);
  EXPECT_EQ(v.detached, 2);
  EXPECT_EQ(v.attached, 3);
}

TEST(Validator, DefaultsAndEditingPhasesExcludeEachOther) {
  TValidator v;
  EXPECT_EQ(S(v.GetDragFormats()), "TEXT");
  EXPECT_EQ(S(v.GetDropFormats()), "TEXT");
  EXPECT_TRUE(v.ContextTextTools());
  EXPECT_EQ(v.CustomBackgroundColor(), clNone);
  EXPECT_FALSE(v.oInEditing());
  // Setting after-editing clears before-editing, so the two never hold at once.
  v.SetoBeforeEditing(true);
  v.SetoAfterEditing(true);
  EXPECT_FALSE(v.oBeforeEditing());
  EXPECT_TRUE(v.oAfterEditing());
  v.SetoEditing(false);  // switching one off touches only that one
  EXPECT_TRUE(v.oAfterEditing());
  v.SetoAfterEditing(false);
  EXPECT_FALSE(v.oInEditing());
}

// The fixture never deletes v; it is handed to the edit with FreeValidator already set, and the
// raw pointer stays usable while edit lives.
struct EditFixture : testing::Test {
  std::unique_ptr<TValidatorEdit> edit = std::make_unique<TValidatorEdit>();
  CountingValidator* v = new CountingValidator;
  void SetUp() override {
    edit->FreeValidator = true;
    edit->SetValidator(v);
  }
};

TEST_F(EditFixture, MaxLengthReachesTheEditAtOnce) {
  v->SetMaxLengthProp(5);
  EXPECT_EQ(edit->maxLength(), 5);
  // A text longer than the limit is cut to its first five characters.
  edit->setText("1234567");
  EXPECT_EQ(edit->text(), "12345");
}

TEST_F(EditFixture, RefusedChangeRestoresLastTextAndCaret) {
  edit->setText("ab");
  EXPECT_EQ(S(edit->LastText), "ab");
  v->refuseChange = true;
  edit->setCursorPosition(1);
  // Accepted, the key would give "axb" with the caret at 2; refused, both text and caret return to
  // their values before the key.
  SendKey(edit.get(), Qt::Key_X, "x");
  EXPECT_EQ(edit->text(), "ab");
  EXPECT_EQ(edit->cursorPosition(), 1);
}

TEST_F(EditFixture, ExitCycleVerdicts) {
  // An untouched empty field is still validated.
  edit->DoEnter();
  edit->DoExit();
  EXPECT_EQ(v->isValidCalls, 1);
  EXPECT_EQ(v->afterExit, 1);

  // errKeepFocus leaves the edit modified, so the next exit checks again; no AfterExit.
  edit->setText("bad");
  v->verdict = errKeepFocus;
  edit->DoExit();
  EXPECT_TRUE(edit->isModified());
  EXPECT_EQ(v->afterExit, 1);
  edit->DoExit();
  // Three IsValid calls so far: the empty exit, the refused exit and this repeated one.
  EXPECT_EQ(v->isValidCalls, 3);

  // errSetText writes the validator's text, then AfterSetText and AfterExit.
  v->verdict = errSetText;
  v->rewrite = u"good";
  // Clearing the log leaves only this exit's order to compare.
  v->log.clear();
  edit->DoExit();
  EXPECT_EQ(edit->text(), "good");
  EXPECT_EQ(v->log, (std::vector<std::string>{"AfterSetText good", "AfterExit good"}));
  EXPECT_FALSE(edit->isModified());
  EXPECT_TRUE(v->oAfterEditing());

  // A modified field that is not empty and accepted: no validation when unmodified.
  const int calls = v->isValidCalls;
  edit->DoExit();
  EXPECT_EQ(v->isValidCalls, calls);
}

TEST_F(EditFixture, SilentRefusalTakesTheValidatorsTextUnmodified) {
  edit->setText("x");
  v->verdict = errKeepFocusSilent;
  v->rewrite = u"fixed";
  // Unlike errSetText, this verdict takes the text without marking it modified and without
  // AfterExit.
  edit->DoExit();
  EXPECT_EQ(edit->text(), "fixed");
  EXPECT_FALSE(edit->isModified());
  EXPECT_EQ(v->afterExit, 0);
}

TEST_F(EditFixture, FunctionKeysOpenPopupsOnlyWithATag) {
  edit->setText("t");
  SendKey(edit.get(), Qt::Key_F4);
  // With the default tag -1 the key goes to the edit's plain handling and no popup opens.
  EXPECT_EQ(v->popups, 0);  // tag -1: the plain edit's handling
  v->openerTag = 3;
  SendKey(edit.get(), Qt::Key_F4);
  EXPECT_EQ(v->popups, 1);
  EXPECT_EQ(edit->text(), "popup3");
  // The in-popup flag is set only while Popup runs and is cleared again afterwards.
  EXPECT_FALSE(v->oInPopup());
}

TEST_F(EditFixture, DeleteWithAllowClearAllEmptiesTheField) {
  edit->setText("abc");
  edit->setCursorPosition(0);
  // Without clear-all, Delete at caret 0 removes one character: "abc" becomes "bc".
  SendKey(edit.get(), Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "bc");
  v->SetoAllowClearAll(true);
  SendKey(edit.get(), Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "");
}

class UpperValidator : public TValidator {
 public:
  // Lower-case ASCII is shifted by 32 ('a' 97 becomes 'A' 65), '#' becomes 0; the test expects 0
  // to drop the character, leaving "A1".
  bool KeyPress(QLineEdit*, UString&, int&, char16_t& Key) override {
    if (Key >= u'a' && Key <= u'z') Key = static_cast<char16_t>(Key - 32);
    if (Key == u'#') Key = 0;
    return false;
  }
};

TEST(ValidatorEdit, KeyPressMayReplaceOrSwallowTheCharacter) {
  TValidatorEdit edit;
  UpperValidator v;
  edit.SetValidator(&v);
  SendKey(&edit, Qt::Key_A, "a");
  SendKey(&edit, Qt::Key_NumberSign, "#");
  SendKey(&edit, Qt::Key_1, "1");
  EXPECT_EQ(edit.text(), "A1");
  // v is declared after edit and so is destroyed first; detaching here keeps the edit from holding
  // a pointer to a dead validator.
  edit.SetValidator(nullptr);
}

class MenuEdit : public TValidatorEdit {
 public:
  QStringList shown;
  QStringList enabled;
  // Overriding the show step records the menu without running its modal loop; separators are
  // skipped, and a shown clear item must carry the Delete shortcut.
  void ShowKontextMenu(QMenu* menu, const QPoint&) override {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      shown << a->objectName();
      if (a->isEnabled()) enabled << a->objectName();
      EXPECT_TRUE(a->objectName() != "PUIEClear" || a->shortcut() == QKeySequence(Qt::Key_Delete));
    }
  }
};

class MenuValidator : public CountingValidator {
 public:
  void AddKontextMenuItems(QMenu* menu, const UString&) override {
    QAction* a = menu->addAction("Auswahl");
    a->setObjectName("Auswahl");
    // The data 7 is the tag the test expects to reach Popup when this item is triggered, giving
    // "popup7".
    a->setData(7);
  }
};

TEST(ValidatorEdit, ContextMenuItemsAndTheirActions) {
  MenuEdit edit;
  auto* v = new MenuValidator;
  edit.FreeValidator = true;
  edit.SetValidator(v);
  edit.setText("abc");
  // An empty selection leaves nothing for the clear item, so it is shown but disabled.
  edit.setSelection(0, 0);
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(&edit, &e);
  // The validator's item comes before all of the edit's own text tools.
  EXPECT_EQ(edit.shown, (QStringList{"Auswahl", "PUIEUndo", "PUIECut", "PUIECopy", "PUIEPaste", "PUIEClear", "PUIEMark"}));
  EXPECT_FALSE(edit.enabled.contains("PUIEClear"));  // nothing selected, no clear-all
  // After the menu the shortcuts are gone, so Del reaches the edit.
  for (QAction* a : edit.KontextMenu()->actions()) EXPECT_TRUE(a->shortcut().isEmpty());
  // A validator item runs the validator's popup with its tag.
  edit.KontextMenu()->findChild<QAction*>("Auswahl")->trigger();
  EXPECT_EQ(edit.text(), "popup7");

  // With clear-all the delete item empties the whole field, and without the text tools
  // only the validator's items remain.
  edit.shown.clear();
  edit.enabled.clear();
  v->SetoAllowClearAll(true);
  // Rebuilding without showing the menu picks up the clear-all setting before the clear item is
  // triggered.
  edit.BuildKontextMenu();
  edit.KontextMenu()->findChild<QAction*>("PUIEClear")->trigger();
  EXPECT_EQ(edit.text(), "");
  v->SetContextTextTools(false);
  // The same event object is resent; without text tools only the validator's item is expected.
  QCoreApplication::sendEvent(&edit, &e);
  EXPECT_EQ(edit.shown, (QStringList{"Auswahl"}));
}

TEST_F(EditFixture, DropsByFormat) {
  v->SetDropFormats(u"DATE");
  v->SetDropBinaryFormats(u"PERSON");
  TFormatDragObject text(u"TEXT", u"hello");
  // "TEXT" is not in the drop list "DATE", so the drag is refused; "DATE TEXT" below matches DATE.
  EXPECT_FALSE(edit->DragOverObject(&text));
  TFormatDragObject date(u"DATE TEXT", u"01.02.2003");
  ASSERT_TRUE(edit->DragOverObject(&date));
  edit->DragDropObject(&date);
  EXPECT_EQ(edit->text(), "01.02.2003");
  // A drop counts as a user change and marks the edit modified.
  EXPECT_TRUE(edit->isModified());

  UString payload = u"Meier";
  // The drag object points at payload, which must outlive it; the unique_ptr owns the object that
  // CreateBinary returns.
  std::unique_ptr<TFormatDragObject> bin(TFormatDragObject::CreateBinary(u"PERSON", &payload));
  ASSERT_TRUE(edit->DragOverObject(bin.get()));
  edit->DragDropObject(bin.get());
  EXPECT_EQ(v->transfers, 1);
  EXPECT_EQ(edit->text(), "bin:PERSON:Meier");
}

TEST(ValidatorEdit, WithoutValidatorTheEditsOwnListsDecide) {
  TValidatorEdit edit;
  TFormatDragObject obj(u"TEXT", u"x");
  // Without a validator the edit's own list decides, and "TEXT" is expected by default; "NUMBER"
  // then refuses the same object.
  EXPECT_TRUE(edit.DragOverObject(&obj));
  edit.DropFormats = u"NUMBER";
  EXPECT_FALSE(edit.DragOverObject(&obj));
}

TEST(OpenerButton, LayoutBesideItsAssociate) {
  QWidget parent;
  auto* edit = new TValidatorEdit(&parent);
  edit->setGeometry(10, 20, 100, 24);
  auto* b = new TOpenerButton(&parent);
  b->iOffsetToControl = 3;
  b->SetAssociate(edit);
  // Right of the edit: 10 + 100 + offset 3 gives x 113, and the square side is the edit's height
  // 24.
  EXPECT_EQ(b->geometry(), QRect(113, 20, 24, 24));
  EXPECT_EQ(edit->OpenerButton(), b);
  b->iExternSize = 15;
  b->SetAlignButton(TOpenerButton::abLeft);
  // On the left with a fixed size of 15: x is 10 - 15 - 3 = -8, and the 4 is consistent with
  // centring, since (24 - 15) / 2 truncates to 4.
  EXPECT_EQ(b->geometry(), QRect(10 - 15 - 3, 20 + 4, 15, 15));
  b->SetAssociate(nullptr);
  EXPECT_EQ(edit->OpenerButton(), nullptr);
}

TEST(OpenerButton, OpensOnReleaseInsideOrOnPressForDropDown) {
  QWidget parent;
  auto* edit = new TValidatorEdit(&parent);
  auto* v = new CountingValidator;
  v->openerTag = 1;
  edit->FreeValidator = true;
  edit->SetValidator(v);
  auto* b = new TOpenerButton(&parent);
  b->SetAssociate(edit);
  // out lies 5 pixels right of the button, so the move and release there count as leaving it.
  const QPoint in(2, 2), out(b->width() + 5, 2);
  SendMouse(b, QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
  SendMouse(b, QEvent::MouseMove, out, Qt::NoButton, Qt::LeftButton);
  // Dragging off the pressed button releases its down look, and the release outside opens nothing.
  EXPECT_FALSE(b->Down);
  SendMouse(b, QEvent::MouseButtonRelease, out, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(v->popups, 0);
  SendMouse(b, QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(v->popups, 0);
  SendMouse(b, QEvent::MouseButtonRelease, in, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(v->popups, 1);
  EXPECT_EQ(b->Tag, 1);

  b->SetApperance(opaDown);
  // With the drop-down look the popup opens on press, and the following release adds no second
  // popup.
  SendMouse(b, QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(v->popups, 2);
  SendMouse(b, QEvent::MouseButtonRelease, in, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(v->popups, 2);

  // An own opener event takes precedence and gets the shift state.
  TShiftState got;
  bool called = false;
  b->OnOpener = [&](TOpenerButton*, QWidget* assoc, TShiftState s) {
    EXPECT_EQ(assoc, edit);
    got = s;
    called = true;
  };
  // (the popup refreshed the look from the validator: a dialog opener again)
  EXPECT_EQ(b->Apperance(), opaDialog);
  // The handler replaces the validator's popup, so popups stays 2 and the handler receives the
  // Shift state.
  SendMouse(b, QEvent::MouseButtonPress, in, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(b, QEvent::MouseButtonRelease, in, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_TRUE(called);
  EXPECT_EQ(got, Qt::ShiftModifier);
  EXPECT_EQ(v->popups, 2);
}

}  // namespace

namespace {

// Needs real keyboard focus, which some platforms do not give; the test skips itself when the
// first edit never gets it.
TEST(ValidatorEdit, RefusedTextTakesTheFocusBack) {
  QWidget window;
  auto* first = new TValidatorEdit(&window);
  auto* second = new TValidatorEdit(&window);
  second->move(0, 40);
  auto* v = new CountingValidator;
  first->FreeValidator = true;
  first->SetValidator(v);
  window.show();
  window.activateWindow();
  first->setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() != first) GTEST_SKIP() << "no window activation on this platform";
  v->verdict = errKeepFocus;
  // Typing marks the edit modified, so losing focus runs IsValid and errKeepFocus pulls the focus
  // back.
  SendKey(first, Qt::Key_X, "x");
  second->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), first);
  EXPECT_EQ(v->afterExit, 0);
  v->verdict = errOK;
  // With errOK the same focus move succeeds and the exit completes with AfterExit.
  second->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), second);
  EXPECT_EQ(v->afterExit, 1);
  EXPECT_TRUE(v->oAfterEditing());
}

}  // namespace
