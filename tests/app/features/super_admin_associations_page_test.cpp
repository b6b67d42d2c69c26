// The console's associations centre: the search, filter and sort tables, money and labels, the
// twelve cards and the kept selection, the compact width, the action panel's buttons and its
// dialogs, the deletion flag shared by two panels; then, on the shared backend, a suspension that
// the status guard enforces and a Free-plan deletion through the page.
#include "app/core/shell_session_fixture.h"
#include "app/support/page_names.h"
#include "page_view.h"

#include "core/navigation/app_navigation.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/association_status_guard.h"
#include "features/super_admin/associations/super_admin_association_service.h"
#include "features/super_admin/associations/super_admin_associations_management_page.h"

#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;

namespace {

using Page = SuperAdminAssociationsCenterPage;
using Filter = SuperAdminAssociationFilter;

// The time is built without a zone, so it is local time. The relative dates in the fixtures count
// back from it, and it is the time the replaced clock starts with.
const QDateTime kNow(QDate(2026, 5, 20), QTime(12, 0));

// Replaces the platform clock for the lifetime of the object and puts the earlier one back on
// destruction. replaceClock hands back the clock it displaces, and the guard owns that clock in
// the meantime. A second guard inside the first would restore correctly, because destructors run
// in reverse order.
struct ClockGuard {
    std::unique_ptr<platform::Clock> previous;
    ClockGuard() {
        previous = platform::replaceClock(std::make_unique<platform::ManualClock>(kNow));
    }
    ~ClockGuard() { platform::replaceClock(std::move(previous)); }
};

SuperAdminAssociationSummary
summary(const QString &id, const QString &name,
        const std::function<void(SuperAdminAssociationSummary &)> &set = {}) {
    SuperAdminAssociationSummary s;
    s.id = id;
    s.name = name;
    s.type = QStringLiteral("Community Group");
    s.currency = QStringLiteral("USD");
    s.status = QStringLiteral("active");
    s.platformStatus = QStringLiteral("active");
    s.planName = QStringLiteral("Free");
    s.stripeStatus = QStringLiteral("pending");
    s.adminName = QStringLiteral("Admin of ") + name;
    s.adminEmail = id + QStringLiteral("@example.org");
    s.createdAt = kNow.addDays(-30);
    if (set)
        set(s);
    return s;
}

// Keeps the order of the list, so one comparison checks both which associations are there and how
// they are sorted.
QStringList ids(const QList<SuperAdminAssociationSummary> &list) {
    QStringList out;
    for (const auto &s : list)
        out << s.id;
    return out;
}

// Wraps ready details in the task type that the provider expects. The parameter is taken by value
// so that the coroutine frame holds its own copy; a reference to a temporary could dangle once the
// task is resumed later.
QCoro::Task<SuperAdminAssociationDetails> resolved(SuperAdminAssociationDetails details) {
    co_return details;
}

// The five associations of the filter and sort tables.
QList<SuperAdminAssociationSummary> fiveAssociations() {
    return {
        summary("acme", "Acme Society",
                [](auto &s) {
                    s.planName = "Basic";
                    s.stripeStatus = "complete";
                    s.chargesEnabled = s.payoutsEnabled = true;
                    // One hundred members put acme in the high-growth row, while zeta with 99
                    // members and 74 active stays out.
                    s.memberCount = 100;
                    s.monthlyRevenue = 900;
                    s.isPaid = true;
                    s.createdAt = QDateTime(QDate(2025, 1, 10), QTime(9, 0));
                }),
        summary("zeta", "Zeta Club",
                [](auto &s) {
                    // The trailing blank is deliberate: the premium filter is expected to return
                    // alpha, spelled "premium", and not this one. The plan still counts as paid.
                    s.planName = "Premium ";
                    // The capital letter keeps zeta out of the expected result of the active
                    // filter, which holds acme alone.
                    s.platformStatus = "Active";
                    s.stripeStatus = "not_connected";
                    s.memberCount = 99;
                    s.activeMemberCount = 74;
                    s.monthlyRevenue = 5900;
                    s.isPaid = true;
                    s.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
                }),
        summary("alpha", "alpha club",
                [](auto &s) {
                    s.planName = "premium";
                    s.platformStatus = "suspended";
                    // Here the association's own status, its active switch and the platform status
                    // all differ from the defaults, so alpha is expected under both the inactive
                    // and the suspended filter.
                    s.status = "inactive";
                    s.isActive = false;
                    s.stripeStatus = "restricted";
                    s.memberCount = 3;
                    // Seventy-five active members bring alpha into the high-growth row although it
                    // has just 3 members in all; zeta's 74 are one too few.
                    s.activeMemberCount = 75;
                    s.monthlyRevenue = 4992;
                    s.isPaid = true;
                    s.createdAt = QDateTime(QDate(2025, 2, 1), QTime(9, 0));
                }),
        summary("id-low", "Low Tide",
                [](auto &s) {
                    s.platformStatus = "flagged";
                    s.state = "Texas";
                    s.memberCount = 24;
                    // Twenty-four active members count as low engagement even though that is all
                    // 24 members, while quarter with 25 of 30 does not. The filter therefore looks
                    // at the number of active members and not at their share.
                    s.activeMemberCount = 24;
                    s.openFlagCount = 2;
                    // Clears the date that summary() sets, which gives the sort tables an
                    // association with no creation date.
                    s.createdAt.reset();
                }),
        summary("quarter", "Quarter Hall",
                [](auto &s) {
                    s.platformStatus = "inactive";
                    s.country = "Kenya";
                    s.stripeStatus = "action_required";
                    // Charges are enabled but payouts are not, and the association is still
                    // expected among those with incomplete Stripe setup.
                    s.chargesEnabled = true;
                    s.memberCount = 30;
                    s.activeMemberCount = 25;
                    s.createdAt = QDateTime(QDate(2024, 12, 1), QTime(9, 0));
                }),
    };
}

// A centre on a navigator of its own, over a fixed list and its details.
struct Fixture {
    ClockGuard clock;
    ShellSession session; // not signed in: an action that reaches the service fails at once
    explicit Fixture(const QList<SuperAdminAssociationSummary> &list) {
        // The provider override captures a copy of this table, because the local one ends with the
        // constructor. An id that is not in it yields default-constructed details, since
        // QHash::value does not fail on a missing key.
        QHash<QString, SuperAdminAssociationDetails> details;
        for (const auto &s : list) {
            SuperAdminAssociationDetails d;
            d.summary = s;
            d.members = {{"Ada Okafor", "ada@example.org", "Assoc Admin", true, {}},
                         {"Ivan Petrov", "ivan@example.org", "Member", false, {}}};
            // The second entry has no date on purpose; the selection test expects its row to end
            // with "Unknown date".
            d.timeline = {{"Association Suspended", "Unpaid", kNow.addDays(-1)},
                          {"Meeting Created", "AGM", std::nullopt}};
            details.insert(s.id, d);
        }
        core::ProviderScope::startRoot(
            {superAdminAssociationsProvider.overrideWithValue(list),
             superAdminAssociationDetailsProvider.overrideWith(
                 [details](core::Ref, QString id) { return resolved(details.value(id)); })});
    }
    ~Fixture() { core::ProviderScope::resetRoot(); }
};

// Finds the centre by its type below the view's navigator. The result is null when the page is not
// there, and most callers use it without a check.
Page *centerOf(const View &view) {
    return view.navigator->findChild<Page *>();
}

// Waits up to five seconds for the details of one association, which arrive through an
// asynchronous provider. Comparing the id matters when the selection changes: the panel of the
// previous association may still be on screen, and mere visibility would let a test read its
// figures.
bool detailsShown(const View &view, const QString &id) {
    return QTest::qWaitFor(
        [&] {
            QWidget *panel = view.visible("detailsPanel");
            return panel && panel->property("associationId").toString() == id &&
                   view.visible("actionPanel");
        },
        5000);
}

// The visible cards from top to bottom.
QList<QWidget *> cards(const View &view) {
    QList<QWidget *> out = view.allVisible("associationCard");
    QWidget *list = view.visible("associationList");
    if (!list)
        return out;
    QLayout *order = list->layout();
    // The layout index gives the order on screen, which the order of the widget search need not
    // match. Tests that speak of the first card or compare sorted ids depend on this step.
    std::sort(out.begin(), out.end(),
              [order](QWidget *a, QWidget *b) { return order->indexOf(a) < order->indexOf(b); });
    return out;
}

// The texts of the snack bar on screen (its content may be the label itself).
QStringList snackTexts(const View &view) {
    QWidget *snack = view.navigator->currentSnackBar();
    QStringList out;
    // findChildren looks at descendants and not at the widget it is called on, so a snack bar that
    // is itself a label has to be handled apart. With no snack bar on screen the list stays empty.
    if (auto *l = qobject_cast<QLabel *>(snack))
        out << l->text();
    if (snack)
        for (QLabel *l : snack->findChildren<QLabel *>())
            out << l->text();
    return out;
}

QString statValue(QWidget *root, const QString &label) {
    QWidget *card = root->findChild<QWidget *>(QStringLiteral("stat_") + label);
    QLabel *value = card ? card->findChild<QLabel *>(QStringLiteral("statValue")) : nullptr;
    return value ? value->text() : QStringLiteral("<none>");
}

} // namespace

