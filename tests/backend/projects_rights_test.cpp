// The projects' rights: rows read by users of the association and staff, created by its
// administrator and secretary with pictures under its own folders, changed and removed by the
// creator alone; likes and comments written by their author only; contributor counts of the
// caller's own projects; pictures in a public bucket written and listed within the association.
#include "realtime_fixture.h"
#include "storage_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Builds a fresh object path on each call. The time in milliseconds is multiplied by 100 and a
// running counter is added, so time 1700000000000 with counter 3 gives 170000000000003. Two calls
// in the same millisecond still differ through the counter. A gallery name also carries the
// counter after a dash, as in 170000000000003-3.jpg; a cover name has no such part.
QString picturePath(const QString &associationId, const char *kind, const char *ext = "jpg") {
    static int n = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() * 100 + (++n);
    return QLatin1String(kind) == QLatin1String("cover")
               ? QStringLiteral("projects/%1/cover/%2.%3").arg(associationId).arg(ms).arg(ext)
               : QStringLiteral("projects/%1/gallery/%2-%3.%4")
                     .arg(associationId)
                     .arg(ms)
                     .arg(n)
                     .arg(ext);
}

// The bucket is called projects and the object paths start with projects/ too, so the word rightly
// stands twice in a row in the result.
QString publicUrl(const QString &path) {
    return backend().url + "/storage/v1/object/public/projects/" + path;
}

// A row the API accepts from an administrator or secretary. The tests change one thing in it to
// get a refused row. Path and address of each picture agree, but nothing is uploaded: creating a
// project does not need the objects to exist.
QJsonObject projectRow(const QString &associationId, const QString &creator) {
    const QString cover = picturePath(associationId, "cover");
    const QString picture = picturePath(associationId, "gallery");
    return QJsonObject{
        {"association_id", associationId},
        {"uploaded_by", creator},
        {"project_name", "Community garden"},
        {"project_type", "community_garden"},
        {"description", QJsonValue::Null},
        {"location", "North park"},
        {"start_date", "2026-03-01"},
        {"end_date", QJsonValue::Null},
        {"status", "ongoing"},
        {"cover_image_url", publicUrl(cover)},
        {"cover_image_path", cover},
        {"images", QJsonArray{QJsonObject{
                       {"url", publicUrl(picture)}, {"path", picture}, {"name", "bed.png"}}}},
        {"budget", 2500.75},
        {"completion_percentage", 10},
        {"is_active", true}};
}

// The Prefer header asks PostgREST to send the inserted row back, which created() needs for the
// id. Under row level security the caller must then be able to read the new row as well as insert
// it.
HttpResult post(const QString &table, const QByteArray &token, const QJsonObject &row) {
    return api("POST", "/rest/v1/" + table, toJson(row), token,
               {{"Prefer", "return=representation"}});
}

// PostgREST answers with a list even for a single row, hence the first element. Any status other
// than 201 is recorded as a failure, but the test goes on.
QString created(const HttpResult &r) {
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.array().at(0).toObject().value("id").toString();
}

// The administrator is the creator here; the tests on editing and deleting rely on that.
QString seedProject(const TestTenant &t) {
    return created(post("projects", t.admin.token, projectRow(t.associationId, t.admin.id)));
}

// Gives the number of rows the caller can read, or the negated status if the request itself fails:
// 0 is a successful answer without rows, -401 a refusal. Row level security hides rows without an
// error, so the two need telling apart.
int visible(const QString &target, const QByteArray &token) {
    const HttpResult r = api("GET", "/rest/v1/" + target, {}, token);
    return r.status == 200 ? int(r.array().size()) : -r.status;
}

// Reads the stored value by SQL, apart from the caller's rights in the API. A column name cannot
// be a bound parameter, so it is joined into the text and should be a literal from the test. A
// project that is gone gives an empty string.
QString column(const QString &id, const char *name) {
    return adminSql(QByteArray("select ") + name + "::text from public.projects where id = $1",
                    {id.toUtf8()})
        .value();
}

