#pragma once
// The records of the server's audiobook download feature: the download
// sources (plug-ins on the server), their search results and chapters, and
// the server-side download jobs. All are read strictly: a present value of
// another JSON type than its field allows fails the whole reply
// (AudiobookReadError).

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace moravine {

struct AudiobookDownloadProvider {
    QString id;
    QString name;  // display_name, else name, else kind

    static AudiobookDownloadProvider fromJson(const QJsonObject &json);
    bool operator==(const AudiobookDownloadProvider &) const = default;
};

struct AudiobookDownloadBook {
    QString id;
    QString title;
    QString author;
    QString narrator;
    // An address on the download source's own site (never the server's):
    // fetch it with AudiobookDownloadApi::fetchSourceFile.
    QString coverUrl;
    int chapterCount = 0;
    QString source;
    QHash<QString, QString> payload;  // handed back to the server as it came

    static AudiobookDownloadBook fromJson(const QJsonObject &json);
    bool operator==(const AudiobookDownloadBook &) const = default;
};

struct AudiobookDownloadChapter {
    QString id;
    int chapterIndex = 0;
    QString title;
    int durationSeconds = 0;
    QStringList qualities;
    QHash<QString, QString> payload;

    static AudiobookDownloadChapter fromJson(const QJsonObject &json);
    bool operator==(const AudiobookDownloadChapter &) const = default;
};

// A server-side download of a book from a download source.
struct AudiobookDownloadJob {
    QString id;
    QString status;  // the server's job state word
    QString title;
    qint64 progressBytes = 0;
    qint64 totalBytes = 0;
    QString errorMessage;

    static AudiobookDownloadJob fromJson(const QJsonObject &json);
    bool operator==(const AudiobookDownloadJob &) const = default;
};

}  // namespace moravine
