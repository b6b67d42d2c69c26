// Acting on many members of the signed-in administrator's association at once: the paged,
// filtered member list of the bulk page, the eligibility of a selection for an action (who is
// blocked and why), and the four actions (mark inactive, reactivate, delete, CSV export). Every
// call establishes the administrator context afresh and refuses anyone who is not an
// association administrator; nothing is kept between calls.
#pragma once

#include "features/members/models/bulk_member_models.h"

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace members {

// A refusal of the administrator context, carrying the sentence for the user.
class BulkMemberActionsException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BulkMemberActionsService {
public:
    // Over `client`, else the process-wide backend client.
    explicit BulkMemberActionsService(core::BackendClient *client = nullptr);

    QCoro::Task<BulkMembersFetchResult> fetchMembersForBulkActions(BulkMemberQuery query) const;
    QCoro::Task<BulkActionValidationResult> validateBulkAction(BulkMemberActionType action,
                                                               QStringList memberIds) const;
    QCoro::Task<BulkActionExecutionResult> deactivateMembersBulk(QStringList memberIds) const;
    QCoro::Task<BulkActionExecutionResult> reactivateMembersBulk(QStringList memberIds) const;
    QCoro::Task<BulkActionExecutionResult> deleteMembersBulk(QStringList memberIds) const;
    QCoro::Task<BulkActionExecutionResult> exportMembersCsv(QStringList memberIds) const;
    // Runs the service operation of `action`.
    QCoro::Task<BulkActionExecutionResult> run(BulkMemberActionType action,
                                               QStringList memberIds) const;

    static QString readableRole(const QString &roleSlug);
    static bool isAssocAdminRole(const QString &roleSlug);
    // The export's text: the header and one row per member, CR LF between rows, none after the
    // last; text fields pass through the spreadsheet formula guard.
    static QString membersCsv(const QList<BulkMemberRecord> &members);
    // "a", "a, b" or "a, b, and c".
    static QString _memberNamesPreview(const QStringList &names);
    // The activity entry's description for `names` affected by `action`.
    static QString activityDescription(BulkMemberActionType action, const QString &actorName,
                                       const QStringList &names);

private:
    struct AdminContext;
    QCoro::Task<AdminContext> _requireAdminContext() const;
    QCoro::Task<BulkActionExecutionResult> setActive(QStringList memberIds, bool active) const;
    QCoro::Task<> _logBulkMemberAction(BulkMemberActionType action,
                                       BulkActionValidationResult validation,
                                       QList<BulkMemberRecord> affected) const;
    QCoro::Task<std::optional<QString>> _saveCsv(QString text) const;

    core::BackendClient *m_client;
};

} // namespace members
} // namespace kelmar
