/*
 * Reads the server's matching replies into typed results and writes the search terms back out as
 * JSON. Field names pass through one table, which also fixes the order in which fields are listed.
 * Replies are read leniently: firstPresent tries alternative keys, readScrapeValue reduces a value
 * to text, number or nothing, and a difference for an unknown field throws ScrapeFormatError,
 * which the candidate reader catches to drop that entry alone. Comparisons go through the text
 * form of a value, so a number and a text that print alike count as equal. The hashes at the end
 * let terms and requests serve as lookup keys.
 */
#include "features/scrape/domain/scrape_models.h"

#include "core/json/display_text.h"
#include "core/json/json_text.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

// The one source for wire names and listing order. A field added to the enum also needs a row
// here: without it the field gets an empty wire name, is not recognised in replies and is absent
// from allScrapeFields.
const QList<std::pair<ScrapeField, QString>> &fieldNames() {
    static const QList<std::pair<ScrapeField, QString>> names{
        {ScrapeField::title, QStringLiteral("title")},
        {ScrapeField::artist, QStringLiteral("artist")},
        {ScrapeField::album, QStringLiteral("album")},
        {ScrapeField::albumArtist, QStringLiteral("album_artist")},
        {ScrapeField::year, QStringLiteral("year")},
        {ScrapeField::trackNumber, QStringLiteral("track_number")},
        {ScrapeField::discNumber, QStringLiteral("disc_number")},
        {ScrapeField::genre, QStringLiteral("genre")},
        {ScrapeField::artworkUrl, QStringLiteral("artwork_url")},
        {ScrapeField::lyrics, QStringLiteral("lyrics")},
    };
    return names;
}

// The first of the keys whose value is present (not null).
QJsonValue firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys) {
    // Null counts as missing, so {"current": null, "before": "X"} gives "X". An empty text counts
    // as present and ends the search.
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isNull() && !value.isUndefined()) return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

// The bound of 9.0e15 lies just under 2^53, up to which a double holds every whole number exactly,
// so the cast to qint64 neither overflows nor changes the value. Thus 1999.0 prints as "1999",
// while 4.5 takes the second path; 17 significant digits are enough to tell any two doubles apart.
QString numberText(double number) {
    if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9.0e15)
        return QString::number(qint64(number));
    return QString::number(number, 'g', 17);
}

// Callers drop null and undefined before coming here; a null would otherwise fall through to the
// last branch and print as "{}". Nested lists and objects become compact JSON text.
QString elementText(const QJsonValue &item) {
    if (item.isString()) return item.toString();
    if (item.isDouble()) return numberText(item.toDouble());
    if (item.isBool()) return item.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    const QJsonDocument document = item.isArray() ? QJsonDocument(item.toArray()) : QJsonDocument(item.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// Gives the trimmed text, not the original, so the terms sent to the server carry no outer spaces.
std::optional<QString> trimmedValue(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

}  // namespace

const QList<ScrapeField> &allScrapeFields() {
    static const QList<ScrapeField> fields = [] {
        QList<ScrapeField> list;
        for (const auto &[field, name] : fieldNames()) list << field;
        return list;
    }();
    return fields;
}

QString scrapeFieldApiName(ScrapeField field) {
    for (const auto &[value, name] : fieldNames())
        if (value == field) return name;
    return {};
}

std::optional<ScrapeField> scrapeFieldFromApiName(const QString &name) {
    if (name == QLatin1String("genres")) return ScrapeField::genre;
    for (const auto &[value, text] : fieldNames())
        if (text == name) return value;
    return std::nullopt;
}

// A name that is not text is turned into text first, so an odd entry such as 5 becomes "5",
// matches no field and gives none instead of an error.
std::optional<ScrapeField> scrapeFieldFromApiName(const QJsonValue &name) {
    if (name.isUndefined() || name.isNull()) return std::nullopt;
    return scrapeFieldFromApiName(elementText(name));
}

// For example ["Rock", "", " Pop "] gives "Rock, Pop", and ["", null] gives none because no part
// is left. A plain text is kept untrimmed, even when empty; booleans and objects give none.
ScrapeValue readScrapeValue(const QJsonValue &value) {
    if (value.isString()) return QVariant(value.toString());
    if (value.isDouble()) return QVariant(value.toDouble());
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &item : value.toArray()) {
            if (item.isNull() || item.isUndefined()) continue;
            const QString text = elementText(item).trimmed();
            if (!text.isEmpty()) parts << text;
        }
        if (parts.isEmpty()) return std::nullopt;
        return QVariant(parts.join(QStringLiteral(", ")));
    }
    return std::nullopt;
}

