#pragma once
// Errors of the preference change operations for an argument they refuse.
//
// PreferenceArgumentError: the argument's name ("value") and a message.
// PreferenceRangeError: the same for a number outside its allowed range,
// with the bounds when the range is a plain interval.
//
// what() reads "Invalid argument (value): <message>: <value>".

#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>

namespace moravine {

class PreferenceArgumentError : public std::invalid_argument {
public:
    PreferenceArgumentError(QString name, QString message, QVariant invalidValue);

    const QString &name() const { return _name; }
    const QString &message() const { return _message; }
    const QVariant &invalidValue() const { return _invalidValue; }

private:
    QString _name;
    QString _message;
    QVariant _invalidValue;
};

class PreferenceRangeError : public PreferenceArgumentError {
public:
    // A value outside [start, end]; the message is "Not in inclusive range
    // <start>..<end>".
    PreferenceRangeError(QString name, QVariant invalidValue, QVariant start, QVariant end);
    // A value outside a range the message describes.
    PreferenceRangeError(QString name, QVariant invalidValue, QString message);

    // The bounds; invalid when the message alone describes the range.
    const QVariant &start() const { return _start; }
    const QVariant &end() const { return _end; }

private:
    QVariant _start;
    QVariant _end;
};

}  // namespace moravine
