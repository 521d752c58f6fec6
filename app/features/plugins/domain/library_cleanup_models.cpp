/*
 * Reads the replies of the duplicate scan, the encrypted-file scan and the removal into plain
 * values, and judges which encrypted tracks may be removed without loss. A scan result reads its
 * totals and then builds its entries one by one: DuplicateScanResult through DuplicateGroup and
 * duplicateTrackFromJson, EncryptedTrackScanResult through EncryptedTrack. The totals are the
 * server's own figures and are not compared with the lists. The encrypted-file readers take texts
 * through anyText, while the duplicate readers use strict::text.
 */
#include "features/plugins/domain/library_cleanup_models.h"

#include "features/plugins/domain/strict_json.h"

namespace moravine {

namespace {

// A missing key or null gives an empty text. Any other value goes through strict::textForm, so an
// id sent as a number is not refused here for its type.
QString anyText(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    return strict::absent(value) ? QString() : strict::textForm(value);
}

QStringList textList(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    QStringList list;
    if (strict::absent(value)) return list;
    // A present value that is not a list is reported, since toArray() would quietly turn it into
    // an empty list.
    if (!value.isArray()) strict::wrongType(key, value);
    for (const QJsonValue &item : value.toArray()) list << strict::textForm(item);
    return list;
}

}  // namespace

// Built on first use and kept until the program ends, so callers may hold on to the reference.
const QStringList &duplicateStrategies() {
    static const QStringList strategies{QStringLiteral("max_size"), QStringLiteral("min_size"),
                                        QStringLiteral("max_bitrate"), QStringLiteral("max_sample_rate")};
    return strategies;
}

Track duplicateTrackFromJson(const QJsonObject &json) {
    QJsonObject withId = json;
    const QJsonValue id = json.value(QLatin1String("id"));
    // Covers a null id as well as a missing one, because insert replaces an existing member. The
    // change is made on a copy; the caller's object stays as it was.
    if (strict::absent(id)) withId.insert(QStringLiteral("id"), QString());
    return Track::fromJson(withId);
}

DuplicateGroup DuplicateGroup::fromJson(const QJsonObject &json) {
    DuplicateGroup group;
    group.title = strict::text(json, "title");
    group.artist = strict::text(json, "artist");
    const QJsonValue keep = json.value(QLatin1String("keep_track"));
    if (!strict::absent(keep) && !keep.isObject()) strict::wrongType("keep_track", keep);
    // For a missing or null "keep_track", toObject() gives an empty object, so the group still
    // gets a track, one with an empty id. Code that acts on keepTrack has to allow for that.
    group.keepTrack = duplicateTrackFromJson(keep.toObject());
    for (const QJsonObject &item : strict::strictObjectItems(json, "duplicate_tracks"))
        group.duplicateTracks << duplicateTrackFromJson(item);
    return group;
}

DuplicateScanResult DuplicateScanResult::fromJson(const QJsonObject &json, const QSet<QString> &fractionalKeys) {
    DuplicateScanResult result;
    result.strategy = strict::text(json, "strategy");
    // The set of fractional keys is used for the two totals; it is not handed down to the groups.
    result.totalGroups = strict::integer(json, "total_groups", fractionalKeys);
    result.totalDuplicateTracks = strict::integer(json, "total_duplicate_tracks", fractionalKeys);
    for (const QJsonObject &item : strict::strictObjectItems(json, "groups")) result.groups << DuplicateGroup::fromJson(item);
    return result;
}

// Case and surrounding spaces do not matter: " QQ_X " is compared as "qq_x" and matches. The
// underscore belongs to the prefix, so "qqx" does not.
bool EncryptedTrack::isDrmCertain() const {
    const QString format = detectedFormat.trimmed().toLower();
    if (format.isEmpty() || format == u"corrupted_unknown") return false;
    for (const char *prefix : {"qq_", "netease_", "kugou_", "kuwo_", "xiami_"})
        if (format.startsWith(QLatin1String(prefix))) return true;
    return false;
}

// A "broken" verdict is enough whatever the format. Otherwise a known prefix counts only while
// there is no verdict: "netease_x" with no test result gives true, but with "decodable", "unknown"
// or any other text it gives false.
bool EncryptedTrack::safelyDeletable() const { return confirmedBroken() || (isDrmCertain() && probeVerified.isEmpty()); }

EncryptedTrack EncryptedTrack::fromJson(const QJsonObject &json) {
    EncryptedTrack track;
    track.id = anyText(json, "id");
    track.title = anyText(json, "title");
    track.artist = anyText(json, "artist");
    track.fileName = anyText(json, "file_name");
    track.path = anyText(json, "path");
    track.sizeBytes = strict::truncated(json, "size_bytes");
    track.detectedFormat = anyText(json, "detected_format");
    track.formatDisplay = anyText(json, "format_display");
    track.reason = anyText(json, "reason");
    // Compared exactly by the verdict methods, with no trimming or change of case, unlike
    // detectedFormat.
    track.probeVerified = anyText(json, "probe_verified");
    track.reportedCount = strict::truncated(json, "reported_count");
    return track;
}

EncryptedTrackScanResult EncryptedTrackScanResult::fromJson(const QJsonObject &json) {
    EncryptedTrackScanResult result;
    result.totalCount = strict::truncated(json, "total_count");
    result.totalSizeBytes = strict::truncated(json, "total_size_bytes");
    for (const QJsonObject &item : strict::objectItems(json, "tracks")) result.tracks << EncryptedTrack::fromJson(item);
    return result;
}

EncryptedTrackPruneResult EncryptedTrackPruneResult::fromJson(const QJsonObject &json) {
    EncryptedTrackPruneResult result;
    result.prunedCount = strict::truncated(json, "pruned_count");
    result.deletedFilesCount = strict::truncated(json, "deleted_files_count");
    result.prunedIds = textList(json, "pruned_ids");
    result.skippedIds = textList(json, "skipped_ids");
    result.unconfirmedIds = textList(json, "unconfirmed_ids");
    const QJsonValue failures = json.value(QLatin1String("failures"));
    // Anything but an object is passed over and leaves failures empty, whereas a wrongly typed id
    // list above is reported.
    if (failures.isObject()) {
        const QJsonObject object = failures.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            result.failures.insert(it.key(), strict::textForm(it.value()));
    }
    return result;
}

}  // namespace moravine
