/*
 * Declares the QML-facing models that stand between the music-video screens and the app's
 * providers. Setters and invokables take input from QML, getters hand back strings and variants,
 * and a notify signal tells bindings to read them again. The library, strip and button models hold
 * provider subscriptions beside copies of the data they show. The button, bind, cast and manage
 * models declare static coroutines that carry a QPointer to their model, since the QML item can go
 * away while one is suspended.
 */
#pragma once
// The view models of the music-video screens outside the player page:
//   MvLibraryViewModel    the library section (filter chips, library
//                         picker, grid of up to 200 newest videos)
//   MvStripModel          an album's, artist's or search's row of videos
//   MvActionButtonModel   the player's music-video button (0/1/many links)
//   MvBindSheetModel      search by title, then artist, to link a video
//   MvCastSheetModel      DLNA renderers to cast the shown video to
//   MvManageSheetModel    edit, rescrape, linked songs of one video
// Each lives inside the QML item that declares it; that item is the view
// from which the player page opens, and messages are told only while it is
// there.

#include "core/network/api_error.h"
#include "core/providers/provider.h"
#include "core/providers/provider_container.h"
#include "features/casting/domain/cast_device.h"
#include "library/domain/music_video.h"
#include "features/music_videos/domain/mv_admin_records.h"
#include "features/music_videos/presentation/mv_presentation_rules.h"
#include "library/domain/library_summary.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace moravine {

// The library section's filter; lives as long as the app, never stored.
class MvLibraryFilterController : public QObject {
    Q_OBJECT
public:
    // The reference points into the controller, so a caller that needs the old filter after a
    // toggle must copy it first.
    const MvLibraryFilter &state() const { return _state; }
    void toggleKtvOnly();
    void toggleUnlinkedOnly();
signals:
    void changed();

private:
    MvLibraryFilter _state;
};
// Declared extern so that all including files share one provider object; a const object defined
// here would give each of them its own.
extern const Provider<MvLibraryFilterController> mvLibraryFilterProvider;

// True while the effective player mode is music.
bool isMusicMode(ProviderContainer &container);

// The two filter flags have no field here: they belong to the app-wide filter and outlive the
// section. The search text and the library choice are members and go away with the item.
class MvLibraryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool ktvOnly READ ktvOnly NOTIFY changed)
    Q_PROPERTY(bool unlinkedOnly READ unlinkedOnly NOTIFY changed)
    Q_PROPERTY(QVariantList libraries READ libraries NOTIFY changed)
    Q_PROPERTY(bool showPicker READ showPicker NOTIFY changed)
    Q_PROPERTY(QString pickerValue READ pickerValue NOTIFY changed)
    Q_PROPERTY(QString pickerLabel READ pickerLabel NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    explicit MvLibraryViewModel(QObject *parent = nullptr);

    QString searchText() const { return _searchText; }
    void setSearchText(const QString &text);
    bool ktvOnly() const;
    bool unlinkedOnly() const;
    QVariantList libraries() const;
    // With 0 or 1 video libraries there is nothing to choose, so the picker stays hidden; from 2
    // on it shows.
    bool showPicker() const { return _videoLibraries.size() >= 2; }
    QString pickerValue() const;
    QString pickerLabel() const;
    QString status() const { return _status; }
    QString errorText() const { return _errorText; }
    QVariantList cards() const;
    // The query the section asks for now.
    MusicVideoQuery query() const;

    Q_INVOKABLE void toggleKtvOnly();
    Q_INVOKABLE void toggleUnlinkedOnly();
    Q_INVOKABLE void selectLibrary(const QString &id);
    Q_INVOKABLE void open(int index);
    // columns, tileWidth, tileHeight of the grid for a section width.
    Q_INVOKABLE QVariantMap layoutFor(double width) const;

signals:
    // Separate from changed, so that bindings on the text are not read again whenever the list or
    // its status changes.
    void searchTextChanged();
    void changed();

private:
    void _refresh();
    void _watchList();

    QString _searchText;
    QList<LibrarySummary> _videoLibraries;
    QString _currentLibrary;
    QList<MusicVideo> _videos;
    // Begins as loading, so that the empty _videos is not taken for an empty library before a
    // result is in.
    QString _status = QStringLiteral("loading");
    QString _errorText;
    // Optional, so that "nothing watched yet" differs from a default-built query.
    std::optional<MusicVideoQuery> _watched;
    // Declared last and therefore destroyed first, while the fields above still exist. Keep new
    // data fields above this line.
    ProviderSubscription _filterSub, _librarySub, _librariesSub, _listSub;
};

