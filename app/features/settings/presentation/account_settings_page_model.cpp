/*
 * Feeds the account page from shared providers and runs its account actions. The constructor
 * subscribes to the auth controller, the server configuration, the saved accounts and the hidden
 * tracks; a delivery refreshes the cached members and emits changed(), and the getters compute
 * their values from those members on each read. Actions start static coroutines that test their
 * QPointer before touching the page after a wait. Steps that alter an account or a list invalidate
 * the providers concerned, so fresh data returns through the same subscriptions.
 */
#include "features/settings/presentation/account_settings_page_model.h"

#include "core/config/fnos_relay_domains.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/routing/app_router.h"
#include "core/routing/router_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/data/auth_session_store.h"
#include "features/settings/application/account_providers.h"
#include "features/settings/presentation/hidden_tracks_page_model.h"
#include "l10n/catalog_text.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/tracks_providers.h"
#include "l10n/failure_text.h"
#include "l10n/app_localizations.h"

#include <QUrl>

namespace moravine {

namespace {

// Module tag of the warnings that the actions below write to the diagnostic log.
const QString kAccountSettingsPageModelModule = QStringLiteral("account");

// Follows a provider on two levels: the provider can deliver a new holder, and a holder can change
// its own value later and signal it. `slot` points at the member of the page that keeps the
// current holder, so it must live as long as the subscription. `settled` runs after both kinds of
// change and reads the holder through that member.
template <typename T>
void follow(std::vector<ProviderSubscription> &subs, QObject *context, const Provider<TracksAsyncValue<T>> &provider,
            std::shared_ptr<TracksAsyncValue<T>> *slot, std::function<void()> settled) {
    std::function<void(const std::shared_ptr<TracksAsyncValue<T>> &)> onHolder =
        [context, slot, settled](const std::shared_ptr<TracksAsyncValue<T>> &holder) {
            // The old holder is cut off before the slot is overwritten: the assignment may drop
            // the last reference to it, and a holder kept alive elsewhere would go on calling
            // `settled` for data no longer followed. On the first delivery the slot is still null.
            if (*slot) QObject::disconnect(slot->get(), nullptr, context, nullptr);
            *slot = holder;
            if (holder) QObject::connect(holder.get(), &TracksAsyncNotifier::changed, context, [settled] { settled(); });
            // A holder may arrive with its value already present and then send no signal, so its
            // state is taken over at once.
            settled();
        };
    subs.push_back(ProviderContainer::instance().listen(provider, onHolder, true));
}

// A text search, so scheme, port and path may surround the domain. The leading dot demands a label
// in front: with a domain "d.test", "x.d.test" matches and "d.test" alone does not.
bool containsRelayDomain(const QString &address) {
    const FnosRelayDomains &d = fnosRelayDomains();
    return address.contains(QLatin1Char('.') + d.primary) || address.contains(QLatin1Char('.') + d.secondary);
}

// Turns a blank field into "no address": "   " gives nullopt, "  nas  " gives "nas".
std::optional<QString> optionalAddress(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

}  // namespace

AccountSettingsPageModel::AccountSettingsPageModel(QObject *parent) : QObject(parent) {
    ProviderContainer &container = ProviderContainer::instance();
    std::function<void(const std::shared_ptr<AuthController> &)> onAuth = [this](const std::shared_ptr<AuthController> &a) {
        _auth = a;
        emit changed();
    };
    _subscriptions.push_back(container.listen(authControllerProvider, onAuth, true));
    std::function<void(const std::shared_ptr<ServerConfigController> &)> onConfig =
        [this](const std::shared_ptr<ServerConfigController> &c) {
            _config = c;
            emit changed();
        };
    _subscriptions.push_back(container.listen(serverConfigControllerProvider, onConfig, true));
    // What is on screen stays while a list is read again.
    follow<QList<AuthSession>>(_subscriptions, this, savedAccountsProvider, &_savedHolder, [this] {
        // The value is tested before the error, so a holder that has both counts as loaded. With
        // neither, both branches are skipped and the earlier result stays.
        if (_savedHolder && _savedHolder->value()) {
            _saved = *_savedHolder->value();
            _savedError = nullptr;
        } else if (_savedHolder && _savedHolder->hasError()) {
            // The list has to go when an error is recorded, because savedStatus() looks at _saved
            // first and would still answer "data".
            _saved.reset();
            _savedError = _savedHolder->error();
        }
        emit changed();
    });
    follow<QList<Track>>(_subscriptions, this, hiddenTrackDetailsProvider, &_hiddenHolder, [this] {
        if (_hiddenHolder && _hiddenHolder->value()) {
            // The page shows just the number, so the tracks themselves are not copied here.
            _hiddenCount = int(_hiddenHolder->value()->size());
            _hiddenFailed = false;
        } else if (_hiddenHolder && _hiddenHolder->hasError()) {
            // Cleared for the same reason as the saved list: hiddenSubtitle() prefers a count over
            // the failure flag.
            _hiddenCount.reset();
            _hiddenFailed = true;
        }
        emit changed();
    });
}

AccountSettingsPageModel::~AccountSettingsPageModel() = default;

// Returns a copy, which callers may keep while the controller moves on. Both a controller not yet
// delivered and a controller without state give nullopt, so the getters treat these cases as
// signed out.
std::optional<AuthSession> AccountSettingsPageModel::_session() const {
    if (!_auth || !_auth->state()) return std::nullopt;
    return _auth->state()->session;
}

bool AccountSettingsPageModel::hasSession() const { return _session().has_value(); }
QString AccountSettingsPageModel::username() const { return _session() ? _session()->username : QString(); }

// Collecting the parts before joining avoids a stray separator: role "admin" with an empty status
// gives "admin".
QString AccountSettingsPageModel::accountSubtitle() const {
    const auto s = _session();
    if (!s) return {};
    QStringList parts;
    if (s->role && !s->role->isEmpty()) parts.append(*s->role);
    if (s->status && !s->status->isEmpty()) parts.append(*s->status);
    return parts.join(QStringLiteral(" · "));
}

// The constructor clears one of the two members when it sets the other; with neither set, no read
// has settled yet.
QString AccountSettingsPageModel::savedStatus() const {
    if (_saved) return QStringLiteral("data");
    if (_savedError) return QStringLiteral("error");
    return QStringLiteral("loading");
}

QString AccountSettingsPageModel::savedErrorText() const {
    return _savedError ? catalogText("account.savedLoadFailed") + FailureText::ofAny(_savedError) : QString();
}

// An address without a scheme parses with an empty host and comes back unchanged, as does a host
// that is no relay. For a relay host the id is the first label, in lower case: "Abc123" in front
// of the relay domain is shown as the label followed by "abc123".
QString AccountSettingsPageModel::formatSavedServerAddress(const QString &baseUrl) {
    const QUrl url(baseUrl);
    if (!url.isValid() || url.host().isEmpty()) return baseUrl;
    const QString host = url.host().toLower();
    if (isFnosRelayHost(host)) {
        const QString first = host.section(QLatin1Char('.'), 0, 0);
        if (!first.isEmpty()) return catalogText("account.fnid") + first;
    }
    return baseUrl;
}

// Groups the flat list by server without losing its order. Accounts on servers A, B, A give the
// groups A and B, where A holds the indexes 0 and 2 and B holds 1.
QVariantList AccountSettingsPageModel::savedGroups() const {
    QVariantList groups;
    if (!_saved) return groups;
    const auto current = _session();
    // QHash has no defined order, so the servers are also listed here in the order they first
    // appear.
    QStringList order;
    QHash<QString, QVariantList> accounts;
    for (int i = 0; i < _saved->size(); ++i) {
        const AuthSession &s = _saved->at(i);
        // Must come before the operator[] below, which creates the entry; after it, contains()
        // would be true for every server and `order` would stay empty.
        if (!accounts.contains(s.serverBaseUrl)) order.append(s.serverBaseUrl);
        // The server is compared as well as the name, since the same username can exist on two
        // servers.
        const bool isCurrent = current && s.serverBaseUrl == current->serverBaseUrl && s.username == current->username;
        // `index` is the place in the flat list, not in the group; the page hands it back to
        // switchAccount(), removeSavedAccount() and removeQuestion().
        accounts[s.serverBaseUrl].append(QVariantMap{
            {QStringLiteral("index"), i},
            {QStringLiteral("username"), s.username},
            {QStringLiteral("subtitle"), s.role && !s.role->isEmpty() ? *s.role : catalogText("account.savedSession")},
            {QStringLiteral("current"), isCurrent}});
    }
    for (const QString &server : order)
        groups.append(QVariantMap{{QStringLiteral("server"), server},
                                  {QStringLiteral("address"), formatSavedServerAddress(server)},
                                  {QStringLiteral("current"), current && current->serverBaseUrl == server},
                                  {QStringLiteral("accounts"), accounts.value(server)}});
    return groups;
}

// Builds the map for the server section from one configuration; without a configuration the map is
// empty, so the page must cope with absent keys.
QVariantMap AccountSettingsPageModel::server() const {
    if (!_config || !_config->current()) return {};
    const ServerConfig &c = *_config->current();
    // value_or() replaces an unset address only. One that is set but empty stays empty and ends up
    // as "-" below.
    const QString internal = c.internalBaseUrl.value_or(c.baseUrl);
    const QString external = c.externalBaseUrl.value_or(QString());
    const bool fnos = c.isFnos();
    const bool hasFnid = fnos && c.fnosId && !c.fnosId->isEmpty();
    // Stays empty for a server that is not fnos, as does modeLabel.
    QString mode;
    if (fnos) {
        switch (c.connectionMode()) {
        case FnosConnectionMode::lan: mode = QStringLiteral("lan"); break;
        case FnosConnectionMode::ipv4Direct: mode = QStringLiteral("ipv4Direct"); break;
        case FnosConnectionMode::ipv6Direct: mode = QStringLiteral("ipv6Direct"); break;
        case FnosConnectionMode::relay: mode = QStringLiteral("relay"); break;
        }
    }
    // With a known id, the external row appears only for a non-empty address outside the relay
    // domains, as the id already stands for a relay address. Without an id the row is shown in any
    // case, with the "not set" text when the address is empty.
    return {{QStringLiteral("internal"), internal.isEmpty() ? QStringLiteral("-") : internal},
            {QStringLiteral("external"), external},
            {QStringLiteral("externalShown"), hasFnid ? (!external.isEmpty() && !containsRelayDomain(external)) : true},
            {QStringLiteral("externalText"), external.isEmpty() ? catalogText("account.notSet") : external},
            {QStringLiteral("fnid"), hasFnid ? *c.fnosId : QString()},
            {QStringLiteral("isFnos"), fnos},
            {QStringLiteral("mode"), mode},
            {QStringLiteral("modeLabel"), fnos ? fnosConnectionModeLabel(c.connectionMode()) : QString()}};
}

// Takes every kind other than "audiobook", an empty or unknown one included. It uses the same
// normalisation as audiobookLibraries(), so a library lands in exactly one of the two lists; keep
// both tests in step.
QStringList AccountSettingsPageModel::musicLibraries() const {
    QStringList names;
    if (const auto s = _session())
        for (const AuthLibraryAccess &l : s->libraries)
            if (l.kind.trimmed().toLower() != QLatin1String("audiobook")) names.append(l.name);
    return names;
}

// Case and outer spaces are ignored: " AudioBook " counts.
QStringList AccountSettingsPageModel::audiobookLibraries() const {
    QStringList names;
    if (const auto s = _session())
        for (const AuthLibraryAccess &l : s->libraries)
            if (l.kind.trimmed().toLower() == QLatin1String("audiobook")) names.append(l.name);
    return names;
}

// A known count wins, then a failed read, and what remains is a first read still under way. Zero
// has its own text instead of "0" in the counted one.
QString AccountSettingsPageModel::hiddenSubtitle() const {
    if (_hiddenCount) {
        if (*_hiddenCount == 0) return catalogText("account.hiddenNone");
        return catalogText("account.hiddenCount", {{QStringLiteral("count"), *_hiddenCount}});
    }
    if (_hiddenFailed) return catalogText("account.hiddenOpen");
    return catalogText("account.hiddenLoading");
}

// The role must be exactly "admin". The check for a non-empty userId is part of the contract:
// changePassword() dereferences it on the strength of this result.
bool AccountSettingsPageModel::canChangePassword() const {
    const auto s = _session();
    return s && s->role && *s->role == QLatin1String("admin") && s->userId && !s->userId->isEmpty();
}

// ---- actions -----------------------------------------------------------------------------

void AccountSettingsPageModel::logout() { _logout(QPointer<AccountSettingsPageModel>(this), false); }
void AccountSettingsPageModel::loginOtherAccount() { _logout(QPointer<AccountSettingsPageModel>(this), true); }

// Serves both ways out: `other` selects preparing a second login instead of signing out. Without a
// controller nothing happens, navigation included.
QCoro::Task<void> AccountSettingsPageModel::_logout(QPointer<AccountSettingsPageModel> self, bool other) {
    // The shared_ptr copy keeps the controller alive during the wait, even if the page closes or a
    // new controller is delivered. `self` is still valid here, because a QCoro task runs at once
    // up to its first suspension.
    const auto auth = self->_auth;
    if (!auth) co_return;
    try {
        if (other) {
            auto prepareAccountLogin = auth->prepareAccountLogin();
            co_await std::move(prepareAccountLogin);
        } else {
            auto logout = auth->logout();
            co_await std::move(logout);
        }

    } catch (const std::exception &e) {
        // No co_return here: after a logged failure the user is still taken to the login page.
        DiagLog::warn(kAccountSettingsPageModelModule, other ? QStringLiteral("prepare_login_failed") : QStringLiteral("logout_failed"), {}, e);
    }
    if (self) ProviderContainer::instance().read(routerProvider)->go(QStringLiteral("/auth/login"));
}

// Discards what was read for the previous account. The first two providers are the ones the
// constructor follows, so this page refreshes through them; the others serve track lists
// elsewhere.
void AccountSettingsPageModel::_invalidateAfterSwitch() {
    ProviderContainer &container = ProviderContainer::instance();
    container.invalidate(savedAccountsProvider);
    container.invalidate(hiddenTrackDetailsProvider);
    container.invalidate(hiddenTracksProvider);
    invalidateLibraryTracks(container);
    container.invalidate(paginatedTracksProvider);
}

// The index comes from the page, so one outside the current list is ignored.
void AccountSettingsPageModel::switchAccount(int index) {
    if (!_saved || index < 0 || index >= _saved->size()) return;
    _switch(QPointer<AccountSettingsPageModel>(this), _saved->at(index));
}

// `session` is taken by value and lives in the coroutine frame, so a reload that replaces _saved
// during the wait cannot change or free it.
QCoro::Task<void> AccountSettingsPageModel::_switch(QPointer<AccountSettingsPageModel> self, AuthSession session) {
    const auto auth = self->_auth;
    if (!auth) co_return;
    try {
        auto switchToSavedAccount = auth->switchToSavedAccount(session);
        co_await std::move(switchToSavedAccount);
    } catch (...) {
        // The exception must be fetched inside the handler; outside it, std::current_exception()
        // returns null.
        const QString failure = FailureText::ofAny(std::current_exception());
        if (self) emit self->message(catalogText("account.switchFailed") + failure, 4000);
        co_return;
    }
    if (!self) co_return;
    // Invalidated before navigating, so that the next page does not start from the previous
    // account's lists.
    self->_invalidateAfterSwitch();
    ProviderContainer::instance().read(routerProvider)->go(QStringLiteral("/discover"));
}

// An index outside the list gives an empty text.
QString AccountSettingsPageModel::removeQuestion(int index) const {
    if (!_saved || index < 0 || index >= _saved->size()) return {};
    const AuthSession &s = _saved->at(index);
    return catalogText("account.removeQuestion",
                       {{QStringLiteral("user"), s.username}, {QStringLiteral("server"), s.serverBaseUrl}});
}

void AccountSettingsPageModel::removeSavedAccount(int index) {
    if (!_saved || index < 0 || index >= _saved->size()) return;
    _remove(QPointer<AccountSettingsPageModel>(this), _saved->at(index));
}

QCoro::Task<void> AccountSettingsPageModel::_remove(QPointer<AccountSettingsPageModel> self, AuthSession session) {
    const auto store = ProviderContainer::instance().read(authSessionStoreProvider);
    try {
        auto removeSavedAccount = store->removeSavedAccount(session);
        co_await std::move(removeSavedAccount);
    } catch (...) {
        const QString failure = FailureText::ofAny(std::current_exception());
        if (self) emit self->message(catalogText("account.removeFailed") + failure, 4000);
        co_return;
    }
    // Done even when the page has closed, since the stored accounts have changed and other readers
    // of the provider need the new list. The message below takes the name from the coroutine's own
    // copy.
    ProviderContainer::instance().invalidate(savedAccountsProvider);
    if (self) emit self->message(catalogText("account.removed", {{QStringLiteral("user"), session.username}}), 4000);
}

// Gives the raw addresses for editing, without the "-" and "not set" texts of server().
QVariantMap AccountSettingsPageModel::addressPrefill() const {
    if (!_config || !_config->current()) return {};
    const ServerConfig &c = *_config->current();
    const QString internal = c.internalBaseUrl.value_or(c.baseUrl);
    QString external = c.externalBaseUrl.value_or(QString());
    // A relay address is offered as its short id, the form the field's label names: with the id
    // "abc", the user sees "abc" and not the full relay address.
    if (c.fnosId && !c.fnosId->isEmpty() && containsRelayDomain(external)) external = *c.fnosId;
    return {{QStringLiteral("internal"), internal},
            {QStringLiteral("external"), external},
            {QStringLiteral("externalLabel"),
             c.isFnos() ? catalogText("account.externalOrFnid") : catalogText("account.externalOptional")}};
}

// Either address may be missing, but not both. Internal "  " with external "nas" passes on nullopt
// and "nas"; two blank fields end with the message and nothing is saved.
void AccountSettingsPageModel::saveServerAddresses(const QString &internalAddress, const QString &externalAddress) {
    const auto internal = optionalAddress(internalAddress);
    const auto external = optionalAddress(externalAddress);
    if (!internal && !external) {
        emit message(catalogText("account.keepOneAddress"), 4000);
        return;
    }
    _addresses(QPointer<AccountSettingsPageModel>(this), internal, external);
}

QCoro::Task<void> AccountSettingsPageModel::_addresses(QPointer<AccountSettingsPageModel> self, std::optional<QString> internal,
                                                       std::optional<QString> external) {
    const auto auth = self->_auth;
    if (!auth) co_return;
    try {
        auto configureServerAddresses = auth->configureServerAddresses(internal, external);
        co_await std::move(configureServerAddresses);
    } catch (...) {
        const QString failure = FailureText::ofAny(std::current_exception());
        if (self) emit self->message(catalogText("account.addressesFailed") + failure, 4000);
        co_return;
    }
    // Saved accounts carry their server's address, by which savedGroups() groups them, so they are
    // read again after the change.
    ProviderContainer::instance().invalidate(savedAccountsProvider);
    if (self) emit self->message(catalogText("account.addressesSaved"), 4000);
}

void AccountSettingsPageModel::refreshConnection() { _refresh(QPointer<AccountSettingsPageModel>(this)); }

// The awaited bool says whether the endpoint changed and picks between the two messages. A failure
// is logged and shows no message.
QCoro::Task<void> AccountSettingsPageModel::_refresh(QPointer<AccountSettingsPageModel> self) {
    const auto config = self->_config;
    if (!config) co_return;
    bool changed = false;
    try {
        auto refreshActiveEndpoint = config->refreshActiveEndpoint();
        changed = co_await std::move(refreshActiveEndpoint);
    } catch (const std::exception &e) {
        DiagLog::warn(kAccountSettingsPageModelModule, QStringLiteral("refresh_connection_failed"), {}, e);
        co_return;
    }
    if (self)
        emit self->message(changed ? catalogText("account.connectionUpdated") : catalogText("account.connectionBest"),
                           2000);
}

// Returns silently unless canChangePassword() holds and the password has at least 6 UTF-16 units:
// "abcde" is dropped, "abcdef" is sent.
void AccountSettingsPageModel::changePassword(const QString &password) {
    const auto s = _session();
    if (!canChangePassword() || password.size() < 6) return;
    _password(QPointer<AccountSettingsPageModel>(this), *s->userId, password);
}

// The id and the password are copies owned by the coroutine, as the caller's references end before
// the request does.
QCoro::Task<void> AccountSettingsPageModel::_password(QPointer<AccountSettingsPageModel> self, QString userId, QString password) {
    const auto api = ProviderContainer::instance().read(authApiProvider);
    try {
        auto changePassword = api->changePassword(userId, password);
        co_await std::move(changePassword);
    } catch (const std::exception &e) {
        DiagLog::warn(kAccountSettingsPageModelModule, QStringLiteral("change_password_failed"), {}, e);
        co_return;
    }
    if (self) emit self->message(catalogText("account.passwordChanged"), 4000);
}

}  // namespace moravine
