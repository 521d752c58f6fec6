/*
 * Builds the payload text piece by piece, since QJsonObject sorts its keys and does not keep a
 * fraction on whole reals. Known keys come first in table order, then the others in the object's
 * own order. Keys go through the same JSON writer as values, which quotes them.
 */
#include "features/preferences/domain/syncable_preferences.h"

#include "features/preferences/domain/preference_fields.h"

#include "core/json/json_text.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace moravine {

namespace {

QByteArray syncablePreferencesJsonText(const QJsonValue &value) { return compactJson(value); }

QByteArray realText(double value) {
    // 22 becomes "22.0", while 0.85 already has a fraction and takes the ordinary path, as do
    // values of 1e15 and above.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
        return QByteArray::number(value, 'f', 1);
    }
    return syncablePreferencesJsonText(value);
}

}  // namespace

QByteArray syncablePreferencesJson(const QJsonObject &payload) {
    QStringList order;
    for (const QString &key : syncablePreferenceKeys()) {
        if (payload.contains(key)) order << key;
    }
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (!syncablePreferenceKeys().contains(it.key())) order << it.key();
    }
    QByteArray text = "{";
    for (const QString &key : order) {
        if (text.size() > 1) text += ',';
        const QJsonValue value = payload.value(key);
        text += syncablePreferencesJsonText(key);
        text += ':';
        text += isRealValuedPreferenceKey(key) && value.isDouble() ? realText(value.toDouble()) : syncablePreferencesJsonText(value);
    }
    text += '}';
    return text;
}

}  // namespace moravine
