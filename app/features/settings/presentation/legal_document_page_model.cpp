/*
 * Loads one legal document on a worker thread and hands it to QML as a status, an error text and a
 * list of blocks. A new kind goes through retry(), which resets the page to "loading" and starts
 * _load. Each load takes the next generation number, and its result is published only while that
 * number is current and the page still exists.
 */
#include "features/settings/presentation/legal_document_page_model.h"

#include "l10n/app_localizations.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>

namespace moravine {

namespace {
QString &assetRoot() {
    static QString root = QStringLiteral(":/qt/qml/Moravine/");
    return root;
}
}  // namespace

// Call this before constructing a page: the constructor is where the loader is given the root.
void LegalDocumentPageModel::setAssetRootForTesting(const QString &root) { assetRoot() = root; }

LegalDocumentPageModel::LegalDocumentPageModel(QObject *parent)
    : QObject(parent), _loader(std::make_shared<LegalDocumentLoader>(assetRoot())) {}

LegalDocumentPageModel::~LegalDocumentPageModel() = default;

QString LegalDocumentPageModel::kind() const {
    if (!_kind) return {};
    return *_kind == LegalDocKind::userNotice ? QStringLiteral("userNotice") : QStringLiteral("privacyPolicy");
}

void LegalDocumentPageModel::setKind(const QString &kind) {
    const std::optional<LegalDocKind> value = legalDocKindFromName(kind);
    // Setting the same kind again starts no second load.
    if (value == _kind) return;
    _kind = value;
    retry();
}

QString LegalDocumentPageModel::title() const {
    if (!_kind) return {};
    return AppLocalizations::of().text(*_kind == LegalDocKind::userNotice ? QStringLiteral("legal.userNotice")
                                                                          : QStringLiteral("legal.privacyPolicy"));
}

QVariantList LegalDocumentPageModel::blocks() const {
    QVariantList list;
    for (const LegalBlock &block : _document.blocks) list.append(block.toVariant());
    return list;
}

void LegalDocumentPageModel::retry() {
    _status = QStringLiteral("loading");
    _errorText.clear();
    emit changed();
    // Without a kind there is nothing to load and the status stays "loading".
    if (_kind) _load(QPointer<LegalDocumentPageModel>(this));
}

QCoro::Task<void> LegalDocumentPageModel::_load(QPointer<LegalDocumentPageModel> self) {
    // Runs inside retry() up to the first co_await, so self needs no check yet. The worker gets
    // the loader and kind, not the page.
    const int generation = ++self->_generation;
    const auto loader = self->_loader;
    const LegalDocKind kind = *self->_kind;
    // The loader is only ever used by one load at a time: each page waits
    // for its own, and a retry starts after the failure was shown.
    QFuture<std::pair<LegalDocument, QString>> work = QtConcurrent::run([loader, kind] {
        // A failure crosses the thread as text; an empty text means success.
        try {
            return std::pair<LegalDocument, QString>(loader->load(kind), QString());
        } catch (const std::exception &e) {
            return std::pair<LegalDocument, QString>(LegalDocument(), QString::fromUtf8(e.what()));
        }
    });
    const auto [document, error] = co_await std::move(work);
    // If the kind changes during load 1, the generation becomes 2 and the result of load 1 is
    // dropped here.
    if (!self || generation != self->_generation) co_return;
    if (error.isEmpty()) {
        self->_document = document;
        self->_status = QStringLiteral("data");
    } else {
        self->_errorText = AppLocalizations::of().text(QStringLiteral("legal.loadFailed")) + error;
        self->_status = QStringLiteral("error");
    }
    emit self->changed();
}

}  // namespace moravine
