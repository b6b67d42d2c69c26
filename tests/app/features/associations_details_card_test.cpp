// The association header card against the shared backend: its first load and report to the
// dashboard, the per-user cache and its silent refresh, the activity ticker's rules, the plan
// chip and the avatar's first-tap marker.
#include "app/backend/client_fixture.h"
#include "app/core/platform_scoped_seams.h"
#include "app/support/printed_lines.h"
#include "support/test_tenants.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/memory_preferences.h"
#include "core/services/ui_cache_manager.h"
#include "features/associations/models/association_data.h"
#include "features/associations/pages/profile_page/association_profile_page.h"
#include "features/associations/widgets/association_details.h"

#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::associations;
using namespace std::chrono_literals;

namespace {

// ASSERT_TRUE may only stand in a function that returns void. When it fails it leaves this helper,
// not the calling test, so the test goes on with the failure recorded.
void sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// Backdates the row by the given minutes, so a larger number is an older entry and the order of
// the news doesn't depend on how fast the inserts run.
void addActivity(const TestTenant &t, const QVariant &description, int minutesAgo) {
    sql("insert into public.activity_logs (association_id, user_id, user_name, action, "
        "entity_type, description, icon_type, severity, created_at) values ($1::uuid, "
        "$2::uuid, 'A', 'update', 'settings', $3, 'settings_update', 'info', "
        "now() - make_interval(mins => $4::int))",
        {t.associationId.toUtf8(), t.admin.id.toUtf8(),
         description.isNull() ? QByteArray() : description.toString().toUtf8(),
         QByteArray::number(minutesAgo)});
}

QString text(QWidget *w, const char *name) {
    return w->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

// Members are destroyed in reverse order, so the navigator goes before the client whose raw
// pointer the cards were given.
struct CardHarness {
    TestTenant tenant = createTenant();
    TestClient client;
    core::AppNavigator navigator;
    test::ScopedPreferences<platform::MemoryPreferences> prefs;
    int reports = 0;

    // The details and profile caches outlive a single card, so they are emptied before the sign-in
    // and again at the end. Otherwise a card could start with the data of an earlier test's
    // tenant.
    CardHarness() {
        clearAssociationDetailsCache();
        clearAssociationProfilePageCache();
        // This is a reference to one setting shared by the cards. It is shortened here to keep the
        // waits brief, and the destructor puts 500 ms back for later tests.
        AssociationDetails::revealDuration() = 10ms;
        await(client->auth().signInWithPassword(tenant.member.email, tenant.member.password));
        navigator.resize(1200, 900);
        navigator.show();
    }
    ~CardHarness() {
        AssociationDetails::revealDuration() = 500ms;
        clearAssociationDetailsCache();
        clearAssociationProfilePageCache();
    }
    // Cards made by one harness add to the same counter: after a first card has reported, the
    // report of a second one makes it 2.
    AssociationDetails *card() {
        auto *c = new AssociationDetails([this] { ++reports; }, client.client.get());
        navigator.push(c);
        return c;
    }
};

} // namespace

struct SetDataCase {
    const char *name;
    const char *row;
    const char *assocName, *location, *established, *type;
};

class AssociationDataSetData : public ::testing::TestWithParam<SetDataCase> {};

// The holder is static, so its values stay from one row to the next. All four are compared each
// time, which also shows that a row without a field replaces what the previous row left there.
TEST_P(AssociationDataSetData, FillsTheHolder) {
    const SetDataCase &c = GetParam();
    AssociationData::setData(QJsonDocument::fromJson(c.row).object());
    EXPECT_EQ(AssociationData::name, QString::fromUtf8(c.assocName));
    EXPECT_EQ(AssociationData::location, QString::fromUtf8(c.location));
    EXPECT_EQ(AssociationData::established, QString::fromUtf8(c.established));
    EXPECT_EQ(AssociationData::type, QString::fromUtf8(c.type));
}

// Only the known parts of a location are joined: "Lagos" and "NG" give "Lagos, NG", "Lagos" with
// an empty country gives "Lagos", and neither gives "Not set". A null name gets the placeholder,
// but an empty name stays empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, AssociationDataSetData,
    ::testing::Values(SetDataCase{"Full",
                                  R"({"name":"R","state":"Lagos","country":"NG",
                        "establishment_date":"1998-01-01T00:00:00+00:00","type":"Church"})",
                                  "R", "Lagos, NG", "Est. 1998", "Church"},
                      SetDataCase{"NullName", R"({"name":null,"state":"Lagos","country":""})",
                                  "Association Name", "Lagos", "", ""},
                      SetDataCase{"NothingKnown", R"({"name":""})", "", "Not set", "", ""}),
    [](const ::testing::TestParamInfo<SetDataCase> &info) { return std::string(info.param.name); });

// A missing date reads as an empty text, as the rows above show, but a date that is present and
// can't be parsed is an error the caller must handle.
TEST(AssociationData, AnUnreadableEstablishmentDateThrows) {
    EXPECT_THROW(AssociationData::setData(QJsonObject{{"establishment_date", "someday"}}),
                 std::runtime_error);
}

