#include "core/platform/file_dialogs.h"

#include "core/platform/seam_slot.h"

#include <qcoro/qcorosignal.h>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace kelmar::platform {

namespace {

// Runs the dialog window-modal and waits for it without a nested event loop.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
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
    co_return co_await runDialog(dialog);
}

QCoro::Task<QString> QtFileDialogs::saveFile(SaveFileRequest request) {
    auto *dialog = new QFileDialog(parentFor(m_parent), request.title, request.directory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.suggestedName.isEmpty())
        dialog->selectFile(request.suggestedName);
    const QStringList files = co_await runDialog(dialog);
    co_return files.value(0);
}

QCoro::Task<QString> QtFileDialogs::pickDirectory(QString title) {
    auto *dialog = new QFileDialog(parentFor(m_parent), title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    const QStringList files = co_await runDialog(dialog);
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
