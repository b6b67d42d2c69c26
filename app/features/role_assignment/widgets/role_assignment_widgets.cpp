/*
 * Builds the widgets that show how well members fit a leadership role: cards, pills, meters, the
 * insights panel, the comparison columns and the empty state. Member records come in,
 * suitabilityFor(role) turns each into a fit, and the fit's score picks both the text and the band
 * colour. Scores and confidences run from 0 to 100 while metrics are fractions from 0 to 1, so a
 * metric is multiplied by 100 before it is banded or printed. Several small parts come as a
 * builder plus a fill function, which lets the member card refresh its existing children through
 * setMember. The other widgets are filled once, on construction. User actions leave through
 * std::function callbacks, and theme colours are read at the moment a style sheet is written.
 */
#include "features/role_assignment/widgets/role_assignment_widgets.h"
#include "core/time/association_time.h"
#include "core/widgets/drag_scroll.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/network_image.h"
#include "features/shared/widgets/meetings_search_bar.h"
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/section_title.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kelmar::role_assignment {

namespace {

// A member's dues figure is this month's when they were invoiced this month, else their whole
// history's (the reports show the range chosen there): the label says which.
QString duesLabel(const QString &name, const LeadershipMetricPack &k) {
    return name +
           (k.duesThisMonth ? QStringLiteral(" (this month)") : QStringLiteral(" (all time)"));
}

// Writes a colour for a style sheet with its opacity given in whole percent: 8 becomes 0.08 and 12
// becomes 0.12. Two decimals hold every whole percent exactly, and QString::number writes a point
// whatever the system's locale, as style sheets need. The colour's own alpha is ignored.
QString rgba(const QColor &c, int percent) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(percent / 100.0, 'f', 2));
}

// Wrapping is on by default, so a caller that needs a single line has to turn it off again. The
// label is made without a parent and belongs to whichever layout it is added to. The name matters
// beyond styling: meter and microStat values are found again by it.
QLabel *label(const QString &text, const QString &css = {}, const QString &name = {}) {
    auto *l = new QLabel(text);
    // names and other texts members wrote are shown as written
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!css.isEmpty())
        l->setStyleSheet(css);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A style sheet set only when it changes: setting one repolishes the widget.
void restyle(QWidget *w, const QString &css) {
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

// Sets text and colour together, so a badge can be reused for another value. The colour is also
// kept as a property, readable without parsing the style sheet; it has to change along with the
// style.
void fillBadge(QLabel *b, const QString &text, const QColor &color) {
    b->setText(text);
    b->setProperty("badgeColor", color);
    restyle(b, QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;"
                              "padding:3px 9px;font-weight:700;font-size:9pt;}")
                   .arg(color.name(), rgba(color, 12)));
}

QLabel *badge(const QString &text, const QColor &color, const QString &name = {}) {
    auto *b = new QLabel;
    b->setTextFormat(Qt::PlainText);
    b->setObjectName(name.isEmpty() ? QStringLiteral("leadershipBadge") : name);
    fillBadge(b, text, color);
    // Maximum makes the size hint the upper limit, so a badge stays as wide as its text instead of
    // stretching across the row it sits in.
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

// A size of 0 leaves the font size out, and the label keeps the one it inherits. The result is a
// plain list of declarations without a selector, to be set directly on a label.
QString mutedCss(int pt = 0) {
    return QStringLiteral("color:%1;%2")
        .arg(leadership_colors::muted().name(),
             pt ? QStringLiteral("font-size:%1pt;").arg(pt) : QString());
}

// Takes a fraction from 0 to 1 and maps it to the bar's 0 to 1000 steps: 0.734 becomes 734, while
// 1.2 stops at 1000 and a negative value at 0. NaN has to be replaced before the clamp, because
// clamp would let it through and converting NaN to int is undefined.
void fillBar(QProgressBar *b, double fraction, const QColor &color) {
    b->setValue(
        int(std::round(std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0) * 1000)));
    restyle(b, QStringLiteral("QProgressBar{background:%1;border:none;border-radius:4px;}"
                              "QProgressBar::chunk{background:%2;border-radius:4px;}")
                   .arg(rgba(color, 14), color.name()));
}

QProgressBar *bar(double fraction, const QColor &color) {
    auto *b = new QProgressBar;
    // The range must be set before fillBar runs. A progress bar starts with 0 to 100 and ignores
    // values outside its range, so 734 would be dropped. A thousand steps also let the bar move in
    // tenths of a percent.
    b->setRange(0, 1000);
    b->setTextVisible(false);
    // The height of 8 goes with the 4 pixel radius in fillBar's style sheet: half the height gives
    // fully rounded ends. Change both together.
    b->setFixedHeight(8);
    fillBar(b, fraction, color);
    return b;
}

// The initial is on the label before any picture is asked for, so a member without a picture URL
// simply keeps it. A radius of half the size makes the square a circle: 44 gives 22.
QWidget *avatar(const LeadershipMemberRecord &m, int size) {
    auto *a = new QLabel(safeInitial(m.fullName));
    a->setTextFormat(Qt::PlainText);
    a->setObjectName(QStringLiteral("leadershipAvatar"));
    a->setFixedSize(size, size);
    a->setAlignment(Qt::AlignCenter);
    a->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:%3px;"
                                    "font-weight:800;}")
                         .arg(rgba(leadership_colors::accent, 12), leadership_colors::accent.name())
                         .arg(size / 2));
    if (m.avatarUrl && !m.avatarUrl->isEmpty()) {
        // One network manager serves all avatars. It is created when the first picture is needed
        // and kept for the rest of the run, so a card that is rebuilt does not bring its own.
        static QNetworkAccessManager *network = new QNetworkAccessManager;
        NetworkImage::load(a, *m.avatarUrl, size / 2, network);
    }
    return a;
}

