// LibraryGroupStream: a track-list reply's list of tracks cut into
// stretches of whole items as the body arrives, each read on a worker.

#include "library/domain/library_group_stream.h"

#include "core/json/json_byte_scanner.h"
#include "library/domain/library_group_scan_parts.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moravine {

using group_scan::ScannedPart;

namespace {

// The bytes before the list of tracks are looked for up to this size; a
// body with more before its list is read whole.
constexpr qsizetype kMaxHeadBytes = 1024 * 1024;

enum class Head { more, list, none };

// Where the body's list of tracks starts (just past its "["): `more` while
// the bytes before it may still be coming (or do not read: the whole body
// then tells), `none` when the body has no such list to cut.
Head findTrackList(QByteArrayView head, qsizetype *start) {
    json::JsonByteScanner scan(head);
    if (scan.atEnd()) return Head::more;
    scan.expect('{');
    if (scan.failed()) return Head::none;
    if (scan.take('}')) return Head::none;
    for (;;) {
        const QByteArrayView key = scan.key();
        if (scan.failed()) return Head::more;
        if (key == QByteArrayView("tracks")) {
            const char next = scan.peek();
            if (next == '\0') return Head::more;
            if (next != '[') return Head::none;
            scan.take('[');
            *start = scan.position() - head.data();
            return Head::list;
        }
        scan.skipValue();
        if (scan.failed()) return Head::more;
        if (scan.take(',')) continue;
        return scan.peek() == '}' ? Head::none : Head::more;
    }
}

// The bits set in a word, counted inline: the baseline instruction set has
// no count of its own, and std::popcount there is a call into the runtime
// (made three times for every 64 bytes of the list).
int setBitCount(quint64 bits) {
    bits -= (bits >> 1) & 0x5555555555555555ULL;
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((bits * 0x0101010101010101ULL) >> 56);
}

bool isBlankStretch(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
}

}  // namespace

struct LibraryGroupStream::State {
    enum class Stage { head, list, tail, whole };

    explicit State(qsizetype stretch) : stretchBytes(std::max<qsizetype>(1, stretch)) {
        // As many readers as the process may run at once (up to 8): more only
        // contend with the transfer for the same processors.
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
        cutter = std::thread([this] { run(); });
    }

    ~State() {
        stopCutter(true);
        pool.clear();  // stretches not yet begun are dropped with their promises
        pool.waitForDone();
    }

    void stopCutter(bool now) {
        {
            std::lock_guard lock(mutex);
            (now ? stop : ended) = true;
        }
        wake.notify_all();
        if (cutter.joinable()) cutter.join();
    }

