/*
 * Runs the live meeting room screen: it reads the room snapshot from a provider, rebuilds its
 * widgets from that snapshot and carries out what the viewer does. Table events, a poll and
 * finished actions mark the snapshot stale; the provider's new value then schedules one deferred
 * build. Joining opens the viewer's row through the room service first and connects the media room
 * second; leaving closes the row first and tears the media down after it. Since the work is done
 * in coroutines that can outlast the page, they hold their own copies and test a guarded pointer
 * after waiting. A generation number makes a connection attempt give up when a later disconnect
 * has overtaken it.
 */
#include "features/live_meetings/pages/live_meeting_room_page.h"
#include "core/services/count_text.h"
#include "core/widgets/drag_scroll.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/elided_label.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/live_meetings/pages/live_kit_participant_card.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/services/live_meeting_room_service.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar::live_meetings {

namespace {

using platform::TrackSource;

// One realtime channel is opened for each of these tables. A change in a table missing from this
// list would reach the screen with the next poll and not at once.
const QString kLiveRoomTables[] = {
    QStringLiteral("live_meetings"), QStringLiteral("live_meeting_participants"),
    QStringLiteral("live_meeting_waiting_room"), QStringLiteral("live_meeting_chat_messages")};

const QString kNoMediaStatus = QStringLiteral("Connected to Kelmar live meeting without video.");
const QString kNoMediaNotice =
    QStringLiteral("Live video is not available in this version of Kelmar. You can follow the "
                   "room, chat and raise your hand without camera, microphone or video.");

// A cancelled meeting is treated like a finished one throughout the page: no controls, both panels
// open and read-only, and the elapsed count stopped.
bool isEnded(const LiveMeetingRecord &meeting) {
    return meeting.status == LiveMeetingStatus::ended ||
           meeting.status == LiveMeetingStatus::cancelled;
}

// An admitted viewer counts as in the room although the row does not say joined yet. This is about
// the backend row alone; whether media is connected is held separately in m_connected.
bool inRoom(const LiveMeetingRoomData &room) {
    return room.selfParticipant &&
           (room.selfParticipant->status == LiveMeetingParticipantStatus::joined ||
            room.selfParticipant->status == LiveMeetingParticipantStatus::admitted);
}

// The waiting list holds other people's requests as well, so the viewer's own user id is looked
// for.
bool waitsForAdmission(const LiveMeetingRoomData &room) {
    for (const LiveMeetingWaitingParticipant &w : room.waitingParticipants)
        if (w.userId == room.context.userId)
            return true;
    return false;
}

// Names, titles and chat lines written by users pass through here. Plain text format keeps any
// tags in them visible as characters instead of letting the label interpret them.
QLabel *plain(const QString &text, const QString &name, const QString &style = {}) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// Style sheets need the transparency spelled out, which QColor::name() leaves out in its default
// form. The percentage becomes a fraction with two decimals: 14 gives "0.14", 100 gives "1.00".
QString rgba(const QColor &c, int percent) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(percent / 100.0, 'f', 2));
}

QPushButton *filledButton(const QString &text, const QString &icon, const QString &name) {
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("filled", true);
    styleFilledButton(button);
    if (!icon.isEmpty())
        button->setIcon(core::MaterialIcons::icon(icon, Qt::white));
    return button;
}

QPushButton *outlinedButton(const QString &text, const QString &icon, const QString &name,
                            const QColor &color = colors::violet) {
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px "
                                         "solid %1;border-radius:10px;padding:7px 14px;"
                                         "font-weight:600;}QPushButton:disabled{color:%2;"
                                         "border-color:%2;}")
                              .arg(color.name(), colors::muted().name()));
    if (!icon.isEmpty())
        button->setIcon(core::MaterialIcons::icon(icon, color));
    return button;
}

QPushButton *tonalButton(const QString &text, const QString &icon, const QString &name,
                         const QColor &color = colors::violet) {
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%2;color:%1;border:none;"
                                         "border-radius:10px;padding:8px 14px;font-weight:600;}"
                                         "QPushButton:disabled{color:%3;}")
                              .arg(color.name(), rgba(color, 14), colors::muted().name()));
    if (!icon.isEmpty())
        button->setIcon(core::MaterialIcons::icon(icon, color));
    return button;
}

// The optional out parameter hands back the label holding the figure. The header uses it for the
// elapsed time, so a tick can change one text without rebuilding the screen.
QWidget *infoMetric(const QString &label, const QString &value, QLabel **valueLabel = nullptr) {
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("infoMetric"));
    card->setProperty("metricLabel", label);
    card->setStyleSheet(QStringLiteral("#infoMetric{border:1px solid %1;border-radius:16px;}")
                            .arg(rgba(colors::muted(), 30)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(2);
    column->addWidget(plain(label, QStringLiteral("infoMetricLabel"),
                            QStringLiteral("font-size:9pt;color:%1;").arg(colors::muted().name())));
    QLabel *v = plain(value, QStringLiteral("infoMetricValue"),
                      QStringLiteral("font-weight:700;font-size:15pt;"));
    column->addWidget(v);
    if (valueLabel)
        *valueLabel = v;
    return card;
}

// A blank name shows "?". A border radius of half the fixed size turns the square label into a
// circle: radius 18 gives a 36x36 label with 18 pixel corners.
QLabel *avatarCircle(const QString &name, int radius) {
    const QString trimmed = name.trimmed();
    auto *avatar = plain(trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper(),
                         QStringLiteral("participantAvatar"));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(radius * 2, radius * 2);
    avatar->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:%3px;"
                                         "font-weight:700;")
                              .arg(colors::violet.name(), rgba(colors::violet, 16))
                              .arg(radius));
    return avatar;
}

// A row that scrolls sideways by wheel and scroll bar, and with `dragsToo` by drags, bouncing at
// its ends.
QScrollArea *sidewaysScroll(QWidget *content, const QString &name, bool dragsToo) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    // The content keeps its own size, which is what lets it be wider than the view. Callers must
    // therefore size it with adjustSize() before passing it in.
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    if (dragsToo)
        new core::DragScroll(scroll, true);
    return scroll;
}

// Cuts the first "Exception: " (11 characters) out of the text so the viewer reads the sentence
// alone: "Exception: Room is full" becomes "Room is full". If nothing but blanks remains, the
// caller's fallback is used.
QString failureText(const std::exception &e, const QString &fallback) {
    QString text = QString::fromUtf8(e.what());
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    text = text.trimmed();
    return text.isEmpty() ? fallback : text;
}

// The rows the room shows as its participants: while it runs, those still in it (who left, was
// removed or turned away is no participant any more); once ended, everyone who took part.
QList<LiveMeetingParticipant> shownParticipants(const LiveMeetingRoomData &room) {
    // An ended meeting is returned unfiltered, because by then the rows of those who took part may
    // well say left.
    if (isEnded(room.meeting))
        return room.participants;
    QList<LiveMeetingParticipant> shown;
    for (const LiveMeetingParticipant &p : room.participants)
        if (p.status != LiveMeetingParticipantStatus::left &&
            p.status != LiveMeetingParticipantStatus::removed &&
            p.status != LiveMeetingParticipantStatus::rejected)
            shown << p;
    return shown;
}

// The room's rows keyed by user id.
QHash<QString, LiveMeetingParticipant> rowsByUser(const LiveMeetingRoomData &room) {
    QHash<QString, LiveMeetingParticipant> rows;
    // The first row of a user wins and later duplicates are ignored, so the order of the snapshot
    // decides which raised hand a tile shows.
    for (const LiveMeetingParticipant &p : room.participants)
        if (!rows.contains(p.userId))
            rows.insert(p.userId, p);
    return rows;
}

// Leaves the viewer's row when it is still in the room; a failure changes nothing.
QCoro::Task<> leaveRow(std::shared_ptr<LiveMeetingRoomService> service, QString meetingId) {
    // The service and the id are taken by value because this may run on after the page that
    // started it is gone. The row is read afresh before leaving, so a viewer who was removed, has
    // left or never joined causes no leave call. That also makes it harmless to run the function
    // twice in a row.
    try {
        const LiveMeetingRoomData room = co_await service->fetchRoomData(meetingId);
        if (inRoom(room))
            co_await service->leaveMeeting(meetingId);
    } catch (...) {
    }
}

// Turns the media off and disconnects, each step whatever the last one did, then lets the room go.
QCoro::Task<> tearDownRoom(std::unique_ptr<platform::VideoRoom> room) {
    try {
        // Each step has its own try block, so a camera that fails to switch off does not keep the
        // microphone open or the connection up.
        co_await room->setCameraEnabled(false);
    } catch (...) {
    }
    try {
        auto setMicrophoneEnabledTask =
            room->setMicrophoneEnabled(false, platform::AudioCaptureOptions{});
        co_await setMicrophoneEnabledTask;
    } catch (...) {
    }
    try {
        co_await room->disconnectFrom();
    } catch (...) {
    }
    // Deletion is left to the event loop and not to the unique_ptr, since this code may be resumed
    // from within one of the room's own signals, where deleting the sender at once would pull it
    // away from under its caller.
    room.release()->deleteLater();
}

// Counts the closed pages whose leave is still running. The count lives outside the page because
// the page itself no longer exists then.
int &closedPagesLeaving() {
    static int count = 0;
    return count;
}

// What a closed page still owes the room: the row's leave (unless one already runs) and the
// teardown of its media.
QCoro::Task<> leaveClosedPage(std::shared_ptr<LiveMeetingRoomService> service, QString meetingId,
                              std::unique_ptr<platform::VideoRoom> room, bool alreadyLeaving) {
    // The count goes up before the first wait and comes down after the last step. Both helpers
    // swallow their failures, so an error in leaving or in teardown still reaches the decrement.
    // The row is left before the media goes, the same order an open page uses.
    ++closedPagesLeaving();
    if (!alreadyLeaving && service)
        co_await leaveRow(service, meetingId);
    if (room) {
        auto tearDownRoomTask = tearDownRoom(std::move(room));
        co_await tearDownRoomTask;
    }
    --closedPagesLeaving();
}

} // namespace

