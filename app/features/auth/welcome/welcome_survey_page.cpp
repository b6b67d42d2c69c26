/*
 * Shows a celebration, then a survey, then a closing choice of where to go, over a gradient with
 * small glyphs falling across it. Control runs through _phase and _currentQuestion: handlers
 * change them and call sync(), which brings the widgets built in the constructor into line.
 * Answers gather in _answers under the 1-based question number, and _submitSurvey writes them to
 * the backend before the last phase opens. One timer ends the celebration, a second adds falling
 * items and a third repaints them. Entrance animations wait until their phase is both current and
 * visible.
 */
#include "features/auth/welcome/welcome_survey_page.h"
#include "core/widgets/button_text.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "core/widgets/entrance_effect.h"
#include "core/widgets/flow_layout.h"
#include "features/auth/onboarding_routes.h"
#include "features/auth/widgets/page_mount.h"
#include "features/auth/widgets/progress_ring.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace kelmar {

namespace {

// In milliseconds, so about 30 repaints a second. Poses are computed from the clock, so another
// value changes how smooth the fall looks but not how fast it is.
constexpr int frameInterval = 33; // the falls move between shower ticks

// A failure the page raises itself; its text carries the "Exception: " prefix.
struct SurveyFailure : std::runtime_error {
    // The text is held as UTF-8 and _submitSurvey decodes it the same way. With the prefix added
    // there, a missing user reads "Error: Exception: User not authenticated".
    explicit SurveyFailure(const QString &message)
        : std::runtime_error(("Exception: " + message).toStdString()) {}
};

// Makes a wrapping, transparent label. The object name matters beyond styling: playPhaseEntrance
// looks up several of these labels by it. The colour is pasted into a style sheet, so it must be
// written in style sheet syntax, such as "#FBBF24" or "rgba(255,255,255,200)".
QLabel *label(const QString &text, const QString &name, const QFont &font, QWidget *parent,
              const QString &color = QStringLiteral("white"),
              Qt::Alignment align = Qt::AlignCenter) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(font);
    l->setWordWrap(true);
    l->setAlignment(align);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color));
    return l;
}

