// The main window of the help viewer MOXTHilfe: the contents, index and favourites panes on
// the left, the page on the right, a tool bar and a status line. The help file, its lists
// and lookups live in THelpDocument; page history and link rules in helphistory.h; requests
// in helprequest.h. The window binds them to widgets.
//
// hilfefenster.cpp           form, actions, start-up, help requests, bringing the window to the front
// hilfefensterseiten.cpp     page display, resources, links, history
// hilfefensterinhalt.cpp     contents tree, index and title search
// hilfefensterfavoriten.cpp  favourites
// hilfefenstersuche.cpp      find in page
#pragma once

#include <QMainWindow>
#include <memory>

#include "helpviewer/app/helphistory.h"
#include "helpviewer/favoriten.h"
#include "helpviewer/helpdocument.h"
#include "helpviewer/helprequest.h"

class QAction;
class QDialog;
class QCheckBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QListWidget;
class QTabWidget;
class QTemporaryDir;
class QTreeWidget;
class QTreeWidgetItem;
class TQVTNamedPipeServer;
class TSVGHelperImageList;
class THelpBrowser;

enum TMoxtHilfeStatus { mhsFinish, mhsLoading };

class TMoxtHilfeMain : public QMainWindow {
 public:
  // Messages are shown in boxes unless oQuiet (tests); they go to the status line then.
  explicit TMoxtHilfeMain(bool oQuiet = false);
  ~TMoxtHilfeMain() override;

  // Start-up by command line: "-p" waits for requests; a file (and a page) is opened. False
  // when the window is not to be shown (no parameter and the user chose no file).
  bool StartUp(const QStringList& args);
  // Opens the pipe server under HelpPipeName(). False when it cannot be opened.
  bool PipeOpen(const UString& sPipeName);

  // Part of the help file (helpviewer/helpfile.h), with the window's side. A file that exists
  // but is no usable help file is reported in a message and in the status line, and the
  // window stays open, empty, for another file.
  bool LoadHelpFile(const UString& sFile, const UString& sPage, bool oShowPage);
  // Shows the page of sURL (an anchor, a page, or both). False when the help file has no
  // such page: an error page is shown then.
  bool ShowPage(const UString& sURL);
  void HistoryGoto(int i);
  void HistoryBack();
  void HistoryForward();
  void Reload();
  // A click on a link.
  void LinkClick(const UString& sSRC);
  // Handles every waiting help request, oldest first.
  void PipeRequestsHandle();

  THelpDocument& HelpFile() { return obHelp; }
  THelpBrowser* Browser() const { return FBrowser; }
  THistoryList& History() { return obHistoryList; }
  const UString& CurrentPage() const { return sCurrentPage; }
  const UString& CurrentThema() const { return sCurrentThema; }
  UString StatusText() const;
  const UString& LastMessage() const { return sLastMessage; }
  QTreeWidget* ContentsTree() const { return tvInhalt; }
  QListWidget* IndexList() const { return lbIndex; }
  QLineEdit* IndexEdit() const { return Edit2; }
  QLineEdit* SearchEdit() const { return Edit1; }
  QListWidget* SearchList() const { return lbSearch; }
  QListWidget* FavoritesList() const { return lbFavoriten; }
  QLineEdit* ThemaEdit() const { return edThema; }
  QAction* BackAction() const { return acHistoryBack; }
  QAction* ForwardAction() const { return acHistoryForward; }

  // Contents tree (hilfefensterinhalt.cpp): a click on a node, its context menu.
  void ContentsOpen(QTreeWidgetItem* item);
  void ContentsExpandAll(bool oExpand);
  // Title search: the titles that contain the search edit's text into lbSearch.
  void SearchRun();
  // The selected entry of the index or the search results.
  void IndexShowSelected();
  void SearchShowSelected();

  // Favourites (hilfefensterfavoriten.cpp). The file; empty switches them off.
  void SetFavoritenDatei(const UString& sFile) { obFavoriten.sFavoritenDatei = sFile; }
  const UString& FavoritenDatei() const { return obFavoriten.sFavoritenDatei; }
  void FavoritesLoad();
  void FavoriteAddClick();
  void FavoriteRemoveClick();
  void FavoriteShowClick();

  // Find in page (hilfefenstersuche.cpp): the next occurrence of sText; a message when
  // there is none. False when nothing was found.
  bool FindInPage(const UString& sText, bool oMatchCase, bool oDown);
  bool CloseRequested() const { return oClose; }

  // Every page shown or refused is appended to this file as a line "shown <URL>" or
  // "error <URL>", and every message box or open dialog as "box <caption>" as it opens
  // (for checks of a running viewer; empty: none).
  void SetPageLog(const QString& sFile) { sPageLog = sFile; }

