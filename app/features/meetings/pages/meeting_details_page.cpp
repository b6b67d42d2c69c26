/*
 * Shows one meeting in full and offers the actions that the viewer's role and the meeting's status
 * permit. reload() fetches the record into m_meeting and render() draws one of three bodies from
 * it: loading, unavailable or the content. Answering an invitation or changing the status goes
 * through the service and, on success, back through reload(), so the page shows stored data rather
 * than its own guess. Coroutines that use the page after waiting hold a QPointer to it, because it
 * can be closed meanwhile. Two static factories let other code add a votes section and a live
 * meeting scheduler.
 */
#include "core/navigation/app_navigator.h"
#include "core/time/association_time.h"
#include "features/meetings/pages/meetings_page_parts.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
#include "features/shared/widgets/empty_meetings_state.h"
#include "features/shared/widgets/meeting_hero_card.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::meetings {

namespace {

// Used for text that people have entered: the plain format shows any markup as typed, and wrapping
// keeps long text within the width.
QLabel *line(const QString &text, const QString &objectName = {}) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    return l;
}

// A titled section on the kit's surface.
QWidget *section(const QString &title, const QString &subtitle, QWidget *content,
                 const QString &objectName) {
    // The name goes on the content: the surface's own name carries its look.
    auto *inner = new QWidget;
    inner->setObjectName(objectName);
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionTitle(title, subtitle));
    layout->addWidget(content);
    return new PremiumSurface(inner, 20, 20);
}

// Shows the fallback only when there are no entries. Callers whose list has at least one entry by
// construction, such as the schedule and the venue, pass an empty fallback.
QWidget *lines(const QStringList &texts, const QString &empty) {
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    if (texts.isEmpty())
        layout->addWidget(line(empty));
    for (const QString &t : texts)
        layout->addWidget(line(t));
    return w;
}

} // namespace

