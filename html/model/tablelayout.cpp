// Table layout (column widths chosen, row heights, cell placement), painting and the
// table's queries; the table blocks.
#include <algorithm>
#include <cmath>
#include <map>

#include "html/model/borders.h"
#include "html/model/imageobj.h"
#include "html/model/tables.h"
#include "platform/rtl.h"

namespace {

// A table's ALIGN attribute: CENTER centres it; LEFT and RIGHT float it, unless it floats already.
void TableAlign(const UString& value, JustifyType& justify, AlignmentType& floatLR) {
  const UString v = UpperCase(value);
  if (v == u"CENTER")
    justify = Centered;
  else if (floatLR == ANone && v == u"LEFT")
    floatLR = ALeft;
  else if (floatLR == ANone && v == u"RIGHT")
    floatLR = ARight;
}

// Restores a counter of the document on every exit.
class TNestScope {
 public:
  // Increments on construction and decrements in the destructor, so the counter stays raised
  // exactly while the local in DrawLogic or Draw1 lives, early returns included. The outermost
  // table runs at level 1 and each nested table one higher, which is how the code below recognises
  // the outermost table.
  explicit TNestScope(int& Level) : FLevel(Level) { ++FLevel; }
  ~TNestScope() { --FLevel; }
  // Copying is deleted because a copy would decrement the shared counter a second time.
  TNestScope(const TNestScope&) = delete;
  TNestScope& operator=(const TNestScope&) = delete;

 private:
  // Held by reference so the scope changes the document's own counter; the counter must outlive
  // the scope.
  int& FLevel;
};

// Sums V[From] to V[From+Count-1], stopping at the end of V. For example, widths {50, 60, 70} with
// From 1 and Count 5 give 130. A Count of zero or less gives 0.
int SumRange(const std::vector<int>& V, int From, int Count) {
  int s = 0;
  for (int i = From; i < From + Count && i < static_cast<int>(V.size()); ++i) s += V[i];
  return s;
}

// Rounds to the nearest integer, halves to even.
int RoundEven(double V) { return static_cast<int>(std::nearbyint(V)); }

// AutoValue is the sentinel that margins hold when they are auto; FindWidth replaces it with 0.
bool IsAuto(int V) { return V == AutoValue; }

// The lowest byte of the RGB value becomes red, the next green and the third blue. For example,
// 0x0000FF gives red 255.
QColor QColorOf(TColor C) {
  const TColor c = ColorToRGB(C);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A cell with no sections. LayoutCell and PaintCell skip its content, and its border is drawn only
// when ShowEmptyCells is set.
bool CellIsEmpty(const TCellObj& C) { return C.Cell->Count() == 0; }

}  // namespace

// ---- Cell content ----------------------------------------------------------------------------

guResultType TCellObjCell::GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                  TFormControlObj*& FormControl, UString& ATitle) {
  // A link or title that the content itself reports wins. The cell's own Url and Title apply only
  // when the content supplied none, so a link inside a linked cell keeps its own target.
  guResultType r = TCellBasic::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
  if (!(r & guUrl) && !Url.empty()) {
    // Replaces whatever target UrlTarg held before.
    UrlTarg = std::make_unique<TUrlTarget>();
    UrlTarg->URL = Url;
    UrlTarg->Target = Target;
    r |= guUrl;
  }
  if (!(r & guTitle) && !Title.empty()) {
    ATitle = Title;
    r |= guTitle;
  }
  return r;
}

// ---- Rows ------------------------------------------------------------------------------------

int TCellList::DrawLogic1(QPainter* Canvas, const std::vector<int>& Widths, int Span, int CellSpacing, int AHeight,
                          int Rows, int& Desired, bool& Specified, bool& More) {
  // Measures only the cells whose RowSpan equals Span and returns the tallest minimum height among
  // them. Desired collects percent heights, Specified records whether any measured cell had a
  // height of its own, and More reports a cell spanning more rows than Span.
  int H = 0;
  Desired = 0;
  Specified = false;
  More = false;
  int col = 0;
  for (int i = 0; i < Count(); ++i) {
    TCellObj* c = getCellObj(i);
    // A missing entry or one with ColSpan 0 still counts one grid column, so col stays aligned
    // with Widths.
    if (!c || c->ColSpan == 0) {
      ++col;
      continue;
    }
    // col advances by one entry, not by ColSpan, so Wd is read from Widths starting at the entry's
    // own index.
    c->Wd = SumRange(Widths, col, c->ColSpan);
    col += 1;
    if (c->RowSpan > Span) More = true;
    if (c->RowSpan != Span) continue;
    int S = c->SpecHt;
    // The height target is the explicit pixel height if there is one, else a percent of AHeight,
    // else all of AHeight for a one-row table, else 0. For example, 25% of an AHeight of 400 gives
    // 100.
    if (S <= 0) S = c->SpecHtPercent > 0 ? AHeight * c->SpecHtPercent / 100 : (Rows == 1 ? AHeight : 0);
    int scratch = 0, sw = 0;
    // Lays the content out at Y 0 only to measure it. The width loses the horizontal space and the
    // spacing, and the result goes into VSize; the real placement happens later in LayoutCell.
    c->VSize = c->Cell->DoLogic(Canvas, 0, c->Wd - c->HzSpace - CellSpacing, std::max(0, S - c->VrSpace), 0, sw,
                                scratch);
    H = std::max(H, c->VSize + c->VrSpace);
    if (c->SpecHt > 0) {
      // A pixel height sets a floor: a cell with SpecHt 80 and VSize 30 makes H at least 80.
      H = std::max({H, c->VSize, c->SpecHt});
      Specified = true;
    } else if (c->SpecHtPercent > 0) {
      // A percent height raises Desired but not H, so the row may later be shrunk below it, though
      // never below its minimum.
      Desired = std::max(Desired, S);
      Specified = true;
    }
  }
  // Keeps Desired at or above H, so each row's desired height is never below its minimum.
  Desired = std::max(Desired, H);
  return H;
}

// This is the second pass. With the final row top Y, it places every real cell and advances Curs
// through their content in list order.
void TCellList::DrawLogic2(QPainter* Canvas, int Y, int CellSpacing, int& Curs) {
  for (int i = 0; i < Count(); ++i) {
    TCellObj* c = getCellObj(i);
    if (c && c->ColSpan > 0 && c->RowSpan > 0) c->LayoutCell(Canvas, Y, CellSpacing, Curs);
  }
}

