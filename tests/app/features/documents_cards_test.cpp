// The dashboard document cards and the typed pages on the local backend: rows shown and
// "View all" from the family table, the live refresh (one reload per burst, a type change
// refreshing only the card it now belongs to, deletes and other associations refreshing none),
// the caches after sign-out, the typed pages' slices across types, and the download
// confirmation's two forms.
#include "documents_fixture.h"

#include "core/services/ui_cache_manager.h"
#include "features/documents/documents_resources.h"
#include "features/documents/pages/typed_document_pages.h"
#include "features/documents/widgets/document_cards.h"
#include "features/documents/widgets/download_confirmation_dialog.h"

#include <QPushButton>

#include <optional>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::documents;

namespace {

// Row i is firstAge + 60 * i seconds old, so a higher number in the title means an older document
// and "type 0" is the newest. The minute between rows leaves no ties when they are sorted by
// creation time.
void seedMany(const TestTenant &t, const QString &type, int n, int firstAge = 0) {
    for (int i = 0; i < n; ++i) {
        SeedDocument d;
        d.type = type;
        d.title = QStringLiteral("%1 %2").arg(type).arg(i);
        d.ageSeconds = firstAge + 60 * i;
        seedDocument(t, d);
    }
}

// Both conditions matter: a card that starts from cached rows is not loading even before its first
// read has finished. After 10 seconds the result is false, so callers assert on it.
bool loadedOnce(const DocumentCard *card) {
    return QTest::qWaitFor([&] { return card->loadCount() >= 1 && !card->isLoading(); }, 10000);
}

// A button that is not on screen gives a null string, which compares equal to the empty viewAll of
// the table's cases.
QString viewAllText(const DocumentsView &view) {
    auto *b = view.visible<QPushButton>(QStringLiteral("documentCardViewAll"));
    return b ? b->text() : QString();
}

} // namespace

TEST(DocumentCards, RowsShownAndViewAllFollowTheFamilyTable) {
    struct Case {
        const char *type;
        int rows;
        int shown;
        QString count;
        QString viewAll;
    };
    // Minutes and other documents show up to three rows, handbooks two. The button appears only
    // when rows are left over: 3 minutes fill the card without it, while the fourth brings "View
    // all 4 minutes". The number is the total, not the remainder.
    const Case cases[] = {
        {"meeting_minutes", 1, 1, "1 document", {}},
        {"meeting_minutes", 3, 3, "3 documents", {}},
        {"meeting_minutes", 4, 3, "4 documents", "View all 4 minutes"},
        {"membership_handbook", 3, 2, "3 documents", "View all 3 handbooks"},
        {"strategic_plan", 4, 3, "4 documents", "View all 4 documents"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.rows));
        // Each case gets an association of its own, otherwise the rows of earlier cases would add
        // to the counts.
        const TestTenant t = createTenant();
        seedMany(t, c.type, c.rows);
        ShellSession session;
        session.signIn(t.member);
        DocumentCard *card = nullptr;
        const QString type = QString::fromUtf8(c.type);
        if (type == "meeting_minutes")
            card = new MeetingMinutesCard;
        else if (type == "membership_handbook")
            card = new MembershipHandbookCard;
        else
            card = new OtherDocumentsCard;
        DocumentsView view(card);
        ASSERT_TRUE(loadedOnce(card));
        // The wait above looks only at the card's state. This gives the event loop a turn before
        // the widgets on screen are counted.
        QTest::qWait(20);
        EXPECT_EQ(view.allVisible(QStringLiteral("documentCardRow")).size(), c.shown);
        EXPECT_EQ(view.text(QStringLiteral("documentCardCount")), c.count);
        EXPECT_EQ(viewAllText(view), c.viewAll);
        // Each handbook row shown has its own download button, so 3 handbooks give 2 buttons.
        if (type == "membership_handbook") {
            EXPECT_EQ(view.allVisible(QStringLiteral("handbookDownload")).size(), 2);
        }
        if (!c.viewAll.isEmpty()) {
            view.click(QStringLiteral("documentCardViewAll"));
            // The cast is to the pages' common base: it proves that a typed page opened, not which
            // one.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return qobject_cast<TypedDocumentsPage *>(view.navigator->currentPage()); },
                2000));
        }
    }
}