// With the representation asked for, a successful update answers 200 instead of 204. An update
// whose rows are hidden from the caller also succeeds, with an empty list, so tests of strangers
// look at the stored value and not at the status.
HttpResult patch(const QByteArray &token, const QString &id, const QJsonObject &changes) {
    return api("PATCH", "/rest/v1/projects?id=eq." + id, toJson(changes), token,
               {{"Prefer", "return=representation"}});
}

} // namespace

TEST(ProjectsRights, OnlyTheAdministratorAndSecretaryCreateTheirOwnAssociationsProjects) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString a1 = a.associationId;
    // These two projects are the ones counted at the end.
    for (const TestMember *m : {&a.admin, &a.secretary})
        created(post("projects", m->token, projectRow(a1, m->id)));

    QJsonObject foreignCover = projectRow(a1, a.admin.id);
    // Path and address are changed together so that they agree with each other; the folder of the
    // other association is what is wrong.
    const QString otherCover = picturePath(b.associationId, "cover");
    foreignCover.insert("cover_image_path", otherCover);
    foreignCover.insert("cover_image_url", publicUrl(otherCover));
    QJsonObject mismatched = projectRow(a1, a.admin.id);
    // A second call gives a new path, so the address lies in the right folder but belongs to
    // another object than cover_image_path.
    mismatched.insert("cover_image_url", publicUrl(picturePath(a1, "cover")));
    QJsonObject foreignPicture = projectRow(a1, a.admin.id);
    const QString otherPicture = picturePath(b.associationId, "gallery");
    foreignPicture.insert("images", QJsonArray{QJsonObject{{"url", publicUrl(otherPicture)},
                                                           {"path", otherPicture},
                                                           {"name", "x.png"}}});
    QJsonObject notAList = projectRow(a1, a.admin.id);
    notAList.insert("images", QJsonObject{{"url", "x"}});
    QJsonObject inactive = projectRow(a1, a.admin.id);
    inactive.insert("is_active", false);
    QJsonObject nul = projectRow(a1, a.admin.id);
    // PostgreSQL text cannot hold a NUL character, so this has to come back as an error and not as
    // a shortened name.
    nul.insert("project_name", QStringLiteral("a") + QChar(0) + "b");
    QJsonObject volunteers = projectRow(a1, a.admin.id);
    // The same column is accepted from the creator in a later update; it is refused at creation.
    volunteers.insert("volunteers_count", 12);
    QJsonObject blankName = projectRow(a1, a.admin.id);
    // Spaces instead of an empty string, so a check for length alone would let it through.
    blankName.insert("project_name", "   ");
    struct Case {
        const char *what;
        QByteArray token;
        QJsonObject row;
    };
    // Members without the right name themselves as creator, so their role or association is what
    // refuses them. The forged creator is tried by an administrator who could otherwise create the
    // row.
    const Case refused[] = {
        {"a plain member", a.member.token, projectRow(a1, a.member.id)},
        {"the treasurer", a.treasurer.token, projectRow(a1, a.treasurer.id)},
        {"anonymous", {}, projectRow(a1, a.admin.id)},
        {"another association's administrator", b.admin.token, projectRow(a1, b.admin.id)},
        {"someone else as creator", a.admin.token, projectRow(a1, a.secretary.id)},
        {"a cover of another association", a.admin.token, foreignCover},
        {"a cover address of another object", a.admin.token, mismatched},
        {"a picture of another association", a.admin.token, foreignPicture},
        {"pictures that are no list", a.admin.token, notAList},
        {"an inactive project", a.admin.token, inactive},
        {"a NUL byte", a.admin.token, nul},
        {"a volunteers count at creation", a.admin.token, volunteers},
        {"a blank name", a.admin.token, blankName},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(post("projects", c.token, c.row).status, 400);
    }
    // The status alone would not show a row that was stored all the same. Two were created above,
    // so none of the refused ones may have left a trace.
    EXPECT_EQ(
        adminSql("select count(*) from public.projects where association_id = $1", {a1.toUtf8()})
            .value()
            .toInt(),
        2);
}

