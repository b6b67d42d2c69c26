/*
 * Shows an association's automation rules, counters, recent runs and delivery log, and passes
 * switch presses and edits on to the shared controller. The controller owns the data: the page
 * starts a load, listens for its change signal and draws whatever bundle it then holds. render()
 * picks the loading, error or content view and buildBody() makes the content afresh, while
 * onControllerChanged() skips the rebuild when the bundle equals the one drawn last. Saves take
 * the same way back, since their outcome is shown only once the controller reports a change. The
 * layout follows the width of the window, and resizeEvent() renders again when a breakpoint is
 * crossed.
 */
#include "features/automation/pages/automation_center_page.h"
#include "core/theme/app_palette.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/switch_button.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/ratio_grid.h"
#include "features/automation/providers/automation_providers.h"
#include "features/automation/widgets/automation_presentation.h"
#include "features/automation/widgets/automation_rule_editor_sheet.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <coroutine>

namespace kelmar::automation {

namespace {

// Compared with the window's width, not the page's. The test is strictly less, so 719 is compact
// and 720 is not.
constexpr int kCompactWidth = 720;

QLabel *text(const QString &value, const QString &name, int size = 0, bool bold = false,
             bool muted = false) {
    return automationLabel(value, name, size, bold, muted);
}

// A rounded box filled with `fill` (none when invalid), outlined or not, painted
// by the box itself: a style sheet on each card, pill and icon of the center would be parsed,
// and matched again for everything inside it each time a box around it is put in place.
class RoundedBox : public QFrame {
public:
    // `radius` is an upper limit; paintEvent() lowers it for boxes too small to hold it.
    RoundedBox(QColor fill, int radius)
        : m_fill(fill)
        , m_radius(radius) {}