void TCellObj::LayoutCell(QPainter* Canvas, int Y, int CellSpacing, int& Curs) {
  // The background is laid out even for an empty cell, so its picture can still be painted.
  Background.Layout(Cell->MasterList, Canvas);
  if (CellIsEmpty(*this)) return;
  // room is the vertical space left over in the cell. For example, Ht 100, VSize 40, CellSpacing 2
  // and VrSpace 8 give 50, so AMiddle indents by 25. Baseline alignment is treated like bottom
  // alignment.
  const int room = Ht - VSize - CellSpacing - VrSpace;
  switch (VAlign) {
    case AMiddle: YIndent = room / 2; break;
    case ABottom:
    case ABaseline: YIndent = room; break;
    default: YIndent = 0; break;
  }
  int sw = 0;
  // The top adds the spacing, top padding, top border and the alignment indent, so the content
  // moves down as VAlign asks. Curs advances over the cell's content.
  Cell->DoLogic(Canvas, Y + CellSpacing + PadTop + BrdTop + YIndent, Wd - CellSpacing - HzSpace,
                Ht - VrSpace - CellSpacing, 0, sw, Curs);
}

// ---- Table layout ----------------------------------------------------------------------------

void THtmlTable::ComputeRowHeights(QPainter* Canvas, int AHeight) {
  // Works in three stages. The first takes each row's minimum and desired heights from its
  // single-row cells. The second lets the cells of each larger row span raise the rows they cover.
  // The third shares Target among the rows. Heights must be set to R entries before any exit.
  const int R = Rows.Count();
  Heights.assign(R, 0);
  if (R == 0) return;
  // Target leaves out one CellSpacing, which DrawLogic adds back below the last row.
  const int Target = AHeight - CellSpacing;
  std::vector<int> MinH(R, 0), DesH(R, 0);
  std::vector<bool> SpecRow(R, false);
  // This is the height that percent cell heights refer to. For example, AHeight 300, spacing 2 and
  // 3 rows give a Target of 298 and a rowHeight of 292.
  const int rowHeight = std::max(0, Target - R * CellSpacing);
  // Which rows hold cells of which row span: the stages visit only those, so that the work grows
  // with the spans a table has, not with their length times its rows.
  std::map<int, std::vector<int>> spanRows;
  for (int i = 0; i < R; ++i) {
    TCellList* row = Row(i);
    for (int j = 0; j < row->Count(); ++j) {
      const TCellObj* c = row->getCellObj(j);
      // Single-row cells were handled in the first stage. Spans that would run past the last row
      // are not measured here.
      if (!c || c->ColSpan == 0 || c->RowSpan <= 1 || i + c->RowSpan > R) continue;
      std::vector<int>& rows = spanRows[c->RowSpan];
      // Rows are scanned in order, so a row holding several cells of one span appears next to
      // itself and is recorded once.
      if (rows.empty() || rows.back() != i) rows.push_back(i);
    }
  }
  // Returns the row's height for one span plus one CellSpacing, and adds the same spacing to
  // Desired so both kinds of height stay comparable.
  auto measure = [&](int i, int Span, int& Desired, bool& Specified) {
    bool More = false;
    const int H = Row(i)->DrawLogic1(Canvas, Widths, Span, CellSpacing, rowHeight, R, Desired, Specified, More) +
                  CellSpacing;
    Desired += CellSpacing;
    return H;
  };
  for (int i = 0; i < R; ++i) {
    int Desired = 0;
    bool Specified = false;
    MinH[i] = measure(i, 1, Desired, Specified);
    DesH[i] = Desired;
    SpecRow[i] = SpecRow[i] || Specified;
  }
  // std::map visits the spans in ascending order, so the rows that shorter spans have already
  // grown count toward Have when longer spans are checked.
  for (const auto& spanAndRows : spanRows) {
    const int Span = spanAndRows.first;
    for (int i : spanAndRows.second) {
      int Desired = 0;
      bool Specified = false;
      const int H = measure(i, Span, Desired, Specified);
      // H equals CellSpacing only when no cell of this span measured any height in that row.
      if (H <= CellSpacing) continue;
      int SumMin = 0, SumDes = 0;
      for (int k = i; k < i + Span; ++k) {
        SumMin += MinH[k];
        SumDes += DesH[k];
        SpecRow[k] = SpecRow[k] || Specified;
      }
      // Spreads the shortfall evenly over the spanned rows and puts the remainder on the last one.
      // For example, Need 100, Have 70 and Span 4 add 7 to each row and 2 more to the last.
      auto grow = [&](std::vector<int>& V, int Need, int Have) {
        if (Have >= Need) return;
        const int each = (Need - Have) / Span;
        for (int k = i; k < i + Span; ++k) V[k] += each;
        V[i + Span - 1] += (Need - Have) - each * Span;
      };
      grow(MinH, H, SumMin);
      grow(DesH, Desired, SumDes);
    }
  }
  // Free counts the rows in which no cell gave a height, pixel or percent.
  int SumMin = 0, SumDes = 0, Free = 0;
  for (int i = 0; i < R; ++i) {
    SumMin += MinH[i];
    SumDes += DesH[i];
    if (!SpecRow[i]) ++Free;
  }
  // If the minimums already reach Target, they are used as they are and the table grows past
  // AHeight. With AHeight 0 and a spacing that is not negative, Target is at most zero, so this
  // branch is taken.
  if (SumMin >= Target) {
    Heights = MinH;
  } else if (SumDes >= Target) {
    // Interpolates each row between its minimum and its desired height by one shared fraction. For
    // example, SumMin 200, SumDes 300 and Target 250 give F 0.5, so a row with minimum 50 and
    // desired 90 gets 70. The last row absorbs the rounding so the heights sum to Target exactly,
    // and a single row simply gets Target.
    const double F = SumDes > SumMin ? double(Target - SumMin) / (SumDes - SumMin) : 0.0;
    int used = 0;
    for (int i = 0; i < R - 1; ++i) used += Heights[i] = MinH[i] + RoundEven((DesH[i] - MinH[i]) * F);
    Heights[R - 1] = Target - used;
  } else if (Free <= 0) {
    // Every row has a given height and they fall short together, so the desired heights are scaled
    // up in proportion. For example, SumDes 200 and Target 300 give F 1.5.
    const double F = SumDes > 0 ? double(Target) / SumDes : 0.0;
    int used = 0;
    for (int i = 0; i < R - 1; ++i) used += Heights[i] = RoundEven(DesH[i] * F);
    Heights[R - 1] = Target - used;
  } else {
    // Rows with a given height keep their desired height. The rest of Target is shared equally
    // among the free rows, and the remainder goes to the last free row; Free is positive here, so
    // last is a valid index.
    Heights = DesH;
    const int each = (Target - SumDes) / Free;
    int last = -1;
    for (int i = 0; i < R; ++i)
      if (!SpecRow[i]) {
        Heights[i] += each;
        last = i;
      }
    Heights[last] += (Target - SumDes) - each * Free;
  }
}

