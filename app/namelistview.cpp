#include "namelistview.h"

#include <QKeyEvent>
#include <QTimer>

namespace quarnel {

NameListView::NameListView(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(20000);
    // Per-item scrolling walks every row again on each batch.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(10);
    connect(m_retry, &QTimer::timeout, this, &NameListView::retryScroll);
}

void NameListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.isValid() && !visualRect(index).isValid()) {
        m_pending = index; // not laid out yet: try again once more batches are done
        m_pendingHint = hint;
        m_retry->start();
        return;
    }
    m_pending = QPersistentModelIndex();
    QListView::scrollTo(index, hint);
}

void NameListView::retryScroll() {
    if (m_pending.isValid())
        scrollTo(m_pending, m_pendingHint);
}

void NameListView::keyPressEvent(QKeyEvent* event) {
    // The view selects a keyboard move by the rows' places on screen, and a row not laid out
    // yet has none: Home and End go by the model instead.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const bool home = event->key() == Qt::Key_Home, end = event->key() == Qt::Key_End;
    if (rows > 0 && (home || end) && event->modifiers() == Qt::NoModifier) {
        const QModelIndex target = model()->index(home ? 0 : rows - 1, modelColumn(), rootIndex());
        setCurrentIndex(target);
        scrollTo(target);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace quarnel
