#pragma once
// FoldersPageController: the state of the folder page (/folders) in music
// mode. The listener picks a music library, then one of its mounts, then
// walks the mount's directory tree level by level; each level shows its
// sub-folders and the tracks directly in it, in one of three layouts
// ("detailed", "list", "grid", stored under "folder_view_style", with the
// grid's tile size under "folder_grid_size").
//
// Every move is a new selection and a new browse. A browse reply is shown
// only while its selection is still the current one: a slow reply for a
// folder the listener has already left is dropped.
//
// Back requests of the root navigation arrive through FoldersBackRequests;
// while a library is open (music mode) the page says it can handle them and
// steps up one level per request: parent path, mount root, the library's
// first level, the library list.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when the
// page has gone.

#include "core/providers/provider_container.h"
#include "features/folders/data/folders_api.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_async_value.h"
#include "library/data/libraries_api.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>

#include <optional>

namespace moravine {

class FoldersPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool libraryOpen READ libraryOpen NOTIFY stateChanged)
    Q_PROPERTY(QString libraryName READ libraryName NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasPage READ hasPage NOTIFY stateChanged)
    Q_PROPERTY(bool mountLevel READ mountLevel NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString path READ path NOTIFY stateChanged)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY stateChanged)
    Q_PROPERTY(QVariantList mounts READ mounts NOTIFY stateChanged)
    Q_PROPERTY(QVariantList breadcrumb READ breadcrumb NOTIFY stateChanged)
    Q_PROPERTY(QVariantList tracks READ tracks NOTIFY tracksChanged)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY stateChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY selectionChanged)
    Q_PROPERTY(QString viewStyle READ viewStyle NOTIFY viewChanged)
    Q_PROPERTY(double gridSize READ gridSize NOTIFY viewChanged)
    Q_PROPERTY(QString librariesStatus READ librariesStatus NOTIFY librariesChanged)
    Q_PROPERTY(QString librariesError READ librariesError NOTIFY librariesChanged)
    Q_PROPERTY(QVariantList libraries READ libraries NOTIFY librariesChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)
    // With the auto-hide preference on, scrolling down a level hides the
    // breadcrumb and the toolbar; scrolling back up or reaching the top shows
    // them again.
    Q_PROPERTY(bool chromeHidden READ chromeHidden NOTIFY chromeChanged)
