// The automation center page offscreen against the shared backend: the rules each role sees and
// may switch, the counters and badges; the rule editor's edited rule; and the presentation's
// labels, times, config summary and breakpoints.
#include "auth_page_fixture.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/automation/pages/automation_center_page.h"
#include "features/automation/providers/automation_providers.h"
#include "features/automation/widgets/automation_presentation.h"
#include "features/automation/widgets/automation_rule_editor_sheet.h"
#include "features/billing/widgets/billing_error_state.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>

using namespace kelmar;
using namespace kelmar::automation;
using namespace kelmar::authtest;
using namespace kelmar::test;

namespace {

// Opens the page for a given member and looks into its widgets. The controller behind the page
// lives in the root provider scope, so it survives the page and even the test; that is why it is
// cleared both on opening and in TearDown().
class AutomationCenterPageTest : public AuthPageFixture {
protected:
    void TearDown() override {
        // Without this the rules loaded for one test's tenant would still be held when the next
        // test starts. A scope that holds no controller is left alone.
        if (core::ProviderScope::root().contains(automationCenterControllerProvider))
            core::ProviderScope::root().read(automationCenterControllerProvider).clear();
        AuthPageFixture::TearDown();
    }

    // Returns the page with its data loaded and its final widgets in place. The sign-in comes
    // first because a load without a session fails, and the clearing comes before the opening so
    // that the wait below can't be satisfied by the data of the member before.
    AutomationCenterPage *openAs(const TestMember &who) {
        useRealBackend();
        await(client->auth().signInWithPassword(who.email, who.password));
        if (core::ProviderScope::root().contains(automationCenterControllerProvider))
            core::ProviderScope::root().read(automationCenterControllerProvider).clear();
        AutomationCenterPage *page = open(new AutomationCenterPage);
        AutomationCenterController &c =
            core::ProviderScope::root().read(automationCenterControllerProvider);
        c.load();
        // Both conditions are needed: a bundle may be present while a further load is running, and
        // isLoading() alone would also be false after a failure.
        EXPECT_TRUE(waitUntil([&] { return c.bundle() && !c.isLoading(); }));
        // First the page takes up the new data and drops its old body, then the dropped widgets
        // are really destroyed. processEvents() alone doesn't do the second, and findChildren()
        // would go on counting the old cards beside the new ones.
        QApplication::processEvents();
        // The bodies replaced on the way go at the next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page;
    }