// Integer types are accepted beside double because a QVariant can hold them too. All of them go
// through numberText, so 1999 prints the same whichever type carries it.
std::optional<QString> scrapeValueText(const ScrapeValue &value) {
    if (!value) return std::nullopt;
    if (value->typeId() == QMetaType::Double || value->typeId() == QMetaType::Int ||
        value->typeId() == QMetaType::LongLong)
        return numberText(value->toDouble());
    return value->toString();
}

// ---- differences --------------------------------------------------------------

bool ScrapeFieldDifference::differs(const ScrapeValue &current, const ScrapeValue &candidate) {
    return scrapeValueText(current) != scrapeValueText(candidate);
}

ScrapeFieldDifference ScrapeFieldDifference::fromJson(const QJsonValue &json) {
    // An entry that is not an object turns into an empty one here, so it fails on the missing
    // field name like any other unknown field.
    const QJsonObject object = json.toObject();
    const std::optional<ScrapeField> field = scrapeFieldFromApiName(object.value(QLatin1String("field")));
    if (!field) throw ScrapeFormatError(QStringLiteral("Unknown scrape field"));
    ScrapeFieldDifference difference;
    difference.field = *field;
    difference.current = readScrapeValue(firstPresent(object, {"current", "before"}));
    difference.candidate = readScrapeValue(firstPresent(object, {"candidate", "after"}));
    const QJsonValue changed = object.value(QLatin1String("changed"));
    // The server's own verdict wins when it is a boolean, even if the two texts are equal.
    // Otherwise the number 1999 against the text "1999" is unchanged, while an absent value
    // against an empty text is changed.
    difference.changed = changed.isBool() ? changed.toBool() : differs(difference.current, difference.candidate);
    return difference;
}

// ---- candidates ---------------------------------------------------------------

ScrapeValue ScrapeCandidate::value(ScrapeField field) const {
    const auto it = values.constFind(field);
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> ScrapeCandidate::text(ScrapeField field) const { return scrapeValueText(value(field)); }

// A value of 87 or "87" gives 0.87, and exactly 1 stays full confidence rather than one percent.
// 250 becomes 2.5 and is clamped to 1; a negative number ends at 0.
double ScrapeCandidate::readConfidence(const QJsonValue &value) {
    double level = 0;
    if (value.isDouble()) {
        level = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok) level = parsed;
    }
    // Must come before the clamp, which would let NaN through because its comparisons are false.
    // Positive infinity becomes 1; NaN and negative infinity become 0.
    if (!std::isfinite(level)) level = level > 0 ? 1 : 0;
    if (level > 1) level /= 100.0;
    return std::clamp(level, 0.0, 1.0);
}

ScrapeCandidate ScrapeCandidate::fromJson(const QJsonValue &json) {
    const QJsonObject object = json.toObject();
    ScrapeCandidate candidate;
    // The choice between the two keys rests on presence alone: a "metadata" that is present but
    // not an object gives no values, and "fields" is not tried.
    const QJsonObject values = firstPresent(object, {"metadata", "fields"}).toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const auto field = scrapeFieldFromApiName(it.key());
        if (!field) continue;
        ScrapeValue value = readScrapeValue(it.value());
        if (!value) continue;
        // Names are kept as far as a screen shows them; lyrics whole.
        if ((*field == ScrapeField::title || *field == ScrapeField::artist || *field == ScrapeField::album ||
             *field == ScrapeField::albumArtist || *field == ScrapeField::genre) &&
            value->typeId() == QMetaType::QString && value->toString().size() > kDisplayTextLimit)
            value = QVariant(boundedDisplayText(value->toString()));
        // "genre" and "genres" both map to the same field, so if a reply has both, the one visited
        // later replaces the other.
        candidate.values.insert(*field, *value);
    }
    const QJsonValue differences = object.value(QLatin1String("differences"));
    if (differences.isArray()) {
        for (const QJsonValue &item : differences.toArray()) {
            try {
                candidate.differences << ScrapeFieldDifference::fromJson(item);
            } catch (const ScrapeFormatError &) {
                // An entry for no known field is left out.
            }
        }
    }
    candidate.confidence = readConfidence(object.value(QLatin1String("confidence")));
    const QJsonValue source = firstPresent(object, {"source_url", "sourceUrl"});
    if (source.isString() && !source.toString().trimmed().isEmpty()) candidate.sourceUrl = source.toString();
    const QJsonValue id = firstPresent(object, {"id", "candidate_id", "candidateId"});
    if (id.isString()) candidate.id = id.toString();
    const QJsonValue provider = object.value(QLatin1String("provider"));
    if (provider.isString()) candidate.provider = provider.toString();
    return candidate;
}

