// The profile page on a demo backend: the first opening in a process until the loaded profile
// starts its reveal, a re-opening until its first frame (which must already hold the profile),
// and delete-user-account of a member carrying 5,000 activity entries, 1,000 notices and 500
// messages. Targets: the first two under 150 ms, the deletion under 500 ms (medians).
//
//     build/bin/profile_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "features/profile/pages/profile_page.h"
#include "features/profile/providers/profile_controller.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;

namespace {

// Takes a copy so that the caller's samples keep their order. For an even count it returns the
// upper of the two middle values: of 8 samples, index 4, the fifth smallest. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One member of Harbourview with the rows whose removal the deletion pays for; its id.
QString seedHeavyMember(PGconn *admin, int n) {
    // n is padded to 12 digits, so n = 3 ends in 000000000003. The id and the e-mail depend on n
    // alone, so each n can be seeded once per database.
    const QString id =
        QStringLiteral("e0000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
    // %1 is the member's id, %2 the plain number for the e-mail and %3 the padded number for the
    // conversation. The order matters: the update finds a row only if the insert into auth.users
    // has already produced one in public.users, and an update that matches nothing raises no
    // error. The messages likewise need their conversation first. The bcrypt cost of 4 is the
    // lowest that pgcrypto accepts, which keeps seeding and the later login quick.
    const QByteArray sql =
        QStringLiteral(
            "insert into auth.users (id, email, encrypted_password, email_confirmed_at) values "
            "('%1', 'heavy%2@bench.kelmar.test', extensions.crypt('Bench-pass-1', "
            "extensions.gen_salt('bf', 4)), now());"
            "update public.users set association_id = 'd0000000-0000-4000-8000-000000000001', "
            "  role_slug = 'member', is_active = true where id = '%1';"
            "insert into public.activity_logs (association_id, user_id, user_name, action, "
            "  entity_type, description, icon_type) select "
            "  'd0000000-0000-4000-8000-000000000001', '%1', 'Heavy', 'update', 'member', "
            "  'entry ' || g, 'member_update' from generate_series(1, 5000) g;"
            "insert into public.notifications (user_id, type, title, message) select '%1', "
            "  'announcement_posted', 'Notice', 'notice ' || g from generate_series(1, 1000) g;"
            "insert into public.conversations (id, user_one_id, user_two_id, association_id) "
            "  values ('f0000000-0000-4000-8000-%3', '%1', "
            "  'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000001');"
            "insert into public.messages (conversation_id, sender_id, receiver_id, message) "
            "  select 'f0000000-0000-4000-8000-%3', '%1', "
            "  'd0000000-0000-4000-8000-000000000104', 'message ' || g "
            "  from generate_series(1, 500) g;")
            .arg(id)
            .arg(n)
            .arg(n, 12, 10, QLatin1Char('0'))
            .toUtf8();
    // An empty id tells main that the seeding failed and that the run has to stop.
    if (!support::execSql(admin, sql.constData()))
        return {};
    return id;
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = bench::runsArgument(argc, argv, 7);

    support::DemoBackend backend;
    if (!backend.start(support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "profile"))
        return 1;
    bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("member@demo.kelmar.test"));

    core::AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    navigator.setInitialRoute(new QWidget);
    std::vector<double> firsts, reopens;
    bool heldInFirstFrame = true;
    // Runs one pass more than asked for, since pass 0 is not recorded: the default of 7 makes 8
    // passes and 7 samples.
    for (int run = 0; run <= runs; ++run) {
        // A new controller per pass starts without a profile, so the first page has to load it.
        // The second page is given the same controller and finds the profile already held; that is
        // the difference the two figures show.
        profile::ProfileController holder(&demo.client());
        QElapsedTimer t;
        t.start();
        auto *page = new profile::ProfilePage(nullptr, &holder);
        navigator.push(page);
        // The first figure ends when the page has its profile, before the reveal has been drawn.
        bench::spinUntil([&] { return !page->profile()->isEmpty(); });
        const double first = t.nsecsElapsed() / 1e6;
        navigator.pop();
        // Restarted before the page is constructed, so building the widgets is part of the
        // re-opening time.
        t.restart();
        auto *again = new profile::ProfilePage(nullptr, &holder);
        const double built = t.nsecsElapsed() / 1e6;
        navigator.push(again);
        // Shows how much of the re-opening went into construction alone. With the variable set,
        // the print itself falls inside the timed span.
        if (qEnvironmentVariableIsSet("PROFILE_BENCH_TRACE"))
            std::printf("  built %.1f ms\n", built);
        // One pass over the pending events, with no waiting for a reply: the page gets the chance
        // to draw its first frame with what it already has.
        QCoreApplication::processEvents();
        const double reopen = t.nsecsElapsed() / 1e6;
        // Checked straight after that single pass, so a profile arriving later from the network
        // does not count. One miss in any pass, the unrecorded one included, turns the answer to
        // "no" for the whole run.
        heldInFirstFrame = heldInFirstFrame && !again->profile()->isEmpty();
        navigator.pop();
        // Lets the events queued by the pop run while `holder`, which the popped page was given,
        // still exists; it is destroyed at the end of this pass.
        QCoreApplication::processEvents();
        if (run > 0) { // the first run warms the connections
            firsts.push_back(first);
            reopens.push_back(reopen);
        }
    }
    std::printf("profile first opening to reveal: median %.1f ms (target < 150 ms)\n",
                median(firsts));
    std::printf("profile re-opening to first frame: median %.1f ms, held profile in it: %s\n",
                median(reopens), heldInFirstFrame ? "yes" : "no");

    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // A plain network manager instead of the demo client, whose session belongs to another member:
    // each deletion has to be called with the token of the member being deleted.
    QNetworkAccessManager network;
    const QString url = backend.info().value("url").toString();
    const QByteArray anon = backend.info().value("anon_key").toString().toUtf8();
    std::vector<double> deletions;
    // Each call uses up its member, so each run seeds a new one, numbered from 1. Seeding and
    // login stay outside the timer.
    for (int run = 1; run <= runs; ++run) {
        const QString id = seedHeavyMember(admin, run);
        if (id.isEmpty())
            return 1;
        // Its own session, as the member deleting themselves.
        QNetworkRequest login(QUrl(url + "/auth/v1/token?grant_type=password"));
        login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        login.setRawHeader("apikey", anon);
        // The address has to match the one seedHeavyMember built from the same number.
        QNetworkReply *signedIn = network.post(
            login, QJsonDocument(
                       QJsonObject{{"email", QStringLiteral("heavy%1@bench.kelmar.test").arg(run)},
                                   {"password", "Bench-pass-1"}})
                       .toJson());
        bench::spinUntil([&] { return signedIn->isFinished(); });
        // Missing JSON fields read as empty strings, so a refused login leaves an empty token
        // here; the check comes with the status of the deletion call.
        const QByteArray token = QJsonDocument::fromJson(signedIn->readAll())
                                     .object()
                                     .value("access_token")
                                     .toString()
                                     .toUtf8();
        signedIn->deleteLater();
        QNetworkRequest call(QUrl(url + "/functions/v1/delete-user-account"));
        call.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        call.setRawHeader("apikey", anon);
        call.setRawHeader("Authorization", "Bearer " + token);
        // Started after the login, so the figure is the round trip of the deletion request alone,
        // as the client sees it.
        QElapsedTimer t;
        t.start();
        QNetworkReply *reply = network.post(call, QByteArray("{}"));
        bench::spinUntil([&] { return reply->isFinished(); });
        const double ms = t.nsecsElapsed() / 1e6;
        // When no HTTP answer came at all, the attribute is absent and reads as 0, which the
        // message below then prints.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        // Stops at the first refusal. A refused call deletes nothing and would pull the median
        // down with a meaningless figure.
        if (status != 200) {
            std::printf("delete-user-account answered %d\n", status);
            return 1;
        }
        deletions.push_back(ms);
    }
    PQfinish(admin);
    std::printf("delete-user-account (5,000 activity entries, 1,000 notices, 500 messages): "
                "median %.1f ms (target < 500 ms)\n",
                median(deletions));
    // The targets are printed for comparison and do not affect the exit code.
    return 0;
}
