// The help desk's labelling rule, categories, readers and the little numbers the screens show
// (times on the association's clock, kilobytes, CSAT), as tables of cases.
#include "core/services/count_text.h"
#include "support/scoped_time_zone.h"

#include "core/time/association_time.h"
#include "features/support/models/support_models.h"
#include "features/support/services/support_service.h"
#include "features/support/widgets/support_unread_badge.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar::support;

namespace {

// Text that does not parse gives an empty object without any error, so a typing slip in a case
// behaves like a row with no fields.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(SupportModels, HumanLabelsEveryStoredValue) {
    // Underscores turn into blanks, the ends are trimmed, and each word gets a capital with the
    // rest in lower case, so "HIGH" gives "High". Blanks inside are not merged: "a  b" keeps both.
    // "__" has nothing left after trimming and falls back to "Unknown", like the empty text.
    const std::pair<const char *, const char *> cases[] = {
        {"waiting_for_support", "Waiting For Support"},
        {"critical_incident", "Critical Incident"},
        {"in_progress", "In Progress"},
        {"HIGH", "High"},
        {"", "Unknown"},
        {"__", "Unknown"},
        {"a  b", "A  B"},
        {" super_admin ", "Super Admin"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(_human(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(SupportModels, CategoriesCarryTheirWireValueAndLabel) {
    // Stops the test on a wrong count, because the loop below indexes both lists up to 19.
    ASSERT_EQ(allSupportTicketCategories().size(), 20);
    EXPECT_EQ(value(SupportTicketCategory::account), "account");
    EXPECT_EQ(value(SupportTicketCategory::liveMeetings), "live_meetings");
    EXPECT_EQ(value(SupportTicketCategory::financialReports), "financial_reports");
    EXPECT_EQ(value(SupportTicketCategory::featureRequest), "feature_request");
    EXPECT_EQ(label(SupportTicketCategory::liveMeetings), "Live Meetings");
    EXPECT_EQ(label(SupportTicketCategory::mobileApp), "Mobile App");
    EXPECT_EQ(label(SupportTicketCategory::billing), "Billing");
    // The labels of the categories are the module labels, in the same order.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(label(allSupportTicketCategories().at(i)), supportModuleLabels().at(i));
}

TEST(SupportModels, TicketRowsReadWithTheirFallbacks) {
    // Only the id and subject are present, so the association name and status come from the
    // fallbacks, and the subject loses its outer blanks.
    const SupportTicketSummary bare = _ticketFromRow(json(R"({"id": "t1", "subject": " S "})"));
    EXPECT_EQ(bare.associationName, "Association");
    EXPECT_EQ(bare.status, "open");
    EXPECT_EQ(bare.subject, "S");
    EXPECT_TRUE(bare.isOpen());
    EXPECT_TRUE(bare.needsSupport());
    EXPECT_FALSE(bare.satisfactionRating);
    const SupportTicketSummary full = _ticketFromRow(json(
        R"({"id": "t2", "associations": {"name": "Harbour", "status": "active"},
            "satisfaction_rating": 4.0, "status": "resolved",
            "first_response_at": "2024-03-05T09:07:02+00:00"})"));
    EXPECT_EQ(full.associationName, "Harbour");
    // JSON has a single number type, so 4.0 is read as the whole rating 4.
    EXPECT_EQ(full.satisfactionRating, 4);
    EXPECT_TRUE(full.firstResponseAt);
    // A rating sent as text is ignored rather than converted, which leaves the ticket unrated.
    EXPECT_FALSE(_ticketFromRow(json(R"({"satisfaction_rating": "4"})")).satisfactionRating);
    // A joined association that is a list instead of an object is treated as absent.
    EXPECT_EQ(_ticketFromRow(json(R"({"associations": [1]})")).associationName, "Association");

    struct StatusCase {
        const char *status;
        bool open, needs;
    };
    // Needing support is narrower than being open: a ticket that waits for the customer, or is
    // already being worked on, is open but does not count as needing support.
    const StatusCase statuses[] = {
        {"open", true, true},
        {"waiting_for_support", true, true},
        {"reopened", true, true},
        {"waiting_for_customer", true, false},
        {"assigned", true, false},
        {"in_progress", true, false},
        {"waiting_internal", true, false},
        {"resolved", false, false},
        {"closed", false, false},
    };
    for (const StatusCase &c : statuses) {
        SupportTicketSummary t;
        t.status = c.status;
        EXPECT_EQ(t.isOpen(), c.open) << c.status;
        EXPECT_EQ(t.needsSupport(), c.needs) << c.status;
    }
}

TEST(SupportModels, MessagesEventsAndAttachmentsRead) {
    const SupportMessage note = _messageFromRow(
        json(R"({"sender_name": "P", "sender_role": "super_admin", "message": " hi ",
                 "is_internal_note": true, "created_at": "2024-03-05T09:07:02.5+00:00"})"));
    EXPECT_TRUE(note.isInternalNote);
    EXPECT_EQ(note.message, "hi");
    EXPECT_EQ(note.deliveryStatus, "sent");
    // No association settings are in force in this test, so the time comes out day first on a
    // 24-hour clock, and the half second is dropped.
    EXPECT_EQ(formatSupportTime(note.createdAt), "05/03/2024 09:07");
    // Only the JSON value true marks a note as internal; the text "true" and null both read as
    // false.
    EXPECT_FALSE(_messageFromRow(json(R"({"is_internal_note": "true"})")).isInternalNote);
    EXPECT_FALSE(_messageFromRow(json(R"({"is_internal_note": null})")).isInternalNote);
    EXPECT_EQ(_eventFromRow(json(R"({"title": "T", "description": null})")).description, "");
    EXPECT_EQ(_attachmentFromRow(json(R"({"file_size": null})")).fileSize, 0);
    // The fraction is cut off, not rounded: 1536.9 gives 1536.
    EXPECT_EQ(_attachmentFromRow(json(R"({"file_size": 1536.9})")).fileSize, 1536);
}

TEST(SupportModels, TimesAreShownOnTheAssociationsClock) {
    // Pacific, month first and 12 hours, on a machine in Tokyo: a moment reads on the Pacific
    // clock, a reading written without an offset as it stands; no seconds, no zone letter.
    const kelmar::test::ScopedTimeZone machine("Asia/Tokyo");
    kelmar::core::AssociationTime::setSettings({"America/Los_Angeles", "MM/DD/YYYY", "12h"});
    // On 5 March Los Angeles is eight hours behind UTC, so 09:07 UTC reads 01:07 AM. 11:07 at
    // +02:00 is that same moment and gives the same text. A date alone reads as midnight, and text
    // that is no time gives an empty string.
    const std::pair<const char *, const char *> cases[] = {
        {"2024-03-05T09:07:02.5+00:00", "03/05/2024 01:07 AM"},
        {"2024-03-05T09:07:02.5", "03/05/2024 09:07 AM"},
        {"2024-03-05T11:07:02.123456+02:00", "03/05/2024 01:07 AM"},
        {"2024-03-05T09:07:02Z", "03/05/2024 01:07 AM"},
        {"2024-03-05", "03/05/2024 12:00 AM"},
        {"yesterday", ""},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(formatSupportTime(parseSupportTime(QString::fromUtf8(in))), out) << in;
    // The settings are shared by the whole process; left in place, they would change the times
    // that other tests expect.
    kelmar::core::AssociationTime::clear();
}

TEST(SupportModels, SizesCsatAndBadgeTexts) {
    // Attachment sizes as a person writes them: bytes under a kilobyte, a tie going up.
    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 B"},          {256, "256 B"},     {1023, "1023 B"}, {1024, "1.0 KB"},
        {1536, "1.5 KB"},    {1075, "1.0 KB"},   {1126, "1.1 KB"}, {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {5767168, "5.5 MB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(kelmar::core::fileSizeText(bytes), text) << bytes;
    // Builds the given rated tickets plus some without a rating. The unrated ones must stay out of
    // the mean: 5 and 4 with three unrated give 9 / 2 = 4.5, not 9 / 5.
    auto rated = [](std::initializer_list<int> ratings, int unrated) {
        QList<SupportTicketSummary> tickets;
        for (const int r : ratings) {
            SupportTicketSummary t;
            t.satisfactionRating = r;
            tickets << t;
        }
        for (int i = 0; i < unrated; ++i)
            tickets << SupportTicketSummary{};
        return csatText(tickets);
    };
    EXPECT_EQ(rated({5, 4}, 3), "4.5");
    EXPECT_EQ(rated({5, 4, 4}, 0), "4.3");
    // 17 / 4 is 4.25, a tie that goes up to 4.3. The case before it is 13 / 3, which rounds down
    // to the same text.
    EXPECT_EQ(rated({5, 4, 4, 4}, 0), "4.3");
    // With no rating at all there is nothing to divide by, so a dash is shown.
    EXPECT_EQ(rated({}, 2), "—");
    // Zero gives no text, and everything above 99 shares one capped text.
    EXPECT_EQ(SupportUnreadBadge::countText(0), "");
    EXPECT_EQ(SupportUnreadBadge::countText(99), "99");
    EXPECT_EQ(SupportUnreadBadge::countText(100), "99+");
}

TEST(SupportModels, SafeNamesAndContentTypes) {
    // A run of unsuitable characters becomes one underscore: the blank and the opening bracket
    // together give one, the closing bracket another.
    EXPECT_EQ(SupportService::safeFileName("Q3 report (final).pdf"), "Q3_report_final_.pdf");
    // The literal is split because a "b" straight after \xa9 would be read as part of the hex
    // escape. The accented letter becomes a single underscore.
    EXPECT_EQ(SupportService::safeFileName(QString::fromUtf8("a\xc3\xa9"
                                                             "b.txt")),
              "a_b.txt");
    EXPECT_EQ(SupportService::contentTypeFor("Q3 report (final).pdf"), "application/pdf");
    // A name without a suffix and one with an unknown suffix both fall back to the general binary
    // type.
    EXPECT_EQ(SupportService::contentTypeFor("README"), "application/octet-stream");
    EXPECT_EQ(SupportService::contentTypeFor("data.zzqq"), "application/octet-stream");
    // Both arguments are escaped, quotes included, so text typed by a person cannot become markup
    // in the notice.
    const QString html = SupportService::noticeHtml(R"(<b>x</b> & "y")", "it's");
    EXPECT_TRUE(html.contains("&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;"));
    EXPECT_TRUE(html.contains("it&#39;s"));
    EXPECT_TRUE(html.contains("Open Kelmar to continue this support conversation."));
}
