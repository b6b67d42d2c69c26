// The staff side of platform broadcasts across two associations and the roles: who may call the
// publisher's procedures and read its tables, what those procedures accept of paths and media,
// who is recorded as the actor, how a broadcast reaches and leaves every association's feed, and
// what staff may store in the broadcast bucket.
#include "realtime_fixture.h"
#include "storage_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <libpq-fe.h>

#include <gtest/gtest.h>

using namespace kelmar::test;
using kelmar::test::storage::uploadAs;

namespace {

// Uploads, signing and row checks go through this constant, but the row inserted by hand for the
// gif object below spells the bucket out in its SQL, so a rename has to change both.
const QString kBucket = QStringLiteral("platform-broadcast-media");

// A failed query marks the test as failed but does not stop it, so the caller goes on with
// whatever value came back. Results are compared as the text PostgreSQL prints: a true boolean is
// "t" and a count of two is "2".
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Hands back the raw answer without judging it, which suits the calls that are meant to be
// refused. An empty token stands for the anonymous caller. The keys of `args` are the procedure's
// parameter names, so one name too many is enough for a call not to match.
HttpResult rpc(const QString &name, const QJsonObject &args, const QByteArray &token) {
    return api("POST", "/rest/v1/rpc/" + name, toJson(args), token);
}

// For calls that must succeed. A refusal is recorded as a failure and the test carries on, so
// callers that need the returned id assert that it is not empty.
QJsonValue rpcValue(const QString &name, const QJsonObject &args, const QByteArray &token) {
    const HttpResult r = rpc(name, args, token);
    // A procedure without a result answers 204.
    EXPECT_TRUE(r.status == 200 || r.status == 204)
        << name.toStdString() << ' ' << r.status << ' ' << r.body.toStdString();
    // The body is a bare JSON value such as a quoted id, and the brackets turn it into a document
    // with an array at its top. An empty 204 body becomes "[]", whose element 0 is undefined and
    // reads as an empty string.
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0);
}

// Posts and log entries refer to staff by the id of their super_admins row, not by the id they
// sign in with, so expected actors have to be translated through this lookup.
QString staffRowId(const TestMember &staff) {
    return sqlValue("select id from public.super_admins where auth_user_id = $1",
                    {staff.id.toUtf8()});
}

// Uploads an image as `token` into `folder`; returns its path, or "" when refused.
QString uploadImage(const QByteArray &token, const QString &folder,
                    const QByteArray &type = "image/png", const QString &ext = "png",
                    const QByteArray &bytes = "png-bytes") {
    // The unique name keeps uploads from colliding with each other or with earlier runs. The
    // default content "png-bytes" is nine bytes long, and the media check in the feed test relies
    // on that size.
    const QString path = folder + "/" + unique("img") + "." + ext;
    const HttpResult r =
        uploadAs(token, kBucket, path, bytes, {{"Content-Type", type}, {"Cache-Control", "3600"}});
    // Any status but 200 ends as an empty path, so a test sees that an upload was refused but not
    // why.
    return r.status == 200 ? path : QString();
}

QJsonObject mediaItem(const QString &path) {
    // The type and size given here are wrong on purpose: the stored object's are kept.
    return {{"storage_path", path}, {"mime_type", "image/gif"}, {"byte_size", 1}};
}

QJsonArray feedOf(const QByteArray &token) {
    // Only the first 200 entries are fetched. feedHolds therefore answers for that page, and a
    // broadcast further down would count as missing.
    const HttpResult r = rpc("platform_broadcast_feed", {{"p_offset", 0}, {"p_limit", 200}}, token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.array();
}

// Looks for the broadcast itself: an entry that carries the same broadcast_id along with a
// share_id does not count. isNull() is true for an explicit JSON null only, so an entry lacking
// the share_id key would not match either.
bool feedHolds(const QByteArray &token, const QString &broadcast) {
    for (const QJsonValue &v : feedOf(token)) {
        if (v.toObject().value("broadcast_id").toString() == broadcast &&
            v.toObject().value("share_id").isNull())
            return true;
    }
    return false;
}

// Asking for a signed link, here one lasting 1800 seconds, serves as the test of read access: 200
// means the caller may read the object. The link itself is not used.
int signStatus(const QString &path, const QByteArray &token) {
    return api("POST", "/storage/v1/object/sign/" + kBucket + "/" + path,
               toJson(QJsonObject{{"expiresIn", 1800}}), token)
        .status;
}

// An empty string in a field stands for a null column. currentProfile and restoreProfile both
// depend on that when they carry the values out of the table and back.
struct Profile {
    QString name, logo, banner;
};

// The queries have no where clause because the table holds a single row for the whole platform.
// They run one after another, so the three values are not one snapshot if another test changes the
// profile in between.
Profile currentProfile() {
    return {sqlValue("select coalesce(display_name, '') from public.platform_broadcast_profile"),
            sqlValue("select coalesce(logo_path, '') from public.platform_broadcast_profile"),
            sqlValue("select coalesce(banner_path, '') from public.platform_broadcast_profile")};
}

// Writes the table directly instead of calling the update procedure, so the old values go back
// without passing its checks again. nullif undoes the coalesce of currentProfile: a logo that was
// null was read as "" and becomes null again.
void restoreProfile(const Profile &p) {
    adminSql("update public.platform_broadcast_profile set display_name = nullif($1, ''), "
             "logo_path = nullif($2, ''), banner_path = nullif($3, '')",
             {p.name.toUtf8(), p.logo.toUtf8(), p.banner.toUtf8()});
}

} // namespace

