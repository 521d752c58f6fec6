#pragma once
// ScrapePageController: the metadata matching page of one track
// (/tracks/:trackId/scrape). It runs the shared search for the track (a
// server track by its id, a file of this computer by its terms alone),
// lists the candidates, details the selected one with the fields where it
// differs from the track, and writes the ticked fields: to the server for
// a server track, into this computer's local-music records for a local
// file (nothing of it reaches the server).
//
// Owned by its QML page. Texts follow the app language.

#include "core/providers/provider_container.h"
#include "features/scrape/domain/scrape_models.h"
#include "library/application/tracks_async_value.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class ScrapePageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackChanged)
    // The route's extra: the track the page was opened with (anything else is ignored).
    Q_PROPERTY(QVariant routeExtra READ routeExtra WRITE setRouteExtra NOTIFY trackChanged)
    Q_PROPERTY(bool local READ isLocal NOTIFY trackChanged)
    // The three search fields, as typed.
    Q_PROPERTY(QString titleText READ titleText WRITE setTitleText NOTIFY fieldsChanged)
    Q_PROPERTY(QString artistText READ artistText WRITE setArtistText NOTIFY fieldsChanged)
    Q_PROPERTY(QString albumText READ albumText WRITE setAlbumText NOTIFY fieldsChanged)
    // {hasTrack, title, artist, album, genres}.
    Q_PROPERTY(QVariantMap trackSummary READ trackSummary NOTIFY changed)
    // Chips of the active search ("Title: x"); empty: the saved metadata is used.
    Q_PROPERTY(QStringList activeQueryChips READ activeQueryChips NOTIFY changed)
    // "loading" (also while reloading), "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // {id, title, subtitle, confidenceText, selected} per candidate, in reply order.
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(bool hasSelectedCandidate READ hasSelectedCandidate NOTIFY changed)
    // The selected candidate: {title, provider, confidence, confidenceText,
    // sourceUrl, rows [{field, label, current, candidate, changed, selected}],
    // selectedCount, allSelected, canApply}.
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(bool applying READ applying NOTIFY changed)
    // The notice after an apply of this page; empty without one.
    Q_PROPERTY(QString appliedNotice READ appliedNotice NOTIFY changed)

public:
    explicit ScrapePageController(QObject *parent = nullptr);
    ~ScrapePageController() override;

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);
    QVariant routeExtra() const { return _routeExtra; }
    void setRouteExtra(const QVariant &extra);
    bool isLocal() const;

    QString titleText() const { return _title; }
    QString artistText() const { return _artist; }
    QString albumText() const { return _album; }
    void setTitleText(const QString &text);
    void setArtistText(const QString &text);
    void setAlbumText(const QString &text);

    QVariantMap trackSummary() const;
    QStringList activeQueryChips() const;
    QString status() const;
    QString errorText() const;
    QVariantList candidates() const;
    bool hasSelectedCandidate() const { return selectedCandidate().has_value(); }
    QVariantMap detail() const;
    bool applying() const { return _applying; }
    QString appliedNotice() const;

    // The request the page searches with.
    ScrapeSearchRequest searchRequest() const;
    std::optional<ScrapeCandidate> selectedCandidate() const;
    const QList<ScrapeField> &selectedFields() const { return _selectedFields; }

    // The candidate's differences to the track: the server's own (a later one
    // for the same field wins), then one for each other field the candidate
    // has a value for; in field order.
    static QList<ScrapeFieldDifference> candidateDifferences(const ScrapeCandidate &candidate,
                                                             const std::optional<Track> &track);
    // The track's value of a field as the panel compares it (title, artist,
    // album, genres joined; none for the others).
    static std::optional<QString> currentValue(const std::optional<Track> &track, ScrapeField field);
    // The fields ticked at first: the changed ones; all when none changed.
    static QList<ScrapeField> initialFields(const QList<ScrapeFieldDifference> &differences);
    static QString fieldLabel(ScrapeField field);
    static QString confidenceText(double confidence);

    Q_INVOKABLE void searchAgain();
    Q_INVOKABLE void searchWithEditedDetails();
    Q_INVOKABLE void resetSearchFields();
    Q_INVOKABLE void selectCandidate(const QString &id);
    Q_INVOKABLE void toggleField(const QString &apiName);
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void apply();

Q_SIGNALS:
    void trackChanged();
    void fieldsChanged();
    void changed();
    void messageRequested(const QString &text);

private:
    void _start();
    void _follow();
    void _onSettled();
    void _resetSelection();
    void _fillFields(const std::optional<Track> &track);
    std::optional<Track> _trackForApply() const;
    QString _friendly(std::exception_ptr failure) const;
    static QCoro::Task<void> _apply(QPointer<ScrapePageController> self, ScrapeCandidate candidate,
                                    QList<ScrapeField> fields);

    QString _trackId;
    QVariant _routeExtra;
    std::optional<Track> _routeTrack;
    std::optional<Track> _currentTrack;
    ScrapeSearchQuery _activeQuery;
    QString _title;
    QString _artist;
    QString _album;
    std::optional<QString> _selectedId;
    std::optional<ScrapeApplyResult> _applyResult;
    QList<ScrapeField> _selectedFields;
    // The selection belongs to this candidate of this search value.
    std::optional<QString> _selectionKey;
    bool _applying = false;
    bool _logSearchFailure = false;  // the running search was asked for again
    bool _started = false;
    bool _followPending = false;
    std::optional<ScrapeSearchRequest> _followedRequest;

    std::shared_ptr<TracksAsyncValue<ScrapeSearchResult>> _holder;
    std::optional<ScrapeSearchResult> _shownResult;  // also kept while a search runs
    ProviderSubscription _subscription;
};

}  // namespace moravine