TEST(DocumentCards, LiveChangesRefreshOnlyTheCardsTheyConcern) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    seedMany(a, "meeting_minutes", 2);
    // The defaults make this a third minutes row. Its id is kept because the test later changes
    // its type and then deletes it.
    const QString moving = seedDocument(a, {});
    ShellSession session;
    session.signIn(a.member);
    auto *panel = new DocumentsResources(false);
    DocumentsView view(panel);
    auto *minutes = panel->findChild<MeetingMinutesCard *>();
    auto *other = panel->findChild<OtherDocumentsCard *>();
    auto *handbook = panel->findChild<MembershipHandbookCard *>();
    ASSERT_TRUE(minutes && other && handbook);
    ASSERT_TRUE(loadedOnce(minutes) && loadedOnce(other) && loadedOnce(handbook));
    // The seeded rows may still be arriving once the shared channel has joined.
    ASSERT_TRUE(settleChanges(
        [&] {
            // Setting the title to itself alters no data, yet PostgreSQL still treats it as an
            // update of each matching row. That makes it a harmless probe whose arrival shows in
            // the minutes card's load count.
            adminSql("update public.documents set title = title where association_id = $1 and "
                     "document_type = 'meeting_minutes'",
                     {a.associationId.toUtf8()});
        },
        [&] { return minutes->loadCount(); }, 2500)); // the throttle, then the read
    // Taken only after the changes have settled, since a late event from the seeding would raise
    // the counts and spoil the comparisons below.
    const int minutesLoads = minutes->loadCount();
    const int otherLoads = other->loadCount();

    // Minutes becoming bylaws: the new row is the other card's only.
    ASSERT_TRUE(adminSql("update public.documents set document_type = 'bylaws' where id = $1",
                         {moving.toUtf8()})
                    .ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->loadCount() == otherLoads + 1; }, 10000));
    // The association had no document outside the minutes before, so the moved row is the only one
    // here.
    EXPECT_EQ(other->documents().size(), 1);
    EXPECT_EQ(minutes->loadCount(), minutesLoads);
    EXPECT_EQ(minutes->documents().size(), 3); // until its next reload

    // A burst of minutes is one reload.
    std::optional<LongerRefreshThrottle> longer(std::in_place);
    // A single statement inserts all three rows, so their changes are committed together and can
    // fall within one pause of the card.
    ASSERT_TRUE(adminSql("insert into public.documents (association_id, uploaded_by, "
                         "  document_type, title, file_name, file_size, file_url) "
                         "select $1, $2, 'meeting_minutes', 'Burst ' || g, 'b.pdf', 1, 'x' "
                         "from generate_series(1, 3) g",
                         {a.associationId.toUtf8(), a.admin.id.toUtf8()})
                    .ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return minutes->loadCount() == minutesLoads + 1; }, 10000));
    QTest::qWait(1200);
    // The wait for the reload returns at the first match, so the count is read again later to
    // notice a second reload arriving in between.
    EXPECT_EQ(minutes->loadCount(), minutesLoads + 1);
    // 2 seeded minutes plus 3 from the burst. The row that became bylaws drops out with this
    // reload; had it stayed, there would be 6.
    EXPECT_EQ(minutes->documents().size(), 5);
    longer.reset();

    // Deletes and the other association's changes refresh no card.
    const int loadsBefore = minutes->loadCount() + other->loadCount() + handbook->loadCount();
    // The row is bylaws by now, so this delete would concern the other card, not the minutes.
    ASSERT_TRUE(adminSql("delete from public.documents where id = $1", {moving.toUtf8()}).ok);
    // These types have cards in the open panel, so only the association tells these rows from ones
    // that should refresh it.
    seedMany(b, "meeting_minutes", 1);
    seedMany(b, "membership_handbook", 1);
    // Something that must not happen cannot be waited for, so a fixed time has to do. It must
    // outlast the usual 500 ms throttle, which is why the longer one was ended first: under its 3
    // seconds a wrong reload could come after this check.
    QTest::qWait(1500);
    EXPECT_EQ(minutes->loadCount() + other->loadCount() + handbook->loadCount(), loadsBefore);
}

