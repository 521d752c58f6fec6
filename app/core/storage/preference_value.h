#pragma once
// One value of the preference store together with its type. Integers and
// reals are distinct types: an integer never reads as a real or the other
// way round unless a caller asks for "any number" with toNumber().

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace moravine {

enum class PreferenceType { String, Bool, Int, Double, StringList };

// A text value that is made the first time it is read, then kept. A
// background store reads its values on its writer thread, so a large text
// handed over this way (a long queue's records) is made there instead of on
// the thread that sets it. The maker runs once, on whichever thread reads
// first (another reader meanwhile waits for it); it must use only what it
// captured, by value. Copies share the one text.
class DeferredText {
public:
    explicit DeferredText(std::function<QString()> make);

    QString text() const;
    // Whether both are copies of one deferred text.
    bool isSharedWith(const DeferredText &other) const { return _block == other._block; }
    friend bool operator==(const DeferredText &a, const DeferredText &b) { return a.isSharedWith(b); }

private:
    struct Block;
    std::shared_ptr<Block> _block;
};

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
    // A text value (type String) made when first read.
    PreferenceValue(const DeferredText &text) : _value(text) {}
    // Anything else (unsigned 64-bit, float, pointers, ...) must be converted
    // by the caller, so that no value changes its type or range silently.
    template <typename T>
    PreferenceValue(T) = delete;

    PreferenceType type() const {
        return std::holds_alternative<DeferredText>(_value) ? PreferenceType::String : PreferenceType(_value.index());
    }

    // The value when it has exactly this type, else nothing. A deferred
    // text is made here when nothing has read it yet.
    std::optional<QString> toString() const;
    std::optional<bool> toBool() const;
    std::optional<qint64> toInt() const;
    std::optional<double> toDouble() const;
    std::optional<QStringList> toStringList() const;
    // An integer or a real, as a real; nothing for the other types.
    std::optional<double> toNumber() const;

    // A deferred text equals only its own copies (comparing would make it):
    // setting one again where another is stored always writes.
    friend bool operator==(const PreferenceValue &a, const PreferenceValue &b);

private:
    // Index order matches PreferenceType; a deferred text is a String.
    std::variant<QString, bool, qint64, double, QStringList, DeferredText> _value;
};

}  // namespace moravine
