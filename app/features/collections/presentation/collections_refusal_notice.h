#pragma once
// CollectionsRefusalNotice: tells the user, once, that the server refused
// changes to their favourites or playlists for good (they left the outbox
// and the view). Emits `refused` with the translated sentence for each batch
// of refusals, including those made before the element existed.
//
//   CollectionsRefusalNotice { onRefused: (message) => bar.show(message) }

#include <QObject>
#include <QString>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace moravine {

class CollectionsController;

class CollectionsRefusalNotice : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit CollectionsRefusalNotice(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void refused(const QString &message);

private:
    void _announce();

    std::shared_ptr<CollectionsController> _controller;
};

}  // namespace moravine
