// Who the signed-in user is for live meetings, and what they may do with one meeting. The
// backend applies the same decision to what it returns and accepts; the client works it out
// again for its screens and messages. Nothing is cached: every context is read afresh.
#pragma once

#include "features/live_meetings/models/live_meeting_records.h"

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace live_meetings {

class LiveMeetingAccessService {
public:
    // Over `client`, else the process-wide backend client (looked up at each call).
    explicit LiveMeetingAccessService(core::BackendClient *client = nullptr);
    virtual ~LiveMeetingAccessService() = default;

    // Throws LiveMeetingException without a session or an association; backend errors pass.
    virtual QCoro::Task<LiveMeetingAccessContext> getAccessContext() const;
    static LiveMeetingAccessDecision evaluateMeetingAccess(const LiveMeetingAccessContext &context,
                                                           const LiveMeetingRecord &meeting);
    // Throws LiveMeetingException unless the context may host.
    static void ensureHostPrivileges(const LiveMeetingAccessContext &context);

    static QString _displayName(const QString &first, const QString &last);

    core::BackendClient &client() const;

private:
    core::BackendClient *m_client;
};

} // namespace live_meetings
} // namespace kelmar
