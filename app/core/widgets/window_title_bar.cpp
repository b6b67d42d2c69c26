/*
 * Builds the window's title bar as one widget: a stretching area that drags the window, with
 * window buttons at its right edge that call platform::windowFrame(). The full layout adds
 * refresh, settings, a live pill, a search box and a full-screen toggle; the compact one skips
 * them, so the methods that touch these controls check for it first. Taps and text edits change
 * the bar's state, and rebuild() copies that state into the controls. Colours are looked up during
 * painting by walking from a widget up to its bar, so when followPage() sees a light page come or
 * go, a repaint is enough to recolour the icons and frames.
 */
#include "core/widgets/window_title_bar.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/window_frame.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <cmath>

namespace kelmar {

namespace {

// Names looked up in core::MaterialIcons when painting. The two full-screen names also serve as
// the button's accessible name, so changing them changes what assistive technology reads.
const QString kIconRefresh = QStringLiteral("refresh");
const QString kIconSettings = QStringLiteral("settings");
const QString kIconFullScreen = QStringLiteral("fullscreen");
const QString kIconFullScreenExit = QStringLiteral("fullscreen_exit");
const QString kIconSearch = QStringLiteral("search");
const QString kIconClear = QStringLiteral("clear");

constexpr int kHoverFadeMs = 140;
// The alpha byte is zero here, but QColor::fromRgb() ignores it and gives an opaque colour; the
// pill then sets its own alpha.
constexpr QRgb kLiveGreen = 0x10B981;

// The colours of the bar `w` is part of: the light theme's over a light page of its own.
const core::AppPalette &colors(const QWidget *w) {
    // The walk starts at the widget itself, so the bar can pass `this` as well as its children
    // can.
    for (; w; w = w->parentWidget())
        if (auto *bar = qobject_cast<const WindowTitleBar *>(w))
            return bar->overLightPage() ? core::AppTheme::lightTheme().palette()
                                        : core::AppTheme::current().palette();
    // A widget that is not inside a title bar takes the current theme's colours.
    return core::AppTheme::current().palette();
}

QColor cardColor(const QWidget *w) {
    return colors(w).surface;
}

QColor borderColor(const QWidget *w) {
    return colors(w).divider;
}

QColor iconColor(const QWidget *w) {
    return colors(w).onSurface;
}

// A translucent tint, white on dark and black on light. The alpha is truncated to an integer: on a
// light theme strength 1.0 gives int(12.75) = 12 and 2.0 gives 25; on a dark one they give 15 and
// 30.
QColor hoverColor(const QWidget *w, qreal strength = 1.0) {
    return colors(w).isDark() ? QColor(255, 255, 255, int(255 * 0.06 * strength))
                              : QColor(0, 0, 0, int(255 * 0.05 * strength));
}

void drawIcon(QPainter &p, const QRectF &box, const QString &name, const QColor &color,
              int pixelSize) {
    const auto glyph = core::MaterialIcons::glyph(name);
    // A name the icon set does not know draws nothing and leaves the painter's font and pen as
    // they were.
    if (!glyph)
        return;
    p.setFont(core::MaterialIcons::font(glyph->style, pixelSize));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, glyph->text());
}

// A small icon button with a faint background while hovered.
class TitleActionButton : public QWidget {
public:
    TitleActionButton(const QString &glyph, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_onTap(std::move(onTap))
        , m_fade(new QVariantAnimation(this)) {
        setFixedSize(34, 34);
        // Without this attribute Qt sends no HoverEnter and HoverLeave events, and event() below
        // would never start the fade.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        m_fade->setDuration(kHoverFadeMs);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setGlyph(const QString &glyph) {
        m_glyph = glyph;
        update();
    }
    const QString &glyph() const { return m_glyph; }
    bool isHovered() const { return m_hovered; }
    // Extra turn of the icon about its centre, in radians.
    void setRotation(qreal radians) {
        // Kept in radians and turned into degrees in paintEvent(). The refresh button gets a new
        // value on each step of the bar's spin animation.
        m_rotation = radians;
        update();
    }

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            m_hovered = e->type() == QEvent::HoverEnter;
            m_fade->stop();
            // Starts from the strength reached so far, so a pointer that leaves halfway through
            // fades out from about 0.5 instead of jumping to 1.0 first. Before the first run the
            // animation has no value, and 0.0 is used.
            m_fade->setStartValue(m_fade->currentValue().isValid() ? m_fade->currentValue() : 0.0);
            m_fade->setEndValue(m_hovered ? 1.0 : 0.0);
            m_fade->start();
        }
        return QWidget::event(e);
    }

