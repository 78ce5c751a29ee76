// The parser's tables: rows, cells, captions, row groups and column groups into the table
// model, with its own record of the grid so that cells take their column's alignment.
#include <algorithm>
#include <limits>

#include "html/model/tables.h"
#include "html/viewer/htmlparser.h"
#include "platform/rtl.h"

namespace {

// Symbols that end the content read for a cell, a caption or misplaced content, handing control
// back to the table loop.
const TSymbSet TableEndingSymbols{TableEndSy, TDSy,          TDEndSy, TRSy,  TREndSy,   THSy,
                                  THEndSy,    CaptionSy,     CaptionEndSy, ColSy, ColGroupSy};

// One string per table row, one character per column record: 'o' free, 'x' taken.
class TCellManager {
 public:
  // The row strings take their length from ColInfo.size() at the moment each string is created.
  explicit TCellManager(THtmlTable* ATable) : Table(ATable) {}

  int FindColNum(int Row) {
    // A row one past the last record gets a fresh record. Example: with 3 columns and row "xxo"
    // the result is 2; with "xxx" it is -1.
    if (Row == static_cast<int>(Rows.size())) Rows.emplace_back(Table->ColInfo.size(), u'o');
    if (Row < 0 || Row >= static_cast<int>(Rows.size())) return -1;
    const auto p = Rows[Row].find(u'o');
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
  }

  void AddCell(int Row, TCellObj* CellObj) {
    // Records are added down to Row+RowSpan, but never more than kMaxRowSpan beyond the records
    // that already exist.
    const std::size_t need = static_cast<std::size_t>(Row) + static_cast<std::size_t>(CellObj->RowSpan);
    // Rows beyond the column records' reach need no record.
    const std::size_t limit = std::min<std::size_t>(need, Rows.size() + kMaxRowSpan);
    while (Rows.size() < limit) Rows.emplace_back(Table->ColInfo.size(), u'o');
    if (Row >= static_cast<int>(Rows.size())) return;
    const auto I = Rows[Row].find(u'o');
    if (I == std::u16string::npos) return;
    for (std::size_t r = Row; r < limit; ++r) {
      std::u16string& s = Rows[r];
      int taken = 0;
      for (std::size_t k = I; k < s.size() && s[k] == u'o' && taken < CellObj->ColSpan; ++k, ++taken) s[k] = u'x';
      if (taken < CellObj->ColSpan) CellObj->ColSpan -= CellObj->ColSpan - taken;
    }
    CellObj->ColSpan = std::max(CellObj->ColSpan, 1);
  }

