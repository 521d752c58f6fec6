/*
 * Loads the compiled glass program on a worker thread, keeps the outcome for the whole process and
 * writes the uniforms of shader instances. The static methods share one ShaderState. preload()
 * hands _load() to the SingleFlight member; _load() awaits readProgram(), stores the result and
 * announces it. Until a load has succeeded, create() returns an empty URL and both support checks
 * answer false. The two uniform functions at the end use none of this state.
 */
#include "core/widgets/liquid_glass_shader.h"

#include "core/async/single_flight.h"

#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace moravine {

namespace {

// loaded and failure are independent: recordFailure() can store an error while the program stays
// loaded.
struct ShaderState {
    QString path = QStringLiteral(":/moravine/assets/shaders/liquid_glass.frag.qsb");
    bool loaded = false;
    std::optional<QString> failure;
    // Counts preload() calls, so that a load can tell whether one was asked
    // for while it read the file.
    quint64 requests = 0;
    SingleFlight<void> pending;
    LiquidGlassShaderNotifier notifier;
};

ShaderState &liquidGlassShaderState() {
    static ShaderState s;
    return s;
}

// The worker hands back plain values, so ShaderState is written only after the await and not by
// readProgram().
struct LoadOutcome {
    bool ok = false;
    QString error;
};

// Reads a compiled shader package and checks that it holds a fragment stage.
LoadOutcome readProgram(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("cannot open %1: %2").arg(path, file.errorString())};
    const QByteArray packed = file.readAll();
    if (packed.isEmpty()) return {false, QStringLiteral("%1 is empty").arg(path)};
    // qUncompress() returns an empty array for data it cannot expand, so a damaged file ends here
    // with its own message.
    const QByteArray data = qUncompress(packed);
    if (data.isEmpty()) return {false, QStringLiteral("%1 is not a shader package").arg(path)};
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_5_10);
    qint32 version = 0, stage = -1;
    in >> version >> stage;
    constexpr qint32 fragmentStage = 4;
    // Only the two leading integers are checked. A stream too short to hold them fails on its
    // status; the rest of the package is not examined.
    if (in.status() != QDataStream::Ok || version <= 0 || stage != fragmentStage)
        return {false, QStringLiteral("%1 holds no fragment shader").arg(path)};
    return {true, {}};
}

void announce() { emit liquidGlassShaderState().notifier.changed(); }

}  // namespace

QString LiquidGlassShader::programPath() { return liquidGlassShaderState().path; }

// Setting the same path again also forgets the program. No load starts here, but one already
// running sees a different path after its read and starts over with it.
void LiquidGlassShader::setProgramPath(const QString &path) {
    auto &s = liquidGlassShaderState();
    s.path = path;
    s.loaded = false;
    s.failure.reset();
    announce();
}

QObject *LiquidGlassShader::notifier() { return &liquidGlassShaderState().notifier; }

bool LiquidGlassShader::isLoaded() { return liquidGlassShaderState().loaded; }

QCoro::Task<void> LiquidGlassShader::preload() {
    // The lambda captures nothing, so its coroutine does not depend on the temporary closure,
    // which is gone once the statement ends.
    if (liquidGlassShaderState().loaded) return []() -> QCoro::Task<void> { co_return; }();
    // Counted before joining, so that a load already reading can tell that this call came after
    // its own snapshot.
    ++liquidGlassShaderState().requests;
    return liquidGlassShaderState().pending.run(&LiquidGlassShader::_load);
}

QCoro::Task<void> LiquidGlassShader::_load() {
    // Leaves loaded and failure as they were and announces nothing.
    if (!rendererSupportsShaderFilters()) co_return;
    auto &s = liquidGlassShaderState();
    for (;;) {
        // Both are copied before the await, because setProgramPath() and preload() can change the
        // state while the file is being read.
        const QString path = s.path;
        const quint64 requests = s.requests;
        auto reading = QtConcurrent::run(readProgram, path);
        const LoadOutcome outcome = co_await std::move(reading);

        // A preload() that joined this load while the file was read may have
        // come after the file (or the path) changed: a failure read before it
        // does not answer it, so the file is read again.
        if (s.path != path) continue;
        // If requests was 1 when the read began and is 2 now, a failed read is repeated with 2 as
        // the new snapshot. A successful one serves both callers.
        if (!outcome.ok && s.requests != requests) continue;
        if (outcome.ok) {
            s.loaded = true;
            s.failure.reset();
        } else {
            s.loaded = false;
            s.failure = outcome.error;
        }
        announce();
        co_return;
    }
}

