// The parser's outer shell: entry points, start-up and end of a parse, character-set names,
// Japanese encodings, and the steps every element handler shares.
#include "html/viewer/htmlparser.h"

#include <algorithm>
#include <array>

#include "platform/rtl.h"

// The section that receives inline content. It is null between FlushSection and the next
// NewSection or other section creation, and handlers test for that.
TSection* CurrentSection = nullptr;
TCellBasic* CurrentCell = nullptr;
TUrlTarget* CurrentUrlTarget = nullptr;
bool InHref = false;
TBodyBlock* BodyBlock = nullptr;
int TableDepth = 0;
// Nesting depth of real lists, raised and lowered by HandleList and given to each item block.
int ListDepth = 0;
int BaseFontSize = 3;
// Set when a UTF-8 mark fixes the encoding; while it is set, a content-type meta does not change
// the character set.
bool CharsetFixed = false;
// Ensures that DocumentText is converted to Shift_JIS at most once per parse, whether by start-up
// detection or by a meta charset.
bool JapaneseConverted = false;
UString ParsedTitle, ParsedBase, ParsedBaseTarget;
int ParserMarginWidth = 10, ParserMarginHeight = 5;
// Shared nesting counter for TDepthGuard; it is reset to 0 both at start-up and by EndParse, so an
// aborted parse does not carry depth into the next one.
int TDepthGuard::Depth = 0;

namespace {

// Up to this many NUL characters are turned into spaces; the text is cut just before the next one.
constexpr int kMaxNuls = 100;
constexpr char16_t kEsc = 27;

struct TCharsetRow {
  const char16_t* Name;
  int Charset;
};

constexpr int kIso8859_2 = 31;  // turned into charset 238 with code page 28592 by the style
constexpr int kEucJp = 30;      // converted to Shift_JIS, never handed on
constexpr int kShiftJisCharset = 128;

// Rows are tried in order, and the first name found anywhere in the lower-cased text wins.
// Example: "text/html; charset=windows-1252" contains "1252" and gives 0, and "iso-8859-15"
// already matches the earlier row "8859-1".
constexpr std::array<TCharsetRow, 47> CharsetNameTable{{
    {u"1252", 0},         {u"8859-1", 0},          {u"1253", 161},       {u"8859-7", 161},
    {u"1250", 238},       {u"8859-2", kIso8859_2}, {u"1251", 204},       {u"8859-5", 204},
    {u"koi", 204},        {u"866", 204},           {u"1254", 162},       {u"8859-3", 162},
    {u"8859-9", 162},     {u"1257", 186},          {u"8859-4", 186},     {u"932", 128},
    {u"949", 129},        {u"936", 134},           {u"950", 136},        {u"1255", 177},
    {u"1256", 178},       {u"1258", 163},          {u"874", 222},        {u"ansi", 0},
    {u"default", 1},      {u"symbol", 2},          {u"shiftjis", 128},   {u"shift_jis", 128},
    {u"x-sjis", 128},     {u"hangeul", 129},       {u"gb2312", 134},     {u"big5", 136},
    {u"oem", 255},        {u"johab", 130},         {u"hebrew", 177},     {u"arabic", 178},
    {u"greek", 161},      {u"turkish", 162},       {u"vietnamese", 163}, {u"thai", 222},
    {u"easteurope", 238}, {u"russian", 204},       {u"euc-kr", 129},     {u"5601", 129},
    {u"euc-jp", kEucJp},  {u"8859-15", 0},         {u"tis-620", 222},
}};

// Example: R=0x21, C=0x21 gives lead (0x22/2)+0x70=0x81 and, since R is odd, trail 0x21+0x1F=0x40.
// With an even R=0x22 the trail is C+0x7E=0x9F. For odd R, a C of 0x60 or more gets one more: 0x60
// gives 0x80.
void SjisPair(int R, int C, UString& Out) {
  const int lead = ((R + 1) / 2) + (R <= 0x5E ? 0x70 : 0xB0);
  int trail;
  if (R % 2 == 1)
    trail = C + 0x1F + (C >= 0x60 ? 1 : 0);
  else
    trail = C + 0x7E;
  Out += static_cast<char16_t>(lead & 0xFF);
  Out += static_cast<char16_t>(trail & 0xFF);
}

// NUL characters: the first hundred become spaces, the text ends before a 101st.
void CleanNuls(UString& Text) {
  // Example: with 102 NULs, the first 100 become spaces and the text is cut just before the 101st.
  int count = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != 0) continue;
    if (++count > kMaxNuls) {
      Text.resize(i);
      return;
    }
    Text[i] = u' ';
  }
}

