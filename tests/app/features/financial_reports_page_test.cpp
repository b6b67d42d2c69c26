// The reports centre offscreen: on a stand-in loader, the state table, the width classes at their
// edges (rows per section, refresh button or pull to refresh, moving badges), the export rule,
// range chips and member selection; the painters' geometry on small fixtures; and on the shared
// backend, what each role sees and may export.
#include "page_view.h"

#include "app/core/shell_session_fixture.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/platform/manual_clock.h"
#include "core/theme/app_theme.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/financial_reports/pages/financial_reports_center_page.h"
#include "features/financial_reports/services/financial_reports_service.h"
#include "features/shared/widgets/premium_surface.h"
#include "support/test_tenants.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::financial_reports;
using namespace kelmar::test;
using namespace std::chrono_literals;
using Kind = FinancialReportExportKind;
using P = FinancialReportDatePreset;

namespace {

// Twelve members, ten open invoices, ten ledger rows, five campaigns and three insights.
FinancialReportsBundle fixture(bool canExport) {
    FinancialReportsBundle b;
    b.context.currency = QStringLiteral("USD");
    b.canExport = canExport;
    b.filters = FinancialReportFilters{FinancialReportDateRange::thisMonth()};
    b.overview.grossCollected = 123450;
    b.overview.outstandingAmount = 40000;
    b.overview.overdueAmount = 10000;
    b.overview.collectionRate = 0.756;
    b.overview.health.score = 72.4;
    b.overview.health.label = QStringLiteral("Stable");
    b.overview.health.description = QStringLiteral("Steady.");
    // These texts agree with the figures above: 0.756 rounds to 76%, and 10000 overdue of 40000
    // outstanding is 25%.
    b.overview.health.signalList = {{"Collection rate", "76%", "a"},
                                    {"Dues compliance", "80%", "b"},
                                    {"Overdue share", "25%", "c"},
                                    {"Fee load", "2.5%", "d"}};
    // More members than the page lists at any tested width (8 or 10), so the row limits show in
    // the counts. The same holds for the five campaigns, of which 3 or 4 are shown.
    for (int i = 0; i < 12; ++i) {
        DuesComplianceMemberReport row;
        row.memberId = QStringLiteral("m%1").arg(i);
        row.memberName = QStringLiteral("Member %1").arg(i);
        row.email = QStringLiteral("m%1@example.org").arg(i);
        // Member 0 is an administrator here but a financial secretary among the insights below, so
        // a test can tell which of the two sources a role label came from.
        row.roleSlug = i == 0 ? QStringLiteral("assoc_admin") : QStringLiteral("member");
        row.complianceRate = 1;
        row.averageDelayDays = 3.26;
        b.compliance.members << row;
        MemberReliabilityScore score;
        score.memberId = row.memberId;
        score.memberName = row.memberName;
        score.score = 90;
        b.reliabilityScores << score;
    }
    for (int i = 0; i < 10; ++i) {
        OutstandingInvoiceReportRow row;
        row.invoiceNumber = QStringLiteral("INV-%1").arg(i);
        row.amountDue = 1000;
        b.outstandingReport.rows << row;
        LedgerEntryReportRow entry;
        entry.entryType = QStringLiteral("approved_expense");
        // The direction alternates, and is spelled in capitals on odd rows, so both spellings pass
        // through the page.
        entry.direction = i % 2 ? QStringLiteral("CREDIT") : QStringLiteral("debit");
        b.ledgerReport.entries << entry;
    }
    // This count, not the number of rows, is expected to turn up in the caption that starts with
    // "10 unpaid". It matches the ten rows of 1000 above and the buckets below: 6 + 4 invoices and
    // 6000 + 4000.
    b.outstandingReport.invoiceCount = 10;
    b.outstandingReport.agingBuckets = {{"Current", 6, 6000}, {"1-30 days", 4, 4000}};
    for (int i = 0; i < 3; ++i) {
        MemberFinancialInsight insight;
        insight.memberId = QStringLiteral("m%1").arg(i);
        insight.memberName = QStringLiteral("Member %1").arg(i);
        insight.email = QStringLiteral("m%1@example.org").arg(i);
        insight.roleSlug =
            i == 0 ? QStringLiteral("financial_secretary") : QStringLiteral("member");
        b.memberInsights << insight;
    }
    for (int i = 0; i < 5; ++i) {
        ContributionCampaignInsightReport report;
        report.campaign.id = QStringLiteral("c%1").arg(i);
        report.campaign.title = QStringLiteral("Campaign %1").arg(i);
        b.campaignReports << report;
    }
    // February has no figures at all, so the trend chart also meets an empty month.
    b.monthlyTrend = {{"Jan", 1000, 500}, {"Feb", 0, 0}};
    return b;
}

// Answers with `bundle` (or fails with `failure`) once the test clock passes `delay`.
struct Loader {
    FinancialReportsBundle bundle = fixture(true);
    QString failure;
    std::chrono::milliseconds delay{0};
    QList<FinancialReportFilters> calls;