// One live broadcast is made first and the outsiders' calls are aimed at it, so a call that
// slipped through would show in its row and not only in a status code.
TEST(BroadcastRights, ProceduresAndTablesAreForActiveStaffOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const TestMember formerStaff = createStaff();
    // The account is switched off after its token was issued. The token itself is unchanged, so a
    // refusal has to come from the current state of the staff row.
    adminSql("update public.super_admins set is_active = false, status = 'inactive' "
             "where auth_user_id = $1",
             {formerStaff.id.toUtf8()});
    const QString broadcast =
        rpcValue("platform_broadcast_create", {{"p_body", "Rights"}, {"p_media", QJsonArray()}},
                 staff.token)
            .toString();
    ASSERT_FALSE(broadcast.isEmpty());

    struct Call {
        const char *procedure;
        QJsonObject args;
    };
    // The arguments are well formed and name an existing broadcast. A refusal below is therefore
    // about the caller and not about the input.
    const QList<Call> calls{
        {"platform_broadcast_admin_summary", {}},
        {"platform_broadcast_admin_comments", {{"p_broadcast_id", broadcast}}},
        {"platform_broadcast_create", {{"p_body", "x"}, {"p_media", QJsonArray()}}},
        {"platform_broadcast_update",
         {{"p_broadcast_id", broadcast}, {"p_body", "taken"}, {"p_media", QJsonArray()}}},
        {"platform_broadcast_delete", {{"p_broadcast_id", broadcast}}},
        {"platform_broadcast_update_profile",
         {{"p_display_name", "Taken"},
          {"p_logo_path", QJsonValue()},
          {"p_banner_path", QJsonValue()}}},
    };
    struct Caller {
        const char *name;
        QByteArray token;
    };
    // The list covers both associations and several roles, because being an administrator of an
    // association gives no rights over the platform's broadcasts.
    const QList<Caller> outsiders{{"member", a.member.token},
                                  {"administrator", a.admin.token},
                                  {"administrator of another association", b.admin.token},
                                  {"treasurer", b.treasurer.token},
                                  {"deactivated staff", formerStaff.token},
                                  {"anonymous", QByteArray()}};
    // Six procedures times six callers make 36 calls. Both codes are accepted because PostgREST
    // answers a missing permission with 401 when there is no token and with 403 when there is one.
    for (const Call &c : calls) {
        for (const Caller &caller : outsiders) {
            const HttpResult r = rpc(c.procedure, c.args, caller.token);
            EXPECT_TRUE(r.status == 401 || r.status == 403)
                << c.procedure << " / " << caller.name << ' ' << r.status;
        }
    }
    // The refused update carried the body "taken" and the refused delete would have set
    // deleted_at. The unchanged text and the null timestamp show that neither took effect behind
    // its error status.
    EXPECT_EQ(sqlValue("select body from public.platform_broadcast_posts where id = $1",
                       {broadcast.toUtf8()}),
              "Rights");
    EXPECT_EQ(sqlValue("select deleted_at is null from public.platform_broadcast_posts "
                       "where id = $1",
                       {broadcast.toUtf8()}),
              "t");

    struct Read {
        const char *table;
        QString filter;
    };
    // Each filter narrows the result to exactly one row: the single profile, the post by its id,
    // and the log's one "created" entry. The embedded tables are read with the caller's rights
    // too, so the post query also covers the media and the staff names. The foreign key names tell
    // PostgREST which relation to follow.
    const QList<Read> reads{
        {"platform_broadcast_profile", "select=display_name,logo_path,banner_path"},
        {"platform_broadcast_posts",
         "select=id,body,created_at,platform_broadcast_media(id,storage_path,mime_type,byte_size,"
         "sort_order),super_admins!platform_broadcast_posts_published_by_super_admin_id_fkey("
         "display_name,email)&id=eq." +
             broadcast},
        {"platform_broadcast_audit_log",
         "select=id,broadcast_id,action,created_at,super_admins!platform_broadcast_audit_log_"
         "actor_super_admin_id_fkey(display_name,email)&broadcast_id=eq." +
             broadcast},
    };
    // Staff read first, which proves that the query is valid and has a row to show. Without that,
    // an empty answer to an outsider could simply mean that the filter matched nothing.
    for (const Read &read : reads) {
        const HttpResult seen =
            api("GET", "/rest/v1/" + QString::fromUtf8(read.table) + "?" + read.filter, {},
                staff.token);
        EXPECT_EQ(seen.status, 200) << read.table << ' ' << seen.body.toStdString();
        EXPECT_EQ(seen.array().size(), 1) << read.table << ' ' << seen.body.toStdString();
        for (const Caller &caller : outsiders) {
            const HttpResult r =
                api("GET", "/rest/v1/" + QString::fromUtf8(read.table) + "?" + read.filter, {},
                    caller.token);
            // A refusal and an empty list both count as hidden, since row-level security drops
            // rows silently and still answers 200.
            EXPECT_TRUE(r.status != 200 || r.array().isEmpty())
                << read.table << " / " << caller.name << ' ' << r.body.toStdString();
        }
    }
    // The log is written by the procedures alone, staff included.
    for (const QByteArray &method :
         {QByteArray("POST"), QByteArray("PATCH"), QByteArray("DELETE")}) {
        // One request shape serves the three methods: the filter in the address picks the row for
        // PATCH and DELETE, and the body supplies the values for POST and PATCH.
        const HttpResult r = api(
            method, "/rest/v1/platform_broadcast_audit_log?broadcast_id=eq." + broadcast,
            toJson(QJsonObject{{"broadcast_id", broadcast}, {"action", "created"}}), staff.token);
        EXPECT_TRUE(r.status == 401 || r.status == 403) << method.constData() << ' ' << r.status;
    }
    // Still only the entry from the creation. The staff writes above neither added nor removed a
    // row, and the outsiders' refused calls left no trace in this broadcast's log.
    EXPECT_EQ(sqlValue("select count(*) from public.platform_broadcast_audit_log where "
                       "broadcast_id = $1",
                       {broadcast.toUtf8()}),
              "1");
}

