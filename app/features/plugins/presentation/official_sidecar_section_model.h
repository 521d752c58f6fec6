#pragma once
// OfficialSidecarSectionModel: the official sidecar block of the plug-in
// centre. One card per sidecar of sidecarSnapshotProvider, each with its
// own busy / error / checking / exporting state (kept by sidecar id), and
// the card actions: install, start, stop, restart, uninstall, upgrade, the
// fixed port, a package upload (one .gz or .tgz), the log export through
// the save dialog and the web panel in the system browser.
//
// While the model is active (its section on screen) it holds a watch()
// token of the snapshot holder, so the list is polled while a sidecar
// downloads or starts and this section is shown, and not otherwise.
//
// The panel address carries the session token as the server requires it;
// it goes to the browser and nowhere else (logs get the redacted form).
//
// Owned by its QML section.

#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "features/plugins/domain/sidecar_models.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// The desktop services the section uses; tests replace them.
struct SidecarDesktop {
    // One package file (.gz, .tgz); none when the user cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseArchive;
    // Where to save a log file, suggesting `name`; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString name)> chooseLogTarget;
    // Opens the address in the system browser; whether that worked.
    std::function<bool(const QUrl &)> openUrl;
};

extern const Provider<SidecarDesktop> sidecarDesktopProvider;

class OfficialSidecarSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    // The section is on screen: only then is the list polled.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit OfficialSidecarSectionModel(QObject *parent = nullptr);
    ~OfficialSidecarSectionModel() override;

    bool hasSnapshot() const;
    QVariantList cards() const;
    QString subtitle() const;
    bool active() const { return _active; }
    void setActive(bool active);

    // "download", "start", "stop" (a restart is "start" on a running one).
    Q_INVOKABLE void run(const QString &id, const QString &action);
    // After the page's confirmation.
    Q_INVOKABLE void uninstall(const QString &id) { run(id, QStringLiteral("uninstall")); }
    Q_INVOKABLE void upgrade(const QString &id);
    Q_INVOKABLE void checkUpdates(const QString &id);
    // The port field's text; false (nothing sent) when it is no port:
    // blank means 0 (the server chooses), else 0..65535.
    Q_INVOKABLE bool savePort(const QString &id, const QString &text);
    Q_INVOKABLE void uploadArchive(const QString &id);
    Q_INVOKABLE void exportLogs(const QString &id);
    Q_INVOKABLE void openPanel(const QString &id);

    // "0 B", "1.5 KB", "5120.0 GB".
    static QString byteText(qint64 bytes);
    static std::optional<int> parsePort(const QString &text);

Q_SIGNALS:
    void changed();
    void activeChanged();

private:
    struct CardState {
        bool busy = false;
        QString error;
        bool checking = false;
        bool exporting = false;
    };
    QVariantMap _card(const SidecarState &state) const;
    void _follow();
    void _setError(const QString &id, const QString &text);
    // An action on a card: `flag` is up while it runs, with the card's error
    // cleared; at the end it goes down and the card shows `error` (where
    // `ErrorShown::onFailure`, only a failure replaces the card's text).
    enum class ErrorShown { always, onFailure };
    void _beginStep(const QString &id, bool CardState::*flag);
    void _endStep(const QString &id, bool CardState::*flag, const QString &error, ErrorShown shown);


    static QCoro::Task<void> _runTask(QPointer<OfficialSidecarSectionModel> self, QString id, SidecarAction action);
    static QCoro::Task<void> _simpleTask(QPointer<OfficialSidecarSectionModel> self, QString id,
                                         std::function<QCoro::Task<void>()> call);
    static QCoro::Task<void> _checkTask(QPointer<OfficialSidecarSectionModel> self, QString id);
    static QCoro::Task<void> _uploadTask(QPointer<OfficialSidecarSectionModel> self, QString id);
    static QCoro::Task<void> _exportTask(QPointer<OfficialSidecarSectionModel> self, QString id);
    static QCoro::Task<void> _panelTask(QPointer<OfficialSidecarSectionModel> self, QString id);

    QHash<QString, CardState> _cards;
    bool _active = true;
    std::shared_ptr<void> _watch;
    ProviderSubscription _subscription;
    QMetaObject::Connection _connection;
};

}  // namespace moravine
