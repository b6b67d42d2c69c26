/*
 * Builds the policies, buckets, users and requests that the storage tests start from. makeWorld
 * installs the row policies through admin SQL, then creates two buckets over the API and two users
 * with one folder row each. The policies tie these together: a user's token reaches a key when the
 * bucket id starts with "sttest-" and the key's first segment is a folder listed for that user.
 * The request helpers only build targets and headers and leave the judgement of the reply to the
 * test. Policies and tables stay in the database between runs, which is why buckets, users and
 * folders get fresh names.
 */
#include "backend/storage_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tokens.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelmar::test::storage {

namespace {

// The lock belongs to the transaction, so a process that waited for it goes on after the commit
// and finds the policies there. The check for storage_test_read stands for all four permissive
// policies: a policy added to that block, or an edited one, does not reach a database that already
// has the first. The images policy is restrictive, so it narrows what the insert policy allows
// instead of adding to it. The commit trigger is deferred, so it raises its error only after the
// statements of the transaction have succeeded.
void ensurePolicies() {
    // Spares later calls in this process the round trip; other processes are held off by the lock
    // and the existence checks in the SQL.
    static bool done = false;
    if (done)
        return;
    // Several test processes start at once: the advisory lock makes the set-up run once.
    const auto r = adminSql(R"sql(
begin;
select pg_advisory_xact_lock(80404);
create schema if not exists storage_test;
create table if not exists storage_test.folders (
  user_id uuid not null, folder text not null, primary key (user_id, folder));
grant usage on schema storage_test to anon, authenticated;
grant select on storage_test.folders to anon, authenticated;
do $$
begin
  if not exists (select 1 from pg_policies where schemaname = 'storage'
                 and tablename = 'objects' and policyname = 'storage_test_read') then
    create policy storage_test_read on storage.objects for select to authenticated
      using (bucket_id like 'sttest-%' and (storage.foldername(name))[1] in
             (select folder from storage_test.folders where user_id = auth.uid()));
    create policy storage_test_insert on storage.objects for insert to authenticated
      with check (bucket_id like 'sttest-%' and (storage.foldername(name))[1] in
                  (select folder from storage_test.folders where user_id = auth.uid()));
    create policy storage_test_update on storage.objects for update to authenticated
      using (bucket_id like 'sttest-%' and (storage.foldername(name))[1] in
             (select folder from storage_test.folders where user_id = auth.uid()))
      with check (bucket_id like 'sttest-%' and (storage.foldername(name))[1] in
                  (select folder from storage_test.folders where user_id = auth.uid()));
    create policy storage_test_delete on storage.objects for delete to authenticated
      using (bucket_id like 'sttest-%' and (storage.foldername(name))[1] in
             (select folder from storage_test.folders where user_id = auth.uid()));
  end if;
  -- Buckets "sttest-img-..." take only .png files, and never one named "blocked.png".
  if not exists (select 1 from pg_policies where schemaname = 'storage'
                 and tablename = 'objects' and policyname = 'storage_test_images_only') then
    create policy storage_test_images_only on storage.objects as restrictive for insert
      to authenticated
      with check (bucket_id not like 'sttest-img-%' or
                  (storage.extension(name) = 'png' and storage.filename(name) <> 'blocked.png'));
  end if;
  -- Objects whose name holds "fail-at-commit" make their transaction fail at commit time.
  if not exists (select 1 from pg_trigger where tgname = 'storage_test_fail_at_commit') then
    create function storage_test.fail_at_commit() returns trigger language plpgsql as $f$
    begin
      if new.name like '%fail-at-commit%' and new.metadata->>'size' = '13' then
        raise exception 'refused at commit';
      end if;
      return null;
    end
    $f$;
    create constraint trigger storage_test_fail_at_commit after insert or update
      on storage.objects deferrable initially deferred
      for each row execute function storage_test.fail_at_commit();
  end if;
end
$$;
commit;
)sql");
    // ASSERT leaves this function before the flag is set, so after a failure the next makeWorld
    // tries the set-up again.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    done = true;
}

// The token is minted for the same id that goes into the folder row; the policies compare
// auth.uid() with that row, so a mismatch would shut the user out of the folder. The folder must
// stay a single segment, since the policies look at the first segment only.
StorageUser makeUser() {
    StorageUser u;
    u.id = newUuid();
    u.token = mintUserToken(u.id, uniqueEmail(QStringLiteral("storage")));
    u.folder = unique(QStringLiteral("assoc-"));
    // Written as admin because the set-up grants the API roles no more than select on this table.
    const auto r = adminSql("insert into storage_test.folders (user_id, folder) values ($1, $2)",
                            {u.id.toUtf8(), u.folder.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return u;
}

} // namespace

// Both prefixes start with "sttest-", which the policies require, and neither with "sttest-img-",
// so these buckets take any file name.
QString createBucket(bool isPublic, const QJsonObject &extra) {
    return createBucketNamed(
        isPublic ? QStringLiteral("sttest-pub-") : QStringLiteral("sttest-priv-"), isPublic, extra);
}

QString createBucketNamed(const QString &prefix, bool isPublic, const QJsonObject &extra) {
    const QString id = unique(prefix);
    QJsonObject body = extra;
    // These go in after the caller's extras, so an "id", "name" or "public" in `extra` is
    // overwritten.
    body.insert("id", id);
    body.insert("name", id);
    body.insert("public", isPublic);
    const HttpResult r = service("POST", "/storage/v1/bucket", toJson(body));
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return id;
}

StorageWorld makeWorld() {
    // Has to come first: makeUser inserts into a table that this call creates.
    ensurePolicies();
    StorageWorld w;
    w.privateBucket = createBucket(false);
    w.publicBucket = createBucket(true);
    w.a = makeUser();
    w.b = makeUser();
    return w;
}

QString encoded(const QString &key) {
    QStringList parts;
    // Encoding segment by segment keeps the slashes as separators: "x/avatar 1.jpg" becomes
    // "x/avatar%201.jpg". Empty segments survive the split and the join, so a doubled slash stays
    // doubled.
    for (const QString &s : key.split('/'))
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(s)));
    return parts.join('/');
}

