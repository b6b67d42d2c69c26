/*
 * Runs a plan change as a small state machine: m_step picks the body, and render() builds that
 * body anew instead of updating widgets in place. confirm() moves from review to working, then to
 * success or back to review; a plan with an amount goes through createPlanCheckout(),
 * PayPalApprovalPage and waitForPlan(), one without through changePlan(). On the success body
 * runSuccessAction() runs a button's action and pops the page with its value. The page can be
 * destroyed while a coroutine waits, so each coroutine holds it in a QPointer and tests that
 * before using members again.
 */
#include "features/billing/pages/plan_checkout_flow_page.h"

#include "core/navigation/app_navigator.h"
#include "features/billing/models/plan_pricing.h"
#include "features/billing/pages/paypal_approval_page.h"
#include "features/billing/services/billing_service.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include <qcoro/qcorotimer.h>

namespace kelmar {

namespace {

QLabel *text(const QString &value, const QString &style = {}) {
    auto *l = new QLabel(value);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// The value labels share one object name, and the "label" property holds the caption, so a lookup
// can tell Amount from Member limit. The stretch of 1 gives spare width to the caption and pushes
// the value to the right.
QLayout *detailRow(const QString &label, const QString &value) {
    auto *row = new QHBoxLayout;
    row->addWidget(text(label, QStringLiteral("color:#6B7280;")), 1);
    auto *v = text(value, QStringLiteral("font-weight:700;"));
    v->setObjectName(QStringLiteral("reviewValue"));
    v->setProperty("label", label);
    row->addWidget(v);
    return row;
}

QString intervalLabel(BillingInterval interval) {
    return interval == BillingInterval::yearly ? QStringLiteral("Yearly")
                                               : QStringLiteral("Monthly");
}

} // namespace

// As a string this value reads "true", not "dashboard", so SubscriptionBillingPage::openCheckout()
// leaves the billing page open after the wizard has closed.
PlanCheckoutFlowPage::SuccessButton PlanCheckoutFlowPage::defaultFirstButton() {
    return {QStringLiteral("Back to billing center"), []() -> QCoro::Task<QVariant> {
                co_return QVariant(true);
            }};
}

// openCheckout() compares the closing value with this exact word and then pops the billing page
// too, so the two have to change together.
PlanCheckoutFlowPage::SuccessButton PlanCheckoutFlowPage::defaultSecondButton() {
    return {QStringLiteral("Continue to dashboard"), []() -> QCoro::Task<QVariant> {
                co_return QVariant(QStringLiteral("dashboard"));
            }};
}

// Cuts out the first "Exception: " and then the outer white space: "Exception: Card declined"
// becomes "Card declined". A text that is blank after that gives the general sentence, so the
// snack bar is never empty.
QString PlanCheckoutFlowPage::failureText(const QString &error) {
    QString text = error;
    const qsizetype prefix = text.indexOf(QStringLiteral("Exception: "));
    // 11 is the length of "Exception: " with its colon and space; a different prefix needs a
    // different count.
    if (prefix >= 0)
        text.remove(prefix, 11);
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("We could not complete that step just now.") : text;
}

// A caller's button counts only if it has an action, because calling an empty std::function
// throws; otherwise the default takes its place. The amount is worked out from m_plan, as the
// parameter has been moved from by then, and this relies on m_plan being declared before m_amount
// in the class.
PlanCheckoutFlowPage::PlanCheckoutFlowPage(BillingDashboardData data, SubscriptionPlanModel plan,
                                           BillingInterval interval,
                                           std::optional<SuccessButton> first,
                                           std::optional<SuccessButton> second, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_plan(std::move(plan))
    , m_interval(interval)
    , m_buttons{first && first->action ? *first : defaultFirstButton(),
                second && second->action ? *second : defaultSecondButton()}
    , m_amount(planAmount(m_plan, interval)) {
    setObjectName(QStringLiteral("PlanCheckoutFlowPage"));
    m_shell = new MeetingsShell(QStringLiteral("Plan checkout"),
                                QStringLiteral("Review the change before it takes effect."), {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    render();
}

// The working step has no body of its own: it reuses the review, which then says "Working..." and
// has its buttons disabled. Call this after changing m_step or m_runningAction, since the widgets
// read them only while they are built.
void PlanCheckoutFlowPage::render() {
    m_shell->setBody(m_step == Step::success ? buildSuccess() : buildReview());
}

QWidget *PlanCheckoutFlowPage::buildReview() {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(12);
    layout->addWidget(text(m_plan.displayName + QStringLiteral(" plan"),
                           QStringLiteral("font-size:22px;font-weight:800;")));
    layout->addLayout(detailRow(QStringLiteral("Billing interval"), intervalLabel(m_interval)));
    layout->addLayout(detailRow(QStringLiteral("Amount"), amountDisplay(m_interval, m_amount)));
    layout->addLayout(detailRow(QStringLiteral("Member limit"), m_plan.memberLimitLabel()));
    layout->addLayout(
        detailRow(QStringLiteral("Active members"), QString::number(m_data.activeMemberCount)));
    // A count equal to the limit fits: with a limit of 50, 50 active members pass, while 51 bring
    // up the red line and disable the confirm button. An unlimited plan skips the comparison,
    // whatever its memberLimit holds. The count comes from the data given to the constructor and
    // is not refreshed while the wizard is open.
    const bool fits = m_plan.isUnlimited() || m_data.activeMemberCount <= m_plan.memberLimit;
    if (!fits)
        layout->addWidget(text(QStringLiteral("This plan allows up to %1 members; the association "
                                              "has %2 active members.")
                                   .arg(m_plan.memberLimit)
                                   .arg(m_data.activeMemberCount),
                               QStringLiteral("color:#B91C1C;")));
    const bool working = m_step == Step::working;
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("checkoutCancel"));
    cancel->setEnabled(!working);
    // Pops without a value, which openCheckout() reads as an empty string, so the billing page
    // stays.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    buttons->addWidget(cancel);
    buttons->addStretch();
    // The caption announces the path confirm() will take: an amount above 0 leads to the payment
    // page, otherwise the plan is changed directly.
    auto *confirmButton = new QPushButton(working        ? QStringLiteral("Working...")
                                          : m_amount > 0 ? QStringLiteral("Continue to payment")
                                                         : QStringLiteral("Confirm plan change"));
    confirmButton->setObjectName(QStringLiteral("checkoutConfirm"));
    confirmButton->setMinimumHeight(42);
    confirmButton->setEnabled(!working && fits);
    // The returned task is dropped. A QCoro coroutine starts at once and runs on without its
    // handle, so confirm() has to deal with its own errors.
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirm(); });
    buttons->addWidget(confirmButton);
    layout->addLayout(buttons);
    return onSurface(content);
}

QWidget *PlanCheckoutFlowPage::buildSuccess() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("checkoutSuccess"));
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(12);
    layout->addWidget(
        text(QStringLiteral("Plan updated"), QStringLiteral("font-size:22px;font-weight:800;")));
    layout->addWidget(text(QStringLiteral("Your association is now on the %1 plan, billed %2.")
                               .arg(m_plan.displayName, intervalLabel(m_interval).toLower())));
    for (int i = 0; i < 2; ++i) {
        // m_runningAction is -1 while idle, otherwise the index of the running button. With 0
        // running, the first button carries the hourglass and busy = true, and both are disabled,
        // so the second action cannot start beside it.
        const bool running = m_runningAction == i;
        auto *button = new QPushButton(running ? QStringLiteral("⏳ ") + m_buttons[i].label
                                               : m_buttons[i].label);
        button->setObjectName(i == 0 ? QStringLiteral("successPrimary")
                                     : QStringLiteral("successSecondary"));
        button->setProperty("busy", running);
        button->setMinimumHeight(42);
        button->setEnabled(m_runningAction < 0);
        button->setStyleSheet(i == 0 ? QStringLiteral("QPushButton{background:#7C3AED;color:white;"
                                                      "border-radius:12px;font-weight:700;}")
                                     : QStringLiteral("QPushButton{background:transparent;"
                                                      "border:1px solid #7C3AED;"
                                                      "color:#7C3AED;border-radius:12px;}"));
        connect(button, &QPushButton::clicked, this, [this, i] { runSuccessAction(i); });
        layout->addWidget(button);
    }
    return onSurface(content);
}

