// SPDX-License-Identifier: GPL-3.0-or-later
// A test probe preloaded into the real ampora binary (LD_PRELOAD) so that
// end-to-end tests can work the window as a user would and read what it
// shows. It never ships; the product knows nothing of it.
//
// Commands are lines appended to $AMPORA_PROBE_IN, each "<id> <command>";
// answers are lines "<id> <answer>" appended to $AMPORA_PROBE_OUT.
//   title                         the main window's title
//   status                        the status row's notice (or message) and its style sheet
//   click <object>                clicks a button (or triggers an action) by object or action text;
//                                 answers at once, so a modal dialog it opens can be worked next
//   answer <button text>          presses a button of the open message box
//   filedialog <path>             chooses path in the open file dialog and accepts it
//   graph <i>                     points of graph i of the current tab: count, first and last time
//   points <i> <n>                the first n points of graph i as time:value
//   closetab <i>                  asks to close tab i, as its close button does
//   dragtime <pixels>             drags the time axis of the current tab by pixels to the right
//   plaintext <object>            a plain text field's text, its lines joined by " | "
//   settext <object> <text>       focuses a line edit and sets its text, as typing would
//   timerange                     the current tab's time axis range: lower upper
//   liveedge                      as the current plot was last drawn: the time axis's upper end and
//                                 graph 0's newest time (what the user saw)
//   plotarea                      the current plot's axis rect on the screen: x y width height
//   text <object>                 the text of a label or button, the title of a group, a combo box's
//                                 current item
//   ticked <table> <row>          1 or 0: the row's check box
//   tabmenu <i> <entry text>      opens the tab bar's context menu over tab i and picks the entry
//                                 with that text; answers at once, so the question it asks can be
//                                 worked next
//   cancelfile                    cancels the open file dialog
//   enabled <object>              1 or 0
//   cell <table> <row> <column>   a table item's text
//   tick <table> <row> <0|1>      sets a table row's check box
//   combo <object> <index>        picks a combo box item as the user would
//   pixel <object> <x> <y>        #rrggbb of the widget as drawn at (x, y)
//   grab <path>                   the main window as a PNG file
//   tabs                          the tab count and texts
//   key <sequence>                sends a key press to the main window
//   keylater <sequence>           the same, but answers at once, for a key that opens a modal dialog
//   palette                       the application's window colour
//   size                          the main window's width x height
//   visible <object>              1 or 0
//   geometry <object>             x,y widthxheight relative to its parent
//   rows <table>                  a table's row count
//   dockarea                      the control dock's area (1 left, 2 right)
//   dock <left|right>             moves the control dock
//   close                         closes the main window as the user would
//   english [regex]               visible texts of every shown window that still hold an English
//                                 word (two or more Latin letters) once the matches of regex (the
//                                 names a unit reports) are taken out, as "object: text" joined by " || "
//   clipped                       visible texts that do not fit where they are shown: labels, buttons,
//                                 group titles, combo boxes, table cells without a tooltip, toolbar
//                                 entries pushed into its overflow menu; joined by " || "
//   gap [reset]                   the longest time in ms the main thread left its event loop
//                                 unserved since the probe started or the last reset; reset
//                                 starts a new measure and answers 0
//
// While a dialog of the window is open, object names are looked up in it first.
//   value <object> [number]       a spin box's value, set first when a number is given
//   checked <object>              1 or 0 for a check box, radio button or checkable group
//   items <object>                a combo box's item count and texts
//   title dialog                  the open dialog's window title
//   format <object>               a date-time field's display format
//   tab <object> <index>          shows a page of a tab widget
//   grabdialog <path>             the open dialog as a PNG file
//   closedialog                   closes the open dialog as its title bar's close button does
//   menu <object> <dx> <dy> <n>   clicks the widget at (dx, dy) from its centre and picks the
//                                 entry whose data is n from the menu that opens
//   menupicked                    what the last menu command came to: pending, picked <n> or none
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QMenu>
#include <QSpinBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <qcustomplot.h>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QProgressBar>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