TEST(ProjectsRights, TheAssociationAndStaffReadProjectsLikesAndComments) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const QString id = seedProject(a);
    // The insert must succeed although it carries a made-up name and picture: the server replaces
    // them instead of refusing the comment, as the checks further down show.
    const QString comment = created(post("project_comments", a.member.token,
                                         {{"project_id", id},
                                          {"user_id", a.member.id},
                                          {"user_name", "Forged Name"},
                                          {"user_avatar", "http://evil.example/x.png"},
                                          {"comment", "Lovely"}}));
    created(post("project_likes", a.member.token, {{"project_id", id}, {"user_id", a.member.id}}));
    created(post("project_comment_likes", a.admin.token,
                 {{"comment_id", comment}, {"user_id", a.admin.id}}));
    // Each request is narrowed to the one row made above, so 1 means readable and 0 means hidden.
    const QString targets[] = {"projects?select=id&id=eq." + id,
                               "project_likes?select=id&project_id=eq." + id,
                               "project_comments?select=id&project_id=eq." + id,
                               "project_comment_likes?select=id&comment_id=eq." + comment};
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        for (const TestMember *m : {&a.admin, &a.member, &a.treasurer, &staff})
            EXPECT_EQ(visible(target, m->token), 1) << m->email.toStdString();
        // Signed-in outsiders must get exactly 0, a successful empty answer; an error status would
        // come out negative and fail.
        for (const QByteArray &token : {b.admin.token, b.member.token})
            EXPECT_EQ(visible(target, token), 0);
        // Without a token both an empty list and a refusal will do, so zero and negative results
        // pass.
        EXPECT_LE(visible(target, {}), 0);
    }
    // The author's name and picture come from their users row, not from the client.
    const QJsonArray rows =
        api("GET",
            "/rest/v1/project_comments?select=user_name,user_avatar,users!user_id(first_name)"
            "&id=eq." +
                comment,
            {}, a.admin.token)
            .array();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.at(0).toObject();
    const QString first = row.value("users").toObject().value("first_name").toString();
    // Every string starts with an empty one, so without this check the comparison of names below
    // would prove nothing.
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(row.value("user_name").toString(), "Forged Name");
    EXPECT_TRUE(row.value("user_name").toString().startsWith(first));
    EXPECT_NE(row.value("user_avatar").toString(), "http://evil.example/x.png");
    // The uploader embeds with the project.
    const QJsonArray projects =
        api("GET", "/rest/v1/projects?select=id,users!uploaded_by(first_name)&id=eq." + id, {},
            a.member.token)
            .array();
    ASSERT_EQ(projects.size(), 1);
    // The hint after the exclamation mark picks the relation through uploaded_by. A relation to
    // one row is embedded as an object; it would be null if the member could not read the
    // uploader's row.
    EXPECT_TRUE(projects.at(0).toObject().value("users").isObject());
}

