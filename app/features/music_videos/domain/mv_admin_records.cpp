/*
 * Turns decoded JSON objects into the records of the video management calls, and writes a
 * candidate back as JSON with a fixed key order. Text is read leniently: a value without a
 * readable text form becomes empty or leaves the default. Numbers are read strictly and throw, and
 * since a search result builds its items through the candidate reader, one bad number in one item
 * refuses the whole result.
 */
#include "features/music_videos/domain/mv_admin_records.h"

#include "core/json/json_reader.h"
#include "features/audiobooks/domain/audiobook_json.h"

#include <cmath>

namespace moravine {

namespace {

QString mvAdminRecordsTrimmedText(const QJsonObject &json, const char *key) {
    return json::readTextForm(json.value(QLatin1String(key))).value_or(QString()).trimmed();
}

// A value that must be a JSON number when present (null counts as missing).
std::optional<double> strictNumber(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // isDouble() tests the JSON type and converts nothing, so a year sent as the text "2019" is
    // refused.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw MusicVideoReadError(QStringLiteral("%1 must be a number").arg(QLatin1String(key)));
    return value.toDouble();
}

// A real number written with a decimal point ("0.0", "0.85").
QByteArray realJson(double value) {
    // 17 significant digits are enough to read the same double back.
    QByteArray text = QByteArray::number(value, 'g', 17);
    // 1 becomes "1.0", while 1e+20 stays as it is; the 'n' and 'i' tests keep ".0" off "nan" and
    // "inf".
    if (!text.contains('.') && !text.contains('e') && !text.contains('n') && !text.contains('i')) text += ".0";
    return text;
}

}  // namespace

MvLinkedTrackSummary MvLinkedTrackSummary::fromJson(const QJsonObject &json) {
    return {json::readTextForm(json.value(QLatin1String("title"))).value_or(QString()), mvAdminRecordsTrimmedText(json, "artist")};
}

MvLinkedTrack MvLinkedTrack::fromJson(const QJsonObject &json) {
    MvLinkedTrack linked;
    linked.trackId = json::readTextForm(json.value(QLatin1String("track_id"))).value_or(QString());
    const QJsonValue primary = json.value(QLatin1String("is_primary"));
    linked.isPrimary = primary.isBool() && primary.toBool();
    // Without a readable value the default "auto" stays. Trimming matters because isManual()
    // compares the whole text.
    if (const auto source = json::readTextForm(json.value(QLatin1String("match_source"))))
        linked.matchSource = source->trimmed();
    if (const auto track = json::readObject(json.value(QLatin1String("track"))))
        linked.track = MvLinkedTrackSummary::fromJson(*track);
    return linked;
}

MvCandidate MvCandidate::fromJson(const QJsonObject &json) {
    MvCandidate candidate;
    candidate.provider = mvAdminRecordsTrimmedText(json, "provider");
    candidate.title = mvAdminRecordsTrimmedText(json, "title");
    candidate.artist = mvAdminRecordsTrimmedText(json, "artist");
    candidate.album = mvAdminRecordsTrimmedText(json, "album");
    if (const auto year = strictNumber(json, "year")) {
        // The fraction is cut toward zero, so 2019.9 gives 2019. The range is tested before the
        // cast because converting a double that does not fit into an int is undefined behaviour.
        const double whole = std::trunc(*year);
        if (std::fabs(whole) > 2147483647.0) throw MusicVideoReadError(QStringLiteral("year is out of range"));
        candidate.year = int(whole);
    }
    candidate.confidence = strictNumber(json, "confidence").value_or(0.0);
    candidate.externalId = mvAdminRecordsTrimmedText(json, "external_id");
    return candidate;
}

QByteArray MvCandidate::toOrderedJson() const {
    return OrderedJsonWriter()
        .add(QStringLiteral("provider"), provider)
        .add(QStringLiteral("title"), title)
        .add(QStringLiteral("artist"), artist)
        .add(QStringLiteral("album"), album)
        .add(QStringLiteral("year"), year)
        .addRaw(QStringLiteral("confidence"), realJson(confidence))
        .add(QStringLiteral("external_id"), externalId)
        .bytes();
}

MvCandidateSearchResult MvCandidateSearchResult::fromJson(const QJsonObject &json) {
    MvCandidateSearchResult result;
    const QJsonValue items = json.value(QLatin1String("items"));
    if (!items.isUndefined() && !items.isNull() && !items.isArray())
        throw MusicVideoReadError(QStringLiteral("items must be a list"));
    for (const QJsonObject &item : json::readObjectItems(items)) result.items.append(MvCandidate::fromJson(item));
    const QJsonValue configured = json.value(QLatin1String("configured"));
    // Only a JSON true counts; 1 or "true" gives false.
    result.configured = configured.isBool() && configured.toBool();
    return result;
}

}  // namespace moravine
