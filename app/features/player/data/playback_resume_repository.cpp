/*
 * Keeps the player's resume point on this device and on the server, and joins the two copies when
 * it is loaded. The provider at the end builds the chain: the synced repository calls the stored
 * one first and the HTTP one second, and on load it merges their answers and writes the result
 * back locally. The stored repository may split a point over two stores; a pair number in each
 * lets read() tell which fields belong to the stored queue. That rests on save() writing the
 * position store, with the previous pair's fields, before the main store.
 */
#include "features/player/data/playback_resume_repository.h"

#include "features/preferences/application/player_preferences_providers.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_call.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_request.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/state_store_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

// These texts are part of the stored keys, so changing one leaves the values already saved under
// it unread.
const QString kTrackId = QStringLiteral("player.resume.track_id.v1");
const QString kPositionMs = QStringLiteral("player.resume.position_ms.v1");
const QString kUpdatedAt = QStringLiteral("player.resume.updated_at.v1");
const QString kQueueTrackIds = QStringLiteral("player.resume.queue_track_ids.v1");
const QString kCurrentIndex = QStringLiteral("player.resume.current_index.v1");
const QString kDurationMs = QStringLiteral("player.resume.duration_ms.v1");

QDateTime systemUtcNow() { return QDateTime::currentDateTimeUtc(); }

QString isoUtc(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// Text with an offset is converted: 10:00 at +02:00 becomes 08:00 UTC. Blank or unparsable text
// gives nullopt, and both callers then keep the rest of the snapshot without a time.
std::optional<QDateTime> parseIsoUtc(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toUTC();
}

// The text form of a queue id element, trimmed; empty for anything that is
// no id.
QString idText(const QJsonValue &value) {
    if (value.isString()) return value.toString().trimmed();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A whole number goes through qint64 to keep its digits: 1234567 gives "1234567", where
        // QString::number on the double would give "1.23457e+06". A fraction such as 1.5 takes the
        // line below.
        if (number == double(qint64(number))) return QString::number(qint64(number));
        return QString::number(number);
    }
    // Null, booleans, arrays and objects end here, and idsOf() drops them.
    return {};
}

// Ids of a JSON array: trimmed, empty ones dropped, repeats kept.
QStringList idsOf(const QJsonArray &array) {
    QStringList ids;
    for (const QJsonValue &element : array) {
        const QString id = idText(element);
        if (!id.isEmpty()) ids << id;
    }
    return ids;
}

const QLatin1StringView kPlaybackResumeRepositoryLocalPrefix("local:");

bool isLocalId(const QString &id) { return id.startsWith(kPlaybackResumeRepositoryLocalPrefix); }

// windowResumeSnapshot() of the snapshot with the local ids left out of its
// queue, without walking a long queue: the ids are taken outward from the
// track until the window is full.
PlaybackResumeSnapshot uploadWindow(const PlaybackResumeSnapshot &snapshot) {
    const QStringList &ids = snapshot.queueTrackIds;
    const qsizetype count = ids.size();
    qsizetype at = snapshot.currentIndex;
    // The index is used only when it points at the track. It matters for a track queued twice: in
    // [a, b, a] with index 2 the window forms around the second a, while the search alone would
    // pick index 0.
    if (at < 0 || at >= count || ids.at(at) != snapshot.trackId) at = ids.indexOf(snapshot.trackId);
    PlaybackResumeSnapshot windowed = snapshot;
    if (at < 0) {
        // Not queued: in front of the queue's first server ids.
        windowed.queueTrackIds = {snapshot.trackId};
        // The track already takes one place, so at most a window less one is added. Skipped local
        // ids take no place.
        for (qsizetype i = 0; i < count && windowed.queueTrackIds.size() < resumeUploadQueueWindow; ++i)
            if (!isLocalId(ids.at(i))) windowed.queueTrackIds << ids.at(i);
        windowed.currentIndex = 0;
        return windowed;
    }
    // Up to a window's worth of server ids on each side of the track.
    const int most = resumeUploadQueueWindow - 1;
    // Both lists are filled nearest first, so this one is in reverse queue order. Each may grow to
    // a whole window less the track, because the other side may turn out to be empty.
    QStringList before;
    for (qsizetype i = at - 1; i >= 0 && before.size() < most; --i)
        if (!isLocalId(ids.at(i))) before << ids.at(i);
    QStringList after;
    for (qsizetype i = at + 1; i < count && after.size() < most; ++i)
        if (!isLocalId(ids.at(i))) after << ids.at(i);
    // Half a window before the track, more when the queue ends sooner after it.
    qsizetype takeBefore = std::min<qsizetype>(before.size(), resumeUploadQueueWindow / 2);
    // The places left go to the ids after the track, and the next line gives back to the front
    // what they don't use. With a window of 1,000, 999 ids before and 100 after: first 500 before,
    // then 100 after, then 999 - 100 = 899 before, which makes 1,000 with the track. With 999 on
    // both sides it is 500, the track and 499.
    const qsizetype takeAfter = std::min<qsizetype>(after.size(), most - takeBefore);
    takeBefore = std::min<qsizetype>(before.size(), most - takeAfter);
    QStringList queue;
    queue.reserve(takeBefore + 1 + takeAfter);
    // Walking the nearest-first list backwards restores the queue's order.
    for (qsizetype i = takeBefore - 1; i >= 0; --i) queue << before.at(i);
    // No local test is needed here, since save() has already returned when the track itself is
    // local.
    queue << ids.at(at);
    queue.append(after.mid(0, takeAfter));
    windowed.queueTrackIds = queue;
    // The index counts within the window, not the full queue: the track comes right after the
    // takeBefore ids.
    windowed.currentIndex = int(takeBefore);
    return windowed;
}

}  // namespace

