// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plot/plotaxis.h"

#include <QList>
#include <QString>

// The value axis of every channel graph measured in one unit ("V", "A", "C",
// "Hz"). It remembers which channels it carries so the navigation code can
// reset it to their limits and find the temperature axis.
class AxisPower : public PlotAxis
{
    Q_OBJECT
public:
    AxisPower(QCPAxisRect* parent, AxisType type, const QString& unit)
        : PlotAxis(parent, type)
        , m_unit(unit)
    {
    }

    const QString& unit() const { return m_unit; }
    const QList<int>& channels() const { return m_channels; }
    void addChannel(int channel) { m_channels.append(channel); }
    // A lane fits itself to what is shown until the user sets its range.
    bool followsData() const { return m_followsData; }
    void setFollowsData(bool follows) { m_followsData = follows; }

private:
    QString m_unit;
    QList<int> m_channels;
    bool m_followsData = true;
};
