// Theme: the mode's storage (local preference and the signed-in user's column), toggling, the
// generated style sheet, the bundled fonts and the icon helper.
#include "core/platform/memory_preferences.h"
#include "core/platform/preferences.h"
#include "core/providers/theme_provider.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme_preference.h"
#include "core/theme/theme_transition.h"
#include "core/theme/theme_user_sync.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace kelmar::core;
using kelmar::platform::MemoryPreferences;

namespace {

// The signed-in user's row as the fake backend holds it.
struct FakeRemote {
    QString userId;                // empty: nobody signed in
    std::optional<QString> stored; // `theme_preference`; none: row or value missing
    bool offline = false;          // every call fails
    // Goes up before the gate and the offline test, so a read that waits or fails still counts as
    // one.
    int reads = 0;
    QList<QPair<QString, QString>> writes;
    Notifier *gate = nullptr; // when set, reads wait for its `changed`
};
// The seam's plain functions have no access to the fixture, so they reach its `remote` through
// this pointer. They dereference it without a null test: it has to be set for as long as they are
// installed.
FakeRemote *g_remote = nullptr;

// `userId` is taken by value so that the coroutine keeps its own copy while it is suspended at the
// gate.
QCoro::Task<std::optional<QString>> fakeRead(QString userId) {
    ++g_remote->reads;
    // The gate pointer is copied once, so a test may clear `g_remote->gate` while a read waits:
    // that read still needs the signal, later reads pass straight through. `offline` and `stored`
    // are looked at after the wait, so a resumed read answers with what they hold at that moment.
    if (Notifier *gate = g_remote->gate)
        co_await qCoro(gate, &Notifier::changed);
    if (g_remote->offline)
        throw std::runtime_error("offline");
    // An id other than the signed-in one gives no value, just as a missing row does.
    co_return userId == g_remote->userId ? g_remote->stored : std::nullopt;
}

// An offline write throws before it is recorded, so `writes` lists only the calls that succeeded.
QCoro::Task<> fakeWrite(QString userId, QString value) {
    if (g_remote->offline)
        throw std::runtime_error("offline");
    g_remote->writes.append({userId, value});
    // A write for another id is recorded too, but leaves the signed-in user's value alone.
    if (userId == g_remote->userId)
        g_remote->stored = value;
    co_return;
}

// Swaps two process-wide seams, the preferences store and the theme's user sync, for in-memory
// fakes around each test. Tests set `remote` and `local` directly and then drive the real theme
// code, which sees them only through the seams.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A start-up run earlier in the process may still hold the style back until its
        // fallback timer fires.
        AppTheme::releaseTextAndStyle();
        // Set before the sync is installed below, whose functions dereference it.
        g_remote = &remote;
        auto prefs = std::make_unique<MemoryPreferences>();
        // The raw pointer is taken before ownership moves to the seam. It is valid only while this
        // store is the installed one; a test that installs another store must not use `local` or
        // `localValue()` afterwards.
        local = prefs.get();
        previousPrefs = kelmar::platform::replacePreferences(std::move(prefs));
        // The first function is asked for the user on each call, so assigning `remote.userId`
        // signs a user in or out for the next operation without raising any event.
        previousSync =
            replaceThemeUserSync({[] { return g_remote->userId; }, &fakeRead, &fakeWrite});
    }
    void TearDown() override {
        // The fakes go out before `g_remote` is cleared, so no installed function can meet the
        // null pointer.
        replaceThemeUserSync(previousSync);
        kelmar::platform::replacePreferences(std::move(previousPrefs));
        g_remote = nullptr;
    }

    // A missing key and an empty text both come back empty here; a test that must tell them apart
    // asks `local->values.contains()`.
    QString localValue() const { return local->values.value(themePreferenceKey).toString(); }

    FakeRemote remote;
    MemoryPreferences *local = nullptr;
    std::unique_ptr<kelmar::platform::Preferences> previousPrefs;
    ThemeUserSync previousSync;
};

} // namespace

// The match is exact: no case folding and no trimming, so "Dark" and " dark" both fall back to
// light.
TEST_F(ThemeTest, OnlyTheExactTextDarkReadsAsDark) {
    for (const char *text : {"", "light", "Dark", "DARK", " dark", "anything"})
        EXPECT_EQ(themeModeFromText(QString::fromLatin1(text)), ThemeMode::Light) << text;
    EXPECT_EQ(themeModeFromText(QStringLiteral("dark")), ThemeMode::Dark);
}

