// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's exports: a recording's records as CSV, the plot as an image.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/outputfile.h"
#include "plot/glwidget.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/timecursors.h"
#include "recording/csvwriter.h"
#include "recording/movewithprogress.h"
#include "recording/swapfile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSvgGenerator>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {
// Where an export of a recording goes first: beside it, under its name;
// the unsaved recordings' folder is no place for it.
QString suggestedPath(const QString& recording, const QString& tabName, const QString& suffix)
{
    // A recording whose suffix is exactly "tmp" counts as unsaved, and its export is suggested in
    // the home folder; any other recording suggests its own folder. For example, "/data/run1.apr"
    // with tab "run1" and suffix "csv" gives "/data/run1.csv", while "/tmp/x.tmp" gives "run1.csv"
    // in the home folder.
    const QFileInfo info(recording);
    const bool unsaved = info.suffix() == QLatin1String("tmp");
    const QString folder = unsaved ? QDir::homePath() : info.absolutePath();
    return QDir(folder).filePath(tabName + QLatin1Char('.') + suffix);
}
} // namespace

// The four actions start with empty text. retranslateExport finds them again by these object names
// and sets their text, so the names here and there must match.
void MainWindow::createExportMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("exportMenu"));
    QAction* whole = menu->addAction(QString());
    whole->setObjectName(QStringLiteral("actionExportWhole"));
    connect(whole, &QAction::triggered, this, [this] { exportCsv(ExportSpan::Whole); });
    QAction* visible = menu->addAction(QString());
    visible->setObjectName(QStringLiteral("actionExportVisible"));
    connect(visible, &QAction::triggered, this, [this] { exportCsv(ExportSpan::Visible); });
    QAction* selection = menu->addAction(QString());
    selection->setObjectName(QStringLiteral("actionExportSelection"));
    connect(selection, &QAction::triggered, this, [this] { exportCsv(ExportSpan::Selection); });
    menu->addSeparator();
    QAction* image = menu->addAction(QString());
    image->setObjectName(QStringLiteral("actionSavePlotImage"));
    connect(image, &QAction::triggered, this, &MainWindow::savePlotImage);
    // Only what the current tab can give is offered.
    connect(menu, &QMenu::aboutToShow, this, [this, whole, visible, selection, image] {
        GLWidget* widget = currentWidget();
        const bool recorded = widget && !widget->swapFile()->fileName().isEmpty();
        for (QAction* action : {whole, visible})
            action->setEnabled(recorded);
        // recorded is false when widget is null, so the && stops before widget is dereferenced. A
        // selection also needs the time cursors to exist and be shown.
        selection->setEnabled(recorded && widget->cursors() && widget->cursors()->isShown());
        image->setEnabled(widget && widget->plotter());
    });

    // The menu hangs from an instant-popup tool button inside a QWidgetAction, so the toolbar
    // shows one Export button that opens the menu on press.
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("exportButton"));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    m_exportAction = new QWidgetAction(this);
    m_exportAction->setDefaultWidget(button);
    ui->toolBar->addAction(m_exportAction);
    // This runs last because it reads m_exportAction and the button's menu, which exist only from
    // here on.
    retranslateExport();
}

void MainWindow::retranslateExport()
{
    // Until createExportMenu has run there is nothing to translate, so this can safely be called
    // earlier.
    if (!m_exportAction)
        return;
    // The default widget is the tool button made in createExportMenu. The actions were added by
    // the menu's addAction, so they are its children and findChild reaches them.
    auto* button = qobject_cast<QToolButton*>(m_exportAction->defaultWidget());
    QMenu* menu = button->menu();
    button->setText(tr("Export"));
    m_exportAction->setText(tr("Export"));
    menu->findChild<QAction*>(QStringLiteral("actionExportWhole"))->setText(tr("Export CSV of the whole recording…"));
    menu->findChild<QAction*>(QStringLiteral("actionExportVisible"))->setText(tr("Export CSV of the visible span…"));
    menu->findChild<QAction*>(QStringLiteral("actionExportSelection"))->setText(tr("Export CSV of the selection…"));
    menu->findChild<QAction*>(QStringLiteral("actionSavePlotImage"))->setText(tr("Save plot image…"));
}

