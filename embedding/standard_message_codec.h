#pragma once
// The message encoding shared by the app and the host: CBOR restricted to
// null, bool, 64-bit integers, doubles, text, bytes, lists and maps with
// text keys. Anything else is refused on both encode and decode, so that
// both sides always agree on what a message can hold.

#include <QByteArray>
#include <QCborValue>
#include <QString>
#include <stdexcept>

namespace moravine {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    QString method;
    QCborValue arguments;  // usually a map; may be null

    // Map argument by key (null when absent or when arguments is not a map).
    QCborValue argument(const QString &key) const;
};

// What a channel call produced.
struct MethodResponse {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    QCborValue value;    // success
    QString code;        // error
    QString message;     // error
    QCborValue details;  // error
};

class StandardMessageCodec {
public:
    static QByteArray encodeMessage(const QCborValue &value);
    static QCborValue decodeMessage(const QByteArray &bytes);
    // Throws CodecError when `value` holds a type outside the allowed set.
    static void checkEncodable(const QCborValue &value);
};

class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static MethodCall decodeMethodCall(const QByteArray &bytes);
    static QByteArray encodeSuccessEnvelope(const QCborValue &result);
    static QByteArray encodeErrorEnvelope(const QString &code, const QString &message,
                                          const QCborValue &details = {});
    // An empty reply means the other side has no implementation.
    static MethodResponse decodeEnvelope(const QByteArray &bytes);
};

}  // namespace moravine
