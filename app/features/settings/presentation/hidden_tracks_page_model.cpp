/*
 * Backs a list of hidden tracks that can be restored singly or together. The constructor follows
 * hiddenTrackDetailsProvider and keeps the last settled list or error, from which status() and
 * rows() are computed on demand. A successful restore does not edit that list: it invalidates the
 * track providers, and the new list arrives through the subscription. The restore coroutines hold
 * a QPointer, since the page can close while a request runs.
 */
#include "features/settings/presentation/hidden_tracks_page_model.h"

#include "core/config/server_config_controller.h"
#include "core/network/api_error.h"
#include "features/player/presentation/player_display_format.h"
#include "features/settings/application/account_providers.h"
#include "l10n/catalog_text.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/tracks_providers.h"
#include "library/data/tracks_api.h"
#include "l10n/failure_text.h"
#include "l10n/app_localizations.h"

namespace moravine {

namespace {
QString apiText(std::exception_ptr error) {
    return FailureText::of(error);
}
}  // namespace

HiddenTracksPageModel::HiddenTracksPageModel(QObject *parent) : QObject(parent) {
    std::function<void(const std::shared_ptr<TracksAsyncValue<QList<Track>>> &)> onHolder =
        [this](const std::shared_ptr<TracksAsyncValue<QList<Track>>> &holder) {
            // The old holder is disconnected while _holder still refers to it; otherwise a late
            // change of a replaced holder would trigger `settle` again.
            if (_holder) disconnect(_holder.get(), nullptr, this, nullptr);
            _holder = holder;
            // Captures the page and not the holder, so it reads whichever holder is current when
            // it runs.
            const auto settle = [this] {
                if (!_holder) return;
                // A value wins over an error. With neither, as during a new read, the last result
                // stays on screen.
                if (_holder->value()) {
                    _shown = *_holder->value();
                    _shownError = nullptr;
                } else if (_holder->hasError()) {
                    // status() tests _shown first, so the old list must be cleared for the error
                    // to appear.
                    _shown.reset();
                    _shownError = _holder->error();
                }
                emit changed();
            };
            if (holder) connect(holder.get(), &TracksAsyncNotifier::changed, this, settle);
            // Takes over a holder that already has its result and may send no further signal.
            settle();
        };
    _subscription = ProviderContainer::instance().listen(hiddenTrackDetailsProvider, onHolder, true);
}

HiddenTracksPageModel::~HiddenTracksPageModel() = default;

QString HiddenTracksPageModel::status() const {
    if (_shown) return QStringLiteral("data");
    if (_shownError) return QStringLiteral("error");
    return QStringLiteral("loading");
}

QString HiddenTracksPageModel::errorText() const {
    return _shownError ? catalogText("hiddenTracks.loadFailed") + apiText(_shownError) : QString();
}

// Builds the rows afresh on each call; the list is empty until a read has succeeded.
QVariantList HiddenTracksPageModel::rows() const {
    QVariantList list;
    if (!_shown) return list;
    ProviderContainer &container = ProviderContainer::instance();
    // The server address is needed for artwork that a track does not name itself. A missing or
    // empty configured address falls back to the default server.
    QString base;
    if (const auto config = container.read(serverConfigControllerProvider); config && config->current() &&
                                                                            !config->current()->baseUrl.isEmpty())
        base = config->current()->baseUrl;
    else
        base = resolveDefaultServerUrl();
    for (const Track &track : *_shown) {
        // The first non-blank of artist and album is used, then a fixed text: artist "  " with
        // album "Blue" gives "Blue".
        QString subtitle = track.artist.value_or(QString()).trimmed();
        if (subtitle.isEmpty()) subtitle = track.album.value_or(QString()).trimmed();
        if (subtitle.isEmpty()) subtitle = catalogText("hiddenTracks.unknownArtist");
        // The track's own artwork address has priority; an unset or empty one is replaced by an
        // address built from the server and the track id.
        const QString artwork = track.artworkUrl && !track.artworkUrl->isEmpty() ? *track.artworkUrl : buildArtworkUrl(base, track.id);
        list.append(QVariantMap{{QStringLiteral("id"), track.id},
                                {QStringLiteral("title"), track.title},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("artworkUrl"), artwork}});
    }
    return list;
}

// Uses the container and no page state, so the static coroutines can call it after the page is
// gone. A restored track belongs in the ordinary lists again, hence the library and paginated
// providers besides the hidden ones.
void HiddenTracksPageModel::invalidateTrackLists() {
    ProviderContainer &container = ProviderContainer::instance();
    container.invalidate(hiddenTrackDetailsProvider);
    container.invalidate(hiddenTracksProvider);
    invalidateLibraryTracks(container);
    container.invalidate(paginatedTracksProvider);
}

// Starts a new read; the earlier error stays visible until that read settles.
void HiddenTracksPageModel::retry() { ProviderContainer::instance().invalidate(hiddenTrackDetailsProvider); }

void HiddenTracksPageModel::restore(const QString &trackId, const QString &title) {
    _restore(QPointer<HiddenTracksPageModel>(this), trackId, title);
}

// The id and title are copies, so they outlast the row that supplied them. The title serves the
// success message only.
QCoro::Task<void> HiddenTracksPageModel::_restore(QPointer<HiddenTracksPageModel> self, QString trackId, QString title) {
    const auto api = ProviderContainer::instance().read(tracksApiProvider);
    try {
        auto restoreHiddenTrack = api->restoreHiddenTrack(trackId);
        co_await std::move(restoreHiddenTrack);
    } catch (...) {
        // Fetched inside the handler, where the current exception is still available.
        const QString failure = apiText(std::current_exception());
        if (self) emit self->message(catalogText("hiddenTracks.restoreFailed") + failure);
        co_return;
    }
    // Comes before the test of `self`: the track is restored on the server whether or not the page
    // is still open.
    invalidateTrackLists();
    if (self) emit self->message(catalogText("hiddenTracks.restored", {{QStringLiteral("title"), title}}));
}

void HiddenTracksPageModel::restoreAll() { _restoreAll(QPointer<HiddenTracksPageModel>(this)); }

// Works as _restore() does, with one request for the whole list, so there is a single outcome to
// report.
QCoro::Task<void> HiddenTracksPageModel::_restoreAll(QPointer<HiddenTracksPageModel> self) {
    const auto api = ProviderContainer::instance().read(tracksApiProvider);
    try {
        auto restoreAllHiddenTracks = api->restoreAllHiddenTracks();
        co_await std::move(restoreAllHiddenTracks);
    } catch (...) {
        // The lists stay as they are; the next restore or "Retry" reads them.
        const QString failure = apiText(std::current_exception());
        if (self) emit self->message(catalogText("hiddenTracks.restoreAllFailed") + failure);
        co_return;
    }
    // Reached on success only, and again independent of the page's life.
    invalidateTrackLists();
    if (self) emit self->message(catalogText("hiddenTracks.restoredAll"));
}

}  // namespace moravine
