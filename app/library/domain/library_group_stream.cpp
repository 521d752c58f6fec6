// LibraryGroupStream: a track-list reply's list of tracks cut into
// stretches of whole items as the body arrives, each read on a worker.

#include "library/domain/library_group_stream.h"

#include "core/json/json_byte_scanner.h"
#include "library/domain/library_group_scan_parts.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

bool isBlank(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
}

}  // namespace

struct LibraryGroupStream::State {
    enum class Stage { head, list, tail, whole };

    explicit State(qsizetype stretch) : stretchBytes(std::max<qsizetype>(1, stretch)) {
        pool.setMaxThreadCount(int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));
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
                wake.wait(lock, [this] { return stop || ended || !pieces.empty(); });
                if (stop || pieces.empty()) return;
                taken.swap(pieces);
            }
            for (QByteArray &piece : taken) take(std::move(piece));
        }
    }

    void take(QByteArray piece) {
        switch (stage) {
        case Stage::head: {
            head += piece;
            qsizetype start = 0;
            switch (findTrackList(head, &start)) {
            case Head::more:
                if (head.size() > kMaxHeadBytes) stage = Stage::whole;
                return;
            case Head::none:
                stage = Stage::whole;
                return;
            case Head::list:
                pending = head.mid(start);
                head.truncate(start);
                head.squeeze();
                stage = Stage::list;
                cut();
                return;
            }
            return;
        }
        case Stage::list:
            if (failed) return;  // read no further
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

    // Follows the list's nesting over the bytes not yet looked at, handing
    // over a stretch at the first comma between items past a stretch's
    // worth and the last one at the list's "]"; keeps the rest (the item
    // the bytes end in) for the next piece.
    void cut() {
        const char *data = pending.constData();
        const qsizetype end = pending.size();
        qsizetype p = scanned;
        while (p < end) {
            if (inString) {
                // To the closing quote: the next one not escaped by an odd
                // run of backslashes. The string began in these bytes (a
                // stretch ends only between items), so the run is in them.
                const char *quote = static_cast<const char *>(std::memchr(data + p, '"', size_t(end - p)));
                if (!quote) {
                    p = end;
                    break;
                }
                const char *run = quote;
                while (run[-1] == '\\') --run;
                p = quote - data + 1;
                if ((quote - run) % 2 == 0) inString = false;
                continue;
            }
            const char c = data[p];
            if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) {
                    if (c == ']') close(p);
                    else failed = true;
                    return;
                }
                --depth;
            } else if (c == ',' && depth == 0) {
                sawComma = true;
                if (p - stretchStart >= stretchBytes) {
                    handOver(pending, stretchStart, p);
                    stretchStart = p + 1;
                }
            }
            ++p;
        }
        scanned = p;
        if (stretchStart > 0) {
            // The stretches handed over share the old bytes; the rest is copied.
            pending = QByteArray(data + stretchStart, end - stretchStart);
            scanned -= stretchStart;
            stretchStart = 0;
        }
        joinReady();
    }

    // The list's "]" at `at`: its last items, and what follows it.
    void close(qsizetype at) {
        tail = pending.mid(at + 1);
        stage = Stage::tail;
        if (!isBlank(QByteArrayView(pending).sliced(stretchStart, at - stretchStart)))
            handOver(pending, stretchStart, at);
        else if (sawComma)
            failed = true;  // a comma before the "]"
        pending = QByteArray();
        stretchStart = 0;
    }

    void handOver(const QByteArray &bytes, qsizetype from, qsizetype to) {
        auto promise = std::make_shared<std::promise<ScannedPart>>();
        parts.push_back(promise->get_future());
        pool.start([promise, bytes, from, to] {
            promise->set_value(group_scan::scanPart(QByteArrayView(bytes).sliced(from, to - from)));
        });
    }

    // The stretches read so far, in list order, joined while the rest is in
    // transit.
    void joinReady() {
        while (!failed && !parts.empty() &&
               parts.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            joinNext();
    }

    void joinNext() {
        ScannedPart part = parts.front().get();
        parts.pop_front();
        if (part.failed) failed = true;
        else joiner.add(std::move(part));
    }

    // Handed over by feed().
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QByteArray> pieces;
    bool ended = false;
    bool stop = false;

    // The cutter's own.
    const qsizetype stretchBytes;
    Stage stage = Stage::head;
    QByteArray head;     // the bytes before the list (all of them for a body read whole)
    QByteArray pending;  // the list's items not yet handed over
    QByteArray tail;     // the bytes after the list
    qsizetype scanned = 0;       // in `pending`, how far the nesting was followed
    qsizetype stretchStart = 0;  // in `pending`, where the next stretch starts
    int depth = 0;
    bool inString = false;
    bool sawComma = false;
    bool failed = false;

    QThreadPool pool;
    std::deque<std::future<ScannedPart>> parts;  // handed over, not yet joined
    group_scan::IndexJoiner joiner;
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

std::optional<LibraryGroupIndex> LibraryGroupStream::finish() {
    State &s = *_state;
    s.stopCutter(false);
    if (s.stage == State::Stage::head || s.stage == State::Stage::whole) {
        const QByteArray body = std::exchange(s.head, QByteArray());
        return LibraryGroupIndex::fromJsonBody(body);
    }
    if (s.failed || s.stage != State::Stage::tail) return std::nullopt;
    while (!s.failed && !s.parts.empty()) s.joinNext();
    if (s.failed) return std::nullopt;
    // What surrounds the list, read as a reply whose list is empty: its
    // other members, no second list of tracks, nothing after the map.
    const QByteArray outline = s.head + ']' + s.tail;
    if (!LibraryGroupIndex::fromJsonBody(outline)) return std::nullopt;
    return s.joiner.take();
}

}  // namespace moravine
