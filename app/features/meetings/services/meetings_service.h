// The meetings of the signed-in user's association: the dashboard load with every list, one
// meeting's details, the wizard's save, status moves, reminders, RSVP answers and minutes.
// The association and the caller come from the signed-in user's row on each call; what the
// caller may change is the backend's decision (stored role), the pages only choose what to offer.
#pragma once

#include "features/meetings/models/meetings_dashboard_data.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace kelmar {

class ActivityLogService;
class NotificationService;

namespace core {
class BackendClient;
class RealtimeChannel;
} // namespace core

namespace meetings {

// A refused meetings action, with the message the user sees.
class MeetingsException : public std::runtime_error {
public:
    explicit MeetingsException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A member the wizard can invite.
struct MeetingMemberOption {
    QString userId;
    QString name;
    QString email;
    QString role;
};

// What the wizard saves: the meeting (no id: a new one), its audience and whether it is
// published now.
struct MeetingSaveRequest {
    MeetingRecord meeting;
    QStringList memberIds; // the chosen members when the visibility is selectedMembers
    bool publish = false;
};

// A minutes record with its meeting's title, for the minutes card.
struct MinutesEntry {
    models::MeetingMinutes minutes;
    QString meetingTitle;
};

class MeetingsService {
public:
    static constexpr int dashboardLimit = 80;
    static constexpr int venueLimit = 6;

    // Over the process-wide backend client, notification writer and activity log by default.
    explicit MeetingsService(core::BackendClient *client = nullptr,
                             NotificationService *notifications = nullptr,
                             ActivityLogService *activity = nullptr);

    // The association's first meetings by start with all their lists, after the statuses have
    // moved on, in one call beside the association's name. Without an association context:
    // empty lists and the name "Association". A failed read of the meetings or their lists
    // prints and gives empty lists; a failed read of the user's row or the association's name
    // fails the call.
    QCoro::Task<MeetingsDashboardData> fetchMeetingsDashboard() const;
    // One meeting with its lists; none when the caller cannot read it.
    QCoro::Task<std::optional<MeetingRecord>> fetchMeeting(QString meetingId) const;

    // Notifies the meeting's participants who have not answered; does nothing without a context.
    // Failures pass to the caller. While one reminder of a meeting is under way a second is
    // refused (MeetingsException), so a repeated press never notifies anyone twice.
    QCoro::Task<> sendReminder(MeetingRecord meeting) const;
    static bool isReminderUnderWay(const QString &meetingId);
    // Moves a meeting (see isMoveAllowed); throws MeetingsException with the user's message.
    QCoro::Task<> updateMeetingStatus(QString meetingId, MeetingStatus status) const;
    // Creates or updates a meeting with its agenda and participants; answers its id. Throws
    // MeetingsException on invalid input or a refusal.
    QCoro::Task<QString> saveMeeting(MeetingSaveRequest request) const;
    // The signed-in user's answer to an invitation of theirs.
    QCoro::Task<> respondToInvitation(QString meetingId, RsvpStatus status) const;
    // One minutes record per meeting: written, or updated on a second save.
    QCoro::Task<> saveMinutes(QString meetingId, models::MeetingMinutes minutes) const;
    // The association's newest minutes, at most `limit`.
    QCoro::Task<QList<MinutesEntry>> fetchRecentMinutes(int limit = 5) const;
    // The active members of the association, for the wizard's audience.
    QCoro::Task<QList<MeetingMemberOption>> fetchMembers() const;

    // Calls `onChange` after each insert or update of the association's meetings, until the
    // channel is given to stopWatching.
    core::RealtimeChannel *watchMeetings(const QString &associationId,
                                         std::function<void()> onChange) const;
    void stopWatching(core::RealtimeChannel *channel) const;

    // The signed-in user's id, if any.
    std::optional<QString> signedInUserId() const;

    // How a meeting's file is downloaded. The documents library connects its download here;
    // until then it is empty and the pages offer no download.
    using FileDownloader = std::function<QCoro::Task<>(QWidget *context, MeetingFile file)>;
    static FileDownloader &fileDownloader();

private:
    struct Context {
        QString userId;
        QString associationId;
        QString userName;
    };
    QCoro::Task<std::optional<Context>> resolveContext() const;
    QCoro::Task<QList<MeetingRecord>> hydrate(QJsonArray rows) const;
    // The dashboard's meetings read list by list, for a backend without the dashboard call. A
    // failed read prints and gives none.
    QCoro::Task<QList<MeetingRecord>> readDashboardMeetings(QString associationId) const;
    QCoro::Task<> notifyParticipants(Context context, QString meetingId, QString type,
                                     QString title, QString message,
                                     QStringList onlyParticipantIds = {}) const;
    core::BackendClient &client() const;

    core::BackendClient *m_client;
    NotificationService *m_notifications;
    ActivityLogService *m_activity;
};

} // namespace meetings
} // namespace kelmar
