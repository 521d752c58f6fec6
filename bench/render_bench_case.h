#pragma once
// The case the render bench measures, as a listener has it, and what it
// counts from outside the app:
//
// - benchLyrics: word-timed lyrics as dense as sung words are (a word every
//   250 to 400 ms, eight to eleven words a line, a short breath between
//   lines); BENCH_LYRICS=line: the same lines timed per line only; none: no
//   lyrics.
// - benchCover: a 600 x 600 JPEG cover with detail in it, served for every
//   track (the player page then shows it and its blurred backdrop).
// - benchStream: a real music file: FLAC, 44.1 kHz, 16 bits, stereo, with
//   the cover embedded and tags, of a chord with a beat and a little noise
//   (made by ffmpeg; without it the fake server's 8 kHz WAV tone, the
//   figures say which).
// - quickWindowFloor: a bare Qt Quick window of the app's size on the same
//   platform and renderer, with a line of text and one box of a sung word's
//   size moving at every frame: what drawing every frame costs in any Qt
//   Quick window. CPU, frames swapped and damage bursts.
// - DamageCount: the X client bench_x_damage_count watching a window from
//   outside: the frames that reach the X server.
#include "process_cpu.h"
#include "support/fake_stream_routes.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <functional>

namespace render_bench {

constexpr int kToneMs = 900000;

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms`, sleeping while there is nothing to do.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The lines of the lyrics: their start and their words' starts (ms).
struct BenchLine {
    int start = 0;
    QList<int> words;
};

inline QList<BenchLine> benchLines() {
    QList<BenchLine> lines;
    QRandomGenerator random(7);
    for (int at = 0; at < kToneMs;) {
        BenchLine line{at, {}};
        const int count = 8 + int(random.bounded(4));
        for (int i = 0; i < count; ++i) {
            line.words << at;
            at += 250 + int(random.bounded(151));
        }
        lines << line;
        at += 400;
    }
    return lines;
}

inline int benchLineCount(int fromMs, int toMs) {
    int count = 0;
    for (const BenchLine &line : benchLines())
        if (line.start > fromMs && line.start <= toMs) ++count;
    return count;
}

inline QString benchLyrics() {
    const QString kind = qEnvironmentVariable("BENCH_LYRICS", QStringLiteral("word"));
    if (kind == QLatin1String("none")) return QString();
    const bool perWord = kind != QLatin1String("line");
    static const char *const kWords[] = {"Under", "the", "slow", "and", "silver", "rain", "we", "sing",
                                         "of", "rivers", "turning", "home", "tonight", "again"};
    const auto stamp = [](int ms) {
        return QStringLiteral("%1:%2.%3")
            .arg(ms / 60000, 2, 10, QLatin1Char('0'))
            .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms / 10 % 100, 2, 10, QLatin1Char('0'));
    };
    QStringList out;
    int n = 0;
    for (const BenchLine &line : benchLines()) {
        QString text = QStringLiteral("[%1]").arg(stamp(line.start));
        for (const int word : line.words) {
            const QString w = QString::fromLatin1(kWords[n++ % std::size(kWords)]);
            text += perWord ? QStringLiteral("<%1>%2 ").arg(stamp(word), w) : w + QLatin1Char(' ');
        }
        out << text.trimmed();
    }
    return out.join(QLatin1Char('\n'));
}

inline QImage benchCoverImage() {
    QImage image(600, 600, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(24));
            row[x] = qRgb(std::min(255, 40 + x / 4 + grain), std::min(255, 30 + y / 5 + grain),
                          std::min(255, 90 + (x + y) / 8 + grain));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(230, 180, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(380, 220), 120, 120);
    painter.setPen(QPen(QColor(20, 20, 30), 6));
    painter.drawLine(0, 470, 600, 420);
    return image;
}

inline QByteArray benchCover() {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    benchCoverImage().save(&buffer, "JPEG", 88);
    return jpeg;
}

struct BenchStream {
    QByteArray bytes;
    QByteArray contentType;
    QString kind;
};

inline BenchStream benchStream() {
    QTemporaryDir dir;
    if (dir.isValid()) {
        const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
        const QString file = dir.filePath(QStringLiteral("song.flac"));
        benchCoverImage().save(cover, "JPEG", 88);
        const int seconds = kToneMs / 1000;
        // A chord, a beat of filtered noise every half second, a little hiss.
        const QString music = QStringLiteral(
                                  "aevalsrc=exprs='0.18*sin(2*PI*220*t)+0.12*sin(2*PI*277.2*t)+0.1*sin(2*PI*329.6*t)"
                                  "+0.25*sin(2*PI*55*t)*exp(-8*mod(t,0.5))|0.18*sin(2*PI*220.5*t)+0.12*sin(2*PI*"
                                  "277.6*t)+0.1*sin(2*PI*330*t)+0.25*sin(2*PI*55*t)*exp(-8*mod(t,0.5))':s=44100:d=%1")
                                  .arg(seconds);
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), music,
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("anoisesrc=a=0.01:s=44100:d=%1").arg(seconds), QStringLiteral("-i"), cover,
                      QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]amix=inputs=2:normalize=0[a]"),
                      QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-map"), QStringLiteral("2:v"),
                      QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"), QStringLiteral("s16"),
                      QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-disposition:v"),
                      QStringLiteral("attached_pic"), QStringLiteral("-metadata"), QStringLiteral("title=Silver Rain"),
                      QStringLiteral("-metadata"), QStringLiteral("artist=The Bench"), QStringLiteral("-y"), file});
        if (ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0) {
            QFile flac(file);
            if (flac.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = flac.readAll();
                if (!bytes.isEmpty()) return {bytes, "audio/flac", QStringLiteral("flac-44k-cover")};
            }
        }
        std::fprintf(stderr, "ffmpeg could not make the FLAC file (%s); playing the 8 kHz WAV tone\n",
                     ffmpeg.readAll().constData());
    }
    return {moravine::test::generateToneWav(kToneMs, 8000), "audio/wav", QStringLiteral("wav-8k")};
}

// The X window id of a window on xcb; 0 elsewhere.
inline WId nativeId(QWindow &window) {
    return QGuiApplication::platformName() == QLatin1String("xcb") ? window.winId() : 0;
}

// The frames of one window that reach the X server, counted from outside
// for as long as it lives (nothing off xcb, or without the counter).
class DamageCount {
public:
    explicit DamageCount(QWindow &window) {
#ifdef DAMAGE_COUNT_EXE
        const WId id = nativeId(window);
        if (!id) return;
        _counter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _counter.start(QStringLiteral(DAMAGE_COUNT_EXE), {QString::number(id)});
        if (!_counter.waitForStarted(5000) || !_counter.waitForReadyRead(5000) ||
            !_counter.readLine().startsWith("ready"))
            _counter.kill();
        else _watching = true;
#else
        Q_UNUSED(window);
#endif
    }
    // Damage bursts since it started (-1: not counted).
    int finish() {
        if (!_watching) return -1;
        _watching = false;
        _counter.closeWriteChannel();
        if (!_counter.waitForFinished(5000)) {
            _counter.kill();
            return -1;
        }
        const QByteArray line = _counter.readAll();
        const qsizetype at = line.indexOf("bursts=");
        return at < 0 ? -1 : line.mid(at + 7).split(' ').first().toInt();
    }
    ~DamageCount() {
        if (_watching) finish();
    }

private:
    QProcess _counter;
    bool _watching = false;
};

struct WindowCost {
    double cpu = -1;
    double frames = -1;  // swapped, per second
    double damage = -1;  // bursts of damage, per second
};

// One box of a word's size, moved at every frame of the window's animations.
// `around` is called with "enable" before the window and "disable" after
// it (a profiler's control, see render_bench_perf.h).
inline WindowCost quickWindowFloor(int windowMs, const std::function<void(const char *)> &around = {}) {
    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData(R"(import QtQuick
Rectangle {
    color: "#15171f"
    Text { x: 420; y: 380; text: "Hold the fire through the night"; color: "#9098a8"; font.pixelSize: 30 }
    Rectangle {
        x: 420; y: 430; width: 90; height: 54; color: "white"
        NumberAnimation on x { from: 420; to: 620; duration: 3000; loops: Animation.Infinite }
    }
})",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) return {};
    view.setContent(QUrl(), &component, root);
    view.resize(1400, 900);
    view.show();
    runFor(1500);
    std::atomic<int> frames{0};
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; }, Qt::DirectConnection);
    DamageCount damage(view);
    if (around) around("enable");
    const double before = processCpuSeconds();
    runFor(windowMs);
    WindowCost cost;
    cost.cpu = processCpuSeconds() - before;
    if (around) around("disable");
    const int bursts = damage.finish();
    cost.frames = frames * 1000.0 / windowMs;
    cost.damage = bursts < 0 ? -1 : bursts * 1000.0 / windowMs;
    return cost;
}

}  // namespace render_bench
