// The confirmation every documents page and card shows before a download: the document's type
// look, title, file name with its file-type pill, size, uploader and downloads count. A bottom
// sheet below 600 logical pixels of width, else a dialog 500 wide.
//
// Object names: "downloadConfirmation" (content), "downloadConfirmCancel",
// "downloadConfirmDownload", "downloadConfirmPill".
#pragma once

#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kelmar::documents {

class DownloadConfirmationDialog {
public:
    static constexpr int narrowWidth = 600;
    static constexpr int dialogWidth = 500;

    DownloadConfirmationDialog() = delete;

    // True only when "Download" was pressed.
    static QCoro::Task<bool> show(QWidget *context, QColor typeColor, QString typeIcon,
                                  int downloadsCount, QString fileName, QString fileSizeText,
                                  QString title, QString uploaderName);

private:
    static QWidget *_buildHeader(const QColor &typeColor, const QString &typeIcon);
    static QWidget *_buildDocumentInfo(const QColor &typeColor, const QString &typeIcon,
                                       int downloadsCount, const QString &fileName,
                                       const QString &fileSizeText, const QString &title,
                                       const QString &uploaderName);
    static QWidget *_buildWarningNote();
    static QWidget *_buildActionButtons(QWidget *content);
};

} // namespace kelmar::documents
