// LibraryGroupStream: a track-list reply read piece by piece as it arrives,
// or where it lies in one buffer as its bytes arrive, gives what the whole
// body gives, wherever the pieces (the arrivals) are cut.

#include "library/domain/library_group_index.h"
#include "library/domain/library_group_stream.h"
#include "library/domain/library_group_tally.h"
#include "library/domain/track.h"

#include <QtTest>

#include <algorithm>

using namespace moravine;

namespace {

QString describe(const LibraryGroupTally &tally);

// Everything the compact form holds, in one text: ids and the text indexes
// of each row, the texts, and the first records by row.
QString describe(const LibraryGroupIndex &index) {
    QStringList out;
    for (qsizetype row = 0; row < index.size(); ++row)
        out << QStringLiteral("%1:%2:%3").arg(index.idAt(row)).arg(index.rows.at(row).artist).arg(index.rows.at(row).album);
    out << index.texts.join(QLatin1Char('|'));
    QList<qint32> firstRows = index.firstRows();
    std::sort(firstRows.begin(), firstRows.end());
    for (const qint32 row : firstRows) {
        const Track t = index.firstTrack(row).value_or(Track(QStringLiteral("(no record)"), {}));
        out << QStringLiteral("%1=%2/%3/%4/%5/%6/%7")
                   .arg(row)
                   .arg(t.id, t.title, t.artist.value_or(QStringLiteral("-")), t.album.value_or(QStringLiteral("-")),
                        t.path.value_or(QStringLiteral("-")), t.genres.join(QLatin1Char(',')));
    }
    // The groups as tallied while the rows were read.
    out << (index.groups ? describe(*index.groups) : QStringLiteral("(not tallied)"));
    return out.join(QLatin1Char('\n'));
}

// The albums and artists of a tally: "album key:first row:count:value texts",
// then each kind's keys in the order the tally keeps.
QString describe(const LibraryGroupTally &tally) {
    QStringList out;
    for (const bool albums : {true, false}) {
        QStringList ordered;
        for (const qint32 group : tally.order(albums)) ordered << tally.key(tally.groups(albums).at(size_t(group)).key);
        out << QStringLiteral("%1 order: %2").arg(albums ? QStringLiteral("album") : QStringLiteral("artist"),
                                                    ordered.join(QLatin1Char('|')));
        for (const LibraryGroupTally::Group &group : tally.groups(albums)) {
            QStringList values;
            for (const qint32 text : group.valueTexts) values << QString::number(text);
            out << QStringLiteral("%1 %2:%3:%4:%5:%6")
                       .arg(albums ? QStringLiteral("album") : QStringLiteral("artist"), tally.key(group.key))
                       .arg(group.nameText)
                       .arg(group.firstRow)
                       .arg(group.trackCount)
                       .arg(values.join(QLatin1Char(',')));
        }
    }
    return out.join(QLatin1Char('\n'));
}

QString describe(const std::optional<LibraryGroupIndex> &index) {
    return index ? describe(*index) : QStringLiteral("(not read)");
}

// The body fed in the given pieces (cut before each offset), read in
// stretches of `stretch` bytes.
std::optional<LibraryGroupIndex> fedInPieces(const QByteArray &body, const QList<qsizetype> &cuts, qsizetype stretch) {
    LibraryGroupStream stream(stretch);
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        stream.feed(body.mid(from, cut - from));
        from = cut;
    }
    stream.feed(body.mid(from));
    return stream.finish();
}

// The same body arriving into one buffer, up to each offset in turn; the
// bytes not yet arrived are quotes, which read as the start or the end of a
// string wherever they were looked at.
std::optional<LibraryGroupIndex> arrivedInPlace(const QByteArray &body, const QList<qsizetype> &cuts,
                                                qsizetype stretch) {
    LibraryGroupStream stream(stretch);
    QSharedPointer<char> whole(new char[size_t(std::max<qsizetype>(1, body.size()))], [](char *p) { delete[] p; });
    std::fill_n(whole.data(), body.size(), '"');
    qsizetype from = 0;
    for (const qsizetype cut : cuts + QList<qsizetype>{body.size()}) {
        std::copy(body.constData() + from, body.constData() + cut, whole.data() + from);
        stream.arrivedInPlace(whole, cut);
        from = cut;
    }
    return stream.finish();
}