// Wraps a phase so that it scrolls when the window is too short. The returned area has no parent
// yet; the stacked widget that receives it becomes its owner, as the area becomes the owner of the
// content.
QScrollArea *phaseScroll(QWidget *content) {
    auto *scroll = new QScrollArea;
    // Lets the content grow to the size of the viewport; without it the stretches inside each
    // phase would have no spare height to centre with.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The selector reaches the viewport and the content widget as well as the area itself. If one
    // of them painted a background, it would hide the gradient and the falling items that the page
    // draws beneath.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Each option holds the value stored as the answer, the text on its tile and an icon key for
// _getIconData. The order is part of the contract: _validateCurrent and _submitSurvey treat
// question 4 as the multiple choice, and _validateCurrent treats question 5 as the free text. The
// list must also have at least totalQuestions entries, since sync() and _submitSurvey index it by
// question number minus one.
const QList<SurveyQuestion> &WelcomeSurveyPage::questions() {
    // Built on the first call and kept for the life of the program, so callers may hold references
    // into it.
    static const QList<SurveyQuestion> list = {
        {QStringLiteral("What excites you most about managing your association with Kelmar?"),
         QStringLiteral("single_select"),
         {{"member-tracking", "Easy member tracking & profiles", "fa-users"},
          {"dues-collection", "Secure dues collection & invoicing", "fa-hand-holding-usd"},
          {"meetings", "Effortless meeting scheduling", "fa-calendar-alt"},
          {"analytics", "Powerful analytics & insights", "fa-chart-line"}}},
        {QStringLiteral("How many members are in your association?"),
         QStringLiteral("single_select"),
         {{"under-50", "Under 50 members", "fa-user-friends"},
          {"50-200", "50 - 200 members", "fa-user-group"},
          {"200-500", "200 - 500 members", "fa-users-line"},
          {"500-plus", "500+ members", "fa-users-rays"}}},
        {QStringLiteral("What type of association are you building?"),
         QStringLiteral("single_select"),
         {{"professional", "Professional Association", "fa-briefcase"},
          {"alumni", "Alumni Network", "fa-graduation-cap"},
          {"non-profit", "Non-Profit Organization", "fa-hands-helping"},
          {"trade", "Trade Union", "fa-handshake"},
          {"social", "Social Club", "fa-champagne-glasses"},
          {"other", "Other", "fa-star"}}},
        {QStringLiteral("Any features you're particularly looking forward to?"),
         QStringLiteral("multi_select"),
         {{"document-vault", "Document Vault & Secure Storage", "fa-folder"},
          {"role-access", "Role-Based Access Control", "fa-user-shield"},
          {"financial-reports", "Financial Reports & Analytics", "fa-chart-pie"},
          {"communication-tools", "Member Communication Tools", "fa-message"},
          {"event-management", "Event & Meeting Management", "fa-calendar"},
          {"election-management", "Election Management & Voting", "fa-vote-yea"}}},
        {QStringLiteral("How can we make your start even better?"), QStringLiteral("text"), {}},
    };
    return list;
}

// showerTick draws an index from 0 to 5, so the list needs at least six colours, and a seventh
// would not be picked until that bound is raised too.
const QList<QColor> &WelcomeSurveyPage::showerColors() {
    static const QList<QColor> colors = {QColor(0x66, 0x7E, 0xEA), QColor(0x76, 0x4B, 0xA2),
                                         QColor(0xF0, 0x93, 0xFB), QColor(0xF5, 0x57, 0x6C),
                                         QColor(0x4F, 0xAC, 0xFE), QColor(0x00, 0xF2, 0xFE)};
    return colors;
}

// Translates the icon keys of the questions and service cards into Material icon names. Two keys
// may share a glyph, as "fa-users" and "fa-user-friends" both give "people".
QString WelcomeSurveyPage::_getIconData(const QString &key) {
    static const QMap<QString, QString> icons = {
        {"fa-users", "people"},
        {"fa-hand-holding-usd", "attach_money"},
        {"fa-calendar-alt", "calendar_today"},
        {"fa-chart-line", "trending_up"},
        {"fa-user-friends", "people"},
        {"fa-user-group", "group"},
        {"fa-users-line", "people_outline"},
        {"fa-users-rays", "group_add"},
        {"fa-briefcase", "work"},
        {"fa-graduation-cap", "school"},
        {"fa-hands-helping", "favorite"},
        {"fa-handshake", "handshake"},
        {"fa-champagne-glasses", "celebration"},
        {"fa-star", "star"},
        {"fa-folder", "folder"},
        {"fa-user-shield", "admin_panel_settings"},
        {"fa-chart-pie", "pie_chart"},
        {"fa-message", "message"},
        {"fa-calendar", "event"},
        {"fa-vote-yea", "how_to_vote"},
    };
    // A key without an entry falls back to a star, so a new option still gets an icon before the
    // table knows its key.
    return icons.value(key, QStringLiteral("star"));
}

// The order counts: the three builders create the widgets that sync() dereferences, so sync() can
// run only after them. The page is not visible yet, so this first sync() fills in the texts and
// the grid but leaves the entrance animation to showEvent.
WelcomeSurveyPage::WelcomeSurveyPage(const QString &associationName, QWidget *parent)
    : QWidget(parent)
    , m_associationName(associationName)
    , _random(QRandomGenerator::securelySeeded()) {
    setObjectName(QStringLiteral("WelcomeSurveyPage"));
    // Tells Qt not to clear the page before painting, which obliges paintEvent to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_phases = new QStackedWidget(this);
    m_phases->setObjectName(QStringLiteral("surveyPhases"));
    m_phases->setAttribute(Qt::WA_TranslucentBackground);
    // The stack index equals the phase number, since sync() passes _phase straight to
    // setCurrentIndex. The pages must therefore be added in this order: celebration 0, survey 1,
    // final 2.
    m_phases->addWidget(phaseScroll(_buildCelebrationPhase()));
    m_phases->addWidget(phaseScroll(_buildSurveyPhase()));
    m_phases->addWidget(phaseScroll(_buildFinalPhase()));
    root->addWidget(m_phases);
    _startCelebration();
    _startContinuousShower();
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(frameInterval);
    // Only asks for a repaint. Nothing is moved here, because poseOf derives each position from
    // the item's creation time; with no items there is nothing to animate and the repaint is
    // skipped.
    connect(m_frameTimer, &QTimer::timeout, this, [this] {
        if (!_fallingItems.isEmpty())
            update();
    });
    m_frameTimer->start();
    sync();
}

WelcomeSurveyPage::~WelcomeSurveyPage() = default;

// Leads from phase 0 to phase 1 without any input. The timer is a child of the page, so it goes
// away with it and cannot fire on a deleted page.
void WelcomeSurveyPage::_startCelebration() {
    _celebrationTimer = new QTimer(this);
    // Without this the timer would keep firing and pull the page back to the survey after the
    // final phase had opened.
    _celebrationTimer->setSingleShot(true);
    connect(_celebrationTimer, &QTimer::timeout, this, [this] {
        _phase = 1;
        sync();
    });
    _celebrationTimer->start(int(celebrationDuration.count()));
}

// Adds a batch of items on every tick for as long as the page lives, whatever the phase, so the
// fall carries on behind the survey and the final screen.
void WelcomeSurveyPage::_startContinuousShower() {
    _flowerTimer = new QTimer(this);
    connect(_flowerTimer, &QTimer::timeout, this, [this] {
        if (!auth::isMounted(this))
            return;
        showerTick(QDateTime::currentMSecsSinceEpoch());
        update();
    });
    _flowerTimer->start(int(showerInterval.count()));
}

// Adds new items, then drops those whose fall is over, so the list stays bounded as long as ticks
// keep coming. The time is a parameter, so that creation and expiry within one tick use the same
// instant.
void WelcomeSurveyPage::showerTick(qint64 nowMs) {
    // bounded(3) gives 0, 1 or 2, so each tick adds two to four items.
    const int count = 2 + int(_random.bounded(3));
    for (int i = 0; i < count; ++i) {
        FallingItem item;
        // A percentage of the page width rather than pixels, so items in flight keep their
        // relative place when the window is resized.
        item.left = 100 * _random.generateDouble();
        // The fall lasts from 6 up to 14 seconds, and the size on the next line runs from 8 up to
        // 24 pixels.
        item.duration = 6 + 8 * _random.generateDouble();
        item.size = 8 + 16 * _random.generateDouble();
        item.type = _random.bounded(2) == 0 ? QStringLiteral("star") : QStringLiteral("flower");
        item.color = showerColors().at(int(_random.bounded(6)));
        // Not an angle to hold but a turning rate: poseOf turns the item by this many degrees for
        // every 50 pixels of height.
        item.rotation = 360 * _random.generateDouble();
        item.createdAt = nowMs;
        _fallingItems.append(item);
    }
    // The duration is in seconds and the times are in milliseconds, hence the factor. An item with
    // a duration of 6 is dropped at the first tick more than 6000 ms after its creation.
    _fallingItems.removeIf(
        [nowMs](const FallingItem &f) { return nowMs - f.createdAt > f.duration * 1000; });
}

// Works out where an item is at the given time from its stored start values alone, without
// changing it. The same item and time give the same pose while the page keeps its size, so skipped
// or extra repaints do not disturb the fall.
WelcomeSurveyPage::ItemPose WelcomeSurveyPage::poseOf(const FallingItem &item, qint64 nowMs) const {
    ItemPose pose;
    const double h = height();
    const double durationMs = std::round(item.duration * 1000);
    // Progress from 0 to 1. The clamp holds an item that is past its time at the end of its path
    // until showerTick removes it, and covers a clock that has stepped back. A zero duration
    // counts as finished instead of dividing by zero.
    const double t =
        durationMs > 0 ? std::clamp((nowMs - item.createdAt) / durationMs, 0.0, 1.0) : 1.0;
    // The path starts 100 pixels above the page and ends 100 below it. On a page 800 high, t = 0.5
    // gives -100 + 1000 × 0.5 = 400, the middle.
    pose.top = -100 + (h + 200) * t;
    // Subtracting half the size centres the item on its percentage: left 50, width 1000 and size
    // 20 give 490.
    pose.left = item.left * width() / 100 - item.size / 2;
    // Fully visible strictly inside the window, with 300 ms fades at the edges.
    const double speed = durationMs > 0 ? (h + 200) / durationMs : 1; // pixels per ms
    // The distance covered in 300 ms, at least one pixel so that the division below is defined.
    // With a height of 800 and a fall of 10 s the speed is 0.1 pixels per ms, so the fade is 30
    // pixels long.
    const double ramp = std::max(1.0, speed * 300);
    const bool inside = pose.top > 0 && pose.top < h;
    // The nearer edge decides the opacity. With a ramp of 30, an item at top 15 is half visible,
    // and so is one 15 pixels above the bottom. On or outside the edges it is 0, and paintEvent
    // skips the item.
    pose.opacity = inside ? std::clamp(std::min(pose.top, h - pose.top) / ramp, 0.0, 1.0) : 0.0;
    // The turn follows the height: at top 100 with a rotation of 90 the item stands at 2 × 90 =
    // 180 degrees. Above the page top is negative, and so is the angle.
    const double degrees = (pose.top / 50) * item.rotation;
    const double radians = degrees * 3.14159 / 180;
    // Back to degrees, since QPainter::rotate takes those.
    pose.angle = radians * 180 / M_PI;
    return pose;
}

// Paints the background and the falling items; the phases are child widgets and so appear on top
// of them.
void WelcomeSurveyPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    // The celebration has a dark two-colour gradient and the other phases share a lighter one with
    // three stops. This is why sync() must end with a repaint when the phase changes.
    if (_phase == 0) {
        g.setColorAt(0, QColor(0x0A, 0x19, 0x2F));
        g.setColorAt(1, QColor(0x1E, 0x3A, 0x8A));
    } else {
        g.setColorAt(0, QColor(0x66, 0x7E, 0xEA));
        g.setColorAt(0.5, QColor(0x76, 0x4B, 0xA2));
        g.setColorAt(1, QColor(0xF0, 0x93, 0xFB));
    }
    p.fillRect(rect(), g);
    // Read once, so that every item in this frame is placed for the same instant.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const FallingItem &item : std::as_const(_fallingItems)) {
        const ItemPose pose = poseOf(item, now);
        if (pose.opacity <= 0)
            continue;
        // The glyph is requested in whole pixels, and never smaller than one.
        const int px = std::max(1, int(std::round(item.size)));
        const QPixmap glyph = core::MaterialIcons::pixmap(item.type == QLatin1String("star")
                                                              ? QStringLiteral("star")
                                                              : QStringLiteral("assistant_photo"),
                                                          px, item.color);
        p.save();
        p.setOpacity(pose.opacity);
        // The origin moves to the centre of the item before the rotation, and the pixmap is then
        // drawn half a size up and left of it. Rotating first would swing the item around the
        // corner of the page instead of around itself.
        p.translate(pose.left + item.size / 2, pose.top + item.size / 2);
        p.rotate(pose.angle);
        p.drawPixmap(QPointF(-item.size / 2, -item.size / 2), glyph);
        p.restore();
    }
}

