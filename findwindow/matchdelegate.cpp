// SPDX-License-Identifier: MIT
#include "matchdelegate.h"

#include "engine/findtablemodel.h"
#include "engine/query.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

// Paints table cells with the filter's words in bold and, where a row carries a change mark, a
// sign in a strip on the left. setQuery sorts the query's words into one list per column;
// paintCell picks the list by column index and has matchesIn locate the words in the cell's text.
// paint draws the strip first, then hands paintCell what is left of the cell. Words and case
// sensitivity stay as the last setQuery left them, and setQuery asks for no repaint itself.
void MatchDelegate::setQuery(const quarnel::FindQuery& query) {
    for (QStringList& words : m_words)
        words.clear();
    m_case = query.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (const quarnel::Condition& c : quarnel::parseQuery(query.text, query.field).conditions) {
        // A negated word is one the record was found for not holding, so there is nothing to
        // embolden.
        if (c.kind != quarnel::Condition::Kind::Text || c.negated)
            continue;
        for (int f = 0; f < quarnel::FieldCount; ++f) {
            // A negative field puts the word in every column's list; field 2 puts it in column 2's
            // alone.
            if (c.field < 0 || c.field == f)
                m_words[std::size_t(f)] << c.text;
        }
    }
}

// Each word is searched for on its own, resuming after the end of its last match: "aa" in "aaaa"
// gives {0,2} and {2,2}. Matches of different words may overlap.
QList<std::pair<qsizetype, qsizetype>>
MatchDelegate::matchesIn(const QString& text, const QStringList& words, Qt::CaseSensitivity cs) {
    QList<std::pair<qsizetype, qsizetype>> out;
    for (const QString& word : words) {
        // An empty word matches without moving the position on, so without the isEmpty test this
        // loop would not end.
        for (qsizetype at = text.indexOf(word, 0, cs); at >= 0 && !word.isEmpty();
             at = text.indexOf(word, at + word.size(), cs))
            out.append({at, word.size()});
    }
    // Ordered by start, whatever the order of the words: paintCell takes the first entry as the
    // leftmost match.
    std::sort(out.begin(), out.end());
    return out;
}

void MatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const int mark = index.data(quarnel::FindTableModel::ChangeRole).toInt();
    if (mark == quarnel::ChangeMarks::None) {
        paintCell(painter, option, index);
        return;
    }
    // The cell's background across its width, the mark in a strip on its left, the text
    // after it.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    const QString sign = mark == quarnel::ChangeMarks::Added     ? QStringLiteral("+")
                         : mark == quarnel::ChangeMarks::Changed ? QStringLiteral("~")
                                                                 : QStringLiteral("\u2212");
    // Measured from both signs together, so the strip's width doesn't depend on which mark is
    // drawn.
    const int strip = opt.fontMetrics.horizontalAdvance(QStringLiteral("+~")) + 4;
    QRect markArea = option.rect;
    markArea.setWidth(std::min(strip, option.rect.width()));
    painter->save();
    QFont bold = opt.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    painter->drawText(markArea, Qt::AlignCenter, sign);
    painter->restore();
    QStyleOptionViewItem rest = option;
    // QRect::right() is the last pixel inside: a strip from 10, 20 wide, ends at 29, and the
    // text's part starts at 30.
    rest.rect.setLeft(markArea.right() + 1);
    paintCell(painter, rest, index);
}

void MatchDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int column = index.column();
    const QString text = index.data(Qt::DisplayRole).toString();
    // The range check must come before m_words is indexed, as the model may have columns that are
    // not fields.
    if (column < 0 || column >= quarnel::FieldCount || m_words[std::size_t(column)].isEmpty() ||
        text.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Where each word is, as written (a match found through folding, an accent say, is
    // not marked: it still found the record).
    QList<QTextLayout::FormatRange> bold;
    const auto found = matchesIn(text, m_words[std::size_t(column)], m_case);
    for (const auto& [start, length] : found) {
        QTextLayout::FormatRange r;
        r.start = int(start);
        r.length = int(length);
        r.format.setFontWeight(QFont::Bold);
        bold << r;
    }
    const qsizetype first = found.isEmpty() ? -1 : found.first().first;
    if (bold.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString shown = opt.text;
    // With its text emptied, the style draws the rest of the cell but no plain text beneath the
    // bold layout drawn below.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(3, 0, -3, 0);
    // A first match past what the cell shows: the text is cut before it, marked by "…".
    QString line = shown;
    const QFontMetrics metrics(opt.font);
    qsizetype cut = 0;
    // With the first match at 30, the cut falls at 22, leaving eight characters of context; the
    // match moves to 30 - 22 + 1 = 9, the 1 being the "…" put in front.
    if (metrics.horizontalAdvance(shown.left(first + 1)) > area.width() && first > 8) {
        cut = first - 8;
        line = QChar(0x2026) + shown.mid(cut);
        for (QTextLayout::FormatRange& r : bold)
            r.start = int(r.start - cut + 1);
        bold.erase(std::remove_if(bold.begin(), bold.end(),
                                  [](const QTextLayout::FormatRange& r) { return r.start < 1; }),
                   bold.end());
    }
    // Cut at the right as the other cells are, with "…".
    line = metrics.elidedText(line, Qt::ElideRight, area.width());
    QTextLayout layout(line, opt.font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.setFormats(bold);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLineWidth(1e6);
    layout.endLayout();
    painter->save();
    // The eliding measured the regular font, and bold letters can run wider; the clip keeps them
    // out of the next cell.
    painter->setClipRect(area);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
    const qreal y = area.top() + (area.height() - textLine.height()) / 2;
    layout.draw(painter, QPointF(area.left(), y));
    painter->restore();
}
