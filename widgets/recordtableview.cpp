// SPDX-License-Identifier: MIT
#include "recordtableview.h"

#include "fixedrows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace quarnel {

// Shows a table whose rows all have one height, so a row's place is computed from its number and
// the vertical bar's value, and the rows' header is not asked. measureRows sets that height,
// updateGeometries makes the bars' ranges from it, and painting, hit testing, cursor moves and
// selection build on both. Columns still come from the horizontal header, whose offset must stay
// equal to the horizontal bar's value. A typed search walks the rows in slices between events, and
// ends when the rows change or the current cell moves.
RecordTableView::RecordTableView(QWidget* parent) : QTableView(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Columns scroll by pixels, so the horizontal bar's value serves directly as the header's
    // offset.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // The corner button between the headers: a plain table sizes it to the rows' header's
    // width, here none, so it would lie over the first cells.
    for (QAbstractButton* corner : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        corner->hide();
    measureRows();
}

void RecordTableView::setSelectionModel(QItemSelectionModel* selectionModel) {
    // The table itself keeps the selection model it is given; just the header gets another below.
    QTableView::setSelectionModel(selectionModel);
    // The column header shares the table's choice of rows by default, and its first paint
    // after the choice changes asks of every row of each column whether it is chosen (to
    // draw a wholly chosen column's section): after Ctrl+A, a look at every record. Its
    // own, empty choice spares that (a sorting table chooses no column by its header).
    if (!model())
        return;
    // The old one is deleted only after the header has been given the new one, so the header never
    // holds a deleted object. Without the delete, one more would pile up on the view with each
    // call.
    QItemSelectionModel* const old = m_headerChoice;
    m_headerChoice = new QItemSelectionModel(model(), this);
    horizontalHeader()->setSelectionModel(m_headerChoice);
    delete old;
}

void RecordTableView::setModel(QAbstractItemModel* model) {
    // The base call also makes a new selection model and so comes through setSelectionModel, which
    // gives the column header a choice made for this model.
    QTableView::setModel(model);
    // The rows' header has nothing to keep: every row's place is computed here.
    verticalHeader()->setModel(nullptr);
    if (!model)
        return;
    // The rows' header told the table of new rows; now the model does.
    connect(model, &QAbstractItemModel::rowsInserted, this, &RecordTableView::rowsChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordTableView::rowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &RecordTableView::rowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RecordTableView::rowsChanged);
}

// Works only as a slot: earlier models stay connected, and sender() tells them apart. A plain call
// from elsewhere has no such sender and would return at once while a model is set.
void RecordTableView::rowsChanged() {
    if (sender() != model())
        return;   // a model this view had before
    stopSearch(); // its rows are not these
    // The bar's range must reach the new last row before anything is painted.
    updateGeometries();
    viewport()->update();
}

// 0 without a model, as columnCount gives too, so the arithmetic on rows needs no check of its
// own.
int RecordTableView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int RecordTableView::columnCount() const {
    return model() ? model()->columnCount(rootIndex()) : 0;
}

int RecordTableView::topRow() const {
    return verticalScrollBar()->value();
}

// Whole rows only: 205 pixels at 20 a row give 10. The least of 1 keeps a page move from standing
// still in a very low view.
int RecordTableView::fullRows() const {
    return std::max(1, viewport()->height() / m_rowHeight);
}

// A y above the viewport counts as the top row. The result may lie past the last row, so callers
// compare it with rowCount before they narrow it to an int.
qint64 RecordTableView::rowAtY(int y) const {
    return qint64(topRow()) + std::max(0, y) / m_rowHeight;
}

void RecordTableView::measureRows() {
    // One line of text and room around it, as the rows had in a plain table.
    m_rowHeight = std::max(1, fontMetrics().height() + 6);
}

// The same answer for any row, so asking for a row's height never reads the model.
int RecordTableView::sizeHintForRow(int) const {
    return m_rowHeight;
}

int RecordTableView::sizeHintForColumn(int column) const {
    // From the rows on screen only: a plain table may look through every row.
    if (!model() || column < 0 || column >= columnCount())
        return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    // One row more than fit whole, for the one cut off at the bottom: with row 10 at the top and
    // 10 whole rows, rows 10 to 20. The width therefore depends on where the table is scrolled to.
    const int last = std::min<qint64>(rowCount() - 1, qint64(topRow()) + fullRows());
    for (int row = topRow(); row <= last; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        widest = std::max(widest, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    // Cells are one pixel narrower than their column while the grid shows, so the column needs
    // that pixel on top.
    return widest + (showGrid() ? 1 : 0);
}

// Grows with the rows up to 20 of them: at 20 pixels a row, 7 rows ask for 140 pixels and a
// million for 400.
QSize RecordTableView::viewportSizeHint() const {
    return {horizontalHeader()->length(), std::min(rowCount(), 20) * m_rowHeight};
}

void RecordTableView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Measured before updateGeometries, which would otherwise set the bars for the old height.
        measureRows();
        updateGeometries();
    }
    QTableView::changeEvent(event);
}

// Sets the header's height first, then the margin that makes room for it, and then the bars, whose
// ranges depend on the viewport that is left.
void RecordTableView::updateGeometries() {
    if (m_inGeometries)
        return; // the margins set below resize the viewport, which comes back here
    m_inGeometries = true;
    QHeaderView* header = horizontalHeader();
    // A hidden header takes no room; otherwise its wish is kept within its own least and greatest
    // height.
    const int headerHeight = header->isHidden()
                                 ? 0
                                 : std::clamp(header->sizeHint().height(), header->minimumHeight(),
                                              header->maximumHeight());
    setViewportMargins(0, headerHeight, 0, 0);
    // Read after the margins are set, since they move and shrink the viewport. The header then
    // goes into the strip just above it.
    const QRect area = viewport()->geometry();
    header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

    QScrollBar* rows = verticalScrollBar();
    const int visible = fullRows();
    // The highest value leaves the last row at the bottom: 100 rows with 10 visible give 90.
    rows->setRange(0, std::max(0, rowCount() - visible));
    rows->setPageStep(visible);
    rows->setSingleStep(1);
    QScrollBar* columns = horizontalScrollBar();
    // Columns 1000 pixels wide in all, in a view of 600, leave 400 to scroll; columns that fit
    // leave 0.
    columns->setRange(0, std::max(0, header->length() - area.width()));
    columns->setPageStep(area.width());
    columns->setSingleStep(std::max(1, m_rowHeight));
    // A smaller range may have lowered the bar's value, and the header must follow or its captions
    // would stand beside their columns.
    header->setOffset(columns->value());
    // Past the table's own: the plain table's would size the scroll bars from the rows'
    // header.
    QAbstractItemView::updateGeometries(); // NOLINT(bugprone-parent-virtual-call)
    // A return added above this line would leave the flag set, and later calls would do nothing.
    m_inGeometries = false;
}

QRect RecordTableView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        isColumnHidden(index.column()))
        return {};
    const QHeaderView* header = horizontalHeader();
    // Counted from the viewport's left edge, so the horizontal scrolling is already in it.
    const int x = header->sectionViewportPosition(index.column());
    const int grid = showGrid() ? 1 : 0;
    const int width = header->sectionSize(index.column()) - grid;
    // With row 10 at the top and 20 pixels a row, row 12 starts at 40. The product is made in 64
    // bits because a far row's distance can exceed an int.
    const qint64 y = qint64(index.row() - topRow()) * m_rowHeight;
    // Far off screen: an empty place is as good, and no coordinate overflows.
    const int height = viewport()->height();
    // The rectangle given for a far row still lies on its true side, two rows above the viewport
    // or one row below its lower edge.
    if (y < -qint64(m_rowHeight) * 4 - height || y > 2 * qint64(height))
        return QRect(x, y < 0 ? -2 * m_rowHeight : height + m_rowHeight, width, m_rowHeight);
    // While the grid shows, the last pixel of the row and of the column belongs to its lines.
    return QRect(x, int(y), width, m_rowHeight - grid);
}

void RecordTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model())
        return;
    // The hint steers rows only. A result below 0 or past the end is brought into range by the
    // bar.
    verticalScrollBar()->setValue(topRowFor(hint, index.row(), topRow(), fullRows()));
    // The cell's column into view, its left edge first when it is wider than the view.
    const QHeaderView* header = horizontalHeader();
    if (isColumnHidden(index.column()))
        return;
    QScrollBar* columns = horizontalScrollBar();
    // In pixels from the first column, not from the viewport. With 600 pixels shown from 0, a
    // column from 500 to 700 scrolls to min(500, 100) = 100, which shows it whole; one from 500 to
    // 1300 scrolls to min(500, 700) = 500, its left edge.
    const int left = header->sectionPosition(index.column());
    const int right = left + header->sectionSize(index.column());
    const int shown = columns->value(), width = viewport()->width();
    if (left < shown)
        columns->setValue(left);
    else if (right > shown + width)
        columns->setValue(std::min(left, right - width));
}

// The reverse of visualRect, but a point on a grid line counts as part of the cell beside it.
QModelIndex RecordTableView::indexAt(const QPoint& point) const {
    if (point.y() < 0 || !model())
        return {};
    const qint64 row = rowAtY(point.y());
    // A logical column, whatever order the columns are shown in, and -1 beside the last one.
    const int column = horizontalHeader()->logicalIndexAt(point.x());
    if (row >= rowCount() || column < 0)
        return {};
    return model()->index(int(row), column, rootIndex());
}

