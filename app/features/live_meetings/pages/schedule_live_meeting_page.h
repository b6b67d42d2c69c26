// The form a host schedules a live meeting with: identity, date and start, audience and
// participation rules, chat and attendance. It checks the host permission, loads the linkable
// meetings and the members to choose from, validates and hands the entries to the live meeting
// service. Opened from the hub without a linked meeting, from a meeting's details with it.
#pragma once

#include "features/live_meetings/services/live_meeting_service.h"

#include <QDate>
#include <QSet>
#include <QTime>
#include <QWidget>

#include <array>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
}

namespace kelmar::live_meetings {

// "assoc_admin" → "Assoc Admin": words split at "_" and spaces, each first letter raised.
QString humanizeSlug(const QString &slug);

// The entries of the form, as typed and ticked, with what a submission makes of them.
struct ScheduleLiveMeetingForm {
    QString title;
    QString description;
    std::optional<QString> linkedMeetingId;
    QString durationText = QStringLiteral("60");
    QString timeZoneText = QStringLiteral("UTC");
    QString limitText = QStringLiteral("100");
    QDate date;
    QTime startTime;
    LiveMeetingAudiencePolicy policy = LiveMeetingAudiencePolicy::allMembers;
    bool allowAllMembers = true;
    QSet<QString> selectedMemberIds;
    QSet<QString> selectedRoles;
    QSet<QString> cohostIds;
    bool watchOnlyMode = false;
    bool allowMedia = true;
    bool waitingRoom = true;
    bool approvalRequired = false;
    bool chat = true;
    bool attendanceTracking = true;

    // The date an hour after `opened` and the time of day of `opened` (to the minute).
    static ScheduleLiveMeetingForm openedAt(const QDateTime &opened);
    void setPolicy(LiveMeetingAudiencePolicy next);
    void setWatchOnly(bool on);
    // What a stored meeting holds at most.
    static constexpr int maxTitleLength = 200;
    static constexpr int maxDurationMinutes = 1440;
    static constexpr int maxParticipantLimit = 100000;
    // The field messages ("title", "duration", "limit"), empty when all are valid.
    QHash<QString, QString> fieldErrors() const;
    // The audience message that stops a submission, or empty.
    QString audienceError() const;
    LiveMeetingDraft draft() const;
};

// Object names: "titleField", "descriptionField", "linkedMeetingField", "durationField",
// "timeZoneField", "limitField", "dateButton", "timeButton", "providerField", "policyField",
// "selectedMembersBlock", "selectedRolesBlock", "cohostsBlock" (rows "choiceRow" with an "id"),
// the switches "watchOnlySwitch", "allowMediaSwitch", "waitingRoomSwitch", "approvalSwitch",
// "chatSwitch", "attendanceSwitch", "submitButton", the messages "titleError" and
// "durationError".
class ScheduleLiveMeetingPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 760;
    static constexpr int lastDayOffset = 730;

    explicit ScheduleLiveMeetingPage(std::optional<QString> linkedMeetingId,
                                     QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString errorMessage() const { return m_error; }
    bool isSubmitting() const { return m_submitting; }
    const ScheduleLiveMeetingForm &form() const { return m_form; }
    // Runs a submission as the button does.
    QCoro::Task<> submit();
    void pickDate();
    void pickTime();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> bootstrap();
    void render();
    void renderAudience();
    void applyMetrics();
    QWidget *buildForm();
    QWidget *multiChoiceBlock(const QString &name, const QString &title, const QString &subtitle,
                              const QList<std::array<QString, 3>> &items, QSet<QString> *ticked);

    MeetingsShell *m_shell;
    ScheduleLiveMeetingForm m_form;
    bool m_loading = true;
    bool m_submitting = false;
    QString m_error;
    QList<meetings::MeetingRecord> m_linkable;
    QList<QHash<QString, QString>> m_members;
    QVBoxLayout *m_audience = nullptr;
    QList<QWidget *> m_sized; // fields 220 wide from the wide width on (the provider 240)
    QPushButton *m_submit = nullptr;
    QPushButton *m_dateButton = nullptr;
    QPushButton *m_timeButton = nullptr;
    QWidget *m_mediaSwitch = nullptr;
    bool m_wide = false;
};

} // namespace kelmar::live_meetings
