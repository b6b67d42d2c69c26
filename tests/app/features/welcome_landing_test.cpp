// The landing page: the slideshow's order and its end with the page, the preloading, the
// compact breakpoint, the three ways on (each replacing the page) and the policy links.
#include "auth_page_fixture.h"

#include "core/platform/recording_url_launcher.h"
#include "features/auth/login/login_page.h"
#include "features/auth/registration/registration_page.h"
#include "features/welcome/welcome_landing_page.h"

#include <QLabel>
#include <QPushButton>

using namespace kelmar;
using namespace kelmar::authtest;

namespace {

// Runs the landing page inside the navigator of the base fixture with its animations cut to 10 ms.
// The durations are static members of the page, shared by every test in the process, so whatever a
// test changes has to be put back in TearDown.
class LandingPageTest : public AuthPageFixture {
protected:
    // The slide interval is not shortened here; a test that needs slides to advance sets its own
    // before it opens the page.
    void SetUp() override {
        AuthPageFixture::SetUp();
        WelcomeLandingPage::pageTransition = std::chrono::milliseconds(10);
        WelcomeLandingPage::slideFade = std::chrono::milliseconds(10);
        WelcomeLandingPage::contentFade = std::chrono::milliseconds(10);
    }
    // Writes fixed values instead of ones saved in SetUp, so these are the timings that later
    // tests in the same process run with.
    void TearDown() override {
        WelcomeLandingPage::slideInterval = std::chrono::milliseconds(8000);
        WelcomeLandingPage::pageTransition = std::chrono::milliseconds(300);
        WelcomeLandingPage::slideFade = std::chrono::milliseconds(2000);
        WelcomeLandingPage::contentFade = std::chrono::milliseconds(1000);
        AuthPageFixture::TearDown();
    }
};

TEST_F(LandingPageTest, SlidesFollowInOrderAndStopWithThePage) {
    WelcomeLandingPage::slideInterval = std::chrono::milliseconds(15);
    auto *page = open(new WelcomeLandingPage);
    QList<int> seen{page->currentSlide()};
    QObject::connect(page, &WelcomeLandingPage::slideChanged, page,
                     [&](int index) { seen << index; });
    // Nine entries are the starting slide and eight changes. With seven slides that passes the
    // wrap from any start: from 0 it gives 0 to 6, then 0 and 1.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 9; }, 5000));
    // Checks neighbours rather than a fixed list, so the starting slide does not matter; after 6
    // comes (6 + 1) % 7 = 0.
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 7) << i;
    EXPECT_TRUE(seen.contains(6) && seen.contains(0));
    ASSERT_TRUE(waitUntil([&] { return page->preloadedCount() == 7; }));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(page->slideLoaded(i)) << i;

    // Replaced: the ticks that still come change nothing.
    QPointer<WelcomeLandingPage> gone(page);
    press(QStringLiteral("landingLoginButton"));
    // The page may already be deleted by now, which sets the QPointer to null; -1 is then only a
    // placeholder that nothing compares.
    const int frozen = gone ? gone->currentSlide() : -1;
    // 60 ms spans four slide intervals of 15 ms, enough for a running timer to show itself.
    QTest::qWait(60);
    if (gone) {
        EXPECT_EQ(gone->currentSlide(), frozen);
    }
}

TEST_F(LandingPageTest, ClosingWhilePreloadingStopsIt) {
    auto *page = open(new WelcomeLandingPage);
    QPointer<WelcomeLandingPage> watched(page);
    // Replaces the page without waiting for the preloading, so that it is interrupted partway.
    navigator->pushReplacement(new QWidget);
    QApplication::processEvents();
    const int count = watched ? watched->preloadedCount() : 0;
    QTest::qWait(50);
    if (watched) {
        EXPECT_EQ(watched->preloadedCount(), count);
    }
    // Without this an unchanged count could simply mean that all seven slides had loaded before
    // the page was replaced.
    EXPECT_LT(count, 7);
}

TEST_F(LandingPageTest, ACoveredPageLetsItsSlidesGoAndDecodesThemAgainWhenShown) {
    auto *page = open(new WelcomeLandingPage);
    ASSERT_TRUE(waitUntil([&] { return page->preloadedCount() == 7; }));
    auto over = navigator->push(new QWidget);
    QApplication::processEvents();
    // Checked right after one round of events, with no waiting: covering the page has to release
    // the slides promptly.
    EXPECT_EQ(page->preloadedCount(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(page->slideLoaded(i)) << i;

    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return page->preloadedCount() == 7; }));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(page->slideLoaded(i)) << i;
}

