// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plotaxis.h"

#include "base/helpers.h"
#include "plot/lanes.h"
#include "plot/timelabels.h"

#include <algorithm>
#include <cmath>

namespace {

// Spans narrower than this are refused by scaleRange.
constexpr double kMinimumSpan = 0.001;

// Draws the tick labels of a horizontal axis in two rows when the axis asks
// for it: offsets in the first row, thinned so they never overlap, and the
// major texts below them. Everything else is the library's drawing.
class TwoRowAxisPainter : public QCPAxisPainterPrivate
{
public:
    TwoRowAxisPainter(PlotAxis* axis, const QCPAxisPainterPrivate& from);

    void draw(QCPPainter* painter) override;
    int size() override;

protected:
    void placeTickLabel(QCPPainter* painter, double position, int distanceToAxis, const QString& text,
                        QSize* tickLabelsSize) override;

private:
    bool twoRows() const;
    void keepToSlice();
    int secondRowHeight() const;
    void drawSecondRow(QCPPainter* painter) const;
    void drawTimes(QCPPainter* painter);
    void copyProperties(const QCPAxisPainterPrivate& from);
    // Times go in the second row only when two rows apply and the axis has a positive time step.
    // Otherwise the second row shows the axis's major labels.
    bool timeRows() const { return twoRows() && m_axis->timeStep() > 0; }

