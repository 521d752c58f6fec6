// The audio tag module: reads title, artist, album and length of a local
// audio file through TagLib. The app library opens it on first use (see
// features/local_music/domain/audio_tags.h), so TagLib is loaded only by
// processes that read local files.

#include "features/local_music/domain/audio_tags.h"

#include <QFile>

#include <cmath>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {

using moravine::AudioTags;

QString fromTagText(const TagLib::String &text) { return QString::fromUtf8(text.toCString(true)).trimmed(); }

int roundedSeconds(double milliseconds) { return int(std::lround(milliseconds / 1000.0)); }

// TLEN of the ID3v2 tag: the length in milliseconds as text.
std::optional<int> id3LengthSeconds(TagLib::MPEG::File &file) {
    TagLib::ID3v2::Tag *tag = file.hasID3v2Tag() ? file.ID3v2Tag(false) : nullptr;
    if (!tag) return std::nullopt;
    const TagLib::ID3v2::FrameList frames = tag->frameListMap()["TLEN"];
    if (frames.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 ms = fromTagText(frames.back()->toString()).toLongLong(&ok);
    if (!ok || ms <= 0) return std::nullopt;
    return roundedSeconds(double(ms));
}

void readTag(const TagLib::Tag *tag, AudioTags &facts) {
    if (!tag) return;
    facts.title = fromTagText(tag->title());
    facts.artist = fromTagText(tag->artist());
    facts.album = fromTagText(tag->album());
}

void readLength(const TagLib::AudioProperties *properties, AudioTags &facts) {
    if (facts.durationSeconds || !properties) return;
    const int ms = properties->lengthInMilliseconds();
    if (ms > 0) facts.durationSeconds = roundedSeconds(double(ms));
}

std::optional<AudioTags> readTags(const QString &filePath, const QString &extension) {
    const QByteArray encoded = QFile::encodeName(filePath);
    AudioTags facts;
    if (extension == QLatin1String(".mp3")) {
        // MP3 through its own class: the tag's TLEN frame is the length the
        // file states, preferred over an estimate from the frames.
        TagLib::MPEG::File file(encoded.constData(), true, TagLib::AudioProperties::Average);
        if (!file.isValid()) return std::nullopt;
        readTag(file.tag(), facts);
        facts.durationSeconds = id3LengthSeconds(file);
        readLength(file.audioProperties(), facts);
        return facts;
    }
    TagLib::FileRef ref(encoded.constData(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) return std::nullopt;
    readTag(ref.tag(), facts);
    readLength(ref.audioProperties(), facts);
    return facts;
}

}  // namespace

// The module's entry point (moravine::kReadAudioTagsSymbol), of type
// moravine::ReadAudioTagsFunction. A file TagLib cannot read at all, or
// that makes it throw, gives nothing.
extern "C" Q_DECL_EXPORT std::optional<AudioTags> moravine_read_audio_tags(const QString &filePath,
                                                                         const QString &extension) {
    static_assert(std::is_same_v<decltype(&moravine_read_audio_tags), moravine::ReadAudioTagsFunction>);
    try {
        return readTags(filePath, extension);
    } catch (...) {
        return std::nullopt;
    }
}
