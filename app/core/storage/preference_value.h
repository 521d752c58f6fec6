#pragma once
// One value of the preference store together with its type. Integers and
// reals are distinct types: an integer never reads as a real or the other
// way round unless a caller asks for "any number" with toNumber().

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace moravine {

enum class PreferenceType { String, Bool, Int, Double, StringList };

// The name used in the preferences file and in error messages:
// "string", "bool", "int", "double", "stringList".
QString preferenceTypeName(PreferenceType type);
std::optional<PreferenceType> preferenceTypeFromName(const QString &name);

class PreferenceValue {
public:
    PreferenceValue(const QString &text) : _value(text) {}
    PreferenceValue(const char *text) : _value(QString::fromUtf8(text)) {}
    PreferenceValue(bool flag) : _value(flag) {}
    PreferenceValue(int number) : _value(qint64(number)) {}
    PreferenceValue(unsigned int number) : _value(qint64(number)) {}
    PreferenceValue(long number) : _value(qint64(number)) {}
    PreferenceValue(long long number) : _value(qint64(number)) {}
    PreferenceValue(double number) : _value(number) {}
    PreferenceValue(const QStringList &list) : _value(list) {}
    // Anything else (unsigned 64-bit, float, pointers, ...) must be converted
    // by the caller, so that no value changes its type or range silently.
    template <typename T>
    PreferenceValue(T) = delete;

    PreferenceType type() const { return PreferenceType(_value.index()); }

    // The value when it has exactly this type, else nothing.
    std::optional<QString> toString() const;
    std::optional<bool> toBool() const;
    std::optional<qint64> toInt() const;
    std::optional<double> toDouble() const;
    std::optional<QStringList> toStringList() const;
    // An integer or a real, as a real; nothing for the other types.
    std::optional<double> toNumber() const;

    friend bool operator==(const PreferenceValue &a, const PreferenceValue &b);

private:
    // Index order matches PreferenceType.
    std::variant<QString, bool, qint64, double, QStringList> _value;
};

}  // namespace moravine
