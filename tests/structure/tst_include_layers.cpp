// Which way includes point between the folders of app/: core and l10n at the
// bottom, the shared library module above them, the features above that and
// main at the top. A folder includes only folders below it, and among the
// features the includes form no cycle (a feature never includes a feature
// that, directly or through others, includes it back).
//
// The check reads every .h and .cpp under app/ and takes the #include lines
// that name one of those folders ("features/<name>/...", "library/...",
// "core/...", "l10n/...", "main/..."). QML imports are not includes.
//
// The host program (host/) includes from the app only its embedding API
// (main/app_entry.h, main/renderer_choice.h), besides the embedding library.

#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// One include line of one file.
struct Include {
    QString file;  // relative to the app folder
    int line = 0;
    QString target;  // as written
};

// Where a path lies: "core", "l10n", "library", "main", or the feature's
// folder name as "features/<name>". Empty for anything else.
QString unitOf(const QString &path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2) return {};
    if (parts.first() == QLatin1String("features")) return parts.size() > 2 ? QStringLiteral("features/") + parts.at(1) : QString();
    static const QSet<QString> folders{QStringLiteral("core"), QStringLiteral("l10n"), QStringLiteral("library"),
                                       QStringLiteral("main")};
    return folders.contains(parts.first()) ? parts.first() : QString();
}

bool isFeature(const QString &unit) { return unit.startsWith(QLatin1String("features/")); }

QString describe(const Include &include) {
    return QStringLiteral("%1:%2 includes \"%3\"").arg(include.file).arg(include.line).arg(include.target);
}

QList<Include> readIncludes(const QString &appRoot) {
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"));
    QList<Include> includes;
    const QDir root(appRoot);
    QDirIterator it(appRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString relative = root.relativeFilePath(path);
        int number = 0;
        while (!file.atEnd()) {
            const QString text = QString::fromUtf8(file.readLine());
            ++number;
            const QRegularExpressionMatch match = includeLine.match(text);
            if (match.hasMatch()) includes.append({relative, number, match.captured(1)});
        }
    }
    std::sort(includes.begin(), includes.end(), [](const Include &a, const Include &b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return includes;
}

// The shortest way from `from` back to itself inside `members`, as the
// list of units visited (first and last both `from`).
QStringList shortestCycle(const QString &from, const QMap<QString, QMap<QString, Include>> &edges,
                          const QSet<QString> &members) {
    QMap<QString, QString> cameFrom;
    QStringList queue{from};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const QString unit = queue.at(i);
        for (auto it = edges.value(unit).cbegin(); it != edges.value(unit).cend(); ++it) {
            const QString next = it.key();
            if (!members.contains(next)) continue;
            if (next == from) {
                QStringList path{from};
                for (QString step = unit; step != from; step = cameFrom.value(step)) path.prepend(step);
                path.prepend(from);
                return path;
            }
            if (cameFrom.contains(next)) continue;
            cameFrom.insert(next, unit);
            queue.append(next);
        }
    }
    return {};
}

// Every rule the includes under `appRoot` break, one line each (empty: none).
QStringList includeLayerViolations(const QString &appRoot) {
    QStringList violations;
    // feature -> feature it includes -> the first include line that does.
    QMap<QString, QMap<QString, Include>> edges;
    for (const Include &include : readIncludes(appRoot)) {
        const QString from = unitOf(include.file);
        const QString to = unitOf(include.target);
        if (from.isEmpty() || to.isEmpty() || from == to) continue;
        const bool base = from == QLatin1String("core") || from == QLatin1String("l10n");
        if ((base || from == QLatin1String("library")) && (isFeature(to) || to == QLatin1String("main")))
            violations << QStringLiteral("%1 includes %2: %3").arg(from, to.section(QLatin1Char('/'), 0, 0), describe(include));
        else if (base && to == QLatin1String("library"))
            violations << QStringLiteral("%1 includes library: %2").arg(from, describe(include));
        else if (isFeature(from) && to == QLatin1String("main"))
            violations << QStringLiteral("%1 includes main: %2").arg(from, describe(include));
        else if (isFeature(from) && isFeature(to) && !edges[from].contains(to))
            edges[from].insert(to, include);
    }

    // The strongly connected sets of the feature graph (Tarjan); each set of
    // two or more is one cycle to report.
    QMap<QString, int> index;
    QMap<QString, int> low;
    QStringList stack;
    QSet<QString> onStack;
    QList<QSet<QString>> cycles;
    int counter = 0;
    std::function<void(const QString &)> visit = [&](const QString &unit) {
        index[unit] = low[unit] = counter++;
        stack.append(unit);
        onStack.insert(unit);
        for (auto it = edges.value(unit).cbegin(); it != edges.value(unit).cend(); ++it) {
            const QString next = it.key();
            if (!index.contains(next)) {
                visit(next);
                low[unit] = std::min(low[unit], low[next]);
            } else if (onStack.contains(next)) {
                low[unit] = std::min(low[unit], index[next]);
            }
        }
        if (low[unit] != index[unit]) return;
        QSet<QString> members;
        QString member;
        do {
            member = stack.takeLast();
            onStack.remove(member);
            members.insert(member);
        } while (member != unit);
        if (members.size() > 1) cycles.append(members);
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        if (!index.contains(it.key())) visit(it.key());

    for (const QSet<QString> &members : std::as_const(cycles)) {
        QStringList sorted(members.cbegin(), members.cend());
        std::sort(sorted.begin(), sorted.end());
        const QStringList path = shortestCycle(sorted.first(), edges, members);
        QStringList names;
        QStringList steps;
        for (qsizetype i = 0; i < path.size(); ++i) {
            names << path.at(i).mid(int(qstrlen("features/")));
            if (i > 0) steps << describe(edges.value(path.at(i - 1)).value(path.at(i)));
        }
        violations << QStringLiteral("features form a cycle: %1 (%2); all of {%3} reach each other")
                          .arg(names.join(QStringLiteral(" -> ")), steps.join(QStringLiteral("; ")),
                               sorted.join(QStringLiteral(", ")).remove(QStringLiteral("features/")));
    }
    return violations;
}

// The app's headers the host program may include: its entry (main/app_entry.h)
// and the scene graph's choice the window makes before it exists. Anything
// else the host needs from the app goes through these or the embedding
// library (embedding/: method channels, codec, plug-in registry).
const QSet<QString> &embeddingApiHeaders() {
    static const QSet<QString> headers{QStringLiteral("main/app_entry.h"), QStringLiteral("main/renderer_choice.h")};
    return headers;
}

// Each include under the host folder that reaches into the app library
// other than through its embedding API.
QStringList hostIncludeViolations(const QString &hostRoot) {
    QStringList violations;
    for (const Include &include : readIncludes(hostRoot)) {
        if (unitOf(include.target).isEmpty() || embeddingApiHeaders().contains(include.target)) continue;
        violations << QStringLiteral("the host reaches into the app beyond its embedding API: host/%1").arg(describe(include));
    }
    return violations;
}

// Files of a fixture tree: path -> content, written under a temporary folder.
using Tree = QMap<QString, QString>;

bool writeTree(const QTemporaryDir &dir, const Tree &tree) {
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = dir.filePath(it.key());
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(it.value().toUtf8());
    }
    return true;
}
}  // namespace


