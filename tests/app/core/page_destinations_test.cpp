// The destinations through which one feature opens another's pages: each builds the feature page
// the composition registered (an empty page of the same object name would pass any test that
// only looks at names), the chat refuses a row it cannot read, and the member rail collapses
// while it lives and is left alone once it is gone.
#include "app/core/shell_session_fixture.h"
#include "app/support/page_names.h"

#include "core/navigation/member_rail.h"
#include "core/navigation/page_destinations.h"
#include "features/dashboards/nav_sidebar.h"
#include "features/messaging/pages/chat_page.h"

#include <QJsonObject>
#include <QPointer>

#include <memory>

using namespace kelmar;
using namespace kelmar::test;

TEST(PageDestinations, EachIsTheFeaturePageTheCompositionRegistered) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);

    const struct {
        const char *page;
        std::function<QWidget *()> build;
    } rows[] = {
        {"CommunityProfilePage",
         [&] {
             return core::buildCommunityProfile(t.member.id);
         }},
        {"ChatPage",
         [&] {
             return core::buildUserChat(
                 {{"id", t.member.id}, {"first_name", "Ada"}, {"last_name", "Lee"}});
         }},
        {"MembersPage",
         [] {
             return core::buildMemberList();
         }},
        {"BulkMembersActionsPage",
         [] {
             return core::buildBulkMemberActions();
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.page);
        std::unique_ptr<QWidget> page(row.build());
        EXPECT_EQ(pageClassName(page.get()), row.page);
    }

    std::unique_ptr<QWidget> chat(core::buildUserChat(
        {{"id", t.member.id}, {"first_name", "Ada"}, {"last_name", "Lee"}, {"city", "Lagos"}}));
    auto *chatPage = qobject_cast<messaging::ChatPage *>(chat.get());
    ASSERT_NE(chatPage, nullptr);
    EXPECT_EQ(chatPage->activeMember().id(), t.member.id);
    EXPECT_EQ(chatPage->activeMember().fullName(), "Ada Lee");
    EXPECT_EQ(chatPage->activeMember().city(), std::optional<QString>("Lagos"));
    // A row the member reader refuses (an id that is not text) opens no chat.
    EXPECT_EQ(core::buildUserChat({{"id", 42}, {"first_name", "Ada"}}), nullptr);
}

TEST(PageDestinations, TheMemberRailIsTheMemberSidebarAndCollapsesWhileItLives) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.member);

    core::MemberRailOptions options;
    options.selectedIndex = 16;
    core::MemberRail rail = core::buildMemberRail(options);
    QPointer<dashboards::NavSidebar> sidebar = qobject_cast<dashboards::NavSidebar *>(rail.widget);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->role(), ClientSidebarRole::member);
    EXPECT_EQ(sidebar->selectedIndex(), 16);
    EXPECT_FALSE(sidebar->isCollapsed());
    rail.setCollapsed(true, false);
    EXPECT_TRUE(sidebar->isCollapsed());
    rail.setCollapsed(false, true);
    EXPECT_FALSE(sidebar->isCollapsed());

    delete rail.widget;
    EXPECT_TRUE(sidebar.isNull());
    rail.setCollapsed(true, false); // the page that kept the setter outlives its rail
}
