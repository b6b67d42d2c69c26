/*
 * Turns the JSON row of a notice or an announcement into plain values for display: an icon and
 * colour, a tap target, a title, an age colour. Row fields are read through textOf, so a missing
 * field and an empty one behave alike. The rules are ordered and the first match returns, so
 * moving a check can change the result for rows that fit several. For a notice the action type is
 * looked at before the type. Both announcement titles ask sharedTitle first and then apply their
 * own wording.
 */
#include "features/messaging/notifications/notification_rules.h"

#include "core/services/time_stamps.h"

#include <QHash>
#include <QSet>

#include <array>

namespace kelmar::messaging {

namespace {

const QString kFinance = QStringLiteral("finance");

struct TypeLook {
    // The table's declared size must equal its number of rows. A larger size still compiles, but
    // leaves entries with null pointers: a null type compares equal to an empty type, and
    // noticeLook would then dereference a null colour.
    const char *type;
    const char *icon;
    // Points at one of the header's colour constants, which live as long as the process;
    // noticeLook copies the colour out.
    const QColor *color;
};

// First match wins; a finance action comes before all of these.
const std::array<TypeLook, 24> kTypeLooks{{
    {"member_joined", "person_add", &kNoticeGreen},
    {"member_left", "person_remove", &kNoticeAmber},
    {"payment_received", "payments", &kNoticeGreen},
    {"meeting_scheduled", "event", &kNoticeViolet},
    {"meeting_live", "event", &kNoticeBlue},
    {"meeting_completed", "event", &kNoticeGreen},
    {"meeting_cancelled", "event", &kNoticeRed},
    {"vote_created", "how_to_vote", &kNoticeViolet},
    {"vote_published", "how_to_vote", &kNoticeViolet},
    {"vote_live", "how_to_vote", &kNoticeBlue},
    {"vote_closed", "how_to_vote", &kNoticeGreen},
    {"vote_cancelled", "how_to_vote", &kNoticeRed},
    {"vote_archived", "how_to_vote", &kNoticeViolet},
    {"document_uploaded", "file_upload", &kNoticeViolet},
    {"announcement_posted", "campaign", &kNoticeViolet},
    {"election_started", "how_to_vote", &kNoticeViolet},
    {"request_approved", "check_circle", &kNoticeGreen},
    {"request_rejected", "cancel", &kNoticeRed},
    {"subscription_expiring", "warning", &kNoticeAmber},
    {"subscription_upgraded", "trending_up", &kNoticeViolet},
    {"new_message", "message", &kNoticeViolet},
    {"community_activity", "forum", &kNoticeViolet},
    {"mention", "alternate_email", &kNoticeViolet},
    {"reminder", "alarm", &kNoticeViolet},
}};

// An entity type as a title shows it: "invoice_item" reads "Invoice item", never with the
// stored underscore; the rest keeps its case.
QString capitalised(const QString &text) {
    QString words = text;
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    return words.isEmpty() ? words : words.left(1).toUpper() + words.mid(1);
}

// The titles both lists share; none for the actions whose titles differ.
std::optional<QString> sharedTitle(const QString &action, const QString &type) {
    // Built on the first call and only read afterwards. These actions decide the title alone,
    // whatever the entity type is.
    static const QHash<QString, QString> byAction{
        {QStringLiteral("join"), QStringLiteral("New Member Joined")},
        {QStringLiteral("leave"), QStringLiteral("Member Left")},
        {QStringLiteral("payment"), QStringLiteral("Payment Received")},
        {QStringLiteral("upload"), QStringLiteral("Document Uploaded")},
    };
    if (const auto found = byAction.constFind(action); found != byAction.constEnd())
        return *found;
    // "create" with "poll" gives "New Poll". With an empty type it falls through to no title,
    // because the page and the card word that case differently.
    if (action == QLatin1String("create")) {
        if (type == QLatin1String("meeting"))
            return QStringLiteral("Meeting Scheduled");
        if (type == QLatin1String("announcement"))
            return QStringLiteral("Announcement Posted");
        if (!type.isEmpty())
            return QStringLiteral("New ") + capitalised(type);
    }
    return std::nullopt;
}

} // namespace

QString textOf(const QJsonValue &value) {
    // Arrays and objects end in the default branch too and read as empty, so callers need no type
    // check of their own.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    default:
        return {};
    }
}

