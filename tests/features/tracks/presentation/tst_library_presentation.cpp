// What the library screens show of a track and a library: the library text
// table in both languages with its plurals and punctuation, durations, the
// artist and detail lines, the artwork size, address and placeholder, the
// per-track menu's entries, and the library list with the switcher's rule.

#include "core/network/api_error.h"
#include "core/network/media_access_token.h"
#include "library/data/libraries_api.h"
#include "library/presentation/library_presentation.h"
#include "l10n/app_localizations.h"
#include "l10n/text_catalog.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace moravine;

namespace {

// Calls the presentation functions directly, with no window or server, and compares their results
// with exact texts, numbers and orders. Most inputs are small JSON objects run through the same
// fromJson parsers that read a server's answers, and the language is passed as an argument, so the
// active locale plays no part in what is expected. The artwork address test is the exception to
// this plain input and output: it sets the process-wide MediaAccessToken and clears it before and
// after. This helper builds the tracks and fills in the id "t1" when a test gives none, so each
// test names just the fields it is about.
Track track(const QJsonObject &fields) {
    QJsonObject json = fields;
    if (!json.contains(QStringLiteral("id"))) json.insert(QStringLiteral("id"), QStringLiteral("t1"));
    return Track::fromJson(json);
}

}  // namespace

class LibraryPresentationTest : public QObject {
    Q_OBJECT

private slots:
    void tableHasEveryKeyInBothLanguages() {
        const char *keys[] = {
            "trackCount", "albumCount", "queueSummary", "selectionSummary", "selectedTracks",
            "batchOperationCompleted", "batchDownloadQueued", "batchSkipped", "batchFailed",
            "renamePlaylistSucceeded", "all", "favorites", "downloadedTracks", "albums", "artists", "playlists",
            "musicVideos", "searchHint", "sortTracks", "sortByTitle", "sortByArtist", "sortByAlbum",
            "sortByCreated", "sortAscending", "sortDescending", "noFavorites", "noFavoritesMessage",
            "noDownloadedTracks", "noDownloadedTracksMessage", "noMatchingTracks", "tryAnotherSearch",
            "playAllSequential", "playAllShuffle", "selectAll", "exitSelection", "downloadSelectedTracks",
            "deleteDownloadedTrack", "moreOptions", "playNow", "playNext", "addToQueue", "viewAlbum", "viewArtist",
            "songInformation", "addFavorite", "removeFavorite", "identifier", "title", "unknownAlbum", "genre",
            "duration", "fileType", "sampleRate", "averageBitrate", "path", "playAlbum", "playArtist",
            "noTracksInAlbum", "noTracksByArtist", "noAlbums", "noArtists", "addedToQueue", "alreadyInQueue",
            "queuedNext", "alreadyPlaying", "queue", "clearQueue", "removeFromQueue", "unknownArtist",
            "emptyQueueMessage", "yourLibrary", "favoritesFirst", "newPlaylist", "playlistName", "create",
            "cancel", "save", "addToPlaylist", "noPlaylists", "trackAddedToPlaylist", "trackAlreadyInPlaylist",
            "playlistUpdateFailed", "renamePlaylist", "renamePlaylistNameRequired", "deletePlaylist",
            "deletePlaylistPrompt", "delete", "playPlaylist", "noPlaylistTracks", "sortLabel",
            "localTrackNotScanned",
            "discNumber",
            "discTrackCount",
            "batchDeleteTitle",
            "batchDeleteQuestion",
        };
        // The list and the registered table are both pinned to 95, so a text added to the table
        // fails here until it is also listed above and checked in both languages.
        QCOMPARE(int(std::size(keys)), 95);
        // Stays 0 when no table is registered for the library, which then fails the count below.
        int registered = 0;
        for (const TextCatalog::Table &table : TextCatalog::tables())
            if (table.feature == QLatin1String("library")) registered = int(table.entries.size());
        QCOMPARE(registered, 95);
        for (const char *key : keys) {
            // The catalog is searched by the full key with its feature prefix, while the list
            // holds the bare names. The bare name is also the failure message, so a failing key
            // can be told from the output.
            const TextEntry *entry = TextCatalog::find(QStringLiteral("library.") + QLatin1String(key));
            QVERIFY2(entry, key);
            QVERIFY2(entry->languages == TextLanguages::both, key);
            // Equal texts would mean that one language was copied into the other without
            // translation. The key "delete" is let through whatever its texts are.
            QVERIFY2(QString::fromUtf8(entry->en) != QString::fromUtf8(entry->zh) ||
                         QLatin1String(key) == QLatin1String("delete"),
                     key);
        }
    }

