/*
 * Reads download sources, search hits and jobs from the server's JSON, and writes a search hit
 * back out. A hit goes through MusicDownloadTrack::fromJson, which reads its qualities with
 * MusicDownloadQuality::fromJson, and leaves again through toJson or toJsonText. The two writers
 * build the same members separately, so a member added to one has to be added to the other and to
 * the reader. Payload values are kept as text, so they go back out as JSON strings even when they
 * arrived as another type.
 */
#include "features/plugins/domain/music_download_models.h"

#include "core/json/json_text.h"
#include "features/plugins/domain/strict_json.h"

#include <QJsonArray>

namespace moravine {

MusicDownloadProvider MusicDownloadProvider::fromJson(const QJsonObject &json) {
    MusicDownloadProvider provider;
    provider.id = strict::text(json, "id");
    // The argument of value_or is evaluated first in any case, so "kind" is read, and its type
    // checked, even when "display_name" is there.
    provider.displayName = strict::optionalText(json, "display_name").value_or(strict::text(json, "kind"));
    return provider;
}

MusicDownloadQuality MusicDownloadQuality::fromJson(const QJsonObject &json) {
    MusicDownloadQuality quality;
    quality.id = strict::text(json, "id");
    // Falls back on quality.id, so the id has to be read before the label.
    quality.label = strict::optionalText(json, "label").value_or(quality.id);
    return quality;
}

std::optional<QString> MusicDownloadTrack::pluginId() const {
    const auto it = payload.constFind(QStringLiteral("provider_plugin_id"));
    // A missing key gives nullopt, but a key with an empty value gives an empty text; callers that
    // need a usable id must test for both.
    if (it == payload.constEnd()) return std::nullopt;
    return *it;
}

MusicDownloadTrack MusicDownloadTrack::fromJson(const QJsonObject &json) {
    MusicDownloadTrack track;
    track.id = strict::text(json, "id");
    track.title = strict::text(json, "title");
    track.artist = strict::text(json, "artist");
    track.album = strict::text(json, "album");
    track.coverUrl = strict::text(json, "cover_url");
    track.source = strict::text(json, "source");
    const QJsonValue payload = json.value(QLatin1String("payload"));
    // A missing or null payload leaves the map empty; any other value that is not an object is an
    // error. The values inside may be of any type, as each one is turned into text.
    if (!strict::absent(payload)) {
        if (!payload.isObject()) strict::wrongType("payload", payload);
        const QJsonObject object = payload.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            track.payload.insert(it.key(), strict::textForm(it.value()));
    }
    for (const QJsonObject &item : strict::objectItems(json, "qualities"))
        track.qualities << MusicDownloadQuality::fromJson(item);
    return track;
}

QJsonObject MusicDownloadTrack::toJson() const {
    QJsonObject payloadJson;
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) payloadJson.insert(it.key(), *it);
    QJsonArray qualitiesJson;
    for (const MusicDownloadQuality &quality : qualities)
        qualitiesJson.append(QJsonObject{{QStringLiteral("id"), quality.id}, {QStringLiteral("label"), quality.label}});
    // QJsonObject keeps its keys sorted, so "album" comes out first whatever the order written
    // here. Use toJsonText where the order of the members matters.
    return {{QStringLiteral("id"), id},           {QStringLiteral("title"), title},
            {QStringLiteral("artist"), artist},   {QStringLiteral("album"), album},
            {QStringLiteral("cover_url"), coverUrl}, {QStringLiteral("source"), source},
            {QStringLiteral("payload"), payloadJson}, {QStringLiteral("qualities"), qualitiesJson}};
}

QByteArray MusicDownloadTrack::toJsonText() const {
    QJsonObject payloadJson;
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it) payloadJson.insert(it.key(), *it);
    // The list is put together by hand so that each quality keeps "id" before "label". Without
    // qualities the text is "[]"; the comma goes in front of every entry but the first.
    QByteArray qualitiesText("[");
    for (qsizetype i = 0; i < qualities.size(); ++i) {
        if (i > 0) qualitiesText += ',';
        qualitiesText += OrderedJsonObject{{QStringLiteral("id"), qualities.at(i).id},
                                           {QStringLiteral("label"), qualities.at(i).label}}
                             .toCompactJson();
    }
    qualitiesText += ']';
    // Holds the members up to the payload; the qualities are joined on as text below. The
    // payload's own keys come out sorted.
    QByteArray text = OrderedJsonObject{{QStringLiteral("id"), id},
                                        {QStringLiteral("title"), title},
                                        {QStringLiteral("artist"), artist},
                                        {QStringLiteral("album"), album},
                                        {QStringLiteral("cover_url"), coverUrl},
                                        {QStringLiteral("source"), source},
                                        {QStringLiteral("payload"), payloadJson}}
                          .toCompactJson();
    text.chop(1);  // the closing brace: the list follows
    // The leading comma is valid because seven members always come before it. For example, a text
    // ending in "payload":{}} loses its last brace, then gains ,"qualities":[] and a new closing
    // brace.
    return text + ",\"qualities\":" + qualitiesText + '}';
}

// The comparison is exact, and a status not named here, an unknown one included, counts as not
// running.
bool MusicDownloadJob::isRunning() const {
    return status == u"queued" || status == u"resolving" || status == u"downloading" || status == u"indexing";
}

MusicDownloadJob MusicDownloadJob::fromJson(const QJsonObject &json) {
    MusicDownloadJob job;
    job.id = strict::text(json, "id");
    job.status = strict::text(json, "status");
    std::optional<QString> title;
    const QJsonValue track = json.value(QLatin1String("track"));
    // A "track" that is not an object is passed over, not refused, and the job's own title is
    // used.
    if (track.isObject()) title = strict::optionalText(track.toObject(), "title");
    // The job's own "title" is read only when the nested one is missing, so its type is not
    // checked otherwise.
    job.title = title ? *title : strict::text(json, "title");
    job.progressBytes = strict::truncated(json, "progress_bytes");
    job.totalBytes = strict::truncated(json, "total_bytes");
    job.errorMessage = strict::text(json, "error_message");
    return job;
}

}  // namespace moravine