// Refreshes a meter in place. The box must come from meter(), because the parts are looked up by
// the object names given there and used without a null check; renaming one means changing both
// functions. A NaN score shows as a red band, "0%" and an empty bar.
void fillMeter(QWidget *box, const QString &title, double score, LeadershipTrustStatus trust) {
    const QColor band = bandColor(score);
    box->setProperty("bandColor", band);
    // The id selector keeps the background and border on the frame itself. Without it the rule
    // would also reach the labels and the bar inside.
    restyle(box, QStringLiteral("#leadershipReadinessMeter{background:%1;border:1px solid "
                                "%2;border-radius:14px;}")
                     .arg(rgba(band, 8), rgba(band, 18)));
    box->findChild<QLabel *>(QStringLiteral("meterTitle"))->setText(title);
    auto *value = box->findChild<QLabel *>(QStringLiteral("meterScore"));
    value->setText(scoreText(score));
    restyle(value, QStringLiteral("color:%1;font-weight:800;").arg(band.name()));
    // The score is on the 0 to 100 scale and the bar wants a fraction: 85 is passed as 0.85 and
    // ends up as 850 of 1000 steps.
    fillBar(box->findChild<QProgressBar *>(), score / 100, band);
    auto *trustLine = box->findChild<QLabel *>(QStringLiteral("meterTrust"));
    trustLine->setText(labelOf(trust));
    restyle(trustLine, QStringLiteral("color:%1;font-weight:700;").arg(colorOf(trust).name()));
}

// Creates only the empty parts with their names and leaves the contents to fillMeter, so a new
// meter and a refreshed one go through the same code and cannot drift apart.
QWidget *meter(const QString &title, double score, LeadershipTrustStatus trust) {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("leadershipReadinessMeter"));
    auto *col = new QVBoxLayout(box);
    auto *row = new QHBoxLayout;
    row->addWidget(label({}, mutedCss(), QStringLiteral("meterTitle")), 1);
    row->addWidget(label({}, {}, QStringLiteral("meterScore")));
    col->addLayout(row);
    col->addWidget(bar(0, bandColor(score)));
    col->addWidget(label({}, {}, QStringLiteral("meterTrust")));
    fillMeter(box, title, score, trust);
    return box;
}

void fillMicroStat(QLabel *v, const QString &value, const QColor &color) {
    v->setText(value);
    restyle(v, QStringLiteral("color:%1;font-weight:700;").arg(color.name()));
    v->setProperty("valueColor", color);
}

// Returns the box that holds title and value, not the value label. A caller that wants to change
// the value later finds that label by the name passed in and hands it to fillMicroStat; the title
// stays as built.
QWidget *microStat(const QString &title, const QString &value, const QColor &color,
                   const QString &name) {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(label(title, mutedCss(9)));
    auto *v = label({}, {}, name);
    // Values such as a trust status stay on one line; label() would otherwise let them break
    // inside the narrow column.
    v->setWordWrap(false);
    fillMicroStat(v, value, color);
    col->addWidget(v);
    return w;
}

// The value is a fraction. Its band comes from the unrounded figure while the text is rounded, so
// 0.798 reads "80%" but is still amber, as 79.8 lies below the green limit of 80.
void fillMetricPill(QLabel *p, const QString &title, double value) {
    const QColor band = bandColor(value * 100);
    p->setText(title + QLatin1Char(' ') + percentText(value));
    p->setProperty("badgeColor", band);
    restyle(p, QStringLiteral("QLabel{color:%1;background:%2;border-radius:10px;"
                              "padding:3px 9px;font-weight:600;font-size:9pt;}")
                   .arg(band.name(), rgba(band, 10)));
}

QLabel *metricPill(const QString &title, double value) {
    auto *p = new QLabel;
    p->setObjectName(QStringLiteral("leadershipMetricPill"));
    p->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    fillMetricPill(p, title, value);
    return p;
}

// The same fraction feeds three scales: 0.65 goes to the bar as it is, to bandColor as 65, which
// is amber, and to the text as "65%". Unlike a pill, a tile has no fill function and is built anew
// for each member.
QWidget *metricTile(const QString &title, double value) {
    const QColor band = bandColor(value * 100);
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("leadershipMetricTile"));
    tile->setStyleSheet(QStringLiteral("#leadershipMetricTile{border:1px solid %1;"
                                       "border-radius:14px;}")
                            .arg(core::AppTheme::current().palette().divider.name()));
    auto *col = new QVBoxLayout(tile);
    col->addWidget(label(title, QStringLiteral("font-weight:600;")));
    auto *row = new QHBoxLayout;
    row->addWidget(bar(value, band), 1);
    row->addWidget(label(percentText(value),
                         QStringLiteral("color:%1;font-weight:700;").arg(band.name()),
                         QStringLiteral("metricTileValue")));
    col->addLayout(row);
    return tile;
}

// Explains one role's fit. Frame and confidence badge both take the colour of the score's band, so
// the badge's colour says nothing about the confidence itself: a score of 85 with 40% confidence
// still gives a green badge.
QWidget *callout(const LeadershipSuitability &s) {
    const QColor band = bandColor(s.score);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("leadershipRecommendationCallout"));
    box->setStyleSheet(QStringLiteral("#leadershipRecommendationCallout{background:%1;border:1px "
                                      "solid %2;border-radius:14px;}")
                           .arg(rgba(band, 8), rgba(band, 18)));
    auto *col = new QVBoxLayout(box);
    auto *head = new QHBoxLayout;
    head->addWidget(label(labelOf(s.role), QStringLiteral("font-weight:800;")), 1);
    head->addWidget(badge(
        QString::number(int(std::round(s.confidence))) + QStringLiteral("% confidence"), band));
    col->addLayout(head);
    col->addWidget(label(s.summary));
    // Each item gets a label of its own, so long ones wrap separately and an empty list adds
    // nothing. The calls below fix the order: strengths, then watch items, then blockers.
    const auto lines = [&](const QStringList &items, const QColor &color) {
        for (const QString &t : items)
            col->addWidget(
                label(QStringLiteral("• ") + t, QStringLiteral("color:%1;").arg(color.name())));
    };
    lines(s.strengths, leadership_colors::green);
    lines(s.watchItems, leadership_colors::muted());
    lines(s.blockers, leadership_colors::red);
    return box;
}

