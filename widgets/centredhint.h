// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

// A short text in the middle of another widget, over whatever it shows, that
// clicks go through. It follows the widget's size.
class CentredHint : public QLabel
{
    Q_OBJECT
public:
    explicit CentredHint(QWidget* over);

    void setHint(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centre();
};
