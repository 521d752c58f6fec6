#pragma once
// Opening a link (a web page, a mail address) outside the app: through the
// desktop portal's OpenURI (org.freedesktop.portal.OpenURI on the session
// bus) where a portal runs, else through Qt's desktop services (xdg-open or
// a browser found on the PATH). When neither can open it, the link is put
// on the clipboard, so the user can paste it where they like.
//
//   auto outcome = co_await openExternalLink(QUrl("https://example.org"));
//   if (outcome == ExternalLinkOutcome::copied) say("…copied…");

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>

namespace moravine {

enum class ExternalLinkOutcome {
    opened,     // the portal or the desktop took it
    cancelled,  // the portal asked the user, who chose nothing
    copied,     // nothing could open it: it is on the clipboard now
    failed,     // nothing could open it, and it was not to be copied
};

// Whether a link nothing can open goes to the clipboard: not one that
// carries a credential.
enum class UnopenedLink { copy, keepOffClipboard };

// How long a portal's answer is waited for before the link counts as
// taken (its chooser may wait on the user): a portal that says it cannot
// open the link says so at once.
inline constexpr std::chrono::milliseconds kPortalAnswerWait{20000};

QCoro::Task<ExternalLinkOutcome> openExternalLink(QUrl url, UnopenedLink unopened = UnopenedLink::copy);

// The message for a link that went to the clipboard, naming it.
QString linkCopiedMessage(const QUrl &url);

// For tests: what is used in place of Qt's desktop services.
void setDesktopLinkOpener(std::function<bool(const QUrl &)> opener);

}  // namespace moravine