// Stands in for an empty list. The insights panel uses it for the timeline and for the role
// history, so both lines carry the same object name and a lookup by name has to tell them apart by
// text or position.
QWidget *emptyLine(const QColor &color, const QString &text) {
    auto *l = label(text,
                    QStringLiteral("color:%1;background:%2;border-radius:12px;padding:14px;")
                        .arg(color.name(), rgba(color, 6)),
                    QStringLiteral("leadershipTimelineEmpty"));
    return l;
}

QWidget *timelineTile(const LeadershipTimelineEntry &e) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("leadershipTimelineTile"));
    auto *row = new QHBoxLayout(w);
    auto *icon = new QLabel;
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(core::MaterialIcons::icon(e.icon, e.color).pixmap(18, 18));
    // A radius of 18 is half of the 36 pixel side and makes the tile a circle; the two numbers
    // belong together.
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:18px;").arg(rgba(e.color, 12)));
    row->addWidget(icon);
    auto *col = new QVBoxLayout;
    col->addWidget(label(e.description, QStringLiteral("font-weight:600;")));
    col->addWidget(label(stampText(e.createdAt), mutedCss(9)));
    row->addLayout(col, 1);
    return w;
}

QWidget *historyTile(const LeadershipHistoryEntry &e) {
    auto *w = new QFrame;
    w->setObjectName(QStringLiteral("leadershipHistoryTile"));
    auto *col = new QVBoxLayout(w);
    auto *head = new QHBoxLayout;
    head->addWidget(label(e.summary, QStringLiteral("font-weight:700;")), 1);
    head->addWidget(badge(labelOf(e.source), leadership_colors::violet));
    col->addLayout(head);
    // Reads from old to new role. Both go through labelOf, so the line shows the roles' current
    // wording, whereas the summary above it is printed as the entry holds it.
    col->addWidget(label(labelOf(e.oldRole) + QStringLiteral(" → ") + labelOf(e.newRole),
                         QStringLiteral("color:%1;").arg(leadership_colors::accent.name())));
    col->addWidget(
        label(e.changedByName + QStringLiteral(" • ") + stampText(e.changedAt), mutedCss(9)));
    return w;
}

QPushButton *outlined(const QString &text, const QString &name, const QString &icon = {}) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    if (!icon.isEmpty())
        b->setIcon(core::MaterialIcons::icon(icon, leadership_colors::accent));
    // The accent fills both places of %1, border and text, because arg() replaces every occurrence
    // of the marker.
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;color:%1;border-radius:10px;"
                                    "padding:8px 14px;font-weight:600;background:transparent;}")
                         .arg(leadership_colors::accent.name()));
    return b;
}

QPushButton *filled(const QString &text, const QString &name, const QString &icon = {}) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    if (!icon.isEmpty())
        b->setIcon(core::MaterialIcons::icon(icon, Qt::white));
    // A style sheet replaces the native look of a disabled button, so the disabled state needs its
    // own rule; the lighter accent is what tells the user that the button cannot be pressed.
    b->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                       "border-radius:10px;padding:8px 14px;font-weight:600;}"
                       "QPushButton:disabled{background:%2;}")
            .arg(leadership_colors::accent.name(), leadership_colors::accent.lighter(140).name()));
    return b;
}

// The name is used twice, as the object name and as the id selector, so the card's border and
// background stay off its children. It therefore has to be usable as a style sheet id, and an
// object name changed later would make the card lose its style.
void styleCard(QFrame *card, const QString &name) {
    card->setObjectName(name);
    const core::AppPalette &p = core::AppTheme::current().palette();
    card->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:20px;}")
                            .arg(name, p.surface.name(), p.divider.name()));
}

} // namespace

// A function rather than a constant, because the muted colour comes from the theme in force at the
// time of the call. Text already styled keeps the old colour until its style sheet is written
// again.
QColor leadership_colors::muted() {
    return core::AppTheme::current().palette().mutedText();
}

// Expects the 0 to 100 scale; a fraction such as 0.9 would land in the red band. The lower limits
// are inclusive: 80 is green, 79.9 and 62 are amber, 61.9 is red. NaN counts as the lowest band,
// in line with the "0%" that scoreText prints for it.
QColor bandColor(double score) {
    if (std::isnan(score))
        return leadership_colors::red;
    if (score >= 80)
        return leadership_colors::green;
    if (score >= 62)
        return leadership_colors::amber;
    return leadership_colors::red;
}

// Nothing is clamped here: 0.734 gives "73%" and 1.2 gives "120%", although the bar beside it
// stops at full.
QString percentText(double fraction) {
    return scoreText(fraction * 100);
}

// Rounds to the nearest whole number with halves going away from zero, so 72.5 reads "73%". NaN is
// caught first because it cannot be converted to an integer.
QString scoreText(double score) {
    return QString::number(std::isnan(score) ? 0 : qint64(std::round(score))) + QStringLiteral("%");
}

// Spaces are trimmed first, so a name with a leading space still yields its letter, and a name
// that is empty or only spaces yields a question mark instead of a blank avatar.
QString safeInitial(const QString &name) {
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("?") : t.left(1).toUpper();
}

