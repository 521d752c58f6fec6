#pragma once
// AccountSettingsPageModel: the account page (/settings/account): the
// signed-in account, the accounts saved on this device grouped by server
// (switch, remove), the server's addresses and connection type, the
// libraries the account may use, the hidden-track count, the password change
// for administrators and the sign-out.
//
// Owned by its QML page: asynchronous steps hold a QPointer; messages and
// navigation happen only while the page is shown.

#include "core/providers/provider_container.h"
#include "features/auth/domain/auth_session.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace moravine {

class AuthController;
class ServerConfigController;

class AccountSettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(QString username READ username NOTIFY changed)
    // Role and status, the non-empty ones joined by " · ".
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY changed)
    // "loading", "data" or "error".
    Q_PROPERTY(QString savedStatus READ savedStatus NOTIFY changed)
    Q_PROPERTY(QString savedErrorText READ savedErrorText NOTIFY changed)
    // [{server, address, current, accounts: [{index, username, subtitle, current}]}]
    Q_PROPERTY(QVariantList savedGroups READ savedGroups NOTIFY changed)
    Q_PROPERTY(QVariantMap server READ server NOTIFY changed)
    Q_PROPERTY(QStringList musicLibraries READ musicLibraries NOTIFY changed)
    Q_PROPERTY(QStringList audiobookLibraries READ audiobookLibraries NOTIFY changed)
    Q_PROPERTY(QString hiddenSubtitle READ hiddenSubtitle NOTIFY changed)
    Q_PROPERTY(bool canChangePassword READ canChangePassword NOTIFY changed)

public:
    explicit AccountSettingsPageModel(QObject *parent = nullptr);
    ~AccountSettingsPageModel() override;

    bool hasSession() const;
    QString username() const;
    QString accountSubtitle() const;
    QString savedStatus() const;
    QString savedErrorText() const;
    QVariantList savedGroups() const;
    QVariantMap server() const;
    QStringList musicLibraries() const;
    QStringList audiobookLibraries() const;
    QString hiddenSubtitle() const;
    bool canChangePassword() const;

    // The relay label and the id for a relay address, else the address as it stands.
    static QString formatSavedServerAddress(const QString &baseUrl);

    Q_INVOKABLE void logout();
    Q_INVOKABLE void loginOtherAccount();
    // `index` is the account's place in the saved list.
    Q_INVOKABLE void switchAccount(int index);
    Q_INVOKABLE void removeSavedAccount(int index);
    // The address dialog's prefills: {internal, external, externalLabel}.
    Q_INVOKABLE QVariantMap addressPrefill() const;
    Q_INVOKABLE void saveServerAddresses(const QString &internalAddress, const QString &externalAddress);
    Q_INVOKABLE void refreshConnection();
    Q_INVOKABLE void changePassword(const QString &password);
    // Confirmation text of removing a saved account.
    Q_INVOKABLE QString removeQuestion(int index) const;

Q_SIGNALS:
    void changed();
    void message(const QString &text, int durationMs);

private:
    std::optional<AuthSession> _session() const;
    void _invalidateAfterSwitch();
    static QCoro::Task<void> _switch(QPointer<AccountSettingsPageModel> self, AuthSession session);
    static QCoro::Task<void> _remove(QPointer<AccountSettingsPageModel> self, AuthSession session);
    static QCoro::Task<void> _addresses(QPointer<AccountSettingsPageModel> self, std::optional<QString> internal,
                                        std::optional<QString> external);
    static QCoro::Task<void> _refresh(QPointer<AccountSettingsPageModel> self);
    static QCoro::Task<void> _password(QPointer<AccountSettingsPageModel> self, QString userId, QString password);
    static QCoro::Task<void> _logout(QPointer<AccountSettingsPageModel> self, bool other);

    std::shared_ptr<AuthController> _auth;
    std::shared_ptr<ServerConfigController> _config;
    std::shared_ptr<TracksAsyncValue<QList<AuthSession>>> _savedHolder;
    std::shared_ptr<TracksAsyncValue<QList<Track>>> _hiddenHolder;
    std::optional<QList<AuthSession>> _saved;
    std::exception_ptr _savedError;
    std::optional<int> _hiddenCount;
    bool _hiddenFailed = false;
    std::vector<ProviderSubscription> _subscriptions;
};

}  // namespace moravine
