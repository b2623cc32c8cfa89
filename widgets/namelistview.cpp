// SPDX-License-Identifier: MIT
#include "namelistview.h"

#include "fixedrows.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <algorithm>

namespace quarnel {

namespace {

// A list four rows high has a scroll bar track about as long as the style's shortest
// thumb, so the thumb would fill it and could not be dragged. A shorter least thumb
// leaves it room to travel.
class ShortTrackStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        // A style whose least thumb is already shorter keeps its own: 26 becomes 8, but 6 stays 6.
        if (metric == PM_ScrollBarSliderMin)
            return std::min(value, 8);
        return value;
    }
};

} // namespace

NameListView::NameListView(QWidget* parent) : QListView(parent) {
    // Owned by the view, which outlives its scroll bar.
    auto* barStyle = new ShortTrackStyle;
    // setStyle does not take ownership, so without a parent the style would never be deleted.
    barStyle->setParent(this);
    verticalScrollBar()->setStyle(barStyle);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One step of the bar is one row: topRow reads the bar's value as a row number, and the places
    // of rows are computed from that.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    measureRows();
}

void NameListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    measureRows();
}

// 0 without a model, so callers may ask at any time.
int NameListView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int NameListView::rowHeight() const {
    return m_rowHeight;
}

int NameListView::topRow() const {
    return verticalScrollBar()->value();
}

// A row cut off at the bottom does not count: 70 pixels at 16 a row give 4. The least of 1 keeps
// page moves going in a view lower than one row.
int NameListView::fullRows() const {
    return std::max(1, viewport()->height() / m_rowHeight);
}

void NameListView::measureRows() {
    // What the delegate asks for a one-line name; every row gets it.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = QStringLiteral("Xg");
    option.features |= QStyleOptionViewItem::HasDisplay;
    // The style measures a sample with a capital and a descender, and no row of the model is read,
    // so the cost does not grow with the list.
    const QSize hint = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    // At least 1, because fullRows, indexAt and paintEvent divide by it, and at least the font's
    // height, so that a style asking for less does not cut the letters.
    m_rowHeight = std::max({1, hint.height(), fontMetrics().height()});
}

int NameListView::sizeHintForRow(int) const {
    return m_rowHeight;
}

void NameListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The height comes first, as updateGeometries makes the bar's range from it.
        measureRows();
        updateGeometries();
    }
    QListView::changeEvent(event);
}

// Goes past QListView's own method, which would lay out the rows, to the one that brings the
// scroll bars up to date and repaints.
void NameListView::doItemsLayout() {
    // Nothing to lay out: a row's place is its number times the row height.
    QAbstractItemView::doItemsLayout();
}

void NameListView::updateGeometries() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = fullRows();
    // The highest value puts the last row at the bottom: 100 rows with 4 visible give 96, which
    // shows rows 96 to 99.
    bar->setRange(0, std::max(0, rowCount() - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
    // Not QListView's, which would set the bars from its own layout of the rows.
    QAbstractItemView::updateGeometries();
}

// Empty for an index the list does not show: another parent's or another column's.
QRect NameListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != modelColumn())
        return {};
    // Row 12 with row 10 at the top and 16 pixels a row lies at 32. Counted in 64 bits, since 200
    // million rows of 16 pixels exceed an int.
    const qint64 y = qint64(index.row() - topRow()) * m_rowHeight;
    // Far off screen: an empty place is as good, and no coordinate overflows.
    if (y < -qint64(m_rowHeight) * 4 - viewport()->height() || y > 2 * viewport()->height())
        return QRect(0, y < 0 ? -2 * m_rowHeight : viewport()->height() + m_rowHeight,
                     viewport()->width(), m_rowHeight);
    return QRect(0, int(y), viewport()->width(), m_rowHeight);
}

void NameListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    // Rows just inserted are laid out only later: the scroll bar must reach them now.
    if (verticalScrollBar()->maximum() != std::max(0, rowCount() - fullRows()))
        updateGeometries();
    // The bar brings a value outside its range back into it: row 1 asked for at the bottom of 4
    // rows gives -2, which becomes 0.
    verticalScrollBar()->setValue(topRowFor(hint, index.row(), topRow(), fullRows()));
}

