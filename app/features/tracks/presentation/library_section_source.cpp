/*
 * Reduces one of two asynchronous track sources to a single status string for the chosen section.
 * Changing the section makes _follow() drop the old subscription and open a new one; each notifier
 * it delivers goes through the take lambda, which hooks its changed signal to _update(). _update()
 * derives the status, and _kept, _hadResult and _resultLibraryId together decide whether an
 * earlier result may cover a reload.
 */
#include "features/tracks/presentation/library_section_source.h"

#include "features/collections/application/collection_tracks_providers.h"
#include "library/application/current_library_controller.h"
#include "library/application/tracks_providers.h"

namespace moravine {

LibrarySectionSource::LibrarySectionSource(QObject *parent) : QObject(parent) {}

void LibrarySectionSource::setSection(const QString &section) {
    if (section == _section) return;
    _section = section;
    emit sectionChanged();
    // Both are reset before _follow(), because the subscription can deliver its first value during
    // that call and would otherwise carry the previous section's result into the new one.
    _kept.clear();
    _hadResult = false;
    _follow();
}

QString LibrarySectionSource::_libraryId() const {
    auto current = ProviderContainer::instance().read(currentLibraryIdProvider);
    return current ? current->value() : QString();
}

void LibrarySectionSource::_follow() {
    QObject::disconnect(_valueConnection);
    _subscription.reset();
    _value = nullptr;
    _holder.reset();
    _hasValue = nullptr;
    // Each fresh holder of the source: a reload after Retry or after the
    // source was asked for afresh keeps the result shown (the tracks or the
    // failure), unless the library changed meanwhile.
    const auto take = [this](auto value) {
        // The replaced notifier must stop triggering _update() before the new one is hooked up.
        QObject::disconnect(_valueConnection);
        if (value.get() != _value && _hadResult && _kept.isEmpty() && _resultLibraryId == _libraryId())
            _kept = _status;
        // _value is a raw pointer, so this shared ownership is what keeps the notifier alive while
        // it is observed.
        _holder = value;
        _value = value.get();
        // The two sources hold different value types, so the has-value test is captured here,
        // where the concrete type is still known.
        _hasValue = [raw = value.get()]() { return raw && raw->value().has_value(); };
        if (_value) _valueConnection = connect(_value, &TracksAsyncNotifier::changed, this, [this]() { _update(); });
        _update();
    };
    ProviderContainer &container = ProviderContainer::instance();
    if (_section == QLatin1String("albums") || _section == QLatin1String("artists"))
        _subscription = container.listen<TracksAsyncValue<TrackList>>(
            tracksProvider, [take](const std::shared_ptr<TracksAsyncValue<TrackList>> &value) { take(value); }, true);
    else if (_section == QLatin1String("playlists"))
        _subscription = container.listen<TracksAsyncValue<QList<Track>>>(
            playlistPreviewTracksProvider,
            [take](const std::shared_ptr<TracksAsyncValue<QList<Track>>> &value) { take(value); }, true);
    else
        _update();
}

// Tracks win over an error, and an error wins over the kept status. After a failure and retry(),
// _kept is "error": the loading notifier still yields "error" and no signal goes out, then
// arriving tracks yield "data" and statusChanged fires.
void LibrarySectionSource::_update() {
    QString status;
    // A section with no source of its own has nothing to load. (Not the
    // subscription's state: its first value arrives before it is stored.)
    const bool sourced = _section == QLatin1String("albums") || _section == QLatin1String("artists") ||
                         _section == QLatin1String("playlists");
    if (!sourced) status = QStringLiteral("data");
    else if (_value && _hasValue && _hasValue()) status = QStringLiteral("data");
    else if (_value && _value->hasError()) status = QStringLiteral("error");
    else status = _kept.isEmpty() ? QStringLiteral("loading") : _kept;
    // Cleared after the status is worked out, so the kept result lasts just as long as the load it
    // covers.
    if (!_value || !_value->isLoading()) _kept.clear();
    if (status != QLatin1String("loading")) {
        _hadResult = true;
        _resultLibraryId = _libraryId();
    }
    if (status == _status) return;
    _status = status;
    emit statusChanged();
}

void LibrarySectionSource::retry() {
    if (_section == QLatin1String("albums") || _section == QLatin1String("artists")) {
        // Stored before the invalidation, so a replacement notifier already finds it; take leaves
        // a non-empty _kept alone.
        _kept = _status;
        invalidateLibraryTracks(ProviderContainer::instance());
    } else if (_section == QLatin1String("playlists")) {
        _kept = _status;
        ProviderContainer::instance().invalidate(playlistPreviewTracksProvider);
    }
}

}  // namespace moravine
