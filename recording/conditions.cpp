// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/conditions.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Maps each action bit to its word in condition text. This order is the order actionsText writes
// the words in.
struct ActionWord
{
    Condition::Action action;
    const char* word;
};
constexpr ActionWord kActionWords[] = {
    {Condition::Mark, "mark"},
    {Condition::Notify, "notify"},
    {Condition::OutputOff, "off"},
    {Condition::Stop, "stop"},
};

// Uses up to 12 significant digits, so 0.1 prints as "0.1" and very large or small values switch
// to exponent form.
QString number(double value)
{
    return QString::number(value, 'g', 12);
}
} // namespace

QString Condition::test() const
{
    // Channel 1 below 0.1 gives "1<0.1".
    QString text = QString::number(channel) + (compare == Compare::Above ? QLatin1Char('>') : QLatin1Char('<'))
        + number(value);
    // A zero hold writes no "for" part, so "1<0.1 for 60" and "1<0.1" differ only when a hold is
    // set.
    if (hold > 0)
        text += QStringLiteral(" for ") + number(hold);
    return text;
}

QString Condition::actionsText(int actions)
{
    QStringList words;
    // Words come out in table order whatever the bits, and unknown bits are dropped; 0 gives an
    // empty text.
    for (const ActionWord& word : kActionWords) {
        if (actions & word.action)
            words << QLatin1String(word.word);
    }
    return words.join(QLatin1Char(','));
}

QString Condition::text() const
{
    // Only a condition whose sole action is Stop uses the "until" form, which parse reads back as
    // Stop. Stop with Mark is written as "mark,stop if 1<0.1".
    if (actions == Stop)
        return QStringLiteral("until ") + test();
    return actionsText(actions) + QStringLiteral(" if ") + test();
}

std::optional<Condition> Condition::parse(const QString& text, int defaultActions, QString* error)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(?:(until)\s+|([a-z,\s]+?)\s+if\s+)?(\d+)\s*([<>])\s*([-+0-9.eE]+)\s*(?:for\s+([-+0-9.eE]+)\s*)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    auto fail = [&](const QString& why) -> std::optional<Condition> {
        if (error)
            *error = tr("\"%1\" is no condition: %2").arg(text, why);
        return std::nullopt;
    };
    if (!match.hasMatch())
        return fail(tr("write it as channel, < or >, value and, if it must hold, \"for\" and seconds, "
                       "e.g. \"1<0.1 for 60\""));
    Condition condition;
    bool ok = false;
    condition.channel = match.captured(3).toInt(&ok);
    // Channels run from 0 to 31. The pattern allows digits only, so a channel cannot be negative.
    if (!ok || condition.channel > 31)
        return fail(tr("no channel %1").arg(match.captured(3)));
    condition.compare = match.captured(4) == QLatin1String(">") ? Compare::Above : Compare::Below;
    condition.value = match.captured(5).toDouble(&ok);
    // Also rejects values that overflow, such as "1e999", which reads as infinity.
    if (!ok || !std::isfinite(condition.value))
        return fail(tr("%1 is no number").arg(match.captured(5)));
    if (match.hasCaptured(6)) {
        condition.hold = match.captured(6).toDouble(&ok);
        if (!ok || !std::isfinite(condition.hold) || condition.hold < 0 || condition.hold > kLongestHold)
            return fail(tr("hold for 0 s to a week, not %1").arg(match.captured(6)));
    }
    if (match.hasCaptured(1)) {
        condition.actions = Stop;
    } else if (match.hasCaptured(2)) {
        condition.actions = 0;
        // "mark, off if 2>13" gives Mark and OutputOff. A repeated word adds nothing, and one
        // unknown word fails the whole text.
        for (const QString& word : match.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int found = 0;
            for (const ActionWord& known : kActionWords) {
                if (word.trimmed() == QLatin1String(known.word))
                    found = known.action;
            }
            if (!found)
                return fail(tr("no action \"%1\" (mark, notify, off, stop)").arg(word.trimmed()));
            condition.actions |= found;
        }
    } else {
        // Without "until" or an action list, the caller's default is used, masked to the known
        // actions.
        condition.actions = defaultActions & kAllActions;
    }
    // An empty set, for example a default of 0, falls back to Mark.
    if (!condition.actions)
        condition.actions = Mark;
    return condition;
}

