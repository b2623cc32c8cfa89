// SPDX-License-Identifier: MIT
#include "form2.h"

#include "catalogue/namelistmodel.h"
#include "engine/namesearch.h"
#include "widgets/look.h"
#include "widgets/namelistview.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QListView>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <utility>

Form2::Form2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("Your Search Results"));
    quarnel::setUpFixedWindow(this, 4725, 4920);
    setModal(false);

    m_results = new quarnel::NameListModel(this);
    m_again = new quarnel::NamesAgain(this);
    List1 = new quarnel::NameListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(quarnel::twipsRect(135, 120, 4455, 4740));
    List1->setAccessibleName(tr("Search results"));
    List1->setModel(m_results);

    // Selection, not the current index: the view moves its current index by itself when
    // it takes the focus, and that must not change the main window's record.
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_chosenOnPress = QGuiApplication::mouseButtons() != Qt::NoButton;
        chooseSelected();
    });
    // A click on the result already selected chooses it again (the main window may show
    // another record by now); a click that selected it chose it as the button went down.
    connect(List1, &QListView::clicked, this, [this] {
        if (!std::exchange(m_chosenOnPress, false))
            chooseSelected();
    });

    // Esc closes a dialog already; Ctrl+W as in any other window.
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &Form2::findRequested);
}

void Form2::showResults(std::shared_ptr<const quarnel::Catalogue> catalogue,
                        quarnel::NameHits records, const QString& text) {
    m_searchedFor = text;
    m_results->setRecords(std::move(catalogue), std::move(records));
}

void Form2::follow(const quarnel::CatalogueOwner* owner) {
    // Results of a catalogue read anew are searched again, off this thread; those shown
    // meanwhile are of the version before, which the main window maps to the new one.
    connect(owner, &quarnel::CatalogueOwner::catalogueChanged, this,
            [this, owner](const std::shared_ptr<const quarnel::Catalogue>&,
                          quarnel::CatalogueOwner::Change change) {
                std::shared_ptr<const quarnel::Catalogue> found = m_results->catalogue();
                if (!found || change == quarnel::CatalogueOwner::Change::Extended)
                    return;
                // The chosen result stays chosen where its record still is.
                const QModelIndexList chosen = List1->selectionModel()->selectedRows();
                const qsizetype record =
                    chosen.isEmpty() ? -1 : m_results->recordAt(chosen.first().row());
                m_again->search(owner->catalogue(), m_searchedFor, std::move(found), record);
            });
    connect(m_again, &quarnel::NamesAgain::found, this,
            [this, owner](const std::shared_ptr<const quarnel::Catalogue>& now,
                          const quarnel::NameHits& records, qsizetype again) {
                if (now != owner->catalogue())
                    return; // another version came meanwhile: its own search follows
                const QSignalBlocker quiet(this); // the main window follows by itself
                m_results->setRecords(now, records);
                for (int row = 0; again >= 0 && row < m_results->rowCount(); ++row) {
                    if (m_results->recordAt(row) == again) {
                        List1->selectionModel()->select(m_results->index(row),
                                                        QItemSelectionModel::ClearAndSelect);
                        break;
                    }
                }
            });
}

void Form2::showBeside(const QWidget* main) {
    if (m_lastPlace) {
        move(*m_lastPlace);
    } else if (main) {
        // Frames as the main window's: this window's own is not known before it is shown.
        const QRect mainFrame = main->frameGeometry();
        const QMargins frame(main->geometry().left() - mainFrame.left(),
                             main->geometry().top() - mainFrame.top(),
                             mainFrame.right() - main->geometry().right(),
                             mainFrame.bottom() - main->geometry().bottom());
        const QSize size = this->size().grownBy(frame);
        const QScreen* screen = main->screen();
        const QRect free =
            screen ? screen->availableGeometry() : mainFrame.united(QRect(QPoint(), size));
        constexpr int gap = 8;
        QPoint at;
        if (mainFrame.right() + gap + size.width() <= free.right())
            at = QPoint(mainFrame.right() + 1 + gap, mainFrame.top());
        else if (mainFrame.left() - gap - size.width() >= free.left())
            at = QPoint(mainFrame.left() - gap - size.width(), mainFrame.top());
        else
            at = QPoint(mainFrame.left(), mainFrame.bottom() + 1 + gap);
        at.setX(std::clamp(at.x(), free.left(),
                           std::max(free.left(), free.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), free.top(),
                           std::max(free.top(), free.bottom() + 1 - size.height())));
        move(at);
    }
    show();
}

void Form2::hideEvent(QHideEvent* event) {
    // A window manager moves the window without telling Qt it was placed: remember it.
    if (!event->spontaneous())
        m_lastPlace = pos();
    QDialog::hideEvent(event);
}

std::shared_ptr<const quarnel::Catalogue> Form2::resultsCatalogue() const {
    return m_results->catalogue();
}

int Form2::resultCount() const {
    return m_results->rowCount();
}

void Form2::chooseSelected() {
    const QModelIndexList selected = List1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const qsizetype record = m_results->recordAt(selected.first().row());
    if (record >= 0)
        emit recordChosen(record);
}