public:
    static constexpr double minGridSize = 100;
    static constexpr double maxGridSize = 190;
    static inline const QString viewStyleKey = QStringLiteral("folder_view_style");
    static inline const QString gridSizeKey = QStringLiteral("folder_grid_size");

    explicit FoldersPageController(QObject *parent = nullptr);
    ~FoldersPageController() override;

    // The artwork URL of a sub-folder: the server-relative path resolved
    // against the base URL (trailing "/" of the base dropped), "size" set.
    // The media token is added only when the result is still on the
    // server's scheme, host and port; any other address gives nothing.
    static QString folderArtworkUrl(const QString &baseUrl, const QString &artworkPath, int size = 128);

    bool libraryOpen() const { return _selection.has_value(); }
    QString libraryName() const { return _selection ? _selection->libraryName : QString(); }
    bool loading() const { return _loading; }
    bool hasPage() const { return _page.has_value(); }
    bool mountLevel() const { return _page && _page->isMountLevel(); }
    QString errorText() const { return _errorText; }
    QString path() const { return _selection ? _selection->path : QString(); }
    std::optional<FolderSelection> selection() const { return _selection; }
    QVariantList folders() const;
    QVariantList mounts() const;
    QVariantList breadcrumb() const;
    QVariantList tracks() const;
    const QList<Track> &trackList() const { return _tracks; }
    int trackCount() const { return int(_tracks.size()); }
    bool selectionMode() const { return _selectionMode; }
    int selectedCount() const { return int(_selected.size()); }
    QString countText() const;
    QString viewStyle() const { return _viewStyle; }
    double gridSize() const { return _gridSize; }
    QString librariesStatus() const;
    QString librariesError() const;
    QVariantList libraries() const;
    QString baseUrl() const;

    Q_INVOKABLE void openLibrary(const QString &libraryId, const QString &libraryName);
    Q_INVOKABLE void openMount(int mountId);
    Q_INVOKABLE void openBreadcrumb(int index);
    Q_INVOKABLE void enterFolder(const QString &name);
    Q_INVOKABLE void handleBack();
    Q_INVOKABLE void backToLibraries();
    Q_INVOKABLE void refreshCurrent();
    Q_INVOKABLE void refreshLibraries();

    Q_INVOKABLE void tapTrack(int index);
    Q_INVOKABLE void enterSelection(const QString &trackId);
    Q_INVOKABLE void toggleSelection(const QString &trackId);
    Q_INVOKABLE bool isSelected(const QString &trackId) const { return _selected.contains(trackId); }
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void exitSelection();
    Q_INVOKABLE void addSelectedToPlaylist();

    Q_INVOKABLE void setViewStyle(const QString &style);
    Q_INVOKABLE void setGridSize(double size);

    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;
    Q_INVOKABLE QVariantList menuEntries(const QString &trackId) const;
    Q_INVOKABLE void triggerMenuAction(const QString &trackId, const QString &action);
    bool chromeHidden() const { return _chromeHidden; }
    // A scroll of the level's list: its offset from the top, the change and
    // whether the user drags it.
    Q_INVOKABLE void handleScroll(double position, double delta, bool userDrag);
    Q_INVOKABLE QVariantMap metadataFields(const QString &trackId) const;
    Q_INVOKABLE void saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                  const QString &album, const QString &genres);

    TrackWorkflow *workflow() const { return _workflow; }
    // Completes when the browse of the current selection has settled.
    bool browsing() const { return _loading; }

Q_SIGNALS:
    void stateChanged();
    void tracksChanged();
    void selectionChanged();
    void viewChanged();
    void librariesChanged();
    void routeRequested(const QString &path);
    void messageRequested(const QString &text);
    void chromeChanged();
    // The view opens the track editor (metadataFields, saveMetadata).
    void editMetadataRequested(const QString &trackId);
    // The view shows the playlist sheet / name dialog and answers the request.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    void playlistNameRequested(moravine::PlaylistNameRequest *request);

private:
    void _select(FolderSelection selection);
    void _browse();
    void _clearSelectionSet();
    void _publishCanHandleBack();
    void _onBackRequest();
    void _onRootRequest();
    static QString _libraryLine(int tracks, int folders);
    // The crumbs the bar shows after "Select library", each opening its level.
    QList<FolderBreadcrumb> _crumbs() const;
    void _loadViewSettings();
    bool _musicMode() const;
    static QCoro::Task<void> _addToPlaylistTask(QPointer<FoldersPageController> self, QList<Track> tracks);
    static QCoro::Task<void> _browseTask(QPointer<FoldersPageController> self, FolderSelection selection,
                                         quint64 generation);

    std::optional<FolderSelection> _selection;
    std::optional<LibraryBrowsePage> _page;
    QList<Track> _tracks;
    QString _errorText;
    bool _loading = false;
    quint64 _generation = 0;
    bool _holdsBack = false;
    bool _selectionMode = false;
    bool _autoHide = false;
    bool _chromeHidden = false;
    double _scrollTravel = 0;
    std::chrono::steady_clock::time_point _chromeLockedUntil;
    ProviderSubscription _autoHideSubscription;
    QStringList _selected;  // in selection order; membership is what counts
    QString _viewStyle = QStringLiteral("detailed");
    double _gridSize = 160;
    TrackWorkflow *_workflow;
    std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> _libraries;
    QMetaObject::Connection _librariesConnection;
    ProviderSubscription _librariesSubscription;
    ProviderSubscription _favoritesSubscription;
    ProviderSubscription _modeSubscription;
};

}  // namespace moravine
