#pragma once
// JsonByteScanner: a forward reader over the bytes of a JSON body, for
// replies large enough that building a whole document first costs more than
// reading them. It validates what it passes over and hands back keys,
// strings, small integers and the literals as it meets them, skipping
// everything else.
//
// It reads a strict subset of JSON: keys of plain ASCII without escapes;
// strings of well-formed UTF-8 whose escapes (\u ones included) name no
// U+0000, no noncharacter and no lone surrogate; integers of at most 15 digits (no
// fraction, no exponent, no "-0") where a value is asked for; numbers it
// passes over within the range of a double; nesting up to 64 levels. On anything else, malformed JSON included, it stops and
// failed() says so: the caller then reads the body with the document parser,
// which gives the general answer (or the error). Whatever it does hand back
// is what the document parser would have given for the same bytes.
//
//   JsonByteScanner scan(body);
//   scan.expect('{');
//   while (!scan.failed() && !scan.take('}')) {
//       const QByteArrayView key = scan.key();
//       if (key == "total") total = scan.scalar().toJsonValue(); else scan.skipValue();
//       if (!scan.take(',')) scan.expect('}'), ...;
//   }

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace moravine::json {

// One scalar value as the scanner read it.
struct JsonScalar {
    QJsonValue::Type type = QJsonValue::Null;  // Null, Bool, Double (an integer) or String
    QString text;
    qint64 integer = 0;
    bool boolean = false;

    // The same as a JSON value.
    QJsonValue toJsonValue() const;
};

// A string as it stands between its quotes, not yet read into text: for
// a reader that compares or hashes the bytes first and reads only the texts
// it has not met (the same bytes are always the same text).
struct JsonRawString {
    QByteArrayView bytes;  // in the scanner's bytes
    bool escaped = false;  // holds an escape
    bool ascii = true;     // holds only ASCII bytes
    QString text() const;
    // The text appended to `out` (plain ASCII without a copy of its own).
    void appendTo(QString &out) const;
};

class JsonByteScanner {
public:
    explicit JsonByteScanner(QByteArrayView bytes) : _p(bytes.data()), _end(bytes.data() + bytes.size()) {}

    // Whether it met something it does not read; everything after that
    // point reads as the end.
    bool failed() const { return _failed; }
    void fail() {
        _failed = true;
        _p = _end;
    }

    // The next byte after white space, or 0 at the end.
    char peek() {
        skipSpace();
        return _p < _end ? *_p : '\0';
    }
    // Takes `c` when it comes next (after white space).
    bool take(char c) {
        if (peek() != c) return false;
        ++_p;
        return true;
    }
    // Takes `c`, failing when something else comes.
    void expect(char c) {
        if (!take(c)) fail();
    }
    // Only white space is left.
    bool atEnd() {
        skipSpace();
        return _p == _end;
    }

    // A member's key and its ":"; the key's bytes stay in the body.
    QByteArrayView key();
    // A string, an integer, true, false or null; fails on a list, a map or
    // any number it does not read exactly.
    JsonScalar scalar();
    // A string, checked, its bytes left in the body; fails on anything else.
    JsonRawString rawString();
    // Passes over one value of any kind, checking it.
    void skipValue() { skipValueAt(0); }

    // Where it stands in its bytes, and a move forward to a place that
    // other readers have already passed over and checked (past the end, or
    // back, fails).
    const char *position() const { return _p; }
    void continueAt(const char *p) {
        if (p < _p || p > _end) fail();
        else _p = p;
    }

private:
    static constexpr int kMaxDepth = 64;

    void skipSpace() {
        while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
    }
    friend struct JsonRawString;
    // At the opening quote: reads the string into *out and tells where its
    // bytes are in *raw (each when given).
    void string(QString *out, JsonRawString *raw);
    // One UTF-8 sequence at _p (its lead byte is 0x80 or above).
    void utf8Sequence();
    void skipValueAt(int depth);
    void skipNumber();
    void skipNumberText(bool *exponent);
    void literal(const char *word, qsizetype length);

    const char *_p;
    const char *_end;
    bool _failed = false;
};

// A list's items cut into about `parts` stretches of whole items, cut at
// the commas between them; `from` is just past its "[". Also where its
// "]" is. Nothing when the bytes do not close the list (the readers then
// find the fault one after the other).
struct ListItemStretches {
    std::vector<QByteArrayView> stretches;
    const char *close = nullptr;
};

std::optional<ListItemStretches> cutListItems(const char *from, const char *end, int parts);

}  // namespace moravine::json
