// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QString;
class QWidget;
class SwapFile;

// Moves a recording's file to path (SwapFile::moveTo). A copy across file
// systems runs in the background under a progress window with Cancel,
// while the window stays alive. False, with the file's lastError(), when
// the recording stays where it was.
bool moveWithProgress(SwapFile* file, const QString& path, QWidget* parent);