TEST(DocumentCards, SignOutEmptiesTheCachesButTheHandbookCards) {
    const TestTenant t = createTenant();
    seedMany(t, "meeting_minutes", 1);
    seedMany(t, "membership_handbook", 1);
    ShellSession session;
    session.signIn(t.member);
    {
        // The view ends with this block, so the cards built after it can take their rows only from
        // a cache.
        auto *panel = new DocumentsResources(true);
        DocumentsView view(panel);
        for (DocumentCard *card : panel->findChildren<DocumentCard *>())
            ASSERT_TRUE(loadedOnce(card));
        // A second opening shows its rows at once.
        auto *again = new MeetingMinutesCard;
        // No event loop runs between building the card and these checks, so no reply from the
        // backend can have arrived: the row must come from the cache.
        EXPECT_FALSE(again->isLoading());
        EXPECT_EQ(again->documents().size(), 1);
        delete again;
    }
    // Only the caches are cleared here; the session stays signed in. A card that is loading right
    // after this therefore had nothing cached.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *minutes = new MeetingMinutesCard;
    auto *other = new OtherDocumentsCard;
    auto *handbook = new MembershipHandbookCard;
    EXPECT_TRUE(minutes->isLoading());
    EXPECT_TRUE(other->isLoading());
    // The handbook card's rows are not among the caches cleared above, so it still starts with
    // them.
    EXPECT_FALSE(handbook->isLoading());
    // These cards were never placed in a view, so the test deletes them itself.
    delete minutes;
    delete other;
    delete handbook;
}

TEST(TypedDocumentPages, SlicesRunNewestFirstAcrossTheirTypes) {
    const TestTenant t = createTenant();
    const QStringList types = {"bylaws", "strategic_plan", "financial_report", "project", "other"};
    // One row more than a slice of 20. The types alternate with each minute of age, so reading
    // type by type and joining the results would break the order: "Doc 0" is bylaws, "Doc 1" a
    // strategic plan and "Doc 5" bylaws again.
    for (int i = 0; i < 21; ++i) {
        SeedDocument d;
        d.type = types.at(i % types.size());
        d.title = QStringLiteral("Doc %1").arg(i);
        d.ageSeconds = 60 * i;
        seedDocument(t, d);
    }
    // Their ages overlap those of the rows above, so the other documents' page would show them
    // among its first 20 if it did not filter by type.
    seedMany(t, "meeting_minutes", 20);
    ShellSession session;
    session.signIn(t.member);
    // Must come before the page is built, so that it starts without rows kept from an earlier
    // page.
    clearOtherDocumentsPageCache();
    auto *page = new OtherDocumentsPage;
    DocumentsView view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
    ASSERT_EQ(page->rows().size(), 20);
    EXPECT_TRUE(page->hasMore());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(page->rows().at(i).toObject().value("title").toString(),
                  QStringLiteral("Doc %1").arg(i));
    await(page->_loadMoreDocuments());
    EXPECT_EQ(page->rows().size(), 21);
    EXPECT_FALSE(page->hasMore());

    // Exactly 20 minutes: one slice and nothing more to load.
    clearMeetingMinutesPageCache();
    auto *minutes = new MeetingMinutesPage;
    DocumentsView minutesView(minutes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !minutes->isLoading(); }, 10000));
    EXPECT_EQ(minutes->rows().size(), 20);
    // A full slice alone must not count as a sign of more: judging by "20 rows came back" would
    // give true here.
    EXPECT_FALSE(minutes->hasMore());
}

