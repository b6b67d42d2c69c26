// The finance screens: the reply and error texts of the payout calls, the typed delete, proof
// content types, the receipt document; the finance center's role gate, its debounced reloads and
// one-at-a-time actions; a member's online payment through the hosted stand-in page and a proof
// upload, against the shared backend.
#include "app/core/shell_session_fixture.h"
#include "app/features/finance_test_support.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/recording_file_opener.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/platform/scripted_web_view_controller.h"
#include "core/services/ui_cache_manager.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/services/finance_receipt_service.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;
using namespace std::chrono_literals;

namespace {

// A failed statement is reported with its error and its SQL but does not stop the test:
// EXPECT_TRUE is not fatal, so the caller goes on with whatever value() holds for the failed
// result.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// Hands the page's closing sentence out through a pointer, so that a test can hold the task, drive
// the hosted page meanwhile and poll until the string is no longer empty. The string has to
// outlive the task.
QCoro::Task<> onboard(FinanceCenterPage *page, QString *sentence) {
    *sentence = co_await page->_openStripeConnectOnboarding();
}

// Suspends only the calling coroutine while the event loop keeps running, unlike QTest::qWait in
// the test bodies. The timer lives in the coroutine frame and so survives the suspension. Starting
// it before the co_await loses nothing, because it can fire only once control is back in the event
// loop.
QCoro::Task<> pause(std::chrono::milliseconds ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &QTimer::timeout);
}

// Shortens the shared finance timings for one test. Declare it before the session and the Host:
// locals are destroyed in reverse order, so the short values then last as long as the page does.
struct ShortClocks {
    ShortClocks() {
        FinanceTimings::debounce = 50ms;
        FinanceTimings::paymentCheck = 50ms;
        FinanceTimings::snackBar = 200ms;
    }
    // Writes fixed values rather than the ones found on entry, so a different setting made before
    // the object was built is not brought back. dialogClose is not covered; the dues test sets
    // that one itself.
    ~ShortClocks() {
        FinanceTimings::debounce = 500ms;
        FinanceTimings::paymentCheck = 1000ms;
        FinanceTimings::snackBar = 4000ms;
    }
};

