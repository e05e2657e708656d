// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes every warning the running test function logs a failure, except
// the offscreen platform's notes on what it cannot do (raise a window,
// grab the keyboard, set opacity or size hints), which say nothing about
// the code under test. Call it from init(); declare the
// expected warnings with QTest::ignoreMessage.
void failOnUnexpectedWarnings();