    // Lays the page out at `width` and lets the bodies it replaced go.
    void layOut(int width) {
        resize(width);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // Finds a card by its rule code, or returns null. The pointer is good only until the page
    // builds its body again, so look the card up anew after a reload or a save.
    static QFrame *ruleCard(QWidget *page, const QString &code) {
        for (QFrame *f : page->findChildren<QFrame *>("AutomationRuleCard"))
            if (f->property("ruleCode").toString() == code)
                return f;
        return nullptr;
    }

    // A missing label gives an empty string, so the comparison in the test fails with a message
    // rather than crashing on null.
    static QString labelText(QWidget *page, const char *name) {
        auto *l = page->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QString();
    }
};

} // namespace

TEST_F(AutomationCenterPageTest, EachRoleSeesAndSwitchesItsRules) {
    const TestTenant t = createTenant();
    // For each role, the number of rule cards shown, how many of their switches can be used, the
    // first counter and the badge. A new rule in the catalog that a role may see changes that
    // role's numbers here.
    struct Case {
        const TestMember *who;
        int cards;
        int switchable;
        const char *enabled;
        const char *control;
    } cases[] = {{&t.admin, 12, 12, "12/12", "Full control"},
                 {&t.treasurer, 3, 3, "3/3", "Scoped control"},
                 {&t.secretary, 3, 3, "3/3", "Scoped control"},
                 {&t.member, 0, 0, "0/0", "Scoped control"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who->email.toStdString());
        // Each pass signs in as the next member and clears the shared controller, so the counts
        // belong to this role alone.
        AutomationCenterPage *page = openAs(*c.who);
        const QList<QFrame *> cards = page->findChildren<QFrame *>("AutomationRuleCard");
        EXPECT_EQ(cards.size(), c.cards);
        int switchable = 0;
        // Adds 1 for each enabled switch, so a card that is shown but locked would make this lower
        // than the number of cards.
        for (QAbstractButton *s : page->findChildren<QAbstractButton *>("automationRuleSwitch"))
            switchable += s->isEnabled();
        EXPECT_EQ(switchable, c.switchable);
        const QList<QLabel *> values = page->findChildren<QLabel *>("automationStatValue");
        // Fatal, because the first counter is read by index next.
        ASSERT_EQ(values.size(), 4);
        // Enabled rules over the rules this role sees, not over all of the association's: the
        // treasurer reads 3/3, a plain member 0/0.
        EXPECT_EQ(values.at(0)->text(), c.enabled);
        EXPECT_EQ(labelText(page, "automationControlBadge"), c.control);
        EXPECT_EQ(labelText(page, "automationRunsCardEmpty"), "No automation runs recorded yet.");
        // Closes this role's page before the next one is opened.
        navigator->pop();
        QApplication::processEvents();
    }
}

// A member's name and a provider's error are drawn as the text they are, markup and all.
TEST_F(AutomationCenterPageTest, TheDeliveryLogDrawsNamesAndErrorsAsTheirLiteralText) {
    const TestTenant t = createTenant();
    // The name comes back as it was given to the member, so the test can look for exactly that
    // text on the page.
    const QString name = giveMarkupName(t.member.id);
    // Writes a failed delivery directly, with markup in its error. It has to exist before the page
    // is opened, as the page shows what its load found.
    ASSERT_TRUE(adminSql("insert into public.notification_delivery_logs (association_id, user_id, "
                         "channel, alert_type, status, dedupe_key, error_message) values ($1, $2, "
                         "'email', 'dues_overdue', 'failed', gen_random_uuid()::text, "
                         "'<i>refused</i>')",
                         {t.associationId.toUtf8(), t.member.id.toUtf8()})
                    .ok);
    AutomationCenterPage *page = openAs(t.admin);
    // Guards the test itself. If Qt didn't see markup in the name, a label that detects its format
    // would draw it literally too, and the checks below would prove nothing.
    ASSERT_TRUE(Qt::mightBeRichText(name)) << "Qt would take this for markup";
    QStringList shown;
    for (const char *label : {"automationDeliveryTitle", "automationDeliveryLine"})
        for (QLabel *l : page->findChildren<QLabel *>(QLatin1String(label))) {
            // Checked on every label and not only on the one with the name, since a plain text
            // elsewhere would look right in either format.
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
            shown << l->text();
        }
    // Joined, so that it doesn't matter which label or row holds the name and the error.
    const QString all = shown.join(u'\n');
    EXPECT_TRUE(all.contains(name)) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("<i>refused</i>"))) << all.toStdString();
}

TEST_F(AutomationCenterPageTest, AfterASignOutTheNextOpeningLoadsByItself) {
    const TestTenant t = createTenant();
    // Run once in full so that the controller has held data, as it would have before a sign-out.
    openAs(t.admin);
    navigator->pop();
    QApplication::processEvents();
    // What the sign-out does to the controller; then the page is opened with no load asked.
    AutomationCenterController &c =
        core::ProviderScope::root().read(automationCenterControllerProvider);
    c.clear();
    // A load still under way could deliver data later and make it seem that the page had asked for
    // it.
    ASSERT_FALSE(c.isLoadRunning());
    AutomationCenterPage *page = open(new AutomationCenterPage);
    // Nothing in the test calls load() after the clearing, so a bundle can come only from the
    // opening of the page.
    ASSERT_TRUE(waitUntil([&] { return c.bundle() && !c.isLoading(); }));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->findChildren<QFrame *>("AutomationRuleCard").size(), 12);
}

