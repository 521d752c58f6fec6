#pragma once
// The server data the audiobook pages show, each fetched on first read and
// kept while the app runs, until a page invalidates it (retry, refresh, a
// bookmark added or deleted, the server's progress event) or the audiobook
// API is replaced. Each is also fetched again when the session changes to
// another account or server (audiobookSessionKeyProvider), and the new value
// carries the account it was fetched for, so a page never keeps showing one
// account's list to another.
//
//   auto items = container.read(audiobookContinueProvider);       // continue listening
//   auto marks = container.read(audiobookUserBookmarksProvider);  // all bookmarks
//   auto book  = container.read(audiobookBookmarksProvider(bookId));
//   auto year  = container.read(audiobookReportProvider(2026));
//   auto plugs = container.read(audiobookProvidersProvider);      // metadata plug-ins

#include "core/providers/provider.h"
#include "features/audiobooks/domain/audiobook_records.h"
#include "library/application/tracks_async_value.h"

#include <QList>
#include <QString>

namespace moravine {

template <typename T>
class AudiobookAsyncValue : public TracksAsyncValue<T> {
public:
    using TracksAsyncValue<T>::TracksAsyncValue;
    // The account ("server|user") the value was asked for; empty signed out.
    QString account;
};

using AudiobookContinueValue = AudiobookAsyncValue<QList<AudiobookContinueItem>>;
using AudiobookUserBookmarksValue = AudiobookAsyncValue<QList<AudiobookUserBookmark>>;
using AudiobookBookmarksValue = AudiobookAsyncValue<QList<AudiobookBookmark>>;
using AudiobookReportValue = AudiobookAsyncValue<AudiobookReport>;
using AudiobookProvidersValue = AudiobookAsyncValue<QList<AudiobookProvider>>;

extern const Provider<AudiobookContinueValue> audiobookContinueProvider;
extern const Provider<AudiobookUserBookmarksValue> audiobookUserBookmarksProvider;
extern const ProviderFamily<AudiobookBookmarksValue, QString> audiobookBookmarksProvider;
extern const ProviderFamily<AudiobookReportValue, int> audiobookReportProvider;
extern const Provider<AudiobookProvidersValue> audiobookProvidersProvider;

}  // namespace moravine
