#pragma once
// Reading the server-sent event stream of the library: bytes become lines,
// lines become events.
//
// LibraryEventLineSplitter takes the body as it arrives, in pieces of any
// size, and gives whole lines: a line ends at LF, CR LF or CR (a CR at the
// end of one piece and an LF at the start of the next are one line end).
// Each line must be well-formed UTF-8; a malformed line, or a line longer
// than the limit, is an error that ends the stream.
//
// LibraryEventParser follows the server-sent events format for the two
// events the app knows: an "event:" line names the event, "data:" lines are
// joined with LF, an empty line completes the event, lines that begin with
// ":" are comments; "id", "retry" and other fields are ignored. A block
// without a known name gives nothing; its data, trimmed, is read as a JSON
// object (anything else gives empty data). An event whose data lines come
// to more than kMaxEventDataBytes is dropped, with a line in the diagnostic
// log: a server cannot make the app gather data without bound.

#include "features/management/domain/library_event.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace moravine {

class LibraryEventStreamError : public std::runtime_error {
public:
    explicit LibraryEventStreamError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class LibraryEventLineSplitter {
public:
    // Lines longer than this (in bytes) end the stream: a server cannot make
    // the app buffer without bound.
    static constexpr qsizetype kMaxLineBytes = 1 << 20;

    // The lines completed by `bytes`. Throws LibraryEventStreamError for
    // malformed UTF-8 or an over-long line.
    QStringList feed(const QByteArray &bytes);
    // At the end of the body: the last line when it had no line end.
    QStringList finish();

private:
    QString _decode(const QByteArray &line);

    QByteArray _pending;
    bool _skipLf = false;  // the previous byte was a CR
    bool _atStart = true;  // a byte order mark may open the stream
};

class LibraryEventParser {
public:
    // The most data (UTF-8 bytes, line feeds between lines included) that
    // one event may carry.
    static constexpr qsizetype kMaxEventDataBytes = 1 << 20;

    // Reads one line; gives the event an empty line completes.
    std::optional<LibraryEvent> feed(const QString &line);
    // At the end of the stream: the event of an unfinished block.
    std::optional<LibraryEvent> finish();

private:
    std::optional<LibraryEvent> _complete();

    QString _name;
    QStringList _data;
    qsizetype _dataBytes = 0;
    bool _overflow = false;  // the block's data passed the limit
};

// All events of a sequence of lines, the end of the sequence included.
QList<LibraryEvent> parseLibraryServerSentEvents(const QStringList &lines);

}  // namespace moravine
