/*
 * Shows dashboard figures as a row of cards fed by superAdminDashboardMetricsProvider. The grid
 * creates the cards once with a title, icon, accent and trend, then watches the provider and
 * rewrites only their values through sync(). Card order is the link between the two: the text at
 * position i goes to card i. setCompact() switches between cards that share the available width
 * and wide cards in a row that scrolls sideways, and it also fixes the grid's height.
 */
#include "features/super_admin/dashboard/metrics_grid.h"

#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/super_admin/dashboard/super_admin_dashboard_metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kelmar::super_admin {

namespace {

// Alpha is a fraction from 0 to 1 here, so 0.15 gives a faint tint of the accent.
QString rgba(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

MetricCard::MetricCard(const QString &title, const QString &icon, const QColor &accent,
                       double trend, QWidget *parent)
    : QFrame(parent)
    , m_title(title) {
    setObjectName(QStringLiteral("metricCard"));
    const core::AppPalette &p = core::AppTheme::current().palette();
    setStyleSheet(
        QStringLiteral("#metricCard{background:%1;border:1px solid %2;border-radius:16px;}")
            .arg(p.surface.name(), p.cardBorder().name(QColor::HexArgb)));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    auto *top = new QHBoxLayout;
    auto *tile = new QLabel;
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(core::MaterialIcons::icon(icon, accent).pixmap(22, 22));
    tile->setStyleSheet(
        QStringLiteral("background:%1;border-radius:12px;").arg(rgba(accent, 0.15)));
    top->addWidget(tile);
    top->addStretch();
    auto *pill = new QLabel(MetricCard::trendText(trend));
    pill->setObjectName(QStringLiteral("metricTrend"));
    pill->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:10px;padding:4px 8px;"
                                       "font-size:12px;font-weight:600;")
                            .arg(rgba(accent, 0.15), accent.name()));
    // trendText() drops the sign, so the arrow carries the direction: 12.5 shows an up arrow with
    // "12.5%", -4 a down arrow with "4.0%". Zero counts as up.
    const QString arrow = trend >= 0 ? QStringLiteral("\u2191 ") : QStringLiteral("\u2193 ");
    pill->setText(arrow + pill->text());
    top->addWidget(pill);
    v->addLayout(top);
    // Stands until the first setValue(), and is the same text sync() uses when there is no value.
    m_value = new QLabel(QStringLiteral("--"));
    m_value->setObjectName(QStringLiteral("metricValue"));
    m_value->setStyleSheet(QStringLiteral("font-size:32px;font-weight:700;"));
    v->addWidget(m_value);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("metricTitle"));
    t->setStyleSheet(
        QStringLiteral("font-size:14px;font-weight:500;color:%1;").arg(p.mutedText().name()));
    v->addWidget(t);
}

void MetricCard::setValue(const QString &value) {
    m_value->setText(value);
}

QString MetricCard::value() const {
    return m_value->text();
}

QString MetricCard::trendText(double trend) {
    return QString::number(std::fabs(trend), 'f', 1) + QLatin1Char('%');
}

MetricsGrid::MetricsGrid(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("metricsGrid"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(16);
    // The order must match the lists in sync(). The trends are constants of this table; the
    // provider changes only the values.
    const struct {
        const char *title, *icon;
        QColor accent;
        double trend;
    } cards[] = {{"Total Associations", "business", QColor(0x7C, 0x3A, 0xED), 12.5},
                 {"Total Users", "people", QColor(0xC4, 0xA1, 0xFF), 8.3},
                 {"Active Subscriptions", "subscriptions", QColor(0x10, 0xB9, 0x81), 5.2},
                 {"Monthly Revenue", "attach_money", QColor(0xF5, 0x9E, 0x0B), 15.7}};
    for (const auto &c : cards) {
        auto *card = new MetricCard(QString::fromLatin1(c.title), QString::fromLatin1(c.icon),
                                    c.accent, c.trend);
        m_cards.append(card);
        m_rowLayout->addWidget(card, 1);
    }
    m_scroll->setWidget(m_row);
    outer->addWidget(m_scroll);
    // The callback captures `this` and reaches m_cards, so the watch starts only after the cards
    // exist.
    m_watch = core::ProviderScope::root().watch(superAdminDashboardMetricsProvider, this,
                                                [this] { sync(); });
    // Fills the cards from the provider's present state without waiting for a change.
    sync();
}

QStringList MetricsGrid::values() const {
    QStringList out;
    for (const MetricCard *card : m_cards)
        out.append(card->value());
    return out;
}

// Can be called repeatedly, as each branch undoes the other. The order inside matters: the card
// widths come first, then the row's size, then the height taken from it.
void MetricsGrid::setCompact(bool compact, int windowWidth) {
    m_compact = compact;
    m_scroll->setHorizontalScrollBarPolicy(compact ? Qt::ScrollBarAsNeeded
                                                   : Qt::ScrollBarAlwaysOff);
    // When resizable, the row is fitted to the viewport and the cards share its width; otherwise
    // the row keeps its own size and can run past the edge.
    m_scroll->setWidgetResizable(!compact);
    for (MetricCard *card : m_cards) {
        // A window 390 wide gives cards of 380, one nearly filling the view; a window of 150 gives
        // the floor of 200.
        if (compact)
            card->setFixedWidth(qMax(200, windowWidth - 10));
        else {
            // setFixedWidth() sets both minimum and maximum, so both have to be released before
            // the cards can stretch again.
            card->setMinimumWidth(0);
            card->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    // In compact mode the scroll area no longer sizes the row, so the row must take its new size
    // itself.
    if (compact)
        m_row->adjustSize();
    // The extra 14 pixels apply only in compact mode, the one in which the horizontal scroll bar
    // may appear.
    m_scroll->setFixedHeight(m_row->sizeHint().height() + (compact ? 14 : 0));
}

void MetricsGrid::sync() {
    const core::AsyncValue<SuperAdminDashboardMetrics> &state =
        core::ProviderScope::root().read(superAdminDashboardMetricsProvider);
    QStringList texts;
    // An error shows only when no reload is running. While one runs, the cards show the value if
    // the state has one and "--" if not, so a refresh does not blank figures already held.
    if (state.hasError() && !state.isLoading()) {
        texts = {QStringLiteral("Error"), QStringLiteral("Error"), QStringLiteral("Error"),
                 QStringLiteral("Error")};
    } else if (state.hasValue()) {
        const SuperAdminDashboardMetrics &m = state.value();
        texts = {formatCount(m.totalAssociations), formatCount(m.totalUsers),
                 formatCount(m.activeSubscriptions), formatMoney(m.monthlyRevenue)};
    } else {
        texts = {QStringLiteral("--"), QStringLiteral("--"), QStringLiteral("--"),
                 QStringLiteral("--")};
    }
    // Each branch above must supply at least as many texts as there are cards; a fifth card would
    // need a fifth text in all three, or texts[i] would run past the end.
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards[i]->setValue(texts[i]);
}

} // namespace kelmar::super_admin
