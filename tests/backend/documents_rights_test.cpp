// The documents library's rights: rows read by users of the association and staff, written by
// its managers only under its own folder, edited and deleted by the uploader alone, counted by
// anyone of the association; files in a private bucket reached only by the same people; live
// changes only to the association's own subscribers.
#include "realtime_fixture.h"
#include "storage_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Rows and file paths are built for freshly created associations and sent with the tokens of
// different callers, over REST, storage and a realtime socket. The helpers build on one another:
// stampedPath names a file, publicUrl wraps that path and documentRow stores the URL, so a test
// can alter one field of an otherwise acceptable row. A write that matches no permitted row may
// still answer with success, so many checks read the stored state afterwards, through admin SQL or
// through a caller who may read. Subscribers have to join before the row they wait for is
// inserted.
QString publicUrl(const QString &path) {
    return backend().url + "/storage/v1/object/public/documents/" + storage::encoded(path);
}

// Gives the path shape that managers may write: the documents folder, the association's id, then a
// numeric stamp and a hyphen before the name. The stamp is the time in milliseconds times 100 plus
// a counter that runs on through the whole process, so calls within one millisecond differ: at
// 5000 ms the first two calls give 500001 and 500002.
QString stampedPath(const QString &associationId, const QString &name) {
    static int n = 0;
    return QStringLiteral("documents/%1/%2-%3")
        .arg(associationId)
        .arg(QDateTime::currentMSecsSinceEpoch() * 100 + (++n))
        .arg(name);
}

// A complete row that the insert accepts when a manager of the association sends it in their own
// name. The path decides only file_url, so passing another association's path moves the URL there
// while association_id stays put. No file needs to be stored under the path for the row to be
// accepted.
QJsonObject documentRow(const QString &associationId, const QString &uploader,
                        const QString &path) {
    return QJsonObject{{"association_id", associationId},
                       {"uploaded_by", uploader},
                       {"document_type", "meeting_minutes"},
                       {"title", "Minutes"},
                       {"description", QJsonValue::Null},
                       {"file_name", "minutes.pdf"},
                       {"file_size", 1234},
                       {"file_url", publicUrl(path)},
                       {"file_extension", "pdf"},
                       {"mime_type", "application/pdf"},
                       {"downloads_count", 0},
                       {"is_active", true}};
}

// The Prefer header asks for the stored row in the answer; seedRow takes the new id from it.
HttpResult insert(const QByteArray &token, const QJsonObject &row) {
    return api("POST", "/rest/v1/documents", toJson(row), token,
               {{"Prefer", "return=representation"}});
}

// A row of `t` uploaded by its administrator; returns its id.
QString seedRow(const TestTenant &t, const QString &type = QStringLiteral("meeting_minutes")) {
    QJsonObject row = documentRow(t.associationId, t.admin.id,
                                  stampedPath(t.associationId, QStringLiteral("minutes.pdf")));
    row.insert("document_type", type);
    const HttpResult r = insert(t.admin.token, row);
    // An ASSERT cannot stand in a function that returns a value, so a failed insert is recorded
    // here and the test goes on with whatever id it gets.
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.array().at(0).toObject().value("id").toString();
}

// Asks with the caller's own token, so the result is what that caller may see of the row: 1 or 0.
int countRows(const QByteArray &token, const QString &id) {
    return int(api("GET", "/rest/v1/documents?select=id&id=eq." + id, {}, token).array().size());
}

HttpResult patch(const QByteArray &token, const QString &id, const QJsonObject &changes) {
    return api("PATCH", "/rest/v1/documents?id=eq." + id, toJson(changes), token,
               {{"Prefer", "return=representation"}});
}

// Reads the stored value whatever the callers' rights are. The cast lets numbers compare as text,
// as in "3" for a count, and the column name is joined in because it cannot be a parameter.
QString column(const QString &id, const char *name) {
    return adminSql(QByteArray("select ") + name + "::text from public.documents where id = $1",
                    {id.toUtf8()})
        .value();
}

} // namespace

