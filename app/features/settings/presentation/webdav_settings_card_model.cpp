/*
 * Backs a settings card for WebDAV sources: it reads them from the WebDAV API, changes them there
 * and turns the outcome into properties and signals. The public methods check the flags, start an
 * API task and hand it to a static coroutine, which raises its flag, awaits the answer and reports
 * through changed() and messageRequested() or saveFinished(). The list is not patched locally;
 * after a successful change or save, _load() fetches it again. Each coroutine holds a QPointer and
 * tests it after an await, because the model may be destroyed while a request is running.
 */
#include "features/settings/presentation/webdav_settings_card_model.h"

#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "l10n/catalog_text.h"
#include "l10n/failure_text.h"
#include "l10n/app_localizations.h"

namespace moravine {

namespace {
std::shared_ptr<WebDavApi> api() { return ProviderContainer::instance().read(webDavApiProvider); }

// The message of an ApiError; none for any other failure (it shows nothing).
std::optional<QString> apiMessage(std::exception_ptr error) {
    // Rethrowing is the way to learn the type held by an exception_ptr. An ApiError gives its
    // text; anything else gives nullopt, which callers turn into silence or a general text.
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return FailureText::withServerReason(e);
    } catch (...) {
        return std::nullopt;
    }
}

// Drops the WebDavSource that create() and update() return, so both fit the Task<void> parameter
// of _change() and _save(). An exception still passes through to them.
QCoro::Task<void> discard(QCoro::Task<WebDavSource> task) { co_await std::move(task); }
}  // namespace

WebDavSettingsCardModel::WebDavSettingsCardModel(QObject *parent) : QObject(parent) {}

// Empty parts are left out rather than joined, so no stray separator appears: a source with root
// path "/music", no password and normal verification gives two parts, "/music" and the anonymous
// label.
QString WebDavSettingsCardModel::detailsOf(const WebDavSource &source) {
    QStringList parts;
    if (!source.rootPath.isEmpty()) parts.append(source.rootPath);
    parts.append(source.hasPassword ? catalogText("webdav.savedPassword") : catalogText("webdav.anonymous"));
    if (source.insecureSkipVerify) parts.append(catalogText("webdav.skipVerify"));
    return parts.join(QStringLiteral(" · "));
}

QVariantList WebDavSettingsCardModel::sources() const {
    QVariantList list;
    // The list is empty both before the first load and after a failed one; loaded() tells the two
    // apart.
    if (!_sources) return list;
    for (const WebDavSource &s : *_sources)
        list.append(QVariantMap{{QStringLiteral("id"), s.id},
                                {QStringLiteral("name"), s.name},
                                {QStringLiteral("baseUrl"), s.baseUrl},
                                {QStringLiteral("rootPath"), s.rootPath},
                                {QStringLiteral("username"), s.username},
                                {QStringLiteral("enabled"), s.enabled},
                                {QStringLiteral("insecureSkipVerify"), s.insecureSkipVerify},
                                {QStringLiteral("details"), detailsOf(s)}});
    return list;
}

void WebDavSettingsCardModel::load() { _load(QPointer<WebDavSettingsCardModel>(this)); }

QCoro::Task<void> WebDavSettingsCardModel::_load(QPointer<WebDavSettingsCardModel> self) {
    try {
        const auto webdav = api();
        auto list = webdav->list();
        const QList<WebDavSource> sources = co_await std::move(list);

        if (!self) co_return;
        self->_sources = sources;
        self->_unavailable = false;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self) co_return;
        // An empty list, not nullopt, so loaded() turns true after a failure too and the card does
        // not stay in its loading state. Sources shown earlier are dropped.
        self->_sources = QList<WebDavSource>();
        const ApiError e = ApiError::fromObject(error);
        // These two statuses mark the feature as unavailable and raise no message. Another
        // ApiError, such as a 500, is announced and leaves _unavailable as it was.
        if (e.statusCode() == 404 || e.statusCode() == 501) {
            self->_unavailable = true;
        } else if (const auto message = apiMessage(error)) {
            emit self->messageRequested(*message, true);
        }
    }
    emit self->changed();
}

QCoro::Task<void> WebDavSettingsCardModel::_change(QPointer<WebDavSettingsCardModel> self, QCoro::Task<void> change,
                                                   QString done) {
    // No check of self is needed here: QCoro tasks start at once, so this runs inside the caller's
    // own call, up to the first suspension. For the same reason the request passed in as change
    // has already been started.
    self->_busy = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        if (const auto message = apiMessage(failure)) emit self->messageRequested(*message, true);
    } else {
        // _busy stays set during the reload, so toggle() and remove() are refused until the list
        // has been fetched again. _load() handles its own failures, so the done text follows even
        // when the reload fails.
        auto load = _load(self);
        co_await std::move(load);
        if (self && !done.isEmpty()) emit self->messageRequested(done, false);
    }
    if (!self) co_return;
    self->_busy = false;
    emit self->changed();
}