TEST(BroadcastRights, APublishedBroadcastReachesEveryFeedUntilItIsDeactivated) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    // A JPEG is used so that the stored type differs from the gif that mediaItem claims; the row
    // checked below shows which of the two was kept.
    const QString image = uploadImage(staff.token, "broadcasts", "image/jpeg", "jpg");
    ASSERT_FALSE(image.isEmpty());

    const QString broadcast = rpcValue("platform_broadcast_create",
                                       {{"p_body", "  Hello every association  "},
                                        {"p_media", QJsonArray{mediaItem(image)}}},
                                       staff.token)
                                  .toString();
    ASSERT_FALSE(broadcast.isEmpty());
    // The blanks around the text are trimmed before it is stored, and the publisher is taken from
    // the caller's token, as no argument names one.
    EXPECT_EQ(sqlValue("select concat_ws('|', body, published_by_super_admin_id) from "
                       "public.platform_broadcast_posts where id = $1",
                       {broadcast.toUtf8()}),
              "Hello every association|" + staffRowId(staff));
    // The stored object decides type and size, whatever the call said.
    EXPECT_EQ(sqlValue("select concat_ws('|', storage_path, mime_type, byte_size) from "
                       "public.platform_broadcast_media where broadcast_id = $1",
                       {broadcast.toUtf8()}),
              image + "|image/jpeg|9");
    // Every association made before the broadcast has its delivery (tests running alongside
    // keep adding associations; a second leaves room for one still committing).
    EXPECT_EQ(sqlValue("select count(*) from public.associations a where a.created_at < "
                       "(select created_at - interval '1 second' from "
                       "public.platform_broadcast_posts where id = $1) and not exists (select 1 "
                       "from public.platform_broadcast_deliveries d "
                       "where d.broadcast_id = $1 and d.association_id = a.id)",
                       {broadcast.toUtf8()}),
              "0");
    // The two associations of this test are checked by id because they may be less than a second
    // older than the broadcast, in which case the query above leaves them out.
    EXPECT_EQ(sqlValue("select count(*) from public.platform_broadcast_deliveries where "
                       "broadcast_id = $1 and association_id in ($2, $3)",
                       {broadcast.toUtf8(), a.associationId.toUtf8(), b.associationId.toUtf8()}),
              "2");

    // Members of both associations see the entry and may read its image: the right to the image
    // comes with the delivery and not with belonging to the publisher.
    for (const TestMember *m : {&a.member, &b.member}) {
        EXPECT_TRUE(feedHolds(m->token, broadcast));
        EXPECT_EQ(signStatus(image, m->token), 200);
    }
    EXPECT_EQ(signStatus(image, staff.token), 200);

    rpcValue("platform_broadcast_delete", {{"p_broadcast_id", broadcast}}, staff.token);
    // Deactivating closes both ways in: the entry leaves the feed, and the image can no longer be
    // signed by members who could sign it a moment ago.
    for (const TestMember *m : {&a.member, &b.member}) {
        EXPECT_FALSE(feedHolds(m->token, broadcast));
        EXPECT_NE(signStatus(image, m->token), 200);
    }
    // Deactivated once: a second deactivation and an edit find nothing.
    EXPECT_EQ(rpc("platform_broadcast_delete", {{"p_broadcast_id", broadcast}}, staff.token).status,
              404);
    // The new text would be acceptable for a live broadcast, so the 404 comes from the
    // deactivation.
    EXPECT_EQ(rpc("platform_broadcast_update",
                  {{"p_broadcast_id", broadcast}, {"p_body", "again"}, {"p_media", QJsonArray()}},
                  staff.token)
                  .status,
              404);
    const QString staffId = staffRowId(staff);
    // Two entries in order of time. The second deactivation and the late edit, both answered 404,
    // must not have been logged.
    EXPECT_EQ(sqlValue("select string_agg(action || ':' || actor_super_admin_id, ',' order by "
                       "created_at) from public.platform_broadcast_audit_log where broadcast_id "
                       "= $1",
                       {broadcast.toUtf8()}),
              "created:" + staffId + ",deactivated:" + staffId);
}

