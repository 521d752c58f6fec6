#pragma once
// What a playback engine's failure means to the listener. The engine says
// what went wrong in its own English, quoting the stream's address; that
// text goes to the diagnostic log, and the listener reads one sentence in
// their language naming the kind of failure:
//
//   the server did not send it   (a 4xx answer, a stream that would not open)
//   the server could not be reached (connection refused, reset, timed out,
//                                 an unknown host, no route)
//   its format is not supported  (nothing decodable in what arrived)
//   no reason given              (anything else)
//
//   state.error = EngineFailureText::sentence(engineText, EngineFailureText::Subject::chapter);
//
// A text that is already a sentence of the catalogue (the engine found no
// sound output) is kept as it is. (The video player says the same in its
// own words, from the engine's error code.)

#include <QString>

namespace moravine::EngineFailureText {

enum class Kind { notSent, unreachable, unsupportedFormat, other };
// chapterOpen: a chapter whose stream failed again after its retries.
enum class Subject { track, chapter, chapterOpen };

Kind kindOf(const QString &engineText);
QString sentence(const QString &engineText, Subject subject);

}  // namespace moravine::EngineFailureText
