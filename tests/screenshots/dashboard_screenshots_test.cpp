// The four demo accounts reach their dashboards on a real display: each signs in against a
// backend of its own with the demo seed, its dashboard is drawn at 1440 x 900, 1000 x 900
// and below 768, without running past the right edge, and saved as <role>.png in the screenshot
// folder, and the sidebar, the top bar and every home-column widget must have drawn something (more
// than one colour in its rectangle) with no overlay or spinner left on screen.
#include "support/demo/demo_backend.h"

#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination.h"
#include "core/navigation/auth_destination_resolver.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/services/presence_service.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/dashboard_top_bar.h"
#include "features/super_admin/dashboard/console_top_bar.h"
#include "features/super_admin/dashboard/metrics_grid.h"
#include "features/super_admin/pages/super_admin_dashboard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using dashboards::DashboardShell;
using dashboards::DashboardTopBar;

struct Account {
    const char *email;
    const char *role;
    const char *file;
};

const Account kAccounts[] = {
    {"admin@demo.kelmar.test", "assoc_admin", "admin"},
    {"treasurer@demo.kelmar.test", "treasurer", "treasurer"},
    {"secretary@demo.kelmar.test", "secretary", "secretary"},
    {"member@demo.kelmar.test", "member", "member"},
};

support::DemoBackend *demo = nullptr;

class DashboardScreenshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new support::DemoBackend;
        ASSERT_TRUE(demo->start(QString::fromLocal8Bit(qgetenv("KELMAR_BACKEND_BINARY")),
                                QStringLiteral("screenshots")));
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }
};

// More than one colour inside `rect` of `image`.
bool drewSomething(const QImage &image, const QRect &rect) {
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty())
        return false;
    const QRgb first = image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// Whether a button's text stands out of its ground: some of its pixels are far from the colour
// most of them have (a text drawn in the fill's own colour leaves none).
bool showsItsText(const QImage &picture, const QRect &button) {
    const QImage image = picture.copy(button);
    QHash<QRgb, int> counts;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 6; x < image.width() * 5 / 6; ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    int apart = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (std::abs(qRed(it.key()) - qRed(ground)) + std::abs(qGreen(it.key()) - qGreen(ground)) +
                std::abs(qBlue(it.key()) - qBlue(ground)) >
            90)
            apart += it.value();
    return apart >= 8;
}

QString badge(QWidget *bar, const char *name) {
    auto *label = bar->findChild<QLabel *>(QString::fromLatin1(name));
    return label && label->isVisible() ? label->text() : QString();
}