// One staff member creates the broadcast and another edits it, so an actor copied from the
// publisher instead of the caller would show up in the log.
TEST(BroadcastRights, EditReplacesTextAndTheWholeMediaSetAndTheActorIsTheCaller) {
    const TestMember staff = createStaff();
    const TestMember colleague = createStaff();
    const QString first = uploadImage(staff.token, "broadcasts");
    const QString second = uploadImage(staff.token, "broadcasts", "image/webp", "webp");
    // An empty body is accepted here because an image comes with it; text and images may each
    // stand alone.
    const QString broadcast =
        rpcValue("platform_broadcast_create",
                 {{"p_body", ""}, {"p_media", QJsonArray{mediaItem(first)}}}, staff.token)
            .toString();
    // Queries the table afresh on each call and joins the images in their sort order, giving ""
    // when the broadcast has none.
    const auto media = [&] {
        return sqlValue("select coalesce(string_agg(storage_path || ':' || mime_type, ',' order by "
                        "sort_order), '') from public.platform_broadcast_media where broadcast_id "
                        "= $1",
                        {broadcast.toUtf8()});
    };
    EXPECT_EQ(media(), first + ":image/png");

    // A made-up actor argument is no part of the procedure: the call is refused outright.
    EXPECT_NE(rpc("platform_broadcast_update",
                  {{"p_broadcast_id", broadcast},
                   {"p_body", "x"},
                   {"p_media", QJsonArray()},
                   {"p_actor_super_admin_id", staffRowId(staff)}},
                  colleague.token)
                  .status,
              200);
    // The edit sends only the second image, and the check that follows expects it alone: the list
    // replaces the stored set and is not added to it.
    rpcValue("platform_broadcast_update",
             {{"p_broadcast_id", broadcast},
              {"p_body", " Now with words "},
              {"p_media", QJsonArray{mediaItem(second)}}},
             colleague.token);
    EXPECT_EQ(media(), second + ":image/webp");
    // An empty list means no images, not "leave them as they are". The text keeps the broadcast
    // valid once its last image is gone.
    rpcValue("platform_broadcast_update",
             {{"p_broadcast_id", broadcast}, {"p_body", "Words only"}, {"p_media", QJsonArray()}},
             colleague.token);
    EXPECT_EQ(media(), "");
    EXPECT_EQ(sqlValue("select body from public.platform_broadcast_posts where id = $1",
                       {broadcast.toUtf8()}),
              "Words only");
    // Counts the colleague's entries alone: two accepted edits give two, and the call with the
    // made-up actor gives none.
    EXPECT_EQ(sqlValue("select string_agg(action, ',' order by created_at) from "
                       "public.platform_broadcast_audit_log where broadcast_id = $1 and "
                       "actor_super_admin_id = $2",
                       {broadcast.toUtf8(), staffRowId(colleague).toUtf8()}),
              "updated,updated");

    // Nothing left to show is refused, and the refused call changes nothing.
    EXPECT_EQ(rpc("platform_broadcast_update",
                  {{"p_broadcast_id", broadcast}, {"p_body", "   "}, {"p_media", QJsonArray()}},
                  staff.token)
                  .status,
              400);
    // Creation applies the same rule as editing: a body of blanks is empty once trimmed, and
    // without images there is nothing to publish.
    EXPECT_EQ(
        rpc("platform_broadcast_create", {{"p_body", " "}, {"p_media", QJsonArray()}}, staff.token)
            .status,
        400);
    EXPECT_EQ(sqlValue("select body from public.platform_broadcast_posts where id = $1",
                       {broadcast.toUtf8()}),
              "Words only");
}

