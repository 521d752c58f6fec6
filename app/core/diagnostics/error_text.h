#pragma once
// One line about a failure, for a status text or the log: the server's
// message with its status code, else the exception's own text, with
// secrets (tokens, passwords in URLs) taken out.

#include <QString>

#include <exception>

namespace moravine {

QString errorTextOf(std::exception_ptr error);

}  // namespace moravine
