/*
 * Builds the widgets that present a live meeting and its participants, and holds the helpers that
 * open a room and report problems. Status, provider, role and connection values pass through small
 * mapping functions that give the text and colour, and the constructors bake these into labels and
 * style sheets. A record is read during construction, so a changed record or theme needs a newly
 * built widget. The summary card also reacts later, turning its button row when its width changes.
 * Opening a room needs a page factory set beforehand and a navigator reachable from the calling
 * widget; otherwise a message is attempted and the caller gets false.
 */
#include "features/live_meetings/widgets/live_meetings_widgets.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/flow_layout.h"
#include "features/shared/widgets/narrow_window.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"

#include <QBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>

namespace kelmar::live_meetings {

namespace {

// Asks the current theme at each call. The callers write the result into style sheets, which keep
// the old colour if the theme changes afterwards.
bool darkTheme() {
    return core::AppTheme::current().palette().isDark();
}

// Writes a colour for a style sheet with its opacity as a percentage: 12 becomes "0.12" and 100
// becomes "1.00". The alpha held by the colour itself is ignored. QString::number writes a decimal
// point whatever the locale, which the style sheet syntax needs.
QString rgba(const QColor &c, int percent) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(percent / 100.0, 'f', 2));
}

// Plain text is forced because QLabel otherwise guesses the format, and a title or name containing
// tags would be rendered as markup instead of shown as typed.
QLabel *plainLabel(const QString &text, const QString &name) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(name);
    return label;
}

QLabel *iconLabel(const QString &icon, const QColor &color, int size, const QString &name) {
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setPixmap(core::MaterialIcons::pixmap(icon, size, color));
    // A pixmap cannot tell which icon or colour it was drawn from, so both are kept as properties
    // that can be read back from the label.
    label->setProperty("iconName", icon);
    label->setProperty("iconColor", color);
    return label;
}

