// The viewer control: what lies under the mouse, the cursor, hot-spot events, link clicks and
// the link action, file names of links, the hover timer, the automatic scrolling, drag and drop.
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "html/model/htmlsubs.h"
#include "html/model/urlsubs.h"
#include "html/viewer/htmlview.h"
#include "platform/rtl.h"
#include "html/viewer/measurecanvas.h"
#include "platform/gui/qtext.h"

namespace {

// The pointer must move more than this many pixels up or down from MiddleY before middle-button
// scrolling starts or keeps moving; a move of 21 pixels starts it.
constexpr int kMiddleScrollDeadZone = 20;  // pixels the pointer moves before middle-button scrolling starts
// A selection drag more than 15 pixels above the panel (Y < -15) or below the viewer's height
// scrolls 8 single steps per tick; nearer the edge it scrolls one step.
constexpr int kFastScrollMargin = 15;      // beyond this distance past the edge a drag scrolls 8 lines a step
constexpr int kFastScrollLines = 8;


// The file type a link's file name stands for, by its extension.
THtmlFileType FileTypeOf(const UString& Name) {
  // The extension counts only if its dot follows the last separator, so "dir.v1/readme" has none
  // and gives OtherType, as does a name with no dot.
  const std::size_t dot = Name.rfind(u'.');
  const std::size_t slash = Name.find_last_of(u"/\\");
  if (dot == UString::npos || (slash != UString::npos && dot < slash)) return OtherType;
  // The extension is lower-cased before comparing, so "PAGE.HTM" gives HTMLType.
  const UString ext = LowerCase(Name.substr(dot));
  if (ext == u".html" || ext == u".css" || ext == u".htm" || ext == u".php") return HTMLType;
  if (ext == u".gif" || ext == u".jpg" || ext == u".jpeg" || ext == u".png" || ext == u".bmp") return ImgType;
  if (ext == u".txt") return TextType;
  return OtherType;
}

// The folder of a file name or a file URL, with a trailing separator; empty without one.
UString FolderOfPath(UString Path) {
  if (LowerCase(Path.substr(0, 7)) == u"file://") Path.erase(0, 7);
  const std::size_t slash = Path.find_last_of(u"/\\");
  return slash == UString::npos ? UString() : Path.substr(0, slash + 1);
}

}  // namespace

// ---- Hit tests ---------------------------------------------------------------------------------

guResultType THtmlViewer::GetURL(int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg, TFormControlObj*& FormControl,
                                 UString& ATitle) {
  TMeasureCanvas canvas;
  FormControl = nullptr;
  // Y is a panel coordinate; adding YOff turns it into a document coordinate. FormControl is set
  // to nil first, so a caller never keeps a control from an earlier call.
  return FSectionList->GetURL(canvas.Get(), X, Y + FSectionList->YOff, UrlTarg, FormControl, ATitle);
}

// ---- File names of links -----------------------------------------------------------------------

UString THtmlViewer::HtmlExpandFilename(const UString& Filename) {
  const std::size_t proto = Filename.find(u"://");
  // A name with a scheme before "://" that is not a file URL comes back unchanged, and
  // OnFilenameExpanded is not raised. proto > 0 treats a bare "://x" as a file name.
  if (proto != UString::npos && proto > 0 && LowerCase(Filename).find(u"file://") == UString::npos) return Filename;
  UString result = ExpandDosFileName(Filename, FServerRoot);
  if (LowerCase(result.substr(0, 7)) == u"file://") result.erase(0, 7);
  for (char16_t& c : result)
    if (c == u'\\') c = u'/';
  // A relative name is taken from the folder of Base, else from that of the current file.
  const bool absolute = !result.empty() && result[0] == u'/';
  // A Base of "dospath", in any case, turns off both the folder prefix and the normalizing below.
  const bool dosPath = LowerCase(FBase) == u"dospath";
  // Appending "x" keeps a Base that ends with a separator whole: "/docs/" becomes "/docs/x" and
  // then "/docs/", just as "/docs/index.htm" gives "/docs/". With an empty Base the current file's
  // folder is used instead.
  if (!absolute && !dosPath) result = (FBase.empty() ? FolderOfPath(FCurrentFile) : FolderOfPath(FBase + u"x")) + result;
  // This resolves a name that is still relative against the process's current folder and folds "."
  // and ".." parts, so "/a/b/../c.htm" becomes "/a/c.htm".
  if (!dosPath && !result.empty()) result = QDir::cleanPath(QFileInfo(ToQ(result)).absoluteFilePath()).toStdU16String();
  // The host sees the finished name and may rewrite it in place.
  if (OnFilenameExpanded) OnFilenameExpanded(this, result);
  return result;
}

