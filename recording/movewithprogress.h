// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/progress.h"

#include <functional>

class QString;
class QWidget;
class SwapFile;

// Runs work in the background under a progress window labelled label,
// with Cancel, while the window stays alive; work's result.
bool runWithProgress(const QString& label, QWidget* parent, const std::function<bool(const Progress&)>& work);

// Moves a recording's file to path (SwapFile::moveTo). A copy across file
// systems runs in the background under a progress window with Cancel,
// while the window stays alive. False, with the file's lastError(), when
// the recording stays where it was.
bool moveWithProgress(SwapFile* file, const QString& path, QWidget* parent);
// The same for a file no SwapFile holds (moveFile); false with the reason
// in error when it stays where it was.
bool moveWithProgress(const QString& from, const QString& path, QWidget* parent, QString* error);
