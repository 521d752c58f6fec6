#pragma once
// AudiobookSkipSettingsModel: the working copy of the skip settings sheet.
// The sheet edits a private copy of the intro and outro skip (whole seconds,
// 0 .. 600), the keep-first-intro flag, the custom segments and the
// save-as-default flag; nothing reaches the player before "保存". A save
// runs once however often it is pressed, and asks the sheet to close when it
// has ended.
//
//   AudiobookSkipSettingsModel { id: form; Component.onCompleted: form.loadFromPlayer() }
//
// loadFromPlayer takes the values in force for the current chapter from the
// audiobook player; tests give the values with load().

#include "features/audiobooks/domain/book_playback_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace moravine {

class AudiobookSkipSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int introSeconds READ introSeconds NOTIFY changed)
    Q_PROPERTY(int outroSeconds READ outroSeconds NOTIFY changed)
    // The texts the fields start with and get from a preset chip.
    Q_PROPERTY(QString introText READ introText NOTIFY introTextChanged)
    Q_PROPERTY(QString outroText READ outroText NOTIFY outroTextChanged)
    Q_PROPERTY(bool keepFirstIntro READ keepFirstIntro WRITE setKeepFirstIntro NOTIFY changed)
    Q_PROPERTY(bool saveAsDefault READ saveAsDefault WRITE setSaveAsDefault NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QVariantList segments READ segmentRows NOTIFY changed)
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY changed)
    Q_PROPERTY(QString introHeading READ introHeading NOTIFY changed)
    Q_PROPERTY(QString outroHeading READ outroHeading NOTIFY changed)

public:
    struct Input {
        int introSeconds = 0;
        int outroSeconds = 0;
        bool keepFirstIntro = false;
        QList<BookPlaybackSegment> segments;
        QStringList chapterTitles;
        int chapterIndex = 0;
        qint64 positionMs = 0;
        qint64 chapterLengthMs = 0;
    };
    // Intro s, outro s, keep-first-intro, save-as-default, segments.
    using SaveAction = std::function<QCoro::Task<void>(int, int, bool, bool, QList<BookPlaybackSegment>)>;

    explicit AudiobookSkipSettingsModel(QObject *parent = nullptr);

    void load(Input input, SaveAction save);
    // The values in force on the audiobook player; saving goes to its rule update.
    Q_INVOKABLE void loadFromPlayer();

    int introSeconds() const { return _intro; }
    int outroSeconds() const { return _outro; }
    QString introText() const { return _introText; }
    QString outroText() const { return _outroText; }
    bool keepFirstIntro() const { return _keepFirstIntro; }
    bool saveAsDefault() const { return _saveAsDefault; }
    bool saving() const { return _saving; }
    const QList<BookPlaybackSegment> &segmentList() const { return _segments; }
    QVariantList segmentRows() const;
    int segmentCount() const { return int(_segments.size()); }
    QString introHeading() const;
    QString outroHeading() const;

    void setKeepFirstIntro(bool value);
    void setSaveAsDefault(bool value);

    Q_INVOKABLE void chooseIntro(int seconds);
    Q_INVOKABLE void chooseOutro(int seconds);
    Q_INVOKABLE void typeIntro(const QString &text);
    Q_INVOKABLE void typeOutro(const QString &text);
    Q_INVOKABLE void addAtCurrentPosition();
    Q_INVOKABLE void setSegmentStart(int row, double ms);
    Q_INVOKABLE void setSegmentEnd(int row, double ms);
    Q_INVOKABLE void setSegmentEnabled(int row, bool enabled);
    Q_INVOKABLE void removeSegment(int row);
    // The value the two fields of a segment time report.
    Q_INVOKABLE double fieldValue(const QString &minutes, const QString &seconds) const;
    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();
    void introTextChanged();
    void outroTextChanged();
    void closeRequested();

private:
    void changeTime(int row, std::optional<qint64> start, std::optional<qint64> end);
    static QCoro::Task<void> _save(QPointer<AudiobookSkipSettingsModel> self, SaveAction save, int intro, int outro,
                                   bool keep, bool asDefault, QList<BookPlaybackSegment> segments);

    Input _input;
    SaveAction _saveAction;
    int _intro = 0;
    int _outro = 0;
    QString _introText = QStringLiteral("0");
    QString _outroText = QStringLiteral("0");
    bool _keepFirstIntro = false;
    bool _saveAsDefault = false;
    bool _saving = false;
    QList<BookPlaybackSegment> _segments;
};

}  // namespace moravine