// ---- Link action -------------------------------------------------------------------------------

bool THtmlViewer::HotSpotClickHandled() {
  // handled starts False, so the viewer acts itself when no handler is set or the handler leaves
  // it unset.
  bool handled = false;
  if (OnHotSpotClick) OnHotSpotClick(this, FURL, handled);
  return handled;
}

void THtmlViewer::UrlAction() {
  // A handled click skips everything, including history and visited links.
  if (HotSpotClickHandled()) return;
  // The position is read before any scrolling, so history records where the user was.
  const int oldPos = GetPosition();
  const UString S = FURL;
  // 1. An anchor in this page.
  if (!S.empty() && S[0] == u'#') {
    // History and the visited list change only when the anchor is found; an unknown anchor leaves
    // both as they were.
    if (PositionTo(S)) {
      BumpHistory(FCurrentFile, FTitle, oldPos, nullptr, FCurrentFileType);
      AddVisitedLink(FCurrentFile + S);
    }
    return;
  }
  // 2. Another file, maybe with an anchor.
  const std::size_t hash = S.find(u'#');
  // For "page.htm#sec2", dest is "#sec2" and the name expanded is "page.htm"; without "#" dest is
  // empty.
  const UString dest = hash == UString::npos ? UString() : S.substr(hash);
  const UString name = HtmlExpandFilename(hash == UString::npos ? S : S.substr(0, hash));
  switch (FileTypeOf(name)) {
    case HTMLType:
      // The comparison is exact on the expanded name; the same file only scrolls and is never
      // reloaded.
      if (name == FCurrentFile) {
        if (PositionTo(dest)) {
          BumpHistory(FCurrentFile, FTitle, oldPos, nullptr, HTMLType);
          AddVisitedLink(name + dest);
        }
      } else {
        // When LoadFromFile raises, the next line is skipped and the link is not marked visited.
        LoadFromFile(name + dest);
        AddVisitedLink(name + dest);
      }
      break;
    // Text and image files are loaded without their anchor and are not added to the visited links.
    case TextType:
      LoadTextFile(name);
      break;
    case ImgType:
      LoadImageFile(name);
      break;
    case OtherType:
      break;
  }
}

// ---- Mouse -------------------------------------------------------------------------------------

void THtmlViewer::PanelMouseDown(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
  // The focus is taken first, so keys after a click go to the viewer.
  setFocus(Qt::MouseFocusReason);
  // This bit is set again only by FollowLink.
  SetViewerStateBit(vsHotSpotAction, false);
  // 1. Middle-button scroll mode ends with any press.
  if (HasState(vsMiddleScrollOn)) {
    SetViewerStateBit(vsMiddleScrollOn, false);
    SetViewerStateBit(vsMouseScrolling, false);
    AutoScrollTimer.stop();
    PaintPanel->setCursor(FCursor);
    return;
  }
  if (Button == Qt::MiddleButton && !(FOptions & HtOpt(htNoWheelMouse))) {
    SetViewerStateBit(vsMiddleScrollOn, true);
    // MiddleY is the reference for both the dead zone and the scrolling speed in AutoScrollStep.
    MiddleY = Y;
    PaintPanel->setCursor(Qt::SizeVerCursor);
    return;
  }
  if (Button != Qt::LeftButton) return;
  // 2. A left press starts a selection (or extends it with Shift).
  SetViewerStateBit(vsLeftButtonDown, true);
  bool hilite = true;
  // With htNoLinkHilite, a press on a link does not highlight.
  if (FOptions & HtOpt(htNoLinkHilite)) {
    std::unique_ptr<TUrlTarget> target;
    TFormControlObj* control = nullptr;
    UString title;
    hilite = !(GetURL(X, Y, target, control, title) & guUrl);
  }
  SetViewerStateBit(vsHiliting, hilite);
  TMeasureCanvas canvas;
  int xr = 0, yr = 0, caretHt = 0;
  bool inText = false;
  // FindCursor gives a display position, or a negative value when there is none; then the
  // selection is left alone.
  Sel1 = FSectionList->FindCursor(canvas.Get(), X, Y + FSectionList->YOff, xr, yr, caretHt, inText);
  if (Sel1 >= 0) {
    if (FSectionList->SelB != FSectionList->SelE || (Shift & Qt::ShiftModifier)) PaintPanel->update();
    // Shift selects from the caret to the click in order and leaves the caret where it is, so
    // repeated Shift-clicks share one anchor: caret 40 and a click at 10 give SelB 10 and SelE 40.
    if (Shift & Qt::ShiftModifier) {
      FSectionList->SelB = std::min(FCaretPos, Sel1);
      FSectionList->SelE = std::max(FCaretPos, Sel1);
    } else {
      FSectionList->SelB = FSectionList->SelE = Sel1;
      FCaretPos = Sel1;
    }
  }
  // This is paired with LButtonDown(false) in PanelMouseUp.
  FSectionList->LButtonDown(true);
}