  // Request handling of the pipe (on the GUI thread).
  void PipeReceive(const void* pData, Cardinal uiLength, void* pReply, Cardinal uiBufferLen, Cardinal& uiReplyLen);

 private:
  // Form (hilfefenster.cpp).
  void FormBuild();
  QWidget* IndexTabBuild();
  QWidget* SearchTabBuild();
  QWidget* FavoritesTabBuild();
  void ActionsBuild();
  void ContextMenusBuild();
  void TextEditsGuard();
  // Back and forward are enabled exactly when the history has an entry that way, and
  // disabled while a text field (oEditHasKeys) or the find dialog (oFindShown) has the keys.
  void HistoryActionsUpdate();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void PipeRequestShow(const THelpRequest& request);
  void BringToFront();
  void MessageShow(const UString& sText, const UString& sCaption, bool oError);
  bool QuestionAsk(const UString& sText, const UString& sCaption);
  void StatusSet(const UString& sText);
  // The open dialog; at the start, cancelling it ends the program.
  void FileOpenDialog(bool oAtStart);
  void CloseLater();
  void PageLogWrite(const char* kind, const UString& sURL);

  // Pages (hilfefensterseiten.cpp).
  void BrowserWire();
  void BrowserHistoryChange();
  void BrowserProgress(int iStage, int iPercent);
  void SetDocumentCaption(const UString& sTitle);
  void UpdateReloadAction();
  void ImagePageShow(const UString& sSRC);
  TMemoryStream* ResourceRequest(const UString& sSRC);
  std::unique_ptr<TMemoryStream> ShownStreamCopy() const;
  void HelpFileClear();
  UString StyleSheetFile(const UString& sSRC);

  // Contents, index and search (hilfefensterinhalt.cpp).
  void ContentsFill();
  void ContentsWire();
  void ContentsHover(QTreeWidgetItem* item);
  void IndexFill();
  void SelectNodeByUrl(const UString& sURL);
  // The contents node of a keyword's page, found without the URL's anchor, selected and
  // expanded one level.
  void KeywordNodeSelect(const UString& sURL);
  void IndexOpen(const UString& sName);
  void IndexFilter(const QString& text);
  QTreeWidgetItem* ItemOfPageUrl(const UString& sURL) const;

  // Find in page (hilfefenstersuche.cpp).
  void FindDialogBuild();
  void FindDialogShow();

  THelpDocument obHelp;
  THistoryList obHistoryList;
  TSrcStreamList obStreamList;
  THelpRequestQueue obRequests;
  TFavoriten obFavoriten;
  std::unique_ptr<TQVTNamedPipeServer> obNamedPipeServer;
  std::unique_ptr<TSVGHelperImageList> obPrgImageList;
  std::unique_ptr<QTemporaryDir> obStyleDir;
  UString sCurrentPage, sCurrentThema, sLastMessage;
  TMoxtHilfeStatus mhsCurrentStatus = mhsFinish;
  QString sPageLog;
  bool oQuiet;
  bool oClose = false;
  bool oRequestPosted = false;
  bool oCollapsed = false;                    // a node was just collapsed
  bool oEditHasKeys = false;                  // a text field has the focus
  bool oFindShown = false;                    // the find dialog is open
  QTreeWidgetItem* obSelectedNode = nullptr;  // the node whose page was opened last

  THelpBrowser* FBrowser = nullptr;
  QTabWidget* pcTabs = nullptr;
  QTreeWidget* tvInhalt = nullptr;
  QListWidget* lbIndex = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QListWidget* lbSearch = nullptr;
  QListWidget* lbFavoriten = nullptr;
  QLineEdit* edThema = nullptr;
  QDialog* FindDialog1 = nullptr;
  QLineEdit* FindText = nullptr;
  QCheckBox* FindMatchCase = nullptr;
  QRadioButton* FindDown = nullptr;
  QLabel* StatusLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;  // in the status line while the viewer reads a page
  QWidget* LeftPanel = nullptr;
  QAction* acLoadFile = nullptr;
  QAction* acHistoryBack = nullptr;
  QAction* acHistoryForward = nullptr;
  QAction* acReload = nullptr;
  QAction* acFind = nullptr;
  QAction* acPrint = nullptr;
  QAction* acPrintPreview = nullptr;
  QAction* acShowFile = nullptr;
  QAction* acInhaltFullExpand = nullptr;
  QAction* acInhaltFullClose = nullptr;
  QAction* acShowHideMenu = nullptr;
  QAction* acCopyText = nullptr;
};
