/*
 * Reports messages to the user, runs the program's dialogs modally, and draws labels that shorten
 * their text with "...". InfoMsg, ErrorMsg and ShowMessageBox first drop an empty system text and
 * then stop once ProgrammEndet. Otherwise they hand the text to pfMeldungUmleiten, or to stderr
 * when there is no QApplication, or build a box over MeldungenFenster and pass it to
 * ModalAnzeigen, which pumps messages until the box is hidden. TEllipsLabel derives one display
 * text (normalised line breaks, accelerators removed), splits it into lines with QTextLayout,
 * shortens those lines, and both paints and auto-sizes from the same lines. TfrmMessageBox sizes
 * itself from its auto-sized label in SetText and places its controls in Anordnen.
 */
#include "transfer/meldungen.h"

#include <QPixmap>

#include "transfer/svghelper.h"
#include "transfer/svgicons.h"
#include "transfer/systemtext.h"

#include <cstdio>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QThread>

#include "base/qvtnamedpipe.h"
#include "platform/gui/fontalias.h"
#include "platform/gui/guiplatform.h"
#include "platform/rtl.h"
#include "platform/gui/qtext.h"

std::function<void(TMeldungsart, const UString&)> pfMeldungUmleiten;
std::function<void(QWidget*)> pfModalAngezeigt;

namespace {

// A function-local static, so it is created on first use; as a QPointer it becomes null when the
// window is destroyed, and MeldungenFenster then returns nullptr.
QPointer<QWidget>& Fenster() {
  static QPointer<QWidget> fenster;
  return fenster;
}


// Line breaks as the program writes them (CR LF) as Qt shows them.
QString Zeilenumbrueche(const UString& s) {
  QString q = ToQ(s);
  // CR LF must be replaced before lone CRs, or each pair would turn into two line breaks.
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QChar(u'\r'), QChar(u'\n'));
  return q;
}

// The cast fails when there is no application object or only a QCoreApplication, where no widget
// can be shown.
bool GuiVorhanden() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// True when the text was taken by the redirection or could only go to the error output.
bool Umgeleitet(TMeldungsart art, const UString& sText) {
  // The redirection takes precedence even when a GUI exists.
  if (pfMeldungUmleiten) {
    pfMeldungUmleiten(art, sText);
    return true;
  }
  if (!GuiVorhanden()) {
    const std::string s = UStringToUtf8(sText);
    std::fprintf(stderr, "%s\n", s.c_str());
    return true;
  }
  return false;
}

void SystemMeldung(TMeldungsart art, const UString& sMeldung) {
  const UString sText = OhneLeerenSystemtext(sMeldung);
  // ProgrammEndet is checked first, so once the program ends the text goes neither to the
  // redirection nor to stderr.
  if (ProgrammEndet() || Umgeleitet(art, sText)) return;
  const bool fehler = art == maFehler;
  // Held in a QPointer because the box may be destroyed while the modal loop runs; deleting the
  // null pointer that remains is harmless.
  QPointer<QMessageBox> box =
      new QMessageBox(fehler ? QMessageBox::Critical : QMessageBox::Information,
                      fehler ? QStringLiteral("Fehler") : QStringLiteral("Information"), Zeilenumbrueche(sText),
                      QMessageBox::Ok, MeldungenFenster());
  // Plain text, so characters that look like markup in a message are shown as they are.
  box->setTextFormat(Qt::PlainText);
  ModalAnzeigen(box);
  delete box.data();
}

void Zentrieren(QWidget* w) {
  QRect bereich;
  // The parent's window is used only when it is visible; otherwise the primary screen's free area;
  // with no screen the window keeps its position.
  if (QWidget* p = w->parentWidget(); p != nullptr && p->window()->isVisible()) {
    bereich = p->window()->frameGeometry();
  } else if (QScreen* s = QGuiApplication::primaryScreen()) {
    bereich = s->availableGeometry();
  } else {
    return;
  }
  // For an area of 0,0 800×600, center() is (399,299); a 200×100 window moves to (299,249).
  w->move(bereich.center() - QPoint(w->width() / 2, w->height() / 2));
}

// "&x" is x (the accelerator), "&&" one "&".
QString OhneAccel(const QString& s) {
  QString r;
  r.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // For "A&&B", the '&' at index 1 skips to index 2 and appends '&'; "&x" appends 'x'; a
    // trailing lone '&' is dropped by the continue below.
    if (s[i] == u'&' && i + 1 < s.size()) ++i;
    else if (s[i] == u'&') continue;
    r += s[i];
  }
  return r;
}