// Builds one card without a parent; it gets one when sync() places it in the service grid. The
// icon argument is a key for _getIconData, not a Material name.
QWidget *WelcomeSurveyPage::_buildServiceCard(const QString &icon, const QString &name,
                                              const QString &desc) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("serviceCard"));
    card->setProperty("iconName", _getIconData(icon));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The rule is tied to the object name because a style sheet also applies to child widgets; a
    // bare rule would draw the border around each label inside as well.
    card->setStyleSheet(QStringLiteral("#serviceCard { background-color: rgba(255,255,255,28);"
                                       " border: 1px solid rgba(255,255,255,60);"
                                       " border-radius: 16px; }"));
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(16, 16, 16, 16);
    auto *glyph = new QLabel(card);
    glyph->setObjectName(QStringLiteral("serviceIcon"));
    glyph->setPixmap(core::MaterialIcons::pixmap(_getIconData(icon), 28, QColor(0xFB, 0xBF, 0x24)));
    glyph->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *title =
        label(name, QStringLiteral("serviceName"), core::AppTypography::font(16, QFont::Bold), card,
              QStringLiteral("white"), Qt::AlignLeft);
    auto *text = label(desc, QStringLiteral("serviceDesc"), core::AppTypography::bodySmall(), card,
                       QStringLiteral("rgba(255,255,255,200)"), Qt::AlignLeft);
    // Leaves room for two lines of description, plus two pixels, so that a long text cannot make
    // one card taller than that allows.
    text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2 + 2);
    // The icon spans both rows, with the name and the description stacked beside it in the column
    // that takes the spare width.
    grid->addWidget(glyph, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(text, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(14);
    return card;
}

// Creates the cards but leaves the grid empty, because the number of columns depends on the width.
// sync() places the cards, and takes an empty grid as the sign that this has not been done yet.
QWidget *WelcomeSurveyPage::_buildCelebrationPhase() {
    auto *phase = new QWidget;
    phase->setObjectName(QStringLiteral("celebrationPhase"));
    auto *v = new QVBoxLayout(phase);
    v->setContentsMargins(32, 48, 32, 48);
    v->setSpacing(16);
    v->addStretch(1);
    v->addWidget(
        label(QStringLiteral("Admin, Welcome to Kelmar!"), QStringLiteral("celebrationHeading"),
              core::AppTypography::font(40, QFont::ExtraBold), phase, QStringLiteral("#FBBF24")));
    // The label reads its text as rich text because of the bold tag, so the name is escaped first.
    // A name such as "R&D <North>" then shows as typed instead of being taken for markup.
    v->addWidget(label(QStringLiteral("<b style='color:#FBBF24'>%1</b>, You've just unlocked ")
                           .arg(m_associationName.toHtmlEscaped()),
                       QStringLiteral("celebrationLine"), core::AppTypography::font(20), phase));
    v->addWidget(label(QStringLiteral("professional association management."),
                       QStringLiteral("celebrationLine2"), core::AppTypography::font(20), phase));
    const QList<QStringList> services = {
        {"fa-users", "Member Management", "Seamless member tracking & profiles"},
        {"fa-hand-holding-usd", "Dues Tracking", "Secure collection & invoicing"},
        {"fa-calendar-alt", "Meeting Scheduling", "Effortless event organization"},
        {"fa-file-shield", "Document Vault", "Secure storage & sharing"},
        {"fa-chart-pie", "Financial Reports", "Advanced analytics & insights"},
        {"fa-user-shield", "Role-Based Access", "Granular permission controls"},
    };
    for (const QStringList &s : services)
        m_serviceCards << _buildServiceCard(s[0], s[1], s[2]);
    m_serviceGrid = new QGridLayout;
    m_serviceGrid->setSpacing(16);
    v->addLayout(m_serviceGrid);
    v->addStretch(1);
    return phase;
}

// Builds the fixed frame of the survey once and leaves the parts that vary empty. sync() fills in
// the number, the question text and the button captions, and rebuildAnswerControl fills the answer
// host.
QWidget *WelcomeSurveyPage::_buildSurveyPhase() {
    auto *phase = new QWidget;
    phase->setObjectName(QStringLiteral("surveyPhase"));
    auto *v = new QVBoxLayout(phase);
    v->setContentsMargins(24, 40, 24, 40);
    v->setSpacing(18);
    v->addWidget(label(QStringLiteral("Help Us Serve You Better"), QStringLiteral("surveyHeading"),
                       core::AppTypography::font(36, QFont::Bold), phase));
    v->addWidget(label(QStringLiteral("Quick questions to personalize your Kelmar experience"),
                       QStringLiteral("surveyLine"), core::AppTypography::bodyLarge(), phase,
                       QStringLiteral("rgba(255,255,255,220)")));

    auto *column = new QWidget(phase);
    column->setObjectName(QStringLiteral("surveyColumn"));
    column->setMaximumWidth(900);
    auto *cv = new QVBoxLayout(column);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(14);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(label(QStringLiteral("Progress"), QStringLiteral("progressLabel"),
                                 core::AppTypography::font(14, QFont::Medium), column,
                                 QStringLiteral("white"), Qt::AlignLeft));
    m_progressText =
        label({}, QStringLiteral("progressText"), core::AppTypography::font(14, QFont::Medium),
              column, QStringLiteral("white"), Qt::AlignRight);
    progressRow->addWidget(m_progressText);
    cv->addLayout(progressRow);
    m_progress = new QProgressBar(column);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    // sync() sets the value to the current question number, so the bar counts the question on
    // screen as reached: with five questions, the second one shows 40 % and the last a full bar.
    m_progress->setRange(0, totalQuestions);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: rgba(255,255,255,60); border: none; border-radius: 4px; }"
        " QProgressBar::chunk { background-color: #FBBF24; border-radius: 4px; }"));
    cv->addWidget(m_progress);

    auto *card = new QWidget(column);
    card->setObjectName(QStringLiteral("questionCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(
        QStringLiteral("#questionCard { background-color: white; border-radius: 20px; }"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 24, 24, 24);
    cardColumn->setSpacing(18);
    auto *head = new QHBoxLayout;
    m_badge = new QLabel(card);
    m_badge->setObjectName(QStringLiteral("questionBadge"));
    // A fixed square of 40 with a corner radius of 20 in the style sheet makes the badge a circle;
    // change the two together.
    m_badge->setFixedSize(40, 40);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFont(core::AppTypography::font(16, QFont::Bold));
    m_badge->setStyleSheet(QStringLiteral("QLabel { background-color: #FBBF24; color: #1E293B;"
                                          " border-radius: 20px; }"));
    head->addWidget(m_badge, 0, Qt::AlignTop);
    m_questionText =
        label({}, QStringLiteral("questionText"), core::AppTypography::font(20, QFont::DemiBold),
              card, QStringLiteral("#1E293B"), Qt::AlignLeft | Qt::AlignVCenter);
    head->addWidget(m_questionText, 1);
    cardColumn->addLayout(head);
    m_answerHost = new QWidget(card);
    m_answerHost->setObjectName(QStringLiteral("answerHost"));
    m_answerLayout = new QVBoxLayout(m_answerHost);
    m_answerLayout->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(m_answerHost);
    cv->addWidget(card);

    auto *buttonRow = new QWidget(column);
    buttonRow->setObjectName(QStringLiteral("surveyButtonRow"));
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_back = new QPushButton(QStringLiteral("Back"), buttonRow);
    m_back->setObjectName(QStringLiteral("surveyBackButton"));
    m_back->setIcon(core::MaterialIcons::icon(QStringLiteral("arrow_back"), Qt::white));
    m_back->setMinimumHeight(48);
    m_back->setStyleSheet(QStringLiteral("QPushButton { background-color: rgba(255,255,255,50);"
                                         " color: white; border: 1px solid rgba(255,255,255,120);"
                                         " border-radius: 12px; padding: 0 20px; }"));
    connect(m_back, &QPushButton::clicked, this, &WelcomeSurveyPage::_prev);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    m_next = new QPushButton(buttonRow);
    m_next->setObjectName(QStringLiteral("surveyNextButton"));
    m_next->setMinimumSize(150, 48);
    // Puts the icon to the right of the caption, so that the arrow follows "Next".
    m_next->setLayoutDirection(Qt::RightToLeft);
    m_next->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #10B981; color: white;"
                       " border: none; border-radius: 12px; padding: 0 20px;"
                       " font-weight: 600; }"
                       " QPushButton:disabled { background-color: rgba(16,185,129,150); }"));
    connect(m_next, &QPushButton::clicked, this, &WelcomeSurveyPage::_next);
    // A child of the button rather than part of a layout, so sync() has to centre it by hand.
    auto *spinner = new auth::ProgressRing(Qt::white, 20, m_next);
    m_nextSpinner = spinner;
    buttons->addWidget(m_next);
    cv->addWidget(buttonRow);

    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum of 900.
    // Beyond that the rest is shared equally by the two sides, which keeps the column centred.
    centre->addWidget(column, 1000);
    centre->addStretch(1);
    v->addLayout(centre);
    v->addStretch(1);
    return phase;
}

