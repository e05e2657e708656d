// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"

#include <QString>

// Moves the regular file at from to to, replacing what is there. On one file
// system a rename; across file systems a copy made durable before the
// original goes, so that a failed or cancelled copy leaves the original as
// it was. A link at from is refused, never followed: what it points to may
// be anyone's. progress is told bytes copied; false with the reason in
// error when the file stays where it was.
bool moveFile(const QString& from, const QString& to, const Progress& progress, QString* error);