void THtmlViewer::PanelMouseMove(Qt::MouseButtons Buttons, TShiftState Shift, int X, int Y) {
  // 1. Middle-button mode: moving far enough starts the scrolling.
  if (HasState(vsMiddleScrollOn)) {
    // Middle-button mode only arms the timer; AutoScrollStep does the scrolling.
    if (!HasState(vsMouseScrolling) && std::abs(Y - MiddleY) > kMiddleScrollDeadZone) {
      SetViewerStateBit(vsMouseScrolling, true);
      AutoScrollTimer.start();
    }
    return;
  }
  // 2. What lies under the pointer.
  Qt::CursorShape cursor = Qt::ArrowCursor;
  bool hand = false;
  UString url, target;
  // The title is cleared here, so GetURL refills it for whatever now lies under the pointer.
  FTitleAttr.clear();
  std::unique_ptr<TUrlTarget> urlTarg;
  TFormControlObj* control = nullptr;
  const guResultType r = GetURL(X, Y, urlTarg, control, FTitleAttr);
  if ((r & guUrl) && urlTarg) {
    hand = true;
    url = urlTarg->URL;
    target = urlTarg->Target;
    FLinkAttributes.SetText(urlTarg->Attr);
    FLinkText = GetTextByIndices(urlTarg->GetStart(), urlTarg->GetLast());
  }
  if (r & guControl) hand = true;
  TObject* obj = nullptr;
  int ix = 0, iy = 0;
  // Objects are hit-tested only while a host image event is set; over an object the text cursor is
  // not chosen.
  if ((OnImageClick || OnImageOver) && FSectionList->PtInObject(X, Y + FSectionList->YOff, obj, ix, iy)) {
    if (OnImageOver) OnImageOver(this, obj, Shift, ix, iy);
  } else if (!hand) {
    TMeasureCanvas canvas;
    int xr = 0, yr = 0, caretHt = 0;
    bool inText = false;
    if (FSectionList->FindCursor(canvas.Get(), X, Y + FSectionList->YOff, xr, yr, caretHt, inText) >= 0 && inText)
      cursor = FCursor;
  }
  // A link or a form control overrides the text and arrow cursors.
  if (hand) cursor = Qt::PointingHandCursor;
  PaintPanel->setCursor(cursor);
  // The hover timer runs while the pointer is over a link, a control or an active image, so that
  // HoverTimerTick can clear them once the pointer leaves.
  if (hand || FSectionList->ActiveImage)
    HTMLTimer.start();
  else
    HTMLTimer.stop();
  // 3. The link under the pointer changed.
  if (url != FURL || target != FTarget) {
    FURL = url;
    FTarget = target;
    if (OnHotSpotCovered) OnHotSpotCovered(this, url);
  }
  // 4. Dragging a selection.
  if (Buttons & Qt::LeftButton) {
    // A left drag at or past the top (Y <= 0) or the viewer's height starts the automatic
    // scrolling.
    if (!HasState(vsMouseScrolling) && (Y <= 0 || Y >= height())) {
      SetViewerStateBit(vsMouseScrolling, true);
      AutoScrollTimer.start();
    }
    if (!FNoSelect) ExtendSelectionTo(X, Y);
  }
}