void WebDavSettingsCardModel::toggle(const QString &id, bool enabled) {
    if (_busy) return;
    WebDavSourceChanges changes;
    // Only enabled is set here, while save() fills the other fields and leaves enabled unset. The
    // empty done text makes a successful switch silent.
    changes.enabled = enabled;
    _change(QPointer<WebDavSettingsCardModel>(this), discard(api()->update(id, changes)), QString());
}

void WebDavSettingsCardModel::remove(const QString &id) {
    if (_busy) return;
    _change(QPointer<WebDavSettingsCardModel>(this), api()->remove(id), catalogText("webdav.deleted"));
}

void WebDavSettingsCardModel::resetEditor() {
    _testResult.clear();
    _testing = false;
    _saving = false;
    emit changed();
}

void WebDavSettingsCardModel::save(const QString &id, const QString &name, const QString &baseUrl, const QString &rootPath,
                                   const QString &username, const QString &password, bool insecureSkipVerify) {
    // Returns without any signal, so saveFinished() does not follow a blank name or address. Text
    // of spaces alone counts as blank.
    if (_saving || name.trimmed().isEmpty() || baseUrl.trimmed().isEmpty()) return;
    const auto webdav = api();
    if (id.isEmpty()) {
        // The password is the one text passed on untrimmed, since spaces can be part of it.
        WebDavConnection connection{baseUrl.trimmed(), rootPath.trimmed(), username.trimmed(), password, insecureSkipVerify};
        _save(QPointer<WebDavSettingsCardModel>(this), discard(webdav->create(name.trimmed(), connection)));
    } else {
        WebDavSourceChanges changes;
        changes.name = name.trimmed();
        changes.baseUrl = baseUrl.trimmed();
        changes.rootPath = rootPath.trimmed();
        changes.username = username.trimmed();
        changes.password = password;  // empty: the stored password stays
        changes.insecureSkipVerify = insecureSkipVerify;
        _save(QPointer<WebDavSettingsCardModel>(this), discard(webdav->update(id, changes)));
    }
}

QCoro::Task<void> WebDavSettingsCardModel::_save(QPointer<WebDavSettingsCardModel> self, QCoro::Task<void> save) {
    self->_saving = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Cleared before the reload: the editor gets its answer as soon as the server has stored the
    // source, without waiting for the list.
    self->_saving = false;
    emit self->changed();
    if (failure) {
        // The text is empty when the failure was not an ApiError, so a listener must go by the ok
        // argument.
        emit self->saveFinished(false, apiMessage(failure).value_or(QString()));
        co_return;
    }
    emit self->saveFinished(true, QString());
    auto load = _load(self);
    co_await std::move(load);
    if (self) emit self->messageRequested(catalogText("webdav.saved"), false);
}

void WebDavSettingsCardModel::test(const QString &id, const QString &baseUrl, const QString &rootPath, const QString &username,
                                   const QString &password, bool insecureSkipVerify) {
    if (_testing || _saving) return;
    WebDavConnection connection{baseUrl.trimmed(), rootPath.trimmed(), username.trimmed(), password, insecureSkipVerify};
    // The values typed in the editor are tested, not the stored ones. An id is sent along only for
    // an existing source; for a new one it is nullopt.
    _test(QPointer<WebDavSettingsCardModel>(this),
          api()->test(connection, id.isEmpty() ? std::nullopt : std::optional<QString>(id)));
}

QCoro::Task<void> WebDavSettingsCardModel::_test(QPointer<WebDavSettingsCardModel> self, QCoro::Task<WebDavTestResult> test) {
    self->_testing = true;
    self->_testResult.clear();
    emit self->changed();
    WebDavTestResult result;
    try {
        result = co_await std::move(test);
    } catch (...) {
        // A thrown failure is folded into the result, so one path below builds the text. With ok
        // false and an empty error, the general failure text is shown.
        result.ok = false;
        result.error = apiMessage(std::current_exception()).value_or(QString());
    }
    if (!self) co_return;
    self->_testing = false;
    const QString shown = result.ok ? catalogText("webdav.testOk", {{QStringLiteral("latency"), result.latencyMs}})
                                    : (result.error.isEmpty() ? catalogText("webdav.testFailed") : result.error);
    self->_testResult = {{QStringLiteral("ok"), result.ok}, {QStringLiteral("text"), shown}};
    emit self->changed();
}

}  // namespace moravine