// Goes through the service's label function with two made-up times, the epoch and the epoch plus
// the seconds, so a running count and a finished meeting are written in the same form.
QString liveMeetingDurationLabel(qint64 seconds) {
    const QDateTime origin = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return LiveMeetingRoomService::_durationLabel(origin, origin.addSecs(seconds));
}

// ---- the elapsed count ----

std::optional<QDateTime>
LiveMeetingElapsedCount::_safeSharedStartedAt(const std::optional<QDateTime> &sharedStart,
                                              const QDateTime &now) const {
    // Decides whether the backend's start time can be used on this machine, whose clock may
    // differ. With now at 12:00:00, a start at 12:00:04 is within the 5 seconds allowed and is
    // taken. A start at 12:00:30 is not: a count not yet running begins from now, while a running
    // one gets nothing and keeps the start it has.
    if (!sharedStart)
        return std::nullopt;
    const QDateTime local = sharedStart->toLocalTime();
    if (local <= now.addSecs(5))
        return local;
    if (!running)
        return now;
    return std::nullopt;
}

void LiveMeetingElapsedCount::_startLocalElapsedTimer(const std::optional<QDateTime> &sharedStart,
                                                      const QDateTime &now) {
    const std::optional<QDateTime> s = _safeSharedStartedAt(sharedStart, now);
    // This runs on each tick and each build, so it must not reset a count under way. A usable
    // shared start recomputes the seconds: 11:59:00 seen at 12:00:30 gives 90. Without one, a
    // count already at 7 stays at 7 and is moved on by the tick.
    const bool recount = s || !running || seconds <= 0;
    startedAt = s ? s : (startedAt ? startedAt : std::optional<QDateTime>(now));
    // A start up to 5 seconds ahead would give a negative count, so it is held at 0 until the
    // clock passes it.
    if (recount)
        seconds = std::max<qint64>(0, startedAt->secsTo(now));
    running = true;
}

// The start time goes as well; if it stayed, a later start without a shared time would pick up the
// old one.
void LiveMeetingElapsedCount::_stopLocalElapsedTimer() {
    running = false;
    seconds = 0;
    startedAt.reset();
}

QString LiveMeetingElapsedCount::_elapsedLabel(const LiveMeetingRecord &meeting, bool connected,
                                               const QDateTime &now) const {
    // The order of the cases matters. Both stored times give the final length and win even while
    // the local count runs. Next comes the local count, for a meeting that is running, live or
    // connected. What remains, such as a scheduled meeting, is worked out from the stored start,
    // which may be missing.
    if (meeting.actualStartedAt && meeting.actualEndedAt)
        return LiveMeetingRoomService::_durationLabel(meeting.actualStartedAt,
                                                      *meeting.actualEndedAt);
    if (running || meeting.status == LiveMeetingStatus::live || connected)
        return liveMeetingDurationLabel(seconds);
    return LiveMeetingRoomService::_durationLabel(meeting.actualStartedAt, now);
}

int LiveMeetingRoomPage::closedPagesStillLeaving() {
    return closedPagesLeaving();
}

// ---- the page's waits ----

std::chrono::milliseconds &LiveMeetingRoomPage::refreshInterval() {
    // The waits are returned by reference, so they can be changed from outside. This one and the
    // tick are read when a page is constructed, so a change reaches pages opened later; the two
    // settle delays are read at each use.
    static std::chrono::milliseconds interval{20000};
    return interval;
}

std::chrono::milliseconds &LiveMeetingRoomPage::tickInterval() {
    static std::chrono::milliseconds interval{1000};
    return interval;
}

std::chrono::milliseconds &LiveMeetingRoomPage::connectSettleDelay() {
    static std::chrono::milliseconds delay{150};
    return delay;
}

std::chrono::milliseconds &LiveMeetingRoomPage::toggleSettleDelay() {
    static std::chrono::milliseconds delay{120};
    return delay;
}

// ---- the room's rules ----

LiveMeetingStageMetrics LiveMeetingRoomPage::stageMetrics(int width, bool live) {
    // Gives the sizes for a window width. The side margins are taken off first, because the
    // narrowest live layout sizes itself from what is left between them.
    LiveMeetingStageMetrics m;
    m.sideMargin = width < wideHeaderWidth ? 10 : 20;
    const int inner = width - 2 * m.sideMargin;
    if (live) {
        if (width >= wideStageWidth) {
            m.stageHeight = 420;
            m.thumbnailSize = 260;
        } else if (width >= mediumStageWidth) {
            m.stageHeight = 360;
            m.thumbnailSize = 230;
        } else {
            // On a narrow window the stage is as high as the content is wide, within limits: 340
            // inner pixels give a height of 340, 260 give 280 and 500 give 360. The thumbnail
            // takes half the inner width less the gap, held between 150 and 210.
            m.stageHeight = std::clamp(inner, 280, 360);
            m.thumbnailSize = std::clamp((inner - stripGap) / 2, 150, 210);
        }
    } else {
        m.stageHeight = width >= wideStageWidth ? 220 : (width >= mediumStageWidth ? 190 : 160);
        m.thumbnailSize = width >= wideStageWidth ? 240 : (width >= wideHeaderWidth ? 220 : 180);
    }
    return m;
}

// Takes what follows the last colon: "web:42" gives "42", and an identity without a colon is used
// whole. The result must equal the user id of a participant row, since it is the key for finding
// the raised hand.
QString LiveMeetingRoomPage::_userIdFromLiveKitIdentity(const QString &identity) {
    const int at = identity.lastIndexOf(QLatin1Char(':'));
    return (at < 0 ? identity : identity.mid(at + 1)).trimmed();
}

// Gives tiles of one user on several devices a common key. "web:0123456789abcdef" and
// "phone|0123456789abcdef" both become "user:0123456789abcdef". A last part shorter than 16
// characters is not taken for a user id, so "web:42" keeps its full text as "identity:web:42" and
// merges with nothing but an equal identity.
QString LiveMeetingRoomPage::_normalizedLiveKitIdentityKey(const QString &identity) {
    if (identity.isEmpty())
        return {};
    const int at =
        std::max(identity.lastIndexOf(QLatin1Char(':')), identity.lastIndexOf(QLatin1Char('|')));
    // Without a separator the position is -1 and mid(0) takes the whole identity, so a bare id of
    // 16 or more characters is keyed as a user too.
    const QString last = identity.mid(at + 1).trimmed();
    if (last.size() < 16)
        return QStringLiteral("identity:") + identity;
    return QStringLiteral("user:") + last;
}

// Both texts are trimmed and lowered first, so a difference in case does not split one person into
// two tiles. The name counts just when there is no identity, and "you" is excluded there because
// it is the placeholder for a nameless local participant and says nothing about who it is.
QString LiveMeetingRoomPage::_tileMergeKey(const LiveKitTileData &tile) {
    const QString n = tile.displayName.trimmed().toLower();
    const QString i = tile.identity.trimmed().toLower();
    const QString key = _normalizedLiveKitIdentityKey(i);
    if (!key.isEmpty())
        return key;
    if (!n.isEmpty() && n != QLatin1String("you"))
        return QStringLiteral("name:") + n;
    if (!i.isEmpty())
        return QStringLiteral("identity:") + i;
    return QStringLiteral("fallback:") + n;
}

const LiveKitTileData &LiveMeetingRoomPage::_preferLiveKitTile(const LiveKitTileData &held,
                                                               const LiveKitTileData &next) {
    // The weights rank a tile with a picture first: a track with the camera on scores 7, a
    // microphone that is on and speaking scores 3. Equal scores go to the longer display name, and
    // an equal length keeps the tile already held. The result refers to one of the two arguments,
    // so it must be copied before either goes away.
    auto score = [](const LiveKitTileData &t) {
        return (t.videoTrack ? 4 : 0) + (t.cameraOn ? 3 : 0) + (t.microphoneOn ? 2 : 0) +
               (t.speaking ? 1 : 0);
    };
    const int a = score(held), b = score(next);
    if (a != b)
        return b > a ? next : held;
    return next.displayName.size() > held.displayName.size() ? next : held;
}

void LiveMeetingRoomPage::sortTiles(QList<LiveKitTileData> &tiles) {
    // The first tile after sorting becomes the spotlight. Camera comes before speaking, speaking
    // before local, and the name settles the rest, so a remote participant with a camera stands
    // ahead of the viewer without one. The sort is stable: tiles equal in all four keep the order
    // they were gathered in and do not swap places between builds.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const LiveKitTileData &a, const LiveKitTileData &b) {
                         if (a.cameraOn != b.cameraOn)
                             return a.cameraOn;
                         if (a.speaking != b.speaking)
                             return a.speaking;
                         if (a.local != b.local)
                             return a.local;
                         return QString::compare(a.displayName, b.displayName) < 0;
                     });
}

std::shared_ptr<platform::VideoTrack>
LiveMeetingRoomPage::_firstVideoTrack(const QList<platform::TrackPublication> &publications) {
    // Serves the viewer's own tracks, which need no subscription, so having a track is enough
    // here; the remote tiles test for the subscription as well.
    for (const platform::TrackPublication &p : publications)
        if (p.track)
            return p.track;
    return nullptr;
}

