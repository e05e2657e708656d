// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/warnings.h"

#include <QRegularExpression>
#include <QTest>

void failOnUnexpectedWarnings()
{
    // Negative lookahead: every message matches except those starting with the offscreen plugin's
    // phrase.
    static const QRegularExpression unexpected(
        QStringLiteral("^(?!This plugin does not support ).*"));
    QTest::failOnWarning(unexpected);
}
