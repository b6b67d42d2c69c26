// The two country fields: their own tables, the search rule, what the closed fields show and
// the picker sheet (search, empty result, marking, picking, reopening).
#include "core/widgets/country_dropdown.h"
#include "core/widgets/country_selector.h"

#include "app/backend/coro_test_util.h"
#include "widgets_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>

#include <gtest/gtest.h>

using namespace kelmar;

namespace {

// Table order is kept, so comparing the result with a list checks the order as well as the
// content.
QStringList names(const QList<CountryRow> &rows) {
    QStringList out;
    for (const CountryRow &row : rows)
        out << row.value(QStringLiteral("name"));
    return out;
}

// A set drops repeats, so its size equals the table's size only when no code occurs twice.
QSet<QString> codes(const QList<CountryRow> &rows) {
    QSet<QString> out;
    for (const CountryRow &row : rows)
        out << row.value(QStringLiteral("code"));
    return out;
}

// Gives the first row's name for the code, or a null string when no row has it.
QString nameOf(const QList<CountryRow> &rows, const QString &code) {
    for (const CountryRow &row : rows)
        if (row.value(QStringLiteral("code")) == code)
            return row.value(QStringLiteral("name"));
    return {};
}

// Expected flag text when a field has something to show but its code gives no flag.
const QString globe = QStringLiteral("\U0001F30D");

} // namespace

TEST(CountryTables, EachFieldHasItsOwnTableWithFlagsFromTheCodes) {
    const QList<CountryRow> &dropdown = CountryDropdown::countries();
    const QList<CountryRow> &selector = CountrySelector::countries();
    EXPECT_EQ(dropdown.size(), 193);
    EXPECT_EQ(selector.size(), 175);
    EXPECT_EQ(codes(dropdown).size(), 193) << "no code twice";
    EXPECT_EQ(codes(selector).size(), 175);

    const QStringList dropdownNames = names(dropdown);
    // QString's operator< compares UTF-16 code units and not by locale, so "sorted" here means
    // plain code order, in which an accented capital such as Å comes after Z.
    QStringList sorted = dropdownNames;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(dropdownNames, sorted) << "the dropdown's table is sorted by name";
    // Åland as the second row shows that the selector's table does not follow that plain order;
    // its own order is pinned by position instead.
    EXPECT_EQ(selector.at(1).value(QStringLiteral("name")), QStringLiteral("Åland Islands"));
    EXPECT_EQ(selector.at(35).value(QStringLiteral("code")), QStringLiteral("CV"))
        << "Cabo Verde comes before Cambodia in the selector's order";

    for (const QList<CountryRow> *table : {&dropdown, &selector}) {
        for (const CountryRow &row : *table) {
            const QString code = row.value(QStringLiteral("code"));
            ASSERT_EQ(code.size(), 2);
            // Each half of a flag lies outside the 16-bit range and takes two QChars, so the text
            // is turned into whole code points before counting: two per flag, one per letter of
            // the code.
            const QList<uint> flag = row.value(QStringLiteral("emoji")).toUcs4();
            ASSERT_EQ(flag.size(), 2) << code.toStdString();
            EXPECT_EQ(flag.at(0), 0x1F1E6u + (code.at(0).unicode() - 'A'));
            EXPECT_EQ(flag.at(1), 0x1F1E6u + (code.at(1).unicode() - 'A'));
        }
    }
    // Worked through for NG: N is 13 letters after A, and 0x1F1E6 + 13 = 0x1F1F3; G is 6 after A,
    // which gives 0x1F1EC.
    EXPECT_EQ(CountryDropdown::getFlagEmoji(QStringLiteral("NG")).toUcs4(),
              (QList<uint>{0x1F1F3, 0x1F1EC}));

    // The sizes fit together: 193 rows less these 28 leave 165 shared codes, and the selector's 10
    // own codes bring it to 175. A row added to or removed from one table has to be matched here
    // and in the counts above.
    const QSet<QString> onlyDropdown{"GD", "KI", "LI", "MH", "FM", "MC", "NR", "KP", "MK", "PW",
                                     "KN", "LC", "VC", "WS", "SM", "ST", "SC", "SB", "KR", "SR",
                                     "TW", "TJ", "TO", "TT", "TM", "TV", "VU", "VA"};
    const QSet<QString> onlySelector{"AX", "AS", "AI", "AQ", "AW", "BM", "BQ", "KY", "CI", "HK"};
    EXPECT_EQ(codes(dropdown) - codes(selector), onlyDropdown);
    EXPECT_EQ(codes(selector) - codes(dropdown), onlySelector);
    struct Names {
        const char *code, *dropdown, *selector;
    };
    for (const Names &n :
         {Names{"BN", "Brunei", "Brunei Darussalam"},
          Names{"CD", "Congo (Kinshasa)", "Congo, Democratic Republic of the"},
          Names{"CG", "Congo (Brazzaville)", "Congo"}, Names{"CV", "Cape Verde", "Cabo Verde"}}) {
        EXPECT_EQ(nameOf(dropdown, n.code), QString::fromUtf8(n.dropdown));
        EXPECT_EQ(nameOf(selector, n.code), QString::fromUtf8(n.selector));
    }
    // The four pairs above show that those names differ; this count over the shared codes shows
    // that no other name does. Each comparison adds 0 or 1.
    int differing = 0;
    for (const QString &code : codes(dropdown) & codes(selector))
        differing += nameOf(dropdown, code) != nameOf(selector, code);
    EXPECT_EQ(differing, 4);
}