QList<LiveKitTileData>
LiveMeetingRoomPage::_liveKitTiles(const platform::VideoRoom *room, bool connected,
                                   const QHash<QString, LiveMeetingParticipant> &rowsByUser) {
    // Empty unless connected with a room. The stage then falls back to tiles made from the
    // participant rows, which is also what a viewer without a media client sees.
    if (!connected || !room)
        return {};
    QList<LiveKitTileData> gathered;
    auto handOf = [&](const QString &identity) {
        // A raised hand is stored in the participant row and is not part of the media room, so it
        // is matched by user id. An identity without a row counts as hand down.
        const auto row = rowsByUser.constFind(_userIdFromLiveKitIdentity(identity));
        return row != rowsByUser.constEnd() && row->raisedHand;
    };
    // The local tile is gathered first, so when the viewer is also connected from another device
    // it holds the place and the other one must score higher to take it. A replacement takes over
    // the tile as a whole, including its local flag.
    if (const std::optional<platform::VideoParticipant> local = room->localParticipant()) {
        LiveKitTileData tile;
        tile.identity = local->identity;
        tile.displayName = local->name.isEmpty() ? QStringLiteral("You") : local->name;
        tile.local = true;
        tile.speaking = local->speaking;
        tile.microphoneOn = local->isEnabled(TrackSource::microphone);
        tile.cameraOn = local->isEnabled(TrackSource::camera);
        tile.handRaised = handOf(local->identity);
        tile.videoTrack = _firstVideoTrack(local->videoPublications());
        gathered << tile;
    }
    for (const platform::VideoParticipant &remote : room->remoteParticipants()) {
        LiveKitTileData tile;
        tile.identity = remote.identity;
        tile.displayName = remote.name.isEmpty() ? QStringLiteral("Participant") : remote.name;
        tile.speaking = remote.speaking;
        tile.microphoneOn = remote.isEnabled(TrackSource::microphone);
        tile.cameraOn = remote.isEnabled(TrackSource::camera);
        tile.handRaised = handOf(remote.identity);
        for (const platform::TrackPublication &p : remote.videoPublications())
            if (p.subscribed && p.track) {
                tile.videoTrack = p.track;
                break;
            }
        gathered << tile;
    }
    // Keyed in the order of first insertion; a later tile of the same key may take the place.
    QStringList keys;
    QList<LiveKitTileData> tiles;
    for (const LiveKitTileData &tile : std::as_const(gathered)) {
        const QString key = _tileMergeKey(tile);
        // A linear search through the keys keeps index i of the key list matched to index i of the
        // tiles, so both lists must grow together.
        const int at = int(keys.indexOf(key));
        if (at >= 0) {
            tiles[at] = _preferLiveKitTile(tiles.at(at), tile);
        } else {
            keys << key;
            tiles << tile;
        }
    }
    sortTiles(tiles);
    return tiles;
}

QList<LiveMeetingRoomControl>
LiveMeetingRoomPage::_controlsRow(const LiveMeetingRoomData &room,
                                  const LiveMeetingLocalMedia &local) {
    const std::optional<LiveMeetingParticipant> &own = room.selfParticipant;
    // Camera and microphone need all of these at once: an own row, permission, a meeting that is
    // not watch-only, an open media room and no action under way. Raising a hand and leaving need
    // just the last, since they work through the service and without media.
    const bool media = own && room.canUseMedia && !room.meeting.watchOnlyMode &&
                       local.mediaAvailable && !local.busy;
    // A host's mute blocks the microphone button and changes its label, while the camera button
    // stays as it was.
    const bool mutedByHost = own && own->mutedByHost;
    return {
        {QStringLiteral("microphone"),
         local.microphoneOn ? QStringLiteral("mic") : QStringLiteral("mic_off"),
         mutedByHost ? QStringLiteral("Muted by host")
                     : (local.microphoneOn ? QStringLiteral("Mute") : QStringLiteral("Unmute")),
         media && !mutedByHost, false},
        {QStringLiteral("camera"),
         local.cameraOn ? QStringLiteral("videocam") : QStringLiteral("videocam_off"),
         local.cameraOn ? QStringLiteral("Camera off") : QStringLiteral("Camera on"), media, false},
        {QStringLiteral("hand"), QStringLiteral("back_hand"),
         local.handRaised ? QStringLiteral("Lower hand") : QStringLiteral("Raise hand"),
         !local.busy, false},
        {QStringLiteral("participants"), QStringLiteral("groups"), QStringLiteral("Participants"),
         true, false},
        {QStringLiteral("chat"), QStringLiteral("chat_bubble"), QStringLiteral("Chat"),
         room.meeting.chatEnabled, false},
        {QStringLiteral("leave"), QStringLiteral("call_end"), QStringLiteral("Leave"), !local.busy,
         true},
    };
}

LiveMeetingJoinCallout LiveMeetingRoomPage::_buildJoinCallout(const LiveMeetingRoomData &room,
                                                              bool busy) {
    LiveMeetingJoinCallout c;
    // Waiting is tested first: a viewer already in the queue must see the waiting text and a
    // disabled button, whatever media rights the snapshot gives, so that the request is not made
    // again.
    const bool waiting = waitsForAdmission(room);
    c.icon = room.canUseMedia ? QStringLiteral("videocam") : QStringLiteral("live_tv");
    if (waiting) {
        c.title = QStringLiteral("Waiting for host admission");
        c.text = QStringLiteral("The host will admit you from the waiting room. Keep this screen "
                                "open and Kelmar will refresh the room live.");
    } else if (room.canUseMedia) {
        c.title = QStringLiteral("Join live conversation");
        c.text = QStringLiteral("Join with camera and microphone controls once the host admits "
                                "or connects you.");
    } else {
        c.title = QStringLiteral("Watch live meeting");
        c.text =
            QStringLiteral("You can watch this live meeting without camera or microphone access.");
    }
    c.enabled = !waiting && room.providerReady && !busy;
    return c;
}

QCoro::Task<std::optional<QString>>
LiveMeetingRoomPage::_preferredMicrophoneDeviceId(platform::VideoRoomClient *client) {
    // An empty result stands for no preference. It is returned without a client, when listing the
    // devices fails and when no input passes the filter, so a device problem here does not stop
    // the join.
    if (!client)
        co_return std::nullopt;
    QList<platform::MediaDevice> devices;
    try {
        devices = co_await client->mediaDevices();
    } catch (...) {
        co_return std::nullopt;
    }
    // Devices that capture what the machine plays would feed the room its own sound.
    static const QStringList loopbacks{QStringLiteral("stereo mix"), QStringLiteral("what u hear"),
                                       QStringLiteral("loopback"),   QStringLiteral("monitor"),
                                       QStringLiteral("speaker"),    QStringLiteral("output")};
    for (const platform::MediaDevice &d : std::as_const(devices)) {
        if (d.kind != QLatin1String("audioinput"))
            continue;
        const QString label = d.label.toLower();
        // The words are searched for anywhere in the lowered label, so "Monitor of Built-in Audio"
        // is passed over. The first remaining input with a non-empty id is taken, which makes the
        // order of the device list the preference.
        if (std::any_of(loopbacks.begin(), loopbacks.end(),
                        [&](const QString &word) { return label.contains(word); }))
            continue;
        if (!d.deviceId.isEmpty())
            co_return d.deviceId;
    }
    co_return std::nullopt;
}

platform::VideoRoomOptions
LiveMeetingRoomPage::roomOptions(const platform::AudioCaptureOptions &audio) {
    // The audio part comes in ready-made because choosing the microphone means waiting for the
    // device list, which this plain function cannot do.
    platform::VideoRoomOptions options;
    options.camera = {QSize(1280, 720), 30, 1700000};
    options.screenShare = {QSize(1920, 1080), 15, 2500000};
    options.audio = audio;
    options.videoCodec = QStringLiteral("vp8");
    options.simulcast = true;
    options.backupCodec = QStringLiteral("vp8");
    options.backupCodecSimulcast = true;
    options.dtx = true;
    options.red = true;
    options.preConnectAudioBuffer = false;
    options.adaptiveStream = true;
    options.dynacast = true;
    return options;
}

// ---- life cycle ----

LiveMeetingRoomPage::LiveMeetingRoomPage(QString liveMeetingId, QWidget *parent)
    : QWidget(parent)
    , m_liveMeetingId(std::move(liveMeetingId)) {
    setObjectName(QStringLiteral("LiveMeetingRoomPage"));
    m_shell = new MeetingsShell(QStringLiteral("Live meeting room"), QString(), {},
                                [this] { _handleBackPressed(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);

    // The input is created once and moved between bodies, so a half-written message and its cursor
    // survive the frequent rebuilds. It stays hidden until the chat panel takes it into its
    // layout.
    m_chatInput = new QPlainTextEdit(this);
    m_chatInput->setObjectName(QStringLiteral("chatInput"));
    m_chatInput->setPlaceholderText(QStringLiteral("Send a room-scoped message"));
    m_chatInput->hide();
    const int line = m_chatInput->fontMetrics().lineSpacing();
    m_chatInput->setFixedHeight(line * 2 + 16);
    connect(m_chatInput, &QPlainTextEdit::textChanged, this, [this, line] {
        // For a plain text edit the document height is counted in lines, not pixels. The box grows
        // from two to four lines and scrolls beyond that: with a line spacing of 17 it goes from
        // 50 to 84 pixels.
        const int lines = std::clamp(int(m_chatInput->document()->size().height()), 2, 4);
        m_chatInput->setFixedHeight(line * lines + 16);
    });

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &LiveMeetingRoomPage::didChangeAppLifecycleState);
    // Quitting leaves the room as a suspended application does.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { didChangeAppLifecycleState(Qt::ApplicationSuspended); });
    _subscribeRealtime();
    QPointer<LiveMeetingRoomPage> self(this);
    // A fallback to the realtime events, which may be missing or late. It re-reads the room and
    // leaves the hub alone.
    platform::clock().every(refreshInterval(), this, [self] {
        if (self && self->onScreen())
            self->_markStale(false);
    });
    platform::clock().every(tickInterval(), this, [self] {
        if (!self || !self->onScreen())
            return;
        // The count is moved on first and then checked against the snapshot. With a usable shared
        // start the following call replaces the seconds by the real difference, so missed ticks do
        // not add up to an error.
        if (self->m_elapsed.running)
            ++self->m_elapsed.seconds;
        self->updateElapsedFigure();
    });

    auto &scope = core::ProviderScope::root();
    // The snapshot outlives the page; a new visit starts from a fresh read, not the last one.
    scope.invalidate(liveMeetingRoomProvider(m_liveMeetingId));
    m_watch = scope.watch(liveMeetingRoomProvider(m_liveMeetingId), this, [this] { setState(); });
    // first drawn once the page sits in its window, whose width the layout follows
    m_shell->setBody(new BillingLoadingState);
    setState();
}

LiveMeetingRoomPage::~LiveMeetingRoomPage() {
    // Set first, so nothing that happens during the rest of the teardown can schedule another
    // build.
    m_disposed = true;
    disconnect(qApp, nullptr, this, nullptr);
    std::shared_ptr<LiveMeetingRoomService> service;
    // An exception must not escape a destructor. If the service cannot be had, the pointer stays
    // null and the leave of the row is skipped while the media is still torn down.
    try {
        service = _roomService();
    } catch (...) {
    }
    m_watch = {};
    if (core::BackendClient::hasInstance())
        for (core::RealtimeChannel *channel : std::as_const(m_channels))
            core::BackendClient::instance().removeChannel(channel);
    m_channels.clear();
    // The listener goes before the room is handed over. Its connections end with it, so the
    // disconnect that follows does not run handlers written for this page.
    m_roomListener.reset();
    // Not awaited: a destructor cannot wait, so the task carries on alone with its own copies.
    // m_leaving tells it that an earlier leave is still running with its own hold on the service
    // and will finish the row.
    leaveClosedPage(service, m_liveMeetingId, std::move(m_room), m_leaving);
}

void LiveMeetingRoomPage::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Only a suspended application leaves: a minimised or hidden window on the desktop is still
    // someone sitting in the meeting.
    if (state == Qt::ApplicationSuspended && onScreen())
        _leaveRoomSilently(false, false);
}

