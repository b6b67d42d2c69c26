// The finance center's forms and the proof preview on both sides of the 1100-pixel breakpoint:
// validation, what the forms hand over, the inline outcome and the close after a success; no
// backend.
#include "app/backend/coro_test_util.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/recording_url_launcher.h"
#include "features/finance/pages/finance_dialogs.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/pages/finance_widgets.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;
using namespace std::chrono_literals;

namespace {

// A shown navigator of a chosen width and a height of 900, with an empty page as its first route,
// on which the tests open one form or preview at a time. The helpers look widgets up by object
// name at the moment of the call, so they follow a dialog as it opens, changes and closes. The
// constructor and submit() run the event loop once, which lets pending show and layout events
// through before the next lookup.
struct Window {
    std::unique_ptr<core::AppNavigator> navigator{new core::AppNavigator};
    explicit Window(int width) {
        navigator->resize(width, 900);
        navigator->show();
        navigator->setInitialRoute(new QWidget);
        QApplication::processEvents();
    }
    // Skips widgets that exist but are hidden, itself or through a hidden parent, so a null result
    // means "not on screen" and not "not created". Tests use this to check that a field has been
    // hidden. Several calls below use the result without a null check, so the named widget has to
    // be visible at that point.
    template<class W = QWidget> W *find(const QString &name) const {
        // The class is part of the search: asking for a QLabel does not return a push button that
        // has the same object name.
        for (W *w : navigator->findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Null while the form shows no outcome, so tests wait for it to become non-null before they
    // read its text. Its "error" property tells a refusal or failure from a success.
    QLabel *feedback() const { return find<QLabel>(QStringLiteral("financeFeedback")); }
    // Clicks as a user would. QPushButton::click() does nothing on a disabled button, so a submit
    // during a running operation would not start a second one.
    void submit() const {
        find<QPushButton>(QStringLiteral("financeDialogSubmit"))->click();
        QApplication::processEvents();
    }
    bool closed() const {
        return navigator->findChild<QWidget *>(QStringLiteral("financeFormShell")) == nullptr ||
               !find(QStringLiteral("financeFormShell"));
    }
};

// dialogClose is static and so shared by the tests in this binary. It is the pause between a
// success message and the dialog closing itself. The destructor sets 700 ms, also when a failed
// ASSERT leaves the test early, so the short pause does not leak into the next test. Tests whose
// operation succeeds declare it first, before the dialog exists.
struct ShortClose {
    ShortClose() { FinanceTimings::dialogClose = 30ms; }
    ~ShortClose() { FinanceTimings::dialogClose = 700ms; }
};

// A submit operation that records what it was given and answers as told.
struct Recorder {
    // One entry for each call, in order, including calls that then fail. An empty list therefore
    // proves that the form stopped the submit itself.
    QList<DuesRuleInput> rules;
    QList<ContributionFormResult> campaigns;
    // Read when the operation answers, not when dues() is called, so a test can change it between
    // two submits of the same open dialog. contribution() does not look at it and succeeds each
    // time.
    enum { succeed, financeError, otherError } mode = succeed;
    // When set, the operation waits for the gate's timeout before it answers.
    QTimer *gate = nullptr;
    // The returned function keeps a pointer to this Recorder, so the Recorder has to outlive the
    // dialog that holds the function. Its coroutine also reads that pointer from the function
    // object after the gate opens, so the function object must stay alive while the operation is
    // suspended.
    std::function<QCoro::Task<QString>(DuesRuleInput)> dues() {
        return [this](DuesRuleInput in) -> QCoro::Task<QString> {
            // Recorded before the gate and before a throw. A test can thus check the handed-over
            // values while the operation is still waiting, and can count failed attempts.
            rules << in;
            if (gate) {
                // The coroutine is suspended here until the timer fires, which leaves the dialog
                // in its busy state for as long as the test wants. The timer has to be started by
                // the test, otherwise the operation does not finish.
                auto opened = qCoro(gate, &QTimer::timeout);
                co_await opened;
            }
            // Two kinds of failure, because the form treats them differently: the text of a
            // FinanceException is shown as it is, while another exception is replaced by a general
            // sentence.
            if (mode == financeError)
                throw FinanceException(QStringLiteral("That title is taken."));
            if (mode == otherError)
                throw std::runtime_error("network");
            // The form shows the returned string as its success message, so the wording tested
            // later comes from here.
            co_return QStringLiteral("The dues rule was created successfully.");
        };
    }
    // Same contract as dues(), but without gate or failure: it stores the form's result and
    // answers with a success at once.
    std::function<QCoro::Task<QString>(ContributionFormResult)> contribution() {
        return [this](ContributionFormResult in) -> QCoro::Task<QString> {
            campaigns << in;
            co_return QStringLiteral("The contribution campaign was created successfully.");
        };
    }
};

// The options for creating a rule. `initial` is left unset, so the form starts from its own
// defaults; the editing test fills it in afterwards. `r` is taken by reference and must live as
// long as the options are in use.
DuesRuleDialogOptions duesOptions(Recorder &r) {
    DuesRuleDialogOptions o;
    o.currency = QStringLiteral("EUR");
    o.title = QStringLiteral("Create dues rule");
    o.submitLabel = QStringLiteral("Create");
    o.busyLabel = QStringLiteral("Creating...");
    o.submit = r.dues();
    return o;
}

// `taken` says that the project already has a contribution campaign, which makes the form refuse
// it as a new choice. No end date is set here; a test that needs one adds it.
AssociationProjectModel project(const char *id, const char *name, bool taken = false) {
    AssociationProjectModel p;
    p.id = QLatin1String(id);
    p.projectName = QLatin1String(name);
    p.projectType = QStringLiteral("community_event");
    p.status = QStringLiteral("ongoing");
    p.budget = 250000;
    p.hasContributionCampaign = taken;
    return p;
}

} // namespace

TEST(FinanceDialogs, TheFrameFillsTheWindowBelow1100AndIsACentredDialogFrom1100) {
    // The two widths next to the breakpoint: 1099 is the last one that fills the window and 1100
    // the first one that gives a dialog, so a comparison that is off by one fails here.
    for (int width : {1099, 1100}) {
        SCOPED_TRACE(width);
        Window w(width);
        Recorder r;
        auto shown = showDuesRuleDialog(w.navigator.get(), duesOptions(r));
        // The form is looked for until it is visible, since opening it may need some turns of the
        // event loop.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.find(QStringLiteral("financeFormShell")); }, 5000));
        QWidget *frame = w.find(QStringLiteral("financeFormShell"));
        const bool full = width < 1100;
        EXPECT_EQ(frame->property("fillsWindow").toBool(), full);
        // The close button belongs to the full-window form. At 1100 it must be absent, which is
        // why the two branches below leave the form by different buttons.
        EXPECT_EQ(w.find(QStringLiteral("financeFormClose")) != nullptr, full);
        EXPECT_EQ(w.find(QStringLiteral("financeDialogTitle"))->property("text").toString(),
                  "Create dues rule");
        // The currency in the label comes from the options, EUR in duesOptions(), and not from a
        // fixed text.
        EXPECT_EQ(w.find<QLabel>(QStringLiteral("financeRuleAmountLabel"))->text(), "Amount (EUR)");
        if (full) {
            EXPECT_EQ(frame->width(), width);
            // When it fills the window the form is a page of the navigator; as a dialog it lies
            // over the current page, which stays current.
            EXPECT_EQ(w.navigator->currentPage(), frame);
            // The actions share the bottom bar equally.
            EXPECT_NEAR(w.find(QStringLiteral("financeDialogCancel"))->width(),
                        w.find(QStringLiteral("financeDialogSubmit"))->width(), 1);
            w.find<QPushButton>(QStringLiteral("financeFormClose"))->click();
        } else {
            EXPECT_LT(frame->width(), width);
            EXPECT_NE(w.navigator->currentPage(), frame);
            w.find<QPushButton>(QStringLiteral("financeDialogCancel"))->click();
        }
        // The task returned by showDuesRuleDialog() finishes when the form has closed, so
        // isReady() is the sign that leaving really ended it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
        // Leaving by either button must not call the submit operation.
        EXPECT_TRUE(r.rules.isEmpty());
    }
}

TEST(FinanceDialogs, TheDuesFormRefusesInvalidValuesAndHandsOverWhatWasTyped) {
    // The last submit of this test succeeds, so the dialog closes by itself after this shortened
    // pause.
    ShortClose close;
    Window w(1280);
    Recorder r;
    auto shown = showDuesRuleDialog(w.navigator.get(), duesOptions(r));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find(QStringLiteral("financeRuleTitle")); }, 5000));
    auto *title = w.find<QLineEdit>(QStringLiteral("financeRuleTitle"));
    auto *amount = w.find<QLineEdit>(QStringLiteral("financeRuleAmount"));
    // The defaults of a new rule, read before anything is typed: no grace days and a late fee of
    // zero with two decimals.
    EXPECT_EQ(w.find<QLineEdit>(QStringLiteral("financeRuleGrace"))->text(), "0");
    EXPECT_EQ(w.find<QLineEdit>(QStringLiteral("financeRuleLateFee"))->text(), "0.00");
    struct Invalid {
        const char *title, *amount;
    };
    // A title of one space counts as empty. Zero, a negative number and text that is no number are
    // each refused as an amount, with a valid title beside them so that the amount alone is the
    // cause.
    for (const Invalid &c : {Invalid{" ", "25"}, Invalid{"Dues", "0"}, Invalid{"Dues", "-5"},
                             Invalid{"Dues", "abc"}}) {
        title->setText(QLatin1String(c.title));
        amount->setText(QLatin1String(c.amount));
        w.submit();
        QApplication::processEvents();
        ASSERT_NE(w.feedback(), nullptr) << c.amount;
        EXPECT_EQ(w.feedback()->text(), "Enter a valid title and amount before continuing.");
        EXPECT_TRUE(w.feedback()->property("error").toBool());
    }
    // Four submits were refused, and none of them reached the operation.
    EXPECT_TRUE(r.rules.isEmpty());

    // Monthly with a due day, then weekly: the field hides but its value still goes.
    title->setText(QStringLiteral("  Monthly dues "));
    // Amounts are handed over in hundredths: "25.5" becomes 2550. The blanks around the title
    // above are removed before it is handed over.
    amount->setText(QStringLiteral("25.5"));
    auto *frequency = w.find<QComboBox>(QStringLiteral("financeRuleFrequency"));
    QStringList labels;
    for (int i = 0; i < frequency->count(); ++i)
        labels << frequency->itemText(i);
    // The order matters to the steps below, which choose by index: 0 is Weekly and 4 is Custom
    // cycle. Monthly, index 1, is the preset choice.
    EXPECT_EQ(labels, (QStringList{"Weekly", "Monthly", "Quarterly", "Yearly", "Custom cycle",
                                   "One-time"}));
    EXPECT_EQ(frequency->currentText(), "Monthly");
    // Typed while Monthly is chosen, because the field can be found by find() only as long as it
    // is visible.
    w.find<QLineEdit>(QStringLiteral("financeRuleDueDay"))->setText(QStringLiteral("15"));
    frequency->setCurrentIndex(0);
    EXPECT_EQ(w.find(QStringLiteral("financeRuleDueDay")), nullptr);
    EXPECT_EQ(w.find(QStringLiteral("financeRuleCustomCycle")), nullptr);
    // The cycle field shows for the custom frequency and hides again on the way back to Weekly.
    // Nothing is typed in it, and no cycle length is expected in the result.
    frequency->setCurrentIndex(4);
    ASSERT_NE(w.find(QStringLiteral("financeRuleCustomCycle")), nullptr);
    frequency->setCurrentIndex(0);
    // Grace days are whole numbers, so "2.5" does not parse and is handed over as 0. The late fee
    // "x" is also taken as 0. Neither stops the submit, unlike a bad title or amount.
    w.find<QLineEdit>(QStringLiteral("financeRuleGrace"))->setText(QStringLiteral("2.5"));
    w.find<QLineEdit>(QStringLiteral("financeRuleLateFee"))->setText(QStringLiteral("x"));
    w.find<QCheckBox>(QStringLiteral("financeRuleReminders"))->setChecked(false);
    w.submit();
    ASSERT_EQ(r.rules.size(), 1);
    // A reference into the recorder's list, valid as long as no further submit appends to it.
    const DuesRuleInput &in = r.rules.first();
    EXPECT_EQ(in.title, "Monthly dues");
    EXPECT_EQ(in.amount, 2550);
    EXPECT_EQ(in.frequency, FinanceFrequency::weekly);
    EXPECT_EQ(in.dueDay, std::optional<int>(15));
    EXPECT_EQ(in.customCycleDays, std::nullopt);
    EXPECT_EQ(in.gracePeriodDays, 0);
    EXPECT_EQ(in.lateFeeAmount, 0);
    EXPECT_FALSE(in.autoReminders);
    // These two were not touched, so they show the form's defaults for a new rule: invoices are
    // generated and the rule reaches everyone.
    EXPECT_TRUE(in.autoGenerateInvoices);
    EXPECT_TRUE(in.appliesToAll);
    EXPECT_FALSE(in.dueDate.has_value());
    // The sentence in green, then the dialog closes by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.feedback() != nullptr; }, 5000));
    EXPECT_EQ(w.feedback()->text(), "The dues rule was created successfully.");
    EXPECT_FALSE(w.feedback()->property("error").toBool());
    // Nothing is clicked after the success; the dialog has to finish the task on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
}

