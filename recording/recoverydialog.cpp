// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/recoverydialog.h"

#include "base/settings.h"
#include "protocol/powerchannels.h"
#include "recording/markers.h"
#include "recording/movewithprogress.h"
#include "recording/swapfile.h"
#include "recording/swapfileheader.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
enum Column { kStarted, kLength, kChannels, kColumns };
} // namespace

RecoveryDialog::RecoveryDialog(const QList<UnsavedRecording>& recordings, QWidget* parent)
    : QDialog(parent)
    , m_recordings(recordings)
    , m_table(new QTableWidget(this))
    , m_open(new QPushButton(tr("Open"), this))
    , m_save(new QPushButton(tr("Save…"), this))
    , m_delete(new QPushButton(tr("Delete…"), this))
{
    setWindowTitle(tr("Recover recordings"));
    setObjectName(QStringLiteral("RecoveryDialog"));
    auto* intro = new QLabel(tr("Quenlor Ampora ended before these recordings were saved. "
                                "Open them to look at them, save them, or delete them. "
                                "Recordings you leave here are offered again at the next start."),
                             this);
    intro->setWordWrap(true);

    m_table->setObjectName(QStringLiteral("tableRecordings"));
    // kColumns follows the last real column, so it equals the number of columns, three.
    m_table->setColumnCount(kColumns);
    m_table->setHorizontalHeaderLabels({tr("Started"), tr("Length"), tr("Channels")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // fillTable runs only after the column count is set, because it places its items by the Column
    // indexes.
    fillTable();

    m_open->setObjectName(QStringLiteral("buttonOpen"));
    m_save->setObjectName(QStringLiteral("buttonSave"));
    m_delete->setObjectName(QStringLiteral("buttonDelete"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_open, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_save, QDialogButtonBox::ActionRole);
    buttons->addButton(m_delete, QDialogButtonBox::DestructiveRole);
    QPushButton* later = buttons->addButton(tr("Later"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("buttonLater"));
    // Accepting only through Open: Save and Delete keep the dialog open.
    disconnect(buttons, nullptr, this, nullptr);
    // Only openSelected accepts, and only after collecting the paths; Later rejects, which leaves
    // every recording for the next start.
    connect(m_open, &QPushButton::clicked, this, &RecoveryDialog::openSelected);
    connect(m_save, &QPushButton::clicked, this, &RecoveryDialog::saveSelected);
    connect(m_delete, &QPushButton::clicked, this, &RecoveryDialog::deleteSelected);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    // Any change of selection enables or disables the three action buttons together.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &RecoveryDialog::updateButtons);
    m_open->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(640, 320);
    // Every row starts selected, so Open, Save or Delete acts on all recordings unless the user
    // narrows the choice; updateButtons then enables the buttons when there is at least one row.
    m_table->selectAll();
    updateButtons();
}

QString RecoveryDialog::channelsText(const UnsavedRecording& recording)
{
    QStringList names;
    for (int channel : recording.channels) {
        // The device kind picks which channel table names the channel: the model 600 one, or the
        // other.
        const QString name = powerChannelInfo(recording.deviceKind == SwapFileHeader::kPower600, channel).displayName();
        // Each channel becomes "#number name"; trimmed drops the trailing space when the name is
        // empty, so channel 3 with no name shows as "#3".
        names << QStringLiteral("#%1 %2").arg(channel).arg(name).trimmed();
    }
    return names.join(QStringLiteral(", "));
}

// A damaged header can hold any start; only a time a run could have had is shown.
QString RecoveryDialog::startedText(const QDateTime& started)
{
    // An invalid date, or a year outside 2000 to 2200, is taken as damage and shown as unknown.
    if (!started.isValid() || started.date().year() < 2000 || started.date().year() > 2200)
        return tr("unknown");
    return QLocale().toString(started, QLocale::ShortFormat);
}

// "12.5 s" for a short run, hours, minutes and seconds for a longer one.
QString RecoveryDialog::lengthText(double seconds)
{
    // Exactly zero seconds means the file holds no records.
    if (seconds == 0)
        return tr("nothing on disk");
    // NaN fails both comparisons, so NaN, negative lengths and lengths of 1e9 s or more all show
    // as unknown.
    if (!(seconds > 0) || !(seconds < 1e9))
        return tr("unknown");
    if (seconds < 60)
        return tr("%1 s").arg(QLocale().toString(seconds, 'f', 1));
    // The fraction is cut off rather than rounded, so 3725.9 s gives 1:02:05; hours are neither
    // padded nor capped.
    const qint64 whole = qint64(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

void RecoveryDialog::fillTable()
{
    m_table->setRowCount(int(m_recordings.size()));
    for (int row = 0; row < m_recordings.size(); ++row) {
        const UnsavedRecording& recording = m_recordings.at(row);
        // A problem text outranks the length, and a recording without records shows "nothing on
        // disk" whatever its stored length.
        const QString length = !recording.problem.isEmpty() ? recording.problem
                               : recording.records > 0      ? lengthText(recording.length)
                                                            : tr("nothing on disk");
        m_table->setItem(row, kStarted, new QTableWidgetItem(startedText(recording.started)));
        m_table->setItem(row, kLength, new QTableWidgetItem(length));
        m_table->setItem(row, kChannels, new QTableWidgetItem(channelsText(recording)));
        // The Started cell's tooltip carries the full file path in the platform's separators.
        m_table->item(row, kStarted)->setToolTip(QDir::toNativeSeparators(recording.path));
    }
    m_table->resizeColumnsToContents();
}

QList<int> RecoveryDialog::selectedRows() const
{
    QList<int> rows;
    // The selection model yields one index for each fully selected row, in no promised order.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    // Sorting ascending lets removeRows walk from the highest row down.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void RecoveryDialog::removeRows(const QList<int>& rows)
{
    // Removing from the highest row down keeps the lower indexes valid in both the table and
    // m_recordings, which must stay parallel: table row n shows m_recordings[n].
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        m_table->removeRow(*row);
        m_recordings.removeAt(*row);
    }
    // Once nothing is left the dialog closes as rejected, so toOpen stays empty.
    if (m_recordings.isEmpty())
        reject();
    updateButtons();
}

void RecoveryDialog::updateButtons()
{
    const bool any = !selectedRows().isEmpty();
    m_open->setEnabled(any);
    m_save->setEnabled(any);
    m_delete->setEnabled(any);
}

void RecoveryDialog::openSelected()
{
    for (int row : selectedRows()) {
        // Rows whose recording cannot be opened are passed over silently; the dialog accepts even
        // when none were collected.
        if (m_recordings.at(row).canOpen())
            m_toOpen << m_recordings.at(row).path;
    }
    accept();
}

void RecoveryDialog::saveSelected()
{
    QList<int> saved;
    for (int row : selectedRows()) {
        const QString from = m_recordings.at(row).path;
        // The suggested name is the file's complete base name plus the recording extension, placed
        // in the save folder the settings hold.
        const QString suggestion = QDir(Settings().savePath()).absoluteFilePath(QFileInfo(from).completeBaseName()
                                                                               + QLatin1String(SwapFile::kExtension));
        const QString path = QFileDialog::getSaveFileName(this, tr("Save file"), suggestion,
                                                          QLatin1String(SwapFile::kFileFilter));
        // A cancelled file dialog skips this recording and leaves its row for another try.
        if (path.isEmpty())
            continue;
        // The chosen path is stored before the move, so it is kept even when the move fails.
        Settings().setSavePathOf(path);
        QString error;
        if (moveWithProgress(from, path, this, &error)) {
            // The recording has already moved, so a failure to move its markers only warns, and
            // the row still counts as saved.
            if (!MarkerList::moveAlong(from, path, &error))
                QMessageBox::warning(this, tr("Save file"),
                                     tr("The markers of %1 stay in %2: %3")
                                         .arg(QDir::toNativeSeparators(path),
                                              QDir::toNativeSeparators(MarkerList::companionPath(from)), error));
            saved << row;
            continue;
        }
        // A failed move keeps the row, so the user can try again or pick another path.
        QMessageBox::warning(this, tr("Save file"),
                             tr("%1 could not be saved: %2").arg(QDir::toNativeSeparators(path), error));
    }
    // removeRows runs even when nothing was saved, which still refreshes the buttons.
    removeRows(saved);
}

void RecoveryDialog::deleteSelected()
{
    const QList<int> rows = selectedRows();
    // No is the default answer; the several-recordings text uses the %n plural form with the row
    // count.
    const auto answer = QMessageBox::question(
        this, tr("Delete recordings"),
        rows.size() == 1 ? tr("Delete this recording for good? It cannot be brought back.")
                         : tr("Delete these %n recordings for good? They cannot be brought back.", nullptr,
                              int(rows.size())),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    QList<int> deleted;
    for (int row : rows) {
        QFile file(m_recordings.at(row).path);
        // Each file is removed on its own, so one failure does not stop the others; markers are
        // removed only after their recording is gone.
        if (file.remove()) {
            MarkerList::removeAlong(file.fileName());
            deleted << row;
        }
        else
            QMessageBox::warning(this, tr("Delete recordings"),
                                 tr("%1 could not be deleted: %2")
                                     .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    }
    removeRows(deleted);
}
