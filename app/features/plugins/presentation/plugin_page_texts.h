#pragma once
// Small helpers shared by the plug-in centre's pages: the text form of a
// failure, and the size texts.

#include <QString>

#include <exception>

namespace moravine {

// The text form of a failure as the clean-up pages show it: the HTTP
// client's own description, a reading error's, or any other exception's.
QString pluginFailureText(std::exception_ptr error);

// The music download page's form: the server's answer body when the failure
// carries one ({message: not allowed} for a JSON object), else the
// failure's own text.
QString musicDownloadFailureText(std::exception_ptr error);

// "1.5 KB", "1023 B", "10 KB", "5.0 GB" (up to TB).
QString formatEncryptedSize(qint64 bytes);

}  // namespace moravine
