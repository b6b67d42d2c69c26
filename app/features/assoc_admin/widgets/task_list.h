// The administrator's "Task List": up to four offline income and expense records of the
// association, pending ones first, each opening its details; "View All >" opens the review
// queue. The list reloads when the user comes back from either. A failed first load says so; a
// failed reload keeps the rows shown.
//
// Object names used by tests: "taskRow" (with "taskTitle", "taskSubtitle", "taskPriority",
// "taskDue"), "tasksLoading", "tasksEmpty", "tasksError", "tasksViewAll".
#pragma once

#include "features/expenses/models/financial_governance_types.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace kelmar::assoc_admin {

struct FinancialTask {
    QString id;
    expenses::FinancialGovernanceRecordType type;
    QString title, subtitle, priority, dueLabel;
    expenses::FinancialGovernanceStatus status;
    QDateTime createdAt;

    static FinancialTask fromRow(const QJsonObject &row,
                                 expenses::FinancialGovernanceRecordType type,
                                 const QDateTime &loadedAt);
    bool isApproved() const { return status == expenses::FinancialGovernanceStatus::approved; }
};

// Offline income and expenses as records, pending before approved, newest first, four.
QList<FinancialTask> topTasks(const QList<QJsonObject> &offlineRows,
                              const QList<QJsonObject> &expenseRows, const QDateTime &loadedAt);

class TaskList final : public QWidget {
    Q_OBJECT
public:
    explicit TaskList(QWidget *parent = nullptr);

    const QList<FinancialTask> &tasks() const { return m_tasks; }
    bool isLoading() const { return m_loading; }
    bool failed() const { return m_failed; }

    QCoro::Task<> _loadTasks();

private:
    QCoro::Task<> open(QWidget *page);
    void refresh();

    QList<FinancialTask> m_tasks;
    bool m_loading = true;
    bool m_loaded = false; // a load has succeeded
    bool m_failed = false;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace kelmar::assoc_admin
