/*
 * Builds the help viewer's main window and drives it from three sources: the user's actions, the
 * command line in StartUp, and help requests that arrive on a named pipe. The constructor builds
 * the form first and then the actions, which reach into the widgets the form created. It then
 * wires THelpDocument's callbacks, so loading a file refills the contents, index and favourites.
 * Pipe requests are queued in obRequests during the pipe call and shown later from a zero-delay
 * timer. Message boxes, questions and the open dialog all go through helpers that honour oQuiet
 * and the end signal and write to the page log.
 */
#include "helpviewer/app/hilfefenster.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/qvtenvironment.h"
#include "base/qvtnamedpipe.h"
#include "helpviewer/app/signalende.h"
#include "helpviewer/helpbrowser.h"
#include "helpviewer/hilfeicons.h"
#include "helpviewer/printactions.h"
#include "transfer/svghelper.h"
#include "platform/rtl.h"
#include "platform/gui/qtext.h"

namespace {

// The page's system colours: window background, hot-track links, highlighted links.
constexpr TColor kclWindow = 0xFF000005;
constexpr TColor kclHotLight = 0xFF00001A;
constexpr TColor kclHighlight = 0xFF00000D;

}  // namespace

// FormBuild must run before ActionsBuild, because the actions, menus and event filters use
// LeftPanel, tvInhalt, FBrowser and the three line edits that FormBuild creates.
TMoxtHilfeMain::TMoxtHilfeMain(bool _oQuiet) : oQuiet(_oQuiet) {
  setObjectName("TMOXTHilfeMain");
  FormBuild();
  ActionsBuild();
  BrowserWire();
  obHelp.OnStatus() = [this](const UString& s) { StatusSet(s); };
  // Qt stacks override cursors, so each busy-true call needs one matching busy-false call to bring
  // back the normal cursor.
  obHelp.OnBusy() = [](bool oBusy) {
    if (oBusy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  obHelp.OnClear() = [this] { HelpFileClear(); };
  // Runs after a help file is read. The lists are rebuilt, and the favourites are tied to the new
  // file before they are loaded.
  obHelp.OnLoaded() = [this] {
    ContentsFill();
    IndexFill();
    obFavoriten.sHelpFile = obHelp.HelpFileName();
    FavoritesLoad();
    BrowserHistoryChange();
  };
  obHelp.OnShowPage() = [this](const UString& sURL) { ShowPage(sURL); };
  UString sUser, sDocuments;
  UserNameGet(sUser);
  KnownFolderGet(FOLDERID_Documents, sDocuments);
  // The favourites file name is derived from the program folder, the user name and the Documents
  // folder.
  obFavoriten.sFavoritenDatei = FavoritenDateiName(FromQ(QCoreApplication::applicationDirPath()), sUser, sDocuments);
}

TMoxtHilfeMain::~TMoxtHilfeMain() {
  // The server exists only after PipeOpen has run; it is closed first, while the window's members
  // are still alive.
  if (obNamedPipeServer) obNamedPipeServer->Close();
}

void TMoxtHilfeMain::FormBuild() {
  setWindowTitle("MOXT Hilfe");
  resize(900, 700);
  setMinimumSize(800, 600);

  // 1. Left: the tabs of contents, index, search and favourites.
  LeftPanel = new QWidget(this);
  LeftPanel->setMinimumWidth(100);
  auto* leftLayout = new QVBoxLayout(LeftPanel);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  pcTabs = new QTabWidget(LeftPanel);
  pcTabs->setUsesScrollButtons(false);  // the four tabs share the panel's width
  leftLayout->addWidget(pcTabs);
  tvInhalt = new QTreeWidget(pcTabs);
  tvInhalt->setHeaderHidden(true);
  tvInhalt->setIndentation(19);
  tvInhalt->setMouseTracking(true);
  pcTabs->addTab(tvInhalt, "Inhalt");
  pcTabs->addTab(IndexTabBuild(), "Index");
  pcTabs->addTab(SearchTabBuild(), "Suchen");
  pcTabs->addTab(FavoritesTabBuild(), "Favoriten");

  // 2. Right: the page.
  FBrowser = new THelpBrowser(this);
  FBrowser->SetDefFontName(u"Times New Roman");
  FBrowser->SetDefFontSize(10);
  FBrowser->SetDefPreFontName(u"Courier New");
  FBrowser->SetDefBackground(kclWindow);
  FBrowser->SetDefHotSpotColor(kclHotLight);
  FBrowser->SetDefOverLinkColor(kclHighlight);
  FBrowser->SetHistoryMaxCount(10);
  FBrowser->SetImageCacheCount(10);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(LeftPanel);
  splitter->addWidget(FBrowser);
  splitter->setStretchFactor(1, 1);
  // 257 + 643 matches the 900-pixel start width. The stretch factor gives any extra width to the
  // page rather than the panel.
  splitter->setSizes({257, 643});
  setCentralWidget(splitter);

  // 3. The status line.
  StatusLabel = new QLabel(this);
  StatusLabel->setMinimumWidth(500);
  statusBar()->addWidget(StatusLabel);

  // Called last, once the tree and the browser both exist.
  ContentsWire();
}

namespace {

// The parent is also the connection's context, so the handler is disconnected when that page is
// destroyed.
QPushButton* PushButton(QWidget* parent, const char* text, std::function<void()> handler) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  QObject::connect(b, &QPushButton::clicked, parent, std::move(handler));
  return b;
}

// A row with a stretch in front, which pushes one or two buttons to the right edge.
QHBoxLayout* RightAligned(QWidget* a, QWidget* b = nullptr) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(a);
  if (b) row->addWidget(b);
  return row;
}

}  // namespace