// ---- stored ------------------------------------------------------------------

namespace {

// Which queue the small fields belong to: the queue's store and the position
// store each keep the number of the pair they were written for.
const QString kPairGeneration = QStringLiteral("player.resume.pair.v1");
// The position store's fields of the pair before the current one, kept when
// a new queue is saved: they match the queue file until its write lands.
const QString kPreviousPair = QStringLiteral("player.resume.previous_pair.v1");

// The small fields of one resume point as stored.
struct StoredFields {
    // Empty stands for missing. read() needs this field and the position; the other three may be
    // absent.
    QString trackId;
    std::optional<qint64> position;
    std::optional<QString> updatedAt;
    std::optional<qint64> currentIndex;
    std::optional<qint64> duration;
};

// Both stores use the same keys for these fields, so read() can take them from either one. A value
// that is missing, or does not convert to the wanted type, leaves its field empty.
StoredFields fieldsIn(const PreferenceStore &store, const PersistenceScopeKey &scope) {
    const auto text = [&](const QString &base) -> std::optional<QString> {
        const auto value = store.value(StoredPlaybackResumeRepository::keyFor(base, scope));
        return value ? value->toString() : std::nullopt;
    };
    const auto integer = [&](const QString &base) -> std::optional<qint64> {
        const auto value = store.value(StoredPlaybackResumeRepository::keyFor(base, scope));
        return value ? value->toInt() : std::nullopt;
    };
    return StoredFields{text(kTrackId).value_or(QString()), integer(kPositionMs), text(kUpdatedAt),
                        integer(kCurrentIndex), integer(kDurationMs)};
}

// Stays empty for a store that has only been written by the one-store form of save(), which sets
// no pair number.
std::optional<qint64> generationIn(const PreferenceStore &store, const PersistenceScopeKey &scope) {
    const auto value = store.value(StoredPlaybackResumeRepository::keyFor(kPairGeneration, scope));
    return value ? value->toInt() : std::nullopt;
}

std::optional<qint64> jsonInteger(const QJsonObject &object, const char *name) {
    const QJsonValue value = object.value(QLatin1String(name));
    // A missing member is an undefined value and so ends here as well. Fractions are refused
    // below, not rounded: 3.0 gives 3, while 3.5 gives nothing.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number)) return std::nullopt;
    return qint64(number);
}

// The previous pair's fields and generation, when the stored text is whole.
std::optional<std::pair<qint64, StoredFields>> previousIn(const PreferenceStore &store,
                                                           const PersistenceScopeKey &scope) {
    const auto value = store.value(StoredPlaybackResumeRepository::keyFor(kPreviousPair, scope));
    const QString text = value ? value->toString().value_or(QString()) : QString();
    if (text.isEmpty()) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const auto generation = jsonInteger(object, "generation");
    // Only the number is required at this point, as without it the fields can't be matched to a
    // queue. Other missing members stay empty, and read() turns down fields without a track id or
    // position.
    if (!generation) return std::nullopt;
    StoredFields fields;
    fields.trackId = object.value(QLatin1String("track_id")).toString();
    fields.position = jsonInteger(object, "position_ms");
    if (object.value(QLatin1String("updated_at")).isString())
        fields.updatedAt = object.value(QLatin1String("updated_at")).toString();
    fields.currentIndex = jsonInteger(object, "current_index");
    fields.duration = jsonInteger(object, "duration_ms");
    return std::pair{*generation, fields};
}

// The counterpart of previousIn(). Empty fields are left out and not written as 0, so they come
// back empty.
QString previousText(qint64 generation, const StoredFields &fields) {
    QJsonObject object{{QStringLiteral("generation"), generation}, {QStringLiteral("track_id"), fields.trackId}};
    if (fields.position) object.insert(QStringLiteral("position_ms"), *fields.position);
    if (fields.updatedAt) object.insert(QStringLiteral("updated_at"), *fields.updatedAt);
    if (fields.currentIndex) object.insert(QStringLiteral("current_index"), *fields.currentIndex);
    if (fields.duration) object.insert(QStringLiteral("duration_ms"), *fields.duration);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The stored queue: a text list, or the JSON text an older version wrote.
QStringList queueIn(const PreferenceStore &store, const PersistenceScopeKey &scope) {
    const auto value = store.value(StoredPlaybackResumeRepository::keyFor(kQueueTrackIds, scope));
    if (!value) return {};
    // The list form is tried first and the JSON text only when the value is no list. Either way
    // ids are trimmed and blank ones dropped; text that is no JSON array gives an empty queue,
    // which does not stop read() from returning a snapshot.
    if (const auto list = value->toStringList()) {
        QStringList ids;
        ids.reserve(list->size());
        for (const QString &id : *list) {
            const QString trimmed = id.trimmed();
            if (!trimmed.isEmpty()) ids << trimmed;
        }
        return ids;
    }
    const QJsonDocument document = QJsonDocument::fromJson(value->toString().value_or(QString()).toUtf8());
    return document.isArray() ? idsOf(document.array()) : QStringList();
}

}  // namespace

// A null position store selects the one-store form of save() and read(). An empty clock is
// replaced because calling an empty std::function throws.
StoredPlaybackResumeRepository::StoredPlaybackResumeRepository(std::shared_ptr<PreferenceStore> store, UtcClock clock,
                                                               std::shared_ptr<PreferenceStore> positionStore)
    : _store(std::move(store)),
      _positionStore(std::move(positionStore)),
      _clock(clock ? std::move(clock) : UtcClock(systemUtcNow)) {}

// For the scope " u1 " the track key is "player.resume.v2.u1.player.resume.track_id.v1". A missing
// scope and a blank one share the bare key, and so the same resume point.
QString StoredPlaybackResumeRepository::keyFor(const QString &baseKey, const PersistenceScopeKey &scope) {
    const QString trimmed = scope ? scope->trimmed() : QString();
    if (trimmed.isEmpty()) return baseKey;
    return QStringLiteral("player.resume.v2.") + trimmed + QLatin1Char('.') + baseKey;
}

std::optional<PlaybackResumeSnapshot> StoredPlaybackResumeRepository::read(const PersistenceScopeKey &scope) const {
    // The queue's store holds a whole pair (the queue and the fields saved
    // with it). The position store's newer fields are taken when they were
    // written for that same queue; its previous fields when the queue's
    // store is one pair behind (a restart before the queue's write landed).
    // A queue's store that holds no pair at all (its file lost) joins nothing:
    // the position store's fields stand alone, with no queue.
    StoredFields fields = fieldsIn(*_store, scope);
    if (_positionStore) {
        const auto queueGeneration = generationIn(*_store, scope);
        const bool noPair = !_store->contains(keyFor(kQueueTrackIds, scope)) && !_store->contains(keyFor(kTrackId, scope));
        // With number 6 in both stores, the position store's fields win. With 5 in the main store
        // and 6 in the position store, the previous pair's fields are used if they carry 5. With 6
        // in the main store and 5 in the position store neither branch applies, and the main
        // store's own fields read above stay.
        if (_positionStore->contains(keyFor(kTrackId, scope)) &&
            (noPair || generationIn(*_positionStore, scope) == queueGeneration)) {
            fields = fieldsIn(*_positionStore, scope);
        } else if (const auto previous = previousIn(*_positionStore, scope);
                   previous && queueGeneration && previous->first == *queueGeneration) {
            fields = previous->second;
        }
    }
    const QString trackId = fields.trackId.trimmed();
    // A track id and a position of 0 or more are the least a resume point needs. Of the rest, a
    // missing index becomes -1, and a missing time or duration is simply not set.
    if (trackId.isEmpty() || !fields.position || *fields.position < 0) return std::nullopt;

    PlaybackResumeSnapshot snapshot;
    snapshot.trackId = trackId;
    snapshot.position = std::chrono::milliseconds(*fields.position);
    if (fields.updatedAt) snapshot.updatedAt = parseIsoUtc(*fields.updatedAt);
    snapshot.queueTrackIds = queueIn(*_store, scope);
    snapshot.currentIndex = int(fields.currentIndex.value_or(-1));
    if (fields.duration) snapshot.duration = std::chrono::milliseconds(*fields.duration);
    return snapshot;
}

QCoro::Task<std::optional<PlaybackResumeSnapshot>> StoredPlaybackResumeRepository::load(PersistenceScopeKey scope) {
    co_return read(scope);
}

QCoro::Task<void> StoredPlaybackResumeRepository::save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) {
    // The time is settled once, so both stores get the same one.
    const QDateTime updatedAt = snapshot.updatedAt.value_or(_clock());
    // The queue goes to the store as a text list: it is shared, not copied,
    // and encoded on the store's writer thread, never here.
    const QStringList &queue = snapshot.queueTrackIds;
    // One lambda fills both stores, which keeps their field sets alike. A missing duration is
    // removed and not skipped, or the duration of an earlier track would be read back with this
    // one.
    const auto setFields = [&](PreferenceBatch &batch) {
        batch.set(keyFor(kTrackId, scope), snapshot.trackId);
        batch.set(keyFor(kPositionMs, scope), qint64(snapshot.position.count()));
        batch.set(keyFor(kUpdatedAt, scope), isoUtc(updatedAt));
        batch.set(keyFor(kCurrentIndex, scope), snapshot.currentIndex);
        if (snapshot.duration)
            batch.set(keyFor(kDurationMs, scope), qint64(snapshot.duration->count()));
        else
            batch.remove(keyFor(kDurationMs, scope));
    };
    // With a single store the queue and its fields go into the same batch, so no pair number is
    // needed to match them.
    if (!_positionStore) {
        _store->batch([&](PreferenceBatch &batch) {
            setFields(batch);
            batch.set(keyFor(kQueueTrackIds, scope), queue);
        });
        co_return;
    }

    // The queue stays the same list from one save to the next while a track
    // plays: then only the small position file is written.
    const QString queueKey = keyFor(kQueueTrackIds, scope);
    // This memory lives only as long as the object, so the first save for a key after a start
    // writes a whole pair even if the queue is unchanged.
    const auto saved = _savedQueues.constFind(queueKey);
    // The sharing test is a cheap pointer check that spares comparing a long queue id by id when
    // it is the same list. The number in the main store must also still be the remembered one;
    // otherwise the position store would get fields numbered for a queue the main store does not
    // hold.
    if (saved != _savedQueues.cend() && (queue.isSharedWith(saved->ids) || queue == saved->ids) &&
        generationIn(*_store, scope) == saved->generation) {
        const qint64 generation = saved->generation;
        // The previous pair is left as it is here, because the write of the current queue may
        // still not have landed.
        _positionStore->batch([&](PreferenceBatch &batch) {
            setFields(batch);
            batch.set(keyFor(kPairGeneration, scope), generation);
        });
        co_return;
    }

    // Another queue: a new pair. The position store keeps the fields of the
    // pair before, so that whichever of the two files a kill leaves behind,
    // a restart reads a queue with the fields saved for it.
    qint64 generation = std::max(generationIn(*_store, scope).value_or(0),
                                 generationIn(*_positionStore, scope).value_or(0));
    // The new number must be above every number still stored, or two different queues could share
    // one. With 4 in the main store, 5 in the position store and 4 in the previous pair, the new
    // pair gets 6.
    if (const auto previous = previousIn(*_positionStore, scope)) generation = std::max(generation, previous->first);
    ++generation;
    // These are read before the batch below, which overwrites the same keys.
    const auto currentGeneration = generationIn(*_positionStore, scope);
    const bool hasCurrent = _positionStore->contains(keyFor(kTrackId, scope));
    const StoredFields current = fieldsIn(*_positionStore, scope);
    _positionStore->batch([&](PreferenceBatch &batch) {
        // Fields without a track or a number can't be matched to a queue later, so then the old
        // previous pair is removed too.
        if (hasCurrent && currentGeneration)
            batch.set(keyFor(kPreviousPair, scope), previousText(*currentGeneration, current));
        else
            batch.remove(keyFor(kPreviousPair, scope));
        setFields(batch);
        batch.set(keyFor(kPairGeneration, scope), generation);
    });
    // The main store comes second: until this write lands it still holds the old number, which the
    // previous pair just saved can match. It repeats all the fields so that it can stand alone if
    // the position store is behind or lost.
    _store->batch([&](PreferenceBatch &batch) {
        setFields(batch);
        batch.set(queueKey, queue);
        batch.set(keyFor(kPairGeneration, scope), generation);
    });
    // Remembered only after both batches. Should one throw, the next save of this queue does not
    // take the short path.
    _savedQueues.insert(queueKey, SavedQueue{queue, generation});
    co_return;
}

