#include "core/network/http_failure.h"

#include "core/diagnostics/diag_log.h"

namespace moravine {

QString httpFailureKindName(HttpFailureKind kind) {
    switch (kind) {
    case HttpFailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpFailureKind::sendTimeout: return QStringLiteral("sendTimeout");
    case HttpFailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpFailureKind::badCertificate: return QStringLiteral("badCertificate");
    case HttpFailureKind::badResponse: return QStringLiteral("badResponse");
    case HttpFailureKind::cancel: return QStringLiteral("cancel");
    case HttpFailureKind::connectionError: return QStringLiteral("connectionError");
    case HttpFailureKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<QByteArray, QByteArray>> headers) {
    for (const auto &[name, value] : headers) set(name, value);
}

bool HttpHeaders::contains(QByteArrayView name) const {
    for (const auto &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QByteArray HttpHeaders::value(QByteArrayView name) const {
    for (const auto &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return entry.second;
    return {};
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value) {
    remove(name);
    m_entries.append({name, value});
}

void HttpHeaders::remove(QByteArrayView name) {
    m_entries.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpRequestOptions::hasAbsolutePath() const {
    return path.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

QUrl HttpRequestOptions::uri() const {
    if (hasAbsolutePath()) return QUrl(path);
    if (path.isEmpty()) return QUrl(baseUrl);
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    return QUrl(base + QLatin1Char('/') + rest);
}

HttpFailure::HttpFailure(HttpFailureKind kind, HttpRequestOptions requestOptions,
                         std::optional<HttpResponseData> response, QString error)
    : m_kind(kind),
      m_requestOptions(std::move(requestOptions)),
      m_response(std::move(response)),
      m_error(std::move(error)) {
    m_text = QStringLiteral("HttpFailure [%1]: %2 %3")
                 .arg(httpFailureKindName(m_kind), QString::fromLatin1(m_requestOptions.method),
                      DiagLog::safeUri(m_requestOptions.uri()));
    if (m_response) m_text += QStringLiteral(" status %1").arg(m_response->statusCode);
    if (!m_error.isEmpty()) m_text += QStringLiteral(" - ") + m_error;
    m_what = m_text.toUtf8();
}

}  // namespace moravine
