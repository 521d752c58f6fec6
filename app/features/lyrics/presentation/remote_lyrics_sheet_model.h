#pragma once
// RemoteLyricsSheetModel: the online lyric search of one track, for the
// remote lyrics sheet. Searching starts when trackId is set; the first
// candidate is selected and previewed; apply and remove change the track's
// lyrics on the server and then announce `changedOnline` (before the
// sheet's own short message, `notice`). Replies that arrive after the model
// is gone are dropped; a preview whose candidate is no longer selected is
// dropped too. Errors are kept as words (message, previewError).

#include "features/lyrics/domain/remote_lyrics.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace moravine {

class RemoteLyricsSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QVariant applied READ applied NOTIFY changed)
    Q_PROPERTY(QString appliedSubtitle READ appliedSubtitle NOTIFY changed)
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY changed)
    Q_PROPERTY(QStringList previewLines READ previewLines NOTIFY changed)
    Q_PROPERTY(QStringList previewChips READ previewChips NOTIFY changed)
    Q_PROPERTY(bool instrumental READ instrumental NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString previewError READ previewError NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool previewLoading READ previewLoading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canApply READ canApply NOTIFY changed)

public:
    explicit RemoteLyricsSheetModel(QObject *parent = nullptr);

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);

    QVariantList candidates() const;
    int selectedIndex() const { return _selected; }
    QVariant applied() const;
    QString appliedSubtitle() const;
    bool hasDocument() const { return _document.has_value(); }
    QStringList previewLines() const { return _document ? _document->previewLines() : QStringList(); }
    QStringList previewChips() const;
    bool instrumental() const { return _document && _document->instrumental; }
    QString message() const { return _message; }
    QString previewError() const { return _previewError; }
    bool searching() const { return _searching; }
    bool previewLoading() const { return _previewLoading; }
    bool busy() const { return _busy; }
    bool canApply() const;

    // "4:05", "--:--" below 1 ms.
    static QString formatDuration(qint64 ms);
    // "+1.2s" / "-1.2s"; empty for zero.
    static QString formatDelta(qint64 ms);
    // An error in words: a 404 as "candidate expired", else its message.
    static QString describe(std::exception_ptr error);

    Q_INVOKABLE void search();
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void apply();
    Q_INVOKABLE void remove();

Q_SIGNALS:
    void trackIdChanged();
    void changed();
    // Lyrics were applied or removed on the server.
    void changedOnline();
    // A short message for the user ("Lyrics applied", ...).
    void notice(const QString &text);

private:
    void _beginBusy();
    // True when the step did not fail; else shows the failure's message.
    bool _shownOk(const std::exception_ptr &failure);
    static QCoro::Task<void> _search(QPointer<RemoteLyricsSheetModel> self, QString trackId);
    static QCoro::Task<void> _preview(QPointer<RemoteLyricsSheetModel> self, QString trackId, RemoteLyricsCandidate candidate);
    static QCoro::Task<void> _apply(QPointer<RemoteLyricsSheetModel> self, QString trackId, QString candidateId,
                                    std::optional<RemoteLyricsDocument> document);
    static QCoro::Task<void> _remove(QPointer<RemoteLyricsSheetModel> self, QString trackId);

    QString _trackId;
    QList<RemoteLyricsCandidate> _candidates;
    std::optional<AppliedExternalLyrics> _applied;
    int _selected = -1;
    std::optional<RemoteLyricsDocument> _document;
    QString _message;
    QString _previewError;
    bool _searching = false;
    bool _previewLoading = false;
    bool _busy = false;
    quint64 _previewTicket = 0;
};

}  // namespace moravine
