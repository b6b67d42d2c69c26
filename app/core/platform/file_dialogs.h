// The system's open and save dialogs, awaited without blocking the UI thread.
#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;

namespace kelmar::platform {

struct OpenFileRequest {
    QString title;
    QString directory;
    // Qt name filters, e.g. "CSV files (*.csv)".
    QStringList nameFilters;
    bool multiple = false;
};

struct SaveFileRequest {
    QString title;
    QString directory;
    QString suggestedName;
    QStringList nameFilters;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen files; empty when the dialog was cancelled.
    virtual QCoro::Task<QStringList> openFiles(OpenFileRequest request) = 0;
    // The chosen path; empty when the dialog was cancelled.
    virtual QCoro::Task<QString> saveFile(SaveFileRequest request) = 0;
    // The chosen folder; empty when the dialog was cancelled.
    virtual QCoro::Task<QString> pickDirectory(QString title) = 0;
};

// QFileDialog shown window-modal over `parent` (or the active window) and awaited.
class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget *parent = nullptr);
    QCoro::Task<QStringList> openFiles(OpenFileRequest request) override;
    QCoro::Task<QString> saveFile(SaveFileRequest request) override;
    QCoro::Task<QString> pickDirectory(QString title) override;

private:
    QWidget *m_parent;
};

FileDialogs &fileDialogs();
std::unique_ptr<FileDialogs> replaceFileDialogs(std::unique_ptr<FileDialogs> next);

} // namespace kelmar::platform
