// The text section: a paragraph of running text between two block boundaries, with its font
// runs, links, images, panels and form controls, as the reader builds it character by
// character and then finishes it. TPreFormated is the variant for one line of preformatted
// text. Layout, painting and the queries work on the finished section.
//
// Special characters of BuffS: #2 a form control, #4 an image or panel, #8 a line break.
// Break codes of Brk: "y" a line may break after the character, "n" it may not, "a" an
// optional break (<wbr>), "s" a soft hyphen followed the character.
//
// GUI thread only; building runs inside the parse.
#pragma once

#include <memory>
#include <vector>

#include "html/model/cascade.h"
#include "html/model/floatindent.h"
#include "html/model/fontruns.h"
#include "html/model/htmlbase.h"
#include "html/model/sectionlist.h"
#include "html/model/styleprops.h"
#include "platform/classes.h"
#include "platform/ustring.h"

// Parse state the reader shares with the sections it builds. The reader points TextPropStack
// at its property stack (the styles of the open elements) and sets NoBreak inside <nobr>.
extern THtmlPropStack* TextPropStack;
extern bool NoBreak;

// Images and panels of a section in position order, owned.
class TImageObj;
class TPanelObj;

class TImageObjList : public TFreeList {
 public:
  TFloatingObj* Items(int Index) const { return static_cast<TFloatingObj*>(static_cast<TObject*>(Get(Index))); }
  // The objects after the character at N was deleted move one position down.
  void Decrement(int N);
  // The first object at position Posn, or nil.
  TFloatingObj* FindImage(int Posn) const;
  // The height of the object at Posn with its vertical spaces and its vertical alignment;
  // -1 when none is there.
  int GetHeightAt(int Posn, AlignmentType& AAlign, TFloatingObj*& FlObj) const;
  // The width of the object at Posn, its horizontal alignment and spaces; -1 when none is there.
  int GetWidthAt(int Posn, AlignmentType& AAlign, TFloatingObj*& FlObj, int& HSpcL, int& HSpcR) const;
  // Characters from Posn up to the next object at or after it; 99999999 when none follows.
  int GetImageCountAt(int Posn) const;
  // The index of the first object at or after Posn (Count() when none is). The objects are in
  // the order of their positions, so that they are found by binary search.
  int FirstAtOrAfter(int Posn) const;
};

// A run of consecutive source indices: the character at Pos has source index Index, the
// characters after it up to the next entry count on from there.
class IndexObj : public TObject {
 public:
  int Pos = 0;
  int Index = 0;
};


// One inline element's box on one line of a section (borders, padding, background).
class BorderRec : public TObject {
 public:
  int BStart = 0, BEnd = 0;  // section character indices where the box starts and ends on the line
  bool OpenStart = false;    // the element began on an earlier line: no left border here
  bool OpenEnd = false;      // it goes on on a later line: no right border here
  QRect BRect;               // measured on the line's first painting: X of that painting, Y in document units
  TMarginArray MargArray{};
  void DrawBorder(QPainter& Canvas, int XOffset, bool Printing, int YOffset);
};

// One laid-out line of a section.
class LineRec : public TObject {
 public:
  explicit LineRec(TSectionList* SL);
  int Start = 0;  // index of the first character in the section's text
  int SpaceBefore = 0, SpaceAfter = 0;
  int LineHt = 0;     // height of the text
  int LineImgHt = 0;  // height including floats started in the line
  int Ln = 0;         // characters
  int Descent = 0;
  int LineIndent = 0;  // X of the first character relative to the section's X
  int DrawXX = 0;      // X where the line was last painted
  int DrawWidth = 0;
  int DrawY = 0;   // top of the text where the line was last painted
  int Spaces = 0;  // spaces for full justification (0: not justified)
  int Extra = 0;   // pixels spread over them
  std::unique_ptr<TFreeList> BorderList;  // BorderRec
  bool FirstDraw = false;
  int FirstX = 0;
  bool Shy = false;  // ends at a soft hyphen: a hyphen is drawn at its end
};

class TSection : public TSectionSubsBase {
 public:
  // A new section at the current state of the parse. L: the attributes of the element that
  // opened it (may be nil); Prop: its style; AnURL: the open link (may be nil); FirstItem:
  // the section begins a block, so text-indent applies. ACell is not used.
  TSection(TSectionList* AMasterList, TAttributeList* L, TProperties& Prop, TUrlTarget* AnURL, TCellBasic* ACell,
           bool FirstItem);
  ~TSection() override;

  // The section of a printing copy: text, break codes, font runs, images and settings of T;
  // no source-index list and no lines.
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;

  virtual void AddChar(char16_t C, int Index);
  virtual void AddTokenObj(TokenObj& T);
  // Cleans up the white space of the finished text and calls Finish. TagIndex: source
  // index of the tag that ended the section.
  virtual void ProcessText(int TagIndex);

