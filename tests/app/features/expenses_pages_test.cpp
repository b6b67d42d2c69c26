// The governance screens offscreen against the shared backend: the centre's tabs and access
// text, the queue line, the details' decisions by role and status, signed document links, the
// activity list and chips, and the forms' amount rule, files and currency prefix.
#include "app/core/shell_session_fixture.h"
#include "app/features/expenses_fixture.h"
#include "app/features/page_view.h"

#include "core/platform/recording_url_launcher.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/busy_spinner.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/expenses/providers/financial_governance_providers.h"
#include "features/expenses/widgets/governance_widgets.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::expenses;
using namespace kelmar::test;

namespace {

// Tests sign users in and out through the one session, and the screens read their data through the
// process-wide root provider scope. That scope outlives a test, so a test that changes the user or
// seeds new records calls reset() when it must not see an earlier load.
class ExpensesPages : public ::testing::Test {
protected:
    ShellSession session;
    // A destructor body runs before the members are destroyed, so the scope is flushed while the
    // session still exists.
    ~ExpensesPages() override { core::ProviderScope::root().flush(); }
    // The page's data is gone with the last screen: a new test starts from a new load.
    void reset() { core::ProviderScope::root().invalidate(financialGovernanceDashboardProvider); }
};

// Compares the whole text of visible labels under the navigator. Text on buttons, tabs or input
// fields is not found, because those are not QLabels.
bool hasText(const View &v, const QString &text) {
    for (QLabel *l : v.navigator->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == text)
            return true;
    return false;
}

// For labels whose ending a test cannot fix in advance. The activity rows, for example, are
// matched up to the last bullet and not beyond.
bool textContaining(const View &v, const QString &part) {
    for (QLabel *l : v.navigator->findChildren<QLabel *>())
        if (l->isVisible() && l->text().contains(part))
            return true;
    return false;
}

// The text of the snack bar on screen.
QString snackText(const View &v) {
    // With no snack bar the result is an empty string, so a wait that compares the text just stays
    // false until one appears.
    QWidget *snack = v.navigator->currentSnackBar();
    if (!snack)
        return {};
    // The snack bar may itself be a label or may hold one. The widget is tried first, because
    // findChild looks at descendants and not at the widget it is called on.
    if (auto *l = qobject_cast<QLabel *>(snack))
        return l->text();
    auto *l = snack->findChild<QLabel *>();
    return l ? l->text() : QString();
}

} // namespace

TEST_F(ExpensesPages, TheCentreClampsItsTabAndShowsTheQueueOrTheAccessText) {
    const TestTenant t = createTenant();
    // These amounts give the net figure checked below: 100 of approved income less 250 of approved
    // expense is -150.00. The queried 12 is counted as a queried record but stays out of the net.
    seedGovernanceRecord(t, "offline_payments", "approved", "Raffle", "100");
    seedGovernanceRecord(t, "expenses", "approved", "Hall", "250");
    seedGovernanceRecord(t, "expenses", "queried", "Paint", "12");
    session.signIn(t.treasurer);
    {
        // Index 7 is past the last tab and must land on it, "Queries". The block below does the
        // same at the other end, where -1 must land on tab 0.
        View v(new ExpensesCenterPage(7));
        ASSERT_TRUE(v.waitFor("governanceTabs"));
        auto *tabs = v.visible<QTabWidget>("governanceTabs");
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Queries");
        EXPECT_TRUE(v.visible<QPushButton>("recordIncomeButton")->isEnabled());
        EXPECT_TRUE(v.visible<QPushButton>("createExpenseButton")->isEnabled());
        // The queried record was inserted straight into its table with no message beside it, so
        // either count passes. What is held fast is the wording: singular for one, plural for
        // zero.
        EXPECT_TRUE(hasText(v, "1 message") || hasText(v, "0 messages"));
        tabs->setCurrentIndex(0);
        ASSERT_TRUE(v.waitFor("governanceQueueLine"));
        EXPECT_EQ(v.text("governanceQueueLine"),
                  "0 pending approvals • 1 queried record • Net approved impact -$150.00");
    }
    {
        View v(new ExpensesCenterPage(-1));
        ASSERT_TRUE(v.waitFor("governanceTabs"));
        EXPECT_EQ(v.visible<QTabWidget>("governanceTabs")->currentIndex(), 0);
    }
    session.signIn(t.member);
    // The dashboard was last loaded for the treasurer. Without this the member's page could be
    // judged on data read under the other role.
    reset();
    View v(new ExpensesCenterPage(0));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return hasText(v, "You do not have access to association financial governance records.");
    }));
    // Checked after the access text has appeared, so the missing tabs are the settled state and
    // not a page that is still loading.
    EXPECT_EQ(v.visible("governanceTabs"), nullptr);
}

