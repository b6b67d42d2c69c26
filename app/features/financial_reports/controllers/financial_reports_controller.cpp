/*
 * Loads report bundles asynchronously, decides which result may replace the one held, and
 * announces each change of state through changed(). Opening goes through bootstrap, which restores
 * the user's cache entry and then calls load; refresh and updateRange end in load as well. Code
 * that resumes after an await must first check that the controller still exists, and load then
 * checks that its request is still the newest. Bundle, filters and selected member are cached
 * together so that a restored view is consistent.
 */
#include "features/financial_reports/controllers/financial_reports_controller.h"

#include "core/backend/backend_client.h"
#include "features/financial_reports/services/financial_reports_export_service.h"
#include "features/financial_reports/services/financial_reports_service.h"

#include <QHash>
#include <QPointer>

#include <exception>

namespace kelmar::financial_reports {

namespace {

struct CacheEntry {
    FinancialReportsBundle bundle;
    FinancialReportFilters filters;
    std::optional<QString> selectedMemberId;
};

// Outside the cache manager on purpose: an entry outlives sign-out and only its user finds it.
QHash<QString, CacheEntry> &cacheByUser() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}

QCoro::Task<FinancialReportsBundle> loadFromService(FinancialReportFilters filters) {
    // Views built without a backend (offscreen checks) have nothing to load from.
    if (!core::BackendClient::hasInstance())
        throw finance::FinanceException(QStringLiteral("Reports are unavailable right now."));
    const FinancialReportsService service;
    co_return co_await service.getReportingCenterBundle(filters);
}

// An empty id means no backend or no session. bootstrap and load take it as a sign to leave the
// cache alone, so results loaded without a user are not shared under an empty key.
QString sessionUserId() {
    if (!core::BackendClient::hasInstance())
        return {};
    const auto user = core::BackendClient::instance().auth().currentUser();
    return user ? user->id : QString();
}

// Needs a non-null exception pointer, which holds in load because a missing bundle there means the
// catch block ran. The specific types are listed before std::exception so that they supply their
// own message.
QString failureText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FinancialReportsAccessError &e) {
        return QStringLiteral("Bad state: ") + e.message();
    } catch (const finance::FinanceException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Keeps the selection while its member is still listed and otherwise moves to the first one: with
// "m2" selected and a bundle of m1 and m3, the result is m1. A bundle without insights leaves the
// selection as it is, so it can apply again after a later load.
std::optional<QString> selectionAfter(const FinancialReportsBundle &bundle,
                                      const std::optional<QString> &selected) {
    if (bundle.memberInsights.isEmpty())
        return selected;
    for (const MemberFinancialInsight &insight : bundle.memberInsights)
        if (selected && insight.memberId == *selected)
            return selected;
    return bundle.memberInsights.first().memberId;
}

} // namespace

FinancialReportsController::FinancialReportsController(QObject *parent)
    : FinancialReportsController(loadFromService, sessionUserId, parent) {}

FinancialReportsController::FinancialReportsController(Loader loader, UserId userId,
                                                       QObject *parent)
    : QObject(parent)
    , m_loader(std::move(loader))
    , m_userId(std::move(userId))
    , m_filters{FinancialReportDateRange::thisMonth()} {}

void FinancialReportsController::clearCacheForTests() {
    cacheByUser().clear();
}

std::optional<MemberFinancialInsight> FinancialReportsController::selectedMemberInsight() const {
    if (!m_bundle || m_bundle->memberInsights.isEmpty())
        return std::nullopt;
    if (m_selectedMemberId)
        for (const MemberFinancialInsight &insight : m_bundle->memberInsights)
            if (insight.memberId == *m_selectedMemberId)
                return insight;
    // Falls back to the first insight when nothing is selected or the selected member is not
    // listed, without changing the stored selection.
    return m_bundle->memberInsights.first();
}

