/*
 * Reads the discovery reply tolerantly and decides what each rail shows. fromJson unwraps the
 * body, then looks up each list under several alternative keys, skipping unusable members instead
 * of failing the whole reply. resolve later combines that result with the library pool, and the
 * search helper builds a route from typed text.
 */
#include "features/discover/domain/discovery_data.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <exception>

namespace moravine {

namespace {

// A "data" that is absent, null or a list leaves the outer map in use.
QJsonObject responseMap(const QJsonValue &body) {
    if (!body.isObject()) return {};
    const QJsonObject map = body.toObject();
    const QJsonValue data = map.value(QLatin1StringView("data"));
    return data.isObject() ? data.toObject() : map;
}

QList<Track> tracksFromList(const QJsonArray &items) {
    QList<Track> tracks;
    for (const QJsonValueConstRef item : items) {
        if (!item.isObject()) continue;
        const QJsonObject member = item.toObject();
        const QJsonValue nested = member.value(QLatin1StringView("track"));
        const QJsonObject trackMap = nested.isObject() ? nested.toObject() : member;
        std::optional<Track> track;
        try {
            track = Track::tryFromJson(trackMap);
        } catch (const std::exception &) {
            continue;  // a field of the wrong type: this member only is unusable
        }
        // An id made of the text "null" or of blanks counts as missing, so such a track never
        // reaches a rail.
        if (!track || track->id == QLatin1String("null") || track->id.trimmed().isEmpty()) continue;
        tracks.append(*std::move(track));
    }
    return tracks;
}

// The order of the keys is their priority, and the shape of the value decides, not its length: an
// empty array under "daily_recommendations" ends the search even if "daily" holds ten tracks,
// while a null or a string moves on to the next key.
QList<Track> tracksFrom(const QJsonObject &map, std::initializer_list<QLatin1StringView> keys) {
    for (const QLatin1StringView key : keys) {
        const QJsonValue value = map.value(key);
        if (value.isArray()) return tracksFromList(value.toArray());
        if (value.isObject()) {
            const QJsonObject inner = value.toObject();
            QJsonValue list = inner.value(QLatin1StringView("tracks"));
            // "items" is tried only when "tracks" is absent or null; a "tracks" of another wrong
            // type makes the whole key pass.
            if (list.isUndefined() || list.isNull()) list = inner.value(QLatin1StringView("items"));
            if (list.isArray()) return tracksFromList(list.toArray());
        }
    }
    return {};
}

// Short pools give short slices: with 10 tracks, start 3 and count 12 yield indexes 3 to 9, and
// start 12 yields nothing.
QList<Track> slice(const QList<Track> &tracks, qsizetype start, qsizetype count) {
    if (start >= tracks.size()) return {};
    return tracks.mid(start, count);
}

}  // namespace

DiscoveryData DiscoveryData::fromJson(const QJsonValue &body) {
    using L = QLatin1StringView;
    const QJsonObject map = responseMap(body);
    DiscoveryData data;
    data.guessYouLike =
        tracksFrom(map, {L("guess_you_like"), L("for_you"), L("personalized"), L("recommendations")});
    data.dailyRecommendations = tracksFrom(map, {L("daily_recommendations"), L("daily"), L("daily_tracks")});
    data.recentListeningRecommendations =
        tracksFrom(map, {L("recent_listening_recommendations"), L("recent_recommendations"), L("based_on_recent")});
    data.recentlyAdded = tracksFrom(map, {L("recently_added")});
    data.moreRecommendations =
        tracksFrom(map, {L("hot_tracks"), L("more_recommendations"), L("more_tracks"), L("recommended_tracks")});
    return data;
}

DiscoveryRecommendations DiscoveryRecommendations::resolve(const DiscoveryData &data,
                                                           const QList<Track> &libraryPool) {
    const QList<Track> pool = libraryPool.mid(0, poolLimit);
    DiscoveryRecommendations out;
    out.madeForYou = data.guessYouLike.isEmpty() ? slice(pool, 0, 12) : data.guessYouLike;
    out.daily = (data.dailyRecommendations.isEmpty() ? pool : data.dailyRecommendations).mid(0, dailyLimit);
    out.basedOnRecent =
        data.recentListeningRecommendations.isEmpty() ? slice(pool, 3, 12) : data.recentListeningRecommendations;
    out.recentlyAdded = data.recentlyAdded;
    out.moreSongs = data.moreRecommendations.isEmpty() ? slice(pool, 6, 16) : data.moreRecommendations;
    return out;
}

QString discoverySearchLocation(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("/tracks");
    // Encoding keeps characters such as & and # inside the value: "rock & roll" becomes
    // "rock%20%26%20roll".
    return QStringLiteral("/tracks?q=") + QString::fromLatin1(QUrl::toPercentEncoding(trimmed));
}

}  // namespace moravine
