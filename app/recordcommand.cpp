// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/recordcommand.h"

#include "app/unitcommands.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "protocol/measure.h"
#include "protocol/packet.h"
#include "protocol/powerchannels.h"
#include "protocol/powerunit.h"
#include "recording/powerpanel.h"
#include "recording/swapfile.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// One presence check of the link and a little more.
constexpr int kOpenWaitMs = HidDevice::kCheckPeriodMs + 3000;
// A record covers at most 100 ms; a unit silent this long after the start never began.
constexpr int kFirstSampleWaitMs = 5000;
// The unit confirms a stop within milliseconds; the run does not wait on a silent one.
constexpr int kStopConfirmWaitMs = 1000;
// Period of the status line, which is only shown when stderr is a terminal.
constexpr int kStatusPeriodMs = 1000;
// Nothing here shows a sample as it comes: the reports are taken in batches,
// with a tenth of the wake-ups, and the link's reader queues them meanwhile.
constexpr int kReadPeriodMs = 10;
// Upper bound for --rate, in samples per second.
constexpr int kLongestRate = 10000;

// Each of these ends a run through onEndSignal.
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handlers only write the signal's number here; the event loop reads it.
int g_signalPipe[2] = {-1, -1};

// Runs as a signal handler, so it only calls write(), which may be called there, and it restores
// errno for the code it interrupted. The pipe is non-blocking, so a full pipe drops the byte
// instead of stalling the handler.
void onEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The pipe is made once; a second call only installs the handlers again. SA_RESTART lets
// interrupted system calls carry on instead of failing with EINTR.
bool catchEndSignals()
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndSignals) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

using CommandOutput::fail;
using CommandOutput::print;

// "1:02:03" for 3723 seconds.
QString clockText(double seconds)
{
    // A negative count is taken as zero and any fraction is dropped: 59.9 gives "0:00:59".
    const qint64 s = qint64(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// name.ext, or name-2.ext, name-3.ext … whichever is free.
QString freeName(const QDir& folder, const QString& base, const QString& extension)
{
    QString name = base + extension;
    for (int n = 2; folder.exists(name); ++n)
        name = QStringLiteral("%1-%2%3").arg(base).arg(n).arg(extension);
    return folder.absoluteFilePath(name);
}
} // namespace

bool RecordCommand::parseDuration(const QString& text, double* seconds)
{
    // "1:30" splits into "1" and "30"; the sum is 1*60 + 30 = 90. "0:01:30" gives 0, then 1, then
    // 90. Only the last part may have a fraction, so "1.5:30" fails, and "1:75" fails because 75
    // >= 60.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return false;
    double total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const bool last = i == parts.size() - 1;
        const double value = last ? parts.at(i).toDouble(&ok) : parts.at(i).toUInt(&ok);
        // Minutes and seconds after a colon stay below 60.
        if (!ok || !std::isfinite(value) || value < 0 || (i > 0 && value >= 60))
            return false;
        total = total * 60 + value;
    }
    *seconds = total;
    // "0" writes zero to seconds but is refused.
    return total > 0;
}

