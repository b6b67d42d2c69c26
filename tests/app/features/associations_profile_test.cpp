// The association profile page against the shared backend (what it shows, its cache, its
// refusal of a paused association) and the rules for the links and image paths it and the
// settings page use.
#include "app/backend/client_fixture.h"
#include "app/core/platform_scoped_seams.h"
#include "support/test_tenants.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/recording_url_launcher.h"
#include "core/platform/url_launcher.h"
#include "features/associations/models/association_record.h"
#include "features/associations/models/association_settings_options.h"
#include "features/associations/pages/profile_page/association_profile_page.h"
#include "features/associations/services/association_branding.h"
#include "features/associations/services/association_links.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::associations;

namespace {

using ScopedUrlLauncher = test::ScopedSeam<platform::UrlLauncher, platform::RecordingUrlLauncher,
                                           &platform::replaceUrlLauncher>;

void sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// A missing label gives a text no label is expected to have, so the comparison fails with a
// readable message instead of ending the run on a null pointer.
QString labelText(QWidget *page, const char *name) {
    auto *l = page->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<absent>");
}

} // namespace

struct LinkCase {
    const char *name;
    const char *input;
    const char *expected; // "" when nothing may open
};

class AssociationWebsiteLink : public ::testing::TestWithParam<LinkCase> {};

