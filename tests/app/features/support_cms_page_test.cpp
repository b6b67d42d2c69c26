// The staff content page ("Blog & Article") over a scripted web view: the configured address,
// the set-up and its failure, refresh, the progress indicator, the rule that keeps the view on
// the support site, and the entry on the staff dashboard.
#include "core/platform/recording_url_launcher.h"
#include "core/platform/scripted_web_view_controller.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "features/super_admin/support_cms/super_admin_support_cms_page.h"

#include "app/backend/coro_test_util.h"
#include "app/core/widgets_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelmar;
using kelmar::platform::NavigationDecision;
using kelmar::super_admin::SuperAdminSupportCmsPage;
using Script = platform::ScriptedWebViewController::Script;
using Step = platform::ScriptedWebViewController::Step;

namespace {

// The address the page must derive from the site that SetUp puts in the environment: that base
// followed by "/staff". Change the host or port in one place and the other must follow, or the
// address, load and navigation checks fail.
const QUrl kStaff(QStringLiteral("http://127.0.0.1:54321/staff"));

// SetUp swaps three things that outlive a single test: the environment variable, the web view
// factory and the URL launcher. Each earlier value is kept in a member so that TearDown can put it
// back and later tests start from the usual state.
class SupportCmsTest : public test::WidgetsFixture {
protected:
    void SetUp() override {
        WidgetsFixture::SetUp();
        previousSite = qgetenv("KELMAR_SUPPORT_SITE_URL");
        qputenv("KELMAR_SUPPORT_SITE_URL", "http://127.0.0.1:54321");
        previousFactory = platform::replaceWebViewControllerFactory(
            platform::ScriptedWebViewController::factory(script));
        // The raw pointer is taken before the launcher is moved away. It stays usable until
        // TearDown swaps the earlier launcher back in, so tests may read what was opened but must
        // not keep the pointer longer.
        auto recording = std::make_unique<platform::RecordingUrlLauncher>();
        launcher = recording.get();
        previousLauncher = platform::replaceUrlLauncher(std::move(recording));
    }
    // The base goes first, so whatever it tears down still meets the scripted factory and the
    // recording launcher. Only then are the earlier ones restored.
    void TearDown() override {
        WidgetsFixture::TearDown();
        platform::replaceWebViewControllerFactory(std::move(previousFactory));
        platform::replaceUrlLauncher(std::move(previousLauncher));
        qputenv("KELMAR_SUPPORT_SITE_URL", previousSite);
    }

    // Returns after one round of events, when the set-up may still be running. A test that needs
    // the view must first wait for hasController().
    SuperAdminSupportCmsPage *openPage() {
        auto *page = new SuperAdminSupportCmsPage;
        navigator->push(page);
        QApplication::processEvents();
        return page;
    }
    // A widget that is missing and one that is hidden both answer false, so a false result does
    // not tell the two apart.
    bool visible(const char *name) const {
        QWidget *w = find(QString::fromLatin1(name));
        return w && w->isVisible();
    }
    QString errorShown() const {
        auto *label = find<QLabel>(QStringLiteral("supportCmsError"));
        return label && label->isVisible() ? label->text() : QString();
    }
    void refresh() { click(find(QStringLiteral("supportCmsRefreshButton"))); }

    // Shared between the fixture and the factory, so a test can set failures and holds before the
    // page opens, and can still read the counters once the controller has gone.
    std::shared_ptr<Script> script = std::make_shared<Script>();
    platform::WebViewControllerFactory previousFactory;
    std::unique_ptr<platform::UrlLauncher> previousLauncher;
    platform::RecordingUrlLauncher *launcher = nullptr;
    QByteArray previousSite;
};

} // namespace