// The overview's columns and cell shape, the header's row and a row's amount and badge follow
// the window as it is resized, across each width where they change.
TEST_F(ExpensesPages, TheGridAndTheAmountWithItsBadgeFollowTheWindowWidth) {
    const TestTenant t = createTenant();
    seedGovernanceRecord(t, "expenses", "pending", "Hall", "250");
    session.signIn(t.treasurer);
    reset();
    View v(new ExpensesCenterPage(0));
    ASSERT_TRUE(v.waitFor("governanceMetricGrid"));
    // Counts the distinct left edges of the four value labels. Labels in one column share an x, so
    // a two by two grid gives 2 and a single column gives 1. Hidden labels are skipped, which
    // means 4 can be reached only when all four are on screen.
    const auto columns = [&] {
        QSet<int> xs;
        for (const char *name : {"pendingIncomeValue", "approvedIncomeValue",
                                 "pendingExpensesValue", "approvedExpensesValue"})
            if (QLabel *l = v.visible<QLabel>(name))
                xs.insert(l->mapTo(v.navigator.get(), QPoint()).x());
        return int(xs.size());
    };
    // Climbs from the value label to the enclosing card, whose size is the cell's size. It returns
    // null when no ancestor has that name, and the caller asserts on that before measuring.
    const auto card = [&] {
        QWidget *w = v.visible<QLabel>("pendingIncomeValue");
        while (w && w->objectName() != "governanceCard")
            w = w->parentWidget();
        return w;
    };
    struct Case {
        int width;
        int columns;
        double ratio; // width over height of a cell, 0 where the text sets the height
    };
    // The pairs 1000/999 and 640/639 sit on both sides of each change, so a breakpoint moved by
    // one pixel fails. The final 1200 comes after 400 to show that the grid also widens again,
    // from one column back to four.
    for (const Case c : {Case{1440, 4, 2.4}, Case{1000, 4, 0}, Case{999, 2, 2.4}, Case{640, 2, 2.4},
                         Case{639, 1, 3.2}, Case{400, 1, 3.2}, Case{1200, 4, 2.4}}) {
        SCOPED_TRACE(c.width);
        v.navigator->resize(c.width, 900);
        // The same page is resized throughout and never rebuilt. Its layout may follow a turn of
        // the event loop later, so the column count is waited for before the cell is measured.
        EXPECT_TRUE(QTest::qWaitFor([&] { return columns() == c.columns; }, 3000));
        if (c.ratio > 0) {
            QWidget *w = card();
            ASSERT_NE(w, nullptr);
            // The tolerance leaves room for whole-pixel rounding. At a ratio of 2.4 a cell 240
            // wide may be from 98 to 102 high.
            EXPECT_NEAR(double(w->width()) / w->height(), c.ratio, 0.05);
        }
    }

    // The header's buttons stand in a row from 760 and scroll sideways when they do not fit.
    for (const auto &[width, scrolls] :
         {std::pair{760, false}, std::pair{320, true}, std::pair{1440, false}}) {
        SCOPED_TRACE(width);
        v.navigator->resize(width, 900);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The bar's visibility and its range must both agree with the expected state. A
                // bar shown with nothing to scroll fails, and so does an overflow with no bar.
                auto *row = v.visible<QScrollArea>("headerActionsScroll");
                return row && row->horizontalScrollBar()->isVisible() == scrolls &&
                       (row->horizontalScrollBar()->maximum() > 0) == scrolls;
            },
            3000));
    }

    // The pending expense seeded at the start supplies the row measured on this tab.
    v.visible<QTabWidget>("governanceTabs")->setCurrentIndex(2);
    ASSERT_TRUE(v.waitFor("tileAmountStatus"));
    for (const auto &[width, sideBySide] :
         {std::pair{700, true}, std::pair{699, false}, std::pair{1440, true}}) {
        SCOPED_TRACE(width);
        v.navigator->resize(width, 900);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget *box = v.visible("tileAmountStatus");
                QLabel *amount = box ? box->findChild<QLabel *>("tileAmount") : nullptr;
                QLabel *badge = box ? box->findChild<QLabel *>("governanceStatusBadge") : nullptr;
                // Both labels may be absent for a moment while the row is laid out again, so this
                // counts as not yet rather than as a failure.
                if (!amount || !badge)
                    return false;
                // QRect's right() and bottom() name the last pixel inside. An amount at x 0 and 60
                // wide has right() 59, so a badge at x 60 counts as beside it. The positions are
                // relative to the parent, so the comparison relies on both labels having the same
                // one.
                return sideBySide ? badge->x() > amount->geometry().right()
                                  : badge->y() > amount->geometry().bottom();
            },
            3000));
    }
}

