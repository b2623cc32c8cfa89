// SPDX-License-Identifier: MIT
#include "yearchart.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Draws record counts per year or decade as bars and turns a click, drag or arrow key into a date
// condition. setBins supplies the counts, and painting, hit testing and describe all read them
// from m_bins. Mouse and keyboard share m_from, m_to and m_anchor, which are bin indexes and not
// years. A press and a drag only repaint. The release, like each handled key, goes through choose,
// which stores the span, renews the spoken description and emits datesChosen. plotArea gives
// painting and hit testing the same geometry.
YearChart::YearChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("yearChart"));
    setAccessibleName(tr("Records per year"));
    setToolTip(tr("Click a bar, or drag over several, for the records of those years; the "
                  "arrow keys move, Shift with them widens"));
    // Tab and click both give focus, without which keyPressEvent would get no keys.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, which is all a drag needs.
    setMouseTracking(false);
}

// A chosen span survives new counts as long as the bins cover the same years. With other years, or
// with no bins, the stored indexes would point at the wrong bars, so the selection is dropped.
void YearChart::setBins(std::optional<quarnel::YearBins> bins) {
    // Compared before the move below, which replaces the old bins.
    const bool sameYears = bins && m_bins && bins->first == m_bins->first &&
                           bins->size() == m_bins->size() && bins->decades == m_bins->decades;
    m_bins = std::move(bins);
    if (!sameYears)
        m_from = m_to = m_anchor = -1;
    describe();
    update();
}

QRect YearChart::plotArea() const {
    const QFontMetrics fm = fontMetrics();
    // Room on the left for the largest count, below for the years and the undated line.
    const int left = fm.horizontalAdvance(QStringLiteral("000,000")) + 4;
    // The half line at the top leaves room for the largest count, which paintAxis centres on the
    // plot's upper edge. The two lines and 6 pixels at the bottom hold the years and the undated
    // count.
    return contentsRect().adjusted(left, fm.height() / 2, -fm.averageCharWidth(),
                                   -(2 * fm.height() + 6));
}

// Gives an empty rectangle for an index outside the bins. With a plot 200 wide and 30 bins a bar
// is 6.67 wide, so bin 2 starts 13 pixels in and is 6 wide.
QRect YearChart::barArea(int bin) const {
    if (!m_bins || bin < 0 || std::size_t(bin) >= m_bins->size())
        return {};
    const QRect plot = plotArea();
    const double width = double(plot.width()) / double(m_bins->size());
    return QRect(plot.left() + int(double(bin) * width), plot.top(), std::max(1, int(width)),
                 plot.height());
}

// Returns -1 only when there are no bins. A place beside the plot counts as the nearest end bin,
// so a drag may run past the edge. With 10 bins over 200 pixels, 45 pixels in gives 2.25, so bin
// 2.
int YearChart::binAt(int x) const {
    if (!m_bins || m_bins->size() == 0)
        return -1;
    const QRect plot = plotArea();
    const int bin = int(double(x - plot.left()) * double(m_bins->size()) / double(plot.width()));
    return std::clamp(bin, 0, int(m_bins->size()) - 1);
}

void YearChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect plot = plotArea();
    // paintBars and paintAxis read m_bins unchecked and divide by its size, so they rely on this
    // return.
    if (!m_bins || m_bins->size() == 0 || plot.width() < 4 || plot.height() < 4) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap,
                         tr("No readable dates"));
        return;
    }
    // Starts at 1 so that bins that are all zero do not make heightOf divide by zero.
    double most = 1;
    for (std::size_t b = 0; b < m_bins->size(); ++b)
        most = std::max(most, double(m_bins->sure[b]) + m_bins->maybe[b]);
    paintBars(painter, plot, most);
    paintAxis(painter, plot, most);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // One pixel smaller, as a 1-pixel outline otherwise falls outside the widget on the right
        // and below.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void YearChart::paintBars(QPainter& painter, const QRect& plot, double most) const {
    const QColor bar = palette().color(QPalette::Highlight);
    const double width = double(plot.width()) / double(m_bins->size());
    const auto heightOf = [&](double n) { return double(plot.height()) * n / most; };
    for (std::size_t b = 0; b < m_bins->size(); ++b) {
        const double x = plot.left() + double(b) * width;
        // Bars 4 pixels wide or less get no gap, as it would take up half of them or more.
        const double gap = width > 4 ? 1 : 0;
        // The chosen years stand on a band of their own.
        if (int(b) >= m_from && int(b) <= m_to)
            painter.fillRect(QRectF(x, plot.top(), width, plot.height()),
                             palette().color(QPalette::AlternateBase));
        const double sure = heightOf(double(m_bins->sure[b]));
        const double maybe = heightOf(m_bins->maybe[b]);
        // QRect::bottom() is the last row inside the plot, hence the 1 added to reach its edge.
        // With a height of 100 and most at 8, 6 sure and 2 possible records give 75 solid pixels
        // with 25 hatched on top, filling the plot.
        const QRectF solid(x + gap, plot.bottom() + 1 - sure, width - 2 * gap, sure);
        painter.fillRect(solid, bar);
        if (maybe > 0) {
            // What may be there is hatched, not only paler: told apart without colour.
            const QRectF hatched(x + gap, solid.top() - maybe, width - 2 * gap, maybe);
            painter.setPen(QPen(bar, 1));
            painter.setBrush(QBrush(bar, Qt::BDiagPattern));
            painter.drawRect(hatched);
        }
    }
}

