// The time-zone field: the option list, `normalizedValue`, the closed field's fallback and the
// sheet's rows, marking and results.
#include "core/widgets/elided_label.h"
#include "core/widgets/timezone_bottom_sheet_field.h"

#include "app/backend/coro_test_util.h"
#include "widgets_fixture.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kelmar;

namespace {

// Drives the time-zone field on three levels: its static option functions, the closed field, and
// the sheet that a click opens. The fixture gathers the ids the field reports in `changes` and
// finds the sheet's rows by object name, telling them apart by their `optionId` property. A test
// opens the sheet first, then looks up a row or button and clicks it, then waits, since a report
// or the closing may come after the click returns. Picking reports an id and leaves `value()`
// alone.
struct NormalizeCase {
    QString value;
    QString expected;
};

class TimezoneNormalize : public ::testing::TestWithParam<NormalizeCase> {};

} // namespace

// The match is exact, so a difference in case (`asia/tokyo`) or a leading space is enough to get
// `Africa/Lagos`. `Europe/Berlin` is a real zone but no option, and ends there too.
TEST_P(TimezoneNormalize, KeepsOnlyExactOptionIds) {
    const NormalizeCase c = GetParam();
    EXPECT_EQ(TimezoneBottomSheetField::normalizedValue(c.value), c.expected);
}

// Cases are named by index because the ids hold a slash, which GoogleTest does not accept in a
// test name.
INSTANTIATE_TEST_SUITE_P(
    Values, TimezoneNormalize,
    ::testing::Values(NormalizeCase{"Asia/Tokyo", "Asia/Tokyo"}, NormalizeCase{"UTC", "UTC"},
                      NormalizeCase{"Africa/Johannesburg", "Africa/Johannesburg"},
                      NormalizeCase{"asia/tokyo", "Africa/Lagos"},
                      NormalizeCase{"Europe/Berlin", "Africa/Lagos"},
                      NormalizeCase{" Asia/Tokyo", "Africa/Lagos"},
                      NormalizeCase{"", "Africa/Lagos"}, NormalizeCase{QString(), "Africa/Lagos"}),
    [](const ::testing::TestParamInfo<NormalizeCase> &info) { return std::to_string(info.index); });

TEST(TimezoneOptions, SixteenZonesInOrderWithTheirStandardOffsets) {
    const QList<TimezoneOption> &all = TimezoneBottomSheetField::options();
    // Fatal, because the `at()` calls further down need at least fifteen entries.
    ASSERT_EQ(all.size(), 16);
    QStringList ids;
    for (const TimezoneOption &o : all)
        ids << o.id;
    EXPECT_EQ(ids, (QStringList{"UTC", "America/New_York", "America/Chicago", "America/Denver",
                                "America/Los_Angeles", "Europe/London", "Europe/Paris",
                                "Europe/Moscow", "Asia/Dubai", "Asia/Kolkata", "Asia/Shanghai",
                                "Asia/Tokyo", "Australia/Sydney", "Pacific/Auckland",
                                "Africa/Lagos", "Africa/Johannesburg"}));
    EXPECT_EQ(all.at(14), (TimezoneOption{"Africa/Lagos", "West Africa Time (WAT)", "+01:00"}));
    EXPECT_EQ(all.at(9).utcOffset, QStringLiteral("+05:30"));
    EXPECT_EQ(all.at(4).label, QStringLiteral("Pacific Time (PT)"));
    // Unlike `normalizedValue`, the lookup does not fall back: an unlisted id gives no option.
    EXPECT_FALSE(TimezoneBottomSheetField::optionForValue(QStringLiteral("Europe/Berlin")));
}

