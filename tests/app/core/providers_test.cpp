// The provider library: lazy creation, dependencies, families, auto-disposal, notifiers,
// asynchronous values and overrides.
#include "core/providers/future_provider.h"
#include "core/providers/notifier_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "core/providers/stream_provider.h"

#include <QCoreApplication>
#include <QString>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace kelmar::core;

namespace {

// The providers below live at namespace scope and outlast any single test, so they report through
// these globals, which SetUp resets. Several creators share the two counters, so an expected count
// covers each of those providers the test touches, rebuilds included.
int g_created = 0;
int g_disposed = 0;
Notifier *g_gate = nullptr; // loads in the tests below wait for its `changed`
int g_loadValue = 0;
bool g_loadFails = false;

void turnEventLoop() {
    QCoreApplication::processEvents();
}

// Resolves the pending loads: each waits for the gate, then reads the globals. Signal awaits
// resume at the next event-loop turn, and so do the waiters of a provider's future.
void openGate() {
    // Set g_loadValue and g_loadFails before calling this: the loads look at them only after they
    // resume, not when they start.
    emit g_gate->changed();
    turnEventLoop();
    turnEventLoop();
}

// Has no auto-dispose option, so once created the value stays until its scope is destroyed.
const Provider<int> counted{[](Ref ref) {
    ++g_created;
    ref.onDispose([] { ++g_disposed; });
    return 42;
}};

// Same as counted except for the option: the value goes away once nobody watches it, though not
// before the next event-loop turn or an explicit flush().
const Provider<int> countedAutoDispose{[](Ref ref) {
                                           ++g_created;
                                           ref.onDispose([] { ++g_disposed; });
                                           return 7;
                                       },
                                       ProviderOptions::autoDisposed()};

// Reading a state provider gives its notifier, not the bare value; callers use state() and
// setState() on it.
const StateProvider<QString> searchQuery{QString()};
const StateProvider<int> factor{2};

// Derived from two others; recomputed when either changes.
const Provider<QString> filtered{[](Ref ref) {
    ++g_created;
    // Both watches come before the branch, so a change of factor is tracked even while the query
    // is empty. With query "ab" and factor 2 the result is "abab".
    const QString query = ref.watch(searchQuery).state();
    const int f = ref.watch(factor).state();
    return query.isEmpty() ? QStringLiteral("all") : query.repeated(f);
}};

// Many queries map to the same result, for example "a" and "ab" both give false, which lets a test
// tell recomputing from a real change.
const Provider<bool> queryIsEmpty{[](Ref ref) {
    ++g_created;
    return ref.watch(searchQuery).state().isEmpty();
}};

// Each distinct name gets its own provider with its own value, creation and disposal.
const ProviderFamily<Provider<QString>, QString> greeting{[](Ref ref, QString name) {
                                                              ++g_created;
                                                              ref.onDispose([] { ++g_disposed; });
                                                              return QStringLiteral("hello ") +
                                                                     name;
                                                          },
                                                          ProviderOptions::autoDisposed()};

const FutureProvider<int> gatedLoad{[](Ref) -> QCoro::Task<int> {
    // The gate is looked up when the load starts, so a gated provider must not be read before
    // SetUp has made one. The failure is thrown after this await, which makes it an asynchronous
    // failure and not one of creation.
    co_await qCoro(g_gate, &Notifier::changed);
    if (g_loadFails)
        throw std::runtime_error("network down");
    co_return g_loadValue;
}};

const FutureProvider<int> gatedLoadAutoDispose{[](Ref ref) -> QCoro::Task<int> {
                                                   ref.onDispose([] { ++g_disposed; });
                                                   co_await qCoro(g_gate, &Notifier::changed);
                                                   co_return g_loadValue;
                                               },
                                               ProviderOptions::autoDisposed()};

const StreamProvider<int> ticks{[](StreamRef<int> ref) {
                                    ++g_created;
                                    ref.onDispose([] { ++g_disposed; });
                                    // Emitted while the stream is being created, so the first read
                                    // already has a value and no loading state is seen.
                                    ref.add(0);
                                    // The scope is the connection's context object, so the
                                    // connection ends with the scope or with the gate, whichever
                                    // goes first. The lambda holds its own copy of ref because the
                                    // creator has returned by the time it runs.
                                    QObject::connect(g_gate, &Notifier::changed, &ref.scope(),
                                                     [ref] { ref.add(g_loadValue); });
                                },
                                ProviderOptions::autoDisposed()};

class ProvidersTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_created = g_disposed = 0;
        g_loadValue = 0;
        g_loadFails = false;
        // A new gate for each test means no connection or waiting load from an earlier one can
        // react to it.
        g_gate = new Notifier;
    }
    void TearDown() override {
        // The scope goes first and one turn follows, so work queued by its destruction runs while
        // the gate still exists. If the test has already reset the scope, this does nothing.
        scope.reset();
        turnEventLoop();
        delete g_gate;
        g_gate = nullptr;
    }
    // An optional lets a test destroy the scope early and look at what was disposed. It is
    // constructed before SetUp creates the gate, which works because providers are created lazily.
    std::optional<ProviderScope> scope{std::in_place};
};

} // namespace

