// The meetings pages: the hub with its tabs and search, the calendar, one meeting's details,
// the member's invitations, the scheduling wizard and the minutes editor. Each is built with the
// viewer's role, which decides only what it offers; the backend decides what the caller may do.
// Every change a page makes reloads the meetings of every role.
#pragma once

#include "core/providers/subscription.h"
#include "features/meetings/models/meeting_record.h"
#include "features/meetings/models/meetings_dashboard_data.h"

#include "core/backend/realtime_channel.h"

#include <QDate>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
class TimezoneBottomSheetField;
} // namespace kelmar

namespace kelmar::meetings {

class MeetingsService;

// The meetings a hub tab lists for a role (drafts only for managers), whose title, venue,
// host or agenda holds every word of `query` (case-insensitive).
QList<int> filterMeetings(const QList<MeetingRecord> &meetings, MeetingsTab tab,
                          const QString &query, MeetingsRole role);
QString tabLabel(MeetingsTab tab);

class MeetingsHubPage final : public QWidget {
    Q_OBJECT
public:
    MeetingsHubPage(MeetingsRole role, MeetingsTab initialTab, QWidget *parent = nullptr);
    ~MeetingsHubPage() override;
    MeetingsRole role() const { return m_role; }
    MeetingsTab initialTab() const { return m_initialTab; }
    MeetingsTab currentTab() const { return m_tab; }
    void setTab(MeetingsTab tab);
    // The ids the list shows now, in order.
    QStringList shownMeetingIds() const;
    // Whether other sessions' changes reach the page now.
    bool followsChanges() const { return m_channel && m_channel->isSubscribed(); }

private:
    void render();
    void applyFilter();

    MeetingsRole m_role;
    MeetingsTab m_initialTab;
    MeetingsTab m_tab;
    QList<MeetingsTab> m_tabs;
    QString m_query;
    MeetingsShell *m_shell;
    QTabBar *m_tabBar = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QWidget *> m_cards; // one per meeting of the data, in its order
    QWidget *m_empty = nullptr;
    QList<MeetingRecord> m_meetings;
    core::Subscription m_watch;
    // Other sessions' changes reload the meetings, half a second after the last one.
    QPointer<core::RealtimeChannel> m_channel;
    std::shared_ptr<MeetingsService> m_channelService; // the one whose client holds the channel
    QTimer *m_reloadSoon = nullptr;
};

class MeetingsCalendarPage final : public QWidget {
    Q_OBJECT
public:
    MeetingsCalendarPage(MeetingsRole role, QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }
    QDate month() const { return m_month; }
    void showMonth(QDate firstOfMonth);

private:
    void render();

    MeetingsRole m_role;
    QDate m_month;
    MeetingsShell *m_shell;
    core::Subscription m_watch;
};

class MeetingDetailsPage final : public QWidget {
    Q_OBJECT
public:
    MeetingDetailsPage(MeetingsRole role, QString meetingId, QWidget *parent = nullptr);
    // The card of votes linked to the meeting (id, title, role), filled by the voting feature;
    // without it, or when it gives none, the page shows no such card.
    // (meeting id, title, the meeting type's label, role)
    using LinkedVotesFactory = std::function<QWidget *(QString, QString, QString, MeetingsRole)>;
    static LinkedVotesFactory &linkedVotesFactory();
    // The live meeting scheduler with the meeting linked (its id), filled by the live meetings
    // feature; without it the page offers no such action.
    using LiveSchedulerFactory = std::function<QWidget *(QString)>;
    static LiveSchedulerFactory &liveSchedulerFactory();
    MeetingsRole role() const { return m_role; }
    QString meetingId() const { return m_meetingId; }
    const std::optional<MeetingRecord> &meeting() const { return m_meeting; }
    // Completes when the current load has settled (tests).
    QCoro::Task<> reload();

private:
    void render();
    QWidget *buildContent(const MeetingRecord &m);
    QWidget *buildManagerActions(const MeetingRecord &m);
    QCoro::Task<> move(MeetingStatus status);
    QCoro::Task<> confirmCancel();
    QCoro::Task<> remind();
    QCoro::Task<> answer(RsvpStatus status);
    QCoro::Task<> openWizard(bool duplicate);

