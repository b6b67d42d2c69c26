/*
 * Loads an association's documents in ranges from the backend and filters each range on the
 * client. Typing, refreshing and scrolling all end in _loadDocuments, which relies on three shared
 * values: m_fetched is the backend offset, m_appliedSearch the text to filter by, and m_generation
 * tells whether a load may still write its result. A load that lands updates the rows and calls
 * sync(), and a thinned result may start the next load by itself.
 */
#include "features/documents/pages/paged_documents_page.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/documents/models/document_rules.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::documents {

namespace {

// The lower-cased title or uploader name contains the lower-cased search text.
bool matches(const QJsonObject &row, const QString &needle) {
    // The needle has to arrive lower-cased, as only the row's text is converted here.
    if (stringValue(row, "title").toLower().contains(needle))
        return true;
    const QJsonObject u = row.value(QStringLiteral("users")).toObject();
    // Joining both names lets a search run across the space between them; trimming drops that
    // space when one name is missing.
    const QString name = (stringValue(u, "first_name").toLower() + QLatin1Char(' ') +
                          stringValue(u, "last_name").toLower())
                             .trimmed();
    return name.contains(needle);
}

} // namespace

// The base class is initialised before m_setup, so setup.cache is read before setup is moved away.
// No load starts here: buildRow has no implementation at this level, so a subclass has to begin
// the loading from its own constructor or later.
PagedDocumentsPage::PagedDocumentsPage(PagedPageSetup setup, QWidget *parent)
    : DocumentListPage(setup.cache, parent)
    , m_setup(std::move(setup)) {
    setObjectName(m_setup.objectName);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    QWidget *appBar = membership_ui::appBar(this, m_setup.title, QStringLiteral("documentsBack"),
                                            palette().color(QPalette::WindowText));
    bar->addWidget(appBar, 1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("documentsRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(core::MaterialIcons::icon(QStringLiteral("refresh"),
                                               palette().color(QPalette::WindowText)));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { _refreshDocuments(); });
    bar->addWidget(refresh);
    bar->addSpacing(12);
    v->addLayout(bar);
    v->addWidget(searchField(
        this, [this](const QString &t) { _onSearchChanged(t); }, &m_clear));

    QWidget *loading = nullptr;
    if (m_setup.billingLoading) {
        loading = new BillingLoadingState;
    } else {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("documentsLoading"));
        // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedWidth(160);
        loading = new QWidget;
        auto *l = new QVBoxLayout(loading);
        l->addWidget(spinner, 0, Qt::AlignCenter);
    }
    m_list = new DocumentListView([this]() -> QCoro::Task<> { return _refreshDocuments(); });
    connect(m_list, &DocumentListView::nearEnd, this, &PagedDocumentsPage::_onScroll);
    m_body = new DocumentsBody(
        loading, emptyPanel(QStringLiteral("folder_open"), m_setup.emptyTitle, m_setup.emptyText),
        m_list);
    v->addWidget(m_body, 1);
}

void PagedDocumentsPage::_onSearchChanged(const QString &text) {
    // Only the last keystroke's timer applies; closing the page drops it.
    const quint64 sequence = ++m_searchSequence;
    // Each timer carries its own number. With two first keystrokes 200 ms apart, the earlier timer
    // fires with 1 while m_searchSequence is already 2 and returns; the later one applies its
    // text.
    platform::clock().singleShot(searchDebounce, this, [this, sequence, text] {
        if (sequence != m_searchSequence)
            return;
        m_appliedSearch = text;
        m_hasMore = true;
        if (m_clear)
            m_clear->setVisible(!m_appliedSearch.isEmpty());
        _loadDocuments(true);
    });
}

void PagedDocumentsPage::_onScroll() {
    _loadMoreDocuments();
}

QCoro::Task<> PagedDocumentsPage::_refreshDocuments() {
    co_await _loadDocuments(true);
}

QCoro::Task<> PagedDocumentsPage::_loadDocuments(bool refresh, bool silent) {
    // Without an association there is nothing to query. The flag set by _loadMoreDocuments is
    // cleared so that later requests are not turned away.
    if (m_associationId.isEmpty()) {
        m_isLoadingMore = false;
        co_return;
    }
    // Only a first-page load raises the generation. A next-page load takes the current number, so
    // a refresh started during it makes the check after the co_await drop its rows instead of
    // appending them to the new list.
    if (refresh)
        ++m_generation;
    const quint64 generation = m_generation;
    if (refresh && !silent) {
        m_isLoading = true;
        m_error.reset();
        m_hasMore = true;
        sync();
    }
    // The next page starts after the rows fetched so far, which a search may have thinned.
    const int start = refresh ? 0 : m_fetched;
    const QString search = m_appliedSearch;
    QPointer<PagedDocumentsPage> self(this);
    try {
        core::PostgrestQuery query =
            core::BackendClient::instance()
                .from(QStringLiteral("documents"))
                .select(QStringLiteral("id, title, description, document_type, file_name, "
                                       "file_size, file_url, file_extension, downloads_count, "
                                       "created_at, uploaded_by, "
                                       "users!uploaded_by(first_name, last_name)"))
                .eq(QStringLiteral("association_id"), m_associationId);
        if (m_setup.activeOnly)
            query.eq(QStringLiteral("is_active"), true);
        // Both ends of the range are inclusive, hence the - 1: with a pageSize of 20 the first
        // request covers 0 to 19 and the next one 20 to 39.
        query.order(QStringLiteral("created_at"), false, false)
            .range(start, start + document_rules::pageSize - 1);
        const QJsonArray fetched = co_await query.rows();
        if (!self || generation != m_generation)
            co_return;
        QJsonArray kept;
        const QString needle = search.toLower();
        for (const QJsonValue &v : fetched)
            if (search.isEmpty() || matches(v.toObject(), needle))
                kept.append(v);
        // Counts backend rows, whether they matched or not. If 20 come back and the search keeps
        // 3, m_rows holds 3 but the next page starts at 20.
        m_fetched = start + int(fetched.size());
        if (refresh) {
            m_rows = kept;
        } else {
            for (const QJsonValue &v : kept)
                m_rows.append(v);
        }
        // Whether the backend has more follows what it returned, not what the search kept, so
        // older matches stay reachable.
        m_hasMore = fetched.size() == document_rules::pageSize;
        // Both flags have to be down before the _loadMoreDocuments call below, which returns at
        // once while either is set.
        m_isLoading = false;
        m_isLoadingMore = false;
        sync();
        // A thinned list stored here would later be shown as the full one, and rowsRemembered
        // would set m_fetched too low.
        if (search.isEmpty())
            rememberRows();
        // A search can leave too few rows to fill the view, so no scroll would ever ask for
        // more: ask for the next page at once.
        if (!search.isEmpty() && m_hasMore &&
            (m_rows.size() < document_rules::pageSize || m_list->shorterThanView()))
            _loadMoreDocuments();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading documents: "),
                                      std::current_exception());
        // The error is shown only for a load that is not silent and still the latest. A failed
        // next page takes this branch too, because _loadMoreDocuments does not ask for silence.
        if (self && !silent && generation == m_generation) {
            m_error = QStringLiteral("Failed to load documents");
            m_isLoading = false;
            m_isLoadingMore = false;
            sync();
        } else if (self) {
            m_isLoadingMore = false;
        }
    }
}

} // namespace kelmar::documents
