// The chat's input bar on its own: what it reports while the text changes, how it sends, and
// the hold-to-record gesture on the clock double.
#include "core/platform/manual_clock.h"
#include "features/messaging/chat/chat_input_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::messaging;

namespace {

// The members are built in order: the clock double is installed before the bar exists, and the
// spies follow because they connect to the bar.
struct Bar {
    // replaceClock takes ownership of this clock; the raw pointer is kept only to move time
    // forward.
    platform::ManualClock *clock = new platform::ManualClock;
    std::unique_ptr<platform::Clock> previous =
        platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    ChatInputBar bar;
    QSignalSpy sent{&bar, &ChatInputBar::sendRequested};
    QSignalSpy typing{&bar, &ChatInputBar::typingChanged};
    QSignalSpy started{&bar, &ChatInputBar::startRecordingRequested};
    QSignalSpy stopped{&bar, &ChatInputBar::stopRecordingRequested};
    QToolButton *action = bar.findChild<QToolButton *>("chatActionButton");

    // A child widget counts as visible only while its window is shown, and the banner checks
    // depend on that.
    Bar() { bar.show(); }
    ~Bar() { platform::replaceClock(std::move(previous)); }
    // The flags reported so far, oldest first.
    QList<bool> typed() const {
        QList<bool> out;
        for (const QList<QVariant> &args : typing)
            out << args.at(0).toBool();
        return out;
    }
};

} // namespace

TEST(ChatInputBarTest, ReportsTypingOnEveryChangeAndSendsTrimmedText) {
    Bar b;
    QTest::keyClicks(b.bar.field(), "hi");
    EXPECT_EQ(b.bar.actionKind(), "send");
    // Two keys give two reports, both true: the signal follows each change, not just the switch
    // from empty to filled.
    EXPECT_EQ(b.typed(), QList<bool>({true, true}));
    b.bar.field()->clear();
    EXPECT_EQ(b.bar.actionKind(), "mic");
    EXPECT_EQ(b.typed().last(), false);

    // Blanks show the send icon but send nothing and stay.
    b.bar.field()->setText("   ");
    EXPECT_EQ(b.bar.actionKind(), "send");
    b.action->click();
    EXPECT_EQ(b.sent.size(), 0);
    EXPECT_EQ(b.bar.field()->text(), "   ");

    b.bar.field()->setText("  hello  ");
    // Forgets the report caused by setText, so the last one checked below can only come from the
    // sending.
    b.typing.clear();
    QTest::keyClick(b.bar.field(), Qt::Key_Return);
    ASSERT_EQ(b.sent.size(), 1);
    EXPECT_EQ(b.sent.at(0).at(0).toString(), "hello");
    EXPECT_TRUE(b.bar.field()->text().isEmpty());
    EXPECT_EQ(b.typed().last(), false);

    // Enter on an empty field does nothing.
    QTest::keyClick(b.bar.field(), Qt::Key_Return);
    EXPECT_EQ(b.sent.size(), 1);
}

TEST(ChatInputBarTest, HoldingTheMicrophoneRecordsUntilReleased) {
    Bar b;
    // A short click is no recording.
    QTest::mousePress(b.action, Qt::LeftButton);
    // Half the delay, a release, then a full delay: one and a half delays pass in all, so a hold
    // timer that survived the release would fire here.
    b.clock->advance(ChatInputBar::longPressDelay / 2);
    QTest::mouseRelease(b.action, Qt::LeftButton);
    b.clock->advance(ChatInputBar::longPressDelay);
    EXPECT_EQ(b.started.size(), 0);
    EXPECT_EQ(b.stopped.size(), 0);

    QTest::mousePress(b.action, Qt::LeftButton);
    b.clock->advance(ChatInputBar::longPressDelay);
    EXPECT_EQ(b.started.size(), 1);
    // The bar only asks for a recording; the test answers as its owner would. 65 seconds are shown
    // as 01:05.
    b.bar.setRecording(true, 65);
    EXPECT_TRUE(b.bar.findChild<QWidget *>("chatRecordingBanner")->isVisible());
    EXPECT_EQ(b.bar.findChild<QLabel *>("chatRecordingLabel")->text(), "Recording 01:05");
    QTest::mouseRelease(b.action, Qt::LeftButton);
    EXPECT_EQ(b.stopped.size(), 1);
    b.bar.setRecording(false, 0);
    EXPECT_FALSE(b.bar.findChild<QWidget *>("chatRecordingBanner")->isVisible());

    // Holding the send icon does not record.
    b.bar.field()->setText("x");
    QTest::mousePress(b.action, Qt::LeftButton);
    b.clock->advance(ChatInputBar::longPressDelay * 2);
    QTest::mouseRelease(b.action, Qt::LeftButton);
    // The count is still the one from the hold above.
    EXPECT_EQ(b.started.size(), 1);
}