// Column widths must be found before ComputeRowHeights, because DrawLogic1 measures each cell at
// the width of its columns. Row heights in turn must be known before the cells are placed. Returns
// the table's height and sets MaxWidth to its width.
int THtmlTable::DrawLogic(QPainter* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight, int BlHt,
                          TIndentManager* IMgr, int& MaxWidth, int& Curs) {
  TSectionList* doc = Master();
  TNestScope nest(doc->TableNestLevel);
  YDraw = ContentTop = DrawTop = Y;
  StartCurs = Curs;
  int* firstLine = nullptr;
  // Only an unset first-line height is recorded. The end of this method sets it to the table's
  // bottom.
  if (doc->FirstLineHtPtr && *doc->FirstLineHtPtr == 0) firstLine = doc->FirstLineHtPtr;
  // Column widths.
  AddDummyCells();
  // The width is the pixel width attribute if one is set, else the room between the indents at Y,
  // else AWidth. One CellSpacing is taken off either way.
  const bool Specified = tblWidthAttr > 0;
  int TheWidth = Specified ? tblWidthAttr : (IMgr ? IMgr->RightSide(Y) - IMgr->LeftIndent(Y) : AWidth);
  TheWidth -= CellSpacing;
  FindColumnWidths(Canvas, TheWidth, Specified);
  // The table's width is one leading spacing plus all column widths.
  TableWidth = CellSpacing;
  for (int w : Widths) TableWidth += w;
  // Row heights.
  ComputeRowHeights(Canvas, AHeight);
  // Rows and cells.
  SectionHeight = HeaderHeight = HeaderRowCount = FootHeight = 0;
  FootStartRow = -1;
  bool body = false;
  const int R = Rows.Count();
  // For example, heights {30, 40, 50} give rowTop {0, 30, 70, 120}, so a cell in row 0 with
  // RowSpan 2 gets Ht 70.
  std::vector<int> rowTop(static_cast<std::size_t>(R) + 1, 0);  // sums of the heights above each row
  for (int i = 0; i < R; ++i) rowTop[static_cast<std::size_t>(i) + 1] = rowTop[static_cast<std::size_t>(i)] + Heights[i];
  int YY = Y;
  for (int i = 0; i < R; ++i) {
    TCellList* row = Row(i);
    row->RowHeight = Heights[i];
    // Sums the header and footer heights. FootOffset is the height of all rows above the first
    // footer row, which printing uses to find the footer again.
    if (row->RowType == THead) {
      ++HeaderRowCount;
      HeaderHeight += Heights[i];
    } else if (row->RowType == TFoot) {
      if (FootStartRow < 0) {
        FootStartRow = i;
        FootOffset = SectionHeight;
      }
      FootHeight += Heights[i];
    } else {
      body = true;
    }
    // RowSpanHeight is the tallest cell starting in this row, spans included. TCellList::Draw uses
    // it to decide page breaks.
    row->RowSpanHeight = 0;
    SectionHeight += Heights[i];
    int col = 0;
    for (int j = 0; j < row->Count(); ++j) {
      TCellObj* c = row->getCellObj(j);
      if (!c) continue;
      // Wd is recomputed now that the widths are final. Entries with ColSpan 0 keep their Wd but
      // still get an Ht and still advance col.
      if (c->ColSpan > 0) c->Wd = SumRange(Widths, col, c->ColSpan);
      ++col;
      // The min clips a span that reaches past the last row.
      c->Ht = rowTop[static_cast<std::size_t>(std::min(i + c->RowSpan, R))] - rowTop[static_cast<std::size_t>(i)];
      row->RowSpanHeight = std::max(row->RowSpanHeight, c->Ht);
    }
    // Only the outermost table switches InLogic2 on, around its own row placement. Nested tables
    // laid out from there see it set and place their cells; during the measuring pass in
    // DrawLogic1 it is off, so they skip placement.
    if (doc->TableNestLevel == 1) doc->InLogic2 = true;
    if (doc->InLogic2) row->DrawLogic2(Canvas, YY, CellSpacing, Curs);
    if (doc->TableNestLevel == 1) doc->InLogic2 = false;
    YY += Heights[i];
  }
  // Splitting around a header or footer needs at least one body row besides them.
  HeadOrFoot = (HeaderHeight > 0 || FootHeight > 0) && body;
  SectionHeight += CellSpacing;
  TableHeight = SectionHeight;
  // Len is the number of cursor positions the cells used, which the cursor queries check against.
  Len = Curs - StartCurs;
  MaxWidth = TableWidth;
  DrawHeight = SectionHeight;
  ContentBot = ContentTop + SectionHeight;
  DrawBot = ContentTop + DrawHeight;
  if (firstLine) *firstLine = YDraw + SectionHeight;
  return SectionHeight;
}

// ---- Painting --------------------------------------------------------------------------------

void TCellObj::PaintCell(QPainter* Canvas, const QRect& ARect, int CellSpacing, int Y, int X) {
  // Works in window coordinates, Y minus YOff. MyRect is recorded before the early return, so
  // cells off screen still get an up-to-date rectangle.
  TSectionList* doc = Cell->MasterList;
  const int YW = Y - doc->YOff;
  const int Left = X + CellSpacing, Right = X + Wd, Top = YW + CellSpacing, Bottom = YW + Ht;
  Cell->MyRect = QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1));
  // A cell that starts below the clip area is not painted at all.
  if (ARect.bottom() + 1 < Top) return;
  const QRect padding(QPoint(Left + BrdLeft, Top + BrdTop), QPoint(Right - BrdRight - 1, Bottom - BrdBottom - 1));
  // Background colour.
  if (Cell->BkGnd) {
    QRect fill = padding;
    // With no border style, the fill reaches one pixel under each side that has a border width.
    if (BorderStyle == bssNone)
      fill.adjust(BrdLeft > 0 ? -1 : 0, BrdTop > 0 ? -1 : 0, BrdRight > 0 ? 1 : 0, BrdBottom > 0 ? 1 : 0);
    Canvas->fillRect(fill, QColorOf(Cell->BkColor));
  }
  // Background picture over the colour.
  Background.Paint(doc, *Canvas, padding, ARect.adjusted(0, -2, 0, 0));
  // Content and borders are drawn only for cells within about 200 pixels of the visible area;
  // backgrounds are drawn regardless.
  const bool near = YW < ARect.bottom() + 1 + 200 && YW + Ht >= -199;
  // Content, clipped to the cell.
  if (near && !CellIsEmpty(*this)) {
    Canvas->save();
    Canvas->setClipRect(QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)), Qt::IntersectClip);
    // The content's x adds the spacing, left padding and left border. Its y uses the YIndent that
    // LayoutCell chose for the vertical alignment.
    Cell->Draw(Canvas, ARect, Wd - HzSpace - CellSpacing, X + CellSpacing + PadLeft + BrdLeft,
               Y + PadTop + BrdTop + YIndent, ARect.left(), 0);
    Canvas->restore();
  }
  // DrawYY keeps the document-coordinate top. Hit compares points against it, so hit tests reflect
  // the last paint.
  Cell->DrawYY = Y;
  // Border.
  if (near && (!CellIsEmpty(*this) || ShowEmptyCells) && (BrdLeft | BrdTop | BrdRight | BrdBottom) != 0) {
    const TMarginArray& M = MargArray;
    // A side with no width gets no style. Otherwise the side's own style wins, then the cell's
    // BorderStyle, then solid.
    auto style = [&](int ix, int brd) {
      if (brd <= 0) return bssNone;
      const auto s = static_cast<BorderStyleType>(M[ix]);
      return s != bssNone ? s : (BorderStyle != bssNone ? BorderStyle : bssSolid);
    };
    const TBorderColors colors = {static_cast<TColor>(M[BorderLeftColor]), static_cast<TColor>(M[BorderTopColor]),
                                  static_cast<TColor>(M[BorderRightColor]), static_cast<TColor>(M[BorderBottomColor])};
    const TBorderStyles styles = {style(BorderLeftStyle, BrdLeft), style(BorderTopStyle, BrdTop),
                                  style(BorderRightStyle, BrdRight), style(BorderBottomStyle, BrdBottom)};
    // The outer rectangle runs to Right and Bottom exclusive, and so does the inner one one pixel
    // past padding. The cell's background colour is passed only when it has one.
    DrawCssBorder(*Canvas, QRect(QPoint(Left, Top), QPoint(Right, Bottom)),
                  QRect(QPoint(padding.left(), padding.top()), QPoint(padding.right() + 1, padding.bottom() + 1)),
                  colors, styles, Cell->BkGnd ? Cell->BkColor : clNone, doc->Printing);
  }
}

