// The lenient readers every API object uses on server replies: key order,
// number, text and boolean rules, lists, nested maps and body parsing.

#include "core/json/json_reader.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>
#include <string_view>
#include <vector>

using namespace moravine;

// Readable failure messages for optional results.
namespace {
// Builds the text that a failed comparison prints for an optional. Text values are put in quotes,
// so an optional holding the word nullopt shows as "nullopt" with quotes and cannot be mistaken
// for one that is empty, and padding or an empty string stays visible.
template <typename T>
QString describe(const std::optional<T> &value) {
    if (!value) return QStringLiteral("nullopt");
    // The branch is chosen at compile time because QString::number does not compile for a QString.
    // bool needs its own branch too: it would convert to a number and print as 1 or 0. Seventeen
    // significant digits are enough to tell any two different doubles apart.
    if constexpr (std::is_same_v<T, QString>)
        return u'"' + *value + u'"';
    else if constexpr (std::is_same_v<T, bool>)
        return *value ? QStringLiteral("true") : QStringLiteral("false");
    else
        return QString::number(*value, 'g', 17);
}
}  // namespace
// QCOMPARE calls QTest::toString for both sides when they differ and releases the result with
// delete[], which is why the text goes through qstrdup and not back as a pointer into a temporary.
// The specialization has to stand at global scope and before the first comparison of that optional
// type, so a new value type gets its line here, ahead of the tests.
#define MORAVINE_OPTIONAL_TO_STRING(T)                                        \
    template <>                                                             \
    char *QTest::toString<std::optional<T>>(const std::optional<T> &value) { \
        return qstrdup(describe(value).toUtf8().constData());               \
    }
MORAVINE_OPTIONAL_TO_STRING(qint64)
MORAVINE_OPTIONAL_TO_STRING(int)
MORAVINE_OPTIONAL_TO_STRING(double)
MORAVINE_OPTIONAL_TO_STRING(bool)
MORAVINE_OPTIONAL_TO_STRING(QString)