// The order of precedence is a non-empty backend value, then the local text, then light. In the
// row "backend wins and is cached", local "dark" and stored "light" for u1 give light, one read,
// and "light" written over the local value.
TEST_F(ThemeTest, LoadCachedThemeCombinesLocalAndBackendChoice) {
    struct Case {
        const char *name;
        std::optional<QString> localText;
        QString user;
        std::optional<QString> backend;
        bool offline;
        ThemeMode expected;
        // No value here means that the key must be absent afterwards, not merely empty.
        std::optional<QString> localAfter;
        int reads;
    };
    // The backend column tells a row with an empty value, `QString()`, from no row at all,
    // `std::nullopt`. Both keep the local choice and both cost one read.
    const Case cases[] = {
        {"nothing stored",
         std::nullopt,
         {},
         std::nullopt,
         false,
         ThemeMode::Light,
         std::nullopt,
         0},
        {"local dark, nobody signed in: no backend read",
         QStringLiteral("dark"),
         {},
         std::nullopt,
         false,
         ThemeMode::Dark,
         QStringLiteral("dark"),
         0},
        {"backend wins and is cached", QStringLiteral("dark"), QStringLiteral("u1"),
         QStringLiteral("light"), false, ThemeMode::Light, QStringLiteral("light"), 1},
        {"backend dark over local light", QStringLiteral("light"), QStringLiteral("u1"),
         QStringLiteral("dark"), false, ThemeMode::Dark, QStringLiteral("dark"), 1},
        {"capital D reads light, cached as it stands", std::nullopt, QStringLiteral("u1"),
         QStringLiteral("Dark"), false, ThemeMode::Light, QStringLiteral("Dark"), 1},
        {"empty backend value keeps local", QStringLiteral("dark"), QStringLiteral("u1"), QString(),
         false, ThemeMode::Dark, QStringLiteral("dark"), 1},
        {"no row keeps local", QStringLiteral("dark"), QStringLiteral("u1"), std::nullopt, false,
         ThemeMode::Dark, QStringLiteral("dark"), 1},
        {"backend failure keeps local", QStringLiteral("dark"), QStringLiteral("u1"),
         QStringLiteral("light"), true, ThemeMode::Dark, QStringLiteral("dark"), 1},
    };
    // All rows share one fixture, so both stores are reset for each row; otherwise a value cached
    // by one row would decide the next.
    for (const Case &c : cases) {
        local->values.clear();
        if (c.localText)
            local->values.insert(themePreferenceKey, *c.localText);
        // Assigns into the same object, so `g_remote` stays valid, and puts the read count back to
        // 0.
        remote = FakeRemote{c.user, c.backend, c.offline, 0, {}, nullptr};
        EXPECT_EQ(QCoro::waitFor(loadCachedTheme()), c.expected) << c.name;
        EXPECT_EQ(remote.reads, c.reads) << c.name;
        if (c.localAfter)
            EXPECT_EQ(localValue(), *c.localAfter) << c.name;
        else
            EXPECT_FALSE(local->values.contains(themePreferenceKey)) << c.name;
    }
}

TEST_F(ThemeTest, ToggleFlipsAtOnceAndStoresLocallyAndForTheSignedInUser) {
    remote.userId = QStringLiteral("u1");
    ThemeNotifier notifier;
    int changes = 0;
    QObject::connect(&notifier, &Notifier::changed, [&] { ++changes; });

    // A QCoro task starts running when it is called, so the mode can be checked here before
    // anything waits for the saves.
    auto toggling = notifier.toggleTheme();
    EXPECT_EQ(notifier.mode(), ThemeMode::Dark) << "switched before the save completes";
    QCoro::waitFor(toggling);
    EXPECT_EQ(localValue(), QStringLiteral("dark"));
    EXPECT_EQ(remote.stored, QStringLiteral("dark"));

    QCoro::waitFor(notifier.toggleTheme());
    EXPECT_EQ(notifier.mode(), ThemeMode::Light);
    EXPECT_EQ(localValue(), QStringLiteral("light"));
    // One signal for each toggle: storing the choice must not announce a second change.
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(remote.writes.size(), 2);
    EXPECT_EQ(remote.writes[1], qMakePair(QStringLiteral("u1"), QStringLiteral("light")));
}

// The fake is online here, so a write attempted without a user would be recorded and show up.
TEST_F(ThemeTest, ToggleWithoutUserWritesOnlyLocally) {
    ThemeNotifier notifier;
    QCoro::waitFor(notifier.toggleTheme());
    EXPECT_EQ(localValue(), QStringLiteral("dark"));
    EXPECT_TRUE(remote.writes.isEmpty());
}

