/*
 * Shows an association's documents as a paged list and starts a download when a row is tapped. The
 * base class is set up with the page's texts and a pointer to one process-wide cache, and calls
 * back into buildRow for the look of each row. A tap runs the download coroutine, which hands the
 * row to the base class.
 */
#include "features/documents/pages/all_documents_page.h"

#include "core/platform/clock.h"
#include "features/documents/models/document_rules.h"
#include "features/documents/widgets/documents_ui.h"

namespace kelmar::documents {

namespace {

DocumentListCache &caches() {
    static DocumentListCache c;
    return c;
}

} // namespace

void clearAllDocumentsPageCache() {
    // Assigns into the existing object, so the pointer that open pages hold stays valid.
    caches() = DocumentListCache();
}

AllDocumentsPage::AllDocumentsPage(QWidget *parent)
    : PagedDocumentsPage({QStringLiteral("AllDocumentsPage"), QStringLiteral("All Documents"), true,
                          true, QStringLiteral("No documents available"),
                          QStringLiteral("Documents will appear here once uploaded"), &caches()},
                         parent) {
    // Called here and not in the base constructor, where virtual calls would not yet reach this
    // class's buildRow.
    startFromCache();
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
        {QStringLiteral("cloud_download"), downloadsText(row),
         QStringLiteral("documentRowDownloads")},
        {QStringLiteral("schedule"),
         document_rules::formatDate(stringValue(row, "created_at"), platform::clock().now()),
         QStringLiteral("documentRowTime")},
    };
    look.pills = {DocumentService::formatFileSize(intValue(row, "file_size")),
                  document_rules::documentTypeLabel(type)};
    // The row is captured by copy, because the tap comes long after the reference passed in may
    // have ended.
    return documentItem(look, [this, row] { _downloadDocument(row); });
}

// Takes the row by value so that the coroutine keeps its own copy while suspended, even if the
// tapped item is gone by then.
QCoro::Task<> AllDocumentsPage::_downloadDocument(QJsonObject row) {
    auto download = downloadThenRecount(row, DownloadLook{});
    co_await download;
}

} // namespace kelmar::documents
