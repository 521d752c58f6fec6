#pragma once
// The models of the three remote output pages: AirPlay, the server's sound
// output and the XiaoAi bridge. Each follows its holders, shows their state
// as plain values and runs the page's actions; an action that reports says
// so through `message` (error: shown in the error colour), and nothing is
// reported once the page is gone.

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class ProviderSubscription;

class AirPlayPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap page READ page NOTIFY changed)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY busyChanged)
    Q_PROPERTY(bool casting READ casting NOTIFY busyChanged)

public:
    explicit AirPlayPageModel(QObject *parent = nullptr);

    QVariantMap page() const;
    // Each: id, name, line (address:port · model).
    QVariantList speakers() const;
    bool searching() const { return _searching; }
    bool casting() const { return _casting; }

    Q_INVOKABLE void rescan();
    Q_INVOKABLE void setAutoPush(bool on);
    // An id that is not listed keeps no name.
    Q_INVOKABLE void selectSpeaker(const QString &id);
    // "pause", "resume", "stop".
    Q_INVOKABLE void control(const QString &action);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void pushQueue();
    Q_INVOKABLE void searchAndPlay(const QString &text);

Q_SIGNALS:
    void changed();
    void busyChanged();
    void message(const QString &text, bool error);

private:
    bool _searching = false;
    bool _casting = false;
    friend struct RemotePageAccess;
};

class LocalOutputPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap page READ page NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY busyChanged)
    Q_PROPERTY(bool casting READ casting NOTIFY busyChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY busyChanged)

public:
    explicit LocalOutputPageModel(QObject *parent = nullptr);

    QVariantMap page() const;
    bool searching() const { return _searching; }
    bool casting() const { return _casting; }
    bool testing() const { return _testing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setAutoPush(bool on);
    // "previous", "pause", "resume", "next", "stop".
    Q_INVOKABLE void control(const QString &action);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void pushQueue();
    Q_INVOKABLE void searchAndPlay(const QString &text);
    Q_INVOKABLE void testTone();

Q_SIGNALS:
    void changed();
    void busyChanged();
    void message(const QString &text, bool error);

private:
    bool _searching = false;
    bool _casting = false;
    bool _testing = false;
    friend struct RemotePageAccess;
};

class XiaoAiBridgePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap page READ page NOTIFY changed)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY busyChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY busyChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY busyChanged)
    // A refresh asked for by the user is under way.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY busyChanged)

public:
    explicit XiaoAiBridgePageModel(QObject *parent = nullptr);
    ~XiaoAiBridgePageModel() override;

    QVariantMap page() const;
    // Each: deviceId, name.
    QVariantList speakers() const;
    bool searching() const { return _searching; }
    bool sending() const { return _sending; }
    bool testing() const { return _testing; }
    bool refreshing() const { return _refreshing; }

    // The status, then the volume.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setAutoPush(bool on);
    Q_INVOKABLE void selectSpeaker(const QString &deviceId);
    // "shuffle", "previous", "play", "pause", "next", "stop".
    Q_INVOKABLE void control(const QString &action);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void pushQueue();
    Q_INVOKABLE void searchAndPlay(const QString &text);

    // The settings dialog's working values as it opens.
    Q_INVOKABLE QVariantMap dialogValues() const;
    Q_INVOKABLE QString defaultBridgeAddress() const;
    // Whether these values would send the token over plain http.
    Q_INVOKABLE bool sendsTokenUnencrypted(const QString &address, const QString &token, bool useServerProxy) const;
    // Tests the typed values (nothing is stored): testFinished(ok).
    Q_INVOKABLE void testConnection(const QString &token, const QString &address, bool useServerProxy);
    // Stores the dialog's values: saved(ok, error).
    Q_INVOKABLE void save(bool useServerProxy, const QString &address, const QString &token, bool autoPush,
                          const QString &selectedId);

Q_SIGNALS:
    void changed();
    void busyChanged();
    void message(const QString &text, bool error);
    void testFinished(bool ok);
    void saved(bool ok, const QString &error);

private:
    bool _searching = false;
    bool _sending = false;
    bool _testing = false;
    bool _refreshing = false;
    std::unique_ptr<ProviderSubscription> _polling;
    friend struct RemotePageAccess;
};

}  // namespace moravine
