/*
 * Turns caught exceptions and byte counts into display text. A failure arrives as an exception_ptr
 * and is rethrown so that its type selects the wording. The music download variant looks at the
 * HTTP answer body first and passes other exception types on to the general one. Nothing is kept
 * between calls.
 */
#include "features/plugins/presentation/plugin_page_texts.h"

#include "core/network/api_error.h"
#include "core/network/http_failure.h"
#include "features/plugins/data/sidecar_api.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace moravine {

namespace {

// A JSON value in the plain map form ({message: not allowed, code: 3}).
QString plainForm(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Object: {
        QStringList parts;
        const QJsonObject object = value.toObject();
        // QJsonObject iterates in key order, so {"b":1,"a":[true]} reads {a: [true], b: 1}, with
        // nested values formatted by the same function.
        for (auto it = object.begin(); it != object.end(); ++it) parts << it.key() + QStringLiteral(": ") + plainForm(*it);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue &item : value.toArray()) parts << plainForm(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON numbers are doubles: 3.0 prints as 3, while 3.5 fails the round trip and keeps its
        // fraction.
        if (number == double(qint64(number))) return QString::number(qint64(number));
        return QString::number(number);
    }
    default: return QStringLiteral("null");
    }
}

}  // namespace

// A null pointer gives an empty string, because rethrow_exception requires a real exception.
QString pluginFailureText(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e.toString();
    } catch (const SidecarGuardError &e) {
        return e.message();
    } catch (const HttpFailure &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return AppLocalizations::of().text(QStringLiteral("plugins.error.unknown"));
    }
}

QString musicDownloadFailureText(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const HttpFailure &e) {
        if (e.response() && !e.response()->body.isEmpty()) {
            const QJsonValue &json = e.response()->json;
            // With no JSON value to print, the raw body is shown as text.
            if (!json.isUndefined()) return plainForm(json);
            return QString::fromUtf8(e.response()->body);
        }
        return e.error().isEmpty() ? e.toString() : e.error();
    } catch (...) {
        // Still inside the handler, so current_exception() is the failure just caught.
        return pluginFailureText(std::current_exception());
    }
}

QString formatEncryptedSize(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("0 B");
    static const char *units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int divisions = 0;
    // Four divisions reach TB, the last unit, so larger sizes stay in TB. 1536 is divided once and
    // prints as 1.5 KB.
    while (value >= 1024 && divisions < 4) {
        value /= 1024;
        ++divisions;
    }
    const QString number = (divisions == 0 || value >= 10) ? QString::number(value, 'f', 0) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

}  // namespace moravine
