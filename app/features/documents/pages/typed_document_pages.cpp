/*
 * Drives list pages that differ only in a TypedPageFamily: its document types, texts, colour,
 * icons and fallbacks. A page opens on the cache kept under its family's object name, and
 * _loadDocuments then reads the family's whole list, sorts it and cuts out the next slice.
 * Scrolling repeats that read with a later start, so slices join up only while the order stays the
 * same between reads. Rows are built from the family's look, and a click on one leads through
 * downloadThenRecount back to the row's count.
 */
#include "features/documents/pages/typed_document_pages.h"

#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/documents/models/document_rules.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace kelmar::documents {

namespace {

// One set of caches per page class, keyed by the class's object name; a page keeps its set's
// address, which a map's later entries leave in place.
DocumentListCache &cachesOf(const QString &page) {
    // operator[] creates an empty cache on the first use of a name, so two families with the same
    // object name would also share their rows.
    static std::map<QString, DocumentListCache> all;
    return all[page];
}

// Built on the first call and returned by reference from then on. The values are positional, so
// they have to follow the order that TypedPageFamily expects.
const TypedPageFamily &minutesFamily() {
    static const TypedPageFamily f{QStringLiteral("MeetingMinutesPage"),
                                   {QStringLiteral("meeting_minutes")},
                                   QStringLiteral("Meeting Minutes"),
                                   QColor(0xF5, 0x9E, 0x0B),
                                   QStringLiteral("description"),
                                   QStringLiteral("description"),
                                   QStringLiteral("No meeting minutes"),
                                   QStringLiteral("Meeting minutes will appear here once uploaded"),
                                   QStringLiteral("Failed to load meeting minutes"),
                                   QStringLiteral("Error loading meeting minutes: "),
                                   QStringLiteral("Unknown"),
                                   QStringLiteral("Untitled"),
                                   QStringLiteral("document")};
    return f;
}

// This family also has its own fallbacks: Association Admin is passed for a missing uploader,
// where the other two pass Unknown.
const TypedPageFamily &handbookFamily() {
    static const TypedPageFamily f{QStringLiteral("MembershipHandbookPage"),
                                   {QStringLiteral("membership_handbook")},
                                   QStringLiteral("Membership Handbooks"),
                                   QColor(0x10, 0xB9, 0x81),
                                   QStringLiteral("menu_book"),
                                   QStringLiteral("menu_book"),
                                   QStringLiteral("No handbooks available"),
                                   QStringLiteral("Handbooks will appear here once uploaded"),
                                   QStringLiteral("Failed to load handbooks"),
                                   QStringLiteral("Error loading membership handbooks: "),
                                   QStringLiteral("Association Admin"),
                                   QStringLiteral("Handbook"),
                                   QStringLiteral("handbook.pdf")};
    return f;
}

// No colour is given, which makes buildRow take both colour and icon from each row's own type; the
// empty icon is therefore not used for rows.
const TypedPageFamily &otherFamily() {
    static const TypedPageFamily f{QStringLiteral("OtherDocumentsPage"),
                                   document_rules::otherDocumentTypes(),
                                   QStringLiteral("Other Documents"),
                                   std::nullopt,
                                   {},
                                   QStringLiteral("folder_open"),
                                   QStringLiteral("No other documents"),
                                   QStringLiteral("Documents will appear here once uploaded"),
                                   QStringLiteral("Failed to load documents"),
                                   QStringLiteral("Error loading documents: "),
                                   QStringLiteral("Unknown"),
                                   QStringLiteral("Untitled"),
                                   QStringLiteral("document")};
    return f;
}

} // namespace

// The cache is emptied in place and not erased from the map, because an open page still holds its
// address.
void clearMeetingMinutesPageCache() {
    cachesOf(minutesFamily().objectName) = DocumentListCache();
}
void clearMembershipHandbookPageCache() {
    cachesOf(handbookFamily().objectName) = DocumentListCache();
}
void clearOtherDocumentsPageCache() {
    cachesOf(otherFamily().objectName) = DocumentListCache();
}

// Compares created_at as text, which matches time order as long as the values share one format and
// offset. The sort is stable, so rows with equal times keep the order they were fetched in and do
// not change places between two slices. It works on a QList because QJsonArray iterators yield
// proxy references and not real elements.
void sortNewestFirst(QJsonArray &rows) {
    QList<QJsonValue> list(rows.begin(), rows.end());
    std::stable_sort(list.begin(), list.end(), [](const QJsonValue &a, const QJsonValue &b) {
        return stringValue(a.toObject(), "created_at") > stringValue(b.toObject(), "created_at");
    });
    rows = QJsonArray();
    for (const QJsonValue &v : list)
        rows.append(v);
}

TypedDocumentsPage::TypedDocumentsPage(const TypedPageFamily &family, QWidget *parent)
    : DocumentListPage(&cachesOf(family.objectName), parent)
    , m_family(family) {
    setObjectName(family.objectName);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(membership_ui::appBar(this, family.title, QStringLiteral("documentsBack"),
                                       palette().color(QPalette::WindowText)));
    // This list is given no refresh function, unlike the one in PagedDocumentsPage.
    m_list = new DocumentListView({});
    connect(m_list, &DocumentListView::nearEnd, this, [this] { _loadMoreDocuments(); });
    m_body = new DocumentsBody(new BillingLoadingState,
                               emptyPanel(family.emptyIcon, family.emptyTitle, family.emptyText),
                               m_list);
    v->addWidget(m_body, 1);

    // Has to come last, since it may call sync() at once. Virtual calls made during construction
    // reach this class's buildRow and _loadDocuments, not an override further down.
    startFromCache();
}

