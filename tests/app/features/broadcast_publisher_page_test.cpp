// The broadcast publisher page on the shared backend: publishing with an image and deactivating,
// refused picks, the controls while busy, the widths that bring the grid and the wide publish
// button, a load that fails for a non-staff caller, and the entry on the staff dashboard.
#include "app/core/shell_session_fixture.h"
#include "community_fixture.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "features/super_admin/pages/super_admin_dashboard.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;
using namespace kelmar::test::community_fixture;

namespace {

class BroadcastPublisherPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString writeFile(const QString &name, const QByteArray &bytes) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray png() const {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    SuperAdminNewsletterPage *openLoaded(Host &host) {
        auto *page = host.open(new SuperAdminNewsletterPage);
        EXPECT_TRUE(waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    QWidget *cardOf(Host &host, const QString &id) const {
        for (QWidget *card : host.nav.findChildren<QWidget *>(QStringLiteral("newsletterCard")))
            if (card->property("broadcastId").toString() == id)
                return card;
        return nullptr;
    }

    ShellSession session;
    QTemporaryDir dir;
};

} // namespace

TEST_F(BroadcastPublisherPage, PublishesTheTrimmedTextWithItsImageAndDeactivatesFromTheCard) {
    session.signIn(createStaff());
    Host host;
    SuperAdminNewsletterPage *page = openLoaded(host);
    auto *publish = host.find<QPushButton>("newsletterPublish");
    ASSERT_TRUE(publish);
    EXPECT_EQ(publish->text(), "Publish globally");
    // Nothing to publish: nothing happens, and nothing is said.
    publish->click();
    settle(50);
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(host.snack(), "");

    const QString body = "Platform news " + unique("n");
    host.find<QPlainTextEdit>("newsletterComposer")->setPlainText("  " + body + "  ");
    await(page->_takeImage(writeFile("Photo.JPG", png())));
    ASSERT_TRUE(page->pickedImage().has_value());
    EXPECT_EQ(page->pickedImage()->extension, "jpg");
    publish->click();
    EXPECT_TRUE(page->isBusy());
    EXPECT_EQ(publish->text(), "Publishing");
    EXPECT_FALSE(publish->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(host.snack(), "Published to every association community.");
    EXPECT_EQ(host.find<QPlainTextEdit>("newsletterComposer")->toPlainText(), "");
    EXPECT_FALSE(page->pickedImage().has_value());
    ASSERT_FALSE(page->state().broadcasts.isEmpty());
    const QJsonObject newest = page->state().broadcasts.first().toObject();
    EXPECT_EQ(newest.value("body").toString(), body);
    EXPECT_EQ(newest.value("platform_broadcast_media").toArray().size(), 1);
    const QString id = newest.value("id").toString();
    QWidget *card = cardOf(host, id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QPushButton *>("newsletterCardAnswers")->text(),
              "0 reactions · 0 comments · 0 shares");

    card->findChild<QPushButton *>("newsletterCardDeactivate")->click();
    // Whatever set busy, the publish button says so.
    EXPECT_EQ(publish->text(), "Publishing");
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(cardOf(host, id), nullptr);
    EXPECT_EQ(sqlValue("select deleted_at is not null from public.platform_broadcast_posts where "
                       "id = $1",
                       {id.toUtf8()}),
              "t");
}

TEST_F(BroadcastPublisherPage, RefusedPicksSayWhyAndChangeNothing) {
    session.signIn(createStaff());
    Host host;
    SuperAdminNewsletterPage *page = openLoaded(host);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool taken;
    };
    const QList<Case> cases{
        {"anim.gif", png(), false},
        {"noextension", png(), false},
        {"big.png", QByteArray(10485761, 'x'), false},
        {"edge.png", QByteArray(10485760, 'x'), true},
    };
    for (const Case &c : cases) {
        host.nav.clearSnackBars();
        await(page->_takeImage(writeFile(c.name, c.bytes)));
        settle();
        EXPECT_EQ(page->pickedImage().has_value(), c.taken) << c.name;
        EXPECT_EQ(host.snack(), c.taken ? QString() : kPublisherRefusedImage) << c.name;
    }
}

TEST_F(BroadcastPublisherPage, TheGridAndThePublishButtonFollowTheColumnWidth) {
    session.signIn(createStaff());
    struct Case {
        int window, columns;
        bool wideButton;
    };
    // Wide windows lose 40 pixels to the margins.
    for (const Case &c :
         QList<Case>{{1090, 3, false}, {1089, 1, false}, {640, 1, false}, {620, 1, true}}) {
        Host host(c.window);
        SuperAdminNewsletterPage *page = openLoaded(host);
        EXPECT_EQ(page->gridColumns(), c.columns) << c.window;
        EXPECT_EQ(host.find<QPushButton>("newsletterPublish")->sizePolicy().horizontalPolicy() ==
                      QSizePolicy::Expanding,
                  c.wideButton)
            << c.window;
    }
}

TEST_F(BroadcastPublisherPage, AMemberLoadsNothingAndSeesTheDefaultsWithoutAMessage) {
    const TestTenant t = createTenant();
    session.signIn(t.member);
    Host host;
    SuperAdminNewsletterPage *page = openLoaded(host);
    EXPECT_EQ(page->state().displayName, "Kelmar");
    EXPECT_FALSE(page->state().logoPath.has_value());
    EXPECT_TRUE(page->state().broadcasts.isEmpty());
    EXPECT_TRUE(page->state().audit.isEmpty());
    EXPECT_EQ(host.snack(), "");
    EXPECT_EQ(host.find<QPushButton>("newsletterCover")->text(), "Add cover");
}

TEST_F(BroadcastPublisherPage, TheStaffDashboardOpensTheNewsletter) {
    session.signIn(createStaff());
    Host host;
    host.open(new SuperAdminDashboard);
    host.find<QPushButton>("superAdminNewsletterEntry")->click();
    settle();
    ASSERT_TRUE(
        waitFor([&] { return host.find<SuperAdminNewsletterPage>("SuperAdminNewsletterPage"); }));
}
