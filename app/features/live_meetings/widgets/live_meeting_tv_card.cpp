/*
 * Shows the live meetings hub as a small television card: one live meeting to join, or summary
 * figures while none is live. A clock tick invalidates the hub provider and the card's watch on it
 * calls render, which picks the featured meeting, restyles the screen and rebuilds its content
 * through buildLive or buildIdle. The optional m_featured is the state the rest hangs on: it
 * decides the content, the cursor, whether a resize may rebuild and whether a click opens a room.
 * LiveMeetingTvAnalytics turns the hub into the idle figures without touching widgets, while
 * LiveMeetingTvScreen paints the wash, scan lines and glare beneath the content.
 */
#include "features/live_meetings/widgets/live_meeting_tv_card.h"

#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelmar::live_meetings {

namespace {

// buildLive writes this same colour out as rgba(34,197,94,...) in its style strings, so a change
// here has to be repeated there.
const QColor kLiveGreen{0x22, 0xC5, 0x5E};
const QColor kBlue{0x3B, 0x82, 0xF6};

// Best known start of a meeting, used to break ties between hosts of equal rank: the real start,
// else the creation time, else the schedule.
QDateTime referenceTime(const LiveMeetingRecord &m) {
    if (m.actualStartedAt)
        return *m.actualStartedAt;
    if (m.createdAt)
        return *m.createdAt;
    return m.scheduledStart;
}

// Caps a figure at three characters so that it fits a pill: 99 stays "99", 100 becomes "99+".
QString countLabel(int count) {
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

// Adds an "s" for every count but 1, zero included: 1 gives "1 upcoming session ready", 0 gives "0
// upcoming sessions ready". The noun must therefore be one whose plural is a plain "s".
QString plural(int count, const QString &noun, const QString &tail) {
    return QString::number(count) + QLatin1Char(' ') + noun +
           (count == 1 ? QString() : QStringLiteral("s")) + QLatin1Char(' ') + tail;
}

// Builds a label without a parent; the layout it is added to gives it one. Plain text is forced
// because host names and meeting titles pass through here, and Qt's automatic format would render
// markup found in them.
QLabel *plain(const QString &text, const QString &name, const QString &style) {
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("background:transparent;") + style);
    return label;
}

} // namespace

// A null hub, which render passes on when a load failed or has no value yet, leaves the figures at
// their defaults. The hub itself is not altered.
LiveMeetingTvAnalytics LiveMeetingTvAnalytics::fromHub(const LiveMeetingHubData *hub) {
    LiveMeetingTvAnalytics a;
    if (!hub)
        return a;
    long long sum = 0;
    int durations = 0;
    for (const LiveMeetingRecord &m : hub->endedMeetings) {
        // The planned length stands in unless both real times exist and the end lies after the
        // start.
        int minutes = m.expectedDurationMinutes;
        // Division drops the seconds, so 90 seconds count as 1 minute. A meeting that really ran
        // 40 seconds becomes 0 and is left out of the average below; it does not fall back to the
        // planned length.
        if (m.actualStartedAt && m.actualEndedAt && *m.actualEndedAt > *m.actualStartedAt)
            minutes = int(m.actualStartedAt->secsTo(*m.actualEndedAt) / 60);
        // Meetings without a positive length count neither in the sum nor in the divisor, so they
        // do not pull the average down.
        if (minutes > 0) {
            sum += minutes;
            ++durations;
        }
    }
    // Lengths of 30, 45 and 0 minutes give 75 / 2 = 37.5, rounded to 38. Zero means that no length
    // was usable, and averageDurationLabel shows it as "--".
    a.averageDurationMinutes = durations ? int(std::lround(double(sum) / durations)) : 0;
    // Sorts a copy, since the hub is const and shared. The sort is stable, so of two meetings with
    // the same start the one listed first in the hub becomes the next meeting.
    QList<LiveMeetingRecord> upcoming = hub->upcomingMeetings;
    std::stable_sort(upcoming.begin(), upcoming.end(),
                     [](const LiveMeetingRecord &x, const LiveMeetingRecord &y) {
                         return x.scheduledStart < y.scheduledStart;
                     });
    if (!upcoming.isEmpty())
        a.nextMeeting = upcoming.first();
    a.upcomingCount = int(hub->upcomingMeetings.size());
    a.completedCount = int(hub->endedMeetings.size());
    a.totalCount = int(hub->allMeetings.size());
    return a;
}

