/*
 * Reads and writes the community's posts, comments, reactions, images and profiles over a shared
 * backend client. Plain reads go through table queries, while changes to posts, comments,
 * reactions, blocks and profiles go through callRpc, so the server decides them. A timeline page
 * starts as bare rows; _hydratePosts reads their media, reactions, comments and shared originals
 * side by side, has the images signed in one batch and leaves the building of the posts to
 * _hydratePostsShallow. Platform broadcasts come finished from their own procedure and are merged
 * in by loadTimeline. Methods work on the signed-in user's id, taken afresh when needed, and
 * failures reach the caller as exceptions.
 */
#include "features/community/services/community_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace kelmar::community {

using community_json::textForm;

namespace {

// The embed names its foreign key, which tells PostgREST which link between posts and users to
// follow. The author arrives under the key "users"; withAuthor moves it to "author" before the row
// is parsed.
const QString kPostSelect = QStringLiteral(
    "id, author_user_id, post_kind, body, original_post_id, deleted_at, created_at, "
    "users!community_posts_author_user_id_fkey(id, first_name, last_name, avatar_url, role_slug)");
// Carries parent_comment_id, since replies are loaded in the same flat list as the comments they
// answer.
const QString kCommentSelect = QStringLiteral(
    "id, post_id, parent_comment_id, author_user_id, body, created_at, edited_at, "
    "users!community_post_comments_author_user_id_fkey(id, first_name, last_name, avatar_url, "
    "role_slug)");
const QString kSignInMessage = QStringLiteral("Sign in to use the community.");

// A plain toBool() would turn null, a number or a text into false, and the caller would take a
// malformed answer for a real "no". Here such an answer throws, with the procedure's name in the
// message.
bool requireBool(const QJsonValue &v, const char *procedure) {
    if (!v.isBool())
        throw CommunityFormatError(QStringLiteral("%1 did not answer yes or no")
                                       .arg(QLatin1String(procedure))
                                       .toStdString());
    return v.toBool();
}

// Checks the rows as well as the list, because toObject() on anything but a map gives an empty
// object and would yield an entry without id or text. An empty list passes.
QJsonArray requireList(const QJsonValue &v, const char *procedure) {
    if (!v.isArray())
        throw CommunityFormatError(
            QStringLiteral("%1 did not return a list").arg(QLatin1String(procedure)).toStdString());
    const QJsonArray rows = v.toArray();
    for (const QJsonValue &row : rows)
        if (!row.isObject())
            throw CommunityFormatError(QStringLiteral("%1 returned a row that is not a map")
                                           .arg(QLatin1String(procedure))
                                           .toStdString());
    return rows;
}

// An absent value is sent as an explicit JSON null, so the argument's key is still present in the
// call. A present but empty text stays an empty text and does not become null.
QJsonValue orNull(const std::optional<QString> &v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Moves the embedded users map of a row to `author`.
QJsonObject withAuthor(QJsonObject row, const QString &embed) {
    // take() removes the embed under its old key. When the user is missing or null, an empty map
    // stands in, so the parser finds a map under "author" in either case.
    const QJsonValue users = row.take(embed);
    row.insert(QStringLiteral("author"), users.isObject() ? users : QJsonValue(QJsonObject()));
    return row;
}

} // namespace

// Name and arguments come by value because the coroutine may still need them after the caller's
// own variables are gone. The query is a local for the same reason: it lives in the coroutine's
// frame until the answer is in.
QCoro::Task<QJsonValue> CommunityService::callRpc(QString name, QJsonObject args) const {
    const core::PostgrestQuery call = client().rpc(name, args);
    co_return co_await call.execute();
}

// The timeline's order: newest first, and the greater id first at equal times. It has to match the
// order and the cursor filter of the query in loadTimeline, or merged pages would repeat or lose
// entries. It is strict, so an entry does not come before itself, which both the sort and the
// cursor test rely on.
bool timelineBefore(const QDateTime &aTime, const QString &aId, const QDateTime &bTime,
                    const QString &bId) {
    if (aTime != bTime)
        return aTime > bTime;
    return aId > bId;
}

CommunityService::CommunityService(core::BackendClient *client)
    : m_client(client) {}

core::BackendClient &CommunityService::client() const {
    return service_support::resolveClient(m_client);
}

// Empty when nobody is signed in; the methods here test for that before they use the id in a
// filter.
QString CommunityService::currentUserId() const {
    return service_support::signedInUserId(m_client).value_or(QString());
}

QCoro::Task<bool> CommunityService::chatAllowed(QString targetUserId) const {
    const QJsonObject args{{QStringLiteral("p_target_user_id"), targetUserId}};
    auto callRpcTask = callRpc(QStringLiteral("community_chat_allowed"), args);
    const QJsonValue answer = co_await callRpcTask;
    co_return requireBool(answer, "community_chat_allowed");
}

// Sets the wanted state instead of flipping it, so repeating a call asks for the same thing. The
// result is the server's answer, not an echo of the argument.
QCoro::Task<bool> CommunityService::setBlock(QString targetUserId, bool blocked) const {
    const QJsonObject args{{QStringLiteral("p_target_user_id"), targetUserId},
                           {QStringLiteral("p_blocked"), blocked}};
    auto callRpcTask = callRpc(QStringLiteral("community_set_member_block"), args);
    const QJsonValue answer = co_await callRpcTask;
    co_return requireBool(answer, "community_set_member_block");
}

// An empty result means that there was no path to sign. A path that gets no address throws
// instead, so a caller can tell "no image" from "signing failed".
QCoro::Task<std::optional<QString>> CommunityService::signedUrl(std::optional<QString> path) const {
    if (!path || path->isEmpty())
        co_return std::nullopt;
    // One request, in the batch form that signs every other image of the community.
    QStringList paths;
    paths.append(*path);
    const QHash<QString, QString> signedMap = co_await _signedUrls(mediaBucket, paths);
    if (!signedMap.contains(*path))
        throw CommunityFormatError("The image could not be signed.");
    co_return signedMap.value(*path);
}

// False when nobody is signed in or the user has no row. A read that fails throws, so a network
// error does not pass for "not an admin".
QCoro::Task<bool> CommunityService::isAssociationAdmin() const {
    const QString me = currentUserId();
    if (me.isEmpty())
        co_return false;
    core::PostgrestQuery query1 = client().from(QStringLiteral("users"));
    query1.select(QStringLiteral("role_slug, is_active")).eq(QStringLiteral("id"), me);
    const std::optional<QJsonObject> row = co_await query1.maybeSingle();
    if (!row)
        co_return false;
    // Comparing with JSON true makes a null or missing is_active count as inactive. The role is
    // compared in lower case, so "Assoc_Admin" matches too.
    co_return row->value(QStringLiteral("is_active")) == QJsonValue(true) &&
        textForm(row->value(QStringLiteral("role_slug"))).toLower() == QLatin1String("assoc_admin");
}

namespace {

// One of several reads under way, awaited: its rows, or its failure for the caller to throw once
// all of them have ended. The task is taken by value: a coroutine's locals are not handed to
// another coroutine by reference.
struct SettledRead {
    // Stays empty when the read failed, so failure has to be looked at before the rows are used.
    QJsonArray rows;
    // Null after a successful read, and also for a read that was not started at all.
    std::exception_ptr failure;
};

// Turns a throw into a value. The caller can then go on to await its other reads, instead of
// leaving at the first error while they are still under way.
QCoro::Task<SettledRead> settle(QCoro::Task<QJsonArray> task) {
    SettledRead out;
    try {
        out.rows = co_await task;
    } catch (...) {
        out.failure = std::current_exception();
    }
    co_return out;
}

} // namespace

// Throws the same sign-in error for a missing user and for a user without an association. Whoever
// gets a result can therefore build filters and storage paths from associationId without testing
// it for emptiness.
QCoro::Task<CommunityMembership> CommunityService::_myMembership() const {
    const QString me = currentUserId();
    if (me.isEmpty())
        throw CommunityAuthError(kSignInMessage.toStdString());
    core::PostgrestQuery query2 = client().from(QStringLiteral("users"));
    query2.select(QStringLiteral("id, association_id")).eq(QStringLiteral("id"), me);
    const QJsonObject row = co_await query2.single();
    CommunityMembership m{textForm(row.value(QStringLiteral("id"))),
                          textForm(row.value(QStringLiteral("association_id")))};
    // Without an association nothing of the community is the user's.
    if (m.associationId.isEmpty())
        throw CommunityAuthError(kSignInMessage.toStdString());
    co_return m;
}

// Loads one page of posts, either the whole timeline or, with profileUserId, one member's posts.
// Paging goes by the last entry's time and id instead of an offset, so posts written meanwhile do
// not shift the next page. Broadcasts are left out on a profile.
QCoro::Task<CommunityPage>
CommunityService::loadTimeline(std::optional<TimelineCursor> after,
                               std::optional<QString> profileUserId) const {
    core::PostgrestQuery query = client().from(QStringLiteral("community_posts"));
    query.select(kPostSelect).isNull(QStringLiteral("deleted_at"));
    if (profileUserId)
        query.eq(QStringLiteral("author_user_id"), *profileUserId);
    if (after) {
        // The quotes keep the dots and colons of the timestamp from being read as filter syntax.
        // With time T and id p7 the filter becomes
        // created_at.lt."T",and(created_at.eq."T",id.lt.p7): older posts, plus those of the same
        // instant with a smaller id. The cursor's text is used because a QDateTime holds nothing
        // finer than milliseconds.
        const QString t = QStringLiteral("\"%1\"").arg(after->createdAtText);
        query.or_(
            QStringLiteral("created_at.lt.%1,and(created_at.eq.%1,id.lt.%2)").arg(t, after->id));
    }
    // The id as second key gives posts of the same instant a fixed order, which the cursor needs.
    // One row beyond the page is asked for to learn whether older posts remain: with a page size
    // of 20, a 21st row says so without a counting query.
    query.order(QStringLiteral("created_at"), false, false)
        .order(QStringLiteral("id"), false)
        .limit(pageSize + 1);
    // The broadcast entries do not depend on the posts: they are asked for at the same time.
    QCoro::Task<QJsonArray> rowsTask = query.rows();
    // Optional because a profile page has no broadcasts to wait for. A QCoro task starts running
    // when it is created, so from here on both reads are under way.
    std::optional<QCoro::Task<QList<CommunityPost>>> broadcastTask;
    if (!profileUserId)
        broadcastTask.emplace(_loadPlatformBroadcasts());
    QJsonArray rows;
    QList<CommunityPost> broadcasts;
    // Holds the first error while the remaining tasks are still awaited; it is thrown once they
    // have ended. An error of the post read thus wins over one of the broadcasts, and that over
    // one of the hydration.
    std::exception_ptr failure;
    try {
        rows = co_await rowsTask;
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to be taken before the surplus row is dropped, as afterwards the size no longer exceeds
    // the page. After a failed read the list is empty and this is false.
    const bool morePosts = rows.size() > pageSize;
    while (rows.size() > pageSize)
        rows.removeLast();
    // The posts' own reads start as soon as the posts are in, beside the broadcasts' signing.
    std::optional<QCoro::Task<QList<CommunityPost>>> hydrateTask;
    // After a failed post read there is nothing to hydrate. An empty but successful read still
    // gets a task, which ends at once with an empty list.
    if (!failure)
        hydrateTask.emplace(_hydratePosts(rows));
    if (broadcastTask) {
        try {
            broadcasts = co_await *broadcastTask;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    QList<CommunityPost> posts;
    if (hydrateTask) {
        try {
            posts = co_await *hydrateTask;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Placed after the last await, so no task started here is still working when the caller sees
    // the error.
    if (failure)
        std::rethrow_exception(failure);

    if (!profileUserId) {
        // Only the entries of this page's span: after the cursor, and not older than the last
        // post of the page while older posts remain.
        for (const CommunityPost &b : broadcasts) {
            // The comparison is strict, so a broadcast that was itself the cursor, with the same
            // time and id, is left out and does not open the next page again.
            if (after && !timelineBefore(after->createdAt, after->id, b.createdAt, b.id))
                continue;
            if (morePosts && !posts.isEmpty() &&
                timelineBefore(posts.last().createdAt, posts.last().id, b.createdAt, b.id))
                continue;
            posts.append(b);
        }
        // The broadcasts were appended behind the posts, so the joined list has to be put back in
        // timeline order.
        std::stable_sort(posts.begin(), posts.end(),
                         [](const CommunityPost &a, const CommunityPost &b) {
                             return timelineBefore(a.createdAt, a.id, b.createdAt, b.id);
                         });
    }
    // The flag speaks of posts alone. Broadcasts come on top of the page size, so a page may hold
    // more entries than pageSize.
    co_return CommunityPage{posts, morePosts};
}

// Signs many paths with one request and maps path to address. A path for which the storage gave no
// address is missing from the map, so callers ask contains() before they use a value.
QCoro::Task<QHash<QString, QString>> CommunityService::_signedUrls(QString bucket,
                                                                   QStringList paths) const {
    QHash<QString, QString> signedMap;
    paths.removeDuplicates();
    // A null QString equals an empty one, so this also drops the empty texts of rows without a
    // path. The callers can collect paths without filtering them first.
    paths.removeAll(QString());
    if (paths.isEmpty())
        co_return signedMap;
    const core::StorageBucket storage = client().storage().from(bucket);
    QCoro::Task<QList<core::SignedUrlEntry>> signing =
        storage.createSignedUrls(paths, signedUrlSeconds);
    const QList<core::SignedUrlEntry> entries = co_await signing;
    for (const core::SignedUrlEntry &e : entries)
        if (e.signedUrl)
            signedMap.insert(e.path, *e.signedUrl);
    co_return signedMap;
}

// Completes post rows with media, counts, the viewer's own reaction and shared originals. It asks
// for the rows of all the posts at once, so the number of requests does not grow with the page.
// The result keeps the order of the rows.
QCoro::Task<QList<CommunityPost>> CommunityService::_hydratePosts(QJsonArray rows) const {
    if (rows.isEmpty())
        co_return QList<CommunityPost>{};
    QStringList ids;
    for (const QJsonValue &r : rows)
        ids << textForm(r.toObject().value(QStringLiteral("id")));

    // Shared posts, named once each: three shares of X, X and Y give the list X, Y. Posts that
    // share nothing have a null here and are passed over.
    QStringList originalIds;
    for (const QJsonValue &r : rows) {
        const QJsonValue o = r.toObject().value(QStringLiteral("original_post_id"));
        if (!o.isNull() && !o.isUndefined() && !originalIds.contains(textForm(o)))
            originalIds << textForm(o);
    }

    // The reads are independent: they run side by side and are joined. The shared posts'
    // originals and their media are read beside the page's own.
    core::PostgrestQuery mediaQuery = client().from(QStringLiteral("community_post_media"));
    // Sorted by the server. The grouping by post below appends in arrival order, so each post's
    // images keep their sort_order.
    mediaQuery.select().in(QStringLiteral("post_id"), ids).order(QStringLiteral("sort_order"));
    core::PostgrestQuery reactionQuery = client().from(QStringLiteral("community_post_reactions"));
    // Brings one row per reaction: counting the rows gives the total, and the user id tells
    // whether the viewer is among them.
    reactionQuery.select(QStringLiteral("post_id, user_id")).in(QStringLiteral("post_id"), ids);
    core::PostgrestQuery commentQuery = client().from(QStringLiteral("community_post_comments"));
    commentQuery.select(QStringLiteral("post_id"))
        .in(QStringLiteral("post_id"), ids)
        .isNull(QStringLiteral("deleted_at"));
    // Unlike the timeline's query this one has no filter on deleted_at, so a removed original is
    // not excluded here; its row carries the deletion time.
    core::PostgrestQuery originalQuery = client().from(QStringLiteral("community_posts"));
    originalQuery.select(kPostSelect).in(QStringLiteral("id"), originalIds);
    core::PostgrestQuery originalMediaQuery = client().from(QStringLiteral("community_post_media"));
    originalMediaQuery.select()
        .in(QStringLiteral("post_id"), originalIds)
        .order(QStringLiteral("sort_order"));
    // Creating the tasks starts the requests. They are made together before the first await;
    // awaiting each where it is created would run them one after another.
    QCoro::Task<QJsonArray> mediaTask = mediaQuery.rows();
    QCoro::Task<QJsonArray> reactionTask = reactionQuery.rows();
    QCoro::Task<QJsonArray> commentTask = commentQuery.rows();
    std::optional<QCoro::Task<QJsonArray>> originalTask, originalMediaTask;
    // Without shared posts these two queries are not sent. The tasks stay absent and the matching
    // reads below keep empty rows and no failure.
    if (!originalIds.isEmpty()) {
        originalTask.emplace(originalQuery.rows());
        originalMediaTask.emplace(originalMediaQuery.rows());
    }
    // Awaiting in turn costs no extra round trips, because the requests are already running.
    // settle() keeps a failed one from skipping the awaits that follow.
    auto settleTask5 = settle(std::move(mediaTask));
    const SettledRead media = co_await settleTask5;
    auto settleTask = settle(std::move(reactionTask));
    const SettledRead reactionsRead = co_await settleTask;
    auto settleTask2 = settle(std::move(commentTask));
    const SettledRead commentsRead = co_await settleTask2;
    SettledRead originalsRead, originalMediaRead;
    if (originalTask) {
        auto settleTask3 = settle(std::move(*originalTask));
        originalsRead = co_await settleTask3;
        auto settleTask4 = settle(std::move(*originalMediaTask));
        originalMediaRead = co_await settleTask4;
    }
    // Over pointers: GCC 12 mishandles a braced list of exception_ptr copies in a coroutine.
    const SettledRead *const reads[] = {&media, &reactionsRead, &commentsRead, &originalsRead,
                                        &originalMediaRead};
    // If several reads failed, the first in the order of this array is reported: media before
    // reactions, reactions before comments, then the originals and their media.
    for (const SettledRead *read : reads)
        if (read->failure)
            std::rethrow_exception(read->failure);
    const QJsonArray mediaRows = media.rows;
    const QJsonArray reactionRows = reactionsRead.rows;
    const QJsonArray commentRows = commentsRead.rows;
    const QJsonArray originalRows = originalsRead.rows;
    const QJsonArray originalMediaRows = originalMediaRead.rows;

    QHash<QString, QJsonArray> mediaByPost;
    QStringList paths;
    for (const QJsonValue &m : mediaRows) {
        const QJsonObject o = m.toObject();
        mediaByPost[textForm(o.value(QStringLiteral("post_id")))].append(o);
        paths << textForm(o.value(QStringLiteral("storage_path")));
    }
    // Every original has its entry, media or none, so its hydration reads nothing more.
    QHash<QString, QJsonArray> originalMediaByPost;
    for (const QString &id : originalIds)
        originalMediaByPost.insert(id, QJsonArray());
    for (const QJsonValue &m : originalMediaRows) {
        const QJsonObject o = m.toObject();
        originalMediaByPost[textForm(o.value(QStringLiteral("post_id")))].append(o);
        paths << textForm(o.value(QStringLiteral("storage_path")));
    }
    // Empty if nobody is signed in; the test in the loop below then leaves every post unmarked,
    // even against a reaction row without a user id.
    const QString me = currentUserId();
    QHash<QString, int> reactions, comments;
    QSet<QString> reacted;
    for (const QJsonValue &r : reactionRows) {
        const QString post = textForm(r.toObject().value(QStringLiteral("post_id")));
        // The operator creates a missing entry as 0, so three rows for one post leave 3.
        ++reactions[post];
        if (!me.isEmpty() && textForm(r.toObject().value(QStringLiteral("user_id"))) == me)
            reacted.insert(post);
    }
    for (const QJsonValue &c : commentRows)
        ++comments[textForm(c.toObject().value(QStringLiteral("post_id")))];

    // One signing for the page's and the originals' media.
    QHash<QString, QString> signedMap = co_await _signedUrls(mediaBucket, paths);

    QHash<QString, CommunityPost> originals;
    // Originals are built without counts and without originals of their own. A share of a share
    // therefore shows one level and does not start a chain of reads.
    if (!originalIds.isEmpty()) {
        const QList<CommunityPost> read =
            co_await _hydratePostsShallow(originalRows, signedMap, originalMediaByPost);
        for (const CommunityPost &p : read)
            originals.insert(p.id, p);
    }

    QList<CommunityPost> posts = co_await _hydratePostsShallow(rows, signedMap, mediaByPost);
    // value() gives 0 for a post without any reaction or comment row. If the original could not be
    // read, the post keeps its originalPostId but gets no original attached.
    for (CommunityPost &p : posts) {
        p.reactionCount = reactions.value(p.id);
        p.commentCount = comments.value(p.id);
        p.reactedByMe = reacted.contains(p.id);
        if (p.originalPostId && originals.contains(*p.originalPostId))
            p.setOriginalPost(originals.value(*p.originalPostId));
    }
    co_return posts;
}

// Builds posts from rows and their media, leaving counts and originals to the caller. The maps
// come by value, so what is added to them here stays local.
QCoro::Task<QList<CommunityPost>>
CommunityService::_hydratePostsShallow(QJsonArray rows, QHash<QString, QString> signedMap,
                                       QHash<QString, QJsonArray> mediaByPost) const {
    // An empty map is taken as "media not read yet" and leads to a read. A map with keys counts as
    // complete, even when the lists under them are empty.
    if (mediaByPost.isEmpty() && !rows.isEmpty()) {
        QStringList ids;
        for (const QJsonValue &r : rows)
            ids << textForm(r.toObject().value(QStringLiteral("id")));
        core::PostgrestQuery query4 = client().from(QStringLiteral("community_post_media"));
        query4.select().in(QStringLiteral("post_id"), ids).order(QStringLiteral("sort_order"));
        const QJsonArray mediaRows = co_await query4.rows();
        for (const QJsonValue &m : mediaRows)
            mediaByPost[textForm(m.toObject().value(QStringLiteral("post_id")))].append(m);
    }
    QStringList unsigned_;
    for (const QJsonArray &group : std::as_const(mediaByPost))
        for (const QJsonValue &m : group) {
            const QString path = textForm(m.toObject().value(QStringLiteral("storage_path")));
            // Gathers the paths that have no address so far, including any the caller's signing
            // got none for, and asks for them once more in a single batch.
            if (!path.isEmpty() && !signedMap.contains(path))
                unsigned_ << path;
        }
    if (!unsigned_.isEmpty()) {
        const QHash<QString, QString> more = co_await _signedUrls(mediaBucket, unsigned_);
        signedMap.insert(more);
    }
    QList<CommunityPost> posts;
    for (const QJsonValue &r : rows) {
        QJsonObject row = withAuthor(r.toObject(), QStringLiteral("users"));
        QJsonArray media;
        for (const QJsonValue &m : mediaByPost.value(textForm(row.value(QStringLiteral("id"))))) {
            QJsonObject item = m.toObject();
            const QString path = textForm(item.value(QStringLiteral("storage_path")));
            // An image that could not be signed gets a null address and stays in the list, so one
            // bad file does not cost the whole page. This differs from signedUrl, which throws.
            item.insert(QStringLiteral("signed_url"), signedMap.contains(path)
                                                          ? QJsonValue(signedMap.value(path))
                                                          : QJsonValue(QJsonValue::Null));
            media.append(item);
        }
        row.insert(QStringLiteral("media"), media);
        posts.append(CommunityPost::fromJson(row));
    }
    co_return posts;
}

// Turns the rows of the broadcast feed into posts of the same shape as members' posts. Counts and
// the viewer's reaction come with the row, so these entries do not pass through _hydratePosts.
QCoro::Task<QList<CommunityPost>> CommunityService::_loadPlatformBroadcasts() const {
    // Starts at offset zero for whichever page is being loaded; loadTimeline then drops the
    // entries that do not lie past its cursor.
    const QJsonObject args{{QStringLiteral("p_offset"), 0},
                           {QStringLiteral("p_limit"), broadcastFeedLimit}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_feed"), args);
    const QJsonValue result = co_await callRpcTask;
    const QJsonArray rows = requireList(result, "platform_broadcast_feed");
    QStringList paths;
    for (const QJsonValue &r : rows) {
        const QJsonValue media = r.toObject().value(QStringLiteral("media"));
        for (const QJsonValue &m : media.toArray())
            paths << textForm(m.toObject().value(QStringLiteral("storage_path")));
    }
    // Logos are in the same bucket as the broadcast images, so they join the same signing request.
    // A logo used by many rows is signed once, as _signedUrls removes duplicates.
    for (const QJsonValue &r : rows)
        paths << textForm(r.toObject().value(QStringLiteral("logo_path")));
    const QHash<QString, QString> signedMap = co_await _signedUrls(broadcastBucket, paths);
    const auto address = [&](const QString &path) {
        return signedMap.contains(path) ? QJsonValue(signedMap.value(path))
                                        : QJsonValue(QJsonValue::Null);
    };

    QList<CommunityPost> entries;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        QJsonArray images;
        const QJsonValue media = row.value(QStringLiteral("media"));
        // Missing or null media means a broadcast without images. Any other value that is not a
        // list throws, since toArray() would quietly turn it into an empty list.
        if (!media.isNull() && !media.isUndefined() && !media.isArray())
            throw CommunityFormatError("media of a broadcast must be a list");
        for (const QJsonValue &m : media.toArray()) {
            QJsonObject item = m.toObject();
            item.insert(QStringLiteral("signed_url"),
                        address(textForm(item.value(QStringLiteral("storage_path")))));
            images.append(item);
        }
        // A missing or null flag counts as false, so such a row is shown as the broadcast itself.
        const bool repost = row.value(QStringLiteral("is_repost")) == QJsonValue(true);
        const QJsonValue displayName = row.value(QStringLiteral("display_name"));
        const QJsonValue logo = row.value(QStringLiteral("logo_path"));
        // The publisher has no users row to embed, so an author map of the same form is made up
        // here. A display_name that is not a text falls back to a fixed name, and role_slug
        // carries a ready-made caption instead of a role.
        const QJsonObject publisher{
            {QStringLiteral("id"), publisherId},
            {QStringLiteral("first_name"),
             displayName.isString() ? displayName.toString() : QStringLiteral("Kelmar")},
            {QStringLiteral("last_name"), QString()},
            {QStringLiteral("avatar_url"), logo.isNull() || logo.isUndefined()
                                               ? QJsonValue(QJsonValue::Null)
                                               : address(textForm(logo))},
            {QStringLiteral("role_slug"), QStringLiteral("Official Kelmar update")}};
        // Kept apart from the entry below, because a re-share needs the unchanged broadcast as its
        // original after the entry's own fields have been overwritten.
        const QJsonObject broadcast{
            {QStringLiteral("id"), row.value(QStringLiteral("broadcast_id"))},
            {QStringLiteral("author_user_id"), publisherId},
            {QStringLiteral("post_kind"), QStringLiteral("platform_broadcast")},
            {QStringLiteral("body"), row.value(QStringLiteral("body"))},
            {QStringLiteral("created_at"), row.value(QStringLiteral("created_at"))},
            {QStringLiteral("author"), publisher},
            {QStringLiteral("media"), images}};
        QJsonObject entry = broadcast;
        entry.insert(QStringLiteral("reaction_count"), row.value(QStringLiteral("reaction_count")));
        entry.insert(QStringLiteral("comment_count"), row.value(QStringLiteral("comment_count")));
        entry.insert(QStringLiteral("reacted_by_me"), row.value(QStringLiteral("reacted_by_me")));
        // The delivery's id, not the broadcast's, is what the platform procedures for reactions,
        // comments and shares take. A re-share keeps it too.
        entry.insert(QStringLiteral("platform_delivery_id"),
                     row.value(QStringLiteral("delivery_id")));
        entry.insert(QStringLiteral("is_platform_broadcast"), !repost);
        if (repost) {
            // A member's re-share is the member's own entry: its id and text are the share's.
            entry.insert(QStringLiteral("id"), row.value(QStringLiteral("share_id")));
            entry.insert(QStringLiteral("body"), row.value(QStringLiteral("share_body")));
            entry.insert(QStringLiteral("author_user_id"), row.value(QStringLiteral("sharer_id")));
            entry.insert(QStringLiteral("post_kind"), QStringLiteral("share"));
            entry.insert(
                QStringLiteral("author"),
                QJsonObject{
                    {QStringLiteral("id"), row.value(QStringLiteral("sharer_id"))},
                    {QStringLiteral("first_name"), row.value(QStringLiteral("sharer_first_name"))},
                    {QStringLiteral("last_name"), row.value(QStringLiteral("sharer_last_name"))},
                    {QStringLiteral("avatar_url"), row.value(QStringLiteral("sharer_avatar_url"))},
                    {QStringLiteral("role_slug"), row.value(QStringLiteral("sharer_role_slug"))}});
            // The images belong to the broadcast embedded as the original; left here as well, they
            // would be in the entry twice.
            entry.insert(QStringLiteral("media"), QJsonArray());
        }
        CommunityPost post = CommunityPost::fromJson(entry);
        if (repost)
            post.setOriginalPost(CommunityPost::fromJson(broadcast));
        entries.append(post);
    }
    co_return entries;
}

// Active members of the viewer's own association, the viewer included, latest seen first. When
// there are more than memberRailLimit, those seen longest ago are cut off.
QCoro::Task<QList<CommunityMemberPresence>> CommunityService::loadAssociationMembers() const {
    const CommunityMembership me = co_await _myMembership();
    core::PostgrestQuery query5 = client().from(QStringLiteral("users"));
    query5.select(QStringLiteral("id, first_name, last_name, avatar_url, last_seen"))
        .eq(QStringLiteral("association_id"), me.associationId)
        .eq(QStringLiteral("is_active"), true)
        .order(QStringLiteral("last_seen"), false, false)
        .limit(memberRailLimit);
    const QJsonArray rows = co_await query5.rows();
    QList<CommunityMemberPresence> members;
    for (const QJsonValue &r : rows)
        members.append(CommunityMemberPresence::fromJson(r.toObject()));
    co_return members;
}

// Keeps the letters a to z and digits after lowering the case, so ".JPG" becomes "jpg". Dots and
// slashes cannot survive, which matters because the result ends up in a storage path.
QString CommunityService::normaliseExtension(const QString &extension) {
    QString out;
    for (const QChar c : extension.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out.append(c);
    return out;
}

// Stores one image and returns its path in the media bucket, not an address; signedUrl makes an
// address from it. The size is checked before any request, and exactly maxImageBytes still passes.
QCoro::Task<QString> CommunityService::uploadImage(QByteArray bytes, QString extension,
                                                   QString contentType) const {
    if (bytes.size() > maxImageBytes)
        throw CommunityFormatError("Images must be 10 MB or smaller.");
    const CommunityMembership me = co_await _myMembership();
    const QString ext = normaliseExtension(extension);
    static const QStringList allowed{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("png"), QStringLiteral("webp")};
    if (!allowed.contains(ext))
        throw CommunityFormatError("Choose a JPG, PNG, or WebP image.");
    // The clock has milliseconds only: names stay apart when two images are stored within one.
    static qint64 lastMicros = 0;
    // Milliseconds are scaled to microseconds and pushed past the last value used. At 5 ms the
    // first image gets 5000; a second in the same millisecond gets 5001, the greater of 5000 and
    // 5000 + 1. The number also keeps rising if the clock is set back, and it is shared by all
    // instances of the service in the process.
    const qint64 micros =
        std::max(platform::clock().now().toMSecsSinceEpoch() * 1000, lastMicros + 1);
    lastMicros = micros;
    // Association, then user, then number: "a1/u7/5001.png". The user's folder keeps images of
    // different members apart even when their numbers are equal.
    const QString path = me.associationId + QLatin1Char('/') + me.userId + QLatin1Char('/') +
                         QString::number(micros) + QLatin1Char('.') + ext;
    core::FileOptions options;
    options.contentType = contentType;
    options.cacheControl = QStringLiteral("3600");
    // Asks the storage not to replace a file that already has this name.
    options.upsert = false;
    const core::StorageBucket bucket = client().storage().from(mediaBucket);
    QCoro::Task<QString> upload = bucket.uploadBinary(path, bytes, options);
    co_await upload;
    co_return path;
}

// Takes paths as uploadImage returned them. An empty list ends without a request.
QCoro::Task<> CommunityService::deleteUploads(QStringList paths) const {
    paths.removeDuplicates();
    if (paths.isEmpty())
        co_return;
    const core::StorageBucket bucket = client().storage().from(mediaBucket);
    QCoro::Task<QJsonArray> removal = bucket.remove(paths);
    co_await removal;
}

// The media list follows the order of the uploads and is an empty array, not null, for a post of
// text alone. The result is the new post's id, which getPost turns into a full post.
QCoro::Task<QString> CommunityService::createPost(QString body,
                                                  QList<CommunityUpload> uploads) const {
    QJsonArray media;
    for (const CommunityUpload &u : uploads)
        media.append(u.toJson());
    const QJsonObject args{{QStringLiteral("p_body"), body}, {QStringLiteral("p_media"), media}};
    auto callRpcTask = callRpc(QStringLiteral("community_create_post"), args);
    const QJsonValue id = co_await callRpcTask;
    co_return textForm(id);
}

// Sends the single row through _hydratePosts as a list of one, so the post has the same counts,
// media and original as in the timeline. No row gives an empty result, while a failed read throws.
// Deleted posts are not filtered out here.
QCoro::Task<std::optional<CommunityPost>> CommunityService::getPost(QString postId) const {
    core::PostgrestQuery query6 = client().from(QStringLiteral("community_posts"));
    query6.select(kPostSelect).eq(QStringLiteral("id"), postId);
    const std::optional<QJsonObject> row = co_await query6.maybeSingle();
    if (!row)
        co_return std::nullopt;
    QJsonArray one;
    one.append(*row);
    const QList<CommunityPost> posts = co_await _hydratePosts(one);
    if (posts.isEmpty())
        co_return std::nullopt;
    co_return posts.first();
}

QCoro::Task<QString> CommunityService::sharePost(QString originalPostId, QString body) const {
    const QJsonObject args{{QStringLiteral("p_original_post_id"), originalPostId},
                           {QStringLiteral("p_body"), body}};
    auto callRpcTask = callRpc(QStringLiteral("community_share_post"), args);
    const QJsonValue id = co_await callRpcTask;
    co_return textForm(id);
}

// Takes the delivery's id, which a broadcast entry carries as platform_delivery_id, and not the id
// of the entry itself.
QCoro::Task<QString> CommunityService::sharePlatformBroadcast(QString deliveryId,
                                                              QString body) const {
    const QJsonObject args{{QStringLiteral("p_delivery_id"), deliveryId},
                           {QStringLiteral("p_body"), body}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_share"), args);
    const QJsonValue id = co_await callRpcTask;
    co_return textForm(id);
}

// Flips the viewer's reaction, so sending the call a second time undoes the first and a blind
// retry is not neutral. The kind is fixed to "like".
QCoro::Task<bool> CommunityService::toggleReaction(QString postId) const {
    const QJsonObject args{{QStringLiteral("p_post_id"), postId},
                           {QStringLiteral("p_reaction_type"), QStringLiteral("like")}};
    auto callRpcTask = callRpc(QStringLiteral("community_toggle_reaction"), args);
    const QJsonValue v = co_await callRpcTask;
    co_return requireBool(v, "community_toggle_reaction");
}

QCoro::Task<bool> CommunityService::togglePlatformReaction(QString deliveryId) const {
    const QJsonObject args{{QStringLiteral("p_delivery_id"), deliveryId}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_toggle_reaction"), args);
    const QJsonValue v = co_await callRpcTask;
    co_return requireBool(v, "platform_broadcast_toggle_reaction");
}

// The answer is not used; an error arrives as an exception from the await. Nothing is read back,
// so a caller that wants the stored post has to load it.
QCoro::Task<> CommunityService::updatePost(QString postId, QString body) const {
    const QJsonObject args{{QStringLiteral("p_post_id"), postId}, {QStringLiteral("p_body"), body}};
    auto callRpcTask = callRpc(QStringLiteral("community_update_post"), args);
    co_await callRpcTask;
}

QCoro::Task<> CommunityService::deletePost(QString postId) const {
    // A default QJsonValue is null, so p_reason is sent as a null and not left out.
    const QJsonObject args{{QStringLiteral("p_post_id"), postId},
                           {QStringLiteral("p_reason"), QJsonValue()}};
    auto callRpcTask = callRpc(QStringLiteral("community_delete_post"), args);
    co_await callRpcTask;
}

// Newest first, with replies among the other comments; their parent id is what ties them to a
// thread. Deleted comments are left out, as they are in the count of _hydratePosts.
QCoro::Task<QList<CommunityComment>> CommunityService::loadComments(QString postId) const {
    core::PostgrestQuery query7 = client().from(QStringLiteral("community_post_comments"));
    query7.select(kCommentSelect)
        .eq(QStringLiteral("post_id"), postId)
        .isNull(QStringLiteral("deleted_at"))
        .order(QStringLiteral("created_at"), false, false);
    const QJsonArray rows = co_await query7.rows();
    QList<CommunityComment> comments;
    for (const QJsonValue &r : rows)
        comments.append(
            CommunityComment::fromJson(withAuthor(r.toObject(), QStringLiteral("users"))));
    co_return comments;
}

// The procedure returns the author's columns flat in the row. They are gathered into an "author"
// map, and the delivery's id is set as post_id, so these comments parse like those of an ordinary
// post.
QCoro::Task<QList<CommunityComment>>
CommunityService::loadPlatformComments(QString deliveryId) const {
    const QJsonObject args{{QStringLiteral("p_delivery_id"), deliveryId}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_comments"), args);
    const QJsonValue result = co_await callRpcTask;
    QList<CommunityComment> comments;
    for (const QJsonValue &r : requireList(result, "platform_broadcast_comments")) {
        QJsonObject row = r.toObject();
        row.insert(QStringLiteral("post_id"), deliveryId);
        row.insert(
            QStringLiteral("author"),
            QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("author_user_id"))},
                        {QStringLiteral("first_name"), row.value(QStringLiteral("first_name"))},
                        {QStringLiteral("last_name"), row.value(QStringLiteral("last_name"))},
                        {QStringLiteral("avatar_url"), row.value(QStringLiteral("avatar_url"))},
                        {QStringLiteral("role_slug"), row.value(QStringLiteral("role_slug"))}});
        comments.append(CommunityComment::fromJson(row));
    }
    co_return comments;
}

// Without a parent the argument goes out as null, for a comment that answers the post itself. The
// result is the new comment's id.
QCoro::Task<QString> CommunityService::addComment(QString postId, QString body,
                                                  std::optional<QString> parentCommentId) const {
    const QJsonObject args{{QStringLiteral("p_post_id"), postId},
                           {QStringLiteral("p_body"), body},
                           {QStringLiteral("p_parent_comment_id"), orNull(parentCommentId)}};
    auto callRpcTask = callRpc(QStringLiteral("community_add_comment"), args);
    const QJsonValue id = co_await callRpcTask;
    co_return textForm(id);
}

// The counterpart of addComment for broadcasts: the target is a delivery id, and the parent is
// handled in the same way.
QCoro::Task<QString>
CommunityService::addPlatformComment(QString deliveryId, QString body,
                                     std::optional<QString> parentCommentId) const {
    const QJsonObject args{{QStringLiteral("p_delivery_id"), deliveryId},
                           {QStringLiteral("p_body"), body},
                           {QStringLiteral("p_parent_comment_id"), orNull(parentCommentId)}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_add_comment"), args);
    const QJsonValue id = co_await callRpcTask;
    co_return textForm(id);
}

// Sends the three settings together on each call, so a caller has to pass the ones it does not
// mean to change as well. A missing cover goes out as an explicit null. The cover is given as a
// storage path, not as a signed address.
QCoro::Task<> CommunityService::updateMyProfile(QString bio, std::optional<QString> coverImagePath,
                                                bool showLocation) const {
    const QJsonObject args{{QStringLiteral("p_bio"), bio},
                           {QStringLiteral("p_show_location"), showLocation},
                           {QStringLiteral("p_cover_image_path"), orNull(coverImagePath)}};
    auto callRpcTask = callRpc(QStringLiteral("community_update_my_profile"), args);
    co_await callRpcTask;
}

} // namespace kelmar::community
