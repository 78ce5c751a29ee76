// The body loop and the body and inline elements: paragraphs, line breaks, headings, <div>,
// <center>, inline style elements, links and anchors, <font>, no-break regions and text.
#include <algorithm>

#include "html/model/colorreduce.h"
#include "html/model/fieldset.h"
#include "html/model/horzline.h"
#include "html/model/imageobj.h"
#include "html/model/panels.h"
#include "html/model/stylefonts.h"
#include "html/viewer/htmlparser.h"
#include "platform/rtl.h"

// These are the symbols that ReadBody's default branch sends to HandleCommonElement; the heading
// set is built from them.
const TSymbSet BodyCommonSymbols = {
    BSy,         BEndSy,    ISy,      IEndSy,     BRSy,     HeadingSy,   HeadingEndSy,  EmSy,     EmEndSy,    StrongSy,
    StrongEndSy, USy,       UEndSy,   HRSy,       CiteSy,   VarSy,       CiteEndSy,     VarEndSy, TTSy,       CodeSy,
    KbdSy,       SampSy,    TTEndSy,  CodeEndSy,  KbdEndSy, SampEndSy,   PreSy,         ImageSy,  ASy,        AEndSy,
    HrefSy,      NameSy,    TextSy,   TableSy,    InputSy,  TextAreaSy,  TextAreaEndSy, SelectSy, FontSy,     FontEndSy,
    BaseFontSy,  SubSy,     SubEndSy, SupSy,      SupEndSy, BigSy,       BigEndSy,      SmallSy,  SmallEndSy, MapSy,
    PageSy,      ScriptSy,  SSy,      SEndSy,     StrikeSy, StrikeEndSy, PanelSy,       NoBrSy,   NoBrEndSy,  WbrSy,
    SpanSy,      SpanEndSy, LabelSy,  LabelEndSy, ObjectSy, ObjectEndSy};

// Inside a heading, nested headings, pre, tables, maps, page breaks, HrefSy and NameSy are left
// out, so any of them ends the heading loop; ScriptEndSy is added.
const TSymbSet HeadingCommonSymbols = BodyCommonSymbols -
                                      TSymbSet{HeadingSy, HeadingEndSy, PreSy, HrefSy, NameSy, TableSy, MapSy, PageSy} +
                                      TSymbSet{ScriptEndSy};

// A paragraph stays open only while the current symbol is in this set; a table, list, div or
// heading closes it. CommandSy is in the set but is skipped.
const TSymbSet ParagraphSymbols = {
    BSy,      BEndSy,      ISy,        IEndSy,        BRSy,       EmSy,        EmEndSy,    StrongSy,   StrongEndSy,
    USy,      UEndSy,      CiteSy,     VarSy,         CiteEndSy,  VarEndSy,    TTSy,       CodeSy,     KbdSy,
    SampSy,   TTEndSy,     CodeEndSy,  KbdEndSy,      SampEndSy,  ImageSy,     ASy,        AEndSy,     CommandSy,
    TextSy,   InputSy,     TextAreaSy, TextAreaEndSy, SelectSy,   FontSy,      FontEndSy,  BaseFontSy, SubSy,
    SubEndSy, SupSy,       SupEndSy,   BigSy,         BigEndSy,   SmallSy,     SmallEndSy, MapSy,      PageSy,
    ScriptSy, ScriptEndSy, SSy,        SEndSy,        StrikeSy,   StrikeEndSy, PanelSy,    NoBrSy,     NoBrEndSy,
    WbrSy,    SpanSy,      SpanEndSy,  LabelSy,       LabelEndSy, ObjectSy,    ObjectEndSy};

namespace {

// Body margin attributes are clamped to 0..200: leftmargin=500 gives 200 and -5 gives 0.
constexpr int kMaxBodyMargin = 200;

bool FindAttr(Symb Sy, TAttribute*& T) { return TagAttributes->Find(Sy, T); }

// The value is lowercased, and only left, center, right and justify pass; "middle" maps to
// "center", and anything else gives empty, so callers leave the alignment unset.
UString GetAlignValue() {
  TAttribute* T = nullptr;
  if (!FindAttr(AlignSy, T)) return UString();
  const UString v = LowerCase(T->Name);
  if (v == u"left" || v == u"center" || v == u"right" || v == u"justify") return v;
  if (v == u"middle") return u"center";
  return UString();
}


}  // namespace