void MainWindow::exportCsv(ExportSpan span)
{
    GLWidget* widget = currentWidget();
    // This is the same test as the menu's enable rule; without a recording file there is nothing
    // to read.
    if (!widget || widget->swapFile()->fileName().isEmpty())
        return;
    const QString recording = widget->swapFile()->fileName();
    // The two CsvWriter markers ask for the whole recording. Visible takes the time axis range
    // instead. Selection orders the two cursors, so cursors at 12.5 and 3.0 export from 3.0 to
    // 12.5.
    double from = CsvWriter::kFromStart;
    double to = CsvWriter::kToEnd;
    if (span == ExportSpan::Visible) {
        const QCPRange range = widget->plotter()->timeAxis()->range();
        from = range.lower;
        to = range.upper;
    } else if (span == ExportSpan::Selection) {
        const TimeCursors* cursors = widget->cursors();
        from = std::min(cursors->position(0), cursors->position(1));
        to = std::max(cursors->position(0), cursors->position(1));
    }
    // Every '*' is removed from the tab text so it does not end up in the suggested file name;
    // "run1*" becomes "run1".
    const QString tabName = ui->tabWidget->tabText(ui->tabWidget->currentIndex()).remove(QLatin1Char('*'));
    QString path = QFileDialog::getSaveFileName(this, tr("Export CSV"), suggestedPath(recording, tabName, QStringLiteral("csv")),
                                                tr("CSV files (*.csv)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // ".csv" is added only when the name has no suffix at all. "out" becomes "out.csv", but
    // "out.txt" is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");

    // The lambda fills error and cancelled. Afterwards they choose between the three outcomes
    // reported below.
    QString error;
    bool cancelled = false;
    const bool ok = runWithProgress(tr("Exporting %1").arg(QFileInfo(path).fileName()), this,
                                    [&](const Progress& progress) {
                                        // Made, written and committed or discarded in this thread.
                                        OutputFile out(path);
                                        if (!out.open(&error))
                                            return false;
                                        // progress returns false when the user cancels. That is
                                        // kept in cancelled and handed back to the writer as
                                        // false, so the writer stops.
                                        const auto told = [&](qint64 done, qint64 total) {
                                            cancelled = !progress(done, total);
                                            return !cancelled;
                                        };
                                        if (!CsvWriter::write(recording, from, to, out.device(), told, &error)) {
                                            out.cancel();
                                            return false;
                                        }
                                        return out.commit(&error);
                                    });
    // cancelled is tested before the error, so a cancelled export shows a status line instead of a
    // warning box.
    if (ok)
        showStatusMessage(tr("Exported to %1").arg(QDir::toNativeSeparators(path)), 10000);
    else if (cancelled)
        showStatusMessage(tr("Export cancelled; no file was written"), 10000);
    else
        QMessageBox::warning(this, tr("Export CSV"), tr("The CSV file could not be written: %1").arg(error));
}

void MainWindow::savePlotImage()
{
    GLWidget* widget = currentWidget();
    PowerPlot* plot = widget ? widget->plotter() : nullptr;
    if (!plot)
        return;
    const QString png = tr("PNG image (*.png)");
    const QString svg = tr("SVG drawing (*.svg)");
    const QString pdf = tr("PDF document (*.pdf)");
    const QString tabName = ui->tabWidget->tabText(ui->tabWidget->currentIndex()).remove(QLatin1Char('*'));
    // filter receives the filter the user picked. It is used only when the typed name has none of
    // the three known suffixes.
    QString filter = png;
    QString path = QFileDialog::getSaveFileName(this, tr("Save plot image"),
                                                suggestedPath(widget->swapFile()->fileName(), tabName, QStringLiteral("png")),
                                                png + QStringLiteral(";;") + svg + QStringLiteral(";;") + pdf, &filter);
    if (path.isEmpty())
        return;
    // The suffix is lowercased, so "Plot.PNG" counts as PNG. "plot" with the SVG filter becomes
    // "plot.svg"; "plot.jpg" with the PNG filter becomes "plot.jpg.png".
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        suffix = filter == svg ? QStringLiteral("svg") : filter == pdf ? QStringLiteral("pdf") : QStringLiteral("png");
        path += QLatin1Char('.') + suffix;
    }
    // The hover line is where the pointer happened to be, not part of the
    // plot; the time cursors and the selection stay.
    QCPLayer* hover = plot->layer(QStringLiteral("cursor"));
    // The layer's earlier visibility is remembered so the guard can put it back exactly as it was.
    const bool hoverShown = hover && hover->visible();
    if (hover)
        hover->setVisible(false);
    // The guard runs on every way out of this method below, including failures. It restores the
    // hover layer and queues a replot.
    const auto restoreHover = qScopeGuard([plot, hover, hoverShown] {
        if (hover) {
            hover->setVisible(hoverShown);
            plot->replot(QCustomPlot::rpQueuedReplot);
        }
    });
    // Written under a temporary name first, so a failure leaves any older file as it was.
    QSaveFile out(path);
    // If open fails, ok stays false, every branch is skipped, and the warning shows the file's
    // error string.
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok && suffix == QLatin1String("png")) {
        ok = plot->toPixmap().save(&out, "PNG");
    } else if (ok && suffix == QLatin1String("svg")) {
        // Size and view box are both the widget's own, so the drawing maps one pixel to one SVG
        // unit.
        QSvgGenerator generator;
        generator.setOutputDevice(&out);
        generator.setSize(plot->size());
        generator.setViewBox(plot->rect());
        generator.setTitle(tabName);
        QCPPainter painter(&generator);
        plot->toPainter(&painter, plot->width(), plot->height());
        ok = painter.end();
    } else if (ok) {
        // One page the plot's size, one point per pixel.
        QPdfWriter writer(&out);
        writer.setTitle(tabName);
        // At 72 dots per inch one point equals one pixel, so a page sized in points from the
        // widget's pixel size fits the plot exactly.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF());
        writer.setPageSize(QPageSize(QSizeF(plot->size()), QPageSize::Point));
        QCPPainter painter(&writer);
        plot->toPainter(&painter, plot->width(), plot->height());
        ok = painter.end();
    }
    // commit is reached only when everything before it succeeded. An uncommitted QSaveFile is
    // discarded when it goes out of scope.
    if (ok && out.commit())
        showStatusMessage(tr("Plot saved to %1").arg(QDir::toNativeSeparators(path)), 10000);
    else
        QMessageBox::warning(this, tr("Save plot image"),
                             tr("The image could not be written: %1").arg(out.errorString()));
}
