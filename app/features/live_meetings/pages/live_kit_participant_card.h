// One video tile of the live room's stage: the participant's decoded frames drawn to cover the
// card (mirrored for this machine's own camera), or a dark gradient with a crossed-out camera
// without video; the "Hand" pill while the participant row's hand is up; and a bar along the
// bottom with the name, the speaking wave and the microphone and camera states.
#pragma once

#include "features/live_meetings/pages/live_meeting_room_page.h"

#include <QMetaObject>
#include <QWidget>

namespace kelmar::live_meetings {

// Object names: "LiveKitParticipantCard" itself ("identity" and "spotlight" properties),
// "cardHandPill", "cardName", "cardSpeaking", "cardMic", "cardCamera".
class LiveKitParticipantCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 22;

    LiveKitParticipantCard(const LiveKitTileData &tile, bool spotlight, QWidget *parent = nullptr);
    ~LiveKitParticipantCard() override;
    const LiveKitTileData &tile() const { return m_tile; }
    bool spotlight() const { return m_spotlight; }
    // Whether the card draws its track's frames mirrored.
    bool mirrored() const { return m_tile.local && m_tile.videoTrack != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeOverlays();

    LiveKitTileData m_tile;
    bool m_spotlight;
    QWidget *m_hand = nullptr;
    QWidget *m_bar = nullptr;
    QMetaObject::Connection m_frames;
};

} // namespace kelmar::live_meetings
