/*
 * Shows the program's information dialog in a fixed layout whose coordinates all pass through
 * ScaleDimension. The version text comes from a global read during static initialization and
 * cleared at exit. The logo, mail and web labels get the dialog as their event filter. A
 * left-button release on them opens an address through OnAdresseOeffnen when it is set, otherwise
 * through the desktop services. Return, Enter and Escape press the close button.
 */
#include "transfer/info.h"

#include <QPixmap>

#include "transfer/svghelper.h"
#include "transfer/svgicons.h"

#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include "base/qvtenvironment.h"
#include "platform/gui/qtext.h"

UString sProgrammVersion;

void VersionLesen() {
  UString sMajor, sMajorMinor, sDate;
  // Of the four version strings, only the third is kept in sProgrammVersion.
  VersionStringsGet(sMajor, sMajorMinor, sProgrammVersion, sDate);
}

namespace {

// Read when the program starts, emptied when it ends.
struct TVersionStart {
  TVersionStart() { VersionLesen(); }
  ~TVersionStart() { sProgrammVersion.clear(); }
} gVersionStart;


QLabel* Beschriftung(QWidget* parent, const QString& text, int x, int y) {
  auto* l = new QLabel(text, parent);
  // Plain text keeps a label's text from being read as rich text. adjustSize fits the size to the
  // text, since only a position is given.
  l->setTextFormat(Qt::PlainText);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// The label only looks like a link; clicks reach it through the dialog's event filter.
void AlsVerweis(QLabel* l) {
  QFont f = l->font();
  f.setUnderline(true);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Qt::blue);
  l->setPalette(p);
  l->setCursor(Qt::PointingHandCursor);
  l->adjustSize();
}

}  // namespace

TAboutBox::TAboutBox(QWidget* owner)
    : TScaledForm(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Information"));
  setFixedSize(ScaleDimension(408), ScaleDimension(237));
  const auto S = [this](int v) { return ScaleDimension(v); };

  // The logo's place; the picture comes with the program's icons.
  ImageQVTLOGO = new QLabel(this);
  ImageQVTLOGO->setGeometry(S(8), S(8), S(142), S(44));
  ImageQVTLOGO->setCursor(Qt::PointingHandCursor);
  // The logo is rendered at the scaled label size, so the picture is not stretched.
  ImageQVTLOGO->setPixmap(QPixmap::fromImage(TSVGHelperImage(svgicons::sLogo).Image(S(142), S(44))));
  ImageQVTLOGO->installEventFilter(this);

  LabelTitel = new QLabel(QString::fromUtf8("Eignerbrücke"), this);
  QFont titel = LabelTitel->font();
  titel.setPixelSize(S(32));
  titel.setBold(true);
  LabelTitel->setFont(titel);
  LabelTitel->move(S(160), S(8));
  LabelTitel->adjustSize();

  Beschriftung(this, QStringLiteral("Autoren"), S(8), S(64));
  Beschriftung(this, QStringLiteral("Team Datenquellen"), S(8), S(80));
  Beschriftung(this, QString::fromUtf8("Team GEObüro-Anbindung"), S(8), S(96));
  Beschriftung(this, QString::fromUtf8("Team Oberfläche"), S(8), S(112));

  Beschriftung(this, QStringLiteral("MOXT Software"), S(220), S(64));
  Beschriftung(this, QString::fromUtf8("Musterstraße 1"), S(220), S(80));
  Beschriftung(this, QStringLiteral("12345 Musterstadt"), S(220), S(96));
  Beschriftung(this, QStringLiteral("Telefon: 01234 5678-0"), S(220), S(112));
  Beschriftung(this, QStringLiteral("Telefax: 01234 5678-99"), S(220), S(128));
  // The returned labels are kept so that eventFilter can recognise them.
  LabelMail = Beschriftung(this, ToQ(cInfoMail), S(220), S(144));
  AlsVerweis(LabelMail);
  LabelMail->installEventFilter(this);
  LabelInternet = Beschriftung(this, ToQ(cInfoInternet), S(220), S(160));
  AlsVerweis(LabelInternet);
  LabelInternet->installEventFilter(this);

  // An empty version string leaves just "Version " here.
  LabelVersion = Beschriftung(this, ToQ(u"Version " + sProgrammVersion), S(8), S(144));
  LabelCopyright = Beschriftung(this, QString::fromUtf8("© MOXT Software. Alle Rechte vorbehalten."), S(8), S(178));

  Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(S(8), S(198), S(392), S(2));

  BtnClose = new QPushButton(QString::fromUtf8("&Schließen"), this);
  BtnClose->setDefault(true);
  BtnClose->setGeometry(S(325), S(206), S(75), S(25));
  connect(BtnClose, &QPushButton::clicked, this, [this] { close(); });
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::Oeffnen(const UString& sAdresse) {
  // A set OnAdresseOeffnen takes over completely; the desktop services are then not called.
  if (OnAdresseOeffnen) {
    OnAdresseOeffnen(sAdresse);
    return;
  }
  QDesktopServices::openUrl(QUrl(ToQ(sAdresse)));
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  // Only a release of the left button counts. Presses and other buttons go on to the base class.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The logo and the web label both open the web address.
    if (watched == ImageQVTLOGO || watched == LabelInternet) {
      Oeffnen(cInfoInternet);
      return true;
    }
    if (watched == LabelMail) {
      // The mailto scheme hands the mail address to the system's mail program.
      Oeffnen(UString(u"mailto:") + cInfoMail);
      return true;
    }
  }
  return TScaledForm::eventFilter(watched, event);
}

void TAboutBox::keyPressEvent(QKeyEvent* e) {
  // Both Enter keys and Escape go through the close button, so every way of closing runs the same
  // clicked connection.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    BtnClose->click();
    return;
  }
  TScaledForm::keyPressEvent(e);
}