    void run() {
        for (;;) {
            std::deque<QByteArray> taken;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || ended || !pieces.empty() || arrived > inPlaceEnd; });
                if (stop || (pieces.empty() && arrived <= inPlaceEnd)) return;
                taken.swap(pieces);
                if (arrived > inPlaceEnd) {
                    whole = arrivedIn;
                    upTo = arrived;
                }
            }
            for (QByteArray &piece : taken) take(std::move(piece));
            if (upTo > inPlaceEnd) advanceInPlace(upTo);
        }
    }

    void take(QByteArray piece) {
        switch (stage) {
        case Stage::head: {
            head += piece;
            qsizetype start = 0;
            if (!listFoundInHead(&start)) return;
            pending = head.mid(start);
            enterList(start);
            cut();
            return;
        }
        case Stage::list:
            if (failed || partFailed) return;  // read no further
            pending += piece;
            cut();
            return;
        case Stage::tail:
            tail += piece;
            return;
        case Stage::whole:
            head += piece;
            return;
        }
    }

    // Whether the track list starts in the reply's head read so far (at
    // `*start`). While more is needed it does not, and a head grown past
    // its bound, or one without the list, gives the reply over to be read
    // whole.
    bool listFoundInHead(qsizetype *start) {
        switch (findTrackList(head, start)) {
        case Head::more:
            if (head.size() > kMaxHeadBytes) stage = Stage::whole;
            return false;
        case Head::none:
            stage = Stage::whole;
            return false;
        case Head::list:
            return true;
        }
        return false;
    }

    // The head keeps what stands before the list at `start`; the list's
    // bytes are cut from here on.
    void enterList(qsizetype start) {
        head.truncate(start);
        head.squeeze();
        stage = Stage::list;
    }

    // The same for the bytes of `whole` up to `end`: the list is cut where
    // it lies, and only the bytes around it are copied.
    void advanceInPlace(qsizetype end) {
        const char *base = whole.data();
        const qsizetype from = std::exchange(inPlaceEnd, end);
        switch (stage) {
        case Stage::head: {
            head = QByteArray(base, end);
            qsizetype start = 0;
            if (!listFoundInHead(&start)) return;
            enterList(start);
            scanned = stretchStart = start;
            pending = QByteArray::fromRawData(base, end);
            cut();
            return;
        }
        case Stage::list:
            if (failed || partFailed) return;
            pending = QByteArray::fromRawData(base, end);
            cut();
            return;
        case Stage::tail:
            tail.append(base + from, end - from);
            return;
        case Stage::whole:
            head.append(base + from, end - from);
            return;
        }
    }

    // Follows the list's nesting over the bytes not yet looked at, handing
    // over a stretch at the first comma between items past a stretch's
    // worth and the last one at the list's "]"; keeps the rest (the item
    // the bytes end in) for the next piece.
    void cut() {
        const char *data = pending.constData();
        const qsizetype end = pending.size();
        qsizetype p = scanned;
        bool done = false;
        while (p < end && !done) {
            // Sixteen-byte loads find the few bytes that matter; a block with
            // a backslash in or just before it goes byte by byte.
            if (end - p >= kBlock && !(p > 0 && data[p - 1] == '\\') && followBlock(data, p, &done)) {
                p += kBlock;
                continue;
            }
            p = followBytes(data, p, std::min(end, p + kBlock), &done);
        }
        if (done) return;
        scanned = p;
        if (stretchStart > 0 && !whole) {
            // The stretches handed over share the old bytes; the rest is copied,
            // with room for the next stretch's pieces (so that it is not
            // grown piece by piece).
            QByteArray rest;
            rest.reserve(end - stretchStart + stretchBytes + kPieceRoom);
            rest.append(data + stretchStart, end - stretchStart);
            pending = std::move(rest);
            scanned -= stretchStart;
            stretchStart = 0;
        }
    }

    static constexpr qsizetype kBlock = 64;
    static constexpr qsizetype kPieceRoom = 128 * 1024;

    // One byte outside a string that may matter, at `p`; true when the list
    // has ended (closed, or a fault).
    bool structural(const char *data, qsizetype p) {
        const char c = data[p];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                if (c == ']') close(p);
                else failed = true;
                return true;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            sawComma = true;
            if (p - stretchStart >= stretchBytes) {
                handOver(pending, stretchStart, p);
                stretchStart = p + 1;
            }
        }
        return false;
    }

    // Follows the nesting over [p, limit) byte by byte; where it stopped.
    qsizetype followBytes(const char *data, qsizetype p, qsizetype limit, bool *done) {
        while (p < limit) {
            if (inString) {
                // To the closing quote: the next one not escaped by an odd
                // run of backslashes. The string began in these bytes (a
                // stretch ends only between items), so the run is in them.
                const char *quote = static_cast<const char *>(std::memchr(data + p, '"', size_t(limit - p)));
                if (!quote) return limit;
                const char *run = quote;
                while (run[-1] == '\\') --run;
                p = quote - data + 1;
                if ((quote - run) % 2 == 0) inString = false;
                continue;
            }
            if (data[p] == '"') inString = true;
            else if (structural(data, p)) {
                *done = true;
                return p;
            }
            ++p;
        }
        return p;
    }

    // The same over the block at `p` at once, when it holds no backslash
    // (false, nothing followed, when it does): the quotes' running parity
    // tells which bytes are in a string.
    bool followBlock(const char *data, qsizetype p, bool *done) {
#if defined(__SSE2__)
        quint64 quotes = 0, backslashes = 0, opens = 0, closes = 0, commas = 0;
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), comma = _mm_set1_epi8(',');
        const __m128i openMap = _mm_set1_epi8('{'), closeMap = _mm_set1_epi8('}');
        const __m128i openList = _mm_set1_epi8('['), closeList = _mm_set1_epi8(']');
        for (int i = 0; i < 4; ++i) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + p + 16 * i));
            const auto bits = [](__m128i m) { return quint64(quint16(_mm_movemask_epi8(m))); };
            quotes |= bits(_mm_cmpeq_epi8(chunk, quote)) << (16 * i);
            backslashes |= bits(_mm_cmpeq_epi8(chunk, backslash)) << (16 * i);
            opens |= bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, openMap), _mm_cmpeq_epi8(chunk, openList))) << (16 * i);
            closes |= bits(_mm_or_si128(_mm_cmpeq_epi8(chunk, closeMap), _mm_cmpeq_epi8(chunk, closeList))) << (16 * i);
            commas |= bits(_mm_cmpeq_epi8(chunk, comma)) << (16 * i);
        }
        if (backslashes) return false;
        quint64 inside = quotes;  // set from an opening quote up to its closing one (excluded)
        for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
        if (inString) inside = ~inside;
        inString = (inside >> 63) & 1;
        opens &= ~inside;
        closes &= ~inside;
        // Deeper in an item than this block's closings reach: no comma
        // between items and no end of the list in it, only the depth moves.
        const int closeCount = setBitCount(closes);
        if (depth > closeCount) {
            depth += setBitCount(opens) - closeCount;
            return true;
        }
        for (quint64 outside = (opens | closes | commas) & ~inside; outside; outside &= outside - 1) {
            if (structural(data, p + std::countr_zero(outside))) {
                *done = true;
                return true;
            }
        }
        return true;
#else
        Q_UNUSED(data);
        Q_UNUSED(p);
        Q_UNUSED(done);
        return false;
