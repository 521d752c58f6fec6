/*
 * Stores one unsent listening place per owner as a small JSON string in the preference store. keep
 * overwrites what was there, read checks the text and turns it back into a point, and forget reads
 * again before it removes, so a place written since the caller's read survives. Everything runs
 * synchronously on the store passed in, and the class itself holds no state.
 */
#include "features/audiobooks/application/audiobook_unsent_progress.h"

#include "core/diagnostics/diag_log.h"
#include "core/storage/preference_store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace moravine {

namespace {

const QString kAudiobookUnsentProgressModule = QStringLiteral("audiobooks");

QString audiobookUnsentProgressEncode(const AudiobookProgressPoint &point) {
    const QJsonObject object{{QStringLiteral("book_id"), point.bookId},
                             {QStringLiteral("track_id"), point.trackId},
                             {QStringLiteral("position_ms"), point.positionMs},
                             {QStringLiteral("duration_ms"), point.durationMs}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// All four fields count, so a later position in the same track is already another place.
bool samePoint(const AudiobookProgressPoint &a, const AudiobookProgressPoint &b) {
    return a.bookId == b.bookId && a.trackId == b.trackId && a.positionMs == b.positionMs &&
           a.durationMs == b.durationMs;
}

}  // namespace

QString AudiobookUnsentProgress::keyFor(const AudiobookOutboxOwner &owner) {
    // Swaps the outbox prefix for this one and keeps the rest of the owner's key; this relies on
    // preferenceKey starting with the outbox prefix.
    return keyPrefix + owner.preferenceKey().mid(AudiobookListeningOutbox::keyPrefix.size());
}

void AudiobookUnsentProgress::keep(PreferenceStore &store, const AudiobookOutboxOwner &owner,
                                   const AudiobookProgressPoint &point) {
    // An incomplete place is dropped without a log line, and one stored earlier stays.
    if (!owner.isValid() || point.bookId.isEmpty() || point.trackId.isEmpty()) return;
    try {
        store.set(keyFor(owner), audiobookUnsentProgressEncode(point));
    } catch (const PreferenceStoreError &error) {
        DiagLog::warn(kAudiobookUnsentProgressModule, QStringLiteral("unsent_progress_not_kept"), {}, DiagError(error));
    }
}

std::optional<AudiobookProgressPoint> AudiobookUnsentProgress::read(const PreferenceStore &store,
                                                                   const AudiobookOutboxOwner &owner) {
    if (!owner.isValid()) return std::nullopt;
    const std::optional<PreferenceValue> stored = store.value(keyFor(owner));
    const std::optional<QString> text = stored ? stored->toString() : std::nullopt;
    if (!text) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue position = object.value(QStringLiteral("position_ms"));
    const QJsonValue duration = object.value(QStringLiteral("duration_ms"));
    // A missing or non-numeric position becomes -1 and is rejected below, while a missing duration
    // becomes 0 and is accepted.
    AudiobookProgressPoint point{object.value(QStringLiteral("book_id")).toString(),
                                 object.value(QStringLiteral("track_id")).toString(),
                                 position.isDouble() ? qint64(position.toDouble()) : -1,
                                 duration.isDouble() ? qint64(duration.toDouble()) : 0};
    if (point.bookId.isEmpty() || point.trackId.isEmpty() || point.positionMs < 0) return std::nullopt;
    return point;
}

void AudiobookUnsentProgress::forget(PreferenceStore &store, const AudiobookOutboxOwner &owner,
                                     const AudiobookProgressPoint &point) {
    const std::optional<AudiobookProgressPoint> kept = read(store, owner);
    // If 60000 was sent and keep has stored 75000 meanwhile, forget for 60000 leaves the newer
    // place alone.
    if (!kept || !samePoint(*kept, point)) return;
    try {
        store.remove(keyFor(owner));
    } catch (const PreferenceStoreError &error) {
        DiagLog::warn(kAudiobookUnsentProgressModule, QStringLiteral("unsent_progress_not_removed"), {}, DiagError(error));
    }
}

}  // namespace moravine