// Leads to the member import in place of this page. The import page is built only once a navigator
// has been found, so none is left without an owner.
QWidget *WelcomeSurveyPage::_buildAnimatedImportButton() {
    auto *b = new QPushButton(QStringLiteral("Import Existing Members"));
    b->setObjectName(QStringLiteral("importMembersButton"));
    b->setIcon(core::MaterialIcons::icon(QStringLiteral("upload"), QColor(0x2D, 0x7A, 0xFF)));
    b->setMinimumHeight(54);
    b->setFont(core::AppTypography::font(16, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: white; color: #2D7AFF;"
                                    " border: 2px solid #2D7AFF; border-radius: 14px; }"));
    connect(b, &QPushButton::clicked, this, [this] {
        if (auto *nav = core::AppNavigator::of(this))
            nav->pushReplacement(auth::buildImportMemberPage());
    });
    return b;
}

QWidget *WelcomeSurveyPage::_buildAnimatedDashboardButton() {
    auto *b = new QPushButton(QStringLiteral("Go to Dashboard"));
    b->setObjectName(QStringLiteral("goToDashboardButton"));
    b->setIcon(core::MaterialIcons::icon(QStringLiteral("dashboard"), QColor(0x1E, 0x29, 0x3B)));
    b->setMinimumHeight(54);
    b->setFont(core::AppTypography::font(16, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: #FBBF24; color: #1E293B;"
                                    " border: none; border-radius: 14px; }"));
    // The returned task is dropped; the coroutine still runs to its end and handles its own
    // failures.
    connect(b, &QPushButton::clicked, this, [this] { goToDashboard(); });
    return b;
}