void LiveMeetingRoomPage::_subscribeRealtime() {
    if (!core::BackendClient::hasInstance())
        return;
    QPointer<LiveMeetingRoomPage> self(this);
    // Each channel name contains the meeting id and the table, which keeps rooms and tables apart.
    // The payload is ignored: a change just marks the snapshot stale, so there is a single way of
    // reading the room. The channels are remembered because the destructor has to remove them.
    for (const QString &table : kLiveRoomTables) {
        core::RealtimeChannel *channel = core::BackendClient::instance().channel(
            QStringLiteral("live_room_%1_%2").arg(m_liveMeetingId, table));
        channel
            ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"), table,
                                [self](const core::PostgresChangePayload &) {
                                    if (self && self->onScreen())
                                        self->_markStale(false);
                                })
            .subscribe();
        m_channels << channel;
    }
}

std::shared_ptr<LiveMeetingRoomService> LiveMeetingRoomPage::_roomService() const {
    return core::ProviderScope::root().read(liveMeetingRoomServiceProvider);
}

// Invalidates the snapshot instead of changing it; the watch set up in the constructor then brings
// the fresh value to the screen. Polls and table events pass false so that a busy room does not
// keep re-reading the hub's lists.
void LiveMeetingRoomPage::_markStale(bool hubToo) {
    auto &scope = core::ProviderScope::root();
    scope.invalidate(liveMeetingRoomProvider(m_liveMeetingId));
    if (hubToo)
        scope.invalidate(liveMeetingsHubProvider);
}

void LiveMeetingRoomPage::_showMessage(const QString &text, const QColor &color) {
    if (onScreen())
        showLiveMeetingMessage(this, text, color);
}

// ---- joining and starting ----

QCoro::Task<> LiveMeetingRoomPage::_ensureMediaPermissions(bool) {
    // The desktop asks nothing before a room opens its devices.
    co_return;
}

QCoro::Task<> LiveMeetingRoomPage::_handleJoin() {
    auto joinTask = _joinRoom(false);
    co_await joinTask;
}

QCoro::Task<> LiveMeetingRoomPage::_startMeetingAndJoin() {
    auto joinTask = _joinRoom(true);
    co_await joinTask;
}

QCoro::Task<> LiveMeetingRoomPage::_joinRoom(bool startFirst) {
    // The flag is set before the first wait, so a second click on the button finds it and returns
    // without starting another join.
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<LiveMeetingRoomPage> self(this);
    // The service and the id are copied to locals because the waits below can outlast the page,
    // and the leave after closing still needs both.
    const std::shared_ptr<LiveMeetingRoomService> service = _roomService();
    const QString id = m_liveMeetingId;
    if (startFirst) {
        const QDateTime now = platform::clock().now();
        // The count starts before the backend has confirmed anything, so the build scheduled next
        // already shows it running. Once a snapshot has the real start time, that one replaces it.
        m_elapsed._startLocalElapsedTimer(now.toUTC(), now);
    }
    setState();
    const QString failure =
        startFirst
            ? QStringLiteral("We could not start the live meeting right now. Please try again.")
            : QStringLiteral("We could not join the live meeting right now. Please try again.");
    try {
        // The room is read after the start, so the media permission reflects the started meeting
        // and not the snapshot on the screen.
        if (startFirst)
            co_await service->startMeeting(id);
        const LiveMeetingRoomData fresh = co_await service->fetchRoomData(id);
        const bool mediaWanted = fresh.canUseMedia && !fresh.meeting.watchOnlyMode;
        co_await _ensureMediaPermissions(mediaWanted);
        const LiveMeetingProviderSession session = co_await service->joinMeeting(id);
        // The destructor's own leave may have read the row before the join opened it and found
        // nothing to do. Without this second leave the viewer would stay listed in a meeting whose
        // page is closed.
        if (!self) {
            // closed while the join ran: the row it opened must not stay behind
            co_await leaveRow(service, id);
            co_return;
        }
        co_await _connectToLiveKit(session);
        if (!self)
            co_return;
        // The own row changed with the join, so the snapshot is refreshed even if the media
        // connection was dropped meanwhile.
        _markStale();
        // a leave while connecting dropped the new room: nothing to announce
        if (m_connected)
            _showMessage(startFirst ? QStringLiteral("Your live meeting is now running.")
                                    : QStringLiteral("You are now inside the live meeting room."),
                         colors::green);
    } catch (const LiveMeetingException &e) {
        // This type derives from std::runtime_error, so its handler has to come before the general
        // one. Its sentence is meant for the viewer and is shown as it is, and the room is read
        // again; other failures go through failureText or show the fallback.
        if (self) {
            _markStale();
            _showMessage(e.message(), colors::amber);
        }
    } catch (const std::exception &e) {
        if (self)
            _showMessage(failureText(e, failure), colors::red);
    } catch (...) {
        if (self)
            _showMessage(failure, colors::red);
    }
    if (self && onScreen()) {
        m_busy = false;
        setState();
    }
}

QCoro::Task<platform::AudioCaptureOptions> LiveMeetingRoomPage::_audioCaptureOptions() {
    platform::AudioCaptureOptions options;
    auto preferredMicrophoneDeviceIdTask =
        _preferredMicrophoneDeviceId(platform::videoRoomClient());
    // Left empty when no microphone was preferred. The device is looked up each time, so one
    // plugged in during the meeting is considered when the microphone is next switched.
    options.deviceId = co_await preferredMicrophoneDeviceIdTask;
    options.noiseSuppression = true;
    options.echoCancellation = true;
    options.autoGainControl = false;
    options.highPassFilter = true;
    options.typingNoiseDetection = true;
    co_return options;
}

QCoro::Task<> LiveMeetingRoomPage::_connectToLiveKit(LiveMeetingProviderSession session) {
    QPointer<LiveMeetingRoomPage> self(this);
    // An earlier room is torn down first, so two connections of one page do not overlap. The
    // generation is read after this because the teardown itself raises it; reading it earlier
    // would make the attempt cancel itself.
    co_await _disposeLiveKit();
    if (!self)
        co_return;
    const quint64 generation = m_connectGeneration;
    const platform::AudioCaptureOptions audio = co_await _audioCaptureOptions();
    // Choosing the device took time. A page that closed, went off screen or left meanwhile stops
    // here, before a room is created.
    if (!self || !onScreen() || m_connectGeneration != generation)
        co_return;
    platform::VideoRoomClient *client = platform::videoRoomClient();
    if (!client) {
        // No media client in this build: the viewer is in the room without video.
        m_connected = true;
        m_connectionStatus = kNoMediaStatus;
        m_localMicrophoneOn = m_localCameraOn = false;
        setState();
        co_return;
    }
    std::unique_ptr<platform::VideoRoom> room = client->createRoom(roomOptions(audio));
    // All the connections below use this object as their context, so deleting it cuts them in one
    // step while the room lives on to be disconnected.
    auto listener = std::make_unique<QObject>();
    platform::VideoRoom *events = room.get();
    auto rebuild = [self] {
        if (self && self->onScreen())
            self->setState();
    };
    connect(events, &platform::VideoRoom::disconnected, listener.get(), [self] {
        if (!self || !self->onScreen())
            return;
        // The room object is kept and just the flag changes. In a live meeting the next build then
        // offers the join callout again, since the row still says the viewer is inside.
        self->m_connected = false;
        self->m_connectionStatus = QStringLiteral("Connection closed.");
        self->setState();
    });
    connect(events, &platform::VideoRoom::participantConnected, listener.get(), rebuild);
    connect(events, &platform::VideoRoom::participantDisconnected, listener.get(), rebuild);
    connect(events, &platform::VideoRoom::trackSubscribed, listener.get(), rebuild);
    connect(events, &platform::VideoRoom::trackUnsubscribed, listener.get(), rebuild);
    connect(events, &platform::VideoRoom::speakingChanged, listener.get(), rebuild);
    connect(events, &platform::VideoRoom::reconnecting, listener.get(), [self] {
        if (!self || !self->onScreen())
            return;
        self->m_connectionStatus = QStringLiteral("Reconnecting to Kelmar live meeting...");
        self->setState();
    });
    connect(events, &platform::VideoRoom::reconnected, listener.get(), [self] {
        if (!self || !self->onScreen())
            return;
        self->m_connectionStatus = QStringLiteral("Kelmar live meeting reconnected.");
        self->setState();
    });

    const QString url = session.serverUrl;
    const QString token = session.providerToken;
    // Until the connection stands, room and listener belong to this coroutine and not to the page,
    // so m_room does not hold a half-open room. In return the page's teardown cannot see them, and
    // the check after the wait has to clean up.
    co_await room->prepareConnection(url, token);
    co_await room->connectTo(url, token);
    if (!self || !self->onScreen() || self->m_connectGeneration != generation) {
        // closed (or left) while connecting: the new room goes with its listener
        listener.reset();
        try {
            co_await room->disconnectFrom();
        } catch (...) {
        }
        co_return;
    }
    const std::optional<platform::VideoParticipant> local = room->localParticipant();
    m_room = std::move(room);
    m_roomListener = std::move(listener);
    m_connected = true;
    m_connectionStatus = QStringLiteral("Connected to Kelmar live meeting.");
    m_localMicrophoneOn = local && local->isEnabled(TrackSource::microphone);
    m_localCameraOn = local && local->isEnabled(TrackSource::camera);
    setState();
    // The local tracks may still be changing just after the connection. Their state is read once
    // now for the first build and again after the pause.
    auto sleepTask = platform::clock().sleep(connectSettleDelay());
    co_await sleepTask;
    if (self)
        _refreshLocalMediaState();
}

