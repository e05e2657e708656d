// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/hidreader.h"

#include <QLoggingCategory>

#include <chrono>

Q_LOGGING_CATEGORY(lcHidReader, "ampora.hid.reader", QtInfoMsg)

namespace {
// How long a read waits before looking at the stop request: bounds the
// time a close waits for the thread.
constexpr int kReadWaitMs = 20;
} // namespace

HidReader::~HidReader()
{
    stop();
}

// Stopping first means a second start never leaves an older thread running. The ring and its
// indices are reset under the mutex, and both flags are cleared, before the new thread exists, so
// it never sees the previous handle's failure or stop request.
void HidReader::start(hid_device* handle)
{
    stop();
    {
        std::lock_guard lock(m_mutex);
        m_ring.resize(kCapacity);
        m_head = 0;
        m_count = 0;
    }
    m_quit = false;
    m_failed = false;
    m_thread = std::thread(&HidReader::run, this, handle);
}

void HidReader::stop()
{
    if (!m_thread.joinable())
        return;
    // The thread sees the request within one kReadWaitMs read (20 ms) and then leaves its loop.
    // Only after the join is the handle free to close.
    m_quit = true;
    m_thread.join();
    std::lock_guard lock(m_mutex);
    // Zeroing the count drops whatever the old handle left queued.
    m_count = 0;
}

void HidReader::run(hid_device* handle)
{
    Report report{};
    while (!m_quit) {
        const int result = hid_read_timeout(handle, report.data(), kReportSize, kReadWaitMs);
        // The failure is set under the mutex and the waiters are woken, so a take waiting in
        // wait_for returns at once instead of running out its timeout.
        if (result < 0) {
            std::lock_guard lock(m_mutex);
            m_failed = true;
            m_readable.notify_all();
            return;
        }
        if (result > 0)
            push(report);
    }
}

void HidReader::push(const Report& report)
{
    std::lock_guard lock(m_mutex);
    // With head 5 and count 12000, head becomes 6 and count 11999. The new report then lands at (6
    // + 11999) % 12000 = 5, the slot of the dropped oldest one.
    if (m_count == kCapacity) {
        // The main thread stood still for seconds; keep the newest, as the
        // HID library does.
        m_head = (m_head + 1) % kCapacity;
        --m_count;
        // The post-increment compares the old value, so only the first overflow is logged.
        if (m_overflows++ == 0)
            qCWarning(lcHidReader) << "HidReader: queue full, dropping the oldest reports";
    }
    m_ring[(m_head + m_count) % kCapacity] = report;
    ++m_count;
    m_readable.notify_all();
}

HidReader::Take HidReader::take(Report& report, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // This is also true with no thread running, so a wait never sleeps when nothing can arrive.
    const auto ready = [this] { return m_count > 0 || m_failed || !m_thread.joinable(); };
    if (timeoutMs > 0)
        m_readable.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Reports queued before a failure are still handed out first; Gone comes only once the queue
    // is empty.
    if (m_count == 0)
        return m_failed ? Take::Gone : Take::Empty;
    report = m_ring[m_head];
    m_head = (m_head + 1) % kCapacity;
    --m_count;
    return Take::Report;
}

int HidReader::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}
