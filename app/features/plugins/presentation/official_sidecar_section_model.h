#pragma once
// OfficialSidecarSectionModel: the official sidecar block of the plug-in
// centre. One card per sidecar of sidecarSnapshotProvider, each with its
// own busy / error / checking / exporting state (kept by sidecar id), and
// the card actions: install, start, stop, restart, uninstall, upgrade, the
// fixed port, a package upload (one .gz or .tgz file, streamed from disk),
// the log export through the save dialog and the web panel in the system
// browser.
//
// The cards are a list model keyed by sidecar id: a new list from the
// server updates the rows in place, so what a card's view holds of its own
// (an open port editor with the typed port, an expanded log) survives the
// poll and every other change.
//
// The panel address carries the session token as the server requires it;
// it goes to the browser and nowhere else (logs get the redacted form).
//
// Owned by its QML section.

#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "features/plugins/domain/sidecar_models.h"

#include <QAbstractListModel>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// One file type of a file dialog: its label and extensions without dots.
struct SidecarFileType {
    QString label;
    QStringList extensions;
};

// The desktop services the section uses; tests replace them.
struct SidecarDesktop {
    // One file of the type (the package: .gz, .tgz); none when the user cancelled.
    std::function<QCoro::Task<std::optional<QString>>(SidecarFileType type)> chooseArchive;
    // Where to save a file of the type, suggesting `name`; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString name, SidecarFileType type)> chooseLogTarget;
    // Opens the address in the system browser; whether that worked.
    std::function<bool(const QUrl &)> openUrl;
};

extern const Provider<SidecarDesktop> sidecarDesktopProvider;

// The cards, one row per sidecar in the server's order; the role "sidecar"
// holds the card's values. Rows are matched by id: a changed card is
// updated in place, a new one inserted, a gone one removed.
class SidecarCardList : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { sidecarRole = Qt::UserRole + 1, idRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const QList<QVariantMap> &cards);
    const QList<QVariantMap> &cards() const { return _cards; }

private:
    QList<QVariantMap> _cards;
};

class OfficialSidecarSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *cards READ cardList CONSTANT)
    // The first load failed and there is no list yet: its failure's text.
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
public:
    explicit OfficialSidecarSectionModel(QObject *parent = nullptr);
    ~OfficialSidecarSectionModel() override;

    bool hasSnapshot() const;
    SidecarCardList *cardList() { return &_cardList; }
    // The cards as the list model holds them.
    QVariantList cards() const;
    QString loadError() const;
    bool loading() const;
    QString subtitle() const;

    // Loads the list again (after a failed first load).
    Q_INVOKABLE void retry();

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

private:
    struct CardState {
        bool busy = false;
        QString error;
        bool checking = false;
        bool exporting = false;
    };
    QVariantMap _card(const SidecarState &state) const;
    void _follow();
    void _syncCards();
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
    SidecarCardList _cardList;
    ProviderSubscription _subscription;
    QMetaObject::Connection _connection;
};

}  // namespace moravine
