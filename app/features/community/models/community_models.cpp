/*
 * Turns backend JSON rows into plain value structs and compares or copies the resulting posts. The
 * fromJson readers pull fields through small helpers: textForm and optionalText accept strings,
 * numbers and booleans alike, while the helpers that take a key throw CommunityFormatError naming
 * it when the value has another type. A throw from a nested author or media item passes through
 * and fails the whole post. The shared original is not read here; it is attached afterwards with
 * setOriginalPost.
 */
#include "features/community/models/community_models.h"

#include "core/services/time_stamps.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kelmar::community {

// Rethrowing is the way to look inside an exception_ptr; the pointer must not be null. Exceptions
// outside std::exception fall through the empty handler to the fixed text.
QString communityFailureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

namespace community_json {

QString textForm(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Integral values print without exponent or fraction: 42.0 gives "42", 2.5 gives "2.5" and
        // 1e16 gives "1e+16". The bound lies just under 2^53, up to which a double holds each
        // integer exactly, and also keeps the cast to qint64 in range.
        if (std::trunc(d) == d && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // Null, undefined, arrays and objects end here, so a missing id reads as empty text and
        // raises no error.
        return {};
    }
}

// Keeps "absent" apart from "empty": null or undefined gives nullopt, while an empty string stays
// a value.
std::optional<QString> optionalText(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return textForm(value);
}

// A non-string and an unparsable string fail with different messages; the key appears in them and
// is not used for any lookup.
QDateTime requiredTime(const QJsonValue &value, const char *key) {
    if (!value.isString())
        throw CommunityFormatError(
            QStringLiteral("%1 must be a time stamp").arg(QLatin1String(key)).toStdString());
    const std::optional<QDateTime> t = parseTimestamp(value.toString());
    if (!t)
        throw CommunityFormatError(
            QStringLiteral("%1 is not a time stamp").arg(QLatin1String(key)).toStdString());
    return t->toLocalTime();
}

} // namespace community_json

using namespace community_json;

namespace {

// The noreturn mark lets the helpers below call this and go straight on to the conversion, which
// then runs on a value of the right type.
[[noreturn]] void wrongKind(const char *key) {
    throw CommunityFormatError(
        QStringLiteral("%1 has the wrong kind of value").arg(QLatin1String(key)).toStdString());
}

// An absent map is treated as an empty one, so a post without an author gets an author with empty
// id and name instead of failing.
QJsonObject mapOrEmpty(const QJsonValue &value, const char *key) {
    if (value.isNull() || value.isUndefined())
        return {};
    if (!value.isObject())
        wrongKind(key);
    return value.toObject();
}

// A number truncated to an integer; `fallback` when absent or null.
qint64 integerOr(const QJsonValue &value, const char *key, qint64 fallback) {
    if (value.isNull() || value.isUndefined())
        return fallback;
    if (!value.isDouble())
        wrongKind(key);
    // Truncation goes towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    return qint64(std::trunc(value.toDouble()));
}

// Strict about the type: 1 or "true" is rejected, not converted.
bool boolOr(const QJsonValue &value, const char *key) {
    if (value.isNull() || value.isUndefined())
        return false;
    if (!value.isBool())
        wrongKind(key);
    return value.toBool();
}

std::optional<QString> optionalString(const QJsonValue &value, const char *key) {
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        wrongKind(key);
    return value.toString();
}

} // namespace

CommunityAuthor CommunityAuthor::fromJson(const QJsonObject &map) {
    CommunityAuthor a;
    a.id = textForm(map.value(QStringLiteral("id")));
    // Trimming removes the joining space when a part is missing: "Ann" with no last name gives
    // "Ann", and two missing parts give empty text.
    a.name =
        (optionalString(map.value(QStringLiteral("first_name")), "first_name").value_or(QString()) +
         QLatin1Char(' ') +
         optionalString(map.value(QStringLiteral("last_name")), "last_name").value_or(QString()))
            .trimmed();
    a.avatarUrl = optionalString(map.value(QStringLiteral("avatar_url")), "avatar_url");
    a.roleSlug = optionalString(map.value(QStringLiteral("role_slug")), "role_slug");
    return a;
}

