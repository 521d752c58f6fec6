#pragma once
// What the downloads page (/downloads) and the per-track download button
// show of the offline downloads, and the actions they run on the
// downloads controller. They store nothing themselves.
//
//   OfflineDownloadsPageModel { id: model; onMessageRequested: (t) => snack.show(t) }
//   Repeater { model: model.tasks; delegate: ... modelData.statusLine ... }

#include "core/providers/provider_container.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/domain/offline_download_task.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace moravine {

// "512 B", "1.5 KB", "3.2 MB", "5.0 GB".
QString formatOfflineBytes(qint64 bytes);
// Whole minutes and two-digit seconds: 3725 -> "62:05".
QString formatOfflineDuration(qint64 seconds);
// "Queued", "Downloading", "Paused", "Download failed", "Downloaded" (in the UI's language).
QString offlineStatusLabel(OfflineDownloadStatus status);
// One task as the page's card shows it.
QVariantMap offlineTaskCard(const OfflineDownloadTask &task);

// The page's cards, one row per task (role "card"). Rows keep their
// delegates while only their content changes, so progress does not rebuild
// the list.
class OfflineDownloadTaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by OfflineDownloadsPageModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(_cards.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "card"}}; }
    int count() const { return int(_cards.size()); }
    void setCards(const QList<QVariantMap> &cards);

Q_SIGNALS:
    void countChanged();

private:
    QList<QVariantMap> _cards;
};

class OfflineDownloadsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY overviewChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY overviewChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY overviewChanged)
    Q_PROPERTY(double quotaBytes READ quotaBytes NOTIFY overviewChanged)
    Q_PROPERTY(double usedBytes READ usedBytes NOTIFY overviewChanged)
    Q_PROPERTY(QString usageText READ usageText NOTIFY overviewChanged)
    Q_PROPERTY(double usageFraction READ usageFraction NOTIFY overviewChanged)
    Q_PROPERTY(double sliderMinimum READ sliderMinimum CONSTANT)
    Q_PROPERTY(double sliderMaximum READ sliderMaximum CONSTANT)
    Q_PROPERTY(double sliderStep READ sliderStep CONSTANT)
    Q_PROPERTY(QString directoryText READ directoryText NOTIFY overviewChanged)
    // Why new downloads cannot be saved in the folder (empty when they can).
    Q_PROPERTY(QString directoryProblem READ directoryProblem NOTIFY overviewChanged)
    Q_PROPERTY(moravine::OfflineDownloadTaskListModel *tasks READ tasks CONSTANT)
    // A former download folder is remembered (its downloads are not shown
    // until they are moved here): the page offers the move.
    Q_PROPERTY(bool canTransfer READ canTransfer NOTIFY transferChanged)
    Q_PROPERTY(bool transferring READ transferring NOTIFY transferChanged)
    // "Move existing downloads", or "Moving <done>/<total>" once a move reported.
    Q_PROPERTY(QString transferLabel READ transferLabel NOTIFY transferChanged)

public:
    explicit OfflineDownloadsPageModel(QObject *parent = nullptr);

    QString status() const;
    QString errorText() const;
    QString directoryProblem() const { return _directoryProblem; }
    bool signedIn() const;
    double quotaBytes() const;
    double usedBytes() const;
    QString usageText() const;
    double usageFraction() const;
    double sliderMinimum() const { return 268'435'456.0; }
    double sliderMaximum() const { return 21'474'836'480.0; }
    double sliderStep() const { return 268'435'456.0; }
    QString directoryText() const;
    OfflineDownloadTaskListModel *tasks() { return &_tasks; }
    bool canTransfer() const { return _canTransfer; }
    bool transferring() const { return _transferring; }
    QString transferLabel() const;

    Q_INVOKABLE QString formatBytes(double bytes) const { return formatOfflineBytes(qint64(bytes)); }
    Q_INVOKABLE void setQuotaBytes(double bytes);
    Q_INVOKABLE void selectDirectory();
    Q_INVOKABLE void pause(const QString &trackId);
    Q_INVOKABLE void resume(const QString &trackId);
    Q_INVOKABLE void deleteTask(const QString &trackId);
    // Plays a completed download.
    Q_INVOKABLE void play(const QString &trackId);
    // Moves the former folder's downloads into the current one and tells
    // how many moved (or why not); one move at a time.
    Q_INVOKABLE void transferDownloads();

Q_SIGNALS:
    void overviewChanged();
    void transferChanged();
    void messageRequested(const QString &text);

private:
    void _sync();

    ProviderSubscription _subscription;
    QString _status = QStringLiteral("loading");
    QString _errorText;
    QString _directoryProblem;
    bool _signedIn = false;
    qint64 _quota = 0;
    qint64 _used = 0;
    QString _directory;
    OfflineDownloadTaskListModel _tasks;
    bool _canTransfer = false;
    bool _transferring = false;
    std::optional<OfflineCacheTransferProgress> _transferProgress;
};

// The download button of one track: its action, glyph, tooltip and progress.
class OfflineDownloadButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY trackIdChanged)
    // The page that shows the track (a TrackLookup): a download keeps the
    // whole track it finds there (artist, album, length, format), which
    // names the file and fills the download's card.
    Q_PROPERTY(QObject *tracks READ tracks WRITE setTracks NOTIFY tracksChanged)
    // "download", "cancel", "pause", "resume" or "none".
    Q_PROPERTY(QString action READ action NOTIFY changed)
    Q_PROPERTY(QString glyph READ glyph NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    // 0..1, or -1 when the total is not known.
    Q_PROPERTY(double progress READ progress NOTIFY changed)

public:
    explicit OfflineDownloadButtonModel(QObject *parent = nullptr);

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);
    QString title() const { return _title; }
    void setTitle(const QString &title);
    QObject *tracks() const { return _tracks; }
    void setTracks(QObject *tracks);
    QString action() const;
    QString glyph() const;
    QString tooltip() const;
    bool isEnabled() const;
    bool downloading() const;
    double progress() const;

    Q_INVOKABLE void trigger();

Q_SIGNALS:
    void trackIdChanged();
    void tracksChanged();
    void changed();
    void messageRequested(const QString &text);

private:
    void _sync();

    QString _trackId;
    QString _title;
    QPointer<QObject> _tracks;
    ProviderSubscription _subscription;
    std::optional<OfflineDownloadTask> _task;
    bool _loading = true;
};

}  // namespace moravine
