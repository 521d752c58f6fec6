#pragma once
// PlaylistImportController: the state of the playlist import page
// (/plugins/playlists/import). The listener parses a share link through one
// of the server's import plug-ins, or a local JSON, M3U or M3U8 file (read as
// UTF-8, invalid bytes replaced), reviews the matches and saves the matched
// tracks as a new playlist or into an existing one; then the collections are
// synchronised and the playlist's page replaces this one.
//
// Owned by its QML page: asynchronous steps hold a QPointer and stop when the
// page has gone.

#include "core/providers/provider_container.h"
#include "features/playlist_import/data/playlist_import_api.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace moravine {

// A playlist file larger than this is refused before it is read.
inline constexpr qint64 maxPlaylistImportFileBytes = 8 * 1024 * 1024;

class PlaylistImportController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loadingProviders READ loadingProviders NOTIFY changed)
    Q_PROPERTY(bool parsing READ parsing NOTIFY changed)
    Q_PROPERTY(bool committing READ committing NOTIFY changed)
    Q_PROPERTY(QVariantList providers READ providers NOTIFY changed)
    Q_PROPERTY(int chosenProvider READ chosenProvider WRITE setChosenProvider NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString resultName READ resultName NOTIFY changed)
    Q_PROPERTY(QString resultSummary READ resultSummary NOTIFY changed)
    Q_PROPERTY(int importableCount READ importableCount NOTIFY changed)
    Q_PROPERTY(QVariantList previewSongs READ previewSongs NOTIFY changed)
    Q_PROPERTY(bool previewCut READ previewCut NOTIFY changed)
    Q_PROPERTY(bool intoExisting READ intoExisting WRITE setIntoExisting NOTIFY changed)
    Q_PROPERTY(QString targetPlaylistId READ targetPlaylistId WRITE setTargetPlaylistId NOTIFY changed)
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY changed)
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY playlistsChanged)
public:
    explicit PlaylistImportController(QObject *parent = nullptr);

    bool loadingProviders() const { return _loadingProviders; }
    bool parsing() const { return _parsing; }
    bool committing() const { return _committing; }
    QVariantList providers() const;
    int chosenProvider() const { return _chosen; }
    void setChosenProvider(int index);
    QString errorText() const { return _errorText; }
    bool hasResult() const { return _result.has_value(); }
    QString resultName() const;
    QString resultSummary() const;
    int importableCount() const { return _result ? int(_result->importableTrackIds().size()) : 0; }
    QVariantList previewSongs() const;
    bool previewCut() const { return _result && _result->songs.size() > 20; }
    bool intoExisting() const { return _intoExisting; }
    void setIntoExisting(bool value);
    QString targetPlaylistId() const { return _targetPlaylistId; }
    void setTargetPlaylistId(const QString &id);
    QString nameText() const { return _nameText; }
    void setNameText(const QString &text);
    QVariantList playlists() const;
    const std::optional<PlaylistImportResult> &result() const { return _result; }

    // Called once by the page when it is shown.
    Q_INVOKABLE void loadProviders();
    Q_INVOKABLE void fetchLink(const QString &link);
    // Opens the desktop's file chooser, then parses the chosen file.
    Q_INVOKABLE void pickFile();
    // Parses a local file (by path or file: URL).
    Q_INVOKABLE void parseFile(const QString &pathOrUrl);
    Q_INVOKABLE void commit();

Q_SIGNALS:
    void changed();
    void playlistsChanged();
    void messageRequested(const QString &text);
    // Go to `path`, replacing this page.
    void replaceRequested(const QString &path);

private:
    void _showResult(PlaylistImportResult result);
    static QCoro::Task<void> _loadProvidersTask(QPointer<PlaylistImportController> self);
    static QCoro::Task<void> _fetchTask(QPointer<PlaylistImportController> self, QString pluginId, QString link);
    static QCoro::Task<void> _parseTask(QPointer<PlaylistImportController> self, QString path);
    static QCoro::Task<void> _showParsed(QPointer<PlaylistImportController> self,
                                         std::function<QCoro::Task<PlaylistImportResult>()> parse);
    static QCoro::Task<void> _pickTask(QPointer<PlaylistImportController> self);
    static QCoro::Task<void> _commitTask(QPointer<PlaylistImportController> self, QString name,
                                         std::optional<QString> playlistId, QStringList ids);

    bool _loadingProviders = true;
    bool _parsing = false;
    bool _committing = false;
    QList<PlaylistImportProvider> _providers;
    int _chosen = -1;
    QString _errorText;
    std::optional<PlaylistImportResult> _result;
    bool _intoExisting = false;
    QString _targetPlaylistId;
    QString _nameText;
    ProviderSubscription _playlistsSubscription;
};

}  // namespace moravine
