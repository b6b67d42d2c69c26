/*
 * Shows the association's plan, usage and plan cards from billingDashboardProvider and starts plan
 * changes. The constructor watches the provider, and render() replaces the shell's body with the
 * content, an error with a retry button, or a loading body, depending on the provider's state. As
 * the body is rebuilt as a whole, the chosen interval and column count live in members, and the
 * scroll position is carried over from the old body. A card opens PlanCheckoutFlowPage or the bulk
 * member actions through the navigator; on return the provider is invalidated, and its new state
 * redraws the page through the watch.
 */
#include "features/billing/pages/subscription_billing_page.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/page_destinations.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/providers/provider_scope.h"
#include "core/time/association_time.h"
#include "features/billing/models/plan_pricing.h"
#include "features/billing/pages/plan_checkout_flow_page.h"
#include "features/billing/providers/billing_providers.h"
#include "features/billing/services/plan_entitlement_service.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_hero_card.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/billing/widgets/plan_card.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/section_title.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelmar {

namespace {

QString dateText(const QDateTime &time) {
    return core::AssociationTime::longDate(time);
}

// Lower case because the word stands inside running text, as in "Billing: yearly" or "(monthly)".
QString intervalWord(BillingInterval interval) {
    return interval == BillingInterval::yearly ? QStringLiteral("yearly")
                                               : QStringLiteral("monthly");
}

QWidget *pill(const QString &value, const char *name) {
    auto *l = new QLabel(value);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("font-size:12px;font-weight:600;border:1px solid "
                                    "rgba(255,255,255,0.5);border-radius:12px;padding:4px 10px;"));
    return l;
}

} // namespace

SubscriptionBillingPage::SubscriptionBillingPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SubscriptionBillingPage"));
    auto *refresh = new QPushButton(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("billingRefreshButton"));
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    m_shell =
        new MeetingsShell(QStringLiteral("Subscription & Billing"),
                          QStringLiteral("Your association's plan, usage and billing"), {refresh});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    m_watch = core::ProviderScope::root().watch(billingDashboardProvider, this, [this] {
        const auto &state = core::ProviderScope::root().read(billingDashboardProvider);
        // The selection follows the subscription only until it is first set. After that a reload
        // keeps the period the user has switched to, even if the subscription has the other one.
        if (state.hasValue() && !m_selectedInterval)
            m_selectedInterval = state.value().subscription.billingInterval;
        render();
    });
    // A value kept from an earlier visit is shown while it loads again.
    if (core::ProviderScope::root().read(billingDashboardProvider).hasValue())
        reload();
    // Draws the first body from whatever the provider holds at this moment, without waiting for
    // the watch to report a change.
    render();
}

SubscriptionBillingPage::~SubscriptionBillingPage() = default;

// Draws nothing itself: it marks the provider's value as outdated, and the callback registered in
// the constructor renders what follows.
void SubscriptionBillingPage::reload() {
    core::ProviderScope::root().invalidate(billingDashboardProvider);
}

void SubscriptionBillingPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Resize events come in quick succession while a window is dragged, so the body is rebuilt
    // only when the width crosses a threshold and the column count changes, for example from 4 to
    // 2.
    const int columns = width() >= wideWidth ? 4 : width() >= mediumWidth ? 2 : 1;
    if (columns != m_columns) {
        m_columns = columns;
        render();
    }
}

void SubscriptionBillingPage::render() {
    const auto &state = core::ProviderScope::root().read(billingDashboardProvider);
    // The value is looked at before the error, so a state that has both keeps showing the content.
    if (state.hasValue()) {
        // The watch callback does the same, but the constructor's own render() can meet a value
        // that was there before the watch began.
        if (!m_selectedInterval)
            m_selectedInterval = state.value().subscription.billingInterval;
        // Has to be read before setBody() replaces the old body. The number was stored there by
        // the scroll bar connection in buildContent(); a body without the property gives 0, the
        // top.
        const int scroll = m_shell->body() ? m_shell->body()->property("scroll").toInt() : 0;
        QWidget *content = buildContent(state.value());
        m_shell->setBody(content);
        if (auto *area = qobject_cast<QScrollArea *>(content))
            area->verticalScrollBar()->setValue(scroll);
        return;
    }
    if (state.hasError()) {
        auto *retry = new QPushButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("billingRetryButton"));
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        m_shell->setBody(new BillingErrorState(QStringLiteral("We couldn’t load billing"),
                                               state.error(), retry));
        return;
    }
    m_shell->setBody(new BillingLoadingState);
}

QWidget *SubscriptionBillingPage::buildContent(const BillingDashboardData &data) {
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("billingContent"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(24);
    layout->addWidget(buildHero(data));
    layout->addWidget(buildPlans(data));
    layout->addStretch();
    area->setWidget(column);
    // The position is kept as a property on the area, where the next render() finds it through the
    // shell's body. With the area as the context object, the connection ends when the area is
    // destroyed.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area,
            [area](int v) { area->setProperty("scroll", v); });
    return area;
}

