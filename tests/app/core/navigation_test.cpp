// The main window's navigator: stack operations and their results, what observers and the
// navigation tick see, and the overlay popups and snack bars that tests find by object name.
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "window_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace kelmar::core;
using kelmar::WindowTitleBar;
namespace test = kelmar::test;
using namespace std::chrono_literals;

namespace {

// Returned without a parent: the navigator it is pushed to takes it over and deletes it when
// popped. The object name lets findChild and names() identify it.
QWidget *page(const QString &name) {
    auto *w = new QLabel(name);
    w->setObjectName(name);
    return w;
}

// Lists the stack from bottom to top. A route without a name is shown by its page's object name,
// so an expected list such as "/home", "a", "c" mixes the two.
QStringList names(const AppNavigator &navigator) {
    QStringList out;
    for (const Route *route : navigator.routes())
        out << (route->name().isEmpty() ? route->widget()->objectName() : route->name());
    return out;
}

// Gives each test a shown navigator with one route, "/home", at the bottom. Tests may reset the
// navigator themselves, since TearDown copes with an empty pointer.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers with the application-wide key and observer, which screens also use to find the
        // root navigator.
        navigator = std::make_unique<AppNavigator>(
            nullptr, &appNavigatorKey, QList<NavigatorObserver *>{&appNavigationObserver});
        navigator->resize(1440, 900);
        // Must be shown, because isVisible() is false for any widget inside a hidden window.
        navigator->show();
        // The observer outlives the single test and keeps counting, so the tick is noted before
        // the first push. ticks() therefore starts at 1 in each test, not 0.
        startTick = appNavigationObserver.navigationTick();
        // The task is dropped at the end of SetUp, yet the route stays: letting go of a task does
        // not close its page.
        auto first = navigator->push(page(QStringLiteral("home")), {QStringLiteral("/home"), {}});
    }
    void TearDown() override {
        // Events posted while the navigator was closing are handled here, so that they do not run
        // in the middle of the next test.
        navigator.reset();
        QCoreApplication::processEvents();
    }
    int ticks() const { return appNavigationObserver.navigationTick() - startTick; }

    std::unique_ptr<AppNavigator> navigator;
    int startTick = 0;
};

} // namespace