void ApplyAlignAttribute() {
  const UString a = GetAlignValue();
  // With no align attribute, or a value that is not accepted, text-align is left unchanged.
  if (!a.empty()) TopStyle().Assign(TPropValue(a), TextAlign);
}

namespace {

bool ParseColorAttr(const TAttribute& T, TColor& C) { return ParseCssColor(T.Name, false, C); }

// ---- <body> ----

void HandleBodyElement() {
  // A <body> tag restyles the page only before the body cell has any content and outside tables;
  // otherwise it is ignored.
  if (BodyBlock->MyCell->Count() > 0 || TableDepth > 0) return;
  TSectionList* master = ParserPropStack->MasterList;
  // The master lists are cleared and the open section is freed before the body block is rebuilt.
  master->ClearLists();
  if (CurrentSection) {
    CurrentSection->CheckFree();
    delete CurrentSection;
    CurrentSection = nullptr;
  }
  PushElementStyle(u"body");
  TProperties& top = TopStyle();
  // Margins start from the parser defaults; marginwidth and leftmargin write the same value, so
  // the last one in the tag wins, and the same holds for the height pair.
  int width = ParserMarginWidth, height = ParserMarginHeight;
  for (int i = 0; i < TagAttributes->Count(); ++i) {
    const TAttribute& a = *TagAttributes->Items(i);
    TColor c = 0;
    switch (a.Which) {
      case TextSy:
        // Body colors are stored with PaletteColorFlag set.
        if (ParseColorAttr(a, c)) top.Assign(TPropValue::FromColor(c | PaletteColorFlag), Color);
        break;
      case LinkSy:
        if (ParseColorAttr(a, c)) master->Styles->ModifyLinkColor(u"link", c);
        break;
      case VLinkSy:
        if (ParseColorAttr(a, c)) master->Styles->ModifyLinkColor(u"visited", c);
        break;
      case OLinkSy:
        // A hover color also turns on LinksActive.
        if (ParseColorAttr(a, c)) {
          master->Styles->ModifyLinkColor(u"hover", c);
          master->LinksActive = true;
        }
        break;
      case BGColorSy:
        if (ParseColorAttr(a, c)) top.Assign(TPropValue::FromColor(c | PaletteColorFlag), BackgroundColor);
        break;
      case BackgroundSy:
        // The background attribute is wrapped as url(...) for the background-image property.
        top.Assign(TPropValue(u"url(" + a.Name + u")"), BackgroundImage);
        break;
      case MarginWidthSy:
      case LeftMarginSy:
        width = std::clamp(a.Value, 0, kMaxBodyMargin);
        break;
      case MarginHeightSy:
      case TopMarginSy:
        height = std::clamp(a.Value, 0, kMaxBodyMargin);
        break;
      case BGPropertiesSy:
        if (LowerCase(a.Name) == u"fixed") top.Assign(TPropValue(u"fixed"), BackgroundAttachment);
        break;
      default:
        break;
    }
  }
  // The width applies to both the left and right margins, and the height to both the top and
  // bottom margins.
  top.Assign(TPropValue(width), MarginLeft);
  top.Assign(TPropValue(width), MarginRight);
  top.Assign(TPropValue(height), MarginTop);
  top.Assign(TPropValue(height), MarginBottom);
  // The body block is made again with the body's style.
  CurrentCell = BodyBlock->OwnerCell;
  CurrentCell->Remove(static_cast<TObject*>(static_cast<TSectionBase*>(BodyBlock)));
  // The new body block takes the computed style, and CurrentCell then moves into its own cell, so
  // all later content goes inside it.
  BodyBlock = new TBodyBlock(master, TagAttributes.get(), CurrentCell, top);
  CurrentCell->Add(BodyBlock, TagIndex);
  CurrentCell = BodyBlock->MyCell.get();
  CurrentSection = new TSection(master, nullptr, TopStyle(), nullptr, CurrentCell, true);
}

// ---- Headings ----

void HandleHeading() {
  // A heading level outside 1..6 is skipped like an unknown tag.
  if (HeadingLevel < 1 || HeadingLevel > 6) {
    NextSymbol();
    return;
  }
  FlushSection();
  // The style name is "h1" to "h6", and the same name is popped later.
  const UString tag = u"h" + IntToStr(HeadingLevel);
  PushElementStyle(tag);
  ApplyAlignAttribute();
  // A <center> directly after the heading tag centres the heading's text.
  SkipBlanks();
  TAttributeList headingAttrs;
  NextSymbol();
  if (CurrentSymbol == Centersy) {
    TopStyle().Props[TextAlign] = TPropValue(u"center");
    NextSymbol();
  }
  // The heading's section carries CurrentUrlTarget, so a heading inside an open link stays part of
  // it.
  TBlock* block = OpenBlock();
  CurrentSection = new TSection(ParserPropStack->MasterList, nullptr, TopStyle(), CurrentUrlTarget, CurrentCell, true);
  while (true) {
    // <p> is handled with an empty ending set, commands are skipped, and a <div> ends at the
    // heading's end tag; any other symbol leaves the loop.
    if (CurrentSymbol == PSy)
      HandleParagraph(TSymbSet());
    else if (HeadingCommonSymbols.Has(CurrentSymbol))
      HandleCommonElement();
    else if (CurrentSymbol == CommandSy)
      NextSymbol();
    else if (CurrentSymbol == DivSy)
      HandleBlockContainer(DivSy, TSymbSet{HeadingEndSy});
    else
      break;
  }
  // Flush, pop, then close the block; the end tag is consumed only when it is a heading end.
  FlushSection();
  PopElement(tag);
  CloseBlock(block);
  if (CurrentSymbol == HeadingEndSy) NextSymbol();
}

// ---- Text ----

void HandleText() {
  // With no open section, text that is empty or a single space is dropped, so whitespace between
  // blocks creates no empty section.
  if (CurrentSection) {
    CurrentSection->AddTokenObj(*TextToken);
  } else if (TextToken->Leng > 0 && !(TextToken->Leng == 1 && TextToken->S()[0] == u' ')) {
    NewSection();
    CurrentSection->AddTokenObj(*TextToken);
  }
}

void HandleInlineImage() {
  if (!CurrentSection) NewSection();
  const bool image = CurrentSymbol == ImageSy;
  const UString tag = image ? u"img" : u"panel";
  PushElementStyle(tag);
  // When a border style is set, the inline runs are processed first at the current source index.
  if (TopStyle().GetBorderStyle() != bssNone && ParserPropStack->MasterList)
    ParserPropStack->MasterList->ProcessInlines(ParserPropStack->SIndex, &TopStyle(), true);
  TFloatingObj* obj = image ? static_cast<TFloatingObj*>(CurrentSection->AddImage(TagAttributes.get(), CurrentCell, TagIndex))
                            : static_cast<TFloatingObj*>(CurrentSection->AddPanel(TagAttributes.get(), CurrentCell, TagIndex));
  // The object reads the pushed img or panel style before it is popped.
  obj->ProcessProperties(TopStyle());
  PopElement(tag);
}

}  // namespace