QCoro::Task<> LiveMeetingRoomPage::_toggleLocalCamera(bool enabled) {
    auto toggleTask = _toggleLocalTrack(TrackSource::camera, enabled);
    co_await toggleTask;
}

QCoro::Task<> LiveMeetingRoomPage::_toggleLocalMicrophone(bool enabled) {
    auto toggleTask = _toggleLocalTrack(TrackSource::microphone, enabled);
    co_await toggleTask;
}

QCoro::Task<> LiveMeetingRoomPage::_toggleLocalTrack(TrackSource source, bool enabled) {
    // A guarded pointer is used because a leave or a removal can tear the room down during any of
    // the waits below. Without a room the function returns quietly, as for a viewer who is in the
    // meeting without media.
    QPointer<platform::VideoRoom> room(m_room.get());
    if (!room || !room->localParticipant())
        co_return;
    QPointer<LiveMeetingRoomPage> self(this);
    if (source == TrackSource::camera) {
        co_await room->setCameraEnabled(enabled);
    } else {
        platform::AudioCaptureOptions options = co_await _audioCaptureOptions();
        // Finding the microphone suspends this function, so the room is tested again before it is
        // used.
        if (!room)
            co_return;
        co_await room->setMicrophoneEnabled(enabled, options);
    }
    auto sleepTask = platform::clock().sleep(toggleSettleDelay());
    co_await sleepTask;
    if (self)
        _refreshLocalMediaState();
}

void LiveMeetingRoomPage::_refreshLocalMediaState() {
    if (!onScreen())
        return;
    // Takes the state from the room itself, so a switch that was asked for but did not take effect
    // is shown as it really is. Without a room both flags become false.
    const std::optional<platform::VideoParticipant> local =
        m_room ? m_room->localParticipant() : std::nullopt;
    m_localMicrophoneOn = local && local->isEnabled(TrackSource::microphone);
    m_localCameraOn = local && local->isEnabled(TrackSource::camera);
    setState();
}

// ---- what the host does to this viewer ----

void LiveMeetingRoomPage::_syncLocalModerationState(const LiveMeetingRoomData &room) {
    if (!room.selfParticipant)
        return;
    const LiveMeetingParticipant &own = *room.selfParticipant;
    QPointer<LiveMeetingRoomPage> self(this);
    if (own.raisedHand != m_localHandRaised) {
        const bool raised = own.raisedHand;
        // This function is called in the middle of a build, so changes are put off to the event
        // loop and do not alter the state that the build is using.
        QTimer::singleShot(0, this, [self, raised] {
            if (self && self->onScreen()) {
                self->m_localHandRaised = raised;
                self->setState();
            }
        });
    }
    if ((own.status == LiveMeetingParticipantStatus::removed ||
         own.status == LiveMeetingParticipantStatus::rejected) &&
        !m_removalHandled) {
        // Set at once and not in the deferred call: further snapshots with the same status would
        // otherwise queue the message and the pop again. It is not reset in the code below, so a
        // page handles one removal.
        m_removalHandled = true;
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->_handleRemoval();
        });
    } else if (own.mutedByHost && m_localMicrophoneOn && !m_hostMuteInProgress) {
        m_hostMuteInProgress = true;
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->_carryOutHostMute();
        });
    }
}

QCoro::Task<> LiveMeetingRoomPage::_handleRemoval() {
    QPointer<LiveMeetingRoomPage> self(this);
    // Sound and picture stop before the viewer is told and the page goes. The leave that
    // requestPop starts finds a row no longer in the room and sends nothing to the service.
    co_await _disposeLiveKit();
    if (!self || !onScreen())
        co_return;
    _showMessage(QStringLiteral("The host removed you from this live meeting."), colors::amber);
    requestPop();
}

QCoro::Task<> LiveMeetingRoomPage::_carryOutHostMute() {
    QPointer<LiveMeetingRoomPage> self(this);
    const std::shared_ptr<LiveMeetingRoomService> service = _roomService();
    const QString id = m_liveMeetingId;
    try {
        // The device is silenced first and the row updated second, so a slow or failing backend
        // call does not leave the microphone open. A failure clears the progress flag, which lets
        // a later snapshot try again.
        co_await _toggleLocalMicrophone(false);
        co_await service->toggleMicrophone(false, id);
        if (!self)
            co_return;
        if (!onScreen()) {
            m_hostMuteInProgress = false;
            co_return;
        }
        m_localMicrophoneOn = false;
        _showMessage(QStringLiteral("The host muted your microphone."), colors::amber);
        m_hostMuteInProgress = false;
        setState();
    } catch (...) {
        if (self)
            m_hostMuteInProgress = false;
    }
}

// ---- the elapsed clock ----

void LiveMeetingRoomPage::_applyElapsedClock(const LiveMeetingRoomData &room) {
    const LiveMeetingRecord &meeting = room.meeting;
    const bool ended = isEnded(meeting);
    // The count runs for a live meeting, for one that has a provider room and has not ended, or
    // while this page is connected. It stops for an ended one. A scheduled meeting without a
    // provider room meets neither condition, so a count begun by the start button is left running.
    if (meeting.status == LiveMeetingStatus::live ||
        (!meeting.providerRoomId.isEmpty() && !ended) || m_connected)
        m_elapsed._startLocalElapsedTimer(meeting.actualStartedAt, platform::clock().now());
    else if (ended)
        m_elapsed._stopLocalElapsedTimer();
}

void LiveMeetingRoomPage::updateElapsedFigure() {
    // Changes the text of one label so that the tick does not rebuild the screen each second. The
    // label pointer is null while an error or the loading state is shown.
    const auto &state = core::ProviderScope::root().read(liveMeetingRoomProvider(m_liveMeetingId));
    const LiveMeetingRoomData *room = state.hasError() ? nullptr : state.valueOrNull();
    if (!room)
        return;
    _applyElapsedClock(*room);
    if (m_elapsedValue)
        m_elapsedValue->setText(
            m_elapsed._elapsedLabel(room->meeting, m_connected, platform::clock().now()));
}

// ---- leaving ----

void LiveMeetingRoomPage::_handleBackPressed() {
    if (!m_hasData) {
        // loading or failed: the page goes at once; its teardown still leaves the room
        popDirectly();
        return;
    }
    // A join or another action is under way, so the press is dropped and can be repeated when the
    // action is done.
    if (m_busy)
        return;
    backThenPop();
}

QCoro::Task<> LiveMeetingRoomPage::backThenPop() {
    QPointer<LiveMeetingRoomPage> self(this);
    try {
        // The page goes even if leaving fails. requestPop then runs the leave once more, which
        // finds the row already left and the room already gone.
        co_await _leaveRoomForNavigation();
    } catch (...) {
    }
    if (self && onScreen())
        requestPop();
}

QCoro::Task<> LiveMeetingRoomPage::_leaveRoomForNavigation() {
    co_await _leaveRoomSilently();
}

QCoro::Task<>
LiveMeetingRoomPage::_leaveRoomSilently(bool refreshProviders, bool resetLocalState,
                                        std::shared_ptr<LiveMeetingRoomService> roomService) {
    // Back, suspension and the navigator can each ask for a leave. The first one does the work; a
    // later call returns at once, without waiting for the first to finish.
    if (m_leaving)
        co_return;
    m_leaving = true;
    QPointer<LiveMeetingRoomPage> self(this);
    const std::shared_ptr<LiveMeetingRoomService> service =
        roomService ? std::move(roomService) : _roomService();
    // The row is closed before the media so that others see the viewer go even if the teardown is
    // slow. The page may close during this wait, hence the test that follows.
    co_await leaveRow(service, m_liveMeetingId);
    if (!self)
        co_return; // the page's teardown took the room down
    try {
        co_await _disposeLiveKit();
        // the screen follows the closed connection even when nothing reloads
        if (self && onScreen())
            setState();
        // Suspension passes false for both options and so keeps the local flags and the current
        // snapshot; a normal leave can clear the one and refresh the other.
        if (self && onScreen() && resetLocalState)
            m_localMicrophoneOn = m_localCameraOn = m_localHandRaised = false;
        if (self && onScreen() && refreshProviders)
            _markStale();
    } catch (...) {
        if (self)
            m_leaving = false;
        throw;
    }
    if (self)
        m_leaving = false;
}

