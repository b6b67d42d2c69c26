// The rerun dialog of the details and results pages: an hour from now for two hours, a start picked
// past the end taking the end along, an end picked before the start holding "Schedule" back, and a
// cancelled dialog giving no window.
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "features/voting/widgets/vote_rerun_dialog.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace kelmar;
using namespace kelmar::voting;

namespace {

using Window = std::optional<RerunWindow>;

struct Outcome {
    bool done = false;
    Window window;
};

QCoro::Task<> pick(QWidget *context, std::shared_ptr<Outcome> out) {
    out->window = co_await showRerunDialog(context);
    out->done = true;
}

class RerunDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock->setNow(QDateTime(QDate(2030, 3, 10), QTime(10, 20, 30), Qt::LocalTime));
        navigator.resize(1440, 900);
        navigator.show();
        navigator.setInitialRoute(page);
    }
    void TearDown() override { platform::replaceClock(std::move(previous)); }

    template<class T> T *find(const char *name) {
        T *found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (found = navigator.findChild<T *>(name)); }, 5000))
            << name;
        return found;
    }
    // Picks `day` at `time` through the date and time dialogs that `button` opens.
    void pickWith(const char *button, QDate day, QTime time) {
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        find<QCalendarWidget>("datePickerCalendar")->setSelectedDate(day);
        QTest::mouseClick(find<QPushButton>("datePickerOk"), Qt::LeftButton);
        find<QTimeEdit>("voteRerunTimePicker")->setTime(time);
        QTest::mouseClick(find<QPushButton>("voteRerunTimeOk"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !navigator.findChild<QWidget *>("voteRerunTimeDialog"); }, 5000));
    }
    // The button reads `expected` once the dialog has caught up with the last pick.
    void expectText(const char *name, const QString &expected) {
        QPushButton *button = find<QPushButton>(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->text() == expected; }, 3000))
            << name << " reads " << button->text().toStdString();
    }

    platform::ManualClock *clock = new platform::ManualClock;
    std::unique_ptr<platform::Clock> previous =
        platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    core::AppNavigator navigator;
    QWidget *page = new QWidget;
};

} // namespace

TEST_F(RerunDialogTest, TheWindowFollowsItsRulesAndCancelGivesNone) {
    auto outcome = std::make_shared<Outcome>();
    pick(page, outcome);
    expectText("voteRerunStart", "Start: 10/03/2030 11:20");
    expectText("voteRerunEnd", "End: 10/03/2030 13:20");
    EXPECT_TRUE(find<QPushButton>("voteRerunSchedule")->isEnabled());

    // A start past the end takes the end along, two hours later.
    pickWith("voteRerunStart", QDate(2030, 3, 12), QTime(9, 5));
    expectText("voteRerunStart", "Start: 12/03/2030 09:05");
    expectText("voteRerunEnd", "End: 12/03/2030 11:05");
    EXPECT_TRUE(find<QPushButton>("voteRerunSchedule")->isEnabled());

    // An end before the start is kept, and "Schedule" waits for a better one.
    pickWith("voteRerunEnd", QDate(2030, 3, 11), QTime(8, 0));
    expectText("voteRerunEnd", "End: 11/03/2030 08:00");
    EXPECT_FALSE(find<QPushButton>("voteRerunSchedule")->isEnabled());
    pickWith("voteRerunEnd", QDate(2030, 3, 12), QTime(18, 30));
    expectText("voteRerunEnd", "End: 12/03/2030 18:30");
    ASSERT_TRUE(find<QPushButton>("voteRerunSchedule")->isEnabled());

    QTest::mouseClick(find<QPushButton>("voteRerunCancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    EXPECT_FALSE(outcome->window.has_value());
}

TEST_F(RerunDialogTest, ScheduleGivesThePickedWindow) {
    auto outcome = std::make_shared<Outcome>();
    pick(page, outcome);
    pickWith("voteRerunStart", QDate(2030, 3, 11), QTime(7, 45));
    expectText("voteRerunEnd", "End: 11/03/2030 09:45");
    QTest::mouseClick(find<QPushButton>("voteRerunSchedule"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    ASSERT_TRUE(outcome->window.has_value());
    EXPECT_EQ(outcome->window->start, QDateTime(QDate(2030, 3, 11), QTime(7, 45), Qt::LocalTime));
    EXPECT_EQ(outcome->window->end, QDateTime(QDate(2030, 3, 11), QTime(9, 45), Qt::LocalTime));
}
