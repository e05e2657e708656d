// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"

#include <QFutureWatcher>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

// Work off the main thread with progress and cancel, the one way this
// program does it: the work runs on the application's thread pool with a
// Progress that records how far it got and answers a cancel; finished()
// reaches the task's own thread through its event loop. The work takes
// its input by value and touches nothing the main thread uses meanwhile.
class BackgroundTask : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<bool(const Progress& progress)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    // Cancels the work and waits for it: nothing outlives its task.
    ~BackgroundTask() override;

    // Starts work; false when a work of this task still runs.
    bool start(Work work);
    // The work's Progress answers false from now on.
    void cancel();
    bool isCancelled() const { return m_state->cancelled; }
    bool isRunning() const;
    // Blocks until the work is over and returns its result; finished() still
    // comes through the event loop.
    bool wait();
    // The last finished work's result.
    bool result() const { return m_result; }

    qint64 done() const { return m_state->done; }
    qint64 total() const { return m_state->total; }
    // 0 to 100; -1 while the work has told no total.
    int percent() const;

signals:
    void finished(bool ok);

private:
    struct State
    {
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<State> m_state;
    QFutureWatcher<bool> m_watcher;
    bool m_result = false;
};
