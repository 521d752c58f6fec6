#pragma once
// The render bench's diagnostics beside its figures: the start's requests
// by route, memory over a long run, and the looks and items of the page
// (grabs, property tweaks, the items that draw). See bench_player_render.cpp.
#include "support/fake_moravine_server.h"
#include "support/fake_server_thread.h"
#include "support/router_scene.h"

#include "render_bench_case.h"

#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGNode>
#include <QSGRendererInterface>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace render_bench {

using moravine::test::FakeMoravineServer;
using moravine::test::FakeServerThread;
using moravine::test::RecordedRequest;
using moravine::test::RouterScene;

inline long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// ---- the start's requests by route, and memory over a long run ----------

// What the long run does; set from the command line (the parent hands it to
// each child).
struct MemoryRunOptions {
    int longPlaySeconds = 0;
    int sampleEverySeconds = 30;
};
inline MemoryRunOptions memoryRun;

// Lives on the fake server's thread (read through FakeServerThread::call).
struct RouteLog {
    QString lastRoute;
    std::map<QString, std::pair<int, qint64>> json;  // route -> answers, bytes of JSON
    int wholeListAsks = 0;
};

inline QString routeKey(const RecordedRequest &request) {
    QStringList parts = request.path.split(QLatin1Char('/'));
    for (QString &part : parts) {
        const bool id = part.startsWith(QLatin1String("trk-")) ||
                        (!part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c.isDigit(); }));
        if (id) part = QStringLiteral(":id");
    }
    QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + parts.join(QLatin1Char('/'));
    if (request.path == QLatin1String("/api/v1/tracks")) {
        if (request.query.hasQueryItem(QStringLiteral("ids"))) key += QStringLiteral(" (ids)");
        else if (request.query.hasQueryItem(QStringLiteral("limit"))) key += QStringLiteral(" (page)");
        else key += QStringLiteral(" (whole)");
    }
    return key;
}

// Runs on the server's thread, from the setup: each request's route, and the
// JSON its handler answered (the handler runs before the next request).
inline void followRoutes(FakeMoravineServer &server, const std::shared_ptr<RouteLog> &log) {
    QObject::connect(&server, &FakeMoravineServer::requestReceived, &server, [log](const RecordedRequest &request) {
        log->lastRoute = routeKey(request);
        if (log->lastRoute == QLatin1String("GET /api/v1/tracks (whole)")) ++log->wholeListAsks;
        ++log->json[log->lastRoute].first;
    });
    QObject::connect(&server, &FakeMoravineServer::jsonReplied, &server,
                     [log](const QByteArray &body) { log->json[log->lastRoute].second += body.size(); });
}

inline void reportRoutes(FakeServerThread &server, const std::shared_ptr<RouteLog> &log, int size,
                  const std::function<void(const char *, const QString &)> &put) {
    const RouteLog copy = server.call([log](FakeMoravineServer &) { return *log; });
    qint64 jsonBytes = 0;
    for (const auto &[route, tally] : copy.json) {
        jsonBytes += tally.second;
        if (route.contains(QLatin1String("/artwork"))) continue;
        std::fprintf(stderr, "size %d at start: %-48s %5d x %10.1f KiB JSON\n", size, qPrintable(route), tally.first,
                     double(tally.second) / 1024.0);
    }
    put("start_json_kib", QString::number(double(jsonBytes) / 1024.0, 'f', 1));
    put("start_whole_list_asks", QString::number(copy.wholeListAsks));
}

inline void clearRoutes(FakeServerThread &server, const std::shared_ptr<RouteLog> &log) {
    server.call([log](FakeMoravineServer &) { *log = RouteLog(); });
}

inline int countItems(const QQuickItem *item) {
    int count = 1;
    for (const QQuickItem *child : item->childItems()) count += countItems(child);
    return count;
}

struct MemorySample {
    double rssMiB = 0;
    double heapInUseMiB = 0;
    double heapFreeMiB = 0;
    double mappedMiB = 0;
    int items = 0;
    int objects = 0;
};

