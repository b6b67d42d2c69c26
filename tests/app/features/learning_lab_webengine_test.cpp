// The learning lab page with the real embedded browser engine, against the local backend's
// placeholder web site: the engine's libraries are mapped only once the page opens, and the
// engine starts offscreen (as root too) and shows the blog. This binary links no part of the
// engine, so the view is reached through its class name and properties.
#include "features/learning_lab/pages/learning_lab_page.h"

#include "app/backend/coro_test_util.h"
#include "app/core/widgets_fixture.h"
#include "support/test_backend.h"

#include <QFile>

#include <optional>

#include <gtest/gtest.h>

using namespace kelmar;

namespace {

// The mapped files of this process whose path names the engine.
QStringList mappedWebEngineFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(unreadable)")};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path < 0)
            continue;
        const QString file = QString::fromUtf8(line.mid(path));
        if ((file.contains(QLatin1String("WebEngine")) ||
             file.contains(QLatin1String("kelmar_webengine"))) &&
            !files.contains(file))
            files.append(file);
    }
    return files;
}

struct OpenedLab {
    core::AppNavigator navigator;
    LearningLabPage *page = nullptr;
    QWidget *view = nullptr;
    std::optional<QCoro::Task<QVariant>> first, opened;
};

// Opens the lab over a first page and waits until its view started or it failed.
void openLab(OpenedLab &lab) {
    lab.navigator.resize(1920, 1080);
    lab.first.emplace(lab.navigator.push(new QWidget));
    lab.navigator.show();
    lab.page = new LearningLabPage;
    lab.opened.emplace(lab.navigator.push(lab.page));
    ASSERT_TRUE(test::waitUntil(
        [&] { return lab.page->hasController() || !lab.page->errorText().isEmpty(); }, 60000));
    ASSERT_TRUE(lab.page->errorText().isEmpty()) << lab.page->errorText().toStdString();
    for (QWidget *child : lab.page->findChildren<QWidget *>())
        if (child->inherits("QWebEngineView"))
            lab.view = child;
    ASSERT_NE(lab.view, nullptr);
}

class LearningLabWebEngine : public ::testing::Test {
protected:
    void SetUp() override {
        previousSite = qgetenv("KELMAR_SITE_URL");
        qputenv("KELMAR_SITE_URL", test::backend().siteUrl.toUtf8());
    }
    void TearDown() override { qputenv("KELMAR_SITE_URL", previousSite); }

    QByteArray previousSite;
};

} // namespace

TEST_F(LearningLabWebEngine, EngineLibrariesAreMappedOnlyOnceTheLabOpens) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads /proc/self/maps";
#endif
    // Run after other tests in one process (the shuffled whole-binary run), an earlier test may
    // have opened a web view already; what this checks needs a process of its own, as CTest
    // gives every test.
    if (!mappedWebEngineFiles().isEmpty() && qEnvironmentVariableIsSet("GTEST_TOTAL_SHARDS"))
        GTEST_SKIP() << "an earlier test of this process opened a web view";
    EXPECT_EQ(mappedWebEngineFiles(), QStringList()) << "mapped before any web view";
    OpenedLab lab;
    openLab(lab);
    if (HasFatalFailure())
        return;
    const QStringList mapped = mappedWebEngineFiles();
    EXPECT_TRUE(mapped.filter(QStringLiteral("libQt6WebEngineCore")).size() == 1)
        << mapped.join(u' ').toStdString();
    EXPECT_TRUE(mapped.filter(QStringLiteral("kelmar_webengine")).size() == 1)
        << mapped.join(u' ').toStdString();
}

TEST_F(LearningLabWebEngine, ShowsTheBlogOfTheLocalSiteInTheEmbeddedView) {
    OpenedLab lab;
    openLab(lab);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(lab.view->isVisible());
    const QString sitePath = QUrl(test::backend().siteUrl).path();
    EXPECT_EQ(lab.view->property("url").toUrl().path(),
              (sitePath.endsWith(u'/') ? sitePath.chopped(1) : sitePath) +
                  QStringLiteral("/blog/"));
    // The placeholder blog page is titled like the page.
    EXPECT_TRUE(test::waitUntil(
        [&] { return lab.view->property("title").toString() == QStringLiteral("Learning Lab"); },
        30000))
        << lab.view->property("title").toString().toStdString();
}
