/*
 * Gives each key its own registrar, which the registry owns and keeps, so the returned pointer
 * lasts as long as the registry.
 */
#include "embedding/plugin_registry.h"

namespace moravine {

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &key) {
    auto it = _registrars.find(key);
    if (it != _registrars.end()) return it->second.get();
    auto registrar = std::make_unique<PluginRegistrar>(key, _messenger);
    PluginRegistrar *raw = registrar.get();
    _registrars.emplace(key, std::move(registrar));
    _order.append(key);
    return raw;
}

}  // namespace moravine
