/*
 * Works out, by reading C++ sources as plain text, which HTTP method and path each request in the
 * code under app/ can produce. ClientRouteScan::run picks the files, loads each with its
 * neighbouring headers as Units, gathers constants and one-return helpers from them, and only then
 * lets an Evaluator turn the argument expressions of each request into strings. Expressions stay
 * source text throughout and are cut at top-level separators, so brackets and literals have to be
 * skipped the same way everywhere. A value that cannot be worked out becomes the placeholder, and
 * a request whose method or path start stays unknown is listed as unresolved instead of being
 * dropped. All positions are offsets into a Unit's comment-free text, which has the same length
 * and line breaks as the file.
 */
#include "support/client_route_scan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace moravine::test {

namespace {

// Limit on how many definitions, helpers and callers one evaluation may follow in a row. Without
// it a function that calls itself, or a constant that leads back to itself, would recurse without
// end. Depths 0 to 16 are evaluated; at 17 the answer is the placeholder.
constexpr int kMaxDepth = 16;

bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Index just past the string or character literal starting at `i`.
int skipLiteral(const QString &t, int i) {
    // The opening character decides which one closes the literal, so a ' inside "it's" does not
    // end it.
    const QChar quote = t.at(i);
    int j = i + 1;
    while (j < t.size() && t.at(j) != quote) {
        // A backslash takes the next character with it, so the middle quote of "a\"b" does not end
        // the literal.
        if (t.at(j) == u'\\') ++j;
        ++j;
    }
    // An unterminated literal can leave j at or past the end; the clamp keeps the result usable as
    // an index bound for the callers.
    return std::min(int(t.size()), j + 1);
}

// A quote right after a digit is taken as a digit separator: in 1'000 it opens nothing, whereas in
// u'x' it starts a literal.
bool startsCharLiteral(const QString &t, int i) { return t.at(i) == u'\'' && (i == 0 || !t.at(i - 1).isDigit()); }

// The text with comments blanked out (offsets stay as they were).
QString withoutComments(const QString &in) {
    // Comments are overwritten with spaces in the copy rather than removed, so an offset found
    // later still points to the same place in the file.
    QString out = in;
    int i = 0;
    while (i < out.size()) {
        const QChar c = out.at(i);
        if (c == u'"' || startsCharLiteral(out, i)) {
            i = skipLiteral(out, i);
        } else if (c == u'/' && i + 1 < out.size() && out.at(i + 1) == u'/') {
            while (i < out.size() && out.at(i) != u'\n') out[i++] = u' ';
        } else if (c == u'/' && i + 1 < out.size() && out.at(i + 1) == u'*') {
            while (i < out.size() && !(out.at(i) == u'*' && i + 1 < out.size() && out.at(i + 1) == u'/')) {
                // Line breaks inside a block comment survive, because lineOf counts them to get
                // line numbers.
                if (out.at(i) != u'\n') out[i] = u' ';
                ++i;
            }
            // An unclosed comment runs to the end of the text, where there is no closing pair left
            // to blank.
            if (i + 1 < out.size()) out[i] = out[i + 1] = u' ';
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

// Index of the bracket that closes the one at `open`; -1 when none does.
int matchingClose(const QString &t, int open) {
    // One counter serves all three kinds of bracket, so the text is expected to be well nested.
    // With `open` at the first '(' of "(a[1], f(b))" the depth goes 1, 2, 1, 2, 1, 0 and the last
    // character's index is returned.
    int depth = 0;
    for (int i = open; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'"' || startsCharLiteral(t, i)) {
            // The loop adds one itself, so i is left on the last character of the literal.
            i = skipLiteral(t, i) - 1;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (--depth == 0) return i;
        }
    }
    return -1;
}

// Positions in `t` of `separator` at the top level (outside brackets and literals).
QList<int> topLevel(const QString &t, QChar separator) {
    QList<int> at;
    int depth = 0;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'"' || startsCharLiteral(t, i)) {
            i = skipLiteral(t, i) - 1;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            --depth;
        } else if (depth == 0 && c == separator) {
            // Both colons of a "::" are passed over, so that in `a ? Api::x : y` only the single
            // colon separates.
            if (separator == u':' && ((i + 1 < t.size() && t.at(i + 1) == u':') || (i > 0 && t.at(i - 1) == u':')))
                continue;
            at.append(i);
        }
    }
    return at;
}

// The result has at least one part: an empty text gives one empty string, and "a, f(b, c)" gives
// "a" and "f(b, c)". Callers for whom empty means no items test for that first.
QStringList splitTopLevel(const QString &t, QChar separator) {
    QStringList parts;
    int from = 0;
    for (int at : topLevel(t, separator)) {
        parts.append(t.mid(from, at - from).trimmed());
        from = at + 1;
    }
    parts.append(t.mid(from).trimmed());
    return parts;
}

// Arguments of the call whose '(' is at `open`.
QStringList argumentsAt(const QString &t, int open) {
    const int close = matchingClose(t, open);
    // A call that never closes and a call without arguments both give an empty list, so callers
    // need only compare the list's size with the index they want.
    if (close < 0) return {};
    const QString inner = t.mid(open + 1, close - open - 1).trimmed();
    if (inner.isEmpty()) return {};
    return splitTopLevel(inner, u',');
}

struct Parameter {
    QString name;
    QString defaultValue;
};

// Gives one entry per comma-separated part, unnamed parameters included, so that an index in this
// list is also the index of the argument at a call.
QList<Parameter> parametersOf(const QString &list) {
    QList<Parameter> out;
    if (list.trimmed().isEmpty()) return out;
    for (QString part : splitTopLevel(list, u',')) {
        Parameter p;
        const QList<int> eq = topLevel(part, u'=');
        // The default has to be cut off before the name is looked for, since the name is read from
        // the end: `const QString &verb = kGet` leaves `const QString &verb`, whose last
        // identifier is `verb`.
        if (!eq.isEmpty()) {
            p.defaultValue = part.mid(eq.first() + 1).trimmed();
            part = part.left(eq.first()).trimmed();
        }
        int end = int(part.size());
        while (end > 0 && !isIdentChar(part.at(end - 1))) --end;
        int begin = end;
        while (begin > 0 && isIdentChar(part.at(begin - 1))) --begin;
        p.name = part.mid(begin, end - begin);
        out.append(p);
    }
    return out;
}

// Lambdas and control blocks are told apart from functions because a name inside them may still
// refer to a parameter of the function around them. `other` covers the rest, such as namespaces,
// classes and braced initializers.
enum class BlockKind { function, lambda, control, other };

struct Block {
    int open = 0;
    // Is -1 when the brace is never closed; `enclosing` then takes the block to reach the end of
    // the text.
    int close = 0;
    BlockKind kind = BlockKind::other;
    QString name;       // the function's own name (last part of a qualified one)
    QString qualifier;  // its class, when defined outside it ("Api" of "Api::fetch")
    QList<Parameter> parameters;
    int headerStart = 0;  // where the function's name starts
};

// A call to such a function is evaluated by binding its parameters to the values of the arguments
// and then evaluating this expression.
struct Helper {
    QList<Parameter> parameters;
    QString expression;
};

struct Unit {
    QString path;  // relative to the source root
    QString text;  // without comments
    QList<Block> blocks;
    int lineOf(int position) const { return int(text.left(position).count(u'\n')) + 1; }
};

// Everything the scan knows of one client: its source and the headers next to it.
struct Client {
    Unit source;
    QList<Unit> headers;
    QHash<QString, QString> constants;  // name -> expression
    QHash<QString, Helper> helpers;     // name -> single-return function
};

// Classifies the brace at `open` by reading backwards from it: first trailing words such as
// `const`, then the closing parenthesis, its partner, and the name before that. Whenever the text
// does not fit this shape, the block is returned with kind `other` and no name.
Block describeBlock(const QString &t, int open) {
    static const QSet<QString> control = {QStringLiteral("if"),    QStringLiteral("for"),  QStringLiteral("while"),
                                          QStringLiteral("switch"), QStringLiteral("catch"), QStringLiteral("return")};
    static const QStringList qualifiers = {QStringLiteral("const"), QStringLiteral("override"),
                                           QStringLiteral("noexcept"), QStringLiteral("mutable"),
                                           QStringLiteral("final")};
    Block block;
    block.open = open;
    block.close = matchingClose(t, open);
    int i = open - 1;
    auto skipSpace = [&] {
        while (i >= 0 && t.at(i).isSpace()) --i;
    };
    skipSpace();
    bool stripped = true;
    // Repeats until a full pass removes nothing, because the words can follow one another in any
    // order, as in `) const noexcept override {`.
    while (stripped) {
        stripped = false;
        for (const QString &q : qualifiers) {
            // The character before the word must not belong to an identifier, so a name that
            // merely ends in "final" is left whole.
            if (i + 1 >= q.size() && t.mid(i + 1 - q.size(), q.size()) == q &&
                (i + 1 - q.size() == 0 || !isIdentChar(t.at(i - q.size())))) {
                i -= int(q.size());
                skipSpace();
                stripped = true;
            }
        }
    }
    if (i < 0) return block;
    // A bracket directly before the brace is the capture list of a lambda written without
    // parameters, `[x] { ... }`.
    if (t.at(i) == u']') {
        block.kind = BlockKind::lambda;
        return block;
    }
    if (t.at(i) != u')') return block;
    // Find the '(' that this ')' closes.
    int depth = 0;
    int paren = i;
    for (; paren >= 0; --paren) {
        if (t.at(paren) == u')') ++depth;
        else if (t.at(paren) == u'(' && --depth == 0) break;
    }
    if (paren < 0) return block;
    int end = paren;
    while (end > 0 && t.at(end - 1).isSpace()) --end;
    // Here the capture list stands before the parameter list, `[&](int a) { ... }`.
    if (end > 0 && t.at(end - 1) == u']') {
        block.kind = BlockKind::lambda;
        return block;
    }
    int begin = end;
    while (begin > 0 && (isIdentChar(t.at(begin - 1)) || t.at(begin - 1) == u':' || t.at(begin - 1) == u'~')) --begin;
    const QString qualified = t.mid(begin, end - begin);
    // For `Api::fetch` the last section is "fetch", and the one before it, taken further down as
    // the qualifier, is "Api". An unqualified name leaves the qualifier empty.
    const QString name = qualified.section(QStringLiteral("::"), -1);
    if (name.isEmpty()) return block;
    // `if (...) {` has the same shape as a function header, and only the word before the
    // parenthesis tells them apart.
    if (control.contains(name)) {
        block.kind = BlockKind::control;
        return block;
    }
    block.kind = BlockKind::function;
    block.name = name;
    block.qualifier = qualified.section(QStringLiteral("::"), -2, -2);
    block.headerStart = begin;
    block.parameters = parametersOf(t.mid(paren + 1, i - paren - 1));
    return block;
}

// A file that cannot be opened gives a Unit with its path but no text and no blocks, so later
// steps simply find nothing in it.
Unit readUnit(const QString &root, const QString &relative) {
    Unit unit;
    unit.path = relative;
    QFile file(root + u'/' + relative);
    if (file.open(QIODevice::ReadOnly)) unit.text = withoutComments(QString::fromUtf8(file.readAll()));
    const QString &t = unit.text;
    // Moves on by one character after an opening brace instead of jumping to its end, so nested
    // blocks are recorded too, in the order they open.
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'"' || startsCharLiteral(t, i)) i = skipLiteral(t, i) - 1;
        else if (c == u'{') unit.blocks.append(describeBlock(t, i));
    }
    return unit;
}

