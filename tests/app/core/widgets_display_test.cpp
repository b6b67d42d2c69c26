// The small display elements: the success snack bar (look, queueing, time on screen), the
// inline loading bar's colours and shape, the line chart's geometry and painting, a busy
// button's spinner, a sideways row dragged along and a cut label's tooltip.
#include "core/theme/app_theme.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/custom_snack_bar.h"
#include "core/widgets/drag_scroll.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/growing_text_edit.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "core/widgets/line_chart.h"

#include "app/backend/coro_test_util.h"
#include "widgets_fixture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace std::chrono_literals;

namespace {

// Whether some pixel within `radius` of `at` is (about) `colour`: lines are antialiased.
bool inkNear(const QImage &image, QPoint at, const QColor &colour, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // The radius spans a square, not a circle: a radius of 1 tests the 3x3 pixels centred
            // on `at`.
            const QPoint p = at + QPoint(dx, dy);
            // Points off the image are skipped, as pixelColor() needs a valid position. In a 20x20
            // image the centre is (9, 9), so a radius of 10 already reaches to x = -1.
            if (!image.rect().contains(p))
                continue;
            const QColor c = image.pixelColor(p);
            // Alpha above 200 leaves out the faint edge pixels of an antialiased stroke, and each
            // channel may differ by up to 11, so a nearly solid pixel still counts.
            if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 12 &&
                std::abs(c.green() - colour.green()) < 12 &&
                std::abs(c.blue() - colour.blue()) < 12)
                return true;
        }
    return false;
}

class SnackBarTest : public test::WidgetsFixture {
protected:
    // The display duration is static and so outlives a test. It is put back here and not at the
    // end of the test that shortens it, because TearDown() also runs after a failed ASSERT has
    // left the test body early.
    void TearDown() override {
        CustomSnackBar::setDisplayDuration(CustomSnackBar::successDuration);
        WidgetsFixture::TearDown();
    }
    // Empty when no bar is up, when the current one is not a CustomSnackBar, or when its label is
    // not visible on screen. Because it never fails by itself, it can be polled from waitUntil()
    // while one bar replaces another.
    QString shownMessage() const {
        auto *bar = qobject_cast<CustomSnackBar *>(navigator->currentSnackBar());
        if (!bar)
            return {};
        auto *label = bar->findChild<QLabel *>(QStringLiteral("customSnackBarMessage"));
        return label && label->isVisible() ? label->text() : QString();
    }
};

} // namespace