    // Acts on release, so dragging off the button before letting go cancels the tap. The press is
    // not remembered: a double click brings two releases and runs m_onTap twice. An empty m_onTap
    // does nothing.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    // QWidget ignores mouse presses by default, which would pass them up to the MoveArea around
    // the button and begin a window drag. The double click is accepted for the same reason, or it
    // would maximise the window.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Until the first hover event the animation has no current value, so the plain hover flag
        // decides.
        const qreal hover = m_fade->currentValue().isValid() ? m_fade->currentValue().toReal()
                                                             : (m_hovered ? 1.0 : 0.0);
        if (hover > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(hoverColor(this, hover));
            p.drawRoundedRect(rect(), 8, 8);
        }
        // The background is drawn before this point, so only the icon turns. Moving the origin to
        // the middle lets the icon's box be centred on (0, 0) whatever the button's size,
        // including the 20-pixel clear button.
        p.translate(rect().center() + QPointF(0.5, 0.5));
        // QPainter::rotate() takes degrees: a stored 1.5708 becomes about 90.
        p.rotate(m_rotation * 180.0 / M_PI);
        drawIcon(p, QRectF(-17, -17, 34, 34), m_glyph, iconColor(this), WindowTitleBar::kIconSize);
    }

private:
    QString m_glyph;
    std::function<void()> m_onTap;
    QVariantAnimation *m_fade;
    bool m_hovered = false;
    qreal m_rotation = 0;
};

enum class WindowButtonKind { Minimize, MaximizeOrRestore, Close };

// The window buttons on the right, sized from the frame metrics.
class WindowButton : public QWidget {
public:
    WindowButton(WindowButtonKind kind, QSize size, QWidget *parent)
        : QWidget(parent)
        , m_kind(kind) {
        setFixedSize(size);
        setAttribute(Qt::WA_Hover);
    }

protected:
    bool event(QEvent *e) override {
        // paintEvent() reads underMouse() afresh, so a change of hover needs nothing but a
        // repaint.
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent *e) override {
        m_pressed = e->button() == Qt::LeftButton;
        update();
    }
    // Qt sends the second press of a double click as this event instead of a press, so m_pressed
    // stays false and the release after it is not a click. A double click on a button therefore
    // acts once.
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A click needs a left press on this button and a release inside it. The result is taken
        // before m_pressed is cleared, and the flag is cleared before the frame is called, so the
        // button is already back in its normal state when the window changes.
        const bool click = m_pressed && rect().contains(e->position().toPoint());
        m_pressed = false;
        update();
        if (!click)
            return;
        platform::WindowFrame &frame = platform::windowFrame();
        switch (m_kind) {
        case WindowButtonKind::Minimize:
            frame.minimize();
            break;
        case WindowButtonKind::MaximizeOrRestore:
            frame.maximizeOrRestore();
            break;
        case WindowButtonKind::Close:
            frame.close();
            break;
        }
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const bool hovered = underMouse();
        QColor fg = iconColor(this);
        if (m_kind == WindowButtonKind::Close) {
            if (m_pressed || hovered) {
                // Close has its own reds, darker while pressed, with a white cross so that it
                // stands out on either theme. The other buttons double the theme's hover tint
                // while pressed.
                p.fillRect(rect(), m_pressed ? QColor(0xB7, 0x1C, 0x1C) : QColor(0xD3, 0x2F, 0x2F));
                fg = Qt::white;
            }
        } else if (m_pressed || hovered) {
            p.fillRect(rect(), hoverColor(this, m_pressed ? 2.0 : 1.0));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fg, 1.0));
        p.setBrush(Qt::NoBrush);
        const QPointF c = QRectF(rect()).center();
        const qreal h = 5; // half the glyph's 10-pixel side
        switch (m_kind) {
        case WindowButtonKind::Minimize:
            p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
            break;
        case WindowButtonKind::MaximizeOrRestore:
            // Asked at each paint, so the glyph follows the real window state even when something
            // other than this button changed it.
            if (platform::windowFrame().isMaximized()) {
                // The restore glyph is two overlapping squares within the same 10 pixels. With the
                // centre at (0, 0), the front one runs from (-5, -3) to (3, 5).
                p.drawRect(QRectF(c.x() - h, c.y() - h + 2, 2 * h - 2, 2 * h - 2));
                // The back square is an open path, (-3, -3), (-3, -5), (5, -5), (5, 3), (3, 3),
                // which leaves out the part the front square would cover.
                QPainterPath back;
                back.moveTo(c.x() - h + 2, c.y() - h + 2);
                back.lineTo(c.x() - h + 2, c.y() - h);
                back.lineTo(c.x() + h, c.y() - h);
                back.lineTo(c.x() + h, c.y() + h - 2);
                back.lineTo(c.x() + h - 2, c.y() + h - 2);
                p.drawPath(back);
            } else {
                p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h));
            }
            break;
        case WindowButtonKind::Close:
            p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
            p.drawLine(QPointF(c.x() + h, c.y() - h), QPointF(c.x() - h, c.y() + h));
            break;
        }
    }

