#pragma once
// The demo server's content in English: the audiobook library, its books,
// authors, narrators, chapters, blurbs, series, bookmarks, metadata
// plug-in, matches and download source carry English names, and of the two
// Chinese artists of the music library one keeps its name (real libraries
// have such names) while the other reads in English. The tests' own
// catalogues stay as they are.

#include "support/demo_library.h"
#include "support/fake_audiobook_routes.h"

#include <QString>

namespace moravine::test {

// The English for one of the audiobook catalogue's texts (a title, a name,
// a chapter, a blurb); any other text unchanged.
QString englishDemoText(const QString &text);

void useEnglishDemoAudiobooks(FakeAudiobookBackend &books);
// "林间小路" becomes "Forest Path" in every field of its tracks (the
// folders and file paths too); "星河乐队" stays.
void useEnglishDemoArtist(DemoLibrary &library);

}  // namespace moravine::test
