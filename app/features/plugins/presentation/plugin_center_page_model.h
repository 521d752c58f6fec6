#pragma once
// PluginCenterPageModel: what the plug-in centre (/plugins) shows: the
// counts of the server's download sources, playlist import sources and
// lyric services (pluginCenterSummaryProvider), and the state of the three
// outputs: the server's sound output, AirPlay speakers and the XiaoAi
// bridge. The sidecar section has its own model (OfficialSidecarSectionModel).
//
// Owned by its QML page.

#include "core/providers/provider_container.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

namespace moravine {

class PluginCenterPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
    Q_PROPERTY(int availableCount READ availableCount NOTIFY changed)
    Q_PROPERTY(QString downloadSubtitle READ downloadSubtitle NOTIFY changed)
    Q_PROPERTY(bool downloadEnabled READ downloadEnabled NOTIFY changed)
    Q_PROPERTY(QString playlistSubtitle READ playlistSubtitle NOTIFY changed)
    Q_PROPERTY(QString lyricsSubtitle READ lyricsSubtitle NOTIFY changed)
    Q_PROPERTY(QString localOutputSubtitle READ localOutputSubtitle NOTIFY changed)
    Q_PROPERTY(bool localOutputOnline READ localOutputOnline NOTIFY changed)
    Q_PROPERTY(QString airPlaySubtitle READ airPlaySubtitle NOTIFY changed)
    Q_PROPERTY(QString xiaoAiSubtitle READ xiaoAiSubtitle NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
public:
    explicit PluginCenterPageModel(QObject *parent = nullptr);

    bool hasSummary() const;
    int availableCount() const;
    QString headerLine() const;
    QString downloadSubtitle() const;
    bool downloadEnabled() const;
    QString playlistSubtitle() const;
    QString lyricsSubtitle() const;
    QString localOutputSubtitle() const;
    bool localOutputOnline() const;
    QString airPlaySubtitle() const;
    QString xiaoAiSubtitle() const;
    bool hasError() const;
    bool refreshing() const { return _refreshing; }

    // After the page's first frame: reloads the counts when they are 15 s old.
    Q_INVOKABLE void pageShown();
    // Pull to refresh: the counts, AirPlay discovery and the sound output.
    Q_INVOKABLE void refresh();
    // The lyric services sheet, as the summary is now (localised texts).
    Q_INVOKABLE QVariantMap lyricsSheet() const;

Q_SIGNALS:
    void changed();

private:
    void _follow();
    static QCoro::Task<void> _refreshTask(QPointer<PluginCenterPageModel> self);

    bool _refreshing = false;
    std::vector<ProviderSubscription> _subscriptions;
    std::vector<QMetaObject::Connection> _connections;
};

}  // namespace moravine