TEST(ConsoleAssociationsCenter, SearchFilterAndSortAsTables) {
    ClockGuard clock;
    const auto all = fiveAssociations();
    // Each row runs the static filter function directly, without a page. The search rows show that
    // blanks around the query and letter case are ignored, and that a raw Stripe value matches
    // with its underscore but not as the label with a space. The last row combines both
    // conditions: "club" matches zeta and alpha, and both are on a paid plan.
    const struct {
        const char *query;
        Filter filter;
        QStringList expected; // newest first
    } cases[] = {
        {" ACME ", Filter::all, {"acme"}},
        {"not_connected", Filter::all, {"zeta"}},
        {"not connected", Filter::all, {}},
        {"kenya", Filter::all, {"quarter"}},
        {"texas", Filter::all, {}}, // the region is not searched
        {"basic", Filter::all, {}}, // nor the plan
        {"ID-LOW", Filter::all, {"id-low"}},
        {"admin of zeta", Filter::all, {"zeta"}},
        {"", Filter::all, {"zeta", "alpha", "acme", "quarter", "id-low"}},
        {"", Filter::active, {"acme"}},
        {"", Filter::inactive, {"alpha", "quarter"}},
        {"", Filter::suspended, {"alpha"}},
        {"", Filter::flagged, {"id-low"}},
        {"", Filter::freePlan, {"quarter", "id-low"}},
        {"", Filter::paidPlan, {"zeta", "alpha", "acme"}},
        {"", Filter::premium, {"alpha"}},
        {"", Filter::stripeIncomplete, {"zeta", "alpha", "quarter", "id-low"}},
        {"", Filter::highGrowth, {"alpha", "acme"}},
        {"", Filter::lowEngagement, {"acme", "id-low"}},
        {"club", Filter::paidPlan, {"zeta", "alpha"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(Page::_applyFilters(all, c.query, c.filter, "newest")), c.expected)
            << c.query << " / " << int(c.filter);

    // Names compare by letter case, so "alpha club" comes after "Zeta Club". Revenue runs 5900,
    // 4992, 900, and then the two zeros in input order, id-low before quarter. Risk puts id-low
    // with its 2 open flags first and leaves the others in input order, the suspended alpha
    // included. An unknown key gives the same order as "newest".
    const struct {
        const char *key;
        QStringList expected;
    } sorts[] = {
        {"newest", {"zeta", "alpha", "acme", "quarter", "id-low"}},
        {"oldest", {"id-low", "quarter", "acme", "alpha", "zeta"}},
        {"name", {"acme", "id-low", "quarter", "zeta", "alpha"}},
        {"members", {"acme", "zeta", "quarter", "id-low", "alpha"}},
        {"revenue", {"zeta", "alpha", "acme", "id-low", "quarter"}},
        {"risk", {"id-low", "acme", "zeta", "alpha", "quarter"}},
        {"bogus", {"zeta", "alpha", "acme", "quarter", "id-low"}},
    };
    for (const auto &s : sorts)
        EXPECT_EQ(ids(Page::_applyFilters(all, "", Filter::all, s.key)), s.expected) << s.key;

    // A missing date sorts beside 1 January 1970, local time.
    auto dated = all;
    // acme gets the very date that a missing one is expected to stand for. The check therefore
    // asks just that acme and id-low fill the first two places, in either order.
    dated[0].createdAt = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
    const QStringList oldest = ids(Page::_applyFilters(dated, "", Filter::all, "oldest"));
    EXPECT_EQ(oldest.mid(0, 2).size(), 2);
    EXPECT_TRUE(oldest.mid(0, 2).contains("acme") && oldest.mid(0, 2).contains("id-low"));
}

TEST(ConsoleAssociationsCenter, MoneyLabelsDatesAndColoursAsTables) {
    // The code is trimmed and its letter case ignored, and an empty code counts as dollars. XOF
    // shows the code followed by a space, while CHF has none. Two decimals are kept even for whole
    // amounts, and a minus sign stands after the symbol: -123400 cents in "usd" gives
    // "$-1,234.00".
    const struct {
        const char *code;
        qint64 cents;
        QString text;
    } moneyFor[] = {
        {"EUR", 123450, "\u20AC1,234.50"},
        {"usd", -123400, "$-1,234.00"},
        {"KES", 25000, "KSh250.00"},
        {"XOF", 100000000, "XOF 1,000,000.00"},
        {"", 500, "$5.00"},
        {"NGN", 123450, "\u20A61,234.50"},
        {" gbp ", 5, "\u00A30.05"},
        {"AED", 100,
         "\u062F.\u0625"
         "1.00"},
        {"CHF", 99999, "CHF999.99"},
        {"SAR", 0,
         "\uFDFC"
         "0.00"},
    };
    for (const auto &c : moneyFor)
        EXPECT_EQ(Page::_moneyFor(c.code, c.cents), c.text) << c.code;
    // This formatter differs from the one above in two ways: whole amounts lose their decimals, so
    // 123400 cents is "$1,234", and the minus sign stands before the dollar sign, so -500 cents is
    // "-$5".
    const struct {
        qint64 cents;
        const char *text;
    } money[] = {{123450, "$1,234.50"},
                 {123400, "$1,234"},
                 {0, "$0"},
                 {-500, "-$5"},
                 {100000001, "$1,000,000.01"}};
    for (const auto &c : money)
        EXPECT_EQ(Page::_money(c.cents), c.text);
    // Underscores become spaces, a run of them collapses to one, outer blanks go, and a word gets
    // one capital with the rest in lower case.
    const struct {
        const char *in, *out;
    } human[] = {{"not_connected", "Not Connected"},
                 {"PAYMENT_restricted", "Payment Restricted"},
                 {"", ""},
                 {"  compliance__review ", "Compliance Review"}};
    for (const auto &c : human)
        EXPECT_EQ(Page::_human(c.in), c.out);
    EXPECT_EQ(Page::_date(std::nullopt), "Unknown date");
    // As read, without a change to local time.
    EXPECT_EQ(Page::_date(QDateTime::fromString("2025-03-05T23:30:00-08:00", Qt::ISODate)),
              "Mar 5, 2025");
    // Letter case does not matter here, unlike in the active filter. An empty status has a colour
    // of its own, different from the grey expected for "archived".
    const struct {
        const char *status;
        QColor color;
    } colours[] = {{"Active", QColor(0x10, 0xB9, 0x81)},
                   {"payment_restricted", QColor(0xEF, 0x44, 0x44)},
                   {"COMPLIANCE_REVIEW", QColor(0xF5, 0x9E, 0x0B)},
                   {"archived", QColor(0x64, 0x74, 0x8B)},
                   {"", QColor(0x3B, 0x82, 0xF6)}};
    for (const auto &c : colours)
        EXPECT_EQ(Page::statusColor(c.status), c.color) << c.status;
}

TEST(ConsoleAssociationsCenter, TwelveOfThirteenCardsAndASelectionThatOutlivesItsCard) {
    // The ids run from a01 to a13 with a two-digit number, and a higher number means a later date:
    // a13 was created 87 days before kNow and a01 99 days. Newest first therefore shows a13 down
    // to a02 and leaves a01 as the thirteenth.
    QList<SuperAdminAssociationSummary> list;
    for (int i = 1; i <= 13; ++i)
        list << summary(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("Assoc %1").arg(i, 2, 10, QLatin1Char('0')), [i](auto &s) {
                            s.createdAt = kNow.addDays(-100 + i);
                            // a03 alone is paid, earns 123450 cents and can take charges and
                            // payouts, so the strip's figures for these can be traced to one
                            // association.
                            s.monthlyRevenue = i == 3 ? 123450 : 0;
                            s.planName = i == 3 ? "Basic" : "Free";
                            s.isPaid = i == 3;
                            s.openFlagCount = i == 13 ? 2 : 0;
                            s.chargesEnabled = s.payoutsEnabled = i == 3;
                        });
    Fixture fixture(list);
    View view(new SuperAdminAssociationsManagementPage, 1440);
    Page *center = centerOf(view);
    ASSERT_TRUE(detailsShown(view, "a13")) << "the newest is selected at first";
    ASSERT_EQ(cards(view).size(), 12);
    EXPECT_TRUE(cards(view).first()->property("selected").toBool());
    // The thirteenth is not lost: the list says how many more match and how to reach them.
    auto *more = view.visible<QLabel>("associationsMore");
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), "Showing the first 12 of 13 matching associations. Search by name or "
                            "narrow the filters to reach the rest.");
    QWidget *strip = view.visible("analyticsStrip");
    ASSERT_TRUE(strip);
    // The strip counts all thirteen associations and not just the twelve with cards. Flagged is 1
    // because it counts associations: a13 has two open flags but is one association.
    EXPECT_EQ(statValue(strip, "Total"), "13");
    EXPECT_EQ(statValue(strip, "Paid"), "1");
    EXPECT_EQ(statValue(strip, "Revenue/mo"), "$1,234.50");
    EXPECT_EQ(statValue(strip, "Stripe ready"), "1");
    EXPECT_EQ(statValue(strip, "Flagged"), "1");
    EXPECT_EQ(statValue(strip, "Suspended"), "0");
    // The first card's chips: members, plan, revenue, live, Stripe, flags.
    QStringList chips;
    for (QToolButton *chip : cards(view).first()->findChildren<QToolButton *>("miniMetric"))
        chips << chip->text();
    EXPECT_EQ(chips, (QStringList{"0 members", "Free", "$0/mo", "0 live", "Pending", "2 flags"}));

    // Reads the cards again on each call, because a change of sort or query redraws the list and
    // earlier card pointers may no longer be valid.
    const auto shownIds = [&] {
        QStringList out;
        for (QWidget *c : cards(view))
            out << c->property("associationId").toString();
        return out;
    };
    EXPECT_FALSE(shownIds().contains("a01"));
    center->setSortKey("oldest");
    EXPECT_EQ(shownIds().first(), "a01");
    center->setSortKey("newest");
    // The leading blanks are ignored, and "assoc 0" matches "Assoc 01" to "Assoc 09". That is nine
    // cards, below the limit of twelve, and the selected a13 is not among them.
    center->setQuery("  assoc 0");
    EXPECT_EQ(shownIds().size(), 9);
    EXPECT_TRUE(shownIds().contains("a01"));
    EXPECT_FALSE(view.visible("associationsMore")) << "all nine that match are shown";
    EXPECT_TRUE(view.visible("detailsPanel")) << "a hidden selection stays";
    EXPECT_EQ(center->selectedId(), "a13");
    for (QWidget *c : cards(view))
        EXPECT_FALSE(c->property("selected").toBool());

    // Typing goes through the field; nothing matches, the details stay.
    auto *search = view.visible<QLineEdit>("associationSearch");
    ASSERT_TRUE(search);
    // Empties the field first, so that the typed letters make up the whole query.
    search->clear();
    QTest::keyClicks(search, "zzz");
    EXPECT_EQ(center->query(), "zzz");
    EXPECT_TRUE(cards(view).isEmpty());
    EXPECT_TRUE(view.visible("associationsEmpty"));
    EXPECT_TRUE(detailsShown(view, "a13"));
    // Compares the pointers: a rebuilt field would be a new widget and would lose the focus and
    // cursor in the middle of typing.
    EXPECT_EQ(view.visible<QLineEdit>("associationSearch"), search)
        << "a keystroke redraws the list, not the field";

    center->setQuery("");
    // Newest first places a03 eleventh, so it has a card among the twelve and can be clicked.
    QWidget *third = nullptr;
    for (QWidget *c : cards(view))
        if (c->property("associationId") == "a03")
            third = c;
    ASSERT_TRUE(third);
    QTest::mouseClick(third, Qt::LeftButton);
    ASSERT_TRUE(detailsShown(view, "a03"));
    // The stored Stripe status of a03 is still "pending"; the two enabled capabilities are what
    // make the figure read "Ready".
    EXPECT_EQ(statValue(view.visible("healthGrid"), "Stripe"), "Ready");
    EXPECT_EQ(view.allVisible("memberRow").size(), 2);
    ASSERT_EQ(view.allVisible("timelineRow").size(), 2);
    EXPECT_TRUE(view.allVisible("timelineRow")[1]
                    ->findChild<QLabel *>("panelSubtitle")
                    ->text()
                    .endsWith("Unknown date"));
    EXPECT_TRUE(view.visible("noFlags"));
}