QWidget* TMoxtHilfeMain::IndexTabBuild() {
  auto* page = new QWidget(pcTabs);
  auto* layout = new QVBoxLayout(page);
  Edit2 = new QLineEdit(page);
  lbIndex = new QListWidget(page);
  layout->addWidget(new QLabel(QString::fromUtf8("Zu suchendes Schlüsselwort:"), page));
  layout->addWidget(Edit2);
  layout->addWidget(lbIndex);
  layout->addLayout(RightAligned(PushButton(page, "Anzeigen", [this] { IndexShowSelected(); })));
  connect(lbIndex, &QListWidget::itemActivated, this, [this] { IndexShowSelected(); });
  // Each keystroke filters the index; Return opens the selected entry, as the button does.
  connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& text) { IndexFilter(text); });
  connect(Edit2, &QLineEdit::returnPressed, this, [this] { IndexShowSelected(); });
  return page;
}

QWidget* TMoxtHilfeMain::SearchTabBuild() {
  auto* page = new QWidget(pcTabs);
  auto* layout = new QVBoxLayout(page);
  Edit1 = new QLineEdit(page);
  lbSearch = new QListWidget(page);
  layout->addWidget(new QLabel(QString::fromUtf8("Zu suchendes Schlüsselwort:"), page));
  layout->addWidget(Edit1);
  layout->addLayout(RightAligned(PushButton(page, "Suchen", [this] { SearchRun(); })));
  layout->addWidget(new QLabel(QString::fromUtf8("Thema zur Anzeige auswählen:"), page));
  layout->addWidget(lbSearch);
  layout->addLayout(RightAligned(PushButton(page, "Anzeigen", [this] { SearchShowSelected(); })));
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { SearchRun(); });
  connect(lbSearch, &QListWidget::itemActivated, this, [this] { SearchShowSelected(); });
  return page;
}

QWidget* TMoxtHilfeMain::FavoritesTabBuild() {
  auto* page = new QWidget(pcTabs);
  auto* layout = new QVBoxLayout(page);
  lbFavoriten = new QListWidget(page);
  edThema = new QLineEdit(page);
  layout->addWidget(new QLabel("Themen:", page));
  layout->addWidget(lbFavoriten);
  layout->addLayout(RightAligned(PushButton(page, "Entfernen", [this] { FavoriteRemoveClick(); }),
                                 PushButton(page, "Anzeigen", [this] { FavoriteShowClick(); })));
  layout->addWidget(new QLabel("Aktuelles Thema:", page));
  layout->addWidget(edThema);
  layout->addLayout(RightAligned(PushButton(page, "Hinzufügen", [this] { FavoriteAddClick(); })));
  connect(lbFavoriten, &QListWidget::itemActivated, this, [this] { FavoriteShowClick(); });
  return page;
}

