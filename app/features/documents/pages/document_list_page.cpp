/*
 * Runs the part of a documents list that does not depend on how rows are fetched. Control goes
 * from startFromCache to _loadAssociationId and on to the virtual _loadDocuments, which fills
 * m_rows and m_hasMore; sync() then pushes that state to the widgets. m_list and m_body must exist
 * before the first sync(), because it uses them without a check.
 */
#include "features/documents/pages/document_list_page.h"

#include "core/services/service_support.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QPointer>

namespace kelmar::documents {

DocumentListPage::DocumentListPage(DocumentListCache *cache, QWidget *parent)
    : QWidget(parent)
    , m_cache(cache) {}

bool DocumentListPage::showRemembered(const QString &association) {
    if (!m_cache || !m_cache->documentsByAssociation.contains(association))
        return false;
    m_rows = m_cache->documentsByAssociation.value(association);
    // A missing flag counts as more to come, so the next scroll asks the backend instead of ending
    // the list early.
    m_hasMore = m_cache->hasMoreByAssociation.value(association, true);
    // The hook runs before sync() so that a subclass's own counters, such as m_fetched in
    // PagedDocumentsPage, match the restored rows by the time the list can ask for more.
    rowsRemembered();
    m_isLoading = false;
    m_error.reset();
    sync();
    return true;
}

void DocumentListPage::startFromCache() {
    const std::optional<QString> user = service_support::signedInUserId(nullptr);
    const QString cached = user && m_cache ? m_cache->associationByUserId.value(*user) : QString();
    if (!cached.isEmpty() && m_cache->documentsByAssociation.contains(cached)) {
        m_associationId = cached;
        showRemembered(cached);
        // The remembered association may be out of date, so it is looked up again quietly; a
        // failed lookup is then only printed and the rows stay on screen.
        _loadAssociationId(true);
    } else {
        sync();
        _loadAssociationId();
    }
}

void DocumentListPage::rememberRows() {
    if (!m_cache)
        return;
    m_cache->documentsByAssociation.insert(m_associationId, m_rows);
    m_cache->hasMoreByAssociation.insert(m_associationId, m_hasMore);
}

QCoro::Task<> DocumentListPage::_loadAssociationId(bool silent) {
    // The page may be destroyed during a co_await; self then turns null and is tested before
    // members are used again.
    QPointer<DocumentListPage> self(this);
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
        if (m_cache)
            m_cache->associationByUserId.insert(*user, association);
        m_associationId = association;
        // A hit makes the reload quiet even when the lookup was not, since there are already rows
        // to look at.
        if (showsRememberedRows() && showRemembered(association)) {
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

QCoro::Task<> DocumentListPage::_loadMoreDocuments() {
    if (m_isLoadingMore || m_isLoading || !m_hasMore)
        co_return;
    // Set before the first suspension, so a second request during the load is turned away; the
    // _loadDocuments implementations clear it.
    m_isLoadingMore = true;
    m_list->setLoadingMore(true);
    co_await _loadDocuments(false);
}

QCoro::Task<> DocumentListPage::downloadThenRecount(QJsonObject row, DownloadLook look) {
    QPointer<DocumentListPage> self(this);
    const QString id = row.value(QStringLiteral("id")).toString();
    auto flow = runDownloadFlow(this, m_service, row, look, {});
    const bool downloaded = co_await flow;
    if (!self || !downloaded || id.isEmpty())
        co_return;
    auto read = m_service.downloadsCount(id);
    const std::optional<qint64> count = co_await read;
    if (!self || !count)
        co_return;
    // The rows may have been replaced while the two tasks ran, so the row is looked up by id and
    // not by an index taken earlier.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QJsonObject shown = m_rows.at(i).toObject();
        if (shown.value(QStringLiteral("id")).toString() != id)
            continue;
        shown.insert(QStringLiteral("downloads_count"), double(*count));
        // at() returns a copy, so the changed object has to be put back.
        m_rows.replace(i, shown);
        rememberRows();
        sync();
        break;
    }
}

void DocumentListPage::sync() {
    m_list->setLoadingMore(m_isLoadingMore);
    m_body->show(
        m_isLoading, m_error, m_rows, [this](const QJsonObject &row) { return buildRow(row); },
        [this] { _loadDocuments(true); });
}

} // namespace kelmar::documents
