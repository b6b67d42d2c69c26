// The finance center's payout tab: the association's Stripe Connect payout account as the
// server last recorded it, the four payout actions the center supplies (one at a time, each
// outcome shown inline) and the platform fee deducted from online member payments.
#pragma once

#include "features/finance/models/finance_models.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kelmar::finance {

// The texts of the payout account, pure functions of its last recorded state.
QString stripeConnectSummary(const StripeConnectAccountModel &account);
// Empty unless the account is connected and needs action; the phrases in character order.
QString summarizeStripeRequirements(const StripeConnectAccountModel &account);
// "a", "a and b", "a, b, and c".
QString joinReadablePhrases(const QStringList &phrases);
// First 4, "••••", last 4 of an id longer than 8 characters; a shorter one whole.
QString maskStripeAccount(const QString &id);
// "1.50% of every collected amount", with " + $0.30 fixed fee" when there is a fixed fee.
QString platformFeeText(const AssociationPaymentSettingsModel &settings);
// Green when payouts are enabled, violet when charges are, amber when action is required, else
// violet.
QColor stripeAccountColor(const StripeConnectAccountModel &account);

// The red or green outcome panel of the finance forms and the payout tab.
QWidget *financeFeedback(const QString &message, bool error);

// An action returning the sentence shown on success; failures are FinanceExceptions.
using PayoutAction = std::function<QCoro::Task<QString>()>;
struct PayoutActions {
    PayoutAction connect, refresh, dashboard, remove;
};

class PaymentMethodsTab final : public QWidget {
    Q_OBJECT
public:
    PaymentMethodsTab(AssociationPaymentSettingsModel settings, PayoutActions actions,
                      QWidget *parent = nullptr);
    ~PaymentMethodsTab() override;

    // Fresh settings after a reload: the busy flag and the last outcome stay.
    void setSettings(const AssociationPaymentSettingsModel &settings);
    bool isBusy() const { return m_busy; }
    QString errorText() const { return m_error.value_or(QString()); }
    QString successText() const { return m_success.value_or(QString()); }

    QCoro::Task<> _runAction(PayoutAction action);
    QCoro::Task<> _confirmDeleteStripeAccount();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool compact() const;
    void rebuild();

    AssociationPaymentSettingsModel m_settings;
    PayoutActions m_actions;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    bool m_busy = false;
    bool m_builtCompact = false;
    std::optional<QString> m_error;
    std::optional<QString> m_success;
};

} // namespace kelmar::finance