TEST(BroadcastRights, MediaAndProfilePathsMustBeStoredImagesOfTheirFolder) {
    const TestMember staff = createStaff();
    // Three properly stored images, one for each folder. They serve below both as valid input and,
    // when put in the wrong place, as invalid input.
    const QString image = uploadImage(staff.token, "broadcasts");
    const QString logo = uploadImage(staff.token, "profile/logo");
    const QString banner = uploadImage(staff.token, "profile/banner", "image/jpeg", "jpeg");
    ASSERT_FALSE(image.isEmpty() || logo.isEmpty() || banner.isEmpty());
    // An object the community members stored is not the publisher's.
    const QString elsewhere = "broadcasts/" + unique("raw") + ".png";
    // Inserting the row by hand goes round the upload rules. It gives an object with a fitting
    // folder and type whose only fault is the bucket it lies in.
    adminSql("insert into storage.objects (bucket_id, name, metadata) values ('community-media', "
             "$1, '{\"size\":3,\"mimetype\":\"image/png\"}')",
             {elsewhere.toUtf8()});
    const QString gifObject = "broadcasts/" + unique("gif") + ".png";
    // The name ends in .png while the stored type is gif, so the refusal must come from the
    // object's metadata. The gif that mediaItem claims cannot be the cause, as the same claim is
    // accepted for other images.
    adminSql("insert into storage.objects (bucket_id, name, metadata) values "
             "('platform-broadcast-media', $1, '{\"size\":3,\"mimetype\":\"image/gif\"}')",
             {gifObject.toUtf8()});

    const QList<QPair<const char *, QJsonValue>> badMedia{
        {"absent object", QJsonArray{mediaItem("broadcasts/" + unique("none") + ".png")}},
        {"logo as broadcast image", QJsonArray{mediaItem(logo)}},
        {"another bucket's object", QJsonArray{mediaItem(elsewhere)}},
        {"stored with an unlisted type", QJsonArray{mediaItem(gifObject)}},
        {"climbing out", QJsonArray{mediaItem("broadcasts/../" + logo)}},
        {"not a list", QJsonObject{{"storage_path", image}}},
        {"item without path", QJsonArray{QJsonObject{{"mime_type", "image/png"}}}},
        {"path not text", QJsonArray{QJsonObject{{"storage_path", 5}}}},
        {"eleven images",
         [&] {
             // The same stored image eleven times, so no item is refused for a path that is absent
             // or in the wrong folder.
             QJsonArray many;
             for (int i = 0; i < 11; ++i)
                 many.append(mediaItem(image));
             return many;
         }()},
    };
    for (const auto &[name, value] : badMedia) {
        // The body "x" is valid by itself, so each 400 is owed to the media argument and not to an
        // empty broadcast.
        const HttpResult r =
            rpc("platform_broadcast_create", {{"p_body", "x"}, {"p_media", value}}, staff.token);
        EXPECT_EQ(r.status, 400) << name << ' ' << r.body.toStdString();
    }
    EXPECT_EQ(rpc("platform_broadcast_create",
                  {{"p_body", QString(10001, QChar('a'))}, {"p_media", QJsonArray()}}, staff.token)
                  .status,
              400);

    // The profile is shared by the whole platform, so it is saved here and put back at the end.
    // The checks in between are EXPECT and not ASSERT, because an ASSERT would leave the test
    // before restoreProfile runs.
    const Profile before = currentProfile();
    struct ProfileCase {
        const char *name;
        QJsonValue logoPath, bannerPath;
        int status;
    };
    // A null path means no picture and is accepted, while a given path must be a stored image of
    // the matching folder: the banner is refused as a logo although the object exists.
    const QList<ProfileCase> profiles{
        {"broadcast image as logo", image, QJsonValue(), 400},
        {"banner as logo", banner, QJsonValue(), 400},
        {"logo as banner", QJsonValue(), logo, 400},
        {"absent logo", "profile/logo/" + unique("none") + ".png", QJsonValue(), 400},
        {"logo and banner in their folders", logo, banner, 204},
        {"no logo nor banner", QJsonValue(), QJsonValue(), 204},
    };
    for (const ProfileCase &c : profiles) {
        const HttpResult r = rpc("platform_broadcast_update_profile",
                                 {{"p_display_name", " Kelmar News "},
                                  {"p_logo_path", c.logoPath},
                                  {"p_banner_path", c.bannerPath}},
                                 staff.token);
        EXPECT_EQ(r.status, c.status) << c.name << ' ' << r.body.toStdString();
        // Only the case that sets both pictures is compared with the table, which also shows the
        // name stored without its blanks. The case with null paths is judged by its status alone.
        if (c.status == 204 && !c.logoPath.isNull()) {
            const Profile now = currentProfile();
            EXPECT_EQ(now.name, "Kelmar News");
            EXPECT_EQ(now.logo, logo);
            EXPECT_EQ(now.banner, banner);
        }
    }
    // Null paths were accepted just before, so the refusal is owed to the name of 121 characters.
    EXPECT_EQ(rpc("platform_broadcast_update_profile",
                  {{"p_display_name", QString(121, QChar('n'))},
                   {"p_logo_path", QJsonValue()},
                   {"p_banner_path", QJsonValue()}},
                  staff.token)
                  .status,
              400);
    // The staff member was created for this test, so profile changes made by tests running
    // alongside are not counted.
    EXPECT_EQ(sqlValue("select count(*) > 0 from public.platform_broadcast_audit_log where action "
                       "= 'profile_updated' and actor_super_admin_id = $1",
                       {staffRowId(staff).toUtf8()}),
              "t");
    restoreProfile(before);
}

