/*
 * Reads and writes the publisher's broadcasts, profile and images through the backend client, and
 * decides which picked files and edits count as valid. load() joins several reads into one
 * PublisherState, while every change goes through callRpc() as a named procedure with `p_`
 * arguments. An image is stored first by upload(), and only its path is then given to the
 * procedure that records it. Stored images are reached through signed addresses that expire after
 * signedUrlSeconds. Apart from the signing of card pictures, nothing here catches an exception, so
 * callers must be ready for one.
 */
#include "features/super_admin/broadcasts/broadcast_publisher_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"

#include <QHash>

#include <algorithm>

namespace kelmar::super_admin {

namespace {

// The comparison is exact, so the extension must already be in lower case. The empty result is the
// refusal that acceptPickedImage() tests for.
QString contentTypeOf(const QString &extension) {
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return {};
}

// Keeps "no value" apart from "empty text": a null or absent key gives nullopt, while "" gives an
// optional that holds "". Going through QVariant also turns a number into its digits.
std::optional<QString> textOrNull(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.toVariant().toString();
}

// Sends an explicit null instead of leaving the key out, so the profile procedure gets all of its
// arguments on each call.
QJsonValue pathValue(const std::optional<QString> &path) {
    return path ? QJsonValue(*path) : QJsonValue(QJsonValue::Null);
}

// The path of each post's first picture, the one its card shows.
QStringList firstPicturePaths(const QJsonArray &posts) {
    QStringList paths;
    for (const QJsonValue &post : posts) {
        const QJsonArray media = post.toObject().value("platform_broadcast_media").toArray();
        // A post without media adds nothing, so the result does not line up with `posts` by index.
        // A media row without a path adds an empty string, which signedUrls() drops.
        if (!media.isEmpty())
            paths.append(media.first().toObject().value("storage_path").toString());
    }
    return paths;
}

// Pictures that cannot be signed leave their cards waiting; they do not fail the load.
QCoro::Task<QHash<QString, QString>> signQuietly(const BroadcastPublisherService *service,
                                                 QStringList paths) {
    // Stays empty when signing throws. The page then finds no known address for a card and asks
    // for one itself.
    QHash<QString, QString> addresses;
    try {
        addresses = co_await service->signedUrls(paths);
    } catch (...) {
    }
    co_return addresses;
}

} // namespace

std::optional<PickedImage> acceptPickedImage(const QString &fileName, const QByteArray &bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    // "photo.final.PNG" gives "png". A name without a dot comes back whole, so "photo" matches no
    // listed type and is refused.
    const QString extension = fileName.section(QLatin1Char('.'), -1).toLower();
    const QString type = contentTypeOf(extension);
    // The limit itself is allowed: 10,485,760 bytes pass, one more is refused.
    if (type.isEmpty() || bytes.size() > BroadcastPublisherService::maxImageBytes)
        return std::nullopt;
    return PickedImage{bytes, extension, type};
}

// An empty array and nullopt mean different things. The text "Hi" with its picture removed gives
// an empty array, which is saved as text alone; blank text with its picture removed gives nullopt,
// so there is nothing to save. A new item wins over both the current media and `removed`.
std::optional<QJsonArray> editedMedia(const QString &text, const QJsonArray &currentMedia,
                                      bool removed, const std::optional<QJsonObject> &newItem) {
    if (newItem)
        return QJsonArray{*newItem};
    const bool keeps = !currentMedia.isEmpty() && !removed;
    if (text.trimmed().isEmpty() && !keeps)
        return std::nullopt;
    QJsonArray media;
    if (keeps) {
        // Loaded rows also carry an id and a sort order. Only the three keys that mediaItem()
        // writes are sent back, in the order the rows already have.
        for (const QJsonValue &v : currentMedia) {
            const QJsonObject m = v.toObject();
            media.append(QJsonObject{{QStringLiteral("storage_path"), m.value("storage_path")},
                                     {QStringLiteral("mime_type"), m.value("mime_type")},
                                     {QStringLiteral("byte_size"), m.value("byte_size")}});
        }
    }
    return media;
}

BroadcastPublisherService::BroadcastPublisherService(core::BackendClient *client)
    : m_client(client) {}

// Resolved at each use and not in the constructor, so a service can be built with a null client.
core::BackendClient &BroadcastPublisherService::client() const {
    return service_support::resolveClient(m_client);
}

// Name and arguments are taken by value and the query is a local: all of them live in the
// coroutine's frame until the answer is in. The answer is returned as raw JSON for the caller to
// interpret.
QCoro::Task<QJsonValue> BroadcastPublisherService::callRpc(QString name, QJsonObject args) const {
    const core::PostgrestQuery call = client().rpc(name, args);
    co_return co_await call.execute();
}

QJsonObject BroadcastPublisherService::mediaItem(const QString &path, const PickedImage &image) {
    return {{QStringLiteral("storage_path"), path},
            {QStringLiteral("mime_type"), image.contentType},
            {QStringLiteral("byte_size"), qint64(image.bytes.size())}};
}

// A failure of any of the four reads, or of signing the logo or the banner, leaves through an
// exception, so the caller gets a whole state or none. Only the card pictures may be missing from
// a returned state.
QCoro::Task<PublisherState> BroadcastPublisherService::load() const {
    core::PostgrestQuery profileQuery = client().from(QStringLiteral("platform_broadcast_profile"));
    profileQuery.select();
    core::PostgrestQuery postsQuery = client().from(QStringLiteral("platform_broadcast_posts"));
    // Rows with `deleted_at` set are left out. The `!..._fkey` part names the foreign key to join
    // through, which PostgREST needs when two tables are linked in more than one way.
    postsQuery
        .select(QStringLiteral(
            "id,body,created_at,platform_broadcast_media(id,storage_path,mime_type,byte_size,"
            "sort_order),super_admins!platform_broadcast_posts_published_by_super_admin_id_fkey("
            "display_name,email)"))
        .isNull(QStringLiteral("deleted_at"))
        .order(QStringLiteral("created_at"), false);
    core::PostgrestQuery auditQuery = client().from(QStringLiteral("platform_broadcast_audit_log"));
    auditQuery
        .select(QStringLiteral("id,broadcast_id,action,created_at,super_admins!platform_broadcast_"
                               "audit_log_actor_super_admin_id_fkey(display_name,email)"))
        .order(QStringLiteral("created_at"), false)
        .limit(auditLimit);
    // Tasks start when made: the four reads run side by side and are joined here.
    QCoro::Task<QJsonObject> profileRead = profileQuery.single();
    QCoro::Task<QJsonArray> postsRead = postsQuery.rows();
    QCoro::Task<QJsonArray> auditRead = auditQuery.rows();
    QCoro::Task<QJsonValue> summaryRead =
        callRpc(QStringLiteral("platform_broadcast_admin_summary"), QJsonObject());
    const QJsonObject profile = co_await profileRead;
    const QJsonArray posts = co_await postsRead;
    // Signed while the other reads finish: the cards can fetch their pictures as they are built.
    const QDateTime signedAt = platform::clock().now();
    // The time was taken before this request went out, so an age counted from it errs towards too
    // old and an address is not thought fresher than it is.
    QCoro::Task<QHash<QString, QString>> picturesSigned =
        signQuietly(this, firstPicturePaths(posts));
    const QJsonArray audit = co_await auditRead;
    // An answer that is not an array becomes an empty one; the posts then simply carry no figures.
    const QJsonArray summary = (co_await summaryRead).toArray();

    // Ids are compared as text on both sides, so a numeric id and its string form match. If a
    // broadcast has two summary rows, the later one wins.
    QHash<QString, QJsonObject> summaryById;
    for (const QJsonValue &row : summary)
        summaryById.insert(row.toObject().value("broadcast_id").toVariant().toString(),
                           row.toObject());
    PublisherState state;
    const std::optional<QString> name = textOrNull(profile.value("display_name"));
    // Only a null or absent name falls back; an empty one is kept as stored.
    state.displayName = name.value_or(QStringLiteral("Kelmar"));
    state.logoPath = textOrNull(profile.value("logo_path"));
    state.bannerPath = textOrNull(profile.value("banner_path"));
    // A missing path costs no request here, since signedUrl() returns at once for it. The card
    // pictures are already being signed meanwhile.
    state.logoUrl = co_await signedUrl(state.logoPath);
    state.bannerUrl = co_await signedUrl(state.bannerPath);
    for (const QJsonValue &v : posts) {
        QJsonObject post = v.toObject();
        // A post without a summary row gets an empty object here and stays as it was. Otherwise
        // each figure is written into the post and replaces a key of the same name.
        const QJsonObject figures = summaryById.value(post.value("id").toVariant().toString());
        for (auto it = figures.begin(); it != figures.end(); ++it)
            post.insert(it.key(), it.value());
        state.broadcasts.append(post);
    }
    state.audit = audit;
    state.pictureUrls = co_await picturesSigned;
    state.picturesSignedAt = signedAt;
    co_return state;
}

QCoro::Task<std::optional<QString>>
BroadcastPublisherService::signedUrl(std::optional<QString> path) const {
    if (!path || path->isEmpty())
        co_return std::nullopt;
    const core::StorageBucket storage = client().storage().from(bucket);
    co_return co_await storage.createSignedUrl(*path, signedUrlSeconds);
}

QCoro::Task<QHash<QString, QString>>
BroadcastPublisherService::signedUrls(QStringList paths) const {
    // Done before the list is cut into chunks, so that no request is spent on empty or repeated
    // paths. 1,201 distinct paths make three requests of 500, 500 and 201, one after the other; an
    // empty list makes none.
    paths.removeAll(QString());
    paths.removeDuplicates();
    QHash<QString, QString> addresses;
    const core::StorageBucket storage = client().storage().from(bucket);
    // The storage service signs a bounded number of paths per request.
    constexpr int perRequest = 500;
    for (qsizetype from = 0; from < paths.size(); from += perRequest) {
        const QStringList chunk = paths.mid(from, perRequest);
        // Each entry is matched to its path by position, and the loop stops at the shorter list. A
        // path that got no address is absent from the result, not present with an empty one.
        const QList<core::SignedUrlEntry> entries =
            co_await storage.createSignedUrls(chunk, signedUrlSeconds);
        // Answered in the order asked.
        for (qsizetype i = 0; i < entries.size() && i < chunk.size(); ++i)
            if (entries.at(i).signedUrl)
                addresses.insert(chunk.at(i), *entries.at(i).signedUrl);
    }
    co_return addresses;
}

QCoro::Task<QString> BroadcastPublisherService::upload(PickedImage image, QString folder) const {
    // The clock has milliseconds only: names stay apart when two images are stored within one.
    static qint64 lastMicros = 0;
    // With the clock at 1,000 ms the first image gets 1000000 and a second one in the same
    // millisecond 1000001. The same rule keeps names rising if the clock is set back.
    const qint64 micros =
        std::max(platform::clock().now().toMSecsSinceEpoch() * 1000, lastMicros + 1);
    // Recorded before the first co_await, so an upload started while this one is waiting already
    // sees it.
    lastMicros = micros;
    const QString path =
        folder + QLatin1Char('/') + QString::number(micros) + QLatin1Char('.') + image.extension;
    core::FileOptions options;
    options.contentType = image.contentType;
    options.cacheControl = QStringLiteral("3600");
    // A name that is already taken makes the upload fail instead of replacing a stored picture.
    options.upsert = false;
    const core::StorageBucket storage = client().storage().from(bucket);
    co_await storage.uploadBinary(path, image.bytes, options);
    co_return path;
}

QCoro::Task<bool> BroadcastPublisherService::publish(QString text,
                                                     std::optional<PickedImage> image) const {
    const QString body = text.trimmed();
    // Text of spaces alone counts as empty, but an image without text is enough to publish.
    if (body.isEmpty() && !image)
        co_return false;
    QJsonArray media;
    if (image) {
        // The upload comes first because the procedure needs the path; if it throws, no broadcast
        // is created.
        auto uploadTask = upload(*image, QStringLiteral("broadcasts"));
        const QString path = co_await uploadTask;
        media.append(mediaItem(path, *image));
    }
    const QJsonObject args{{QStringLiteral("p_body"), body}, {QStringLiteral("p_media"), media}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_create"), args);
    co_await callRpcTask;
    co_return true;
}

// `media` is the whole list the broadcast should end up with, in the form editedMedia() builds.
QCoro::Task<> BroadcastPublisherService::update(QString broadcastId, QString body,
                                                QJsonArray media) const {
    const QJsonObject args{{QStringLiteral("p_broadcast_id"), broadcastId},
                           {QStringLiteral("p_body"), body.trimmed()},
                           {QStringLiteral("p_media"), media}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_update"), args);
    co_await callRpcTask;
}

// The answer is discarded: returning without an exception is the only sign of success.
QCoro::Task<> BroadcastPublisherService::deactivate(QString broadcastId) const {
    const QJsonObject args{{QStringLiteral("p_broadcast_id"), broadcastId}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_delete"), args);
    co_await callRpcTask;
}

// Takes the whole profile, not a change to it. To replace the logo alone, pass the current name
// and banner path along; a nullopt is sent as null.
QCoro::Task<> BroadcastPublisherService::updateProfile(QString displayName,
                                                       std::optional<QString> logoPath,
                                                       std::optional<QString> bannerPath) const {
    const QJsonObject args{{QStringLiteral("p_display_name"), displayName},
                           {QStringLiteral("p_logo_path"), pathValue(logoPath)},
                           {QStringLiteral("p_banner_path"), pathValue(bannerPath)}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_update_profile"), args);
    co_await callRpcTask;
}

QCoro::Task<QJsonArray> BroadcastPublisherService::comments(QString broadcastId) const {
    const QJsonObject args{{QStringLiteral("p_broadcast_id"), broadcastId}};
    auto callRpcTask = callRpc(QStringLiteral("platform_broadcast_admin_comments"), args);
    const QJsonValue rows = co_await callRpcTask;
    // Anything but an array, null included, reads as no comments.
    co_return rows.toArray();
}

} // namespace kelmar::super_admin
