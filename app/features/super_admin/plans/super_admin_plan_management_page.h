// The console page "Update Plans": every plan definition as a card (capacity, prices, feature
// count, visibility), each opening EditPlanPage, the form that changes one plan through the
// staff-only plan function. Changes reach only later sign-ups and checkouts.
//
// Object names: "SuperAdminPlanManagementPage", "plansLoading", "plansRetry", "planHeader",
// "planCard" (property "planId", with "planCardTitle", "planCardLimit", "planStateBadge",
// "planMetric_<label>", "editPlanButton"); "EditPlanPage" with "planDisplayName",
// "planUnlimited", "planMemberLimit", "planVisible", "planMonthlyPrice", "planYearlyPrice",
// "planFeatures", "savePlanButton", "priceRow" and "<field>Error" labels.
#pragma once

#include "core/providers/subscription.h"
#include "features/super_admin/plans/super_admin_plan_models.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::super_admin {

class SuperAdminPlanManagementPage final : public QWidget {
    Q_OBJECT
public:
    explicit SuperAdminPlanManagementPage(QWidget *parent = nullptr);

    // "Up to 500 members", or "Unlimited members" from 999999.
    static QString limitText(int memberLimit);

private:
    void sync();
    QWidget *planCard(const SuperAdminPlanRecord &plan);

    PullToRefresh *m_body;
    core::Subscription m_watch;
};

class EditPlanPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 650;
    static inline const QString kFailure =
        QStringLiteral("Unable to update this plan. Review the values and try again.");
    static inline const QString kSaved =
        QStringLiteral("Plan definition updated. Existing subscriptions were not changed.");

    explicit EditPlanPage(SuperAdminPlanRecord plan, QWidget *parent = nullptr);

    // The field rules: the message of an invalid value, none for a valid one.
    static std::optional<QString> displayNameError(const QString &text);
    static std::optional<QString> memberLimitError(const QString &text);
    static std::optional<QString> amountError(const QString &text);
    static std::optional<QString> featuresError(const QString &text);
    // One feature per line, trimmed, blank lines dropped.
    static QStringList featureLines(const QString &text);

    bool isSaving() const { return m_saving; }
    QCoro::Task<> _save();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool validate();
    void setSaving(bool saving);
    void layoutPrices();

    SuperAdminPlanRecord m_plan;
    QLineEdit *m_name;
    QLineEdit *m_limit;
    QLineEdit *m_monthly;
    QLineEdit *m_yearly;
    QPlainTextEdit *m_features;
    QCheckBox *m_unlimitedSwitch;
    QCheckBox *m_activeSwitch;
    QWidget *m_limitBox;
    QBoxLayout *m_priceRow;
    QPushButton *m_saveButton;
    bool m_active;
    bool m_unlimited;
    bool m_saving = false;
};

} // namespace kelmar::super_admin