TEST_F(ProvidersTest, ValueIsCreatedOnFirstReadAndOnlyOnce) {
    EXPECT_FALSE(scope->contains(counted));
    EXPECT_EQ(g_created, 0);
    EXPECT_EQ(scope->read(counted), 42);
    EXPECT_EQ(scope->read(counted), 42);
    EXPECT_EQ(g_created, 1);
    // Not auto-disposed: stays without watchers.
    turnEventLoop();
    EXPECT_TRUE(scope->contains(counted));
    // Destroying the scope disposes the values it still holds, even those kept without watchers.
    scope.reset();
    EXPECT_EQ(g_disposed, 1);
}

TEST_F(ProvidersTest, DerivedValueFollowsItsDependenciesAndWakesWatchersOnlyOnRealChange) {
    int wakes = 0;
    auto sub = scope->watch(queryIsEmpty, [&] { ++wakes; });
    EXPECT_TRUE(scope->read(queryIsEmpty));
    scope->read(searchQuery).setState(QStringLiteral("a"));
    EXPECT_FALSE(scope->read(queryIsEmpty));
    EXPECT_EQ(wakes, 1);
    // Recomputed, but the result is the same: the watcher is left alone.
    scope->read(searchQuery).setState(QStringLiteral("ab"));
    // One creation for the first build, one after "a" and one after "ab". The last rebuild
    // happened without anyone reading queryIsEmpty again, since a watched value follows its
    // dependencies by itself.
    EXPECT_EQ(g_created, 3);
    EXPECT_EQ(wakes, 1);
    // Setting the same state again does not even recompute.
    scope->read(searchQuery).setState(QStringLiteral("ab"));
    EXPECT_EQ(g_created, 3);

    auto sub2 = scope->watch(filtered, [] {});
    // The query is still "ab", so the factor of 2 gives two copies and the change to 3 gives
    // three.
    EXPECT_EQ(scope->read(filtered), QStringLiteral("abab"));
    scope->read(factor).setState(3);
    EXPECT_EQ(scope->read(filtered), QStringLiteral("ababab"));
}

TEST_F(ProvidersTest, FamilyMembersAreKeyedByTheirArgument) {
    // The scope finds a value by its provider object, so the family has to return the same object
    // for equal arguments; otherwise a watch and a later read would miss each other.
    EXPECT_EQ(&greeting(QStringLiteral("ann")), &greeting(QStringLiteral("ann")));
    EXPECT_NE(&greeting(QStringLiteral("ann")), &greeting(QStringLiteral("bob")));
    auto a = scope->watch(greeting(QStringLiteral("ann")), [] {});
    auto b = scope->watch(greeting(QStringLiteral("bob")), [] {});
    EXPECT_EQ(scope->read(greeting(QStringLiteral("ann"))), QStringLiteral("hello ann"));
    EXPECT_EQ(scope->read(greeting(QStringLiteral("bob"))), QStringLiteral("hello bob"));
    EXPECT_EQ(g_created, 2);

    // Each member is disposed on its own.
    b.cancel();
    // Cancelling only makes the value eligible; it is dropped on this turn.
    turnEventLoop();
    EXPECT_TRUE(scope->contains(greeting(QStringLiteral("ann"))));
    EXPECT_FALSE(scope->contains(greeting(QStringLiteral("bob"))));

    // Invalidating the family rebuilds every member that has a value.
    scope->invalidate(greeting);
    // Only ann still has a value, so one rebuild takes the count from 2 to 3. Disposals are bob's
    // earlier one plus ann's old value, which makes 2.
    EXPECT_EQ(g_created, 3);
    EXPECT_EQ(g_disposed, 2);
}

