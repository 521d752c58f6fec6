#pragma once
// The two questions the track workflow asks the listener about playlists,
// each an object the view answers: which playlist a track (or a selection)
// goes to, and the name of a new playlist.
//
// The workflow creates a request as its own child, hands it to the view
// through a signal and awaits the answer. The view shows the sheet or the
// dialog and answers through the request's invokables; an answer counts only
// once. A request that goes away unanswered (its view closed) answers as
// dismissed, so the waiting operation always resumes.

#include "core/async/completer.h"
#include "library/application/track_action_ports.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct PlaylistPickerChoice {
    enum class Kind { dismissed, newPlaylist, playlist };
    Kind kind = Kind::dismissed;
    std::optional<TrackPlaylist> playlist;  // set for Kind::playlist
};

// The playlist sheet: the playlists as they were when it opened (it does not
// follow later changes). The single-track form offers a new playlist and
// marks the playlists that already hold the track; the batch form does
// neither.
class PlaylistPickerRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by a track workflow")
    Q_PROPERTY(bool offersNewPlaylist READ offersNewPlaylist CONSTANT)
    // One map per playlist, in list order: index, id, name, trackCount,
    // containsTrack.
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)
public:
    // `trackId`: the track of the single-track form; none for the batch form.
    PlaylistPickerRequest(QList<TrackPlaylist> playlists, std::optional<QString> trackId, QObject *parent = nullptr);
    ~PlaylistPickerRequest() override;

    bool offersNewPlaylist() const { return _trackId.has_value(); }
    QVariantList entries() const;
    bool answered() const { return _choice.isCompleted(); }

    // The playlist at `index` of the entries; an index outside them is ignored.
    Q_INVOKABLE void choose(int index);
    // The new-playlist entry (single-track form only).
    Q_INVOKABLE void chooseNewPlaylist();
    // The sheet closed without a choice.
    Q_INVOKABLE void dismiss();

    // Completes with the first answer.
    QCoro::Task<PlaylistPickerChoice> choice() const { return _choice.future(); }

Q_SIGNALS:
    void answeredChanged();

private:
    void _answer(PlaylistPickerChoice choice);

    QList<TrackPlaylist> _playlists;
    std::optional<QString> _trackId;
    Completer<PlaylistPickerChoice> _choice;
};

// The playlist name dialog. Its texts are fixed when it opens; the error
// line appears when an empty name is refused and stays until it closes.
class PlaylistNameRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by a track workflow")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString initialValue READ initialValue CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)
public:
    struct Texts {
        QString title;
        QString confirmLabel;
        QString fieldLabel;
        QString cancelLabel;
        std::optional<QString> emptyMessage;  // none: an empty name closes with nothing
        QString initialValue;
    };
    explicit PlaylistNameRequest(Texts texts, QObject *parent = nullptr);
    ~PlaylistNameRequest() override;

    QString title() const { return _texts.title; }
    QString confirmLabel() const { return _texts.confirmLabel; }
    QString fieldLabel() const { return _texts.fieldLabel; }
    QString cancelLabel() const { return _texts.cancelLabel; }
    QString initialValue() const { return _texts.initialValue; }
    QString errorText() const { return _errorText; }
    bool answered() const { return _name.isCompleted(); }

    // The confirm button or the field's submit: a non-empty trimmed text is
    // the answer. An empty one answers nothing, or, with an empty message,
    // shows it and keeps the dialog open. True when the dialog should close.
    Q_INVOKABLE bool submit(const QString &text);
    // The cancel button, or the dialog dismissed.
    Q_INVOKABLE void cancel();

    // Completes with the first answer: the trimmed name, or none.
    QCoro::Task<std::optional<QString>> name() const { return _name.future(); }

Q_SIGNALS:
    void errorTextChanged();
    void answeredChanged();

private:
    void _answer(std::optional<QString> name);

    Texts _texts;
    QString _errorText;
    Completer<std::optional<QString>> _name;
};

}  // namespace moravine
