// The six-step builder of a governance item: Basics, Schedule, Eligibility, Choices, Rules and
// Review, one step at a time between a progress header and the footer buttons. It creates a
// new vote or edits one (`voteId`), starting from `initialDraft`, or else from the signed-in
// user's locally saved draft.
#pragma once

#include "core/providers/subscription.h"
#include "features/meetings/models/meetings_types.h"
#include "features/voting/models/vote_draft.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
}

namespace kelmar::voting {

class CreateVotePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stepCount = 6;
    static constexpr int compactWidth = 760;

    CreateVotePage(meetings::MeetingsRole role, std::optional<QString> voteId = std::nullopt,
                   std::optional<VoteDraft> initialDraft = std::nullopt, QWidget *parent = nullptr);

    meetings::MeetingsRole role() const { return m_role; }
    const std::optional<QString> &voteId() const { return m_voteId; }
    int currentStep() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    const VoteDraft &draft() const { return m_draft; }

    static QString stepLabel(int step);

private:
    void build();
    QWidget *_buildStepHeader();
    QWidget *_buildFooterActions();
    QWidget *_buildBasicsStep();
    QWidget *_buildTimingStep();
    QWidget *_buildEligibilityStep();
    QWidget *_buildOptionsStep();
    QWidget *_buildRulesStep();
    QWidget *_buildReviewStep();
    void watchLists();
    void _syncControllers();
    void _applyDraft(const VoteDraft &draft);
    void goToStep(int step);
    void showSnack(const QString &message);
    QCoro::Task<> restoreSavedDraft();
    QCoro::Task<> _saveDraftOnly();
    QCoro::Task<> _submit();
    QCoro::Task<> pickType();
    QCoro::Task<> pickMeeting();
    QCoro::Task<> pickAgendaItem();
    // A choice sheet of vocabulary values whose pick is stored in `field`.
    template<class E>
    QCoro::Task<> pickValue(QString sheet, QString title, QList<E> values, bool describe,
                            E VoteDraft::*field);
    void pickReminder();
    void pickAudience();
    void pickMethod();
    void pickOptionMode();
    void pickResultVisibility();
    bool compact() const;

    meetings::MeetingsRole m_role;
    std::optional<QString> m_voteId;
    VoteDraft m_draft;
    int m_step = 0;
    bool m_submitting = false;
    bool m_basicsChecked = false;

    QLineEdit *m_title;
    QPlainTextEdit *m_description;
    QLineEdit *m_category;
    QPlainTextEdit *m_adminNotes;

    MeetingsShell *m_shell = nullptr;
    QPushButton *m_saveDraft = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    QVBoxLayout *m_formSlot = nullptr;
    QVBoxLayout *m_footerSlot = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_footer = nullptr;

    core::Subscription m_meetingsWatch;
    core::Subscription m_agendaWatch;
    core::Subscription m_membersWatch;
    std::optional<QString> m_watchedMeeting;
    std::optional<VoteAudience> m_watchedAudience;
};

} // namespace kelmar::voting
