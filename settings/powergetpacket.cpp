// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/powergetpacket.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {
// One binary digit per bit of a settings byte, so each exported bitmap string is exactly this
// long.
constexpr int kBitmapDigits = 8;
// Total's codes start at byte 23, right after slide_show_sec at 22; groupPosition steps by
// kGroupSize, so Power starts at 26, Aux at 29 and Site at 32, which ends at 34, just before
// tune12 at 35.
constexpr int kGroupStart = 23;
constexpr int kGroupSize = 3;
// syncClock writes the clock here in two 16-bit halves, at 58 and 60, and syncSeconds reads the
// four bytes back as one value from 58.
constexpr int kSyncSeconds = 58;

// The quantities a screen field can show: 0 for none, then the codes of the
// status packet's values.
constexpr int kLastQuantityCode = 21;

// Single-byte fields carried in the settings file, by key, with the range
// their controls allow.
struct ByteKey
{
    // position is the byte index in the packet; low and high are inclusive bounds that only
    // jsonProblem checks.
    const char* key;
    int position;
    int low;
    int high;
};
// toJson, fromJson and jsonProblem all walk this table in its order, so a new single-byte setting
// needs only a row here.
constexpr ByteKey kByteKeys[] = {
    {"auto_off_ampers", 6, 0, 255}, {"auto_off_after", 7, 0, 99},    {"auto_on_minutes", 10, 0, 59},
    {"auto_on_hours", 9, 0, 23},    {"auto_off_minutes", 12, 0, 59}, {"auto_off_hours", 11, 0, 23},
    {"date_format", 13, 0, 3},      {"slide_show_sec", 22, 1, 99},
};
// Index i names the bitmap at byte 3 + i and pairs with kBitmapMasks[i].
constexpr const char* kBitmapKeys[] = {"bitmap1", "bitmap2", "bitmap3"};
// The switches each bitmap has; the other bits are always clear.
constexpr int kBitmapMasks[] = {0x1F, 0x0F, 0xFF};
// Indexed by Group, so the order must stay Total, Power, Aux, Site.
constexpr const char* kGroupKeys[] = {"total", "power", "aux", "site"};

int groupPosition(int group)
{
    return kGroupStart + group * kGroupSize;
}

unsigned char lowByte(int value)
{
    // Keeps the low 8 bits: 300 becomes 44, and -1 becomes 255.
    return static_cast<unsigned char>(value & 0xFF);
}

// Base-2 text to its low 8 bits; anything but a non-empty run of 0 and 1
// gives 0, so a sign or a stray digit cannot slip through.
unsigned char parseBits(const QString& text)
{
    unsigned char bits = 0;
    for (QChar digit : text) {
        if (digit != QLatin1Char('0') && digit != QLatin1Char('1'))
            return 0;
        // Each digit shifts in from the right, so "101" gives 5; past eight digits the leading
        // ones fall off the top.
        bits = static_cast<unsigned char>(bits << 1 | (digit == QLatin1Char('1')));
    }
    return bits;
}

bool isWholeIn(const QJsonValue& value, int low, int high)
{
    const double number = value.toDouble();
    return value.isDouble() && number >= low && number <= high && number == std::floor(number);
}

bool isBitmapWithin(const QJsonValue& value, int mask)
{
    const QString text = value.toString();
    const bool digits = std::all_of(text.begin(), text.end(),
                                    [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('1'); });
    // The length limit means parseBits loses no digit before the mask test; with bitmap2's mask
    // 0x0F, "00010000" gives 0x10 and is refused.
    return value.isString() && !text.isEmpty() && text.size() <= kBitmapDigits && digits
           && (parseBits(text) & ~mask) == 0;
}

bool isCodeGroup(const QJsonValue& value)
{
    const QJsonArray codes = value.toArray();
    // Exactly three entries, each a quantity code from 0 to kLastQuantityCode.
    return value.isArray() && codes.size() == kGroupSize
           && std::all_of(codes.begin(), codes.end(),
                          [](const QJsonValue& code) { return isWholeIn(code, 0, kLastQuantityCode); });
}
} // namespace

