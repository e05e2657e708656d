// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/samplecounter.h"

namespace {
quint64 distance(quint64 from, quint64 to)
{
    return (to + SampleCounter::kCounterRange - from) % SampleCounter::kCounterRange;
}
} // namespace

void SampleCounter::accept(quint64 counter, int count)
{
    m_lastCounter = counter;
    m_lastCount = count;
    m_next += quint64(count);
}

// A jump the next packet confirmed. Forward: the samples in between are
// lost and the packet goes at its own counter's time. Backward: the unit
// started counting again, and the run goes on where it was.
quint64 SampleCounter::placeJump(quint64 counter)
{
    const quint64 ahead = distance(expected(), counter);
    if (ahead < kCounterRange / 2) {
        m_lost += ahead;
        m_next += ahead;
    }
    return m_next;
}

SampleCounter::Placements SampleCounter::take(quint64 counter, int count)
{
    Placements placed;
    counter %= kCounterRange;
    if (!m_started) {
        m_started = true;
        m_next = counter; // the run's time is the unit's counter from its start
        placed.append({1, m_next});
        accept(counter, count);
        return placed;
    }
    if (m_holding) {
        m_holding = false;
        const quint64 afterHeld = (m_heldCounter + quint64(m_heldCount)) % kCounterRange;
        const quint64 lineGoesOn = (expected() + quint64(m_heldCount)) % kCounterRange;
        if (counter == afterHeld && counter != lineGoesOn) {
            placed.append({0, placeJump(m_heldCounter)});
            accept(m_heldCounter, m_heldCount);
        } else {
            // The old line goes on, or nothing tells: the held packet's
            // counter was garbled, its samples continue the line.
            ++m_glitches;
            placed.append({0, m_next});
            accept(expected(), m_heldCount);
        }
    }
    if (counter == m_lastCounter && count == m_lastCount && placed.isEmpty()) {
        ++m_repeats;
        return placed;
    }
    if (counter != expected()) {
        m_holding = true;
        m_heldCounter = counter;
        m_heldCount = count;
        return placed;
    }
    placed.append({1, m_next});
    accept(counter, count);
    return placed;
}

SampleCounter::Placements SampleCounter::flush()
{
    Placements placed;
    if (m_holding) {
        m_holding = false;
        ++m_glitches;
        placed.append({0, m_next});
        accept(expected(), m_heldCount);
    }
    return placed;
}