QString Condition::summary(const QList<Condition>& conditions)
{
    return texts(conditions).join(QStringLiteral("; "));
}

QStringList Condition::texts(const QList<Condition>& conditions)
{
    QStringList list;
    for (const Condition& condition : conditions)
        list << condition.text();
    return list;
}

QList<Condition> Condition::fromTexts(const QStringList& texts)
{
    QList<Condition> list;
    for (const QString& text : texts) {
        // Texts that do not parse are dropped, so the list can be shorter than texts. A text
        // without actions gets Mark.
        if (const auto condition = parse(text, Mark))
            list << *condition;
    }
    return list;
}

QString ConditionWatch::refusal(const QList<Condition>& conditions, const QList<int>& channels)
{
    for (const Condition& condition : conditions) {
        // Reports only the first condition on an unrecorded channel; an empty string means every
        // condition can be watched.
        if (!channels.contains(condition.channel))
            return tr("The condition \"%1\" watches channel %2, which this run does not record: tick the channel "
                      "or change the condition.")
                .arg(condition.test())
                .arg(condition.channel);
    }
    return QString();
}

// A rate below 1 is taken as 1, so hold lengths and firing times never divide by zero.
ConditionWatch::ConditionWatch(const QList<Condition>& conditions, const QList<int>& channels, int rate)
    : m_conditions(conditions)
    , m_rate(rate > 0 ? rate : 1)
{
    for (int i = 0; i < conditions.size(); ++i) {
        // The position in channels is the key feed looks up in values. A condition on an
        // unrecorded channel is skipped and never fires.
        const int position = int(channels.indexOf(conditions[i].channel));
        if (position < 0)
            continue;
        Watched watched;
        watched.condition = i;
        watched.position = position;
        // Whole samples, so a hold of 20 ms at 1000 Hz is 20 sample steps
        // whatever rounding the product of the two has.
        watched.holdSamples = quint64(std::ceil(conditions[i].hold * m_rate - 1e-6));
        m_watched << watched;
    }
}

void ConditionWatch::feed(quint64 first, const QMap<int, QList<double>>& values, const Handler& handler)
{
    // Steps run to the longest list. A watched list that is shorter or absent gives NaN for its
    // missing samples, and isMetBy judges those like any other sample.
    qsizetype count = 0;
    for (const QList<double>& samples : values)
        count = std::max(count, samples.size());
    std::vector<const QList<double>*> lists;
    for (const Watched& watched : m_watched) {
        // Each list is found once per call rather than once per sample.
        const auto found = values.constFind(watched.position);
        lists.push_back(found == values.constEnd() ? nullptr : &*found);
    }
    for (qsizetype j = 0; j < count; ++j) {
        const quint64 index = first + quint64(j);
        for (qsizetype w = 0; w < m_watched.size(); ++w) {
            Watched& watched = m_watched[w];
            const QList<double>* samples = lists[size_t(w)];
            const double sample = samples && j < samples->size() ? (*samples)[j] : qQNaN();
            const Condition& condition = m_conditions[watched.condition];
            // A sample that fails the test ends the spell and re-arms the condition, so it can
            // fire again in the next spell.
            if (!condition.isMetBy(sample)) {
                watched.inSpell = false;
                watched.fired = false;
                continue;
            }
            if (!watched.inSpell) {
                watched.inSpell = true;
                watched.since = index;
            }
            // Fires once per spell. With holdSamples 20 and a spell starting at index 100, it
            // fires at index 120, and the time passed on is index divided by the rate: 120 at 1000
            // Hz is 0.12 s. Spell state is kept between calls, so first must continue from the end
            // of the previous call.
            if (!watched.fired && index - watched.since >= watched.holdSamples) {
                watched.fired = true;
                handler(Firing{watched.condition, index, double(index) / m_rate, sample});
            }
        }
    }
}