TEST(DocumentsRights, OnlyTheAssociationsManagersInsertTheirOwnRows) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString a1 = a.associationId;
    // Each manager role inserts one row in its own name; these are the three rows counted at the
    // end of the test.
    for (const TestMember *m : {&a.admin, &a.secretary, &a.treasurer}) {
        const HttpResult r = insert(m->token, documentRow(a1, m->id, stampedPath(a1, "x.pdf")));
        EXPECT_EQ(r.status, 201) << r.body.toStdString();
    }
    struct Case {
        const char *what;
        QByteArray token;
        QJsonObject row;
    };
    // The secretary is a manager too, so the only thing wrong with this row is that the admin's
    // token sends it.
    QJsonObject spoofed = documentRow(a1, a.secretary.id, stampedPath(a1, "x.pdf"));
    QJsonObject foreignFolder = documentRow(a1, a.admin.id, stampedPath(b.associationId, "x.pdf"));
    // The file name still has its stamp; the extra folder is what breaks the rule.
    QJsonObject nested = documentRow(a1, a.admin.id, "documents/" + a1 + "/x/1-x.pdf");
    QJsonObject badType = documentRow(a1, a.admin.id, stampedPath(a1, "x.exe"));
    // The path and the extension field agree on exe, so the refusal is not due to a mismatch
    // between the two.
    badType.insert("file_extension", "exe");
    QJsonObject tooBig = documentRow(a1, a.admin.id, stampedPath(a1, "x.pdf"));
    // 50 * 1024 * 1024 is 52428800, so this is a single byte too many.
    tooBig.insert("file_size", 52428801.0);
    QJsonObject fractional = documentRow(a1, a.admin.id, stampedPath(a1, "x.pdf"));
    fractional.insert("file_size", 12.5);
    QJsonObject counted = documentRow(a1, a.admin.id, stampedPath(a1, "x.pdf"));
    // A new row has to start at 0; the count then moves through patches.
    counted.insert("downloads_count", 40);
    QJsonObject nul = documentRow(a1, a.admin.id, stampedPath(a1, "x.pdf"));
    // PostgreSQL text cannot hold a zero character, so a title with one in the middle has to end
    // in an error answer and not in a shortened title.
    nul.insert("title", QStringLiteral("a") + QChar(0) + "b");
    const Case refused[] = {
        {"a plain member", a.member.token, documentRow(a1, a.member.id, stampedPath(a1, "x.pdf"))},
        {"anonymous", {}, documentRow(a1, a.admin.id, stampedPath(a1, "x.pdf"))},
        {"another association's administrator", b.admin.token,
         documentRow(a1, b.admin.id, stampedPath(a1, "x.pdf"))},
        {"someone else as uploader", a.admin.token, spoofed},
        {"a file of another association", a.admin.token, foreignFolder},
        {"a deeper folder", a.admin.token, nested},
        {"a refused extension", a.admin.token, badType},
        {"above 50 MiB", a.admin.token, tooBig},
        {"a size that is not whole", a.admin.token, fractional},
        {"a download count of its own", a.admin.token, counted},
        {"a NUL byte", a.admin.token, nul},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        const HttpResult r = insert(c.token, c.row);
        EXPECT_GE(r.status, 400) << r.body.toStdString();
    }
    // Checks the table as well as the answers: a refused insert that had still left its row would
    // raise the count above 3.
    EXPECT_EQ(
        adminSql("select count(*) from public.documents where association_id = $1", {a1.toUtf8()})
            .value()
            .toInt(),
        3);
}

TEST(DocumentsRights, RowsAreReadByTheAssociationAndStaffOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const QString id = seedRow(a);
    for (const TestMember *m : {&a.admin, &a.member, &a.treasurer, &staff})
        EXPECT_EQ(countRows(m->token, id), 1) << m->email.toStdString();
    // The empty token stands for the anonymous caller, who is held to the same result as the other
    // association's users.
    for (const QByteArray &token : {b.admin.token, b.member.token, QByteArray()})
        EXPECT_EQ(countRows(token, id), 0);
    // The embedded uploader comes with the row.
    const QJsonArray rows =
        api("GET",
            "/rest/v1/documents?select=id,users!uploaded_by(first_name,last_name)&id=eq." + id, {},
            a.member.token)
            .array();
    ASSERT_EQ(rows.size(), 1);
    // The part after the exclamation mark picks the relation by its column. An embedded row the
    // caller may not read would come back as null, so an object shows that a plain member can see
    // who uploaded the document.
    EXPECT_TRUE(rows.at(0).toObject().value("users").isObject());
}

