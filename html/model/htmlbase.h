// The small classes the document model rests on: the owning list, the contract every layout
// element fulfils (paragraph, block, table, rule, page break), the object placed in running
// text (image, panel), the index of ids and anchor names, the parsed attributes of one tag,
// the reader's text buffers with source indices, the link being built, and the two abstract
// viewer classes through which the model reaches the control that shows it.
//
// Canvases are QPainter (nil where a caller has none); rectangles are QRect read by their
// edges: QRect(x, y, w, h) runs from x to x + w and from y to y + h. GUI thread only.
#pragma once

#include <QPainter>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "html/model/htmlbasesymbols.h"
#include "html/model/styleprops.h"
#include "html/model/stylevalues.h"
#include "platform/classes.h"
#include "platform/ustring.h"

// Classes of the layout elements built on top of these.
class TBlock;
class TSectionList;
class TIndentManager;
class TFormControlObj;
class TUrlTarget;

using TShiftState = Qt::KeyboardModifiers;

// ---- Owning list ----------------------------------------------------------------------------

// A list that frees an item (a TObject) whenever the list deletes it: Delete, Remove, Clear,
// SetCount and destruction. Extract hands the item back without freeing it.
class TFreeList : public TList {
 public:
  TFreeList() = default;
  ~TFreeList() override;
  TFreeList(const TFreeList&) = delete;
  TFreeList& operator=(const TFreeList&) = delete;

 protected:
  void Notify(void* item, TListNotification action) override;
};

// ---- Layout elements ------------------------------------------------------------------------

// Anything an id can name.
class TIDObject : public TObject {
 public:
  // Document Y of the thing.
  virtual int GetYPosition() = 0;
  int YPosition() { return GetYPosition(); }
};

class TBlockBase;
class TSectionBaseList;

// Which of UrlTarg, FormControl and ATitle a hit test filled.
enum guResult : unsigned { guUrl = 1, guControl = 2, guTitle = 4 };
using guResultType = unsigned;

// The base of every layout element. The defaults below make an element that occupies
// SectionHeight pixels of the flow, paints nothing and answers every query with "none".
class TSectionBase : public TIDObject {
 public:
  // ContentTop starts at 999999999, so that an element never laid out sorts after all others.
  TSectionBase(TSectionBaseList* AMasterList, TPropDisplay ADisplay);
  TSectionBase(TSectionBaseList* AMasterList, const TProperties& AProp);
  TSectionBase(const TSectionBase&) = delete;
  TSectionBase& operator=(const TSectionBase&) = delete;

  // The element of a printing copy of the document, belonging to AMasterList: Display,
  // SectionHeight and ZIndex of this element; layout results are not copied.
  virtual std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const;

  int GetYPosition() override { return ContentTop; }
  virtual bool CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y);
  // Paints inside ARect (screen coordinates) and returns the Y below the element.
  virtual int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef);
  // Lays the element out at (X, Y) in a column AWidth wide; advances Curs past its
  // characters, reports the widest line in MaxWidth and returns the height it adds.
  virtual int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                        TIndentManager* IMgr, int& MaxWidth, int& Curs);
  virtual int FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext);
  virtual int FindDocPos(int SourcePos, bool Prev);
  virtual int FindSourcePos(int DocPos);
  virtual int FindString(int From, const UString& ToFind, bool MatchCase);
  virtual int FindStringR(int From, const UString& ToFind, bool MatchCase);
  virtual bool GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj);
  // A hit hands the caller a new link target in UrlTarg.
  virtual guResultType GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                              TFormControlObj*& FormControl, UString& ATitle);
  virtual bool PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY);
  // Enters the element in the root's position list.
  virtual void AddSectionsToList();
  virtual void CopyToClipboard();
  virtual void MinMaxWidth(QPainter* Canvas, int& Min, int& Max);

  TPropDisplay GetDisplay() const { return FDisplay; }
  void SetDisplay(TPropDisplay Value) { FDisplay = Value; }
  TBlockBase* GetMyBlock() const { return FMyBlock; }
  void SetMyBlock(TBlockBase* Value) { FMyBlock = Value; }
  TSectionBaseList* GetParentSectionList() const { return FParentSectionList; }
  void SetParent(TSectionBaseList* List) { FParentSectionList = List; }

  int SectionHeight = 0;  // height the element adds to the flow
  int DrawHeight = 0;     // height it paints (floats may hang below)
  int StartCurs = 0;      // cursor position of its first character
  int Len = 0;            // cursor positions it spans
  int ZIndex = 0;
  int ContentTop = 0, ContentBot = 0, ContentLeft = 0;
  int DrawTop = 0, DrawBot = 0;
  int YDraw = 0;  // Y at which layout placed it

 protected:
  // For CreateCopy of derived classes: Display, SectionHeight and ZIndex of T.
  TSectionBase(TSectionBaseList* AMasterList, const TSectionBase& T);

  TPropDisplay FDisplay = pdUnassigned;
  TBlockBase* FMyBlock = nullptr;
  TSectionBaseList* FParentSectionList = nullptr;
};

