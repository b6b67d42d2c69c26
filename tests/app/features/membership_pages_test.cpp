// The join and review pages on the shared backend: the join request road with the pending
// request dialog, the review page's accept (within and at the limit), reject and query, the add
// member page's checks, and the discovery page's mosaic, results and profile.
#include "app/core/shell_session_fixture.h"
#include "app/features/page_view.h"

#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/elided_label.h"
#include "features/join_communities/pages/association_profile_page.h"
#include "features/join_communities/pages/join_communities_page.h"
#include "features/join_communities/pages/join_request_page.h"
#include "features/join_communities/providers/join_providers.h"
#include "features/join_communities/widgets/community_card.h"
#include "features/members/pages/add_member_page.h"
#include "features/members/pages/pending_requests_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::join_communities;
using kelmar::members::AddMemberPage;
using kelmar::members::PendingRequestsPage;

namespace {

// Files a pending request straight into the table and returns its id. `created` is spliced in as
// an SQL expression, since a bound value would not be evaluated; pass it fixed SQL such as "now()
// - interval '2 hours'". The insert is checked with EXPECT because ASSERT needs a void function.
QString pending(const QString &associationId, const QString &email,
                const QString &created = QStringLiteral("now()")) {
    const SqlResult r = adminSql(
        "insert into public.association_join_requests (association_id, first_name, last_name, "
        "  email, status, created_at) values ($1, 'Ana', 'Lima', $2, 'pending', " +
            created.toUtf8() + ") returning id",
        {associationId.toUtf8(), email.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// The statement must return one number and use exactly one parameter, $1; a caller with a second
// value writes it into the text.
int count(const QByteArray &sql, const QString &arg) {
    return adminSql(sql, {arg.toUtf8()}).value().toInt();
}

// Gives the association an active subscription on the free plan with a member limit of the test's
// choosing. The limit is sent as text, hence the cast in the statement. Without this call a tenant
// has no subscription, which the reject test makes use of.
void subscribe(const QString &associationId, int limit) {
    const SqlResult r =
        adminSql("insert into public.subscriptions (association_id, plan_id, status, member_limit) "
                 "select $1, id, 'active', $2::int from public.plans where name = 'free'",
                 {associationId.toUtf8(), QByteArray::number(limit)});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// Builds the model by hand from the tenant, so a page can be opened without looking the
// association up. The id and name are the real ones, the other values are filler.
AssociationModel modelOf(const TestTenant &t) {
    AssociationModel m;
    m.id = t.associationId;
    m.name = t.name;
    m.type = QStringLiteral("Community Association");
    m.country = QStringLiteral("US");
    m.slug = QStringLiteral("s");
    m.createdAt = QDateTime::currentDateTimeUtc();
    return m;
}

} // namespace

// Joining ---------------------------------------------------------------------------------------

TEST(JoinRequestPageTest, MapsEachFailureToItsText) {
    struct Case {
        const char *error;
        const char *text; // nullptr: the dialog
    };
    // The marker for a request elsewhere has no text, because the page answers it with a dialog.
    // The three full sentences pass through unchanged, a unique violation (23505) gets its own
    // wording, and a failure of any other kind, such as the timeout, gets the general one.
    const Case cases[] = {
        {"PENDING_REQUEST_OTHER", nullptr},
        {"This email is already registered as a member of an association.",
         "This email is already registered as a member of an association."},
        {"You already have a pending request for this association. Please wait for approval.",
         "You already have a pending request for this association. Please wait for approval."},
        {"You are already a member of this association.",
         "You are already a member of this association."},
        {"PostgrestException(message: duplicate key value violates unique constraint, code: 23505)",
         "A request with this email already exists."},
        {"NetworkException(message: timed out)", "Failed to submit request. Please try again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        const std::optional<QString> got = joinRequestErrorText(c.error);
        if (c.text)
            EXPECT_EQ(got, QString::fromUtf8(c.text));
        else
            EXPECT_FALSE(got.has_value());
    }
    // The offset counts: 23:30 at +02:00 is 21:30 UTC on 4 March, and 01:30 on the 5th is 23:30
    // UTC, still the 4th. The day comes before the month. Text that is no date and a null value
    // both give "Unknown".
    EXPECT_EQ(PendingRequestDialog::requestDate("2026-03-04T23:30:00+02:00"), "04/03/2026");
    EXPECT_EQ(PendingRequestDialog::requestDate("2026-03-05T01:30:00+02:00"), "04/03/2026");
    EXPECT_EQ(PendingRequestDialog::requestDate("not a date"), "Unknown");
    EXPECT_EQ(PendingRequestDialog::requestDate(QJsonValue()), "Unknown");
}

TEST(JoinRequestPageTest, ARequestElsewhereIsCancelledAndTheFormSentAgain) {
    const TestTenant here = createTenant();
    const TestTenant elsewhere = createTenant();
    const TestMember applicant = createLoneUser();
    // This row makes the first submission fail and brings up the dialog.
    pending(elsewhere.associationId, applicant.email);
    ShellSession session;
    session.signIn(applicant);
    // An empty widget serves as the bottom route, so the join page is pushed over something as it
    // would be in use.
    View view(new QWidget);
    view.navigator->push(new JoinRequestPage(modelOf(here)));
    ASSERT_TRUE(view.waitFor("emailField"));
    view.visible<QLineEdit>("firstNameField")->setText("Ana");
    view.visible<QLineEdit>("lastNameField")->setText("Lima");
    view.visible<QLineEdit>("emailField")->setText(applicant.email);
    view.click("sendRequestButton");
    ASSERT_TRUE(view.waitFor("cancelPendingRequestButton"));
    // The association's name arrives after the dialog opens. Waiting for it matters, because the
    // cancel button does nothing until the pending request is loaded.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.text("pendingRequestAssociation") == elsewhere.name; }, 10000));
    view.click("cancelPendingRequestButton");
    // The form is not submitted a second time by the test: cancelling the old request sends it
    // again by itself.
    ASSERT_TRUE(view.waitFor("joinRequestConfirmation"));
    EXPECT_EQ(count("select count(*) from public.association_join_requests where email = $1 and "
                    "association_id = '" +
                        here.associationId.toUtf8() + "'",
                    applicant.email),
              1);
    // Counted over all associations there is still one, so the request elsewhere was deleted and
    // not merely given another status.
    EXPECT_EQ(count("select count(*) from public.association_join_requests where email = $1",
                    applicant.email),
              1);
}

TEST(JoinRequestPageTest, ClosingTheDialogLeavesTheFormUsable) {
    const TestTenant here = createTenant();
    const TestTenant elsewhere = createTenant();
    const QString email = uniqueEmail("anon");
    // The submission is refused because of this row even though nobody is signed in; just the
    // lookup of its details comes back empty.
    pending(elsewhere.associationId, email);
    ShellSession session; // nobody signed in: the lookup finds none
    View view(new QWidget, 700);
    auto *page = new JoinRequestPage(modelOf(here));
    view.navigator->push(page);
    ASSERT_TRUE(view.waitFor("emailField"));
    view.visible<QLineEdit>("firstNameField")->setText("Ana");
    view.visible<QLineEdit>("lastNameField")->setText("Lima");
    view.visible<QLineEdit>("emailField")->setText(email);
    view.click("sendRequestButton");
    ASSERT_TRUE(view.waitFor("pendingRequestCloseButton"));
    EXPECT_EQ(view.text("pendingRequestAssociation"), "Unknown Association");
    view.click("cancelPendingRequestButton"); // nothing loaded: does nothing
    view.click("pendingRequestCloseButton");
    // The page must leave its submitting state when the dialog closes, or the send button would
    // stay disabled and the typed form would be lost to the user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSubmitting(); }, 5000));
    EXPECT_TRUE(view.visible<QPushButton>("sendRequestButton")->isEnabled());
    // Closing the dialog is not a submission, so the form must not give way to the confirmation.
    EXPECT_FALSE(page->isSubmitted());
    EXPECT_EQ(view.visible<QPlainTextEdit>("messageField")->property("lines").toInt(), 5);
}

// Discovery -------------------------------------------------------------------------------------

TEST(JoinCommunitiesPageTest, TheMosaicLoadsEightAtATimeUpToSixty) {
    // An empty list in place of the backend's associations, so the mosaic needs no server. The
    // override has to be in place before the page is built and is removed at the end of the test.
    core::ProviderScope::startRoot({associationsProvider.overrideWithValue({})});
    auto *page = new JoinCommunitiesPage;
    View view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->shownBanners().size() == 8; }, 3000));
    // Scrolls to the end on every poll: a rebuilt section changes the range only once it is
    // laid out, and a scroll to the old end moves nothing.
    const auto scrollToEndUntil = [&](const std::function<bool()> &done) {
        return QTest::qWaitFor(
            [&] {
                // Looked up again on every poll, so no pointer to the bar is held while the page
                // rebuilds its content.
                auto *bar = view.visible<QScrollArea>("joinCommunitiesScroll")->verticalScrollBar();
                bar->setValue(bar->maximum());
                return done();
            },
            5000);
    };
    // Seven batches of eight make 56. The loop stops there because an eighth full batch would be
    // 64, past the cap of 60, so the last step is checked on its own below.
    while (page->shownBanners().size() < 56) {
        // Taken anew in each round, so a round ends as soon as the number grows, whatever the size
        // of the batch.
        const qsizetype before = page->shownBanners().size();
        ASSERT_TRUE(scrollToEndUntil([&] { return page->shownBanners().size() > before; }));
    }
    EXPECT_EQ(page->shownBanners().size(), 56);
    EXPECT_TRUE(view.waitFor("mosaicMoreSpinner", 2000));
    // The last batch brings just the four that are left: 56 + 4 = 60.
    ASSERT_TRUE(scrollToEndUntil([&] { return page->shownBanners().size() == 60; }));
    // Gives a spinner that is about to go the time to disappear before the check that it is gone.
    QTest::qWait(50);
    EXPECT_EQ(view.visible("mosaicMoreSpinner"), nullptr);
    // A set drops repeats, so 60 entries mean that no banner is shown twice.
    EXPECT_EQ(QSet<QString>(page->shownBanners().begin(), page->shownBanners().end()).size(), 60);
    core::ProviderScope::resetRoot();
}

TEST(JoinCommunitiesPageTest, ResultsShowNineCardsAndTheClosedCardExplains) {
    // Makes n clubs that all match the search "club". Club 0 is the one closed for registration,
    // so each list holds exactly one closed card whatever its length.
    auto listed = [](int n) {
        QList<AssociationModel> all;
        for (int i = 0; i < n; ++i) {
            AssociationModel m;
            m.id = QString::number(i);
            m.name = QStringLiteral("Club %1").arg(i);
            m.type = QStringLiteral("Sports Club");
            m.country = QStringLiteral("Kenya");
            m.openForRegistration = i != 0;
            all.append(m);
        }
        return all;
    };
    // One result tests the singular wording, nine fill the grid exactly, and ten are the first
    // number that leaves a card out.
    for (int n : {1, 9, 10}) {
        SCOPED_TRACE(n);
        core::ProviderScope::startRoot({associationsProvider.overrideWithValue(listed(n))});
        View view(new JoinCommunitiesPage, 1440);
        auto *field = view.visible<QLineEdit>("joinSearchField");
        field->setText("club");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(view.waitFor("searchResults", 3000));
        EXPECT_EQ(view.text("searchResultsCount"),
                  n == 1 ? QStringLiteral("Found 1 community matching \"club\"")
                         : QStringLiteral("Found %1 communities matching \"club\"").arg(n));
        // The count text above names all the matches, while the cards stop at nine; with ten, the
        // "more" element has to account for the last.
        EXPECT_EQ(view.navigator->findChildren<CommunityCard *>().size(), std::min(n, 9));
        EXPECT_EQ(view.visible("searchResultsMore") != nullptr, n == 10);
        // Taken from the viewport and not from the 1440 given to the view, as a scroll bar may use
        // part of that.
        const int room = view.visible<QScrollArea>("joinCommunitiesScroll")->viewport()->width();
        // Three columns share what remains after 88 pixels, in whole pixels. The formula holds for
        // n = 1 too, so a lone card keeps its column width instead of stretching over the row.
        EXPECT_EQ(view.navigator->findChildren<CommunityCard *>().first()->width(),
                  (room - 88) / 3);
        EXPECT_EQ(view.navigator->findChildren<QLabel *>("registrationClosedNote").size(), 1);
        // Clicking through once is enough; the closed card is the same in every round.
        if (n == 9) {
            CommunityCard *closed = view.navigator->findChildren<CommunityCard *>().first();
            closed->findChild<QPushButton *>("joinCommunityButton")->click();
            ASSERT_TRUE(view.waitFor("registrationClosedDialog", 2000));
            EXPECT_EQ(view.text("registrationClosedText"),
                      "Club 0 is not currently open for registration. Please check back later.");
            // The dialog comes instead of the join form, not on top of it.
            EXPECT_EQ(view.navigator->findChildren<JoinRequestPage *>().size(), 0);
            // Closed here because the search field behind the dialog is used next.
            view.click("registrationClosedOk");
        }
        field->setText("nothing like it");
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(view.waitFor("noSearchResults", 3000));
        view.click("clearSearchButton");
        ASSERT_TRUE(view.waitFor("discoveryMosaic", 3000));
        // Each round installs its own list, so the overrides of this one are removed before the
        // next begins.
        core::ProviderScope::resetRoot();
    }
}

// A name as long as registration accepts stays on one line of the card, cut with an ellipsis,
// and does not make the card wider than its column.
TEST(JoinCommunitiesPageTest, ALongNameIsCutOnTheCardAndWhole) {
    QString name = QStringLiteral("The Greater Riverside and Lakeshore Community");
    while (name.size() < 170)
        name += QStringLiteral(" Association");
    // The base text has 45 characters and each added word 12, so eleven additions reach 177 and
    // the cut brings it to exactly 170.
    name.truncate(170);
    for (const int width : {320, 700}) {
        SCOPED_TRACE(width);
        CommunityCard card(name, QStringLiteral("Social Club"), QStringLiteral("Nigeria"),
                           std::nullopt, std::nullopt, true, {}, {});
        card.resize(width, 360);
        card.show();
        // Lets the layout run first; before that the title has no final width and nothing would be
        // cut yet.
        QApplication::processEvents();
        // A minimum above the given width would force the column wider, which is what an uncut
        // label does.
        EXPECT_LE(card.minimumSizeHint().width(), width);
        auto *title = card.findChild<ElidedLabel *>("communityCardName");
        ASSERT_NE(title, nullptr);
        // The label keeps the whole name and shortens just what it draws, so the full text can
        // still be read from it.
        EXPECT_EQ(title->text(), name);
        EXPECT_TRUE(title->displayedText().endsWith(QChar(0x2026)))
            << title->displayedText().toStdString();
        // The title's right edge, converted to the card's coordinates, must lie inside the card.
        EXPECT_LE(title->mapTo(&card, QPoint(title->width(), 0)).x(), width);
    }
}

TEST(JoinCommunitiesPageTest, ABackRequestReplacesThePageByTheLandingPage) {
    core::ProviderScope::startRoot({associationsProvider.overrideWithValue({})});
    View view(new QWidget);
    view.navigator->push(new JoinCommunitiesPage);
    // The page refuses the pop, hence false, and carries out the navigation itself; that happens
    // later, so the result is waited for.
    EXPECT_FALSE(view.navigator->maybePop());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->currentPage()->objectName() == "WelcomeLandingPage"; }, 3000));
    // The empty base and the landing page. Three routes would mean that the landing page was
    // pushed over the discovery page instead of replacing it.
    EXPECT_EQ(view.navigator->routes().size(), 2);

    // The mouse's back button reaches the navigator through the page, which refuses again.
    view.navigator->push(new JoinCommunitiesPage);
    // A short wait for the pushed page to settle, so that the click below lands on its header.
    QTest::qWait(20);
    QTest::mouseClick(view.visible("joinCommunitiesHeader"), Qt::BackButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->currentPage()->objectName() == "WelcomeLandingPage"; }, 3000));
    // The base, the first landing page and the second one, which again took the place of the page
    // below it.
    EXPECT_EQ(view.navigator->routes().size(), 3);
    core::ProviderScope::resetRoot();
}