    // Outlined in the palette's midlight, one pixel inside the edge.
    void outline() {
        // The margin of one pixel keeps a layout inside the box off the outline, which child
        // widgets would otherwise paint over.
        m_outlined = true;
        setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline colour is looked up at each paint, so it follows a change of palette without
        // further work.
        p.setPen(m_outlined ? QPen(palette().color(QPalette::Midlight), 1) : QPen(Qt::NoPen));
        p.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
        // A one-pixel pen is centred on its path, so the path is moved in by half a pixel to cover
        // whole pixels. In a box 100 wide it runs from 0.5 to 99.5 and the line fills 0 to 1 and
        // 99 to 100; on the bare rectangle half of it would be clipped.
        const QRectF box =
            m_outlined ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
        // Limits the radius to half the shorter side, which gives fully round ends. A pill 20
        // pixels high with a radius of 11 is drawn with 10.
        const qreal radius = std::min<qreal>(m_radius, std::min(box.width(), box.height()) / 2);
        p.drawRoundedRect(box, radius, radius);
    }

private:
    QColor m_fill;
    int m_radius;
    bool m_outlined = false;
};

// Replaces the alpha of the colour instead of scaling it, so a colour that was already translucent
// ends up with exactly `alpha`.
QColor tinted(const QColor &c, int alpha) {
    QColor t = c;
    t.setAlpha(alpha);
    return t;
}

using core::setTextColor;

// A pill: text (and an icon before it, when given) in `color` on a light tint of it.
QWidget *pill(const QString &value, const QColor &color, const QString &name,
              const QString &icon = {}) {
    auto *frame = new RoundedBox(tinted(color, 36), 11);
    frame->setObjectName(name + QStringLiteral("Box"));
    // The pill's colour, darker or lighter as its tint on the card needs to read.
    const QColor surface = core::AppTheme::current().palette().surface;
    // Works out the opaque colour the eye sees where the translucent fill lies on the surface. The
    // 36 must stay equal to the alpha given to tinted() above, or the ink is chosen for the wrong
    // ground. On a white surface a channel of 124 becomes 124 * 0.141 + 255 * 0.859, about 237.
    const qreal a = 36 / 255.0;
    const QColor ground = QColor::fromRgbF(color.redF() * a + surface.redF() * (1 - a),
                                           color.greenF() * a + surface.greenF() * (1 - a),
                                           color.blueF() * a + surface.blueF() * (1 - a));
    // One ink serves both glyph and text, so the two match even when it has been moved away from
    // `color`.
    const QColor ink = core::readableInk(color, ground, 4.5);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(icon.isEmpty() ? 10 : 8, 3, 10, 3);
    row->setSpacing(4);
    if (!icon.isEmpty()) {
        auto *glyph = new QLabel;
        glyph->setPixmap(core::MaterialIcons::pixmap(icon, 14, ink));
        row->addWidget(glyph);
    }
    auto *l = new QLabel(value);
    l->setObjectName(name);
    // Values such as channel and role names are shown literally. With QLabel's default format,
    // text that looks like markup would be rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    font.setWeight(QFont::DemiBold);
    l->setFont(font);
    setTextColor(l, ink);
    row->addWidget(l);
    return frame;
}

// An icon centred on a rounded (or round) tint of its colour.
class IconBox final : public QLabel {
public:
    // A round box has a radius of half its size, so 36 gives 18 and a full circle; the others use
    // a fixed 10. The glyph takes half the box, 18 pixels in a box of 36.
    IconBox(const QString &icon, const QColor &color, int size, bool round)
        : m_fill(tinted(color, 36))
        , m_radius(round ? size / 2 : 10) {
        setFixedSize(size, size);
        setAlignment(Qt::AlignCenter);
        setPixmap(core::MaterialIcons::pixmap(icon, size / 2, color));
    }

protected:
    // The tint has to be painted before the base class draws the pixmap, or it would lie over the
    // glyph. The inner block ends this painter first, because QLabel opens its own on the same
    // widget and Qt allows only one active painter per paint device.
    void paintEvent(QPaintEvent *event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_fill;
    int m_radius;
};

QWidget *iconBox(const QString &icon, const QColor &color, int size, bool round) {
    return new IconBox(icon, color, size, round);
}

// The invalid colour means no fill, so whatever lies behind the card shows through and only the
// outline is drawn. `name` matters beyond styling: onControllerChanged() finds the rule cards by
// it.
QFrame *card(const QString &name) {
    auto *f = new RoundedBox(QColor(), 16);
    f->outline();
    f->setObjectName(name);
    return f;
}

QWidget *sectionHeader(const QString &title, const QString &line) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 12, 0, 4);
    v->addWidget(text(title, QStringLiteral("automationSectionTitle"), 17, true));
    v->addWidget(text(line, QStringLiteral("automationSectionLine"), 0, false, true));
    return w;
}

// Returned without a parent, like the other builders here; it belongs to whichever layout or grid
// the caller puts it in. The label's stretch of 1 gives it all the width beside the icon.
QWidget *statCard(const QString &label, const QString &value, const QString &caption,
                  const QString &icon, const QColor &color, const QString &name) {
    QFrame *f = card(name);
    auto *v = new QVBoxLayout(f);
    v->setContentsMargins(16, 16, 16, 16);
    auto *top = new QHBoxLayout;
    top->addWidget(iconBox(icon, color, 36, false));
    top->addWidget(text(label, QStringLiteral("automationStatLabel"), 0, true), 1);
    v->addLayout(top);
    v->addWidget(text(value, QStringLiteral("automationStatValue"), 26, true));
    v->addWidget(text(caption, QStringLiteral("automationStatCaption"), 0, false, true));
    return f;
}

QWidget *runTile(const AutomationRunLog &run) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("AutomationRunTile"));
    auto *h = new QHBoxLayout(w);
    const QColor color = runStatusColor(run.status);
    // Completed and partial runs share the play icon, so only the colour and the status text on
    // the right can tell them apart.
    const QString icon = run.status == AutomationRunStatus::running  ? QStringLiteral("sync")
                         : run.status == AutomationRunStatus::failed ? QStringLiteral("error")
                                                                     : QStringLiteral("play_arrow");
    h->addWidget(iconBox(icon, color, 36, true));
    auto *v = new QVBoxLayout;
    // Only the trigger source is put in capitals: "manual" reads "MANUAL run".
    v->addWidget(text(run.triggerSource.toUpper() + QStringLiteral(" run"),
                      QStringLiteral("automationRunTitle"), 0, true));
    v->addWidget(text(formatDateTime(run.startedAt) + QStringLiteral(" • ") +
                          QString::number(run.rulesProcessed) + QStringLiteral(" rules • ") +
                          QString::number(run.sentCount) + QStringLiteral(" sent"),
                      QStringLiteral("automationRunLine"), 0, false, true));
    h->addLayout(v, 1);
    auto *status = text(runStatusKey(run.status).replace(u'_', u' '),
                        QStringLiteral("automationRunStatus"), 0, true);
    setTextColor(status, color);
    h->addWidget(status);
    return w;
}

