// The documents library's shared rules as tables: size and time texts on a fixed "now", object
// names and the path rule of stored addresses, extensions, MIME types, the confirmation's
// file-type look, local file names, the type catalogue's fallback and the uploader's name.
#include "core/backend/storage_bucket.h"
#include "features/documents/models/document_rules.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::documents;
namespace rules = kelmar::documents::document_rules;

TEST(DocumentRules, FileSizeTexts) {
    // The unit is chosen from the bytes before rounding, with steps of 1024: 1048575 is still
    // below a megabyte and so reads "1024.0 KB". Megabytes are the largest unit, so 5000000000 /
    // 1048576 gives "4768.4 MB". Plain bytes have no decimal.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 B"},          {512, "512 B"},        {1023, "1023 B"},
        {1024, "1.0 KB"},    {1536, "1.5 KB"},      {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {52428800, "50.0 MB"}, {5000000000, "4768.4 MB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(rules::formatFileSize(bytes).toStdString(), text) << bytes;
}

TEST(DocumentRules, UploadTimeTextsOnAFixedClock) {
    // The rules take "now" as an argument, so the expected texts do not depend on the day the test
    // runs.
    const QDateTime now(QDate(2025, 3, 20), QTime(12, 0), Qt::UTC);
    // A negative number gives a time in the future.
    const auto ago = [&](qint64 seconds) {
        return now.addSecs(-seconds).toString(Qt::ISODateWithMs);
    };
    // Ages are rounded down to whole units: 6 days and 23 hours is "6 days ago", 25 hours "1 day
    // ago". From exactly 7 days the date takes over. Anything under an hour, and a time in the
    // future, is "Just now". Text that is no time comes back unchanged. In the last case 23:30 at
    // -05:00 is 04:30 UTC the next day, hence the 6th.
    const std::pair<QString, const char *> cases[] = {
        {ago(6 * 86400 + 23 * 3600), "6 days ago"},
        {ago(7 * 86400), "13 Mar 2025"},
        {ago(86400), "1 day ago"},
        {ago(25 * 3600), "1 day ago"},
        {ago(3600), "1 hour ago"},
        {ago(5 * 3600), "5 hours ago"},
        {ago(59 * 60), "Just now"},
        {ago(-3600), "Just now"},
        {QStringLiteral("not a time"), "not a time"},
        {QString(), ""},
        // The backend's own form, and a value with an offset shown by its date on the
        // association's clock (UTC until its settings are read).
        {QStringLiteral("2025-03-01 08:30:00.123456+00"), "1 Mar 2025"},
        {QStringLiteral("2025-03-05T23:30:00-05:00"), "6 Mar 2025"},
    };
    for (const auto &[stamp, text] : cases)
        EXPECT_EQ(rules::formatDate(stamp, now).toStdString(), text) << stamp.toStdString();

    // The typed pages' form.
    EXPECT_EQ(rules::formatTypedDate(QStringLiteral("2025-03-05T10:00:00Z"), now), "05/03/2025");
    // The change from an age to a date comes at 7 days here too; only the form of the date
    // differs.
    EXPECT_EQ(rules::formatTypedDate(ago(7 * 86400), now), "13/03/2025");
    EXPECT_EQ(rules::formatTypedDate(ago(2 * 86400), now), "2 days ago");
    // Unlike formatDate, which hands back empty or unreadable input as it is, this form replaces
    // both with "Unknown".
    EXPECT_EQ(rules::formatTypedDate(QString(), now), "Unknown");
    EXPECT_EQ(rules::formatTypedDate(QStringLiteral("yesterday"), now), "Unknown");
}

TEST(DocumentRules, ObjectNamesStayInsideTheAssociationsFolder) {
    const QString a = QStringLiteral("3f0e1b8c-0000-4000-8000-000000000001");
    // ASCII letters, digits, dots, underscores, hyphens and spaces stay, with their case; the
    // other characters here are dropped, not replaced. So "../../etc/passwd.txt" loses its slashes
    // and becomes the single name "....etcpasswd.txt", whose dots no longer lead out of a folder.
    const std::pair<const char *, const char *> cases[] = {
        {"Résumé (final)#2.pdf", "Rsum final2.pdf"},
        {"../../etc/passwd.txt", "....etcpasswd.txt"},
        {"..\\..\\win.ini.txt", "....win.ini.txt"},
        {"Ünïcödé naïve—plan.pdf", "ncd naveplan.pdf"},
        {"Budget (Q1) 2025.PDF", "Budget Q1 2025.PDF"},
        {"a_b-c.d e.png", "a_b-c.d e.png"},
    };
    for (const auto &[name, cleaned] : cases) {
        const QString path = rules::objectPath(a, 1700000000123, QString::fromUtf8(name));
        EXPECT_EQ(path, QStringLiteral("documents/") + a + QStringLiteral("/1700000000123-") +
                            QString::fromUtf8(cleaned))
            << name;
        // Exactly two slashes, after "documents" and after the association: no file name may add a
        // folder level.
        EXPECT_EQ(path.count(QLatin1Char('/')), 2) << name;
    }
}

TEST(DocumentRules, ExtensionsAndMimeTypes) {
    struct Case {
        const char *name;
        const char *extension;
        const char *mime;
        bool accepted;
    };
    // The extension is what follows the last dot, in lower case, or the whole name when there is
    // no dot. Acceptance does not follow from the MIME type: "txt" and "exe" both get the general
    // application/octet-stream, yet only "txt" is accepted.
    const Case cases[] = {
        {"REPORT.PDF", "pdf", "application/pdf", true},
        {"notes.txt", "txt", "application/octet-stream", true},
        {"README", "readme", "application/octet-stream", false},
        {"deck.pptx", "pptx",
         "application/vnd.openxmlformats-officedocument.presentationml.presentation", true},
        {"photo.JPEG", "jpeg", "image/jpeg", true},
        {"archive.tar.gz", "gz", "application/octet-stream", false},
        {"run.exe", "exe", "application/octet-stream", false},
    };
    for (const Case &c : cases) {
        const QString ext = rules::fileExtension(QString::fromUtf8(c.name));
        EXPECT_EQ(ext.toStdString(), c.extension) << c.name;
        EXPECT_EQ(rules::mimeType(ext).toStdString(), c.mime) << c.name;
        EXPECT_EQ(rules::isAcceptedExtension(ext), c.accepted) << c.name;
    }
}

TEST(DocumentRules, ConfirmationFileTypeLook) {
    struct Case {
        const char *name;
        const char *extension;
        const char *icon;
        // Written as 0xAARRGGBB; the leading FF is full opacity, which rgba() includes.
        QRgb color;
    };
    // Icon and colour are chosen separately: "gz" shares the archive icon with "zip" but gets the
    // fallback colour, as do "webp" and "txt". A name without a dot gives "file" here, where
    // fileExtension would return the name itself.
    const Case cases[] = {
        {"minutes.PDF", "pdf", "picture_as_pdf", 0xFFF44336},
        {"archive.tar.gz", "gz", "folder_zip", 0xFF7C3AED},
        {"backup.zip", "zip", "folder_zip", 0xFF795548},
        {"sheet.xlsx", "xlsx", "table_chart", 0xFF4CAF50},
        {"photo.webp", "webp", "image", 0xFF7C3AED},
        {"photo.png", "png", "image", 0xFF9C27B0},
        {"notes.txt", "txt", "text_snippet", 0xFF7C3AED},
        {"LICENSE", "file", "insert_drive_file", 0xFF7C3AED},
    };
    for (const Case &c : cases) {
        const QString ext = rules::confirmationExtension(QString::fromUtf8(c.name));
        EXPECT_EQ(ext.toStdString(), c.extension) << c.name;
        EXPECT_EQ(rules::fileIcon(ext).toStdString(), c.icon) << c.name;
        EXPECT_EQ(rules::fileColor(ext).rgba(), c.color) << c.name;
    }
}

TEST(DocumentRules, StoredAddressesNameABucketAndPath) {
    const QString a = QStringLiteral("3f0e1b8c-0000-4000-8000-000000000001");
    const QString base = QStringLiteral("http://127.0.0.1:5/storage/v1/object/public/");
    struct Case {
        QString address;
        const char *bucket; // null: no object
        QString path;
        bool own;
    };
    // The host plays no part: the second case is on another one and still counts as the
    // association's own. To be its own, an object must be in the documents bucket, directly inside
    // the association's folder. The path is decoded before that is judged, so "%2E%2E" is seen as
    // ".." and refused. A bucket without a path, or a signed address instead of a public one,
    // names no object.
    const Case cases[] = {
        {base + "documents/documents/" + a + "/17-Rsum%20final2.pdf", "documents",
         "documents/" + a + "/17-Rsum final2.pdf", true},
        {"https://elsewhere.example/x/object/public/documents/documents/" + a + "/1-a.pdf",
         "documents", "documents/" + a + "/1-a.pdf", true},
        {base + "documents/documents/" + "other-association/1-a.pdf", "documents",
         "documents/other-association/1-a.pdf", false},
        {base + "documents/documents/" + a + "/%2E%2E", "documents", "documents/" + a + "/..",
         false},
        {base + "documents/documents/" + a + "/x/1-a.pdf", "documents",
         "documents/" + a + "/x/1-a.pdf", false},
        {base + "avatars/documents/" + a + "/1-a.pdf", "avatars", "documents/" + a + "/1-a.pdf",
         false},
        {base + "documents", nullptr, {}, false},
        {"http://127.0.0.1:5/storage/v1/object/sign/documents/documents/" + a + "/1-a.pdf",
         nullptr,
         {},
         false},
        {QStringLiteral("not an address"), nullptr, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const auto address = core::StorageBucket::objectFromPublicUrl(c.address);
        // Must stop the test on a mismatch, because the bucket compared below would otherwise be a
        // null pointer.
        ASSERT_EQ(address.has_value(), c.bucket != nullptr);
        if (address) {
            EXPECT_EQ(address->bucket.toStdString(), c.bucket);
            EXPECT_EQ(address->path, c.path);
        }
        // Asked for the addresses without an object too: those must give no path.
        EXPECT_EQ(rules::ownObjectPath(c.address, a).has_value(), c.own);
    }
}

TEST(DocumentRules, LocalFileNames) {
    // Both kinds of slash separate folders and only the last part is kept; if that is empty or
    // "..", the name becomes "document". Characters Windows forbids each turn into an underscore,
    // so ">|*" becomes "___". Its reserved device names get a leading underscore, in either case
    // and with or without an extension, while "console" merely begins like one and stays.
    const std::pair<const char *, const char *> cases[] = {
        {"reports/2024/plan.docx", "plan.docx"},
        {"C:\\Users\\ana\\minutes.pdf", "minutes.pdf"},
        {"", "document"},
        {"..", "document"},
        {"reports/", "document"},
        {"what?: \"now\" <1>|*.pdf", "what__ _now_ _1___.pdf"},
        {"CON.pdf", "_CON.pdf"},
        {"nul", "_nul"},
        {"lpt1.txt", "_lpt1.txt"},
        {"console.pdf", "console.pdf"},
    };
    for (const auto &[name, local] : cases)
        EXPECT_EQ(rules::localFileName(QString::fromUtf8(name)).toStdString(), local) << name;
}

TEST(DocumentRules, CatalogueFallbackAndUploaderNames) {
    EXPECT_EQ(rules::documentTypeLabel(QStringLiteral("bylaws")), "Bylaws & Constitution");
    EXPECT_EQ(rules::documentTypeIcon(QStringLiteral("membership_handbook")), "menu_book");
    // "minutes" is close to a real type, but the key is "meeting_minutes"; near matches fall back
    // just as a null string does.
    for (const QString &unknown : {QStringLiteral("minutes"), QString()}) {
        EXPECT_EQ(rules::documentTypeLabel(unknown), "Other Documents");
        EXPECT_EQ(rules::documentTypeIcon(unknown), "folder");
        EXPECT_EQ(rules::documentTypeColor(unknown).rgba(), 0xFFC4A1FFu);
    }
    // Builds a row as the backend returns it, with the uploader embedded under "users".
    const auto withUser = [](const QJsonValue &users) {
        return QJsonObject{{QStringLiteral("users"), users}};
    };
    // An embed that is null and one that is absent both give the fallback, whose text is the
    // caller's choice.
    EXPECT_EQ(rules::uploaderName(withUser(QJsonValue::Null), "Unknown User"), "Unknown User");
    EXPECT_EQ(rules::uploaderName(QJsonObject{}, "Association Admin"), "Association Admin");
    // With one name missing, the other stands alone, without a leftover space.
    EXPECT_EQ(rules::uploaderName(withUser(QJsonObject{{"last_name", "Lima"}}), "x"), "Lima");
    EXPECT_EQ(rules::uploaderName(withUser(QJsonObject{{"first_name", "Ana"}}), "x"), "Ana");
    EXPECT_EQ(rules::uploaderName(
                  withUser(QJsonObject{{"first_name", " Ana"}, {"last_name", "Lima "}}), "x"),
              "Ana Lima");
}