PowerGetPacket::PowerGetPacket()
{
    // Qualified so the call is plainly this class's init, which the constructor would reach
    // anyway.
    PowerGetPacket::init();
}

PowerGetPacket::PowerGetPacket(const Packet& received)
    : PowerPacket(received)
{
}

void PowerGetPacket::init()
{
    initAs(Descriptors::kPowerGet);
}

void PowerGetPacket::initAs(unsigned char descriptor)
{
    // Zeroes the block first, then lets the base init run, and writes the descriptor last so
    // neither earlier step leaves another value at byte 2.
    clear();
    PowerPacket::init();
    set(2, descriptor);
}

QList<int> PowerGetPacket::codes(Group group) const
{
    const int start = groupPosition(group);
    // Aux, for example, reads bytes 29, 30 and 31.
    return {at(start), at(start + 1), at(start + 2)};
}

void PowerGetPacket::setBit(int bitmap, unsigned char mask, bool on)
{
    // Bitmap 1 is byte 3, 2 is byte 4 and 3 is byte 5, matching bitmap1() to bitmap3().
    const int position = 2 + bitmap;
    const unsigned char bits = at(position);
    set(position, static_cast<unsigned char>(on ? bits | mask : bits & ~mask));
}

void PowerGetPacket::setAutoOnTime(unsigned char hours, unsigned char minutes)
{
    set(9, hours);
    set(10, minutes);
}

void PowerGetPacket::setAutoOffTime(unsigned char hours, unsigned char minutes)
{
    set(11, hours);
    set(12, minutes);
}

void PowerGetPacket::setCodes(Group group, const QList<int>& codes)
{
    const int start = groupPosition(group);
    // Fewer than three codes leave the rest of the group as it was; extra codes are ignored.
    for (int i = 0; i < std::min<int>(codes.size(), kGroupSize); ++i)
        set(start + i, lowByte(codes.at(i)));
}

QStringList PowerGetPacket::dateFormats()
{
    return {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd.MM.yyyy"),
            QStringLiteral("MM/dd/yyyy")};
}

qint8 PowerGetPacket::utcOffsetHoursOf(const QDateTime& local)
{
    // Integer division truncates toward zero: +5:30 (19800 s) gives 5 and -3:30 (-12600 s) gives
    // -3.
    return static_cast<qint8>(local.offsetFromUtc() / 3600);
}

QJsonObject PowerGetPacket::toJson() const
{
    QJsonObject object;
    // Written as the get descriptor even from a PowerSetPacket, which is the one value jsonProblem
    // accepts for this key.
    object.insert(QStringLiteral("command"), int(Descriptors::kPowerGet));
    // Each bitmap byte becomes eight zero-padded binary digits, so 0x0B is written "00001011".
    for (int i = 0; i < 3; ++i)
        object.insert(QLatin1String(kBitmapKeys[i]),
                      QStringLiteral("%1").arg(at(3 + i), kBitmapDigits, 2, QLatin1Char('0')));
    for (const ByteKey& field : kByteKeys)
        object.insert(QLatin1String(field.key), int(at(field.position)));
    for (int group = Total; group <= Site; ++group) {
        QJsonArray codes;
        for (int code : this->codes(Group(group)))
            codes.append(code);
        object.insert(QLatin1String(kGroupKeys[group]), codes);
    }
    return object;
}

