// SPDX-License-Identifier: MIT
#include "form2.h"

#include "resultlistmodel.h"
#include "widgets/look.h"
#include "widgets/namelistview.h"

#include <QGuiApplication>
#include <QListView>
#include <utility>
#include <QShortcut>

Form2::Form2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Your Search Results"));
    quarnel::setUpFixedWindow(this, 4725, 4920);
    setModal(false);

    m_results = new quarnel::ResultListModel(this);
    List1 = new quarnel::NameListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(quarnel::twipsRect(135, 120, 4455, 4740));
    List1->setAccessibleName(QStringLiteral("Search results"));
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
                        std::vector<qsizetype> records) {
    m_results->setResults(std::move(catalogue), std::move(records));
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
