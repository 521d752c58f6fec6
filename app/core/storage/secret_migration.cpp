#include "core/storage/secret_migration.h"

#include "core/storage/storage_log.h"

namespace moravine {

namespace {

void removeLeftover(PreferenceStore &preferences, const QString &key) {
    try {
        preferences.remove(key);
    } catch (const PreferenceWriteError &error) {
        qCWarning(lcStorage).noquote() << "Could not remove the moved secret" << key
                                       << "from the preferences; trying again on the next read:" << error.what();
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> readSecretOrMigrate(SecureStore &secure, PreferenceStore &preferences,
                                                       QString key) {
    const std::optional<QString> stored = co_await secure.read(key);
    const std::optional<PreferenceValue> leftover = preferences.value(key);
    if (stored) {
        if (leftover) removeLeftover(preferences, key);
        co_return stored;
    }
    if (!leftover) co_return std::nullopt;

    const std::optional<QString> text = leftover->toString();
    if (!text) {
        qCWarning(lcStorage).noquote() << "Preference" << key << "holds a"
                                       << preferenceTypeName(leftover->type())
                                       << "value where a secret text was expected; it is not moved";
        co_return std::nullopt;
    }
    try {
        co_await secure.write(key, *text);
    } catch (const SecureStoreError &error) {
        qCWarning(lcStorage).noquote() << "Secret" << key
                                       << "stays in the preferences until the secure store takes it:"
                                       << error.what();
        co_return text;
    }
    removeLeftover(preferences, key);
    co_return text;
}

}  // namespace moravine
