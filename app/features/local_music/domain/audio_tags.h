#pragma once
// Tags and lengths of local audio files.
//
// The reading itself (TagLib) lives in a module of its own,
// libmoravine-audio-tags.so, next to the app library: the app library opens
// it the first time a file's tags are asked for, so a start that never
// scans local music does not load TagLib at all. The module exports one
// function, `moravine_read_audio_tags`, of type ReadAudioTagsFunction.

#include <QByteArray>
#include <QString>

#include <optional>

namespace moravine {

struct AudioTags {
    QString title;
    QString artist;
    QString album;
    std::optional<int> durationSeconds;
};

// The tags of a file (".mp3"-style `extension`, lower case), or nothing when
// they cannot be read. Never throws.
using ReadAudioTagsFunction = std::optional<AudioTags> (*)(const QString &filePath, const QString &extension);
inline constexpr char kReadAudioTagsSymbol[] = "moravine_read_audio_tags";
inline constexpr char kAudioTagModuleFileName[] = "libmoravine-audio-tags.so";

// The picture a file carries in its own tags (the front cover when it marks
// one), empty when there is none. Never throws.
using ReadAudioCoverFunction = QByteArray (*)(const QString &filePath, const QString &extension);
inline constexpr char kReadAudioCoverSymbol[] = "moravine_read_audio_cover";

// The module's reader, or the reason it cannot be used ("Cannot open the
// audio tag module …: …", "… lacks moravine_read_audio_tags").
struct AudioTagModule {
    ReadAudioTagsFunction read = nullptr;
    ReadAudioCoverFunction readCover = nullptr;  // none in a module without covers
    QString error;
};
AudioTagModule loadAudioTagModule(const QString &path);

// The module's path: next to the library this code is in.
QString audioTagModulePath();

// Reads through the module, opened once per process on first use. When the
// module cannot be opened, says why once (as an error in the log) and
// answers nothing for every file: callers then fall back to the file name.
std::optional<AudioTags> readAudioTags(const QString &filePath, const QString &extension);

}  // namespace moravine

namespace moravine {

// The cover in a local audio file's own tags, read through the same module;
// empty when it has none, or when the module cannot be used.
QByteArray readEmbeddedCover(const QString &filePath);

}  // namespace moravine
