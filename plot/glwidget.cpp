// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/glwidget.h"

#include "base/helpers.h"
#include "base/settings.h"
#include "base/units.h"
#include "plot/axispower.h"
#include "plot/plotaxis.h"
#include "plot/poweraxisrect.h"
#include "plot/powerplot.h"
#include "protocol/channelinfo.h"
#include "protocol/filter.h"
#include "protocol/powerchannels.h"
#include "protocol/powerunit.h"
#include "recording/progressdialog.h"
#include "recording/swapfile.h"
#include "widgets/widgethelpers.h"

#include <QCoreApplication>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {
constexpr qint64 kFlushPeriodMs = 1000; // a crash loses at most about this much
constexpr qint64 kSyncPeriodMs = 5000;  // a power cut loses at most about this much
constexpr double kNothingWritten = -std::numeric_limits<double>::infinity();

const QColor kChannelColours[] = {
    QColor(0xff, 0x00, 0x00), QColor(0x00, 0xff, 0x00), QColor(0x00, 0x00, 0xff), QColor(0xff, 0x00, 0xff),
    QColor(0x00, 0x80, 0x00), QColor(0xf6, 0x72, 0x09), QColor(0xeb, 0x31, 0x2b), QColor(0x00, 0x80, 0x80),
};
constexpr int kColourCount = int(sizeof kChannelColours / sizeof kChannelColours[0]);

// The cursor line moves with every mouse move; on a buffered layer of its
// own it is redrawn without redrawing the graphs.
const QString kCursorLayer = QStringLiteral("cursor");
const QColor kTitleColour(0xa0, 0xa0, 0xa4);
constexpr int kTitlePointSize = 10;

QCPLayer* cursorLayer(QCustomPlot* plot)
{
    if (QCPLayer* layer = plot->layer(kCursorLayer))
        return layer;
    plot->addLayer(kCursorLayer, plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    QCPLayer* layer = plot->layer(kCursorLayer);
    layer->setMode(QCPLayer::lmBuffered);
    return layer;
}

void styleValueAxis(AxisPower* axis, const ChannelInfo& info, const QString& label, const QColor& colour)
{
    axis->setRangeMin(info.lower());
    axis->setRangeMax(info.upper());
    axis->setRange(info.lower(), info.upper());
    WidgetHelpers::setAxisColor(axis, colour);
    axis->setLabel(label);
    axis->setTickLabelRotation(-90);
    axis->ticker()->setTickCount(10);
    axis->plotTicker()->setSubTickCount(5);
    axis->setTickLength(8, 0);
    axis->setSubTickLength(4, 0);
    axis->setNumberPrecision(info.precision());
    axis->setVisible(true);
}
} // namespace

GLWidget::GLWidget(QWidget* parent)
    : QWidget(parent)
    , m_swapFile(new SwapFile(this))
    , m_readProgress(m_swapFile)
{
    m_swapFile->setFeedback(&m_readProgress);
}

GLWidget::GLWidget(PowerPlot* plot, QWidget* parent)
    : GLWidget(parent)
{
    setPlotter(plot);
}

GLWidget::~GLWidget()
{
    // The plot goes first, while the lambdas its axes are connected to can
    // still reach this widget.
    delete m_plotter;
    if (!m_saved && !m_swapFile->fileName().isEmpty())
        m_swapFile->remove();
}

void GLWidget::configurePlot(PowerPlot* plot, const QColor& background)
{
    plot->setAutoAddPlottableToLegend(false);
    PlotAxis* time = plot->timeAxis();
    time->setLabel(Helpers::timeFormat == 2 ? QCoreApplication::translate("MainWindow", "Time")
                                            : QCoreApplication::translate("MainWindow", "Time, sec"));
    time->setRange(0, 10);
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
    if (m_plotter) {
        m_plotter->hide();
        m_plotter->setEnabled(false);
    }
    m_plotter = plot;
    m_plotter->setEnabled(true);
    m_plotter->show();
}

