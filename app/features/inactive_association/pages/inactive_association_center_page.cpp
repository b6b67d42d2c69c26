/*
 * Shows a paused association its ways back into service and carries out the one the viewer picks.
 * load() fetches one InactiveAssociationData, render() rebuilds the shell's body from it, and the
 * buttons then restore access, open the bulk member actions or open a plan checkout. Those two
 * pages lead back to a fresh load or, after a reactivation, to the dashboard of the viewer's role.
 * A change of state is a field write followed by render(), so widgets inside the body must not be
 * kept across renders. Coroutines that use the page after an await first check a QPointer, because
 * the page may be gone by then.
 */
#include "features/inactive_association/pages/inactive_association_center_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/navigator_key.h"
#include "core/navigation/page_destinations.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/navigation/route.h"
#include "core/providers/provider_scope.h"
#include "core/services/presence_service.h"
#include "features/billing/providers/billing_providers.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_hero_card.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/billing/widgets/billing_shell.h"
#include "features/billing/widgets/plan_card.h"
#include "features/inactive_association/services/inactive_association_service.h"
#include "features/shared/widgets/paused_access_parts.h"
#include "features/shared/widgets/premium_surface.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar {

namespace {

using paused_access::kSectionBody;
using paused_access::kSectionTitle;
using paused_access::text;

// A small text in a rounded outlined pill.
QWidget *infoPill(const QString &value) {
    auto *pill = text(value, QStringLiteral("font-size:12px;font-weight:600;border:1px solid "
                                            "rgba(255,255,255,0.5);border-radius:12px;"
                                            "padding:4px 10px;"));
    pill->setObjectName(QStringLiteral("infoPill"));
    // Keeps the pill on one line however narrow the row gets.
    pill->setWordWrap(false);
    return pill;
}

// One summary item: the label small above the value in bold, cut after two lines.
QWidget *recoverySummaryTile(const QString &label, const QString &value) {
    return paused_access::summaryTile(
        QStringLiteral("recoverySummaryTile"), label, value,
        QStringLiteral("font-size:12px;font-weight:600;color:#6B7280;"),
        QStringLiteral("font-weight:700;"));
}

// The label takes the stretch, which pushes the value to the right edge. The values share one
// object name, so the "label" property is what tells one metric's value widget from another's.
QLayout *metricRow(const QString &label, const QString &value) {
    auto *row = new QHBoxLayout;
    row->addWidget(text(label, kSectionBody), 1);
    auto *v = text(value, QStringLiteral("font-weight:700;"));
    v->setObjectName(QStringLiteral("metricValue"));
    v->setProperty("label", label);
    row->addWidget(v);
    return row;
}

} // namespace

// Returns a reference to a function-local static, so assigning to the result replaces the page
// builder for every later opening. An empty function makes openBulkMemberActions() show its "not
// available" message instead.
std::function<QWidget *()> &InactiveAssociationCenterPage::bulkMemberActionsPageFactory() {
    static std::function<QWidget *()> factory = &core::buildBulkMemberActions;
    return factory;
}

// Works like the bulk actions factory: the reference can be assigned to, and the default builds a
// PlanCheckoutFlowPage. An empty function makes openPlanCheckout() stop with a message.
InactiveAssociationCenterPage::PlanCheckoutFactory &
InactiveAssociationCenterPage::planCheckoutPageFactory() {
    static PlanCheckoutFactory factory =
        [](const BillingDashboardData &data, const SubscriptionPlanModel &plan,
           BillingInterval interval, PlanCheckoutFlowPage::SuccessButton first,
           PlanCheckoutFlowPage::SuccessButton second) -> QWidget * {
        return new PlanCheckoutFlowPage(data, plan, interval, first, second);
    };
    return factory;
}