const QString kPunkte = QStringLiteral("...");

// The longest start of the text that fits with "..." behind it.
QString EndeKuerzen(const QString& s, const QFontMetrics& fm, int width) {
  if (fm.horizontalAdvance(s) <= width) return s;
  // Binary search on the prefix length: lo is always a length that fits, and mid rounds up so the
  // loop ends. If not even "..." fits, lo stays 0 and only "..." is returned.
  int lo = 0, hi = static_cast<int>(s.size());
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(s.left(mid) + kPunkte) <= width) lo = mid;
    else hi = mid - 1;
  }
  return s.left(lo) + kPunkte;
}

// "..." + the longest end of the text that fits.
QString AnfangKuerzen(const QString& s, const QFontMetrics& fm, int width) {
  if (fm.horizontalAdvance(s) <= width) return s;
  // The same search as EndeKuerzen, on the length of the text's end.
  int lo = 0, hi = static_cast<int>(s.size());
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(kPunkte + s.right(mid)) <= width) lo = mid;
    else hi = mid - 1;
  }
  return kPunkte + s.right(lo);
}

// A path keeps as much as it can of the name after its last delimiter; without a delimiter
// the middle of the text gives way.
QString PfadKuerzen(const QString& s, const QFontMetrics& fm, int width) {
  if (fm.horizontalAdvance(s) <= width) return s;
  // lastIndexOf gives -1 for a missing character, so the maximum is negative only when the text
  // has neither delimiter.
  const qsizetype trenner = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'));
  if (trenner < 0) {
    const qsizetype haelfte = s.size() / 2;
    QString links = s.left(haelfte), rechts = s.mid(haelfte);
    while (!links.isEmpty() || !rechts.isEmpty()) {
      // Each step takes a character from the longer half, so the cut stays in the middle; if
      // nothing fits, both halves empty and the result is "..." alone.
      if (links.size() >= rechts.size()) links.chop(1);
      else rechts.remove(0, 1);
      if (fm.horizontalAdvance(links + kPunkte + rechts) <= width) break;
    }
    return links + kPunkte + rechts;
  }
  // The name keeps its delimiter: for "C:\dir\file.txt", trenner is 6 and name is "\file.txt".
  const QString name = s.mid(trenner);
  const int rest = width - fm.horizontalAdvance(name);
  // When the name leaves no room for "..." before it, the name alone is shortened at its start.
  if (rest < fm.horizontalAdvance(kPunkte)) return AnfangKuerzen(name, fm, width);
  // Otherwise the directory part is cut at its end into the remaining width, giving e.g.
  // "C:\d...\file.txt".
  return EndeKuerzen(s.left(trenner), fm, rest) + name;
}

}  // namespace

// ---- Reporting -------------------------------------------------------------------------------

void MeldungenFensterSetzen(QWidget* obFenster) { Fenster() = obFenster; }
QWidget* MeldungenFenster() { return Fenster().data(); }

void InfoMsg(const UString& sText) { SystemMeldung(maInfo, sText); }
void ErrorMsg(const UString& sText) { SystemMeldung(maFehler, sText); }

void ShowMessageBox(const UString& sMeldung) {
  const UString sText = OhneLeerenSystemtext(sMeldung);
  if (ProgrammEndet() || Umgeleitet(maMessageBox, sText)) return;
  // Unlike SystemMeldung's box, this form is not deleted here, because WA_DeleteOnClose frees it.
  auto* form = new TfrmMessageBox(MeldungenFenster());  // frees itself when closed
  form->SetText(sText);
  ModalAnzeigen(form);
}

void ModalAnzeigen(QWidget* obForm) {
  if (obForm == nullptr) return;
  // Forms with WA_DeleteOnClose delete themselves when closed inside the loop; the QPointer then
  // becomes null and ends the wait.
  QPointer<QWidget> form(obForm);
  // once the program ends nothing more is asked: the window closes unseen, as cancelled
  if (ProgrammEndet()) {
    form->close();
    return;
  }
  PlatformGuiInit();
  form->setWindowModality(Qt::ApplicationModal);
  Zentrieren(form);
  form->show();
  form->raise();
  form->activateWindow();
  if (pfModalAngezeigt && form) pfModalAngezeigt(form);
  while (form && form->isVisible()) {
    if (ProgrammEndet()) {
      form->close();
      break;
    }
    // When MessageProcessOne reports nothing handled, the 2 ms pause keeps the wait from spinning
    // at full load.
    if (!MessageProcessOne()) QThread::msleep(2);
  }
}

