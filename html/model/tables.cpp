// The table model (rows, cells, spans, column records) and the column-width methods.
#include "html/model/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <queue>

#include "platform/rtl.h"
#include "platform/ustring.h"

namespace {

// Adds V[From, To), where a negative To means the end. Indices past the end are ignored. The sum
// is kept in 64 bits and clamped to the int range, so many wide columns saturate instead of
// wrapping.
int Sum(const std::vector<int>& V, int From = 0, int To = -1) {
  if (To < 0) To = static_cast<int>(V.size());
  std::int64_t s = 0;
  for (int i = From; i < To && i < static_cast<int>(V.size()); ++i) s += V[i];
  return static_cast<int>(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
}

// False for a null attribute. Otherwise it returns ParseCssColor's result on the attribute text,
// and C is written only by that parser.
bool ParsedColor(const TAttribute* A, TColor& C) { return A && ParseCssColor(A->Name, false, C); }

bool HasPercent(const UString& S) { return S.find(u'%') != UString::npos; }

// A new empty grid entry.
TCellObj* NewDummy(int RowSpan) {
  // A column span of 0 marks a grid entry as a dummy, and ForEachSpanStage skips such entries.
  // With no attributes or properties, the constructor stops after its attribute loop.
  auto* d = new TCellObj(nullptr, ATop, nullptr, nullptr);
  d->ColSpan = 0;
  d->RowSpan = RowSpan;
  return d;
}

}  // namespace

// ---- Cells -----------------------------------------------------------------------------------

TCellObj::TCellObj(TSectionList* Master, AlignmentType AVAlign, TAttributeList* Attr, TProperties* Prop)
    : VAlign(AVAlign), Cell(std::make_unique<TCellObjCell>(Master)) {
  // The title comes from the properties. The attribute loop below then reads span, size, link and
  // colour values.
  if (Prop) Cell->Title = Prop->PropTitle;
  // Holds the background attribute's image. A CSS background image found later replaces it.
  UString image;
  // Attributes.
  if (Attr) {
    for (int i = 0; i < Attr->Count(); ++i) {
      const TAttribute* A = Attr->Items(i);
      switch (A->Which) {
        case HrefSy: Cell->Url = A->Name; break;
        case TargetSy: Cell->Target = A->Name; break;
        case BGColorSy:
          if (ParsedColor(A, Cell->BkColor)) Cell->BkGnd = true;
          break;
        case BackgroundSy: image = A->Name; break;
        case ColSpanSy:
          // A span of 1 or less leaves the default. Larger spans are capped at kMaxColSpan, just
          // as row spans are capped at kMaxRowSpan below.
          if (A->Value > 1) ColSpan = std::min(A->Value, kMaxColSpan);
          break;
        case RowSpanSy:
          if (A->Value > 1) RowSpan = std::min(A->Value, kMaxRowSpan);
          break;
        case WidthSy:
          // Without '%' the value is a pixel width. A percentage of 1 to 100 is stored in tenths
          // of a percent (50% becomes 500), the per-mille scale that Percents and the width
          // methods use. Other percentages are ignored.
          if (!HasPercent(A->Name)) {
            if (A->Value > 0) WidthAttr = A->Value;
          } else if (A->Value >= 1 && A->Value <= 100) {
            WidthAttr = A->Value * 10;
            AsPercent = true;
          }
          break;
        case HeightSy:
          // A percentage height is clamped to 0..100 and kept apart from the pixel height.
          if (HasPercent(A->Name))
            SpecHtPercent = std::clamp(A->Value, 0, 100);
          else
            SpecHt = A->Value;
          break;
        default: break;
      }
    }
  }
  // Without properties the cell keeps only its attribute values. Style, padding, borders and page
  // breaks stay at their defaults.
  if (!Prop) return;
  // Style.
  AlignmentType va;
  // Only top, middle or bottom from style replaces the alignment passed in.
  if (Prop->GetVertAlign(va) && (va == ATop || va == AMiddle || va == ABottom)) VAlign = va;
  Prop->GetVMarginArray(MargArrayO);
  Prop->MeasureEmSize();
  EmSize = Prop->EmSize;
  ExSize = Prop->ExSize;
  // The '%' must be checked on the unconverted variants, because after conversion to pixels only a
  // number is left.
  const bool pcWidth = MargArrayO[Width].IsText() && HasPercent(MargArrayO[Width].Text());
  int autoCount = 0;
  // A base of 100 is used here, and the branch below treats a percentage result as the percentage
  // itself (times 10 gives tenths).
  MarginVariantsToPixels(MargArrayO, 100, 0, EmSize, ExSize, 0, autoCount, MargArray);
  // A CSS width overrides the attribute width. A pixel width clears AsPercent. A percentage is
  // taken only below 100, so 100% or more leaves the attribute's width in place.
  if (MargArray[Width] > 0) {
    if (!pcWidth) {
      WidthAttr = MargArray[Width];
      AsPercent = false;
    } else if (MargArray[Width] < 100) {
      AsPercent = true;
      WidthAttr = MargArray[Width] * 10;
    }
  }
  // A positive CSS height replaces the pixel height. SpecHtPercent is left as the attributes set
  // it.
  if (MargArray[Height] > 0) SpecHt = MargArray[Height];
  // A CSS background colour overrides the bgcolor attribute.
  const TColor bg = Prop->GetBackgroundColor();
  if (bg != clNone) {
    Cell->BkGnd = true;
    Cell->BkColor = bg;
  }
  UString cssImage;
  if (Prop->GetBackgroundImage(cssImage)) image = cssImage;
  // A background is created only when the attribute or CSS named an image.
  if (!image.empty()) {
    PtPositionRec pos{};
    Prop->GetBackgroundPos(EmSize, ExSize, pos);
    Background.Create(Master, image, pos);
  }
  TMarginArray pads{};
  // A negative padding here means unset. ApplyTableDefaults later replaces it with the table's
  // cellpadding.
  CellPaddingVariantsToPixels(MargArrayO, EmSize, ExSize, pads);
  PadTop = pads[PaddingTop];
  PadRight = pads[PaddingRight];
  PadBottom = pads[PaddingBottom];
  PadLeft = pads[PaddingLeft];
  bool anyStyle = false;
  // A side takes its border width only if its style is not none. Negative widths become 0.
  auto side = [&](int StyleIx, int WidthIx, int& Brd) {
    if (static_cast<BorderStyleType>(MargArray[StyleIx]) != bssNone) {
      Brd = std::max(0, MargArray[WidthIx]);
      anyStyle = true;
    }
  };
  side(BorderTopStyle, BorderTopWidth, BrdTop);
  side(BorderRightStyle, BorderRightWidth, BrdRight);
  side(BorderBottomStyle, BorderBottomWidth, BrdBottom);
  side(BorderLeftStyle, BorderLeftWidth, BrdLeft);
  // When any side had its own style, BorderStyle is bssNone. That is the case in which
  // ApplyTableDefaults raises widths below 1 to 1 for a bordered table.
  BorderStyle = anyStyle ? bssNone : Prop->GetBorderStyle();
  // Side colours left as clNone get a fixed default colour.
  for (int ix : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor})
    if (static_cast<TColor>(MargArray[ix]) == clNone) MargArray[ix] = 0xC0C0C0;
  Prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
  ShowEmptyCells = Prop->ShowEmptyCells();
}

