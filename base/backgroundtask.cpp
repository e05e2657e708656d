// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/backgroundtask.h"

#include <QtConcurrent>

#include <algorithm>

BackgroundTask::BackgroundTask(QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    // Runs on this object's thread once the worker ends; the isValid check means result() is only
    // read from a future that has one.
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, [this] {
        m_result = m_watcher.future().isValid() && m_watcher.result();
        emit finished(m_result);
    });
}

BackgroundTask::~BackgroundTask()
{
    cancel();
    // Cancelling alone does not stop the work, so the destructor blocks until the worker returns
    // and the watcher is never destroyed under a running future.
    m_watcher.waitForFinished();
}

bool BackgroundTask::start(Work work)
{
    if (isRunning())
        return false;
    // A fresh state: a work still being torn down keeps the one it had.
    m_state = std::make_shared<State>();
    m_result = false;
    // The worker captures this copy, so its progress calls keep writing to the State they started
    // with even after a later start() replaces m_state.
    std::shared_ptr<State> state = m_state;
    m_watcher.setFuture(QtConcurrent::run([state, work = std::move(work)] {
        const Progress progress = [state](qint64 done, qint64 total) {
            state->done = done;
            state->total = total;
            // Cancelling is cooperative: the work stops only when it next calls progress and sees
            // false.
            return !state->cancelled;
        };
        return work(progress);
    }));
    return true;
}

void BackgroundTask::cancel()
{
    m_state->cancelled = true;
}

bool BackgroundTask::isRunning() const
{
    return m_watcher.isRunning();
}

bool BackgroundTask::wait()
{
    m_watcher.waitForFinished();
    // Reads the future directly, because m_result is set only when the queued finished handler
    // runs, which has not happened on return.
    return m_watcher.future().isValid() && m_watcher.result();
}

int BackgroundTask::percent() const
{
    const qint64 all = m_state->total;
    if (all <= 0)
        return -1;
    // Example: done 50 of total 200 gives 25; a done past total is clamped to 100.
    return int(std::clamp<qint64>(m_state->done * 100 / all, 0, 100));
}
