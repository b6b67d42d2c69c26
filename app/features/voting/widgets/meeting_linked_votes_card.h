// The votes linked to one meeting, for the meeting's details page: each row shows its vote's
// status and type badges and opens its vote's page, and managers start a new vote already linked
// to the meeting, in the meeting's category. The list is read again when the
// builder or a vote's page closes.
#pragma once

#include "core/providers/subscription.h"
#include "features/meetings/models/meetings_types.h"

#include <QFrame>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace kelmar::voting {

class MeetingLinkedVotesCard final : public QFrame {
    Q_OBJECT
public:
    // `category` is the meeting type's label ("General Meeting", "AGM", ...).
    MeetingLinkedVotesCard(QString meetingId, QString meetingTitle, QString category,
                           meetings::MeetingsRole role, QWidget *parent = nullptr);

private:
    void render();
    void refresh();
    QCoro::Task<> openCreateVote();
    QCoro::Task<> openVote(QString voteId);

    QString m_meetingId;
    QString m_meetingTitle;
    QString m_category;
    meetings::MeetingsRole m_role;
    QVBoxLayout *m_list;
    core::Subscription m_watch;
};

} // namespace kelmar::voting
