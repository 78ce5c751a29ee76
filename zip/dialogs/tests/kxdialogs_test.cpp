// The default dialogs: their parts and layout, and the archiver's answers through them when
// an event has no handler.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "zip/dialogs/kxdialogs.h"
#include "zip/karpex.h"
#include "zip/kxcrypt.h"
#include "zip/kxexcept.h"
#include "zip/tests/kxtestutil.h"

using namespace ziptest;

namespace {

// One QApplication serves every test of the program; argc and argv are static because QApplication
// keeps a reference to them.
class QtApp : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "kxdialogs_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
// Registered while static objects are set up, before main runs, so the app exists before the first
// test.
testing::Environment* const gApp = testing::AddGlobalTestEnvironment(new QtApp);

// Answers the next modal dialog as soon as it runs; Seen gets its texts.
struct TAnswer {
  std::function<void(QWidget*)> act;
  QString title{};
  QString text{};
};
// The zero timer fires only once an event loop runs, which is the modal loop of the next exec, so
// the dialog is open when act runs. answer is held by reference and must outlive that call; an
// ASSERT failure leaves only the lambda.
void AnswerNextDialog(TAnswer& answer) {
  QTimer::singleShot(0, [&answer] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    answer.title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) answer.text = box->text();
    answer.act(w);
  });
}

// Only for message boxes: the cast gives null for any other widget.
void Click(QWidget* w, QMessageBox::StandardButton b) { qobject_cast<QMessageBox*>(w)->button(b)->click(); }

// The dialogs are installed for each test and removed afterwards, so tests outside this fixture
// run with no prompts installed.
class DefaultDialogs : public testing::Test {
 protected:
  void SetUp() override { KXUseDefaultDialogs(); }
  void TearDown() override { KXSetPrompts(nullptr); }
};

// The archiver's dispatchers, reached as an application's own subclass would.
struct TProbe : TKarpex {
  using TKXBaseArchiver::DoOnConfirmOverwrite;
  using TKXBaseArchiver::DoOnProcessFileFailure;
  using TKXBaseArchiver::DoOnRequestBlankVolume;
};

// Builds an in-memory archive with one traditionally encrypted entry "geheim.txt" and returns its
// bytes.
std::string Traditional(const std::string& data, const RawBytes& password) {
  Entry e = TradEncrypted("geheim.txt", data, password);
  Archive a;
  a.entries = {e};
  return a.Build();
}

}  // namespace

TEST(PasswordDialog, PartsAndLayoutInDialogUnits) {
  const auto dialog = KXCreatePasswordDialog(u"Password for \"a.txt\"", u"Enter password: ");
  const TKXDialogUnits u = KXDialogUnits(dialog->font());
  EXPECT_GT(u.x, 0.5);
  EXPECT_GT(u.y, 0.5);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Password for \"a.txt\""));
  // qRound rounds half up like the dialog code, so the expected sizes agree with those it set.
  EXPECT_EQ(dialog->size(), QSize(qRound(180 * u.x), qRound(63 * u.y)));
  auto* label = dialog->findChild<QLabel*>(QStringLiteral("label"));
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edit"));
  auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok"));
  auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancel"));
  ASSERT_TRUE(label && edit && ok && cancel);
  EXPECT_EQ(label->text(), QStringLiteral("Enter password: "));
  EXPECT_EQ(label->pos(), QPoint(qRound(8 * u.x), qRound(8 * u.y)));
  EXPECT_EQ(edit->geometry().topLeft(), QPoint(qRound(8 * u.x), qRound(19 * u.y)));
  EXPECT_EQ(edit->width(), qRound(164 * u.x));
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->maxLength(), 255);
  EXPECT_EQ(ok->geometry(), QRect(qRound(38 * u.x), qRound(41 * u.y), qRound(50 * u.x), qRound(14 * u.y)));
  EXPECT_EQ(cancel->geometry(), QRect(qRound(92 * u.x), qRound(41 * u.y), qRound(50 * u.x), qRound(14 * u.y)));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
}

