// The meetings dashboard load for 80 meetings of 100 participants each (every participant with
// an answer and an attendance row, five agenda items per meeting) through the app's service
// from a local kelmar-backend (started here on a temporary data folder, signed in as the demo
// secretary), and the hub's search over the loaded meetings, one keystroke at a time until the
// page is drawn. Targets: the load under 400 ms, a keystroke under 16 ms (medians).
//
//     build/bin/meetings_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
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
using namespace kelmar::meetings;

namespace {

constexpr int kMeetings = 80;
// Counts the secretary too: the script adds members 2 to 100, which is 99 rows. 80 meetings of 100
// make 8,000 participant rows, and as many answers and attendance rows.
constexpr int kParticipants = 100;

} // namespace

// Runs in three stages: fill the database, time the service's load, then time the search on a page
// fed with the data of the last load. The search figures therefore contain no backend time.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "meetings"))
        return 1;

    // The secretary moves to an association of the bench's own with 99 more members; the rows
    // are written by the superuser without the row triggers, which the reads do not need.
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // The statements build on each other: participants are selected from the meetings and users
    // inserted before them, and answers and attendance from the participants. The replica role
    // keeps ordinary triggers, foreign key checks among them, from firing until origin is
    // restored. The closing analyze gives the planner statistics for the new rows. Example:
    // meeting 42 is "Town hall 42", upcoming, two days ahead, in "Hall 6" with "Host 2". In the
    // SQL, keep the space after a modulo sign: "g %2" would be taken as a place marker by arg(),
    // while "g % 2" is not.
    const QByteArray grow =
        QStringLiteral(
            "set session_replication_role = replica;"
            "insert into public.associations (id, name, type, slug, country, status) values "
            "('b0000000-0000-4000-8000-000000000001', 'Bench Association', 'Club', "
            "'bench-association', 'Kenya', 'active');"
            "update public.users set association_id = 'b0000000-0000-4000-8000-000000000001' "
            "where email = 'secretary@demo.kelmar.test';"
            "insert into public.users (id, association_id, email, first_name, last_name, "
            "role_slug, is_active) select gen_random_uuid(), "
            "'b0000000-0000-4000-8000-000000000001', 'bench' || m || '@bench.kelmar.test', "
            "'Member', m::text, 'member', true from generate_series(2, %2) m;"
            "insert into public.meetings (id, association_id, title, status, start_at, end_at, "
            "timezone, venue_name, host_name) select ('c0000000-0000-4000-8000-' || "
            "lpad(g::text, 12, '0'))::uuid, 'b0000000-0000-4000-8000-000000000001', "
            "case g % 4 when 0 then 'Committee meeting ' when 1 then 'Board review ' when 2 "
            "then 'Town hall ' else 'Workshop ' end || g, case when g % 2 = 0 then 'upcoming' "
            "else 'completed' end, now() + (g - 40) * interval '1 day', now() + (g - 40) * "
            "interval '1 day' + interval '2 hours', 'Europe/London', 'Hall ' || (g % 9), "
            "'Host ' || (g % 5) from generate_series(1, %1) g;"
            "insert into public.meeting_participants (association_id, meeting_id, user_id, "
            "display_name, email) select m.association_id, m.id, u.id, u.first_name || ' ' || "
            "u.last_name, u.email from public.meetings m join public.users u on "
            "u.association_id = m.association_id where m.association_id = "
            "'b0000000-0000-4000-8000-000000000001';"
            "insert into public.meeting_rsvp (association_id, meeting_id, participant_id, status) "
            "select association_id, meeting_id, id, (array['going','maybe','notAttending',"
            "'pending'])[1 + abs(hashtext(id::text)) % 4] from public.meeting_participants "
            "where association_id = 'b0000000-0000-4000-8000-000000000001';"
            "insert into public.meeting_attendance (association_id, meeting_id, participant_id, "
            "member_id, status) select association_id, meeting_id, id, user_id, "
            "(array['present','late','absent','pending'])[1 + abs(hashtext(id::text)) % 4] from "
            "public.meeting_participants where association_id = "
            "'b0000000-0000-4000-8000-000000000001';"
            "insert into public.meeting_agenda_items (association_id, meeting_id, title, "
            "position) select m.association_id, m.id, 'Item ' || i || ' budget and plans', i "
            "from public.meetings m, generate_series(0, 4) i where m.association_id = "
            "'b0000000-0000-4000-8000-000000000001';"
            "set session_replication_role = origin; analyze;")
            .arg(kMeetings)
            .arg(kParticipants)
            .toUtf8();
    // The bench stops here if the script fails, since timings over a partly filled database would
    // mean nothing.
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    // The set-up connection is closed before the timed part begins.
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    // Signs in after the script has moved this user, so the session belongs to a member of the
    // bench's association.
    demo.signIn(QStringLiteral("secretary@demo.kelmar.test"));
    MeetingsService service(&client);
    std::vector<double> loads;
    MeetingsDashboardData data;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // waitFor runs an event loop until the coroutine has finished, so the time covers the
        // request and the building of the records. The last result stays in data for the search
        // part.
        data = QCoro::waitFor(service.fetchMeetingsDashboard());
        if (run > 0) // the first run warms the connections and the server's caches
            loads.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Printed with the result so that a reader can check that the load was complete: 80 meetings
    // and 8,000 participants are expected.
    qsizetype participants = 0;
    for (const MeetingRecord &m : data.meetings)
        participants += m.participants.size();
    const double load = kelmar::support::median(loads);
    std::printf("fetchMeetingsDashboard, %lld meetings, %lld participants, %d runs: median %.1f "
                "ms, worst %.1f ms (target < 400 ms)\n",
                static_cast<long long>(data.meetings.size()), static_cast<long long>(participants),
                runs, load, *std::max_element(loads.begin(), loads.end()));

    // The override answers with a copy of the loaded data, whatever role is asked for, so the hub
    // does not fetch the dashboard again. It has to be in place before the hub is created.
    ProviderScope::startRoot({meetingsDashboardProvider.overrideWith(
        [data](Ref, MeetingsRole) -> QCoro::Task<MeetingsDashboardData> { co_return data; })});
    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    auto *hub = new MeetingsHubPage(MeetingsRole::secretary, MeetingsTab::all);
    navigator.setInitialRoute(hub);
    // The search field may appear only after the provider's task has delivered, so events are
    // handled until it is there. 20 rounds of at most about 50 ms bound the wait to roughly a
    // second.
    for (int i = 0; i < 20 && !hub->findChild<QLineEdit *>("meetingsSearchField"); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto *field = hub->findChild<QLineEdit *>("meetingsSearchField");
    if (!field) {
        std::fprintf(stderr, "the hub did not show its search field\n");
        return 1;
    }
    std::vector<double> keystrokes;
    // In the seeded rows "town hall 4" begins titles such as "Town hall 42", "budget" occurs only
    // in agenda item titles, and "committee 1" is in no title as it stands, because those read
    // "Committee meeting" and a number.
    const QStringList words{QStringLiteral("town hall 4"), QStringLiteral("budget"),
                            QStringLiteral("committee 1")};
    // The words have 11, 6 and 11 characters, so a round types 28 prefixes and the four rounds
    // give 112 samples.
    for (int round = 0; round < 4; ++round) {
        for (const QString &word : words) {
            for (qsizetype n = 1; n <= word.size(); ++n) {
                QElapsedTimer timer;
                timer.start();
                // Each step sets the whole prefix, such as "b", "bu", "bud", in place of a real
                // key press.
                field->setText(word.left(n));
                // repaint() draws before it returns, whereas update() would only post a paint
                // event and leave the drawing out of the time.
                hub->repaint();
                keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
                // Work the keystroke left in the event queue runs after the sample is taken, so
                // neither this keystroke nor the next one is charged for it.
                QCoreApplication::processEvents();
            }
            // Empties the field untimed, so the next word starts from an empty search.
            field->clear();
            QCoreApplication::processEvents();
        }
    }
    const double keystroke = kelmar::support::median(keystrokes);
    std::printf("hub search over %lld meetings, %zu keystrokes until drawn: median %.2f ms, worst "
                "%.2f ms (target < 16 ms)\n",
                static_cast<long long>(data.meetings.size()), keystrokes.size(), keystroke,
                *std::max_element(keystrokes.begin(), keystrokes.end()));
    ProviderScope::resetRoot();
    // Clears the global pointer while demo, which supplies the client, is still alive; demo goes
    // when main returns.
    BackendClient::setInstance(nullptr);
    // The medians decide the exit code, 0 or 2; the worst values are only printed. Set-up failures
    // and a missing search field return 1 earlier.
    return load < 400 && keystroke < 16 ? 0 : 2;
}
