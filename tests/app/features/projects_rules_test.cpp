// The projects' shared rules as tables: catalogue fallbacks, the two currency symbol lookups,
// the count, money and budget texts, the three date forms on a fixed "now", picture names and
// limits, and how the forms read their budget and completion fields.
#include "features/projects/models/project_rules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kelmar::documents;
namespace rules = kelmar::documents::project_rules;

TEST(ProjectRules, CataloguesFallBackToOtherAndOngoing) {
    EXPECT_EQ(rules::projectTypes().size(), 11);
    // The order of the catalogue is checked too, not only its size.
    EXPECT_EQ(rules::projectTypes().first().value, "community_garden");
    EXPECT_EQ(rules::projectStatuses().size(), 5);
    // The lookup is exact: "Community_Garden" differs from a known value only in case and still
    // falls back, as does an empty string.
    for (const char *unknown : {"space_program", "", "Community_Garden"}) {
        EXPECT_EQ(rules::projectType(unknown).label, "Other") << unknown;
        // The fallback is a whole catalogue entry, so colour and icon must match the label.
        EXPECT_EQ(rules::projectType(unknown).color, QColor::fromRgba(0xFFC4A1FF));
        EXPECT_EQ(rules::projectStatus(unknown).label, "Ongoing") << unknown;
        EXPECT_EQ(rules::projectStatus(unknown).icon, "play_circle");
    }
    EXPECT_EQ(rules::projectType("arts_culture").label, "Arts & Culture");
    EXPECT_EQ(rules::projectStatus("on_hold").color, QColor::fromRgba(0xFFF59E0B));
    // The gallery's own texts: missing counts as "ongoing", unknown values read "Ongoing".
    const std::pair<QJsonValue, const char *> texts[] = {
        {QJsonValue(), "In Progress"},        {QJsonValue("ongoing"), "In Progress"},
        {QJsonValue("planning"), "Planning"}, {QJsonValue("cancelled"), "Cancelled"},
        {QJsonValue("paused"), "Ongoing"},
    };
    // The same word differs by lookup: "ongoing" reads "In Progress" here, while the catalogue's
    // label "Ongoing" is what unknown values get.
    for (const auto &[status, text] : texts)
        EXPECT_EQ(rules::statusText(status).toStdString(), text);
    EXPECT_EQ(rules::statusColor(QJsonValue("paused")), QColor::fromRgba(0xFF10B981));
    // A type without a colour of its own shares the one of "other".
    EXPECT_EQ(rules::carouselTypeColor("other"), QColor::fromRgba(0xFF7C3AED));
    EXPECT_EQ(rules::carouselTypeColor("unknown"), QColor::fromRgba(0xFF7C3AED));
    // The heart is two code units, the sign and a variation selector. Without the selector the
    // strings would not be equal.
    EXPECT_EQ(rules::typeEmoji("health_awareness"), QString::fromUtf16(u"\u2764\uFE0F"));
    EXPECT_EQ(rules::typeEmoji("nothing"), QString::fromUtf8("\U0001F4C1"));
}

TEST(ProjectRules, CurrencySymbolsExactAndNormalised) {
    struct Case {
        QString code;
        QString exact;
        QString normalised;
    };
    // The exact lookup returns any code it does not know untouched. The normalised one trims and
    // ignores case, and takes blank input as dollars. When it finds no symbol it gives back the
    // trimmed code in its own case: " xof " becomes "xof", not "XOF".
    const Case cases[] = {
        {"USD", "$", "$"},
        {"usd", "usd", "$"},
        {"", "", "$"},
        {"   ", "   ", "$"},
        {" ngn", " ngn", QString::fromUtf8("₦")},
        {"XOF", "XOF", "XOF"},
        {" xof ", " xof ", "xof"},
        {"CHF", "CHF", "CHF"},
        {"AED", QString::fromUtf16(u"\u062F\u002E\u0625"), QString::fromUtf16(u"\u062F.\u0625")},
        {"SAR", QString(QChar(0xFDFC)), QString(QChar(0xFDFC))},
        {"EUR", QString::fromUtf8("€"), QString::fromUtf8("€")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rules::currencySymbolExact(c.code), c.exact) << c.code.toStdString();
        EXPECT_EQ(rules::currencySymbolNormalised(c.code), c.normalised) << c.code.toStdString();
    }
    // Two Arabic letters with a plain dot between them, counted in UTF-16 units.
    EXPECT_EQ(rules::currencySymbolExact("AED").size(), 3);
}

