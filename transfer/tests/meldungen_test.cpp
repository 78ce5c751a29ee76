/*
 * Tests the message functions: redirection through pfMeldungUmleiten, the trimming of an empty
 * system-text announcement, the captions, icons and owner of the system boxes, the size and
 * self-deletion of TfrmMessageBox, and TEllipsLabel's shortening. Each test holds a
 * MeldungenHooks, so the hooks it sets are cleared when it ends. pfModalAngezeigt answers each
 * modal window from inside, so no test waits for input.
 */
#include "transfer/meldungen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <utility>
#include <vector>

#include "transfer/tests/meldungen_qtapp.h"
#include "platform/gui/qtext.h"
#include "transfer/systemtext.h"

namespace {


// With pfMeldungUmleiten set, each function hands its kind and text to the hook instead of showing
// a window, in call order: maInfo, maFehler, maMessageBox.
TEST(Meldungen, RedirectedMessagesShowNothing) {
  MeldungenHooks hooks;
  std::vector<std::pair<TMeldungsart, UString>> got;
  pfMeldungUmleiten = [&](TMeldungsart a, const UString& s) { got.emplace_back(a, s); };
  pfModalAngezeigt = [](QWidget*) { ADD_FAILURE() << "a window was shown"; };
  InfoMsg(u"i");
  ErrorMsg(u"e");
  ShowMessageBox(u"m");
  const std::vector<std::pair<TMeldungsart, UString>> expected = {{maInfo, u"i"}, {maFehler, u"e"}, {maMessageBox, u"m"}};
  EXPECT_EQ(got, expected);
}

// A message whose system text is empty does not announce one; one with a text keeps it whole.
TEST(Meldungen, NoMessageEndsWithAnEmptySystemText) {
  MeldungenHooks hooks;
  std::vector<UString> got;
  pfMeldungUmleiten = [&](TMeldungsart, const UString& s) { got.push_back(s); };
  pfModalAngezeigt = [](QWidget*) { ADD_FAILURE() << "a window was shown"; };
  // kSystemFehler with nothing after it is cut off together with the announcement, leaving
  // "Fehler.".
  ErrorMsg(u"Fehler." + kSystemFehler);
  // Trailing space and line break after the announcement count as nothing too.
  ShowMessageBox(u"Fehler." + kSystemFehler + u" \r\n");
  InfoMsg(u"Fehler." + kSystemFehler + u"disk I/O error");
  const std::vector<UString> expected = {u"Fehler.", u"Fehler.", u"Fehler." + kSystemFehler + u"disk I/O error"};
  EXPECT_EQ(got, expected);
}

TEST(Meldungen, SystemBoxesHaveCaptionIconAndOwner) {
  MeldungenHooks hooks;
  QWidget hauptfenster;
  MeldungenFensterSetzen(&hauptfenster);
  struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
  } seen;
  pfModalAngezeigt = [&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->text(), box->icon(), box->parentWidget()};
    EXPECT_TRUE(box->isModal());
    box->button(QMessageBox::Ok)->click();  // answers the box
  };
  // Each "\r\n" pair in the text comes out as "\n" in the box.
  ErrorMsg(u"Beim Speichern ist ein Fehler aufgetreten.\r\n\r\nDie Fehlermeldung des Systems lautet:\r\nx");
  EXPECT_EQ(seen.title, QStringLiteral("Fehler"));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.text, QStringLiteral("Beim Speichern ist ein Fehler aufgetreten.\n\nDie Fehlermeldung des Systems lautet:\nx"));
  EXPECT_EQ(seen.parent, &hauptfenster);

  // The text is shown as plain text, so the tags appear literally.
  InfoMsg(u"<b>kein HTML</b>");
  EXPECT_EQ(seen.title, QStringLiteral("Information"));
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.text, QStringLiteral("<b>kein HTML</b>"));

  // The owner going away leaves no dangling pointer behind.
  {
    QWidget kurz;
    // The pointer set here becomes null once the widget is destroyed at the block's end.
    MeldungenFensterSetzen(&kurz);
  }
  EXPECT_EQ(MeldungenFenster(), nullptr);
}