TEST_F(DashboardScreenshots, EveryDemoAccountsDashboardDrawsAllItsParts) {
    ASSERT_NE(demo, nullptr);
    const QString folder = QString::fromLocal8Bit(qgetenv("KELMAR_SCREENSHOT_DIR"));
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder);
    // Drawn in the application's own theme, style sheet included, as the program draws them.
    core::AppTheme::lightTheme().apply();
    // The overlay must lift because the parts reported, not because of its time-out.
    DashboardShell::initialLoadingTimeout() = std::chrono::milliseconds(60000);
    core::BackendConfig config;
    config.url = QUrl(demo->info().value("url").toString());
    config.publishableKey = demo->info().value("anon_key").toString();
    core::RetryHttpClient http;
    for (const Account &account : kAccounts) {
        for (const int width : {1440, 1000, 760}) {
            SCOPED_TRACE(std::string(account.email) + " at " + std::to_string(width));
            core::BackendClient client(config, std::make_shared<core::MemorySecretStore>(), &http);
            core::BackendClient::setInstance(&client);
            QCoro::waitFor(client.auth().signInWithPassword(QString::fromLatin1(account.email),
                                                            demo->password()));
            core::AppNavigator navigator;
            navigator.resize(width, 900);
            navigator.show();
            auto *shell = static_cast<DashboardShell *>(
                core::dashboardForRole(QString::fromLatin1(account.role)));
            auto pushed = navigator.setInitialRoute(shell);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->isInitialLoading(); }, 15000))
                << "still waiting for " << shell->requiredParts().join(", ").toStdString()
                << " with " << shell->readyParts().join(", ").toStdString();
            auto *bar = qobject_cast<DashboardTopBar *>(shell->topBar());
            ASSERT_NE(bar, nullptr);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return badge(bar, "notificationsBadge") == "9+"; }, 5000));
            EXPECT_EQ(badge(bar, "messagesBadge"), QStringLiteral("2"));
            QTest::qWait(600); // cards finish their reveal
            const QImage image = navigator.grab().toImage();
            const QString file = QString::fromLatin1(account.file);
            const QString name = width < 768    ? file + "-narrow.png"
                                 : width < 1440 ? file + "-" + QString::number(width) + ".png"
                                                : file + ".png";
            EXPECT_TRUE(image.save(QDir(folder).filePath(name)));
            // The whole home column too, below the fold included.
            EXPECT_TRUE(shell->content()->grab().save(
                QDir(folder).filePath(QString(name).replace(".png", "-column.png"))));

            auto rectOf = [&](QWidget *w) {
                return QRect(w->mapTo(&navigator, QPoint(0, 0)), w->size());
            };
            QList<QWidget *> parts{bar};
            if (width >= 768) {
                ASSERT_NE(shell->sidebar(), nullptr);
                parts << shell->sidebar();
            }
            for (QWidget *w :
                 shell->content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (!w->objectName().isEmpty() && w->isVisible())
                    parts << w;
            EXPECT_GE(parts.size(), 5);
            for (QWidget *w : parts) {
                const QRect r = rectOf(w).intersected(navigator.rect());
                if (r.isEmpty())
                    continue; // below the fold
                EXPECT_TRUE(drewSomething(image, r)) << w->objectName().toStdString();
            }
            // Nothing runs past the right edge: the column fits the window at every width.
            const int rightEdge =
                shell->content()->parentWidget()->mapTo(&navigator, QPoint(0, 0)).x() +
                shell->content()->parentWidget()->width();
            EXPECT_LE(shell->content()->minimumSizeHint().width(),
                      shell->content()->parentWidget()->width());
            for (QWidget *w : shell->content()->findChildren<QWidget *>()) {
                // What scrolls sideways inside a card may be wider than it.
                if (!w->isVisible() || w->objectName().isEmpty() ||
                    qobject_cast<QAbstractScrollArea *>(w->parentWidget()->parentWidget()))
                    continue;
                EXPECT_LE(rectOf(w).right(), rightEdge)
                    << w->objectName().toStdString() << " (" << w->metaObject()->className()
                    << ") at least " << w->minimumSizeHint().width() << " wide";
            }
            // Every home card has its figures: no loading bar left and no unknown figure.
            auto loadingBars = [&] {
                int n = 0;
                for (auto *b : shell->content()->findChildren<InlineValueLoadingBar *>())
                    n += b->isVisible();
                return n;
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return loadingBars() == 0; }, 10000));
            for (QLabel *label : shell->content()->findChildren<QLabel *>())
                EXPECT_FALSE(label->isVisible() && label->text() == QLatin1String("--"))
                    << label->objectName().toStdString() << " in "
                    << label->parentWidget()->objectName().toStdString();
            // Every button with a text on the home shows it (a link's colour on the theme's
            // filled ground hid it).
            const QImage column = shell->content()->grab().toImage();
            for (QPushButton *button : shell->content()->findChildren<QPushButton *>()) {
                if (button->isVisible() && !button->text().trimmed().isEmpty()) {
                    EXPECT_TRUE(showsItsText(
                        column, QRect(button->mapTo(shell->content(), QPoint()), button->size())))
                        << button->objectName().toStdString() << " \""
                        << button->text().toStdString() << "\"";
                }
            }
            QWidget *overlay = shell->findChild<QWidget *>("dashboardLoadingOverlay");
            EXPECT_TRUE(!overlay || !overlay->isVisible());
            for (QWidget *ring : shell->findChildren<QWidget *>(QStringLiteral("progressRing")))
                EXPECT_FALSE(ring->isVisible()) << ring->parentWidget()->objectName().toStdString();

            // The dashboards load no Qt WebEngine library: only the learning lab and checkout do.
            QFile maps(QStringLiteral("/proc/self/maps"));
            ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
            EXPECT_FALSE(maps.readAll().contains("WebEngine"));

            PresenceService::instance().stopTracking();
            QCoro::waitFor(client.auth().signOut());
            UiCacheManager::clearAllInMemoryUiCaches();
            core::BackendClient::setInstance(nullptr);
        }
    }
}


// The platform owner staff@ reaches the console, whose figures and initials come from the demo
// data, and both layouts are drawn.
TEST_F(DashboardScreenshots, TheStaffOwnerReachesTheConsoleWithItsFigures) {
    ASSERT_NE(demo, nullptr);
    const QString folder = QString::fromLocal8Bit(qgetenv("KELMAR_SCREENSHOT_DIR"));
    QDir().mkpath(folder);
    core::AppTheme::lightTheme().apply();
    core::BackendConfig config;
    config.url = QUrl(demo->info().value("url").toString());
    config.publishableKey = demo->info().value("anon_key").toString();
    core::RetryHttpClient http;
    for (const int width : {1440, 760}) {
        SCOPED_TRACE(width);
        core::BackendClient client(config, std::make_shared<core::MemorySecretStore>(), &http);
        core::BackendClient::setInstance(&client);
        QCoro::waitFor(client.auth().signInWithPassword(QStringLiteral("staff@demo.kelmar.test"),
                                                        demo->password()));
        const core::ResolutionOptions options;
        const core::AuthDestination destination =
            QCoro::waitFor(core::resolveAuthenticatedDestination(&client, options));
        ASSERT_EQ(destination.screen, core::AuthScreen::SuperAdminDashboard);
        core::AppNavigator navigator;
        navigator.resize(width, 900);
        navigator.show();
        auto *console = new SuperAdminDashboard;
        auto pushed = navigator.setInitialRoute(console);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto *grid = console->findChild<super_admin::MetricsGrid *>();
                return grid && grid->values().first() != "--" && grid->values().first() != "Error";
            },
            15000));
        EXPECT_NE(console->findChild<super_admin::MetricsGrid *>()->values().first(), "0");
        EXPECT_TRUE(QTest::qWaitFor([&] { return console->topBar()->initials() == "PN"; }, 5000));
        EXPECT_EQ(console->titleBar() != nullptr, width >= 768);
        QTest::qWait(300);
        EXPECT_TRUE(navigator.grab().save(
            QDir(folder).filePath(width < 768 ? "staff-narrow.png" : "staff.png")));
        core::BackendClient::setInstance(nullptr);
    }
}

} // namespace
} // namespace kelmar::test