// A navigator holding one page, shown at `width`.
struct Host {
    // Destroying the Host destroys the navigator and closes the page with it. The tests create
    // pages with new and never delete them.
    std::unique_ptr<core::AppNavigator> navigator{new core::AppNavigator};
    // The final processEvents delivers the pending show and layout events, so a test can look for
    // visible widgets right after the constructor.
    explicit Host(QWidget *page, int width = 1280) {
        navigator->resize(width, 900);
        navigator->show();
        navigator->setInitialRoute(page);
        QApplication::processEvents();
    }
    // Several widgets may share an object name, for instance on tabs that are not showing, so
    // hidden ones are passed over. Returns nullptr when none is on screen, which the tests use
    // both as a polling condition and as proof of absence.
    template<class W = QWidget> W *visible(const QString &name) const {
        for (W *w : navigator->findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // The text and kind of the current snack bar. The tests below expect 0 for success, 1 for the
    // violet notice and 2 for red; -1 with an empty text means that there is no snack bar, or that
    // it is not a QLabel.
    std::pair<QString, int> snack() const {
        QWidget *s = navigator->currentSnackBar();
        auto *l = qobject_cast<QLabel *>(s);
        return l ? std::pair{l->text(), l->property("kind").toInt()} : std::pair{QString(), -1};
    }
};

// Gives the association an account that can take charges, which a checkout needs to get past the
// server's refusal. An account that already exists only has its charges switched on. The returning
// clause gives sqlValue something to read.
void enableCharges(const QString &association) {
    sqlValue("insert into public.association_payment_accounts (association_id, stripe_account_id, "
             "charges_enabled, payouts_enabled, onboarding_status) values ($1::uuid, 'acct_t', "
             "true, true, 'complete') on conflict (association_id) do update set "
             "charges_enabled = true returning id",
             {association.toUtf8()});
}

// Adds an unpaid invoice due in ten days and returns its id. The amount is decimal text in whole
// currency units, so "12.5" is twelve and a half, whereas the finance models count in hundredths.
QString invoiceFor(const TestTenant &t, const QString &member, const char *amount = "20") {
    return sqlValue("insert into public.member_invoices (association_id, member_id, title, amount, "
                    "status, due_date) values ($1::uuid, $2::uuid, 'June dues', $3::numeric, "
                    "'unpaid', now() + interval '10 days') returning id",
                    {t.associationId.toUtf8(), member.toUtf8(), amount});
}

} // namespace

// Covers the order in which a message is searched for a sentence fit for the user, and the rule
// that a reply which is not a JSON object counts as empty.
TEST(FinanceTexts, FunctionErrorMessagesPickTheUsersText) {
    const QString fallback = QStringLiteral("fallback");
    struct Case {
        const char *text;
        const char *expected;
    };
    // In a details map the inner "details" entry wins over "error", so the second case gives "Has
    // payments" and not "x". Plain details text is cut at its first comma: "plain text, more"
    // becomes "plain text". Otherwise a leading "Exception: " is dropped, and an empty text gives
    // the fallback.
    for (const Case &c : {
             Case{"FunctionException(status: 400, details: {error: Not yours, ok: false}, "
                  "reasonPhrase: Bad Request)",
                  "Not yours"},
             Case{"FunctionException(status: 409, details: {details: Has payments, error: x}, "
                  "reasonPhrase: Conflict)",
                  "Has payments"},
             Case{"FunctionException(status: 500, details: plain text, more, reasonPhrase: x)",
                  "plain text"},
             Case{"Exception: connection refused", "connection refused"},
             Case{"", "fallback"},
         })
        EXPECT_EQ(FinanceService::_functionErrorMessage(QLatin1String(c.text), fallback),
                  QLatin1String(c.expected))
            << c.text;
    // A string or an array gives an empty map, so looking up a key in such a reply simply finds
    // nothing.
    EXPECT_TRUE(FinanceService::_functionResponseMap(QJsonValue(QStringLiteral("x"))).isEmpty());
    EXPECT_TRUE(FinanceService::_functionResponseMap(QJsonArray{1}).isEmpty());
    EXPECT_EQ(FinanceService::_functionResponseMap(QJsonObject{{"a", 1}}).value("a").toInt(), 1);
}

TEST(FinanceTexts, ConfirmationsContentTypesTabsAndMoney) {
    // Case and surrounding spaces are forgiven, but the whole word has to be there and nothing
    // after it: "DELET" and "DELETE IT" are both refused.
    for (const char *yes : {"DELETE", "delete", "  Delete  "})
        EXPECT_TRUE(financeDeleteConfirmed(QLatin1String(yes))) << yes;
    for (const char *no : {"", "DELET", "DELETE IT", "remove"})
        EXPECT_FALSE(financeDeleteConfirmed(QLatin1String(no))) << no;
    // The type follows the file extension whatever its case. A missing or unlisted extension falls
    // back to the generic binary type instead of being an error.
    const QList<std::pair<const char *, const char *>> types{
        {"scan.PDF", "application/pdf"},
        {"a.png", "image/png"},
        {"b.JPG", "image/jpeg"},
        {"c.jpeg", "image/jpeg"},
        {"d.gif", "image/gif"},
        {"e.webp", "image/webp"},
        {"noextension", "application/octet-stream"},
        {"x.exe", "application/octet-stream"}};
    for (const auto &[name, type] : types)
        EXPECT_EQ(financeProofContentType(QLatin1String(name)), QLatin1String(type)) << name;
    // Valid tab indexes run from 0 to 5. Anything outside is moved to the nearer end, so -3 opens
    // the first tab and 9 the last.
    for (const auto &[in, out] :
         QList<std::pair<int, int>>{{-3, 0}, {0, 0}, {4, 4}, {5, 5}, {9, 5}})
        EXPECT_EQ(FinanceCenterPage::clampTab(in), out) << in;
    // Amounts are in hundredths: -123450 is 1,234.50 with the minus sign after the currency
    // symbol, and 5 keeps its leading zeros as 0.05.
    EXPECT_EQ(FinanceReceiptService::_money("USD", -123450), "$-1,234.50");
    EXPECT_EQ(FinanceReceiptService::_money("EUR", 5), "€0.05");
    // A space turns into an underscore and a slash into a hyphen. Left in, the slash would be read
    // as a folder separator in the suggested path.
    EXPECT_EQ(FinanceReceiptService::suggestedFileName("RCP 2026/000001"),
              "kelmar_finance_receipt_RCP_2026-000001.pdf");
    EXPECT_EQ(financeSnackColor(FinanceSnackKind::notice), QColor("#7C3AED"));
    // An address that belongs to no finance page yields a null pointer, so a caller has to check
    // before using the result.
    EXPECT_EQ(financePageForAddress("/other"), nullptr);
    // The stored type is trimmed and compared without regard to case, hence "IMAGE/PNG " with its
    // trailing space still counts as an image. An empty type does not.
    for (const auto &[mime, image] : QList<std::pair<const char *, bool>>{
             {"IMAGE/PNG ", true}, {"image/jpeg", true}, {"application/pdf", false}, {"", false}}) {
        PaymentProofModel proof;
        proof.mimeType = QLatin1String(mime);
        EXPECT_EQ(finance_widgets::proofIsImage(proof), image) << mime;
    }
}

// Builds a receipt from its own fields and the access context alone, with no backend and no stored
// invoice or payment behind it.
TEST(FinanceReceipt, IsOnePdfPageWithSubstitutesAndAuthorMetadata) {
    FinanceAccessContext c;
    c.userId = QStringLiteral("u");
    c.displayName = QStringLiteral("Ada Member");
    c.associationName = QStringLiteral("Harbour Club");
    FinanceReceiptModel r;
    r.receiptNumber = QStringLiteral("RCP-2026-000007");
    r.invoiceId = QStringLiteral("i");
    r.paymentId = QStringLiteral("p");
    r.amountPaid = 2500;
    r.platformFee = 38;
    r.currency = QStringLiteral("GBP");
    r.paidAt = QDateTime::currentDateTime();
    // The substitutes stand in for an invoice and a payment using what the receipt and context
    // know. The title is a general one, the member name is the context's display name, and the net
    // amount is paid minus fee: 2500 - 38 = 2462.
    const FinanceInvoiceModel invoice = FinanceReceiptService::substituteInvoice(c, r);
    const FinancePaymentModel payment = FinanceReceiptService::substitutePayment(c, r);
    EXPECT_EQ(invoice.title, "Association payment");
    EXPECT_EQ(invoice.memberName, "Ada Member");
    EXPECT_EQ(payment.netAmountToAssociation, 2462);
    EXPECT_EQ(payment.status, "approved");
    const QByteArray pdf = FinanceReceiptService::buildReceiptPdf(c, invoice, payment, r);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // Counts page objects by the whitespace that follows the name. A search for "/Type /Page"
    // alone would also match "/Type /Pages", the node of the page tree, and give one too many.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              1);
    // The author is looked for in the XMP metadata, where it is written as a list item.
    EXPECT_TRUE(pdf.contains("<rdf:li>Kelmar</rdf:li>"));
    // The page width is 595 points, which is A4. The match stops there, so a fraction after it or
    // the height cannot upset the test.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595"));
}

TEST(FinanceCenter, ManagersSeeTheirDataAndOtherRolesNeverSeeTheSnapshot) {
    // Snapshots outlive the page that stored them, so one left by an earlier test could otherwise
    // be on screen before this test has loaded anything.
    FinanceCenterPage::clearSnapshots();
    const TestTenant t = createTenant();
    {
        ShellSession session;
        session.signIn(t.treasurer);
        // Asking for tab 9 also checks that the constructor clamps its argument; the page has to
        // open on tab 5, which is the payment methods tab.
        auto *page = new FinanceCenterPage(9);
        Host host(page);
        EXPECT_EQ(page->currentTab(), 5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
        EXPECT_EQ(page->dashboard()->context.associationId, t.associationId);
        EXPECT_EQ(page->channelCount(), 10);
        EXPECT_NE(host.visible(QStringLiteral("financePaymentMethodsTab")), nullptr);
    }
    // The member signs in after the treasurer's page has loaded the same association in this
    // process. That is the situation in which a kept snapshot could show to the wrong role.
    ShellSession session;
    session.signIn(t.member);
    auto *page = new FinanceCenterPage(0);
    Host host(page);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.visible(QStringLiteral("financeCenterError")) != nullptr; }, 15000));
    // The error panel is not enough by itself: the page must hold no dashboard data either,
    // neither from a load nor from the treasurer's snapshot.
    EXPECT_FALSE(page->dashboard().has_value());
    bool saysManagerOnly = false;
    // The sentence may sit in any label of the error panel, so they are all searched and one match
    // is enough.
    for (QLabel *l : host.visible(QStringLiteral("financeCenterError"))->findChildren<QLabel *>())
        saysManagerOnly |= l->text().contains("Only the association administrator or treasurer");
    EXPECT_TRUE(saysManagerOnly);
}

