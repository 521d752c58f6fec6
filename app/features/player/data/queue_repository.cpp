/*
 * Keeps the queue as two separate values, track records and track ids, under keys derived from the
 * scope. Saving one leaves the other alone, so a caller that wants them in step saves both;
 * clearing removes both. Loads go through static decoders that drop bad elements and keep the
 * order of the rest. The coroutines await nothing, so the store call has been made by the time the
 * task is returned, and an exception from the store surfaces when the task is awaited.
 */
#include "features/player/data/queue_repository.h"

#include "core/diagnostics/diag_log.h"
#include "core/json/json_text.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/state_store_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace moravine {

namespace {

// The scope is trimmed before the blank test, so a scope of spaces falls back to the unscoped key.
// Apart from that it is used as given, case included, so loads must pass the same scope text as
// saves.
QString scoped(const QLatin1StringView unscopedKey, const QLatin1StringView scopedBase,
               const PersistenceScopeKey &scope) {
    const QString trimmed = scope ? scope->trimmed() : QString();
    if (trimmed.isEmpty()) return QString(unscopedKey);
    return QString(scopedBase) + QLatin1Char('.') + trimmed;
}

// The text form of an id element; nothing for values that are no id at all.
std::optional<QString> queueRepositoryIdText(const QJsonValue &value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers go through qint64 because QString::number on a double keeps six
        // significant digits: 1234567 would become "1.23457e+06" and no longer match its track.
        if (number == double(qint64(number))) return QString::number(qint64(number));
        return QString::number(number);
    }
    return std::nullopt;
}

// Blank text, malformed JSON and a root that is not an array, such as an object, all give nothing,
// which the decoders turn into an empty list.
std::optional<QJsonArray> decodeArray(const QString &text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    return document.array();
}

// A missing value and one that is not text both come back as an empty string, which decodeArray
// refuses before it parses.
QString queueRepositoryStoredText(const PreferenceStore &store, const QString &key) {
    const auto value = store.value(key);
    return value ? value->toString().value_or(QString()) : QString();
}

}  // namespace

StoredQueueRepository::StoredQueueRepository(std::shared_ptr<PreferenceStore> store) : _store(std::move(store)) {}

QString StoredQueueRepository::recordsKey(const PersistenceScopeKey &scope) {
    return scoped(QLatin1StringView("player.queue.v1"), QLatin1StringView("player.queue.v2"), scope);
}

QString StoredQueueRepository::idsKey(const PersistenceScopeKey &scope) {
    return scoped(QLatin1StringView("player.queue.ids.v1"), QLatin1StringView("player.queue.ids.v2"), scope);
}

// The set answers whether an id was seen while the list keeps the order, so the first occurrence
// wins: " a", "b", "a", "" becomes "a", "b".
QStringList StoredQueueRepository::normalizeTrackIds(const QStringList &stored) {
    QStringList ids;
    QSet<QString> seen;
    for (const QString &raw : stored) {
        const QString id = raw.trimmed();
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        ids << id;
    }
    return ids;
}

// Applies the same trimming and first-wins rule as normalizeTrackIds once each element is text, so
// the number 7 and the string "7" count as one id. Elements that are no id are dropped without a
// log entry.
QStringList StoredQueueRepository::decodeTrackIds(const QString &text) {
    const auto array = decodeArray(text);
    if (!array) return {};
    QStringList ids;
    QSet<QString> seen;
    for (const QJsonValue &element : *array) {
        const auto raw = queueRepositoryIdText(element);
        if (!raw) continue;
        const QString id = raw->trimmed();
        if (id.isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        ids << id;
    }
    return ids;
}

// Unlike the id decoders, this keeps repeats: a track queued twice comes back twice.
QList<Track> StoredQueueRepository::decodeTracks(const QString &text) {
    const auto array = decodeArray(text);
    if (!array) return {};
    QList<Track> tracks;
    int skipped = 0;
    for (const QJsonValue &element : *array) {
        if (!element.isObject()) {
            ++skipped;
            continue;
        }
        const QJsonObject object = element.toObject();
        const auto id = queueRepositoryIdText(object.value(QLatin1String("id")));
        // The id is checked before the record is parsed, so a record without a usable id never
        // reaches Track::fromJson. A numeric id passes this check.
        if (!id || id->trimmed().isEmpty()) {
            ++skipped;
            continue;
        }
        try {
            // A throw from fromJson happens before the append, so a failed record leaves nothing
            // half-built in the list.
            tracks << Track::fromJson(object);
        } catch (const std::exception &error) {
            // One damaged record must not cost the listener the rest of
            // the queue.
            ++skipped;
            DiagLog::warn(QStringLiteral("player"), QStringLiteral("queue_record_skipped"),
                          {{QStringLiteral("track_id"), id->trimmed()}}, error);
        }
    }
    // One entry gives the total for all three kinds of skip. Elements that are not objects and
    // records without an id show up only in this count; records that failed to parse also have
    // their own warning.
    if (skipped > 0)
        DiagLog::diagnostic(QStringLiteral("player"), QStringLiteral("queue_records_skipped"),
                            {{QStringLiteral("count"), skipped}});
    return tracks;
}

QCoro::Task<QList<Track>> StoredQueueRepository::loadQueue(PersistenceScopeKey scope) {
    co_return decodeTracks(queueRepositoryStoredText(*_store, recordsKey(scope)));
}

QCoro::Task<QStringList> StoredQueueRepository::loadQueueTrackIds(PersistenceScopeKey scope) {
    const auto value = _store->value(idsKey(scope));
    // A stored list is used even when it is empty; only a value that is no list goes on to the
    // JSON text form below.
    if (const auto list = value ? value->toStringList() : std::nullopt) co_return normalizeTrackIds(*list);
    co_return decodeTrackIds(queueRepositoryStoredText(*_store, idsKey(scope)));
}

QCoro::Task<void> StoredQueueRepository::saveQueueTrackIds(QStringList ids, PersistenceScopeKey scope) {
    // A text list: shared with the caller, encoded on the store's writer.
    _store->set(idsKey(scope), ids);
    co_return;
}

// The counterpart of decodeTracks. It works on its argument alone, which lets the deferred text
// call it away from the repository; an empty list gives "[]" and reads back as an empty queue.
QString StoredQueueRepository::encodeTracks(const QList<Track> &tracks) {
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (i > 0) text += QLatin1Char(',');
        text += queueTrackRecordJson(tracks.at(i));
    }
    text += QLatin1Char(']');
    return text;
}

