// The program installed as a desktop program: `cmake --install` of this
// build folder into a fresh prefix gives a program that finds its own
// libraries there and starts from them, a desktop entry and an AppStream
// metainfo file that the distribution's validators accept, the icon in the
// hicolor theme in the sizes desktops look for, and the entry's name is the
// one the media panel is told and the window's class the one the entry names.
// A validator or tool that is missing fails the test: the test command
// installs them.

#include "features/system_media/data/mpris_adaptors.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString kAppId = QStringLiteral("app.moravine.moravine");

// The tool's full path; empty (and the test failed) when it is not installed.
QString requireTool(const char *name) {
    const QString path = QStandardPaths::findExecutable(QLatin1String(name));
    if (path.isEmpty())
        QTest::qFail(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(QLatin1String(name))),
                     __FILE__, __LINE__);
    return path;
}

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Run runTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000) {
    QProcess process;
    process.start(program, arguments);
    Run run;
    run.finished = process.waitForFinished(timeoutMs);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Lines of a program's output that are QML warnings or errors.
QStringList qmlProblems(const QString &output) {
    static const QRegularExpression qmlFileLine(QStringLiteral("\\.qml:\\d+"));
    QStringList problems;
    for (const QString &line : output.split(u'\n')) {
        bool bad = line.contains(qmlFileLine);
        for (const QRegularExpression &pattern : moravine::test::failingQmlWarnings()) bad = bad || line.contains(pattern);
        if (bad) problems << line;
    }
    return problems;
}

}  // namespace

class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir _prefix;
    QTemporaryDir _home;
    QString _libDir;

    QString program() const { return _prefix.filePath(QStringLiteral("bin/moravine")); }
    QString entryPath() const { return _prefix.filePath(QStringLiteral("share/applications/") + kAppId + QStringLiteral(".desktop")); }
    QString metainfoPath() const { return _prefix.filePath(QStringLiteral("share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml")); }

    // The installed program's environment: a home of its own, nothing of the
    // build folder on its way to libraries or QML.
    QProcessEnvironment programEnvironment(const QString &platform) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LD_LIBRARY_PATH", "QML_IMPORT_PATH", "QML2_IMPORT_PATH", "QT_PLUGIN_PATH"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), _home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), _home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        return env;
    }

