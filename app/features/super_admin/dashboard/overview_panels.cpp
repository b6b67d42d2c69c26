/*
 * Builds the console home's cards out of tables and lists written in the code. The base
 * constructor lays out the frame, the header row with its title and the body column; each subclass
 * constructor then adds its own widgets through header() and body(). Small helpers make the
 * recurring pieces without a parent, and the layouts that take them in give them one. Theme
 * colours are read during construction, so panels made before a theme switch keep the old ones.
 * AdminTools can also be rearranged after construction, through setCompact().
 */
#include "features/super_admin/dashboard/overview_panels.h"
#include "core/widgets/button_text.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/line_chart.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

const QColor kAccent(0x7C, 0x3A, 0xED);

// Writes the colour for a style sheet with its own opacity, which the plain "#rrggbb" of
// QColor::name() cannot carry: kAccent at 0.1 becomes "rgba(124,58,237,0.1)".
QString rgba(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The icon is drawn at half the tile's side, so the default 36 px tile holds an 18 px icon. The
// background is the icon's own colour at a tenth of its strength.
QLabel *iconTile(const QString &icon, const QColor &color, int size = 36) {
    auto *tile = new QLabel;
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(core::MaterialIcons::icon(icon, color).pixmap(size / 2, size / 2));
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(rgba(color, 0.1)));
    return tile;
}

// Plain text format keeps QLabel from detecting markup in the string, so angle brackets would show
// as typed. The colour is that of the theme in force at the call.
QLabel *muted(const QString &text, int size = 12) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;")
                         .arg(core::AppTheme::current().palette().mutedText().name())
                         .arg(size));
    return l;
}

// Responds to the pointer and does nothing else.
QPushButton *textButton(const QString &text) {
    auto *b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("color:#7C3AED;font-weight:600;"));
    return b;
}

// Auto-raise draws the button's frame only while the pointer is over it, so at rest just the icon
// shows.
QToolButton *iconButton(const QString &icon, const QColor &color) {
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(core::MaterialIcons::icon(icon, color));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Percent must lie between 0 and 100: QProgressBar ignores a value outside its range and would
// stay empty. The range is therefore set before the value. The radius of 3 is half the fixed
// height of 6, which rounds the ends fully.
QProgressBar *bar(int percent, const QColor &color) {
    auto *p = new QProgressBar;
    p->setRange(0, 100);
    p->setValue(percent);
    p->setTextVisible(false);
    p->setFixedHeight(6);
    p->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                                    "QProgressBar::chunk{background:%2;border-radius:3px;}")
                         .arg(core::AppTheme::current().palette().divider.name(), color.name()));
    return p;
}

// An empty label whose corner radius is half its side, which makes the square a circle: size 10
// gives a radius of 5.
QWidget *dot(const QColor &color, int size = 10) {
    auto *d = new QLabel;
    d->setFixedSize(size, size);
    d->setStyleSheet(
        QStringLiteral("background:%1;border-radius:%2px;").arg(color.name()).arg(size / 2));
    return d;
}

} // namespace

// The object name is also the style sheet's selector, so it has to be usable after a "#". The
// selector confines the border and background to this frame; without it, the labels and buttons
// inside would inherit them.
OverviewPanel::OverviewPanel(const QString &objectName, const QString &title, int titleSize,
                             QWidget *parent)
    : QFrame(parent) {
    setObjectName(objectName);
    const core::AppPalette &p = core::AppTheme::current().palette();
    // HexArgb keeps the border colour's alpha, which name() without a format would drop.
    setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:16px;}")
                      .arg(objectName, p.surface.name(), p.cardBorder().name(QColor::HexArgb)));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(20, 20, 20, 20);
    m_body->setSpacing(12);
    m_header = new QHBoxLayout;
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("panelTitle"));
    t->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;").arg(titleSize));
    // The stretch of 1 gives the title all spare width, so whatever a subclass appends to the
    // header ends up at the right edge.
    m_header->addWidget(t, 1);
    m_body->addLayout(m_header);
}

// The three lists run in parallel and are matched by position: the first month, "Mar", goes with
// 3200 users and a revenue of 45000. An entry added to one needs its counterpart in the other two.
const QStringList PlatformOverview::kMonths{"Mar", "Apr", "May", "Jun", "Jul", "Aug"};
const QList<double> PlatformOverview::kUsers{3200, 4100, 4450, 4800, 5100, 5482};
const QList<double> PlatformOverview::kRevenue{45000, 62000, 78000, 89000, 112000, 124500};

