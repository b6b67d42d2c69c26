// The secretary's minutes card: the association's newest minutes with their meeting's title,
// reloaded when the meetings' reload brings other minutes or titles.
#pragma once

#include "core/providers/subscription.h"

#include <QFrame>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace kelmar::meetings {

class MeetingMinutes final : public QFrame {
    Q_OBJECT
public:
    explicit MeetingMinutes(int limit, QWidget *parent = nullptr);
    int limit() const { return m_limit; }
    QString title() const { return QStringLiteral("Meeting Minutes"); }
    // The meeting titles listed now.
    QStringList shownTitles() const { return m_shown; }
    // How many times the card has read its minutes.
    int loads() const { return m_loads; }
    QCoro::Task<> reload();

private:
    int m_limit;
    QVBoxLayout *m_list;
    QStringList m_shown;
    // What of the meetings the card shows (each meeting's title and minutes) as last seen; none
    // while the meetings were still on their first load when the card opened.
    std::optional<QStringList> m_seenMeetings;
    int m_loads = 0;
    core::Subscription m_watch;
};

} // namespace kelmar::meetings
