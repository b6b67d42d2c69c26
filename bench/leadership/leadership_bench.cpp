// The leadership workspace at 1,000 members: Harbourview of the demo seed (a local
// kelmar-backend started here on a temporary data folder) grown to 1,000 members with 24 meetings
// of 500 participants, 40 votes with 30,000 ballots, 300 activity rows and a year of dues
// invoices, read by its administrator. Targets (medians): scoring, counts and vacancies of rows
// of that size under 200 ms; the full load, dues reports included, under 2 s; a keystroke in the
// hub's search to the updated list under 50 ms.
//
//     build/bin/leadership_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/role_assignment/pages/role_assignment_hub_page.h"
#include "features/role_assignment/providers/leadership_providers.h"
#include "features/role_assignment/services/leadership_scoring.h"
#include "features/role_assignment/services/role_assignment_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::role_assignment;

namespace {

// The fill SQL below puts this id in place of %1, so it must be the association whose
// administrator signs in later.
const char *kHarbourview = "d0000000-0000-4000-8000-000000000001";

// The vector must not be empty: the largest value is read through an iterator that would otherwise
// point past the end.
void report(const char *what, const std::vector<double> &values, double target) {
    std::printf("%s: median %.1f ms, worst %.1f ms (target < %.0f ms)\n", what,
                kelmar::support::median(values), *std::max_element(values.begin(), values.end()),
                target);
}

// Rows of the benchmark's size, made in memory.
LeadershipRawRows syntheticRows(const QDateTime &now) {
    LeadershipRawRows rows;
    // Every value follows from the loop index, so apart from the dates, which hang on now, the
    // rows are the same in each run of the program and timings can be compared.
    for (int m = 0; m < 1000; ++m) {
        const QString id = QStringLiteral("member-%1").arg(m);
        rows.members << QJsonObject{{"id", id},
                                    {"first_name", "Member"},
                                    {"last_name", QString::number(m)},
                                    {"email", id + "@example.org"},
                                    {"role_slug", m < 5 ? "treasurer" : "member"},
                                    {"is_active", true},
                                    {"is_email_verified", m % 4 != 0},
                                    {"created_at", "2025-01-01T10:00:00"},
                                    {"last_seen", now.addDays(-(m % 40)).toString(Qt::ISODate)}};
        financial_reports::DuesComplianceMemberReport d;
        d.memberId = id;
        d.invoicesRaised = 12;
        // Spreads the rates over 13 steps from 0 to 1: member 6 gets 0.5 and member 12 gets 1. The
        // divisor is 12.0 because an integer division would leave only 0 and 1.
        d.complianceRate = (m % 13) / 12.0;
        rows.dues << d;
    }
    const char *rsvp[] = {"going", "maybe", "notAttending", "pending"};
    const char *att[] = {"present", "late", "absent", "pending"};
    for (int meeting = 0; meeting < 24; ++meeting)
        for (int p = 0; p < 500; ++p) {
            // Steps of two from a start that moves with the meeting. Since p * 2 stays below
            // 1,000, the 500 participants of one meeting are all different members. In meeting 1,
            // p = 0 gives member 37, p = 481 member 999, and p = 482 wraps round to member 1.
            const int m = (meeting * 37 + p * 2) % 1000;
            // The reply and attendance rows carry only this id, so it is what leads from them
            // through the participation row to the member. It has to be unique over all 24
            // meetings, hence both indexes.
            const QString pid = QStringLiteral("p-%1-%2").arg(meeting).arg(p);
            rows.participations << QJsonObject{{"id", pid},
                                               {"user_id", QStringLiteral("member-%1").arg(m)}};
            rows.rsvps << QJsonObject{{"participant_id", pid}, {"status", rsvp[(m + meeting) % 4]}};
            rows.attendance << QJsonObject{{"participant_id", pid},
                                           {"status", att[(m * 3 + meeting) % 4]}};
        }
    for (int v = 0; v < 40; ++v) {
        const QString id = QStringLiteral("vote-%1").arg(v);
        // Votes 0, 5, 10 and so on up to 35 are scheduled, 8 of 40, and the rest closed. Votes 0,
        // 7, 14, 21, 28 and 35 are for executives only, so 0 and 35 are both.
        rows.votes << QJsonObject{{"id", id},
                                  {"status", v % 5 == 0 ? "scheduled" : "closed"},
                                  {"audience", v % 7 == 0 ? "executivesOnly" : "allMembers"},
                                  {"requires_active_membership", true}};
        // 7 and 1,000 share no factor, so the 750 ballots of one vote come from 750 different
        // members: in vote 0, b = 142 gives member 994 and b = 143 wraps to member 1. Adding v
        // shifts the set of voters from vote to vote.
        for (int b = 0; b < 750; ++b)
            rows.ballots << QJsonObject{
                {"vote_id", id},
                {"voter_user_id", QStringLiteral("member-%1").arg((b * 7 + v) % 1000)}};
    }
    // One entry every two hours back from now, the oldest 598 hours old. a * 3 reaches 897 at
    // most, so the 300 entries belong to 300 different members.
    for (int a = 0; a < 300; ++a)
        rows.activity << QJsonObject{{"user_id", QStringLiteral("member-%1").arg(a * 3 % 1000)},
                                     {"description", "Did something"},
                                     {"icon_type", "comment"},
                                     {"created_at", now.addSecs(-a * 7200).toString(Qt::ISODate)}};
    return rows;
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // QApplication reads this variable when it is constructed, so it is set first, and only when
    // the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 7);

    // Scoring, counts and vacancies in memory.
    const QDateTime now = QDateTime::currentDateTime();
    // Built once, outside the timer, and const, so that each run scores the same input and the
    // cost of making the rows is left out.
    const LeadershipRawRows rows = syntheticRows(now);
    // Shares its name with the scoring namespace used in the loop. Both work, because the lookup
    // of a name in front of :: passes over variables; anywhere else in main the plain name means
    // this vector.
    std::vector<double> scoring;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QList<LeadershipMemberRecord> members = scoring::buildMemberRecords(rows, now);
        // The records are moved in, so the figure holds no copy of the list, and members must not
        // be used after this line.
        const LeadershipDashboardData d = scoring::buildDashboard("Bench", std::move(members), {});
        if (run > 0)
            scoring.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Checked after the time is taken. A result that lost members would make the figure
        // meaningless, so the bench stops with 1 instead of reporting it.
        if (d.totalMembers != 1000)
            return 1;
    }
    report("scoring, counts and vacancies of 1,000 members", scoring, 200);