private:
    WindowButtonKind m_kind;
    bool m_pressed = false;
};

// Where a press-and-drag moves the window and a double click maximises or restores it. Controls
// inside keep their own clicks: only events they leave unhandled arrive here.
class MoveArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A press only records where it happened; the drag waits for real movement, so a plain click
    // or the start of a double click does not move the window.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton) {
            m_pressAt = e->globalPosition().toPoint();
            m_dragPending = true;
        }
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!m_dragPending || !(e->buttons() & Qt::LeftButton))
            return;
        // Measured in global coordinates as horizontal plus vertical distance. With a start
        // distance of 10, moving 6 right and 4 down is enough.
        if ((e->globalPosition().toPoint() - m_pressAt).manhattanLength() <
            QApplication::startDragDistance())
            return;
        // Cleared before the call so that one press asks for at most one drag, whatever moves
        // follow.
        m_dragPending = false;
        // A refused drag changes nothing.
        platform::windowFrame().startDrag();
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_dragPending = false; }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton) {
            // The button is still down at this point; with no drag pending, moving the mouse
            // before releasing it does not drag the window just maximised or restored.
            m_dragPending = false;
            platform::windowFrame().maximizeOrRestore();
        }
    }

private:
    QPoint m_pressAt;
    bool m_dragPending = false;
};

// The green "Live" pill.
class StatusPill : public QWidget {
public:
    explicit StatusPill(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("TitleBarStatusPill"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 4, 10, 4);
        layout->setSpacing(6);
        auto *dot = new QWidget(this);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(QStringLiteral("background:#10B981;border-radius:4px;"));
        auto *label = new QLabel(QStringLiteral("Live"), this);
        label->setObjectName(QStringLiteral("TitleBarStatusText"));
        QFont font = label->font();
        font.setPointSize(11);
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color:#10B981;background:transparent;"));
        layout->addWidget(dot);
        layout->addWidget(label);
        // Keeps the pill at the size its text needs; the search box takes the spare width instead.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = QColor::fromRgb(kLiveGreen);
        fill.setAlphaF(0.10);
        QColor line = QColor::fromRgb(kLiveGreen);
        line.setAlphaF(0.25);
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole line
        // inside the widget. Half the height as corner radius gives round ends.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
};

// The rounded frame of the search box.
class SearchFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(borderColor(this), 1));
        p.setBrush(hoverColor(this, 0.6));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// An icon that takes no input, drawn at 60% of the icon colour, with two spare pixels on each side
// of the glyph.
class IconLabel : public QWidget {
public:
    IconLabel(const QString &glyph, int size, QWidget *parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_size(size) {
        setFixedSize(size + 4, size + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QColor c = iconColor(this);
        c.setAlphaF(0.6);
        drawIcon(p, rect(), m_glyph, c, m_size);
    }

private:
    QString m_glyph;
    int m_size;
};

} // namespace

WindowTitleBar::WindowTitleBar(std::function<void()> onRefresh,
                               std::function<void()> onToggleFullScreen, QWidget *parent)
    : WindowTitleBar(Layout::Full, std::move(onRefresh), std::move(onToggleFullScreen), parent) {}

// A bar with just the move area and the window buttons. The widget is created with `new` and
// belongs to `parent`; with a null parent the caller must delete it.
WindowTitleBar *WindowTitleBar::compact(QWidget *parent) {
    return new WindowTitleBar(Layout::Compact, {}, {}, parent);
}

WindowTitleBar::WindowTitleBar(Layout layout, std::function<void()> onRefresh,
                               std::function<void()> onToggleFullScreen, QWidget *parent)
    : QWidget(parent)
    , m_onRefresh(std::move(onRefresh))
    , m_onToggleFullScreen(std::move(onToggleFullScreen))
    , m_compact(layout == Layout::Compact)
    , m_spinController(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("WindowTitleBar"));
    setAttribute(Qt::WA_StyledBackground, false);