namespace {

// A JSON value written as JSON text, e.g. "42", "\"42\"", "null".
QJsonValue valueOf(const QByteArray &jsonText) { return json::parseBody(jsonText); }

// Malformed text throws out of parseBody, but well-formed text that is not a map becomes an empty
// object through toObject(). A fixture that is a list by mistake would therefore look like a map
// with every key missing.
QJsonObject objectOf(const QByteArray &jsonText) { return json::parseBody(jsonText).toObject(); }

// Keys given as a comma-separated list in a data table.
struct KeyList {
    // Splits "a,b" into the two keys a and b. No white space is trimmed, so a space after a comma
    // would become part of the key.
    explicit KeyList(const QByteArray &commaSeparated) {
        for (const QByteArray &key : commaSeparated.split(',')) storage.push_back(key);
        // The views are taken in a second loop, once the storage is complete, so no later
        // push_back touches the strings they point into. The loop variable is a const reference to
        // the stored array: a copy made for the loop would not be the owner the view relies on.
        for (const QByteArray &key : storage) views.emplace_back(key.constData(), key.size());
    }
    // The span refers to the views and the views refer to the stored bytes, so the KeyList has to
    // outlive the use of the returned keys. The tests keep it in a named local for that reason.
    json::Keys keys() const { return json::Keys(std::span<const std::string_view>(views)); }
    // Owns the bytes behind the views. Changing an element after construction could leave its view
    // pointing at old memory.
    std::vector<QByteArray> storage;
    std::vector<std::string_view> views;
};

// Gives results of different types one comparable text. A QJsonDocument holds a map or a list at
// the top, so the value is wrapped in a one-item list: 42 becomes [42] and the list [1] becomes
// [[1]].
QString compact(const QJsonValue &value) {
    // JSON text has no form for undefined, so it gets a marker of its own. This keeps "no key was
    // present" apart from a null value, which prints as [null].
    if (value.isUndefined()) return QStringLiteral("<undefined>");
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

}  // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills a table, and the slot without the
// suffix runs once per row, so both must be renamed together. The class has no fields, which keeps
// the tests independent of their order. Most tests read the same input twice, as a bare value and
// under a key of a map, so that the two overloads of a reader cannot drift apart.
class TestJsonReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- Reply bodies ----
    void parseBodyAcceptsEveryJsonValue_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");  // the value as a one-item list
        // The expected text is the output of compact(), hence the extra pair of brackets around
        // each value.
        QTest::newRow("map") << QByteArray(R"({"a":1,"b":[true,null]})")
                             << R"([{"a":1,"b":[true,null]}])";
        QTest::newRow("list") << QByteArray("[1,\"x\"]") << R"([[1,"x"]])";
        QTest::newRow("bare number") << QByteArray("42") << "[42]";
        // The number is compared by value and not by spelling: -2.5e1 is -25 and is written back
        // without the exponent.
        QTest::newRow("bare real") << QByteArray("-2.5e1") << "[-25]";
        QTest::newRow("bare text") << QByteArray("\"ok\"") << R"(["ok"])";
        QTest::newRow("bare true") << QByteArray("true") << "[true]";
        QTest::newRow("bare null") << QByteArray("null") << "[null]";
        QTest::newRow("white space around") << QByteArray(" \r\n\t{\"a\":1}\n ") << R"([{"a":1}])";
        QTest::newRow("white space around scalar") << QByteArray("\n 7 \n") << "[7]";
        // The three bytes EF BB BF are the UTF-8 byte order mark, which is not part of JSON and
        // must be skipped before a list as well as before a bare scalar. In the C++ literal the
        // bracket ends the last hex escape; a hex digit directly after it would be read as part of
        // that escape.
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[1]") << "[[1]]";
        QTest::newRow("byte order mark, scalar") << QByteArray("\xEF\xBB\xBF\"x\"") << R"(["x"])";
        QTest::newRow("utf-8 text") << QByteArray("{\"t\":\"\xE6\x98\x9F\"}")
                                    << QString::fromUtf8("[{\"t\":\"\xE6\x98\x9F\"}]");
    }
    void parseBodyAcceptsEveryJsonValue() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(compact(json::parseBody(body)), expected);
        // The slot starts with a known text so the test can show that a successful parse leaves it
        // alone. A caller therefore has to look at the returned optional, not at whether the error
        // text is empty.
        QString error = QStringLiteral("untouched");
        const std::optional<QJsonValue> value = json::tryParseBody(body, &error);
        QVERIFY(value.has_value());
        QCOMPARE(compact(*value), expected);
        QCOMPARE(error, QStringLiteral("untouched"));
    }

    void parseBodyRefusesMalformedJson_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qsizetype>("offset");  // -1: not checked
        // With nothing but white space the error is placed at the end of the body: offset 0 for no
        // bytes at all, and 3 for the three bytes in the next row.
        QTest::newRow("empty") << QByteArray() << qsizetype(0);
        QTest::newRow("only white space") << QByteArray(" \n ") << qsizetype(3);
        QTest::newRow("truncated map") << QByteArray(R"({"a":1)") << qsizetype(-1);
        QTest::newRow("truncated list") << QByteArray("[1,2") << qsizetype(-1);
        // The list itself is complete and takes bytes 0 to 2, the space is byte 3, so the error
        // points at the x, byte 4.
        QTest::newRow("garbage after map") << QByteArray("[1] x") << qsizetype(4);
        QTest::newRow("two scalars") << QByteArray("1 2") << qsizetype(-1);
        // Guards the handling of bare scalars. A parser that accepted them by putting brackets
        // around the body would turn this text into the valid list [1, 2]; the neighbouring rows
        // cover other leftovers after a first scalar.
        QTest::newRow("scalars with comma") << QByteArray("1, 2") << qsizetype(-1);
        QTest::newRow("scalar then bracket") << QByteArray("1]") << qsizetype(-1);
        QTest::newRow("single quotes") << QByteArray("{'a':1}") << qsizetype(-1);
        QTest::newRow("bare word") << QByteArray("tru") << qsizetype(-1);
        QTest::newRow("html error page") << QByteArray("<html>502</html>") << qsizetype(-1);
        QTest::newRow("unquoted key") << QByteArray("{a:1}") << qsizetype(-1);
        QTest::newRow("trailing comma") << QByteArray("[1,]") << qsizetype(-1);
        // The syntax is right but the value is beyond the range of a double, which ends near
        // 1.8e308. It counts as malformed and does not become infinity.
        QTest::newRow("number too large") << QByteArray("[1e400]") << qsizetype(-1);
        QTest::newRow("NaN") << QByteArray("NaN") << qsizetype(-1);
    }
    // Runs each bad body through both entry points: tryParseBody reports through an empty optional
    // and an error text, parseBody by throwing. Both must give the same message, so callers can
    // switch between them without losing detail.
    void parseBodyRefusesMalformedJson() {
        QFETCH(QByteArray, body);
        QFETCH(qsizetype, offset);
        QString error;
        QVERIFY(!json::tryParseBody(body, &error).has_value());
        QVERIFY2(error.startsWith(QStringLiteral("Malformed JSON at byte ")), qPrintable(error));
        QVERIFY(!json::tryParseBody(body).has_value());  // no error slot: no crash
        try {
            json::parseBody(body);
            // Reached when nothing was thrown. QFAIL records the failure and returns from the
            // test.
            QFAIL("parseBody accepted a malformed body");
        } catch (const json::JsonParseError &e) {
            QCOMPARE(e.message, error);
            QCOMPARE(QString::fromStdString(e.what()), error);
            // The offset may equal the size of the body, one past the last byte, because input
            // that ends too early is reported at its end.
            QVERIFY(e.offset >= 0 && e.offset <= body.size());
            // The colon belongs to the check: searching for "byte 4:" does not match a message
            // that says "byte 42:".
            QVERIFY2(error.contains(QStringLiteral("byte %1:").arg(e.offset)), qPrintable(error));
            if (offset >= 0) QCOMPARE(e.offset, offset);
        }
    }

    // ---- Key order ----
    void firstPresentKeyWins_data() {
        // A key counts as present when it exists and its value is not null. Empty text, false and
        // an empty list are real answers from the server and stop the search, so a later key
        // cannot replace them.
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first key wins") << QByteArray(R"({"a":1,"b":2})") << QByteArray("a,b") << "[1]";
        QTest::newRow("order is the caller's") << QByteArray(R"({"a":1,"b":2})") << QByteArray("b,a") << "[2]";
        QTest::newRow("missing falls through") << QByteArray(R"({"b":2})") << QByteArray("a,b") << "[2]";
        QTest::newRow("null falls through") << QByteArray(R"({"a":null,"b":2})") << QByteArray("a,b") << "[2]";
        QTest::newRow("empty text is present") << QByteArray(R"({"a":"","b":2})") << QByteArray("a,b") << R"([""])";
        QTest::newRow("false is present") << QByteArray(R"({"a":false,"b":2})") << QByteArray("a,b") << "[false]";
        QTest::newRow("empty list is present") << QByteArray(R"({"a":[],"b":[1]})") << QByteArray("a,b") << "[[]]";
        QTest::newRow("third key") << QByteArray(R"({"c":3})") << QByteArray("a,b,c") << "[3]";
        // The null under the first key is passed over and not handed back: with no other key left
        // the result is undefined, not null.
        QTest::newRow("none present") << QByteArray(R"({"a":null})") << QByteArray("a,b") << "<undefined>";
        QTest::newRow("keys are case sensitive") << QByteArray(R"({"A":1})") << QByteArray("a") << "<undefined>";
        // Looks up a plain ASCII key in a map whose other keys are not ASCII, one of them a
        // character that fits in Latin-1 (é) and one that does not.
        QTest::newRow("non-ascii neighbours") << QByteArray("{\"\xC3\xA9\":1,\"id\":2,\"\xE6\x98\x9F\":3}")
                                              << QByteArray("id") << "[2]";
    }
    void firstPresentKeyWins() {
        QFETCH(QByteArray, object);
        QFETCH(QByteArray, keys);
        QFETCH(QString, expected);
        const KeyList list(keys);
        QCOMPARE(compact(json::firstPresent(objectOf(object), list.keys())), expected);
    }

    // snakeThenCamel takes one snake key and stands for two lookups in order: the key as given,
    // then its camel form. The rules for presence are the same as for a written-out key list, so a
    // null snake key lets the camel key answer.
    void snakeKeyThenDerivedCamelKey_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QByteArray>("snakeKey");
        QTest::addColumn<QString>("expected");
        QTest::newRow("snake only") << QByteArray(R"({"track_count":1})") << QByteArray("track_count") << "[1]";
        QTest::newRow("camel only") << QByteArray(R"({"trackCount":2})") << QByteArray("track_count") << "[2]";
        QTest::newRow("snake before camel") << QByteArray(R"({"trackCount":2,"track_count":1})")
                                            << QByteArray("track_count") << "[1]";
        QTest::newRow("null snake, camel used") << QByteArray(R"({"track_count":null,"trackCount":2})")
                                                << QByteArray("track_count") << "[2]";
        QTest::newRow("three words") << QByteArray(R"({"sampleRateHz":44100})")
                                     << QByteArray("sample_rate_hz") << "[44100]";
        QTest::newRow("no underscore") << QByteArray(R"({"id":"x"})") << QByteArray("id") << R"(["x"])";
        // Two near misses: one keeps the underscore with a capital letter, the other drops the
        // underscore without one. Neither equals track_count or trackCount, so no loose matching
        // takes place.
        QTest::newRow("neither") << QByteArray(R"({"track_Count":1,"trackcount":1})")
                                 << QByteArray("track_count") << "<undefined>";
        // The snake key has 80 times two characters plus "end", 163 in all. In the camel form the
        // first letter stays small, the other 79 become capitals and "End" follows, 83 characters.
        // Both lengths have to stay above the buffer size for this row to keep its purpose.
        const QByteArray longSnake = QByteArray("a_").repeated(80) + "end";  // over the local buffer
        const QByteArray longCamel = "a" + QByteArray("A").repeated(79) + "End";
        QTest::newRow("long key") << (R"({")" + longCamel + R"(":5})") << longSnake << "[5]";
    }
    void snakeKeyThenDerivedCamelKey() {
        QFETCH(QByteArray, object);
        QFETCH(QByteArray, snakeKey);
        QFETCH(QString, expected);
        const std::string_view key(snakeKey.constData(), snakeKey.size());
        QCOMPARE(compact(json::firstPresent(objectOf(object), json::snakeThenCamel(key))), expected);
    }

    void camelCaseOfSnakeKey_data() {
        QTest::addColumn<QByteArray>("snake");
        QTest::addColumn<QString>("camel");
        QTest::newRow("two words") << QByteArray("cue_offset_ms") << "cueOffsetMs";
        QTest::newRow("one word") << QByteArray("id") << "id";
        QTest::newRow("single letters") << QByteArray("a_b_c") << "aBC";
        // A digit has no capital form, so the underscore is simply dropped.
        QTest::newRow("digit after underscore") << QByteArray("top_10") << "top10";
        // Without an underscore nothing changes, and capitals already in the key are kept.
        QTest::newRow("already camel") << QByteArray("sampleRateHz") << "sampleRateHz";
    }
    void camelCaseOfSnakeKey() {
        QFETCH(QByteArray, snake);
        QFETCH(QString, camel);
        QCOMPARE(json::camelCaseOf(std::string_view(snake.constData(), snake.size())), camel);
        // The derived lookup uses the same form.
        QJsonObject object;
        // The object holds the camel form alone. Reading the 1 back shows that the lookup derives
        // exactly the name camelCaseOf returns; for keys without an underscore both names are the
        // same and the first lookup already succeeds.
        object.insert(camel, 1);
        QCOMPARE(json::readInt(object, json::snakeThenCamel(std::string_view(snake.constData(),
                                                                             snake.size()))),
                 std::optional<int>(1));
    }

    void winningKeyIsReadEvenWhenUnreadable() {
        // The first present key decides; a later readable key is not consulted.
        const QJsonObject o = objectOf(R"({"a":"12.5","b":7,"c":5,"d":"x","e":true})");
        // Choosing the key and reading its value are separate steps. "12.5" under a is present but
        // is no integer text, so the result is empty even though b holds 7. The next two lines do
        // the same with a number read as text and a word read as a boolean.
        QCOMPARE(json::readInt64(o, {"a", "b"}), std::nullopt);
        QCOMPARE(json::readText(o, {"c", "d"}), std::nullopt);
        QCOMPARE(json::readBool(o, {"d", "e"}), std::nullopt);
        QCOMPARE(json::readInt64(o, {"missing", "b"}), std::optional<qint64>(7));
    }

    // ---- Integers ----
    void readInteger_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("expected");
        // Read only where the form takes hexadecimal text (the track
        // record); the decimal form every other record uses gives nothing.
        QTest::addColumn<bool>("hexOnly");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("integer") << QByteArray("42") << true << qint64(42) << false;
        QTest::newRow("negative") << QByteArray("-7") << true << qint64(-7) << false;
        QTest::newRow("zero") << QByteArray("0") << true << qint64(0) << false;
        // JSON reals lose their fraction toward zero, so -215.9 gives -215 and -0.5 gives 0;
        // rounding down would give -216 and -1.
        QTest::newRow("real truncated") << QByteArray("215.9") << true << qint64(215) << false;
        QTest::newRow("negative real toward zero") << QByteArray("-215.9") << true << qint64(-215) << false;
        QTest::newRow("small negative real") << QByteArray("-0.5") << true << qint64(0) << false;
        QTest::newRow("exponent") << QByteArray("1e2") << true << qint64(100) << false;
        QTest::newRow("integral real") << QByteArray("3.0") << true << qint64(3) << false;
        // This is 2^53 + 1, the first positive integer a double cannot hold. Any detour through
        // double would return 9007199254740992.
        QTest::newRow("beyond 2^53 exact") << QByteArray("9007199254740993") << true << qint64(9007199254740993) << false;
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true << max << false;
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true << min << false;
        // One above the largest qint64. Values outside the range give no value; they are neither
        // clamped to the limit nor wrapped around.
        QTest::newRow("just above range") << QByteArray("9223372036854775808") << false << qint64(0) << false;
        QTest::newRow("real above range") << QByteArray("1e19") << false << qint64(0) << false;
        QTest::newRow("real below range") << QByteArray("-1e300") << false << qint64(0) << false;
        QTest::newRow("text") << QByteArray("\"42\"") << true << qint64(42) << false;
        QTest::newRow("text with spaces") << QByteArray("\" \\t42 \\n\"") << true << qint64(42) << false;
        QTest::newRow("text plus sign") << QByteArray("\"+5\"") << true << qint64(5) << false;
        QTest::newRow("text minus sign") << QByteArray("\"-5\"") << true << qint64(-5) << false;
        QTest::newRow("text leading zeros") << QByteArray("\"007\"") << true << qint64(7) << false;
        // Hexadecimal text needs the 0x prefix, in either case, and may have a sign before it:
        // 0x1F is 31 and -0x10 is -16. With the last column true, the default form must refuse the
        // same text.
        QTest::newRow("text hex") << QByteArray("\"0x1F\"") << true << qint64(31) << true;
        QTest::newRow("text hex upper") << QByteArray("\"0XfF\"") << true << qint64(255) << true;
        QTest::newRow("text negative hex") << QByteArray("\"-0x10\"") << true << qint64(-16) << true;
        QTest::newRow("text largest") << QByteArray("\"9223372036854775807\"") << true << max << false;
        // The size of this number is 2^63, one more than the largest qint64. Reading the digits as
        // a positive qint64 and negating afterwards would fail here.
        QTest::newRow("text smallest") << QByteArray("\"-9223372036854775808\"") << true << min << false;
        QTest::newRow("text overflow") << QByteArray("\"9223372036854775808\"") << false << qint64(0) << false;
        QTest::newRow("text huge") << QByteArray("\"99999999999999999999999\"") << false << qint64(0) << false;
        // This is 2^64. It is unreadable in both forms, so the last column stays false: that
        // column marks values that only the hexadecimal form can read.
        QTest::newRow("text hex overflow") << QByteArray("\"0x10000000000000000\"") << false << qint64(0) << false;
        // Text is stricter than a JSON number: 215.9 as a number is cut to 215, while "12.5" and
        // "1e3" as text are refused whole.
        QTest::newRow("text fraction") << QByteArray("\"12.5\"") << false << qint64(0) << false;
        QTest::newRow("text exponent") << QByteArray("\"1e3\"") << false << qint64(0) << false;
        QTest::newRow("text empty") << QByteArray("\"\"") << false << qint64(0) << false;
        QTest::newRow("text blank") << QByteArray("\"   \"") << false << qint64(0) << false;
        QTest::newRow("text word") << QByteArray("\"abc\"") << false << qint64(0) << false;
        QTest::newRow("text digits then word") << QByteArray("\"12abc\"") << false << qint64(0) << false;
        QTest::newRow("text inner space") << QByteArray("\"1 2\"") << false << qint64(0) << false;
        QTest::newRow("text sign only") << QByteArray("\"-\"") << false << qint64(0) << false;
        QTest::newRow("text double sign") << QByteArray("\"--1\"") << false << qint64(0) << false;
        QTest::newRow("text hex prefix only") << QByteArray("\"0x\"") << false << qint64(0) << false;
        QTest::newRow("text hex digits without prefix") << QByteArray("\"ff\"") << false << qint64(0) << false;
        QTest::newRow("text NaN") << QByteArray("\"NaN\"") << false << qint64(0) << false;
        QTest::newRow("text Infinity") << QByteArray("\"Infinity\"") << false << qint64(0) << false;
        // An Arabic-Indic three and, in the next row, a fullwidth one. Both are digits to Unicode,
        // and a check with QChar::isDigit would let them through; the reader takes 0 to 9.
        QTest::newRow("text arabic-indic digit") << QByteArray("\"\xD9\xA3\"") << false << qint64(0) << false;
        QTest::newRow("text fullwidth digit") << QByteArray("\"\xEF\xBC\x91\"") << false << qint64(0) << false;
        // Booleans do not turn into 1 or 0 here, although the boolean reader does accept the
        // numbers 1 and 0.
        QTest::newRow("true") << QByteArray("true") << false << qint64(0) << false;
        QTest::newRow("false") << QByteArray("false") << false << qint64(0) << false;
        QTest::newRow("null") << QByteArray("null") << false << qint64(0) << false;
        QTest::newRow("list") << QByteArray("[1]") << false << qint64(0) << false;
        QTest::newRow("map") << QByteArray(R"({"a":1})") << false << qint64(0) << false;
        QTest::newRow("text hex year") << QByteArray("\"0x7E8\"") << true << qint64(2024) << true;
        QTest::newRow("text hex after spaces") << QByteArray("\" 0x10 \"") << true << qint64(16) << true;
    }
    void readInteger() {
        QFETCH(QByteArray, value);
        QFETCH(bool, readable);
        QFETCH(qint64, expected);
        QFETCH(bool, hexOnly);
        const std::optional<qint64> want = readable ? std::optional<qint64>(expected) : std::nullopt;
        // For the text "0x1F" the row expects 31 in the hexadecimal form and nothing in the
        // default form. For the other rows both expectations are the same.
        const std::optional<qint64> decimal = hexOnly ? std::nullopt : want;
        QCOMPARE(json::readInt64(valueOf(value)), decimal);
        QCOMPARE(json::readInt64(valueOf(value), json::IntegerText::decimalOrHex), want);
        // The map form reads the same value under its key.
        const QJsonObject o = objectOf(R"({"n":)" + value + "}");
        QCOMPARE(json::readInt64(o, {"n"}), decimal);
        QCOMPARE(json::readInt64(o, {"n"}, json::IntegerText::decimalOrHex), want);
        // readInt must answer exactly when the default form has a value that also fits an int,
        // which the cast there and back detects: 9007199254740993 becomes 1 as an int and differs,
        // so no value is expected. The has_value() test comes first because an empty optional must
        // not be dereferenced.
        QCOMPARE(json::readInt(o, {"n"}).has_value(), decimal.has_value() && qint64(int(*decimal)) == *decimal);
    }

    void readIntRefusesValuesOutsideInt_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("expected");
        QTest::newRow("int max") << QByteArray("2147483647") << true << std::numeric_limits<int>::max();
        QTest::newRow("int min text") << QByteArray("\"-2147483648\"") << true << std::numeric_limits<int>::min();
        // One above the largest int. It must be refused, since a plain cast would wrap it to
        // -2147483648.
        QTest::newRow("above int") << QByteArray("2147483648") << false << 0;
        QTest::newRow("below int text") << QByteArray("\"-2147483649\"") << false << 0;
        QTest::newRow("real above int") << QByteArray("1e10") << false << 0;
        QTest::newRow("real truncated") << QByteArray("-3.99") << true << -3;
    }
    void readIntRefusesValuesOutsideInt() {
        QFETCH(QByteArray, value);
        QFETCH(bool, readable);
        QFETCH(int, expected);
        const std::optional<int> want = readable ? std::optional<int>(expected) : std::nullopt;
        QCOMPARE(json::readInt(valueOf(value)), want);
        QCOMPARE(json::readInt(objectOf(R"({"n":)" + value + "}"), {"n"}), want);
    }

    // With the key absent, readers of one value return an empty optional and readers of lists
    // return an empty list. objectAt is the exception among the map readers: it gives an empty map
    // where readObject gives no value, so lookups can be chained without a check in between.
    void missingKeysGiveNoValue() {
        const QJsonObject empty;
        QCOMPARE(json::readInt64(empty, {"a"}), std::nullopt);
        QCOMPARE(json::readInt(empty, json::snakeThenCamel("a_b")), std::nullopt);
        QCOMPARE(json::readDouble(empty, {"a"}), std::nullopt);
        QCOMPARE(json::readBool(empty, {"a"}), std::nullopt);
        QCOMPARE(json::readText(empty, {"a"}), std::nullopt);
        QCOMPARE(json::readTrimmedText(empty, {"a"}), std::nullopt);
        QCOMPARE(json::readStrictText(empty, {"a"}), std::nullopt);
        QCOMPARE(json::readTextForm(empty, {"a"}), std::nullopt);
        QCOMPARE(json::readObject(empty, {"a"}), std::nullopt);
        QVERIFY(json::readArray(empty, {"a"}).isEmpty());
        QVERIFY(json::objectAt(empty, {"a"}).isEmpty());
        QVERIFY(json::readObjectItems(empty, {"a"}).isEmpty());
        QVERIFY(json::readTextItems(empty, {"a"}).isEmpty());
    }

    // ---- Reals ----
    void readReal_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("expected");
        QTest::newRow("real") << QByteArray("1.5") << true << 1.5;
        QTest::newRow("integer") << QByteArray("-2") << true << -2.0;
        QTest::newRow("large integer") << QByteArray("9007199254740992") << true << 9007199254740992.0;
        QTest::newRow("text") << QByteArray("\"1.5\"") << true << 1.5;
        QTest::newRow("text trimmed") << QByteArray("\" -2.25 \"") << true << -2.25;
        QTest::newRow("text exponent") << QByteArray("\"3e2\"") << true << 300.0;
        QTest::newRow("text leading dot") << QByteArray("\".5\"") << true << 0.5;
        QTest::newRow("text integer") << QByteArray("\"12\"") << true << 12.0;
        // Text that overflows a double gives no value, and so do the spelled-out NaN and infinity
        // forms below. A caller that gets a number can rely on it being finite.
        QTest::newRow("text overflow") << QByteArray("\"1e400\"") << false << 0.0;
        QTest::newRow("text NaN") << QByteArray("\"NaN\"") << false << 0.0;
        QTest::newRow("text nan") << QByteArray("\"nan\"") << false << 0.0;
        QTest::newRow("text inf") << QByteArray("\"inf\"") << false << 0.0;
        QTest::newRow("text -Infinity") << QByteArray("\"-Infinity\"") << false << 0.0;
        // A comma is refused both as decimal mark and as group separator, so "1,5" is neither 1.5
        // nor 15, whatever the locale of the machine.
        QTest::newRow("text decimal comma") << QByteArray("\"1,5\"") << false << 0.0;
        QTest::newRow("text group separator") << QByteArray("\"1,000\"") << false << 0.0;
        // The reader of reals has no hexadecimal form, unlike the integer reader, which has one on
        // request.
        QTest::newRow("text hex") << QByteArray("\"0x10\"") << false << 0.0;
        QTest::newRow("text word") << QByteArray("\"abc\"") << false << 0.0;
        QTest::newRow("text number then word") << QByteArray("\"1.5kg\"") << false << 0.0;
        QTest::newRow("text empty") << QByteArray("\"\"") << false << 0.0;
        QTest::newRow("true") << QByteArray("true") << false << 0.0;
        QTest::newRow("null") << QByteArray("null") << false << 0.0;
        QTest::newRow("list") << QByteArray("[1.5]") << false << 0.0;
    }
    void readReal() {
        QFETCH(QByteArray, value);
        QFETCH(bool, readable);
        QFETCH(double, expected);
        const std::optional<double> want = readable ? std::optional<double>(expected) : std::nullopt;
        // Comparing optionals uses their exact equality and not the tolerant comparison QCOMPARE
        // has for plain doubles. The readable rows hold values that are exact in binary, such as
        // 1.5 and -2.25; a row with 0.1 would depend on correct rounding as well.
        QCOMPARE(json::readDouble(valueOf(value)), want);
        QCOMPARE(json::readDouble(objectOf(R"({"n":)" + value + "}"), {"n"}), want);
    }

    void nonFiniteNumbersBuiltInCodeAreRefused() {
        // JSON text cannot hold them, but a QJsonValue made in code can.
        const QJsonValue nan(std::numeric_limits<double>::quiet_NaN());
        const QJsonValue inf(std::numeric_limits<double>::infinity());
        QCOMPARE(json::readDouble(nan), std::nullopt);
        QCOMPARE(json::readDouble(inf), std::nullopt);
        // Converting NaN or infinity to an integer is undefined in C++, so the reader has to
        // refuse them before any cast. NaN also compares false with every limit, so a check for
        // "too small or too large" alone would let it pass.
        QCOMPARE(json::readInt64(nan), std::nullopt);
        QCOMPARE(json::readInt64(inf), std::nullopt);
        QCOMPARE(json::readInt(QJsonValue(-std::numeric_limits<double>::infinity())), std::nullopt);
    }

    // ---- Booleans ----
    void readBoolean_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");  // -1: none, 0: false, 1: true
        QTest::newRow("true") << QByteArray("true") << 1;
        QTest::newRow("false") << QByteArray("false") << 0;
        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("one as real") << QByteArray("1.0") << 1;
        // Among numbers just 0 and 1 are booleans. Other numbers are not taken as true the way C++
        // would take them; they give no value.
        QTest::newRow("two") << QByteArray("2") << -1;
        QTest::newRow("minus one") << QByteArray("-1") << -1;
        QTest::newRow("half") << QByteArray("0.5") << -1;
        QTest::newRow("text true") << QByteArray("\"true\"") << 1;
        QTest::newRow("text TRUE") << QByteArray("\"TRUE\"") << 1;
        QTest::newRow("text False") << QByteArray("\"False\"") << 0;
        QTest::newRow("text 1") << QByteArray("\"1\"") << 1;
        QTest::newRow("text 0") << QByteArray("\"0\"") << 0;
        // Boolean text ignores case but is not trimmed, unlike integer text, where surrounding
        // white space is allowed. It is also compared as a whole, so "01" is refused although its
        // number is 1.
        QTest::newRow("text padded true") << QByteArray("\" true\"") << -1;
        QTest::newRow("text yes") << QByteArray("\"yes\"") << -1;
        QTest::newRow("text 01") << QByteArray("\"01\"") << -1;
        QTest::newRow("text empty") << QByteArray("\"\"") << -1;
        QTest::newRow("null") << QByteArray("null") << -1;
        QTest::newRow("list") << QByteArray("[true]") << -1;
        QTest::newRow("map") << QByteArray(R"({"a":true})") << -1;
    }
    void readBoolean() {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        // Maps the three codes of the table to an optional: -1 to no value, 0 to false and 1 to
        // true.
        const std::optional<bool> want = expected < 0 ? std::nullopt : std::optional<bool>(expected == 1);
        QCOMPARE(json::readBool(valueOf(value)), want);
        QCOMPARE(json::readBool(objectOf(R"({"n":)" + value + "}"), {"n"}), want);
    }

    // ---- Text ----
    void readTextTakesOnlyStrings_data() {
        // The two pairs of columns follow the two readers: readText hands the string over
        // unchanged, readTrimmedText strips the ends and treats what is then empty as no text at
        // all.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("isText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isTrimmedText");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("text") << QByteArray("\"Song\"") << true << "Song" << true << "Song";
        QTest::newRow("padded") << QByteArray("\"  Live \\n\"") << true << "  Live \n" << true << "Live";
        // Here the readers part: an empty string is a value for readText and no value for
        // readTrimmedText.
        QTest::newRow("empty") << QByteArray("\"\"") << true << "" << false << "";
        QTest::newRow("blank") << QByteArray("\" \\t \"") << true << " \t " << false << "";
        QTest::newRow("unicode") << QByteArray("\"\xE6\x98\x9F \"") << true << QString::fromUtf8("\xE6\x98\x9F ")
                                 << true << QString::fromUtf8("\xE6\x98\x9F");
        // Numbers and booleans are not turned into text by these two readers; readTextForm is the
        // one that converts.
        QTest::newRow("number") << QByteArray("5") << false << "" << false << "";
        QTest::newRow("boolean") << QByteArray("true") << false << "" << false << "";
        QTest::newRow("list") << QByteArray(R"(["a"])") << false << "" << false << "";
        QTest::newRow("map") << QByteArray(R"({"a":"b"})") << false << "" << false << "";
        QTest::newRow("null") << QByteArray("null") << false << "" << false << "";
    }
    void readTextTakesOnlyStrings() {
        QFETCH(QByteArray, value);
        QFETCH(bool, isText);
        QFETCH(QString, text);
        QFETCH(bool, isTrimmedText);
        QFETCH(QString, trimmed);
        const auto wantText = isText ? std::optional<QString>(text) : std::nullopt;
        const auto wantTrimmed = isTrimmedText ? std::optional<QString>(trimmed) : std::nullopt;
        const QJsonObject o = objectOf(R"({"t":)" + value + "}");
        QCOMPARE(json::readText(valueOf(value)), wantText);
        QCOMPARE(json::readText(o, {"t"}), wantText);
        QCOMPARE(json::readTrimmedText(valueOf(value)), wantTrimmed);
        QCOMPARE(json::readTrimmedText(o, {"t"}), wantTrimmed);
    }

    void blankWinningKeyGivesNoTrimmedText() {
        // The snake key is present and blank: it wins, so no text.
        const QJsonObject o = objectOf(R"({"version_tag":"  ","versionTag":"Live"})");
        QCOMPARE(json::readTrimmedText(o, json::snakeThenCamel("version_tag")), std::nullopt);
        // The counterpart: a null snake key is not present, so the camel key answers and its text
        // is trimmed.
        const QJsonObject fallback = objectOf(R"({"version_tag":null,"versionTag":"  Live "})");
        QCOMPARE(json::readTrimmedText(fallback, json::snakeThenCamel("version_tag")),
                 std::optional<QString>(QStringLiteral("Live")));
    }

    void strictTextRefusesOtherTypes_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QByteArray>("keys");
        // One text column covers the three ways the reader can end: a string, no value, or a
        // JsonTypeError. For the error it holds the key and the name of the type that was found.
        QTest::addColumn<QString>("outcome");  // text, "<none>" or "<error KEY TYPE>"
        QTest::newRow("text") << QByteArray(R"({"title":"x"})") << QByteArray("title") << "x";
        QTest::newRow("empty text") << QByteArray(R"({"title":""})") << QByteArray("title") << "";
        QTest::newRow("missing") << QByteArray(R"({})") << QByteArray("title") << "<none>";
        QTest::newRow("null") << QByteArray(R"({"title":null})") << QByteArray("title") << "<none>";
        QTest::newRow("number") << QByteArray(R"({"title":5})") << QByteArray("title") << "<error title number>";
        QTest::newRow("boolean") << QByteArray(R"({"path":false})") << QByteArray("path") << "<error path boolean>";
        QTest::newRow("list") << QByteArray(R"({"path":["a"]})") << QByteArray("path") << "<error path list>";
        QTest::newRow("map") << QByteArray(R"({"path":{}})") << QByteArray("path") << "<error path map>";
        // Null is passed over without an error, so the search moves on, and the error then names
        // url, the key that held the wrong type, and not the first key asked for.
        QTest::newRow("second key checked when first is null")
            << QByteArray(R"({"streamUrl":null,"url":5})") << QByteArray("streamUrl,url") << "<error url number>";
        QTest::newRow("second key not looked at after text")
            << QByteArray(R"({"streamUrl":"a","url":5})") << QByteArray("streamUrl,url") << "a";
    }
    // Folds the three endings into one string so a single comparison covers them. An unexpected
    // exception type is not caught here.
    void strictTextRefusesOtherTypes() {
        QFETCH(QByteArray, object);
        QFETCH(QByteArray, keys);
        QFETCH(QString, outcome);
        const KeyList list(keys);
        QString got;
        try {
            const std::optional<QString> text = json::readStrictText(objectOf(object), list.keys());
            got = text ? *text : QStringLiteral("<none>");
        } catch (const json::JsonTypeError &e) {
            got = QStringLiteral("<error %1 %2>").arg(e.key, e.foundType);
            QVERIFY(QString::fromStdString(e.what()).contains(e.key));
        }
        QCOMPARE(got, outcome);
    }

    void strictTextNamesDerivedCamelKey() {
        const QJsonObject o = objectOf(R"({"parentPath":3})");
        try {
            json::readStrictText(o, json::snakeThenCamel("parent_path"));
            QFAIL("a number was read as text");
        } catch (const json::JsonTypeError &e) {
            // The caller wrote parent_path, but the error has to name the key as it stands in the
            // reply, or the wrong field would be searched for.
            QCOMPARE(e.key, QStringLiteral("parentPath"));
        }
    }

    void textFormOfAnyValue_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");  // "<none>" for no text
        QTest::newRow("text") << QByteArray("\"abc\"") << "abc";
        QTest::newRow("empty text") << QByteArray("\"\"") << "";
        QTest::newRow("integer") << QByteArray("42") << "42";
        QTest::newRow("negative integer") << QByteArray("-42") << "-42";
        // Large integers keep all their digits; going through double would print 9007199254740992
        // for this one.
        QTest::newRow("beyond 2^53") << QByteArray("9007199254740993") << "9007199254740993";
        QTest::newRow("real") << QByteArray("215.9") << "215.9";
        QTest::newRow("small real") << QByteArray("-0.5") << "-0.5";
        // Very large reals come out in exponent form with a plus sign, so the text form is not
        // always the spelling the server sent.
        QTest::newRow("huge real") << QByteArray("1e21") << "1e+21";
        QTest::newRow("true") << QByteArray("true") << "true";
        QTest::newRow("false") << QByteArray("false") << "false";
        // Lists and maps become compact JSON, which drops the space after the comma.
        QTest::newRow("list") << QByteArray(R"([1, "a"])") << R"([1,"a"])";
        QTest::newRow("map") << QByteArray(R"({"a": 1})") << R"({"a":1})";
        QTest::newRow("null") << QByteArray("null") << "<none>";
    }
    void textFormOfAnyValue() {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const auto want = expected == u"<none>" ? std::nullopt : std::optional<QString>(expected);
        QCOMPARE(json::readTextForm(valueOf(value)), want);
        QCOMPARE(json::readTextForm(objectOf(R"({"v":)" + value + "}"), {"v"}), want);
    }

    // ---- Lists and maps ----
    void nonListsReadAsEmptyLists_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("size");
        QTest::newRow("list") << QByteArray(R"([1,"a",null])") << 3;
        QTest::newRow("empty list") << QByteArray("[]") << 0;
        QTest::newRow("text") << QByteArray("\"a,b\"") << 0;
        QTest::newRow("number") << QByteArray("3") << 0;
        // A map is not a list even when its keys look like positions.
        QTest::newRow("map") << QByteArray(R"({"0":1})") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
    }
    void nonListsReadAsEmptyLists() {
        QFETCH(QByteArray, value);
        QFETCH(int, size);
        QCOMPARE(json::readArray(valueOf(value)).size(), size);
        QCOMPARE(json::readArray(objectOf(R"({"l":)" + value + "}"), {"l"}).size(), size);
    }

    void listItemsThatAreNotMapsAreSkipped_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("maps only") << QByteArray(R"([{"id":"a"},{"id":"b"}])") << QStringList{"a", "b"};
        // Three of the eight items are maps. The map inside the inner list is not looked for, and
        // the empty map counts as an item; its missing id reads as an empty string, hence the last
        // entry.
        QTest::newRow("mixed items")
            << QByteArray(R"([1,{"id":"a"},"x",null,[{"id":"nested"}],true,{"id":"b"},{}])")
            << QStringList{"a", "b", ""};
        QTest::newRow("no maps") << QByteArray(R"([1,"x",null,[]])") << QStringList{};
        // The first item is no map, so the iteration has to skip ahead before it yields anything,
        // and after the last map it must run on to the end without yielding the final 0.
        QTest::newRow("leading and trailing non-maps") << QByteArray(R"([0,{"id":"a"},0])") << QStringList{"a"};
        QTest::newRow("empty list") << QByteArray("[]") << QStringList{};
        QTest::newRow("a map, not a list") << QByteArray(R"({"id":"a"})") << QStringList{};
        QTest::newRow("text") << QByteArray("\"a\"") << QStringList{};
    }
    void listItemsThatAreNotMapsAreSkipped() {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, ids);
        QStringList got;
        for (const QJsonObject &item : json::readObjectItems(valueOf(value)))
            got.append(item.value(QLatin1StringView("id")).toString());
        QCOMPARE(got, ids);

        // Through a key, with the list a temporary of the loop expression.
        QStringList viaKey;
        // Before C++23 the temporaries inside a range expression, here the parsed map, are
        // destroyed before the first pass of the loop. This works as long as the returned items
        // keep the list alive themselves; holding a reference to it would leave the loop reading
        // freed memory.
        for (const QJsonObject &item :
             json::readObjectItems(objectOf(R"({"tracks":)" + value + "}"), {"tracks"}))
            viaKey.append(item.value(QLatin1StringView("id")).toString());
        QCOMPARE(viaKey, ids);

        const json::ObjectItems items = json::readObjectItems(valueOf(value));
        // isEmpty() is about maps and not about list items: [1,"x",null,[]] has four items and
        // still counts as empty. It has to agree with the size of toList() and with the number of
        // steps from begin() to end().
        QCOMPARE(items.isEmpty(), ids.isEmpty());
        QCOMPARE(items.toList().size(), ids.size());
        QCOMPARE(std::distance(items.begin(), items.end()), ids.size());
    }

    void textItems_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("items");
        // A single string is read as a list of one, for replies that send one genre as plain text.
        QTest::newRow("single text trimmed") << QByteArray("\" Rock \"") << QStringList{"Rock"};
        QTest::newRow("blank text") << QByteArray("\"   \"") << QStringList{};
        // Blank strings and items of other types are dropped without an error: the 1 is not
        // converted to text and the inner list is not unpacked.
        QTest::newRow("list of texts")
            << QByteArray(R"([" Pop", 1, "Jazz ", "", "  ", null, ["Soul"], {"a":"b"}, true])")
            << QStringList{"Pop", "Jazz"};
        QTest::newRow("empty list") << QByteArray("[]") << QStringList{};
        QTest::newRow("number") << QByteArray("5") << QStringList{};
        QTest::newRow("map") << QByteArray(R"({"a":"b"})") << QStringList{};
        QTest::newRow("null") << QByteArray("null") << QStringList{};
    }
    void textItems() {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, items);
        QCOMPARE(json::readTextItems(valueOf(value)), items);
        QCOMPARE(json::readTextItems(objectOf(R"({"g":)" + value + "}"), {"g"}), items);
    }

    // An empty list says "no genres" and wins over the second key, while null says nothing and
    // lets the second key answer.
    void emptyListUnderFirstKeyWins() {
        const QJsonObject o = objectOf(R"({"genres":[],"genre":"Rock"})");
        QCOMPARE(json::readTextItems(o, {"genres", "genre"}), QStringList{});
        const QJsonObject nullFirst = objectOf(R"({"genres":null,"genre":"Rock"})");
        QCOMPARE(json::readTextItems(nullFirst, {"genres", "genre"}), QStringList{"Rock"});
    }

    void nestedMaps_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<bool>("isMap");
        QTest::addColumn<int>("sampleRate");  // -1: none
        QTest::newRow("nested map") << QByteArray(R"({"track":{"sample_rate":44100}})") << true << 44100;
        // Nested reads follow the same rules as those at the top: the camel key is found and the
        // text "48000" is read as an integer.
        QTest::newRow("nested camel") << QByteArray(R"({"track":{"sampleRate":"48000"}})") << true << 48000;
        QTest::newRow("empty nested map") << QByteArray(R"({"track":{}})") << true << -1;
        QTest::newRow("nested text") << QByteArray(R"({"track":"t1"})") << false << -1;
        QTest::newRow("nested list") << QByteArray(R"({"track":[{"sample_rate":1}]})") << false << -1;
        QTest::newRow("nested null") << QByteArray(R"({"track":null})") << false << -1;
        // The sample rate lies beside the missing map and not inside it. It must not be picked up,
        // so no value is expected.
        QTest::newRow("missing") << QByteArray(R"({"sample_rate":1})") << false << -1;
    }
    void nestedMaps() {
        QFETCH(QByteArray, object);
        QFETCH(bool, isMap);
        QFETCH(int, sampleRate);
        const QJsonObject o = objectOf(object);
        QCOMPARE(json::readObject(o, {"track"}).has_value(), isMap);
        QCOMPARE(json::readObject(o.value(QLatin1StringView("track"))).has_value(), isMap);
        const auto want = sampleRate < 0 ? std::nullopt : std::optional<int>(sampleRate);
        // Needs no check for a missing map: objectAt returns an empty one, in which the lookup
        // then finds nothing.
        QCOMPARE(json::readInt(json::objectAt(o, {"track"}), json::snakeThenCamel("sample_rate")), want);
    }

    // ---- Together: a reply read into records ----
    void readsAReplyIntoRecords() {
        // Mixes the styles a server may use: ids as number and as text, sizes as text and as
        // number, snake and camel keys, a null title, and two list items that are not records.
        const QByteArray body = R"({
            "total": "3",
            "tracks": [
              {"id": 7, "title": "One", "duration": 215.9, "size_bytes": "1024", "genres": [" Pop "]},
              "stray text",
              {"id": "b", "title": null, "durationMs": 1999, "sizeBytes": 2048, "genre": "Jazz",
               "is_favorite": "true"},
              null,
              {"id": "c", "duration_seconds": null, "duration": "12.5", "file_name": "c.flac",
               "isFavorite": 1}
            ]
        })";
        struct Row {
            QString id;
            QString title;
            std::optional<qint64> seconds;
            std::optional<qint64> ms;
            std::optional<qint64> size;
            QStringList genres;
            bool favorite = false;
        };
        const QJsonObject reply = json::parseBody(body).toObject();
        QList<Row> rows;
        for (const QJsonObject &t : json::readObjectItems(reply, {"tracks"})) {
            Row r;
            // Ids come as numbers or as text, so the converting reader is used: 7 becomes "7" and
            // "b" stays as it is.
            r.id = json::readTextForm(t, {"id"}).value_or(QString());
            // A missing or null title gets the replacement, while a title of another type throws a
            // JsonTypeError and is not replaced silently.
            r.title = json::readStrictText(t, {"title"}).value_or(QStringLiteral("Untitled"));
            // The order matters in the third record: duration_seconds is null and is passed over,
            // then duration holds "12.5", which is present but not readable as an integer.
            r.seconds = json::readInt64(t, {"durationSeconds", "duration_seconds", "duration"});
            r.ms = json::readInt64(t, {"durationMs", "duration_ms"});
            r.size = json::readInt64(t, json::snakeThenCamel("size_bytes"));
            r.genres = json::readTextItems(t, {"genres", "genre"});
            r.favorite = json::readBool(t, json::snakeThenCamel("is_favorite")).value_or(false);
            rows.append(r);
        }
        QCOMPARE(json::readInt(reply, {"total"}), std::optional<int>(3));
        // Five items in the list, of which the stray text and the null are skipped, so the indexes
        // below count records and not positions in the reply.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].id, QStringLiteral("7"));
        QCOMPARE(rows[0].title, QStringLiteral("One"));
        QCOMPARE(rows[0].seconds, std::optional<qint64>(215));
        QCOMPARE(rows[0].size, std::optional<qint64>(1024));
        QCOMPARE(rows[0].genres, QStringList{"Pop"});
        QCOMPARE(rows[0].favorite, false);
        QCOMPARE(rows[1].id, QStringLiteral("b"));
        QCOMPARE(rows[1].title, QStringLiteral("Untitled"));
        // The second record gives its length in milliseconds alone. The readers do not convert
        // between units, so the seconds stay empty and 1999 shows up in ms.
        QCOMPARE(rows[1].seconds, std::nullopt);
        QCOMPARE(rows[1].ms, std::optional<qint64>(1999));
        QCOMPARE(rows[1].size, std::optional<qint64>(2048));
        QCOMPARE(rows[1].genres, QStringList{"Jazz"});
        QCOMPARE(rows[1].favorite, true);
        QCOMPARE(rows[2].seconds, std::nullopt);  // "12.5" is no integer
        // This record has neither size_bytes nor sizeBytes, and the missing size stays empty
        // instead of becoming 0.
        QCOMPARE(rows[2].size, std::nullopt);
        // The flag arrives as the number 1 here and as the text "true" in the record before; both
        // read as true. The first record has no flag and falls back to false.
        QCOMPARE(rows[2].favorite, true);
    }
};

MORAVINE_TEST_CORE_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
