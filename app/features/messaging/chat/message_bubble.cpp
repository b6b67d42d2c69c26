/*
 * Shows one message as a small widget tree chosen by its type, and carries out what can be done
 * with its media: preview, save, open and play. build() creates the widgets, while refreshFooter()
 * and refreshVoice() write the changing state into them. The media actions are coroutines that
 * first get a signed address. The message list may destroy the bubble while they wait, so they
 * hold a QPointer to it across the waits. Playback state is shared between toggleVoicePlayback()
 * and the player's signals, which both end in refreshVoice().
 */
#include "features/messaging/chat/message_bubble.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/url_launcher.h"
#include "core/services/service_support.h"
#include "core/theme/app_palette.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "core/widgets/zoomable_image_view.h"
#include "features/messaging/chat/chat_media.h"
#include "features/messaging/chat/chat_style.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::messaging {

using core::MaterialIcons;
using service_support::printFailure;
namespace style = chat_style;

namespace {

// The bubble's ground: the user's own messages in green, the others' in grey, each in its theme.
QColor bubbleFill(bool own) {
    // The ink of the retry button and of the voice button is computed against this colour, so a
    // change here shifts those as well.
    return QColor(own ? (style::dark() ? "#1A1F26" : "#D8F6D0")
                      : (style::dark() ? "#121417" : "#F5F5F5"));
}

} // namespace