TEST(BroadcastRights, StaffStoreImagesOnlyInTheThreeFoldersAndNeverReplaceOrRemove) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    struct Upload {
        const char *name;
        QString folder;
        QByteArray type;
        QString ext;
        bool stored;
    };
    // uploadImage puts a slash and a file name after the folder, so "broadcasts/deeper" gives a
    // path one level too deep and "profile" one that lies in neither of its two subfolders. The
    // last case pairs an accepted extension with a refused type, so a check of the name alone
    // would let it in.
    const QList<Upload> uploads{
        {"broadcast png", "broadcasts", "image/png", "png", true},
        {"logo webp", "profile/logo", "image/webp", "webp", true},
        {"cover jpeg", "profile/banner", "image/jpeg", "jpeg", true},
        {"outside the folders", "other", "image/png", "png", false},
        {"nested below a folder", "broadcasts/deeper", "image/png", "png", false},
        {"the profile folder itself", "profile", "image/png", "png", false},
        {"gif", "broadcasts", "image/gif", "gif", false},
        {"listed name, unlisted type", "broadcasts", "text/html", "png", false},
    };
    for (const Upload &u : uploads)
        EXPECT_EQ(!uploadImage(staff.token, u.folder, u.type, u.ext).isEmpty(), u.stored) << u.name;
    // An association's administrator, a member and a caller without a token are all refused in a
    // folder where staff may store.
    for (const QByteArray &token : {a.admin.token, a.member.token, QByteArray()})
        EXPECT_TRUE(uploadImage(token, "broadcasts").isEmpty());

    const QString path = uploadImage(staff.token, "broadcasts");
    ASSERT_FALSE(path.isEmpty());
    // The x-upsert header asks the storage service to overwrite an existing object. Without it, a
    // second upload would fail merely because the name is taken, which would say nothing about the
    // right to replace.
    EXPECT_NE(uploadAs(staff.token, kBucket, path, "other",
                       {{"Content-Type", "image/png"}, {"x-upsert", "true"}})
                  .status,
              200);
    // The answer is deliberately not looked at: the row still being in storage.objects, and the
    // object still being signable, decide whether the deletion was refused.
    api("DELETE", "/storage/v1/object/" + kBucket + "/" + path, {}, staff.token);
    EXPECT_EQ(sqlValue("select count(*) from storage.objects where bucket_id = $1 and name = $2",
                       {kBucket.toUtf8(), path.toUtf8()}),
              "1");
    EXPECT_EQ(signStatus(path, staff.token), 200);
    // Nothing delivered names it yet, so members cannot read it.
    EXPECT_NE(signStatus(path, a.member.token), 200);
}

