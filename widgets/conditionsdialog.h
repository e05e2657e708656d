// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/conditions.h"

#include <QDialog>
#include <QList>
#include <QPair>

class QLabel;
class QTableWidget;

// The conditions of the next run, one row each: channel, above or below a
// value, held for seconds, and what happens when met. The summary under the
// table is the text the command line takes too.
class ConditionsDialog : public QDialog
{
    Q_OBJECT
public:
    // channels: number and name of every channel the unit has.
    ConditionsDialog(const QList<QPair<int, QString>>& channels, const QList<Condition>& conditions,
                     QWidget* parent = nullptr);

    QList<Condition> conditions() const;

private:
    enum Column { ChannelColumn, CompareColumn, ValueColumn, HoldColumn, FirstActionColumn };
    void addRow(const Condition& condition);
    void removeSelected();
    void updateSummary();

    QList<QPair<int, QString>> m_channels;
    QTableWidget* m_table;
    QLabel* m_summary;
};
