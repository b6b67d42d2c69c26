// The browse pages' common part: the association's documents newest first, 20 rows a request
// as the list nears its end, a search over titles and uploader names applied to each fetched
// page 500 ms after the last keystroke, a refresh button and pull-to-refresh, and the body
// states (loading, error with "Retry", list, empty). A first-page load makes every older load's
// late result stale, so it is dropped.
#pragma once

#include "features/documents/pages/document_list_page.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kelmar::documents {

struct PagedPageSetup {
    QString objectName;
    QString title;
    bool activeOnly = true;     // false: inactive rows too
    bool billingLoading = true; // the billing loading panel, else a spinner
    QString emptyTitle;
    QString emptyText;
    DocumentListCache *cache = nullptr; // none: nothing remembered
};

class PagedDocumentsPage : public DocumentListPage {
    Q_OBJECT
public:
    // How long the search waits after the last keystroke (on the platform clock).
    static constexpr std::chrono::milliseconds searchDebounce{500};

    const QString &appliedSearch() const { return m_appliedSearch; }

    QCoro::Task<> _loadDocuments(bool refresh, bool silent = false) override;
    QCoro::Task<> _refreshDocuments();
    void _onSearchChanged(const QString &text);

protected:
    PagedDocumentsPage(PagedPageSetup setup, QWidget *parent);

    // A remembered list stands for the unsearched rows only.
    bool showsRememberedRows() const override { return m_appliedSearch.isEmpty(); }
    void rowsRemembered() override { m_fetched = int(m_rows.size()); }

    void _onScroll();

    PagedPageSetup m_setup;
    QString m_appliedSearch;
    quint64 m_searchSequence = 0;
    int m_fetched = 0;

private:
    QWidget *m_clear = nullptr;
};

} // namespace kelmar::documents
