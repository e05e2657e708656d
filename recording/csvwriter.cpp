// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/csvwriter.h"

#include "base/outputfile.h"
#include "protocol/channelinfo.h"
#include "protocol/powerchannels.h"
#include "recording/swapfile.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 kReadBytes = 4 << 20;
constexpr qint64 kWriteBytes = 4 << 20;

qint64 recordBytes(const SwapFileHeader& header)
{
    return qint64(sizeof(double)) * (header.channelCount + 1);
}

bool readTime(QFile& file, qint64 index, qint64 recordSize, double* time)
{
    if (!file.seek(SwapFile::kBlockSize + index * recordSize))
        return false;
    return file.read(reinterpret_cast<char*>(time), sizeof *time) == qint64(sizeof *time);
}

// The first record whose time has reached the point, for records in time
// order. A time that is not a finite number counts as earlier, so a broken
// record cannot end the search early.
template<typename Reached>
bool search(QFile& file, qint64 count, qint64 recordSize, Reached reached, qint64* index)
{
    qint64 low = 0;
    qint64 high = count;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        double time;
        if (!readTime(file, middle, recordSize, &time))
            return false;
        if (std::isfinite(time) && reached(time))
            high = middle;
        else
            low = middle + 1;
    }
    *index = low;
    return true;
}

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

// Writes out's pending text; false with the reason.
bool flush(QIODevice* out, std::vector<char>& buffer, char*& end, QString* error)
{
    const qint64 size = end - buffer.data();
    errno = 0;
    if (size > 0 && out->write(buffer.data(), size) != size) {
        *error = SwapFile::errorText(SwapFile::WriteFailed) + QStringLiteral(": ") + OutputFile::reason(*out, errno);
        return false;
    }
    end = buffer.data();
    return true;
}

} // namespace

bool CsvWriter::inspect(const QString& path, SwapFile* file, QString* error)
{
    // A short or missing file is told apart before the header is mapped:
    // the window would call either a mapping error.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = SwapFile::errorText(SwapFile::ReadFailed) + QStringLiteral(": ") + probe.errorString();
        return false;
    }
    if (probe.size() < SwapFile::kBlockSize) {
        *error = SwapFile::errorText(SwapFile::CorruptFile);
        return false;
    }
    probe.close();
    int code = 0;
    const QMetaObject::Connection connection =
        QObject::connect(file, &SwapFile::swapFileError, [&code](int reported) {
            if (code == 0)
                code = reported;
        });
    const bool ok = file->inspect(path);
    QObject::disconnect(connection);
    if (!ok)
        *error = SwapFile::errorText(code);
    return ok;
}

QList<CsvWriter::Column> CsvWriter::columns(const SwapFile& file)
{
    const SwapFileHeader& header = file.header();
    const QList<int>& order = file.channelOrder();
    const bool power = header.deviceKind == SwapFileHeader::kPower500 || header.deviceKind == SwapFileHeader::kPower600;
    QList<Column> columns;
    for (int k = 0; k < header.channelCount; ++k) {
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
    SwapFile file;
    return inspect(path, &file, error) && write(file, from, to, out, progress, error);
}

bool CsvWriter::write(const SwapFile& swap, double from, double to, QIODevice* out, const Progress& progress,
                      QString* error)
{
    if (std::isnan(from) || std::isnan(to)) {
        *error = SwapFile::errorText(SwapFile::WrongLength);
        return false;
    }
    const QByteArray header = headerLine(columns(swap));
    errno = 0;
    if (out->write(header) != header.size()) {
        *error = SwapFile::errorText(SwapFile::WriteFailed) + QStringLiteral(": ") + OutputFile::reason(*out, errno);
        return false;
    }

    QFile file(swap.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        *error = SwapFile::errorText(SwapFile::ReadFailed) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const int values = swap.header().channelCount;
    const qint64 recordSize = recordBytes(swap.header());
    const qint64 count = std::max<qint64>(0, (file.size() - SwapFile::kBlockSize) / recordSize);
    qint64 first = 0;
    qint64 end = count;
    if ((from > kFromStart && !search(file, count, recordSize, [from](double t) { return t >= from; }, &first))
        || (to < kToEnd && !search(file, count, recordSize, [to](double t) { return t > to; }, &end))) {
        *error = SwapFile::errorText(SwapFile::ReadFailed) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const qint64 total = std::max<qint64>(0, end - first);
    if (progress && !progress(0, total)) {
        *error = SwapFile::tr("Cancelled");
        return false;
    }
    if (!file.seek(SwapFile::kBlockSize + first * recordSize)) {
        *error = SwapFile::errorText(SwapFile::ReadFailed) + QStringLiteral(": ") + file.errorString();
        return false;
    }

    const qint64 perRead = std::max<qint64>(1, kReadBytes / recordSize);
    std::vector<double> records(size_t(perRead * (values + 1)));
    const qint64 lineChars = qint64(values + 1) * (kMaxNumberChars + 1);
    std::vector<char> text(size_t(kWriteBytes + lineChars));
    char* const full = text.data() + kWriteBytes;
    char* at = text.data();

    for (qint64 done = 0; done < total;) {
        const qint64 wanted = std::min(perRead, total - done);
        // The file may have been cut since it was measured: what is read is
        // what there is.
        const qint64 got = file.read(reinterpret_cast<char*>(records.data()), wanted * recordSize);
        if (got < recordSize) {
            *error = SwapFile::errorText(SwapFile::ReadFailed) + QStringLiteral(": ") + file.errorString();
            return false;
        }
        const qint64 read = got / recordSize;
        const double* record = records.data();
        for (qint64 i = 0; i < read; ++i, record += values + 1) {
            const double time = record[0];
            // A broken time, or one out of order in a damaged file.
            if (!std::isfinite(time) || time < from || time > to)
                continue;
            at = appendNumber(at, time);
            for (int k = 1; k <= values; ++k) {
                *at++ = ',';
                at = appendNumber(at, record[k]);
            }
            *at++ = '\n';
            if (at >= full && !flush(out, text, at, error))
                return false;
        }
        done += read;
        if (progress && !progress(done, total)) {
            *error = SwapFile::tr("Cancelled");
            return false;
        }
        if (read < wanted)
            break;
    }
    return flush(out, text, at, error);
}
