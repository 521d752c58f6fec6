#pragma once
// Read first by every test source compiled in a unit (MORAVINE_TEST_UNIT,
// see tests/CMakeLists.txt): QtTest's own main macros then define, like the
// project's (test_env.h), an entry named after the test class instead of
// main(); each program's main() calls its one.

#include "support/test_env.h"

#include <QtTest>

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                           \
    MORAVINE_TEST_ENTRY(TestObject) {                                                 \
        TESTLIB_SELFCOVERAGE_START(#TestObject)                                       \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();            \
        __VA_ARGS__                                                                   \
        TestObject tc;                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                    \
        return QTest::qExec(&tc, argc, argv);                                         \
    }