TEST(ProjectRules, NumberMoneyAndBudgetTexts) {
    // The unit is chosen before rounding: 999999 is below a million, so it is divided by 1000 and
    // 999.999 rounds to "1000.0K". Negative numbers stay below the first threshold and are written
    // out in full.
    const std::pair<qint64, const char *> numbers[] = {
        {0, "0"},          {999, "999"}, {1000, "1.0K"},   {999999, "1000.0K"},
        {1500000, "1.5M"}, {-5, "-5"},   {-2000, "-2000"},
    };
    for (const auto &[n, text] : numbers)
        EXPECT_EQ(rules::formatNumber(n).toStdString(), text) << n;

    EXPECT_EQ(rules::formatMoney(1234567.5, "EUR"), QString::fromUtf8("€1,234,567.50"));
    // Amounts may arrive as strings. The lower case code still gives "$", so this text uses the
    // normalised lookup; a string that is no number counts as 0.
    EXPECT_EQ(rules::formatMoney(QJsonValue("950"), "usd"), "$950.00");
    EXPECT_EQ(rules::formatMoney(QJsonValue("abc"), ""), "$0.00");
    EXPECT_EQ(rules::formatMoney(100, "XOF"), "XOF100.00");

    // Below 1000 the amount is rounded to a whole number after the unit is chosen, so 999.6 gives
    // "$1000" and not "$1.0K". A null amount gives an empty text, unlike the zero formatMoney
    // shows for input it cannot read.
    const std::pair<QJsonValue, const char *> budgets[] = {
        {950, "$950"},      {1500, "$1.5K"},      {1000, "$1.0K"},
        {2000000, "$2.0M"}, {999960, "$1000.0K"}, {QJsonValue("1500"), "$1.5K"},
        {QJsonValue(), ""}, {999.6, "$1000"},
    };
    for (const auto &[amount, text] : budgets)
        EXPECT_EQ(rules::formatBudget(amount, "USD").toStdString(), text);
}

TEST(ProjectRules, DateFormsOnAFixedClock) {
    // Passing the clock in keeps the limits between the forms exact; with the real time, a case
    // such as 60 seconds could tip over while the test runs.
    const QDateTime now(QDate(2025, 3, 20), QTime(12, 0), Qt::LocalTime);
    const auto ago = [&](qint64 seconds) {
        return now.addSecs(-seconds).toString(Qt::ISODate);
    };
    // Units are cut off, not rounded: 6 days and 23 hours still read "6 days ago", and exactly 7
    // days switch to the date. A time two minutes ahead also reads as a date, and text that is no
    // date gives an empty string.
    const std::pair<QString, const char *> detail[] = {
        {ago(30), "Just now"},
        {ago(60), "1 minute ago"},
        {ago(59 * 60), "59 minutes ago"},
        {ago(3600), "1 hour ago"},
        {ago(86400), "1 day ago"},
        {ago(6 * 86400 + 23 * 3600), "6 days ago"},
        {ago(7 * 86400), "13 Mar 2025"},
        {QStringLiteral("2025-03-05"), "5 Mar 2025"},
        // Days still to come read as a date, not "Just now".
        {QStringLiteral("2025-04-01"), "1 Apr 2025"},
        {ago(-120), "20 Mar 2025"},
        {QStringLiteral("soon"), ""},
        {QString(), ""},
    };
    for (const auto &[text, expected] : detail)
        EXPECT_EQ(rules::formatDetailDate(text, now).toStdString(), expected) << text.toStdString();
    // The carousel pads day and month with zeros, while the tile form below writes the day without
    // padding.
    EXPECT_EQ(rules::formatCarouselDate("2025-03-05"), "05/03/2025");
    EXPECT_EQ(rules::formatCarouselDate("later"), "");
    EXPECT_EQ(rules::formatTileDate(QDate(2025, 3, 5)), "5 Mar 2025");
}