// Supplies planButtonFor() with the association's side of the decision: its current plan, the
// interval it is billed at and its active member count. An empty `selected` is passed on as empty,
// not replaced by a default.
PlanButton InactiveAssociationCenterPage::buttonForPlan(const InactiveAssociationData &data,
                                                        const SubscriptionPlanModel &plan,
                                                        std::optional<BillingInterval> selected) {
    return planButtonFor(data.currentPlan, data.billing.subscription.billingInterval,
                         data.activeMembers, plan, selected);
}

// The flags are tested in order of preference, so direct reactivation wins over the scheduled
// plan, and that over Free. With only canApplyScheduledPlan set and a target plan called "Pro" the
// label is "Apply Pro and reactivate". The last label belongs to the case with no open path, where
// buildHero() disables the button.
QString InactiveAssociationCenterPage::heroButtonLabel(const InactiveAssociationData &data) {
    if (data.canReactivateDirectly)
        return QStringLiteral("Reactivate workspace");
    if (data.canApplyScheduledPlan)
        return QStringLiteral("Apply ") + data.targetPlan.displayName +
               QStringLiteral(" and reactivate");
    if (data.canRestoreOnFree)
        return QStringLiteral("Return to Free and reactivate");
    return QStringLiteral("Resolve member limit first");
}

InactiveAssociationCenterPage::InactiveAssociationCenterPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("InactiveAssociationCenterPage"));
    // Stays set for as long as the page exists; the destructor clears it.
    isRecoveryCenterOpen = true;
    const paused_access::HeaderButtons buttons =
        paused_access::headerButtons(QStringLiteral("recovery"));
    m_logoutButton = buttons.logout;
    m_refreshButton = buttons.refresh;
    connect(m_logoutButton, &QPushButton::clicked, this, [this] { handleLogout(); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { reload(); });
    m_shell = new BillingShell(QStringLiteral("Association Recovery Center"), QString(),
                               {m_logoutButton, m_refreshButton}, {}, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Below wideWidth the header drops the refresh button; resizeEvent() repeats this test
    // whenever the size changes.
    m_refreshButton->setVisible(width() >= wideWidth);
    // Must come last: load() runs at once up to its first await and calls render(), which already
    // needs m_shell and the logout button.
    reload();
}

InactiveAssociationCenterPage::~InactiveAssociationCenterPage() {
    isRecoveryCenterOpen = false;
}

// Turns the width into a band from 0 to 3: 2 for a wide page plus 1 when the summary tiles fit in
// one row. The content is rebuilt only when the band changes, so dragging a window edge does not
// rebuild it for every pixel. The 48 is the left and right margin of 24 each set in
// buildContent(), and the tests must match those in the build methods.
void InactiveAssociationCenterPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_refreshButton->setVisible(width() >= wideWidth);
    // The tiles, the action cards and the plan grid change their arrangement at the breakpoints.
    const int band = (width() >= wideWidth ? 2 : 0) + (width() - 48 >= summaryRowWidth ? 1 : 0);
    if (band != m_layoutBand) {
        m_layoutBand = band;
        // Without data the body is the loading or error state, which has no arrangement to update.
        if (m_data)
            render();
    }
}

void InactiveAssociationCenterPage::reload() {
    // The billing pages read the same state: they load again too.
    core::ProviderScope::root().invalidate(billingDashboardProvider);
    load();
}