// ---- The body loop ------------------------------------------------------------------------------

void ReadBody(const TSymbSet& Ending) {
  TDepthGuard depth;
  // When the depth limit is reached, one symbol is skipped and the caller continues.
  if (depth.TooDeep()) {
    NextSymbol();
    return;
  }
  while (CurrentSymbol != EofSy) {
    // The ending symbol is not consumed; the caller decides what to do with it.
    if (Ending.Has(CurrentSymbol)) return;
    switch (CurrentSymbol) {
      case TitleSy:
        HandleTitle();
        break;
      case BodySy:
        HandleBodyElement();
        // HandleBodyElement does not advance, so the symbol is consumed here.
        NextSymbol();
        break;
      case PSy:
        HandleParagraph(Ending);
        break;
      case BaseSy:
        HandleBase();
        break;
      case OLSy:
      case ULSy:
      case DirSy:
      case MenuSy:
      case DLSy:
        HandleList(CurrentSymbol, Ending);
        // The list handler stops on its end symbol; it is consumed only when it is not one of the
        // caller's endings.
        if (!Ending.Has(CurrentSymbol)) NextSymbol();
        break;
      case LISy:
      case DDSy:
      case DTSy: {
        TBlockLI* itemBlock = nullptr;
        TSection* itemSection = nullptr;
        // A list item outside any list is handled as a lone item, with LISy giving liAloneSy and
        // DD or DT giving DLSy.
        HandleListItem(itemBlock, itemSection, CurrentSymbol == LISy ? liAloneSy : DLSy, Ending, false, u'1', 1,
                       CurrentSymbol);
        break;
      }
      case AddressSy:
      case BlockQuoteSy:
      case Centersy:
      case FieldsetSy:
      case LegendSy:
      case FormSy:
      case DivSy:
        HandleBlockContainer(CurrentSymbol, Ending);
        break;
      case LinkSy:
        HandleLink();
        break;
      case FormEndSy:
        // </form> only detaches the current form; later fields belong to no form.
        ParserPropStack->MasterList->CurrentForm = nullptr;
        NextSymbol();
        break;
      case BgSoundSy:
        HandleSound();
        break;
      case MetaSy:
        HandleMeta();
        break;
      case StyleSy:
        HandleStyle();
        break;
      // Symbols that are neither listed here nor in BodyCommonSymbols are skipped.
      default:
        if (BodyCommonSymbols.Has(CurrentSymbol))
          HandleCommonElement();
        else
          NextSymbol();
        break;
    }
  }
}