QCoro::Task<void> StoredPlaybackResumeRepository::clear(PersistenceScopeKey scope) {
    // One key list serves both stores, although the queue is written only to the main store and
    // the previous pair only to the position store. As the numbers go too, the next pair starts
    // again from 1.
    const auto removeAll = [&](PreferenceBatch &batch) {
        for (const QString &base :
             {kTrackId, kPositionMs, kUpdatedAt, kQueueTrackIds, kCurrentIndex, kDurationMs, kPairGeneration,
              kPreviousPair})
            batch.remove(keyFor(base, scope));
    };
    // Forgetting the queue makes the next save write it again, even when it is the same list.
    _savedQueues.remove(keyFor(kQueueTrackIds, scope));
    if (_positionStore) _positionStore->batch(removeAll);
    _store->batch(removeAll);
    co_return;
}

// ---- server ------------------------------------------------------------------

const QString HttpPlaybackResumeRepository::path = QStringLiteral("/api/v1/me/playback-progress");

HttpPlaybackResumeRepository::HttpPlaybackResumeRepository(std::shared_ptr<HttpClient> client, UtcClock clock)
    : _client(std::move(client)), _clock(clock ? std::move(clock) : UtcClock(systemUtcNow)) {}

std::optional<PlaybackResumeSnapshot> HttpPlaybackResumeRepository::snapshotFromJson(const QJsonValue &body) {
    if (!body.isObject()) return std::nullopt;
    const QJsonObject object = body.toObject();
    const QJsonValue trackId = object.value(QLatin1String("track_id"));
    const QJsonValue position = object.value(QLatin1String("position_ms"));
    // Track id and position are required, and without them the answer counts as no resume point.
    // The members below are optional, and one of the wrong type is passed over without rejecting
    // the rest.
    if (!trackId.isString() || trackId.toString().trimmed().isEmpty() || !position.isDouble()) return std::nullopt;
    const double positionMs = position.toDouble();
    if (!std::isfinite(positionMs)) return std::nullopt;

    PlaybackResumeSnapshot snapshot;
    snapshot.trackId = trackId.toString().trimmed();
    // Fractions are cut off and negative values become 0: 1234.9 gives 1234 and -5.7 gives 0.
    snapshot.position = std::chrono::milliseconds(std::max<qint64>(0, qint64(std::trunc(positionMs))));
    const QJsonValue queue = object.value(QLatin1String("queue_track_ids"));
    if (queue.isArray()) snapshot.queueTrackIds = idsOf(queue.toArray());
    const QJsonValue index = object.value(QLatin1String("current_index"));
    // Clamping as a double comes before the cast, since converting a double outside int's range is
    // undefined. So -7 becomes -1 and 1e12 becomes 2147483647.
    if (index.isDouble() && std::isfinite(index.toDouble()))
        snapshot.currentIndex = int(std::clamp(std::trunc(index.toDouble()), -1.0, 2147483647.0));
    const QJsonValue updated = object.value(QLatin1String("updated_at"));
    if (updated.isString()) snapshot.updatedAt = parseIsoUtc(updated.toString());
    return snapshot;
}

