// The two building blocks of the onboarding pages' look: the flow layout of the survey's answer
// tiles (wrapping by width, keeping order) and the entrance effect (runs to its end values, never
// moves the widget nor takes its input).
#include "core/widgets/entrance_effect.h"
#include "core/widgets/flow_layout.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace std::chrono_literals;

namespace {

// A widget that asks for a size but can be made narrower.
class Hinted final : public QWidget {
public:
    Hinted(QSize hint, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

struct FlowCase {
    int width;
    QList<QPoint> positions; // of five 100 × 40 items with 12 between them
    int height;
};

TEST(FlowLayoutTest, WrapsByWidthAndKeepsOrder) {
    const QList<FlowCase> cases = {
        {1000, {{0, 0}, {112, 0}, {224, 0}, {336, 0}, {448, 0}}, 40},
        {548, {{0, 0}, {112, 0}, {224, 0}, {336, 0}, {448, 0}}, 40}, // exactly fits
        {547, {{0, 0}, {112, 0}, {224, 0}, {336, 0}, {0, 52}}, 92},
        {350, {{0, 0}, {112, 0}, {224, 0}, {0, 52}, {112, 52}}, 92},
        {150, {{0, 0}, {0, 52}, {0, 104}, {0, 156}, {0, 208}}, 248},
    };
    for (const FlowCase &c : cases) {
        QWidget host;
        auto *flow = new FlowLayout(12, &host);
        QList<QPushButton *> items;
        for (int i = 0; i < 5; ++i) {
            auto *b = new QPushButton(QString::number(i), &host);
            b->setFixedSize(100, 40);
            flow->addWidget(b);
            items << b;
        }
        EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.width;
        flow->setGeometry(QRect(0, 0, c.width, c.height));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(items[i]->geometry(), QRect(c.positions[i], QSize(100, 40)))
                << "width " << c.width << " item " << i;
    }
}

TEST(FlowLayoutTest, ItemsTakeTheirOwnWidthAndNeverPassTheEdge) {
    QWidget host;
    auto *flow = new FlowLayout(10, &host);
    flow->setContentsMargins(5, 5, 5, 5);
    auto *wide = new Hinted(QSize(300, 30), &host);
    auto *hidden = new Hinted(QSize(50, 30), &host);
    hidden->hide();
    auto *small = new Hinted(QSize(60, 20), &host);
    flow->addWidget(wide);
    flow->addWidget(hidden); // hidden items take no place
    flow->addWidget(small);
    EXPECT_EQ(flow->sizeHint(), QSize(5 + 300 + 10 + 60 + 5, 40));
    flow->setGeometry(QRect(0, 0, 200, 100));
    EXPECT_EQ(wide->geometry().right(), 194); // cut to the width inside the margins
    EXPECT_EQ(small->geometry().topLeft(), QPoint(5, 45));
    EXPECT_EQ(flow->heightForWidth(200), 5 + 30 + 10 + 20 + 5);
    delete flow->takeAt(0);
    EXPECT_EQ(flow->count(), 2);
}

TEST(EntranceEffectTest, RunsEachPartToItsEndAndThenGetsOutOfTheWay) {
    QWidget window;
    window.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("Go"), &window);
    button->setGeometry(20, 20, 120, 40);
    window.show();
    QSignalSpy clicks(button, &QPushButton::clicked);

    EntranceEffect::Entrance entrance;
    entrance.fade = {60ms, 20ms, QEasingCurve::OutCubic};
    entrance.scale = {40ms, {}, QEasingCurve::OutCubic};
    entrance.rise = {80ms, {}, QEasingCurve::OutQuad};
    entrance.riseDistance = 20;
    QAbstractAnimation *animation = EntranceEffect::play(button, entrance);
    auto *effect = qobject_cast<EntranceEffect *>(button->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->opacity(), 0);
    EXPECT_EQ(effect->scale(), 0);
    EXPECT_EQ(effect->rise(), 20);
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_EQ(animation->totalDuration(), 80);

    // Coming in changes neither the place nor the input of the widget.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button->geometry(), QRect(20, 20, 120, 40));

    QSignalSpy finished(animation, &QAbstractAnimation::finished);
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(effect->opacity(), 1);
    EXPECT_EQ(effect->scale(), 1);
    EXPECT_EQ(effect->rise(), 0);
    EXPECT_FALSE(effect->isEnabled());
    EXPECT_EQ(button->geometry(), QRect(20, 20, 120, 40));
}

TEST(EntranceEffectTest, ALaterEntranceReplacesARunningOne) {
    QWidget window;
    auto *label = new QWidget(&window);
    window.show();
    EntranceEffect::Entrance slow;
    slow.fade = {10s, {}, QEasingCurve::Linear};
    QPointer<QAbstractAnimation> first = EntranceEffect::play(label, slow);
    EntranceEffect::Entrance quick;
    quick.scale = {10ms, {}, QEasingCurve::Linear};
    QPointer<QAbstractAnimation> second = EntranceEffect::play(label, quick);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // stopped and gone with the effect it drove
    QSignalSpy finished(second.data(), &QAbstractAnimation::finished);
    ASSERT_TRUE(finished.wait(2000));
    auto *effect = qobject_cast<EntranceEffect *>(label->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->opacity(), 1); // the fade was not part of this entrance
    EXPECT_EQ(effect->scale(), 1);
}

} // namespace
