/*
 * Walks a cursor forward over JSON bytes, checking them as it goes and turning strings, small
 * integers and literals into values. A failure sets a flag and moves the cursor to the end, so
 * later reads find nothing and a caller can test failed() once after several steps. Reading a
 * string, with or without keeping its text, goes through string(), which scalar(), rawString(),
 * skipping and JsonRawString::text() share. cutListItems stands apart: it tracks just quotes and
 * nesting depth to divide a list, and leaves checking the items to whoever reads the stretches.
 */
#include "core/json/json_byte_scanner.h"

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moravine::json {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Besides U+FDD0 to U+FDEF, the last two code points of each plane count. The mask drops the
// lowest bit, so 0x1FFFE and 0x1FFFF both match.
bool isNoncharacter(char32_t code) { return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE; }

// The value of four hexadecimal digits at `p`, or -1.
int hex4(const char *p) {
    // The caller must have made sure that four bytes are readable. For example, "00e9" gives 233.
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Where a run of plain string bytes from `p` ends: at the first '"', '\\',
// control character or byte of 0x80 and above, or at `end`. Sixteen bytes
// at a time where the processor offers it: most of a reply is such runs.
const char *plainRunEnd(const char *p, const char *end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed: bytes of 0x80 and above compare below the space too.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                          _mm_cmplt_epi8(chunk, space));
        // Bit i of the mask stands for byte i, so the count of trailing zeros is the offset of the
        // first stopping byte: a mask of 0x28 gives 3.
        if (const int mask = _mm_movemask_epi8(stop)) return p + std::countr_zero(unsigned(mask));
        p += 16;
    }
#endif
    // Takes the last bytes, fewer than sixteen, or the whole run where SSE2 is not available.
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    }
    return end;
}

// Expects a code point already checked by the caller. U+00E9 takes the two-byte branch and becomes
// C3 A9.
void appendUtf8(QByteArray &out, char32_t code) {
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

}  // namespace

// A plain run ends at a backslash or a non-ASCII byte too, so a key holding either stops short of
// a quote and fails. An empty key and a failure both give an empty view; failed() tells them
// apart.
QByteArrayView JsonByteScanner::key() {
    if (peek() != '"') {
        fail();
        return {};
    }
    const char *start = ++_p;
    _p = plainRunEnd(_p, _end);
    if (_p == _end || *_p != '"') {
        fail();
        return {};
    }
    const QByteArrayView key(start, _p - start);
    ++_p;
    expect(':');
    // The colon may have been missing, in which case the key must not be handed out.
    return _failed ? QByteArrayView() : key;
}

void JsonByteScanner::utf8Sequence() {
    const auto lead = static_cast<unsigned char>(*_p);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    char32_t code = 0;
    // C0 and C1 could start nothing but overlong forms, so the two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        fail();
        return;
    }
    // The length is checked before the following bytes are read, since a body may end in the
    // middle of a sequence.
    if (_end - _p < length) {
        fail();
        return;
    }
    // The narrowed range refuses bad sequences before decoding: E0 80 80 fails because 80 is below
    // A0, and ED A0 80, which would be the surrogate U+D800, fails because A0 is above 9F.
    const auto second = static_cast<unsigned char>(_p[1]);
    if (second < low || second > high) {
        fail();
        return;
    }
    for (int i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(_p[i]);
        if (!isContinuation(c)) {
            fail();
            return;
        }
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (c & 0x3F);
    }
    // Noncharacters are left to the document parser.
    if (isNoncharacter(code)) {
        fail();
        return;
    }
    _p += length;
}

