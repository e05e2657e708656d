// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/summary.h"

#include <QTimer>
#include <QVector>
#include <QWidget>

class GLWidget;
class RecordingView;

// The whole recording at a glance: each channel's min/max envelope, scaled
// to its own extremes, with the part the plot shows marked. A press or a
// drag moves the view there. While the summary is built it shows progress.
class OverviewStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    OverviewStrip(GLWidget* tab, RecordingView* view, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Per pixel column and value position, the extremes of a short
    // recording read from its file: its summary's buckets would be wider
    // than a column. Kept while the recording and the strip stay the same.
    struct Columns
    {
        qint64 records = -1;
        int width = 0;
        QVector<QVector<Summary::EnvelopePoint>> values;
    };
    static constexpr qint64 kRawRecords = 200000;
    const QVector<Summary::EnvelopePoint>& rawColumns(int k, int width);
    QVector<Summary::EnvelopePoint> envelopeOf(int k, int width);
    double extent() const;
    void paintEnvelopes(QPainter& painter, const QRect& area);
    void paintView(QPainter& painter, const QRect& area);
    void paintMarkers(QPainter& painter, const QRect& area);
    void moveViewTo(int x);

    GLWidget* m_tab;
    RecordingView* m_view;
    QTimer m_progressTimer;
    Columns m_columns;
};
