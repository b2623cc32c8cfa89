// SPDX-License-Identifier: MIT
#pragma once

// Small helpers the test suites share.

#include "catalogue/catalogue.h"

#include <QFile>
#include <QMessageLogContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The offscreen platform says of every window raised, given a fixed size or grabbing the
// keyboard (a menu) that it cannot do that: true, of no use to a test, and in thousands of
// lines it buried those that matter. Call from initTestCase, once QTest logs the messages; every
// other message still reaches QTest's log.
inline void quietOffscreenPlatform() {
    static QtMessageHandler testLog = nullptr;
    testLog = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtWarningMsg &&
                (message == QLatin1String("This plugin does not support raise()") ||
                 message == QLatin1String("This plugin does not support propagateSizeHints()") ||
                 message == QLatin1String("This plugin does not support grabbing the keyboard")))
                return;
            testLog(type, context, message);
        });
}

// A fixture file of tests/data/.
inline QString fixture(const char* name) {
    return QStringLiteral(QUARNEL_TEST_DATA "/") + QLatin1String(name);
}

inline QStringList fieldsOf(const quarnel::Record& record) {
    return QStringList(record.fields.begin(), record.fields.end());
}

// What the main window's Game Name to Date boxes show, in field order.
inline QStringList detailBoxes(const QObject& window) {
    QStringList out;
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6"})
        out << window.findChild<QObject*>(QLatin1String(name))->property("plainText").toString();
    return out;
}

// A catalogue file's bytes: the usual header, then the records given as their fields,
// TAB-separated, in UTF-8, each ended by CR LF.
[[nodiscard]] inline QByteArray catalogueBytes(const QStringList& records) {
    QByteArray bytes = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n";
    for (const QString& r : records)
        bytes += r.toUtf8() + "\r\n";
    return bytes;
}

// The same, read as a catalogue.
[[nodiscard]] inline quarnel::Catalogue catalogueFrom(const QStringList& records) {
    return quarnel::Catalogue::fromBytes(QByteArrayView(catalogueBytes(records)));
}

// A fixture of tests/data/ read as a catalogue; the test stops when it cannot be read.
[[nodiscard]] inline quarnel::Catalogue fixtureCatalogue(const char* name) {
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the fixture %s cannot be read", name);
    return quarnel::Catalogue::fromBytes(QByteArrayView(file.readAll()));
}

[[nodiscard]] inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}
