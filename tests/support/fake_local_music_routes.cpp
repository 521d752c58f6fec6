/*
 * Records multipart uploads and scraper queries sent to the fake server, and answers them from
 * settings held in a shared backend. Each upload is split into parts, stored with its
 * Authorization header and answered from a timer, so several can overlap. The route handlers hold
 * weak pointers, so the caller must keep the returned backend: once it is gone, queries get a 500
 * and uploads are left to the responder's own fallback.
 */
#include "support/fake_local_music_routes.h"

#include <QRegularExpression>
#include <QTimer>

namespace moravine::test {

// Walks the body from delimiter to delimiter. A part without a blank line after its headers is
// skipped, and a body cut off before the next delimiter keeps the parts read so far.
QList<MultipartPart> parseMultipart(const RecordedRequest &request) {
    static const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QRegularExpressionMatch match = boundaryPattern.match(QString::fromLatin1(request.header("Content-Type")));
    if (!match.hasMatch()) return {};
    const QByteArray delimiter = "--" + match.captured(1).toLatin1();
    QList<MultipartPart> parts;
    const QByteArray &body = request.body;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        qsizetype start = at + delimiter.size();
        // Two dashes right after the delimiter mark the end of the whole body.
        if (body.mid(start, 2) == "--") break;
        start += 2;  // CRLF after the delimiter
        // The CRLF before a delimiter belongs to the delimiter, so searching for both together
        // keeps it out of the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0) break;
        const QByteArray chunk = body.mid(start, next - start);
        const qsizetype headerEnd = chunk.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            MultipartPart part;
            part.data = chunk.mid(headerEnd + 4);
            for (const QByteArray &line : chunk.left(headerEnd).split('\n')) {
                const QByteArray trimmed = line.trimmed();
                if (trimmed.toLower().startsWith("content-disposition:")) {
                    // The word boundary stops this from matching inside filename="...".
                    static const QRegularExpression name(QStringLiteral("\\bname=\"([^\"]*)\""));
                    static const QRegularExpression file(QStringLiteral("filename=\"([^\"]*)\""));
                    const QString text = QString::fromUtf8(trimmed);
                    if (auto m = name.match(text); m.hasMatch()) part.name = m.captured(1).toUtf8();
                    if (auto m = file.match(text); m.hasMatch()) part.fileName = m.captured(1);
                } else if (trimmed.toLower().startsWith("content-type:")) {
                    part.contentType = trimmed.mid(13).trimmed();
                }
            }
            parts << part;
        }
        // Steps over the CRLF only, so that the next round starts on the delimiter itself.
        at = next + 2;
    }
    return parts;
}

std::shared_ptr<FakeLocalMusicBackend> registerLocalMusicRoutes(FakeMoravineServer &server) {
    auto backend = std::make_shared<FakeLocalMusicBackend>();
    std::weak_ptr<FakeLocalMusicBackend> weak = backend;
    server.routeDeferred("POST", QStringLiteral("/api/v1/tracks/upload"),
                         [weak](const RecordedRequest &request, HttpResponder responder) {
                             auto b = weak.lock();
                             if (!b) return;
                             b->uploads.append({parseMultipart(request), request.header("Authorization")});
                             ++b->uploadsInFlight;
                             // The peak is taken on arrival, before the timer can lower the count
                             // again.
                             b->maxUploadsInFlight = std::max(b->maxUploadsInFlight, b->uploadsInFlight);
                             QTimer::singleShot(b->uploadDelayMs, [weak, responder]() mutable {
                                 auto b = weak.lock();
                                 if (!b) return;
                                 --b->uploadsInFlight;
                                 // A 204 may carry no body, so it can't share the JSON reply.
                                 if (b->uploadStatus == 204)
                                     responder.reply(HttpResponse::empty(204));
                                 else
                                     responder.reply(HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}},
                                                                        b->uploadStatus));
                             });
                         });
    server.route("POST", QStringLiteral("/api/v1/scraper/query"), [weak](const RecordedRequest &request) {
        auto b = weak.lock();
        if (!b) return HttpResponse::error(500, QStringLiteral("gone"));
        const QJsonObject body = request.jsonObject();
        b->scrapeQueries << body;
        const QJsonArray candidates = b->candidatesByTitle.value(body.value(QLatin1String("title")).toString());
        return HttpResponse::json(QJsonObject{{QStringLiteral("candidates"), candidates}});
    });
    return backend;
}

}  // namespace moravine::test
