// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/glwidget.h"

#include "base/helpers.h"
#include "base/settings.h"
#include "base/units.h"
#include "plot/axispower.h"
#include "plot/channelgraph.h"
#include "plot/lanes.h"
#include "plot/markerlines.h"
#include "plot/plotaxis.h"
#include "plot/poweraxisrect.h"
#include "plot/powerplot.h"
#include "plot/navigationbar.h"
#include "plot/recordingview.h"
#include "plot/timecursors.h"
#include "protocol/channelinfo.h"
#include "protocol/filter.h"
#include "protocol/powerchannels.h"
#include "protocol/powerunit.h"
#include "recording/recording.h"
#include "recording/statistics.h"
#include "recording/swapfile.h"
#include "widgets/widgethelpers.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One colour per channel of the model 600, so no two channels of a recording
// share one. Mid-bright: each keeps a contrast of at least 3:1 both on white
// and on a near-black plot, hence one palette serves both themes and a
// channel looks the same in either. Channels 0 to 7 (all of the model 500)
// got the hues furthest apart.
const QColor kChannelColours[] = {
    QColor(0xe6, 0x19, 0x4b), QColor(0x1f, 0x78, 0xd1), QColor(0x2e, 0x9e, 0x3e), QColor(0xe0, 0x70, 0x00),
    QColor(0xff, 0x00, 0xff), QColor(0x3f, 0x8c, 0x8c), QColor(0x5b, 0x4d, 0xff), QColor(0x99, 0x84, 0x45),
    QColor(0xcc, 0x5c, 0xb0), QColor(0x8c, 0x99, 0x00), QColor(0xa6, 0x52, 0x4b), QColor(0xff, 0x00, 0x95),
    QColor(0x89, 0x62, 0xd9), QColor(0xff, 0x15, 0x00),
};
// Channel numbers beyond the palette wrap round by modulo in getColor.
constexpr int kColourCount = int(sizeof kChannelColours / sizeof kChannelColours[0]);

// Autoscale leaves this share of the data's span free above and below it.
constexpr double kAutoscaleMargin = 0.05;

// The cursor line moves with every mouse move; on a buffered layer of its
// own it is redrawn without redrawing the graphs.
const QString kCursorLayer = QStringLiteral("cursor");
const QColor kTitleColour(0xa0, 0xa0, 0xa4);
constexpr int kTitlePointSize = 10;

