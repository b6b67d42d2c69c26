/*
 * Constructs the meetings pages on the ComingSoonPage base, which receives each page's heading and
 * parent. Each constructor keeps its own arguments in members and sets an object name equal to the
 * class name, by which findChild and style sheets can reach the page.
 */
#include "features/meetings/pages/meetings_pages.h"

#include <utility>

namespace kelmar::meetings {

MeetingsHubPage::MeetingsHubPage(MeetingsRole role, MeetingsTab initialTab, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Meetings"), parent)
    , m_role(role)
    , m_initialTab(initialTab) {
    setObjectName(QStringLiteral("MeetingsHubPage"));
}

MeetingsCalendarPage::MeetingsCalendarPage(MeetingsRole role, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Meetings Calendar"), parent)
    , m_role(role) {
    setObjectName(QStringLiteral("MeetingsCalendarPage"));
}

MyRsvpsPage::MyRsvpsPage(MeetingsRole role, MyRsvpPageMode mode, QWidget *parent)
    : ComingSoonPage(QStringLiteral("My RSVPs"), parent)
    , m_role(role)
    , m_mode(mode) {
    setObjectName(QStringLiteral("MyRsvpsPage"));
}

MeetingRsvpPage::MeetingRsvpPage(MeetingsRole role, QWidget *parent)
    : ComingSoonPage(QStringLiteral("RSVP to Event"), parent)
    , m_role(role) {
    setObjectName(QStringLiteral("MeetingRsvpPage"));
}

// The optional meeting is taken by value and moved into the member, so the page holds its own copy
// and a later change to the caller's object does not reach it.
CreateMeetingPage::CreateMeetingPage(MeetingsRole role, bool isDuplicate,
                                     std::optional<QJsonObject> meeting, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Schedule Meeting"), parent)
    , m_role(role)
    , m_isDuplicate(isDuplicate)
    , m_meeting(std::move(meeting)) {
    setObjectName(QStringLiteral("CreateMeetingPage"));
}

CreateMeetingMinutesPage::CreateMeetingMinutesPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Create Minutes"), parent) {
    setObjectName(QStringLiteral("CreateMeetingMinutesPage"));
}

} // namespace kelmar::meetings
