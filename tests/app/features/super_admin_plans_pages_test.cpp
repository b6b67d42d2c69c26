// The console's plan, portfolio and platform finance pages on stood-in data: the edit form's
// rules, what it sends (the Free plan's loaded values), its busy button and failure, the plan
// cards, the portfolio's selection, search and Free-plan figure, the campaign composer's target
// reset, rules, recipient texts and closing while it sends, and the finance views.
#include "community_fixture.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/console_routes.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/plans/super_admin_plan_management_page.h"
#include "features/super_admin/plans/super_admin_plan_service.h"
#include "features/super_admin/plans/super_admin_subscription_management_page.h"
#include "features/super_admin/platform_finance/platform_finance_operations_page.h"
#include "features/super_admin/platform_finance/platform_finance_service.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test::community_fixture;

namespace {

// Wraps a finished value as a task for provider overrides. The value is a by-value parameter, so
// it lives in the coroutine frame and does not depend on the caller's object.
template<typename T> QCoro::Task<T> ready(T value) {
    co_return value;
}

// What the fake service and the test share: the test sets open, failure and recipients before it
// clicks, and the fake fills in calls, finished and last.
struct Recorded {
    // Raised as soon as a write starts, before the gate, so it counts writes that are still held.
    int calls = 0;
    // Raised after the gate but before a failure is thrown, so refused writes count too. Waiting
    // for it means the service is done, not that the page has reacted yet.
    int finished = 0;
    bool open = true;
    std::optional<QString> failure;
    int recipients = 0;
    QJsonObject last;
};

// Replaces the two writes of the plan service. Both take the same path: count the call, keep the
// arguments as JSON, wait at the gate, count the finish, then throw or return.
class FakePlanService final : public SuperAdminPlanService {
public:
    explicit FakePlanService(Recorded *r)
        : m_r(r) {}

    QCoro::Task<> updatePlan(SuperAdminPlanRecord plan, QString displayName, int memberLimit,
                             double monthlyPrice, double yearlyMonthlyPrice, bool isActive,
                             QStringList features) const override {
        // The pointer is copied into the coroutine frame before the first suspension. After the
        // gate the code uses only this copy, not a member of the service object, so resuming does
        // not depend on that object still existing.
        Recorded *r = m_r;
        ++r->calls;
        // Recorded before the gate, so the arguments can already be read while the write is held.
        r->last = {{"planId", plan.id},
                   {"displayName", displayName},
                   {"memberLimit", memberLimit},
                   {"monthlyPrice", monthlyPrice},
                   {"yearlyMonthlyPrice", yearlyMonthlyPrice},
                   {"isActive", isActive},
                   {"features", QJsonArray::fromStringList(features)}};
        co_await gate(r);
        ++r->finished;
        if (r->failure)
            throw SuperAdminStateError(*r->failure);
    }

    QCoro::Task<int> sendSubscriptionCampaign(QString planId, QString subject, QString message,
                                              QString campaignType,
                                              std::optional<QString> associationId) const override {
        Recorded *r = m_r;
        ++r->calls;
        // A missing association is stored as an explicit JSON null rather than left out, so a test
        // can compare the whole object and still see that no single association was chosen.
        r->last = {{"planId", planId},
                   {"subject", subject},
                   {"message", message},
                   {"campaignType", campaignType},
                   {"associationId", associationId ? QJsonValue(*associationId) : QJsonValue()}};
        co_await gate(r);
        ++r->finished;
        if (r->failure)
            throw SuperAdminStateError(*r->failure);
        co_return r->recipients;
    }

private:
    // Holds the write until the test opens the gate.
    static QCoro::Task<> gate(Recorded *r) {
        // The loop sleeps before it looks at the flag, so a write suspends at least once even with
        // the gate open, and the caller never sees it finish within the click itself. The 5 ms
        // polling needs a running event loop.
        do {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        } while (!r->open);
    }

