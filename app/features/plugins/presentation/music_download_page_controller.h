#pragma once
// MusicDownloadPageController: the music download search (/plugins/downloads).
// Opening the page loads the server's download sources and jobs at once;
// the user searches all enabled sources or one, picks a quality of a hit
// and queues it; jobs are cancelled or removed from their card. Nothing
// polls: the job list changes on refreshes only.
//
// Covers of hits live on the sources' own hosts: they go through the
// artwork cache, whose requests carry the session only to this server, so
// no token ever reaches those hosts.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when
// the page has gone.

#include "features/plugins/domain/music_download_models.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>

#include <qcoro/qcorotask.h>

namespace moravine {

class MusicDownloadPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QVariantList providers READ providers NOTIFY changed)
    Q_PROPERTY(QString selectedProvider READ selectedProvider WRITE setSelectedProvider NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(QVariantList jobs READ jobs NOTIFY changed)
    Q_PROPERTY(bool hasProviders READ hasProviders NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    explicit MusicDownloadPageController(QObject *parent = nullptr);

    bool loading() const { return _loading; }
    bool searching() const { return _searching > 0; }
    // "All enabled sources" (id "") and the sources.
    QVariantList providers() const;
    QString selectedProvider() const { return _selectedProvider; }
    void setSelectedProvider(const QString &id);
    QVariantList results() const;
    QVariantList jobs() const;
    bool hasProviders() const { return !_providers.isEmpty(); }
    QString errorText() const;
    const QList<MusicDownloadJob> &jobList() const { return _jobs; }
    const QList<MusicDownloadTrack> &resultList() const { return _results; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void search(const QString &query);
    // The hit's qualities for the sheet; an empty list has already said so.
    // The sheet is about that hit: it is kept, so a search that ends while
    // the sheet is open does not change what a quality queues.
    Q_INVOKABLE QVariantList qualitiesOf(int resultIndex);
    // Queues the sheet's hit in its quality of that place.
    Q_INVOKABLE void download(int qualityIndex);
    Q_INVOKABLE void cancel(const QString &jobId);
    Q_INVOKABLE void remove(const QString &jobId);

    static QString jobStatusLine(const MusicDownloadJob &job);
    static QString hitDetail(const MusicDownloadTrack &hit);

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text);

private:
    static QCoro::Task<void> _refreshTask(QPointer<MusicDownloadPageController> self);
    static QCoro::Task<void> _searchTask(QPointer<MusicDownloadPageController> self, QString query,
                                         std::optional<QString> provider);
    static QCoro::Task<void> _enqueueTask(QPointer<MusicDownloadPageController> self, MusicDownloadTrack hit,
                                          MusicDownloadQuality quality);
    static QCoro::Task<void> _jobTask(QPointer<MusicDownloadPageController> self, QString jobId, bool cancel);

    bool _loading = true;
    int _searching = 0;
    QList<MusicDownloadProvider> _providers;
    QString _selectedProvider;
    QList<MusicDownloadTrack> _results;
    std::optional<MusicDownloadTrack> _sheetHit;  // the hit the quality sheet shows
    QList<MusicDownloadJob> _jobs;
    std::exception_ptr _error;
};

}  // namespace moravine