TEST_F(SupportCmsTest, ShowsTheStaffPageOfTheConfiguredSupportSite) {
    EXPECT_EQ(SuperAdminSupportCmsPage::staffUrl(), kStaff);
    // staffUrl() reads the variable at each call. The path of the base is kept and its closing
    // slash is not doubled: "/help/" gives "/help/staff".
    qputenv("KELMAR_SUPPORT_SITE_URL", "https://support.kelmar.example/help/");
    EXPECT_EQ(SuperAdminSupportCmsPage::staffUrl(),
              QUrl(QStringLiteral("https://support.kelmar.example/help/staff")));
    // A base that is not a web address yields the blank page instead of being extended with
    // "/staff".
    qputenv("KELMAR_SUPPORT_SITE_URL", "javascript:alert(1)");
    EXPECT_EQ(SuperAdminSupportCmsPage::staffUrl(), QUrl(QStringLiteral("about:blank")));
    qputenv("KELMAR_SUPPORT_SITE_URL", "http://127.0.0.1:54321");

    SuperAdminSupportCmsPage *page = openPage();
    EXPECT_EQ(find<QLabel>(QStringLiteral("supportCmsTitle"))->text(),
              QStringLiteral("Blog & Article"));
    EXPECT_EQ(find(QStringLiteral("supportCmsBackButton"))->toolTip(),
              QStringLiteral("Back to dashboard"));
    EXPECT_EQ(find(QStringLiteral("supportCmsRefreshButton"))->toolTip(),
              QStringLiteral("Refresh Blog & Article"));
    // hasController() turns true only at the end of the set-up, so the colour, pop-up policy and
    // load lists below are complete when they are compared.
    ASSERT_TRUE(test::waitUntil([&] { return page->hasController(); }, 2000));
    EXPECT_EQ(script->backgroundColors, QList<QColor>{QColor(Qt::white)});
    EXPECT_EQ(script->popupPolicies, QList<int>{1}) << "pop-up windows are denied";
    EXPECT_EQ(script->loads, QList<QUrl>{kStaff});
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(visible("scriptedWebView"));
    EXPECT_FALSE(visible("supportCmsProgress"));

    refresh();
    EXPECT_EQ(script->reloads, 1);
    click(find(QStringLiteral("supportCmsBackButton")));
    EXPECT_EQ(navigator->currentPage(), home);
    // Ordinary event processing can leave deferred deletions waiting. Sending them here settles
    // the destroyed count before it is compared with the created one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(script->destroyed, script->created) << "closing the page disposes of the controller";
}

TEST_F(SupportCmsTest, AnEngineThatCannotStartLeavesOnlyTheText) {
    for (const bool noEngine : {false, true}) {
        SCOPED_TRACE(noEngine ? "no engine at all" : "initialisation fails");
        script->failAt = Step::Initialize;
        // The second pass hands the page a null controller, so the scripted failure is never
        // reached. The result of this swap can be dropped because SetUp already holds the factory
        // that TearDown restores.
        if (noEngine)
            platform::replaceWebViewControllerFactory(
                [] { return std::unique_ptr<platform::WebViewController>(); });
        SuperAdminSupportCmsPage *page = openPage();
        ASSERT_TRUE(test::waitUntil([&] { return !page->errorText().isEmpty(); }, 2000));
        // The label holds rich text, so the ampersand of the title is expected in its escaped
        // form.
        EXPECT_TRUE(errorShown().contains("Blog &amp; Article needs Microsoft Edge WebView2 to "
                                          "display inside this Windows app."))
            << errorShown().toStdString();
        EXPECT_FALSE(visible("supportCmsProgress"));
        EXPECT_FALSE(visible("scriptedWebView"));
        refresh();
        EXPECT_EQ(script->reloads, 0) << "refresh does nothing without a view";
        navigator->pop();
        QApplication::processEvents();
    }
}

