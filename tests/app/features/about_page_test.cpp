// The about page: its light look in the dark theme, the 800 breakpoint, the pinned header that
// collapses, and both controls closing it.
#include "auth_page_fixture.h"

#include "features/about/about_page.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace kelmar;
using namespace kelmar::authtest;

namespace {

// Opens the about page with the fixture, resizes or scrolls it, and reads the outcome from the
// page's own getters and from widgets found by name. The layout changes between 799 and 800 wide.
// Scrolling changes the header's height, so events are processed after each scroll before the
// height is read.
class AboutPageTest : public AuthPageFixture {};

TEST_F(AboutPageTest, BreakpointAt800) {
    auto *page = open(new AboutPage);
    resize(799);
    EXPECT_EQ(page->statColumns(), 2);
    EXPECT_EQ(page->principleColumns(), 1);
    EXPECT_GT(find(QStringLiteral("principleCard"))->width(), 280);
    resize(800);
    EXPECT_EQ(page->statColumns(), 4);
    EXPECT_GT(page->principleColumns(), 1);
    // At 800 the card is exactly 280 wide; at 799 the single column stretches it past that.
    EXPECT_EQ(find(QStringLiteral("principleCard"))->width(), 280);
    EXPECT_EQ(find(QStringLiteral("trustCard"))->width(), 260);
}

TEST_F(AboutPageTest, LightInTheDarkThemeAndTheHeaderCollapses) {
    // Applied before the page is built, so the light colour must come from the page itself.
    core::AppTheme::darkTheme().apply();
    auto *page = open(new AboutPage);
    EXPECT_EQ(page->palette().color(QPalette::Window), QColor(0xF4, 0xED, 0xFF));
    EXPECT_EQ(page->headerHeight(), AboutPage::expandedHeaderHeight);
    auto *bar = find<QScrollArea>(QStringLiteral("aboutScroll"))->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_EQ(page->headerHeight(), AboutPage::collapsedHeaderHeight);
    resize(700);
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(page->headerHeight(), AboutPage::narrowExpandedHeaderHeight);
}

TEST_F(AboutPageTest, BothControlsCloseIt) {
    for (const QString &control :
         {QStringLiteral("aboutBackButton"), QStringLiteral("getStartedButton")}) {
        // A plain widget is opened first, so that closing the page has something to return to.
        auto *below = open(new QWidget);
        open(new AboutPage);
        press(control);
        EXPECT_EQ(top(), below) << control.toStdString();
    }
}

} // namespace