// Read both ways: what the pieces give, when the body read in place gives
// the same (else a form that matches nothing).
std::optional<LibraryGroupIndex> streamed(const QByteArray &body, const QList<qsizetype> &cuts, qsizetype stretch) {
    std::optional<LibraryGroupIndex> pieces = fedInPieces(body, cuts, stretch);
    const std::optional<LibraryGroupIndex> inPlace = arrivedInPlace(body, cuts, stretch);
    if (describe(pieces) == describe(inPlace)) return pieces;
    qWarning("read in place: %s", qPrintable(describe(inPlace)));
    LibraryGroupIndex differs;
    differs.texts << QStringLiteral("(read in place differs)");
    return differs;
}

// Cuts every `step` bytes of the body (1: between every two bytes).
QList<qsizetype> every(const QByteArray &body, qsizetype step) {
    QList<qsizetype> cuts;
    for (qsizetype at = step; at < body.size(); at += step) cuts << at;
    return cuts;
}

QList<qsizetype> everyByte(const QByteArray &body) { return every(body, 1); }

// A list whose strings hold what the cutter must pass over: quotes,
// backslashes, brackets and commas inside strings, escapes (\u ones and a
// surrogate pair among them), two-, three- and four-byte UTF-8, nulls, a
// nested value, an item without an id and one that is not a map.
const QByteArray kTricky = QByteArrayLiteral(
    "{\"total\":6, \"source\":{\"name\":\"x], {\\\"y\\\"\"},\"tracks\": [\n"
    " {\"id\":\"a1\",\"title\":\"One \\\"quoted\\\" [x], {y}\",\"artist\":\"Bl\\u00e9 \\\\\",\"album\":\"K\xc3\xa9nd\",\"genres\":[\"Jazz\",\"\\ud83c\\udfb5\"],\"path\":\"/m/1.flac\"},\n"
    " {\"id\":\"a2\",\"artist\":\"\xe8\x97\x8d\",\"album\":null,\"extra\":{\"x\":[1,[2,{\"z\":\"]\"}]]}},\n"
    " {\"id\":17,\"album\":\"\xf0\x9f\x8e\xb5 Blue\",\"artist\":\"Bl\xc3\xa9 \\\\\"},\n"
    " {\"title\":\"no id\",\"artist\":\"Green\"}, 4,\n"
    " {\"artist\":null,\"id\":\"a5\",\"album\":\"K\xc3\xa9nd\",\"title\":\"\\\\\\\"\"}\n"
    "], \"next\":null}\n");

}  // namespace

