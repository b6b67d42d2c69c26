// The notifications page over a feed double and action doubles: paging near the end, the empty
// view, the bulk actions and their dialog, swipe to delete, refused actions that are not shown as
// done, and the pages a tap opens.
#include "app/backend/coro_test_util.h"
#include "app/features/notifications_fakes.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/messaging/notifications/notice_pages.h"
#include "features/messaging/notifications/notification_actions.h"
#include "features/messaging/notifications/notification_row.h"
#include "features/messaging/pages/messaging_pages.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTouchEvent>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using namespace kelmar::messaging;

// Runs the notifications page inside a shown navigator, with the real controller reading a feed
// double. Actions write their names into a log and page factories hand out blank widgets, so a
// test can check what was asked for and what was opened. Input enters as mouse, touch, key and
// scroll events or triggered menu actions, and results are read from the controller's state, the
// log and the error snack bar. The replaced actions and factories live outside the fixture, which
// saves them and puts them back. Feed rows are changed before the page opens, or the controller is
// refreshed afterwards, because the page shows what was fetched.
struct Recorded {
    QStringList calls;
    std::optional<QString> refuse; // the failure the one-row actions report
    std::optional<QString> roleSlug = QStringLiteral("secretary");
    QStringList opened;
};

// Logs the call even when it is refused, so a test can tell a refused action from one that was not
// asked for. An empty answer means success. The text is taken by value so that the coroutine owns
// its copy.
QCoro::Task<std::optional<QString>> recordOne(Recorded *r, QString what) {
    r->calls << what;
    // A copy: `co_return` moves a non-const lvalue out even when it is not a local.
    std::optional<QString> answer = r->refuse;
    co_return answer;
}
// Has no answer to give, so the bulk actions cannot be refused through Recorded.
QCoro::Task<> recordAll(Recorded *r, QString what) {
    r->calls << what;
    co_return;
}
// The lookup is logged like an action, which lets a test check that it comes after marking the row
// as read.
QCoro::Task<std::optional<QString>> slugOf(Recorded *r) {
    r->calls << QStringLiteral("role");
    std::optional<QString> answer = r->roleSlug;
    co_return answer;
}

QWidget *openedPage(Recorded *r, const QString &what) {
    r->opened << what;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("opened"));
    return page;
}

class NotificationsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With 20 rows per fetch, 45 rows make pages of 20, 20 and 5 at offsets 0, 20 and 40.
        feed.setRows(45);
        // The scope has to be running before a page opens or controller() is called, since the
        // controller is read from its root.
        core::ProviderScope::startRoot({notificationsProvider.overrideWith([this](core::Ref) {
            return std::make_unique<NotificationsController>(notificationsFetch(&feed), user.fn());
        })});
        Recorded *r = &recorded;
        // These initializers are positional. The first two lambdas have the same signature, as do
        // the two bulk ones, so swapping a pair would still compile and log the wrong action.
        previousActions = replaceNotificationActions({
            [r](QString id) { return recordOne(r, QStringLiteral("read ") + id); },
            [r](QString id) { return recordOne(r, QStringLiteral("delete ") + id); },
            [r] { return recordAll(r, QStringLiteral("read all")); },
            [r] { return recordAll(r, QStringLiteral("delete all")); },
            [r] { return slugOf(r); },
        });
        // This is a copy, while f below refers to the live factories and changes them in place.
        // Factories not assigned here keep their earlier values.
        previousPages = noticePageFactories();
        NoticePageFactories &f = noticePageFactories();
        f.financeCenter = [r](int tab) {
            return openedPage(r, "finance " + QString::number(tab));
        };
        f.meetingDetails = [r](ViewerRole role, QString id) {
            return openedPage(r, QStringLiteral("meeting %1 %2").arg(int(role)).arg(id));
        };
        f.members = [r] {
            return openedPage(r, "members");
        };
    }
    void TearDown() override {
        navigator.clearSnackBars();
        replaceNotificationActions(previousActions);
        noticePageFactories() = previousPages;
        core::ProviderScope::resetRoot();
    }

    NotificationsPage *open() { return host.open<NotificationsPage>(); }
    NotificationsController &controller() {
        return core::ProviderScope::root().read(notificationsProvider);
    }
    // Returns an empty string when no error snack is present, so a comparison with an expected
    // message fails instead of crashing.
    std::string snackText() const {
        auto *snack = navigator.findChild<QLabel *>(QStringLiteral("notificationErrorSnack"));
        return snack ? snack->text().toStdString() : std::string();
    }
    // Drags from 10 px inside the right edge to toX, which is an end position and not a distance.
    // On a row 500 px wide, toX 400 is a drag of 90 px from x 490. Moves come in steps of 20 px so
    // that the row sees a gesture rather than one jump.
    static void drag(NotificationRow *row, int toX) {
        const QPointF start(row->width() - 10, row->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, start, row->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &press);
        for (qreal x = start.x(); x >= toX; x -= 20) {
            const QPointF at(x, start.y());
            // In a move event no button has changed, so Left appears only among the held buttons;
            // the release below has it the other way round.
            QMouseEvent move(QEvent::MouseMove, at, row->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(row, &move);
        }
        const QPointF end(toX, start.y());
        QMouseEvent release(QEvent::MouseButtonRelease, end, row->mapToGlobal(end), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &release);
    }
    static void tap(NotificationRow *row) { QTest::mouseClick(row, Qt::LeftButton); }

    FakeFeed feed;
    FakeUser user;
    Recorded recorded;
    NotificationActions previousActions;
    NoticePageFactories previousPages;
    // Declared after feed and recorded, and so destroyed before them, as the doubles' closures
    // point to both. The navigator reference must follow host, which it is bound to.
    PageHost host;
    core::AppNavigator &navigator = host.navigator;
};

TEST_F(NotificationsPageTest, ScrollingNearTheEndFetchesOneFurtherPageAtATime) {
    // Only further pages are held, so the first 20 rows load while open() waits.
    feed.holds = [](int offset) {
        return offset > 0;
    };
    NotificationsPage *page = open();
    ASSERT_EQ(controller().state().items.size(), 20);
    QScrollBar *bar = page->pullToRefresh()->scrollArea()->verticalScrollBar();
    // The list's range is known once its rows are laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 400; }, 5000));
    // The two positions bracket the trigger: 260 px before the end fetches nothing, 190 px before
    // it starts the second fetch.
    bar->setValue(bar->maximum() - 260);
    settleEvents();
    EXPECT_EQ(feed.fetches, 1);
    bar->setValue(bar->maximum() - 190);
    settleEvents();
    EXPECT_EQ(feed.fetches, 2);
    EXPECT_TRUE(page->findChild<QWidget *>("notificationsLoadingMore")->isVisible());
    // The second fetch is still held, so even the very end of the list must not start a third.
    bar->setValue(bar->maximum());
    settleEvents();
    EXPECT_EQ(feed.fetches, 2);
    feed.release();
    // Rows 20 to 39 join the first 20; the last five of the 45 are not fetched yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller().state().items.size() == 40; }, 2000));
    EXPECT_EQ(controller().state().items.size(), 40);
    EXPECT_FALSE(page->findChild<QWidget *>("notificationsLoadingMore")->isVisible());
}

TEST_F(NotificationsPageTest, EmptyListShowsItsViewWithoutMenuOrPullToRefresh) {
    // The rows have to go before open(), which already runs the first load.
    feed.setRows(0);
    NotificationsPage *page = open();
    EXPECT_TRUE(page->findChild<QWidget *>("notificationsEmpty")->isVisible());
    EXPECT_FALSE(page->findChild<QToolButton *>("notificationsMenuButton")->isVisible());
    EXPECT_FALSE(page->pullToRefresh()->isVisible());
}