// The tabs not on screen are built after the first frame, or after a short while without one;
// held, they wait for the release and then for the frame again.
TEST(FinanceLazyTabs, TheRestWaitsForTheFrameAndWhileHeld) {
    // Both rounds start alike, with only the current tab built. They differ in what lets the other
    // two follow: the frame alone, or the release and then the frame.
    for (const bool held : {false, true}) {
        QTabWidget tabs;
        for (int i = 0; i < 3; ++i)
            tabs.addTab(new QWidget, QString::number(i));
        QList<int> builds;
        // Records each index as it is built, so the list shows both the order of the builds and
        // whether a tab was built twice.
        finance_widgets::LazyTabs lazy(&tabs, [&](int index, bool) -> QWidget * {
            builds << index;
            return new QLabel(QString::number(index));
        });
        tabs.resize(400, 300);
        tabs.show();
        // The hold is set before the rebuild, so the rebuild already knows that the other tabs
        // have to wait. The current tab is built at once all the same.
        lazy.setHeld(held);
        lazy.rebuild();
        EXPECT_EQ(builds, QList<int>{0});
        if (!held) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return builds.size() == 3; }, 5000));
            continue;
        }
        QTest::qWait(400); // past the frame and the while without one
        EXPECT_EQ(builds, QList<int>{0});
        // Releasing only schedules the remaining builds. The list is still unchanged on the next
        // line because the event loop has not run in between.
        lazy.setHeld(false);
        EXPECT_EQ(builds, QList<int>{0}) << "not inside the release";
        EXPECT_TRUE(QTest::qWaitFor([&] { return builds.size() == 3; }, 5000));
    }
}

// Opened again, the center shows its last data at once; its first load keeps what is on screen
// when it finds the same, and the other tabs come once that load is in.
TEST(FinanceCenter, TheReopenedCenterRebuildsOnlyWhenItsFirstLoadFindsAChange) {
    // Without an empty start the first page here could already be a reopened one, and its load
    // would not be the one that fills the snapshot.
    FinanceCenterPage::clearSnapshots();
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.treasurer);
    // True once at least `loads` loads have begun and none is running. Checking isLoading alone
    // would also accept a page that has not started its first load.
    const auto loaded = [](FinanceCenterPage *page, int loads) {
        return QTest::qWaitFor([&] { return page->loadsStarted() >= loads && !page->isLoading(); },
                               15000);
    };
    {
        // Fills the snapshot that the later pages open with. The page closes at the end of the
        // block while the snapshot stays behind. The invoices tab is awaited because it is built
        // only after the load.
        auto *page = new FinanceCenterPage(0);
        Host host(page);
        ASSERT_TRUE(loaded(page, 1));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->findChild<QWidget *>("financeInvoicesTab") != nullptr; }, 15000));
    }
    // The order of the rounds matters: the first reopens on unchanged data, and the second adds an
    // invoice before opening, so the snapshot it shows is one invoice behind the server.
    for (const bool changed : {false, true}) {
        if (changed)
            invoiceFor(t, t.member.id);
        auto *page = new FinanceCenterPage(0);
        Host host(page);
        // A QPointer turns null when its widget is deleted. With a plain pointer, a rebuilt tab
        // placed at the same address could pass for the old one.
        const QPointer<QWidget> overview = host.visible(QStringLiteral("financeOverviewTab"));
        ASSERT_NE(overview, nullptr) << "the last data at once";
        // The other tabs come only after the first load, so the appearance of the invoices tab is
        // the sign that this load has been dealt with.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->findChild<QWidget *>("financeInvoicesTab") != nullptr; }, 15000));
        EXPECT_EQ(page->loadsStarted(), 1);
        // The same widget must still be on screen when the load found nothing new, and a different
        // one when it found the added invoice.
        EXPECT_EQ(host.visible(QStringLiteral("financeOverviewTab")) == overview.data(), !changed);
        EXPECT_EQ(page->invoices().size(), changed ? 1 : 0);
    }
    // What was loaded ends with the session: after a sign-out the centre loads afresh.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *page = new FinanceCenterPage(0);
    Host host(page);
    // With the snapshot gone the page is loading from the start, and there is no overview to show
    // until the answer arrives.
    EXPECT_TRUE(page->isLoading());
    EXPECT_EQ(host.visible(QStringLiteral("financeOverviewTab")), nullptr);
}