    // Not owned: it points into the test fixture, which must outlive any write still held at the
    // gate.
    Recorded *m_r;
};

// Builds a plan whose other fields follow from the price: 29 gives tier 2 and a yearly rate of
// 23.2, while 0 gives tier 0 and 0. The tests use a limit of 999999 for a plan without a member
// limit.
SuperAdminPlanRecord plan(const char *id, const char *name, double price, int limit = 500,
                          bool active = true) {
    SuperAdminPlanRecord p;
    p.id = id;
    p.name = name;
    // Only the display name is trimmed and capitalised; name keeps its spaces, so " Free " stays
    // as it is there. The name needs at least one non-blank character, because the next line
    // writes to index 0.
    p.displayName = QString::fromLatin1(name).trimmed();
    p.displayName[0] = p.displayName[0].toUpper();
    p.tier = price > 0 ? 2 : 0;
    p.memberLimit = limit;
    p.monthlyPrice = price;
    p.yearlyMonthlyPrice = price * 0.8;
    p.isActive = active;
    p.features = {"Dues", "Meetings"};
    return p;
}

// The status argument lands in the fifth field; the "active" in the third is the same for each
// association built here. The initialiser is positional, so reordering the struct's fields would
// break it.
SuperAdminPlanAssociation member(const char *id, const char *name, const char *status) {
    return {id, name, "active", std::nullopt, status, "monthly"};
}

// The totals are set by hand and deliberately differ from the lists: freeAssociations is 4
// although the free portfolio holds two entries, one of them active. A page that counted rows
// instead of showing the overview's figure would fail.
SuperAdminPlansOverview overviewFixture() {
    SuperAdminPlansOverview o;
    // The two trailing numbers match the list below: two active associations at 29 each make 58,
    // and the past_due one adds nothing.
    SuperAdminPlanPortfolio standard{plan("standard", "standard", 29), {}, 2, 58};
    standard.associations = {member("s1", "Harbour Rowing", "active"),
                             member("s2", "Quay Anglers", "active"),
                             member("s3", "Active Lives Trust", "past_due")};
    SuperAdminPlanPortfolio free{plan("free", "free", 0, 50), {}, 1, 0};
    free.associations = {member("f1", "Northfield", "active"), member("f2", "Mill", "cancelled")};
    o.portfolios = {standard, free};
    o.associationCount = 6;
    o.activeSubscriptions = 3;
    o.paidSubscriptions = 2;
    o.freeAssociations = 4;
    o.monthlyRecurringValue = 1058;
    return o;
}

// Searches all descendants by type and object name and returns null if there is none. Many callers
// use the result unchecked, so a renamed widget shows up as a crash rather than a failed
// expectation.
template<typename T = QWidget> T *in(QWidget *root, const char *name) {
    return root->findChild<T *>(QString::fromLatin1(name));
}

QString metricValue(QWidget *root, const QString &name) {
    QWidget *card = root->findChild<QWidget *>(name);
    if (!card)
        return QStringLiteral("<none>");
    auto *value = card->findChild<QLabel *>(QStringLiteral("metricValue"));
    return value ? value->text() : QStringLiteral("<none>");
}

class ConsolePlanPages : public ::testing::Test {
protected:
    // Starts a fresh root without overrides, since the ones from start() hold a pointer to this
    // fixture's recorded member and must not be used after it is gone.
    void TearDown() override { core::ProviderScope::startRoot(); }

    // Must run before a page or dialog is built, so that they find the overridden providers. A
    // test adds its own data overrides through extra.
    void start(QList<core::Override> extra = {}) {
        Recorded *r = &recorded;
        // Each run of the factory makes a new fake, but they share one Recorded, so the counts
        // stay whole even if the provider is built again.
        extra << superAdminPlanServiceProvider.overrideWith(
            [r](core::Ref) { return std::make_shared<FakePlanService>(r); });
        core::ProviderScope::startRoot(extra);
    }

    Recorded recorded;
};

} // namespace

// The two rules part on "12.5" and "1e3": both read as numbers and pass as amounts, but a member
// limit must be a plain whole number. Spaces around " 12 " are accepted by both.
TEST(ConsolePlanForm, TheFieldRulesAsATable) {
    const struct {
        const char *text;
        bool validLimit;
        bool validAmount;
    } cases[] = {{"0", false, true},     {"-5", false, true},  {"12.5", false, true},
                 {"999999", true, true}, {" 12 ", true, true}, {"letters", false, false},
                 {"", false, false},     {"1e3", false, true}, {"-3", false, true}};
    for (const auto &c : cases) {
        // The rule functions return no value when the text is valid, hence the negation. Streaming
        // the text names the failing row.
        EXPECT_EQ(!EditPlanPage::memberLimitError(c.text).has_value(), c.validLimit) << c.text;
        EXPECT_EQ(!EditPlanPage::amountError(c.text).has_value(), c.validAmount) << c.text;
    }
    EXPECT_EQ(EditPlanPage::memberLimitError("0").value_or(""), "Enter a valid member limit.");
    EXPECT_EQ(EditPlanPage::amountError("x").value_or(""), "Enter a valid amount.");
    EXPECT_EQ(EditPlanPage::displayNameError("  ").value_or(""), "Display name is required.");
    EXPECT_EQ(EditPlanPage::featuresError(" \n \n").value_or(""), "Add at least one feature.");
    // The carriage return is trimmed away with the spaces, so text pasted with Windows line ends
    // gives "Dues" without a stray character, and the blank middle line is dropped.
    EXPECT_EQ(EditPlanPage::featureLines("Dues\r\n   \n  Votes  "), (QStringList{"Dues", "Votes"}));
}

