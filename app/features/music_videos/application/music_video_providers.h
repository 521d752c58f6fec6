#pragma once
// The state holders through which screens read music videos:
//
//   musicVideoListProvider(query)      one page of up to 200 videos, newest
//                                      first; kept per query until invalidated
//   musicVideoDetailProvider(mvId)     a video with its audio streams
//   trackMusicVideosProvider(trackId)  a track's links to videos
//   musicVideoOverviewProvider(libId)  the overview of the video libraries
//
// The last three are dropped once no view reads them. All are made again
// when the music-video API is replaced (a new HTTP client).

#include "core/providers/provider.h"
#include "library/domain/music_video.h"
#include "library/application/tracks_async_value.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace moravine {

class ProviderContainer;

// A provider per key (as ProviderFamily) that also lists the members it has
// made, so that a whole family can be invalidated at once.
template <typename T, typename Arg>
class MusicVideoProviderFamily {
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderRef &, const Arg &)>;

    MusicVideoProviderFamily(QString name, Factory factory, ProviderLifetime lifetime)
        : _name(std::move(name)), _factory(std::move(factory)), _lifetime(lifetime) {}

    const Provider<T> &operator()(const Arg &arg) const {
        auto it = _members.find(arg);
        if (it != _members.end()) return *it->second;
        auto factory = _factory;
        auto member = std::make_unique<Provider<T>>(
            _name + QStringLiteral("(") + QString::number(_members.size()) + QStringLiteral(")"),
            [factory, arg](ProviderRef &ref) { return factory(ref, arg); }, _lifetime);
        const Provider<T> &result = *member;
        _members.emplace(arg, std::move(member));
        return result;
    }

    template <typename Fn>
    void forEachMember(Fn &&fn) const {
        for (const auto &entry : _members) fn(*entry.second);
    }

private:
    QString _name;
    Factory _factory;
    ProviderLifetime _lifetime;
    mutable std::map<Arg, std::unique_ptr<Provider<T>>> _members;
};

extern const MusicVideoProviderFamily<TracksAsyncValue<MusicVideoListPage>, MusicVideoQuery> musicVideoListProvider;
extern const ProviderFamily<TracksAsyncValue<MusicVideoDetail>, QString> musicVideoDetailProvider;
extern const ProviderFamily<TracksAsyncValue<QList<MusicVideoLink>>, QString> trackMusicVideosProvider;
extern const MusicVideoProviderFamily<TracksAsyncValue<MusicVideoOverview>, std::optional<QString>>
    musicVideoOverviewProvider;

// After a video scan: every cached list and overview is fetched again when
// next read (at once for those a view listens to).
void invalidateMusicVideoLists(ProviderContainer &container);

}  // namespace moravine
