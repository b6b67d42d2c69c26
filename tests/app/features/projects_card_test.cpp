// The projects card, its carousel and the documents panel: the card's rows and counts, one quiet
// reload per burst of its association's changes (other associations' rows and deletions
// ignored), the carousel's timer on an injected clock and its sliding, and the panel's columns
// and cell sizes by width.
#include "documents_fixture.h"

#include "core/platform/manual_clock.h"
#include "features/documents/documents_resources.h"
#include "features/documents/widgets/document_cards.h"
#include "features/projects/widgets/projects_card.h"

#include <QGridLayout>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::documents;
using namespace std::chrono_literals;

namespace {

QString seedProject(const TestTenant &t, const QString &name) {
    const SqlResult r = adminSql("insert into public.projects (association_id, uploaded_by, "
                                 "project_name, budget) values ($1, $2, $3, 1500) returning id",
                                 {t.associationId.toUtf8(), t.admin.id.toUtf8(), name.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

QJsonArray rows(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QString::number(i)},
                               {"project_name", QStringLiteral("P%1").arg(i)}});
    return out;
}

struct ClockSeam {
    platform::ManualClock *clock = nullptr;
    std::unique_ptr<platform::Clock> previous;
    ClockSeam() {
        auto c = std::make_unique<platform::ManualClock>();
        clock = c.get();
        previous = platform::replaceClock(std::move(c));
    }
    ~ClockSeam() { platform::replaceClock(std::move(previous)); }
};

} // namespace

TEST(ProjectsCard, ShowsTheAssociationsProjectsAndReloadsOncePerBurstOfItsOwnChanges) {
    clearProjectsCardCache();
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString first = seedProject(a, "Garden");
    ShellSession session;
    session.signIn(a.member);
    auto *card = new ProjectsCard;
    DocumentsView view(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->loadCount() == 1; }, 10000));
    EXPECT_EQ(view.text(QStringLiteral("projectsCardCount")), "1 project");
    EXPECT_EQ(card->projects().at(0)["currency"].toString(), "USD");
    EXPECT_EQ(card->projects().at(0)["contributors_count"].toInt(), 0);
    // The channel joins. On a loaded machine the seeded row's own change can reach it after the
    // join and reload once: count from when the card has stayed quiet for a while.
    int settled = card->loadCount();
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(1500);
        if (card->loadCount() == settled)
            break;
        settled = card->loadCount();
    }

    // Another association's rows and a deletion (key only) refresh nothing.
    seedProject(b, "Theirs");
    adminSql("delete from public.projects where id = $1", {first.toUtf8()});
    QTest::qWait(1200);
    EXPECT_EQ(card->loadCount(), settled);

    // A burst of three is one reload.
    LongerRefreshThrottle longer;
    ASSERT_TRUE(adminSql("insert into public.projects (association_id, uploaded_by, "
                         "project_name, budget) select $1, $2, n, 1500 "
                         "from unnest(array['One', 'Two', 'Three']) n",
                         {a.associationId.toUtf8(), a.admin.id.toUtf8()})
                    .ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->loadCount() == settled + 1; }, 10000));
    QTest::qWait(1200);
    EXPECT_EQ(card->loadCount(), settled + 1);
    EXPECT_EQ(card->projects().size(), 3);
    EXPECT_EQ(view.text(QStringLiteral("projectsCardCount")), "3 projects");
    EXPECT_TRUE(view.visible(QStringLiteral("ProjectsCarousel")));

    // Reopened: the cached rows at once.
    auto *again = new ProjectsCard;
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(again->projects().size(), 3);
    delete again;
    clearProjectsCardCache();
}

TEST(ProjectsCarousel, MovesOnEveryFiveSecondsAfterTheLatestPageChange) {
    ClockSeam seam;
    {
        ProjectsCarousel one(rows(1), "USD");
        seam.clock->advance(20s);
        EXPECT_EQ(one.currentIndex(), 0);
        EXPECT_EQ(seam.clock->pendingTimers(), 0);
    }
    ProjectsCarousel three(rows(3), "EUR");
    seam.clock->advance(5s);
    EXPECT_EQ(three.currentIndex(), 1);
    seam.clock->advance(5s);
    EXPECT_EQ(three.currentIndex(), 2);
    seam.clock->advance(5s);
    EXPECT_EQ(three.currentIndex(), 0); // wraps to the first
    // A swipe or a dot postpones the next move by a whole interval.
    seam.clock->advance(3s);
    three.showPage(2);
    seam.clock->advance(3s);
    EXPECT_EQ(three.currentIndex(), 2);
    seam.clock->advance(2s);
    EXPECT_EQ(three.currentIndex(), 0);
    // The details follow the project on screen; the budget in the carousel's currency.
    three.showPage(1);
    EXPECT_EQ(three.findChild<QLabel *>(QStringLiteral("carouselName"))->text().section(' ', 1),
              "P1");
}