// Layout fields are copied one by one, and the content is copied into a new cell on the new master
// list.
TCellObj::TCellObj(TSectionList* AMasterList, const TCellObj& T)
    : ColSpan(T.ColSpan),
      RowSpan(T.RowSpan),
      Wd(T.Wd),
      Ht(T.Ht),
      VSize(T.VSize),
      SpecHt(T.SpecHt),
      SpecHtPercent(T.SpecHtPercent),
      YIndent(T.YIndent),
      VAlign(T.VAlign),
      WidthAttr(T.WidthAttr),
      AsPercent(T.AsPercent),
      EmSize(T.EmSize),
      ExSize(T.ExSize),
      PadTop(T.PadTop),
      PadRight(T.PadRight),
      PadBottom(T.PadBottom),
      PadLeft(T.PadLeft),
      BrdTop(T.BrdTop),
      BrdRight(T.BrdRight),
      BrdBottom(T.BrdBottom),
      BrdLeft(T.BrdLeft),
      HzSpace(T.HzSpace),
      VrSpace(T.VrSpace),
      BorderStyle(T.BorderStyle),
      ShowEmptyCells(T.ShowEmptyCells),
      Cell(std::make_unique<TCellObjCell>(AMasterList)),
      MargArray(T.MargArray),
      MargArrayO(T.MargArrayO),
      BreakBefore(T.BreakBefore),
      BreakAfter(T.BreakAfter),
      KeepIntact(T.KeepIntact) {
  Cell->CopyElements(AMasterList, *T.Cell);
  Cell->MyRect = T.Cell->MyRect;
  // Background colour and image are carried over only when the new master list prints table
  // backgrounds. Otherwise, or with a null master list, the copy keeps TCellObjCell's defaults.
  if (AMasterList && AMasterList->PrintTableBackground) {
    Cell->BkGnd = T.Cell->BkGnd;
    Cell->BkColor = T.Cell->BkColor;
    Background.CopyFrom(AMasterList, T.Background);
  }
}

// Called once for each non-null entry by AddDummyCells, before any dummy exists.
void TCellObj::ApplyTableDefaults(int TablePadding, bool Bordered, const UString& RowImage,
                                  const PtPositionRec& RowPRec) {
  // The row's image applies only to cells without an image of their own.
  if (!Background.BGImage) Background.Create(Cell->MasterList, RowImage, RowPRec);
  // Unset (negative) paddings take the table's cellpadding.
  for (int* p : {&PadTop, &PadRight, &PadBottom, &PadLeft})
    if (*p < 0) *p = TablePadding;
  // In a bordered table, borders thinner than 1 pixel become 1 when BorderStyle is bssNone.
  if (Bordered && BorderStyle == bssNone)
    for (int* b : {&BrdTop, &BrdRight, &BrdBottom, &BrdLeft})
      if (*b < 1) *b = 1;
  // The horizontal and vertical space that padding and borders add. For example, padding 2 with
  // borders of 1 gives 2+1+1+2 = 6.
  HzSpace = PadLeft + BrdLeft + BrdRight + PadRight;
  VrSpace = PadTop + BrdTop + BrdBottom + PadBottom;
}

// ---- Rows ------------------------------------------------------------------------------------

TCellList::TCellList(TAttributeList* Attr, TProperties* Prop) {
  if (Attr) {
    for (int i = 0; i < Attr->Count(); ++i) {
      const TAttribute* A = Attr->Items(i);
      if (A->Which == BGColorSy) {
        if (ParsedColor(A, BkColor)) BkGnd = true;
      } else if (A->Which == BackgroundSy) {
        BkImage = A->Name;
      } else if (A->Which == HeightSy) {
        if (HasPercent(A->Name))
          SpecRowHeightPercent = std::clamp(A->Value, 0, 100);
        else
          SpecRowHeight = A->Value;
      }
    }
  }
  if (Prop) {
    const TColor bg = Prop->GetBackgroundColor();
    if (bg != clNone) {
      BkGnd = true;
      BkColor = bg;
    }
    UString cssImage;
    if (Prop->GetBackgroundImage(cssImage)) BkImage = cssImage;
    if (!BkImage.empty()) Prop->GetBackgroundPos(0, 0, APRec);
    Prop->GetPageBreaks(BreakBefore, BreakAfter, KeepIntact);
  }
}

// Each cell is deep-copied onto the new master list. Null entries stay null.
TCellList::TCellList(TSectionList* AMasterList, const TCellList& T)
    : BreakBefore(T.BreakBefore), BreakAfter(T.BreakAfter), KeepIntact(T.KeepIntact), RowType(T.RowType) {
  for (int i = 0; i < T.Count(); ++i) {
    const TCellObj* c = T.getCellObj(i);
    Add(c ? new TCellObj(AMasterList, *c) : nullptr);
  }
}

// Null entries are stored but leave the row's flags and heights alone.
void TCellList::Add(TCellObj* CellObj) {
  TList::Add(CellObj);
  if (!CellObj) return;
  BreakBefore = BreakBefore || CellObj->BreakBefore;
  BreakAfter = BreakAfter || CellObj->BreakAfter;
  KeepIntact = KeepIntact || CellObj->KeepIntact;
  // A pixel row height raises the cell's pixel height. A percentage row height is used only when
  // no pixel height is set. The row's heights come from its constructor, so they apply to each
  // cell as it is added.
  if (SpecRowHeight > 0)
    CellObj->SpecHt = std::max(CellObj->SpecHt, SpecRowHeight);
  else if (SpecRowHeightPercent > 0)
    CellObj->SpecHtPercent = std::max(CellObj->SpecHtPercent, SpecRowHeightPercent);
}