TEST(FinanceCenter, BurstsReloadOnceAndActionsRunOneAtATime) {
    ShortClocks clocks;
    FinanceCenterPage::clearSnapshots();
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    auto *page = new FinanceCenterPage(0);
    Host host(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value() && !page->isLoading(); },
                                15000));
    // Lets anything still pending from the opening settle, four times the 50 ms pause, so that the
    // count taken next is a steady starting point.
    QTest::qWait(200);
    const int before = page->loadsStarted();
    // A burst of five changes, each before the last one's pause is over: one reload once the
    // burst has passed, and nothing left waiting after it.
    auto *debounce = page->findChild<QTimer *>(QStringLiteral("financeReloadDebounce"));
    ASSERT_NE(debounce, nullptr);
    // Every call starts the pause again. processEvents gives a timer that had already run out the
    // chance to fire, so a reload per call would show up in the count.
    for (int i = 0; i < 5; ++i) {
        page->_scheduleRefresh();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->loadsStarted() > before && !page->isLoading(); },
                                15000));
    // With the timer stopped no further reload is waiting, which makes the count on the next line
    // final and not just the count so far.
    EXPECT_FALSE(debounce->isActive());
    EXPECT_EQ(page->loadsStarted(), before + 1);

    // A second action while one runs is dropped; the dialog runner refuses with the busy text.
    int runs = 0;
    bool release = false;
    // Stays in progress until `release` is set, which keeps the page busy as long as the test
    // needs. The lambda is a named local because a coroutine reads its captures from the closure
    // object, which has to outlive the suspended run. The inline lambdas further down capture
    // nothing.
    auto slow = [&]() -> QCoro::Task<> {
        ++runs;
        co_await pause(10ms);
        while (!release)
            co_await pause(10ms);
    };
    // The action starts inside the call, so the page is already busy when the call returns and the
    // second request meets it in that state.
    auto first = page->_runAction(slow, QStringLiteral("Done."));
    EXPECT_TRUE(page->isBusy());
    auto second = page->_runAction(slow, QStringLiteral("Done."));
    std::string refusal;
    // Where _runAction drops a second request quietly, _runDialogAction throws, so the refusal has
    // to be caught here.
    try {
        await(page->_runDialogAction(slow, QStringLiteral("x")));
    } catch (const FinanceException &e) {
        refusal = e.message().toStdString();
    }
    EXPECT_EQ(refusal, "Another finance action is already in progress. Please wait a moment.");
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 15000));
    // Only the first action ever entered the lambda. Had the second been queued instead of
    // dropped, it would have run after the release and made this 2.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(host.snack(), (std::pair{QStringLiteral("Done."), 0}));

    // The online-payment refusal is a violet notice whatever its case; others are red, unprefixed.
    host.navigator->clearSnackBars();
    // The message is recognised after trimming and whatever its case, and the standard wording is
    // shown in place of the one thrown. The short pause makes the exception leave a resumed
    // coroutine and not the initial call.
    await(page->_runAction(
        []() -> QCoro::Task<> {
            co_await pause(1ms);
            throw FinanceException(QStringLiteral("  ONLINE payment is not available yet. "));
        },
        QStringLiteral("x")));
    EXPECT_EQ(host.snack(), (std::pair{QStringLiteral("Online payment is not available yet."), 1}));
    host.navigator->clearSnackBars();
    // An exception of another type never shows its own text: "boom" is replaced by the general
    // sentence, in red.
    await(page->_runAction(
        []() -> QCoro::Task<> {
            co_await pause(1ms);
            throw std::runtime_error("boom");
        },
        QStringLiteral("x")));
    EXPECT_EQ(host.snack().first,
              "We could not complete that finance action right now. Please try again.");
    EXPECT_EQ(host.snack().second, 2);
}