// ---- Ellipsis label --------------------------------------------------------------------------

TEllipsLabel::TEllipsLabel(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
}

void TEllipsLabel::SetEllipsType(TEllipsType value) {
  // Only this setter skips an unchanged value; the others always repaint.
  if (value == FEllipsType) return;
  FEllipsType = value;
  update();
}

void TEllipsLabel::SetShowAccelChar(bool value) {
  FShowAccelChar = value;
  // Removing accelerators changes the text's width, so the auto-size is recomputed.
  AutoSizeAnwenden();
  update();
}

void TEllipsLabel::SetTransparent(bool value) {
  FTransparent = value;
  update();
}

void TEllipsLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AutoSizeAnwenden();
}

void TEllipsLabel::SetCaption(const UString& s) {
  setText(ToQ(s));
  AutoSizeAnwenden();
  update();
}

UString TEllipsLabel::Caption() const { return FromQ(text()); }

UString TEllipsLabel::Version() const {
  const Cardinal v = VersionNummer();
  return IntToStr(v >> 24) + u"." + IntToStr((v >> 16) & 0xFF) + u"." + IntToStr((v >> 8) & 0xFF) + u"." +
         IntToStr(v & 0xFF);
}

QString TEllipsLabel::Anzeigetext() const {
  QString s = text();
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  if (FShowAccelChar) s = OhneAccel(s);
  // Without word wrap everything is drawn on one line, so line breaks become spaces.
  if (!wordWrap()) s.replace(QChar(u'\n'), QChar(u' '));
  return s;
}

QStringList TEllipsLabel::Zeilen(const QString& text, int width) const {
  if (!wordWrap()) return {text};
  QStringList zeilen;
  const QFontMetrics fm(font());
  for (const QString& absatz : text.split(QChar(u'\n'))) {
    // An empty paragraph still counts as a blank line, so it adds to the height.
    if (absatz.isEmpty()) {
      zeilen << QString();
      continue;
    }
    QTextLayout layout(absatz, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // At least width 1, so a zero-width label still produces lines; long words are broken
      // anywhere.
      line.setLineWidth(std::max(width, 1));
      // trimmed removes the spaces left at the wrap points.
      zeilen << absatz.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return zeilen;
}

int TEllipsLabel::TextHeight() const {
  const QFontMetrics fm(font());
  // Height is line count × line spacing: 3 lines at 13 px give 39.
  return static_cast<int>(Zeilen(Anzeigetext(), width()).size()) * fm.lineSpacing();
}

UString TEllipsLabel::DrawnText() const {
  const QFontMetrics fm(font());
  QStringList zeilen = Zeilen(Anzeigetext(), width());
  // The number of whole lines that fit, at least 1: height 40 with spacing 13 gives 3.
  const int sichtbar = std::max(1, height() / std::max(fm.lineSpacing(), 1));
  if (FEllipsType != etNone) {
    if (wordWrap() && zeilen.size() > sichtbar) {
      // The last line that fits ends with "..." where text is cut off below it.
      zeilen = zeilen.mid(0, sichtbar);
      // "..." is appended before shortening, so the last kept line shows the cut even when it fits
      // as it is.
      zeilen.last() = EndeKuerzen(zeilen.last() + kPunkte, fm, width());
    }
    for (QString& z : zeilen)
      z = FEllipsType == etEndEllips ? EndeKuerzen(z, fm, width()) : PfadKuerzen(z, fm, width());
  }
  return FromQ(zeilen.join(QChar(u'\n')));
}

void TEllipsLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (!FTransparent) p.fillRect(r, palette().color(backgroundRole()));
  p.setFont(font());
  const QFontMetrics fm(font());
  const QStringList zeilen = ToQ(DrawnText()).split(QChar(u'\n'));
  const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
  const int hoehe = static_cast<int>(zeilen.size()) * fm.lineSpacing();
  int y = r.top();
  // Vertical alignment is applied unless wrapped, ellipsed text is taller than the label; such
  // text starts at the top so its first lines stay visible.
  if (!wordWrap() || FEllipsType == etNone || hoehe <= r.height()) {
    // QRect::bottom() is top + height - 1, hence the + 1.
    if (a & Qt::AlignBottom) y = r.bottom() + 1 - hoehe;
    else if (a & Qt::AlignVCenter) y = r.top() + (r.height() - hoehe) / 2;
  }
  const int hAlign = static_cast<int>(a & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter));
  auto zeichnen = [&](const QPoint& versatz, const QColor& farbe) {
    p.setPen(farbe);
    int zy = y;
    for (const QString& z : zeilen) {
      // Each line gets its own one-line rectangle, so horizontal alignment applies line by line.
      p.drawText(QRect(r.left(), zy, r.width(), fm.lineSpacing()).translated(versatz), hAlign | Qt::TextSingleLine, z);
      zy += fm.lineSpacing();
    }
  };
  if (isEnabled()) {
    zeichnen(QPoint(0, 0), palette().color(QPalette::WindowText));
  } else {
    // Disabled look: a light copy offset by (1,1), then the dark text over it.
    zeichnen(QPoint(1, 1), palette().color(QPalette::Light));
    zeichnen(QPoint(0, 0), palette().color(QPalette::Dark));
  }
}

