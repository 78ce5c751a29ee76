/*
 * Tests the editable grid through a subclass that answers confirmations itself, hands its context
 * menu to the test instead of showing it, and counts focus moves. Validators append every call to
 * a log shared with the fixture. The fixture shows a 4-by-3 grid whose row 0 and column 0 are the
 * header cells, with the editor open on cell 1,1, and it also logs every leave event. Tests
 * therefore check cell texts, the cursor and the order of log entries through validation,
 * duplicates, clearing, snapshots, sorting, automatic rows, activity, menus, popups, drag and drop
 * and per-key checks.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "components/editgrid.h"
#include "components/tests/qtapp.h"

namespace {

std::string S(const UString& u) { return UStringToUtf8(u); }

// A validator that writes what happens into a shared log.
class LogValidator : public TValidator {
 public:
  // The log is held by reference, so the vector must outlive the validator.
  explicit LogValidator(std::vector<std::string>& log) : log_(log) {}
  TValidErrorProcess verdict = errOK;
  UString rewrite;
  int openerTag = -1;
  int isValidCalls = 0;
  // Counts and logs each call. Text is replaced by rewrite only for errSetText and
  // errKeepFocusSilent, and whatever verdict the test set is returned.
  TValidErrorProcess IsValid(QLineEdit*, UString& Text) override {
    ++isValidCalls;
    log_.push_back("IsValid " + S(Text));
    if (verdict == errSetText || verdict == errKeepFocusSilent) Text = rewrite;
    return verdict;
  }
  void AfterSetText(QLineEdit*, const UString& Text) override { log_.push_back("AfterSetText " + S(Text)); }
  // The base handling runs first, so the log entry records the point after it.
  void AfterExit(QLineEdit* e, const UString& Text) override {
    TValidator::AfterExit(e, Text);
    log_.push_back("AfterExit " + S(Text));
  }
  int GetOpenerTag() override { return openerTag; }
  // Always returns true with a fixed text, so a test can see that the grid takes the popup's
  // result into cell and editor.
  bool Popup(int tag, const QRect&, QLineEdit*, UString& Text) override {
    log_.push_back("Popup " + std::to_string(tag) + " " + S(Text));
    Text = u"aus Popup";
    return true;
  }

 private:
  std::vector<std::string>& log_;
};

// The grid with its confirmations and menu answered by the test.
class TestGrid : public TEditGrid {
 public:
  using TEditGrid::TEditGrid;
  // Returned from every confirmation, while questions keeps each asked text in order.
  bool answer = true;
  std::vector<std::string> questions;
  std::function<void(QMenu*)> onMenu;
  int focusMoves = 0;

 protected:
  bool Confirm(const UString& Text) override {
    questions.push_back(S(Text));
    return answer;
  }
  // Nothing is shown, so no menu loop blocks the test, and onMenu can inspect the prepared
  // actions.
  void ShowKontextMenu(QMenu* menu, const QPoint&) override {
    if (onMenu) onMenu(menu);
  }
  // Forward adds one and backward subtracts one, so the net count shows which way, if at all, the
  // focus would have left.
  void MoveToNextControl(bool forward) override { focusMoves += forward ? 1 : -1; }
};

struct GridFixture : testing::Test {
  QWidget window;
  TestGrid* grid = nullptr;
  std::vector<std::string> log;

  // The window is shown and the grid focused before ShowEditorIfEditable, so the tests start with
  // the editor already visible on the first data cell.
  void SetUp() override {
    grid = new TestGrid(&window);
    grid->setGeometry(0, 0, 400, 300);
    grid->SetColCount(4);
    grid->SetRowCount(3);
    grid->OnLeaveEditField = [this](QObject*, int c, int r) {
      log.push_back("Leave " + std::to_string(c) + "," + std::to_string(r));
    };
    window.resize(420, 320);
    window.show();
    grid->setFocus();
    grid->ShowEditorIfEditable();
  }
  // The test never frees the validator; it is handed to the grid for that column.
  LogValidator* Validate(int col) {
    auto* v = new LogValidator(log);
    grid->SetValidator(col, v);
    return v;
  }
  void Type(const QString& text) {
    // Sends one key event per character, with key code 0 and the character as text, so each
    // character passes through the editor's own key handling.
    for (QChar ch : text) SendKey(grid->InplaceEditor(), 0, QString(ch));
  }
  void Fill(int col, std::vector<const char*> texts) {
    // Row count is one header row plus one row per text, so three texts give RowCount 4. The
    // editor is invalidated after the cells change beneath it.
    grid->SetRowCount(static_cast<int>(texts.size()) + 1);
    for (size_t i = 0; i < texts.size(); ++i) grid->SetCells(col, static_cast<int>(i) + 1, U8(texts[i]));
    grid->InvalidateEditor();
  }
  std::vector<std::string> Column(int col) {
    // Reads only the data rows, from the first row below the fixed ones up to RowCount.
    std::vector<std::string> out;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) out.push_back(S(grid->Cells(col, r)));
    return out;
  }
  bool Has(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
};

// Typing stores into the cell without calling IsValid. Only Tab validates, moves to column 2 and
// raises AfterExit and the leave event.
TEST_F(GridFixture, TypingStoresAndLeavingValidates) {
  LogValidator* v = Validate(1);
  ASSERT_TRUE(grid->EditorVisible());
  Type("ab");
  EXPECT_EQ(S(grid->Cells(1, 1)), "ab");
  EXPECT_EQ(v->isValidCalls, 0);
  EXPECT_TRUE(grid->Modified);
  grid->GridKeyDown(Qt::Key_Tab, {});
  EXPECT_EQ(grid->Col(), 2);
  EXPECT_GE(v->isValidCalls, 1);
  EXPECT_TRUE(Has("AfterExit ab"));
  EXPECT_TRUE(Has("Leave 1,1"));
}

// With errKeepFocus, Tab, Down and FocusCell are all refused, no leave event is raised, and the
// verdict stays in LastValidCheck.
TEST_F(GridFixture, RefusedTextKeepsTheEditorOnItsCell) {
  LogValidator* v = Validate(1);
  v->verdict = errKeepFocus;
  Type("x");
  grid->GridKeyDown(Qt::Key_Tab, {});
  grid->GridKeyDown(Qt::Key_Down, {});
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_FALSE(grid->FocusCell(3, 2, true));
  EXPECT_FALSE(Has("Leave 1,1"));
  EXPECT_EQ(grid->LastValidCheck, errKeepFocus);
}

// An errSetText rewrite reaches both cell and editor. AfterSetText comes before AfterExit, and the
// leave event is the last entry.
TEST_F(GridFixture, RewrittenTextGoesIntoEditorAndCellBeforeTheEvents) {
  LogValidator* v = Validate(1);
  v->verdict = errSetText;
  v->rewrite = u"GUT";
  Type("gut");
  log.clear();
  ASSERT_TRUE(grid->CheckEditorText(false, false));
  EXPECT_EQ(S(grid->Cells(1, 1)), "GUT");
  EXPECT_EQ(grid->InplaceEditor()->text(), "GUT");
  const auto at = [&](const std::string& e) { return std::find(log.begin(), log.end(), e) - log.begin(); };
  EXPECT_LT(at("AfterSetText GUT"), at("AfterExit GUT"));
  EXPECT_EQ(log.back(), "Leave 1,1");
  // find gives end when the entry is missing, so an index below the size means AfterExit was
  // logged.
  EXPECT_LT(at("AfterExit GUT"), static_cast<long>(log.size()));
}

// Negative columns and columns above 100 get no validator. Text typed there is still stored, and
// the foreign validator is never called.
TEST_F(GridFixture, ColumnsBeyond100HaveNoValidator) {
  grid->SetColCount(103);
  std::vector<std::string> unused;
  // Held by the test, since the grid refuses it and would not free it.
  auto outside = std::make_unique<LogValidator>(unused);
  grid->SetValidator(101, outside.get());  // ignored: the grid does not take it
  EXPECT_EQ(grid->GetValidator(101), nullptr);
  EXPECT_EQ(grid->GetValidator(-1), nullptr);
  grid->FocusCell(102, 1, true);
  Type("frei");
  grid->GridKeyDown(Qt::Key_Left, {});
  EXPECT_EQ(S(grid->Cells(102, 1)), "frei");
  EXPECT_TRUE(unused.empty());
}

// Leaving row 3, which now duplicates row 1, by a click on cell 2,1 removes row 3. The cursor
// lands on the existing row at the clicked column, so RowCount goes from 4 to 3 with row 1, column
// 2 current.
TEST_F(GridFixture, DuplicateRowIsRemovedAndCursorPutOnTheExistingRow) {
  grid->SetAllowDuplicates(false);
  Validate(1);
  Fill(1, {"Meier", "Schulz", ""});
  grid->FocusCell(1, 3, true);
  Type("Meier");
  // Leaving the cell with the mouse.
  const QPoint other = grid->CellRect(2, 1).center();
  SendMouse(grid, QEvent::MouseButtonPress, other, Qt::LeftButton, Qt::LeftButton);
  SendMouse(grid, QEvent::MouseButtonRelease, other, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Meier", "Schulz"}));
  EXPECT_EQ(grid->Row(), 1);
  EXPECT_EQ(grid->Col(), 2);
}

// Duplicates are checked only when the cell is left, so typing alone keeps all 3 rows.
TEST_F(GridFixture, TypingDoesNotCheckDuplicates) {
  grid->SetAllowDuplicates(false);
  Fill(1, {"Meier", ""});
  grid->FocusCell(1, 2, true);
  Type("Meier");
  EXPECT_EQ(grid->RowCount(), 3);
}

// Counts live instances, so a test can tell whether the grid freed an object or only dropped it.
struct Counted : TObject {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};

// With owned objects, ClearAll frees them: the count falls from 2 to 1, with kept still alive. It
// also resets inactive rows and sets Modified, leaving one data row when automatic rows are on.
TEST_F(GridFixture, ClearAllRowsAndObjects) {
  Fill(1, {"a", "b", "c"});
  auto* kept = new Counted;
  grid->SetObjects(2, 1, new Counted);
  grid->SetRowActive(2, false);
  grid->ClearAll();
  EXPECT_EQ(grid->RowCount(), 2);  // one data row with automatic rows
  EXPECT_EQ(Counted::alive, 1);
  EXPECT_TRUE(grid->RowActive(1));
  EXPECT_TRUE(grid->Modified);

  // Without automatic rows and ownership, ClearAll keeps the 4 rows, empties the texts and drops
  // the object without freeing it.
  grid->SetAllowAutoRows(false);
  grid->oOwnObjects = false;
  Fill(1, {"a", "b", "c"});
  grid->SetObjects(2, 2, kept);
  grid->ClearAll();
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(Counted::alive, 1);  // dropped, not freed
  delete kept;
}

// F6 asks first. A refusal leaves the content as it was, and a yes clears to one empty row and
// raises OnClearAll once.
TEST_F(GridFixture, ClearFullRaisesOnClearAllAfterConfirmation) {
  int cleared = 0;
  grid->OnClearAll = [&](TEditGrid*) { ++cleared; };
  Fill(1, {"a", "b"});
  grid->answer = false;
  grid->GridKeyDown(Qt::Key_F6, {});
  EXPECT_EQ(Column(1), (std::vector<std::string>{"a", "b"}));
  grid->answer = true;
  grid->GridKeyDown(Qt::Key_F6, {});
  EXPECT_EQ(Column(1), (std::vector<std::string>{""}));
  EXPECT_EQ(cleared, 1);
  // The expected question is written as UTF-8 bytes, because S converts to UTF-8.
  EXPECT_EQ(grid->questions.back(), "Wollen Sie wirklich alles l\xC3\xB6schen?");
}

// A grid's first shrink after creation keeps the cut cells, so growing back shows them again. Each
// later shrink clears what it cuts: after 10 to 5 to 10 rows, rows 5 to 9 are empty and rows 1 to
// 4 keep their text. Column 2 likewise goes empty after 3 to 2 to 3 columns.
TEST(EditGrid, SizeChangesClearReappearingCellsAfterTheFirstShrink) {
  TEditGrid a;  // created with 5 rows: the first shrink keeps the old cells
  a.SetCells(1, 4, u"alt");
  a.SetRowCount(3);
  a.SetRowCount(5);
  EXPECT_EQ(S(a.Cells(1, 4)), "alt");

  TEditGrid b;
  b.SetRowCount(2);
  b.SetRowCount(10);
  for (int r = 1; r < 10; ++r) b.SetCells(1, r, u"x");
  b.SetRowCount(5);
  b.SetRowCount(10);
  for (int r = 1; r < 10; ++r) EXPECT_EQ(S(b.Cells(1, r)), r < 5 ? "x" : "") << r;
  b.SetColCount(3);
  b.SetCells(2, 1, u"y");
  b.SetColCount(2);
  b.SetColCount(3);
  EXPECT_EQ(S(b.Cells(2, 1)), "");
}

// Attaching moves the content into the grid, leaving the snapshot empty. The inactive mark in
// column 0 deactivates row 2, the object moves along, and Modified stays false. A leave event is
// raised per loaded cell, up to 3,2.
TEST_F(GridFixture, SnapshotLoadAndPark) {
  grid->SetCells(1, 0, u"Name");
  TEditGridItems snap;
  snap.SetCells(1, 1, u"eins");
  snap.SetCells(1, 2, u"zwei");
  snap.SetObjects(0, 2, InactiveRowMark());
  auto* obj = new Counted;
  snap.SetObjects(2, 1, obj);
  grid->SetEditGridItems(&snap);
  EXPECT_EQ(snap.RowCount(), 0);  // attached: the content lives in the grid
  EXPECT_EQ(grid->ColCount(), 4);  // fewer columns: the grid keeps its count
  EXPECT_EQ(Column(1), (std::vector<std::string>{"eins", "zwei"}));
  EXPECT_FALSE(grid->RowActive(2));
  EXPECT_EQ(grid->Objects(2, 1), obj);
  EXPECT_FALSE(grid->Modified);
  EXPECT_TRUE(Has("Leave 3,2"));  // every cell of the loaded rows

  grid->SetCells(1, 2, u"geaendert");
  // A copy of the attached snapshot has the grid's texts and the activity marks; the grid
  // keeps its content.
  std::unique_ptr<TEditGridItems> copy = TEditGridItems::Copy(snap);
  // The copy takes texts and activity marks but no objects.
  EXPECT_EQ(S(copy->Cells(1, 2)), "geaendert");
  EXPECT_EQ(copy->Objects(0, 2), InactiveRowMark());
  EXPECT_EQ(copy->Objects(2, 1), nullptr);
  EXPECT_EQ(snap.Grid(), grid);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"eins", "geaendert"}));
  grid->SetEditGridItems(nullptr);  // parks the content again
  EXPECT_EQ(S(snap.Cells(1, 2)), "geaendert");
  EXPECT_EQ(snap.Objects(2, 1), obj);
  EXPECT_EQ(grid->Objects(2, 1), nullptr);
  EXPECT_EQ(Column(1), (std::vector<std::string>{""}));

  // A snapshot with a cell in column 6 needs 7 columns, so the grid grows to fit it.
  TEditGridItems wide;
  wide.SetCells(6, 1, u"weit");
  grid->SetEditGridItems(&wide);
  EXPECT_EQ(grid->ColCount(), 7);
  EXPECT_EQ(S(grid->Cells(6, 1)), "weit");
  grid->SetEditGridItems(nullptr);
  // snap frees its object when it goes away
}

// Sorting compares length first and code units second. One-character "9" comes first, "10"
// precedes "9a" because '1' is below '9', and "100" comes last. Every Sort call raises begin and
// end once.
TEST_F(GridFixture, SortByLengthThenCodeUnits) {
  Fill(1, {"10", "9", "100", "9a"});
  Fill(2, {"b", "a", "d", "c"});
  grid->SetCells(1, 1, u"10");
  grid->SetCells(1, 2, u"9");
  grid->SetCells(1, 3, u"100");
  grid->SetCells(1, 4, u"9a");
  int begins = 0, ends = 0;
  grid->OnSortBegin = [&](TEditGrid*) { ++begins; };
  grid->OnSortEnd = [&](TEditGrid*) { ++ends; };
  grid->Sort(1, true);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"9", "10", "9a", "100"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"a", "b", "c", "d"}));  // rows move whole
  grid->Sort(1, false);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"100", "9a", "10", "9"}));
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
  // The compare event may overrule: reverse everything.
  grid->OnSortCompare = [](TEditGrid*, int, int, int, int& cmp) { cmp = -cmp; };
  grid->Sort(2, true);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"d", "c", "b", "a"}));
  grid->Sort(0, true);  // fixed column: nothing
  // The refused sort on the fixed column leaves SortColumn at the last sorted column.
  EXPECT_EQ(grid->SortColumn, 2);
}

// With single-click sorting on, the first click on a header sorts ascending and a second click on
// the same header sorts descending. A different header starts ascending again.
TEST_F(GridFixture, HeaderClicksSortAndToggleDirection) {
  grid->SetAllowSort(true);
  grid->SetAllowSortSingleClick(true);
  Fill(1, {"b", "a", "c"});
  Fill(2, {"2", "3", "1"});
  const QPoint h1 = grid->CellRect(1, 0).center(), h2 = grid->CellRect(2, 0).center();
  auto click = [&](QPoint p) {
    SendMouse(grid, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(grid, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
  };
  click(h1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"a", "b", "c"}));
  click(h1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"c", "b", "a"}));
  click(h2);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "2", "3"}));
}

// Tab from the last cell of an empty last row adds no row and moves the focus out instead. After
// typing, the same Tab appends a row, raises OnRowInserted once and puts the cursor on 1,2.
TEST_F(GridFixture, TabAtTheEndAddsARowOnlyWhenTheLastRowIsInUse) {
  int inserted = 0;
  grid->OnRowInserted = [&](TEditGrid*, int, int) { ++inserted; };
  grid->SetRowCount(2);
  grid->FocusCell(3, 1, true);
  grid->GridKeyDown(Qt::Key_Tab, {});
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->focusMoves, 1);
  Type("z");
  grid->GridKeyDown(Qt::Key_Tab, {});
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->Col(), 1);

  // Shift+Tab in the first data cell: nothing with automatic rows, else the focus leaves.
  grid->FocusCell(1, 1, true);
  // The net count drops from 1 to 0 only in the second case, when the focus leaves backward.
  grid->GridKeyDown(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(grid->focusMoves, 1);
  grid->SetAllowAutoRows(false);
  grid->GridKeyDown(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(grid->focusMoves, 0);
}

// A zero-width column is passed over by Tab and refused by FocusCell.
TEST_F(GridFixture, ZeroWidthColumnIsSkipped) {
  grid->SetColWidths(2, 0);
  grid->FocusCell(1, 1, true);
  grid->GridKeyDown(Qt::Key_Tab, {});
  EXPECT_EQ(grid->Col(), 3);
  EXPECT_FALSE(grid->FocusCell(2, 1, true));
}

// F5 toggles the current row's activity and reports the row with its new state. KontextMenuAktRow
// is -1 while no menu has been prepared.
TEST_F(GridFixture, F5TogglesActiveAndF7DeletesTheRow) {
  std::vector<std::pair<int, bool>> states;
  grid->OnActiveStateChanged = [&](TEditGrid*, int r, bool s) { states.emplace_back(r, s); };
  Fill(1, {"a", "b", "c"});
  grid->FocusCell(1, 2, true);
  grid->GridKeyDown(Qt::Key_F5, {});
  EXPECT_FALSE(grid->RowActive(2));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], std::make_pair(2, false));
  EXPECT_EQ(grid->KontextMenuAktRow(), -1);

  // F7 still reaches the grid after a context menu was shown.
  grid->PreparePopupShow(grid->mapToGlobal(grid->CellRect(1, 2).center()));
  // Row 2 ("b") is deleted, and the cursor stays on row 2, which now holds "c".
  grid->GridKeyDown(Qt::Key_F7, {});
  EXPECT_EQ(Column(1), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(grid->Row(), 2);
}

// Every inactive row goes, with OnClearRow once per row, but one empty active data row is always
// left.
TEST_F(GridFixture, DeleteInactiveRowsKeepsOneDataRow) {
  Fill(1, {"a", "b"});
  grid->SetRowActive(1, false);
  grid->SetRowActive(2, false);
  int clears = 0;
  grid->OnClearRow = [&](TEditGrid*, int) { ++clears; };
  grid->DeleteInactiveRows();
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(Column(1), (std::vector<std::string>{""}));
  EXPECT_TRUE(grid->RowActive(1));
  EXPECT_EQ(clears, 2);
}

TEST_F(GridFixture, InsertRowsAroundTheContextRow) {
  Fill(1, {"a", "b"});
  std::vector<std::pair<int, int>> ins;
  grid->OnRowInserted = [&](TEditGrid*, int o, int n) { ins.emplace_back(o, n); };
  grid->SetContextCell(1, 2, false);
  grid->InsertRowBefore();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"a", "", "b"}));
  grid->SetContextCell(1, 1, false);
  grid->InsertRowAfter();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"a", "", "", "b"}));
  EXPECT_EQ(ins, (std::vector<std::pair<int, int>>{{3, 2}, {1, 2}}));
  EXPECT_EQ(grid->Row(), 2);
}

// Collects the object names of the menu's actions, separators left out.
std::vector<std::string> Names(QMenu* m) {
  std::vector<std::string> out;
  for (QAction* a : m->actions())
    if (!a->isSeparator()) out.push_back(a->objectName().toStdString());
  return out;
}

// An editable cell with default settings gets nine top entries, one of them a submenu of six, and
// no action carries a shortcut.
TEST_F(GridFixture, ContextMenuLayouts) {
  std::vector<std::string> top, sub;
  grid->onMenu = [&](QMenu* m) {
    top = Names(m);
    sub.clear();
    for (QAction* a : m->actions())
      if (a->menu() != nullptr) sub = Names(a->menu());
  };
  const QPoint editCell = grid->mapToGlobal(grid->CellRect(1, 1).center());
  grid->PreparePopupShow(editCell);
  EXPECT_EQ(top, (std::vector<std::string>{"PUIAktiv", "PUIAlleAktiv", "PUIAlleInaktiv", "PUIAlleInktiv", "PUIEdit",
                                           "PUIInsertBefore", "PUIInsertAfter", "PUIClearLine", "PUIClearAll"}));
  EXPECT_EQ(sub.size(), 6u);
  for (QAction* a : grid->KontextMenu()->actions()) EXPECT_TRUE(a->shortcut().isEmpty());

  // Without deactivation and automatic rows, and with an OnClearRow handler, only the edit entries
  // and PUIClearFixLine remain.
  grid->SetAllowDeactivate(false);
  grid->SetAllowAutoRows(false);
  grid->OnClearRow = [](TEditGrid*, int) {};
  grid->PreparePopupShow(editCell);
  EXPECT_EQ(top, (std::vector<std::string>{"PUIEUndo", "PUIECut", "PUIECopy", "PUIEPaste", "PUIEClear", "PUIEMark",
                                           "PUIClearFixLine"}));

  // Another cell than the edited one while the editor holds a refused text: no menu.
  LogValidator* v = Validate(1);
  v->verdict = errKeepFocus;
  Type("x");
  top.clear();
  grid->PreparePopupShow(grid->mapToGlobal(grid->CellRect(2, 2).center()));
  EXPECT_TRUE(top.empty());
}

// F4 opens the validator's popup with its tag and the current cell text. The result is stored in
// cell and editor, both popup flags are false afterwards, and the editor's opener is visible.
TEST_F(GridFixture, PopupResultIsStoredIntoTheCell) {
  LogValidator* v = Validate(1);
  v->openerTag = 4;
  grid->SetCells(1, 1, u"vorher");
  grid->InvalidateEditor();
  grid->GridKeyDown(Qt::Key_F4, {});
  EXPECT_TRUE(Has("Popup 4 vorher"));
  EXPECT_EQ(S(grid->Cells(1, 1)), "aus Popup");
  EXPECT_EQ(grid->InplaceEditor()->text(), "aus Popup");
  EXPECT_FALSE(v->oInPopup());
  EXPECT_FALSE(v->oPopupUpdate());
  ASSERT_NE(grid->InplaceEditor()->Opener, nullptr);
  EXPECT_TRUE(grid->InplaceEditor()->Opener->isVisibleTo(grid));
}

// Rows dropped from another grid with the same DragGridName are matched by header text. The
// target's C and A columns take the source's C and A values, and B has no place. A drag from the
// grid itself is refused.
TEST(EditGrid, RowDropMatchesColumnsByHeader) {
  QWidget window;
  auto* src = new TestGrid(&window);
  auto* dst = new TestGrid(&window);
  src->setGeometry(0, 0, 300, 200);
  dst->setGeometry(0, 210, 300, 200);
  src->DragGridName = dst->DragGridName = u"PERSON";
  src->SetColCount(4);
  src->SetRowCount(3);
  src->SetCells(1, 0, u"A");
  src->SetCells(2, 0, u"B");
  src->SetCells(3, 0, u"C");
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) src->SetCells(c, r, std::u16string(1, u"ABC"[c - 1]) + std::u16string(1, u'0' + r));
  src->SetRowActive(2, false);
  dst->SetColCount(3);
  dst->SetRowCount(2);
  dst->SetCells(1, 0, u"C");
  dst->SetCells(2, 0, u"A");
  int drops = 0;
  dst->OnAfterRowDrop = [&](TEditGrid*, int, TGridDragObject*) { ++drops; };

  TGridDragObject all(src, -1);
  TGridDragObject own(dst, -1);
  const QPoint below(5, 200);
  EXPECT_FALSE(dst->DragOverObject(&own, below));
  ASSERT_TRUE(dst->DragOverObject(&all, below));
  // Dropping below the rows appends both source rows, from row 2 on, so there are 4 rows. The
  // source row's inactivity carries over, and OnAfterRowDrop is raised per row.
  dst->DragDropObject(&all, below);
  EXPECT_EQ(dst->RowCount(), 4);
  EXPECT_EQ(S(dst->Cells(1, 2)), "C1");
  EXPECT_EQ(S(dst->Cells(2, 2)), "A1");
  EXPECT_EQ(S(dst->Cells(1, 3)), "C2");
  EXPECT_FALSE(dst->RowActive(3));
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(S(src->Cells(2, 1)), "B1");  // the source is not changed

  // Without automatic rows, onto the second-to-last row: at most two rows are written.
  dst->SetAllowAutoRows(false);
  dst->SetRowCount(5);
  for (int r = 1; r < 5; ++r) dst->SetCells(1, r, u"-");
  src->SetRowCount(4);
  src->SetCells(1, 3, u"C3");
  // Dropping on row 3 writes C1 and C2 into rows 3 and 4, and the source's third row finds no
  // room. Row 2 keeps "-".
  dst->DragDropObject(&all, dst->CellRect(1, 3).center());
  EXPECT_EQ(dst->RowCount(), 5);
  EXPECT_EQ(S(dst->Cells(1, 2)), "-");
  EXPECT_EQ(S(dst->Cells(1, 3)), "C1");
  EXPECT_EQ(S(dst->Cells(1, 4)), "C2");
}

// Over a column whose validator lists drop formats, only those formats are accepted. A column
// without a validator takes TEXT, and the fixed column takes nothing.
TEST_F(GridFixture, TextDropIntoACellByFormat) {
  LogValidator* v = Validate(2);
  v->SetDropFormats(u"DATE");
  int drops = 0;
  grid->OnAfterCellDrop = [&](QObject*, int c, int r) {
    ++drops;
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 2);
  };
  TFormatDragObject text(u"TEXT", u"hallo");
  TFormatDragObject date(u"DATE", u"01.01.2000");
  const QPoint p = grid->CellRect(2, 2).center();
  EXPECT_FALSE(grid->DragOverObject(&text, p));
  EXPECT_TRUE(grid->DragOverObject(&text, grid->CellRect(3, 2).center()));
  EXPECT_FALSE(grid->DragOverObject(&date, grid->CellRect(0, 2).center()));
  // The dropped text is stored in the target cell, and OnAfterCellDrop is raised once with that
  // cell while the current cell stays put.
  grid->DragDropObject(&date, p);
  EXPECT_EQ(S(grid->Cells(2, 2)), "01.01.2000");
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(grid->Row(), 1);  // the current cell does not move
}

}  // namespace

namespace {

// Needs real focus changes between widgets; the test skips where the window cannot be activated.
TEST_F(GridFixture, LeavingTheGridChecksTheEditorText) {
  auto* other = new QLineEdit(&window);
  other->move(0, 305);
  other->show();
  window.activateWindow();
  grid->setFocus();
  QApplication::processEvents();
  if (QApplication::focusWidget() != grid->InplaceEditor()) GTEST_SKIP() << "no window activation on this platform";
  LogValidator* v = Validate(1);
  grid->setFocus();
  grid->InplaceEditor()->setFocus();
  v->verdict = errKeepFocus;
  Type("x");
  // Moving the focus out with a refused text keeps the editor open. With errOK, the same move
  // closes it, raises the leave event and keeps the typed text.
  other->setFocus();
  EXPECT_TRUE(grid->EditorVisible());  // refused: the editor stays
  v->verdict = errOK;
  grid->InplaceEditor()->setFocus();
  other->setFocus();
  EXPECT_FALSE(grid->EditorVisible());
  EXPECT_TRUE(Has("Leave 1,1"));
  EXPECT_EQ(S(grid->Cells(1, 1)), "x");
}

// Focusing row 39 of 40 scrolls TopRow past 1 until the cell's bottom lies within the grid.
// Focusing row 1 scrolls back to the top.
TEST_F(GridFixture, ScrollsToTheCurrentRow) {
  grid->SetRowCount(40);
  grid->FocusCell(1, 39, true);
  EXPECT_GT(grid->TopRow(), 1);
  const QRect r = grid->CellRect(1, 39);
  ASSERT_TRUE(r.isValid());
  EXPECT_LE(r.bottom(), grid->height());
  grid->FocusCell(1, 1, true);
  EXPECT_EQ(grid->TopRow(), 1);
}

}  // namespace

namespace {

// Rejects any change whose resulting text contains a digit.
class NoDigits : public TValidator {
 public:
  bool IsValidChange(QLineEdit*, UString& Text, int&) override {
    return Text.find_first_of(u"0123456789") == UString::npos;
  }
};

// The "1" is refused as it arrives, leaving "ab" with the cursor after it. OnKeyEditField is
// raised, with the editor as sender, only for the two accepted keys. Typing raises no leave event
// until SetSendLeaveAfterKey is on.
TEST_F(GridFixture, KeystrokesAreCheckedAsTheyArrive) {
  auto* v = new NoDigits;
  grid->SetValidator(1, v);
  std::vector<std::string> keys;
  grid->OnKeyEditField = [&](QObject* sender, int c, int r) {
    EXPECT_EQ(sender, grid->InplaceEditor());
    keys.push_back(std::to_string(c) + "," + std::to_string(r));
  };
  Type("a1b");
  EXPECT_EQ(grid->InplaceEditor()->text(), "ab");
  EXPECT_EQ(grid->InplaceEditor()->cursorPosition(), 2);
  EXPECT_EQ(S(grid->Cells(1, 1)), "ab");
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_FALSE(Has("Leave 1,1"));
  v->SetSendLeaveAfterKey(true);
  Type("c");
  EXPECT_TRUE(Has("Leave 1,1"));
}

}  // namespace
