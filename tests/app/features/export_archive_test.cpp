// The export archive's pieces: CSV texts (quoting, null, the formula guard), safe names and
// their de-duplication, the storage address check, and the archive written from a small fixture
// at a fixed time (entry names, order and decompressed contents).
#include "core/services/csv.h"
#include "features/associations/services/association_data_export_service.h"
#include "features/associations/services/export_archive_writer.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <gtest/gtest.h>

using kelmar::AssociationDataExportService;
using kelmar::Csv;
using kelmar::ExportArchiveWriter;
using kelmar::ExportRecords;

namespace {

// Parses a fixture literal into an object. Malformed text gives a null document and so an empty
// object, which means a typo in a fixture shows up as missing keys in the comparison, not as a
// parse error.
QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(json).object();
}
// The same for a literal whose top level is an array; a top-level object would come back as an
// empty array.
QJsonArray arr(const char *json) {
    return QJsonDocument::fromJson(json).array();
}

TEST(ExportCsv, FieldsQuotedOnlyWhenNeeded) {
    EXPECT_EQ(Csv::field("plain"), "plain");
    EXPECT_EQ(Csv::field("Minutes, March"), "\"Minutes, March\"");
    // A quote inside the field is doubled and then the whole field is wrapped, so the two inner
    // quotes become four and the wrapping adds two more.
    EXPECT_EQ(Csv::field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(Csv::field("two\nlines"), "\"two\nlines\"");
    // Rows are joined by CRLF with nothing after the last one, which is why the expected CSV texts
    // further down end right after their last field.
    EXPECT_EQ(Csv::document({{"a", "b"}, {"c", "d"}}), "a,b\r\nc,d");
    // The round trip puts a comma, a quote and a CRLF inside fields and starts the second row with
    // an empty one. The rows differ in length, so the parser must neither pad the short row nor
    // split at the quoted line break.
    const QString text = Csv::document({{"x,y", "q\"uote", "line\r\nbreak"}, {"", "z"}});
    EXPECT_EQ(Csv::parse(text),
              (QList<QStringList>{{"x,y", "q\"uote", "line\r\nbreak"}, {"", "z"}}));
}

TEST(ExportCsv, FormulaGuard) {
    // A leading =, @, tab or carriage return always gets the apostrophe. A leading + or - gets it
    // only if the text is not a number: +15550100 and -12.5 stay as they are, while +cmd, -x and a
    // lone - are prefixed. An = further inside, as in a=b, does not count.
    const QList<QPair<QString, QString>> cases{{"=SUM(A1)", "'=SUM(A1)"},
                                               {"@cmd", "'@cmd"},
                                               {"\tx", "'\tx"},
                                               {"\rx", "'\rx"},
                                               {"+15550100", "+15550100"},
                                               {"-12.5", "-12.5"},
                                               {"+cmd", "'+cmd"},
                                               {"-", "'-"},
                                               {"-x", "'-x"},
                                               {"a=b", "a=b"},
                                               {"", ""},
                                               {"null", "null"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Csv::guardFormula(in), out) << in.toStdString();
}

TEST(ExportCsv, MembersAndDocuments) {
    // The raw string needs the J delimiter because HYPERLINK(1) is followed by a quote, and that
    // pair of characters would end a plain raw literal early.
    const QJsonArray users = arr(R"J([
        {"first_name":"Ada","last_name":"Lovelace","email":"ada@example.org","phone":"+15550100",
         "role_slug":"assoc_admin","status":"active","created_at":"2026-01-02T03:04:05"},
        {"first_name":"=HYPERLINK(1)","last_name":"O'Neil, Jr","email":"b@example.org",
         "phone":null,"role_slug":"member","status":"inactive","created_at":"2026-02-01"}])J");
    // Guard and quoting work independently: the formula gains an apostrophe but no quotes, the
    // name with a comma gains quotes but no apostrophe. A JSON null is written as the word null,
    // not as an empty field.
    EXPECT_EQ(AssociationDataExportService::membersCsv(users),
              "First name,Last name,Email,Phone,Role,Status,Created at\r\n"
              "Ada,Lovelace,ada@example.org,+15550100,assoc_admin,active,2026-01-02T03:04:05\r\n"
              "'=HYPERLINK(1),\"O'Neil, Jr\",b@example.org,null,member,inactive,"
              "2026-02-01");
    EXPECT_EQ(AssociationDataExportService::membersCsv({}),
              "First name,Last name,Email,Phone,Role,Status,Created at");

    // In the raw literal \n is still two characters; the JSON parser turns it into a real line
    // break, so the address has to come out quoted. The key shared has no column and is dropped.
    const QJsonArray docs = arr(R"J([{"title":"Minutes, March","file_name":"m.pdf",
        "document_type":"minutes","file_size":2048,"created_at":"2026-03-01",
        "file_url":"http://h/x\ny","shared":true}])J");
    EXPECT_EQ(AssociationDataExportService::documentsCsv(docs),
              "Title,File name,Type,Size,Created at,File URL\r\n"
              "\"Minutes, March\",m.pdf,minutes,2048,2026-03-01,\"http://h/x\ny\"");
}

