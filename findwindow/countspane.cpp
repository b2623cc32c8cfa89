// SPDX-License-Identifier: MIT
#include "countspane.h"

#include "engine/query.h"
#include "engine/valuecountsmodel.h"
#include "widgets/look.h"
#include "widgets/recordtableview.h"
#include "yearchart.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

// Lays out and drives a pane with a column picker, a table of the column's values, a summary line
// and a year chart. It does no counting: a new column or a click on a header emits countsWanted,
// request tells what to count, and sayCounting and showCounts put the progress and the result on
// screen. Clicks and the Return or Enter key in the table pass through eventFilter to choose,
// which emits the matching condition as text.
CountsPane::CountsPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("countsPane"));
    auto* caption = new QLabel(tr("Counts of"), this);
    caption->setObjectName(QStringLiteral("countsCaption"));
    m_field = new QComboBox(this);
    m_field->setObjectName(QStringLiteral("countsField"));
    m_field->setAccessibleName(tr("Column to count the values of"));
    for (int f = 0; f < quarnel::FieldCount; ++f)
        m_field->addItem(quarnel::fieldCaption(quarnel::Field(f)), f);
    // The fields were added in order from 0, so a field's number is also its index. This runs
    // before the signal is connected, so building the pane asks for no count.
    m_field->setCurrentIndex(int(quarnel::Field::Creator));
    caption->setBuddy(m_field);

    m_model = new quarnel::ValueCountsModel(this);
    m_model->setCaptions({tr("Records"), tr("Value")}, tr("(empty)"));
    // The records' own table: it lays out any number of rows without a look at each.
    m_table = new quarnel::RecordTableView(this);
    m_table->setObjectName(QStringLiteral("countsTable"));
    m_table->setAccessibleName(tr("Values and their numbers of records"));
    m_table->setToolTip(tr("Click a value for its records, Ctrl+click for the others"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next widget instead of walking through its cells.
    m_table->setTabKeyNavigation(false);
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setObjectName(QStringLiteral("countsColumns"));
    columns->setStretchLastSection(true);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    // The arrow only tells the order; the rows stay as the counts list them.
    columns->setSortIndicator(0, Qt::DescendingOrder);
    // Room for a count of seven digits with separators, and two characters to spare.
    columns->resizeSection(0,
                           columns->fontMetrics().horizontalAdvance(QStringLiteral("0,000,000")) +
                               2 * columns->fontMetrics().averageCharWidth());
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("countsSummary"));
    m_summary->setWordWrap(true);
    m_chart = new YearChart(this);

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(m_field, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_summary);
    layout->addWidget(m_chart);
    setTabOrder(m_field, m_table);
    setTabOrder(m_table, m_chart);
    connect(m_chart, &YearChart::datesChosen, this, &CountsPane::datesChosen);

    connect(m_field, &QComboBox::currentIndexChanged, this, &CountsPane::countsWanted);
    // The count's header orders most first, the value's by value.
    connect(columns, &QHeaderView::sectionClicked, this, [this, columns](int section) {
        // Each column has a single order, but Qt turns the arrow round on a second click on the
        // same header, so it is set again here. The rows change only when new counts arrive.
        m_byValue = section == quarnel::ValueCountsModel::ValueColumn;
        columns->setSortIndicator(section, m_byValue ? Qt::AscendingOrder : Qt::DescendingOrder);
        emit countsWanted();
    });
    // Mouse events go to the table's viewport and key presses to the table itself, so both are
    // watched.
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);
    showSummary();
}

quarnel::CountRequest CountsPane::request(bool matchCase, bool matchAccents) const {
    return {quarnel::Field(m_field->currentData().toInt()), matchCase, matchAccents};
}

void CountsPane::sayCounting() {
    // Only the summary changes; the earlier rows stay in the table and can still be chosen while
    // the count runs.
    m_counting = true;
    showSummary();
}

void CountsPane::showCounts(const quarnel::FindSession::Counts& counts) {
    m_counting = false;
    // Taken from the counts and not from the picker, which may have moved on to another column
    // since they were asked for. A condition must name the column its value came from.
    m_shownField = counts.request.field;
    m_records = counts.records;
    m_model->setCounts(counts.catalogue, counts.request.field, counts.values);
    m_chart->setBins(counts.years);
    showSummary();
}

void CountsPane::clear() {
    // The model takes the null list as an empty one.
    m_model->setCounts(nullptr, quarnel::Field::Creator, nullptr);
    m_chart->setBins(std::nullopt);
    m_records = 0;
    showSummary();
}

void CountsPane::showSummary() {
    if (m_counting) {
        m_summary->setText(tr("Counting\u2026"));
        return;
    }
    const QLocale locale;
    // The row count picks the plural form and fills %n; the number of records is grouped as the
    // locale does it.
    m_summary->setText(tr("%n value(s) among %1 records", "", m_model->rowCount())
                           .arg(locale.toString(qulonglong(m_records))));
    m_table->setAccessibleDescription(m_summary->text());
}

void CountsPane::choose(int row, bool without) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The value comes from valueAt and not from the cell's text, so an empty value gives a
    // condition on the empty string, not on the caption shown for it.
    emit conditionChosen(quarnel::conditionText(m_shownField, m_model->valueAt(row), without));
}

bool CountsPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_table->indexAt(mouse->position().toPoint());
        // A release below the last row has no valid index and chooses nothing. The event is still
        // passed on, so the table handles the click as usual.
        if (mouse->button() == Qt::LeftButton && index.isValid())
            choose(index.row(), mouse->modifiers() & Qt::ControlModifier);
    } else if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            m_table->currentIndex().isValid()) {
            choose(m_table->currentIndex().row(), key->modifiers() & Qt::ControlModifier);
            // The key is used up here, so neither the table nor a parent window acts on it as
            // well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