TEST_F(AutomationCenterPageTest, AReloadThatFindsTheShownDataBuildsNothingAgain) {
    const TestTenant t = createTenant();
    AutomationCenterPage *page = openAs(t.admin);
    AutomationCenterController &c =
        core::ProviderScope::root().read(automationCenterControllerProvider);
    // A QPointer becomes null when its widget is destroyed. That lets the test tell a kept body
    // from a new one, even if the new one were placed at the same address.
    const QPointer<QWidget> body = page->findChild<QWidget *>("automationCenterBody");
    ASSERT_TRUE(body);
    // Every load in flight ends, not only the first to answer: a load the page started before
    // the change may answer after this one began.
    const auto reload = [&] {
        c.load();
        ASSERT_TRUE(waitUntil([&] { return !c.isLoadRunning(); }));
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    reload();
    // Unchanged data keeps the very same widget.
    EXPECT_EQ(page->findChild<QWidget *>("automationCenterBody"), body.data());
    // min(rule_code) picks exactly one rule of this tenant, so the first counter must fall from 12
    // to 11.
    adminSql("update public.automation_rules set is_enabled = false where association_id = "
             "$1::uuid and rule_code = (select min(rule_code) from public.automation_rules where "
             "association_id = $1::uuid)",
             {t.associationId.toUtf8()});
    reload();
    // Null here depends on reload() also running the deferred deletions; a body merely scheduled
    // to go would still count as alive.
    EXPECT_FALSE(body) << "a changed rule builds the page again";
    const QList<QLabel *> values = page->findChildren<QLabel *>("automationStatValue");
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.first()->text(), "11/12");
}

TEST_F(AutomationCenterPageTest, SwitchingARuleSavesItAndSaysSo) {
    const TestTenant t = createTenant();
    AutomationCenterPage *page = openAs(t.secretary);
    QFrame *card = ruleCard(page, "meeting_reminder");
    ASSERT_TRUE(card);
    card->findChild<QAbstractButton *>("automationRuleSwitch")->click();
    // The click only starts the save, so the database is asked until the change arrives. An uncast
    // boolean reads as "f" here, not "false".
    ASSERT_TRUE(waitUntil([&] {
        return adminSql("select is_enabled from public.automation_rules where association_id = "
                        "$1::uuid and rule_code = 'meeting_reminder'",
                        {t.associationId.toUtf8()})
                   .value() == "f";
    }));
    // Waited for separately, because the row can change before the page has heard of it and shown
    // its message.
    ASSERT_TRUE(waitUntil([&] { return navigator->currentSnackBar() != nullptr; }));
    // The navigator's plain message is the label itself.
    const auto *message = qobject_cast<QLabel *>(navigator->currentSnackBar());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Meeting reminder updated.");
}

// A save that fails (the rule is gone meanwhile) says why and puts the switch back.
TEST_F(AutomationCenterPageTest, AFailedSaveOfASwitchPutsItBack) {
    const TestTenant t = createTenant();
    AutomationCenterPage *page = openAs(t.secretary);
    QFrame *card = ruleCard(page, "meeting_reminder");
    ASSERT_TRUE(card);
    auto *toggle = card->findChild<QAbstractButton *>("automationRuleSwitch");
    ASSERT_NE(toggle, nullptr);
    // The test needs a rule that starts switched on: the click below then has to show off, and the
    // failure on again.
    ASSERT_TRUE(toggle->isChecked());
    // Removes the row behind the page's back, so the page still offers a switch whose save has
    // nothing to update.
    adminSql("delete from public.automation_rules where association_id = $1::uuid and rule_code = "
             "'meeting_reminder'",
             {t.associationId.toUtf8()});
    toggle->click();
    // The switch moves at once, before the answer to the save is in. Checked without running
    // events, so the failure can't have put it back yet.
    EXPECT_FALSE(toggle->isChecked());
    AutomationCenterController &c =
        core::ProviderScope::root().read(automationCenterControllerProvider);
    // The error together with the end of the save marks the point from which the page may restore
    // the switch.
    ASSERT_TRUE(waitUntil([&] { return c.errorMessage().has_value() && !c.isSaving(); }));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Looked up again because the failure may have made the page build a new body; card and toggle
    // from before must not be used any more.
    card = ruleCard(page, "meeting_reminder");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->findChild<QAbstractButton *>("automationRuleSwitch")->isChecked());
}