TEST(TypedDocumentPages, AHandbookWithoutItsUploaderUsesTheHandbookFallback) {
    // Declared first so that it is destroyed last: the recorded opener and the temporary folder
    // stay in place until the view and the session are gone.
    DocumentSeams seams;
    const TestTenant t = createTenant();
    // A separate member is named as the uploader, while the administrator stores the file.
    // Deleting that member leaves the file and the administrator untouched.
    const QString gone = addMember(t.associationId, QStringLiteral("secretary")).id;
    const QString path = storeDocumentFile(t, t.admin, "guide.pdf", "%PDF guide");
    SeedDocument d;
    d.type = QStringLiteral("membership_handbook");
    d.path = path;
    d.uploader = gone;
    const QString id = seedDocument(t, d);
    // The uploader's row goes: the embed is then null.
    ASSERT_TRUE(adminSql("delete from public.users where id = $1", {gone.toUtf8()}).ok);
    ShellSession session;
    session.signIn(t.member);
    clearMembershipHandbookPageCache();
    auto *page = new MembershipHandbookPage;
    DocumentsView view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
    ASSERT_EQ(page->rows().size(), 1);
    EXPECT_EQ(view.text(QStringLiteral("documentRowUploader")), "Association Admin");
    // This only brings up the confirmation; the count and the file wait for its answer.
    page->_downloadDocument(page->rows().at(0).toObject());
    ASSERT_TRUE(view.waitFor(QStringLiteral("downloadConfirmUploader")));
    EXPECT_EQ(view.text(QStringLiteral("downloadConfirmUploader")), "Association Admin");
    EXPECT_EQ(view.text(QStringLiteral("downloadConfirmCount")), "0 downloads");
    EXPECT_EQ(view.text(QStringLiteral("downloadConfirmPill")), "PDF");
    // "Cancel" counts and fetches nothing.
    view.click(QStringLiteral("downloadConfirmCancel"));
    QTest::qWait(300);
    EXPECT_TRUE(seams.opener->opened.isEmpty());
    // Read from the database, as the page's own rows could be out of date.
    EXPECT_EQ(adminSql("select downloads_count from public.documents where id = $1", {id.toUtf8()})
                  .value(),
              "0");
    // "Download" saves and opens it, and says so.
    page->_downloadDocument(page->rows().at(0).toObject());
    ASSERT_TRUE(view.waitFor(QStringLiteral("downloadConfirmDownload")));
    view.click(QStringLiteral("downloadConfirmDownload"));
    ASSERT_TRUE(view.waitFor(QStringLiteral("documentsDownloading")));
    // By the time the message shows, the file has already been handed to the opener and the
    // download counted.
    EXPECT_EQ(seams.opener->opened.size(), 1);
    EXPECT_EQ(adminSql("select downloads_count from public.documents where id = $1", {id.toUtf8()})
                  .value(),
              "1");
    // The row shows the count the download raised.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.text(QStringLiteral("documentRowDownloads")) == "1"; }, 10000))
        << view.text(QStringLiteral("documentRowDownloads")).toStdString();
    EXPECT_EQ(page->rows().at(0).toObject().value("downloads_count").toInt(), 1);
}

TEST(DownloadConfirmation, ASheetBelow600PixelsAndADialogFrom600) {
    // The two widths on either side of the limit: 599 is the last to get the sheet, 600 the first
    // to get the dialog.
    for (const int width : {599, 600}) {
        SCOPED_TRACE(width);
        DocumentsView view(new QWidget, width);
        // The answer stays pending until a button is clicked, so it is awaited only at the end;
        // awaiting it here would block before the click.
        auto answer = DownloadConfirmationDialog::show(
            view.navigator.get(), QColor(0xF5, 0x9E, 0x0B), QStringLiteral("description"), 1,
            QStringLiteral("archive.tar.gz"), QStringLiteral("1.5 KB"), QStringLiteral("Minutes"),
            QStringLiteral("Ana Lima"));
        ASSERT_TRUE(view.waitFor(QStringLiteral("downloadConfirmation")));
        EXPECT_EQ(view.visible(QStringLiteral("appBottomSheet")) != nullptr, width < 600);
        EXPECT_EQ(view.visible(QStringLiteral("appDialog")) != nullptr, width >= 600);
        EXPECT_EQ(view.text(QStringLiteral("downloadConfirmPill")), "GZ");
        EXPECT_EQ(view.text(QStringLiteral("downloadConfirmCount")), "1 download");
        // Each form gets a different answer, so one pass covers both: the sheet at 599 is accepted
        // and gives true, the dialog at 600 is cancelled and gives false.
        view.click(width < 600 ? QStringLiteral("downloadConfirmDownload")
                               : QStringLiteral("downloadConfirmCancel"));
        EXPECT_EQ(await(std::move(answer)), width < 600);
    }
}