TEST(AssociationProfilePageTest, GeneratedTextsAndLayoutClasses) {
    struct Case {
        const char *type;
        const char *sentence;
    };
    // Keywords are looked for inside the type, and the order of the tests decides: "Alumni
    // Association" gets the association text, not the alumni one. The match is on any part of a
    // word, so "Shongo" counts as containing "ngo". A type without a keyword is named in the
    // sentence itself.
    const Case cases[] = {
        {"Alumni Association", "N is a professional association committed"},
        {"Old Alumni", "N connects former students"},
        {"Shongo Friends", "N is a non-governmental organization"},
        {"Village Church", "N is a faith-based community"},
        {"Book Circle", "N is a Book Circle organization dedicated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(
            AssociationProfilePage::_getDynamicDescription("N", c.type).startsWith(c.sentence));
    }
    // The type is put into the sentence in lower case.
    EXPECT_EQ(AssociationProfilePage::_getMissionText("Sports Club"),
              "To empower and connect sports club members worldwide, fostering growth, innovation, "
              "and community impact.");
    using L = AssociationProfilePage::LayoutClass;
    // Both breakpoints belong to the wider class: 599 is narrow and 600 medium, 1199 is medium and
    // 1200 wide.
    EXPECT_EQ(AssociationProfilePage::layoutClassFor(599), L::Narrow);
    EXPECT_EQ(AssociationProfilePage::layoutClassFor(600), L::Medium);
    EXPECT_EQ(AssociationProfilePage::layoutClassFor(1199), L::Medium);
    EXPECT_EQ(AssociationProfilePage::layoutClassFor(1200), L::Wide);

    // A model without a website and with an empty description, so the page has to fill in its
    // generated texts and the platform's contact details.
    AssociationModel m;
    m.name = "N";
    m.type = "Book Circle";
    m.country = "Peru";
    m.description = QString();
    m.createdAt = QDateTime(QDate(2011, 5, 1), QTime(0, 0));
    m.openForRegistration = false;
    auto *page = new AssociationProfilePage(m);
    View view(page, 1280);
    EXPECT_EQ(page->layoutClass(), L::Wide);
    EXPECT_NE(view.visible("aboutSecondParagraph"), nullptr);
    // The wide layout has no separate line for the founding year; the year appears among the
    // figures instead, taken from createdAt.
    EXPECT_EQ(view.visible("profileEstablished"), nullptr);
    EXPECT_EQ(view.text("statValue2"), "2011");
    EXPECT_EQ(view.text("contactWebsite"), AssociationProfilePage::platformWebsite());
    // Remembered before the resize. The banner is drawn at random, and a layout change that drew
    // again would make the picture jump.
    const QString banner = page->randomBanner();
    // One pixel under the first breakpoint, which takes the page from the wide layout straight to
    // the narrow one.
    view.navigator->resize(599, 900);
    QTest::qWait(20);
    EXPECT_EQ(page->layoutClass(), L::Narrow);
    EXPECT_EQ(page->randomBanner(), banner);
    // Registration is closed in this model, so the button leads to the explanation and not to the
    // form.
    view.click("requestToJoinButton");
    ASSERT_TRUE(view.waitFor("registrationClosedDialog", 2000));
}