TEST_F(NavigationTest, PushShowsThePageAndPopCompletesItsTaskWithTheResult) {
    // A guarded pointer, because the page is deleted during the test and the last checks ask
    // whether that has happened.
    QPointer<QWidget> details = page(QStringLiteral("details"));
    auto result = navigator->push(details);
    EXPECT_EQ(navigator->currentPage(), details.data());
    EXPECT_TRUE(details->isVisible());
    // The covered page is hidden but stays in the widget tree, which is why findChild still finds
    // it.
    EXPECT_FALSE(navigator->findChild<QWidget *>(QStringLiteral("home"))->isVisible());
    EXPECT_EQ(Route::of(details)->navigator(), navigator.get());
    EXPECT_EQ(AppNavigator::of(details), navigator.get());

    EXPECT_TRUE(navigator->pop(QStringLiteral("saved")));
    // Has to be read straight after the pop: the page has left the navigator but is deleted a
    // little later, and by the check below it is gone.
    EXPECT_EQ(AppNavigator::of(details), nullptr) << "out of the navigator before it is deleted";
    EXPECT_EQ(Route::of(details), nullptr);
    EXPECT_EQ(QCoro::waitFor(result).toString(), QStringLiteral("saved"));
    EXPECT_EQ(navigator->currentPage()->objectName(), QStringLiteral("home"));
    EXPECT_TRUE(details.isNull()) << "a popped page is deleted";

    EXPECT_FALSE(navigator->pop()) << "the last route stays";
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(NavigationTest, StackOperations) {
    // The tasks are kept in variables so that the result each route ends with can be read after
    // the stack has changed.
    auto a = navigator->push(page(QStringLiteral("a")));
    auto b = navigator->push(page(QStringLiteral("b")));
    // The 7 goes to the route being replaced, so it is b's task that ends with it; c's stays open.
    auto c = navigator->pushReplacement(page(QStringLiteral("c")), {}, 7);
    EXPECT_EQ(names(*navigator), (QStringList{"/home", "a", "c"}));
    EXPECT_EQ(QCoro::waitFor(b).toInt(), 7);

    // Works below the top of the stack: index 1 is "a", while "c" stays the route on top. The
    // replaced route was given no result, so its task ends with an invalid QVariant.
    auto d = navigator->replace(navigator->routes().at(1), page(QStringLiteral("d")),
                                {QStringLiteral("d"), {}});
    EXPECT_EQ(names(*navigator), (QStringList{"/home", "d", "c"}));
    EXPECT_FALSE(QCoro::waitFor(a).isValid());

    auto e = navigator->push(page(QStringLiteral("e")));
    // Closes "e" and then "c", and stops at the first route that matches, which is kept.
    navigator->popUntil(routeNamed(QStringLiteral("d")));
    EXPECT_EQ(names(*navigator), (QStringList{"/home", "d"}));

    // Here the new page goes on top and the routes under it are removed down to "/home", which
    // takes out "d".
    auto f = navigator->pushAndRemoveUntil(page(QStringLiteral("f")), {},
                                           routeNamed(QStringLiteral("/home")));
    EXPECT_EQ(names(*navigator), (QStringList{"/home", "f"}));

    // With removeEveryRoute() no route is spared, not even the bottom one. This works because the
    // new page is there to remain as the only route.
    auto g = navigator->pushAndRemoveUntil(page(QStringLiteral("g")),
                                           {QStringLiteral("/landing"), {}}, removeEveryRoute());
    EXPECT_EQ(names(*navigator), (QStringList{"/landing"}));
    EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("/landing"));
    EXPECT_TRUE(navigator->currentRoute()->isCurrent());

    EXPECT_TRUE(navigator->removeRoute(navigator->currentRoute()) == false)
        << "the only route cannot be removed";
}

TEST_F(NavigationTest, EveryReportedChangeRaisesTheTickByOne) {
    // Created after the first push of SetUp, so the spy has missed one signal that ticks() counts.
    QSignalSpy spy(&appNavigationObserver, &AppNavigationObserver::navigationTickChanged);
    EXPECT_EQ(ticks(), 1) << "the first push";
    // The ticks member is the rise expected from this step alone. Steps run in order on one
    // navigator, each starting from the stack the one before left, so moving one can change the
    // others' numbers.
    struct Step {
        const char *what;
        std::function<void(AppNavigator &)> run;
        int ticks;
    };
    const Step steps[] = {
        {"push", [](AppNavigator &n) { auto t = n.push(page("x")); }, 1},
        {"push", [](AppNavigator &n) { auto t = n.push(page("y")); }, 1},
        {"pop", [](AppNavigator &n) { n.pop(); }, 1},
        {"pop of the last route is no change",
         [](AppNavigator &n) {
             // The stack is "/home", "x" at this point: the first pop removes "x" and counts, the
             // second finds only "/home" and does not.
             n.pop();
             n.pop();
         },
         1},
        {"replacement", [](AppNavigator &n) { auto t = n.pushReplacement(page("r")); }, 1},
        {"push, then two removals",
         [](AppNavigator &n) {
             // The stack is "r" before this step. Pushing "p" and "q" gives two ticks, and
             // removing "p" and "r" from under "q" gives one each, four in all.
             auto t1 = n.push(page("p"));
             auto t2 = n.pushAndRemoveUntil(page("q"), {}, removeEveryRoute());
         },
         1 + 1 + 2},
        {"dialog open and close",
         [](AppNavigator &n) {
             // A dialog is a route like a page, so opening and closing it are both reported.
             auto t = n.showDialog(new QLabel("d"));
             n.pop();
         },
         2},
    };
    for (const Step &step : steps) {
        const int before = ticks();
        step.run(*navigator);
        EXPECT_EQ(ticks() - before, step.ticks) << step.what;
    }
    // The steps add 1 + 1 + 1 + 1 + 1 + 4 + 2 = 11, and ticks() stands at 12 with the first push.
    // The signal must be sent once for each tick, so the spy holds 11.
    EXPECT_EQ(spy.count(), ticks() - 1);
}