void THtmlViewer::PanelMouseUp(Qt::MouseButton Button, TShiftState Shift, int X, int Y) {
  // 1. Middle-button mode: a click without movement keeps it.
  if (HasState(vsMiddleScrollOn)) {
    // Releasing the middle button at exactly the press height keeps the mode: press and release at
    // Y 100 keep it, a release at 101 ends it.
    if (!(Button == Qt::MiddleButton && Y == MiddleY)) {
      SetViewerStateBit(vsMiddleScrollOn, false);
      SetViewerStateBit(vsMouseScrolling, false);
      AutoScrollTimer.stop();
      PaintPanel->setCursor(FCursor);
    }
    return;
  }
  // 2. Images and the right click.
  TObject* obj = nullptr;
  int ix = 0, iy = 0;
  bool found = false;
  if (OnImageClick || OnRightClick) {
    found = FSectionList->PtInObject(X, Y + FSectionList->YOff, obj, ix, iy);
    // OnImageClick is raised for any button over an object.
    if (found && OnImageClick) OnImageClick(this, obj, Button, Shift, ix, iy);
  }
  if (Button == Qt::RightButton && OnRightClick) {
    TRightClickParameters params;
    if (found) {
      // Image stays nil for an object that is not a TImageObj, but ImageX and ImageY are still
      // filled.
      params.Image = dynamic_cast<TImageObj*>(obj);
      params.ImageX = ix;
      params.ImageY = iy;
    }
    std::unique_ptr<TUrlTarget> target;
    TFormControlObj* control = nullptr;
    UString title;
    if ((GetURL(X, Y, target, control, title) & guUrl) && target) {
      params.URL = target->URL;
      params.Target = target->Target;
    }
    UString word;
    int endPos = 0, startPos = 0;
    if (GetWordAtCursor(X, Y, word, endPos, startPos)) params.ClickWord = word;
    // The hover timer is paused while the host handles the click and restarted even when the
    // handler raises.
    HTMLTimer.stop();
    try {
      OnRightClick(this, params);
    } catch (...) {
      HTMLTimer.start();
      throw;
    }
    HTMLTimer.start();
  }
  // A Shift release keeps the selection made by the press and follows no link.
  if (Button != Qt::LeftButton || (Shift & Qt::ShiftModifier)) return;
  // 3. The left button ends the selection; a click without one follows the link.
  SetViewerStateBit(vsMouseScrolling, false);
  AutoScrollTimer.stop();
  // The selection is extended to the release point before the drag state is cleared.
  ExtendSelectionTo(X, Y);
  SetViewerStateBit(vsHiliting, false);
  FSectionList->LButtonDown(false);
  const bool wasDown = HasState(vsLeftButtonDown);
  SetViewerStateBit(vsLeftButtonDown, false);
  // A link is followed only when the press began in the document and no text was selected, so a
  // drag that selected text follows nothing.
  if (!wasDown || FSectionList->SelB < FSectionList->SelE) return;
  std::unique_ptr<TUrlTarget> target;
  TFormControlObj* control = nullptr;
  UString title;
  const guResultType r = GetURL(X, Y, target, control, title);
  if (r & guControl) {
    // Image buttons get ImageClick here; other controls handle their own clicks.
    if (auto* imageButton = dynamic_cast<TImageFormControlObj*>(control)) imageButton->ImageClick();
  } else if ((r & guUrl) && target) {
    // The focus comes first; FocusLinkOf holds NoJump so that ControlEnter does not scroll.
    FocusLinkOf(target->ID);
    FollowLink(*target);
  }
}

void THtmlViewer::FollowLink(const TUrlTarget& Target) {
  // These are the same fields a hover fills, so OnHotSpotClick and UrlAction see this link.
  FURL = Target.URL;
  FTarget = Target.Target;
  FLinkAttributes.SetText(Target.Attr);
  FLinkText = GetTextByIndices(Target.GetStart(), Target.GetLast());
  SetViewerStateBit(vsHotSpotAction, true);
  UrlAction();
}

void THtmlViewer::FocusLinkOf(int LinkID) {
  for (int i = 0; i < LinkList()->Count(); ++i) {
    auto* link = static_cast<TFontObj*>(LinkList()->Get(i));
    // The search stops at the first link with this ID that has a tab stop, whether or not it gets
    // the focus.
    if (link->UrlTarget->ID != LinkID || !link->TabControl) continue;
    ThtTabcontrol* stop = link->TabControl;
    // The focus goes only to a stop that has a parent, is enabled and is visible in the window.
    if (stop->parentWidget() && stop->isEnabled() && stop->isVisibleTo(window())) {
      // NoJump makes ControlEnter return early for this link while it takes the focus.
      NoJump = true;
      stop->setFocus(Qt::MouseFocusReason);
      NoJump = false;
    }
    return;
  }
}

void THtmlViewer::HoverTimerTick(bool Outside) {
  // Ticks while the pointer is still over the document do nothing.
  if (!Outside) return;
  FSectionList->CancelActives();
  HTMLTimer.stop();
  // Hosts hear of the cleared link only when one was being shown.
  if (!FURL.empty()) {
    FURL.clear();
    FTarget.clear();
    if (OnHotSpotCovered) OnHotSpotCovered(this, UString());
  }
}