// A row without its own colour changes nothing. Cells that already have a background keep it.
void TCellList::InitializeRow() {
  if (!BkGnd) return;
  for (int i = 0; i < Count(); ++i) {
    TCellObj* c = getCellObj(i);
    if (c && !c->Cell->BkGnd) {
      c->Cell->BkGnd = true;
      c->Cell->BkColor = BkColor;
    }
  }
}

// ---- Table: construction ---------------------------------------------------------------------

THtmlTable::THtmlTable(TSectionList* Master, TAttributeList* Attr, TProperties& Prop)
    : TSectionSubsBase(Master, Prop), MasterList(Master) {
  if (Attr) {
    for (int i = 0; i < Attr->Count(); ++i) {
      const TAttribute* A = Attr->Items(i);
      switch (A->Which) {
        case BorderSy:
          // A CSS border takes precedence over the attribute. A bare border attribute with an
          // empty value means 1 pixel.
          if (!Prop.HasBorder()) BorderWidth = A->Name.empty() ? 1 : std::clamp(A->Value, 0, 100);
          break;
        case CellPaddingSy: CellPadding = std::clamp(A->Value, 0, 50); break;
        case CellSpacingSy: CellSpacing = std::clamp(A->Value, -1, 40); break;
        case BorderColorSy: ParsedColor(A, BorderColor); break;
        case BorderColorLightSy: ParsedColor(A, BorderColorLight); break;
        case BorderColorDarkSy: ParsedColor(A, BorderColorDark); break;
        default: break;
      }
    }
  }
  // Collapsed borders override any cellspacing attribute.
  if (Prop.Collapse()) CellSpacing = -1;
}

// The rows are deep-copied, dummies included. ListsProcessed is copied too, so an already
// processed copy does not build its grid again.
THtmlTable::THtmlTable(TSectionBaseList* AMasterList, const THtmlTable& T)
    : TSectionSubsBase(AMasterList, T),
      ListsProcessed(T.ListsProcessed),
      BorderWidth(T.BorderWidth),
      Float(T.Float),
      NumCols(T.NumCols),
      TableWidth(T.TableWidth),
      tblWidthAttr(T.tblWidthAttr),
      UseAbsolute(T.UseAbsolute),
      TableHeight(T.TableHeight),
      CellPadding(T.CellPadding),
      CellSpacing(T.CellSpacing),
      BorderColor(T.BorderColor),
      BorderColorLight(T.BorderColorLight),
      BorderColorDark(T.BorderColorDark),
      ColInfo(T.ColInfo),
      HasColInfo(T.HasColInfo),
      MasterList(AMasterList) {
  auto* master = static_cast<TSectionList*>(AMasterList);
  for (int i = 0; i < T.Rows.Count(); ++i) Rows.Add(new TCellList(master, *T.Row(i)));
  // The per-column arrays are sized to NumCols and zeroed rather than copied. The width methods
  // fill them again.
  Widths.assign(NumCols, 0);
  MaxWidths.assign(NumCols, 0);
  MinWidths.assign(NumCols, 0);
  Percents.assign(NumCols, 0);
  // Like cell backgrounds, the table colour is copied only when the master list prints table
  // backgrounds.
  if (master && master->PrintTableBackground) {
    BkGnd = T.BkGnd;
    BkColor = T.BkColor;
  }
}

std::unique_ptr<TSectionBase> THtmlTable::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::make_unique<THtmlTable>(AMasterList, *this);
}

// Column records are collected here. AddDummyCells applies them once to the grid and then clears
// them.
void THtmlTable::DoColumns(int Width, bool AsPercent, AlignmentType VAlign, const UString& Align) {
  HasColInfo = true;
  ColInfo.push_back(TColObj{Width, AsPercent, Align, VAlign});
}

// ---- Table: the grid -------------------------------------------------------------------------

namespace {

// Where the entries of a table's rows land in its grid.
struct TGridPlan {
  // A cell's own entries may skip columns that span from above, so its slots need not be
  // contiguous.
  std::vector<std::vector<int>> Slots;  // per row: the column of each own entry (a cell, then its column dummies)
  std::vector<int> RowLen;              // per row: its entries, span dummies from above included
  int Columns = 0;                      // 1 + the last column any cell starts in
};

// The columns that row spans from above hold in the row being placed: disjoint intervals of
// columns, neighbours merged, so that the next free column is one search away however many
// spans lie before it; each held piece is freed again at the row its span ends before.
class THeldColumns {
 public:
  // Frees the pieces whose spans end before Row.
  void Advance(int Row) {
    // FReleases is a min-heap on the release row. Every piece held until row Row or earlier is
    // freed before Row is placed.
    while (!FReleases.empty() && FReleases.top().Row <= Row) {
      Free(FReleases.top().From, FReleases.top().To);
      FReleases.pop();
    }
  }
  // The first free column at or after Col; RunEnd gets the first held column after it.
  int NextFree(int Col, int& RunEnd) const {
    // Because neighbouring intervals are merged, the interval holding Col ends at a free column.
    // For example, with {2→5} held, Col 3 moves to 5, and RunEnd becomes the start of the next
    // held interval, or INT_MAX if none.
    auto it = FHeld.upper_bound(Col);
    if (it != FHeld.begin()) {
      const auto before = std::prev(it);
      if (before->second > Col) Col = before->second;
    }
    RunEnd = it == FHeld.end() ? std::numeric_limits<int>::max() : it->first;
    return Col;
  }
  // Holds the free columns [From, To) up to row Until.
  void Hold(int From, int To, int Until) {
    // The release records the piece as given, before merging, so that Free can later cut exactly
    // this piece back out.
    FReleases.push({Until, From, To});
    // Joins an interval that starts at To and one that ends at From. For example, holding [5,7)
    // next to {2→5} and {7→9} leaves one interval, {2→9}.
    auto next = FHeld.lower_bound(From);
    if (next != FHeld.end() && next->first == To) {
      To = next->second;
      next = FHeld.erase(next);
    }
    if (next != FHeld.begin()) {
      const auto before = std::prev(next);
      if (before->second == From) {
        before->second = To;
        return;
      }
    }
    FHeld.emplace(From, To);
  }