ScrapeSearchResult ScrapeSearchResult::fromJson(const QJsonValue &json) {
    ScrapeSearchResult result;
    const QJsonValue list = firstPresent(json.toObject(), {"candidates", "results"});
    if (!list.isArray()) return result;
    // Each entry yields a candidate, even one that is not an object: that one keeps the defaults,
    // with no values and confidence 0.
    for (const QJsonValue &item : list.toArray()) result.candidates << ScrapeCandidate::fromJson(item);
    return result;
}

// ---- apply --------------------------------------------------------------------

ScrapeApplyResult ScrapeApplyResult::fromJson(const QJsonValue &json, const QString &provider,
                                              const QList<ScrapeField> &fields, const QString &trackId) {
    const QJsonObject object = json.toObject();
    ScrapeApplyResult result;
    const QJsonValue applied = firstPresent(object, {"applied_fields", "appliedFields"});
    // An empty list is still a list and means that nothing was applied; the requested fields stand
    // in only when no list came.
    if (applied.isArray()) {
        for (const QJsonValue &item : applied.toArray())
            if (const auto field = scrapeFieldFromApiName(item)) result.appliedFields << *field;
    } else {
        result.appliedFields = fields;
    }
    const QJsonObject track = object.value(QLatin1String("track")).toObject();
    result.track = track.isEmpty() ? Track(trackId, QString(Track::untitledTitle)) : Track::fromJson(track);
    const QJsonValue named = object.value(QLatin1String("provider"));
    result.provider = named.isString() ? named.toString() : provider;
    return result;
}

// ---- search terms -------------------------------------------------------------

bool ScrapeSearchQuery::isEmpty() const { return !trimmedValue(title) && !trimmedValue(artist) && !trimmedValue(album); }

// Uses the same trimming as isEmpty, so a query that counts as empty gives an empty object.
QJsonObject ScrapeSearchQuery::toJson() const {
    QJsonObject json;
    if (auto t = trimmedValue(title)) json.insert(QStringLiteral("title"), *t);
    if (auto a = trimmedValue(artist)) json.insert(QStringLiteral("artist"), *a);
    if (auto a = trimmedValue(album)) json.insert(QStringLiteral("album"), *a);
    return json;
}

OrderedJsonObject ScrapeSearchQuery::toOrderedJson() const {
    OrderedJsonObject json;
    if (auto t = trimmedValue(title)) json.insert(QStringLiteral("title"), *t);
    if (auto a = trimmedValue(artist)) json.insert(QStringLiteral("artist"), *a);
    if (auto a = trimmedValue(album)) json.insert(QStringLiteral("album"), *a);
    return json;
}

namespace {
// An absent term gets a fixed marker, so it normally hashes apart from an empty text, which
// operator== also treats as different. A chance collision does no harm, since equality decides.
size_t hashOptional(const std::optional<QString> &text, size_t seed) {
    return text ? ::qHash(*text, seed) : ::qHash(size_t(0xA5), seed);
}
}  // namespace

// Each hash seeds the next, so swapping title and artist normally changes the result. The terms
// are hashed untrimmed to agree with operator==, under which "A" and "A " are different keys.
size_t qHash(const ScrapeSearchQuery &query, size_t seed) {
    seed = hashOptional(query.title, seed);
    seed = hashOptional(query.artist, seed);
    return hashOptional(query.album, seed);
}

size_t qHash(const ScrapeSearchRequest &request, size_t seed) {
    return qHash(request.query, ::qHash(request.trackId, seed));
}

}  // namespace moravine
