/*
 * Collects the settings of a live meeting in a plain form value and turns them into a draft for
 * the service. bootstrap() loads the association's settings, the user's access and the meetings
 * and members to choose from; buildForm() then shows widgets that start from m_form and write
 * edits back into it. submit() therefore reads no input widget: it checks m_form, freezes it into
 * a draft and sends that. render() swaps the whole body, while renderAudience() rebuilds the
 * choice blocks and the submit button's state. The page may be destroyed during a wait, so its
 * coroutines hold a QPointer and test it before touching members again.
 */
#include "features/live_meetings/pages/schedule_live_meeting_page.h"
#include "core/widgets/busy_spinner.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/time/zone_table.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/timezone_bottom_sheet_field.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"
#include "features/shared/widgets/empty_meetings_state.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/shared/widgets/premium_surface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kelmar::live_meetings {

namespace {

// These slugs are stored in the draft as they stand; the user sees them through humanizeSlug(). A
// change of spelling here changes what is saved, not just what is shown.
const QStringList kAudienceRoleSlugs{QStringLiteral("assoc_admin"), QStringLiteral("chairperson"),
                                     QStringLiteral("president"),   QStringLiteral("secretary"),
                                     QStringLiteral("treasurer"),   QStringLiteral("member")};
// The audience roles without "member". Entries must be lower case, because renderAudience() lowers
// a member's role before looking it up here.
const QStringList kCohostRoles{QStringLiteral("assoc_admin"), QStringLiteral("chairperson"),
                               QStringLiteral("president"), QStringLiteral("secretary"),
                               QStringLiteral("treasurer")};

QString policyLabel(LiveMeetingAudiencePolicy policy) {
    switch (policy) {
    case LiveMeetingAudiencePolicy::allMembers:
        return QStringLiteral("All members");
    case LiveMeetingAudiencePolicy::selectedMembers:
        return QStringLiteral("Selected members");
    case LiveMeetingAudiencePolicy::selectedRoles:
        return QStringLiteral("Selected roles");
    case LiveMeetingAudiencePolicy::executivesOnly:
        return QStringLiteral("Executives only");
    case LiveMeetingAudiencePolicy::linkedMeetingParticipants:
        return QStringLiteral("Linked meeting participants");
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return {};
}

// The order is that of the policy combo box, whose row number is turned back into a policy through
// this same list. Reordering is therefore harmless, but rows must not be added to the combo box
// from elsewhere.
const QList<LiveMeetingAudiencePolicy> kPolicies{
    LiveMeetingAudiencePolicy::allMembers, LiveMeetingAudiencePolicy::selectedMembers,
    LiveMeetingAudiencePolicy::selectedRoles, LiveMeetingAudiencePolicy::executivesOnly,
    LiveMeetingAudiencePolicy::linkedMeetingParticipants};

// A whole number of at least 1 in the trimmed text, or none.
QLabel *caption(const QString &text) {
    auto *label = new QLabel(text);
    // Member roles and email addresses pass through here. Plain text stops QLabel from reading
    // such data as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:9pt;").arg(colors::muted().name()));
    return label;
}

// The error label, if given, joins the box under the field and stays hidden until submit() fills
// it, so it takes no room before that.
QWidget *labelled(const QString &label, QWidget *field, QLabel *error = nullptr) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new QLabel(label);
    title->setStyleSheet(QStringLiteral("font-weight:600;"));
    column->addWidget(title);
    column->addWidget(field);
    if (error)
        column->addWidget(error);
    return box;
}

// The name must be the key used in fieldErrors() followed by "Error", such as "titleError",
// because submit() finds the label by that rule. A label with another name would never show.
QLabel *fieldError(const QString &name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:9pt;").arg(colors::red.name()));
    label->hide();
    return label;
}

// Returns the finished card and hands its inner layout back through column, so the caller can
// place the card first and fill it afterwards. The heading is already item 0.
QWidget *panel(const QString &title, QVBoxLayout **column) {
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    auto *heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-weight:800;font-size:15pt;"));
    l->addWidget(heading);
    *column = l;
    return new PremiumSurface(content);
}

// A switch row: the title, its subtitle under it, the check at the right.
QCheckBox *switchRow(QVBoxLayout *column, const QString &name, const QString &title,
                     const QString &subtitle, bool on, std::function<void(bool)> changed) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    auto *t = new QLabel(title);
    t->setStyleSheet(QStringLiteral("font-weight:600;"));
    texts->addWidget(t);
    if (!subtitle.isEmpty())
        texts->addWidget(caption(subtitle));
    layout->addLayout(texts, 1);
    auto *check = new QCheckBox;
    check->setObjectName(name);
    // Set before the connection is made, so building a row does not call changed with the value it
    // was just given.
    check->setChecked(on);
    // The row is the context object, which ends the connection when the row is destroyed.
    QObject::connect(check, &QCheckBox::toggled, row, std::move(changed));
    layout->addWidget(check);
    column->addWidget(row);
    return check;
}