QCoro::Task<> LiveMeetingRoomPage::_disposeLiveKit() {
    // Raising the generation comes first and has an effect even without a room: a connection still
    // being set up sees the change after its wait and drops what it opened.
    ++m_connectGeneration;
    // The members are emptied before the wait. A build that runs during the teardown then sees no
    // room, and the page's destructor cannot take the same room down a second time.
    std::unique_ptr<QObject> listener = std::move(m_roomListener);
    std::unique_ptr<platform::VideoRoom> room = std::move(m_room);
    m_connected = false;
    m_connectionStatus.clear();
    listener.reset();
    if (room) {
        auto tearDownRoomTask = tearDownRoom(std::move(room));
        co_await tearDownRoomTask;
    }
}

bool LiveMeetingRoomPage::mayPop() {
    if (m_popReleased)
        return true;
    // Answers no while the leave is outstanding. The first question starts the leave and repeated
    // ones just wait for it; popAfterLeave closes the page when it is done, so the caller need not
    // ask again.
    if (!m_popPending) {
        m_popPending = true;
        popAfterLeave();
    }
    return false;
}

QCoro::Task<> LiveMeetingRoomPage::popAfterLeave() {
    QPointer<LiveMeetingRoomPage> self(this);
    try {
        co_await _leaveRoomForNavigation();
    } catch (...) {
    }
    if (!self)
        co_return;
    m_popPending = false;
    // Set even when the leave failed, so the page cannot be locked open by a backend that does not
    // answer properly.
    m_popReleased = true;
    popDirectly();
}

void LiveMeetingRoomPage::requestPop() {
    if (mayPop())
        popDirectly();
}

void LiveMeetingRoomPage::popDirectly() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    // The page's own route is searched for, so another route lying above it is not removed by
    // mistake. The return directly after the removal matters: neither the route nor this page may
    // be touched from then on.
    for (core::Route *route : nav->routes())
        if (route->widget() == this) {
            nav->removeRoute(route);
            return;
        }
}

// ---- room actions ----

QCoro::Task<> LiveMeetingRoomPage::_runAction(RoomAction action, bool clearChatOnSuccess) {
    // One action runs at a time. The build scheduled here shows the buttons with the busy state,
    // and a click that still gets through before that build ends at this test.
    if (m_busy)
        co_return;
    m_busy = true;
    setState();
    QPointer<LiveMeetingRoomPage> self(this);
    try {
        auto performActionTask = _performAction(std::move(action));
        co_await performActionTask;
        // The refresh and the clearing of the chat input come after success alone, so a message
        // that could not be sent stays in the box for another try.
        if (self && onScreen()) {
            _markStale();
            if (clearChatOnSuccess)
                m_chatInput->clear();
        }
    } catch (const LiveMeetingException &e) {
        // A refusal shows the service's own sentence; for anything else the viewer gets a general
        // one, not the technical text.
        if (self)
            _showMessage(e.message(), colors::red);
    } catch (...) {
        if (self)
            _showMessage(
                QStringLiteral("We could not complete that live meeting action right now."),
                colors::red);
    }
    if (self && onScreen()) {
        m_busy = false;
        setState();
    }
}

QCoro::Task<> LiveMeetingRoomPage::_performAction(RoomAction action) {
    QPointer<LiveMeetingRoomPage> self(this);
    const std::shared_ptr<LiveMeetingRoomService> service = _roomService();
    const QString id = m_liveMeetingId;
    switch (action.kind) {
    case RoomAction::camera: {
        // The target is fixed before the first wait, because the media refresh rewrites
        // m_localCameraOn on the way. The device is switched before the row is written, and an
        // exception in the first step keeps the row from claiming a change that did not happen.
        const bool next = !m_localCameraOn;
        co_await _toggleLocalCamera(next);
        co_await service->toggleCamera(next, id);
        if (self && onScreen())
            m_localCameraOn = next;
        break;
    }
    case RoomAction::microphone: {
        const bool next = !m_localMicrophoneOn;
        co_await _toggleLocalMicrophone(next);
        co_await service->toggleMicrophone(next, id);
        if (self && onScreen())
            m_localMicrophoneOn = next;
        break;
    }
    case RoomAction::hand: {
        const bool next = !m_localHandRaised;
        // A hand is just a field of the row, so this works without a media room. The flag follows
        // after the service has accepted the change.
        co_await service->raiseHand(id, next);
        if (self && onScreen())
            m_localHandRaised = next;
        break;
    }
    case RoomAction::leave:
        co_await _leaveRoomForNavigation();
        if (self && onScreen())
            requestPop();
        break;
    case RoomAction::admit:
        co_await service->admitWaitingParticipant(id, action.waiting);
        break;
    case RoomAction::reject:
        co_await service->rejectWaitingParticipant(id, action.waiting);
        break;
    case RoomAction::mute:
        // Flips the state in the row captured when the button was built, so the result matches the
        // word the host saw on it. If a refresh has changed the row since, that word still
        // decides.
        co_await service->muteParticipant(id, !action.participant.mutedByHost,
                                          action.participant.id);
        break;
    case RoomAction::remove:
        co_await service->removeParticipant(id, action.participant.id);
        break;
    case RoomAction::lock: {
        const auto &state = core::ProviderScope::root().read(liveMeetingRoomProvider(id));
        // The newest snapshot is read here, unlike for mute. With no snapshot the meeting counts
        // as unlocked and the action asks for the lock.
        const bool locked = state.valueOrNull() && state.valueOrNull()->meeting.locked;
        auto lockMeetingTask = service->lockMeeting(id, !locked);
        co_await lockMeetingTask;
        break;
    }
    case RoomAction::endForEveryone:
        co_await service->endMeetingForEveryone(id);
        break;
    case RoomAction::sendChat: {
        // The text is copied before the wait, so typing on while the message is being sent does
        // not change what is sent.
        const QString text = m_chatInput->toPlainText();
        co_await service->sendChatMessage(id, text);
        break;
    }
    }
}

// ---- building the screen ----

int LiveMeetingRoomPage::windowWidth() const {
    const QWidget *top = window();
    return top ? top->width() : width();
}

void LiveMeetingRoomPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The layout depends on the window's width and not on its height, so a purely vertical resize
    // causes no rebuild. Before the first data there is nothing whose layout could change.
    if (windowWidth() != m_builtWidth && m_hasData)
        setState();
}

void LiveMeetingRoomPage::setState() {
    // Any number of calls before the event loop runs again lead to a single build. A join, for
    // example, changes several flags and calls this more than once.
    if (m_buildPending || m_disposed)
        return;
    m_buildPending = true;
    QPointer<LiveMeetingRoomPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before building, so a change made during the build can schedule the next one and
        // is not lost.
        self->m_buildPending = false;
        if (self->onScreen())
            self->build();
    });
}

void LiveMeetingRoomPage::build() {
    const auto &state = core::ProviderScope::root().read(liveMeetingRoomProvider(m_liveMeetingId));
    const LiveMeetingRoomData *room = state.hasError() ? nullptr : state.valueOrNull();
    // The label belongs to the body about to be replaced. Dropping the pointer first keeps a tick
    // from writing to a deleted label when the new body has none.
    m_elapsedValue = nullptr;
    m_builtWidth = windowWidth();
    if (state.hasError()) {
        m_hasData = false;
        m_scroll = nullptr;
        // Taken back from the old body before that is replaced; as its child the input would be
        // deleted along with it.
        m_chatInput->setParent(this);
        m_chatInput->hide();
        m_shell->setTitle(QStringLiteral("Live meeting room"));
        m_shell->setBody(new BillingErrorState(
            QStringLiteral("Room unavailable"),
            liveMeetingFailureText(
                state.exception(),
                QStringLiteral("We could not open the live meeting room right now."))));
        return;
    }
    if (!room) {
        m_hasData = false;
        m_shell->setTitle(QStringLiteral("Live meeting room"));
        // A loading view already on the screen is kept, so repeated builds while waiting do not
        // make its animation start over.
        if (!qobject_cast<BillingLoadingState *>(m_shell->body()))
            m_shell->setBody(new BillingLoadingState);
        return;
    }
    m_hasData = true;
    _syncLocalModerationState(*room);
    // Runs before buildRoom because the header takes its elapsed figure from the count.
    _applyElapsedClock(*room);
    buildRoom(*room);
}

