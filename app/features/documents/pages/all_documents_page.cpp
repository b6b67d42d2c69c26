#include "features/documents/pages/all_documents_page.h"

#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "features/documents/models/document_rules.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHash>

namespace kelmar::documents {

namespace {

struct Caches {
    QHash<QString, QString> associationByUserId;
    QHash<QString, QJsonArray> documentsByAssociation;
    QHash<QString, bool> hasMoreByAssociation;
};

Caches &caches() {
    static Caches c;
    return c;
}

} // namespace

void clearAllDocumentsPageCache() {
    caches() = Caches();
}

AllDocumentsPage::AllDocumentsPage(QWidget *parent)
    : PagedDocumentsPage({QStringLiteral("AllDocumentsPage"), QStringLiteral("All Documents"), true,
                          true, QStringLiteral("No documents available"),
                          QStringLiteral("Documents will appear here once uploaded")},
                         parent) {
    const std::optional<QString> user = service_support::signedInUserId(nullptr);
    const QString cachedAssociation = user ? caches().associationByUserId.value(*user) : QString();
    if (!cachedAssociation.isEmpty() &&
        caches().documentsByAssociation.contains(cachedAssociation)) {
        m_associationId = cachedAssociation;
        m_rows = caches().documentsByAssociation.value(cachedAssociation);
        m_fetched = int(m_rows.size());
        m_hasMore = caches().hasMoreByAssociation.value(cachedAssociation, true);
        m_isLoading = false;
        m_error.reset();
        sync();
        _loadAssociationId(true);
    } else {
        sync();
        _loadAssociationId();
    }
}

QCoro::Task<> AllDocumentsPage::_loadAssociationId(bool silent) {
    QPointer<AllDocumentsPage> self(this);
    const std::optional<QString> user = service_support::signedInUserId(nullptr);
    if (!user) {
        if (!silent) {
            m_isLoading = false;
            sync();
        }
        co_return;
    }
    try {
        auto ownUserRowTask = membership_ui::ownUserRow(QStringLiteral("association_id"));
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        if (!self)
            co_return;
        const QString association = row ? stringValue(*row, "association_id") : QString();
        if (association.isEmpty()) {
            // No users row, or one without an association: nothing to list.
            if (!silent) {
                m_isLoading = false;
                sync();
            }
            co_return;
        }
        caches().associationByUserId.insert(*user, association);
        m_associationId = association;
        if (m_appliedSearch.isEmpty() && caches().documentsByAssociation.contains(association)) {
            m_rows = caches().documentsByAssociation.value(association);
            m_fetched = int(m_rows.size());
            m_hasMore = caches().hasMoreByAssociation.value(association, true);
            m_isLoading = false;
            m_error.reset();
            sync();
            co_await _loadDocuments(true, true);
            co_return;
        }
        co_await _loadDocuments(true, silent);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading association: "),
                                      std::current_exception());
        if (self && !silent) {
            m_error = QStringLiteral("Failed to load association data");
            m_isLoading = false;
            sync();
        }
    }
}

void AllDocumentsPage::afterLoad() {
    caches().documentsByAssociation.insert(m_associationId, m_rows);
    caches().hasMoreByAssociation.insert(m_associationId, m_hasMore);
}

QWidget *AllDocumentsPage::buildRow(const QJsonObject &row) {
    const QString type = stringValue(row, "document_type", QStringLiteral("other"));
    ItemLook look;
    look.color = document_rules::documentTypeColor(type);
    look.icon = document_rules::documentTypeIcon(type);
    look.title = stringValue(row, "title", QStringLiteral("Untitled"));
    look.description = stringValue(row, "description");
    look.facts = {
        {QStringLiteral("person"),
         document_rules::uploaderName(row, QStringLiteral("Unknown User")),
         QStringLiteral("documentRowUploader")},
        {QStringLiteral("cloud_download"),
         intText(row, "downloads_count") + QStringLiteral(" downloads"),
         QStringLiteral("documentRowDownloads")},
        {QStringLiteral("schedule"),
         document_rules::formatDate(stringValue(row, "created_at"), platform::clock().now()),
         QStringLiteral("documentRowTime")},
    };
    look.pills = {DocumentService::formatFileSize(intValue(row, "file_size")),
                  document_rules::documentTypeLabel(type)};
    return documentItem(look, [this, row] { _downloadDocument(row); });
}

QCoro::Task<> AllDocumentsPage::_downloadDocument(QJsonObject row) {
    auto runDownloadFlowTask = runDownloadFlow(this, m_service, row, DownloadLook{}, {});
    co_await runDownloadFlowTask;
}

} // namespace kelmar::documents