// A blocked main thread shows as a late tick of a short timer.
class GapMeter : public QObject
{
public:
    explicit GapMeter(QObject* parent)
        : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(kTickMs);
        m_clock.start();
    }

    void reset()
    {
        m_longest = 0;
        m_clock.restart();
    }
    // The interval running now counts too: the question may come late.
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    static constexpr int kTickMs = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

GapMeter* gapMeter = nullptr;

QMainWindow* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    }
    return nullptr;
}

// The open dialog of the window that is not a message or file box.
QDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && !qobject_cast<QMessageBox*>(dialog) && !qobject_cast<QFileDialog*>(dialog))
            return dialog;
    }
    return nullptr;
}

template<typename T>
T* find(const QString& name)
{
    if (QDialog* dialog = openDialog()) {
        if (T* child = dialog->findChild<T*>(name))
            return child;
    }
    QMainWindow* window = mainWindow();
    return window ? window->findChild<T*>(name) : nullptr;
}

QString value(const QStringList& args)
{
    if (auto* box = find<QDoubleSpinBox>(args.value(0))) {
        if (args.size() > 1)
            box->setValue(args.value(1).toDouble());
        return QString::number(box->value());
    }
    if (auto* box = find<QSpinBox>(args.value(0))) {
        if (args.size() > 1)
            box->setValue(args.value(1).toInt());
        return QString::number(box->value());
    }
    return QStringLiteral("error no spin box");
}

QString checked(const QString& name)
{
    if (auto* button = find<QAbstractButton>(name))
        return QString::number(button->isChecked());
    if (auto* group = find<QGroupBox>(name))
        return QString::number(group->isChecked());
    return QStringLiteral("error no widget ") + name;
}

QString items(const QString& name)
{
    auto* box = find<QComboBox>(name);
    if (!box)
        return QStringLiteral("error no combo");
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return QString::number(box->count()) + QLatin1Char(' ') + texts.join(QLatin1Char('|'));
}

// The outcome of the last menu command, which finishes after it answered.
QString lastMenuPick = QStringLiteral("none");

QString pickFromMenu(const QStringList& args)
{
    auto* widget = find<QWidget>(args.value(0));
    if (!widget)
        return QStringLiteral("error no widget");
    const QPoint at = widget->rect().center() + QPoint(args.value(1).toInt(), args.value(2).toInt());
    const int wanted = args.value(3).toInt();
    lastMenuPick = QStringLiteral("pending");
    // The menu runs its own loop: pick from it once it is up.
    QTimer::singleShot(300, [wanted] {
        lastMenuPick = QStringLiteral("none");
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == wanted) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                lastMenuPick = QStringLiteral("picked %1").arg(wanted);
                return;
            }
        }
        menu->close();
    });
    QTimer::singleShot(0, widget, [widget, at] { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at); });
    return QStringLiteral("ok");
}

QString click(const QString& name)
{
    if (auto* button = find<QAbstractButton>(name)) {
        QTimer::singleShot(0, button, &QAbstractButton::click);
        return QStringLiteral("ok");
    }
    QMainWindow* window = mainWindow();
    if (!window)
        return QStringLiteral("error no window");
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->objectName() == name || action->text() == name) {
            QTimer::singleShot(0, action, &QAction::trigger);
            return QStringLiteral("ok");
        }
    }
    return QStringLiteral("error no button ") + name;
}

QString answerBox(const QString& text)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return QStringLiteral("error no message box");
    for (QAbstractButton* button : box->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == text) {
            QTimer::singleShot(0, button, &QAbstractButton::click);
            return box->text();
        }
    }
    return QStringLiteral("error no button ") + text;
}

QString chooseFile(const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return QStringLiteral("error no file dialog");
    // Typed into the name field, as a user would; the dialog resolves the path.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
    QTimer::singleShot(0, dialog, &QDialog::accept);
    return QStringLiteral("ok");
}