// The blocks around `position`, innermost first.
QList<const Block *> enclosing(const Unit &unit, int position) {
    // The pointers lead into unit.blocks and hold only while that list is left unchanged.
    QList<const Block *> out;
    for (const Block &block : unit.blocks)
        if (block.open < position && (block.close < 0 || position < block.close)) out.append(&block);
    // Blocks around the same position are nested in each other, so the one that opens last is the
    // innermost.
    std::sort(out.begin(), out.end(), [](const Block *a, const Block *b) { return a->open > b->open; });
    return out;
}

// Separates local names from those at class, namespace or file level: collectDefinitions takes
// only the latter, while callSites accepts calls only inside a body.
bool insideCode(const Unit &unit, int position) {
    const auto blocks = enclosing(unit, position);
    return std::any_of(blocks.begin(), blocks.end(),
                       [](const Block *b) { return b->kind == BlockKind::function || b->kind == BlockKind::lambda; });
}

// The expression after `from` up to the first top-level ';' (or the end of an
// initializer in braces).
QString expressionFrom(const QString &t, int from, QChar opener) {
    // For a bracket, `from` is the bracket itself; for '=' it is the first position after it.
    // `QUrl base("/a", mode)` therefore gives `"/a"`, the first argument, and `= x + y;` gives `x
    // + y`.
    if (opener == u'(' || opener == u'{') {
        const int close = matchingClose(t, from);
        if (close < 0) return {};
        const QStringList args = splitTopLevel(t.mid(from + 1, close - from - 1), u',');
        return args.isEmpty() ? QString() : args.first();
    }
    const QString rest = t.mid(from);
    const QList<int> ends = topLevel(rest, u';');
    return ends.isEmpty() ? QString() : rest.left(ends.first()).trimmed();
}