// The declared type of MyBlock and the base of the CSS blocks.
class TBlockBase : public TSectionBase {
 public:
  using TSectionBase::TSectionBase;
};

// The base of the text section, the table, the horizontal rule and the page break: it reads
// MyBlock as a TBlock and ParentSectionList as the document root.
class TSectionSubsBase : public TSectionBase {
 public:
  using TSectionBase::TSectionBase;
  template <class B = TBlock>
  B* GetMyBlock() const {
    return static_cast<B*>(FMyBlock);
  }
  template <class L = TSectionList>
  L* GetParentSectionList() const {
    return static_cast<L*>(FParentSectionList);
  }
};

// The base of a font run: the link the run belongs to (owned; nil outside links).
class TFontObjBase : public TObject {
 public:
  std::unique_ptr<TUrlTarget> UrlTarget;
};

// The index of the first item whose Pos is not below Posn, or Count() when there is none;
// the list's items must stand in ascending Pos (font runs, pictures of a section).
template <class List>
int FirstPosAtOrAfter(const List& list, int Posn) {
  int lo = 0, hi = list.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (list.Items(mid)->Pos < Posn)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// An owning list of layout elements.
class TSectionBaseList : public TFreeList {
 public:
  TSectionBase* Items(int Index) const { return static_cast<TSectionBase*>(Get(Index)); }
  // Nothing here; the document root keeps its position list.
  virtual void AddSectionToPositions(TSectionBase* Section) {}
  // The first element that can place the cursor decides; False when none can.
  virtual bool CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y);
  // The first answer of 0 or more, asking from the last element with Prev, else from the
  // first; -1 when none answers.
  virtual int FindDocPos(int SourcePos, bool Prev);
};

// Text alignment of sections and blocks.
enum JustifyType { NoJustify, Left, Centered, Right, FullJustify };

// ---- Objects in text ------------------------------------------------------------------------

// An image or panel placed at one character position of a text section. HorzAlign ALeft or
// ARight makes it a float.
class TFloatingObj : public TIDObject {
 public:
  int GetYPosition() override { return DrawYY; }
  // Sizes the object against the available room and the font run FO it sits in.
  virtual void DrawLogic(TSectionList* SectionList, QPainter* Canvas, TFontObjBase* FO, int AvailableWidth,
                         int AvailableHeight) = 0;
  // Applies the element's CSS: alignment, float, title, margins, borders and size.
  void ProcessProperties(const TProperties& Prop);
  // FAltW := Value without trailing CR and LF; FAlt := that in the code page.
  void SetAlt(int CodePage, const UString& Value);
  const UString& GetAltW() const { return FAltW; }

