#pragma once
// What a failed cast or remote-output action says to the user: the refusal
// of a renderer, the AirPlay proxy or the XiaoAi bridge in its own words, a
// renderer that cannot be reached or answered with an error, and every other
// failure as the app tells failures of the server. Never an exception's
// type name or a system message.
//
//   catch (...) { notice = text("castScreen.sheet.castFailed", {{"error", castFailureText(std::current_exception())}}); }

#include <QString>
#include <QVariantMap>

#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace moravine {

QString castFailureText(std::exception_ptr failure);

// What a page's cast step came to: `done` when the step made by `make`
// ended, else the text of `failKey` with the failure as its {error} (beside
// `failArgs`).
struct CastStepOutcome {
    bool failed = false;
    QString text;
};
QCoro::Task<CastStepOutcome> runCastStep(std::function<QCoro::Task<void>()> make, QString done, QString failKey,
                                         QVariantMap failArgs = {});

}  // namespace moravine