HttpResult uploadAs(const QByteArray &token, const QString &bucket, const QString &key,
                    const QByteArray &bytes, const Headers &headers, const QByteArray &method) {
    Headers h = headers;
    bool typed = false;
    // Header names are compared without regard to case. An empty value still counts as a type
    // given, so the default is not added to it.
    for (const auto &p : h)
        typed = typed || p.first.compare("content-type", Qt::CaseInsensitive) == 0;
    if (!typed)
        h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    return api(method, "/storage/v1/object/" + bucket + "/" + encoded(key), bytes, token, h);
}

HttpResult downloadAs(const QByteArray &token, const QString &bucket, const QString &key,
                      const Headers &headers) {
    return api("GET", "/storage/v1/object/authenticated/" + bucket + "/" + encoded(key), {}, token,
               headers);
}

HttpResult rawRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                      const Headers &headers) {
    // Host, Connection and Content-Length are written here, the length even for an empty body; a
    // caller who passes one of them in `headers` sends it twice.
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\n" + hostHeader() +
                     "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    return rawHttp(out + "\r\n" + body);
}

QJsonDocument golden(const QString &name) {
    // The fixtures folder from the environment, else next to this source file.
    QString dir = qEnvironmentVariable("KELMAR_TEST_FIXTURES");
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../fixtures";
    QFile f(dir + "/storage/" + name);
    // A missing file fails the test but does not stop it: the caller then gets a null document.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "missing fixture " << name.toStdString();
    return QJsonDocument::fromJson(f.readAll());
}

// The id is the whole file name, with no bucket or key in the path, so a test needs only the "Id"
// of an upload reply to find the bytes.
QString objectFilePath(const QString &id) {
    return backend().dataDir + "/storage/" + id;
}

} // namespace kelmar::test::storage