TEST(AssociationDetailsCard, FirstLoadShowsTheRowPlanAndDistinctNewsThenReportsOnce) {
    CardHarness h;
    sql("update public.associations set type = '', phone = null, state = 'Lagos', country = '' "
        "where id = $1::uuid",
        {h.tenant.associationId.toUtf8()});
    sql("insert into public.subscriptions (association_id, plan_id) select $1::uuid, id from "
        "public.plans where name = 'free'",
        {h.tenant.associationId.toUtf8()});
    // Four entries become two news items. Newest first they are "Paid dues", an empty one, "Paid
    // dues" again and "Joined"; the empty one and the repeat are dropped.
    addActivity(h.tenant, "Paid dues", 1);
    addActivity(h.tenant, "", 2);
    addActivity(h.tenant, "Paid dues", 3);
    addActivity(h.tenant, "Joined", 4);

    // Must exist before the card does, so that lines printed while the card is being built are
    // caught too.
    PrintedLines console;
    AssociationDetails *card = h.card();
    EXPECT_EQ(text(card, "detailsName"), "Loading...");
    EXPECT_EQ(card->planName(), "Loading...");
    // A plan name without a colour of its own, here the loading text, gets the neutral one.
    EXPECT_EQ(AssociationDetails::planColor(card->planName()), QColor("#5A6B7C"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.reports == 1; }, 10000));
    EXPECT_FALSE(card->isLoading());
    EXPECT_EQ(text(card, "detailsName"), h.tenant.name);
    EXPECT_EQ(text(card, "detailsType"), "Association");
    EXPECT_EQ(text(card, "detailsPhone"), "Not set");
    EXPECT_EQ(text(card, "detailsLocation"), "Lagos");
    // The plan is stored as "free" and shown with a capital letter; the colour is looked up by the
    // shown form.
    EXPECT_EQ(card->planName(), "Free");
    EXPECT_EQ(AssociationDetails::planColor("Free"), QColor("#F59E0B"));
    EXPECT_EQ(card->newsItems(), (QStringList{"Paid dues", "Joined"}));
    EXPECT_EQ(text(card, "newsLine"), QString::fromUtf8("Paid dues   \u25CF   Joined"));
    // Waits longer than the 10 ms reveal set by the harness, so that a second report would have
    // had time to arrive before the count is checked again.
    QTest::qWait(30);
    EXPECT_EQ(h.reports, 1);
    EXPECT_TRUE(console.debugLines.isEmpty())
        << "a normal run keeps the console silent: " << console.debugLines.join('\n').toStdString();
}

TEST(AssociationDetailsCard, CachedCardShowsAtOnceAndKeepsItWhenTheRefreshFails) {
    CardHarness h;
    addActivity(h.tenant, "Paid dues", 1);
    AssociationDetails *first = h.card();
    // The news can still be loading when the card reports. Both must be done before the pop, or
    // the cache might not yet hold the item that the next card is expected to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.reports == 1 && !first->isNewsLoading(); }, 10000));
    h.navigator.pop();

    // The user has lost the association since: the silent refresh fails.
    sql("update public.users set association_id = null where id = $1::uuid",
        {h.tenant.member.id.toUtf8()});
    AssociationDetails *again = h.card();
    // Nothing is waited for between building the card and these checks, so the name and the news
    // can only come from the cache.
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(text(again, "detailsName"), h.tenant.name);
    EXPECT_EQ(again->newsItems(), QStringList{"Paid dues"});
    // A card filled from the cache reports as well, so the dashboard isn't left waiting for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.reports == 2; }, 2000));
    // Gives the refresh time to fail; the checks after it show that the failure neither clears the
    // news nor sets an error.
    QTest::qWait(200);
    EXPECT_EQ(again->newsItems(), QStringList{"Paid dues"});
    EXPECT_FALSE(again->error().has_value());

    // The cache manager's purge brings the loading texts back.
    ASSERT_TRUE(UiCacheManager::isRegistered(UiCacheManager::Slot::AssociationDetails));
    UiCacheManager::clearAllInMemoryUiCaches();
    AssociationDetails *fresh = h.card();
    EXPECT_TRUE(fresh->isLoading());
    EXPECT_EQ(text(fresh, "detailsName"), "Loading...");
}

TEST(AssociationDetailsCard, FirstAvatarTapStopsThePulseForGoodAndOpensTheProfile) {
    CardHarness h;
    AssociationDetails *card = h.card();
    EXPECT_TRUE(card->isPulsing());
    // The tap comes only after the first load, when the card knows which association's profile to
    // open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.reports == 1; }, 10000));
    QTest::mouseClick(card->findChild<QLabel *>("detailsAvatar"), Qt::LeftButton);
    EXPECT_FALSE(card->isPulsing());
    // The key ends with the user's id, so each user of the same device has their own marker.
    EXPECT_TRUE(h.prefs->boolValue("avatar_clicked_" + h.tenant.member.id));
    auto *profile = qobject_cast<AssociationProfilePage *>(h.navigator.currentPage());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->associationId(), h.tenant.associationId);
    h.navigator.pop();

    // A later card of the same user never pulses again.
    AssociationDetails *later = h.card();
    // Read straight after construction: the stored marker is applied before any load finishes.
    EXPECT_FALSE(later->isPulsing());
    EXPECT_TRUE(later->hasClickedAvatar());
}

TEST(AssociationDetailsCard, WithoutSessionTheFirstLoadFailsButStillReports) {
    clearAssociationDetailsCache();
    // Without CardHarness the shared duration is set by hand here and put back on the last line.
    AssociationDetails::revealDuration() = 10ms;
    TestClient anonymous;
    core::AppNavigator navigator;
    int reports = 0;
    auto *card = new AssociationDetails([&] { ++reports; }, anonymous.client.get());
    navigator.push(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 5000));
    // With no cached content to fall back on, the failure becomes the card's error. The report
    // still comes, so a dashboard counting its cards can go on.
    EXPECT_EQ(card->error(), std::optional<QString>("Not logged in"));
    EXPECT_TRUE(card->isPulsing());
    AssociationDetails::revealDuration() = 500ms;
}