TEST(FinanceDialogs, WhileTheOperationRunsTheSubmitTurnsASpinnerBesideTheBusyLabel) {
    Window w(1280);
    Recorder r;
    // A failure is chosen on purpose: the dialog stays open after it, so the buttons can be
    // checked once more when the operation is over. After a success it would close.
    r.mode = Recorder::financeError;
    QTimer gate;
    gate.setSingleShot(true);
    // Set before the submit, since the operation looks at the gate when it is called.
    r.gate = &gate;
    auto shown = showDuesRuleDialog(w.navigator.get(), duesOptions(r));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find(QStringLiteral("financeRuleTitle")); }, 5000));
    w.find<QLineEdit>(QStringLiteral("financeRuleTitle"))->setText(QStringLiteral("Dues"));
    w.find<QLineEdit>(QStringLiteral("financeRuleAmount"))->setText(QStringLiteral("5"));
    auto *submit = w.find<QPushButton>(QStringLiteral("financeDialogSubmit"));
    auto *cancel = w.find<QPushButton>(QStringLiteral("financeDialogCancel"));
    // Looked up anew on each call, because the spinner's timer is a child of the button while the
    // operation runs and is gone afterwards. A stored pointer would dangle.
    auto turning = [&] {
        return submit->findChild<QTimer *>(QStringLiteral("financeDialogSubmitIconSpinner"));
    };
    w.submit();
    // The operation has been entered and is now held at the gate, so the checks that follow see
    // the busy state.
    ASSERT_EQ(r.rules.size(), 1);
    EXPECT_EQ(submit->text(), "Creating...");
    ASSERT_NE(turning(), nullptr);
    EXPECT_TRUE(turning()->isActive());
    EXPECT_FALSE(submit->icon().isNull());
    EXPECT_FALSE(submit->isEnabled());
    // Cancel is blocked too, so the form cannot be left by it while the operation is under way.
    EXPECT_FALSE(cancel->isEnabled());
    // A timeout of 0 fires on the next turn of the event loop, which the wait below runs. The
    // operation then throws, and the feedback label appears.
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.feedback() != nullptr; }, 5000));
    // The failure must undo the whole busy state: label, spinner, icon and both buttons.
    EXPECT_EQ(submit->text(), "Create");
    EXPECT_EQ(turning(), nullptr);
    EXPECT_TRUE(submit->icon().isNull());
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
}