// The icon tells the channel and its colour the delivery status. Recipient name and error text are
// optional and are added together with their separator, so a missing one leaves no stray bullet
// behind.
QWidget *deliveryTile(const NotificationDeliveryLogRecord &d) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("DeliveryLogTile"));
    auto *h = new QHBoxLayout(w);
    const AutomationLook look = deliveryStatusLook(d.status);
    h->addWidget(iconBox(channelIcon(d.channel), look.color, 36, true));
    auto *v = new QVBoxLayout;
    QString title = formatAlertType(d.alertType);
    if (d.userName)
        title += QStringLiteral(" • ") + *d.userName;
    v->addWidget(text(title, QStringLiteral("automationDeliveryTitle"), 0, true));
    QString line = channelLabel(d.channel) + QStringLiteral(" • ") + formatDateTime(d.createdAt);
    if (d.errorMessage)
        line += QStringLiteral(" • ") + *d.errorMessage;
    auto *lineLabel = text(line, QStringLiteral("automationDeliveryLine"), 0, false, true);
    // Holds the line to the height of two text lines, so that a long provider error cannot stretch
    // the tile. With a line spacing of 16 the limit is 34 pixels, and text beyond it is cut off.
    lineLabel->setMaximumHeight(lineLabel->fontMetrics().lineSpacing() * 2 + 2);
    v->addWidget(lineLabel);
    h->addLayout(v, 1);
    auto *status = text(look.label, QStringLiteral("automationDeliveryStatus"), 0, true);
    // Unwrapped, the status claims its full width, and the stretching title column gives way to it
    // instead.
    status->setWordWrap(false);
    setTextColor(status, look.color);
    h->addWidget(status);
    return w;
}

// Takes over the tiles through its layout. An empty list gives a card holding just `emptyText`, in
// a label named after the card with "Empty" added, so the section never shows as a bare frame.
QWidget *listCard(const QList<QWidget *> &tiles, const QString &emptyText, const QString &name) {
    QFrame *f = card(name);
    auto *v = new QVBoxLayout(f);
    v->setContentsMargins(12, 8, 12, 8);
    if (tiles.isEmpty())
        v->addWidget(text(emptyText, name + QStringLiteral("Empty"), 0, false, true));
    for (int i = 0; i < tiles.size(); ++i) {
        // The separator goes before every tile but the first: three tiles get two lines, and none
        // trails at the bottom.
        if (i > 0) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color:palette(midlight);"));
            v->addWidget(line);
        }
        v->addWidget(tiles.at(i));
    }
    return f;
}

} // namespace

// The first test that applies decides. Full rights show every rule; the slugs "treasurer" and
// "secretary" get their fixed lists whatever their other rights; any other role sees the rules it
// may edit. A treasurer therefore does not see "contribution_target_reached", although it is a
// finance rule. The bundle's order is kept.
QList<AutomationRule> AutomationCenterPage::_visibleRules(const AutomationCenterBundle &b) {
    static const QStringList treasurer{QStringLiteral("dues_due_soon"),
                                       QStringLiteral("dues_overdue"),
                                       QStringLiteral("payment_proof_pending_review")};
    static const QStringList secretary{QStringLiteral("meeting_reminder"),
                                       QStringLiteral("meeting_rsvp_missing"),
                                       QStringLiteral("vote_closing_soon")};
    QList<AutomationRule> out;
    for (const AutomationRule &r : b.rules) {
        const bool shown =
            b.canManageAll                             ? true
            : b.roleSlug == QLatin1String("treasurer") ? treasurer.contains(r.ruleCode)
            : b.roleSlug == QLatin1String("secretary") ? secretary.contains(r.ruleCode)
                                                       : _canEditRule(b, r.category);
        // Being listed does not mean being editable: buildBody() asks _canEditRule() again for
        // each card, so a listed rule can still have its controls disabled.
        if (shown)
            out << r;
    }
    return out;
}

