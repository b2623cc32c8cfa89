// SPDX-License-Identifier: MIT
#include "savefound.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QStringEncoder>

namespace quarnel {

QByteArray csvField(const QString& field) {
    QByteArray bytes = field.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') &&
        !bytes.contains('\n'))
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

QString saveRecords(const Catalogue& catalogue, const RowList& rows, SaveFormat format,
                    const QString& path) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    const bool utf16 =
        catalogue.encoding() == Encoding::Utf16LE || catalogue.encoding() == Encoding::Utf16BE;
    // The store holds a UTF-16 file as UTF-8: written back in its own encoding, mark first.
    std::optional<QStringEncoder> encoder;
    if (format == SaveFormat::Catalogue && utf16) {
        const bool little = catalogue.encoding() == Encoding::Utf16LE;
        encoder.emplace(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                        QStringEncoder::Flag::WriteBom);
    }
    QByteArray buffer;
    const auto add = [&](QByteArrayView bytes) {
        if (encoder)
            buffer += (*encoder)(QString::fromUtf8(bytes));
        else
            buffer.append(bytes.data(), bytes.size());
        if (buffer.size() >= (1 << 20)) {
            out.write(buffer);
            buffer.resize(0); // keeps its memory: no allocation per piece written
        }
    };
    if (format == SaveFormat::Catalogue) {
        if (!encoder && catalogue.hadByteOrderMark())
            buffer += "\xEF\xBB\xBF"; // as the file had it
        const QByteArrayView end =
            catalogue.lineEnds() == LineEnds::LF ? QByteArrayView("\n") : QByteArrayView("\r\n");
        add(catalogue.rawHeader());
        add(end);
        for (const quint32 row : rows) {
            add(catalogue.rawLine(qsizetype(row)));
            add(end);
        }
    } else {
        QStringList header = catalogue.decode(catalogue.rawHeader()).split(u'\t');
        while (header.size() < FieldCount)
            header << QString();
        QByteArray line;
        for (int f = 0; f < FieldCount; ++f)
            line += (f ? "," : "") + csvField(header[f]);
        add(line + "\r\n");
        for (const quint32 row : rows) {
            const Record r = catalogue.record(qsizetype(row));
            line.clear();
            for (int f = 0; f < FieldCount; ++f)
                line += (f ? "," : "") + csvField(r.fields[std::size_t(f)]);
            add(line + "\r\n");
        }
    }
    out.write(buffer);
    if (out.error() != QFileDevice::NoError) {
        const QString why = out.errorString();
        out.cancelWriting();
        return why;
    }
    if (!out.commit())
        return out.errorString();
    return {};
}

} // namespace quarnel