PlatformOverview::PlatformOverview(QWidget *parent)
    : OverviewPanel(QStringLiteral("PlatformOverview"), QStringLiteral("Platform Overview"), 18,
                    parent) {
    auto *legend = new QHBoxLayout;
    // std::pair deduces const char * for both labels. That gives the two pairs one type, which the
    // braced list needs, although the literals differ in length.
    for (const auto &[label, color] : {std::pair{"Users", QColor(0x7C, 0x3A, 0xED)},
                                       std::pair{"Revenue", QColor(0xC4, 0xA1, 0xFF)}}) {
        legend->addWidget(dot(color));
        legend->addWidget(muted(QString::fromLatin1(label), 11));
    }
    header()->addLayout(legend);
    auto *chart = new LineChart(kUsers, kRevenue, kMonths);
    chart->setFixedHeight(360);
    body()->addWidget(chart);
}

SystemHealth::SystemHealth(QWidget *parent)
    : OverviewPanel(QStringLiteral("SystemHealth"), QStringLiteral("System Health"), 16, parent) {
    // Position 0 puts the icon before the title, which the base constructor has already added to
    // the header.
    header()->insertWidget(0,
                           iconTile(QStringLiteral("health_and_safety"), QColor(0x3B, 0x82, 0xF6)));
    const struct {
        const char *label, *value, *icon;
        QColor color;
    } rows[] = {{"Server Uptime", "99.9%", "power", QColor(0x10, 0xB9, 0x81)},
                {"Active Sessions", "1,245", "people", QColor(0x3B, 0x82, 0xF6)},
                {"Storage Usage", "750 GB / 1 TB", "storage", QColor(0xF5, 0x9E, 0x0B)}};
    for (const auto &r : rows) {
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::icon(QString::fromLatin1(r.icon), r.color).pixmap(18, 18));
        row->addWidget(icon);
        // Only the label stretches, so the icon stays at the left and the value is pushed to the
        // right edge of the row.
        row->addWidget(muted(QString::fromLatin1(r.label), 13), 1);
        auto *value = new QLabel(QString::fromLatin1(r.value));
        value->setStyleSheet(QStringLiteral("font-weight:600;"));
        row->addWidget(value);
        body()->addLayout(row);
    }
    body()->addWidget(bar(73, QColor(0xF5, 0x9E, 0x0B)));
}

RecentArticles::RecentArticles(QWidget *parent)
    : OverviewPanel(QStringLiteral("RecentArticles"), QStringLiteral("Recent Articles"), 16,
                    parent) {
    header()->addWidget(textButton(QStringLiteral("View All >")));
    const struct {
        const char *title, *date, *icon;
    } rows[] = {{"How to Grow Your Association Membership", "Mar 15, 2024", "trending_up"},
                {"Best Practices for Member Engagement", "Mar 12, 2024", "people"}};
    for (const auto &r : rows) {
        auto *row = new QHBoxLayout;
        row->addWidget(iconTile(QString::fromLatin1(r.icon), kAccent));
        auto *texts = new QVBoxLayout;
        auto *t = new QLabel(QString::fromLatin1(r.title));
        // Wrapping lets a long title run over several lines, so it does not force the whole panel
        // to its full width.
        t->setWordWrap(true);
        texts->addWidget(t);
        texts->addWidget(muted(QString::fromLatin1(r.date), 11));
        row->addLayout(texts, 1);
        row->addWidget(iconButton(QStringLiteral("share"), kAccent));
        body()->addLayout(row);
    }
}

SubscriptionDistribution::SubscriptionDistribution(QWidget *parent)
    : OverviewPanel(QStringLiteral("SubscriptionDistribution"),
                    QStringLiteral("Subscription Distribution"), 18, parent) {
    // The shares add up to 100 (15 + 25 + 40 + 20). Each row's number is used twice, as the bold
    // text and as the bar's fill, so "Standard" reads 40% and fills 40 of 100 steps.
    const struct {
        const char *label;
        int percentage;
        QColor color;
    } rows[] = {{"Free", 15, QColor(0x6B, 0x72, 0x80)},
                {"Basic", 25, QColor(0x7C, 0x3A, 0xED)},
                {"Standard", 40, QColor(0xC4, 0xA1, 0xFF)},
                {"Premium", 20, QColor(0x8B, 0x5C, 0xF6)}};
    for (const auto &r : rows) {
        auto *line = new QHBoxLayout;
        line->addWidget(dot(r.color));
        line->addWidget(new QLabel(QString::fromLatin1(r.label)), 1);
        auto *pct = new QLabel(QString::number(r.percentage) + QLatin1Char('%'));
        pct->setStyleSheet(QStringLiteral("font-weight:600;"));
        line->addWidget(pct);
        body()->addLayout(line);
        body()->addWidget(bar(r.percentage, r.color));
    }
    // Left alignment keeps the button at its natural width; without it the column would stretch it
    // across the panel.
    body()->addWidget(textButton(QStringLiteral("View All >")), 0, Qt::AlignLeft);
}