TEST_F(NotificationsPageTest, DeleteAllOnlyAfterConfirmingAndMarkAllReadMarksEveryRow) {
    NotificationsPage *page = open();
    auto *menu = page->findChild<QToolButton *>("notificationsMenuButton");
    ASSERT_TRUE(menu->isVisible());
    QAction *deleteAll = page->findChild<QAction *>("deleteAllAction");
    // The first entry is the object name of the cancel button, the second selects the Escape key.
    // Both must close the dialog without an action and leave the 20 loaded rows.
    for (const char *answer : {"clearAllCancel", "escape"}) {
        SCOPED_TRACE(answer);
        deleteAll->trigger();
        QTest::qWait(20);
        QWidget *dialog = navigator.findChild<QWidget *>("clearAllDialog");
        ASSERT_NE(dialog, nullptr);
        // QByteArray compares the characters; comparing the two const char pointers would compare
        // addresses.
        if (QByteArray(answer) == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            navigator.findChild<QPushButton *>(answer)->click();
        QTest::qWait(20);
        EXPECT_FALSE(recorded.calls.contains("delete all"));
        EXPECT_EQ(controller().state().items.size(), 20);
    }

    page->findChild<QAction *>("markAllReadAction")->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(recorded.calls.contains("read all"));
    // The action double leaves the feed's rows at is_read false, so the true values come from a
    // change to the controller's state and not from a new fetch.
    for (const QJsonObject &row : controller().state().items)
        EXPECT_EQ(row.value("is_read"), QJsonValue(true));

    deleteAll->trigger();
    QTest::qWait(20);
    navigator.findChild<QPushButton *>("clearAllConfirm")->click();
    QTest::qWait(20);
    EXPECT_TRUE(recorded.calls.contains("delete all"));
    // The feed still has its 45 rows; the list is emptied in the state.
    EXPECT_TRUE(controller().state().items.isEmpty());
    EXPECT_TRUE(page->findChild<QWidget *>("notificationsEmpty")->isVisible());
}

TEST_F(NotificationsPageTest, SwipePastAThirdDeletesAndAShortDragSpringsBack) {
    NotificationsPage *page = open();
    NotificationRow *row = page->rowFor("n2");
    ASSERT_NE(row, nullptr);
    // On a row 500 px wide this goes from x 490 to 400. That is 90 px, short of a third, which is
    // about 167 px. The wait then gives the row time to return to offset 0.
    drag(row, int(row->width() * 0.8));
    QTest::qWait(300);
    EXPECT_EQ(row->offset(), 0);
    EXPECT_TRUE(recorded.calls.isEmpty());

    // On the same 500 px this goes from x 490 to 200, and 290 px is well past a third.
    drag(row, int(row->width() * 0.4));
    QTest::qWait(20);
    EXPECT_EQ(recorded.calls, QStringList{"delete n2"});
    EXPECT_EQ(controller().state().items.size(), 19);
    EXPECT_EQ(page->rowFor("n2"), nullptr);
}

TEST_F(NotificationsPageTest, RefusedDeleteAndMarkReadAreNotShownAsDone) {
    // The doubles read this at each call, so it refuses both the delete and the mark-as-read
    // below.
    recorded.refuse = QStringLiteral("permission denied");
    NotificationsPage *page = open();
    NotificationRow *row = page->rowFor("n0");
    drag(row, int(row->width() * 0.3));
    QTest::qWait(20);
    EXPECT_EQ(controller().state().items.size(), 20);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->offset(), 0);
    EXPECT_EQ(snackText(), "Could not delete notification: permission denied");
    // Without this the lookup by name could still find the delete's message when the next one is
    // checked.
    navigator.clearSnackBars();

    // The page has already loaded its rows, so the new type reaches the controller only through
    // the refresh. The row is looked up again afterwards because a refresh may replace row
    // widgets.
    feed.rows[1].insert("type", "member_joined");
    await(controller().refreshManually());
    tap(page->rowFor("n1"));
    QTest::qWait(30);
    EXPECT_EQ(controller().state().items.at(1).value("is_read"), QJsonValue(false));
    EXPECT_TRUE(page->rowFor("n1")->isUnread());
    EXPECT_EQ(snackText(), "Could not mark notification as read: permission denied");
    EXPECT_EQ(recorded.opened, QStringList{"members"}); // the tap still opens its page
}