MessageBubble::MessageBubble(MessageModel message, bool isOwn, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_isOwn(isOwn) {
    setObjectName(QStringLiteral("messageBubble"));
    build();
}

MessageBubble::~MessageBubble() = default;

void MessageBubble::setMessage(MessageModel message) {
    // Compared before the old message is overwritten. If type and media stay the same, as when
    // "sending" becomes "sent", only the footer is refreshed and playback goes on undisturbed.
    const bool reset = message.type != m_message.type || message.mediaUrl != m_message.mediaUrl;
    m_message = std::move(message);
    if (reset) {
        m_playing = m_starting = m_completed = false;
        m_positionMs = m_durationMs = 0;
        // Forgets the prepared source, so that the next playback asks for the address of the new
        // object.
        m_preparedName.clear();
        m_prepared = false;
        // A new kind needs other content: rebuilt from scratch.
        qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        // A widget takes no second layout, so the old one has to go before build() installs its
        // own. Only direct children are deleted above, because each takes its own descendants with
        // it.
        delete layout();
        build();
        // The width limit sat on the old m_bubble, which build() has just replaced.
        if (m_availableWidth > 0)
            setAvailableWidth(m_availableWidth);
        return;
    }
    refreshFooter();
}

void MessageBubble::build() {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    m_bubble = new QWidget(this);
    m_bubble->setObjectName(QStringLiteral("bubbleBody"));
    m_bubble->setAttribute(Qt::WA_StyledBackground);
    const QString fill = bubbleFill(m_isOwn).name();
    // The narrow corner of 4 is at the bottom on the sender's side: right for the user's own
    // messages, left for the others'.
    m_bubble->setStyleSheet(
        QStringLiteral("#bubbleBody { background: %1; border-top-left-radius: 16px; "
                       "border-top-right-radius: 16px; border-bottom-left-radius: %2px; "
                       "border-bottom-right-radius: %3px; }")
            .arg(fill)
            .arg(m_isOwn ? 16 : 4)
            .arg(m_isOwn ? 4 : 16));
    // The stretch takes up the free width: in front it pushes the bubble to the right, behind it
    // keeps the bubble on the left.
    if (m_isOwn)
        row->addStretch();
    row->addWidget(m_bubble, 0, Qt::AlignBottom);
    if (!m_isOwn)
        row->addStretch();

    auto *column = new QVBoxLayout(m_bubble);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    const QColor tintColour = m_isOwn ? QColor(0, 0, 0, 12) : QColor(124, 58, 237, 20);
    const QString tint = style::css(tintColour);

    switch (m_message.type) {
    case MessageType::text: {
        auto *text = new QLabel(m_message.text, m_bubble);
        text->setObjectName(QStringLiteral("bubbleText"));
        // Other users' words are shown as they are, never as markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(QStringLiteral("font-size: 14px;"));
        column->addWidget(text);
        break;
    }
    case MessageType::image: {
        m_image = new QLabel(m_bubble);
        m_image->setObjectName(QStringLiteral("bubbleImage"));
        m_image->setFixedSize(220, 180);
        m_image->setAlignment(Qt::AlignCenter);
        m_image->setCursor(Qt::PointingHandCursor);
        m_image->setStyleSheet(QStringLiteral("background: #E5E7EB; border-radius: 12px;"));
        m_image->setPixmap(MaterialIcons::pixmap(QStringLiteral("image"), 32, Qt::gray));
        column->addWidget(m_image);
        // A QLabel has no clicked signal, so an invisible button lies over the picture. Its
        // geometry has to match the label's fixed size of 220 by 180.
        auto *open = new QPushButton(m_image);
        open->setObjectName(QStringLiteral("bubbleImageOpen"));
        open->setFlat(true);
        open->setGeometry(0, 0, 220, 180);
        open->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        connect(open, &QPushButton::clicked, this, &MessageBubble::openImagePreview);
        // The text "Image" counts as no caption, just like an empty one.
        if (!m_message.text.isEmpty() && m_message.text != QLatin1String("Image")) {
            auto *caption = new QLabel(m_message.text, m_bubble);
            caption->setObjectName(QStringLiteral("bubbleCaption"));
            caption->setTextFormat(Qt::PlainText);
            caption->setWordWrap(true);
            caption->setStyleSheet(QStringLiteral("font-size: 12px;"));
            column->addSpacing(2);
            column->addWidget(caption);
        }
        // Started without being awaited. For a cached picture it runs to its end within this call,
        // so m_image must be set before; otherwise it goes on after build() has returned.
        loadImage();
        break;
    }
    case MessageType::file: {
        auto *box = new QPushButton(m_bubble);
        box->setObjectName(QStringLiteral("bubbleFile"));
        box->setCursor(Qt::PointingHandCursor);
        box->setIcon(MaterialIcons::icon(QStringLiteral("insert_drive_file"),
                                         m_isOwn ? style::mutedText() : style::accent));
        // Without a file name the message text labels the button.
        box->setText(m_message.fileName.value_or(m_message.text));
        // The bubble's text colour: the app's button text is meant for a filled button.
        box->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; "
                                          "border-radius: 12px; padding: 8px; text-align: left; "
                                          "font-size: 13px; font-weight: 500; border: none; }")
                               .arg(tint, style::css(style::strongText())));
        connect(box, &QPushButton::clicked, this, [this] { openFile(); });
        column->addWidget(box);
        break;
    }
    case MessageType::voice: {
        auto *box = new QWidget(m_bubble);
        box->setObjectName(QStringLiteral("bubbleVoiceBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(
            QStringLiteral("#bubbleVoiceBox { background: %1; border-radius: 12px; }").arg(tint));
        auto *voice = new QHBoxLayout(box);
        m_voiceButton = new QToolButton(box);
        m_voiceButton->setObjectName(QStringLiteral("bubbleVoice"));
        m_voiceButton->setIconSize(QSize(30, 30));
        m_voiceButton->setAutoRaise(true);
        m_voiceButton->setCursor(Qt::PointingHandCursor);
        connect(m_voiceButton, &QToolButton::clicked, this, [this] { toggleVoicePlayback(); });
        auto *label = new QLabel(QStringLiteral("Voice note"), box);
        label->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500;"));
        m_voiceTime = new QLabel(box);
        m_voiceTime->setObjectName(QStringLiteral("bubbleVoiceTime"));
        m_voiceTime->setStyleSheet(QStringLiteral("font-size: 12px;"));
        voice->addWidget(m_voiceButton);
        voice->addSpacing(8);
        voice->addWidget(label);
        voice->addSpacing(8);
        voice->addWidget(m_voiceTime);
        column->addWidget(box);
        // Comes after both widgets exist, since refreshVoice() tests only the button before it
        // writes to the time label as well.
        refreshVoice();
        break;
    }
    }

    auto *footer = new QHBoxLayout;
    footer->addStretch();
    m_time = new QLabel(m_bubble);
    m_time->setObjectName(QStringLiteral("bubbleTime"));
    m_time->setStyleSheet(QStringLiteral("font-size: 10px;"));
    footer->addWidget(m_time);
    // Other members' messages get no status mark, which is why refreshFooter() tests m_status.
    if (m_isOwn) {
        footer->addSpacing(4);
        m_status = new QLabel(m_bubble);
        m_status->setObjectName(QStringLiteral("bubbleStatus"));
        footer->addWidget(m_status);
    }
    column->addLayout(footer);
    // Only the user's own text messages can be sent again. The button is created here in any
    // state, and refreshFooter() shows it for a failed message alone.
    if (m_isOwn && m_message.type == MessageType::text) {
        m_retry = new QPushButton(QStringLiteral("Not sent. Send again"), m_bubble);
        m_retry->setObjectName(QStringLiteral("bubbleRetry"));
        m_retry->setCursor(Qt::PointingHandCursor);
        m_retry->setFlat(true);
        m_retry->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-size: 12px; font-weight: 600; border: "
                           "none; padding: 0; text-align: right; }")
                .arg(style::css(core::readableInk(style::danger, bubbleFill(m_isOwn), 4.5))));
        // The id is read at the time of the click, so it is that of the message last given to
        // setMessage().
        connect(m_retry, &QPushButton::clicked, this,
                [this] { emit retryRequested(m_message.id); });
        column->addWidget(m_retry, 0, Qt::AlignRight);
    }
    refreshFooter();
}

