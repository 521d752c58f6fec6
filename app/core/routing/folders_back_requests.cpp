/*
 * Passes back requests through one shared object: setters and requests change its state and emit,
 * and each FoldersBackView relays the state changes as its own signals.
 */
#include "core/routing/folders_back_requests.h"

namespace moravine {

FoldersBackRequests &FoldersBackRequests::instance() {
    // Allocated once and never deleted, so it stays valid for users torn down late at exit.
    static FoldersBackRequests *const requests = new FoldersBackRequests();
    return *requests;
}

void FoldersBackRequests::setCanHandleBack(bool value) {
    if (value == _canHandleBack) return;
    _canHandleBack = value;
    emit canHandleBackChanged();
}

void FoldersBackRequests::requestBack() {
    ++_requests;
    emit requestsChanged();
}

void FoldersBackRequests::requestRoot() { emit rootRequested(); }

FoldersBackView::FoldersBackView(QObject *parent) : QObject(parent) {
    connect(&FoldersBackRequests::instance(), &FoldersBackRequests::canHandleBackChanged, this,
            &FoldersBackView::canHandleBackChanged);
    connect(&FoldersBackRequests::instance(), &FoldersBackRequests::requestsChanged, this,
            &FoldersBackView::requestsChanged);
}

}  // namespace moravine
