/*
 * Builds the stream address of a track and decides who seeks in it: the server, through start_ms,
 * or the engine, through an offset into the plain stream. A selection runs in static coroutines
 * that hold the shared state by shared_ptr, so one still waiting for the status reply outlives the
 * selector. The status is asked for only when a .strm track starts past zero, and a missing API or
 * a failed question leads to the plain stream.
 */
#include "features/audiobooks/application/audiobook_stream_selector.h"

#include "core/network/media_access_token.h"
#include "features/audiobooks/data/audiobook_api.h"

#include <QUrlQuery>

#include <algorithm>

namespace moravine {

AudiobookStreamSelector::AudiobookStreamSelector(Hooks hooks) { _shared->hooks = std::move(hooks); }

QCoro::Task<AudiobookStreamSelection> AudiobookStreamSelector::select(QString trackId, qint64 absolutePositionMs,
                                                                      bool isStrm) {
    return run(_shared, std::move(trackId), absolutePositionMs, isStrm);
}

void AudiobookStreamSelector::forgetServer() {
    // The hooks and the nonce counter stay, so addresses built afterwards go on counting and
    // repeat no earlier number.
    _shared->seekStreamSupported = false;
    _shared->answeredBy.reset();
    _shared->answeredFor.clear();
}

QCoro::Task<AudiobookStreamSelection> AudiobookStreamSelector::run(std::shared_ptr<Shared> shared, QString trackId,
                                                                   qint64 absolutePositionMs, bool isStrm) {
    QString base = shared->hooks.serverBaseUrl ? shared->hooks.serverBaseUrl() : QString();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // Taken before the first wait, so two overlapping selections get different numbers; the first
    // one is 1.
    const QString nonce = QString::number(++shared->nonce);
    QUrl uri(base + QStringLiteral("/api/v1/tracks/") + QString::fromUtf8(QUrl::toPercentEncoding(trackId))
             + QStringLiteral("/stream"));
    if (isStrm && absolutePositionMs > 0) {
        auto asking = supportsSeekStream(shared);
        const bool seekStream = co_await std::move(asking);
        if (seekStream) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("seek_nonce"), nonce);
            query.addQueryItem(QStringLiteral("start_ms"), QString::number(absolutePositionMs));
            query.addQueryItem(QStringLiteral("transcode"), QStringLiteral("aac"));
            query.addQueryItem(QStringLiteral("bitrate"), QStringLiteral("128k"));
            query.addQueryItem(QStringLiteral("proxy"), QStringLiteral("1"));
            uri.setQuery(query);
            // For a start at 90000 the server's stream begins there, so the engine offset is 0 and
            // the chapter position 90000; the plain stream below gives 90000 and 0.
            co_return AudiobookStreamSelection{appendMediaAccessToken(uri), 0, absolutePositionMs};
        }
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("seek_nonce"), nonce);
    if (isStrm) query.addQueryItem(QStringLiteral("proxy"), QStringLiteral("1"));
    uri.setQuery(query);
    co_return AudiobookStreamSelection{appendMediaAccessToken(uri), std::max<qint64>(0, absolutePositionMs), 0};
}

QCoro::Task<bool> AudiobookStreamSelector::supportsSeekStream(std::shared_ptr<Shared> shared) {
    const auto client = shared->hooks.api ? shared->hooks.api() : nullptr;
    if (!client) co_return false;
    // The same API object may serve another server after a switch.
    const QString server = shared->hooks.serverBaseUrl ? shared->hooks.serverBaseUrl() : QString();
    // An expired answeredBy locks to null and client is not null here, so a new API object never
    // inherits the answer of a destroyed one.
    if (shared->answeredFor != server || shared->answeredBy.lock() != client) shared->seekStreamSupported = false;
    // Only a yes spares the request; after a no the status is asked again at the next seek.
    if (shared->seekStreamSupported) co_return true;
    try {
        auto asking = client->status();
        const AudiobookAvailability status = co_await std::move(asking);
        shared->seekStreamSupported = status.seekStream;
        shared->answeredBy = client;
        shared->answeredFor = server;
        co_return status.seekStream;
    } catch (...) {
        co_return false;
    }
}

}  // namespace moravine