TEST(DocumentsRights, OnlyTheUploaderEditsOrDeletes) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString id = seedRow(a);
    // Another manager, a member and an outsider change nothing.
    for (const QByteArray &token : {a.secretary.token, a.member.token, b.admin.token}) {
        // Both results are dropped; the title and the row count below tell whether either write
        // took effect.
        patch(token, id, {{"title", "Taken over"}});
        api("DELETE", "/rest/v1/documents?id=eq." + id, {}, token);
    }
    EXPECT_EQ(column(id, "title"), "Minutes");
    EXPECT_EQ(countRows(a.admin.token, id), 1);
    // Columns nobody may change, whoever asks.
    const QJsonObject fixed[] = {{{"association_id", b.associationId}},
                                 {{"uploaded_by", a.secretary.id}},
                                 {{"is_active", false}},
                                 {{"created_at", "2020-01-01T00:00:00Z"}},
                                 {{"file_url", publicUrl(stampedPath(b.associationId, "y.pdf"))}}};
    // The uploader sends these, the one person who may edit the row, so a refusal is down to the
    // column and not to the caller. The last change keeps a well-formed URL and only moves it into
    // another association's folder.
    for (const QJsonObject &change : fixed) {
        EXPECT_GE(patch(a.admin.token, id, change).status, 400) << toJson(change).toStdString();
    }
    // The same caller and the same row as in the refusals above, now with a column that may
    // change.
    const HttpResult edited = patch(a.admin.token, id, {{"title", "Approved minutes"}});
    EXPECT_EQ(edited.status, 200) << edited.body.toStdString();
    EXPECT_EQ(column(id, "title"), "Approved minutes");
    EXPECT_EQ(column(id, "downloads_count"), "0"); // an edit is no download
    EXPECT_EQ(api("DELETE", "/rest/v1/documents?id=eq." + id, {}, a.admin.token).status, 204);
    // A delete that matches nothing can also answer 204, so the row's absence is checked on its
    // own.
    EXPECT_EQ(countRows(a.admin.token, id), 0);
}

TEST(DocumentsRights, EveryWriteOfTheCountIsOneDownload) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString id = seedRow(a);
    // A member raises it; whatever value is sent, it becomes the old one plus one.
    EXPECT_EQ(patch(a.member.token, id, {{"downloads_count", 1}}).status, 200);
    // The three patches take the count from 0 to 1, 2 and 3, although the values sent are 1, 1000
    // and 0: a caller can neither jump ahead nor reset it.
    EXPECT_EQ(patch(a.member.token, id, {{"downloads_count", 1000}}).status, 200);
    EXPECT_EQ(patch(a.member.token, id, {{"downloads_count", 0}}).status, 200);
    EXPECT_EQ(column(id, "downloads_count"), "3");
    // Nothing else rides along with a member's count.
    EXPECT_GE(patch(a.member.token, id, {{"downloads_count", 4}, {"title", "x"}}).status, 400);
    // An outsider counts nothing.
    patch(b.member.token, id, {{"downloads_count", 4}});
    // Still 3, so the refused patch with a title did not count its download either.
    EXPECT_EQ(column(id, "downloads_count"), "3");

    // Ten downloads at once all count.
    QNetworkAccessManager network;
    QList<QNetworkReply *> replies;
    // All requests are sent before any reply is awaited, so that they can overlap. Each sends 4,
    // as a client that had read 3 would; storing the value as sent would end at 4, and updates
    // that overwrote one another would end below 13.
    for (int i = 0; i < 10; ++i) {
        QNetworkRequest request(QUrl(backend().url + "/rest/v1/documents?id=eq." + id));
        request.setRawHeader("apikey", backend().anonKey);
        request.setRawHeader("Authorization", "Bearer " + a.member.token);
        request.setRawHeader("Content-Type", "application/json");
        replies << network.sendCustomRequest(request, "PATCH", R"({"downloads_count":4})");
    }
    for (QNetworkReply *reply : replies) {
        // Stops waiting after 200 rounds. An unfinished reply has no status and reads as 0, so a
        // stuck request fails the check below and does not hang the run.
        for (int i = 0; i < 200 && !reply->isFinished(); ++i)
            pump(25);
        // No Prefer header is sent here, so success is 204 without a body, where the patch helper
        // gets 200 and the row.
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        reply->deleteLater();
    }
    // The 3 from before plus one for each of the ten requests.
    EXPECT_EQ(column(id, "downloads_count"), "13");
}

TEST(DocumentsRights, APausedAssociationWritesNothing) {
    const TestTenant a = createTenant();
    // Has to be inserted before the pause, because an insert afterwards is refused.
    const QString id = seedRow(a);
    const QString path = stampedPath(a.associationId, "late.pdf");
    ASSERT_TRUE(adminSql("update public.associations set is_paused = true where id = $1",
                         {a.associationId.toUtf8()})
                    .ok);
    // The insert and the upload are judged by their status; the patches and the delete between
    // them by the row, which must be unchanged and still there.
    EXPECT_GE(insert(a.admin.token, documentRow(a.associationId, a.admin.id, path)).status, 400);
    patch(a.member.token, id, {{"downloads_count", 1}});
    patch(a.admin.token, id, {{"title", "Paused edit"}});
    api("DELETE", "/rest/v1/documents?id=eq." + id, {}, a.admin.token);
    EXPECT_NE(storage::uploadAs(a.admin.token, "documents", path, "%PDF").status, 200);
    EXPECT_EQ(column(id, "downloads_count"), "0");
    EXPECT_EQ(column(id, "title"), "Minutes");
    // Reads go on.
    EXPECT_EQ(countRows(a.member.token, id), 1);
}