QCoro::Task<std::optional<PlaybackResumeSnapshot>> HttpPlaybackResumeRepository::load(PersistenceScopeKey) {
    auto call = sendApiCall(_client, HttpRequest::get(path));
    const HttpResponseData response = co_await std::move(call);
    QJsonValue body = response.json;
    // When no parsed JSON came with the response, the raw body is parsed here. A body that is no
    // JSON object gives an empty object, which snapshotFromJson() turns into nullopt and not an
    // error.
    if (body.isUndefined()) body = QJsonDocument::fromJson(response.body).object();
    co_return snapshotFromJson(body);
}

QCoro::Task<void> HttpPlaybackResumeRepository::save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey) {
    const QDateTime now = _clock();
    // A refusal at 12:00:00 skips saves up to 12:09:59, and the save at 12:10:00 clears the pause
    // and uploads again. Skipped snapshots are not kept for later, and load() and clear() ignore
    // the pause.
    if (_pausedUntil) {
        if (now < *_pausedUntil) {
            DiagLog::diagnostic(QStringLiteral("player"),
                                QStringLiteral("playback_progress_upload_skipped_payload_rejected"),
                                {{QStringLiteral("until"), isoUtc(*_pausedUntil)}});
            co_return;
        }
        _pausedUntil.reset();
    }
    // Local files ("local:" + a path on this computer) stay on this computer:
    // a local current track is not uploaded, and local ids leave the queue.
    if (snapshot.trackId.startsWith(kPlaybackResumeRepositoryLocalPrefix)) co_return;
    const PlaybackResumeSnapshot windowed = uploadWindow(snapshot);
    // The index belongs to the windowed queue, so both must come from the same snapshot. The time
    // and the duration are not sent.
    const QJsonObject body{{QStringLiteral("track_id"), windowed.trackId},
                           {QStringLiteral("position_ms"), qint64(windowed.position.count())},
                           {QStringLiteral("queue_track_ids"), QJsonArray::fromStringList(windowed.queueTrackIds)},
                           {QStringLiteral("current_index"), windowed.currentIndex}};
    // The pause lands on this object after the request: keep it alive.
    auto self = shared_from_this();
    auto client = _client;
    auto call = client->send(HttpRequest::put(path).withJson(body).withResponseType(HttpResponseType::bytes));
    // The failure is kept and thrown after the handlers, so that every error but a 413 leaves
    // through the one ApiError conversion at the end.
    std::exception_ptr failure;
    try {
        co_await std::move(call);
        co_return;
    } catch (const HttpFailure &error) {
        // The response is tested first because a failure may come without one. A 413 ends the save
        // normally, so the caller sees no error and the synced repository logs no failed upload.
        if (error.response() && error.response()->statusCode == 413) {
            // The clock is read again so that the pause runs from the refusal and not from the
            // start of the request.
            self->_pausedUntil = self->_clock().addSecs(payloadRejectedCooldown.count());
            DiagLog::warn(QStringLiteral("player"),
                          QStringLiteral("playback_progress_upload_rejected_payload_too_large"),
                          {{QStringLiteral("queue"), int(windowed.queueTrackIds.size())},
                           {QStringLiteral("cooldown_minutes"), int(payloadRejectedCooldown.count() / 60)}});
            co_return;
        }
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    throw ApiError::fromObject(failure);
}

QCoro::Task<void> HttpPlaybackResumeRepository::clear(PersistenceScopeKey) {
    auto call = sendApiCall(_client, HttpRequest::del(path).withResponseType(HttpResponseType::bytes));
    co_await std::move(call);
}

// ---- synced ------------------------------------------------------------------

SyncedPlaybackResumeRepository::SyncedPlaybackResumeRepository(std::shared_ptr<PlaybackResumeRepository> local,
                                                               std::shared_ptr<PlaybackResumeRepository> remote,
                                                               std::function<bool()> roamingEnabled, UtcClock clock)
    : _local(std::move(local)),
      _remote(std::move(remote)),
      _roamingEnabled(std::move(roamingEnabled)),
      _clock(clock ? std::move(clock) : UtcClock(systemUtcNow)) {}

QCoro::Task<void> SyncedPlaybackResumeRepository::save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) {
    // The frame holds its own pointers, and the code after the first co_await uses no member, so
    // the repositories stay alive even if this object goes away meanwhile. load() and clear() do
    // the same.
    auto local = _local;
    auto remote = _remote;
    // Stamped before the local save, so both repositories are handed the same time.
    if (!snapshot.updatedAt) snapshot.updatedAt = _clock();
    // This stands outside the try block: if the local save fails, nothing is uploaded.
    auto awaited1 = local->save(snapshot, scope);
    co_await std::move(awaited1);
    try {
        auto awaited2 = remote->save(snapshot, scope);
        co_await std::move(awaited2);
    } catch (const std::exception &error) {
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("playback_progress_upload_failed"), {}, error);
    }
}