// A theme switched while the page is open repaints its ground in the new theme's colour.
TEST_F(ExpensesPages, TheGroundFollowsAThemeSwitchOnAnOpenPage) {
    // The theme is shared by the whole process, so the starting one is set here and not taken from
    // whichever test ran before.
    core::AppTheme::lightTheme().apply();
    View v(new CreateExpensePage);
    ASSERT_TRUE(v.waitFor("governanceShell"));
    // A point of the top bar's margin, where nothing but the ground is drawn.
    const auto ground = [&] {
        // grab() paints the widget at once into a pixmap, so the colour can be read straight after
        // apply() without waiting for a repaint event.
        QWidget *shell = v.visible("governanceShell");
        return shell->grab().toImage().pixelColor(shell->width() / 2, 3);
    };
    EXPECT_EQ(ground(), QColor(0xF8, 0xFA, 0xFF));
    core::AppTheme::darkTheme().apply();
    EXPECT_EQ(ground(), QColor(0x0A, 0x0C, 0x10));
    // Checks the switch in the other direction and leaves the light theme in place for the tests
    // that follow.
    core::AppTheme::lightTheme().apply();
    EXPECT_EQ(ground(), QColor(0xF8, 0xFA, 0xFF));
}

TEST_F(ExpensesPages, DetailsOfferDecisionsToAdministratorsOfOpenRecordsAndApproveOnce) {
    const TestTenant t = createTenant();
    const QString pending = seedGovernanceRecord(t, "expenses", "pending", "Hall", "250");
    const QString rejected = seedGovernanceRecord(t, "expenses", "rejected", "Paint", "12");
    const QString cancelled =
        seedGovernanceRecord(t, "offline_payments", "cancelled", "Fair", "30");
    struct Case {
        const TestMember *who;
        QString id;
        FinancialGovernanceRecordType type;
        bool actions;
    };
    // Each of the first three cases lacks one condition: the treasurer has an open record but not
    // the role, and the administrator has the role but a rejected or a cancelled record. The last
    // case meets both and is the one that offers the buttons.
    for (const Case &c :
         {Case{&t.treasurer, pending, FinancialGovernanceRecordType::expense, false},
          Case{&t.admin, rejected, FinancialGovernanceRecordType::expense, false},
          Case{&t.admin, cancelled, FinancialGovernanceRecordType::offlinePayment, false},
          Case{&t.admin, pending, FinancialGovernanceRecordType::expense, true}}) {
        session.signIn(*c.who);
        reset();
        View v(new ExpenseDetailsPage(c.id, c.type));
        // The thread shows that the record has loaded. Checking for missing buttons before that
        // would pass on an empty page.
        ASSERT_TRUE(v.waitFor("reviewThread")) << c.id.toStdString();
        EXPECT_EQ(v.visible("approveButton") != nullptr, c.actions) << c.id.toStdString();
        EXPECT_EQ(v.visible("rejectButton") != nullptr, c.actions) << c.id.toStdString();
    }
    // A record of the wrong kind (or not loaded) is not found, under the kind's title.
    {
        // The id exists, but as an expense. Asked for as an offline payment it must not be found,
        // so the kind is part of the lookup and not just a choice of title.
        View v(new ExpenseDetailsPage(pending, FinancialGovernanceRecordType::offlinePayment));
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasText(v, "Financial record not found."); }));
        EXPECT_TRUE(hasText(v, "Income Details"));
    }
    auto *page = new ExpenseDetailsPage(pending, FinancialGovernanceRecordType::expense);
    View v(page);
    ASSERT_TRUE(v.waitFor("approveButton"));
    // The page's coroutine is called directly and awaited, so the decision has run to its end
    // before the message is looked for.
    await(page->_approve());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return snackText(v) == "Record approved and posted to the ledger."; }));
    // A second press before the reload has taken the buttons away.
    v.navigator->clearSnackBars();
    // Calling the method again goes round the button, whether or not the reload has removed it by
    // now. The refusal must therefore come from the record's state, not from a missing button.
    await(page->_approve());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return snackText(v) ==
               "This record has already been finalized and cannot be reviewed again.";
    }));
    // The ledger entry carries the record's id in its metadata. A count of 1 shows that the second
    // approval posted nothing more.
    EXPECT_EQ(
        governanceValue("select count(*) from public.finance_ledger_entries where metadata ->> "
                        "'source_id' = $1",
                        {pending.toUtf8()}),
        "1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.visible("approveButton") == nullptr; }));
}

