// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <hidapi.h>

// Reads one open HID handle on a thread of its own into a FIFO, so a busy
// main thread no longer loses reports from the HID library's small queue.
// The library allows reads on one thread while every other call on the
// handle comes from another: the owner keeps write and close, and stops
// the reader before closing.
class HidReader
{
public:
    static constexpr int kReportSize = 64;
    // 10 s at the link's full rate of one report per millisecond, and some.
    static constexpr int kCapacity = 12000;
    using Report = std::array<quint8, kReportSize>;

    enum class Take { Report, Empty, Gone };

    HidReader() = default;
    ~HidReader();
    HidReader(const HidReader&) = delete;
    HidReader& operator=(const HidReader&) = delete;

    void start(hid_device* handle);
    // Joins the thread and drops what it read; afterwards the handle may be closed.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // The oldest queued report; waits up to timeoutMs for one (0: no wait).
    // Gone once the queue is empty and the handle has failed.
    Take take(Report& report, int timeoutMs = 0);
    // The handle reported an error: the device has left.
    bool failed() const { return m_failed.load(); }
    quint64 overflows() const { return m_overflows.load(); }
    int queued() const;

private:
    void run(hid_device* handle);
    void push(const Report& report);

    mutable std::mutex m_mutex;
    std::condition_variable m_readable;
    std::vector<Report> m_ring; // guarded by m_mutex, as are the two below
    int m_head = 0;
    int m_count = 0;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_failed{false};
    std::atomic<quint64> m_overflows{0};
    std::thread m_thread;
};
