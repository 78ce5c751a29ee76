#include "helpviewer/app/hilfefenster.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/qvtnamedpipe.h"
#include "helpviewer/app/helpbrowser.h"
#include "platform/rtl.h"

namespace {

QString Q(const UString& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
UString U(const QString& s) { return UString(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

}  // namespace

TMoxtHilfeMain::TMoxtHilfeMain(bool _oQuiet) : oQuiet(_oQuiet) {
  setObjectName("TMOXTHilfeMain");
  FormBuild();
  ActionsBuild();
  BrowserWire();
  obHelp.OnStatus() = [this](const UString& s) { StatusSet(s); };
  obHelp.OnBusy() = [](bool oBusy) {
    if (oBusy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  obHelp.OnClear() = [this] { HelpFileClear(); };
  obHelp.OnLoaded() = [this] {
    ContentsFill();
    IndexFill();
    BrowserHistoryChange();
  };
  obHelp.OnShowPage() = [this](const UString& sURL) { ShowPage(sURL); };
}

TMoxtHilfeMain::~TMoxtHilfeMain() {
  if (obNamedPipeServer) obNamedPipeServer->Close();
}

void TMoxtHilfeMain::FormBuild() {
  setWindowTitle("MOXT Hilfe");
  resize(900, 700);
  setMinimumSize(800, 600);

  LeftPanel = new QWidget(this);
  LeftPanel->setMinimumWidth(100);
  auto* leftLayout = new QVBoxLayout(LeftPanel);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  edThema = new QLineEdit(LeftPanel);
  edThema->setReadOnly(true);
  leftLayout->addWidget(edThema);
  pcTabs = new QTabWidget(LeftPanel);
  leftLayout->addWidget(pcTabs);

  tvInhalt = new QTreeWidget(pcTabs);
  tvInhalt->setHeaderHidden(true);
  pcTabs->addTab(tvInhalt, "Inhalt");

  auto* indexPage = new QWidget(pcTabs);
  auto* indexLayout = new QVBoxLayout(indexPage);
  Edit2 = new QLineEdit(indexPage);
  Edit2->setPlaceholderText("Suchbegriff");
  lbIndex = new QListWidget(indexPage);
  indexLayout->addWidget(Edit2);
  indexLayout->addWidget(lbIndex);
  pcTabs->addTab(indexPage, "Index");

  FBrowser = new THelpBrowser(this);
  FBrowser->SetDefFontName(u"Times New Roman");
  FBrowser->SetDefFontSize(10);
  FBrowser->SetDefPreFontName(u"Courier New");
  FBrowser->SetHistoryMaxCount(10);
  FBrowser->SetImageCacheCount(10);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(LeftPanel);
  splitter->addWidget(FBrowser);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({257, 643});
  setCentralWidget(splitter);

  StatusLabel = new QLabel(this);
  StatusLabel->setMinimumWidth(500);
  statusBar()->addWidget(StatusLabel);

  connect(tvInhalt, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { ContentsOpen(item); });
  connect(tvInhalt, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ContentsOpen(item); });
  connect(lbIndex, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { IndexOpen(U(item->text())); });
  connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& text) { IndexFilter(text); });
  connect(Edit2, &QLineEdit::returnPressed, this, [this] {
    if (QListWidgetItem* item = lbIndex->currentItem()) IndexOpen(U(item->text()));
  });
}

void TMoxtHilfeMain::ActionsBuild() {
  QToolBar* bar = addToolBar("Werkzeuge");
  bar->setMovable(false);
  auto make = [this](const char* text, const QKeySequence& key, auto handler) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setToolTip(QString::fromUtf8(text));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    addAction(a);
    return a;
  };
  acShowHideMenu = make("Menü ausblenden", QKeySequence(), [this] {
    const bool show = !LeftPanel->isVisible();
    LeftPanel->setVisible(show);
    acShowHideMenu->setToolTip(show ? QString::fromUtf8("Menü ausblenden") : QString::fromUtf8("Menü einblenden"));
  });
  acHistoryBack = make("Eine Seite zurück", QKeySequence(Qt::Key_Backspace), [this] { HistoryBack(); });
  acHistoryForward = make("Eine Seite vor", QKeySequence(Qt::SHIFT | Qt::Key_Backspace), [this] { HistoryForward(); });
  acFind = make("Text in Seite suchen", QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
    const UString text = FBrowser->GetSelText();
    if (!text.empty()) FBrowser->FindEx(text, false, false);
  });
  acReload = make("Seite neuladen", QKeySequence(Qt::Key_F5), [this] { Reload(); });
  acLoadFile = make("Hilfedatei laden", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { FileOpenDialog(); });
  acCopyText = make("Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { FBrowser->CopyToClipboard(); });
  acShowHideMenu->setText("Menü");
  acHistoryBack->setText(QString::fromUtf8("Zurück"));
  acHistoryForward->setText("Vor");
  acReload->setText("Neuladen");
  for (QAction* a : {acShowHideMenu, acHistoryBack, acHistoryForward, acReload, acLoadFile}) bar->addAction(a);
  acHistoryBack->setEnabled(false);
  acHistoryForward->setEnabled(false);
  acReload->setEnabled(false);
}

bool TMoxtHilfeMain::StartUp(const QStringList& args) {
  if (args.isEmpty()) {
    if (!QuestionAsk(U(QString::fromUtf8(
                         "Es wurde keine Hilfedatei als Programmparameter übergeben.\r\n\r\nUm das Programm zu "
                         "starten müssen Sie eine ZPX-Datei laden.\r\n\r\nWollen Sie nun eine ZPX-Datei auswählen?")),
                     u"Datei laden"))
      return false;
    FileOpenDialog();
    return !oClose;
  }
  const UString sPage = args.size() >= 2 ? Unquote(U(args[1])) : UString();
  if (args[0] == "-p") return false;  // hidden, waiting for requests
  const UString sFile = Unquote(U(args[0]));
  if (FileExists(sFile) && !LoadHelpFile(sFile, sPage, true))
    MessageShow(u"Die Datei \"" + ExtractFileName(sFile) + u"\" ist keine lesbare Hilfedatei.", u"Fehler", true);
  return true;
}

bool TMoxtHilfeMain::PipeOpen(const UString& sPipeName) {
  obNamedPipeServer = std::make_unique<TQVTNamedPipeServer>();
  obNamedPipeServer->SetPipeName(sPipeName);
  obNamedPipeServer->SetReceiveSyncronized(true);
  obNamedPipeServer->SetOnReceive(
      [this](TQVTNamedPipeServer*, const void* pData, Cardinal uiLength, void* pReply, Cardinal uiBufferLen,
             Cardinal& uiReplyLen) { PipeReceive(pData, uiLength, pReply, uiBufferLen, uiReplyLen); });
  return obNamedPipeServer->Open();
}

void TMoxtHilfeMain::PipeReceive(const void* pData, Cardinal uiLength, void* pReply, Cardinal uiBufferLen,
                                 Cardinal& uiReplyLen) {
  // The reply is settled here; the request is shown after the pipe call has returned.
  if (!obRequests.Receive(pData, uiLength, pReply, uiBufferLen, uiReplyLen) || oRequestPosted) return;
  oRequestPosted = true;
  QTimer::singleShot(0, this, [this] { PipeRequestsHandle(); });
}

void TMoxtHilfeMain::PipeRequestsHandle() {
  oRequestPosted = false;
  THelpRequest request;
  while (obRequests.Take(request)) PipeRequestShow(request);
}

void TMoxtHilfeMain::PipeRequestShow(const THelpRequest& request) {
  // 1. The help file, when another one is asked for and exists.
  const bool oShowStart = request.oOpenPage || request.sKeyword.empty();
  if (request.sHelpFile != obHelp.HelpFileName() && FileExists(request.sHelpFile)) {
    if (!LoadHelpFile(request.sHelpFile, request.sPage, oShowStart)) {
      MessageShow(u"Die Datei \"" + ExtractFileName(request.sHelpFile) + u"\" ist keine lesbare Hilfedatei.", u"Fehler",
                  true);
      return;
    }
  } else if (request.oOpenPage) {
    ShowPage(request.sPage.empty() ? obHelp.StartPage() : request.sPage);
  }
  if (request.oOpenPage) {
    BringToFront();
    return;
  }
  if (request.sKeyword.empty()) return;
  // 2. The keyword's page.
  UString sURL;
  if (obHelp.PageUrlByKeyword(request.sKeyword, sURL)) {
    ShowPage(sURL);
    BringToFront();
    return;
  }
  if (QuestionAsk(u"Es wurde keine Hilfeseite für das Schlüsselwort \"" + request.sKeyword +
                      u"\" gefunden.\r\n\r\nSoll die Startseite geöffnet werden?",
                  u"Seite nicht gefunden")) {
    ShowPage(obHelp.StartPage());
  } else if (FBrowser->DocumentTitle().empty() && sCurrentPage.empty()) {
    CloseLater();
  }
}

void TMoxtHilfeMain::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMoxtHilfeMain::CloseLater() {
  oClose = true;
  QTimer::singleShot(1000, this, [this] {
    if (oClose) close();
  });
}

void TMoxtHilfeMain::FileOpenDialog() {
  const QString file = QFileDialog::getOpenFileName(this, "Hilfedatei laden", QString(), "MOXT-Hilfedatei (*.zpx)");
  if (file.isEmpty() || !FileExists(U(file))) {
    CloseLater();
    return;
  }
  if (!LoadHelpFile(U(file), UString(), true))
    MessageShow(u"Die Datei \"" + ExtractFileName(U(file)) + u"\" ist keine lesbare Hilfedatei.", u"Fehler", true);
}

void TMoxtHilfeMain::MessageShow(const UString& sText, const UString& sCaption, bool oError) {
  sLastMessage = sText;
  if (oQuiet) {
    StatusSet(sText);
    return;
  }
  if (oError)
    QMessageBox::critical(this, Q(sCaption), Q(sText));
  else
    QMessageBox::information(this, Q(sCaption), Q(sText));
}

bool TMoxtHilfeMain::QuestionAsk(const UString& sText, const UString& sCaption) {
  sLastMessage = sText;
  if (oQuiet) return false;
  return QMessageBox::question(this, Q(sCaption), Q(sText)) == QMessageBox::Yes;
}

void TMoxtHilfeMain::StatusSet(const UString& sText) {
  if (mhsCurrentStatus == mhsLoading) return;
  StatusLabel->setText(Q(sText));
}

UString TMoxtHilfeMain::StatusText() const { return U(StatusLabel->text()); }

void TMoxtHilfeMain::PageLogWrite(const char* kind, const UString& sURL) {
  if (sPageLog.isEmpty()) return;
  QFile log(sPageLog);
  if (log.open(QIODevice::Append | QIODevice::Text))
    log.write(QByteArray(kind) + ' ' + QByteArray::fromStdString(UStringToUtf8(sURL)) + '\n');
}