TEST_F(DefaultDialogs, PasswordDialogOpensOrSkipsTheEntry) {
  TMemoryStream archive;
  // The password bytes hold the Windows-1252 "é" (0xE9); the dialog below types the same letter as
  // UTF-8, which must be converted back to that byte.
  LoadStream(archive, Traditional("Inhalt mit \xE4", "g\xE9heim"));
  TKarpex zip;
  zip.OpenArchive(archive, false);

  // OK: the typed text in Windows-1252 becomes the password.
  TAnswer typed{[](QWidget* w) {
    w->findChild<QLineEdit*>(QStringLiteral("edit"))->setText(QString::fromUtf8("g\xC3\xA9heim"));
    w->findChild<QPushButton*>(QStringLiteral("ok"))->click();
  }};
  AnswerNextDialog(typed);
  TMemoryStream out;
  EXPECT_TRUE(zip.ExtractToStream(u"geheim.txt", out));
  EXPECT_EQ(Content(out), "Inhalt mit \xE4");
  EXPECT_EQ(typed.title, QStringLiteral("Password for \"geheim.txt\""));
  EXPECT_EQ(zip.GetPassword(), "g\xE9heim");

  // Cancel: the entry is skipped.
  zip.SetPasswordProperty("falsch");
  TAnswer cancelled{[](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("cancel"))->click(); }};
  AnswerNextDialog(cancelled);
  TMemoryStream skipped;
  EXPECT_FALSE(zip.ExtractToStream(u"geheim.txt", skipped));
  EXPECT_EQ(skipped.GetSize(), 0);

  // A handler of the caller wins: no dialog.
  int asked = 0;
  // No answer is scheduled here, so the extraction must finish without opening any dialog.
  zip.OnPassword = [&](TObject*, const UString&, RawBytes&, bool& skip) {
    ++asked;
    skip = true;
  };
  EXPECT_FALSE(zip.ExtractToStream(u"geheim.txt", skipped));
  EXPECT_EQ(asked, 1);
}

TEST_F(DefaultDialogs, OverwriteFailureAndVolumeAnswers) {
  TProbe zip;
  struct OverwriteCase {
    QMessageBox::StandardButton button;
    bool confirm;
    TKXOverwriteMode mode;
  };
  for (const OverwriteCase& c : {OverwriteCase{QMessageBox::Yes, true, omIfNewer},
                                 OverwriteCase{QMessageBox::No, false, omIfNewer},
                                 OverwriteCase{QMessageBox::NoToAll, false, omNever},
                                 OverwriteCase{QMessageBox::YesToAll, true, omAlways}}) {
    // Reset before each case, since NoToAll and YesToAll change the mode for later calls.
    zip.GetOptions().OverwriteMode = omIfNewer;
    TAnswer answer{[&](QWidget* w) { Click(w, c.button); }};
    AnswerNextDialog(answer);
    UString dest = u"ziel.txt";
    // confirm starts as the opposite of the expected value, so a pass proves the call set it.
    bool confirm = !c.confirm;
    zip.DoOnConfirmOverwrite(u"quelle.txt", dest, confirm);
    EXPECT_EQ(confirm, c.confirm);
    EXPECT_EQ(zip.GetOptions().OverwriteMode, c.mode);
    EXPECT_EQ(answer.text, QStringLiteral("Overwrite file \"ziel.txt\" with \"quelle.txt\""));
  }

  struct FailureCase {
    int native;
    QMessageBox::StandardButton button;
    TKXAction action;
  };
  for (const FailureCase& c : {FailureCase{33, QMessageBox::Retry, fxaRetry}, FailureCase{33, QMessageBox::Ignore, fxaIgnore},
                               FailureCase{33, QMessageBox::Abort, fxaAbort}, FailureCase{61, QMessageBox::Ignore, fxaIgnore}}) {
    TAnswer answer{[&](QWidget* w) {
      // With native code 61 the box has no Retry button and the text stays as given; with 33 it
      // has Retry and the text gains the disk-full sentence.
      EXPECT_EQ(qobject_cast<QMessageBox*>(w)->button(QMessageBox::Retry) != nullptr, c.native != 61);
      Click(w, c.button);
    }};
    AnswerNextDialog(answer);
    // Starts at fxaIgnore, so the Abort case proves the answer was written.
    TKXAction action = fxaIgnore;
    zip.DoOnProcessFileFailure(u"a.txt", poAdd, c.native, 12, u"Cannot open file", action);
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(answer.text, c.native == 61 ? QStringLiteral("Cannot open file")
                                          : QStringLiteral("Cannot open file. File processing error, possibly disk is full"));
  }
  // A cancelled opening is no question.
  TKXAction action = fxaIgnore;
  // No answer is scheduled, so this call must not open a box.
  zip.DoOnProcessFileFailure(u"a.txt", poAdd, 45, 24, u"x", action);
  EXPECT_EQ(action, fxaAbort);

  // A blank disk of a spanned set: OK goes on, Cancel cancels.
  zip.SetSpanningMode(smSpanning);
  for (bool ok : {true, false}) {
    TAnswer answer{[&](QWidget* w) { Click(w, ok ? QMessageBox::Ok : QMessageBox::Cancel); }};
    AnswerNextDialog(answer);
    UString name = u"/tmp/arc.zip";
    // cancel starts equal to ok, the opposite of its expected value, so each pass proves it was
    // set; the volume index 2 is shown as disk #3.
    bool cancel = ok;
    zip.DoOnRequestBlankVolume(2, name, cancel);
    EXPECT_EQ(cancel, !ok);
    EXPECT_EQ(answer.text, QStringLiteral("Please insert a blank disk #3"));
  }
}