// Greedy line breaks at spaces so that no line is wider than width, where
// a word allows it.
QString wrapToWidth(const QString& text, const QFontMetrics& metrics, int width)
{
    // A break happens only when the current line already holds a word, so a single word wider than
    // width stays whole on a line of its own. Empty text gives one empty line.
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

// The title breaks into lines as wide as the axis rect instead of being cut
// off at its edges, so a narrow window still shows the channels and the
// rate. It sits in a row of its own above the legend, never over a trace:
// the row grows to the lines the text needs.
class TitleText : public QCPItemText
{
public:
    // The row is held through a QPointer, so once the row is deleted draw() sees null and skips
    // sizing and placing.
    TitleText(QCustomPlot* plot, QCPLayoutElement* row)
        : QCPItemText(plot)
        , m_row(row)
    {
    }

    // The unwrapped text is kept apart because draw() overwrites mText with the wrapped version on
    // every paint.
    void setFullText(const QString& text)
    {
        m_full = text;
        setText(text);
    }

protected:
    void draw(QCPPainter* painter) override
    {
        // Rewrapped at each paint against the current axis rect width, so resizing the window
        // reflows the title.
        mText = wrapToWidth(m_full, QFontMetrics(mainFont()), mParentPlot->axisRect()->width());
        if (m_row) {
            // Line height times the number of lines, plus 2: a 15-pixel font over two lines needs
            // 32.
            const int height = QFontMetrics(mainFont()).height() * int(mText.count(QLatin1Char('\n')) + 1) + 2;
            // Only a change resizes the row and queues one more replot, because this paint's
            // layout is already done; the comparison stops replots from looping.
            if (m_row->minimumSize().height() != height) {
                m_row->setMinimumSize(0, height);
                mParentPlot->replot(QCustomPlot::rpQueuedReplot);
            }
            position->setCoords(mParentPlot->axisRect()->center().x(), m_row->rect().top());
        }
        QCPItemText::draw(painter);
    }

private:
    QString m_full;
    QPointer<QCPLayoutElement> m_row;
};

// Made once, above the "main" layer and buffered; later calls find it by name.
QCPLayer* cursorLayer(QCustomPlot* plot)
{
    if (QCPLayer* layer = plot->layer(kCursorLayer))
        return layer;
    plot->addLayer(kCursorLayer, plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    QCPLayer* layer = plot->layer(kCursorLayer);
    layer->setMode(QCPLayer::lmBuffered);
    return layer;
}

void styleValueAxis(AxisPower* axis, const QString& label, const QColor& colour)
{
    WidgetHelpers::setAxisColor(axis, colour);
    axis->setLabel(label);
    axis->setTickLabelRotation(-90);
    axis->ticker()->setTickCount(10);
    axis->plotTicker()->setSubTickCount(5);
    axis->setTickLength(8, 0);
    axis->setSubTickLength(4, 0);
    axis->setNumberPrecision(0);
    axis->setVisible(true);
}

// A shared axis spans every channel it carries and shows the finest precision among them.
void widenToChannel(AxisPower* axis, const ChannelInfo& info)
{
    // addChannel has already run, so a count of one means this channel is the axis's only one, and
    // its limits replace the axis's rather than merging with them. A V axis at 0..30 that gains a
    // channel of 0..60 spans 0..60.
    const bool first = axis->channels().size() == 1;
    const double lower = first ? info.lower() : std::min(axis->rangeMin(), info.lower());
    const double upper = first ? info.upper() : std::max(axis->rangeMax(), info.upper());
    axis->setRangeMin(lower);
    axis->setRangeMax(upper);
    axis->setRange(lower, upper);
    axis->setNumberPrecision(std::max(axis->numberPrecision(), info.precision()));
}
} // namespace

GLWidget::GLWidget(QWidget* parent)
    : QWidget(parent)
    , m_recording(new Recording(this))
    , m_readProgress(m_recording->file())
{
    // Reads through the swap file report their progress to m_readProgress.
    m_recording->file()->setFeedback(&m_readProgress);
    connect(m_recording, &Recording::samplesAdded, this, &GLWidget::addSamples);
}

GLWidget::GLWidget(PowerPlot* plot, QWidget* parent)
    : GLWidget(parent)
{
    setPlotter(plot);
}

GLWidget::~GLWidget()
{
    // Nothing the recording says reaches a half-destroyed page; the plot
    // goes first, while the lambdas its axes are connected to can still
    // reach this widget.
    m_recording->disconnect(this);
    delete m_recording;
    // Cleared so that isRunning() and hasSamples() answer false while the plot below is torn down.
    m_recording = nullptr;
    delete m_plotter;
}

bool GLWidget::isRunning() const
{
    return m_recording && m_recording->isRunning();
}

bool GLWidget::hasSamples() const
{
    // A finished recording counts as having samples even if none arrived.
    return m_recording && (m_recording->hasSamples() || m_recording->state() == Recording::State::Finished);
}

bool GLWidget::isSaved() const
{
    return m_recording->isSaved();
}

SwapFile* GLWidget::swapFile() const
{
    return m_recording->file();
}

void GLWidget::configurePlot(PowerPlot* plot, const QColor& background)
{
    plot->setAutoAddPlottableToLegend(false);
    PlotAxis* time = plot->timeAxis();
    // The label carries a seconds unit except under one time format setting.
    time->setLabel(Helpers::timeFormat == 2 ? QCoreApplication::translate("MainWindow", "Time")
                                            : QCoreApplication::translate("MainWindow", "Time, sec"));
    time->setRange(0, 10);
    // Offsets read only beside the times they count from.
    time->setTwoRowLabels(true);
    time->setNumberPrecision(8);
    time->ticker()->setTickCount(8);
    time->setTickLength(8, 0);
    time->setSubTickLength(4, 0);
    QFont font = time->labelFont();
    font.setWeight(QFont::Bold);
    time->setLabelFont(font);
    WidgetHelpers::setPlotterColor(plot, background);
}

void GLWidget::setPlotter(PowerPlot* plot)
{
    // The previous plot is hidden and disabled, not deleted.
    if (m_plotter) {
        m_plotter->hide();
        m_plotter->setEnabled(false);
    }
    m_plotter = plot;
    m_plotter->setEnabled(true);
    m_plotter->show();
    m_plotter->setFocusPolicy(Qt::StrongFocus);
    // Key presses on the plot reach eventFilter and navigateByKey.
    m_plotter->installEventFilter(this);
    // The view is rebuilt for the new plot.
    delete m_view;
    m_view = new RecordingView(this);
    m_plotter->setCursors(new TimeCursors(m_plotter));
    new MarkerLines(m_plotter, m_recording);
}

QWidget* GLWidget::createNavigationBar()
{
    return new NavigationBar(this, m_view, this);
}

bool GLWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Keys that navigateByKey handles are consumed; all others go on to the plot.
    if (watched == m_plotter && event->type() == QEvent::KeyPress && navigateByKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool GLWidget::navigateByKey(const QKeyEvent* event)
{
    switch (event->key()) {
    // Arrows move a tenth of the view and page keys a whole one. Plus and equals both halve the
    // span; minus doubles it.
    case Qt::Key_Left: m_view->pan(-0.1); break;
    case Qt::Key_Right: m_view->pan(0.1); break;
    case Qt::Key_PageUp: m_view->pan(-1); break;
    case Qt::Key_PageDown: m_view->pan(1); break;
    case Qt::Key_Home: m_view->toStart(); break;
    case Qt::Key_End: m_view->toEnd(); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: m_view->zoomAtCentre(0.5); break;
    case Qt::Key_Minus: m_view->zoomAtCentre(2); break;
    default: return false;
    }
    m_plotter->replot(QCustomPlot::rpQueuedReplot);
    return true;
}

void GLWidget::addChannels(const QList<int>& channels)
{
    if (!m_plotter)
        return;
    // Unless a loaded file set the model through setRecordedModel, it follows the current mode.
    if (!m_modelFromFile)
        m_deviceKind = Helpers::power600Mode ? SwapFileHeader::kPower600
                       : Helpers::powerMode  ? SwapFileHeader::kPower500
                                             : 0;
    m_data.clear();
    removeChannelGraphs();
    const bool dark = Settings().darkColor();
    QList<int> ascending = channels;
    std::sort(ascending.begin(), ascending.end());
    // Sorted and deduplicated, so graph k, m_data[k] and m_channels[k] all belong to the same
    // channel, in ascending channel order.
    ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
    for (int channel : ascending) {
        const ChannelInfo info = channelInfo(channel);
        if (info.name().isEmpty() && info.unit().isEmpty())
            continue; // not a channel of this model
        addPowerChannel(channel, dark);
        FilterArray::setFilter(channel, FilterMedian());
    }
    m_plotter->legend->setVisible(!m_channels.isEmpty());
    m_plotter->fitLegend();
    // Added after the channel graphs, so the cursor is the last graph. moveCursorLine relies on
    // this, and channelGraph's bound leaves it out.
    addCursorLine();
    QList<double> spans;
    for (int channel : std::as_const(m_channels))
        spans << channelInfo(channel).upper() - channelInfo(channel).lower();
    // removeChannelGraphs dropped the lane axes too, so the flag is reset; otherwise
    // setLanes(true) would return early and build none.
    m_lanes = false;
    // The user's stored choice wins; otherwise the suggestion comes from the channels' spans.
    setLanes(Lanes::chosen().value_or(Lanes::suggested(spans)));
    emit channelsAdded();
}

void GLWidget::setRecordedModel(quint8 deviceKind)
{
    m_deviceKind = deviceKind;
    m_modelFromFile = true;
}

ChannelInfo GLWidget::channelInfo(int channel) const
{
    // Both power models take their table from powerChannelInfo, with a flag telling them apart;
    // any other kind uses the generic lookup.
    if (m_deviceKind == SwapFileHeader::kPower500 || m_deviceKind == SwapFileHeader::kPower600)
        return powerChannelInfo(m_deviceKind == SwapFileHeader::kPower600, channel);
    return ChannelInfo::getChannelInfo(static_cast<unsigned char>(channel));
}

void GLWidget::removeChannelGraphs()
{
    // Clears the cursor graph as well. Every AxisPower goes, shared or lane.
    m_plotter->clearGraphs();
    m_channels.clear();
    PowerAxisRect* rect = m_plotter->powerAxisRect();
    for (QCPAxis* axis : rect->axes()) {
        if (qobject_cast<AxisPower*>(axis))
            rect->removeAxis(axis);
    }
}

// One axis per unit rather than stacked lanes: five lanes in a 500-pixel-high
// plot leave each trace a sliver, while a shared axis keeps the full height,
// lets traces of one quantity be compared directly and needs at most four
// axes (V, A, temperature, Hz) instead of one per channel. The legend tells
// the traces apart.
void GLWidget::addPowerChannel(int channel, bool dark)
{
    const ChannelInfo info = channelInfo(channel);
    const QColor colour = getColor(channel, dark);
    // A name such as "#3: " followed by the display name.
    const QString name = QStringLiteral("#%1: %2").arg(channel).arg(info.displayName());

    const QList<AxisPower*> axes = valueAxes();
    const auto same = std::find_if(axes.cbegin(), axes.cend(),
                                   [&info](const AxisPower* axis) { return axis->unit() == info.unit(); });
    // Channels of one unit share an axis; a new unit gets a new one.
    AxisPower* axis = same != axes.cend() ? *same : addValueAxis(info.unit());
    axis->addChannel(channel);
    widenToChannel(axis, info);

    auto* graph = new ChannelGraph(m_plotter->xAxis, axis);
    graph->setPen(QPen(colour));
    graph->setName(name);
    // Long windows are drawn from a few points per pixel column.
    graph->setAdaptiveSampling(true);
    graph->addToLegend();
    if (QCPAbstractLegendItem* item = m_plotter->legend->itemWithPlottable(graph))
        item->setTextColor(colour);
    m_channels.append(channel);
    // The same series is held in m_data and shown by the graph, so points added to m_data appear
    // on the graph.
    const Series series = makeSeries();
    m_data.append(series);
    graph->setData(series);
}

AxisPower* GLWidget::addValueAxis(const QString& unit)
{
    PowerAxisRect* rect = m_plotter->powerAxisRect();
    // Axes alternate sides: the first goes left, the second right, the third left again.
    const bool left = valueAxes().size() % 2 == 0;
    auto* axis = new AxisPower(rect, left ? QCPAxis::atLeft : QCPAxis::atRight, unit);
    rect->addPlotAxis(axis);
    styleValueAxis(axis, axisLabel(unit, false), m_plotter->xAxis->labelColor());
    // One grid is enough; more would not line up.
    axis->grid()->setVisible(valueAxes().size() == 1);
    connect(axis, qOverload<const QCPRange&, const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, axis](const QCPRange& newRange, const QCPRange& oldRange) {
                emit axisRangeChanged(newRange, oldRange, axis);
            });
    return axis;
}

QString GLWidget::axisLabel(const QString& unit, bool fahrenheit)
{
    if (unit == QLatin1String("V"))
        return tr("Voltage, V");
    if (unit == QLatin1String("A"))
        return tr("Current, A");
    if (unit == QLatin1String("Hz"))
        return tr("Frequency, Hz");
    if (unit == QLatin1String("C"))
        return fahrenheit ? tr("Temperature, °F") : tr("Temperature, °C");
    // An unknown unit becomes its own label.
    return unit;
}

QList<AxisPower*> GLWidget::valueAxes() const
{
    QList<AxisPower*> result;
    if (!m_plotter)
        return result;
    for (QCPAxis* axis : m_plotter->powerAxisRect()->axes()) {
        auto* power = qobject_cast<AxisPower*>(axis);
        // In lanes the shared axes stand aside, hidden.
        if (power && power->visible())
            result << power;
    }
    // axes() lists by side; the order of creation is the order of the graphs.
    std::stable_sort(result.begin(), result.end(), [this](const AxisPower* a, const AxisPower* b) {
        return m_channels.indexOf(a->channels().value(0)) < m_channels.indexOf(b->channels().value(0));
    });
    return result;
}

ChannelGraph* GLWidget::channelGraph(int k) const
{
    // Bounded by both counts, so the cursor graph is never returned; a graph of another type gives
    // null.
    if (!m_plotter || k < 0 || k >= std::min(int(m_channels.size()), m_plotter->graphCount()))
        return nullptr;
    return dynamic_cast<ChannelGraph*>(m_plotter->graph(k));
}

// Lanes get axes of their own, one per channel; the shared axes stay,
// hidden, for the way back.
void GLWidget::setLanes(bool on)
{
    if (!m_plotter || on == m_lanes)
        return;
    m_lanes = on;
    PowerAxisRect* rect = m_plotter->powerAxisRect();
    QList<AxisPower*> shared;
    QList<AxisPower*> lanes;
    for (QCPAxis* axis : rect->axes()) {
        if (auto* power = qobject_cast<AxisPower*>(axis))
            (power->hasSlice() ? lanes : shared) << power;
    }
    // Lane axes from an earlier switch are dropped each time, so turning lanes on builds fresh
    // ones.
    for (AxisPower* axis : lanes)
        rect->removeAxis(axis);
    for (AxisPower* axis : shared) {
        axis->setVisible(!on);
        axis->grid()->setVisible(!on && axis == shared.value(0));
    }
    const int count = int(m_channels.size());
    for (int k = 0; k < count; ++k) {
        ChannelGraph* graph = channelGraph(k);
        if (!graph)
            continue;
        const int channel = m_channels.at(k);
        const ChannelInfo info = channelInfo(channel);
        if (!on) {
            const auto own = std::find_if(shared.cbegin(), shared.cend(),
                                          [&info](const AxisPower* a) { return a->unit() == info.unit(); });
            // Back on the shared axis of its unit, with its lane cleared.
            graph->setValueAxis(own != shared.cend() ? *own : nullptr);
            graph->setLane(0, 0);
            continue;
        }
        auto* axis = new AxisPower(rect, QCPAxis::atLeft, info.unit());
        rect->addPlotAxis(axis);
        axis->addChannel(channel);
        styleValueAxis(axis, axisLabel(info.unit(), false), graph->pen().color());
        axis->setTickLabelRotation(0);
        // The ticker spreads its ticks over the library's range, of which a lane shows one share.
        axis->ticker()->setTickCount(4 * count);
        axis->plotTicker()->setSubTickCount(1);
        axis->grid()->setVisible(false);
        axis->setRangeMin(info.lower());
        axis->setRangeMax(info.upper());
        axis->setNumberPrecision(info.precision());
        axis->setRange(info.lower(), info.upper());
        const Lanes::Slice slice = Lanes::slice(k, count);
        axis->setSlice(slice.from, slice.to);
        axis->setRange(info.lower(), info.upper());
        connect(axis, qOverload<const QCPRange&, const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, axis](const QCPRange& newRange, const QCPRange& oldRange) {
                    // A range change the user makes, rather than one made by fitLanes, stops the
                    // lane from fitting itself to the data.
                    if (!m_fittingLanes)
                        axis->setFollowsData(false);
                    emit axisRangeChanged(newRange, oldRange, axis);
                });
        graph->setValueAxis(axis);
        graph->setLane(k, count);
    }
    fitLanes();
    m_plotter->replot(QCustomPlot::rpQueuedReplot);
}

