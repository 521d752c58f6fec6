/*
 * Keeps headers in a plain list that is searched linearly by case-insensitive name. The
 * constructor goes through set() too, so a name occurs at most once.
 */
#include "core/network/http_headers.h"

namespace moravine {

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<QByteArray, QByteArray>> headers) {
    for (const auto &[name, value] : headers) set(name, value);
}

bool HttpHeaders::contains(QByteArrayView name) const {
    for (const auto &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QByteArray HttpHeaders::value(QByteArrayView name) const {
    for (const auto &entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return entry.second;
    return {};
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value) {
    // Removing first moves a replaced header to the end: A, B, then a again leaves B, a.
    remove(name);
    m_entries.append({name, value});
}

void HttpHeaders::remove(QByteArrayView name) {
    m_entries.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

}  // namespace moravine