 private:
  struct TRelease {
    int Row, From, To;
    bool operator>(const TRelease& O) const { return Row > O.Row; }
  };
  // Splits the holding interval around the freed piece. For example, freeing [5,7) from {2→9}
  // leaves {2→5} and {7→9}.
  void Free(int From, int To) {
    auto it = std::prev(FHeld.upper_bound(From));  // the interval holding From also holds To - 1
    const int start = it->first, end = it->second;
    FHeld.erase(it);
    if (start < From) FHeld.emplace(start, From);
    if (To < end) FHeld.emplace(To, end);
  }
  std::map<int, int> FHeld;  // first column -> one past the last
  std::priority_queue<TRelease, std::vector<TRelease>, std::greater<>> FReleases;
};

// Works out on numbers alone where the entries land once the span dummies are in: a row's own
// entries (each cell followed by its column-span dummies; a nil entry is one) take its free
// columns from the left, passing the columns that row spans from above still hold. Row spans
// are cut at the last row. With a Limit, a cell whose spans would take the grid past Limit
// entries keeps one row and one column.
TGridPlan PlaceCells(const TRowList& Rows, std::int64_t Limit) {
  // Each cell's RowSpan is changed in place. It is clamped to the rows left, and under a limit a
  // cell may be cut back to 1 by 1.
  const int R = Rows.Count();
  TGridPlan plan;
  plan.Slots.resize(static_cast<std::size_t>(R));
  plan.RowLen.assign(static_cast<std::size_t>(R), 0);
  THeldColumns held;
  std::int64_t entries = 0;
  // The entries the grid gains when rows I .. I + Span - 1 reach at least Len entries; the sum
  // stops once it passes what the limit leaves.
  auto growth = [&](int I, int Span, int Len) {
    // The sum stops once it passes what the limit leaves. The result is only compared with the
    // limit, so a huge span costs no more than the remaining allowance.
    std::int64_t g = 0;
    for (int k = I; k < I + Span && entries + g <= Limit; ++k)
      g += std::max(0, Len - plan.RowLen[static_cast<std::size_t>(k)]);
    return g;
  };
  // Without a limit the rows' lengths are taken from the spans reaching them row by row:
  // (length, first row past the span), the longest on top.
  std::priority_queue<std::pair<int, int>> reaching;
  // Reused buffer for the columns of the entry being placed.
  std::vector<int> cellSlots;
  for (int i = 0; i < R; ++i) {
    TCellList* row = Rows.Get(i);
    std::vector<int>& own = plan.Slots[static_cast<std::size_t>(i)];
    held.Advance(i);
    int col = 0;
    for (int k = 0; k < row->Count(); ++k) {
      TCellObj* c = row->getCellObj(k);
      // For example, a cell in row 3 of 5 with RowSpan 10 gets RowSpan 2.
      if (c) c->RowSpan = std::clamp(c->RowSpan, 1, R - i);
      cellSlots.clear();
      // Takes runs of free columns until the span is filled. With column 1 held from above, a
      // ColSpan of 3 starting at column 0 gets slots 0, 2 and 3.
      for (const int n = c ? std::max(c->ColSpan, 1) : 1; static_cast<int>(cellSlots.size()) < n;) {
        int runEnd = 0;
        col = held.NextFree(col, runEnd);
        // The take is worked out in 64 bits because RunEnd may be INT_MAX.
        const int take = static_cast<int>(std::min<std::int64_t>(n - static_cast<int>(cellSlots.size()),
                                                                  static_cast<std::int64_t>(runEnd) - col));
        for (int t = 0; t < take; ++t) cellSlots.push_back(col + t);
        col += take;
      }
      // A spanning cell that would push the grid past the limit keeps only its first slot. The
      // next entries then reuse the columns it gave up.
      if (c && Limit > 0 && (c->ColSpan > 1 || c->RowSpan > 1) &&
          entries + growth(i, c->RowSpan, cellSlots.back() + 1) > Limit) {
        c->ColSpan = c->RowSpan = 1;
        cellSlots.resize(1);
        col = cellSlots.back() + 1;
      }
      // Every row the entry spans must be at least as long as its last slot plus one.
      const int span = c ? c->RowSpan : 1, len = cellSlots.back() + 1;
      // Under a limit, row lengths are raised eagerly so that growth sees them. Without one, the
      // span goes to the heap and each row reads its length when it is reached.
      if (Limit > 0) {
        entries += growth(i, span, len);
        for (int r = i; r < i + span; ++r)
          plan.RowLen[static_cast<std::size_t>(r)] = std::max(plan.RowLen[static_cast<std::size_t>(r)], len);
      } else {
        reaching.emplace(len, i + span);
      }
      // Only row spans hold columns. Each contiguous run of slots is held as its own piece.
      if (span > 1)
        for (std::size_t a = 0; a < cellSlots.size();) {
          std::size_t b = a + 1;
          while (b < cellSlots.size() && cellSlots[b] == cellSlots[b - 1] + 1) ++b;
          held.Hold(cellSlots[a], cellSlots[b - 1] + 1, i + span);
          a = b;
        }
      // Only columns where a real cell starts count. Dummy slots and nil entries do not widen the
      // table.
      if (c) plan.Columns = std::max(plan.Columns, cellSlots.front() + 1);
      own.insert(own.end(), cellSlots.begin(), cellSlots.end());
    }
    // Spans that ended before this row are dropped. The longest span still reaching the row, its
    // own entries included, sets its length.
    if (Limit <= 0) {
      while (!reaching.empty() && reaching.top().second <= i) reaching.pop();
      if (!reaching.empty()) plan.RowLen[static_cast<std::size_t>(i)] = reaching.top().first;
    }
  }
  return plan;
}

// Cuts every cell's column span at the last of the plan's columns.
void ClipColSpans(const TRowList& Rows, const TGridPlan& Plan) {
  // own[next] is the first slot of entry k. For example, with 4 columns, a cell starting at column
  // 2 with ColSpan 5 is cut to 2.
  for (int i = 0; i < Rows.Count(); ++i) {
    TCellList* row = Rows.Get(i);
    const std::vector<int>& own = Plan.Slots[static_cast<std::size_t>(i)];
    std::size_t next = 0;
    for (int k = 0; k < row->Count(); ++k) {
      TCellObj* c = row->getCellObj(k);
      const int start = own[next];
      next += c ? static_cast<std::size_t>(std::max(c->ColSpan, 1)) : 1;
      if (c) c->ColSpan = std::max(1, std::min(c->ColSpan, Plan.Columns - start));
    }
  }
}

// Bounds the grid before a single dummy is made: a column in which no cell starts holds
// nothing but span dummies and goes (the cells spanning it lose it), and spans that would take
// the grid past kMaxGridEntries entries are dropped, so that hostile markup costs no more than
// the cells it names. The plan of the bounded grid.
TGridPlan BoundSpans(const TRowList& Rows) {
  // The page pays for its own cells; what spans add on top is bounded by a fixed allowance and
  // a few dummies per cell, so that a large real table keeps its spans and a small hostile one
  // cannot make a large grid.
  std::int64_t cells = 0;
  // Counts the real cells, which sets the allowance below.
  for (int i = 0; i < Rows.Count(); ++i) {
    const TCellList* row = Rows.Get(i);
    for (int j = 0; j < row->Count(); ++j)
      if (row->getCellObj(j)) ++cells;
  }
  // The first plan cuts column spans to the real columns. The limited plan then measures spans
  // that are already cut, and its collapses are cut again to its own columns. The last, unlimited
  // plan places the final spans.
  ClipColSpans(Rows, PlaceCells(Rows, 0));
  ClipColSpans(Rows, PlaceCells(Rows, kMaxGridEntries + 4 * cells));
  return PlaceCells(Rows, 0);
}

// Lays the row's own entries out at their planned columns and fills the other columns with
// dummies: column dummies take their cell's row span, the rest (below a row-spanning cell or
// padding up to one) have row span 0.
void BuildRow(TCellList* Row, const std::vector<int>& Own, int Len) {
  // A slot that no entry of this row claims keeps span 0 and becomes a dummy below a row span, or
  // padding.
  std::vector<void*> arranged(static_cast<std::size_t>(Len), nullptr);
  std::vector<int> dummySpan(static_cast<std::size_t>(Len), 0);
  std::size_t next = 0;
  for (int k = 0; k < Row->Count(); ++k) {
    TCellObj* c = Row->getCellObj(k);
    const int n = c ? c->ColSpan : 1;
    arranged[static_cast<std::size_t>(Own[next])] = c;
    // A nil entry is also marked here, so it stays nil in the grid.
    dummySpan[static_cast<std::size_t>(Own[next])] = -1;  // no dummy here
    // Only a cell can have n > 1, because nil entries count one slot, so c is non-null here.
    for (int d = 1; d < n; ++d) dummySpan[static_cast<std::size_t>(Own[next + d])] = c->RowSpan > 1 ? c->RowSpan : 1;
    next += static_cast<std::size_t>(n);
  }
  Row->SetCount(Len);  // every item stays owned while the entries are rearranged
  std::copy(arranged.begin(), arranged.end(), Row->List());
  // The order is: claimed slots hold their cell or nil, column dummies take the cell's row span,
  // and everything else gets span 0.
  for (int j = 0; j < Len; ++j)
    if (dummySpan[static_cast<std::size_t>(j)] >= 0) Row->Put(j, NewDummy(dummySpan[static_cast<std::size_t>(j)]));
}

}  // namespace