void GLWidget::fitLanes()
{
    if (!m_lanes)
        return;
    // Set around the loop so that autoscale's own setRange does not clear followsData.
    m_fittingLanes = true;
    for (AxisPower* axis : valueAxes()) {
        if (axis->followsData())
            autoscale(axis);
    }
    m_fittingLanes = false;
}

QColor GLWidget::getColor(int channel, bool) const
{
    // The dark argument is not used. With 14 colours, channel 15 takes index 1.
    return channel < 0 ? kChannelColours[0] : kChannelColours[channel % kColourCount];
}

QColor GLWidget::channelColour(int channel) const
{
    const int index = m_channels.indexOf(channel);
    // The pen actually in use is preferred over the palette.
    if (m_plotter && index >= 0 && index < m_plotter->graphCount())
        return m_plotter->graph(index)->pen().color();
    return getColor(channel, false);
}

// The union of the value ranges of every channel graph on this axis, over the visible time span,
// plus a margin, clamped to the axis's limits. It returns false when no graph there has data in
// view.
bool GLWidget::autoscale(AxisPower* axis)
{
    if (!m_plotter || !axis)
        return false;
    const QCPRange shown = m_plotter->xAxis->range();
    QCPRange data;
    bool found = false;
    for (int i = 0; i < std::min(int(m_channels.size()), m_plotter->graphCount()); ++i) {
        QCPGraph* graph = m_plotter->graph(i);
        if (graph->valueAxis() != axis)
            continue;
        bool inGraph = false;
        const QCPRange range = graph->getValueRange(inGraph, QCP::sdBoth, shown);
        if (!inGraph)
            continue;
        if (found)
            data.expand(range);
        else
            data = range;
        found = true;
    }
    if (!found)
        return false;
    // A flat trace still gets a span of a few of the axis's last digits.
    const double margin = std::max(data.size() * kAutoscaleMargin, 5 * std::pow(10.0, -axis->numberPrecision() - 1));
    axis->setRange(std::max(data.lower - margin, axis->rangeMin()), std::min(data.upper + margin, axis->rangeMax()));
    return true;
}

