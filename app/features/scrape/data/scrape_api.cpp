#include "features/scrape/data/scrape_api.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

const QString kModule = QStringLiteral("scrape");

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

std::optional<QString> trimmedValue(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// A text or number as it is; a list joined with ", "; anything else none.
std::optional<QVariant> scrapeValue(const QJsonValue &value) {
    if (value.isString()) return QVariant(value.toString());
    if (value.isDouble()) return QVariant(value.toDouble());
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &item : value.toArray()) {
            if (item.isNull() || item.isUndefined()) continue;
            const QString text = (item.isDouble() ? QString::number(item.toDouble()) : item.toVariant().toString()).trimmed();
            if (!text.isEmpty()) parts << text;
        }
        if (parts.isEmpty()) return std::nullopt;
        return QVariant(parts.join(QStringLiteral(", ")));
    }
    return std::nullopt;
}

QJsonValue firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isNull() && !value.isUndefined()) return value;
    }
    return {};
}

}  // namespace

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

QJsonObject ScrapeSearchQuery::toJson() const {
    QJsonObject json;
    if (auto t = trimmedValue(title)) json.insert(QStringLiteral("title"), *t);
    if (auto a = trimmedValue(artist)) json.insert(QStringLiteral("artist"), *a);
    if (auto a = trimmedValue(album)) json.insert(QStringLiteral("album"), *a);
    return json;
}

std::optional<QString> ScrapeCandidate::text(ScrapeField field) const {
    const auto it = values.constFind(field);
    if (it == values.constEnd()) return std::nullopt;
    if (it->typeId() == QMetaType::Double) {
        const double number = it->toDouble();
        if (number == std::floor(number)) return QString::number(qint64(number));
        return QString::number(number);
    }
    return it->toString();
}

ScrapeCandidate ScrapeCandidate::fromJson(const QJsonValue &json) {
    const QJsonObject object = json.toObject();
    ScrapeCandidate candidate;
    const QJsonObject values = firstPresent(object, {"metadata", "fields"}).toObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const auto field = scrapeFieldFromApiName(it.key());
        if (!field) continue;
        if (auto value = scrapeValue(it.value())) candidate.values.insert(*field, *value);
    }
    const QJsonValue confidence = object.value(QLatin1String("confidence"));
    double level = 0;
    if (confidence.isDouble()) {
        level = confidence.toDouble();
    } else if (confidence.isString()) {
        bool ok = false;
        const double parsed = confidence.toString().trimmed().toDouble(&ok);
        if (ok) level = parsed;
    }
    if (!std::isfinite(level)) level = 0;
    if (level > 1) level /= 100.0;
    candidate.confidence = std::clamp(level, 0.0, 1.0);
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
    for (const QJsonValue &item : list.toArray()) result.candidates << ScrapeCandidate::fromJson(item);
    return result;
}

HttpScrapeApi::HttpScrapeApi(std::shared_ptr<HttpClient> client) : _client(std::move(client)) {}

QCoro::Task<ScrapeSearchResult> HttpScrapeApi::query(ScrapeSearchQuery query, QString, std::optional<qint64> durationMs) {
    // The track id stays on this side: local ids name files on this computer.
    QJsonObject body = query.toJson();
    if (durationMs && *durationMs > 0) body.insert(QStringLiteral("duration_ms"), *durationMs);
    auto request = HttpRequest::post(QStringLiteral("/api/v1/scraper/query")).withJson(body);
    request.receiveTimeout = std::chrono::milliseconds(120000);
    std::exception_ptr failure;
    try {
        auto call = sendApiCall(_client, std::move(request));
        const HttpResponseData reply = co_await std::move(call);
        co_return ScrapeSearchResult::fromJson(reply.json);
    } catch (...) {
        failure = std::current_exception();
    }
    DiagLog::warn(kModule, QStringLiteral("query_failed"), {}, DiagError(failure));
    throw ApiError::fromObject(failure);
}

const Provider<ScrapeApi> scrapeApiProvider(
    QStringLiteral("scrapeApiProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<ScrapeApi> {
        return std::make_shared<HttpScrapeApi>(ref.watch(httpClientProvider));
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