// Group 2 is the variable's name and group 3 the '=', '(' or '{' that starts its value;
// collectDefinitions depends on these numbers.
const QRegularExpression &declarationPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        R"((?:^|[;{}(\s])(?:static\s+)?(?:const\s+)?(?:inline\s+)?(?:QString|QLatin1String|QLatin1StringView|QByteArray|QUrl|auto)\s*&?\s+((?:\w+::)*)(\w+)\s*(=|\(|\{))"));
    return pattern;
}

void collectDefinitions(Client &client, const Unit &unit) {
    auto it = declarationPattern().globalMatch(unit.text);
    while (it.hasNext()) {
        const auto m = it.next();
        // A local variable is valid only near its own declaration, so it is left for
        // localDeclaration to find by position.
        if (insideCode(unit, int(m.capturedStart(2)))) continue;
        const QChar opener = m.captured(3).at(0);
        const int from = opener == u'=' ? int(m.capturedEnd(3)) : int(m.capturedStart(3));
        const QString expression = expressionFrom(unit.text, from, opener);
        // The first definition of a name stays. As run hands in the source before its headers, a
        // constant in the source wins over one of the same name in a header.
        if (!expression.isEmpty() && !client.constants.contains(m.captured(2)))
            client.constants.insert(m.captured(2), expression);
    }
    for (const Block &block : unit.blocks) {
        if (block.kind != BlockKind::function || block.close < 0) continue;
        // A function with a single return, as its last statement (checks
        // that throw may come before it).
        const QString body = unit.text.mid(block.open + 1, block.close - block.open - 1).trimmed();
        static const QRegularExpression returnWord(QStringLiteral(R"(\breturn\b)"));
        const auto returns = returnWord.globalMatch(body);
        QList<qsizetype> at;
        for (auto r = returns; r.hasNext();) at.append(r.next().capturedStart());
        // With two returns the value would depend on a condition that is not evaluated, so such
        // functions do not become helpers. The word boundary also keeps `co_return` from counting.
        if (at.size() != 1 || !body.endsWith(u';')) continue;
        const QString tail = body.mid(at.first() + 6);
        const QList<int> ends = topLevel(tail, u';');
        // 6 is the length of "return". What follows it must hold exactly one top-level ';', at its
        // very end: ` base + id;` passes, while ` a; } log();` does not, because the first ';' is
        // not the last character.
        if (ends.size() != 1 || ends.first() != tail.size() - 1) continue;
        if (client.helpers.contains(block.name)) continue;
        client.helpers.insert(block.name, Helper{block.parameters, tail.left(tail.size() - 1).trimmed()});
    }
}

