/*
 * Presents bindings and registration status as rows and text for the settings view, records new
 * key combinations, and passes edits to the bindings controller. A state change in either
 * controller is passed on as the single signal changed(), which the capture methods emit too. A
 * recording starts in beginCapture(), takes its keys in handleCaptureKey() and finishes in
 * endCapture(), with a shared flag set to true in between.
 */
#include "features/shortcuts/presentation/shortcut_settings_model.h"

#include "l10n/app_localizations.h"
#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/shortcuts/domain/shortcut_keys.h"
#include "features/shortcuts/presentation/shortcut_key_mapping.h"

#include <QCoroTask>
#include <QStringList>
#include <QVariantMap>

namespace moravine {

namespace {

// Relies on the enum values and the list having the same order, because rows() hands out
// int(action) as the index that comes back here.
std::optional<ShortcutAction> actionAt(int index) {
    if (index < 0 || index >= allShortcutActions().size()) return std::nullopt;
    return allShortcutActions().at(index);
}

QString toneOf(GlobalShortcutScope scope) {
    switch (scope) {
    case GlobalShortcutScope::global: return QStringLiteral("primary");
    case GlobalShortcutScope::unsupportedKey:
    case GlobalShortcutScope::taken: return QStringLiteral("error");
    case GlobalShortcutScope::appOnly: break;
    }
    return QStringLiteral("muted");
}

// Takes the task by value so that the coroutine frame owns it until it finishes. A failure inside
// it surfaces at the co_await and ends in the log.
QCoro::Task<void> shortcutSettingsModelLogFailure(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        DiagLog::warn(QStringLiteral("shortcuts"), QStringLiteral("global_shortcut_retry_failed"), {}, e);
    }
}

}  // namespace

ShortcutSettingsModel::ShortcutSettingsModel(QObject *parent) : QObject(parent) {
    auto &container = ProviderContainer::instance();
    _bindings = container.read(shortcutBindingsProvider);
    _status = container.read(globalShortcutStatusProvider);
    _captureActive = container.read(shortcutCaptureActiveProvider);
    connect(_bindings.get(), &ShortcutBindingsController::stateChanged, this, &ShortcutSettingsModel::changed);
    connect(_status.get(), &GlobalShortcutStatusController::stateChanged, this, &ShortcutSettingsModel::changed);
}

// Lowers the shared flag in case the model is destroyed while a recording is still running.
ShortcutSettingsModel::~ShortcutSettingsModel() { _captureActive->setValue(false); }

bool ShortcutSettingsModel::loading() const {
    return _bindings->state().status == ShortcutBindingsState::Status::loading;
}

QString ShortcutSettingsModel::loadError() const {
    const auto &state = _bindings->state();
    // The stored value's own parse message is for the log, not the user.
    if (state.status != ShortcutBindingsState::Status::error) return {};
    return AppLocalizations::of().text(QStringLiteral("shortcuts.storedUnreadable"));
}

QVariantList ShortcutSettingsModel::rows() const {
    const ShortcutBindings bindings = _bindings->current();
    const GlobalShortcutResult &status = _status->state();
    QVariantList rows;
    // Unbound actions get a row too, with "bound" false and an empty text. The chip columns come
    // from the registration status, not from the binding.
    for (ShortcutAction action : allShortcutActions()) {
        const auto binding = bindings.binding(action);
        const GlobalShortcutScope scope = status.scopeOf(action);
        QVariantMap row;
        row.insert(QStringLiteral("action"), int(action));
        row.insert(QStringLiteral("title"), shortcutActionLabel(action));
        row.insert(QStringLiteral("bound"), binding.has_value());
        row.insert(QStringLiteral("bindingText"), binding ? binding->label() : QString());
        row.insert(QStringLiteral("chipText"), globalShortcutScopeText(scope));
        row.insert(QStringLiteral("chipTooltip"), globalShortcutScopeTooltip(scope));
        row.insert(QStringLiteral("chipTone"), toneOf(scope));
        rows.append(row);
    }
    return rows;
}