// Review ----------------------------------------------------------------------------------------

TEST(AssociationProfilePageTest, ContactFallbacksAreTheConfiguredPlatformAddresses) {
    struct Case {
        const char *site, *email; // null: not configured
        QString website, contact;
    };
    // With nothing configured the built-in addresses apply. Configured values replace them: the
    // spaces around the e-mail address are trimmed, and the site keeps its final slash.
    const QList<Case> cases = {
        {nullptr, nullptr, "https://kelmar.app", "support@kelmar.app"},
        {"https://assoc.example/", " help@assoc.example ", "https://assoc.example/",
         "help@assoc.example"},
    };
    for (const Case &c : cases) {
        // A null value removes the variable instead of skipping it, so neither the environment of
        // the test run nor an earlier case can show through.
        for (const auto &[name, value] :
             {std::pair{"KELMAR_SITE_URL", c.site}, std::pair{"KELMAR_SUPPORT_EMAIL", c.email}}) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        // Read again in each case, so the functions must look at the environment on every call and
        // not keep the first answer.
        EXPECT_EQ(AssociationProfilePage::platformWebsite(), c.website);
        EXPECT_EQ(AssociationProfilePage::platformEmail(), c.contact);
    }
    // The variables belong to the whole process, and later tests in it expect the built-in
    // addresses.
    qunsetenv("KELMAR_SITE_URL");
    qunsetenv("KELMAR_SUPPORT_EMAIL");
}

