// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Turns the unit's 24-bit sample counter into an index in the run, and
// counts the samples that never arrived.
class SampleCounter
{
public:
    static constexpr quint64 kCounterRange = quint64(1) << 24;

    // Index of a packet's first sample; count is the packet's sample count.
    quint64 index(quint64 counter, int count);
    // Samples skipped by the counter since the run began.
    quint64 lost() const { return m_lost; }
    // A counter further ahead than this many samples is a corrupt one, not
    // samples lost: its packet continues the time line. 0: no limit.
    void setLargestGap(quint64 samples) { m_largestGap = samples; }
    // Packets whose counter was taken for corrupt.
    quint64 glitches() const { return m_glitches; }

private:
    quint64 m_base = 0;
    quint64 m_last = 0;
    quint64 m_next = 0; // index the next packet should start at
    bool m_started = false;
    quint64 m_lost = 0;
    quint64 m_largestGap = 0;
    quint64 m_glitches = 0;
    bool m_suspect = false;   // the last packet's counter was taken for corrupt
    quint64 m_suspectEnd = 0; // where that counter says the next packet starts
};