// Share of the progress bar to fill, kept between 0.08 and 1 so that a sliver stays visible: 3 of
// 4 gives 0.75, 1 of 20 gives 0.05 and is raised to 0.08. With no meetings at all a fixed 0.18 is
// shown, which also avoids dividing by zero.
double LiveMeetingTvAnalytics::completionRate() const {
    if (totalCount < 1)
        return 0.18;
    // The cast has to come before the division; between integers 3 / 4 would be 0.
    return std::clamp(double(completedCount) / totalCount, 0.08, 1.0);
}

QString LiveMeetingTvAnalytics::averageDurationLabel() const {
    return averageDurationMinutes > 0 ? QString::number(averageDurationMinutes) + QLatin1Char('m')
                                      : QStringLiteral("--");
}

QString LiveMeetingTvAnalytics::completedLabel() const {
    return countLabel(completedCount);
}
QString LiveMeetingTvAnalytics::upcomingLabel() const {
    return countLabel(upcomingCount);
}

// Upcoming meetings take precedence over completed ones: with 2 upcoming and 7 completed the line
// speaks of the 2. Counts are written in full here, without the "99+" cap of the pills.
QString LiveMeetingTvAnalytics::statusLine() const {
    if (totalCount == 0)
        return QStringLiteral("No live sessions scheduled yet");
    if (upcomingCount < 1)
        return plural(completedCount, QStringLiteral("completed session"),
                      QStringLiteral("recorded"));
    return plural(upcomingCount, QStringLiteral("upcoming session"), QStringLiteral("ready"));
}

QString LiveMeetingTvAnalytics::footerLine() const {
    if (nextMeeting)
        return QStringLiteral("Next: ") + nextMeeting->title;
    if (completedCount < 1)
        return QStringLiteral("Schedule a live session to activate the screen");
    return QStringLiteral("Last sessions completed successfully");
}

// Rank of the host's role, lower first, from 0 for assoc_admin to 4 for treasurer. Case and
// surrounding spaces are ignored. Unknown or empty roles share 5, the size of the list, so a role
// added to the list needs that number raised with it.
int tvHostPriority(const LiveMeetingRecord &meeting) {
    static const QStringList ranked{QStringLiteral("assoc_admin"), QStringLiteral("president"),
                                    QStringLiteral("chairperson"), QStringLiteral("secretary"),
                                    QStringLiteral("treasurer")};
    const int index = int(ranked.indexOf(meeting.hostRoleSlug.trimmed().toLower()));
    return index < 0 ? 5 : index;
}

// Chooses the one live meeting the card offers, by host rank first and start time second. A
// president's meeting begun at 9:30 (rank 1) beats a secretary's begun at 9:00 (rank 3); between
// two presidents the earlier start wins. Empty when nothing is live.
std::optional<LiveMeetingRecord> featuredLiveMeetingForTv(const LiveMeetingHubData &hub) {
    if (hub.liveMeetings.isEmpty())
        return std::nullopt;
    QList<LiveMeetingRecord> live = hub.liveMeetings;
    std::stable_sort(live.begin(), live.end(),
                     [](const LiveMeetingRecord &x, const LiveMeetingRecord &y) {
                         // Rank and then time, compared the same way in both directions, give the
                         // sort the strict ordering it requires.
                         const int px = tvHostPriority(x), py = tvHostPriority(y);
                         if (px != py)
                             return px < py;
                         return referenceTime(x) < referenceTime(y);
                     });
    return live.first();
}

// Takes the colours and flags for the next paint and asks for a repaint when they differ from the
// last ones. render calls this on every hub change, so the comparison spares repaints when a
// reload brings the same look.
void LiveMeetingTvScreen::setInputs(const Inputs &inputs) {
    if (m_painted && inputs == m_inputs)
        return;
    m_inputs = inputs;
    // Set here and not in paintEvent: it records that inputs have been accepted, not that they
    // have reached the screen.
    m_painted = true;
    ++m_repaintRequests;
    update();
}