// Byte 2 takes the file's command value; a bitmap string that is not all 0 and 1 clears that whole
// bitmap, by parseBits' rule.
void PowerGetPacket::fromJson(const QJsonObject& object)
{
    set(2, lowByte(object.value(QStringLiteral("command")).toInt()));
    for (int i = 0; i < 3; ++i)
        set(3 + i, parseBits(object.value(QLatin1String(kBitmapKeys[i])).toString()));
    for (const ByteKey& field : kByteKeys)
        set(field.position, lowByte(object.value(QLatin1String(field.key)).toInt()));
    for (int group = Total; group <= Site; ++group) {
        QList<int> codes;
        // setCodes writes only as many codes as the array holds, up to three, so a short array
        // leaves the group's later bytes unchanged.
        for (const QJsonValue& code : object.value(QLatin1String(kGroupKeys[group])).toArray())
            codes.append(code.toInt());
        setCodes(Group(group), codes);
    }
}

QString PowerGetPacket::jsonProblem(const QJsonObject& object)
{
    // check returns an empty string for a key that is present and fits; a missing key is reported
    // as such before its value is judged.
    const auto check = [&object](const char* key, bool fits, const QString& expected) {
        const QString name = QLatin1String(key);
        if (!object.contains(name))
            return tr("\"%1\" is missing.").arg(name);
        return fits ? QString() : tr("\"%1\" must be %2.").arg(name, expected);
    };
    const auto value = [&object](const char* key) { return object.value(QLatin1String(key)); };
    QStringList problems;
    // Each key adds one entry, in the order command, bitmaps, single bytes, groups, so the first
    // problem found follows that order.
    problems << check("command", isWholeIn(value("command"), Descriptors::kPowerGet, Descriptors::kPowerGet),
                      QString::number(Descriptors::kPowerGet));
    for (int i = 0; i < 3; ++i)
        problems << check(kBitmapKeys[i], isBitmapWithin(value(kBitmapKeys[i]), kBitmapMasks[i]),
                          tr("binary digits no higher than %1").arg(QString::number(kBitmapMasks[i], 2)));
    for (const ByteKey& field : kByteKeys)
        problems << check(field.key, isWholeIn(value(field.key), field.low, field.high),
                          tr("a whole number from %1 to %2").arg(field.low).arg(field.high));
    for (const char* key : kGroupKeys)
        problems << check(key, isCodeGroup(value(key)),
                          tr("a list of three whole numbers from 0 to %1").arg(kLastQuantityCode));
    // Dropping the empty entries leaves only real problems; value(0) is then the first of them, or
    // an empty string when none is left.
    problems.removeAll(QString());
    return problems.value(0);
}

QString PowerGetPacket::fileProblem(const QByteArray& content, QJsonObject* object)
{
    // Checked before parsing, so an oversized file is never handed to the JSON parser.
    if (content.size() > kMaxFileSize)
        return tr("It is too large for a settings file.");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError)
        return tr("It is not JSON: %1 at byte %2.").arg(error.errorString()).arg(error.offset);
    if (!document.isObject())
        return tr("It holds no settings object.");
    *object = document.object();
    return jsonProblem(*object);
}

PowerSetPacket::PowerSetPacket()
{
    // The base constructor has already built a get block; this rebuilds it as a set block with
    // descriptor kPowerSet.
    PowerSetPacket::init();
}

// No init runs on this path; byte 2 is the only byte this constructor writes.
PowerSetPacket::PowerSetPacket(const Packet& block)
    : PowerGetPacket(block)
{
    set(2, Descriptors::kPowerSet);
}

void PowerSetPacket::init()
{
    initAs(Descriptors::kPowerSet);
}

void PowerSetPacket::syncClock(const QDateTime& now)
{
    // Truncated to 32 bits, then split: the high 16 bits go to position 58 and the low 16 bits to
    // 60.
    const quint32 seconds = quint32(now.toSecsSinceEpoch());
    set(kSyncSeconds, static_cast<unsigned short>(seconds >> 16));
    set(kSyncSeconds + 2, static_cast<unsigned short>(seconds));
    // Byte 8 takes the offset of now itself, in whole hours, alongside the seconds.
    setUtcOffsetHours(utcOffsetHoursOf(now));
    // ORs kSyncClock into the command byte, keeping any command already added.
    addCommand(kSyncClock);
}
