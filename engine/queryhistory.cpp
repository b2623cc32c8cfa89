// SPDX-License-Identifier: MIT
#include "queryhistory.h"

#include "query.h"
#include "userstore.h"

#include <QSettings>
#include <algorithm>
#include <functional>

namespace quarnel {

namespace {

// Keeps the user's recent queries and named saved ones in an INI settings file, with a copy of
// both in memory. Every edit goes through change(), which reads the lists afresh, edits them and
// writes them back within one call to the store. Lookups use the memory copy alone, so what
// something else wrote to the file shows only after reload() or a later edit.
const QString recentKey = QStringLiteral("queries/recent");
// Saved queries lie in two parallel lists, text i belonging to name i, so both are written
// together and in one order.
const QString namesKey = QStringLiteral("queries/savedNames");
const QString textsKey = QStringLiteral("queries/savedTexts");

using Saved = std::vector<std::pair<QString, QString>>;

[[nodiscard]] Saved::iterator named(Saved& saved, const QString& name) {
    return std::find_if(saved.begin(), saved.end(),
                        [&name](const auto& s) { return s.first == name; });
}

} // namespace

QueryHistory::QueryHistory(UserStore& store) : m_store(store) {
    reload();
}

QueryHistory::Lists QueryHistory::read(const QSettings& settings) {
    Lists lists;
    lists.recent = settings.value(recentKey).toStringList();
    // The newest query stands last, so the surplus is cut from the front.
    if (lists.recent.size() > kept)
        lists.recent = lists.recent.mid(lists.recent.size() - kept);
    const QStringList names = settings.value(namesKey).toStringList();
    const QStringList texts = settings.value(textsKey).toStringList();
    // Lists of unequal length are read as far as the shorter: three names and two texts give two
    // queries at most. Of a repeated name the first stays, as named() finds only one.
    for (qsizetype i = 0; i < std::min(names.size(), texts.size()); ++i) {
        if (!names[i].isEmpty() && named(lists.saved, names[i]) == lists.saved.end())
            lists.saved.emplace_back(names[i], texts[i]);
    }
    return lists;
}

void QueryHistory::write(QSettings& settings, const Lists& lists) {
    QStringList names, texts;
    for (const auto& [name, text] : lists.saved) {
        names << name;
        texts << text;
    }
    settings.setValue(recentKey, lists.recent);
    settings.setValue(namesKey, names);
    settings.setValue(textsKey, texts);
}

void QueryHistory::reload() {
    const QSettings settings(m_store.path(), QSettings::IniFormat);
    Lists lists = read(settings);
    m_recent = std::move(lists.recent);
    m_saved = std::move(lists.saved);
}

// The edit works on the lists just read, not on the members, which may be older than the file.
// When it returns false nothing is set, yet the members still take over what was read.
bool QueryHistory::change(const std::function<bool(Lists&)>& edit) {
    bool changed = false;
    Lists now;
    const bool written = m_store.change([&](QSettings& settings) {
        now = read(settings);
        changed = edit(now);
        if (changed)
            write(settings, now);
    });
    if (written) {
        m_recent = std::move(now.recent);
        m_saved = std::move(now.saved);
    }
    return written && changed;
}

bool QueryHistory::remember(const QString& query) {
    const QString text = query.trimmed();
    if (text.isEmpty() || !parseQuery(text).ok())
        return false;
    return change([&text](Lists& lists) {
        // A query used again moves to the end instead of standing twice: a, b, c and then a gives
        // b, c, a.
        lists.recent.removeAll(text);
        lists.recent.append(text);
        while (lists.recent.size() > kept)
            lists.recent.removeFirst();
        return true;
    });
}

std::optional<QString> QueryHistory::savedQuery(const QString& name) const {
    const auto it = std::find_if(m_saved.begin(), m_saved.end(),
                                 [&name](const auto& s) { return s.first == name; });
    if (it == m_saved.end())
        return std::nullopt;
    return it->second;
}

bool QueryHistory::save(const QString& name, const QString& query) {
    // The name is stored trimmed, while savedQuery(), rename() and remove() look up the name
    // exactly as given.
    const QString n = name.trimmed();
    const QString text = query.trimmed();
    if (n.isEmpty() || text.isEmpty())
        return false;
    return change([&](Lists& lists) {
        if (const auto it = named(lists.saved, n); it != lists.saved.end())
            it->second = text;
        else
            lists.saved.emplace_back(n, text);
        return true;
    });
}

bool QueryHistory::rename(const QString& name, const QString& newName) {
    const QString n = newName.trimmed();
    if (n.isEmpty())
        return false;
    return change([&](Lists& lists) {
        const auto it = named(lists.saved, name);
        // A name held by another query is refused; the query's own name passes, since the search
        // would find the query itself.
        if (it == lists.saved.end() || (n != name && named(lists.saved, n) != lists.saved.end()))
            return false;
        it->first = n;
        return true;
    });
}

bool QueryHistory::remove(const QString& name) {
    return change([&](Lists& lists) {
        const auto it = named(lists.saved, name);
        if (it == lists.saved.end())
            return false;
        lists.saved.erase(it);
        return true;
    });
}

} // namespace quarnel