void THtmlTable::AddDummyCells() {
  // The grid is built only once per table.
  if (ListsProcessed) return;
  const int R = Rows.Count();
  // 1. Spans cut to the columns the table has and to the size a grid may take.
  const TGridPlan plan = BoundSpans(Rows);
  // 2. Defaults and row colours.
  for (int i = 0; i < R; ++i) {
    TCellList* row = Row(i);
    // Row colours are applied before the table colour, so a row colour wins over the table's.
    row->InitializeRow();
    for (int j = row->Count() - 1; j >= 0; --j) {
      TCellObj* c = row->getCellObj(j);
      if (!c) continue;
      c->ApplyTableDefaults(CellPadding, BorderWidth > 0, row->BkImage, row->APRec);
      // Any pixel-width cell switches the table to the absolute width path.
      if (c->WidthAttr > 0 && !c->AsPercent) UseAbsolute = true;
      if (BkGnd && !c->Cell->BkGnd) {
        c->Cell->BkGnd = true;
        c->Cell->BkColor = BkColor;
      }
    }
  }
  // 3. The grid: column-span dummies after each cell, row-span dummies below.
  NumCols = 0;
  // Each row gets its planned length, and NumCols becomes the longest row.
  for (int i = 0; i < R; ++i) {
    BuildRow(Row(i), plan.Slots[static_cast<std::size_t>(i)], plan.RowLen[static_cast<std::size_t>(i)]);
    NumCols = std::max(NumCols, Row(i)->Count());
  }
  // 4. Column records.
  if (HasColInfo) {
    // Column records override widths by grid column, and UseAbsolute is recomputed from the
    // entries.
    UseAbsolute = false;
    for (int i = 0; i < R; ++i) {
      TCellList* row = Row(i);
      for (int j = 0; j < std::min(row->Count(), NumCols); ++j) {
        TCellObj* e = row->getCellObj(j);
        if (!e) continue;
        if (j < static_cast<int>(ColInfo.size()) && ColInfo[j].colWidth > 0) {
          e->WidthAttr = ColInfo[j].colWidth;
          e->AsPercent = ColInfo[j].colAsPercent;
        }
        if (!e->AsPercent) UseAbsolute = true;
      }
    }
    // The records are used up. A further call returns early through ListsProcessed in any case.
    ColInfo.clear();
    HasColInfo = false;
  }
  // 5. The per-column arrays.
  Widths.assign(NumCols, 0);
  MaxWidths.assign(NumCols, 0);
  MinWidths.assign(NumCols, 0);
  Percents.assign(NumCols, 0);
  ListsProcessed = true;
}

// ---- Table: column widths --------------------------------------------------------------------

