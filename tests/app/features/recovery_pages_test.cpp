// The recovery center's button rules and the access support page's fallbacks: preferred
// contacts, readable roles, the mail and phone addresses, the panels without data, and the
// header refresh that is left out on narrow windows.
#include "core/navigation/app_navigator.h"
#include "core/platform/recording_url_launcher.h"
#include "core/platform/url_launcher.h"
#include "features/inactive_association/pages/inactive_association_center_page.h"
#include "features/inactive_user/pages/inactive_user_support_page.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;

namespace {

// Leaves the yearly price and the features at their defaults, since the button rules checked here
// are given only tiers, limits and intervals.
SubscriptionPlanModel plan(const char *id, const char *name, int tier, int limit, double price) {
    SubscriptionPlanModel p;
    p.id = QString::fromLatin1(id);
    p.name = p.id;
    p.displayName = QString::fromLatin1(name);
    p.tier = tier;
    p.memberLimit = limit;
    p.price = price;
    return p;
}

TEST(RecoveryCenterLabels, PlanButtons) {
    InactiveAssociationData d;
    d.activeMembers = 120;
    d.currentPlan = plan("standard", "Standard", 2, 500, 29);
    // The baseline for the interval argument: nullopt asks about the plan without choosing an
    // interval, while yearly differs from this and turns the current plan's inactive button into a
    // checkout.
    d.billing.subscription.billingInterval = BillingInterval::monthly;
    using A = PlanAction;
    // Captures d by reference, so raising activeMembers further down changes what later calls see.
    const auto label = [&](const SubscriptionPlanModel &p, std::optional<BillingInterval> i) {
        return InactiveAssociationCenterPage::buttonForPlan(d, p, i);
    };
    auto current = label(d.currentPlan, std::nullopt);
    EXPECT_EQ(current.label, "Current plan");
    EXPECT_EQ(current.action, A::none);
    auto yearly = label(d.currentPlan, BillingInterval::yearly);
    EXPECT_EQ(yearly.label, "Switch to yearly billing");
    EXPECT_EQ(yearly.action, A::checkout);
    // 120 active members exceed the limit of 100, so the button leads to the member actions and
    // not to a checkout.
    auto small = label(plan("basic", "Basic", 1, 100, 9), std::nullopt);
    EXPECT_EQ(small.label, "Reduce members first");
    EXPECT_EQ(small.action, A::bulkMemberActions);
    EXPECT_EQ(label(plan("premium", "Premium", 3, 999999, 59), std::nullopt).label,
              "Upgrade to Premium");
    // The wording follows the tier, not the limit or the price: tier 1 is below the current tier
    // 2, so this is a move even though 800 members is more than the current 500.
    EXPECT_EQ(label(plan("legacy", "Legacy", 1, 800, 5), std::nullopt).label, "Move to Legacy");
    // Too small wins even for the current plan on the other interval.
    d.activeMembers = 600;
    EXPECT_EQ(label(d.currentPlan, BillingInterval::yearly).label, "Reduce members first");

    // The flags are switched on one after another and never reset, so each step proves that the
    // new one outranks those before it: direct, then scheduled plan, then Free, then the member
    // limit text.
    InactiveAssociationData h;
    h.targetPlan = plan("basic", "Basic", 1, 100, 9);
    EXPECT_EQ(InactiveAssociationCenterPage::heroButtonLabel(h), "Resolve member limit first");
    h.canRestoreOnFree = true;
    EXPECT_EQ(InactiveAssociationCenterPage::heroButtonLabel(h), "Return to Free and reactivate");
    h.canApplyScheduledPlan = true;
    EXPECT_EQ(InactiveAssociationCenterPage::heroButtonLabel(h), "Apply Basic and reactivate");
    h.canReactivateDirectly = true;
    EXPECT_EQ(InactiveAssociationCenterPage::heroButtonLabel(h), "Reactivate workspace");
}

TEST(RecoveryCenterFlag, FollowsThePagesLife) {
    // The flag is global to the process, so this also fails if an earlier test left a recovery
    // center page alive.
    EXPECT_FALSE(isRecoveryCenterOpen);
    {
        InactiveAssociationCenterPage page;
        EXPECT_TRUE(isRecoveryCenterOpen);
    }
    EXPECT_FALSE(isRecoveryCenterOpen);
}

// The blanks matter: an admin email of spaces alone has to count as missing, and the role and
// association email have to be trimmed. The ampersand in the name tests the encoding of the mail
// link.
InactiveUserSupportData supportData() {
    InactiveUserSupportData d;
    d.userName = "Bea Member";
    d.userEmail = "bea@example.org";
    d.roleSlug = " Treasurer ";
    d.associationName = "Acme & Co";
    d.adminName = "Ada Admin";
    d.adminEmail = "   ";
    d.adminPhone = "+1 555 0100";
    d.associationEmail = " office@acme.example ";
    d.associationPhone = "+1 555 0199";
    return d;
}

TEST(RecoverySupportPage, ContactsRolesAndAddresses) {
    const InactiveUserSupportData d = supportData();
    // The admin's contact is preferred and the association's is the fallback. Here the admin email
    // is blank, so the office address is used, while the admin phone is given and wins.
    EXPECT_EQ(d.preferredEmail(), "office@acme.example");
    EXPECT_EQ(d.preferredPhone(), "+1 555 0100");
    EXPECT_EQ(InactiveUserSupportPage::readableRole(" Treasurer "), "Treasurer");
    // A slug the page has no wording for gives the general label, never the raw slug.
    EXPECT_EQ(InactiveUserSupportPage::readableRole("vice_president"), "Association member");
    EXPECT_EQ(InactiveUserSupportPage::readableRole(""), "Association member");
    const QString mail = InactiveUserSupportPage::emailAddressFor(d).toString(QUrl::FullyEncoded);
    // The subject and body must be percent-encoded. A bare & in "Acme & Co" would end the subject
    // and start a new query field; line breaks travel as %0A.
    EXPECT_EQ(mail,
              "mailto:office%40acme.example?subject=Kelmar%20access%20inquiry%20for%20Acme%20%26"
              "%20Co&body=Hello%20Ada%20Admin%2C%0A%0AMy%20Kelmar%20access%20for%20Acme%20%26"
              "%20Co%20is%20currently%20inactive.%0A%0AName%3A%20Bea%20Member%0ARole%3A%20"
              "Treasurer%0AEmail%3A%20bea%40example.org%0A%0ACould%20you%20please%20let%20me"
              "%20know%20what%20happened%20and%20whether%20my%20account%20can%20be%20restored"
              "%3F%0A%0AThank%20you%2C%0ABea%20Member%0A");
    EXPECT_EQ(InactiveUserSupportPage::phoneAddressFor(d).toString(QUrl::FullyEncoded),
              "tel:%2B1%20555%200100");
}

// Lists the cards shown inside root in child order, with " [off]" after those whose enabled
// property is false. isVisibleTo skips cards hidden within the page itself.
QStringList cardValues(QWidget *root) {
    QStringList values;
    for (QWidget *w : root->findChildren<QWidget *>("supportActionCard"))
        if (w->isVisibleTo(root))
            values << w->property("value").toString() +
                          (w->property("enabled").toBool() ? "" : " [off]");
    return values;
}

TEST(RecoverySupportPage, ShowsGivenDataAndMutesMissingContacts) {
    InactiveUserSupportData d = supportData();
    d.associationEmail.clear();
    d.adminPhone.clear();
    // A single space must be treated like an empty number, otherwise the phone card would stay
    // enabled with nothing to call.
    d.associationPhone = " ";
    InactiveUserSupportPage page(d);
    page.resize(1300, 900);
    page.show();
    EXPECT_EQ(cardValues(&page), (QStringList{"Email contact is not available yet [off]",
                                              "Phone contact is not available yet [off]"}));
    EXPECT_TRUE(page.findChild<QPushButton *>("supportRefreshButton")->isVisible());
    page.resize(700, 900);
    // Lets pending layout and resize events run before the visibility is read.
    QApplication::processEvents();
    EXPECT_FALSE(page.findChild<QPushButton *>("supportRefreshButton")->isVisible());
}

TEST(RecoverySupportPage, TappingTheEmailCardOpensTheMailApp) {
    auto previous =
        platform::replaceUrlLauncher(std::make_unique<platform::RecordingUrlLauncher>());
    // The cast holds only because the line before installed a RecordingUrlLauncher. The pointer is
    // borrowed; the launcher's owner is the platform slot.
    auto *launcher = static_cast<platform::RecordingUrlLauncher *>(&platform::urlLauncher());
    {
        InactiveUserSupportPage page(supportData());
        page.resize(1300, 900);
        page.show();
        QWidget *email = nullptr;
        // Takes the first visible card as the email card, which relies on the email card coming
        // before the phone card.
        for (QWidget *w : page.findChildren<QWidget *>("supportActionCard"))
            if (!email && w->isVisibleTo(&page))
                email = w;
        ASSERT_TRUE(email);
        QTest::mouseClick(email, Qt::LeftButton);
        ASSERT_EQ(launcher->opened.size(), 1);
        EXPECT_TRUE(launcher->opened.first().toString().startsWith("mailto:office"));
    }
    // Runs after the page's scope has closed, so no page outlives the launcher it used. The
    // recording launcher is given up here, and the launcher pointer must not be used afterwards.
    platform::replaceUrlLauncher(std::move(previous));
}

TEST(RecoverySupportPage, WithoutDataOrBackendShowsTheLoadFailure) {
    InactiveUserSupportPage page;
    // Built without data, the page starts loading in its constructor, so the loading state can be
    // checked before any event is processed. The failure arrives only once the event loop runs,
    // hence the timed wait.
    EXPECT_TRUE(page.isLoading());
    EXPECT_TRUE(page.findChild<QWidget *>("billingLoadingState"));
    QTRY_VERIFY_WITH_TIMEOUT(page.error().has_value(), 2000);
    const auto titles = page.findChildren<QLabel *>("errorTitle");
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.last()->text(), "We couldn’t open your access support page");
    EXPECT_EQ(
        page.findChildren<QLabel *>("errorMessage").last()->text(),
        "We could not load your support details right now. Please refresh again in a moment.");
}

} // namespace