// The chip the summary card lists its facts in: a violet icon and bold label at 10 %.
QWidget *metaChip(const QString &icon, const QString &label) {
    auto *chip = new QFrame;
    chip->setObjectName(QStringLiteral("liveMeetingChip"));
    chip->setProperty("chipText", label);
    // The selector names the chip itself, so the background and the rounded corners do not cascade
    // to the icon and the label inside it.
    chip->setStyleSheet(QStringLiteral("#liveMeetingChip{background:%1;border-radius:12px;}")
                            .arg(rgba(colors::violet, 10)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    // The violet made light enough to read on the dark theme's card.
    const QColor ink =
        core::readableInk(colors::violet, core::AppTheme::current().palette().surface);
    row->addWidget(iconLabel(icon, ink, 16, QStringLiteral("chipIcon")));
    auto *text = plainLabel(label, QStringLiteral("chipLabel"));
    text->setStyleSheet(QStringLiteral("color:%1;font-weight:700;font-size:12pt;background:"
                                       "transparent;")
                            .arg(ink.name()));
    row->addWidget(text);
    return chip;
}

} // namespace

// A function, unlike the other colours used here, because its value depends on the theme at the
// time of the call: a lighter grey on dark, a darker one on light.
QColor colors::muted() {
    return darkTheme() ? QColor(0x9A, 0xA3, 0xB4) : QColor(0x5A, 0x6B, 0x7C);
}

// The switch has no default, so a compiler can warn when a new status is not handled. A value
// outside the listed ones falls through to an empty text.
QString statusBadgeText(LiveMeetingStatus status) {
    switch (status) {
    case LiveMeetingStatus::scheduled:
        return QStringLiteral("Scheduled");
    case LiveMeetingStatus::waiting:
        return QStringLiteral("Waiting room open");
    case LiveMeetingStatus::live:
        return QStringLiteral("Live");
    case LiveMeetingStatus::ended:
        return QStringLiteral("Ended");
    case LiveMeetingStatus::cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

// Must cover the same statuses as statusBadgeText, since a badge takes its text from one and its
// colour from the other. An unlisted value gets the colour of a scheduled meeting.
QColor statusBadgeColor(LiveMeetingStatus status) {
    switch (status) {
    case LiveMeetingStatus::scheduled:
        return colors::violet;
    case LiveMeetingStatus::waiting:
        return colors::amber;
    case LiveMeetingStatus::live:
        return colors::green;
    case LiveMeetingStatus::ended:
        return colors::muted();
    case LiveMeetingStatus::cancelled:
        return colors::red;
    }
    return colors::violet;
}

QString providerBadgeText(LiveMeetingProviderType provider) {
    return providerLabel(provider);
}

// Only the mock provider stands out in amber; any other provider, including one added later, gets
// violet without a change here.
QColor providerBadgeColor(LiveMeetingProviderType provider) {
    return provider == LiveMeetingProviderType::mock ? colors::amber : colors::violet;
}

QString participantRoleLabel(LiveMeetingParticipantRole role) {
    switch (role) {
    case LiveMeetingParticipantRole::host:
        return QStringLiteral("Host");
    case LiveMeetingParticipantRole::cohost:
        return QStringLiteral("Co-host");
    case LiveMeetingParticipantRole::speaker:
        return QStringLiteral("Speaker");
    case LiveMeetingParticipantRole::viewer:
        return QStringLiteral("Viewer");
    }
    return {};
}

QString connectionStateLabel(LiveMeetingConnectionState state) {
    switch (state) {
    case LiveMeetingConnectionState::connecting:
        return QStringLiteral("Connecting");
    case LiveMeetingConnectionState::connected:
        return QStringLiteral("Connected");
    case LiveMeetingConnectionState::reconnecting:
        return QStringLiteral("Reconnecting");
    case LiveMeetingConnectionState::disconnected:
        return QStringLiteral("Disconnected");
    }
    return {};
}

QString summaryStartText(const QDateTime &start) {
    return core::AssociationTime::dateTime(start);
}

// The alpha is a percentage passed on to rgba: with 12 the text keeps the full colour and the
// background is the same colour at 0.12.
LiveMeetingPill::LiveMeetingPill(const QString &text, const QColor &color, int alpha,
                                 QWidget *parent)
    : QLabel(text, parent)
    , m_color(color) {
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("color:%1;background:%2;font-weight:700;font-size:12pt;"
                                 "border-radius:11px;padding:3px 10px;")
                      .arg(color.name(), rgba(color, alpha)));
    // Maximum keeps a layout from stretching the pill wider than its text and padding; Fixed does
    // the same for its height.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

LiveMeetingStatusBadge::LiveMeetingStatusBadge(LiveMeetingStatus status, QWidget *parent)
    : LiveMeetingPill(statusBadgeText(status), statusBadgeColor(status), 12, parent) {
    setObjectName(QStringLiteral("liveMeetingStatusBadge"));
}

LiveMeetingProviderBadge::LiveMeetingProviderBadge(LiveMeetingProviderType provider,
                                                   QWidget *parent)
    : LiveMeetingPill(providerBadgeText(provider), providerBadgeColor(provider), 12, parent) {
    setObjectName(QStringLiteral("liveMeetingProviderBadge"));
}

// Reads the record once and keeps its id. Either callback may be empty, in which case its button
// is still shown and a click does nothing.
LiveMeetingSummaryCard::LiveMeetingSummaryCard(const LiveMeetingRecord &meeting,
                                               std::function<void()> onOpenDetails,
                                               std::function<void()> onJoin, QWidget *parent)
    : QWidget(parent)
    , m_meetingId(meeting.id) {
    setObjectName(QStringLiteral("LiveMeetingSummaryCard"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    auto *title = plainLabel(meeting.title, QStringLiteral("liveMeetingTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:700;font-size:16pt;"));
    title->setWordWrap(true);
    texts->addWidget(title);
    // A description of nothing but spaces gets no label, so it leaves no gap under the title.
    // Otherwise the text is shown untrimmed.
    if (!meeting.description.trimmed().isEmpty()) {
        auto *description =
            plainLabel(meeting.description, QStringLiteral("liveMeetingDescription"));
        // Wrapped text beyond the height cap is cut off without an ellipsis. A line spacing of 17
        // gives a cap of 17 * 2 + 2 = 36 pixels.
        description->setWordWrap(true);
        // two lines at most
        description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
        description->setStyleSheet(QStringLiteral("color:%1;").arg(colors::muted().name()));
        texts->addWidget(description);
    }
    // The texts take all the spare width and the badge keeps its own, aligned to the top so that
    // it stays beside the title when the title wraps.
    header->addLayout(texts, 1);
    header->addWidget(new LiveMeetingStatusBadge(meeting.status), 0, Qt::AlignTop);
    column->addLayout(header);

    auto *chips = new QWidget;
    auto *flow = new FlowLayout(8, chips);
    flow->addWidget(new LiveMeetingProviderBadge(meeting.provider));
    flow->addWidget(metaChip(QStringLiteral("schedule"), summaryStartText(meeting.scheduledStart)));
    flow->addWidget(metaChip(QStringLiteral("groups"),
                             QStringLiteral("%1 active now").arg(meeting.activeParticipantCount)));
    if (meeting.watchOnlyMode)
        flow->addWidget(metaChip(QStringLiteral("visibility"), QStringLiteral("Watch only")));
    else
        flow->addWidget(metaChip(QStringLiteral("videocam"), QStringLiteral("Interactive")));
    column->addWidget(chips);

    auto *actionsBox = new QWidget;
    // Kept as a member because applyMetrics later turns this same row into a column on a narrow
    // card.
    m_actions = new QBoxLayout(QBoxLayout::LeftToRight, actionsBox);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(10);
    auto *details = new QPushButton(QStringLiteral("Open details"));
    details->setObjectName(QStringLiteral("openDetailsButton"));
    // The lambda holds its own copy of the callback for as long as the connection lasts, so
    // whatever the callback refers to must stay valid while the card exists. Passing the card as
    // context ends the connection with it.
    connect(details, &QPushButton::clicked, this, [onOpenDetails] {
        if (onOpenDetails)
            onOpenDetails();
    });
    // Both buttons have a stretch of 1 and share the row evenly; when there is no join button,
    // this one fills the row alone.
    m_actions->addWidget(details, 1);
    // Ended and cancelled meetings offer details only. A live one offers "Join now", while a
    // scheduled or waiting one offers "Open room"; both labels run the same onJoin callback.
    if (meeting.status != LiveMeetingStatus::ended &&
        meeting.status != LiveMeetingStatus::cancelled) {
        const bool live = meeting.status == LiveMeetingStatus::live;
        auto *join =
            new QPushButton(live ? QStringLiteral("Join now") : QStringLiteral("Open room"));
        join->setObjectName(QStringLiteral("joinMeetingButton"));
        join->setProperty("filled", true);
        join->setIcon(core::MaterialIcons::icon(
            live ? QStringLiteral("play_arrow") : QStringLiteral("video_call"), Qt::white));
        styleFilledButton(join);
        connect(join, &QPushButton::clicked, this, [onJoin] {
            if (onJoin)
                onJoin();
        });
        m_actions->addWidget(join, 1);
    }
    column->addWidget(actionsBox);

    // Says only that a link exists; the linked id itself is not displayed.
    if (meeting.linkedMeetingId) {
        auto *linked = plainLabel(QStringLiteral("Linked to scheduled meeting"),
                                  QStringLiteral("linkedMeetingLine"));
        linked->setStyleSheet(
            QStringLiteral("color:%1;font-weight:600;font-size:9pt;").arg(colors::muted().name()));
        column->addWidget(linked);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PremiumSurface(content, 20, 24));
    // Sets the direction of the buttons before any resize event arrives. It has to come after
    // m_actions is created, because applyMetrics uses that pointer unchecked.
    applyMetrics();
}

void LiveMeetingSummaryCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyMetrics();
}

// Runs from the constructor and on each resize. The narrow state is handed to updateNarrowWindow
// first and read afterwards, so the order matters. Setting a direction the layout already has does
// nothing, so repeated calls do not trigger a new layout.
void LiveMeetingSummaryCard::applyMetrics() {
    updateNarrowWindow(*this, narrowWidth, m_narrow);
    m_actions->setDirection(m_narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// One tile in two sizes: spotlight enlarges the margins, avatar and fonts, while the content stays
// the same.
LiveMeetingParticipantTile::LiveMeetingParticipantTile(const LiveMeetingParticipant &participant,
                                                       bool spotlight, QWidget *parent)
    : QFrame(parent)
    , m_spotlight(spotlight) {
    setObjectName(QStringLiteral("LiveMeetingParticipantTile"));
    setProperty("userId", participant.userId);
    setProperty("spotlight", spotlight);
    const bool dark = darkTheme();
    // With the camera on, the tile is a translucent violet, slightly stronger in the spotlight
    // (0.16 against 0.14). With it off, the tile is an opaque neutral that depends on the theme.
    const QString background = participant.cameraEnabled
                                   ? rgba(colors::violet, spotlight ? 16 : 14)
                                   : (dark ? QStringLiteral("#162034") : QStringLiteral("#F5F7FB"));
    // A raised hand shows twice, as this amber outline and as the hand pill in the top row. Both
    // follow the same flag.
    const QString border = participant.raisedHand
                               ? QStringLiteral("border:1.4px solid %1;").arg(colors::amber.name())
                               : QStringLiteral("border:none;");
    // Without the name selector, the border and background would also be applied to the labels
    // inside the tile.
    setStyleSheet(QStringLiteral("#LiveMeetingParticipantTile{background:%1;border-radius:22px;%2}")
                      .arg(background, border));
    const int margin = spotlight ? 16 : 10;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spotlight ? 10 : 6);

    auto *top = new QHBoxLayout;
    const QString name = participant.displayName.trimmed();
    const int radius = spotlight ? 24 : 14;
    // The initial comes from the trimmed name, so " anna" gives "A", and a blank name gives "?"
    // rather than an empty circle.
    auto *avatar = plainLabel(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(),
                              QStringLiteral("tileAvatar"));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(radius * 2, radius * 2);
    // The corner radius is half the fixed size, which makes the square a circle: a radius of 24
    // goes with 48 by 48 pixels. Change both together.
    avatar->setStyleSheet(
        QStringLiteral("color:%1;background:%2;border-radius:%3px;font-weight:700;"
                       "font-size:%4pt;")
            .arg(colors::violet.name(), rgba(colors::violet, 16))
            .arg(radius)
            .arg(spotlight ? 14 : 11));
    top->addWidget(avatar);
    top->addStretch(1);
    if (participant.raisedHand) {
        auto *hand = new QFrame;
        hand->setObjectName(QStringLiteral("tileHandPill"));
        hand->setStyleSheet(QStringLiteral("#tileHandPill{background:%1;border-radius:9px;}")
                                .arg(rgba(colors::amber, 16)));
        auto *handRow = new QHBoxLayout(hand);
        handRow->setContentsMargins(6, 2, 6, 2);
        handRow->addWidget(iconLabel(QStringLiteral("back_hand"), colors::amber, 14,
                                     QStringLiteral("tileHandIcon")));
        top->addWidget(hand);
    }
    // A mute by the host wins over the participant's own setting: with micEnabled and mutedByHost
    // both true, the tile shows the red mic_off. The camera icon follows cameraEnabled alone.
    const bool micOn = participant.micEnabled && !participant.mutedByHost;
    top->addWidget(iconLabel(micOn ? QStringLiteral("mic") : QStringLiteral("mic_off"),
                             micOn ? colors::green : colors::red, 16, QStringLiteral("tileMic")));
    top->addWidget(iconLabel(participant.cameraEnabled ? QStringLiteral("videocam")
                                                       : QStringLiteral("videocam_off"),
                             participant.cameraEnabled ? colors::violet : colors::amber, 16,
                             QStringLiteral("tileCamera")));
    column->addLayout(top);

    auto *nameLabel = plainLabel(participant.displayName, QStringLiteral("tileName"));
    nameLabel->setStyleSheet(
        QStringLiteral("font-weight:600;font-size:%1pt;background:transparent;")
            .arg(spotlight ? 15 : 12));
    // Ignored takes the text's width out of the layout's size hints, so a long name is cut at the
    // tile's edge instead of widening the tile.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(nameLabel);
    // Joins role and connection, for example "Co-host • Reconnecting".
    auto *status = plainLabel(participantRoleLabel(participant.role) + QStringLiteral(" • ") +
                                  connectionStateLabel(participant.connectionState),
                              QStringLiteral("tileStatus"));
    status->setStyleSheet(QStringLiteral("color:%1;font-size:%2pt;background:transparent;")
                              .arg(colors::muted().name())
                              .arg(spotlight ? 11 : 10));
    column->addWidget(status);
}

// The one colour picked from destructive serves both the icon at full strength and the circle
// behind it at 12 %, so the two always match.
LiveMeetingControlButton::LiveMeetingControlButton(const QString &icon, const QString &label,
                                                   std::function<void()> onTap, bool destructive,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_color(destructive ? colors::red : colors::violet) {
    setObjectName(QStringLiteral("LiveMeetingControlButton"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_circle = new QPushButton;
    m_circle->setObjectName(QStringLiteral("controlCircle"));
    // The fixed 54 pixels and the 27 pixel corner radius in the style sheet together make the
    // circle.
    m_circle->setFixedSize(54, 54);
    m_circle->setIcon(core::MaterialIcons::icon(icon, m_color));
    m_circle->setIconSize(QSize(24, 24));
    m_circle->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;border:none;border-radius:27px;}")
            .arg(rgba(m_color, 12)));
    // Without an action the button stays enabled-looking and the tap goes nowhere.
    connect(m_circle, &QPushButton::clicked, this, [onTap] {
        if (onTap)
            onTap();
    });
    column->addWidget(m_circle, 0, Qt::AlignHCenter);
    auto *text = plainLabel(label, QStringLiteral("controlLabel"));
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-weight:600;font-size:9pt;"));
    column->addWidget(text);
}

LiveMeetingSectionHeader::LiveMeetingSectionHeader(const QString &title, const QString &subtitle,
                                                   QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LiveMeetingSectionHeader"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionTitle(title, subtitle));
}

} // namespace kelmar::live_meetings

#include "core/navigation/app_navigator.h"

namespace kelmar::live_meetings {

// Returns a reference to one shared factory, which starts empty and is set by assigning through
// that reference. This lets a room be opened here without including its page class. Nothing guards
// the access, so set and read it on the same thread.
LiveMeetingRoomPageFactory &liveMeetingRoomPageFactory() {
    static LiveMeetingRoomPageFactory factory;
    return factory;
}

// The id is taken by value so that the coroutine owns it while suspended; a reference could
// outlive the caller's string. The context pointer is used only before the co_await, so the widget
// may go away during the push. The result is true once the awaited push has finished.
QCoro::Task<bool> openLiveMeetingRoom(QWidget *context, QString meetingId) {
    core::AppNavigator *nav = context ? core::AppNavigator::of(context) : nullptr;
    const LiveMeetingRoomPageFactory factory = liveMeetingRoomPageFactory();
    // The factory runs only when there is a navigator to receive the page, so no page is built
    // that nobody would take. A factory returning null is treated like a missing one.
    QWidget *room = factory && nav ? factory(meetingId) : nullptr;
    if (!room) {
        // When the navigator is what is missing, this call shows nothing either, and the false
        // result is the only sign of failure.
        showLiveMeetingMessage(
            context, QStringLiteral("The live room cannot be opened in this version of Kelmar."),
            colors::amber);
        co_return false;
    }
    co_await nav->push(room);
    co_return true;
}

// Replaces any style sheet the button already had. The disabled state uses a violet 40 % brighter,
// since the explicit background would otherwise look the same in both states.
void styleFilledButton(QPushButton *button) {
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                         "border-radius:10px;padding:8px 14px;font-weight:600;}"
                                         "QPushButton:disabled{background:%2;}")
                              .arg(colors::violet.name(), colors::violet.lighter(140).name()));
}

// Rethrows the stored exception to learn its type. A LiveMeetingException supplies its own
// message, even an empty one; anything else is swallowed and gives the fallback, so its details do
// not reach the user.
QString liveMeetingFailureText(const std::exception_ptr &error, const QString &fallback) {
    // The check is required, as rethrowing a null exception_ptr is undefined behaviour. Null
    // therefore also leads to the fallback.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const LiveMeetingException &e) {
            return e.message();
        } catch (...) {
        }
    }
    return fallback;
}

// Does nothing, without telling the caller, when the context is null or has no navigator. The
// label is created only after that check, because it has no parent to delete it until it is handed
// to the navigator.
void showLiveMeetingMessage(QWidget *context, const QString &message, const QColor &color) {
    core::AppNavigator *nav = context ? core::AppNavigator::of(context) : nullptr;
    if (!nav)
        return;
    auto *bar = new QLabel(message);
    bar->setObjectName(QStringLiteral("liveMeetingMessage"));
    // The message may come from an exception, so it is shown literally and not read as markup.
    bar->setTextFormat(Qt::PlainText);
    bar->setWordWrap(true);
    bar->setProperty("messageColor", color);
    bar->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:10px;"
                                      "padding:12px 16px;font-weight:600;")
                           .arg(color.name()));
    nav->showSnackBar(bar);
}

} // namespace kelmar::live_meetings
