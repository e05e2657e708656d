// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {
void append(QByteArray& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The shortest text that reads back to the same double: 62.438 stays "62.438", and 3.0
        // becomes "3".
        out += std::isfinite(number) ? QByteArray::number(number, 'g', QLocale::FloatingPointShortest)
                                     : QByteArray("null");
        break;
    }
    case QJsonValue::Array: {
        out += '[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            append(out, array.at(i));
        }
        out += ']';
        break;
    }
    case QJsonValue::Object: {
        out += '{';
        const QJsonObject object = value.toObject();
        bool first = true;
        // Keys come out in QJsonObject's own order, which is sorted by key.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            // The key goes through the default branch so that it gets Qt's string quoting and
            // escaping.
            append(out, QJsonValue(it.key()));
            out += ':';
            append(out, it.value());
        }
        out += '}';
        break;
    }
    default: {
        // Strings, booleans and null as Qt writes them, escapes included.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += wrapped.mid(1, wrapped.size() - 2);
        break;
    }
    }
}
} // namespace

QByteArray compactJson(const QJsonValue& value)
{
    QByteArray out;
    append(out, value);
    return out;
}
