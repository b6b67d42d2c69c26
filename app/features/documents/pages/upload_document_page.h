// The managers' upload screen: a type, a title, an optional description and one file (at most
// 50 MiB) are stored in the documents bucket under the association's folder, then the row is
// inserted; the association's most recent uploads stand beside the form, with the road to the
// upload history. The file goes to the backend streamed from disk.
//
// Object names: "uploadTypeTile", "uploadTitle", "uploadDescription", "uploadFileArea",
// "uploadFileName", "uploadFileSize", "uploadSubmit", "uploadingState", "uploadHistoryPanel"
// with "uploadHistoryRefresh", "uploadHistoryEmpty", "uploadHistoryRow",
// "manageAllDocuments"; dialogs "uploadErrorDialog" and "uploadSuccessDialog" with
// "uploadDialogTitle", "uploadDialogMessage" and "uploadDialogButton".
#pragma once

#include "features/documents/models/document_rules.h"
#include "features/documents/widgets/documents_ui.h"

#include <QJsonArray>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace kelmar::documents {

class UploadDocumentPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 1200;
    static constexpr int recentShown = 6;
    static constexpr int recentLoaded = 20;

    explicit UploadDocumentPage(QWidget *parent = nullptr);

    const QJsonArray &uploadHistory() const { return m_history; }
    const DocumentType &selectedType() const { return m_type; }
    const QString &chosenFileName() const { return m_file.name; }
    qint64 chosenFileSize() const { return m_file.size; }
    bool isUploading() const { return m_isUploading; }
    bool isLoadingHistory() const { return m_isLoadingHistory; }
    const std::optional<QString> &associationId() const { return m_associationId; }

    QCoro::Task<> _loadCurrentUser();
    QCoro::Task<> _loadUploadHistory();
    QCoro::Task<> _showDocumentTypeBottomSheet();
    QCoro::Task<> _pickFile();
    QCoro::Task<> _uploadDocument();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _showSuccessDialog(const QString &fileName);
    void _showErrorDialog(const QString &title, const QString &message);
    void sync();
    void syncHistory();
    QWidget *historyRow(const QJsonObject &row) const;

    DocumentType m_type;
    ChosenFile m_file; // its path empty: none chosen
    std::optional<QString> m_userId;
    std::optional<QString> m_associationId;
    bool m_isUploading = false;
    // Loading from the start: the history is unknown until the signed-in user's association is
    // read, and "No documents uploaded yet" must not show before it is.
    bool m_isLoadingHistory = true;
    QJsonArray m_history;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_uploading = nullptr;
    QWidget *m_formView = nullptr;
    QBoxLayout *m_columns = nullptr;
    QWidget *m_formHeader = nullptr;
    QPushButton *m_typeTile = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_fileArea = nullptr;
    QPushButton *m_submit = nullptr;
    QVBoxLayout *m_historyBody = nullptr;
};

} // namespace kelmar::documents
