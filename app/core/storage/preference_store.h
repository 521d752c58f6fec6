#pragma once
// The key-value preference store every subsystem keeps its settings and small
// state in. Values are typed (text, bool, 64-bit integer, real, text list)
// and keep their type across restarts.
//
// The whole store lives in memory after one load from a JSON file; every
// change is written to that file at once, atomically (temporary file and
// rename), before the change becomes visible. A change whose write fails
// throws PreferenceWriteError and leaves the store exactly as it was, in
// memory and on disk. Several changes that belong together go through
// batch(): they land in one write, all of them or none.
//
// A file that cannot be read or parsed is moved aside (its name gets a
// ".corrupt-<UTC time>" suffix), a warning is logged, and the store starts
// empty; the old file is never overwritten.

#include "core/storage/preference_value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace moravine {

class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A typed read found a value of another type under the key.
class PreferenceTypeError : public PreferenceStoreError {
public:
    PreferenceTypeError(const QString &key, PreferenceType expected, PreferenceType actual);
    QString key() const { return _key; }
    PreferenceType expected() const { return _expected; }
    PreferenceType actual() const { return _actual; }

private:
    QString _key;
    PreferenceType _expected;
    PreferenceType _actual;
};

// A change could not be written to disk; nothing of it was applied.
class PreferenceWriteError : public PreferenceStoreError {
public:
    using PreferenceStoreError::PreferenceStoreError;
};

// Collects the changes of one batch; see PreferenceStore::batch.
class PreferenceBatch {
public:
    void set(const QString &key, const PreferenceValue &value);
    void remove(const QString &key);

private:
    friend class PreferenceStore;
    explicit PreferenceBatch(QHash<QString, PreferenceValue> values) : _values(std::move(values)) {}
    QHash<QString, PreferenceValue> _values;
};

class PreferenceStore {
public:
    // Loads the file at `filePath` (a missing file is an empty store).
    explicit PreferenceStore(const QString &filePath = defaultFilePath());

    PreferenceStore(const PreferenceStore &) = delete;
    PreferenceStore &operator=(const PreferenceStore &) = delete;

    // <generic config folder>/moravine/preferences.json
    static QString defaultFilePath();

    QString filePath() const { return _filePath; }

    // Untyped read: whatever is stored under the key, with its type.
    std::optional<PreferenceValue> value(const QString &key) const;

    // Strict typed reads: nothing when the key is absent, PreferenceTypeError
    // when it holds another type. For lenient reads use value() and the
    // PreferenceValue accessors, which answer nothing for another type.
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    bool contains(const QString &key) const { return _values.contains(key); }
    // Sorted by code-unit order.
    QStringList keys() const;
    QStringList keys(const QString &prefix) const;

    // Each throws PreferenceWriteError when the file cannot be written; the
    // store then keeps its previous content. A change that changes nothing
    // (same type and value, removing an absent key) writes nothing.
    void set(const QString &key, const PreferenceValue &value);
    void remove(const QString &key);

    // Runs `changes` on a batch and writes all its changes in one atomic
    // file write. When `changes` throws, nothing is written and the
    // exception passes on; when the write fails, PreferenceWriteError is
    // thrown and none of the changes is applied. Reads inside `changes`
    // see the store as it was before the batch.
    void batch(const std::function<void(PreferenceBatch &)> &changes);

private:
    void load();
    void keepAside(const QString &reason);
    void commit(QHash<QString, PreferenceValue> values);

    QString _filePath;
    QHash<QString, PreferenceValue> _values;
    // Set when an unreadable file could not be moved aside: writing would
    // destroy it, so every change fails with this reason instead.
    QString _writeBlockedReason;
};

}  // namespace moravine