// Fetches the data and shows it, or the error state. Data already on screen stays there during a
// reload, because render() prefers m_data to m_loading; the loading state appears only while there
// is nothing to show.
QCoro::Task<> InactiveAssociationCenterPage::load() {
    QPointer<InactiveAssociationCenterPage> self(this);
    // Numbers this load so that only the latest one may write its result.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    render();
    if (!core::BackendClient::hasInstance()) {
        m_loading = false;
        m_error = QStringLiteral("no backend");
        render();
        co_return;
    }
    std::optional<InactiveAssociationData> loaded;
    std::optional<QString> error;
    try {
        InactiveAssociationService service;
        loaded = co_await service.fetchInactiveAssociationData();
    } catch (const std::exception &e) {
        qWarning().noquote() << "Recovery center: loading failed:" << e.what();
        error = QString::fromUtf8(e.what());
    }
    // Drops the result if the page is gone or a newer load has begun. With loads 4 and 5 running,
    // load 4 finds m_loadGeneration at 5 and returns without touching m_loading, which now belongs
    // to load 5.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    if (loaded) {
        m_error.reset();
        m_data = loaded;
        // Only the first successful load takes the interval from the subscription; later loads
        // keep what the viewer has chosen on the plan cards.
        if (!m_selectedInterval)
            m_selectedInterval = loaded->billing.subscription.billingInterval;
    } else {
        // m_data has to be cleared as well, or render() would go on showing the old content
        // instead of the error state.
        m_error = error;
        m_data.reset();
    }
    render();
    // The association may have been restored elsewhere, or by members trimmed in the bulk actions;
    // any status but "inactive", ignoring case and outer spaces, means this page no longer
    // applies.
    if (m_data && m_data->associationStatus.trimmed().toLower() != QLatin1String("inactive")) {
        // Navigation waits for the event loop because load() may still be inside the constructor's
        // call or a click handler. With `this` as context the call is dropped if the page is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { leaveForDashboard(); });
    }
}

// Picks the body in a fixed order: data if there is any, then the loading state, then the error
// state with its retry button. Each call builds new widgets, so whatever must survive has to live
// in the page's fields.
void InactiveAssociationCenterPage::render() {
    paused_access::showLoggingOut(m_logoutButton, m_isLoggingOut);
    if (m_data) {
        // Read before setBody() replaces the old body, since the offset is kept as a property on
        // that scroll area. A body without the property gives 0.
        const int scroll = m_shell->body() ? m_shell->body()->property("scroll").toInt() : 0;
        QWidget *content = buildContent(*m_data);
        m_shell->setBody(content);
        if (auto *area = qobject_cast<QScrollArea *>(content))
            area->verticalScrollBar()->setValue(scroll);
        return;
    }
    if (m_loading) {
        m_shell->setBody(new BillingLoadingState);
        return;
    }
    auto *retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("recoveryRetryButton"));
    connect(retry, &QPushButton::clicked, this, [this] { reload(); });
    // The wording is fixed; the text of a caught exception goes to the log in load(), not to the
    // screen.
    m_shell->setBody(new BillingErrorState(
        QStringLiteral("We couldn’t open the recovery center"),
        QStringLiteral("Please try again in a moment. Your association data remains safe while "
                       "Kelmar restores the right recovery context."),
        retry));
}

// Stacks the sections for the viewer's role: an administrator gets the recovery actions and the
// plans, anyone else a notice saying whom to ask.
QWidget *InactiveAssociationCenterPage::buildContent(const InactiveAssociationData &data) {
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("recoveryContent"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(20);
    layout->addWidget(buildHero(data));
    layout->addWidget(buildSummaryCards(data));
    layout->addWidget(data.isAdmin ? buildRecoveryActions(data) : buildViewerNotice());
    layout->addWidget(buildSafetySection());
    if (data.isAdmin)
        layout->addWidget(buildPlansSection(data));
    layout->addStretch();
    area->setWidget(column);
    // Records each scroll movement on the area itself, where the next render() looks for it. The
    // area is also the context object, so the connection ends with it.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, area,
            [area](int v) { area->setProperty("scroll", v); });
    return area;
}

