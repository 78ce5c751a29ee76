// The edit grid's painting and focus.
#include "components/editgrid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "platform/gui/qtext.h"

// ---- Grid: painting and focus ----------------------------------------------------------------

namespace {

// The room the grid leaves around a cell's text on each side.
constexpr int kZellenRand = 2;

}  // namespace

// Painting and elision both take the font from here, so the measured width matches the drawn text;
// the OnCellFont hook may change it per cell.
QFont TEditGrid::CellFont(int ACol, int ARow) const {
  QFont f = font();
  if (OnCellFont) OnCellFont(ACol, ARow, f);
  return f;
}

QString TEditGrid::ElidedText(const QString& sText, const QFontMetrics& fm, int iWidth) {
  // A negative width is raised to zero before it reaches elidedText.
  return fm.elidedText(sText, Qt::ElideRight, std::max(iWidth, 0));
}

QString TEditGrid::CellTextShown(int ACol, int ARow) const {
  const QString text = ToQ(Cells(ACol, ARow));
  if (!ElideCells) return text;
  // The room left for the text is the column width minus kZellenRand on both sides, the same inset
  // that drawText uses.
  return ElidedText(text, QFontMetrics(CellFont(ACol, ARow), this), ColWidths(ACol) - 2 * kZellenRand);
}

void TEditGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), isEnabled() ? pal.color(QPalette::Base) : pal.color(QPalette::Window));
  for (int r = 0; r < FRowCount; ++r) {
    // Fixed rows are always painted; scrolled rows above FTopRow are skipped, and the same holds
    // for columns left of FLeftCol.
    if (r >= FFixedRows && r < FTopRow) continue;
    for (int c = 0; c < FColCount; ++c) {
      if (c >= FFixedCols && c < FLeftCol) continue;
      const QRect cr = CellRect(c, r);
      if (!cr.isValid()) continue;
      // Cells that begin beyond the widget's right or bottom edge are not drawn.
      if (cr.top() > height() || cr.left() > width()) continue;
      const bool fixed = c < FFixedCols || r < FFixedRows;
      const bool selected = !fixed && FSelection.contains(c, r);
      // The current cell gets no highlight even inside the selection, because the editor sits on
      // it.
      if (fixed)
        p.fillRect(cr, pal.color(QPalette::Button));
      else if (selected && !(c == FCol && r == FRow))
        p.fillRect(cr, pal.color(QPalette::Highlight));
      else
        p.fillRect(cr, pal.color(QPalette::Base));
      Qt::Alignment a = Qt::AlignLeft;
      if (c < static_cast<int>(FColAlign.size())) a = FColAlign[c];
      p.setPen(pal.color(fixed ? QPalette::ButtonText : QPalette::Text));
      p.setFont(CellFont(c, r));
      p.drawText(cr.adjusted(kZellenRand, kZellenRand, -kZellenRand, -kZellenRand),
                 a | Qt::AlignVCenter | Qt::TextSingleLine, CellTextShown(c, r));
      // The hook draws after the text and before the grid lines, so it can paint over the text but
      // not over the lines.
      if (OnDrawCell) OnDrawCell(p, c, r, cr);
      p.setPen(pal.color(QPalette::Mid));
      // The lines lie one pixel right of and below the cell rectangle, in the gap between cells.
      p.drawLine(cr.right() + 1, cr.top(), cr.right() + 1, cr.bottom() + 1);
      p.drawLine(cr.left(), cr.bottom() + 1, cr.right() + 1, cr.bottom() + 1);
      // Inactive data rows get a 3 px strike-through, but only when deactivation is on with
      // exactly one fixed column, the same condition the menu uses.
      if (FAllowDeactivate && FFixedCols == 1 && !fixed && !RowActive(r)) {
        QPen pen(pal.color(QPalette::Disabled, QPalette::Text));
        pen.setWidth(3);
        p.setPen(pen);
        const int y = cr.center().y();
        p.drawLine(cr.left(), y, cr.right(), y);
      }
    }
  }
}

void TEditGrid::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

void TEditGrid::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  UpdateScrollBars();
  if (FEditorShown) EditorPlace();
}

void TEditGrid::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  ShowEditorIfEditable();
  if (FEditor != nullptr && FEditorShown) FEditor->setFocus(Qt::OtherFocusReason);
}

void TEditGrid::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  // Focus lost to another window or a popup does not end editing; neither does focus moving to the
  // editor or its opener button.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  QWidget* fw = QApplication::focusWidget();
  if (fw != nullptr && (fw == FEditor || (FEditor != nullptr && fw == FEditor->Opener))) return;
  GridExit();
}

void TEditGrid::GridExit() {
  // The editor is hidden only when its text passes the check; otherwise it stays where it is.
  if (CheckEditorText(true, false)) {
    HideEditor();
    InvalidateEditor();
  }
}