// RecentRegistrations looks names up here by position, so reordering or shortening the list
// changes that panel as well as this one.
const QStringList AssociationsSnapshot::kNames{"Riverside Rowing Club", "Maple Street Choir",
                                               "Harbour Chess Society", "Northfield Gardeners"};

AssociationsSnapshot::AssociationsSnapshot(QWidget *parent)
    : OverviewPanel(QStringLiteral("AssociationsSnapshot"),
                    QStringLiteral("Association Management"), 18, parent) {
    header()->addWidget(textButton(QStringLiteral("See All >")));
    // Rows are matched to kNames by position: 245 members on "Standard" belong to "Riverside
    // Rowing Club". The names are kept apart because another panel shares them.
    const struct {
        int members;
        const char *plan;
    } rows[] = {{245, "Standard"}, {189, "Premium"}, {432, "Standard"}, {156, "Basic"}};
    // The bound of 4 has to match the length of both rows and kNames, since each is indexed with
    // i.
    for (int i = 0; i < 4; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(iconTile(QStringLiteral("business"), kAccent));
        auto *texts = new QVBoxLayout;
        auto *name = new QLabel(kNames[i]);
        name->setStyleSheet(QStringLiteral("font-weight:500;"));
        texts->addWidget(name);
        texts->addWidget(muted(QString::number(rows[i].members) +
                               QStringLiteral(" members \u2022 ") +
                               QString::fromLatin1(rows[i].plan)));
        row->addLayout(texts, 1);
        row->addWidget(textButton(QStringLiteral("Manage >")));
        body()->addLayout(row);
    }
}

RecentRegistrations::RecentRegistrations(QWidget *parent)
    : OverviewPanel(QStringLiteral("RecentRegistrations"), QStringLiteral("Recent Registrations"),
                    18, parent) {
    header()->addWidget(textButton(QStringLiteral("View All >")));
    // The association number is an index into AssociationsSnapshot::kNames and must stay within 0
    // to 3. The first row's 2 shows "Harbour Chess Society".
    const struct {
        const char *name;
        int association;
        const char *time;
    } rows[] = {{"Amara Okafor", 2, "5 min ago"},
                {"Jonas Berg", 0, "4 min ago"},
                {"Lucia Moreno", 1, "5 min ago"},
                {"Priya Nair", 3, "1 min ago"}};
    for (const auto &r : rows) {
        auto *row = new QHBoxLayout;
        const QString name = QString::fromLatin1(r.name);
        // The first character of the name stands in for a picture. The 40 px square with a radius
        // of 20 is drawn as a circle.
        auto *initial = new QLabel(name.left(1));
        initial->setFixedSize(40, 40);
        initial->setAlignment(Qt::AlignCenter);
        initial->setStyleSheet(QStringLiteral("background:%1;color:#7C3AED;border-radius:20px;"
                                              "font-weight:600;")
                                   .arg(rgba(kAccent, 0.15)));
        row->addWidget(initial);
        auto *texts = new QVBoxLayout;
        auto *n = new QLabel(name);
        n->setTextFormat(Qt::PlainText);
        n->setStyleSheet(QStringLiteral("font-weight:500;"));
        texts->addWidget(n);
        texts->addWidget(muted(AssociationsSnapshot::kNames[r.association]));
        row->addLayout(texts, 1);
        row->addWidget(muted(QString::fromLatin1(r.time)));
        row->addWidget(
            iconButton(QStringLiteral("check_circle_outline"), QColor(0x10, 0xB9, 0x81)));
        row->addWidget(iconButton(QStringLiteral("cancel_outlined"), QColor(0xEF, 0x44, 0x44)));
        body()->addLayout(row);
    }
}