// Says where an expression is being read, since the same name can mean different things at
// different positions. `position` is an offset into `unit`, so the two have to be changed
// together.
struct Scope {
    const Unit *unit = nullptr;  // where position is; null inside a helper
    int position = -1;
    // Values of a helper's parameters, worked out at the call. They are lists because one argument
    // can have several possible values.
    QHash<QString, QStringList> bindings;
    // Grows by one with each local variable, constant, helper or caller followed, but not for the
    // parts of a single expression.
    int depth = 0;
};

using Pair = std::pair<QString, QString>;  // method, path

class Evaluator {
public:
    // Keeps only a reference, so the Client has to outlive the Evaluator.
    explicit Evaluator(const Client &client) : _client(client) {}

    // Returns every value the expression may have, since conditions are not decided. At least one
    // string comes back, which matters because an empty list would wipe out the combinations built
    // below.
    QStringList evaluate(const QString &expression, const Scope &scope) const {
        const QString e = expression.trimmed();
        if (scope.depth > kMaxDepth || e.isEmpty()) return {QString(ClientRouteScan::placeholder)};
        // The ternary is split before '+' because it binds more weakly: `c ? a + b : d` has to
        // give `a + b` and `d`. The condition is ignored and both branches are kept.
        const QList<int> question = topLevel(e, u'?');
        if (!question.isEmpty()) {
            const QString rest = e.mid(question.first() + 1);
            const QList<int> colon = topLevel(rest, u':');
            if (!colon.isEmpty())
                return evaluate(rest.left(colon.first()), scope) + evaluate(rest.mid(colon.first() + 1), scope);
        }
        // Starts with one empty string and joins each value so far with each value of the next
        // term. `"/api/" + (c ? "a" : "b") + "/x"` grows from "/api/" to "/api/a" and "/api/b",
        // then to "/api/a/x" and "/api/b/x".
        QStringList values{QString()};
        for (const QString &term : splitTopLevel(e, u'+')) {
            const QStringList parts = evaluateTerm(term, scope);
            QStringList next;
            for (const QString &left : values)
                for (const QString &right : parts) next.append(left + right);
            values = next;
        }
        values.removeDuplicates();
        return values;
    }