TEST(PendingRequestsPageTest, AgeBadges) {
    // Passed to each call as the reference time, so the results do not depend on how long the test
    // takes. Ages are rounded down to the largest whole unit: 90 minutes is "1 hour" and 25 hours
    // is "1 day".
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(PendingRequestsPage::ageBadge(now.addSecs(-59 * 60), now), "59 minutes ago");
    EXPECT_EQ(PendingRequestsPage::ageBadge(now.addSecs(-90 * 60), now), "1 hour ago");
    EXPECT_EQ(PendingRequestsPage::ageBadge(now.addSecs(-25 * 3600), now), "1 day ago");
}

// A request made while the page is open shows without leaving it; one of another association
// does not.
TEST(PendingRequestsPageTest, AnOpenPageShowsANewRequest) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    View view(new QWidget);
    auto *page = new PendingRequestsPage;
    view.navigator->push(page);
    // Listening is awaited along with loading. A request inserted before that could come in with
    // the first load, and the test would say nothing about live updates.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading() && page->isListening(); }, 10000));
    EXPECT_TRUE(page->requests().isEmpty());

    // Inserted before the association's own request, so by the time that one is shown, the foreign
    // one has had its chance to appear wrongly.
    pending(other.associationId, uniqueEmail("elsewhere"));
    const QString email = uniqueEmail("arrived");
    pending(t.associationId, email);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->findChildren<QWidget *>("pendingRequestCard").size() == 1; },
        10000));
    // Checked in the page's data as well as in its cards; the address tells which of the two
    // requests it is.
    ASSERT_EQ(page->requests().size(), 1);
    EXPECT_EQ(page->requests().first().toObject().value("email").toString(), email);
}