void GLWidget::addChannels(const QList<int>& channels)
{
    if (!m_plotter)
        return;
    if (!m_modelFromFile)
        m_deviceKind = Helpers::power600Mode ? SwapFileHeader::kPower600
                       : Helpers::powerMode  ? SwapFileHeader::kPower500
                                             : 0;
    m_data.clear();
    removeChannelGraphs();
    const bool dark = Settings().darkColor();
    QList<int> ascending = channels;
    std::sort(ascending.begin(), ascending.end());
    ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
    int ordinal = 0;
    for (int channel : ascending) {
        const ChannelInfo info = channelInfo(channel);
        if (info.name().isEmpty() && info.unit().isEmpty())
            continue; // not a channel of this model
        addPowerChannel(channel, ordinal++, dark);
        FilterArray::setFilter(channel, FilterMedian());
    }
    addCursorLine();
    emit channelsAdded();
}

void GLWidget::setRecordedModel(quint8 deviceKind)
{
    m_deviceKind = deviceKind;
    m_modelFromFile = true;
}

ChannelInfo GLWidget::channelInfo(int channel) const
{
    if (m_deviceKind == SwapFileHeader::kPower500 || m_deviceKind == SwapFileHeader::kPower600)
        return powerChannelInfo(m_deviceKind == SwapFileHeader::kPower600, channel);
    return ChannelInfo::getChannelInfo(static_cast<unsigned char>(channel));
}

void GLWidget::removeChannelGraphs()
{
    m_plotter->clearGraphs();
    PowerAxisRect* rect = m_plotter->powerAxisRect();
    for (QCPAxis* axis : rect->axes()) {
        if (qobject_cast<AxisPower*>(axis))
            rect->removeAxis(axis);
    }
}

void GLWidget::addPowerChannel(int channel, int ordinal, bool dark)
{
    const ChannelInfo info = channelInfo(channel);
    const QColor colour = getColor(channel, dark);
    const QString name = QStringLiteral("#%1: %2").arg(channel).arg(info.displayName());

    PowerAxisRect* rect = m_plotter->powerAxisRect();
    auto* axis = new AxisPower(rect, ordinal % 2 == 0 ? QCPAxis::atRight : QCPAxis::atLeft, channel);
    rect->addPlotAxis(axis);
    styleValueAxis(axis, info, name + QStringLiteral(", ") + info.unit(), colour);
    connect(axis, qOverload<const QCPRange&, const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this, axis](const QCPRange& newRange, const QCPRange& oldRange) {
                emit axisRangeChanged(newRange, oldRange, axis);
            });

    QCPGraph* graph = m_plotter->addGraph(m_plotter->xAxis, axis);
    graph->setPen(QPen(colour));
    graph->setName(name);
    // Long windows are drawn from a few points per pixel column.
    graph->setAdaptiveSampling(true);
    const Series series = makeSeries();
    m_data.append(series);
    graph->setData(series);
}

QColor GLWidget::getColor(int channel, bool) const
{
    // The model 600's second USB block (8 and up) repeats the colours of the first eight.
    return channel < 0 ? kChannelColours[0] : kChannelColours[channel % kColourCount];
}

void GLWidget::addCursorLine()
{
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
    QCPGraph* cursor = m_plotter->graphCount() > 0 ? m_plotter->graph(m_plotter->graphCount() - 1) : nullptr;
    if (!cursor)
        return;
    QCPGraphDataContainer& points = *cursor->data();
    points.clear();
    points.add(QCPGraphData(t, 0));
    points.add(QCPGraphData(t, 1));
    cursor->layer()->replot();
}

void GLWidget::addTitle()
{
    if (!m_plotter)
        return;
    if (m_title)
        m_plotter->removeItem(m_title);
    const QString text = titleText(m_swapFile->header(), m_swapFile->channelOrder(), m_swapFile->endTime());
    if (!text.isEmpty())
        showTitle(text);
}

QString GLWidget::titleText(const SwapFileHeader& header, const QList<int>& channelOrder, double endTime)
{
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
    if (endTime != 0)
        text += tr(", Measurement time: %3").arg(Helpers::timeToString(endTime, true, 2));
    return text;
}

