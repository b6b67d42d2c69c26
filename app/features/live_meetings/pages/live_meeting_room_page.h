// The screen of one live meeting: its header and figures, the video stage (the video room's
// participants merged with the meeting's participant rows), the call-out to join, the controls,
// the host's buttons, the waiting room and the participants and chat panels. It joins and leaves
// through the room service, connects media through the installed video room client (without
// one it stays in the room without video and says so), reacts once to a host's mute or removal,
// and reloads the room snapshot on every change of the room's tables and every 20 seconds.
#pragma once

#include "core/navigation/app_navigator.h"
#include "core/platform/video_room_client.h"
#include "core/providers/subscription.h"
#include "features/live_meetings/models/live_meeting_records.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
namespace core {
class RealtimeChannel;
}
} // namespace kelmar

namespace kelmar::live_meetings {

class LiveMeetingRoomService;

// One video tile of the stage.
struct LiveKitTileData {
    QString identity;
    QString displayName; // "You" locally and "Participant" remotely when the room gives none
    bool local = false;
    bool speaking = false;
    bool microphoneOn = false;
    bool cameraOn = false;
    bool handRaised = false; // from the participant row, whatever the room says
    std::shared_ptr<platform::VideoTrack> videoTrack;
};

// The stage's sizes at a window width.
struct LiveMeetingStageMetrics {
    int sideMargin = 20;
    int stageHeight = 0;
    int thumbnailSize = 0;
};

// One button of the controls row as the room's state makes it.
struct LiveMeetingRoomControl {
    QString key; // "microphone", "camera", "hand", "participants", "chat", "leave"
    QString icon;
    QString label;
    bool enabled = false;
    bool destructive = false;
};

// The call-out that offers to join a live meeting.
struct LiveMeetingJoinCallout {
    QString title; // also the button's label
    QString text;
    QString icon;
    bool enabled = false;
};

// The page's local view of the room that the controls depend on.
struct LiveMeetingLocalMedia {
    bool microphoneOn = false;
    bool cameraOn = false;
    bool handRaised = false;
    bool busy = false;
    bool mediaAvailable = true; // a video room is attached
};

// The local elapsed count: a start instant, a running flag and whole seconds. With a stored
// start the count follows it on every build; a stored start well ahead of this machine's clock
// is not trusted while the count runs, so the count then advances by the tick alone.
struct LiveMeetingElapsedCount {
    std::optional<QDateTime> startedAt; // local time
    bool running = false;
    qint64 seconds = 0;

    std::optional<QDateTime> _safeSharedStartedAt(const std::optional<QDateTime> &sharedStart,
                                                  const QDateTime &now) const;
    void _startLocalElapsedTimer(const std::optional<QDateTime> &sharedStart, const QDateTime &now);
    void _stopLocalElapsedTimer();
    // "Elapsed" of the header: the stored times once both exist, else the count while it runs,
    // the meeting is live or the page is connected, else the time since the stored start.
    QString _elapsedLabel(const LiveMeetingRecord &meeting, bool connected,
                          const QDateTime &now) const;
};

// "7m 5s" under an hour, "1h 4m" from an hour; negative counts as zero.
QString liveMeetingDurationLabel(qint64 seconds);

// Object names: "roomHeader" with "infoMetric" figures ("metricLabel" property, value in
// "infoMetricValue"), "roomStage" holding "LiveKitParticipantCard"s or
// "LiveMeetingParticipantTile"s and the "stageStrip", "roomNoMediaNotice", "joinCallout" with
// "joinCalloutTitle", "joinCalloutText" and "joinCalloutButton", "roomControls" holding
// "LiveMeetingControlButton"s ("control" property), "startMeetingButton", "lockMeetingButton",
// "endForEveryoneButton", "waitingRoomSection" with "waitingRequest" cards and their
// "admitButton"/"rejectButton", "participantsPanel" with "participantLine"s and their
// "participantMuteButton"/"participantRemoveButton", "chatPanel" with "chatMessage"s,
// "chatEmpty", "chatInput" and "chatSendButton".
class LiveMeetingRoomPage final : public QWidget, public core::BackRequestHandler {
    Q_OBJECT
public:
    // The waits and periods of the page; tests shorten them.
    static std::chrono::milliseconds &refreshInterval();    // reload of the room snapshot
    static std::chrono::milliseconds &tickInterval();       // the elapsed clock
    static std::chrono::milliseconds &connectSettleDelay(); // before reading the media state
    static std::chrono::milliseconds &toggleSettleDelay();  // after a camera or microphone change

