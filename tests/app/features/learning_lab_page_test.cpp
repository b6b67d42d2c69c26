// The learning lab page over a scripted web view: the set-up steps, the ready and the failed
// states, refresh, closing during the set-up, and `open`.
#include "core/platform/scripted_web_view_controller.h"
#include "features/learning_lab/pages/learning_lab_page.h"

#include "app/backend/coro_test_util.h"
#include "app/core/widgets_fixture.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelmar;
using Script = platform::ScriptedWebViewController::Script;
using Step = platform::ScriptedWebViewController::Step;

namespace {

class LearningLabTest : public test::WidgetsFixture {
protected:
    // The site address and the scripted factory have to be in place before a page is opened. The
    // previous values are kept because both belong to the whole process and would otherwise carry
    // over into later tests.
    void SetUp() override {
        WidgetsFixture::SetUp();
        previousSite = qgetenv("KELMAR_SITE_URL");
        qputenv("KELMAR_SITE_URL", "http://127.0.0.1:54321/site");
        previousFactory = platform::replaceWebViewControllerFactory(
            platform::ScriptedWebViewController::factory(script));
    }
    // The widgets are taken down first, while the scripted factory and the test address still
    // apply; after that the earlier values return.
    void TearDown() override {
        WidgetsFixture::TearDown();
        platform::replaceWebViewControllerFactory(std::move(previousFactory));
        qputenv("KELMAR_SITE_URL", previousSite);
    }

    // Starts opening the page and returns it, or null when another page is on top. The task stays
    // in the fixture because it ends only when the page closes, which a test may want to await.
    // Processing the events once lets the page appear and its set-up begin.
    LearningLabPage *openPage() {
        opening.emplace(LearningLabPage::open(home));
        QApplication::processEvents();
        return qobject_cast<LearningLabPage *>(navigator->currentPage());
    }
    // A widget that does not exist counts as not visible, so a negative check passes in both
    // cases.
    bool visible(const char *name) const {
        QWidget *w = find(QString::fromLatin1(name));
        return w && w->isVisible();
    }
    // Gives the text only while the label can be seen, so an empty result means that the user is
    // shown no error.
    QString errorShown() const {
        auto *label = find<QLabel>(QStringLiteral("learningLabError"));
        return label && label->isVisible() ? label->text() : QString();
    }
    void refresh() { click(find(QStringLiteral("learningLabRefreshButton"))); }

    // Shared with the factory, so a test can set the behaviour before opening the page and read
    // the recorded calls afterwards, even when the controller is gone.
    std::shared_ptr<Script> script = std::make_shared<Script>();
    platform::WebViewControllerFactory previousFactory;
    QByteArray previousSite;
    std::optional<QCoro::Task<>> opening;
};

} // namespace

TEST_F(LearningLabTest, ShowsTheBlogOfTheConfiguredSite) {
    EXPECT_EQ(LearningLabPage::blogUrl(),
              QUrl(QStringLiteral("http://127.0.0.1:54321/site/blog/")));
    // A trailing slash in the setting must not lead to a double one. The new value takes effect at
    // once, so the address is read on each call.
    qputenv("KELMAR_SITE_URL", "https://kelmar.example/");
    EXPECT_EQ(LearningLabPage::blogUrl(), QUrl(QStringLiteral("https://kelmar.example/blog/")));
    // Put back before the page opens, because the loaded address is compared with it below.
    qputenv("KELMAR_SITE_URL", "http://127.0.0.1:54321/site");

    LearningLabPage *page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("learningLabTitle"))->text(),
              QStringLiteral("Learning Lab"));
    EXPECT_EQ(find(QStringLiteral("learningLabRefreshButton"))->toolTip(),
              QStringLiteral("Refresh Learning Lab"));
    // The set-up runs asynchronously; the records below are complete only once the page has its
    // controller.
    ASSERT_TRUE(test::waitUntil([&] { return page->hasController(); }, 2000));

    // Each of these lists holds a single entry, so every one of the steps ran just once.
    EXPECT_EQ(script->backgroundColors, QList<QColor>{QColor(Qt::white)});
    EXPECT_EQ(script->popupPolicies, QList<int>{1});
    EXPECT_EQ(script->loads, QList<QUrl>{QUrl("http://127.0.0.1:54321/site/blog/")});
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(visible("scriptedWebView")) << "the view fills the body";
    EXPECT_FALSE(visible("learningLabProgress"));
    EXPECT_TRUE(errorShown().isEmpty());

    refresh();
    refresh();
    EXPECT_EQ(script->reloads, 2);
}

namespace {

// Takes the step at which the set-up fails as its parameter, so the same expectations apply to all
// four of them.
class LearningLabFailure : public LearningLabTest, public ::testing::WithParamInterface<Step> {};

} // namespace

