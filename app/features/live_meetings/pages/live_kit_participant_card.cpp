/*
 * Paints one participant's tile and lays the name bar and the raised-hand pill over it. The
 * constructor builds both overlays once from the tile data it is given; a changed microphone,
 * camera or hand state therefore needs a new card. After that, each frame the video track receives
 * asks for a repaint, and the paint step takes the track's latest frame or draws a placeholder
 * when there is none. The overlays are child widgets outside any layout, so each resize places
 * them again.
 */
#include "features/live_meetings/pages/live_kit_participant_card.h"

#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelmar::live_meetings {

namespace {

const QColor kHandAmber{0xFB, 0xBF, 0x24};
const QColor kSpeakingGreen{0x4A, 0xDE, 0x80};
const QColor kOffRed{0xFC, 0xA5, 0xA5};

// The name and colour are kept as properties because they cannot be read back from the finished
// pixmap. The label is made without a parent; adding it to a row's layout hands it over to the
// widget that owns the layout.
QLabel *icon(const QString &name, const QColor &color, int size, const QString &objectName) {
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setPixmap(core::MaterialIcons::pixmap(name, size, color));
    label->setProperty("iconName", name);
    label->setProperty("iconColor", color);
    label->setStyleSheet(QStringLiteral("background:transparent;"));
    return label;
}

// The part of a frame of `frame` size that covers `target` when scaled to fill it, centred.
QRectF coverSource(const QSize &frame, const QSize &target) {
    // The larger of the two ratios makes the frame fill both directions, and the surplus is cut
    // equally from both sides. A 1280x720 frame on a 400x400 card gives ratios 0.3125 and 0.556;
    // with 0.556 the source is 720x720 starting at x 280, y 0. Neither size may have a zero side,
    // which paintEvent checks before calling.
    const qreal scale =
        std::max(qreal(target.width()) / frame.width(), qreal(target.height()) / frame.height());
    const qreal w = target.width() / scale;
    const qreal h = target.height() / scale;
    return QRectF((frame.width() - w) / 2, (frame.height() - h) / 2, w, h);
}

} // namespace

LiveKitParticipantCard::LiveKitParticipantCard(const LiveKitTileData &tile, bool spotlight,
                                               QWidget *parent)
    : QWidget(parent)
    , m_tile(tile)
    , m_spotlight(spotlight) {
    setObjectName(QStringLiteral("LiveKitParticipantCard"));
    setProperty("identity", tile.identity);
    setProperty("spotlight", spotlight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    if (tile.handRaised) {
        auto *hand = new QFrame(this);
        hand->setObjectName(QStringLiteral("cardHandPill"));
        hand->setStyleSheet(QStringLiteral("#cardHandPill{background:%1;border-radius:12px;}")
                                .arg(kHandAmber.name()));
        auto *row = new QHBoxLayout(hand);
        row->setContentsMargins(8, 3, 10, 3);
        row->setSpacing(4);
        row->addWidget(
            icon(QStringLiteral("back_hand"), Qt::black, 14, QStringLiteral("cardHandIcon")));
        auto *text = new QLabel(QStringLiteral("Hand"));
        text->setStyleSheet(
            QStringLiteral("color:black;font-weight:700;font-size:9pt;background:transparent;"));
        row->addWidget(text);
        // Stays null without a raised hand, and placeOverlays tests for that.
        m_hand = hand;
    }

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("cardBar"));
    // the card's rounded corners hold for the bar laid over its bottom edge
    bar->setStyleSheet(QStringLiteral("#cardBar{background:rgba(0,0,0,0.52);"
                                      "border-bottom-left-radius:%1px;"
                                      "border-bottom-right-radius:%1px;}")
                           .arg(cornerRadius));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    auto *name = new ElidedLabel;
    name->setObjectName(QStringLiteral("cardName"));
    // Names come from participants, so they are shown as plain text: a name holding tags appears
    // literally and is not rendered as markup.
    name->setTextFormat(Qt::PlainText);
    name->setText(tile.local ? tile.displayName + QStringLiteral(" (You)") : tile.displayName);
    name->setStyleSheet(QStringLiteral("color:white;font-weight:700;background:transparent;"));
    row->addWidget(name, 1);
    if (tile.speaking)
        row->addWidget(
            icon(QStringLiteral("graphic_eq"), kSpeakingGreen, 16, QStringLiteral("cardSpeaking")));
    row->addWidget(icon(tile.microphoneOn ? QStringLiteral("mic") : QStringLiteral("mic_off"),
                        tile.microphoneOn ? QColor(Qt::white) : kOffRed, 16,
                        QStringLiteral("cardMic")));
    row->addWidget(icon(tile.cameraOn ? QStringLiteral("videocam") : QStringLiteral("videocam_off"),
                        tile.cameraOn ? QColor(Qt::white) : kOffRed, 16,
                        QStringLiteral("cardCamera")));
    m_bar = bar;

    // The signal just triggers a repaint. Several frames arriving before the next paint collapse
    // into one, since paintEvent asks the track for its last frame.
    if (tile.videoTrack)
        m_frames = connect(tile.videoTrack.get(), &platform::VideoTrack::frameReceived, this,
                           [this] { update(); });
}

// The track is shared and can outlive the card, so the link is cut before the card's members go
// and no later frame reaches a half-destroyed widget.
LiveKitParticipantCard::~LiveKitParticipantCard() {
    disconnect(m_frames);
}

void LiveKitParticipantCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The bar spans the full bottom edge at its preferred height. The pill sits 12 pixels from the top
// and right edges: on a card 400 wide, a pill 70 wide starts at x 318.
void LiveKitParticipantCard::placeOverlays() {
    const int barHeight = m_bar->sizeHint().height();
    m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
    if (m_hand) {
        const QSize hint = m_hand->sizeHint();
        m_hand->setGeometry(width() - hint.width() - 12, 12, hint.width(), hint.height());
    }
}

void LiveKitParticipantCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Everything painted below is cut to the rounded outline, so the corners of a rectangular
    // frame do not show.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(clip);

    const QImage frame = m_tile.videoTrack ? m_tile.videoTrack->lastFrame() : QImage();
    if (!frame.isNull() && width() > 0 && height() > 0) {
        painter.save();
        if (!frame.text(QLatin1String(platform::kStandInFrameKey)).isEmpty()) {
            // A stand-in pattern carries a name: shown whole, as it reads, on a dark ground.
            painter.fillRect(rect(), QColor(0x0C, 0x16, 0x22));
            // Here the whole image is fitted, not cropped: 1280x720 on a 400x400 card becomes
            // 400x225, drawn from y 87.5. This branch returns before the mirroring below, which
            // would turn the written name backwards.
            const QSize fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(QPointF((width() - fitted.width()) / 2.0,
                                             (height() - fitted.height()) / 2.0),
                                     fitted),
                              frame);
            painter.restore();
            return;
        }
        if (mirrored()) {
            // the local camera reads like a mirror, as people expect to see themselves
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        painter.drawImage(QRectF(rect()), frame, coverSource(frame.size(), size()));
        painter.restore();
        return;
    }
    // Reached without a track, before its first frame, or when the card has no area.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(0x10, 0x25, 0x3B));
    gradient.setColorAt(1, QColor(0x0C, 0x16, 0x22));
    painter.fillRect(rect(), gradient);
    const int side = m_spotlight ? 48 : 34;
    QColor white(Qt::white);
    white.setAlphaF(0.7);
    const QPixmap camera = core::MaterialIcons::pixmap(QStringLiteral("videocam_off"), side, white);
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2, camera);
}

} // namespace kelmar::live_meetings