QString trendWord(LeadershipTrendDirection trend) {
    // There is no default branch, so compilers that warn about unhandled enum values point here
    // when a direction is added. The return after the switch covers a value outside the
    // enumerators and gives an empty text.
    switch (trend) {
    case LeadershipTrendDirection::rising:
        return QStringLiteral("Rising");
    case LeadershipTrendDirection::stable:
        return QStringLiteral("Steady");
    case LeadershipTrendDirection::declining:
        return QStringLiteral("Cooling");
    }
    return {};
}

// Has to cover the same directions as trendWord, since the card shows word and colour together. A
// value outside the enumerators gives an invalid QColor.
QColor trendColor(LeadershipTrendDirection trend) {
    switch (trend) {
    case LeadershipTrendDirection::rising:
        return leadership_colors::green;
    case LeadershipTrendDirection::stable:
        return leadership_colors::amber;
    case LeadershipTrendDirection::declining:
        return leadership_colors::red;
    }
    return {};
}

// Has two steps only: 70 and above is green and everything else, NaN included, is amber. A low
// confidence is not shown in red, unlike a low score in bandColor.
QColor confidenceColor(double confidence) {
    return confidence >= 70 ? leadership_colors::green : leadership_colors::amber;
}

QString joinedText(const std::optional<QDateTime> &createdAt) {
    if (!createdAt)
        return QStringLiteral("Joined recently");
    // The locale is fixed so that the month name stays English like the rest of the texts,
    // whatever the system's language. The day is taken through AssociationTime first, since the
    // zone used can decide which month a moment near midnight falls in.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(core::AssociationTime::day(*createdAt), QStringLiteral("MMM yyyy"));
}

QString stampText(const QDateTime &time) {
    return core::AssociationTime::longDate(time) + QStringLiteral(" • ") +
           core::AssociationTime::time(time);
}

LeadershipStatCard::LeadershipStatCard(const QString &labelText, const QString &value,
                                       const QString &caption, const QString &icon,
                                       const QColor &accent, QWidget *parent)
    : QFrame(parent) {
    styleCard(this, QStringLiteral("leadershipStatCard"));
    // The label is repeated as a property on the card, so one card can be told from another
    // although all share an object name.
    setProperty("statLabel", labelText);
    auto *col = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *tile = new QLabel;
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(core::MaterialIcons::icon(icon, accent).pixmap(20, 20));
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(rgba(accent, 12)));
    top->addWidget(tile);
    top->addStretch(1);
    top->addWidget(label(caption, mutedCss(9)));
    col->addLayout(top);
    col->addWidget(label(value, QStringLiteral("font-size:24pt;font-weight:800;"),
                         QStringLiteral("statValue")));
    col->addWidget(label(labelText, QStringLiteral("font-weight:600;")));
}

// The look is chosen once from the selected flag. A click only runs the callback and does not
// restyle the chip, so a changed selection needs a chip built with the new flag.
LeadershipFilterChip::LeadershipFilterChip(const QString &text, bool selected,
                                           std::function<void()> onTap, QWidget *parent)
    : QPushButton(text, parent)
    , m_selected(selected) {
    setObjectName(QStringLiteral("leadershipFilterChip"));
    setProperty("selected", selected);
    const QColor a = leadership_colors::accent;
    setStyleSheet(selected ? QStringLiteral("QPushButton{background:%1;border:1px solid %2;"
                                            "color:%3;border-radius:16px;padding:6px 14px;"
                                            "font-weight:600;}")
                                 .arg(rgba(a, 12), rgba(a, 28), a.name())
                           : QStringLiteral("QPushButton{background:transparent;border:1px solid "
                                            "%1;color:%2;border-radius:16px;padding:6px 14px;}")
                                 .arg(core::AppTheme::current().palette().divider.name(),
                                      leadership_colors::muted().name()));
    // The callback is copied into the lambda and lives as long as the connection, so the caller's
    // own function object may go away. An empty callback makes the click do nothing.
    connect(this, &QPushButton::clicked, this, [onTap] {
        if (onTap)
            onTap();
    });
}

QWidget *leadershipSearchBar(QLineEdit *field, std::function<void(const QString &)> onChanged) {
    auto *bar = new MeetingsSearchBar(field, std::move(onChanged));
    bar->setObjectName(QStringLiteral("leadershipSearchBar"));
    // Set after the bar is constructed, so this text wins over any placeholder given to the field
    // during construction. The field is used here directly and must not be null.
    field->setPlaceholderText(QStringLiteral("Search members, roles, or suitability signals..."));
    return bar;
}