TEST_F(SnackBarTest, ShowsTheMessageWithAGreenCheckForThreeSeconds) {
    EXPECT_EQ(CustomSnackBar::successDuration, 3000ms);
    EXPECT_EQ(CustomSnackBar::displayDuration(), 3000ms);
    QWidget *form = place(new QWidget);
    CustomSnackBar::showSuccess(form, QStringLiteral("Member updated successfully"));
    QApplication::processEvents();

    EXPECT_EQ(shownMessage(), QStringLiteral("Member updated successfully"));
    auto *bar = qobject_cast<CustomSnackBar *>(navigator->currentSnackBar());
    // An ASSERT, since the lines below dereference the bar; a null one must end the test here.
    ASSERT_NE(bar, nullptr);
    auto *icon = bar->findChild<QLabel *>(QStringLiteral("customSnackBarIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(20, 20));
    EXPECT_FALSE(icon->pixmap().isNull());
    const QImage glyph = icon->pixmap().toImage();
    // Radius 10 around (9, 9) covers the whole 20x20 glyph, so one green pixel anywhere is enough:
    // the colour is checked, not the shape of the check.
    EXPECT_TRUE(inkNear(glyph, glyph.rect().center(), QColor(0x10, 0xB9, 0x81), 10))
        << "the check is drawn in the success green";
    auto *text = bar->findChild<QLabel *>(QStringLiteral("customSnackBarMessage"));
    EXPECT_EQ(text->font().pixelSize(), 14);
    EXPECT_EQ(text->font().weight(), QFont::Medium);
}

TEST_F(SnackBarTest, FollowsTheThemeWithAFaintGreenOutline) {
    struct Case {
        const core::AppTheme *theme;
        QColor background;
    };
    for (const Case &c : {Case{&core::AppTheme::lightTheme(), QColor(Qt::white)},
                          Case{&core::AppTheme::darkTheme(), QColor(0x12, 0x14, 0x17)}}) {
        // Applied before the bar is built, so the bar is created under the theme it is compared
        // with.
        c.theme->apply();
        CustomSnackBar bar(QStringLiteral("Saved"));
        EXPECT_EQ(bar.backgroundColor(), c.background);
        // QColor::rgb() reports full opacity whatever the alpha is, so this compares the hue alone
        // and the alpha gets a check of its own.
        EXPECT_EQ(bar.outlineColor().rgb(), QColor(0x10, 0xB9, 0x81).rgb());
        EXPECT_NEAR(bar.outlineColor().alphaF(), 0.3, 0.01);

        bar.resize(400, 48);
        QImage image(bar.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawWindowBackground without DrawChildren leaves out the icon and the message, so the
        // pixel at the centre (200, 24) is plain background and no letter can cover it. The image
        // starts transparent, hence alpha 0 in the corner means nothing was painted there.
        bar.render(&image, {}, {}, QWidget::DrawWindowBackground);
        EXPECT_EQ(QColor(image.pixel(200, 24)).rgb(), c.background.rgb());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corners are rounded";
    }
}

TEST_F(SnackBarTest, TwoSavesInQuickSuccessionShowOneAfterTheOther) {
    // Short enough that both bars come and go quickly, while the 2000 ms limits below leave plenty
    // of room on a slow machine.
    CustomSnackBar::setDisplayDuration(60ms);
    QWidget *form = place(new QWidget);
    CustomSnackBar::showSuccess(form, QStringLiteral("Association settings updated successfully"));
    CustomSnackBar::showSuccess(form, QStringLiteral("Member updated successfully"));
    QApplication::processEvents();

    EXPECT_EQ(shownMessage(), QStringLiteral("Association settings updated successfully"));
    // The bar on screen is not counted: two saves give one shown and one queued.
    EXPECT_EQ(navigator->queuedSnackBarCount(), 1);
    ASSERT_TRUE(test::waitUntil(
        [&] { return shownMessage() == QStringLiteral("Member updated successfully"); }, 2000));
    EXPECT_EQ(navigator->queuedSnackBarCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return navigator->currentSnackBar() == nullptr; }, 2000));
}

TEST_F(SnackBarTest, AContextInNoNavigatorShowsNothing) {
    // Has no parent, so no navigator can be found above it. The fixture's navigator is on screen
    // all the same and must not be picked as a fallback, nor for a null context.
    QWidget loose;
    CustomSnackBar::showSuccess(&loose, QStringLiteral("Saved"));
    CustomSnackBar::showSuccess(nullptr, QStringLiteral("Saved"));
    EXPECT_EQ(navigator->currentSnackBar(), nullptr);
}

// A reply box of one to three lines: one line tall when empty, a line taller for each line its
// text wraps to, and no taller than three (then it scrolls); back to one when emptied. With the
// theme's padding as with none.
TEST(GrowingTextEdit, GrowsWithItsTextFromOneLineToThree) {
    // The plain pass has to come first, since nothing here takes the theme off again once it is
    // applied.
    for (const bool themed : {false, true}) {
        SCOPED_TRACE(themed ? "themed" : "plain");
        if (themed)
            kelmar::core::AppTheme::lightTheme().apply();
        kelmar::core::GrowingTextEdit edit(1, 3);
        edit.resize(300, edit.height());
        edit.show();
        QApplication::processEvents();
        // The height of one line with whatever padding and frame surround it. The heights below
        // build on it, so the padding counts once: three lines are `one` plus two line spacings.
        const int one = edit.height();
        EXPECT_EQ(edit.shownLines(), 1);
        // The order matters, as one edit goes through all the cases: six lines test the cap of
        // three, and the empty text after them tests that the box shrinks again.
        const struct {
            const char *text;
            int lines;
        } cases[] = {{"a", 1}, {"a\nb", 2}, {"a\nb\nc", 3}, {"a\nb\nc\nd\ne\nf", 3}, {"", 1}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            edit.setPlainText(QString::fromLatin1(c.text));
            QApplication::processEvents();
            EXPECT_EQ(edit.shownLines(), c.lines);
            const int lineHeight = edit.fontMetrics().lineSpacing();
            EXPECT_EQ(edit.height(), one + (c.lines - 1) * lineHeight);
        }
        // A long line wraps at the field's width, and the wrapped lines count.
        edit.setPlainText(QString(200, u'w'));
        // The 200 letters contain no space, so the edit has to break inside the word. At 300
        // pixels they fill three lines or more, and the count stops at 3.
        QApplication::processEvents();
        EXPECT_EQ(edit.shownLines(), 3);
    }
}

TEST(InlineValueLoadingBar, TakesTheCallersSizeAndTheThemesAlphas) {
    struct Case {
        const core::AppTheme *theme;
        QColor track;
        qreal barAlpha;
    };
    const QColor cardColour(0x25, 0x63, 0xEB);
    // The track is faint black on the light theme and faint white on the dark one; the bar keeps
    // the caller's colour and takes only its alpha from the theme.
    for (const Case &c :
         {Case{&core::AppTheme::lightTheme(), QColor::fromRgbF(0, 0, 0, 0.045), 0.22},
          Case{&core::AppTheme::darkTheme(), QColor::fromRgbF(1, 1, 1, 0.06), 0.28}}) {
        c.theme->apply();
        for (int width : {132, 42}) {
            InlineValueLoadingBar bar(cardColour, width, 9);
            EXPECT_EQ(bar.size(), QSize(width, 9));
            EXPECT_EQ(bar.trackColor().rgb(), c.track.rgb());
            // 0.005 is a little more than one step of an 8-bit alpha (1/255, about 0.0039), so
            // rounding passes but a different alpha does not.
            EXPECT_NEAR(bar.trackColor().alphaF(), c.track.alphaF(), 0.005);
            EXPECT_EQ(bar.barColor().rgb(), cardColour.rgb());
            EXPECT_NEAR(bar.barColor().alphaF(), c.barAlpha, 0.005);
        }
    }
    // These are plain TESTs without the fixture's TearDown(), so the dark theme of the last case
    // must be undone by hand.
    core::AppTheme::lightTheme().apply();
}

TEST(InlineValueLoadingBar, TheBarMovesAcrossAPillShapedTrack) {
    InlineValueLoadingBar bar(QColor(0x25, 0x63, 0xEB), 132, 9);
    bar.setPhase(0.0);
    EXPECT_TRUE(bar.barRect().isEmpty()) << "starts outside the track";
    bar.setPhase(0.5);
    const QRectF middle = bar.barRect();
    EXPECT_GT(middle.width(), 0);
    // Half way through its run the bar is centred on the track: 132 / 2 = 66.
    EXPECT_NEAR(middle.center().x(), 66, 1);
    bar.setPhase(0.9);
    EXPECT_GT(bar.barRect().left(), middle.left());

    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.setPhase(0.5);
    bar.render(&image, {}, {}, QWidget::DrawWindowBackground);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "clipped to a pill";
    // Both points lie in the middle row of the 9 pixel height. Bar and track are translucent over
    // a transparent image, so where the bar lies on the track the alpha adds up to more than the
    // track's alone.
    EXPECT_GT(qAlpha(image.pixel(66, 4)), qAlpha(image.pixel(5, 4))) << "bar over the track";
}

namespace {

// Both series rise to their last value, which is therefore the maximum each is scaled by (5482 and
// 124500). The checks that the last points touch the top line depend on this.
const QList<double> users{3200, 4100, 4450, 4800, 5100, 5482};
const QList<double> revenue{45000, 62000, 78000, 89000, 112000, 124500};
const QStringList months{"Mar", "Apr", "May", "Jun", "Jul", "Aug"};

} // namespace

TEST(LineChartGeometry, TheSampleValuesFillTheOverviewCard) {
    const QSizeF canvas(1000, 360);
    const LineChartPainter painter(users, revenue, months, canvas.width());
    // A margin of 20 on each side: 1000 - 40 = 960 wide and 360 - 40 = 320 high. Five grid lines
    // divide the height into four steps of 80, from y = 20 to y = 340.
    EXPECT_EQ(painter.plotWidth(), 960);
    EXPECT_EQ(painter.plotHeight(canvas), 320);
    EXPECT_EQ(painter.gridLineYs(canvas), (QList<qreal>{20, 100, 180, 260, 340}));

    const QList<QPointF> first = painter.firstPoints(canvas);
    const QList<QPointF> second = painter.secondPoints(canvas);
    ASSERT_EQ(first.size(), 6);
    ASSERT_EQ(second.size(), 6);
    for (int i = 0; i < 6; ++i) {
        // Six points leave five gaps, so the step is 960 / 5 = 192.
        EXPECT_DOUBLE_EQ(first.at(i).x(), 20 + i * 192.0);
        EXPECT_DOUBLE_EQ(second.at(i).x(), 20 + i * 192.0);
    }
    // Both end on the top line although revenue is some twenty times the user count.
    EXPECT_DOUBLE_EQ(first.last().y(), 20);
    EXPECT_DOUBLE_EQ(second.last().y(), 20);
    // Each value is a share of its own series' maximum, measured up from the bottom line at 340.
    // 3200 / 5482 * 320 is about 186.8, giving y = 153.2; for the revenue, 45000 / 124500 * 320 is
    // about 115.7, giving y = 224.3.
    EXPECT_NEAR(first.first().y(), 20 + 320 - 3200.0 / 5482 * 320, 1e-9);
    EXPECT_NEAR(second.first().y(), 20 + 320 - 45000.0 / 124500 * 320, 1e-9);
    EXPECT_GT(first.first().y(), 100) << "starts low on the left";
    EXPECT_GT(second.first().y(), 200);

    // The labels use the same x as the points, so each month is centred under its value, the first
    // and last on the plot's edges.
    EXPECT_EQ(painter.labelCentres(), (QList<qreal>{20, 212, 404, 596, 788, 980}));
    EXPECT_EQ(painter.labelTop(canvas), 345);
}

TEST(LineChartGeometry, ANarrowChartStacksItsPointsAtTheLeftMargin) {
    // Two margins need 40 pixels. At 39 the plain difference would be -1, so the plot width has to
    // stop at 0; a negative step would run the points leftwards.
    for (qreal width : {39.0, 30.0, 0.0}) {
        const LineChartPainter painter(users, revenue, months, width);
        EXPECT_EQ(painter.plotWidth(), 0) << width;
        for (const QPointF &p : painter.firstPoints({width, 250}))
            EXPECT_EQ(p.x(), 20) << width;
        for (qreal x : painter.labelCentres())
            EXPECT_EQ(x, 20) << width;
    }
}

TEST(LineChartGeometry, ZeroLiesOnTheBottomLineAndOddInputsStayOnTheCanvas) {
    const QSizeF canvas(500, 250);
    const LineChartPainter zeros({0, 5, 10}, {0, 0, 0}, {"a", "b", "c"}, canvas.width());
    const QList<QPointF> first = zeros.firstPoints(canvas);
    // The plot is 250 - 40 = 210 high with its bottom line at 230. Half of the maximum, 5 of 10,
    // lies 105 above it, at y = 125.
    EXPECT_EQ(first.first().y(), 230);
    EXPECT_EQ(first.at(1).y(), 125);
    EXPECT_EQ(first.last().y(), 20);
    EXPECT_EQ(first.last().x(), 480);
    // With a maximum of 0 there is nothing to scale by; a division would give NaN instead of a
    // position.
    for (const QPointF &p : zeros.secondPoints(canvas))
        EXPECT_EQ(p.y(), 230) << "no positive value: on the base line";
    EXPECT_TRUE(LineChartPainter({}, {}, {}, 500).firstPoints(canvas).isEmpty());
}

TEST(LineChart, AsksFor250PixelsAndPaintsTheSecondSeriesOverTheFirst) {
    LineChart chart(users, revenue, months);
    EXPECT_EQ(chart.sizeHint().height(), 250);

    // The same size as in the geometry test, so its numbers hold here too: the last points are at
    // (980, 20).
    chart.resize(1000, 360);
    QImage image(chart.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    chart.render(&image, {}, {}, QWidget::RenderFlags());
    // Both series meet at the top right; the second is drawn last.
    EXPECT_TRUE(inkNear(image, {979, 20}, QColor(0xC4, 0xA1, 0xFF)));
    EXPECT_FALSE(inkNear(image, {979, 20}, QColor(0x7C, 0x3A, 0xED))) << "covered by the second";
    // Midway along the first series' segment between its first two points.
    const LineChartPainter painter = chart.painter();
    const QList<QPointF> first = painter.firstPoints(chart.size());
    // About (116, 127). The second series passes near y = 202 there, so it cannot cover the pixel
    // that is tested.
    const QPointF mid = (first.at(0) + first.at(1)) / 2;
    EXPECT_TRUE(inkNear(image, mid.toPoint(), QColor(0x7C, 0x3A, 0xED)));
    // A grid line between two points at the far left, away from the lines.
    EXPECT_LT(qGray(image.pixel(30, 180)), 255) << "grid line drawn";
    // The same row as the grid line at y = 180, but left of the plot, which starts at x = 20.
    EXPECT_EQ(QColor(image.pixel(10, 180)).rgb(), QColor(Qt::white).rgb()) << "margin left free";
    // The labels sit under the plot, in grey.
    bool labelInk = false;
    // From the labels' top at 345 to the image's last row, 10 pixels to either side of the first
    // label's centre.
    for (int y = 345; y < 360 && !labelInk; ++y)
        for (int x = 10; x < 30 && !labelInk; ++x)
            labelInk = qGray(image.pixel(x, y)) < 200;
    EXPECT_TRUE(labelInk) << "the first label is drawn around x = 20 below the bottom line";
}

// A busy button shows the spinner in place of its text and icon, takes no press, and gets both
// back afterwards; the variant beside its label turns where the icon was.
TEST(BusySpinner, ABusyButtonIsDisabledAndShowsOnlyTheSpinner) {
    QPushButton button(QStringLiteral("Send"));
    button.setObjectName(QStringLiteral("send"));
    const QIcon icon = QIcon(QPixmap(16, 16));
    button.setIcon(icon);
    // Shown first, because a child spinner only counts as visible while its button is.
    button.show();
    BusySpinner::showInButton(&button, true, QStringLiteral("Send"));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_TRUE(button.icon().isNull());
    // The spinner's name is the button's object name with "Spinner" added, which is why the button
    // was named above.
    auto *spinner = button.findChild<BusySpinner *>(QStringLiteral("sendSpinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible() && spinner->isTurning());
    // By now the button's own icon is empty. A repeated call must not store that as the icon to
    // bring back, which the cacheKey() comparison below would reveal.
    BusySpinner::showInButton(&button, true, QStringLiteral("Send")); // again: nothing changes
    EXPECT_EQ(button.findChildren<BusySpinner *>().size(), 1);
    // The test enables the button itself before it ends the busy state, so nothing here shows that
    // showInButton() would do so.
    button.setEnabled(true);
    BusySpinner::showInButton(&button, false, QStringLiteral("Send"));
    EXPECT_EQ(button.text(), "Send");
    EXPECT_EQ(button.icon().cacheKey(), icon.cacheKey());
    // The spinner is hidden rather than deleted on the spot, so the pointer found earlier is still
    // used here.
    EXPECT_FALSE(spinner->isVisible());

    BusySpinner::showBesideLabel(&button, true, QStringLiteral("Send"),
                                 QStringLiteral("Sending..."));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.text(), "Sending...");
    const qint64 first = button.icon().cacheKey();
    EXPECT_FALSE(button.icon().isNull());
    // Every new frame is a new icon with another cache key, so a changed key proves the turning.
    // qWaitFor() keeps events running meanwhile; a plain sleep would not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return button.icon().cacheKey() != first; }, 2000))
        << "the spinner turns";
    button.setEnabled(true);
    BusySpinner::showBesideLabel(&button, false, QStringLiteral("Send"),
                                 QStringLiteral("Sending..."));
    EXPECT_EQ(button.text(), "Send");
    EXPECT_EQ(button.icon().cacheKey(), icon.cacheKey());
}

// Dragging a sideways row moves it along; a tap still reaches the button under it.
TEST(DragScroll, ADragMovesTheRowAndATapStillClicks) {
    QScrollArea area;
    area.resize(200, 60);
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    auto *first = new QPushButton(QStringLiteral("First"));
    first->setFixedWidth(120);
    h->addWidget(first);
    for (int i = 0; i < 5; ++i) {
        auto *b = new QPushButton(QString::number(i));
        b->setFixedWidth(120);
        h->addWidget(b);
    }
    // Set after the row is filled, as the scroll area sizes the widget from its size hint at this
    // point. Six buttons of 120 make at least 720 pixels in a view of about 200, so a scroll of 90
    // is well within range.
    area.setWidget(row);
    // Owned by the area as its parent, hence no variable and no delete.
    new core::DragScroll(&area);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    int clicks = 0;
    QObject::connect(first, &QPushButton::clicked, [&] { ++clicks; });
    // Press and release at one point, with no move between them, is what makes this a tap.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_EQ(clicks, 1);

    QWidget *viewport = area.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(150, 5));
    // Built by hand so that it carries the left button as held down, which marks the move as part
    // of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 5), viewport->mapToGlobal(QPointF(60, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // From x = 150 to x = 60 the pointer goes 90 to the left, and the row follows it one to one.
    EXPECT_EQ(area.horizontalScrollBar()->value(), 90);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(60, 5));
    // No button is held this time. If the drag were still on, 50 more pixels to the left would
    // take the bar to 140.
    QMouseEvent after(QEvent::MouseMove, QPointF(10, 5), viewport->mapToGlobal(QPointF(10, 5)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &after);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 90) << "released: moving no longer drags";
}

// A cut label ends in "…" and its tooltip holds the whole text; one that fits shows none.
TEST(ElidedLabel, ACutTextShowsWholeInTheTooltip) {
    ElidedLabel label;
    label.setText(QStringLiteral("Exporting the financial report fails every time"));
    label.resize(80, 24);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    EXPECT_TRUE(label.displayedText().endsWith(QChar(0x2026)));
    const auto hover = [&] {
        // Sent directly, so the test need not wait for the delay before a real tooltip appears.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&label, &help);
    };
    hover();
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), label.text());
    // Taken down before the text changes, so the long text's tip is not mistaken for one of the
    // short text.
    QToolTip::hideText();
    label.setText(QStringLiteral("Short"));
    hover();
    EXPECT_EQ(label.displayedText(), "Short");
    // Both parts are needed: the old tip may stay up for a moment after hideText(), and only a
    // visible tip with the short text is wrong.
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == "Short");
}
