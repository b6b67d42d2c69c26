// The meetings pages the dashboards open. They stand in under their own names, built with exactly
// the arguments the callers give, and show their title over the "Coming Soon" card until the
// feature is built.
#pragma once

#include "features/meetings/models/meetings_types.h"
#include "features/shared/widgets/coming_soon_card.h"
#include <QJsonObject>
#include <optional>

namespace kelmar::meetings {

class MeetingsHubPage final : public ComingSoonPage {
    Q_OBJECT
public:
    MeetingsHubPage(MeetingsRole role, MeetingsTab initialTab, QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }
    MeetingsTab initialTab() const { return m_initialTab; }

private:
    MeetingsRole m_role;
    MeetingsTab m_initialTab;
};

class MeetingsCalendarPage final : public ComingSoonPage {
    Q_OBJECT
public:
    MeetingsCalendarPage(MeetingsRole role, QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }

private:
    MeetingsRole m_role;
};

class MyRsvpsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    MyRsvpsPage(MeetingsRole role, MyRsvpPageMode mode, QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }
    MyRsvpPageMode mode() const { return m_mode; }

private:
    MeetingsRole m_role;
    MyRsvpPageMode m_mode;
};

class MeetingRsvpPage final : public ComingSoonPage {
    Q_OBJECT
public:
    MeetingRsvpPage(MeetingsRole role, QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }

private:
    MeetingsRole m_role;
};

class CreateMeetingPage final : public ComingSoonPage {
    Q_OBJECT
public:
    CreateMeetingPage(MeetingsRole role, bool isDuplicate, std::optional<QJsonObject> meeting,
                      QWidget *parent = nullptr);
    MeetingsRole role() const { return m_role; }
    bool isDuplicate() const { return m_isDuplicate; }
    std::optional<QJsonObject> meeting() const { return m_meeting; }

private:
    MeetingsRole m_role;
    bool m_isDuplicate;
    std::optional<QJsonObject> m_meeting;
};

class CreateMeetingMinutesPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit CreateMeetingMinutesPage(QWidget *parent = nullptr);
};

} // namespace kelmar::meetings
