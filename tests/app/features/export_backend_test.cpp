// The data export end to end on the local backend: who may export, what the archive holds for a
// fresh association (tables of later features as empty lists), the suggested name at a fixed
// time, the save dialog's path, the cancel, and the opening of the saved file.
#include "app/core/shell_session_fixture.h"

#include "core/platform/manual_clock.h"
#include "core/platform/recording_file_opener.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/services/csv.h"
#include "features/associations/services/association_data_export_service.h"
#include "features/associations/services/export_archive_writer.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::test;

namespace {

// Swaps the file dialogs, the file opener and the clock for test doubles and puts the previous
// ones back when it goes out of scope. The tests declare it first, so it is destroyed last, after
// the sessions and services that may still use the doubles.
struct ExportSeams {
    ExportSeams() {
        auto dialogs = std::make_unique<platform::ScriptedFileDialogs>();
        // The plain pointer has to be taken before the move, which leaves the local unique_ptr
        // empty. The member is named through this-> because the local variable hides it.
        this->dialogs = dialogs.get();
        previousDialogs = platform::replaceFileDialogs(std::move(dialogs));
        auto opener = std::make_unique<platform::RecordingFileOpener>();
        this->opener = opener.get();
        previousOpener = platform::replaceFileOpener(std::move(opener));
        // This moment is 1740820502123 milliseconds after the epoch, the number expected in the
        // suggested file name, and reads 2025-03-01T09:15:02.123Z in the archive's texts.
        auto clock = std::make_unique<platform::ManualClock>(
            QDateTime(QDate(2025, 3, 1), QTime(9, 15, 2, 123), Qt::UTC));
        previousClock = platform::replaceClock(std::move(clock));
    }
    // Each call hands back the double that was installed, and the unused result is destroyed at
    // once. The plain pointers below are therefore valid only while this object lives.
    ~ExportSeams() {
        platform::replaceFileDialogs(std::move(previousDialogs));
        platform::replaceFileOpener(std::move(previousOpener));
        platform::replaceClock(std::move(previousClock));
    }
    platform::ScriptedFileDialogs *dialogs;
    platform::RecordingFileOpener *opener;
    std::unique_ptr<platform::FileDialogs> previousDialogs;
    std::unique_ptr<platform::FileOpener> previousOpener;
    std::unique_ptr<platform::Clock> previousClock;
};

// Turns the outcome into text: the exception's message, or "exported" when nothing was thrown, so
// an unexpected success shows up in the failed comparison. Exceptions of other types pass through
// and fail the test.
std::string exportFailure(ShellSession &session) {
    try {
        AssociationDataExportService service(&session.client());
        await(service.exportAssociationData());
        return "exported";
    } catch (const AssociationDataExportException &e) {
        return e.message().toStdString();
    }
}

// The map sorts by name, so the archive's own sequence goes into the separate order list, which
// must not be null. If the archive can't be opened, the map is empty and order is left as it was.
QMap<QString, QByteArray> readEntries(const QString &path, QStringList *order) {
    QMap<QString, QByteArray> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        entries.insert(zip.getCurrentFileName(), file.readAll());
        *order << zip.getCurrentFileName();
    }
    return entries;
}

TEST(ExportBackend, OnlyTheAdministratorMayExport) {
    ExportSeams seams;
    const TestTenant tenant = createTenant();
    ShellSession anonymous;
    EXPECT_EQ(exportFailure(anonymous), "Please sign in again to export association data.");
    // Each user gets a new session, so no sign-in carries over from the one before.
    for (const TestMember &user : {tenant.treasurer, tenant.member}) {
        ShellSession session;
        session.signIn(user);
        EXPECT_EQ(exportFailure(session),
                  "Only the Association Admin can export association data.");
    }
    // Another role slug that the role routing counts as an administrator is still refused here.
    const TestMember other = addMember(tenant.associationId, "association administrator");
    ShellSession session;
    session.signIn(other);
    EXPECT_EQ(exportFailure(session), "Only the Association Admin can export association data.");
    // The role check has to come before the dialog: none of the four refused attempts may have
    // asked for a place to save.
    EXPECT_TRUE(seams.dialogs->saveRequests.isEmpty());
}