TEST(MemberPayments, CheckoutThroughTheHostedPagePaysOnceAndShowsItsReceipt) {
    ShortClocks clocks;
    MemberFinancePage::clearSnapshots();
    auto script = std::make_shared<platform::ScriptedWebViewController::Script>();
    // The factory is shared by the whole process. The page lives in an inner block so that it is
    // gone before the previous factory is put back at the end.
    auto previous = platform::replaceWebViewControllerFactory(
        platform::ScriptedWebViewController::factory(script));
    const TestTenant t = createTenant();
    enableCharges(t.associationId);
    const QString invoice = invoiceFor(t, t.member.id);
    {
        ShellSession session;
        session.signIn(t.member);
        auto *page = new MemberFinancePage;
        Host host(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
        ASSERT_EQ(page->dashboard()->outstandingInvoices.size(), 1);
        EXPECT_EQ(page->channelCount(), 5);
        // The task is held and not awaited, because it cannot finish until the test has played the
        // browser's part further down.
        auto paying = page->_startInvoiceStripePayment(page->dashboard()->outstandingInvoices[0]);
        // The script records every address given to the web view, so its first entry means the
        // checkout page has been opened.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !script->loads.isEmpty(); }, 15000));
        EXPECT_TRUE(page->isBusy());
        const QUrl checkout = script->loads.last();
        EXPECT_TRUE(checkout.path().startsWith("/_fake/stripe/invoice/"));

        // The test presses "Pay" as the browser would and follows the redirect.
        QNetworkAccessManager net;
        // Redirects are handled by hand because the test needs the return address itself. If the
        // manager followed it, the web view would never be told where the payment led.
        QNetworkRequest request(QUrl(checkout.toString() + "/pay"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = net.post(request, QByteArray());
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
        const QUrl back = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        reply->deleteLater();
        ASSERT_TRUE(back.isValid());
        // The redirect target may be relative, so it is resolved against the checkout address.
        // Moving the scripted view there is what tells the waiting payment that the member has
        // come back.
        script->last->navigate(checkout.resolved(back));

        // Paid and receipted: the member is told so and lands where the receipt is.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 15000));
        EXPECT_EQ(page->currentTab(), MemberFinancePage::receipts);
        EXPECT_EQ(host.snack(), (std::pair{QStringLiteral("Your payment is complete and the "
                                                          "invoice is paid. Its receipt is on "
                                                          "the Receipts tab."),
                                           0}));
        EXPECT_EQ(page->dashboard()->paidInvoices.size(), 1);
        EXPECT_EQ(page->dashboard()->receipts.size(), 1);
        // A second press on the same page writes nothing.
        QNetworkReply *again = net.post(request, QByteArray());
        ASSERT_TRUE(QTest::qWaitFor([&] { return again->isFinished(); }, 15000));
        EXPECT_EQ(again->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        again->deleteLater();
    }
    EXPECT_EQ(sqlValue("select count(*) from public.member_payments where invoice_id = $1::uuid",
                       {invoice.toUtf8()}),
              "1");
    platform::replaceWebViewControllerFactory(std::move(previous));
}

TEST(MemberPayments, RefusedCheckoutIsRedAndAProofGoesUpWithItsType) {
    ShortClocks clocks;
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    // The odd amount shows the formatting: the dialog has to offer 12.5 as "12.50".
    const QString invoice = invoiceFor(t, t.member.id, "12.5");
    QTemporaryDir dir;
    // The extension is in upper case on purpose; the proof must still be stored as image/png.
    const QString file = dir.filePath("transfer.PNG");
    {
        // Leaving this block closes the file, so its bytes are written out before the upload reads
        // them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG fake");
    }
    auto dialogs = std::make_unique<platform::ScriptedFileDialogs>();
    // Ownership moves to the platform on the next line. The plain pointer stays usable for queuing
    // answers until the previous dialogs are put back at the end.
    auto *scripted = dialogs.get();
    auto previous = platform::replaceFileDialogs(std::move(dialogs));
    ShellSession session;
    session.signIn(t.member);
    auto *page = new MemberFinancePage;
    Host host(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    // No payout account yet: the server's refusal reaches the member in red.
    await(page->_startInvoiceStripePayment(page->dashboard()->outstandingInvoices.value(0)));
    // The same sentence is a violet notice, kind 1, when it comes through the finance center's
    // _runAction. On the member's page the refused checkout is red, kind 2.
    EXPECT_EQ(host.snack(), (std::pair{QStringLiteral("Online payment is not available yet."), 2}));
    // The refusal has to free the page again, or the proof upload that follows could be turned
    // away as a second action.
    EXPECT_FALSE(page->isBusy());

    // The answer has to be queued before the call, since the scripted dialog takes it from the
    // queue when the page asks for a file.
    scripted->openAnswers.enqueue({file});
    auto upload = page->_submitProof(page->dashboard()->outstandingInvoices.value(0),
                                     QStringLiteral("bank_transfer"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.visible(QStringLiteral("financeProofDialog")) != nullptr; }, 5000));
    auto *amount = host.visible<QLineEdit>(QStringLiteral("financeProofAmount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->text(), "12.50");
    amount->clear(); // a cleared amount pays the total due
    host.visible<QPushButton>(QStringLiteral("financeDialogSubmit"))->click();
    // The page moves to the pending tab once the proof has gone up, which makes the tab change the
    // signal that the rows can be read.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->currentTab() == MemberFinancePage::pending; }, 15000));
    // Joins the proof to its payment to check both at once: the type that came from
    // "transfer.PNG", and the cleared amount stored as the full 12.50.
    EXPECT_EQ(sqlValue("select p.mime_type || ' ' || m.gross_amount from public.payment_proofs p "
                       "join public.member_payments m on m.id = p.payment_id where "
                       "p.invoice_id = $1::uuid",
                       {invoice.toUtf8()}),
              "image/png 12.50");
    platform::replaceFileDialogs(std::move(previous));
}

// Runs the save with scripted dialogs and a recording opener, so no real window or viewer appears.
// The kept pointers are valid until the previous services return at the end.
TEST(FinanceReceipt, SavesWithThePdfExtensionOpensItAndReportsFailuresInRed) {
    QTemporaryDir dir;
    auto dialogs = std::make_unique<platform::ScriptedFileDialogs>();
    auto *scripted = dialogs.get();
    auto previousDialogs = platform::replaceFileDialogs(std::move(dialogs));
    auto opener = std::make_unique<platform::RecordingFileOpener>();
    auto *recording = opener.get();
    auto previousOpener = platform::replaceFileOpener(std::move(opener));
    // A plain widget will do here: the receipt service takes any widget as its page, and its
    // messages appear on the navigator around it.
    auto *page = new QWidget;
    Host host(page);
    MemberFinanceDashboardData data;
    data.context.displayName = QStringLiteral("Ada");
    FinanceReceiptModel receipt;
    receipt.receiptNumber = QStringLiteral("RCP-2026-000009");
    receipt.amountPaid = 100;
    receipt.paidAt = QDateTime::currentDateTime();

    // The chosen name has no extension, so the file written and the one opened must both be
    // "mine.pdf".
    scripted->saveAnswers.enqueue(dir.filePath("mine"));
    await(FinanceReceiptService().saveReceipt(page, receipt, data));
    EXPECT_EQ(scripted->saveRequests.value(0).suggestedName,
              "kelmar_finance_receipt_RCP-2026-000009.pdf");
    EXPECT_EQ(recording->opened, QStringList{dir.filePath("mine.pdf")});
    QFile saved(dir.filePath("mine.pdf"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF"));

    // Cancelling writes nothing and says nothing; a path that cannot be written is red.
    await(FinanceReceiptService().saveReceipt(page, receipt, data));
    EXPECT_EQ(recording->opened.size(), 1);
    EXPECT_EQ(host.snack().second, -1);
    // The folders on this path do not exist, so the file cannot be created and the save has to
    // report it.
    scripted->saveAnswers.enqueue(dir.filePath("missing/folder/r.pdf"));
    await(FinanceReceiptService().saveReceipt(page, receipt, data));
    EXPECT_EQ(host.snack(),
              (std::pair{QStringLiteral("We could not save this receipt right now. Please try "
                                        "again."),
                         2}));
    platform::replaceFileOpener(std::move(previousOpener));
    platform::replaceFileDialogs(std::move(previousDialogs));
}

TEST(MemberPayments, OnlyTheMembersOwnChangesReloadTheirPage) {
    ShortClocks clocks;
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.member);
    auto *page = new MemberFinancePage;
    Host host(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    QTest::qWait(1500); // the channels join
    // Taken only after the wait, so that loads belonging to the opening of the page are not
    // mistaken for a reaction to the invoices below.
    const int before = page->loadsStarted();
    // An invoice for another person of the same association. The wait after it is twenty times the
    // 50 ms pause, long enough for a wrongly scheduled reload to show in the count.
    invoiceFor(t, t.secretary.id);
    QTest::qWait(1000);
    EXPECT_EQ(page->loadsStarted(), before);
    invoiceFor(t, t.member.id);
    // The counter goes up when a reload starts, not when its data is in, so the new invoice is
    // waited for separately afterwards.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->loadsStarted() > before; }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->dashboard()->outstandingInvoices.size() == 1; }, 5000));
}

TEST(FinanceCenter, PayoutSetupThroughTheHostedPageAndTheBackArrowBothRefresh) {
    ShortClocks clocks;
    FinanceCenterPage::clearSnapshots();
    auto script = std::make_shared<platform::ScriptedWebViewController::Script>();
    auto previous = platform::replaceWebViewControllerFactory(
        platform::ScriptedWebViewController::factory(script));
    const TestTenant t = createTenant();
    {
        ShellSession session;
        session.signIn(t.treasurer);
        // Opens on the payment methods tab, the last one.
        auto *page = new FinanceCenterPage(5);
        Host host(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));

        // Left by the back arrow: still refreshed, and said so.
        QString sentence;
        auto first = onboard(page, &sentence);
        ASSERT_TRUE(QTest::qWaitFor([&] { return script->loads.size() == 1; }, 15000));
        // Takes the hosted page off the navigator as the back arrow does, without the web view
        // having reached any return address.
        host.navigator->pop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sentence.isEmpty(); }, 15000));
        EXPECT_EQ(sentence, "Stripe payout management was opened successfully.");

        // Finished on the hosted page: the account reads as set up after the refresh.
        sentence.clear();
        // The sentence was cleared first, because the wait below takes any text as the end of the
        // run and would stop at once on the old one.
        auto second = onboard(page, &sentence);
        // The script is shared by both runs and its list keeps growing, so the second hosted page
        // is the second entry.
        ASSERT_TRUE(QTest::qWaitFor([&] { return script->loads.size() == 2; }, 15000));
        const QUrl onboarding = script->loads.last();
        EXPECT_TRUE(onboarding.path().startsWith("/_fake/stripe/connect/"));
        // Presses the button on the hosted page and moves the scripted view to the address that
        // comes back, as the browser would.
        script->last->navigate(pressHostedButton(onboarding, QStringLiteral("finish")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sentence.isEmpty(); }, 15000));
        EXPECT_EQ(sentence, "Stripe setup returned to Kelmar successfully.");
        // Polled separately, so the test does not depend on the refreshed dashboard being in place
        // at the moment the sentence is returned.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->dashboard()->settings.stripeConnectAccount.payoutsEnabled; },
            15000));
    }
    {
        // A member never reaches the payout functions.
        ShellSession session;
        session.signIn(t.member);
        std::string refusal;
        try {
            // Calls the service directly with no page in front of it, so the refusal cannot come
            // from the finance center's own role gate.
            await(FinanceService().createOrResumeStripeConnectOnboarding());
        } catch (const FinanceException &e) {
            refusal = e.message().toStdString();
        }
        EXPECT_EQ(refusal,
                  "Only the association administrator or treasurer can manage this finance "
                  "workflow.");
    }
    platform::replaceWebViewControllerFactory(std::move(previous));
}

TEST(MemberPayments, ContributionAmountsFixedSharePrefilledOrNone) {
    auto *page = new MemberFinancePage; // no backend: the page shows its error panel
    Host host(page, 1100);
    ContributionCampaignModel fixed;
    fixed.isMandatory = true;
    fixed.amountPerMember = 1500;
    // A mandatory campaign with a fixed share leaves nothing to choose: the answer is that share,
    // and no dialog needs to be pressed.
    EXPECT_EQ(await(page->_askContributionAmount(fixed)), std::optional<qint64>(1500));

    // Marked voluntary as well, the same campaign does ask, and the share becomes only the
    // prefilled suggestion: 1500 is shown as 15.00.
    ContributionCampaignModel more = fixed;
    more.isVoluntary = true;
    more.projectName = QStringLiteral("Roof");
    struct Case {
        const char *typed;
        std::optional<qint64> amount;
    };
    // A null `typed` leaves the prefilled text alone and gives 1500. " 20.5 " is trimmed and read
    // as 2050 hundredths. Text that is not a number gives no amount, the same result as
    // cancelling.
    for (const Case &c : {Case{nullptr, 1500}, Case{" 20.5 ", 2050}, Case{"abc", std::nullopt}}) {
        auto asked = page->_askContributionAmount(more);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return host.visible(QStringLiteral("financeContributionAmount")) != nullptr; },
            5000));
        auto *field = host.visible<QLineEdit>(QStringLiteral("financeContributionField"));
        EXPECT_EQ(field->text(), "15.00");
        if (c.typed)
            field->setText(QLatin1String(c.typed));
        host.visible<QPushButton>(QStringLiteral("financeDialogContinue"))->click();
        EXPECT_EQ(await(std::move(asked)), c.amount) << (c.typed ? c.typed : "prefilled");
        // Lets the closed dialog's pending events run before the next round searches for widgets
        // of the same names.
        QApplication::processEvents();
    }
    // With no share per member there is nothing to prefill. The field stays empty and the budget
    // appears only as a hint, 100000 hundredths as $1,000.00.
    ContributionCampaignModel open;
    open.projectBudget = 100000;
    auto asked = page->_askContributionAmount(open);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.visible(QStringLiteral("financeContributionField")) != nullptr; }, 5000));
    auto *field = host.visible<QLineEdit>(QStringLiteral("financeContributionField"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText(), "Project budget: $1,000.00");
    host.visible<QPushButton>(QStringLiteral("financeDialogCancel"))->click();
    EXPECT_EQ(await(std::move(asked)), std::nullopt);
}

