// Names, keys and stored forms of the offline cache: owner scopes, track
// keys, readable media names, the expected SHA-256 of served media and the
// JSON records with their times.

#include "features/offline/domain/offline_cache_scope.h"
#include "features/offline/domain/offline_errors.h"
#include "features/offline/domain/offline_file_names.h"
#include "features/offline/domain/offline_records.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTest>

using namespace moravine;

// Feeds literal inputs to the cache's naming, hashing and parsing code and compares the results
// with exact expected text; no case here touches the disk. A `_data` method fills a table, and
// QtTest then runs the method of the same name once per row, which fetches its columns by name.
// Optional strings and metadata pass through those tables as QVariant, so both types are declared
// to the meta-type system. The key of track 42 links several cases: it is checked alone first,
// then reappears whole or cut to eight digits in the expected file names.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(moravine::OfflineMediaMetadata)

namespace {
// What offlineTrackKey must return for the id 42. Readable names carry only its first eight
// digits, 73475cb4; fallback names carry all 64.
const QString kKey42 = QStringLiteral("73475cb40a568e8da8a045ced110137e159f890ac4da883b6b17dc651b3a8049");

// A null pointer gives nullopt, while "" would give a present but empty string, so a table row can
// tell an absent field from an empty one.
std::optional<QString> opt(const char *text) { return text ? std::optional(QString::fromUtf8(text)) : std::nullopt; }
}  // namespace