void HandleCommonElement() {
  TDepthGuard depth;
  if (depth.TooDeep()) {
    NextSymbol();
    return;
  }
  // Cases that return call handlers that advance past their own symbols; cases that break rely on
  // the NextSymbol at the end.
  const Symb sy = CurrentSymbol;
  switch (sy) {
    case BSy:
    case ISy:
    case EmSy:
    case StrongSy:
    case USy:
    case CiteSy:
    case VarSy:
    case SSy:
    case StrikeSy:
    case TTSy:
    case CodeSy:
    case KbdSy:
    case SampSy:
    case SpanSy:
    case LabelSy:
      // Each inline style start pushes the style named after its tag, then updates the font.
      PushElementStyle(TagNameOfStartSymbol(sy));
      InlineBoxCheck();
      FontChange();
      break;
    case SubSy:
    case SupSy:
    case BigSy:
    case SmallSy:
      // sub, sup, big and small make sure a section exists before their style is pushed.
      if (!CurrentSection) NewSection();
      PushElementStyle(TagNameOfStartSymbol(sy));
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
    case SEndSy:
    case StrikeEndSy:
    case TTEndSy:
    case CodeEndSy:
    case KbdEndSy:
    case SampEndSy:
    case SpanEndSy:
    case LabelEndSy:
    case SubEndSy:
    case SupEndSy:
    case BigEndSy:
    case SmallEndSy:
      // End tags pop by tag name and then restore the font.
      PopElement(TagNameOfEndSymbol(sy));
      FontChange();
      break;
    case BRSy:
      HandleLineBreak(TSymbSet());
      return;
    case HeadingSy:
      HandleHeading();
      return;
    case HRSy:
      HandleRule();
      break;
    case PreSy: {
      TAttribute* T = nullptr;
      // <pre wrap> only pushes the pre style and leaves the text in normal flow; any other <pre>
      // goes to HandlePre.
      if (FindAttr(WrapSy, T)) {
        FlushSection();
        PushElementStyle(u"pre");
        break;
      }
      HandlePre();
      return;
    }
    case PreEndSy:
      PopElement(u"pre");
      break;
    case ImageSy:
    case PanelSy:
      HandleInlineImage();
      break;
    case ASy:
      HandleAnchor();
      break;
    case AEndSy:
      CloseAnchor();
      break;
    case TextSy:
      HandleText();
      break;
    case FontSy:
    case BaseFontSy:
      HandleFont(sy, false);
      FontChange();
      break;
    case FontEndSy:
      PopElement(u"font");
      FontChange();
      break;
    case MapSy:
      HandleMap();
      return;
    case PageSy:
      AddPageBreak();
      break;
    case ScriptSy:
      HandleScript();
      return;
    case NoBrSy:
    case NoBrEndSy:
      // <nobr> sets NoBreak and </nobr> clears it, with no nesting count.
      NoBreak = sy == NoBrSy;
      break;
    case WbrSy:
      // <wbr> adds an optional break only when a section is open.
      if (CurrentSection) CurrentSection->AddOpBrk();
      break;
    case ObjectSy:
      HandleObject();
      return;
    case TableSy:
      HandleTable();
      return;
    case InputSy:
    case SelectSy:
    case TextAreaSy:
      HandleFormField();
      return;
    default:
      break;
  }
  NextSymbol();
}

