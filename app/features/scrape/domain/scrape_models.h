#pragma once
// The vocabulary of metadata matching: the ten fields a match can fill, a
// candidate proposed by one of the server's metadata providers (its values,
// its confidence and the differences to the track's current tags), the
// search terms, and the outcome of writing a candidate's fields.
//
// A scrape value is a text or a number (QVariant holding QString or
// double); a field without a value is absent. Readers never throw for odd
// replies except where noted: unknown keys are skipped, odd types read as
// absent.

#include "library/domain/track.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <tuple>

namespace moravine {

class OrderedJsonObject;


// Declaration order is the order fields are listed and labelled in.
enum class ScrapeField { title, artist, album, albumArtist, year, trackNumber, discNumber, genre, artworkUrl, lyrics };

// Every field, in declaration order.
const QList<ScrapeField> &allScrapeFields();
// "title", "artist", "album", "album_artist", "year", "track_number",
// "disc_number", "genre", "artwork_url", "lyrics".
QString scrapeFieldApiName(ScrapeField field);
// The field of a wire name (exact, case-sensitive); "genres" also gives
// genre. None for anything else.
std::optional<ScrapeField> scrapeFieldFromApiName(const QString &name);
std::optional<ScrapeField> scrapeFieldFromApiName(const QJsonValue &name);

// A reply that cannot be read: the text is what callers show.
class ScrapeFormatError : public std::runtime_error {
public:
    explicit ScrapeFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

using ScrapeValue = std::optional<QVariant>;

// A text or number kept as it is; a list joined into one text (elements
// trimmed, empty ones dropped, ", " between); anything else none.
ScrapeValue readScrapeValue(const QJsonValue &value);
// The text form of a value: a whole number without a fraction ("1999"),
// other numbers as they print, texts as they are. None stays none.
std::optional<QString> scrapeValueText(const ScrapeValue &value);

struct ScrapeFieldDifference {
    ScrapeField field = ScrapeField::title;
    ScrapeValue current;
    ScrapeValue candidate;
    bool changed = false;

    // "field" (required: ScrapeFormatError "Unknown scrape field"),
    // "current" else "before", "candidate" else "after", "changed" when it
    // is a boolean, else whether the two text forms differ.
    static ScrapeFieldDifference fromJson(const QJsonValue &json);
    // Changed exactly when the text forms differ (both absent: unchanged).
    static bool differs(const ScrapeValue &current, const ScrapeValue &candidate);
};

struct ScrapeCandidate {
    QString id;                                  // empty when the reply gave no text id
    QString provider = QStringLiteral("unknown");
    double confidence = 0;                       // 0..1
    QMap<ScrapeField, QVariant> values;          // only fields with a value
    QList<ScrapeFieldDifference> differences;    // in reply order
    std::optional<QString> sourceUrl;            // as sent, when not blank

    ScrapeValue value(ScrapeField field) const;
    std::optional<QString> text(ScrapeField field) const;
    static ScrapeCandidate fromJson(const QJsonValue &json);
    // "confidence" as a number or numeric text (else 0); above 1 it is a
    // percentage; clamped to 0..1.
    static double readConfidence(const QJsonValue &value);
};

struct ScrapeSearchResult {
    QList<ScrapeCandidate> candidates;  // in reply order
    // "candidates" else "results"; anything but a list: no candidates.
    static ScrapeSearchResult fromJson(const QJsonValue &json);
};

struct ScrapeApplyResult {
    Track track{QString(), QString()};
    QString provider;
    QList<ScrapeField> appliedFields;

    // The reply of an apply: "applied_fields" (else "appliedFields") when it
    // is a list (unknown names dropped), else the requested fields; the
    // reply's "track", or an untitled placeholder of the requested id when
    // it is missing or empty; "provider" when it is text, else the
    // requested one.
    static ScrapeApplyResult fromJson(const QJsonValue &json, const QString &provider,
                                      const QList<ScrapeField> &fields, const QString &trackId);
};

// The search terms. Kept exactly as given; blank terms are left out when sent.
struct ScrapeSearchQuery {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;

    // All three absent or blank.
    bool isEmpty() const;
    // {"title", "artist", "album"}: trimmed, blank ones left out.
    QJsonObject toJson() const;
    // The same with its members in their order: title, artist, album.
    OrderedJsonObject toOrderedJson() const;

    friend bool operator==(const ScrapeSearchQuery &a, const ScrapeSearchQuery &b) {
        return a.title == b.title && a.artist == b.artist && a.album == b.album;
    }
    friend bool operator<(const ScrapeSearchQuery &a, const ScrapeSearchQuery &b) {
        return std::tie(a.title, a.artist, a.album) < std::tie(b.title, b.artist, b.album);
    }
};
size_t qHash(const ScrapeSearchQuery &query, size_t seed = 0);

// What one search asks: the key of the shared search.
struct ScrapeSearchRequest {
    QString trackId;
    ScrapeSearchQuery query;

    friend bool operator==(const ScrapeSearchRequest &a, const ScrapeSearchRequest &b) {
        return a.trackId == b.trackId && a.query == b.query;
    }
    friend bool operator<(const ScrapeSearchRequest &a, const ScrapeSearchRequest &b) {
        return std::tie(a.trackId, a.query) < std::tie(b.trackId, b.query);
    }
};
size_t qHash(const ScrapeSearchRequest &request, size_t seed = 0);

}  // namespace moravine
