// The projects gallery on the local backend: pages of twelve and an empty next page, inactive
// and other associations' projects left out, counts of likes, comments and contributors, a like
// toggled and undone, the cached reopen, the status texts, and the grid's columns.
#include "documents_fixture.h"

#include "core/services/ui_cache_manager.h"
#include "features/projects/pages/projects_pages.h"

#include <QPushButton>
#include <QScrollArea>

using namespace kelmar;
using namespace kelmar::test;
using kelmar::documents::ProjectsGalleryPage;

namespace {

struct SeedProject {
    QString name = QStringLiteral("Project");
    QString status = QStringLiteral("ongoing"); // empty: null
    qint64 ageSeconds = 0;
    bool active = true;
};

QString seedProject(const TestTenant &t, const SeedProject &p) {
    const SqlResult r = adminSql(
        "insert into public.projects (association_id, uploaded_by, project_name, project_type, "
        "  status, is_active, completion_percentage, created_at) values ($1, $2, $3, "
        "  'education', nullif($4, ''), $5::boolean, 30, "
        "  now() - make_interval(secs => $6::double precision)) returning id",
        {t.associationId.toUtf8(), t.admin.id.toUtf8(), p.name.toUtf8(), p.status.toUtf8(),
         p.active ? "true" : "false", QByteArray::number(p.ageSeconds)});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

void sql(const QByteArray &statement, const QList<QByteArray> &params) {
    const SqlResult r = adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

struct GalleryTest : ::testing::Test {
    void SetUp() override { documents::clearProjectsGalleryPageCache(); }
    void TearDown() override { documents::clearProjectsGalleryPageCache(); }
};

} // namespace

TEST_F(GalleryTest, PagesOfTwelveNewestFirstWithoutInactiveOrForeignProjects) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    for (int i = 0; i < 12; ++i)
        seedProject(t, {QStringLiteral("P%1").arg(i), "ongoing", 100 + i});
    seedProject(t, {"Hidden", "ongoing", 1, false});
    seedProject(other, {"Theirs"});
    ShellSession session;
    session.signIn(t.member);
    auto *page = new ProjectsGalleryPage;
    DocumentsView view(page, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
    ASSERT_EQ(page->projects().size(), 12);
    EXPECT_EQ(page->projects().first()["project_name"].toString(), "P0");
    EXPECT_TRUE(page->hasMore());
    // 1000 wide: two columns of (1000 - 2*16 - 16) / 2 wide tiles with covers 200 high.
    EXPECT_EQ(page->columns(), 2);
    // The next page is empty: nothing appended, no more pages.
    await(page->_loadProjects(true));
    EXPECT_EQ(page->projects().size(), 12);
    EXPECT_FALSE(page->hasMore());
    for (const QJsonValue &row : page->projects())
        EXPECT_NE(row["project_name"].toString(), "Hidden");
}

TEST_F(GalleryTest, CountsLikesAndTheCachedReopen) {
    const TestTenant t = createTenant();
    const QString garden = seedProject(t, {"Garden", "", 10});
    const QString odd = seedProject(t, {"Odd", "dormant", 20});
    sql("insert into public.project_likes (project_id, user_id) values ($1, $2), ($1, $3)",
        {garden.toUtf8(), t.admin.id.toUtf8(), t.secretary.id.toUtf8()});
    sql("insert into public.project_comments (project_id, user_id, comment) values ($1, $2, 'x')",
        {garden.toUtf8(), t.admin.id.toUtf8()});
    const QString campaign =
        adminSql("insert into public.contribution_campaigns (association_id, project_id, title) "
                 "values ($1, $2, 'Drive') returning id",
                 {t.associationId.toUtf8(), garden.toUtf8()})
            .value();
    sql("insert into public.member_invoices (association_id, member_id, title, amount, status, "
        "due_date, contribution_campaign_id) values ($1, $2, 'Gift', 5, 'paid', '2099-01-01', $3)",
        {t.associationId.toUtf8(), t.treasurer.id.toUtf8(), campaign.toUtf8()});
    ShellSession session;
    session.signIn(t.member);
    {
        auto *page = new ProjectsGalleryPage;
        DocumentsView view(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
        EXPECT_EQ(page->likeCount(garden), 2);
        EXPECT_EQ(page->commentCount(garden), 1);
        EXPECT_EQ(page->contributorCount(garden), 1);
        EXPECT_EQ(page->contributorCount(odd), 0);
        EXPECT_FALSE(page->likedByMe(garden));
        // A missing status reads "In Progress", an unknown one "Ongoing".
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.allVisible(QStringLiteral("galleryTileStatus")).size() == 2; },
            2000));
        QStringList statuses;
        for (QLabel *l : view.allVisible<QLabel>(QStringLiteral("galleryTileStatus")))
            statuses << l->text();
        EXPECT_EQ(statuses, (QStringList{"In Progress", "Ongoing"}));

        // A like shows at once, and a second tap while it runs changes nothing.
        auto task = page->_toggleLike(garden);
        EXPECT_EQ(page->likeCount(garden), 3);
        EXPECT_TRUE(page->likedByMe(garden));
        await(page->_toggleLike(garden));
        EXPECT_TRUE(page->likedByMe(garden));
        await(std::move(task));
        EXPECT_EQ(adminSql("select count(*) from public.project_likes where project_id = $1",
                           {garden.toUtf8()})
                      .value(),
                  "3");
        // A like the backend refuses is undone (the project is gone).
        sql("delete from public.projects where id = $1", {odd.toUtf8()});
        await(page->_toggleLike(odd));
        EXPECT_EQ(page->likeCount(odd), 0);
        EXPECT_FALSE(page->likedByMe(odd));
    }
    // Reopened: the cached tiles at once, then a quiet refresh.
    auto *again = new ProjectsGalleryPage;
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(again->projects().size(), 2);
    EXPECT_TRUE(again->likedByMe(garden));
    DocumentsView view(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->projects().size() == 1; }, 10000));
    // Signing out empties it.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *fresh = new ProjectsGalleryPage;
    EXPECT_TRUE(fresh->isLoading());
    delete fresh;
}

