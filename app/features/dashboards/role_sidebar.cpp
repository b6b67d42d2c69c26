/*
 * Builds a role's navigation sidebar from its entry table and, when given a channel name, runs the
 * pay dues badge on it. The badge is loaded at construction and again on each event the invoices
 * channel delivers; marking it seen through the service hides it. The service pointer is the
 * switch for all this: while it is null, the load and mark coroutines return at once and a
 * navigation route gets no mark callback.
 */
#include "features/dashboards/role_sidebar.h"

#include "core/backend/table_channels.h"
#include "core/services/pay_dues_badge_service.h"
#include "core/services/service_support.h"

#include <QDebug>

namespace kelmar::dashboards {

namespace {

// Coroutine lambdas must not capture: the sidebar is passed on as an argument.
QCoro::Task<> markSeen(QPointer<RoleSidebar> sidebar) {
    if (sidebar) {
        QCoro::Task<> mark = sidebar->_markPayDuesBadgeSeen();
        co_await mark;
    }
}

} // namespace

RoleSidebar::RoleSidebar(ClientSidebarRole role, std::span<const SidebarEntry> table,
                         int selectedIndex, std::function<void(int)> onItemSelected,
                         const QString &invoicesChannel, QWidget *parent)
    : NavSidebar(role, sidebarNavItems(table), selectedIndex, std::move(onItemSelected), 48, parent)
    , m_table(table) {
    if (invoicesChannel.isEmpty())
        return;
    m_payDuesBadgeService = std::make_unique<PayDuesBadgeService>();
    // A QCoro task starts running when called and goes on after its handle is dropped, so the
    // constructor need not wait for the badge.
    auto first = _loadPayDuesBadge();
    Q_UNUSED(first);
    QPointer<RoleSidebar> self(this);
    m_memberInvoicesChannel = core::openTableChannel(
        invoicesChannel, QStringLiteral("member_invoices"), [self](const auto &) {
            if (self) {
                auto reload = self->_loadPayDuesBadge(true);
                Q_UNUSED(reload);
            }
        });
}

RoleSidebar::~RoleSidebar() {
    core::closeChannel(m_memberInvoicesChannel);
}

QCoro::Task<> RoleSidebar::_loadPayDuesBadge(bool silent) {
    if (!m_payDuesBadgeService)
        co_return;
    // The widget can be destroyed while the coroutine is suspended, so after the await it is
    // reached through this guarded pointer, not through `this`.
    QPointer<RoleSidebar> self(this);
    try {
        QCoro::Task<bool> asking = m_payDuesBadgeService->shouldShowForCurrentUser();
        const bool show = co_await asking;
        if (self)
            self->setPayDuesBadge(show);
    } catch (...) {
        // A failed silent reload leaves the badge as it was and prints nothing.
        if (!silent)
            service_support::printFailure(QStringLiteral("Error loading pay dues badge: "),
                                          std::current_exception());
    }
}

QCoro::Task<> RoleSidebar::_markPayDuesBadgeSeen() {
    if (!m_payDuesBadgeService)
        co_return;
    QPointer<RoleSidebar> self(this);
    QCoro::Task<> marking = m_payDuesBadgeService->markSeenForCurrentUser();
    co_await marking;
    if (self)
        self->setPayDuesBadge(false);
}

QCoro::Task<> RoleSidebar::_handleNavigation(QString label, int index) {
    NavigationRoute route;
    route.role = role();
    route.context = this;
    route.mayUpgrade = false;
    if (m_payDuesBadgeService) {
        QPointer<RoleSidebar> self(this);
        route.markPayDuesSeen = [self] {
            return markSeen(self);
        };
    }
    route.onItemSelected = m_onItemSelected;
    // Copies the span, not the rows, which works because the table outlives the sidebar.
    route.pageFor = [table = m_table](const QString &label) {
        return sidebarPage(table, label);
    };
    QCoro::Task<> run = handleSidebarNavigation(std::move(route), label, index);
    co_await run;
}

} // namespace kelmar::dashboards