QString dateLabel(const QDate &date) {
    return core::AssociationTime::date(date);
}

QString timeLabel(const QTime &time) {
    // The locale is fixed so that the text does not vary with the machine's language; the pattern
    // alone follows the association's time format setting.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(time,
                  core::AssociationTime::timePattern(core::AssociationTime::settings().timeFormat));
}

} // namespace

// Makes a label from a slug: "assoc_admin" becomes "Assoc Admin". Only first letters are raised
// and the rest stays, so "vice_CHAIR" gives "Vice CHAIR". A blank slug comes back as it was given.
QString humanizeSlug(const QString &slug) {
    const QString spaced = slug.trimmed().replace(QLatin1Char('_'), QLatin1Char(' '));
    if (spaced.isEmpty())
        return slug;
    QStringList words = spaced.split(QLatin1Char(' '));
    // Two underscores in a row leave an empty word in the list, and an empty string has no first
    // character to raise. The word is kept, so both spaces reappear in the join.
    for (QString &w : words)
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}

ScheduleLiveMeetingForm ScheduleLiveMeetingForm::openedAt(const QDateTime &opened) {
    // The association's clock at the opening, in its zone, as the form's first reading.
    ScheduleLiveMeetingForm form;
    // The zone is set along with the time below, since a wall time means nothing without the zone
    // it was read in.
    form.timeZoneText = core::AssociationTime::zoneId();
    const QDateTime shown = core::AssociationTime::shownDateTime(opened);
    form.date = core::AssociationTime::day(opened.addSecs(3600));
    // Rebuilt from hour and minute to drop the seconds, which the form neither shows nor saves.
    form.startTime = QTime(shown.time().hour(), shown.time().minute());
    return form;
}

// Keeps allowAllMembers in step with the policy; draft() sends both, so assigning policy directly
// could send a pair that contradicts itself. Selected members and roles are left alone, and going
// back to an earlier policy finds its ticks again.
void ScheduleLiveMeetingForm::setPolicy(LiveMeetingAudiencePolicy next) {
    policy = next;
    allowAllMembers = next == LiveMeetingAudiencePolicy::allMembers;
}

void ScheduleLiveMeetingForm::setWatchOnly(bool on) {
    watchOnlyMode = on;
    // watching only means no camera or microphone; switching back leaves them off
    if (on)
        allowMedia = false;
}

// Returns at most one message per field under the keys "title", "duration" and "limit"; an empty
// hash means draft() may be used. The audience choice is checked apart, in audienceError().
QHash<QString, QString> ScheduleLiveMeetingForm::fieldErrors() const {
    QHash<QString, QString> errors;
    // The stored meeting's limits, told here rather than as a refused save.
    const QString trimmedTitle = title.trimmed();
    // Length is taken after trimming, as draft() trims too: 200 letters with a blank at each end
    // pass. QString counts UTF-16 units, so an emoji outside the basic plane counts as two.
    if (trimmedTitle.isEmpty())
        errors.insert(QStringLiteral("title"), QStringLiteral("Title is required."));
    else if (trimmedTitle.size() > maxTitleLength)
        errors.insert(QStringLiteral("title"),
                      QStringLiteral("Title must be at most 200 characters."));
    // Digits only (the field takes no other keys): a number too long for an int is still
    // a number, and too large.
    bool durationOk = false;
    const qlonglong duration = durationText.trimmed().toLongLong(&durationOk);
    // Parsing as a 64-bit number lets the two messages differ: "0" or an empty text is not a valid
    // duration, while "5000000000", which would not fit an int, is reported as too long.
    if (!durationOk || duration < 1)
        errors.insert(QStringLiteral("duration"), QStringLiteral("Enter a valid duration."));
    else if (duration > maxDurationMinutes)
        errors.insert(QStringLiteral("duration"),
                      QStringLiteral("The duration can be at most 1,440 minutes (24 hours)."));
    const QString limit = limitText.trimmed();
    bool limitOk = true;
    const qlonglong limitValue = limit.toLongLong(&limitOk);
    // An empty text also fails to parse, so emptiness is tested first: a blank limit is allowed
    // and becomes 100 in draft(). Digits too many even for 64 bits fail to parse and get the same
    // message as 100001.
    if (!limit.isEmpty() && (!limitOk || limitValue > maxParticipantLimit))
        errors.insert(QStringLiteral("limit"),
                      QStringLiteral("The participant limit can be at most 100,000."));
    return errors;
}