void HandleParagraph(const TSymbSet& Ending) {
  // When <p> is one of the caller's endings, the paragraph is left for the caller to close.
  if (Ending.Has(PSy)) return;
  TDepthGuard depth;
  FlushSection();
  SkipBlanks();
  // Consecutive <p> and </p> make one paragraph with the attributes of the last <p>.
  auto note = [](UString& align, UString& cls, UString& id, UString& title, std::unique_ptr<TProperties>& style) {
    // The attributes are copied, with the style held in an owned copy, because the loop below
    // advances past the tag they came from.
    align = GetAlignValue();
    cls = TagAttributes->GetTheClass();
    id = TagAttributes->GetTheID();
    title = TagAttributes->GetTheTitle();
    style.reset();
    if (TProperties* s = TagAttributes->GetTheStyle()) {
      style = std::make_unique<TProperties>();
      style->Copy(*s);
    }
  };
  UString align, cls, id, title;
  std::unique_ptr<TProperties> style;
  note(align, cls, id, title, style);
  NextSymbol();
  // For "<p align=left></p><p class=x>" only class x is used, and the alignment is cleared.
  while (CurrentSymbol == PSy || CurrentSymbol == PEndSy) {
    if (CurrentSymbol == PSy) note(align, cls, id, title, style);
    SkipBlanks();
    NextSymbol();
  }
  // The style is pushed only after the run of <p> and </p> tags has been read.
  ParserPropStack->PushNewProp(u"p", cls, id, UString(), title, style.get());
  if (!align.empty()) TopStyle().Assign(TPropValue(align), TextAlign);
  TBlock* block = OpenBlock();
  while (!Ending.Has(CurrentSymbol) && ParagraphSymbols.Has(CurrentSymbol)) {
    if (CurrentSymbol == CommandSy)
      NextSymbol();
    else
      HandleCommonElement();
  }
  // A paragraph that ends at a table gets no bottom margin on its block.
  if (CurrentSymbol == TableSy) block->MargArray[MarginBottom] = 0;
  FlushSection();
  PopElement(u"p");
  CloseBlock(block);
  if (CurrentSymbol == PEndSy) NextSymbol();
}

void HandleLineBreak(const TSymbSet& Ending) {
  if (Ending.Has(BRSy)) return;
  TSectionList* master = ParserPropStack->MasterList;
  // Sections made here take the br tag's attributes and the current link target.
  auto startSection = [master] {
    CurrentSection = new TSection(master, TagAttributes.get(), TopStyle(), CurrentUrlTarget, CurrentCell, false);
  };
  // True when the line break asks for a page break.
  auto pushPopBr = [] {
    // The br style is pushed only to read its page-break properties and is then popped.
    ParserPropStack->PushNewProp(u"br", TagAttributes->GetTheClass(), UString(), UString(), UString(),
                                 TagAttributes->GetTheStyle());
    bool before = false, after = false, intact = false;
    TopStyle().GetPageBreaks(before, after, intact);
    PopElement(u"br");
    return before || after;
  };
  TAttribute* T = nullptr;
  // With a clear attribute, no break character is added; the section is ended and a new one is
  // started instead.
  if (FindAttr(ClearSy, T)) {
    FlushSection();
    startSection();
    if (pushPopBr()) {
      // AddPageBreak leaves no current section, so a new one is started after it.
      AddPageBreak();
      startSection();
    }
  } else {
    if (!CurrentSection) startSection();
    // Character 8 marks the line break in the section before it is flushed.
    CurrentSection->AddChar(8, TagIndex);
    FlushSection();
    if (pushPopBr()) AddPageBreak();
    startSection();
  }
  NextSymbol();
}

void AddPageBreak() {
  FlushSection();
  // The section is set to null so that the next content opens a new one after the page object.
  CurrentSection = nullptr;
  CurrentCell->Add(new TPage(ParserPropStack->MasterList, TopStyle()), TagIndex);
}

