// Where a tap on a notice leads, what it looks like, and how announcements are titled and
// coloured by age.
#include "features/messaging/notifications/notification_rules.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using namespace kelmar::messaging;
using Kind = NoticeTarget::Kind;

// Checks the rule functions for notices and announcements against tables of JSON rows and expected
// results, without widgets, a feed or a clock. This helper builds a row in which the address,
// action type and data keys are present even when unset, as null or an empty object; rows that
// need another shape are written out in their table. Several cases match two rules at once, and
// these pin down which rule wins. The age rule receives the current time as an argument, so its
// result does not depend on when the test runs.
QJsonObject notice(const char *type, QJsonValue url = QJsonValue::Null,
                   QJsonValue actionType = QJsonValue::Null, QJsonObject data = {}) {
    return {{"type", QString::fromLatin1(type)},
            {"action_url", url},
            {"action_type", actionType},
            {"data", data}};
}

// An action type of finance wins over the row's type, and the address then picks the tab:
// "/finance/approvals" gives 4 after trimming and ignoring case, "/member/finance" gives 3, and no
// address or an unrelated one such as "/meetings/m1" gives 0.
TEST(NoticeRouting, ActionRulesComeFirstThenTypeRules) {
    // The community case takes its profile id from this object under data; with data empty or null
    // the target stays at its default.
    const QJsonObject actor{{"actor_user_id", "u-7"}};
    // An expected target of {} is a default NoticeTarget. The id is what follows the prefix,
    // trimmed but not cut at a slash, so "/meetings/m1/minutes" gives "m1/minutes" and a prefix
    // followed by spaces gives no target. The meetings prefix is matched with its case, while
    // "/MEMBERS" is accepted in capitals.
    const struct Case {
        const char *name;
        QJsonObject row;
        NoticeTarget target;
    } cases[] = {
        {"finance approvals",
         notice("x", "/finance/approvals", "finance"),
         {Kind::FinanceCenter, {}, 4, {}}},
        {"finance approvals with spaces and capitals",
         notice("x", "  /Finance/APPROVALS ", "finance"),
         {Kind::FinanceCenter, {}, 4, {}}},
        {"other finance address",
         notice("x", "/member/finance", "finance"),
         {Kind::FinanceCenter, {}, 3, {}}},
        {"finance without address",
         notice("x", QJsonValue::Null, "finance"),
         {Kind::FinanceCenter, {}, 0, {}}},
        {"finance over type",
         notice("announcement_posted", "/meetings/m1", "finance"),
         {Kind::FinanceCenter, {}, 0, {}}},
        {"meeting", notice("meeting_live", "/meetings/m1"), {Kind::MeetingDetails, "m1", 0, {}}},
        {"nested meeting id",
         notice("meeting_live", "/meetings/m1/minutes"),
         {Kind::MeetingDetails, "m1/minutes", 0, {}}},
        {"capital meetings prefix", notice("meeting_live", "/Meetings/m1"), {}},
        {"meetings prefix then spaces", notice("meeting_scheduled", "/meetings/   "), {}},
        {"vote", notice("vote_live", "/voting/v9 "), {Kind::VoteDetails, "v9", 0, {}}},
        {"leadership",
         notice("role_assigned", "/leadership/u-3"),
         {Kind::MemberInsights, "u-3", 0, {}}},
        {"members in capitals", notice("x", " /MEMBERS"), {Kind::Members, {}, 0, {}}},
        {"member joined", notice("member_joined"), {Kind::Members, {}, 0, {}}},
        {"request approved", notice("request_approved"), {Kind::JoinCommunities, {}, 0, {}}},
        {"request rejected", notice("request_rejected"), {Kind::JoinCommunities, {}, 0, {}}},
        {"payment received",
         notice("payment_received"),
         {Kind::Snack, {}, 0, "Payment details - Coming soon"}},
        {"announcement",
         notice("announcement_posted", "/activities", "view"),
         {Kind::Snack, {}, 0, "Announcement details - Coming soon"}},
        {"community with actor",
         notice("community_activity", QJsonValue::Null, QJsonValue::Null, actor),
         {Kind::CommunityProfile, "u-7", 0, {}}},
        {"community without actor", notice("community_activity"), {}},
        {"community without data",
         QJsonObject{{"type", "community_activity"}, {"data", QJsonValue::Null}},
         {}},
        {"address-only type without address", notice("vote_closed"), {}},
        {"unknown type prints its address",
         notice("garden_rota", "/garden"),
         {Kind::None, {}, 0, "/garden"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All four fields are compared, so a rule that finds the right kind but leaves a stray id,
        // tab or text behind still fails.
        const NoticeTarget got = noticeTarget(c.row);
        EXPECT_EQ(int(got.kind), int(c.target.kind));
        EXPECT_EQ(got.id, c.target.id);
        EXPECT_EQ(got.tab, c.target.tab);
        // For a snack this is the message to show; for an unknown type it holds the row's address
        // while the kind stays None.
        EXPECT_EQ(got.text, c.target.text);
    }
}

// There is no trimming or case folding here, unlike for the finance address: "treasurer " and
// "Secretary" both end up as member, as does a missing slug.
TEST(NoticeRouting, RoleSlugIsComparedExactly) {
    const struct {
        std::optional<QString> slug;
        ViewerRole role;
    } cases[] = {{"assoc_admin", ViewerRole::assocAdmin}, {"secretary", ViewerRole::secretary},
                 {"treasurer", ViewerRole::treasurer},    {"super_admin", ViewerRole::superAdmin},
                 {"treasurer ", ViewerRole::member},      {"superadmin", ViewerRole::member},
                 {"Secretary", ViewerRole::member},       {std::nullopt, ViewerRole::member}};
    for (const auto &c : cases)
        EXPECT_EQ(int(viewerRoleFromSlug(c.slug)), int(c.role))
            << c.slug.value_or("none").toStdString();
    // The prefix is removed first and the rest trimmed, so " a/b " becomes "a/b" with its inner
    // slash kept.
    EXPECT_EQ(_extractIdFromActionUrl("/voting/ a/b ", "/voting/"), QStringLiteral("a/b"));
    // An empty remainder yields no id at all rather than an empty string, so a caller can tell
    // that there is nothing to open.
    EXPECT_EQ(_extractIdFromActionUrl("/voting/", "/voting/"), std::nullopt);
}

// The first case has a type with an announcement's meaning but a finance action, and the action
// decides. Types of one family share an icon and differ in colour: a cancelled meeting is red, a
// live one blue. A type without a rule of its own gets the violet bell.
TEST(NoticeLooks, FinanceThenTypeThenBell) {
    const struct {
        QJsonObject row;
        const char *icon;
        QColor color;
    } cases[] = {
        {notice("announcement_posted", QJsonValue::Null, "finance"), "payments", kNoticeBlue},
        {notice("member_joined"), "person_add", kNoticeGreen},
        {notice("member_left"), "person_remove", kNoticeAmber},
        {notice("meeting_cancelled"), "event", kNoticeRed},
        {notice("meeting_live"), "event", kNoticeBlue},
        {notice("vote_published"), "how_to_vote", kNoticeViolet},
        {notice("vote_closed"), "how_to_vote", kNoticeGreen},
        {notice("request_rejected"), "cancel", kNoticeRed},
        {notice("subscription_expiring"), "warning", kNoticeAmber},
        {notice("mention"), "alternate_email", kNoticeViolet},
        {notice("system_alert"), "notifications", kNoticeViolet},
        {notice("garden_rota"), "notifications", kNoticeViolet},
    };
    for (const auto &c : cases) {
        const NoticeLook look = noticeLook(c.row);
        EXPECT_EQ(look.icon, QString::fromLatin1(c.icon))
            << c.row.value("type").toString().toStdString();
        EXPECT_EQ(look.color, c.color) << c.row.value("type").toString().toStdString();
    }
}

// The page builds titles from the entity type for create, update and delete, turning underscores
// into spaces and raising the first letter: "invoice_item" becomes "Invoice item Updated". A null
// or empty type reads as "Item". The card has titles for joining, leaving, payments, uploads and
// creations, and falls back to "Announcement" for updates, deletions, approvals and rejections.
TEST(AnnouncementTitles, PageAndCardTablesDiffer) {
    const struct {
        // Kept as JSON values so that a case can hold null, which is distinct from the empty
        // string used in one update case.
        QJsonValue action;
        QJsonValue type;
        const char *page;
        const char *card;
    } cases[] = {
        {"join", "member", "New Member Joined", "New Member Joined"},
        {"leave", QJsonValue::Null, "Member Left", "Member Left"},
        {"payment", "invoice", "Payment Received", "Payment Received"},
        {"upload", "document", "Document Uploaded", "Document Uploaded"},
        {"create", "meeting", "Meeting Scheduled", "Meeting Scheduled"},
        {"create", "announcement", "Announcement Posted", "Announcement Posted"},
        {"create", "poll", "New Poll", "New Poll"},
        {"create", QJsonValue::Null, "New Item", "New Activity"},
        {"update", "member", "Member Updated", "Announcement"},
        {"update", "invoice_item", "Invoice item Updated", "Announcement"},
        {"create", "payment_proof", "New Payment proof", "New Payment proof"},
        {"update", "", "Item Updated", "Announcement"},
        {"delete", "document", "Document Deleted", "Announcement"},
        {"delete", QJsonValue::Null, "Item Deleted", "Announcement"},
        {"approve", "request", "Request Approved", "Announcement"},
        {"reject", "request", "Request Rejected", "Announcement"},
        {"celebrate", "event", "Announcement", "Announcement"},
        {QJsonValue::Null, QJsonValue::Null, "Announcement", "Announcement"},
    };
    for (const auto &c : cases) {
        const QJsonObject row{{"action", c.action}, {"entity_type", c.type}};
        // The cases have no names, so the whole row is printed to identify a failing one.
        SCOPED_TRACE(QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(announcementPageTitle(row), QString::fromLatin1(c.page));
        EXPECT_EQ(announcementCardTitle(row), QString::fromLatin1(c.card));
    }
}

// The limit itself is outside the green range: 23 hours 59 minutes counts as 23 whole hours and is
// green, exactly 24 hours is grey. A creation time one hour ahead of now is green too.
TEST(AnnouncementAge, GreenUnderTwentyFourWholeHours) {
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const struct {
        QDateTime created;
        QColor color;
    } cases[] = {
        {now.addSecs(-(23 * 3600 + 59 * 60)), kNoticeGreen},
        {now.addSecs(-24 * 3600), kAnnouncementGrey},
        {now.addSecs(3600), kNoticeGreen},
    };
    for (const auto &c : cases) {
        // The time travels as ISO text with milliseconds, so the parsing of created_at is
        // exercised along with the comparison.
        const QJsonObject row{{"created_at", c.created.toString(Qt::ISODateWithMs)}};
        EXPECT_EQ(announcementAgeColor(row, now), c.color) << c.created.toString().toStdString();
    }
}

} // namespace
} // namespace kelmar::test
