// The voting providers: the five-second clock tick, the details re-read on each tick, and values
// read again for the next signed-in user instead of showing the previous one's.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "features/voting/providers/voting_provider.h"

#include <QApplication>
#include <QTest>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// Puts a hand-driven clock in place for the length of a test. The platform owns it, so the raw
// pointer is valid until the destructor restores the previous clock. It must be created before any
// provider that sets a timer.
struct ManualTime {
    platform::ManualClock *clock = new platform::ManualClock;
    std::unique_ptr<platform::Clock> previous =
        platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    ~ManualTime() { platform::replaceClock(std::move(previous)); }
};

} // namespace

// Time moves only through advance, so the first tick can be pinned to the millisecond: none at
// 4999, value 0 at 5000, value 1 at 10000.
TEST(VotingProviders, TheClockTicksEveryFiveSecondsFromZeroAndNotAtCreation) {
    ManualTime time;
    core::ProviderScope::startRoot();
    QList<int> seen;
    {
        // The inner block limits the life of this subscription; its end leaves the provider
        // without a watcher.
        core::Subscription watch = core::ProviderScope::root().watch(_votingClockTickProvider, [&] {
            const auto &v = core::ProviderScope::root().read(_votingClockTickProvider);
            // Until the first tick the provider holds no value, so value() must not be read
            // without this check.
            if (v.hasValue())
                seen << v.value();
        });
        time.clock->advance(std::chrono::milliseconds(4999));
        EXPECT_TRUE(seen.isEmpty());
        time.clock->advance(std::chrono::milliseconds(1));
        time.clock->advance(std::chrono::milliseconds(5000));
        EXPECT_EQ(seen, (QList<int>{0, 1}));
    }
    // Disposal is deferred, so pending events and the scope have to be worked off before the clock
    // moves again. Otherwise a leftover timer could still tick.
    QApplication::processEvents();
    core::ProviderScope::root().flush();
    time.clock->advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(seen, (QList<int>{0, 1})) << "disposed with its last watcher";
    // The scope goes before ManualTime restores the clock, so providers are torn down while their
    // clock still exists.
    core::ProviderScope::resetRoot();
}

TEST(VotingProviders, DetailsAreReadAgainOnEachTickAndForTheNextSignedInUser) {
    ManualTime time;
    ShellSession session;
    const TestTenant t = createTenant();
    const QString draft =
        adminSql("insert into public.votes (association_id, title, status) values ($1, 'Quiet', "
                 "'draft') returning id",
                 {t.associationId.toUtf8()})
            .value();
    session.signIn(t.secretary);
    core::ProviderScope::startRoot();
    // The same role and id are used to the end. The later refusal therefore comes from the change
    // of user, not from a different provider argument.
    const auto &details = voteDetailsProvider({MeetingsRole::secretary, draft});
    // The callback does nothing, but the subscription keeps the provider alive between ticks.
    core::Subscription watch = core::ProviderScope::root().watch(details, [] {});
    auto settled = [&] {
        return !core::ProviderScope::root().read(details).isLoading();
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, 10000));
    ASSERT_TRUE(core::ProviderScope::root().read(details).hasValue());
    EXPECT_EQ(core::ProviderScope::root().read(details).value().title, "Quiet");

    // The title changes behind the client's back, so the tick is what has to bring it in.
    adminSql("update public.votes set title = 'Renamed' where id = $1", {draft.toUtf8()});
    time.clock->advance(std::chrono::milliseconds(5000));
    // The clock is manual but the backend answers in real time, hence the polling. The old value
    // may still be present during the re-read, so the title itself is awaited.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &v = core::ProviderScope::root().read(details);
            return !v.isLoading() && v.hasValue() && v.value().title == "Renamed";
        },
        10000));

    session.signIn(t.member);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settled() && core::ProviderScope::root().read(details).hasError(); }, 10000))
        << "the member may not read the secretary's draft";
    watch.cancel();
    core::ProviderScope::resetRoot();
}
