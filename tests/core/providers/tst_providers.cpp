// The provider container: lazy creation, watch and rebuild, listeners,
// invalidation, overrides, auto-dispose and keep-alive.

#include "core/providers/provider_container.h"
#include "support/test_env.h"

#include <QSignalSpy>

using namespace moravine;

namespace {

// Counts runs of baseProvider's factory. init() zeroes it before each test function, so tests
// compare absolute numbers; 0 after a read means an override stood in for the factory.
int g_baseBuilds = 0;
// Raised by both baseProvider and temporaryProvider, so a test that builds the two cannot tell
// whose disposal it counted.
int g_disposals = 0;

const Provider<int> baseProvider("baseProvider", [](ProviderRef &ref) {
    ++g_baseBuilds;
    ref.onDispose([] { ++g_disposals; });
    return std::make_shared<int>(10);
});

// Using watch() rather than a plain read ties this value to baseProvider: 10 gives 20, and an
// override of 7 gives 14.
const Provider<int> doubledProvider("doubledProvider", [](ProviderRef &ref) {
    return std::make_shared<int>(*ref.watch(baseProvider) * 2);
});

// Watches doubledProvider alone, so a change in baseProvider has to travel two links to reach this
// text.
const Provider<QString> labelProvider("labelProvider", [](ProviderRef &ref) {
    return std::make_shared<QString>(QStringLiteral("value=%1").arg(*ref.watch(doubledProvider)));
});

const Provider<int> temporaryProvider(
    "temporaryProvider",
    [](ProviderRef &ref) {
        ref.onDispose([] { ++g_disposals; });
        return std::make_shared<int>(1);
    },
    ProviderLifetime::autoDispose);

// Keeps the default lifetime, unlike the provider it watches, so it can hold temporaryProvider
// alive through a dependency.
const Provider<int> watchesTemporaryProvider("watchesTemporaryProvider", [](ProviderRef &ref) {
    return std::make_shared<int>(*ref.watch(temporaryProvider) + 1);
});

// A value that changes in place: the object stays the same while its number moves, so watchers
// learn of it only through the signal.
class Counter : public QObject {
    Q_OBJECT
public:
    int value = 0;
    void increment() {
        // The number has to change before the signal goes out, or a watcher rebuilt by changed()
        // would copy the old one.
        ++value;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

const Provider<Counter> counterProvider("counterProvider", [](ProviderRef &ref) {
    auto counter = std::make_shared<Counter>();
    // Links the signal to this provider, so that an emission rebuilds whoever watches it while the
    // counter object is kept.
    ref.bindChanges(counter.get(), &Counter::changed);
    return counter;
});

// Copies the number at build time, so a new number can appear here only through a rebuild.
const Provider<int> counterSnapshotProvider("counterSnapshotProvider", [](ProviderRef &ref) {
    return std::make_shared<int>(ref.watch(counterProvider)->value);
});

const ProviderFamily<QString, QString> greetingFamily("greetingProvider", [](ProviderRef &, const QString &name) {
    return std::make_shared<QString>(QStringLiteral("hello ") + name);
});

// Declared ahead because cycleBProvider's lambda names it before its definition. The lambdas run
// on a read, when both objects are already constructed.
extern const Provider<int> cycleAProvider;
const Provider<int> cycleBProvider("cycleBProvider", [](ProviderRef &ref) { return ref.watch(cycleAProvider); });
const Provider<int> cycleAProvider("cycleAProvider", [](ProviderRef &ref) { return ref.watch(cycleBProvider); });

}  // namespace

class ProvidersTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        g_baseBuilds = 0;
        g_disposals = 0;
    }

    void valuesAreCreatedLazilyAndOnce() {
        ProviderScope scope;
        auto &c = ProviderContainer::instance();
        QCOMPARE(&c, &scope.container());
        // Asking whether a value exists must not build it; the zero count on the next line
        // confirms that.
        QVERIFY(!c.exists(baseProvider));
        QCOMPARE(g_baseBuilds, 0);
        auto first = c.read(baseProvider);
        auto second = c.read(baseProvider);
        QCOMPARE(*first, 10);
        // Compares addresses, since two separate builds would also give equal numbers.
        QCOMPARE(first.get(), second.get());
        QCOMPARE(g_baseBuilds, 1);
    }

    void watchRebuildsDependentsWhenDependencyIsInvalidated() {
        ProviderScope scope;
        auto &c = scope.container();
        QCOMPARE(*c.read(labelProvider), QStringLiteral("value=20"));
        c.overrideWithValue(baseProvider, std::make_shared<int>(7));
        // The chain label -> doubled -> base was dropped and rebuilds on read.
        QVERIFY(!c.exists(labelProvider));
        QCOMPARE(*c.read(labelProvider), QStringLiteral("value=14"));
    }

    void listenersSeeEveryNewValue() {
        ProviderScope scope;
        auto &c = scope.container();
        QStringList seen;
        // The last argument asks for the current value at once, which gives the first "value=20".
        // The returned handle keeps the subscription going until it is reset.
        auto sub = c.listen<QString>(labelProvider, [&](const std::shared_ptr<QString> &v) { seen << *v; }, true);
        c.invalidate(baseProvider);
        c.overrideWithValue(baseProvider, std::make_shared<int>(1));
        // One entry on subscribing, one for the rebuild after invalidate(), reported although the
        // text is equal, and 1 * 2 = 2 after the override.
        QCOMPARE(seen, (QStringList{"value=20", "value=20", "value=2"}));
        QCOMPARE(g_baseBuilds, 2);  // the override replaced the factory
        sub.reset();
        c.overrideWithValue(baseProvider, std::make_shared<int>(3));
        // With the handle gone, the override to 3 adds no fourth entry.
        QCOMPARE(seen.size(), 3);
    }