template <class F>
void THtmlTable::ForEachSpanStage(QPainter* Canvas, F&& Visit) {
  // Each call starts from zero, so GetWidths and GetMinMaxAbs rebuild the arrays from the cells.
  Heights.clear();
  std::fill(MinWidths.begin(), MinWidths.end(), 0);
  std::fill(MaxWidths.begin(), MaxWidths.end(), 0);
  std::fill(Percents.begin(), Percents.end(), 0);
  // Cells are visited by column span, narrowest first, and within one span in row and column
  // order. Only the spans that occur are visited: one pass over the grid sorts the cells, so a
  // single cell spanning a thousand columns costs no thousand passes over the grid.
  std::map<int, std::vector<std::pair<int, int>>> bySpan;
  for (int r = 0; r < Rows.Count(); ++r) {
    TCellList* row = Row(r);
    for (int i = 0; i < row->Count() && i < NumCols; ++i) {
      TCellObj* c = row->getCellObj(i);
      // Nil entries and dummies (span 0) are not measured.
      if (c && c->ColSpan > 0) bySpan[c->ColSpan].emplace_back(r, i);
    }
  }
  // The map is ordered by span. Single-column cells set each column before wider cells spread over
  // them.
  for (const auto& stage : bySpan) {
    for (const auto& place : stage.second) {
      TCellObj* c = Row(place.first)->getCellObj(place.second);
      int Min = 0, Max = 0;
      c->Cell->MinMaxWidth(Canvas, Min, Max);
      // Ext is the spacing plus the padding and borders. Under collapsed borders CellSpacing is
      // -1, so Ext is one less.
      const int Ext = CellSpacing + c->HzSpace;
      Visit(stage.first, place.second, *c, Min + Ext, Max + Ext, Ext);
    }
  }
}

void THtmlTable::GetMinMaxAbs(QPainter* Canvas, int& TotalMin, int& TotalMax) {
  ForEachSpanStage(Canvas, [&](int s, int i, TCellObj& c, int Min, int Max, int Ext) {
    // A pixel width fixes a single column at that width. For example, with content 40..200, width
    // 100 and Ext 6, Min and Max both become max(46, 106) = 106.
    const bool pixels = c.WidthAttr > 0 && !c.AsPercent;
    const int last = std::min(i + c.ColSpan, NumCols);
    if (s == 1) {
      if (pixels) Min = Max = std::max(Min, c.WidthAttr + Ext);
      MinWidths[i] = std::max(MinWidths[i], Min);
      MaxWidths[i] = std::max(MaxWidths[i], Max);
      return;
    }
    const int tMin = Sum(MinWidths, i, last), tMax = Sum(MaxWidths, i, last);
    if (pixels) {
      Min = std::max(Min, c.WidthAttr);
      Max = std::max(Min, c.WidthAttr);
    }
    // Scales the spanned columns up in proportion until they hold Need. For example, minima 30 and
    // 50 (total 80) needing 120 become 30+15 and 50+25. With a total of 0, the first column takes
    // all of it.
    auto spread = [&](std::vector<int>& V, int Need, int Total) {
      if (Total >= Need) return;
      if (Total > 0)
        for (int j = i; j < last; ++j) V[j] += MulDiv(V[j], Need - Total, Total);
      else
        V[i] = Need;
    };
    spread(MinWidths, Min, tMin);
    spread(MaxWidths, Max, tMax);
  });
  TotalMin = Sum(MinWidths);
  TotalMax = Sum(MaxWidths);
}

void THtmlTable::GetWidthsAbs(QPainter* Canvas, int TablWidth, bool Specified) {
  int TotalMin = 0, TotalMax = 0;
  GetMinMaxAbs(Canvas, TotalMin, TotalMax);
  // If the minima do not fit, the table is laid out at its minima. If the maxima fit and no width
  // was specified, it is laid out at its maxima.
  if (TablWidth < TotalMin) {
    Widths = MinWidths;
    return;
  }
  if (TablWidth >= TotalMax && !Specified) {
    Widths = MaxWidths;
    return;
  }
  const int Room = TablWidth - TotalMin;
  Widths.assign(NumCols, 0);
  if (TotalMax - TotalMin <= 0) {
    // Zero-width columns stay zero wide rather than take the -1 of a zero divisor.
    for (int i = 0; i < NumCols; ++i) Widths[i] = MinWidths[i] + (TotalMin > 0 ? MulDiv(MinWidths[i], Room, TotalMin) : 0);
    return;
  }
  // The room is shared in proportion to each column's range. With minima 50 and 50, maxima 150 and
  // 250, and width 200, the columns get about 50+33 and 50+67.
  for (int i = 0; i < NumCols; ++i)
    Widths[i] = MinWidths[i] + MulDiv(MaxWidths[i] - MinWidths[i], Room, TotalMax - TotalMin);
  // Rounding is corrected by one pixel per column in a single pass. Only columns with a range give
  // pixels back.
  int D = Sum(Widths) - TablWidth;
  for (int i = 0; i < NumCols && D != 0; ++i) {
    if (D < 0) {
      ++Widths[i];
      ++D;
    } else if (MinWidths[i] < MaxWidths[i]) {
      --Widths[i];
      --D;
    }
  }
}

