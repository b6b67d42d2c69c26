// The profile page's derived texts and form rules, without a backend: initials, role labels,
// dates, the password and verification checks in their order, the app bar's cross-fade, the
// deletion word, the hand-over's candidates and the selection sheet's search.
#include "features/profile/widgets/account_info_card.h"
#include "features/profile/widgets/member_selection_sheet.h"
#include "features/profile/widgets/profile_header.h"
#include "features/profile/widgets/profile_texts.h"

#include <QJsonArray>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kelmar::profile;

namespace {

// Names and email are taken as QJsonValue so that a row can carry a JSON null in them. A
// default-constructed QJsonValue is null, and its key stays in the object, unlike a row that lacks
// the key.
QJsonObject member(const QString &id, const QJsonValue &first, const QJsonValue &last,
                   const QJsonValue &email, const QString &role = QStringLiteral("member")) {
    return {{"id", id},
            {"first_name", first},
            {"last_name", last},
            {"email", email},
            {"role_slug", role}};
}

} // namespace

TEST(ProfileTexts, InitialsRoleLabelsAndDates) {
    // Only the first two words count, so "ada bea cole" gives AB. The doubled space in "Ada
    // Okafor" must not yield an empty middle word, and a name of blanks falls back to U just as
    // the empty one does.
    const QList<std::pair<QString, QString>> initials{
        {"", "U"},
        {"ada", "A"},
        {"Ada Okafor", "AO"},
        {"ada bea cole", "AB"},
        {"Ada  Okafor", "AO"},
        {" ", "U"},
    };
    for (const auto &[name, expected] : initials)
        EXPECT_EQ(initialsFor(name), expected) << name.toStdString();

    // A null and an empty slug both read as Member. The administrator role is recognised as a slug
    // and spelled out; other slugs only get their first letter raised, so the underscore in
    // "vice_president" stays.
    const QList<std::pair<QJsonValue, QString>> roles{
        {QJsonValue(), "Member"},
        {"", "Member"},
        {"assoc_admin", "Association Administrator"},
        {"association administrator", "Association Administrator"},
        {"treasurer", "Treasurer"},
        {"vice_president", "Vice_president"},
    };
    for (const auto &[slug, expected] : roles)
        EXPECT_EQ(roleLabel(slug), expected) << slug.toString().toStdString();

    // The created_at instant is 04:30 UTC on the 16th, so the expected day differs from the 15th
    // written in the string. The id is cut to its first eight characters.
    const QJsonObject row{{"first_name", "Mei"},
                          {"last_name", "Chen"},
                          {"date_of_birth", "1990-03-07"},
                          {"created_at", "2024-01-15T23:30:00-05:00"},
                          {"city", "Oslo"},
                          {"phone", ""},
                          {"id", "0123456789abcdef"},
                          {"role_slug", "assoc_admin"}};
    const QList<QString> values = AccountInfoCard::valuesFor(row, QStringLiteral("Harbourview"));
    EXPECT_EQ(values, (QList<QString>{"Mei Chen", "", "", "07/03/1990", "Oslo", "Harbourview",
                                      "Association Administrator", "01234567", "16/01/2024"}));
    // A missing phone reads "Not set", while the empty phone string in the row above stays blank:
    // absence and emptiness are told apart here.
    const QList<QString> empty = AccountInfoCard::valuesFor({}, std::nullopt);
    EXPECT_EQ(empty, (QList<QString>{"Not set", "", "Not set", "Not set", "Not set", "Not assigned",
                                     "Member", "N/A", "Unknown"}));
    // Dates that do not parse give the same texts as missing ones, and the country fills the place
    // of a city that is not there.
    const QJsonObject odd{
        {"date_of_birth", "not a date"}, {"created_at", "yesterday"}, {"country", "Norway"}};
    const QList<QString> oddValues = AccountInfoCard::valuesFor(odd, std::nullopt);
    EXPECT_EQ(oddValues[3], "Not set");
    EXPECT_EQ(oddValues[4], "Norway");
    EXPECT_EQ(oddValues[8], "Unknown");
    EXPECT_EQ(formatDate(QDate(1985, 7, 9)), "09/07/1985");
}

