#pragma once
// MiniLyricLineModel: the lyric line the glass mini player's capsule shows,
// for QML: the first line (trimmed) of the cue active at the music player's
// position, without the per-track lyric offset; empty while the lyrics load,
// when they failed, or when no cue is active.
//
//   MiniLyricLineModel { id: lyric; trackId: Player.trackId }
//   Text { text: lyric.line }

#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/domain/parsed_lyrics.h"

#include "core/providers/provider_container.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace moravine {


class MiniLyricLineModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(QString line READ line NOTIFY lineChanged)

public:
    explicit MiniLyricLineModel(QObject *parent = nullptr);

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);
    QString line() const { return _line; }

    // The line of `lyrics` at `position` (none when nothing is active).
    static std::optional<QString> lineAt(const ParsedLyrics &lyrics, std::chrono::milliseconds position);

Q_SIGNALS:
    void trackIdChanged();
    void lineChanged();

private:
    void reloadLyrics();
    void recompute();

    QString _trackId;
    QString _line;
    std::optional<ParsedLyrics> _parsed;
    std::shared_ptr<LyricsValue> _lyrics;
    ProviderSubscription _lyricsSubscription;
    QMetaObject::Connection _lyricsConnection;
    QMetaObject::Connection _playerConnection;
};

}  // namespace moravine