// The button row starts out horizontal without final widths; sync() sets its direction and the
// widths of the buttons. The container is kept in a member because both sync() and
// playPhaseEntrance look for the buttons in it.
QWidget *WelcomeSurveyPage::_buildFinalPhase() {
    auto *phase = new QWidget;
    phase->setObjectName(QStringLiteral("finalPhase"));
    auto *v = new QVBoxLayout(phase);
    v->setContentsMargins(32, 48, 32, 48);
    v->setSpacing(20);
    v->addStretch(1);
    v->addWidget(label(QStringLiteral("Ready to Begin Your Journey?"),
                       QStringLiteral("finalHeading"), core::AppTypography::font(38, QFont::Bold),
                       phase));
    v->addWidget(label(QStringLiteral("Your association management dashboard is ready. Start by "
                                      "importing existing members or explore your new dashboard."),
                       QStringLiteral("finalText"), core::AppTypography::bodyLarge(), phase));
    m_finalButtons = new QWidget(phase);
    m_finalButtons->setObjectName(QStringLiteral("finalButtons"));
    // sync() casts this layout back to QBoxLayout to turn it, so it must stay one.
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight, m_finalButtons);
    row->setSpacing(16);
    row->addStretch(1);
    row->addWidget(_buildAnimatedImportButton());
    row->addWidget(_buildAnimatedDashboardButton());
    row->addStretch(1);
    v->addWidget(m_finalButtons);
    v->addStretch(1);
    return phase;
}

