#pragma once
// The host's registry of plug-ins: each plug-in asks for a registrar under its
// own key and reaches the app through the registrar's messenger.

#include "embedding/binary_messenger.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

namespace moravine {

class PluginRegistrar {
public:
    PluginRegistrar(QString key, BinaryMessenger *messenger)
        : _key(std::move(key)), _messenger(messenger) {}
    const QString &key() const { return _key; }
    BinaryMessenger *messenger() const { return _messenger; }

private:
    QString _key;
    BinaryMessenger *_messenger;
};

class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger *messenger) : _messenger(messenger) {}

    // Returns the registrar for `key`, creating it on first use; keys are
    // recorded in the order they were first asked for.
    PluginRegistrar *registrarForPlugin(const QString &key);
    bool hasPlugin(const QString &key) const { return _registrars.count(key) > 0; }
    QStringList keys() const { return _order; }
    BinaryMessenger *messenger() const { return _messenger; }

private:
    BinaryMessenger *_messenger;
    std::map<QString, std::unique_ptr<PluginRegistrar>> _registrars;
    QStringList _order;
};

}  // namespace moravine