void TEllipsLabel::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  // A new width changes the wrapping; the resize in AutoSizeAnwenden re-enters here, but stops
  // once the height already matches.
  AutoSizeAnwenden();
}

void TEllipsLabel::AutoSizeAnwenden() {
  if (!FAutoSize) return;
  const QFontMetrics fm(font());
  if (wordWrap()) {
    const int h = TextHeight();
    // Only the height follows the text; the width stays.
    if (h != height()) resize(width(), h);
  } else {
    // Without wrap: the whole text's width and one line's height.
    const QSize s(fm.horizontalAdvance(Anzeigetext()), fm.lineSpacing());
    if (s != size()) resize(s);
  }
}

// ---- Message box form ------------------------------------------------------------------------

TfrmMessageBox::TfrmMessageBox(QWidget* owner)
    : TScaledForm(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                             Qt::WindowCloseButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Achtung"));
  QFont f(ToQ(FontFamilyForQt(u"Tahoma")));
  f.setPointSize(8);
  setFont(f);
  resize(ScaleDimension(430), ScaleDimension(121));

  // The warning sign: the style's until the program's icons are drawn from their SVG texts.
  Image1 = new QLabel(this);
  Image1->setGeometry(ScaleDimension(8), ScaleDimension(4), ScaleDimension(80), ScaleDimension(80));
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setPixmap(
      QPixmap::fromImage(TSVGHelperImage(svgicons::sWarnung).Image(ScaleDimension(80), ScaleDimension(80))));

  EllipsLabel1 = new TEllipsLabel(this);
  EllipsLabel1->setWordWrap(true);
  EllipsLabel1->SetTransparent(true);
  // Messages carry names such as "Meyer & Söhne": no accelerators.
  EllipsLabel1->SetShowAccelChar(false);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setDefault(true);
  // Closing frees the form (WA_DeleteOnClose) and ends the wait in ModalAnzeigen.
  connect(Button1, &QPushButton::clicked, this, [this] { close(); });
  Anordnen();
}

TfrmMessageBox::~TfrmMessageBox() = default;

void TfrmMessageBox::Anordnen() {
  // The label is anchored on all sides, the button to the right and bottom.
  EllipsLabel1->setGeometry(ScaleDimension(104), ScaleDimension(12), width() - ScaleDimension(112),
                            std::max(height() - ScaleDimension(50), 1));
  // A 75×25 button, 8 from the right and bottom edges (83 - 75, 33 - 25).
  Button1->setGeometry(width() - ScaleDimension(83), height() - ScaleDimension(33), ScaleDimension(75),
                       ScaleDimension(25));
}

void TfrmMessageBox::SetText(const UString& sText) {
  EllipsLabel1->SetCaption(sText);
  // SetAutoSize runs AutoSizeAnwenden, which sets the label's height to its wrapped text at the
  // current width.
  EllipsLabel1->SetAutoSize(true);
  // A label of 39 gives 39 + 90 = 129, raised to the 160 minimum; Anordnen is called directly
  // because a hidden widget gets its resize event only when shown.
  resize(width(), std::max(EllipsLabel1->height() + ScaleDimension(90), ScaleDimension(160)));
  Anordnen();
}

void TfrmMessageBox::showEvent(QShowEvent* e) {
  // A minimized form is restored so the modal box can be seen.
  if (isMinimized()) showNormal();
  TScaledForm::showEvent(e);
  // Focus on OK, so Space activates it.
  Button1->setFocus(Qt::OtherFocusReason);
}

void TfrmMessageBox::resizeEvent(QResizeEvent* e) {
  TScaledForm::resizeEvent(e);
  Anordnen();
}

void TfrmMessageBox::keyPressEvent(QKeyEvent* e) {
  // Return, Enter and Escape all click OK, so each of them closes the box.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    Button1->click();
    return;
  }
  TScaledForm::keyPressEvent(e);
}