// Takes a place as shown on screen and returns a logical column, going on by step past hidden
// ones, or -1 when it runs off the end. With columns shown as 2, 0, 1 and column 0 hidden,
// starting at place 1 with step 1 gives column 1.
int RecordTableView::visibleColumn(int visual, int step) const {
    const QHeaderView* header = horizontalHeader();
    for (; visual >= 0 && visual < header->count(); visual += step) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

QModelIndex RecordTableView::moveCursor(CursorAction cursorAction,
                                        Qt::KeyboardModifiers modifiers) {
    const int rows = rowCount();
    // Negative when no column is shown; then there is no cell to move to.
    const int first = visibleColumn(0, 1);
    if (rows == 0 || first < 0)
        return {};
    const QHeaderView* header = horizontalHeader();
    const int last = visibleColumn(header->count() - 1, -1);
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, first, rootIndex());
    int row = current.row();
    int column = current.column();
    // Left and right follow the order on screen, which differs from the logical one once columns
    // are moved.
    const int visual = header->visualIndex(column);
    const int page = fullRows();
    switch (cursorAction) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    // As in any table: Home and End go along the row, with Ctrl to the first or last row.
    case MoveHome:
        column = first;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        column = last;
        if (modifiers & Qt::ControlModifier)
            row = rows - 1;
        break;
    case MoveLeft:
    case MovePrevious:
        // At the first shown column MoveLeft stays, while MovePrevious goes on to the last column
        // of the row above, if there is one.
        if (const int left = visibleColumn(visual - 1, -1); left >= 0)
            column = left;
        else if (cursorAction == MovePrevious && row > 0)
            column = last, --row;
        break;
    case MoveRight:
    case MoveNext:
        // The mirror image: MoveNext goes on to the first column of the next row, and stays put in
        // the last cell of the table.
        if (const int right = visibleColumn(visual + 1, 1); right >= 0)
            column = right;
        else if (cursorAction == MoveNext && row < rows - 1)
            column = first, ++row;
        break;
    }
    // The row may be outside the table here: a page of 10 down from row 95 of 100 gives 105, and
    // the clamp makes it 99.
    return model()->index(std::clamp(row, 0, rows - 1), column, rootIndex());
}

// Only prepares the search: the prefix, the starting row and the number of rows to look at.
// searchOn does the looking, and may still be at it after this returns.
void RecordTableView::keyboardSearch(const QString& search) {
    const int rows = rowCount();
    if (!model() || rows == 0 || search.isEmpty())
        return;
    const QModelIndex current = currentIndex();
    // Letters typed in quick succession make one prefix; a new one starts after the next row,
    // and the same letter again goes on to the next row that starts with it.
    bool next = true;
    if (m_typedAt.isValid() && m_typedAt.elapsed() <= QApplication::keyboardInputInterval() &&
        !m_typed.isEmpty()) {
        m_typed += search;
        next = false;
        // True when the letters are all the same one. The prefix shrinks back to that letter, so a
        // "b" typed quickly after "aa" makes "ab", not "aab".
        if (m_typed.count(m_typed.front()) == m_typed.size()) {
            m_typed = m_typed.front(); // "aaa": every row starting with "a" in turn
            next = true;
        }
    } else {
        m_typed = search;
    }
    m_typedAt.start();
    // A longer prefix starts at the current row, which may still match it; a new or repeated
    // letter starts one below. From row 4 that is 4 or 5.
    const int from = current.isValid() ? current.row() + (next ? 1 : 0) : 0;
    // Wraps at the end: from the last of 100 rows, 99 + 1 becomes 0.
    m_searchRow = from % rows;
    m_searchColumn = current.isValid() ? current.column() : std::max(0, visibleColumn(0, 1));
    // Remembered so that searchOn can tell when the current cell has moved since.
    m_searchFrom = current;
    // One full round: each row is looked at once at most, and a search without a match ends.
    m_searchLeft = rows;
    // Makes any continuation still queued for an earlier search drop out when its turn comes.
    ++m_searchSerial;
    searchOn();
}

