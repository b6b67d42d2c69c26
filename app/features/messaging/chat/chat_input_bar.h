// The composing area of the chat: a one-line field with an attach button, and a round button
// that sends the typed text or, while the field is empty, records a voice note for as long as
// it is held down. It reports after every change of the text whether the field holds any.
#pragma once

#include <QWidget>

#include <chrono>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kelmar::messaging {

class ChatInputBar final : public QWidget {
    Q_OBJECT
public:
    // How long the button is held before a press counts as the start of a recording.
    static constexpr std::chrono::milliseconds longPressDelay{500};

    explicit ChatInputBar(QWidget *parent = nullptr);

    // What the page counts: shown in the banner while a recording runs.
    void setRecording(bool recording, int seconds);
    bool hasText() const { return m_hasText; }
    QLineEdit *field() const { return m_field; }
    // "send" or "mic": what the round button does now.
    QString actionKind() const;

signals:
    void sendRequested(const QString &text);
    void attachRequested();
    void startRecordingRequested();
    void stopRecordingRequested();
    void typingChanged(bool isTyping);

private:
    void onTextChanged(const QString &text);
    void sendMessage();
    void onPressed();
    void onReleased();
    void refresh();

    QLineEdit *m_field;
    QToolButton *m_attach;
    QToolButton *m_action;
    QWidget *m_banner;
    QLabel *m_bannerText;
    bool m_hasText = false;
    bool m_recording = false;
    bool m_longPress = false;
    QObject *m_pressTimer = nullptr;
};

} // namespace kelmar::messaging