TEST(ProjectsRights, LikesAndCommentsAreTheCallersOwnInTheirAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString id = seedProject(a);
    const QString comment =
        created(post("project_comments", a.admin.token,
                     {{"project_id", id}, {"user_id", a.admin.id}, {"comment", "First"}}));
    struct Case {
        const char *what;
        QString table;
        QByteArray token;
        QJsonObject row;
    };
    // Forged rows name another user of the same association, and outsiders name themselves, so
    // each case breaks one rule: authorship or membership. The blank and NUL comments come from a
    // member who may otherwise comment.
    const Case refused[] = {
        {"a forged liker",
         "project_likes",
         a.member.token,
         {{"project_id", id}, {"user_id", a.secretary.id}}},
        {"an outsider's like",
         "project_likes",
         b.member.token,
         {{"project_id", id}, {"user_id", b.member.id}}},
        {"a forged comment author",
         "project_comments",
         a.member.token,
         {{"project_id", id}, {"user_id", a.secretary.id}, {"comment", "x"}}},
        {"an outsider's comment",
         "project_comments",
         b.member.token,
         {{"project_id", id}, {"user_id", b.member.id}, {"comment", "x"}}},
        {"a blank comment",
         "project_comments",
         a.member.token,
         {{"project_id", id}, {"user_id", a.member.id}, {"comment", "   "}}},
        {"a NUL byte in a comment",
         "project_comments",
         a.member.token,
         {{"project_id", id},
          {"user_id", a.member.id},
          {"comment", QStringLiteral("a") + QChar(0) + "b"}}},
        {"a forged comment liker",
         "project_comment_likes",
         a.member.token,
         {{"comment_id", comment}, {"user_id", a.admin.id}}},
        {"an outsider's comment like",
         "project_comment_likes",
         b.admin.token,
         {{"comment_id", comment}, {"user_id", b.admin.id}}},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(post(c.table, c.token, c.row).status, 400);
    }
    // One like per user: the second one is a conflict.
    created(post("project_likes", a.member.token, {{"project_id", id}, {"user_id", a.member.id}}));
    // PostgREST reports a broken unique constraint as 409, which sets this apart from the refusals
    // for lack of rights.
    EXPECT_EQ(post("project_likes", a.member.token, {{"project_id", id}, {"user_id", a.member.id}})
                  .status,
              409);
    // Only the liker's own like goes; comments are neither edited nor deleted.
    const QString likes = "/rest/v1/project_likes?project_id=eq." + id;
    // A delete that matches no row the caller may remove is no error, so the status is not looked
    // at; the like still being there is the proof.
    api("DELETE", likes + "&user_id=eq." + a.member.id, {}, a.admin.token);
    EXPECT_EQ(visible("project_likes?select=id&project_id=eq." + id, a.admin.token), 1);
    // No user is named in the filter, yet the member may remove their own like, and it is the only
    // one on this project.
    api("DELETE", likes, {}, a.member.token);
    EXPECT_EQ(visible("project_likes?select=id&project_id=eq." + id, a.admin.token), 0);
    // The comment's own author tries both, so the refusal cannot come from someone else's
    // authorship. The single read below settles both: an edit would show the new text, a deletion
    // an empty string.
    api("PATCH", "/rest/v1/project_comments?id=eq." + comment,
        toJson(QJsonObject{{"comment", "Edited"}}), a.admin.token);
    api("DELETE", "/rest/v1/project_comments?id=eq." + comment, {}, a.admin.token);
    EXPECT_EQ(
        adminSql("select comment from public.project_comments where id = $1", {comment.toUtf8()})
            .value(),
        "First");
}

TEST(ProjectsRights, OnlyTheCreatorChangesOrDeletesAndFixedColumnsStay) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString id = seedProject(a);
    // Another administrator of the association, the secretary, a member, an outsider: nothing.
    const TestMember otherAdmin = addMember(a.associationId, QStringLiteral("assoc_admin"));
    // The other administrator has the same role as the creator, which shows that having created
    // the project counts and not the role.
    for (const QByteArray &token :
         {otherAdmin.token, a.secretary.token, a.member.token, b.admin.token}) {
        patch(token, id, {{"project_name", "Taken over"}});
        api("DELETE", "/rest/v1/projects?id=eq." + id, {}, token);
    }
    // One read after all four callers is enough: a changed name or a deleted project, which reads
    // as empty, would both fail here.
    EXPECT_EQ(column(id, "project_name"), "Community garden");
    const QString elsewhere = picturePath(b.associationId, "cover");
    // Each entry is one update. The cover's path and address are moved together so that their
    // mismatch cannot be the reason for the refusal.
    const QJsonObject fixed[] = {
        {{"association_id", b.associationId}},
        {{"uploaded_by", a.secretary.id}},
        {{"is_active", false}},
        {{"created_at", "2020-01-01T00:00:00Z"}},
        {{"cover_image_path", elsewhere}, {"cover_image_url", publicUrl(elsewhere)}}};
    // The creator does reach the row, so a forbidden change must be a real error here, not an
    // update that silently touches nothing.
    for (const QJsonObject &change : fixed)
        EXPECT_GE(patch(a.admin.token, id, change).status, 400) << toJson(change).toStdString();
    // An allowed edit by the same caller shows that the refusals above depend on the columns. The
    // volunteers count, refused at creation, is accepted now.
    const HttpResult edited =
        patch(a.admin.token, id, {{"project_name", "Big garden"}, {"volunteers_count", 4}});
    EXPECT_EQ(edited.status, 200) << edited.body.toStdString();
    EXPECT_EQ(column(id, "project_name"), "Big garden");
    EXPECT_EQ(api("DELETE", "/rest/v1/projects?id=eq." + id, {}, a.admin.token).status, 204);
    // PostgREST answers 204 even if nothing was deleted, so the row itself is looked up; the empty
    // string means it is gone.
    EXPECT_EQ(column(id, "id"), "");
}

