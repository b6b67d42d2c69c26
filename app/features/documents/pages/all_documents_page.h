// The library's browsing page for every user of an association: active documents, newest
// first, searched and paged, each downloaded on a tap. Process-wide caches (association by
// user, the unsearched rows and has-more flag by association) let a second opening show the
// last list at once and refresh it quietly; clearAllDocumentsPageCache empties them.
#pragma once

#include "features/documents/pages/paged_documents_page.h"

namespace kelmar::documents {

void clearAllDocumentsPageCache();

class AllDocumentsPage final : public PagedDocumentsPage {
    Q_OBJECT
public:
    explicit AllDocumentsPage(QWidget *parent = nullptr);

    QCoro::Task<> _downloadDocument(QJsonObject row);

protected:
    QWidget *buildRow(const QJsonObject &row) override;
};

} // namespace kelmar::documents