namespace {

class TimezoneFieldTest : public test::WidgetsFixture {
protected:
    QStringList changes;
    TimezoneBottomSheetField *makeField(const QString &value) {
        return place(new TimezoneBottomSheetField(
            value, [this](const QString &id) { changes << id; }, QStringLiteral("Timezone"),
            QStringLiteral("Select timezone"),
            QStringLiteral("Choose timezone for this meeting schedule"), true));
    }
    // Searched anew on each call and empty while no sheet is open; pointers from an earlier sheet
    // must not be kept across a close.
    QList<QWidget *> rows() const {
        QList<QWidget *> out;
        if (QWidget *s = sheet())
            out = s->findChildren<QWidget *>(QStringLiteral("timezoneOption"));
        return out;
    }
    // Null when no sheet is open or no row carries the id, so open the sheet before asking.
    QWidget *row(const QString &id) const {
        for (QWidget *r : rows())
            if (r->property("optionId").toString() == id)
                return r;
        return nullptr;
    }
    static QString text(QWidget *parent, const char *name) {
        auto *label = parent->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
};

} // namespace

TEST_F(TimezoneFieldTest, ClosedFieldShowsTheCurrentZoneOrTheFallback) {
    struct Case {
        QString value;
        QString label;
    };
    for (const Case &c :
         {Case{"Asia/Kolkata", "Indian Standard Time (IST)"},
          Case{"Europe/Berlin", "West Africa Time (WAT)"}, Case{"", "West Africa Time (WAT)"}}) {
        auto *field = makeField(c.value);
        EXPECT_EQ(text(field, "timezoneFieldCaption"), QStringLiteral("Timezone"));
        EXPECT_EQ(text(field, "timezoneFieldLabel"), c.label) << c.value.toStdString();
        // `Europe/Berlin` is shown as West Africa Time, yet `value()` still returns
        // `Europe/Berlin`.
        EXPECT_EQ(field->value(), c.value) << "the field never rewrites its value";
        delete field;
    }
}

TEST_F(TimezoneFieldTest, SheetListsEveryZoneWithBadgeAndDetailAndMarksTheCurrentOne) {
    click(makeField(QStringLiteral("Asia/Kolkata")));
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(text(sheet(), "timezoneSheetTitle"), QStringLiteral("Select timezone"));
    EXPECT_EQ(text(sheet(), "timezoneSheetSubtitle"),
              QStringLiteral("Choose timezone for this meeting schedule"));
    ASSERT_EQ(rows().size(), 16);
    QStringList order;
    for (QWidget *r : rows())
        order << r->property("optionId").toString();
    QStringList expected;
    for (const TimezoneOption &o : TimezoneBottomSheetField::options())
        expected << o.id;
    EXPECT_EQ(order, expected);

    struct Row {
        const char *id, *badge, *detail;
    };
    // The badge is the offset's sign and hours, so `+05:30` becomes `+05`; the detail line keeps
    // the minutes.
    for (const Row &r : {Row{"Asia/Kolkata", "+05", "Asia/Kolkata • GMT+05:30"},
                         Row{"America/Los_Angeles", "-08", "America/Los_Angeles • GMT-08:00"},
                         Row{"UTC", "+00", "UTC • GMT+00:00"}}) {
        QWidget *w = row(QString::fromUtf8(r.id));
        ASSERT_NE(w, nullptr) << r.id;
        EXPECT_EQ(text(w, "timezoneOptionBadge"), QString::fromUtf8(r.badge));
        EXPECT_EQ(text(w, "timezoneOptionDetail"), QString::fromUtf8(r.detail));
    }
    QStringList marked;
    for (QWidget *r : rows())
        if (r->property("marked").toBool())
            marked << r->property("optionId").toString();
    EXPECT_EQ(marked, QStringList{QStringLiteral("Asia/Kolkata")});
    EXPECT_NE(row(QStringLiteral("Asia/Kolkata"))->findChild<QLabel *>("timezoneOptionCheck"),
              nullptr);
    // An unmarked row has no check label at all, not a hidden one, since `findChild` finds hidden
    // widgets too.
    EXPECT_EQ(row(QStringLiteral("UTC"))->findChild<QLabel *>("timezoneOptionCheck"), nullptr);
    EXPECT_EQ(row(QStringLiteral("Asia/Kolkata"))
                  ->findChild<QLabel *>("timezoneOptionLabel")
                  ->font()
                  .weight(),
              QFont::DemiBold);
}

TEST_F(TimezoneFieldTest, AnUnlistedValueMarksNoRow) {
    click(makeField(QStringLiteral("Europe/Berlin")));
    // Without the count the loop would pass on an empty list. The closed field shows the fallback
    // for this value, but the sheet marks no row for it, `Africa/Lagos` included.
    ASSERT_EQ(rows().size(), 16);
    for (QWidget *r : rows())
        EXPECT_FALSE(r->property("marked").toBool())
            << r->property("optionId").toString().toStdString();
}

TEST_F(TimezoneFieldTest, PickingReportsTheIdEvenWhenItIsTheCurrentOne) {
    auto *field = makeField(QStringLiteral("Asia/Tokyo"));
    click(field);
    click(row(QStringLiteral("Asia/Tokyo")));
    ASSERT_TRUE(test::waitUntil([&] { return !changes.isEmpty(); }, 1000));
    EXPECT_EQ(changes, QStringList{QStringLiteral("Asia/Tokyo")});
    // The first sheet has to be gone before the field is clicked again, or `row()` could find a
    // row of the old one.
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, 1000));

    click(field);
    click(row(QStringLiteral("Africa/Johannesburg")));
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 2; }, 1000));
    EXPECT_EQ(changes.last(), QStringLiteral("Africa/Johannesburg"));
    EXPECT_EQ(field->value(), QStringLiteral("Asia/Tokyo")) << "the caller decides the value";
}