void RecordTableView::searchOn() {
    if (m_searchLeft <= 0 || !model())
        return;
    if (currentIndex() != QModelIndex(m_searchFrom)) {
        stopSearch(); // the user went elsewhere meanwhile
        return;
    }
    const int rows = rowCount();
    const QModelIndex root = rootIndex();
    // At most searchSlice rows in one go, so that a long search does not hold up the window. Both
    // counters move together, and m_searchLeft carries over to the next slice.
    for (int n = 0; n < searchSlice && m_searchLeft > 0; ++n, --m_searchLeft) {
        const QModelIndex index = model()->index(m_searchRow, m_searchColumn, root);
        if (index.data(Qt::DisplayRole).toString().startsWith(m_typed, Qt::CaseInsensitive)) {
            // Stopped first, because setCurrentIndex emits signals whose receivers may come back
            // to this view.
            stopSearch();
            setCurrentIndex(index);
            scrollTo(index);
            return;
        }
        m_searchRow = (m_searchRow + 1) % rows;
    }
    if (m_searchLeft > 0) {
        // A timer of 0 lets waiting events, such as further keys, be handled before the next
        // slice. With this as its context, the call is dropped if the view is gone by then.
        QTimer::singleShot(0, this, [this, serial = m_searchSerial] {
            // Without this check an earlier search's call would step the new search's row as well.
            if (serial == m_searchSerial)
                searchOn();
        });
    }
}

int RecordTableView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

// In pixels like horizontalOffset, but the vertical bar counts rows: row 10 at the top with 20
// pixels a row gives 200.
int RecordTableView::verticalOffset() const {
    return topRow() * m_rowHeight;
}

void RecordTableView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel())
        return;
    // A drag upwards or to the left gives a rectangle of negative size.
    const QRect r = rect.normalized();
    const int rows = rowCount(), columns = columnCount();
    const qint64 from = rowAtY(r.top());
    // Nothing lies under the rectangle. The command is still carried out with an empty selection,
    // so one that clears does so.
    if (rows == 0 || columns == 0 || from >= rows || r.bottom() < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    // A rectangle reaching below the last row selects down to that row.
    const int to = int(std::min<qint64>(rowAtY(r.bottom()), rows - 1));
    int left = 0, right = columns - 1;
    // When whole rows are selected, the rectangle's sides do not matter and the range keeps all
    // columns.
    if (selectionBehavior() != SelectRows) {
        const QHeaderView* header = horizontalHeader();
        const int l = header->logicalIndexAt(std::max(0, r.left()));
        const int rr = header->logicalIndexAt(r.right());
        // Outside the columns the header answers -1, which becomes the first column on the left
        // side and the last one on the right.
        left = l < 0 ? 0 : l;
        right = rr < 0 ? columns - 1 : rr;
        // Moved columns can come in reverse: a drag from column 2, shown first, to column 0 gives
        // 2 and 0, and the range needs 0 to 2. It is a range of logical numbers, so column 1 is in
        // it wherever it is shown.
        if (left > right)
            std::swap(left, right);
    }
    const QModelIndex root = rootIndex();
    selectionModel()->select(
        QItemSelection(model()->index(int(from), left, root), model()->index(to, right, root)),
        command);
}

QRegion RecordTableView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QHeaderView* header = horizontalHeader();
    // Ranges are cut to the rows on screen with one to spare, so that after Ctrl+A over a long
    // table the region stays a few rows high.
    const int top = topRow(), bottom = top + fullRows() + 1;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.model() != model())
            continue;
        const int from = std::max(range.top(), top), to = std::min(range.bottom(), bottom);
        if (from > to)
            continue;
        const int left = header->sectionViewportPosition(range.left());
        const int right =
            header->sectionViewportPosition(range.right()) + header->sectionSize(range.right());
        // min and abs keep the rectangle's width from turning negative when moved columns put the
        // range's right column to the left.
        region += QRect(std::min(left, right), (from - top) * m_rowHeight, std::abs(right - left),
                        (to - from + 1) * m_rowHeight);
    }
    return region;
}