TEST(ConsoleAssociationsCenter, HealthFiguresAndTheNarrowAndWideLayouts) {
    const auto all = QList<SuperAdminAssociationSummary>{summary("n1", "Naira Hall", [](auto &s) {
        s.currency = "NGN";
        s.balance = 123450;
        s.memberCount = 5;
        s.activeMemberCount = 3;
        s.stripeStatus = "not_connected";
    })};
    Fixture fixture(all);
    // The two widths lie on either side of the limit: 767 is compact and 768 is not. A new view is
    // built for each, over the same fixture.
    for (const int width : {767, 768}) {
        SCOPED_TRACE(width);
        View view(new SuperAdminAssociationsManagementPage, width);
        ASSERT_TRUE(detailsShown(view, "n1"));
        EXPECT_EQ(centerOf(view)->compact(), width < 768);
        QWidget *list = view.visible("associationList");
        QWidget *details = view.visible("detailsPanel");
        // Lets pending layout events run before positions are read; without it the geometry could
        // be that of an earlier layout.
        QTest::qWait(0);
        const QPoint l = list->mapTo(view.navigator.get(), QPoint());
        const QPoint d = details->mapTo(view.navigator.get(), QPoint());
        if (width < 768) {
            // Subtracting one lets the details start exactly at the edge of the list: with the
            // list at y 0 and 300 high, 300 is accepted and 299 is not.
            EXPECT_GT(d.y(), l.y() + list->height() - 1) << "details under the list";
        } else {
            EXPECT_GT(d.x(), l.x() + list->width() - 1) << "details beside the list";
            EXPECT_EQ(d.y(), l.y());
        }
        QWidget *grid = view.visible("healthGrid");
        EXPECT_EQ(statValue(grid, "Members"), "3/5");
        // The balance of 123450 is shown in the association's own currency, unlike the strip's
        // revenue, which is in dollars.
        EXPECT_EQ(statValue(grid, "Finance"), "\u20A61,234.50");
        EXPECT_EQ(statValue(grid, "Stripe"), "Not Connected");
        // With three of five members active the expected figure is 3%, so it is not the share of
        // active members, which would be 60%.
        EXPECT_EQ(statValue(grid, "Engagement"), "3%");
    }
}