void LiveMeetingRoomPage::buildRoom(const LiveMeetingRoomData &room) {
    const int width = windowWidth();
    const LiveMeetingRecord &meeting = room.meeting;
    const bool ended = isEnded(meeting);
    // The controls need both the row and the connection. A viewer whose row says joined but who
    // has no connection, for instance after reopening the page, gets the callout instead, through
    // the third case of needsToJoin.
    const bool showsControls = inRoom(room) && m_connected;
    const bool needsToJoin = !room.selfParticipant ||
                             room.selfParticipant->status == LiveMeetingParticipantStatus::left ||
                             (inRoom(room) && !m_connected);
    m_tiles = _liveKitTiles(m_room.get(), m_connected, rowsByUser(room));

    m_shell->setTitle(meeting.title);
    // Each build makes a new scroll area, so the position is taken from the old one and put back
    // below.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // the chat input outlives every rebuild
    m_chatInput->setParent(this);
    m_chatInput->hide();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("roomContent"));
    auto *column = new QVBoxLayout(content);
    const int side = stageMetrics(width, meeting.status == LiveMeetingStatus::live).sideMargin;
    column->setContentsMargins(side, 8, side, 24);
    column->setSpacing(16);
    column->addWidget(buildHeader(room, width));
    column->addWidget(buildStage(room, width));
    if (!platform::videoRoomClient()) {
        auto *notice = plain(kNoMediaNotice, QStringLiteral("roomNoMediaNotice"),
                             QStringLiteral("color:%1;font-weight:600;").arg(colors::amber.name()));
        notice->setWordWrap(true);
        column->addWidget(notice);
    }
    if (meeting.status == LiveMeetingStatus::live && needsToJoin)
        column->addWidget(buildJoinCallout(room));
    if (!ended && showsControls)
        column->addWidget(buildControls(room));
    if (QWidget *host = buildHostButtons(room))
        column->addWidget(host);
    if (room.canModerate && !room.waitingParticipants.isEmpty())
        column->addWidget(buildWaitingRoom(room));
    // After the end both panels show whatever the toggles say, since the controls that would open
    // them are gone. Host actions and the chat input are switched off at the same time.
    if (ended || m_showParticipants)
        column->addWidget(buildParticipantsPanel(room, room.canModerate && !ended));
    if (ended || m_showChat)
        column->addWidget(buildChatPanel(room, ended, !ended && !m_busy));
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("roomScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    m_shell->setBody(scroll);
    m_scroll = scroll;
    if (scrolled > 0) {
        QPointer<QScrollArea> keep(scroll);
        // Deferred, because the new scroll bar has no range until the layout has run, and a value
        // set now would be cut to 0.
        QTimer::singleShot(0, scroll, [keep, scrolled] {
            if (keep)
                keep->verticalScrollBar()->setValue(scrolled);
        });
    }
    // A panel just toggled on is brought into view, below the stage as it is.
    if (!m_reveal.isEmpty()) {
        QPointer<QScrollArea> keep(scroll);
        // The name is taken and cleared in one step, so the panel is brought into view once and
        // later rebuilds do not pull the viewer back to it.
        const QString name = std::exchange(m_reveal, QString());
        QTimer::singleShot(0, scroll, [keep, name] {
            if (!keep)
                return;
            if (QWidget *panel = keep->widget()->findChild<QWidget *>(name))
                keep->ensureWidgetVisible(panel, 0, 0);
        });
    }
}

QWidget *LiveMeetingRoomPage::buildHeader(const LiveMeetingRoomData &room, int width) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new LiveMeetingStatusBadge(room.meeting.status));
    badges->addWidget(new LiveMeetingProviderBadge(room.meeting.provider));
    badges->addStretch(1);
    column->addLayout(badges);
    auto *status = plain(room.statusMessage, QStringLiteral("roomStatusMessage"),
                         QStringLiteral("color:%1;").arg(colors::muted().name()));
    status->setWordWrap(true);
    column->addWidget(status);

    QLabel *elapsedValue = nullptr;
    QWidget *elapsed = infoMetric(
        QStringLiteral("Elapsed"),
        m_elapsed._elapsedLabel(room.meeting, m_connected, platform::clock().now()), &elapsedValue);
    // Kept for the tick. The pointer is valid until the next build, which clears it.
    m_elapsedValue = elapsedValue;
    QWidget *people =
        infoMetric(QStringLiteral("Participants"), QString::number(shownParticipants(room).size()));
    QWidget *waiting = infoMetric(QStringLiteral("Waiting room"),
                                  QString::number(room.waitingParticipants.size()));
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    // In a narrow window the waiting room figure goes to a second row and spans both columns;
    // otherwise the three figures share one row. The loop after it gives the two or three columns
    // equal width.
    if (width < wideHeaderWidth) {
        grid->addWidget(elapsed, 0, 0);
        grid->addWidget(people, 0, 1);
        grid->addWidget(waiting, 1, 0, 1, 2);
    } else {
        grid->addWidget(elapsed, 0, 0);
        grid->addWidget(people, 0, 1);
        grid->addWidget(waiting, 0, 2);
    }
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    auto *card = new PremiumSurface(content, 20, 24);
    card->setObjectName(QStringLiteral("roomHeader"));
    return card;
}

