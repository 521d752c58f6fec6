/*
 * Converts session times to and from text and answers questions about a stored session: which user
 * and server it belongs to, and whether it can be used offline. Times travel as UTC microseconds,
 * and changing a session means making an altered copy.
 */
#include "features/auth/domain/auth_session.h"

#include "core/diagnostics/diag_log.h"

#include <QDateTime>
#include <QRegularExpression>

namespace moravine {

UtcTimestamp utcNow() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

QString formatUtcTimestamp(UtcTimestamp time) {
    return DiagLog::formatTimestamp(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
}

std::optional<UtcTimestamp> parseUtcTimestamp(const QString &text) {
    QString rest = text.trimmed();
    if (rest.isEmpty()) return std::nullopt;
    // Qt keeps milliseconds only: take the fraction of the seconds out and
    // add it back with microsecond precision.
    static const QRegularExpression fractionPattern(QStringLiteral(R"((\d{2}:\d{2}:\d{2})[.,](\d+))"));
    qint64 fractionMicros = 0;
    const QRegularExpressionMatch match = fractionPattern.match(rest);
    if (match.hasMatch()) {
        // Pads or cuts the fraction to six digits so that it reads as microseconds: "5" becomes
        // "500000" and "1234567" becomes "123456".
        const QString digits = match.captured(2).left(6).leftJustified(6, QLatin1Char('0'));
        fractionMicros = digits.toLongLong();
        // Only the fraction goes; a zone suffix stays for Qt to read, so "08:15:30.5Z" becomes
        // "08:15:30Z".
        rest.replace(match.capturedStart(0), match.capturedLength(0), match.captured(1));
    }
    const QDateTime parsed = QDateTime::fromString(rest, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    const qint64 micros = parsed.toMSecsSinceEpoch() * 1000 + fractionMicros;
    return UtcTimestamp(std::chrono::microseconds(micros));
}

QString AuthSession::stableUserId() const {
    const QString id = userId.value_or(QString()).trimmed();
    if (!id.isEmpty()) return id;
    // Lower-casing makes "Anna" and "anna " share one key when no user id is known.
    return username.trimmed().toLower();
}

bool AuthSession::canAuthenticateOffline() const { return !token.trimmed().isEmpty(); }

bool AuthSession::isForServer(const QString &key) const {
    // A blank scope id counts as none, so such a session is matched by its base URL.
    const QString scope = serverScopeId.value_or(QString()).trimmed();
    return (scope.isEmpty() ? serverBaseUrl : scope) == key;
}

AuthSession AuthSession::copyWith(const QString &newServerBaseUrl, const std::optional<QString> &newServerScopeId,
                                  const std::optional<UtcTimestamp> &newLastOnlineValidatedAt) const {
    AuthSession copy = *this;
    copy.serverBaseUrl = newServerBaseUrl;
    // An absent argument means "keep", so this call cannot clear a scope id or a validation time.
    if (newServerScopeId) copy.serverScopeId = newServerScopeId;
    if (newLastOnlineValidatedAt) copy.lastOnlineValidatedAt = newLastOnlineValidatedAt;
    return copy;
}

}  // namespace moravine
