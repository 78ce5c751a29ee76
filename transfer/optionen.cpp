/*
 * Loads and stores the user's transfer options in one ini section, and provides the dialog that
 * edits them. LoadFromFile reads each key with the value already in memory as its default, and
 * SaveToFile writes every key back. The dialog holds a reference to an options object and an ini
 * path. It fills its controls from the options each time the program shows it (FormShow), and
 * SpeichernClick copies the controls back and saves. The text form of TAdresseHerkunft and the
 * id-list check serve the ini round trip. StandardAdresstypID and UDL have no control, so the
 * dialog saves them unchanged.
 */
#include "transfer/optionen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/environ.h"
#include "platform/exceptions.h"
#include "platform/inifile.h"
#include "platform/rtl.h"
#include "transfer/meldungen.h"
#include "platform/gui/qtext.h"

// Stays blUnknown until assigned. While it is not blSN, LoadFromFile skips AdresseHerkunft and the
// dialog hides its combo box.
Bundesland AktuellesBundesland = blUnknown;

namespace {


// Every read and write of the options uses this one section name.
const UString kSektion = cOptionenSektion;

}  // namespace

// Gives the ini text of an origin. Any value other than the first two, including
// ahGrundbuchUndKataster, gives "GrundbuchUndKataster", so AdresseHerkunftAusText reads every
// written value back unchanged.
UString AdresseHerkunftText(TAdresseHerkunft a) {
  switch (a) {
    case ahKataster:
      return u"Kataster";
    case ahGrundbuch:
      return u"Grundbuch";
    default:
      return u"GrundbuchUndKataster";
  }
}

// Only the exact, case-sensitive texts "Kataster" and "Grundbuch" pick those origins. An empty or
// unknown text gives ahGrundbuchUndKataster.
TAdresseHerkunft AdresseHerkunftAusText(const UString& s) {
  if (s == u"Kataster") return ahKataster;
  if (s == u"Grundbuch") return ahGrundbuch;
  return ahGrundbuchUndKataster;
}

// Accepts the empty text, or one or more runs of one to nine decimal digits separated by single
// "|". "5|12" passes; "1||2", "|5", "5|" and a ten-digit id fail. Nine digits keep each id below
// 2^31.
bool AdresstypIDsGueltig(const UString& s) {
  if (s.empty()) return true;
  std::size_t i = 0;
  while (true) {
    const std::size_t ende = std::min(s.find(u'|', i), s.size());
    // An empty run fails here. This catches a leading "|", a doubled "|" and, once i has moved
    // past a trailing "|" to s.size(), a trailing one.
    if (ende == i) return false;
    for (std::size_t j = i; j < ende; ++j)
      if (s[j] < u'0' || s[j] > u'9') return false;
    if (ende - i > 9) return false;
    if (ende == s.size()) return true;
    i = ende + 1;
  }
}

// A missing file returns False before anything is read, so every option keeps its current value.
bool TOptionen::LoadFromFile(const UString& sFile) {
  if (!EnvironFileExists(sFile)) return false;
  try {
    const TMemIniFile ini(sFile);
    oNeuAnhaken = ini.ReadBool(kSektion, u"NeueEintraegeAnhaken", oNeuAnhaken);
    oBemerkungSchreiben = ini.ReadBool(kSektion, u"BemerkungSchreiben", oBemerkungSchreiben);
    sBemerkungText = ini.ReadString(kSektion, u"BemerkungText", sBemerkungText);
    sFlurstuecksinfo = ini.ReadString(kSektion, u"Flurstuecksinfo", sFlurstuecksinfo);
    // Not range-checked here. FormShow shows any value other than 1 and 2 as the third sorting
    // choice.
    iSortierung = ini.ReadInteger(kSektion, u"Sortierung", iSortierung);
    // Not clamped here. The spin box clamps it to 0 to 4 when the dialog shows it, and saving then
    // stores the clamped value.
    iFlurStellen = ini.ReadInteger(kSektion, u"FlurStellen", iFlurStellen);
    oGeburtsdatum = ini.ReadBool(kSektion, u"GeburtsdatumSchreiben", oGeburtsdatum);
    oGeburtsname = ini.ReadBool(kSektion, u"GeburtsnameSchreiben", oGeburtsname);
    oFlurstuecksdaten = ini.ReadBool(kSektion, u"FlurstuecksdatenSchreiben", oFlurstuecksdaten);
    // the type ids go into SQL text: only integers joined by "|" are taken
    const UString typen = Trim(ini.ReadString(kSektion, u"StandardAdresstypID", sStandardAdresstypID));
    if (AdresstypIDsGueltig(typen)) sStandardAdresstypID = typen;
    sUDL = ini.ReadString(kSektion, u"UDL", sUDL);
    // The default here is the empty text, not the current value. In Saxony a missing or unknown
    // key therefore sets ahGrundbuchUndKataster.
    if (AktuellesBundesland == blSN) AdresseHerkunft = AdresseHerkunftAusText(ini.ReadString(kSektion, u"AdresseHerkunft", u""));
  } catch (const Exception&) {
    return false;  // unreadable: the options keep their values
  }
  return true;
}

