/*
 * Holds the listener's answer to each playlist question in a one-shot completer that the workflow
 * awaits. The view's calls, such as choose() or submit(), check their input and pass through
 * _answer(), which signals answeredChanged only when the completer accepts the value. The
 * destructors complete it as well, so closing the view counts as a dismissal.
 */
#include "library/application/playlist_prompts.h"

#include <QVariantMap>

namespace moravine {

// ---- PlaylistPickerRequest ----

PlaylistPickerRequest::PlaylistPickerRequest(QList<TrackPlaylist> playlists, std::optional<QString> trackId,
                                             QObject *parent)
    : QObject(parent), _playlists(std::move(playlists)), _trackId(std::move(trackId)) {}

// Goes to the completer directly, not through _answer(), so no signal leaves an object being
// destroyed.
PlaylistPickerRequest::~PlaylistPickerRequest() {
    // Gone unanswered (the view closed): the waiting operation resumes.
    _choice.complete(PlaylistPickerChoice{});
}

QVariantList PlaylistPickerRequest::entries() const {
    QVariantList list;
    for (int i = 0; i < _playlists.size(); ++i) {
        const TrackPlaylist &playlist = _playlists.at(i);
        list.append(QVariantMap{
            {QStringLiteral("index"), i},
            {QStringLiteral("id"), playlist.id},
            {QStringLiteral("name"), playlist.name},
            {QStringLiteral("trackCount"), int(playlist.trackIds.size())},
            {QStringLiteral("containsTrack"), _trackId.has_value() && playlist.trackIds.contains(*_trackId)},
        });
    }
    return list;
}

void PlaylistPickerRequest::choose(int index) {
    // With 3 playlists only 0 to 2 pass; anything else leaves the request open.
    if (index < 0 || index >= _playlists.size()) return;
    _answer(PlaylistPickerChoice{PlaylistPickerChoice::Kind::playlist, _playlists.at(index)});
}

void PlaylistPickerRequest::chooseNewPlaylist() {
    // Keeps Kind::newPlaylist from ever reaching the batch form.
    if (!offersNewPlaylist()) return;
    _answer(PlaylistPickerChoice{PlaylistPickerChoice::Kind::newPlaylist, std::nullopt});
}

void PlaylistPickerRequest::dismiss() { _answer(PlaylistPickerChoice{}); }

void PlaylistPickerRequest::_answer(PlaylistPickerChoice choice) {
    if (_choice.complete(std::move(choice))) emit answeredChanged();
}

// ---- PlaylistNameRequest ----

PlaylistNameRequest::PlaylistNameRequest(Texts texts, QObject *parent) : QObject(parent), _texts(std::move(texts)) {}

PlaylistNameRequest::~PlaylistNameRequest() { _name.complete(std::nullopt); }

bool PlaylistNameRequest::submit(const QString &text) {
    // Already answered: true lets the dialog close.
    if (answered()) return true;
    const QString name = text.trimmed();
    if (!name.isEmpty()) {
        _answer(name);
        return true;
    }
    if (!_texts.emptyMessage) {
        _answer(std::nullopt);
        return true;
    }
    // A second empty submit finds the same text and sends no signal.
    if (_errorText != *_texts.emptyMessage) {
        _errorText = *_texts.emptyMessage;
        emit errorTextChanged();
    }
    return false;
}

void PlaylistNameRequest::cancel() { _answer(std::nullopt); }

void PlaylistNameRequest::_answer(std::optional<QString> name) {
    if (_name.complete(std::move(name))) emit answeredChanged();
}

}  // namespace moravine
