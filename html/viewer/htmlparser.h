// The element layer of the single-pass HTML reader: for each token the tokenizer hands over
// it creates the model objects (blocks, text sections, list items), pushes and pops styles,
// and decides where an element ends. There is no separate document tree: the model is the
// parse result, complete at every moment.
//
// The state is process-wide like the tokenizer's: one parse at a time, GUI thread only.
// Body and inline elements: html/viewer/htmlbody.cpp; lists and preformatted text:
// html/viewer/htmllists.cpp; head elements, scripts, objects and maps: html/viewer/htmlhead.cpp;
// forms and their fields: html/viewer/htmlforms.cpp.
#pragma once

#include <array>
#include <initializer_list>
#include <set>

#include "html/model/sectionlist.h"
#include "html/model/textsection.h"
#include "html/viewer/htmltokenizer.h"

// A set of symbols that ends an element's content.
class TSymbSet {
 public:
  TSymbSet() = default;
  TSymbSet(std::initializer_list<Symb> L) {
    for (Symb s : L) Add(s);
  }
  void Add(Symb S) { FBits[static_cast<std::size_t>(S)] = true; }
  bool Has(Symb S) const { return FBits[static_cast<std::size_t>(S)]; }
  TSymbSet operator+(const TSymbSet& O) const {
    TSymbSet r = *this;
    for (std::size_t i = 0; i < r.FBits.size(); ++i) r.FBits[i] = r.FBits[i] || O.FBits[i];
    return r;
  }
  TSymbSet operator-(const TSymbSet& O) const {
    TSymbSet r = *this;
    for (std::size_t i = 0; i < r.FBits.size(); ++i) r.FBits[i] = r.FBits[i] && !O.FBits[i];
    return r;
  }

 private:
  std::array<bool, SymbCount> FBits{};
};

// ---- Parser state (one instance for the program) ----------------------------------------------

extern TSection* CurrentSection;  // receives text and objects; nil between blocks
extern TCellBasic* CurrentCell;   // receives new blocks and finished sections
extern TUrlTarget* CurrentUrlTarget;
extern bool InHref;
extern TBodyBlock* BodyBlock;
extern int TableDepth;
extern int ListDepth;
extern int BaseFontSize;  // 1-7
extern bool CharsetFixed;
extern bool JapaneseConverted;
extern UString ParsedTitle, ParsedBase, ParsedBaseTarget;
// Margins of the page body before <body> attributes change them.
extern int ParserMarginWidth, ParserMarginHeight;

// Elements nested deeper than this are read as text of their enclosing element.
constexpr int kMaxParseDepth = 200;

// ---- Entry points -----------------------------------------------------------------------------

// Parses Doc (one unit per source byte, or UTF-16 text) into ASectionList. Never raises an
// exception of the Exception family: a failed parse leaves the model built so far.
void ParseHtmlDocument(const UString& Doc, TSectionList* ASectionList, const TIncludeType& AOnInclude,
                       const TSoundType& AOnSoundRequest, const TMetaType& AOnMeta, const TLinkType& AOnLink);
// Doc as one preformatted block. Exceptions propagate.
void ParsePlainText(const UString& Doc, TSectionList* ASectionList);
// The common start-up of both.
void InitializeParse(TSectionList* ASectionList, const TIncludeType& AOnInclude);
// The font charset named somewhere in Text; False when none is.
bool MatchCharsetName(const UString& Text, int& Charset);

// Japanese encodings: one unit per byte in and out.
bool IsIso2022Jp(const UString& S);
UString Iso2022JpToShiftJis(const UString& S);
UString EucJpToShiftJis(const UString& S);

// ---- Element handlers (shared between the parser's files) -------------------------------------

void ReadBody(const TSymbSet& Ending);
void HandleCommonElement();
void HandleParagraph(const TSymbSet& Ending);
void HandleLineBreak(const TSymbSet& Ending);
void HandleBlockContainer(Symb Sy, const TSymbSet& Ending);
// Ends the section and adds a forced page break to the current cell.
void AddPageBreak();
// An <hr>: a rule in a block of its own.
void HandleRule();
void CloseAnchor();
void HandleFont(Symb Sy, bool Preformatted);
void HandleAnchor();
void HandleList(Symb ListKind, const TSymbSet& Ending);
void HandleListItem(TBlockLI*& ItemBlock, TSection*& ItemSection, Symb ListKind, const TSymbSet& Ending, bool Plain,
                    char16_t IndexType, int Number, Symb ItemSy);
void HandlePre();
void HandleTitle();
void HandleBase();
void HandleMeta();
void HandleLink();
void HandleStyle();
void HandleSound();
void HandleScript();
void HandleObject();
void HandleMap();
// At <table>: reads the table up to and including its end tag.
void HandleTable();
// At <form>: the form's block, and the blocks of forms that directly follow.
void HandleForm(const TSymbSet& Ending);
// At <input>, <select> or <textarea>: the field in the current section. Inside <pre> the
// token that ended the field is left to the caller's character loop.
void HandleFormField(bool Preformatted = false);
// The element's align attribute (left, center, right, justify; middle as center) as text-align.
void ApplyAlignAttribute();

// Recurring steps.
void PushElementStyle(const UString& Tag, const UString& Pseudo = UString());
void PopElement(const UString& Tag);
TProperties& TopStyle();
void InlineBoxCheck();
void NewSection();
void FlushSection();
void FontChange();
TBlock* OpenBlock();
void CloseBlock(TBlock* Block);
void AutomaticBottomMargin(TBlock* Block);

extern const TSymbSet BodyCommonSymbols;
extern const TSymbSet HeadingCommonSymbols;
extern const TSymbSet ParagraphSymbols;
extern const TSymbSet ListItemCommonSymbols;

// Counts the nesting of element handlers; deeper than kMaxParseDepth the element is skipped.
class TDepthGuard {
 public:
  TDepthGuard() { ++Depth; }
  ~TDepthGuard() { --Depth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  bool TooDeep() const { return Depth > kMaxParseDepth; }
  static int Depth;
};