 private:
  THtmlTable* Table;
  std::vector<std::u16string> Rows;
};

AlignmentType GetCellVAlign(AlignmentType Default) {
  TAttribute* T = nullptr;
  // Both top and baseline map to ATop. A missing or unknown value keeps Default.
  if (!TagAttributes->Find(VAlignSy, T)) return Default;
  const UString v = LowerCase(T->Name);
  if (v == u"top" || v == u"baseline") return ATop;
  if (v == u"middle") return AMiddle;
  if (v == u"bottom") return ABottom;
  return Default;
}

// Pops the property stack down to Depth records above the base.
void PopTo(int Depth) {
  while (StackTopIndex() > Depth && StackTopIndex() > 0) ParserPropStack->PopProp();
}

// A percent width is stored times ten, so 25% becomes 250. A percent outside 1..100 sets AsPercent
// but leaves Width as it was.
struct TColDefaults {
  int Width = 0;
  bool AsPercent = false;
  UString Align;
  AlignmentType VAlign = ANone;
  int Span = 1;
};

void GetColAttributes(TColDefaults& D) {
  for (int i = 0; i < TagAttributes->Count(); ++i) {
    const TAttribute* A = TagAttributes->Items(i);
    switch (A->Which) {
      case WidthSy:
        if (A->Name.find(u'%') == UString::npos) {
          D.Width = A->Value;
          D.AsPercent = false;
        } else {
          D.AsPercent = true;
          if (A->Value >= 1 && A->Value <= 100) D.Width = A->Value * 10;
        }
        break;
      case AlignSy: {
        const AlignmentType a = AlignmentFromString(A->Name);
        // Align values other than these four are ignored, as are unlisted vertical alignments.
        if (a == AMiddle || a == ALeft || a == ARight || a == AJustify) D.Align = LowerCase(A->Name);
        break;
      }
      case VAlignSy: {
        const AlignmentType a = AlignmentFromString(A->Name);
        if (a == ATop || a == AMiddle || a == ABaseline || a == ABottom) D.VAlign = a;
        break;
      }
      case SpanSy:
        D.Span = std::max(1, A->Value);
        break;
      default: break;
    }
  }
}

// The colgroup's attributes become the defaults of each col inside it. Each col resets span to 1
// and then reads its own attributes; at most 100 columns are added per col. When columns are no
// longer allowed, the tags are consumed but ignored. A colgroup without col elements adds no
// columns.
void HandleColGroup(THtmlTable* Table, bool ColumnsAllowed) {
  TColDefaults group;
  if (CurrentSymbol == ColGroupSy) {
    if (ColumnsAllowed) GetColAttributes(group);
    SkipBlanks();
    NextSymbol();
  }
  while (CurrentSymbol == ColSy) {
    if (ColumnsAllowed) {
      TColDefaults col = group;
      col.Span = 1;
      GetColAttributes(col);
      for (int k = 0; k < std::min(col.Span, 100); ++k) Table->DoColumns(col.Width, col.AsPercent, col.VAlign, col.Align);
    }
    SkipBlanks();
    NextSymbol();
  }
  if (CurrentSymbol == ColGroupEndSy) NextSymbol();
}

// The reader of one table.
class TTableReader {
 public:
  void Read();

 private:
  void ReadCell();
  void ReadCaption();
  void FinishCell();
  void FinishRow();
  void RowGroup();
  void Misplaced();
  void Finish();

