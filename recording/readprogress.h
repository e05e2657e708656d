// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/records.h"

#include <memory>

class ProgressDialog;
class SwapFile;
class WaitIndicator;

// Shows a swap file's long reads: a progress window with a Close button for
// loads, the wait cursor for window reads.
class ReadProgress : public ReadFeedback
{
public:
    explicit ReadProgress(SwapFile* swapFile);
    ~ReadProgress() override;

    void loadStarted() override;
    void loadProgress(int percent) override;
    void loadFinished() override;
    void waitStarted() override;
    void waitFinished() override;

private:
    SwapFile* m_swapFile;
    std::unique_ptr<ProgressDialog> m_dialog;
    std::unique_ptr<WaitIndicator> m_wait;
};