QCustomPlot* currentPlot()
{
    auto* tabs = find<QTabWidget>(QStringLiteral("tabWidget"));
    return tabs && tabs->currentWidget() ? tabs->currentWidget()->findChild<QCustomPlot*>() : nullptr;
}

QString graph(const QStringList& args)
{
    QCustomPlot* plot = currentPlot();
    const int index = args.value(0).toInt();
    if (!plot || index >= plot->graphCount())
        return QStringLiteral("error no graph");
    const auto data = plot->graph(index)->data();
    if (data->isEmpty())
        return QStringLiteral("0");
    return QStringLiteral("%1 %2 %3")
        .arg(data->size())
        .arg(data->constBegin()->key, 0, 'f', 4)
        .arg((data->constEnd() - 1)->key, 0, 'f', 4);
}

QString points(const QStringList& args)
{
    QCustomPlot* plot = currentPlot();
    const int index = args.value(0).toInt();
    if (!plot || index >= plot->graphCount())
        return QStringLiteral("error no graph");
    const auto data = plot->graph(index)->data();
    QStringList out;
    for (auto it = data->constBegin(); it != data->constEnd() && out.size() < args.value(1).toInt(); ++it)
        out << QStringLiteral("%1:%2").arg(it->key, 0, 'f', 4).arg(it->value, 0, 'g', 10);
    return out.join(QLatin1Char(' '));
}

QString timeRange()
{
    QCustomPlot* plot = currentPlot();
    if (!plot)
        return QStringLiteral("error no plot");
    const QCPRange range = plot->xAxis->range();
    return QStringLiteral("%1 %2").arg(range.lower, 0, 'f', 6).arg(range.upper, 0, 'f', 6);
}

QString edgeNow(QCustomPlot* plot)
{
    if (plot->graphCount() == 0 || plot->graph(0)->data()->isEmpty())
        return QStringLiteral("error no points");
    const auto data = plot->graph(0)->data();
    return QStringLiteral("%1 %2").arg(plot->xAxis->range().upper, 0, 'f', 6).arg((data->constEnd() - 1)->key, 0, 'f', 6);
}

QString liveEdge()
{
    QCustomPlot* plot = currentPlot();
    if (!plot)
        return QStringLiteral("error no plot");
    static QHash<QCustomPlot*, QString> drawn;
    if (!drawn.contains(plot)) {
        QObject::connect(plot, &QCustomPlot::afterReplot, plot, [plot] { drawn[plot] = edgeNow(plot); });
        QObject::connect(plot, &QObject::destroyed, [plot] { drawn.remove(plot); });
        drawn[plot] = edgeNow(plot);
    }
    return drawn.value(plot);
}

QString plotArea()
{
    QCustomPlot* plot = currentPlot();
    if (!plot)
        return QStringLiteral("error no plot");
    const QRect rect = plot->axisRect()->rect();
    const QPoint topLeft = plot->mapToGlobal(rect.topLeft());
    return QStringLiteral("%1 %2 %3 %4").arg(topLeft.x()).arg(topLeft.y()).arg(rect.width()).arg(rect.height());
}