    static QCoro::Task<FinancialReportsBundle> answer(Loader *self, FinancialReportFilters f) {
        // Recorded before any suspension, so a test can count a load right after the click that
        // started it, without moving the clock.
        self->calls << f;
        // Bundle, failure and delay are all copied at the start. What a test changes while a load
        // sleeps therefore applies to the next load and leaves the running one alone.
        FinancialReportsBundle copy = self->bundle;
        const QString failure = self->failure;
        const auto delay = self->delay;
        // With a zero delay the coroutine never suspends and has its answer, or its failure, by
        // the time the call returns. Tests without a delay need no clock step.
        if (delay > 0ms)
            co_await platform::clock().sleep(delay);
        if (!failure.isEmpty())
            throw finance::FinanceException(failure);
        // The effective range is written back explicitly, so tests may dereference `filters.range`
        // of the bundle.
        copy.filters = f.copyWith(f.effectiveRange());
        co_return copy;
    }
};

class FinancialReportsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::AppTheme::lightTheme().apply();
        FinancialReportsController::clearCacheForTests();
        previous = platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    }
    void TearDown() override {
        // The view goes first, while the manual clock and the loader that its page may still use
        // are in place.
        view.reset();
        // The routes' waiters resume from the event loop.
        QApplication::processEvents();
        // processEvents alone does not deliver deletions queued by deleteLater outside a running
        // event loop, so they are sent by hand before the clock is swapped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::replaceClock(std::move(previous));
        FinancialReportsController::clearCacheForTests();
    }
    // Opens a page for user "u1" on the shared `loader`. The assignment builds the new view before
    // it drops the old one, so a test that needs the old page gone first resets `view` itself.
    // Pages opened one after another share the cache, because the user is the same, unless the
    // test clears it.
    FinancialReportsCenterPage *open(int width = 1440) {
        auto controller = std::make_shared<FinancialReportsController>(
            [this](FinancialReportFilters f) { return Loader::answer(&loader, f); },
            [] { return QStringLiteral("u1"); });
        auto *page = new FinancialReportsCenterPage(controller);
        view = std::make_unique<View>(page, width);
        settle();
        return page;
    }
    // Runs one turn of queued work and then the pending deletions, so replaced widgets are gone
    // before anything is counted. The manual clock does not move.
    void settle() const {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Hidden widgets are left out, so this counts what a user would see.
    int count(const char *name) const { return int(view->allVisible(name).size()); }

    platform::ManualClock *clock = new platform::ManualClock;
    std::unique_ptr<platform::Clock> previous;
    Loader loader;
    std::unique_ptr<View> view;
};

} // namespace