class LibraryGroupStreamTest : public QObject {
    Q_OBJECT

private slots:
    // Cut in two at every byte (so inside every record, key, string,
    // escape and UTF-8 sequence) with a stretch handed over at every comma,
    // and in pieces of one byte each with stretches of one item and of
    // many: the same form as the whole body gives.
    void piecesCutAnywhereReadAsTheWholeBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("strings, escapes, UTF-8, nulls") << kTricky;
        QTest::newRow("an empty list") << QByteArray(R"({"tracks":[ ],"total":0})");
        QTest::newRow("the list last") << QByteArray(R"({"total":1,"tracks":[{"id":"a","artist":"B"}]})");
        QTest::newRow("no list of tracks") << QByteArray(R"({"total":0,"items":[{"id":"a"}]})");
        QTest::newRow("tracks that are not a list") << QByteArray(R"({"tracks":null,"total":0})");
    }

    void piecesCutAnywhereReadAsTheWholeBody() {
        QFETCH(QByteArray, body);
        const std::optional<LibraryGroupIndex> whole = LibraryGroupIndex::fromJsonBody(body);
        QVERIFY(whole);
        const QString expected = describe(whole);
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            const QString got = describe(streamed(body, {cut}, 1));
            if (got != expected) QFAIL(qPrintable(QStringLiteral("cut at %1:\n%2").arg(cut).arg(got)));
        }
        for (const qsizetype stretch : {qsizetype(1), LibraryGroupStream::defaultStretchBytes})
            QCOMPARE(describe(streamed(body, everyByte(body), stretch)), expected);
    }

    // Long items whose strings hold escaped quotes and backslashes at every
    // place within the cutter's blocks of bytes (it looks at many bytes at
    // once where no backslash is near), and an escape cut between pieces:
    // pieces of several sizes give what the whole body gives.
    void escapesAtEveryPlaceOfABlock() {
        QByteArray body = R"({"tracks":[)";
        for (int i = 0; i < 140; ++i) {
            if (i) body += ',';
            const QByteArray pad(i % 70, 'x');
            body += "{\"id\":\"t" + QByteArray::number(i) + "\",\"title\":\"" + pad + "\\\"],{\\\\\"," +
                    "\"artist\":\"" + pad + "\\\\\\\"A" + QByteArray::number(i % 5) + "\\\\\"," +
                    "\"album\":\"[\\u00e9" + pad + "\xe8\x97\x8d" + QByteArray::number(i % 7) + "\"}";
        }
        body += R"(],"total":140})";
        const std::optional<LibraryGroupIndex> whole = LibraryGroupIndex::fromJsonBody(body);
        QVERIFY(whole);
        QCOMPARE(whole->size(), 140);
        QCOMPARE(whole->texts.size(), 70 + 70);
        const QString expected = describe(whole);
        for (const qsizetype piece : {1, 7, 63, 64, 65, 129, 1000, 4096}) {
            const QList<qsizetype> cuts = every(body, piece);
            for (const qsizetype stretch : {qsizetype(1), qsizetype(3000), LibraryGroupStream::defaultStretchBytes})
                QVERIFY2(describe(streamed(body, cuts, stretch)) == expected,
                         qPrintable(QStringLiteral("pieces of %1, stretches of %2").arg(piece).arg(stretch)));
        }
    }

    // A large list in pieces of the size a socket hands over, read in
    // several stretches on several workers: texts that repeat across
    // stretches are held once, each with the first record of the list.
    void aLargeListInManyStretches() {
        QByteArray body = R"({"tracks":[)";
        for (int i = 0; i < 6000; ++i) {
            if (i) body += ',';
            body += QStringLiteral(R"({"id":"t%1","title":"Track %1","artist":"Artist %2","album":"Album %3","path":"/m/%2/%3/%1.flac"})")
                        .arg(i).arg(i % 37).arg(i % 211).toUtf8();
        }
        body += R"(],"total":6000})";
        const std::optional<LibraryGroupIndex> whole = LibraryGroupIndex::fromJsonBody(body);
        QVERIFY(whole);
        const QList<qsizetype> cuts = every(body, 16381);
        const std::optional<LibraryGroupIndex> read = streamed(body, cuts, 20000);
        QVERIFY(read);
        QCOMPARE(read->size(), 6000);
        QCOMPARE(read->texts.size(), 37 + 211);
        QCOMPARE(describe(read), describe(whole));
    }

    // The albums and artists tallied as each stretch is joined are those of
    // the rows tallied in one pass: names written in other forms (case,
    // blanks) in other stretches join their group under the first form,
    // and a group's values are the first form of each, in the list's order.
    void theGroupsTalliedAsStretchesJoinAreThoseOfTheRows() {
        QByteArray body = R"({"tracks":[)";
        for (int i = 0; i < 6000; ++i) {
            if (i) body += ',';
            const QString artist = (i % 3 == 0 ? QStringLiteral(" ARTIST %1") : QStringLiteral("Artist %1")).arg(i % 37);
            const QString album = (i % 4 == 1 ? QStringLiteral("album %1 ") : QStringLiteral("Album %1")).arg(i % 211);
            body += QStringLiteral(R"({"id":"t%1","artist":"%2","album":"%3"})").arg(i).arg(artist, album).toUtf8();
            if (i % 500 == 7) body += R"(,{"id":"blank","artist":"  ","album":null})";
        }
        body += R"(],"total":6000})";
        const QList<qsizetype> cuts = every(body, 16381);
        const std::optional<LibraryGroupIndex> read = streamed(body, cuts, 20000);
        QVERIFY(read);
        QVERIFY(read->groups);
        QCOMPARE(qsizetype(read->groups->groups(true).size()), 211);
        QCOMPARE(qsizetype(read->groups->groups(false).size()), 37);
        QCOMPARE(read->groups->groups(true).front().trackCount, 6000 / 211 + 1);
        QCOMPARE(describe(*read->groups), describe(LibraryGroupTally::of(*read)));
    }

    // The groups are kept in the lists' order as each stretch is joined:
    // a stretch's new names, sorted, go before, between and after those of
    // the stretches before it; letter cases and blanks of a name met again
    // in a later stretch (a key cut across the pieces) join its group and
    // do not place it again; blank names have none; Chinese names sort by
    // their code units. Each group once, in the order a sort of all the
    // keys gives.
    void theGroupsAreKeptInTheListsOrderAsStretchesJoin() {
        const QStringList names = {
            QStringLiteral("Mango"),  QStringLiteral("zeta"),     QStringLiteral("  Alpha"), QStringLiteral("海风"),
            QStringLiteral("beta "),  QStringLiteral("MANGO"),    QStringLiteral("   "),     QStringLiteral("Delta"),
            QStringLiteral("alpha"),  QStringLiteral("夜空"), QStringLiteral("Omega"), QStringLiteral("0 Zero"),
            QStringLiteral("ZETA  "), QStringLiteral("kappa"),    QStringLiteral("Beta"),    QStringLiteral("晴天"),
        };
        QByteArray body = R"({"tracks":[)";
        for (int i = 0; i < 900; ++i) {
            if (i) body += ',';
            // Names in another order in each stretch, some only late.
            const QString album = names.at((i * 7 + i / 60) % names.size()) + (i >= 600 ? QString::number(i % 13) : QString());
            const QString artist = names.at((names.size() - 1 - i % names.size()));
            body += QStringLiteral(R"({"id":"t%1","artist":"%2","album":"%3"})").arg(i).arg(artist, album).toUtf8();
        }
        body += R"(],"total":900})";
        const QList<qsizetype> cuts = every(body, 997);
        const std::optional<LibraryGroupIndex> read = streamed(body, cuts, 700);
        QVERIFY(read);
        QVERIFY(read->groups);
        const LibraryGroupTally &tally = *read->groups;
        for (const bool albums : {true, false}) {
            QStringList keys;
            for (const LibraryGroupTally::Group &group : tally.groups(albums)) keys << tally.key(group.key);
            QStringList sorted = keys;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(qsizetype(std::unique(sorted.begin(), sorted.end()) - sorted.begin()), keys.size());
            QStringList ordered;
            for (const qint32 group : tally.order(albums)) ordered << tally.key(tally.groups(albums).at(size_t(group)).key);
            QCOMPARE(ordered, sorted);
        }
        QCOMPARE(tally.order(false).size(), size_t(11));  // the blank name has no group
        QVERIFY(tally.order(true).size() > 100);
        // As a tally of the rows in one pass orders them.
        QCOMPARE(describe(tally), describe(LibraryGroupTally::of(*read)));
    }

    // A text written plainly in one stretch and with escapes, in another
    // letter case or with blanks in others (in Chinese too), with the
    // pieces cut inside its bytes: each text once, as the records read
    // it, each row naming it, and the groups tallied under the first form.
    void aTextInOtherSpellingsAcrossStretchesIsOneText() {
        QByteArray body = R"({"tracks":[)";
        for (int i = 0; i < 3000; ++i) {
            if (i) body += ',';
            const QByteArray n = QByteArray::number(i % 41);
            const QByteArray spellings[] = {"Caf\xc3\xa9 " + n, "Caf\\u00e9 " + n, " CAF\\u00c9 " + n,
                                            "\xe5\xa4\x9c\xe7\xa9\xba/" + n, "\\u591c\\u7a7a\\/" + n, "  "};
            const QByteArray artist = (i % 2 ? "\\u6797 A" : "\xe6\x9e\x97 a") + QByteArray::number(i % 5);
            body += "{\"id\":\"s" + QByteArray::number(i) + "\",\"artist\":\"" + artist + "\",\"album\":\"" +
                    spellings[(i / 7) % 6] + "\"}";
        }
        body += R"(],"total":3000})";
        const QList<qsizetype> cuts = every(body, 1021);
        const std::optional<LibraryGroupIndex> read = streamed(body, cuts, 700);
        QVERIFY(read);
        const LibraryGroupIndex records = LibraryGroupIndex::fromTracks(
            TrackList::fromJsonBody(body, [](const QByteArray &) { return QJsonValue(); }).tracks);
        QCOMPARE(read->size(), 3000);
        QCOMPARE(read->texts, records.texts);
        for (qsizetype row = 0; row < read->size(); ++row) {
            QCOMPARE(read->rows.at(row).artist, records.rows.at(row).artist);
            QCOMPARE(read->rows.at(row).album, records.rows.at(row).album);
        }
        QVERIFY(read->groups);
        QCOMPARE(qsizetype(read->groups->groups(true).size()), 2 * 41);
        QCOMPARE(qsizetype(read->groups->groups(false).size()), 5);
        QCOMPARE(describe(*read->groups), describe(LibraryGroupTally::of(records)));
    }

    // Bodies the scanner does not read give nothing (the caller reads them
    // whole, which gives their error), wherever they are cut; never a
    // partial form.
    void bodiesItDoesNotReadGiveNothing_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray whole = R"({"tracks":[{"id":"a1","artist":"Blue"},{"id":"a2","artist":"Red"}],"total":2})";
        QTest::newRow("cut off inside an item") << whole.left(whole.indexOf("a2") + 1);
        QTest::newRow("cut off after an item") << whole.left(whole.indexOf("},{") + 2);
        QTest::newRow("cut off after the list") << whole.left(whole.indexOf("],") + 2);
        QTest::newRow("cut off inside a string") << whole.left(whole.indexOf("Blue") + 2);
        QTest::newRow("a comma before the end of the list")
            << QByteArray(R"({"tracks":[{"id":"a1","artist":"Blue"},],"total":1})");
        QTest::newRow("two commas") << QByteArray(R"({"tracks":[{"id":"a1"},,{"id":"a2"}]})");
        QTest::newRow("a map closed in the list") << QByteArray(R"({"tracks":[{"id":"a1"}}],"total":1})");
        QTest::newRow("a second list of tracks") << QByteArray(R"({"tracks":[{"id":"a1"}],"tracks":[]})");
        QTest::newRow("an artist that is a number") << QByteArray(R"({"tracks":[{"id":"a1","artist":7}]})");
        QTest::newRow("a repeated id") << QByteArray(R"({"tracks":[{"id":"a1","id":"a2"}]})");
        QTest::newRow("a lone surrogate") << QByteArray(R"({"tracks":[{"id":"a1","artist":"\ud83c"}]})");
        QTest::newRow("broken UTF-8") << QByteArray("{\"tracks\":[{\"id\":\"a1\",\"artist\":\"\xc3(\"}]}");
        QTest::newRow("trailing bytes") << QByteArray(R"({"tracks":[{"id":"a1"}]} x)");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
        QTest::newRow("empty") << QByteArray();
    }

    void bodiesItDoesNotReadGiveNothing() {
        QFETCH(QByteArray, body);
        QVERIFY(!LibraryGroupIndex::fromJsonBody(body));
        for (qsizetype cut = 0; cut <= body.size(); ++cut)
            if (streamed(body, {cut}, 1)) QFAIL(qPrintable(QStringLiteral("read, cut at %1").arg(cut)));
    }

    // A stream dropped halfway (the reply failed, the page went) stops its
    // threads and reads nothing more.
    void aStreamDroppedHalfwayStops() {
        QByteArray body = R"({"tracks":[)";
        for (int i = 0; i < 3000; ++i) body += QStringLiteral(R"({"id":"t%1","artist":"A%1"},)").arg(i).toUtf8();
        for (int round = 0; round < 20; ++round) {
            auto stream = std::make_unique<LibraryGroupStream>(64);
            stream->feed(body.left(body.size() / 2 + round));
            stream.reset();
            // And read in place: the buffer stays the stream's until it stops.
            stream = std::make_unique<LibraryGroupStream>(64);
            QSharedPointer<char> whole(new char[size_t(body.size())], [](char *p) { delete[] p; });
            std::copy(body.constBegin(), body.constEnd(), whole.data());
            stream->arrivedInPlace(whole, body.size() / 2 + round);
            whole.reset();
            stream.reset();
        }
    }
};

QTEST_GUILESS_MAIN(LibraryGroupStreamTest)
#include "tst_library_group_stream.moc"
