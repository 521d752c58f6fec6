/*
 * Turns a captured exception into one redacted line by rethrowing it and choosing the text by its
 * type; the pointer must not be null.
 */
#include "core/diagnostics/error_text.h"

#include "core/diagnostics/redaction.h"
#include "core/network/api_error.h"

namespace moravine {

QString errorTextOf(std::exception_ptr error) {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        // "Not found" with status 404 gives "Not found (404)".
        text = e.statusCode() ? QStringLiteral("%1 (%2)").arg(e.message()).arg(*e.statusCode()) : e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    return redactSensitive(text);
}

}  // namespace moravine
