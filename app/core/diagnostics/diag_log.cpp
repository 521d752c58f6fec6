#include "core/diagnostics/diag_log.h"

#include "core/diagnostics/redaction.h"
#include "core/json/json_text.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <deque>

namespace moravine {

namespace {

Q_LOGGING_CATEGORY(lcMoravineDiag, "MoravineDiag")

constexpr QLatin1String kRedacted{"<redacted>"};

// The words whose values never reach a line. Also matched inside longer
// words (a field "mytoken" or a text "x-fnos-token: ...").
const char *const kSensitiveWords[] = {"access_token", "instance_token", "token",         "ticket",  "credential",
                                       "password",     "authorization",  "username",      "cookie"};

enum class Level { warn, error, diagnostic };

QString levelName(Level level) {
    switch (level) {
    case Level::warn: return QStringLiteral("WARN");
    case Level::error: return QStringLiteral("ERROR");
    case Level::diagnostic: break;
    }
    return QStringLiteral("DIAGNOSTIC");
}

// Lines come from every thread (a worker reading a large reply logs too):
// the ring and the sink are used under the lock.
struct Ring {
    QRecursiveMutex lock;
    std::deque<QString> lines;
    qsizetype characters = 0;
    std::unique_ptr<DiagLogSink> sink;
};

// Never destroyed: lines may still be written while static objects go away.
Ring &ring() {
    static Ring *instance = new Ring;
    return *instance;
}

QRegularExpression caseless(const char *pattern) {
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption
                                                                | QRegularExpression::UseUnicodePropertiesOption);
}

// "Bearer <token>" anywhere.
const QRegularExpression &bearerPattern() {
    static const QRegularExpression re = caseless(R"(Bearer\s+[^\s]+)");
    return re;
}

// "Authorization: <scheme> <credentials>" for schemes other than Bearer
// (Basic, Digest, ...): the credentials follow the scheme after a blank.
const QRegularExpression &authorizationSchemePattern() {
    static const QRegularExpression re =
        caseless(R"((authorization["']?\s*[:=]\s*["']?)(?!bearer\s)([a-z][a-z0-9._~+/-]*)\s+[^\s,}\]"']+)");
    return re;
}

const QRegularExpression &accessTokenPattern() {
    static const QRegularExpression re = caseless(R"(access_token=[^&\s]+)");
    return re;
}