    PlotAxis* m_axis;
    TimeLabels::Layout m_times;
    // Counts placeTickLabel calls in the current draw, including skipped ones, so it stays equal
    // to the label's tick index.
    int m_labelIndex = 0;
    // Right edge of the last offset placed in the first row, used to keep the next one kGap away.
    double m_lastRight = 0;
    // First-row state of the current draw.
    bool m_placedAny = false;
    double m_lastPosition = 0;
    // Widest first-row label so far; a plain label within this distance of the last placed one is
    // skipped.
    int m_widest = 0;
    int m_firstRowHeight = 0;
    int m_distanceToAxis = 0;
};

TwoRowAxisPainter::TwoRowAxisPainter(PlotAxis* axis, const QCPAxisPainterPrivate& from)
    : QCPAxisPainterPrivate(axis->parentPlot())
    , m_axis(axis)
{
    // Settings are copied before PlotAxis deletes the library's painter, which is the source here.
    copyProperties(from);
}

// QCPAxis's constructor has already configured its own painter through its
// setters; the replacement starts from the same settings.
void TwoRowAxisPainter::copyProperties(const QCPAxisPainterPrivate& from)
{
    type = from.type;
    basePen = from.basePen;
    lowerEnding = from.lowerEnding;
    upperEnding = from.upperEnding;
    labelPadding = from.labelPadding;
    labelFont = from.labelFont;
    labelColor = from.labelColor;
    label = from.label;
    tickLabelPadding = from.tickLabelPadding;
    tickLabelRotation = from.tickLabelRotation;
    tickLabelSide = from.tickLabelSide;
    substituteExponent = from.substituteExponent;
    numberMultiplyCross = from.numberMultiplyCross;
    tickLengthIn = from.tickLengthIn;
    tickLengthOut = from.tickLengthOut;
    subTickLengthIn = from.subTickLengthIn;
    subTickLengthOut = from.subTickLengthOut;
    tickPen = from.tickPen;
    subTickPen = from.subTickPen;
    tickLabelFont = from.tickLabelFont;
    tickLabelColor = from.tickLabelColor;
    axisRect = from.axisRect;
    viewportRect = from.viewportRect;
    offset = from.offset;
    abbreviateDecimalPowers = from.abbreviateDecimalPowers;
    reversedEndings = from.reversedEndings;
}

bool TwoRowAxisPainter::twoRows() const
{
    // Only a horizontal axis with its tick labels outside the rect gets a second row, and only
    // when the axis asks for it.
    return m_axis->twoRowLabels() && QCPAxis::orientation(type) == Qt::Horizontal
           && tickLabelSide == QCPAxis::lsOutside;
}

int TwoRowAxisPainter::secondRowHeight() const
{
    // The second row uses the axis label font, not the tick label font, for its height as well as
    // its text.
    return QFontMetrics(labelFont).height();
}

// A lane axis draws along its lane only, with the ticks inside it.
void TwoRowAxisPainter::keepToSlice()
{
    // The rect shrinks to the lane's slice. Ticks and subticks outside it, with half a pixel of
    // tolerance, are dropped so none is drawn in a neighbouring lane.
    axisRect = Lanes::sliceRect(axisRect, {m_axis->sliceFrom(), m_axis->sliceTo()});
    const auto inside = [this](double y) { return y >= axisRect.top() - 0.5 && y <= axisRect.bottom() + 0.5; };
    QVector<double> positions;
    QVector<QString> labels;
    for (int i = 0; i < tickPositions.size(); ++i) {
        if (!inside(tickPositions.at(i)))
            continue;
        positions << tickPositions.at(i);
        // Labels stay paired with their kept positions. When there are no labels, tickLabels is
        // left as it was instead of being swapped for an empty list.
        if (i < tickLabels.size())
            labels << tickLabels.at(i);
    }
    tickPositions.swap(positions);
    if (!tickLabels.isEmpty())
        tickLabels.swap(labels);
    subTickPositions.erase(std::remove_if(subTickPositions.begin(), subTickPositions.end(),
                                          [&inside](double y) { return !inside(y); }),
                           subTickPositions.end());
}

void TwoRowAxisPainter::draw(QCPPainter* painter)
{
    // Only vertical axes are cut to a slice.
    if (m_axis->hasSlice() && QCPAxis::orientation(type) == Qt::Vertical)
        keepToSlice();
    // The library's draw calls placeTickLabel once per label, so the first-row state must start
    // fresh on every draw.
    m_placedAny = false;
    m_lastPosition = 0;
    m_widest = 0;
    m_firstRowHeight = 0;
    m_distanceToAxis = 0;
    m_labelIndex = 0;
    if (timeRows()) {
        // Laid out where the ticks are now drawn, so that an offset always
        // counts from a time that is printed.
        const QFontMetrics metrics(labelFont);
        // Offsets replace the tick labels, so the library draws them in the first row. drawnLabels
        // is cleared here and refilled by placeTickLabel and drawTimes.
        m_times = TimeLabels::layout(m_axis->tickVector(), tickPositions, m_axis->timeStep(),
                                     [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
        tickLabels = m_times.offsets;
        m_axis->drawnLabels().clear();
    }
    QCPAxisPainterPrivate::draw(painter);
    // The second row is drawn after the library, because its height depends on the first-row
    // height that placeTickLabel has just measured.
    if (timeRows())
        drawTimes(painter);
    else if (twoRows() && m_placedAny)
        drawSecondRow(painter);
}

void TwoRowAxisPainter::drawTimes(QCPPainter* painter)
{
    const QFontMetrics metrics(labelFont);
    const int height = metrics.height();
    // If no offset was placed, the first row's height falls back to one line of the tick label
    // font.
    const int first = m_firstRowHeight > 0 ? m_firstRowHeight : QFontMetrics(tickLabelFont).height();
    const int y = axisRect.bottom() + offset + m_distanceToAxis + first;
    painter->setFont(labelFont);
    painter->setPen(QPen(labelColor));
    QVector<PlotAxis::DrawnLabel>& drawn = m_axis->drawnLabels();
    for (const TimeLabels::Printed& p : std::as_const(m_times.times)) {
        const QRectF rect(p.x, y, p.width, height);
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop, p.text);
        // Each printed time is recorded with its rectangle, text and tick. The last field is 2 for
        // times, 1 for offsets and 0 for the arrow.
        drawn.append({rect, p.text, p.tick, 2});
    }
    if (m_times.arrow && !m_times.times.isEmpty()) {
        // Drawn, not a glyph: no font need have it.
        const double right = m_times.times.first().x - 2;
        const double middle = y + height / 2.0;
        const double half = std::min(height / 3.0, TimeLabels::kArrowWidth / 1.5);
        painter->setBrush(labelColor);
        painter->setPen(Qt::NoPen);
        painter->drawPolygon(QPolygonF() << QPointF(right - TimeLabels::kArrowWidth + 2, middle)
                                         << QPointF(right, middle - half) << QPointF(right, middle + half));
        painter->setBrush(Qt::NoBrush);
        // The arrow is recorded with no text, under the tick of the first printed time.
        drawn.append({QRectF(right - TimeLabels::kArrowWidth + 2, middle - half, TimeLabels::kArrowWidth - 2, 2 * half),
                      QString(), m_times.times.first().tick, 0});
    }
}

int TwoRowAxisPainter::size()
{
    const int oneRow = QCPAxisPainterPrivate::size();
    // The extra row is reserved only when there are labels, so an unlabelled axis keeps the
    // library's size.
    return twoRows() && !tickLabels.isEmpty() ? oneRow + secondRowHeight() : oneRow;
}

void TwoRowAxisPainter::placeTickLabel(QCPPainter* painter, double position, int distanceToAxis,
                                       const QString& text, QSize* tickLabelsSize)
{
    if (!twoRows()) {
        QCPAxisPainterPrivate::placeTickLabel(painter, position, distanceToAxis, text, tickLabelsSize);
        return;
    }
    const int index = m_labelIndex++;
    if (timeRows()) {
        // An offset that would touch the one before is left out; the times
        // row is laid out on its own.
        const int width = QFontMetrics(tickLabelFont).horizontalAdvance(text);
        // Empty offsets are skipped. An offset whose left edge falls within kGap of the previous
        // one's right edge is skipped too. For example, after a 40 px label at 80 (right edge
        // 100), a 40 px label at 115 starts at 95 and is dropped.
        if (text.isEmpty() || (m_placedAny && position - width / 2.0 < m_lastRight + TimeLabels::kGap))
            return;
        m_lastRight = position + width / 2.0;
        m_placedAny = true;
        m_distanceToAxis = distanceToAxis;
        QSize own(0, 0);
        QCPAxisPainterPrivate::placeTickLabel(painter, position, distanceToAxis, text, &own);
        m_firstRowHeight = qMax(m_firstRowHeight, own.height());
        tickLabelsSize->setWidth(qMax(tickLabelsSize->width(), own.width()));
        // Reporting both rows' height makes the library place the axis label below the second row.
        tickLabelsSize->setHeight(m_firstRowHeight + secondRowHeight());
        const double top = axisRect.bottom() + offset + distanceToAxis;
        // The offset's rectangle is centred on its tick, starting just under the axis at the
        // library's distance.
        m_axis->drawnLabels().append({QRectF(position - own.width() / 2.0, top, own.width(), own.height()), text, index, 1});
        return;
    }
    // Skipped labels leave a gap rather than overlap; empty ones still count.
    if (m_placedAny && position <= m_lastPosition + m_widest)
        return;
    m_placedAny = true;
    m_lastPosition = position;
    m_distanceToAxis = distanceToAxis;
    QSize own(0, 0);
    QCPAxisPainterPrivate::placeTickLabel(painter, position, distanceToAxis, text, &own);
    m_widest = qMax(m_widest, own.width());
    m_firstRowHeight = qMax(m_firstRowHeight, own.height());
    // The library puts the axis label below the labels; keep it below both rows.
    tickLabelsSize->setWidth(qMax(tickLabelsSize->width(), own.width()));
    tickLabelsSize->setHeight(m_firstRowHeight + secondRowHeight());
}

void TwoRowAxisPainter::drawSecondRow(QCPPainter* painter) const
{
    const QMap<int, QString>& majors = m_axis->majorLabels();
    if (majors.isEmpty())
        return;
    const QFontMetrics metrics(labelFont);
    const int height = metrics.height();
    // On a bottom axis the row goes below the first row; on a top axis it goes above it, one line
    // higher.
    const int y = type == QCPAxis::atBottom
                      ? axisRect.bottom() + offset + m_distanceToAxis + m_firstRowHeight
                      : axisRect.top() - offset - m_distanceToAxis - m_firstRowHeight - height;
    painter->setFont(labelFont);
    painter->setPen(QPen(labelColor));
    const auto drawAt = [&](double x, const QString& text) {
        const int width = metrics.horizontalAdvance(text);
        painter->drawText(QRectF(x, y, width, height), Qt::AlignLeft | Qt::AlignTop, text);
        return width;
    };

    // On a wide span every tick is a major one and the times would run into
    // each other: only every n-th is written, n as small as keeps them a
    // space apart, so that they stay evenly spaced.
    struct Label
    {
        double x;
        int width;
        QString text;
    };
    QVector<Label> labels;
    for (auto it = majors.constBegin(); it != majors.constEnd(); ++it) {
        // Major labels are keyed by tick index; keys outside the current ticks are dropped. Key -1
        // is drawn separately at the left edge.
        if (it.key() >= 0 && it.key() < tickPositions.size())
            labels.append({tickPositions.at(it.key()), metrics.horizontalAdvance(it.value()), it.value()});
    }
    const int gap = metrics.horizontalAdvance(QLatin1Char(' '));
    const auto apart = [&](int every) {
        for (int i = 0; i + every < labels.size(); i += every) {
            if (labels[i].x + labels[i].width + gap > labels[i + every].x)
                return false;
        }
        return true;
    };
    // Tries every second, third and so on label until all are a space apart. For 70 px labels 50
    // px apart with a 4 px space, 1 fails (0 + 74 > 50) and 2 passes (74 ≤ 100).
    int every = 1;
    while (every < labels.size() && !apart(every))
        ++every;

    // free is the first x not yet written on. A label starting before it is skipped, so the -1
    // label can push out the first ticks.
    double free = axisRect.left();
    if (majors.constBegin().key() == -1)
        free += drawAt(free, majors.constBegin().value()) + gap;
    for (int i = 0; i < labels.size(); i += every) {
        if (labels[i].x >= free)
            free = labels[i].x + drawAt(labels[i].x, labels[i].text) + gap;
    }
}

} // namespace

PlotTicker::PlotTicker(PlotAxis* axis)
    : m_axis(axis)
{
}

void PlotTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                          QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels)
{
    // The base class fills in the labels through createLabelVector, which sets m_divider, so the
    // signal carries the divider of these very ticks.
    QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
    if (tickLabels)
        emit m_axis->axisUnitChanged(m_axis, m_divider, ticks, *tickLabels);
}