void GLWidget::showTitle(const QString& text)
{
    auto* title = new QCPItemText(m_plotter);
    title->setObjectName(QStringLiteral("measurementTitle"));
    title->setColor(kTitleColour);
    title->setPen(Qt::NoPen);
    title->setText(text);
    // Centred on the axis rect's top edge, and staying there when the page is resized.
    title->position->setType(QCPItemPosition::ptAxisRectRatio);
    title->position->setAxisRect(m_plotter->axisRect());
    title->position->setCoords(0.5, 0);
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
    if (!fahrenheit || !m_plotter
        || std::none_of(channels.cbegin(), channels.cend(), PowerUnit::isTemperatureChannel))
        return;
    const QList<QCPAxis*> axes = m_plotter->powerAxisRect()->axes();
    for (int channel : channels) {
        if (!PowerUnit::isTemperatureChannel(channel))
            continue;
        const ChannelInfo info = channelInfo(channel);
        const double lower = Units::celsiusToFahrenheit(info.lower());
        const double upper = Units::celsiusToFahrenheit(info.upper());
        for (QCPAxis* a : axes) {
            auto* axis = qobject_cast<AxisPower*>(a);
            if (!axis || axis->channel() != channel)
                continue;
            QString label = axis->label();
            label.chop(1);
            axis->setLabel(label + QLatin1Char('F'));
            axis->setRangeMin(lower);
            axis->setRangeMax(upper);
            axis->setRange(lower, upper);
        }
    }
}

QCPRange GLWidget::timeRange() const
{
    for (const Series& series : m_data) {
        if (!series->isEmpty())
            return QCPRange(series->constBegin()->key, (series->constEnd() - 1)->key);
    }
    return QCPRange(0, 0);
}

bool GLWidget::isEmpty() const
{
    return std::all_of(m_data.cbegin(), m_data.cend(), [](const Series& series) { return series->isEmpty(); });
}

void GLWidget::reset()
{
    for (const Series& series : m_data)
        series->clear();
}

void GLWidget::repaint()
{
    if (m_plotter)
        m_plotter->replot(QCustomPlot::rpRefreshHint);
    QWidget::repaint();
}

bool GLWidget::writeUnwritten()
{
    QMutexLocker lock(&m_mutex);
    if (!m_unwritten)
        return true;
    m_unwritten = !(writeThrough() && m_swapFile->sync());
    m_swapFile->stop();
    addTitle();
    return !m_unwritten;
}

void GLWidget::setRunInteractions()
{
    m_plotter->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plotter->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plotter->axisRect()->setRangeDrag(Qt::Vertical);
}

void GLWidget::setBrowseInteractions()
{
    m_plotter->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plotter->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    m_plotter->axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
}

bool GLWidget::startRun(const RunParameters& run, const QString& swapPath)
{
    m_run = run;
    m_counter = SampleCounter();
    m_counter.setLargestGap(quint64(std::max(run.rate, 1))); // a second of samples
    m_running = true;
    m_saved = false;
    m_writtenUntil = kNothingWritten;
    m_sinceFlush.start();
    m_sinceSync.start();
    PlotAxis* time = m_plotter->timeAxis();
    time->setRange(0, 10);
    time->setTwoRowLabels(true);
    setRunInteractions();

    if (!m_swapFile->create(swapPath)) {
        m_running = false;
        return false;
    }
    m_swapFile->setHeader(static_cast<signed char>(run.channels.size()), run.mask(), run.customRate,
                          static_cast<short>(run.period()), run.fahrenheit);
    addTitle();
    return true;
}

void GLWidget::abandonRun()
{
    m_running = false;
    m_sinceFlush.invalidate();
}

quint64 GLWidget::sampleIndex(quint64 counter, int count)
{
    return m_counter.index(counter, count);
}

double GLWidget::addSamples(quint64 first, const QMap<int, QList<double>>& values)
{
    if (m_run.rate <= 0)
        return 0;
    // Times from the sample index itself, so they stay exact over hours.
    const double rate = m_run.rate;
    double next = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= m_data.size())
            continue;
        QCPGraphDataContainer& series = *m_data[it.key()];
        const QList<double>& samples = it.value();
        for (int j = 0; j < samples.size(); ++j)
            insertPoint(series, double(first + j) / rate, samples[j]);
        next = double(first + samples.size()) / rate;
    }
    return next;
}

SeriesIndexing GLWidget::indexing() const
{
    return Helpers::loggerMode() ? SeriesIndexing::ByChannel : SeriesIndexing::ByPosition;
}

