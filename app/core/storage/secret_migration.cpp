/*
 * Reads a secret from the secure store and, when nothing is found there, moves a text over from
 * the same key of the preference store. The preference copy is removed only once the secure store
 * holds the value beyond this process, so a failed step leaves that copy in place.
 */
#include "core/storage/secret_migration.h"

#include "core/diagnostics/diag_log.h"

namespace moravine {

namespace {

// A failed removal is only logged, since the secret has already reached the secure store by then.
void removeLeftover(PreferenceStore &preferences, const QString &key) {
    try {
        preferences.remove(key);
    } catch (const PreferenceWriteError &error) {
        // Tried again on the next read.
        DiagLog::warn(QStringLiteral("storage"), QStringLiteral("moved_secret_not_removed_from_preferences"),
                      {{QStringLiteral("key"), key}}, error);
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> readSecretOrMigrate(SecureStore &secure, PreferenceStore &preferences,
                                                       QString key) {
    auto read = secure.read(key);
    const std::optional<QString> stored = co_await std::move(read);
    const std::optional<PreferenceValue> leftover = preferences.value(key);
    if (stored) {
        // A value held in memory only is gone at exit, so the leftover stays as the copy that
        // survives.
        if (leftover && !secure.heldInMemoryOnly(key)) removeLeftover(preferences, key);
        co_return stored;
    }
    if (!leftover) co_return std::nullopt;

    const std::optional<QString> text = leftover->toString();
    if (!text) {
        DiagLog::warn(QStringLiteral("storage"), QStringLiteral("secret_preference_not_text_not_moved"),
                      {{QStringLiteral("key"), key}, {QStringLiteral("type"), preferenceTypeName(leftover->type())}});
        co_return std::nullopt;
    }
    // Declared outside the try so that a write that threw and a write that succeeded in memory
    // only end in the same branch below.
    std::optional<SecureStoreError> failure;
    try {
        auto write = secure.write(key, *text);
        co_await std::move(write);
    } catch (const SecureStoreError &error) {
        failure = error;
    }
    // Without a secret service the value would be lost at exit: it stays in
    // the preferences until the secure store takes it.
    if (failure || secure.heldInMemoryOnly(key)) {
        DiagLog::warn(QStringLiteral("storage"), QStringLiteral("secret_stays_in_preferences"),
                      {{QStringLiteral("key"), key}},
                      failure ? DiagError(*failure) : DiagError(QStringLiteral("no secret service")));
        co_return text;
    }
    removeLeftover(preferences, key);
    co_return text;
}

}  // namespace moravine