SystemNotifications::SystemNotifications(QWidget *parent)
    : OverviewPanel(QStringLiteral("SystemNotifications"), QStringLiteral("System Notifications"),
                    18, parent) {
    const struct {
        const char *title, *time, *type;
    } rows[] = {{"Server Update Scheduled", "10 min ago", "info"},
                {"New Support Ticket", "30 min ago", "warning"},
                {"Payment Issue Reported", "1 hr ago", "error"},
                {"Backup Completed", "2 hrs ago", "success"}};
    for (const auto &r : rows) {
        const QString type = QString::fromLatin1(r.type);
        // The blue info look is the starting point, so "info" needs no branch of its own and an
        // unlisted type would get it too. The branches below replace icon and colour together.
        QString icon = QStringLiteral("info_outline");
        QColor color(0x3B, 0x82, 0xF6);
        if (type == QLatin1String("error")) {
            icon = QStringLiteral("error_outline");
            color = QColor(0xEF, 0x44, 0x44);
        } else if (type == QLatin1String("warning")) {
            icon = QStringLiteral("warning_amber_outlined");
            color = QColor(0xF5, 0x9E, 0x0B);
        } else if (type == QLatin1String("success")) {
            icon = QStringLiteral("check_circle_outline");
            color = QColor(0x10, 0xB9, 0x81);
        }
        auto *row = new QHBoxLayout;
        auto *i = new QLabel;
        i->setPixmap(core::MaterialIcons::icon(icon, color).pixmap(18, 18));
        // Top alignment keeps the icon level with the title; by default it would be centred
        // against the title and time together.
        row->addWidget(i, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        auto *t = new QLabel(QString::fromLatin1(r.title));
        t->setStyleSheet(QStringLiteral("font-size:13px;"));
        texts->addWidget(t);
        texts->addWidget(muted(QString::fromLatin1(r.time), 11));
        row->addLayout(texts, 1);
        body()->addLayout(row);
    }
}

AdminTools::AdminTools(QWidget *parent)
    : OverviewPanel(QStringLiteral("AdminTools"), QStringLiteral("Admin Tools"), 18, parent) {
    const struct {
        const char *label, *icon;
        QColor color;
    } tools[] = {{"Site Settings", "settings", QColor(0x7C, 0x3A, 0xED)},
                 {"Billing", "credit_card", QColor(0x10, 0xB9, 0x81)},
                 {"Audit Logs", "history", QColor(0xC4, 0xA1, 0xFF)},
                 {"Announcements", "campaign", QColor(0xF5, 0x9E, 0x0B)},
                 {"Security", "security", QColor(0x8B, 0x5C, 0xF6)},
                 {"Backup & Restore", "backup", QColor(0xEC, 0x48, 0x9A)},
                 {"Email Settings", "email", QColor(0x06, 0xB6, 0xD4)},
                 {"API Keys", "api", QColor(0x63, 0x66, 0xF1)}};
    // The tiles get a widget of their own so that their grid can be rearranged without touching
    // the panel's header or body column.
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("adminToolsGrid"));
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    for (const auto &t : tools) {
        auto *tile = new QToolButton;
        tile->setObjectName(QStringLiteral("adminToolTile"));
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIcon(core::MaterialIcons::icon(QString::fromLatin1(t.icon), t.color));
        tile->setIconSize(QSize(28, 28));
        // Qt reads a single "&" in a button's text as the mark of a keyboard mnemonic, and "Backup
        // & Restore" contains one, so labels go through core::buttonText first.
        tile->setText(core::buttonText(QString::fromLatin1(t.label)));
        // Expanding lets the tiles share the width of their columns, whether there are two or
        // eight; the height does not grow with the panel.
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setMinimumHeight(84);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setStyleSheet(
            QStringLiteral("QToolButton{border:1px solid %1;border-radius:12px;"
                           "font-size:12px;font-weight:500;padding:8px;}")
                .arg(core::AppTheme::current().palette().cardBorder().name(QColor::HexArgb)));
        // The tile has no parent yet. It gets one when setCompact() below puts it in the grid, and
        // m_tiles keeps the table's order for every later arrangement.
        m_tiles.append(tile);
    }
    body()->addWidget(grid);
    // This first arrangement always runs, because m_columns starts at 0 and so differs from 8.
    setCompact(false);
}

// Tiles fill the grid row by row. Tile 5 sits at row 2, column 1 with two columns (5 / 2 and 5 %
// 2), and at row 0, column 5 with eight. A call that keeps the column count returns early, so
// repeated calls cause no new layout.
void AdminTools::setCompact(bool compact) {
    const int columns = compact ? 2 : 8;
    if (columns == m_columns)
        return;
    m_columns = columns;
    // All tiles leave their cells before any is placed again, so no cell holds two. Removal takes
    // a tile out of the layout only; the widget itself and its parent stay.
    for (QWidget *tile : m_tiles)
        m_grid->removeWidget(tile);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], i / columns, i % columns);
}

} // namespace kelmar::super_admin