QWidget *LiveMeetingRoomPage::buildStage(const LiveMeetingRoomData &room, int width) {
    // The heights come from the window width and the live state alone, so the stage does not jump
    // when people come or go.
    const LiveMeetingStageMetrics m =
        stageMetrics(width, room.meeting.status == LiveMeetingStatus::live);
    auto *stage = new QWidget;
    stage->setObjectName(QStringLiteral("roomStage"));
    stage->setProperty("stageHeight", m.stageHeight);
    stage->setProperty("thumbnailSize", m.thumbnailSize);
    auto *column = new QVBoxLayout(stage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QList<QWidget *> strip;
    // With media the tiles come sorted and the first takes the spotlight. Without media the stage
    // is made from the participant rows instead.
    if (!m_tiles.isEmpty()) {
        auto *spotlight = new LiveKitParticipantCard(m_tiles.first(), true);
        spotlight->setFixedHeight(m.stageHeight);
        column->addWidget(spotlight);
        for (int i = 1; i < m_tiles.size(); ++i)
            strip << new LiveKitParticipantCard(m_tiles.at(i), false);
    } else {
        // The viewer when still among the participants, else the first of them; each one
        // tile, the featured one in the spotlight only.
        const QList<LiveMeetingParticipant> shown = shownParticipants(room);
        // Stays -1 for an empty list, which leaves the spotlight out and lets the strip loop run
        // over nothing.
        qsizetype featured = shown.isEmpty() ? -1 : 0;
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (room.selfParticipant && shown[i].id == room.selfParticipant->id)
                featured = i;
        if (featured >= 0) {
            auto *tile = new LiveMeetingParticipantTile(shown[featured], true);
            tile->setFixedHeight(m.stageHeight);
            column->addWidget(tile);
        }
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (i != featured)
                strip << new LiveMeetingParticipantTile(shown[i], false);
    }
    if (!strip.isEmpty()) {
        auto *grid = new QWidget;
        auto *cells = new QGridLayout(grid);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(stripGap);
        for (int i = 0; i < strip.size(); ++i) {
            strip.at(i)->setFixedSize(m.thumbnailSize, m.thumbnailSize);
            // Fills two rows column by column: tiles 0 to 4 go to row 0 column 0, row 1 column 0,
            // row 0 column 1, row 1 column 1 and row 0 column 2. The strip thus grows sideways and
            // its height stays fixed.
            cells->addWidget(strip.at(i), i % 2, i / 2);
        }
        // The scroll area does not resize its content, so the grid must have its full size before
        // it is put in.
        grid->adjustSize();
        auto *scroll = sidewaysScroll(grid, QStringLiteral("stageStrip"), true);
        // two rows and the gap, with room for the scroll bar when the strip overflows
        scroll->setFixedHeight(2 * m.thumbnailSize + stripGap +
                               scroll->horizontalScrollBar()->sizeHint().height());
        scroll->setProperty("rowsHeight", 2 * m.thumbnailSize + stripGap);
        column->addWidget(scroll);
    }
    return stage;
}

QWidget *LiveMeetingRoomPage::buildJoinCallout(const LiveMeetingRoomData &room) {
    const LiveMeetingJoinCallout c = _buildJoinCallout(room, m_busy);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(plain(c.title, QStringLiteral("joinCalloutTitle"),
                            QStringLiteral("font-weight:800;font-size:16pt;")));
    auto *text = plain(c.text, QStringLiteral("joinCalloutText"),
                       QStringLiteral("color:%1;").arg(colors::muted().name()));
    text->setWordWrap(true);
    column->addWidget(text);
    QPushButton *button =
        filledButton(c.title, m_busy ? QString() : c.icon, QStringLiteral("joinCalloutButton"));
    button->setProperty("iconName", m_busy ? QStringLiteral("progress") : c.icon);
    // The spinner is placed by hand inside the button and is not in a layout, so the text has to
    // be moved aside: the spinner starts at 10 pixels and the padding of 32 keeps the title clear
    // of it.
    if (m_busy) {
        auto *spinner = new BusySpinner(Qt::white, 16, button);
        spinner->setObjectName(QStringLiteral("joinCalloutButtonSpinner"));
        spinner->move(10, 10);
        button->setStyleSheet(button->styleSheet() +
                              QStringLiteral("QPushButton{padding-left:32px;}"));
    }
    // The button repeats the callout's title, and the rule for enabling it comes with the callout:
    // not waiting, provider ready and not busy.
    button->setEnabled(c.enabled);
    connect(button, &QPushButton::clicked, this, [this] { _handleJoin(); });
    column->addWidget(button, 0, Qt::AlignLeft);
    auto *card = new PremiumSurface(content, 20, 24);
    card->setObjectName(QStringLiteral("joinCallout"));
    return card;
}

QWidget *LiveMeetingRoomPage::buildControls(const LiveMeetingRoomData &room) {
    LiveMeetingLocalMedia local;
    local.microphoneOn = m_localMicrophoneOn;
    local.cameraOn = m_localCameraOn;
    local.handRaised = m_localHandRaised;
    local.busy = m_busy;
    // Follows the room object and not m_connected, because a viewer without a media client is
    // connected and still has nothing to switch.
    local.mediaAvailable = m_room != nullptr;
    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(18);
    for (const LiveMeetingRoomControl &control : _controlsRow(room, local)) {
        // Stays empty for a disabled control, so the button is handed no action at all. The key
        // and the enabled state are also set as properties on it.
        std::function<void()> tap;
        if (control.enabled) {
            if (control.key == QLatin1String("microphone"))
                tap = [this] {
                    _runAction({RoomAction::microphone});
                };
            else if (control.key == QLatin1String("camera"))
                tap = [this] {
                    _runAction({RoomAction::camera});
                };
            else if (control.key == QLatin1String("hand"))
                tap = [this] {
                    _runAction({RoomAction::hand});
                };
            else if (control.key == QLatin1String("participants"))
                tap = [this] {
                    m_showParticipants = !m_showParticipants;
                    // Remembers which panel was just opened for the build that follows. Closing a
                    // panel clears the request, so nothing is scrolled.
                    m_reveal = m_showParticipants ? QStringLiteral("participantsPanel") : QString();
                    setState();
                };
            else if (control.key == QLatin1String("chat"))
                tap = [this] {
                    m_showChat = !m_showChat;
                    m_reveal = m_showChat ? QStringLiteral("chatPanel") : QString();
                    setState();
                };
            else
                tap = [this] {
                    _runAction({RoomAction::leave});
                };
        }
        auto *button =
            new LiveMeetingControlButton(control.icon, control.label, tap, control.destructive);
        button->setProperty("control", control.key);
        button->setProperty("controlEnabled", control.enabled);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    row->adjustSize();
    // The buttons keep their full size and scroll sideways in a narrow window. The height includes
    // the scroll bar, which would otherwise cover the lower edge of the buttons.
    auto *scroll = sidewaysScroll(row, QStringLiteral("roomControls"), false);
    scroll->setFixedHeight(row->sizeHint().height() +
                           scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

QWidget *LiveMeetingRoomPage::buildHostButtons(const LiveMeetingRoomData &room) {
    // A null result means there is nothing to add; the caller tests for it. That covers viewers
    // who do not moderate as well as meetings that have ended or were cancelled.
    if (!room.canModerate)
        return nullptr;
    const LiveMeetingStatus status = room.meeting.status;
    auto *row = new QWidget;
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    if (status == LiveMeetingStatus::scheduled || status == LiveMeetingStatus::waiting) {
        QPushButton *start =
            filledButton(QStringLiteral("Start meeting"), QStringLiteral("play_arrow"),
                         QStringLiteral("startMeetingButton"));
        start->setEnabled(!m_busy);
        connect(start, &QPushButton::clicked, this, [this] { _startMeetingAndJoin(); });
        buttons->addWidget(start);
    } else if (status == LiveMeetingStatus::live) {
        const bool locked = room.meeting.locked;
        // Label and icon name what the click will do, not the present state: a locked meeting
        // shows "Unlock meeting".
        QPushButton *lock =
            tonalButton(locked ? QStringLiteral("Unlock meeting") : QStringLiteral("Lock meeting"),
                        locked ? QStringLiteral("lock_open") : QStringLiteral("lock"),
                        QStringLiteral("lockMeetingButton"));
        lock->setEnabled(!m_busy);
        connect(lock, &QPushButton::clicked, this, [this] { _runAction({RoomAction::lock}); });
        buttons->addWidget(lock);
        // Only the host ends the meeting (the service refuses a co-host): a co-host is not
        // offered it.
        if (room.context.userId == room.meeting.hostId) {
            QPushButton *end =
                outlinedButton(QStringLiteral("End for everyone"), QStringLiteral("call_end"),
                               QStringLiteral("endForEveryoneButton"), colors::red);
            end->setEnabled(!m_busy);
            connect(end, &QPushButton::clicked, this,
                    [this] { _runAction({RoomAction::endForEveryone}); });
            buttons->addWidget(end);
        }
    } else {
        // The row has no parent yet, so nobody else would delete it.
        delete row;
        return nullptr;
    }
    buttons->addStretch(1);
    return row;
}

QWidget *LiveMeetingRoomPage::buildWaitingRoom(const LiveMeetingRoomData &room) {
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("waitingRoomSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The text of the media connection is the more current one; before there is a connection it is
    // empty and the snapshot's message takes its place.
    const QString connection =
        m_connectionStatus.isEmpty() ? room.statusMessage : m_connectionStatus;
    const QString subtitle =
        QStringList{statusBadgeText(room.meeting.status),
                    core::countOf(shownParticipants(room).size(), QStringLiteral("participant"),
                                  QStringLiteral("participants")),
                    connection}
            .join(QStringLiteral(" • "));
    auto *header = new LiveMeetingSectionHeader(QStringLiteral("Waiting room"), subtitle);
    header->setProperty("subtitle", subtitle);
    header->setObjectName(QStringLiteral("waitingRoomHeader"));
    column->addWidget(header);
    for (const LiveMeetingWaitingParticipant &w : room.waitingParticipants) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *avatar = new QLabel;
        avatar->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("person"), 28, colors::violet));
        row->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->addWidget(plain(w.displayName, QStringLiteral("waitingName"),
                               QStringLiteral("font-weight:700;")));
        texts->addWidget(plain(w.email + QStringLiteral(" • ") +
                                   (w.requestedMode == LiveMeetingParticipationMode::watchOnly
                                        ? QStringLiteral("Watch only")
                                        : QStringLiteral("Interactive")),
                               QStringLiteral("waitingLine"),
                               QStringLiteral("color:%1;").arg(colors::muted().name())));
        row->addLayout(texts, 1);
        QPushButton *reject =
            outlinedButton(QStringLiteral("Reject"), QString(), QStringLiteral("rejectButton"));
        QPushButton *admit =
            filledButton(QStringLiteral("Admit"), QString(), QStringLiteral("admitButton"));
        reject->setEnabled(!m_busy);
        admit->setEnabled(!m_busy);
        // The request is captured by value. The snapshot passed to this function may have been
        // replaced by the time someone clicks, and a reference into it would dangle.
        connect(reject, &QPushButton::clicked, this, [this, w] {
            _runAction({RoomAction::reject, w});
        });
        connect(admit, &QPushButton::clicked, this, [this, w] {
            _runAction({RoomAction::admit, w});
        });
        row->addWidget(reject);
        row->addWidget(admit);
        auto *card = new PremiumSurface(content, 14, 18);
        card->setObjectName(QStringLiteral("waitingRequest"));
        card->setProperty("userId", w.userId);
        column->addWidget(card);
    }
    return section;
}

QWidget *LiveMeetingRoomPage::buildParticipantsPanel(const LiveMeetingRoomData &room,
                                                     bool actions) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new LiveMeetingSectionHeader(
        QStringLiteral("Participants"),
        QStringLiteral(
            "Hosts and co-hosts can review speakers, viewers, and moderation states here.")));
    // The same filter feeds the header's figure, so the number there and the lines here agree.
    for (const LiveMeetingParticipant &p : shownParticipants(room)) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("participantLine"));
        line->setProperty("userId", p.userId);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(avatarCircle(p.displayName, 18));
        auto *texts = new QVBoxLayout;
        texts->addWidget(plain(p.displayName, QStringLiteral("participantName"),
                               QStringLiteral("font-weight:700;")));
        texts->addWidget(plain(participantRoleLabel(p.role) + QStringLiteral(" • ") +
                                   connectionStateLabel(p.connectionState),
                               QStringLiteral("participantStatus"),
                               QStringLiteral("color:%1;").arg(colors::muted().name())));
        row->addLayout(texts, 1);
        if (actions) {
            QPushButton *mute =
                outlinedButton(p.mutedByHost ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
                               QString(), QStringLiteral("participantMuteButton"));
            QPushButton *remove =
                tonalButton(QStringLiteral("Remove"), QString(),
                            QStringLiteral("participantRemoveButton"), colors::red);
            connect(mute, &QPushButton::clicked, this, [this, p] {
                // The empty braces fill the waiting-room member of the action, which mute and
                // remove do not use. The participant is a copy, for the same reason as in the
                // waiting room.
                _runAction({RoomAction::mute, {}, p});
            });
            connect(remove, &QPushButton::clicked, this, [this, p] {
                _runAction({RoomAction::remove, {}, p});
            });
            row->addWidget(mute);
            row->addWidget(remove);
        }
        column->addWidget(line);
    }
    auto *card = new PremiumSurface(content, 20, 24);
    card->setObjectName(QStringLiteral("participantsPanel"));
    return card;
}

QWidget *LiveMeetingRoomPage::buildChatPanel(const LiveMeetingRoomData &room, bool readOnly,
                                             bool canSend) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new LiveMeetingSectionHeader(
        QStringLiteral("Live chat"),
        QStringLiteral("Keep meeting chat scoped to this room without mixing it into general "
                       "association conversations.")));
    // the newest twenty, oldest of them first
    const QList<LiveMeetingChatMessage> recent = room.chatMessages.mid(0, 20);
    // Tested on the cut list, so an empty chat shows a sentence instead of a blank panel.
    if (recent.isEmpty())
        column->addWidget(plain(QStringLiteral("No chat messages yet."),
                                QStringLiteral("chatEmpty"),
                                QStringLiteral("color:%1;").arg(colors::muted().name())));
    // The list comes newest first, so walking it backwards puts the latest message at the bottom,
    // next to the input. Of 25 messages, indexes 19 down to 0 are drawn and the five oldest are
    // left out.
    for (auto it = recent.crbegin(); it != recent.crend(); ++it) {
        auto *message = new QWidget;
        message->setObjectName(QStringLiteral("chatMessage"));
        message->setProperty("messageText", it->message);
        auto *lines = new QVBoxLayout(message);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(plain(it->senderName, QStringLiteral("chatSender"),
                               QStringLiteral("font-weight:700;font-size:9pt;")));
        auto *text = plain(it->message, QStringLiteral("chatText"));
        text->setWordWrap(true);
        lines->addWidget(text);
        column->addWidget(message);
    }
    if (!readOnly) {
        column->addWidget(plain(QStringLiteral("Message"), QStringLiteral("chatInputLabel"),
                                QStringLiteral("font-size:9pt;font-weight:600;")));
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // Adding the shared input to this layout moves it from the page into the panel together
        // with any draft. It was hidden at the start of the build and has to be shown again.
        row->addWidget(m_chatInput, 1);
        m_chatInput->show();
        QPushButton *send = filledButton(QStringLiteral("Send"), QStringLiteral("send"),
                                         QStringLiteral("chatSendButton"));
        send->setEnabled(canSend);
        connect(send, &QPushButton::clicked, this,
                [this] { _runAction({RoomAction::sendChat}, true); });
        row->addWidget(send, 0, Qt::AlignBottom);
        column->addLayout(row);
    }
    auto *card = new PremiumSurface(content, 20, 24);
    card->setObjectName(QStringLiteral("chatPanel"));
    return card;
}

} // namespace kelmar::live_meetings