TEST(ExportBackend, AdministratorSavesTheArchiveAndItOpens) {
    ExportSeams seams;
    const TestTenant tenant = createTenant(unique("Export Club"));
    // The phone starts with = and must gain an apostrophe; the first name contains a comma and
    // must be quoted. Both are looked for in the parsed members.csv below.
    setUser(tenant.member.id, "phone = '=cmd|calc', first_name = 'Mia, the'");
    ShellSession session;
    session.signIn(tenant.admin);
    QTemporaryDir dir;
    // The answer has to be queued before the export starts. It has no suffix on purpose: the
    // returned path must be copy.zip.
    seams.dialogs->saveAnswers.enqueue(dir.filePath("copy"));
    AssociationDataExportService service(&session.client());
    const QString path = await(service.exportAssociationData(), 30000);
    EXPECT_EQ(path, dir.filePath("copy.zip"));
    ASSERT_EQ(seams.dialogs->saveRequests.size(), 1);
    const auto &request = seams.dialogs->saveRequests.first();
    EXPECT_EQ(request.title, "Save association data export");
    // The prefix is put in front of the cleaned tenant name first, then the suffix with the
    // clock's milliseconds is added. The tenant name is unique to the run, so the expected text is
    // built here instead of written out.
    EXPECT_EQ(request.suggestedName,
              AssociationDataExportService::safeFileName(tenant.name).prepend("kelmar_") +
                  "_export_1740820502123.zip");
    EXPECT_EQ(seams.opener->opened, QStringList{path});

    QStringList order;
    const auto entries = readEntries(path, &order);
    // A new association has no documents, so nothing follows the four fixed entries.
    EXPECT_EQ(order,
              (QStringList{"README.txt", "association.json", "members.csv", "documents.csv"}));
    EXPECT_TRUE(entries.value("README.txt").contains("Generated: 2025-03-01T09:15:02.123Z"));
    const QJsonObject json = QJsonDocument::fromJson(entries.value("association.json")).object();
    EXPECT_EQ(json.value("generated_at"), "2025-03-01T09:15:02.123Z");
    EXPECT_EQ(json.value("association").toObject().value("id"), tenant.associationId);
    const QJsonObject records = json.value("records").toObject();
    EXPECT_EQ(records.size(), 14);
    EXPECT_EQ(records.value("users").toArray().size(), 4);
    EXPECT_EQ(records.value("documents").toArray(), QJsonArray{});
    const auto csv = Csv::parse(QString::fromUtf8(entries.value("members.csv")));
    // One header row and the four users counted in the JSON above.
    ASSERT_EQ(csv.size(), 5);
    EXPECT_EQ(csv.first().first(), "First name");
    bool guarded = false;
    // The row is searched for because the order of the members is not part of this test. Column 0
    // is the first name and column 3 the phone; value() gives an empty string for a column that a
    // short row lacks.
    for (const QStringList &row : csv)
        guarded = guarded || (row.value(0) == "Mia, the" && row.value(3) == "'=cmd|calc");
    EXPECT_TRUE(guarded);
    EXPECT_EQ(entries.value("documents.csv"), "Title,File name,Type,Size,Created at,File URL");
}

TEST(ExportBackend, HoldsTheAssociationsOwnDocumentsFetchedBySigning) {
    ExportSeams seams;
    const TestTenant tenant = createTenant();
    const TestTenant other = createTenant();
    // Stores the bytes through the storage API as the tenant's own administrator, then adds the
    // table row that points to them. An ASSERT in here leaves only the lambda, not the test, and
    // needs it to return void.
    auto addDocument = [](const TestTenant &t, const QString &name, const QByteArray &bytes) {
        const QString path = "documents/" + t.associationId + "/7-" + name;
        // The word documents appears twice because the first is the bucket and the second the top
        // folder inside it. Only the file name is percent-encoded.
        const QString target = "/storage/v1/object/documents/documents/" + t.associationId + "/7-" +
                               QString::fromLatin1(QUrl::toPercentEncoding(name));
        ASSERT_EQ(api("POST", target, bytes, t.admin.token).status, 200);
        const SqlResult r =
            adminSql("insert into public.documents (association_id, uploaded_by, title, file_name, "
                     "  file_size, file_url) values ($1, $2, 'Minutes', $3, 5, $4)",
                     {t.associationId.toUtf8(), t.admin.id.toUtf8(), name.toUtf8(),
                      (backend().url + "/storage/v1/object/public/documents/" + path).toUtf8()});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    };
    addDocument(tenant, "minutes.pdf", "%PDF ours");
    addDocument(other, "theirs.pdf", "%PDF theirs");
    ShellSession session;
    session.signIn(tenant.admin);
    QTemporaryDir dir;
    seams.dialogs->saveAnswers.enqueue(dir.filePath("copy"));
    AssociationDataExportService service(&session.client());
    const QString path = await(service.exportAssociationData(), 30000);
    QStringList order;
    const auto entries = readEntries(path, &order);
    // The entry takes its name from the row's file_name, not from the stored object, which is
    // called 7-minutes.pdf. Documents come after the fixed entries, hence last().
    EXPECT_EQ(order.last(), "documents/minutes.pdf");
    EXPECT_EQ(entries.value("documents/minutes.pdf"), "%PDF ours");
    // The second tenant's file must be missing from the entries, and its row from the documents
    // table, which is why exactly one row is expected below.
    EXPECT_FALSE(order.contains("documents/theirs.pdf"));
    const QJsonObject json = QJsonDocument::fromJson(entries.value("association.json")).object();
    const QJsonArray rows = json.value("records").toObject().value("documents").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value("association_id").toString(), tenant.associationId);
}

