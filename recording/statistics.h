// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/summary.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

class RecordReader;
class SwapFile;
struct SwapFileHeader;

// Statistics of a span of a recording, exact over its raw records.
struct ChannelStatistics
{
    int channel = -1;          // channel number
    QString name;              // as the channel table names it
    QString unit;
    qint64 count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double standardDeviation = 0;
    bool isCurrent = false;
    double chargeAh = 0;       // current channels only
};

struct PairStatistics
{
    QString name;              // "13.8V", "USB1", ...
    int voltageChannel = -1;
    int currentChannel = -1;
    double energyWh = 0;
    double meanPowerW = 0;
};

struct SpanStatistics
{
    Q_DECLARE_TR_FUNCTIONS(SpanStatistics)

public:
    double from = 0;           // first and last record time in the span, seconds
    double to = 0;
    double duration = 0;       // to - from
    qint64 records = 0;
    QList<ChannelStatistics> channels;
    QList<PairStatistics> pairs;

    // Plain text, one line per item, as copied to the clipboard and printed
    // by the command line; a span without records says so in one line.
    QString toText() const;
    QString toJson() const;
};

// The voltage/current pairs of a recording's value positions, for Summary.
QList<Summary::Pair> energyPairs(const SwapFileHeader& header, const QList<int>& channelOrder);
QList<Summary::Pair> energyPairs(const RecordReader& reader);
QList<Summary::Pair> energyPairs(const SwapFile& file);

// Statistics of the records with from <= time <= to of an open recording,
// using summary for whole buckets and the file's raw records for the edges
// and for what the summary does not hold yet. False with error when the
// file cannot be read.
bool spanStatistics(const RecordReader& reader, const Summary& summary, double from, double to,
                    SpanStatistics* out, QString* error);
// The same for a tab's file, read through a reader of its own.
bool spanStatistics(const SwapFile& file, const Summary& summary, double from, double to,
                    SpanStatistics* out, QString* error);