// Paints over the frame in layers, so the order matters: wash, scan lines, then glare. The child
// widgets with the texts are drawn by Qt after this and stay on top.
void LiveMeetingTvScreen::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width(), h = height();
    // The radius of 16 repeats the border-radius in render's styles for the screen; with a
    // different one the layers would spill over the rounded corners or stop short of them.
    QPainterPath clip;
    clip.addRoundedRect(rect(), 16, 16);
    p.setClipPath(clip);
    QLinearGradient wash(0, 0, w, h);
    QColor washColor = m_inputs.live ? kLiveGreen : m_inputs.tint;
    washColor.setAlphaF(0.10);
    wash.setColorAt(0, washColor);
    // Fades to the same colour at zero alpha, so the hue holds across the gradient. The glare
    // below does likewise.
    washColor.setAlphaF(0);
    wash.setColorAt(1, washColor);
    p.fillRect(rect(), wash);
    QColor line = m_inputs.line;
    line.setAlphaF(m_inputs.live ? 0.035 : (m_inputs.dark ? 0.018 : 0.045));
    // One-pixel lines at 4, 10, 16 and so on; a screen 78 high gets 13 of them, the last at 76.
    for (int y = 4; y < h; y += 6)
        p.fillRect(QRectF(0, y, w, 1), line);
    // A slanted pane along the left side, 48% of the width at the top and 16% at the bottom.
    QPainterPath glare;
    glare.moveTo(0, 0);
    glare.lineTo(0.48 * w, 0);
    glare.lineTo(0.16 * w, h);
    glare.lineTo(0, h);
    glare.closeSubpath();
    QLinearGradient fade(0, 0, 0.48 * w, h);
    QColor g = m_inputs.glare;
    g.setAlphaF(0.08);
    fade.setColorAt(0, g);
    g.setAlphaF(0);
    fade.setColorAt(1, g);
    p.fillPath(glare, fade);
}

// Hands out a reference to one shared value, so callers can change it. The constructor reads it
// when it starts its timer, so a change has to come before the card is made.
std::chrono::milliseconds &LiveMeetingTvCard::reloadInterval() {
    static std::chrono::milliseconds interval{20000};
    return interval;
}

// Takes 30 from the card's height for what surrounds the screen: margins of 10 and 8, a gap of 5
// and the stand's 5 make 28. The result stays within 78 to 180: a card of 120 gives 90, one of 100
// gives 78 and one of 250 gives 180.
int LiveMeetingTvCard::screenHeightFor(int cardHeight) {
    return std::clamp(cardHeight - 30, 78, 180);
}

// Builds the lasting parts (screen, stand, shadow), then starts the refresh and the watch, then
// draws. The screen and its layout must exist before the watch is set, because render uses both.
LiveMeetingTvCard::LiveMeetingTvCard(const QColor &background, const QColor &border, int height,
                                     QWidget *parent)
    : QFrame(parent)
    , m_height(height) {
    setObjectName(QStringLiteral("LiveMeetingTvCard"));
    // The selector by object name keeps the background and border from spreading to the child
    // widgets, as an unqualified rule would.
    setStyleSheet(QStringLiteral("#LiveMeetingTvCard{background:%1;border:1px solid %2;"
                                 "border-radius:16px;}")
                      .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    setMinimumHeight(height);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 28));
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 8);
    column->setSpacing(5);
    m_screen = new LiveMeetingTvScreen;
    m_screen->setObjectName(QStringLiteral("tvScreen"));
    // The height is fixed for the card's lifetime, so of the two compact limits the width alone
    // can change the choice later.
    m_screen->setFixedHeight(screenHeightFor(height));
    m_screenLayout = new QVBoxLayout(m_screen);
    m_screenLayout->setContentsMargins(10, 8, 10, 8);
    column->addWidget(m_screen);
    auto *stand = new QFrame;
    stand->setObjectName(QStringLiteral("tvStand"));
    stand->setFixedSize(42, 5);
    stand->setStyleSheet(QStringLiteral("#tvStand{background:%1;border-radius:2px;}")
                             .arg(border.darker(120).name()));
    column->addWidget(stand, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The card keeps the shared hub fresh while its window is shown, also beneath a page pushed
    // above its dashboard: the hub page watches the same data and reloads none of its own.
    platform::clock().every(reloadInterval(), this, [this] {
        if (window()->isVisible())
            core::ProviderScope::root().invalidate(liveMeetingsHubProvider);
    });
    m_watch =
        core::ProviderScope::root().watch(liveMeetingsHubProvider, this, [this] { render(); });
    // Fills the screen at once from whatever the provider holds now, without relying on a callback
    // from the watch.
    render();
}

std::optional<QString> LiveMeetingTvCard::featuredMeetingId() const {
    return m_featured ? std::optional<QString>(m_featured->id) : std::nullopt;
}