void RecordTableView::scrollContentsBy(int, int) {
    // Rows scroll a row at a time: painted afresh, not moved by pixels.
    horizontalHeader()->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

// Works out the rows and columns the damaged area touches, paints those cells one by one and lays
// the grid over them last.
void RecordTableView::paintEvent(QPaintEvent* event) {
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QHeaderView* header = horizontalHeader();
    const QRect area = event->rect();
    Painted painted;
    painted.top = topRow();
    // With row 10 at the top and 20 pixels a row, an area starting at y 45 begins with row 12.
    painted.first = painted.top + std::max(0, area.top()) / m_rowHeight;
    painted.last =
        int(std::min<qint64>(rowCount() - 1, qint64(painted.top) + area.bottom() / m_rowHeight));
    // These are places on screen, not logical columns. The header answers -1 where there is no
    // column, which becomes the first place here and the last one below.
    painted.firstColumn = std::max(0, header->visualIndexAt(area.left()));
    painted.lastColumn = header->visualIndexAt(area.right());
    if (painted.lastColumn < 0)
        painted.lastColumn = header->count() - 1;
    for (int row = painted.first; row <= painted.last; ++row) {
        for (int visual = painted.firstColumn; visual <= painted.lastColumn; ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            const QStyleOptionViewItem o = cellOption(option, index, painted.top);
            // The row's background goes below the item, so it must come before the delegate
            // paints.
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &o, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, o, index);
        }
    }
    // Without rows last is -1, so no lines are drawn in an empty table.
    if (showGrid() && painted.first <= painted.last)
        paintGrid(painter, option, area, painted);
}

QStyleOptionViewItem RecordTableView::cellOption(const QStyleOptionViewItem& option,
                                                 const QModelIndex& index, int top) const {
    const QHeaderView* header = horizontalHeader();
    const int grid = showGrid() ? 1 : 0;
    const int column = index.column();
    QStyleOptionViewItem o = option;
    // The same rectangle visualRect gives for a cell on screen; the two must agree, or clicks and
    // painting would drift apart.
    o.rect = QRect(header->sectionViewportPosition(column), (index.row() - top) * m_rowHeight,
                   header->sectionSize(column) - grid, m_rowHeight - grid);
    // Cleared because the option speaks for the whole view, then set again for this cell where
    // they apply. Hovering is not marked.
    o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    if (selectionModel() && selectionModel()->isSelected(index))
        o.state |= QStyle::State_Selected;
    if ((hasFocus() || viewport()->hasFocus()) && index == currentIndex())
        o.state |= QStyle::State_HasFocus;
    // Goes by the row's own number, not its place on screen, so a row keeps its shade while
    // scrolling.
    if (alternatingRowColors() && (index.row() & 1))
        o.features |= QStyleOptionViewItem::Alternate;
    o.palette.setCurrentColorGroup(isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    // Comes after the group chosen above so that disabled colours win, for a disabled table as for
    // a single disabled cell.
    if (!isEnabled() || !(model()->flags(index) & Qt::ItemIsEnabled)) {
        o.state &= ~QStyle::State_Enabled;
        o.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    return o;
}

void RecordTableView::paintGrid(QPainter& painter, const QStyleOptionViewItem& option,
                                const QRect& area, const Painted& painted) const {
    // Under each row and right of each column, where there are rows.
    const QHeaderView* header = horizontalHeader();
    // The style gives the colour as a plain number, to be read as alpha, red, green and blue.
    const QColor gridColor = QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    painter.setPen(QPen(gridColor, 0, gridStyle()));
    // The last pixel of the last painted row: rows 10 to 14 with 10 at the top and 20 pixels each
    // end at 5 * 20 - 1 = 99, so the column lines do not run on into the empty space below.
    const int bottom = (painted.last - painted.top + 1) * m_rowHeight - 1;
    // Stops at the last column's edge: columns of 1000 pixels scrolled by 400 end at 599, even if
    // the area goes further.
    const int right = std::min(area.right(), header->length() - header->offset() - 1);
    for (int row = painted.first; row <= painted.last; ++row) {
        // The pixel cellOption leaves free: the top row's cells cover 0 to 18 of 20 pixels, and
        // the line is at 19.
        const int y = (row - painted.top + 1) * m_rowHeight - 1;
        painter.drawLine(area.left(), y, right, y);
    }
    const int from = std::max(0, (painted.first - painted.top) * m_rowHeight);
    for (int visual = painted.firstColumn; visual <= painted.lastColumn; ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        // Likewise the last pixel of the column, which its cells leave free.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        painter.drawLine(x, from, x, bottom);
    }
}

} // namespace quarnel