TEST(ConsoleAssociationsCenter, NoAssociationsAtAll) {
    Fixture fixture({});
    for (const int width : {1440, 700}) {
        View view(new SuperAdminAssociationsManagementPage, width);
        ASSERT_TRUE(view.waitFor("analyticsStrip"));
        QWidget *strip = view.visible("analyticsStrip");
        QStringList figures;
        for (const char *label :
             {"Total", "Paid", "Revenue/mo", "Stripe ready", "Flagged", "Suspended"})
            figures << statValue(strip, label);
        EXPECT_EQ(figures, (QStringList{"0", "0", "$0", "0", "0", "0"}));
        EXPECT_TRUE(view.visible("associationsEmpty"));
        // The placeholder for the details appears in the wide layout; at 700 pixels it is left out
        // and the empty list stands alone.
        EXPECT_EQ(view.visible("emptyDetails") != nullptr, width >= 768);
        EXPECT_FALSE(view.visible("detailsPanel"));
    }
}

TEST(ConsoleAssociationsActions, WhichButtonsAreEnabled) {
    // Each association isolates a reason for a button to be off. "off" has active statuses and
    // just its switch turned off, which is enough to allow reactivation. "susp" is suspended by
    // its own status while the platform status says something else, and suspending is still
    // refused. "caps" has no open flag, but its status "Flagged" blocks flagging whatever its
    // letter case. "review" is on the Basic plan, which disables deletion.
    const QList<SuperAdminAssociationSummary> list{
        summary("live", "Live Free"),
        summary("off", "Switched Off", [](auto &s) { s.isActive = false; }),
        summary("review", "Under Review",
                [](auto &s) {
                    s.platformStatus = "compliance_review";
                    s.openFlagCount = 1;
                    s.planName = "Basic";
                }),
        summary("susp", "Own Suspension",
                [](auto &s) {
                    s.status = "suspended";
                    s.platformStatus = "pending_review";
                }),
        summary("caps", "Capital Flag", [](auto &s) { s.platformStatus = "Flagged"; }),
    };
    Fixture fixture(list);
    View view(new SuperAdminAssociationsManagementPage, 1440);
    const struct {
        const char *id;
        bool reactivate, flag, suspend, review, remove;
    } cases[] = {
        {"live", false, true, true, true, true},     {"off", true, true, true, true, true},
        {"review", true, false, true, false, false}, {"susp", true, true, false, true, true},
        {"caps", true, false, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Selects through the page's method and not by a click, then waits, because the buttons
        // must be those of the new association.
        centerOf(view)->select(c.id);
        ASSERT_TRUE(detailsShown(view, c.id));
        // A button that is not visible counts as disabled, so a true in the table also proves that
        // the button is on screen.
        const auto enabled = [&](const char *name) {
            auto *b = view.visible<QPushButton>(name);
            return b && b->isEnabled();
        };
        EXPECT_EQ(enabled("reactivateButton"), c.reactivate);
        EXPECT_EQ(enabled("flagButton"), c.flag);
        EXPECT_EQ(enabled("suspendButton"), c.suspend);
        EXPECT_EQ(enabled("complianceReviewButton"), c.review);
        EXPECT_EQ(enabled("deleteAssociationButton"), c.remove);
    }
    // The four status buttons share one row from 620 px and make two rows of two below.
    QWidget *panel = view.visible("actionPanel");
    for (const int w : {620, 619}) {
        panel->setFixedWidth(w);
        QTest::qWait(0);
        auto *first = view.visible<QPushButton>("reactivateButton");
        auto *fourth = view.visible<QPushButton>("complianceReviewButton");
        auto *remove = view.visible<QPushButton>("deleteAssociationButton");
        // At 620 pixels four buttons share the row with three gaps of 8, so each is (620 - 24) / 4
        // = 149 wide. At 619 two buttons share it with one gap, and (619 - 8) / 2 gives 305 in
        // whole pixels.
        EXPECT_EQ(first->width(), w >= 620 ? (w - 24) / 4 : (w - 8) / 2) << w;
        EXPECT_EQ(fourth->y() == first->y(), w >= 620) << w;
        EXPECT_EQ(remove->width(), w);
    }
}

TEST(ConsoleAssociationsActions, TheReasonDialogAndTheTypedNameDialog) {
    const QList<SuperAdminAssociationSummary> list{summary("free", "Harbour Free"),
                                                   summary("unnamed", "Unnamed association")};
    Fixture fixture(list);
    View view(new SuperAdminAssociationsManagementPage, 1440);
    centerOf(view)->select("free");
    ASSERT_TRUE(detailsShown(view, "free"));

    // A blank reason ends the action silently; cancelling too.
    const struct {
        const char *button, *title, *reason;
        const char *snack; // none: nothing reached the service
    } reasons[] = {
        {"suspendButton", "Confirm Suspended", "   ", nullptr},
        {"complianceReviewButton", "Confirm Compliance Review", nullptr, nullptr},
        {"flagButton", "Flag association", " Odd refunds ",
         "Unable to flag association: Bad state: Super Admin session unavailable."},
    };
    for (const auto &r : reasons) {
        SCOPED_TRACE(r.button);
        // Removes what an earlier row may have left, so that a snack bar seen later belongs to
        // this row.
        view.navigator->clearSnackBars();
        view.click(r.button);
        ASSERT_TRUE(view.waitFor("reasonDialog"));
        EXPECT_EQ(view.text("reasonTitle"), r.title);
        if (r.reason) {
            QTest::keyClicks(view.visible<QPlainTextEdit>("reasonField"), r.reason);
            view.click("reasonConfirm");
        } else {
            view.click("reasonCancel");
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.visible("reasonDialog"); }, 2000));
        if (r.snack) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.navigator->currentSnackBar(); }, 5000));
            EXPECT_TRUE(snackTexts(view).contains(r.snack))
                << snackTexts(view).join("|").toStdString();
        } else {
            // An absence cannot be waited for, so a short pause gives a wrongly started action
            // time to show its message before the check.
            QTest::qWait(50);
            EXPECT_FALSE(view.navigator->currentSnackBar());
        }
    }

    // The typed name: exact, letter case included, blanks around it ignored; a reason needed.
    view.click("deleteAssociationButton");
    ASSERT_TRUE(view.waitFor("deleteAssociationDialog"));
    {
        // The dialog ends below its buttons, with no empty band under them.
        QWidget *dialog = view.visible("deleteAssociationDialog");
        QWidget *cancel = view.visible("deleteCancel");
        // Maps the bottom edge of the Cancel button into the dialog's coordinates and subtracts it
        // from the height, which leaves the space under the buttons. It may be from 0 to 28
        // pixels.
        const int below = dialog->height() - cancel->mapTo(dialog, QPoint(0, cancel->height())).y();
        EXPECT_GE(below, 0);
        EXPECT_LE(below, 24 + 4);
    }
    // These pointers belong to the open dialog and must not be used after it closes.
    auto *name = view.visible<QLineEdit>("deleteNameField");
    auto *reason = view.visible<QPlainTextEdit>("deleteReasonField");
    auto *remove = view.visible<QPushButton>("deletePermanently");
    const struct {
        const char *name, *reason;
        bool enabled;
    } typed[] = {
        {"Harbour Free", "Spam", true},    {"harbour free", "Spam", false},
        {"  Harbour Free ", "Spam", true}, {"Harbour Free", "   ", false},
        {"Harbour Fre", "Spam", false},    {"", "Spam", false},
    };
    // The button has to follow both fields in both directions, so the rows alternate between valid
    // and invalid input in one dialog.
    for (const auto &t : typed) {
        name->setText(t.name);
        reason->setPlainText(t.reason);
        EXPECT_EQ(remove->isEnabled(), t.enabled) << t.name << "/" << t.reason;
    }
    // A tap outside does not close it; Cancel does, and nothing runs.
    QTest::mouseClick(view.navigator.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(view.visible("deleteAssociationDialog"));
    view.click("deleteCancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.visible("deleteAssociationDialog"); }, 2000));
    // Cancelling must leave the panel usable, with no deletion still marked as running.
    EXPECT_TRUE(view.visible<QPushButton>("deleteAssociationButton")->isEnabled());

    // An association without a name is confirmed by the name it is shown with.
    centerOf(view)->select("unnamed");
    ASSERT_TRUE(detailsShown(view, "unnamed"));
    view.click("deleteAssociationButton");
    ASSERT_TRUE(view.waitFor("deleteAssociationDialog"));
    EXPECT_EQ(view.text("deleteName"), "Unnamed association");
    view.visible<QLineEdit>("deleteNameField")->setText("Unnamed association");
    view.visible<QPlainTextEdit>("deleteReasonField")->setPlainText("Test data");
    EXPECT_TRUE(view.visible<QPushButton>("deletePermanently")->isEnabled());
    view.click("deleteCancel");
}

// The three views share one provider root, so a flag set there reaches the panels without any real
// deletion. Two of them show the same association, one wide and one compact, and the third shows
// another to prove that the flag is kept per association id.
TEST(ConsoleAssociationsActions, TheDeletionFlagHoldsEveryPanelOfThatAssociation) {
    const QList<SuperAdminAssociationSummary> list{summary("free", "Harbour Free"),
                                                   summary("other", "Other Free")};
    Fixture fixture(list);
    View first(new SuperAdminAssociationsManagementPage, 1440);
    View second(new SuperAdminAssociationsManagementPage, 700);
    View third(new SuperAdminAssociationsManagementPage, 1440);
    centerOf(first)->select("free");
    centerOf(second)->select("free");
    centerOf(third)->select("other");
    for (View *v : {&first, &second})
        ASSERT_TRUE(detailsShown(*v, "free"));
    ASSERT_TRUE(detailsShown(third, "other"));
    const auto button = [](const View &v) {
        return v.visible<QPushButton>("deleteAssociationButton");
    };
    // The provider is looked up with the association's id as its key. The panels are checked
    // straight after the state is set, with no waiting, so they have to react to the change
    // synchronously.
    auto &flag = core::ProviderScope::root().read(_associationDeletionInProgressProvider("free"));
    flag.setState(true);
    for (View *v : {&first, &second}) {
        EXPECT_FALSE(button(*v)->isEnabled());
        EXPECT_TRUE(button(*v)->property("busy").toBool());
        EXPECT_TRUE(button(*v)->findChild<QWidget *>("deleteAssociationButtonSpinner"));
    }
    EXPECT_TRUE(button(third)->isEnabled()) << "another association is not held";
    core::ProviderScope::root()
        .read(_associationDeletionInProgressProvider("free"))
        .setState(false);
    for (View *v : {&first, &second}) {
        EXPECT_TRUE(button(*v)->isEnabled());
        EXPECT_FALSE(button(*v)->property("busy").toBool());
    }
}

// ---- On the shared backend ----

namespace {

// A minimal shell for the status guard: a navigator with a blank first page, and the guard around
// it. The navigator is declared first because the guard's initialiser uses it. The navigator
// carries the application's global key and observer, so two of these should not live at the same
// time.
struct Guarded {
    core::AppNavigator *navigator =
        new core::AppNavigator(nullptr, &core::appNavigatorKey, {&core::appNavigationObserver});
    core::AssociationStatusGuard guard{navigator, nullptr, std::chrono::milliseconds(100)};
    Guarded() {
        navigator->setInitialRoute(new QWidget);
        guard.resize(800, 600);
    }
    // The class name of the page on top tells where the guard has sent the user; "QWidget" means
    // that a blank page is still there.
    QString page() const { return pageClassName(navigator->currentPage()); }
};

// Staff open the centre, find the association by its id and select its card.
void openAndSelect(const View &view, const QString &associationId) {
    ASSERT_TRUE(view.waitFor("associationSearch", 20000));
    QTest::keyClicks(view.visible<QLineEdit>("associationSearch"), associationId);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.allVisible("associationCard").size() == 1; }, 5000));
    QTest::mouseClick(view.visible("associationCard"), Qt::LeftButton);
    ASSERT_TRUE(detailsShown(view, associationId));
}