void GLWidget::applyColours()
{
    if (!m_plotter)
        return;
    const QColor neutral = m_plotter->xAxis->labelColor();
    // Axes take the neutral label colour; graphs and legend entries take their channel's colour.
    for (AxisPower* axis : valueAxes())
        WidgetHelpers::setAxisColor(axis, neutral);
    for (int i = 0; i < std::min(int(m_channels.size()), m_plotter->graphCount()); ++i) {
        QCPGraph* graph = m_plotter->graph(i);
        const QColor colour = getColor(m_channels.at(i), false);
        graph->setPen(QPen(colour));
        if (QCPAbstractLegendItem* item = m_plotter->legend->itemWithPlottable(graph))
            item->setTextColor(colour);
    }
}

void GLWidget::addCursorLine()
{
    // The hidden y axis, fixed at 0..1, lets the line span the full height whatever the value axes
    // show.
    QCPAxis* cursorAxis = m_plotter->yAxis;
    cursorAxis->setVisible(false);
    cursorAxis->setRange(0, 1);
    QCPGraph* cursor = m_plotter->addGraph(m_plotter->xAxis, cursorAxis);
    cursor->setPen(QPen(Qt::black));
    cursor->setLayer(cursorLayer(m_plotter));
    cursor->setVisible(true);
}

