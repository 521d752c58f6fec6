/*
 * Works out the URL a request goes to; an absolute path ignores baseUrl.
 */
#include "core/network/http_request_options.h"

namespace moravine {

bool HttpRequestOptions::hasAbsolutePath() const {
    return path.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

QUrl HttpRequestOptions::uri() const {
    if (hasAbsolutePath()) return QUrl(path);
    if (path.isEmpty()) return QUrl(baseUrl);
    // Slashes at the seam are stripped and one is put back: "/api//" and "//x" give "/api/x".
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
    return QUrl(base + QLatin1Char('/') + rest);
}

}  // namespace moravine
