/*
 * Lists the signed-in member's meeting invitations, split into pending and answered, and sends the
 * answers. The page holds little state: render rebuilds the whole body from the dashboard provider
 * and m_mode each time the data or the tab changes. An answer goes through parts::runChange, whose
 * invalidation brings new data and so another render. MeetingRsvpPage wraps the same list, fixed
 * to the pending mode and without tabs.
 */
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "features/meetings/pages/meetings_page_parts.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/meetings/providers/meetings_providers.h"
#include "features/meetings/services/meetings_service.h"
#include "features/shared/widgets/empty_meetings_state.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace kelmar::meetings {

namespace {

// Decides whether the answer buttons appear, on both tabs: an answer can still be changed while
// the meeting is upcoming or live. A completed or cancelled meeting keeps its row among the
// answered ones but only shows the answer given.
bool takesAnswers(const MeetingRecord &m) {
    return m.status == MeetingStatus::upcoming || m.status == MeetingStatus::live;
}

} // namespace

MyRsvpsPage::MyRsvpsPage(MeetingsRole role, MyRsvpPageMode mode, QWidget *parent)
    : QWidget(parent)
    , m_role(role)
    , m_mode(mode) {
    setObjectName(QStringLiteral("MyRsvpsPage"));
    m_shell = new MeetingsShell(QStringLiteral("My RSVPs"),
                                QStringLiteral("Your meeting invitations and answers"), {});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    // Stays last in the constructor, because watchMeetings calls render before it returns and
    // render needs m_shell. The subscription is kept in a member so that it lasts as long as the
    // page.
    m_watch = parts::watchMeetings(this, m_role, [this] { render(); });
}

void MyRsvpsPage::setMode(MyRsvpPageMode mode) {
    m_mode = mode;
    render();
}

void MyRsvpsPage::render() {
    // Cleared before the early return below, so shownMeetingIds does not report rows from an
    // earlier drawing while the page shows loading or an error.
    m_shown.clear();
    const auto &state = core::ProviderScope::root().read(meetingsDashboardProvider(m_role));
    if (!state.hasValue()) {
        m_shell->setBody(state.hasError() ? static_cast<QWidget *>(new EmptyMeetingsState(
                                                QStringLiteral("We couldn't load your invitations"),
                                                state.error()))
                                          : new LoadingMeetingsState);
        return;
    }
    const MeetingsDashboardData &data = state.value();
    const QDateTime now = platform::clock().now();
    QVBoxLayout *column = nullptr;
    QWidget *body = parts::scrollColumn(&column);
    if (!m_fixedMode) {
        auto *tabs = new QTabBar;
        tabs->setObjectName(QStringLiteral("rsvpTabs"));
        tabs->addTab(QStringLiteral("Pending"));
        tabs->addTab(QStringLiteral("Answered"));
        // Set before the signal is connected. Adding the first tab and selecting "Answered" both
        // emit currentChanged, which would otherwise call setMode, and with it render, from inside
        // this render.
        tabs->setCurrentIndex(m_mode == MyRsvpPageMode::pending ? 0 : 1);
        connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
            setMode(index == 0 ? MyRsvpPageMode::pending : MyRsvpPageMode::responded);
        });
        column->addWidget(tabs);
    }
    for (const MeetingRecord &m : data.meetings) {
        const MeetingParticipant *mine = data.invitationOf(m);
        // Meetings the viewer is not invited to are skipped, and so are drafts, even when the
        // viewer is already on their list.
        if (!mine || m.status == MeetingStatus::draft)
            continue;
        const bool pending = mine->rsvpStatus == RsvpStatus::pending;
        // The two tabs are not exact opposites. The pending tab asks awaitsAnswer, which also
        // looks at the meeting and the time, while the answered tab only needs an answer other
        // than pending. An unanswered invitation that no longer awaits an answer is therefore on
        // neither.
        if (m_mode == MyRsvpPageMode::pending ? !awaitsAnswer(m, *mine, now) : pending)
            continue;
        m_shown << m.id;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("rsvpRow"));
        row->setProperty("meetingId", m.id);
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        // The id is copied into the callback, since the record belongs to the provider's data,
        // which a reload replaces while the card may still be on screen.
        rowLayout->addWidget(
            parts::meetingCard(m, [this, id = m.id] { parts::openDetails(this, m_role, id); }));
        auto *answers = new QHBoxLayout;
        auto *current = new QLabel(QStringLiteral("Your answer: ") + rsvpLabel(mine->rsvpStatus));
        current->setObjectName(QStringLiteral("rsvpCurrent"));
        answers->addWidget(current);
        answers->addStretch();
        if (takesAnswers(m)) {
            for (RsvpStatus s : {RsvpStatus::going, RsvpStatus::maybe, RsvpStatus::notAttending}) {
                // The answer given now is drawn as the primary button; on a pending invitation
                // none of the three is highlighted.
                auto *b = parts::button(rsvpLabel(s), QStringLiteral("rsvp_") + rsvpName(s),
                                        mine->rsvpStatus == s);
                connect(b, &QPushButton::clicked, this, [this, id = m.id, s] { answer(id, s); });
                answers->addWidget(b);
            }
        }
        rowLayout->addLayout(answers);
        column->addWidget(row);
    }
    if (m_shown.isEmpty())
        column->addWidget(new EmptyMeetingsState(
            m_mode == MyRsvpPageMode::pending ? QStringLiteral("No invitations to answer")
                                              : QStringLiteral("No answers yet"),
            m_mode == MyRsvpPageMode::pending
                ? QStringLiteral("You have answered every invitation.")
                : QStringLiteral("Meetings you answer appear here.")));
    column->addStretch();
    m_shell->setBody(body);
}

QCoro::Task<> MyRsvpsPage::answer(QString meetingId, RsvpStatus status) {
    QCoro::Task<bool> change = parts::runChange(
        this,
        [meetingId, status](MeetingsService &s) {
            return s.respondToInvitation(meetingId, status);
        },
        QStringLiteral("Your RSVP was saved."));
    // Nothing follows the await, so no member is touched if the page was closed in the meantime;
    // runChange watches the page through a QPointer.
    co_await change;
}

MeetingRsvpPage::MeetingRsvpPage(MeetingsRole role, QWidget *parent)
    : QWidget(parent)
    , m_role(role) {
    setObjectName(QStringLiteral("MeetingRsvpPage"));
    m_list = new MyRsvpsPage(role, MyRsvpPageMode::pending);
    // The list has already drawn itself once in its constructor, with tabs. Fixing the mode and
    // rendering again removes them.
    m_list->m_fixedMode = true;
    m_list->render();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

} // namespace kelmar::meetings