  TSectionList* Master = ParserPropStack->MasterList;
  TCellBasic* OuterCell = nullptr;
  THtmlTable* Table = nullptr;  // owned by the table block
  TTableBlock* TableBlock = nullptr;
  std::unique_ptr<TTableBlock> obTableBlock;  // until the table block joins its cell
  std::unique_ptr<TTableAndCaptionBlock> Wrapper;  // until it holds a caption
  TBlock* CaptionBlock = nullptr;
  std::unique_ptr<TBlock> obCaptionBlock;  // until the caption joins the wrapper
  bool CaptionOnTop = true;
  std::unique_ptr<TCellManager> Manager;
  bool ColumnsAllowed = true;
  std::unique_ptr<TCellList> Row;
  TRowType RowType = TBody;
  TPropDisplay RowDisplay = pdBlock;
  AlignmentType RowAlign = AMiddle;
  std::vector<std::unique_ptr<TCellList>> FootRows;
  // The style stack index before the row's style was pushed; FinishRow pops back to it.
  int RowStackDepth = 0;
  // Starting at the maximum makes the first min() in RowGroup or Finish pop nothing.
  int GroupStackDepth = std::numeric_limits<int>::max();
  int TableStackDepth = 0;
  std::unique_ptr<TCellObj> CellObj;  // the open cell until it joins its row
  bool SavedNoBreak = false;
  int SavedListDepth = 0;
};

void TTableReader::FinishCell() {
  // Only the cell that ReadCell opened joins the row; a caption's or misplaced content's cell is
  // just flushed. The manager records the cell at Rows.Count(), which is the index of the row
  // still being built.
  if (!CurrentCell) return;
  FlushSection();
  if (CellObj && CurrentCell == CellObj->Cell.get()) {
    CurrentCell->CheckLastBottomMargin();
    TCellObj* c = CellObj.release();
    if (Row) Row->Add(c); else delete c;
    if (Manager && c && Row) Manager->AddCell(Table->Rows.Count(), c);
  }
  CurrentCell = nullptr;
}

void TTableReader::FinishRow() {
  if (InHref) CloseAnchor();
  if (!Row) return;
  FinishCell();
  // A row styled display:none is discarded with its cells. Foot rows wait in FootRows until
  // Finish, so they follow all body rows.
  if (RowDisplay == pdNone) {
    Row.reset();
  } else {
    Row->RowType = RowType;
    if (RowType == TFoot)
      FootRows.push_back(std::move(Row));
    else
      Table->Rows.Add(Row.release());
  }
  Row.reset();
  PopTo(RowStackDepth);
}

void TTableReader::ReadCell() {
  const bool th = CurrentSymbol == THSy;
  // A col or colgroup after the first cell is ignored.
  ColumnsAllowed = false;
  if (InHref) CloseAnchor();
  // Lists inside the cell count from zero; Finish restores the outer depth.
  ListDepth = 0;
  if (Row) {
    FinishCell();
    // Keeps the row's style and drops the previous cell's.
    PopTo(RowStackDepth + 1);
  } else {
    // A cell without an open row starts an implicit row with the tr style.
    RowAlign = AMiddle;
    RowStackDepth = StackTopIndex();
    ParserPropStack->PushNewProp(u"tr", UString(), UString(), UString(), UString(), nullptr);
    RowDisplay = TopStyle().GetDisplay();
    Row = std::make_unique<TCellList>(nullptr, &TopStyle());
  }
  PushElementStyle(th ? u"th" : u"td");
  AlignmentType VAlign = GetCellVAlign(RowAlign);
  TProperties& top = TopStyle();
  // The column's alignment is applied first, so the cell's own align attribute, applied after it,
  // wins. Without either, th centers and td aligns left.
  if (Manager) {
    const int col = Manager->FindColNum(Table->Rows.Count());
    if (col >= 0 && col < static_cast<int>(Table->ColInfo.size())) {
      const TColObj& info = Table->ColInfo[col];
      if (!info.colAlign.empty()) top.Assign(TPropValue(info.colAlign), TextAlign);
      if (info.colVAlign != ANone) VAlign = info.colVAlign;
    }
  }
  ApplyAlignAttribute();
  if (top.Props[TextAlign].IsTextValue(u"none") || top.Props[TextAlign].IsUnassigned())
    top.Assign(TPropValue(UString(th ? u"center" : u"left")), TextAlign);
  TAttribute* styleAttr = nullptr;
  // Only cells without a style attribute in a table with a border get defaults, and only on sides
  // left unset: width 1 in the table's border colour. Inset and outset are swapped relative to the
  // table's border.
  if (!TagAttributes->Find(StyleSy, styleAttr) && Table->BorderWidth > 0) {
    BorderStyleType bs = TableBlock->BorderStyle;
    if (bs == bssInset)
      bs = bssOutset;
    else if (bs == bssOutset)
      bs = bssInset;
    for (int side = 0; side < 4; ++side) {
      if (top.Props[BorderTopStyle + side].IsIntValue(UnsetValue) || top.Props[BorderTopStyle + side].IsUnassigned())
        top.Assign(TPropValue(static_cast<int>(bs)), BorderTopStyle + side);
      if (top.Props[BorderTopWidth + side].IsIntValue(UnsetValue) || top.Props[BorderTopWidth + side].IsUnassigned())
        top.Assign(TPropValue(1), BorderTopWidth + side);
      if (top.Props[BorderTopColor + side].IsIntValue(UnsetValue) || top.Props[BorderTopColor + side].IsUnassigned())
        top.Assign(TPropValue::FromColor(Table->BorderColor), BorderTopColor + side);
    }
  }
  CellObj = std::make_unique<TCellObj>(Master, VAlign, TagAttributes.get(), &top);
  CurrentCell = CellObj->Cell.get();
  TAttribute* nowrap = nullptr;
  // nowrap is ignored when the cell has an absolute width greater than 0.
  NoBreak = TagAttributes->Find(NoWrapSy, nowrap) && !(CellObj->WidthAttr > 0 && !CellObj->AsPercent);
  SkipBlanks();
  NextSymbol();
  ReadBody(TableEndingSymbols);
}

void TTableReader::ReadCaption() {
  if (InHref) CloseAnchor();
  NoBreak = false;
  FinishCell();
  TAttribute* A = nullptr;
  // Any align value other than bottom puts the caption on top.
  if (TagAttributes->Find(AlignSy, A)) CaptionOnTop = LowerCase(A->Name) != u"bottom";
  PushElementStyle(u"caption");
  // Only the first caption creates the block; a later caption adds its content to the same block.
  if (!CaptionBlock) {
    obCaptionBlock = std::make_unique<TBlock>(Master, TagAttributes.get(), OuterCell, TopStyle());
    CaptionBlock = obCaptionBlock.get();
  }
  CurrentCell = CaptionBlock->MyCell.get();
  NextSymbol();
  ReadBody(TableEndingSymbols);
  FlushSection();
  PopElement(u"caption");
  CurrentSection = nullptr;
  CurrentCell = nullptr;
  if (CurrentSymbol == CaptionEndSy) NextSymbol();
}

void TTableReader::RowGroup() {
  // Both group start and end tags end the open row and pop the previous group's style.
  FinishRow();
  PopTo(std::min(GroupStackDepth, StackTopIndex()));
  GroupStackDepth = StackTopIndex();
  RowType = TBody;
  switch (CurrentSymbol) {
    case THeadSy:
      // thead counts as a header only before any row has been added; a later thead reads as plain
      // body rows.
      if (Table->Rows.Count() == 0) {
        RowType = THead;
        PushElementStyle(u"thead");
      }
      break;
    case TBodySy:
      PushElementStyle(u"tbody");
      break;
    case TFootSy:
      RowType = TFoot;
      PushElementStyle(u"tfoot");
      break;
    default: break;
  }
  NextSymbol();
}

void TTableReader::Misplaced() {
  // Content outside cells goes to the cell that encloses the table. Because the table joins that
  // cell only in Finish, this content comes before the table.
  TCellBasic* saved = CurrentCell;
  CurrentCell = OuterCell;
  ReadBody(TableEndingSymbols);
  FlushSection();
  CurrentSection = nullptr;
  CurrentCell = saved;
}

// Finish also runs when reading throws, so the style stack, NoBreak and ListDepth return to their
// outer values.
void TTableReader::Finish() {
  if (InHref) CloseAnchor();
  FinishCell();
  FinishRow();
  PopTo(std::min(GroupStackDepth, StackTopIndex()));
  for (auto& r : FootRows) Table->Rows.Add(r.release());
  FootRows.clear();
  CurrentCell = OuterCell;
  // The wrapper is used only when there is a caption; otherwise its usage is cancelled and the
  // table block joins the outer cell directly.
  if (CaptionBlock && Wrapper) {
    // The caption and the table go into the wrapper, which takes the table's place.
    TTableAndCaptionBlock* wrapper = Wrapper.get();
    wrapper->TopCaption = CaptionOnTop;
    wrapper->SetCaptionBlock(CaptionBlock);
    if (CaptionOnTop) wrapper->MyCell->Add(obCaptionBlock.release(), TagIndex);
    wrapper->MyCell->Add(obTableBlock.release(), TagIndex);
    if (!CaptionOnTop) wrapper->MyCell->Add(obCaptionBlock.release(), TagIndex);
    CaptionBlock->OwnerCell = wrapper->MyCell.get();
    TableBlock->OwnerCell = wrapper->MyCell.get();
    // Inside the wrapper the table's own top and bottom margins are zeroed.
    TableBlock->MargArray[MarginTop] = TableBlock->MargArray[MarginBottom] = 0;
    OuterCell->Add(Wrapper.release(), TagIndex);
  } else {
    if (Wrapper) Wrapper->CancelUsage();
    Wrapper.reset();
    OuterCell->Add(obTableBlock.release(), TagIndex);
  }
  PopTo(TableStackDepth);
  NoBreak = SavedNoBreak;
  ListDepth = SavedListDepth;
}

void TTableReader::Read() {
  if (InHref) CloseAnchor();
  FlushSection();
  CurrentSection = nullptr;
  OuterCell = CurrentCell;
  SavedNoBreak = NoBreak;
  SavedListDepth = ListDepth;
  CurrentCell = nullptr;
  // The text-align of the surroundings aligns the table, unless the table is centered itself or
  // floats.
  const TPropValue& ta = TopStyle().Props[TextAlign];
  const UString align = ta.IsText() ? LowerCase(ta.Text()) : UString();
  const JustifyType justify = align == u"center" ? Centered : align == u"right" ? Right : NoJustify;
  TableStackDepth = StackTopIndex();
  PushElementStyle(u"table");
  auto table = std::make_unique<THtmlTable>(Master, TagAttributes.get(), TopStyle());
  obTableBlock = std::make_unique<TTableBlock>(Master, TopStyle(), OuterCell, table.get(), TagAttributes.get(),
                                               TableDepth);
  TableBlock = obTableBlock.get();
  if (TableBlock->Justify != Centered && TableBlock->FloatLR != ALeft && TableBlock->FloatLR != ARight)
    TableBlock->Justify = justify;
  Table = table.get();
  TableBlock->MyCell->Add(table.release(), TagIndex);
  Wrapper = std::make_unique<TTableAndCaptionBlock>(Master, TopStyle(), OuterCell, TagAttributes.get(), TableBlock);
  RowStackDepth = StackTopIndex();
  try {
    NextSymbol();
    // Reading stops at the table's end tag, at end of file, or at a stray caption end tag.
    while (CurrentSymbol != TableEndSy && CurrentSymbol != EofSy && CurrentSymbol != CaptionEndSy) {
      switch (CurrentSymbol) {
        case TDSy:
        case THSy:
          ReadCell();
          break;
        case TDEndSy:
        case THEndSy:
          FinishCell();
          NextSymbol();
          break;
        case TRSy:
          FinishRow();
          RowStackDepth = StackTopIndex();
          PushElementStyle(u"tr");
          RowDisplay = TopStyle().GetDisplay();
          ApplyAlignAttribute();
          Row = std::make_unique<TCellList>(TagAttributes.get(), &TopStyle());
          RowAlign = GetCellVAlign(AMiddle);
          NextSymbol();
          break;
        case TREndSy:
          FinishRow();
          NextSymbol();
          break;
        case CaptionSy:
          ReadCaption();
          break;
        case ColSy:
        case ColGroupSy:
          HandleColGroup(Table, ColumnsAllowed);
          // The cell manager appears with the first column records. Cells read before it are never
          // recorded.
          if (!Manager && !Table->ColInfo.empty()) Manager = std::make_unique<TCellManager>(Table);
          break;
        case THeadSy:
        case TBodySy:
        case TFootSy:
        case THeadEndSy:
        case TBodyEndSy:
        case TFootEndSy:
          RowGroup();
          break;
        case CommandSy:
          NextSymbol();
          break;
        case TextSy:
          // A text token that is a single space between table elements is dropped; any other text
          // is misplaced content.
          if (TextToken->Leng == 1 && TextToken->S()[0] == u' ') {
            NextSymbol();
            break;
          }
          Misplaced();
          break;
        default:
          Misplaced();
          break;
      }
    }
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
}

}  // namespace

void HandleTable() {
  ++TableDepth;
  // Beyond kMaxTableDepth only the table tag is skipped, and its content is read as part of the
  // surroundings.
  if (TableDepth > kMaxTableDepth) {
    // Too deep: the table's content becomes content of its surroundings.
    NextSymbol();
    --TableDepth;
    return;
  }
  TTableReader reader;
  try {
    reader.Read();
  } catch (...) {
    --TableDepth;
    throw;
  }
  --TableDepth;
  // Consumes the symbol that ended the table loop, usually the table's end tag.
  NextSymbol();
}
