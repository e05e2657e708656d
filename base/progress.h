// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

// Told the work done so far and the work in all, in the task's own units
// (records, bytes); answers false to cancel. Called on the working thread,
// as often as the work likes: keep it cheap. An empty one is never called.
using Progress = std::function<bool(qint64 done, qint64 total)>;
