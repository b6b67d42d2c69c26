/*
 * Binds the reads of the shared SupportService to providers: the futures await one call each,
 * while the two streams repeat a count. A stream is a chain in which countOnce awaits a count,
 * emits it or its error, and arms a one-shot timer that calls countOnce again. The links share an
 * alive flag and a context object, both made in countStream and both ended by its dispose
 * callback.
 */
#include "features/support/providers/support_providers.h"

#include "core/platform/clock.h"

#include <QPointer>

namespace kelmar::support {

namespace {

using CountCall = QCoro::Task<int> (SupportService::*)();

// One count, emitted, and the next one scheduled on `context`, which the provider deletes when
// nobody listens any more: no wait outlives the stream. A failure is emitted and the polling
// goes on.
QCoro::Task<> countOnce(core::StreamRef<int> ref, std::shared_ptr<bool> alive,
                        QPointer<QObject> context, std::shared_ptr<SupportService> service,
                        CountCall call) {
    try {
        auto task = (service.get()->*call)();
        const int count = co_await task;
        // The stream may have been disposed during the await, so the flag is read again before ref
        // is touched; a late count is dropped.
        if (!*alive)
            co_return;
        ref.add(count);
    } catch (const std::exception &e) {
        if (!*alive)
            co_return;
        ref.addError(QString::fromUtf8(e.what()));
    } catch (...) {
        if (!*alive)
            co_return;
        ref.addError(QStringLiteral("Unable to count support messages."));
    }
    // QPointer turns null when the provider deletes the context, and then the chain ends here.
    if (!context)
        co_return;
    // The next wait starts only once this count has ended, so the counts of one stream never
    // overlap. A count that takes 400 ms gives a start every 25.4 s, not every 25 s.
    platform::clock().singleShot(
        kSupportUnreadPollInterval, context,
        [ref, alive, context, service, call] { countOnce(ref, alive, context, service, call); });
}

// Returns a creator, so a stream that starts anew gets its own flag and context. The first count
// runs at once, without an interval before it.
core::StreamProvider<int>::Create countStream(CountCall call) {
    return [call](core::StreamRef<int> ref) {
        auto service = ref.watch(supportServiceProvider);
        auto alive = std::make_shared<bool>(true);
        auto *context = new QObject;
        ref.onDispose([alive, context] {
            *alive = false;
            delete context;
        });
        countOnce(ref, alive, QPointer<QObject>(context), service, call);
    };
}

} // namespace

// The default constructor takes no client, so the service looks one up at each call and can be
// built before the backend exists.
const core::Provider<std::shared_ptr<SupportService>> supportServiceProvider{
    [](core::Ref) { return std::make_shared<SupportService>(); },
    core::ProviderOptions{false, QStringLiteral("supportServiceProvider")}};

const core::FutureProvider<QList<SupportTicketSummary>> clientSupportTicketsProvider{
    [](core::Ref ref) -> QCoro::Task<QList<SupportTicketSummary>> {
        auto service = ref.watch(supportServiceProvider);
        co_return co_await service->fetchClientTickets();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("clientSupportTicketsProvider"))};

const core::FutureProvider<QList<SupportTicketSummary>> superAdminSupportTicketsProvider{
    [](core::Ref ref) -> QCoro::Task<QList<SupportTicketSummary>> {
        auto service = ref.watch(supportServiceProvider);
        co_return co_await service->fetchAllTickets();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("superAdminSupportTicketsProvider"))};

// Each ticket id has its own details. fetchTicketDetails also marks the ticket's messages read, so
// building an entry does that too.
const core::ProviderFamily<core::FutureProvider<SupportTicketDetails>, QString>
    supportTicketDetailsProvider{
        [](core::Ref ref, QString ticketId) -> QCoro::Task<SupportTicketDetails> {
            auto service = ref.watch(supportServiceProvider);
            co_return co_await service->fetchTicketDetails(ticketId);
        },
        core::ProviderOptions::autoDisposed(QStringLiteral("supportTicketDetailsProvider"))};

// fetchCannedResponses answers a failed read with an empty list, so no error from that read shows
// here.
const core::FutureProvider<QList<SupportCannedResponse>> supportCannedResponsesProvider{
    [](core::Ref ref) -> QCoro::Task<QList<SupportCannedResponse>> {
        auto service = ref.watch(supportServiceProvider);
        co_return co_await service->fetchCannedResponses();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("supportCannedResponsesProvider"))};

const core::FutureProvider<int> clientSupportUnreadCountProvider{
    [](core::Ref ref) -> QCoro::Task<int> {
        auto service = ref.watch(supportServiceProvider);
        co_return co_await service->fetchClientUnreadCount();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("clientSupportUnreadCountProvider"))};

const core::FutureProvider<int> superAdminSupportUnreadCountProvider{
    [](core::Ref ref) -> QCoro::Task<int> {
        auto service = ref.watch(supportServiceProvider);
        co_return co_await service->fetchSuperAdminUnreadCount();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("superAdminSupportUnreadCountProvider"))};

const core::StreamProvider<int> clientSupportUnreadCountStreamProvider{
    countStream(&SupportService::fetchClientUnreadCount),
    core::ProviderOptions::autoDisposed(QStringLiteral("clientSupportUnreadCountStreamProvider"))};

const core::StreamProvider<int> superAdminSupportUnreadCountStreamProvider{
    countStream(&SupportService::fetchSuperAdminUnreadCount),
    core::ProviderOptions::autoDisposed(
        QStringLiteral("superAdminSupportUnreadCountStreamProvider"))};

} // namespace kelmar::support
