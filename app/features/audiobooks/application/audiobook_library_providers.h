#pragma once
// The book list and the book details every audiobook page reads. Both are
// fetched on first read and kept while the app runs (the shelf, folder and
// scrape pages share one fetched list); they are fetched again when the
// audiobook API is replaced (a new HTTP client), when the session changes to
// another account or server (audiobookSessionKeyProvider: one account's
// shelf, private downloads included, is never shown to another) or when a
// page invalidates them (reload, after a rename or a metadata scrape).
//
//   auto books = container.read(audiobookBooksProvider);
//   auto detail = container.read(audiobookDetailProvider(bookId));

#include "core/providers/provider.h"
#include "features/audiobooks/domain/audiobook.h"
#include "library/application/tracks_async_value.h"

#include <QList>
#include <QString>

namespace moravine {

extern const Provider<TracksAsyncValue<QList<AudiobookSummary>>> audiobookBooksProvider;
extern const ProviderFamily<TracksAsyncValue<AudiobookDetail>, QString> audiobookDetailProvider;

}  // namespace moravine
