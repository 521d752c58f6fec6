/*
 * Finds the tag module beside the library holding this code, opens it on the first read and passes
 * reads on to its functions. Both read functions share one loaded module, and a failed load is
 * kept as well, so it is not tried again for the next file.
 */
#include "features/local_music/domain/audio_tags.h"

#include "core/diagnostics/diag_log.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace moravine {

AudioTagModule loadAudioTagModule(const QString &path) {
    AudioTagModule module;
    // Kept open for the rest of the process: the reader's code lives in it.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() describes the latest failure only, so its text is taken before any other dl
        // call.
        module.error = QStringLiteral("Cannot open the audio tag module %1: %2")
                           .arg(path, QString::fromLocal8Bit(dlerror()));
        return module;
    }
    void *symbol = dlsym(handle, kReadAudioTagsSymbol);
    if (!symbol) {
        module.error = QStringLiteral("The audio tag module %1 lacks %2")
                           .arg(path, QLatin1String(kReadAudioTagsSymbol));
        // Nothing from the module is in use yet, so it can be closed here, unlike after a
        // successful load.
        dlclose(handle);
        return module;
    }
    module.read = reinterpret_cast<ReadAudioTagsFunction>(symbol);
    // May be null without making the load fail: tags still work and readEmbeddedCover answers
    // empty.
    module.readCover = reinterpret_cast<ReadAudioCoverFunction>(dlsym(handle, kReadAudioCoverSymbol));
    return module;
}

QString audioTagModulePath() {
    Dl_info info{};
    // The address of this very function tells which library it was loaded from. If that fails, the
    // bare file name leaves the search to dlopen.
    if (dladdr(reinterpret_cast<const void *>(&audioTagModulePath), &info) == 0 || !info.dli_fname)
        return QLatin1String(kAudioTagModuleFileName);
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QLatin1Char('/') +
           QLatin1String(kAudioTagModuleFileName);
}

namespace {

// Opened once, by whichever read comes first (scans run on workers).
const AudioTagModule &sharedModule() {
    // Initialising a static local is thread-safe: workers arriving together wait for one load, and
    // its error is logged once.
    static const AudioTagModule module = [] {
        AudioTagModule loaded = loadAudioTagModule(audioTagModulePath());
        // Files are then listed by their names only.
        if (!loaded.read)
            DiagLog::error(QStringLiteral("local_music"), QStringLiteral("audio_tag_module_unavailable"), {},
                           loaded.error);
        return loaded;
    }();
    return module;
}

}  // namespace

std::optional<AudioTags> readAudioTags(const QString &filePath, const QString &extension) {
    const AudioTagModule &module = sharedModule();
    if (!module.read) return std::nullopt;
    return module.read(filePath, extension);
}

QByteArray readEmbeddedCover(const QString &filePath) {
    const AudioTagModule &module = sharedModule();
    if (!module.readCover) return {};
    return module.readCover(filePath, QLatin1Char('.') + QFileInfo(filePath).suffix().toLower());
}

}  // namespace moravine
