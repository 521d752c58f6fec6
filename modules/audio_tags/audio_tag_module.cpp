// The audio tag module: reads title, artist, album and length of a local
// audio file through TagLib. The app library opens it on first use (see
// features/local_music/domain/audio_tags.h), so TagLib is loaded only by
// processes that read local files.

#include "features/local_music/domain/audio_tags.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <taglib/attachedpictureframe.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace {

using moravine::AudioTags;

QString fromTagText(const TagLib::String &text) { return QString::fromUtf8(text.toCString(true)).trimmed(); }

int roundedSeconds(double milliseconds) { return int(std::lround(milliseconds / 1000.0)); }

// An ID3v2 tag at the start of an MP3 states its size; one of 0 bytes or of
// more than 10 MiB is not a tag worth believing, and of a large tag only the
// first 128 KiB are read (frames after them are ignored).
constexpr quint32 kLargestTagBytes = 10 * 1024 * 1024;
constexpr quint32 kReadTagBytes = 128 * 1024;
constexpr int kHeaderBytes = 10;

struct Id3Start {
    bool present = false;
    quint32 size = 0;  // of the tag after its header
    QByteArray limited;  // header and at most kReadTagBytes of the tag, the size field set to what is kept
};

Id3Start readId3Start(const QString &filePath) {
    Id3Start start;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return start;
    const QByteArray header = file.read(kHeaderBytes);
    if (header.size() < kHeaderBytes || !header.startsWith("ID3")) return start;
    start.present = true;
    quint32 size = 0;
    for (int i = 6; i < 10; ++i) {
        const auto byte = quint8(header[i]);
        if (byte & 0x80) return start;  // not sync-safe: size stays 0, which is refused
        size = (size << 7) | byte;
    }
    start.size = size;
    if (size == 0 || size > kLargestTagBytes) return start;
    const quint32 kept = std::min(size, kReadTagBytes);
    start.limited = header + file.read(kept);
    for (int i = 0; i < 4; ++i) start.limited[9 - i] = char((kept >> (7 * i)) & 0x7f);
    start.limited[5] = char(quint8(start.limited[5]) & ~0x10);  // the footer is cut off
    return start;
}

// TLEN of the ID3v2 tag: the length in milliseconds as text.
std::optional<int> id3LengthSeconds(TagLib::ID3v2::Tag *tag) {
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

// Fields the first tag left empty, from a second one.
void fillFrom(const TagLib::Tag *tag, AudioTags &facts) {
    if (!tag) return;
    AudioTags other;
    readTag(tag, other);
    if (facts.title.isEmpty()) facts.title = other.title;
    if (facts.artist.isEmpty()) facts.artist = other.artist;
    if (facts.album.isEmpty()) facts.album = other.album;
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
        const Id3Start start = readId3Start(filePath);
        if (start.present && (start.size == 0 || start.size > kLargestTagBytes)) return std::nullopt;
        TagLib::MPEG::File file(encoded.constData(), true, TagLib::AudioProperties::Average);
        if (!file.isValid()) return std::nullopt;
        if (start.present) {
            // The tag's facts from its first 128 KiB only.
            TagLib::ByteVector bytes(start.limited.constData(), uint(start.limited.size()));
            TagLib::ByteVectorStream stream(bytes);
            TagLib::MPEG::File limited(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
            TagLib::ID3v2::Tag *tag = limited.ID3v2Tag(false);
            readTag(tag, facts);
            facts.durationSeconds = id3LengthSeconds(tag);
            fillFrom(file.ID3v1Tag(false), facts);
        } else {
            readTag(file.tag(), facts);
            facts.durationSeconds = id3LengthSeconds(file.hasID3v2Tag() ? file.ID3v2Tag(false) : nullptr);
        }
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

namespace {

// A picture larger than this is not a cover worth showing (and not read).
constexpr unsigned int kMaxCoverBytes = 16u * 1024u * 1024u;

QByteArray coverBytes(const TagLib::ByteVector &data) {
    if (data.isEmpty() || data.size() > kMaxCoverBytes) return {};
    return QByteArray(data.data(), int(data.size()));
}

// The front cover when one is marked as such, else the first picture.
QByteArray chosenPicture(const TagLib::List<TagLib::FLAC::Picture *> &pictures) {
    const TagLib::FLAC::Picture *chosen = nullptr;
    for (const TagLib::FLAC::Picture *picture : pictures) {
        if (!picture) continue;
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) return coverBytes(picture->data());
        if (!chosen) chosen = picture;
    }
    return chosen ? coverBytes(chosen->data()) : QByteArray();
}

QByteArray readCover(const QString &filePath, const QString &extension) {
    const QByteArray encoded = QFile::encodeName(filePath);
    if (extension == QLatin1String(".mp3")) {
        TagLib::MPEG::File file(encoded.constData(), false);
        TagLib::ID3v2::Tag *tag = file.isValid() && file.hasID3v2Tag() ? file.ID3v2Tag(false) : nullptr;
        if (!tag) return {};
        const TagLib::ID3v2::AttachedPictureFrame *chosen = nullptr;
        for (TagLib::ID3v2::Frame *frame : tag->frameListMap()["APIC"]) {
            const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame);
            if (!picture) continue;
            if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) return coverBytes(picture->picture());
            if (!chosen) chosen = picture;
        }
        return chosen ? coverBytes(chosen->picture()) : QByteArray();
    }
    if (extension == QLatin1String(".flac")) {
        TagLib::FLAC::File file(encoded.constData(), false);
        return file.isValid() ? chosenPicture(file.pictureList()) : QByteArray();
    }
    if (extension == QLatin1String(".m4a")) {
        TagLib::MP4::File file(encoded.constData(), false);
        TagLib::MP4::Tag *tag = file.isValid() ? file.tag() : nullptr;
        if (!tag || !tag->contains("covr")) return {};
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        return covers.isEmpty() ? QByteArray() : coverBytes(covers.front().data());
    }
    if (extension == QLatin1String(".ogg")) {
        TagLib::Ogg::Vorbis::File file(encoded.constData(), false);
        return file.isValid() && file.tag() ? chosenPicture(file.tag()->pictureList()) : QByteArray();
    }
    if (extension == QLatin1String(".opus")) {
        TagLib::Ogg::Opus::File file(encoded.constData(), false);
        return file.isValid() && file.tag() ? chosenPicture(file.tag()->pictureList()) : QByteArray();
    }
    return {};
}

}  // namespace

// The second entry point (moravine::kReadAudioCoverSymbol), of type
// moravine::ReadAudioCoverFunction: the picture the file carries in its own
// tags, empty when there is none or it cannot be read.
extern "C" Q_DECL_EXPORT QByteArray moravine_read_audio_cover(const QString &filePath, const QString &extension) {
    static_assert(std::is_same_v<decltype(&moravine_read_audio_cover), moravine::ReadAudioCoverFunction>);
    try {
        return readCover(filePath, extension);
    } catch (...) {
        return {};
    }
}
