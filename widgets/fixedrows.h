// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractItemView>

namespace quarnel {

// For views whose rows all have one height and scroll a row at a time: the top row that
// brings row into view as hint asks, with top the row at the top now and visible the rows
// that fit whole.
[[nodiscard]] inline int topRowFor(QAbstractItemView::ScrollHint hint, int row, int top,
                                   int visible) {
    switch (hint) {
    case QAbstractItemView::PositionAtTop:
        return row;
    case QAbstractItemView::PositionAtBottom:
        return row - visible + 1;
    case QAbstractItemView::PositionAtCenter:
        return row - visible / 2;
    case QAbstractItemView::EnsureVisible:
        if (row < top)
            return row;
        if (row >= top + visible)
            return row - visible + 1;
        return top;
    }
    return top;
}

} // namespace quarnel
