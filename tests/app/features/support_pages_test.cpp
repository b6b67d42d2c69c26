// The help desk's screens offscreen on the local backend: the client center's auto-selection,
// a closed ticket, the new-ticket dialog's sizes and its double submit; the staff queue's joined
// search, CSAT, the selection kept when filtered out, one sending flag and drafts per ticket;
// and the badge, which keeps polling after a failure.
#include "app/core/shell_session_fixture.h"
#include "app/features/page_view.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/providers/provider_scope.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "features/support/pages/create_ticket_dialog.h"
#include "features/support/pages/super_admin_support_tickets_page.h"
#include "features/support/pages/support_center_page.h"
#include "features/support/providers/support_providers.h"
#include "features/support/services/support_service.h"
#include "features/support/widgets/support_unread_badge.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <tuple>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::support;

namespace {

// A ticket of `by` made through the service (as the desk makes them); returns its id.
QString ticketOf(ShellSession &session, const TestMember &by, const QString &subject) {
    // The session stays signed in as this member afterwards, so a test must sign in again before
    // it opens a page for someone else.
    session.signIn(by);
    SupportService service(session.client());
    SupportTicketDraft d;
    d.subject = subject;
    d.category = QStringLiteral("account");
    d.priority = QStringLiteral("normal");
    d.description = QStringLiteral("Something does not work here.");
    return await(service.createTicket(d));
}

QString metric(const View &view, const QString &label) {
    for (QWidget *tile : view.allVisible<QWidget>(QStringLiteral("supportMetric")))
        if (tile->property("label").toString() == label)
            if (auto *v = tile->findChild<QLabel *>(QStringLiteral("supportMetricValue")))
                return v->text();
    // A missing tile gives a text that no counter shows, so a check for "0" fails instead of
    // passing by accident.
    return QStringLiteral("?");
}

// Declared after the session and before the view: once the view has gone, the reads still
// under way end (their pages are gone, so they change nothing), the navigator's pending
// completions run and then the providers go.
struct ProvidersReset {
    // Needs the session's client to outlive it, since the destructor works on that client's
    // network manager. The declaration order session, providers, view gives the reverse order of
    // destruction.
    explicit ProvidersReset(ShellSession &session)
        : m_session(session) {
        core::ProviderScope::startRoot();
    }
    ~ProvidersReset() {
        // Reads still under way belong to pages that are gone: let them end (each remaining
        // request is cut short, and a read's next step is cut in turn) so that none is left
        // suspended when the client goes.
        QNetworkAccessManager *network = m_session.http().networkAccessManager();
        // Ends after 20 passes in a row without a running request, or after 200 passes in any
        // case, so it cannot hang. One quiet pass is not enough: a read whose request was cut
        // short may start its next request only once events have run.
        for (int pass = 0, idle = 0; pass < 200 && idle < 20; ++pass) {
            bool busy = false;
            for (QNetworkReply *reply : network->findChildren<QNetworkReply *>()) {
                if (!reply->isFinished()) {
                    busy = true;
                    // Aborting finishes the reply with an error, which lets the read waiting on it
                    // go on to its end.
                    reply->abort();
                }
            }
            idle = busy ? 0 : idle + 1;
            // Runs the event loop, in which the interrupted reads resume; without it the next pass
            // would see no progress.
            QTest::qWait(5);
        }
        core::ProviderScope::resetRoot();
        // Objects that were handed to deleteLater() are removed now, while the session is still
        // there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ShellSession &m_session;
};

// Every help-desk read the page started has its answer (a reload after an action included).
bool readsSettled(const std::optional<QString> &ticket) {
    core::ProviderScope &scope = core::ProviderScope::root();
    // A provider that the scope does not hold counts as settled, and it is not read in that case.
    // A failed read also counts, since only loading is tested.
    const auto idle = [&scope](const auto &provider) {
        return !scope.contains(provider) || !scope.read(provider).isLoading();
    };
    // The details are looked at only when a ticket is given; without a selection the three lists
    // decide.
    return idle(clientSupportTicketsProvider) && idle(superAdminSupportTicketsProvider) &&
           idle(supportCannedResponsesProvider) &&
           (!ticket || idle(supportTicketDetailsProvider(*ticket)));
}

// Stores the answer through a pointer once the dialog has closed, so the string must outlive the
// task. Until then the caller's own starting value stays in place, which lets a test see that the
// dialog is still open.
QCoro::Task<> openDialog(core::AppNavigator *nav, QString *result) {
    *result = co_await CreateTicketDialog::open(nav);
}

} // namespace

TEST(SupportCenterPage, SelectsTheLatestTicketAndAClosedOneTakesNoReply) {
    const TestTenant t = createTenant();
    ShellSession session;
    ProvidersReset providers(session);
    const QString older = ticketOf(session, t.member, "Older question");
    const QString closed = ticketOf(session, t.admin, "Closed question");
    // The last message is dated a minute ahead so that the closed ticket is clearly the latest
    // one. The page then has to select it although another ticket is still open.
    adminSql("update public.support_tickets set status = 'closed', last_message_at = now() + "
             "interval '1 minute' where id = $1",
             {closed.toUtf8()});
    // Neither ticket was written by the secretary, yet the counters below expect both: the screen
    // shows the tickets of the association.
    session.signIn(t.secretary);
    View view(new SupportCenterPage);
    ASSERT_TRUE(view.waitFor("supportDetailsSubject"));
    auto *page = qobject_cast<SupportCenterPage *>(view.navigator->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selectedTicketId(), closed);
    EXPECT_EQ(view.text("supportDetailsSubject"), "Closed question");
    // The older ticket counts twice, as open and as awaiting a reply; the closed one adds only to
    // its own counter.
    EXPECT_EQ(metric(view, "Open"), "1");
    EXPECT_EQ(metric(view, "Closed"), "1");
    EXPECT_EQ(metric(view, "Awaiting reply"), "1");
    // The rating bar is waited for, and the two buttons are then checked once: a closed ticket can
    // be rated but offers neither closing nor reopening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visible("supportRatingBar") != nullptr; }));
    EXPECT_EQ(view.visible("supportCloseButton"), nullptr);
    EXPECT_EQ(view.visible("supportReopenButton"), nullptr);
    auto *reply = view.visible<QPlainTextEdit>("supportReplyField");
    ASSERT_NE(reply, nullptr);
    EXPECT_FALSE(reply->isEnabled());
    EXPECT_EQ(reply->placeholderText(), "Ticket is closed");
    EXPECT_FALSE(view.visible<QPushButton>("supportSendButton")->isEnabled());
    EXPECT_TRUE(view.visible<QAbstractButton>("supportAttachButton")->isEnabled());
    // Attaching still works on a closed ticket, through the file dialog.
    QTemporaryDir dir;
    const QString path = dir.filePath("Q3 report (final).pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4");
    // Closing flushes the eight bytes to disk before the upload reads the file; the stored size
    // checked below is that 8.
    f.close();
    auto dialogs = std::make_unique<platform::ScriptedFileDialogs>();
    // The scripted dialog answers with this path, so no real file dialog opens and waits for a
    // person.
    dialogs->openAnswers.enqueue({path});
    auto previousDialogs = platform::replaceFileDialogs(std::move(dialogs));
    // Awaiting the page's own coroutine means that the upload has ended when the next line runs,
    // so the database can be checked without polling.
    await(page->_uploadAttachment());
    platform::replaceFileDialogs(std::move(previousDialogs));
    EXPECT_FALSE(page->isUploading());
    EXPECT_EQ(
        adminSql("select file_type || ' ' || file_size from public.support_ticket_attachments "
                 "where ticket_id = $1",
                 {closed.toUtf8()})
            .value(),
        "application/pdf 8");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.visible("supportAttachmentRow") != nullptr; }));

    // Another ticket: a reply of blanks sends nothing; a reply goes to that ticket.
    page->selectTicket(older);
    // The selection changes at once but the details arrive later. Waiting for the subject makes
    // sure that the reply field below belongs to the open ticket.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.text("supportDetailsSubject") == "Older question"; }));
    reply = view.visible<QPlainTextEdit>("supportReplyField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply && reply->isEnabled(); }));
    reply->setPlainText("   ");
    await(page->_sendReply());
    reply->setPlainText("Any news?");
    await(page->_sendReply());
    EXPECT_EQ(reply->toPlainText(), "");
    // One message came with the making of the ticket and one is the reply. A third would mean that
    // the text of blanks had been sent.
    EXPECT_EQ(adminSql("select count(*) from public.support_ticket_messages where ticket_id = $1",
                       {older.toUtf8()})
                  .value(),
              "2");
    // The upload and the replies cause reloads, so the test lets them finish before the view and
    // its providers are taken down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readsSettled(page->selectedTicketId()); }));
}