// A sensitive word, optionally closed by a quote (a JSON or quoted key), a
// colon or equals sign, and its value: a quoted string whole, else a run up
// to a comma, white space, "}" or "]".
const QRegularExpression &keyValuePattern() {
    static const QRegularExpression re = caseless(
        R"((access_token|instance_token|token|ticket|credential|password|authorization|username)(["']?)\s*[:=]\s*("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^,\s}\]]+))");
    return re;
}

// User info of an address written as text ("https://user:secret@host").
const QRegularExpression &userInfoPattern() {
    static const QRegularExpression re = caseless(R"(\b([a-z][a-z0-9+.-]*://)[^\s/?#@]+@)");
    return re;
}

QString replaceKeyValues(const QString &text) {
    QString out;
    qsizetype last = 0;
    auto it = keyValuePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString word = m.captured(1);
        const QString quote = m.captured(2);
        if (quote.isEmpty())
            out += word + QLatin1Char('=') + kRedacted;
        else  // keep a quoted key's shape: "token":"<redacted>"
            out += word + quote + QLatin1Char(':') + quote + kRedacted + quote;
        last = m.capturedEnd();
    }
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

QString cut(const QString &text) {
    if (text.size() <= DiagLog::maxValueLength) return text;
    return text.left(DiagLog::maxValueLength) + QChar(0x2026);
}

bool isSensitiveKey(const QString &key) {
    for (const char *word : kSensitiveWords)
        if (key.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

bool isNothing(const QVariant &value) {
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

QString jsonText(const QJsonValue &json) {
    switch (json.type()) {
    case QJsonValue::Object:
    case QJsonValue::Array: return QString::fromUtf8(compactJson(json));
    case QJsonValue::String: return json.toString();
    case QJsonValue::Bool: return json.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(json.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

// The plain text form of a value, before redaction.
QString diagLogTextForm(const QVariant &value) {
    if (isNothing(value)) return QStringLiteral("null");
    switch (value.metaType().id()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray());
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QUrl: return DiagLog::safeUri(value.toUrl());
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QJsonValue: return jsonText(value.toJsonValue());
    case QMetaType::QJsonObject: return jsonText(value.toJsonObject());
    case QMetaType::QJsonArray: return jsonText(value.toJsonArray());
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.toJsonDocument();
        return doc.isArray() ? jsonText(doc.array()) : jsonText(doc.object());
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant &item : value.toList()) parts << diagLogTextForm(item);
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + QLatin1String(": ") + diagLogTextForm(it.value());
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    default: break;
    }
    if (value.canConvert<QString>()) return value.toString();
    QString text;
    QDebug(&text).noquote().nospace() << value;
    return text;
}

QString fieldsText(const DiagFields &fields) {
    QStringList parts;
    parts.reserve(fields.size());
    for (const auto &[key, value] : fields) {
        const bool hidden = isSensitiveKey(key) && !isNothing(value.variant());
        parts << key + QLatin1String(": ") + (hidden ? kRedacted : DiagLog::safeValue(value));
    }
    return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
}

void append(const QString &line) {
    Ring &r = ring();
    QMutexLocker locked(&r.lock);
    r.lines.push_back(line);
    r.characters += line.size();
    while (!r.lines.empty()
           && (r.lines.size() > size_t(DiagLog::maxLines) || r.characters > DiagLog::maxCharacters)) {
        r.characters -= r.lines.front().size();
        r.lines.pop_front();
    }
}

void write(Level level, const QString &module, const QString &action, const DiagFields &fields,
           const DiagError &error, const QString &stackTrace) noexcept {
    try {
        QString head = QLatin1Char('[') + levelName(level) + QLatin1String("] module=") + cut(DiagLog::redact(module))
                       + QLatin1String(" action=") + cut(DiagLog::redact(action));
        if (!fields.isEmpty()) head += QLatin1String(" fields=") + fieldsText(fields);
        const QString safeError = error.isPresent() ? cut(DiagLog::redact(error.text())) : QString();

        QString line = DiagLog::formatTimestamp(std::chrono::system_clock::now()) + QLatin1Char(' ') + head;
        if (error.isPresent()) line += QLatin1String(" error=") + safeError;
        {
            QMutexLocker locked(&ring().lock);
            append(line);
            DiagLog::writeThrough(line);
        }

        // The developer's copy: no time; the error and the stack follow the message.
        QString message = head;
        if (error.isPresent()) message += QLatin1String("\nerror: ") + safeError;
        if (!stackTrace.isEmpty()) message += QLatin1Char('\n') + DiagLog::redact(stackTrace);
        switch (level) {
        case Level::warn: qCWarning(lcMoravineDiag).noquote() << message; break;
        case Level::error: qCCritical(lcMoravineDiag).noquote() << message; break;
        case Level::diagnostic: qCInfo(lcMoravineDiag).noquote() << message; break;
        }
    } catch (...) {
        // Logging never changes what the caller does next.
    }
}

QString diagLogErrorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// application/x-www-form-urlencoded: letters, digits and -_.!~*'() kept,
// space as "+", everything else percent-encoded from UTF-8.
QString diagLogFormEncode(const QString &text) {
    static const QByteArray kept = QByteArrayLiteral("-_.!~*'()");
    QString out;
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || kept.contains(c))
            out += QLatin1Char(c);
        else if (b == ' ')
            out += QLatin1Char('+');
        else
            out += QLatin1Char('%') + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

QString formDecode(QByteArray text) {
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

}  // namespace

DiagError::DiagError(const std::exception &error) : m_text(diagLogErrorText(error)) {}

DiagError::DiagError(const std::exception_ptr &error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        m_text = diagLogErrorText(e);
    } catch (const QString &text) {
        m_text = text;
    } catch (...) {
        m_text = QStringLiteral("unknown error");
    }
}

void DiagLog::warn(const QString &module, const QString &action, const DiagFields &fields, const DiagError &error,
                   const QString &stackTrace) {
    write(Level::warn, module, action, fields, error, stackTrace);
}

void DiagLog::error(const QString &module, const QString &action, const DiagFields &fields, const DiagError &error,
                    const QString &stackTrace) {
    write(Level::error, module, action, fields, error, stackTrace);
}

void DiagLog::diagnostic(const QString &module, const QString &action, const DiagFields &fields) {
    write(Level::diagnostic, module, action, fields, DiagError(), QString());
}

QString DiagLog::redact(const QString &text) {
    // Header lines whose whole value is a credential (a request or response
    // dump quoted in an error) first: their values may hold anything.
    QString out = redactCredentialHeaders(text);
    out.replace(bearerPattern(), QStringLiteral("Bearer <redacted>"));
    out.replace(authorizationSchemePattern(), QStringLiteral("\\1\\2 <redacted>"));
    out.replace(accessTokenPattern(), QStringLiteral("access_token=<redacted>"));
    out = replaceKeyValues(out);
    out.replace(userInfoPattern(), QStringLiteral("\\1<redacted>@"));
    return out;
}

QString DiagLog::safeValue(const DiagValue &value) {
    const QVariant &v = value.variant();
    if (isNothing(v)) return QStringLiteral("null");
    if (v.metaType().id() == QMetaType::QUrl) return safeUri(v.toUrl());
    return cut(redact(diagLogTextForm(v)));
}

QString DiagLog::safeUri(const QUrl &uri) {
    QUrl base = uri;
    if (!base.userInfo().isEmpty()) base.setUserInfo(kRedacted);
    QString out = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);

    if (uri.hasQuery()) {
        // One value per key (the last one), keys in order of first appearance.
        QList<std::pair<QString, QString>> pairs;
        const QByteArray query = uri.query(QUrl::FullyEncoded).toLatin1();
        for (const QByteArray &segment : query.split('&')) {
            if (segment.isEmpty()) continue;
            const qsizetype eq = segment.indexOf('=');
            const QString key = formDecode(eq < 0 ? segment : segment.left(eq));
            const QString value = eq < 0 ? QString() : formDecode(segment.mid(eq + 1));
            auto found = std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == key; });
            if (found != pairs.end())
                found->second = value;
            else
                pairs.append({key, value});
        }
        QStringList encoded;
        for (const auto &[key, value] : pairs) {
            bool sensitive = false;
            for (const char *word : kSensitiveWords)
                sensitive = sensitive || key.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
            encoded << diagLogFormEncode(key) + QLatin1Char('=') + diagLogFormEncode(sensitive ? kRedacted : value);
        }
        out += QLatin1Char('?') + encoded.join(QLatin1Char('&'));
    }
    if (uri.hasFragment()) out += QLatin1Char('#') + redact(uri.fragment(QUrl::FullyEncoded));
    return out;
}

QString DiagLog::exportText() {
    QMutexLocker locked(&ring().lock);
    QStringList lines;
    for (const QString &line : ring().lines) lines << line;
    return lines.join(QLatin1Char('\n'));
}

QString DiagLog::previousSessionText() {
    QMutexLocker locked(&ring().lock);
    const auto &sink = ring().sink;
    return sink ? sink->previousSessionText() : QString();
}

bool DiagLog::previousSessionTruncated() {
    QMutexLocker locked(&ring().lock);
    const auto &sink = ring().sink;
    return sink && sink->truncated();
}

void DiagLog::setSink(std::unique_ptr<DiagLogSink> sink) {
    QMutexLocker locked(&ring().lock);
    ring().sink = std::move(sink);
}

void DiagLog::writeThrough(const QString &line) {
    QMutexLocker locked(&ring().lock);
    if (auto &sink = ring().sink) sink->add(line);
}

QString DiagLog::formatTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const qint64 micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    qint64 millis = micros / 1000;
    qint64 extra = micros % 1000;
    if (extra < 0) {
        extra += 1000;
        millis -= 1;
    }
    QString text = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc())
                       .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (extra != 0) text += QString::number(extra).rightJustified(3, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

}  // namespace moravine
