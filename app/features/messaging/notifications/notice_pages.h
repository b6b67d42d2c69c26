// The pages a tap on a notice opens, each made by a factory. The pages of features that this one
// reaches through their public headers or core's destinations are built in; the composition
// (app/routes) fills the factories of pages it knows better, and tests put their own in place to
// see what was opened.
#pragma once

#include "features/messaging/notifications/notification_rules.h"

#include <QString>

#include <functional>

class QWidget;

namespace kelmar::messaging {

struct NoticePageFactories {
    std::function<QWidget *(int startTab)> financeCenter;
    std::function<QWidget *(ViewerRole role, QString meetingId)> meetingDetails;
    std::function<QWidget *(ViewerRole role, QString voteId)> voteDetails;
    // The member's leadership review, for the role secretary.
    std::function<QWidget *(QString memberId)> memberInsights;
    std::function<QWidget *()> members;
    std::function<QWidget *()> joinCommunities;
    std::function<QWidget *(QString userId)> communityProfile;

    // The page of `target` (with `role` for meetings and votes); null when it opens none.
    QWidget *build(const NoticeTarget &target, ViewerRole role) const;
};

NoticePageFactories &noticePageFactories();

} // namespace kelmar::messaging