TEST_F(AutomationCenterPageTest, TheErrorPanelSaysWhyAndItsRetryOpensTheCenter) {
    const TestTenant t = createTenant();
    useRealBackend();
    // Data left in the controller would let the page show cards where this test wants the failure.
    if (core::ProviderScope::root().contains(automationCenterControllerProvider))
        core::ProviderScope::root().read(automationCenterControllerProvider).clear();
    // Nobody is signed in: the load fails.
    AutomationCenterPage *page = open(new AutomationCenterPage);
    AutomationCenterController &c =
        core::ProviderScope::root().read(automationCenterControllerProvider);
    c.load();
    ASSERT_TRUE(waitUntil([&] { return c.errorMessage() && !c.isLoading(); }));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *panel = page->findChild<BillingErrorState *>();
    ASSERT_TRUE(panel);
    QStringList texts;
    for (QLabel *l : panel->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Automation unavailable")) << texts.join('|').toStdString();
    // The panel must carry the controller's own message, not just a general heading.
    EXPECT_TRUE(texts.contains(*c.errorMessage())) << texts.join('|').toStdString();
    EXPECT_TRUE(page->findChildren<QFrame *>("AutomationRuleCard").isEmpty());

    // Only the session changes. The page stays open and the retry button alone has to bring the
    // rules, with no call to load() from the test.
    await(client->auth().signInWithPassword(t.admin.email, t.admin.password));
    auto *retry = page->findChild<QPushButton *>("automationRetryButton");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return c.bundle() && !c.isLoading(); }));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The panel is gone rather than hidden, which can be seen only after the deferred deletions
    // above.
    EXPECT_EQ(page->findChild<BillingErrorState *>(), nullptr);
    EXPECT_EQ(page->findChildren<QFrame *>("AutomationRuleCard").size(), 12);
}

TEST_F(AutomationCenterPageTest, RefreshesFromTheHeaderWhereItHasOneAndByPullingEverywhere) {
    const TestTenant t = createTenant();
    AutomationCenterPage *page = openAs(t.admin);
    AutomationCenterController &c =
        core::ProviderScope::root().read(automationCenterControllerProvider);
    // The header has its button from 720 up; at 719 it is gone and pulling remains. Both sides of
    // the limit are tried.
    struct Case {
        int width;
        bool button;
    } cases[] = {{1440, true}, {720, true}, {719, false}, {420, false}};
    int off = 0;
    for (const Case &w : cases) {
        SCOPED_TRACE(w.width);
        layOut(w.width);
        // The button exists at every width and only its visibility changes. Button and pull area
        // are looked up in each pass, since a new width can replace the body.
        auto *button = page->findChild<QPushButton *>("automationRefreshButton");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isVisible(), w.button);
        auto *pull = page->findChild<PullToRefresh *>("automationPullToRefresh");
        ASSERT_TRUE(pull);
        // A rule switched off elsewhere shows after the refresh.
        ++off;
        // Takes the first rules by code, as many as off says. Those of earlier passes are among
        // them and simply stay off.
        adminSql("update public.automation_rules set is_enabled = false where association_id = "
                 "$1::uuid and rule_code in (select rule_code from public.automation_rules "
                 "where association_id = $1::uuid order by rule_code limit $2::int)",
                 {t.associationId.toUtf8(), QByteArray::number(off)});
        if (w.button)
            button->click();
        else
            pull->refresh();
        const QString expected = QString::number(12 - off) + "/12";
        // The labels are fetched again on each try because a changed rule makes the page build new
        // ones.
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            const QList<QLabel *> values = page->findChildren<QLabel *>("automationStatValue");
            return !c.isLoading() && !values.isEmpty() && values.first()->text() == expected;
        }));
    }
}