QCoro::Task<std::optional<PlaybackResumeSnapshot>> SyncedPlaybackResumeRepository::load(PersistenceScopeKey scope) {
    auto local = _local;
    auto remote = _remote;
    // Asked anew on each load, so a changed setting counts from the next one. An empty function
    // means off.
    const bool roaming = _roamingEnabled && _roamingEnabled();
    std::optional<PlaybackResumeSnapshot> localSnapshot;
    try {
        auto awaited3 = local->load(scope);
        localSnapshot = co_await std::move(awaited3);
    } catch (const std::exception &error) {
        // A failed local read counts as no local snapshot, and the server's copy can still be
        // used.
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("resume_snapshot_local_load_failed"), {}, error);
    }
    std::optional<PlaybackResumeSnapshot> serverSnapshot;
    if (roaming) {
        try {
            auto awaited4 = remote->load(scope);
            serverSnapshot = co_await std::move(awaited4);
        } catch (const std::exception &error) {
            DiagLog::warn(QStringLiteral("player"), QStringLiteral("playback_progress_load_failed"), {}, error);
        }
    }
    // This runs with roaming off too, with an empty server side.
    auto merged = mergeResumeQueues(serverSnapshot, localSnapshot);
    if (merged) {
        PlaybackResumeSnapshot written = *merged;
        // The uploaded queue is cut to a window and has no local ids, so storing the server's
        // queue could replace a fuller local one. The local queue is kept and only the other
        // fields come from the merge.
        written.queueTrackIds = localSnapshot ? localSnapshot->queueTrackIds : QStringList();
        // The merged index may count in another queue, so it is looked up again. For a local queue
        // [a, b, c] and track c it is 2; for a track not in it, or with no local snapshot, it is
        // -1.
        written.currentIndex = int(written.queueTrackIds.indexOf(written.trackId));
        try {
            auto awaited5 = local->save(written, scope);
            co_await std::move(awaited5);
        } catch (const std::exception &error) {
            DiagLog::warn(QStringLiteral("player"), QStringLiteral("resume_snapshot_write_back_failed"), {}, error);
        }
    }
    // The caller gets the merged snapshot with its own queue and index, not the written variant,
    // and gets it even when the write-back failed.
    co_return merged;
}

