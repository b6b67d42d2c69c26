/*
 * Shows one member's leadership review and lets an administrator assign the chosen role or open a
 * vote on it. Viewer role, member record and history come from three watched providers, and a
 * change in one of them rebuilds the whole body through render(), which draws a loading, error,
 * not-found or full view from the state at that moment. The target role is the page's own state
 * and steers the summary, the insights panel and both decisions. Those decisions run as coroutines
 * that read the member again when clicked, so they don't depend on widgets from an earlier render.
 */
#include "features/role_assignment/pages/role_member_insights_page.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/meetings/models/meetings_types.h"
#include "features/role_assignment/models/leadership_vote_draft.h"
#include "features/role_assignment/providers/leadership_providers.h"
#include "features/role_assignment/widgets/role_assignment_dialogs.h"
#include "features/role_assignment/widgets/role_assignment_widgets.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/voting/pages/create_vote_page.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace kelmar::role_assignment {

namespace {

// Compared for exact equality with the viewer's role, so a different spelling or letter case gets
// the reduced view.
const QString kAdminSlug = QStringLiteral("assoc_admin");

} // namespace

// The id is moved into m_memberId, so the body must use the field and not the emptied parameter.
RoleMemberInsightsPage::RoleMemberInsightsPage(QString memberId, LeadershipRole initialTargetRole,
                                               QWidget *parent)
    : QWidget(parent)
    , m_memberId(std::move(memberId))
    , m_initialTargetRole(initialTargetRole)
    , m_targetRole(initialTargetRole) {
    setObjectName(QStringLiteral("RoleMemberInsightsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto &scope = core::ProviderScope::root();
    // All three watches lead to the same render(), so the loads may settle in any order. The
    // direct call at the end draws the first frame without waiting for a change.
    m_roleWatch = scope.watch(leadershipViewerRoleProvider, this, [this] { render(); });
    m_memberWatch = scope.watch(leadershipMemberProvider(m_memberId), this, [this] { render(); });
    m_historyWatch = scope.watch(leadershipHistoryProvider(m_memberId), this, [this] { render(); });
    render();
}

// Packs the three width thresholds into one number, one bit each: a window past only the medium
// one gives 1, a window past all three gives 1 + 2 + 4 = 7. Two widths with the same key get the
// same layout class.
int RoleMemberInsightsPage::layoutKey() const {
    const int w = window() ? window()->width() : width();
    return (w >= mediumWidth ? 1 : 0) + (w >= sideBySideWidth ? 2 : 0) +
           (w >= leadershipWideWidth ? 4 : 0);
}

// Rebuilds only when a threshold is crossed; dragging the window within one class keeps the
// current widgets, with their scroll position.
void RoleMemberInsightsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (layoutKey() != m_layoutKey)
        render();
}

// Needs no reload: the providers are keyed by member id alone, and the summary for the new role is
// taken from the record already loaded.
void RoleMemberInsightsPage::setTargetRole(LeadershipRole role) {
    m_targetRole = role;
    render();
}

// Replaces the shell with a new one on each call, and each way out gives that shell exactly one
// body. A new early return must set a body too.
void RoleMemberInsightsPage::render() {
    // Stored before the rebuild, so a resize that arrives while widgets are being swapped compares
    // equal and doesn't start another render.
    m_layoutKey = layoutKey();
    auto &scope = core::ProviderScope::root();
    const auto &role = scope.read(leadershipViewerRoleProvider);
    // Loading means neither an error nor a value. A failed role read is therefore not loading: the
    // page goes on with the reduced view, without the decision card.
    const bool roleLoading = !role.hasError() && !role.valueOrNull();
    m_fullView = !role.hasError() && role.valueOrNull() && *role.valueOrNull() == kAdminSlug;
    const QString title = (roleLoading || m_fullView) ? QStringLiteral("Leadership Member Review")
                                                      : QStringLiteral("Leadership Role Notice");
    auto *shell = new LeadershipShell(title, QString(), {});
    if (m_shell) {
        // hidden at once: the old frame goes on the event loop, after the signal that got here
        layout()->removeWidget(m_shell);
        m_shell->hide();
        m_shell->deleteLater();
    }
    m_shell = shell;
    layout()->addWidget(shell);
    if (roleLoading) {
        shell->setBody(new BillingLoadingState);
        return;
    }
    const auto &memberState = scope.read(leadershipMemberProvider(m_memberId));
    if (memberState.hasError()) {
        // The retry captures the id by value, so it needs nothing from the page. Invalidating the
        // provider reaches render() again through the member watch.
        shell->setBody(new LeadershipEmptyState(QStringLiteral("Member insights unavailable"),
                                                leadershipFailureText(memberState.exception()),
                                                QStringLiteral("Try again"), [id = m_memberId] {
                                                    core::ProviderScope::root().invalidate(
                                                        leadershipMemberProvider(id));
                                                }));
        return;
    }
    // Two levels of absence: a null pointer means the record is still loading, an empty optional
    // means the load finished and found no such member.
    const std::optional<LeadershipMemberRecord> *loaded = memberState.valueOrNull();
    if (!loaded) {
        shell->setBody(new BillingLoadingState);
        return;
    }
    if (!loaded->has_value()) {
        shell->setBody(new LeadershipEmptyState(
            QStringLiteral("Member not found"),
            QStringLiteral("This leadership review record is no longer available.")));
        return;
    }
    const LeadershipMemberRecord member = **loaded;
    const auto &historyState = scope.read(leadershipHistoryProvider(m_memberId));
    // History still loading holds back the whole review, but failed history doesn't: it becomes an
    // empty list below. This check also guarantees that the dereference there has a value.
    if (!historyState.hasError() && !historyState.valueOrNull()) {
        shell->setBody(new BillingLoadingState);
        return;
    }
    const QList<LeadershipHistoryEntry> history =
        historyState.hasError() ? QList<LeadershipHistoryEntry>{} : *historyState.valueOrNull();

    // Must be measured the same way as in layoutKey(), otherwise a resize could cross a threshold
    // here without triggering a render.
    const int w = window() ? window()->width() : width();
    const int inset = w >= mediumWidth ? 24 : 5;
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *review = new QWidget;
    review->setObjectName(QStringLiteral("insightsReview"));
    review->setProperty("sideInset", inset);
    auto *col = new QVBoxLayout(review);
    col->setContentsMargins(inset, 8, inset, 32);
    col->setSpacing(32);

    // target card
    auto *target = new QWidget;
    auto *t = new QVBoxLayout(target);
    auto *heading = new QLabel(QStringLiteral("Recommendation target"));
    heading->setStyleSheet(QStringLiteral("font-weight:800;font-size:13pt;"));
    t->addWidget(heading);
    t->addWidget(new QLabel(QStringLiteral("Target role")));
    auto *picker = new QComboBox;
    picker->setObjectName(QStringLiteral("insightsTargetRole"));
    for (LeadershipRole r : allLeadershipRoles())
        picker->addItem(labelOf(r), int(r));
    // Uses the enum value as the row number, which holds only while allLeadershipRoles() lists the
    // roles in enum order starting at 0.
    picker->setCurrentIndex(int(m_targetRole));
    // activated fires for user choices only, so setting the index above doesn't loop back. The
    // role is read now but applied from the event loop, because setTargetRole() replaces the shell
    // that holds this picker while its signal is still running.
    connect(picker, &QComboBox::activated, this, [this, picker] {
        const LeadershipRole chosen = LeadershipRole(picker->currentData().toInt());
        QMetaObject::invokeMethod(
            this, [this, chosen] { setTargetRole(chosen); }, Qt::QueuedConnection);
    });
    t->addWidget(picker);
    auto *summary = new QLabel(member.suitabilityFor(m_targetRole).summary);
    // Plain text keeps markup-like characters in the summary from being rendered as rich text,
    // which QLabel would otherwise detect by itself.
    summary->setTextFormat(Qt::PlainText);
    summary->setObjectName(QStringLiteral("insightsTargetSummary"));
    summary->setWordWrap(true);
    t->addWidget(summary);
    QList<QWidget *> cards{new PremiumSurface(target, 20, 24)};
    if (m_fullView) {
        auto *decision = new QWidget;
        auto *d = new QVBoxLayout(decision);
        auto *dh = new QLabel(QStringLiteral("Decision options"));
        dh->setStyleSheet(QStringLiteral("font-weight:800;font-size:13pt;"));
        d->addWidget(dh);
        auto *text = new QLabel(QStringLiteral("Assign directly, use the recommendation, or open a "
                                               "member vote from the same leadership workspace."));
        text->setWordWrap(true);
        d->addWidget(text);
        auto *assign = new QPushButton(QStringLiteral("Assign directly"));
        assign->setObjectName(QStringLiteral("insightsAssignDirectly"));
        assign->setIcon(
            core::MaterialIcons::icon(QStringLiteral("shield"), leadership_colors::accent));
        assign->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;color:%1;"
                                             "border-radius:10px;padding:8px 14px;"
                                             "background:transparent;}")
                                  .arg(leadership_colors::accent.name()));
        auto *vote = new QPushButton(QStringLiteral("Create vote for members"));
        vote->setObjectName(QStringLiteral("insightsCreateVoteForMembers"));
        vote->setIcon(core::MaterialIcons::icon(QStringLiteral("how_to_vote"), Qt::white));
        vote->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                           "border-radius:10px;padding:8px 14px;}")
                                .arg(leadership_colors::accent.name()));
        // The returned task is dropped; a QCoro task starts at once and keeps running without its
        // handle.
        connect(assign, &QPushButton::clicked, this, [this] { _assign(); });
        connect(vote, &QPushButton::clicked, this, [this] { _openCreateVote(); });
        d->addWidget(assign);
        d->addWidget(vote);
        // the name goes on the content: the surface keeps its own for its look
        decision->setObjectName(QStringLiteral("insightsDecisionCard"));
        cards << new PremiumSurface(decision, 20, 24);
    }
    auto *cardsBox = new QWidget;
    cardsBox->setObjectName(QStringLiteral("insightsCards"));
    // Equal stretch makes the cards share the row evenly when side by side. In the reduced view
    // the target card is alone and fills it.
    const bool sideBySide = w >= sideBySideWidth;
    cardsBox->setProperty("sideBySide", sideBySide);
    auto *cardsLayout =
        new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, cardsBox);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(24);
    for (QWidget *c : cards)
        cardsLayout->addWidget(c, 1);
    col->addWidget(new LeadershipHeroCard(
        member.fullName,
        m_fullView ? QStringLiteral("Review readiness, recommendation confidence, governance "
                                    "participation, and assignment safeguards before promoting "
                                    "this member.")
                   : QStringLiteral("Review the current leadership fit, recommendation summary, "
                                    "and the role change that has been recorded for this member."),
        cardsBox, QStringLiteral("Leadership Review")));
    // Left empty outside the full view, so the panel gets no action to call; in the full view they
    // start the same coroutines as the buttons in the decision card.
    std::function<void()> onAssign, onVote;
    if (m_fullView) {
        onAssign = [this] {
            _assign();
        };
        onVote = [this] {
            _openCreateVote();
        };
    }
    col->addWidget(new LeadershipInsightsPanel(member, m_targetRole, history, onAssign, onVote, w));
    col->addStretch(1);
    scroll->setWidget(review);
    shell->setBody(scroll);
}