// Returns as soon as the dialog is confirmed, while the action is still running. The caller has to
// wait for its outcome, for instance with snackReads.
void confirmWithReason(const View &view, const QString &button, const QString &reason) {
    view.click(button);
    ASSERT_TRUE(view.waitFor("reasonDialog"));
    QTest::keyClicks(view.visible<QPlainTextEdit>("reasonField"), reason);
    view.click("reasonConfirm");
}

// Polls for up to 15 seconds, since the message appears after the backend has answered. The text
// must equal a whole label, not a part of one.
bool snackReads(const View &view, const QString &text) {
    return QTest::qWaitFor([&] { return snackTexts(view).contains(text); }, 15000);
}

} // namespace

TEST(ConsoleAssociationsRoad, ASuspensionSignsTheMemberOutAndSendsTheAdministratorToRecovery) {
    const TestTenant tenant = createTenant();
    const TestMember staff = createStaff(false);
    ShellSession session;
    // Signs a user in under a fresh guard and reports the outcome as page and session, for example
    // "QWidget/in" for someone left undisturbed. It expects nobody to be signed in when it starts
    // and leaves nobody signed in when it ends.
    const auto enforce = [&](const TestMember &user) {
        session.signIn(user);
        Guarded g;
        // Puts a second blank page on top, so that the guard starts from an ordinary inner page
        // and not from the first route.
        g.navigator->push(new QWidget);
        // Waits until at least one check has started and none is running; before that, an
        // unchanged page would prove nothing.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return g.guard.checksStarted() >= 1 && !g.guard.isChecking(); }, 5000));
        // An open association leaves the page as it was: only a change is waited for.
        (void)QTest::qWaitFor([&] { return g.page() != "QWidget" || !session.signedIn(); }, 1500);
        // Both values are read before signing out, because the sign-out itself could change them.
        const QString page = g.page();
        const bool signedIn = session.signedIn();
        if (signedIn)
            await(session.client().auth().signOut());
        return QStringLiteral("%1/%2").arg(page, signedIn ? "in" : "out");
    };

    // The order counts: reactivation starts from the suspension made in the first pass, and the
    // query at the end sees the state after the second. A suspended member ends signed out on the
    // landing page, while the administrator stays signed in on the recovery page.
    for (const auto &[button, member, admin] :
         {std::tuple{"suspendButton", "WelcomeLandingPage/out", "InactiveAssociationCenterPage/in"},
          std::tuple{"reactivateButton", "QWidget/in", "QWidget/in"}}) {
        SCOPED_TRACE(button);
        session.signIn(staff);
        {
            View view(new SuperAdminAssociationsManagementPage, 1440);
            openAndSelect(view, tenant.associationId);
            confirmWithReason(view, button, " Audit of dues ");
            ASSERT_TRUE(snackReads(view, "Association status updated."));
            view.navigator->clearSnackBars();
        }
        await(session.client().auth().signOut());
        // Drops the provider state gathered as staff, so that the next user starts without it.
        core::ProviderScope::resetRoot();
        EXPECT_EQ(enforce(tenant.member), member);
        EXPECT_EQ(enforce(tenant.admin), admin);
    }
    // Joins the columns into one text to compare them at once; in SQL a null in one of them would
    // make the whole text null and fail the test. The reason was typed with blanks around it and
    // is stored without them.
    EXPECT_EQ(adminSql("select platform_status || '/' || status || '/' || is_active::text || '/' "
                       "|| platform_review_reason from public.associations where id = $1::uuid",
                       {tenant.associationId.toUtf8()})
                  .value(),
              "active/active/true/Audit of dues");
}

