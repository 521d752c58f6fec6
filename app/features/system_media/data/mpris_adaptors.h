/*
 * Gives D-Bus clients a view of the player and a way to control it through two adaptors attached
 * to one platform object. Neither keeps playback state: a read asks the platform at that moment or
 * returns a constant, and a control call becomes a request to the platform. Position jumps travel
 * the other way, from the platform's seeked signal to the bus. Qt finds adaptors among the
 * children of the registered object, so both must be built on the platform that is registered.
 */
#pragma once
// The two MPRIS 2 interfaces as D-Bus adaptors of an MprisSystemMediaPlatform:
// every property and method goes straight to the platform.

#include "features/system_media/data/mpris_system_media_platform.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace moravine {

// The properties are constants, so this interface has no changes to announce; Raise is the one
// call with an effect.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // The platform is also the Qt parent and deletes the adaptor with itself, so create it with
    // new and do not delete it through a second owner.
    explicit MprisRootAdaptor(MprisSystemMediaPlatform *platform)
        : QDBusAbstractAdaptor(platform), _platform(platform) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Moravine"); }
    // MPRIS expects the desktop file's base name without ".desktop" here; it has to match the
    // installed file for desktops to find the app's entry.
    QString desktopEntry() const { return QStringLiteral("app.moravine.moravine"); }
    // Both lists are empty in keeping with the player adaptor, which has no OpenUri method to
    // receive a URI.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { _platform->raiseWindow(); }
    // Quitting from outside is not offered (CanQuit is false).
    void Quit() {}

private:
    MprisSystemMediaPlatform *_platform;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MprisPlayerAdaptor(MprisSystemMediaPlatform *platform)
        : QDBusAbstractAdaptor(platform), _platform(platform) {
        // Signal to signal: QtDBus sends an adaptor's own signals to the bus, so the platform's
        // signal has to be repeated here.
        connect(platform, &MprisSystemMediaPlatform::seeked, this, &MprisPlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return _platform->playbackStatus(); }
    QString loopStatus() const { return _platform->loopStatus(); }
    // Only passes the wish on. Nothing is stored, so a later read returns what the platform
    // reports, not the text written here.
    void setLoopStatus(const QString &status) { _platform->requestLoopStatus(status); }
    // Also serves MinimumRate and MaximumRate, so clients see a range from 1.0 to 1.0 with nothing
    // to choose.
    double rate() const { return 1.0; }
    // The playback rate is fixed.
    void setRate(double) {}
    bool shuffle() const { return _platform->shuffle(); }
    void setShuffle(bool shuffle) { _platform->requestShuffle(shuffle); }
    QVariantMap metadata() const { return _platform->metadata(); }
    // The volume stays with the app's own slider.
    double volume() const { return 1.0; }
    // A write is accepted and dropped; the next read still gives 1.0.
    void setVolume(double) {}
    // MPRIS counts time in microseconds: 1.5 s is 1,500,000.
    qlonglong position() const { return _platform->positionUs(); }
    bool canGoNext() const { return _platform->canGoNext(); }
    bool canGoPrevious() const { return _platform->canGoPrevious(); }
    bool canPlay() const { return _platform->canPlay(); }
    bool canPause() const { return _platform->canPause(); }
    bool canSeek() const { return _platform->canSeek(); }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { _platform->requestAction(SystemMediaAction::next); }
    void Previous() { _platform->requestAction(SystemMediaAction::previous); }
    void Pause() { _platform->requestAction(SystemMediaAction::pause); }
    // Has a request of its own, because whether to play or to pause depends on the state at that
    // moment.
    void PlayPause() { _platform->requestPlayPause(); }
    // There is no stop in the app's transport: Stop pauses.
    void Stop() { _platform->requestAction(SystemMediaAction::pause); }
    void Play() { _platform->requestAction(SystemMediaAction::play); }
    // The offset is relative and signed, in microseconds: -5,000,000 asks for five seconds back.
    void Seek(qlonglong Offset) { _platform->requestSeekBy(Offset); }
    // The position is absolute. The track id goes with it so that the platform can tell which item
    // the client meant.
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position) {
        _platform->requestSetPosition(TrackId, Position);
    }

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    MprisSystemMediaPlatform *_platform;
};

}  // namespace moravine
