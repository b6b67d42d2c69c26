// Downloads on the local backend: a file fetched through a signed address into the temporary
// folder under its base name and opened; the failures (a missing file, another association's
// file, a refused type, an address outside the bucket, no application) and what each leaves
// behind: the download count and the temporary folder.
#include "documents_fixture.h"

#include "features/documents/services/document_service.h"

#include <QDir>
#include <QFile>

using namespace kelmar;
using namespace kelmar::test;
using kelmar::documents::DocumentService;

namespace {

QString downloads(const QString &id) {
    return adminSql("select downloads_count from public.documents where id = $1", {id.toUtf8()})
        .value();
}

std::string downloadFailure(const QString &id, const QString &url, const QString &name) {
    try {
        DocumentService service;
        await(service.downloadDocument(id, url, name));
        return "downloaded";
    } catch (const std::exception &e) {
        return e.what();
    }
}

} // namespace

TEST(DocumentDownload, SavesTheFileUnderItsBaseNameAndOpensIt) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    const QString path = storeDocumentFile(t, t.admin, "plan.docx", "plan bytes");
    SeedDocument d;
    d.path = path;
    d.fileName = "reports/2024/plan.docx";
    const QString id = seedDocument(t, d);
    ShellSession session;
    session.signIn(t.member);
    // The stored host is not where files come from: only the path counts.
    QString url = documentAddress(path);
    url.replace(QUrl(backend().url).authority(), QStringLiteral("stale.invalid:1"));
    DocumentService service;
    await(service.downloadDocument(id, url, "reports/2024/plan.docx"));
    const QString saved = QDir(seams.temp.path()).filePath("plan.docx");
    ASSERT_EQ(seams.opener->opened, QStringList{saved});
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "plan bytes");
    EXPECT_EQ(downloads(id), "1");
    // Nothing but the file is left in the folder (the partial file was renamed).
    EXPECT_EQ(QDir(seams.temp.path()).entryList(QDir::Files), QStringList{"plan.docx"});
}

TEST(DocumentDownload, FailuresSayWhyAndLeaveNoFile) {
    DocumentSeams seams;
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString stored = storeDocumentFile(a, a.admin, "budget.pdf", "%PDF");
    SeedDocument withFile;
    withFile.path = stored;
    const QString present = seedDocument(a, withFile);
    const QString missing = seedDocument(a, {});
    const QString missingUrl =
        adminSql("select file_url from public.documents where id = $1", {missing.toUtf8()}).value();
    struct Case {
        const char *what;
        const TestMember *user;
        QString id;
        QString url;
        QString name;
        std::string error;
        const char *countAfter;
    };
    const Case cases[] = {
        {"a missing file is counted", &a.member, missing, missingUrl, "minutes.pdf",
         "Exception: Failed to download file: 404", "1"},
        {"another association's file", &b.member, present, documentAddress(stored), "budget.pdf",
         "Exception: Failed to download file: 404", "0"},
        {"a refused type, before counting", &a.member, present, documentAddress(stored),
         "budget.exe", "Exception: File type not allowed: exe", "0"},
        {"another bucket", &a.member, present,
         backend().url + "/storage/v1/object/public/avatars/documents/x/1-a.pdf", "a.pdf",
         "Exception: Not a document address", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShellSession session;
        session.signIn(*c.user);
        EXPECT_EQ(downloadFailure(c.id, c.url, c.name), c.error);
        EXPECT_EQ(downloads(c.id), c.countAfter);
        EXPECT_TRUE(QDir(seams.temp.path()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(seams.opener->opened.isEmpty());
    }

    // No application for the file: the error says so and the file stays saved.
    seams.opener->succeeds = false;
    ShellSession session;
    session.signIn(a.member);
    const std::string error = downloadFailure(present, documentAddress(stored), "budget.pdf");
    EXPECT_EQ(error.rfind("Exception: Could not open file: ", 0), 0u) << error;
    EXPECT_TRUE(QFile::exists(QDir(seams.temp.path()).filePath("budget.pdf")));
}
