// Lists, list items and preformatted text.
#include <algorithm>

#include "html/model/formcontrols.h"
#include "html/viewer/htmlparser.h"
#include "platform/rtl.h"

// The symbols that HandleListItem passes to HandleCommonElement inside an item. Between items,
// HandleList uses BodyCommonSymbols instead.
const TSymbSet ListItemCommonSymbols = {
    BSy,         BEndSy,      ISy,        IEndSy,        BRSy,       HeadingSy,   EmSy,       EmEndSy,    StrongSy,
    StrongEndSy, USy,         UEndSy,     CiteSy,        VarSy,      CiteEndSy,   VarEndSy,   TTSy,       CodeSy,
    KbdSy,       SampSy,      TTEndSy,    CodeEndSy,     KbdEndSy,   SampEndSy,   ImageSy,    ASy,        AEndSy,
    TextSy,      InputSy,     TextAreaSy, TextAreaEndSy, SelectSy,   FontSy,      FontEndSy,  BaseFontSy, SubSy,
    SubEndSy,    SupSy,       SupEndSy,   BigSy,         BigEndSy,   SmallSy,     SmallEndSy, MapSy,      PageSy,
    ScriptSy,    ScriptEndSy, SSy,        SEndSy,        StrikeSy,   StrikeEndSy, PanelSy,    NoBrSy,     NoBrEndSy,
    WbrSy,       SpanSy,      SpanEndSy,  LabelSy,       LabelEndSy, ObjectSy,    ObjectEndSy};

namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;

// The kinds that raise ListDepth and that start a nested HandleList from inside a list or an item.
// HandleList can also be called with AddressSy or BlockQuoteSy, which do not count.
bool IsRealList(Symb Sy) { return Sy == OLSy || Sy == ULSy || Sy == DirSy || Sy == MenuSy || Sy == DLSy; }

}  // namespace

void HandleList(Symb ListKind, const TSymbSet& Ending) {
  // When the guard reports too deep a nesting, only the start tag is consumed, and the list's
  // content is read by the caller as ordinary content.
  TDepthGuard depth;
  if (depth.TooDeep()) {
    NextSymbol();
    return;
  }
  // 1. The list attributes.
  int number = 1;
  char16_t indexType = u'1';
  bool plain = false;
  TAttribute* T = nullptr;
  if (ListKind == OLSy) {
    // A negative start is ignored, so numbering starts at 1. Only the first character of type is
    // kept: type="a" gives 'a'.
    if (TagAttributes->Find(StartSy, T) && T->Value >= 0) number = T->Value;
    if (TagAttributes->Find(TypeSy, T) && !T->Name.empty()) indexType = T->Name[0];
  } else if (ListKind == ULSy) {
    // Either a plain attribute or a type of "none" or "plain" marks every item of this list as
    // plain.
    plain = TagAttributes->Find(PlainSy, T);
    if (TagAttributes->Find(TypeSy, T)) {
      const UString t = LowerCase(T->Name);
      if (t == u"none" || t == u"plain") plain = true;
    }
  }
  const Symb listEnd = EndSymbolOf(ListKind);
  // 2. - 3. The list block.
  FlushSection();
  const UString tag = TagNameOfStartSymbol(ListKind);
  PushElementStyle(tag);
  auto* block = new TBlock(ParserPropStack->MasterList, TagAttributes.get(), CurrentCell, TopStyle());
  // Blocks for DL, address and blockquote are not flagged as list blocks; OL, UL, DIR and MENU
  // are.
  block->IsListBlock = !(ListKind == DLSy || ListKind == AddressSy || ListKind == BlockQuoteSy);
  CurrentCell->Add(block, TagIndex);
  // Everything up to CloseBlock goes into the list block's own cell.
  CurrentCell = block->MyCell.get();
  NextSymbol();
  // 4. Empty list.
  switch (CurrentSymbol) {
    case OLEndSy:
    case ULEndSy:
    case DirEndSy:
    case MenuEndSy:
    case DLEndSy:
    case BlockQuoteEndSy:
      PopElement(TagNameOfEndSymbol(CurrentSymbol));
      CloseBlock(block);
      return;
    default:
      break;
  }
  // 5. - 6. The items.
  if (IsRealList(ListKind)) ++ListDepth;
  TBlockLI* itemBlock = nullptr;
  TSection* itemSection = nullptr;
  do {
    const Symb sy = CurrentSymbol;
    if (sy == PSy) {
      HandleParagraph(Ending);
    } else if (BodyCommonSymbols.Has(sy)) {
      HandleCommonElement();
    } else if (IsRealList(sy)) {
      HandleList(sy, Ending);
      // After a nested list its end tag is still current. It is consumed here unless it also
      // belongs to the ending set, which the loop condition then stops on.
      if (!Ending.Has(CurrentSymbol)) NextSymbol();
    } else if (sy == LISy || sy == DDSy || sy == DTSy) {
      // A nonzero value attribute resets the count, and later items continue from it. Example: <ol
      // start=5><li><li value=10><li> numbers the items 5, 10 and 11.
      if (sy == LISy && TagAttributes->Find(ValueSy, T) && T->Value != 0) number = T->Value;
      // itemBlock and itemSection are passed by reference, so a following inline item can continue
      // in the block and section left open by this one.
      HandleListItem(itemBlock, itemSection, ListKind, Ending, plain, indexType, number, sy);
      ++number;
    } else if (sy == AddressSy || sy == BlockQuoteSy) {
      HandleBlockContainer(sy, Ending);
    } else if (sy == Centersy || sy == FormSy || sy == DivSy) {
      // Center, form and div also end at list and item symbols, so an unclosed one inside a list
      // ends at the next item or at the list's end.
      HandleBlockContainer(sy,
                           Ending + TSymbSet{OLEndSy, LISy, ULEndSy, DirEndSy, MenuEndSy, DLEndSy, DDSy, DTSy, EofSy});
    } else if (!Ending.Has(sy)) {
      // Unhandled symbols are skipped unless they are in the ending set, which the loop condition
      // then stops on.
      NextSymbol();
    }
  } while (CurrentSymbol != EofSy && CurrentSymbol != listEnd && !Ending.Has(CurrentSymbol));
  // 7. - 8.
  if (IsRealList(ListKind)) --ListDepth;
  FlushSection();
  // Applied while the list's cell is still current, so the check looks at the list's last child.
  AutomaticBottomMargin(block);
  PopElement(tag);
  // The list's end tag is still current; the caller consumes it.
  CloseBlock(block);
}