void EndParse() {
  TagAttributes->Clear();
  // The unfinished section is added to its cell before the parser state is cleared, so the last
  // text read is kept in the model.
  if (CurrentSection && CurrentCell) CurrentCell->Add(CurrentSection, TagIndex);
  CurrentSection = nullptr;
  ParserPropStack->Clear();
  // The URL target belongs to the parser and is freed here; TextPropStack and BodyBlock are only
  // forgotten.
  delete CurrentUrlTarget;
  CurrentUrlTarget = nullptr;
  TextPropStack = nullptr;
  BodyBlock = nullptr;
  CurrentCell = nullptr;
  NoBreak = false;
  TDepthGuard::Depth = 0;
}

}  // namespace

// ---- Character sets -----------------------------------------------------------------------------

bool MatchCharsetName(const UString& Text, int& Charset) {
  // On a match, Charset receives the row's value. EUC-JP also converts the whole document text
  // once and reports the Shift_JIS charset instead.
  const UString lower = LowerCase(Text);
  for (const TCharsetRow& row : CharsetNameTable) {
    if (lower.find(row.Name) == UString::npos) continue;
    Charset = row.Charset;
    if (Charset == kEucJp) {
      if (!JapaneseConverted) {
        DocumentText = EucJpToShiftJis(DocumentText);
        JapaneseConverted = true;
      }
      Charset = kShiftJisCharset;
    }
    return true;
  }
  return false;
}

bool IsIso2022Jp(const UString& S) {
  // The text counts as ISO-2022-JP only when one of the two switch-in sequences occurs and a
  // switch-back sequence follows the later of them.
  const std::size_t a = S.find(UString{kEsc, u'$', u'@'});
  const std::size_t b = S.find(UString{kEsc, u'$', u'B'});
  std::size_t start;
  if (a == UString::npos && b == UString::npos) return false;
  if (a == UString::npos)
    start = b;
  else if (b == UString::npos)
    start = a;
  else
    start = std::max(a, b);
  return S.find(UString{kEsc, u'(', u'J'}, start) != UString::npos ||
         S.find(UString{kEsc, u'(', u'B'}, start) != UString::npos;
}

UString Iso2022JpToShiftJis(const UString& S) {
  UString out;
  out.reserve(S.size());
  int state = 0, row = 0;
  for (std::size_t i = 0; i < S.size();) {
    // The high bit of every character is cleared before it is tested or copied.
    const char16_t c = S[i] & 0x7F;
    // An escape needs two more characters to be a switch; an escape too close to the end is copied
    // as a plain character.
    if (c == kEsc && i + 2 < S.size()) {
      const char16_t c1 = S[i + 1] & 0x7F, c2 = S[i + 2] & 0x7F;
      if (c1 == u'(' && (c2 == u'B' || c2 == u'J')) {
        state = 0;
        i += 3;
        continue;
      }
      if (c1 == u'$' && (c2 == u'@' || c2 == u'B')) {
        state = 1;
        i += 3;
        continue;
      }
    }
    // State 0 copies single characters, state 1 expects the row byte of a pair, and state 2
    // expects the second byte, which completes the pair through SjisPair.
    if (state == 0) {
      out += c;
    } else if (state == 1) {
      row = c;
      state = 2;
    } else {
      SjisPair(row, c, out);
      state = 1;
    }
    ++i;
  }
  return out;
}

UString EucJpToShiftJis(const UString& S) {
  UString out;
  out.reserve(S.size());
  int state = 0, row = 0;
  for (char16_t ch : S) {
    // Characters up to 160 pass unchanged and end any pair. Characters above 160 come in pairs:
    // the first gives the row and the second completes it. State 2 marks a finished pair, so the
    // next high character starts a new one.
    if (ch <= 160) {
      out += ch;
      state = 0;
    } else if (state == 0 || state == 2) {
      row = ch & 0x7F;
      state = 1;
    } else {
      SjisPair(row, ch & 0x7F, out);
      state = 2;
    }
  }
  return out;
}

// ---- Start-up and entry points ------------------------------------------------------------------

