// The learning lab page with the real embedded browser engine, against the local backend's
// placeholder web site: the engine starts offscreen (as root too) and shows the blog.
#include "core/platform/qt_web_view_controller.h"
#include "features/learning_lab/pages/learning_lab_page.h"

#include "app/backend/coro_test_util.h"
#include "app/core/widgets_fixture.h"
#include "support/test_backend.h"

#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace kelmar;

TEST(LearningLabWebEngine, ShowsTheBlogOfTheLocalSiteInTheEmbeddedView) {
    const QByteArray previous = qgetenv("KELMAR_SITE_URL");
    qputenv("KELMAR_SITE_URL", test::backend().siteUrl.toUtf8());
    core::AppNavigator navigator;
    navigator.resize(1920, 1080);
    auto first = navigator.push(new QWidget);
    navigator.show();

    auto *page = new LearningLabPage;
    auto closed = navigator.push(page);
    ASSERT_TRUE(test::waitUntil(
        [&] { return page->hasController() || !page->errorText().isEmpty(); }, 60000));
    ASSERT_TRUE(page->errorText().isEmpty()) << page->errorText().toStdString();
    auto *view = page->findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->url().path(),
              QUrl(test::backend().siteUrl)
                      .path()
                      .chopped(QUrl(test::backend().siteUrl).path().endsWith('/') ? 1 : 0) +
                  QStringLiteral("/blog/"));
    // The placeholder blog page is titled like the page.
    EXPECT_TRUE(
        test::waitUntil([&] { return view->title() == QStringLiteral("Learning Lab"); }, 30000))
        << view->title().toStdString();
    qputenv("KELMAR_SITE_URL", previous);
}