// Empties the answer host and builds the control for the current question from _answers. It runs
// after each choice as well as on a new question, so a tile's look follows from the stored answer
// and is not switched in place. It reads _isMobile, which sync() therefore updates first.
void WelcomeSurveyPage::rebuildAnswerControl() {
    while (QLayoutItem *item = m_answerLayout->takeAt(0)) {
        if (QLayout *grid = item->layout()) { // the item is the grid itself
            while (QLayoutItem *inner = grid->takeAt(0)) {
                if (QWidget *w = inner->widget()) {
                    // A tile may be the sender of the tap being handled: delete it later, and
                    // take it out of the page now.
                    w->hide();
                    // Detaching at once also keeps the old tiles out of the findChildren call in
                    // playAnswerEntrance, which may run before the deferred deletion happens.
                    w->setParent(nullptr);
                    w->deleteLater();
                }
                // Frees only the layout item; the widget it referred to has its own deferred
                // deletion.
                delete inner;
            }
            // The grid and the item are one object here, so this frees both, and the continue
            // keeps the delete at the end of the loop from freeing it again.
            delete grid;
            continue;
        }
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // The old editor is on its way out, so the pointer must not outlive it. Null also tells
    // setTextAnswer and playAnswerEntrance that the question on screen has tiles.
    m_textAnswer = nullptr;
    const SurveyQuestion &q = questions().at(_currentQuestion - 1);
    if (q.type == QLatin1String("text")) {
        m_textAnswer = new QPlainTextEdit(m_answerHost);
        m_textAnswer->setObjectName(QStringLiteral("surveyTextAnswer"));
        m_textAnswer->setPlaceholderText(
            QStringLiteral("Your suggestions, expectations, or anything you'd like us to know..."));
        // Room for five lines of text, plus 24 pixels for the padding and the frame.
        m_textAnswer->setFixedHeight(QFontMetrics(m_textAnswer->font()).lineSpacing() * 5 + 24);
        m_textAnswer->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #F9FAFB;"
                                                   " color: #1E293B; border: 1px solid #E5E7EB;"
                                                   " border-radius: 12px; padding: 8px; }"));
        // Starts empty each time the question is shown; every change stores the whole text.
        connect(m_textAnswer, &QPlainTextEdit::textChanged, this,
                [this] { _answers[_currentQuestion] = m_textAnswer->toPlainText(); });
        m_answerLayout->addWidget(m_textAnswer);
        return;
    }
    // Wide: content-sized tiles flowing like text. Narrow: one full-width column.
    QLayout *grid = _isMobile ? static_cast<QLayout *>(new QVBoxLayout) : new FlowLayout(12);
    grid->setSpacing(12);
    // An unanswered question gives an invalid variant, which converts to an empty list or an empty
    // string, so no tile comes out selected.
    const QVariant answer = _answers.value(_currentQuestion);
    for (int i = 0; i < q.options.size(); ++i) {
        const SurveyOption &o = q.options[i];
        const bool selected = q.type == QLatin1String("multi_select")
                                  ? answer.toStringList().contains(o.value)
                                  : answer.toString() == o.value;
        auto *tile = new QPushButton(m_answerHost);
        tile->setObjectName(QStringLiteral("optionTile"));
        tile->setProperty("optionValue", o.value);
        tile->setProperty("selected", selected);
        // Doubled, so that a button draws "&" itself rather than underlining the next letter.
        tile->setText(core::buttonText(o.text));
        tile->setMinimumHeight(52);
        tile->setIcon(core::MaterialIcons::icon(_getIconData(o.icon),
                                                selected ? Qt::white : QColor(0x7C, 0x3A, 0xED)));
        tile->setIconSize(QSize(22, 22));
        // The border and the left padding add up to 16 pixels in both looks, 2 + 14 when selected
        // and 1 + 15 when not, so the content does not shift sideways when a tile is chosen.
        tile->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background-color: #10B981; color: white;"
                                      " border: 2px solid #10B981; border-radius: 12px;"
                                      " text-align: left; padding: 0 14px; font-weight: 600; }")
                     : QStringLiteral("QPushButton { background-color: #F9FAFB; color: #1E293B;"
                                      " border: 1px solid #E5E7EB; border-radius: 12px;"
                                      " text-align: left; padding: 0 15px; }"));
        const QString value = o.value;
        // The lambda keeps its own copy of the value, because each tile needs a different one and
        // the loop variable is gone by the time of the click.
        connect(tile, &QPushButton::clicked, this, [this, value] { chooseOption(value); });
        grid->addWidget(tile);
    }
    m_answerLayout->addLayout(grid);
}

// Stores a tap in _answers and redraws the tiles from there. A multiple choice toggles: with "a"
// and "b" picked, tapping "a" leaves "b". A single choice overwrites the earlier answer, so
// tapping the chosen tile again changes nothing. On the text question nothing is stored.
void WelcomeSurveyPage::chooseOption(const QString &value) {
    const SurveyQuestion &q = questions().at(_currentQuestion - 1);
    if (q.type == QLatin1String("multi_select")) {
        QStringList picked = _answers.value(_currentQuestion).toStringList();
        if (picked.contains(value))
            picked.removeAll(value);
        else
            picked.append(value);
        // Stored as a QStringList, the type that _validateCurrent checks for and that
        // _submitSurvey joins.
        _answers[_currentQuestion] = picked; // stored even when empty
    } else if (q.type == QLatin1String("single_select")) {
        _answers[_currentQuestion] = value;
    }
    rebuildAnswerControl();
}

// Works only while the text question is on screen. The answer is not written here: setting the
// text makes the editor emit textChanged, and that handler stores it.
void WelcomeSurveyPage::setTextAnswer(const QString &text) {
    if (m_textAnswer)
        m_textAnswer->setPlainText(text);
}

// Tells whether the current question may be left by Next. For the single choices it is enough that
// an answer is stored, since chooseOption stores nothing but a tapped value.
bool WelcomeSurveyPage::_validateCurrent() const {
    if (!_answers.contains(_currentQuestion))
        return false;
    const QVariant answer = _answers.value(_currentQuestion);
    // An entry alone is not enough here: picking a feature and then removing it leaves an empty
    // list behind.
    if (_currentQuestion == 4)
        return answer.typeId() == QMetaType::QStringList && !answer.toStringList().isEmpty();
    // The editor stores every change, including spaces or a text that was deleted again, so only
    // what remains after trimming counts.
    if (_currentQuestion == 5)
        return !answer.toString().trimmed().isEmpty();
    return true;
}

// Moves on or, from the last question, submits. With an invalid answer it does nothing and shows
// no message. The submit task is dropped on purpose of control flow only: it runs on by itself and
// reports through sync() and showError.
void WelcomeSurveyPage::_next() {
    if (!_validateCurrent())
        return;
    if (_currentQuestion >= totalQuestions) {
        _submitSurvey();
        return;
    }
    ++_currentQuestion;
    sync();
}

// Goes back without validating; answers already given stay in _answers and the tiles show them
// again. The check keeps the number at 1 or more, which the list index in sync() relies on.
void WelcomeSurveyPage::_prev() {
    if (_currentQuestion <= 1)
        return;
    --_currentQuestion;
    sync();
}

