// SPDX-License-Identifier: MIT
#include "queryhistory.h"

#include "query.h"

#include <QSettings>
#include <algorithm>

namespace quarnel {

namespace {

// Holds the recent queries and the named ones in memory and mirrors both to the settings. The
// constructor loads them; lookups then read memory alone, while each successful change updates
// memory and calls write, which stores everything again. Named queries are stored as two parallel
// lists, so a name finds its text by position.
constexpr QLatin1StringView recentKey("queries/recent");
constexpr QLatin1StringView namesKey("queries/savedNames");
constexpr QLatin1StringView textsKey("queries/savedTexts");

} // namespace

QueryHistory::QueryHistory(QSettings& settings) : m_settings(settings) {
    m_recent = settings.value(recentKey).toStringList();
    // The oldest are at the front: of 103 stored entries the first 3 go.
    if (m_recent.size() > kept)
        m_recent = m_recent.mid(m_recent.size() - kept);
    const QStringList names = settings.value(namesKey).toStringList();
    const QStringList texts = settings.value(textsKey).toStringList();
    for (qsizetype i = 0; i < std::min(names.size(), texts.size()); ++i) {
        // savedQuery sees the pairs loaded so far, so the first of a repeated name wins.
        if (!names[i].isEmpty() && !savedQuery(names[i]))
            m_saved.emplace_back(names[i], texts[i]);
    }
}

bool QueryHistory::remember(const QString& query) {
    const QString text = query.trimmed();
    if (text.isEmpty() || !parseQuery(text).ok())
        return false;
    // Asking again moves a query to the end: A, B, C and then A gives B, C, A.
    m_recent.removeAll(text);
    m_recent.append(text);
    // One removal is enough, since the list held at most kept before the append.
    if (m_recent.size() > kept)
        m_recent.removeFirst();
    write();
    return true;
}

std::optional<QString> QueryHistory::savedQuery(const QString& name) const {
    const auto it = std::find_if(m_saved.begin(), m_saved.end(),
                                 [&name](const auto& s) { return s.first == name; });
    if (it == m_saved.end())
        return std::nullopt;
    return it->second;
}

bool QueryHistory::save(const QString& name, const QString& query) {
    const QString n = name.trimmed();
    if (n.isEmpty() || query.trimmed().isEmpty())
        return false;
    const auto it =
        std::find_if(m_saved.begin(), m_saved.end(), [&n](const auto& s) { return s.first == n; });
    // A replaced query keeps its place in the order.
    if (it != m_saved.end())
        it->second = query.trimmed();
    else
        m_saved.emplace_back(n, query.trimmed());
    write();
    return true;
}

bool QueryHistory::rename(const QString& name, const QString& newName) {
    const QString n = newName.trimmed();
    const auto it = std::find_if(m_saved.begin(), m_saved.end(),
                                 [&name](const auto& s) { return s.first == name; });
    // Without n != name, an entry renamed to its own name would count as taken by itself.
    if (it == m_saved.end() || n.isEmpty() || (n != name && savedQuery(n)))
        return false;
    it->first = n;
    write();
    return true;
}

bool QueryHistory::remove(const QString& name) {
    const auto it = std::find_if(m_saved.begin(), m_saved.end(),
                                 [&name](const auto& s) { return s.first == name; });
    if (it == m_saved.end())
        return false;
    m_saved.erase(it);
    write();
    return true;
}

void QueryHistory::write() {
    QStringList names, texts;
    for (const auto& [name, text] : m_saved) {
        names << name;
        texts << text;
    }
    m_settings.setValue(recentKey, m_recent);
    m_settings.setValue(namesKey, names);
    m_settings.setValue(textsKey, texts);
    // QSettings may otherwise hold changes back for a while.
    m_settings.sync();
}

} // namespace quarnel
