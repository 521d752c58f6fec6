#pragma once
// Upload and scraper routes of the fake Moravine server:
//
//   POST /api/v1/tracks/upload     multipart/form-data; each part recorded
//   POST /api/v1/scraper/query     JSON body recorded; candidates by title
//
//   auto local = registerLocalMusicRoutes(server);
//   local->uploadStatus = 204;
//   local->candidatesByTitle["Song"] = QJsonArray{QJsonObject{{"confidence", 0.6}, ...}};
//   ... upload ...
//   QCOMPARE(local->uploads.first().part("file")->fileName, "song.wav");
//
// Uploads answer after `uploadDelayMs` (without blocking the event loop);
// `maxUploadsInFlight` tells how many were open at once.

#include "support/fake_moravine_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace moravine::test {

struct MultipartPart {
    QByteArray name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

// The parts of a multipart/form-data body, in order; empty when the body is
// not multipart.
QList<MultipartPart> parseMultipart(const RecordedRequest &request);

class FakeLocalMusicBackend {
public:
    struct Upload {
        QList<MultipartPart> parts;
        QByteArray authorization;
        const MultipartPart *part(const QByteArray &name) const {
            for (const MultipartPart &p : parts)
                if (p.name == name) return &p;
            return nullptr;
        }
    };

    int uploadStatus = 201;
    int uploadDelayMs = 0;
    QList<Upload> uploads;
    int uploadsInFlight = 0;
    int maxUploadsInFlight = 0;

    QHash<QString, QJsonArray> candidatesByTitle;  // missing title: no candidates
    QList<QJsonObject> scrapeQueries;
};

std::shared_ptr<FakeLocalMusicBackend> registerLocalMusicRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
