// The display pieces the live-meeting screens share: status and provider badges, the meeting's
// summary card, a participant tile, the round control button and the section header. They hold
// no state and reach no service; every tap goes to the action they were given. Titles, names and
// descriptions are shown as plain text.
#pragma once

#include "features/live_meetings/models/live_meeting_records.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class QBoxLayout;
class QPushButton;

namespace kelmar::live_meetings {

namespace colors {
inline const QColor violet{0x7C, 0x3A, 0xED};
inline const QColor amber{0xF5, 0x9E, 0x0B};
inline const QColor green{0x10, 0xB9, 0x81};
inline const QColor red{0xEF, 0x44, 0x44};
QColor muted(); // of the current theme
} // namespace colors

QString statusBadgeText(LiveMeetingStatus status);
QColor statusBadgeColor(LiveMeetingStatus status);
QString providerBadgeText(LiveMeetingProviderType provider);
QColor providerBadgeColor(LiveMeetingProviderType provider);
QString participantRoleLabel(LiveMeetingParticipantRole role);
QString connectionStateLabel(LiveMeetingConnectionState state);
// "Tue, 5 Mar • 14:30", in the clock time the stamp carries.
QString summaryStartText(const QDateTime &start);

// A pill: the text in its colour, bold 12 pt, on the same colour at `alpha` percent.
class LiveMeetingPill : public QLabel {
    Q_OBJECT
public:
    LiveMeetingPill(const QString &text, const QColor &color, int alpha = 12,
                    QWidget *parent = nullptr);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

class LiveMeetingStatusBadge final : public LiveMeetingPill {
    Q_OBJECT
public:
    explicit LiveMeetingStatusBadge(LiveMeetingStatus status, QWidget *parent = nullptr);
};

class LiveMeetingProviderBadge final : public LiveMeetingPill {
    Q_OBJECT
public:
    explicit LiveMeetingProviderBadge(LiveMeetingProviderType provider, QWidget *parent = nullptr);
};

// Object names: "liveMeetingTitle", "liveMeetingDescription", "liveMeetingChip",
// "openDetailsButton", "joinMeetingButton", "linkedMeetingLine".
class LiveMeetingSummaryCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 700;

    LiveMeetingSummaryCard(const LiveMeetingRecord &meeting, std::function<void()> onOpenDetails,
                           std::function<void()> onJoin, QWidget *parent = nullptr);
    QString meetingId() const { return m_meetingId; }
    bool isNarrow() const { return m_narrow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();

    QString m_meetingId;
    QBoxLayout *m_actions;
    bool m_narrow = false;
};

// Object names: "tileAvatar", "tileName", "tileStatus", "tileHandPill", "tileMic", "tileCamera".
class LiveMeetingParticipantTile final : public QFrame {
    Q_OBJECT
public:
    LiveMeetingParticipantTile(const LiveMeetingParticipant &participant, bool spotlight,
                               QWidget *parent = nullptr);
    bool spotlight() const { return m_spotlight; }

private:
    bool m_spotlight;
};

// A round 54×54 button with the label under it; without an action taps do nothing and it looks
// the same. Object names: "controlCircle", "controlLabel".
class LiveMeetingControlButton final : public QWidget {
    Q_OBJECT
public:
    LiveMeetingControlButton(const QString &icon, const QString &label, std::function<void()> onTap,
                             bool destructive = false, QWidget *parent = nullptr);
    QPushButton *circle() const { return m_circle; }
    QColor color() const { return m_color; }

private:
    QPushButton *m_circle;
    QColor m_color;
};

class LiveMeetingSectionHeader final : public QWidget {
    Q_OBJECT
public:
    LiveMeetingSectionHeader(const QString &title, const QString &subtitle,
                             QWidget *parent = nullptr);
};

} // namespace kelmar::live_meetings

namespace kelmar::live_meetings {

// The live-meeting screens' floating message: the text alone on the given colour (red failures,
// amber notices, green success), on the navigator holding `context`. Object name
// "liveMeetingMessage", with the colour in its "messageColor" property.
// The room page for a live meeting id, set by the feature that provides the room; unset, the
// screens' room actions say that the room cannot open here.
using LiveMeetingRoomPageFactory = std::function<QWidget *(const QString &meetingId)>;
LiveMeetingRoomPageFactory &liveMeetingRoomPageFactory();
// Pushes the room page of `meetingId` over `context` and completes when it is popped, answering
// true; without a room page it shows the amber notice and answers false at once.
QCoro::Task<bool> openLiveMeetingRoom(QWidget *context, QString meetingId);

// The violet filled look of the screens' main buttons.
void styleFilledButton(QPushButton *button);

// A failure's user-facing text: a LiveMeetingException's own message, else `fallback`.
QString liveMeetingFailureText(const std::exception_ptr &error, const QString &fallback);

void showLiveMeetingMessage(QWidget *context, const QString &message, const QColor &color);

} // namespace kelmar::live_meetings
