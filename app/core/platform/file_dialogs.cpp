#include "core/platform/file_dialogs.h"

#include "core/platform/seam_slot.h"

#include <qcoro/qcorosignal.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

namespace kelmar::platform {

namespace {

// Most of the window it opens over (within 1000 x 680 pixels), so that the file list shows its
// names, sizes and dates whole; the name column takes what the others leave.
void sizeForWindow(QFileDialog *dialog) {
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QSize room = window ? window->size() : QSize(1280, 800);
    dialog->resize(qBound(480, room.width() * 4 / 5, 1000),
                   qBound(360, room.height() * 4 / 5, 680));
    for (QTreeView *list : dialog->findChildren<QTreeView *>()) {
        QHeaderView *header = list->header();
        if (header->count() > 1) {
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
}

// Runs the dialog window-modal and waits for it without a nested event loop.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    sizeForWindow(dialog);
    // Its own ground in the theme's window colour: the app's style sheet leaves a dialog's
    // background to the platform, and the page under it would show through.
    dialog->setAutoFillBackground(true);
    dialog->open();
    auto signalTask = qCoro(dialog, &QFileDialog::finished);
    const auto result = co_await signalTask;
    if (!guard)
        co_return QStringList{};
    QStringList files;
    if (result == QDialog::Accepted)
        files = dialog->selectedFiles();
    dialog->deleteLater();
    co_return files;
}

QWidget *parentFor(QWidget *preferred) {
    return preferred ? preferred : QApplication::activeWindow();
}

} // namespace

QtFileDialogs::QtFileDialogs(QWidget *parent)
    : m_parent(parent) {}

QCoro::Task<QStringList> QtFileDialogs::openFiles(OpenFileRequest request) {
    auto *dialog = new QFileDialog(parentFor(m_parent), request.title, request.directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    auto run = runDialog(dialog);
    const QStringList files = co_await run;
    co_return files;
}

QCoro::Task<QString> QtFileDialogs::saveFile(SaveFileRequest request) {
    auto *dialog = new QFileDialog(parentFor(m_parent), request.title, request.directory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    auto run = runDialog(dialog);
    const QStringList files = co_await run;
    co_return files.value(0);
}

QCoro::Task<QString> QtFileDialogs::pickDirectory(QString title) {
    auto *dialog = new QFileDialog(parentFor(m_parent), title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    auto run = runDialog(dialog);
    const QStringList files = co_await run;
    co_return files.value(0);
}

namespace {
detail::SeamSlot<FileDialogs, QtFileDialogs> &slot() {
    static detail::SeamSlot<FileDialogs, QtFileDialogs> s;
    return s;
}
} // namespace

FileDialogs &fileDialogs() {
    return slot().get();
}

std::unique_ptr<FileDialogs> replaceFileDialogs(std::unique_ptr<FileDialogs> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