TEST(ProfileTexts, PasswordRulesInTheirOrder) {
    struct Case {
        QString current, next, confirmation;
        // Otherwise the position of the input at fault: 0 for current, 1 for next, 2 for
        // confirmation.
        int field; // -1: passes
        QString message;
    };
    // Several rows break more than one rule to pin which is reported. With "old", "" and "x" the
    // new password is both empty and unequal to its confirmation, and the empty one wins. Eight
    // blanks pass, so passwords are not trimmed before they are measured.
    const QList<Case> cases{
        {"", "", "", 0, "Current password is required"},
        {"old", "", "x", 1, "New password is required"},
        {"old", "1234567", "1234567", 1, "Password must be at least 8 characters"},
        {"old", "12345678", "1234567", 2, "Passwords do not match"},
        {"old", "12345678", "12345678", -1, {}},
        {"old", "        ", "        ", -1, {}},
    };
    for (const Case &c : cases) {
        const std::optional<FieldError> e = checkPasswordChange(c.current, c.next, c.confirmation);
        if (c.field < 0) {
            EXPECT_FALSE(e.has_value()) << c.next.toStdString();
            continue;
        }
        // Must be an ASSERT, since the next lines dereference the optional; a failure here ends
        // the test and skips the remaining cases.
        ASSERT_TRUE(e.has_value()) << c.next.toStdString();
        EXPECT_EQ(e->field, c.field);
        EXPECT_EQ(e->message, c.message);
    }
}

TEST(ProfileTexts, VerificationRulesInTheirOrder) {
    const std::optional<QString> none;
    const std::optional<QString> code = QStringLiteral("NO");
    const std::optional<QString> name = QStringLiteral("Norway");
    const std::optional<QDate> born = QDate(1985, 7, 9);
    EXPECT_EQ(checkVerification(none, none, "", none, std::nullopt), "Please select your country");
    // A country code without its name still counts as no country, even with every later answer
    // filled in.
    EXPECT_EQ(checkVerification(code, none, "Oslo", QString("male"), born),
              "Please select your country");
    // Three blanks count as an empty city, and the city is reported ahead of the missing gender
    // and date.
    EXPECT_EQ(checkVerification(code, name, "   ", none, std::nullopt), "Please enter your city");
    EXPECT_EQ(checkVerification(code, name, "Oslo", none, std::nullopt),
              "Please select your gender");
    // An engaged optional holding an empty string passes the gender check, where nullopt fails it,
    // so the message moves on to the date.
    EXPECT_EQ(checkVerification(code, name, "Oslo", QString(""), std::nullopt),
              "Please select your date of birth");
    EXPECT_FALSE(checkVerification(code, name, "Oslo", QString(""), born).has_value())
        << "\"Prefer not to say\" is a choice of its own";
}

TEST(ProfileTexts, TheAppBarCrossFadesBetweenSeventyAndOneHundredTwenty) {
    // Both shifts span 12: at 95 the title has moved 12 * 0.875 = 10.5 and the identity still has
    // 12 * 0.125 = 1.5 to go. Offsets 0 and 200 show that the values hold still outside the range.
    struct Case {
        double offset, title, titleShift, identity, identityShift;
    };
    // e = 1 - (1 - t)^3 with t = (d - 70) / 50; at 95, t = 0.5 and e = 0.875.
    const QList<Case> cases{
        {0, 1.0, 0.0, 0.0, 12.0},   {70, 1.0, 0.0, 0.0, 12.0},  {95, 0.0, 10.5, 0.875, 1.5},
        {120, 0.0, 12.0, 1.0, 0.0}, {200, 0.0, 12.0, 1.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        const AppBarFade f = appBarFade(c.offset);
        EXPECT_NEAR(f.titleOpacity, c.title, 1e-9);
        EXPECT_NEAR(f.titleShift, c.titleShift, 1e-9);
        EXPECT_NEAR(f.identityOpacity, c.identity, 1e-9);
        EXPECT_NEAR(f.identityShift, c.identityShift, 1e-9);
    }
    // The title is gone once e reaches 2/3, before the identity is fully there.
    EXPECT_GT(appBarFade(85).titleOpacity, 0.0);
    // At 90, t = 0.4 and e = 1 - 0.216 = 0.784, past 2/3. The comparison is exact, so the opacity
    // has to be clamped to zero and not run negative.
    EXPECT_EQ(appBarFade(90).titleOpacity, 0.0);
}

TEST(ProfileTexts, AvatarKeysAndTheDeletionWord) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    EXPECT_EQ(ProfileHeader::avatarKey("u-1", at), "avatars/u-1/1700000000123.jpg");
    // One millisecond is enough to give the same user a different key.
    EXPECT_NE(ProfileHeader::avatarKey("u-1", at), ProfileHeader::avatarKey("u-1", at.addMSecs(1)));
    // The match is exact: neither case nor surrounding blanks are forgiven.
    for (const char *typed : {"delete", "Delete", " DELETE", "DELETE ", "DELET", ""})
        EXPECT_FALSE(isDeleteConfirmed(QString::fromUtf8(typed))) << typed;
    EXPECT_TRUE(isDeleteConfirmed("DELETE"));
}