TEST_F(ConsolePlanPages, TheEditFormSendsItsValuesWithABusyButtonAndStaysOpenOnFailure) {
    start();
    Host host(1440);
    auto *page = host.open(new EditPlanPage(plan("standard", "standard", 29, 999999)));
    auto *unlimited = in<QCheckBox>(page, "planUnlimited");
    ASSERT_TRUE(unlimited->isChecked());
    EXPECT_FALSE(in(page, "planMemberLimit")->isVisibleTo(page));
    unlimited->setChecked(false);
    auto *limit = in<QLineEdit>(page, "planMemberLimit");
    EXPECT_TRUE(limit->isVisibleTo(page));
    EXPECT_EQ(limit->text(), "");
    auto *save = in<QPushButton>(page, "savePlanButton");
    save->click();
    settle();
    EXPECT_EQ(in<QLabel>(page, "planMemberLimitError")->text(), "Enter a valid member limit.");
    EXPECT_EQ(recorded.calls, 0);

    limit->setText(" 750 ");
    in<QLineEdit>(page, "planDisplayName")->setText("  Standard Plus ");
    in<QLineEdit>(page, "planMonthlyPrice")->setText(" 35.5 ");
    in<QPlainTextEdit>(page, "planFeatures")->setPlainText("Dues\n   \n  Elections  ");
    in<QCheckBox>(page, "planVisible")->setChecked(false);
    // The gate must be closed before the click; otherwise the write could finish during settle()
    // and the busy state would be gone before it is checked.
    recorded.open = false;
    recorded.failure = QStringLiteral("Prices must be finite numbers.");
    save->click();
    settle();
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(limit->isEnabled()) << "the fields stay editable";
    // A disabled button ignores click(), so this second press must leave the call count at 1.
    save->click();
    recorded.open = true;
    ASSERT_TRUE(waitFor([&] { return recorded.finished == 1; }));
    // The finish is counted just before the throw, so the page needs a few more turns of the event
    // loop to catch the error and show its message.
    settle(10);
    EXPECT_EQ(recorded.calls, 1) << "a pressed busy button sends nothing";
    // The yearly price was not touched, so the value loaded with the plan, 29 × 0.8 = 23.2, is
    // sent back. The typed values arrive trimmed, while the field itself keeps its spaces.
    EXPECT_EQ(recorded.last, (QJsonObject{{"planId", "standard"},
                                          {"displayName", "Standard Plus"},
                                          {"memberLimit", 750},
                                          {"monthlyPrice", 35.5},
                                          {"yearlyMonthlyPrice", 23.2},
                                          {"isActive", false},
                                          {"features", QJsonArray{"Dues", "Elections"}}}));
    EXPECT_EQ(host.snack(), EditPlanPage::kFailure) << "the server's text is not shown";
    EXPECT_EQ(host.nav.currentPage(), page);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(limit->text(), " 750 ");

    recorded.failure.reset();
    // Removes the failure message first, so the wait for the saved message below cannot be met by
    // an old one.
    host.nav.clearSnackBars();
    // Becomes null when the page is deleted, which is how the test sees that a successful save
    // closes it. The raw page pointer must not be used after that.
    QPointer<EditPlanPage> watched(page);
    save->click();
    ASSERT_TRUE(waitFor([&] { return !watched; }));
    EXPECT_EQ(recorded.calls, 2);
    ASSERT_TRUE(waitFor([&] { return host.snack() == EditPlanPage::kSaved; }));
}