// Finance rights cover finance and finance reports, event rights cover events and voting. The
// remaining categories, such as engagement and digest, need canManageAll, so "weekly_digest"
// cannot be edited with the narrower rights alone. The result only drives what the page shows and
// enables.
bool AutomationCenterPage::_canEditRule(const AutomationCenterBundle &b, AutomationCategory c) {
    return b.canManageAll ||
           (b.canManageFinance &&
            (c == AutomationCategory::finance || c == AutomationCategory::financeReport)) ||
           (b.canManageEvents &&
            (c == AutomationCategory::event || c == AutomationCategory::voting));
}

// One column up to 899, two from 900 to 1259, three from 1260. The result is at least 1, which
// buildBody() relies on when it divides by it.
int AutomationCenterPage::ruleColumns(int width) {
    return width >= 1260 ? 3 : width >= 900 ? 2 : 1;
}

AutomationCenterPage::AutomationCenterPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AutomationCenterPage"));
    m_controller = &core::ProviderScope::root().read(automationCenterControllerProvider);
    // Created before the shell, which receives it as a header action. render() sets its visibility
    // and enabled state, so it has to exist by then.
    m_refresh = new QPushButton(
        core::MaterialIcons::icon(QStringLiteral("refresh"), palette().color(QPalette::WindowText)),
        QString());
    m_refresh->setObjectName(QStringLiteral("automationRefreshButton"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setFlat(true);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->refresh();
    });
    m_shell = new MeetingsShell(QStringLiteral("Automation center"), QString(), {m_refresh});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    if (m_controller) {
        // A reload unless the controller's first load is still on its way (a controller cleared
        // at a sign-out has none and loads now). Its reads leave before the page is built from
        // what the controller holds, so the building and the round trip overlap.
        if (m_controller->bundle() || !m_controller->isLoadRunning())
            m_controller->load();
        // Messages the controller already holds count as seen, so opening the page does not repeat
        // an old snack bar. They are read before the change signal is connected, which leaves the
        // first notification something to be compared with.
        m_lastSuccess = m_controller->successMessage();
        m_lastError = m_controller->errorMessage();
        connect(m_controller, &core::Notifier::changed, this,
                &AutomationCenterPage::onControllerChanged);
    }
    // Runs without waiting for the load: a bundle from an earlier visit appears at once, otherwise
    // the loading or error view does.
    render();
}

void AutomationCenterPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The window's width decides, as in render(). Using the page's own width here would make the
    // two disagree and miss or repeat rebuilds.
    const int width = window()->width();
    // Renders only when a breakpoint has been crossed, as a rebuild on every pixel of a drag would
    // be costly. The last test works because the refresh button is shown exactly when the layout
    // is not compact: going from 700 to 800, compact turns false while the button is still hidden,
    // so the two are equal and the page is rebuilt.
    if (ruleColumns(width) != m_columns || (width >= 1100) != m_wideStats ||
        (width < kCompactWidth) == m_refresh->isVisible())
        render();
}

