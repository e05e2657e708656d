// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/journal.h"

#include <chrono>

namespace sim {

Journal::~Journal()
{
    // The file may be null after an empty path or a failed fopen.
    if (m_trace)
        std::fclose(m_trace);
}

void Journal::setTraceFile(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (m_trace)
        std::fclose(m_trace);
    // Append mode keeps earlier runs. An empty path turns tracing off, and a failed fopen leaves
    // it off without any report.
    m_trace = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Journal::setTraceTimes(bool on)
{
    std::lock_guard lock(m_mutex);
    m_traceTimes = on;
}

void Journal::recordSent(uint32_t index, int sets)
{
    std::lock_guard lock(m_mutex);
    // Records are traced only with times on, so untimed traces hold only events and writes.
    if (m_traceTimes)
        traceLine("sent ", "record index=" + std::to_string(index) + " sets=" + std::to_string(sets));
}

void Journal::event(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    // At the limit the oldest event goes first, so the deque never exceeds kEventLimit. Events are
    // stored even with no trace file.
    if (m_events.size() == kEventLimit)
        m_events.pop_front();
    m_events.push_back(text);
    traceLine("event ", text);
}

void Journal::hostWrite(const std::string& description)
{
    std::lock_guard lock(m_mutex);
    traceLine("write ", description);
}

std::vector<std::string> Journal::events() const
{
    std::lock_guard lock(m_mutex);
    // A copy is returned under the lock, so callers can iterate while events keep arriving.
    return {m_events.begin(), m_events.end()};
}

void Journal::clearEvents()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

// Flushed at once: scripts watch the file while the process runs.
void Journal::traceLine(const char* prefix, const std::string& text)
{
    // Every caller already holds m_mutex, so lines from different threads never interleave.
    if (!m_trace)
        return;
    std::fputs(prefix, m_trace);
    std::fputs(text.c_str(), m_trace);
    if (m_traceTimes) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(m_trace, " @%lld", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    }
    std::fputc('\n', m_trace);
    std::fflush(m_trace);
}

} // namespace sim