QString dragTime(int pixels)
{
    QCustomPlot* plot = currentPlot();
    if (!plot)
        return QStringLiteral("error no plot");
    const QRect rect = plot->axisRect()->rect();
    const QPoint from(rect.center().x(), rect.bottom() + 8); // on the time axis
    const QPoint to = from + QPoint(pixels, 0);
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(plot, from + QPoint(pixels * step / 10, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    return QStringLiteral("ok");
}

QString text(const QString& name)
{
    if (auto* label = find<QLabel>(name))
        return label->text();
    if (auto* button = find<QAbstractButton>(name))
        return button->text();
    if (auto* group = find<QGroupBox>(name))
        return group->title();
    if (auto* box = find<QComboBox>(name))
        return box->currentText();
    return QStringLiteral("error no widget ") + name;
}

QString ticked(const QStringList& args)
{
    auto* table = find<QTableWidget>(args.value(0));
    QTableWidgetItem* item = table ? table->item(args.value(1).toInt(), 0) : nullptr;
    if (!item)
        return QStringLiteral("error no item");
    return item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
}

// A right click on a tab as the user makes it; the menu runs its own loop,
// so the entry is picked once the menu is up.
QString tabMenu(const QStringList& args)
{
    auto* tabWidget = find<QTabWidget>(QStringLiteral("tabWidget"));
    if (!tabWidget)
        return QStringLiteral("error no tabs");
    QTabBar* bar = tabWidget->tabBar();
    const int index = args.value(0).toInt();
    if (index < 0 || index >= bar->count())
        return QStringLiteral("error no tab %1").arg(index);
    const QString wanted = args.mid(1).join(QLatin1Char(' '));
    const QPoint at = bar->tabRect(index).center();
    lastMenuPick = QStringLiteral("pending");
    auto* poll = new QTimer(bar);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, wanted] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++*tries > 100) { // 5 s
                lastMenuPick = QStringLiteral("none");
                poll->deleteLater();
            }
            return;
        }
        poll->deleteLater();
        for (QAction* action : menu->actions()) {
            if (action->text() == wanted) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                lastMenuPick = QStringLiteral("picked ") + wanted;
                return;
            }
        }
        lastMenuPick = QStringLiteral("none");
        menu->close();
    });
    poll->start(50);
    QTimer::singleShot(0, bar, [bar, at] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &event);
    });
    return QStringLiteral("ok");
}

QString cell(const QStringList& args)
{
    auto* table = find<QTableWidget>(args.value(0));
    if (!table)
        return QStringLiteral("error no table");
    QTableWidgetItem* item = table->item(args.value(1).toInt(), args.value(2).toInt());
    return item ? item->text() : QStringLiteral("error no item");
}

QString tick(const QStringList& args)
{
    auto* table = find<QTableWidget>(args.value(0));
    QTableWidgetItem* item = table ? table->item(args.value(1).toInt(), 0) : nullptr;
    if (!item)
        return QStringLiteral("error no item");
    item->setCheckState(args.value(2) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
    return item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
}

QString combo(const QStringList& args)
{
    auto* box = find<QComboBox>(args.value(0));
    if (!box)
        return QStringLiteral("error no combo");
    const int index = args.value(1).toInt();
    box->setCurrentIndex(index);
    emit box->activated(index);
    return box->currentText();
}

QString pixel(const QStringList& args)
{
    auto* widget = find<QWidget>(args.value(0));
    if (!widget)
        return QStringLiteral("error no widget");
    const QImage image = widget->grab().toImage();
    return image.pixelColor(args.value(1).toInt(), args.value(2).toInt()).name();
}

QString tabs()
{
    auto* tabWidget = find<QTabWidget>(QStringLiteral("tabWidget"));
    if (!tabWidget)
        return QStringLiteral("error no tabs");
    QStringList texts;
    for (int i = 0; i < tabWidget->count(); ++i)
        texts << tabWidget->tabText(i);
    return QString::number(tabWidget->count()) + QLatin1Char(' ') + texts.join(QLatin1Char('|'));
}

// What a label shows, rich text taken down to its words.
QString shownText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text()))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

