// The discovery state of the whole run, in the root scope and never disposed: the service, the
// association list (fetched once per run), the submitted search text and the filtered list.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/notifier_provider.h"
#include "core/providers/provider.h"
#include "features/join_communities/models/association_model.h"

#include <memory>

namespace kelmar::join_communities {

class JoinCommunitiesService;

extern const core::Provider<std::shared_ptr<JoinCommunitiesService>> joinServiceProvider;
extern const core::FutureProvider<QList<AssociationModel>> associationsProvider;
extern const core::StateProvider<QString> searchQueryProvider;
extern const core::Provider<QList<AssociationModel>> filteredAssociationsProvider;

// The filter rule: empty text keeps all; otherwise, in order, those whose name, type or country
// contains the text, case-insensitively (no trimming, no accent folding).
QList<AssociationModel> filterAssociations(const QList<AssociationModel> &all,
                                           const QString &query);

} // namespace kelmar::join_communities
