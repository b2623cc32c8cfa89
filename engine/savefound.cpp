// SPDX-License-Identifier: MIT
#include "savefound.h"

#include "fieldfilter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <sys/stat.h>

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
    SaveWriter(const Catalogue& catalogue, const Catalogue* removed, QSaveFile& out,
               SaveControl* control)
        : m_catalogue(catalogue), m_removed(removed), m_out(out), m_control(control) {}

    // Whether to go on after another record: every few thousand, the count is told and a
    // stop is looked for.
    [[nodiscard]] bool goOn(std::size_t done) {
        if (!m_control || done % 4096)
            return true;
        m_control->written.store(done, std::memory_order_relaxed);
        return !m_control->stop.load(std::memory_order_relaxed);
    }
    [[nodiscard]] bool stopped() const { return m_control && m_control->stop.load(); }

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
        for (std::size_t i = 0; i < rows.size() && goOn(i); ++i) {
            if (qsizetype(rows[i]) < m_catalogue.size())
                add(m_catalogue.rawLine(qsizetype(rows[i])));
            else if (m_removed)
                addRemoved(m_removed->rawLine(qsizetype(rows[i]) - m_catalogue.size()));
            add(end);
        }
    }

    // RFC 4180 in UTF-8: the header's six fields, then each record's; for spreadsheets
    // after a byte-order mark.
    void csvLines(const RowList& rows, bool byteOrderMark) {
        if (byteOrderMark)
            m_buffer += "\xEF\xBB\xBF";
        QStringList header = m_catalogue.decode(m_catalogue.rawHeader()).split(u'\t');
        while (header.size() < FieldCount)
            header << QString();
        QByteArray line;
        for (int f = 0; f < FieldCount; ++f)
            line += (f ? "," : "") + csvField(header[f]);
        add(line + "\r\n");
        for (std::size_t i = 0; i < rows.size() && goOn(i); ++i) {
            const auto row = qsizetype(rows[i]);
            if (row >= m_catalogue.size() && !m_removed)
                continue;
            const Record r = row < m_catalogue.size() ? m_catalogue.record(row)
                                                      : m_removed->record(row - m_catalogue.size());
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
    // A removed record's line, held in UTF-8, in the catalogue's own encoding; a character
    // Windows-1252 has not becomes "?", as an encoder that cannot write it does.
    void addRemoved(QByteArrayView utf8) {
        if (m_catalogue.storesUtf8() || isAscii(utf8)) {
            add(utf8);
            return;
        }
        const QString text = QString::fromUtf8(utf8);
        if (const std::optional<QByteArray> bytes = m_catalogue.encode(text)) {
            add(*bytes);
            return;
        }
        for (const QChar c : text)
            add(m_catalogue.encode(QStringView(&c, 1)).value_or(QByteArray("?")));
    }

    void add(QByteArrayView bytes) {
        if (m_encoder)
            m_buffer += (*m_encoder)(QString::fromUtf8(bytes));
        else
            m_buffer.append(bytes.data(), bytes.size());
        if (m_buffer.size() >= (1 << 20))
            flush();
    }

    const Catalogue& m_catalogue;
    const Catalogue* m_removed;
    QSaveFile& m_out;
    SaveControl* m_control;
    std::optional<QStringEncoder> m_encoder;
    QByteArray m_buffer;
};

} // namespace

SaveRefusal saveRefusal(const QString& path, const QByteArray& protect) {
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return SaveRefusal::None; // a new file (or one the write will say it cannot make)
    if (!S_ISREG(target.st_mode))
        return SaveRefusal::NotARegularFile;
    if (!protect.isEmpty() && sameFile(QFile::encodeName(path), protect))
        return SaveRefusal::IsTheCatalogue;
    return SaveRefusal::None;
}

QString refusalText(SaveRefusal refusal) {
    switch (refusal) {
    case SaveRefusal::None:
        break;
    case SaveRefusal::IsTheCatalogue:
        return QCoreApplication::translate("quarnel::SaveFound",
                                           "it is the catalogue the records were found in");
    case SaveRefusal::NotARegularFile:
        return QCoreApplication::translate(
            "quarnel::SaveFound",
            "it is not a regular file (a named pipe, a device or a socket), and is not replaced");
    }
    return {};
}

QString saveRecords(const Catalogue& catalogue, const RowList& rows, SaveFormat format,
                    const QString& path, SaveControl* control, const Catalogue* removed,
                    const QByteArray& protect) {
    if (const SaveRefusal refused = saveRefusal(path, protect); refused != SaveRefusal::None)
        return refusalText(refused);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    SaveWriter writer(catalogue, removed, out, control);
    if (format == SaveFormat::Catalogue)
        writer.catalogueLines(rows);
    else
        writer.csvLines(rows, format == SaveFormat::CsvForSpreadsheets);
    if (writer.stopped()) {
        out.cancelWriting(); // nothing of it is left
        return {};
    }
    writer.flush();
    if (control)
        control->written.store(rows.size());
    if (out.error() != QFileDevice::NoError) {
        const QString why = out.errorString();
        out.cancelWriting();
        return why;
    }
    // What path names may have changed while the records were written.
    if (const SaveRefusal refused = saveRefusal(path, protect); refused != SaveRefusal::None) {
        out.cancelWriting();
        return refusalText(refused);
    }
    if (!out.commit())
        return out.errorString();
    return {};
}

SaveTarget saveTarget(const QString& typed, SaveFormat chosen) {
    const QFileInfo info(typed);
    const QString extension = info.suffix().toLower();
    const bool csvChosen = chosen != SaveFormat::Catalogue;
    if (extension == u"csv")
        return {typed, csvChosen ? chosen : SaveFormat::Csv};
    if (extension == u"txt" || extension == u"tsv")
        return {typed, SaveFormat::Catalogue};
    if (!extension.isEmpty() || info.fileName().isEmpty())
        return {typed, chosen};
    return {typed + (csvChosen ? QStringLiteral(".csv") : QStringLiteral(".txt")), chosen};
}

bool sameFile(const QByteArray& a, const QByteArray& b) {
    struct stat x {
    }, y{};
    return ::stat(a.constData(), &x) == 0 && ::stat(b.constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

} // namespace quarnel
