// The managers' full list of the association's documents, inactive ones and everyone's uploads
// included, searched and paged like the browsing page but without caches. Rows the signed-in
// user uploaded offer "Edit" (the edit page) and "Delete" (the row first, then its file).
//
// Object names: "UploadHistoryPage", per row "historyEdit" and "historyDelete"; the delete
// confirmation "deleteDocumentDialog" with "deleteDocumentCancel" and "deleteDocumentConfirm".
#pragma once

#include "features/documents/pages/paged_documents_page.h"

namespace kelmar::documents {

class UploadHistoryPage final : public PagedDocumentsPage {
    Q_OBJECT
public:
    explicit UploadHistoryPage(QWidget *parent = nullptr);

    const QString &userId() const { return m_userId; }

    QCoro::Task<> _loadCurrentUser();
    QCoro::Task<> _deleteDocument(QJsonObject row);
    QCoro::Task<> _showEditDialog(QJsonObject row);

protected:
    QWidget *buildRow(const QJsonObject &row) override;

private:
    QString m_userId;
};

} // namespace kelmar::documents
