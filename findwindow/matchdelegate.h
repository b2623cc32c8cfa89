// SPDX-License-Identifier: MIT
#pragma once

#include "engine/fieldfilter.h"

#include <QStringList>
#include <QStyledItemDelegate>
#include <array>
#include <utility>

// Paints a Find table cell with the words the query looked for in bold, and a long cell
// cut before its first match, so that the user sees why the record is there; a record
// added or changed at the last read has a mark before its name ("+" or "~"), a sign and not
// a colour alone.
class MatchDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The words and phrases to show in each column (a query's conditions that found text).
    void setQuery(const quarnel::FindQuery& query);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Where the words are in text, as written: start and length of each, in text order.
    [[nodiscard]] static QList<std::pair<qsizetype, qsizetype>>
    matchesIn(const QString& text, const QStringList& words, Qt::CaseSensitivity cs);

private:
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;

    std::array<QStringList, quarnel::FieldCount> m_words;
    Qt::CaseSensitivity m_case = Qt::CaseInsensitive;
};
