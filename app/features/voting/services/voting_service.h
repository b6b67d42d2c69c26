// The one service through which voting screens, the meeting details screen and the leadership
// workspace read and write votes. Every operation reads the signed-in user's voting context
// afresh. Which votes, ballots and results a viewer gets is the backend's rule (a voting
// manager of the association, or an eligible member of a vote that is not a draft); status
// advances by the schedule are the backend's too, so reads write nothing.
#pragma once

#include "features/meetings/models/meetings_types.h"
#include "features/voting/models/vote_draft.h"
#include "features/voting/models/voting_models.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {
class ActivityLogService;
class NotificationService;
namespace core {
class BackendClient;
}
} // namespace kelmar

namespace kelmar::voting {

using meetings::MeetingsRole;

// The managers' roles of the voting screens (texts and actions; rights are the backend's).
bool isVotingManagerRole(MeetingsRole role);

struct _VotingContext {
    QString userId;
    QString associationId;
    QString associationName;
    QString userName;
};

class VotingService {
public:
    static inline const QString draftKey = QStringLiteral("voting.create.draft");
    static inline const QString draftOwnerKey = QStringLiteral("voting.create.draft.owner");

    // Defaults: the process-wide backend client, notification and activity-log services.
    explicit VotingService(core::BackendClient *client = nullptr,
                           NotificationService *notifications = nullptr,
                           ActivityLogService *activity = nullptr);

    QCoro::Task<std::optional<_VotingContext>> _getContext() const;

    // Reads. The dashboard never fails once the context is read (no votes on failure).
    QCoro::Task<VotingDashboardData> fetchDashboard(MeetingsRole role) const;
    // Fails with "Unable to determine the current association.", "Vote not found." (also for a
    // vote the viewer may not see) or a backend error.
    QCoro::Task<VoteRecord> fetchVoteDetails(QString voteId, MeetingsRole role) const;
    QCoro::Task<QList<VoteRecord>> fetchMeetingLinkedVotes(QString meetingId,
                                                           MeetingsRole role) const;
    QCoro::Task<QList<VoteSelectableMember>> fetchSelectableMembers(VoteAudience audience) const;
    QCoro::Task<QList<VoteSelectableMeeting>> fetchLinkableMeetings() const;
    QCoro::Task<QList<VoteSelectableAgendaItem>> fetchAgendaItems(QString meetingId) const;

    // Writes; failures are std::runtime_error with the user-facing text.
    QCoro::Task<VoteRecord> createVote(VoteDraft draft, MeetingsRole role) const;
    QCoro::Task<VoteRecord> updateVote(VoteDraft draft, MeetingsRole role, QString voteId) const;

    // The viewer's one ballot on the vote, new or changed; fails with the refusal's text.
    // Which ballots are taken is the backend's rule; the checks here are for their messages.
    QCoro::Task<> submitVote(QString voteId, QStringList selectedOptionIds,
                             QStringList selectedCandidateIds, QStringList ranking) const;
    // Any status from any other; closing and archiving rewrite the stored results.
    QCoro::Task<> updateVoteStatus(QString voteId, VoteStatus status) const;
    // A draft copy two days ahead, two days long, with the same choices.
    QCoro::Task<VoteRecord> duplicateVote(MeetingsRole role, QString voteId) const;
    // The vote again in a new window, all of it or nothing on the server: its ballots and
    // results gone, open now or at the new start.
    QCoro::Task<> rerunVote(QString voteId, QDateTime startAt, QDateTime endAt) const;
    QCoro::Task<QString> exportResultsCsv(QString voteId) const;
    QCoro::Task<QString> buildShareSummary(QString voteId) const;

    // The local draft: one per machine, returned only to the user who saved it.
    void saveDraft(const VoteDraft &draft) const;
    // None when missing, empty, another user's or not a JSON object; throws when the text is
    // not JSON or a member cannot be read.
    QCoro::Task<std::optional<VoteDraft>> loadDraft() const;
    void clearDraft() const;

    // Recounts a vote's results on the server; never fails.
    QCoro::Task<> _syncVoteResults(QString voteId, QString associationId) const;
    // One audit entry and its activity entry; never fails. Ballot entries on anonymous votes get
    // no activity entry from here (the backend writes their anonymous one).
    QCoro::Task<> _recordAudit(QString action, QString actorName, QString actorUserId,
                               QString associationId, QString description, QString title,
                               QString severity, QString voteId,
                               bool anonymousBallot = false) const;
    // The lifecycle notices of one step, to the vote's eligible members but the actor.
    QCoro::Task<> _notifyEligibleUsersForLifecycle(_VotingContext context, VoteStatus status,
                                                   QString title, QString voteId) const;

    static QString _activityActionFromVoteAudit(const QString &action);
    static QString _activityIconFromVoteAudit(const QString &action);
    static QString _readableRole(const QString &slug);

    // Hydration of `votes` rows for a viewer (exposed for the benchmarks and tests).
    QCoro::Task<QList<VoteRecord>> _hydrateVotes(_VotingContext context, MeetingsRole role,
                                                 QList<QJsonObject> rows) const;

private:
    // The vote's row in the caller's association; fails with "Vote not found.".
    QCoro::Task<QJsonObject> _voteRow(_VotingContext context, QString voteId,
                                      QString columns) const;
    QCoro::Task<QList<QJsonObject>> _fetchRows(QString table, QString associationId,
                                               QStringList voteIds) const;
    QCoro::Task<> writeChoices(const _VotingContext &context, const VoteDraft &draft,
                               const QString &voteId) const;
    QCoro::Task<> replaceEligibilityRules(const _VotingContext &context, const VoteDraft &draft,
                                          const QString &voteId) const;

    core::BackendClient *m_client;
    NotificationService *m_notifications;
    ActivityLogService *m_activity;
};

// The draft for editing a stored vote: start and end as read on the vote's zone clock, so an
// unchanged schedule saves the same moments.
VoteDraft draftFromVoteRecord(const VoteRecord &vote);
// The draft of a copy of `vote`, its window 48 and 96 hours after `now` on the vote's clock.
VoteDraft duplicateDraftOf(const VoteRecord &vote, const QDateTime &now);
// The results as CSV text (every line ended by a line feed) and the share summary.
QString resultsCsvText(const VoteRecord &vote);
QString shareSummaryText(const VoteRecord &vote);

// The draft a lifecycle notice takes its audience from (no selected members).
VoteDraft _draftFromVoteRow(const QJsonObject &row);

// The options a draft stores: none for an election; the labelled ones, reindexed; Yes, No and
// Abstain for a yes/no/abstain draft without any.
QList<VoteDraftOption> storedOptionsOf(const VoteDraft &draft);

// Throws "Selected members audience requires at least one member." for a hand-picked audience
// without members.
void _validateEligibilityDraft(const VoteDraft &draft);

} // namespace kelmar::voting