// The class has no data members, so each case builds its own values and none depends on another
// having run.
class TestOfflineCacheFiles : public QObject {
    Q_OBJECT

private slots:
    void normalizesServerUrls_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");  // empty: refused
        // The outer blanks go, the scheme is lowered and both trailing slashes are dropped, while
        // the port and the path /music stay.
        QTest::newRow("upper case, trailing slashes, blanks")
            << QStringLiteral("  HTTP://192.168.1.20:8080/music//  ") << QStringLiteral("http://192.168.1.20:8080/music");
        // A lone root slash is dropped as well, so the address gives one identity with or without
        // it.
        QTest::newRow("root slash") << QStringLiteral("https://192.168.1.20/") << QStringLiteral("https://192.168.1.20");
        QTest::newRow("ftp") << QStringLiteral("ftp://192.168.1.20") << QString();
        // Host and port are there, but without a scheme the text is still refused and no http is
        // assumed.
        QTest::newRow("no scheme") << QStringLiteral("192.168.1.20:8080") << QString();
        QTest::newRow("no host") << QStringLiteral("http://") << QString();
    }
    void normalizesServerUrls() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (expected.isEmpty()) {
            try {
                normalizeOfflineServerUrl(input);
                // Reached only when the call above did not throw.
                QFAIL("accepted");
            } catch (const OfflineArgumentError &error) {
                // The name tells a caller which argument was refused, so it is compared separately
                // from the message.
                QCOMPARE(error.name, QStringLiteral("serverBaseUrl"));
                QCOMPARE(error.message, QStringLiteral("Must be an http(s) URL with a host."));
            }
        } else {
            QCOMPARE(normalizeOfflineServerUrl(input), expected);
        }
    }

    // An owner is the profile, the user and the server identity. Here `a` names no identity and
    // takes its normalized base URL, while `b` is reached at another address but states that same
    // identity. They must be equal, or a changed server address would lose sight of the tracks
    // already stored.
    void scopesIgnoreTheBaseUrl() {
        const OfflineCacheScope a(QStringLiteral("primary"), QStringLiteral("https://192.168.1.20/music/"), std::nullopt,
                                  QStringLiteral("alice"));
        QCOMPARE(a.serverIdentity(), QStringLiteral("https://192.168.1.20/music"));
        const OfflineCacheScope b(QStringLiteral("primary"), QStringLiteral("http://10.0.0.2"),
                                  QStringLiteral("https://192.168.1.20/music"), QStringLiteral("alice"));
        QVERIFY(a == b);
        QCOMPARE(a.cacheKey(), b.cacheKey());
        // A SHA-256 of 32 bytes written as hex, two digits a byte.
        QCOMPARE(a.cacheKey().size(), 64);
        // Differs from `b` in the user alone, which is enough for a separate key.
        const OfflineCacheScope other(QStringLiteral("primary"), QStringLiteral("http://10.0.0.2"),
                                      QStringLiteral("https://192.168.1.20/music"), QStringLiteral("bob"));
        QVERIFY(!(a == other));
        QVERIFY(a.cacheKey() != other.cacheKey());
        QCOMPARE(a.toString(), QStringLiteral("OfflineCacheScope(profileId: primary, userId: alice, serverIdentity: "
                                              "https://192.168.1.20/music)"));
        // The key hashes {"profileId","serverIdentity","userId"} exactly.
        const QByteArray json = R"({"profileId":"primary","serverIdentity":"https://192.168.1.20/music","userId":"alice"})";
        // The members stand in alphabetical order with no white space. Changing either would give
        // existing owners a different key.
        QCOMPARE(a.cacheKey(), QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex()));
        // Equality leaves the base URL out, so this compares the owner fields after the round
        // trip.
        QCOMPARE(OfflineCacheScope::fromJson(QJsonDocument::fromJson(a.toJson()).object()), a);
    }

    void refusesBlankOwnerFields_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        // Blanks alone count as empty, just like the zero-length user in the next row.
        QTest::newRow("profile") << QStringLiteral("  ") << QStringLiteral("alice") << QStringLiteral("profileId");
        QTest::newRow("user") << QStringLiteral("primary") << QStringLiteral("") << QStringLiteral("userId");
    }
    void refusesBlankOwnerFields() {
        QFETCH(QString, profile);
        QFETCH(QString, user);
        QFETCH(QString, name);
        try {
            // Built only for the exception. The URL is a valid one, so the blank field is the only
            // reason to refuse.
            OfflineCacheScope(profile, QStringLiteral("http://h"), std::nullopt, user);
            QFAIL("accepted");
        } catch (const OfflineArgumentError &error) {
            QCOMPARE(error.name, name);
            QCOMPARE(error.message, QStringLiteral("Must not be empty."));
        }
    }

    // The id is trimmed before it is hashed, so stray blanks cannot give one track two keys. An id
    // with nothing left after trimming is refused instead of hashed.
    void trackKeys() {
        QCOMPARE(offlineTrackKey(QStringLiteral("42")), kKey42);
        QCOMPARE(offlineTrackKey(QStringLiteral("  42 ")), kKey42);
        QVERIFY_THROWS_EXCEPTION(OfflineArgumentError, offlineTrackKey(QStringLiteral("   ")));
    }

    // A readable name is a stem, a space, eight digits of the track key in parentheses and a
    // lower-case extension. The stem comes from the file name or, without one, from the title; the
    // digits keep tracks with equal names apart. When no usable stem or extension is found, the
    // whole key with .media is the name.
    void humanMediaFileNames_data() {
        QTest::addColumn<std::optional<QString>>("fileName");
        QTest::addColumn<std::optional<QString>>("extension");
        QTest::addColumn<std::optional<QString>>("format");
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("expected");
        const QString longTitle(200, QLatin1Char('a'));
        // The file name supplies both stem and extension here, ahead of the extension, format and
        // title columns.
        QTest::newRow("file name") << opt("Song.flac") << opt("mp3") << opt("MP3") << opt("T") << "Song (73475cb4).flac";
        // Only the last dot splits off an extension, and MP3 is lowered.
        QTest::newRow("dots in name") << opt("a.b.c.MP3") << opt(nullptr) << opt(nullptr) << opt(nullptr)
                                      << "a.b.c (73475cb4).mp3";
        // The strm ending is not kept as the media's extension; the format is lowered and used
        // instead.
        QTest::newRow("strm with format") << opt("live.strm") << opt(nullptr) << opt("FLAC") << opt(nullptr)
                                          << "live (73475cb4).flac";
        // With no format to go by, strm falls back to mp3.
        QTest::newRow("strm without format") << opt("live.strm") << opt(nullptr) << opt(nullptr) << opt(nullptr)
                                             << "live (73475cb4).mp3";
        QTest::newRow("name without dot") << opt("track") << opt("m4a") << opt(nullptr) << opt(nullptr)
                                          << "track (73475cb4).m4a";
        // A dot in first place does not start an extension, so the whole name stays as the stem
        // and ogg comes from the extension field.
        QTest::newRow("leading dot") << opt(".hidden") << opt("ogg") << opt(nullptr) << opt(nullptr)
                                     << ".hidden (73475cb4).ogg";
        // Nothing follows the dot and no other field helps, so the name falls back to the full
        // key.
        QTest::newRow("trailing dot") << opt("track.") << opt(nullptr) << opt(nullptr) << opt(nullptr)
                                      << kKey42 + ".media";
        // The slash, colon and question mark each become an underscore; blanks stay.
        QTest::newRow("title with reserved characters") << opt(nullptr) << opt("mp3") << opt(nullptr)
                                                        << opt("AC/DC: Live?") << "AC_DC_ Live_ (73475cb4).mp3";
        // The stem is cut from 200 to 120 characters before the 15 characters of tag and extension
        // are added, giving 135 in all.
        QTest::newRow("long title") << opt(nullptr) << opt("mp3") << opt(nullptr) << std::optional(longTitle)
                                    << QString(120, QLatin1Char('a')) + " (73475cb4).mp3";
        // Ten characters are too many for an extension. The usable title does not save the name:
        // it falls back as a whole.
        QTest::newRow("long extension") << opt(nullptr) << opt("toolongext") << opt(nullptr) << opt("Song")
                                        << kKey42 + ".media";
        // Separators become underscores, so the result is one plain name inside the cache folder.
        // The text after the last dot holds slashes and is not taken for an extension.
        QTest::newRow("path traversal in name") << opt("../../etc/passwd") << opt("mp3") << opt(nullptr) << opt(nullptr)
                                                << ".._.._etc_passwd (73475cb4).mp3";
        // Neither the file name nor the title leaves a usable stem, although mp3 would be a fine
        // extension.
        QTest::newRow("dots only") << opt("..") << opt("mp3") << opt(nullptr) << opt("..") << kKey42 + ".media";
    }
    void humanMediaFileNames() {
        QFETCH(std::optional<QString>, fileName);
        QFETCH(std::optional<QString>, extension);
        QFETCH(std::optional<QString>, format);
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, expected);
        OfflineTrackSnapshot snapshot;
        snapshot.fileName = fileName;
        snapshot.extension = extension;
        snapshot.format = format;
        snapshot.title = title;
        const QString name = humanMediaFileName(QStringLiteral("42"), snapshot);
        QCOMPARE(name, expected);
        // What the generator makes must also pass the check for managed names, the fallback names
        // included.
        QVERIFY(isSafeManagedFileName(name));
    }

    // Accepted are the names of finished media and their sidecars. Staged parts, the index and its
    // temporary files lie in the same folder but are not names an entry may own.
    void managedFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("readable") << "Song (73475cb4).flac" << true;
        QTest::newRow("old form") << kKey42 + ".media" << true;
        QTest::newRow("lyrics") << kKey42 + ".lyrics.json" << true;
        QTest::newRow("artwork") << kKey42 + ".artwork" << true;
        QTest::newRow("part") << kKey42 + ".part" << false;
        QTest::newRow("index") << "index.json" << false;
        // The ending has the readable form, yet the separator alone is enough to refuse it.
        QTest::newRow("separator") << "../x (73475cb4).mp3" << false;
        QTest::newRow("backslash") << "..\\x.media" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("temporary") << "index.json.12.345.1.tmp" << false;
    }
    void managedFileNames() {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(isSafeManagedFileName(name), safe);
    }

    // The expected hash can come from the media version, the digest or the ETag. Each source
    // counts only if it holds a full 32-byte value, and the answer is lower-case hex whatever form
    // the source used.
    void expectedSha256Sources_data() {
        QTest::addColumn<OfflineMediaMetadata>("metadata");
        QTest::addColumn<std::optional<QString>>("expected");
        const QString hex = QStringLiteral("ab").repeated(32);
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        const QString base64 = QString::fromLatin1(bytes.toBase64());
        // The same 32 bytes in the other alphabet and without padding: 43 characters where plain
        // base64 has 44.
        const QString urlBase64 =
            QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const auto make = [](std::optional<QString> eTag, std::optional<QString> digest, std::optional<QString> version) {
            OfflineMediaMetadata metadata;
            metadata.eTag = eTag;
            metadata.digest = digest;
            metadata.mediaVersion = version;
            return metadata;
        };
        // The quotes are stripped and the upper-case digits lowered before comparing.
        QTest::newRow("quoted etag") << make('"' + hex.toUpper() + '"', {}, {}) << std::optional(hex);
        QTest::newRow("digest base64") << make({}, "sha-256=" + base64, {}) << std::optional(hex);
        // The md5 item is passed over, and the algorithm name matches despite its case, the blanks
        // around the equals sign and the quotes.
        QTest::newRow("digest url-safe, list") << make({}, "md5=abc, SHA-256 = \"" + urlBase64 + '"', {})
                                               << std::optional(hex);
        // It decodes well, but to 20 bytes, which cannot be a SHA-256.
        QTest::newRow("digest of 20 bytes") << make({}, "sha-256=" + QString::fromLatin1(QByteArray(20, 'x').toBase64()), {})
                                            << std::optional<QString>();
        // In HTTP a weak ETag does not promise identical bytes, so even 64 good digits in it are
        // no content hash.
        QTest::newRow("weak etag") << make("W/\"" + hex + '"', {}, {}) << std::optional<QString>();
        QTest::newRow("media version wins")
            << make('"' + QStringLiteral("cd").repeated(32) + '"', {}, hex) << std::optional(hex);
        // The version outranks the ETag only when it is itself a hash; v2 is not, so the ETag is
        // used.
        QTest::newRow("version name passed over")
            << make('"' + hex + '"', {}, QStringLiteral("v2")) << std::optional(hex);
        QTest::newRow("nothing") << make({}, {}, {}) << std::optional<QString>();
    }
    void expectedSha256Sources() {
        QFETCH(OfflineMediaMetadata, metadata);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(metadata.expectedSha256(), expected);
        // Storing a hash in the sha256 field must not change what is expected, or a file could end
        // up compared with itself.
        QCOMPARE(metadata.withSha256(QStringLiteral("x")).expectedSha256(), expected);
    }

    void metadataFromHeaders() {
        // Header names match without regard to case, the first of two ETags wins, values are
        // trimmed and a blank value counts as absent. The ETag keeps its quotes here;
        // expectedSha256 deals with them.
        const auto metadata = OfflineMediaMetadata::fromHeaders(
            {{"ETag", " \"e\" "}, {"etag", "second"}, {"X-Media-Version", "  "}, {"Content-Type", "audio/flac"}});
        QCOMPARE(metadata.eTag, std::optional(QStringLiteral("\"e\"")));
        QCOMPARE(metadata.mediaVersion, std::optional<QString>());
        QCOMPARE(metadata.contentType, std::optional(QStringLiteral("audio/flac")));
        QCOMPARE(metadata.sha256, std::optional<QString>());
    }

    void timesKeepMicroseconds_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        // Three decimals are written when the microseconds are a whole number of milliseconds, and
        // six otherwise, as in the next row.
        QTest::newRow("milliseconds") << qint64(1700000000123000) << "2023-11-14T22:13:20.123Z";
        QTest::newRow("microseconds") << qint64(1700000000123456) << "2023-11-14T22:13:20.123456Z";
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
    }
    void timesKeepMicroseconds() {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        const OfflineTime time{std::chrono::microseconds(micros)};
        QCOMPARE(formatOfflineTime(time), text);
        QCOMPARE(parseOfflineTime(text), time);
    }

    void parsesOtherTimeForms() {
        // 23:13:20.5 at one hour ahead is 22:13:20.5 UTC, and the single decimal means 500000
        // microseconds.
        QCOMPARE(parseOfflineTime(QStringLiteral("2023-11-14T23:13:20.5+01:00")),
                 OfflineTime{std::chrono::microseconds(1700000000500000)});
        // Unreadable and absent times both give the epoch instead of an error, so one bad time
        // does not make a record unreadable.
        QCOMPARE(parseOfflineTime(QStringLiteral("not a time")), OfflineTime{});
        QCOMPARE(parseOfflineTime(std::nullopt), OfflineTime{});
    }

    void entriesReadWithDefaults() {
        const auto entry = OfflineCacheEntry::fromJson(QJsonObject{{"trackId", "7"}, {"fileName", "x.media"}});
        QCOMPARE(entry.bytes, 0);
        QCOMPARE(entry.lastAccessedAt, OfflineTime{});
        QCOMPARE(entry.trackSnapshot.displayTitle(), QStringLiteral("Untitled track"));
        QCOMPARE(entry.metadata, OfflineMediaMetadata{});
        // A missing member takes its default, but one of the wrong type is an error: the number 7
        // is not accepted for the string "7".
        QVERIFY_THROWS_EXCEPTION(OfflineTypeError,
                                 OfflineCacheEntry::fromJson(QJsonObject{{"trackId", 7}}));
    }

    void recordsRoundTripInTheirMemberOrder() {
        OfflineCacheEntry entry;
        entry.trackId = QStringLiteral("42");
        entry.fileName = QStringLiteral("Song (73475cb4).flac");
        entry.bytes = 10;
        entry.trackSnapshot.title = QStringLiteral("Song");
        entry.trackSnapshot.genres = {QStringLiteral("Rock")};
        entry.completedAt = OfflineTime{std::chrono::microseconds(1700000000123456)};
        const QByteArray json = entry.toJson();
        // Member order is checked on the raw bytes, because QJsonObject sorts its keys and would
        // hide a change once the text is parsed.
        QVERIFY(json.startsWith(R"({"bytes":10,"completedAt":"2023-11-14T22:13:20.123456Z","fileName":)"));
        QVERIFY(json.contains(R"("genres":["Rock"],"artworkUrl":null,"title":"Song"})"));
        QCOMPARE(OfflineCacheEntry::fromJson(QJsonDocument::fromJson(json).object()), entry);
    }

    void storedSourcesCarryNoCredential() {
        // The user, the password and the access_token parameter are removed. The port, the path
        // and the harmless embed parameter stay, so the source can still be recognized.
        const QUrl stored = offlineStoredSourceUri(
            QUrl(QStringLiteral("http://user:pw@h:1/api/v1/tracks/7/offline?embed=tags&access_token=secret")));
        QCOMPARE(stored, QUrl(QStringLiteral("http://h:1/api/v1/tracks/7/offline?embed=tags")));
    }

    void lyricsDecodeLeniently() {
        // Text that is not JSON and JSON that is not an object both give nothing instead of
        // throwing.
        QCOMPARE(OfflineCachedLyrics::tryDecode("not json"), std::nullopt);
        QCOMPARE(OfflineCachedLyrics::tryDecode("[1]"), std::nullopt);
        const auto lyrics = OfflineCachedLyrics::tryDecode(R"({"path":"a.lrc"})");
        QVERIFY(lyrics);
        // Lyrics without a content member are still lyrics, with empty text.
        QCOMPARE(lyrics->content, QString());
    }
};

QTEST_GUILESS_MAIN(TestOfflineCacheFiles)
#include "tst_offline_cache_files.moc"