TEST(FinanceCenter, TheDuesDialogValidatesCreatesAndCloses) {
    ShortClocks clocks;
    // ShortClocks does not touch this delay, so it is set here and put back on the last line of
    // the test.
    FinanceTimings::dialogClose = 10ms;
    FinanceCenterPage::clearSnapshots();
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.treasurer);
    auto *page = new FinanceCenterPage(1);
    Host host(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    // Without a rule to edit the dialog creates a new one, which the query further down finds in
    // the table.
    auto dialog = page->_openDuesDialog(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.visible(QStringLiteral("financeDuesDialog")) != nullptr; }, 5000));
    // The button is looked up once and pressed twice: a refused form stays open, showing its
    // feedback, so the pointer remains good for the second try.
    auto *submit = host.visible<QPushButton>(QStringLiteral("financeDialogSubmit"));
    submit->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return host.visible<QLabel>(QStringLiteral("financeFeedback")) != nullptr; }, 5000));
    EXPECT_EQ(host.visible<QLabel>(QStringLiteral("financeFeedback"))->text(),
              "Enter a valid title and amount before continuing.");
    host.visible<QLineEdit>(QStringLiteral("financeRuleTitle"))->setText("Monthly dues");
    host.visible<QLineEdit>(QStringLiteral("financeRuleAmount"))->setText("25");
    submit->click();
    // The task is ready only when the rule has been saved and the dialog is done, so both the
    // table and the dashboard can be read straight after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isReady(); }, 15000));
    EXPECT_EQ(sqlValue("select title || ' ' || amount from public.dues_rules where "
                       "association_id = $1::uuid",
                       {t.associationId.toUtf8()}),
              "Monthly dues 25.00");
    EXPECT_EQ(page->dashboard()->activeDuesRules, 1);
    FinanceTimings::dialogClose = 700ms;
}