// Rebuilds the content from the provider's present state; it runs at construction, on hub changes
// and when the compact choice flips. Nothing is patched in place, so pointers into the old content
// must not be kept across a call.
void LiveMeetingTvCard::render() {
    const auto &state = core::ProviderScope::root().read(liveMeetingsHubProvider);
    // a failed load shows the idle screen with zero figures
    const LiveMeetingHubData *hub = state.hasError() ? nullptr : state.valueOrNull();
    // Holds a copy of the meeting, so a later click does not depend on the hub data still being
    // there.
    m_featured = hub ? featuredLiveMeetingForTv(*hub) : std::nullopt;
    const bool dark = core::AppTheme::current().palette().isDark();
    const bool live = m_featured.has_value();
    m_screen->setStyleSheet(
        live
            ? QStringLiteral("#tvScreen{border:1px solid %1;border-radius:16px;background:"
                             "qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #06231C,stop:1 #0B3B30);}")
                  .arg(kLiveGreen.name())
        : dark
            ? QStringLiteral("#tvScreen{border:1px solid #2A2E35;border-radius:16px;background:"
                             "qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #171A20,stop:1 #0E1014);}")
            : QStringLiteral(
                  "#tvScreen{border:1px solid palette(mid);border-radius:16px;background:"
                  "qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #F8FAFC,stop:1 #EEF2F7);}"));
    // Scan lines are white on the dark and live screens and black on the light idle one, where
    // white would not show.
    m_screen->setInputs({live, dark, dark || live ? QColor(Qt::white) : QColor(Qt::black),
                         QColor(Qt::white), live ? kLiveGreen : colors::violet});
    setCursor(live ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Deleting the widget also takes it out of the screen's layout and destroys its children, the
    // bar and its fill among them. All three pointers are cleared at once; buildLive makes no bar,
    // so they stay null while a meeting is live.
    delete m_content;
    m_content = nullptr;
    m_bar = m_barFill = nullptr;
    if (live)
        buildLive(*m_featured);
    else
        buildIdle(hub);
}

// Expects m_content to have been deleted by render, and replaces the pointer without looking at
// it.
void LiveMeetingTvCard::buildLive(const LiveMeetingRecord &meeting) {
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("tvLiveContent"));
    m_content->setStyleSheet(QStringLiteral("#tvLiveContent{background:qradialgradient(cx:0.5,"
                                            "cy:0.5,radius:0.7,stop:0 rgba(34,197,94,0.18),"
                                            "stop:1 transparent);}"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // A low screen has no room for the host's initial on a line of its own: it stands at the
    // start of the pill's line, smaller, so that it never covers the join line.
    const bool low = m_screen->height() < compactScreenHeight;
    const int diameter = low ? 22 : 28;
    // Trimmed for the initial: "  maria" gives "M", and a blank name falls back to "A".
    const QString host = meeting.hostName.trimmed();
    auto *initial = plain(host.isEmpty() ? QStringLiteral("A") : host.left(1).toUpper(),
                          QStringLiteral("tvHostInitial"),
                          QStringLiteral("color:white;font-weight:800;border-radius:%1px;"
                                         "background:rgba(34,197,94,0.35);")
                              .arg(diameter / 2));
    initial->setAlignment(Qt::AlignCenter);
    initial->setFixedSize(diameter, diameter);
    auto *top = new QHBoxLayout;
    if (low)
        top->addWidget(initial, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(plain(QStringLiteral("LIVE"), QStringLiteral("tvLivePill"),
                         // A deeper green than the glow's: white reads on it.
                         QStringLiteral("color:white;background:%1;font-weight:800;font-size:8pt;"
                                        "border-radius:7px;padding:1px 7px;")
                             .arg(kLiveGreen.darker(125).name())),
                   0, Qt::AlignVCenter);
    column->addLayout(top);
    if (!low)
        column->addWidget(initial, 0, Qt::AlignHCenter);
    auto *join = plain(QStringLiteral("Join Live Meeting"), QStringLiteral("tvJoinLine"),
                       QStringLiteral("color:white;font-weight:700;"));
    join->setAlignment(Qt::AlignCenter);
    column->addWidget(join);
    auto *name = plain(meeting.hostName, QStringLiteral("tvHostName"),
                       QStringLiteral("color:rgba(255,255,255,0.75);font-size:8pt;"));
    name->setAlignment(Qt::AlignCenter);
    // Ignoring the text's width keeps a long host name from widening the card; it is cut off
    // instead.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(name);
    column->addStretch(1);
    m_screenLayout->addWidget(m_content);
}

// Builds the figures view. A null hub gives zero figures and the matching texts, so loading and
// failure need no branch of their own.
void LiveMeetingTvCard::buildIdle(const LiveMeetingHubData *hub) {
    const LiveMeetingTvAnalytics a = LiveMeetingTvAnalytics::fromHub(hub);
    const bool dark = core::AppTheme::current().palette().isDark();
    const QString text = dark ? QStringLiteral("#F3F4F6") : QStringLiteral("#111827");
    const QString muted = colors::muted().name();
    // Remembered so that resizeEvent can tell when the choice changes. On the first render the
    // layout may not have sized the screen yet; the resize that follows corrects a wrong choice.
    m_compact = m_screen->height() < compactScreenHeight || m_screen->width() < compactScreenWidth;
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("tvIdleContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_compact ? 3 : 5);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("insights"), m_compact ? 13 : 15,
                                                colors::violet));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(m_compact ? 18 : 22, m_compact ? 18 : 22);
    // An opaque tint of the screen's middle colour: over the screen's gradient and lines a
    // translucent one let the thin icon's edges fade into a different ground at every pixel.
    const QColor screenMiddle = dark ? QColor(0x13, 0x15, 0x1A) : QColor(0xF3, 0xF6, 0xFA);
    // Computes what painting a at 14% over b would give, as an opaque value: 200 over 20 gives 28
    // + 17.2, rounded to 45. The ground used for b is the midpoint of the idle gradient in render
    // (#171A20 and #0E1014 give #13151A), so the two must change together.
    const auto mix = [&](int a, int b) {
        return int(std::lround(0.14 * a + 0.86 * b));
    };
    const QColor tint(mix(colors::violet.red(), screenMiddle.red()),
                      mix(colors::violet.green(), screenMiddle.green()),
                      mix(colors::violet.blue(), screenMiddle.blue()));
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;")
                            .arg(tint.name())
                            .arg(m_compact ? 9 : 11));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(plain(QStringLiteral("Live meeting pulse"), QStringLiteral("tvTitle"),
                            QStringLiteral("color:%1;font-weight:700;font-size:%2pt;")
                                .arg(text)
                                .arg(m_compact ? 8 : 9)));
    if (!m_compact)
        titles->addWidget(plain(a.statusLine(), QStringLiteral("tvStatusLine"),
                                QStringLiteral("color:%1;font-size:7pt;").arg(muted)));
    header->addLayout(titles, 1);
    column->addLayout(header);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(m_compact ? 4 : 6);
    // Each pill takes a share of the row in proportion to what it shows, so that the longest
    // label ("Upcoming") reads whole on the narrow home tiles.
    const auto advance = [](const QString &text, qreal points, bool bold) {
        // Measures with the application font because the labels are not yet in a window. The sizes
        // and weights passed in must match the pills' style strings, or the shares of the row no
        // longer fit the texts.
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        font.setBold(bold);
        return QFontMetrics(font).horizontalAdvance(text);
    };
    const int pillMargin = m_compact ? 4 : 6, dotGap = m_compact ? 2 : 3;
    const struct {
        QString label, value;
        QColor accent;
    } figures[] = {{QStringLiteral("Upcoming"), a.upcomingLabel(), kBlue},
                   {QStringLiteral("Done"), a.completedLabel(), colors::green},
                   {QStringLiteral("Avg"), a.averageDurationLabel(), colors::amber}};
    for (const auto &f : figures) {
        auto *pill = new QFrame;
        pill->setObjectName(QStringLiteral("tvPill"));
        pill->setStyleSheet(QStringLiteral("#tvPill{background:%1;border-radius:8px;}")
                                .arg(dark ? QStringLiteral("rgba(255,255,255,0.05)")
                                          : QStringLiteral("rgba(17,24,39,0.04)")));
        auto *pc = new QVBoxLayout(pill);
        pc->setContentsMargins(pillMargin, m_compact ? 1 : 3, pillMargin, m_compact ? 1 : 3);
        pc->setSpacing(0);
        pc->addWidget(plain(f.value, QStringLiteral("pillValue"),
                            QStringLiteral("color:%1;font-weight:700;font-size:%2pt;")
                                .arg(text)
                                .arg(m_compact ? 8 : 10)));
        auto *labelRow = new QHBoxLayout;
        labelRow->setSpacing(dotGap);
        auto *dot = new QLabel;
        dot->setFixedSize(5, 5);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(f.accent.name()));
        labelRow->addWidget(dot);
        labelRow->addWidget(plain(f.label, QStringLiteral("pillLabel"),
                                  QStringLiteral("color:%1;font-size:6pt;").arg(muted)),
                            1);
        pc->addLayout(labelRow);
        // The pill needs the wider of its two lines: the value, or dot, gap and label. In the
        // roomy layout a value of 14 pixels and a label of 36 give max(14, 5 + 3 + 36) = 44.
        const int shown = std::max(advance(f.value, m_compact ? 8 : 10, true),
                                   5 + dotGap + advance(f.label, 6, false));
        // The width in pixels serves as the stretch factor, here 44 + 2 * 6 = 56, so pills share
        // spare or missing room in proportion to their needs.
        pills->addWidget(pill, shown + 2 * pillMargin);
    }
    column->addLayout(pills);
    m_rate = a.completionRate();
    m_bar = new QFrame;
    m_bar->setObjectName(QStringLiteral("tvProgress"));
    m_bar->setFixedHeight(m_compact ? 4 : 5);
    m_bar->setStyleSheet(QStringLiteral("#tvProgress{background:%1;border-radius:2px;}")
                             .arg(dark ? QStringLiteral("rgba(255,255,255,0.08)")
                                       : QStringLiteral("rgba(17,24,39,0.08)")));
    // the fill takes its share of the track through the stretch factors
    auto *track = new QHBoxLayout(m_bar);
    track->setContentsMargins(0, 0, 0, 0);
    track->setSpacing(0);
    m_barFill = new QFrame;
    m_barFill->setObjectName(QStringLiteral("tvProgressFill"));
    m_barFill->setStyleSheet(QStringLiteral("#tvProgressFill{background:%1;border-radius:2px;}")
                                 .arg(colors::green.name()));
    // Stretch factors are whole numbers, so the rate is scaled to thousandths: 0.18 gives 180
    // against 820. The layout then keeps the proportion at any width without code in resizeEvent.
    const int filled = int(std::lround(m_rate * 1000));
    track->addWidget(m_barFill, filled);
    // A full bar has no remainder to add.
    if (filled < 1000)
        track->addStretch(1000 - filled);
    column->addWidget(m_bar);
    if (!m_compact)
        column->addWidget(plain(a.footerLine(), QStringLiteral("tvFooterLine"),
                                QStringLiteral("color:%1;font-size:7pt;").arg(muted)));
    column->addStretch(1);
    // The pulse takes the width it is given: its texts never widen the card past its column.
    for (QLabel *label : m_content->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    m_screenLayout->addWidget(m_content);
}

// Rebuilds the idle content when the screen crosses the compact limits. Qt lets the card's layout
// handle the resize first, so the screen's width is already the new one. The live view is left
// alone, since its low form depends on the fixed height.
void LiveMeetingTvCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // the compact choice follows the screen's size
    if (!m_featured && m_content) {
        const bool compact =
            m_screen->height() < compactScreenHeight || m_screen->width() < compactScreenWidth;
        // Comparing with the stored choice avoids a rebuild at every step of a drag, as render
        // sets m_compact to the new value.
        if (compact != m_compact)
            render();
    }
}

// Opens the room on release, so pressing and then moving off the card cancels the click. Without a
// featured meeting the card does not react.
void LiveMeetingTvCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (m_featured && event->button() == Qt::LeftButton && rect().contains(event->pos()))
        openRoom(m_featured->id);
}

// The id is taken by value because the coroutine outlives the click, and a render in the meantime
// may replace or clear m_featured.
QCoro::Task<> LiveMeetingTvCard::openRoom(QString meetingId) {
    // The card can be destroyed while the room is being opened; the guarded pointer turns null
    // then, and the refresh is skipped.
    QPointer<LiveMeetingTvCard> self(this);
    // Nothing after this wait may use the card's members unless self has been checked.
    const bool opened = co_await openLiveMeetingRoom(this, meetingId);
    if (opened && self)
        core::ProviderScope::root().invalidate(liveMeetingsHubProvider);
}

} // namespace kelmar::live_meetings