TEST_F(NotificationsPageTest, TapOpensTheTargetWithTheViewersRoleAndReadRowsDoNothing) {
    feed.rows[0] = QJsonObject{
        {"id", "m"}, {"type", "meeting_live"}, {"action_url", "/meetings/abc"}, {"is_read", false}};
    // Its action type and address would lead to the finance center if it were unread, so an empty
    // opened list shows that is_read alone stops the tap.
    feed.rows[1] = QJsonObject{{"id", "f"},
                               {"type", "announcement_posted"},
                               {"action_url", " /FINANCE/approvals"},
                               {"action_type", "finance"},
                               {"is_read", true}};
    feed.rows[2] = QJsonObject{{"id", "c"}, {"type", "community_activity"}, {"is_read", false}};
    NotificationsPage *page = open();

    tap(page->rowFor("f"));
    QTest::qWait(30);
    EXPECT_TRUE(recorded.calls.isEmpty());
    EXPECT_TRUE(recorded.opened.isEmpty());

    tap(page->rowFor("m"));
    QTest::qWait(30);
    // The exact list also fixes the order: the row is marked first, then the role is looked up.
    // The extra parentheses keep the macro from splitting the braces at the comma.
    EXPECT_EQ(recorded.calls, (QStringList{"read m", "role"}));
    EXPECT_EQ(recorded.opened,
              QStringList{QStringLiteral("meeting %1 abc").arg(int(ViewerRole::secretary))});
    EXPECT_FALSE(page->rowFor("m")->isUnread());
    EXPECT_EQ(navigator.currentPage()->objectName(), "opened");
    // Brings the list back to the top so that the next row can be tapped.
    navigator.pop();
    QTest::qWait(20);

    // No actor: marked read, nothing opens.
    tap(page->rowFor("c"));
    QTest::qWait(30);
    EXPECT_TRUE(recorded.calls.contains("read c"));
    EXPECT_EQ(recorded.opened.size(), 1);
}

TEST_F(NotificationsPageTest, TouchSwipeDeletesAndTextsAreShownAsTyped) {
    feed.rows[0].insert("title", "<b>Urgent</b>");
    feed.rows[0].insert("message", "<a href='x'>open</a>");
    NotificationsPage *page = open();
    NotificationRow *row = page->rowFor("n0");
    EXPECT_EQ(row->findChild<QLabel *>("notificationTitle")->text(), "<b>Urgent</b>");
    // text() returns the raw string in either format, so the format needs its own check: a QLabel
    // left at its default AutoText would render such a title as markup.
    EXPECT_EQ(row->findChild<QLabel *>("notificationTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(row->findChild<QLabel *>("notificationMessage")->textFormat(), Qt::PlainText);

    // Static, so the device is created once and reused if the test runs again in the same process.
    static QPointingDevice *screen = QTest::createTouchDevice();
    const auto touch = [&](QEvent::Type type, QEventPoint::State state, int x) {
        const QPointF at(x, row->height() / 2.0);
        QTouchEvent event(type, screen, Qt::NoModifier,
                          {QEventPoint(0, state, at, row->mapToGlobal(at))});
        QCoreApplication::sendEvent(row, &event);
    };
    touch(QEvent::TouchBegin, QEventPoint::Pressed, row->width() - 10);
    // On a row 500 px wide the finger goes from x 490 to 250, a swipe of 240 px and so past a
    // third. Each event carries point id 0, which makes them one continuous touch.
    for (int x = row->width() - 30; x > row->width() / 2; x -= 30)
        touch(QEvent::TouchUpdate, QEventPoint::Updated, x);
    touch(QEvent::TouchEnd, QEventPoint::Released, row->width() / 2);
    QTest::qWait(20);
    EXPECT_EQ(recorded.calls, QStringList{"delete n0"});
    EXPECT_EQ(page->rowFor("n0"), nullptr);
}

} // namespace
} // namespace kelmar::test