// Shows the message through the navigator above this page. Without one the message is dropped, and
// returning before the label is created avoids leaving it without an owner.
void WelcomeSurveyPage::showError(const QString &message) {
    auto *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    auto *l = new QLabel(message);
    l->setObjectName(QStringLiteral("surveyErrorSnack"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel { background-color: #EF4444; color: white;"
                                    " border-radius: 10px; padding: 14px 16px; }"));
    nav->showSnackBar(l, errorSnackDuration);
}

// Saves the answers and then marks the user as done. Each step throws on failure, and the single
// exit below turns that into a message and makes the button usable again, so the user can retry
// from the same question. The page can be deleted at any co_await, so afterwards members are
// reached only through self, once it has been checked.
QCoro::Task<> WelcomeSurveyPage::_submitSurvey() {
    QPointer<WelcomeSurveyPage> self(this);
    // A second call while one is running ends here, so one set of answers is not sent twice at the
    // same time.
    if (_isSubmitting)
        co_return;
    _isSubmitting = true;
    // Shows the spinner and disables the button before the first request goes out.
    sync();
    QString failure;
    try {
        auto &client = core::BackendClient::instance();
        const std::optional<core::User> user = client.auth().currentUser();
        if (!user)
            throw SurveyFailure(QStringLiteral("User not authenticated"));
        auto read = client.from(QStringLiteral("users"))
                        .select(QStringLiteral("association_id"))
                        .eq(QStringLiteral("id"), user->id)
                        .maybeSingle();
        const std::optional<QJsonObject> row = co_await read;
        if (!row)
            throw SurveyFailure(QStringLiteral("User profile not found"));
        const QJsonValue associationId = row->value(QStringLiteral("association_id"));
        // Both cases count as missing: a column that is null and one that is absent from the row.
        if (associationId.isNull() || associationId.isUndefined())
            throw SurveyFailure(QStringLiteral("Association not found"));
        // The page may have gone during the read. Leaving here means nothing is written, since the
        // answers lived in the page.
        if (!self)
            co_return;
        // The answers as they stand now: they can still change while the read ran.
        QJsonArray rows;
        for (int n = 1; n <= totalQuestions; ++n) {
            const QVariant answer = self->_answers.value(n);
            // The multiple choice becomes one string: "document-vault" and "role-access" are saved
            // as "document-vault, role-access". The other answers are plain strings already.
            const QString text =
                n == 4 ? answer.toStringList().join(QStringLiteral(", ")) : answer.toString();
            rows.append(QJsonObject{{QStringLiteral("user_id"), user->id},
                                    {QStringLiteral("association_id"), associationId},
                                    {QStringLiteral("question_number"), n},
                                    {QStringLiteral("question_text"), questions().at(n - 1).text},
                                    {QStringLiteral("answer"), text}});
        }
        // All the rows go in one request, and select() asks for the stored rows back, so that an
        // empty result can be told apart from a successful save.
        auto insert = client.from(QStringLiteral("survey_responses")).insert(rows).select().rows();
        const QJsonArray inserted = co_await insert;
        if (inserted.isEmpty())
            throw SurveyFailure(QStringLiteral("Failed to save survey responses"));
        // Comes after the insert has been confirmed, so a failed save does not leave the user
        // marked as having completed the survey. From here on only local values are used, so the
        // update goes ahead even if the page has been closed.
        auto mark = client.from(QStringLiteral("users"))
                        .update({{QStringLiteral("survey_completed"), true}})
                        .eq(QStringLiteral("id"), user->id)
                        .execute();
        co_await mark;
    } catch (const core::BackendException &e) {
        // This text is shown as it comes, without the "Exception: " prefix that SurveyFailure
        // adds.
        failure = e.text();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Cleared on success and on failure alike, and before sync(), which would otherwise leave the
    // button disabled and the spinner running.
    self->_isSubmitting = false;
    if (failure.isEmpty()) {
        self->_phase = 2;
    } else {
        self->showError(QStringLiteral("Error: ") + failure);
    }
    self->sync();
}

// Finds out which screen comes next and replaces this page with it. The new screen belongs to this
// coroutine until the navigator takes it, so each path that does not hand it over deletes it.
QCoro::Task<> WelcomeSurveyPage::goToDashboard() {
    QPointer<WelcomeSurveyPage> self(this);
    try {
        auto resolution = auth::resolveFirstScreen(&core::BackendClient::instance(), false);
        QWidget *screen = co_await resolution;
        // The lookup takes time and the user may have left meanwhile; pushing then would replace
        // whatever page is on show by now.
        if (!auth::isMounted(self)) {
            delete screen;
            co_return;
        }
        if (auto *nav = core::AppNavigator::of(self))
            nav->pushReplacement(screen);
        else
            delete screen;
    } catch (...) {
        // The final phase stays; the button can be pressed again.
    }
}

// The entrance animations of the first phase start here, because the sync() in the constructor ran
// while the page was still hidden.
void WelcomeSurveyPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    sync();
}

namespace {

using Entrance = EntranceEffect::Entrance;
using Part = EntranceEffect::Part;

// Describes a fade without delay; play() or EntranceEffect::play then applies it to a widget.
Entrance fadeIn(std::chrono::milliseconds duration) {
    Entrance entrance;
    entrance.fade = Part{duration, {}, QEasingCurve::OutCubic};
    return entrance;
}

Entrance scaleIn(std::chrono::milliseconds duration) {
    Entrance entrance;
    entrance.scale = Part{duration, {}, QEasingCurve::OutCubic};
    return entrance;
}

// Finds the widget by object name and does nothing if there is none. A name changed in one of the
// builders must be changed in playPhaseEntrance too, or the animation is lost without any error.
void play(QWidget *root, const QString &name, const Entrance &entrance) {
    if (auto *w = root->findChild<QWidget *>(name))
        EntranceEffect::play(w, entrance);
}

} // namespace

// Plays the animations of a phase as it comes into view. The phase is recorded first, so later
// calls of sync() from resizing or new answers do not start them again.
void WelcomeSurveyPage::playPhaseEntrance(int phase) {
    m_enteredPhase = phase;
    QWidget *root = m_phases->widget(phase);
    if (phase == 0) {
        play(root, QStringLiteral("celebrationHeading"), scaleIn(celebrationHeadingScale));
        play(root, QStringLiteral("celebrationLine"), fadeIn(celebrationLineFade));
        play(root, QStringLiteral("celebrationLine2"), fadeIn(celebrationLine2Fade));
        // Card i rises and fades in on the later part of one shared span, starting at i × 5 %.
        for (int i = 0; i < m_serviceCards.size(); ++i) {
            // The delay and the duration add up to the whole span, so all cards finish together.
            // Card 3 waits 15 % of the span and moves during the remaining 85 %.
            const auto delay = serviceCardEntrance * i / 20;
            const Part part{serviceCardEntrance - delay, delay, QEasingCurve::OutQuad};
            Entrance entrance;
            entrance.fade = part;
            entrance.rise = part;
            entrance.riseDistance = 20;
            EntranceEffect::play(m_serviceCards[i], entrance);
        }
    } else if (phase == 1) {
        play(root, QStringLiteral("surveyHeading"), scaleIn(surveyHeadingScale));
        play(root, QStringLiteral("surveyLine"), fadeIn(surveyLineFade));
        play(root, QStringLiteral("questionCard"), scaleIn(questionCardScale));
        play(root, QStringLiteral("surveyButtonRow"), fadeIn(surveyButtonRowFade));
        // The answers of the first question come in with the rest of the phase; for later
        // questions sync() makes this call.
        playAnswerEntrance();
    } else {
        play(root, QStringLiteral("finalHeading"), scaleIn(finalHeadingScale));
        play(root, QStringLiteral("finalText"), fadeIn(finalTextFade));
        EntranceEffect::play(m_finalButtons, fadeIn(finalButtonsFade));
        for (QPushButton *b : m_finalButtons->findChildren<QPushButton *>())
            EntranceEffect::play(b, scaleIn(finalButtonScale));
    }
}

// Animates what rebuildAnswerControl has just built, so it must run after it. chooseOption does
// not call it, and a tap therefore recolours the tiles without moving them.
void WelcomeSurveyPage::playAnswerEntrance() {
    if (m_textAnswer) {
        EntranceEffect::play(m_textAnswer, scaleIn(textAnswerScale));
        return;
    }
    const QList<QPushButton *> tiles =
        m_answerHost->findChildren<QPushButton *>(QStringLiteral("optionTile"));
    for (int i = 0; i < tiles.size(); ++i) {
        // There is no delay: all tiles start together and each one takes a little longer than the
        // one before, so they settle one after another.
        const Part part{optionTileEntrance + optionTileStagger * i, {}, QEasingCurve::OutCubic};
        Entrance entrance;
        entrance.fade = part;
        entrance.scale = part;
        EntranceEffect::play(tiles[i], entrance);
    }
}

// Needed for the switch between narrow and wide, and to centre the spinner again when the button
// changes size.
void WelcomeSurveyPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sync();
}