namespace {

// One search text with the names each table should give, in table order.
struct SearchCase {
    const char *text;
    QStringList dropdown;
    QStringList selector;
};

class CountrySearch : public ::testing::TestWithParam<SearchCase> {};

} // namespace

TEST_P(CountrySearch, MatchesLowerCasedNamesInTableOrder) {
    // The dropdown's search runs on an instance, which remembers the rows it found, while the
    // selector's is static and only returns them.
    const SearchCase c = GetParam();
    CountryDropdown dropdown({}, {}, {}, Qt::black, Qt::gray, Qt::gray);
    EXPECT_EQ(names(dropdown.filterCountries(QString::fromUtf8(c.text))), c.dropdown);
    EXPECT_EQ(names(dropdown.currentResults()), c.dropdown) << "the dropdown keeps its results";
    EXPECT_EQ(names(CountrySelector::filterCountries(QString::fromUtf8(c.text))), c.selector);
}

// "gb" finds nothing because codes are not searched, and " india" finds nothing because the
// leading space is part of the text. "congo" shows the order coming from the table: the selector
// lists the longer name first. "ÅLAND" needs lower-casing beyond ASCII, and only the selector has
// that row.
INSTANTIATE_TEST_SUITE_P(
    Rules, CountrySearch,
    ::testing::Values(
        SearchCase{"land",
                   {"Finland", "Iceland", "Ireland", "Marshall Islands", "Netherlands",
                    "New Zealand", "Poland", "Solomon Islands", "Switzerland", "Thailand"},
                   {"Åland Islands", "Cayman Islands", "Finland", "Iceland", "Ireland",
                    "Netherlands", "New Zealand", "Poland", "Switzerland", "Thailand"}},
        SearchCase{"UNITED",
                   {"United Arab Emirates", "United Kingdom", "United States"},
                   {"United Arab Emirates", "United Kingdom", "United States"}},
        SearchCase{"gb", {}, {}}, SearchCase{" india", {}, {}},
        SearchCase{"congo",
                   {"Congo (Brazzaville)", "Congo (Kinshasa)"},
                   {"Congo, Democratic Republic of the", "Congo"}},
        SearchCase{"ÅLAND", {}, {"Åland Islands"}}, SearchCase{"d'iv", {}, {"Côte d'Ivoire"}}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::to_string(info.index); });

TEST(CountrySearchAll, AnEmptyTextGivesTheWholeTable) {
    CountryDropdown dropdown({}, {}, {}, Qt::black, Qt::gray, Qt::gray);
    // Leaves ten rows as the dropdown's current results, so the empty text has to go back to the
    // full table and not search within what was found before.
    dropdown.filterCountries(QStringLiteral("land"));
    EXPECT_EQ(dropdown.filterCountries(QString()), CountryDropdown::countries());
    EXPECT_EQ(CountrySelector::filterCountries(QString()), CountrySelector::countries());
}

