// SPDX-License-Identifier: MIT
#include "userstore.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <utility>

namespace quarnel {

namespace {

// Longer than any change takes; a lock left by an instance that died is taken over by
// QLockFile once its process is gone.
constexpr int lockWaitMs = 10'000;

} // namespace

UserStore::UserStore()
    : m_path(QSettings(QStringLiteral("quarnel"), QStringLiteral("quarnel")).fileName()) {}

UserStore::UserStore(QString path) : m_path(std::move(path)) {}

QVariant UserStore::value(const QString& key) const {
    const QSettings settings(m_path, QSettings::IniFormat);
    return settings.value(key);
}

bool UserStore::change(const std::function<void(QSettings&)>& edit) {
    // QSettings locks the file only while it writes; this lock (a name of its own, since
    // QSettings's is not ours to hold) spans the read, the change and the write.
    // The folder, on the first change ever, is made as QSettings would make it.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QLockFile lock(m_path + QStringLiteral(".changing"));
    if (!lock.tryLock(lockWaitMs))
        return false;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.sync(); // what another instance wrote since this process last read the file
    if (settings.status() != QSettings::NoError)
        return false; // a file it cannot read is never written over
    edit(settings);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace quarnel