    const platform::TitleBarMetrics metrics =
        platform::titleBarMetrics(platform::windowFrame().frameMetrics());
    // The bar asks for 48 pixels; the title-bar box fixes it to the system's title-bar height.
    const int height = int(std::round(metrics.height));
    setFixedHeight(height);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 1); // the bottom border line
    row->setSpacing(0);

    auto *move = new MoveArea(this);
    move->setObjectName(QStringLiteral("TitleBarMoveArea"));
    // The stretch factor gives the move area all the width the buttons leave. Widgets are added
    // left to right, so buildActions() has to run before the window buttons are added for the
    // full-screen button to land between the two.
    row->addWidget(move, 1);
    if (!m_compact)
        buildActions(move, row, height);

    const QSize buttonSize(int(std::round(metrics.buttonWidth)),
                           int(std::round(metrics.buttonHeight)));
    auto *minimize = new WindowButton(WindowButtonKind::Minimize, buttonSize, this);
    minimize->setObjectName(QStringLiteral("TitleBarMinimizeButton"));
    auto *maximize = new WindowButton(WindowButtonKind::MaximizeOrRestore, buttonSize, this);
    maximize->setObjectName(QStringLiteral("TitleBarMaximizeButton"));
    auto *close = new WindowButton(WindowButtonKind::Close, buttonSize, this);
    close->setObjectName(QStringLiteral("TitleBarCloseButton"));
    for (QWidget *button : {static_cast<QWidget *>(minimize), static_cast<QWidget *>(maximize),
                            static_cast<QWidget *>(close)})
        row->addWidget(button, 0, Qt::AlignTop);

    // Must come after buildActions(), because in the full layout it dereferences the controls
    // created there.
    rebuild();
    // Pages can be followed only when the parent is an AppNavigator; under any other parent the
    // bar keeps the current theme's colours.
    if (auto *navigator = qobject_cast<core::AppNavigator *>(parent))
        connect(navigator, &core::AppNavigator::routesChanged, this, &WindowTitleBar::followPage);
    followPage();
}

void WindowTitleBar::buildActions(QWidget *move, QHBoxLayout *row, int height) {
    m_spinController->setStartValue(0.0);
    m_spinController->setEndValue(1.0);
    m_spinController->setDuration(int(kSpinPeriod.count()));
    // Loops until stopped; the timer in _handleRefresh() ends it.
    m_spinController->setLoopCount(-1);
    connect(m_spinController, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The animation runs from 0 to 1, one full turn in radians per loop: 0.25 gives about
        // 1.57, a quarter turn. The button is created further down, so the animation must not be
        // started before this method has finished.
        static_cast<TitleActionButton *>(m_refreshButton)->setRotation(v.toReal() * 6.2831);
    });

    auto *moveRow = new QHBoxLayout(move);
    moveRow->setContentsMargins(12, 0, 12, 0);
    moveRow->setSpacing(8);

    m_refreshButton = new TitleActionButton(
        kIconRefresh, [this] { _handleRefresh(); }, move);
    m_refreshButton->setObjectName(QStringLiteral("TitleBarRefreshButton"));
    // A page with nothing to refresh shows no refresh button.
    if (!m_onRefresh)
        m_refreshButton->hide();
    auto *settings = new TitleActionButton(kIconSettings, {}, move);
    settings->setObjectName(QStringLiteral("TitleBarSettingsButton"));
    moveRow->addWidget(m_refreshButton);
    moveRow->addWidget(settings);
    moveRow->addWidget(new StatusPill(move));

    auto *searchBox = new SearchFrame(move);
    searchBox->setObjectName(QStringLiteral("TitleBarSearchBox"));
    // At most 42 pixels high, and never higher than the bar: a bar of 32 gives 32, one of 48 gives
    // 42.
    searchBox->setFixedHeight(std::min(42, height));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 0, 8, 0);
    searchRow->setSpacing(6);
    searchRow->addWidget(new IconLabel(kIconSearch, kIconSize, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("TitleBarSearchField"));
    m_search->setFrame(false);
    // Taken by a click only: a page that opens leaves the keyboard on its own first field.
    m_search->setFocusPolicy(Qt::ClickFocus);
    m_search->setPlaceholderText(QStringLiteral("Search members, meetings, documents..."));
    m_search->setStyleSheet(QStringLiteral(
        "QLineEdit{background:transparent;border:none;padding:0;margin:0;min-height:0;}"));
    searchRow->addWidget(m_search, 1);
    // Clearing the field emits textChanged, which runs rebuild() and hides this very button.
    m_clearButton = new TitleActionButton(
        kIconClear, [this] { m_search->clear(); }, searchBox);
    m_clearButton->setObjectName(QStringLiteral("TitleBarSearchClear"));
    m_clearButton->setFixedSize(20, 20);
    searchRow->addWidget(m_clearButton);
    auto *badge = new QLabel(QStringLiteral("Ctrl+K"), searchBox);
    badge->setObjectName(QStringLiteral("TitleBarShortcutBadge"));
    badge->setStyleSheet(
        QStringLiteral(
            "QLabel{font-size:10px;padding:1px 6px;border-radius:6px;border:1px solid %1;}")
            .arg(borderColor(this).name()));
    searchRow->addWidget(badge);
    moveRow->addWidget(searchBox, 1);
    // Each edit re-evaluates whether the clear button shows: it appears with the first character
    // and goes with the last.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });

    // A child of the bar, not of the move area, so it sits beside the window buttons.
    m_fullScreenButton = new TitleActionButton(
        kIconFullScreen, [this] { _toggleFullscreen(); }, this);
    m_fullScreenButton->setObjectName(QStringLiteral("TitleBarFullScreenButton"));
    row->addWidget(m_fullScreenButton);
    row->addSpacing(4);
}