QWidget *SubscriptionBillingPage::buildHero(const BillingDashboardData &data) {
    const AssociationSubscriptionModel &sub = data.subscription;
    // A subscription without plan details falls back to a default-built plan, so the rest of the
    // card can use plan without testing for a value.
    const SubscriptionPlanModel plan = sub.plan.value_or(SubscriptionPlanModel{});
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 0);
    auto *pills = new QHBoxLayout;
    pills->addWidget(
        pill(QStringLiteral("Billing: ") + intervalWord(sub.billingInterval), "heroInterval"));
    pills->addWidget(pill(
        plan.isFree() ? QStringLiteral("Free")
                      : amountDisplay(sub.billingInterval, planAmount(plan, sub.billingInterval)),
        "heroAmount"));
    // The renewal date is left out for a free plan even when a period end is set, as there is no
    // payment to renew.
    if (sub.currentPeriodEndsAt && !plan.isFree())
        pills->addWidget(pill(QStringLiteral("Renews on ") + dateText(*sub.currentPeriodEndsAt),
                              "heroPeriodEnd"));
    pills->addStretch();
    layout->addLayout(pills);
    // The line appears only when the pending id leads to a plan. Interval and date are added one
    // by one because either can be missing: a plan named Pro gives "Pending change: Pro", then "
    // (yearly)", then " from" and the date.
    if (const auto pending = data.planById(sub.pendingPlanId)) {
        QString text = QStringLiteral("Pending change: ") + pending->displayName;
        if (sub.pendingBillingInterval)
            text += QStringLiteral(" (") + intervalWord(*sub.pendingBillingInterval) +
                    QStringLiteral(")");
        if (sub.pendingEffectiveAt)
            text += QStringLiteral(" from ") + dateText(*sub.pendingEffectiveAt);
        auto *p = new QLabel(text);
        p->setObjectName(QStringLiteral("heroPending"));
        p->setWordWrap(true);
        layout->addWidget(p);
    }
    // Made a string in both cases so that one marker can take a number or a word: "12 of 50" or
    // "12 of unlimited". The arg() calls below fill the lowest marker left, so their order has to
    // match the sentence.
    const QString limit =
        plan.isUnlimited() ? QStringLiteral("unlimited") : QString::number(plan.memberLimit);
    auto *usage = new QLabel(QStringLiteral("Active members: %1 of %2 · Documents: %3 · "
                                            "Projects: %4")
                                 .arg(data.activeMemberCount)
                                 .arg(limit)
                                 .arg(data.documentCount)
                                 .arg(data.projectCount));
    usage->setObjectName(QStringLiteral("heroUsage"));
    usage->setWordWrap(true);
    usage->setStyleSheet(QStringLiteral("font-weight:600;"));
    layout->addWidget(usage);
    return new BillingHeroCard(
        plan.displayName + QStringLiteral(" plan"),
        plan.memberLimitLabel() + QStringLiteral(" · ") +
            (sub.isCancelled() ? QStringLiteral("Cancelled") : QStringLiteral("Active")),
        content);
}