TEST(DocumentsStorage, FilesAreWrittenByManagersUnderTheirOwnFolderOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString a1 = a.associationId;
    const QString path = stampedPath(a1, "plan.pdf");
    // The later cases need this file: one uploads to the same path again, and the download after
    // the loop reads it back.
    ASSERT_EQ(storage::uploadAs(a.secretary.token, "documents", path, "%PDF-1.4").status, 200);
    struct Case {
        const char *what;
        QByteArray token;
        QString path;
        QByteArray bytes;
    };
    // Most of these go out with the admin's token, which may write here, so the path or the size
    // is what gets them refused. The stamped folder layout is broken in three ways: no documents
    // folder, one folder too many, no number before the name.
    const Case refused[] = {
        {"a plain member", a.member.token, stampedPath(a1, "m.pdf"), "x"},
        {"anonymous", {}, stampedPath(a1, "n.pdf"), "x"},
        {"another association's administrator", b.admin.token, stampedPath(a1, "o.pdf"), "x"},
        {"the same path again", a.admin.token, path, "x"},
        {"a refused extension", a.admin.token, stampedPath(a1, "p.exe"), "x"},
        {"outside the documents folder", a.admin.token, a1 + "/1-q.pdf", "x"},
        {"a deeper folder", a.admin.token, "documents/" + a1 + "/sub/1-r.pdf", "x"},
        {"a name without its stamp", a.admin.token, "documents/" + a1 + "/s.pdf", "x"},
        {"one byte above 50 MiB", a.admin.token, stampedPath(a1, "t.pdf"),
         QByteArray(52428801, 'x')},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        const HttpResult r = storage::uploadAs(c.token, "documents", c.path, c.bytes);
        // Any status but 200 will do, since the refusals have different grounds: rights, path,
        // size or a file already in place.
        EXPECT_NE(r.status, 200);
    }
    // The secretary's bytes are unchanged, so the second upload to this path did not replace them.
    EXPECT_EQ(storage::downloadAs(a.member.token, "documents", path).body, "%PDF-1.4");
    // Exactly 50 MiB is accepted.
    const QString full = stampedPath(a1, "full.pdf");
    // 52428800 bytes is the limit itself; with the refused case of one byte more, this fixes the
    // boundary on both sides.
    EXPECT_EQ(storage::uploadAs(a.admin.token, "documents", full, QByteArray(52428800, 'x')).status,
              200);
}

TEST(DocumentsStorage, FilesAreReadSignedAndRemovedWithinTheAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const QString path = stampedPath(a.associationId, "budget.pdf");
    ASSERT_EQ(storage::uploadAs(a.admin.token, "documents", path, "%PDF budget").status, 200);
    const QString target = "/storage/v1/object/sign/documents/" + storage::encoded(path);
    const QByteArray expires = toJson(QJsonObject{{"expiresIn", 60}});

    // The bucket is private: its public address serves nobody.
    EXPECT_NE(http("GET", "/storage/v1/object/public/documents/" + storage::encoded(path)).status,
              200);
    // The other association neither reads, signs, lists nor removes it.
    for (const QByteArray &token : {b.admin.token, b.member.token, QByteArray()}) {
        // The empty token in this loop is the anonymous caller. Reading and signing have to fail
        // by status, whereas the listing is judged by its content.
        EXPECT_NE(storage::downloadAs(token, "documents", path).status, 200);
        EXPECT_NE(api("POST", target, expires, token).status, 200);
        const HttpResult listed =
            api("POST", "/storage/v1/object/list/documents",
                toJson(QJsonObject{{"prefix", "documents/" + a.associationId}}), token);
        EXPECT_TRUE(listed.array().isEmpty()) << listed.body.toStdString();
        // Whether this removed anything shows further down, where the signed address still has to
        // deliver the file.
        api("DELETE", "/storage/v1/object/documents",
            toJson(QJsonObject{{"prefixes", QJsonArray{path}}}), token);
    }
    // A member of the association and staff sign it, and the signed address serves it.
    for (const QByteArray &token : {a.member.token, staff.token}) {
        const HttpResult signedAddress = api("POST", target, expires, token);
        ASSERT_EQ(signedAddress.status, 200) << signedAddress.body.toStdString();
        // The address comes back relative to the storage root, so the prefix is put in front. It
        // is fetched without passing a token: the signature inside it is what grants the read.
        const QString signedPath = signedAddress.object().value("signedURL").toString();
        EXPECT_EQ(http("GET", "/storage/v1" + signedPath).body, "%PDF budget");
    }
    // A missing file signs as not found.
    EXPECT_EQ(api("POST",
                  "/storage/v1/object/sign/documents/" +
                      storage::encoded(stampedPath(a.associationId, "gone.pdf")),
                  expires, a.member.token)
                  .status,
              404);
    // Only the uploader removes it.
    for (const QByteArray &token : {a.secretary.token, a.member.token})
        api("DELETE", "/storage/v1/object/documents",
            toJson(QJsonObject{{"prefixes", QJsonArray{path}}}), token);
    // The secretary may upload files to this folder, yet cannot remove one that somebody else
    // uploaded.
    EXPECT_EQ(storage::downloadAs(a.member.token, "documents", path).status, 200);
    api("DELETE", "/storage/v1/object/documents",
        toJson(QJsonObject{{"prefixes", QJsonArray{path}}}), a.admin.token);
    // The same reader got 200 just before, so the difference comes from the uploader's delete.
    EXPECT_NE(storage::downloadAs(a.member.token, "documents", path).status, 200);
}