private slots:
    void initTestCase() {
        const QString artifacts = qEnvironmentVariable("MORAVINE_TEST_ARTIFACTS");
        QVERIFY2(!artifacts.isEmpty(), "MORAVINE_TEST_ARTIFACTS is not set");
        const QString buildDir = QFileInfo(artifacts).absolutePath();
        QVERIFY(_prefix.isValid());
        QVERIFY(_home.isValid());
        const Run install = runTool(QStringLiteral("cmake"), {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), _prefix.path()}, 240000);
        QVERIFY(install.finished);
        QVERIFY2(install.exitCode == 0, qPrintable(install.err));
        for (const char *candidate : {"lib", "lib64", "lib/x86_64-linux-gnu"})
            if (QFile::exists(_prefix.filePath(QLatin1String(candidate) + QStringLiteral("/libmoravine-app.so"))))
                _libDir = _prefix.filePath(QLatin1String(candidate));
        QVERIFY2(!_libDir.isEmpty(), "the app library was not installed");
    }

    void theProgramFindsItsLibrariesInThePrefix() {
        QVERIFY(QFileInfo(program()).isExecutable());
        QVERIFY(QFile::exists(_libDir + QStringLiteral("/libmoravine-embedding.so")));
        // Opened by the app library from its own folder.
        QVERIFY(QFile::exists(_libDir + QStringLiteral("/libmoravine-audio-tags.so")));
        QVERIFY(QFile::exists(_libDir + QStringLiteral("/moravine/qml/Moravine/qmldir")));
        // Resolved from the installed tree, not from the build folder.
        const Run ldd = runTool(QStringLiteral("ldd"), {program()}, 30000);
        QVERIFY(ldd.finished);
        QVERIFY2(!ldd.out.contains(QLatin1String("not found")), qPrintable(ldd.out));
        QHash<QString, QString> resolved;  // library name -> the file it was found as
        for (const QString &line : ldd.out.split(u'\n')) {
            const QStringList parts = line.trimmed().split(QLatin1Char(' '));
            if (parts.size() >= 3 && parts.at(1) == QLatin1String("=>"))
                resolved.insert(parts.at(0), QFileInfo(parts.at(2)).canonicalFilePath());
        }
        const QString libDir = QFileInfo(_libDir).canonicalFilePath();
        for (const char *library : {"libmoravine-app.so", "libmoravine-embedding.so"})
            QCOMPARE(resolved.value(QLatin1String(library)), libDir + u'/' + QLatin1String(library));
    }

    void theInstalledProgramTellsItsVersion() {
        QProcess moravine;
        moravine.setProcessEnvironment(programEnvironment(QStringLiteral("offscreen")));
        moravine.start(program(), {QStringLiteral("--version")});
        QVERIFY(moravine.waitForFinished(60000));
        QCOMPARE(moravine.exitStatus(), QProcess::NormalExit);
        QCOMPARE(moravine.exitCode(), 0);
        const QString out = QString::fromUtf8(moravine.readAllStandardOutput()).trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^Moravine \\d+\\.\\d+\\.\\d+$")).match(out).hasMatch(), qPrintable(out));
    }

    // The smallest real start: the installed program shows its first complete
    // view (the login page, without a stored session) offscreen, from its
    // installed libraries and QML, and ends by itself, saying nothing about
    // QML (every message reaches its terminal with --verbose).
    void theInstalledProgramShowsItsFirstView() {
        QProcess moravine;
        QProcessEnvironment env = programEnvironment(QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MORAVINE_BENCH_FIRST_FRAME"), QStringLiteral("1"));
        moravine.setProcessEnvironment(env);
        moravine.start(program(), {QStringLiteral("--verbose")});
        QVERIFY(moravine.waitForFinished(120000));
        const QString out = QString::fromUtf8(moravine.readAllStandardOutput());
        const QString err = QString::fromUtf8(moravine.readAllStandardError());
        QVERIFY2(moravine.exitStatus() == QProcess::NormalExit && moravine.exitCode() == 0, qPrintable(err));
        QVERIFY2(out.contains(QLatin1String("first-complete-view")), qPrintable(out + err));
        const QStringList problems = qmlProblems(out + u'\n' + err);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void theDesktopEntryPassesItsValidator() {
        QSettings desktop(entryPath(), QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("Moravine"));
        QCOMPARE(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("moravine"));
        QCOMPARE(desktop.value(QStringLiteral("Icon")).toString(), QStringLiteral("moravine"));
        QVERIFY(desktop.value(QStringLiteral("Categories")).toString().contains(QLatin1String("Audio")));
        const QString validate = requireTool("desktop-file-validate");
        if (validate.isEmpty()) return;
        const Run check = runTool(validate, {entryPath()});
        QVERIFY(check.finished);
        // Warnings and hints are printed with a passing status: none may be.
        QVERIFY2(check.exitCode == 0 && (check.out + check.err).trimmed().isEmpty(), qPrintable(check.out + check.err));
    }

    void theMetainfoPassesItsValidator() {
        const QString appstream = requireTool("appstreamcli");
        if (appstream.isEmpty()) return;
        const Run check = runTool(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                                              QStringLiteral("--no-color"), metainfoPath()});
        QVERIFY(check.finished);
        const QString output = check.out + check.err;
        // Errors, warnings, infos and pedantic notes are each one line "E: ", "W: ", "I: ", "P: ".
        static const QRegularExpression issue(QStringLiteral("^[EWIP]: "), QRegularExpression::MultilineOption);
        QVERIFY2(check.exitCode == 0 && !output.contains(issue), qPrintable(output));
    }

    // What the metainfo says agrees with what was installed.
    void theMetainfoNamesTheInstalledProgram() {
        QFile file(metainfoPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QStringLiteral("component"));
        QCOMPARE(xml.attributes().value(QStringLiteral("type")), QStringLiteral("desktop-application"));
        QString id, launchable, binary, newestRelease;
        QMap<QString, QStringList> languages;  // name, summary, description's paragraphs -> their languages
        QStringList path{QStringLiteral("component")};  // the open elements
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) path.removeLast();
            if (token != QXmlStreamReader::StartElement) continue;
            path << xml.name().toString();
            const QString where = path.join(u'/');
            const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
            if (where == QLatin1String("component/name") || where == QLatin1String("component/summary") ||
                where == QLatin1String("component/description/p"))
                languages[path.last()] << lang;
            if (where == QLatin1String("component/releases/release") && newestRelease.isEmpty())
                newestRelease = xml.attributes().value(QStringLiteral("version")).toString();
            QString *text = where == QLatin1String("component/id")             ? &id
                            : where == QLatin1String("component/launchable")     ? &launchable
                            : where == QLatin1String("component/provides/binary") ? &binary
                                                                                 : nullptr;
            if (text) {
                *text = xml.readElementText();  // reads the end element too
                path.removeLast();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, kAppId);
        QCOMPARE(launchable, QFileInfo(entryPath()).fileName());
        QVERIFY(QFile::exists(entryPath()));
        QVERIFY(QFileInfo(_prefix.filePath(QStringLiteral("bin/") + binary)).isExecutable());
        // English and Chinese each.
        for (const QString &tag : {QStringLiteral("name"), QStringLiteral("summary"), QStringLiteral("p")})
            QVERIFY2(languages.value(tag).contains(QString()) && languages.value(tag).contains(QStringLiteral("zh-CN")),
                     qPrintable(tag + u':' + languages.value(tag).join(u',')));
        QVERIFY(!newestRelease.isEmpty());

        // The newest release is the version the installed program says it is.
        QProcess moravine;
        moravine.setProcessEnvironment(programEnvironment(QStringLiteral("offscreen")));
        moravine.start(program(), {QStringLiteral("--version")});
        QVERIFY(moravine.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(moravine.readAllStandardOutput()).trimmed(), QStringLiteral("Moravine ") + newestRelease);
    }

    void theIconComesInTheSizesDesktopsLookFor() {
        QFile icon(_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/moravine.svg")));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        QXmlStreamReader svg(&icon);
        QVERIFY(svg.readNextStartElement());
        QCOMPARE(svg.name(), QStringLiteral("svg"));
        for (int size : {48, 64, 128, 256}) {
            const QString path = _prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/moravine.png").arg(size));
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.hasAlphaChannel());
        }
    }

    // Under X11 the installed program's window has the class the entry's
    // StartupWMClass names: task bars group the window under the entry.
    void theWindowHasTheClassTheEntryNames() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "no X display (scripts/with-test-services starts one)");
        const QString xdotool = requireTool("xdotool");
        if (xdotool.isEmpty()) return;
        QSettings desktop(entryPath(), QSettings::IniFormat);
        const QString wmClass = desktop.value(QStringLiteral("Desktop Entry/StartupWMClass")).toString();
        QVERIFY(!wmClass.isEmpty());

        QProcess moravine;
        moravine.setProcessEnvironment(programEnvironment(QStringLiteral("xcb")));
        moravine.start(program(), {QStringLiteral("--verbose")});
        QVERIFY(moravine.waitForStarted());
        // Waits for a shown window of exactly that class, of this process.
        const Run search = runTool(xdotool, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(moravine.processId()),
                                             QStringLiteral("--class"), QLatin1Char('^') + wmClass + QLatin1Char('$')},
                                   120000);
        const QString window = search.out.trimmed().section(u'\n', 0, 0);
        bool closed = false;
        if (!window.isEmpty()) {
            // Closing the one window ends the program.
            runTool(xdotool, {QStringLiteral("windowclose"), window});
            closed = moravine.waitForFinished(60000);
        }
        if (!closed) {
            moravine.kill();
            moravine.waitForFinished(5000);
        }
        const QString err = QString::fromUtf8(moravine.readAllStandardError());
        QVERIFY2(search.finished && search.exitCode == 0 && !window.isEmpty(),
                 qPrintable(QStringLiteral("no window of class %1: %2").arg(wmClass, search.out + search.err + err)));
        const QStringList problems = qmlProblems(err);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The media panel matches the player to its desktop entry by this name.
    void mprisNamesTheInstalledEntry() {
        moravine::MprisSystemMediaPlatform platform;
        const auto *root = platform.findChild<moravine::MprisRootAdaptor *>();
        QVERIFY(root);
        QCOMPARE(root->property("DesktopEntry").toString(), kAppId);
        QVERIFY(QFile::exists(_prefix.filePath(QStringLiteral("share/applications/") + root->desktopEntry() +
                                               QStringLiteral(".desktop"))));
    }
};

MORAVINE_TEST_MAIN(InstallTest)
#include "tst_install.moc"
