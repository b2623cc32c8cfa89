#pragma once

#include <QListView>
#include <QPersistentModelIndex>

class QTimer;

namespace quarnel {

// A list of names that stays instant with millions of rows. Qt lays out every row of a
// list view, so this one lays them out in batches after the first screenful, and until
// the last batch is done it still goes to the very first and last rows (Home, End) and
// scrolls to a row that is not laid out yet as soon as it is.
class NameListView : public QListView {
    Q_OBJECT

public:
    explicit NameListView(QWidget* parent = nullptr);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retryScroll();

    QTimer* m_retry = nullptr;
    QPersistentModelIndex m_pending;
    ScrollHint m_pendingHint = EnsureVisible;
};

} // namespace quarnel