TEST(ExportBackend, CancellingTheSaveDialogWritesNothing) {
    ExportSeams seams;
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.admin);
    // A path made only of blanks counts as a cancel. The export then ends with an exception
    // carrying its own message, and the opener is never called.
    seams.dialogs->saveAnswers.enqueue("   ");
    EXPECT_EQ(exportFailure(session), "Export cancelled.");
    EXPECT_TRUE(seams.opener->opened.isEmpty());
}

} // namespace

namespace {

// The path and the bytes are taken by value because the coroutine still needs them after it
// suspends, when a caller's temporaries may be gone. The client is only pointed to and must
// outlive the task. The address is returned once the upload has finished.
QCoro::Task<QString> uploadDocument(core::BackendClient *client, QString path, QByteArray bytes) {
    const core::StorageBucket bucket = client->storage().from(QStringLiteral("documents"));
    co_await bucket.uploadBinary(path, bytes);
    co_return bucket.getPublicUrl(path);
}

TEST(ExportBackend, DocumentFilesAreFetchedBySigningAndKeepDistinctNames) {
    const TestTenant tenant = createTenant();
    const TestTenant other = createTenant();
    ShellSession session;
    // The session first belongs to the other tenant's administrator, so that the foreign file is
    // uploaded under that account. Everything after the second sign-in, including the fetching,
    // runs as this tenant's administrator.
    session.signIn(other.admin);
    const QString foreign = await(uploadDocument(
        &session.client(), "documents/" + other.associationId + "/1-theirs.pdf", "theirs"));
    session.signIn(tenant.admin);
    const QString folder = "documents/" + tenant.associationId + "/";
    const QString first =
        await(uploadDocument(&session.client(), folder + "1-a.pdf", "first file"));
    const QString second =
        await(uploadDocument(&session.client(), folder + "2-b.pdf", "second file"));
    // This builds an address without uploading anything, which gives a well-formed address with no
    // file behind it.
    const QString missing =
        session.client().storage().from("documents").getPublicUrl(folder + "3-none.pdf");
    // A stored address keeps the host it was written with; only its path counts.
    QString staleHost = second;
    // The .invalid domain never resolves, so the second file can arrive only if the stored host is
    // ignored.
    staleHost.replace(QUrl(backend().url).authority(), QStringLiteral("stale.invalid:1"));

    QJsonArray rows;
    auto row = [](const QString &name, const QJsonValue &url) {
        return QJsonObject{{"file_name", name}, {"file_url", url}};
    };
    // Three of the seven rows lead to an entry: the two named Minutes.pdf, the second with blanks
    // around its address, and the one named "..", which becomes "document". The missing file, the
    // foreign file, the address in another bucket and the null address leave none.
    rows << row("Minutes.pdf", first) << row("Minutes.pdf", "  " + staleHost + "  ")
         << row("x.pdf", missing) << row("theirs.pdf", foreign)
         << row("y.pdf", session.client().storage().from("avatars").getPublicUrl("a/b.png"))
         << row("z.pdf", QJsonValue()) << row("..", first);

    ExportArchiveWriter writer(QDateTime::currentDateTime());
    ASSERT_TRUE(writer.open());
    // The result is true although four rows gave no file: a document that can't be fetched is
    // skipped and does not end the export. The writer is passed as a pointer and has to stay open
    // until the task is done.
    ASSERT_TRUE(
        await(AssociationDataExportService::addDocuments(&writer, rows, &session.client())));
    ASSERT_TRUE(writer.close());
    QTemporaryDir dir;
    ASSERT_TRUE(writer.moveTo(dir.filePath("d.zip")));
    QStringList order;
    const auto entries = readEntries(dir.filePath("d.zip"), &order);
    EXPECT_EQ(order, (QStringList{"documents/Minutes.pdf", "documents/Minutes (2).pdf",
                                  "documents/document"}));
    // The contents show which row got which name: the first keeps the plain one and the later
    // duplicate gets the number. The skipped rows use up no number.
    EXPECT_EQ(entries.value("documents/Minutes.pdf"), "first file");
    EXPECT_EQ(entries.value("documents/Minutes (2).pdf"), "second file");
}

} // namespace