TEST(ConsoleAssociationsRoad, StaffDeleteAFreeAssociationByTypingItsName) {
    const TestTenant doomed = createTenant();
    // The second association exists to show that the deletion touches nothing else: of the two
    // ids, the count at the end must be 1.
    const TestTenant kept = createTenant();
    ShellSession session;
    session.signIn(createStaff(false));
    View view(new SuperAdminAssociationsManagementPage, 1440);
    openAndSelect(view, doomed.associationId);
    view.click("deleteAssociationButton");
    ASSERT_TRUE(view.waitFor("deleteAssociationDialog"));
    QTest::keyClicks(view.visible<QLineEdit>("deleteNameField"), doomed.name);
    QTest::keyClicks(view.visible<QPlainTextEdit>("deleteReasonField"), "Test data");
    view.click("deletePermanently");
    ASSERT_TRUE(snackReads(view, "Association and member accounts were permanently deleted."));
    Page *center = centerOf(view);
    // The search field still holds the deleted id, so the reloaded list is empty here even though
    // other associations remain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visible("associationsEmpty"); }, 10000))
        << "the list reloads without it";
    EXPECT_FALSE(center->selectedId().has_value());
    // The flag must be released after a success as well; left set, it would keep the deletion
    // marked as running for that id.
    EXPECT_FALSE(core::ProviderScope::root()
                     .read(_associationDeletionInProgressProvider(doomed.associationId))
                     .state());
    EXPECT_EQ(adminSql("select count(*) from public.associations where id in ($1::uuid, $2::uuid)",
                       {doomed.associationId.toUtf8(), kept.associationId.toUtf8()})
                  .value(),
              "1");
    // There is no Fixture to do this here, so the test resets the shared root itself; otherwise
    // its state would carry over into the next test.
    core::ProviderScope::resetRoot();
}