CommunityMedia CommunityMedia::fromJson(const QJsonObject &map) {
    CommunityMedia m;
    m.id = textForm(map.value(QStringLiteral("id")));
    m.storagePath = textForm(map.value(QStringLiteral("storage_path")));
    m.mimeType = textForm(map.value(QStringLiteral("mime_type")));
    const QJsonValue size = map.value(QStringLiteral("byte_size"));
    // The size has no fallback, so null or absence fails the read as well as a wrong type.
    if (!size.isDouble())
        throw CommunityFormatError("byte_size is required");
    m.byteSize = qint64(std::trunc(size.toDouble()));
    m.sortOrder = int(integerOr(map.value(QStringLiteral("sort_order")), "sort_order", 0));
    m.signedUrl = optionalString(map.value(QStringLiteral("signed_url")), "signed_url");
    return m;
}

CommunityPost CommunityPost::fromJson(const QJsonObject &map) {
    CommunityPost p;
    p.id = textForm(map.value(QStringLiteral("id")));
    p.authorUserId = textForm(map.value(QStringLiteral("author_user_id")));
    p.postKind = textForm(map.value(QStringLiteral("post_kind")));
    p.body = textForm(map.value(QStringLiteral("body")));
    const QJsonValue created = map.value(QStringLiteral("created_at"));
    p.createdAt = requiredTime(created, "created_at");
    // requiredTime has thrown already unless this is a string, so toString keeps the exact stored
    // text, including digits that QDateTime, with its millisecond precision, would lose.
    p.createdAtText = created.toString();
    p.author = CommunityAuthor::fromJson(mapOrEmpty(map.value(QStringLiteral("author")), "author"));
    p.originalPostId = optionalText(map.value(QStringLiteral("original_post_id")));
    const QJsonValue deleted = map.value(QStringLiteral("deleted_at"));
    if (!deleted.isNull() && !deleted.isUndefined())
        p.deletedAt = requiredTime(deleted, "deleted_at");
    const QJsonValue media = map.value(QStringLiteral("media"));
    if (!media.isNull() && !media.isUndefined()) {
        if (!media.isArray())
            wrongKind("media");
        for (const QJsonValue &item : media.toArray()) {
            if (!item.isObject())
                wrongKind("media");
            p.media.append(CommunityMedia::fromJson(item.toObject()));
        }
        // A stable sort keeps the backend's order among equal sort_order values, for example when
        // all are absent and read as 0.
        std::stable_sort(p.media.begin(), p.media.end(),
                         [](const CommunityMedia &a, const CommunityMedia &b) {
                             return a.sortOrder < b.sortOrder;
                         });
    }
    p.reactionCount =
        int(integerOr(map.value(QStringLiteral("reaction_count")), "reaction_count", 0));
    p.commentCount = int(integerOr(map.value(QStringLiteral("comment_count")), "comment_count", 0));
    p.reactedByMe = boolOr(map.value(QStringLiteral("reacted_by_me")), "reacted_by_me");
    p.platformDeliveryId = optionalText(map.value(QStringLiteral("platform_delivery_id")));
    p.isPlatformBroadcast =
        boolOr(map.value(QStringLiteral("is_platform_broadcast")), "is_platform_broadcast");
    return p;
}

// The pointer lets a post hold another of its own type, and copies of the post share one original,
// which is const and so cannot change under them. Passing nullopt detaches it.
void CommunityPost::setOriginalPost(std::optional<CommunityPost> original) {
    m_original = original ? std::make_shared<const CommunityPost>(std::move(*original)) : nullptr;
}

// "pics/a.jpg?sig=1" and "pics/a.jpg?sig=2" both give "pics/a.jpg"; a null query also drops the
// question mark.
QString pictureObjectKey(const QString &url) {
    QUrl u(url);
    u.setQuery(QString());
    return u.toString();
}