// Looks only at the selection the current policy uses. Ticks left over from another policy neither
// help nor hinder, and the other three policies need no selection.
QString ScheduleLiveMeetingForm::audienceError() const {
    if (policy == LiveMeetingAudiencePolicy::selectedMembers && selectedMemberIds.isEmpty())
        return QStringLiteral("Pick at least one member when using selected members access.");
    if (policy == LiveMeetingAudiencePolicy::selectedRoles && selectedRoles.isEmpty())
        return QStringLiteral("Pick at least one role when using selected roles access.");
    return {};
}

// Expects fieldErrors() to be empty: toInt() gives 0 for text it cannot read or that does not fit
// an int, and nothing here would report it.
LiveMeetingDraft ScheduleLiveMeetingForm::draft() const {
    LiveMeetingDraft d;
    d.title = title.trimmed();
    d.description = description.trimmed();
    d.durationMinutes = durationText.trimmed().toInt();
    d.linkedMeetingId = linkedMeetingId;
    // the three selections go as ticked, whatever the policy
    d.cohostIds = QStringList(cohostIds.cbegin(), cohostIds.cend());
    d.participantPolicy = policy;
    d.allowAllMembers = allowAllMembers;
    d.selectedMemberIds = QStringList(selectedMemberIds.cbegin(), selectedMemberIds.cend());
    d.audienceRoles = QStringList(selectedRoles.cbegin(), selectedRoles.cend());
    // A QSet has no defined order, so the lists are sorted to make equal selections give equal
    // drafts.
    d.cohostIds.sort();
    d.selectedMemberIds.sort();
    d.audienceRoles.sort();
    d.allowParticipantsToUseMedia = allowMedia;
    d.watchOnlyMode = watchOnlyMode;
    d.waitingRoomEnabled = waitingRoom;
    d.approvalRequiredToJoin = approvalRequired;
    d.chatEnabled = chat;
    d.attendanceTrackingEnabled = attendanceTracking;
    const QString limit = limitText.trimmed();
    d.maxParticipants = limit.isEmpty() ? 100 : limit.toInt();
    // The zone is settled before the start, which is computed from it. The Qt::UTC in the
    // QDateTime below merely carries the entered digits without any local shift; 18:30 with the
    // zone Africa/Lagos means 18:30 on clocks in Lagos, not 18:30 UTC.
    const QString zone = timeZoneText.trimmed();
    d.timeZoneId = zone.isEmpty() ? QStringLiteral("UTC") : zone;
    // the wall time as entered, read on the clock of the chosen zone
    d.scheduledStart = zones::_scheduledInstantFromWallClock(
        zones::WallClockReading::fromDateTime(
            QDateTime(date, QTime(startTime.hour(), startTime.minute(), 0), Qt::UTC)),
        d.timeZoneId);
    return d;
}

