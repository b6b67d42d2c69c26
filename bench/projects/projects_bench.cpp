// Projects over 500 active rows of the demo association with 2,000 likes and 1,000 comments:
// the gallery opened without cache until its first 12 tiles are drawn (its like, own-like and
// comment reads one project after the other); the projects card opened without cache until all
// 500 rows with their contributor counts are loaded and drawn. Then a 5 MiB picture uploaded
// from disk, measured as the growth of the process's peak resident memory. Targets: 300 ms,
// 300 ms (medians), 8 MB.
//
//     build/bin/projects_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "features/projects/pages/projects_pages.h"
#include "features/projects/widgets/projects_card.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::documents;

namespace {

// The projects are seeded under this association, and the uploaded picture's path carries it too.
const char *kAssociation = "d0000000-0000-4000-8000-000000000001";

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "projects"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // Four members for each of 500 projects make the 2,000 likes, and two comments each make the
    // 1,000. Projects the association already has get likes and comments as well, and a like that
    // exists is skipped. Creation times step back a second per row, so Project 1 is the newest and
    // no two new rows tie when sorted by date. "g %% 100" passes through arg() unchanged and
    // becomes "g % 100" in the final replace: row 250 gets a budget of 1250 and 50 percent
    // completion.
    const QByteArray grow =
        QStringLiteral(
            "insert into public.projects (association_id, uploaded_by, project_name, "
            "  project_type, status, budget, completion_percentage, created_at) "
            "select '%1', 'd0000000-0000-4000-8000-000000000101', 'Project ' || g, 'education', "
            "  'ongoing', 1000 + g, g %% 100, now() - make_interval(secs => g) "
            "from generate_series(1, 500) g; "
            "insert into public.project_likes (project_id, user_id) "
            "select p.id, u.id from (select id, row_number() over () n from public.projects "
            "  where association_id = '%1') p cross join lateral (select id from public.users "
            "  where association_id = '%1' order by id limit 4) u on conflict do nothing; "
            "insert into public.project_comments (project_id, user_id, comment) "
            "select p.id, 'd0000000-0000-4000-8000-000000000104', 'Comment ' || k "
            "from (select id from public.projects where association_id = '%1') p, "
            "  generate_series(1, 2) k; "
            "analyze public.projects; analyze public.project_likes; "
            "analyze public.project_comments;")
            .arg(QString::fromLatin1(kAssociation))
            .toUtf8()
            .replace("%%", "%");
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    // The seeding connection is closed before anything is measured.
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    demo.signIn(QStringLiteral("secretary@demo.kelmar.test"));

    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    navigator.setInitialRoute(new QWidget);
    std::vector<double> galleries, cards;
    // Pass 0 goes unrecorded, so the default of 10 runs makes 11 passes.
    for (int run = 0; run <= runs; ++run) {
        // Without this, every pass after the first could draw from the previous pass's page.
        clearProjectsGalleryPageCache();
        QElapsedTimer timer;
        timer.start();
        auto *page = new ProjectsGalleryPage;
        navigator.push(page);
        // Waits for exactly 12 projects, the gallery's first page. Another page size in the
        // gallery would need the same number here, or the condition never holds.
        kelmar::bench::spinUntil(
            [&] { return !page->isLoading() && page->projects().size() == 12; });
        // Paints at once, so that drawing the tiles is inside the time read on the next line.
        page->repaint();
        const double gallery = double(timer.nsecsElapsed()) / 1e6;
        navigator.pop();
        // The card has a cache of its own. It is cleared after the gallery is gone and before the
        // timer restarts, so neither step is charged to the card.
        clearProjectsCardCache();
        timer.restart();
        auto *card = new ProjectsCard;
        navigator.push(card);
        // One finished load must have brought all the rows. The test is "at least 500" because the
        // association may have projects besides the seeded ones.
        kelmar::bench::spinUntil(
            [&] { return card->loadCount() == 1 && card->projects().size() >= 500; });
        card->repaint();
        const double shown = double(timer.nsecsElapsed()) / 1e6;
        navigator.pop();
        if (run > 0) { // the first run warms the connections
            galleries.push_back(gallery);
            cards.push_back(shown);
        }
    }
    const double gallery = kelmar::support::median(galleries);
    const double card = kelmar::support::median(cards);
    std::printf("gallery, 500 projects, first 12 tiles drawn without cache: median %.1f ms "
                "(target < 300 ms)\n",
                gallery);
    std::printf("projects card, all 500 loaded and drawn without cache: median %.1f ms "
                "(target < 300 ms)\n",
                card);

    // A 5 MiB picture uploaded from disk.
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("big.png"));
    {
        // The inner block closes the file at its end, which flushes it, so the upload finds all 5
        // * 1024 * 1024 = 5,242,880 bytes on disk. The content is filler; only the name says PNG.
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QByteArray(5242880, 'p'));
    }
    const StorageBucket bucket = client.storage().from(QStringLiteral("projects"));
    // The time in milliseconds gives each run's picture a path of its own.
    const QString path = QStringLiteral("projects/%1/cover/%2.png")
                             .arg(QString::fromLatin1(kAssociation))
                             .arg(QDateTime::currentMSecsSinceEpoch());
    // A peak never falls, so the difference below is what the upload adds above the highest point
    // reached so far. It is read after the file is written, which keeps the buffer used for
    // writing out of the upload's figure.
    const double before = kelmar::bench::peakMegabytes();
    // Runs an event loop until the upload task has finished, so the second reading covers the
    // whole transfer.
    QCoro::waitFor(bucket.upload(path, local));
    const double growth = kelmar::bench::peakMegabytes() - before;
    std::printf("5 MiB picture upload: peak memory growth %.1f MB (target < 8 MB)\n", growth);
    // The limit of 8 leaves room for one full copy of the file in memory, about 5 MB, but not for
    // two, about 10 MB.
    const bool met = gallery < 300 && card < 300 && growth < 8;
    std::printf("targets: %s\n", met ? "met" : "NOT met");
    // 2 means measured but too slow or too large; 1, returned further up, means that the setup
    // failed.
    return met ? 0 : 2;
}