void TMoxtHilfeMain::ActionsBuild() {
  QToolBar* bar = addToolBar("Werkzeuge");
  bar->setMovable(false);
  // Each action is also added to the window, so its shortcut works even when it is on no tool bar,
  // such as Reload's F5 and Copy's Ctrl+C.
  auto make = [this](const char* text, const QKeySequence& key, auto handler) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setToolTip(QString::fromUtf8(text));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    addAction(a);
    return a;
  };
  acShowHideMenu = make("Menü ausblenden", QKeySequence(), [this] {
    // The tooltip names what the next click does: "hide" while the panel is shown, "show" while it
    // is hidden.
    const bool show = !LeftPanel->isVisible();
    LeftPanel->setVisible(show);
    acShowHideMenu->setToolTip(show ? QString::fromUtf8("Menü ausblenden") : QString::fromUtf8("Menü einblenden"));
  });
  acHistoryBack = make("Eine Seite zurück", QKeySequence(Qt::Key_Backspace), [this] { HistoryBack(); });
  acHistoryForward = make("Eine Seite vor", QKeySequence(Qt::SHIFT | Qt::Key_Backspace), [this] { HistoryForward(); });
  acFind = make("Text in Seite suchen", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { FindDialogShow(); });
  acPrintPreview = make("Druckvorschau", QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
    // Preview and print do nothing while no document is shown.
    if (!FBrowser->DocumentSource().empty()) PreviewShownPage(this, *FBrowser);
  });
  acPrint = make("Drucken", QKeySequence(), [this] {
    if (!FBrowser->DocumentSource().empty()) PrintShownPage(this, *FBrowser);
  });
  acReload = make("Seite neuladen", QKeySequence(Qt::Key_F5), [this] { Reload(); });
  acLoadFile = make("Hilfedatei laden", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { FileOpenDialog(false); });
  acLoadFile->setToolTip(QString::fromUtf8("Hilfedatei laden (Strg+O)"));
  acCopyText = make("Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { FBrowser->CopyToClipboard(); });
  acShowFile = make("Anzeigen", QKeySequence(), [this] { ContentsOpen(tvInhalt->currentItem()); });
  acInhaltFullExpand = make("Alle expandieren", QKeySequence(), [this] { ContentsExpandAll(true); });
  acInhaltFullClose = make("Alle zusammenfassen", QKeySequence(), [this] { ContentsExpandAll(false); });
  // These short texts replace the long ones as labels, while the long ones stay as the tooltips
  // set in make.
  acShowHideMenu->setText(QString::fromUtf8("Menü"));
  acHistoryBack->setText(QString::fromUtf8("Zurück"));
  acHistoryForward->setText("Vor");
  acReload->setText("Neuladen");
  acFind->setText("Suchen");
  // The tool bar's buttons with their icons (image 2 x place; the dimmed copy follows).
  obPrgImageList = std::make_unique<TSVGHelperImageList>();
  // MainIcons is a list of SVG sources that ends with a null pointer.
  for (const char* const* p = hilfeicons::MainIcons(); *p; ++p) obPrgImageList->SVGAdd(*p);
  // The 26 pixels at 96 dpi are scaled to the screen; at 144 dpi MulDiv gives 39. A dpi of 0 or
  // less falls back to 96.
  const int iconSize = MulDiv(26, logicalDpiX() > 0 ? logicalDpiX() : 96, 96);
  bar->setIconSize(QSize(iconSize, iconSize));
  int index = 0;
  for (QAction* a : {acShowHideMenu, acHistoryBack, acHistoryForward, acFind, acPrintPreview, acLoadFile}) {
    // Each button's icon sits at an even index with its dimmed copy right after it, hence the step
    // of 2. The six actions use indices 0 to 10.
    a->setIcon(obPrgImageList->Icon(index, iconSize));
    index += 2;
  }
  // Another help file can be opened at any time, also after one that could not be read.
  for (QAction* a : {acLoadFile, acShowHideMenu, acHistoryBack, acHistoryForward, acFind, acPrintPreview})
    bar->addAction(a);
  // With no history yet, back, forward and reload start disabled; HistoryActionsUpdate later
  // enables back and forward.
  acHistoryBack->setEnabled(false);
  acHistoryForward->setEnabled(false);
  acReload->setEnabled(false);
  ContextMenusBuild();
  TextEditsGuard();
  FindDialogBuild();
}

