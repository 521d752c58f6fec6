#pragma once
// AudiobookBookPageModel: the page of one book (/audiobooks/books/:bookId).
// It shows the book's detail from audiobookDetailProvider (shared, fetched
// once; "重新加载" fetches again) and its chapters page by page (20, 50 or
// 100 a page, 50 at first); a chapter, or "继续播放", opens the full player
// and starts the book there.
//
// Owned by its QML page: asynchronous steps hold a QPointer.

#include "core/providers/provider_container.h"
#include "features/audiobooks/domain/audiobook.h"
#include "library/application/tracks_async_value.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace moravine {

class AudiobookBookPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bookId READ bookId WRITE setBookId NOTIFY bookIdChanged)
    // The page: the player's work starts once its window drew the next frame.
    Q_PROPERTY(QQuickItem *view MEMBER _view NOTIFY viewChanged)
    // "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString authorLine READ authorLine NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(QString coverKey READ coverKey NOTIFY changed)
    Q_PROPERTY(int chapterCount READ chapterCount NOTIFY changed)
    Q_PROPERTY(int pageSize READ pageSize NOTIFY changed)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY changed)
    Q_PROPERTY(int pages READ pages NOTIFY changed)
    Q_PROPERTY(bool canPreviousPage READ canPreviousPage NOTIFY changed)
    Q_PROPERTY(bool canNextPage READ canNextPage NOTIFY changed)
    Q_PROPERTY(QVariantList pageChapters READ pageChapters NOTIFY changed)

public:
    explicit AudiobookBookPageModel(QObject *parent = nullptr);
    ~AudiobookBookPageModel() override;

    QString bookId() const { return _bookId; }
    void setBookId(const QString &id);

    QString status() const;
    QString title() const;
    QString authorLine() const;
    QString description() const;
    QString coverUrl() const;
    QString coverKey() const;
    int chapterCount() const;
    int pageSize() const { return _pageSize; }
    int pageIndex() const;
    int pages() const;
    bool canPreviousPage() const { return pageIndex() >= 1; }
    bool canNextPage() const { return pageIndex() < pages() - 1; }
    QVariantList pageChapters() const;
    const std::optional<AudiobookDetail> &detail() const { return _shown; }

    Q_INVOKABLE void retry();
    // 20, 50 or 100 (anything else: 50); back to the first page.
    Q_INVOKABLE void setPageSize(int size);
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    // Opens the full player and plays that chapter (index in the book) from its start.
    Q_INVOKABLE void playChapter(int index);
    // Opens the full player and resumes where the server's progress says.
    Q_INVOKABLE void resume();

Q_SIGNALS:
    void bookIdChanged();
    void viewChanged();
    void changed();

private:
    void attach();
    void onSettled();
    static QCoro::Task<void> _resume(QPointer<AudiobookBookPageModel> self, AudiobookDetail detail);

    QString _bookId;
    int _pageIndex = 0;
    int _pageSize = 50;
    std::shared_ptr<TracksAsyncValue<AudiobookDetail>> _holder;
    QMetaObject::Connection _connection;
    std::optional<AudiobookDetail> _shown;
    bool _failed = false;
    QPointer<QQuickItem> _view;
};

}  // namespace moravine