// The limit is half the window above 600 pixels and 70 percent up to there: 800 gives 400, 500
// gives 350. It is a maximum, so short messages stay narrower. The value is remembered for a
// rebuild in setMessage().
void MessageBubble::setAvailableWidth(int windowWidth) {
    m_availableWidth = windowWidth;
    m_bubble->setMaximumWidth(windowWidth > 600 ? windowWidth / 2 : windowWidth * 7 / 10);
}

void MessageBubble::refreshFooter() {
    // The label is worked out against the present time on each call and stays as it is between
    // calls.
    m_time->setText(messageTimeLabel(m_message.createdAt, platform::clock().now()));
    if (m_retry)
        m_retry->setVisible(m_message.status == MessageStatus::error);
    if (!m_status)
        return;
    const QColor grey = style::dark() ? QColor(0x6B, 0x72, 0x80) : QColor(0, 0, 0, 102);
    QString name;
    // Only "read" changes the colour; the other states differ by icon alone.
    QColor colour = grey;
    switch (m_message.status) {
    case MessageStatus::sending:
        name = QStringLiteral("schedule");
        break;
    case MessageStatus::sent:
        name = QStringLiteral("done");
        break;
    case MessageStatus::read:
        name = QStringLiteral("done_all");
        colour = style::accent;
        break;
    case MessageStatus::error:
        name = QStringLiteral("error_outline");
        break;
    }
    m_status->setPixmap(MaterialIcons::pixmap(name, 12, colour));
    m_status->setProperty("statusName", name);
}

// While playing, the position counts up; otherwise, also when paused, the total length is shown.
// The player's own figure is preferred once it reaches a second, so 7400 ms reads as 7 seconds.
// Below that it would come out as 0, and the length stored in the message is used instead.
QString MessageBubble::voiceTimeText() const {
    if (m_playing)
        return formatDuration(int(m_positionMs / 1000));
    if (m_durationMs >= 1000)
        return formatDuration(int(m_durationMs / 1000));
    return formatDuration(m_message.duration.value_or(0));
}

void MessageBubble::refreshVoice() {
    if (!m_voiceButton)
        return;
    // The accent, deepened or lightened until it stands out of the bubble in either theme.
    const QColor ink = core::readableInk(style::accent, bubbleFill(m_isOwn), 3.5);
    m_voiceButton->setIcon(MaterialIcons::icon(
        m_playing ? QStringLiteral("pause_circle") : QStringLiteral("play_circle"), ink));
    m_voiceTime->setText(voiceTimeText());
}

// Outside a navigator there is nowhere to show the text, and it is dropped.
void MessageBubble::snack(const QString &text) {
    if (auto *nav = core::AppNavigator::of(this))
        nav->showSnackBarMessage(text);
}

QCoro::Task<> MessageBubble::loadImage() {
    QPointer<MessageBubble> self(this);
    const std::optional<QString> name = m_message.mediaUrl;
    if (!name || name->isEmpty())
        co_return;
    // Looked up by object name, which stays the same, while a signed address runs out after
    // signedUrlSeconds. A cached picture needs no request at all.
    std::optional<QPixmap> image = NetworkImage::cached(*name);
    if (!image) {
        try {
            const std::optional<QUrl> url = co_await chat_media::signedUrl(*name);
            if (!self)
                co_return;
            // A refused address leaves `image` empty, and so does an exception; both end at the
            // broken image icon below.
            if (url) {
                auto fetchTask = NetworkImage::fetch(
                    url->toString(), core::BackendClient::instance().http().networkAccessManager(),
                    *name);
                image = co_await fetchTask;
            }
        } catch (...) {
            printFailure(QStringLiteral("Error loading image: "), std::current_exception());
        }
    }
    // The bubble may have been scrolled away and destroyed during the download, so nothing of it
    // is touched before this test.
    if (!self || !m_image)
        co_return;
    if (!image) {
        m_image->setPixmap(MaterialIcons::pixmap(QStringLiteral("broken_image"), 32, Qt::gray));
        m_image->setProperty("imageFailed", true);
        co_return;
    }
    // The picture as loaded is kept for the preview, while the label gets one fitted to its own
    // size.
    m_loadedImage = *image;
    m_image->setPixmap(NetworkImage::cover(*image, m_image->size(), 12));
    m_image->setProperty("imageLoaded", true);
}