    // Started only after the scoring part, so that the backend and its database take no processor
    // time from that measurement. Being declared before the client and the navigator, it is also
    // destroyed after them.
    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "leadership"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // Ids are built from a prefix and a padded number counted from 1, so later inserts can name a
    // row without looking it up; hence the 1 + in front of each modulo. The users insert takes
    // over rows that already exist under those ids instead of failing. Invoices run over 12
    // months, unpaid where (g + k) % 5 is 0: member 1 has months 4 and 9 open, member 5 months 0,
    // 5 and 10. A % followed by a space is no place marker for arg(), so the modulos pass through
    // unchanged.
    const QByteArray grow =
        QStringLiteral(
            "insert into auth.users (id, email, raw_user_meta_data) select ('b0000000-0000-4000-"
            "8000-' || lpad(g::text, 12, '0'))::uuid, 'bench' || g || '@leaders.example', '{}' "
            "from generate_series(1, 1000) g;"
            "insert into public.users (id, association_id, first_name, last_name, email, "
            "role_slug, is_active, status, is_email_verified, last_seen) select ('b0000000-0000-"
            "4000-8000-' || lpad(g::text, 12, '0'))::uuid, '%1', 'Bench', 'Member ' || g, 'bench' "
            "|| g || '@leaders.example', 'member', true, 'active', g % 4 <> 0, now() - "
            "make_interval(days => g % 40) from generate_series(1, 1000) g on conflict (id) do "
            "update set association_id = excluded.association_id, first_name = "
            "excluded.first_name, last_name = excluded.last_name, is_active = true, status = "
            "'active', is_email_verified = excluded.is_email_verified, last_seen = "
            "excluded.last_seen;"
            "insert into public.meetings (id, association_id, title, status, start_at, end_at, "
            "timezone) select ('b1000000-0000-4000-8000-' || lpad(m::text, 12, '0'))::uuid, "
            "'%1', 'Bench meeting ' || m, 'completed', now() - make_interval(days => m * 3), "
            "now() - make_interval(days => m * 3) + interval '1 hour', 'UTC' from "
            "generate_series(1, 24) m;"
            "insert into public.meeting_participants (id, association_id, meeting_id, user_id, "
            "display_name) select ('b2000000-0000-4000-' || lpad(m::text, 4, '0') || '-' || "
            "lpad(p::text, 12, '0'))::uuid, '%1', ('b1000000-0000-4000-8000-' || lpad(m::text, "
            "12, '0'))::uuid, ('b0000000-0000-4000-8000-' || lpad((1 + (m * 37 + p * 2) % "
            "1000)::text, 12, '0'))::uuid, 'Bench' from generate_series(1, 24) m cross join "
            "generate_series(1, 500) p;"
            "insert into public.meeting_rsvp (association_id, meeting_id, participant_id, status) "
            "select association_id, meeting_id, id, (array['going', 'maybe', 'notAttending', "
            "'pending'])[1 + abs(hashtext(id::text)) % 4] from public.meeting_participants where "
            "display_name = 'Bench';"
            "insert into public.meeting_attendance (association_id, meeting_id, participant_id, "
            "status) select association_id, meeting_id, id, (array['present', 'late', 'absent', "
            "'pending'])[1 + abs(hashtext(id::text || 'a')) % 4] from "
            "public.meeting_participants where display_name = 'Bench';"
            "insert into public.votes (id, association_id, title, type, status, audience, "
            "is_anonymous, start_at, end_at, timezone) select ('b3000000-0000-4000-8000-' || "
            "lpad(v::text, 12, '0'))::uuid, '%1', 'Bench vote ' || v, 'formalVote', 'closed', "
            "'allMembers', v % 3 = 0, now() - interval '20 days', now() - interval '10 days', "
            "'UTC' from generate_series(1, 40) v;"
            "insert into public.vote_ballots (association_id, vote_id, voter_user_id, "
            "responded_at) select '%1', ('b3000000-0000-4000-8000-' || lpad(v::text, 12, "
            "'0'))::uuid, ('b0000000-0000-4000-8000-' || lpad(b::text, 12, '0'))::uuid, now() - "
            "interval '15 days' from generate_series(1, 40) v cross join generate_series(1, 750) "
            "b;"
            "insert into public.activity_logs (association_id, user_id, user_name, action, "
            "entity_type, description, icon_type, created_at) select '%1', "
            "('b0000000-0000-4000-8000-' || lpad((1 + a * 3 % 1000)::text, 12, '0'))::uuid, "
            "'Bench', 'comment', 'member', 'Commented', 'comment', now() - make_interval(hours "
            "=> a) from generate_series(1, 300) a;"
            "insert into public.member_invoices (association_id, member_id, title, invoice_kind, "
            "amount, status, due_date, paid_at) select '%1', ('b0000000-0000-4000-8000-' || "
            "lpad(g::text, 12, '0'))::uuid, 'Dues', 'dues', 10, case when (g + k) % 5 = 0 then "
            "'unpaid' else 'paid' end, now() - make_interval(months => k), case when (g + k) % 5 "
            "= 0 then null else now() - make_interval(months => k) end from generate_series(1, "
            "1000) g cross join generate_series(0, 11) k;"
            "analyze;")
            .arg(QString::fromLatin1(kHarbourview))
            .toUtf8();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    // Nothing below reads the database directly; from here on all data comes through the signed-in
    // client.
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));
    RoleAssignmentService service(&demo.client());
    std::vector<double> loads;
    int members = 0;
    // The first load warms up and is not recorded. Every run starts with an empty data object, so
    // a figure always stands for a whole load.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        LeadershipDashboardData data;
        // Everything the coroutine needs is passed as a parameter, because parameters are copied
        // into its frame, while captures would stay in the lambda object and be valid only as long
        // as that lives. The flag is set after the result is stored, so done means that data is
        // complete.
        auto task = [](RoleAssignmentService *s, LeadershipDashboardData *out,
                       bool *flag) -> QCoro::Task<> {
            *out = co_await s->fetchDashboard();
            *flag = true;
        };
        // The coroutine writes through pointers to this iteration's locals, so the loop must not
        // move on before done is set.
        auto running = task(&service, &data, &done);
        kelmar::bench::spinUntil([&] { return done; }, 60000);
        if (run > 0)
            loads.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Printed below as a check that the load really covered a membership of the intended size.
        members = data.totalMembers;
    }
    std::printf("members loaded: %d\n", members);
    report("full load from the local backend, dues reports included", loads, 2000);
    // the same load with empty dues reports: what the workspace's own reads and scoring cost
    RoleAssignmentService ownReads(
        &demo.client(),
        [](QList<financial_reports::FinancialReportFilters> filters)
            -> QCoro::Task<QList<financial_reports::DuesComplianceReport>> {
            // One empty report for each filter asked for, so the answer keeps the length the
            // service would get from the real reports.
            co_return QList<financial_reports::DuesComplianceReport>(filters.size());
        });
    std::vector<double> own;
    // The same loop as above, with a service that differs only in its dues reports; the gap
    // between the two medians is roughly what those reports cost.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        LeadershipDashboardData data;
        auto task = [](RoleAssignmentService *s, LeadershipDashboardData *out,
                       bool *flag) -> QCoro::Task<> {
            *out = co_await s->fetchDashboard();
            *flag = true;
        };
        auto running = task(&ownReads, &data, &done);
        kelmar::bench::spinUntil([&] { return done; }, 60000);
        if (run > 0)
            own.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Shown for comparison only: this median has no part in the exit code.
    report("the same load without the dues reports (for reference)", own, 2000);

    // The root scope has to exist before the hub page is built, as the page is handed over already
    // constructed.
    ProviderScope::startRoot();
    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    navigator.setInitialRoute(new RoleAssignmentHubPage);
    kelmar::bench::spinUntil(
        [&] {
            // A visible member card shows that the hub has its data. Typing earlier would time the
            // first load instead of the filtering.
            for (QWidget *w : navigator.findChildren<QWidget *>("LeadershipMemberCard"))
                if (w->isVisible())
                    return true;
            return false;
        },
        60000);
    QLineEdit *search = nullptr;
    // Only a field on screen is accepted, since the hub may hold others of the same name that are
    // hidden. Without one the bench stops with 1, as there is nothing to type into.
    for (QLineEdit *f : navigator.findChildren<QLineEdit *>("hubSearchField"))
        if (f->isVisible())
            search = f;
    if (!search)
        return 1;
    const QStringList words{"b", "be", "ben", "benc", "bench", "bench m", "bench member 1"};
    std::vector<double> keys;
    // All seven words are typed at least once. Neighbouring texts always differ, also where the
    // list wraps from the last word back to "b"; that matters because QLineEdit emits no change
    // for a text it already holds. No run is dropped as a warm-up.
    for (int run = 0; run < std::max(runs, int(words.size())); ++run) {
        QElapsedTimer timer;
        timer.start();
        search->setText(words[run % words.size()]);
        // One pass over the pending events and then an immediate redraw, with no wait for a reply,
        // so the figure covers the filtering done on members already loaded.
        QCoreApplication::processEvents();
        navigator.repaint();
        keys.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report("hub search keystroke to the updated list", keys, 50);
    ProviderScope::resetRoot();
    // The client belongs to demo, which is destroyed on return, so the global pointer to it is
    // cleared first.
    BackendClient::setInstance(nullptr);
    // Only these three medians decide between 0 and 2. The worst values are printed but one slow
    // run does not fail the bench.
    return kelmar::support::median(scoring) < 200 && kelmar::support::median(loads) < 2000 &&
                   kelmar::support::median(keys) < 50
               ? 0
               : 2;
}