TEST(PendingRequestsPageTest, AcceptSendsWithinTheLimitAndOffersAnUpgradeAtIt) {
    const TestTenant t = createTenant(); // four active users
    // Four of five places are taken, so the first accept is within the limit and one more member
    // reaches it.
    subscribe(t.associationId, 5);
    const QString first = uniqueEmail("first");
    const QString second = uniqueEmail("second");
    // Dated two hours back to fix the order of the cards; the other request has the current time.
    pending(t.associationId, first, "now() - interval '2 hours'");
    pending(t.associationId, second);
    ShellSession session;
    session.signIn(t.admin);
    int billingOpened = 0;
    auto previous = std::exchange(PendingRequestsPage::subscriptionPageFactory(), [&] {
        ++billingOpened;
        auto *w = new QWidget;
        w->setObjectName("billingStandIn");
        return w;
    });
    View view(new QWidget);
    view.navigator->push(new PendingRequestsPage);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->findChildren<QWidget *>("pendingRequestCard").size() == 2; },
        10000));
    // Newest first: the second address is on top.
    ASSERT_TRUE(view.waitFor("acceptRequestButton"));
    EXPECT_EQ(view.text("requestEmail"), second);
    view.click("acceptRequestButton");
    // Polls the table, because the click merely starts the request. The status is part of the
    // query, as the row exists from the beginning and changes in place.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return count("select count(*) from public.association_join_requests where email = $1 "
                         "and status = 'approved'",
                         second) == 1;
        },
        10000));
    // The approval is stored before the invitation is mailed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Exactly one invitation; a second mail to the same address would fail the wait.
            return count("select count(*) from kelmar_meta.mail_outbox where to_email = $1",
                         second) == 1;
        },
        10000));
    // The accepted card leaves the list, so the next click on an accept button hits the remaining,
    // older request.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->findChildren<QWidget *>("pendingRequestCard").size() == 1; },
        10000));

    // Four of five: the invited person has no row yet, so make the fifth member now.
    addMember(t.associationId);
    ASSERT_TRUE(view.waitFor("acceptRequestButton"));
    view.click("acceptRequestButton");
    ASSERT_TRUE(view.waitFor("upgradeRequiredPage"));
    // The page shows the count after the member was added directly in the database, so the limit
    // is checked against current figures and not against those from when the page was opened.
    EXPECT_EQ(view.text("limitReachedCount"), "Current: 5 / 5 members");
    QStringList plans;
    for (auto *card : view.navigator->findChildren<QWidget *>("upgradePlanCard"))
        plans.append(card->property("planName").toString());
    // Other tests add plans of their own to the shared offer while this one runs.
    const QStringList seeded{"basic", "standard", "premium"};
    plans.removeIf([&](const QString &name) { return !seeded.contains(name); });
    // A list comparison, so the order in which the plans are offered is checked too.
    EXPECT_EQ(plans, seeded);
    EXPECT_EQ(view.navigator->findChildren<QLabel *>("recommendedBadge").size(), 1);
    view.click("upgradePlanButton");
    ASSERT_TRUE(view.waitFor("billingStandIn"));
    EXPECT_EQ(billingOpened, 1);
    // The accept at the limit stopped before any invitation was mailed.
    EXPECT_EQ(count("select count(*) from kelmar_meta.mail_outbox where to_email = $1", first), 0);
    PendingRequestsPage::subscriptionPageFactory() = previous;
}