inline MemorySample sampleMemory(RouterScene &scene) {
    MemorySample sample;
    sample.rssMiB = double(residentKiB()) / 1024.0;
    if (QQmlEngine *engine = qmlEngine(scene.root())) engine->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const struct mallinfo2 heap = mallinfo2();
    sample.heapInUseMiB = double(heap.uordblks) / 1048576.0;
    sample.heapFreeMiB = double(heap.fordblks) / 1048576.0;
    sample.mappedMiB = double(heap.hblkhd) / 1048576.0;
    sample.items = countItems(scene.window().contentItem());
    sample.objects = int(scene.root()->findChildren<QObject *>().size());
    return sample;
}

// Plays on with the player page visible, sampling as it goes.
// `serverRequests` counts what the fake server has recorded (its log grows
// in this process too, with every request the app sends while playing).
inline void playLong(RouterScene &scene, int size, const std::function<int()> &serverRequests,
              const std::function<void(const char *, const QString &)> &put) {
    if (memoryRun.longPlaySeconds <= 0) return;
    const int every = std::max(1, memoryRun.sampleEverySeconds);
    const auto line = [size, &serverRequests](int at, const MemorySample &m) {
        std::fprintf(stderr,
                     "SERIES size=%d t=%d rss_mib=%.1f heap_in_use_mib=%.1f heap_free_mib=%.1f mapped_mib=%.1f "
                     "items=%d objects=%d server_requests=%d\n",
                     size, at, m.rssMiB, m.heapInUseMiB, m.heapFreeMiB, m.mappedMiB, m.items, m.objects,
                     serverRequests());
    };
    const MemorySample first = sampleMemory(scene);
    line(0, first);
    MemorySample last = first;
    for (int at = every; at <= memoryRun.longPlaySeconds; at += every) {
        runFor(every * 1000);
        last = sampleMemory(scene);
        line(at, last);
    }
    malloc_trim(0);
    const auto mib = [](double v) { return QString::number(v, 'f', 1); };
    put("long_seconds", QString::number(memoryRun.longPlaySeconds));
    put("long_rss_first_mib", mib(first.rssMiB));
    put("long_rss_last_mib", mib(last.rssMiB));
    put("long_rss_trimmed_mib", mib(double(residentKiB()) / 1024.0));
    put("long_heap_first_mib", mib(first.heapInUseMiB));
    put("long_heap_last_mib", mib(last.heapInUseMiB));
    put("long_items_first", QString::number(first.items));
    put("long_items_last", QString::number(last.items));
    put("long_objects_first", QString::number(first.objects));
    put("long_objects_last", QString::number(last.objects));
}

// BENCH_GRAB_DIR=dir: a picture of the window as it is about to be
// measured, to compare the page's looks before and after a change (with
// QSG_VISUALIZE=overdraw or batches it shows the scene graph's view).
inline void saveGrab(QQuickWindow &window, int size) {
    const QString dir = qEnvironmentVariable("BENCH_GRAB_DIR");
    if (dir.isEmpty()) return;
    const QString renderer =
        window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? QStringLiteral("software")
                                                                                   : QStringLiteral("gl");
    const QString file = QStringLiteral("%1/player_page_%2_%3_%4_%5.png")
                             .arg(dir)
                             .arg(size)
                             .arg(renderer, qEnvironmentVariable("BENCH_LYRICS", QStringLiteral("word")),
                                  qEnvironmentVariable("BENCH_LOOK", QStringLiteral("default")));
    if (!window.grabWindow().save(file)) std::fprintf(stderr, "could not save %s\n", qPrintable(file));
    runFor(1000);
}

// BENCH_TWEAK="name:property=value;...": before the measuring, writes each
// property (grouped ones too, "layer.enabled") of the window's items with
// that object name, to try a change of the page without a rebuild.
// "name:parent=none" takes the items out of the window's tree instead (kept
// alive, without nodes): what the page would cost without them.
inline void applyTweaks(QQuickWindow &window) {
    const QString tweaks = qEnvironmentVariable("BENCH_TWEAK");
    for (const QString &tweak : tweaks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = tweak.indexOf(QLatin1Char(':'));
        const qsizetype equals = tweak.indexOf(QLatin1Char('='), colon);
        if (colon < 0 || equals < 0) continue;
        const QString name = tweak.left(colon);
        const QString property = tweak.mid(colon + 1, equals - colon - 1);
        const QString value = tweak.mid(equals + 1);
        int written = 0;
        std::vector<QQuickItem *> detached;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == name && property == QLatin1String("parent") && value == QLatin1String("none")) {
                detached.push_back(item);
                return;
            }
            if (item->objectName() == name && QQmlProperty(item, property).write(value)) ++written;
            for (QQuickItem *child : item->childItems()) walk(child);
        };
        walk(window.contentItem());
        for (QQuickItem *item : detached) {
            item->setParentItem(nullptr);
            ++written;
        }
        std::fprintf(stderr, "tweak %s: %d items\n", qPrintable(tweak), written);
    }
    if (!tweaks.isEmpty()) runFor(1500);
}