// Tests both sides of the breakpoint: 599 is compact, 600 is not. The widgets are looked up once,
// so the page must rearrange the same ones on a resize, not build new ones.
TEST_F(LandingPageTest, CompactBelow600) {
    auto *page = open(new WelcomeLandingPage);
    auto *headline = find<QLabel>(QStringLiteral("landingHeadline"));
    auto *login = find(QStringLiteral("landingLoginButton"));
    auto *join = find(QStringLiteral("landingJoinButton"));
    resize(599);
    EXPECT_TRUE(page->isCompact());
    EXPECT_EQ(headline->text(), "The Operating\nSystem for Modern\nAssociations");
    EXPECT_EQ(headline->font().pixelSize(), 30);
    EXPECT_EQ(find<QLabel>(QStringLiteral("landingSubheadline"))->font().pixelSize(), 16);
    // Compact stacks the buttons, with equal x and login above join; the wide layout puts them in
    // a row, with equal y and login on the left.
    EXPECT_LT(login->y(), join->y());
    EXPECT_EQ(login->x(), join->x());
    resize(600);
    EXPECT_FALSE(page->isCompact());
    EXPECT_EQ(headline->text(), "The Operating System\nfor Modern Associations");
    EXPECT_EQ(headline->font().pixelSize(), 48);
    EXPECT_EQ(login->y(), join->y());
    EXPECT_LT(login->x(), join->x());
}

TEST_F(LandingPageTest, EachWayOnReplacesThePage) {
    struct Case {
        QString button;
        std::function<bool(QWidget *)> isTarget;
    };
    const QList<Case> cases = {
        {"landingLoginButton",
         [](QWidget *w) {
             return qobject_cast<LoginPage *>(w) != nullptr;
         }},
        {"landingSignUpButton",
         [](QWidget *w) {
             return qobject_cast<RegistrationPage *>(w) != nullptr;
         }},
        {"landingJoinButton",
         [](QWidget *w) {
             return w->objectName() == QLatin1String("joinCommunitiesPage");
         }},
    };
    useScriptedServer();
    for (const Case &c : cases) {
        // Clears the page the previous case ended on, so each case starts with the landing page as
        // the only route.
        navigator->pushAndRemoveUntil(new WelcomeLandingPage, {}, core::removeEveryRoute());
        QApplication::processEvents();
        press(c.button);
        EXPECT_TRUE(c.isTarget(top())) << c.button.toStdString();
        // A plain push would leave two routes and a way back; one route shows that the landing
        // page was replaced.
        EXPECT_EQ(navigator->routes().size(), 1);
        EXPECT_FALSE(navigator->canPop());
    }
}

TEST_F(LandingPageTest, PolicyLinksOpenTheSitePagesOrSayTheyCannot) {
    useScriptedServer();
    auto recorder = std::make_unique<platform::RecordingUrlLauncher>();
    // Taken before the move, since ownership passes to the platform layer; the pointer is for use
    // only while the recorder is installed.
    auto *launcher = recorder.get();
    auto previous = platform::replaceUrlLauncher(std::move(recorder));
    auto *footer = open(new WelcomeLandingPage)->findChild<QLabel *>("landingFooter");
    // Emits the label's signal directly, with the link target as its argument, so no click
    // position in the text is needed.
    emit footer->linkActivated(QStringLiteral("terms"));
    emit footer->linkActivated(QStringLiteral("privacy"));
    // Stops the test on a wrong count, because the next lines index into the list.
    ASSERT_EQ(launcher->opened.size(), 2);
    EXPECT_EQ(launcher->opened[0], QUrl("https://site.example/terms"));
    EXPECT_EQ(launcher->opened[1], QUrl("https://site.example/privacy"));
    EXPECT_TRUE(snackText().isEmpty());
    launcher->openSucceeds = false;
    emit footer->linkActivated(QStringLiteral("terms"));
    EXPECT_EQ(snackText(), WelcomeLandingPage::openFailedText);
    platform::replaceUrlLauncher(std::move(previous));
}

} // namespace
