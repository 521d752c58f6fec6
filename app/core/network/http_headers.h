#pragma once
// HttpHeaders: the headers of one request or response, in the order they
// were set.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>
#include <utility>

namespace moravine {

// Names compare case-insensitively; setting a name replaces every earlier
// value of it.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<QByteArray, QByteArray>> headers);

    bool contains(QByteArrayView name) const;
    // The first value of `name`, or an empty array when it is absent.
    QByteArray value(QByteArrayView name) const;
    void set(const QByteArray &name, const QByteArray &value);
    void remove(QByteArrayView name);
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<std::pair<QByteArray, QByteArray>> &entries() const { return m_entries; }

    friend bool operator==(const HttpHeaders &, const HttpHeaders &) = default;

private:
    QList<std::pair<QByteArray, QByteArray>> m_entries;
};

}  // namespace moravine
