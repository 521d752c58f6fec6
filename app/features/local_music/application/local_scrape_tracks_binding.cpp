// localScrapeTracksProvider: the scrape page's port to the files of this
// computer (features/scrape/application/local_scrape_tracks.h), over
// localMusicControllerProvider, read at every call.

#include "core/providers/provider_container.h"
#include "core/providers/container_bound.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/scrape/application/local_scrape_tracks.h"

#include <QPointer>

namespace moravine {

namespace {

// Keeps no controller and no tracks of its own: both overrides fetch the controller anew and pass
// the work on, so the answers follow whichever controller the container gives at that moment.
class ControllerLocalScrapeTracks : public LocalScrapeTracks {
public:
    explicit ControllerLocalScrapeTracks(ProviderContainer &container) : _container(&container) {}

    std::optional<Track> scannedTrack(const QString &trackId) const override {
        // Without a controller the answer is the same as for an id that was not scanned.
        const auto local = controller();
        return local ? local->scannedTrack(trackId) : std::nullopt;
    }
    ScrapeApplyResult applyScrapedMetadata(const ScrapeCandidate &candidate, const QList<ScrapeField> &fields,
                                           const Track &track) override {
        return controller()->applyScrapedMetadata(candidate, fields, track);
    }

private:
    std::shared_ptr<LocalMusicController> controller() const {
        // The container given at construction comes first; once it is destroyed, or if there was
        // none, the process-wide instance serves instead.
        return (_container ? *_container : ProviderContainer::instance()).read(localMusicControllerProvider);
    }
    // Does not own the container: QPointer turns null when the container is destroyed, which
    // controller() tests before each use.
    QPointer<ProviderContainer> _container;
};

}  // namespace

const Provider<LocalScrapeTracks> localScrapeTracksProvider(
    QStringLiteral("localScrapeTracksProvider"), madeWithContainer<LocalScrapeTracks, ControllerLocalScrapeTracks>(),
    ProviderLifetime::keepAlive);

}  // namespace moravine
