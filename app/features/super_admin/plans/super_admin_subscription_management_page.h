// The console page "Subscriptions": the associations spread over the plans, the active, paid and
// Free-plan counts and the monthly recurring value, one plan's associations with a search, and
// the campaign composer that mails one plan's administrators a reminder or a promotion. It
// changes no billing record.
//
// Object names: "SuperAdminSubscriptionManagementPage", "portfolioLoading", "portfolioError"
// (with "portfolioRetry"), "refreshSubscriptions", "portfolioHero" ("sendCampaignButton",
// "managePlansButton"), "portfolioMetric_<label>" (with "metricValue"), "planPortfolioCard"
// (property "planId", "selected"), "noPlans", "associationPanel" ("associationPanelTitle",
// "associationPanelCount", "associationSearch", "associationRow" with property
// "associationId", "noMatchingAssociations"); the composer "SubscriptionCampaignDialog" with
// "campaignPlan", "campaignAssociation", "campaignReminder", "campaignPromotion",
// "campaignSubject", "campaignMessage", "campaignCancel", "campaignSend" and "<field>Error".
#pragma once

#include "core/providers/subscription.h"
#include "features/super_admin/plans/super_admin_plan_models.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::super_admin {

class SuperAdminSubscriptionManagementPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 768;

    explicit SuperAdminSubscriptionManagementPage(QWidget *parent = nullptr);

    // The selected portfolio (the remembered plan, else the first) and its associations that
    // match `query` on name or subscription status; none without portfolios.
    static std::optional<SuperAdminPlanPortfolio>
    selectedPortfolio(const SuperAdminPlansOverview &overview,
                      const std::optional<QString> &planId);
    static QList<SuperAdminPlanAssociation> filtered(const SuperAdminPlanPortfolio &portfolio,
                                                     const QString &query);

    void selectPlan(const QString &planId);
    void setQuery(const QString &text);
    QCoro::Task<> _openCampaignComposer(SuperAdminPlansOverview overview);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void syncPanel();
    QWidget *buildBody(const SuperAdminPlansOverview &overview);

    std::optional<QString> m_selectedPlanId;
    std::optional<bool> m_compact;
    QString m_query;
    PullToRefresh *m_body;
    QPointer<QWidget> m_panelHolder;
    std::optional<SuperAdminPlansOverview> m_shown;
    core::Subscription m_watch;
};

class SubscriptionCampaignDialog final : public QWidget {
    Q_OBJECT
public:
    SubscriptionCampaignDialog(QList<SuperAdminPlanPortfolio> portfolios, QString initialPlanId,
                               bool fullScreen, QWidget *parent = nullptr);

    static std::optional<QString> subjectError(const QString &text);
    static std::optional<QString> messageError(const QString &text);
    // "Subscription message sent to 1 association admin." / "... to 3 association admins."
    static QString sentText(int count);

    QString planId() const { return m_planId; }
    std::optional<QString> associationId() const { return m_associationId; }
    bool isSending() const { return m_sending; }
    QCoro::Task<> _send();
    // As tall as its content (the window caps it); its content scrolls past that.
    QSize sizeHint() const override;

private:
    void fillAssociations();
    void setSending(bool sending);
    bool validate();

    QList<SuperAdminPlanPortfolio> m_portfolios;
    QString m_planId;
    std::optional<QString> m_associationId;
    QString m_campaignType = QStringLiteral("reminder");
    bool m_sending = false;
    QComboBox *m_plan;
    QComboBox *m_association;
    QRadioButton *m_reminder;
    QRadioButton *m_promotion;
    QLineEdit *m_subject;
    QPlainTextEdit *m_message;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QWidget *m_content;
};

} // namespace kelmar::super_admin
