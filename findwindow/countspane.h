// SPDX-License-Identifier: MIT
#pragma once

#include "engine/findsession.h"
#include "engine/valuecounts.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QTableView;
class YearChart;

namespace quarnel {
class ValueCountsModel;
}

// Beside the Find window's table: the distinct values of a chosen column among the records
// found, each with its number of records, and a chart of them per year. A click on a value
// (or Enter) asks for records with it, with Ctrl for records without it; on a bar, for
// the records of its years. It shows the counts the window hands it.
class CountsPane : public QWidget {
    Q_OBJECT

public:
    explicit CountsPane(QWidget* parent = nullptr);

    // What to count, with the filter's own folding.
    [[nodiscard]] quarnel::CountRequest request(bool matchCase, bool matchAccents) const;
    [[nodiscard]] bool byValue() const { return m_byValue; }
    // New counts are being made: the ones shown stay until they come.
    void sayCounting();
    void showCounts(const quarnel::FindSession::Counts& counts);
    // No counts to show (the catalogue changed).
    void clear();
    [[nodiscard]] QTableView* table() const { return m_table; }
    [[nodiscard]] quarnel::ValueCountsModel* model() const { return m_model; }
    [[nodiscard]] YearChart* chart() const { return m_chart; }

signals:
    // The column or the order changed: the counts are to be made again.
    void countsWanted();
    // The condition that the field is, or is not (negated), the value, as a query writes it.
    void conditionChosen(const QString& condition);
    // Years chosen on the chart: the date condition that is to replace the filter's own.
    void datesChosen(const QString& condition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int row, bool without);
    void showSummary();

    QComboBox* m_field = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_summary = nullptr;
    YearChart* m_chart = nullptr;
    quarnel::ValueCountsModel* m_model = nullptr;
    bool m_byValue = false;
    bool m_counting = false;
    quarnel::Field m_shownField = quarnel::Field::Creator; // of the counts shown
    std::size_t m_records = 0;
};