void GLWidget::moveCursorLine(double t)
{
    // The last graph is the cursor line, added by addCursorLine.
    QCPGraph* cursor = m_plotter->graphCount() > 0 ? m_plotter->graph(m_plotter->graphCount() - 1) : nullptr;
    if (!cursor)
        return;
    QCPGraphDataContainer& points = *cursor->data();
    points.clear();
    points.add(QCPGraphData(t, 0));
    points.add(QCPGraphData(t, 1));
    // Only the buffered cursor layer is redrawn.
    cursor->layer()->replot();
}

void GLWidget::addTitle()
{
    if (!m_plotter)
        return;
    if (m_title)
        m_plotter->removeItem(m_title);
    const SwapFile* file = m_recording->file();
    const QString text = titleText(file->header(), file->channelOrder(), file->endTime());
    if (!text.isEmpty())
        showTitle(text);
}

QString GLWidget::titleText(const SwapFileHeader& header, const QList<int>& channelOrder, double endTime)
{
    // No channels in the header means no title.
    if (header.channelMask == 0)
        return QString();
    QString channels;
    for (int channel : channelOrder)
        channels += QStringLiteral("#%1, ").arg(channel);
    const int period = header.period;
    QString text;
    if (Helpers::powerMode || Helpers::power600Mode)
        text = tr("Channels: %1 Sample rate: %2 Hz").arg(channels).arg(Units::rateOfPeriod(period));
    else
        text = tr("Channels: %1 Sample rate: %2%3")
                   .arg(channels)
                   .arg(period)
                   .arg(Helpers::sampleRateToFQString(period));
    // A time of 0 leaves the measurement time out.
    if (endTime != 0)
        text += tr(", Measurement time: %3").arg(Helpers::timeToString(endTime, true, 2));
    return text;
}

