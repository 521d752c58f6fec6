#pragma once
// The folder browsing endpoints of the fake Moravine server:
//
//   GET /api/v1/libraries/:library/browse?mount=&path=&limit=&offset=
//   GET /api/v1/libraries/:library/browse/ids?mount=&path=
//
// Levels are scripted per (library, mount, path): `levels` holds the browse
// reply, `ids` the ids reply (an unknown key answers {"ids": []}), `delays`
// holds answers back for that many milliseconds, and an unknown level
// answers 404. The library id is read from the raw request target, one
// segment, percent-decoded, so tests can check how it was escaped.

#include "support/fake_moravine_server.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace moravine::test {

class FakeFoldersBackend {
public:
    // "library|mount|path"; mount is empty when the request had none.
    static QString key(const QString &library, const std::optional<int> &mount, const QString &path);

    QHash<QString, QJsonObject> levels;
    // Browse bodies sent as they are (checked before `levels`).
    QHash<QString, QByteArray> rawLevels;
    QHash<QString, QStringList> ids;
    QHash<QString, int> delays;
    // Library ids as the routes decoded them, one per request.
    QStringList requestedLibraries;
};

std::shared_ptr<FakeFoldersBackend> registerFolderRoutes(FakeMoravineServer &server,
                                                         std::shared_ptr<FakeFoldersBackend> backend = nullptr);

}  // namespace moravine::test