  int Pos = 0;  // character index in its section
  int ImageHeight = 0, ImageWidth = 0;
  AlignmentType VertAlign = ANone;
  AlignmentType HorzAlign = ANone;
  int Indent = 0;  // X of a float relative to the left edge (set by the indent manager)
  int HSpaceL = 0, HSpaceR = 0, VSpaceT = 0, VSpaceB = 0;  // margins plus border widths
  int SpecWidth = 0, SpecHeight = 0;  // -1 for auto
  bool PercentWidth = false, PercentHeight = false;
  UString ImageTitle;
  RawBytes FAlt;  // ALT text in the document's code page
  UString FAltW;  // ALT text
  bool ImageKnown = false;
  int DrawYY = 0, DrawXX = 0;
  bool NoBorder = false;
  int BorderSize = 0;

 protected:
  // For the printing copy: ALT texts, size, border, indent, alignment, spacing and Pos of T.
  void CreateCopy(const TFloatingObj& T);
};

// An id that names a character position (an anchor inside text).
class TChPosObj : public TIDObject {
 public:
  // Y of the cursor position that belongs to the source position; 0 when it has none.
  int GetYPosition() override;
  int FChPos = 0;                      // source position
  TSectionBaseList* FList = nullptr;  // the document root
};

// The document's index of ids and anchor names (case ignored, sorted), each with the object
// it names. Owns the TChPosObj objects it holds; everything else is only named here.
class TIDNameList : public TStringList {
 public:
  explicit TIDNameList(TSectionBaseList* List);
  ~TIDNameList() override;
  // The latest registration of a name wins: an entry of the same name goes first.
  int AddObject(const UString& S, TObject* AObject) override;
  void AddChPosObject(const UString& S, int Pos);
  void Clear() override;

  TSectionBaseList* OwnerList;
};

// ---- Attributes -----------------------------------------------------------------------------

// One attribute of a tag as the reader read it.
class TAttribute : public TObject {
 public:
  TAttribute(Symb ASym, int AValue, const UString& NameStr, const UString& ValueStr, int ACodePage);
  Symb Which;
  UString WhichName;  // the name as written
  int Value;          // the value when the text is a number
  bool Percent = false;
  UString Name;  // the value text
  int CodePage;
};

// The attributes of one tag, owned.
class TAttributeList : public TFreeList {
 public:
  TAttribute* Items(int Index) const { return static_cast<TAttribute*>(Get(Index)); }
  void Clear() override;
  // The first attribute Sy; False (T untouched) when there is none.
  bool Find(Symb Sy, TAttribute*& T) const;
  // A line WhichName=Name per attribute, in order.
  std::unique_ptr<TStringList> CreateStringList() const;
  // The classes lower-cased, sorted and joined by "." ("B a" gives "a.b"); empty without.
  UString GetTheClass() const;
  // The id lower-cased, cached after the first read until Clear.
  UString GetTheID();
  UString GetTheTitle() const;
  // The style attribute parsed into a new record that the list keeps (the previous one is
  // freed); nil without a style attribute.
  TProperties* GetTheStyle();

  std::unique_ptr<TProperties> Prop;
  UString SaveID;
};

// ---- Text buffers ---------------------------------------------------------------------------

// Characters with one source index each.
class TCharCollection : public TObject {
 public:
  TCharCollection();
  void Add(char16_t C, int Index);
  void Concat(const TCharCollection& T);
  void Clear();
  UString AsString() const { return FChars.substr(0, static_cast<std::size_t>(FCurrentIndex)); }
  int Size() const { return FCurrentIndex; }
  int Index(int I) const { return FIndices[static_cast<std::size_t>(I)]; }
  char16_t Char(int I) const { return FChars[static_cast<std::size_t>(I)]; }

  UString FChars;             // growable buffer; the first FCurrentIndex are used
  std::vector<int> FIndices;  // one source index per character
  int FCurrentIndex = 0;      // characters held
};