// Always returns the top of the next row, Y + RowHeight, whether or not it paints. When printing,
// it may end the page early by lowering PageBottom and skip the row, so the row is printed on the
// next page.
int TCellList::Draw(QPainter* Canvas, TSectionList* Master, const QRect& ARect, const std::vector<int>& Widths, int X,
                    int Y, int YOffset, int CellSpacing) {
  const int YW = Y - YOffset;
  // Breaks are placed halfway into the spacing between rows.
  const int Half = CellSpacing / 2;
  const int Result = Y + RowHeight;
  if (Master->Printing) {
    const int pageHeight = ARect.height();
    // A row that must begin a page ends the current page just above itself, unless it already
    // stands at the top.
    if (BreakBefore) {
      if (YW > ARect.top()) {
        if (Y + Half < Master->PageBottom) {
          Master->PageShortened = true;
          Master->PageBottom = Y + Half;
        }
        return Result;
      }
    } else if (KeepIntact) {
      if (YW > ARect.top() && Y + RowSpanHeight > Master->PageBottom && RowSpanHeight < pageHeight) {
        if (Y < Master->PageBottom) {
          Master->PageShortened = true;
          Master->PageBottom = Y;
        }
        return Result;
      }
      if (Y + RowHeight > Master->PageBottom && RowHeight < pageHeight) {
        if (Y + Half < Master->PageBottom) {
          Master->PageShortened = true;
          Master->PageBottom = Y + Half;
        }
        return Result;
      }
    } else if (BreakAfter) {
      if (ARect.top() + YOffset < Result && Result + Half < Master->PageBottom) {
        Master->PageShortened = true;
        Master->PageBottom = Result + Half;
      }
    }
    // Any row whose span crosses the page bottom and is at most 100 pixels tall moves to the next
    // page, unless it is already at the top.
    if (Y + RowSpanHeight > Master->PageBottom && RowSpanHeight <= 100 && Y > ARect.top() + YOffset) {
      if (Y < Master->PageBottom) {
        Master->PageShortened = true;
        Master->PageBottom = Y;
      }
      return Result;
    }
  }
  // Rows outside the clip area, or at or below the page bottom when printing, are not painted.
  if (YW + RowSpanHeight < ARect.top() || YW >= ARect.bottom() + 1 || (Master->Printing && Y >= Master->PageBottom))
    return Result;
  for (int i = 0; i < Count(); ++i) {
    TCellObj* c = getCellObj(i);
    if (c && c->ColSpan > 0 && c->RowSpan > 0) c->PaintCell(Canvas, ARect, CellSpacing, Y, X);
    // X advances by one column width per entry; entries past the end of Widths stop advancing it.
    if (i < static_cast<int>(Widths.size())) X += Widths[i];
  }
  return Result;
}

int THtmlTable::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  TSectionList* doc = Master();
  TNestScope nest(doc->TableNestLevel);
  const int YO = doc->YOff;
  // Paints when the table is vertically visible, and always when printing. The split printing path
  // serves only the outermost table with a header or footer, starting above the page bottom, while
  // no other table is being printed.
  if ((YDraw + DrawHeight - YO >= ARect.top() && YDraw - YO < ARect.bottom() + 1) || doc->Printing) {
    if (doc->Printing && doc->TableNestLevel == 1 && HeadOrFoot && YDraw < doc->PageBottom &&
        (!doc->PrintingTable || doc->PrintingTable == this))
      PaintRowsPrinted(Canvas, ARect, YDraw, X);
    else
      PaintRows(Canvas, ARect, YDraw, X);
  }
  // Returns the table's bottom in document coordinates.
  return YDraw + SectionHeight;
}

void THtmlTable::PaintRows(QPainter* Canvas, const QRect& ARect, int Y, int X) {
  TSectionList* doc = Master();
  // DrawX and DrawY are kept for the hit tests and for continuing a printed part.
  DrawX = X;
  DrawY = Y;
  for (int i = 0; i < Rows.Count(); ++i) Y = Row(i)->Draw(Canvas, doc, ARect, Widths, X, Y, doc->YOff, CellSpacing);
}

namespace {

// The table's own border heights at the top and the bottom of a printed part.
void TableBorderHeights(const THtmlTable& T, int& TopB, int& BottomB) {
  // If the block is missing or has a table border, both heights are the table's BorderWidth.
  // Otherwise they come from the block's CSS top and bottom widths.
  TopB = BottomB = 0;
  const auto* block = dynamic_cast<const TTableBlock*>(T.GetMyBlock());
  if (!block || block->TableBorder) {
    TopB = BottomB = T.BorderWidth;
    return;
  }
  TopB = block->MargArray[BorderTopWidth];
  BottomB = block->MargArray[BorderBottomWidth];
}

}  // namespace

