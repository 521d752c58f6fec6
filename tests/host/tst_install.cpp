// The program installed as a desktop program: `cmake --install` of this
// build folder into a fresh prefix gives a program that finds its own
// libraries there, a desktop entry that launchers read, the icon in the
// hicolor theme, and the entry's name is the one the media panel is told.

#include "features/system_media/data/mpris_adaptors.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

class InstallTest : public QObject {
    Q_OBJECT

    QTemporaryDir _prefix;
    QString _libDir;

private slots:
    void initTestCase() {
        const QString artifacts = qEnvironmentVariable("MORAVINE_TEST_ARTIFACTS");
        QVERIFY2(!artifacts.isEmpty(), "MORAVINE_TEST_ARTIFACTS is not set");
        const QString buildDir = QFileInfo(artifacts).absolutePath();
        QVERIFY(_prefix.isValid());
        QProcess install;
        install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), _prefix.path()});
        QVERIFY(install.waitForFinished(240000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        for (const char *candidate : {"lib", "lib64", "lib/x86_64-linux-gnu"})
            if (QFile::exists(_prefix.filePath(QLatin1String(candidate) + QStringLiteral("/libmoravine-app.so"))))
                _libDir = _prefix.filePath(QLatin1String(candidate));
        QVERIFY2(!_libDir.isEmpty(), "the app library was not installed");
    }

    void theProgramFindsItsLibrariesInThePrefix() {
        const QString program = _prefix.filePath(QStringLiteral("bin/moravine"));
        QVERIFY(QFileInfo(program).isExecutable());
        QVERIFY(QFile::exists(_libDir + QStringLiteral("/libmoravine-embedding.so")));
        // Opened by the app library from its own folder.
        QVERIFY(QFile::exists(_libDir + QStringLiteral("/libmoravine-audio-tags.so")));
        QVERIFY(QFile::exists(_libDir + QStringLiteral("/moravine/qml/Moravine/qmldir")));
        // Resolved from the installed tree, not from the build folder.
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {program});
        QVERIFY(ldd.waitForFinished(30000));
        const QString linked = QString::fromUtf8(ldd.readAllStandardOutput());
        QVERIFY2(!linked.contains(QLatin1String("not found")), qPrintable(linked));
        QHash<QString, QString> resolved;  // library name -> the file it was found as
        for (const QString &line : linked.split(u'\n')) {
            const QStringList parts = line.trimmed().split(QLatin1Char(' '));
            if (parts.size() >= 3 && parts.at(1) == QLatin1String("=>"))
                resolved.insert(parts.at(0), QFileInfo(parts.at(2)).canonicalFilePath());
        }
        const QString libDir = QFileInfo(_libDir).canonicalFilePath();
        for (const char *library : {"libmoravine-app.so", "libmoravine-embedding.so"})
            QCOMPARE(resolved.value(QLatin1String(library)), libDir + u'/' + QLatin1String(library));
    }

    void launchersFindItsEntryAndIcon() {
        const QString entry = _prefix.filePath(QStringLiteral("share/applications/moravine.desktop"));
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("Moravine"));
        QCOMPARE(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("moravine"));
        QCOMPARE(desktop.value(QStringLiteral("Icon")).toString(), QStringLiteral("moravine"));
        QVERIFY(desktop.value(QStringLiteral("Categories")).toString().contains(QLatin1String("Audio")));
        if (const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
            !validate.isEmpty()) {
            QProcess check;
            check.start(validate, {entry});
            QVERIFY(check.waitForFinished(30000));
            QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
        }
        QFile icon(_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/moravine.svg")));
        QVERIFY(icon.open(QIODevice::ReadOnly));
        QXmlStreamReader svg(&icon);
        QVERIFY(svg.readNextStartElement());
        QCOMPARE(svg.name(), QStringLiteral("svg"));
    }

    // The media panel matches the player to its desktop entry by this name.
    void mprisNamesTheInstalledEntry() {
        moravine::MprisSystemMediaPlatform platform;
        const auto *root = platform.findChild<moravine::MprisRootAdaptor *>();
        QVERIFY(root);
        QCOMPARE(root->property("DesktopEntry").toString(), QStringLiteral("moravine"));
        QVERIFY(QFile::exists(_prefix.filePath(QStringLiteral("share/applications/") + root->desktopEntry() +
                                               QStringLiteral(".desktop"))));
    }
};

MORAVINE_TEST_CORE_MAIN(InstallTest)
#include "tst_install.moc"