TEST(MemberPayments, TimerBannersFollowTheDueDayGraceAndLateFee) {
    // Whole seconds are split into days, hours, minutes and seconds. A negative span is shown as
    // zero, so a countdown never runs below it.
    EXPECT_EQ(finance_widgets::formatDurationParts(2 * 86400 + 3 * 3600 + 4 * 60 + 5),
              "2d 3h 4m 5s");
    EXPECT_EQ(finance_widgets::formatDurationParts(-5), "0d 0h 0m 0s");
    FinanceInvoiceModel dues;
    dues.invoiceKind = QStringLiteral("dues");
    dues.amount = 10000;
    dues.gracePeriodDays = 2;
    dues.lateFeeBaseAmount = 1000;
    // The nine o'clock due time must not matter: the expected texts below count whole days, up to
    // 23:59:59.
    dues.dueDate = QDateTime(QDate(2026, 3, 5), QTime(9, 0));
    // Each copy differs from `dues` in a single field, so a changed text can be put down to the
    // late fee or to the grace days.
    FinanceInvoiceModel plain = dues;
    plain.lateFeeBaseAmount = 0;
    FinanceInvoiceModel oneDay = dues;
    oneDay.gracePeriodDays = 1;
    struct Case {
        const FinanceInvoiceModel *invoice;
        QDateTime now;
        bool late;
        const char *headline, *line, *caption, *icon;
    };
    // Grace ends at the last second of the final grace day. Due on 5 March with two days, that is
    // 7 March 23:59:59, so 5 March 23:59:00 leaves 2d 0h 0m 59s and 6 March at noon leaves 1d 11h
    // 59m 59s. One grace day ends a day sooner. On 9 March the invoice without a late fee is
    // simply overdue at its plain amount.
    const QList<Case> cases{
        {&dues, QDateTime(QDate(2026, 3, 5), QTime(23, 59, 0)), false, "Current due total: $100.00",
         "Payment enters late in 2d 0h 0m 59s", "Due date: 05/03/2026 • Grace: 2 days", "timer"},
        {&oneDay, QDateTime(QDate(2026, 3, 5), QTime(23, 59, 0)), false,
         "Current due total: $100.00", "Payment enters late in 1d 0h 0m 59s",
         "Due date: 05/03/2026 • Grace: 1 day", "timer"},
        {&dues, QDateTime(QDate(2026, 3, 6), QTime(12, 0, 0)), false, "Current due total: $100.00",
         "Grace period active: 1d 11h 59m 59s left", "Late fee begins after grace: $10.00",
         "schedule"},
        {&plain, QDateTime(QDate(2026, 3, 6), QTime(12, 0, 0)), false, "Current due total: $100.00",
         "Grace period active: 1d 11h 59m 59s left",
         "No extra late fee policy is attached to this invoice.", "schedule"},
        {&plain, QDateTime(QDate(2026, 3, 9), QTime(0, 0, 0)), true, "Payment is overdue",
         "Total to pay now: $100.00",
         "This invoice is late and should be settled as soon as possible.", "warning_amber"},
    };
    for (const Case &c : cases) {
        const auto b = finance_widgets::invoiceTimerBanner(*c.invoice, c.now);
        EXPECT_EQ(b.late, c.late) << c.line;
        // The expected texts are read as UTF-8 because some captions contain a bullet, which
        // Latin-1 would turn into several wrong characters.
        EXPECT_EQ(b.headline, QString::fromUtf8(c.headline));
        EXPECT_EQ(b.line, QString::fromUtf8(c.line));
        EXPECT_EQ(b.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(b.icon, QString::fromUtf8(c.icon));
    }
    // 8 March is the first day after grace. The next 2% step comes at the end of that day, so at
    // noon 11h 59m 59s remain. For the fee itself only the start of the line is checked.
    const auto late =
        finance_widgets::invoiceTimerBanner(dues, QDateTime(QDate(2026, 3, 8), QTime(12, 0, 0)));
    EXPECT_TRUE(late.late);
    EXPECT_TRUE(late.line.startsWith("Late fee now: $")) << late.line.toStdString();
    EXPECT_EQ(late.caption, "Next 2% increase in 0d 11h 59m 59s");
    EXPECT_EQ(late.icon, "trending_up");
}

// Both pages run several reads at once when they open; closing either before the reads answer
// must leave nothing behind that touches the page (the sanitizer run catches a use after free),
// and the next page of the same kind loads normally.
TEST(FinancePages, ClosingWhileTheReadsAreOutIsSafeAndTheNextPageLoads) {
    FinanceCenterPage::clearSnapshots();
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    invoiceFor(t, t.member.id);
    ShellSession session;
    {
        session.signIn(t.treasurer);
        // Closes the page three times and waits 0, 150 and 300 ms before the next one opens, so
        // the answers to the abandoned reads arrive at different moments.
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto *page = new FinanceCenterPage(0);
            auto host = std::make_unique<Host>(page);
            ASSERT_TRUE(QTest::qWaitFor([&] { return page->loadsStarted() > 0; }, 5000));
            // Guards the test itself: if the data were already in, closing the page would no
            // longer happen while the reads are out.
            ASSERT_FALSE(page->dashboard().has_value());
            host.reset();
            QTest::qWait(attempt * 150);
        }
        // Leaves time for late answers to arrive while no finance page is open.
        QTest::qWait(1500);
        auto *page = new FinanceCenterPage(0);
        Host host(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
        EXPECT_EQ(page->dashboard()->context.associationId, t.associationId);
    }
    // The same session now changes user, and the member's page goes through the same rounds.
    session.signIn(t.member);
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto *page = new MemberFinancePage;
        auto host = std::make_unique<Host>(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->loadsStarted() > 0; }, 5000));
        host.reset();
        QTest::qWait(attempt * 150);
    }
    QTest::qWait(1500);
    auto *page = new MemberFinancePage;
    Host host(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
    // The single invoice added at the start shows that the abandoned loads did not keep this page
    // from getting its full data.
    EXPECT_EQ(page->dashboard()->outstandingInvoices.size(), 1);
}