TEST_F(FinancialReportsPageTest, TheBodyFollowsTheControllersState) {
    // The delay holds the first load open, so the loading state can be checked before the clock
    // moves.
    loader.delay = 100ms;
    FinancialReportsCenterPage *page = open();
    EXPECT_TRUE(view->visible<BillingLoadingState>(QString()) != nullptr);
    EXPECT_FALSE(page->refreshButton()->isEnabled());
    EXPECT_FALSE(page->canOpenExportMenu());

    // Set while the first load is asleep. That load copied an empty failure when it started and
    // still succeeds; the refresh after it is the one that fails.
    loader.failure = QStringLiteral("Reports are unavailable right now.");
    clock->advance(100ms);
    settle();
    EXPECT_EQ(view->visible<BillingErrorState>(QString()), nullptr); // the first load succeeded
    ASSERT_TRUE(view->visible("reportsContent"));

    // A failed reload keeps the report and says why in a red snack bar.
    auto run = page->controller().refresh();
    clock->advance(100ms);
    settle();
    EXPECT_TRUE(view->visible("reportsContent"));
    // The snack bar may come some event-loop turns after the failure, so the test waits for it
    // rather than checking once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->navigator->currentSnackBar() != nullptr; }));
    EXPECT_EQ(view->navigator->currentSnackBar()->objectName(), "reportsErrorSnack");

    // Without a report the error panel offers Retry, which loads again (not quietly).
    FinancialReportsController::clearCacheForTests();
    // `failure` is still set from above. With no delay and an empty cache, the new page has no
    // report to fall back on and shows its error panel once it is opened.
    loader.delay = 0ms;
    view.reset();
    settle();
    open();
    auto *panel = view->visible<BillingErrorState>(QString());
    ASSERT_NE(panel, nullptr);
    QStringList texts;
    for (auto *l : panel->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Reports unavailable"));
    EXPECT_TRUE(texts.contains("Reports are unavailable right now."));
    // Taken just before the click, so the check below proves that Retry starts exactly one load,
    // whatever ran earlier.
    const int before = int(loader.calls.size());
    loader.failure.clear();
    view->click("reportsRetryButton");
    settle();
    EXPECT_EQ(loader.calls.size(), before + 1);
    EXPECT_TRUE(view->visible("reportsContent"));
}

// A member's role reads as its label, not as the value stored for it.
TEST_F(FinancialReportsPageTest, RolesReadAsTheirLabels) {
    open();
    // 1200 lies in the wide class, where the compliance section is a table; a compact window would
    // show cards and the lookup below would find nothing.
    view->navigator->resize(1200, 900);
    settle();
    auto *table = view->visible<QTableWidget>("complianceTable");
    ASSERT_NE(table, nullptr);
    // Column 1 holds the role. Row 0 is member 0, stored as "assoc_admin", and row 1 is a plain
    // member.
    EXPECT_EQ(table->item(0, 1)->text(), "Association Administrator");
    EXPECT_EQ(table->item(1, 1)->text(), "Member");
    // Table cells are items and not labels, so this search passes over the compliance table. The
    // one line found must come from the insight, whose stored role is "financial_secretary".
    // Comparing the whole list also catches a second line for the same member.
    QStringList lines;
    for (QLabel *l : view->navigator->findChildren<QLabel *>())
        if (l->text().startsWith("m0@example.org"))
            lines << l->text();
    EXPECT_EQ(lines, QStringList{"m0@example.org • Financial Secretary"});
}

TEST_F(FinancialReportsPageTest, WidthClassesAtTheirEdges) {
    // Two widths on either side of each edge: 719 and 720 part compact from medium, 1099 and 1100
    // part medium from wide. Medium and wide differ here in the compliance rows alone, 8 against
    // 10.
    struct {
        int width;
        ReportsWidthClass widthClass;
        bool refreshButton;
        int complianceRows; // table rows, or cards when compact
        int campaigns;
        bool animated;
    } const cases[] = {
        {719, ReportsWidthClass::compact, false, 8, 3, false},
        {720, ReportsWidthClass::medium, true, 8, 4, true},
        {1099, ReportsWidthClass::medium, true, 8, 4, true},
        {1100, ReportsWidthClass::wide, true, 10, 4, true},
    };
    // One page is resized through all the cases, so this also checks that a page rebuilds itself
    // when its width class changes, including the step from 1440 down to compact.
    FinancialReportsCenterPage *page = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        view->navigator->resize(c.width, 900);
        settle();
        EXPECT_EQ(page->widthClass(), c.widthClass);
        EXPECT_EQ(page->refreshButton()->isVisible(), c.refreshButton);
        // The button and the pull gesture exclude each other: a width has one or the other, never
        // both and never neither.
        EXPECT_EQ(page->pullToRefresh() != nullptr, !c.refreshButton);
        const bool compact = c.widthClass == ReportsWidthClass::compact;
        if (compact) {
            EXPECT_EQ(count("complianceCard"), c.complianceRows);
            // Cards and table must not be shown together, so the compact case also checks that no
            // table is left over from the wider layout.
            EXPECT_EQ(count("complianceTable"), 0);
        } else {
            auto *table = view->visible<QTableWidget>("complianceTable");
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->rowCount(), c.complianceRows);
        }
        EXPECT_EQ(count("campaignCard"), c.campaigns);
        // The same number of rows is expected at all four widths; here the limit does not follow
        // the width class.
        EXPECT_EQ(view->visible("outstandingRows")->findChildren<QWidget *>("reportListRow").size(),
                  kOutstandingRows);
        EXPECT_EQ(view->visible("ledgerRows")->findChildren<QWidget *>("reportListRow").size(),
                  kLedgerRows);
        // Sections lose their card on compact windows, except the overview.
        EXPECT_EQ(view->visible("collectionSection")->property("flat").toBool(), compact);
        EXPECT_FALSE(view->visible("overviewSection")->property("flat").toBool());
        for (auto *chart : view->allVisible<AnalyticsWaveChart>("analyticsWaveChart"))
            ASSERT_EQ(chart->isAnimated(), c.animated);
        // A compact window leaves the export button without text.
        EXPECT_EQ(page->exportButton()->text(), compact ? QString() : QStringLiteral("Export"));
    }
}

TEST_F(FinancialReportsPageTest, OnlyAnExportingRoleGetsTheExportActions) {
    // Both passes use the same user, so the cache has to be emptied between them; otherwise the
    // second page could start from the bundle that forbids exporting.
    for (const bool canExport : {false, true}) {
        SCOPED_TRACE(canExport);
        FinancialReportsController::clearCacheForTests();
        loader.bundle = fixture(canExport);
        FinancialReportsCenterPage *page = open();
        EXPECT_EQ(page->canOpenExportMenu(), canExport);
        EXPECT_EQ(page->exportButton()->property("exportAllowed").toBool(), canExport);
        // Clicked in both passes: without the right to export, the click must leave the menu
        // closed.
        page->exportButton()->click();
        settle();
        EXPECT_EQ(page->exportMenu()->isVisible(), canExport);
        page->exportMenu()->hide();
        QStringList actions;
        for (auto *b : view->allVisible<QToolButton>("sectionExport"))
            actions << b->text();
        // The order is that of the sections down the page. Seven actions stand against eight
        // sections, since the payment methods section has no export of its own.
        const QStringList all{"Export overview",        "Export collection summary",
                              "Export dues compliance", "Export outstanding invoices",
                              "Export reliability",     "Export campaigns",
                              "Export ledger"};
        EXPECT_EQ(actions, canExport ? all : QStringList());
        // Every section is shown to both.
        for (const char *section :
             {"overviewSection", "collectionSection", "complianceSection", "outstandingSection",
              "insightSection", "campaignSection", "methodsSection", "ledgerSection"})
            EXPECT_TRUE(view->visible(section)) << section;
    }
    QStringList menu;
    // The loader still holds the exporting bundle from the last pass, so this page has the full
    // menu. The texts end in "CSV", unlike those of the section buttons.
    for (QAction *a : open()->exportMenu()->actions())
        menu << a->text();
    EXPECT_EQ(menu,
              (QStringList{"Export overview CSV", "Export collection summary CSV",
                           "Export dues compliance CSV", "Export outstanding invoices CSV",
                           "Export reliability CSV", "Export campaign CSV", "Export ledger CSV"}));
}