bool RecordCommand::parse(const QStringList& arguments, Options* options, QString* problem)
{
    // A value comes as "--option=value" or as the next argument. Only "--" options are split at
    // '=', so "-o=x" is an unknown option.
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        QString value;
        bool hasValue = false;
        const int equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
            hasValue = true;
        }
        // The only option without a value; "--fahrenheit=yes" is refused.
        if (argument == QLatin1String("--fahrenheit")) {
            if (hasValue) {
                *problem = tr("%1 takes no value").arg(argument);
                return false;
            }
            options->fahrenheit = true;
            continue;
        }
        // A bare condition after these does what the option says.
        const QMap<QString, int> conditionOptions{{QStringLiteral("--until"), Condition::Stop},
                                                  {QStringLiteral("--off-if"), Condition::OutputOff},
                                                  {QStringLiteral("--mark-if"), Condition::Mark},
                                                  {QStringLiteral("--notify-if"), Condition::Notify}};
        // Any other argument is refused, and that includes a bare word: record takes no positional
        // argument.
        QStringList valued{QStringLiteral("-o"), QStringLiteral("--output"), QStringLiteral("--rate"),
                           QStringLiteral("--channels"), QStringLiteral("--duration"), QStringLiteral("--unit")};
        valued += conditionOptions.keys();
        if (!valued.contains(argument)) {
            *problem = argument.startsWith(QLatin1Char('-')) ? tr("unknown option \"%1\"").arg(argument)
                                                             : tr("record takes no recording, not \"%1\"").arg(argument);
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                *problem = tr("%1 needs a value").arg(argument);
                return false;
            }
            // The next argument is taken whatever it is, so "-o --rate" names the output "--rate".
            value = arguments.at(++i);
        }
        if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
            // "--output=" and an empty next argument both land here.
            if (value.isEmpty()) {
                *problem = tr("%1 needs a file name").arg(argument);
                return false;
            }
            options->output = value;
        } else if (argument == QLatin1String("--rate")) {
            bool ok = false;
            const int rate = value.toInt(&ok);
            // toInt takes only whole-number text, so "100.0" fails, as does anything outside 1 to
            // 10000.
            if (!ok || rate < 1 || rate > kLongestRate) {
                *problem = tr("--rate needs a whole number of samples per second from 1 to %1, not \"%2\"")
                               .arg(kLongestRate)
                               .arg(value);
                return false;
            }
            // The file keeps the period in steps of 100 µs.
            if (Units::nearestStoredRate(rate) != rate) {
                *problem = tr("a recording cannot keep %1 Hz exactly; the nearest rate it can keep is %2 Hz")
                               .arg(rate)
                               .arg(Units::nearestStoredRate(rate));
                return false;
            }
            options->rate = rate;
        } else if (argument == QLatin1String("--channels")) {
            QStringList channels;
            // Empty entries and spaces are dropped: "0, 1,,2" gives three channels. Duplicates are
            // caught by resolveChannels once the entries are numbers.
            for (const QString& channel : value.split(QLatin1Char(','))) {
                if (!channel.trimmed().isEmpty())
                    channels << channel.trimmed();
            }
            if (channels.isEmpty() || channels.size() > PowerPanel::kMaxChannels) {
                *problem = tr("--channels needs one to %1 channels, separated by commas").arg(PowerPanel::kMaxChannels);
                return false;
            }
            options->channels = channels;
        } else if (conditionOptions.contains(argument)) {
            // Condition::parse fills in the problem itself when it fails. The condition options
            // may repeat, and every condition is kept in order.
            const std::optional<Condition> condition = Condition::parse(value, conditionOptions.value(argument), problem);
            if (!condition)
                return false;
            options->conditions << *condition;
        } else if (argument == QLatin1String("--duration")) {
            if (!parseDuration(value, &options->duration)) {
                *problem = tr("--duration needs seconds or H:MM:SS above zero, not \"%1\"").arg(value);
                return false;
            }
        } else {
            // Only --unit is left. A repeated option keeps its last value; conditions are the
            // exception and add up.
            options->unit = value;
        }
    }
    return true;
}

int RecordCommand::run(const Options& options)
{
    // The command lives only for the run; exec returns the exit status.
    RecordCommand command(options);
    return command.exec();
}

RecordCommand::RecordCommand(const Options& options)
    : m_options(options)
{
    // The timers are set up once here; exec, receive and end start and stop them.
    m_firstSample.setSingleShot(true);
    m_firstSample.setInterval(kFirstSampleWaitMs);
    m_stopConfirm.setSingleShot(true);
    m_stopConfirm.setInterval(kStopConfirmWaitMs);
    m_statusLine.setInterval(kStatusPeriodMs);
}

// Where the recording goes when the run ends; empty with the reason when
// it cannot go there.
QString RecordCommand::finalPath(QString* error) const
{
    if (m_options.output.isEmpty()) {
        const QDir folder(Settings::localDataDir());
        if (!QDir().mkpath(folder.absolutePath())) {
            *error = tr("%1: the folder cannot be made").arg(folder.absolutePath());
            return QString();
        }
        // Local time to the second; a second run in the same second gets "-2" from freeName.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        return freeName(folder, QStringLiteral("recording-") + stamp, QLatin1String(SwapFile::kExtension));
    }
    const QFileInfo output(m_options.output);
    // A recording is not replaced by another one.
    if (output.exists() || output.isSymLink()) {
        *error = tr("%1: the file exists; choose another name").arg(m_options.output);
        return QString();
    }
    const QFileInfo folder(output.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        *error = tr("%1: its folder does not exist or cannot be written").arg(m_options.output);
        return QString();
    }
    return output.absoluteFilePath();
}

