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

namespace {

// The bytes of a save, gathered and written in large pieces.
class SaveWriter {
public:
    SaveWriter(const Catalogue& catalogue, QSaveFile& out) : m_catalogue(catalogue), m_out(out) {}

    // As the open catalogue: its header line, encoding and line ends, each line's bytes. The
    // store holds a UTF-16 file as UTF-8: written back in its own encoding, mark first.
    void catalogueLines(const RowList& rows) {
        const Encoding encoding = m_catalogue.encoding();
        if (encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE)
            m_encoder.emplace(encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE
                                                            : QStringEncoder::Utf16BE,
                              QStringEncoder::Flag::WriteBom);
        else if (m_catalogue.hadByteOrderMark())
            m_buffer += "\xEF\xBB\xBF"; // as the file had it
        const QByteArrayView end =
            m_catalogue.lineEnds() == LineEnds::LF ? QByteArrayView("\n") : QByteArrayView("\r\n");
        add(m_catalogue.rawHeader());
        add(end);
        for (const quint32 row : rows) {
            add(m_catalogue.rawLine(qsizetype(row)));
            add(end);
        }
    }

    // RFC 4180 in UTF-8: the header's six fields, then each record's.
    void csvLines(const RowList& rows) {
        QStringList header = m_catalogue.decode(m_catalogue.rawHeader()).split(u'\t');
        while (header.size() < FieldCount)
            header << QString();
        QByteArray line;
        for (int f = 0; f < FieldCount; ++f)
            line += (f ? "," : "") + csvField(header[f]);
        add(line + "\r\n");
        for (const quint32 row : rows) {
            const Record r = m_catalogue.record(qsizetype(row));
            line.resize(0);
            for (int f = 0; f < FieldCount; ++f)
                line += (f ? "," : "") + csvField(r.fields[std::size_t(f)]);
            line += "\r\n";
            add(line);
        }
    }

    void flush() {
        m_out.write(m_buffer);
        m_buffer.resize(0); // keeps its memory: no allocation per piece written
    }

private:
    void add(QByteArrayView bytes) {
        if (m_encoder)
            m_buffer += (*m_encoder)(QString::fromUtf8(bytes));
        else
            m_buffer.append(bytes.data(), bytes.size());
        if (m_buffer.size() >= (1 << 20))
            flush();
    }

    const Catalogue& m_catalogue;
    QSaveFile& m_out;
    std::optional<QStringEncoder> m_encoder;
    QByteArray m_buffer;
};

} // namespace

QString saveRecords(const Catalogue& catalogue, const RowList& rows, SaveFormat format,
                    const QString& path) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    SaveWriter writer(catalogue, out);
    if (format == SaveFormat::Catalogue)
        writer.catalogueLines(rows);
    else
        writer.csvLines(rows);
    writer.flush();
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