QCoro::Task<> TypedDocumentsPage::_loadDocuments(bool firstSlice, bool silent) {
    if (m_associationId.isEmpty()) {
        m_isLoadingMore = false;
        co_return;
    }
    // A new first slice makes older loads stale; a later slice keeps the number and is dropped if
    // a first slice starts while it waits.
    if (firstSlice)
        ++m_generation;
    const quint64 generation = m_generation;
    if (firstSlice && !silent) {
        m_isLoading = true;
        m_error.reset();
        m_hasMore = true;
        sync();
    }
    QPointer<TypedDocumentsPage> self(this);
    // Nothing is filtered out here, so the number of rows shown is also the position of the next
    // slice.
    const int start = firstSlice ? 0 : int(m_rows.size());
    const int end = start + document_rules::pageSize;
    // The association, types and service are copied into the coroutine, so the read does not
    // depend on the page still being there.
    const QString association = m_associationId;
    const QStringList types = m_family.types;
    DocumentService service = m_service;
    try {
        // Every type of the family in one read.
        QJsonArray all = co_await service.fetchDocumentsOfTypes(association, types);
        if (!self || generation != m_generation)
            co_return;
        // Fewer documents than rows already shown, say 35 against a start of 40, means the slices
        // no longer join up. The throw leads to the handler below before m_rows is touched. A
        // start equal to the size is fine and adds nothing.
        if (start > all.size())
            throw std::runtime_error("the list changed since the last slice");
        sortNewestFirst(all);
        const int stop = std::min<int>(end, int(all.size()));
        // The old rows are dropped only now that the read has succeeded, so a quiet reload that
        // fails leaves them on screen.
        if (firstSlice)
            m_rows = QJsonArray();
        for (int i = start; i < stop; ++i)
            m_rows.append(all.at(i));
        // With 45 documents and a pageSize of 20, the ends are 20, 40 and 60, so the third slice
        // stops at 45 and clears the flag. With exactly 40, the second slice already clears it and
        // no empty read follows.
        m_hasMore = end < all.size();
        m_isLoading = false;
        m_isLoadingMore = false;
        rememberRows();
        sync();
    } catch (...) {
        service_support::printFailure(m_family.consolePrefix, std::current_exception());
        if (!self)
            co_return;
        m_isLoadingMore = false;
        // A quiet or overtaken load only prints its failure; the error state would otherwise
        // replace rows that are still good to show.
        if (!silent && generation == m_generation) {
            m_error = m_family.errorText;
            m_isLoading = false;
        }
        sync();
    }
}

QWidget *TypedDocumentsPage::buildRow(const QJsonObject &row) {
    const QString type = stringValue(row, "document_type", QStringLiteral("other"));
    ItemLook look;
    // The family's colour decides for the icon as well: when it is set, both come from the family,
    // else both follow the row's type.
    look.color = m_family.color ? *m_family.color : document_rules::documentTypeColor(type);
    look.icon = m_family.color ? m_family.icon : document_rules::documentTypeIcon(type);
    look.title = stringValue(row, "title", QStringLiteral("Untitled"));
    look.description = stringValue(row, "description");
    // A missing or null time is not a string, so it shows as Unknown and is not passed to the date
    // formatting.
    const QJsonValue created = row.value(QStringLiteral("created_at"));
    look.facts = {
        {QStringLiteral("person"), document_rules::uploaderName(row, m_family.uploaderFallback),
         QStringLiteral("documentRowUploader")},
        {QStringLiteral("download"), intText(row, "downloads_count"),
         QStringLiteral("documentRowDownloads")},
        {QStringLiteral("schedule"),
         created.isString()
             ? document_rules::formatTypedDate(created.toString(), platform::clock().now())
             : QStringLiteral("Unknown"),
         QStringLiteral("documentRowTime")},
    };
    look.pills = {DocumentService::formatFileSize(intValue(row, "file_size"))};
    // The row is captured by value, because the click comes long after the reference passed in has
    // ended.
    return documentItem(look, [this, row] { _downloadDocument(row); });
}

// Takes the row by value, since a coroutine would keep only the reference across its suspensions.
// An unset family colour is passed on unset.
QCoro::Task<> TypedDocumentsPage::_downloadDocument(QJsonObject row) {
    DownloadLook look;
    look.titleFallback = m_family.titleFallback;
    look.fileNameFallback = m_family.fileNameFallback;
    look.uploaderFallback = m_family.uploaderFallback;
    look.color = m_family.color;
    look.icon = m_family.icon;
    auto download = downloadThenRecount(row, look);
    co_await download;
}

// The subclasses choose a family and leave the rest to TypedDocumentsPage. A further one needs an
// object name of its own, and a clear function registered in documents_pages.cpp, or its rows stay
// cached after sign-out.
MeetingMinutesPage::MeetingMinutesPage(QWidget *parent)
    : TypedDocumentsPage(minutesFamily(), parent) {}

MembershipHandbookPage::MembershipHandbookPage(QWidget *parent)
    : TypedDocumentsPage(handbookFamily(), parent) {}

OtherDocumentsPage::OtherDocumentsPage(QWidget *parent)
    : TypedDocumentsPage(otherFamily(), parent) {}

} // namespace kelmar::documents