void HandleRule() {
  FlushSection();
  PushElementStyle(u"hr");
  TSectionList* master = ParserPropStack->MasterList;
  auto* line = new THorzLine(master, TagAttributes.get(), TopStyle());
  auto* block = new THRBlock(master, TagAttributes.get(), CurrentCell, TopStyle());
  // The block is added to the cell before the line is added to the block's cell, and the block
  // takes the line's alignment.
  CurrentCell->Add(block, TagIndex);
  block->MyHRule = line;
  block->Align = line->Align;
  block->MyCell->Add(line, TagIndex);
  PopElement(u"hr");
  // No section stays open after a rule.
  CurrentSection = nullptr;
}

void HandleBlockContainer(Symb Sy, const TSymbSet& Ending) {
  TDepthGuard depth;
  if (depth.TooDeep()) {
    NextSymbol();
    return;
  }
  // Each container reads its content with the caller's endings plus its own end symbol, so an
  // outer ending also closes it; its end tag is consumed only when it is the current symbol.
  switch (Sy) {
    case DivSy: {
      FlushSection();
      PushElementStyle(u"div");
      ApplyAlignAttribute();
      TBlock* block = OpenBlock();
      NewSection();
      NextSymbol();
      ReadBody(Ending + TSymbSet{DivEndSy});
      FlushSection();
      PopElement(u"div");
      // AutomaticBottomMargin runs while the block is still open, before CloseBlock.
      AutomaticBottomMargin(block);
      CloseBlock(block);
      NewSection();
      if (CurrentSymbol == DivEndSy) NextSymbol();
      break;
    }
    case FieldsetSy: {
      FlushSection();
      PushElementStyle(u"fieldset");
      ApplyAlignAttribute();
      auto* block = new TFieldsetBlock(ParserPropStack->MasterList, TopStyle(), CurrentCell, TagAttributes.get());
      CurrentCell->Add(block, TagIndex);
      // Content goes into the fieldset block's own cell.
      CurrentCell = block->MyCell.get();
      NewSection();
      NextSymbol();
      ReadBody(Ending + TSymbSet{FieldsetEndSy});
      FlushSection();
      PopElement(u"fieldset");
      AutomaticBottomMargin(block);
      CloseBlock(block);
      NewSection();
      if (CurrentSymbol == FieldsetEndSy) NextSymbol();
      break;
    }
    case LegendSy: {
      FlushSection();
      PushElementStyle(u"legend");
      ApplyAlignAttribute();
      // Inside a fieldset the legend goes into the fieldset's legend cell; elsewhere it is
      // ordinary content.
      TCellBasic* saved = CurrentCell;
      // The fieldset is found through the owner of the current cell, and the saved cell is
      // restored only in that case.
      auto* fieldset = dynamic_cast<TFieldsetBlock*>(CurrentCell->Owner);
      if (fieldset) CurrentCell = fieldset->Legend();
      NewSection();
      NextSymbol();
      ReadBody(Ending + TSymbSet{LegendEndSy});
      FlushSection();
      PopElement(u"legend");
      if (fieldset) CurrentCell = saved;
      NewSection();
      if (CurrentSymbol == LegendEndSy) NextSymbol();
      break;
    }
    case Centersy:
      FlushSection();
      // <center> pushes a style with no class, id or inline style.
      ParserPropStack->PushNewProp(u"center", UString(), UString(), UString(), UString(), nullptr);
      NextSymbol();
      ReadBody(Ending + TSymbSet{CenterEndSy});
      FlushSection();
      PopElement(u"center");
      if (CurrentSymbol == CenterEndSy) NextSymbol();
      break;
    case FormSy:
      HandleForm(Ending);
      break;
    case AddressSy:
    case BlockQuoteSy:
      FlushSection();
      // Address and blockquote are read through HandleList, and either end symbol closes them.
      HandleList(Sy, Ending + TSymbSet{AddressEndSy, BlockQuoteEndSy});
      if (CurrentSymbol == AddressEndSy || CurrentSymbol == BlockQuoteEndSy) NextSymbol();
      break;
    default:
      NextSymbol();
      break;
  }
}

// ---- Links ----