// The closure owns its list and calls a static function without capturing this, so it can still
// run after the repository is gone.
QCoro::Task<void> StoredQueueRepository::saveQueue(QList<Track> tracks, PersistenceScopeKey scope) {
    // The records are shared with the caller, not copied, and made into text
    // on the store's writer thread when it writes the file: thousands of
    // them take long to encode. Edits that follow one another before the
    // writer gets to them replace each other unencoded; nothing here waits
    // for the writer.
    _store->set(recordsKey(scope), DeferredText([tracks = std::move(tracks)]() { return encodeTracks(tracks); }));
    co_return;
}

QCoro::Task<void> StoredQueueRepository::clearQueue(PersistenceScopeKey scope) {
    _store->remove(recordsKey(scope));
    // Not reached when the first removal throws, in which case the ids value stays stored.
    _store->remove(idsKey(scope));
    co_return;
}

// The text is assembled by hand because QJsonObject sorts its keys and could not keep the fixed
// order. The key spellings are stored data: queues already saved hold them, so renaming one here
// makes new records differ from old ones.
QString queueTrackRecordJson(const Track &track) {
    QString out = QStringLiteral("{");
    bool first = true;
    // Writes the comma in front of every key but the first, so optional fields can be left out
    // without a stray separator.
    auto key = [&](const char *name) {
        if (!first) out += QLatin1Char(',');
        first = false;
        out += compactJsonString(QString::fromLatin1(name));
        out += QLatin1Char(':');
    };
    // An absent value leaves out the whole key rather than writing null, while a present but empty
    // string is still written.
    auto text = [&](const char *name, const std::optional<QString> &value) {
        if (!value) return;
        key(name);
        out += compactJsonString(*value);
    };
    auto number = [&](const char *name, const auto &value) {
        if (!value) return;
        key(name);
        out += QString::number(qint64(*value));
    };
    // Id and title are written even when empty, but decodeTracks skips a record whose id is blank,
    // so such a track does not survive a reload.
    key("id");
    out += compactJsonString(track.id);
    key("title");
    out += compactJsonString(track.title);
    text("artist", track.artist);
    text("album", track.album);
    key("genres");
    // Genres are always written, as "[]" when there are none, unlike the optional fields around
    // them.
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < track.genres.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        out += compactJsonString(track.genres.at(i));
    }
    out += QLatin1Char(']');
    number("durationSeconds", track.durationSeconds);
    text("streamUrl", track.streamUrl);
    text("artworkUrl", track.artworkUrl);
    text("fileName", track.fileName);
    text("extension", track.extension);
    text("path", track.path);
    number("sampleRateHz", track.sampleRateHz);
    number("sizeBytes", track.sizeBytes);
    number("bitrateKbps", track.bitrateKbps);
    number("cue_offset_ms", track.cueOffsetMs);
    number("cue_duration_ms", track.cueDurationMs);
    text("parent_path", track.parentPath);
    out += QLatin1Char('}');
    return out;
}

const Provider<QueueRepository> queueRepositoryProvider(
    QStringLiteral("queueRepositoryProvider"),
    madeOver<QueueRepository, StoredQueueRepository>(playbackStateStoreProvider));

}  // namespace moravine