// A state machine over pages. rec.TablePart says which part this call prints, and each branch sets
// the part for the next call. Normal prints the start and reserves room for the footer; DoFoot
// prints the footer at the page end; DoHead repeats the header on the new page; the body parts
// continue after BodyBreak.
void THtmlTable::PaintRowsPrinted(QPainter* Canvas, const QRect& ARect, int Y, int X) {
  TSectionList* doc = Master();
  DrawX = X;
  DrawY = Y;
  // Created on first use. The end of this method shares it with the viewer, so the state persists
  // between pages.
  if (!TablePartRec) TablePartRec = std::make_shared<TTablePartRec>();
  TTablePartRec& rec = *TablePartRec;
  THtmlViewerBase* viewer = doc->TheOwner;
  int TopB = 0, BottomB = 0;
  TableBorderHeights(*this, TopB, BottomB);
  // Spacing1 is at least 1, even with no spacing.
  const int Spacing1 = std::max(CellSpacing, 1);
  auto paintRows = [&](int From, int To, int YY) {
    for (int i = From; i < To; ++i)
      YY = Row(i)->Draw(Canvas, doc, ARect, Widths, X, YY, doc->YOff, CellSpacing);
  };
  auto paintAll = [&] { paintRows(0, Rows.Count(), Y); };
  auto setViewerPart = [&](TablePartType Part) {
    if (viewer && viewer->TablePartRec) viewer->TablePartRec->TablePart = Part;
  };
  // Where the page ends inside the body: the next page goes on with the header or the footer.
  auto cut = [&](int PageBottomBefore) {
    const bool head = HeaderRowCount > 0, foot = FootStartRow >= 0;
    // A table with a header but no footer gets back the page bottom captured before painting;
    // otherwise the lowered bottom stays.
    if (!foot && head && PageBottomBefore >= 0) doc->PageBottom = PageBottomBefore;
    BodyBreak = doc->PageBottom;
    if (foot) {
      rec.TablePart = DoFoot;
      rec.PartStart = Y + FootOffset;
      // For example, BottomB 1, CellSpacing 2 and FootHeight 30 give max(3, 4) + 31 = 35.
      rec.PartHeight = BottomB + std::max(CellSpacing + 1, 2 * CellSpacing) + FootHeight;
    } else if (head) {
      rec.TablePart = DoHead;
      rec.PartStart = DrawY - TopB;
      rec.PartHeight = TopB + HeaderHeight;
    }
  };
  switch (rec.TablePart) {
    case Normal: {
      doc->PrintingTable = this;
      // The whole table, with its bottom border, fits above the page bottom, so it prints in one
      // piece and the printing table is cleared.
      if (doc->PageBottom - Y >= BottomB + TableHeight) {
        paintAll();
        doc->PrintingTable = nullptr;
        return;
      }
      const int firstBody = HeaderRowCount < Rows.Count() ? Row(HeaderRowCount)->RowHeight : 0;
      const int need = HeaderHeight + firstBody + FootHeight;
      // If the header, first body row and footer do not fit below Y but would fit on a page, the
      // page ends just above the table, unless the table is already at the top.
      if (Y - doc->YOff > ARect.top() && Y + need > doc->PageBottom && need < ARect.height()) {
        const int end = Y + CellSpacing / 2;
        if (end < doc->PageBottom) {
          doc->PageShortened = true;
          doc->PageBottom = end;
        }
        return;
      }
      // Reserves room above the page bottom for the footer, the spacing, the bottom border and 5
      // more pixels.
      doc->PageBottom -= FootHeight + CellSpacing + BottomB + 5;
      paintAll();
      cut(-1);
      break;
    }
    // Prints the header rows at the top of the new page, then goes on with the body from just
    // above BodyBreak, reserving rec.FootHeight on later pages.
    case DoHead:
      paintRows(0, HeaderRowCount, Y);
      rec.TablePart = DoBody1;
      rec.PartStart = BodyBreak - 1;
      rec.FootHeight = BottomB + Spacing1 + FootHeight;
      break;
    case DoBody1:
    // A table without header rows goes on with its body like one with them: without the room
    // taken off for the footer it would print the footer below the page.
    case DoBody3:
      // If the rest of the table fits, it all prints and the viewer's part returns to Normal.
      if (Y + TableHeight + BottomB < doc->PageBottom) {
        paintAll();
        setViewerPart(Normal);
        return;
      }
      // Lowers the page bottom by the reserved footer room and the bottom border, less Spacing1.
      doc->PageBottom += Spacing1 - rec.FootHeight - BottomB;
      paintAll();
      cut(-1);
      break;
    case DoBody2: {
      if (Y + TableHeight + BottomB < doc->PageBottom) {
        paintAll();
        setViewerPart(Normal);
        doc->PrintingTable = nullptr;
        return;
      }
      const int before = doc->PageBottom;
      paintAll();
      cut(before);
      break;
    }
    case DoFoot:
      // Footer rows print at PartStart, the table's top plus FootOffset as recorded by cut.
      if (FootStartRow >= 0) paintRows(FootStartRow, Rows.Count(), rec.PartStart);
      // After the footer, the next page begins with the header if there is one, else with the body
      // directly.
      if (HeaderRowCount == 0) {
        rec.TablePart = DoBody3;
        rec.PartStart = BodyBreak - 1;
        rec.FootHeight = Spacing1 + FootHeight;
      } else {
        rec.TablePart = DoHead;
        rec.PartStart = DrawY - TopB;
        rec.PartHeight = TopB + HeaderHeight;
      }
      break;
  }
  // Hands the part record to the viewer so its print loop sees the next part.
  if (viewer) viewer->TablePartRec = TablePartRec;
}

int TTableBlock::Draw1(QPainter* Canvas, const QRect& ARect, TIndentManager* IMgr, int X, int XRef, int YRef) {
  TSectionList* root = Root();
  // A table that does not fit where the page ends starts the next page; the block's own page-break
  // properties come first.
  const bool ownBreak = (BreakBefore && root && !root->FirstPageItem) || KeepIntact || BreakAfter;
  if (root && root->Printing && !root->SkipDraw && Table && GetDisplay() != pdNone && Positioning != posAbsolute &&
      !ownBreak) {
    const int Y = YDraw, YW = Y - root->YOff, pageHeight = ARect.height();
    const int result = YDraw + SectionHeight;
    if (!Table->HeadOrFoot) {
      // A table with no header or footer moves to the next page when it starts below two thirds of
      // the page, crosses the page bottom and is shorter than a page. For example, with a page
      // height of 900 it must start below 600.
      if (ARect.top() + 2 * pageHeight / 3 < YW && Y + DrawHeight > root->PageBottom && pageHeight > DrawHeight) {
        root->PageBottom = std::min(root->PageBottom, Y + MargArray[MarginTop]);
        return result;
      }
    } else if (root->TableNestLevel == 0 && (!root->PrintingTable || root->PrintingTable == Table)) {
      const THtmlTable& T = *Table;
      const int firstBody = T.HeaderRowCount < T.Rows.Count() ? T.Row(T.HeaderRowCount)->RowHeight : 0;
      const int H = firstBody + T.HeaderHeight + T.FootHeight;
      if (YW > ARect.top() && root->PageBottom < Y + H && H < pageHeight) {
        if (Y + T.CellSpacing / 2 < root->PageBottom) {
          root->PageShortened = true;
          root->PageBottom = Y + T.CellSpacing / 2;
        }
        return result;
      }
    }
  }
  return TBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
}

// ---- Queries ---------------------------------------------------------------------------------

