#pragma once
// Named, lazily created state holders in one process-wide container.
//
// A provider is a global constant that says how to build a value:
//
//     const Provider<PlayerController> playerControllerProvider(
//         "playerControllerProvider", [](ProviderRef &ref) {
//             auto player = std::make_shared<PlayerController>(ref.watch(settingsProvider));
//             ref.bindChanges(player.get(), &PlayerController::stateChanged);
//             return player;
//         });
//
// The container builds the value the first time somebody reads it. Inside a
// factory, ref.watch() reads another provider and records a dependency: when
// that provider changes (is invalidated, rebuilt, or announces a change) the
// dependent is disposed and built again. Listeners are told about every new
// value. A keep-alive provider lives until the container goes; an
// auto-dispose provider is disposed once nobody listens to or watches it.
// Overrides replace a provider's factory (tests, and the entry's bindings).

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace moravine {

class ProviderContainer;
class ProviderRef;

enum class ProviderLifetime { keepAlive, autoDispose };

class ProviderBase {
public:
    using ErasedFactory = std::function<std::shared_ptr<void>(ProviderRef &)>;

    ProviderBase(QString name, ProviderLifetime lifetime, ErasedFactory factory)
        : _name(std::move(name)), _lifetime(lifetime), _factory(std::move(factory)) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const QString &name() const { return _name; }
    ProviderLifetime lifetime() const { return _lifetime; }

private:
    friend class ProviderContainer;
    QString _name;
    ProviderLifetime _lifetime;
    ErasedFactory _factory;
};

template <typename T>
class Provider : public ProviderBase {
public:
    using Value = T;
    using Factory = std::function<std::shared_ptr<T>(ProviderRef &)>;

    Provider(QString name, Factory factory, ProviderLifetime lifetime = ProviderLifetime::keepAlive)
        : ProviderBase(std::move(name), lifetime, erase(std::move(factory))) {}

    static ErasedFactory erase(Factory factory) {
        return [factory = std::move(factory)](ProviderRef &ref) -> std::shared_ptr<void> {
            return std::static_pointer_cast<void>(factory(ref));
        };
    }
};

// A provider per argument: family(arg) returns the same Provider for equal
// arguments (Arg needs operator<), named "name(arg)".
template <typename T, typename Arg>
class ProviderFamily {
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderRef &, const Arg &)>;

    ProviderFamily(QString name, Factory factory, ProviderLifetime lifetime = ProviderLifetime::autoDispose)
        : _name(std::move(name)), _factory(std::move(factory)), _lifetime(lifetime) {}

    const Provider<T> &operator()(const Arg &arg) const {
        auto it = _members.find(arg);
        if (it != _members.end()) return *it->second;
        auto factory = _factory;
        auto member = std::make_unique<Provider<T>>(
            _name + QLatin1Char('(') + describe(arg) + QLatin1Char(')'),
            [factory, arg](ProviderRef &ref) { return factory(ref, arg); }, _lifetime);
        const Provider<T> &result = *member;
        _members.emplace(arg, std::move(member));
        return result;
    }

private:
    static QString describe(const Arg &arg) {
        if constexpr (std::is_convertible_v<Arg, QString>)
            return QString(arg);
        else if constexpr (std::is_arithmetic_v<Arg>)
            return QString::number(arg);
        else
            return QStringLiteral("…");
    }

    QString _name;
    Factory _factory;
    ProviderLifetime _lifetime;
    mutable std::map<Arg, std::unique_ptr<Provider<T>>> _members;
};

}  // namespace moravine