QString describe(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

// Every text a user sees in a shown window, with the widget that shows it.
QList<QPair<QString, QString>> visibleTexts()
{
    QList<QPair<QString, QString>> texts;
    const auto add = [&texts](const QWidget* widget, const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.append({describe(widget), text});
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        add(top, top->windowTitle());
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* widget : widgets) {
            if (!widget->isVisible())
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                add(widget, shownText(label));
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                add(widget, button->text().remove(QLatin1Char('&')));
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                add(widget, group->title().remove(QLatin1Char('&')));
            } else if (auto* tabBar = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabBar->count(); ++i)
                    add(widget, tabBar->tabText(i).remove(QLatin1Char('&')));
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                add(widget, combo->currentText());
            } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                if (line->text().isEmpty()) // a typed or chosen path is the user's
                    add(widget, line->placeholderText());
            } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
                add(widget, spin->text());
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
                for (const QString& line : plain->toPlainText().split(QLatin1Char('\n')))
                    add(widget, line);
            } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
                for (const QString& line : rich->toPlainText().split(QLatin1Char('\n')))
                    add(widget, line);
            } else if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
                if (bar->isTextVisible())
                    add(widget, bar->text());
            } else if (auto* dock = qobject_cast<QDockWidget*>(widget)) {
                add(widget, dock->windowTitle());
            } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    if (table->horizontalHeader()->isVisible() && table->horizontalHeaderItem(c))
                        add(widget, table->horizontalHeaderItem(c)->text());
                    for (int r = 0; r < table->rowCount(); ++r) {
                        if (table->item(r, c))
                            add(widget, table->item(r, c)->text());
                    }
                }
            } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
                for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                    for (int c = 0; c < tree->columnCount(); ++c)
                        add(widget, (*it)->text(c));
                }
            } else if (auto* plot = qobject_cast<QCustomPlot*>(widget)) {
                for (QCPAxis* axis : plot->axisRect()->axes()) {
                    if (!axis->visible())
                        continue;
                    add(widget, axis->label());
                    for (const QString& tick : axis->tickVectorLabels())
                        add(widget, tick);
                }
                for (int i = 0; i < plot->itemCount(); ++i) {
                    if (auto* item = qobject_cast<QCPItemText*>(plot->item(i)); item && item->visible())
                        add(widget, item->text());
                }
                for (int i = 0; i < plot->plotLayout()->elementCount(); ++i) {
                    if (auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->elementAt(i)))
                        add(widget, title->text());
                }
            }
        }
    }
    return texts;
}

QString englishTexts(const QString& allowed)
{
    const QRegularExpression names(allowed);
    const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (const auto& [where, text] : visibleTexts()) {
        QString rest = text;
        if (!allowed.isEmpty())
            rest.remove(names);
        const QString entry = where + QStringLiteral(": ") + text;
        if (rest.contains(word) && !found.contains(entry))
            found << entry;
    }
    return found.join(QStringLiteral(" || "));
}

// Room a widget's text needs beyond what it is given, in pixels; 0 when it fits.
int shortfall(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Elided with the whole text as tooltip is read in full there.
        if (label->text().isEmpty() || !label->pixmap().isNull() || label->toolTip() == shownText(label))
            return 0;
        if (label->wordWrap())
            return std::max(0, label->heightForWidth(label->width()) - label->height());
        const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin();
        const int needed = Qt::mightBeRichText(label->text()) ? label->sizeHint().width()
                                                                 : label->fontMetrics().horizontalAdvance(shownText(label)) + margins;
        return std::max(0, needed - label->width());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().isEmpty() || button->objectName() == QLatin1String("qt_toolbar_ext_button"))
            return 0;
        return std::max(0, button->sizeHint().width() - button->width());
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        const int needed = group->fontMetrics().horizontalAdvance(group->title()) + 24;
        return group->title().isEmpty() ? 0 : std::max(0, needed - group->width());
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable() || combo->currentText().isEmpty())
            return 0;
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + 28;
        return std::max(0, needed - combo->width());
    }
    return 0;
}