TEST(Meldungen, MessageBoxGrowsWithItsTextAndFreesItself) {
  MeldungenHooks hooks;
  struct Case {
    UString text;
    bool taller;
  };
  UString lang;
  for (int i = 0; i < 40; ++i) lang += u"Eine lange Meldung mit vielen Worten, die umbrochen werden muss. ";
  // The first two fit the fixed height of 160. The 40 repeated sentences must wrap and make the
  // form taller.
  const Case cases[] = {{u"Kurz.", false}, {u"Meyer & S\u00F6hne", false}, {lang, true}};
  for (const Case& c : cases) {
    // The QPointer turns null when the form is deleted, which is what the final check relies on.
    QPointer<TfrmMessageBox> form;
    int hoehe = 0;
    pfModalAngezeigt = [&](QWidget* w) {
      form = dynamic_cast<TfrmMessageBox*>(w);
      ASSERT_TRUE(form);
      EXPECT_EQ(form->windowTitle(), QStringLiteral("Achtung"));
      hoehe = form->height();
      TEllipsLabel* l = form->EllipsLabel1;
      // The whole text is shown, above the button, and the "&" as it stands.
      EXPECT_GE(l->height(), l->TextHeight());
      EXPECT_LE(l->geometry().bottom(), form->Button1->geometry().top());
      // Wrapping replaces spaces with line breaks, so line breaks are removed from the drawn text
      // and spaces from both texts before comparing.
      EXPECT_EQ(ToQ(l->DrawnText()).remove(QChar(u'\n')).remove(QChar(u' ')), ToQ(c.text).remove(QChar(u' ')));
      form->Button1->click();
    };
    ShowMessageBox(c.text);
    if (c.taller) {
      EXPECT_GT(hoehe, 160);
    } else {
      EXPECT_EQ(hoehe, 160);
    }
    // The form frees itself by deferred deletion, which runs only when the posted events are
    // processed.
    DeferredDeletesAbarbeiten();
    EXPECT_TRUE(form.isNull()) << "the form frees itself when closed";
  }
}

TEST(Meldungen, EllipsLabelShortensAsItsTypeSays) {
  TEllipsLabel l;
  const QFontMetrics fm(l.font());
  const UString pfad = u"C:\\Benutzer\\Mustermann\\AppData\\Local\\MOXT\\Eignerbruecke\\Optionen.ini";
  // The width fits "C:\Benu..." plus "\Optionen.ini" in one line, which is too narrow for the
  // whole path.
  l.resize(fm.horizontalAdvance(QStringLiteral("\\Optionen.ini")) + fm.horizontalAdvance(QStringLiteral("C:\\Benu...")),
           fm.lineSpacing());
  l.SetCaption(pfad);
  EXPECT_EQ(l.DrawnText(), pfad) << "etNone cuts nothing";

  l.SetEllipsType(etEndEllips);
  QString t = ToQ(l.DrawnText());
  // The end ellipsis keeps the start and cuts the end.
  EXPECT_TRUE(t.endsWith(QStringLiteral("...")) && t.startsWith(QStringLiteral("C:\\"))) << t.toStdString();
  EXPECT_LE(fm.horizontalAdvance(t), l.width());

  l.SetEllipsType(etPathEllips);
  t = ToQ(l.DrawnText());
  // The path ellipsis keeps the drive and the file name and replaces the folders between them with
  // "...".
  EXPECT_TRUE(t.endsWith(QStringLiteral("...\\Optionen.ini")) && t.startsWith(QStringLiteral("C:"))) << t.toStdString();
  EXPECT_LE(fm.horizontalAdvance(t), l.width());

  // Accelerators: "&" marks one, "&&" is one "&"; without ShowAccelChar all stay.
  l.SetEllipsType(etNone);
  l.resize(400, 20);
  l.SetCaption(u"&Datei && Ordner");
  // A single "&" marks an accelerator and is dropped; "&&" is drawn as one "&".
  EXPECT_EQ(l.DrawnText(), u"Datei & Ordner");
  l.SetShowAccelChar(false);
  EXPECT_EQ(l.DrawnText(), u"&Datei && Ordner");

  // Word wrap with an ellipsis: the last line that fits ends in "...".
  l.setWordWrap(true);
  l.SetEllipsType(etEndEllips);
  // Three words wide and two lines tall, so the ten words fill two lines and the second line, the
  // last one that fits, ends in "...".
  l.resize(fm.horizontalAdvance(QStringLiteral("Wort Wort Wort")), fm.lineSpacing() * 2);
  l.SetCaption(u"Wort Wort Wort Wort Wort Wort Wort Wort Wort Ende");
  t = ToQ(l.DrawnText());
  EXPECT_EQ(t.count(QChar(u'\n')), 1) << t.toStdString();
  EXPECT_TRUE(t.endsWith(QStringLiteral("..."))) << t.toStdString();

  EXPECT_EQ(l.Version(), u"1.0.0.0");
  // SetVersion leaves Version unchanged.
  l.SetVersion(u"9.9.9.9");
  EXPECT_EQ(l.Version(), u"1.0.0.0");

  // Painting, enabled and disabled, with every layout, draws without trouble.
  for (Qt::Alignment a : {Qt::AlignLeft | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignBottom}) {
    l.setAlignment(a);
    // The enabled state flips on each pass, so both states are painted across the three
    // alignments.
    l.setEnabled(!l.isEnabled());
    EXPECT_FALSE(l.grab().isNull());
  }
}

}  // namespace