void InitializeParse(TSectionList* ASectionList, const TIncludeType& AOnInclude) {
  // 1. Where the model goes.
  SourceKind = skDocument;
  // The section list is both the root cell and the master list that every model object below is
  // created for.
  CurrentCell = ASectionList;
  ParserPropStack->MasterList = ASectionList;
  ParserPropStack->Styles = ASectionList->Styles.get();
  ParserPropStack->ProcessInlines = [ASectionList](int SIndex, TProperties* Prop, bool Start) {
    ASectionList->ProcessInlines(SIndex, Prop, Start);
  };
  ViewerObject = ASectionList->TheOwner;
  IncludeHandler = AOnInclude;
  TextPropStack = ParserPropStack.get();
  TDepthGuard::Depth = 0;
  // 2. The bottom style.
  ParserPropStack->Clear();
  auto* bottom = new TProperties(ParserPropStack.get());
  // The bottom style starts from the style sheet's defaults when the sheet has them.
  if (ASectionList->Styles && ASectionList->Styles->DefProp) bottom->CopyDefault(*ASectionList->Styles->DefProp);
  ParserPropStack->Add(bottom);
  ParserPropStack->SIndex = -1;
  JapaneseConverted = false;
  CharsetFixed = false;
  // 3. - 5. The text.
  CleanNuls(DocumentText);
  // These three leading characters mark UTF-8 text; they are removed, the bottom style switches to
  // UTF-8, and CharsetFixed keeps later metas from overriding it.
  if (DocumentText.size() >= 4 && DocumentText[0] == 0xEF && DocumentText[1] == 0xBB && DocumentText[2] == 0xBF) {
    bottom->AssignUTF8();
    DocumentText.erase(0, 3);
    ParserPropStack->SIndex = 2;
    CharsetFixed = true;
  } else if (IsIso2022Jp(DocumentText)) {
    DocumentText = Iso2022JpToShiftJis(DocumentText);
    JapaneseConverted = true;
    bottom->AssignCharSet(kShiftJisCharset);
  }
  // 7. Reading starts at the beginning.
  DocumentPos = 0;
  DocumentEnd = static_cast<int>(DocumentText.size());
  IncludeText.clear();
  IncludePos = -1;
  IncludeEnd = 0;
  LineEndState = 0;
  CurrentChar = 0;
  UpperChar = 0;
  // No symbol is read yet. The entry points call NextChar first, and then NextSymbol where tags
  // are read.
  CurrentSymbol = EofSy;
  // 8. - 10. The first model objects.
  BodyBlock = new TBodyBlock(ASectionList, nullptr, CurrentCell, *bottom);
  CurrentCell->Add(BodyBlock, TagIndex);
  CurrentCell = BodyBlock->MyCell.get();
  CurrentUrlTarget = new TUrlTarget;
  InHref = false;
  BaseFontSize = 3;
  ParsedTitle.clear();
  ParsedBase.clear();
  ParsedBaseTarget.clear();
  // The first section belongs to the body's cell and has no URL target.
  CurrentSection = new TSection(ASectionList, nullptr, TopStyle(), nullptr, CurrentCell, true);
  // 11.
  TagAttributes = std::make_unique<TAttributeList>();
  InScript = false;
  NoBreak = false;
  InComment = false;
  ListDepth = 0;
  TableDepth = 0;
}

void ParseHtmlDocument(const UString& Doc, TSectionList* ASectionList, const TIncludeType& AOnInclude,
                       const TSoundType& AOnSoundRequest, const TMetaType& AOnMeta, const TLinkType& AOnLink) {
  // A null list returns at once, leaving DocumentText and the global state untouched.
  if (!ASectionList) return;
  DocumentText = Doc;
  // The links' tab stops are shown together once the page is read.
  struct TTabStops {
    TSectionList* Root;
    // The destructor runs on every exit after this point, including an exception that is not an
    // Exception, so tab stops are always shown again.
    ~TTabStops() { Root->SetTabStopsShown(true); }
  } tabStops{ASectionList};
  ASectionList->SetTabStopsShown(false);
  try {
    // InitializeParse clears the include handler with the empty argument, so the real handlers are
    // installed right after it.
    InitializeParse(ASectionList, TIncludeType());
    SoundHandler = AOnSoundRequest;
    MetaHandler = AOnMeta;
    LinkHandler = AOnLink;
    IncludeHandler = AOnInclude;
    // The first character is read before the first symbol, as the scanner reads symbols from
    // CurrentChar.
    NextChar();
    NextSymbol();
    ReadBody(TSymbSet());
  } catch (const Exception&) {
    // The model built so far stays.
  }
  // Runs after both a normal end and a caught Exception, and adds the section still open to the
  // model.
  EndParse();
  DocumentText.clear();
}