TEST_F(GalleryTest, AnAssociationWithoutProjectsShowsTheEmptyState) {
    const TestTenant t = createTenant();
    seedProject(t, {"Old", "completed", 5, false});
    ShellSession session;
    session.signIn(t.admin);
    auto *page = new ProjectsGalleryPage;
    DocumentsView view(page);
    EXPECT_TRUE(view.waitFor(QStringLiteral("galleryEmpty")));
}

TEST_F(GalleryTest, AfterASignOutTheNextUserSeesNothingOfThePreviousOnesGallery) {
    const TestTenant first = createTenant(), second = createTenant();
    seedProject(first, {"First's secret project"});
    seedProject(second, {"Second's project"});
    ShellSession session;
    // Each road out of a session: the own sign-out, and a session the service no longer takes.
    for (const bool expired : {false, true}) {
        SCOPED_TRACE(expired ? "expired session" : "own sign-out");
        session.signIn(first.admin);
        {
            auto *page = new ProjectsGalleryPage;
            DocumentsView view(page);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
            ASSERT_EQ(page->projects().size(), 1);
        }
        if (expired) {
            // The session is gone on the server: the next refresh ends it here.
            adminSql("delete from auth.sessions where user_id = $1", {first.admin.id.toUtf8()});
            try {
                await(session.client().auth().refreshSession());
            } catch (...) {
            }
        } else {
            await(session.client().auth().signOut());
        }
        ASSERT_FALSE(session.signedIn());
        session.signIn(second.admin);
        auto *page = new ProjectsGalleryPage;
        // The first frame: no tile of the first user's association, only the loading state.
        EXPECT_TRUE(page->projects().isEmpty());
        EXPECT_TRUE(page->isLoading());
        DocumentsView view(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
        ASSERT_EQ(page->projects().size(), 1);
        EXPECT_EQ(page->projects().first()["project_name"].toString(), "Second's project");
        await(session.client().auth().signOut());
    }
}
