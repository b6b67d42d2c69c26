// The chat's message record and its small texts: the three row readings, dividers and time
// labels around midnight, durations, the list's ages, previews, badges and initials, and what an
// attachment is stored as and saved under.
#include "features/messaging/chat/message_model.h"
#include "support/scoped_time_zone.h"

#include "core/time/association_time.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar::messaging;

namespace {

const QString me = QStringLiteral("me");
const QString other = QStringLiteral("other");

QJsonObject row(const QString &sender, const QJsonObject &extra = {}) {
    QJsonObject r{{"id", "m1"},
                  {"sender_id", sender},
                  {"receiver_id", sender == me ? other : me},
                  {"message", "hi"},
                  {"created_at", "2026-01-15T09:05:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// The association's clock in Paris (the machine's, Berlin, away from UTC) for one test.
struct ParisAssociation {
    ParisAssociation() { kelmar::core::AssociationTime::setSettings({"Europe/Paris", {}, {}}); }
    ~ParisAssociation() { kelmar::core::AssociationTime::clear(); }
};

QDateTime local(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

// A whole load asks the association's zone once per stretch of hours: the clock changes of
// spring and autumn, and the midnights around them, still give every message the time and day
// the association's clock shows.
TEST(ChatMessageModel, AWholeLoadKeepsTheAssociationsTimesAcrossClockChanges) {
    // A fixed machine zone away from UTC, so that converting and not converting differ.
    const kelmar::test::ScopedTimeZone zone("Europe/Berlin");
    const ParisAssociation paris;
    QJsonArray rows;
    QList<QDateTime> instants;
    for (const QDateTime &from : {QDateTime(QDate(2026, 3, 28), QTime(20, 0), Qt::UTC),
                                  QDateTime(QDate(2026, 10, 24), QTime(20, 0), Qt::UTC)}) {
        for (int step = 0; step < 8 * 6; ++step) {
            const QDateTime at = from.addSecs(step * 600 + 7);
            instants << at;
            rows << row(me, {{"id", QString::number(rows.size())},
                             {"created_at", at.toString(Qt::ISODate)}});
        }
    }
    const QList<MessageModel> loaded = MessageModel::fromLoadedRows(rows, me);
    ASSERT_EQ(loaded.size(), instants.size());
    ClockOffsets offsets;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(instants[i].toString(Qt::ISODate).toStdString());
        const QDateTime expected = kelmar::core::AssociationTime::shownDateTime(instants[i]);
        EXPECT_EQ(loaded[i].createdAt, instants[i]);
        EXPECT_EQ(loaded[i].createdAt.date(), expected.date());
        EXPECT_EQ(loaded[i].createdAt.time(), expected.time());
        EXPECT_EQ(offsets.dayOf(instants[i]), expected.date());
    }
    // A row that is not a message still fails the whole load.
    rows << QJsonObject{{"id", "bad"}};
    EXPECT_THROW(MessageModel::fromLoadedRows(rows, me), MessageRowError);
}

TEST(ChatMessageModel, ReadsRowsByHowTheyArrive) {
    // A fixed zone away from UTC, so that converting and not converting differ.
    const kelmar::test::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        const char *what;
        QString sender;
        QJsonObject extra;
        MessageStatus loaded;
        MessageStatus inserted;
    };
    const Case cases[] = {
        {"own unread", me, {{"is_read", false}}, MessageStatus::sent, MessageStatus::sent},
        {"own without a read flag", me, {}, MessageStatus::sent, MessageStatus::sent},
        {"own read", me, {{"is_read", true}}, MessageStatus::read, MessageStatus::sent},
        {"received unread", other, {{"is_read", false}}, MessageStatus::read, MessageStatus::read},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageModel::fromLoadedRow(row(c.sender, c.extra), me).status, c.loaded);
        EXPECT_EQ(MessageModel::fromInsertedRow(row(c.sender, c.extra), me).status, c.inserted);
    }

    // "Z" is converted from UTC; the same text without it is taken as local time.
    EXPECT_EQ(MessageModel::fromLoadedRow(row(me), me).createdAt, local(2026, 1, 15, 10, 5));
    EXPECT_EQ(
        MessageModel::fromLoadedRow(row(me, {{"created_at", "2026-01-15T09:05:00"}}), me).createdAt,
        local(2026, 1, 15, 9, 5));
    // The backend's forms: an offset with or without minutes, a fraction of any length.
    for (const char *stamp : {"2026-01-15T08:05:00.250999+00:00", "2026-01-15 09:05:00.25+01",
                              "2026-01-15T03:05:00.25-05:00"})
        EXPECT_EQ(MessageModel::fromLoadedRow(row(me, {{"created_at", stamp}}), me).createdAt,
                  local(2026, 1, 15, 9, 5).addMSecs(250))
            << stamp;

    // Any other word, or none, is text.
    for (const QJsonValue &type : {QJsonValue("image"), QJsonValue("file"), QJsonValue("voice"),
                                   QJsonValue("sticker"), QJsonValue()}) {
        QJsonObject extra;
        if (!type.isUndefined())
            extra["type"] = type;
        const MessageType expected = type == "image"   ? MessageType::image
                                     : type == "file"  ? MessageType::file
                                     : type == "voice" ? MessageType::voice
                                                       : MessageType::text;
        EXPECT_EQ(MessageModel::fromLoadedRow(row(me, extra), me).type, expected)
            << type.toString().toStdString();
    }

    // A missing or mistyped required value fails the whole load.
    QJsonObject noId = row(me);
    noId.remove("id");
    EXPECT_THROW(MessageModel::fromLoadedRow(noId, me), MessageRowError);
    EXPECT_THROW(MessageModel::fromLoadedRow(row(me, {{"message", 5}}), me), MessageRowError);
    EXPECT_THROW(MessageModel::fromLoadedRow(row(me, {{"duration", "5"}}), me), MessageRowError);
    EXPECT_THROW(MessageModel::fromLoadedRow(row(me, {{"created_at", "soon"}}), me),
                 MessageRowError);
}

TEST(ChatMessageModel, AnUpdateMergesOnlyWhatItCarries) {
    // A fixed zone away from UTC, so that converting and not converting differ.
    const kelmar::test::ScopedTimeZone zone("Europe/Berlin");
    const MessageModel listed = MessageModel::fromInsertedRow(
        row(me, {{"type", "image"}, {"media_url", "a/b/1.png"}, {"duration", 4}}), me);
    ASSERT_EQ(listed.status, MessageStatus::sent);

    const MessageModel unread =
        listed.mergedWith({{"id", "m1"}, {"is_read", false}, {"created_at", "not a time"}});
    EXPECT_EQ(unread.mediaUrl, listed.mediaUrl);
    EXPECT_EQ(unread.createdAt, listed.createdAt);
    EXPECT_EQ(unread.type, MessageType::image);
    EXPECT_EQ(unread.status, MessageStatus::sent);

    const MessageModel read = listed.mergedWith({{"id", "other-id"},
                                                 {"is_read", true},
                                                 {"message", "edited"},
                                                 {"type", "file"},
                                                 {"created_at", "2026-01-15T08:00:00Z"}});
    EXPECT_EQ(read.id, "m1");
    EXPECT_EQ(read.status, MessageStatus::read);
    EXPECT_TRUE(read.isRead);
    EXPECT_EQ(read.text, "edited");
    EXPECT_EQ(read.type, MessageType::file);
    EXPECT_EQ(read.duration, 4);
    EXPECT_EQ(read.createdAt, local(2026, 1, 15, 9, 0));
}

TEST(ChatMessageModel, DividersAndTimeLabelsFollowTheAssociationsDays) {
    // A fixed zone away from UTC, so that converting and not converting differ.
    const kelmar::test::ScopedTimeZone zone("Europe/Berlin");
    const ParisAssociation paris;
    const QDateTime now = local(2026, 1, 15, 10, 0);
    struct Case {
        QDateTime sent;
        const char *divider;
        const char *time;
    };
    const Case cases[] = {
        {local(2026, 1, 15, 0, 1), "Today", "00:01"},
        {local(2026, 1, 15, 9, 5), "Today", "09:05"},
        {local(2026, 1, 14, 23, 59), "Yesterday", "Yesterday 23:59"},
        {local(2026, 1, 14, 21, 30), "Yesterday", "Yesterday 21:30"},
        {local(2026, 1, 12, 8, 0), "12 Jan 2026", "Mon 08:00"},
        {local(2026, 1, 8, 10, 1), "8 Jan 2026", "Thu 10:01"},
        {local(2026, 1, 8, 10, 0), "8 Jan 2026", "08/01/2026 10:00"},
        {local(2026, 1, 5, 10, 0), "5 Jan 2026", "05/01/2026 10:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sent.toString().toStdString());
        EXPECT_EQ(dateDividerLabel(c.sent, now), c.divider);
        EXPECT_EQ(messageTimeLabel(c.sent, now), c.time);
    }
    // Across the night a day that lost an hour to daylight saving is still yesterday.
    EXPECT_EQ(dateDividerLabel(local(2026, 3, 29, 12, 0), local(2026, 3, 30, 8, 0)), "Yesterday");
    // An association in Tokyo reads the machine's late evening as its next morning, in 12 hours.
    kelmar::core::AssociationTime::setSettings({"Asia/Tokyo", "MM/DD/YYYY", "12h"});
    EXPECT_EQ(dateDividerLabel(local(2026, 1, 14, 23, 59), now), "Today");
    EXPECT_EQ(messageTimeLabel(local(2026, 1, 14, 23, 59), now), "07:59 AM");
    EXPECT_EQ(messageTimeLabel(local(2026, 1, 5, 10, 0), now), "01/05/2026 06:00 PM");
}

TEST(ChatMessageModel, ListTextsAndInitials) {
    // A fixed zone away from UTC, so that converting and not converting differ.
    const kelmar::test::ScopedTimeZone zone("Europe/Berlin");
    const ParisAssociation paris;
    const QDateTime now = local(2026, 1, 15, 10, 0);
    auto ago = [&](qint64 secs) {
        return now.addSecs(-secs).toUTC().toString(Qt::ISODate);
    };
    EXPECT_EQ(conversationAgeLabel(ago(30), now), "Just now");
    EXPECT_EQ(conversationAgeLabel(now.addSecs(120).toUTC().toString(Qt::ISODate), now),
              "Just now");
    EXPECT_EQ(conversationAgeLabel(ago(5 * 60), now), "5m");
    EXPECT_EQ(conversationAgeLabel(ago(3 * 3600), now), "3h");
    EXPECT_EQ(conversationAgeLabel(ago(6 * 86400), now), "6d");
    EXPECT_EQ(conversationAgeLabel(ago(8 * 86400), now), "07/01/2026");
    EXPECT_EQ(conversationAgeLabel("", now), "");
    EXPECT_EQ(conversationAgeLabel("yesterday", now), "");

    EXPECT_EQ(formatDuration(0), "00:00");
    EXPECT_EQ(formatDuration(75), "01:15");
    EXPECT_EQ(formatDuration(100 * 60 + 5), "100:05");

    EXPECT_EQ(conversationPreview(QString(50, 'a')), QString(50, 'a'));
    EXPECT_EQ(conversationPreview(QString(51, 'a')), QString(50, 'a') + "...");
    EXPECT_EQ(unreadBadgeText(9), "9");
    EXPECT_EQ(unreadBadgeText(10), "9+");
    EXPECT_EQ(unreadBadgeText(12), "9+");

    EXPECT_EQ(nameInitials("mei chen"), "MC");
    EXPECT_EQ(nameInitials("Mei  Chen Li"), "MC");
    EXPECT_EQ(nameInitials("Mei"), "M");
    EXPECT_EQ(nameInitials("  "), "U");
}

TEST(ChatMessageModel, AttachmentsAreStoredByTheirContentType) {
    struct Case {
        const char *name;
        const char *extension;
        bool picture;
        const char *type;
    };
    const Case cases[] = {
        {"photo.JPG", "JPG", true, "image/jpeg"},
        {"photo.jpeg", "jpeg", true, "image/jpeg"},
        {"scan.PNG", "PNG", true, "image/png"},
        {"anim.gif", "gif", true, "image/gif"},
        {"pic.webp", "webp", true, "image/webp"},
        {"report.pdf", "pdf", false, "application/octet-stream"},
        {"README", "", false, "application/octet-stream"},
        {"odd.p/../df", "df", false, "application/octet-stream"},
        {"weird.ex e<>é", "exe", false, "application/octet-stream"},
        {"long.abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop", false, "application/octet-stream"},
        {"dot.", "", false, "application/octet-stream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AttachmentKind kind = attachmentKindOf(QString::fromUtf8(c.name));
        EXPECT_EQ(kind.extension, c.extension);
        EXPECT_EQ(kind.isPicture, c.picture);
        EXPECT_EQ(kind.contentType, c.type);
    }
    EXPECT_EQ(chatObjectName("u", "c", 1700000000123, "JPG"), "u/c/1700000000123.JPG");
    EXPECT_EQ(chatObjectName("u", "c", 1700000000123, ""), "u/c/1700000000123");
}

TEST(ChatMessageModel, ASavedFileGetsASafeBaseName) {
    const QString fallback = QStringLiteral("file_1");
    struct Case {
        std::optional<QString> name;
        QString saved;
    };
    const Case cases[] = {
        {QStringLiteral("minutes.pdf"), QStringLiteral("minutes.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("C:\\Users\\x\\report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("a<b>c:d\"e|f?g*h.txt"), QStringLiteral("abcdefgh.txt")},
        {QStringLiteral("line\nbreak\t.txt"), QStringLiteral("linebreak.txt")},
        {QStringLiteral(".."), fallback},
        {QStringLiteral("."), fallback},
        {QStringLiteral("dir/"), fallback},
        {QStringLiteral("   "), fallback},
        {std::nullopt, fallback},
    };
    for (const Case &c : cases)
        EXPECT_EQ(safeSaveName(c.name, fallback), c.saved)
            << c.name.value_or("<none>").toStdString();
}