// Construction sets nothing up: kind and text start empty and count is 0. QML writes the two
// properties one after the other, so the model can briefly hold a kind such as "album" with no
// text.
class MvStripModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "album", "artist" or "search".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    using QObject::QObject;
    QString kind() const { return _kind; }
    void setKind(const QString &kind);
    QString text() const { return _text; }
    void setText(const QString &text);
    QVariantList cards() const;
    // Qt 6 list sizes are 64-bit, while the property is an int, hence the cast.
    int count() const { return int(_videos.size()); }
    // The result can be empty, so a caller has to test it before using the query.
    std::optional<MusicVideoQuery> query() const;
    Q_INVOKABLE void open(int index);

signals:
    void changed();

private:
    void _watch();
    QString _kind;
    QString _text;
    QList<MusicVideo> _videos;
    std::optional<MusicVideoQuery> _watched;
    ProviderSubscription _sub;
};

// The model opens no sheet itself. It emits a request signal, QML shows the sheet, and the choice
// comes back through playVersion() or linkAndPlay().
class MvActionButtonModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY changed)
    Q_PROPERTY(QString trackTitle MEMBER _trackTitle NOTIFY changed)
    Q_PROPERTY(QString trackArtist MEMBER _trackArtist NOTIFY changed)
    Q_PROPERTY(bool musicMode READ musicMode NOTIFY changed)
    Q_PROPERTY(bool linked READ linked NOTIFY changed)
public:
    explicit MvActionButtonModel(QObject *parent = nullptr);
    QString trackId() const { return _trackId; }
    // The id has a setter because the links depend on it. Title and artist are plain MEMBER
    // properties: a write stores the text and emits changed if it differs, and no other code runs.
    void setTrackId(const QString &id);
    bool musicMode() const { return _musicMode; }
    // Derived from _links, so there is no second flag to keep in step: 0 links gives false, 1 or
    // more gives true.
    bool linked() const { return !_links.isEmpty(); }

    Q_INVOKABLE void press();
    // The version sheet's choice.
    Q_INVOKABLE void playVersion(const QString &mvId);
    // The bind sheet's choice (a video from MvBindSheetModel.videoAt).
    Q_INVOKABLE void linkAndPlay(const QVariant &video);

signals:
    void changed();
    void bindSheetRequested();
    // entries: mvId, title, subtitle, primary.
    void versionSheetRequested(const QVariantList &entries);
    void messageRequested(const QString &text);

private:
    // Static, with arguments by value: the coroutine frame keeps its own copies, and self has to
    // be tested after each co_await because the item may be gone by then. A reference parameter or
    // a bare this could dangle there.
    static QCoro::Task<void> _pickVersion(QPointer<MvActionButtonModel> self, QList<MusicVideoLink> links,
                                          QString trackId);
    void _watchLinks();
    QQuickItem *_view() const;
    QString _trackId;
    QString _trackTitle;
    QString _trackArtist;
    bool _musicMode = true;
    QList<MusicVideoLink> _links;
    ProviderSubscription _modeSub, _linksSub;
};

class MvBindSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackTitle MEMBER _trackTitle NOTIFY changed)
    Q_PROPERTY(QString trackArtist MEMBER _trackArtist NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    using QObject::QObject;
    bool loading() const { return _loading; }
    // No error and an error with empty text both read as "", so a view tests for an empty string.
    QString errorText() const { return _error.value_or(QString()); }
    QVariantList cards() const;
    // Neither a property nor invokable: this is for C++ callers, while QML uses cards and
    // videoAt().
    const QList<MusicVideo> &results() const { return _results; }
    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE QVariant videoAt(int index) const;

signals:
    void changed();

private:
    // Text and artist are copies, so an edit of the trackArtist property during a search does not
    // alter the one already running.
    static QCoro::Task<void> _searchSteps(QPointer<MvBindSheetModel> self, QString text, QString artist);
    QString _trackTitle;
    QString _trackArtist;
    bool _loading = false;
    std::optional<QString> _error;
    QList<MusicVideo> _results;
};

class MvCastSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant video READ video WRITE setVideo NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(bool discovering READ discovering NOTIFY changed)
    Q_PROPERTY(QString castingId READ castingId NOTIFY changed)
public:
    explicit MvCastSheetModel(QObject *parent = nullptr);
    // Gives QML a copy; changing that copy leaves _video as it is until the property is written
    // again.
    QVariant video() const { return QVariant::fromValue(_video); }
    void setVideo(const QVariant &video);
    QString title() const { return _video.title; }
    QVariantList devices() const;
    // Neither this flag nor the device list has a field in the model, unlike castingId, so both
    // are taken from elsewhere when read.
    bool discovering() const;
    QString castingId() const { return _castingId.value_or(QString()); }

    Q_INVOKABLE void discover();
    Q_INVOKABLE void castTo(const QString &compositeId);

signals:
    void changed();
    // The cast went out: the sheet closes and the message shows.
    void castSucceeded(const QString &message);
    void messageRequested(const QString &text);

private:
    // Holds its own copies of video and device, so a setVideo() call during the cast does not
    // change what these steps work on.
    static QCoro::Task<void> _castSteps(QPointer<MvCastSheetModel> self, MusicVideo video, CastDevice device);
    MusicVideo _video;
    std::optional<QString> _castingId;
    // Kept as a handle so that exactly this connection can be cut; a default-built handle stands
    // for no connection.
    QMetaObject::Connection _castConnection;
};

// Save, search, apply and unlink each have a coroutine that is given the video's id instead of
// reading _video, so the work stays with the video it began for even if QML sets another. They
// share one busy flag, one error and one notice.
class MvManageSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant video READ video WRITE setVideo NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    Q_PROPERTY(QVariantList links READ links NOTIFY changed)
    Q_PROPERTY(bool linksLoading READ linksLoading NOTIFY changed)
public:
    using QObject::QObject;
    QVariant video() const { return QVariant::fromValue(_video); }
    void setVideo(const QVariant &video);
    QString heading() const { return _video.title; }
    bool busy() const { return _busy; }
    QString errorText() const { return _error.value_or(QString()); }
    QString noticeText() const { return _notice.value_or(QString()); }
    QVariantList candidates() const;
    bool searched() const { return _searched; }
    bool configured() const { return _configured; }
    QVariantList links() const;
    bool linksLoading() const { return _linksLoading; }

    // The fields' first texts: title, artist, album, versionTag, year.
    Q_INVOKABLE QVariantMap initialFields() const;
    // The year arrives as typed text but reaches _saveSteps as an optional number, which keeps "no
    // year" apart from 0.
    Q_INVOKABLE void save(const QString &title, const QString &artist, const QString &album, const QString &versionTag,
                          const QString &year);
    Q_INVOKABLE void search(const QString &title);
    Q_INVOKABLE void apply(int index);
    Q_INVOKABLE void unlink(const QString &trackId);

    // "Requires contribute permission" for a 403, else the localised message.
    static QString describe(const ApiError &error);

signals:
    // All properties of the sheet notify through this one signal, so a single emission makes QML
    // read them all again.
    void changed();
    // A candidate was applied: the edit fields take these texts.
    void fieldsFilled(const QVariantMap &fields);

private:
    static QCoro::Task<void> _loadLinks(QPointer<MvManageSheetModel> self, QString mvId);
    // The texts travel by position, so the caller and the steps must agree on their order.
    static QCoro::Task<void> _saveSteps(QPointer<MvManageSheetModel> self, QString mvId, QStringList texts,
                                        std::optional<int> year);
    static QCoro::Task<void> _searchSteps(QPointer<MvManageSheetModel> self, QString mvId, QString title);
    // Takes the candidate itself, not its index: a later search can replace _candidates while this
    // waits, and the index would then mean another entry.
    static QCoro::Task<void> _applySteps(QPointer<MvManageSheetModel> self, QString mvId, MvCandidate candidate);
    static QCoro::Task<void> _unlinkSteps(QPointer<MvManageSheetModel> self, QString mvId, QString trackId);
    void _begin();
    void _end();
    MusicVideo _video;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _notice;
    QList<MvCandidate> _candidates;
    bool _searched = false;
    bool _configured = true;
    QList<MvLinkedTrack> _links;
    // True from the start, so that the empty _links is not taken for a video without songs before
    // a load has finished.
    bool _linksLoading = true;
    bool _started = false;
};

}  // namespace moravine
