// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QSettings;

namespace quarnel {

// The queries asked before and the ones the user named, kept in the settings file: the
// last queries that could be read (each once, the newest last), and saved queries by name
// (in the order saved). Every change is written at once: a shell started next sees it.
class QueryHistory {
public:
    static constexpr int kept = 100;

    // Reads what settings holds; the history writes back to it and must not outlive it.
    explicit QueryHistory(QSettings& settings);

    // Oldest first.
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

private:
    void write();

    QSettings& m_settings;
    QStringList m_recent;
    std::vector<std::pair<QString, QString>> m_saved;
};

} // namespace quarnel