    static constexpr int wideHeaderWidth = 700;
    static constexpr int mediumStageWidth = 760;
    static constexpr int wideStageWidth = 1180;
    static constexpr int stripGap = 12;

    explicit LiveMeetingRoomPage(QString liveMeetingId, QWidget *parent = nullptr);
    ~LiveMeetingRoomPage() override;

    // Closed pages whose leave of the room still runs (it outlives the page).
    static int closedPagesStillLeaving();

    // Every pop that asks first leaves the room, then lets the page go.
    bool mayPop() override;

    QString liveMeetingId() const { return m_liveMeetingId; }
    bool isBusy() const { return m_busy; }
    bool isConnected() const { return m_connected; }
    bool isLeaving() const { return m_leaving; }
    QString connectionStatus() const { return m_connectionStatus; }
    bool localMicrophoneOn() const { return m_localMicrophoneOn; }
    const LiveMeetingElapsedCount &elapsedCount() const { return m_elapsed; }
    // The tiles the stage shows now, in order.
    QList<LiveKitTileData> shownTiles() const { return m_tiles; }

    // The room's rules, public for tests.
    static LiveMeetingStageMetrics stageMetrics(int windowWidth, bool live);
    static QString _userIdFromLiveKitIdentity(const QString &identity);
    static QString _normalizedLiveKitIdentityKey(const QString &identity);
    static QString _tileMergeKey(const LiveKitTileData &tile);
    static const LiveKitTileData &_preferLiveKitTile(const LiveKitTileData &held,
                                                     const LiveKitTileData &next);
    static void sortTiles(QList<LiveKitTileData> &tiles);
    static std::shared_ptr<platform::VideoTrack>
    _firstVideoTrack(const QList<platform::TrackPublication> &publications);
    static QList<LiveKitTileData>
    _liveKitTiles(const platform::VideoRoom *room, bool connected,
                  const QHash<QString, LiveMeetingParticipant> &rowsByUser);
    static QList<LiveMeetingRoomControl> _controlsRow(const LiveMeetingRoomData &room,
                                                      const LiveMeetingLocalMedia &local);
    static LiveMeetingJoinCallout _buildJoinCallout(const LiveMeetingRoomData &room, bool busy);
    // The first audio input that is not a loopback of the output; none without one, without a
    // client or when the devices cannot be listed.
    static QCoro::Task<std::optional<QString>>
    _preferredMicrophoneDeviceId(platform::VideoRoomClient *client);
    static platform::VideoRoomOptions roomOptions(const platform::AudioCaptureOptions &audio);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A room action of the controls, the host's buttons, the panels and the waiting room.
    struct RoomAction {
        enum Kind {
            camera,
            microphone,
            hand,
            leave,
            admit,
            reject,
            mute,
            remove,
            lock,
            endForEveryone,
            sendChat
        } kind;
        LiveMeetingWaitingParticipant waiting{};
        LiveMeetingParticipant participant{};
    };

