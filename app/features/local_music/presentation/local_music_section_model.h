#pragma once
// LocalMusicSectionModel: the local files section of the library page. It
// follows the local music controller's state, filters and orders its tracks
// by the page's search text and sort, and turns the section's buttons into
// controller operations (scans, folders, the short-audio filter, uploads,
// batch scraping) and TrackWorkflow playback. Outcomes reach the view as
// messages; the batch operations ask the view for a confirmation first.
//
// Owned by its QML view: asynchronous steps hold a QPointer and stop
// silently when the view has gone.

#include "core/providers/provider_container.h"
#include "library/application/track_workflow.h"
#include "library/domain/track.h"
#include "library/presentation/library_track_list_model.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class LocalMusicController;
class TrackWorkflow;

class LocalMusicSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(moravine::LibraryTrackListModel *rows READ rows CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool hasFolders READ hasFolders NOTIFY changed)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    // Plain row cards unless the player's layout style is glass or vinyl
    // card (glass while the preferences load).
    Q_PROPERTY(bool flatCards READ flatCards NOTIFY flatCardsChanged)
    Q_PROPERTY(QString scanProgress READ scanProgress NOTIFY changed)
    Q_PROPERTY(QString scanSummary READ scanSummary NOTIFY changed)
    Q_PROPERTY(int minDurationSeconds READ minDurationSeconds NOTIFY changed)
    Q_PROPERTY(QVariantList filterEntries READ filterEntries NOTIFY changed)
    Q_PROPERTY(int filterIndex READ filterIndex NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY changed)  // -1: unknown
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY changed)
    Q_PROPERTY(QString panelSubtitle READ panelSubtitle NOTIFY changed)
    Q_PROPERTY(QString mainScanLabel READ mainScanLabel NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QString trackCountText READ trackCountText NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(int badgeRevision READ badgeRevision NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

public:
    static constexpr int customChoice = -999;
    static constexpr int currentCustom = -1;

    explicit LocalMusicSectionModel(QObject *parent = nullptr);
    ~LocalMusicSectionModel() override;

    LibraryTrackListModel *rows() { return &_rows; }
    int count() const { return _rows.count(); }
    bool hasFolders() const;
    QVariantList folders() const;
    bool isScanning() const;
    QString scanProgress() const;
    QString scanSummary() const;
    int minDurationSeconds() const;
    QVariantList filterEntries() const;
    int filterIndex() const;
    bool uploading() const;
    double uploadProgress() const;
    QString uploadText() const;
    QString panelSubtitle() const;
    QString mainScanLabel() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString trackCountText() const;
    bool searching() const { return !_search.isEmpty(); }
    int badgeRevision() const { return _badgeRevision; }

    // The page's search text and sort ("title", "artist", "album",
    // "created"; "ascending"/"descending").
    Q_INVOKABLE void setQuery(const QString &searchText, const QString &sortField, const QString &sortDirection);

    // The cover of a local file (embedded, or an image beside it) through
    // the shared artwork images; the placeholder shows while there is none.
    bool flatCards() const { return _flatCards; }
    Q_INVOKABLE QString artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const;
    Q_INVOKABLE bool isScraped(const QString &trackId) const;
    Q_INVOKABLE bool isUploaded(const QString &trackId) const;

    // Folders configured: a folder scan; otherwise a device scan with the
    // stored minimum.
    Q_INVOKABLE void runMainScan();
    Q_INVOKABLE void scanFolders();
    Q_INVOKABLE void scanWholeDevice();
    Q_INVOKABLE void addFolder();
    Q_INVOKABLE void removeFolder(const QString &path);
    Q_INVOKABLE void clearSummary();
    // A value of filterEntries; customChoice asks the view for the dialog.
    Q_INVOKABLE void chooseFilter(int value);
    // The dialog's text: false (the dialog stays open) unless it is a whole
    // number of 0 or more.
    Q_INVOKABLE bool applyCustomMinimum(const QString &text);
    Q_INVOKABLE QString customDialogInitialText() const;

    Q_INVOKABLE void playAll();
    Q_INVOKABLE void playRow(int index);
    Q_INVOKABLE void uploadOne(const QString &trackId);
    // Ask first: the view shows the confirmation and calls the start function.
    Q_INVOKABLE void requestUploadAll();
    Q_INVOKABLE void startUploadAll();
    Q_INVOKABLE void requestBatchScrape();
    Q_INVOKABLE void startBatchScrape();
    // The per-track menu choices ("playNext", "addToQueue", "favorite",
    // "lyrics", "information", "scrape", "upload", ...).
    // The shared track menu of a row: server-only entries (hide, edit,
    // send to a speaker) are disabled, upload is offered.
    Q_INVOKABLE QVariantList menuEntries(const QString &trackId) const;
    Q_INVOKABLE void triggerMenuAction(const QString &trackId, const QString &action);

    const QList<Track> &shownTracks() const { return _rows.tracks(); }

    // Selection mode: a long press selects one row; then a tap or the check
    // box toggles a row. The batch actions take the selected rows in the
    // list's order and leave selection mode (the upload as it starts, the
    // others once done; a dismissed playlist sheet keeps it).
    bool selectionMode() const { return _selectionMode; }
    int selectedCount() const { return int(_selected.size()); }
    Q_INVOKABLE bool isSelected(const QString &trackId) const { return _selected.contains(trackId); }
    Q_INVOKABLE void enterSelection(const QString &trackId);
    Q_INVOKABLE void toggleSelection(const QString &trackId);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void exitSelection();
    Q_INVOKABLE void batchAddToQueue();
    Q_INVOKABLE void batchAddToPlaylist();
    Q_INVOKABLE void batchAddToFavorites();
    Q_INVOKABLE void batchUploadToNas();

Q_SIGNALS:
    void flatCardsChanged();
    void changed();
    // tone: "info", "success", "error", "warning".
    void messageRequested(const QString &text, const QString &tone, int durationMs);
    // The same, shown after the messages already shown or waiting.
    void messageQueued(const QString &text, const QString &tone, int durationMs);
    void confirmRequested(const QString &kind, const QString &title, const QString &text, const QString &acceptLabel);
    void customDurationRequested(const QString &initialText);
    void routeRequested(const QString &path);
    void selectionChanged();
    // The view shows the playlist sheet / name dialog and answers the request.
    void playlistPickerRequested(moravine::PlaylistPickerRequest *request);
    void playlistNameRequested(moravine::PlaylistNameRequest *request);

private:
    std::shared_ptr<LocalMusicController> _controller() const;
    void _sync();
    std::optional<Track> _shown(const QString &trackId) const;
    QList<Track> _uploadCandidates() const;
    QList<Track> _scrapeCandidates() const;
    static QCoro::Task<void> _rescan(QPointer<LocalMusicSectionModel> self, int seconds);
    static QCoro::Task<void> _uploadOne(QPointer<LocalMusicSectionModel> self, Track track);
    static QCoro::Task<void> _uploadBatch(QPointer<LocalMusicSectionModel> self, QList<Track> tracks,
                                          QString startKey, QString doneKey, bool queued);
    static QCoro::Task<void> _scrapeAll(QPointer<LocalMusicSectionModel> self, QList<Track> tracks);
    static QCoro::Task<void> _addFolder(QPointer<LocalMusicSectionModel> self);
    static QCoro::Task<void> _runBatch(QPointer<LocalMusicSectionModel> self, TrackSelectionBatch kind);
    QList<Track> _selectedTracks() const;
    void _setSelection(bool mode, QSet<QString> selected);

    LibraryTrackListModel _rows;
    QString _search;
    QString _sortField = QStringLiteral("title");
    QString _sortDirection = QStringLiteral("ascending");
    int _badgeRevision = 0;
    QPointer<TrackWorkflow> _workflow;
    ProviderSubscription _subscription;
    ProviderSubscription _layoutStyleSubscription;
    bool _flatCards = false;
    QList<Track> _pendingBatch;
    bool _selectionMode = false;
    QSet<QString> _selected;
};

}  // namespace moravine
