// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/colorsagent.h"

#include "base/settings.h"

namespace {

constexpr int kRows = 3;
constexpr int kColumns = 3;
// Indexed by the Row enum: row 1, ReportRow, uses the keys "report_0" to "report_2".
const char* const kRowKeys[kRows] = {"channel_", "report_", "mouse_"};

QString colorKey(int row, int index)
{
    return QLatin1String(kRowKeys[row]) + QString::number(index);
}

// A value that is not a colour name leaves the colour as it was.
void readColor(const QSettings& settings, const QString& key, QColor& color)
{
    // Passing the current colour's name as the default means a missing key also leaves the colour
    // unchanged.
    const QColor stored(settings.value(key, color.name()).toString());
    if (stored.isValid())
        color = stored;
}

} // namespace

ColorsAgent::ColorsAgent(bool dark, QObject* parent)
    : QObject(parent)
    , m_dark(dark)
{
    load();
}

ColorsAgent::~ColorsAgent()
{
    // Writes every colour back, so any key that was missing or held no colour name is stored with
    // the current value.
    save();
}

QString ColorsAgent::groupName() const
{
    return m_dark ? QStringLiteral("Options/Dark") : QStringLiteral("Options/Light");
}

void ColorsAgent::load()
{
    // The list is rebuilt before reading, so each row starts from red, blue and green, and any
    // colour without a valid stored value keeps these.
    m_table = QList<ColorsTable>(kRows);
    Settings settings;
    // Both load() and save() work inside the same theme group, so the two themes never overwrite
    // each other's colours.
    settings.beginGroup(groupName());
    for (int row = 0; row < kRows; ++row) {
        for (int i = 0; i < kColumns; ++i)
            readColor(settings, colorKey(row, i), m_table[row].colors[i]);
    }
    readColor(settings, QStringLiteral("background"), m_background);
    settings.endGroup();
}

void ColorsAgent::save() const
{
    Settings settings;
    settings.beginGroup(groupName());
    for (int row = 0; row < kRows; ++row) {
        for (int i = 0; i < kColumns; ++i)
            settings.setValue(colorKey(row, i), m_table.at(row).colors.at(i).name());
    }
    settings.setValue(QStringLiteral("background"), m_background.name());
    settings.endGroup();
}