TEST_F(ExpensesPages, DocumentsOpenBySignedLinksOfTheBackend) {
    const TestTenant t = createTenant();
    const QString id = seedGovernanceRecord(t, "expenses", "pending", "Hall", "250");
    // The same path is used for the stored object and for the table row. If the two differed, the
    // row would be listed but its link would lead to no object.
    const QString path = t.associationId + "/expense/" + id + "/1_r.txt";
    ASSERT_EQ(api("POST", "/storage/v1/object/financial-governance-documents/" + path, "receipt",
                  t.treasurer.token, {{"Content-Type", "application/octet-stream"}})
                  .status,
              200);
    governanceValue(
        "insert into public.financial_documents (association_id, record_type, record_id, "
        "file_name, storage_path, uploaded_by_name) values ($1::uuid, 'expense', $2::uuid, "
        "'r.txt', $3, 'Tess') returning id",
        {t.associationId.toUtf8(), id.toUtf8(), path.toUtf8()});
    auto launcher = std::make_unique<platform::RecordingUrlLauncher>();
    // Ownership of the launcher passes to the platform layer on the next line. This plain pointer
    // is how the test reads what was opened, and it must not be used once the previous launcher is
    // put back.
    platform::RecordingUrlLauncher *opened = launcher.get();
    auto previous = platform::replaceUrlLauncher(std::move(launcher));
    session.signIn(t.admin);
    reset();
    {
        View v(new ExpenseDetailsPage(id, FinancialGovernanceRecordType::expense));
        ASSERT_TRUE(v.waitFor("documentRow"));
        EXPECT_TRUE(hasText(v, "Uploaded by Tess"));
        // The row is found as a plain widget and not as a button, so a real mouse press and
        // release is sent instead of a click() call.
        QWidget *row = v.visible("documentRow");
        QTest::mouseClick(row, Qt::LeftButton);
        // The link is signed by the backend before it is opened, so the launcher is called some
        // time after the click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened->opened.isEmpty(); }));
        const QUrl url = opened->opened.first();
        EXPECT_TRUE(url.toString().startsWith(backend().url + "/storage/v1/object/sign/"));
        // The path and query are passed on fully encoded so that the signature reaches the backend
        // as it was issued. No user token is given here, so the link alone must be enough to fetch
        // the file.
        const HttpResult file =
            http("GET", url.path(QUrl::FullyEncoded) + "?" + url.query(QUrl::FullyEncoded));
        EXPECT_EQ(file.body, "receipt");
    }
    platform::replaceUrlLauncher(std::move(previous));
}

