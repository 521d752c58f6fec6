#pragma once
// LibraryGroupStream: the compact form (LibraryGroupIndex) of a track-list
// reply read while the reply is still arriving. Each piece of the body is
// handed over as it comes (feed); a thread of its own cuts the list of
// tracks into stretches of whole items as they complete, keeping only the
// item cut off at a piece's end (with whatever string, escape or UTF-8
// sequence it was cut in), and workers read each stretch while the rest is
// in transit. Once the last piece was fed, finish() waits for the last
// stretch and answers what LibraryGroupIndex::fromJsonBody answers for the
// whole body: the index, or nothing when the body is not in the form the
// scanner reads (the caller then reads the list whole). The whole body is
// held only when it has no list of tracks to cut.
//
//   auto stream = std::make_shared<LibraryGroupStream>();
//   ... stream->feed(piece) for each piece, in order ...
//   std::optional<LibraryGroupIndex> index = stream->finish();  // on a worker
//
// Dropping it before finish() stops its threads (the destructor waits for
// the stretch being read).

#include "library/domain/library_group_index.h"

#include <QByteArray>
#include <QSharedPointer>

#include <memory>
#include <optional>

namespace moravine {

class LibraryGroupStream {
public:
    // Stretches of about `stretchBytes` are read at once.
    // (Small enough that a stretch's bytes stay below kOwnMappingFrom: the
    // heap reuses them from one stretch to the next.)
    static constexpr qsizetype defaultStretchBytes = 256 * 1024;
    explicit LibraryGroupStream(qsizetype stretchBytes = defaultStretchBytes);
    ~LibraryGroupStream();
    LibraryGroupStream(const LibraryGroupStream &) = delete;
    LibraryGroupStream &operator=(const LibraryGroupStream &) = delete;

    // The next piece of the body (from one thread at a time).
    void feed(QByteArray piece);
    // Instead of pieces: the body received into one buffer, of which the
    // first `arrived` bytes are in (more at each call). The stream reads
    // them where they lie and keeps the buffer until it has.
    void arrivedInPlace(QSharedPointer<char> whole, qsizetype arrived);
    // After the last piece: blocks until everything was read. Once only.
    std::optional<LibraryGroupIndex> finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace moravine