void ParsePlainText(const UString& Doc, TSectionList* ASectionList) {
  DocumentText = Doc;
  struct TEnd {
    // EndParse runs on every exit, including exceptions, which this function does not catch.
    ~TEnd() { EndParse(); }
  } end;
  InitializeParse(ASectionList, TIncludeType());
  InScript = true;
  NextChar();
  // The whole text in one preformatted block, one section per line.
  TokenObj T;
  // The empty starting section from InitializeParse is added before the pre block, so the block
  // comes after it in the body.
  CurrentCell->Add(CurrentSection, TagIndex);
  CurrentSection = nullptr;
  PushElementStyle(u"pre");
  TBlock* block = OpenBlock();
  CurrentSection = new TPreFormated(ASectionList, nullptr, TopStyle(), nullptr, CurrentCell, false);
  // Reading ends when UpperChar becomes 0.
  while (UpperChar != 0) {
    if (CurrentChar == u'\r') {
      CurrentSection->AddTokenObj(T);
      T.Clear();
      CurrentCell->Add(CurrentSection, TagIndex);
      CurrentSection = new TPreFormated(ASectionList, nullptr, TopStyle(), nullptr, CurrentCell, false);
    } else {
      T.AddUnicodeChar(CurrentChar, ParserPropStack->SIndex);
      // A line longer than 200 characters is handed over in pieces, all in the same section.
      if (T.Leng > 200) {
        CurrentSection->AddTokenObj(T);
        T.Clear();
      }
    }
    NextChar();
  }
  CurrentSection->AddTokenObj(T);
  CurrentCell->Add(CurrentSection, TagIndex);
  CurrentSection = nullptr;
  PopElement(u"pre");
  CloseBlock(block);
}

// ---- Shared steps -------------------------------------------------------------------------------

TProperties& TopStyle() { return *ParserPropStack->Last(); }

// The new style is built from the current tag's class, id, title and style attributes, so
// TagAttributes must still hold that tag's attributes.
void PushElementStyle(const UString& Tag, const UString& Pseudo) {
  ParserPropStack->PushNewProp(Tag, TagAttributes->GetTheClass(), TagAttributes->GetTheID(), Pseudo,
                               TagAttributes->GetTheTitle(), TagAttributes->GetTheStyle());
}

void PopElement(const UString& Tag) { ParserPropStack->PopAProp(Tag); }

void InlineBoxCheck() {
  TProperties& top = TopStyle();
  top.SetFontBG();
  // A style with a border also starts an inline box at the current source index.
  if (top.GetBorderStyle() != bssNone && ParserPropStack->MasterList)
    ParserPropStack->MasterList->ProcessInlines(ParserPropStack->SIndex, &top, true);
}

void NewSection() {
  CurrentSection = new TSection(ParserPropStack->MasterList, nullptr, TopStyle(), CurrentUrlTarget, CurrentCell, true);
}

// After this CurrentSection is null; a handler must make a new section before adding text.
void FlushSection() {
  if (CurrentCell) CurrentCell->Add(CurrentSection, TagIndex);
  CurrentSection = nullptr;
}

void FontChange() {
  if (CurrentSection) CurrentSection->ChangeFont(TopStyle());
}

// Content goes into the new block's cell until the matching CloseBlock restores the block's owner
// cell.
TBlock* OpenBlock() {
  auto* block = new TBlock(ParserPropStack->MasterList, TagAttributes.get(), CurrentCell, TopStyle());
  CurrentCell->Add(block, TagIndex);
  CurrentCell = block->MyCell.get();
  return block;
}

void CloseBlock(TBlock* Block) { CurrentCell = Block->OwnerCell; }

// When the cell reports that its last child's bottom margin applies, the block's bottom margin
// becomes 14 and is flagged as automatic.
void AutomaticBottomMargin(TBlock* Block) {
  if (CurrentCell->CheckLastBottomMargin()) {
    Block->MargArray[MarginBottom] = 14;
    Block->BottomAuto = true;
  }
}
