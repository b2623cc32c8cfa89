// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QSettings;

namespace quarnel {

class UserStore;

// The queries asked before and the ones the user named, kept in the user's store: the last
// queries that could be read (each once, the newest last), and saved queries by name (in
// the order saved). Every change is written at once and by change: it is applied to what
// the file holds then, so that another instance's queries, asked or saved since this one
// read the file, are kept; a shell started next sees it.
class QueryHistory {
public:
    static constexpr int kept = 100;

    // Reads what store holds; the history writes back to it and must not outlive it.
    explicit QueryHistory(UserStore& store);

    // Oldest first: as the file held them at the last read or change.
    [[nodiscard]] const QStringList& recent() const { return m_recent; }
    // Keeps query as the newest, unless it is empty or cannot be read; false if not kept.
    bool remember(const QString& query);

    [[nodiscard]] const std::vector<std::pair<QString, QString>>& saved() const { return m_saved; }
    [[nodiscard]] std::optional<QString> savedQuery(const QString& name) const;
    // Saves query under name (replacing one of that name); false for an empty name or query.
    bool save(const QString& name, const QString& query);
    // false when there is no such name, or the new one is empty or taken by another.
    bool rename(const QString& name, const QString& newName);
    bool remove(const QString& name);
    // Reads the store again (what other instances changed).
    void reload();

private:
    struct Lists {
        QStringList recent;
        std::vector<std::pair<QString, QString>> saved;
    };
    [[nodiscard]] static Lists read(const QSettings& settings);
    static void write(QSettings& settings, const Lists& lists);
    // Applies edit to the lists as the store holds them now and writes them; edit says
    // whether it changed anything. False when edit changed nothing or the store could not
    // be written.
    bool change(const std::function<bool(Lists&)>& edit);

    UserStore& m_store;
    QStringList m_recent;
    std::vector<std::pair<QString, QString>> m_saved;
};

} // namespace quarnel
