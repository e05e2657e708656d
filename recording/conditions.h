// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A condition on one recorded channel, checked on every sample of a run:
// above or below a value, held for a time; what it does when met.
//
// Written as text the same way everywhere (the window's summary, the
// command line, the settings): "1<0.1 for 60" is channel 1 below 0.1 for
// 60 s; with its actions "until 1<0.1 for 60" (stop), "off if 1>8 for
// 0.02", "mark,notify if 5>60". Values are in the channel's display unit.
struct Condition
{
    Q_DECLARE_TR_FUNCTIONS(Condition)
public:
    enum class Compare { Above, Below };
    enum Action {
        Mark = 1,      // every firing marks; this one does nothing else
        Notify = 2,    // the desktop's notification and the window's pop-up
        OutputOff = 4, // the unit's output goes off
        Stop = 8,      // the run ends
    };
    static constexpr int kAllActions = Mark | Notify | OutputOff | Stop;
    static constexpr double kLongestHold = 7 * 24 * 3600.0;

    int channel = 1;
    Compare compare = Compare::Above;
    double value = 0;
    double hold = 0; // seconds; 0: the first sample that meets it
    int actions = Mark;

    // "1<0.1 for 60"; the hold is left out when 0.
    QString test() const;
    // The test with its actions, as parse() reads it.
    QString text() const;
    static QString actionsText(int actions);

    // Reads text(); a bare test takes defaultActions. Nothing with error set
    // when the text is no condition.
    static std::optional<Condition> parse(const QString& text, int defaultActions, QString* error = nullptr);
    static QString summary(const QList<Condition>& conditions);
    static QStringList texts(const QList<Condition>& conditions);
    static QList<Condition> fromTexts(const QStringList& texts);

    // A sample that is not a number meets no condition.
    bool isMetBy(double sample) const { return compare == Compare::Above ? sample > value : sample < value; }

    bool operator==(const Condition& other) const
    {
        return channel == other.channel && compare == other.compare && value == other.value && hold == other.hold
            && actions == other.actions;
    }
};

// Checks a run's conditions on its samples as they are placed. A condition
// fires on the sample that completes its hold, once per spell: it fires
// again only after a sample that does not meet it. A sample that is not a
// number ends a spell.
class ConditionWatch
{
    Q_DECLARE_TR_FUNCTIONS(ConditionWatch)
public:
    struct Firing
    {
        int condition = 0; // index in conditions()
        quint64 index = 0; // run index of the sample
        double time = 0;
        double value = 0;
    };
    using Handler = std::function<void(const Firing&)>;

    // Why these conditions cannot watch a run of channels (in record
    // order); empty when they can.
    static QString refusal(const QList<Condition>& conditions, const QList<int>& channels);

    ConditionWatch() = default;
    // The conditions must have passed refusal(); rate in samples per second.
    ConditionWatch(const QList<Condition>& conditions, const QList<int>& channels, int rate);

    bool isEmpty() const { return m_watched.isEmpty(); }
    const QList<Condition>& conditions() const { return m_conditions; }
    // The samples of one packet, values by record position, the first at
    // run index first; handler is called for each firing in sample order.
    void feed(quint64 first, const QMap<int, QList<double>>& values, const Handler& handler);

private:
    struct Watched
    {
        int condition = 0;
        int position = 0;     // in the record
        quint64 holdSamples = 0;
        bool inSpell = false;
        bool fired = false;
        quint64 since = 0;    // first sample of the spell
    };

    QList<Condition> m_conditions;
    QList<Watched> m_watched;
    double m_rate = 1;
};
