// The secretary's minutes card: the association's newest minutes with their meeting's title,
// reloaded whenever the meetings are.
#pragma once

#include "core/providers/subscription.h"

#include <QFrame>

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
    QCoro::Task<> reload();

private:
    int m_limit;
    QVBoxLayout *m_list;
    QStringList m_shown;
    // The meetings were still on their first load when the card opened.
    bool m_awaitingFirstMeetings = false;
    core::Subscription m_watch;
};

} // namespace kelmar::meetings