namespace {

// Visits every cell that starts at a grid position, with its x; stops when Visit returns true.
template <class F>
bool ForEachCell(const THtmlTable& T, bool Backward, F&& Visit) {
  // Entry x positions come from DrawX plus the widths of the columns before each entry. Backward
  // reverses both the rows and the entries within each row.
  const int R = T.Rows.Count();
  for (int ri = 0; ri < R; ++ri) {
    const int r = Backward ? R - 1 - ri : ri;
    TCellList* row = T.Row(r);
    const int N = row->Count();
    std::vector<int> xs(N);
    int x = T.DrawX;
    for (int j = 0; j < N; ++j) {
      xs[j] = x;
      if (j < static_cast<int>(T.Widths.size())) x += T.Widths[j];
    }
    for (int ji = 0; ji < N; ++ji) {
      const int j = Backward ? N - 1 - ji : ji;
      TCellObj* c = row->getCellObj(j);
      if (c && c->ColSpan > 0 && c->RowSpan > 0 && Visit(*c, xs[j])) return true;
    }
  }
  return false;
}

// Both ranges are half-open and use the DrawYY set in PaintCell.
bool Hit(const TCellObj& C, int CX, int X, int Y) {
  return CX <= X && X < CX + C.Wd && C.Cell->DrawYY <= Y && Y < C.Cell->DrawYY + C.Ht;
}

}  // namespace

guResultType THtmlTable::GetURL(QPainter* Canvas, int X, int Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                TFormControlObj*& FormControl, UString& ATitle) {
  guResultType r = 0;
  // A quick reject against the table's rectangle, whose right edge counts as inside.
  if (!(ContentTop <= Y && Y < ContentBot && DrawX <= X && X <= DrawX + TableWidth)) return 0;
  // The first hit cell decides, even when its GetURL returns 0.
  ForEachCell(*this, false, [&](TCellObj& c, int cx) {
    if (!Hit(c, cx, X, Y)) return false;
    r = c.Cell->GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    return true;
  });
  return r;
}

bool THtmlTable::PtInObject(int X, int Y, TObject*& Obj, int& IX, int& IY) {
  bool r = false;
  if (!(ContentTop <= Y && Y < ContentBot && DrawX <= X && X <= DrawX + TableWidth)) return false;
  ForEachCell(*this, false, [&](TCellObj& c, int cx) {
    if (!Hit(c, cx, X, Y)) return false;
    r = c.Cell->PtInObject(X, Y, Obj, IX, IY);
    return true;
  });
  return r;
}

int THtmlTable::FindCursor(QPainter* Canvas, int X, int Y, int& XR, int& YR, int& CaretHt, bool& Intext) {
  int r = -1;
  if (!(ContentTop <= Y && Y < ContentBot && DrawX <= X && X <= DrawX + TableWidth)) return -1;
  ForEachCell(*this, false, [&](TCellObj& c, int cx) {
    if (!Hit(c, cx, X, Y)) return false;
    r = c.Cell->FindCursor(Canvas, X, Y, XR, YR, CaretHt, Intext);
    // A negative answer from the hit cell lets the search go on to later cells that also contain
    // the point.
    return r >= 0;
  });
  return r;
}

bool THtmlTable::CursorToXY(QPainter* Canvas, int Cursor, int& X, int& Y) {
  if (Len == 0 || Cursor > StartCurs + Len) return false;
  // The first cell that places the cursor answers.
  return ForEachCell(*this, false, [&](TCellObj& c, int) { return c.Cell->CursorToXY(Canvas, Cursor, X, Y); });
}

bool THtmlTable::GetChAtPos(int Pos, char16_t& Ch, TObject*& Obj) {
  if (Len == 0 || Pos < StartCurs || Pos > StartCurs + Len) return false;
  return ForEachCell(*this, false, [&](TCellObj& c, int) { return c.Cell->GetChAtPos(Pos, Ch, Obj); });
}

int THtmlTable::FindString(int From, const UString& ToFind, bool MatchCase) {
  int r = -1;
  // Returns the first non-negative match in row order. FindStringR searches the same way from the
  // last cell backward.
  ForEachCell(*this, false, [&](TCellObj& c, int) { return (r = c.Cell->FindString(From, ToFind, MatchCase)) >= 0; });
  return r;
}

int THtmlTable::FindStringR(int From, const UString& ToFind, bool MatchCase) {
  int r = -1;
  ForEachCell(*this, true, [&](TCellObj& c, int) { return (r = c.Cell->FindStringR(From, ToFind, MatchCase)) >= 0; });
  return r;
}

int THtmlTable::FindSourcePos(int DocPos) {
  int r = -1;
  ForEachCell(*this, false, [&](TCellObj& c, int) { return (r = c.Cell->FindSourcePos(DocPos)) >= 0; });
  return r;
}

int THtmlTable::FindDocPos(int SourcePos, bool Prev) {
  int r = -1;
  // Prev also reverses the order in which the cells are searched.
  ForEachCell(*this, Prev, [&](TCellObj& c, int) { return (r = c.Cell->FindDocPos(SourcePos, Prev)) >= 0; });
  return r;
}

void THtmlTable::CopyToClipboard() {
  // Returning false visits every cell.
  ForEachCell(*this, false, [&](TCellObj& c, int) {
    c.Cell->CopyToClipboard();
    return false;
  });
}

void THtmlTable::AddSectionsToList() {
  ForEachCell(*this, false, [&](TCellObj& c, int) {
    c.Cell->AddSectionsToList();
    return false;
  });
}

// ---- Table blocks ----------------------------------------------------------------------------

