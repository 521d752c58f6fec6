/*
 * Reads the relay domains and signing keys from a JSON settings file and puts them into effect for
 * the process. Each value is checked by itself: a bad one leaves its default in place and adds a
 * line to the problem list, while the others still count. readFnosRelaySettings only gathers
 * values and problems; loadFnosRelaySettings logs the problems and then hands the result to the
 * setters. It has to run before the first query that should use the file's values.
 */
#include "core/network/fnos_relay_settings.h"

#include "core/diagnostics/diag_log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace moravine {

namespace {

const QString kFnosRelaySettingsModule = QStringLiteral("network");

// Letters, digits and inner hyphens per label, at least two labels.
bool isHostName(const QString &text) {
    // Accepts lower case only, so the text must be normalised first. "relay.example" passes;
    // "localhost" (one label), "-a.example" and anything with a scheme or port do not. 253 is the
    // longest a DNS name can be in text form.
    static const QRegularExpression pattern(
        QStringLiteral("^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)+$"));
    return text.size() <= 253 && pattern.match(text).hasMatch();
}

// Printable ASCII without blanks: what goes into a signed text.
bool isKeyText(const QString &text) {
    if (text.isEmpty()) return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

class Reader {
public:
    explicit Reader(QStringList &problems) : _problems(problems) {}

    // A missing section is no problem, but one of the wrong type, null included, is reported once.
    // Either way the empty object returned makes each key in it look absent, so the defaults stay
    // without further messages.
    QJsonObject section(const QJsonObject &root, const QString &name) {
        const QJsonValue value = root.value(name);
        if (value.isUndefined()) return {};
        if (!value.isObject()) {
            _problems << QStringLiteral("\"%1\" is not an object").arg(name);
            return {};
        }
        return value.toObject();
    }

    void domain(const QJsonObject &section, const QString &key, QString &target) {
        // Trimmed and lower-cased before the check, so " Relay.Example " is stored as
        // "relay.example".
        read(section, QStringLiteral("relay_domains"), key, target,
             [](const QString &text) { return text.trimmed().toLower(); }, isHostName,
             QStringLiteral("a host name"));
    }

    void key(const QJsonObject &section, const QString &key, QString &target) {
        // Key text is taken exactly as written, since each character changes the signature. A
        // trailing blank is therefore reported, not trimmed away.
        read(section, QStringLiteral("connect_signing"), key, target, [](const QString &text) { return text; },
             isKeyText, QStringLiteral("printable ASCII text without blanks"));
    }

private:
    template <typename Normalise, typename Valid>
    void read(const QJsonObject &section, const QString &sectionName, const QString &key, QString &target,
              Normalise normalise, Valid valid, const QString &expected) {
        const QJsonValue value = section.value(key);
        if (value.isUndefined()) return;
        const QString text = value.isString() ? normalise(value.toString()) : QString();
        if (!value.isString() || !valid(text)) {
            // Names the section and key but not the value, which keeps signing keys out of the
            // log.
            _problems << QStringLiteral("\"%1\".\"%2\" is not %3").arg(sectionName, key, expected);
            return;
        }
        // Reached only with a valid value; on the earlier returns the target keeps what it held.
        target = text;
    }

    // Refers to the caller's list, which must outlive the reader.
    QStringList &_problems;
};

}  // namespace

QString fnosRelaySettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/moravine/fnos-relay.json");
}

FnosRelaySettings readFnosRelaySettings(const QString &filePath) {
    FnosRelaySettings settings;
    QFile file(filePath);
    // Having no file is the normal case of an installation without own settings: defaults, and
    // nothing to report.
    if (!file.exists()) return settings;
    if (!file.open(QIODevice::ReadOnly)) {
        settings.problems << QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
        return settings;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A top-level array such as [1] parses without error but is no object, hence the two messages.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        settings.problems << (parseError.error != QJsonParseError::NoError
                                  ? QStringLiteral("the file is not valid JSON (%1)").arg(parseError.errorString())
                                  : QStringLiteral("the file does not hold a JSON object"));
        return settings;
    }

    const QJsonObject root = document.object();
    // The reader appends to the same settings object whose fields it fills, so problems and values
    // are returned together.
    Reader reader(settings.problems);
    const QJsonObject domains = reader.section(root, QStringLiteral("relay_domains"));
    reader.domain(domains, QStringLiteral("primary"), settings.domains.primary);
    reader.domain(domains, QStringLiteral("secondary"), settings.domains.secondary);
    const QJsonObject signing = reader.section(root, QStringLiteral("connect_signing"));
    reader.key(signing, QStringLiteral("sign_prefix"), settings.signingKeys.signPrefix);
    reader.key(signing, QStringLiteral("sign_suffix"), settings.signingKeys.signSuffix);
    reader.key(signing, QStringLiteral("auth_key_head"), settings.signingKeys.authKeyHead);
    reader.key(signing, QStringLiteral("auth_key_tail"), settings.signingKeys.authKeyTail);
    return settings;
}

void loadFnosRelaySettings(const QString &filePath) {
    const FnosRelaySettings settings = readFnosRelaySettings(filePath);
    for (const QString &problem : settings.problems)
        DiagLog::warn(kFnosRelaySettingsModule, QStringLiteral("fnos_relay_settings_ignored"),
                      {{"file", filePath}, {"problem", problem}});
    // Both setters run even when there were problems. A value missing from the file or rejected is
    // thus set to its default, replacing whatever was in effect before.
    setFnosRelayDomains(settings.domains);
    setFnosConnectSigningKeys(settings.signingKeys);
}

}  // namespace moravine