void TMoxtHilfeMain::ContextMenusBuild() {
  tvInhalt->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tvInhalt, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu is built on the stack for each request from the shared actions, so it shows their
    // current enabled state.
    QMenu menu(this);
    menu.addAction(acShowFile);
    menu.addSeparator();
    menu.addAction(acInhaltFullExpand);
    menu.addAction(acInhaltFullClose);
    menu.exec(tvInhalt->viewport()->mapToGlobal(at));
  });
  FBrowser->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FBrowser, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(acHistoryBack);
    menu.addAction(acHistoryForward);
    menu.addAction(acReload);
    menu.addSeparator();
    menu.addAction(acCopyText);
    for (QAction* a : menu.actions()) a->setIconVisibleInMenu(false);
    menu.exec(FBrowser->mapToGlobal(at));
  });
}

void TMoxtHilfeMain::TextEditsGuard() {
  // Backspace belongs to the text fields while they have the focus.
  for (QLineEdit* edit : {Edit1, Edit2, edThema}) edit->installEventFilter(this);
}

bool TMoxtHilfeMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 || watched == Edit2 || watched == edThema) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      // Focus in sets the flag and focus out clears it, and back and forward follow the flag. This
      // way Backspace edits the text instead of leaving the page.
      oEditHasKeys = event->type() == QEvent::FocusIn;
      HistoryActionsUpdate();
    }
  } else if (watched == tvInhalt->viewport() && event->type() == QEvent::Leave) {
    StatusSet(u"Fertig");
  }
  // The event is never consumed here; the base class's result is returned, so the watched widgets
  // still get their events.
  return QMainWindow::eventFilter(watched, event);
}

void TMoxtHilfeMain::HistoryActionsUpdate() {
  const bool oKeysFree = !oEditHasKeys && !oFindShown;
  acHistoryBack->setEnabled(oKeysFree && obHistoryList.CanBack());
  acHistoryForward->setEnabled(oKeysFree && obHistoryList.CanForward());
}

bool TMoxtHilfeMain::StartUp(const QStringList& args) {
  // Without arguments, the user is asked for a file. Answering no, which quiet mode always does,
  // ends the program after CloseLater's delay.
  if (args.isEmpty()) {
    // Without a file chosen there is nothing to show: the program ends.
    if (!QuestionAsk(FromQ(QString::fromUtf8(
                         "Es wurde keine Hilfedatei als Programmparameter übergeben.\r\n\r\nUm das Programm zu "
                         "starten müssen Sie eine ZPX-Datei laden.\r\n\r\nWollen Sie nun eine ZPX-Datei auswählen?")),
                     u"Datei laden")) {
      CloseLater();
      return false;
    }
    FileOpenDialog(true);
    // CloseLater sets oClose when the dialog was cancelled, so the window is shown only when a
    // file was chosen.
    return !oClose;
  }
  // The second argument, when given, is the page to open. Quotes around either argument are
  // removed.
  const UString sPage = args.size() >= 2 ? Unquote(FromQ(args[1])) : UString();
  if (args[0] == "-p") return false;  // hidden, waiting for requests
  const UString sFile = Unquote(FromQ(args[0]));
  // A missing file is not reported; the window is then shown empty.
  if (FileExists(sFile)) LoadHelpFile(sFile, sPage, true);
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
  // The flag is cleared before draining, so a request that arrives while a page or a message box
  // is being shown posts a timer of its own.
  oRequestPosted = false;
  THelpRequest request;
  while (obRequests.Take(request)) PipeRequestShow(request);
}