void GLWidget::showTitle(const QString& text)
{
    // The title's row, made once, first in the plot's layout.
    QCPLayoutGrid* layout = m_plotter->plotLayout();
    // Found by object name, so the row is made only once however often the title is shown.
    QCPLayoutElement* row = m_plotter->findChild<QCPLayoutElement*>(QStringLiteral("titleRow"));
    if (!row) {
        row = new QCPLayoutElement(m_plotter);
        row->setObjectName(QStringLiteral("titleRow"));
        layout->insertRow(0);
        layout->addElement(0, 0, row);
        // The tiny stretch keeps the row at the minimum height set by TitleText.
        layout->setRowStretchFactor(0, 0.001);
    }
    auto* title = new TitleText(m_plotter, row);
    title->setObjectName(QStringLiteral("measurementTitle"));
    title->setColor(kTitleColour);
    title->setPen(Qt::NoPen);
    title->setFullText(text);
    title->setClipToAxisRect(false);
    title->position->setType(QCPItemPosition::ptAbsolute);
    title->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
    QFont font = title->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(kTitlePointSize);
    title->setFont(font);
    title->setVisible(true);
    m_title = title;
}

void GLWidget::adjustAxisName(const QList<int>& channels, bool fahrenheit)
{
    // Nothing changes unless Fahrenheit is asked for and a temperature channel is among those
    // given.
    if (!fahrenheit || !m_plotter
        || std::none_of(channels.cbegin(), channels.cend(), PowerUnit::isTemperatureChannel))
        return;
    for (AxisPower* axis : valueAxes()) {
        const QList<int>& carried = axis->channels();
        if (std::none_of(carried.cbegin(), carried.cend(), PowerUnit::isTemperatureChannel))
            continue;
        // Starting from opposite extremes lets the first channel set both bounds.
        double lower = std::numeric_limits<double>::max();
        double upper = std::numeric_limits<double>::lowest();
        for (int channel : carried) {
            const ChannelInfo info = channelInfo(channel);
            lower = std::min(lower, Units::celsiusToFahrenheit(info.lower()));
            upper = std::max(upper, Units::celsiusToFahrenheit(info.upper()));
        }
        axis->setLabel(axisLabel(axis->unit(), true));
        axis->setRangeMin(lower);
        axis->setRangeMax(upper);
        axis->setRange(lower, upper);
    }
}