// Lays all tabs in one row that scrolls sideways when the window is too narrow. The current tab is
// fixed at construction: a click reports the chosen tab through onSelect and leaves the highlight
// as it is, so the owner has to build the bar again to move it.
LeadershipRoleTabBar::LeadershipRoleTabBar(LeadershipFilterTab current,
                                           std::function<void(LeadershipFilterTab)> onSelect,
                                           QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LeadershipRoleTabBar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height keeps the scroll area from claiming spare vertical space. With the vertical
    // scroll bar off, a button must fit into the 52 pixels together with the strip's margins of 4
    // above and below.
    scroll->setFixedHeight(52);
    new core::DragScroll(scroll);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    for (LeadershipFilterTab tab : allLeadershipFilterTabs()) {
        auto *b = new QPushButton(labelOf(tab));
        b->setObjectName(QStringLiteral("leadershipTab"));
        b->setProperty("tab", int(tab));
        b->setProperty("selected", tab == current);
        b->setStyleSheet(tab == current
                             ? QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                              "border-radius:14px;padding:6px 14px;"
                                              "font-weight:700;}")
                                   .arg(leadership_colors::accent.name())
                             : QStringLiteral("QPushButton{background:transparent;color:%1;"
                                              "border:none;padding:6px 14px;}")
                                   .arg(leadership_colors::muted().name()));
        // The tab is captured by value because the click comes long after the loop variable is
        // gone. Each button thus reports its own tab.
        connect(b, &QPushButton::clicked, this, [onSelect, tab] {
            if (onSelect)
                onSelect(tab);
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    outer->addWidget(scroll);
}

// Builds the empty structure, keeps pointers to the parts that vary and leaves every
// member-dependent text and colour to setMember. A new card and a refreshed one are therefore
// filled by the same code.
LeadershipMemberCard::LeadershipMemberCard(const LeadershipMemberRecord &m,
                                           LeadershipRole targetRole, bool selected,
                                           LeadershipMemberCardActions actions, QWidget *parent)
    : QFrame(parent) {
    styleCard(this, QStringLiteral("LeadershipMemberCard"));
    setCursor(Qt::PointingHandCursor);
    auto *col = new QVBoxLayout(this);
    col->setSpacing(10);
    m_head = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    m_name = label({}, QStringLiteral("font-weight:800;"), QStringLiteral("memberName"));
    m_name->setWordWrap(false);
    // With Ignored, the name's length has no say in the layout: the label takes what room is left.
    // A long name is cut off instead of widening the card or pushing the score badge out.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameRow->addWidget(m_name, 1);
    m_score = badge({}, leadership_colors::accent, QStringLiteral("memberCardScore"));
    nameRow->addWidget(m_score);
    names->addLayout(nameRow);
    m_roleLine = label({}, mutedCss(9));
    names->addWidget(m_roleLine);
    m_head->addLayout(names, 1);
    m_compare = new QPushButton;
    m_compare->setObjectName(QStringLiteral("memberCardCompare"));
    // The click handlers read m_actions when they run rather than capturing a callback. setMember
    // can then swap the actions for another member without connecting again, and the null check
    // covers an action that was not given.
    connect(m_compare, &QPushButton::clicked, this, [this] {
        if (m_actions.onCompare)
            m_actions.onCompare();
    });
    m_head->addWidget(m_compare, 0, Qt::AlignTop);
    col->addLayout(m_head);
    auto *pills = new QWidget;
    auto *flow = new FlowLayout(8, pills);
    flow->setContentsMargins(0, 0, 0, 0);
    // The reference to the pointer is essential: it stores the new label in m_pills, while a plain
    // copy would leave the array unset. setMember fills indexes 0 to 3, so the array needs at
    // least four places.
    for (QLabel *&pill : m_pills) {
        pill = metricPill({}, 0);
        flow->addWidget(pill);
    }
    col->addWidget(pills);
    m_summary = label({}, mutedCss(), QStringLiteral("memberCardSummary"));
    // Limits the summary to about two lines so that cards stay of similar height: a line spacing
    // of 15 gives 15 * 2 + 4 = 34 pixels, and longer text is cut.
    m_summary->setMaximumHeight(m_summary->fontMetrics().lineSpacing() * 2 + 4);
    col->addWidget(m_summary);
    m_meter = meter({}, 0, m.trustStatus);
    col->addWidget(m_meter);
    auto *stats = new QHBoxLayout;
    QWidget *trust = microStat(QStringLiteral("Trust"), {}, leadership_colors::accent,
                               QStringLiteral("memberCardTrust"));
    QWidget *trend = microStat(QStringLiteral("Trend"), {}, leadership_colors::accent,
                               QStringLiteral("memberCardTrend"));
    QWidget *confidence = microStat(QStringLiteral("Confidence"), {}, leadership_colors::accent,
                                    QStringLiteral("memberCardConfidence"));
    // microStat returns the surrounding box, so the value label is looked up inside it by name.
    // The names must match the ones passed a few lines above, or setMember would work on a null
    // pointer.
    m_trust = trust->findChild<QLabel *>(QStringLiteral("memberCardTrust"));
    m_trend = trend->findChild<QLabel *>(QStringLiteral("memberCardTrend"));
    m_confidence = confidence->findChild<QLabel *>(QStringLiteral("memberCardConfidence"));
    stats->addWidget(trust);
    stats->addWidget(trend);
    stats->addWidget(confidence);
    col->addLayout(stats);
    auto *buttons = new QHBoxLayout;
    QPushButton *assign =
        outlined(QStringLiteral("Assign role"), QStringLiteral("memberCardAssign"));
    QPushButton *vote =
        filled(QStringLiteral("Create vote"), QStringLiteral("memberCardCreateVote"));
    connect(assign, &QPushButton::clicked, this, [this] {
        if (m_actions.onAssign)
            m_actions.onAssign();
    });
    connect(vote, &QPushButton::clicked, this, [this] {
        if (m_actions.onCreateVote)
            m_actions.onCreateVote();
    });
    buttons->addWidget(assign, 1);
    buttons->addWidget(vote, 1);
    col->addLayout(buttons);
    // Must stay the last step: setMember writes to the name, badge, pills, meter and stats without
    // checking them, so all of them have to exist. It also inserts the avatar, which the code
    // above leaves out.
    setMember(m, targetRole, selected, std::move(actions));
}

// Shows another member, role or selection in the existing card. Everything that depends on them is
// set again here, including the actions, so nothing of the previous member remains. A field added
// to the card needs its line here too.
void LeadershipMemberCard::setMember(const LeadershipMemberRecord &m, LeadershipRole targetRole,
                                     bool selected, LeadershipMemberCardActions actions) {
    m_actions = std::move(actions);
    setProperty("memberId", m.id);
    const QString avatarUrl = m.avatarUrl.value_or(QString());
    // The old label survives only when both the old and the new URL are empty; then just the
    // initial changes. Going from a picture to none counts as a changed URL and gets a new label,
    // so the old picture does not stay. An absent URL and an empty one are treated alike.
    if (!m_avatar || avatarUrl != m_avatarUrl || !avatarUrl.isEmpty()) {
        // a picture on its way belongs to the label it was asked for: a new label each time
        QWidget *fresh = avatar(m, 44);
        if (m_avatar) {
            // replaceWidget hands back the layout item of the old avatar, which the caller has to
            // delete; that does not delete the label itself, hence the second delete. The swap
            // comes first, while the layout still knows the old label.
            delete m_head->replaceWidget(m_avatar, fresh);
            delete m_avatar;
        } else {
            // On the first call there is nothing to replace. Index 0 puts the avatar before the
            // names and the compare button, which the constructor has already added.
            m_head->insertWidget(0, fresh);
        }
        m_avatar = fresh;
        m_avatarUrl = avatarUrl;
    } else if (auto *initial = qobject_cast<QLabel *>(m_avatar)) {
        initial->setText(safeInitial(m.fullName));
    }
    // The fit belongs to the target role, not to the role the member holds now. It supplies the
    // score badge, summary, meter and confidence, while the role line, trust and trend come from
    // the member and stay the same for every target role.
    const LeadershipSuitability fit = m.suitabilityFor(targetRole);
    m_name->setText(m.fullName);
    // The badge colour follows isRecommended, not the score's band, so it can differ from the
    // meter below, which shows the same score in its band colour.
    fillBadge(m_score, scoreText(fit.score),
              fit.isRecommended() ? leadership_colors::green : leadership_colors::accent);
    m_roleLine->setText(labelOf(m.currentRole) + QStringLiteral(" • ") + joinedText(m.createdAt));
    m_compare->setText(selected ? QStringLiteral("Selected") : QStringLiteral("Compare"));
    m_compare->setProperty("selected", selected);
    const QColor a = leadership_colors::accent;
    restyle(m_compare,
            selected ? QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;"
                                      "border-radius:12px;padding:4px 10px;}")
                           .arg(a.name(), rgba(a, 14), rgba(a, 40))
                     : QStringLiteral("QPushButton{color:%1;background:transparent;border:1px "
                                      "solid %2;border-radius:12px;padding:4px 10px;}")
                           .arg(leadership_colors::muted().name(),
                                core::AppTheme::current().palette().divider.name()));
    fillMetricPill(m_pills[0], QStringLiteral("Attendance"), m.metrics.attendanceRate);
    fillMetricPill(m_pills[1], QStringLiteral("Voting"), m.metrics.votingParticipation);
    fillMetricPill(m_pills[2], QStringLiteral("Activity"), m.metrics.onlineActivityRate);
    // The dues title is worked out again for each member, because it says whether the figure
    // covers this month or all time and that can change when the card is reused.
    fillMetricPill(m_pills[3], duesLabel(QStringLiteral("Dues"), m.metrics),
                   m.metrics.duesCompliance);
    m_summary->setText(fit.summary);
    fillMeter(m_meter, labelOf(targetRole) + QStringLiteral(" fit"), fit.score, m.trustStatus);
    fillMicroStat(m_trust, labelOf(m.trustStatus), colorOf(m.trustStatus));
    fillMicroStat(m_trend, trendWord(m.trend), trendColor(m.trend));
    fillMicroStat(m_confidence, scoreText(fit.confidence), confidenceColor(fit.confidence));
}

// Opens the member on a left click released inside the card; dragging off before letting go
// cancels it. Clicks on the card's buttons do not arrive here because a button accepts its own
// mouse events, while plain labels pass theirs up. The callback comes last, so the handler does
// nothing more with the card afterwards.
void LeadershipMemberCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_actions.onOpen)
        m_actions.onOpen();
}

