// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/statistics.h"

#include "base/jsontext.h"
#include "base/units.h"
#include "protocol/powerchannels.h"
#include "recording/recordreader.h"
#include "recording/swapfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Voltage and current channel of each output, in the channel tables' numbers.
constexpr int kOutputs[][2] = {{0, 1}, {2, 3}, {8, 9}, {10, 11}, {12, 13}};
// Records read at once for the edges and for what the summary does not hold yet.
constexpr qint64 kRawChunk = 1 << 16;

// Only these two device kinds carry channel tables; every other kind gets a default ChannelInfo
// from infoOf.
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
    // Keeps every space-separated word but the last.
    return infoOf(header, voltageChannel).name().section(QLatin1Char(' '), 0, -2);
}

// Value position of each recorded channel, as far as the record holds them.
QList<int> recordedChannels(const SwapFileHeader& header, const QList<int>& order)
{
    // mid caps at the list's length, and a negative channel count gives an empty list.
    return order.mid(0, std::max<int>(0, header.channelCount));
}

// Three significant digits without an exponent: a day's energy is thousands
// of watt-hours, a short span's charge a few millionths of an ampere-hour.
QString significant(double value)
{
    // Zero and non-finite values are printed as they are; this also keeps log10 away from zero.
    if (value == 0 || !std::isfinite(value))
        return QString::number(value, 'f', 0);
    // 1234.5 has floor(log10) 3, so 2 - 3 is clamped to 0 decimals and prints "1235". 0.0000045
    // has floor(log10) -6, so it gets 8 decimals and prints "0.00000450".
    const int decimals = std::clamp(2 - int(std::floor(std::log10(std::abs(value)))), 0, 12);
    return QString::number(value, 'f', decimals);
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Records first..last-1 go to summary's way of adding them to totals.
bool addRaw(const RecordReader& reader, qint64 first, qint64 last, const Summary& summary, Summary::Totals& totals)
{
    // A record holds its time followed by its values, which is why each record is handed on from
    // offset 1.
    const int stride = reader.doubles();
    std::vector<double> buffer;
    for (qint64 at = first; at < last;) {
        // Reading in chunks keeps the buffer at no more than kRawChunk records, however long the
        // span is.
        const qint64 count = std::min(kRawChunk, last - at);
        buffer.resize(size_t(count * stride));
        // Fails on the first refused read; totals may already hold the chunks read before it.
        if (!reader.readRecords(at, count, buffer.data()))
            return false;
        for (qint64 r = 0; r < count; ++r)
            summary.addTo(&totals, buffer.data() + r * stride + 1);
        at += count;
    }
    return true;
}

// The usable time of the last record before index end, from index first on;
// NaN when there is none.
double lastUsableBefore(const RecordReader& reader, qint64 first, qint64 end)
{
    // Walks backwards from end - 1 and stops at the first usable time, so the cost grows with the
    // number of unusable records at the tail.
    for (qint64 i = end - 1; i >= first; --i) {
        const double time = reader.timeAt(i);
        if (RecordReader::isUsableTime(time))
            return time;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

// Maps each output's channel numbers to positions in the record. If the order is [0, 1, 8, 9], the
// pairs are {0, 1} and {2, 3}. An output is left out when either of its channels is not recorded
// or when its voltage channel has no name.
QList<Summary::Pair> energyPairs(const SwapFileHeader& header, const QList<int>& channelOrder)
{
    QList<Summary::Pair> pairs;
    if (!isPower(header))
        return pairs;
    const QList<int> channels = recordedChannels(header, channelOrder);
    for (const auto& output : kOutputs) {
        const int voltage = channels.indexOf(output[0]);
        const int current = channels.indexOf(output[1]);
        if (voltage >= 0 && current >= 0 && !infoOf(header, output[0]).name().isEmpty())
            pairs.append({voltage, current});
    }
    return pairs;
}

QList<Summary::Pair> energyPairs(const RecordReader& reader)
{
    return energyPairs(reader.header(), reader.channelOrder());
}

QList<Summary::Pair> energyPairs(const SwapFile& file)
{
    return energyPairs(file.header(), file.channelOrder());
}

bool spanStatistics(const RecordReader& reader, const Summary& summary, double from, double to,
                    SpanStatistics* out, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Without somewhere to put the result, this fails without setting an error text.
    if (!out)
        return false;
    if (!reader.isOpen())
        return fail(RecordReader::errorText(RecordReader::Failure::ReadFailed));
    const SwapFileHeader& header = reader.header();
    const QList<int> channels = recordedChannels(header, reader.channelOrder());
    const int values = reader.values();
    // Each value position must map to a channel, otherwise the channel lookups below would not
    // line up with the values.
    if (channels.size() != values)
        return fail(RecordReader::errorText(RecordReader::Failure::Corrupt));

    // A summary of another shape cannot help; all records are then read.
    const Summary fallback(values, energyPairs(reader));
    // The shape is judged only by the number of values. The fallback holds no records, so every
    // record is then read raw.
    const Summary& sums = summary.values() == values ? summary : fallback;

    qint64 first = 0, last = 0;
    // When from > to, first and last stay 0 and the span is empty. max keeps last from falling
    // below first.
    if (from <= to) {
        first = reader.search(from);
        last = std::max(first, reader.search(to, true));
    }
    // The summary may lag behind a file still being written.
    const qint64 summarised = std::min(sums.recordCount(), last);
    const auto raw = [&](qint64 a, qint64 b, Summary::Totals& totals) { return addRaw(reader, a, b, sums, totals); };
    Summary::Totals totals;
    // The summary covers [first, summarised) and raw records cover [summarised, last). For
    // example, with first 100, last 5000 and 4096 records summarised, the summary covers 100..4096
    // and 4096..5000 is read. With first 4500, the summary's range is empty and 4500..5000 is
    // read. Both halves add into the same totals.
    if (!sums.totals(std::min(first, summarised), summarised, raw, &totals)
        || !raw(std::max(first, summarised), last, totals))
        return fail(RecordReader::errorText(RecordReader::Failure::ReadFailed));

    // Seconds between records, used to turn sums into charge and energy.
    const double period = double(header.period) / Units::kPeriodUnitsPerSecond;
    SpanStatistics result;
    result.records = last - first;
    result.from = from;
    result.to = to;
    if (result.records > 0) {
        // The search ends on usable times; a record just before the end may not have one.
        result.from = reader.timeAt(first);
        result.to = lastUsableBefore(reader, first, last);
        if (!std::isfinite(result.from) || !std::isfinite(result.to))
            return fail(RecordReader::errorText(RecordReader::Failure::ReadFailed));
        result.duration = result.to - result.from;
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
            // The sums are taken around shift, so the shift is added back. Values 12.01 and 12.03
            // with shift 12.01 give sum 0.02 and mean 12.02.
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
        // The sum of u × i over the records, times the period, gives watt-seconds; dividing by
        // 3600 gives Wh.
        s.energyWh = totals.products[size_t(p)] * period / 3600;
        const qint64 count = totals.productCounts[size_t(p)];
        // Averaged only over the records where both voltage and current were finite.
        s.meanPowerW = count > 0 ? totals.products[size_t(p)] / count : 0.0;
        result.pairs.append(s);
    }
    *out = result;
    return true;
}

bool spanStatistics(const SwapFile& file, const Summary& summary, double from, double to,
                    SpanStatistics* out, QString* error)
{
    // A reader of its own, so that it shares no read position with the tab's other readers.
    RecordReader reader;
    if (!reader.open(file.fileName())) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    return spanStatistics(reader, summary, from, to, out, error);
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
    // All labels are built first so that every line can be padded to the widest one.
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
        // Current channels show their charge even when they had no values, in which case it is 0.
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
        // The charge is written only for current channels, as in the text form.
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
    return QString::fromUtf8(compactJson(object));
}
