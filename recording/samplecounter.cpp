// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/samplecounter.h"

#include <algorithm>

quint64 SampleCounter::index(quint64 counter, int count)
{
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