// Picks one of three arrangements from the window width it is given. The width is read only once,
// so the grid has to be built again after a resize that crosses a limit. Both limits are
// exclusive: a width of exactly leadershipMediumWidth already gets the rows, and exactly
// leadershipWideWidth gets the flow.
QWidget *leadershipMetricGrid(const LeadershipMemberRecord &m, int windowWidth) {
    const LeadershipMetricPack &k = m.metrics;
    // The values are fractions from 0 to 1, as metricTile expects. The list order is the reading
    // order in all three arrangements.
    const QList<QPair<QString, double>> tiles{
        {QStringLiteral("Attendance"), k.attendanceRate},
        {QStringLiteral("RSVP response"), k.rsvpResponseRate},
        {QStringLiteral("Punctuality"), k.punctualityRate},
        {duesLabel(QStringLiteral("Dues compliance"), k), k.duesCompliance},
        {QStringLiteral("Activity"), k.onlineActivityRate},
        {QStringLiteral("Voting"), k.votingParticipation},
        {QStringLiteral("Consistency"), k.engagement},
        {QStringLiteral("Reliability"), k.reliability},
        {QStringLiteral("Governance"), k.civic}};
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("leadershipMetricGrid"));
    if (windowWidth < leadershipMediumWidth) {
        // Records which branch was taken, since the resulting widgets are otherwise hard to tell
        // apart from outside.
        grid->setProperty("arrangement", QStringLiteral("column"));
        auto *col = new QVBoxLayout(grid);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(14);
        for (const auto &t : tiles)
            col->addWidget(metricTile(t.first, t.second));
        return grid;
    }
    if (windowWidth < leadershipWideWidth) {
        grid->setProperty("arrangement", QStringLiteral("rows"));
        auto *outer = new QVBoxLayout(grid);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget;
        auto *layout = new QGridLayout(inner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        for (int i = 0; i < tiles.size(); ++i) {
            QWidget *tile = metricTile(tiles[i].first, tiles[i].second);
            tile->setFixedWidth(220);
            // Four tiles to a row: index 5 goes to row 1, column 1, and the nine tiles fill rows
            // of 4, 4 and 1. A full row needs 4 * 220 + 3 * 14 = 922 pixels; in a narrower panel
            // the scroll area moves it sideways.
            layout->addWidget(tile, i / 4, i % 4, Qt::AlignLeft);
        }
        scroll->setWidget(inner);
        // A scroll area does not grow to its content by itself, so the rows' height is set as its
        // minimum, plus 20 pixels of slack. The size hint is right only once all tiles are in the
        // layout, so this has to follow the loop.
        scroll->setMinimumHeight(inner->sizeHint().height() + 20);
        outer->addWidget(scroll);
        return grid;
    }
    grid->setProperty("arrangement", QStringLiteral("flow"));
    auto *flow = new FlowLayout(14, grid);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &t : tiles) {
        QWidget *tile = metricTile(t.first, t.second);
        // A fixed width keeps the tiles aligned in columns as the flow layout wraps them; in the
        // narrow column arrangement they are left to fill the width instead.
        tile->setFixedWidth(220);
        flow->addWidget(tile);
    }
    return grid;
}