// Needs a store backed by a file: the second run can learn the mode only from what the first one
// wrote to disk.
TEST_F(ThemeTest, ToggleWhileOfflineKeepsTheModeAndSurvivesARestart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
    // Drops the fixture's in-memory store, which leaves `local` unusable for the rest of this
    // test. TearDown still puts the outer store back.
    kelmar::platform::replacePreferences(std::make_unique<kelmar::platform::QtPreferences>(ini));
    remote.userId = QStringLiteral("u1");
    remote.offline = true;

    {
        // With no local value and a failing read, the start falls back to light. The block ends
        // this scope before the next run, so no provider state carries over.
        ProviderScope scope({themeModeOverride(QCoro::waitFor(loadCachedTheme()))});
        auto &theme = scope.read(themeModeProvider);
        EXPECT_EQ(theme.mode(), ThemeMode::Light);
        QCoro::waitFor(theme.toggleTheme());
        EXPECT_EQ(theme.mode(), ThemeMode::Dark) << "a failed backend save keeps the new mode";
    }

    // Next run: a fresh store over the same file, still offline.
    kelmar::platform::replacePreferences(std::make_unique<kelmar::platform::QtPreferences>(ini));
    // Light is the fallback, so dark here proves that the toggle reached the file although its
    // backend save failed.
    ProviderScope next({themeModeOverride(QCoro::waitFor(loadCachedTheme()))});
    EXPECT_EQ(next.read(themeModeProvider).mode(), ThemeMode::Dark);
}

TEST_F(ThemeTest, ThemeFollowsTheSignedInUsersColumn) {
    // Another machine stored dark for this user; this one has light locally.
    local->values.insert(themePreferenceKey, QStringLiteral("light"));
    ThemeNotifier notifier(ThemeMode::Light);
    remote.userId = QStringLiteral("u1");
    remote.stored = QStringLiteral("dark");
    // Following the user does both steps: it takes the column's mode and replaces the stale local
    // text, so the next start agrees with it.
    QCoro::waitFor(notifier.followSignedInUser());
    EXPECT_EQ(notifier.mode(), ThemeMode::Dark);
    EXPECT_EQ(localValue(), QStringLiteral("dark"));

    // A user without a stored choice keeps the current mode.
    remote.userId = QStringLiteral("u2");
    QCoro::waitFor(notifier.followSignedInUser());
    EXPECT_EQ(notifier.mode(), ThemeMode::Dark);
}

TEST_F(ThemeTest, ToggleDuringTheUserReadWins) {
    remote.userId = QStringLiteral("u1");
    remote.stored = QStringLiteral("light");
    Notifier gate;
    remote.gate = &gate;
    ThemeNotifier notifier(ThemeMode::Light);
    auto following = notifier.followSignedInUser(); // waits for the gate
    // Frees only reads that start from now on; the suspended one holds its own copy of the
    // pointer.
    remote.gate = nullptr;
    QCoro::waitFor(notifier.toggleTheme());
    // Emitted only after the toggle has finished, which fixes the order of the two operations.
    // Without this signal the wait below would never end.
    emit gate.changed();
    QCoro::waitFor(following);
    EXPECT_EQ(notifier.mode(), ThemeMode::Dark);
}

TEST_F(ThemeTest, ProviderDefaultsToLightAndTheRootOverrideStartsWithTheCachedMode) {
    ProviderScope plain;
    EXPECT_EQ(plain.read(themeModeProvider).mode(), ThemeMode::Light);
    // The root scope belongs to the process, so it is reset at the end to keep the dark override
    // out of later tests.
    ProviderScope::startRoot({themeModeOverride(ThemeMode::Dark)});
    EXPECT_EQ(ProviderScope::root().read(themeModeProvider).mode(), ThemeMode::Dark);
    ProviderScope::resetRoot();
}

TEST_F(ThemeTest, AppliedThemeFollowsTheProvider) {
    ProviderScope scope({themeModeOverride(ThemeMode::Dark)});
    auto follow = applyThemeMode(scope);
    // Compares addresses: `current()` has to be the shared theme object itself, not an equal copy.
    EXPECT_EQ(&AppTheme::current(), &AppTheme::darkTheme());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x0A, 0x0C, 0x10));
    EXPECT_EQ(qApp->styleSheet(), AppTheme::darkTheme().styleSheet());

    QCoro::waitFor(scope.read(themeModeProvider).toggleTheme());
    EXPECT_EQ(&AppTheme::current(), &AppTheme::lightTheme());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF8, 0xFA, 0xFF));
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Poppins"));
    // The style sheet belongs to the application and would otherwise style the widgets of later
    // tests.
    qApp->setStyleSheet(QString());
}

