#pragma once
// Errors the sign-in flows raise besides ApiError. Their message is the text
// the login screen shows.

#include <QString>

#include <stdexcept>

namespace moravine {

// Handed-over data that lacks what a sign-in needs.
class AuthFormatError : public std::runtime_error {
public:
    explicit AuthFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

// An operation that cannot run in the present state (a saved account that is
// gone).
class AuthStateError : public std::logic_error {
public:
    explicit AuthStateError(const QString &message) : std::logic_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

}  // namespace moravine