TEST(DocumentsRealtime, ChangesReachTheAssociationsSubscribersOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Builds the message that joins a channel. The association appears only in the topic, while
    // the subscription asks for every event on the whole documents table without a filter, so what
    // a socket receives depends on the rights of its token.
    auto joinFrame = [&](const QByteArray &token, const QString &association) {
        QJsonObject payload{
            {"config",
             QJsonObject{{"broadcast", QJsonObject{{"self", false}, {"ack", false}}},
                         {"presence", QJsonObject{{"key", ""}}},
                         {"postgres_changes",
                          QJsonArray{QJsonObject{
                              {"event", "*"}, {"schema", "public"}, {"table", "documents"}}}},
                         {"private", false}}}};
        // For an empty token the field is left out and not sent as an empty text.
        if (!token.isEmpty())
            payload.insert("access_token", QString::fromUtf8(token));
        return QJsonObject{{"topic", "realtime:public:documents:association_id=eq." + association},
                           {"event", "phx_join"},
                           {"payload", payload},
                           {"ref", "1"}};
    };
    TestSocket member, outsider, staffSocket;
    const TestMember staff = createStaff();
    QString error;
    // All joins have to be settled before the row is inserted, because a subscription delivers the
    // changes that happen after it starts. A negative result means the join failed.
    ASSERT_GE(joinAndSettle(member, joinFrame(a.member.token, a.associationId), &error), 0)
        << error.toStdString();
    // The outsider names the other association's channel: the name is no filter.
    ASSERT_GE(joinAndSettle(outsider, joinFrame(b.member.token, a.associationId), &error), 0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(staffSocket, joinFrame(staff.token, a.associationId), &error), 0)
        << error.toStdString();
    // A type other than seedRow's default, so the check on document_type shows that this row's own
    // values arrived.
    const QString id = seedRow(a, QStringLiteral("bylaws"));
    QJsonObject record;
    // Changes to other rows may come first, so up to 50 messages are searched for the new id. An
    // empty message means that nothing more came, and the search ends.
    for (int i = 0; i < 50 && record.isEmpty(); ++i) {
        const QJsonObject change = member.waitFor("postgres_changes");
        if (change.isEmpty())
            break;
        const QJsonObject data = change.value("payload").toObject().value("data").toObject();
        if (data.value("type").toString() != QLatin1String("DELETE") &&
            data.value("record").toObject().value("id").toString() == id)
            record = data.value("record").toObject();
    }
    // If the change never arrived, the record is still empty and the comparison fails here.
    EXPECT_EQ(record.value("id").toString(), id);
    EXPECT_EQ(record.value("document_type").toString(), "bylaws");
    // Reads all that reached the outsider, waiting longer for the first message than for those
    // after it. Deletes are let through because a removed row can no longer be checked against the
    // reader's rights, so Realtime may send them to subscribers of the table whatever association
    // they belong to; an insert or update here fails the test.
    for (QJsonObject got = outsider.next(400); !got.isEmpty(); got = outsider.next(100)) {
        const QJsonObject data = got.value("payload").toObject().value("data").toObject();
        EXPECT_TRUE(data.value("type").toString() == "DELETE") << toJson(got).toStdString();
    }
}