// Shows one member in full, from top to bottom: identity, fit for the target role, metrics,
// reasons, timeline and role history. It is filled once, so another member, role or window width
// needs a new panel.
LeadershipInsightsPanel::LeadershipInsightsPanel(const LeadershipMemberRecord &m,
                                                 LeadershipRole targetRole,
                                                 const QList<LeadershipHistoryEntry> &history,
                                                 std::function<void()> onAssign,
                                                 std::function<void()> onCreateVote,
                                                 int windowWidth, QWidget *parent)
    : QFrame(parent) {
    styleCard(this, QStringLiteral("LeadershipInsightsPanel"));
    const LeadershipSuitability fit = m.suitabilityFor(targetRole);
    auto *col = new QVBoxLayout(this);
    col->setSpacing(16);
    auto *head = new QHBoxLayout;
    head->addWidget(avatar(m, 64));
    auto *names = new QVBoxLayout;
    names->addWidget(label(m.fullName, QStringLiteral("font-size:16pt;font-weight:800;"),
                           QStringLiteral("insightsName")));
    names->addWidget(label(labelOf(m.currentRole) + QStringLiteral(" • ") + m.email, mutedCss(),
                           QStringLiteral("insightsRoleLine")));
    auto *badges = new QWidget;
    auto *flow = new FlowLayout(8, badges);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(badge(labelOf(m.trustStatus), colorOf(m.trustStatus),
                          QStringLiteral("insightsTrustBadge")));
    // The best fit is the member's strongest role overall and does not depend on targetRole. It
    // may name a different role than the meter below, while the "Recommended" badge next to it
    // speaks of the target role.
    flow->addWidget(badge(QStringLiteral("Best fit: ") + labelOf(m.bestSuitability().role),
                          leadership_colors::violet, QStringLiteral("insightsBestFitBadge")));
    if (fit.isRecommended())
        flow->addWidget(badge(QStringLiteral("Recommended"), leadership_colors::green,
                              QStringLiteral("insightsRecommendedBadge")));
    names->addWidget(badges);
    head->addLayout(names, 1);
    col->addLayout(head);
    col->addWidget(label(m.aiSummary, {}, QStringLiteral("insightsAiSummary")));
    col->addWidget(meter(labelOf(targetRole) + QStringLiteral(" fit"), fit.score, m.trustStatus));
    col->addWidget(new SectionTitle(QStringLiteral("Performance"),
                                    QStringLiteral("Attendance, response discipline, and "
                                                   "reliability signals.")));
    col->addWidget(leadershipMetricGrid(m, windowWidth));
    col->addWidget(new SectionTitle(QStringLiteral("Leadership Readiness"),
                                    QStringLiteral("Why this role recommendation is being "
                                                   "surfaced right now.")));
    col->addWidget(callout(fit));
    col->addWidget(new SectionTitle(QStringLiteral("Activity Timeline"),
                                    QStringLiteral("Recent leadership-adjacent actions, "
                                                   "engagement, and system activity.")));
    // No else is needed: with an empty timeline the loop below runs zero times, so either the
    // notice or the tiles appear. The role history works the same way.
    if (m.timeline.isEmpty())
        col->addWidget(emptyLine(leadership_colors::muted(),
                                 QStringLiteral("No qualifying activity has been recorded yet.")));
    for (const LeadershipTimelineEntry &e : m.timeline)
        col->addWidget(timelineTile(e));
    col->addWidget(new SectionTitle(QStringLiteral("Role History"),
                                    QStringLiteral("Manual, recommended, and vote-based "
                                                   "leadership changes.")));
    if (history.isEmpty())
        col->addWidget(emptyLine(leadership_colors::muted(),
                                 QStringLiteral("No role changes have been recorded for this "
                                                "member yet.")));
    // Shows at most six entries; mid() copes with a shorter list. Nothing is sorted here, so the
    // caller's order decides which ones are seen: of eight entries the last two are left out.
    for (const LeadershipHistoryEntry &e : history.mid(0, 6))
        col->addWidget(historyTile(e));
    // An empty callback means that its button is not created at all, and with both empty the row
    // is left out too. That is why the click lambdas can call their callback without testing it.
    if (onAssign || onCreateVote) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        if (onCreateVote) {
            QPushButton *b =
                outlined(QStringLiteral("Create vote"), QStringLiteral("insightsCreateVote"),
                         QStringLiteral("how_to_vote"));
            connect(b, &QPushButton::clicked, this, [onCreateVote] { onCreateVote(); });
            row->addWidget(b, 1);
        }
        if (onAssign) {
            QPushButton *b = filled(QStringLiteral("Assign role"), QStringLiteral("insightsAssign"),
                                    QStringLiteral("shield"));
            connect(b, &QPushButton::clicked, this, [onAssign] { onAssign(); });
            row->addWidget(b, 1);
        }
        col->addLayout(row);
    }
}

