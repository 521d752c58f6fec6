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
// A store of state rather than settings (a queue, a library index, an
// outbox) is opened with PreferenceWriteMode::background: a change is
// visible at once and its file is written on a worker thread, through the
// atomic-write helper. Changes that arrive while a write runs are coalesced
// into the next one, so only the newest state is written; flush() (also run
// by the destructor, so at exit) waits until the last state is on disk. A
// failed background write is logged and the next change tries again.
//
// A file that cannot be read or parsed is moved aside (its name gets a
// ".corrupt-<UTC time>" suffix), a warning is logged, and the store starts
// empty; the old file is never overwritten.

#include "core/storage/preference_value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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

enum class PreferenceWriteMode { immediate, background };

class BackgroundFileWriter;

class PreferenceStore {
public:
    // Loads the file at `filePath` (a missing file is an empty store).
    explicit PreferenceStore(const QString &filePath = defaultFilePath(),
                             PreferenceWriteMode mode = PreferenceWriteMode::immediate);
    ~PreferenceStore();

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
    // (same type and value, removing an absent key) writes nothing, except
    // after a failed background write, when the same value is written again.
    void set(const QString &key, const PreferenceValue &value);
    void remove(const QString &key);

    // Runs `changes` on a batch and writes all its changes in one atomic
    // file write. When `changes` throws, nothing is written and the
    // exception passes on; when the write fails, PreferenceWriteError is
    // thrown and none of the changes is applied. Reads inside `changes`
    // see the store as it was before the batch.
    void batch(const std::function<void(PreferenceBatch &)> &changes);

    PreferenceWriteMode writeMode() const;
    // Background mode: blocks until every change made so far is on disk (or
    // its write has failed); returns whether the last write succeeded.
    // Immediate mode: nothing to wait for, true.
    bool flush();

    // The file's bytes for these values (the format load() reads).
    static QByteArray serialize(const QHash<QString, PreferenceValue> &values);

private:
    void load();
    void keepAside(const QString &reason);
    void commit(QHash<QString, PreferenceValue> values);

    QString _filePath;
    QHash<QString, PreferenceValue> _values;
    // Set when an unreadable file could not be moved aside: writing would
    // destroy it, so every change fails with this reason instead.
    QString _writeBlockedReason;
    std::shared_ptr<BackgroundFileWriter> _writer;
};

}  // namespace moravine
