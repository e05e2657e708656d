// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/statistics.h"

#include "base/units.h"
#include "protocol/powerchannels.h"
#include "recording/swapfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

// Voltage and current channel of each output, in the channel tables' numbers.
constexpr int kOutputs[][2] = {{0, 1}, {2, 3}, {8, 9}, {10, 11}, {12, 13}};
// Records read at once for the edges and for what the summary does not hold yet.
constexpr qint64 kRawChunk = 1 << 16;

bool isPower(const SwapFileHeader& header)
{
    return header.deviceKind == SwapFileHeader::kPower500 || header.deviceKind == SwapFileHeader::kPower600;
}

ChannelInfo infoOf(const SwapFileHeader& header, int channel)
{
    return isPower(header) ? powerChannelInfo(header.deviceKind == SwapFileHeader::kPower600, channel) : ChannelInfo();
}

// "13.8V Voltage" names the output "13.8V".
QString outputName(const SwapFileHeader& header, int voltageChannel)
{
    return infoOf(header, voltageChannel).name().section(QLatin1Char(' '), 0, -2);
}

// Value position of each recorded channel, as far as the record holds them.
QList<int> recordedChannels(const SwapFile& file)
{
    return file.channelOrder().mid(0, std::max<int>(0, file.header().channelCount));
}

// Three significant digits without an exponent: a day's energy is thousands
// of watt-hours, a short span's charge a few millionths of an ampere-hour.
QString significant(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QString::number(value, 'f', 0);
    const int decimals = std::clamp(2 - int(std::floor(std::log10(std::abs(value)))), 0, 12);
    return QString::number(value, 'f', decimals);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The record times of an open recording file, read one at a time.
class RecordReader
{
public:
    RecordReader(int handle, int values)
        : m_handle(handle)
        , m_stride(values + 1)
    {
    }

    bool time(qint64 index, double* time) const
    {
        return ::pread(m_handle, time, sizeof(double), offset(index)) == ssize_t(sizeof(double));
    }

    // Records first..last-1 go to summary's way of adding them to totals.
    bool add(qint64 first, qint64 last, const Summary& summary, Summary::Totals& totals)
    {
        for (qint64 at = first; at < last;) {
            const qint64 count = std::min(kRawChunk, last - at);
            const size_t bytes = size_t(count * m_stride) * sizeof(double);
            m_buffer.resize(size_t(count * m_stride));
            if (::pread(m_handle, m_buffer.data(), bytes, offset(at)) != ssize_t(bytes))
                return false;
            for (qint64 r = 0; r < count; ++r)
                summary.addTo(&totals, m_buffer.data() + r * m_stride + 1);
            at += count;
        }
        return true;
    }

    // The first record whose time is not below t, or above t when after.
    bool search(double t, bool after, qint64 count, qint64* index) const
    {
        qint64 low = 0, high = count;
        while (low < high) {
            const qint64 middle = low + (high - low) / 2;
            double time;
            if (!this->time(middle, &time))
                return false;
            if (after ? time <= t : time < t)
                low = middle + 1;
            else
                high = middle;
        }
        *index = low;
        return true;
    }

private:
    off_t offset(qint64 index) const
    {
        return off_t(SwapFile::kBlockSize + index * m_stride * qint64(sizeof(double)));
    }

    int m_handle;
    qint64 m_stride;
    std::vector<double> m_buffer;
};

} // namespace

QList<Summary::Pair> energyPairs(const SwapFile& file)
{
    QList<Summary::Pair> pairs;
    if (!isPower(file.header()))
        return pairs;
    const QList<int> channels = recordedChannels(file);
    for (const auto& output : kOutputs) {
        const int voltage = channels.indexOf(output[0]);
        const int current = channels.indexOf(output[1]);
        if (voltage >= 0 && current >= 0 && !infoOf(file.header(), output[0]).name().isEmpty())
            pairs.append({voltage, current});
    }
    return pairs;
}

