/*
 * Sorts engine messages by searching them for known phrases, compares stream addresses without
 * their changing parts, and keeps the counters a player consults while it recovers. The message
 * and address checks are stateless. The reconnect attempts and the decode failures are counted
 * against separately remembered track ids, so moving one to another track leaves the other alone.
 */
#include "features/player/domain/playback_recovery.h"

#include <QList>
#include <QUrlQuery>

#include <algorithm>
#include <iterator>
#include <utility>

namespace moravine {

namespace {

// Searched for in the lower-cased message.
const char *const kDecodeFailureTexts[] = {
    "error decoding audio", "invalid data found",  "cannot determine format",     "could not find codec parameters",
    "codec parameters",     "header missing",      "unsupported codec",           "decoder not found",
    "no audio stream",      "does not contain any stream", "moov atom not found", "malformed",
    // How libmpv reports a body it cannot read as audio at all.
    "unrecognized file format", "no audio or video data played",
};

// "error decoding audio" stands in both tables, so such a message answers true to both questions
// and a caller has to choose which to ask first. "status code 4" is a prefix that covers 403 and
// 404 alike.
const char *const kNetworkFailureTexts[] = {
    "failed to resolve hostname", "failed to open",   "cannot open",         "could not open",
    "error decoding audio",       "http error",       "status code 4",       "status code 5",
    "unauthorized",               "tcp:",             "connection refused",  "connection reset",
    "connection error",           "timed out",        "timeout",             "ffurl_read",
    "network is unreachable",     "no route to host", "temporary failure",   "server returned",
    "io error",                   "-110",             "-104",                "-111",
};

template <std::size_t N>
bool containsAny(const QString &message, const char *const (&texts)[N]) {
    // Only the message is lower-cased, so a table entry with a capital letter would never match.
    const QString lower = message.toLower();
    return std::any_of(std::begin(texts), std::end(texts),
                       [&](const char *text) { return lower.contains(QLatin1String(text)); });
}

// The parts of a stream address that name the stream: everything except
// the credential and the nonce that only makes a server-side seek unique.
std::pair<QString, QList<std::pair<QString, QString>>> streamIdentity(const QUrl &uri) {
    QUrlQuery query(uri);
    query.removeAllQueryItems(QStringLiteral("access_token"));
    query.removeAllQueryItems(QStringLiteral("seek_nonce"));
    auto items = query.queryItems(QUrl::FullyDecoded);
    // Sorting makes parameter order irrelevant: "?a=1&b=2" equals "?b=2&a=1". Repeated keys stay
    // in the list and still count.
    std::sort(items.begin(), items.end());
    QUrl bare = uri;
    bare.setQuery(QString());
    bare.setFragment(QString());
    return {bare.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash).toString(QUrl::FullyEncoded),
            items};
}

}  // namespace

bool PlaybackRecovery::isDecodeFailure(const QString &message) { return containsAny(message, kDecodeFailureTexts); }

bool PlaybackRecovery::isNetworkStreamError(const QString &message) {
    return containsAny(message, kNetworkFailureTexts);
}

bool PlaybackRecovery::isSamePlaybackSource(const std::optional<QUrl> &old, const QUrl &next) {
    if (!old) return false;
    return streamIdentity(*old) == streamIdentity(next);
}

// Following the same track again keeps its used attempts; resetting here every time would let a
// failing track reconnect without end.
void PlaybackRecovery::follow(const QString &trackId) {
    if (_trackId == trackId) return;
    _trackId = trackId;
    _attempts = 0;
}

// Failures of A, A, B, A answer 1, 2, 1, 1, because only the latest track is remembered.
int PlaybackRecovery::countDecodeFailure(const QString &trackId) {
    if (trackId == _decodeFailureTrackId) {
        ++_decodeFailureCount;
    } else {
        _decodeFailureTrackId = trackId;
        _decodeFailureCount = 1;
    }
    return _decodeFailureCount;
}

// Leaves the reconnect attempts as they are; progressed() and a change of track in follow() reset
// those.
void PlaybackRecovery::trackPlays() {
    _unplayableStreak = 0;
    _decodeFailureTrackId.clear();
    _decodeFailureCount = 0;
}

}  // namespace moravine