// Shows what loadImage() has already stored and requests nothing itself. Opened before the picture
// has arrived, the preview says that it cannot be loaded and does not change later, but "Save" is
// offered all the same.
void MessageBubble::openImagePreview() {
    if (!m_message.mediaUrl || m_message.mediaUrl->isEmpty())
        return;
    auto *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("imagePreview"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#imagePreview { background: black; }"));
    // Leaves 16 pixels free on each side if centred: a navigator of 400 by 800 gives 368 by 768.
    content->resize(nav->size() - QSize(32, 32));
    auto *stack = new QVBoxLayout(content);
    if (m_loadedImage.isNull()) {
        auto *failed = new QLabel(QStringLiteral("Unable to load image"), content);
        failed->setObjectName(QStringLiteral("imagePreviewFailed"));
        failed->setStyleSheet(QStringLiteral("color: white; padding: 24px;"));
        failed->setAlignment(Qt::AlignCenter);
        stack->addWidget(failed, 1);
    } else {
        auto *view = new ZoomableImageView(content, 0.8, 4.0);
        view->setPixmap(m_loadedImage);
        stack->addWidget(view, 1);
    }
    auto *bar = new QHBoxLayout;
    auto *save = new QPushButton(MaterialIcons::icon(QStringLiteral("download"), Qt::white),
                                 QStringLiteral("Save"), content);
    save->setObjectName(QStringLiteral("imagePreviewSave"));
    save->setFlat(true);
    save->setStyleSheet(QStringLiteral("color: white; border: none;"));
    auto *close = new QToolButton(content);
    close->setObjectName(QStringLiteral("imagePreviewClose"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), Qt::white));
    close->setAutoRaise(true);
    bar->addWidget(close);
    bar->addStretch();
    bar->addWidget(save);
    stack->addLayout(bar);
    // The dialog is not a child of the bubble and can outlive it, so the button reaches the bubble
    // through a QPointer. With `content` as the context, the connection ends with the dialog.
    QPointer<MessageBubble> self(this);
    connect(save, &QPushButton::clicked, content, [self] {
        if (self)
            self->saveFileToDevice();
    });
    connect(close, &QToolButton::clicked, content, [nav] { nav->pop(); });
    nav->showDialog(content);
}

QCoro::Task<> MessageBubble::saveFileToDevice() {
    QPointer<MessageBubble> self(this);
    const std::optional<QString> name = m_message.mediaUrl;
    if (!name || name->isEmpty())
        co_return;
    try {
        const std::optional<QUrl> url = co_await chat_media::signedUrl(*name);
        // A refused address is turned into an exception, so it takes the same way to the log and
        // the message as a failed download.
        if (!url)
            throw std::runtime_error("Download failed");
        const QByteArray bytes = co_await chat_media::download(*url);
        const qint64 ms = platform::clock().now().toMSecsSinceEpoch();
        const QString fallback = m_message.type == MessageType::image
                                     ? QStringLiteral("image_%1.jpg").arg(ms)
                                     : QStringLiteral("file_%1").arg(ms);
        platform::SaveFileRequest request;
        request.title = QStringLiteral("Save file");
        request.suggestedName = safeSaveName(m_message.fileName, fallback);
        auto saveFileTask = platform::fileDialogs().saveFile(request);
        const QString path = co_await saveFileTask;
        // No path chosen: ends quietly, with neither the success nor the failure message.
        if (path.isEmpty())
            co_return;
        // QSaveFile writes to a temporary file and replaces the target only in commit(). If
        // writing fails or falls short, a file already at that path keeps its content.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error("could not write " + path.toStdString());
        if (self)
            self->snack(QStringLiteral("Saved successfully"));
    } catch (...) {
        printFailure(QStringLiteral("Error saving file: "), std::current_exception());
        if (self)
            self->snack(QStringLiteral("Unable to save file"));
    }
}