NoticeLook noticeLook(const QJsonObject &row) {
    // Must precede the table: a finance row of type "member_joined" gets the payments icon in
    // blue, not the green person.
    if (textOf(row.value(QStringLiteral("action_type"))) == kFinance)
        return {QStringLiteral("payments"), kNoticeBlue};
    const QString type = textOf(row.value(QStringLiteral("type")));
    for (const TypeLook &look : kTypeLooks)
        if (type == QLatin1String(look.type))
            return {QString::fromLatin1(look.icon), *look.color};
    // Reached by types the table lacks, such as "role_assigned", and by rows without a type.
    return {QStringLiteral("notifications"), kNoticeViolet};
}

ViewerRole viewerRoleFromSlug(const std::optional<QString> &slug) {
    // Returns before the comparisons below, which dereference the slug.
    if (!slug)
        return ViewerRole::member;
    if (*slug == QLatin1String("assoc_admin"))
        return ViewerRole::assocAdmin;
    if (*slug == QLatin1String("secretary"))
        return ViewerRole::secretary;
    if (*slug == QLatin1String("treasurer"))
        return ViewerRole::treasurer;
    if (*slug == QLatin1String("super_admin"))
        return ViewerRole::superAdmin;
    return ViewerRole::member;
}

// With the prefix "/meetings/", "/meetings/ 42 " gives "42", while "/meetings/" alone or with only
// blanks behind it gives none.
std::optional<QString> _extractIdFromActionUrl(const QString &url, const QString &prefix) {
    if (!url.startsWith(prefix))
        return std::nullopt;
    const QString id = url.mid(prefix.size()).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

NoticeTarget noticeTarget(const QJsonObject &row) {
    using Kind = NoticeTarget::Kind;
    // Both forms are needed. The trimmed, lower-cased one serves the whole-address checks; the raw
    // one keeps the case of an id and is what an unrouted notice hands back.
    const QString url = textOf(row.value(QStringLiteral("action_url")));
    const QString normalised = url.trimmed().toLower();
    // This branch returns for every finance row, so its type and the prefixes below are not
    // consulted.
    if (textOf(row.value(QStringLiteral("action_type"))) == kFinance) {
        // " /Finance/Approvals " opens tab 4, "/finance/reports" tab 3, and an address without
        // "finance" tab 0. The exact comparison has to come first, since the approvals address
        // also contains "finance".
        int tab = 0;
        if (normalised == QLatin1String("/finance/approvals"))
            tab = 4;
        else if (normalised.contains(kFinance))
            tab = 3;
        return {Kind::FinanceCenter, {}, tab, {}};
    }
    static const std::array<std::pair<const char *, Kind>, 3> byPrefix{{
        {"/meetings/", Kind::MeetingDetails},
        {"/voting/", Kind::VoteDetails},
        {"/leadership/", Kind::MemberInsights},
    }};
    // An address that has a prefix but no id does not stop here; the row goes on to the type
    // rules.
    for (const auto &[prefix, kind] : byPrefix)
        if (const std::optional<QString> id =
                _extractIdFromActionUrl(url, QString::fromLatin1(prefix)))
            return {kind, *id, 0, {}};
    // Only the whole address counts: "/members/5" is left to the type rules.
    if (normalised == QLatin1String("/members"))
        return {Kind::Members, {}, 0, {}};

    const QString type = textOf(row.value(QStringLiteral("type")));
    if (type == QLatin1String("community_activity")) {
        // When "data" is missing or not an object, toObject gives an empty object and the actor
        // reads as empty.
        const QString actor = textOf(
            row.value(QStringLiteral("data")).toObject().value(QStringLiteral("actor_user_id")));
        // A default target is of kind None with empty text, so nothing is reported as unrouted.
        if (actor.isEmpty())
            return {};
        return {Kind::CommunityProfile, actor, 0, {}};
    }
    if (type == QLatin1String("member_joined"))
        return {Kind::Members, {}, 0, {}};
    if (type == QLatin1String("payment_received"))
        return {Kind::Snack, {}, 0, QStringLiteral("Payment details - Coming soon")};
    if (type == QLatin1String("request_approved") || type == QLatin1String("request_rejected"))
        return {Kind::JoinCommunities, {}, 0, {}};
    if (type == QLatin1String("announcement_posted"))
        return {Kind::Snack, {}, 0, QStringLiteral("Announcement details - Coming soon")};
    // Their target comes only from the address, tried above.
    static const QSet<QString> addressOnly{
        QStringLiteral("meeting_scheduled"), QStringLiteral("meeting_live"),
        QStringLiteral("meeting_completed"), QStringLiteral("meeting_cancelled"),
        QStringLiteral("vote_created"),      QStringLiteral("vote_published"),
        QStringLiteral("vote_live"),         QStringLiteral("vote_closed"),
        QStringLiteral("vote_cancelled"),    QStringLiteral("vote_archived"),
        QStringLiteral("role_assigned"),     QStringLiteral("role_changed"),
    };
    // Without a usable address these known types open nothing, and silently: the text stays empty
    // even if the address was not recognised.
    if (addressOnly.contains(type))
        return {};
    // Other types carry the raw address along: type "mention" with "/x/9" gives None with the text
    // "/x/9".
    return {Kind::None, {}, 0, url};
}

QString announcementPageTitle(const QJsonObject &row) {
    const QString action = textOf(row.value(QStringLiteral("action")));
    const QString type = textOf(row.value(QStringLiteral("entity_type")));
    if (const std::optional<QString> title = sharedTitle(action, type))
        return *title;
    // Only an empty type gets this far, as sharedTitle has a title for "create" with any other.
    if (action == QLatin1String("create"))
        return QStringLiteral("New Item");
    if (action == QLatin1String("update")) {
        if (type == QLatin1String("member"))
            return QStringLiteral("Member Updated");
        // "invoice_item" gives "Invoice item Updated".
        return type.isEmpty() ? QStringLiteral("Item Updated")
                              : capitalised(type) + QStringLiteral(" Updated");
    }
    if (action == QLatin1String("delete"))
        return type.isEmpty() ? QStringLiteral("Item Deleted")
                              : capitalised(type) + QStringLiteral(" Deleted");
    if (action == QLatin1String("approve"))
        return QStringLiteral("Request Approved");
    if (action == QLatin1String("reject"))
        return QStringLiteral("Request Rejected");
    // Catches unknown actions and rows without one.
    return QStringLiteral("Announcement");
}

// Coarser than the page title: update, delete, approve and reject have no wording here and read
// "Announcement".
QString announcementCardTitle(const QJsonObject &row) {
    const QString action = textOf(row.value(QStringLiteral("action")));
    const QString type = textOf(row.value(QStringLiteral("entity_type")));
    if (const std::optional<QString> title = sharedTitle(action, type))
        return *title;
    if (action == QLatin1String("create"))
        return QStringLiteral("New Activity");
    return QStringLiteral("Announcement");
}

QColor announcementAgeColor(const QJsonObject &row, const QDateTime &now) {
    const std::optional<QDateTime> created =
        parseTimestamp(textOf(row.value(QStringLiteral("created_at"))));
    // A missing or unreadable time counts as old.
    if (!created)
        return kAnnouncementGrey;
    // Integer division drops the fraction: 86399 seconds give 23 and stay green, 86400 give 24 and
    // turn grey. A time two hours ahead gives -2, which is green as well.
    const qint64 hours = created->secsTo(now) / 3600;
    return hours <= 23 ? kNoticeGreen : kAnnouncementGrey;
}

} // namespace kelmar::messaging
