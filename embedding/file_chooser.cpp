/*
 * Keeps one process-wide chooser in a function-local static, built empty on first use and replaced
 * whole by the setter.
 */
#include "embedding/file_chooser.h"

namespace moravine {

namespace {

FileChooser &installed() {
    static FileChooser chooser;
    return chooser;
}

}  // namespace

void setFileChooserFallback(FileChooser chooser) { installed() = std::move(chooser); }

const FileChooser &fileChooserFallback() { return installed(); }

}  // namespace moravine