TEST(ConsoleAssociationsRoad, AFlagShowsAsAnOpenFlagAndHoldsTheFlagButton) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(createStaff(false));
    View view(new SuperAdminAssociationsManagementPage, 1440);
    openAndSelect(view, tenant.associationId);
    ASSERT_TRUE(view.visible("noFlags"));
    // The blanks around the reason are expected to be gone when it comes back as the title of the
    // flag's row.
    confirmWithReason(view, "flagButton", "  Refunds for the same dues period ");
    ASSERT_TRUE(snackReads(view, "Association flagged for review."));
    // The list and the open details reload; the selection stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visible("flagRow"); }, 15000));
    QWidget *row = view.visible("flagRow");
    EXPECT_EQ(row->findChild<QLabel *>("panelTitle")->text(), "Refunds for the same dues period");
    EXPECT_TRUE(row->findChild<QLabel *>("panelSubtitle")
                    ->text()
                    .startsWith("Review \u2022 Medium \u2022 Open"));
    EXPECT_FALSE(view.visible<QPushButton>("flagButton")->isEnabled());
    EXPECT_EQ(centerOf(view)->selectedId(), tenant.associationId);
    // The card list reloads apart from the details and may finish later. The cards are fetched
    // again on each poll because the reload can replace them. The flags chip is the last one on a
    // card, and one flag reads "1 flag" without the plural.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = cards(view);
            return shown.size() == 1 &&
                   shown[0]->findChildren<QToolButton *>("miniMetric").constLast()->text() ==
                       "1 flag";
        },
        15000));
    core::ProviderScope::resetRoot();
}
