// The backend's rule runner over the demo association grown to 1,000 members with every rule
// due (500 invoices, 100 pending proofs, 20 meetings of 200 invitees, 5 votes closing soon), a
// repeat run with nothing new, and the automation center's first load as the administrator
// (medians of the runs after a warm-up for the load). Exits with 2 when a target is missed.
//
//     build/bin/automation_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/services/activity_log_service.h"
#include "features/automation/services/automation_center_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <cstdio>
#include <vector>

using namespace kelmar;

namespace {

// Used both in the text of the run call and as %1 in the set-up SQL, so the rows are added to the
// same association that the runner works on.
const char *const kAssociation = "d0000000-0000-4000-8000-000000000001";

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// One run at `now`, timed; its "events|sent|skipped|failed".
QByteArray run(PGconn *conn, const char *now, double *ms) {
    // The instant is passed to the runner as an argument, so which rules are due follows from the
    // seeded dates and not from the clock of the machine. Both values are put into the SQL as they
    // are, so `now` has to be plain timestamp text.
    const QByteArray sql = QByteArray("select kelmar.run_automation_for('") + kAssociation +
                           "', '" + now + "', 'bench')";
    QElapsedTimer t;
    t.start();
    // PQexec waits for the complete answer. The time is taken right after it, so reading the
    // counts back below is not part of the figure.
    PGresult *r = PQexec(conn, sql.constData());
    *ms = msSince(t);
    // A failed call gives its message in place of the counts, and main prints whatever comes back.
    // The time is already stored by then.
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) {
        const QByteArray error = QByteArray("error: ") + PQerrorMessage(conn);
        PQclear(r);
        return error;
    }
    // Copied before PQclear, because the pointer from PQgetvalue belongs to the result and dies
    // with it.
    const QByteArray id = PQgetvalue(r, 0, 0);
    PQclear(r);
    // The runner returns the id of its log row, and the counts are read from that row, joined with
    // bars into one string.
    const QByteArray counts = "select events_created || '|' || sent_count || '|' || "
                              "skipped_count || '|' || failed_count from "
                              "public.automation_run_logs where id = '" +
                              id + "'";
    r = PQexec(conn, counts.constData());
    // "none" tells a missing log row apart from a run that counted nothing, which would read
    // 0|0|0|0.
    QByteArray out = PQntuples(r) == 1 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray("none");
    PQclear(r);
    return out;
}

} // namespace