TEST_F(ProvidersTest, AutoDisposedValueGoesWithItsLastWatcher) {
    auto first = scope->watch(countedAutoDispose, [] {});
    auto second = scope->watch(countedAutoDispose, [] {});
    EXPECT_EQ(scope->watcherCount(countedAutoDispose), 2);
    first.cancel();
    turnEventLoop();
    EXPECT_TRUE(scope->contains(countedAutoDispose));
    // Assigning an empty subscription ends the old one just as cancel() does. At this moment the
    // value has no watcher, but its disposal waits for the event loop.
    second = Subscription();
    // A new watcher in the same turn keeps the value (a page replacing its subscription).
    auto third = scope->watch(countedAutoDispose, [] {});
    turnEventLoop();
    EXPECT_TRUE(scope->contains(countedAutoDispose));
    EXPECT_EQ(g_created, 1);
    third.cancel();
    turnEventLoop();
    EXPECT_FALSE(scope->contains(countedAutoDispose));
    EXPECT_EQ(g_disposed, 1);
    // The next read makes a fresh one; a read alone does not keep it.
    EXPECT_EQ(scope->read(countedAutoDispose), 7);
    EXPECT_EQ(g_created, 2);
    // Drops unwatched values at once, without waiting for an event-loop turn.
    scope->flush();
    EXPECT_FALSE(scope->contains(countedAutoDispose));
}

TEST_F(ProvidersTest, WatcherTiedToAContextStopsWithIt) {
    int wakes = 0;
    auto *context = new QObject;
    // The subscription itself stays in scope to the end, so only the deletion of the context can
    // explain why the change to "y" causes no wake.
    auto sub = scope->watch(searchQuery, context, [&] { ++wakes; });
    scope->read(searchQuery).setState(QStringLiteral("x"));
    delete context;
    scope->read(searchQuery).setState(QStringLiteral("y"));
    EXPECT_EQ(wakes, 1);
}

TEST_F(ProvidersTest, SubscriptionKeptWhileItsOwnerLives) {
    int wakes = 0;
    auto *owner = new QObject;
    // The subscription is passed on as a temporary and no local variable holds it, so the value
    // now depends on the owner alone. Deleting the owner removes the last watcher, and the next
    // turn disposes the value.
    keepWhileAlive(owner, scope->watch(countedAutoDispose, [&] { ++wakes; }));
    turnEventLoop();
    EXPECT_TRUE(scope->contains(countedAutoDispose));
    delete owner;
    turnEventLoop();
    EXPECT_FALSE(scope->contains(countedAutoDispose));
}

TEST_F(ProvidersTest, NotifierSignalsOnlyRealChanges) {
    StateNotifier<int> notifier(1);
    int changes = 0;
    QObject::connect(&notifier, &Notifier::changed, [&] { ++changes; });
    notifier.setState(1);
    notifier.setState(2);
    notifier.update([](int v) { return v * 10; });
    // Setting 1 over 1 is silent; the step to 2 and the update to 2 * 10 = 20 signal once each.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(notifier.state(), 20);
}

TEST_F(ProvidersTest, AsyncValueGoesFromLoadingToDataAndKeepsItWhileReloading) {
    std::vector<AsyncValue<int>> seen;
    // The callback records the state at each wake. Watching does not call it for the state that
    // already exists, so the initial loading state is not in the list.
    auto sub = scope->watch(gatedLoad, [&] { seen.push_back(scope->read(gatedLoad)); });
    EXPECT_TRUE(scope->read(gatedLoad).isLoading());
    EXPECT_FALSE(scope->read(gatedLoad).hasValue());

    g_loadValue = 5;
    openGate();
    ASSERT_TRUE(scope->read(gatedLoad).isData());
    EXPECT_EQ(scope->read(gatedLoad).value(), 5);

    // Reloading keeps the old value readable: the state becomes refreshing with 5 still in it, and
    // the watcher is woken for that too.
    scope->invalidate(gatedLoad);
    EXPECT_TRUE(scope->read(gatedLoad).isRefreshing());
    EXPECT_EQ(scope->read(gatedLoad).value(), 5);

    g_loadFails = true;
    openGate();
    const auto &failed = scope->read(gatedLoad);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(failed.error(), QStringLiteral("network down"));
    EXPECT_EQ(failed.valueOr(-1), 5) << "the last value survives a failed reload";

    // The three wakes are the first load's data, the start of the reload and its failure.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].isData());
    EXPECT_TRUE(seen[1].isRefreshing());
    EXPECT_TRUE(seen[2].hasError());
}

TEST_F(ProvidersTest, SupersededLoadIsDropped) {
    auto sub = scope->watch(gatedLoad, [] {});
    scope->invalidate(gatedLoad); // two loads now wait for the gate
    g_loadValue = 9;
    int changes = 0;
    // Subscribed after the invalidation, so the count covers only what the gate releases. Both
    // loads would deliver the same 9, and therefore the number of changes, not the value, shows
    // that the first load was dropped.
    auto counter = scope->watch(gatedLoad, [&] { ++changes; });
    openGate();
    EXPECT_EQ(scope->read(gatedLoad).value(), 9);
    EXPECT_EQ(changes, 1) << "only the current load reports";
}