void THtmlTable::GetWidths(QPainter* Canvas, int& TotalMin, int& TotalMax, int TheWidth) {
  ForEachSpanStage(Canvas, [&](int s, int i, TCellObj& c, int Min, int Max, int) {
    // P is in tenths of a percent. A pixel width becomes its share of TheWidth: 200 pixels in 800
    // gives 250, capped at 1000. With TheWidth 0, pixel widths give no percentage.
    int P = 0;
    if (c.AsPercent)
      P = c.WidthAttr;
    else if (c.WidthAttr > 0)
      P = TheWidth > 0 ? std::min(MulDiv(c.WidthAttr, 1000, TheWidth), 1000) : 0;
    if (s == 1) {
      MaxWidths[i] = std::max(MaxWidths[i], Max);
      MinWidths[i] = std::max(MinWidths[i], Min);
      Percents[i] = std::max(Percents[i], P);
      return;
    }
    const int last = std::min(i + c.ColSpan, NumCols);
    int tMax = Sum(MaxWidths, i, last), tMin = Sum(MinWidths, i, last);
    // PSum adds the percentages the spanned columns already have. K counts the spanned columns
    // without one.
    int PSum = 0, K = 0;
    for (int j = i; j < last; ++j) {
      if (Percents[j] >= 1)
        PSum += Percents[j];
      else
        ++K;
    }
    // A cell spanning every column only adds width if it needs more than TheWidth.
    if (i == 0 && last == NumCols) {
      tMin = std::max(tMin, TheWidth);
      tMax = std::max(tMax, TheWidth);
    }
    const int ExMin = Min - tMin, ExMax = Max - tMax;
    if (P > 0 || PSum > 0) {
      // The cell's percentage left after the columns' own goes evenly to the K columns without
      // one. For example, P 600 over columns at 200, 0 and 0 gives 200 each to the last two.
      const int Share = K > 0 ? std::max(0, (P - PSum) / K) : 0;
      // When every spanned column has a percentage and the cell's exceeds their sum by more than
      // 1, they are scaled up. For example, 200 and 200 under P 600 become 300 and 300.
      if (K == 0 && PSum + 1 < P) {
        for (int j = i; j < last; ++j) Percents[j] = MulDiv(Percents[j], P, PSum);
      } else if (Share > 0) {
        for (int j = i; j < last; ++j)
          if (Percents[j] == 0) Percents[j] = Share;
      }
      const int PT = std::max(P, PSum);
      // Extra minimum is split by percentage when there are no free columns or the columns have no
      // maxima. Otherwise it is split in proportion to the maxima.
      if (ExMin > 0) {
        for (int j = i; j < last; ++j)
          MinWidths[j] += (K <= 0 || tMax <= 0) ? std::max(0, MulDiv(ExMin, Percents[j], PT))
                                                : std::max(0, MulDiv(ExMin, MaxWidths[j], tMax));
      }
      if (ExMax > 0 && PT > 0)
        for (int j = i; j < last; ++j) MaxWidths[j] += std::max(0, MulDiv(ExMax, Percents[j], PT));
      return;
    }
    // Rescales the spanned columns so they sum to Need in proportion, or splits Need evenly if
    // they sum to 0. Any remainder goes to the first column. For example, Need 100 over 20 and 30
    // gives 40 and 60.
    auto spread = [&](std::vector<int>& V, int Need, int Total) {
      for (int j = i; j < last; ++j) V[j] = Total != 0 ? MulDiv(Need, V[j], Total) : Need / c.ColSpan;
      const int now = Sum(V, i, last);
      if (now < Need) V[i] += Need - now;
    };
    if (ExMin > 0) spread(MinWidths, Min, Sum(MinWidths, i, last));
    if (ExMax > 0) spread(MaxWidths, Max, Sum(MaxWidths, i, last));
  });
  TotalMin = Sum(MinWidths);
  TotalMax = Sum(MaxWidths);
}

void THtmlTable::TableSpecifiedAndWillFit(int TheWidth) {
  if (NumCols == 0) return;
  // A fixed column stays at its minimum, and its percentage no longer counts.
  std::vector<bool> fixed(NumCols, false);
  Widths.assign(NumCols, 0);
  int FreeCount = 0, LastFree = -1, FreeRange = 0, PctUsed = 0;
  for (int i = 0; i < NumCols; ++i) {
    if (Percents[i] < 1) {
      Widths[i] = MinWidths[i];
      ++FreeCount;
      LastFree = i;
      FreeRange += std::max(0, MaxWidths[i] - MinWidths[i]);
    } else {
      // For example, a percentage of 300 in a width of 1000 gives 300 pixels, unless the column's
      // minimum is larger.
      const int W = MulDiv(TheWidth, Percents[i], 1000);
      if (MinWidths[i] < W) {
        Widths[i] = W;
        PctUsed += Percents[i];
      } else {
        Widths[i] = MinWidths[i];
        fixed[i] = true;
      }
    }
  }
  auto unfixedPct = [&](int i) { return Percents[i] >= 1 && !fixed[i]; };
  int Diff = Sum(Widths) - TheWidth;
  // Leftover width goes first to unfixed percentage columns when there are no free columns. If the
  // free columns' range is small (under 1, or under a quarter of the room), it is split evenly
  // among them. Otherwise it goes in proportion to their ranges.
  if (Diff < 0) {
    if (FreeCount == 0) {
      if (PctUsed > 0)
        for (int i = 0; i < NumCols; ++i)
          if (unfixedPct(i)) Widths[i] += MulDiv(-Diff, Percents[i], PctUsed);
    } else if (FreeRange < 1 || FreeRange < -Diff / 4) {
      for (int i = 0; i < NumCols; ++i)
        if (Percents[i] < 1) Widths[i] += -Diff / FreeCount;
    } else {
      for (int i = 0; i < NumCols; ++i)
        if (Percents[i] < 1) Widths[i] += MulDiv(-Diff, std::max(0, MaxWidths[i] - MinWidths[i]), FreeRange);
    }
  } else if (Diff > 0) {
    // When too wide, the percentage columns shrink by percentage. Columns that would drop below
    // their minimum are pinned there and their percentage removed. This is repeated for at most
    // four passes.
    for (int pass = 0; pass < 4 && PctUsed > 0; ++pass) {
      bool fixedAny = false;
      for (int i = 0; i < NumCols && PctUsed > 0; ++i) {
        if (!unfixedPct(i)) continue;
        if (Widths[i] - MulDiv(Diff, Percents[i], PctUsed) < MinWidths[i]) {
          Diff += MinWidths[i] - Widths[i];
          Widths[i] = MinWidths[i];
          fixed[i] = true;
          PctUsed -= Percents[i];
          fixedAny = true;
        }
      }
      if (!fixedAny) break;
    }
    if (PctUsed > 0)
      for (int i = 0; i < NumCols; ++i)
        if (unfixedPct(i)) Widths[i] -= MulDiv(Diff, Percents[i], PctUsed);
  }
  // Rounding is settled last. An excess comes off the first unfixed column. A shortfall goes to
  // the last free column, or, with no free column, is spread over all columns.
  Diff = Sum(Widths) - TheWidth;
  if (Diff >= 1) {
    for (int i = 0; i < NumCols; ++i)
      if (!fixed[i]) {
        Widths[i] -= Diff;
        break;
      }
  } else if (Diff <= 0 && LastFree >= 0) {
    Widths[LastFree] -= Diff;
  } else {
    int Rem = -Diff;
    // For example, 25 pixels over 4 columns adds 6 to each, then 1 to the first.
    while (Rem > NumCols) {
      const int each = Rem / NumCols;
      for (int i = 0; i < NumCols; ++i) Widths[i] += each;
      Rem -= each * NumCols;
    }
    for (int i = 0; i < NumCols && Rem > 0; ++i, --Rem) ++Widths[i];
  }
}