bool spanStatistics(const SwapFile& file, const Summary& summary, double from, double to,
                    SpanStatistics* out, QString* error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = SwapFile::errorText(code);
        return false;
    };
    if (!out)
        return false;
    const SwapFileHeader& header = file.header();
    const QList<int> channels = recordedChannels(file);
    const int values = header.channelCount;
    if (values < 1 || channels.size() != values || header.period <= 0)
        return fail(SwapFile::CorruptFile);
    QFile data(file.fileName());
    if (!data.open(QIODevice::ReadOnly))
        return fail(SwapFile::ReadFailed);
    const qint64 recordBytes = (values + 1) * qint64(sizeof(double));
    const qint64 records = std::max<qint64>(0, (data.size() - SwapFile::kBlockSize) / recordBytes);

    // A summary of another shape cannot help; all records are then read.
    const Summary fallback(values, energyPairs(file));
    const Summary& sums = summary.values() == values ? summary : fallback;

    RecordReader reader(data.handle(), values);
    qint64 first = 0, last = 0;
    if (from <= to && (!reader.search(from, false, records, &first) || !reader.search(to, true, records, &last)))
        return fail(SwapFile::ReadFailed);
    last = std::max(first, last);

    // The summary may lag behind a file still being written.
    const qint64 summarised = std::min(sums.recordCount(), records);
    const auto raw = [&](qint64 a, qint64 b, Summary::Totals& totals) { return reader.add(a, b, sums, totals); };
    Summary::Totals totals;
    if (!sums.totals(std::min(first, summarised), std::min(last, summarised), raw, &totals)
        || !raw(std::max(first, summarised), std::max(last, summarised), totals))
        return fail(SwapFile::ReadFailed);

    const double period = double(header.period) / Units::kPeriodUnitsPerSecond;
    SpanStatistics result;
    result.records = last - first;
    result.from = from;
    result.to = to;
    if (result.records > 0) {
        if (!reader.time(first, &result.from) || !reader.time(last - 1, &result.to))
            return fail(SwapFile::ReadFailed);
        result.duration = result.to - result.from + period;
    }
    for (int k = 0; k < values; ++k) {
        const ChannelInfo info = infoOf(header, channels[k]);
        const Summary::Bucket& b = totals.channels[size_t(k)];
        ChannelStatistics c;
        c.channel = channels[k];
        c.name = info.name();
        // The recording's own scale: a Fahrenheit run's temperatures are in °F.
        c.unit = info.unit() == QLatin1String("C") ? (header.temperatureScale == 1 ? QStringLiteral("°F") : QStringLiteral("°C"))
                                                   : info.unit();
        c.isCurrent = c.unit == QLatin1String("A");
        c.count = b.count;
        if (b.count > 0) {
            const double shift = totals.shifts[size_t(k)];
            c.min = b.min;
            c.max = b.max;
            c.mean = shift + b.sum / b.count;
            // Rounding can still leave a tiny negative variance.
            c.standardDeviation = std::sqrt(std::max(0.0, (b.sumSquares - b.sum * b.sum / b.count) / b.count));
            if (c.isCurrent)
                c.chargeAh = (b.sum + shift * b.count) * period / 3600;
        }
        result.channels.append(c);
    }
    for (int p = 0; p < sums.pairs().size(); ++p) {
        const Summary::Pair& pair = sums.pairs()[p];
        PairStatistics s;
        s.voltageChannel = channels[pair.voltage];
        s.currentChannel = channels[pair.current];
        s.name = outputName(header, s.voltageChannel);
        s.energyWh = totals.products[size_t(p)] * period / 3600;
        const qint64 count = totals.productCounts[size_t(p)];
        s.meanPowerW = count > 0 ? totals.products[size_t(p)] / count : 0.0;
        result.pairs.append(s);
    }
    *out = result;
    return true;
}

QString SpanStatistics::toText() const
{
    if (records == 0)
        return tr("Span: %1 s – %2 s: no records").arg(fixed(from, 3), fixed(to, 3));
    QStringList lines;
    lines << tr("Span: %1 s – %2 s (%3 s, %4 records)")
                 .arg(fixed(from, 3), fixed(to, 3), fixed(duration, 3))
                 .arg(records);

    QStringList labels;
    int width = 0;
    for (const ChannelStatistics& c : channels) {
        // Logger recordings carry no channel names.
        labels << (c.name.isEmpty() ? QStringLiteral("#%1:").arg(c.channel)
                                    : QStringLiteral("#%1 %2:").arg(c.channel).arg(QCoreApplication::translate(
                                          "ChannelInfo", c.name.toUtf8().constData())));
        width = std::max(width, int(labels.last().size()));
    }
    for (int i = 0; i < channels.size(); ++i) {
        const ChannelStatistics& c = channels[i];
        QString line = labels[i].leftJustified(width) + QLatin1Char(' ');
        if (c.count == 0) {
            line += tr("no values");
        } else {
            line += tr("min %1 %5, max %2 %5, mean %3 %5, sd %4 %5")
                        .arg(fixed(c.min, 4), fixed(c.max, 4), fixed(c.mean, 4), fixed(c.standardDeviation, 4), c.unit);
        }
        if (c.isCurrent)
            line += tr(", charge %1 Ah").arg(significant(c.chargeAh));
        lines << line;
    }
    for (const PairStatistics& p : pairs) {
        lines << tr("%1 output: energy %2 Wh, mean power %3 W")
                     .arg(p.name, significant(p.energyWh), significant(p.meanPowerW));
    }
    return lines.join(QLatin1Char('\n'));
}

QString SpanStatistics::toJson() const
{
    QJsonArray channelArray;
    for (const ChannelStatistics& c : channels) {
        QJsonObject o{
            {QStringLiteral("channel"), c.channel},
            {QStringLiteral("name"), c.name},
            {QStringLiteral("unit"), c.unit},
            {QStringLiteral("count"), c.count},
        };
        // JSON has no number for the extremes of nothing.
        if (c.count > 0) {
            o.insert(QStringLiteral("min"), c.min);
            o.insert(QStringLiteral("max"), c.max);
            o.insert(QStringLiteral("mean"), c.mean);
            o.insert(QStringLiteral("sd"), c.standardDeviation);
        }
        if (c.isCurrent)
            o.insert(QStringLiteral("charge_ah"), c.chargeAh);
        channelArray.append(o);
    }
    QJsonArray pairArray;
    for (const PairStatistics& p : pairs) {
        pairArray.append(QJsonObject{
            {QStringLiteral("name"), p.name},
            {QStringLiteral("energy_wh"), p.energyWh},
            {QStringLiteral("mean_power_w"), p.meanPowerW},
        });
    }
    const QJsonObject object{
        {QStringLiteral("from_s"), from},
        {QStringLiteral("to_s"), to},
        {QStringLiteral("duration_s"), duration},
        {QStringLiteral("records"), records},
        {QStringLiteral("channels"), channelArray},
        {QStringLiteral("pairs"), pairArray},
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
