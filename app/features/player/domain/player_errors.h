#pragma once
// Failures the music player raises to its callers.

#include "library/domain/track.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <stdexcept>

namespace moravine {

// An argument that is not acceptable: `name` says which, `message` why.
class PlayerArgumentError : public std::invalid_argument {
public:
    PlayerArgumentError(QString name, QString message)
        : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2").arg(name, message).toStdString()),
          name(std::move(name)), message(std::move(message)) {}
    QString name;
    QString message;
};

// An index outside its inclusive range [start, end].
class PlayerRangeError : public std::out_of_range {
public:
    PlayerRangeError(QString name, qint64 value, qint64 start, qint64 end)
        : std::out_of_range(QStringLiteral("RangeError (%1): Invalid value: Not in inclusive range %2..%3: %4")
                                .arg(name)
                                .arg(start)
                                .arg(end)
                                .arg(value)
                                .toStdString()),
          name(std::move(name)), value(value), start(start), end(end) {}
    QString name;
    qint64 value;
    qint64 start;
    qint64 end;
};

// The player cannot do what was asked in its present state.
class PlayerStateError : public std::logic_error {
public:
    explicit PlayerStateError(const QString &message) : std::logic_error(message.toStdString()) {}
};

// Signed in offline and the track has no local copy.
class OfflinePlaybackUnavailableException : public std::runtime_error {
public:
    explicit OfflinePlaybackUnavailableException(Track track)
        : std::runtime_error(messageFor(track).toStdString()), track(std::move(track)) {}
    static QString messageFor(const Track &track) {
        return AppLocalizations::of().text(QStringLiteral("player.offlineNoDownload"), {{QStringLiteral("title"), track.title}});
    }
    Track track;
};

}  // namespace moravine