MeetingDetailsPage::MeetingDetailsPage(MeetingsRole role, QString meetingId, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_meetingId(std::move(meetingId)) {
    setObjectName(QStringLiteral("MeetingDetailsPage"));
    m_shell = new MeetingsShell(QStringLiteral("Meeting Details"), QString(), {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Gives the shell a body at once, as reload() gets its result only after the fetch; render()
    // then runs again with the outcome.
    render();
    reload();
}

// Fetches the meeting and replaces the whole view state in one go. Earlier content stays visible
// while a later reload is waiting, because the body is replaced only at the end.
QCoro::Task<> MeetingDetailsPage::reload() {
    QPointer<MeetingDetailsPage> self(this);
    const std::shared_ptr<MeetingsService> service = parts::service();
    std::optional<MeetingRecord> meeting;
    QString error;
    try {
        meeting = co_await service->fetchMeeting(m_meetingId);
    } catch (...) {
        error = parts::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_viewerUserId = service->signedInUserId().value_or(QString());
    // After a failed fetch this is empty, so a record shown earlier gives way to the error. An
    // empty record without an error text means that the service found nothing to show, and
    // render() tells the two cases apart by m_error.
    m_meeting = std::move(meeting);
    m_error = error;
    m_loading = false;
    render();
}

// Rebuilds the body from the state each time instead of updating widgets in place, so a widget
// pointer from an earlier render must not be assumed to be valid.
void MeetingDetailsPage::render() {
    if (m_loading && !m_meeting) {
        m_shell->setBody(new LoadingMeetingsState);
        return;
    }
    if (!m_meeting) {
        auto *retry = parts::button(QStringLiteral("Try again"), QStringLiteral("detailsRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { reload(); });
        auto *empty = new EmptyMeetingsState(
            m_error.isEmpty() ? QStringLiteral("Meeting not available") : QStringLiteral("Error"),
            m_error.isEmpty() ? QStringLiteral("This meeting does not exist or you cannot view it.")
                              : m_error,
            retry);
        empty->setObjectName(QStringLiteral("meetingUnavailable"));
        m_shell->setBody(empty);
        return;
    }
    m_shell->setBody(buildContent(*m_meeting));
}

// The record is a reference into m_meeting, which a reload replaces. Click handlers outlive this
// call, so they must copy what they need, such as the file or the answer, and not capture the
// record by reference.
QWidget *MeetingDetailsPage::buildContent(const MeetingRecord &m) {
    QVBoxLayout *column = nullptr;
    QWidget *body = parts::scrollColumn(&column);

    auto *heroBody = new QWidget;
    auto *heroLayout = new QVBoxLayout(heroBody);
    heroLayout->setContentsMargins(0, 0, 0, 0);
    // The hero card's badge is the meeting's status; the body holds only what it adds.
    if (!m.description.trimmed().isEmpty())
        heroLayout->addWidget(line(m.description, QStringLiteral("meetingDescription")));
    column->addWidget(new MeetingHeroCard(m.title,
                                          categoryLabel(m.category) + QStringLiteral(" • ") +
                                              priorityLabel(m.priority) +
                                              QStringLiteral(" priority"),
                                          heroBody, statusLabel(m.status)));

    if (isManager(m_role))
        column->addWidget(buildManagerActions(m));

    // The viewer's own answer, while the meeting takes answers.
    const MeetingParticipant *mine = nullptr;
    // The check for an empty id keeps a viewer without a known id from matching a participant
    // whose user id is also empty. The pointer refers into the record and is used only while the
    // page is being built.
    for (const MeetingParticipant &p : m.participants) {
        if (!m_viewerUserId.isEmpty() && p.userId == m_viewerUserId)
            mine = &p;
    }
    if (mine && (m.status == MeetingStatus::upcoming || m.status == MeetingStatus::live)) {
        auto *answers = new QWidget;
        auto *row = new QHBoxLayout(answers);
        row->setContentsMargins(0, 0, 0, 0);
        // The button for the current answer is drawn as the primary one. The status is captured by
        // value, so each button sends its own answer.
        for (RsvpStatus s : {RsvpStatus::going, RsvpStatus::maybe, RsvpStatus::notAttending}) {
            auto *b = parts::button(rsvpLabel(s), QStringLiteral("rsvp_") + rsvpName(s),
                                    mine->rsvpStatus == s);
            connect(b, &QPushButton::clicked, this, [this, s] { answer(s); });
            row->addWidget(b);
        }
        row->addStretch();
        column->addWidget(section(QStringLiteral("Your RSVP"),
                                  QStringLiteral("Currently: ") + rsvpLabel(mine->rsvpStatus),
                                  answers, QStringLiteral("detailsRsvp")));
    }

    QStringList schedule{QStringLiteral("Starts: ") + parts::zonedDateTime(m.startAt, m.timezone),
                         QStringLiteral("Ends: ") + parts::zonedDateTime(m.endAt, m.timezone)};
    // A meeting kept in another zone also reads on the association's clock.
    if (m.startAt.isValid() && !m.timezone.isEmpty() &&
        m.timezone != core::AssociationTime::zoneId())
        schedule << QStringLiteral("Association time: ") + parts::localDateTime(m.startAt);
    schedule << QStringLiteral("Reminder: ") + reminderLabel(m.reminderType)
             << QStringLiteral("Repeats: ") + repeatLabel(m.repeatType);
    column->addWidget(section(QStringLiteral("Schedule"), QStringLiteral("In the meeting's zone"),
                              lines(schedule, {}), QStringLiteral("detailsSchedule")));

    // The format is added unconditionally, so this list is never empty. The name, address and link
    // follow only where they hold more than blanks.
    QStringList venue{venueTypeLabel(m.venueType)};
    for (const QString &s : {m.venueName, m.location, m.meetingLink}) {
        if (!s.trimmed().isEmpty())
            venue << s.trimmed();
    }
    if (!m.hostName.trimmed().isEmpty())
        venue << QStringLiteral("Host: ") + m.hostName.trimmed() +
                     (m.hostRoleLabel.trimmed().isEmpty()
                          ? QString()
                          : QStringLiteral(" (") + m.hostRoleLabel.trimmed() + QLatin1Char(')'));
    column->addWidget(section(QStringLiteral("Venue"), QString(), lines(venue, {}),
                              QStringLiteral("detailsVenue")));

    QStringList agenda;
    // The number comes from the lines built so far, so it counts from one. A second item "Budget"
    // with 15 minutes reads "2. Budget (15 min)"; a duration of zero and a blank presenter are
    // left out.
    for (const MeetingAgendaItem &item : m.agendaItems) {
        QString text = QString::number(agenda.size() + 1) + QStringLiteral(". ") + item.title;
        if (item.durationMinutes > 0)
            text += QStringLiteral(" (") + QString::number(item.durationMinutes) +
                    QStringLiteral(" min)");
        if (!item.presenterName.trimmed().isEmpty())
            text += QStringLiteral(" • ") + item.presenterName.trimmed();
        agenda << text;
    }
    column->addWidget(section(QStringLiteral("Agenda"), QString(),
                              lines(agenda, QStringLiteral("No agenda yet.")),
                              QStringLiteral("detailsAgenda")));

    QStringList people;
    for (const MeetingParticipant &p : m.participants)
        people << p.name + QStringLiteral(" — RSVP: ") + rsvpLabel(p.rsvpStatus) +
                      QStringLiteral(" • Attendance: ") + attendanceLabel(p.attendanceStatus);
    // The rate is a fraction, turned into a rounded whole percentage: 0.667 is shown as "67%
    // attended".
    column->addWidget(section(
        QStringLiteral("Participants"),
        QString::number(m.participants.size()) + QStringLiteral(" invited • ") +
            QString::number(qRound(m.attendanceRate() * 100)) + QStringLiteral("% attended"),
        lines(people, QStringLiteral("Nobody invited yet.")),
        QStringLiteral("detailsParticipants")));

    auto *files = new QWidget;
    auto *filesLayout = new QVBoxLayout(files);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    if (m.files.isEmpty())
        filesLayout->addWidget(line(QStringLiteral("No files for this meeting.")));
    for (const MeetingFile &f : m.files) {
        auto *row = new QHBoxLayout;
        row->addWidget(line(f.title), 1);
        // The documents library provides the download (its bucket is private).
        if (MeetingsService::fileDownloader()) {
            auto *download =
                parts::button(QStringLiteral("Download"), QStringLiteral("downloadMeetingFile"));
            // The downloader is shared and replaceable, so it is tested again when clicked even
            // though it was set when the button was made. The file is captured by copy, since the
            // record may have been reloaded by then.
            connect(download, &QPushButton::clicked, this, [this, f] {
                if (MeetingsService::fileDownloader())
                    MeetingsService::fileDownloader()(this, f);
            });
            row->addWidget(download);
        }
        filesLayout->addLayout(row);
    }
    column->addWidget(
        section(QStringLiteral("Files"), QString(), files, QStringLiteral("detailsFiles")));

    QStringList minutes;
    // Minutes that exist but are empty count as none, so the fallback text appears. The prefixes
    // keep decisions and actions distinguishable within the single list.
    if (m.minutes && !m.minutes->isEmpty()) {
        if (!m.minutes->summary.trimmed().isEmpty())
            minutes << m.minutes->summary.trimmed();
        for (const QString &d : m.minutes->decisions)
            minutes << QStringLiteral("Decision: ") + d;
        for (const QString &a : m.minutes->actionItems)
            minutes << QStringLiteral("Action: ") + a;
    }
    column->addWidget(section(QStringLiteral("Minutes"), QString(),
                              lines(minutes, QStringLiteral("No minutes recorded yet.")),
                              QStringLiteral("detailsMinutes")));
    // The section appears only if a factory is set and returns a widget; a null result means that
    // there is nothing to add for this meeting.
    if (linkedVotesFactory()) {
        if (QWidget *votes = linkedVotesFactory()(m.id, m.title, categoryLabel(m.category), m_role))
            column->addWidget(votes);
    }
    column->addStretch();
    return body;
}

// Returns a reference to one object shared by all details pages, so assigning to the result
// installs the factory for each page rendered afterwards. It is empty until then, which is why it
// is tested before the call.
MeetingDetailsPage::LinkedVotesFactory &MeetingDetailsPage::linkedVotesFactory() {
    static LinkedVotesFactory factory;
    return factory;
}

// Works like linkedVotesFactory(), but what the factory returns is pushed as a page of its own
// instead of being placed in the content.
MeetingDetailsPage::LiveSchedulerFactory &MeetingDetailsPage::liveSchedulerFactory() {
    static LiveSchedulerFactory factory;
    return factory;
}

// Offers only the actions that fit the current status. Duplicate is available in every status,
// while Edit and the live scheduler end once the meeting is completed or cancelled.
QWidget *MeetingDetailsPage::buildManagerActions(const MeetingRecord &m) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("meetingManagerActions"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // Captures by reference, which works because it is called only within this method. The
    // handlers passed to it are stored by the connections and therefore capture by value.
    auto add = [&](const QString &text, const QString &name, auto onClick, bool primary = false) {
        auto *b = parts::button(text, name, primary);
        connect(b, &QPushButton::clicked, this, onClick);
        row->addWidget(b);
    };
    if (m.status != MeetingStatus::completed && m.status != MeetingStatus::cancelled)
        add(QStringLiteral("Edit"), QStringLiteral("editMeetingButton"),
            [this] { openWizard(false); });
    add(QStringLiteral("Duplicate"), QStringLiteral("duplicateMeetingButton"),
        [this] { openWizard(true); });
    if (m.status == MeetingStatus::upcoming || m.status == MeetingStatus::live) {
        // A render during a running send creates a fresh button that knows nothing of the one
        // remind() disabled. The service is therefore asked by meeting id, and the button is
        // looked up by name because the helper returns nothing.
        add(QStringLiteral("Send Reminder"), QStringLiteral("sendReminderButton"),
            [this] { remind(); });
        // A reminder under way is not offered again.
        if (auto *b = bar->findChild<QPushButton *>(QStringLiteral("sendReminderButton")))
            b->setEnabled(!MeetingsService::isReminderUnderWay(m.id));
    }
    // The status buttons depend on the same rule, asked once per target status, so a change to the
    // permitted moves shows up here without edits. Cancelling is the one move that asks for
    // confirmation first.
    if (isMoveAllowed(m.status, MeetingStatus::upcoming))
        add(
            QStringLiteral("Publish"), QStringLiteral("publishMeetingButton"),
            [this] { move(MeetingStatus::upcoming); }, true);
    if (isMoveAllowed(m.status, MeetingStatus::live))
        add(QStringLiteral("Start Meeting"), QStringLiteral("startMeetingButton"),
            [this] { move(MeetingStatus::live); });
    if (isMoveAllowed(m.status, MeetingStatus::completed))
        add(QStringLiteral("Mark Completed"), QStringLiteral("completeMeetingButton"),
            [this] { move(MeetingStatus::completed); });
    if (isMoveAllowed(m.status, MeetingStatus::cancelled))
        add(QStringLiteral("Cancel Meeting"), QStringLiteral("cancelMeetingButton"),
            [this] { confirmCancel(); });
    if (liveSchedulerFactory() && m.status != MeetingStatus::completed &&
        m.status != MeetingStatus::cancelled)
        add(QStringLiteral("Schedule Live Meeting"), QStringLiteral("scheduleLiveMeetingButton"),
            [this, id = m.id] {
                core::AppNavigator *nav = core::AppNavigator::of(this);
                // The new page has no owner until it is pushed. Without a navigator it is deleted
                // here, and deleting a null page does nothing.
                QWidget *page = liveSchedulerFactory() ? liveSchedulerFactory()(id) : nullptr;
                if (nav && page)
                    nav->push(page);
                else
                    delete page;
            });
    row->addStretch();
    return bar;
}

// Asks the service for the new status and reloads the page if that succeeds; on failure the page
// keeps showing the old status and buttons.
QCoro::Task<> MeetingDetailsPage::move(MeetingStatus status) {
    QPointer<MeetingDetailsPage> self(this);
    const QString id = m_meetingId;
    // Composed before the wait, while the title is at hand. With the label "Live", a meeting
    // titled "Annual Meeting" gives "Annual Meeting is now live".
    const QString done = (m_meeting ? m_meeting->title : QStringLiteral("The meeting")) +
                         QStringLiteral(" is now ") + statusLabel(status).toLower();
    QCoro::Task<bool> change = parts::runChange(
        this, [id, status](MeetingsService &s) { return s.updateMeetingStatus(id, status); }, done);
    // The wait comes first and the pointer is tested after it, so a page closed during the change
    // is not reloaded.
    if (co_await change && self)
        co_await reload();
}

// Puts a confirmation dialog in front of the move to cancelled. Without a navigator to show it, or
// without a loaded meeting, nothing happens.
QCoro::Task<> MeetingDetailsPage::confirmCancel() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav || !m_meeting)
        co_return;
    QPointer<MeetingDetailsPage> self(this);
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("cancelMeetingDialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    auto *title = new QLabel(QStringLiteral("Cancel meeting?"));
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:700;"));
    layout->addWidget(title);
    layout->addWidget(line(QStringLiteral("This will notify participants that ") +
                           m_meeting->title + QStringLiteral(" has been cancelled.")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *keep = parts::button(QStringLiteral("Keep meeting"), QStringLiteral("keepMeetingButton"));
    auto *confirm = parts::button(QStringLiteral("Cancel meeting"),
                                  QStringLiteral("confirmCancelButton"), true);
    // The value passed on closing is what the wait below receives: false to keep the meeting, true
    // to cancel it.
    QObject::connect(keep, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog, false); });
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog] { membership_ui::closePopup(dialog, true); });
    buttons->addWidget(keep);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    const QVariant answer = co_await nav->showDialog(dialog);
    // Only an explicit true goes ahead; any other result, including an empty one, leaves the
    // meeting as it is.
    if (!self || answer != QVariant(true))
        co_return;
    co_await move(MeetingStatus::cancelled);
}

QCoro::Task<> MeetingDetailsPage::remind() {
    if (!m_meeting)
        co_return;
    // A copy, because a reload during the send can replace m_meeting while the request still needs
    // the record.
    const MeetingRecord meeting = *m_meeting;
    // A guarded pointer, since a render or the closing of the page can destroy the button during
    // the send. It becomes null then, and as nothing else on the page is used afterwards, no
    // separate check of the page is needed.
    QPointer<QPushButton> button = findChild<QPushButton *>(QStringLiteral("sendReminderButton"));
    if (button)
        button->setEnabled(false);
    QCoro::Task<bool> change = parts::runChange(
        this, [meeting](MeetingsService &s) { return s.sendReminder(meeting); },
        QStringLiteral("Reminder sent for ") + meeting.title,
        QStringLiteral("Unable to send reminder: "));
    // The result is not examined: the button is enabled again after a failure as well, so the
    // reminder can be retried.
    co_await change;
    if (button)
        button->setEnabled(true);
}

// Saves the viewer's answer and reloads, which moves the highlight to the new button and updates
// the "Currently:" line and the participant list together. After a failure they keep showing the
// previous answer.
QCoro::Task<> MeetingDetailsPage::answer(RsvpStatus status) {
    QPointer<MeetingDetailsPage> self(this);
    const QString id = m_meetingId;
    QCoro::Task<bool> change = parts::runChange(
        this, [id, status](MeetingsService &s) { return s.respondToInvitation(id, status); },
        QStringLiteral("Your RSVP was saved."));
    if (co_await change && self)
        co_await reload();
}

QCoro::Task<> MeetingDetailsPage::openWizard(bool duplicate) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav || !m_meeting)
        co_return;
    QPointer<MeetingDetailsPage> self(this);
    // The wizard gets its own copy of the record, so its edits do not touch this page.
    auto pushTask = nav->push(new CreateMeetingPage(m_role, duplicate, m_meeting));
    co_await pushTask;
    // An edit may have changed the meeting shown here, so it is fetched again, even if the wizard
    // was left without saving, as its result is not examined. A duplicate becomes a separate
    // meeting and leaves this one unchanged.
    if (self && !duplicate)
        co_await reload();
}

} // namespace kelmar::meetings
