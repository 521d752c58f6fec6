/*
 * Reads device descriptions and SOAP answers with one forgiving scanner rather than a strict XML
 * parser. The bytes are decoded as UTF-8, the scanner walks the text once and reports openings,
 * text and closings, and each reader sets callbacks that pick out what it wants. Names arrive
 * without prefix and in lower case, so readers compare against lower-case names. Elements are told
 * apart by depth, since an opening and its closing report the same number. Broken markup raises no
 * error: open elements are closed at the end and the reader returns what it gathered.
 */
#include "features/casting/data/dlna_xml.h"

#include <QStringView>

#include <functional>
#include <vector>

namespace moravine::dlna_xml {

namespace {

// This decides whether a "<" can begin a tag. A digit or a space cannot start a name, so the "<"
// in "<3" or "a < b" stays text.
bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':'); }

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// The name without its prefix, in lower case.
QString localName(QStringView qualified) {
    // Prefixes are chosen freely by the sender, so "s:Envelope" and "SOAP-ENV:Envelope" must both
    // come out as "envelope".
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return (colon >= 0 ? qualified.mid(colon + 1) : qualified).toString().toLower();
}

// What a walk over the text reports: an element opened at `depth` (1 for a
// top element), the element at `depth` closed, a piece of text (decoded).
// `stop` ends the walk early.
struct Events {
    // A callback may be left unset; the scanner checks each before calling it. Text can come in
    // several pieces for one element, so a reader must append and not assign.
    std::function<void(int depth, const QString &name)> open;
    std::function<void(int depth, const QString &name)> close;
    std::function<void(const QString &text)> text;
    bool stop = false;
};

// It keeps a view of the text and a reference to the events, so both must outlive run().
class Scanner {
public:
    Scanner(QStringView text, Events &events) : _s(text), _events(events) {}

    void run() {
        const qsizetype n = _s.size();
        qsizetype i = 0;
        while (i < n && !_events.stop) {
            const qsizetype lt = _s.indexOf(QLatin1Char('<'), i);
            if (lt < 0) {
                emitText(_s.mid(i));
                break;
            }
            if (lt > i) emitText(_s.mid(i, lt - i));
            // The position returned lies beyond `lt` in every case, which is what makes the loop
            // end.
            i = markup(lt);
        }
        // Whatever is still open ends with the text.
        while (!_stack.empty() && !_events.stop) pop();
    }

private:
    // Reads the markup at `lt`; answers where the scan goes on.
    qsizetype markup(qsizetype lt) {
        const qsizetype n = _s.size();
        const QStringView rest = _s.mid(lt);
        // The order of the tests matters: comments and CDATA also begin with "<!", so they must be
        // recognised before the declaration below.
        if (rest.startsWith(QLatin1String("<!--"))) return after(QLatin1String("-->"), lt + 4);
        if (rest.startsWith(QLatin1String("<![CDATA["))) {
            const qsizetype end = _s.indexOf(QLatin1String("]]>"), lt + 9);
            const qsizetype stop = end < 0 ? n : end;
            // CDATA is passed on undecoded, because "&amp;" inside it means those five characters.
            // A section without its end runs to the end of the text.
            if (_events.text) _events.text(_s.mid(lt + 9, stop - (lt + 9)).toString());
            return end < 0 ? n : end + 3;
        }
        if (rest.startsWith(QLatin1String("<?"))) return after(QLatin1String("?>"), lt + 2);
        if (rest.startsWith(QLatin1String("<!"))) {
            // A declaration (DOCTYPE); an internal subset in brackets is
            // skipped with it, never read. Each character is looked at once.
            const qsizetype stop = firstOf(lt + 2, QLatin1Char('>'), QLatin1Char('['));
            if (stop < 0) return n;
            if (_s.at(stop) == QLatin1Char('[')) {
                const qsizetype close = _s.indexOf(QLatin1Char(']'), stop);
                const qsizetype end = close < 0 ? -1 : _s.indexOf(QLatin1Char('>'), close);
                return end < 0 ? n : end + 1;
            }
            return stop + 1;
        }
        const bool closing = lt + 1 < n && _s.at(lt + 1) == QLatin1Char('/');
        const qsizetype nameStart = lt + (closing ? 2 : 1);
        if (nameStart >= n || !isNameStart(_s.at(nameStart))) {
            // Only the "<" itself is given out as text. What follows is scanned again from the
            // next character, so a real tag right behind it is still found.
            emitText(_s.mid(lt, 1));
            return lt + 1;
        }
        // A "<" before the tag's ">" means the first "<" was text, as in a
        // name like "A<B TV": it is kept, and the scan goes on after it.
        const qsizetype gt = firstOf(nameStart, QLatin1Char('>'), QLatin1Char('<'));
        if (gt < 0) return n;  // a tag broken off at the end
        if (_s.at(gt) == QLatin1Char('<')) {
            emitText(_s.mid(lt, 1));
            return lt + 1;
        }
        // The name ends at the first character that cannot belong to it. Attributes between there
        // and the ">" are skipped.
        qsizetype nameEnd = nameStart;
        while (nameEnd < gt && isNameChar(_s.at(nameEnd))) ++nameEnd;
        const QString name = localName(_s.mid(nameStart, nameEnd - nameStart));
        if (closing) {
            closeNamed(name);
        } else {
            open(name);
            // An element like "<a/>" reports an opening and a closing with no text between, so
            // readers see it as present but empty.
            if (_s.at(gt - 1) == QLatin1Char('/')) closeLast();
        }
        return gt + 1;
    }

