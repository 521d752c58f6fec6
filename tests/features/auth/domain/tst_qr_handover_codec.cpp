// The QR hand-over's wire forms: the confirmation code and its string hash,
// the offer text in both directions, the encrypted session envelope between
// two devices (checked against OpenSSL directly, as a device of another
// platform would open it), the request check, and the reading of server
// codes with the server match.

#include "core/crypto/crypto.h"
#include "l10n/app_localizations.h"
#include "core/json/json_reader.h"
#include "features/auth/domain/auth_errors.h"
#include "features/auth/domain/qr_confirm_code.h"
#include "features/auth/domain/qr_lan_payload.h"
#include "features/auth/domain/qr_login_payload.h"
#include "features/auth/domain/qr_session_envelope.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

using namespace moravine;

namespace {

// The fixed "now" in milliseconds, handed to the offer and request checks, so that ages are exact:
// kNow - 121'000 is 121 s ago on every run. The server code tests don't use it, since
// QRLoginPayload::parse takes no time.
const qint64 kNow = 1'760'000'000'000;

// QJsonObject keeps its keys sorted, so this text does not follow the order in which validOffer
// lists them. The rows built from it therefore also show that the parser finds fields by name, not
// by place.
QString offerText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The base that the offer rows change one field at a time, so a refusal can be put down to that
// field. It is 5 s old at kNow, well inside the age limit. The time is stored as a double because
// JSON numbers are doubles in Qt; millisecond times lie far below 2^53, so nothing is rounded.
QJsonObject validOffer() {
    return {{"type", "moravine-authorize"},
            {"id", "0f1e2d3c-4b5a-4697-8899-aabbccddeeff"},
            {"challenge", "Y2hhbGxlbmdl"},
            {"callback_url", "http://192.168.1.20:48765/authorize"},
            {"public_key", "cHVibGlj"},
            {"created_at", double(kNow - 5000)}};
}

// X25519 and AES-256-GCM straight from OpenSSL, to open an envelope the way
// an independent implementation does.
QByteArray opensslSharedSecret(const QByteArray &privateKey, const QByteArray &peerPublic) {
    // Exactly 32 bytes are read from each buffer whatever its real size, so the caller must pass
    // full raw X25519 keys. The envelope test passes the receiver's private key and the sender's
    // public key from the envelope.
    EVP_PKEY *own = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(privateKey.constData()), 32);
    EVP_PKEY *peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(peerPublic.constData()), 32);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(own, nullptr);
    QByteArray secret(32, 0);
    size_t length = 32;
    // The chain stops at the first step that fails, and the order is fixed: init, then the peer,
    // then derive. Length goes in as the room in the buffer and comes out as the bytes written.
    const bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
                    EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char *>(secret.data()), &length) == 1;
    // Reached on success and failure alike. The context goes before the keys it was made from, and
    // the OpenSSL free functions accept null, so no branch is needed for a key that could not be
    // built.
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    EVP_PKEY_free(own);
    // An empty array marks failure, which is why the caller checks for 32 bytes before using the
    // result as a key.
    return ok ? secret : QByteArray();
}

// Opens one AES-256-GCM message and gives nothing back unless the tag fits. The tag is taken by
// value because EVP_CIPHER_CTX_ctrl wants a pointer to non-const data, and the caller's copy must
// stay as it is.
std::optional<QByteArray> opensslGcmOpen(const QByteArray &key, const QByteArray &nonce, const QByteArray &ciphertext,
                                         QByteArray tag) {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // GCM adds no padding, so the plaintext is as long as the ciphertext and this buffer is
    // enough.
    QByteArray plain(ciphertext.size(), 0);
    int length = 0;
    int final = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The steps can't be swapped: the cipher is chosen first, the nonce length is set before the
    // nonce itself, and the tag is set before the final call, which is the one that compares it.
    // Up to then the decrypted bytes are unproven.
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, k, n) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &length,
                          reinterpret_cast<const unsigned char *>(ciphertext.constData()), int(ciphertext.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(tag.size()), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(plain.data()) + length, &final) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // A wrong tag ends here, and the bytes already written to plain are dropped rather than
    // returned.
    if (!ok) return std::nullopt;
    return plain.left(length + final);
}