TEST(SupportCenterPage, WithoutTicketsEverythingIsEmpty) {
    const TestTenant t = createTenant();
    ShellSession session;
    ProvidersReset providers(session);
    session.signIn(t.member);
    View view(new SupportCenterPage, 700);
    ASSERT_TRUE(view.waitFor("supportQueueEmpty"));
    // Each counter must be present and show zero; a tile left out would read as "?" and fail.
    for (const char *label : {"Open", "Awaiting reply", "In progress", "Resolved", "Closed"})
        EXPECT_EQ(metric(view, label), "0") << label;
    EXPECT_TRUE(view.visible("supportEmptyPanel"));
}

TEST(CreateTicketDialog, FullScreenBelow700AndOneSubmissionAtATime) {
    const TestTenant t = createTenant();
    ShellSession session;
    ProvidersReset providers(session);
    session.signIn(t.member);
    // The two widths lie on either side of the limit: 699 is the last full-screen width and 700
    // the first that shows an ordinary dialog.
    for (const int width : {699, 700}) {
        View view(new QWidget, width);
        // The task is kept while the dialog is open and awaited only after the pop, because it
        // cannot end before the dialog closes.
        auto shown = CreateTicketDialog::open(view.navigator.get());
        ASSERT_TRUE(view.waitFor("CreateTicketDialog"));
        auto *dialog = view.visible<CreateTicketDialog>("CreateTicketDialog");
        EXPECT_EQ(dialog->property("fullScreenForm").toBool(), width < 700)
            << width << " " << view.navigator->width();
        // Full screen means the whole 699 pixels. Otherwise 720 is an upper bound and not a fixed
        // width, as the window itself is only 700 wide.
        if (width == 699)
            EXPECT_EQ(dialog->width(), 699);
        else
            EXPECT_LE(dialog->width(), 720);
        view.navigator->pop();
        EXPECT_EQ(await(std::move(shown)), ""); // dismissed: no ticket
    }
    View view(new QWidget, 1200);
    // A starting text that differs from both possible answers: a dismissed dialog gives an empty
    // text, a submitted one the id of the ticket.
    QString result = QStringLiteral("pending");
    auto task = openDialog(view.navigator.get(), &result);
    ASSERT_TRUE(view.waitFor("CreateTicketDialog"));
    auto *dialog = view.visible<CreateTicketDialog>("CreateTicketDialog");
    // Validation first.
    view.visible<QLineEdit>("supportSubjectField")->setText("   ");
    // Nine characters are one too few. The same text with a tenth is accepted further down, which
    // fixes the minimum at ten.
    view.visible<QPlainTextEdit>("supportDescriptionField")->setPlainText("123456789");
    await(dialog->_submit());
    EXPECT_TRUE(view.visible("supportSubjectError"));
    EXPECT_TRUE(view.visible("supportDescriptionError"));
    view.visible<QLineEdit>("supportSubjectField")->setText("Double");
    view.visible<QPlainTextEdit>("supportDescriptionField")->setPlainText("1234567890");
    // Two presses while the first runs make one ticket.
    view.click("supportSubmitButton");
    // The flag is already set when the click returns, before any answer from the backend. That is
    // what makes the second press find a submission under way.
    EXPECT_TRUE(dialog->isSubmitting());
    view.click("supportSubmitButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return result != "pending"; }, 15000));
    EXPECT_FALSE(result.isEmpty());
    // Count and values are read in one row. The count of 1 proves that the second press made
    // nothing, and the minimums then are simply that ticket's values: the category and priority
    // the dialog starts with, and no related module.
    EXPECT_EQ(adminSql("select count(*)::text || ' ' || min(category) || ' ' || min(priority) || "
                       "' ' || coalesce(min(related_module), 'none') from public.support_tickets "
                       "where association_id = $1",
                       {t.associationId.toUtf8()})
                  .value(),
              "1 account normal none");
}

TEST(SuperAdminSupportTicketsPage, SearchFiltersCsatSelectionAndDrafts) {
    const TestTenant t = createTenant();
    const TestMember staff = createStaff();
    ShellSession session;
    ProvidersReset providers(session);
    // The reply area needs at least one canned response, as the test later clicks a chip.
    adminSql("insert into public.support_canned_responses (title, body) values "
             "('Greeting', 'Thanks for writing to us.')");
    const QString first = ticketOf(session, t.member, "Receipt download");
    const QString second = ticketOf(session, t.admin, "Plan question");
    adminSql("update public.support_tickets set satisfaction_rating = 5, status = 'resolved' "
             "where id = $1",
             {first.toUtf8()});
    // Dating both tickets a day ahead brings them before tickets with ordinary dates. One
    // statement gives both the same moment, so either may come first, and the check on the
    // selection accepts both.
    adminSql("update public.support_tickets set last_message_at = now() + interval '1 day' "
             "where id in ($1, $2)",
             {first.toUtf8(), second.toUtf8()});
    session.signIn(staff);
    View view(new SuperAdminSupportTicketsPage);
    ASSERT_TRUE(view.waitFor("supportWorkspaceSubject", 15000));
    auto *page = qobject_cast<SuperAdminSupportTicketsPage *>(view.navigator->currentPage());
    ASSERT_NE(page, nullptr);
    const QString selected = page->selectedTicketId().value_or(QString());
    EXPECT_TRUE(selected == first || selected == second);
    // The counters: five in a row, 1.8 times as wide as tall; two a row at 1.55 when narrow.
    for (const auto &[width, perRow, ratio] :
         {std::tuple{1440, 5, 1.8}, std::tuple{760, 2, 1.55}}) {
        SCOPED_TRACE(width);
        view.navigator->resize(width, 900);
        // The layout settles some time after the resize, so the test waits until the last tile of
        // the first row is level with the first and the next one lies lower. With five a row there
        // is no sixth tile, and the perRow test keeps that index from being used.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QList<QWidget *> tiles = view.allVisible<QWidget>("supportMetric");
            return tiles.size() == 5 && tiles[perRow - 1]->y() == tiles[0]->y() &&
                   (perRow == 5 || tiles[perRow]->y() > tiles[0]->y());
        }));
        for (QWidget *tile : view.allVisible<QWidget>("supportMetric")) {
            // Tiles have whole-pixel sizes, so the ratio is met only within a small tolerance.
            EXPECT_NEAR(double(tile->width()) / tile->height(), ratio, 0.03);
            if (width == 1440) {
                // The visible region shrinks when a parent clips the tile, so equality with the
                // full rectangle means that all of it can be seen. This is asked only of the wide
                // layout.
                EXPECT_EQ(tile->visibleRegion().boundingRect(), tile->rect()) << "no tile cut";
            }
        }
    }
    view.navigator->resize(1440, 900);

    // The joined search: the end of the number, a blank, the start of the subject.
    const QString number =
        adminSql("select ticket_number from public.support_tickets where id = $1",
                 {second.toUtf8()})
            .value();
    // The outer blanks must be trimmed and the case ignored. The rest matches only if number and
    // subject are searched as one text with a blank between them, since neither contains the whole
    // query alone.
    page->setSearchQuery("  " + number.right(3) + " PLAN qu  ");
    QList<QWidget *> rows;
    // The list is filled anew on each try and kept outside the lambda, so a failure can print how
    // many rows were left.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        rows = view.allVisible<QWidget>("supportQueueRow");
        return rows.size() == 1;
    })) << rows.size();
    EXPECT_EQ(rows.first()->property("ticketId").toString(), second);
    page->selectTicket(second);
    // Filtered out, the selection stays, with no row highlighted.
    page->setStatusFilter("resolved");
    EXPECT_EQ(page->selectedTicketId(), second);
    EXPECT_TRUE(view.waitFor("supportQueueEmpty"));
    EXPECT_TRUE(view.allVisible<QWidget>("supportQueueRow").isEmpty());
    // Both filters are cleared again, so the steps below work on the full queue.
    page->setStatusFilter("all");
    page->setSearchQuery(QString());

    // Drafts per ticket: text typed for one customer stays with that ticket; a canned response
    // replaces what was typed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.text("supportWorkspaceSubject") == "Plan question"; }));
    // These pointers are kept across the ticket changes below. The page reuses the same fields for
    // every ticket and swaps the draft in, so a change of selection must save the old text first.
    auto *reply = view.visible<QPlainTextEdit>("supportReplyField");
    auto *note = view.visible<QPlainTextEdit>("supportNoteField");
    ASSERT_NE(reply, nullptr);
    // The chips depend on a read of their own and can appear later than the ticket's subject.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visible("supportCannedChip") != nullptr; }));
    reply->setPlainText("Typed before");
    view.click("supportCannedChip");
    // Only the replacement is checked, not the wording, because the first chip need not be the
    // greeting added above.
    EXPECT_NE(reply->toPlainText(), "Typed before");
    reply->setPlainText("For the administrator");
    page->selectTicket(first);
    // Checked right after the selection, without waiting: the draft changes together with the
    // selected ticket and not when its details arrive.
    EXPECT_EQ(reply->toPlainText(), "");
    page->selectTicket(second);
    EXPECT_EQ(reply->toPlainText(), "For the administrator");

    // One sending flag: a note waits while a reply runs; the note field keeps its text.
    note->setPlainText("Check the plan");
    // The task is held without being awaited, so the reply has started and set the flag but has
    // not finished. Awaiting it here would leave nothing for the note to collide with.
    auto sending = page->_replyToTicket(false);
    EXPECT_TRUE(page->isSending());
    // Returns without sending, because the flag covers replies and notes alike. The note's text
    // must survive, so the field may be cleared only after a real send.
    await(page->_replyToTicket(true));
    await(std::move(sending));
    EXPECT_FALSE(page->isSending());
    EXPECT_EQ(reply->toPlainText(), "");
    EXPECT_EQ(note->toPlainText(), "Check the plan");
    // Notes and replies by staff are stored under the same role, so a count of 1 shows that the
    // reply went out and the note did not.
    EXPECT_EQ(adminSql("select count(*) from public.support_ticket_messages where ticket_id = $1 "
                       "and sender_role = 'super_admin'",
                       {second.toUtf8()})
                  .value(),
              "1");
    // A staff reply also moves the ticket on: it now waits for the customer.
    EXPECT_EQ(adminSql("select status from public.support_tickets where id = $1", {second.toUtf8()})
                  .value(),
              "waiting_for_customer");
    // A refused change says so.
    await(page->_setStatus("not_a_status"));
    // Only the fixed start of the text is compared below, as the rest carries the reason for the
    // refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.navigator->currentSnackBar() != nullptr; }));
    auto *snack = qobject_cast<QLabel *>(view.navigator->currentSnackBar());
    ASSERT_NE(snack, nullptr);
    EXPECT_TRUE(snack->text().startsWith("Unable to update ticket: "))
        << snack->text().toStdString();
}