#endif
    }

    // The list's "]" at `at`: its last items, and what follows it.
    void close(qsizetype at) {
        tail = QByteArray(pending.constData() + at + 1, pending.size() - at - 1);
        stage = Stage::tail;
        if (!isBlankStretch(QByteArrayView(pending).sliced(stretchStart, at - stretchStart)))
            handOver(pending, stretchStart, at);
        else if (sawComma)
            failed = true;  // a comma before the "]"
        pending = QByteArray();
        stretchStart = 0;
    }

    // A stretch to a worker, which reads it and joins what it read in list
    // order with those before it (the worker that reads the next one in
    // order joins it and any read after it that wait, while the others read
    // on), so that the cutter only cuts and the list is joined while the
    // rest is in transit. A part read keeps its stretch's bytes until it
    // is joined.
    void handOver(const QByteArray &bytes, qsizetype from, qsizetype to) {
        const qsizetype number = handedOver++;
        pool.start([this, bytes, keep = whole, from, to, number] {
            ScannedPart part = group_scan::scanPart(QByteArrayView(bytes).sliced(from, to - from));
            {
                std::lock_guard lock(joinMutex);
                if (part.failed) partFailed = true;
                if (partFailed) return;
                readParts.emplace(number, ReadPart{std::move(part), bytes, keep});
                if (std::exchange(joining, true)) return;
            }
            for (;;) {
                ReadPart next;
                {
                    std::lock_guard lock(joinMutex);
                    if (partFailed || readParts.empty() || readParts.begin()->first != joinedCount) {
                        joining = false;
                        return;
                    }
                    next = std::move(readParts.begin()->second);
                    readParts.erase(readParts.begin());
                    ++joinedCount;
                }
                joiner.add(std::move(next.part));
            }
        });
    }

    // Handed over by feed().
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QByteArray> pieces;
    QSharedPointer<char> arrivedIn;  // the body's buffer, when it is read in place
    qsizetype arrived = 0;           // how many of its bytes are in
    bool ended = false;
    bool stop = false;

    // The cutter's own.
    const qsizetype stretchBytes;
    Stage stage = Stage::head;
    QByteArray head;     // the bytes before the list (all of them for a body read whole)
    QByteArray pending;  // the list's items not yet handed over
    QByteArray tail;     // the bytes after the list
    // Read in place: the body's buffer (kept by each stretch handed over,
    // whose bytes lie in it) and how far the cutter has taken it.
    QSharedPointer<char> whole;
    qsizetype upTo = 0;
    qsizetype inPlaceEnd = 0;
    qsizetype scanned = 0;       // in `pending`, how far the nesting was followed
    qsizetype stretchStart = 0;  // in `pending`, where the next stretch starts
    int depth = 0;
    bool inString = false;
    bool sawComma = false;
    bool failed = false;

    qsizetype handedOver = 0;    // stretches handed to the workers

    // The workers' (under joinMutex; the joiner the joining worker's).
    std::mutex joinMutex;
    struct ReadPart {
        ScannedPart part;
        QByteArray bytes;             // its stretch's
        QSharedPointer<char> whole;   // (or the body's buffer they lie in)
    };
    std::map<qsizetype, ReadPart> readParts;  // read, waiting for one before them
    bool joining = false;                     // a worker is joining them
    qsizetype joinedCount = 0;
    std::atomic<bool> partFailed = false;  // a stretch did not read (the cutter stops too)
    group_scan::IndexJoiner joiner;

    QThreadPool pool;
    std::thread cutter;
};

LibraryGroupStream::LibraryGroupStream(qsizetype stretchBytes) : _state(std::make_unique<State>(stretchBytes)) {}

LibraryGroupStream::~LibraryGroupStream() = default;

void LibraryGroupStream::feed(QByteArray piece) {
    if (piece.isEmpty()) return;
    {
        std::lock_guard lock(_state->mutex);
        _state->pieces.push_back(std::move(piece));
    }
    _state->wake.notify_one();
}

void LibraryGroupStream::arrivedInPlace(QSharedPointer<char> whole, qsizetype arrived) {
    {
        std::lock_guard lock(_state->mutex);
        if (arrived <= _state->arrived) return;
        _state->arrivedIn = std::move(whole);
        _state->arrived = arrived;
    }
    _state->wake.notify_one();
}

std::optional<LibraryGroupIndex> LibraryGroupStream::finish() {
    State &s = *_state;
    s.stopCutter(false);
    if (s.stage == State::Stage::head || s.stage == State::Stage::whole) {
        const QByteArray body = std::exchange(s.head, QByteArray());
        return LibraryGroupIndex::fromJsonBody(body);
    }
    if (s.failed || s.stage != State::Stage::tail) return std::nullopt;
    s.pool.waitForDone();
    if (s.partFailed || s.joinedCount != s.handedOver) return std::nullopt;
    // What surrounds the list, read as a reply whose list is empty: its
    // other members, no second list of tracks, nothing after the map.
    const QByteArray outline = s.head + ']' + s.tail;
    if (!LibraryGroupIndex::fromJsonBody(outline)) return std::nullopt;
    return s.joiner.take();
}

}  // namespace moravine