QCPRange GLWidget::timeRange() const
{
    // The first non-empty series gives the span held in memory.
    for (const Series& series : m_data) {
        if (!series->isEmpty())
            return QCPRange(series->constBegin()->key, (series->constEnd() - 1)->key);
    }
    return QCPRange(0, 0);
}

bool GLWidget::isEmpty() const
{
    // With no series at all this is true.
    return std::all_of(m_data.cbegin(), m_data.cend(), [](const Series& series) { return series->isEmpty(); });
}

void GLWidget::reset()
{
    // Points are cleared; graphs and series stay.
    for (const Series& series : m_data)
        series->clear();
}

void GLWidget::repaint()
{
    if (m_plotter)
        m_plotter->replot(QCustomPlot::rpRefreshHint);
    QWidget::repaint();
}

void GLWidget::setBrowseInteractions()
{
    m_plotter->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plotter->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    m_plotter->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
}

void GLWidget::showRun()
{
    m_view->startRun();
    m_plotter->timeAxis()->setTwoRowLabels(true);
    setBrowseInteractions();
    addTitle();
}

void GLWidget::addSamples(quint64 first, const QMap<int, QList<double>>& values)
{
    // Otherwise the view reads what it shows from the recording.
    if (!m_view || !m_view->takesSamples())
        return;
    // The lock guards m_data while the samples go in.
    QMutexLocker lock(&m_mutex);
    const double rate = m_recording->run().rate;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // The map's keys index m_data by position; a key out of range is skipped.
        if (it.key() < 0 || it.key() >= m_data.size())
            continue;
        QCPGraphDataContainer& series = *m_data[it.key()];
        const QList<double>& samples = it.value();
        for (int j = 0; j < samples.size(); ++j)
            insertPoint(series, double(first + quint64(j)) / rate, samples[j]);
    }
}