TEST_F(ThemeTest, ChangeCrossFadesOverTheWindow) {
    const auto saved = ThemeTransition::duration;
    // Shortened so that the fade ends well within the 2000 ms allowed below. The value is static,
    // hence the restore at the end.
    ThemeTransition::duration = std::chrono::milliseconds(30);
    QWidget window;
    window.resize(300, 200);
    window.show();
    ProviderScope scope;
    auto follow = applyThemeMode(scope, &window);
    EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("themeTransition")), nullptr)
        << "the first mode is applied without a fade";
    QCoro::waitFor(scope.read(themeModeProvider).toggleTheme());
    EXPECT_EQ(&AppTheme::current(), &AppTheme::darkTheme()) << "in force at once, under the fade";
    EXPECT_NE(window.findChild<QWidget *>(QStringLiteral("themeTransition")), nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !window.findChild<QWidget *>(QStringLiteral("themeTransition")); }, 2000));
    // The checks above are all EXPECTs, which do not leave the test, so this clean-up runs even
    // when one fails.
    ThemeTransition::duration = saved;
    AppTheme::lightTheme().apply();
    qApp->setStyleSheet(QString());
}

// The card border is the divider #E5E7EB, that is 229, 231, 235, at half of 255. This is 127.5, so
// 127 and 128 are both accepted.
TEST(AppThemeTest, StyleSheetIsBuiltFromThePalette) {
    const QString light = buildAppStyleSheet(AppPalette::light());
    const QString dark = buildAppStyleSheet(AppPalette::dark());
    for (const char *colour : {"#7C3AED", "#F4EDFF", "#F8FAFF", "#E5E7EB", "#5A6B7C", "#35134A"})
        EXPECT_TRUE(light.contains(QLatin1String(colour))) << colour;
    for (const char *colour : {"#7C3AED", "#0A0C10", "#121417", "#F5F7FA", "#2A2E35", "#9AA3B4"})
        EXPECT_TRUE(dark.contains(QLatin1String(colour))) << colour;
    // The light page colour in the dark sheet would mean a colour written into the sheet instead
    // of taken from the palette.
    EXPECT_FALSE(dark.contains(QLatin1String("#F8FAFF")));
    // Card border: the divider at half opacity, as rgba (style sheets do not read #AARRGGBB).
    EXPECT_TRUE(light.contains(QLatin1String("rgba(229, 231, 235, 127)")) ||
                light.contains(QLatin1String("rgba(229, 231, 235, 128)")));
    EXPECT_EQ(AppPalette::light().onError, QColor(Qt::white));
    EXPECT_EQ(AppPalette::dark().onError, QColor(Qt::black));
}

