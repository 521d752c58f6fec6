#pragma once
// WebDavSettingsCardModel: the administrator's WebDAV sources on the
// settings hub: list (the card hides itself when the server answers 404 or
// 501), switch on and off, delete, and the editor's save and connection
// test. An empty password in the editor keeps the stored one.

#include "features/management/data/webdav_api.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class WebDavSettingsCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    // {id, name, baseUrl, rootPath, username, enabled, insecureSkipVerify, details}
    Q_PROPERTY(QVariantList sources READ sources NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    // After a test: {ok, text}; empty before.
    Q_PROPERTY(QVariantMap testResult READ testResult NOTIFY changed)

public:
    explicit WebDavSettingsCardModel(QObject *parent = nullptr);

    bool loaded() const { return _sources.has_value(); }
    bool busy() const { return _busy; }
    bool unavailable() const { return _unavailable; }
    QVariantList sources() const;
    bool saving() const { return _saving; }
    bool testing() const { return _testing; }
    QVariantMap testResult() const { return _testResult; }

    // The third line of a source: root path, password state, skip-verification.
    static QString detailsOf(const WebDavSource &source);

    Q_INVOKABLE void load();
    Q_INVOKABLE void toggle(const QString &id, bool enabled);
    Q_INVOKABLE void remove(const QString &id);
    // Clears the last test result (a new sheet).
    Q_INVOKABLE void resetEditor();
    // `id` empty: a new source.
    Q_INVOKABLE void save(const QString &id, const QString &name, const QString &baseUrl, const QString &rootPath,
                          const QString &username, const QString &password, bool insecureSkipVerify);
    Q_INVOKABLE void test(const QString &id, const QString &baseUrl, const QString &rootPath, const QString &username,
                          const QString &password, bool insecureSkipVerify);

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text, bool isError);
    // The editor's save ended; `errorText` is empty on success.
    void saveFinished(bool ok, const QString &errorText);

private:
    static QCoro::Task<void> _load(QPointer<WebDavSettingsCardModel> self);
    static QCoro::Task<void> _change(QPointer<WebDavSettingsCardModel> self, QCoro::Task<void> change, QString done);
    static QCoro::Task<void> _save(QPointer<WebDavSettingsCardModel> self, QCoro::Task<void> save);
    static QCoro::Task<void> _test(QPointer<WebDavSettingsCardModel> self, QCoro::Task<WebDavTestResult> test);

    std::optional<QList<WebDavSource>> _sources;
    bool _busy = false;
    bool _unavailable = false;
    bool _saving = false;
    bool _testing = false;
    QVariantMap _testResult;
};

}  // namespace moravine
