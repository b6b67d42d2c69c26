// The broadcast card's text: cut at its line limit with an ellipsis and "...more", in full with
// "Show less", and without a button when it fits.
#include "features/super_admin/broadcasts/newsletter_expandable_text.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace kelmar::super_admin;

// Each case builds newline-joined text of a known line count, shows the widget and compares the
// button's visibility with the table. Where the text fits, the shown text must equal the input and
// the case ends there. The longer cases click twice, to full text and back to cut, so both
// directions of the toggle are covered.
TEST(NewsletterExpandableText, OffersMoreOnlyBeyondItsLimitAndTogglesBetweenCutAndFull) {
    const auto lines = [](int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << QStringLiteral("line %1").arg(i);
        return out.join(QLatin1Char('\n'));
    };
    struct Case {
        const char *name;
        int lines, limit;
        bool button;
    };
    const QList<Case> cases{{"three lines under an image's limit", 3, 4, false},
                            {"four lines at the limit", 4, 4, false},
                            {"long text under an image", 9, 4, true},
                            {"ten lines without an image", 10, 15, false},
                            {"twenty lines without an image", 20, 15, true}};
    for (const Case &c : cases) {
        NewsletterExpandableText text(lines(c.lines), c.limit);
        text.resize(400, 600);
        text.show();
        // isVisible() is true only once the parent widget is shown, so show() has to come first.
        EXPECT_EQ(text.toggle()->isVisible(), c.button) << c.name;
        if (!c.button) {
            EXPECT_EQ(text.shownText(), lines(c.lines)) << c.name;
            continue;
        }
        EXPECT_EQ(text.toggle()->text(), "...more") << c.name;
        // Newlines separate lines, so a cut to 4 lines holds 3 of them and a cut to 15 holds 14.
        EXPECT_EQ(text.shownText().count(QLatin1Char('\n')), c.limit - 1) << c.name;
        EXPECT_TRUE(text.shownText().endsWith(QStringLiteral("…"))) << c.name;
        text.toggle()->click();
        EXPECT_EQ(text.toggle()->text(), "Show less") << c.name;
        EXPECT_EQ(text.shownText(), lines(c.lines)) << c.name;
        text.toggle()->click();
        EXPECT_FALSE(text.isExpanded()) << c.name;
    }
}
