// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/channelinfo.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {
// The info text takes 48 bytes from byte 12 of the packet data. fromJsonChannel writes it there
// and info() reads the same span back.
constexpr int kInfoPosition = 12;
constexpr int kInfoLength = 48;
} // namespace

// A single table for the whole process, keyed by channel number. QMap keeps the entries in
// ascending channel order, and inserting a channel that is already present replaces its entry.
ChannelInfo::Table ChannelInfo::m_channels;

ChannelInfo::ChannelInfo() : Packet(Descriptors::kChannelInfo) {}

ChannelInfo::ChannelInfo(const Packet& received) : Packet(received) {}

void ChannelInfo::setRange(double lower, double upper)
{
    m_lower = lower;
    m_upper = upper;
}

QString ChannelInfo::info() const
{
    // Always reads the full 48 bytes, so the length is fixed whatever the text; infoField cuts the
    // padding off before splitting.
    return QString::fromUtf8(reinterpret_cast<const char*>(m_data + kInfoPosition), kInfoLength);
}

QString ChannelInfo::unit() const
{
    // Field 0 of "unit,name,": for example "V,USB1 Voltage," gives "V".
    return infoField(0);
}

QString ChannelInfo::name() const
{
    // Field 1: the same "V,USB1 Voltage," gives "USB1 Voltage".
    return infoField(1);
}

// The names the units describe their channels with, for the translations.
[[maybe_unused]] constexpr const char* kChannelNames[] = {
    QT_TRANSLATE_NOOP("ChannelInfo", "13.8V Voltage"),       QT_TRANSLATE_NOOP("ChannelInfo", "13.8V Current"),
    QT_TRANSLATE_NOOP("ChannelInfo", "USB Voltage"),         QT_TRANSLATE_NOOP("ChannelInfo", "USB Current"),
    QT_TRANSLATE_NOOP("ChannelInfo", "USB1 Voltage"),        QT_TRANSLATE_NOOP("ChannelInfo", "USB1 Current"),
    QT_TRANSLATE_NOOP("ChannelInfo", "USB2 Voltage"),        QT_TRANSLATE_NOOP("ChannelInfo", "USB2 Current"),
    QT_TRANSLATE_NOOP("ChannelInfo", "USB3 Voltage"),        QT_TRANSLATE_NOOP("ChannelInfo", "USB3 Current"),
    QT_TRANSLATE_NOOP("ChannelInfo", "USB4 Voltage"),        QT_TRANSLATE_NOOP("ChannelInfo", "USB4 Current"),
    QT_TRANSLATE_NOOP("ChannelInfo", "Temperature outside"), QT_TRANSLATE_NOOP("ChannelInfo", "Temperature inside"),
    QT_TRANSLATE_NOOP("ChannelInfo", "Input AC Voltage"),    QT_TRANSLATE_NOOP("ChannelInfo", "Frequency"),
};

QString ChannelInfo::displayName() const
{
    // Looks the stored name up under the "ChannelInfo" context, so names listed in kChannelNames
    // can be translated. A name with no translation comes back unchanged.
    return QCoreApplication::translate("ChannelInfo", name().toUtf8().constData());
}

QString ChannelInfo::infoField(int index) const
{
    QString text = info();
    // Cutting at the first NUL keeps the zero padding out of the last field. When no NUL is
    // present, all 48 characters are split.
    const int end = text.indexOf(QChar(0));
    if (end >= 0)
        text.truncate(end);
    // An index past the last comma gives an empty string; for example, field 2 of "V,Frequency,"
    // is the empty text after the trailing comma.
    return text.section(QLatin1Char(','), index, index);
}

ChannelInfo ChannelInfo::fromJsonChannel(const QJsonObject& description)
{
    ChannelInfo info;
    info.clear(); // built descriptions carry descriptor 0, unlike received ones
    // Bytes 4 to 7 are the places the accessors read. A missing key reads as 0, and the cast keeps
    // only the low 8 bits, so 300 is stored as 44.
    info.set(4, static_cast<unsigned char>(description.value(QLatin1String("channel")).toInt()));
    info.set(5, static_cast<unsigned char>(description.value(QLatin1String("dataType")).toInt()));
    info.set(6, static_cast<unsigned char>(description.value(QLatin1String("baseNumber")).toInt()));
    info.set(7, static_cast<unsigned char>(description.value(QLatin1String("minExponent")).toInt()));
    // Longer text is cut to 48 bytes so it stays inside the area info() reads.
    info.set(kInfoPosition, description.value(QLatin1String("info")).toString().toLatin1().left(kInfoLength));
    // A missing or non-numeric bound falls back to the defaults, 0 and 10000000.
    info.setRange(description.value(QLatin1String("lower")).toDouble(kDefaultLower),
                  description.value(QLatin1String("upper")).toDouble(kDefaultUpper));
    // The key is spelled this way in every description document.
    info.setPrecision(description.value(QLatin1String("pecision")).toInt(kDefaultPrecision));
    return info;
}

void ChannelInfo::fromJson(const QJsonObject& document)
{
    const QJsonArray channels = document.value(QLatin1String("Channels")).toArray();
    // Entries are added in array order without clearing the table first, so a later entry with the
    // same channel replaces an earlier one. An element that is not an object reads as an empty
    // object and so describes channel 0.
    for (const QJsonValue& channel : channels)
        addChannelInfo(fromJsonChannel(channel.toObject()));
}

void ChannelInfo::addChannelInfo(const ChannelInfo& info)
{
    m_channels.insert(info.channel(), info);
}

ChannelInfo ChannelInfo::getChannelInfo(unsigned char channel)
{
    // Returns a copy, so changing the result never changes the table.
    return m_channels.value(channel, ChannelInfo());
}

unsigned char ChannelInfo::dataTypeOf(unsigned char channel)
{
    const auto it = m_channels.constFind(channel);
    return it == m_channels.constEnd() ? 0 : it->dataType();
}

void ChannelInfo::removeChannels()
{
    // After this, channelCount() is 0.
    m_channels.clear();
}

int ChannelInfo::channelCount()
{
    return int(m_channels.size());
}