// Handles every change the controller reports: first new messages, then either a small touch-up of
// the present widgets or a full render().
void AutomationCenterPage::onControllerChanged() {
    if (!m_controller)
        return;
    // Copied before anything is shown, so that the comparison and the stored value below rest on
    // the same text.
    const std::optional<QString> success = m_controller->successMessage();
    const std::optional<QString> error = m_controller->errorMessage();
    core::AppNavigator *navigator = core::AppNavigator::of(this);
    // A message is shown when it differs from the one seen at the previous change. The controller
    // may notify several times while holding the same text, and each would otherwise bring up
    // another snack bar.
    if (success && success != m_lastSuccess && navigator)
        navigator->showSnackBarMessage(*success);
    if (error && error != m_lastError && navigator)
        navigator->showSnackBarMessage(*error);
    // Stored even when empty, so the same text is shown again if the controller cleared it in
    // between. Also stored when there was no navigator; such a message is not shown later.
    m_lastSuccess = success;
    m_lastError = error;
    // A load's start, or an answer equal to what is on screen, changes nothing shown: building
    // the page again would only hold up the reads that are about to leave.
    const std::optional<AutomationCenterBundle> &bundle = m_controller->bundle();
    if (m_pull && bundle && m_rendered && *bundle == *m_rendered) {
        // Whether a save is running is not part of the bundle, so the button has to be brought up
        // to date here, where render() is skipped.
        m_refresh->setEnabled(!m_controller->isSaving());
        // A switch pressed shows the saved state again once its save has ended: a failed save
        // leaves the rule as it was.
        if (!m_controller->isSaving())
            for (QFrame *card :
                 m_pull->findChildren<QFrame *>(QStringLiteral("AutomationRuleCard")))
                if (auto *toggle =
                        card->findChild<QAbstractButton *>(QStringLiteral("automationRuleSwitch")))
                    for (const AutomationRule &rule : bundle->rules)
                        if (rule.ruleCode == card->property("ruleCode").toString())
                            toggle->setChecked(rule.isEnabled());
        // Leaving here keeps the widgets, and with them the scroll position and the keyboard
        // focus.
        return;
    }
    render();
}

// Replaces the whole body each time. With a bundle the content is shown, even if a reload is
// running or has failed; without one, a running load gives the loading view and anything else the
// error view with its retry button.
void AutomationCenterPage::render() {
    const int width = window()->width();
    // Both layout fields must be set before buildBody(), which divides by m_columns and picks the
    // form of the counters by m_wideStats. resizeEvent() later compares the new width with them.
    m_columns = ruleColumns(width);
    m_wideStats = width >= 1100;
    const bool compact = width < kCompactWidth;
    m_refresh->setVisible(!compact);
    m_refresh->setEnabled(m_controller && !m_controller->isSaving());
    if (!m_controller)
        return;
    const std::optional<AutomationCenterBundle> &bundle = m_controller->bundle();
    if (!bundle) {
        // Another view takes the place of the content, so the old one must no longer count as
        // shown. Were it kept, onControllerChanged() could take its short path and leave the
        // loading or error view standing after the data arrives.
        m_pull = nullptr;
        if (m_controller->isLoading()) {
            m_shell->setBody(new BillingLoadingState);
            return;
        }
        auto *retry =
            new QPushButton(core::MaterialIcons::icon(QStringLiteral("refresh"), Qt::white),
                            QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("automationRetryButton"));
        retry->setProperty("filled", true);
        // Calls load(), not refresh(), as there is no bundle yet to bring up to date.
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_controller)
                m_controller->load();
        });
        m_shell->setBody(new BillingErrorState(QStringLiteral("Automation unavailable"),
                                               m_controller->errorMessage().value_or(QStringLiteral(
                                                   "Unable to load automation data.")),
                                               retry));
        return;
    }
    // Read from the old view before it is replaced. On the first render, or after the loading or
    // error view, there is none and the page starts at the top.
    int scroll = 0;
    if (m_pull)
        scroll = m_pull->scrollArea()->verticalScrollBar()
                     ? m_pull->scrollArea()->verticalScrollBar()->value()
                     : 0;
    // The callback holds a guarded pointer to the controller instead of `this`, so it depends
    // neither on the page nor on the controller still being there when a pull ends.
    QPointer<AutomationCenterController> controller = m_controller;
    m_pull = new PullToRefresh([controller]() -> QCoro::Task<> {
        if (controller)
            return controller->refresh();
        // The callback has to return a task in either case, so a vanished controller gives one
        // that does nothing. The inner lambda is the coroutine and captures nothing, which matters
        // because the lambda object is gone as soon as the call returns.
        return []() -> QCoro::Task<> {
            co_return;
        }();
    });
    m_pull->setObjectName(QStringLiteral("automationPullToRefresh"));
    // In place before its content: a box put in place polishes everything inside it again.
    m_shell->setBody(m_pull);
    m_pull->setContent(buildBody(*bundle));
    // Remembers a copy of what was drawn for the comparison in onControllerChanged(). It has to be
    // set wherever content is built, or the next change would be judged against an older state.
    m_rendered = bundle;
    // Comes after setContent(), since a scroll bar limits its value to its current range and the
    // new view has nothing to scroll before that. If the content became shorter, the position ends
    // at the new bottom.
    if (QScrollBar *bar = m_pull->scrollArea()->verticalScrollBar())
        bar->setValue(scroll);
}