QWidget *InactiveAssociationCenterPage::buildHero(const InactiveAssociationData &data) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 0);
    auto *pills = new QHBoxLayout;
    // This text is constant: when load() finds another status, it leaves for the dashboard.
    pills->addWidget(infoPill(QStringLiteral("Status: Inactive")));
    pills->addWidget(
        infoPill(QStringLiteral("Active members: ") + QString::number(data.activeMembers)));
    pills->addWidget(infoPill(QStringLiteral("Current plan: ") + data.currentPlan.displayName));
    if (data.scheduledPlan)
        pills->addWidget(
            infoPill(QStringLiteral("Pending plan: ") + data.scheduledPlan->displayName));
    pills->addStretch();
    layout->addLayout(pills);
    auto *summary = text(data.recoverySummary);
    summary->setObjectName(QStringLiteral("recoverySummary"));
    layout->addWidget(summary);
    if (data.isAdmin) {
        // The button can be pressed only if at least one of the three paths is open and no restore
        // is running. The same flags choose its label in heroButtonLabel().
        const bool open =
            data.canReactivateDirectly || data.canApplyScheduledPlan || data.canRestoreOnFree;
        auto *restore =
            new QPushButton(m_isRestoring ? QStringLiteral("Restoring...") : heroButtonLabel(data));
        restore->setObjectName(QStringLiteral("recoveryRestoreButton"));
        restore->setMinimumHeight(46);
        restore->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#5B21B6;"
                                              "border-radius:14px;font-weight:700;}"
                                              "QPushButton:disabled{color:#A78BFA;}"));
        restore->setEnabled(open && !m_isRestoring);
        connect(restore, &QPushButton::clicked, this, [this] { restoreAccess(); });
        layout->addWidget(restore);
    }
    return new BillingHeroCard(data.associationName + QStringLiteral(" is temporarily paused"),
                               data.primaryMessage, content);
}

// Lays out the tiles in one row if they fit; otherwise the association name stands alone and the
// others go into a strip below it that scrolls sideways. With 3 members too many the pressure tile
// reads "+3 above", with none "Within range".
QWidget *InactiveAssociationCenterPage::buildSummaryCards(const InactiveAssociationData &data) {
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("Association"), data.associationName},
        {QStringLiteral("Current plan"), data.currentPlan.displayName},
        {QStringLiteral("Access path"), data.targetPlan.displayName},
        {QStringLiteral("Member pressure"), data.membersAboveLimit > 0
                                                ? QStringLiteral("+") +
                                                      QString::number(data.membersAboveLimit) +
                                                      QStringLiteral(" above")
                                                : QStringLiteral("Within range")},
        {QStringLiteral("Active members"), QString::number(data.activeMembers)}};
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("recoverySummaryCards"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // The same test as in resizeEvent(); if the two differ, crossing the breakpoint would not
    // rebuild the tiles.
    const bool oneRow = width() - 48 >= summaryRowWidth;
    if (oneRow) {
        for (int i = 0; i < items.size(); ++i)
            grid->addWidget(recoverySummaryTile(items[i].first, items[i].second), 0, i);
        return box;
    }
    grid->addWidget(recoverySummaryTile(items[0].first, items[0].second), 0, 0);
    auto *strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    // Starts at 1 because the association tile is already placed above the strip.
    for (int i = 1; i < items.size(); ++i) {
        QWidget *tile = recoverySummaryTile(items[i].first, items[i].second);
        // A fixed width keeps the tiles from being squeezed into the visible width, so the strip
        // overflows and can be scrolled.
        tile->setFixedWidth(168);
        rowLayout->addWidget(tile);
    }
    strip->setWidget(row);
    strip->setWidgetResizable(true);
    grid->addWidget(strip, 1, 0);
    return box;
}