TEST_F(FinancialReportsPageTest, ARangeChipReloadsAndIsMarkedAtOnce) {
    FinancialReportsCenterPage *page = open();
    // Looks the chip up anew on each call, because a reload may rebuild the row and leave an
    // earlier pointer dangling. It returns null when no visible chip carries the preset.
    const auto chip = [&](P preset) -> QPushButton * {
        for (auto *b : view->allVisible<QPushButton>("rangeChip"))
            if (b->property("preset").toInt() == int(preset))
                return b;
        return nullptr;
    };
    ASSERT_TRUE(chip(P::thisMonth)->isChecked());
    // Set after the page has opened, so the loads started by the chips wait for the clock while
    // the opening one did not.
    loader.delay = 50ms;
    const int before = int(loader.calls.size());
    chip(P::thisQuarter)->click();
    settle();
    // The month's report stays while the quarter loads; the quarter's chip is marked already.
    EXPECT_TRUE(view->visible("reportsContent"));
    // The clock has not moved since the click, so the mark follows the requested range and not the
    // bundle, which is still the month's.
    EXPECT_TRUE(chip(P::thisQuarter)->isChecked());
    EXPECT_FALSE(chip(P::thisMonth)->isChecked());
    ASSERT_EQ(loader.calls.size(), before + 1);
    EXPECT_EQ(loader.calls.last().range->preset, P::thisQuarter);
    clock->advance(50ms);
    settle();
    EXPECT_EQ(page->controller().bundle()->filters.range->preset, P::thisQuarter);
    // The owed and overdue figures say which invoices they count.
    QStringList captions;
    for (auto *l : view->allVisible<QLabel>("metricCaption"))
        captions << l->text();
    // The 10 is the fixture's `invoiceCount`, and "this quarter" comes from the range of the
    // bundle now shown.
    EXPECT_TRUE(captions.contains("10 unpaid, overdue or rejected invoices due this quarter"))
        << captions.join(" | ").toStdString();
    // The chosen chip again reloads.
    chip(P::thisQuarter)->click();
    clock->advance(50ms);
    settle();
    // Clicking the chip that is already marked still counts as a request: one load for the first
    // click and one for the second.
    EXPECT_EQ(loader.calls.size(), before + 2);
    chip(P::allTime)->click();
    // Checked without a turn of the event loop in between: the click itself starts the load.
    EXPECT_EQ(loader.calls.last().range, FinancialReportDateRange::allTime());
    clock->advance(50ms);
    settle();
}

TEST_F(FinancialReportsPageTest, ChoosingAMemberChangesTheInsightWithoutAReload) {
    open();
    auto *dropdown = view->visible<QComboBox>("memberInsightDropdown");
    ASSERT_NE(dropdown, nullptr);
    ASSERT_EQ(dropdown->count(), 3);
    // Nothing has been chosen yet, so the first insight is the one shown.
    EXPECT_EQ(view->visible("memberInsightCard")->property("memberId"), "m0");
    const int before = int(loader.calls.size());
    dropdown->setCurrentIndex(2);
    // Qt emits `activated` for a user's choice and not for setCurrentIndex, so the signal is sent
    // by hand. Without it the page would not hear of a choice.
    emit dropdown->activated(2);
    settle();
    EXPECT_EQ(view->visible("memberInsightCard")->property("memberId"), "m2");
    // The bundle already carries the insights of all three members, so a choice needs no load.
    EXPECT_EQ(loader.calls.size(), before);

    // Without insights or campaigns, the texts say so.
    loader.bundle.memberInsights.clear();
    loader.bundle.campaignReports.clear();
    // The refresh is needed for the cleared lists to reach the page, since the loader copies its
    // bundle at each call. With no delay, it has its answer at once.
    auto run = view->navigator->findChild<FinancialReportsCenterPage *>()->controller().refresh();
    settle();
    EXPECT_EQ(view->visible<QComboBox>("memberInsightDropdown"), nullptr);
    EXPECT_EQ(view->text("noMemberInsight"),
              "No member insight available for the current filters.");
    EXPECT_EQ(view->text("noCampaigns"), "No contribution campaigns match the current filters.");
}

// A report shown for the first time paints its hero and overview first; the sections below
// follow in the next turn, once each, and a report rebuilt before that turn takes none of them.
TEST_F(FinancialReportsPageTest, TheFirstScreenComesFirstAndTheSectionsBelowOnceInTheNextTurn) {
    static const char *const below[] = {
        "collectionSection", "complianceSection", "outstandingSection", "insightSection",
        "campaignSection",   "methodsSection",    "ledgerSection"};
    loader.delay = 100ms;
    open();
    // Advancing the clock resumes the load, and the first part of the report is built within that
    // call. No event-loop turn has run yet, so the sections below must still be missing.
    clock->advance(100ms);
    ASSERT_TRUE(view->visible("overviewSection"));
    for (const char *section : below)
        EXPECT_EQ(count(section), 0) << section;
    // This is the turn in which the remaining sections are added.
    settle();
    for (const char *section : below)
        EXPECT_EQ(count(section), 1) << section;

    // Rebuilt in place (another width) before the turn: built whole, with nothing added after.
    FinancialReportsController::clearCacheForTests();
    open();
    clock->advance(100ms);
    // 1000 is a medium width and the page opened at 1440, which is wide, so the resize forces a
    // rebuild while the second half of the first build is still pending.
    view->navigator->resize(1000, 900);
    settle();
    // A second turn gives a late addition the chance to appear; it would raise a count from 1 to
    // 2.
    settle();
    for (const char *section : below)
        EXPECT_EQ(count(section), 1) << section;
}

