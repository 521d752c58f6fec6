/*
 * Turns the raw English text of a playback engine into one catalogue sentence by looking for known
 * phrases. sentence() asks kindOf() for the kind of failure, then builds a catalogue key from the
 * names of the subject and the kind. The phrase lists overlap, so the order in which kindOf()
 * tries them decides the result. No state is kept between calls; the language comes from
 * AppLocalizations at the time of the call.
 */
#include "l10n/engine_failure_text.h"

#include "l10n/app_localizations.h"

#include <algorithm>
#include <iterator>

namespace moravine::EngineFailureText {

namespace {

// Searched for in the lower-cased text, in this order of kinds.
const char *const kUnsupported[] = {
    "unsupported codec",        "decoder not found",        "unrecognized file format",
    "invalid data found",       "cannot determine format",  "could not find codec parameters",
    "no audio stream",          "does not contain any stream", "moov atom not found",
    "no audio or video data played", "unknown format",      "unsupported format",
};
// Entries must be in lower case, because they are compared with lower-cased text; one with a
// capital would never match.
const char *const kUnreachable[] = {
    "failed to resolve hostname", "connection refused", "connection reset", "connection error",
    "timed out",                  "timeout",            "network is unreachable", "no route to host",
    "temporary failure",          "-110",               "-104",                   "-111",
    "tcp:",
};
// These phrases are the broadest: "status code 4" covers every 4xx code written that way, and "not
// found" also occurs inside "decoder not found". They are therefore tried last.
const char *const kNotSent[] = {
    "http error", "status code 4", "status code 5", "server returned", "not found", "forbidden",
    "unauthorized", "failed to open", "cannot open", "could not open", "loading failed", "io error",
};

// Taking the array by reference lets N be deduced, so a list can grow without a separate count.
// The caller must pass text that is already lower-cased.
template <std::size_t N>
bool engineFailureTextContainsAny(const QString &lower, const char *const (&texts)[N]) {
    return std::any_of(std::begin(texts), std::end(texts),
                       [&](const char *text) { return lower.contains(QLatin1String(text)); });
}

// The result is a segment of a catalogue key, not text for display, so renaming one here means
// renaming the matching keys.
const char *subjectName(Subject subject) {
    switch (subject) {
    case Subject::track: return "track";
    case Subject::chapter: return "chapter";
    case Subject::chapterOpen: return "chapterOpen";
    }
    // The switch has no default, which lets a compiler warn when a new enumerator is not handled;
    // this line covers values outside the enumeration.
    return "track";
}

// The segment can differ from the enumerator: unsupportedFormat becomes "unsupported".
const char *kindName(Kind kind) {
    switch (kind) {
    case Kind::notSent: return "notSent";
    case Kind::unreachable: return "unreachable";
    case Kind::unsupportedFormat: return "unsupported";
    case Kind::other: return "other";
    }
    return "other";
}

}  // namespace

// The first list with a match wins. "Decoder not found" gives unsupportedFormat although "not
// found" is also in kNotSent, and "Failed to open: connection refused" gives unreachable, not
// notSent. Empty text matches no phrase and gives other.
Kind kindOf(const QString &engineText) {
    const QString lower = engineText.toLower();
    if (engineFailureTextContainsAny(lower, kUnsupported)) return Kind::unsupportedFormat;
    if (engineFailureTextContainsAny(lower, kUnreachable)) return Kind::unreachable;
    if (engineFailureTextContainsAny(lower, kNotSent)) return Kind::notSent;
    return Kind::other;
}

QString sentence(const QString &engineText, Subject subject) {
    const AppLocalizations &l10n = AppLocalizations::of();
    // This sentence is already in the user's language; classifying it would replace its specific
    // cause with a general one.
    if (engineText == l10n.text(QStringLiteral("playerBar.noAudioOutput"))) return engineText;
    // Both markers are filled by one arg() call: Subject::chapter with "Connection refused" gives
    // "engineFailure.chapter.unreachable".
    return l10n.text(QStringLiteral("engineFailure.%1.%2")
                         .arg(QLatin1String(subjectName(subject)), QLatin1String(kindName(kindOf(engineText)))));
}

}  // namespace moravine::EngineFailureText