// TMemIniFile keeps the file's other keys and sections. AdresseHerkunft is written whatever the
// state, and nothing reaches the disk before UpdateFile.
bool TOptionen::SaveToFile(const UString& sFile) {
  try {
    TMemIniFile ini(sFile);
    ini.WriteBool(kSektion, u"NeueEintraegeAnhaken", oNeuAnhaken);
    ini.WriteBool(kSektion, u"BemerkungSchreiben", oBemerkungSchreiben);
    ini.WriteString(kSektion, u"BemerkungText", sBemerkungText);
    ini.WriteInteger(kSektion, u"Sortierung", iSortierung);
    ini.WriteString(kSektion, u"Flurstuecksinfo", sFlurstuecksinfo);
    ini.WriteInteger(kSektion, u"FlurStellen", iFlurStellen);
    ini.WriteString(kSektion, u"AdresseHerkunft", AdresseHerkunftText(AdresseHerkunft));
    ini.WriteBool(kSektion, u"GeburtsdatumSchreiben", oGeburtsdatum);
    ini.WriteBool(kSektion, u"GeburtsnameSchreiben", oGeburtsname);
    ini.WriteBool(kSektion, u"FlurstuecksdatenSchreiben", oFlurstuecksdaten);
    ini.WriteString(kSektion, u"StandardAdresstypID", sStandardAdresstypID);
    ini.WriteString(kSektion, u"UDL", sUDL);
    ini.UpdateFile();
  } catch (const Exception& e) {
    // The user sees the message here, so callers only get False.
    ErrorMsg(U8("Beim Speichern der Optionen ist ein Fehler aufgetreten.") + u"\r\n\r\n" +
             u"Die Fehlermeldung des Systems lautet:\r\n" + e.Message());
    return false;
  }
  return true;
}

// ---- Dialog ------------------------------------------------------------------------------------