TEST_F(TimezoneFieldTest, ClosingWithoutAPickReportsNothing) {
    auto *field = makeField(QStringLiteral("UTC"));
    click(field);
    click(sheet()->findChild<QToolButton *>(QStringLiteral("timezoneSheetClose")));
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, 1000));
    click(field);
    click(find(QStringLiteral("appBottomSheetBarrier")));
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, 1000));
    // Gives a late report time to arrive; checking straight after the close could miss it.
    QTest::qWait(20);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(TimezoneFieldTest, ShowSheetCompletesWithThePickedOptionOrNone) {
    auto *field = makeField(QStringLiteral("UTC"));
    auto picking = field->showSheet();
    // The row is clicked before the task is awaited, so `showSheet()` must have the sheet open by
    // the time it returns.
    click(row(QStringLiteral("Pacific/Auckland")));
    const std::optional<TimezoneOption> picked = test::await(std::move(picking));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->label, QStringLiteral("New Zealand Time (NZT)"));

    auto closing = field->showSheet();
    // Popping the sheet off the navigator ends it without a pick, and the task still completes,
    // with an empty optional.
    navigator->pop();
    EXPECT_FALSE(test::await(std::move(closing)).has_value());
    EXPECT_TRUE(changes.isEmpty()) << "showSheet alone calls no callback";
}

TEST_F(TimezoneFieldTest, ALongLabelIsCutWithAnEllipsisOnOneLine) {
    auto *field = makeField(QStringLiteral("Africa/Johannesburg"));
    field->setFixedWidth(220);
    // The label gets its new width when the layout runs; until then `displayedText()` may be that
    // of the old width.
    QApplication::processEvents();
    auto *label = field->findChild<ElidedLabel *>(QStringLiteral("timezoneFieldLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("South African Standard Time (SAST)"));
    EXPECT_TRUE(label->displayedText().endsWith(QChar(0x2026)))
        << label->displayedText().toStdString();
    EXPECT_LT(label->displayedText().size(), label->text().size());

    QImage image(label->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label->render(&image);
    // One pixel darker than 100 on the 0 to 255 grey scale is enough, and both loops stop at it.
    // On the white fill, text that is missing or drawn in a pale colour leaves this false.
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y)
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 100;
    EXPECT_TRUE(ink) << "drawn in the theme's text colour";
}