    void invalidateRunsDisposeCallbacks() {
        ProviderScope scope;
        auto &c = scope.container();
        c.read(baseProvider);
        c.invalidate(baseProvider);
        // Checked before any new read: the callback runs inside invalidate(), not at the next
        // build.
        QCOMPARE(g_disposals, 1);
        QVERIFY(!c.exists(baseProvider));
        QCOMPARE(*c.read(baseProvider), 10);
        QCOMPARE(g_baseBuilds, 2);
    }

    void changeNotificationRebuildsWatchers() {
        ProviderScope scope;
        auto &c = scope.container();
        QList<int> snapshots;
        // Without the immediate flag the starting 0 is not recorded, so the list begins with the
        // first increment.
        auto sub = c.listen<int>(counterSnapshotProvider, [&](const std::shared_ptr<int> &v) { snapshots << *v; });
        c.read(counterProvider)->increment();
        c.read(counterProvider)->increment();
        QCOMPARE(snapshots, (QList<int>{1, 2}));
        // The counter itself was not rebuilt, only its watcher.
        QCOMPARE(c.buildCount(counterProvider), 1);
    }

    void autoDisposeWhenNobodyWatches() {
        ProviderScope scope;
        auto &c = scope.container();
        c.read(temporaryProvider);
        QVERIFY(c.exists(temporaryProvider));
        // Retries while the event loop runs. The check just above still finds the value, so
        // disposal comes some time after the read, not within it.
        QTRY_VERIFY(!c.exists(temporaryProvider));
        QCOMPARE(g_disposals, 1);

        // Watched by a keep-alive provider: stays.
        c.read(watchesTemporaryProvider);
        // Gives a pending disposal time to run; checking at once would pass even if the value were
        // about to go.
        QTest::qWait(20);
        QVERIFY(c.exists(temporaryProvider));
        // The watcher goes: so does the auto-dispose value.
        c.invalidate(watchesTemporaryProvider);
        QTRY_VERIFY(!c.exists(temporaryProvider));

        // Listening keeps it alive; the last listener leaving disposes it.
        auto sub = c.listen<int>(temporaryProvider, [](const std::shared_ptr<int> &) {});
        QTest::qWait(20);
        QVERIFY(c.exists(temporaryProvider));
        sub.reset();
        QTRY_VERIFY(!c.exists(temporaryProvider));
    }

    void overridesReplaceAndRestoreDefinitions() {
        ProviderScope scope;
        auto &c = scope.container();
        c.overrideProvider<int>(baseProvider, [](ProviderRef &) { return std::make_shared<int>(100); });
        QCOMPARE(*c.read(doubledProvider), 200);
        QCOMPARE(g_baseBuilds, 0);
        // Has to drop doubledProvider's value too, or the next read would still give 200 instead
        // of 10 * 2 = 20.
        c.removeOverride(baseProvider);
        QCOMPARE(*c.read(doubledProvider), 20);
        QCOMPARE(g_baseBuilds, 1);
    }

    void scopesIsolateContainers() {
        ProviderScope outer;
        outer.container().overrideWithValue(baseProvider, std::make_shared<int>(1));
        {
            ProviderScope inner;
            // The inner scope's container is now the current one and knows nothing of the outer
            // override, so the factory's 10 comes back.
            QCOMPARE(*ProviderContainer::instance().read(baseProvider), 10);
        }
        // Once the inner scope ends, instance() gives the outer container again with its override
        // intact.
        QCOMPARE(*ProviderContainer::instance().read(baseProvider), 1);
    }

    void familiesGiveOneProviderPerArgument() {
        ProviderScope scope;
        auto &c = scope.container();
        // Compares the addresses of the returned providers: an equal argument must give the very
        // same object, not an equal copy.
        QCOMPARE(&greetingFamily(QStringLiteral("a")), &greetingFamily(QStringLiteral("a")));
        QVERIFY(&greetingFamily(QStringLiteral("a")) != &greetingFamily(QStringLiteral("b")));
        QCOMPARE(*c.read(greetingFamily(QStringLiteral("b"))), QStringLiteral("hello b"));
        QCOMPARE(greetingFamily(QStringLiteral("b")).name(), QStringLiteral("greetingProvider(b)"));
    }

    void cyclesAreReportedNotRecursedForever() {
        ProviderScope scope;
        // Building the first provider watches the second, which watches the first while it is
        // still being built. That must end in an exception, not endless recursion.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, scope.container().read(cycleAProvider));
        // The failed build left nothing half-built behind.
        QVERIFY(!scope.container().exists(cycleAProvider));
        QVERIFY(!scope.container().exists(cycleBProvider));
    }

    void disposalFollowsReverseCreationOrder() {
        QStringList order;
        // The callbacks write to the local list by reference, so the list and both providers are
        // declared outside the inner block and outlive the container that runs them.
        const Provider<int> first("first", [&](ProviderRef &ref) {
            ref.onDispose([&] { order << "first"; });
            return std::make_shared<int>(1);
        });
        const Provider<int> second("second", [&](ProviderRef &ref) {
            // Watching builds the first provider before this one is finished, which fixes the
            // creation order that disposal must reverse.
            ref.watch(first);
            ref.onDispose([&] { order << "second"; });
            return std::make_shared<int>(2);
        });
        {
            ProviderScope scope;
            scope.container().read(second);
        }
        QCOMPARE(order, (QStringList{"second", "first"}));
    }
};

MORAVINE_TEST_CORE_MAIN(ProvidersTest)
#include "tst_providers.moc"