    void didChangeAppLifecycleState(Qt::ApplicationState state);
    void _subscribeRealtime();
    QCoro::Task<> _handleJoin();
    QCoro::Task<> _startMeetingAndJoin();
    // Joins the room, starting the meeting first with `startFirst` (the host's "Start meeting").
    QCoro::Task<> _joinRoom(bool startFirst);
    QCoro::Task<> _connectToLiveKit(LiveMeetingProviderSession session);
    QCoro::Task<> _ensureMediaPermissions(bool mediaWanted);
    QCoro::Task<platform::AudioCaptureOptions> _audioCaptureOptions();
    QCoro::Task<> _toggleLocalCamera(bool enabled);
    QCoro::Task<> _toggleLocalMicrophone(bool enabled);
    // Turns the viewer's camera or microphone on or off, then reads back what the room holds once
    // it has settled.
    QCoro::Task<> _toggleLocalTrack(platform::TrackSource source, bool enabled);
    void _refreshLocalMediaState();
    void _syncLocalModerationState(const LiveMeetingRoomData &room);
    QCoro::Task<> _carryOutHostMute();
    QCoro::Task<> _handleRemoval();
    void _applyElapsedClock(const LiveMeetingRoomData &room);
    void _handleBackPressed();
    QCoro::Task<> backThenPop();
    QCoro::Task<> _leaveRoomForNavigation();
    QCoro::Task<> _leaveRoomSilently(bool refreshProviders = true, bool resetLocalState = true,
                                     std::shared_ptr<LiveMeetingRoomService> roomService = {});
    QCoro::Task<> _disposeLiveKit();
    QCoro::Task<> _runAction(RoomAction action, bool clearChatOnSuccess = false);
    QCoro::Task<> _performAction(RoomAction action);
    void _showMessage(const QString &text, const QColor &color);
    std::shared_ptr<LiveMeetingRoomService> _roomService() const;
    void _markStale(bool hubToo = true);

    // Asks the may-pop check, then pops; a direct pop skips the check.
    void requestPop();
    void popDirectly();
    QCoro::Task<> popAfterLeave();

    // A rebuild on the next turn of the event loop; several requests make one.
    void setState();
    void build();
    void buildRoom(const LiveMeetingRoomData &room);
    void updateElapsedFigure();
    QWidget *buildHeader(const LiveMeetingRoomData &room, int width);
    QWidget *buildStage(const LiveMeetingRoomData &room, int width);
    QWidget *buildJoinCallout(const LiveMeetingRoomData &room);
    QWidget *buildControls(const LiveMeetingRoomData &room);
    QWidget *buildHostButtons(const LiveMeetingRoomData &room);
    QWidget *buildWaitingRoom(const LiveMeetingRoomData &room);
    QWidget *buildParticipantsPanel(const LiveMeetingRoomData &room, bool actions);
    QWidget *buildChatPanel(const LiveMeetingRoomData &room, bool readOnly, bool canSend);
    bool onScreen() const { return !m_disposed; }
    int windowWidth() const;

    QString m_liveMeetingId;
    MeetingsShell *m_shell;
    QPointer<QScrollArea> m_scroll;
    QPointer<QLabel> m_elapsedValue;
    QPlainTextEdit *m_chatInput;
    QList<core::RealtimeChannel *> m_channels;
    core::Subscription m_watch;

    bool m_busy = false;
    bool m_localMicrophoneOn = false;
    bool m_localCameraOn = false;
    bool m_localHandRaised = false;
    bool m_showParticipants = false;
    bool m_showChat = false;
    QString m_reveal; // the panel the next build brings into view
    bool m_connected = false;
    bool m_hostMuteInProgress = false;
    bool m_removalHandled = false;
    bool m_leaving = false;
    bool m_disposed = false;
    bool m_hasData = false;
    QString m_connectionStatus;
    std::unique_ptr<platform::VideoRoom> m_room;
    std::unique_ptr<QObject> m_roomListener;
    // Bumped by every teardown, so that a connection finishing after one is not kept.
    quint64 m_connectGeneration = 0;
    LiveMeetingElapsedCount m_elapsed;
    QList<LiveKitTileData> m_tiles;

    bool m_buildPending = false;
    bool m_popPending = false;
    bool m_popReleased = false;
    int m_builtWidth = -1;
};

} // namespace kelmar::live_meetings