    MeetingsRole m_role;
    QString m_meetingId;
    MeetingsShell *m_shell;
    std::optional<MeetingRecord> m_meeting;
    QString m_viewerUserId;
    bool m_loading = true;
    QString m_error;
};

// The member's invitations, pending or answered; an answer moves it to answered.
class MyRsvpsPage final : public QWidget {
    Q_OBJECT
public:
    MyRsvpsPage(MeetingsRole role, MyRsvpPageMode mode, QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }
    MyRsvpPageMode mode() const { return m_mode; }
    void setMode(MyRsvpPageMode mode);
    QStringList shownMeetingIds() const { return m_shown; }

private:
    void render();
    QCoro::Task<> answer(QString meetingId, RsvpStatus status);

    MeetingsRole m_role;
    MyRsvpPageMode m_mode;
    bool m_fixedMode = false;
    MeetingsShell *m_shell;
    QStringList m_shown;
    core::Subscription m_watch;

    friend class MeetingRsvpPage;
};

// The member's invitations still to answer.
class MeetingRsvpPage final : public QWidget {
    Q_OBJECT
public:
    MeetingRsvpPage(MeetingsRole role, QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }
    MyRsvpsPage *list() const { return m_list; }

private:
    MeetingsRole m_role;
    MyRsvpsPage *m_list;
};

// The scheduling wizard: basics, schedule, venue, audience, agenda and review; saved as a draft
// or published. With a meeting it edits that meeting, or with `isDuplicate` makes a new draft
// from it.
class CreateMeetingPage final : public QWidget {
    Q_OBJECT
public:
    enum Step { basics, schedule, venue, audience, agenda, review };

    CreateMeetingPage(MeetingsRole role, bool isDuplicate, std::optional<MeetingRecord> meeting,
                      QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }
    bool isDuplicate() const { return m_isDuplicate; }
    std::optional<MeetingRecord> meeting() const { return m_meeting; }
    int step() const;

    // Moves on when the step's fields are valid; shows why not otherwise.
    bool next();
    void back();
    // The meeting the fields describe now.
    MeetingRecord draft() const;
    // Saves (and publishes when asked); answers the id, or empty after a shown failure.
    QCoro::Task<QString> save(bool publish);

private:
    QWidget *buildBasics();
    QWidget *buildSchedule();
    QWidget *buildVenue();
    QWidget *buildAudience();
    QWidget *buildAgenda();
    QWidget *buildReview();
    QCoro::Task<> loadMembers();
    void addAgendaRow(const QString &title);
    void refreshReview();
    void syncButtons();
    QString validate(int step) const;

    MeetingsRole m_role;
    bool m_isDuplicate;
    std::optional<MeetingRecord> m_meeting;
    QString m_timezone;
    MeetingsShell *m_shell;
    QStackedWidget *m_steps = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_backButton = nullptr;
    QWidget *m_nextButton = nullptr;
    QWidget *m_draftButton = nullptr;
    QWidget *m_publishButton = nullptr;
    QLineEdit *m_title = nullptr;
    QComboBox *m_category = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QComboBox *m_priority = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QDateTimeEdit *m_end = nullptr;
    TimezoneBottomSheetField *m_zone = nullptr;
    QComboBox *m_reminder = nullptr;
    QComboBox *m_repeat = nullptr;
    QComboBox *m_venueType = nullptr;
    QLineEdit *m_venueName = nullptr;
    QLineEdit *m_location = nullptr;
    QLineEdit *m_link = nullptr;
    QComboBox *m_visibility = nullptr;
    QVBoxLayout *m_memberList = nullptr;
    QStringList m_chosen;
    QVBoxLayout *m_agendaList = nullptr;
    QLabel *m_review = nullptr;
    bool m_saving = false;
};

class CreateMeetingMinutesPage final : public QWidget {
    Q_OBJECT
public:
    explicit CreateMeetingMinutesPage(QWidget *parent = nullptr);
    // Saves the minutes of the chosen meeting; answers whether they were saved.
    QCoro::Task<bool> save();

private:
    void render();
    void fillFromMeeting();

    MeetingsShell *m_shell;
    QComboBox *m_meetingPicker = nullptr;
    QPlainTextEdit *m_summary = nullptr;
    QPlainTextEdit *m_decisions = nullptr;
    QPlainTextEdit *m_actions = nullptr;
    QLabel *m_error = nullptr;
    QList<MeetingRecord> m_meetings;
    core::Subscription m_watch;
};

} // namespace kelmar::meetings
