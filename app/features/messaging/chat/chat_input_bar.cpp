/*
 * Turns typing and presses of the round button into the signals the chat page acts on. One flag,
 * m_hasText, kept by onTextChanged(), decides whether the button sends or records, and refresh()
 * derives the button's look and the banner from it and from m_recording. A recording is only asked
 * for here: the bar shows one when setRecording() says so, not because the button is held down.
 */
#include "features/messaging/chat/chat_input_bar.h"

#include "core/platform/clock.h"
#include "core/theme/material_icons.h"
#include "features/messaging/chat/chat_style.h"
#include "features/messaging/chat/message_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::messaging {

using core::MaterialIcons;
namespace style = chat_style;

ChatInputBar::ChatInputBar(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatInputBar"));
    // A QWidget subclass paints no style sheet background without this attribute. The selector by
    // object name keeps the rule off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatInputBar { background: %1; border-top: 1px solid %2; }")
                      .arg(style::css(style::barBackground()), style::css(style::divider())));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("chatRecordingBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    QColor tint = style::danger;
    // An alpha of 0.08 is 20 of 255, so css() gives "#14ef4444", alpha first, which is the order
    // Qt style sheets read.
    tint.setAlphaF(0.08);
    m_banner->setStyleSheet(QStringLiteral("#chatRecordingBanner { background: %1; border-radius: "
                                           "12px; }")
                                .arg(style::css(tint)));
    auto *banner = new QHBoxLayout(m_banner);
    auto *mic = new QLabel(m_banner);
    mic->setPixmap(MaterialIcons::pixmap(QStringLiteral("mic"), 18, style::danger));
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setObjectName(QStringLiteral("chatRecordingLabel"));
    m_bannerText->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(style::css(style::danger)));
    auto *hint = new QLabel(QStringLiteral("Release to send"), m_banner);
    hint->setStyleSheet(QStringLiteral("font-size: 12px;"));
    banner->addWidget(mic);
    banner->addSpacing(8);
    banner->addWidget(m_bannerText);
    banner->addStretch();
    banner->addWidget(hint);
    column->addWidget(m_banner);

    auto *row = new QHBoxLayout;
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("chatFieldBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#chatFieldBox { background: %1; border-radius: 24px; }")
                           .arg(style::dark() ? "#0A0C10" : "#F5F5F5"));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 4, 8, 4);
    m_field = new QLineEdit(box);
    m_field->setObjectName(QStringLiteral("chatInputField"));
    m_field->setPlaceholderText(QStringLiteral("Message"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("background: transparent; font-size: 15px;"));
    m_attach = new QToolButton(box);
    m_attach->setObjectName(QStringLiteral("chatAttachButton"));
    m_attach->setIcon(MaterialIcons::icon(QStringLiteral("attach_file"), style::accent));
    m_attach->setIconSize(QSize(22, 22));
    m_attach->setAutoRaise(true);
    m_attach->setCursor(Qt::PointingHandCursor);
    boxRow->addWidget(m_field, 1);
    boxRow->addWidget(m_attach);
    row->addWidget(box, 1);
    row->addSpacing(8);
    m_action = new QToolButton(this);
    m_action->setObjectName(QStringLiteral("chatActionButton"));
    m_action->setFixedSize(40, 40);
    m_action->setIconSize(QSize(20, 20));
    m_action->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_action);
    column->addLayout(row);

    connect(m_field, &QLineEdit::textChanged, this, &ChatInputBar::onTextChanged);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_hasText)
            sendMessage();
    });
    connect(m_attach, &QToolButton::clicked, this, &ChatInputBar::attachRequested);
    // Qt emits clicked after released, so the end of a long press arrives here too. With the field
    // empty it has to do nothing.
    connect(m_action, &QToolButton::clicked, this, [this] {
        if (m_hasText)
            sendMessage();
    });
    connect(m_action, &QToolButton::pressed, this, &ChatInputBar::onPressed);
    connect(m_action, &QToolButton::released, this, &ChatInputBar::onReleased);
    refresh();
}

// The bar counts no seconds itself, so the caller repeats this call to move the counter on. The
// text is also set when a recording ends, but refresh() hides the banner then.
void ChatInputBar::setRecording(bool recording, int seconds) {
    m_recording = recording;
    m_bannerText->setText(QStringLiteral("Recording ") + formatDuration(seconds));
    refresh();
}

QString ChatInputBar::actionKind() const {
    return m_hasText ? QStringLiteral("send") : QStringLiteral("mic");
}

// Listeners hear of every change, while the button is redrawn only when text appears or
// disappears: going from "h" to "hi" emits typingChanged(true) without a refresh().
void ChatInputBar::onTextChanged(const QString &text) {
    const bool had = m_hasText;
    m_hasText = !text.isEmpty();
    emit typingChanged(m_hasText);
    if (had != m_hasText)
        refresh();
}

// "  hi " goes out as "hi". Blanks alone set m_hasText and show the send button, but here they
// send nothing and stay in the field.
void ChatInputBar::sendMessage() {
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return;
    emit sendRequested(text);
    m_field->clear();
    m_hasText = false;
    emit typingChanged(false);
    refresh();
}

void ChatInputBar::onPressed() {
    if (m_hasText)
        return;
    // This plain QObject is the context of the delayed call, so deleting it on release withdraws
    // the call. The old one goes first, which leaves one pending press at most.
    delete m_pressTimer;
    m_pressTimer = new QObject(this);
    platform::clock().singleShot(longPressDelay, m_pressTimer, [this] {
        // Deleted later, not at once, because it is still the context of the call now running.
        m_pressTimer->deleteLater();
        m_pressTimer = nullptr;
        if (m_hasText || !m_action->isDown())
            return;
        // Set together with the start signal, so that onReleased() asks for a stop only after a
        // start went out.
        m_longPress = true;
        emit startRecordingRequested();
    });
}

// Let go after 300 ms, a press has started nothing and emits nothing. Let go after 800 ms, it has
// emitted the start at 500 and emits the stop now, if the field is still empty.
void ChatInputBar::onReleased() {
    delete m_pressTimer;
    m_pressTimer = nullptr;
    if (!m_longPress)
        return;
    m_longPress = false;
    if (!m_hasText)
        emit stopRecordingRequested();
}

void ChatInputBar::refresh() {
    m_banner->setVisible(m_recording);
    QString circle = QStringLiteral("transparent");
    QColor icon = style::accent;
    QString name = QStringLiteral("mic");
    // Text wins over a running recording: the button then shows "send" while the banner stays
    // visible.
    if (m_hasText) {
        circle = style::css(style::accent);
        icon = Qt::white;
        name = QStringLiteral("send");
    } else if (m_recording) {
        circle = style::css(style::danger);
        icon = Qt::white;
    }
    m_action->setIcon(MaterialIcons::icon(name, icon));
    m_action->setProperty("iconName", name);
    // A radius of 20 is half the fixed size of 40, which makes the button a circle.
    m_action->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }")
            .arg(circle));
}

} // namespace kelmar::messaging
