#pragma once
// Test process set-up: every test runs with its own temporary HOME and XDG
// folders, so nothing touches the developer's files, and with the offscreen
// platform unless the test asks otherwise.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QtTest>

namespace moravine::test {

// Points HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR at fresh folders under a temporary root. Keeps an existing
// D-Bus session address (the test script starts a private one).
void prepareIsolatedEnvironment();

// Chooses the X11 platform when a display is set (DISPLAY), the offscreen
// one otherwise, whatever the environment named before.
void preferX11Platform();

// Folder for files a test keeps for people to look at (screenshots).
QString artifactsDir();

// Whether a library whose path contains `name` is mapped into this process.
bool libraryMapped(const char *name);

// The QML warnings that fail a test: bindings that cannot assign or throw,
// properties that do not exist, types that cannot be made. A test that
// expects one says so with QTest::ignoreMessage.
const QList<QRegularExpression> &failingQmlWarnings();

// Runs the test object like QTest::qExec, with every test function (and
// initTestCase) failing on a QML warning of failingQmlWarnings().
int runTests(QObject *testObject, int argc, char **argv);

}  // namespace moravine::test

// A test program's entry. Where several test sources are compiled as one
// unit (MORAVINE_TEST_UNIT, see tests/units.cmake), each source's entry is a
// function named after its test class, and each program's own main() calls
// its one.
#ifdef MORAVINE_TEST_UNIT
#define MORAVINE_TEST_ENTRY(TestObject) int moravineTestEntry_##TestObject(int argc, char *argv[])
#else
#define MORAVINE_TEST_ENTRY(TestObject) int main(int argc, char *argv[])
#endif

// Like QTEST_MAIN, with the isolated environment prepared before the
// application object exists; `PlatformSetUp` runs just before it.
#define MORAVINE_TEST_GUI_MAIN(TestObject, PlatformSetUp)           \
    MORAVINE_TEST_ENTRY(TestObject) {                               \
        ::moravine::test::prepareIsolatedEnvironment();             \
        PlatformSetUp;                                              \
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);      \
        QGuiApplication app(argc, argv);                            \
        app.setApplicationName(QStringLiteral("MoravineTest"));     \
        TestObject tc;                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        return ::moravine::test::runTests(&tc, argc, argv);         \
    }

// The offscreen platform unless the test's environment names another.
#define MORAVINE_TEST_MAIN(TestObject) MORAVINE_TEST_GUI_MAIN(TestObject, (void)0)

// Drawing through X11 with OpenGL when there is a display (DISPLAY: the test
// script provides Xvfb), offscreen otherwise.
#define MORAVINE_TEST_MAIN_XCB(TestObject) \
    MORAVINE_TEST_GUI_MAIN(TestObject, ::moravine::test::preferX11Platform())

// For tests that need no GUI at all.
#define MORAVINE_TEST_CORE_MAIN(TestObject)                         \
    MORAVINE_TEST_ENTRY(TestObject) {                               \
        ::moravine::test::prepareIsolatedEnvironment();             \
        QCoreApplication app(argc, argv);                           \
        app.setApplicationName(QStringLiteral("MoravineTest"));     \
        TestObject tc;                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        return QTest::qExec(&tc, argc, argv);                       \
    }