// The external address and the fnOS fields stay unset, so the round trip can check that they
// travel as null. The é in the token takes two bytes in UTF-8 and would come back changed if
// either side used another encoding.
QrSessionData sampleSession() {
    QrSessionData data;
    data.serverBaseUrl = QStringLiteral("http://192.168.1.5:8080");
    data.internalBaseUrl = QStringLiteral("http://192.168.1.5:8080");
    data.token = QStringLiteral("tok-é-123");
    data.username = QStringLiteral("alice");
    data.userId = QStringLiteral("u1");
    data.role = QStringLiteral("admin");
    return data;
}

// An envelope built by hand from its parts, for refusals.
QString envelopeOf(const QJsonObject &outer) {
    return crypto::toBase64(QJsonDocument(outer).toJson(QJsonDocument::Compact));
}

// Turns a refusal into one line, "status error field detail", with "-" for an absent field or
// detail, so that a single comparison covers all four. For example, a wrong tag gives "400
// decrypt_failed encrypted -". Only QrAuthorizationFailure is caught; another exception escapes
// and fails the test.
QString failureOf(const std::function<void()> &run) {
    try {
        run();
    } catch (const QrAuthorizationFailure &failure) {
        // The status fills %1 first; the three texts then go in with one call, so a percent sign
        // inside one of them is not taken for a place marker.
        return QStringLiteral("%1 %2 %3 %4")
            .arg(failure.status())
            .arg(failure.error(), failure.field().value_or("-"), failure.detail().value_or("-"));
    }
    return QStringLiteral("accepted");
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration and feeds a slot such as
// offerReading from the table built by offerReading_data. The two names must stay in step, or the
// test would run without its rows.
class QrHandoverCodecTest : public QObject {
    Q_OBJECT

private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    // ---- confirmation code ----

    void stringHashCheckValues() {
        // Fixed values that pin the hash down. Both devices must work out the same code for the
        // same challenge, so a change in the hash would make their codes disagree.
        QCOMPARE(qrStringHash(QStringLiteral("abc")), 756227931u);
        QCOMPARE(qrStringHash(QString()), 1u);
        // Code units, not bytes: a character outside ASCII counts once.
        QVERIFY(qrStringHash(QStringLiteral("é")) != qrStringHash(QString::fromLatin1("\xC3\xA9")));
    }

    // Covers the range, the repeatability and the separation of the two code kinds. The prefix
    // lengths are pinned because the prefix is part of the hashed text: one changed character
    // gives other codes.
    void confirmCodesAreSixDigitsFromTheirOwnPrefix() {
        QCOMPARE(qstrlen(kQrConfirmCodePrefix), 14u);
        QCOMPARE(qstrlen(kQrPhotoConfirmCodePrefix), 20u);
        QVERIFY(QByteArray(kQrConfirmCodePrefix).endsWith(':'));
        QVERIFY(QByteArray(kQrPhotoConfirmCodePrefix).endsWith(':'));
        const QString challenge = crypto::toBase64(crypto::randomBytes(32));
        // The code of a challenge: hash of the hex digest of prefix + challenge.
        const QString digest = crypto::sha256Hex((QByteArray(kQrConfirmCodePrefix) + challenge.toUtf8()));
        // The remainder lies in 0 to 899999, so adding 100000 gives 100000 to 999999: six digits
        // with no leading zero. A hash of 756227931, for instance, leaves 227931 and gives the
        // code 327931.
        QCOMPARE(confirmCodeForChallenge(challenge), QString::number(qrStringHash(digest) % 900000 + 100000));
        // Random challenges stand in for real ones, and asking twice for the same challenge shows
        // that the code depends on nothing else.
        for (int i = 0; i < 200; ++i) {
            const QString c = crypto::toBase64(crypto::randomBytes(32));
            const QString code = confirmCodeForChallenge(c);
            QCOMPARE(code.size(), 6);
            QVERIFY(code.toInt() >= 100000 && code.toInt() <= 999999);
            QCOMPARE(confirmCodeForChallenge(c), code);
        }
        // Same challenge, other prefix: the digests differ, so a code made for one kind of offer
        // is not the code of the other.
        QVERIFY(confirmCodeForChallenge(challenge) != confirmCodeForPhotoChallenge(challenge));
    }

    // ---- the offer ----

    void offerTextKeepsItsKeyOrder() {
        // No creation time is set here, so toJson must fill in the time it is given. That is why
        // 1760000000000, the value of kNow, ends the expected text.
        AuthLanQrPayload offer{QStringLiteral("id-1"), QStringLiteral("ch=="), QStringLiteral("http://10.0.0.2:48765/authorize"),
                               QStringLiteral("pk=="), QStringLiteral("studio"), std::nullopt};
        // Compared as raw text, since reading it into a QJsonObject would sort the keys and hide a
        // change in their order.
        QCOMPARE(offer.toJson(kNow),
                 QStringLiteral("{\"type\":\"moravine-authorize\",\"id\":\"id-1\",\"challenge\":\"ch==\","
                                "\"callback_url\":\"http://10.0.0.2:48765/authorize\",\"public_key\":\"pk==\","
                                "\"device_name\":\"studio\",\"created_at\":1760000000000}"));
        // An empty device name leaves the key out altogether, and a creation time that is set wins
        // over the time passed to toJson.
        offer.deviceName = QString();
        offer.createdAt = 42;
        QVERIFY(!offer.toJson(kNow).contains(QLatin1String("device_name")));
        QVERIFY(offer.toJson(kNow).endsWith(QLatin1String("\"created_at\":42}")));

        offer.deviceName = QStringLiteral("studio");
        // The round trip needs a set, recent time. Left at 42 the offer would be far too old to
        // parse, and left unset it would be written as kNow and come back set, so the two offers
        // would not be equal.
        offer.createdAt = kNow - 1000;
        QCOMPARE(AuthLanQrPayload::parse(offer.toJson(kNow), kNow), offer);
    }

    void offerReading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");  // "ok", "json" or the message
        // Makes the valid offer with one field changed; an undefined value takes the field out
        // instead.
        const auto with = [](const char *key, const QJsonValue &value) {
            QJsonObject o = validOffer();
            if (value.isUndefined()) o.remove(QLatin1String(key));
            else o.insert(QLatin1String(key), value);
            return offerText(o);
        };
        QTest::newRow("valid, padded with blanks") << ("  " + offerText(validOffer()) + "\n") << "ok";
        // The blanks around the type must be trimmed before it is compared, or this row would be
        // refused as another kind of code.
        QTest::newRow("photo type") << with("type", " moravine-photo-authorize ") << "ok";
        QTest::newRow("player type") << with("type", "moravine-player-authorize") << "ok";
        // Text that is not JSON at all raises JsonParseError, while the array in the next row is
        // sound JSON of the wrong shape and gets the message about the type.
        QTest::newRow("not json") << "moravine-authorize please" << "json";
        QTest::newRow("array") << "[\"moravine-authorize\"]" << "不是 Moravine 扫码登录二维码。";
        // This type belongs to the server codes read by QRLoginPayload, and the offer parser must
        // refuse it.
        QTest::newRow("other type") << with("type", "moravine-login") << "不是 Moravine 扫码登录二维码。";
        // Blanks alone count as missing, because the id is trimmed before the check. The id and
        // the challenge share one message.
        QTest::newRow("blank id") << with("id", "  ") << "二维码缺少授权 ID 或挑战值。";
        QTest::newRow("no challenge") << with("challenge", QJsonValue::Undefined) << "二维码缺少授权 ID 或挑战值。";
        QTest::newRow("callback without host") << with("callback_url", "http:///authorize")
                                               << "二维码中的局域网回调地址无效。";
        QTest::newRow("no public key") << with("public_key", "") << "二维码缺少临时公钥。";
        // This row and the next hold the age limit between 119 and 121 seconds. The exact edge is
        // not pinned.
        QTest::newRow("created 121 s ago") << with("created_at", double(kNow - 121'000))
                                           << "二维码已过期，请在登录设备重新生成。";
        QTest::newRow("created 119 s ago") << with("created_at", double(kNow - 119'000)) << "ok";
        // In this row and the two after it there is no usable creation time, so no age can be
        // worked out and the offer is accepted.
        QTest::newRow("created_at missing") << with("created_at", QJsonValue::Undefined) << "ok";
        QTest::newRow("created_at zero") << with("created_at", 0) << "ok";
        QTest::newRow("created_at not a number") << with("created_at", "yesterday") << "ok";
        // Digits inside a string still count as a time: 200 s is over the limit, so the row is
        // refused, unlike "yesterday", which can't be read as a number.
        QTest::newRow("created_at as text") << with("created_at", QString::number(kNow - 200'000))
                                            << "二维码已过期，请在登录设备重新生成。";
    }
    void offerReading() {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        try {
            const AuthLanQrPayload offer = AuthLanQrPayload::parse(text, kNow);
            // Reaching this line means the parser accepted the text. A row that expected a refusal
            // fails here, as its outcome holds a message instead of "ok".
            QCOMPARE(QStringLiteral("ok"), outcome);
            // No accepted row changes the callback address, so one expected value serves them all.
            QCOMPARE(offer.callbackUrl, QStringLiteral("http://192.168.1.20:48765/authorize"));
        } catch (const AuthFormatError &error) {
            QCOMPARE(error.message(), outcome);
        } catch (const json::JsonParseError &) {
            // Kept apart from the format errors, so a row also fixes which of the two exceptions
            // its text raises.
            QCOMPARE(QStringLiteral("json"), outcome);
        }
    }

    void offerFieldsAreTrimmedAndCreationKeptOnlyWhenPositive() {
        QJsonObject o = validOffer();
        o.insert("id", "  abc ");
        o.insert("device_name", " Mac mini ");
        o.insert("created_at", 0);
        const AuthLanQrPayload offer = AuthLanQrPayload::parse(offerText(o), kNow);
        QCOMPARE(offer.id, QStringLiteral("abc"));
        QCOMPARE(offer.deviceName, std::optional<QString>(QStringLiteral("Mac mini")));
        QCOMPARE(offer.createdAt, std::nullopt);
        // The quick test looks at the text and not at the type field: an offer type under "note"
        // is enough for a yes. A yes is therefore only a hint, and AuthLanQrPayload::parse still
        // has to decide.
        QVERIFY(isLanQrOfferText(QStringLiteral("{\"note\":\"moravine-player-authorize\"}")));
        QVERIFY(!isLanQrOfferText(QStringLiteral("{\"type\":\"moravine-login\"}")));
    }

    // ---- the envelope ----

    void envelopeRoundTripBetweenTwoDevices() {
        // The offering device's one-time keys; the sender's own fresh pair.
        const auto receiver = crypto::X25519KeyPair::generate();
        const auto sender = crypto::X25519KeyPair::generate();
        const QrSessionData session = sampleSession();
        // The sender needs only the public half of the receiver's pair, in Base64 as the offer
        // carries it. Its own public key travels inside the envelope, so the receiver can open it
        // with nothing but its own pair.
        const QString envelope = encryptQrSessionEnvelope(sender, crypto::toBase64(receiver.publicKey()), session);

        const QJsonObject opened = decryptQrSessionEnvelope(envelope, receiver);
        QCOMPARE(opened.value("token").toString(), QStringLiteral("tok-é-123"));
        QCOMPARE(opened.value("server_base_url").toString(), QStringLiteral("http://192.168.1.5:8080"));
        // A missing key would read as undefined, for which isNull is false. This therefore proves
        // that the key is present and holds null, and the count of ten below includes such keys.
        QVERIFY(opened.value("external_base_url").isNull());
        QCOMPARE(opened.keys().size(), 10);

        // The outer form, read as another implementation would.
        const QByteArray outerText = crypto::fromBase64(envelope);
        // The order session, nonce, mac, peer_public_key is checked on the raw bytes, because the
        // QJsonObject made from them next no longer keeps it.
        QVERIFY(outerText.startsWith("{\"session\":\""));
        QVERIFY(outerText.indexOf("\"nonce\"") < outerText.indexOf("\"mac\""));
        QVERIFY(outerText.indexOf("\"mac\"") < outerText.indexOf("\"peer_public_key\""));
        const QJsonObject outer = QJsonDocument::fromJson(outerText).object();
        const QByteArray nonce = crypto::fromBase64(outer.value("nonce").toString());
        const QByteArray tag = crypto::fromBase64(outer.value("mac").toString());
        const QByteArray peer = crypto::fromBase64(outer.value("peer_public_key").toString());
        QCOMPARE(nonce.size(), 12);
        QCOMPARE(tag.size(), 16);
        QCOMPARE(peer, sender.publicKey());
        // The GCM key is the raw X25519 secret, nothing derived from it.
        const QByteArray key = opensslSharedSecret(receiver.privateKey(), peer);
        QCOMPARE(key.size(), 32);
        const auto plain = opensslGcmOpen(key, nonce, crypto::fromBase64(outer.value("session").toString()), tag);
        QVERIFY(plain.has_value());
        // Byte for byte, so key order and nulls count too. The two checks after it fix how that
        // text begins and ends, which comparing with toJson alone would not.
        QCOMPARE(*plain, session.toJson());
        QVERIFY(plain->startsWith("{\"server_base_url\":\"http://192.168.1.5:8080\",\"internal_base_url\":"));
        QVERIFY(plain->endsWith("\"fnos_token\":null,\"fnos_id\":null}"));

        // A second hand-over of the same session looks different on the wire.
        QVERIFY(encryptQrSessionEnvelope(sender, crypto::toBase64(receiver.publicKey()), session) != envelope);
    }

    void envelopeRefusals() {
        const auto receiver = crypto::X25519KeyPair::generate();
        const auto sender = crypto::X25519KeyPair::generate();
        // One good envelope is taken apart and changed piece by piece, so each refusal below has a
        // single cause.
        const QString good = encryptQrSessionEnvelope(sender, crypto::toBase64(receiver.publicKey()), sampleSession());
        const QJsonObject outer = QJsonDocument::fromJson(crypto::fromBase64(good)).object();
        const auto open = [&](const QString &envelope) {
            return failureOf([&] { decryptQrSessionEnvelope(envelope, receiver); });
        };

        // The first four cases fail by shape, each one step further in: not Base64, Base64 of text
        // that is not JSON, JSON that is not a map, and a map without its mac. All give
        // invalid_payload.
        QCOMPARE(open(QStringLiteral("not base64!")), QStringLiteral("400 invalid_payload encrypted -"));
        QCOMPARE(open(crypto::toBase64("plain text")), QStringLiteral("400 invalid_payload encrypted -"));
        QCOMPARE(open(crypto::toBase64("[1,2]")), QStringLiteral("400 invalid_payload encrypted -"));
        QJsonObject noMac = outer;
        noMac.remove("mac");
        QCOMPARE(open(envelopeOf(noMac)), QStringLiteral("400 invalid_payload encrypted -"));

        QJsonObject badTag = outer;
        QByteArray tag = crypto::fromBase64(outer.value("mac").toString());
        // Flipping one bit keeps the tag at 16 bytes, so the shape is still right and only the GCM
        // check can refuse it. That is the line between invalid_payload and decrypt_failed.
        tag[0] = char(tag[0] ^ 0x01);
        badTag.insert("mac", crypto::toBase64(tag));
        QCOMPARE(open(envelopeOf(badTag)), QStringLiteral("400 decrypt_failed encrypted -"));
        // Meant for another offer.
        QCOMPARE(failureOf([&] { decryptQrSessionEnvelope(good, crypto::X25519KeyPair::generate()); }),
                 QStringLiteral("400 decrypt_failed encrypted -"));
        // A key of five bytes is good Base64 in the right place, so it passes the shape check and
        // is reported as a failed decryption.
        QJsonObject shortKey = outer;
        shortKey.insert("peer_public_key", crypto::toBase64("short"));
        QCOMPARE(open(envelopeOf(shortKey)), QStringLiteral("400 decrypt_failed encrypted -"));

        // A plaintext that is JSON but not a map.
        const QByteArray key = sender.sharedSecret(receiver.publicKey());
        const QByteArray nonce = crypto::randomBytes(12);
        const auto sealed = crypto::aes256GcmEncrypt("[\"token\"]", key, nonce);
        // Starts from the good envelope to keep the sender's public key; session, nonce and mac
        // must be replaced together, since the tag holds only for that ciphertext and nonce.
        QJsonObject list = outer;
        list.insert("session", crypto::toBase64(sealed.ciphertext));
        list.insert("nonce", crypto::toBase64(nonce));
        list.insert("mac", crypto::toBase64(sealed.tag));
        // The field is now "session" rather than "encrypted": decryption worked and the fault lies
        // in the plaintext.
        QCOMPARE(open(envelopeOf(list)), QStringLiteral("400 invalid_payload session -"));

        // The answer's body leaves out an absent detail and doesn't repeat the status. The text
        // form below is the detail alone when there is one.
        QCOMPARE(QrAuthorizationFailure(400, "missing_field", QStringLiteral("encrypted")).toJson(),
                 QByteArray("{\"error\":\"missing_field\",\"field\":\"encrypted\"}"));
        QCOMPARE(QrAuthorizationFailure(400, "decrypt_failed", std::nullopt, QStringLiteral("x")).toString(),
                 QStringLiteral("x"));
    }

    // ---- the request check ----

    void requestCheck_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("failure");
        // Worked out instead of written down, so the rows keep fitting if the code's formula
        // changes; stringHashCheckValues holds the fixed values.
        const QString code = confirmCodeForChallenge("ch");
        const QJsonObject ok{{"id", "id-1"}, {"challenge", "ch"}, {"confirm_code", code}, {"encrypted", "e"}};
        const auto with = [&](const char *key, const QJsonValue &value) {
            QJsonObject o = ok;
            if (value.isUndefined()) o.remove(QLatin1String(key));
            else o.insert(QLatin1String(key), value);
            return o;
        };
        QTest::newRow("acceptable") << ok << kNow << "accepted";
        // The validator is not told which kind of offer was shown, so it takes either code of the
        // challenge.
        QTest::newRow("photo code") << with("confirm_code", confirmCodeForPhotoChallenge("ch")) << kNow << "accepted";
        // A code sent as a JSON number must match as well. Codes don't start with 0, so no digit
        // is lost on the way.
        QTest::newRow("code as a number") << with("confirm_code", code.toDouble()) << kNow << "accepted";
        // The expiry itself is already too late: the request is good only while now is below kNow
        // + 120'000.
        QTest::newRow("at the expiry") << ok << kNow + 120'000 << "410 expired - -";
        // Both are wrong, yet only the id is reported, so the id is checked before the challenge.
        // The code and the envelope are missing too and go unmentioned.
        QTest::newRow("wrong id and challenge")
            << QJsonObject{{"id", "x"}, {"challenge", "y"}} << kNow << "409 authorization_mismatch id -";
        // A missing id counts as a mismatch (409), whereas a missing code or envelope is a missing
        // field (400).
        QTest::newRow("no id") << with("id", QJsonValue::Undefined) << kNow << "409 authorization_mismatch id -";
        QTest::newRow("wrong challenge") << with("challenge", "c") << kNow << "409 challenge_mismatch challenge -";
        QTest::newRow("empty code") << with("confirm_code", "") << kNow << "400 missing_field confirm_code -";
        QTest::newRow("no envelope") << with("encrypted", QJsonValue::Undefined) << kNow
                                     << "400 missing_field encrypted -";
        QTest::newRow("wrong code") << with("confirm_code", "123456") << kNow
                                    << "400 confirm_code_mismatch confirm_code -";
    }
    void requestCheck() {
        QFETCH(QJsonObject, body);
        QFETCH(qint64, now);
        QFETCH(QString, failure);
        const QrAuthorizationValidator validator{"id-1", "ch", kNow + 120'000};
        const auto result = validator.validate(body, now);
        // Here the failure is returned, not thrown, and no failure means accepted. The line has
        // the same layout as the one from failureOf.
        QCOMPARE(result ? QStringLiteral("%1 %2 %3 %4")
                              .arg(result->status())
                              .arg(result->error(), result->field().value_or("-"), result->detail().value_or("-"))
                        : QStringLiteral("accepted"),
                 failure);
    }

    // ---- server codes ----

    void serverCodes_data() {
        QTest::addColumn<QString>("text");
        // "serverUrl|sessionId|token|username|mobile" or the error message
        QTest::addColumn<QString>("outcome");
        // The server is all that stands before /api/v1/auth/qr/sessions/, with port and base path.
        // The id is the next path part with its percent signs decoded, so a%20b becomes "a b";
        // /confirm and the query are dropped.
        QTest::newRow("request URL")
            << " https://music.example.com:8443/base/api/v1/auth/qr/sessions/a%20b/confirm?x=1 "
            << "https://music.example.com:8443/base|a b|||0";
        // With no id behind the path this is no request URL, so the whole text is taken as a plain
        // server address.
        QTest::newRow("request URL without id") << "https://m.example.com/api/v1/auth/qr/sessions/"
                                                << "https://m.example.com/api/v1/auth/qr/sessions/||||0";
        QTest::newRow("plain address") << "http://192.168.1.5:8080" << "http://192.168.1.5:8080||||0";
        QTest::newRow("ftp address") << "ftp://192.168.1.5" << "不是有效的 Moravine 二维码。";
        QTest::newRow("words") << "hello there" << "不是有效的 Moravine 二维码。";
        // Sound JSON of the wrong shape gets another message than text that is neither JSON nor a
        // web address.
        QTest::newRow("array") << "[1]" << "不是 Moravine 登录二维码。";
        QTest::newRow("unknown type") << "{\"type\":\"moravine-tv\"}" << "不是 Moravine 登录二维码。";
        QTest::newRow("mobile")
            << "{\"type\":\"moravine-mobile-login\",\"server_url\":\" http://h:1 \",\"token\":\"t\",\"username\":\"bob\"}"
            << "http://h:1||t|bob|1";
        // Expiry and user name are optional. The trailing 1 marks a mobile login, the one kind in
        // this table that fills the token column.
        QTest::newRow("mobile without expiry or user")
            << "{\"type\":\"moravine-mobile-login\",\"server_url\":\"http://h\",\"token\":\"t\"}" << "http://h||t||1";
        // Expiry is judged by the real clock, so the rows use dates far from it: 2020 and 2001 as
        // past, 2999 as future.
        QTest::newRow("mobile expired")
            << "{\"type\":\"moravine-mobile-login\",\"server_url\":\"http://h\",\"token\":\"t\",\"expires_at\":\"2020-01-01T00:00:00Z\"}"
            << "移动端登录二维码已过期。";
        // An expiry that can't be read is treated as none, so the code is accepted.
        QTest::newRow("mobile unreadable expiry")
            << "{\"type\":\"moravine-mobile-login\",\"server_url\":\"http://h\",\"token\":\"t\",\"expires_at\":\"soon\"}"
            << "http://h||t||1";
        QTest::newRow("mobile without token")
            << "{\"type\":\"moravine-mobile-login\",\"server_url\":\"http://h\",\"token\":\" \"}"
            << "二维码缺少服务器地址或授权令牌。";
        QTest::newRow("server") << "{\"type\":\"moravine-server\",\"server_url\":\"http://h\"}" << "http://h||||0";
        QTest::newRow("config") << "{\"type\":\" moravine-config \",\"server_url\":\"http://h\"}" << "http://h||||0";
        QTest::newRow("server without url") << "{\"type\":\"moravine-server\",\"server_url\":\"\"}"
                                            << "二维码缺少服务器地址。";
        // The qr_token lands in the session id, not in the token: compare the second column here
        // with the third in the mobile rows.
        QTest::newRow("login")
            << "{\"type\":\"moravine-login\",\"server_url\":\"http://h\",\"qr_token\":\"q1\",\"expires_at\":\"2999-01-01T00:00:00Z\"}"
            << "http://h|q1|||0";
        QTest::newRow("auth with numeric token") << "{\"type\":\"moravine-auth\",\"server_url\":\"http://h\",\"qr_token\":7}"
                                                 << "http://h|7|||0";
        QTest::newRow("login with blank token") << "{\"type\":\"moravine-login\",\"server_url\":\"http://h\",\"qr_token\":\"  \"}"
                                                << "二维码缺少服务器地址或登录令牌。";
        QTest::newRow("login expired")
            << "{\"type\":\"moravine-login\",\"server_url\":\"http://h\",\"qr_token\":\"q\",\"expires_at\":\"2001-01-01T00:00:00+08:00\"}"
            << "二维码登录请求已过期。";
    }
    void serverCodes() {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        try {
            const QRLoginPayload code = QRLoginPayload::parse(text);
            // Absent values become empty columns, so a row can't tell an absent token or user name
            // from an empty one.
            QCOMPARE(QStringList({code.serverUrl, code.sessionId, code.token.value_or(QString()),
                                  code.username.value_or(QString()), code.isMobileLogin ? "1" : "0"})
                         .join('|'),
                     outcome);
        } catch (const AuthFormatError &error) {
            QCOMPARE(error.message(), outcome);
        }
    }

    void serverMatch_data() {
        QTest::addColumn<QStringList>("endpoints");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("matches");
        const QStringList endpoints{"http://192.168.1.5:8080", "https://music.example.com"};
        // The list is empty, so the match has to come from the session's address. It holds only
        // after normalising: letter case, the default port 80 and the closing slash must not
        // count.
        QTest::newRow("the session's server") << QStringList() << "HTTP://NAS.local:80/" << "http://nas.local" << true;
        // The session's address differs here, so the match comes from the list alone. One of the
        // two is enough.
        QTest::newRow("a configured endpoint") << endpoints << "https://music.example.com/" << "http://other" << true;
        QTest::newRow("another server") << endpoints << "http://192.168.1.6:8080" << "http://other" << false;
        QTest::newRow("another port") << endpoints << "http://192.168.1.5:8081" << "http://other" << false;
        QTest::newRow("unusable code url") << endpoints << "ftp://192.168.1.5" << "http://other" << false;
        // The code names the first address on the list, so this refusal can only come from the
        // session's address: it is checked even when an endpoint would match.
        QTest::newRow("unusable session url") << endpoints << "http://192.168.1.5:8080" << "" << false;
    }
    void serverMatch() {
        QFETCH(QStringList, endpoints);
        QFETCH(QString, code);
        QFETCH(QString, session);
        QFETCH(bool, matches);
        QCOMPARE(qrLoginServerMatches(endpoints, code, session), matches);
    }
};

MORAVINE_TEST_CORE_MAIN(QrHandoverCodecTest)
#include "tst_qr_handover_codec.moc"
