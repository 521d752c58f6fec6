/*
 * Encodes values as CBOR and decodes them again, admitting only null, booleans, numbers, text,
 * byte arrays, arrays and maps with text keys. The same recursive check runs before encoding and
 * after decoding, so both directions keep the same rules. Calls and replies are layered on top: a
 * call is a map of method and args, a reply an array led by 0 for success or 1 for error. Input
 * that breaks the rules throws CodecError.
 */
#include "embedding/standard_message_codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>

namespace moravine {

namespace {

constexpr int kMaxDepth = 64;

// The outermost value has depth 0 and each array or map adds one: a number inside 64 nested arrays
// is at depth 64 and passes, inside 65 it throws.
void check(const QCborValue &value, int depth) {
    if (depth > kMaxDepth) throw CodecError("message nested too deeply");
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::False:
    case QCborValue::True:
    case QCborValue::Integer:
    case QCborValue::Double:
    case QCborValue::String:
    case QCborValue::ByteArray:
        return;
    case QCborValue::Array:
        for (const auto &item : value.toArray()) check(item, depth + 1);
        return;
    case QCborValue::Map: {
        const QCborMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!it.key().isString()) throw CodecError("map keys must be text");
            check(it.value(), depth + 1);
        }
        return;
    }
    // Also catches an undefined value inside an array or map; the encoders turn only an outermost
    // value, arguments, result or details from undefined into null.
    default:
        throw CodecError("value type not supported by the message codec");
    }
}

}  // namespace

// Arguments that are not a map, a missing key and a stored null all give null, so a caller cannot
// tell them apart.
QCborValue MethodCall::argument(const QString &key) const {
    if (!arguments.isMap()) return QCborValue(QCborValue::Null);
    const QCborValue v = arguments.toMap().value(key);
    return v.isUndefined() ? QCborValue(QCborValue::Null) : v;
}

// Stricter than encodeMessage on one point: an undefined value throws here instead of passing as
// null.
void StandardMessageCodec::checkEncodable(const QCborValue &value) { check(value, 0); }

QByteArray StandardMessageCodec::encodeMessage(const QCborValue &value) {
    // An undefined value (the default QCborValue) is sent as null.
    const QCborValue v = value.isUndefined() ? QCborValue(QCborValue::Null) : value;
    check(v, 0);
    return v.toCbor();
}

QCborValue StandardMessageCodec::decodeMessage(const QByteArray &bytes) {
    if (bytes.isEmpty()) return QCborValue(QCborValue::Null);
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) throw CodecError("malformed message");
    // The reader stops after one value: for the two bytes 00 00 it reads the integer 0, stands at
    // offset 1 of 2, and the message is refused.
    if (reader.currentOffset() != bytes.size()) throw CodecError("trailing bytes after message");
    check(value, 0);
    return value;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
    QCborMap map;
    map.insert(QStringLiteral("method"), call.method);
    map.insert(QStringLiteral("args"),
               call.arguments.isUndefined() ? QCborValue(QCborValue::Null) : call.arguments);
    return StandardMessageCodec::encodeMessage(map);
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &bytes) {
    const QCborValue value = StandardMessageCodec::decodeMessage(bytes);
    // toMap() gives an empty map for any other type, so this lookup may come before the isMap()
    // check.
    const QCborValue method = value.toMap().value(QStringLiteral("method"));
    if (!value.isMap() || !method.isString()) throw CodecError("not a method call");
    MethodCall call;
    call.method = method.toString();
    call.arguments = value.toMap().value(QStringLiteral("args"));
    if (call.arguments.isUndefined()) call.arguments = QCborValue(QCborValue::Null);
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const QCborValue &result) {
    // Undefined becomes null rather than being left out, because decodeEnvelope accepts a success
    // only with exactly two items: a result of 5 travels as [0, 5].
    QCborArray envelope{0, result.isUndefined() ? QCborValue(QCborValue::Null) : result};
    return StandardMessageCodec::encodeMessage(envelope);
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const QCborValue &details) {
    QCborArray envelope{1, code, message,
                        details.isUndefined() ? QCborValue(QCborValue::Null) : details};
    return StandardMessageCodec::encodeMessage(envelope);
}

MethodResponse StandardMethodCodec::decodeEnvelope(const QByteArray &bytes) {
    MethodResponse response;
    // An encoded envelope has at least one byte, which leaves empty bytes free to mean not
    // implemented.
    if (bytes.isEmpty()) {
        response.kind = MethodResponse::Kind::notImplemented;
        return response;
    }
    const QCborValue value = StandardMessageCodec::decodeMessage(bytes);
    const QCborArray envelope = value.toArray();
    if (!value.isArray() || envelope.isEmpty() || !envelope.at(0).isInteger())
        throw CodecError("malformed reply envelope");
    const qint64 tag = envelope.at(0).toInteger();
    if (tag == 0 && envelope.size() == 2) {
        response.kind = MethodResponse::Kind::success;
        response.value = envelope.at(1);
        return response;
    }
    // The code must be text, but a message of another type is read as empty; an unknown tag or a
    // wrong item count falls through to the throw.
    if (tag == 1 && envelope.size() == 4 && envelope.at(1).isString()) {
        response.kind = MethodResponse::Kind::error;
        response.code = envelope.at(1).toString();
        response.message = envelope.at(2).isString() ? envelope.at(2).toString() : QString();
        response.details = envelope.at(3);
        return response;
    }
    throw CodecError("malformed reply envelope");
}

}  // namespace moravine