TEST(BroadcastRights, CountsAndDiscussionSpanEveryAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const QString broadcast =
        rpcValue("platform_broadcast_create", {{"p_body", "Talk to us"}, {"p_media", QJsonArray()}},
                 staff.token)
            .toString();
    // A broadcast has a separate delivery for each association, and comments, reactions and shares
    // attach to the delivery. The staff totals must therefore gather over several deliveries.
    const auto delivery = [&](const TestTenant &t) {
        return sqlValue("select id from public.platform_broadcast_deliveries where broadcast_id = "
                        "$1 and association_id = $2",
                        {broadcast.toUtf8(), t.associationId.toUtf8()});
    };
    const QString deliveryA = delivery(a), deliveryB = delivery(b);
    const auto comment = [&](const QString &delivery, const TestMember &m, const QString &body,
                             const QJsonValue &parent) {
        return rpcValue(
                   "platform_broadcast_add_comment",
                   {{"p_delivery_id", delivery}, {"p_body", body}, {"p_parent_comment_id", parent}},
                   m.token)
            .toString();
    };
    // The returned id becomes the parent of the reply below. The markup in the text is there to
    // show that it reaches staff exactly as typed.
    const QString first = comment(deliveryA, a.member, "<b>First</b>", QJsonValue());
    comment(deliveryB, b.member, "Second", QJsonValue());
    comment(deliveryA, a.admin, "Reply", first);
    rpcValue("platform_broadcast_toggle_reaction", {{"p_delivery_id", deliveryA}}, a.member.token);
    rpcValue("platform_broadcast_toggle_reaction", {{"p_delivery_id", deliveryB}}, b.member.token);
    rpcValue("platform_broadcast_share", {{"p_delivery_id", deliveryB}, {"p_body", ""}},
             b.admin.token);

    QJsonObject row;
    // The summary covers other tests' broadcasts as well, so the row is picked by id. If it is
    // missing, `row` stays empty, its counts read as 0 and the checks below fail.
    for (const QJsonValue &v : rpc("platform_broadcast_admin_summary", {}, staff.token).array()) {
        if (v.toObject().value("broadcast_id").toString() == broadcast)
            row = v.toObject();
    }
    // One reaction from each association makes 2. The comments are "First", "Second" and "Reply",
    // so 3, with the reply counted like any other. The only share was made in the second
    // association.
    EXPECT_EQ(row.value("reaction_count").toInt(), 2);
    EXPECT_EQ(row.value("comment_count").toInt(), 3);
    EXPECT_EQ(row.value("share_count").toInt(), 1);

    const QJsonArray discussion =
        rpc("platform_broadcast_admin_comments", {{"p_broadcast_id", broadcast}}, staff.token)
            .array();
    QStringList seen;
    for (const QJsonValue &v : discussion) {
        const QJsonObject c = v.toObject();
        // Each comment is folded into a short string: the text, "@" and the association's name,
        // then "^" if it answers another comment.
        seen << c.value("body").toString() + "@" + c.value("association_name").toString() +
                    (c.value("parent_comment_id").isNull() ? "" : "^");
    }
    // The comments were written in the order First, Second, Reply, but the reply is expected right
    // after its parent: the list follows the discussions and not just the time of writing.
    EXPECT_EQ(seen,
              (QStringList{"<b>First</b>@" + a.name, "Reply@" + a.name + "^", "Second@" + b.name}));
}