// A reopening shows the saved copy once its reload's reads are out (one event-loop turn later),
// and a reload that finds the same figures builds nothing again; other figures are built.
TEST_F(FinancialReportsPageTest, AReopeningBuildsTheSavedCopyAfterItsReadsAndOnlyOnce) {
    // With no delay this first page loads at once and leaves its bundle in the cache for the
    // reopening.
    open();
    view.reset();
    settle();
    // The reload behind the saved copy now stays open until the clock moves, so the two can be
    // told apart.
    loader.delay = 100ms;
    // Built by hand and not with `open`, which settles: the state before the first event-loop turn
    // is the one to be checked.
    auto controller = std::make_shared<FinancialReportsController>(
        [this](FinancialReportFilters f) { return Loader::answer(&loader, f); },
        [] { return QStringLiteral("u1"); });
    auto *page = new FinancialReportsCenterPage(controller);
    view = std::make_unique<View>(page, 1440);
    EXPECT_EQ(page->findChild<QWidget *>("reportsContent"), nullptr);
    settle();
    // A QPointer becomes null when its widget is deleted. It serves twice: the same address after
    // an unchanged reload proves that nothing was rebuilt, and null after a changed one proves
    // that the old content is gone.
    const QPointer<QWidget> shown = view->visible("reportsContent");
    ASSERT_TRUE(shown);
    const quint64 revision = controller->bundleRevision();

    clock->advance(100ms);
    settle();
    EXPECT_FALSE(controller->isLoading());
    // The reload brought the same figures, so the revision must not rise; a higher one would mean
    // the bundle was taken as new.
    EXPECT_EQ(controller->bundleRevision(), revision);
    EXPECT_EQ(view->visible("reportsContent"), shown.data());

    // 999900 hundredths read as $9,999.00 in the metric below.
    loader.bundle.overview.grossCollected = 999900;
    auto run = controller->refresh();
    clock->advance(100ms);
    settle();
    EXPECT_GT(controller->bundleRevision(), revision);
    // The old content was replaced, and `settle` has already delivered its deletion.
    EXPECT_FALSE(shown);
    QStringList values;
    for (auto *l : view->allVisible<QLabel>("metricValue"))
        values << l->text();
    EXPECT_TRUE(values.contains("$9,999.00")) << values.join(", ").toStdString();
}

TEST_F(FinancialReportsPageTest, PullingTheCompactReportRefreshesIt) {
    // 600 is below the 720 edge, so the page is compact and has the pull gesture in place of the
    // button.
    FinancialReportsCenterPage *page = open(600);
    ASSERT_NE(page->pullToRefresh(), nullptr);
    const int before = int(loader.calls.size());
    loader.bundle.overview.grossCollected = 999900;
    // Calls what a pull would trigger, without imitating the drag. The loader has no delay, so one
    // turn is enough to see the new figure.
    auto run = page->pullToRefresh()->refresh();
    settle();
    EXPECT_EQ(loader.calls.size(), before + 1);
    EXPECT_TRUE(view->visible("reportsContent"));
    QStringList values;
    for (auto *l : view->allVisible<QLabel>("metricValue"))
        values << l->text();
    EXPECT_TRUE(values.contains("$9,999.00")) << values.join(", ").toStdString();
}

TEST(FinancialReportsBadges, SeedsTonesAndDeltas) {
    // The seed starts at 0 and each character makes it 31 times itself plus the character's code:
    // "a" is 97 and "ab" is 31 * 97 + 98 = 3105.
    EXPECT_EQ(seedFor(QString()), 0);
    EXPECT_EQ(seedFor("a"), 97);
    EXPECT_EQ(seedFor("ab"), 31 * 97 + 98);
    // Long texts keep only the low 31 bits at each step.
    qint64 h = 0;
    // A reference computed in 64 bits. The remainder keeps h below 2^31, so 31 * h plus one
    // character's code stays far from overflowing.
    for (QChar c : QStringLiteral("Outstanding:$1,234.50 and more text"))
        h = (31 * h + c.unicode()) % 2147483648LL;
    EXPECT_EQ(seedFor("Outstanding:$1,234.50 and more text"), h);

    const QColor red(0xE6, 0x52, 0x45), amber(0xF4, 0xA6, 0x21), green(0x0F, 0x9D, 0x82),
        blue(0x1E, 0x88, 0xE5);
    // The order in which words are matched matters. "Non contributors" must be red although
    // "Contributors" is blue, and "Outflow" red although "Net flow" is blue.
    const std::pair<const char *, QColor> tones[] = {
        {"Outstanding", red},
        {"Platform fees", red},
        {"Outflow", red},
        {"Non contributors", red},
        {"Risk", red},
        {"Pending", amber},
        {"Dues compliance", green},
        {"Finance health", green},
        {"Reliability", green},
        {"Collected", blue},
        {"Contributors", blue},
        {"Net flow", blue},
    };
    for (const auto &[label, accent] : tones)
        EXPECT_EQ(analyticsToneForLabel(label).accent, accent) << label;
    EXPECT_FALSE(analyticsToneForLabel("Overdue").positive);

    // The change is measured against the size of the previous figure: from -50 to -25 is 25 / 50,
    // so +50.0%, where dividing by -50 would turn the sign round. A previous figure of zero or
    // none gives no percentage and an empty text, and the direction then falls back to that of the
    // tone.
    const struct {
        std::optional<double> previous;
        double current;
        QString text;
        int direction; // on a positive tone
    } trends[] = {
        {100, 150, "+50.0%", 1}, {200, 150, "-25.0%", -1}, {80, 80, "0.0%", 0},
        {-50, -25, "+50.0%", 1}, {0, 40, "", 1},           {std::nullopt, 40, "", 1},
    };
    const AnalyticsTone blueTone = analyticsToneForLabel("Collected");
    for (const auto &t : trends) {
        const auto percent = financialReportTrendPercent(t.previous, t.current);
        EXPECT_EQ(analyticsDeltaText(percent), t.text) << t.current;
        EXPECT_EQ(analyticsDirection(blueTone, percent), t.direction) << t.current;
    }
    // Without a previous figure a red metric still slopes down.
    EXPECT_EQ(analyticsDirection(analyticsToneForLabel("Fees"), std::nullopt), -1);
}