// Builds the administrator's two cards, side by side on a wide page and stacked on a narrow one.
// The first measures the members against the target plan, not the current one, and opens the bulk
// actions; the second explains the steps.
QWidget *InactiveAssociationCenterPage::buildRecoveryActions(const InactiveAssociationData &data) {
    auto *bulkContent = new QWidget;
    auto *bulk = new QVBoxLayout(bulkContent);
    bulk->addWidget(text(QStringLiteral("Reduce member pressure"), kSectionTitle));
    bulk->addWidget(text(QStringLiteral("Bulk member actions are the fastest way back to compliant "
                                        "access when you prefer not to upgrade right away."),
                         kSectionBody));
    bulk->addLayout(
        metricRow(QStringLiteral("Active members now"), QString::number(data.activeMembers)));
    // An unlimited plan is asked for first, so its memberLimit is never printed as a number.
    bulk->addLayout(metricRow(QStringLiteral("Target limit"),
                              data.targetPlan.isUnlimited()
                                  ? QStringLiteral("unlimited")
                                  : QString::number(data.targetPlan.memberLimit)));
    // With membersAboveLimit at 3 the row reads "Trim 3"; at 0 it reads "Yes".
    bulk->addLayout(
        metricRow(QStringLiteral("Action ready"),
                  data.membersAboveLimit > 0
                      ? QStringLiteral("Trim ") + QString::number(data.membersAboveLimit)
                      : QStringLiteral("Yes")));
    auto *open = new QPushButton(QStringLiteral("Open bulk member actions"));
    open->setObjectName(QStringLiteral("openBulkActionsButton"));
    connect(open, &QPushButton::clicked, this, [this] { openBulkMemberActions(); });
    bulk->addWidget(open);

    auto *checkContent = new QWidget;
    auto *check = new QVBoxLayout(checkContent);
    check->addWidget(text(QStringLiteral("Recovery checklist"), kSectionTitle));
    check->addWidget(text(QStringLiteral("This workspace was not removed. Kelmar only paused the "
                                         "operational layer until the plan rules are respected "
                                         "again."),
                          kSectionBody));
    const QStringList steps{
        QStringLiteral("Keep the association data safe while access is paused."),
        data.canReactivateDirectly
            ? QStringLiteral("The workspace is already eligible for reactivation.")
            : QStringLiteral("Either bring active members within the eligible limit or move to a "
                             "higher plan."),
        QStringLiteral("Restore access and return everyone to the normal Kelmar workspace.")};
    for (int i = 0; i < steps.size(); ++i) {
        auto *row = new QHBoxLayout;
        // The radius of 11 is half the fixed width of 22, which rounds the sides of the badge
        // fully. The alignment is set through the style sheet's qproperty syntax.
        row->addWidget(text(QString::number(i + 1),
                            QStringLiteral("background:#EDE9FE;color:#5B21B6;border-radius:11px;"
                                           "min-width:22px;max-width:22px;qproperty-alignment:"
                                           "AlignCenter;")));
        row->addWidget(text(steps[i]), 1);
        check->addLayout(row);
    }
    auto *box = new QWidget;
    auto *layout = new QBoxLayout(
        width() >= wideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PremiumSurface(bulkContent), 1);
    layout->addWidget(new PremiumSurface(checkContent), 1);
    return box;
}

QWidget *InactiveAssociationCenterPage::buildViewerNotice() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("viewerNotice"));
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(
        text(QStringLiteral("Only association administrators can restore access"), kSectionTitle));
    layout->addWidget(text(QStringLiteral("Your association is in the Kelmar recovery center right "
                                          "now. Data is still safe, but only an association "
                                          "administrator can trim members, upgrade plans, or "
                                          "reactivate the workspace."),
                           kSectionBody));
    layout->addWidget(text(QStringLiteral("Please contact your association administrator and ask "
                                          "them to open this recovery center from their account."),
                           kSectionBody));
    return new PremiumSurface(content);
}

QWidget *InactiveAssociationCenterPage::buildSafetySection() {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(text(QStringLiteral("What stays protected"), kSectionTitle));
    for (const QString &line :
         {QStringLiteral("Members, documents, votes, projects, and governance records remain safe "
                         "while access is paused."),
          QStringLiteral("Bulk member actions can help your association return to the Free or "
                         "scheduled lower plan without rebuilding anything."),
          QStringLiteral("A plan upgrade can immediately unlock enough member capacity to restore "
                         "normal access again.")})
        layout->addWidget(text(QStringLiteral("✓ ") + line, kSectionBody));
    return new PremiumSurface(content);
}