void WindowTitleBar::followPage() {
    const core::AppNavigator *navigator = qobject_cast<core::AppNavigator *>(parentWidget());
    const QWidget *page = navigator ? navigator->currentPage() : nullptr;
    // A page without the property yields an invalid QVariant, which reads as false, so pages count
    // as not light unless they say otherwise. The same holds when there is no navigator or no
    // page.
    const bool light = page && page->property(lightPageProperty).toBool();
    // Route changes between pages of the same kind stop here, without a new palette or a repaint.
    if (light == m_overLightPage)
        return;
    m_overLightPage = light;
    // The search field and the badge take their texts from the palette.
    setPalette(light ? core::AppTheme::lightTheme().qpalette() : QPalette());
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

// The stopped animation keeps its last value, so the refreshing flag is what makes an idle bar
// report 0.
qreal WindowTitleBar::spinValue() const {
    return m_refreshing ? m_spinController->currentValue().toReal() : 0.0;
}

// A bar without a search field reports an empty text.
QString WindowTitleBar::searchText() const {
    return m_search ? m_search->text() : QString();
}

void WindowTitleBar::_handleRefresh() {
    // Taps during a running spin are dropped, so the callback runs at most once per spin. A
    // compact bar has no button to turn.
    if (m_refreshing || m_compact)
        return;
    m_refreshing = true;
    m_spinController->start();
    // The flag and the animation are set first, so a callback that triggers another refresh is
    // turned away. The spin's time is counted from the callback's return and does not depend on
    // when any work it started finishes.
    if (m_onRefresh)
        m_onRefresh();
    // The refresh callback may replace this bar; the wait then ends without effect.
    platform::clock().singleShot(kRefreshSpinDuration, this, [this] {
        m_spinController->stop();
        // Stopping leaves the icon at whatever angle it had reached, so it is turned upright by
        // hand.
        static_cast<TitleActionButton *>(m_refreshButton)->setRotation(0);
        m_refreshing = false;
    });
}

void WindowTitleBar::_toggleFullscreen() {
    // The bar keeps its own flag and flips it on each tap. The icon is updated before the callback
    // runs, so it already shows the new state if the callback looks at the bar.
    m_fullScreen = !m_fullScreen;
    rebuild();
    if (m_onToggleFullScreen)
        m_onToggleFullScreen();
}

void WindowTitleBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), cardColor(this));
    // The border fills the bottom pixel row, which the layout's one-pixel bottom margin keeps free
    // of child widgets.
    p.fillRect(QRect(0, height() - 1, width(), 1), borderColor(this));
}

// Brings the controls in line with m_fullScreen and the search text. It can be called at any time
// after construction, and returns at once for a compact bar, which has none of these controls.
void WindowTitleBar::rebuild() {
    if (m_compact)
        return;
    // The cast holds because buildActions() stores a TitleActionButton in this member.
    static_cast<TitleActionButton *>(m_fullScreenButton)
        ->setGlyph(m_fullScreen ? kIconFullScreenExit : kIconFullScreen);
    // The icon's name, for assistive technology (and tests).
    m_fullScreenButton->setAccessibleName(m_fullScreen ? kIconFullScreenExit : kIconFullScreen);
    m_clearButton->setVisible(!m_search->text().isEmpty());
    update();
}

} // namespace kelmar