TEST_F(ConsolePlanPages, TheFreePlanSendsItsLoadedPricesAndVisibility) {
    start();
    Host host(600);
    SuperAdminPlanRecord free = plan("free", " Free ", 0, 50);
    auto *page = host.open(new EditPlanPage(free));
    EXPECT_TRUE(in<QLineEdit>(page, "planMonthlyPrice")->isReadOnly());
    auto *visible = in<QCheckBox>(page, "planVisible");
    EXPECT_TRUE(visible->isChecked());
    EXPECT_FALSE(visible->isEnabled());
    auto *row = qobject_cast<QBoxLayout *>(page->findChild<QWidget *>("priceRow")->layout());
    EXPECT_EQ(row->direction(), QBoxLayout::TopToBottom) << "below 650 the prices stack";
    // Read-only blocks the user's typing but not setText(), so the field now really holds 5. The 0
    // expected below shows that the price sent comes from the loaded plan, not from the field.
    in<QLineEdit>(page, "planMonthlyPrice")->setText("5");
    in<QPushButton>(page, "savePlanButton")->click();
    ASSERT_TRUE(waitFor([&] { return recorded.finished == 1; }));
    EXPECT_EQ(recorded.last.value("monthlyPrice").toDouble(), 0);
    EXPECT_EQ(recorded.last.value("yearlyMonthlyPrice").toDouble(), 0);
    EXPECT_EQ(recorded.last.value("isActive"), QJsonValue(true));

    auto *wide = host.open(new EditPlanPage(plan("basic", "basic", 9)));
    // The page was opened at the narrow width and is widened afterwards, so this checks that the
    // row changes direction on a resize, not just when it is built.
    host.nav.resize(1440, 900);
    settle();
    EXPECT_EQ(
        qobject_cast<QBoxLayout *>(wide->findChild<QWidget *>("priceRow")->layout())->direction(),
        QBoxLayout::LeftToRight);
}

TEST_F(ConsolePlanPages, ThePlanCardsShowCapacityPricesAndVisibility) {
    QList<SuperAdminPlanRecord> plans{plan("premium", "premium", 1234.5, 999999),
                                      plan("basic", "basic", 9, 150, false),
                                      plan("free", "free", 0, 50)};
    start({superAdminPlansProvider.overrideWithValue(plans)});
    Host host(1440);
    auto *page = host.open(new SuperAdminPlanManagementPage);
    settle(10);
    const QList<QWidget *> cards = page->findChildren<QWidget *>("planCard");
    ASSERT_EQ(cards.size(), 3);
    const auto text = [](QWidget *card, const char *name) {
        return card->findChild<QLabel *>(name)->text();
    };
    // Tier 2 follows from the price above 0, and the limit of 999999 is written as words. The
    // yearly rate below is 1234.5 × 0.8 = 987.60 per month.
    EXPECT_EQ(text(cards[0], "planCardLimit"), "Tier 2 • Unlimited members");
    EXPECT_EQ(metricValue(cards[0], "planMetric_Monthly"), "$1,234.50");
    EXPECT_EQ(metricValue(cards[0], "planMetric_Yearly rate"), "$987.60/mo");
    EXPECT_EQ(metricValue(cards[0], "planMetric_Included"), "2 features");
    EXPECT_EQ(text(cards[1], "planStateBadge"), "Hidden");
    EXPECT_EQ(text(cards[1], "planCardLimit"), "Tier 2 • Up to 150 members");
    EXPECT_EQ(metricValue(cards[2], "planMetric_Monthly"), "Free");
    EXPECT_EQ(metricValue(cards[2], "planMetric_Yearly rate"), "Free");
    cards[1]->findChild<QPushButton *>("editPlanButton")->click();
    settle();
    ASSERT_EQ(host.nav.currentPage()->objectName(), "EditPlanPage");
    EXPECT_EQ(in<QLineEdit>(host.nav.currentPage(), "planDisplayName")->text(), "Basic");
}

