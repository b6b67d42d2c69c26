/*
 * Fills a form with the minutes of one picked meeting and writes the edited text back to that
 * meeting. The provider's meeting list feeds render(), which rebuilds the picker; a change of
 * picker runs fillFromMeeting(), which copies the stored minutes into the three text boxes. Saving
 * goes the other way, from the boxes through linesOf() to the service, and closes the page on
 * success. The picker's item data, the meeting id, ties the visible choice to the records kept in
 * m_meetings.
 */
#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/providers/provider_scope.h"
#include "features/meetings/pages/meetings_page_parts.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
#include "features/shared/widgets/empty_meetings_state.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::meetings {

namespace {

// Gives one trimmed entry per non-blank line, so "  Approve budget ", an empty line and "Elect
// chair" yield two entries. fillFromMeeting() joins with the same newline, so saved lists come
// back line for line.
QStringList linesOf(const QPlainTextEdit *edit) {
    QStringList list;
    for (const QString &l : edit->toPlainText().split(QLatin1Char('\n'))) {
        if (!l.trimmed().isEmpty())
            list << l.trimmed();
    }
    return list;
}

// The minutes are written by the secretary's page, whose meetings the secretary key holds.
constexpr MeetingsRole kRole = MeetingsRole::secretary;

} // namespace

CreateMeetingMinutesPage::CreateMeetingMinutesPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CreateMeetingMinutesPage"));
    auto *saveButton =
        parts::button(QStringLiteral("Save Minutes"), QStringLiteral("saveMinutesButton"), true);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    m_shell =
        new MeetingsShell(QStringLiteral("Meeting Minutes"),
                          QStringLiteral("Summary, decisions and action items"), {saveButton});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);

    auto *form = new QFormLayout;
    m_meetingPicker = new QComboBox;
    m_meetingPicker->setObjectName(QStringLiteral("minutesMeetingPicker"));
    form->addRow(QStringLiteral("Meeting"), m_meetingPicker);
    m_summary = new QPlainTextEdit;
    m_summary->setObjectName(QStringLiteral("minutesSummary"));
    form->addRow(QStringLiteral("Summary"), m_summary);
    m_decisions = new QPlainTextEdit;
    m_decisions->setObjectName(QStringLiteral("minutesDecisions"));
    m_decisions->setPlaceholderText(QStringLiteral("One decision per line"));
    form->addRow(QStringLiteral("Decisions"), m_decisions);
    m_actions = new QPlainTextEdit;
    m_actions->setObjectName(QStringLiteral("minutesActions"));
    m_actions->setPlaceholderText(QStringLiteral("One action item per line"));
    form->addRow(QStringLiteral("Action items"), m_actions);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("minutesError"));
    m_error->setStyleSheet(QStringLiteral("color:#EF4444;"));
    m_error->hide();
    form->addRow(m_error);
    auto *inner = new QWidget;
    inner->setLayout(form);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 24);
    column->addWidget(new PremiumSurface(inner, 24, 24));
    column->addStretch();
    m_shell->setBody(body);
    connect(m_meetingPicker, &QComboBox::currentIndexChanged, this, [this] { fillFromMeeting(); });

    // Registered last because render() uses the picker and the text boxes, which must exist before
    // the first callback.
    m_watch = parts::watchMeetings(this, kRole, [this] { render(); });
}

void CreateMeetingMinutesPage::render() {
    const auto &state = core::ProviderScope::root().read(meetingsDashboardProvider(kRole));
    if (!state.hasValue())
        return;
    // Remembered by id, since the rebuild below discards the items and a meeting may return at
    // another position.
    const QString chosen = m_meetingPicker->currentData().toString();
    m_meetings.clear();
    // Clearing the picker and adding its first item both move the current index; unblocked, they
    // would run fillFromMeeting() and overwrite text being typed.
    QSignalBlocker quiet(m_meetingPicker);
    m_meetingPicker->clear();
    // Held meetings first, the latest at the top; then the rest by start.
    QList<MeetingRecord> held;
    // Prepending reverses the incoming order of held meetings while the others keep theirs:
    // completed A, upcoming B, completed C gives C, A, B. Drafts and cancelled meetings are left
    // out.
    QList<MeetingRecord> others;
    for (const MeetingRecord &m : state.value().meetings) {
        if (m.status == MeetingStatus::completed)
            held.prepend(m);
        else if (m.status != MeetingStatus::cancelled && m.status != MeetingStatus::draft)
            others << m;
    }
    m_meetings = held + others;
    for (const MeetingRecord &m : std::as_const(m_meetings))
        m_meetingPicker->addItem(m.title + QStringLiteral(" — ") + parts::localDateTime(m.startAt),
                                 m.id);
    // If the earlier choice is still listed, the boxes are left alone, which protects unsaved text
    // when the list refreshes. Otherwise, as on the first fill, the top meeting is chosen and its
    // minutes are loaded by a direct call, because the blocked picker sends no signal.
    const int index = m_meetingPicker->findData(chosen);
    m_meetingPicker->setCurrentIndex(index >= 0 ? index : 0);
    if (index < 0)
        fillFromMeeting();
}

// Replaces the contents of all three boxes; a meeting without minutes empties them through the
// default-constructed value. With no meetings the loop does not run and the boxes stay unchanged.
void CreateMeetingMinutesPage::fillFromMeeting() {
    const QString id = m_meetingPicker->currentData().toString();
    for (const MeetingRecord &m : std::as_const(m_meetings)) {
        if (m.id != id)
            continue;
        const models::MeetingMinutes minutes = m.minutes.value_or(models::MeetingMinutes{});
        m_summary->setPlainText(minutes.summary);
        m_decisions->setPlainText(minutes.decisions.join(QLatin1Char('\n')));
        m_actions->setPlainText(minutes.actionItems.join(QLatin1Char('\n')));
        return;
    }
}

QCoro::Task<bool> CreateMeetingMinutesPage::save() {
    // Everything is read from the widgets before the first suspension, so a later change of picker
    // or text cannot mix two meetings in one save.
    const QString meetingId = m_meetingPicker->currentData().toString();
    models::MeetingMinutes minutes;
    minutes.summary = m_summary->toPlainText().trimmed();
    minutes.decisions = linesOf(m_decisions);
    minutes.actionItems = linesOf(m_actions);
    QPointer<CreateMeetingMinutesPage> self(this);
    QCoro::Task<bool> change = parts::runChange(
        this,
        [meetingId, minutes](MeetingsService &s) { return s.saveMinutes(meetingId, minutes); },
        QStringLiteral("Minutes saved"));
    const bool saved = co_await change;
    // The page can be closed while the save runs; past this point members may be touched only if
    // it still exists.
    if (!self)
        co_return saved;
    // On failure the page stays open with the typed text intact, so the user can try again.
    if (!saved) {
        m_error->setText(QStringLiteral("The minutes were not saved."));
        m_error->show();
        co_return false;
    }
    // A page that sits in no route, or in one without a navigator, simply stays open after saving.
    if (core::Route *route = core::Route::of(this); route && route->navigator())
        route->navigator()->removeRoute(route);
    co_return true;
}

} // namespace kelmar::meetings