class TestIncludeLayers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fixtureTrees_data() {
        QTest::addColumn<Tree>("tree");
        // Empty: no violation expected; else a text the one violation contains.
        QTest::addColumn<QString>("expected");

        const Tree layered{
            {"core/a/a.h", "#pragma once\n#include \"l10n/texts.h\"\n"},
            {"l10n/texts.h", "#include \"core/a/a.h\"\n"},
            {"library/domain/track.h", "#include \"core/a/a.h\"\n#include \"l10n/texts.h\"\n"},
            {"features/player/player.h", "#include \"library/domain/track.h\"\n#include \"features/player/x.h\"\n"},
            {"features/lyrics/lyrics.cpp", "#include \"features/player/player.h\"\n"},
            {"main/entry.cpp", "#include \"features/lyrics/lyrics.h\"\n#include \"library/domain/track.h\"\n"},
        };
        QTest::newRow("layered tree") << layered << QString();

        Tree notIncludes = layered;
        notIncludes.insert("features/player/page.cpp",
                           "// see #include \"features/lyrics/lyrics.h\"\nconst char *a = \"#include \\\"main/x.h\\\"\";\n");
        notIncludes.insert("features/player/Page.qml", "import \"../lyrics\"\n#include \"features/lyrics/lyrics.h\"\n");
        QTest::newRow("comments, strings and QML are not includes") << notIncludes << QString();

        Tree two = layered;
        two.insert("features/player/page.cpp", "#include \"core/a/a.h\"\n\n#include \"features/lyrics/lyrics.h\"\n");
        QTest::newRow("two features include each other")
            << two
            << QStringLiteral("features form a cycle: lyrics -> player -> lyrics (features/lyrics/lyrics.cpp:1 includes "
                              "\"features/player/player.h\"; features/player/page.cpp:3 includes "
                              "\"features/lyrics/lyrics.h\")");

        Tree three = layered;
        three.insert("features/casting/cast.h", "#include \"features/lyrics/lyrics.h\"\n");
        three.insert("features/player/player.cpp", "#  include <features/casting/cast.h>\n");
        QTest::newRow("three features in a ring, angle brackets")
            << three << QStringLiteral("features form a cycle: casting -> lyrics -> player -> casting");

        Tree core = layered;
        core.insert("core/a/b.cpp", "#include \"features/player/player.h\"\n");
        QTest::newRow("core includes a feature")
            << core << QStringLiteral("core includes features: core/a/b.cpp:1 includes \"features/player/player.h\"");