// Builds one card per plan, with a button that leads to checkout, to the bulk member actions or
// nowhere, as buttonForPlan() decides. The cards share m_selectedInterval, so they switch between
// intervals together.
QWidget *InactiveAssociationCenterPage::buildPlansSection(const InactiveAssociationData &data) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("recoveryPlans"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(QStringLiteral("Restore access with the right plan"), kSectionTitle));
    layout->addWidget(
        text(QStringLiteral("These are your live Kelmar plans. Choose a capacity that "
                            "fits the association now, complete checkout, then "
                            "reactivate the workspace immediately from the success "
                            "step."),
             kSectionBody));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(24);
    const int perRow = width() >= wideWidth ? 2 : 1;
    // Monthly is only the fallback for drawing and checkout; buttonForPlan() still receives the
    // unset choice as it is.
    const BillingInterval interval = m_selectedInterval.value_or(BillingInterval::monthly);
    int i = 0;
    for (const SubscriptionPlanModel &plan : data.billing.plans) {
        const PlanButton button = buttonForPlan(data, plan, m_selectedInterval);
        // Stays empty for any other action, so the card gets no handler.
        std::function<void()> onPressed;
        if (button.action == PlanAction::bulkMemberActions)
            onPressed = [this] {
                openBulkMemberActions();
            };
        else if (button.action == PlanAction::checkout)
            onPressed = [this, plan, interval] {
                openPlanCheckout(plan, interval);
            };
        // Both plan and interval must match: a yearly subscriber who looks at monthly prices sees
        // no card marked as current.
        const bool isCurrent =
            plan.id == data.currentPlan.id && interval == data.billing.subscription.billingInterval;
        auto *card = new PlanCard(plan, isCurrent, interval, onPressed, button.label, false,
                                  [this](BillingInterval next) {
                                      m_selectedInterval = next;
                                      // Every card has to be rebuilt, since prices, labels and
                                      // checkout handlers were made for the previous interval.
                                      render();
                                  });
        // With two per row the plan at index 3 lands in row 1, column 1.
        grid->addWidget(card, i / perRow, i % perRow);
        ++i;
    }
    layout->addLayout(grid);
    return box;
}

// Without a navigator above the page the message is dropped silently.
void InactiveAssociationCenterPage::showMessage(const QString &message) {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->showSnackBarMessage(message);
}

// Replaces the whole route stack with the dashboard for the viewer's role. The role comes from
// m_data, so without loaded data nothing happens.
void InactiveAssociationCenterPage::leaveForDashboard() {
    if (!m_data)
        return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    // Falls back to the app-wide navigator when the page has none above it.
    if (!nav)
        nav = core::appNavigatorKey.currentState();
    if (nav)
        nav->pushAndRemoveUntil(core::dashboardForRole(m_data->viewerRoleSlug), {},
                                core::removeEveryRoute());
}