bool CommunityPost::showsAs(const CommunityPost &o) const {
    // The same object signed anew: its address but for the query, which carries the signature.
    const auto samePicture = [](const std::optional<QString> &a, const std::optional<QString> &b) {
        if (!a || !b)
            return a.has_value() == b.has_value();
        return pictureObjectKey(*a) == pictureObjectKey(*b);
    };
    const auto sameAuthor = [&](const CommunityAuthor &a, const CommunityAuthor &b) {
        return a.id == b.id && a.name == b.name && samePicture(a.avatarUrl, b.avatarUrl) &&
               a.roleSlug == b.roleSlug;
    };
    // storagePath identifies the stored file, so just the presence of a signed address is
    // compared.
    const auto sameMedia = [](const CommunityMedia &a, const CommunityMedia &b) {
        return a.id == b.id && a.storagePath == b.storagePath && a.mimeType == b.mimeType &&
               a.byteSize == b.byteSize && a.sortOrder == b.sortOrder &&
               a.signedUrl.has_value() == b.signedUrl.has_value();
    };
    // The media sizes are compared before std::equal because its three-iterator form reads as many
    // items from the second list as the first one has.
    if (id != o.id || authorUserId != o.authorUserId || postKind != o.postKind || body != o.body ||
        createdAt != o.createdAt || createdAtText != o.createdAtText ||
        !sameAuthor(author, o.author) || originalPostId != o.originalPostId ||
        deletedAt != o.deletedAt || reactionCount != o.reactionCount ||
        commentCount != o.commentCount || reactedByMe != o.reactedByMe ||
        platformDeliveryId != o.platformDeliveryId ||
        isPlatformBroadcast != o.isPlatformBroadcast || media.size() != o.media.size() ||
        !std::equal(media.cbegin(), media.cend(), o.media.cbegin(), sameMedia))
        return false;
    const CommunityPost *mine = originalPost();
    const CommunityPost *theirs = o.originalPost();
    if (!mine || !theirs)
        return mine == theirs;
    return mine->showsAs(*theirs);
}

// An argument of nullopt means "keep", so this cannot remove an original; setOriginalPost(nullopt)
// does that. The copy shares the current original until it is replaced.
CommunityPost CommunityPost::copyWith(std::optional<QString> newBody,
                                      std::optional<int> newCommentCount,
                                      std::optional<CommunityPost> newOriginal,
                                      std::optional<bool> newReactedByMe,
                                      std::optional<int> newReactionCount) const {
    CommunityPost p = *this;
    if (newBody)
        p.body = *newBody;
    if (newCommentCount)
        p.commentCount = *newCommentCount;
    if (newOriginal)
        p.setOriginalPost(std::move(newOriginal));
    if (newReactedByMe)
        p.reactedByMe = *newReactedByMe;
    if (newReactionCount)
        p.reactionCount = *newReactionCount;
    return p;
}

// created_at is the one field whose absence fails the read; an absent parent_comment_id leaves
// nullopt.
CommunityComment CommunityComment::fromJson(const QJsonObject &map) {
    CommunityComment c;
    c.id = textForm(map.value(QStringLiteral("id")));
    c.postId = textForm(map.value(QStringLiteral("post_id")));
    c.authorUserId = textForm(map.value(QStringLiteral("author_user_id")));
    c.body = textForm(map.value(QStringLiteral("body")));
    c.createdAt = requiredTime(map.value(QStringLiteral("created_at")), "created_at");
    c.author = CommunityAuthor::fromJson(mapOrEmpty(map.value(QStringLiteral("author")), "author"));
    c.parentCommentId = optionalText(map.value(QStringLiteral("parent_comment_id")));
    return c;
}

QJsonObject CommunityUpload::toJson() const {
    return QJsonObject{{QStringLiteral("storage_path"), storagePath},
                       {QStringLiteral("mime_type"), mimeType},
                       {QStringLiteral("byte_size"), double(byteSize)}};
}

// More lenient than the other readers: names and address go through textForm, and a last_seen that
// is missing, not a string or not parsable leaves lastSeen unset and the member usable.
CommunityMemberPresence CommunityMemberPresence::fromJson(const QJsonObject &map) {
    CommunityMemberPresence m;
    m.id = textForm(map.value(QStringLiteral("id")));
    // The parts are trimmed before joining, so " Ann " and "Lee" give "Ann Lee" with one space.
    m.name = (textForm(map.value(QStringLiteral("first_name"))).trimmed() + QLatin1Char(' ') +
              textForm(map.value(QStringLiteral("last_name"))).trimmed())
                 .trimmed();
    m.avatarUrl = optionalText(map.value(QStringLiteral("avatar_url")));
    const QJsonValue seen = map.value(QStringLiteral("last_seen"));
    if (seen.isString())
        m.lastSeen = parseTimestamp(seen.toString());
    return m;
}

} // namespace kelmar::community