bool RecordCommand::openUnit(QString* error)
{
    HidDevice* device = HidDevice::device();
    device->setWantedSerial(m_options.unit);
    device->setReadPeriod(kReadPeriodMs);
    QString refused;
    QEventLoop loop;
    // The connections come before searchDevice, which may open the unit at once; the check after
    // it then skips the wait. The loop quits on whichever comes first: a connection, a refusal or
    // the timeout.
    connect(device, &HidDevice::deviceConnected, &loop, &QEventLoop::quit);
    connect(device, &HidDevice::deviceOpenFailed, &loop, [&](const QString& serial, const QString& reason) {
        refused = tr("the unit %1 cannot be opened: %2").arg(serial, reason);
        loop.quit();
    });
    QTimer::singleShot(kOpenWaitMs, &loop, &QEventLoop::quit);
    device->searchDevice(true);
    if (!device->isOpen() && refused.isEmpty())
        loop.exec();
    // A unit in its bootloader opens but is refused here.
    if (device->isOpen() && !device->bootloaderMode())
        return true;
    if (!refused.isEmpty())
        *error = refused;
    else if (device->isOpen())
        *error = tr("the unit %1 is in its bootloader").arg(device->serialNumber());
    else
        *error = m_options.unit.isEmpty() ? tr("no unit is attached") : tr("no unit %1 is attached").arg(m_options.unit);
    return false;
}

// Numbers or names as `ampora info` prints them, in ascending order: the
// file keeps its channels in that order.
bool RecordCommand::resolveChannels(bool model600, QList<int>* channels, QString* problem) const
{
    // Channels 0 to 31 are probed; one whose name is empty is absent on this model.
    constexpr int kMostChannels = 32;
    QStringList known;
    for (int channel = 0; channel < kMostChannels; ++channel) {
        const QString name = powerChannelInfo(model600, channel).name();
        if (!name.isEmpty())
            known << QStringLiteral("%1: %2").arg(channel).arg(name);
    }
    for (const QString& wanted : m_options.channels) {
        bool isNumber = false;
        const int number = wanted.toInt(&isNumber);
        int found = -1;
        for (int channel = 0; channel < kMostChannels && found < 0; ++channel) {
            const QString name = powerChannelInfo(model600, channel).name();
            // A number matches only a channel number, and a name matches regardless of case, so
            // "1" and the name of channel 1 together are "named twice".
            if (!name.isEmpty() && (isNumber ? channel == number : name.compare(wanted, Qt::CaseInsensitive) == 0))
                found = channel;
        }
        if (found < 0) {
            *problem = tr("this unit has no channel \"%1\"; it has %2").arg(wanted, known.join(QStringLiteral(", ")));
            return false;
        }
        if (channels->contains(found)) {
            *problem = tr("channel %1 is named twice").arg(found);
            return false;
        }
        channels->append(found);
    }
    // Sorting comes after the duplicate check: "3,0" becomes 0, 3.
    std::sort(channels->begin(), channels->end());
    return true;
}

