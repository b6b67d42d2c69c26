/*
 * Builds association discovery as a chain: the service feeds one asynchronous list, and that list
 * together with the search text feeds a synchronous filtered list. The last provider watches both
 * inputs, so a new query filters the list already held without another fetch.
 */
#include "features/join_communities/providers/join_providers.h"

#include "core/backend/backend_client.h"
#include "features/join_communities/services/join_communities_service.h"

namespace kelmar::join_communities {

const core::Provider<std::shared_ptr<JoinCommunitiesService>> joinServiceProvider{
    [](core::Ref) { return std::make_shared<JoinCommunitiesService>(); },
    core::ProviderOptions{false, QStringLiteral("joinServiceProvider")}};

const core::FutureProvider<QList<AssociationModel>> associationsProvider{
    [](core::Ref ref) -> QCoro::Task<QList<AssociationModel>> {
        // The local shared pointer keeps the service alive while the fetch is suspended.
        const std::shared_ptr<JoinCommunitiesService> service = ref.watch(joinServiceProvider);
        co_return co_await service->fetchAssociations();
    },
    core::ProviderOptions{false, QStringLiteral("associationsProvider")}};

const core::StateProvider<QString> searchQueryProvider{
    QString(), core::ProviderOptions{false, QStringLiteral("searchQueryProvider")}};

const core::Provider<QList<AssociationModel>> filteredAssociationsProvider{
    [](core::Ref ref) {
        const core::AsyncValue<QList<AssociationModel>> &all = ref.watch(associationsProvider);
        const QString query = ref.watch(searchQueryProvider).state();
        // Loading, failure and a missing value all give an empty list, which looks the same as a
        // search without matches; associationsProvider tells them apart.
        if (all.isLoading() || all.hasError() || !all.hasValue())
            return QList<AssociationModel>{};
        return filterAssociations(all.value(), query);
    },
    core::ProviderOptions{false, QStringLiteral("filteredAssociationsProvider")}};

QList<AssociationModel> filterAssociations(const QList<AssociationModel> &all,
                                           const QString &query) {
    if (query.isEmpty())
        return all;
    // Query "LY" becomes "ly" and keeps an association whose country is "Italy", since "italy"
    // contains it.
    const QString needle = query.toLower();
    QList<AssociationModel> kept;
    for (const AssociationModel &a : all) {
        if (a.name.toLower().contains(needle) || a.type.toLower().contains(needle) ||
            a.country.toLower().contains(needle))
            kept.append(a);
    }
    return kept;
}

} // namespace kelmar::join_communities