TEST(FinanceDialogs, EditingKeepsWhomTheRuleReachesAndFailuresStayInTheForm) {
    // Values that differ from the form's defaults, so that a field the form drops or resets shows
    // up in the comparison at the end.
    DuesRuleModel rule;
    rule.title = QStringLiteral("Levy");
    rule.amount = 1000;
    rule.frequency = FinanceFrequency::quarterly;
    rule.dueDay = 3;
    rule.gracePeriodDays = 4;
    rule.lateFeeAmount = 250;
    rule.startDate = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
    rule.appliesToAll = false;
    rule.selectedMemberIds = {QStringLiteral("u1")};
    rule.exemptRoles = {QStringLiteral("secretary")};
    // Below the breakpoint, so this form fills the window and is left by its close button at the
    // end.
    Window w(1099);
    Recorder r;
    r.mode = Recorder::financeError;
    DuesRuleDialogOptions o = duesOptions(r);
    o.initial = duesRuleFormFromRule(rule);
    // The targeting must already be in the form's starting values, since the form has no field
    // from which it could be read back.
    EXPECT_EQ(o.initial->selectedMemberIds, rule.selectedMemberIds);
    auto shown = showDuesRuleDialog(w.navigator.get(), o);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find(QStringLiteral("financeRuleTitle")); }, 5000));
    // Stored hundredths are turned back into text with two decimals: 1000 reads "10.00" and the
    // late fee of 250 reads "2.50".
    EXPECT_EQ(w.find<QLineEdit>(QStringLiteral("financeRuleAmount"))->text(), "10.00");
    EXPECT_EQ(w.find<QLineEdit>(QStringLiteral("financeRuleGrace"))->text(), "4");
    EXPECT_EQ(w.find<QLineEdit>(QStringLiteral("financeRuleLateFee"))->text(), "2.50");
    EXPECT_EQ(w.find<QLineEdit>(QStringLiteral("financeRuleDueDay"))->text(), "3");
    EXPECT_EQ(w.find<QComboBox>(QStringLiteral("financeRuleFrequency"))->currentText(),
              "Quarterly");
    // Both failures run in the same open form, one after the other. The first shows the
    // exception's own text; for the second the text "network" is not shown to the user.
    for (auto [mode, message] :
         {std::pair{Recorder::financeError, "That title is taken."},
          std::pair{Recorder::otherError,
                    "We could not save this dues rule right now. Please try again."}}) {
        r.mode = mode;
        w.submit();
        // Waits for this exact text and not just for a label, because the message of the previous
        // round may still be on screen.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.feedback() && w.feedback()->text() == QLatin1String(message); }, 5000));
        EXPECT_TRUE(w.feedback()->property("error").toBool());
        // The form has to allow another try after a failure; the second round depends on it.
        EXPECT_TRUE(w.find<QPushButton>(QStringLiteral("financeDialogSubmit"))->isEnabled());
    }
    // Two attempts, both recorded although both threw.
    ASSERT_EQ(r.rules.size(), 2);
    // Nothing in the form shows the targeting, so nothing of it is lost.
    EXPECT_FALSE(r.rules.first().appliesToAll);
    EXPECT_EQ(r.rules.first().selectedMemberIds, rule.selectedMemberIds);
    EXPECT_EQ(r.rules.first().exemptRoles, rule.exemptRoles);
    EXPECT_EQ(r.rules.first().startDate, rule.startDate);
    EXPECT_EQ(r.rules.first().frequency, FinanceFrequency::quarterly);
    // Neither failure closed the form; it takes the click below to end it.
    EXPECT_FALSE(shown.isReady());
    w.find<QPushButton>(QStringLiteral("financeFormClose"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
}

TEST(FinanceDialogs, TheContributionFormOffersFreeProjectsAndChecksModesAndRoutes) {
    ShortClose close;
    for (int width : {1099, 1100}) {
        SCOPED_TRACE(width);
        Window w(width);
        Recorder r;
        ContributionDialogOptions o;
        o.title = QStringLiteral("Update contribution");
        o.submitLabel = QStringLiteral("Save changes");
        o.busyLabel = QStringLiteral("Saving...");
        o.submit = r.contribution();
        // Three cases for an edit of the campaign of p1: p1 is taken by that same campaign, p2 by
        // another one, and p3 is free.
        o.projects = {project("p1", "Roof", true), project("p2", "Hall", true),
                      project("p3", "Garden")};
        o.projects[2].endDate = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
        // The campaign starts as mandatory, with the online and the manual route both open.
        o.initial = ContributionFormResult{QStringLiteral("p1"), true, false, true, true};
        auto shown = showContributionDialog(w.navigator.get(), o);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.find(QStringLiteral("financeCampaignProject")); }, 5000));
        EXPECT_EQ(w.find(QStringLiteral("financeFormShell"))->property("fillsWindow").toBool(),
                  width < 1100);
        auto *box = w.find<QComboBox>(QStringLiteral("financeCampaignProject"));
        // The combo box's model holds an enabled flag for each item, which is how a taken project
        // stays in the list but cannot be chosen.
        auto *model = qobject_cast<QStandardItemModel *>(box->model());
        // Its own project stays selectable; another project with a campaign does not.
        EXPECT_EQ(box->currentText(), "Roof");
        EXPECT_TRUE(model->item(0)->isEnabled());
        EXPECT_FALSE(model->item(1)->isEnabled());
        EXPECT_TRUE(model->item(2)->isEnabled());
        EXPECT_NE(w.find(QStringLiteral("financeCampaignPreview")), nullptr);

        auto *mandatory = w.find<QCheckBox>(QStringLiteral("financeCampaignMandatory"));
        auto *voluntary = w.find<QCheckBox>(QStringLiteral("financeCampaignVoluntary"));
        // The two modes exclude each other: checking one clears the other, in both directions.
        // After these two clicks the campaign is mandatory again.
        voluntary->click();
        EXPECT_TRUE(voluntary->isChecked());
        EXPECT_FALSE(mandatory->isChecked());
        mandatory->click();
        EXPECT_FALSE(voluntary->isChecked());
        // Both routes were open, so one click on each closes both, and the form must refuse the
        // submit.
        w.find<QCheckBox>(QStringLiteral("financeCampaignOnline"))->click();
        w.find<QCheckBox>(QStringLiteral("financeCampaignManual"))->click();
        w.submit();
        ASSERT_NE(w.feedback(), nullptr);
        EXPECT_EQ(w.feedback()->text(),
                  "Enable at least one payment route before creating this contribution.");
        // Opens the manual route again; online stays off, which is what the result below has to
        // show.
        w.find<QCheckBox>(QStringLiteral("financeCampaignManual"))->click();

        box->setCurrentIndex(2);
        // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice alone.
        // The test emits it so that the form reacts as it would to a real selection.
        emit box->activated(2);
        QApplication::processEvents();
        EXPECT_EQ(w.find<QLabel>(QStringLiteral("financeCampaignPreviewName"))->text(), "Garden");
        // The end date is written day first: 5 March 2026 reads 05/03/2026.
        EXPECT_TRUE(w.find<QLabel>(QStringLiteral("financeCampaignPreviewFacts"))
                        ->text()
                        .contains("Ends: 05/03/2026"));
        w.submit();
        // One entry, so the refused submit above did not reach the operation.
        ASSERT_EQ(r.campaigns.size(), 1);
        EXPECT_EQ(r.campaigns.first().projectId, "p3");
        EXPECT_TRUE(r.campaigns.first().isMandatory);
        EXPECT_FALSE(r.campaigns.first().allowOnline);
        EXPECT_TRUE(r.campaigns.first().allowManual);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
    }
}