// Restores access from the hero button. The failure text is collected in the handlers and shown
// only after the check that the page still exists.
QCoro::Task<> InactiveAssociationCenterPage::restoreAccess() {
    if (m_isRestoring)
        co_return;
    QPointer<InactiveAssociationCenterPage> self(this);
    m_isRestoring = true;
    // Redraws at once so that the button reads "Restoring..." and is disabled during the wait.
    render();
    std::optional<InactiveAssociationRecoveryResult> result;
    QString failure;
    try {
        auto restoreAssociationAccessTask =
            InactiveAssociationService::instance().restoreAssociationAccess();
        result = co_await restoreAssociationAccessTask;
    } catch (const InactiveAssociationException &error) {
        failure = error.message();
    } catch (const core::BackendException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_isRestoring = false;
    if (result) {
        // The association is active again even with a warning. The message goes to the app-wide
        // navigator because this page is about to be removed.
        if (!result->warning.isEmpty())
            if (core::AppNavigator *root = core::appNavigatorKey.currentState())
                root->showSnackBarMessage(result->warning);
        leaveForDashboard();
        co_return;
    }
    // Cuts the first "Exception: ", which is 11 characters long, so "Exception: Too many members"
    // is shown as "Too many members". If nothing is left after trimming, a general sentence takes
    // its place.
    const qsizetype prefix = failure.indexOf(QStringLiteral("Exception: "));
    if (prefix >= 0)
        failure.remove(prefix, 11);
    failure = failure.trimmed();
    showMessage(failure.isEmpty()
                    ? QStringLiteral("We could not restore workspace access just now.")
                    : failure);
    // Brings the restore button back, now that m_isRestoring is false.
    render();
}

// A second click while signing out is ignored. No QPointer is needed, as nothing of the page is
// used after the await.
QCoro::Task<> InactiveAssociationCenterPage::handleLogout() {
    if (m_isLoggingOut)
        co_return;
    m_isLoggingOut = true;
    render();
    auto signOutToLandingTask =
        paused_access::signOutToLanding(this, QStringLiteral("Recovery center"));
    co_await signOutToLandingTask;
}

// Opens the bulk actions and waits until that page closes. It then loads again, because the member
// count that decides which paths are open may have changed.
QCoro::Task<> InactiveAssociationCenterPage::openBulkMemberActions() {
    QPointer<InactiveAssociationCenterPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    const auto &factory = bulkMemberActionsPageFactory();
    if (!nav || !factory) {
        showMessage(QStringLiteral("Bulk member actions are not available yet."));
        co_return;
    }
    QWidget *page = factory();
    co_await nav->push(page);
    if (self)
        reload();
}

// Runs the checkout and acts on the value its page closes with. Plan and interval are taken by
// value, so they live in the coroutine and do not depend on the card that was clicked.
QCoro::Task<> InactiveAssociationCenterPage::openPlanCheckout(SubscriptionPlanModel plan,
                                                              BillingInterval interval) {
    QPointer<InactiveAssociationCenterPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    const auto &factory = planCheckoutPageFactory();
    if (!nav || !factory || !m_data) {
        showMessage(QStringLiteral("Plan checkout is not available yet."));
        co_return;
    }
    // Neither button's lambda captures anything, so their coroutines do not rely on the lambda
    // objects or this page still being alive while they run.
    PlanCheckoutFlowPage::SuccessButton stay{QStringLiteral("Stay in recovery center"),
                                             []() -> QCoro::Task<QVariant> {
                                                 co_return QVariant(true);
                                             }};
    // A failing restore is reported by the wizard, which stays open.
    PlanCheckoutFlowPage::SuccessButton reactivate{
        QStringLiteral("Reactivate workspace"), []() -> QCoro::Task<QVariant> {
            auto restoreAssociationAccessTask =
                InactiveAssociationService::instance().restoreAssociationAccess();
            const InactiveAssociationRecoveryResult result = co_await restoreAssociationAccessTask;
            if (!result.warning.isEmpty())
                if (core::AppNavigator *root = core::appNavigatorKey.currentState())
                    root->showSnackBarMessage(result.warning);
            // This exact text is the signal compared after the checkout closes; change both
            // together.
            co_return QVariant(QStringLiteral("reactivated"));
        }};
    QWidget *page = factory(m_data->billing, plan, interval, stay, reactivate);
    const QVariant result = co_await nav->push(page);
    if (!self)
        co_return;
    // "Stay in recovery center" yields true, which converts to "true", and a close without a value
    // converts to an empty text. Both fail this test and lead to the reload below, which picks up
    // any plan change; only "reactivated" goes on to the dashboard.
    if (result.toString() == QLatin1String("reactivated")) {
        leaveForDashboard();
        co_return;
    }
    reload();
}

} // namespace kelmar
