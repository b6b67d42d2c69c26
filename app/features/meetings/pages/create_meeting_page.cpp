/*
 * Runs a six-step wizard that schedules a new meeting, edits an existing one or starts a new one
 * from a copy. The constructor builds the step pages in order from the optional source record,
 * then loads the member list asynchronously. The input widgets, together with m_timezone and
 * m_chosen, hold the working state, and draft() turns them into a MeetingRecord whenever one is
 * needed. Validation, the review text and saving all go through draft(), so they see the same
 * values. next() lets the user forward only when the steps up to the current one are valid, while
 * back() checks nothing.
 */
#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/services/count_text.h"
#include "core/time/association_time.h"
#include "core/time/zone_table.h"
#include "core/widgets/timezone_bottom_sheet_field.h"
#include "features/meetings/pages/meetings_page_parts.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::meetings {

namespace {

// Indexed by the step constants, so the order here must match both those constants and the order
// in which the constructor stacks the pages. The length also supplies the total in "Step 1 of 6".
const QStringList kStepTitles{"Basics", "Schedule", "Venue", "Audience", "Agenda", "Review"};

// Shows the label but stores the name as item data, which draft() later turns back into the enum
// value, so labels can be reworded without affecting what is saved. The list must contain the
// current value: otherwise findData() returns -1 and the box ends up with nothing selected.
template<class E>
void fill(QComboBox *box, const QList<E> &values, QString (*label)(E), QString (*name)(E),
          E current) {
    for (E v : values)
        box->addItem(label(v), name(v));
    box->setCurrentIndex(box->findData(name(current)));
}

// Wraps one step's fields in the common heading and surface. The step counts from zero and is
// shown from one, so the venue step, index 2, reads "Step 3 of 6 • Where it takes place".
QWidget *page(int step, const QString &subtitle, QLayout *fields) {
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionTitle(
        kStepTitles[step],
        QStringLiteral("Step %1 of %2 • ").arg(step + 1).arg(kStepTitles.size()) + subtitle));
    layout->addLayout(fields);
    layout->addStretch();
    return new PremiumSurface(inner, 24, 24);
}

// A reading of the zone's clock as the edit fields hold it (no zone of their own).
QDateTime fieldsOf(const zones::WallClockReading &r) {
    // UTC serves as a neutral holder with no clock changes, so any hour of the meeting's zone
    // fits, even one that this computer's own zone skips in spring. The value is not a true
    // instant; draft() pairs it with m_timezone to get one. Only hours and minutes are carried
    // over.
    return QDateTime(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute), Qt::UTC);
}

} // namespace