    // Where the first `a` or `b` from `from` is; -1 when neither is there.
    qsizetype firstOf(qsizetype from, QChar a, QChar b) const {
        for (qsizetype k = from; k < _s.size(); ++k)
            if (_s.at(k) == a || _s.at(k) == b) return k;
        return -1;
    }

    qsizetype after(QLatin1String end, qsizetype from) const {
        const qsizetype at = _s.indexOf(end, from);
        return at < 0 ? _s.size() : at + end.size();
    }

    void emitText(QStringView raw) {
        if (_events.text) _events.text(decodeEntities(raw));
    }

    void open(const QString &name) {
        // Beyond the depth limit, elements are only counted and not reported, which keeps the
        // stack bounded. Their text still reaches the text callback and so belongs to the deepest
        // element on the stack.
        if (int(_stack.size()) >= kMaxDepth) {
            ++_overflow;
            return;
        }
        _stack.push_back(name);
        if (_events.open) _events.open(int(_stack.size()), name);
    }

    void pop() {
        // The depth is taken before the name is removed, so a closing reports the same number as
        // its opening did.
        const int depth = int(_stack.size());
        const QString name = _stack.back();
        _stack.pop_back();
        if (_events.close) _events.close(depth, name);
    }

    void closeLast() {
        // Elements beyond the limit are the innermost ones, so they must be closed before anything
        // on the stack.
        if (_overflow > 0) --_overflow;
        else if (!_stack.empty()) pop();
    }

    void closeNamed(const QString &name) {
        // No names were kept for elements beyond the limit, so here any closing tag ends one of
        // them, whatever it is called.
        if (_overflow > 0) {
            --_overflow;
            return;
        }
        // The search goes from the innermost element outwards, and everything inside the match
        // closes with it: in "<a><b><c></b>" the closing tag ends c, then b. A closing tag that
        // matches nothing open is ignored.
        for (qsizetype k = qsizetype(_stack.size()) - 1; k >= 0; --k) {
            if (_stack[size_t(k)] != name) continue;
            while (qsizetype(_stack.size()) > k && !_events.stop) pop();
            return;
        }
    }

    QStringView _s;
    Events &_events;
    std::vector<QString> _stack;
    int _overflow = 0;
};

void scan(const QByteArray &xml, Events &events) {
    QString text = QString::fromUtf8(xml);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    Scanner(text, events).run();
}

// The text of one element, gathered from its opening to its closing.
struct Capture {
    // Depths start at 1, so -1 marks a capture that is not running. Keeping the depth lets a
    // nested element of the same name close without ending the capture.
    int depth = -1;
    QString text;
    bool active() const { return depth >= 0; }
};

std::optional<int> characterReference(QStringView digits) {
    bool ok = false;
    uint code = 0;
    if (digits.startsWith(QLatin1Char('x')) || digits.startsWith(QLatin1Char('X')))
        code = digits.mid(1).toUInt(&ok, 16);
    else
        code = digits.toUInt(&ok, 10);
    // Zero, the surrogate range and values above 0x10FFFF are no characters, and digits that do
    // not parse are refused too. "x41" and "65" both give 65.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return int(code);
}

}  // namespace