// Builds the content from top to bottom out of `b` and returns it without a parent; render() hands
// it to the pull-to-refresh view. Besides `b` it reads m_wideStats, m_columns and the window's
// width, so it must run after render() has set the first two.
QWidget *AutomationCenterPage::buildBody(const AutomationCenterBundle &b) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("automationCenterBody"));
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(24, 8, 24, 24);
    v->setSpacing(12);

    // Header.
    auto *header = new QWidget;
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->addWidget(text(QStringLiteral("Smart automation for ") + b.associationName,
                       QStringLiteral("automationHeaderTitle"), 20, true));
    hv->addWidget(text(QStringLiteral("Rules watch live finance, meeting, voting, and engagement "
                                      "data. Every delivery is routed through each member's app, "
                                      "email, SMS, and category preferences before it reaches "
                                      "the queue."),
                       QStringLiteral("automationHeaderText")));
    auto *badges = new FlowLayout(8);
    badges->addWidget(pill(QStringLiteral("Role: ") + formatRoleLabel(b.roleSlug),
                           QColor(0x7C, 0x3A, 0xED), QStringLiteral("automationRoleBadge")));
    badges->addWidget(b.canManageAll
                          ? pill(QStringLiteral("Full control"), QColor(0x10, 0xB9, 0x81),
                                 QStringLiteral("automationControlBadge"))
                          : pill(QStringLiteral("Scoped control"), QColor(0xF5, 0x9E, 0x0B),
                                 QStringLiteral("automationControlBadge")));
    badges->addWidget(pill(QStringLiteral("SMS provider abstraction ready"),
                           QColor(0x8B, 0x5C, 0xF6), QStringLiteral("automationSmsBadge")));
    hv->addLayout(badges);
    v->addWidget(new PremiumSurface(header));

    // Counters.
    const QList<AutomationRule> visible = _visibleRules(b);
    // Counts over the visible rules, the same list the grid shows. A treasurer with three rules
    // listed and one of them off reads "2/3", whatever the association has besides.
    const qsizetype enabled = std::count_if(visible.begin(), visible.end(),
                                            [](const AutomationRule &r) { return r.isEnabled(); });
    // The four cards have no parent until one of the two branches below places them, so each
    // branch must take all of them.
    const QList<QWidget *> stats{
        statCard(QStringLiteral("Rules enabled"),
                 QString::number(enabled) + u'/' + QString::number(visible.size()),
                 QStringLiteral("Across finance, meetings, voting, and digests"),
                 QStringLiteral("tune"), QColor(0x7C, 0x3A, 0xED),
                 QStringLiteral("automationStatRules")),
        statCard(QStringLiteral("Sent recently"), QString::number(b.queueSummary.sentCount),
                 QStringLiteral("Successful deliveries in recent log history"),
                 QStringLiteral("mark_email_read"), QColor(0x10, 0xB9, 0x81),
                 QStringLiteral("automationStatSent")),
        statCard(QStringLiteral("Skipped safely"), QString::number(b.queueSummary.skippedCount),
                 QStringLiteral("Preference, duplicate, or provider guardrails"),
                 QStringLiteral("rule_folder"), QColor(0xF5, 0x9E, 0x0B),
                 QStringLiteral("automationStatSkipped")),
        statCard(QStringLiteral("Failed deliveries"), QString::number(b.queueSummary.failedCount),
                 QStringLiteral("Use the delivery log section to inspect errors"),
                 QStringLiteral("error_outline"), QColor(0xEF, 0x44, 0x44),
                 QStringLiteral("automationStatFailed"))};
    // Four cells side by side need room; below 1100 the cards keep a fixed size in a strip that
    // scrolls sideways.
    if (m_wideStats) {
        // One row of four equal cells, each 1.55 times as wide as it is tall.
        auto *statsRow = new core::RatioGrid(4, 16, 1.55);
        statsRow->setObjectName(QStringLiteral("automationStatsRow"));
        statsRow->setCells(stats);
        v->addWidget(statsRow);
    } else {
        auto *statsRow = new QWidget;
        statsRow->setObjectName(QStringLiteral("automationStatsRow"));
        auto *sh = new QHBoxLayout(statsRow);
        sh->setContentsMargins(0, 0, 0, 0);
        sh->setSpacing(16);
        const bool compact = window()->width() < kCompactWidth;
        for (QWidget *s : stats) {
            // The fixed width makes the strip scroll instead of squeezing the cards. Four cards
            // and three gaps take 4 * 300 + 3 * 16 = 1248 pixels, or 1088 when compact, more than
            // the window offers in either case.
            s->setFixedSize(compact ? 260 : 300, 164);
            sh->addWidget(s, 1);
        }
        auto *strip = new QScrollArea;
        strip->setObjectName(QStringLiteral("automationStatsStrip"));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Twelve pixels more than the cards, leaving room below them for the horizontal scroll
        // bar. The vertical one is switched off, so content higher than this could not be reached
        // with a bar.
        strip->setFixedHeight(164 + 12);
        // Set last: a scroll area that does not resize its widget gives it the size hint it has at
        // this moment, so the cards must already be in the row. The area also takes ownership of
        // it.
        strip->setWidget(statsRow);
        v->addWidget(strip);
    }

    // Rules.
    v->addWidget(sectionHeader(
        QStringLiteral("Automation rules"),
        QStringLiteral("Enable, tune thresholds, and select channels without bypassing member "
                       "preferences.")));
    auto *grid = new QGridLayout;
    grid->setSpacing(16);
    for (int i = 0; i < visible.size(); ++i) {
        // A copy, which both handlers below capture. It stays current because a bundle with a
        // changed rule differs from the one drawn and leads to new cards with new copies.
        const AutomationRule rule = visible.at(i);
        const bool editable = _canEditRule(b, rule.category);
        const AutomationLook look = categoryLook(rule.category);
        QFrame *c = card(QStringLiteral("AutomationRuleCard"));
        // Ties the card to its rule. onControllerChanged() reads this property to put the switch
        // back to the saved state, so the property and the object names of card and switch must
        // match what it looks for.
        c->setProperty("ruleCode", rule.ruleCode);
        auto *cv = new QVBoxLayout(c);
        cv->setContentsMargins(16, 16, 16, 16);
        auto *top = new QHBoxLayout;
        top->addWidget(iconBox(look.icon, look.color, 40, false), 0, Qt::AlignTop);
        auto *names = new QVBoxLayout;
        names->addWidget(text(rule.name, QStringLiteral("automationRuleName"), 0, true));
        names->addWidget(
            text(rule.description, QStringLiteral("automationRuleDescription"), 0, false, true));
        top->addLayout(names, 1);
        auto *toggle = new core::SwitchButton(QColor(0x7C, 0x3A, 0xED));
        toggle->setObjectName(QStringLiteral("automationRuleSwitch"));
        toggle->setChecked(rule.isEnabled());
        toggle->setEnabled(editable);
        // Uses clicked, which setChecked() does not emit. With toggled, setting the switch back
        // from code after a failed save would start another save. copyWith() changes the status
        // alone, so channels, cooldown and config are sent as they were drawn.
        connect(toggle, &QAbstractButton::clicked, this, [this, rule](bool on) {
            if (m_controller)
                m_controller->updateRule(
                    rule.copyWith({.status = on ? AutomationRuleStatus::enabled
                                                : AutomationRuleStatus::disabled}));
        });
        top->addWidget(toggle, 0, Qt::AlignTop);
        cv->addLayout(top);
        // The pills wrap, so that a card of many channels stays as wide as its column.
        auto *pills = new FlowLayout(8);
        pills->addWidget(
            pill(look.label, look.color, QStringLiteral("automationCategoryPill"), look.icon));
        // Pills follow the order in which the rule stores its channels; a rule without channels
        // shows only the category and cooldown pills.
        for (AutomationChannel ch : rule.channels)
            pills->addWidget(pill(channelLabel(ch), QColor(0x7C, 0x3A, 0xED),
                                  QStringLiteral("automationChannelPill"), channelIcon(ch)));
        pills->addWidget(
            pill(QStringLiteral("Cooldown ") + QString::number(rule.cooldownMinutes) + u'm',
                 QColor(0xF5, 0x9E, 0x0B), QStringLiteral("automationCooldownPill"),
                 QStringLiteral("hourglass_top")));
        cv->addLayout(pills);
        cv->addWidget(text(configSummary(rule.config), QStringLiteral("automationConfigSummary"), 0,
                           false, true));
        auto *configure = new QPushButton(
            core::MaterialIcons::icon(QStringLiteral("tune"),
                                      core::AppTheme::current().palette().outlinedButtonText),
            QStringLiteral("Configure"));
        configure->setObjectName(QStringLiteral("automationConfigureButton"));
        configure->setProperty("variant", QStringLiteral("outlined"));
        configure->setEnabled(editable);
        // `this->` is needed because the local button of the same name hides the method.
        connect(configure, &QPushButton::clicked, this, [this, rule] { this->configure(rule); });
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(configure);
        cv->addLayout(row);
        // Fills the grid row by row: with three columns, the fifth card (i = 4) goes to row 1,
        // column 1.
        grid->addWidget(c, i / m_columns, i % m_columns);
    }
    // Gives every column the same share, including columns left empty, so a single rule in a
    // three-column layout does not spread across the page.
    for (int col = 0; col < m_columns; ++col)
        grid->setColumnStretch(col, 1);
    v->addLayout(grid);

    // Runs and deliveries.
    v->addWidget(sectionHeader(
        QStringLiteral("Recent runs"),
        QStringLiteral("Manual, scheduled, and test executions write structured run logs for "
                       "review.")));
    // Runs, like the deliveries below, appear in the order the bundle gives them and are all
    // listed; nothing is sorted or cut off here.
    QList<QWidget *> runs;
    for (const AutomationRunLog &r : b.runs)
        runs << runTile(r);
    v->addWidget(listCard(runs, QStringLiteral("No automation runs recorded yet."),
                          QStringLiteral("automationRunsCard")));
    v->addWidget(sectionHeader(
        QStringLiteral("Delivery log"),
        QStringLiteral("Inspect sent, skipped, duplicate-suppressed, and failed deliveries "
                       "across channels.")));
    QList<QWidget *> tiles;
    for (const NotificationDeliveryLogRecord &d : b.deliveries)
        tiles << deliveryTile(d);
    v->addWidget(listCard(tiles, QStringLiteral("No delivery entries recorded yet."),
                          QStringLiteral("automationDeliveriesCard")));
    // Takes up the spare height when the content is shorter than the view, so the sections stay
    // together at the top.
    v->addStretch(1);
    return body;
}

