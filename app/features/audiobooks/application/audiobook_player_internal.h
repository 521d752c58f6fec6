#pragma once
// Helpers shared by the files of AudiobookPlayer; not for other code.

#include <QString>
#include <QVariantMap>

#include <exception>

#include <qcoro/qcorotask.h>

namespace moravine::audiobook_player_internal {

inline const QString kModule = QStringLiteral("audiobooks");

// The longest wait for the engine to stop, or for a last save.
inline constexpr std::chrono::milliseconds kStopLimit{2000};
// Seeks stop this short of a chapter's end.
inline constexpr qint64 kEndMarginMs = 250;

QString tx(const char *key, const QVariantMap &args = {});
QString withError(const char *key, const QString &error);
// The error's text with tokens and addresses redacted.
QString failureText(const std::exception &error);
// Runs a task nobody waits for; its failure is logged, never thrown.
QCoro::Task<void> detach(QCoro::Task<void> task, QString action);
QCoro::Task<void> done();

}  // namespace moravine::audiobook_player_internal