TEST(FinancialReportsBadges, TheWavePainterOnASmallBox) {
    const QSizeF box(98, 42);
    const AnalyticsTone tone = analyticsToneForLabel("Collected");
    for (const int direction : {1, 0, -1}) {
        const AnalyticsWavePainter wave(0.3, 123457, tone, direction);
        // 24 points run from the left edge to the right one. Their heights stay between 12% and
        // 88% of the box, here 5.04 to 36.96, with a tiny allowance for rounding.
        const QList<QPointF> points = wave.points(box);
        ASSERT_EQ(points.size(), 24);
        EXPECT_DOUBLE_EQ(points.first().x(), 0);
        EXPECT_DOUBLE_EQ(points.last().x(), 98);
        for (const QPointF &p : points) {
            EXPECT_GE(p.y(), 0.12 * 42 - 1e-9);
            EXPECT_LE(p.y(), 0.88 * 42 + 1e-9);
        }
        const QPointF marker = wave.marker(box);
        // The marker is shifted by the seed and wraps at the right edge. 123457 % 7 is 5, so it
        // stands at 0.3 + 0.5 = 0.8 of the width, which is x = 78.4.
        const qreal along = std::fmod(0.3 + (123457 % 7) / 10.0, 1.0);
        EXPECT_NEAR(marker.x(), 98 * along, 1e-9);
        // On the line where a painter's path of the same points puts it.
        QPainterPath path(points.first());
        // The reference is a polyline through the same points. pointAtPercent measures along the
        // length of the path, so y is compared at that share of the length.
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        EXPECT_NEAR(marker.y(), path.pointAtPercent(along).y(), 1e-6);
    }
    // The same seed and phase draw the same wave; any change asks for a repaint.
    const AnalyticsWavePainter a(0.5, 42, tone, 1);
    EXPECT_EQ(a.points(box), AnalyticsWavePainter(0.5, 42, tone, 1).points(box));
    EXPECT_FALSE(a.shouldRepaint(AnalyticsWavePainter(0.5, 42, tone, 1)));
    // The three cases change the phase, the seed and the tone one at a time, so a field left out
    // of the comparison would be noticed.
    EXPECT_TRUE(a.shouldRepaint(AnalyticsWavePainter(0.6, 42, tone, 1)));
    EXPECT_TRUE(a.shouldRepaint(AnalyticsWavePainter(0.5, 43, tone, 1)));
    EXPECT_TRUE(a.shouldRepaint(AnalyticsWavePainter(0.5, 42, analyticsToneForLabel("Fees"), 1)));
    // Seed 13 leaves 6 when divided by 7, so the resting phase is 6 * 0.09 + 0.18 = 0.72.
    EXPECT_DOUBLE_EQ(AnalyticsWavePainter::stillProgress(13), 6 * 0.09 + 0.18);

    // A moving chart keeps its period and repaints only when its phase moves.
    AnalyticsWaveChart normal(42, tone, 1, false, true), compact(42, tone, 1, true, true);
    EXPECT_EQ(normal.period(), 2600);
    EXPECT_EQ(compact.period(), 2100);
    EXPECT_EQ(compact.size(), QSize(78, 34));
    AnalyticsWaveChart still(42, tone, 1, false, false);
    EXPECT_FALSE(still.isAnimated());
    // Setting the phase it already has must not ask for a repaint; the move to 0.9 below asks for
    // exactly one.
    still.setProgress(still.painter().progress());
    EXPECT_EQ(still.repaintRequests(), 0);
    still.setProgress(0.9);
    EXPECT_EQ(still.repaintRequests(), 1);

    // Painted: the marker's pixel carries the accent colour.
    QImage image(98, 42, QImage::Format_ARGB32);
    // A white ground, so the accent found later must have been painted.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&image);
        a.paint(p, box);
    }
    // Seed 42 is divisible by 7, so the marker is not shifted and stands at phase 0.5, in the
    // middle of the box at x = 49.
    const QPoint m = a.marker(box).toPoint();
    EXPECT_EQ(image.pixelColor(m).rgb(), tone.accent.rgb());
}