QCoro::Task<> RoleMemberInsightsPage::_assign() {
    // The page can be deleted while the dialog is open, so self must be checked after the await
    // before any member is touched.
    QPointer<RoleMemberInsightsPage> self(this);
    const auto &state = core::ProviderScope::root().read(leadershipMemberProvider(m_memberId));
    if (state.hasError() || !state.valueOrNull() || !state.valueOrNull()->has_value())
        co_return;
    // Record and role are copied before the await: the provider's state and the picker may both
    // change meanwhile, and the dialog must stay with what was chosen at the click.
    const LeadershipMemberRecord member = **state.valueOrNull();
    const LeadershipRole role = m_targetRole;
    // Assigning the role a member already holds ends here with a notice, and no dialog opens.
    if (member.currentRole == role) {
        membership_ui::showColoredSnackBar(
            this,
            member.fullName + QStringLiteral(" already holds the ") + labelOf(role) +
                QStringLiteral(" role. Choose a different role."),
            leadership_colors::amber, std::chrono::milliseconds(4000),
            QStringLiteral("insightsAlreadyHoldsSnack"));
        co_return;
    }
    const QString viewer = service_support::signedInUserId(nullptr).value_or(QString());
    const bool assigned = co_await openConfirmRoleDialog(this, member, role, viewer);
    if (!self || !assigned)
        co_return;
    // Reached only after the dialog reported an assignment, so a failure here concerns the refresh
    // and not the assignment. Dashboard, member and history are all dropped because each may still
    // show the former role.
    try {
        auto &scope = core::ProviderScope::root();
        scope.invalidate(leadershipDashboardProvider);
        scope.invalidate(leadershipMemberProvider(m_memberId));
        scope.invalidate(leadershipHistoryProvider(m_memberId));
    } catch (...) {
        membership_ui::showColoredSnackBar(this, leadershipFailureText(std::current_exception()),
                                           leadership_colors::red, std::chrono::milliseconds(4000),
                                           QStringLiteral("insightsReloadFailedSnack"));
    }
}

