// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>
#include <QTableView>

class QPainter;

namespace quarnel {

// A table that costs the same at ten million rows as at ten. A QTableView keeps a section
// for every row in its vertical header (8 bytes each, made again on every reset, and the
// reset of ten million of them can fail when memory is short); here every row has one
// height, a row's place follows from its number, and the vertical header is left without
// rows. It stays a QTableView for everything else: the column header, its look, the
// selection and what a screen reader is told. It scrolls a row at a time, so its scroll
// bar stays usable whatever the length.
class RecordTableView : public QTableView {
    Q_OBJECT

public:
    explicit RecordTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;
    [[nodiscard]] int sizeHintForColumn(int column) const override;
    // Type-ahead: the first row from the current one on whose cell in the current column
    // starts with the letters typed. It looks through a slice of rows at a time between
    // events, so that a long table that has no such row never holds the window up.
    void keyboardSearch(const QString& search) override;
    [[nodiscard]] bool isSearching() const { return m_searchLeft > 0; }

    // Rows type-ahead looks through before it lets the window go on.
    static constexpr int searchSlice = 4096;

    // The height of every row, in pixels.
    [[nodiscard]] int rowHeight() const { return m_rowHeight; }
    // The first row shown at the top.
    [[nodiscard]] int topRow() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] int horizontalOffset() const override;
    [[nodiscard]] int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    [[nodiscard]] int sizeHintForRow(int row) const override;
    [[nodiscard]] QSize viewportSizeHint() const override;

private:
    // The rows and columns a paint event covers, and the row at the viewport's top.
    struct Painted {
        int top = 0, first = 0, last = -1, firstColumn = 0, lastColumn = -1;
    };
    [[nodiscard]] QStyleOptionViewItem cellOption(const QStyleOptionViewItem& option,
                                                  const QModelIndex& index, int top) const;
    void paintGrid(QPainter& painter, const QStyleOptionViewItem& option, const QRect& area,
                   const Painted& painted) const;
    // The column header's own choice of cells, always empty: see setSelectionModel.
    QItemSelectionModel* m_headerChoice = nullptr;
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] int columnCount() const;
    // Rows that fit whole in the viewport (at least one).
    [[nodiscard]] int fullRows() const;
    // The row of a point of the viewport, unbounded: may be past the last row.
    [[nodiscard]] qint64 rowAtY(int y) const;
    // The next column not hidden, from a visual index on in a direction, or -1.
    [[nodiscard]] int visibleColumn(int visual, int step) const;
    void measureRows();
    void rowsChanged();
    void searchOn();
    void stopSearch() { m_searchLeft = 0; }

    int m_rowHeight = 16;
    bool m_inGeometries = false;

    // Type-ahead: what was typed, when, and where the search stands.
    QString m_typed;
    QElapsedTimer m_typedAt;
    QPersistentModelIndex m_searchFrom; // the current index it started from
    int m_searchRow = 0;
    int m_searchColumn = 0;
    qint64 m_searchLeft = 0; // rows still to look at
    quint64 m_searchSerial = 0;
};

} // namespace quarnel