ScheduleLiveMeetingPage::ScheduleLiveMeetingPage(std::optional<QString> linkedMeetingId,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_form(ScheduleLiveMeetingForm::openedAt(platform::clock().now())) {
    setObjectName(QStringLiteral("ScheduleLiveMeetingPage"));
    // Set after openedAt(), which starts a new form with no link; bootstrap() has to carry the id
    // over for the same reason.
    m_form.linkedMeetingId = std::move(linkedMeetingId);
    m_shell = new MeetingsShell(QStringLiteral("Schedule live meeting"), QString(), {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // The loading body goes up before bootstrap() starts. A QCoro task runs at once up to its
    // first real wait, so the reverse order could let this render() come after the one that ends
    // the loading.
    render();
    bootstrap();
}

QCoro::Task<> ScheduleLiveMeetingPage::bootstrap() {
    QPointer<ScheduleLiveMeetingPage> self(this);
    // The form opens on the association's clock and zone, once its settings are known.
    const core::AssociationTimeSettings before = core::AssociationTime::settings();
    auto settingsLoad = core::AssociationTime::ensureLoaded();
    co_await settingsLoad;
    if (!self)
        co_return;
    // If the settings changed, the opening values were read in the wrong zone or format and are
    // taken anew. No input is lost, as the fields are built only by the render() at the end of
    // this method.
    if (!(core::AssociationTime::settings() == before)) {
        const std::optional<QString> linked = m_form.linkedMeetingId;
        m_form = ScheduleLiveMeetingForm::openedAt(platform::clock().now());
        m_form.linkedMeetingId = linked;
    }
    try {
        const auto service = core::ProviderScope::root().read(liveMeetingServiceProvider);
        const LiveMeetingAccessContext context = co_await service->getAccessContext();
        // Thrown inside the try so that a user who may not host ends up in the catch below, like a
        // failed load, and sees the error body in place of the form.
        if (!context.canHost())
            throw LiveMeetingException(
                QStringLiteral("Only leadership users can schedule live meetings in Kelmar."));
        QList<meetings::MeetingRecord> linkable = co_await service->fetchLinkableMeetings();
        if (!self)
            co_return;
        QList<QHash<QString, QString>> members = co_await service->fetchSelectableAudienceMembers();
        if (!self)
            co_return;
        // Both lists are stored together after the second load has succeeded, so a failure in
        // between leaves no half-filled choice.
        m_linkable = std::move(linkable);
        m_members = std::move(members);
        m_error.clear();
    } catch (...) {
        if (!self)
            co_return;
        // A non-empty text here is the error state itself: render() chooses the error body by it
        // and submit() refuses to run.
        m_error =
            liveMeetingFailureText(std::current_exception(),
                                   QStringLiteral("We could not prepare the live meeting scheduler "
                                                  "right now. Please try again."));
    }
    m_loading = false;
    render();
}

void ScheduleLiveMeetingPage::render() {
    // These refer to widgets of the body about to be replaced. Cleared first, they make
    // applyMetrics() and renderAudience() pass over widgets that are gone; buildForm() sets them
    // again.
    m_sized.clear();
    m_audience = nullptr;
    m_submit = nullptr;
    if (m_loading)
        m_shell->setBody(new LoadingMeetingsState);
    else if (!m_error.isEmpty())
        m_shell->setBody(
            new BillingErrorState(QStringLiteral("Live meeting scheduler unavailable"), m_error));
    else
        m_shell->setBody(buildForm());
    applyMetrics();
}

// Each field takes its starting value from m_form before its signal is connected, so building the
// form writes nothing back through the handlers. The order matters at the end, where
// renderAudience() needs both m_audience and m_submit.
QWidget *ScheduleLiveMeetingPage::buildForm() {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(16);
    scroll->setWidget(content);
    // The pattern accepts digits or nothing, so a sign, point or blank cannot be typed. Range and
    // emptiness are left to fieldErrors().
    const auto digitsOnly = [](QLineEdit *field) {
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    };

    // Identity
    QVBoxLayout *identity = nullptr;
    column->addWidget(panel(QStringLiteral("Meeting identity"), &identity));
    auto *title = new QLineEdit(m_form.title);
    title->setObjectName(QStringLiteral("titleField"));
    title->setPlaceholderText(QStringLiteral("Monthly executive briefing"));
    connect(title, &QLineEdit::textChanged, this, [this](const QString &t) { m_form.title = t; });
    identity->addWidget(labelled(QStringLiteral("Title"), title, fieldError("titleError")));
    auto *description = new QPlainTextEdit(m_form.description);
    description->setObjectName(QStringLiteral("descriptionField"));
    description->setPlaceholderText(
        QStringLiteral("Explain the live meeting purpose, agenda, and participant expectations."));
    // Lets the box grow from three to five text lines: with a line spacing of 16 the height stays
    // between 60 and 92.
    const int line = description->fontMetrics().lineSpacing();
    description->setMinimumHeight(line * 3 + 12);
    description->setMaximumHeight(line * 5 + 12);
    connect(description, &QPlainTextEdit::textChanged, this,
            [this, description] { m_form.description = description->toPlainText(); });
    identity->addWidget(labelled(QStringLiteral("Description"), description));
    auto *linked = new QComboBox;
    linked->setObjectName(QStringLiteral("linkedMeetingField"));
    linked->addItem(QStringLiteral("No linked scheduled meeting"));
    // Row 0 is "No linked scheduled meeting", so the meeting at position k of m_linkable sits in
    // row k + 1. The start is 0 without a link and -1 with one, until the loop finds its row; the
    // second offered meeting gives 2.
    int chosen = m_form.linkedMeetingId ? -1 : 0;
    for (const meetings::MeetingRecord &m : m_linkable) {
        linked->addItem(m.title, m.id);
        if (m_form.linkedMeetingId && *m_form.linkedMeetingId == m.id)
            chosen = linked->count() - 1;
    }
    // a given meeting that is not offered keeps its id, with no entry chosen
    linked->setCurrentIndex(chosen);
    // The activated signal comes from the user's choice and not from setCurrentIndex(), so the
    // selection made above cannot overwrite a linked id that is not on offer.
    connect(linked, &QComboBox::activated, this, [this, linked](int index) {
        m_form.linkedMeetingId =
            index <= 0 ? std::nullopt : std::optional<QString>(linked->itemData(index).toString());
    });
    identity->addWidget(labelled(QStringLiteral("Linked scheduled meeting"), linked));
    auto *numbers = new QWidget;
    auto *numbersFlow = new FlowLayout(12, numbers);
    auto *duration = new QLineEdit(m_form.durationText);
    duration->setObjectName(QStringLiteral("durationField"));
    digitsOnly(duration);
    connect(duration, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_form.durationText = t; });
    // The zone is picked by its name from the zones every schedule is kept in, as the meeting
    // wizard does; what the field shows is what is saved.
    m_form.timeZoneText = TimezoneBottomSheetField::normalizedValue(m_form.timeZoneText.trimmed());
    // The callback is handed to the field's constructor, before there is a pointer to the field.
    // The shared holder bridges that: it is filled after construction and read when a zone is
    // picked, and its QPointer turns null if the field is gone.
    auto shownZone = std::make_shared<QPointer<TimezoneBottomSheetField>>();
    auto *zone = new TimezoneBottomSheetField(
        m_form.timeZoneText,
        [this, shownZone](const QString &id) {
            m_form.timeZoneText = id;
            if (*shownZone)
                (*shownZone)->setValue(id);
        },
        QStringLiteral("Timezone"), QStringLiteral("Meeting time zone"),
        QStringLiteral("The date and start time are read in this zone"));
    zone->setObjectName(QStringLiteral("timeZoneField"));
    *shownZone = zone;
    auto *limit = new QLineEdit(m_form.limitText);
    limit->setObjectName(QStringLiteral("limitField"));
    digitsOnly(limit);
    connect(limit, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_form.limitText = t; });
    for (QWidget *w :
         {labelled(QStringLiteral("Expected duration (minutes)"), duration,
                   fieldError("durationError")),
          labelled(QStringLiteral("Participant limit"), limit, fieldError("limitError"))}) {
        // Width in the wide layout, read back by applyMetrics(). A widget put into m_sized without
        // this property would be fixed at width 0.
        w->setProperty("wideWidth", 220);
        numbersFlow->addWidget(w);
        m_sized << w;
    }
    identity->addWidget(numbers);
    identity->addWidget(zone);

    // Date, start time and provider
    QVBoxLayout *when = nullptr;
    column->addWidget(panel(QStringLiteral("Date, start time, and provider"), &when));
    auto *whenRow = new QWidget;
    auto *whenFlow = new FlowLayout(12, whenRow);
    m_dateButton = new QPushButton(dateLabel(m_form.date));
    m_dateButton->setObjectName(QStringLiteral("dateButton"));
    // Outlined pickers: the violet icon reads on the card, not on a violet fill.
    const QColor pickerInk =
        core::readableInk(colors::violet, core::AppTheme::current().palette().surface);
    m_dateButton->setProperty("variant", QStringLiteral("outlined"));
    m_dateButton->setIcon(core::MaterialIcons::icon(QStringLiteral("calendar_today"), pickerInk));
    connect(m_dateButton, &QPushButton::clicked, this, [this] { pickDate(); });
    m_timeButton = new QPushButton(timeLabel(m_form.startTime));
    m_timeButton->setObjectName(QStringLiteral("timeButton"));
    m_timeButton->setProperty("variant", QStringLiteral("outlined"));
    m_timeButton->setIcon(core::MaterialIcons::icon(QStringLiteral("schedule"), pickerInk));
    connect(m_timeButton, &QPushButton::clicked, this, [this] { pickTime(); });
    auto *provider = new QLineEdit(QStringLiteral("Kelmar"));
    provider->setObjectName(QStringLiteral("providerField"));
    // Display only: the text has no handler and no place in m_form, so it does not reach the
    // draft.
    provider->setReadOnly(true);
    auto *providerBox = labelled(QStringLiteral("Video provider"), provider);
    m_dateButton->setProperty("wideWidth", 220);
    m_timeButton->setProperty("wideWidth", 220);
    providerBox->setProperty("wideWidth", 240);
    for (QWidget *w : {static_cast<QWidget *>(m_dateButton), static_cast<QWidget *>(m_timeButton),
                       providerBox}) {
        whenFlow->addWidget(w);
        m_sized << w;
    }
    when->addWidget(whenRow);

    // Audience and participation
    QVBoxLayout *audience = nullptr;
    column->addWidget(panel(QStringLiteral("Audience and participation rules"), &audience));
    auto *policy = new QComboBox;
    policy->setObjectName(QStringLiteral("policyField"));
    for (LiveMeetingAudiencePolicy p : kPolicies)
        policy->addItem(policyLabel(p), int(p));
    // Goes through kPolicies in both directions, here from policy to row and in the handler from
    // row to policy, so the enum's numeric values need not match the rows.
    policy->setCurrentIndex(int(kPolicies.indexOf(m_form.policy)));
    connect(policy, &QComboBox::activated, this, [this](int index) {
        // The policy must be stored first, since renderAudience() decides from m_form which blocks
        // to build.
        m_form.setPolicy(kPolicies.value(index));
        renderAudience();
    });
    audience->addWidget(labelled(QStringLiteral("Audience policy"), policy));
    // The choice blocks get a container of their own, so renderAudience() can empty and refill it
    // without touching the policy field above or the switches below.
    auto *blocks = new QWidget;
    m_audience = new QVBoxLayout(blocks);
    m_audience->setContentsMargins(0, 0, 0, 0);
    audience->addWidget(blocks);
    switchRow(audience, QStringLiteral("watchOnlySwitch"), QStringLiteral("Watch-only mode"),
              QStringLiteral("Members can watch the live meeting but do not join the conversation "
                             "with camera or microphone."),
              m_form.watchOnlyMode, [this](bool on) {
                  // With camera and microphone allowed, turning this on clears allowMedia, unticks
                  // the other switch and disables it; turning it off enables that switch again but
                  // leaves it unticked.
                  m_form.setWatchOnly(on);
                  // Looked up by name when toggled, because the media switch is created after this
                  // row.
                  if (auto *m = findChild<QCheckBox *>(QStringLiteral("allowMediaSwitch"))) {
                      // Keeps the setChecked() below from firing the media switch's own handler;
                      // m_form already holds the value and the box merely follows it.
                      const QSignalBlocker quiet(m);
                      m->setChecked(m_form.allowMedia);
                      m->setEnabled(!on);
                  }
              });
    QCheckBox *media =
        switchRow(audience, QStringLiteral("allowMediaSwitch"),
                  QStringLiteral("Allow members to join with camera/mic"),
                  QStringLiteral("Good for small interactive executive sessions or panel "
                                 "discussions."),
                  m_form.allowMedia, [this](bool on) { m_form.allowMedia = on; });
    // Applies the same rule when the form is built with watch-only already on, where no toggle has
    // happened to disable the box.
    media->setEnabled(!m_form.watchOnlyMode);
    switchRow(audience, QStringLiteral("waitingRoomSwitch"), QStringLiteral("Enable waiting room"),
              {}, m_form.waitingRoom, [this](bool on) { m_form.waitingRoom = on; });
    switchRow(audience, QStringLiteral("approvalSwitch"),
              QStringLiteral("Approval required to join"), {}, m_form.approvalRequired,
              [this](bool on) { m_form.approvalRequired = on; });

    // Chat and room controls
    QVBoxLayout *room = nullptr;
    column->addWidget(panel(QStringLiteral("Chat and room controls"), &room));
    switchRow(room, QStringLiteral("chatSwitch"), QStringLiteral("Chat enabled"), {}, m_form.chat,
              [this](bool on) { m_form.chat = on; });
    switchRow(room, QStringLiteral("attendanceSwitch"),
              QStringLiteral("Attendance tracking enabled"), {}, m_form.attendanceTracking,
              [this](bool on) { m_form.attendanceTracking = on; });

    // Created without a label: renderAudience() at the end of this method sets text, spinner and
    // enabled state through the same code that submit() uses.
    m_submit = new QPushButton;
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setIcon(core::MaterialIcons::icon(QStringLiteral("video_call"), Qt::white));
    m_submit->setProperty("filled", true);
    styleFilledButton(m_submit);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_submit);
    column->addStretch(1);
    renderAudience();
    return scroll;
}