// Brings every widget into line with _phase, _currentQuestion, _isMobile and _isSubmitting. It may
// be called at any time once the phases are built, and repeated calls are cheap because the grid,
// the answers and the animations are redone only when their own condition has changed.
void WelcomeSurveyPage::sync() {
    const bool mobile = width() < narrowWidth;
    // The empty grid forces one pass on the first call, even when the width agrees with the
    // initial value of _isMobile. Without it the cards would not be placed.
    const bool layoutChanged = mobile != _isMobile || m_serviceGrid->count() == 0;
    _isMobile = mobile;
    m_phases->setCurrentIndex(_phase);
    if (layoutChanged) {
        const int columns = mobile ? 2 : 3;
        while (m_serviceGrid->count() > 0)
            m_serviceGrid->takeAt(0);
        // Fills the grid row by row: card 4 lands in row 1, column 1 with three columns, and in
        // row 2, column 0 with two.
        for (int i = 0; i < m_serviceCards.size(); ++i)
            m_serviceGrid->addWidget(m_serviceCards[i], i / columns, i % columns);
        static_cast<QBoxLayout *>(m_finalButtons->layout())
            ->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        for (QPushButton *b : m_finalButtons->findChildren<QPushButton *>()) {
            if (mobile) {
                // Undoes setFixedWidth, which sets both the minimum and the maximum, so that the
                // stacked buttons can follow the width of the window.
                b->setMinimumWidth(0);
                b->setMaximumWidth(QWIDGETSIZE_MAX);
            } else {
                b->setFixedWidth(300);
            }
        }
    }
    m_progressText->setText(
        QStringLiteral("Question %1 of %2").arg(_currentQuestion).arg(totalQuestions));
    m_progress->setValue(_currentQuestion);
    m_badge->setText(QString::number(_currentQuestion));
    m_questionText->setText(questions().at(_currentQuestion - 1).text);
    // Rebuilding on each call would throw away the editor while the user types. A change of layout
    // needs it as well, because the tiles sit in a different kind of layout.
    if (m_shownQuestion != _currentQuestion || layoutChanged) {
        // A new question's answers come in; a mere change of layout shows them at once.
        const bool newQuestion = m_shownQuestion != _currentQuestion;
        // Set before the rebuild, which is why newQuestion has to be worked out beforehand.
        m_shownQuestion = _currentQuestion;
        rebuildAnswerControl();
        // Leaves out the moment when the survey phase itself is coming in, as playPhaseEntrance
        // animates the answers then.
        if (newQuestion && m_enteredPhase == 1 && _phase == 1)
            playAnswerEntrance();
    }
    // A hidden page keeps its entrance for later, and showEvent calls sync() again to play it.
    if (isVisible() && m_enteredPhase != _phase)
        playPhaseEntrance(_phase);
    m_back->setVisible(_currentQuestion > 1);
    const bool last = _currentQuestion == totalQuestions;
    m_next->setEnabled(!_isSubmitting);
    // The caption and the icon are cleared during a submit, so the spinner has the button to
    // itself.
    m_next->setText(_isSubmitting ? QString()
                    : last        ? QStringLiteral("Submit")
                                  : QStringLiteral("Next"));
    m_next->setIcon(_isSubmitting
                        ? QIcon()
                        : core::MaterialIcons::icon(last ? QStringLiteral("check")
                                                         : QStringLiteral("arrow_forward"),
                                                    Qt::white));
    m_nextSpinner->setVisible(_isSubmitting);
    // The ring is 20 pixels wide and high. On a button of 150 × 48 it goes to x = 65 and y = 14.
    m_nextSpinner->move((m_next->width() - 20) / 2, (m_next->height() - 20) / 2);
    update();
}

} // namespace kelmar
