// SPDX-License-Identifier: MIT
#pragma once

#include <QListView>

namespace quarnel {

// A list of names that costs the same at ten million rows as at ten: every row has the
// same height, so a row's place follows from its number and nothing is laid out per row
// (a QListView lays out every row, which takes seconds and leaves the list blank
// meanwhile). It stays a QListView for everything else: its look, keyboard moves,
// type-ahead and what a screen reader is told. It scrolls a row at a time, so its scroll
// bar stays usable whatever the length.
class NameListView : public QListView {
    Q_OBJECT

public:
    explicit NameListView(QWidget* parent = nullptr);

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;
    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;

    // The height of every row, in pixels.
    [[nodiscard]] int rowHeight() const;
    // The first row shown at the top.
    [[nodiscard]] int topRow() const;

    // A short grey line the list shows in its area while it has no rows (why it is
    // empty); screen readers are told it too. Empty: none.
    void setEmptyHint(const QString& hint);
    [[nodiscard]] QString emptyHint() const { return m_emptyHint; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] int horizontalOffset() const override;
    [[nodiscard]] int verticalOffset() const override;
    [[nodiscard]] bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    [[nodiscard]] int sizeHintForRow(int row) const override;

private:
    [[nodiscard]] int rowCount() const;
    // Rows that fit whole in the viewport (at least one).
    [[nodiscard]] int fullRows() const;
    void measureRows();

    int m_rowHeight = 16;
    QString m_emptyHint;
};

} // namespace quarnel
