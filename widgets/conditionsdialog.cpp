// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/conditionsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The order matches the action columns, from FirstActionColumn onwards, and the header labels.
const Condition::Action kActions[] = {Condition::Mark, Condition::Notify, Condition::OutputOff, Condition::Stop};
} // namespace

ConditionsDialog::ConditionsDialog(const QList<QPair<int, QString>>& channels, const QList<Condition>& conditions,
                                   QWidget* parent)
    : QDialog(parent)
    , m_channels(channels)
    , m_table(new QTableWidget(0, FirstActionColumn + 4, this))
    , m_summary(new QLabel(this))
{
    setObjectName(QStringLiteral("conditionsDialog"));
    setWindowTitle(tr("Conditions of the next run"));
    m_table->setObjectName(QStringLiteral("conditionsTable"));
    m_table->setHorizontalHeaderLabels({tr("Channel"), tr("When"), tr("Value"), tr("Held for, s"), tr("Mark"),
                                        tr("Notify"), tr("Output off"), tr("Stop")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The channel column takes the spare width; the others fit their contents.
    m_table->horizontalHeader()->setSectionResizeMode(ChannelColumn, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* explanation = new QLabel(tr("Each condition is checked on every sample of the run. Every time one is met "
                                      "the recording is marked there; besides, it may notify you, switch the unit's "
                                      "output off or stop the run."),
                                   this);
    explanation->setWordWrap(true);
    m_summary->setObjectName(QStringLiteral("conditionsSummary"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* add = new QPushButton(tr("&Add"), this);
    add->setObjectName(QStringLiteral("addCondition"));
    auto* remove = new QPushButton(tr("&Remove"), this);
    remove->setObjectName(QStringLiteral("removeCondition"));
    connect(add, &QPushButton::clicked, this, [this] {
        Condition condition;
        // A new row uses the first listed channel, or channel 1 when there is none; everything
        // else keeps the defaults of Condition.
        condition.channel = m_channels.isEmpty() ? 1 : m_channels.first().first;
        addRow(condition);
        updateSummary();
    });
    connect(remove, &QPushButton::clicked, this, &ConditionsDialog::removeSelected);
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(m_table);
    layout->addLayout(rowButtons);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);

    // Each row is filled in before its signals are connected at the end of addRow, so building
    // rows triggers no summary updates; one runs afterwards.
    for (const Condition& condition : conditions)
        addRow(condition);
    updateSummary();
    resize(760, 360);
}

void ConditionsDialog::addRow(const Condition& condition)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);

    auto* channel = new QComboBox;
    for (const auto& [number, name] : m_channels)
        channel->addItem(QStringLiteral("%1: %2").arg(number).arg(name), number);
    int index = channel->findData(condition.channel);
    if (index < 0) {
        // A remembered condition on a channel this model lacks stays visible.
        channel->addItem(tr("%1: not on this unit").arg(condition.channel), condition.channel);
        index = channel->count() - 1;
    }
    channel->setCurrentIndex(index);
    m_table->setCellWidget(row, ChannelColumn, channel);

    auto* compare = new QComboBox;
    compare->addItem(tr("above"), int(Condition::Compare::Above));
    compare->addItem(tr("below"), int(Condition::Compare::Below));
    // Index 0 is "above"; any other value shows "below".
    compare->setCurrentIndex(condition.compare == Condition::Compare::Above ? 0 : 1);
    m_table->setCellWidget(row, CompareColumn, compare);

    auto* value = new QDoubleSpinBox;
    // setValue clamps a remembered value outside this range, and so does the hold box below.
    value->setRange(-100000, 100000);
    value->setDecimals(3);
    value->setValue(condition.value);
    m_table->setCellWidget(row, ValueColumn, value);

    auto* hold = new QDoubleSpinBox;
    hold->setRange(0, Condition::kLongestHold);
    hold->setDecimals(3);
    hold->setValue(condition.hold);
    m_table->setCellWidget(row, HoldColumn, hold);

    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox;
        // actions is a bit mask; each box shows one bit.
        box->setChecked(condition.actions & kActions[i]);
        // The check box sits in a centring wrapper, so conditions() finds it with findChild.
        auto* cell = new QWidget;
        auto* centre = new QHBoxLayout(cell);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->setAlignment(Qt::AlignCenter);
        centre->addWidget(box);
        m_table->setCellWidget(row, FirstActionColumn + i, cell);
        connect(box, &QCheckBox::toggled, this, &ConditionsDialog::updateSummary);
    }
    connect(channel, &QComboBox::currentIndexChanged, this, &ConditionsDialog::updateSummary);
    connect(compare, &QComboBox::currentIndexChanged, this, &ConditionsDialog::updateSummary);
    connect(value, &QDoubleSpinBox::valueChanged, this, &ConditionsDialog::updateSummary);
    connect(hold, &QDoubleSpinBox::valueChanged, this, &ConditionsDialog::updateSummary);
}

void ConditionsDialog::removeSelected()
{
    QList<int> rows;
    // Selected rows are removed, or the current row when nothing is selected.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty() && m_table->currentRow() >= 0)
        rows << m_table->currentRow();
    // Descending order keeps indices valid: with rows 1 and 3 selected, row 3 goes first, so row 1
    // is still row 1.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        m_table->removeRow(row);
    updateSummary();
}

QList<Condition> ConditionsDialog::conditions() const
{
    QList<Condition> list;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        Condition condition;
        // Each row is read back from its cell widgets, so the result always matches what is on
        // screen.
        condition.channel = qobject_cast<QComboBox*>(m_table->cellWidget(row, ChannelColumn))->currentData().toInt();
        condition.compare = Condition::Compare(
            qobject_cast<QComboBox*>(m_table->cellWidget(row, CompareColumn))->currentData().toInt());
        condition.value = qobject_cast<QDoubleSpinBox*>(m_table->cellWidget(row, ValueColumn))->value();
        condition.hold = qobject_cast<QDoubleSpinBox*>(m_table->cellWidget(row, HoldColumn))->value();
        condition.actions = 0;
        for (int i = 0; i < 4; ++i) {
            if (m_table->cellWidget(row, FirstActionColumn + i)->findChild<QCheckBox*>()->isChecked())
                condition.actions |= kActions[i];
        }
        // Every firing marks: a row with nothing ticked still does that.
        if (!condition.actions)
            condition.actions = Condition::Mark;
        list << condition;
    }
    return list;
}

void ConditionsDialog::updateSummary()
{
    // The summary is rebuilt from the whole table on every change.
    const QList<Condition> list = conditions();
    m_summary->setText(list.isEmpty() ? tr("No conditions: the run goes on until you stop it.")
                                      : tr("Summary: %1").arg(Condition::summary(list)));
}
