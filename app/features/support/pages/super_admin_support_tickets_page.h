// The staff's side of the help desk: every association's tickets in one queue with five
// counters, a search and two filters, and beside it the workspace of the selected ticket where
// staff claim, answer, annotate, re-prioritise, re-status and escalate. It re-reads when it
// opens, on request and after each action; no timer, no channel.
//
// Reply and note drafts are kept per ticket, so a reply typed for one customer is never sent to
// another one selected meanwhile.
#pragma once

#include "core/providers/subscription.h"
#include "features/support/models/support_models.h"
#include "features/support/pages/support_desk_page.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar::support {

class SuperAdminSupportTicketsPage final : public SupportDeskPage {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 980;
    static constexpr int kQueueLimit = 60;
    static constexpr int kTimelineLimit = 20;

    explicit SuperAdminSupportTicketsPage(QWidget *parent = nullptr);

    // The tickets that pass the search and the two filters, in their order.
    QList<SupportTicketSummary> _filtered(const QList<SupportTicketSummary> &tickets) const;

    void _refresh() override;
    QCoro::Task<> _replyToTicket(bool internal = false);
    QCoro::Task<> _claim();
    QCoro::Task<> _setStatus(QString value);
    QCoro::Task<> _setPriority(QString value);
    QCoro::Task<> _escalate(QString value);
    void selectTicket(const QString &id) override;
    void setSearchQuery(const QString &query);
    void setStatusFilter(const QString &value);
    void setPriorityFilter(const QString &value);

    static const QStringList &statusFilterValues();
    static const QStringList &workspaceStatusValues();

private:
    void watchDetails();
    void sync();
    void syncMetrics(const QList<SupportTicketSummary> &tickets);
    void syncQueue(const QList<SupportTicketSummary> &tickets);
    void syncFiltered();
    void syncWorkspace();
    void syncComposer();
    void syncLayout() override;
    void syncBusy() override { syncComposer(); }
    void keepDrafts();
    QPushButton *actionMenu(const QString &label, const QStringList &values,
                            std::function<void(QString)> onChoose, QWidget *parent);

    QString m_searchQuery;
    QString m_statusFilter = QStringLiteral("all");
    QString m_priorityFilter = QStringLiteral("all");
    // Drafts of tickets not on screen: id → (reply, note).
    QHash<QString, std::pair<QString, QString>> m_drafts;
    QString m_draftsFor;

    core::Subscription m_canned;

    QBoxLayout *m_filters = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_status = nullptr;
    QComboBox *m_priority = nullptr;
    QWidget *m_workspace = nullptr;
    QVBoxLayout *m_workspaceBody = nullptr;
    QBoxLayout *m_cannedRow = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_replyButton = nullptr;
    QPushButton *m_noteButton = nullptr;
};

} // namespace kelmar::support