bool LiquidGlassShader::rendererSupportsShaderFilters(QString *error) {
    // The cast gives null both without an application and with a non-graphical one. This is the
    // only case that fills error, so a plain false elsewhere means the renderer is known or
    // predicted not to qualify.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (error) *error = QStringLiteral("no graphical application");
        return false;
    }
    for (QWindow *window : QGuiApplication::allWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        // Windows without a renderer interface, or with an unknown API, decide nothing; the first
        // one with a known API settles the answer.
        if (!quick || !quick->rendererInterface()) continue;
        const auto api = quick->rendererInterface()->graphicsApi();
        if (api != QSGRendererInterface::Unknown) return QSGRendererInterface::isApiRhiBased(api);
    }
    // No window yet: predict what the first one will use. Qt Quick falls
    // back to the software renderer when OpenGL is not available.
    const QString backend = QQuickWindow::sceneGraphBackend();
    if (!backend.isEmpty() && backend != QLatin1String("rhi")) return false;
    const auto api = QQuickWindow::graphicsApi();
    if (api == QSGRendererInterface::OpenGL) {
        // The context serves only as a test of whether one can be created, and is destroyed on
        // return.
        QOpenGLContext probe;
        return probe.create();
    }
    return QSGRendererInterface::isApiRhiBased(api);
}

// Looks at no window: the caller names the renderer, so the answer can differ from isSupported()
// when windows use different ones.
bool LiquidGlassShader::isSupportedFor(int graphicsApi) {
    return liquidGlassShaderState().loaded &&
           QSGRendererInterface::isApiRhiBased(static_cast<QSGRendererInterface::GraphicsApi>(graphicsApi));
}

bool LiquidGlassShader::isSupported() {
    QString error;
    return rendererSupportsShaderFilters(&error) && liquidGlassShaderState().loaded;
}

QUrl LiquidGlassShader::create() {
    const auto &s = liquidGlassShaderState();
    if (!s.loaded) return {};
    // A resource path already begins with the colon, so ":/a" becomes "qrc:/a".
    if (s.path.startsWith(QLatin1Char(':'))) return QUrl(QStringLiteral("qrc") + s.path);
    return QUrl::fromLocalFile(s.path);
}

void LiquidGlassShader::recordFailure(const QString &error) {
    auto &s = liquidGlassShaderState();
    // Repeating the same text emits nothing, so a handler of changed() that reports the same error
    // again does not loop. An unset failure equals no string, so the first report is always
    // stored.
    if (s.failure == error) return;
    s.failure = error;
    announce();
}

QString LiquidGlassShader::describeSupport() {
    QString error;
    const bool supported = rendererSupportsShaderFilters(&error);
    if (!error.isEmpty()) return QStringLiteral("isShaderFilterSupported could not be read: ") + error;
    const auto &s = liquidGlassShaderState();
    QString text = QStringLiteral("isShaderFilterSupported=%1 loaded=%2")
                       .arg(supported ? QStringLiteral("true") : QStringLiteral("false"),
                            s.loaded ? QStringLiteral("true") : QStringLiteral("false"));
    if (s.failure) text += QStringLiteral(" error=") + *s.failure;
    return text;
}

bool configureLiquidGlassShader(QObject *shader, const LiquidGlassOptics &optics, const QSizeF &size,
                                qreal devicePixelRatio) {
    if (!shader) return false;
    // Lengths go to the shader in device pixels: at a ratio of 2, a 100 by 40 item gets a
    // rectangle of 200 by 80 and a bevel of 14 becomes 28.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const QList<QPair<const char *, QVariant>> uniforms = {
        {"u_rect", QVariant::fromValue(QVector4D(0, 0, float(size.width() * ratio), float(size.height() * ratio)))},
        {"u_radius", QVariant(0.0)},
        {"u_bevel", QVariant(optics.bevel * ratio)},
        {"u_lens", QVariant(optics.lens * ratio)},
        {"u_lens_power", QVariant(2.2)},
        {"u_dispersion", QVariant(0.0)},
        {"u_blur", QVariant(1.4)},
        {"u_vibrancy", QVariant(optics.vibrancy)},
        {"u_contrast", QVariant(optics.contrast)},
        {"u_brightness", QVariant(optics.brightness)},
        {"u_tint", QVariant(optics.tint)},
        {"u_tint_color", QVariant::fromValue(QVector3D(optics.tintColor.redF(), optics.tintColor.greenF(),
                                                       optics.tintColor.blueF()))},
        {"u_light", QVariant::fromValue(QVector2D(-0.70710678f, -0.70710678f))},
    };
    for (const auto &[name, value] : uniforms) {
        QQmlProperty property(shader, QString::fromLatin1(name));
        // Uniforms are written in list order, and the first that fails ends the work, so after
        // false the earlier ones keep their new values.
        if (!property.isValid() || !property.isWritable() || !property.write(value)) return false;
    }
    return true;
}

qreal liquidGlassUniformRadius(qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft,
                               const QSizeF &size) {
    if (topLeft != topRight || topRight != bottomRight || bottomRight != bottomLeft) return 0;
    // Without this return an empty size would force the radius to 0, and a negative one would give
    // qBound a maximum below its minimum.
    if (size.width() <= 0 || size.height() <= 0) return topLeft;
    // A radius of 30 on a 100 by 40 surface becomes 20, the same bound that the rim painter
    // applies.
    return qBound<qreal>(0, topLeft, qMin(size.width(), size.height()) / 2);
}

}  // namespace moravine