// The rule runs come first, on the superuser's connection, and the center is loaded afterwards, so
// it reads an association that already has their log rows. Returns 1 when the set-up fails.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 5);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "automation"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    // This connection stays open until the loads are done, since run() needs it for the timed
    // calls as well as the set-up.
    if (!admin)
        return 1;
    const QByteArray grow =
        QStringLiteral(
            "set session_replication_role = replica;"
            "insert into auth.users (id, email) select ('b0000000-0000-4000-8000-' || "
            "lpad(m::text, 12, '0'))::uuid, 'bench' || m || '@bench.kelmar.test' from "
            "generate_series(1, 1000) m;"
            "insert into public.users (id, association_id, email, first_name, last_name, "
            "role_slug, is_active, last_seen) select ('b0000000-0000-4000-8000-' || "
            "lpad(m::text, 12, '0'))::uuid, '%1', 'bench' || m || '@bench.kelmar.test', "
            "'Member', m::text, 'member', true, '2030-01-01Z' from generate_series(1, 1000) m;"
            "set session_replication_role = origin;"
            "insert into public.subscriptions (association_id, plan_id, status) values ('%1', "
            "(select id from public.plans where name = 'premium'), 'active') on conflict "
            "(association_id) do update set plan_id = excluded.plan_id, status = 'active';"
            "update public.automation_rules set is_enabled = true, config = config || "
            "'{\"day_of_week\": 5}' where association_id = '%1' and rule_code = 'weekly_digest';"
            "insert into public.member_invoices (association_id, member_id, title, amount, "
            "status, due_date) select '%1', ('b0000000-0000-4000-8000-' || lpad(m::text, 12, "
            "'0'))::uuid, 'Bench dues', 25, 'unpaid', case when m % 2 = 0 then "
            "'2031-01-02T12:00:00Z'::timestamptz else '2030-12-20T12:00:00Z' end from "
            "generate_series(1, 500) m;"
            "insert into public.member_payments (id, association_id, member_id, payment_number, "
            "status, gross_amount) select ('b1000000-0000-4000-8000-' || lpad(m::text, 12, "
            "'0'))::uuid, '%1', ('b0000000-0000-4000-8000-' || lpad(m::text, 12, '0'))::uuid, "
            "'BENCH-' || m, 'pending_confirmation', 25 from generate_series(1, 100) m;"
            "insert into public.payment_proofs (association_id, payment_id, member_id, status, "
            "uploaded_at) select '%1', ('b1000000-0000-4000-8000-' || lpad(m::text, 12, "
            "'0'))::uuid, ('b0000000-0000-4000-8000-' || lpad(m::text, 12, '0'))::uuid, "
            "'pending', '2030-12-30Z' from generate_series(1, 100) m;"
            "insert into public.meetings (id, association_id, title, status, start_at, end_at) "
            "select ('b2000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, '%1', "
            "'Bench meeting ' || k, 'upcoming', '2031-01-01T20:00:00Z', "
            "'2031-01-01T21:00:00Z' from generate_series(1, 20) k;"
            "insert into public.meeting_participants (association_id, meeting_id, user_id) "
            "select '%1', ('b2000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, "
            "('b0000000-0000-4000-8000-' || lpad((((k - 1) * 50 + m - 1) % 1000 + 1)::text, "
            "12, '0'))::uuid from generate_series(1, 20) k, generate_series(1, 200) m;"
            "insert into public.votes (association_id, title, status, start_at, end_at) select "
            "'%1', 'Bench vote ' || k, 'active', '2030-12-30Z', '2031-01-01T14:00:00Z' from "
            "generate_series(1, 5) k;"
            "analyze;")
            .arg(QString::fromLatin1(kAssociation))
            .toUtf8();
    // Only the users are written in the replica role; the rows after them go in with triggers and
    // foreign keys on. Seen from 10:00 on 2031-01-01, even invoices fall due in 26 hours and odd
    // ones are nearly 12 days late, the meetings start in 10 hours and the votes close in 4.
    // Meeting k invites 200 members from number (k - 1) * 50 + 1: meeting 2 has 51 to 250, and
    // meeting 20 wraps from 1000 back to 1, which puts each member in four meetings.
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;

    // 2031-01-01 is a Wednesday; the digest is set to Friday so that it waits, every other
    // rule is due at this instant.
    double first = 0, repeat = 0;
    // Measured once and not as a median, because the run itself uses up what was due; the same
    // instant again would find that work done.
    const QByteArray counts = run(admin, "2031-01-01T10:00:00Z", &first);
    run(admin, "2031-01-01T10:00:30Z", &repeat);
    std::vector<double> repeats;
    for (int i = 0; i < runs; ++i) {
        double ms = 0;
        // Each repeat is set one minute later than the one before: the default five runs go from
        // 10:01 to 10:05, well before the seeded meetings start or the votes close.
        const QByteArray at = "2031-01-01T10:0" + QByteArray::number(1 + i) + ":00Z";
        run(admin, at.constData(), &ms);
        repeats.push_back(ms);
    }
    // The median of the repeats alone; the first run has its own figure and its own target.
    const double idle = kelmar::support::median(repeats);
    std::printf("first run (events|sent|skipped|failed %s): %.0f ms (target < 1000 ms)\n",
                counts.constData(), first);
    std::printf("repeat run with nothing new: %.0f ms (target < 200 ms)\n", idle);

    kelmar::bench::DemoClient demo(backend);
    core::BackendClient &client = demo.client();
    // The load is made as the association's administrator through the app's client, not on the
    // superuser's connection, so it takes the path the app takes.
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));
    ActivityLogService activity(&client);
    // The service is given pointers to the client and the activity log, so both are declared
    // before it and outlive it.
    automation::AutomationCenterService service(&client, &activity);
    std::vector<double> loads;
    // One pass more than asked for; pass 0 is left out of the times.
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        // waitFor runs the event loop until the task has finished, so the time covers the
        // requests, the replies and the building of the bundle.
        const automation::AutomationCenterBundle bundle = QCoro::waitFor(service.fetchBundle());
        if (i > 0)
            loads.push_back(msSince(t));
        // A figure for an incomplete bundle would mean little, so another number of rules is
        // reported. The message goes to stderr and leaves the exit code alone.
        if (bundle.rules.size() != 12)
            std::fprintf(stderr, "bundle has %d rules\n", int(bundle.rules.size()));
    }
    const double load = kelmar::support::median(loads);
    std::printf("automation center first load: %.0f ms (target < 200 ms)\n", load);
    PQfinish(admin);
    // All three targets have to hold: the single first run, the median repeat and the median load.
    return first < 1000 && idle < 200 && load < 200 ? 0 : 2;
}