SeriesIndexing GLWidget::indexing() const
{
    return Helpers::loggerMode() ? SeriesIndexing::ByChannel : SeriesIndexing::ByPosition;
}

void GLWidget::followRun()
{
    m_view->followRun();
}

void GLWidget::showFinishedRun()
{
    addTitle();
    m_view->finishRun();
    m_plotter->timeAxis()->setTwoRowLabels(true);
    setBrowseInteractions();
    m_plotter->replot();
}

bool GLWidget::loadRecording(const QString& path, int seconds)
{
    SeriesSink sink(m_data, {}, SeriesIndexing::ByPosition);
    // The loading state brackets the read; on failure the end and range are left unset.
    m_view->setLoading(true);
    const bool read = m_recording->open(path) && m_recording->file()->read(path, seconds, sink);
    m_view->setLoading(false);
    if (!read)
        return false;
    m_view->setEnd(m_recording->file()->endTime());
    m_view->show(0, seconds);
    // The kept summary, when it passes its checks, lets "Fit all" show the
    // whole recording at once.
    m_recording->loadSummary();
    return true;
}

TimeCursors* GLWidget::cursors() const
{
    return m_plotter ? m_plotter->cursors() : nullptr;
}

bool GLWidget::recordAt(double t, double* time, QList<double>* values)
{
    const QCPRange held = timeRange();
    // Points held in memory serve when the view shows records and t falls within them; otherwise
    // the file is read.
    if (!m_view->showsEnvelope() && !isEmpty() && held.contains(t))
        return nearestSample(t, time, values);
    const SwapFile* file = m_recording->file();
    const int period = file->header().period;
    // One sample period either side of t, converted to seconds; a period of 0 falls back to one
    // second.
    const double step = period > 0 ? double(period) / Units::kPeriodUnitsPerSecond : 1.0;
    Records records(file->header().channelCount);
    if (!m_recording->read(t - step, t + step, records) || records.isEmpty())
        return false;
    qint64 best = 0;
    // The strict comparison keeps the earlier row on a tie.
    for (qint64 row = 1; row < records.count(); ++row) {
        if (std::abs(records.time(row) - t) < std::abs(records.time(best) - t))
            best = row;
    }
    *time = records.time(best);
    values->clear();
    for (int k = 0; k < records.values(); ++k)
        values->append(records.value(best, k));
    return true;
}

bool GLWidget::nearestSample(double t, double* time, QList<double>* values) const
{
    if (m_data.isEmpty())
        return false;
    *time = -1;
    const auto first = std::find_if(m_data.cbegin(), m_data.cend(), [](const Series& s) { return !s->isEmpty(); });
    if (first != m_data.cend()) {
        const QCPGraphDataContainer& s = **first;
        // Times come from the first non-empty series, clamped into its span. Between 1.0 and 1.2,
        // t = 1.15 picks 1.2, and a tie also goes to the later point.
        const double clamped = qBound(s.constBegin()->key, t, (s.constEnd() - 1)->key);
        auto after = s.findBegin(clamped, false);
        if (after == s.constEnd())
            --after;
        *time = after->key;
        if (after != s.constBegin()) {
            const double before = (after - 1)->key;
            if (clamped - before < *time - clamped)
                *time = before;
        }
    }
    values->clear();
    for (const Series& series : m_data) {
        if (series->isEmpty()) {
            values->append(qQNaN());
            continue;
        }
        auto at = series->findBegin(*time, false);
        // A series with no point at exactly that time yields 0; an empty series yields NaN.
        values->append(at != series->constEnd() && at->key == *time ? at->value : 0.0);
    }
    return true;
}

void GLWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange || !m_plotter)
        return;
    // The scale stored in the file's header decides the temperature label.
    const bool fahrenheit = m_recording->file()->header().temperatureScale == 1;
    for (AxisPower* axis : valueAxes())
        axis->setLabel(axisLabel(axis->unit(), fahrenheit));
    if (m_title)
        addTitle();
    m_plotter->replot(QCustomPlot::rpQueuedReplot);
}