TEST(ProjectsRights, ContributorsAreDistinctPayingMembersOfTheCallersProjects) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString garden = seedProject(a);
    const QString school = seedProject(a);
    // This project gets no campaign and must still be reported, with 0.
    const QString quiet = seedProject(a);
    const QByteArray a1 = a.associationId.toUtf8();
    // An empty project id becomes null through nullif, which makes a campaign that belongs to no
    // project.
    auto campaign = [&](const QString &project) {
        return adminSql("insert into public.contribution_campaigns (association_id, project_id, "
                        "title) values ($1::uuid, nullif($2, '')::uuid, 'Drive') returning id",
                        {a1, project.toUtf8()})
            .value();
    };
    // ASSERT leaves just this lambda when it fails, not the test. Amount and due date are fixed,
    // as the cases differ in member, campaign and status.
    auto invoice = [&](const QString &member, const QString &campaignId, const char *status) {
        ASSERT_TRUE(adminSql("insert into public.member_invoices (association_id, member_id, "
                             "title, amount, status, due_date, contribution_campaign_id) values "
                             "($1::uuid, $2::uuid, 'Gift', 10, $3, '2099-01-01', $4::uuid)",
                             {a1, member.toUtf8(), status, campaignId.toUtf8()})
                        .ok);
    };
    const QString g1 = campaign(garden), g2 = campaign(garden), s1 = campaign(school);
    const QString loose = campaign(QString());
    // The member pays on both garden campaigns and on the school: one contributor each.
    invoice(a.member.id, g1, "paid");
    invoice(a.member.id, g2, "paid");
    invoice(a.member.id, s1, "paid");
    // Neither an unpaid invoice nor one awaiting confirmation makes its member a contributor, so
    // these two add nothing to the garden.
    invoice(a.treasurer.id, g1, "unpaid");
    invoice(a.secretary.id, g2, "pending_confirmation");
    // Paid, but on the campaign without a project, so it counts nowhere. The next payment is what
    // makes the administrator a contributor to the school.
    invoice(a.admin.id, loose, "paid");
    invoice(a.admin.id, s1, "paid");

    // Turns the answer into a map from project to count. The status is not checked, so an empty
    // map stands for any answer without rows.
    auto counts = [&](const QByteArray &token, const QJsonArray &ids) {
        const HttpResult r = api("POST", "/rest/v1/rpc/project_contributor_counts",
                                 toJson(QJsonObject{{"p_project_ids", ids}}), token);
        QMap<QString, int> out;
        for (const QJsonValue &v : r.array())
            out.insert(v["project_id"].toString(), v["contributors_count"].toInt());
        return out;
    };
    const QJsonArray ids{garden, school, quiet};
    // The garden has one payer although that member paid twice; the school has the member and the
    // administrator; the quiet project has nobody.
    const QMap<QString, int> expected{{garden, 1}, {school, 2}, {quiet, 0}};
    // A plain member sees every payer, though they read only their own invoices.
    EXPECT_EQ(counts(a.member.token, ids), expected);
    // Outsiders get no entries at all, not zeros, so the answer does not tell them that the
    // projects exist.
    EXPECT_TRUE(counts(b.admin.token, ids).isEmpty());
    EXPECT_TRUE(counts({}, ids).isEmpty());
    // The same id 1001 times: the length of the list is what gets it refused, even though it names
    // a single project.
    QJsonArray tooMany;
    for (int i = 0; i < 1001; ++i)
        tooMany.append(garden);
    EXPECT_GE(api("POST", "/rest/v1/rpc/project_contributor_counts",
                  toJson(QJsonObject{{"p_project_ids", tooMany}}), a.member.token)
                  .status,
              400);
}