TEST(PendingRequestsPageTest, RejectQueryAndAMissingSubscription) {
    // No subscription is created for this tenant, which is what the first part of the test depends
    // on.
    const TestTenant t = createTenant();
    const QString email = uniqueEmail("applicant");
    const QString id = pending(t.associationId, email);
    ShellSession session;
    session.signIn(t.admin);
    View view(new QWidget);
    view.navigator->push(new PendingRequestsPage);
    ASSERT_TRUE(view.waitFor("pendingRequestCard"));

    view.click("acceptRequestButton");
    // The failure is reported in a snack bar, after the server has answered, so it has to be
    // waited for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.navigator->currentSnackBar() != nullptr; }, 10000));
    EXPECT_EQ(qobject_cast<QLabel *>(view.navigator->currentSnackBar())->text(),
              "Error: Exception: No subscription found");
    // A missing subscription is an error and not a full one, so no upgrade is offered.
    EXPECT_EQ(view.visible("upgradeRequiredPage"), nullptr);

    // A blank query sends nothing and keeps the page open.
    view.click("queryRequestButton");
    ASSERT_TRUE(view.waitFor("sendMessagePage"));
    view.visible<QPlainTextEdit>("dialogPageText")->setPlainText("   ");
    view.click("dialogPageConfirm");
    // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrongly
    // sent query time to close the page.
    QTest::qWait(100);
    EXPECT_NE(view.visible("sendMessagePage"), nullptr);
    view.visible<QPlainTextEdit>("dialogPageText")->setPlainText(" Which street? ");
    view.click("dialogPageConfirm");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // One mail in total also shows that the blank attempt before sent none.
            return count("select count(*) from kelmar_meta.mail_outbox where to_email = $1",
                         email) == 1;
        },
        10000));

    // A rejection without a reason: the notice goes out, then the request is gone.
    ASSERT_TRUE(view.waitFor("rejectRequestButton"));
    view.click("rejectRequestButton");
    ASSERT_TRUE(view.waitFor("rejectRequestPage"));
    // Confirmed with the text left empty; a reason is optional here, whereas the query above
    // insists on its text.
    view.click("dialogPageConfirm");
    ASSERT_TRUE(view.waitFor("pendingRequestsEmpty"));
    // The row itself is deleted, so it cannot be found under another status either.
    EXPECT_EQ(
        count("select count(*) from public.association_join_requests where id = $1::uuid", id), 0);
    // The query went to the same address, so the highest id picks out the rejection notice.
    const SqlResult mail = adminSql("select body from kelmar_meta.mail_outbox where to_email = $1 "
                                    "order by id desc limit 1",
                                    {email.toUtf8()});
    EXPECT_TRUE(mail.value().contains("was not accepted"));
    // Without a reason the label is left out too, instead of standing there with nothing after it.
    EXPECT_FALSE(mail.value().contains("Reason:"));
}