int PlotTicker::getSubTickCount(double tickStep)
{
    // A negative m_subTickCount leaves the choice to the library for each step.
    return m_subTickCount >= 0 ? m_subTickCount : QCPAxisTicker::getSubTickCount(tickStep);
}

QVector<QString> PlotTicker::createLabelVector(const QVector<double>& ticks, const QLocale& locale, QChar,
                                               int)
{
    // The library has already dropped the ticks outside the range.
    m_divider = ticks.isEmpty() ? 1 : Helpers::divider(ticks.last());
    QVector<QString> labels;
    labels.reserve(ticks.size());
    for (double x : ticks)
        labels.append(numberLabel(x, m_divider, locale));
    return labels;
}

QString PlotTicker::numberLabel(double x, int divider, const QLocale& locale)
{
    const double f = x / divider;
    QString text;
    if (f > 999999)
        text = locale.toString(f / 10, 'g', 6) + QString::number(int(std::fmod(std::trunc(f), 10)));
    else
        text = locale.toString(f, 'g', 6);
    groupDigits(text, locale.decimalPoint());
    return text;
}

void PlotTicker::groupDigits(QString& text, const QString& decimalPoint)
{
    // A leading minus is not counted as a digit.
    const int begin = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    int end = begin;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    // Exponent forms ("1e+07") are left alone.
    if (end < text.size() && !QStringView(text).mid(end).startsWith(decimalPoint))
        return;
    // Integer parts longer than six digits get a space before the last six, then the count up to
    // the decimal point is taken again to place one before the last three. "1234567.5" becomes "1
    // 234 567.5", and "1234" becomes "1 234".
    if (end - begin > 6)
        text.insert(end - 6, QLatin1Char(' '));
    end = begin;
    while (end < text.size() && !QStringView(text).mid(end).startsWith(decimalPoint))
        ++end;
    if (end - begin > 3)
        text.insert(end - 3, QLatin1Char(' '));
}

