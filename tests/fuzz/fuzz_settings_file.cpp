// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a settings file to import. A file that is taken must survive
// an export and a new import unchanged, and its export must be taken too.
#include "settings/powergetpacket.h"

#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QJsonObject object;
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!PowerGetPacket::fileProblem(content, &object).isEmpty())
        return 0;
    PowerGetPacket imported;
    imported.fromJson(object);
    const QJsonObject exported = imported.toJson();
    if (!PowerGetPacket::jsonProblem(exported).isEmpty())
        std::abort();
    PowerGetPacket again;
    again.fromJson(exported);
    if (!std::equal(imported.data(), imported.data() + Packet::kSize, again.data()))
        std::abort();
    return 0;
}
