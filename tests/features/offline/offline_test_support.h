#pragma once
// What the offline download tests share: a one-second tone track the fake
// server's media routes serve, a file's bytes, and a folder chooser that
// answers what it is told.

#include "features/offline/application/offline_providers.h"
#include "library/domain/track.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace moravine::test {

inline Track toneTrack(const QString &id) {
    Track track(id, QStringLiteral("Tone ") + id);
    track.artist = QStringLiteral("Test Artist");
    track.extension = QStringLiteral("wav");
    track.durationSeconds = 1;
    return track;
}

// The bytes of the file at `path`, none when it cannot be read.
inline QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A folder chooser that answers the folder it is given.
class FixedPicker : public OfflineDownloadDirectoryPicker {
public:
    std::optional<QString> answer;
    QCoro::Task<std::optional<QString>> selectDirectory(std::optional<QString>) override {
        const auto copy = answer;
        co_return copy;
    }
};

}  // namespace moravine::test