QString ShortcutSettingsModel::statusKind() const {
    const GlobalShortcutResult &status = _status->state();
    // One taken key outranks those that did register: four registered and one taken still gives
    // "taken". statusText() tests in the same order, so that kind and text agree.
    if (!status.alreadyTaken().isEmpty()) return QStringLiteral("taken");
    if (status.registered().isEmpty()) return QStringLiteral("none");
    return QStringLiteral("registered");
}

QString ShortcutSettingsModel::statusText() const {
    const AppLocalizations &t = AppLocalizations::of();
    const GlobalShortcutResult &status = _status->state();
    const QList<ShortcutAction> taken = status.alreadyTaken();
    if (!taken.isEmpty()) {
        QStringList labels;
        for (ShortcutAction action : taken) labels << shortcutActionLabel(action);
        return t.text(QStringLiteral("shortcuts.status.taken"),
                      {{QStringLiteral("actions"), labels.join(t.text(QStringLiteral("shortcuts.listSeparator")))}});
    }
    if (status.registered().isEmpty()) return t.text(QStringLiteral("shortcuts.status.none"));
    return t.text(QStringLiteral("shortcuts.status.registered"),
                  {{QStringLiteral("count"), int(status.registered().size())}});
}

void ShortcutSettingsModel::beginCapture(int action) {
    const auto chosen = actionAt(action);
    // An index out of range changes nothing, and a recording already under way goes on.
    if (!chosen) return;
    _captureActive->setValue(true);
    _capturing = chosen;
    Q_EMIT changed();
}

void ShortcutSettingsModel::endCapture() {
    _captureActive->setValue(false);
    _capturing.reset();
    Q_EMIT changed();
}

void ShortcutSettingsModel::cancelCapture() { endCapture(); }

void ShortcutSettingsModel::handleCaptureKey(int qtKey, int qtModifiers, bool pressed, bool autoRepeat) {
    if (!_capturing || !pressed || autoRepeat) return;
    const qint64 key = shortcut_keys::logicalKeyIdFromQt(qtKey);
    // Escape ends the recording whatever modifiers are held, so it cannot be assigned here.
    if (key == shortcut_keys::escape) {
        cancelCapture();
        return;
    }
    if (shortcut_keys::isModifierKey(key)) return;  // wait for the key that completes the combination
    const auto modifiers = Qt::KeyboardModifiers(qtModifiers);
    // For Ctrl+Shift+P, the Ctrl and Shift presses return above; then P arrives as 0x50 with both
    // flags set and gives key 0x70 with control and shift, encoded as "ctrl+shift+KeyP".
    capture(*_capturing, ShortcutBinding{key, modifiers.testFlag(Qt::ControlModifier),
                                         modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::ShiftModifier),
                                         modifiers.testFlag(Qt::MetaModifier)});
}

// `action` must stay a copy: the caller passes *_capturing, which endCapture() resets before the
// action is used. Ending first also means the recording is over even if the assignment throws.
void ShortcutSettingsModel::capture(ShortcutAction action, const ShortcutBinding &binding) {
    endCapture();
    change("assign", [&] { _bindings->assign(action, binding); });
}

// Runs the operation before returning, so the lambdas may capture locals by reference. A
// std::exception it throws is logged with `what` as the operation's name and goes no further.
template <typename Operation>
void ShortcutSettingsModel::change(const char *what, Operation operation) {
    try {
        operation();
    } catch (const std::exception &e) {
        DiagLog::warn(QStringLiteral("shortcuts"), QStringLiteral("shortcut_bindings_save_failed"),
                      {{QStringLiteral("operation"), what}}, e);
    }
}

void ShortcutSettingsModel::clearBinding(int action) {
    if (const auto chosen = actionAt(action)) change("clear", [&] { _bindings->clear(*chosen); });
}

void ShortcutSettingsModel::resetToDefaults() {
    change("resetToDefaults", [&] { _bindings->resetToDefaults(); });
}

void ShortcutSettingsModel::clearAll() {
    change("clearAll", [&] { _bindings->clearAll(); });
}

// The returned task can be dropped: a QCoro task starts at once and runs on without its handle,
// and the wrapper logs a failure that no caller awaits.
void ShortcutSettingsModel::retry() { shortcutSettingsModelLogFailure(_status->retry()); }

}  // namespace moravine