QCoro::Task<> RoleMemberInsightsPage::_openCreateVote() {
    QPointer<RoleMemberInsightsPage> self(this);
    auto &scope = core::ProviderScope::root();
    const auto &state = scope.read(leadershipMemberProvider(m_memberId));
    if (state.hasError() || !state.valueOrNull() || !state.valueOrNull()->has_value())
        co_return;
    // Taken before the dashboard await for the same reason as in _assign(): the vote is about the
    // member and role at the time of the click.
    const LeadershipMemberRecord member = **state.valueOrNull();
    const LeadershipRole role = m_targetRole;
    // the association's name and zone, as the hub passes them
    LeadershipDashboardData data;
    // A failed dashboard load doesn't stop the vote; the draft is then built from the
    // default-constructed data.
    try {
        data = co_await leadershipDashboardProvider.future(scope);
    } catch (...) {
    }
    if (!self)
        co_return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    // The draft takes a list of candidates; from this page it always holds just the one member
    // under review.
    const voting::VoteDraft draft =
        buildLeadershipVoteDraft(data.associationName, {member}, role, data.associationTimezone);
    // The administrator role is passed as a constant, since the handlers that lead here are only
    // created in the full view.
    auto *page =
        new voting::CreateVotePage(meetings::MeetingsRole::assocAdmin, std::nullopt, draft);
    co_await nav->push(page);
}

} // namespace kelmar::role_assignment