void THtmlTable::TableNotSpecifiedAndWillFit(int TotalMin, int TotalMax, int TheWidth) {
  if (NumCols == 0) return;
  const int PSum = Sum(Percents);
  Widths.assign(NumCols, 0);
  // Percentages are honoured only when they sum to at most 100% or the table has a width
  // attribute.
  if ((PSum > 0 && PSum <= 1000) || tblWidthAttr > 0) {
    int Need = 0, FreeMax = 0;
    // Need is the width at which every percentage column's maximum fits its share. For example, a
    // maximum of 200 at 250 needs 800. B is the width at which the free columns' maxima fit in
    // what remains: 300 beside percentages of 400 gives 500.
    for (int j = 0; j < NumCols; ++j) {
      if (Percents[j] > 0)
        Need = std::max(Need, MulDiv(MaxWidths[j], 1000, Percents[j]));
      else
        FreeMax += MaxWidths[j];
    }
    int B;
    if (PSum > 999)
      B = FreeMax < 1 ? 0 : 30000;
    else
      B = MulDiv(FreeMax, 1000, 1000 - PSum);
    B = std::max(B, Need);
    // If the larger of these fits, the layout is done at B, or at TheWidth when a table width is
    // given. Percentage columns take their share, and the free columns split the rest by their
    // maxima.
    if (TheWidth >= B) {
      if (tblWidthAttr > 0) B = TheWidth;
      const int FreeW = MulDiv(B, 1000 - PSum, 1000);
      for (int j = 0; j < NumCols; ++j)
        Widths[j] = Percents[j] > 0 ? MulDiv(B, Percents[j], 1000)
                                    : (FreeMax < 1 ? 0 : MulDiv(MaxWidths[j], FreeW, FreeMax));
      return;
    }
    bool first = true;
    int prevNew = 0;
    // Percentage columns whose share falls below their minimum become free. If the rest is still
    // too wide, the percentages are scaled by New/PctTotal.
    for (;;) {
      int MinTotal = 0, PctTotal = 0;
      bool pct = false;
      for (int j = 0; j < NumCols; ++j) {
        if (Percents[j] <= 0) {
          MinTotal += MinWidths[j];
          continue;
        }
        const int D = MulDiv(TheWidth, Percents[j], 1000);
        if (D < MinWidths[j]) {
          Percents[j] = 0;
          MinTotal += MinWidths[j];
        } else {
          PctTotal += D;
          pct = true;
        }
      }
      if (!pct) break;
      if (TheWidth < MinTotal + PctTotal) {
        int New = TheWidth - MinTotal;
        // New must shrink on each pass, so the loop ends.
        if (!first) New = std::min(New, prevNew - 1);
        first = false;
        prevNew = New;
        if (New <= 0) {
          // Nothing left for the percentage columns: they fall back to their ranges.
          for (int j = 0; j < NumCols; ++j) Percents[j] = 0;
          break;
        }
        for (int j = 0; j < NumCols; ++j)
          if (Percents[j] > 0) Percents[j] = MulDiv(Percents[j], New, PctTotal);
        continue;
      }
      // Once they fit, percentage columns are pinned at their share, and the totals are taken
      // again for the general sharing below.
      for (int j = 0; j < NumCols; ++j)
        if (Percents[j] > 0) MinWidths[j] = MaxWidths[j] = MulDiv(TheWidth, Percents[j], 1000);
      TotalMin = Sum(MinWidths);
      TotalMax = Sum(MaxWidths);
      break;
    }
  }
  int extra = 0;
  // With no ranges, the extra width is split evenly, and the rounding remainder goes to the first
  // column. For example, width 103 over three columns of 30 gives 34 each, then 1 more to the
  // first.
  if (TotalMax == TotalMin) {
    for (int j = 0; j < NumCols; ++j) Widths[j] = MinWidths[j] + (TheWidth - TotalMin) / NumCols;
  } else {
    int best = 0;
    for (int j = 0; j < NumCols; ++j) {
      // Otherwise each column gets room in proportion to its range, and the column with the widest
      // range takes the rounding remainder.
      Widths[j] = MinWidths[j] + MulDiv(MaxWidths[j] - MinWidths[j], TheWidth - TotalMin, TotalMax - TotalMin);
      if (MaxWidths[j] - MinWidths[j] > MaxWidths[best] - MinWidths[best]) best = j;
    }
    extra = best;
  }
  const int D = TheWidth - Sum(Widths);
  if (D != 0) Widths[extra] += D;
}

void THtmlTable::FindColumnWidths(QPainter* Canvas, int TheWidth, bool Specified) {
  // The grid must exist before any widths are measured.
  AddDummyCells();
  // With no specified table width, any pixel-width cell sends the table down the absolute path.
  if (UseAbsolute && !Specified) {
    GetWidthsAbs(Canvas, TheWidth, false);
    return;
  }
  int TotalMin = 0, TotalMax = 0;
  GetWidths(Canvas, TotalMin, TotalMax, TheWidth);
  // If the minima fit, the width is shared out. Otherwise the columns keep their minima.
  if (TotalMin < TheWidth) {
    if (Specified)
      TableSpecifiedAndWillFit(TheWidth);
    else
      TableNotSpecifiedAndWillFit(TotalMin, TotalMax, TheWidth);
  } else {
    Widths = MinWidths;
  }
}

void THtmlTable::MinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  AddDummyCells();
  // tblWidthAttr is passed as the width, so with no table width, pixel-width cells give no
  // percentage.
  if (!UseAbsolute || tblWidthAttr != 0)
    GetWidths(Canvas, Min, Max, tblWidthAttr);
  else
    GetMinMaxAbs(Canvas, Min, Max);
  // Each cell's Ext already includes one spacing, so one more is added here. A table width
  // attribute acts as a floor.
  Min = std::max(Min + CellSpacing, tblWidthAttr);
  Max = std::max(Max + CellSpacing, tblWidthAttr);
}