TEST_P(LearningLabFailure, AViewThatCannotStartLeavesOnlyTheMessage) {
    // Has to be set before the page opens, as the set-up reads it while running.
    script->failAt = GetParam();
    LearningLabPage *page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !page->errorText().isEmpty(); }, 2000));

    EXPECT_EQ(page->errorText(), LearningLabPage::runtimeMissingText);
    EXPECT_TRUE(errorShown().contains(
        "Learning Lab needs Microsoft Edge WebView2 to display inside this Windows app."));
    EXPECT_FALSE(visible("learningLabProgress")) << "no progress indicator with the error";
    EXPECT_FALSE(visible("scriptedWebView"));
    EXPECT_FALSE(page->hasController());
    EXPECT_FALSE(page->isLoading());
    // Waits for the counts to match, since the controller may be destroyed only after the message
    // is shown.
    EXPECT_TRUE(test::waitUntil([&] { return script->destroyed == script->created; }, 1000))
        << "the failed controller is not kept";

    refresh();
    EXPECT_EQ(script->reloads, 0) << "refresh does nothing in the failed state";
}

INSTANTIATE_TEST_SUITE_P(Steps, LearningLabFailure,
                         ::testing::Values(Step::Initialize, Step::BackgroundColor,
                                           Step::PopupPolicy, Step::Load),
                         [](const ::testing::TestParamInfo<Step> &info) {
                             // Gives each case a readable name in the test output. There is no
                             // default branch, so a compiler can warn when a step is added without
                             // a name; None is not among the values and would reach the return at
                             // the end.
                             switch (info.param) {
                             case Step::Initialize:
                                 return std::string("Initialize");
                             case Step::BackgroundColor:
                                 return std::string("BackgroundColor");
                             case Step::PopupPolicy:
                                 return std::string("PopupPolicy");
                             case Step::Load:
                                 return std::string("Load");
                             case Step::None:
                                 break;
                             }
                             return std::string("None");
                         });

TEST_F(LearningLabTest, NoEngineAtAllIsTheSameFailure) {
    // Stands for a system without any web view: the factory returns null. The returned scripted
    // factory can be dropped, because the fixture still holds the one to restore.
    platform::replaceWebViewControllerFactory(
        [] { return std::unique_ptr<platform::WebViewController>(); });
    LearningLabPage *page = openPage();
    ASSERT_TRUE(test::waitUntil([&] { return !page->errorText().isEmpty(); }, 2000));
    EXPECT_FALSE(errorShown().isEmpty());
}

TEST_F(LearningLabTest, WhileLoadingRefreshDoesNothingAndAnAddressChangeEndsTheSpinner) {
    // Keeps the first step waiting until release is called, which gives the test time to look at
    // the loading state.
    script->holdInitialize = true;
    LearningLabPage *page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(visible("learningLabProgress"));
    // There is no controller yet that could reload, so the click must have no effect.
    refresh();
    EXPECT_EQ(script->reloads, 0);
    EXPECT_EQ(script->created, 1) << "the set-up starts once the page is shown";

    script->last->release();
    ASSERT_TRUE(test::waitUntil([&] { return page->hasController(); }, 2000));
    EXPECT_FALSE(visible("learningLabProgress"));
    script->last->navigate(QUrl(QStringLiteral("http://127.0.0.1:54321/site/blog/post-1/")));
    EXPECT_FALSE(page->isLoading());
}

TEST_F(LearningLabTest, ClosingDuringTheSetUpLeavesNoTrace) {
    script->holdInitialize = true;
    // A guarded pointer, which turns null when the page is deleted; a plain one would dangle after
    // the click on the back button.
    QPointer<LearningLabPage> page = openPage();
    ASSERT_NE(page, nullptr);
    click(find(QStringLiteral("learningLabBackButton")));
    EXPECT_EQ(navigator->currentPage(), home);
    // The page has to go although its set-up is still waiting; it must not be held until the first
    // step ends.
    ASSERT_TRUE(test::waitUntil([&] { return page.isNull(); }, 2000));

    // Lets the waiting step finish after its page is gone. The set-up must then notice this, drop
    // the controller and run no further step.
    script->last->release();
    ASSERT_TRUE(test::waitUntil([&] { return script->destroyed == 1; }, 2000));
    EXPECT_TRUE(script->loads.isEmpty()) << "no step runs for a closed page";
    EXPECT_EQ(navigator->currentPage(), home);
}

TEST_F(LearningLabTest, OpenCompletesWhenThePageIsClosed) {
    LearningLabPage *page = openPage();
    ASSERT_NE(page, nullptr);
    // The home page and the learning lab page.
    EXPECT_EQ(navigator->routes().size(), 2);
    click(find(QStringLiteral("learningLabBackButton")));
    // The task completes only through the click above; if closing the page did not end it, the
    // wait would run out after two seconds.
    test::await(std::move(*opening), 2000);
    EXPECT_EQ(navigator->routes().size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return script->destroyed == script->created; }, 2000))
        << "closing the page disposes of the controller";
}

// Covers two contexts without a usable navigator: a widget that has been deleted, and one that
// stands alone outside any window of the app. Both calls must still complete.
TEST_F(LearningLabTest, OpenFromAGoneScreenPushesNothing) {
    auto *gone = new QWidget;
    home->layout()->addWidget(gone);
    // Turns null with the deletion below, so the call gets no dangling address.
    QPointer<QWidget> context(gone);
    delete gone;
    test::await(LearningLabPage::open(context), 1000);
    QWidget loose;
    test::await(LearningLabPage::open(&loose), 1000);
    EXPECT_EQ(navigator->routes().size(), 1);
    // No controller was created either, so the calls ended before any set-up began.
    EXPECT_EQ(script->created, 0);
}