TEST_F(ExpensesPages, ActivityMergesNewestFirstAndFiltersByChipAndSearch) {
    const TestTenant t = createTenant();
    // Inserted oldest first, at 30, 20 and 10 minutes ago, and across both tables. The expected
    // order is the reverse of insertion, so neither insertion order nor one table after the other
    // would pass.
    seedGovernanceRecord(t, "expenses", "approved", "Office Rent", "10", "USD", 30);
    seedGovernanceRecord(t, "offline_payments", "queried", "Rent rebate", "5", "USD", 20);
    seedGovernanceRecord(t, "expenses", "pending", "Paint", "7", "USD", 10);
    session.signIn(t.treasurer);
    auto *page = new TreasurerFinancialActivityPage;
    View v(page);
    const auto titles = [&] {
        QStringList out;
        for (QLabel *l : v.allVisible<QLabel>("tileTitle"))
            out << l->text();
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles().size() == 3; }));
    EXPECT_EQ(titles(), QStringList({"Paint", "Rent rebate", "Office Rent"}));
    EXPECT_TRUE(textContaining(v, "Offline income • Queried • "));
    for (QPushButton *chip : v.allVisible<QPushButton>("statusChip"))
        if (chip->text() == "Queried")
            chip->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles() == QStringList{"Rent rebate"}; }));
    // The status chip and the search narrow the list together. Left on "Queried", the search below
    // would find "Rent rebate" and miss "Office Rent".
    for (QPushButton *chip : v.allVisible<QPushButton>("statusChip"))
        if (chip->text() == "All")
            chip->click();
    // The spaces and capitals are deliberate: matching must ignore both. "Rent rebate" and "Office
    // Rent" match, while "Paint" drops out.
    v.visible<QLineEdit>("activitySearch")->setText(" RENT ");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return titles() == QStringList({"Rent rebate", "Office Rent"});
    }));
    // The filter keeps the text exactly as typed, spaces included, so trimming belongs to the
    // matching. "All" is stored as no status.
    EXPECT_EQ(page->filter(), (FinancialGovernanceFilter{std::nullopt, " RENT "}));
}