TEST(AppThemeTest, StyleSheetTakesEffectOnWidgets) {
    // Qt drops a style sheet it cannot parse without failing: render real widgets to see it.
    AppTheme::darkTheme().apply();
    QWidget page;
    // Style sheet selectors on dynamic properties are evaluated when a widget is polished, so the
    // properties are set before the page is shown; a later change would need a repolish.
    page.setProperty("page", true);
    page.resize(400, 300);
    auto *elevated = new QPushButton(&page);
    elevated->setGeometry(10, 10, 120, 48);
    auto *outlined = new QPushButton(&page);
    outlined->setProperty("variant", QStringLiteral("outlined"));
    outlined->setGeometry(140, 10, 120, 48);
    auto *flat = new QPushButton(&page);
    flat->setFlat(true);
    flat->setGeometry(270, 10, 120, 48);
    auto *card = new QFrame(&page);
    card->setProperty("card", true);
    card->setGeometry(10, 100, 200, 120);
    auto *label = new QLabel(QStringLiteral("Hello"), &page);
    QPalette own = label->palette();
    own.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(own);
    page.show();
    const QImage shot = page.grab().toImage();
    // The points are the middles of the widgets, for example 10 + 120/2 = 70 and 10 + 48/2 = 34.
    // The buttons have no text, so the pixel there is pure fill, and outlined and flat buttons
    // show the page colour through. Widget and image coordinates agree only at a device pixel
    // ratio of 1.
    EXPECT_EQ(shot.pixelColor(70, 34).rgb(), QColor(0x7C, 0x3A, 0xED).rgb()) << "elevated";
    EXPECT_EQ(shot.pixelColor(200, 34).rgb(), QColor(0x0A, 0x0C, 0x10).rgb()) << "outlined";
    EXPECT_EQ(shot.pixelColor(330, 34).rgb(), QColor(0x0A, 0x0C, 0x10).rgb()) << "flat: no fill";
    EXPECT_EQ(shot.pixelColor(110, 160).rgb(), QColor(0x12, 0x14, 0x17).rgb()) << "card";
    EXPECT_EQ(shot.pixelColor(300, 280).rgb(), QColor(0x0A, 0x0C, 0x10).rgb()) << "page";
    bool redText = false;
    for (int y = label->y(); y < label->y() + label->height() && !redText; ++y) {
        for (int x = label->x(); x < label->x() + label->width() && !redText; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Text edges are blended, so a near-red pixel is enough. Pure red passes; red mixed
            // half with the page colour, about (132, 6, 8), does not, nor does the button's purple
            // with red 124 and blue 237.
            redText = c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    EXPECT_TRUE(redText) << "a label keeps the colour of its own palette";
    AppTheme::lightTheme().apply();
    qApp->setStyleSheet(QString());
}

TEST(AppFontsTest, BundledFamiliesAreRegisteredWithEveryWeight) {
    // Fatal on failure, since every check below depends on the fonts being registered.
    ASSERT_TRUE(AppFonts::ensureLoaded());
    const QStringList families = QFontDatabase::families();
    for (const char *family : {"Poppins", "Material Icons", "Material Icons Outlined",
                               "Material Icons Round", "Material Icons Sharp"})
        EXPECT_TRUE(families.contains(QLatin1String(family))) << family;
    for (QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold,
                                 QFont::Bold, QFont::ExtraBold}) {
        // QFontInfo reports the font that was actually matched, not the one asked for, so a
        // missing face shows up as another family or weight.
        const QFontInfo info(AppTypography::font(14, weight));
        EXPECT_EQ(info.family(), QStringLiteral("Poppins"));
        EXPECT_EQ(info.weight(), weight) << "a real face, not a synthesised one";
    }
    EXPECT_TRUE(QFontInfo(AppTypography::font(14, QFont::Normal, true)).italic());
    // Latin extended letters come from the merged subset.
    EXPECT_TRUE(QFontMetrics(AppTypography::bodyMedium()).inFontUcs4(U'\u0142')); // ł
}

TEST(MaterialIconsTest, NamesResolveToTheirFaceAndGlyph) {
    const auto home = MaterialIcons::glyph(QStringLiteral("home"));
    // Fatal, because the optional is dereferenced next.
    ASSERT_TRUE(home);
    EXPECT_EQ(home->style, IconStyle::Filled);
    EXPECT_EQ(home->codepoint, 0xE88Au);
    struct Case {
        const char *name;
        IconStyle style;
    };
    // The ending of the name picks the face: "_outlined", "_rounded" and "_sharp" each have their
    // own. "check_circle_outline" ends in "_outline", without the d, and stays an icon of the
    // filled face.
    for (const Case &c :
         {Case{"home_outlined", IconStyle::Outlined}, Case{"arrow_back_rounded", IconStyle::Round},
          Case{"check_circle_sharp", IconStyle::Sharp},
          Case{"check_circle_outline", IconStyle::Filled}}) {
        const auto g = MaterialIcons::glyph(QString::fromLatin1(c.name));
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->style, c.style) << c.name;
        // A code point missing from its face would paint as a box or a substitute, so the face
        // itself is asked for it.
        EXPECT_TRUE(QFontMetrics(MaterialIcons::font(g->style, 24)).inFontUcs4(g->codepoint))
            << c.name;
    }
    // An unknown name gives no glyph and a null icon, so callers can detect it instead of showing
    // a wrong picture.
    EXPECT_FALSE(MaterialIcons::glyph(QStringLiteral("no_such_icon")));
    EXPECT_TRUE(MaterialIcons::icon(QStringLiteral("no_such_icon"), Qt::black).isNull());
}

TEST(MaterialIconsTest, IconPaintsTheGlyphInItsColour) {
    const QImage image =
        MaterialIcons::pixmap(QStringLiteral("check_circle"), 24, QColor(0x10, 0xB9, 0x81))
            .toImage();
    // The pixel count below assumes 24 by 24 image pixels, so another size ends the test here.
    ASSERT_EQ(image.size(), QSize(24, 24));
    // Counts fully opaque pixels; more than 24 * 24 / 3 = 192 of the 576 are required.
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiased edge pixels are partly transparent and their colour may be rounded, so
            // only opaque ones are compared exactly.
            if (c.alpha() == 255) {
                ++painted;
                EXPECT_EQ(c.rgb(), QColor(0x10, 0xB9, 0x81).rgb());
            }
        }
    }
    // A filled circle covers most of its box; a fallback text glyph would not.
    EXPECT_GT(painted, 24 * 24 / 3);
}
