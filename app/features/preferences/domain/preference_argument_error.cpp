/*
 * Builds the exceptions for refused preference values: the text for what() is composed once, at
 * construction, and the separate parts are kept beside it for callers that need them.
 */
#include "features/preferences/domain/preference_argument_error.h"

namespace moravine {

namespace {

std::string describe(const QString &name, const QString &message, const QVariant &value) {
    // The three-string arg() fills all places in one pass, so a "%1" inside the message is not
    // replaced again.
    return QStringLiteral("Invalid argument (%1): %2: %3").arg(name, message, value.toString()).toStdString();
}

}  // namespace

// The base class is initialised before the members, so describe() reads the arguments before they
// are moved from.
PreferenceArgumentError::PreferenceArgumentError(QString name, QString message, QVariant invalidValue)
    : std::invalid_argument(describe(name, message, invalidValue)),
      _name(std::move(name)),
      _message(std::move(message)),
      _invalidValue(std::move(invalidValue)) {}

// The bounds are turned into text for the base before they move into the members. Value 40 with
// bounds 10 and 24 reads "Invalid argument (value): Not in inclusive range 10..24: 40" when the
// name is "value".
PreferenceRangeError::PreferenceRangeError(QString name, QVariant invalidValue, QVariant start, QVariant end)
    : PreferenceArgumentError(std::move(name),
                              QStringLiteral("Not in inclusive range %1..%2").arg(start.toString(), end.toString()),
                              std::move(invalidValue)),
      _start(std::move(start)),
      _end(std::move(end)) {}

PreferenceRangeError::PreferenceRangeError(QString name, QVariant invalidValue, QString message)
    : PreferenceArgumentError(std::move(name), std::move(message), std::move(invalidValue)) {}

}  // namespace moravine
