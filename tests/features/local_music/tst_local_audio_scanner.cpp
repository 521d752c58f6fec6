// The local audio scanner over real files in a temporary folder: tags read
// through TagLib from hand-made ID3v2.3 (UTF-16) and ID3v2.4 (sync-safe)
// tags, FLAC STREAMINFO and Vorbis comments and WAV headers; unreadable files
// listed from their names; the minimum-duration and de-duplication rules;
// the extension and file-name rules; the order by title. TagLib is loaded
// (through the audio tag module) by the first read, not with the app.

#include "features/local_music/domain/local_audio_scanner.h"
#include "features/local_music/domain/audio_tags.h"
#include "features/local_music/local_audio_fixtures.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// The tag holds a title and TLEN, a length in milliseconds written as decimal text: 5000 becomes
// "5000" and reads back as 5 seconds. With no audio frames behind the tag, the length can only
// come from TLEN.
QByteArray mp3WithLength(qint64 ms) {
    return id3Tag(3, {{"TIT2", utf8Text(QStringLiteral("Timed"))}, {"TLEN", utf8Text(QString::number(ms))}});
}

// Matches the exact, case-sensitive title and returns a pointer into the caller's list, so that
// list must outlive the pointer and stay unchanged while it is used.
const Track *findTrack(const QList<Track> &tracks, const QString &title) {
    for (const Track &track : tracks)
        if (track.title == title) return &track;
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, which the first test depends on,
// and feeds the rows of each `_data` slot to the slot of the same name. Tests write their files
// into their own QTemporaryDir, which is deleted at the end of the row, so no files carry over.
// scanFolder sits outside the slots section so that it isn't run as a test.
class LocalAudioScannerTest : public QObject {
    Q_OBJECT

    LocalScanResult scanFolder(const QString &folder, int minimum) {
        // A fresh record for each call keeps one scan from starting with files noted by an earlier
        // one.
        LocalScanSeen seen;
        return LocalAudioScanner().scanDirectoryWithFilter(folder, minimum, {}, seen);
    }

private slots:
    // Runs first: nothing before it in this process has read a tag.
    void tagLibraryIsLoadedByTheFirstRead() {
        // Both checks must stay ahead of readAudioTags below: once the libraries are mapped, they
        // can no longer show that loading waits for the first read.
        QVERIFY2(!test::libraryMapped("libtag.so"), "TagLib was loaded before any file was read");
        QVERIFY(!test::libraryMapped(kAudioTagModuleFileName));
        QTemporaryDir dir;
        const QString path = writeFixture(dir.path(), QStringLiteral("x.mp3"), mp3WithLength(5000));
        QVERIFY(!path.isEmpty());
        const std::optional<AudioTags> tags = readAudioTags(path, QStringLiteral(".mp3"));
        QVERIFY(tags.has_value());
        QCOMPARE(tags->title, QStringLiteral("Timed"));
        QCOMPARE(tags->durationSeconds, std::optional(5));
        QVERIFY(test::libraryMapped("libtag.so"));
    }

    // A module that cannot be used says why; the reader is then absent.
    void unusableModuleIsReportedByName() {
        QTemporaryDir dir;
        // This file exists but holds plain text, so it takes a different route to the open error
        // than the absent path does.
        const QString notALibrary = writeFixture(dir.path(), QStringLiteral("libfake.so"), QByteArray("text"));
        const AudioTagModule missing = loadAudioTagModule(dir.filePath(QStringLiteral("absent.so")));
        QVERIFY(!missing.read);
        QVERIFY2(missing.error.startsWith(QStringLiteral("Cannot open the audio tag module ")), qPrintable(missing.error));
        QVERIFY(missing.error.contains(QStringLiteral("absent.so")));
        const AudioTagModule garbage = loadAudioTagModule(notALibrary);
        QVERIFY(!garbage.read);
        QVERIFY(garbage.error.startsWith(QStringLiteral("Cannot open the audio tag module ")));
        // A real library without the entry point: the app library itself.
        const QString appLibrary = QFileInfo(audioTagModulePath()).absolutePath() + QStringLiteral("/libmoravine-app.so");
        // This library does open, so the failure comes from the symbol lookup and carries its own
        // message. The path is built from the module's folder, so the test needs both libraries
        // side by side.
        const AudioTagModule wrong = loadAudioTagModule(appLibrary);
        QVERIFY(!wrong.read);
        QCOMPARE(wrong.error, QStringLiteral("The audio tag module %1 lacks moravine_read_audio_tags").arg(appLibrary));
        // The module next to the app library is the one that works.
        QVERIFY(loadAudioTagModule(audioTagModulePath()).read);
    }

    void readsTags_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");  // empty: none
        QTest::addColumn<QString>("album");   // empty: none
        QTest::addColumn<int>("duration");    // -1: unknown

        // The title has characters outside ASCII, so both bytes of a UTF-16 unit matter: 世 is
        // U+4E16, stored as 16 4E. TLEN uses the UTF-8 encoding byte, so one tag mixes two
        // encodings.
        QTest::newRow("id3v2.3 utf-16 le") << "a.mp3"
                                           << id3Tag(3, {{"TIT2", utf16Text(QStringLiteral("Héllo 世界"))},
                                                         {"TPE1", utf16Text(QStringLiteral("Singer"))},
                                                         {"TALB", utf16Text(QStringLiteral("Record"))},
                                                         {"TLEN", utf8Text(QStringLiteral("30000"))}})
                                           << "Héllo 世界" << "Singer" << "Record" << 30;
        // A frame over 127 bytes: its sync-safe size differs from a plain one.
        const QString longTitle(200, QLatin1Char('x'));
        // The title frame holds 201 bytes, the encoding byte plus 200 letters. Sync-safe, that is
        // 00 00 01 49 (128 + 73); read as a plain number it would be 329 and run into the next
        // frames. The 61,500 ms length also fixes the rounding: half a second goes up, giving 62.
        QTest::newRow("id3v2.4 sync-safe sizes")
            << "b.mp3"
            << id3Tag(4, {{"TIT2", utf8Text(longTitle)}, {"TPE1", utf8Text(QStringLiteral("Band"))},
                          {"TLEN", utf8Text(QStringLiteral("61500"))}})
            << longTitle << "Band" << "" << 62;
        // The tag is readable but has no title, so the title falls back to the file name, with the
        // leading "07_" removed.
        QTest::newRow("id3 without the four frames")
            << "07_Intro.mp3" << id3Tag(3, {{"TCON", utf8Text(QStringLiteral("Rock"))}}) << "Intro" << "" << "" << -1;
        QTest::newRow("mp3 without a tag") << "03 - Artist - Song Title.mp3" << QByteArray(4096, '\0') << "Song Title"
                                           << "Artist" << "" << -1;
        // 10,584,000 samples at 44,100 a second make 240 seconds. Without a comment block the
        // title comes from the name while the duration still comes from the header.
        QTest::newRow("flac streaminfo only") << "04 - Flac Only.flac" << flacFile(44100, 10584000) << "Flac Only"
                                              << "" << "" << 240;
        // The entry without an equals sign must be skipped without losing the album that follows
        // it.
        QTest::newRow("flac with lower-case vorbis keys")
            << "c.flac" << flacFile(44100, 441000, {"title=Foo", "ARTIST=Bar", "noequals", "Album=Baz"}) << "Foo"
            << "Bar" << "Baz" << 10;
        QTest::newRow("wav 10 s") << "Artist - Wave.wav" << wavFile(1764000) << "Wave" << "Artist" << "" << 10;
        // The tag's own size: 0, or over 10 MiB, gives the file-name facts;
        // frames after the first 128 KiB of a tag are not read.
        QByteArray zeroSized = id3Tag(3, {{"TIT2", utf8Text(QStringLiteral("Hidden"))}});
        // Bytes 6 to 9 of the header hold the tag size. Only they change; the title frame stays in
        // the file, so a reader that ignored the size would show "Hidden".
        zeroSized.replace(6, 4, QByteArray(4, '\0'));
        QTest::newRow("id3 size 0") << "05 - Zero Band - Zero Title.mp3" << zeroSized << "Zero Title" << "Zero Band"
                                    << "" << -1;
        // The padding alone is 11,534,336 bytes, above the limit of 10,485,760. The frame and the
        // file name give different titles, so the result shows which one was used.
        QTest::newRow("id3 over 10 MiB")
            << "06 - Name Artist - Name Title.mp3"
            << id3Tag(3, {{"TIT2", utf8Text(QStringLiteral("Huge"))}}, 11 * 1024 * 1024) << "Name Title"
            << "Name Artist" << "" << -1;
        // The filler frame is over 143,360 bytes and the limit is 131,072, so the title lies
        // before the limit and the artist after it. The explicit length 5 keeps the zero byte that
        // ends "pad".
        QTest::newRow("frames after 128 KiB")
            << "c.mp3"
            << id3Tag(3, {{"TIT2", utf8Text(QStringLiteral("Near"))},
                          {"TXXX", QByteArray("\x03pad\0", 5) + QByteArray(140 * 1024, 'p')},
                          {"TPE1", utf8Text(QStringLiteral("Far"))}})
            << "Near" << "" << "" << -1;
        QTest::newRow("unreadable mp3") << "01 - Broken.mp3" << QByteArray("not audio at all") << "Broken" << ""
                                        << "" << -1;
        QTest::newRow("unreadable flac") << "Some - Thing.flac" << QByteArray("fLaC") << "Thing" << "Some" << ""
                                         << -1;
    }

    void readsTags() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(int, duration);
        QTemporaryDir dir;
        const QString path = writeFixture(dir.path(), name, bytes);
        QVERIFY(!path.isEmpty());

        // A minimum of 0 turns the duration filter off, so rows with an unknown or short duration
        // are still listed.
        const LocalScanResult result = scanFolder(dir.path(), 0);
        QCOMPARE(result.tracks.size(), 1);
        const Track &track = result.tracks.first();
        QCOMPARE(track.title, title);
        // A missing artist or album is compared as an empty string, so these checks don't tell an
        // absent value from an empty one.
        QCOMPARE(track.artist.value_or(QString()), artist);
        QCOMPARE(track.album.value_or(QString()), album);
        QCOMPARE(track.durationSeconds.value_or(-1), duration);
        // The id is built from the absolute path that writeFixture returns, so the scanner has to
        // report the path in the same form.
        QCOMPARE(track.id, QStringLiteral("local:") + path);
        QCOMPARE(track.path, std::optional(path));
        QCOMPARE(track.fileName, std::optional(name));
        QCOMPARE(track.sizeBytes, std::optional(qint64(bytes.size())));
        QVERIFY(track.addedAt.has_value());
        QVERIFY(track.genres.isEmpty());
    }

    void minimumDuration_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<bool>("listed");

        // 29,499 ms is the last value that rounds to 29 seconds; from 29,500 it would round to 30.
        QTest::newRow("tlen 29,499 ms under 30 s") << "a.mp3" << mp3WithLength(29499) << 30 << false;
        QTest::newRow("tlen 30,000 ms at 30 s") << "a.mp3" << mp3WithLength(30000) << 30 << true;
        // Zero bytes give no readable duration, so the size decides: 30 seconds times 16,384 bytes
        // is 491,520, and one byte less is ignored.
        QTest::newRow("m4a one byte short") << "a.m4a" << QByteArray(491519, '\0') << 30 << false;
        QTest::newRow("m4a at the size") << "a.m4a" << QByteArray(491520, '\0') << 30 << true;
        // A size of 0 says nothing about the length, so an empty file is listed instead of ignored
        // as too short.
        QTest::newRow("empty file") << "a.m4a" << QByteArray() << 30 << true;
        QTest::newRow("filter off") << "a.mp3" << mp3WithLength(1000) << 0 << true;
        QTest::newRow("wav 10 s under 30 s") << "a.wav" << wavFile(1764000) << 30 << false;
        QTest::newRow("flac 240 s over 60 s") << "a.flac" << flacFile(44100, 10584000) << 60 << true;
    }

    void minimumDuration() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, minimum);
        QFETCH(bool, listed);
        QTemporaryDir dir;
        writeFixture(dir.path(), name, bytes);
        const LocalScanResult result = scanFolder(dir.path(), minimum);
        // The single file is either listed or counted as ignored, never both.
        QCOMPARE(result.tracks.size(), listed ? 1 : 0);
        QCOMPARE(result.ignoredCount, listed ? 0 : 1);
    }

    void duplicates_data() {
        QTest::addColumn<QList<QByteArray>>("contents");  // one file "song.mp3" in folder i
        QTest::addColumn<int>("listed");
        // The contents differ on purpose: name and size alone make two files duplicates, and the
        // bytes are not compared.
        QTest::newRow("same name and size") << QList<QByteArray>{QByteArray(5000, 'a'), QByteArray(5000, 'b')} << 1;
        QTest::newRow("same name, other size") << QList<QByteArray>{QByteArray(5000, 'a'), QByteArray(5001, 'a')} << 2;
        // Empty files share size 0, which is not taken as proof of a duplicate, so both stay.
        QTest::newRow("same name, both empty") << QList<QByteArray>{QByteArray(), QByteArray()} << 2;
    }

    void duplicates() {
        QFETCH(QList<QByteArray>, contents);
        QFETCH(int, listed);
        QTemporaryDir dir;
        QStringList folders;
        for (int i = 0; i < contents.size(); ++i) {
            const QString folder = dir.filePath(QStringLiteral("f%1").arg(i));
            writeFixture(folder, QStringLiteral("song.mp3"), contents[i]);
            folders << folder;
        }
        // The folders go into one call because duplicates have to be recognised across them.
        const LocalScanResult result = LocalAudioScanner().scanAllDeviceAudio(folders, 0, {}, {});
        QCOMPARE(result.tracks.size(), listed);
    }

    void aFileMetThroughTwoFoldersIsListedOnce() {
        QTemporaryDir dir;
        writeFixture(dir.filePath(QStringLiteral("outer/inner")), QStringLiteral("x.mp3"), QByteArray(100, 'x'));
        QStringList progressTexts;
        QList<int> counts;
        // The file can be reached by descending from "outer" and directly through "inner". The
        // callback is expected once, with {name} replaced by the folder's name and a count of 1;
        // neither the inner folder nor the missing standard folder adds a call.
        const LocalScanResult result = LocalAudioScanner().scanAllDeviceAudio(
            {dir.filePath(QStringLiteral("outer")), dir.filePath(QStringLiteral("outer/inner"))}, 0,
            [&](const QString &text, int count) {
                progressTexts << text;
                counts << count;
            },
            {dir.filePath(QStringLiteral("missing-standard-folder"))}, nullptr, QStringLiteral("正在扫描文件夹: {name}..."));
        QCOMPARE(result.tracks.size(), 1);
        QCOMPARE(progressTexts, QStringList{QStringLiteral("正在扫描文件夹: outer...")});
        QCOMPARE(counts, QList<int>{1});
    }

    void extensionsAndOrder() {
        QTemporaryDir dir;
        writeFixture(dir.path(), QStringLiteral("Beta.wav"), wavFile(100));
        writeFixture(dir.path(), QStringLiteral("alpha.MP3"), QByteArray(10, 'a'));
        writeFixture(dir.path(), QStringLiteral("gamma.opus"), QByteArray(10, 'g'));
        writeFixture(dir.path(), QStringLiteral(".mp3"), QByteArray(10, 'z'));
        writeFixture(dir.path(), QStringLiteral("notes.txt"), QByteArray(10, 'n'));
        writeFixture(dir.path(), QStringLiteral("trailing."), QByteArray(10, 't'));
        // The link has a name of its own and a valid extension, yet it must not appear in the
        // result.
        QFile::link(dir.filePath(QStringLiteral("Beta.wav")), dir.filePath(QStringLiteral("link.wav")));

        const LocalScanResult result = scanFolder(dir.path(), 0);
        QStringList titles;
        for (const Track &track : result.tracks) titles << track.title;
        // The order ignores case: by character code "Beta" would come before "alpha". The files
        // ".mp3", "notes.txt" and "trailing." are left out.
        QCOMPARE(titles, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("gamma")}));
        const Track *alpha = findTrack(result.tracks, QStringLiteral("alpha"));
        QVERIFY(alpha);
        // The track's extension is lower-case without the dot, unlike localAudioExtension, which
        // keeps the dot; the format is the upper-case form.
        QCOMPARE(alpha->extension, std::optional(QStringLiteral("mp3")));
        QCOMPARE(alpha->format, std::optional(QStringLiteral("MP3")));
    }

    void missingFolderGivesNothing() {
        QTemporaryDir dir;
        const LocalScanResult result = scanFolder(dir.filePath(QStringLiteral("nope")), 30);
        QVERIFY(result.tracks.isEmpty());
        // A missing folder is not an error and doesn't count as an ignored file.
        QCOMPARE(result.ignoredCount, 0);
    }

    void pathHelpersAndFileNames_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::newRow("number, artist, title") << "03 - Artist - Song Title.mp3" << "Song Title" << "Artist";
        QTest::newRow("number with underscore") << "07_Intro.flac" << "Intro" << "";
        // A number is removed only when a title remains after it, so "01" stays as the title.
        QTest::newRow("number alone") << "01.mp3" << "01" << "";
        // The first " - " separates artist from title; later ones belong to the title.
        QTest::newRow("title with dashes") << "A - B - C.mp3" << "B - C" << "A";
        // Trimming turns the name into "- Title", which no longer contains " - ", so no artist is
        // split off.
        QTest::newRow("leading separator is trimmed away first") << " - Title.mp3" << "- Title" << "";
    }

    void pathHelpersAndFileNames() {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        const LocalAudioMetadata facts = LocalAudioScanner::parseFromFileName(fileName);
        QCOMPARE(facts.title, title);
        QCOMPARE(facts.artist.value_or(QString()), artist);
        // Only the name is parsed and no file exists here, so the duration must stay unset.
        QVERIFY(!facts.durationSeconds);
    }

    void pathHelpers() {
        // Outer spaces go and backslashes become slashes, while the letter case is kept.
        QCOMPARE(normalizeLocalAudioPath(QStringLiteral("  C:\\Music\\a.mp3 ")), QStringLiteral("C:/Music/a.mp3"));
        QCOMPARE(basenameOfLocalPath(QStringLiteral("/a/b/c.flac")), QStringLiteral("c.flac"));
        QCOMPARE(localAudioExtension(QStringLiteral("/a/Song.FLAC")), QStringLiteral(".flac"));
        // A name whose only dot comes first has no extension, which is why extensionsAndOrder
        // doesn't list ".mp3".
        QCOMPARE(localAudioExtension(QStringLiteral("/a/.mp3")), QString());
        QCOMPARE(localAudioExtension(QStringLiteral("/a/b.")), QString());
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(LocalAudioScannerTest)
#include "tst_local_audio_scanner.moc"
