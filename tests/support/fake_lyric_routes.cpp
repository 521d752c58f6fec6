/*
 * Serves generated lyrics for demo tracks, with replacements that a test can set per track id. A
 * request goes through the backend, which looks for a replacement first, then turns the id into an
 * index, and the index selects both the form of the lyrics and a small shift of their start time.
 * The text is thus the same on each request for the same track.
 */
#include "support/fake_lyric_routes.h"

#include "support/demo_library.h"

#include <QJsonObject>
#include <QStringList>

namespace moravine::test {

namespace {

// Minutes, seconds and hundredths, cut rather than rounded: 61239 ms gives [01:01.23].
QString stamp(int ms) {
    return QStringLiteral("[%1:%2.%3]")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

QString wordStamp(int ms) {
    QString text = stamp(ms);
    text.front() = QLatin1Char('<');
    text.back() = QLatin1Char('>');
    return text;
}

// The three lists run in parallel: lyricsIn uses one index for a line and its Chinese translation,
// so they must keep the same length and order.
const QStringList kEnglish = {
    QStringLiteral("Morning light on the river"), QStringLiteral("We walk the long road home"),
    QStringLiteral("Every letter that you wrote"), QStringLiteral("Shadows fall across the garden"),
    QStringLiteral("Hold the fire through the night"), QStringLiteral("Summer echoes in the hall"),
};
const QStringList kChinese = {
    QStringLiteral("河上的晨光"), QStringLiteral("我们走在回家的长路上"), QStringLiteral("你写下的每一封信"),
    QStringLiteral("影子落满花园"), QStringLiteral("整夜守着火光"), QStringLiteral("夏天在大厅里回响"),
};
const QStringList kJapanese = {
    QStringLiteral("川の朝の光よ"), QStringLiteral("長い帰り道を歩こう"), QStringLiteral("君が書いた手紙たち"),
    QStringLiteral("庭に影が落ちてゆく"), QStringLiteral("夜通し火を守るよ"), QStringLiteral("夏が広間に響くね"),
};

// Builds six lines spaced 4 s apart (four for untimed text). The start varies with the index, so
// neighbouring tracks differ: index 7 starts at 1200 ms, index 10 at 1000 ms.
QString lyricsIn(DemoLyricsForm form, int index) {
    QStringList lines;
    const int step = 4000;
    const int start = 1000 + (index % 5) * 100;
    switch (form) {
    case DemoLyricsForm::plainWithTags:
        lines << QStringLiteral("[ti:Demo %1]").arg(index) << QStringLiteral("[ar:Demo artist]")
              << QStringLiteral("[offset:100]");
        for (int i = 0; i < kEnglish.size(); ++i) lines << stamp(start + i * step) + kEnglish[i];
        // One text with two stamps is sung twice. For index 0 these are 9000 ms, shared with the
        // third verse line, and 33000 ms, after the last verse line at 21000 ms.
        lines << stamp(start + 2 * step) + stamp(start + 8 * step) + QStringLiteral("Chorus comes around again");
        break;
    case DemoLyricsForm::enhanced:
        for (int i = 0; i < kEnglish.size(); ++i) {
            const QStringList words = kEnglish[i].split(QLatin1Char(' '));
            QString line;
            for (int w = 0; w < words.size(); ++w) line += stamp(start + i * step + w * 450) + words[w] + QLatin1Char(' ');
            // The closing stamp has no word after it and gives the end of the last word. Five
            // words from 1000 ms end at 3250 ms.
            lines << line + stamp(start + i * step + int(words.size()) * 450);
        }
        break;
    case DemoLyricsForm::inlineWordStamps:
        for (int i = 0; i < kEnglish.size(); ++i) {
            const QStringList words = kEnglish[i].split(QLatin1Char(' '));
            QString line = stamp(start + i * step);
            for (int w = 0; w < words.size(); ++w) line += wordStamp(start + i * step + w * 500) + words[w] + QLatin1Char(' ');
            lines << line.trimmed();
        }
        break;
    case DemoLyricsForm::wordTimed:
        for (int i = 0; i < kEnglish.size(); ++i) {
            const QStringList words = kEnglish[i].split(QLatin1Char(' '));
            const int lineStart = start + i * step;
            // The head holds the line's start and length, and each word its own absolute start and
            // 400 ms. For index 3 the first line begins [1300,2000](1300,400,0).
            QString line = QStringLiteral("[%1,%2]").arg(lineStart).arg(words.size() * 400);
            for (int w = 0; w < words.size(); ++w)
                line += QStringLiteral("(%1,400,0)%2").arg(lineStart + w * 400).arg(words[w] + (w + 1 < words.size() ? QStringLiteral(" ") : QString()));
            lines << line;
        }
        break;
    case DemoLyricsForm::bilingualInline:
        for (int i = 0; i < kEnglish.size(); ++i) {
            if (i % 2 == 0) {
                // Even lines hold both languages under one stamp; odd lines put the translation on
                // a following line that has no stamp.
                lines << stamp(start + i * step) + kEnglish[i] + QChar(0x2009) + kChinese[i];
            } else {
                lines << stamp(start + i * step) + kEnglish[i] << kChinese[i];
            }
        }
        break;
    case DemoLyricsForm::bilingualJapanese:
        for (int i = 0; i < kJapanese.size(); ++i) {
            // Even lines join both languages with a plain space; odd lines repeat the same stamp
            // for the translation.
            if (i % 2 == 0)
                lines << stamp(start + i * step) + kJapanese[i] + QLatin1Char(' ') + kChinese[i];
            else
                lines << stamp(start + i * step) + kJapanese[i] << stamp(start + i * step) + kChinese[i];
        }
        break;
    case DemoLyricsForm::delayedTranslation:
        for (int i = 0; i < kEnglish.size(); ++i) {
            // The Chinese text comes first and the English follows 200 ms later under its own
            // stamp.
            lines << stamp(start + i * step) + kChinese[i] << stamp(start + i * step + 200) + kEnglish[i];
        }
        break;
    case DemoLyricsForm::untimed:
        lines << kEnglish.mid(0, 4);
        break;
    case DemoLyricsForm::none:
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

// "trk-000012" -> 11; none for other ids.
std::optional<int> demoIndexOf(const QString &trackId, int trackCount) {
    if (!trackId.startsWith(QLatin1String("trk-"))) return std::nullopt;
    bool ok = false;
    const int number = trackId.mid(4).toInt(&ok);
    // Writing the number back and comparing rejects other spellings of a valid number, such as one
    // with missing zeros. The range is checked first.
    if (!ok || number < 1 || number > trackCount || DemoLibrary::trackId(number - 1) != trackId) return std::nullopt;
    return number - 1;
}

}  // namespace

// The forms repeat every nine tracks: index 8 has no lyrics and index 9 is plainWithTags again.
// The count must stay equal to the number of enumerators, whose values run from 0.
DemoLyricsForm demoLyricsForm(int trackIndex) { return DemoLyricsForm(trackIndex % kDemoLyricsFormCount); }

std::optional<QString> demoLyrics(int trackIndex) {
    const DemoLyricsForm form = demoLyricsForm(trackIndex);
    if (form == DemoLyricsForm::none) return std::nullopt;
    return lyricsIn(form, trackIndex);
}

// A replacement wins even when it holds no value, which is how a test takes lyrics away. It also
// works for ids outside the demo range.
std::optional<QString> FakeLyricsBackend::lyricsOf(const QString &trackId) const {
    const auto replaced = contents.constFind(trackId);
    if (replaced != contents.constEnd()) return *replaced;
    const std::optional<int> index = demoIndexOf(trackId, trackCount);
    if (!index) return std::nullopt;
    return demoLyrics(*index);
}

std::shared_ptr<FakeLyricsBackend> registerLyricRoutes(FakeMoravineServer &server, int trackCount) {
    auto backend = std::make_shared<FakeLyricsBackend>(trackCount);
    // The handler shares ownership of the backend, so the route goes on working if the caller lets
    // its pointer go.
    server.route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"), [backend](const RecordedRequest &request) {
        // Counted before the lookup, so requests that end in 404 count too.
        ++backend->requests;
        const QString trackId = request.param(QStringLiteral("id"));
        const std::optional<QString> lyrics = backend->lyricsOf(trackId);
        if (!lyrics) return HttpResponse::error(404, QStringLiteral("Lyrics not found"), QStringLiteral("not_found"));
        return HttpResponse::json(QJsonObject{{QStringLiteral("track_id"), trackId},
                                              {QStringLiteral("content"), *lyrics},
                                              {QStringLiteral("path"), QStringLiteral("/music/lyrics/%1.lrc").arg(trackId)},
                                              {QStringLiteral("encoding"), QStringLiteral("utf-8")}});
    });
    return backend;
}

}  // namespace moravine::test
