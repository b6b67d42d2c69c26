// The browse pages' common part: the association's documents newest first, 20 rows a request
// as the list nears its end, a search over titles and uploader names applied to each fetched
// page 500 ms after the last keystroke, a refresh button and pull-to-refresh, and the body
// states (loading, error with "Retry", list, empty). A first-page load makes every older load's
// late result stale, so it is dropped.
#pragma once

#include "features/documents/services/document_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kelmar::documents {

class DocumentListView;
class DocumentsBody;

struct PagedPageSetup {
    QString objectName;
    QString title;
    bool activeOnly = true;     // false: inactive rows too
    bool billingLoading = true; // the billing loading panel, else a spinner
    QString emptyTitle;
    QString emptyText;
};

class PagedDocumentsPage : public QWidget {
    Q_OBJECT
public:
    // How long the search waits after the last keystroke (on the platform clock).
    static constexpr std::chrono::milliseconds searchDebounce{500};

    const QJsonArray &rows() const { return m_rows; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &appliedSearch() const { return m_appliedSearch; }
    const QString &associationId() const { return m_associationId; }

    QCoro::Task<> _loadDocuments(bool refresh, bool silent = false);
    QCoro::Task<> _refreshDocuments();
    QCoro::Task<> _loadMoreDocuments();
    void _onSearchChanged(const QString &text);

protected:
    PagedDocumentsPage(PagedPageSetup setup, QWidget *parent);

    virtual QWidget *buildRow(const QJsonObject &row) = 0;
    // After a successful load while the page is open.
    virtual void afterLoad() {}

    void sync();
    void _onScroll();

    PagedPageSetup m_setup;
    DocumentService m_service;
    QJsonArray m_rows;
    bool m_isLoading = true;
    bool m_isLoadingMore = false;
    bool m_hasMore = true;
    QString m_associationId;
    std::optional<QString> m_error;
    QString m_appliedSearch;
    quint64 m_searchSequence = 0;
    int m_fetched = 0;
    quint64 m_generation = 0;

private:
    DocumentsBody *m_body = nullptr;
    DocumentListView *m_list = nullptr;
    QWidget *m_clear = nullptr;
};

} // namespace kelmar::documents