void HandleAnchor() {
  TSectionList* master = ParserPropStack->MasterList;
  TAttribute* href = nullptr;
  UString pseudo;
  if (FindAttr(HrefSy, href)) {
    // A new href closes a link that is still open, so links never nest.
    if (InHref) CloseAnchor();
    InHref = true;
    TAttribute* target = nullptr;
    // The target is empty when the tag has no target attribute.
    CurrentUrlTarget->Assign(href->Name, FindAttr(TargetSy, target) ? target->Name : UString(), *TagAttributes,
                             ParserPropStack->SIndex);
    TAttribute* tab = nullptr;
    if (FindAttr(TabIndexSy, tab)) CurrentUrlTarget->TabIndex = tab->Value;
    // Only anchors with href get the "link" pseudo-class.
    pseudo = u"link";
  }
  PushElementStyle(u"a", pseudo);
  InlineBoxCheck();
  if (CurrentSection)
    FontChange();
  else
    NewSection();
  TAttribute* name = nullptr;
  if (FindAttr(NameSy, name)) {
    // The name is uppercased and a leading "#" is removed, then it is registered at the current
    // source index.
    UString n = UpperCase(name->Name);
    if (!n.empty() && n[0] == u'#') n.erase(0, 1);
    if (master->IDNameList) master->IDNameList->AddChPosObject(n, ParserPropStack->SIndex);
    CurrentSection->AnchorName = true;
  }
  if (href) CurrentSection->HRef(HrefSy, master, CurrentUrlTarget, TagAttributes.get(), TopStyle());
}

void CloseAnchor() {
  TSectionList* master = ParserPropStack->MasterList;
  // Link state is closed only for href anchors, but the "a" style is always popped.
  if (InHref) {
    if (master->LinkList) CurrentUrlTarget->SetLast(*master->LinkList, ParserPropStack->SIndex);
    CurrentUrlTarget->Clear();
    InHref = false;
  }
  PopElement(u"a");
  if (CurrentSection) CurrentSection->HRef(AEndSy, master, CurrentUrlTarget, nullptr, TopStyle());
}

// ---- <font> ----

void HandleFont(Symb Sy, bool Preformatted) {
  int size = 0;
  bool hasSize = false, hasColor = false, hasCharset = false;
  TColor color = 0;
  UString face;
  int charset = 0;
  for (int i = 0; i < TagAttributes->Count(); ++i) {
    const TAttribute& a = *TagAttributes->Items(i);
    switch (a.Which) {
      case SizeSy: {
        int v = a.Value;
        // A size starting with "+" or "-" is relative: Value is added to BaseFontSize, so a base
        // of 6 and +3 gives 9, which is clamped to 7.
        if (a.Name.size() >= 2 && (a.Name[0] == u'+' || a.Name[0] == u'-')) v += BaseFontSize;
        size = std::clamp(v, 1, 7);
        hasSize = true;
        // <basefont> also sets the base for later relative sizes.
        if (Sy == BaseFontSy) BaseFontSize = size;
        break;
      }
      case ColorSy:
        hasColor = ParseCssColor(a.Name, false, color);
        break;
      case FaceSy:
        if (Sy != BaseFontSy && !a.Name.empty()) face = a.Name;
        break;
      case CharSetSy:
        // The charset is read only when it is not fixed, and only a name that matches gives one.
        if (!CharsetFixed) hasCharset = MatchCharsetName(a.Name, charset);
        break;
      default:
        break;
    }
  }
  PushElementStyle(u"font");
  InlineBoxCheck();
  TProperties& top = TopStyle();
  if (hasColor) top.Assign(TPropValue::FromColor(color | PaletteColorFlag), Color);
  // The size, in 1..7, indexes the preformatted or the normal font-size table.
  if (hasSize)
    top.Assign(TPropValue(Preformatted ? PreFontSizeTable[static_cast<std::size_t>(size)]
                                       : FontSizeTable[static_cast<std::size_t>(size)]),
               FontSize);
  if (!face.empty()) {
    // A face is applied only when PickInstalledFontName returns a name.
    const UString picked = PickInstalledFontName(face);
    if (!picked.empty()) top.Assign(TPropValue(picked), FontFamily);
  }
  if (hasCharset) top.AssignCharSet(static_cast<TFontCharset>(charset));
}