TTableBlock::TTableBlock(TSectionList* Master, TProperties& Prop, TCellBasic* AnOwnerCell, THtmlTable* ATable,
                         TAttributeList* TableAttr, int TableLevel)
    : TBlock(Master, TableAttr, AnOwnerCell, Prop), Table(ATable) {
  // The table's alignment comes only from its ALIGN attribute.
  Justify = NoJustify;
  if (TableAttr) {
    for (int i = 0; i < TableAttr->Count(); ++i) {
      const TAttribute* A = TableAttr->Items(i);
      switch (A->Which) {
        case AlignSy:
          TableAlign(A->Name, Justify, FloatLR);
          break;
        case BGColorSy: {
          TColor c;
          if (ParseCssColor(A->Name, false, c)) MargArrayO[BackgroundColor] = TPropValue::FromColor(c);
          break;
        }
        case BackgroundSy:
          if (!Background.BGImage) {
            // A second BACKGROUND attribute is ignored. Both axis records are reset before the
            // picture is created.
            for (int axis : {1, 2}) PRec[axis] = PositionRec{pDim, 0, true, false};
            Background.Create(Master, A->Name, PRec);
          }
          break;
        case WidthSy:
          // A pixel width is taken as it is. A percent width is kept in tenths, so 50% becomes
          // 500, matching the divisor 1000 in FindWidth. Percents outside 1 to 100 set AsPercent
          // but leave WidthAttr unchanged.
          if (A->Name.find(u'%') == UString::npos) {
            WidthAttr = A->Value;
          } else {
            AsPercent = true;
            if (A->Value >= 1 && A->Value <= 100) WidthAttr = A->Value * 10;
          }
          break;
        case HeightSy:
          // The HEIGHT attribute applies only when no height was set by CSS.
          if (MargArrayO[Height].IsUnassigned() || MargArrayO[Height].IsIntValue(UnsetValue))
            MargArrayO[Height] = A->Name;
          break;
        default: break;
      }
    }
  }
  // A BORDER attribute above 0 gives each side without a style an outset style, or solid when a
  // border colour is set, and gives unset widths the table's BorderWidth. Widths set by CSS are
  // kept.
  if (Table->BorderWidth > 0) {
    for (int side = 0; side < 4; ++side) {
      TPropValue& st = MargArrayO[BorderTopStyle + side];
      const bool none = st.IsUnassigned() || st.IsIntValue(UnsetValue) || st.IsIntValue(bssNone) ||
                        (st.IsText() && BorderStyleFromString(st.Text()) == bssNone);
      if (none) st = static_cast<int>(Table->BorderColor == clNone ? bssOutset : bssSolid);
      TPropValue& w = MargArrayO[BorderTopWidth + side];
      if (w.IsUnassigned() || w.IsIntValue(UnsetValue)) w = Table->BorderWidth;
    }
    BorderStyle = bssOutset;
  }
  // Every side with a style marks TableBorder, even without a BORDER attribute. An unset colour
  // defaults from the bevel pair: inset makes top and left dark and bottom and right light, outset
  // the reverse, and other styles take the table's border colour or the fixed colour.
  for (int side = 0; side < 4; ++side) {
    const TPropValue& st = MargArrayO[BorderTopStyle + side];
    const int s = st.IsText() ? BorderStyleFromString(st.Text()) : (st.IsInteger() ? st.AsInteger() : bssNone);
    if (s == bssNone || s == UnsetValue) continue;
    TableBorder = true;
    TPropValue& col = MargArrayO[BorderTopColor + side];
    if (!(col.IsUnassigned() || col.IsIntValue(UnsetValue))) continue;
    const bool topLeft = side == 0 || side == 3;
    TColor c;
    if (s == bssInset)
      c = topLeft ? Table->BorderColorDark : Table->BorderColorLight;
    else if (s == bssOutset)
      c = topLeft ? Table->BorderColorLight : Table->BorderColorDark;
    else
      c = Table->BorderColor == clNone ? static_cast<TColor>(0xC0C0C0) : Table->BorderColor;
    col = TPropValue::FromColor(c);
  }
  (void)TableLevel;
}

void TTableBlock::DrawBlockBorder(QPainter* Canvas, const QRect& BorderRect, const QRect& PaddingRect) {
  if (BorderStyle == bssNone) return;
  TColor light = clNone, dark = clNone;
  // The kTableBevelLight and kTableBevelDark placeholders are replaced by colours picked for this
  // canvas.
  PickBevelColors(Root(), Canvas, light, dark);
  TBorderColors colors = BorderSideColors();
  for (TColor& c : colors) {
    if (c == kTableBevelLight)
      c = light;
    else if (c == kTableBevelDark)
      c = dark;
  }
  PaintBlockBorder(Canvas, BorderRect, PaddingRect, colors);
}

TTableBlock::TTableBlock(TSectionList* Master, const TTableBlock& T)
    : TBlock(Master, T),
      WidthAttr(T.WidthAttr),
      AsPercent(T.AsPercent),
      HasCaption(T.HasCaption),
      TableBorder(T.TableBorder) {
  // Table is taken from item 0 of the copy's own cell, not from T.Table, so the copy refers to the
  // table in its own content. An empty cell leaves it null.
  Table = MyCell->Count() > 0 ? static_cast<THtmlTable*>(MyCell->Items(0)) : nullptr;
}

std::unique_ptr<TSectionBase> TTableBlock::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TTableBlock(static_cast<TSectionList*>(AMasterList), *this));
}

int TTableBlock::GetBorderWidth() { return Table ? Table->BorderWidth : 0; }

void TTableBlock::MinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  // A pixel width less border and padding is handed to the table before measuring; percent widths
  // hand over 0. For example, WidthAttr 300 with a BorderPadding of 20 gives 280, which then
  // raises both Min and Max.
  const int Pixels = !AsPercent ? std::max(0, WidthAttr - BorderPadding()) : 0;
  Table->tblWidthAttr = Pixels;
  TBlock::MinMaxWidth(Canvas, Min, Max);
  if (Pixels > 0) {
    Min = std::max(Pixels, Min);
    Max = std::max(Pixels, Max);
  }
}

int TTableBlock::FindWidth(QPainter* Canvas, int AWidth, int AHeight, int AutoCount) {
  if (HasCaption) {
    // With a caption, the wrapping block keeps the margins; without one, auto margins become 0.
    MargArray[MarginLeft] = MargArray[MarginRight] = 0;
  } else {
    if (IsAuto(MargArray[MarginLeft])) MargArray[MarginLeft] = 0;
    if (IsAuto(MargArray[MarginRight])) MargArray[MarginRight] = 0;
  }
  const TColor bg = static_cast<TColor>(MargArray[BackgroundColor]);
  // The colour goes to the table only when there is no picture.
  Table->BkGnd = bg != clNone && !Background.BGImage;
  Table->BkColor = bg;
  // With a caption, FindWidth1 has already set the table's width and it is kept.
  if (!HasCaption) Table->tblWidthAttr = 0;
  const int LeftW = LeftWidths(), RightW = RightWidths();
  int W;
  if (WidthAttr > 0 && HasCaption) {
    W = Table->tblWidthAttr;
  } else if (WidthAttr <= 0) {
    int TMin = 0, TMax = 0;
    Table->MinMaxWidth(Canvas, TMin, TMax);
    const int Avail = AWidth - LeftW - RightW;
    // An auto width takes the table's maximum if there is room, else at least its minimum. For
    // example, Avail 500, TMin 200 and TMax 800 give 500.
    W = Avail >= TMax ? TMax : std::max(Avail, TMin);
  } else {
    // For example, AWidth 800 with WidthAttr 500 gives 400 less the side widths. The result never
    // drops below the table's minimum.
    W = AsPercent ? MulDiv(AWidth, WidthAttr, 1000) - (LeftW + RightW) : WidthAttr - BorderPadding();
    Table->tblWidthAttr = W;
    int TMin = 0, TMax = 0;
    Table->MinMaxWidth(Canvas, TMin, TMax);
    W = std::max(W, TMin);
    Table->tblWidthAttr = W;
  }
  MargArray[Width] = W;
  // When neither margin is set, the left margin centres or right-aligns the table in the leftover
  // room.
  if (MargArray[MarginLeft] == 0 && MargArray[MarginRight] == 0 && W + LeftW + RightW < AWidth) {
    const int rest = AWidth - W - LeftW - RightW;
    if (Justify == Centered)
      MargArray[MarginLeft] = rest / 2;
    else if (Justify == Right)
      MargArray[MarginLeft] = rest;
  }
  return W;
}