TfrmOptionen::TfrmOptionen(QWidget* owner, TOptionen& optionen, const UString& sIniSettings,
                           std::vector<UString> asFlurstuecksinfotypen)
    : TScaledForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FOptionen(optionen),
      FIniSettings(sIniSettings),
      FFlurstuecksinfotypen(std::move(asFlurstuecksinfotypen)) {
  setWindowTitle(QStringLiteral("Optionen"));
  // The fixed, scaled size goes with the fixed-size window hint, so the user cannot resize the
  // dialog.
  setFixedSize(ScaleDimension(502), ScaleDimension(213));

  auto* haupt = new QVBoxLayout(this);
  haupt->setContentsMargins(ScaleDimension(4), ScaleDimension(4), ScaleDimension(4), ScaleDimension(4));
  PageControl1 = new QTabWidget(this);
  haupt->addWidget(PageControl1, 1);

  // "Personendaten"
  auto* seite1 = new QWidget;
  auto* l1 = new QVBoxLayout(seite1);
  l1->addWidget(new QLabel(QString::fromUtf8("Einträge"), seite1));
  cbNeuAnhaken = new QCheckBox(QString::fromUtf8("Alle Einträge automatisch auswählen"), seite1);
  l1->addWidget(cbNeuAnhaken);
  l1->addWidget(new QLabel(QStringLiteral("Sortierung"), seite1));
  rb1 = new QRadioButton(QString::fromUtf8("Keine Sortierung - Einträge am Anfang einfügen"), seite1);
  rb2 = new QRadioButton(QString::fromUtf8("Keine Sortierung - Einträge am Ende einfügen"), seite1);
  rb3 = new QRadioButton(QString::fromUtf8("Antragsflurstücke vor Nachbarflurstücken"), seite1);
  l1->addWidget(rb1);
  l1->addWidget(rb2);
  l1->addWidget(rb3);
  l1->addStretch(1);
  PageControl1->addTab(seite1, QStringLiteral("Personendaten"));

  // "Datenübertragung"
  auto* seite2 = new QWidget;
  auto* l2 = new QGridLayout(seite2);
  cbBemerkungSchreiben = new QCheckBox(QString::fromUtf8("Bemerkungsfeld füllen"), seite2);
  l2->addWidget(cbBemerkungSchreiben, 0, 0, 1, 2);
  lblBemerkungText = new QLabel(QStringLiteral("Bemerkungstext"), seite2);
  edBemerkungText = new QLineEdit(seite2);
  l2->addWidget(lblBemerkungText, 1, 0);
  l2->addWidget(edBemerkungText, 1, 1);
  cbFlurstuecksdaten = new QCheckBox(QString::fromUtf8("Flurstücksdaten"), seite2);
  cbGeburtsdatum = new QCheckBox(QStringLiteral("Geburtsdatum"), seite2);
  cbGeburtsname = new QCheckBox(QStringLiteral("Geburtsname"), seite2);
  l2->addWidget(cbFlurstuecksdaten, 2, 0, 1, 2);
  l2->addWidget(cbGeburtsdatum, 3, 0, 1, 2);
  l2->addWidget(cbGeburtsname, 4, 0, 1, 2);
  cbFlurstuecksinfo = new QComboBox(seite2);  // a drop-down list: no typing
  l2->addWidget(new QLabel(QString::fromUtf8("Flurstücksinfo"), seite2), 5, 0);
  l2->addWidget(cbFlurstuecksinfo, 5, 1);
  l2->setRowStretch(6, 1);
  l2->setColumnStretch(1, 1);
  PageControl1->addTab(seite2, QString::fromUtf8("Datenübertragung"));
  // Each toggle of the check box updates the remark text's enabled state at once.
  connect(cbBemerkungSchreiben, &QCheckBox::toggled, this, [this] { BemerkungSchreibenClick(); });

  // "Sonstiges"
  auto* seite3 = new QWidget;
  auto* l3 = new QGridLayout(seite3);
  l3->addWidget(new QLabel(QStringLiteral("Mindeststellenanzahl der Flurnummern"), seite3), 0, 0);
  udFlurStellen = new QSpinBox(seite3);
  // Same range as FormShow's setValue, which clamps larger stored values to 4.
  udFlurStellen->setRange(0, 4);
  udFlurStellen->setMaximumWidth(ScaleDimension(60));
  l3->addWidget(udFlurStellen, 0, 1);
  lblAdresseHerkunft = new QLabel(QStringLiteral("Herkunft der Adresse"), seite3);
  cbAdresseHerkunft = new QComboBox(seite3);
  // The item order fixes the index mapping used by FormShow and SpeichernClick: 0 both, 1
  // Kataster, 2 Grundbuch.
  cbAdresseHerkunft->addItems({QStringLiteral("Grundbuch und Kataster"), QStringLiteral("Kataster"),
                               QStringLiteral("Grundbuch")});
  l3->addWidget(lblAdresseHerkunft, 1, 0);
  l3->addWidget(cbAdresseHerkunft, 1, 1);
  l3->setRowStretch(2, 1);
  l3->setColumnStretch(2, 1);
  PageControl1->addTab(seite3, QStringLiteral("Sonstiges"));

  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  btnSpeichern = new QPushButton(QStringLiteral("Speichern"), this);
  // Default button, which goes with keyPressEvent mapping Return and Enter to saving.
  btnSpeichern->setDefault(true);
  btnSchliessen = new QPushButton(QString::fromUtf8("Schließen"), this);
  unten->addWidget(btnSpeichern);
  unten->addWidget(btnSchliessen);
  haupt->addLayout(unten);
  connect(btnSpeichern, &QPushButton::clicked, this, [this] { SpeichernClick(); });
  // Closes without copying the controls, so edits are dropped and reappear from the options on the
  // next show.
  connect(btnSchliessen, &QPushButton::clicked, this, [this] { close(); });
}

TfrmOptionen::~TfrmOptionen() = default;