    // The (method, path) pairs a request with these two expressions makes,
    // following parameters of the enclosing function to the callers that pass
    // both together.
    QList<Pair> evaluatePair(const QString &method, const QString &path, const Scope &scope) const {
        // Method and path are followed together because evaluating them apart would mix callers:
        // send("GET", "/a") and send("POST", "/b") would also yield GET /b and POST /a.
        QList<Pair> out;
        if (scope.depth <= kMaxDepth) {
            const std::optional<int> methodParam = parameterIndex(method, scope);
            const std::optional<int> pathParam = parameterIndex(path, scope);
            if (methodParam || pathParam) {
                // Cannot be null here: parameterIndex gives an index only after finding both a
                // unit and an enclosing function.
                const Block *function = enclosingFunction(scope);
                const QList<int> calls = callSites(*scope.unit, *function);
                for (int open : calls) {
                    const QStringList args = argumentsAt(scope.unit->text, open);
                    // Picks what the caller supplies for a parameter, or the parameter's default
                    // when the call is too short to reach it. An expression that is no parameter
                    // is passed on as it stands.
                    const auto argument = [&](const std::optional<int> &index, const QString &own) {
                        if (!index) return own;
                        if (*index < args.size()) return args.at(*index);
                        return function->parameters.at(*index).defaultValue;
                    };
                    // The caller may itself be forwarding its own parameters, so the pair is
                    // evaluated again from the position of the call, one level deeper.
                    Scope caller{scope.unit, open, {}, scope.depth + 1};
                    out += evaluatePair(argument(methodParam, method), argument(pathParam, path), caller);
                }
                // With no caller in the file the expressions are evaluated where they stand, so
                // the request still yields a pair and does not vanish from the result.
                if (!calls.isEmpty()) return out;
            }
        }
        for (const QString &m : evaluate(method, scope))
            for (const QString &p : evaluate(path, scope)) out.append({m, p});
        return out;
    }

private:
    static QString placeholderText() { return QString(ClientRouteScan::placeholder); }

    // Passes over lambdas and control blocks, so a request inside a lambda is attributed to the
    // function around it.
    const Block *enclosingFunction(const Scope &scope) const {
        if (!scope.unit) return nullptr;
        for (const Block *block : enclosing(*scope.unit, scope.position))
            if (block->kind == BlockKind::function) return block;
        return nullptr;
    }

    // The index of the enclosing function's parameter that a bare name refers
    // to, unless a local variable of that name hides it.
    std::optional<int> parameterIndex(const QString &expression, const Scope &scope) const {
        const QString name = expression.trimmed();
        static const QRegularExpression identifier(QStringLiteral(R"(^[A-Za-z_]\w*$)"));
        // Only a lone identifier qualifies. `"/api/" + id` is no parameter as a whole; its `id` is
        // looked up later by evaluateName.
        if (!scope.unit || !identifier.match(name).hasMatch() || localDeclaration(name, scope)) return std::nullopt;
        const Block *function = enclosingFunction(scope);
        if (!function) return std::nullopt;
        for (int i = 0; i < function->parameters.size(); ++i)
            if (function->parameters.at(i).name == name) return i;
        return std::nullopt;
    }

    // Where the function is called in its file: the positions of the '(' of each call.
    static QList<int> callSites(const Unit &unit, const Block &function) {
        QList<int> out;
        // The lookbehind stops `fetch` from matching inside `prefetch(`. Group 1 is the class name
        // in `Api::fetch(`, when there is one.
        const QRegularExpression call(QStringLiteral(R"((?<![\w])(?:(\w+)::)?%1\s*\()").arg(function.name));
        auto it = call.globalMatch(unit.text);
        while (it.hasNext()) {
            const auto m = it.next();
            // The function's own header looks like a call and is left out. A call within its body
            // does count, and kMaxDepth ends the recursion that follows from it.
            if (m.capturedStart() == function.headerStart ||
                (m.capturedStart() > function.headerStart && m.capturedStart() < function.open))
                continue;
            // Another class's function of the same name is no call of this one.
            if (m.hasCaptured(1) && m.captured(1) != function.qualifier) continue;
            // A declaration or definition of another overload is no call.
            const int open = int(m.capturedEnd()) - 1;
            const int close = matchingClose(unit.text, open);
            if (close < 0) continue;
            int after = close + 1;
            while (after < unit.text.size() && unit.text.at(after).isSpace()) ++after;
            const QStringView rest = QStringView(unit.text).mid(after);
            // A declaration in a class lies outside any body, and a parameter list followed by
            // `const` or '{' belongs to a definition.
            if (!insideCode(unit, open) || rest.startsWith(u"const") || rest.startsWith(u'{')) continue;
            out.append(open);
        }
        return out;
    }

