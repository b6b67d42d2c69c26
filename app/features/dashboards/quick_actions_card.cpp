/*
 * Builds the shortcut card as a grid of self-painted tiles and runs the plan check behind a tap.
 * The grid is thrown away and rebuilt when the action list or the width class changes, so lasting
 * state (tags, pressed label, layout choice) lives in the card and `syncLocks` writes locks and
 * tags back onto the tiles. A tap goes from the tile's mouse handlers through a guarded callback
 * to `_handleActionTap`, which waits for the gate and then either dispatches the action or shows
 * the plan dialog.
 */
#include "features/dashboards/quick_actions_card.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/dashboards/dashboard_motion.h"
#include "features/learning_lab/pages/learning_lab_page.h"

#include <algorithm>

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kelmar::dashboards {

using core::AppTheme;
using core::MaterialIcons;

const QString QuickActionsCard::kTitle = QStringLiteral("Quick Actions");

namespace {

// One tile, which paints its own border and fill while child labels show icon, text and tag. It
// knows nothing of plans: the card tells it through `sync` what to show and hears of taps and
// presses through two callbacks.
class ActionButton final : public QFrame {
public:
    ActionButton(const QuickAction &action, bool stacked, int iconSize, std::function<void()> onTap,
                 std::function<void(bool)> onPressed, QWidget *parent)
        : QFrame(parent)
        , m_action(action)
        , m_iconSize(iconSize)
        , m_onTap(std::move(onTap))
        , m_onPressed(std::move(onPressed)) {
        // The card finds its tiles by this object name and the "label" property, so both must stay
        // in step with `button()` and `syncLocks()`.
        setObjectName(QStringLiteral("quickAction"));
        setProperty("label", action.label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(stacked ? 96 : 64);
        QBoxLayout *box = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                  : static_cast<QBoxLayout *>(new QHBoxLayout(this));
        box->setContentsMargins(12, 12, 12, 12);
        box->setSpacing(stacked ? 8 : 10);
        box->addStretch(1);
        m_icon = new QLabel(this);
        m_icon->setObjectName(QStringLiteral("quickActionIcon"));
        m_icon->setAlignment(Qt::AlignCenter);
        box->addWidget(m_icon, 0, Qt::AlignCenter);
        auto *label = new QLabel(action.label, this);
        label->setObjectName(QStringLiteral("quickActionLabel"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true); // a row of them fits a narrow column
        label->setStyleSheet(QStringLiteral("font-weight:600;border:none;"));
        box->addWidget(label, 0, Qt::AlignCenter);
        m_tag = new QLabel(QStringLiteral("New"), this);
        m_tag->setObjectName(QStringLiteral("quickActionTag"));
        m_tag->setStyleSheet(
            QStringLiteral("color:#7C3AED;font-size:11px;font-weight:700;border:none;"));
        m_tag->hide();
        box->addWidget(m_tag, 0, Qt::AlignCenter);
        box->addStretch(1);
        // The animated scale is kept in a property that `paintEvent` reads back, so a new press
        // can start from wherever the last animation stopped.
        m_scaleMotion = new Motion(this, [this](qreal scale) {
            setProperty("pressScale", scale);
            update();
        });
        m_colourMotion = new Motion(this, [this](qreal mix) {
            m_mix = mix;
            setProperty("borderWidth", 1 + 0.3 * mix);
            update();
        });
        setProperty("pressScale", 1.0);
        setProperty("borderWidth", 1.0);
    }

    // Must run once after construction, since the constructor leaves the icon without a pixmap and
    // the tag hidden. "locked" is stored on the icon label for `isButtonLocked` to read.
    void sync(bool locked, bool tagged) {
        m_icon->setProperty("locked", locked);
        QColor muted = AppTheme::current().palette().mutedText();
        muted.setAlphaF(0.55);
        m_icon->setPixmap(locked
                              ? MaterialIcons::pixmap(QStringLiteral("lock_outline"), m_iconSize,
                                                      muted, core::IconStyle::Round)
                              : MaterialIcons::pixmap(m_action.icon, m_iconSize, m_action.color));
        m_tag->setVisible(tagged);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto &palette = AppTheme::current().palette();
        QColor rest = palette.cardBorder();
        rest.setAlphaF(0.5);
        QColor accent = m_action.color;
        accent.setAlphaF(0.55);
        // Linear blend per channel: `m_mix` 0 gives the resting border, 1 the accent. The fill
        // below fades in the same way, so in the light theme a half-way press paints it at 0.10 *
        // 0.5 = 0.05 opacity.
        const QColor border(int(rest.red() + (accent.red() - rest.red()) * m_mix),
                            int(rest.green() + (accent.green() - rest.green()) * m_mix),
                            int(rest.blue() + (accent.blue() - rest.blue()) * m_mix),
                            int(rest.alpha() + (accent.alpha() - rest.alpha()) * m_mix));
        QColor fill = m_action.color;
        fill.setAlphaF((palette.isDark() ? 0.16 : 0.10) * m_mix);
        const qreal width = property("borderWidth").toReal();
        const qreal scale = property("pressScale").toReal();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // Moving the origin to the centre before scaling shrinks the frame evenly: at 0.97 a 100
        // pixel wide tile draws 1.5 pixels in from either side. The child labels paint themselves
        // and keep their size.
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
        p.setPen(QPen(border, width));
        p.setBrush(fill);
        // The pen straddles the path, so half its width is taken off every side to keep the outer
        // edge inside the widget; a 1.3 border is inset by 0.65.
        const qreal inset = width / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 16, 16);
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            setPressed(true);
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        // Dragging off the button cancels the press.
        if (m_pressed && !rect().contains(e->pos()))
            setPressed(false);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton)
            return;
        // Worked out before `setPressed(false)`, which clears `m_pressed`. The card has therefore
        // already dropped its pressed label when the tap callback runs.
        const bool tap = m_pressed && rect().contains(e->pos());
        setPressed(false);
        if (tap && m_onTap)
            m_onTap();
    }
    // A tile hidden in mid-press may get no release, so the press is ended here.
    void hideEvent(QHideEvent *) override { setPressed(false); }

private:
    // Repeated calls with the same state do nothing, which lets release, drag-off and hide all
    // call it freely. Both animations start from the current value, so a quick release turns back
    // without a jump.
    void setPressed(bool pressed) {
        if (pressed == m_pressed)
            return;
        m_pressed = pressed;
        m_scaleMotion->play(property("pressScale").toReal(), pressed ? 0.97 : 1.0,
                            motion::pressScaleMs, QEasingCurve::OutCubic);
        m_colourMotion->play(m_mix, pressed ? 1.0 : 0.0, motion::pressColourMs,
                             QEasingCurve::Linear);
        if (m_onPressed)
            m_onPressed(pressed);
    }

    QuickAction m_action;
    int m_iconSize;
    std::function<void()> m_onTap;
    std::function<void(bool)> m_onPressed;
    QLabel *m_icon;
    QLabel *m_tag;
    Motion *m_scaleMotion;
    Motion *m_colourMotion;
    bool m_pressed = false;
    qreal m_mix = 0; // 0 at rest, 1 fully pressed
};

} // namespace

QuickActionsCard::QuickActionsCard(ClientSidebarRole role, QList<QuickAction> actions,
                                   bool mayUpgrade, QWidget *parent)
    : QFrame(parent)
    , m_role(role)
    , m_actions(std::move(actions))
    , m_mayUpgrade(mayUpgrade) {
    setObjectName(QStringLiteral("quickActionsCard"));
    const auto &palette = AppTheme::current().palette();
    setStyleSheet(QStringLiteral("#quickActionsCard{background:%1;border:1px solid %2;"
                                 "border-radius:16px;}")
                      .arg(palette.isDark() ? QStringLiteral("#121417") : QStringLiteral("white"),
                           palette.divider.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);
    auto *title = new QLabel(kTitle, this);
    title->setObjectName(QStringLiteral("quickActionsTitle"));
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;border:none;"));
    column->addWidget(title);
    // Connected before `load()` so that a change signalled during the call is not missed;
    // `syncLocks` returns early then, as no grid exists yet.
    PlanGate &gate = PlanGate::shared();
    connect(&gate, &PlanGate::entitlementChanged, this, &QuickActionsCard::syncLocks);
    gate.load();
    // Both layout values must be set before `rebuild()`, which reads them. They may be provisional
    // here, and `showEvent` checks them again once the card is in its window.
    m_compact = wantsCompact();
    m_rowLength = wantedRowLength();
    rebuild();
}

QuickActionsCard::~QuickActionsCard() = default;

QStringList QuickActionsCard::labels() const {
    QStringList out;
    for (const QuickAction &a : m_actions)
        out << a.label;
    return out;
}

// Null for an unknown label. The pointer lasts only until the next `rebuild()`, which deletes the
// tiles.
QWidget *QuickActionsCard::button(const QString &label) const {
    if (!m_grid)
        return nullptr;
    for (QWidget *b : m_grid->findChildren<QWidget *>(QStringLiteral("quickAction")))
        if (b->property("label").toString() == label)
            return b;
    return nullptr;
}

// Reports what the tile shows now, not a fresh answer from the gate; false when there is no such
// tile.
bool QuickActionsCard::isButtonLocked(const QString &label) const {
    QWidget *b = button(label);
    QWidget *icon = b ? b->findChild<QWidget *>(QStringLiteral("quickActionIcon")) : nullptr;
    return icon && icon->property("locked").toBool();
}

// The row length depends on the number of actions, so it is worked out again before the rebuild.
void QuickActionsCard::setActions(QList<QuickAction> actions) {
    m_actions = std::move(actions);
    m_rowLength = wantedRowLength();
    rebuild();
}

// Removing first keeps a label in the list at most once. Tags outlive a rebuild because they are
// held by the card, not the tile.
void QuickActionsCard::setTag(const QString &label, bool shown) {
    m_tagged.removeAll(label);
    if (shown)
        m_tagged << label;
    syncLocks();
}

bool QuickActionsCard::isUngated(const QString &) const {
    return false;
}

// A card without a parent is its own window, and its width says nothing about the layout around
// it, so it counts as wide. A 767 pixel window is compact, 768 is not.
bool QuickActionsCard::wantsCompact() const {
    const QWidget *w = window();
    return w && w != this && w->width() < kCompactBelow;
}

// Six actions give rows of 3 in a 1100 pixel window and one row of 6 from 1200; four actions stay
// in one row at either width.
int QuickActionsCard::wantedRowLength() const {
    const QWidget *w = window();
    const bool narrowWindow = w && w != this && w->width() < kFullRowFrom;
    return m_actions.size() > 4 && narrowWindow ? 3 : int(m_actions.size());
}

void QuickActionsCard::rebuild() {
    delete m_grid;
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("quickActionsGrid"));
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    const bool member = m_role == ClientSidebarRole::member;
    const bool admin = m_role == ClientSidebarRole::assocAdmin;
    // Icon above text when compact for any role; in the wide layout only the administrator and the
    // member get icon and text side by side.
    const bool stacked = m_compact || (!admin && !member);
    const int iconSize = admin ? 34 : (m_compact ? 38 : 32);
    // The callbacks hold this guarded pointer rather than `this`, so they do nothing once the card
    // is gone.
    QPointer<QuickActionsCard> self(this);
    for (int i = 0; i < m_actions.size(); ++i) {
        const QuickAction &a = m_actions[i];
        auto *b = new ActionButton(
            a, stacked, iconSize,
            [self, label = a.label] {
                if (self) {
                    auto tap = self->_handleActionTap(label);
                    Q_UNUSED(tap);
                }
            },
            [self, label = a.label](bool pressed) {
                if (!self)
                    return;
                if (pressed)
                    self->m_pressedLabel = label;
                else if (self->m_pressedLabel == label)
                    self->m_pressedLabel.clear();
            },
            m_grid);
        if (member && m_actions.size() == 3) {
            // Two shares for the last action in the wide row; alone on its row when compact.
            if (m_compact)
                grid->addWidget(b, i / 2, i % 2, 1, i == 2 ? 2 : 1);
            else
                grid->addWidget(b, 0, i == 2 ? 2 : i, 1, i == 2 ? 2 : 1);
        } else if (m_compact) {
            grid->addWidget(b, i / 2, i % 2);
        } else {
            const int row = std::max(1, m_rowLength);
            // With a row length of 3, index 4 lands in row 1, column 1.
            grid->addWidget(b, i / row, i % row);
        }
    }
    // Equal stretch makes spans count as shares: the member's three wide tiles fill four columns,
    // so the last gets two of them.
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 1);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_grid);
    syncLocks();
}