namespace {

// The helpers find the widgets by object name at each call and keep no pointers, so they go on
// working when a sheet is closed and another is opened. Those that read the list use it without a
// null check, so a sheet must be open; the tests assert sheet() after the first click on a field.
class CountryFieldTest : public test::WidgetsFixture {
protected:
    QList<CountryRow> picks;
    // The callback appends each reported row to picks, so tests can check the number of reports as
    // well as their content. It captures the fixture and must not be called after the fixture is
    // gone.
    std::function<void(const CountryRow &)> record() {
        return [this](const CountryRow &row) {
            picks.append(row);
        };
    }
    QLabel *label(const char *name) const { return find<QLabel>(QString::fromLatin1(name)); }
    QListWidget *list() const { return find<QListWidget>(QStringLiteral("countryPickerList")); }
    QLineEdit *search() const { return find<QLineEdit>(QStringLiteral("countryPickerSearch")); }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
    // The mark is read from a boolean the rows carry under Qt::UserRole + 1, not from how they are
    // painted. All marked rows are returned, so a comparison with a single name also rules out a
    // second mark.
    QStringList marked() const {
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i)->data(Qt::UserRole + 1).toBool())
                out << list()->item(i)->text();
        return out;
    }
    void clickRow(const QString &name) {
        for (int i = 0; i < list()->count(); ++i) {
            if (list()->item(i)->text() != name)
                continue;
            // The row has to be scrolled into view first: visualItemRect() is in viewport
            // coordinates, and a click outside the visible area would not reach the row. Rows are
            // matched by their exact text.
            list()->scrollToItem(list()->item(i));
            const QRect r = list()->visualItemRect(list()->item(i));
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
            QApplication::processEvents();
            // Returning at once matters, since the click may close the sheet and the loop would
            // then read a list that is gone.
            return;
        }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
};

} // namespace

// The placeholder depends on the code being null, not merely empty. QString() gives "Select
// Country" with no flag text, while "" counts as a code that is not in the table and gives the
// globe with an empty name. "ng" ends the same way, because codes are matched with their case.
TEST_F(CountryFieldTest, SelectorShowsTheChosenCountryOrThePlaceholder) {
    struct Case {
        QString code;
        QString flag;
        QString name;
    };
    for (const Case &c :
         {Case{QStringLiteral("NG"), CountryDropdown::getFlagEmoji("NG"),
               QStringLiteral("Nigeria")},
          Case{QStringLiteral("ZZ"), globe, QString()}, Case{QStringLiteral(""), globe, QString()},
          Case{QStringLiteral("ng"), globe, QString()},
          Case{QString(), QString(), QStringLiteral("Select Country")}}) {
        auto *field = place(new CountrySelector(c.code, record(), Qt::gray, Qt::darkBlue));
        EXPECT_EQ(label("countrySelectorFlag")->text(), c.flag) << c.code.toStdString();
        EXPECT_EQ(label("countrySelectorName")->text(), c.name) << c.code.toStdString();
        EXPECT_EQ(label("countrySelectorFlag")->pixmap().isNull(), !c.code.isNull())
            << "a globe icon only without a code";
        EXPECT_EQ(field->height(), 52) << "the window is 1920 wide";
        // Removed before the next round, so that the lookup by name cannot find this field's
        // labels again.
        delete field;
    }
}

TEST_F(CountryFieldTest, SelectorIsTallerInANarrowWindow) {
    auto *field = place(new CountrySelector(QStringLiteral("GH"), record(), Qt::gray, Qt::black));
    // A window of 700 gives the tall field and one of 768 already the normal one, so 768 itself
    // belongs to the wide side. Events are processed after each resize so that the field has its
    // new height when it is read.
    navigator->resize(700, 900);
    QApplication::processEvents();
    EXPECT_EQ(field->height(), 56);
    navigator->resize(768, 900);
    QApplication::processEvents();
    EXPECT_EQ(field->height(), 52);
}

TEST_F(CountryFieldTest, SelectorBackgroundDefaultsToTheTheme) {
    CountrySelector light(QStringLiteral("GH"), {}, Qt::gray, Qt::black);
    EXPECT_EQ(light.effectiveBackground(), QColor(Qt::white));
    // The dark theme is applied only after the light field has been checked. The last field is
    // built under the dark theme too, which shows that a given colour wins over the theme's.
    core::AppTheme::darkTheme().apply();
    CountrySelector dark(QStringLiteral("GH"), {}, Qt::gray, Qt::black);
    EXPECT_EQ(dark.effectiveBackground(), QColor(0x12, 0x14, 0x17));
    CountrySelector given(QStringLiteral("GH"), {}, Qt::gray, Qt::black, QColor(Qt::red));
    EXPECT_EQ(given.effectiveBackground(), QColor(Qt::red));
}