PlotAxis::PlotAxis(QCPAxisRect* parent, AxisType type)
    : QCPAxis(parent, type)
    , m_ticker(new PlotTicker(this))
{
    // The shared pointer owns the ticker; m_ticker keeps a plain pointer to reach its extra
    // members.
    setTicker(QSharedPointer<QCPAxisTicker>(m_ticker));
    // The library's painter is swapped for the two-row one. Its settings are copied in the new
    // painter's constructor before the old one is deleted.
    QCPAxisPainterPrivate* library = mAxisPainter;
    mAxisPainter = new TwoRowAxisPainter(this, *library);
    delete library;
}

void PlotAxis::setSlice(double from, double to)
{
    // The shown range is read before the slice changes, so the same values stay visible under the
    // new slice.
    const QCPRange shown = shownRange();
    m_sliceFrom = from;
    m_sliceTo = to;
    QCPAxis::setRange(toLibraryRange(shown));
    // Invalidating the cached margin makes the axis rect lay out again for the new slice.
    mCachedMarginValid = false;
}

QCPRange PlotAxis::shownRange() const
{
    const double size = mRange.size();
    // The slice is a fraction of the library range: library range 0–10 with slice 0.25–0.75 shows
    // 2.5–7.5.
    return QCPRange(mRange.lower + m_sliceFrom * size, mRange.lower + m_sliceTo * size);
}