    // Each row gives the language, the key without its prefix, the arguments and the exact text,
    // including spaces and punctuation.
    void formattedTexts_data() {
        QTest::addColumn<bool>("zh");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<QString>("expected");
        const QVariantMap one{{"count", 1}};
        // English has a singular for exactly 1; 0 takes the plural like 2 does.
        QTest::newRow("en 1 track") << false << "trackCount" << one << "1 track";
        QTest::newRow("en 0 tracks") << false << "trackCount" << QVariantMap{{"count", 0}} << "0 tracks";
        QTest::newRow("en 2 tracks") << false << "trackCount" << QVariantMap{{"count", 2}} << "2 tracks";
        // Numbers go in without digit grouping, so 12345 does not become "12,345".
        QTest::newRow("en no separators") << false << "trackCount" << QVariantMap{{"count", 12345}}
                                          << "12345 tracks";
        QTest::newRow("zh 1 track") << true << "trackCount" << one << "1 首歌曲";
        QTest::newRow("en 1 album") << false << "albumCount" << one << "1 album";
        QTest::newRow("en queue of 1") << false << "queueSummary" << one << "1 track · drag to reorder";
        QTest::newRow("zh queue") << true << "queueSummary" << QVariantMap{{"count", 4}}
                                  << "4 首歌曲 · 拖动可排序";
        QTest::newRow("en selected") << false << "selectedTracks" << QVariantMap{{"count", 3}} << "3 selected";
        QTest::newRow("zh selected") << true << "selectedTracks" << QVariantMap{{"count", 3}} << "已选 3 首";
        QTest::newRow("en selected 1 keeps its form") << false << "selectedTracks" << one << "1 selected";
        // The skipped and failed texts are fragments that begin with their own comma, full-width
        // in Chinese and with a blank after it in English, so they can follow another text
        // directly.
        QTest::newRow("zh skipped: full-width comma, no blank") << true << "batchSkipped"
                                                               << QVariantMap{{"count", 2}} << "，跳过 2 首";
        QTest::newRow("en failed") << false << "batchFailed" << QVariantMap{{"count", 2}} << ", failed 2";
        // The total does not choose a plural form here: 1 keeps "tracks", whereas trackCount turns
        // it into "track".
        QTest::newRow("en selection summary, one form") << false << "selectionSummary"
                                                        << QVariantMap{{"total", 1}, {"selected", 1}}
                                                        << "1 tracks · 1 selected";
        QTest::newRow("zh completed") << true << "batchOperationCompleted"
                                      << QVariantMap{{"done", 3}, {"total", 5}} << "已完成：3/5";
        // The quotation marks belong to the translation: corner brackets in Chinese, straight
        // quotes in English. The argument is the bare name.
        QTest::newRow("zh rename") << true << "renamePlaylistSucceeded" << QVariantMap{{"name", "Road"}}
                                   << "已重命名为「Road」。";
        QTest::newRow("en rename") << false << "renamePlaylistSucceeded" << QVariantMap{{"name", "Road"}}
                                   << "Renamed to \"Road\".";
    }
    void formattedTexts() {
        QFETCH(bool, zh);
        QFETCH(QString, key);
        QFETCH(QVariantMap, args);
        QFETCH(QString, expected);
        // The language objects are taken directly, so a row cannot depend on the locale another
        // test has made active.
        const AppLocalizations &l10n = zh ? AppLocalizations::chinese() : AppLocalizations::english();
        QCOMPARE(l10n.text(QStringLiteral("library.") + key, args), expected);
    }