TEST_F(ExpensesPages, FormsCheckTheAmountStoreFilesInOrderAndShowTheCurrency) {
    const TestTenant t = createTenant();
    // Set before signing in, so the first read of the association already finds the naira.
    setAssociation(t.associationId, "currency = 'NGN'");
    // Without a session the prefix stays the dollar.
    {
        View v(new CreateExpensePage);
        // That something does not change cannot be waited for as a condition. A short fixed wait
        // gives a late update the chance to show itself.
        QTest::qWait(50);
        EXPECT_EQ(v.text("amountPrefix"), "$ ");
    }
    session.signIn(t.treasurer);
    auto *page = new CreateExpensePage;
    View v(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.text("amountPrefix") == "₦ "; }));

    // Every field empty: the four required messages, nothing sent.
    v.click("submitForApproval");
    QStringList errors;
    for (QLabel *l : v.allVisible<QLabel>("fieldError"))
        errors << l->text();
    EXPECT_EQ(errors, QStringList({"Expense title is required", "Amount is required",
                                   "Vendor / payee is required", "Payment method is required"}));

    // Fields are found by their accessible name. A name that matches nothing fills nothing and
    // reports no error here, so a renamed field shows up later as a "required" message.
    const auto fill = [&](const QString &accessible, const QString &text) {
        for (QLineEdit *e : v.navigator->findChildren<QLineEdit *>())
            if (e->accessibleName() == accessible)
                e->setText(text);
    };
    fill("Expense title", "Paint");
    fill("Vendor / payee", "PaintCo");
    fill("Payment method", "card");
    // A comma followed by two digits is refused, not read as 12.50 or 1250. The grouped
    // "₦1,250.50" used further down is accepted, symbol included.
    fill("Amount", "12,50");
    v.click("submitForApproval");
    EXPECT_TRUE(hasText(v, "Enter a valid amount"));

    // The directory and its files are deleted when this object goes out of scope. It lives to the
    // end of the test because the files must still be there when the submission uploads them.
    QTemporaryDir dir;
    QStringList files;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file holds its own name. The QFile closes at the end of each turn of the loop,
        // which writes the bytes out before the form can read them.
        f.write(name);
        files << f.fileName();
    }
    auto dialogs = std::make_unique<platform::ScriptedFileDialogs>();
    // One answer is used up by each call of _pickFiles. Both are queued now because the dialogs
    // object is moved away below.
    dialogs->openAnswers.enqueue({files[0], files[1]});
    dialogs->openAnswers.enqueue({files[2], files[3]});
    auto previous = platform::replaceFileDialogs(std::move(dialogs));
    await(page->_pickFiles());
    await(page->_pickFiles());
    platform::replaceFileDialogs(std::move(previous));
    // Two picks of two files make four, so a second pick adds to the first and does not replace
    // it.
    EXPECT_EQ(v.visible<QPushButton>("attachFiles")->text(), "4 documents selected");

    fill("Amount", "₦1,250.50");
    // A QCoro task starts running when it is called and returns at its first suspension. Holding
    // it without awaiting it leaves the submission halfway, which is when the busy state can be
    // seen.
    QCoro::Task<> submitting = page->_submit();
    // While the call runs: disabled, the label kept, an 18 by 18 spinner turning in the icon's
    // place.
    auto *button = v.visible<QPushButton>("submitForApproval");
    ASSERT_TRUE(page->isBusy());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), "Submit for approval");
    auto *spinner = button->findChild<BusySpinner *>("submitSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isTurning());
    EXPECT_EQ(spinner->size(), QSize(18, 18));
    // The icon's place is before the label, so the spinner must lie wholly in the left half of the
    // button.
    EXPECT_LT(spinner->geometry().right(), button->width() / 2);
    // Runs the submission to its end. The database is read only after this, when the record and
    // its files have been stored.
    await(std::move(submitting));
    // The association id is enough to find the record: the two earlier presses were refused by the
    // form, so this is the one expense sent.
    const QString id =
        governanceValue("select id from public.expenses where association_id = $1::uuid",
                        {t.associationId.toUtf8()});
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(governanceValue("select amount || currency from public.expenses where id = $1::uuid",
                              {id.toUtf8()}),
              "1250.50NGN");
    // Sorting by storage path must give back the order in which the files were picked, across both
    // dialogs.
    EXPECT_EQ(governanceValue("select string_agg(file_name, ',' order by storage_path) from "
                              "public.financial_documents where record_id = $1::uuid",
                              {id.toUtf8()}),
              "a.txt,b.txt,c.txt,d.txt");
}