TEST_F(ConsolePlanPages, ThePortfolioSelectsSearchesAndCountsFreePlanAssociations) {
    // Shared with the override, so the test can change the data later. Each build of the provider
    // copies the current state, and the refresh button makes the page read it again.
    auto current = std::make_shared<SuperAdminPlansOverview>(overviewFixture());
    start({superAdminPlansOverviewProvider.overrideWith(
        [current](core::Ref) { return ready(*current); })});
    Host host(1440);
    auto *page = host.open(new SuperAdminSubscriptionManagementPage);
    settle(10);
    EXPECT_EQ(metricValue(page, "portfolioMetric_Free-plan associations"), "4");
    EXPECT_EQ(metricValue(page, "portfolioMetric_Monthly recurring value"), "$1,058.00");
    // Looks the cards up on each call, because a reload changes them and kept pointers could
    // dangle.
    const auto cards = [&] {
        return page->findChildren<QPushButton *>("planPortfolioCard");
    };
    ASSERT_EQ(cards().size(), 2);
    EXPECT_TRUE(cards()[0]->property("selected").toBool()) << "the highest tier first";
    EXPECT_TRUE(cards()[1]->findChild<QWidget *>("planValue_Assigned"));
    const auto rows = [&] {
        return page->findChildren<QWidget *>("associationRow").size();
    };
    EXPECT_EQ(rows(), 3);

    auto *search = in<QLineEdit>(page, "associationSearch");
    // The query is trimmed and ignores case. Two rows match by status; the third is past_due and
    // matches only by its name.
    search->setText("  ACTIVE ");
    EXPECT_EQ(rows(), 3) << "the status active and the name Active Lives";
    search->setText("quay");
    EXPECT_EQ(rows(), 1);
    search->setText("past");
    EXPECT_EQ(rows(), 1);
    search->setText("nothing like it");
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(in(page, "noMatchingAssociations"));
    // The panel's count describes the whole plan, so it stays at 3 while the search shows no rows.
    EXPECT_EQ(in<QLabel>(page, "associationPanelCount")->text(),
              "3 current subscriptions. Status is shown without changing any billing record.");

    search->setText("north");
    // The query "north" stays in the field: of the free plan's two associations only Northfield
    // matches, hence one row.
    cards()[1]->click();
    settle();
    EXPECT_TRUE(cards()[1]->property("selected").toBool());
    EXPECT_EQ(rows(), 1) << "the query applies to the newly selected plan";

    // The remembered plan is gone after a reload: the first plan is shown.
    current->portfolios.removeLast();
    in<QToolButton>(page, "refreshSubscriptions")->click();
    ASSERT_TRUE(waitFor([&] { return cards().size() == 1; }));
    EXPECT_TRUE(cards()[0]->property("selected").toBool());
    EXPECT_EQ(in<QLabel>(page, "associationPanelTitle")->text(), "Standard associations");

    // Without plans: the figures, a statement, and no composer.
    current->portfolios.clear();
    in<QToolButton>(page, "refreshSubscriptions")->click();
    ASSERT_TRUE(waitFor([&] { return in(page, "noPlans") != nullptr; }));
    EXPECT_EQ(in<QLabel>(page, "noPlans")->text(), "No plans are configured.");
    in<QPushButton>(page, "sendCampaignButton")->click();
    settle(10);
    EXPECT_EQ(host.nav.findChild<QWidget *>("SubscriptionCampaignDialog"), nullptr);
}

