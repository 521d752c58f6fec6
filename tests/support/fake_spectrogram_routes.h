#pragma once
// The spectrogram picture of the fake Moravine server:
//
//   GET /api/v1/tracks/:id/spectrogram?width=<w>
//       a PNG <w> pixels wide (300 when the width is missing or not a
//       number; at most 4000) and 256 high, a gradient per track.
//
// `errors` answers an id with a failure instead: status 422 and the given
// body (a JSON object with "error", or plain text); `widths` records every
// width asked for, in order.
//
//   auto spectrogram = registerSpectrogramRoutes(server);
//   spectrogram->errors.insert("trk-000004", {422, R"({"error": "audio missing"})"});
//   QTRY_COMPARE(spectrogram->widths, QList<int>{900});

#include "support/fake_moravine_server.h"

#include <QHash>
#include <QList>

#include <memory>

namespace moravine::test {

class FakeSpectrogramBackend {
public:
    struct Failure {
        int status = 422;
        QString body;
    };
    QHash<QString, Failure> errors;
    QList<int> widths;
    QStringList trackIds;

    static QByteArray picture(const QString &trackId, int width);
};

std::shared_ptr<FakeSpectrogramBackend> registerSpectrogramRoutes(FakeMoravineServer &server);

}  // namespace moravine::test