// ---- scene-graph nodes --------------------------------------------------

// The nodes a frame of the renderer walks, read from the scene graph
// itself (Qt's item-to-node map is private): a probe item of no size put
// under an item gives, from its own paint node, its parent's node group,
// and from there the window's root. Counted while the scene graph syncs,
// when the tree stands still, at the probe's second sync (at its first its
// node is not in the tree yet).
class NodeProbe : public QQuickItem {
public:
    explicit NodeProbe(QQuickItem *parent) : QQuickItem(parent) {
        setFlag(ItemHasContents);
        setObjectName(QStringLiteral("bench-node-probe"));
    }
    int underParent = -1;  // the nodes of the parent's children (the probe's own left out)
    int inWindow = -1;     // every node of the window

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override {
        QSGNode *own = old ? old : new QSGNode;
        QSGNode *mine = own->parent();  // the probe's own transform node
        if (!mine || !mine->parent()) return own;
        QSGNode *group = mine->parent();
        underParent = countNodes(group) - 1 - countNodes(mine);
        QSGNode *root = group;
        while (root->parent()) root = root->parent();
        inWindow = countNodes(root) - countNodes(mine);
        return own;
    }

private:
    static int countNodes(const QSGNode *node) {
        int n = 1;
        for (const QSGNode *child = node->firstChild(); child; child = child->nextSibling()) n += countNodes(child);
        return n;
    }
};

struct NodeCensus {
    int window = -1;
    std::vector<std::pair<QString, int>> parts;  // named part, its nodes
};

// The window's nodes, and those under each shown item named in `parts`.
inline NodeCensus countNodes(QQuickWindow &window, const QStringList &parts) {
    std::vector<std::pair<QString, NodeProbe *>> probes;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible()) return;
        if (parts.contains(item->objectName())) probes.emplace_back(item->objectName(), new NodeProbe(item));
        for (QQuickItem *child : item->childItems()) walk(child);
    };
    walk(window.contentItem());
    auto *top = new NodeProbe(window.contentItem());
    // The first sync gives each probe its node; the second finds it in the
    // tree.
    for (int pass = 0; pass < 2; ++pass) {
        top->update();
        for (const auto &entry : probes) entry.second->update();
        runFor(400);
    }
    NodeCensus census;
    census.window = top->inWindow;
    for (const auto &[name, probe] : probes) census.parts.emplace_back(name, probe->underParent);
    delete top;
    for (const auto &entry : probes) delete entry.second;
    runFor(300);
    return census;
}

// The parts of the player page whose nodes are counted.
inline const QStringList &nodeCountedParts() {
    static const QStringList parts = {
        QStringLiteral("immersive-backdrop"),     QStringLiteral("desktop-player-layout"),
        QStringLiteral("desktop-side-panel-segments"), QStringLiteral("desktop-stage"),
        QStringLiteral("playback-controls"),      QStringLiteral("player-quality-chip"),
        QStringLiteral("player-actions"),         QStringLiteral("desktop-queue-column"),
        QStringLiteral("queue-list"),             QStringLiteral("player-navigation-floating"),
        QStringLiteral("player-side-navigation"), QStringLiteral("lyrics-page"),
    };
    return parts;
}

// The window's nodes as a figure, and per part on stderr.
inline int reportNodes(QQuickWindow &window, const char *what) {
    const NodeCensus census = countNodes(window, nodeCountedParts());
    std::fprintf(stderr, "scene-graph nodes (%s): %d in the window\n", what, census.window);
    for (const auto &[name, n] : census.parts) std::fprintf(stderr, "%6d nodes under %s\n", n, qPrintable(name));
    return census.window;
}

// BENCH_DUMP_ITEMS=1: the items of the window that draw something (shown,
// not transparent, with contents of their own), counted per named part of
// the page, on stderr: where the scene graph's drawn nodes come from.
inline void dumpItemTree(QQuickWindow &window, const char *what);

