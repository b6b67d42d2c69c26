// The one service of the leadership workspace: it finds the signed-in user's association, reads
// every row the scoring needs in one load, scores the members and packs the dashboard; it looks
// up one member and their history, reads the viewer's stored role, and assigns roles with their
// history, activity entry and notice. It keeps nothing between calls.
#pragma once

#include "features/financial_reports/models/financial_report_date_range.h"
#include "features/financial_reports/models/financial_report_records.h"
#include "features/role_assignment/models/leadership_records.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::role_assignment {

// A refusal of assignRole, carrying the user-facing sentence.
class RoleAssignmentException : public std::runtime_error {
public:
    explicit RoleAssignmentException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class RoleAssignmentService {
public:
    // Ids per `in` filter: long lists are read in chunks of this many.
    static constexpr int inChunkSize = 200;
    static constexpr int activityLimit = 300;
    static constexpr int historyLimit = 100;
    static constexpr int historyFallbackLimit = 120;

    // The dues compliance reports for the filters given, one per filter in their order (the
    // reports service's dues figures by default).
    using DuesReportLoader =
        std::function<QCoro::Task<QList<financial_reports::DuesComplianceReport>>(
            QList<financial_reports::FinancialReportFilters>)>;

    // A null client stands for the process-wide one.
    explicit RoleAssignmentService(core::BackendClient *client = nullptr,
                                   DuesReportLoader duesLoader = {});

    // One load of the workspace. No session or no association gives the empty dashboard; a
    // failed read (other than the eligibility rules, the dues reports and the association name)
    // fails the load.
    QCoro::Task<LeadershipDashboardData> fetchDashboard() const;
    // A member of a full load, or none. A viewer who is not the association's administrator
    // gets only their own review: another id gives none without a load.
    QCoro::Task<std::optional<LeadershipMemberRecord>> fetchMember(QString memberId) const;
    QCoro::Task<QList<LeadershipHistoryEntry>> fetchRoleHistoryForMember(QString memberId) const;
    // The viewer's role_slug as stored; "member" without a session, a row or a value.
    QCoro::Task<QString> fetchCurrentRoleSlug() const;
    // Checks in order (administrator, member, stale role, same role, last administrator), then
    // writes the role's slug, the history row, the activity entry and the member's notice.
    QCoro::Task<> assignRole(LeadershipRole expectedCurrentRole, QString memberId,
                             LeadershipRole newRole, LeadershipSuitability suitability,
                             LeadershipAssignmentSource source) const;

    static QList<LeadershipMemberRecord> applyFilters(const QList<LeadershipMemberRecord> &members,
                                                      const LeadershipFilters &filters,
                                                      LeadershipRole targetRole);
    static LeadershipHistoryEntry _historyFromRoleHistoryRow(const QJsonObject &row);
    static LeadershipHistoryEntry _historyFromActivityRow(const QJsonObject &row);

    struct RoleContext {
        QString userId;
        QString fullName;
        std::optional<QString> avatarUrl;
        QString associationId;
        QString associationName = QStringLiteral("Association");
        QString associationTimezone;
        LeadershipRole role = LeadershipRole::member;
    };
    QCoro::Task<std::optional<RoleContext>> _getContext(bool requireAdmin = false) const;
    QCoro::Task<QList<LeadershipHistoryEntry>> _fetchRoleHistory(QString associationId) const;

private:
    core::BackendClient &client() const;
    QCoro::Task<LeadershipDashboardData> loadDashboard(RoleContext context) const;
    QCoro::Task<QList<QJsonObject>> readIn(QString table, QString columns, QString associationId,
                                           QString column, QStringList ids) const;
    QCoro::Task<QList<QJsonObject>> readActivity(QString associationId,
                                                 QStringList memberIds) const;

    core::BackendClient *m_client;
    DuesReportLoader m_duesLoader;
    // The user's row the viewer's role was read from, handed to the next context read of the
    // same user (a page reads the role, then the workspace) within a moment, once.
    struct HandedRow {
        QString userId;
        QJsonObject row;
        QDeadlineTimer until;
    };
    mutable std::optional<HandedRow> m_handedRow;
};

} // namespace kelmar::role_assignment