void TfrmOptionen::FormShow() {
  cbNeuAnhaken->setChecked(FOptionen.oNeuAnhaken);
  cbBemerkungSchreiben->setChecked(FOptionen.oBemerkungSchreiben);
  cbFlurstuecksdaten->setChecked(FOptionen.oFlurstuecksdaten);
  cbGeburtsdatum->setChecked(FOptionen.oGeburtsdatum);
  cbGeburtsname->setChecked(FOptionen.oGeburtsname);
  edBemerkungText->setText(ToQ(FOptionen.sBemerkungText));
  // Called directly because setChecked emits no toggled signal when the state does not change,
  // which would leave the remark text's enabled state stale.
  BemerkungSchreibenClick();
  (FOptionen.iSortierung == 1 ? rb1 : FOptionen.iSortierung == 2 ? rb2 : rb3)->setChecked(true);
  udFlurStellen->setValue(FOptionen.iFlurStellen);

  // The list is rebuilt on every show, so the two fixed entries stay at indexes 0 and 1 ahead of
  // the type names.
  cbFlurstuecksinfo->clear();
  cbFlurstuecksinfo->addItem(QStringLiteral("<leer>"));
  cbFlurstuecksinfo->addItem(QStringLiteral("<automatisch>"));
  for (const UString& name : FFlurstuecksinfotypen) cbFlurstuecksinfo->addItem(ToQ(name));
  // Exact, case-sensitive match. A stored type name that is no longer offered selects index 1,
  // "<automatisch>".
  int index = cbFlurstuecksinfo->findText(ToQ(FOptionen.sFlurstuecksinfo), Qt::MatchExactly | Qt::MatchCaseSensitive);
  cbFlurstuecksinfo->setCurrentIndex(index >= 0 ? index : 1);

  cbAdresseHerkunft->setCurrentIndex(FOptionen.AdresseHerkunft == ahKataster    ? 1
                                     : FOptionen.AdresseHerkunft == ahGrundbuch ? 2
                                                                                : 0);
  // Outside Saxony the combo is only hidden. It still holds the value set above, so SpeichernClick
  // stores the origin unchanged.
  const bool sachsen = AktuellesBundesland == blSN;
  cbAdresseHerkunft->setVisible(sachsen);
  lblAdresseHerkunft->setVisible(sachsen);
  // Every show starts on the first tab.
  PageControl1->setCurrentIndex(0);
}

void TfrmOptionen::BemerkungSchreibenClick() {
  const bool an = cbBemerkungSchreiben->isChecked();
  edBemerkungText->setEnabled(an);
  lblBemerkungText->setEnabled(an);
}

void TfrmOptionen::SpeichernClick() {
  FOptionen.oNeuAnhaken = cbNeuAnhaken->isChecked();
  FOptionen.oBemerkungSchreiben = cbBemerkungSchreiben->isChecked();
  FOptionen.oFlurstuecksdaten = cbFlurstuecksdaten->isChecked();
  FOptionen.oGeburtsdatum = cbGeburtsdatum->isChecked();
  FOptionen.oGeburtsname = cbGeburtsname->isChecked();
  FOptionen.sBemerkungText = FromQ(edBemerkungText->text());
  // Exactly one radio button is checked after FormShow, so this yields 1, 2 or 3.
  FOptionen.iSortierung = rb1->isChecked() ? 1 : rb2->isChecked() ? 2 : 3;
  FOptionen.iFlurStellen = udFlurStellen->value();
  // Stores the shown text, so the fixed entries are saved as the literal texts "<leer>" and
  // "<automatisch>".
  FOptionen.sFlurstuecksinfo = FromQ(cbFlurstuecksinfo->currentText());
  const int herkunft = cbAdresseHerkunft->currentIndex();
  FOptionen.AdresseHerkunft = herkunft == 1 ? ahKataster : herkunft == 2 ? ahGrundbuch : ahGrundbuchUndKataster;
  // The dialog closes even when saving fails. The options in memory already hold the new values,
  // and SaveToFile has reported the failure.
  FOptionen.SaveToFile(FIniSettings);
  close();
}

void TfrmOptionen::showEvent(QShowEvent* e) {
  TScaledForm::showEvent(e);
  // Only a show made by the program reloads the controls. A spontaneous show from the window
  // system, such as restoring a minimised window, keeps the user's unsaved edits.
  if (!e->spontaneous()) FormShow();
}

// Return and Enter save through the default button's click, Escape closes without saving, and
// other keys go to the base form.
void TfrmOptionen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    btnSpeichern->click();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  TScaledForm::keyPressEvent(e);
}