bool GLWidget::appendToFile(const Records& records)
{
    // The file system is touched off the event-loop thread; the caller waits
    // so the series cannot change underneath.
    SwapFile* swap = m_swapFile;
    return QtConcurrent::run(QThreadPool::globalInstance(), [swap, &records] { return swap->append(records); })
        .result();
}

// Called with m_mutex held.
bool GLWidget::writeThrough()
{
    const Records records = recordsOfSeries(m_data, m_swapFile->header().channelCount, m_swapFile->channelOrder(),
                                            indexing(), m_writtenUntil);
    if (records.isEmpty())
        return true;
    if (!appendToFile(records))
        return false;
    m_writtenUntil = records.time(records.count() - 1);
    return true;
}

void GLWidget::dropPointsBefore(double cut)
{
    for (const Series& s : m_data)
        s->removeBefore(std::min(cut, m_writtenUntil));
}

bool GLWidget::isFlushDue() const
{
    return m_sinceFlush.isValid() && m_sinceFlush.elapsed() >= kFlushPeriodMs;
}

bool GLWidget::flushToFile(double span)
{
    QMutexLocker lock(&m_mutex);
    m_sinceFlush.restart();
    if (!writeThrough())
        return false;
    if (m_sinceSync.elapsed() >= kSyncPeriodMs) {
        m_sinceSync.restart();
        if (!m_swapFile->sync())
            return false;
    }
    const QCPRange held = timeRange();
    PlotAxis* time = m_plotter->timeAxis();
    if (held.upper > time->range().size()) {
        dropPointsBefore(held.upper + 0.02 - span);
        time->setRange(held.upper - time->range().size(), held.upper);
    }
    return true;
}

bool GLWidget::finishRun(double span)
{
    m_running = false;
    m_sinceFlush.invalidate();
    const bool appended = writeThrough() && m_swapFile->sync();
    m_unwritten = !appended;
    m_swapFile->stop();
    {
        ProgressDialog progress(0, 100, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.show();
        QCoreApplication::processEvents();
        addTitle();
    }
    // What the file could not take stays in memory, where the user can see it.
    if (appended) {
        reset();
        SeriesSink sink(m_data, m_swapFile->channelOrder(), indexing());
        m_swapFile->readRange(m_swapFile->endTime() - span / 2.0, span, sink);
    }

    const QCPRange range = timeRange();
    PlotAxis* time = m_plotter->timeAxis();
    time->setRangeMin(range.lower);
    time->setRangeMax(range.upper);
    time->setRange(range);
    time->setTwoRowLabels(true);
    setBrowseInteractions();
    m_plotter->replot();
    return appended;
}

bool GLWidget::loadRecording(const QString& path, int seconds)
{
    SeriesSink sink(m_data, {}, SeriesIndexing::ByPosition);
    return m_swapFile->read(path, seconds, sink);
}

bool GLWidget::reloadWindow(double centre, double width)
{
    QMutexLocker lock(&m_mutex);
    // During a run the points not yet in the file would be lost.
    if (m_running && !writeThrough())
        return false;
    reset();
    SeriesSink sink(m_data, m_swapFile->channelOrder(), indexing());
    return m_swapFile->readRange(centre, width, sink);
}

void GLWidget::showWindow(double centre, double width)
{
    const QCPRange span = timeRange();
    PlotAxis* time = m_plotter->timeAxis();
    time->setRangeMin(span.lower);
    time->setRangeMax(span.upper);
    const double half = width / 2;
    QCPRange range = span.upper < centre + half ? QCPRange(span.upper - width, span.upper)
                                                : QCPRange(centre - half, centre + half);
    if (range.lower < 0)
        range = QCPRange(0, width);
    time->setRange(range);
}

bool GLWidget::nearestSample(double t, double* time, QList<double>* values) const
{
    if (m_data.isEmpty())
        return false;
    *time = -1;
    const auto first = std::find_if(m_data.cbegin(), m_data.cend(), [](const Series& s) { return !s->isEmpty(); });
    if (first != m_data.cend()) {
        const QCPGraphDataContainer& s = **first;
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
        values->append(at != series->constEnd() && at->key == *time ? at->value : 0.0);
    }
    return true;
}