void HandleListItem(TBlockLI*& ItemBlock, TSection*& ItemSection, Symb ListKind, const TSymbSet& Ending, bool Plain,
                    char16_t IndexType, int Number, Symb ItemSy) {
  TDepthGuard depth;
  if (depth.TooDeep()) {
    NextSymbol();
    return;
  }
  TSectionList* master = ParserPropStack->MasterList;
  // 1. - 3. The item block and its section.
  const UString tag = TagNameOfStartSymbol(ItemSy);
  PushElementStyle(tag);
  const bool isInline = TopStyle().GetDisplay() == pdInline;
  // A new item block is made unless this item is inline and the item section left open is also
  // inline. Two consecutive <li> styled display:inline therefore share one TBlockLI, created with
  // the first item's number.
  if (!(isInline && ItemSection && ItemBlock && ItemSection->GetDisplay() == pdInline)) {
    FlushSection();
    ItemBlock = new TBlockLI(master, TagAttributes.get(), ListDepth, Number, IndexType, Plain, ListKind, CurrentCell,
                             TopStyle());
    CurrentCell->Add(ItemBlock, TagIndex);
    // The item's section is made directly inside the item block's cell and becomes CurrentSection
    // below, so text after the marker goes into it.
    ItemSection = new TSection(master, nullptr, TopStyle(), CurrentUrlTarget, ItemBlock->MyCell.get(), true);
  }
  TBlockLI* block = ItemBlock;
  CurrentCell = block->MyCell.get();
  CurrentSection = ItemSection;
  // Blanks after the item tag are skipped before the first content symbol is read.
  SkipBlanks();
  NextSymbol();
  // 4. The content.
  bool done = false;
  while (!done && CurrentSymbol != EofSy) {
    const Symb sy = CurrentSymbol;
    if (sy == PSy) {
      // In a real list a <p> is a paragraph inside the item. In any other kind, such as blockquote
      // or address, it ends the item and stays current.
      if (IsRealList(ListKind))
        HandleParagraph(TSymbSet());
      else
        done = true;
    } else if (sy == PEndSy || sy == CommandSy) {
      NextSymbol();
    } else if (ListItemCommonSymbols.Has(sy)) {
      HandleCommonElement();
    } else if (IsRealList(sy)) {
      HandleList(sy, Ending);
      // After a nested list its end tag is current; it is consumed here once the item cell's last
      // bottom margin has been checked.
      block->MyCell->CheckLastBottomMargin();
      NextSymbol();
    } else if (sy == AddressSy || sy == BlockQuoteSy || sy == Centersy || sy == FieldsetSy || sy == FormSy ||
               sy == DivSy) {
      HandleBlockContainer(sy, Ending);
    } else {
      // Any other symbol, such as the next <li> or the list's end tag, ends the item and stays
      // current for HandleList.
      done = true;
    }
  }
  // 5. An empty item keeps its line and its marker.
  if (CurrentSection && CurrentSection == ItemSection && CurrentSection->Len == 0)
    CurrentSection->AddChar(kNoBreakSpace, TagIndex);
  // 6. - 8.
  if (!isInline) FlushSection();
  CurrentCell->CheckLastBottomMargin();
  PopElement(tag);
  // Returns to the cell that owns the item block, normally the list's cell.
  CurrentCell = block->OwnerCell;
  if (!isInline) {
    // A block item is finished, so the next item starts a new block.
    ItemBlock = nullptr;
    ItemSection = nullptr;
  }
}

