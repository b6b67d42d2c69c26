// One chat message in the list: a rounded bubble on its sender's side with the content for its
// kind, the time it was sent and, on own messages, the delivery mark. A picture opens in a
// zoomable preview that can save it, a file opens in the system's application, and a voice
// note plays and pauses in place with the bubble's own player (made on the first play and
// released with the bubble). An own text that could not be sent offers to send it again.
#pragma once

#include "core/platform/audio.h"
#include "features/messaging/chat/message_model.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace kelmar::messaging {

class MessageBubble final : public QWidget {
    Q_OBJECT
public:
    MessageBubble(MessageModel message, bool isOwn, QWidget *parent = nullptr);
    ~MessageBubble() override;

    const MessageModel &message() const { return m_message; }
    // Replaces the message; a change of kind or media resets the playback state.
    void setMessage(MessageModel message);

    // Playback state, for the page and tests.
    bool isPlaying() const { return m_playing; }
    bool isStarting() const { return m_starting; }
    bool isCompleted() const { return m_completed; }
    platform::AudioPlayer *player() const { return m_player.get(); }
    QString voiceTimeText() const;

    QCoro::Task<> toggleVoicePlayback();
    QCoro::Task<> saveFileToDevice();
    QCoro::Task<> openFile();
    void openImagePreview();

    // Bubbles are at most half of a window wider than 600, else 70 % of it.
    void setAvailableWidth(int windowWidth);

signals:
    // "Send again" on an own text that could not be sent.
    void retryRequested(const QString &messageId);

private:
    void build();
    void refreshVoice();
    void refreshFooter();
    QCoro::Task<bool> ensureVoiceSourceReady();
    void connectPlayer();
    void snack(const QString &text);
    QCoro::Task<> loadImage();

    MessageModel m_message;
    bool m_isOwn;
    QWidget *m_bubble = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_image = nullptr;
    QToolButton *m_voiceButton = nullptr;
    QLabel *m_voiceTime = nullptr;
    QPixmap m_loadedImage;
    int m_availableWidth = 0;

    std::unique_ptr<platform::AudioPlayer> m_player;
    bool m_playing = false;
    bool m_starting = false;
    bool m_completed = false;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    QString m_preparedName;
    bool m_prepared = false;
};

} // namespace kelmar::messaging
