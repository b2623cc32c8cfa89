// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QSettings;

namespace quarnel {

// What the program keeps for the user in one settings file, changed by change: each change
// takes the file's lock, reads the file again, applies itself to what is there now and
// writes the file whole (a new file renamed over the old, as QSettings writes). Two
// instances, or a window and a shell, never lose each other's changes, and a crash leaves
// the file as it was before the change or after it.
class UserStore {
public:
    // The user's settings file, $XDG_CONFIG_HOME/quarnel/quarnel.conf.
    UserStore();
    // Another file (the tests' own).
    explicit UserStore(QString path);

    [[nodiscard]] const QString& path() const { return m_path; }
    // The value of key as the file holds it now.
    [[nodiscard]] QVariant value(const QString& key) const;
    // Runs edit on the file as it is now, under the lock, then writes what edit set. False
    // when the lock could not be had in time, or the file not written (edit ran or not).
    bool change(const std::function<void(QSettings&)>& edit);

private:
    QString m_path;
};

} // namespace quarnel