    void durations_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        // Seconds are padded to two digits and minutes are not, so 0 gives "0:00" and 65, one
        // minute and 5 seconds, gives "1:05".
        QTest::newRow("zero") << 0 << "0:00";
        QTest::newRow("65") << 65 << "1:05";
        // There is no hour part: 3725 is 62 × 60 + 5 and gives "62:05".
        QTest::newRow("over an hour stays in minutes") << 3725 << "62:05";
        // A negative length gives no text, the same result as an unknown one.
        QTest::newRow("negative") << -1 << "";
    }
    void durations() {
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        QCOMPARE(formatTrackDuration(seconds), expected);
        // The parameter is optional, and a track without a duration shows nothing rather than
        // "0:00".
        QCOMPARE(formatTrackDuration(std::nullopt), QString());
    }

    void cardLines() {
        const AppLocalizations &en = AppLocalizations::english();
        // The blanks around the album name are there to show that it is trimmed before it is
        // joined to the artist.
        const Track full = track({{"title", "Song"}, {"artist", "Band"}, {"album", " Record "},
                                  {"duration", 200}, {"genres", QJsonArray{"Rock", "Pop"}}});
        // The flag decides whether the album follows the artist; without it the line ends after
        // the artist, with no separator left over.
        QCOMPARE(trackArtistLine(full, true, en), QStringLiteral("Band · Record"));
        QCOMPARE(trackArtistLine(full, false, en), QStringLiteral("Band"));
        // 200 seconds are 3 × 60 + 20, so "3:20"; the genres follow in their given order with the
        // same separator.
        QCOMPARE(trackDetailLine(full), QStringLiteral("3:20 · Rock · Pop"));
        // No artist, no duration, no genres, and an album made of blanks, which counts as missing.
        const Track bare = track({{"title", "Song"}, {"album", "  "}});
        // The missing artist gets a localised text, and the blank album adds nothing although the
        // flag asks for it.
        QCOMPARE(trackArtistLine(bare, true, en), QStringLiteral("Unknown artist"));
        QCOMPARE(trackArtistLine(bare, true, AppLocalizations::chinese()), QStringLiteral("未知艺人"));
        // With neither duration nor genres the line is empty, without stray separators.
        QCOMPARE(trackDetailLine(bare), QString());
    }

    void artworkPixelSizes_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("pixels");
        // The logical size times the pixel ratio is raised to the next size in use: 58 × 2 = 116
        // gives 128, 58 × 3 = 174 gives 256, and 160 × 2 = 320 gives 1024.
        QTest::newRow("58 at 2") << 58.0 << 2.0 << 128;
        QTest::newRow("58 at 3") << 58.0 << 3.0 << 256;
        QTest::newRow("160 at 2") << 160.0 << 2.0 << 1024;
        // A product that meets a size exactly keeps it: 64 × 2 stays 128 and does not move up to
        // 256.
        QTest::newRow("128 exactly") << 64.0 << 2.0 << 128;
        QTest::newRow("256 exactly") << 128.0 << 2.0 << 256;
    }
    void artworkPixelSizes() {
        QFETCH(double, size);
        QFETCH(double, ratio);
        QFETCH(int, pixels);
        QCOMPARE(artworkPixelSize(size, ratio), pixels);
    }

    void artworkUrls() {
        // The token is static state, and the first address is expected without one.
        MediaAccessToken::clear();
        // All trailing slashes of the base are dropped while its path is kept. The id is
        // percent-encoded as one path segment, so its slash becomes %2F and cannot split the path.
        QCOMPARE(trackArtworkUrl(QStringLiteral("http://nas.local:8080/moravine///"), QStringLiteral("a/b c"), 128),
                 QStringLiteral("http://nas.local:8080/moravine/api/v1/tracks/a%2Fb%20c/artwork?size=128"));
        // Both a session and a media token are set, and the address must carry the media token, as
        // a second query parameter after the size.
        MediaAccessToken::useSession(QStringLiteral("http://nas.local"), QStringLiteral("session"));
        MediaAccessToken::setMediaToken(QStringLiteral("media"));
        QCOMPARE(trackArtworkUrl(QStringLiteral("http://nas.local"), QStringLiteral("7"), 1024),
                 QStringLiteral("http://nas.local/api/v1/tracks/7/artwork?size=1024&access_token=media"));
        // Leaves no token behind for the tests that run after this one.
        MediaAccessToken::clear();
    }

    void placeholder() {
        const AppLocalizations &en = AppLocalizations::english();
        const AppLocalizations &zh = AppLocalizations::chinese();
        // The album comes first and is trimmed; the title is used when the album is blank, as the
        // next line shows.
        QCOMPARE(artworkPlaceholderLabel(track({{"title", "Song"}, {"album", " Blue "}}), en), QStringLiteral("Blue"));
        QCOMPARE(artworkPlaceholderLabel(track({{"title", "Song"}, {"album", " "}}), en), QStringLiteral("Song"));
        // Without a title the label is the localised untitled text, never empty.
        QCOMPARE(artworkPlaceholderLabel(track({{"album", ""}}), en), QStringLiteral("Untitled track"));
        // A title equal to the English untitled text is treated as no title, so it appears in the
        // language asked for.
        QCOMPARE(artworkPlaceholderLabel(track({{"title", "Untitled track"}}), zh), QStringLiteral("未命名曲目"));
        // "A" is 65: 65 mod 3 = 2 (tertiary); "AB" is 131: 131 mod 3 = 2; "B" 66: 0.
        QCOMPARE(artworkPlaceholderPair(QStringLiteral("A")), 2);
        QCOMPARE(artworkPlaceholderPair(QStringLiteral("B")), 0);
        // "C" is 67, and 67 mod 3 = 1, so the three labels together reach each of the results 0, 1
        // and 2.
        QCOMPARE(artworkPlaceholderPair(QStringLiteral("C")), 1);
    }

    void menuEntries_data() {
        QTest::addColumn<bool>("optional");
        QTest::addColumn<bool>("offlineButton");
        QTest::addColumn<QStringList>("expected");
        // A dash stands for the divider. The two rows differ in three entries: uploadToNas,
        // download and deleteDownload are listed here and absent from the second row, where the
        // two permissions are off and the offline button is shown.
        QTest::newRow("every optional action, no offline button")
            << true << false
            << QStringList{"playNow", "playNext", "addToQueue", "uploadToNas", "pushToXiaoAi", "addToPlaylist",
                           "viewAlbum", "viewArtist", "information", "-", "toggleFavorite", "hideFromLibrary",
                           "lyrics", "scrape", "editMetadata", "download", "deleteDownload"};
        QTest::newRow("none, with the offline button")
            << false << true
            << QStringList{"playNow", "playNext", "addToQueue", "pushToXiaoAi", "addToPlaylist", "viewAlbum",
                           "viewArtist", "information", "-", "toggleFavorite", "hideFromLibrary", "lyrics",
                           "scrape", "editMetadata"};
    }
    void menuEntries() {
        QFETCH(bool, optional);
        QFETCH(bool, offlineButton);
        QFETCH(QStringList, expected);
        TrackMenuOptions options;
        options.showOfflineButton = offlineButton;
        options.canDeleteDownload = optional;
        options.canUploadToNas = optional;
        // Artist and album are both filled in, because the loop expects every entry to be enabled
        // and blank names disable the entries that lead to them.
        const Track t = track({{"title", "Song"}, {"artist", "Band"}, {"album", "Record"}});
        QStringList actions;
        for (const TrackMenuEntry &entry : trackMenuEntries(t, options, AppLocalizations::english())) {
            // The divider is tested first, so its action is not read. Comparing the whole list
            // then fixes the order of the entries and the divider's place, not just their
            // presence.
            actions << (entry.divider ? QStringLiteral("-") : trackMenuActionName(entry.action));
            if (!entry.divider) QVERIFY(entry.enabled);
        }
        QCOMPARE(actions, expected);
    }

    void menuDisablesBlankNamesAndFollowsFavourite() {
        const AppLocalizations &en = AppLocalizations::english();
        // The artist is missing and the album is blank, and both must have the same effect on the
        // menu.
        const Track t = track({{"title", "Song"}, {"album", " "}});
        TrackMenuOptions options;
        options.isFavorite = true;
        // Entries are looked up by action name here because their order does not matter for this
        // test; dividers have no name to store.
        QHash<QString, TrackMenuEntry> byName;
        for (const TrackMenuEntry &entry : trackMenuEntries(t, options, en))
            if (!entry.divider) byName.insert(trackMenuActionName(entry.action), entry);
        QVERIFY(!byName.value("viewAlbum").enabled);
        QVERIFY(!byName.value("viewArtist").enabled);
        // The same action changes its text with the favourite state: it offers removal while
        // isFavorite is set, and adding once the flag is cleared below.
        QCOMPARE(byName.value("toggleFavorite").text, QStringLiteral("Remove from favorites"));
        QCOMPARE(byName.value("hideFromLibrary").text, QStringLiteral("Hide from my library"));
        QCOMPARE(byName.value("scrape").text, QStringLiteral("Match metadata"));
        options.isFavorite = false;
        for (const TrackMenuEntry &entry : trackMenuEntries(t, options, AppLocalizations::chinese()))
            if (!entry.divider && entry.action == TrackMenuAction::toggleFavorite)
                QCOMPARE(entry.text, QStringLiteral("收藏"));
    }

    void libraries() {
        // The objects vary what a server may send: an id as a number, a fractional count, a null
        // or missing count, and a kind that is empty or has odd case and blanks.
        const QJsonArray list = QJsonDocument::fromJson(R"([
            {"id": 7, "name": "Main", "kind": "", "track_count": 12.9},
            {"id": "v", "name": "Clips", "kind": " Music_Video ", "track_count": null},
            {"id": "b", "name": "Books", "kind": "audiobook"}
        ])").array();
        QList<LibrarySummary> libraries;
        for (const QJsonValue &item : list) libraries << LibrarySummary::fromJson(item.toObject());
        QCOMPARE(libraries.at(0).id, QStringLiteral("7"));
        // The fraction is cut off, not rounded: 12.9 gives 12. The numeric id 7 has become the
        // text "7" above.
        QCOMPARE(libraries.at(0).trackCount, 12);
        // The kind " Music_Video " is recognised after trimming and without regard to case.
        QVERIFY(isMusicVideoLibrary(libraries.at(1)));
        // Of the three kinds, empty, music video and audiobook, just one counts as music; the next
        // line shows the library with the empty kind being accepted as a selection.
        QCOMPARE(musicLibraries(libraries).size(), 1);
        // The stored selection is trimmed before it is compared with the ids.
        QCOMPARE(resolveMusicLibrarySelection(QStringLiteral(" 7 "), libraries), QStringLiteral("7"));
        // A music-video library is never offered: the switcher shows every library.
        QCOMPARE(resolveMusicLibrarySelection(QStringLiteral("v"), libraries), QStringLiteral("all"));
        // Selections that cannot be honoured end as "all": the "__all__" spelling, and on the next
        // line an id that the list, here empty, does not contain.
        QCOMPARE(resolveMusicLibrarySelection(QStringLiteral("__all__"), libraries), QStringLiteral("all"));
        QCOMPARE(resolveMusicLibrarySelection(QStringLiteral("7"), {}), QStringLiteral("all"));
        // A count given as text is refused with ApiError, whereas the null and missing counts
        // above were parsed without one. The flag shows that the exception came; one of another
        // type would not be caught here.
        bool failed = false;
        try {
            LibrarySummary::fromJson(QJsonObject{{"id", "x"}, {"track_count", "many"}});
        } catch (const ApiError &) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

MORAVINE_TEST_MAIN(LibraryPresentationTest)
#include "tst_library_presentation.moc"