TEST_F(SupportCmsTest, RefreshBeforeTheSetUpDoesNothingAndTheFirstAddressChangeEndsTheIndicator) {
    script->holdInitialize = true;
    SuperAdminSupportCmsPage *page = openPage();
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(visible("supportCmsProgress"));
    refresh();
    EXPECT_EQ(script->reloads, 0);

    // The set-up goes on until the load, which the engine holds while the page arrives.
    script->holdInitialize = false;
    // The load hold is set before the release, so the same run of the set-up passes initialisation
    // and then stops at the load.
    script->holdLoad = true;
    script->last->release();
    ASSERT_TRUE(test::waitUntil([&] { return script->loads.size() == 1; }, 2000));
    EXPECT_TRUE(page->isLoading());
    script->last->navigate(kStaff);
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(visible("supportCmsProgress"));
    // The indicator and the controller follow different events: the address change ends the first,
    // the end of the load provides the second. Between the two, refresh must still do nothing,
    // although the page no longer shows as loading.
    EXPECT_FALSE(page->hasController()) << "the set-up has not ended yet";
    refresh();
    EXPECT_EQ(script->reloads, 0);

    script->last->release();
    ASSERT_TRUE(test::waitUntil([&] { return page->hasController(); }, 2000));
    EXPECT_FALSE(visible("supportCmsProgress"));
}

TEST_F(SupportCmsTest, TheViewKeepsToTheSupportSiteAndSendsWebAddressesElsewhereToTheBrowser) {
    struct Case {
        const char *target;
        NavigationDecision decision;
        bool launched;
    };
    const QList<Case> cases{
        {"http://127.0.0.1:54321/staff/articles", NavigationDecision::Stay, false},
        {"HTTP://127.0.0.1:54321/staff?x=1#y", NavigationDecision::Stay, false},
        {"https://example.com/", NavigationDecision::Block, true},
        {"http://127.0.0.1:54322/staff", NavigationDecision::Block, true},
        {"https://127.0.0.1:54321/staff", NavigationDecision::Block, true},
        {"http://127.0.0.1.evil.example:54321/staff", NavigationDecision::Block, true},
        {"javascript:alert(1)", NavigationDecision::Block, false},
        {"file:///etc/passwd", NavigationDecision::Block, false},
        {"mailto:staff@kelmar.example", NavigationDecision::Block, false},
        {"data:text/html,<b>x</b>", NavigationDecision::Block, false},
    };
    SuperAdminSupportCmsPage *page = openPage();
    ASSERT_TRUE(test::waitUntil([&] { return page->hasController(); }, 2000));
    QList<QUrl> changes;
    QObject::connect(script->last.data(), &platform::WebViewController::urlChanged, page,
                     [&](const QUrl &url) { changes.append(url); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        launcher->opened.clear();
        changes.clear();
        const QUrl target(QString::fromUtf8(c.target));
        EXPECT_EQ(script->last->navigate(target), c.decision);
        // A blocked target must not announce an address change either, since the page takes such a
        // change as the end of loading.
        EXPECT_EQ(changes.size(), c.decision == NavigationDecision::Stay ? 1 : 0);
        EXPECT_EQ(launcher->opened, c.launched ? QList<QUrl>{target} : QList<QUrl>{});
    }
}

TEST_F(SupportCmsTest, TheStaffDashboardOpensBlogAndArticleAndGetsItBack) {
    auto *dashboard = new SuperAdminDashboard;
    navigator->push(dashboard);
    QApplication::processEvents();
    auto *entry = find<QPushButton>(QStringLiteral("consoleEntry_10"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->findChild<QLabel *>(QStringLiteral("entryLabel"))->text(),
              QStringLiteral("Blog & Article"));
    click(entry);
    ASSERT_TRUE(test::waitUntil(
        [&] { return qobject_cast<SuperAdminSupportCmsPage *>(navigator->currentPage()); }, 2000));
    click(find(QStringLiteral("supportCmsBackButton")));
    // Compares pointers: going back must reveal the same dashboard instance, not a newly built
    // one.
    EXPECT_EQ(navigator->currentPage(), dashboard);
}