TEST_F(CountryFieldTest, SelectorSheetSearchesMarksPicksAndStartsAfreshEachTime) {
    auto *field = place(new CountrySelector(QStringLiteral("FI"), record(), Qt::gray, Qt::black,
                                            QColor(), QStringLiteral("Bank account country")));
    click(field);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(label("countryPickerTitle")->text(), QStringLiteral("Select Country"));
    EXPECT_EQ(label("countryPickerNoteText")->text(), QStringLiteral("Bank account country"));
    EXPECT_EQ(search()->placeholderText(), QStringLiteral("Search countries..."));
    EXPECT_EQ(sheet()->height(), 756) << "70 % of the 1080-pixel window";
    EXPECT_EQ(list()->count(), 175);
    EXPECT_EQ(marked(), QStringList{QStringLiteral("Finland")});

    // The text is a valid code but part of no country name, so the list gives way to the empty
    // message.
    QTest::keyClicks(search(), QStringLiteral("gb"));
    EXPECT_TRUE(label("countryPickerEmpty")->isVisible());
    EXPECT_EQ(label("countryPickerEmpty")->text(), QStringLiteral("No countries found"));
    // Without clearing, the next keys would be added to the old text and search for "gbland".
    search()->clear();
    QTest::keyClicks(search(), QStringLiteral("land"));
    EXPECT_FALSE(label("countryPickerEmpty")->isVisible());
    EXPECT_EQ(listed().size(), 10);
    clickRow(QStringLiteral("Iceland"));

    ASSERT_EQ(picks.size(), 1);
    // The whole table row is reported, with code, name and flag, and not only the name that was
    // clicked.
    EXPECT_EQ(picks.first(), (CountryRow{{"code", "IS"},
                                         {"name", "Iceland"},
                                         {"emoji", CountryDropdown::getFlagEmoji("IS")}}));
    // The sheet does not have to vanish within the click itself, so the test waits for it;
    // otherwise the next click on the field could meet the old sheet.
    ASSERT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, 1000)) << "sheet closed";

    click(field);
    ASSERT_NE(sheet(), nullptr);
    // Neither "land" nor its ten rows carry over from the first opening.
    EXPECT_TRUE(search()->text().isEmpty());
    EXPECT_EQ(list()->count(), 175);
    clickRow(QStringLiteral("Finland"));
    ASSERT_EQ(picks.size(), 2) << "the marked row is reported again";
    EXPECT_EQ(picks.last().value("code"), QStringLiteral("FI"));
}

TEST_F(CountryFieldTest, SelectorWithAnUnknownCodeMarksNothingAndClosingReportsNothing) {
    auto *field = place(new CountrySelector(QStringLiteral("XX"), record(), Qt::gray, Qt::black));
    click(field);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_EQ(find(QStringLiteral("countryPickerNote")), nullptr) << "no note given";
    // The barrier is the sheet's way out without a choice, so picks must stay empty after the
    // sheet has gone.
    click(find(QStringLiteral("appBottomSheetBarrier")));
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, 1000));
    EXPECT_TRUE(picks.isEmpty());
}

// The name alone decides whether the field counts as filled: GH without a name still shows the
// placeholder and no flag, and Ghana without a code shows its name beside the globe. The last case
// pairs CG with the name the table gives to CD; the field shows both as given and does not correct
// one from the other.
TEST_F(CountryFieldTest, DropdownClosedFieldFollowsTheNameAndTheFlagFollowsTheCode) {
    struct Case {
        QString code;
        QString name;
        QString flag;
        bool caption;
        QString shown;
    };
    for (const Case &c :
         {Case{QString(), QString(), QString(), false, QStringLiteral("Select Country")},
          Case{QStringLiteral("GH"), QString(), QString(), false, QStringLiteral("Select Country")},
          Case{QString(), QStringLiteral("Ghana"), globe, true, QStringLiteral("Ghana")},
          Case{QStringLiteral("CG"), QStringLiteral("Congo (Kinshasa)"),
               CountryDropdown::getFlagEmoji("CG"), true, QStringLiteral("Congo (Kinshasa)")}}) {
        auto *field =
            place(new CountryDropdown(c.code, c.name, record(), Qt::black, Qt::gray, Qt::gray));
        EXPECT_EQ(label("countryDropdownFlag")->text(), c.flag) << c.name.toStdString();
        EXPECT_EQ(label("countryDropdownCaption")->isVisible(), c.caption);
        if (c.caption) {
            EXPECT_EQ(label("countryDropdownCaption")->text(), QStringLiteral("Country"));
        }
        EXPECT_EQ(label("countryDropdownName")->text(), c.shown);
        delete field;
    }
}

