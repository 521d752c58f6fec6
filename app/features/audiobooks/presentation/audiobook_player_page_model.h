#pragma once
// AudiobookPlayerPageModel: what the full audiobook player page
// (/audiobooks/player), its chapter panel and its control card show of the
// audiobook player, and the actions they send to it. The page owns no
// playback state: every value is read from audiobookPlayerProvider, every
// action goes to its controller.
//
// Positions shown and set here are chapter positions (see audiobook.h); the
// bookmark is made at the absolute position.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when the
// page has gone.

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_player_controller.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class AudiobookPlayerPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasBook READ hasBook NOTIFY changed)
    Q_PROPERTY(QString bookId READ bookId NOTIFY changed)
    Q_PROPERTY(QString bookTitle READ bookTitle NOTIFY changed)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY changed)
    Q_PROPERTY(QString chapterLine READ chapterLine NOTIFY changed)
    Q_PROPERTY(int chapterIndex READ chapterIndex NOTIFY changed)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(QString coverKey READ coverKey NOTIFY changed)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY changed)
    Q_PROPERTY(double lengthMs READ lengthMs NOTIFY changed)
    Q_PROPERTY(double bufferMs READ bufferMs NOTIFY changed)
    Q_PROPERTY(double rate READ rate NOTIFY changed)
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    Q_PROPERTY(int skipIntroSeconds READ skipIntroSeconds NOTIFY changed)
    Q_PROPERTY(int skipOutroSeconds READ skipOutroSeconds NOTIFY changed)
    Q_PROPERTY(double effectiveIntroMs READ effectiveIntroMs NOTIFY changed)
    Q_PROPERTY(double effectiveOutroMs READ effectiveOutroMs NOTIFY changed)
    // -1 while no intro was skipped.
    Q_PROPERTY(int skippedIntroSeconds READ skippedIntroSeconds NOTIFY changed)
    Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY changed)
    Q_PROPERTY(bool canNext READ canNext NOTIFY changed)
    Q_PROPERTY(QStringList chipTexts READ chipTexts NOTIFY changed)
    Q_PROPERTY(bool showInfoChips READ showInfoChips NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QStringList chapterTitles READ chapterTitles NOTIFY changed)

public:
    explicit AudiobookPlayerPageModel(QObject *parent = nullptr);
    ~AudiobookPlayerPageModel() override;

    bool hasBook() const;
    QString bookId() const;
    QString bookTitle() const;
    QString chapterTitle() const;
    QString chapterLine() const;
    int chapterIndex() const { return state().chapterIndex; }
    int chapterCount() const;
    QString coverUrl() const;
    QString coverKey() const;
    bool isPlaying() const { return state().isPlaying; }
    bool isLoading() const { return state().isLoading; }
    double positionMs() const { return double(state().chapterPositionMs()); }
    double lengthMs() const { return double(state().chapterDurationMs()); }
    double bufferMs() const { return double(state().chapterBufferMs()); }
    double rate() const { return state().rate; }
    QString rateText() const;
    int skipIntroSeconds() const;
    int skipOutroSeconds() const;
    double effectiveIntroMs() const { return double(state().effectiveIntroSkipMs); }
    double effectiveOutroMs() const { return double(state().effectiveOutroSkipMs); }
    int skippedIntroSeconds() const { return state().skippedIntroSeconds.value_or(-1); }
    bool canPrevious() const { return state().chapterIndex >= 1; }
    bool canNext() const;
    QStringList chipTexts() const;
    bool showInfoChips() const;
    QString errorText() const { return state().error.value_or(QString()); }
    QStringList chapterTitles() const;

    // The rows of the chapter panel for a search text: index, number,
    // title, subtitle ("正文 · 1:35"), current.
    Q_INVOKABLE QVariantList chapterRows(const QString &query) const;
    // Weights of the skip markers: {intro, gap, outro} (0: not drawn).
    Q_INVOKABLE QVariantMap markerWeights() const;
    Q_INVOKABLE QString formatDuration(double ms) const;
    Q_INVOKABLE QString rateLabel(double rate) const;
    // The slider's value for a drag (when dragging) or the position, within
    // the length. Position and length are arguments, so that a binding that
    // calls it with model.positionMs and model.lengthMs follows both.
    Q_INVOKABLE double sliderValue(double dragMs, bool dragging, double positionMs, double lengthMs) const;

    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void skip(double deltaMs);
    // The end of a slider drag: seeks to the value within the chapter.
    Q_INVOKABLE void seekAtDragEnd(double value);
    Q_INVOKABLE void setRate(double rate);
    Q_INVOKABLE void openChapter(int index);
    Q_INVOKABLE void replaySkippedIntro();
    Q_INVOKABLE void dismissSkippedNotice();
    Q_INVOKABLE void addBookmark();
    // The cast sheet's arguments for the current chapter: {track, queue,
    // queueIndex} (tracks as maps); empty without a chapter.
    Q_INVOKABLE QVariantMap castRequest() const;

    const AudiobookPlaybackState &state() const;
    std::shared_ptr<AudiobookPlayerController> controller() const { return _player; }

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text);
    // After a bookmark was created on the server (the bookmark list of the
    // book is out of date).
    void bookmarkAdded(const QString &bookId);

private:
    static QCoro::Task<void> _bookmark(QPointer<AudiobookPlayerPageModel> self,
                                       std::shared_ptr<AudiobookPlayerController> player, QString bookId,
                                       QString trackId, qint64 absoluteMs, qint64 chapterMs);

    std::shared_ptr<AudiobookPlayerController> _player;
    ProviderSubscription _chips;
    bool _showChips = true;
};

}  // namespace moravine