TEST_F(NavigationTest, InitialRouteIsNotReported) {
    // Shares the observer with the fixture's navigator but is given no key, so the application key
    // keeps pointing at the fixture's. The raw tick is compared, since ticks() counts from SetUp.
    AppNavigator fresh(nullptr, nullptr, {&appNavigationObserver});
    const int before = appNavigationObserver.navigationTick();
    auto home = fresh.setInitialRoute(page(QStringLiteral("splash")));
    EXPECT_EQ(appNavigationObserver.navigationTick(), before);
    EXPECT_EQ(fresh.currentPage()->objectName(), QStringLiteral("splash"));
    // A replacement ends one route and starts another, yet it counts as one change.
    auto next = fresh.pushReplacement(page(QStringLiteral("landing")));
    EXPECT_EQ(appNavigationObserver.navigationTick(), before + 1);
}

TEST_F(NavigationTest, KeyReachesTheNavigatorWhileItExists) {
    EXPECT_EQ(appNavigatorKey.currentState(), navigator.get());
    // The key must let go of the navigator when it is destroyed, or a later lookup would get a
    // dangling pointer.
    navigator.reset();
    EXPECT_EQ(appNavigatorKey.currentState(), nullptr);
}

TEST_F(NavigationTest, ScreensFindTheirNavigatorOrTheRootOne) {
    QWidget outside;
    // Built without a key, so it does not take the place of the root navigator that the two
    // lookups below expect.
    AppNavigator nested;
    auto inner = nested.push(page(QStringLiteral("inner")));
    EXPECT_EQ(navigatorFor(nested.currentPage()), &nested);
    EXPECT_EQ(navigatorFor(&outside), navigator.get());
    EXPECT_EQ(navigatorFor(nullptr), navigator.get());
}

TEST_F(NavigationTest, DestroyedNavigatorCompletesWaitingRoutes) {
    auto waiting = navigator->push(page(QStringLiteral("x")));
    // Destroying the navigator has to finish the open tasks, with an invalid result; otherwise
    // code awaiting such a page would wait forever.
    navigator.reset();
    EXPECT_FALSE(QCoro::waitFor(waiting).isValid());
}