TEST_F(ConsolePlanPages, TheComposerResetsItsTargetChecksItsFieldsAndSaysWhoWasSent) {
    start();
    Host host(1440);
    const SuperAdminPlansOverview o = overviewFixture();
    auto *dialog = new SubscriptionCampaignDialog(o.portfolios, "standard", false);
    QPointer<SubscriptionCampaignDialog> watched(dialog);
    host.nav.showDialog(dialog);
    settle();
    // The past_due association is left out, so the three entries are the "all" choice, s1 and s2.
    // Index 0 stands for no single association.
    auto *association = in<QComboBox>(dialog, "campaignAssociation");
    ASSERT_EQ(association->count(), 3) << "all, then the two active associations";
    EXPECT_EQ(association->itemText(0), "All active associations on this plan");
    EXPECT_EQ(in<QComboBox>(dialog, "campaignPlan")->itemText(0), "Standard • 2 active");
    association->setCurrentIndex(2);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex(), so the
    // test emits it by hand to run the dialog's handler.
    emit association->activated(2);
    EXPECT_EQ(dialog->associationId().value_or(""), "s2");
    auto *plans = in<QComboBox>(dialog, "campaignPlan");
    plans->setCurrentIndex(1);
    emit plans->activated(1);
    EXPECT_EQ(dialog->planId(), "free");
    EXPECT_FALSE(dialog->associationId().has_value());
    EXPECT_EQ(association->currentIndex(), 0);
    // The free plan offers the "all" choice and f1; f2 is cancelled and is left out. Without the
    // reset, s2 would have stayed the target under a plan it does not belong to.
    EXPECT_EQ(association->count(), 2);

    auto *subject = in<QLineEdit>(dialog, "campaignSubject");
    auto *message = in<QPlainTextEdit>(dialog, "campaignMessage");
    subject->setText("   ");
    // Padded to 14 characters but only 10 once trimmed, so it fails the minimum of 12 only if the
    // rule measures the trimmed text.
    message->setPlainText("  eleven chr  ");
    in<QPushButton>(dialog, "campaignSend")->click();
    settle();
    EXPECT_EQ(in<QLabel>(dialog, "campaignSubjectError")->text(), "Enter an email subject.");
    EXPECT_EQ(in<QLabel>(dialog, "campaignMessageError")->text(), "Write at least 12 characters.");
    EXPECT_EQ(recorded.calls, 0);

    subject->setText("  Your plan ");
    message->setPlainText("  Twelve chars  ");
    // The counters measure the text as typed: 12 for a 9-character subject with three spaces, and
    // 16 for a message of exactly 12 characters with four. What is sent below is trimmed.
    EXPECT_EQ(in<QLabel>(dialog, "campaignSubjectCount")->text(), "12/140");
    EXPECT_EQ(in<QLabel>(dialog, "campaignMessageCount")->text(), "16/4000");
    in<QRadioButton>(dialog, "campaignPromotion")->setChecked(true);
    recorded.recipients = 1;
    in<QPushButton>(dialog, "campaignSend")->click();
    ASSERT_TRUE(waitFor([&] { return !watched; }));
    EXPECT_EQ(recorded.last, (QJsonObject{{"planId", "free"},
                                          {"subject", "Your plan"},
                                          {"message", "Twelve chars"},
                                          {"campaignType", "promotion"},
                                          {"associationId", QJsonValue()}}));
    ASSERT_TRUE(waitFor([&] { return !host.snack().isEmpty(); }));
    EXPECT_EQ(host.snack(), "Subscription message sent to 1 association admin.");
    EXPECT_EQ(SubscriptionCampaignDialog::sentText(0),
              "Subscription message sent to 0 association admins.");
}

TEST_F(ConsolePlanPages, TheComposerShowsTheServersRefusalAndClosingWhileSendingShowsNothing) {
    start();
    Host host(1440);
    const SuperAdminPlansOverview o = overviewFixture();
    // Opens a composer already filled with valid fields, so a click on send goes straight to the
    // service.
    const auto open = [&] {
        auto *dialog = new SubscriptionCampaignDialog(o.portfolios, "standard", false);
        host.nav.showDialog(dialog);
        settle();
        in<QLineEdit>(dialog, "campaignSubject")->setText("Renewal");
        in<QPlainTextEdit>(dialog, "campaignMessage")->setPlainText("Your renewal is due soon.");
        return dialog;
    };
    auto *dialog = open();
    recorded.failure = QStringLiteral("The association has no active subscription on this plan.");
    in<QPushButton>(dialog, "campaignSend")->click();
    ASSERT_TRUE(waitFor([&] { return !host.snack().isEmpty(); }));
    // Unlike the plan form, the composer shows the service's own text, and it stays open so the
    // user can correct the message and send again.
    EXPECT_EQ(host.snack(), *recorded.failure);
    EXPECT_EQ(host.nav.findChild<QWidget *>("SubscriptionCampaignDialog"), dialog);
    EXPECT_FALSE(dialog->isSending());
    // Cleared so that the last check of this test can only see a message from the second,
    // abandoned send.
    host.nav.clearSnackBars();
    host.nav.pop();
    settle(10);

    recorded.failure.reset();
    recorded.open = false;
    dialog = open();
    in<QPushButton>(dialog, "campaignSend")->click();
    settle();
    EXPECT_TRUE(in<QPushButton>(dialog, "campaignSend")->text().isEmpty());
    EXPECT_FALSE(in<QPushButton>(dialog, "campaignSend")->isEnabled());
    EXPECT_TRUE(dialog->findChild<BusySpinner *>("campaignSendSpinner")->isVisible());
    EXPECT_FALSE(in<QPushButton>(dialog, "campaignCancel")->isEnabled());
    // The dialog goes away while its write is still held at the gate, so the continuation later
    // resumes without it.
    host.nav.pop(); // as a click outside the dialog does
    settle(10);
    recorded.open = true;
    // Two, because the refused first send was counted as finished as well.
    ASSERT_TRUE(waitFor([&] { return recorded.finished == 2; }));
    // Gives the resumed send time to run to its end; checking at once could pass before a wrong
    // message had a chance to appear.
    settle(20);
    EXPECT_EQ(host.nav.currentSnackBar(), nullptr);
}

