/*
 * Draws a dashboard's sidebar as a column of tappable rows and decides what a tap opens.
 * NavSidebar holds the selected index, the dues badge flag and the collapse flags; the setters and
 * plan changes all end in syncRows(), which passes each row its new look. In the other direction a
 * row runs its callback on release, which starts the sidebar's navigation.
 * handleSidebarNavigation() takes a label through the plan check, the dues mark and then a page or
 * an index callback. The shared PlanGate supplies both the locks drawn and the access decision.
 */
#include "features/dashboards/nav_sidebar.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/dashboards/dashboard_motion.h"
#include "features/learning_lab/pages/learning_lab_page.h"
#include "features/support/widgets/support_unread_badge.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace kelmar::dashboards {

using core::AppTheme;
using core::IconStyle;
using core::MaterialIcons;

// These labels also serve as keys: rows, locks and navigation compare entry labels with them, so
// an entry spelled differently loses its special handling without any error.
const QString NavSidebar::kLearningLab = QStringLiteral("Learning Lab");
const QString NavSidebar::kPayDues = QStringLiteral("Pay Dues");
const QString NavSidebar::kSupport = QStringLiteral("Support");

namespace {

const QColor kAccent(0x7C, 0x3A, 0xED);

QColor withAlpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

using core::setTextColor;

// One entry: a row that runs its tap on release.
class NavRow final : public QFrame {
public:
    NavRow(const NavEntry &entry, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_entry(entry)
        , m_onTap(std::move(onTap)) {
        // The style sheet set in sync() selects by this name, so its background and border apply
        // to the row and not to the labels inside it.
        setObjectName(QStringLiteral("navItem"));
        setProperty("label", entry.label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(10);
        m_icon = new QLabel(this);
        m_icon->setObjectName(QStringLiteral("navIcon"));
        row->addWidget(m_icon);
        m_lock = new QLabel(this);
        m_lock->setObjectName(QStringLiteral("navLock"));
        row->addWidget(m_lock);
        m_text = new QLabel(entry.label, this);
        m_text->setObjectName(QStringLiteral("navLabel"));
        row->addWidget(m_text, 1);
        if (entry.label == NavSidebar::kSupport)
            row->addWidget(new support::SupportUnreadBadge(false, this));
        m_new = new QLabel(QStringLiteral("New"), this);
        m_new->setObjectName(QStringLiteral("navNew"));
        // The labels take their colour from the palette and their weight and size from the
        // font: a style sheet of each label's own would be parsed and polished for every row.
        QFont small = m_new->font();
        small.setPixelSize(11);
        small.setWeight(QFont::Bold);
        m_new->setFont(small);
        setTextColor(m_new, kAccent);
        row->addWidget(m_new);
        // Stays hidden until a sync() asks for it.
        m_new->hide();
    }

    const NavEntry &entry() const { return m_entry; }

    void sync(bool selected, bool locked, bool showNew, bool showLabel) {
        const auto &palette = AppTheme::current().palette();
        // The sidebar syncs every row on each change of the plan, the badge or the layout; a
        // row whose look stays is left alone (its icon and style sheets are costly to redo).
        const State state{selected, locked, showNew, showLabel, palette.isDark()};
        // `m_state` is empty until the first call, so that call always applies in full. The
        // theme's darkness is part of the state, so a switch between light and dark redraws a row
        // whose flags are unchanged.
        if (m_state && *m_state == state)
            return;
        m_state = state;
        const QColor muted = palette.mutedText();
        const QColor strong = palette.isDark() ? QColor("#F5F7FA") : QColor("#35134A");
        const IconStyle style = m_entry.filledIcon ? IconStyle::Filled : IconStyle::Outlined;
        m_icon->setPixmap(
            MaterialIcons::pixmap(m_entry.icon, 20, selected ? kAccent : muted, style));
        m_lock->setVisible(locked && showLabel);
        // An unlocked row keeps its old pixmap, which does not matter because the label is hidden
        // then.
        if (locked)
            m_lock->setPixmap(MaterialIcons::pixmap(QStringLiteral("lock"), 14, muted));
        m_text->setVisible(showLabel);
        setTextColor(m_text, selected ? strong : muted);
        QFont font = m_text->font();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        m_text->setFont(font);
        m_new->setVisible(showNew && showLabel);
        // With its text hidden the row is only an icon, so the tooltip takes over the name.
        setToolTip(showLabel ? QString() : m_entry.label);
        setStyleSheet(selected ? QStringLiteral("#navItem{background:%1;border:1px solid %2;"
                                                "border-radius:12px;}")
                                     .arg(withAlpha(kAccent, 0.10).name(QColor::HexArgb),
                                          withAlpha(kAccent, 0.30).name(QColor::HexArgb))
                               : QStringLiteral("#navItem{background:transparent;border:none;}"));
    }

protected:
    // Qt sends the release to the row that was pressed even if the pointer has left it, so the
    // position test lets a user cancel by dragging away. Nothing of the row is used after the tap
    // runs.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && m_onTap)
            m_onTap();
    }

private:
    struct State {
        bool selected, locked, showNew, showLabel, dark;
        bool operator==(const State &) const = default;
    };
    // The look last applied; anything sync() draws from has to be part of it, or a change would be
    // skipped as already shown.
    std::optional<State> m_state;
    NavEntry m_entry;
    std::function<void()> m_onTap;
    QLabel *m_icon;
    QLabel *m_lock;
    QLabel *m_text;
    QLabel *m_new;
};

} // namespace

// The arguments are taken by value because the coroutine runs on after its caller has returned.
// `route.context` is tested again after the access check, the plan dialog and the dues mark, since
// the page may have gone during the wait.
QCoro::Task<> handleSidebarNavigation(NavigationRoute route, QString label, int index) {
    // Opens before any plan check, in step with syncRows(), which never draws this entry as
    // locked.
    if (label == NavSidebar::kLearningLab) {
        QCoro::Task<> open = LearningLabPage::open(route.context);
        co_await open;
        co_return;
    }
    PlanGate &gate = PlanGate::shared();
    const SidebarPlanRequirement requirement = gate.requirementFor(route.role, label);
    QCoro::Task<bool> check = gate.canAccess(route.role, label);
    const bool allowed = co_await check;
    // Comes before the result is looked at, so neither the dialog nor a page opens for a context
    // that is gone.
    if (!route.context)
        co_return;
    if (!allowed) {
        QCoro::Task<bool> dialog = gate.showPlanAccessDialog(route.context, route.mayUpgrade,
                                                             requirement.label, requirement.tier);
        const bool viewPlans = co_await dialog;
        // The billing page needs all three: a user who may upgrade, the choice to view plans, and
        // a context still there after the dialog. Otherwise a refused tap ends with the dialog.
        if (route.mayUpgrade && viewPlans && route.context)
            if (auto *nav = core::AppNavigator::of(route.context))
                nav->push(gate.buildSubscriptionBillingPage());
        co_return;
    }
    // The mark is awaited before the page opens, so a slow mark delays the page. It is reached
    // only once access is allowed.
    if (label == NavSidebar::kPayDues && route.markPayDuesSeen) {
        QCoro::Task<> mark = route.markPayDuesSeen();
        co_await mark;
        if (!route.context)
            co_return;
    }
    // A page made for the label takes precedence; `onItemSelected` runs only when there is none,
    // so one tap never does both.
    QWidget *page = route.pageFor ? route.pageFor(label) : nullptr;
    if (page) {
        // The page has no other owner yet: the navigator receives it, or it is deleted here so
        // that it does not leak.
        if (auto *nav = core::AppNavigator::of(route.context))
            nav->push(page);
        else
            delete page;
        co_return;
    }
    if (route.onItemSelected)
        route.onItemSelected(index);
}

NavSidebar::NavSidebar(ClientSidebarRole role, QList<NavEntry> entries, int selectedIndex,
                       std::function<void(int)> onItemSelected, int placeholderTile,
                       QWidget *parent)
    : DashboardSidebar(parent)
    , m_onItemSelected(std::move(onItemSelected))
    , m_role(role)
    , m_entries(std::move(entries))
    , m_selectedIndex(selectedIndex) {
    setObjectName(QStringLiteral("dashboardSidebar"));
    setFixedWidth(kWidth);
    const auto &palette = AppTheme::current().palette();
    const bool dark = palette.isDark();
    // Qt paints a style sheet background on a custom QWidget subclass only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#dashboardSidebar{background:%1;border-right:1px solid %2;}")
                      .arg(dark ? QStringLiteral("#121417") : QStringLiteral("white"),
                           palette.divider.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *logoRow = new QWidget(this);
    logoRow->setFixedHeight(64);
    auto *logoLayout = new QHBoxLayout(logoRow);
    logoLayout->setContentsMargins(16, 0, 16, 0);
    m_logo = new QLabel(logoRow);
    const QPixmap image(dark ? QStringLiteral(":/assets/images/kelmar-white.png")
                             : QStringLiteral(":/assets/images/kelmar.png"));
    // If the logo resource cannot be loaded, a gradient tile stands in. Its icon is 24 pixels on a
    // tile of 40 and 28 on any other size.
    if (!image.isNull()) {
        m_logo->setObjectName(QStringLiteral("sidebarLogo"));
        m_logo->setPixmap(image.scaled(120, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        m_logo->setObjectName(QStringLiteral("sidebarLogoTile"));
        m_logo->setFixedSize(placeholderTile, placeholderTile);
        m_logo->setAlignment(Qt::AlignCenter);
        m_logo->setStyleSheet(QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                             "stop:0 #7C3AED,stop:1 #C4A1FF);border-radius:10px;"));
        m_logo->setPixmap(MaterialIcons::pixmap(QStringLiteral("app_registration"),
                                                placeholderTile == 40 ? 24 : 28, Qt::white));
    }
    logoLayout->addWidget(m_logo);
    logoLayout->addStretch(1);
    // A QLabel has no click signal, so eventFilter() picks the mouse release off the logo.
    m_logo->installEventFilter(this);
    m_collapseButton = new QToolButton(logoRow);
    m_collapseButton->setObjectName(QStringLiteral("sidebarCollapse"));
    m_collapseButton->setToolTip(QStringLiteral("Collapse navigation"));
    m_collapseButton->setAutoRaise(true);
    m_collapseButton->setCursor(Qt::PointingHandCursor);
    m_collapseButton->setIcon(
        MaterialIcons::icon(QStringLiteral("chevron_left"), palette.mutedText()));
    // Shown only once setOnToggleCollapse() supplies something to call.
    m_collapseButton->hide();
    connect(m_collapseButton, &QToolButton::clicked, this, [this] {
        if (m_onToggleCollapse)
            m_onToggleCollapse();
    });
    logoLayout->addWidget(m_collapseButton);
    m_logoLayout = logoLayout;
    // The motion hands over fractional widths. Fixing the width at every step makes the
    // surrounding layout follow the animation.
    m_widthMotion = new Motion(this, [this](qreal w) { setFixedWidth(qRound(w)); });
    column->addWidget(logoRow);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(palette.divider.name()));
    column->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list shows the sidebar's own surface, not the scroll area's window colour.
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("sidebarEntries"));

    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 8, 12, 8);
    listLayout->setSpacing(2);
    // The row callbacks check this pointer before use, so a tap that runs after the sidebar is
    // gone does nothing.
    QPointer<NavSidebar> self(this);
    for (const NavEntry &entry : m_entries) {
        auto *row = new NavRow(
            entry,
            [self, label = entry.label, index = entry.index] {
                if (!self)
                    return;
                // The task need not be kept: a QCoro coroutine starts at once and runs on after
                // its Task object is destroyed.
                auto tap = self->_handleNavigation(label, index);
                Q_UNUSED(tap);
            },
            list);
        listLayout->addWidget(row);
        // Only NavRow objects may go into this list, because entryRow() and syncRows() cast its
        // items without a check.
        m_rows << row;
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turned it on
    column->addWidget(scroll, 1);
    m_footer = new QVBoxLayout;
    m_footer->setContentsMargins(12, 0, 12, 12);
    column->addLayout(m_footer);

    PlanGate &gate = PlanGate::shared();
    // Connected before load(), so a change signalled during the load is not missed. The syncRows()
    // call below draws the rows from what the gate knows at that moment, without waiting for a
    // signal.
    connect(&gate, &PlanGate::entitlementChanged, this, &NavSidebar::_onPlanEntitlementChanged);
    gate.load();
    syncRows();
}

NavSidebar::~NavSidebar() = default;

void NavSidebar::setSelectedIndex(int index) {
    m_selectedIndex = index;
    syncRows();
}

// Returns the first row with this label, or null if there is none.
QWidget *NavSidebar::entryRow(const QString &label) const {
    for (QWidget *row : m_rows)
        if (static_cast<NavRow *>(row)->entry().label == label)
            return row;
    return nullptr;
}

bool NavSidebar::isEntryLocked(const QString &label) const {
    const QWidget *row = entryRow(label);
    const auto *lock = row ? row->findChild<QLabel *>(QStringLiteral("navLock")) : nullptr;
    // isHidden() reads the row's own setting, so the answer holds even before the sidebar is on
    // screen, where isVisible() would be false. sync() also hides the lock along with the labels,
    // so while they are hidden this returns false for every entry.
    return lock && !lock->isHidden();
}

void NavSidebar::setPayDuesBadge(bool show) {
    m_showPayDuesBadge = show;
    syncRows();
}

void NavSidebar::setOnToggleCollapse(std::function<void()> onToggle) {
    m_onToggleCollapse = std::move(onToggle);
    // Passing an empty function takes the button away again. On a collapsed rail the button stays
    // hidden, and the logo does the expanding.
    m_collapseButton->setVisible(m_onToggleCollapse && !m_collapsed);
}

bool NavSidebar::eventFilter(QObject *watched, QEvent *event) {
    // The collapsed rail's square icon expands it again.
    if (watched == m_logo && event->type() == QEvent::MouseButtonRelease && m_collapsed &&
        m_onToggleCollapse) {
        m_onToggleCollapse();
        // Consumes the release, so the label does not handle it as well.
        return true;
    }
    return DashboardSidebar::eventFilter(watched, event);
}

void NavSidebar::setCollapsed(bool collapsed, bool showLabels) {
    // Has to be worked out before `m_collapsed` is overwritten, or no change would ever be seen
    // and the width would never animate.
    const bool widthChanges = collapsed != m_collapsed;
    m_collapsed = collapsed;
    m_showLabels = showLabels;
    // The first call sets the width at once; later changes of `collapsed` animate it.
    m_widthMotion->play(width(), collapsed ? kCollapsedWidth : kWidth,
                        widthChanges && m_collapseSet ? motion::railWidthMs : 0,
                        QEasingCurve::OutCubic);
    m_collapseSet = true;
    m_collapseButton->setVisible(m_onToggleCollapse && !collapsed);
    m_logoLayout->setAlignment(m_logo,
                               collapsed ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    m_logo->setCursor(collapsed && m_onToggleCollapse ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Collapsed, the rail shows the square icon in place of the wide logo.
    const bool dark = AppTheme::current().palette().isDark();
    const QPixmap image(collapsed ? (dark ? QStringLiteral(":/assets/images/kelmar-webicon1.png")
                                          : QStringLiteral(":/assets/images/kelmar-icon.png"))
                                  : (dark ? QStringLiteral(":/assets/images/kelmar-white.png")
                                          : QStringLiteral(":/assets/images/kelmar.png")));
    // If the image cannot be loaded, the logo keeps what it showed before, including the gradient
    // tile from the constructor.
    if (!image.isNull())
        m_logo->setPixmap(
            collapsed ? image.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      : image.scaled(120, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Runs after both flags are stored, since a row shows its text only when the rail is expanded
    // and labels are wanted: setCollapsed(false, false) widens the rail with the labels still
    // hidden.
    syncRows();
}

void NavSidebar::_onPlanEntitlementChanged() {
    syncRows();
}

// Recomputes every row from the stored fields and the gate, so callers only store their change and
// call this. Rows whose look is the same return early from sync().
void NavSidebar::syncRows() {
    const PlanGate &gate = PlanGate::shared();
    for (QWidget *w : m_rows) {
        auto *row = static_cast<NavRow *>(w);
        const NavEntry &e = row->entry();
        const bool locked = e.label != kLearningLab && gate.isLocked(m_role, e.label);
        // Selection goes by the entry's `index`, not its place in the list: entries sharing an
        // index light up together, and an index no entry has selects none.
        row->sync(e.index == m_selectedIndex, locked, e.label == kPayDues && m_showPayDuesBadge,
                  !m_collapsed && m_showLabels);
    }
}

} // namespace kelmar::dashboards