TEST(ProjectRules, PictureNamesAndLimits) {
    EXPECT_EQ(rules::extension("Photo.JPEG"), "jpeg");
    // A name without a dot is its own extension, which is why the gallery path below ends in
    // "17-2.scan". Otherwise the text after the last dot counts, in lower case.
    EXPECT_EQ(rules::extension("scan"), "scan");
    EXPECT_EQ(rules::extension("my.holiday.PNG"), "png");
    EXPECT_EQ(rules::coverPath("a1", 1700000000123, "Photo.JPEG"),
              "projects/a1/cover/1700000000123.jpeg");
    EXPECT_EQ(rules::galleryPath("a1", 17, 2, "scan"), "projects/a1/gallery/17-2.scan");
    // Both kinds of separator are cut, whichever platform the test runs on.
    EXPECT_EQ(rules::pickedName("C:\\Users\\me\\beds.png"), "beds.png");
    EXPECT_EQ(rules::pickedName("/home/me/beds.png"), "beds.png");
    // The limit is inclusive: 5 * 1024 * 1024 = 5242880 bytes pass and one more does not.
    EXPECT_TRUE(rules::pictureSizeAccepted(5242880));
    EXPECT_FALSE(rules::pictureSizeAccepted(5242881));
    const std::pair<qint64, const char *> sizes[] = {
        {1023, "1023 B"}, {1024, "1.0 KB"}, {1048576, "1.0 MB"}, {5242880, "5.0 MB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(rules::formatSize(bytes).toStdString(), text);
}

TEST(ProjectRules, FormFieldsParseAsTheFormsStoreThem) {
    // A thousands separator makes the text unreadable as a number; it is not stripped, so no
    // budget comes back.
    EXPECT_FALSE(rules::parseBudget("1,000"));
    EXPECT_FALSE(rules::parseBudget(""));
    EXPECT_FALSE(rules::parseBudget("abc"));
    // Parsing checks no range: negative, NaN and infinite values all come through, and callers
    // that need a limit must apply it themselves.
    EXPECT_EQ(*rules::parseBudget("-50"), -50);
    EXPECT_EQ(*rules::parseBudget(" 2500.75 "), 2500.75);
    EXPECT_TRUE(std::isnan(*rules::parseBudget("NaN")));
    EXPECT_TRUE(std::isinf(*rules::parseBudget("Infinity")));
    // Only whole numbers count, so "50.5" gives 0 and not 50. Values outside 0..100 are returned
    // as they are, not clamped.
    const std::pair<const char *, int> completions[] = {
        {"50.5", 0}, {"", 0}, {"150", 150}, {"-5", -5}, {" 40 ", 40}};
    for (const auto &[text, value] : completions)
        EXPECT_EQ(rules::parseCompletion(text), value) << text;
    // The edit form leaves a budget of 0 or less and a completion outside 0..100 unchanged.
    EXPECT_FALSE(rules::editedBudget("0"));
    EXPECT_FALSE(rules::editedBudget("-3"));
    // Infinity is greater than 0, so a sign check alone would let it through.
    EXPECT_FALSE(rules::editedBudget("Infinity"));
    EXPECT_EQ(*rules::editedBudget("12.5"), 12.5);
    EXPECT_FALSE(rules::editedCompletion("101"));
    EXPECT_FALSE(rules::editedCompletion("-1"));
    // An accepted 0 is a value to write, distinct from the empty result that leaves the column
    // alone, so callers must test for presence and not for zero.
    EXPECT_EQ(*rules::editedCompletion("0"), 0);
    EXPECT_EQ(*rules::editedCompletion("100"), 100);
    EXPECT_EQ(rules::dateColumn(QDate(2026, 1, 9)).toString(), "2026-01-09");
    // No date becomes a null for the column, not an empty string.
    EXPECT_TRUE(rules::dateColumn(std::nullopt).isNull());
}