TEST_F(ConsolePlanPages, EachFinanceEntryOpensItsViewWithItsFigures) {
    PlatformFinanceSnapshot s;
    // 125 entries exceed the 120 rows the page shows at once. Amounts are in hundredths, so 1050
    // reads as CHF 10.50, and the first entry's 0 is shown as a dash.
    for (int i = 0; i < 125; ++i)
        s.ledger << PlatformLedgerItem{"association_payment", "Harbour", QString("PMT-%1").arg(i),
                                       i == 0 ? 0 : 1050,     "CHF",     "pending_confirmation",
                                       std::nullopt};
    s.plans = {PlatformPlanRevenue{plan("standard", "standard", 29), 0, 0}};
    start({platformFinanceSnapshotProvider.overrideWithValue(s)});
    // Must come before consolePage(), which looks up the page factories by entry number.
    registerConsoleRoutes();
    Host host(1440);
    const struct {
        int entry;
        PlatformFinanceView view;
        const char *title;
    } entries[] = {{7, PlatformFinanceView::transactions, "Transactions"},
                   {8, PlatformFinanceView::revenue, "Revenue"},
                   {9, PlatformFinanceView::finance, "Finance"}};
    for (const auto &e : entries) {
        auto *page = qobject_cast<PlatformFinanceOperationsPage *>(consolePage(e.entry)());
        ASSERT_TRUE(page) << e.entry;
        host.open(page);
        settle(10);
        EXPECT_EQ(page->view(), e.view);
        EXPECT_EQ(in<QLabel>(page, "appBarTitle")->text(), e.title);
        host.close();
    }

    auto *ledger = host.open(new PlatformFinanceOperationsPage(PlatformFinanceView::transactions));
    settle(10);
    // Counts only the rows that are visible within the page, so rows a filter has hidden but not
    // deleted are left out.
    const auto rows = [&] {
        QList<QWidget *> shown;
        for (QWidget *row : ledger->findChildren<QWidget *>("ledgerRow"))
            if (row->isVisibleTo(ledger))
                shown << row;
        return shown;
    };
    ASSERT_EQ(rows().size(), 120);
    EXPECT_EQ(metricValue(ledger, "financeMetric_Ledger entries"), "125");
    EXPECT_EQ(rows()[0]->property("endText").toString(), "—");
    EXPECT_EQ(rows()[1]->property("endText").toString(), "CHF 10.50");
    EXPECT_EQ(rows()[1]->property("endDetail").toString(), "—");
    EXPECT_EQ(rows()[1]->property("detail").toString(), "Harbour • Pending Confirmation");
    // The search does not match the status as displayed: the row reads "Pending Confirmation", but
    // the stored value has an underscore.
    in<QLineEdit>(ledger, "ledgerSearch")->setText("pending confirmation");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(in<QLabel>(ledger, "financeEmpty")->text(),
              "No transactions match the current search.");
    // This is the last of the 125 entries and lies beyond the first 120, so finding it shows that
    // the search covers the whole ledger and not just the rows on screen.
    in<QLineEdit>(ledger, "ledgerSearch")->setText("PMT-124");
    EXPECT_EQ(rows().size(), 1);
    // The kind filter and the search apply together: PMT-124 still matches the text, but it is an
    // association_payment.
    ledger->setKind("subscription");
    EXPECT_TRUE(rows().isEmpty());

    auto *revenue = host.open(new PlatformFinanceOperationsPage(PlatformFinanceView::revenue));
    settle(10);
    // The only plan has zero revenue, so the share has no total to divide by and the bar must stay
    // at 0.
    EXPECT_EQ(revenue->findChild<QProgressBar *>("revenueBar")->value(), 0) << "no total, no fill";
    auto *finance = host.open(new PlatformFinanceOperationsPage(PlatformFinanceView::finance));
    settle(10);
    // The ledger is not empty here, but each entry is still pending_confirmation, so none counts
    // as approved.
    EXPECT_EQ(in<QLabel>(finance, "financeEmpty")->text(),
              "No approved association payments are available yet.");
}