TEST_F(CountryFieldTest, DropdownMarksTheRowWithItsNameAndReportsThePickedRow) {
    auto *field =
        place(new CountryDropdown(QStringLiteral("CG"), QStringLiteral("Congo (Kinshasa)"),
                                  record(), Qt::black, Qt::gray, Qt::gray));
    click(field);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(list()->count(), 193);
    // The code CG belongs to the Brazzaville row, yet the Kinshasa row is marked, so the mark
    // follows the name and the code is not consulted.
    EXPECT_EQ(marked(), QStringList{QStringLiteral("Congo (Kinshasa)")});
    QTest::keyClicks(search(), QStringLiteral("congo"));
    EXPECT_EQ(listed(), (QStringList{"Congo (Brazzaville)", "Congo (Kinshasa)"}));
    // The open sheet and the field share one result: what is typed in the sheet also changes the
    // field's current rows.
    EXPECT_EQ(names(field->currentResults()), listed());
    clickRow(QStringLiteral("Congo (Brazzaville)"));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.first().value("code"), QStringLiteral("CG"));
    EXPECT_EQ(picks.first().value("name"), QStringLiteral("Congo (Brazzaville)"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }, 1000));

    // The callback here only records the pick, so the test hands the new selection to the field
    // itself, as the owner of the field would.
    field->setSelection(picks.first().value("code"), picks.first().value("name"));
    EXPECT_EQ(label("countryDropdownName")->text(), QStringLiteral("Congo (Brazzaville)"));
    click(field);
    EXPECT_TRUE(search()->text().isEmpty());
    // The earlier search had left two rows, so opening the sheet must reset the field's stored
    // results as well as the search box.
    EXPECT_EQ(field->currentResults().size(), 193) << "each opening starts with the whole table";
}

// In the light theme both panels are white; in the dark theme the two differ, so each kind of
// field is opened under each theme. The theme is applied before the field is built.
TEST_F(CountryFieldTest, EachSheetHasItsOwnPanelColourInEachTheme) {
    struct Case {
        bool dark;
        bool dropdown;
        QColor panel;
    };
    for (const Case &c :
         {Case{false, false, QColor(Qt::white)}, Case{false, true, QColor(Qt::white)},
          Case{true, false, QColor(0x12, 0x14, 0x17)},
          Case{true, true, QColor(0x1A, 0x1D, 0x22)}}) {
        (c.dark ? core::AppTheme::darkTheme() : core::AppTheme::lightTheme()).apply();
        // The cast gives both branches of the conditional a common type, since pointers to two
        // unrelated widget classes have none of their own.
        QWidget *field = c.dropdown ? static_cast<QWidget *>(new CountryDropdown(
                                          {}, {}, record(), Qt::white, Qt::gray, Qt::gray))
                                    : new CountrySelector({}, record(), Qt::gray, Qt::white);
        place(field);
        click(field);
        ASSERT_NE(sheet(), nullptr);
        auto *panel = sheet()->findChild<CountryPickerSheet *>();
        ASSERT_NE(panel, nullptr);
        QImage image(panel->size(), QImage::Format_ARGB32);
        // The image starts fully transparent and the panel is rendered without its window
        // background, so a pixel the panel does not paint keeps alpha 0. That is what makes the
        // corner check below meaningful.
        image.fill(Qt::transparent);
        panel->render(&image, {}, {}, QWidget::DrawChildren);
        // The sample is taken 4 pixels in from the left and bottom edges, away from the rounded
        // top corners. Only the colour is compared.
        EXPECT_EQ(QColor(image.pixel(4, panel->height() - 4)).rgb(), c.panel.rgb())
            << c.dark << c.dropdown;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded top corners";
        // The sheet is taken off before its field is deleted, so the next round's sheet() finds
        // the new one.
        navigator->pop();
        QApplication::processEvents();
        delete field;
    }
}