TEST_F(NavigationTest, DialogIsFoundByNameAndClosedFromItsContent) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("confirmDialog"));
    auto *yes = new QPushButton(QStringLiteral("Yes"), content);
    yes->setObjectName(QStringLiteral("yesButton"));
    // The button looks up its navigator when clicked, because the content is not yet in one when
    // the connection is made. The value given to pop becomes the answer of the showDialog task.
    QObject::connect(yes, &QPushButton::clicked, yes, [yes] { AppNavigator::of(yes)->pop(true); });
    content->setMinimumSize(320, 160);

    auto answer = navigator->showDialog(content);
    auto *frame = navigator->findChild<QWidget *>(QStringLiteral("appDialog"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(navigator->findChild<QWidget *>(QStringLiteral("appDialogBarrier"))->isVisible());
    // currentPage() looks past popups, while currentRoute() below returns the dialog itself.
    EXPECT_EQ(navigator->currentPage()->objectName(), QStringLiteral("home"))
        << "the page stays under the dialog";
    EXPECT_TRUE(navigator->currentRoute()->isPopup());
    // Centred.
    const QRect box(frame->mapTo(navigator.get(), QPoint(0, 0)), frame->size());
    // One pixel is allowed for rounding: a 320-pixel frame centred in 1440 covers 560 to 879,
    // whose QRect centre is 719, while half the width is 720.
    EXPECT_LE(std::abs(box.center().x() - navigator->width() / 2), 1);

    QTest::mouseClick(navigator->findChild<QPushButton *>(QStringLiteral("yesButton")),
                      Qt::LeftButton);
    EXPECT_EQ(QCoro::waitFor(answer), QVariant(true));
    // The content is deleted after the answer arrives, so events are handled before checking that
    // it is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->findChild<QWidget *>(QStringLiteral("confirmDialog")), nullptr);
}

TEST_F(NavigationTest, BarrierAndEscapeDismissUnlessForbidden) {
    auto dismissible = navigator->showDialog(new QLabel(QStringLiteral("info")));
    // The point lies near the barrier's corner, well away from the centred dialog, so the click
    // lands on the barrier.
    QTest::mouseClick(navigator->findChild<QWidget *>(QStringLiteral("appDialogBarrier")),
                      Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(QCoro::waitFor(dismissible).isValid());
    // Lets the closed dialog go, because a later lookup uses the same barrier name and must find
    // the new one.
    QCoreApplication::processEvents();

    PopupOptions locked;
    // Turns off both the click outside and Escape; a pop from code still closes the sheet with its
    // result.
    locked.barrierDismissible = false;
    auto sheet = navigator->showBottomSheet(new QLabel(QStringLiteral("pick")), locked);
    auto *barrier = navigator->findChild<QWidget *>(QStringLiteral("appBottomSheetBarrier"));
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(barrier->parentWidget(), Qt::Key_Escape);
    EXPECT_TRUE(navigator->currentRoute()->isPopup()) << "still open";
    navigator->pop(QStringLiteral("picked"));
    EXPECT_EQ(QCoro::waitFor(sheet).toString(), QStringLiteral("picked"));

    auto escaped = navigator->showDialog(new QLabel(QStringLiteral("esc")));
    QTest::keyClick(
        navigator->findChild<QWidget *>(QStringLiteral("appDialogBarrier"))->parentWidget(),
        Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(escaped).isValid());

    // With the focus left on the page under it (a field the page focused after opening it).
    auto *field = new QLineEdit(navigator->currentPage());
    field->show();
    auto focusLeft = navigator->showBottomSheet(new QLabel(QStringLiteral("sheet")));
    navigator->activateWindow();
    // Focus moves back to the page after the sheet has opened, so the key press goes to a widget
    // outside the popup and must close it all the same.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(QCoro::waitFor(focusLeft).isValid());
}

// A page that draws no title bar of its own is shown under the navigator's: the whole bar from
// 768 pixels on, the compact one (move area and window buttons) below; a page that draws one
// shows none.
TEST_F(NavigationTest, PagesWithoutTheirOwnTitleBarKeepTheWindowsOne) {
    QWidget *bar = navigator->windowTitleBar();
    ASSERT_NE(bar, nullptr);
    for (const char *part : {"TitleBarMoveArea", "TitleBarMinimizeButton", "TitleBarCloseButton"})
        EXPECT_TRUE(bar->findChild<QWidget *>(QString::fromLatin1(part))) << part;
    // Height of a widget's top edge in the navigator's coordinates, so a page directly under the
    // bar gives the bar's height and one without it gives 0.
    const auto top = [&](QWidget *w) {
        return w->mapTo(navigator.get(), QPoint()).y();
    };
    EXPECT_EQ(top(navigator->currentPage()), bar->height());

    auto *own = page(QStringLiteral("own"));
    // Set before the push, so that the navigator can see it when it first shows the page.
    own->setProperty(AppNavigator::ownTitleBarProperty, true);
    auto pushed = navigator->push(own);
    EXPECT_EQ(navigator->windowTitleBar(), nullptr);
    EXPECT_EQ(top(own), 0);
    navigator->pop();
    EXPECT_NE(navigator->windowTitleBar(), nullptr);

    EXPECT_EQ(test::windowControlsFault(navigator.get()), QString());

    // Just under the 768 limit. The compact bar is another widget; the full one is hidden and
    // kept, which is why the pointer taken at the start can be compared again after widening.
    navigator->resize(760, 900);
    auto *compact = qobject_cast<WindowTitleBar *>(navigator->windowTitleBar());
    ASSERT_NE(compact, nullptr);
    EXPECT_TRUE(compact->isCompact());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(compact->findChild<QLineEdit *>(), nullptr) << "no search box in the compact bar";
    EXPECT_EQ(top(navigator->currentPage()), compact->height());
    EXPECT_EQ(test::windowControlsFault(navigator.get()), QString());
    navigator->resize(1440, 900);
    EXPECT_EQ(navigator->windowTitleBar(), bar);
}

TEST_F(NavigationTest, BottomSheetSitsOnTheBottomEdge) {
    auto *content = new QLabel(QStringLiteral("sheet"));
    content->setMinimumHeight(200);
    auto sheet = navigator->showBottomSheet(content);
    auto *frame = navigator->findChild<QWidget *>(QStringLiteral("appBottomSheet"));
    ASSERT_NE(frame, nullptr);
    const QRect box(frame->mapTo(navigator.get(), QPoint(0, 0)), frame->size());
    // QRect::bottom() is the last row inside the rectangle, so a sheet touching the edge of a
    // window 900 high ends at 899.
    EXPECT_EQ(box.bottom(), navigator->height() - 1);
    // The sheet does not stretch over the 1440-pixel window; its width stops at 640.
    EXPECT_LE(box.width(), 640);
    EXPECT_GE(box.height(), 200);
}

TEST_F(NavigationTest, PagePushedFromADialogCoversItUntilPopped) {
    auto dialog = navigator->showDialog(new QLabel(QStringLiteral("d")));
    auto *frame = navigator->findChild<QWidget *>(QStringLiteral("appDialog"));
    auto next = navigator->push(page(QStringLiteral("next")));
    // The dialog is hidden, not closed: its route stays under the new page, so the same frame can
    // be shown again after the pop.
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(navigator->currentPage()->objectName(), QStringLiteral("next"));
    navigator->pop();
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(NavigationTest, SnackBarsAreQueuedAndShownOneAtATime) {
    auto *first = new QLabel(QStringLiteral("Saved"));
    first->setObjectName(QStringLiteral("first"));
    // Short enough to run out during the test, while the ten seconds of the next one keep it on
    // screen until it is cleared.
    navigator->showSnackBar(first, 30ms);
    navigator->showSnackBarMessage(QStringLiteral("Error: offline"), 10s);
    auto *frame = navigator->findChild<QWidget *>(QStringLiteral("appSnackBar"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(navigator->currentSnackBar(), first);
    // The bar on screen is not counted, so two requests leave one in the queue.
    EXPECT_EQ(navigator->queuedSnackBarCount(), 1);
    // Floating at the bottom, centred.
    const QRect box(frame->mapTo(navigator.get(), QPoint(0, 0)), frame->size());
    // Sixteen pixels above the last row: in a window 900 high the frame ends at 883.
    EXPECT_EQ(box.bottom(), navigator->height() - 1 - 16);
    EXPECT_LE(std::abs(box.center().x() - navigator->width() / 2), 1);

    // The first goes by itself; the second follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentSnackBar() != first; }, 2000));
    auto *message = navigator->findChild<QLabel *>(QStringLiteral("appSnackBarMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(navigator->currentSnackBar(), message);
    EXPECT_EQ(message->text(), QStringLiteral("Error: offline"));

    // Snack bars stay across page changes.
    auto other = navigator->push(page(QStringLiteral("other")));
    // The snack bar belongs to the navigator and not to the page that was showing, so the push
    // does not hide it.
    EXPECT_TRUE(message->isVisible());

    navigator->clearSnackBars();
    EXPECT_EQ(navigator->currentSnackBar(), nullptr);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(NavigationTest, DialogStaysAboveASnackBar) {
    navigator->showSnackBarMessage(QStringLiteral("hello"), 10s);
    auto dialog = navigator->showDialog(new QLabel(QStringLiteral("d")));
    auto *snack = navigator->findChild<QWidget *>(QStringLiteral("appSnackBar"));
    // The middle of the snack bar in the navigator's coordinates. childAt() gives the topmost
    // visible child there, which would be the bar's own label if the bar were drawn over the
    // dialog.
    const QPoint centre = snack->mapTo(navigator.get(), snack->rect().center());
    EXPECT_NE(navigator->childAt(centre), snack->findChild<QLabel *>());
}
