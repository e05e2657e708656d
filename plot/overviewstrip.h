// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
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
    double extent() const;
    void paintEnvelopes(QPainter& painter, const QRect& area);
    void paintView(QPainter& painter, const QRect& area);
    void moveViewTo(int x);

    GLWidget* m_tab;
    RecordingView* m_view;
    QTimer m_progressTimer;
};