QModelIndex NameListView::indexAt(const QPoint& point) const {
    if (point.y() < 0 || !model())
        return {};
    // The reverse of visualRect: y 40 at 16 pixels a row is the third row shown, so row 12 when
    // row 10 is at the top. A row cut off at the bottom is found too.
    const qint64 row = qint64(topRow()) + point.y() / m_rowHeight;
    if (row >= rowCount() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    return model()->index(int(row), modelColumn(), rootIndex());
}

void NameListView::keyPressEvent(QKeyEvent* event) {
    // A current row that is not selected (the view makes its first row current when it
    // takes the focus) is where the user stands: the first Down selects it, not the next.
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier &&
        current.isValid() && selectionModel() && !selectionModel()->isSelected(current) &&
        selectionMode() != NoSelection) {
        // The current row stays where it is; this call only selects it.
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

QModelIndex NameListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With -1 for no current row, MoveDown needs no case of its own: -1 + 1 is the first row.
    const int row = current.isValid() ? current.row() : -1;
    const int page = fullRows();
    int target = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        target = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        target = row + 1;
        break;
    case MovePageUp:
        target = row < 0 ? 0 : row - page;
        break;
    case MovePageDown:
        // Without a current row it goes to the last whole row of the first page, row 3 when 4 fit;
        // from row 7 it goes to 11.
        target = row < 0 ? page - 1 : row + page;
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    // Steps past either end stop there: a page of 4 up from row 2 gives -2, so row 0.
    target = std::clamp(target, 0, rows - 1);
    return model()->index(target, modelColumn(), rootIndex());
}

int NameListView::horizontalOffset() const {
    return 0;
}

// In pixels, though the bar counts rows: row 10 at the top with 16 pixels a row gives 160.
int NameListView::verticalOffset() const {
    return topRow() * m_rowHeight;
}

// A hidden row would leave a gap, and a row's place would no longer be its number times the
// height.
bool NameListView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void NameListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel())
        return;
    const QRect r = rect.normalized();
    // indexAt refuses negative coordinates, so a drag that began above or left of the list is
    // pulled to its edge.
    const QModelIndex first = indexAt(QPoint(std::max(0, r.left()), std::max(0, r.top())));
    QModelIndex last = indexAt(QPoint(std::max(0, r.left()), r.bottom()));
    if (!first.isValid()) {
        // The command still runs with nothing to add, so one that clears takes the old selection
        // away.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    // The rectangle ends below the last row: select down to that row.
    if (!last.isValid())
        last = model()->index(rowCount() - 1, modelColumn(), rootIndex());
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion NameListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    // Cut to the rows on screen, the partly shown one and one to spare, so the cost does not
    // follow the selection's length: rows 0 to 1000000 with 10 at the top and 4 whole rows become
    // 10 to 15.
    const int top = topRow(), bottom = top + fullRows() + 1;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int from = std::max(range.top(), top), to = std::min(range.bottom(), bottom);
        if (from > to)
            continue;
        region += QRect(0, (from - top) * m_rowHeight, viewport()->width(),
                        (to - from + 1) * m_rowHeight);
    }
    return region;
}

// The distances come in steps of the bar, here rows, so the pixels cannot be moved by them and the
// whole viewport is painted again.
void NameListView::scrollContentsBy(int, int) {
    viewport()->update();
}

void NameListView::setEmptyHint(const QString& hint) {
    m_emptyHint = hint;
    setAccessibleDescription(hint);
    viewport()->update();
}

void NameListView::paintEvent(QPaintEvent* event) {
    if (!model())
        return;
    QPainter painter(viewport());
    if (rowCount() == 0 && !m_emptyHint.isEmpty()) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect().adjusted(4, 2, -4, -2),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_emptyHint);
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = rowCount(), top = topRow();
    const QRect area = event->rect();
    // Only the rows the damaged area touches: with row 10 at the top and 16 pixels a row, an area
    // from y 20 to 63 gives rows 11 to 13. Without rows last is -1 and the loop does not run.
    const int first = top + std::max(0, area.top()) / m_rowHeight;
    const int last = std::min<qint64>(rows - 1, qint64(top) + area.bottom() / m_rowHeight);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    const bool active = isActiveWindow();
    // Taken from the mouse's place at the time of painting; an invalid index, when it is over no
    // row, equals none of those painted.
    const QModelIndex hovered = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        QStyleOptionViewItem o = option;
        o.rect = QRect(0, (row - top) * m_rowHeight, viewport()->width(), m_rowHeight);
        // The option describes the view as a whole; each row decides these states for itself.
        o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (selectionModel() && selectionModel()->isSelected(index))
            o.state |= QStyle::State_Selected;
        if (focused && index == current)
            o.state |= QStyle::State_HasFocus;
        o.palette.setCurrentColorGroup(active ? QPalette::Active : QPalette::Inactive);
        // After the active or inactive group is chosen, so that the disabled colours win.
        if (!isEnabled()) {
            o.state &= ~QStyle::State_Enabled;
            o.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        if (index == hovered)
            o.state |= QStyle::State_MouseOver;
        itemDelegateForIndex(index)->paint(&painter, o, index);
    }
}

} // namespace quarnel