TEST(FinancialReportsBadges, AMovingBadgeOnASurfacePaintsWhatLiesBeneathIt) {
    core::AppTheme::lightTheme().apply();
    ReportViewContext view;
    PremiumSurface surface(metricCard(view, "Collected", "$1.00", "Caption", "Collected"));
    // Without the effect the two grabs below compare the plain surface and the chart, and nothing
    // that an effect would add.
    surface.setGraphicsEffect(nullptr);
    surface.resize(420, 200);
    surface.show();
    QApplication::processEvents();
    auto *chart = surface.findChild<AnalyticsWaveChart *>();
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->isAnimated());
    EXPECT_TRUE(chart->paintsOpaque());
    // Its own picture of the card and surface beneath matches them drawn under it.
    const QRect at(chart->mapTo(&surface, QPoint(0, 0)), chart->size());
    const QImage opaque = surface.grab(at).toImage();
    // With the attribute off, Qt paints the parents under the chart before the chart itself, which
    // gives the picture to compare with. Keep the two grabs together: the chart is animated, and a
    // wave that moved between them would show up as a difference.
    chart->setAttribute(Qt::WA_OpaquePaintEvent, false);
    const QImage layered = surface.grab(at).toImage();
    ASSERT_EQ(opaque.size(), layered.size());
    int worst = 0;
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x) {
            const QColor a = opaque.pixelColor(x, y), b = layered.pixelColor(x, y);
            // Keeps the largest difference in a single colour channel over all pixels, so one
            // wrong spot is not averaged away.
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    // Two steps out of 255 leave room for rounding when colours are blended.
    EXPECT_LE(worst, 2);

    // Off a surface, what lies beneath is unknown: the chart leaves it to its parents.
    std::unique_ptr<QWidget> loose(metricCard(view, "Collected", "$1.00", "Caption", "Collected"));
    // The card stands alone here, with no surface around it, so the chart must not claim to cover
    // its whole background.
    loose->show();
    QApplication::processEvents();
    EXPECT_FALSE(loose->findChild<AnalyticsWaveChart *>()->paintsOpaque());
}

TEST(FinancialReportsBadges, StripsAndTheTrendChart) {
    // Item widths are the room left after the gaps, divided by the columns and cut to whole
    // pixels. For 900 and 4 items in two columns that is (900 - 12) / 2 = 444; for 1200 in one
    // row, (1200 - 36) / 4 = 291. In one row a metric never gets less than 190 here and a stat no
    // less than 220: at 900, five stats would have (900 - 32) / 5 = 173 each and take 220 instead.
    const struct {
        StripGeometry (*geometry)(int, int);
        int width, count;
        int columns, itemWidth, gap;
        bool oneRow;
    } cases[] = {
        {metricStripGeometry, 700, 4, 1, 700, 10, false},
        {metricStripGeometry, 900, 4, 2, 444, 12, false},
        {metricStripGeometry, 900, 1, 1, 900, 12, false},
        {metricStripGeometry, 1200, 4, 4, 291, 12, true},
        {metricStripGeometry, 1100, 5, 5, 210, 12, true},
        {metricStripGeometry, 1100, 4, 4, 266, 12, true},
        {metricStripGeometry, 1100, 6, 6, 190, 12, true},   // 173 each would be too narrow
        {metricStripGeometry, 1100, 11, 11, 190, 12, true}, // scrolls
        {metricStripGeometry, 1150, 3, 3, 375, 12, true},
        {fillStatRowGeometry, 900, 5, 5, 220, 8, true},
        {fillStatRowGeometry, 1600, 5, 5, (1600 - 32) / 5, 8, true},
    };
    for (const auto &c : cases) {
        const StripGeometry g = c.geometry(c.width, c.count);
        EXPECT_EQ(g.columns, c.columns) << c.width << "/" << c.count;
        EXPECT_EQ(g.itemWidth, c.itemWidth) << c.width << "/" << c.count;
        EXPECT_EQ(g.gap, c.gap) << c.width << "/" << c.count;
        EXPECT_EQ(g.oneRow, c.oneRow) << c.width << "/" << c.count;
    }

    const TrendChartPainter chart({{"Jan", 1000, 500}, {"Feb", 0, 2000}, {"Mar", 2000, 0}},
                                  QStringLiteral("USD"));
    // Bars are scaled by the largest value, 2000: 1000 collected gives 0.5 and 500 outstanding
    // gives 0.25. On a width of 400 the first bar is therefore 200 long.
    EXPECT_EQ(chart.collectedFractions(), (QList<qreal>{0.5, 0, 1}));
    EXPECT_EQ(chart.outstandingFractions(), (QList<qreal>{0.25, 1, 0}));
    EXPECT_DOUBLE_EQ(chart.collectedBar(0, 400).width(), 200);
    // When all figures are zero there is no largest value to divide by, and the fractions must
    // come out as 0.
    const TrendChartPainter empty({{"Jan", 0, 0}, {"Feb", 0, 0}}, QStringLiteral("USD"));
    EXPECT_EQ(empty.collectedFractions(), (QList<qreal>{0, 0}));
    EXPECT_EQ(empty.outstandingFractions(), (QList<qreal>{0, 0}));

    // Painted: inside the collected bar the accent, past its end the track.
    QImage image(400, int(chart.height()), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        chart.paint(p, image.size());
    }
    // January's bar ends at x = 200, so x = 100 lies inside it and x = 300 beyond its end.
    const QRectF bar = chart.collectedBar(0, 400);
    EXPECT_EQ(image.pixelColor(QPoint(100, int(bar.center().y()))).rgb(), kReportsAccent.rgb());
    EXPECT_NE(image.pixelColor(QPoint(300, int(bar.center().y()))).rgb(), kReportsAccent.rgb());

    // Underscores and hyphens become spaces, with a run of them counting as one. The text is put
    // in lower case apart from its first letter, and a blank name reads as "Unknown".
    const std::pair<const char *, const char *> names[] = {{"approved_expense", "Approved expense"},
                                                           {"OFFLINE-INCOME", "Offline income"},
                                                           {"late__fee--charge", "Late fee charge"},
                                                           {"   ", "Unknown"}};
    for (const auto &[in, out] : names)
        EXPECT_EQ(humanizeIdentifier(in), out) << in;
}

