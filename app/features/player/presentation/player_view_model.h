#pragma once
// Player: the music player as the mini player views read it, for QML.
//
//   import Moravine
//   Text { text: Player.title }                  // summary: changes with the track and flags
//   Rectangle { width: parent.width * Player.progress }   // progress: every position report
//   ListView { model: Player.queueRows }          // queue: a list model (queue_rows_model.h)
//   onClicked: Player.togglePlay()
//
// Four groups, each with its own change signal so that a position report
// touches only the progress strip: summary (track identity, busy, playing,
// the two skip abilities), progress (position, duration, loading), info
// (the chips' inputs) and queue. A group's signal fires only when one of its
// values differs. The queue's rows are built only for the rows a view
// shows, and only when the queue, its tracks, the current row or the play
// state change: a position report never walks the queue.
//
// The view model follows playerControllerProvider (a rebuilt player is
// picked up); tests may give it a controller instead. Every action is one
// call on PlayerController; failures are logged and never reach the view.

#include "features/player/application/player_controller.h"
#include "features/player/presentation/player_cover.h"
#include "features/player/presentation/queue_rows_model.h"

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace moravine {

class PlayerViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Player)
    QML_SINGLETON

    // summary
    Q_PROPERTY(bool hasTrack READ hasTrack NOTIFY summaryChanged)
    Q_PROPERTY(QString trackId READ trackId NOTIFY summaryChanged)
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY summaryChanged)
    Q_PROPERTY(QString artworkUrl READ artworkUrl NOTIFY summaryChanged)
    Q_PROPERTY(QString trackExtension READ trackExtension NOTIFY summaryChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY summaryChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY summaryChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY summaryChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY summaryChanged)
    Q_PROPERTY(int summaryRevision READ summaryRevision NOTIFY summaryChanged)
    // progress
    Q_PROPERTY(double positionMs READ positionMs NOTIFY progressChanged)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progressLoading READ progressLoading NOTIFY progressChanged)
    // info
    Q_PROPERTY(QStringList chipTexts READ chipTexts NOTIFY infoChanged)
    // The XiaoAi speaker chip while auto-push to the speaker is on, else
    // empty; shown first and highlighted where the chips show it.
    Q_PROPERTY(QString speakerChipText READ speakerChipText NOTIFY infoChanged)
    Q_PROPERTY(bool isTranscoding READ isTranscoding NOTIFY infoChanged)
    // queue
    Q_PROPERTY(QAbstractItemModel *queueRows READ queueRowsModel CONSTANT)
    Q_PROPERTY(int queueCount READ queueCount NOTIFY queueChanged)
    Q_PROPERTY(int currentQueueIndex READ currentQueueIndex NOTIFY queueChanged)