// As in save(), a local failure propagates and the server is not asked, while a failed request to
// the server is only logged.
QCoro::Task<void> SyncedPlaybackResumeRepository::clear(PersistenceScopeKey scope) {
    auto local = _local;
    auto remote = _remote;
    auto awaited6 = local->clear(scope);
    co_await std::move(awaited6);
    try {
        auto awaited7 = remote->clear(scope);
        co_await std::move(awaited7);
    } catch (const std::exception &error) {
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("playback_progress_clear_failed"), {}, error);
    }
}

const Provider<PlaybackResumeRepository> playbackResumeRepositoryProvider(
    QStringLiteral("playbackResumeRepositoryProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<PlaybackResumeRepository> {
        // The empty clock makes the constructor use the system's UTC time. Passing the second
        // store turns on the split into a queue file and a small position file.
        auto stored = std::make_shared<StoredPlaybackResumeRepository>(
            ref.read(playbackStateStoreProvider), UtcClock(), ref.read(playbackPositionStateStoreProvider));
        auto http = std::make_shared<HttpPlaybackResumeRepository>(ref.watch(httpClientProvider));
        // Held weakly, so the repository does not keep the preferences controller alive. Once it
        // is gone, or while it has no record, roaming counts as off and load() leaves the server
        // out.
        std::weak_ptr<PlayerPreferencesController> preferences = ref.read(playerPreferencesProvider);
        auto roaming = [preferences]() {
            const auto controller = preferences.lock();
            if (!controller || !controller->record()) return false;
            return controller->record()->effectiveSeamlessRoaming();
        };
        return std::make_shared<SyncedPlaybackResumeRepository>(std::move(stored), std::move(http), roaming);
    });

}  // namespace moravine
