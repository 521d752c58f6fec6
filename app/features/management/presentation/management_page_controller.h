#pragma once
// ManagementPageController: the state of the management page (/management):
// the scanner's status and the watcher as the server last reported them
// (kept on screen while a reload runs), the first-run setup guide, the two
// scans this page starts, the watcher switch and the result of the last
// scan started here.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when
// the page has gone (nothing of a closed page is changed or shown).

#include "core/providers/provider_container.h"
#include "features/management/domain/library_admin_models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "core/widgets/keyed_row_model.h"
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

template <typename T>
class TracksAsyncValue;

// The text of a failure as ApiError with its localised message; 404 and
// 405 (and 409 when given) have texts of their own.
QString managementErrorText(std::exception_ptr failure, const QString &notOfferedKey, const QString &failedKey,
                            const QString &conflictKey = QString());

class ManagementPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Status.
    Q_PROPERTY(bool statusLoading READ statusLoading NOTIFY changed)
    Q_PROPERTY(bool statusReloading READ statusReloading NOTIFY changed)
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY changed)
    Q_PROPERTY(QString statusError READ statusError NOTIFY changed)
    Q_PROPERTY(int statusLibraryCount READ statusLibraryCount NOTIFY changed)
    Q_PROPERTY(int statusTrackCount READ statusTrackCount NOTIFY changed)
    Q_PROPERTY(QString statusDirectory READ statusDirectory NOTIFY changed)
    Q_PROPERTY(QVariantList statusLibraries READ statusLibraries NOTIFY changed)
    // The same rows, each keyed by its library and changed in place on a
    // reload: an entry the user opened stays open while the status reloads.
    Q_PROPERTY(moravine::KeyedRowModel *statusLibraryModel READ statusLibraryModel CONSTANT)
    Q_PROPERTY(bool serverScanning READ serverScanning NOTIFY changed)
    Q_PROPERTY(QString lastScanText READ lastScanText NOTIFY changed)
    Q_PROPERTY(QString statusLastError READ statusLastError NOTIFY changed)
    // Setup guide.
    Q_PROPERTY(bool guideVisible READ guideVisible NOTIFY changed)
    Q_PROPERTY(QVariantList guideSteps READ guideSteps NOTIFY changed)
    // Watcher.
    Q_PROPERTY(bool watchLoading READ watchLoading NOTIFY changed)
    Q_PROPERTY(bool hasWatch READ hasWatch NOTIFY changed)
    Q_PROPERTY(QString watchError READ watchError NOTIFY changed)
    Q_PROPERTY(bool watchEnabled READ watchEnabled NOTIFY changed)
    Q_PROPERTY(bool watchActive READ watchActive NOTIFY changed)
    Q_PROPERTY(QString watchLastError READ watchLastError NOTIFY changed)
    Q_PROPERTY(bool watchUpdating READ watchUpdating NOTIFY changed)
    Q_PROPERTY(QString watchUpdateError READ watchUpdateError NOTIFY changed)
    // Scans.
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(QString scanMode READ scanMode NOTIFY changed)
    Q_PROPERTY(QString scanError READ scanError NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(int resultTotal READ resultTotal NOTIFY changed)
    Q_PROPERTY(int resultReturned READ resultReturned NOTIFY changed)
    Q_PROPERTY(QString resultTime READ resultTime NOTIFY changed)
public:
    explicit ManagementPageController(QObject *parent = nullptr);
    ~ManagementPageController() override;

    bool statusLoading() const;
    bool statusReloading() const;
    bool hasStatus() const { return _status.has_value(); }
    QString statusError() const;
    int statusLibraryCount() const { return _status ? int(_status->libraries.size()) : 0; }
    int statusTrackCount() const { return _status ? _status->trackCount : 0; }
    QString statusDirectory() const { return _status ? _status->directory : QString(); }
    QVariantList statusLibraries() const;
    KeyedRowModel *statusLibraryModel() { return &_statusLibraryModel; }
    bool serverScanning() const { return _status && _status->scanning; }
    QString lastScanText() const;
    QString statusLastError() const { return _status ? _status->lastError.value_or(QString()) : QString(); }

    bool guideVisible() const;
    QVariantList guideSteps() const;

    bool watchLoading() const;
    bool hasWatch() const { return _watch.has_value(); }
    QString watchError() const;
    bool watchEnabled() const { return _watch && _watch->enabled; }
    bool watchActive() const { return _watch && _watch->active; }
    QString watchLastError() const { return _watch ? _watch->lastError.value_or(QString()) : QString(); }
    bool watchUpdating() const { return _watchUpdating; }
    QString watchUpdateError() const;

    bool scanning() const { return !_scanMode.isEmpty() || serverScanning(); }
    QString scanMode() const { return _scanMode; }
    QString scanError() const;
    bool hasResult() const { return _result.has_value(); }
    int resultTotal() const { return _result ? _result->total : 0; }
    int resultReturned() const { return _result ? int(_result->tracks.size()) : 0; }
    QString resultTime() const { return _result ? formatTime(_result->scannedAt) : QString(); }

    // Local time as the active locale's date with abbreviated month and the
    // 24-hour time.
    static QString formatTime(const QDateTime &time);

    // Reloads the status and the watcher; `refreshFinished` once both have
    // new values (or failed).
    Q_INVOKABLE void refreshStatus();
    // "full" or "incremental".
    Q_INVOKABLE void scan(const QString &mode);
    Q_INVOKABLE void setWatchEnabled(bool enabled);

Q_SIGNALS:
    void changed();
    void refreshFinished();
    void messageRequested(const QString &text);

private:
    void _follow();
    static QCoro::Task<void> _refreshTask(QPointer<ManagementPageController> self);
    static QCoro::Task<void> _scanTask(QPointer<ManagementPageController> self, QString mode);
    static QCoro::Task<void> _watchTask(QPointer<ManagementPageController> self, bool enabled);

    ProviderSubscription _statusSubscription;
    ProviderSubscription _watchSubscription;
    ProviderSubscription _librariesSubscription;
    std::shared_ptr<TracksAsyncValue<LibraryStatus>> _statusHolder;
    std::shared_ptr<TracksAsyncValue<LibraryWatchStatus>> _watchHolder;
    std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> _librariesHolder;
    // The last values read; kept while a reload runs.
    std::optional<LibraryStatus> _status;
    std::optional<LibraryWatchStatus> _watch;
    std::optional<QList<LibrarySummary>> _libraries;

    QString _scanMode;
    std::exception_ptr _scanError;
    std::optional<LibraryScanResult> _result;
    bool _watchUpdating = false;
    std::exception_ptr _watchUpdateError;
    KeyedRowModel _statusLibraryModel;
};

}  // namespace moravine
