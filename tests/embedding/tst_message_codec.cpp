// The message encoding between the app and the host: every allowed type
// survives a round trip, everything else is refused on both sides, and
// malformed bytes never decode.

#include "embedding/standard_message_codec.h"
#include "support/test_env.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace moravine;

// Lets QTest::addColumn and QFETCH carry a QCborValue through the data tables, which store their
// cells by metatype.
Q_DECLARE_METATYPE(QCborValue)

namespace {

// Wraps the leaf in one-element lists, one per pass, so nested(2, 1) gives [[1]] and depth 0 gives
// the leaf itself. The depth counts lists and leaves the leaf out, which is how the limit of 64 is
// counted in these tests.
QCborValue nested(int depth, const QCborValue &leaf) {
    QCborValue value = leaf;
    for (int i = 0; i < depth; ++i) value = QCborArray{value};
    return value;
}

// Builds the same shape as nested(depth, 1) directly in bytes: nestedBytes(2) is 81 81 01. It goes
// round the encoder on purpose, since the encoder refuses 65 levels and could not produce the
// input that the decoder has to refuse.
QByteArray nestedBytes(int depth) {
    return QByteArray(depth, char(0x81)) + QByteArray(1, char(0x01));  // [[...[1]...]]
}

// QByteArray::fromHex skips characters that are not hex digits instead of reporting them, so a
// typing slip in a row quietly tests other bytes.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

}  // namespace

