// An uploaded object opened in the real embedded Chromium must not run script on the backend's
// origin, which also serves the outbox and the API. The same markup loaded without the
// backend's headers shows that the check would see script run.
#include "app/backend/coro_test_util.h"
#include "support/test_backend.h"

#include <QGuiApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kelmar;

namespace {

void prepareEngine() {
    // Chromium refuses to start as root with its sandbox; offscreen has no GL.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    }
}

// The view's title once loading is over and any script had time to run.
QString titleAfterLoad(QWebEngineView &view, const std::function<void()> &load) {
    bool finished = false;
    const auto connection =
        QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
    load();
    test::waitUntil([&] { return finished; }, 60000);
    QObject::disconnect(connection);
    test::waitUntil([&] { return view.title() == QLatin1String("ran"); }, 1500);
    return view.title();
}

} // namespace

TEST(StorageSandboxWebEngine, UploadedPagesRunNoScript) {
    prepareEngine();
    const QString folder = test::unique(QStringLiteral("sandbox"));
    struct Case {
        const char *name;
        QByteArray type;
        QByteArray markup;
    };
    const QList<Case> cases{
        {"page.html", "text/html",
         "<html><head><title>static</title></head><body>"
         "<script>document.title = 'ran';</script></body></html>"},
        {"image.svg", "image/svg+xml",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"document.title = 'ran'\">"
         "<title>static</title><script>document.title = 'ran';</script></svg>"},
    };
    QWebEngineView view;
    view.resize(800, 600);
    view.show();
    for (const Case &c : cases) {
        const QString key = folder + "/" + c.name;
        const test::HttpResult up = test::service("POST", "/storage/v1/object/documents/" + key,
                                                  c.markup, {{"Content-Type", c.type}});
        ASSERT_EQ(up.status, 200) << up.body.toStdString();
        const QUrl address(test::backend().url + "/storage/v1/object/public/documents/" + key);

        const QString served = titleAfterLoad(view, [&] { view.setUrl(address); });
        EXPECT_NE(served, QLatin1String("ran")) << c.name << " ran script from the backend";

        // The same markup without the backend's headers: script runs, so the check above
        // would have seen it.
        const QString bare = titleAfterLoad(view, [&] {
            view.page()->setContent(c.markup, QString::fromLatin1(c.type), QUrl("about:blank"));
        });
        EXPECT_EQ(bare, QLatin1String("ran")) << c.name;
    }
}