// The animations and timers of the window that run (each with the names of
// the objects above it): what ticks in every frame, or wakes the app, while
// the page shows. Part of BENCH_DUMP_ITEMS=1.
inline void dumpRunningAnimations(QQuickWindow &window) {
    const auto pathOf = [](const QObject *object) {
        QStringList names;
        for (const QObject *o = object; o;) {
            if (!o->objectName().isEmpty()) names.prepend(o->objectName());
            const auto *item = qobject_cast<const QQuickItem *>(o);
            o = item && item->parentItem() ? item->parentItem() : o->parent();
        }
        return names.join(QLatin1Char('/'));
    };
    int running = 0;
    std::function<void(const QObject *)> walk = [&](const QObject *object) {
        for (const QMetaObject *m = object->metaObject(); m; m = m->superClass()) {
            const char *name = m->className();
            const bool animation = qstrcmp(name, "QQuickAbstractAnimation") == 0;
            const bool timer = qstrcmp(name, "QQmlTimer") == 0;
            if (!animation && !timer) continue;
            if (object->property("running").toBool()) {
                ++running;
                std::fprintf(stderr, "running %s %s (%s)%s\n", object->metaObject()->className(),
                             timer ? "timer" : "animation", qPrintable(pathOf(object)),
                             timer ? qPrintable(QStringLiteral(" every %1 ms").arg(object->property("interval").toInt()))
                                   : "");
            }
            break;
        }
        for (const QObject *child : object->children()) walk(child);
    };
    walk(window.contentItem());
    std::fprintf(stderr, "running animations and timers: %d\n", running);
}

inline void dumpDrawnItems(QQuickWindow &window) {
    // Called for the player page, then for the lyrics page.
    static int calls = 0;
    dumpItemTree(window, calls++ == 0 ? "player page" : "lyrics page");
    if (!qEnvironmentVariableIntValue("BENCH_DUMP_ITEMS")) return;
    std::map<QString, int> perPart;
    int total = 0;
    std::function<void(QQuickItem *, const QString &)> walk = [&](QQuickItem *item, const QString &part) {
        if (!item->isVisible() || item->opacity() <= 0) return;
        const QString name = item->objectName();
        const QString here = name.isEmpty() ? part : part + QLatin1Char('/') + name;
        if (item->flags() & QQuickItem::ItemHasContents) {
            ++total;
            ++perPart[here + QLatin1Char(' ') + QString::fromLatin1(item->metaObject()->className())];
        }
        for (QQuickItem *child : item->childItems()) walk(child, here);
    };
    walk(window.contentItem(), QString());
    std::fprintf(stderr, "drawn items: %d\n", total);
    // Every item in the scene graph has a node the renderer walks in each
    // frame, drawn or not: the shown items, those kept in the graph while
    // fully transparent (with their subtrees), per top part, and the hidden
    // ones (a hidden item keeps its nodes in the graph too, and the software
    // renderer walks them).
    int shown = 0, transparent = 0, hidden = 0;
    std::map<QString, int> transparentPerPart, shownPerPart, hiddenPerPart;
    std::function<void(QQuickItem *, const QString &)> countHidden = [&](QQuickItem *item, const QString &part) {
        ++hidden;
        ++hiddenPerPart[part];
        for (QQuickItem *child : item->childItems()) countHidden(child, part);
    };
    std::function<void(QQuickItem *, bool, const QString &)> count = [&](QQuickItem *item, bool clear,
                                                                           const QString &part) {
        if (!item->isVisible()) {
            countHidden(item, item->objectName().isEmpty() ? part : item->objectName());
            return;
        }
        const bool nowClear = clear || item->opacity() <= 0;
        const QString here = item->objectName().isEmpty() ? part : item->objectName();
        ++(nowClear ? transparent : shown);
        if (!nowClear) ++shownPerPart[here];
        if (nowClear) ++transparentPerPart[here];
        for (QQuickItem *child : item->childItems()) count(child, nowClear, here);
    };
    count(window.contentItem(), false, QString());
    std::fprintf(stderr, "items in the graph: %d shown, %d transparent, %d hidden\n", shown, transparent, hidden);
    for (const auto &[part, n] : hiddenPerPart)
        if (n >= 20) std::fprintf(stderr, "%5d hidden under %s\n", n, qPrintable(part));
    // While the pointer rests on the window, every frame sends it a hover
    // event that visits each shown item taking hover events.
    int hover = 0;
    std::map<QString, int> hoverPerPart;
    std::function<void(QQuickItem *, const QString &)> hovering = [&](QQuickItem *item, const QString &part) {
        if (!item->isVisible() || item->opacity() <= 0) return;
        const QString here = item->objectName().isEmpty() ? part : item->objectName();
        if (item->acceptHoverEvents()) {
            ++hover;
            ++hoverPerPart[here];
        }
        for (QQuickItem *child : item->childItems()) hovering(child, here);
    };
    hovering(window.contentItem(), QString());
    std::fprintf(stderr, "items taking hover: %d\n", hover);
    if (qEnvironmentVariableIntValue("BENCH_DUMP_ITEMS") > 1)
        for (const auto &[part, n] : hoverPerPart) std::fprintf(stderr, "%5d hover under %s\n", n, qPrintable(part));
    if (qEnvironmentVariableIntValue("BENCH_DUMP_ITEMS") > 1)
        for (const auto &[part, n] : shownPerPart) std::fprintf(stderr, "%5d shown under %s\n", n, qPrintable(part));
    for (const auto &[part, n] : transparentPerPart)
        if (n >= 5) std::fprintf(stderr, "%5d transparent under %s\n", n, qPrintable(part));
    for (const auto &[part, count] : perPart) std::fprintf(stderr, "%4d %s\n", count, qPrintable(part));
    dumpRunningAnimations(window);
}


