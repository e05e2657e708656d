// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/markerpanel.h"

#include "base/helpers.h"
#include "recording/recording.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Column indexes of the two-column table: the read-only time and the editable marker text.
enum Column { TimeColumn, TextColumn };
} // namespace

MarkerPanel::MarkerPanel(QWidget* parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 2, this))
    , m_add(new QPushButton(this))
    , m_remove(new QPushButton(this))
    , m_undo(new QPushButton(this))
    , m_span(new QPushButton(this))
{
    setObjectName(QStringLiteral("markerPanel"));
    // Single-shot, and started only when not already running (see setRecording), so a burst of
    // marker changes yields one refresh per kRefreshMs.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &MarkerPanel::refresh);
    m_table->setObjectName(QStringLiteral("markerTable"));
    m_table->horizontalHeader()->setSectionResizeMode(TimeColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A single click is taken by cellClicked to jump, so editing starts only on a double click or
    // the edit key.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_add->setObjectName(QStringLiteral("addMarker"));
    m_remove->setObjectName(QStringLiteral("deleteMarker"));
    m_undo->setObjectName(QStringLiteral("undoMarkerDelete"));
    m_span->setObjectName(QStringLiteral("markerSpan"));

    connect(m_add, &QPushButton::clicked, this, &MarkerPanel::addRequested);
    connect(m_remove, &QPushButton::clicked, this, &MarkerPanel::removeSelected);
    connect(m_undo, &QPushButton::clicked, this, &MarkerPanel::undo);
    // The rows come sorted, so from is the time of the upper selected row and to that of the lower
    // one.
    connect(m_span, &QPushButton::clicked, this, [this] {
        const QList<int> rows = selectedRows();
        if (rows.size() == 2 && m_recording)
            emit spanRequested(m_recording->markers().at(rows[0]).time, m_recording->markers().at(rows[1]).time);
    });
    // The table is rebuilt only when the timer fires, so for a moment it can have more rows than
    // the recording has markers; the count check keeps at() in range.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row) {
        if (m_recording && row < m_recording->markers().count())
            emit jumpRequested(m_recording->markers().at(row).time);
    });
    // Also fires for every setItem in refresh; textEdited ignores those through m_filling.
    connect(m_table, &QTableWidget::cellChanged, this, &MarkerPanel::textEdited);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &MarkerPanel::updateButtons);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_add, m_remove, m_undo, m_span})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    retranslate();
    updateButtons();
}

void MarkerPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MarkerPanel::retranslate()
{
    m_table->setHorizontalHeaderLabels({tr("Time"), tr("Marker")});
    m_add->setText(tr("Mark"));
    m_add->setToolTip(tr("Marks the newest sample during a run, else the cursor A, the pointer or the middle of the "
                         "view (key M)"));
    m_remove->setText(tr("Delete"));
    m_undo->setText(tr("Undo"));
    m_span->setText(tr("Statistics between"));
    m_span->setToolTip(tr("Puts the time cursors on the two selected markers: the statistics take the span between"));
}

void MarkerPanel::setRecording(Recording* recording)
{
    // The same recording: nothing to rebind, and its undo history is kept.
    if (m_recording == recording)
        return;
    // Drops every connection from the old recording to this panel, the markersChanged one
    // included.
    if (m_recording)
        m_recording->disconnect(this);
    m_recording = recording;
    // Undo entries hold markers of the old recording and must not be added to a new one.
    m_deleted.clear();
    // Later: an edit's own change must not rebuild the table under its editor.
    if (recording) {
        connect(recording, &Recording::markersChanged, this, [this] {
            if (!m_refresh.isActive())
                m_refresh.start();
        });
    }
    // Fills the list at once, without waiting for the timer.
    refresh();
}

void MarkerPanel::refresh()
{
    // While set, the cellChanged that each setItem raises is not written back as an edit; with no
    // recording the table empties.
    m_filling = true;
    const int count = m_recording ? m_recording->markers().count() : 0;
    m_table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const Marker& marker = m_recording->markers().at(row);
        auto* time = new QTableWidgetItem(Helpers::timeToString(marker.time, true, 3));
        // The raw time stays in UserRole beside its formatted text.
        time->setFlags(time->flags() & ~Qt::ItemIsEditable);
        time->setData(Qt::UserRole, marker.time);
        m_table->setItem(row, TimeColumn, time);
        m_table->setItem(row, TextColumn, new QTableWidgetItem(marker.text));
    }
    m_filling = false;
    updateButtons();
}

QList<int> MarkerPanel::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    // Sorting gives ascending rows whatever order they were selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MarkerPanel::updateButtons()
{
    // Marking needs a recording that is not in its Empty state; the other buttons follow the
    // selection and the undo history.
    m_add->setEnabled(m_recording && m_recording->state() != Recording::State::Empty);
    m_remove->setEnabled(m_recording && !selectedRows().isEmpty());
    m_undo->setEnabled(m_recording && !m_deleted.isEmpty());
    m_span->setEnabled(m_recording && selectedRows().size() == 2);
}

void MarkerPanel::removeSelected()
{
    if (!m_recording)
        return;
    const QList<int> rows = selectedRows();
    QList<Marker> taken;
    // Removing from the highest row down keeps the lower indexes valid; taken thus holds the
    // markers in descending row order.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        taken << m_recording->markers().at(*row);
        m_recording->removeMarker(*row);
    }
    // One entry per delete, so one Undo brings back every marker of that delete; an empty
    // selection adds nothing.
    if (!taken.isEmpty())
        m_deleted << taken;
    updateButtons();
}

void MarkerPanel::undo()
{
    if (!m_recording || m_deleted.isEmpty())
        return;
    // The newest delete is undone first; each marker is added again from its time and text.
    for (const Marker& marker : m_deleted.takeLast())
        m_recording->addMarker(marker.time, marker.text);
    updateButtons();
}

void MarkerPanel::textEdited(int row, int column)
{
    if (m_filling || column != TextColumn || !m_recording)
        return;
    // The table row is used as the marker index, which holds once refresh has rebuilt the table
    // from the markers.
    m_recording->setMarkerText(row, m_table->item(row, column)->text());
}