TEST(SupportUnreadBadge, ShowsTheCountAndKeepsPollingAfterAFailure) {
    const TestTenant t = createTenant();
    const TestMember staff = createStaff();
    ShellSession session;
    ProvidersReset providers(session);
    const QString id = ticketOf(session, t.member, "Badge");
    session.signIn(staff);
    SupportService service(session.client());
    // Two replies by staff give the member two unread messages, the number that the badge has to
    // show at the end.
    await(service.reply("First", id));
    await(service.reply("Second", id));
    // The manual clock must be in place before the badge exists, so that its polling follows this
    // clock and not real time.
    auto clock = std::make_unique<platform::ManualClock>();
    platform::ManualClock *manual = clock.get();
    auto previous = platform::replaceClock(std::move(clock));
    // Signing out makes the first poll fail, which is the state from which the badge has to
    // recover.
    await(session.client().auth().signOut());
    {
        SupportUnreadBadge badge(false);
        badge.show();
        // Waits until the first poll has ended; an error ends the loading state just as a value
        // does. Signing in earlier could let that poll succeed and the failure would go untested.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !core::ProviderScope::root()
                        .read(clientSupportUnreadCountStreamProvider)
                        .isLoading();
        }));
        EXPECT_EQ(badge.text(), ""); // signed out: a failure, hidden
        session.signIn(t.member);
        // Moves the clock by exactly one interval, so the next poll is due without any real
        // waiting. Polling that had stopped at the failure would leave the badge empty here.
        manual->advance(kSupportUnreadPollInterval);
        EXPECT_TRUE(QTest::qWaitFor([&] { return badge.text() == "2"; }));
        EXPECT_TRUE(badge.isVisible());
    }
    // The badge has left its scope by now, so nothing of it still uses the manual clock when the
    // earlier one returns.
    platform::replaceClock(std::move(previous));
}

TEST(SuperAdminSupportTicketsPage, TheStaffScreenOpensItFromSupportTicketsWithTheStaffBadge) {
    const TestTenant t = createTenant();
    const TestMember staff = createStaff();
    ShellSession session;
    ProvidersReset providers(session);
    // The id is not needed: the ticket is there so that at least one customer message is unread by
    // staff.
    ticketOf(session, t.member, "Entry");
    session.signIn(staff);
    View view(new SuperAdminDashboard);
    // The staff count: every customer message not yet read by staff, this one among them.
    auto *badge = view.navigator->findChild<SupportUnreadBadge *>("SupportUnreadBadge");
    ASSERT_NE(badge, nullptr);
    // Only a non-empty text is asked for, since tickets from elsewhere in the database can raise
    // the staff count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !badge->text().isEmpty(); }));
    view.click("consoleEntry_12");
    // The page is recognised by its object name, and the pointer is tested first because there may
    // be no current page while the navigator changes over.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return view.navigator->currentPage() &&
               view.navigator->currentPage()->objectName() == "SuperAdminSupportTicketsPage";
    }));
}