// Builds the interval toggle and one card per plan. Everyone sees the same plans and prices, but
// only an association administrator gets cards that do something; for others the subtitle and the
// button labels say who can change the plan.
QWidget *SubscriptionBillingPage::buildPlans(const BillingDashboardData &data) {
    const bool admin = core::isAssocAdminRole(data.viewerRoleSlug);
    // Monthly only stands in for a missing selection; render() has normally filled it from the
    // subscription before this runs.
    const BillingInterval interval = m_selectedInterval.value_or(BillingInterval::monthly);
    auto *toggle = new QWidget;
    auto *toggleLayout = new QHBoxLayout(toggle);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    for (BillingInterval option : {BillingInterval::monthly, BillingInterval::yearly}) {
        auto *b = new QPushButton(option == BillingInterval::yearly ? QStringLiteral("Yearly")
                                                                    : QStringLiteral("Monthly"));
        b->setObjectName(QStringLiteral("billingIntervalToggle"));
        b->setCheckable(true);
        b->setChecked(option == interval);
        // The chosen period is filled, the other outlined, so the choice reads at a glance.
        b->setStyleSheet(option == interval
                             ? QStringLiteral("QPushButton{background:#7C3AED;color:white;"
                                              "border:1px solid #7C3AED;font-weight:700;}")
                             : QStringLiteral("QPushButton{background:transparent;color:#7C3AED;"
                                              "border:1px solid #7C3AED;}"));
        // The two buttons are not tied into an exclusive group. A click stores the choice and
        // render() builds a fresh pair from it, so exactly one is checked, and the cards below are
        // rebuilt for the same period.
        connect(b, &QPushButton::clicked, this, [this, option] {
            m_selectedInterval = option;
            render();
        });
        toggleLayout->addWidget(b);
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("billingPlans"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionTitle(
        QStringLiteral("Plans"),
        admin ? QStringLiteral("Pick the capacity that fits your association. Paid plans go "
                               "through secure checkout; Free applies at once.")
              : QStringLiteral("Only your association administrator can change the plan."),
        toggle));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);
    // Keeps the division and remainder below away from 0 columns. With 2 columns the third card, i
    // = 2, lands in row 1, column 0.
    const int perRow = std::max(1, m_columns);
    const SubscriptionPlanModel current = data.subscription.plan.value_or(SubscriptionPlanModel{});
    int i = 0;
    for (const SubscriptionPlanModel &plan : data.plans) {
        const PlanButton button = planButtonFor(current, data.subscription.billingInterval,
                                                data.activeMemberCount, plan, m_selectedInterval);
        // Stays empty for viewers who are not administrators and for cards whose action is neither
        // checkout nor bulk member actions.
        std::function<void()> onPressed;
        QString label = button.label;
        if (!admin) {
            // Only a label that would promise an action is replaced; a card with PlanAction::none
            // keeps its own label for every viewer.
            if (button.action != PlanAction::none)
                label = QStringLiteral("Ask your administrator");
        } else if (button.action == PlanAction::bulkMemberActions) {
            onPressed = [this] {
                openBulkMemberActions();
            };
        } else if (button.action == PlanAction::checkout) {
            // Both are captured by value. plan is a reference into the provider's data, which a
            // reload can replace, and interval is the period this card was built with, so the
            // wizard opens with what the card showed.
            onPressed = [this, plan, interval] {
                openCheckout(plan, interval);
            };
        }
        // Plan and interval both have to match: an association on a monthly plan sees no card
        // marked as current while the toggle is on Yearly, which leaves the same plan open to a
        // change of period.
        const bool isCurrent =
            plan.id == current.id && interval == data.subscription.billingInterval;
        // The name is trimmed and lowered before the comparison, so " Standard " matches as well
        // as "standard".
        auto *card = new PlanCard(plan, isCurrent, interval, onPressed, label,
                                  plan.name.trimmed().toLower() == QLatin1String("standard"), {});
        grid->addWidget(card, i / perRow, i % perRow);
        ++i;
    }
    layout->addLayout(grid);
    return box;
}

// Refreshes both places that depend on the plan: the dashboard data of this page and the shared
// entitlement service. The second runs on its own, and a failure there is only logged, so it does
// not hold up the page.
void SubscriptionBillingPage::afterWizard() {
    reload();
    // The service is passed as a parameter, not captured: a coroutine copies its parameters into
    // its frame, whereas captures belong to the lambda object, which is gone at the end of this
    // statement. The page is not used inside, so no QPointer is needed.
    [](PlanEntitlementService *service) -> QCoro::Task<> {
        try {
            co_await service->load(true);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Billing: entitlement reload failed:" << e.what();
        }
    }(&PlanEntitlementService::shared());
}

// The plan is taken by value so that it stays valid in the coroutine frame while the wizard is
// open, even if a rebuild destroys the card and the handler that held it.
QCoro::Task<> SubscriptionBillingPage::openCheckout(SubscriptionPlanModel plan,
                                                    BillingInterval interval) {
    QPointer<SubscriptionBillingPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    // This reference is used only before the co_await; the provider's state may be a different one
    // by the time the wizard closes.
    const auto &state = core::ProviderScope::root().read(billingDashboardProvider);
    if (!nav || !state.hasValue())
        co_return;
    auto *wizard = new PlanCheckoutFlowPage(state.value(), plan, interval);
    const QVariant result = co_await nav->push(wizard);
    if (!self)
        co_return;
    // Runs whatever the wizard returned. It can also be left after a payment that was still being
    // confirmed, and by now the plan may have changed.
    afterWizard();
    // Only the "Continue to dashboard" value matches; true reads as "true" and a cancelled wizard
    // as an empty string, so both stay here. The navigator is looked up again after the wait, and
    // canPop() keeps the page in place when there is nothing beneath it.
    if (result.toString() == QLatin1String("dashboard"))
        if (core::AppNavigator *n = core::AppNavigator::of(this); n && n->canPop())
            n->pop();
}

// Opened from a plan card whose button asks for bulk member actions. The page's closing value is
// ignored.
QCoro::Task<> SubscriptionBillingPage::openBulkMemberActions() {
    QPointer<SubscriptionBillingPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QWidget *bulk = core::buildBulkMemberActions();
    co_await nav->push(bulk);
    // Members may have been changed there, and the active member count decides what the plan cards
    // offer, so the data is loaded again whenever this page still exists.
    if (self)
        reload();
}

} // namespace kelmar
