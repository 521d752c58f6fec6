#pragma once
// The accounts saved on this device and the user's hidden tracks with their
// details, as the account and hidden-tracks pages show them. Both are read
// again after every change those pages make, and released when no page
// watches them.

#include "core/providers/provider.h"
#include "features/auth/domain/auth_session.h"
#include "library/application/tracks_async_value.h"
#include "library/domain/track.h"

#include <QList>

namespace moravine {

// Every saved account, sorted by server address and then by lower-cased user name.
extern const Provider<TracksAsyncValue<QList<AuthSession>>> savedAccountsProvider;
// The hidden tracks as track records (TracksApi::fetchHiddenTracks).
extern const Provider<TracksAsyncValue<QList<Track>>> hiddenTrackDetailsProvider;

}  // namespace moravine