// Adding ----------------------------------------------------------------------------------------

TEST(AddMemberPageTest, PatternAndActorLabels) {
    struct Email {
        const char *text;
        const char *error; // nullptr: valid
    };
    // Blanks count as empty and get the "required" message, while spaces around a valid address
    // are ignored. The ending is limited at both sides: "x" is too short and "travel" too long,
    // whereas "org" and "io" pass.
    const Email emails[] = {
        {"", "Email is required"},
        {"   ", "Email is required"},
        {"  ana@club.org  ", nullptr},
        {"ana.lima-x@mail.club.io", nullptr},
        {"ana@club.travel", "Enter a valid email address"},
        {"ana@club.x", "Enter a valid email address"},
        {"ana club@club.org", "Enter a valid email address"},
    };
    for (const Email &e : emails) {
        SCOPED_TRACE(e.text);
        const std::optional<QString> got = AddMemberPage::emailFieldError(e.text);
        if (e.error)
            EXPECT_EQ(got, QString::fromUtf8(e.error));
        else
            EXPECT_FALSE(got.has_value());
    }
    // assoc_admin has a label of its own; by the general rule it would read "Assoc Admin".
    // Otherwise the slug is split at underscores, empty parts are dropped and each word is
    // capitalised, so "__odd__slug_" becomes "Odd Slug". An empty slug and no slug both mean
    // "Member".
    const std::pair<std::optional<QString>, QString> labels[] = {
        {QStringLiteral("assoc_admin"), "Association Admin"},
        {QStringLiteral("treasurer"), "Treasurer"},
        {QStringLiteral("vice_president"), "Vice President"},
        {QStringLiteral("__odd__slug_"), "Odd Slug"},
        {QStringLiteral(""), "Member"},
        {std::nullopt, "Member"},
    };
    for (const auto &[slug, label] : labels)
        EXPECT_EQ(AddMemberPage::_resolveActorRoleLabel(slug), label);
}

