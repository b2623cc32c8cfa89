// SPDX-License-Identifier: MIT
#pragma once

#include "engine/yearbins.h"

#include <QWidget>
#include <optional>

// The records found per year (or decade), as bars: those surely in a bin solid, those that
// may be there (an uncertain or unsure date) hatched above them, the records without a
// readable date counted beneath. A click on a bar, a span dragged, or the arrow keys (with
// Shift to widen) choose years, which it asks the filter for.
class YearChart : public QWidget {
    Q_OBJECT

public:
    explicit YearChart(QWidget* parent = nullptr);

    void setBins(std::optional<quarnel::YearBins> bins);
    [[nodiscard]] const std::optional<quarnel::YearBins>& bins() const { return m_bins; }
    // The span chosen, as bins [from, to]; -1 when none is.
    [[nodiscard]] std::pair<int, int> chosen() const { return {m_from, m_to}; }
    // Where a bin's bar stands, its full height.
    [[nodiscard]] QRect barArea(int bin) const;
    [[nodiscard]] QSize sizeHint() const override { return {260, 150}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {120, 100}; }

signals:
    // The date condition of the years chosen ("date:1994", "date:1990..1999").
    void datesChosen(const QString& condition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QRect plotArea() const;
    [[nodiscard]] int binAt(int x) const;
    void paintBars(QPainter& painter, const QRect& plot, double most) const;
    void paintAxis(QPainter& painter, const QRect& plot, double most) const;
    // Chooses bins [from, to] and tells the filter.
    void choose(int from, int to);
    // What a screen reader says of the chart: the bin in focus and the whole.
    void describe();

    std::optional<quarnel::YearBins> m_bins;
    int m_from = -1;
    int m_to = -1;
    int m_anchor = -1; // where a drag or Shift+arrows started
};
