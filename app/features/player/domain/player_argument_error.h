#pragma once
// An argument the playback engine refuses (a blank user id, an empty batch
// limit, a sleep duration of zero, ...): the argument's name and a message.
// what() reads "Invalid argument (<name>): <message>".

#include <QString>

#include <stdexcept>

namespace moravine {

class PlayerArgumentError : public std::invalid_argument {
public:
    PlayerArgumentError(QString name, QString message)
        : std::invalid_argument(QStringLiteral("Invalid argument (%1): %2").arg(name, message).toStdString()),
          _name(std::move(name)),
          _message(std::move(message)) {}

    const QString &name() const { return _name; }
    const QString &message() const { return _message; }

private:
    QString _name;
    QString _message;
};

}  // namespace moravine