TEST_F(AutomationCenterPageTest, CountersShareTheRowWhenWideAndScrollAsFixedCardsBelow) {
    const TestTenant t = createTenant();
    AutomationCenterPage *page = openAs(t.admin);
    // Two limits meet here: from 1100 up the counters share the row, below it they scroll in a
    // strip, with cards 300 wide down to 720 and 260 under that.
    struct Case {
        int width;
        bool strip;
        int cardWidth; // of a card in the strip
    } cases[] = {{1440, false, 0}, {1100, false, 0}, {1099, true, 300},
                 {720, true, 300}, {719, true, 260}, {420, true, 260}};
    for (const Case &w : cases) {
        SCOPED_TRACE(w.width);
        layOut(w.width);
        auto *row = page->findChild<QWidget *>("automationStatsRow");
        ASSERT_TRUE(row);
        auto *strip = page->findChild<QScrollArea *>("automationStatsStrip");
        // The strip exists only below 1100; in the wide layout there is no scroll area to be
        // found, not an idle one.
        EXPECT_EQ(strip != nullptr, w.strip);
        const QStringList names{"automationStatRules", "automationStatSent",
                                "automationStatSkipped", "automationStatFailed"};
        // Starts at -1 so that a first counter at x = 0 passes; each one after it must lie further
        // right than the one before.
        int left = -1;
        for (const QString &name : names) {
            QWidget *stat = row->findChild<QWidget *>(name);
            ASSERT_TRUE(stat) << name.toStdString();
            EXPECT_GT(stat->x(), left) << "the four counters side by side, in order";
            left = stat->x();
            if (w.strip) {
                EXPECT_EQ(stat->size(), QSize(w.cardWidth, 164));
            } else {
                // No minimum width means that the cards can shrink with the row instead of pushing
                // past it.
                EXPECT_EQ(stat->minimumWidth(), 0);
                EXPECT_LE(stat->geometry().right(), row->width()) << "wide: within the row";
                // The cast avoids integer division. A card 310 wide and 200 high gives exactly
                // 1.55; the tolerance takes up the rounding to whole pixels.
                EXPECT_NEAR(double(stat->width()) / stat->height(), 1.55, 0.02)
                    << "wide: width to height 1.55";
                // The visible region is what the parents leave uncovered by clipping, so it equals
                // the card's own rectangle only if no edge is cut off.
                EXPECT_EQ(stat->visibleRegion().boundingRect(), stat->rect())
                    << "wide: no counter cut";
            }
        }
        if (w.strip) {
            // 12 more than the 164 of the cards inside.
            EXPECT_EQ(strip->height(), 176);
        }
    }
}

// Three columns of rule cards with all their pills, the header and the counters fit the window:
// nothing runs past its right edge.
TEST_F(AutomationCenterPageTest, TheCentreFitsItsWindowAtEveryWidth) {
    const TestTenant t = createTenant();
    AutomationCenterPage *page = openAs(t.admin);
    for (const int width : {1440, 1380, 1260, 1100, 900, 760}) {
        SCOPED_TRACE(width);
        layOut(width);
        auto *pull = page->findChild<PullToRefresh *>("automationPullToRefresh");
        ASSERT_TRUE(pull);
        QWidget *body = page->findChild<QWidget *>("automationCenterBody");
        ASSERT_TRUE(body);
        // Measured at the viewport and not the window, because that is the width the body really
        // has to itself.
        const int room = pull->scrollArea()->viewport()->width();
        // The minimum is compared, as a body that demands more than the viewport would be laid out
        // wider than it, whatever the cards look like.
        EXPECT_LE(body->minimumSizeHint().width(), room);
        // The card's right edge is translated into the body's coordinates first, since its own x
        // counts only from its direct parent.
        for (QFrame *card : page->findChildren<QFrame *>("AutomationRuleCard"))
            EXPECT_LE(card->mapTo(body, QPoint(card->width(), 0)).x(), room);
    }
}

TEST_F(AutomationCenterPageTest, ConfigureOpensTheRulesEditorAndItsSaveUpdatesTheCard) {
    const TestTenant t = createTenant();
    AutomationCenterPage *page = openAs(t.treasurer);
    QFrame *card = ruleCard(page, "dues_due_soon");
    ASSERT_TRUE(card);
    card->findChild<QPushButton *>("automationConfigureButton")->click();
    AutomationRuleEditorSheet *sheet = nullptr;
    // The sheet is searched under the navigator, not the page. The wait assigns the pointer on
    // every try, so it is set and visible once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] {
        sheet = navigator->findChild<AutomationRuleEditorSheet *>();
        return sheet && sheet->isVisible();
    }));
    auto *days = sheet->findChild<QLineEdit *>("automationField_days_before_due");
    ASSERT_TRUE(days);
    EXPECT_EQ(days->text(), "3") << "the sheet opens on the rule's own values";
    EXPECT_EQ(sheet->findChild<QLineEdit *>("automationCooldownField")->text(), "720");
    days->setText("7");
    sheet->findChild<QPushButton *>("automationEditorSave")->click();
    // The ->> operator returns the value as text, so 7 is compared as "7". This proves the save;
    // the wait after it proves that the page took the result up.
    ASSERT_TRUE(waitUntil([&] {
        return adminSql("select config->>'days_before_due' from public.automation_rules where "
                        "association_id = $1::uuid and rule_code = 'dues_due_soon'",
                        {t.associationId.toUtf8()})
                   .value() == "7";
    }));
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        // Each try finds the card afresh and accepts that there is none for the moment, as the
        // save can replace the body between two tries.
        QFrame *now = ruleCard(page, "dues_due_soon");
        auto *summary = now ? now->findChild<QLabel *>("automationConfigSummary") : nullptr;
        return summary && summary->text().contains("days before due: 7");
    }));
}