QCoro::Task<> MessageBubble::openFile() {
    QPointer<MessageBubble> self(this);
    const std::optional<QString> name = m_message.mediaUrl;
    if (!name || name->isEmpty())
        co_return;
    bool opened = false;
    try {
        const std::optional<QUrl> url = co_await chat_media::signedUrl(*name);
        // The launcher is called only with an address that signedUrl() let through. No address, a
        // launcher that reports failure and an exception all lead to the same message; success
        // shows none.
        opened = url && platform::urlLauncher().open(*url);
    } catch (...) {
        printFailure(QStringLiteral("Error opening file: "), std::current_exception());
    }
    if (!opened && self)
        self->snack(QStringLiteral("Unable to open file"));
}

// Called once for each player, right after it is created. A second call on the same player would
// run every handler twice.
void MessageBubble::connectPlayer() {
    using platform::AudioPlayer;
    connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        refreshVoice();
    });
    connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        m_durationMs = ms;
        refreshVoice();
    });
    // Position 0 and m_completed make the next tap start from the beginning. The duration is kept,
    // so the label goes back to the total length.
    connect(m_player.get(), &AudioPlayer::completed, this, [this] {
        m_starting = m_playing = false;
        m_completed = true;
        m_positionMs = 0;
        refreshVoice();
    });
    connect(m_player.get(), &AudioPlayer::stateChanged, this, [this](AudioPlayer::State s) {
        if (s == AudioPlayer::State::playing) {
            m_starting = false;
            m_playing = true;
        } else if (!(s == AudioPlayer::State::stopped && m_starting)) {
            m_playing = false;
        }
        refreshVoice();
    });
}

// Gives the player its source and reports success as a bool; failures are logged here and not
// thrown on to the caller. A source already prepared for the same object is used again without a
// new signed address.
QCoro::Task<bool> MessageBubble::ensureVoiceSourceReady() {
    const QString name = m_message.mediaUrl.value_or(QString());
    if (m_prepared && m_preparedName == name)
        co_return true;
    QPointer<MessageBubble> self(this);
    try {
        const std::optional<QUrl> url = co_await chat_media::signedUrl(name);
        // Both m_player and the flags belong to the bubble, so they may be touched only if it
        // still exists after the wait.
        if (!self)
            co_return false;
        if (!url)
            throw std::runtime_error("no address for the voice note");
        m_player->stop();
        m_player->setSource(*url);
        // Recorded only once the source is set. If signing fails, m_prepared is false and the next
        // tap tries again.
        m_preparedName = name;
        m_prepared = true;
        co_return true;
    } catch (...) {
        printFailure(QStringLiteral("Error preparing voice source: "), std::current_exception());
        if (self)
            m_prepared = false;
    }
    co_return false;
}

QCoro::Task<> MessageBubble::toggleVoicePlayback() {
    if (!m_message.mediaUrl || m_message.mediaUrl->isEmpty())
        co_return;
    QPointer<MessageBubble> self(this);
    // The player is created on the first tap, so notes that are merely scrolled past never take
    // one up.
    if (!m_player) {
        m_player = platform::audioDevices().createPlayer();
        connectPlayer();
    }
    try {
        if (m_playing) {
            m_player->pause();
            // Cleared at once, without waiting for the player's report. With m_starting off, a
            // later "stopped" is no longer ignored.
            m_starting = m_completed = m_playing = false;
            refreshVoice();
            co_return;
        }
        const bool ready = co_await ensureVoiceSourceReady();
        if (!self)
            co_return;
        if (!ready) {
            snack(QStringLiteral("Voice note is still loading, try again"));
            co_return;
        }
        // At 3000 of 9000 ms playback resumes; at 9000 of 9000, at 0 or after completion it starts
        // over. A duration of 0 means that the length is not known yet and decides nothing.
        const bool fromStart =
            m_completed || m_positionMs == 0 || (m_durationMs > 0 && m_positionMs >= m_durationMs);
        // Set before the player is called, so the button changes immediately and the state handler
        // knows that a start is under way.
        m_starting = m_playing = true;
        m_completed = false;
        if (fromStart) {
            m_positionMs = 0;
            refreshVoice();
            m_player->play();
        } else {
            refreshVoice();
            // If resuming throws, the note is played with play() instead. Only when that throws
            // too does the outer handler report a failure.
            try {
                m_player->resume();
            } catch (...) {
                m_player->play();
            }
        }
    } catch (...) {
        printFailure(QStringLiteral("Error playing voice note: "), std::current_exception());
        if (self) {
            // Takes back the flags set ahead of the start, so the button shows "play" again and
            // another tap can retry.
            m_starting = m_playing = false;
            refreshVoice();
            snack(QStringLiteral("Unable to play this voice note"));
        }
    }
}

} // namespace kelmar::messaging