    // The expression a local variable of that name was set to before the position.
    std::optional<std::pair<QString, int>> localDeclaration(const QString &name, const Scope &scope) const {
        if (!scope.unit) return std::nullopt;
        const QString &t = scope.unit->text;
        // Goes from the innermost block outwards and stops at the function, so an inner variable
        // hides an outer one of the same name.
        for (const Block *block : enclosing(*scope.unit, scope.position)) {
            // The searched text ends at the position, so a declaration further down is not seen.
            const QString body = t.mid(block->open, scope.position - block->open);
            const QRegularExpression declaration(
                QStringLiteral(R"((?:^|[;{}(\s])(?:const\s+)?(?:QString|QByteArray|QUrl|auto)\s*&?\s+%1\s*(=|\(|\{))")
                    .arg(name));
            std::optional<std::pair<QString, int>> found;
            auto it = declaration.globalMatch(body);
            while (it.hasNext()) {
                const auto m = it.next();
                const QChar opener = m.captured(1).at(0);
                const int from = block->open + int(opener == u'=' ? m.capturedEnd(1) : m.capturedStart(1));
                // Later matches overwrite earlier ones, which leaves the declaration nearest
                // before the position. Its offset is returned too, so that names in its expression
                // are looked up from there and not from the place of use.
                found = std::pair{expressionFrom(t, from, opener), from};
            }
            if (found) return found;
            if (block->kind == BlockKind::function) break;
        }
        return std::nullopt;
    }

    // Looks a name up from the nearest meaning to the widest: a helper's bound parameter, a local
    // variable, a parameter of the enclosing function, then a constant.
    QStringList evaluateName(const QString &qualified, const Scope &scope) const {
        QString name = qualified;
        for (const QString &separator : {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral(".")})
            name = name.section(separator, -1);
        // A name reached through "::", "->" or "." cannot be a local or a parameter, so it goes
        // straight to the constants under its last part: `Api::kBase` is looked up as `kBase`.
        const bool member = name != qualified;
        if (!member && scope.bindings.contains(name)) return scope.bindings.value(name);
        if (!member) {
            if (const auto local = localDeclaration(name, scope))
                return evaluate(local->first, Scope{scope.unit, local->second, {}, scope.depth + 1});
            if (const std::optional<int> index = parameterIndex(name, scope)) {
                const Block *function = enclosingFunction(scope);
                QStringList out;
                // A parameter has the values that all its callers in the file pass, each evaluated
                // at its own call. With id given as "1" in one call and "2" in another, both come
                // back.
                for (int open : callSites(*scope.unit, *function)) {
                    const QStringList args = argumentsAt(scope.unit->text, open);
                    const QString argument =
                        *index < args.size() ? args.at(*index) : function->parameters.at(*index).defaultValue;
                    out += evaluate(argument, Scope{scope.unit, open, {}, scope.depth + 1});
                }
                if (!out.isEmpty()) return out;
                return {placeholderText()};
            }
        }
        // The constant may come from a header, so it is evaluated without a unit; names in it can
        // then only resolve to other constants.
        if (_client.constants.contains(name))
            return evaluate(_client.constants.value(name), Scope{nullptr, -1, {}, scope.depth + 1});
        return {placeholderText()};
    }