// The cursor must stand on the opening quote. With both pointers null the string is just checked.
// The outputs are written after the closing quote is found, so a failure leaves them untouched.
void JsonByteScanner::string(QString *out, JsonRawString *raw) {
    const char *start = ++_p;  // after the opening quote
    bool ascii = true;
    QByteArray unescaped;       // used once an escape is met
    // Marks the first byte not yet copied. The stretch between two escapes is then copied in one
    // piece, and a string without escapes is never copied into the buffer.
    const char *copiedUpTo = start;
    bool escaped = false;
    while (true) {
        _p = plainRunEnd(_p, _end);
        if (_p == _end) {
            fail();
            return;
        }
        const auto c = static_cast<unsigned char>(*_p);
        if (c == '"') break;
        if (c < 0x20) {
            fail();
            return;
        }
        if (c >= 0x80) {
            ascii = false;
            utf8Sequence();
            if (_failed) return;
            continue;
        }
        // A backslash.
        if (_end - _p < 2) {
            // A backslash as the last byte has no escape letter to look at.
            fail();
            return;
        }
        char replacement = 0;
        int length = 2;  // of the escape
        char32_t code = 0;
        switch (_p[1]) {
        case '"': replacement = '"'; break;
        case '\\': replacement = '\\'; break;
        case '/': replacement = '/'; break;
        case 'b': replacement = '\b'; break;
        case 'f': replacement = '\f'; break;
        case 'n': replacement = '\n'; break;
        case 'r': replacement = '\r'; break;
        case 't': replacement = '\t'; break;
        case 'u': {
            // A code point other than U+0000, a noncharacter or a lone
            // surrogate; a pair of surrogates is one code point.
            const int unit = _end - _p >= 6 ? hex4(_p + 2) : -1;
            // Too few bytes or a bad digit gives -1, so this one test covers those cases together
            // with U+0000 and a low surrogate that comes first.
            if (unit <= 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return fail();
            length = 6;
            code = char32_t(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const int low = _end - _p >= 12 && _p[6] == '\\' && _p[7] == 'u' ? hex4(_p + 8) : -1;
                // A high surrogate without a complete second escape leaves low at -1, which fails
                // here as well.
                if (low < 0xDC00 || low > 0xDFFF) return fail();
                length = 12;
                // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
            }
            if (isNoncharacter(code)) return fail();
            break;
        }
        default:
            return fail();
        }
        if (out) {
            unescaped.append(copiedUpTo, _p - copiedUpTo);
            // Zero can mean "no code point" here because U+0000 has been refused above.
            if (code)
                appendUtf8(unescaped, code);
            else
                unescaped.append(replacement);
        }
        escaped = true;
        _p += length;
        copiedUpTo = _p;
    }
    // The ascii flag describes the bytes as they stand, not the text: an escape for U+00E9 leaves
    // it true. It therefore says nothing about the text unless escaped is false.
    if (raw) *raw = JsonRawString{QByteArrayView(start, _p - start), escaped, ascii};
    if (out) {
        if (escaped) {
            // Adds what follows the last escape; without this the end of the string would be lost.
            unescaped.append(copiedUpTo, _p - copiedUpTo);
            *out = QString::fromUtf8(unescaped);
        } else if (ascii) {
            *out = QString::fromLatin1(start, _p - start);
        } else {
            *out = QString::fromUtf8(start, _p - start);
        }
    }
    ++_p;  // the closing quote
}

JsonRawString JsonByteScanner::rawString() {
    JsonRawString raw;
    if (peek() != '"') {
        fail();
        return raw;
    }
    string(nullptr, &raw);
    return raw;
}

// The bytes are a view into the scanned body, which must still be alive. For an escaped string
// they must also lie between their quotes there, since the view is widened by one byte on each
// side to read it again.
QString JsonRawString::text() const {
    if (!escaped) return ascii ? QString::fromLatin1(bytes.data(), bytes.size()) : QString::fromUtf8(bytes);
    // The string read again with its quotes (it was read whole before).
    JsonByteScanner again(QByteArrayView(bytes.data() - 1, bytes.size() + 2));
    // The widened view starts on the quote, just where string() expects the cursor.
    QString text;
    again.string(&text, nullptr);
    return text;
}

// Both flags are needed: an escaped string can be pure ASCII and still need decoding.
void JsonRawString::appendTo(QString &out) const {
    if (!escaped && ascii) out.append(QLatin1StringView(bytes.data(), bytes.size()));
    else out.append(text());
}

// Compares just the word itself; a stray letter after it is left for the caller's next take or
// expect to meet.
void JsonByteScanner::literal(const char *word, qsizetype length) {
    if (_end - _p < length || std::memcmp(_p, word, size_t(length)) != 0) {
        fail();
        return;
    }
    _p += length;
}

QJsonValue JsonScalar::toJsonValue() const {
    switch (type) {
    case QJsonValue::Bool: return QJsonValue(boolean);
    case QJsonValue::Double: return QJsonValue(integer);
    case QJsonValue::String: return QJsonValue(text);
    default: return QJsonValue(QJsonValue::Null);
    }
}

// The result can carry a type even when the read failed, as with a misspelt "true", so callers
// must ask failed() before using it.
JsonScalar JsonByteScanner::scalar() {
    JsonScalar value;
    switch (peek()) {
    case '"':
        value.type = QJsonValue::String;
        string(&value.text, nullptr);
        return value;
    case 't':
        literal("true", 4);
        value.type = QJsonValue::Bool;
        value.boolean = true;
        return value;
    case 'f':
        literal("false", 5);
        value.type = QJsonValue::Bool;
        return value;
    case 'n':
        literal("null", 4);
        return value;
    default:
        break;
    }
    // An integer: an optional minus, then 0 or a digit 1-9 and up to 14 more.
    const bool negative = _p < _end && *_p == '-';
    const char *digits = negative ? _p + 1 : _p;
    const char *q = digits;
    // Up to sixteen digits are read, one more than allowed, so that a longer number is noticed.
    // Sixteen digits still fit in a qint64, so the sum cannot overflow.
    qint64 number = 0;
    while (q < _end && isDigit(*q) && q - digits < 16) number = number * 10 + (*q++ - '0');
    const qsizetype count = q - digits;
    const bool leadingZero = count > 1 && *digits == '0';
    // Without this, 12.5 would be read as 12 with ".5" left over.
    const bool followed = q < _end && (isDigit(*q) || *q == '.' || *q == 'e' || *q == 'E');
    // Minus zero is refused because an integer cannot keep its sign.
    if (count == 0 || count > 15 || leadingZero || followed || (negative && number == 0)) {
        fail();
        return value;
    }
    _p = q;
    value.type = QJsonValue::Double;
    value.integer = negative ? -number : number;
    return value;
}

void JsonByteScanner::skipNumber() {
    const char *start = _p;
    bool exponent = false;
    skipNumberText(&exponent);
    // After a failure the cursor is at the end, so the bytes from start are no longer just the
    // number.
    if (failed()) return;
    // A number beyond the range of a double (1e+0808) is one the document
    // parser refuses, and with it the whole body: so does the scanner, so
    // both readers give one answer for it. Only an exponent or some 300
    // digits reach that far.
    constexpr qsizetype kDigitsWithinRange = 300;
    if (!exponent && _p - start < kDigitsWithinRange) return;
    bool inRange = false;
    QByteArray::fromRawData(start, _p - start).toDouble(&inRange);
    if (!inRange) fail();
}

// Sets the flag when an exponent is met and otherwise leaves it alone, so the caller must start it
// at false.
void JsonByteScanner::skipNumberText(bool *exponent) {
    if (_p < _end && *_p == '-') ++_p;
    if (_p == _end || !isDigit(*_p)) return fail();
    // A leading zero stands alone: for 012 the cursor stops before the 1, and the next separator
    // check fails.
    if (*_p == '0')
        ++_p;
    else
        while (_p < _end && isDigit(*_p)) ++_p;
    if (_p < _end && *_p == '.') {
        ++_p;
        if (_p == _end || !isDigit(*_p)) return fail();
        while (_p < _end && isDigit(*_p)) ++_p;
    }
    if (_p < _end && (*_p == 'e' || *_p == 'E')) {
        *exponent = true;
        ++_p;
        if (_p < _end && (*_p == '+' || *_p == '-')) ++_p;
        if (_p == _end || !isDigit(*_p)) return fail();
        while (_p < _end && isDigit(*_p)) ++_p;
    }
}

void JsonByteScanner::skipValueAt(int depth) {
    const char c = peek();
    switch (c) {
    case '"':
        string(nullptr, nullptr);
        return;
    case 't': return literal("true", 4);
    case 'f': return literal("false", 5);
    case 'n': return literal("null", 4);
    case '{':
    case '[': {
        // The recursion goes one level deeper per container, so this bounds the stack use. Depth
        // starts at 0, so 64 nested containers pass and the 65th fails.
        if (depth >= kMaxDepth) return fail();
        ++_p;
        const char close = c == '{' ? '}' : ']';
        // An empty container is accepted here alone. In [1,] the loop asks for another value after
        // the comma, meets the bracket and fails.
        if (take(close)) return;
        while (!_failed) {
            if (c == '{') {
                if (peek() != '"') return fail();
                // Skipped member names are read as ordinary strings, so they may hold escapes and
                // non-ASCII text, which key() refuses.
                string(nullptr, nullptr);
                expect(':');
            }
            skipValueAt(depth + 1);
            if (take(',')) continue;
            expect(close);
            return;
        }
        return;
    }
    default:
        if (c == '-' || isDigit(c)) return skipNumber();
        return fail();
    }
}

// The value of parts must be at least 1. The target length is measured up to end, which may lie
// beyond the list: 1000 bytes in 4 parts give stretches of at least 250 bytes, apart from the
// last.
std::optional<ListItemStretches> cutListItems(const char *from, const char *end, int parts) {
    ListItemStretches cut;
    const qsizetype target = std::max<qsizetype>(1, (end - from) / parts);
    const char *start = from;
    // Counts the brackets open inside the current item without matching their kinds; at 0 a comma
    // separates two items of the list.
    int depth = 0;
    for (const char *p = from; p < end; ++p) {
        const char c = *p;
        if (c == '"') {
            // To the closing quote: the next one not escaped by an odd run
            // of backslashes.
            const char *q = p + 1;
            for (;;) {
                q = static_cast<const char *>(std::memchr(q, '"', size_t(end - q)));
                if (!q) return std::nullopt;
                // Counts the backslashes just before the quote, never going back past the opening
                // one. One backslash escapes the quote and the search goes on; two are an escaped
                // backslash, so the quote closes the string.
                const char *run = q;
                while (run > p + 1 && run[-1] == '\\') --run;
                if ((q - run) % 2 == 0) break;
                ++q;
            }
            p = q;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                if (c != ']') return std::nullopt;
                // The last stretch takes whatever remains. For an empty list it is a single
                // stretch with no items.
                cut.stretches.emplace_back(start, p - start);
                cut.close = p;
                return cut;
            }
            --depth;
        } else if (c == ',' && depth == 0 && p - start >= target && int(cut.stretches.size()) < parts - 1) {
            // The comma belongs to neither stretch. Cutting stops at parts - 1 stretches to leave
            // room for the last one.
            cut.stretches.emplace_back(start, p - start);
            start = p + 1;
        }
    }
    // The bytes ran out before the list was closed.
    return std::nullopt;
}

}  // namespace moravine::json
