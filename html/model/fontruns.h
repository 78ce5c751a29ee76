// Font runs of a text section: where the font changes inside the text of a
// section, a run tells which font holds from its position on, and, inside a
// link, which link it belongs to and the four fonts of the link's states. The
// section's run list answers which font holds at a position and for how many
// characters.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "html/model/htmlbase.h"
#include "html/model/stylefonts.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

class TSection;
class TSectionList;
class TFontObj;

// The keyboard's way to a link: a focusable widget of no size, parked on the
// paint panel out of sight, that stands for one link in the focus chain among
// the form fields. While it has the focus the link is framed; Enter follows
// it.
class ThtTabcontrol : public QWidget, public TObject {
 public:
  // The tab stop of the link whose first run is ALink.
  ThtTabcontrol(TSectionList *ARoot, TFontObj *ALink);

  TFontObj *Link;
  // The form fields read before the link: its place among them in document order.
  int FieldsBefore;

 protected:
  void focusInEvent(QFocusEvent *Event) override;
  void focusOutEvent(QFocusEvent *Event) override;
  void keyPressEvent(QKeyEvent *Event) override;

 private:
  TSectionList *Root;
};

// One font run. Runs inside a link are also entered in the document's LinkList.
class TFontObj : public TFontObjBase {
 public:
  // Takes F; the run starts at Position of ASection with an empty link target.
  TFontObj(TSection *ASection, int Position, std::unique_ptr<TMyFont> F);
  // The run of a printing copy: position, script and font of T2, its link
  // target, and a link always in the normal state; title and link-state fonts
  // are not copied.
  TFontObj(TSection *ASection, const TFontObj &T2);
  ~TFontObj() override;
  TFontObj(const TFontObj &) = delete;
  TFontObj &operator=(const TFontObj &) = delete;

  void ReplaceFont(std::unique_ptr<TMyFont> F);
  // Gives TheFont the face, size, style, colours and character set of FI
  // (letter spacing stays), measures it again and recomputes the cached
  // metrics.
  void ConvertFont(const ThtFontInfo &FI);
  // Copies the metrics of TheFont into the run's fields.
  void FontChanged();
  // The run's line height; Desc gets its descent.
  int GetHeight(int &Desc) const;
  void CreateFIArray();

  bool Visited() const { return FVisited; }
  bool Hover() const { return FHover; }
  // Changing a state shows the link font of the new state. A run without link
  // fonts only keeps the flag.
  void SetVisited(bool Value);
  void SetHover(bool Value);
  // The link's address; empty outside links.
  UString GetURL() const;
  UString URL() const { return GetURL(); }
  // Hover on this run and on its neighbours in List (the document's LinkList)
  // that belong to the same link, so that a link split by font changes lights
  // up as a whole.
  void SetLinkHover(TList &List, bool Value);
  // Document Y of the top of the line holding the run's first character; 0
  // before the layout.
  int YPosition() const;

  TSection *Section;
  bool FVisited = false;
  bool FHover = false;
  UString Title;  // the tool tip of the run's text
  int Pos;        // first character of the run in the section's buffer
  std::unique_ptr<TMyFont> TheFont;
  // Only for runs inside a link: 0 normal, 1 visited, 2 hovered, 3 visited and
  // hovered.
  std::unique_ptr<TFontInfoArray> FIArray;
  int FontHeight = 0;  // tmHeight + tmExternalLeading
  int tmHeight = 0;
  int tmMaxCharWidth = 0;
  int Overhang = 0;  // extra width of italic text
  int Descent = 0;
  AlignmentType SScript = ANone;  // ANone, ASub or ASuper
  // The run has been entered in the document's LinkList once (it may have left it since).
  bool EnteredLinkList = false;
  // The link's tab stop, owned; only on the first run of a link on screen.
  QPointer<ThtTabcontrol> TabControl;

 private:
  void ShowLinkState();
};

// The runs of one section in ascending Pos; the first starts at 0. Owns its
// runs.
class TFontList : public TFreeList {
 public:
  TFontList() = default;
  // The runs of a printing copy of T2's section.
  TFontList(TSection *ASection, const TFontList &T2);

  TFontObj *Items(int Index) const { return static_cast<TFontObj *>(static_cast<TObject *>(Get(Index))); }
  // Takes the run and appends it.
  int Add(std::unique_ptr<TFontObj> Run);

  // The font of the run holding Posn; OHang gets that run's overhang.
  TMyFont *GetFontAt(int Posn, int &OHang) const;
  // How many characters from Posn on keep the font; Leng is the section's
  // length.
  int GetFontCountAt(int Posn, int Leng) const;
  // The run holding Posn and its index.
  TFontObj *GetFontObjAt(int Posn, int &Index) const;
  // Repairs the positions after the character at N was deleted. A run that ends
  // up on the position of the next run is deleted and leaves the root's
  // LinkList (ParentSectionList may be nil).
  void Decrement(int N, TSectionList *ParentSectionList);
  // The same for many characters at once: every run moves to NewPos(its position), which keeps
  // the order, and the runs left without characters go, all in one pass.
  void Renumber(const std::function<int(int)> &NewPos, TSectionList *ParentSectionList);
};