  void AddOpBrk();
  void ChangeFont(TProperties& Prop);
  // Starts (Sy = HrefSy) or ends (any other symbol) a link run.
  void HRef(Symb Sy, TSectionList* List, TUrlTarget* AnURL, TAttributeList* Attributes, TProperties& Prop);
  // Places an image or panel made by the caller at the current end (character #4).
  void AddFloatingObj(std::unique_ptr<TFloatingObj> Obj, int Index);
  // Places a form control at the current end (character #2 with break code BrkCode); the
  // control stays the document's.
  void AddFormControlObj(TFormControlObj* Ctrl, int Index, char BrkCode = 'y');
  // An image, a <panel> or an <object> panel at the current end of the text (character #4);
  // the section owns it. CreatePanel makes an <object> panel without placing it; AddPanel1
  // places it later.
  TImageObj* AddImage(TAttributeList* L, TCellBasic* ACell, int Index);
  TPanelObj* AddPanel(TAttributeList* L, TCellBasic* ACell, int Index);
  TPanelObj* CreatePanel(TAttributeList* L, TCellBasic* ACell);
  void AddPanel1(TPanelObj* PO, int Index);
  // Makes the field of an <input> (by its TYPE), <select> or <textarea> (Which is
  // InputSy, SelectSy or TextAreaSy) and places it at the current end: an image
  // button with its picture, a file field as an edit followed by its browse
  // button, a hidden field not at all. Returns the field (the document owns it).
  TFormControlObj* AddFormControl(Symb Which, TSectionList* AMasterList, TAttributeList* L, TCellBasic* ACell,
                                  int Index, TProperties* Prop);
  // Freezes the section: break code of the appended space, source-index runs, number.
  void Finish();
  // Grows XP to at least N entries.
  void Allocate(int N);
  // Detaches a section that is freed without being used from the document's lists.
  void CheckFree();

  int SectionNumber = 0;
  int ThisCycle = 0;
  UString BuffS;
  const char16_t* Buff = nullptr;
  RawBytes Brk;
  std::vector<int> XP;  // source index per character while building
  bool XPAllocated = false;
  int BuffSize = 0;
  std::unique_ptr<TFontList> Fonts;
  std::unique_ptr<TImageObjList> Images;
  std::unique_ptr<TList> FormControls;  // TFormControlObj, not owned
  // Position of each form control of FormControls, in the same order.
  std::vector<int> FormControlPos;
  std::unique_ptr<TFreeList> SIndexList;  // IndexObj
  std::unique_ptr<TFreeList> Lines;
  JustifyType Justify = Left;
  ClearAttrType ClearAttr = clrNone;
  int LineHeight = -1;
  int DrawWidth = 0;
  bool AnchorName = false;
  int StoredMin = 0, StoredMax = 0;
  int FirstLineIndent = 0;
  int FLPercent = 0;
  bool BreakWord = false;
  int TextWidth = 0;

  // ---- Layout (html/model/textlayout.cpp) ----
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  void MinMaxWidth(QPainter* Canvas, int& Min, int& Max) override;
  // How many characters from Start (at most Max) go on the line at Y; floats met on the way
  // are placed (ImgHt: their height) or, after text, handed back in NxImages.
  int FindCountThatFits1(QPainter* Canvas, int Start, int Max, int X, int Y, TIndentManager* IMgr, int& ImgHt,
                         TList* NxImages);
  // Pixel width of N characters from Start; RemoveSpaces leaves trailing spaces and line
  // breaks out.
  int FindTextWidth(QPainter* Canvas, int Start, int N, bool RemoveSpaces);
  LineRec* GetLine(int I) const { return static_cast<LineRec*>(static_cast<TObject*>(Lines->Get(I))); }
  // The image or panel at character P; nil when there is none.
  TFloatingObj* ImageAt(int P) const;
  // The form control at character P that shows a widget; nil when there is none.
  TFormControlObj* FormControlAt(int P) const;

  // ---- Painting (html/model/textpaint.cpp) ----
  int Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) override;
  void AddLineBorders(LineRec* LR);

  // ---- Queries (html/model/textquery.cpp) ----
  guResultType GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                      TFormControlObj*& FormControl, UString& ATitle) override;
  bool PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY) override;
  int FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext) override;
  bool CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y) override;
  bool GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj) override;
  int FindString(int From, const UString& ToFind, bool MatchCase) override;
  int FindStringR(int From, const UString& ToFind, bool MatchCase) override;
  int FindSourcePos(int DocPos) override;
  int FindDocPos(int SourcePos, bool Prev) override;
  void CopyToClipboard() override;
  void AddSectionsToList() override;
  // How many characters from Start (at most Max) fit into Width pixels, without floats.
  int FindCountThatFits(QPainter* Canvas, int Width, int Start, int Max);
  // As FindTextWidth without removing spaces, less the overhang of each run.
  int FindTextWidthA(QPainter* Canvas, int Start, int N);

 protected:
  TSection(TSectionList* AMasterList, const TSection& T);
  TSectionList* Root() const { return GetParentSectionList<TSectionList>(); }
  // Takes the character at I out of BuffS, Brk and XP and moves later objects down.
  void RemoveChar(int I);
  // The same for every character whose entry in Gone is set, in one pass.
  void RemoveChars(const std::vector<char>& Gone);
  // Appends a space with source index SIndex; a font run starting at the end moves behind it.
  void AppendSpace(int SIndex);
  void RefreshBuff() { Buff = BuffS.c_str(); }
  void SetupLinkRun(TFontObj* Run, TProperties& Prop);

 private:
  // The line break search of the layout: from FBreakSearchFrom on, the first line break lies
  // at FBreakSearchAt (Len when there is none). Lines are laid out forwards, so that the text
  // is searched once per layout, not once per line.
  int FBreakSearchFrom = -1, FBreakSearchAt = -1;
  int NextLineBreak(int Start);
};

// One line of preformatted text: kept as it stands, no breaks.
class TPreFormated : public TSection {
 public:
  using TSection::TSection;
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  void ProcessText(int TagIndex) override;
  int DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                TIndentManager* IMgr, int& MaxWidth, int& Curs) override;
  void MinMaxWidth(QPainter* Canvas, int& Min, int& Max) override;
};