QCPRange PlotAxis::toLibraryRange(const QCPRange& shown) const
{
    // Inverse of shownRange: showing 2.5–7.5 in slice 0.25–0.75 needs library size 10 and lower 0,
    // so 0–10. It needs sliceTo greater than sliceFrom.
    const double size = shown.size() / (m_sliceTo - m_sliceFrom);
    const double lower = shown.lower - m_sliceFrom * size;
    return QCPRange(lower, lower + size);
}

void PlotAxis::setRange(double lower, double upper)
{
    // A sliced axis goes through the range overload, which clamps the shown range and converts it.
    if (hasSlice()) {
        setRange(QCPRange(lower, upper));
        return;
    }
    if (lower == mRange.lower && upper == mRange.upper)
        return;
    if (lower < m_rangeMin) {
        QCPAxis::setRange(QCPRange(m_rangeMin, upper));
        return;
    }
    if (upper > m_rangeMax) {
        mRange.upper = m_rangeMax;
        mRange.normalize();
        return;
    }
    QCPAxis::setRange(lower, upper);
}

void PlotAxis::setRange(const QCPRange& range)
{
    if (hasSlice()) {
        // A lane keeps its shown range inside the limits.
        QCPRange shown(std::max(range.lower, m_rangeMin), std::min(range.upper, m_rangeMax));
        // A range that is empty or reversed after clamping, or holds NaN, is ignored.
        if (!(shown.size() > 0))
            return;
        QCPAxis::setRange(toLibraryRange(shown));
        return;
    }
    if (range == mRange)
        return;
    if (range.lower < m_rangeMin) {
        mRange.lower = m_rangeMin;
        mRange.normalize();
        return;
    }
    if (range.upper > m_rangeMax) {
        mRange.upper = m_rangeMax;
        mRange.normalize();
        return;
    }
    QCPAxis::setRange(range);
}

void PlotAxis::scaleRange(double factor, double center)
{
    if (hasSlice()) {
        const QCPRange shown = shownRange();
        const double lower = center + (shown.lower - center) * factor;
        const double upper = center + (shown.upper - center) * factor;
        // Also refuses a negative factor, which would turn the range around.
        if (lower + kMinimumSpan > upper)
            return;
        setRange(QCPRange(lower, upper));
        return;
    }
    const double lower = center + (mRange.lower - center) * factor;
    const double upper = center + (mRange.upper - center) * factor;
    if (lower + kMinimumSpan > upper)
        return;
    // Each end is bounded on its own, so zooming out at a limit gives a narrower span than the
    // factor asks for.
    QCPAxis::setRange(QCPRange(qBound(m_rangeMin, lower, m_rangeMax), qBound(m_rangeMin, upper, m_rangeMax)));
}

void PlotAxis::moveRange(double lower, double upper)
{
    // Keeps the span and slides it inside the limits. With limits 0–100, a move to 90–110 becomes
    // 80–100; a span as wide as the limits shows exactly the limits.
    const double span = upper - lower;
    if (!(span > 0))
        return;
    if (span >= m_rangeMax - m_rangeMin) {
        QCPAxis::setRange(m_rangeMin, m_rangeMax);
        return;
    }
    lower = std::clamp(lower, m_rangeMin, m_rangeMax - span);
    QCPAxis::setRange(lower, lower + span);
}

void PlotAxis::setTwoRowLabels(bool on)
{
    if (m_twoRowLabels == on)
        return;
    m_twoRowLabels = on;
    // The cached margin is dropped so the axis reserves or gives back the second row's height on
    // the next layout.
    mCachedMarginValid = false;
}

void PlotAxis::mousePressEvent(QMouseEvent* event, const QVariant&)
{
    // Ignoring the press means the axis does not take it.
    event->ignore();
}
