// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVarLengthArray>
#include <QtGlobal>

// Turns the unit's 24-bit sample counter into an index in the run, and
// counts the samples that never arrived.
//
// A counter that does not continue the one before is either corrupt (one
// garbled packet) or a real jump (reports lost, a restart of the unit).
// Only the next packet can tell: it carries on the old line or the new one.
// So such a packet is held back, and placed once the next one has decided;
// its samples are never dropped either way.
class SampleCounter
{
public:
    static constexpr quint64 kCounterRange = quint64(1) << 24;

    // Where a packet's samples go: packet 0 is the one held back before,
    // 1 the one just taken.
    struct Placement
    {
        int packet;
        quint64 first; // run index of its first sample
    };
    using Placements = QVarLengthArray<Placement, 2>;

    // Takes a packet's counter and sample count. The result places the
    // packet held before, this one, both or neither; this one is held
    // (isHolding()) or, when it repeats the last packet, dropped.
    Placements take(quint64 counter, int count);
    // At the end of the run: places a packet still held, continuing the line.
    Placements flush();
    bool isHolding() const { return m_holding; }

    // Samples skipped by the counter since the run began.
    quint64 lost() const { return m_lost; }
    // Packets whose counter was taken for corrupt.
    quint64 glitches() const { return m_glitches; }
    // Packets dropped because they repeated the one before.
    quint64 repeats() const { return m_repeats; }

private:
    quint64 expected() const { return (m_lastCounter + quint64(m_lastCount)) % kCounterRange; }
    quint64 placeJump(quint64 counter);
    void accept(quint64 counter, int count);

    bool m_started = false;
    quint64 m_next = 0; // run index the next sample on the line gets
    quint64 m_lastCounter = 0;
    int m_lastCount = 0;
    bool m_holding = false;
    quint64 m_heldCounter = 0;
    int m_heldCount = 0;
    quint64 m_lost = 0;
    quint64 m_glitches = 0;
    quint64 m_repeats = 0;
};
