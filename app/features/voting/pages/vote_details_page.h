// One governance item's page, opened from the hub and by notices about votes. It stands in
// under its own name, with the arguments its openers give, until the page is built.
#pragma once

#include "features/meetings/models/meetings_types.h"
#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::voting {

class VoteDetailsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    VoteDetailsPage(meetings::MeetingsRole role, QString voteId, QWidget *parent = nullptr);
    meetings::MeetingsRole role() const { return m_role; }
    const QString &voteId() const { return m_voteId; }

private:
    meetings::MeetingsRole m_role;
    QString m_voteId;
};

} // namespace kelmar::voting