// ---- <pre> ----------------------------------------------------------------------------------------

namespace {

// Collects the text of a preformatted line up to a line end, a tag or a control character.
void ReadPreText(TokenObj& T) {
  // The line ends at a line end, at "<", at NUL or at a character from 1 to 8, and that character
  // stays current for HandlePre.
  CurrentSymbol = TextSy;
  const int codePage = TopStyle().CodePage;
  while (CurrentChar != 0 && CurrentChar > 8 && CurrentChar != u'\r' && CurrentChar != u'<') {
    // An entity is decoded straight into T, and the loop resumes after it.
    if (CurrentChar == u'&') {
      ReadTextEntity(T, codePage);
      continue;
    }
    // A run of plain characters is collected with its source index and added to T as one string.
    TCharCollection coll;
    while (CurrentChar != 0 && CurrentChar > 8 && CurrentChar != u'\r' && CurrentChar != u'&' && CurrentChar != u'<') {
      coll.Add(CurrentChar, ParserPropStack->SIndex);
      NextChar();
    }
    T.AddString(coll, codePage);
  }
}

// T is emptied even when there is no current section, so text collected without a section is
// dropped.
void HandOver(TokenObj& T) {
  if (CurrentSection) CurrentSection->AddTokenObj(T);
  T.Clear();
}

// FirstItem is true for the first line of the pre, of a paragraph or of a form, and false for the
// lines that follow a line end or <br>.
TPreFormated* NewPreSection(bool FirstItem) {
  return new TPreFormated(ParserPropStack->MasterList, nullptr, TopStyle(), CurrentUrlTarget, CurrentCell, FirstItem);
}

void SkipLineEnd() {
  if (CurrentChar == u'\r') NextChar();
}

// An empty section is freed instead of added, so closing a paragraph or starting one does not
// leave an empty line behind.
void DropOrFlush() {
  if (CurrentSection && CurrentSection->Len == 0) {
    CurrentSection->CheckFree();
    delete CurrentSection;
    CurrentSection = nullptr;
  } else {
    FlushSection();
  }
}

}  // namespace