TEST(ProjectsStorage, PicturesAreWrittenByManagersUnderTheirFoldersAndListedWithin) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString a1 = a.associationId;
    // The extensions differ on purpose: tiff is accepted in the gallery, while gif, tried below,
    // is refused for a cover.
    const QString cover = picturePath(a1, "cover", "png");
    const QString picture = picturePath(a1, "gallery", "tiff");
    // The secretary becomes the owner of the cover, which decides who can delete it at the end.
    // The body is the text png, not a real picture, and the public download is compared with it.
    ASSERT_EQ(storage::uploadAs(a.secretary.token, "projects", cover, "png").status, 200);
    ASSERT_EQ(storage::uploadAs(a.admin.token, "projects", picture, "tif").status, 200);
    struct Case {
        const char *what;
        QByteArray token;
        QString path;
        QByteArray bytes;
    };
    // Paths are fresh except in the repeated one, so a clash of names cannot hide the real reason.
    // The cases cover role, association, overwriting, file type, folder, file name and size;
    // 5242881 is 5 * 1024 * 1024 + 1.
    const Case refused[] = {
        {"a plain member", a.member.token, picturePath(a1, "cover"), "x"},
        {"the treasurer", a.treasurer.token, picturePath(a1, "cover"), "x"},
        {"anonymous", {}, picturePath(a1, "cover"), "x"},
        {"another association's administrator", b.admin.token, picturePath(a1, "cover"), "x"},
        {"the same path again", a.admin.token, cover, "x"},
        {"a gallery type as cover", a.admin.token, picturePath(a1, "cover", "gif"), "x"},
        {"no picture type", a.admin.token, picturePath(a1, "gallery", "exe"), "x"},
        {"another folder", a.admin.token, "projects/" + a1 + "/other/1.jpg", "x"},
        {"a deeper folder", a.admin.token, "projects/" + a1 + "/cover/x/1.jpg", "x"},
        {"a gallery name without position", a.admin.token, "projects/" + a1 + "/gallery/1.jpg",
         "x"},
        {"one byte above 5 MiB", a.admin.token, picturePath(a1, "cover"), QByteArray(5242881, 'x')},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(storage::uploadAs(c.token, "projects", c.path, c.bytes).status, 200);
    }
    // Exactly 5 * 1024 * 1024 bytes are accepted, so together with the refused case above this
    // fixes the limit to the byte.
    EXPECT_EQ(storage::uploadAs(a.admin.token, "projects", picturePath(a1, "cover"),
                                QByteArray(5242880, 'x'))
                  .status,
              200);
    // The bucket is public: the address serves anyone.
    EXPECT_EQ(http("GET", "/storage/v1/object/public/projects/" + storage::encoded(cover)).body,
              "png");
    // Listing goes by the caller's rights even though the bucket is public: knowing an address is
    // enough to fetch a picture, but not to find out which ones exist.
    auto listed = [&](const QByteArray &token) {
        return api("POST", "/storage/v1/object/list/projects",
                   toJson(QJsonObject{{"prefix", "projects/" + a1 + "/cover"}}), token)
            .array()
            .size();
    };
    EXPECT_GE(listed(a.member.token), 1);
    EXPECT_EQ(listed(b.admin.token), 0);
    EXPECT_EQ(listed({}), 0);
    // Only the uploader removes a picture.
    const QByteArray body = toJson(QJsonObject{{"prefixes", QJsonArray{cover}}});
    // The administrator may upload to this folder but did not upload this cover, so the role gives
    // no right to remove it. The answers are ignored; the download afterwards tells whether the
    // picture survived.
    for (const QByteArray &token : {a.admin.token, a.member.token, b.admin.token})
        api("DELETE", "/storage/v1/object/projects", body, token);
    EXPECT_EQ(storage::downloadAs(a.member.token, "projects", cover).status, 200);
    // The same request body now comes from the uploader, so the caller is the one difference.
    api("DELETE", "/storage/v1/object/projects", body, a.secretary.token);
    EXPECT_NE(storage::downloadAs(a.member.token, "projects", cover).status, 200);
}