TEST(ProfileHandOver, CandidatesSearchAndTheTickOrder) {
    // Roles are compared exactly, so "Assoc_Admin" and " assoc_admin" do not count as
    // administrators and m2 and m3 stay candidates, while a2 drops out.
    const QList<QJsonObject> members{
        member("me", "Zed", "Admin", "me@x.test", "assoc_admin"),
        member("a2", "Yan", "Other", "a2@x.test", "assoc_admin"),
        member("m1", "Xia", "lower", "xia@x.test"),
        member("m2", "Wes", "Case", "wes@x.test", "Assoc_Admin"),
        member("m3", "Vic", "Blank", "vic@x.test", " assoc_admin"),
        member("m4", QJsonValue(), QJsonValue(), "nameless@x.test"),
        member("m5", QJsonValue(), QJsonValue(), QJsonValue()),
    };
    const QList<QJsonObject> eligible = eligibleMembers(members, "me");
    QStringList ids;
    for (const QJsonObject &m : eligible)
        ids << m.value("id").toString();
    // The input order is kept; sorting by first name would have put Vic (m3) ahead of Xia (m1).
    EXPECT_EQ(ids, (QStringList{"m1", "m2", "m3", "m4", "m5"}));
    // With "me" and a2 gone, indexes 3 and 4 are m4 and m5. A nameless member shows the email, and
    // one without an email too shows "Unknown".
    EXPECT_EQ(memberDisplayName(eligible[3]), "nameless@x.test");
    EXPECT_EQ(memberDisplayName(eligible[4]), "Unknown");

    // The search ignores case and, as the next check shows, covers the email as well as the names.
    EXPECT_EQ(filterMembers(eligible, "LOWER").size(), 1);
    EXPECT_EQ(filterMembers(eligible, "wes@").size(), 1);
    EXPECT_EQ(filterMembers(eligible, "Xia ").size(), 1) << "a blank follows the first name";
    // Nothing follows the last name, and the query is not trimmed; a trimmed one would find m1.
    EXPECT_EQ(filterMembers(eligible, "lower ").size(), 0);

    MemberSelectionSheet sheet(eligible);
    auto *appoint = sheet.findChild<QPushButton *>("memberSelectionAppoint");
    ASSERT_NE(appoint, nullptr);
    EXPECT_FALSE(appoint->isEnabled());
    // The trailing blank belongs to the label when nobody is ticked; the count in brackets goes
    // after it.
    EXPECT_EQ(appoint->text(), "Appoint ");
    sheet.toggle("m3");
    // From here m3 is filtered out of view but must remain ticked. The ids come back in the order
    // of ticking, m3 before m1, not in list order.
    sheet.setSearch("xia");
    sheet.toggle("m1");
    EXPECT_EQ(sheet.selectedIds(), (QStringList{"m3", "m1"})) << "hidden by the search, kept";
    EXPECT_EQ(appoint->text(), "Appoint (2)");
    // A second toggle unticks, and it works on m3 although the search still hides it.
    sheet.toggle("m3");
    sheet.toggle("m1");
    EXPECT_FALSE(appoint->isEnabled());
    EXPECT_EQ(appoint->text(), "Appoint ");
    sheet.setSearch("nobody");
    // The lookup follows the search directly, with no event loop run in between, so the empty
    // notice must exist by the time setSearch returns.
    EXPECT_NE(sheet.findChild<QWidget *>("memberSelectionEmpty"), nullptr);
}