QString decodeEntities(QStringView text) {
    // Decoding is a single pass whose output is not read again, so "&amp;lt;" becomes "&lt;" and
    // not "<". An unknown or broken reference stays in the text as written.
    if (!text.contains(QLatin1Char('&'))) return text.toString();
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        // A reference is short: look no further than a few characters.
        const qsizetype semicolon = text.mid(i, 12).indexOf(QLatin1Char(';'));
        // The position is relative to the "&": in "&amp;" it is 4, the name is the 3 characters
        // between, and the scan moves on by 5. A bare "&;" gives 1 and is left alone. The longest
        // valid plain form, "&#x10FFFF;", has 10 characters and fits the window of 12.
        if (semicolon > 1) {
            const QStringView name = text.mid(i + 1, semicolon - 1);
            std::optional<QString> decoded;
            if (name == QLatin1String("amp")) decoded = QStringLiteral("&");
            else if (name == QLatin1String("lt")) decoded = QStringLiteral("<");
            else if (name == QLatin1String("gt")) decoded = QStringLiteral(">");
            else if (name == QLatin1String("quot")) decoded = QStringLiteral("\"");
            else if (name == QLatin1String("apos")) decoded = QStringLiteral("'");
            else if (name.startsWith(QLatin1Char('#'))) {
                if (const std::optional<int> code = characterReference(name.mid(1))) {
                    const char32_t ucs4 = char32_t(*code);
                    decoded = QString::fromUcs4(&ucs4, 1);
                }
            }
            if (decoded) {
                out += *decoded;
                i += semicolon + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::optional<QString> firstElementText(const QByteArray &xml, const QString &name) {
    const QString wanted = name.toLower();
    Capture capture;
    std::optional<QString> found;
    Events events;
    events.open = [&](int depth, const QString &opened) {
        // While a capture runs, a nested element of the same name starts no new one, and its text
        // is added to the outer element's.
        if (!capture.active() && opened == wanted) capture.depth = depth;
    };
    events.text = [&](const QString &text) {
        if (capture.active()) capture.text += text;
    };
    events.close = [&](int depth, const QString &) {
        if (capture.active() && depth == capture.depth) {
            // The first complete match ends the walk. An empty element gives an empty string,
            // while none means that no such element was there.
            found = capture.text.trimmed();
            events.stop = true;
        }
    };
    scan(xml, events);
    return found;
}

Description readDescription(const QByteArray &xml) {
    Description d;
    struct Field {
        QString name;
        std::optional<QString> *target;
        Capture capture;
    };
    Field fields[] = {{QStringLiteral("friendlyname"), &d.friendlyName, {}},
                      {QStringLiteral("udn"), &d.udn, {}},
                      {QStringLiteral("manufacturer"), &d.manufacturer, {}},
                      {QStringLiteral("modelname"), &d.modelName, {}}};
    Capture service;
    Capture controlUrl;
    std::optional<QString> serviceControlUrl;
    Events events;
    events.open = [&](int depth, const QString &name) {
        // The first element of each name wins, even an empty one, so embedded devices further down
        // do not replace the values of the device above them.
        for (Field &f : fields)
            if (!*f.target && !f.capture.active() && name == f.name) f.capture.depth = depth;
        // Once the list is full, no further service becomes active, and the control URLs inside
        // later ones are ignored as well.
        if (name == QLatin1String("service") && !service.active() && d.services.size() < kMaxServices) {
            service.depth = depth;
            serviceControlUrl.reset();
        } else if (name == QLatin1String("controlurl") && service.active() && !serviceControlUrl &&
                   !controlUrl.active()) {
            controlUrl.depth = depth;
        }
    };
    events.text = [&](const QString &text) {
        for (Field &f : fields)
            if (f.capture.active()) f.capture.text += text;
        // A service keeps the text of all its children run together, its type included. Its
        // control URL is gathered separately, because it could not be cut out of that text
        // afterwards.
        if (service.active()) service.text += text;
        if (controlUrl.active()) controlUrl.text += text;
    };
    events.close = [&](int depth, const QString &) {
        for (Field &f : fields) {
            if (f.capture.active() && depth == f.capture.depth) {
                *f.target = f.capture.text.trimmed();
                f.capture = {};
            }
        }
        if (controlUrl.active() && depth == controlUrl.depth) {
            serviceControlUrl = controlUrl.text.trimmed();
            controlUrl = {};
        }
        if (service.active() && depth == service.depth) {
            // The control URL element lies inside the service and has closed before it, so its
            // value is ready here. A service without one is still listed, with none as its URL.
            d.services.append(Service{service.text, serviceControlUrl});
            service = {};
            serviceControlUrl.reset();
        }
    };
    scan(xml, events);
    return d;
}

std::optional<QString> SoapAnswer::value(const QString &name) const {
    // The stored names are in lower case, so the name asked for is lowered too. A value that is
    // present but empty is returned as an empty string, not as none.
    const auto it = values.constFind(name.toLower());
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

SoapAnswer readSoapAnswer(const QByteArray &xml) {
    SoapAnswer answer;
    // One frame stands for each open element, in step with the scanner's own stack. It tells at
    // closing whether the element was a leaf.
    struct Frame {
        bool hasChildren = false;
        QString text;
    };
    std::vector<Frame> frames;
    Events events;
    events.open = [&](int, const QString &) {
        if (!frames.empty()) frames.back().hasChildren = true;
        frames.push_back({});
    };
    events.text = [&](const QString &text) {
        if (!frames.empty() && !frames.back().hasChildren) frames.back().text += text;
    };
    events.close = [&](int, const QString &name) {
        if (frames.empty()) return;
        const Frame frame = std::move(frames.back());
        frames.pop_back();
        // Only leaves are kept: "<u:R><State>PLAYING</State></u:R>" gives the one entry "state"
        // with "PLAYING", and nothing for "r". When a name occurs again, its first value stays.
        if (!frame.hasChildren && !answer.values.contains(name)) answer.values.insert(name, frame.text.trimmed());
    };
    scan(xml, events);
    return answer;
}

}  // namespace moravine::dlna_xml
