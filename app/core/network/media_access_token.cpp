/*
 * Keeps one process-wide set of tokens and writes the effective one into URLs. useSession and
 * setMediaToken fill the shared state, and appendMediaAccessToken reads it through effectiveToken
 * when its caller passes no token. The refresh functions decide whether an existing URL needs a
 * token and leave the writing to appendMediaAccessToken. A new session has to be recorded before
 * its media token, because useSession drops the media token when the session changes.
 */
#include "core/network/media_access_token.h"

#include "core/network/local_track_ids.h"

#include <QUrlQuery>

namespace moravine {

namespace {

struct MediaTokenState {
    std::optional<QString> mediaToken;
    std::optional<QString> sessionToken;
    std::optional<QString> sessionBaseUrl;
};

// Created on the first call, so code that runs during static initialisation can use it too.
MediaTokenState &state() {
    static MediaTokenState value;
    return value;
}

std::optional<QString> presentOrAbsent(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

std::optional<QString> nonBlankTrimmed(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

const QString kAccessToken = QStringLiteral("access_token");

}  // namespace

void MediaAccessToken::useSession(const QString &serverBaseUrl, const QString &sessionToken) {
    const std::optional<QString> token = presentOrAbsent(sessionToken.trimmed());
    const std::optional<QString> baseUrl = presentOrAbsent(withoutTrailingSlashes(serverBaseUrl.trimmed()));
    MediaTokenState &current = state();
    if (token != current.sessionToken || baseUrl != current.sessionBaseUrl) current.mediaToken.reset();
    current.sessionToken = token;
    current.sessionBaseUrl = baseUrl;
}

void MediaAccessToken::clear() { state() = MediaTokenState{}; }

void MediaAccessToken::setMediaToken(const std::optional<QString> &token) {
    state().mediaToken = nonBlankTrimmed(token);
}

std::optional<QString> MediaAccessToken::mediaToken() { return state().mediaToken; }
std::optional<QString> MediaAccessToken::sessionToken() { return state().sessionToken; }
std::optional<QString> MediaAccessToken::sessionBaseUrl() { return state().sessionBaseUrl; }

std::optional<QString> MediaAccessToken::effectiveToken() {
    if (auto media = nonBlankTrimmed(state().mediaToken)) return media;
    return nonBlankTrimmed(state().sessionToken);
}

QUrl appendMediaAccessToken(const QUrl &uri, const std::optional<QString> &token) {
    // Every media address made for the server (stream, artwork, spectrogram,
    // lyrics) passes here: one that names a local file's id (its path) is no
    // address at all, and comes back empty.
    if (carriesLocalTrackId(uri)) return QUrl();
    // A token that is passed but blank means no token: it does not fall back to the effective one,
    // and an `access_token` already in the URL is removed.
    const std::optional<QString> chosen = token ? nonBlankTrimmed(token) : MediaAccessToken::effectiveToken();
    QUrlQuery query(uri);
    if (!chosen) {
        if (!query.hasQueryItem(kAccessToken)) return uri;
        query.removeAllQueryItems(kAccessToken);
    } else {
        // addQueryItem appends, so without this removal the URL would carry the old token beside
        // the new one.
        query.removeAllQueryItems(kAccessToken);
        // QUrlQuery leaves "+" as it is, which servers read as a blank in a
        // query: send it percent-encoded like every other reserved character.
        query.addQueryItem(kAccessToken, QString::fromLatin1(QUrl::toPercentEncoding(*chosen)));
    }
    QUrl result(uri);
    if (query.isEmpty())
        result.setQuery(QString());  // a null text drops the "?" too
    else
        result.setQuery(query);
    return result;
}

QUrl refreshMediaAccessToken(const QUrl &uri) {
    const QString path = uri.path();
    // The path is searched for the API part, not compared from its start, so a server address with
    // a path of its own, as in "/nas/api/v1/tracks/7/stream", matches as well.
    const bool mediaPath = path.contains(QLatin1String("/api/v1/tracks/"))
        && (path.endsWith(QLatin1String("/stream")) || path.endsWith(QLatin1String("/artwork"))
            || path.endsWith(QLatin1String("/lyrics")));
    if (mediaPath || QUrlQuery(uri).hasQueryItem(kAccessToken)) return appendMediaAccessToken(uri);
    return uri;
}

QString refreshMediaAccessTokenUrl(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return url;
    const QUrl refreshed = refreshMediaAccessToken(parsed);
    // The caller's own text goes back, not a re-encoded form of it, so an unchanged URL stays the
    // same character for character.
    if (refreshed == parsed) return url;
    // A media URL with a local id has become an empty QUrl by now and leaves as an empty text.
    return refreshed.toString(QUrl::FullyEncoded);
}

}  // namespace moravine