// Puts the candidates side by side, each scored for the same target role so that the columns can
// be compared. They share a fixed width, and the strip scrolls sideways when they do not all fit.
LeadershipComparisonView::LeadershipComparisonView(const LeadershipComparisonBundle &bundle,
                                                   QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LeadershipComparisonView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no members the view keeps just its empty layout: no heading, no scroll area and no
    // surface. A message for that case has to come from the owner.
    if (bundle.members.isEmpty())
        return;
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->addWidget(label(QStringLiteral("Compare candidates for ") + labelOf(bundle.targetRole),
                         QStringLiteral("font-size:16pt;font-weight:800;"),
                         QStringLiteral("comparisonHeading")));
    col->addWidget(label(QStringLiteral("Side-by-side leadership signals, readiness, and "
                                        "recommendation confidence."),
                         mutedCss()));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setSpacing(12);
    for (const LeadershipMemberRecord &m : bundle.members) {
        const LeadershipSuitability fit = m.suitabilityFor(bundle.targetRole);
        auto *column = new QFrame;
        column->setObjectName(QStringLiteral("comparisonColumn"));
        column->setProperty("memberId", m.id);
        column->setFixedWidth(columnWidth);
        auto *c = new QVBoxLayout(column);
        auto *name = label(m.fullName, QStringLiteral("font-weight:800;"));
        name->setWordWrap(false);
        c->addWidget(name);
        c->addWidget(label(labelOf(m.currentRole), mutedCss()));
        // Two scales meet in this list. Score and confidence are already 0 to 100 and use
        // scoreText, the metrics are fractions and use percentText. Mixing them up shows at once:
        // 0.85 through scoreText would read "1%", and 85 through percentText "8500%".
        const QList<QPair<QString, QString>> rows{
            {QStringLiteral("Overall score"), scoreText(fit.score)},
            {QStringLiteral("Attendance"), percentText(m.metrics.attendanceRate)},
            {duesLabel(QStringLiteral("Dues compliance"), m.metrics),
             percentText(m.metrics.duesCompliance)},
            {QStringLiteral("Activity"), percentText(m.metrics.onlineActivityRate)},
            {QStringLiteral("Reliability"), percentText(m.metrics.reliability)},
            {QStringLiteral("Voting"), percentText(m.metrics.votingParticipation)},
            {QStringLiteral("Confidence"), scoreText(fit.confidence)}};
        for (const auto &r : rows) {
            auto *line = new QHBoxLayout;
            line->addWidget(label(r.first, mutedCss()), 1);
            auto *v = label(r.second, QStringLiteral("font-weight:700;"));
            v->setObjectName(QStringLiteral("compareValue"));
            // All values share one object name, so a cell is identified by its column's memberId
            // and this label. The dues label varies with the period, so its text can differ
            // between two columns.
            v->setProperty("rowLabel", r.first);
            line->addWidget(v);
            c->addLayout(line);
        }
        c->addWidget(label(fit.summary, mutedCss(9)));
        // Takes up the spare height under the summary, so the rows start at the top of each column
        // and stay level when another column has a longer summary.
        c->addStretch(1);
        row->addWidget(column);
    }
    row->addStretch(1);
    scroll->setWidget(strip);
    col->addWidget(scroll, 1);
    outer->addWidget(new PremiumSurface(content, 20, 24));
}

// Centres an icon, a title and a message, with a button if there is something to do. The width
// limit of 420 keeps the message in short lines on a wide window.
LeadershipEmptyState::LeadershipEmptyState(const QString &title, const QString &message,
                                           const QString &actionLabel,
                                           std::function<void()> onAction, QWidget *parent)
    : QFrame(parent) {
    styleCard(this, QStringLiteral("LeadershipEmptyState"));
    setMaximumWidth(420);
    setProperty("title", title);
    // Each row centres itself: an alignment of the whole column would give it only its preferred
    // height, which cuts the wrapped texts under the icon.
    auto *col = new QVBoxLayout(this);
    auto *icon = new QLabel;
    icon->setFixedSize(56, 56);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(core::MaterialIcons::icon(QStringLiteral("shield"), leadership_colors::accent)
                        .pixmap(26, 26));
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:28px;")
                            .arg(rgba(leadership_colors::accent, 12)));
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto *t = label(title, QStringLiteral("font-size:15pt;font-weight:800;"),
                    QStringLiteral("emptyStateTitle"));
    // Centres the text within the label. The label itself is added without an alignment so that it
    // gets the full width to wrap in; centring it through the layout would shrink it to its
    // preferred width.
    t->setAlignment(Qt::AlignCenter);
    col->addWidget(t);
    auto *m = label(message, mutedCss(), QStringLiteral("emptyStateMessage"));
    m->setAlignment(Qt::AlignCenter);
    col->addWidget(m);
    // The action label decides whether there is a button, not onAction. The callback is tested
    // only when the button is clicked.
    if (!actionLabel.isEmpty()) {
        QPushButton *b = filled(actionLabel, QStringLiteral("emptyStateAction"));
        connect(b, &QPushButton::clicked, this, [onAction] {
            if (onAction)
                onAction();
        });
        col->addWidget(b, 0, Qt::AlignHCenter);
    }
}

} // namespace kelmar::role_assignment
