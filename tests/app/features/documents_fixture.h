// Shared by the documents tests: rows and files of a test association made through the backend,
// the platform seams a download or an upload goes through (a temporary folder of the test's
// own, the recorded opener, scripted file dialogs), and a navigator hosting a page or card.
#pragma once

#include "app/core/shell_session_fixture.h"
#include "app/features/page_view.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/recording_file_opener.h"
#include "core/platform/scripted_file_dialogs.h"
#include "features/shared/widgets/association_feed_card.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kelmar::test {

// "/a/b%20c": each segment percent-encoded, each led by a slash.
inline QString encodedSegments(const QString &path) {
    QString encoded;
    for (const QString &segment : path.split(QLatin1Char('/')))
        encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return encoded;
}

inline QString documentAddress(const QString &path) {
    return backend().url + QStringLiteral("/storage/v1/object/public/documents") +
           encodedSegments(path);
}

// Stores `bytes` as `uploader` under documents/<association>/<unique stamp>-<name>; returns the
// object path.
inline QString storeDocumentFile(const TestTenant &t, const TestMember &uploader,
                                 const QString &name, const QByteArray &bytes) {
    static qint64 n = 0;
    const QString path = QStringLiteral("documents/%1/%2-%3")
                             .arg(t.associationId)
                             .arg(QDateTime::currentMSecsSinceEpoch() * 1000 + (++n))
                             .arg(name);
    const HttpResult r =
        api("POST", QStringLiteral("/storage/v1/object/documents") + encodedSegments(path), bytes,
            uploader.token, {{"Content-Type", "application/octet-stream"}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return path;
}

struct SeedDocument {
    QString type = QStringLiteral("meeting_minutes");
    QString title = QStringLiteral("Minutes");
    QString fileName = QStringLiteral("minutes.pdf");
    QString path; // empty: a made-up path of the association
    qint64 ageSeconds = 0;
    bool active = true;
    QString uploader; // empty: the administrator
};

// Inserts a row directly (set-up only) and returns its id.
inline QString seedDocument(const TestTenant &t, const SeedDocument &d) {
    static qint64 n = 0;
    const QString path =
        d.path.isEmpty()
            ? QStringLiteral("documents/%1/%2-%3").arg(t.associationId).arg(++n).arg(d.fileName)
            : d.path;
    const SqlResult r = adminSql(
        "insert into public.documents (association_id, uploaded_by, document_type, title, "
        "  file_name, file_size, file_url, file_extension, mime_type, is_active, created_at) "
        "values ($1, $2, $3, $4, $5, 2048, $6, 'pdf', 'application/pdf', $7::boolean, "
        "  now() - make_interval(secs => $8::double precision)) returning id",
        {t.associationId.toUtf8(), (d.uploader.isEmpty() ? t.admin.id : d.uploader).toUtf8(),
         d.type.toUtf8(), d.title.toUtf8(), d.fileName.toUtf8(), documentAddress(path).toUtf8(),
         d.active ? "true" : "false", QByteArray::number(d.ageSeconds)});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

inline int documentCount(const QString &associationId) {
    return adminSql("select count(*) from public.documents where association_id = $1",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

inline int objectCount(const QString &associationId) {
    return adminSql("select count(*) from storage.objects where bucket_id = 'documents' "
                    "and name like 'documents/' || $1 || '/%'",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

// The temporary folder, the opener and the file dialogs of one test.
struct DocumentSeams {
    DocumentSeams() {
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
        auto o = std::make_unique<platform::RecordingFileOpener>();
        opener = o.get();
        previousOpener = platform::replaceFileOpener(std::move(o));
        auto d = std::make_unique<platform::ScriptedFileDialogs>();
        dialogs = d.get();
        previousDialogs = platform::replaceFileDialogs(std::move(d));
    }
    ~DocumentSeams() {
        platform::replaceFileOpener(std::move(previousOpener));
        platform::replaceFileDialogs(std::move(previousDialogs));
        qputenv("TMPDIR", previousTemp);
    }
    QTemporaryDir temp;
    QByteArray previousTemp;
    platform::RecordingFileOpener *opener = nullptr;
    platform::ScriptedFileDialogs *dialogs = nullptr;
    std::unique_ptr<platform::FileOpener> previousOpener;
    std::unique_ptr<platform::FileDialogs> previousDialogs;
};

// A longer pause between a live card's first change and its reload while it lasts: on a loaded
// machine the changes of one statement may reach the card further apart than the usual 500 ms.
struct LongerRefreshThrottle {
    std::chrono::milliseconds previous = AssociationFeedCard::refreshThrottle;
    LongerRefreshThrottle() { AssociationFeedCard::refreshThrottle = std::chrono::seconds(3); }
    ~LongerRefreshThrottle() { AssociationFeedCard::refreshThrottle = previous; }
};

using DocumentsView = View;

} // namespace kelmar::test
