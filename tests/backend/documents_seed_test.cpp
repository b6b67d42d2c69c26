// The documents' demo rows, run after the accounts inside a transaction that is rolled back:
// what each demo account reads of them under its own row security, and the demo files' bytes.
#include "seed/demo_documents.h"
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Reads a Qt resource by its name under :/seed/. A file that can't be opened fails the test
// without stopping it, and the caller then gets empty bytes.
QByteArray seedFile(const char *name) {
    QFile f(QStringLiteral(":/seed/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Runs one query under the row security of the account with this email and returns its value. The
// caller must have a transaction open, since savepoints and "set local" need one.
QString valueAs(const QByteArray &email, const QByteArray &sql) {
    adminSql("savepoint as_user");
    // The account is looked up before the role changes, while the admin role can still read
    // auth.users. The last argument, true, keeps the claims local to the transaction.
    adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
             "'authenticated', 'sub', (select id from auth.users where email = $1))::text, true)",
             {email});
    adminSql("set local role authenticated");
    const SqlResult r = adminSql(sql);
    // Undoes both the role and the claims, so the next statement runs as the admin role again. It
    // comes before the check because it also revives a transaction that a failed query has
    // aborted.
    adminSql("rollback to savepoint as_user");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(DocumentsDemoSeed, EveryTypeForTheFirstAssociationAndTwoForTheSecond) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    // The documents' script runs twice on purpose: the exact counts below hold only if the second
    // run adds no rows.
    for (const char *file : {"demo.sql", "demo_documents.sql", "demo_documents.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    EXPECT_EQ(valueAs("member@demo.kelmar.test", "select count(*) from public.documents"), "25");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(distinct document_type) from public.documents"),
              "7");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(*) from public.documents where not is_active"),
              "1");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(*) from public.documents where is_active "
                      "and document_type = 'meeting_minutes'"),
              "5");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(*) from public.documents where is_active "
                      "and document_type = 'membership_handbook'"),
              "4");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(distinct uploaded_by) from public.documents"),
              "3");
    // The two accounts' counts, 25 and 2, add up to the 27 seeded rows matched below, so neither
    // reads the other association's documents.
    EXPECT_EQ(valueAs("other-member@other.kelmar.test", "select count(*) from public.documents"),
              "2");
    // Every row's address names its own object in its association's folder.
    EXPECT_EQ(adminSql("select count(*) from public.documents d join storage.objects o "
                       "on o.bucket_id = 'documents' "
                       "and d.file_url like '%/object/public/documents/' || o.name "
                       "and o.name like 'documents/' || d.association_id || '/%' "
                       "where d.id::text like 'd0000000-0000-4000-8000-0000000c%'")
                  .value(),
              "27");
    EXPECT_EQ(valueAs("other-member@other.kelmar.test",
                      "select count(*) from storage.objects where bucket_id = 'documents'"),
              "2");
    adminSql("rollback");
}

TEST(DocumentsDemoSeed, FilesOfOurOwnMaking) {
    const QByteArray pdf = kelmar::backend::demoDocumentBytes("budget-2025.pdf");
    EXPECT_TRUE(pdf.startsWith("%PDF-1.4\n"));
    EXPECT_TRUE(pdf.endsWith("%%EOF\n"));
    EXPECT_TRUE(pdf.contains("(Harbourview demo document: budget 2025)"));
    // The cross-reference table points at each object's first byte.
    const qsizetype xref = pdf.indexOf("xref\n");
    // Starting after "xref\n", the three newlines end the section's header line, the entry of
    // object 0 and the entry of object 1. Object 2's entry therefore begins at third + 1.
    const qsizetype third =
        pdf.indexOf("\n", pdf.indexOf("\n", pdf.indexOf("\n", xref + 5) + 1) + 1);
    // An entry opens with a ten-digit, zero-padded byte offset, so 0000000058 would read as 58.
    const qsizetype offset = pdf.mid(third + 1, 10).toLongLong();
    EXPECT_TRUE(pdf.mid(offset).startsWith("2 0 obj"));
    const QByteArray png = kelmar::backend::demoDocumentBytes("map.png");
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_TRUE(png.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
    EXPECT_TRUE(kelmar::backend::demoDocumentBytes("notes.txt").startsWith("Demo document: notes"));
}
