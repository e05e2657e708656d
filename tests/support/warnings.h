// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes every warning the running test function logs a failure, except
// the offscreen platform's note about window size hints, which says
// nothing about the code under test. Call it from init(); declare the
// expected warnings with QTest::ignoreMessage.
void failOnUnexpectedWarnings();