TEST(FinancialReportsPageBackend, EachRoleOpensWhatItMay) {
    core::AppTheme::lightTheme().apply();
    ShellSession session;
    const TestTenant t = createTenant();
    // Reading and exporting are separate rights: the secretary sees the report without export
    // actions, and a plain member gets the refusal.
    const struct {
        const TestMember *who;
        bool reads;
        bool exports;
    } cases[] = {{&t.treasurer, true, true},
                 {&t.admin, true, true},
                 {&t.secretary, true, false},
                 {&t.member, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who->email.toStdString());
        FinancialReportsController::clearCacheForTests();
        session.signIn(*c.who);
        auto *page = new FinancialReportsCenterPage;
        View view(page);
        // Not loading is no proof of an end, since it also holds before a load has begun. A bundle
        // or an error text has to be there as well.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !page->controller().isLoading() &&
                       (page->controller().bundle() || !page->controller().error().isEmpty());
            },
            20000));
        QApplication::processEvents();
        // The lower sections, which carry most of the export buttons, come one turn after the
        // first screen, so the turn above has to run before they are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view.visible("reportsContent") != nullptr, c.reads);
        EXPECT_EQ(page->canOpenExportMenu(), c.exports);
        EXPECT_EQ(view.allVisible("sectionExport").size(), c.exports ? 7 : 0);
        if (!c.reads) {
            EXPECT_EQ(page->controller().error(),
                      "Bad state: You do not have access to association financial reports.");
        }
    }
    QApplication::processEvents(); // the last route's waiter
}

namespace {

// Hands back `answer` as the path chosen in the save dialog, without showing one.
class SaveTo final : public platform::FileDialogs {
public:
    QString answer;
    QCoro::Task<QStringList> openFiles(platform::OpenFileRequest) override { co_return {}; }
    QCoro::Task<QString> saveFile(platform::SaveFileRequest) override { co_return answer; }
    QCoro::Task<QString> pickDirectory(QString) override { co_return {}; }
};

class NoOpener final : public platform::FileOpener {
public:
    bool openWithDefaultApplication(const QString &) override { return true; }
};

} // namespace

TEST(FinancialReportsPageBackend, AnExportSaysWhereItWentAndACancelSaysNothing) {
    core::AppTheme::lightTheme().apply();
    ShellSession session;
    const TestTenant t = createTenant();
    auto *dialogs = new SaveTo;
    auto savedDialogs =
        platform::replaceFileDialogs(std::unique_ptr<platform::FileDialogs>(dialogs));
    auto savedOpener = platform::replaceFileOpener(std::make_unique<NoOpener>());
    QTemporaryDir dir;
    FinancialReportsController::clearCacheForTests();
    session.signIn(t.treasurer);
    auto *page = new FinancialReportsCenterPage;
    auto view = std::make_unique<View>(page);
    // The menu may be opened once a bundle that allows exporting has arrived, so this waits for
    // the load as well as for the right.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->canOpenExportMenu(); }, 20000));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Gives an empty text when no snack bar is shown, since the cast of a null pointer is null, so
    // callers can poll it.
    const auto snackText = [&]() -> QString {
        QWidget *snack = view->navigator->currentSnackBar();
        auto *label = qobject_cast<QLabel *>(snack);
        return label ? label->text() : QString();
    };
    dialogs->answer = QStringLiteral("   ");
    auto cancelled = page->_export(Kind::ledger);
    // The export has to be finished before the silence is checked; an empty snack bar while it
    // still ran would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.isReady(); }, 20000));
    EXPECT_EQ(snackText(), QString());

    dialogs->answer = dir.filePath("ledger");
    QToolButton *ledger = nullptr;
    // The section buttons share one object name, so the ledger's is found by its text.
    for (auto *b : view->allVisible<QToolButton>("sectionExport"))
        if (b->text() == "Export ledger")
            ledger = b;
    ASSERT_NE(ledger, nullptr);
    ledger->click();
    // Read straight after the click, with no wait: the label must change as the export begins.
    EXPECT_EQ(page->exportButton()->text(), "Exporting...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 20000))
        << page->controller().error().toStdString();
    // The message names the path actually written, with the ".csv" that the dialog's answer
    // lacked.
    EXPECT_EQ(snackText(), "Report exported to " + dir.filePath("ledger.csv"));
    EXPECT_TRUE(QFile::exists(dir.filePath("ledger.csv")));
    EXPECT_EQ(page->exportButton()->text(), "Export");
    // The page is closed before its waiter gets the turn below, and the cache is emptied for the
    // tests that follow.
    view.reset();
    QApplication::processEvents();
    FinancialReportsController::clearCacheForTests();
}