// The two inputs give three modes: a record without the duplicate flag is edited in place, a
// record with the flag seeds a new meeting, and no record starts an empty one. The order of the
// body matters: m_timezone is set before buildSchedule() reads it, and the buttons exist before
// syncButtons() touches them.
CreateMeetingPage::CreateMeetingPage(MeetingsRole role, bool isDuplicate,
                                     std::optional<MeetingRecord> meeting, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_isDuplicate(isDuplicate)
    , m_meeting(std::move(meeting)) {
    setObjectName(QStringLiteral("CreateMeetingPage"));
    const bool editing = m_meeting && !m_isDuplicate;
    // A new meeting is read on the association's clock unless its creator picks another zone.
    m_timezone = TimezoneBottomSheetField::normalizedValue(
        m_meeting ? m_meeting->timezone : core::AssociationTime::zoneId());
    m_shell = new MeetingsShell(editing ? QStringLiteral("Edit Meeting")
                                        : (m_isDuplicate ? QStringLiteral("Duplicate Meeting")
                                                         : QStringLiteral("Schedule Meeting")),
                                QStringLiteral("Basics, schedule, venue, audience and agenda"), {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 24);
    m_steps = new QStackedWidget;
    m_steps->setObjectName(QStringLiteral("wizardSteps"));
    // The position in the stack is the step number that step() returns and validate() compares, so
    // a page added or moved here needs the same change in the step constants and in kStepTitles.
    m_steps->addWidget(buildBasics());
    m_steps->addWidget(buildSchedule());
    m_steps->addWidget(buildVenue());
    m_steps->addWidget(buildAudience());
    m_steps->addWidget(buildAgenda());
    m_steps->addWidget(buildReview());
    column->addWidget(m_steps, 1);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("wizardError"));
    m_error->setStyleSheet(QStringLiteral("color:#EF4444;"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    auto *backButton = parts::button(QStringLiteral("Back"), QStringLiteral("wizardBack"));
    auto *nextButton = parts::button(QStringLiteral("Next"), QStringLiteral("wizardNext"), true);
    // True for a new meeting, a duplicate and an edited draft, which can be saved as a draft or
    // published. An edited upcoming meeting gives false: its save button reads "Save Changes" and
    // there is no Publish button.
    const bool draftOnly = !editing || m_meeting->status == MeetingStatus::draft;
    auto *draftButton = parts::button(editing && !draftOnly ? QStringLiteral("Save Changes")
                                                            : QStringLiteral("Save Draft"),
                                      QStringLiteral("wizardSaveDraft"));
    auto *publishButton =
        parts::button(QStringLiteral("Publish"), QStringLiteral("wizardPublish"), true);
    connect(backButton, &QPushButton::clicked, this, [this] { back(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { next(); });
    connect(draftButton, &QPushButton::clicked, this, [this] { save(false); });
    connect(publishButton, &QPushButton::clicked, this, [this] { save(true); });
    m_backButton = backButton;
    m_nextButton = nextButton;
    m_draftButton = draftButton;
    // The null pointer tells syncButtons() to leave the button alone; otherwise reaching the
    // review step would make the hidden Publish button visible again.
    m_publishButton = draftOnly ? publishButton : nullptr;
    if (!draftOnly)
        publishButton->hide();
    buttons->addWidget(backButton);
    buttons->addStretch();
    buttons->addWidget(draftButton);
    buttons->addWidget(publishButton);
    buttons->addWidget(nextButton);
    column->addLayout(buttons);
    m_shell->setBody(body);
    syncButtons();
    // Comes after the pages are built, because it fills the layout that buildAudience() creates
    // and ticks the members already put in m_chosen.
    loadMembers();
}

// The stack's current index is the only record of where the user is, so the step and the visible
// page cannot drift apart.
int CreateMeetingPage::step() const {
    return m_steps->currentIndex();
}

// Fills the first step from the source record, or with an empty title and description, a general
// meeting and normal priority when there is none.
QWidget *CreateMeetingPage::buildBasics() {
    auto *form = new QFormLayout;
    m_title = new QLineEdit(m_meeting ? m_meeting->title : QString());
    m_title->setObjectName(QStringLiteral("meetingTitleField"));
    // The limit holds for text set by code as well as for typing. Surrounding blanks count towards
    // it here, since draft() trims only when it reads the field.
    m_title->setMaxLength(200);
    m_title->setPlaceholderText(QStringLiteral("e.g. Monthly General Meeting"));
    form->addRow(QStringLiteral("Title"), m_title);
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("meetingCategoryField"));
    fill(m_category, allCategories(), &categoryLabel, &categoryName,
         m_meeting ? m_meeting->category : MeetingCategory::generalMeeting);
    form->addRow(QStringLiteral("Type"), m_category);
    m_priority = new QComboBox;
    fill(m_priority,
         QList<MeetingPriority>{MeetingPriority::low, MeetingPriority::normal,
                                MeetingPriority::high, MeetingPriority::urgent},
         &priorityLabel, &priorityName, m_meeting ? m_meeting->priority : MeetingPriority::normal);
    form->addRow(QStringLiteral("Priority"), m_priority);
    m_description = new QPlainTextEdit(m_meeting ? m_meeting->description : QString());
    m_description->setObjectName(QStringLiteral("meetingDescriptionField"));
    form->addRow(QStringLiteral("Description"), m_description);
    return page(basics, QStringLiteral("What the meeting is"), form);
}

// Shows the start and end as clock readings in the meeting's zone, not the viewer's. A source
// record supplies them only if both of its times are valid; one missing time makes both fall back
// to the default below.
QWidget *CreateMeetingPage::buildSchedule() {
    auto *form = new QFormLayout;
    // The fields hold the reading of the meeting's own zone.
    zones::WallClockReading start;
    zones::WallClockReading end;
    if (m_meeting && m_meeting->startAt.isValid() && m_meeting->endAt.isValid()) {
        start = zones::wallClockInZone(m_meeting->startAt, m_timezone);
        end = zones::wallClockInZone(m_meeting->endAt, m_timezone);
    } else {
        // The default is this time tomorrow, cut to the full hour and lasting one hour: at 14:37
        // on 3 May in the chosen zone it offers 4 May, 14:00 to 15:00.
        zones::WallClockReading now =
            zones::wallClockInZone(QDateTime::currentDateTimeUtc().addDays(1), m_timezone);
        now.minute = now.second = now.microsecond = 0;
        start = now;
        // The hour is added on a date-time rather than to the hour number, so a start at 23:00
        // ends at 00:00 on the next day instead of at hour 24.
        end = zones::WallClockReading::fromDateTime(fieldsOf(now).addSecs(3600));
    }
    m_start = new QDateTimeEdit(fieldsOf(start));
    m_start->setObjectName(QStringLiteral("meetingStartField"));
    // Must match the UTC holder made by fieldsOf(). With local time, this computer's clock changes
    // could alter or refuse an hour that is valid in the meeting's zone.
    m_start->setTimeSpec(Qt::UTC);
    m_start->setCalendarPopup(true);
    const core::AssociationTimeSettings shown = core::AssociationTime::settings();
    const QString pattern = core::AssociationTime::datePattern(shown.dateFormat) +
                            QLatin1Char(' ') + core::AssociationTime::timePattern(shown.timeFormat);
    m_start->setDisplayFormat(pattern);
    m_end = new QDateTimeEdit(fieldsOf(end));
    m_end->setObjectName(QStringLiteral("meetingEndField"));
    m_end->setTimeSpec(Qt::UTC);
    m_end->setCalendarPopup(true);
    m_end->setDisplayFormat(pattern);
    form->addRow(QStringLiteral("Starts"), m_start);
    form->addRow(QStringLiteral("Ends"), m_end);
    // Picking a zone changes only how the fields are read, not what they show: a start of 10:00
    // stays 10:00 and draft() converts it with the new zone. The callback uses m_zone, which is
    // assigned by the time the user can pick anything.
    m_zone = new TimezoneBottomSheetField(
        m_timezone,
        [this](const QString &id) {
            m_timezone = id;
            m_zone->setValue(id);
        },
        QStringLiteral("Time zone"), QStringLiteral("Meeting time zone"),
        QStringLiteral("Start and end are read in this zone"));
    m_zone->setObjectName(QStringLiteral("meetingZoneField"));
    form->addRow(QStringLiteral("Zone"), m_zone);
    m_reminder = new QComboBox;
    fill(m_reminder,
         QList<MeetingReminderType>{MeetingReminderType::instantly, MeetingReminderType::oneHour,
                                    MeetingReminderType::oneDay, MeetingReminderType::oneWeek,
                                    MeetingReminderType::none},
         &reminderLabel, &reminderName,
         m_meeting ? m_meeting->reminderType : MeetingReminderType::instantly);
    form->addRow(QStringLiteral("Reminder"), m_reminder);
    m_repeat = new QComboBox;
    fill(m_repeat,
         QList<MeetingRepeatType>{MeetingRepeatType::none, MeetingRepeatType::weekly,
                                  MeetingRepeatType::monthly, MeetingRepeatType::yearly},
         &repeatLabel, &repeatName, m_meeting ? m_meeting->repeatType : MeetingRepeatType::none);
    form->addRow(QStringLiteral("Repeats"), m_repeat);
    return page(schedule, QStringLiteral("When it takes place"), form);
}

// The chosen format does not restrict the other inputs: venue, address and link stay editable for
// every format, and draft() copies all three as they stand.
QWidget *CreateMeetingPage::buildVenue() {
    auto *form = new QFormLayout;
    m_venueType = new QComboBox;
    m_venueType->setObjectName(QStringLiteral("meetingVenueTypeField"));
    fill(m_venueType,
         QList<MeetingVenueType>{MeetingVenueType::inPerson, MeetingVenueType::virtual_,
                                 MeetingVenueType::hybrid},
         &venueTypeLabel, &venueTypeName,
         m_meeting ? m_meeting->venueType : MeetingVenueType::inPerson);
    form->addRow(QStringLiteral("Format"), m_venueType);
    m_venueName = new QLineEdit(m_meeting ? m_meeting->venueName : QString());
    m_venueName->setObjectName(QStringLiteral("meetingVenueField"));
    m_venueName->setMaxLength(200);
    form->addRow(QStringLiteral("Venue"), m_venueName);
    m_location = new QLineEdit(m_meeting ? m_meeting->location : QString());
    m_location->setMaxLength(500);
    form->addRow(QStringLiteral("Address"), m_location);
    m_link = new QLineEdit(m_meeting ? m_meeting->meetingLink : QString());
    m_link->setMaxLength(2000);
    m_link->setPlaceholderText(QStringLiteral("https://"));
    form->addRow(QStringLiteral("Meeting link"), m_link);
    return page(venue, QStringLiteral("Where it takes place"), form);
}

QWidget *CreateMeetingPage::buildAudience() {
    auto *box = new QVBoxLayout;
    m_visibility = new QComboBox;
    m_visibility->setObjectName(QStringLiteral("meetingAudienceField"));
    // The order is relied on below: index 0 is everyone and index 1 is the chosen members, both
    // when the initial index is set and when the list is enabled or disabled.
    m_visibility->addItem(QStringLiteral("All members"),
                          visibilityName(MeetingVisibility::allMembers));
    m_visibility->addItem(QStringLiteral("Chosen members"),
                          visibilityName(MeetingVisibility::selectedMembers));
    const MeetingVisibility visibility =
        m_meeting ? m_meeting->visibility : MeetingVisibility::allMembers;
    m_visibility->setCurrentIndex(visibility == MeetingVisibility::allMembers ? 0 : 1);
    box->addWidget(m_visibility);
    // Filled now so that loadMembers() finds the earlier invitees and ticks their boxes. Where
    // everyone was invited the participants are not taken over, so switching to chosen members
    // starts from an empty selection.
    if (m_meeting && visibility == MeetingVisibility::selectedMembers) {
        for (const MeetingParticipant &p : m_meeting->participants)
            m_chosen << p.userId;
    }
    auto *members = new QWidget;
    members->setObjectName(QStringLiteral("meetingMemberList"));
    m_memberList = new QVBoxLayout(members);
    m_memberList->setContentsMargins(0, 0, 0, 0);
    m_memberList->addWidget(new QLabel(QStringLiteral("Loading members…")));
    // Disabling the container disables every check box in it, including those that loadMembers()
    // adds later. The ticks and m_chosen survive a switch to all members and back.
    members->setEnabled(visibility == MeetingVisibility::selectedMembers);
    connect(m_visibility, &QComboBox::currentIndexChanged, members,
            [members](int index) { members->setEnabled(index == 1); });
    box->addWidget(members);
    return page(audience, QStringLiteral("Who is invited"), box);
}

// Replaces the "Loading members…" label with one check box per member. If the fetch fails, the
// error is shown, the label still goes and the list stays empty.
QCoro::Task<> CreateMeetingPage::loadMembers() {
    QPointer<CreateMeetingPage> self(this);
    // Held in a local so that the service outlives the suspended fetch even if the page is closed
    // meanwhile.
    const std::shared_ptr<MeetingsService> service = parts::service();
    QList<MeetingMemberOption> members;
    try {
        members = co_await service->fetchMembers();
    } catch (...) {
        if (self)
            parts::showError(this, parts::errorText(std::current_exception()));
    }
    // Needed on both paths, after success and after failure, because the page may have been
    // destroyed during the fetch.
    if (!self)
        co_return;
    // takeAt() hands over the layout item but not its widget, and deleting the item leaves the
    // widget alive, so the two are deleted separately.
    while (QLayoutItem *item = m_memberList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const MeetingMemberOption &m : members) {
        auto *check = new QCheckBox(
            m.name + (m.role.isEmpty()
                          ? QString()
                          : QStringLiteral(" (") + parts::roleLabel(m.role) + QLatin1Char(')')));
        check->setObjectName(QStringLiteral("memberOption"));
        check->setProperty("userId", m.userId);
        // Set before the signal is connected, so restoring the earlier choice does not run the
        // handler and reorder m_chosen.
        check->setChecked(m_chosen.contains(m.userId));
        // The id is copied because the loop variable refers to a list that ends with this
        // coroutine. Removing before adding keeps an id from appearing twice, whatever the
        // previous state.
        connect(check, &QCheckBox::toggled, this, [this, id = m.userId](bool on) {
            m_chosen.removeAll(id);
            if (on)
                m_chosen << id;
        });
        m_memberList->addWidget(check);
    }
}

// Builds one editable row for each existing agenda title. The rows themselves are the list: no
// separate copy is kept, and draft() collects the titles by searching this container.
QWidget *CreateMeetingPage::buildAgenda() {
    auto *box = new QVBoxLayout;
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("agendaList"));
    m_agendaList = new QVBoxLayout(list);
    m_agendaList->setContentsMargins(0, 0, 0, 0);
    box->addWidget(list);
    if (m_meeting) {
        for (const MeetingAgendaItem &item : m_meeting->agendaItems)
            addAgendaRow(item.title);
    }
    auto *add = parts::button(QStringLiteral("Add agenda item"), QStringLiteral("addAgendaItem"));
    connect(add, &QPushButton::clicked, this, [this] { addAgendaRow({}); });
    box->addWidget(add, 0, Qt::AlignLeft);
    return page(agenda, QStringLiteral("What will be discussed"), box);
}

void CreateMeetingPage::addAgendaRow(const QString &title) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("agendaRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(title);
    field->setObjectName(QStringLiteral("agendaItemField"));
    field->setMaxLength(300);
    field->setPlaceholderText(QStringLiteral("Agenda item"));
    auto *remove = new QToolButton;
    remove->setText(QStringLiteral("✕"));
    remove->setObjectName(QStringLiteral("removeAgendaItem"));
    // The button being clicked is a child of the row, so the row cannot be deleted inside the
    // handler; deleteLater() waits for the event loop. Until then draft() would still find its
    // field, and the "removed" property makes it skip the row.
    connect(remove, &QToolButton::clicked, row, [row] {
        row->setProperty("removed", true);
        row->hide();
        row->deleteLater();
    });
    layout->addWidget(field, 1);
    layout->addWidget(remove);
    m_agendaList->addWidget(row);
}

QWidget *CreateMeetingPage::buildReview() {
    auto *box = new QVBoxLayout;
    m_review = new QLabel;
    m_review->setObjectName(QStringLiteral("wizardReview"));
    m_review->setWordWrap(true);
    // Titles and agenda items are free text; as plain text, "<b>Budget</b>" is shown as typed and
    // not read as markup.
    m_review->setTextFormat(Qt::PlainText);
    box->addWidget(m_review);
    return page(review, QStringLiteral("Check before saving"), box);
}

// Starts from a copy of the source record, so values without an input in the wizard are carried
// along, and then overwrites what the inputs hold. It changes nothing on the page and can be
// called at any step, since all the pages are built up front.
MeetingRecord CreateMeetingPage::draft() const {
    MeetingRecord m = m_meeting.value_or(MeetingRecord{});
    // A duplicate must not carry the source's identity: with the id kept, saving would refer to
    // the original meeting. It also starts again as a draft and without the minutes of the meeting
    // it was copied from.
    if (m_isDuplicate) {
        m.id.clear();
        m.status = MeetingStatus::draft;
        m.minutes.reset();
    }
    m.title = m_title->text().trimmed();
    m.category = categoryFromName(m_category->currentData().toString());
    m.priority = priorityFromName(m_priority->currentData().toString());
    m.description = m_description->toPlainText();
    m.timezone = m_timezone;
    // When clocks go back, a reading such as 01:30 can name two instants. The stored start and end
    // therefore go along with the readings; for a new meeting they are null.
    const QDateTime keptStart = m_meeting ? m_meeting->startAt : QDateTime();
    const QDateTime keptEnd = m_meeting ? m_meeting->endAt : QDateTime();
    m.startAt = zones::scheduledInstantKeeping(
        zones::WallClockReading::fromDateTime(m_start->dateTime()), m_timezone, keptStart);
    m.endAt = zones::scheduledInstantKeeping(
        zones::WallClockReading::fromDateTime(m_end->dateTime()), m_timezone, keptEnd);
    m.reminderType = reminderFromName(m_reminder->currentData().toString());
    m.repeatType = repeatFromName(m_repeat->currentData().toString());
    m.venueType = venueTypeFromName(m_venueType->currentData().toString());
    m.venueName = m_venueName->text();
    m.location = m_location->text();
    m.meetingLink = m_link->text();
    m.visibility = visibilityFromName(m_visibility->currentData().toString());
    m.agendaItems.clear();
    // Searches by the object name that addAgendaRow() sets, so the two must stay the same. The
    // fields come in the order in which the rows were added, and that becomes the agenda order.
    // Blank rows are dropped without an error.
    for (const QLineEdit *field : m_agendaList->parentWidget()->findChildren<QLineEdit *>(
             QStringLiteral("agendaItemField"))) {
        if (field->parentWidget()->property("removed").toBool() ||
            field->text().trimmed().isEmpty())
            continue;
        MeetingAgendaItem item;
        item.title = field->text().trimmed();
        m.agendaItems << item;
    }
    return m;
}

// Checks every step up to and including the given one and returns the first problem, or an empty
// string if there is none. On the venue step the title and times are checked but the audience is
// not yet. The times are compared as instants after zone conversion, and an end equal to the start
// is refused.
QString CreateMeetingPage::validate(int upTo) const {
    const MeetingRecord m = draft();
    if (upTo >= basics && m.title.isEmpty())
        return QStringLiteral("Please enter a meeting title.");
    if (upTo >= schedule && m.endAt <= m.startAt)
        return QStringLiteral("The meeting must end after it starts.");
    if (upTo >= audience && m.visibility == MeetingVisibility::selectedMembers &&
        m_chosen.isEmpty())
        return QStringLiteral("Please choose at least one member to invite.");
    return {};
}

bool CreateMeetingPage::next() {
    const QString problem = validate(step());
    m_error->setText(problem);
    m_error->setVisible(!problem.isEmpty());
    // False means that the page did not change: either a problem is now shown, or the wizard is
    // already on the last step.
    if (!problem.isEmpty() || step() >= review)
        return false;
    m_steps->setCurrentIndex(step() + 1);
    // Rebuilt on each arrival, since the user may have gone back and changed something after
    // reading an earlier summary.
    if (step() == review)
        refreshReview();
    syncButtons();
    return true;
}

// Leaving a step with unfinished input is allowed. Nothing is lost, because the values stay in the
// widgets, and next() checks them again on the way forward.
void CreateMeetingPage::back() {
    m_error->hide();
    if (step() > basics)
        m_steps->setCurrentIndex(step() - 1);
    syncButtons();
}

// Must follow every change of step. Back is only disabled on the first step, while Next gives way
// to the save buttons on the review step.
void CreateMeetingPage::syncButtons() {
    m_backButton->setEnabled(step() > basics);
    m_nextButton->setVisible(step() < review);
    m_draftButton->setVisible(step() == review);
    if (m_publishButton)
        m_publishButton->setVisible(step() == review);
}

// Built from draft(), so it shows trimmed and converted values as they would be saved, one per
// line. Two agenda rows "Budget" and "Elections" read "Agenda: Budget; Elections", and no usable
// rows read "Agenda: none".
void CreateMeetingPage::refreshReview() {
    const MeetingRecord m = draft();
    QStringList agendaTitles;
    for (const MeetingAgendaItem &item : m.agendaItems)
        agendaTitles << item.title;
    m_review->setText(QStringList{
        m.title,
        categoryLabel(m.category) + QStringLiteral(" • ") + priorityLabel(m.priority) +
            QStringLiteral(" priority"),
        QStringLiteral("Starts: ") + parts::zonedDateTime(m.startAt, m.timezone),
        QStringLiteral("Ends: ") + parts::zonedDateTime(m.endAt, m.timezone),
        venueTypeLabel(m.venueType) +
            (m.venueName.trimmed().isEmpty() ? QString() : QStringLiteral(": ") + m.venueName),
        m.visibility == MeetingVisibility::allMembers
            ? QStringLiteral("Audience: all members")
            : QStringLiteral("Audience: ") + core::countOf(m_chosen.size(),
                                                           QStringLiteral("chosen member"),
                                                           QStringLiteral("chosen members")),
        QStringLiteral("Agenda: ") + (agendaTitles.isEmpty()
                                          ? QStringLiteral("none")
                                          : agendaTitles.join(QStringLiteral("; ")))}
                          .join(QLatin1Char('\n')));
}

// Returns the saved meeting's id, or an empty string when validation fails, a save is already
// running or the service reports an error. All steps are checked again, whatever next() has
// already accepted.
QCoro::Task<QString> CreateMeetingPage::save(bool publish) {
    const QString problem = validate(review);
    m_error->setText(problem);
    m_error->setVisible(!problem.isEmpty());
    if (!problem.isEmpty() || m_saving)
        co_return QString();
    // Set before the first suspension, because the buttons stay clickable while the service works
    // and a second click would otherwise send the meeting twice.
    m_saving = true;
    QPointer<CreateMeetingPage> self(this);
    const std::shared_ptr<MeetingsService> service = parts::service();
    QString id;
    QString error;
    try {
        // The request is a named value: a braced temporary inside the awaited call is destroyed
        // twice by this compiler.
        MeetingSaveRequest request{draft(), m_chosen, publish};
        QCoro::Task<QString> saving = service->saveMeeting(std::move(request));
        id = co_await saving;
    } catch (...) {
        error = parts::errorText(std::current_exception());
    }
    // The save may have succeeded although the page is gone, so the id is still returned, but no
    // member is touched.
    if (!self)
        co_return id;
    // Cleared on failure as well, so the user can correct the input and save again. The meeting
    // lists are also invalidated in both cases.
    m_saving = false;
    invalidateMeetings();
    if (!error.isEmpty()) {
        m_error->setText(error);
        m_error->show();
        parts::showError(this, error);
        co_return QString();
    }
    parts::showSuccess(this, publish ? QStringLiteral("Meeting published")
                                     : QStringLiteral("Meeting saved"));
    // The id goes along as a second argument when the route is removed. Nothing on the page is
    // used after this, only the local id, as removing the route can end the page's life.
    if (core::Route *route = core::Route::of(this); route && route->navigator())
        route->navigator()->removeRoute(route, id);
    co_return id;
}

} // namespace kelmar::meetings
