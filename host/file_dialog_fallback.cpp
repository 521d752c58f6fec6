/*
 * Runs a file chooser request through Qt's widget dialog as a coroutine. The request is turned
 * into dialog settings, the dialog is opened without blocking, and the coroutine sleeps until the
 * dialog finishes; the selection then comes back as file URLs. Palette and name filters are worked
 * out by two helpers that touch no dialog, so they can be called on their own. Nothing here runs
 * until the installed function is called with a request.
 */
#include "file_dialog_fallback.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QUrl>

#include <memory>

namespace moravine {

namespace {

// Qt's palette roles by the name the QML palette gives them.
const QHash<QString, QPalette::ColorRole> &roleNames() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // between lookups.
    static const QHash<QString, QPalette::ColorRole> names{
        {QStringLiteral("window"), QPalette::Window},
        {QStringLiteral("windowText"), QPalette::WindowText},
        {QStringLiteral("base"), QPalette::Base},
        {QStringLiteral("alternateBase"), QPalette::AlternateBase},
        {QStringLiteral("text"), QPalette::Text},
        {QStringLiteral("placeholderText"), QPalette::PlaceholderText},
        {QStringLiteral("button"), QPalette::Button},
        {QStringLiteral("buttonText"), QPalette::ButtonText},
        {QStringLiteral("brightText"), QPalette::BrightText},
        {QStringLiteral("highlight"), QPalette::Highlight},
        {QStringLiteral("highlightedText"), QPalette::HighlightedText},
        {QStringLiteral("link"), QPalette::Link},
        {QStringLiteral("linkVisited"), QPalette::LinkVisited},
        {QStringLiteral("toolTipBase"), QPalette::ToolTipBase},
        {QStringLiteral("toolTipText"), QPalette::ToolTipText},
        {QStringLiteral("light"), QPalette::Light},
        {QStringLiteral("midlight"), QPalette::Midlight},
        {QStringLiteral("mid"), QPalette::Mid},
        {QStringLiteral("dark"), QPalette::Dark},
        {QStringLiteral("shadow"), QPalette::Shadow},
    };
    return names;
}

}  // namespace

QPalette dialogPalette(const FileChooserRequest &request) {
    QPalette palette = QApplication::palette();
    const auto put = [&](const PaletteRoles &roles, std::initializer_list<QPalette::ColorGroup> groups) {
        // Widgets draw a see-through fill as the style's own light one:
        // a faded colour is laid over the window's.
        const QColor under = palette.color(QPalette::Active, QPalette::Window);
        for (const auto &[name, argb] : roles) {
            const auto role = roleNames().constFind(name);
            // A role name missing from the table is skipped and the other roles still apply.
            if (role == roleNames().cend()) continue;
            const QColor over = QColor::fromRgba(argb);
            const double a = over.alphaF();
            // Blends each channel by alpha and yields an opaque colour: argb 0x80000000 over a
            // white window has a = 128/255, so each channel becomes 0 * 0.502 + 1 * 0.498, a mid
            // grey.
            const QColor color = a >= 1.0 ? over
                                          : QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                                                             float(over.greenF() * a + under.greenF() * (1 - a)),
                                                             float(over.blueF() * a + under.blueF() * (1 - a)));
            for (const QPalette::ColorGroup group : groups) palette.setColor(group, *role, color);
        }
    };
    // The general roles go into all three groups first, then the disabled ones overwrite the
    // Disabled group alone. In the other order the general roles would wipe them out; a role
    // without a disabled entry keeps its general colour there.
    put(request.palette, {QPalette::Active, QPalette::Inactive, QPalette::Disabled});
    put(request.disabledPalette, {QPalette::Disabled});
    return palette;
}

QStringList dialogNameFilters(const FileChooserRequest &request) {
    QStringList filters;
    for (const FileTypeFilter &type : request.filters) {
        // A type without patterns is dropped, so the result may be shorter than the request's
        // list, or empty.
        if (type.patterns.isEmpty()) continue;
        // Both values go in with one arg() call, so a "%2" inside a label stays as text.
        filters << QStringLiteral("%1 (%2)").arg(type.label, type.patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

// The request is taken by value because the coroutine outlives the call that starts it: its own
// copy stays valid across the suspension.
QCoro::Task<FileChooserAnswer> askQtFileDialog(FileChooserRequest request) {
    // Owned here and deleted on every way out; the dialog is application-modal.
    auto dialog = std::make_unique<QFileDialog>(nullptr, request.title);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!request.palette.isEmpty()) dialog->setPalette(dialogPalette(request));
    dialog->setDirectory(request.folder.isEmpty() ? QDir::homePath() : request.folder);
    // When several flags are set, save wins over directory, and directory over multiple. AnyFile
    // accepts a name that does not exist yet, which saving needs.
    if (request.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
    } else if (request.directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!request.directory) {
        const QStringList filters = dialogNameFilters(request);
        // With no usable type the dialog keeps its default filter.
        if (!filters.isEmpty()) dialog->setNameFilters(filters);
    }
    // After the filters: choosing a filter clears the name field.
    if (request.save && !request.currentName.isEmpty()) dialog->selectFile(request.currentName);
    QFileDialog *shown = dialog.get();
    auto finished = qCoro(shown, &QFileDialog::finished);
    // open() returns at once; the event loop then runs the dialog while the coroutine is suspended
    // below.
    shown->open();
    const int result = co_await std::move(finished);
    FileChooserAnswer answer;
    // A cancelled dialog finishes too, with another result code: chosen is then false and uris
    // stays empty.
    answer.chosen = result == QDialog::Accepted;
    if (answer.chosen)
        for (const QString &file : dialog->selectedFiles()) answer.uris << QUrl::fromLocalFile(file).toString();
    co_return answer;
}

void installFileDialogFallback() { setFileChooserFallback(&askQtFileDialog); }

}  // namespace moravine
