// The plan change wizard. The review shows the plan, the interval, the amount and the member
// limit against the active members. Confirming a plan that costs something asks the server for
// a checkout session, shows it in the embedded checkout page and, when that reports success,
// reads the subscription again until it shows the plan (the server applies it on the provider's
// completion event); a plan that costs nothing is changed by the server at once. Then the
// success step with its two buttons. Cancelling or leaving the checkout returns to the review.
#pragma once

#include "features/billing/models/billing_dashboard_data.h"

#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QPushButton;

namespace kelmar {

class MeetingsShell;

class PlanCheckoutFlowPage : public QWidget {
    Q_OBJECT
public:
    // Reads of the subscription after a reported payment, and the pause between them.
    static constexpr int confirmationReads = 10;
    static constexpr std::chrono::milliseconds confirmationPause{1000};

    // A success-step button: its label and the action whose value the wizard closes with.
    struct SuccessButton {
        QString label;
        std::function<QCoro::Task<QVariant>()> action;
    };

    enum class Step { review, working, success };

    PlanCheckoutFlowPage(BillingDashboardData data, SubscriptionPlanModel plan,
                         BillingInterval interval, std::optional<SuccessButton> first = {},
                         std::optional<SuccessButton> second = {}, QWidget *parent = nullptr);

    Step step() const { return m_step; }
    double amount() const { return m_amount; }

    // "Back to billing center" closes with true, "Continue to dashboard" with "dashboard".
    static SuccessButton defaultFirstButton();
    static SuccessButton defaultSecondButton();
    // An action's failure as the snack bar says it.
    static QString failureText(const QString &error);

private:
    void render();
    QWidget *buildReview();
    QWidget *buildSuccess();
    QCoro::Task<> confirm();
    QCoro::Task<bool> waitForPlan();
    QCoro::Task<> runSuccessAction(int index);
    void showError(const QString &text);

    BillingDashboardData m_data;
    SubscriptionPlanModel m_plan;
    BillingInterval m_interval;
    SuccessButton m_buttons[2];
    double m_amount = 0;
    Step m_step = Step::review;
    int m_runningAction = -1;
    MeetingsShell *m_shell = nullptr;
};

} // namespace kelmar