TEST(ProjectsRights, APausedAssociationWritesNothing) {
    const TestTenant a = createTenant();
    // The project has to exist before the pause, since none can be created afterwards.
    const QString id = seedProject(a);
    ASSERT_TRUE(adminSql("update public.associations set is_paused = true where id = $1",
                         {a.associationId.toUtf8()})
                    .ok);
    EXPECT_GE(post("projects", a.admin.token, projectRow(a.associationId, a.admin.id)).status, 400);
    EXPECT_GE(post("project_likes", a.member.token, {{"project_id", id}, {"user_id", a.member.id}})
                  .status,
              400);
    EXPECT_GE(post("project_comments", a.member.token,
                   {{"project_id", id}, {"user_id", a.member.id}, {"comment", "x"}})
                  .status,
              400);
    // The creator could normally make this edit. The stored name is compared because an update
    // that reaches no row may still report success.
    patch(a.admin.token, id, {{"project_name", "Paused edit"}});
    EXPECT_EQ(column(id, "project_name"), "Community garden");
    EXPECT_NE(
        storage::uploadAs(a.admin.token, "projects", picturePath(a.associationId, "cover"), "x")
            .status,
        200);
    // The pause stops writing, not reading.
    EXPECT_EQ(visible("projects?select=id&id=eq." + id, a.member.token), 1);
}

TEST(ProjectsRealtime, ChangesReachTheAssociationsSubscribersOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Token and association are separate arguments so that an outsider can join under the other
    // association's topic. The subscription asks for every change of the table without a row
    // filter, so a filter cannot be what keeps rows from the outsider.
    auto joinFrame = [&](const QByteArray &token, const QString &association) {
        return QJsonObject{
            {"topic", "realtime:public:projects:association_id=eq." + association},
            {"event", "phx_join"},
            {"payload",
             QJsonObject{
                 {"config",
                  QJsonObject{{"broadcast", QJsonObject{{"self", false}, {"ack", false}}},
                              {"presence", QJsonObject{{"key", ""}}},
                              {"postgres_changes",
                               QJsonArray{QJsonObject{
                                   {"event", "*"}, {"schema", "public"}, {"table", "projects"}}}},
                              {"private", false}}},
                 {"access_token", QString::fromUtf8(token)}}},
            {"ref", "1"}};
    };
    TestSocket member, outsider;
    QString error;
    // Both sockets have to be subscribed before the project is created, or its change could be
    // missed. The outsider's join succeeds as well; what is tested is the rows delivered
    // afterwards.
    ASSERT_GE(joinAndSettle(member, joinFrame(a.member.token, a.associationId), &error), 0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(outsider, joinFrame(b.member.token, a.associationId), &error), 0)
        << error.toStdString();
    const QString id = seedProject(a);
    QJsonObject record;
    // Other changes of the table may arrive first, so up to 50 are looked through until the new
    // project's id turns up. An empty result means that nothing more came, and ends the search.
    for (int i = 0; i < 50 && record.isEmpty(); ++i) {
        const QJsonObject change = member.waitFor("postgres_changes");
        if (change.isEmpty())
            break;
        const QJsonObject data = change.value("payload").toObject().value("data").toObject();
        if (data.value("type").toString() != QLatin1String("DELETE") &&
            data.value("record").toObject().value("id").toString() == id)
            record = data.value("record").toObject();
    }
    // If the change never arrived, the record is still empty and this comparison fails.
    EXPECT_EQ(record.value("association_id").toString(), a.associationId);
    // Reads the outsider's frames until none is left, with a longer wait for the first. Deletions
    // are let through because Realtime does not apply row level security to them; any other frame,
    // even one without a type, is a failure.
    for (QJsonObject got = outsider.next(400); !got.isEmpty(); got = outsider.next(100)) {
        const QJsonObject data = got.value("payload").toObject().value("data").toObject();
        EXPECT_TRUE(data.value("type").toString() == "DELETE") << toJson(got).toStdString();
    }
}