void HandlePre() {
  TokenObj T;
  // 1. The block and its first line.
  FlushSection();
  PushElementStyle(u"pre");
  // Recorded after the pre's own style is pushed. The final cleanup pops down to and including
  // this entry.
  const int stackDepth = StackTopIndex();
  TBlock* block = OpenBlock();
  CurrentSection = NewPreSection(true);
  TBlock* paragraph = nullptr;
  TBlock* form = nullptr;
  // Closes a <p> opened inside the pre and returns to its owner cell; paragraph must not be null.
  auto endParagraph = [&] {
    HandOver(T);
    DropOrFlush();
    PopElement(u"p");
    CurrentCell = paragraph->OwnerCell;
    paragraph = nullptr;
  };
  // Closes a form opened inside the pre and clears the list's current form; form must not be null.
  auto endForm = [&] {
    ParserPropStack->MasterList->CurrentForm = nullptr;
    HandOver(T);
    FlushSection();
    PopElement(u"form");
    CurrentCell = form->OwnerCell;
    form = nullptr;
  };
  // 2. Line by line.
  bool ended = false;
  while (!ended && CurrentChar != 0) {
    // Each line end closes the line's section and starts a new one, so every line of the pre is
    // its own section.
    if (CurrentChar == u'\r') {
      HandOver(T);
      FlushSection();
      CurrentSection = NewPreSection(false);
      NextChar();
      continue;
    }
    if (CurrentChar != u'<') {
      const int before = T.Leng;
      ReadPreText(T);
      // When nothing was read because a character from 1 to 8 is current, it is skipped; otherwise
      // the loop would stop on it forever.
      if (T.Leng == before && CurrentChar != 0 && CurrentChar <= 8) NextChar();
      continue;
    }
    // Only a "<" reaches here, and NextSymbol reads what follows it as a symbol.
    NextSymbol();
    const Symb sy = CurrentSymbol;
    switch (sy) {
      case PSy:
        if (paragraph) {
          HandOver(T);
          DropOrFlush();
          PopElement(u"p");
          CurrentCell = paragraph->OwnerCell;
          paragraph = nullptr;
        } else {
          HandOver(T);
          DropOrFlush();
        }
        // A line end directly after <p> is dropped so that the paragraph does not start with an
        // empty line.
        SkipLineEnd();
        PushElementStyle(u"p");
        paragraph = OpenBlock();
        CurrentSection = NewPreSection(true);
        break;
      case PEndSy:
        if (paragraph) {
          HandOver(T);
          DropOrFlush();
          PopElement(u"p");
          CurrentCell = paragraph->OwnerCell;
          paragraph = nullptr;
          // After </p> the text continues in a fresh first-line section in the enclosing cell.
          CurrentSection = NewPreSection(true);
        }
        break;
      case BSy:
      case ISy:
      case EmSy:
      case StrongSy:
      case USy:
      case CiteSy:
      case VarSy:
      case SubSy:
      case SupSy:
      case BigSy:
      case SmallSy:
      case SSy:
      case StrikeSy:
      case SpanSy:
      case LabelSy:
        HandOver(T);
        PushElementStyle(TagNameOfStartSymbol(sy));
        // A start tag pushes its style, starts an inline box if that style has a border, and
        // changes the current section's font.
        InlineBoxCheck();
        FontChange();
        break;
      case BEndSy:
      case IEndSy:
      case EmEndSy:
      case StrongEndSy:
      case UEndSy:
      case CiteEndSy:
      case VarEndSy:
      case SubEndSy:
      case SupEndSy:
      case BigEndSy:
      case SmallEndSy:
      case SEndSy:
      case StrikeEndSy:
      case SpanEndSy:
      case LabelEndSy:
        HandOver(T);
        PopElement(TagNameOfEndSymbol(sy));
        FontChange();
        break;
      case BRSy:
        HandOver(T);
        FlushSection();
        CurrentSection = NewPreSection(false);
        SkipLineEnd();
        break;
      case PreEndSy:
      case TableSy:
      case TDEndSy:
      case THEndSy:
        // These end the pre. </pre> is consumed after the loop; a table start or a cell end stays
        // current for the caller.
        ended = true;
        break;
      case ASy:
        HandOver(T);
        HandleAnchor();
        break;
      case AEndSy:
        HandOver(T);
        CloseAnchor();
        break;
      case TextSy:
        // TextSy here means the "<" started no tag, so it goes back into the text as a literal
        // character.
        T.AddUnicodeChar(u'<', TagIndex);
        break;  // a "<" that starts no tag
      case FontSy:
      case BaseFontSy:
        HandOver(T);
        HandleFont(sy, true);
        FontChange();
        break;
      case FontEndSy:
        // A </font> with no font style pushed inside this pre is ignored, so styles outside the
        // pre are not popped.
        if (StackTopIndex() > stackDepth) {
          PopElement(u"font");
          HandOver(T);
          FontChange();
        }
        break;
      case PageSy:
        HandOver(T);
        AddPageBreak();
        CurrentSection = NewPreSection(false);
        break;
      case InputSy:
      case SelectSy:
      case TextAreaSy:
        HandOver(T);
        HandleFormField(true);
        // An option list cut short by a field or by the end of a cell leaves that token here.
        if (sy == SelectSy && CurrentSymbol == InputSy) HandleFormField(true);
        // A field that stopped at a cell's end tag ends the pre, which leaves that tag for the
        // caller.
        if (CurrentSymbol == TDEndSy || CurrentSymbol == THEndSy) ended = true;
        break;
      case FormSy:
        // A new <form> first closes an open paragraph and any form opened inside the pre, so forms
        // here never nest.
        if (paragraph) endParagraph();
        if (form) {
          endForm();
        } else {
          HandOver(T);
          FlushSection();
        }
        PushElementStyle(u"form");
        form = OpenBlock();
        ParserPropStack->MasterList->CurrentForm = new ThtmlForm(ParserPropStack->MasterList, TagAttributes.get());
        CurrentSection = NewPreSection(true);
        break;
      case FormEndSy:
        if (paragraph) endParagraph();
        if (form) endForm();
        // Text after </form> needs a section to go to, and endForm left none.
        if (!CurrentSection) CurrentSection = NewPreSection(true);
        break;
      default:
        break;
    }
  }
  // 3. The end.
  if (!ended) NextSymbol();  // the end of the text
  // Text still held in T goes to the last section before that section is flushed or dropped.
  HandOver(T);
  if (paragraph) {
    DropOrFlush();
    CurrentCell = paragraph->OwnerCell;
  } else {
    FlushSection();
  }
  // A form left open by the pre ends with it.
  if (form) ParserPropStack->MasterList->CurrentForm = nullptr;
  CurrentSection = nullptr;
  while (StackTopIndex() >= stackDepth && StackTopIndex() > 0) ParserPropStack->PopProp();
  // The pre block closes only after its styles are popped, so the next content uses the style
  // outside the pre.
  CloseBlock(block);
  // Only </pre> is consumed here; any other ending symbol stays current.
  if (CurrentSymbol == PreEndSy) NextSymbol();
}
