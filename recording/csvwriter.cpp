// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/csvwriter.h"

#include "base/outputfile.h"
#include "protocol/channelinfo.h"
#include "protocol/powerchannels.h"
#include "recording/markers.h"
#include "recording/recordreader.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 kWriteBytes = 4 << 20;

QByteArray quoted(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r'))
        bytes = '"' + bytes.replace('"', "\"\"") + '"';
    return bytes;
}

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
constexpr int kMaxDecimals = 6;

char* appendDigits(char* at, quint64 value, int minDigits)
{
    char digits[20];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || count < minDigits);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

// A unit's readings are short decimals such as 13.812, and the general
// shortest conversion is several times slower than finding their digits
// here. In this range plain notation is never longer than exponent
// notation, so the text is the one the general conversion would give;
// nullptr when the value is not such a decimal.
char* appendShortDecimal(char* at, double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-3 && magnitude < 1e5))
        return nullptr;
    for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
        const double scaled = std::round(magnitude * kPowersOfTen[decimals]);
        // Both operands are exact, so the division reads the decimal back
        // as a parser would.
        if (scaled / kPowersOfTen[decimals] != magnitude)
            continue;
        const auto digits = quint64(scaled);
        const auto unit = quint64(kPowersOfTen[decimals]);
        if (value < 0)
            *at++ = '-';
        at = appendDigits(at, digits / unit, 1);
        if (decimals > 0) {
            *at++ = '.';
            at = appendDigits(at, digits % unit, decimals);
        }
        return at;
    }
    return nullptr;
}

// The system's reason, never Qt's "Unknown error" after a short write.
QString writeError(const QIODevice* out, int savedErrno)
{
    return QCoreApplication::translate("SwapFile", "Failed to write to file") + QStringLiteral(": ")
           + OutputFile::reason(*out, savedErrno);
}

// Formats the records it is handed into text, written to out a few
// megabytes at a time. A failed write is kept until the read asks how far
// it got, and stops it there.
class CsvSink : public RecordSink
{
public:
    CsvSink(QIODevice* out, int values)
        : m_out(out)
        , m_text(size_t(kWriteBytes + qint64(values + 1) * (CsvWriter::kMaxNumberChars + 1)))
        , m_full(m_text.data() + kWriteBytes)
        , m_at(m_text.data())
    {
    }

    void addRecord(double time, const double* values, int count) override
    {
        if (m_failed)
            return;
        m_at = CsvWriter::appendNumber(m_at, time);
        for (int k = 0; k < count; ++k) {
            *m_at++ = ',';
            m_at = CsvWriter::appendNumber(m_at, values[k]);
        }
        if (m_markers)
            appendMarkers(time);
        *m_at++ = '\n';
        if (m_at >= m_full)
            flush();
    }

    // Markers go on the first record at or after their time; none before from.
    void setMarkers(const MarkerList* markers, double from)
    {
        m_markers = markers;
        while (m_nextMarker < markers->count() && markers->at(m_nextMarker).time < from - kMarkerSlack)
            ++m_nextMarker;
    }

    bool flush()
    {
        const qint64 size = m_at - m_text.data();
        errno = 0;
        if (!m_failed && size > 0 && m_out->write(m_text.data(), size) != size) {
            m_failed = true;
            m_errno = errno;
        }
        m_at = m_text.data();
        return !m_failed;
    }

    bool failed() const { return m_failed; }
    int failedErrno() const { return m_errno; }

private:
    // Times of markers and records are both index / rate, but reckoned apart.
    static constexpr double kMarkerSlack = 1e-9;

    void appendMarkers(double time)
    {
        *m_at++ = ',';
        QStringList texts;
        while (m_nextMarker < m_markers->count() && m_markers->at(m_nextMarker).time <= time + kMarkerSlack)
            texts << m_markers->at(m_nextMarker++).text;
        if (texts.isEmpty())
            return;
        const QByteArray field = quoted(texts.join(QStringLiteral("; ")));
        if (!flush())
            return;
        errno = 0;
        if (m_out->write(field) != field.size()) {
            m_failed = true;
            m_errno = errno;
        }
    }