// A coroutine that lasts as long as the editor is open. `rule` is taken by value because a change
// arriving meanwhile may rebuild the cards and destroy the handler, and with it the copy it
// captured.
QCoro::Task<> AutomationCenterPage::configure(AutomationRule rule) {
    QPointer<AutomationCenterPage> self(this);
    if (!m_controller)
        co_return;
    const std::optional<AutomationRuleDefinition> definition =
        m_controller->definitionFor(rule.ruleCode);
    core::AppNavigator *navigator = core::AppNavigator::of(this);
    // The editor draws its fields from the definition, so a rule whose code has none opens
    // nothing, and the button press ends here without a message.
    if (!definition || !navigator)
        co_return;
    auto *sheet = new AutomationRuleEditorSheet(rule, *definition);
    // The page may be destroyed while the sheet is open. After this point members are reached only
    // through `self`, and only once it has been tested.
    const QVariant result = co_await navigator->showBottomSheet(sheet);
    // `self` must be tested first, as the controller is reached through it. A sheet closed without
    // a result gives a value that does not convert to a rule, and then nothing is saved.
    if (!self || !self->m_controller || !result.canConvert<AutomationRule>())
        co_return;
    const AutomationRule edited = result.value<AutomationRule>();
    // Nothing may follow that touches the page, which could be gone by the time the save ends. The
    // outcome reaches the user through onControllerChanged().
    co_await self->m_controller->updateRule(edited);
}

} // namespace kelmar::automation