// A form closed while its first step (the association's context) runs still sends what was typed
// at the press.
TEST_F(ExpensesPages, AFormClosedWhileItsSubmissionRunsStillSendsIt) {
    const TestTenant t = createTenant();
    session.signIn(t.treasurer);
    auto *page = new CreateExpensePage;
    View v(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.text("amountPrefix") == "$ "; }));
    for (const auto &[accessible, text] :
         {std::pair{"Expense title", "Closed early"}, std::pair{"Vendor / payee", "PaintCo"},
          std::pair{"Payment method", "card"}, std::pair{"Amount", "40"}})
        for (QLineEdit *e : v.navigator->findChildren<QLineEdit *>())
            if (e->accessibleName() == QLatin1String(accessible))
                e->setText(QLatin1String(text));
    QCoro::Task<> submitting = page->_submit();
    // Shows that the submission is suspended and not finished. Otherwise deleting the page on the
    // next line would prove nothing.
    ASSERT_TRUE(page->isBusy());
    // The coroutine's state belongs to the task held here and not to the page, so it survives the
    // deletion. For this to work, _submit must take what it needs from the fields before it first
    // suspends and must not touch the page afterwards without checking that it still exists.
    delete page;
    await(std::move(submitting));
    EXPECT_EQ(governanceValue("select title || ' ' || amount from public.expenses where "
                              "association_id = $1::uuid",
                              {t.associationId.toUtf8()}),
              "Closed early 40.00");
}

TEST_F(ExpensesPages, AQueryIsTypedInItsDialogAndBlankTextChangesNothing) {
    const TestTenant t = createTenant();
    const QString id = seedGovernanceRecord(t, "expenses", "pending", "Hall", "250");
    session.signIn(t.admin);
    reset();
    // The second pass opens a record that the first has already set to "queried", so it also shows
    // that such a record can be queried again.
    for (const int width : {1440, 600}) {
        View v(new ExpenseDetailsPage(id, FinancialGovernanceRecordType::expense), width);
        ASSERT_TRUE(v.waitFor("queryButton"));
        // The blank text goes first. The dialog closes for both entries, so only the row count
        // below tells them apart.
        for (const char *typed : {"   ", " Which bank? "}) {
            v.click("queryButton");
            ASSERT_TRUE(v.waitFor("composerField"));
            EXPECT_TRUE(hasText(v, "Query record"));
            v.visible<QPlainTextEdit>("composerField")->setPlainText(typed);
            v.click("composerSubmit");
            ASSERT_TRUE(QTest::qWaitFor([&] { return v.visible("composerField") == nullptr; }));
        }
        // The dialog can close before the message is stored, so the count is polled. Each pass
        // adds one row, making 1 after the wide window and 2 after the narrow one; a blank that
        // was sent would add to that.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return governanceValue("select count(*) from public.financial_review_threads where "
                                   "record_id = $1::uuid",
                                   {id.toUtf8()}) == (width == 1440 ? "1" : "2");
        }));
        EXPECT_EQ(governanceValue("select status from public.expenses where id = $1::uuid",
                                  {id.toUtf8()}),
                  "queried");
    }
}

// The review conversation's reply box is one line tall until its text needs more, up to three.
TEST(ReviewThreadComposer, GrowsFromOneLineToThree) {
    core::AppTheme::lightTheme().apply();
    ReviewThread thread(FinancialGovernanceRecordType::expense, QStringLiteral("record"), {});
    thread.resize(500, 400);
    thread.show();
    // The layout must have run before the empty height is measured, since the later heights are
    // compared with it.
    QApplication::processEvents();
    auto *composer = thread.findChild<QPlainTextEdit *>(QStringLiteral("reviewComposer"));
    ASSERT_NE(composer, nullptr);
    const int line = composer->fontMetrics().lineSpacing();
    const int empty = composer->height();
    composer->setPlainText(QStringLiteral("Which bank?\nThe receipt\nis attached"));
    QApplication::processEvents();
    // The empty box already has room for one line, so three lines add two. With a line spacing of
    // 20 and an empty height of 40, the box must be 80 high.
    EXPECT_EQ(composer->height(), empty + 2 * line);
    composer->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    QApplication::processEvents();
    EXPECT_EQ(composer->height(), empty + 2 * line) << "three lines at most";
}