TEST(AddMemberPageTest, ChecksTheAddressEverywhereAndFilesAPendingRequest) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString invited = uniqueEmail("invited");
    // Written out here because the pending helper files requests with that one status, and this
    // case needs an approved one.
    adminSql("insert into public.association_join_requests (association_id, first_name, last_name, "
             "email, status) values ($1, 'A', 'B', $2, 'approved')",
             {t.associationId.toUtf8(), invited.toUtf8()});
    const QString pendingHere = uniqueEmail("here");
    pending(t.associationId, pendingHere);
    const QString pendingElsewhere = uniqueEmail("elsewhere");
    pending(other.associationId, pendingElsewhere);

    ShellSession session;
    session.signIn(t.secretary);
    View view(new QWidget);
    view.navigator->push(new AddMemberPage);
    ASSERT_TRUE(view.waitFor("addEmail"));
    QTest::qWait(300); // the association and role load
    // The spaces here and the blank phone below are checked at the end: the stored name is "Ana"
    // and the stored phone is null.
    view.visible<QLineEdit>("addFirstName")->setText(" Ana ");
    view.visible<QLineEdit>("addLastName")->setText("Lima");
    view.visible<QLineEdit>("addPhone")->setText("   ");
    struct Case {
        QString email;
        QString error;
    };
    // Upper case shows that the comparison ignores case. Members of another association are
    // refused as well, and an approved request counts as membership although no user exists for
    // it. A request pending here is named with the association; one pending elsewhere is reported
    // without saying where.
    const Case cases[] = {
        {t.member.email.toUpper(), "This email is already a member of an association"},
        {other.member.email, "This email is already a member of an association"},
        {invited, "This email is already a member of an association"},
        {pendingHere, "This email already has a pending request for " + t.name},
        {pendingElsewhere, "This email already has a pending request for another association"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        view.visible<QLineEdit>("addEmail")->setText(c.email);
        view.click("addMemberButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.text("addEmailError") == c.error; }, 10000));
        // The button is disabled during a check, and a click on it would be lost, so the next case
        // waits until it is enabled again.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view.visible<QPushButton>("addMemberButton")->isEnabled(); }, 5000));
    }
    // The capital letter is there to be lowered: the stored address is compared with
    // fresh.toLower() below.
    const QString fresh = uniqueEmail("Fresh");
    view.visible<QLineEdit>("addEmail")->setText("  " + fresh + " ");
    view.click("addMemberButton");
    ASSERT_TRUE(view.waitFor("viewPendingRequestsButton"));
    // Matching on lower() finds the row however it was stored, so a wrong spelling shows up in the
    // comparison and not as a missing row.
    const SqlResult row =
        adminSql("select first_name, email, phone is null, message, status from "
                 "public.association_join_requests where lower(email) = lower($1)",
                 {fresh.toUtf8()});
    ASSERT_EQ(row.rows.size(), 1);
    // The values arrive as text, so the true result of "phone is null" reads "t". The message
    // names the role of the signed-in secretary.
    EXPECT_EQ(row.rows[0],
              (QStringList{"Ana", fresh.toLower(), "t", "Added by Secretary", "pending"}));
    view.click("viewPendingRequestsButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->currentPage()->objectName() == "PendingRequestsPage"; },
        5000));
    // The empty base and the pending page: the add page was replaced, so going back does not
    // return to a form already sent.
    EXPECT_EQ(view.navigator->routes().size(), 2);
}

TEST(PendingRequestsPageTest, TheEmptyStatesLinesShowWholeAtEveryWidth) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    // From a wide window down to a phone's width, where the text has to wrap onto more lines.
    for (const int width : {1440, 760, 360}) {
        SCOPED_TRACE(width);
        // A new view for each width, so the page is laid out at that size from the start and not
        // resized from the one before.
        View view(new QWidget, width);
        view.navigator->push(new PendingRequestsPage);
        ASSERT_TRUE(view.waitFor("pendingRequestsEmpty"));
        // Pending layout work is finished first, as the heights read below would otherwise be out
        // of date.
        QApplication::processEvents();
        for (const char *name : {"pendingRequestsEmptyTitle", "pendingRequestsEmptyText"}) {
            auto *line = view.visible<QLabel>(QString::fromLatin1(name));
            ASSERT_TRUE(line) << name;
            // As tall as its text needs at the width it was given.
            EXPECT_GE(line->height(), line->heightForWidth(line->width())) << name;
            // The visible region leaves out whatever a parent widget clips, so a size equal to the
            // label's own means that no part of the line is cut off.
            EXPECT_EQ(line->visibleRegion().boundingRect().size(), line->size()) << name;
        }
    }
}