        Tree l10n = layered;
        l10n.insert("l10n/helpers.h", "#include \"features/lyrics/domain/platform.h\"\n");
        QTest::newRow("l10n includes a feature") << l10n << QStringLiteral("l10n includes features: l10n/helpers.h:1");

        Tree library = layered;
        library.insert("library/application/workflow.cpp", "#include \"features/player/player.h\"\n");
        QTest::newRow("the library includes a feature")
            << library << QStringLiteral("library includes features: library/application/workflow.cpp:1");

        Tree libraryMain = layered;
        libraryMain.insert("library/application/workflow.cpp", "#include \"main/entry.h\"\n");
        QTest::newRow("the library includes main") << libraryMain << QStringLiteral("library includes main:");

        Tree coreLibrary = layered;
        coreLibrary.insert("core/a/c.h", "#include \"library/domain/track.h\"\n");
        QTest::newRow("core includes the library") << coreLibrary << QStringLiteral("core includes library: core/a/c.h:1");

        Tree featureMain = layered;
        featureMain.insert("features/player/p.cpp", "#include \"main/app_bindings.h\"\n");
        QTest::newRow("a feature includes main")
            << featureMain << QStringLiteral("features/player includes main: features/player/p.cpp:1");
    }

    void fixtureTrees() {
        QFETCH(Tree, tree);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeTree(dir, tree));
        const QStringList violations = includeLayerViolations(dir.path());
        if (expected.isEmpty()) {
            QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
            return;
        }
        QCOMPARE(violations.size(), 1);
        QVERIFY2(violations.first().contains(expected), qPrintable(violations.first()));
    }

    void applicationTree() {
        const QString source = qEnvironmentVariable("MORAVINE_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "MORAVINE_SOURCE_DIR names the source tree (CTest sets it)");
        const QString app = QDir(source).filePath(QStringLiteral("app"));
        QVERIFY2(QFileInfo(app + QStringLiteral("/features")).isDir(), qPrintable(app));
        const QStringList violations = includeLayerViolations(app);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
    }

    void hostFixtureTrees_data() {
        QTest::addColumn<Tree>("tree");
        // Empty: no violation expected; else a text each violation contains, in order.
        QTest::addColumn<QStringList>("expected");

        const Tree clean{
            {"main.cpp", "#include \"host_window.h\"\n#include \"main/app_entry.h\"\n#include <QApplication>\n"},
            {"host_window.cpp", "#include \"main/renderer_choice.h\"\n#include \"embedding/method_channel.h\"\n"},
            {"platform/tray.h", "#pragma once\n#include \"embedding/binary_messenger.h\"\n// #include \"core/x.h\"\n"},
        };
        QTest::newRow("embedding API, embedding library, own files") << clean << QStringList();

        Tree core = clean;
        core.insert("main.cpp", "#include \"main/app_entry.h\"\n\n#include \"core/diagnostics/redaction.h\"\n");
        core.insert("file_dialog_fallback.h", "#pragma once\n#include <core/desktop/portal_file_chooser.h>\n");
        QTest::newRow("the app's core, quoted and in angle brackets")
            << core
            << QStringList{QStringLiteral("host/file_dialog_fallback.h:2 includes \"core/desktop/portal_file_chooser.h\""),
                           QStringLiteral("host/main.cpp:3 includes \"core/diagnostics/redaction.h\"")};

        Tree others = clean;
        others.insert("plugin.cpp", "#include \"l10n/app_localizations.h\"\n#include \"main/app_bindings.h\"\n"
                                    "#include \"features/player/player.h\"\n#include \"library/domain/track.h\"\n");
        QTest::newRow("texts, the entry's bindings, a feature, the library")
            << others
            << QStringList{QStringLiteral("host/plugin.cpp:1 includes \"l10n/app_localizations.h\""),
                           QStringLiteral("host/plugin.cpp:2 includes \"main/app_bindings.h\""),
                           QStringLiteral("host/plugin.cpp:3 includes \"features/player/player.h\""),
                           QStringLiteral("host/plugin.cpp:4 includes \"library/domain/track.h\"")};
    }

    void hostFixtureTrees() {
        QFETCH(Tree, tree);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeTree(dir, tree));
        const QStringList violations = hostIncludeViolations(dir.path());
        QCOMPARE(violations.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(violations.at(i).contains(expected.at(i)), qPrintable(violations.at(i)));
    }

    // The host program sees the app library only through its embedding API.
    void hostTree() {
        const QString source = qEnvironmentVariable("MORAVINE_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "MORAVINE_SOURCE_DIR names the source tree (CTest sets it)");
        const QString host = QDir(source).filePath(QStringLiteral("host"));
        QVERIFY2(QFileInfo(host + QStringLiteral("/main.cpp")).isFile(), qPrintable(host));
        const QStringList violations = hostIncludeViolations(host);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
    }
};

MORAVINE_TEST_CORE_MAIN(TestIncludeLayers)
#include "tst_include_layers.moc"