// Called by the caption block. Margins are zeroed because the caption block keeps them, and the
// returned width includes border and padding.
int TTableBlock::FindWidth1(QPainter* Canvas, int AWidth, int ExtMarg) {
  int autoCount = 0;
  ConvertMargins(AWidth, 0, autoCount);
  for (int side : {MarginLeft, MarginRight, MarginTop, MarginBottom}) MargArray[side] = 0;
  Table->tblWidthAttr = 0;
  const int BP = BorderPadding();
  int TMin = 0, TMax = 0;
  int W;
  if (WidthAttr > 0) {
    // A percent width is also limited to AWidth less the outer margins.
    W = AsPercent ? std::min(MulDiv(AWidth, WidthAttr, 1000), AWidth - ExtMarg) : WidthAttr;
    W -= BP;
    Table->tblWidthAttr = W;
    Table->MinMaxWidth(Canvas, TMin, TMax);
    W = std::max(W, TMin);
    Table->tblWidthAttr = W;
  } else {
    const int Avail = AWidth - BP;
    Table->MinMaxWidth(Canvas, TMin, TMax);
    W = Avail >= TMax ? TMax : std::max(Avail, TMin);
  }
  return W + BP;
}

// ---- Tables with a caption -------------------------------------------------------------------

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* Master, TProperties& Prop, TCellBasic* AnOwnerCell,
                                             TAttributeList* Attributes, TTableBlock* ATableBlock)
    : TBlock(Master, Attributes, AnOwnerCell, Prop), TableBlock(ATableBlock) {
  // The table and caption block copies the table's margins, while ALIGN on its own attributes can
  // override the table's alignment.
  Background.Drop();  // the table block inside paints the picture
  Justify = ATableBlock->Justify;
  if (Attributes) {
    for (int i = 0; i < Attributes->Count(); ++i) {
      const TAttribute* A = Attributes->Items(i);
      if (A->Which == AlignSy) TableAlign(A->Name, Justify, FloatLR);
    }
    // The ID is kept so CancelUsage can register the table block under it.
    TableID = Attributes->GetTheID();
  }
  // A floating block with ZIndex 0 is raised to 1.
  if ((FloatLR == ALeft || FloatLR == ARight) && ZIndex == 0) ZIndex = 1;
  MargArray[MarginTop] = ATableBlock->MargArray[MarginTop];
  MargArray[MarginBottom] = ATableBlock->MargArray[MarginBottom];
  TagClass = u"TableAndCaption.";
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* Master, const TTableAndCaptionBlock& T)
    : TBlock(Master, T), TopCaption(T.TopCaption) {
  TagClass = u"TableAndCaption.";
  if (MyCell->Count() >= 2) {
    // The caption is item 0 when it is on top, item 1 otherwise; the table is the other item.
    const int cap = TopCaption ? 0 : 1;
    FCaptionBlock = dynamic_cast<TBlock*>(MyCell->Items(cap));
    TableBlock = dynamic_cast<TTableBlock*>(MyCell->Items(1 - cap));
  }
}

std::unique_ptr<TSectionBase> TTableAndCaptionBlock::CreateCopy(TSectionBaseList* AMasterList) const {
  return std::unique_ptr<TSectionBase>(new TTableAndCaptionBlock(static_cast<TSectionList*>(AMasterList), *this));
}

void TTableAndCaptionBlock::SetCaptionBlock(TBlock* Value) {
  FCaptionBlock = Value;
  // Marks the table block as captioned, which changes how its FindWidth treats margins and width.
  if (TableBlock) TableBlock->HasCaption = true;
}

void TTableAndCaptionBlock::CancelUsage() {
  TSectionList* root = Root();
  // Registers the table block, not this block, under the table's ID.
  if (!TableID.empty() && root && root->IDNameList) root->IDNameList->AddObject(TableID, TableBlock);
}

int TTableAndCaptionBlock::FindDocPos(int SourcePos, bool Prev) {
  // Searches the caption first and then the table; Prev reverses the order.
  TBlock* first = Prev ? static_cast<TBlock*>(TableBlock) : FCaptionBlock;
  TBlock* second = Prev ? FCaptionBlock : static_cast<TBlock*>(TableBlock);
  int r = first ? first->FindDocPos(SourcePos, Prev) : -1;
  if (r < 0 && second) r = second->FindDocPos(SourcePos, Prev);
  return r;
}

void TTableAndCaptionBlock::MinMaxWidth(QPainter* Canvas, int& Min, int& Max) {
  Min = Max = 0;
  if (!TableBlock || !FCaptionBlock) return;
  int TMin = 0, TMax = 0, CMin = 0, CMax = 0;
  TableBlock->MinMaxWidth(Canvas, TMin, TMax);
  FCaptionBlock->MinMaxWidth(Canvas, CMin, CMax);
  // The minimum is the larger of the table's and the caption's minimums.
  Min = std::max(TMin, CMin);
  Max = std::max(TMax, CMin);
}

int TTableAndCaptionBlock::FindWidth(QPainter* Canvas, int AWidth, int, int) {
  // This block drops its own border, padding and background, since the table block inside draws
  // them.
  BorderStyle = bssNone;
  for (int ix : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth, PaddingTop, PaddingRight,
                 PaddingBottom, PaddingLeft})
    MargArray[ix] = 0;
  MargArray[BackgroundColor] = static_cast<int>(clNone);
  for (int side : {MarginLeft, MarginRight})
    if (IsAuto(MargArray[side])) MargArray[side] = 0;
  // Without both parts, the width is AWidth less the margins.
  if (!TableBlock || !FCaptionBlock) return std::max(0, AWidth - MargArray[MarginLeft] - MargArray[MarginRight]);
  // The table no longer floats on its own; this block does the floating.
  TableBlock->FloatLR = ANone;
  if (TableBlock->Table) TableBlock->Table->Float = false;
  int CapMin = 0, CapMax = 0;
  FCaptionBlock->MinMaxWidth(Canvas, CapMin, CapMax);
  // The width is the table's full width or the caption's minimum, whichever is larger.
  const int W = std::max(TableBlock->FindWidth1(Canvas, AWidth, MargArray[MarginLeft] + MargArray[MarginRight]), CapMin);
  if (W < AWidth && MargArray[MarginLeft] == 0 && MargArray[MarginRight] == 0) {
    if (Justify == Centered)
      MargArray[MarginLeft] = (AWidth - W) / 2;
    else if (Justify == Right)
      MargArray[MarginLeft] = AWidth - W;
  }
  // The table is centred within this block, whose own left margin carries the outer alignment.
  TableBlock->Justify = Centered;
  MargArray[Width] = W;
  return W;
}
