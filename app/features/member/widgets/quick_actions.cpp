/*
 * Offers the member three actions and keeps the tag on one of them, Pay Dues, in step with the
 * badge service. The constructor starts a first check and opens a table channel whose events start
 * further, silent checks; a check that succeeds ends in setBadge. Choosing Pay Dues marks the
 * badge as seen before the finance page opens, while the RSVP page opens at once.
 */
#include "features/member/widgets/quick_actions.h"

#include "core/backend/table_channels.h"
#include "core/services/pay_dues_badge_service.h"
#include "core/services/service_support.h"
#include "features/finance/pages/finance_pages.h"
#include "features/meetings/pages/meetings_pages.h"

namespace kelmar::member {

namespace {
// One constant serves as the button's text, as the key for setTag and as the label dispatch
// compares, so the three cannot drift apart.
const QString kPayDues = QStringLiteral("Pay Dues");
}

QList<dashboards::QuickAction> QuickActions::actionList() {
    return {
        {QStringLiteral("event_available"), QStringLiteral("RSVP to Event"), QColor("#7C3AED")},
        {QStringLiteral("payments"), kPayDues, QColor("#10B981")},
        {QStringLiteral("school"), QStringLiteral("Learning Lab"), QColor("#8B5CF6")},
    };
}

QuickActions::QuickActions(QWidget *parent)
    : QuickActionsCard(ClientSidebarRole::member, actionList(), false, parent)
    , m_payDuesBadgeService(std::make_unique<PayDuesBadgeService>()) {
    // A QCoro task starts running when it is called, and dropping the Task object does not stop
    // it, so the constructor need not wait.
    auto first = _loadPayDuesBadge();
    Q_UNUSED(first);
    // An event from the channel may arrive after the card is gone; the callback holds this guarded
    // pointer instead of `this`.
    QPointer<QuickActions> self(this);
    m_channel = core::openTableChannel(QString::fromLatin1(kMemberInvoicesChannel),
                                       QStringLiteral("member_invoices"), [self](const auto &) {
                                           if (self) {
                                               auto reload = self->_loadPayDuesBadge(true);
                                               Q_UNUSED(reload);
                                           }
                                       });
}

QuickActions::~QuickActions() {
    core::closeChannel(m_channel);
}

bool QuickActions::isUngated(const QString &label) const {
    return label == QLatin1String("Learning Lab");
}

void QuickActions::setBadge(bool shown) {
    m_payDuesBadge = shown;
    setTag(kPayDues, shown);
}

// A failed check leaves the badge as it was; `silent` only decides whether the failure is printed.
// The card may be deleted during the await, so the result is applied through `self`.
QCoro::Task<> QuickActions::_loadPayDuesBadge(bool silent) {
    QPointer<QuickActions> self(this);
    try {
        QCoro::Task<bool> asking = m_payDuesBadgeService->shouldShowForCurrentUser();
        const bool show = co_await asking;
        if (self)
            self->setBadge(show);
    } catch (...) {
        if (!silent)
            service_support::printFailure(
                QStringLiteral("Error loading pay dues quick action badge: "),
                std::current_exception());
    }
}

// The tag goes only after the service has finished marking. A failure is not caught here and
// passes to whoever awaits the task.
QCoro::Task<> QuickActions::_markPayDuesBadgeSeen() {
    QPointer<QuickActions> self(this);
    QCoro::Task<> marking = m_payDuesBadgeService->markSeenForCurrentUser();
    co_await marking;
    if (self)
        self->setBadge(false);
}

// The label is taken by value because the coroutine's frame must own it across the await.
QCoro::Task<> QuickActions::dispatch(QString label) {
    if (label == QLatin1String("RSVP to Event")) {
        pushPage(new meetings::MeetingRsvpPage(meetings::MeetingsRole::member));
    } else if (label == kPayDues) {
        QPointer<QuickActions> self(this);
        QCoro::Task<> mark = _markPayDuesBadgeSeen();
        co_await mark;
        if (self)
            self->pushPage(new finance::MemberFinancePage);
    }
}

} // namespace kelmar::member