TEST(FinanceDialogs, AContributionNeedsAnOfferedProjectAndAMode) {
    Window w(1280);
    Recorder r;
    ContributionDialogOptions o;
    o.submitLabel = QStringLiteral("Create");
    o.submit = r.contribution();
    // None offered: the red panel replaces the drop-down.
    {
        // This first dialog has its own block and is closed before the next one opens in the same
        // window; otherwise find() could return a widget of the wrong dialog.
        auto shown = showContributionDialog(w.navigator.get(), o);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return w.find(QStringLiteral("financeCampaignNoProject")); }, 5000));
        EXPECT_EQ(w.find(QStringLiteral("financeCampaignProject")), nullptr);
        w.submit();
        EXPECT_EQ(w.feedback()->text(), "Select a valid project before continuing.");
        w.find<QPushButton>(QStringLiteral("financeDialogCancel"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
    }
    // An edited campaign whose project is no longer offered, both modes off.
    o.projects = {project("p3", "Garden")};
    // The id matches no offered project. The form must leave the box without a selection instead
    // of falling back to the first project, which would move the campaign unnoticed.
    o.initial = ContributionFormResult{QStringLiteral("gone"), false, false, true, true};
    auto shown = showContributionDialog(w.navigator.get(), o);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.find(QStringLiteral("financeCampaignProject")); }, 5000));
    auto *box = w.find<QComboBox>(QStringLiteral("financeCampaignProject"));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(w.find(QStringLiteral("financeCampaignPreview")), nullptr);
    // Project and mode are both missing now, and the project is reported first. The mode message
    // can appear only once a project is chosen.
    w.submit();
    EXPECT_EQ(w.feedback()->text(), "Select a valid project before continuing.");
    box->setCurrentIndex(0);
    emit box->activated(0);
    w.submit();
    EXPECT_EQ(w.feedback()->text(), "Choose at least one contribution mode so members know how "
                                    "this project should be funded.");
    EXPECT_TRUE(r.campaigns.isEmpty());
    w.find<QPushButton>(QStringLiteral("financeDialogCancel"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
}

TEST(FinanceDialogs, ProofPreviewsShowImagesAndNameOtherFilesOnBothSides) {
    platform::RecordingUrlLauncher *launcher = nullptr;
    // The lambda keeps a plain pointer to the recorder before its ownership is passed on, so the
    // test can read the opened addresses. The launcher that was in place is kept for the end of
    // the test.
    auto previous = platform::replaceUrlLauncher([&] {
        auto l = std::make_unique<platform::RecordingUrlLauncher>();
        launcher = l.get();
        return l;
    }());
    // A small PNG made in memory and passed as a data address, so the preview has a real image to
    // decode without a server.
    QImage png(40, 20, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    const QString imageUrl = QStringLiteral("data:image/png;base64,") + bytes.toBase64();
    // `state` is the preview's expected end state. An empty `text` means that a picture is
    // expected in place of a sentence.
    struct Case {
        const char *mime;
        QString url;
        const char *state, *text;
    };
    // The first type has capitals and a trailing blank and must still count as an image. The
    // second claims to be an image but its data cannot be decoded. The third is named by its type,
    // and the fourth has no type to name.
    const QList<Case> cases{
        {"IMAGE/PNG ", imageUrl, "image", ""},
        {"image/jpeg", QStringLiteral("data:text/plain,nope"), "failed",
         "We could not render this proof preview here. You can still open the full file "
         "externally."},
        {"application/pdf", QStringLiteral("data:application/pdf,x"), "unavailable",
         "File type: application/pdf"},
        {"", QStringLiteral("data:application/pdf,x"), "unavailable",
         "This file can still be opened externally."},
    };
    for (int width : {1099, 1100})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(width) + " " + c.mime);
            Window w(width);
            PaymentProofPreview preview;
            preview.proof.fileName = QStringLiteral("proof.file");
            preview.proof.mimeType = QLatin1String(c.mime);
            preview.proof.uploadedAt = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
            preview.url = c.url;
            auto shown = finance_widgets::showProofPreview(w.navigator.get(), preview);
            QLabel *body = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // The label is looked up on each pass, and "loading" does not count as an
                    // answer, so the checks below see the final state.
                    body = w.find<QLabel>(QStringLiteral("financeProofBody"));
                    return body && body->property("state").toString() != QLatin1String("loading");
                },
                5000));
            EXPECT_EQ(body->property("state").toString(), QLatin1String(c.state));
            if (*c.text)
                EXPECT_TRUE(body->text().contains(QLatin1String(c.text)))
                    << body->text().toStdString();
            else
                EXPECT_FALSE(body->pixmap().isNull());
            EXPECT_EQ(w.find<QLabel>(QStringLiteral("financeProofUploaded"))->text(),
                      "Uploaded 05/03/2026");
            QWidget *frame = w.find(QStringLiteral("financeProofPreview"));
            // The preview follows the same breakpoint as the forms; as a dialog it has a fixed
            // width of 720.
            EXPECT_EQ(frame->property("fillsWindow").toBool(), width < 1100);
            if (width < 1100)
                EXPECT_EQ(w.navigator->currentPage(), frame);
            else
                EXPECT_EQ(frame->width(), 720);
            // Opening outside must work in each state, also when the preview itself failed, and
            // must hand over the proof's address unchanged.
            w.find<QPushButton>(QStringLiteral("financeProofOpen"))->click();
            EXPECT_EQ(launcher->opened.last(), QUrl(c.url));
            w.find<QPushButton>(QStringLiteral("financeProofClose"))->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
        }
    // Puts the earlier launcher back, since the replacement is global and would otherwise serve
    // later tests. `launcher` is not to be used after this.
    platform::replaceUrlLauncher(std::move(previous));
}