QWidget *PlanCheckoutFlowPage::onSurface(QWidget *content) const {
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 8, 24, 24);
    auto *surface = new PremiumSurface(content);
    surface->setMaximumWidth(640);
    // The 48 is the left and right margin of 24 each. A page 400 wide gives a minimum of 352, one
    // 1000 wide gives 480, and one narrower than 48 gives 0 instead of a negative width. The width
    // is read when the body is built, so a resize counts only from the next render().
    surface->setMinimumWidth(std::min(480, std::max(0, width() - 48)));
    outer->addWidget(surface, 0, Qt::AlignHCenter | Qt::AlignTop);
    outer->addStretch();
    return page;
}

// The navigator is looked up before the label is created, so no label is left without an owner
// when there is none; the message is then not shown.
void PlanCheckoutFlowPage::showError(const QString &message) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    auto *bar = new QLabel(message);
    bar->setObjectName(QStringLiteral("errorSnackBar"));
    bar->setWordWrap(true);
    bar->setStyleSheet(QStringLiteral("background:#DC2626;color:white;padding:12px 16px;"
                                      "border-radius:8px;"));
    nav->showSnackBar(bar);
}

QCoro::Task<> PlanCheckoutFlowPage::confirm() {
    // Only the review may start a change. A second call during the working step ends here, so it
    // requests no second checkout session.
    if (m_step != Step::review)
        co_return;
    // The locals live in the coroutine frame and outlast the page; the members do not. That is why
    // self is tested after a co_await before the page is used.
    QPointer<PlanCheckoutFlowPage> self(this);
    // Set and drawn before the first co_await, so the buttons are already disabled when control
    // returns to the event loop.
    m_step = Step::working;
    render();
    QString failure;
    bool done = false;
    try {
        BillingService service;
        if (m_amount > 0) {
            const QUrl checkout = co_await service.createPlanCheckout(m_plan.id, m_interval);
            if (!self)
                co_return;
            core::AppNavigator *nav = core::AppNavigator::of(this);
            if (nav) {
                auto *approval = new PayPalApprovalPage(checkout, QStringLiteral("stripe"),
                                                        QStringLiteral("Complete payment"));
                const QVariant paid = co_await nav->push(approval);
                if (!self)
                    co_return;
                // The back arrow gives an invalid QVariant and an unsuccessful checkout gives
                // false; both read as false here. done stays false and failure empty, so the
                // review returns without an error message.
                if (paid.toBool()) {
                    // The checkout's true is not enough for the success step: the subscription
                    // itself has to show the plan first.
                    done = co_await waitForPlan();
                    if (!self)
                        co_return;
                    if (!done)
                        failure = QStringLiteral("The payment is still being confirmed. Check "
                                                 "the billing center again in a moment.");
                }
            }
        } else {
            // A returned text is a warning about a change that did go through, so it goes to the
            // snack bar and the success step still follows.
            const QString warning = co_await service.changePlan(m_plan.id, m_interval);
            if (!self)
                co_return;
            done = true;
            if (!warning.isEmpty())
                if (core::AppNavigator *nav = core::AppNavigator::of(this))
                    nav->showSnackBarMessage(warning);
        }
    } catch (const BillingException &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // An exception jumps past the tests inside the try, so the page may be gone here as well.
    if (!self)
        co_return;
    m_step = done ? Step::success : Step::review;
    render();
    if (!done && !failure.isEmpty())
        showError(failureText(failure));
}

// Makes up to 10 reads with 9 pauses of one second between them, so it gives up after about 9
// seconds plus the time of the reads. false means that the plan was not seen or that the page is
// gone; confirm() tells these apart with its own pointer.
QCoro::Task<bool> PlanCheckoutFlowPage::waitForPlan() {
    QPointer<PlanCheckoutFlowPage> self(this);
    BillingService service;
    for (int read = 0; read < confirmationReads; ++read) {
        if (read > 0) {
            QTimer pause;
            pause.setSingleShot(true);
            // Has to come before the await, as QCoro does not wait for a timer that is not
            // running.
            pause.start(confirmationPause);
            co_await pause;
            // Also covers a read that threw: the catch below goes round the loop without testing
            // self, and m_data is used next.
            if (!self)
                co_return false;
        }
        try {
            const auto subscription = co_await service.fetchSubscription(m_data.associationId);
            if (!self)
                co_return false;
            // Both have to match. In a move from monthly to yearly on the same plan the id is
            // right from the start, so the id alone would report success before the change is
            // applied.
            if (subscription && subscription->planId == m_plan.id &&
                subscription->billingInterval == m_interval)
                co_return true;
        } catch (const std::exception &error) {
            // A failed read uses up one of the tries but does not end the wait, since the next one
            // may succeed.
            qWarning().noquote() << "Plan checkout: confirming read failed:" << error.what();
        }
    }
    co_return false;
}

QCoro::Task<> PlanCheckoutFlowPage::runSuccessAction(int index) {
    if (m_runningAction >= 0)
        co_return;
    QPointer<PlanCheckoutFlowPage> self(this);
    m_runningAction = index;
    render();
    // Only an exception leaves this empty. An action that returns an invalid QVariant still counts
    // as finished and closes the page.
    std::optional<QVariant> result;
    QString failure;
    try {
        auto actionTask = m_buttons[index].action();
        result = co_await actionTask;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Back to idle before render(), or the rebuilt buttons would stay disabled after a failure and
    // the user could not try again.
    m_runningAction = -1;
    if (result) {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop(*result);
        co_return;
    }
    render();
    showError(failureText(failure));
}

} // namespace kelmar