void YearChart::paintAxis(QPainter& painter, const QRect& plot, double most) const {
    const QLocale locale;
    const QFontMetrics fm = fontMetrics();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(plot.bottomLeft() + QPoint(0, 1), plot.bottomRight() + QPoint(0, 1));
    painter.drawText(QRect(contentsRect().left(), plot.top() - fm.height() / 2,
                           plot.left() - contentsRect().left() - 4, fm.height()),
                     Qt::AlignRight | Qt::AlignVCenter,
                     locale.toString(qlonglong(std::ceil(most))));
    // Years under the bars, as many as fit without touching.
    const int label = fm.horizontalAdvance(QStringLiteral("0000s")) + fm.averageCharWidth();
    const double width = double(plot.width()) / double(m_bins->size());
    // With labels 40 wide and bars 15 wide, 40 / 15 rounds up to 3, so every third bin gets its
    // year.
    const int every = std::max(1, int(std::ceil(double(label) / width)));
    for (std::size_t b = 0; b < m_bins->size(); b += std::size_t(every)) {
        const int x = plot.left() + int(double(b) * width);
        QString year = QString::number(m_bins->yearOf(b));
        if (m_bins->decades)
            year += u's';
        if (x + fm.horizontalAdvance(year) > contentsRect().right())
            break; // a year cut off would read as another
        painter.drawText(QRect(x, plot.bottom() + 3, label, fm.height()), Qt::AlignLeft, year);
    }
    painter.drawText(
        QRect(contentsRect().left(), plot.bottom() + 3 + fm.height(), contentsRect().width(),
              fm.height()),
        Qt::AlignLeft,
        tr("%1 without a readable date").arg(locale.toString(qlonglong(m_bins->undated))));
}

void YearChart::mousePressEvent(QMouseEvent* event) {
    // With no bins binAt gives -1, so no anchor is set and the move and release handlers stay
    // idle.
    if (event->button() != Qt::LeftButton || binAt(event->position().toPoint().x()) < 0)
        return;
    m_anchor = binAt(event->position().toPoint().x());
    m_from = m_to = m_anchor;
    update();
}

void YearChart::mouseMoveEvent(QMouseEvent* event) {
    // The anchor is also -1 when setBins dropped the selection in the middle of a drag.
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return;
    const int at = binAt(event->position().toPoint().x());
    // Ordered afresh at each move, so dragging left works too: from anchor 5 to bin 2 gives 2..5.
    m_from = std::min(m_anchor, at);
    m_to = std::max(m_anchor, at);
    update();
}

void YearChart::mouseReleaseEvent(QMouseEvent* event) {
    // m_from is 0 or more only while there are bins, which choose needs.
    if (event->button() == Qt::LeftButton && m_from >= 0)
        choose(m_from, m_to);
}

void YearChart::keyPressEvent(QKeyEvent* event) {
    // Keys not used here go to the base class, which ignores them so that a parent widget can have
    // them.
    if (!m_bins || m_bins->size() == 0)
        return QWidget::keyPressEvent(event);
    const int last = int(m_bins->size()) - 1;
    const bool widen = event->modifiers() & Qt::ShiftModifier;
    // The anchor stays put and the other end moves. With 3..5 anchored at 3, Shift+Right gives
    // 3..6; with 2..3 anchored at 3, Shift+Left gives 1..3.
    const int at = m_from < 0 ? 0 : (m_anchor == m_from ? m_to : m_from); // the moving end
    int next = at;
    switch (event->key()) {
    case Qt::Key_Left:
        next = std::max(0, at - 1);
        break;
    case Qt::Key_Right:
        next = std::min(last, at + 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = last;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // Without this, a first Right would skip bin 0, since at is already 0 then.
    if (m_from < 0)
        next = event->key() == Qt::Key_End ? last : 0; // the first press chooses an end
    // Without Shift the span shrinks to the new bin, which becomes the anchor for later widening.
    if (!widen || m_anchor < 0)
        m_anchor = next;
    choose(std::min(m_anchor, next), std::max(m_anchor, next));
}

// Needs bins and 0 <= from <= to < size. The span is stored before the signal, so a slot that asks
// chosen() gets the new one.
void YearChart::choose(int from, int to) {
    m_from = from;
    m_to = to;
    update();
    describe();
    const int first = m_bins->yearOf(std::size_t(from));
    // The last year of the last bin, not its first: a single bin from 1990 with binYears() of 10
    // gives "date:1990..1999", while one of 1 year from 1994 gives "date:1994".
    const int last = m_bins->yearOf(std::size_t(to)) + m_bins->binYears() - 1;
    emit datesChosen(first == last ? QStringLiteral("date:%1").arg(first)
                                   : QStringLiteral("date:%1..%2").arg(first).arg(last));
}

// Called when the bins or the final choice change, not during a drag, so the text keeps to the
// earlier choice until the release.
void YearChart::describe() {
    QString text;
    if (!m_bins || m_bins->size() == 0) {
        text = tr("No readable dates");
    } else {
        const QLocale locale;
        qsizetype sure = 0;
        for (const qsizetype n : m_bins->sure)
            sure += n;
        // Years go in as plain numbers, while counts go through the locale, which may group their
        // digits.
        text = tr("%1 to %2: %3 records of sure dates, %4 without a readable date")
                   .arg(m_bins->first)
                   .arg(m_bins->yearOf(m_bins->size() - 1) + m_bins->binYears() - 1)
                   .arg(locale.toString(qlonglong(sure)))
                   .arg(locale.toString(qlonglong(m_bins->undated)));
        if (m_from >= 0) {
            const std::size_t b = std::size_t(m_to);
            text += QStringLiteral("; ") +
                    tr("%1: %2 records, %3 more may be")
                        .arg(m_bins->yearOf(b))
                        .arg(locale.toString(qlonglong(m_bins->sure[b])))
                        .arg(locale.toString(qlonglong(std::lround(m_bins->maybe[b]))));
        }
    }
    setAccessibleDescription(text);
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}
