#include "core/diagnostics/redaction.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/terminal_output.h"

#include <QRegularExpression>

#include <atomic>

namespace moravine {

namespace {

// A header line (or "name: value" inside a longer text) whose whole value is
// a credential. The value runs to the end of the line.
const QRegularExpression &credentialHeaderPattern() {
    static const QRegularExpression re(QStringLiteral(R"(\b(set-cookie|cookie|x-fnos-token)(["']?\s*:\s*)[^\r\n]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// access_token inside an address that is itself percent-encoded
// ("...%3Faccess_token%3Dabc%26...").
const QRegularExpression &encodedAccessTokenPattern() {
    static const QRegularExpression re(QStringLiteral(R"(access_token%3D[^&%\s]+(?:%(?!26)[0-9a-f]{2}[^&%\s]*)*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

QString redactCredentialHeaders(const QString &text) {
    QString out = text;
    out.replace(credentialHeaderPattern(), QStringLiteral("\\1\\2<redacted>"));
    out.replace(encodedAccessTokenPattern(), QStringLiteral("access_token%3D<redacted>"));
    return out;
}

QString redactSensitive(const QString &text) { return DiagLog::redact(text); }

namespace {

QtMessageHandler g_nextHandler = nullptr;

void redactingMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (!reachesTerminal(type, context.category)) return;
    QString safe;
    try {
        safe = redactSensitive(message);
    } catch (...) {
        safe = QStringLiteral("<message dropped: it could not be made safe>");
    }
    if (g_nextHandler) g_nextHandler(type, context, safe);
}

}  // namespace

void installRedactingMessageHandler() {
    static std::atomic_bool installed = false;
    if (installed.exchange(true)) return;
    // qInstallMessageHandler answers the previous handler (Qt's own when none was set).
    g_nextHandler = qInstallMessageHandler(redactingMessageHandler);
}

QString redactSensitiveUrl(const QUrl &url) { return DiagLog::safeUri(url); }

}  // namespace moravine