// Runs without the page or a backend: _buildRule() turns the current texts and chips of a sheet
// into a rule, and that result is checked directly.
TEST(AutomationRuleEditor, BuildsTheEditedRuleFromItsTexts) {
    AutomationRule rule;
    rule.id = "r1";
    rule.ruleCode = "dues_due_soon";
    rule.cooldownMinutes = 720;
    rule.channels = {AutomationChannel::inApp, AutomationChannel::email};
    // Set up to show both directions: stale_key is unknown to the definition and has to go, while
    // minimum_amount is missing and has to be added.
    rule.config = QJsonObject{{"days_before_due", 5}, {"stale_key", 1}};
    const AutomationRuleDefinition def = *AutomationRuleCatalog::byCode("dues_due_soon");
    // Threshold and cooldown as typed, then what must be saved. A threshold that is blank, no
    // number, not finite or far too large gives 3, not the 5 the rule had; 1e3 counts as 1000. The
    // cooldown takes whole numbers only, so 90.5 leaves 720, while 0 and negative values are
    // accepted as typed.
    struct Case {
        const char *threshold, *cooldown;
        QJsonValue saved;
        int minutes;
    } cases[] = {
        {"", "90", 3, 90},         {"abc", "90.5", 3, 720},
        {"2.5", "", 2.5, 720},     {"4.0", "0", 4, 0},
        {"-3", "-10", -3, -10},    {"500", "x", 500, 720},
        {"1e3", "45", 1000, 45},   {"NaN", "45", 3, 45},
        {"Infinity", "45", 3, 45}, {"99999999999999999999", "45", 3, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.threshold);
        // A new sheet for each case, so no text from the case before can stay in a field.
        AutomationRuleEditorSheet sheet(rule, def);
        EXPECT_EQ(sheet.findChild<QLineEdit *>("automationField_days_before_due")->text(), "5");
        EXPECT_EQ(sheet.findChild<QLineEdit *>("automationField_minimum_amount")->text(), "0")
            << "a missing key opens with the default";
        sheet.findChild<QLineEdit *>("automationField_days_before_due")->setText(c.threshold);
        sheet.findChild<QLineEdit *>("automationCooldownField")->setText(c.cooldown);
        const AutomationRule edited = sheet._buildRule();
        EXPECT_EQ(edited.config.value("days_before_due"), c.saved);
        // keys() comes back sorted, so this compares the exact set of keys and not the order in
        // which they were written.
        EXPECT_EQ(edited.config.keys(), (QStringList{"days_before_due", "minimum_amount"}));
        EXPECT_EQ(edited.cooldownMinutes, c.minutes);
        EXPECT_EQ(edited.id, "r1");
    }

    // Chips: all off gives in-app; email off and on again goes to the end.
    AutomationRuleEditorSheet sheet(rule, def);
    // The rule starts with in-app and email. Both clicks switch off, which empties the selection,
    // and the built rule falls back to in-app.
    sheet.findChild<QPushButton *>("automationChannelChip_in_app")->click();
    sheet.findChild<QPushButton *>("automationChannelChip_email")->click();
    EXPECT_EQ(sheet._buildRule().channels, AutomationChannels{AutomationChannel::inApp});
    // The in-app fallback was not a real selection: after SMS and email are switched on, the list
    // holds just these two, in the order of the clicks.
    sheet.findChild<QPushButton *>("automationChannelChip_sms")->click();
    sheet.findChild<QPushButton *>("automationChannelChip_email")->click();
    EXPECT_EQ(sheet._buildRule().channels,
              (AutomationChannels{AutomationChannel::sms, AutomationChannel::email}));
}

