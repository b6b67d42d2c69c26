// One governance item's page, opened from the hub, a meeting's linked votes and notices about
// votes, with the viewer's role: the header facts and actions, participation and rules, the
// ballot, the results preview, the audit timeline and the attachments. The vote comes from the
// details provider of (role, vote id), which reads it again every few seconds while the page is
// open; the page keeps only the ballot's selections of its own, which survive those reads.
//
// Object names used by tests: "voteDetailsContent" (the scrolled content), "voteDetailsError",
// "voteDetailsActions" with one "voteDetailsAction" button per entry (its text is the label),
// "voteBallotColumn", "voteSubmitButton", "voteBallotNotice", "voteResultsPreview",
// "voteOpenResultsButton", "voteConductAgainButton", "voteAuditTimeline" with "voteAuditEntry"
// rows, "voteAttachments", and the popups "voteConfirmDialog", "voteShareDialog",
// "voteExportDialog" and "voteVoterListSheet".
#pragma once

#include "core/providers/subscription.h"
#include "features/meetings/models/meetings_types.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
class PullToRefresh;
} // namespace kelmar

namespace kelmar::voting {

struct VoteRecord;
enum class VoteStatus;

class VoteDetailsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 760;
    static constexpr int wrapWidth = 1200;

    VoteDetailsPage(meetings::MeetingsRole role, QString voteId, QWidget *parent = nullptr);
    ~VoteDetailsPage() override;

    meetings::MeetingsRole role() const { return m_role; }
    const QString &voteId() const { return m_voteId; }
    const QStringList &optionSelection() const { return m_optionSelection; }
    const QStringList &candidateSelection() const { return m_candidateSelection; }
    bool isSubmitting() const { return m_submitting; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void render();
    void showVote(const VoteRecord &vote);
    QWidget *buildContent(const VoteRecord &vote);
    QWidget *pair(QWidget *first, QWidget *second) const;
    QWidget *_buildHero(const VoteRecord &vote);
    QWidget *_buildHeaderMeta(const VoteRecord &vote);
    QWidget *_buildActionRow(const VoteRecord &vote);
    QWidget *actionButton(const QString &label);
    QWidget *_buildParticipationColumn(const VoteRecord &vote);
    void renderBallot();
    QWidget *_buildBallotColumn(const VoteRecord &vote);
    QWidget *_buildResultsPreview(const VoteRecord &vote);
    QWidget *_buildAuditTrail(const VoteRecord &vote);
    QWidget *_buildAttachments(const VoteRecord &vote);
    void tapOption(const QString &id);
    void tapCandidate(const QString &id);

    QCoro::Task<> refreshNow();
    void invalidateDetails();
    void invalidateHub();
    void showFailure(const QString &leadIn, const QString &failure);
    QCoro::Task<> _submitVote();
    QCoro::Task<> _updateStatus(VoteStatus status);
    QCoro::Task<> _duplicateVote();
    QCoro::Task<> _editVote();
    QCoro::Task<> _scheduleRerun();
    QCoro::Task<> _exportResults();
    QCoro::Task<> _shareVote();
    QCoro::Task<> _showVoterList();
    QCoro::Task<> openResults();

    bool compact() const { return width() < compactWidth; }
    bool wraps() const { return width() >= wrapWidth; }

    meetings::MeetingsRole m_role;
    QString m_voteId;
    QStringList m_optionSelection;
    QStringList m_candidateSelection;
    bool m_submitting = false;
    std::unique_ptr<VoteRecord> m_vote; // the vote as last delivered, drawn on screen
    MeetingsShell *m_shell = nullptr;
    PullToRefresh *m_pull = nullptr;
    QVBoxLayout *m_ballotHost = nullptr;
    bool m_compact = false;
    bool m_wraps = false;
    bool m_showingError = false;
    core::Subscription m_watch;
};

} // namespace kelmar::voting
