// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/samplecounter.h"

#include <algorithm>

quint64 SampleCounter::index(quint64 counter, int count)
{
    // Hours of samples cannot go missing between two packets a moment apart:
    // such a counter is taken for corrupt, unless the next packet carries on
    // from it, which makes the gap real (a long stall lost reports).
    const bool farAhead = m_started && m_largestGap > 0 && counter > m_last && m_base + counter > m_next + m_largestGap;
    if (farAhead && !(m_suspect && counter == m_suspectEnd)) {
        ++m_glitches;
        m_suspect = true;
        m_suspectEnd = counter + quint64(count);
        const quint64 first = m_next;
        m_next += quint64(count);
        return first;
    }
    if (farAhead)
        --m_glitches;
    m_suspect = false;
    if (counter < m_last) {
        // A counter that went past its 24 bits continues the time line; one
        // the unit restarted continues it from where the last packet ended.
        const bool wrapped = (m_last + quint64(count)) % kCounterRange == counter;
        m_base += wrapped ? kCounterRange : m_last + quint64(count);
    }
    m_last = counter;
    const quint64 first = m_base + counter;
    if (m_started && first > m_next)
        m_lost += first - m_next;
    m_started = true;
    m_next = std::max(m_next, first + quint64(count));
    return first;
}
