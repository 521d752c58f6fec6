#pragma once
// The server's metadata scraping service, as far as local music uses it: a
// free search by title, artist, album and duration (POST
// /api/v1/scraper/query) answering candidates with a confidence from 0 to 1
// and the values they propose per field.

#include "core/providers/provider.h"
#include "features/tracks/domain/track.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class HttpClient;

enum class ScrapeField { title, artist, album, albumArtist, year, trackNumber, discNumber, genre, artworkUrl, lyrics };

// "title", "album_artist", ... ; fromApiName also takes "genres".
QString scrapeFieldApiName(ScrapeField field);
std::optional<ScrapeField> scrapeFieldFromApiName(const QString &name);

struct ScrapeSearchQuery {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;

    // "title", "artist", "album": trimmed, left out when blank.
    QJsonObject toJson() const;
};

struct ScrapeCandidate {
    QString id;
    QString provider = QStringLiteral("unknown");
    double confidence = 0;  // 0..1
    // A text or a number per field; only fields with a value.
    QMap<ScrapeField, QVariant> values;

    std::optional<QString> text(ScrapeField field) const;
    static ScrapeCandidate fromJson(const QJsonValue &json);
};

struct ScrapeSearchResult {
    QList<ScrapeCandidate> candidates;  // in reply order
    static ScrapeSearchResult fromJson(const QJsonValue &json);
};

struct ScrapeApplyResult {
    Track track;
    QString provider;
    QList<ScrapeField> appliedFields;
};

class ScrapeApi {
public:
    virtual ~ScrapeApi() = default;
    // A failure is logged ("scrape", "query_failed") and thrown as ApiError.
    virtual QCoro::Task<ScrapeSearchResult> query(ScrapeSearchQuery query, QString trackId,
                                                  std::optional<qint64> durationMs = std::nullopt) = 0;
};

class HttpScrapeApi : public ScrapeApi {
public:
    explicit HttpScrapeApi(std::shared_ptr<HttpClient> client);
    QCoro::Task<ScrapeSearchResult> query(ScrapeSearchQuery query, QString trackId,
                                          std::optional<qint64> durationMs = std::nullopt) override;

private:
    std::shared_ptr<HttpClient> _client;
};

// Rebuilt with the shared HTTP client.
extern const Provider<ScrapeApi> scrapeApiProvider;

}  // namespace moravine
