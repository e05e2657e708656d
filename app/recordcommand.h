// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/recording.h"
#include "recording/runparameters.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QEventLoop;

// `ampora record`: a run with no window and no display, through the same
// Recording as the window's tabs. The run records among the unsaved
// recordings, locked, so that a crash or a kill leaves it where the window's
// recovery finds it and a running one is never offered; a clean end gives
// the file its final name.
class RecordCommand : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString output;                 // empty: a new name in the data folder
        int rate = 100;
        QStringList channels{QStringLiteral("0"), QStringLiteral("1")}; // numbers or names
        double duration = -1;           // seconds; -1: until a signal
        bool fahrenheit = false;
        QString unit;                   // serial number; empty: the first unit
        QList<Condition> conditions;    // --until, --off-if, --mark-if, --notify-if
    };

    // Reads the options after "record"; false with the problem.
    static bool parse(const QStringList& arguments, Options* options, QString* problem);
    // "90", "1:30", "0:01:30", "2.5" -> seconds; false when it is none.
    static bool parseDuration(const QString& text, double* seconds);
    // The process exit status.
    static int run(const Options& options);

private:
    explicit RecordCommand(const Options& options);
    int exec();
    bool openUnit(QString* error);
    bool resolveChannels(bool model600, QList<int>* channels, QString* problem) const;
    QString finalPath(QString* error) const;
    bool lockRunFile(const QString& path);
    void receive(const quint8* data, int length);
    void stopOnSignal();
    void end(Recording::End why);
    void conditionMet(const Condition& condition, double time, double value);
    void printStatus();
    int finishRun(const QString& target);

    Options m_options;
    Recording m_recording;
    RunParameters m_run;
    QEventLoop* m_loop = nullptr;
    QTimer m_firstSample;   // a unit that never sends
    QTimer m_stopConfirm;   // a unit that never confirms a stop
    QTimer m_statusLine;
    bool m_stopping = false;
    bool m_statusShown = false;
    Recording::End m_endReason = Recording::End::Stopped;
    QString m_refusal;      // what the unit answered instead of samples
    int m_lockFd = -1;
};