    const MarkerList* m_markers = nullptr;
    int m_nextMarker = 0;
    QIODevice* m_out;
    std::vector<char> m_text;
    char* m_full;
    char* m_at;
    bool m_failed = false;
    int m_errno = 0;
};

} // namespace

QList<CsvWriter::Column> CsvWriter::columns(const RecordReader& reader)
{
    const SwapFileHeader& header = reader.header();
    const QList<int>& order = reader.channelOrder();
    const bool power = header.deviceKind == SwapFileHeader::kPower500 || header.deviceKind == SwapFileHeader::kPower600;
    QList<Column> columns;
    for (int k = 0; k < reader.values(); ++k) {
        Column column;
        if (k < order.size())
            column.channel = order.at(k);
        if (power && column.channel >= 0) {
            const ChannelInfo info = powerChannelInfo(header.deviceKind == SwapFileHeader::kPower600, column.channel);
            column.name = info.name();
            column.unit = info.unit();
            // Temperatures are stored in the scale the run was made in.
            if (column.unit == QLatin1String("C") && header.temperatureScale == 1)
                column.unit = QStringLiteral("F");
        }
        // A logger describes its channels itself, and that description is
        // not in the file.
        if (column.name.isEmpty())
            column.name = column.channel >= 0 ? QStringLiteral("Channel %1").arg(column.channel)
                                              : QStringLiteral("Value %1").arg(k + 1);
        columns.append(column);
    }
    return columns;
}

QByteArray CsvWriter::headerLine(const QList<Column>& columns)
{
    QByteArray line("time_s");
    for (const Column& column : columns) {
        line += ',';
        line += quoted(column.unit.isEmpty() ? column.name
                                             : QStringLiteral("%1 [%2]").arg(column.name, column.unit));
    }
    line += '\n';
    return line;
}

char* CsvWriter::appendNumber(char* at, double value)
{
    if (std::isnan(value)) {
        std::memcpy(at, "nan", 3);
        return at + 3;
    }
    if (value == 0) {
        if (std::signbit(value))
            *at++ = '-';
        *at++ = '0';
        return at;
    }
    if (char* end = appendShortDecimal(at, value))
        return end;
    // Shortest round-trip text, always in the C locale; infinities come out
    // as "inf" and "-inf".
    return std::to_chars(at, at + kMaxNumberChars, value).ptr;
}

bool CsvWriter::write(const QString& path, double from, double to, QIODevice* out, const Progress& progress,
                      QString* error)
{
    RecordReader reader;
    if (!reader.open(path)) {
        *error = reader.errorString();
        return false;
    }
    return write(reader, from, to, out, progress, error);
}

bool CsvWriter::write(const RecordReader& reader, double from, double to, QIODevice* out, const Progress& progress,
                      QString* error, const MarkerList* markers)
{
    if (std::isnan(from) || std::isnan(to)) {
        *error = QCoreApplication::translate("SwapFile", "Wrong read length");
        return false;
    }
    QByteArray header = headerLine(columns(reader));
    if (markers)
        header.insert(header.size() - 1, ",marker");
    errno = 0;
    if (out->write(header) != header.size()) {
        *error = writeError(out, errno);
        return false;
    }
    CsvSink sink(out, reader.values());
    if (markers)
        sink.setMarkers(markers, from);
    // A failed write stops the read at its next step.
    const Progress carryOn = [&](qint64 done, qint64 total) {
        return !sink.failed() && (!progress || progress(done, total));
    };
    const bool read = reader.read(from, to, sink, carryOn);
    if (!sink.flush()) {
        *error = writeError(out, sink.failedErrno());
        return false;
    }
    if (!read) {
        *error = reader.errorString();
        return false;
    }
    return true;
}