// Held while the run records: the window's recovery passes over a locked
// file, and a kill or a crash lets it go with the process.
bool RecordCommand::lockRunFile(const QString& path)
{
    // Read-only access is enough for flock. LOCK_NB makes a held lock fail at once instead of
    // waiting. m_lockFd keeps whatever open returned, and finishRun closes it.
    m_lockFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    return m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

int RecordCommand::exec()
{
    QString error;
    QString holder;
    // With no unit named, any unit the window holds blocks the run.
    if (UnitCommands::windowHoldsUnit(&holder) && (m_options.unit.isEmpty() || m_options.unit == holder))
        return fail(tr("the window holds the unit %1: record there (its D-Bus interface starts runs too), "
                       "or close the window first")
                        .arg(holder));
    // The final path is checked before the unit is touched, so a bad name fails without opening
    // it.
    const QString target = finalPath(&error);
    if (target.isEmpty())
        return fail(error);
    if (!openUnit(&error))
        return fail(error);

    HidDevice* device = HidDevice::device();
    const bool model600 = device->modelCode() == PowerUnit::kModel600Code;
    Helpers::power600Mode = model600;
    Helpers::powerMode = !model600;
    createDefaultsPower(model600);
    // A choice this unit cannot meet stops the unit and exits with status 2.
    if (!resolveChannels(model600, &m_run.channels, &error)) {
        device->stop();
        print(stderr, QStringLiteral("ampora: %1\n").arg(error));
        return 2;
    }
    m_run.rate = m_options.rate;
    m_run.fahrenheit = m_options.fahrenheit;
    m_run.customRate = !PowerPanel::isListedRate(m_options.rate);
    // An empty answer means the conditions fit the chosen channels.
    const QString refused = ConditionWatch::refusal(m_options.conditions, m_run.channels);
    if (!refused.isEmpty()) {
        device->stop();
        print(stderr, QStringLiteral("ampora: %1\n").arg(refused));
        return 2;
    }
    m_recording.setConditions(m_options.conditions);

    // The run file goes among the unsaved recordings, not next to the target.
    const QString folder = Settings::unsavedRecordingsDir();
    if (!QDir().mkpath(folder))
        return fail(tr("%1: the folder cannot be made").arg(folder));
    // Room is checked before the signals are caught and before any file is made.
    if (!Recording::hasRoomFor(m_run, folder))
        return fail(tr("%1: less than %2 MB are free there").arg(folder).arg(Recording::requiredSpace(m_run) / 1000000));
    if (!catchEndSignals())
        return fail(tr("cannot catch the signals that end a run: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Named after the final file, so the window's recovery shows a name the user knows.
    const QString runPath = freeName(QDir(folder), QFileInfo(target).completeBaseName(), QStringLiteral(".tmp"));
    if (!m_recording.start(m_run, runPath))
        return fail(tr("%1: %2").arg(runPath, m_recording.errorString()));
    // A failed lock only warns; the run goes on.
    if (!lockRunFile(runPath))
        print(stderr, QStringLiteral("ampora: %1\n").arg(tr("warning: %1 cannot be locked; a window started now may "
                                                           "offer it as a recording to recover")
                                                            .arg(runPath)));

    QEventLoop loop;
    // receive, end and the timers leave the loop through m_loop. It is reset to null after exec,
    // so end() never quits a loop that is gone.
    m_loop = &loop;
    connect(device, &HidDevice::packetReceived, this, &RecordCommand::receive);
    connect(device, &HidDevice::deviceDisconnected, this, [this] { end(Recording::End::Unplugged); });
    // The reason is kept for finishRun. Exits that quit the loop directly (a refusal, no samples,
    // an abandoned run) leave m_endReason at Stopped.
    connect(&m_recording, &Recording::ended, &loop, [this, &loop](Recording::End why) {
        m_endReason = why;
        loop.quit();
    });
    connect(&m_recording, &Recording::conditionMet, this, &RecordCommand::conditionMet);
    connect(&m_recording, &Recording::fileTrouble, this,
            [](const QString& text) { print(stderr, QStringLiteral("ampora: %1\n").arg(text)); });
    // The read end is drained in the event loop, byte by byte, so two signals that arrive together
    // each count: the second one ends the run at once.
    QSocketNotifier endSignals(g_signalPipe[0], QSocketNotifier::Read);
    connect(&endSignals, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1)
            stopOnSignal();
    });
    connect(&m_firstSample, &QTimer::timeout, this, [this] {
        m_refusal = tr("the unit sent no samples");
        m_loop->quit();
    });
    // A stop that is not confirmed in time is ended here as Stopped.
    connect(&m_stopConfirm, &QTimer::timeout, this, [this] { end(Recording::End::Stopped); });
    // Only on a terminal, where the carriage return and the clear-line escape make sense.
    if (::isatty(STDERR_FILENO)) {
        connect(&m_statusLine, &QTimer::timeout, this, &RecordCommand::printStatus);
        m_statusLine.start();
    }
    // Started before the start command, so a unit that never answers ends the wait after 5 s.
    m_firstSample.start();
    device->sendCommand(m_run.startCommand());
    loop.exec();
    m_loop = nullptr;
    m_statusLine.stop();
    if (m_statusShown)
        print(stderr, QStringLiteral("\n"));
    return finishRun(target);
}

void RecordCommand::receive(const quint8* data, int length)
{
    const Packet packet(data, length);
    // Packets of other kinds, and those arriving after the recording stops running, are dropped.
    if (packet.descriptor() != Descriptors::kPower || !m_recording.isRunning())
        return;
    const unsigned char kind = packet.at(2);
    if (Descriptors::isPowerText(kind)) {
        // A text before any sample is the unit's answer to the start: a refusal.
        if (m_recording.hasSamples())
            return;
        // The text runs from byte 2 to the end of the packet and is cut at the first CR, or else
        // at the first NUL; with neither, left(-1) keeps it all.
        const QByteArray bytes(reinterpret_cast<const char*>(packet.data()) + 2, Packet::kSize - 2);
        const int end = bytes.indexOf('\r');
        m_refusal = tr("the unit refused the run: %1")
                        .arg(QString::fromLatin1(bytes.left(end < 0 ? bytes.indexOf('\0') : end)).trimmed());
        m_loop->quit();
        return;
    }
    if (kind == Descriptors::kPowerLogEnded) {
        // After a stop has been asked for, this is the confirmation; otherwise the unit ended the
        // run by itself.
        end(m_stopping ? Recording::End::Stopped : Recording::End::UnitEnded);
        return;
    }
    if (!Descriptors::isPowerSample(kind))
        return;
    const MeasurePower samples(packet);
    QMap<int, QList<double>> values = samples.decode(m_run.channels, m_run.fahrenheit);
    // No values for the chosen channels: nothing is recorded, and the first-sample timer keeps
    // running.
    if (values.isEmpty())
        return;
    m_firstSample.stop();
    if (m_options.duration > 0) {
        // The run holds the samples of its duration, not the rest of the packet that reached it.
        const qint64 wanted = std::llround(std::ceil(m_options.duration * m_run.rate - 1e-9));
        const qint64 room = wanted - std::llround(m_recording.duration() * m_run.rate);
        for (QList<double>& channel : values) {
            if (room > 0 && channel.size() > room)
                channel.resize(room);
        }
    }
    m_recording.addPacket(samples.recordIndex(), values);
    // The same tolerance makes 2.4999999999 s count as the 2.5 s asked for.
    if (m_options.duration > 0 && m_recording.duration() >= m_options.duration - 1e-9)
        end(Recording::End::TimeLimit);
}

// The first signal asks the unit to stop and takes what it still sends;
// a second one ends the run at once.
void RecordCommand::stopOnSignal()
{
    // Ends at once when there is nothing to wait for: no running recording, a stop already asked
    // for (a second signal), or no sample yet.
    if (!m_recording.isRunning() || m_stopping || !m_recording.hasSamples()) {
        end(Recording::End::Stopped);
        return;
    }
    m_stopping = true;
    HidDevice::device()->sendCommand(PowerUnit::logStop());
    // What the unit still sends comes through receive until the log-ended packet or the timer.
    m_stopConfirm.start();
}

void RecordCommand::end(Recording::End why)
{
    // Both timers stop, so neither calls end() again later.
    m_stopConfirm.stop();
    m_firstSample.stop();
    // Already ended: the only thing left is to leave the loop.
    if (!m_recording.isRunning()) {
        if (m_loop)
            m_loop->quit();
        return;
    }
    // The unit is told to stop unless it has been told already or it has gone.
    if (!m_stopping && why != Recording::End::Unplugged && HidDevice::device()->isOpen())
        HidDevice::device()->sendCommand(PowerUnit::logStop());
    m_stopping = true;
    // Without samples the file is dropped; finishRun then reports the refusal or that nothing was
    // recorded.
    if (!m_recording.hasSamples()) {
        m_recording.abandon();
        if (m_loop)
            m_loop->quit();
        return;
    }
    m_recording.finish(why);
}

// From the handler of the packet that held the sample, as in the window.
void RecordCommand::conditionMet(const Condition& condition, double time, double value)
{
    // The actions are bits, so one condition can both switch the output off and stop the run.
    if (condition.actions & Condition::OutputOff)
        HidDevice::device()->sendCommand(PowerUnit::outputSwitch(false));
    // The run ends with this packet; the unit is told at once.
    if ((condition.actions & Condition::Stop) && !m_stopping) {
        HidDevice::device()->sendCommand(PowerUnit::logStop());
        // end() and a later signal read this, so the stop is not sent twice.
        m_stopping = true;
    }
    print(stderr, QStringLiteral("ampora: %1\n")
                      .arg(tr("condition %1 met at %2 s (value %3)")
                               .arg(condition.text(), QString::number(time, 'f', 3), QString::number(value))));
}

void RecordCommand::printStatus()
{
    const double elapsed = m_recording.duration();
    // An estimate from time and rate: 12.34 s at 100 Hz with 4 samples lost gives 1234 - 4 = 1230.
    const qint64 records = std::llround(elapsed * m_run.rate) - qint64(m_recording.lostSamples());
    // The free space is that of the disk holding the run file.
    QStorageInfo storage(QFileInfo(m_recording.path()).absolutePath());
    const QString line = tr("Recording %1: %2 records, %3 samples lost, %4 free")
                             .arg(clockText(elapsed))
                             .arg(records)
                             .arg(m_recording.lostSamples())
                             .arg(QLocale().formattedDataSize(storage.bytesAvailable()));
    // Overwrites itself: one line however long the run.
    print(stderr, QStringLiteral("\r%1\033[K").arg(line));
    m_statusShown = true;
}

int RecordCommand::finishRun(const QString& target)
{
    HidDevice* device = HidDevice::device();
    // A loop left by a refusal or the first-sample timeout may leave the recording running; end()
    // closes it.
    if (m_recording.isRunning())
        end(Recording::End::Stopped);
    // The device's signals are cut before it stops, so nothing reaches receive or end afterwards.
    disconnect(device, nullptr, this, nullptr);
    device->stop();
    // Nothing was kept. The unit's refusal, or the no-sample message, is reported instead.
    if (m_recording.state() != Recording::State::Finished) {
        ::close(m_lockFd);
        return fail(m_refusal.isEmpty() ? tr("the run ended before the unit sent a sample; nothing was recorded")
                                        : m_refusal);
    }
    const QString runPath = m_recording.path();
    // Records not yet written go to the file at its new name.
    const bool moved = m_recording.saveAs(target);
    if (moved && m_recording.hasUnwritten())
        m_recording.writeUnwritten();
    ::close(m_lockFd);
    m_lockFd = -1;
    const QString where = moved ? target : runPath;
    if (!moved)
        print(stderr, QStringLiteral("ampora: %1\n").arg(tr("%1 cannot be written (%2); the recording stays in %3, "
                                                           "where the window offers it to recover")
                                                            .arg(target, m_recording.errorString(), runPath)));
    // Up to the end of the last sample, as the duration asked for it.
    const double seconds = m_recording.duration() + 1.0 / m_run.rate;
    // Records are counted from the file itself: size less the first block, divided by one double
    // per channel plus one. With 2 channels that is 24 bytes a record.
    const qint64 recordBytes = qint64(sizeof(double)) * (m_run.channels.size() + 1);
    const qint64 records = (QFileInfo(where).size() - SwapFile::kBlockSize) / recordBytes;
    const quint64 lost = m_recording.lostSamples();
    // One is said apart, as English has no form for it without a translation file.
    const QString lostText = lost == 1 ? tr("1 sample lost") : tr("%n samples lost", nullptr, int(std::min<quint64>(lost, INT_MAX)));
    print(stdout, tr("Recorded %1 s, %2 records, %3: %4\n")
                      .arg(QString::number(seconds, 'f', 3))
                      .arg(records)
                      .arg(lostText, where));

    QString fault;
    // Clean ends add nothing more; a condition end names the condition, and the other ends set a
    // fault.
    switch (m_endReason) {
    case Recording::End::Stopped:
    case Recording::End::TimeLimit:
    case Recording::End::Closed:
        break;
    case Recording::End::Condition:
        if (const std::optional<Condition> condition = m_recording.stopCondition())
            print(stdout, tr("Stopped by the condition %1\n").arg(condition->text()));
        break;
    case Recording::End::UnitEnded:
        fault = tr("the unit ended the run by itself; everything it sent is kept");
        break;
    case Recording::End::Unplugged:
        fault = tr("the unit went away; everything it sent is kept");
        break;
    case Recording::End::NoRoom:
        fault = tr("the run was stopped: less than %1 MB are free on the disk that holds it")
                    .arg(m_recording.requiredSpace() / 1000000);
        break;
    case Recording::End::WriteFailed:
        fault = tr("the run was stopped: its file could not be written (%1)").arg(m_recording.errorString());
        break;
    }
    // Records that never reached the file take the place of any other fault.
    if (m_recording.hasUnwritten())
        fault = tr("not every record reached the file (%1)").arg(m_recording.errorString());
    if (!fault.isEmpty())
        return fail(fault);
    // 0 only when the file has its final name; 1 when it stays among the unsaved recordings.
    return moved ? 0 : 1;
}