// Each item is an id, a label and a note. The block keeps no selection of its own; it edits the
// set behind ticked, which must outlive the check boxes. The callers pass sets inside m_form,
// whose address stays the same even when the form is assigned anew.
QWidget *ScheduleLiveMeetingPage::multiChoiceBlock(const QString &name, const QString &title,
                                                   const QString &subtitle,
                                                   const QList<std::array<QString, 3>> &items,
                                                   QSet<QString> *ticked) {
    auto *block = new QWidget;
    block->setObjectName(name);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *t = new QLabel(title);
    t->setStyleSheet(QStringLiteral("font-weight:700;"));
    column->addWidget(t);
    column->addWidget(caption(subtitle));
    for (const auto &[id, label, note] : items) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *check = new QCheckBox;
        check->setObjectName(QStringLiteral("choiceRow"));
        check->setProperty("id", id);
        // Restores earlier ticks when the block is rebuilt, and comes before the connection so
        // that it does not count as a change.
        check->setChecked(ticked->contains(id));
        // A named copy for the lambda: the bindings refer into items, which the caller drops after
        // this call, while the handler runs later.
        const QString key = id;
        connect(check, &QCheckBox::toggled, this, [ticked, key](bool on) {
            if (on)
                ticked->insert(key);
            else
                ticked->remove(key);
        });
        rowLayout->addWidget(check, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        auto *l = new QLabel(label);
        // Names come from member data and are shown literally, not read as markup.
        l->setTextFormat(Qt::PlainText);
        texts->addWidget(l);
        texts->addWidget(caption(note));
        rowLayout->addLayout(texts, 1);
        column->addWidget(row);
    }
    return block;
}

