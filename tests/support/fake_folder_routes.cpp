/*
 * Serves scripted folder listings from one shared backend object. A request's library, mount and
 * path are joined into a key, which selects the reply and its delay from the backend's tables.
 * Tests may fill those tables after registration, because they are read on each request. The limit
 * and offset parameters do not affect the reply.
 */
#include "support/fake_folder_routes.h"

#include <QJsonArray>
#include <QUrl>

namespace moravine::test {

// Mount 2 gives "lib|2|a/b" and no mount gives "lib||a/b", so a missing mount differs from mount
// 0.
QString FakeFoldersBackend::key(const QString &library, const std::optional<int> &mount, const QString &path) {
    return library + QLatin1Char('|') + (mount ? QString::number(*mount) : QString()) + QLatin1Char('|') + path;
}

std::shared_ptr<FakeFoldersBackend> registerFolderRoutes(FakeMoravineServer &server,
                                                         std::shared_ptr<FakeFoldersBackend> backend) {
    if (!backend) backend = std::make_shared<FakeFoldersBackend>();
    server.route("GET", QStringLiteral("/api/v1/libraries/*"), [backend](const RecordedRequest &request) {
        // Splitting before decoding keeps an escaped slash (%2F) inside the library segment.
        QByteArray raw = request.target;
        if (const qsizetype q = raw.indexOf('?'); q >= 0) raw.truncate(q);
        const QList<QByteArray> segments = raw.split('/');
        // "", "api", "v1", "libraries", <library>, "browse"[, "ids"]
        if (segments.size() < 6 || segments.at(5) != "browse" || segments.size() > 7 ||
            (segments.size() == 7 && segments.at(6) != "ids"))
            return HttpResponse::error(404, QStringLiteral("no such route"), QStringLiteral("not_found"));
        const QString library = QUrl::fromPercentEncoding(segments.at(4));
        backend->requestedLibraries.append(library);
        std::optional<int> mount;
        if (request.query.hasQueryItem(QStringLiteral("mount"))) mount = request.queryValue(QStringLiteral("mount")).toInt();
        const QString key = FakeFoldersBackend::key(library, mount, request.queryValue(QStringLiteral("path")));
        HttpResponse response;
        // The ids route never answers 404; an unknown key yields an empty list.
        if (segments.size() == 7) {
            response = HttpResponse::json(QJsonObject{{QStringLiteral("ids"), QJsonArray::fromStringList(backend->ids.value(key))}});
        } else if (backend->rawLevels.contains(key)) {
            response = HttpResponse::bytes(backend->rawLevels.value(key), "application/json");
        } else if (backend->levels.contains(key)) {
            response = HttpResponse::json(backend->levels.value(key));
        } else {
            // Returning here skips the delay lookup, so a missing level is answered without delay.
            return HttpResponse::error(404, QStringLiteral("folder not found"), QStringLiteral("not_found"));
        }
        if (const int delay = backend->delays.value(key); delay > 0) response.withDelay(delay);
        return response;
    });
    return backend;
}

}  // namespace moravine::test
