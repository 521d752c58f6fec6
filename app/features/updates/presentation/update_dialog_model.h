#pragma once
// The state behind the update dialog: its phase, the check's result, the
// download's progress and result, the error shown and whether the package
// is being opened.
//
// checking -> available / upToDate (check done) or failed (check failed);
// available -> downloading -> ready or failed; failed -> checking (retry).
// The model owns the one download it starts; destroying the model (closing
// the dialog) cancels it, so a later dialog never writes the same files at
// the same time. Installing checks the file's SHA-256 once more right before
// it is handed to the system, and a package without a 64-character checksum
// is never handed over.

#include "features/updates/data/update_downloader.h"
#include "features/updates/domain/update_models.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class UpdateDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showUpdateDialog")
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString packageVersion READ packageVersion NOTIFY changed)
    Q_PROPERTY(QString packageName READ packageName NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QStringList highlights READ highlights NOTIFY changed)
    Q_PROPERTY(bool checkable READ isCheckable NOTIFY changed)
    Q_PROPERTY(bool hasFraction READ hasFraction NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool opening READ isOpening NOTIFY changed)

public:
    enum class Phase { checking, upToDate, available, downloading, ready, failed };

    using Checker = std::function<QCoro::Task<UpdateCheckResult>()>;
    using DownloaderFactory = std::function<std::shared_ptr<UpdateDownloader>()>;
    using UrlOpener = std::function<bool(const QUrl &)>;
    using Step = std::function<QCoro::Task<void>()>;

    struct Dependencies {
        Checker check;
        DownloaderFactory makeDownloader;
        UrlOpener openUrl;
        std::function<QCoro::Task<void>(QString)> skipVersion;
        std::function<QCoro::Task<void>(bool)> setAutoCheck;
        QUrl downloadPageFallback;
    };

    explicit UpdateDialogModel(Dependencies dependencies, QObject *parent = nullptr);
    ~UpdateDialogModel() override;

    // With a result, shows it (no network); without one, runs the check.
    void start(std::optional<UpdateCheckResult> prefetched);

    Phase phase() const { return _phase; }
    QString phaseName() const;
    QString currentVersion() const { return QString::fromLatin1(runningAppVersion); }
    const std::optional<UpdateCheckResult> &result() const { return _result; }
    const std::optional<UpdateDownloadResult> &downloadResult() const { return _downloadResult; }
    QString packageVersion() const;
    QString packageName() const;
    QString sizeText() const;
    QStringList highlights() const;
    bool isCheckable() const;
    bool hasFraction() const;
    double fraction() const;
    QString progressText() const;
    QString error() const { return _error; }
    bool isOpening() const { return _opening; }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void download();
    Q_INVOKABLE void install();
    Q_INVOKABLE void ignoreThisVersion();
    Q_INVOKABLE void ignoreAllUpdates();
    Q_INVOKABLE void openDownloadPage();
    Q_INVOKABLE void openNotes();

    // "1023 B", "1 KB", "1.0 MB", "15.2 MB".
    static QString formatSize(qint64 bytes);

Q_SIGNALS:
    void changed();
    // The dialog should close; `message` is shown afterwards when not empty.
    void closeRequested(const QString &message);
    // A short message while the dialog stays open (a page that cannot open).
    void messageRequested(const QString &message);

private:
    static QCoro::Task<void> _check(QPointer<UpdateDialogModel> self);
    static QCoro::Task<void> _download(QPointer<UpdateDialogModel> self);
    static QCoro::Task<void> _install(QPointer<UpdateDialogModel> self);
    static QCoro::Task<bool> _store(QPointer<UpdateDialogModel> self, Step step);
    static QCoro::Task<void> _ignoreThisVersion(QPointer<UpdateDialogModel> self);
    static QCoro::Task<void> _ignoreAllUpdates(QPointer<UpdateDialogModel> self);
    void _showResult(UpdateCheckResult result);
    void _open(const QUrl &url);

    Dependencies _deps;
    Phase _phase = Phase::checking;
    std::optional<UpdateCheckResult> _result;
    std::optional<UpdateDownloadResult> _downloadResult;
    std::optional<UpdateDownloadProgress> _progress;
    QString _error;
    bool _opening = false;
    bool _storing = false;
    std::shared_ptr<UpdateDownloader> _downloader;
};

// The dependencies of a dialog in the running app: the real check, a new
// downloader per download, the desktop's URL handler and the preferences.
UpdateDialogModel::Dependencies defaultUpdateDialogDependencies();

}  // namespace moravine
