#pragma once
// What the discovery page (/discover) shows: the server's recommendation
// lists, with the lists it left empty filled from the listener's library,
// the daily list, and the five most played tracks of this year's listening
// report. Tapping a tile plays its track at once and opens the player.
//
// Each list is a QVariantList of track cards:
//   { id, title, artist, letter, pair, number }   (number: "01".."30", daily only)
// and the ranking rows add { rank, accent }.
//
//   DiscoverPageModel { id: discover; onRouteRequested: (path) => Router.push(path) }
//   Repeater { model: discover.madeForYou; delegate: ... modelData.title ... }

#include "core/providers/provider_container.h"
#include "features/discover/domain/discovery_data.h"
#include "features/reports/domain/listening_report.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class TrackWorkflow;

class DiscoverPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The discovery request is running (first load or refresh).
    Q_PROPERTY(bool loading READ loading NOTIFY contentChanged)
    // The last discovery request failed: the lists come from the last good
    // reply or the library.
    Q_PROPERTY(bool showsFallback READ showsFallback NOTIFY contentChanged)
    Q_PROPERTY(QVariantList madeForYou READ madeForYou NOTIFY contentChanged)
    Q_PROPERTY(QVariantList daily READ daily NOTIFY contentChanged)
    Q_PROPERTY(QVariantList recentlyAdded READ recentlyAdded NOTIFY contentChanged)
    Q_PROPERTY(QVariantList basedOnRecent READ basedOnRecent NOTIFY contentChanged)
    Q_PROPERTY(QVariantList moreSongs READ moreSongs NOTIFY contentChanged)
    Q_PROPERTY(QVariantList ranking READ ranking NOTIFY contentChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    static constexpr int rankingLimit = 5;

    explicit DiscoverPageModel(QObject *parent = nullptr);
    ~DiscoverPageModel() override;

    bool loading() const { return _loading; }
    bool showsFallback() const { return _showsFallback; }
    QVariantList madeForYou() const { return cards(_lists.madeForYou, false); }
    QVariantList daily() const { return cards(_lists.daily, true); }
    QVariantList recentlyAdded() const { return cards(_lists.recentlyAdded, false); }
    QVariantList basedOnRecent() const { return cards(_lists.basedOnRecent, false); }
    QVariantList moreSongs() const { return cards(_lists.moreSongs, false); }
    QVariantList ranking() const;
    bool refreshing() const { return _refreshing; }

    const DiscoveryRecommendations &lists() const { return _lists; }

    // "madeForYou", "daily", "recentlyAdded", "basedOnRecent", "moreSongs"
    // or "ranking": plays that list's track at `index` now.
    Q_INVOKABLE void playTile(const QString &list, int index);
    // Plays the whole daily list from its first track.
    Q_INVOKABLE void playDaily();
    // Where the search field leads for `text`.
    Q_INVOKABLE QString searchLocation(const QString &text) const;
    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;
    // Fetches discovery and this year's report again; refreshFinished()
    // follows once both have settled.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void contentChanged();
    void refreshingChanged();
    void refreshFinished();
    void routeRequested(const QString &path);
    void messageRequested(const QString &text);

private:
    static QCoro::Task<void> runRefresh(QPointer<DiscoverPageModel> self);
    QVariantList cards(const QList<Track> &tracks, bool numbered) const;
    const QList<Track> *listNamed(const QString &name) const;
    void listenToReport();
    void sync();

    TrackWorkflow *_workflow = nullptr;
    ProviderSubscription _discoverySubscription;
    ProviderSubscription _poolSubscription;
    bool _poolWanted = false;
    ProviderSubscription _reportSubscription;
    std::shared_ptr<TracksAsyncValue<DiscoveryData>> _discovery;
    std::shared_ptr<TracksAsyncValue<QList<Track>>> _pool;
    std::shared_ptr<TracksAsyncValue<ListeningReport>> _report;
    int _reportYear = 0;
    std::optional<DiscoveryData> _lastGood;
    DiscoveryRecommendations _lists;
    QList<RankedTrack> _ranking;
    bool _loading = true;
    bool _showsFallback = false;
    bool _refreshing = false;
};

}  // namespace moravine