// The channel chips carry each its channel's icon, and a chip looks otherwise when selected, in
// both themes: a click shows at once.
TEST(AutomationRuleEditor, ChannelChipsShowTheirChannelAndWhetherTheyAreSelected) {
    AutomationRule rule;
    rule.ruleCode = "dues_due_soon";
    rule.channels = {AutomationChannel::inApp};
    const AutomationRuleDefinition def = *AutomationRuleCatalog::byCode("dues_due_soon");
    for (const core::ThemeMode mode : {core::ThemeMode::Light, core::ThemeMode::Dark}) {
        SCOPED_TRACE(mode == core::ThemeMode::Dark ? "dark" : "light");
        // Applied before the sheet is built, so that its widgets and icons are made under this
        // theme.
        core::AppTheme::forMode(mode).apply();
        AutomationRuleEditorSheet sheet(rule, def);
        sheet.resize(600, 700);
        sheet.show();
        QApplication::processEvents();
        // Started anew for each theme, as the icons need to differ only among the chips of one
        // sheet.
        QList<QImage> icons;
        for (const char *key : {"in_app", "email", "sms", "push"}) {
            SCOPED_TRACE(key);
            auto *chip =
                sheet.findChild<QPushButton *>(QStringLiteral("automationChannelChip_") + key);
            ASSERT_TRUE(chip);
            // Always drawn for the On state, so that the in-app chip, which starts selected, is
            // compared with the others on equal terms.
            const QImage icon = chip->icon().pixmap(18, QIcon::Normal, QIcon::On).toImage();
            EXPECT_FALSE(icon.isNull());
            EXPECT_FALSE(icons.contains(icon)) << "each channel has an icon of its own";
            icons << icon;
            const QImage before = chip->grab().toImage();
            // In-app starts selected and the other three don't, so the loop covers a change in
            // each direction.
            const bool was = chip->isChecked();
            chip->click();
            // The click may leave the focus on the chip, and a focus frame alone would make the
            // two pictures differ.
            chip->clearFocus();
            QApplication::processEvents();
            EXPECT_NE(chip->isChecked(), was);
            EXPECT_TRUE(chip->grab().toImage() != before) << "a selected chip looks otherwise";
        }
    }
    // The theme applies to the whole application, so the tests that follow would otherwise run in
    // the dark one.
    core::AppTheme::lightTheme().apply();
}

TEST(AutomationPresentation, LabelsTimesSummaryAndColumns) {
    // This code has a label of its own, with the words in another order than in the code. The next
    // line shows the general rule: split at underscores, drop empty parts, and write each word
    // with one capital, so "__board__RECALL_" becomes "Board Recall".
    EXPECT_EQ(formatAlertType("dues_overdue_escalation"), "Overdue Dues Escalation");
    EXPECT_EQ(formatAlertType("__board__RECALL_"), "Board Recall");
    EXPECT_EQ(formatAlertType(""), "");
    EXPECT_EQ(formatRoleLabel("assoc_admin"), "Association Admin");
    EXPECT_EQ(formatRoleLabel("super_admin"), "Super Admin");
    EXPECT_EQ(configSummary({}), "No thresholds configured yet.");
    EXPECT_EQ(configSummary(QJsonObject{{"threshold", 2.5}}), "threshold: 2.5");
    // A value of 0 is listed like any other and whole numbers carry no decimals; only a config
    // without entries gets the sentence above.
    EXPECT_EQ(configSummary(QJsonObject{{"days_before_due", 3}, {"minimum_amount", 0}}),
              "days before due: 3  •  minimum amount: 0");
    EXPECT_EQ(formatDateTime(QDateTime(QDate(2026, 3, 5), QTime(15, 7), Qt::UTC)), "5 Mar, 15:07");
    // The lower limits are inclusive: three columns from 1260, two from 900, one below.
    EXPECT_EQ(AutomationCenterPage::ruleColumns(1260), 3);
    EXPECT_EQ(AutomationCenterPage::ruleColumns(1259), 2);
    EXPECT_EQ(AutomationCenterPage::ruleColumns(900), 2);
    EXPECT_EQ(AutomationCenterPage::ruleColumns(899), 1);
}
