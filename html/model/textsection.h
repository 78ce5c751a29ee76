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
class TImageObjList : public TFreeList {
 public:
  TFloatingObj* Items(int Index) const { return static_cast<TFloatingObj*>(static_cast<TObject*>(Get(Index))); }
  // The objects after the character at N was deleted move one position down.
  void Decrement(int N);
};

// A run of consecutive source indices: the character at Pos has source index Index, the
// characters after it up to the next entry count on from there.
class IndexObj : public TObject {
 public:
  int Pos = 0;
  int Index = 0;
};

enum JustifyType { NoJustify, Left, Centered, Right, FullJustify };

class TSection : public TSectionSubsBase {
 public:
  // A new section at the current state of the parse. L: the attributes of the element that
  // opened it (may be nil); Prop: its style; AnURL: the open link (may be nil); FirstItem:
  // the section begins a block, so text-indent applies. ACell is not used.
  TSection(TSectionList* AMasterList, TAttributeList* L, TProperties& Prop, TUrlTarget* AnURL, TObject* ACell,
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

 protected:
  TSection(TSectionList* AMasterList, const TSection& T);
  TSectionList* Root() const { return GetParentSectionList<TSectionList>(); }
  // Takes the character at I out of BuffS, Brk and XP and moves later objects down.
  void RemoveChar(int I);
  // Appends a space with source index SIndex; a font run starting at the end moves behind it.
  void AppendSpace(int SIndex);
  void RefreshBuff() { Buff = BuffS.c_str(); }
  void SetupLinkRun(TFontObj* Run, TProperties& Prop);
};

// One line of preformatted text: kept as it stands, no breaks.
class TPreFormated : public TSection {
 public:
  using TSection::TSection;
  std::unique_ptr<TSectionBase> CreateCopy(TSectionBaseList* AMasterList) const override;
  void ProcessText(int TagIndex) override;
};