    // Evaluates one operand of a '+'. The forms are tried from the most specific to the most
    // general, and what fits none of them, such as a number, becomes the placeholder.
    QStringList evaluateTerm(const QString &term, const Scope &scope) const {
        static const QRegularExpression stringLiteral(QStringLiteral(R"re(^(?:u8|u|U|L)?"((?:[^"\\]|\\.)*)"$)re"));
        static const QRegularExpression charLiteral(QStringLiteral(R"(^(?:u8|u|U|L)?'((?:[^'\\]|\\.)*)'$)"));
        static const QRegularExpression call(QStringLiteral(R"(^([A-Za-z_][\w:]*(?:(?:\.|->)\w+)*)\s*\()"));
        static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z_][\w:]*(?:(?:\.|->)\w+)*$)"));
        // These calls only convert or pass on their text, so the value of their first argument
        // stands for the whole call.
        static const QSet<QString> wrappers = {
            QStringLiteral("QStringLiteral"),      QStringLiteral("QLatin1String"),
            QStringLiteral("QLatin1StringView"),   QStringLiteral("QLatin1Char"),
            QStringLiteral("QChar"),               QStringLiteral("QString"),
            QStringLiteral("QStringView"),         QStringLiteral("QByteArrayLiteral"),
            QStringLiteral("QByteArray"),          QStringLiteral("QString::fromLatin1"),
            QStringLiteral("QString::fromUtf8"),   QStringLiteral("std::move"),
            QStringLiteral("QByteArrayView"),      QStringLiteral("QUrl")};
        const QString t = term.trimmed();
        if (const auto m = stringLiteral.match(t); m.hasMatch()) {
            QString text = m.captured(1);
            text.replace(QLatin1String("\\\""), QLatin1String("\"")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
            return {text};
        }
        if (const auto m = charLiteral.match(t); m.hasMatch()) return {m.captured(1)};
        // The partner of the first parenthesis has to be the last character; `(a).b(c)` also
        // starts and ends with parentheses but is not one bracketed expression.
        if (t.startsWith(u'(') && matchingClose(t, 0) == t.size() - 1) return evaluate(t.mid(1, t.size() - 2), scope);
        // "...%1/%2".arg(a, b)
        if (t.endsWith(u')')) {
            const qsizetype arg = t.lastIndexOf(QLatin1String(".arg("));
            // Adding 4 to the index of ".arg(" gives its '('. That call has to end the term, or
            // the text after it would be lost.
            if (arg > 0 && matchingClose(t, int(arg) + 4) == t.size() - 1) {
                QStringList values = evaluateTerm(t.left(arg), scope);
                const QStringList args = argumentsAt(t, int(arg) + 4);
                // Each argument replaces its own marker, and several values multiply the results:
                // "/api/%1/%2" with "7" and then "x" or "y" gives "/api/7/%2", then "/api/7/x" and
                // "/api/7/y".
                for (int i = 0; i < args.size(); ++i) {
                    const QString marker = u'%' + QString::number(i + 1);
                    QStringList next;
                    for (const QString &value : values)
                        for (const QString &part : evaluate(args.at(i), scope))
                            next.append(QString(value).replace(marker, part));
                    values = next;
                }
                return values;
            }
        }
        if (const auto m = call.match(t); m.hasMatch()) {
            const int open = int(m.capturedEnd()) - 1;
            if (matchingClose(t, open) != t.size() - 1) return {placeholderText()};  // a call on a call's result
            const QString callee = m.captured(1);
            const QStringList args = argumentsAt(t, open);
            if (wrappers.contains(callee)) {
                if (args.isEmpty()) return {QString()};
                return evaluate(args.first(), scope);
            }
            QString shortName = callee;
            for (const QString &separator : {QStringLiteral("::"), QStringLiteral("->"), QStringLiteral(".")})
                shortName = shortName.section(separator, -1);
            // Calls such as `QString::number(id)`, for which no helper was collected, give the
            // placeholder, so "/api/item/" + QString::number(id) keeps its fixed part.
            if (!_client.helpers.contains(shortName)) return {placeholderText()};
            const Helper &helper = _client.helpers[shortName];
            // The helper gets a scope without a unit, as its text may be in another file. Its
            // arguments are therefore evaluated first, in the caller's scope, and handed over as
            // bindings.
            Scope inner{nullptr, -1, {}, scope.depth + 1};
            for (int i = 0; i < helper.parameters.size(); ++i) {
                const QString argument = i < args.size() ? args.at(i) : helper.parameters.at(i).defaultValue;
                // A parameter with neither an argument nor a default is bound to an empty string,
                // so the name still resolves inside the helper.
                inner.bindings.insert(helper.parameters.at(i).name,
                                      argument.isEmpty() ? QStringList{QString()} : evaluate(argument, scope));
            }
            return evaluate(helper.expression, inner);
        }
        if (name.match(t).hasMatch()) return evaluateName(t, scope);
        return {placeholderText()};
    }

    const Client &_client;
};

// The expression from `from` to the first ',', ';' or unmatched closing bracket.
QString expressionAt(const QString &t, int from) {
    int depth = 0;
    for (int i = from; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == u'"' || startsCharLiteral(t, i)) {
            i = skipLiteral(t, i) - 1;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            // At depth 0 this bracket closes something opened before `from`, so the expression
            // ends here; otherwise the depth just drops by one.
            if (depth-- == 0) return t.mid(from, i - from).trimmed();
        } else if (depth == 0 && (c == u',' || c == u';')) {
            return t.mid(from, i - from).trimmed();
        }
    }
    return {};
}

// The values are source text with their quotes, because they go through the Evaluator just like
// the method argument of `make`; a bare GET would be looked up as a name.
const QHash<QString, QString> &methodNames() {
    static const QHash<QString, QString> names = {{QStringLiteral("get"), QStringLiteral("\"GET\"")},
                                                  {QStringLiteral("post"), QStringLiteral("\"POST\"")},
                                                  {QStringLiteral("put"), QStringLiteral("\"PUT\"")},
                                                  {QStringLiteral("patch"), QStringLiteral("\"PATCH\"")},
                                                  {QStringLiteral("del"), QStringLiteral("\"DELETE\"")}};
    return names;
}

}  // namespace

ClientRouteScan ClientRouteScan::run(const QString &sourceRoot, const QStringList &skipped) {
    ClientRouteScan scan;
    const QDir root(sourceRoot);
    QDirIterator files(sourceRoot + QStringLiteral("/app"), {QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QStringList sources;
    while (files.hasNext()) {
        const QString relative = root.relativeFilePath(files.next());
        // `skipped` has to hold paths relative to the source root, in the form "app/dir/name.cpp".
        if (skipped.contains(relative) || relative.startsWith(QLatin1String("app/core/network/"))) continue;
        QFile file(files.filePath());
        // A quick test on the raw bytes that saves parsing files with no request. An unreadable
        // file counts as empty and is not listed.
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (text.contains("HttpRequest::") || text.contains("QStringLiteral(\"/api/")) sources.append(relative);
    }
    // Directory iteration promises no order; sorting keeps the result the same between runs,
    // including which place is reported for a route used twice.
    sources.sort();
    static const QRegularExpression site(QStringLiteral(R"(\bHttpRequest::(get|post|put|patch|del|make)\s*\()"));
    // Media the player, the image loader or the video player open by address:
    // "base + QStringLiteral("/api/...") + ...".
    static const QRegularExpression media(QStringLiteral(R"re([\w)]\s*\+\s*(?=QStringLiteral\("/api/))re"));
    for (const QString &relative : std::as_const(sources)) {
        scan.files.append(relative);
        Client client;
        client.source = readUnit(sourceRoot, relative);
        const QDir folder = QFileInfo(root.filePath(relative)).dir();
        for (const QString &header : folder.entryList({QStringLiteral("*.h")}, QDir::Files))
            client.headers.append(readUnit(sourceRoot, root.relativeFilePath(folder.filePath(header))));
        // All definitions have to be collected before anything is evaluated, and the source goes
        // first because the first definition of a name is kept.
        collectDefinitions(client, client.source);
        for (const Unit &header : std::as_const(client.headers)) collectDefinitions(client, header);
        const Evaluator evaluator(client);
        // A route is kept once per method and path, with the place where it was first found.
        // Addresses are handled before requests, so an address comes first when both give the same
        // GET route.
        const auto add = [&scan](const QString &verb, const QString &target, const QString &where) {
            const bool seen = std::any_of(scan.routes.cbegin(), scan.routes.cend(), [&](const ClientRoute &r) {
                return r.method == verb && r.path == target;
            });
            if (!seen) scan.routes.append(ClientRoute{verb, target, where});
        };
        for (auto address = media.globalMatch(client.source.text); address.hasNext();) {
            const int from = int(address.next().capturedEnd());
            const QString where = relative + u':' + QString::number(client.source.lineOf(from));
            for (const QString &target :
                 evaluator.evaluate(expressionAt(client.source.text, from), Scope{&client.source, from, {}, 0}))
                add(QStringLiteral("GET"), target, where);
        }
        auto it = site.globalMatch(client.source.text);
        while (it.hasNext()) {
            const auto m = it.next();
            const int open = int(m.capturedEnd()) - 1;
            const QStringList args = argumentsAt(client.source.text, open);
            const bool make = m.captured(1) == QLatin1String("make");
            const QString where = relative + u':' + QString::number(client.source.lineOf(open));
            // `make` takes the method as well as the path. A call with too few arguments is still
            // reported, with an empty expression.
            if (args.size() < (make ? 2 : 1)) {
                scan.unresolved.append(UnresolvedRequest{where, relative, QString()});
                continue;
            }
            const QString method = make ? args.at(0) : methodNames().value(m.captured(1));
            const QString path = make ? args.at(1) : args.at(0);
            const auto pairs = evaluator.evaluatePair(method, path, Scope{&client.source, open, {}, 0});
            for (const auto &[verb, target] : pairs) {
                // The method has to be fully known and the path has to start with '/', though a
                // placeholder further along in the path is accepted. The test applies to each
                // pair, so one request can add both routes and unresolved entries.
                if (!target.startsWith(u'/') || verb.contains(ClientRouteScan::placeholder) || verb.isEmpty()) {
                    scan.unresolved.append(UnresolvedRequest{where, relative, path.simplified()});
                    continue;
                }
                // A method given to `make` may be in lower case; upper case lets it match the same
                // route found through `get` or `post`.
                add(verb.toUpper(), target, where);
            }
        }
    }
    return scan;
}

}  // namespace moravine::test