// Runs when the form is built, on a change of policy and at both ends of a submission. Destroying
// the blocks loses no ticks, because these live in the sets of m_form.
void ScheduleLiveMeetingPage::renderAudience() {
    if (!m_audience)
        return;
    // takeAt() gives up the layout's ownership of the item, and deleting an item does not delete
    // its widget, so both are deleted here. Taking index 0 until null comes back empties the
    // layout.
    while (QLayoutItem *item = m_audience->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // At most one of the two selection blocks appears, depending on the policy; the co-host block
    // after them is shown under all policies.
    if (m_form.policy == LiveMeetingAudiencePolicy::selectedMembers) {
        QList<std::array<QString, 3>> items;
        // The note joins role and email, as in "secretary • name@domain". A key that is not in the
        // hash gives an empty string, so the row is still listed.
        for (const auto &m : m_members)
            items.append({m.value(QStringLiteral("id")), m.value(QStringLiteral("name")),
                          m.value(QStringLiteral("role")) + QStringLiteral(" • ") +
                              m.value(QStringLiteral("email"))});
        m_audience->addWidget(multiChoiceBlock(
            QStringLiteral("selectedMembersBlock"), QStringLiteral("Selected members"),
            QStringLiteral("Only these members will see the live room in their hub."), items,
            &m_form.selectedMemberIds));
    }
    if (m_form.policy == LiveMeetingAudiencePolicy::selectedRoles) {
        QList<std::array<QString, 3>> items;
        for (const QString &slug : kAudienceRoleSlugs)
            items.append({slug, humanizeSlug(slug), QStringLiteral("Role-based audience access")});
        m_audience->addWidget(
            multiChoiceBlock(QStringLiteral("selectedRolesBlock"), QStringLiteral("Selected roles"),
                             QStringLiteral("Only these roles will be allowed into the room."),
                             items, &m_form.selectedRoles));
    }
    QList<std::array<QString, 3>> cohosts;
    for (const auto &m : m_members) {
        // Lowered so that "Treasurer" matches "treasurer" in kCohostRoles. Members with other
        // roles are not offered, and the label is made from the lowered form.
        const QString role = m.value(QStringLiteral("role")).toLower();
        if (kCohostRoles.contains(role))
            cohosts.append({m.value(QStringLiteral("id")), m.value(QStringLiteral("name")),
                            humanizeSlug(role)});
    }
    m_audience->addWidget(multiChoiceBlock(
        QStringLiteral("cohostsBlock"), QStringLiteral("Co-hosts"),
        QStringLiteral("Co-hosts can admit participants, mute people, and help run the room."),
        cohosts, &m_form.cohostIds));
    if (m_submit) {
        // The button's look follows m_submitting alone, so submit() changes the flag first and
        // then calls this method.
        m_submit->setEnabled(!m_submitting);
        BusySpinner::showBesideLabel(m_submit, m_submitting, QStringLiteral("Create live meeting"),
                                     QStringLiteral("Creating live session..."));
    }
}

QCoro::Task<> ScheduleLiveMeetingPage::submit() {
    // Refuses a second run while one is under way, and any run before the form is loaded or when
    // loading failed.
    if (m_submitting || m_loading || !m_error.isEmpty())
        co_return;
    QPointer<ScheduleLiveMeetingPage> self(this);
    const QHash<QString, QString> errors = m_form.fieldErrors();
    // All three labels are visited, not just those with errors: a field corrected since the last
    // try has no entry, so its label gets an empty text and is hidden.
    for (const QString &field :
         {QStringLiteral("title"), QStringLiteral("duration"), QStringLiteral("limit")}) {
        if (auto *label = findChild<QLabel *>(field + QStringLiteral("Error"))) {
            label->setText(errors.value(field));
            label->setVisible(errors.contains(field));
        }
    }
    // Field errors come first and stay beside their fields. The audience message appears only when
    // the fields are in order, and as a passing message since it belongs to no single field.
    if (!errors.isEmpty())
        co_return;
    const QString audience = m_form.audienceError();
    if (!audience.isEmpty()) {
        showLiveMeetingMessage(this, audience, colors::red);
        co_return;
    }
    // A snapshot taken before the wait: edits made while the request runs reach m_form but not
    // this meeting. It lives in the coroutine's frame until the call has finished.
    const LiveMeetingDraft draft = m_form.draft();
    m_submitting = true;
    renderAudience();
    try {
        const auto service = core::ProviderScope::root().read(liveMeetingServiceProvider);
        co_await service->createLiveMeeting(draft);
        // The meeting is created even if the page has been closed in the meantime; then there is
        // just nobody to tell and nothing to pop.
        if (self) {
            showLiveMeetingMessage(this,
                                   QStringLiteral("The live meeting was scheduled successfully."),
                                   colors::green);
            // The message is shown before the pop, while the page it is shown from is still in
            // place.
            if (core::AppNavigator *nav = core::AppNavigator::of(this))
                nav->pop();
        }
    } catch (...) {
        if (self)
            showLiveMeetingMessage(
                this,
                liveMeetingFailureText(
                    std::current_exception(),
                    QStringLiteral("We could not create the live meeting right now. "
                                   "Please try again.")),
                colors::red);
    }
    // Tested again because pop() may have destroyed the page. On failure the page stays, with
    // m_form as it was, and the button becomes usable for another try.
    if (!self)
        co_return;
    m_submitting = false;
    renderAudience();
}

void ScheduleLiveMeetingPage::pickDate() {
    QPointer<ScheduleLiveMeetingPage> self(this);
    const QDate today = platform::clock().now().date();
    // Opens on the form's date and offers days from today up to lastDayOffset days later.
    DatePickerRequest request{m_form.date, today, today.addDays(lastDayOffset), QString()};
    // The coroutine is a lambda without captures that gets its values as parameters. Parameters
    // are copied into the coroutine's frame, whereas captures would live in the lambda object,
    // which is gone at the end of this statement while the dialog is still open.
    [](QPointer<ScheduleLiveMeetingPage> page, DatePickerRequest req) -> QCoro::Task<> {
        const std::optional<QDate> picked = co_await showDatePicker(page, req);
        // No date means the dialog was cancelled, and the form keeps its old one.
        if (!page || !picked)
            co_return;
        page->m_form.date = *picked;
        if (page->m_dateButton)
            page->m_dateButton->setText(dateLabel(*picked));
    }(self, request);
}

void ScheduleLiveMeetingPage::pickTime() {
    QPointer<ScheduleLiveMeetingPage> self(this);
    // Takes its values as parameters for the same reason as in pickDate(): they have to last
    // beyond this statement.
    [](QPointer<ScheduleLiveMeetingPage> page, QTime initial) -> QCoro::Task<> {
        core::AppNavigator *navigator = core::AppNavigator::of(page);
        // Checked before the dialog is created, since the dialog has no parent until the navigator
        // takes it and would otherwise be left without an owner.
        if (!navigator)
            co_return;
        auto *dialog = new QWidget;
        dialog->setObjectName(QStringLiteral("liveTimeDialog"));
        auto *column = new QVBoxLayout(dialog);
        auto *time = new QTimeEdit(initial, dialog);
        time->setObjectName(QStringLiteral("liveTimePicker"));
        // The editor uses the 24-hour form whatever the association's setting is; the button's
        // text goes through timeLabel() and follows that setting.
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        column->addWidget(time);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
        cancel->setObjectName(QStringLiteral("liveTimeCancel"));
        auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
        ok->setObjectName(QStringLiteral("liveTimeOk"));
        row->addWidget(cancel);
        row->addWidget(ok);
        column->addLayout(row);
        // Closes without a value, which arrives below as an invalid QVariant and leaves the start
        // time alone. OK passes the edited time instead.
        QObject::connect(cancel, &QPushButton::clicked, dialog,
                         [dialog] { membership_ui::closePopup(dialog); });
        QObject::connect(ok, &QPushButton::clicked, dialog,
                         [dialog, time] { membership_ui::closePopup(dialog, time->time()); });
        const QVariant chosen = co_await navigator->showDialog(dialog);
        if (!page || !chosen.isValid())
            co_return;
        page->m_form.startTime = chosen.toTime();
        if (page->m_timeButton)
            page->m_timeButton->setText(timeLabel(page->m_form.startTime));
    }(self, m_form.startTime);
}

void ScheduleLiveMeetingPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyMetrics();
}

void ScheduleLiveMeetingPage::applyMetrics() {
    const QWidget *top = window();
    // Measured on the window, as the page itself may be narrower.
    m_wide = (top ? top->width() : width()) >= wideWidth;
    // In the narrow layout the sized widgets share one width, the window's less 120 but at least
    // 200: a window of 700 gives 580, and one of 300 gives 200 instead of 180.
    const int full = qMax(200, (top ? top->width() : width()) - 120);
    for (QWidget *w : m_sized)
        w->setFixedWidth(m_wide ? w->property("wideWidth").toInt() : full);
}

} // namespace kelmar::live_meetings