bool THtmlViewer::AutoScrollStep(int X, int Y) {
  const bool dragging = HasState(vsMouseScrolling) && HasState(vsLeftButtonDown) && (Y <= 0 || Y > height());
  const bool middle = HasState(vsMiddleScrollOn) && std::abs(Y - MiddleY) > kMiddleScrollDeadZone;
  // Neither condition holds: the scrolling ends but middle-button mode stays, with its cursor, and
  // False ends the loop.
  if (!dragging && !middle) {
    SetViewerStateBit(vsMouseScrolling, false);
    if (HasState(vsMiddleScrollOn)) PaintPanel->setCursor(Qt::SizeVerCursor);
    return false;
  }
  const int small = VScrollBar->singleStep();
  int pos = VScrollBar->value();
  if (dragging) {
    // With a single step of 16: Y -20 scrolls by -128, Y -5 by -16, and a Y of height() + 3 by
    // +16.
    if (Y < -kFastScrollMargin)
      pos -= kFastScrollLines * small;
    else if (Y <= 0)
      pos -= small;
    else if (Y > height() + kFastScrollMargin)
      pos += kFastScrollLines * small;
    else
      pos += small;
  } else {
    // 16 pixels are taken off the distance, then a quarter is scrolled; d 40 gives +6 and d -40
    // gives -6 per tick. Past the dead zone d 21 still gives 1.
    int d = Y - MiddleY;
    if (d > 0) {
      d -= 16;
      PaintPanel->setCursor(Qt::SizeVerCursor);
    } else {
      d += 16;
      PaintPanel->setCursor(Qt::UpArrowCursor);
    }
    pos += d / 4;
  }
  ScrollTo(pos);
  // The selection is extended at the same pointer position after the scroll, so it follows the
  // text that scrolls in.
  ExtendSelectionTo(X, Y);
  return true;
}

// ---- Drag and drop -----------------------------------------------------------------------------

void THtmlViewer::SetOnDragDrop(const TDragDropEvent& Handler) {
  FOnDragDrop = Handler;
  // The panel accepts drops while either handler is set; clearing both stops it.
  PaintPanel->setAcceptDrops(FOnDragDrop || FOnDragOver);
}

void THtmlViewer::SetOnDragOver(const TDragOverEvent& Handler) {
  FOnDragOver = Handler;
  PaintPanel->setAcceptDrops(FOnDragDrop || FOnDragOver);
}

namespace {

// The host's answer for something dragged over the document: without OnDragOver a drop is
// taken when OnDragDrop is there.
bool AskDragOver(THtmlViewer& Viewer, const QMimeData* Source, QPoint At, TDragState State) {
  // The default answer is whether OnDragDrop is set; OnDragOver may overrule it either way.
  bool accept = static_cast<bool>(Viewer.OnDragDrop());
  if (Viewer.OnDragOver()) Viewer.OnDragOver()(&Viewer, Source, At.x(), At.y(), State, accept);
  return accept;
}

}  // namespace

void TPaintPanel::dragEnterEvent(QDragEnterEvent* Event) {
  if (AskDragOver(*FViewer, Event->mimeData(), Event->position().toPoint(), dsDragEnter))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TPaintPanel::dragMoveEvent(QDragMoveEvent* Event) {
  if (AskDragOver(*FViewer, Event->mimeData(), Event->position().toPoint(), dsDragMove))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TPaintPanel::dragLeaveEvent(QDragLeaveEvent* Event) {
  // A leave event carries no data or position: the position comes from the global cursor, Source
  // is nil, and the host's Accept is ignored.
  if (FViewer->OnDragOver()) {
    bool accept = false;
    const QPoint at = mapFromGlobal(QCursor::pos());
    FViewer->OnDragOver()(FViewer, nullptr, at.x(), at.y(), dsDragLeave, accept);
  }
  Event->accept();
}

void TPaintPanel::dropEvent(QDropEvent* Event) {
  // Without OnDragDrop a drop is refused even when OnDragOver accepted the drag.
  if (!FViewer->OnDragDrop()) {
    Event->ignore();
    return;
  }
  const QPoint at = Event->position().toPoint();
  // X and Y are panel coordinates, not document ones: no scroll offset is added.
  FViewer->OnDragDrop()(FViewer, Event->mimeData(), at.x(), at.y());
  Event->acceptProposedAction();
}
