/*
 * Maps the target of a notice to a new page widget. build() picks the factory by the target's kind
 * and passes on the part of the target that kind uses: the tab for the finance center, the id for
 * detail pages. The shared set of factories is created on first use and returned by reference, so
 * changes to it apply to every later build().
 */
#include "features/messaging/notifications/notice_pages.h"

#include "core/navigation/page_destinations.h"
#include "features/finance/pages/finance_pages.h"
#include "features/join_communities/pages/join_communities_page.h"
#include "features/role_assignment/pages/role_member_insights_page.h"

namespace kelmar::messaging {

namespace {

// Calling an empty std::function throws, so a factory nobody has filled gives null, the same
// answer as a target without a page.
template<class F, class... Args> QWidget *made(const F &factory, Args &&...args) {
    return factory ? factory(std::forward<Args>(args)...) : nullptr;
}

} // namespace

QWidget *NoticePageFactories::build(const NoticeTarget &target, ViewerRole role) const {
    using Kind = NoticeTarget::Kind;
    switch (target.kind) {
    case Kind::FinanceCenter:
        return made(financeCenter, target.tab);
    case Kind::MeetingDetails:
        return made(meetingDetails, role, target.id);
    case Kind::VoteDetails:
        return made(voteDetails, role, target.id);
    case Kind::MemberInsights:
        return made(memberInsights, target.id);
    case Kind::Members:
        return made(members);
    case Kind::JoinCommunities:
        return made(joinCommunities);
    case Kind::CommunityProfile:
        return made(communityProfile, target.id);
    // These kinds open no page, and the caller has to expect null for them.
    case Kind::None:
    case Kind::Snack:
        break;
    }
    return nullptr;
}

NoticePageFactories &noticePageFactories() {
    // The initialisers are matched by position, so they must keep the order of the struct's
    // members. The two empty ones are the meeting and vote details, for which build() returns null
    // until someone fills them.
    static NoticePageFactories factories{
        [](int startTab) -> QWidget * { return new finance::FinanceCenterPage(startTab); },
        {},
        {},
        [](QString memberId) -> QWidget * {
            return new role_assignment::RoleMemberInsightsPage(
                std::move(memberId), role_assignment::LeadershipRole::secretary);
        },
        &core::buildMemberList,
        []() -> QWidget * { return new join_communities::JoinCommunitiesPage; },
        [](QString userId) -> QWidget * { return core::buildCommunityProfile(userId); },
    };
    return factories;
}

} // namespace kelmar::messaging
