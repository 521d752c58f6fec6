#pragma once
// LyricSearchController: the lyric matches of the library page's search
// text, shown above the all-tracks list.
//
// The page asks for a search once its typing settles (refresh()). A text of
// fewer than three code points clears the results without a request; any
// other text asks the server, and a reply (or failure) is applied only
// while its text is still the page's search text, so replies for a text
// the user has since changed are dropped whatever order they arrive in. A
// failed search just empties the results.
//
// Owned by its QML page: the search holds a QPointer and stops when the
// page has gone.

#include "core/providers/provider_container.h"
#include "library/application/track_workflow.h"
#include "library/domain/track.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace moravine {

class LyricSearchController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page's current search text (untrimmed); bound by the page.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // {trackId, title, artist, details, snippet: [{text, highlighted}], favorite}, in reply order.
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY resultsChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)

public:
    explicit LyricSearchController(QObject *parent = nullptr);
    ~LyricSearchController() override;

    QString searchText() const { return _searchText; }
    // A new text collapses the results back to the strip.
    void setSearchText(const QString &text);
    QVariantList results() const { return _resultMaps; }
    int count() const { return int(_results.size()); }
    bool inFlight() const { return _inFlight; }
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    Q_INVOKABLE void toggleExpanded() { setExpanded(!_expanded); }

    // Searches the lyrics for the current search text.
    Q_INVOKABLE void refresh();

    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;
    Q_INVOKABLE void play(const QString &trackId);
    Q_INVOKABLE void download(const QString &trackId);
    Q_INVOKABLE QVariantList menuEntries(const QString &trackId) const;
    Q_INVOKABLE void triggerMenuAction(const QString &trackId, const QString &action);

    // The card's texts of one result.
    static QVariantMap resultMap(const LyricSearchResult &result, bool favorite);

Q_SIGNALS:
    void searchTextChanged();
    void resultsChanged();
    void expandedChanged();
    void routeRequested(const QString &path, const QVariant &extra);
    void messageRequested(const QString &text);
    // The view shows the playlist sheet / name dialog and answers the request.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    void playlistNameRequested(moravine::PlaylistNameRequest *request);
    void editMetadataRequested(const QString &trackId);

private:
    static QCoro::Task<void> _search(QPointer<LyricSearchController> self, QString query);
    void _setResults(QList<LyricSearchResult> results);
    void _publish();
    bool _isCurrent(const QString &query) const { return _searchText.trimmed() == query; }
    std::optional<Track> _track(const QString &trackId) const;
    bool _isFavorite(const QString &trackId) const;

    QString _searchText;
    QList<LyricSearchResult> _results;
    QVariantList _resultMaps;
    bool _inFlight = false;
    bool _expanded = false;
    QPointer<TrackWorkflow> _workflow;
    ProviderSubscription _favoritesSubscription;
};

}  // namespace moravine