TEST(BroadcastRights, NoStaffTableTravelsOverRealtime) {
    const TestMember staff = createStaff();
    const QStringList staffTables{"platform_broadcast_profile", "platform_broadcast_posts",
                                  "platform_broadcast_media", "platform_broadcast_audit_log"};
    auto socket = std::make_shared<TestSocket>();
    // Asked for by name, none of them can be subscribed to: they are not captured.
    for (const QString &table : staffTables) {
        // Realtime's refusal for a table it does not capture asks the client to check that
        // "Realtime is enabled", so the wording is matched to tell this refusal from another kind
        // of failure.
        EXPECT_TRUE(joinAnswer(*socket, tableChangesJoin(unique("staff_rt"), table, staff.token))
                        .contains("Realtime is enabled"))
            << table.toStdString();
    }
    // Staff may read every staff table, so a staff subscriber to every public table is the one
    // who would receive their rows if any were captured.
    const QString everyTable = unique("staff_all");
    QString error;
    // Asserted and not merely expected: without a working subscription the silence checked at the
    // end would prove nothing.
    ASSERT_GT(joinAndSettle(*socket, tableChangesJoin(everyTable, "*", staff.token), &error), 0)
        << error.toStdString();
    // A captured table on the same socket marks when the writes below have been fanned out:
    // changes go out in the order they were logged.
    RealtimeFixture fence;
    const RealtimeUser watcher = fence.user(newUuid());
    const QString fenceTopic = unique("fence");
    ASSERT_GT(joinAndSettle(*socket, fence.join(fenceTopic, "9", "*", {}, watcher.token), &error),
              0)
        << error.toStdString();

    // Every staff table is written: profile, post, media (inserted and replaced), audit log.
    const Profile before = currentProfile();
    // Empty strings from currentProfile are turned back into JSON null, since an empty path would
    // not name a stored image.
    const auto nullable = [](const QString &v) {
        return v.isEmpty() ? QJsonValue() : v;
    };
    // Writing the same values back is enough, because PostgreSQL logs an update even when no
    // column changes. The fallback name is used only if none was set, and restoreProfile then
    // clears it again.
    rpcValue("platform_broadcast_update_profile",
             {{"p_display_name", before.name.isEmpty() ? QStringLiteral("Kelmar") : before.name},
              {"p_logo_path", nullable(before.logo)},
              {"p_banner_path", nullable(before.banner)}},
             staff.token);
    restoreProfile(before);
    const QString image = uploadImage(staff.token, "broadcasts");
    const QString broadcast =
        rpcValue("platform_broadcast_create",
                 {{"p_body", "live?"}, {"p_media", QJsonArray{mediaItem(image)}}}, staff.token)
            .toString();
    ASSERT_FALSE(broadcast.isEmpty());
    rpcValue("platform_broadcast_update",
             {{"p_broadcast_id", broadcast}, {"p_body", "still live?"}, {"p_media", QJsonArray()}},
             staff.token);
    rpcValue("platform_broadcast_delete", {{"p_broadcast_id", broadcast}}, staff.token);
    // This must stay the last write. Its change is logged after the staff writes, so by the time
    // it arrives theirs would have been sent already.
    fence.insert(watcher.associationId, watcher.id, "fence");

    // Generous: the fan-out may lag far behind on a loaded machine.
    ASSERT_FALSE(socket->waitFor("postgres_changes", "realtime:" + fenceTopic, 30000).isEmpty())
        << "the captured table's change never arrived";
    // Whatever else arrived (other tests write public tables alongside), none is a staff row.
    for (QJsonObject m = socket->next(200); !m.isEmpty(); m = socket->next(200)) {
        // The socket carries other messages too, and only row changes name a table. The loop ends
        // once nothing has arrived for 200 milliseconds.
        if (m.value("event").toString() != "postgres_changes")
            continue;
        const QString table =
            m.value("payload").toObject().value("data").toObject().value("table").toString();
        EXPECT_FALSE(staffTables.contains(table)) << toJson(m).toStdString();
    }
}

TEST(BroadcastRights, PublishingOutlastsAnAssociationDeletedMeanwhile) {
    const TestTenant kept = createTenant();
    const TestTenant gone = createTenant();
    const TestMember staff = createStaff();

    // Another session holds the association's deletion open while the broadcast is published,
    // and commits it once the publish is waiting on it.
    PGconn *other = PQconnectdb(adminConninfo().constData());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK) << PQerrorMessage(other);
    // Runs a statement on the second connection with one parameter or none. A null array means no
    // parameter, which is why isNull is asked and not isEmpty. Only PGRES_COMMAND_OK passes, the
    // status of statements that return no rows, so a select would fail here.
    const auto run = [other](const QByteArray &sql, const QByteArray &param = {}) {
        const char *values[] = {param.constData()};
        PGresult *r = PQexecParams(other, sql.constData(), param.isNull() ? 0 : 1, nullptr,
                                   param.isNull() ? nullptr : values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        EXPECT_TRUE(ok) << PQerrorMessage(other);
        PQclear(r);
    };
    run("begin");
    run("delete from public.associations where id = $1", gone.associationId.toUtf8());
    // The timer can fire only while an event loop is running, so the call below has to keep one
    // going while it waits for its answer. If it blocked the thread instead, the commit would
    // never come and the publish would wait on the open deletion.
    QTimer::singleShot(1500, [&] { run("commit"); });

    const HttpResult r = rpc("platform_broadcast_create",
                             {{"p_body", "Still here"}, {"p_media", QJsonArray()}}, staff.token);
    // Longer than the timer's 1500 milliseconds, so the commit has run even if the publish came
    // back early. Otherwise the connection would be closed with the deletion uncommitted, and the
    // timer would later use a closed connection.
    pump(1600);
    // Closed before the assertion below, which leaves the test on failure and would otherwise
    // leave the connection open.
    PQfinish(other);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QByteArray broadcast =
        QJsonDocument::fromJson("[" + r.body + "]").array().at(0).toString().toUtf8();
    const auto delivered = [&](const TestTenant &t) {
        return sqlValue("select count(*) from public.platform_broadcast_deliveries where "
                        "broadcast_id = $1 and association_id = $2",
                        {broadcast, t.associationId.toUtf8()});
    };
    // The surviving association has its delivery, and the deleted one has neither a leftover row
    // nor made the publish fail.
    EXPECT_EQ(delivered(kept), "1");
    EXPECT_EQ(delivered(gone), "0");
}