void TMoxtHilfeMain::PipeRequestShow(const THelpRequest& request) {
  // 1. The help file, when another one is asked for and exists.
  const bool oShowStart = request.oOpenPage || request.sKeyword.empty();
  if (request.sHelpFile != obHelp.HelpFileName() && FileExists(request.sHelpFile)) {
    // When the file cannot be loaded, the request ends here.
    if (!LoadHelpFile(request.sHelpFile, request.sPage, oShowStart)) return;
  } else if (request.oOpenPage) {
    ShowPage(request.sPage.empty() ? obHelp.StartPage() : request.sPage);
  }
  // A page request ignores any keyword.
  if (request.oOpenPage) {
    BringToFront();
    return;
  }
  if (request.sKeyword.empty()) return;
  // 2. The keyword's page.
  UString sURL;
  if (obHelp.PageUrlByKeyword(request.sKeyword, sURL)) {
    ShowPage(sURL);
    KeywordNodeSelect(sURL);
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
  // A minimised window is restored first; raise and activate then bring it above the others.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMoxtHilfeMain::CloseLater() {
  oClose = true;
  // The close happens a second later, and only if oClose is still set then.
  QTimer::singleShot(1000, this, [this] {
    if (oClose) close();
  });
}

void TMoxtHilfeMain::FileOpenDialog(bool oAtStart) {
  QString file;
  // While the end signal is pending, no dialog opens, and the empty name counts as a cancel.
  if (!SignalEndRequested()) {
    PageLogWrite("box", u"Hilfedatei laden");
    file = QFileDialog::getOpenFileName(this, "Hilfedatei laden", QString(), "MOXT-Hilfedatei (*.zpx)");
  }
  // A chosen file that no longer exists is treated like a cancel.
  if (file.isEmpty() || !FileExists(FromQ(file))) {
    // At the start nothing is shown yet: no file, no program. Later the open file stays.
    if (oAtStart) CloseLater();
    return;
  }
  LoadHelpFile(FromQ(file), UString(), true);
}

void TMoxtHilfeMain::MessageShow(const UString& sText, const UString& sCaption, bool oError) {
  // The text is kept in sLastMessage in every mode, so it can be read even when no box opened.
  sLastMessage = sText;
  if (oQuiet || SignalEndRequested()) {
    StatusSet(sText);
    return;
  }
  PageLogWrite("box", sCaption);
  if (oError)
    QMessageBox::critical(this, ToQ(sCaption), ToQ(sText));
  else
    QMessageBox::information(this, ToQ(sCaption), ToQ(sText));
}

bool TMoxtHilfeMain::QuestionAsk(const UString& sText, const UString& sCaption) {
  sLastMessage = sText;
  if (oQuiet || SignalEndRequested()) return false;
  PageLogWrite("box", sCaption);
  return QMessageBox::question(this, ToQ(sCaption), ToQ(sText)) == QMessageBox::Yes;
}

void TMoxtHilfeMain::StatusSet(const UString& sText) {
  // While mhsCurrentStatus is mhsLoading, every status text is dropped.
  if (mhsCurrentStatus == mhsLoading) return;
  StatusLabel->setText(ToQ(sText));
}

UString TMoxtHilfeMain::StatusText() const { return FromQ(StatusLabel->text()); }

void TMoxtHilfeMain::PageLogWrite(const char* kind, const UString& sURL) {
  // An empty log name turns logging off. The file is opened and closed for each line, and a line
  // is skipped when the file cannot be opened.
  if (sPageLog.isEmpty()) return;
  QFile log(sPageLog);
  // Each line is the kind, a space and the URL in UTF-8.
  if (log.open(QIODevice::Append | QIODevice::Text))
    log.write(QByteArray(kind) + ' ' + QByteArray::fromStdString(UStringToUtf8(sURL)) + '\n');
}