TEST(ProjectsCarousel, SlidesGlideInAndANewListKeepsThePlaceAndTheTimer) {
    ClockSeam seam;
    const auto previous = ProjectsCarousel::autoSlideDuration;
    ProjectsCarousel::autoSlideDuration = 150ms;
    ProjectsCarousel three(rows(3), "USD");
    three.resize(400, 300);
    three.show();
    auto slides = [&] {
        QList<QWidget *> shown;
        for (QWidget *w : three.findChildren<QWidget *>(QStringLiteral("carouselSlide")))
            if (w->isVisible())
                shown << w;
        return shown;
    };
    seam.clock->advance(5s);
    EXPECT_EQ(three.currentIndex(), 1);
    EXPECT_TRUE(three.isAnimating());
    EXPECT_EQ(slides().size(), 2); // the leaving one and the coming one
    ASSERT_TRUE(QTest::qWaitFor([&] { return !three.isAnimating(); }, 3000));
    ASSERT_EQ(slides().size(), 1);
    EXPECT_EQ(slides().first()->x(), 0);
    EXPECT_EQ(slides().first()->width(), three.findChild<QWidget *>("carouselViewport")->width());
    ProjectsCarousel::autoSlideDuration = previous;

    // A reloaded list neither moves the carousel back nor restarts its timer.
    seam.clock->advance(3s);
    three.setProjects(rows(3), "USD");
    EXPECT_EQ(three.currentIndex(), 1);
    seam.clock->advance(2s);
    EXPECT_EQ(three.currentIndex(), 2);

    // One project becoming two: the dots appear, but it moves only after a page change.
    ProjectsCarousel one(rows(1), "USD");
    one.show();
    EXPECT_FALSE(one.findChild<QWidget *>(QStringLiteral("carouselDots"))->isVisible());
    one.setProjects(rows(2), "USD");
    EXPECT_TRUE(one.findChild<QWidget *>(QStringLiteral("carouselDots"))->isVisible());
    seam.clock->advance(10s);
    EXPECT_EQ(one.currentIndex(), 0);
    one.showPage(1, ProjectsCarousel::Move::SwipeNext);
    seam.clock->advance(5s);
    EXPECT_EQ(one.currentIndex(), 0);
}

TEST(ProjectsCarousel, TheCardKeepsItsPlaceWithinAShorterList) {
    ClockSeam seam;
    clearProjectsCardCache();
    const TestTenant a = createTenant();
    const QString x = seedProject(a, "X");
    seedProject(a, "Y");
    seedProject(a, "Z");
    ShellSession session;
    session.signIn(a.admin);
    auto *card = new ProjectsCard;
    DocumentsView view(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->loadCount() == 1; }, 10000));
    ASSERT_TRUE(card->carousel());
    card->carousel()->showPage(2);
    adminSql("delete from public.projects where id = $1", {x.toUtf8()});
    await(card->_loadProjects(true));
    ASSERT_TRUE(card->carousel());
    EXPECT_EQ(card->carousel()->currentIndex(), 1);
    clearProjectsCardCache();
}

TEST(DocumentsPanel, ProjectsFirstThenTheDocumentCardsInColumnsByWidth) {
    clearProjectsCardCache();
    const std::pair<int, int> widths[] = {{700, 2},  {768, 1},  {1000, 1}, {1199, 1}, {1200, 2},
                                          {1300, 2}, {1399, 2}, {1400, 3}, {1500, 3}};
    for (const auto &[width, columns] : widths) {
        auto *panel = new DocumentsResources(false);
        DocumentsView view(panel, width);
        QTest::qWait(10);
        EXPECT_EQ(panel->columns(), columns) << width;
        auto *grid = panel->findChild<QGridLayout *>();
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->itemAtPosition(0, 0)->widget()->objectName(), "ProjectsCard");
        EXPECT_EQ(grid->itemAtPosition(0, 1 % columns)->widget()->objectName(),
                  columns == 1 ? "ProjectsCard" : "MeetingMinutesCard");
        // Grid cells are 1.2 times as wide as high; a column leaves each card its own height.
        QWidget *card = grid->itemAtPosition(0, 0)->widget();
        if (columns > 1) {
            const double cell = (panel->width() - (columns - 1) * 16.0) / columns;
            EXPECT_NEAR(card->width(), cell, 1) << width;
            EXPECT_NEAR(card->height(), cell / 1.2, 1) << width;
        } else {
            EXPECT_EQ(card->maximumHeight(), QWIDGETSIZE_MAX) << width;
        }
    }
    // The window decides, also when the panel keeps its own width.
    {
        auto *host = new QWidget;
        auto *panel = new DocumentsResources(false, host);
        panel->setFixedWidth(600);
        DocumentsView view(host, 1000);
        QTest::qWait(10);
        EXPECT_EQ(panel->columns(), 1);
        view.navigator->resize(1500, 900);
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->columns() == 3; }, 2000));
    }
    for (int width : {700, 1500}) {
        auto *panel = new DocumentsResources(true);
        DocumentsView view(panel, width);
        EXPECT_EQ(panel->columns(), 1) << width;
        auto *grid = panel->findChild<QGridLayout *>();
        EXPECT_EQ(grid->itemAtPosition(3, 0)->widget()->objectName(), "OtherDocumentsCard");
    }
}