QCoro::Task<> FinancialReportsController::bootstrap() {
    const QString user = m_userId();
    const auto entry = cacheByUser().constFind(user);
    const bool cached = !user.isEmpty() && entry != cacheByUser().constEnd();
    // Everything is copied out of the entry before changed() is emitted or the load starts,
    // because a later insert into the hash can invalidate the iterator.
    if (cached) {
        m_bundle = entry->bundle;
        ++m_bundleRevision;
        m_filters = entry->filters;
        m_selectedMemberId = entry->selectedMemberId;
        m_error.clear();
        m_isLoading = false;
        emit changed();
    }
    co_await load(cached);
}

QCoro::Task<> FinancialReportsController::load(bool silent) {
    // Numbers this load. If request 1 is still running when updateRange starts request 2, the
    // first finds 1 != 2 on its return and is dropped, leaving the loading flag for request 2 to
    // clear.
    const quint64 request = ++m_requests;
    // A silent load still shows as loading when there is no bundle to display meanwhile.
    if (!silent || !m_bundle) {
        m_isLoading = true;
        emit changed();
    }
    m_error.clear();
    // What is needed after the await is copied into the coroutine's own frame, since the
    // controller may be destroyed while the loader runs.
    const QPointer<FinancialReportsController> self(this);
    const Loader loader = m_loader;
    const FinancialReportFilters filters = m_filters;
    const QString user = m_userId();
    std::optional<FinancialReportsBundle> loaded;
    std::exception_ptr failure;
    try {
        FinancialReportsBundle bundle = co_await loader(filters);
        loaded = std::move(bundle);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // The owner is gone: its result still serves the next opening.
        if (loaded && !user.isEmpty()) {
            // Without an earlier entry, value() gives a default one with no selection, and
            // selectionAfter then picks the first member.
            auto previous = cacheByUser().value(user).selectedMemberId;
            cacheByUser().insert(user,
                                 CacheEntry{*loaded, filters, selectionAfter(*loaded, previous)});
        }
        co_return;
    }
    if (request != m_requests)
        co_return;
    if (loaded) {
        m_selectedMemberId = selectionAfter(*loaded, m_selectedMemberId);
        // A load that finds what is held (a reopening's quiet load, mostly) keeps the revision:
        // the view has nothing to build again.
        if (m_bundle != loaded) {
            m_bundle = std::move(loaded);
            ++m_bundleRevision;
        }
        // m_filters still matches this bundle: whatever changes the filters also starts a newer
        // load, and an outdated request has returned by now. The bundle is read from m_bundle
        // because loaded may have been moved from.
        if (!user.isEmpty())
            cacheByUser().insert(user, CacheEntry{*m_bundle, m_filters, m_selectedMemberId});
    } else {
        // Only the error is set. A bundle from an earlier load stays in place and remains usable.
        m_error = failureText(failure);
    }
    m_isLoading = false;
    emit changed();
}

QCoro::Task<> FinancialReportsController::refresh() {
    // Quiet only when a bundle is already held; a refresh after a failed first load shows the
    // loading state again.
    auto loadTask = load(m_bundle.has_value());
    co_await loadTask;
}

QCoro::Task<> FinancialReportsController::updateRange(FinancialReportDateRange range) {
    m_filters = m_filters.copyWith(range);
    emit changed();
    co_await load(false);
}

QCoro::Task<std::optional<QString>>
FinancialReportsController::exportReport(FinancialReportExportKind kind) {
    if (!m_bundle || !m_bundle->canExport)
        co_return std::nullopt;
    m_isExporting = true;
    m_error.clear();
    emit changed();
    const QPointer<FinancialReportsController> self(this);
    // The export works on its own copy, so a load that finishes meanwhile cannot change what is
    // written.
    const FinancialReportsBundle bundle = *m_bundle;
    const FinancialReportsExportService exporter;
    std::optional<QString> path;
    QString failure;
    try {
        path = co_await exporter.exportReport(bundle, kind);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // Past the owner's end only the file remains.
    if (!self)
        co_return path;
    m_isExporting = false;
    if (!failure.isEmpty())
        m_error = failure;
    emit changed();
    co_return path;
}

void FinancialReportsController::selectMember(const QString &memberId) {
    // The id is not checked against the bundle; selectedMemberInsight and the next load deal with
    // one that is not listed. The cache takes up the new selection with the next successful load.
    m_selectedMemberId = memberId;
    emit changed();
}

} // namespace kelmar::financial_reports