public:
    explicit PlayerViewModel(QObject *parent = nullptr);
    // Follows `player` instead of the provider.
    explicit PlayerViewModel(std::shared_ptr<PlayerController> player, QObject *parent = nullptr);
    ~PlayerViewModel() override;

    bool hasTrack() const { return _summary.hasTrack; }
    QString trackId() const { return _summary.trackId; }
    QString title() const { return _summary.title; }
    QString artist() const { return _summary.artist; }
    QString artworkUrl() const { return _summary.artworkUrl; }
    QString trackExtension() const { return _summary.extension; }
    bool busy() const { return _summary.busy; }
    bool playing() const { return _summary.playing; }
    bool canGoBack() const { return _summary.canGoBack; }
    bool canGoForward() const { return _summary.canGoForward; }
    int summaryRevision() const { return _summaryRevision; }

    double positionMs() const { return double(_progress.position); }
    double durationMs() const { return double(_progress.duration); }
    double progress() const;
    bool progressLoading() const { return _progress.loading; }

    QStringList chipTexts() const { return _chips; }
    QString speakerChipText() const { return _speakerChip; }
    bool isTranscoding() const { return _transcoding; }

    QueueRowsModel *queueRowsModel() const { return _queueRows; }
    // Row `position` of the queue as the panel's delegate reads it.
    QVariantMap queueRow(int position) const { return _queueRows->row(position); }
    int queueCount() const { return _queueRows->rowCount(); }
    int currentQueueIndex() const { return _queueRows->currentRow(); }

    std::shared_ptr<PlayerController> player() const { return _player; }

    // The queue position of the current track: currentIndex when it holds the
    // current track's id, else the first position of that id; -1 for none.
    static int currentQueueIndexOf(const PlaybackState &state);
    // What removing queue row `index` asks of the player: clear the queue
    // (no id left), or set these ids with this initial track.
    struct QueueRemoval {
        bool clear = false;
        QStringList ids;
        QString initialTrackId;
        bool autoplay = false;
    };
    static QueueRemoval queueRemovalFor(const PlaybackState &state, int index);

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    // Pause while the summary says playing, else play.
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void selectQueueIndex(int index);
    Q_INVOKABLE void hydrateQueueRange(int index);
    // Only when the two differ.
    Q_INVOKABLE void moveQueueItem(int oldIndex, int newIndex);
    Q_INVOKABLE void removeFromQueue(int index);
    Q_INVOKABLE void clearQueue();
    Q_INVOKABLE QString artworkVariant(const QString &url, int size) const;
    Q_INVOKABLE QString artworkFor(const QString &trackId) const;

    // The running operations (tests wait for them).
    int pendingOperations() const { return _pending; }

Q_SIGNALS:
    void summaryChanged();
    void progressChanged();
    void infoChanged();
    void queueChanged();

private:
    struct Summary {
        bool hasTrack = false;
        QString trackId, title, artist, artworkUrl, extension;
        bool busy = false, playing = false, canGoBack = false, canGoForward = false;
        bool operator==(const Summary &) const = default;
    };
    struct Progress {
        qint64 position = 0, duration = 0;
        bool loading = false;
        bool operator==(const Progress &) const = default;
    };

    // What the summary's texts and the chips are made of.
    struct SummaryInputs {
        bool hasTrack = false;
        QString id, title;
        std::optional<QString> artist, artworkUrl, extension;
        QString keptCover, baseUrl;
        std::optional<QString> token;
        bool operator==(const SummaryInputs &) const = default;
    };
    struct ChipInputs {
        std::optional<QString> audioFormat;
        std::optional<int> sampleRateHz;
        std::optional<double> bitrateKbps;
        bool isTranscoding = false;
        bool hasBuffer = false;
        qint64 bufferSeconds = 0;
        bool xiaoAiActive = false;
        std::optional<QString> xiaoAiDeviceName;
        bool operator==(const ChipInputs &) const = default;
    };

    void attach(std::shared_ptr<PlayerController> player);
    void refresh();
    SummaryInputs summaryInputsOf(const PlaybackState &state) const;
    ChipInputs chipInputsOf(const PlaybackState &state) const;
    void followSpeaker();
    QString serverBaseUrl() const;
    void run(const char *action, std::function<QCoro::Task<void>(std::shared_ptr<PlayerController>)> operation);
    static QCoro::Task<void> runGuarded(QPointer<PlayerViewModel> self, QString action,
                                        std::shared_ptr<PlayerController> player,
                                        std::function<QCoro::Task<void>(std::shared_ptr<PlayerController>)> operation);

    bool _followsProvider = true;
    std::shared_ptr<PlayerController> _player;
    QMetaObject::Connection _stateConnection;
    ProviderSubscription _playerSubscription;
    Summary _summary;
    std::optional<SummaryInputs> _summaryInputs;
    KeptCover _keptCover;
    std::optional<ChipInputs> _chipInputs;
    int _summaryRevision = 0;
    Progress _progress;
    QStringList _chips;
    QString _speakerChip;
    bool _transcoding = false;
    QMetaObject::Connection _speakerConnection;
    ProviderSubscription _speakerSubscription;
    QueueRowsModel *_queueRows = nullptr;
    int _pending = 0;
};

}  // namespace moravine