void QuickActionsCard::syncLocks() {
    if (!m_grid)
        return;
    const PlanGate &gate = PlanGate::shared();
    // The cast below relies on `rebuild()` giving the name "quickAction" to nothing but
    // `ActionButton` tiles in this grid.
    for (QWidget *w : m_grid->findChildren<QWidget *>(QStringLiteral("quickAction"))) {
        const QString label = w->property("label").toString();
        const bool locked = !isUngated(label) && gate.isQuickActionLocked(m_role, label);
        static_cast<ActionButton *>(w)->sync(locked, m_tagged.contains(label));
    }
}

void QuickActionsCard::followWindowWidth() {
    // Rebuilds only when a threshold was crossed, not on every resize. The new values are stored
    // first, so a resize caused by the rebuild finds nothing changed and does not loop.
    if (wantsCompact() != m_compact || wantedRowLength() != m_rowLength) {
        m_compact = wantsCompact();
        m_rowLength = wantedRowLength();
        rebuild();
    }
}

void QuickActionsCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    followWindowWidth();
}

void QuickActionsCard::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    followWindowWidth();
}

// Takes over `page` in either case: without a navigator it is deleted, so the caller must not use
// it afterwards.
void QuickActionsCard::pushPage(QWidget *page) {
    if (auto *nav = core::AppNavigator::of(this))
        nav->push(page);
    else
        delete page;
}

QCoro::Task<> QuickActionsCard::_handleActionTap(QString label) {
    QPointer<QuickActionsCard> self(this);
    if (isUngated(label)) {
        QCoro::Task<> open = LearningLabPage::open(QPointer<QWidget>(this));
        co_await open;
        co_return;
    }
    PlanGate &gate = PlanGate::shared();
    // Read before the wait, so the dialog can name the required plan without asking the gate
    // again.
    const SidebarPlanRequirement requirement = gate.quickActionRequirementFor(m_role, label);
    QCoro::Task<bool> check = gate.canUseQuickAction(m_role, label);
    const bool allowed = co_await check;
    // The card may have been destroyed during the wait; no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (allowed) {
        QCoro::Task<> run = self->dispatch(label);
        co_await run;
        co_return;
    }
    QCoro::Task<bool> dialog = gate.showPlanAccessDialog(
        QPointer<QWidget>(self), self->m_mayUpgrade, requirement.label, requirement.tier);
    co_await dialog;
}

} // namespace kelmar::dashboards