// Data-driven slots run once per row of the matching _data slot. Values go through
// StandardMessageCodec first, then through StandardMethodCodec, which puts method calls and reply
// envelopes on top of it; on both layers a refusal is a thrown CodecError. The codec calls are
// static and the class has no fields, so rows and slots do not depend on the order they run in.
class TestMessageCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows pick the edges of the types as well as plain values, because the test compares type
    // and value exactly and then the bytes as well.
    void everyAllowedTypeRoundTrips_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::newRow("null") << QCborValue(QCborValue::Null);
        QTest::newRow("false") << QCborValue(false);
        QTest::newRow("true") << QCborValue(true);
        QTest::newRow("zero") << QCborValue(0);
        QTest::newRow("negative") << QCborValue(-1);
        // This value has no exact double: a detour through double would round 9223372036854775807
        // up to 9223372036854775808, and the comparison would fail.
        QTest::newRow("int64 max") << QCborValue(std::numeric_limits<qint64>::max());
        QTest::newRow("int64 min") << QCborValue(std::numeric_limits<qint64>::min());
        QTest::newRow("real") << QCborValue(1.5);
        // Narrowing to float would turn this row into 0 and the next one into infinity, so the
        // pair pins down full double precision at both ends.
        QTest::newRow("tiny real") << QCborValue(5e-324);
        QTest::newRow("huge real") << QCborValue(1.7976931348623157e308);
        QTest::newRow("infinity") << QCborValue(std::numeric_limits<double>::infinity());
        // A null QString must come back as empty text. The type check in the test catches a codec
        // that turns it into null.
        QTest::newRow("empty text") << QCborValue(QString());
        QTest::newRow("text") << QCborValue(QStringLiteral("Hello"));
        // Holds a three-byte and a four-byte UTF-8 sequence. The second becomes a surrogate pair
        // in QString, so two UTF-16 units have to end up as one character in the encoding.
        QTest::newRow("unicode text") << QCborValue(QString::fromUtf8("\xE6\x98\x9F \xF0\x9F\x8E\xB5"));
        QTest::newRow("empty bytes") << QCborValue(QByteArray());
        // The explicit length 3 is needed because the data starts with a zero byte; without it
        // QByteArray would stop there and the row would repeat the empty one.
        QTest::newRow("bytes") << QCborValue(QByteArray("\x00\xff\x10", 3));
        QTest::newRow("empty list") << QCborValue(QCborArray());
        QTest::newRow("empty map") << QCborValue(QCborMap());
        QTest::newRow("list of every scalar")
            << QCborValue(QCborArray{QCborValue(QCborValue::Null), true, 7, 2.25, QStringLiteral("x"),
                                     QByteArray("b")});
        QTest::newRow("lyric line map") << QCborValue(QCborMap{
            {QStringLiteral("text"), QStringLiteral("line")},
            {QStringLiteral("positionMs"), 12345},
            {QStringLiteral("progress"), 0.5},
            {QStringLiteral("visible"), true},
            {QStringLiteral("translation"), QCborValue(QCborValue::Null)}});
        // The colour 0xFF00FF00 is 4278255360, more than a signed 32-bit integer holds, so this
        // row also fails if integers inside nested containers are cut to 32 bits.
        QTest::newRow("nested maps and lists") << QCborValue(QCborMap{
            {QStringLiteral("words"),
             QCborArray{QCborMap{{QStringLiteral("start"), 0}, {QStringLiteral("end"), 300}},
                        QCborMap{{QStringLiteral("start"), 300},
                                 {QStringLiteral("parts"), QCborArray{QCborArray{1, 2}, QCborArray{}}}}}},
            {QStringLiteral("style"), QCborMap{{QStringLiteral("colors"), QCborArray{0xFF00FF00LL, 0}}}}});
        // Exactly at the limit: 64 lists pass here, while 65 are refused in the encoding and
        // decoding tables below. A change of the limit has to move these rows together.
        QTest::newRow("deepest allowed nesting") << nested(64, 1);
    }
    // checkEncodable reports a refusal by throwing, so simply getting past it is the check.
    // Comparing types before values gives a clearer failure when a value changes its kind on the
    // way.
    void everyAllowedTypeRoundTrips() {
        QFETCH(QCborValue, value);
        StandardMessageCodec::checkEncodable(value);
        const QByteArray bytes = StandardMessageCodec::encodeMessage(value);
        const QCborValue decoded = StandardMessageCodec::decodeMessage(bytes);
        QCOMPARE(decoded.type(), value.type());
        QCOMPARE(decoded, value);
        // And again: the encoding of the decoded value is the same bytes.
        QCOMPARE(StandardMessageCodec::encodeMessage(decoded), bytes);
    }

    // NaN has its own test because a NaN double does not equal itself, so the result is checked by
    // type and std::isnan instead of by comparison.
    void notANumberRoundTrips() {
        const QCborValue decoded = StandardMessageCodec::decodeMessage(
            StandardMessageCodec::encodeMessage(std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(decoded.isDouble());
        QVERIFY(std::isnan(decoded.toDouble()));
    }

    // A default-constructed QCborValue is undefined, not null. It is turned into null only as the
    // whole message; inside a list or map it is refused, as the next table shows.
    void undefinedIsSentAsNull() {
        const QByteArray bytes = StandardMessageCodec::encodeMessage(QCborValue());
        QVERIFY(StandardMessageCodec::decodeMessage(bytes).isNull());
        // An empty message also reads as null.
        QVERIFY(StandardMessageCodec::decodeMessage(QByteArray()).isNull());
    }

    void unsupportedValuesAreRefusedWhenEncoding_data() {
        QTest::addColumn<QCborValue>("value");
        QTest::newRow("tag") << QCborValue(QCborTag(1000), 5);
        // QCborValue gives date-times, URLs, regular expressions and UUIDs types of their own, so
        // comparing type() with Tag alone would let these four rows through.
        QTest::newRow("date-time") << QCborValue(QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC));
        QTest::newRow("url") << QCborValue(QUrl(QStringLiteral("http://127.0.0.1/")));
        QTest::newRow("regular expression") << QCborValue(QRegularExpression(QStringLiteral("a+")));
        QTest::newRow("uuid") << QCborValue(QUuid::createUuid());
        QTest::newRow("simple type") << QCborValue(QCborSimpleType(40));
        QTest::newRow("undefined in a list")
            << QCborValue(QCborArray{1, QCborValue(), 3});
        QTest::newRow("undefined in a map")
            << QCborValue(QCborMap{{QStringLiteral("a"), QCborValue()}});
        // Map keys must be text. This row and the two after it show that the other kinds are
        // refused rather than converted, so 1 does not become "1".
        QTest::newRow("integer map key") << QCborValue(QCborMap{{1, QStringLiteral("one")}});
        QTest::newRow("bytes map key") << QCborValue(QCborMap{{QByteArray("k"), 1}});
        QTest::newRow("null map key") << QCborValue(QCborMap{{QCborValue(QCborValue::Null), 1}});
        // The first map in the list is valid and the bad key sits in the second, so a check that
        // stops at the first element would miss it.
        QTest::newRow("bad key deep inside") << QCborValue(QCborMap{
            {QStringLiteral("a"), QCborArray{QCborMap{{QStringLiteral("ok"), 1}}, QCborMap{{true, 1}}}}});
        // Ten levels are well inside the limit of 64, so the tag causes the refusal here and not
        // the depth.
        QTest::newRow("tag deep inside") << nested(10, QCborValue(QCborTag(2), QByteArray("x")));
        QTest::newRow("nested too deeply") << nested(65, 1);
    }
    // The same value has to fail in checkEncodable and in encodeMessage, so a caller can test a
    // value beforehand and get the same verdict as from encoding it.
    void unsupportedValuesAreRefusedWhenEncoding() {
        QFETCH(QCborValue, value);
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMessageCodec::checkEncodable(value));
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMessageCodec::encodeMessage(value));
        // Unsupported arguments or results are refused inside envelopes too.
        QVERIFY_THROWS_EXCEPTION(CodecError,
                                 StandardMethodCodec::encodeMethodCall({QStringLiteral("m"), value}));
        // The value is put inside a list, so the check has to look below the top of the result.
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMethodCodec::encodeSuccessEnvelope(
                                                 QCborArray{value}));
        // The codec itself throws on unsupported details. The method channel tests expect such
        // details to be dropped from the reply, so that has to happen above this layer.
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMethodCodec::encodeErrorEnvelope(
                                                 QStringLiteral("c"), QStringLiteral("m"),
                                                 QCborArray{value}));
    }

    // The inputs are written as bytes because the encoder refuses to produce them. The first group
    // is readable CBOR with contents that are not allowed, the second cannot be read as one
    // complete value.
    void unsupportedOrMalformedBytesAreRefusedWhenDecoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Well-formed CBOR outside the allowed set.
        QTest::newRow("tagged integer") << hex("c11a514b67b0");  // tag 1 (epoch time)
        QTest::newRow("unknown tag") << hex("d903e805");         // tag 1000, 5
        QTest::newRow("date-time text tag") << hex("c074323031332d30332d32315432303a30343a30305a");
        // The two directions differ here: the encoder accepts a lone undefined and sends null for
        // it, but undefined in received bytes is refused.
        QTest::newRow("undefined") << hex("f7");
        QTest::newRow("undefined in a list") << hex("8301f703");
        QTest::newRow("simple value") << hex("f0");
        QTest::newRow("integer map key") << hex("a10102");
        QTest::newRow("list map key") << hex("a1800102");
        QTest::newRow("bad key in nested map") << hex("a1616181a1f401");
        QTest::newRow("nested too deeply") << nestedBytes(65);
        // Malformed CBOR.
        QTest::newRow("truncated list") << hex("8201");
        QTest::newRow("truncated text") << hex("6261");
        QTest::newRow("truncated map") << hex("a2616101");
        QTest::newRow("truncated integer") << hex("1a0102");
        QTest::newRow("lone break") << hex("ff");
        QTest::newRow("reserved additional info") << hex("1c");
        QTest::newRow("unterminated indefinite list") << hex("9f01");
        QTest::newRow("invalid utf-8 text") << hex("62c328");
        // The first byte is a complete value on its own (nestedBytes uses it as its leaf), so the
        // refusal depends on checking that the whole input was consumed.
        QTest::newRow("trailing bytes") << hex("0102");
        QTest::newRow("two values") << hex("a0a0");
        // The whole message is ten bytes long but announces a far greater length, which has to end
        // in a CodecError like the other rows.
        QTest::newRow("length beyond the message") << hex("5bffffffffffffffff00");
    }
    // The three decoders get the same bytes, so the method layer may not let through what the
    // message layer refuses. An empty message is not a row, because it has a meaning of its own:
    // null as a message, not implemented as an envelope.
    void unsupportedOrMalformedBytesAreRefusedWhenDecoding() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMessageCodec::decodeMessage(bytes));
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMethodCodec::decodeMethodCall(bytes));
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMethodCodec::decodeEnvelope(bytes));
    }

    // The counterpart of the 65-level row: 64 levels must decode, and comparing with nested(64, 1)
    // also shows that the two helpers count depth the same way.
    void deepestAllowedNestingDecodes() {
        QCOMPARE(StandardMessageCodec::decodeMessage(nestedBytes(64)), nested(64, 1));
    }

    // Expected arguments have a column of their own because they can differ from what was sent:
    // undefined arguments arrive as null, so the receiver cannot tell a call without arguments
    // from one with null.
    void methodCallsRoundTrip_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QCborValue>("arguments");
        QTest::addColumn<QCborValue>("expectedArguments");
        const QCborMap map{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("ms"), 5}};
        QTest::newRow("map arguments") << "updateLyric" << QCborValue(map) << QCborValue(map);
        QTest::newRow("list arguments") << "register" << QCborValue(QCborArray{1, 2}) << QCborValue(QCborArray{1, 2});
        QTest::newRow("no arguments") << "hide" << QCborValue() << QCborValue(QCborValue::Null);
        QTest::newRow("null arguments") << "hide" << QCborValue(QCborValue::Null) << QCborValue(QCborValue::Null);
        QTest::newRow("unicode method") << QString::fromUtf8("\xE6\x98\xBE\xE7\xA4\xBA") << QCborValue(1) << QCborValue(1);
    }
    void methodCallsRoundTrip() {
        QFETCH(QString, method);
        QFETCH(QCborValue, arguments);
        QFETCH(QCborValue, expectedArguments);
        const MethodCall call =
            StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall({method, arguments}));
        QCOMPARE(call.method, method);
        QCOMPARE(call.arguments, expectedArguments);
    }

    // A missing key and arguments that are not a map both read as null, the same as a key that is
    // present with null. Handlers can therefore look up a key without checking the shape first,
    // but must inspect the arguments to tell these cases apart.
    void methodCallArgumentByKey() {
        const MethodCall call{QStringLiteral("m"),
                              QCborMap{{QStringLiteral("a"), 1}, {QStringLiteral("n"), QCborValue(QCborValue::Null)}}};
        QCOMPARE(call.argument(QStringLiteral("a")), QCborValue(1));
        QVERIFY(call.argument(QStringLiteral("n")).isNull());
        QVERIFY(call.argument(QStringLiteral("missing")).isNull());
        const MethodCall listCall{QStringLiteral("m"), QCborArray{1}};
        QVERIFY(listCall.argument(QStringLiteral("a")).isNull());
    }

    // These values are allowed as plain messages, so encoding them succeeds and the CodecError
    // comes from the method call decoder. It requires a map with a text under "method".
    void malformedMethodCallsAreRefused_data() {
        QTest::addColumn<QCborValue>("message");
        QTest::newRow("a list") << QCborValue(QCborArray{QStringLiteral("method")});
        QTest::newRow("a text") << QCborValue(QStringLiteral("hide"));
        QTest::newRow("no method") << QCborValue(QCborMap{{QStringLiteral("args"), 1}});
        QTest::newRow("numeric method") << QCborValue(QCborMap{{QStringLiteral("method"), 3}});
        QTest::newRow("null method") << QCborValue(QCborMap{{QStringLiteral("method"), QCborValue(QCborValue::Null)}});
    }
    void malformedMethodCallsAreRefused() {
        QFETCH(QCborValue, message);
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMethodCodec::decodeMethodCall(
                                                 StandardMessageCodec::encodeMessage(message)));
    }

    void replyEnvelopesRoundTrip() {
        const QCborMap result{{QStringLiteral("status"), QStringLiteral("ok")}};
        MethodResponse success = StandardMethodCodec::decodeEnvelope(
            StandardMethodCodec::encodeSuccessEnvelope(result));
        QCOMPARE(success.kind, MethodResponse::Kind::success);
        QCOMPARE(success.value, QCborValue(result));

        // A success that carries null must stay a success; it must not be confused with the
        // not-implemented reply, which is an empty message.
        MethodResponse nullSuccess =
            StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(QCborValue()));
        QCOMPARE(nullSuccess.kind, MethodResponse::Kind::success);
        QVERIFY(nullSuccess.value.isNull());

        const QCborMap details{{QStringLiteral("field"), QStringLiteral("id")}};
        MethodResponse error = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeErrorEnvelope(
            QStringLiteral("bad_args"), QStringLiteral("Missing id"), details));
        QCOMPARE(error.kind, MethodResponse::Kind::error);
        QCOMPARE(error.code, QStringLiteral("bad_args"));
        QCOMPARE(error.message, QStringLiteral("Missing id"));
        QCOMPARE(error.details, QCborValue(details));

        // Leaves out the details and passes a null message. The decoded response then has an empty
        // message and null details, so callers need no special case for short errors.
        MethodResponse bare = StandardMethodCodec::decodeEnvelope(
            StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("gone"), QString()));
        QCOMPARE(bare.kind, MethodResponse::Kind::error);
        QCOMPARE(bare.code, QStringLiteral("gone"));
        QVERIFY(bare.message.isEmpty());
        QVERIFY(bare.details.isNull());

        // Zero bytes are the not-implemented reply. An encoded null is something else and is
        // refused as an envelope, as the last row of the malformed envelopes shows.
        QCOMPARE(StandardMethodCodec::decodeEnvelope(QByteArray()).kind,
                 MethodResponse::Kind::notImplemented);
    }

    // Builds the envelope by hand as kind 1, code, message, details, to get a null in the message
    // place. The decoder must read it as an empty message and not refuse it as a wrong type.
    void errorEnvelopeWithNullMessage() {
        const QCborArray envelope{1, QStringLiteral("code"), QCborValue(QCborValue::Null),
                                  QCborValue(QCborValue::Null)};
        const MethodResponse r =
            StandardMethodCodec::decodeEnvelope(StandardMessageCodec::encodeMessage(envelope));
        QCOMPARE(r.kind, MethodResponse::Kind::error);
        QCOMPARE(r.code, QStringLiteral("code"));
        QVERIFY(r.message.isEmpty());
    }

    // The accepted shapes are [0, value] for success and [1, code, message, details] for an error.
    // The rows break one thing at a time: container, kind, length or the type of the code.
    void malformedEnvelopesAreRefused_data() {
        QTest::addColumn<QCborValue>("envelope");
        QTest::newRow("a map") << QCborValue(QCborMap{{QStringLiteral("ok"), 1}});
        QTest::newRow("empty list") << QCborValue(QCborArray{});
        QTest::newRow("unknown kind") << QCborValue(QCborArray{2, 1});
        QTest::newRow("kind as text") << QCborValue(QCborArray{QStringLiteral("0"), 1});
        // The value may not be left out, even when there is nothing to return: a success without a
        // result is sent as [0, null].
        QTest::newRow("success without value") << QCborValue(QCborArray{0});
        QTest::newRow("success with extra") << QCborValue(QCborArray{0, 1, 2});
        QTest::newRow("error too short") << QCborValue(QCborArray{1, QStringLiteral("c"), QStringLiteral("m")});
        QTest::newRow("error code not text")
            << QCborValue(QCborArray{1, 5, QStringLiteral("m"), QCborValue(QCborValue::Null)});
        QTest::newRow("null") << QCborValue(QCborValue::Null);
    }
    void malformedEnvelopesAreRefused() {
        QFETCH(QCborValue, envelope);
        QVERIFY_THROWS_EXCEPTION(CodecError, StandardMethodCodec::decodeEnvelope(
                                                 StandardMessageCodec::encodeMessage(envelope)));
    }
};

MORAVINE_TEST_CORE_MAIN(TestMessageCodec)
#include "tst_message_codec.moc"