QString clippedTexts()
{
    // A text set a moment ago has its layout pending: the user never sees
    // that state, as the layout runs before the next paint.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget* widget : top->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            if (auto* table = qobject_cast<QTableWidget*>(widget)) {
                // An elided cell is read in its tooltip.
                for (int r = 0; r < table->rowCount(); ++r) {
                    for (int c = 0; c < table->columnCount(); ++c) {
                        const QTableWidgetItem* item = table->item(r, c);
                        if (!item || item->text().isEmpty() || !item->toolTip().isEmpty())
                            continue;
                        const int indicator = (item->flags() & Qt::ItemIsUserCheckable) ? 24 : 0;
                        const int width = table->columnWidth(c) - indicator - 8;
                        const QFontMetrics metrics = table->fontMetrics();
                        // A wrapping table has the row's height for the lines.
                        const bool fits = table->wordWrap()
                                              ? metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, item->text())
                                                        .height() <= table->rowHeight(r)
                                              : metrics.horizontalAdvance(item->text()) <= width;
                        const QString entry = describe(table) + QStringLiteral(": ") + item->text();
                        if (!fits && !found.contains(entry))
                            found << entry;
                    }
                }
                continue;
            }
            if (auto* toolbar = qobject_cast<QToolBar*>(widget)) {
                // Entries the toolbar had no room for wait behind its "»" button.
                for (QAction* action : toolbar->actions()) {
                    QWidget* shown = toolbar->widgetForAction(action);
                    if (!shown || shown->isVisible() || !action->isVisible() || action->isSeparator())
                        continue;
                    QString text = action->text();
                    if (auto* button = qobject_cast<QAbstractButton*>(shown); button && text.isEmpty())
                        text = button->text();
                    else if (auto* label = qobject_cast<QLabel*>(shown); label && text.isEmpty())
                        text = label->text();
                    const QString entry = describe(toolbar) + QStringLiteral(" overflow: ") + text;
                    if (!text.isEmpty() && !found.contains(entry))
                        found << entry;
                }
                continue;
            }
            if (shortfall(widget) > 0) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(widget))
                    text = shownText(label);
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    text = button->text();
                else if (auto* group = qobject_cast<QGroupBox*>(widget))
                    text = group->title();
                else if (auto* combo = qobject_cast<QComboBox*>(widget))
                    text = combo->currentText();
                const QString entry = describe(widget) + QStringLiteral(": ") + text;
                if (!found.contains(entry)) // a dialog is also a child of the window
                    found << entry;
            }
        }
    }
    return found.join(QStringLiteral(" || "));
}