TEST(ExportNames, SafeFileName) {
    // Each run of characters other than letters, digits, dots and hyphens shrinks to one
    // underscore, and underscores count as part of the run: " & " and "__" both become "_". Blanks
    // at the ends are replaced, not trimmed. Only an empty input yields "file"; "***" still yields
    // "_".
    const QList<QPair<QString, QString>> cases{
        {"A & B Society", "A_B_Society"},
        {" Club 2024 ", "_Club_2024_"},
        {"***", "_"},
        {"", "file"},
        {"a__b", "a_b"},
        {"v1.2-final", "v1.2-final"},
        {"Board minutes (final).pdf", "Board_minutes_final_.pdf"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(AssociationDataExportService::safeFileName(in), out) << in.toStdString();
}

TEST(ExportNames, DocumentNamesAndDuplicates) {
    using S = AssociationDataExportService;
    EXPECT_EQ(S::documentFileName(obj(R"J({"file_name":"Board minutes (final).pdf"})J")),
              "Board_minutes_final_.pdf");
    // A file name of blanks still counts as given and goes through the character replacement. Only
    // null moves on to the title; an empty string does not, and ends as "document" even with a
    // title beside it.
    EXPECT_EQ(S::documentFileName(obj(R"J({"file_name":"   "})J")), "_");
    EXPECT_EQ(S::documentFileName(obj(R"J({"file_name":null,"title":"Plan A"})J")), "Plan_A");
    EXPECT_EQ(S::documentFileName(obj(R"J({"file_name":"","title":"Plan A"})J")), "document");
    // "." and ".." consist of permitted characters, so the replacement alone would leave them. As
    // path parts they mean a folder or its parent, hence the fixed name.
    EXPECT_EQ(S::documentFileName(obj(R"J({"file_name":".."})J")), "document");
    EXPECT_EQ(S::documentFileName(obj(R"J({"file_name":"."})J")), "document");
    EXPECT_EQ(S::documentFileName(obj(R"J({})J")), "document");

    // The set carries the names from call to call, so the order of these lines matters. Comparison
    // ignores case: A.PDF meets a.pdf and a (2).pdf and becomes A (3).PDF, keeping its own
    // spelling.
    QSet<QString> taken;
    EXPECT_EQ(S::uniqueName("a.pdf", taken), "a.pdf");
    EXPECT_EQ(S::uniqueName("a.pdf", taken), "a (2).pdf");
    EXPECT_EQ(S::uniqueName("A.PDF", taken), "A (3).PDF");
    EXPECT_EQ(S::uniqueName("notes", taken), "notes");
    EXPECT_EQ(S::uniqueName("notes", taken), "notes (2)");
    // A leading dot does not start an extension, so the number goes at the end and not in front of
    // the dot.
    EXPECT_EQ(S::uniqueName(".env", taken), ".env");
    EXPECT_EQ(S::uniqueName(".env", taken), ".env (2)");
}

TEST(ExportNames, ArchiveNameAndSuffix) {
    using S = AssociationDataExportService;
    EXPECT_EQ(S::suggestedArchiveName(obj(R"J({"name":"Acme Club"})J"), 1740820502123),
              "kelmar_Acme_Club_export_1740820502123.zip");
    // Without a name the word "association" takes its place; the id is not used.
    EXPECT_EQ(S::suggestedArchiveName(obj(R"J({"id":"x"})J"), 5),
              "kelmar_association_export_5.zip");
    // The suffix check ignores case and looks only at the end, so a .zip in the middle does not
    // prevent another one.
    EXPECT_EQ(S::withZipSuffix("/t/export.ZIP"), "/t/export.ZIP");
    EXPECT_EQ(S::withZipSuffix("/t/export"), "/t/export.zip");
    EXPECT_EQ(S::withZipSuffix("/t/export.zip.txt"), "/t/export.zip.txt.zip");
}

struct Entry {
    QString name;
    QByteArray content;
    QDateTime stamp;
    QFile::Permissions permissions;
    int method;
};

// Lists the entries in the order of the archive's directory, which the layout test compares. An
// archive that can't be opened gives an empty list, so callers assert the size before they index
// into it.
QList<Entry> readArchive(const QString &path) {
    QList<Entry> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        // The file object reads whichever entry the zip currently stands on, so it is opened after
        // the move to that entry and closed before the next move.
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        entries.append(
            {info.name, file.readAll(), info.dateTime, info.getPermissions(), info.method});
        file.close();
    }
    return entries;
}

TEST(ExportArchive, FixtureArchiveHasTheLayoutAndTexts) {
    const QDateTime now(QDate(2025, 3, 1), QTime(9, 15, 2, 123), Qt::UTC);
    const QString generatedAt = AssociationDataExportService::generationTimeText(now);
    ASSERT_EQ(generatedAt, "2025-03-01T09:15:02.123Z");

    const QJsonObject association = obj(R"J({"id":"a1","name":"Acme Club","members":3,
                                            "tags":[],"meta":{}})J");
    ExportRecords records;
    // Every table starts with an empty list, in the service's own order. The two assignments below
    // go by index and rely on users being first and documents second.
    for (const QString &table : AssociationDataExportService::exportedTables())
        records.append({table, QJsonArray{}});
    records[0].second = arr(R"J([{"first_name":"Ada","last_name":"L","email":"a@x.org",
        "phone":null,"role_slug":"assoc_admin","status":"active","created_at":"2026-01-01"}])J");
    records[1].second = arr(R"J([{"title":"T","file_name":"t.txt","document_type":"other",
        "file_size":3,"created_at":"2026-01-02","file_url":"u"}])J");

    QTemporaryDir dir;
    QFile document(dir.filePath("t.txt"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("abc");
    document.close();

    // The steps depend on their order: entries can be added only between open and close, and
    // closing writes the zip's directory, so the move has to come after it.
    ExportArchiveWriter writer(now);
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(
        AssociationDataExportService::writeTextEntries(writer, generatedAt, association, records));
    ASSERT_TRUE(writer.addFile("documents/t.txt", dir.filePath("t.txt")));
    ASSERT_TRUE(writer.close());
    const QString target = dir.filePath("out.zip");
    ASSERT_TRUE(writer.moveTo(target));

    const QList<Entry> entries = readArchive(target);
    QStringList names;
    for (const Entry &e : entries)
        names << e.name;
    EXPECT_EQ(names, (QStringList{"README.txt", "association.json", "members.csv", "documents.csv",
                                  "documents/t.txt"}));
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0].content, "Kelmar association data export\nGenerated: "
                                  "2025-03-01T09:15:02.123Z\n\nThis archive contains association "
                                  "records and available document files.");
    const QByteArray json = entries[1].content;
    // QJsonObject sorts its keys, so the association appears as id, members, meta, name, tags
    // although the fixture lists them otherwise. Empty objects and arrays stay on one line, and
    // the number 3 has no decimals.
    EXPECT_TRUE(json.startsWith("{\n  \"generated_at\": \"2025-03-01T09:15:02.123Z\",\n"
                                "  \"association\": {\n    \"id\": \"a1\",\n    \"members\": 3,\n"
                                "    \"meta\": {},\n    \"name\": \"Acme Club\",\n"
                                "    \"tags\": []\n  },\n  \"records\": {\n    \"users\": [\n"
                                "      {\n        \"created_at\": \"2026-01-01\",\n"))
        << json.toStdString();
    EXPECT_TRUE(json.endsWith("    \"offline_payments\": [],\n    \"financial_documents\": []\n"
                              "  }\n}"));
    EXPECT_TRUE(json.contains("        \"phone\": null,\n"));
    // Table order is kept (a JSON object would sort them).
    EXPECT_LT(json.indexOf("\"users\""), json.indexOf("\"documents\""));
    EXPECT_LT(json.indexOf("\"votes\""), json.indexOf("\"dues_rules\""));
    const QJsonObject parsed = QJsonDocument::fromJson(json).object();
    // Tables without rows are counted too: only two of the 14 hold anything here.
    EXPECT_EQ(parsed.value("records").toObject().size(), 14);
    EXPECT_EQ(parsed.value("association").toObject(), association);

    EXPECT_EQ(entries[2].content, "First name,Last name,Email,Phone,Role,Status,Created at\r\n"
                                  "Ada,L,a@x.org,null,assoc_admin,active,2026-01-01");
    EXPECT_EQ(entries[3].content, "Title,File name,Type,Size,Created at,File URL\r\n"
                                  "T,t.txt,other,3,2026-01-02,u");
    EXPECT_EQ(entries[4].content, "abc");
    for (const Entry &e : entries) {
        EXPECT_EQ(e.method, 8) << e.name.toStdString(); // deflate
        // Owner may read and write, group and others may read: rw-r--r--.
        EXPECT_EQ(e.permissions,
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Zip time stamps hold local time without a zone and in steps of two seconds, so only the
        // date is compared, after converting the UTC time to local.
        EXPECT_EQ(e.stamp.date(), now.toLocalTime().date());
    }
}

TEST(ExportArchive, MoveReplacesAnExistingFile) {
    QTemporaryDir dir;
    // QFile::rename refuses a target that exists, so a move onto this file succeeds only if the
    // writer deals with the old one first.
    const QString target = dir.filePath("old.zip");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    ExportArchiveWriter writer(QDateTime::currentDateTime());
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.addText("README.txt", "x"));
    ASSERT_TRUE(writer.close());
    // The temporary path is read before the move, so that the check afterwards looks at the place
    // where the archive used to be.
    const QString temp = writer.temporaryPath();
    ASSERT_TRUE(writer.moveTo(target));
    EXPECT_FALSE(QFile::exists(temp));
    // One readable entry shows that the archive took the place of the old text, which would not
    // open as a zip at all.
    ASSERT_EQ(readArchive(target).size(), 1);
}

} // namespace