TEST_F(ProvidersTest, FutureWaitsForTheValueAndHoldsAnAutoDisposedOne) {
    std::optional<int> got;
    // The scope and the result go in as parameters because a coroutine copies those into its own
    // frame, whereas captures would stay in the lambda object.
    auto waiting = [](ProviderScope *s, std::optional<int> *out) -> QCoro::Task<> {
        *out = co_await gatedLoadAutoDispose.future(*s);
    };
    auto task = waiting(&*scope, &got);
    // Nobody has called watch(), so without the hold placed by the pending future this turn would
    // dispose the value before the load finished.
    turnEventLoop();
    EXPECT_TRUE(scope->contains(gatedLoadAutoDispose)) << "held while awaited";
    g_loadValue = 11;
    openGate();
    EXPECT_EQ(got, 11);
    // The hold ends once the future has delivered, and the value is then dropped like any other
    // unwatched one.
    turnEventLoop();
    EXPECT_FALSE(scope->contains(gatedLoadAutoDispose));
    EXPECT_EQ(g_disposed, 1);
}

TEST_F(ProvidersTest, FutureRethrowsTheLoadFailure) {
    bool threw = false;
    // The exception is caught inside the coroutine by its standard type, which shows that awaiting
    // the future passes on the original exception and not just the error text kept in the async
    // value.
    auto waiting = [](ProviderScope *s, bool *out) -> QCoro::Task<> {
        try {
            co_await gatedLoad.future(*s);
        } catch (const std::runtime_error &) {
            *out = true;
        }
    };
    g_loadFails = true;
    auto task = waiting(&*scope, &threw);
    openGate();
    EXPECT_TRUE(threw);
}

TEST_F(ProvidersTest, StreamEmitsUntilDisposed) {
    auto sub = scope->watch(ticks, [] {});
    EXPECT_EQ(scope->read(ticks).value(), 0);
    g_loadValue = 1;
    // The gate's signal reaches the stream by direct connection, so g_loadValue must already be 1
    // here.
    openGate();
    EXPECT_EQ(scope->read(ticks).value(), 1);
    // This was the only watcher, so the stream is disposed on the next turn.
    sub.cancel();
    turnEventLoop();
    EXPECT_EQ(g_disposed, 1);
    EXPECT_FALSE(scope->contains(ticks));
}

TEST_F(ProvidersTest, OverridesApplyInTheirScopeOnly) {
    // An override can be a fixed value, a creator that returns a new notifier, or, for a family, a
    // creator that also receives the argument. Overriding the future provider with a value skips
    // its load: the read below has 3 although the gate never opens.
    ProviderScope overridden({counted.overrideWithValue(1), factor.overrideWith([](Ref) {
                                  return std::make_unique<StateNotifier<int>>(5);
                              }),
                              greeting.overrideWith([](Ref, QString name) { return name; }),
                              gatedLoad.overrideWithValue(3)});
    EXPECT_EQ(overridden.read(counted), 1);
    EXPECT_EQ(overridden.read(factor).state(), 5);
    EXPECT_EQ(overridden.read(greeting(QStringLiteral("zoe"))), QStringLiteral("zoe"));
    EXPECT_EQ(overridden.read(gatedLoad).value(), 3);
    // The same provider objects give their normal results here, since overrides and values belong
    // to a scope and not to the provider.
    EXPECT_EQ(scope->read(counted), 42);
    EXPECT_EQ(scope->read(factor).state(), 2);
    auto hold = scope->watch(greeting(QStringLiteral("zoe")), [] {});
    EXPECT_EQ(scope->read(greeting(QStringLiteral("zoe"))), QStringLiteral("hello zoe"));
}

TEST_F(ProvidersTest, CreationFailureIsRethrownOnRead) {
    const Provider<int> broken{[](Ref) -> int {
        throw std::runtime_error("boom");
    }};
    // The creator is synchronous, so the failure comes straight out of read() and not as an error
    // state.
    EXPECT_THROW(scope->read(broken), std::runtime_error);
}

TEST_F(ProvidersTest, RootScopeCanBeRestartedWithOverrides) {
    // The root scope is process-wide and separate from the fixture's, so this test has to clean it
    // up itself.
    ProviderScope::startRoot({counted.overrideWithValue(99)});
    EXPECT_EQ(ProviderScope::root().read(counted), 99);
    // After a reset, root() provides a new scope without the overrides, hence 42 again. The second
    // reset leaves no values behind for later tests.
    ProviderScope::resetRoot();
    EXPECT_EQ(ProviderScope::root().read(counted), 42);
    ProviderScope::resetRoot();
}