QString answer(const QString& command, const QStringList& args)
{
    QMainWindow* window = mainWindow();
    if (command == QLatin1String("title") && args.value(0) == QLatin1String("dialog")) {
        QDialog* dialog = openDialog();
        return dialog ? dialog->windowTitle() : QStringLiteral("error no dialog");
    }
    if (command == QLatin1String("title"))
        return window ? window->windowTitle() : QStringLiteral("error no window");
    if (command == QLatin1String("value"))
        return value(args);
    if (command == QLatin1String("checked"))
        return checked(args.value(0));
    if (command == QLatin1String("items"))
        return items(args.value(0));
    if (command == QLatin1String("menu"))
        return pickFromMenu(args);
    if (command == QLatin1String("menupicked"))
        return lastMenuPick;
    if (command == QLatin1String("format")) {
        auto* edit = find<QDateTimeEdit>(args.value(0));
        return edit ? edit->displayFormat() : QStringLiteral("error no date-time field");
    }
    if (command == QLatin1String("tab")) {
        auto* tabWidget = find<QTabWidget>(args.value(0));
        if (!tabWidget)
            return QStringLiteral("error no tabs");
        tabWidget->setCurrentIndex(args.value(1).toInt());
        return tabWidget->tabText(tabWidget->currentIndex());
    }
    if (command == QLatin1String("selectrows")) {
        auto* table = find<QTableWidget>(args.value(0));
        if (!table)
            return QStringLiteral("error no table");
        table->clearSelection();
        for (const QString& row : args.mid(1))
            table->selectionModel()->select(table->model()->index(row.toInt(), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return QString::number(table->selectionModel()->selectedRows().size());
    }
    if (command == QLatin1String("grabwidget")) {
        auto* widget = find<QWidget>(args.value(0));
        return widget && widget->grab().save(args.mid(1).join(QLatin1Char(' '))) ? QStringLiteral("ok")
                                                                                 : QStringLiteral("error");
    }
    if (command == QLatin1String("grabdialog")) {
        QDialog* dialog = openDialog();
        return dialog && dialog->grab().save(args.join(QLatin1Char(' '))) ? QStringLiteral("ok") : QStringLiteral("error");
    }
    if (command == QLatin1String("closedialog")) {
        QDialog* dialog = openDialog();
        if (!dialog)
            return QStringLiteral("error no dialog");
        QTimer::singleShot(0, dialog, &QWidget::close);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("status")) {
        if (!window)
            return QStringLiteral("error no window");
        if (auto* notice = window->findChild<QLabel*>(QStringLiteral("noticeArea")))
            return notice->text() + QStringLiteral(" | ") + notice->styleSheet();
        return window->statusBar()->currentMessage() + QStringLiteral(" | ") + window->statusBar()->styleSheet();
    }
    if (command == QLatin1String("click"))
        return click(args.join(QLatin1Char(' ')));
    if (command == QLatin1String("answer"))
        return answerBox(args.join(QLatin1Char(' ')));
    if (command == QLatin1String("filedialog"))
        return chooseFile(args.join(QLatin1Char(' ')));
    if (command == QLatin1String("cancelfile")) {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return QStringLiteral("error no file dialog");
        QTimer::singleShot(0, dialog, &QDialog::reject);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("ticked"))
        return ticked(args);
    if (command == QLatin1String("tabmenu"))
        return tabMenu(args);
    if (command == QLatin1String("graph"))
        return graph(args);
    if (command == QLatin1String("points"))
        return points(args);
    if (command == QLatin1String("closetab")) {
        auto* tabWidget = find<QTabWidget>(QStringLiteral("tabWidget"));
        if (!tabWidget)
            return QStringLiteral("error no tabs");
        const int index = args.value(0).toInt();
        QTimer::singleShot(0, tabWidget, [tabWidget, index] { emit tabWidget->tabCloseRequested(index); });
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("dragtime"))
        return dragTime(args.value(0).toInt());
    if (command == QLatin1String("plaintext")) {
        auto* edit = find<QPlainTextEdit>(args.value(0));
        return edit ? edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral(" | ")) : QStringLiteral("error no text field");
    }
    if (command == QLatin1String("settext")) {
        auto* edit = find<QLineEdit>(args.value(0));
        if (!edit)
            return QStringLiteral("error no line edit");
        edit->setFocus();
        edit->setText(args.mid(1).join(QLatin1Char(' ')));
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("timerange"))
        return timeRange();
    if (command == QLatin1String("liveedge"))
        return liveEdge();
    if (command == QLatin1String("plotarea"))
        return plotArea();
    if (command == QLatin1String("text"))
        return text(args.value(0));
    if (command == QLatin1String("enabled")) {
        auto* widget = find<QWidget>(args.value(0));
        return widget ? QString::number(widget->isEnabled()) : QStringLiteral("error no widget");
    }
    if (command == QLatin1String("cell"))
        return cell(args);
    if (command == QLatin1String("tick"))
        return tick(args);
    if (command == QLatin1String("combo"))
        return combo(args);
    if (command == QLatin1String("pixel"))
        return pixel(args);
    if (command == QLatin1String("tabs"))
        return tabs();
    if (command == QLatin1String("grab"))
        return window && window->grab().save(args.join(QLatin1Char(' '))) ? QStringLiteral("ok") : QStringLiteral("error");
    if (command == QLatin1String("key") || command == QLatin1String("keylater")) {
        if (!window)
            return QStringLiteral("error no window");
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        const QKeyCombination key = QKeySequence(args.join(QLatin1Char(' ')))[0];
        if (command == QLatin1String("keylater")) {
            // A window shortcut needs the window active, as it is under the user's hands; there is
            // no window manager here to make it so.
            QApplication::setActiveWindow(window);
            QTimer::singleShot(0, target, [target, key] { QTest::keyClick(target, key.key(), key.keyboardModifiers()); });
        }
        else
            QTest::keyClick(target, key.key(), key.keyboardModifiers());
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("palette"))
        return QApplication::palette().color(QPalette::Window).name();
    if (command == QLatin1String("size"))
        return window ? QStringLiteral("%1x%2").arg(window->width()).arg(window->height()) : QStringLiteral("error");
    if (command == QLatin1String("visible")) {
        auto* widget = find<QWidget>(args.value(0));
        return widget ? QString::number(widget->isVisible()) : QStringLiteral("error no widget");
    }
    if (command == QLatin1String("geometry")) {
        auto* widget = find<QWidget>(args.value(0));
        if (!widget)
            return QStringLiteral("error no widget");
        const QRect r = widget->geometry();
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    if (command == QLatin1String("rows")) {
        auto* table = find<QTableWidget>(args.value(0));
        return table ? QString::number(table->rowCount()) : QStringLiteral("error no table");
    }
    auto* dock = find<QDockWidget>(QStringLiteral("dockControl"));
    if (command == QLatin1String("dockarea"))
        return window && dock ? QString::number(int(window->dockWidgetArea(dock))) : QStringLiteral("error");
    if (command == QLatin1String("dock") && window && dock) {
        window->addDockWidget(args.value(0) == QLatin1String("right") ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea,
                              dock);
        return QString::number(int(window->dockWidgetArea(dock)));
    }
    if (command == QLatin1String("english"))
        return englishTexts(args.join(QLatin1Char(' ')));
    if (command == QLatin1String("clipped"))
        return clippedTexts();
    if (command == QLatin1String("gap") && gapMeter) {
        if (args.value(0) == QLatin1String("reset"))
            gapMeter->reset();
        return QString::number(gapMeter->longest());
    }
    if (command == QLatin1String("close") && window) {
        QTimer::singleShot(0, window, &QWidget::close);
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command");
}

class Probe : public QObject
{
public:
    Probe(const QString& in, const QString& out, QObject* parent)
        : QObject(parent)
        , m_in(in)
        , m_out(out)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Probe::poll);
        timer->start(50);
        gapMeter = new GapMeter(this);
    }

private:
    void poll()
    {
        QFile in(m_in);
        if (!in.open(QIODevice::ReadOnly) || in.size() <= m_offset)
            return;
        in.seek(m_offset);
        const QByteArray chunk = in.readAll();
        const int complete = chunk.lastIndexOf('\n') + 1; // only whole lines
        m_offset += complete;
        for (const QByteArray& raw : chunk.left(complete).split('\n')) {
            QStringList words = QString::fromUtf8(raw).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() < 2)
                continue;
            const QString id = words.takeFirst();
            const QString command = words.takeFirst();
            respond(id, answer(command, words));
        }
    }

    void respond(const QString& id, QString text)
    {
        QFile out(m_out);
        if (out.open(QIODevice::Append)) {
            text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            out.write((id + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
        }
    }

    const QString m_in;
    const QString m_out;
    qint64 m_offset = 0;
};

// Waits, as an application-wide event filter, until the application object
// is complete and its event loop delivers events; then starts the probe.
class Starter : public QObject
{
public:
    Starter(const QString& in, const QString& out)
        : QObject(QCoreApplication::instance())
        , m_in(in)
        , m_out(out)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        if (!m_started && qobject_cast<QApplication*>(QCoreApplication::instance()) && mainWindow()) {
            m_started = true;
            new Probe(m_in, m_out, QCoreApplication::instance());
        }
        return false;
    }

private:
    const QString m_in;
    const QString m_out;
    bool m_started = false;
};

void startProbe()
{
    const QString in = qEnvironmentVariable("AMPORA_PROBE_IN");
    const QString out = qEnvironmentVariable("AMPORA_PROBE_OUT");
    if (!in.isEmpty() && !out.isEmpty())
        new Starter(in, out);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