// The reader's text run: characters with one source index each.
class TokenObj : public TObject {
 public:
  TokenObj();
  void AddUnicodeChar(char16_t Ch, int Ind);
  // Appends the characters of the collection with their source indices.
  void AddString(const TCharCollection& S, int CodePage);
  void Clear();
  const UString& S();  // the text

  UString St;  // cached text
  bool StringOK = true;
  std::vector<char16_t> C;
  std::vector<int> I;
  int MaxIndex = 0;  // capacity
  int Leng = 0;      // characters held
};

// ---- Links ----------------------------------------------------------------------------------

// First and last character index of a link.
class TutText : public TObject {
 public:
  int Start = -1;
  int Last = -1;
};

class TUrlTarget : public TObject {
 public:
  TUrlTarget();
  // URL, target, start, the next link number and the attribute lines of L.
  void Assign(const UString& AnUrl, const UString& ATarget, const TAttributeList& L, int AStart);
  void Copy(const TUrlTarget& UT);
  void Clear();
  // Last := ALast, also for the runs of this link at the end of List (font runs, walked
  // backwards until a run of another link).
  void SetLast(const TList& List, int ALast);
  int GetStart() const { return utText->Start; }
  int GetLast() const { return utText->Last; }

  UString URL;
  UString Target;
  int ID = 0;  // all runs of one link share it
  UString Attr;
  std::unique_ptr<TutText> utText;
  int TabIndex = 0;
};

// ---- Viewer ---------------------------------------------------------------------------------

using TIncludeType =
    std::function<void(TObject* Sender, const UString& Command, TStringList* Params, UString& IString)>;
using TLinkType = std::function<void(TObject* Sender, const UString& Rel, const UString& Rev, const UString& Href)>;
using TScriptEvent = std::function<void(TObject* Sender, const UString& Name, const UString& ContentType,
                                        const UString& Src, const UString& Script)>;
using TSoundType = std::function<void(TObject* Sender, const UString& SRC, int Loop, bool Terminate)>;

// The viewer control's base.
class TViewerBase : public QWidget, public TObject {
 public:
  explicit TViewerBase(QWidget* Parent = nullptr) : QWidget(Parent) {}

  virtual void SetOnInclude(const TIncludeType& Handler) { FOnInclude = Handler; }
  virtual void SetOnLink(const TLinkType& Handler) { FOnLink = Handler; }
  virtual void SetOnScript(const TScriptEvent& Handler) { FOnScript = Handler; }
  virtual void SetOnSoundRequest(const TSoundType& Handler) { FOnSoundRequest = Handler; }
  const TIncludeType& OnInclude() const { return FOnInclude; }
  const TLinkType& OnLink() const { return FOnLink; }
  const TScriptEvent& OnScript() const { return FOnScript; }
  const TSoundType& OnSoundRequest() const { return FOnSoundRequest; }

 protected:
  TIncludeType FOnInclude;
  TLinkType FOnLink;
  TScriptEvent FOnScript;
  TSoundType FOnSoundRequest;
};

enum TablePartType { Normal, DoHead, DoBody1, DoBody2, DoBody3, DoFoot };

// A table printed in parts across pages.
class TTablePartRec : public TObject {
 public:
  TablePartType TablePart = Normal;
  int PartStart = 0;
  int PartHeight = 0;
  int FootHeight = 0;
};

// The viewer as the model and the reader see it.
class THtmlViewerBase : public TViewerBase {
 public:
  using TViewerBase::TViewerBase;
  virtual void htProgress(int Percent) = 0;
  virtual void ControlMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) = 0;
  virtual UString HtmlExpandFilename(const UString& Filename) = 0;
  virtual bool ShowFocusRect() = 0;
  // Key handling callable from outside (form controls pass keys on).
  virtual void KeyDown(Word& Key, TShiftState Shift) {}

  // Only while a print run prints a table in parts: the record of that table, shared with it.
  std::shared_ptr<TTablePartRec> TablePartRec;
};