// BENCH_DUMP_TREE=N: the window's items as a tree on stderr, each subtree
// holding at least N items on a line of its own: the shown items under it
// (itself included), the hidden ones (hidden items and all under them: they
// stay in the scene graph and are walked in every frame), its type and name.
// Where a page's walked items are.
inline void dumpItemTree(QQuickWindow &window, const char *what) {
    const int atLeast = qEnvironmentVariableIntValue("BENCH_DUMP_TREE");
    if (atLeast <= 0) return;
    struct Tally {
        int shown = 0;
        int hidden = 0;
    };
    std::function<Tally(const QQuickItem *, bool)> tally = [&](const QQuickItem *item, bool hidden) {
        const bool nowHidden = hidden || !item->isVisible();
        Tally t{nowHidden ? 0 : 1, nowHidden ? 1 : 0};
        for (const QQuickItem *child : item->childItems()) {
            const Tally c = tally(child, nowHidden);
            t.shown += c.shown;
            t.hidden += c.hidden;
        }
        return t;
    };
    std::fprintf(stderr, "item tree (%s; shown / hidden, subtrees of %d items or more):\n", what, atLeast);
    std::function<void(const QQuickItem *, bool, int)> walk = [&](const QQuickItem *item, bool hidden, int depth) {
        const Tally t = tally(item, hidden);
        if (t.shown + t.hidden < atLeast) return;
        const bool nowHidden = hidden || !item->isVisible();
        std::fprintf(stderr, "%*s%4d / %-4d %s %s%s\n", 2 * depth, "", t.shown, t.hidden,
                     item->metaObject()->className(), qPrintable(item->objectName()),
                     item->isVisible() ? "" : " (hidden)");
        for (const QQuickItem *child : item->childItems()) walk(child, nowHidden, depth + 1);
    };
    walk(window.contentItem(), false, 0);
}

// The shown items of the window (visible, not transparent): the nodes a
// frame of the software renderer walks.
inline int shownItemCount(QQuickWindow &window) {
    std::function<int(QQuickItem *)> count = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0) return 0;
        int n = 1;
        for (QQuickItem *child : item->childItems()) n += count(child);
        return n;
    };
    return count(window.contentItem());
}

// The hidden items still in the window (a hidden item and all under it):
// nodes the renderer walks too, though they draw nothing.
inline int hiddenItemCount(QQuickWindow &window) {
    std::function<int(QQuickItem *, bool)> count = [&](QQuickItem *item, bool hidden) {
        const bool nowHidden = hidden || !item->isVisible();
        int n = nowHidden ? 1 : 0;
        for (QQuickItem *child : item->childItems()) n += count(child, nowHidden);
        return n;
    };
    return count(window.contentItem(), false);
}

}  // namespace render_bench
