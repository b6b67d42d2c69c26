// The providers through which every help-desk screen reaches SupportService. The service lives
// for the process; the lists, details and counts go when nothing listens. The two unread streams
// count every kSupportUnreadPollInterval for as long as a badge listens.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "core/providers/stream_provider.h"
#include "features/support/services/support_service.h"

#include <chrono>
#include <memory>

namespace kelmar::support {

inline constexpr std::chrono::milliseconds kSupportUnreadPollInterval{25000};

extern const core::Provider<std::shared_ptr<SupportService>> supportServiceProvider;
extern const core::FutureProvider<QList<SupportTicketSummary>> clientSupportTicketsProvider;
extern const core::FutureProvider<QList<SupportTicketSummary>> superAdminSupportTicketsProvider;
extern const core::ProviderFamily<core::FutureProvider<SupportTicketDetails>, QString>
    supportTicketDetailsProvider;
extern const core::FutureProvider<QList<SupportCannedResponse>> supportCannedResponsesProvider;
extern const core::FutureProvider<int> clientSupportUnreadCountProvider;
extern const core::FutureProvider<int> superAdminSupportUnreadCountProvider;
// A failed count is emitted as an error and the polling goes on: the next success shows again.
extern const core::StreamProvider<int> clientSupportUnreadCountStreamProvider;
extern const core::StreamProvider<int> superAdminSupportUnreadCountStreamProvider;

} // namespace kelmar::support