// Runs once per row. An optional without a value is compared as an empty QUrl, so a wrongly
// refused link fails the comparison instead of throwing.
TEST_P(AssociationWebsiteLink, OpensOnlyHttpAndHttps) {
    const std::optional<QUrl> url = AssociationLinks::websiteUrl(GetParam().input);
    // Looks at the first character: an empty C string starts with its terminator, which marks a
    // row whose link must be refused.
    if (*GetParam().expected == '\0')
        EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
    else
        EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssociationWebsiteLink,
    ::testing::Values(LinkCase{"Https", " https://rowers.example/about ",
                               "https://rowers.example/about"},
                      LinkCase{"HttpUpperScheme", "HTTP://rowers.example", "http://rowers.example"},
                      LinkCase{"JavaScript", "javascript:alert(1)", ""},
                      LinkCase{"File", "file:///etc/passwd", ""},
                      LinkCase{"NoScheme", "www.rowers.example", ""},
                      LinkCase{"NoHost", "https://", ""}, LinkCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

TEST(AssociationLinks, MailtoAndTelArePercentEncoded) {
    // Surrounding spaces are trimmed before the address is encoded, so they don't turn into %20.
    // The @ stays as it is.
    EXPECT_EQ(AssociationLinks::mailtoUrl(" info@rowers.example ")->toEncoded(),
              "mailto:info@rowers.example");
    // A stored address cannot add headers or recipients to the mail.
    EXPECT_EQ(AssociationLinks::mailtoUrl("a@b.example?bcc=x@evil.example&body=hi")->toEncoded(),
              "mailto:a@b.example%3Fbcc%3Dx@evil.example%26body%3Dhi");
    // Spaces inside the number are kept and encoded, while the leading plus stays readable.
    EXPECT_EQ(AssociationLinks::telUrl("+1 555 0100")->toEncoded(), "tel:+1%20555%200100");
    // Blank input gives no URL at all, so callers must test the optional before they use it.
    EXPECT_FALSE(AssociationLinks::mailtoUrl("  ").has_value());
    EXPECT_FALSE(AssociationLinks::telUrl("").has_value());
}

TEST(AssociationBranding, SizesPathsAndTheOwnFolderRule) {
    // Sizes below 1024 are printed in whole bytes; above that one decimal is kept: 1536 / 1024 =
    // 1.5 KB and 5242880 / 1048576 = 5.0 MB.
    EXPECT_EQ(AssociationBranding::formatFileSize(1023), "1023 B");
    EXPECT_EQ(AssociationBranding::formatFileSize(1536), "1.5 KB");
    EXPECT_EQ(AssociationBranding::formatFileSize(5242880), "5.0 MB");
    // The path is built from the folder of the image kind, the association id, and a file name
    // with the given number. Of the picked file's name only the extension survives, in lower case:
    // "Banner.PNG" gives ".png".
    EXPECT_EQ(
        AssociationBranding::objectPath(BrandingImage::Banner, "a1", 1700000000123, "Banner.PNG"),
        "banners/a1/banner_1700000000123.png");
    // A name without a dot is taken as the extension as a whole, so "LOGO" ends up as ".logo".
    // Logos are stored under "avatars", not under a folder named after the kind.
    EXPECT_EQ(AssociationBranding::objectPath(BrandingImage::Logo, "a1", 5, "LOGO"),
              "avatars/a1/avatar_5.logo");

    // The result is the part after the bucket name, in the same form that objectPath builds, so it
    // can be passed on to isOwnObject.
    EXPECT_EQ(AssociationBranding::extractPathFromUrl(
                  "http://h:1/storage/v1/object/public/associations/banners/a1/banner_1.png"),
              std::optional<QString>("banners/a1/banner_1.png"));
    // An address outside the bucket, or text that is no address, gives no path, so there is no
    // stored object to act on.
    EXPECT_FALSE(AssociationBranding::extractPathFromUrl("https://cdn.example/banner.png"));
    EXPECT_FALSE(AssociationBranding::extractPathFromUrl("not a url at all %%"));

    // A path counts as the association's own only if the folder fits the image kind, the id is
    // "a1" and a file name follows. "banners/a1/../a2/banner_1.png" begins with the right folder
    // but is refused because it steps out of it.
    struct Case {
        BrandingImage kind;
        const char *path;
        bool own;
    } cases[] = {
        {BrandingImage::Banner, "banners/a1/banner_1.png", true},
        {BrandingImage::Logo, "avatars/a1/avatar_1.png", true},
        {BrandingImage::Banner, "avatars/a1/avatar_1.png", false},
        {BrandingImage::Banner, "banners/a2/banner_1.png", false},
        {BrandingImage::Banner, "banners/a1/../a2/banner_1.png", false},
        {BrandingImage::Banner, "banners/a1/", false},
        {BrandingImage::Banner, "documents/a1/x.pdf", false},
    };
    // The path is added to the message, since the loop would otherwise not tell which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(AssociationBranding::isOwnObject(c.kind, "a1", c.path), c.own) << c.path;
}

TEST(AssociationRecord, MissingPreferencesReadAsDefaultsAndStatusHasTwoReadings) {
    const AssociationRecord r = AssociationRecord::fromJson(
        QJsonDocument::fromJson(R"({"id":"a","name":"N","dues_frequency":null,"date_format":null,
            "time_format":null,"timezone":null,"open_for_registration":null,"currency":" ",
            "is_paused":true,"status":"active"})")
            .object());
    EXPECT_EQ(r.duesFrequency, "monthly");
    EXPECT_EQ(r.dateFormat, "DD/MM/YYYY");
    EXPECT_EQ(r.timeFormat, "24h");
    EXPECT_EQ(r.timezone, "UTC");
    // A null value reads as open; only a stored false closes registration.
    EXPECT_TRUE(r.openForRegistration);
    // The currency is a single space, which counts as missing, so the default applies.
    EXPECT_EQ(r.effectiveCurrency(), "USD");
    // The pause flag outweighs the status: the record says "active" but is not treated as active.
    EXPECT_FALSE(r.isActive()) << "paused while active";
    // With no status stored the two readings differ on purpose of use: isStatusActive takes the
    // gap as active, isInactiveForRecovery takes it as inactive. They are not opposites of each
    // other, so one can't be replaced by negating the other.
    const AssociationRecord missing = AssociationRecord::fromJson(QJsonObject{{"id", "b"}});
    EXPECT_TRUE(missing.isStatusActive());
    EXPECT_TRUE(missing.isInactiveForRecovery());
}

TEST(AssociationSettingsOptions, LabelsFallBackAndTypesKeepTheirOrder) {
    EXPECT_EQ(AssociationSettingsOptions::associationTypes().size(), 57);
    // Pins one entry by position, counted from zero. Adding or moving a type ahead of it shifts
    // the index and fails here.
    EXPECT_EQ(AssociationSettingsOptions::associationTypes().at(37).label,
              QString::fromUtf8("Parents\u2013Teachers Association"));
    EXPECT_EQ(AssociationSettingsOptions::timezones().size(), 16);
    // A zone outside the list gets the short "UTC", while the listed UTC zone has a longer label,
    // so the two cases can be told apart on screen.
    EXPECT_EQ(AssociationSettingsOptions::timezoneLabel("Africa/Nairobi"), "UTC");
    EXPECT_EQ(AssociationSettingsOptions::timezoneLabel("UTC"), "UTC (Coordinated Universal Time)");
    EXPECT_EQ(AssociationSettingsOptions::duesFrequencyIcon("biweekly"),
              QString::fromUtf8("\U0001F4C5"));
    // An unlisted type gets the general icon instead of an empty name.
    EXPECT_EQ(AssociationSettingsOptions::typeIcon("Space Club"), "business");
    EXPECT_EQ(AssociationSettingsOptions::typeIcon("Church"), "church");
}

TEST(AssociationProfilePage, CollapseFactorAndRoleLabels) {
    EXPECT_DOUBLE_EQ(AssociationProfilePage::collapseFactor(0), 0.0);
    // The factor is still 0 at 400, is half at 420 and has reached 1 by 500, so it stays within 0
    // and 1 at both ends.
    EXPECT_DOUBLE_EQ(AssociationProfilePage::collapseFactor(400), 0.0);
    EXPECT_DOUBLE_EQ(AssociationProfilePage::collapseFactor(420), 0.5);
    EXPECT_DOUBLE_EQ(AssociationProfilePage::collapseFactor(500), 1.0);
    EXPECT_EQ(AssociationProfilePage::_formatRole("assoc_admin"), "Administrator");
    EXPECT_EQ(AssociationProfilePage::_formatRole("vice_president"), "Vice President");
    // A role that isn't known comes back unchanged, without a capital letter; the labels are
    // looked up, not built from the role's words.
    EXPECT_EQ(AssociationProfilePage::_formatRole("chairperson"), "chairperson");
}

TEST(AssociationProfilePageBackend, ShowsTheProfileThenTheCacheAndRefusesAPausedAssociation) {
    clearAssociationProfilePageCache();
    const TestTenant t = createTenant();
    const QByteArray id = t.associationId.toUtf8();
    sql("update public.associations set state = 'Lagos', country = '', "
        "establishment_date = '1998-01-01', website = 'javascript:alert(1)', "
        "email = 'hi@rowers.example?cc=x', mission = 'Row together', type = 'Sports Association' "
        "where id = $1::uuid",
        {id});
    // Leaves the admin without a picture and a first name, the case in which the page must fall
    // back to the letter U.
    sql("update public.users set first_name = null, avatar_url = null where id = $1::uuid",
        {t.admin.id.toUtf8()});
    addMember(t.associationId, "member", false);
    // Replaces the launcher before the links are clicked, so that clicks are recorded and no
    // browser or mail program opens.
    ScopedUrlLauncher launcher;
    TestClient c;
    // The viewer is the tenant's ordinary member, so the page is checked with a member's rights
    // and not an administrator's.
    await(c->auth().signInWithPassword(t.member.email, t.member.password));
    core::AppNavigator navigator;
    navigator.resize(1200, 900);
    navigator.show();

    auto *page = new AssociationProfilePage(t.associationId, c.client.get());
    navigator.push(page);
    EXPECT_TRUE(page->isLoading());
    // Loading also ends when the request fails, so the error is checked next, before any label is
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
    ASSERT_FALSE(page->error().has_value());
    EXPECT_EQ(labelText(page, "profileName"), t.name);
    EXPECT_EQ(labelText(page, "locationItemText"), "Lagos");
    EXPECT_EQ(labelText(page, "establishedItemText"), "Est. 1998");
    EXPECT_EQ(labelText(page, "membersItemText"), "4 members");
    // The tagline and the mission section are both filled from the mission text.
    EXPECT_EQ(labelText(page, "tagline"), "Row together");
    EXPECT_EQ(labelText(page, "missionText"), "Row together");
    EXPECT_EQ(labelText(page, "typePill"), "Sports Association");
    EXPECT_EQ(page->findChild<QPushButton *>("viewAllProjects"), nullptr);
    EXPECT_EQ(page->leaders().size(), 3);
    // The leaders' order isn't relied on: one label with U among them is enough.
    bool sawU = false;
    for (QLabel *l : page->findChildren<QLabel *>("leaderInitial"))
        sawU = sawU || l->text() == "U";
    EXPECT_TRUE(sawU) << "a leader without avatar or first name shows U";

    // The unsafe website is shown but never opened; the e-mail opens percent-encoded.
    QTest::mouseClick(page->findChild<QPushButton *>("websiteLink"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QPushButton *>("emailLink"), Qt::LeftButton);
    // Two clicks but one entry: the website click opened nothing. ASSERT is used because the next
    // line reads the first entry.
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_EQ(launcher->opened[0].toEncoded(), "mailto:hi@rowers.example%3Fcc%3Dx");

    // Paused now: a page opened again shows the cached profile at once and keeps it when the
    // refresh is refused; with the cache cleared the refusal is the error view.
    sql("update public.associations set status = 'inactive' where id = $1::uuid", {id});
    auto *again = new AssociationProfilePage(t.associationId, c.client.get());
    navigator.push(again);
    // The page was built after the pause, so what it shows without waiting must be the cached
    // profile.
    EXPECT_FALSE(again->isLoading());
    // Cached content appears at full opacity at once, without the fade-in.
    EXPECT_DOUBLE_EQ(again->contentOpacity(), 1.0);
    EXPECT_EQ(labelText(again, "membersItemText"), "4 members");
    // Lets the refused refresh come back; it must leave the cached profile and the empty error
    // alone.
    QTest::qWait(300);
    EXPECT_FALSE(again->error().has_value());
    EXPECT_EQ(labelText(again, "profileName"), t.name);

    // The earlier pages are still on the navigator, but only the cache decides what a new page
    // starts with. Once it is empty, the same refusal has nothing to hide behind and is shown.
    clearAssociationProfilePageCache();
    auto *fresh = new AssociationProfilePage(t.associationId, c.client.get());
    navigator.push(fresh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh->isLoading(); }, 10000));
    EXPECT_EQ(fresh->error(), std::optional<QString>("Failed to load association profile"));
}
