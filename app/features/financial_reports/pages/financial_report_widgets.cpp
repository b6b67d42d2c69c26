/*
 * Turns the records of one report load into the widgets of the reports page: metric cards, small
 * stats, lists, tables, charts and the section frames around them. Each builder formats its
 * figures through the view context, looks up the change against the previous period by a trend key
 * and hands both to an indicator, which picks the colour, arrow and wave. Animated waves share one
 * ticker, which they join when constructed and leave when destroyed. Cards cache their own
 * gradient and can render a piece of it for a wave chart, so a frame of the animation need not
 * repaint the card. Strips place their cards by hand from a geometry function, once polished and
 * again on each resize.
 */
#include "features/financial_reports/pages/financial_report_widgets.h"
#include "core/services/count_text.h"
#include "core/widgets/drag_scroll.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/members/services/bulk_member_actions_service.h"
#include "features/shared/widgets/premium_surface.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmar::financial_reports {

namespace {

// The builders ask this once and mix the answer into the card's colours, so a card already built
// keeps the look of the theme it was made under.
bool isDark() {
    return core::AppTheme::current().palette().isDark();
}

// label() compares a colour rule with this same name() text to recognise the muted colour, so both
// must go on writing it the same way.
QString mutedCss() {
    return QStringLiteral("color:%1;").arg(core::AppTheme::current().palette().mutedText().name());
}

// Weights, sizes and the theme's muted colour go on the font and the app sheet's "muted" rule:
// a style sheet of its own on each of the page's hundreds of labels slows building it down.
QLabel *label(const QString &text, const QString &css, const QString &objectName = {}) {
    auto *l = new QLabel(text);
    // Names, titles and descriptions come from stored data; plain text shows a "<b>" in them as
    // typed, where QLabel's automatic mode could take it for markup.
    l->setTextFormat(Qt::PlainText);
    QFont font = l->font();
    bool plain = true;
    // Splits the small css text into rules. "font-weight:700;font-size:15px;" gives weight 700 and
    // a pixel size of 15 on the font, and no style sheet is needed.
    for (const QString &rule : css.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = rule.section(QLatin1Char(':'), 0, 0).trimmed();
        const QString value = rule.section(QLatin1Char(':'), 1).trimmed();
        // Weights have to be numbers: toInt() turns a word such as "bold" into 0. Sizes count only
        // in px, and any other unit sends the whole text to the style sheet.
        if (key == QLatin1String("font-weight"))
            font.setWeight(QFont::Weight(value.toInt()));
        else if (key == QLatin1String("font-size") && value.endsWith(QLatin1String("px")))
            font.setPixelSize(value.chopped(2).toInt());
        else if (key == QLatin1String("color") &&
                 value == core::AppTheme::current().palette().mutedText().name())
            l->setProperty("muted", true);
        else
            plain = false;
    }
    // One rule that is not understood drops the font built so far and applies the complete css as
    // a sheet, so no rule is lost. The caption of the metric cards takes this way because of its
    // background.
    if (plain)
        l->setFont(font);
    else
        l->setStyleSheet(css);
    // Wrapping makes the label's height depend on its width, which is why CardStrip::arrange()
    // asks its items for heightForWidth. Callers that need one line switch it off afterwards.
    l->setWordWrap(true);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    return l;
}

// Rounds to a whole percent, halves away from zero: 0.256 becomes "26%". Nothing is clamped, so
// 1.2 reads "120%".
QString percentText(double fraction) {
    return QString::number(std::lround(fraction * 100)) + QLatin1Char('%');
}

QString rgba(const QColor &color, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

// Works on its own copy of the colour and replaces the alpha instead of scaling it, so a colour
// that was already translucent loses its former alpha.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// A list row: title and subtitle on the left, the trailing column right-aligned.
QWidget *listRow(QWidget *leading, const QString &title, const QString &subtitle,
                 const QString &trailingTop, const QString &trailingBottom) {
    // The row has no parent here; it gets its owner when the caller adds it to a layout, as
    // column() does. `leading` may be null and then takes no room.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("reportListRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    if (leading)
        layout->addWidget(leading);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, QStringLiteral("font-weight:600;"), QStringLiteral("rowTitle")));
    texts->addWidget(label(subtitle, mutedCss(), QStringLiteral("rowSubtitle")));
    // The stretch of 1 gives all spare width to the texts, so the trailing column stays as wide as
    // its content and lines up at the right edge.
    layout->addLayout(texts, 1);
    auto *trailing = new QVBoxLayout;
    trailing->setSpacing(2);
    auto *top = label(trailingTop, QStringLiteral("font-weight:700;"), QStringLiteral("rowValue"));
    top->setAlignment(Qt::AlignRight);
    // A wrapping label can be squeezed by the layout; without wrapping an amount keeps its full
    // width on one line.
    top->setWordWrap(false);
    trailing->addWidget(top);
    auto *bottom = label(trailingBottom, mutedCss(), QStringLiteral("rowCaption"));
    bottom->setAlignment(Qt::AlignRight);
    bottom->setWordWrap(false);
    trailing->addWidget(bottom);
    layout->addLayout(trailing);
    return row;
}

// Stacks the children in list order. Adding them to the layout makes `box` their parent, so
// whoever owns the box owns them too.
QWidget *column(const QList<QWidget *> &children, int spacing = 8) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

// One body for both breakdown records. `name` is a pointer to the member that holds the row's
// title, as that is the field the two types call differently.
template<typename Item>
QWidget *breakdown(const ReportViewContext &view, const QString &title, const QList<Item> &items,
                   QString Item::*name) {
    // The title is the first child, so a breakdown without items still shows its heading.
    QList<QWidget *> rows{label(title, QStringLiteral("font-weight:700;font-size:15px;"),
                                QStringLiteral("breakdownTitle"))};
    for (const Item &item : items)
        rows << listRow(nullptr, item.*name,
                        core::countOf(item.count, QStringLiteral("item"), QStringLiteral("items")),
                        view.money(item.amount), percentText(item.share));
    return column(rows, 4);
}

} // namespace

// Each limit belongs to the wider class: a width of exactly kReportsMediumWidth is already medium,
// and exactly kReportsWideWidth already wide.
ReportsWidthClass reportsWidthClass(int width) {
    if (width < kReportsMediumWidth)
        return ReportsWidthClass::compact;
    return width < kReportsWideWidth ? ReportsWidthClass::medium : ReportsWidthClass::wide;
}

// Picks a colour from words in the label, and the first group that matches wins. "Non
// contributors" turns red by the first group, while "Contributors" matches none and gets the blue
// at the end. Rewording a label can therefore change its colour. The last value of the tone gives
// the wave's direction when there is no percentage.
AnalyticsTone analyticsToneForLabel(const QString &label) {
    const QString l = label.toLower();
    // The needles must be written in lower case, because they are searched in the lowered label.
    const auto any = [&l](std::initializer_list<const char *> needles) {
        return std::any_of(needles.begin(), needles.end(),
                           [&l](const char *n) { return l.contains(QLatin1String(n)); });
    };
    if (any({"outstanding", "overdue", "fee", "outflow", "non contributor", "risk"}))
        return {QColor(0xE6, 0x52, 0x45), QColor(0xFF, 0xD9, 0xD5), false};
    if (any({"pending"}))
        return {QColor(0xF4, 0xA6, 0x21), QColor(0xFF, 0xE7, 0xBF), false};
    if (any({"compliance", "health", "reliability"}))
        return {QColor(0x0F, 0x9D, 0x82), QColor(0xD8, 0xF5, 0xEE), true};
    return {QColor(0x1E, 0x88, 0xE5), QColor(0xD8, 0xEA, 0xFF), true};
}

// A polynomial hash: "ab" gives 31 * 97 + 98 = 3105. The arithmetic is unsigned, so overflow wraps
// in a defined way, and the mask keeps 31 bits, so the int is never negative. The wave code relies
// on that when it takes remainders of the seed. The same text gives the same wave on each run.
int seedFor(const QString &text) {
    quint32 h = 0;
    for (const QChar c : text)
        h = (31u * h + c.unicode()) & 0x7FFFFFFFu;
    return int(h);
}

// No percentage gives empty text, which the indicator takes as "no pill". 12.34 becomes "+12.3%"
// and -5 becomes "-5.0%".
QString analyticsDeltaText(const std::optional<double> &percent) {
    if (!percent)
        return {};
    const QString magnitude = QString::number(std::abs(*percent), 'f', 1);
    // The test is on the rounded text, so a change of -0.04 is written "0.0%" and not "-0.0%".
    if (magnitude == QLatin1String("0.0"))
        return QStringLiteral("0.0%");
    return (*percent > 0 ? QStringLiteral("+") : QStringLiteral("-")) + magnitude +
           QLatin1Char('%');
}

int analyticsDirection(const AnalyticsTone &tone, const std::optional<double> &percent) {
    if (!percent)
        return tone.positive ? 1 : -1;
    const QString text = analyticsDeltaText(percent);
    return text.startsWith(QLatin1Char('+')) ? 1 : text.startsWith(QLatin1Char('-')) ? -1 : 0;
}

// ---- wave painter ----

AnalyticsWavePainter::AnalyticsWavePainter(qreal progress, int seed, AnalyticsTone tone,
                                           int direction)
    : m_progress(progress)
    , m_seed(seed)
    , m_tone(std::move(tone))
    , m_direction(direction) {}

// The fixed pose of a chart that does not move, spread by seed so that neighbouring charts differ:
// the remainder runs from 0 to 6 and the result from 0.18 to 0.72. Seed 3 gives 0.45.
qreal AnalyticsWavePainter::stillProgress(int seed) {
    return (seed % 7) * 0.09 + 0.18;
}

// Computes the line as a sloped base with a sine and a cosine on top. The height and frequency of
// both waves come from the seed, and `m_progress` shifts their phase.
QList<QPointF> AnalyticsWavePainter::points(const QSizeF &size) const {
    const qreal w = size.width();
    const qreal h = size.height();
    // y grows downwards, so a rising line needs a negative slope. With the base at 0.58 h it runs
    // from 0.64 h at the left to 0.52 h at the right, before the waves are added.
    const qreal slope = m_direction > 0 ? -0.12 * h : m_direction < 0 ? 0.12 * h : 0;
    const qreal base = m_direction > 0 ? 0.58 * h : m_direction < 0 ? 0.42 * h : 0.5 * h;
    const int k5 = m_seed % 5;
    const int k3 = m_seed % 3;
    // Amplitudes scale with the height, so both chart sizes show the same shape. The main wave
    // lies between 0.1 h and 0.148 h, the second between 0.05 h and 0.07 h.
    const qreal a1 = (0.012 * k5 + 0.1) * h;
    const qreal a2 = (0.01 * k3 + 0.05) * h;
    const qreal f1 = (m_seed & 3) * 0.23 + 1.4;
    const qreal f2 = 0.18 * k5 + 2.1;
    const qreal phase = 2 * std::numbers::pi * m_progress;
    QList<QPointF> out;
    out.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        // Dividing by one less than the count puts the last point exactly on the right edge, so
        // pointCount has to be at least 2.
        const qreal r = qreal(i) / (pointCount - 1);
        const qreal t = std::numbers::pi * r;
        const qreal y = (r - 0.5) * slope + base + a1 * std::sin(f1 * t + phase) +
                        a2 * std::cos(f2 * t - 1.1 * phase);
        // Slope and both waves can add up beyond the drawing area; the clamp holds the line inside
        // the band. bandTop must not exceed bandBottom.
        out << QPointF(w * r, std::clamp(y, bandTop * h, bandBottom * h));
    }
    return out;
}

namespace {

// The point at `fraction` of a polyline's length, as QPainterPath::pointAtPercent finds it,
// without building the path.
QPointF pointAlong(const QList<QPointF> &line, qreal fraction) {
    // Walks the segments until the wanted length is used up. With segments of 3 and 4 and a
    // fraction of 0.5, 3.5 is wanted: the first uses 3, and the point lies 0.5 / 4 = 0.125 into
    // the second. The line must not be empty, as the fallback reads its last point.
    qreal total = 0;
    for (qsizetype i = 1; i < line.size(); ++i)
        total += QLineF(line[i - 1], line[i]).length();
    qreal left = total * fraction;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const qreal length = QLineF(line[i - 1], line[i]).length();
        // A segment of length 0, from two equal points, is passed over and so never divides.
        if (left <= length && length > 0) {
            const qreal t = std::clamp(left / length, 0.0, 1.0);
            return line[i - 1] + (line[i] - line[i - 1]) * t;
        }
        left -= length;
    }
    // Reached when rounding leaves a small rest after the last segment, or when the whole line has
    // no length.
    return line.last();
}

QPointF markerOn(const QList<QPointF> &line, qreal progress, int seed, const QSizeF &size) {
    const qreal m = std::fmod(progress + (seed % 7) / 10.0, 1.0);
    qreal length = 0;
    for (qsizetype i = 1; i < line.size(); ++i)
        length += QLineF(line[i - 1], line[i]).length();
    const qreal x = size.width() * m;
    // A line without length, as with an empty size, has no point to look up; the marker then sits
    // at half height.
    if (length <= 0)
        return {x, size.height() / 2};
    return {x, pointAlong(line, std::clamp(m, 0.0, 1.0)).y()};
}

} // namespace

QPointF AnalyticsWavePainter::marker(const QSizeF &size) const {
    return markerOn(points(size), m_progress, m_seed, size);
}

// The two halves are separate because the background stays the same from frame to frame; an opaque
// chart keeps it in a pixmap and draws just the wave again.
void AnalyticsWavePainter::paint(QPainter &painter, const QSizeF &size) const {
    paintBackground(painter, size);
    paintWave(painter, size);
}

// Depends on the tone and the size alone, never on progress or seed. AnalyticsWaveChart relies on
// this when it caches the result, so nothing that moves may be drawn here.
void AnalyticsWavePainter::paintBackground(QPainter &painter, const QSizeF &size) const {
    const qreal w = size.width();
    const qreal h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, w, h);
    background.setColorAt(0, withAlpha(m_tone.soft, 0.26));
    background.setColorAt(1, withAlpha(m_tone.accent, 0.06));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(0, 0, w, h), 0.34 * h, 0.34 * h);
    painter.restore();
}

void AnalyticsWavePainter::paintWave(QPainter &painter, const QSizeF &size) const {
    const qreal w = size.width();
    const qreal h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QPointF> line = points(size);
    QPolygonF area;
    area.reserve(line.size() + 2);
    // The two bottom corners close the line into an area that can be filled; they are the extra 2
    // in the reserve.
    area << QPointF(0, h);
    for (const QPointF &p : line)
        area << p;
    area << QPointF(w, h);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, withAlpha(m_tone.accent, 0.30));
    fill.setColorAt(1, withAlpha(m_tone.accent, 0.02));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(area);
    painter.setBrush(Qt::NoBrush);
    const QPolygonF stroke(line);
    painter.setPen(QPen(m_tone.accent, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(stroke);
    // The glow: one wide, faint stroke over the line stands in for a blur.
    painter.setPen(QPen(withAlpha(m_tone.accent, 0.14), glowWidth, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPolyline(stroke);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tone.accent);
    // Uses the line already computed above. marker() would give the same point but build all the
    // points again.
    painter.drawEllipse(markerOn(line, m_progress, m_seed, size), markerRadius, markerRadius);
    painter.restore();
}

// Has to compare everything that paint() depends on: setProgress() drops a frame when this is
// false, so a member left out here would not show its change.
bool AnalyticsWavePainter::shouldRepaint(const AnalyticsWavePainter &old) const {
    return old.m_progress != m_progress || old.m_seed != m_seed || !(old.m_tone == m_tone) ||
           old.m_direction != m_direction;
}

namespace {

// One timer moves every chart on screen, so that all of them repaint in the same frame.
class WaveTicker final : public QObject {
public:
    // Created on first use and never deleted, so a chart destroyed late in the shutdown can still
    // take itself off the list.
    static WaveTicker &instance() {
        static WaveTicker *ticker = new WaveTicker;
        return *ticker;
    }
    // Does not look for duplicates, and remove() takes out one entry, so each chart must be added
    // once and removed once. The timer runs only while the list has charts.
    void add(AnalyticsWaveChart *chart) {
        m_charts.append(chart);
        if (!m_timer.isActive())
            m_timer.start();
    }
    void remove(AnalyticsWaveChart *chart) {
        m_charts.removeOne(chart);
        if (m_charts.isEmpty())
            m_timer.stop();
    }
    // Milliseconds on a clock that starts with the ticker. Charts store their start time on this
    // same clock, so the two can be subtracted.
    qint64 now() const { return m_clock.elapsed(); }

private:
    WaveTicker() {
        m_clock.start();
        m_timer.setInterval(AnalyticsWaveChart::frameIntervalMs);
        // A coarse timer may fire somewhat early or late. That does not change the speed of the
        // waves, because each tick passes the clock's time and no chart counts ticks.
        m_timer.setTimerType(Qt::CoarseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The loop runs over a copy, so a change to m_charts during a tick does not invalidate
            // its iterators.
            const QList<AnalyticsWaveChart *> charts = m_charts;
            for (AnalyticsWaveChart *chart : charts)
                chart->tick(now());
        });
    }
    QList<AnalyticsWaveChart *> m_charts;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace

AnalyticsWaveChart::AnalyticsWaveChart(int seed, AnalyticsTone tone, int direction, bool compact,
                                       bool animated, QWidget *parent)
    : QWidget(parent)
    , m_painter(AnalyticsWavePainter::stillProgress(seed), seed, tone, direction)
    , m_seed(seed)
    , m_tone(tone)
    , m_direction(direction)
    , m_period(compact ? compactPeriodMs : normalPeriodMs)
    , m_animated(animated) {
    setObjectName(QStringLiteral("analyticsWaveChart"));
    setFixedSize(compact ? QSize(78, 34) : QSize(98, 42));
    // The initialiser list has set the still pose; a moving chart replaces it with progress 0. A
    // still chart never joins the ticker and so costs no timer.
    if (m_animated) {
        m_painter = AnalyticsWavePainter(0, seed, tone, direction);
        // Taken before the chart is added, since tick() measures its phase from this moment.
        m_startedAt = WaveTicker::instance().now();
        WaveTicker::instance().add(this);
    }
}

// The ticker keeps bare pointers, so an animated chart has to leave the list before it is gone.
// The condition must match the one in the constructor.
AnalyticsWaveChart::~AnalyticsWaveChart() {
    if (m_animated)
        WaveTicker::instance().remove(this);
}

int AnalyticsWaveChart::period() const {
    return m_animated ? m_period : 0;
}

void AnalyticsWaveChart::tick(qint64 nowMs) {
    // A chart scrolled out of sight keeps its phase without drawing.
    if (visibleRegion().isEmpty())
        return;
    // The phase comes from the time elapsed, not from the last frame, so skipped ticks do no harm.
    // With a period of 3000 ms, 7500 ms after the start leaves 1500, a progress of 0.5. The
    // remainder keeps the result below 1.
    setProgress(double((nowMs - m_startedAt) % m_period) / m_period);
}

void AnalyticsWaveChart::setProgress(qreal progress) {
    const AnalyticsWavePainter next(progress, m_seed, m_tone, m_direction);
    // An unchanged picture is neither counted nor repainted.
    if (!next.shouldRepaint(m_painter))
        return;
    m_painter = next;
    ++m_repaints;
    update();
}

// Runs at show time because the constructor is too early: the chart reaches its card, and the card
// its surface, only when layouts adopt them later.
void AnalyticsWaveChart::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A moving chart on a card that stands on a surface knows every pixel beneath itself, so
    // its frames need not repaint the card and everything under it.
    if (!m_animated)
        return;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *card = qobject_cast<ReportCard *>(up)) {
            // One pixel is enough to ask whether the card can supply a backdrop; it returns a null
            // pixmap when it stands on no surface. With the opaque attribute set, Qt paints
            // nothing beneath the chart, so paintEvent() must cover every pixel itself.
            const QPixmap probe = card->backdrop(QRect(0, 0, 1, 1), 1);
            setAttribute(Qt::WA_OpaquePaintEvent, !probe.isNull());
            return;
        }
}

void AnalyticsWaveChart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // In a chart that is not opaque, Qt has already drawn the card below, and the translucent
    // background can go straight on top.
    if (!paintsOpaque()) {
        m_painter.paint(painter, size());
        return;
    }
    ReportCard *card = nullptr;
    for (QWidget *up = parentWidget(); up && !card; up = up->parentWidget())
        card = qobject_cast<ReportCard *>(up);
    const qreal ratio = devicePixelRatioF();
    const QRect area = card ? QRect(mapTo(card, QPoint(0, 0)), size()) : QRect();
    // The backdrop is a cut-out of the card's gradient, which spans the whole card. It has to be
    // made again when the chart moves within the card, when the card changes size or when the
    // pixel ratio changes, for instance on another screen.
    if (card && (m_base.isNull() || area != m_baseArea || card->size() != m_baseCardSize ||
                 m_base.devicePixelRatio() != ratio)) {
        m_base = card->backdrop(area, ratio);
        if (!m_base.isNull()) {
            // The chart's own background is painted into the cached pixmap, so later frames add
            // the wave only.
            QPainter base(&m_base);
            m_painter.paintBackground(base, size());
        }
        m_baseArea = area;
        m_baseCardSize = card->size();
    }
    // Without a card or a backdrop there is nothing to copy, so the chart is painted whole.
    if (m_base.isNull()) {
        m_painter.paint(painter, size());
        return;
    }
    painter.drawPixmap(0, 0, m_base);
    m_painter.paintWave(painter, size());
}

// Combines an optional pill, showing the change, with a wave that is always present. The label
// decides the tone; the percentage decides the pill's text, its arrow and the direction of the
// wave.
AnalyticsIndicator::AnalyticsIndicator(const QString &label, const QString &value,
                                       const std::optional<double> &percent, bool compact,
                                       bool animated, QWidget *parent)
    : QWidget(parent)
    , m_delta(analyticsDeltaText(percent)) {
    setObjectName(QStringLiteral("analyticsIndicator"));
    setProperty("metricLabel", label);
    const AnalyticsTone tone = analyticsToneForLabel(label);
    const int direction = analyticsDirection(tone, percent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignRight | Qt::AlignTop);
    if (!m_delta.isEmpty()) {
        auto *pill = new QWidget;
        pill->setObjectName(QStringLiteral("analyticsPill"));
        // The selector by object name limits the background to the pill; a bare rule would also
        // apply to the icon and text inside it.
        pill->setStyleSheet(QStringLiteral("#analyticsPill{background:%1;border-radius:10px;}")
                                .arg(rgba(tone.accent, 0.12)));
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(3);
        const int size = compact ? 12 : 14;
        const QString arrow = direction > 0   ? QStringLiteral("trending_up")
                              : direction < 0 ? QStringLiteral("trending_down")
                                              : QStringLiteral("trending_flat");
        auto *icon = new QLabel;
        icon->setPixmap(core::MaterialIcons::pixmap(arrow, size, tone.accent));
        row->addWidget(icon);
        auto *text = new QLabel(m_delta);
        text->setObjectName(QStringLiteral("analyticsDelta"));
        text->setStyleSheet(QStringLiteral("color:%1;font-weight:700;font-size:%2px;")
                                .arg(tone.accent.name())
                                .arg(compact ? 11 : 12));
        row->addWidget(text);
        layout->addWidget(pill, 0, Qt::AlignRight);
    }
    // Seeding with label and value gives different metrics different waves, while the same metric
    // with the same value keeps its shape when the page is built again.
    m_chart = new AnalyticsWaveChart(seedFor(label + QLatin1Char(':') + value), tone, direction,
                                     compact, animated);
    layout->addWidget(m_chart, 0, Qt::AlignRight);
}

// ---- trends ----

ReportTrends ReportTrends::of(const FinancialReportsBundle &bundle) {
    return {financialReportTrendFigures(bundle), bundle.previousFigures};
}

// Gives no percentage when there is no previous period, when the key is unknown in either period,
// or when the earlier figure is 0. A mistyped key therefore shows up as a missing pill and not as
// an error.
std::optional<double> ReportTrends::percentFor(const QString &key) const {
    const auto now = current.constFind(key);
    if (!previous || now == current.constEnd())
        return std::nullopt;
    const auto before = previous->constFind(key);
    if (before == previous->constEnd())
        return std::nullopt;
    return financialReportTrendPercent(*before, *now);
}

QString ReportViewContext::money(qint64 cents) const {
    return finance::formatFinanceMoney(currency, cents);
}

// ---- strips ----

StripGeometry metricStripGeometry(int width, int count) {
    // Sets how many cards stand side by side, by width class. The four values are columns, card
    // width, gap and whether the cards stay in one row.
    if (width < kReportsMediumWidth)
        return {1, width, 10, false};
    if (width < kReportsWideWidth) {
        // Two columns share what the gap leaves: a width of 700 gives (700 - 12) / 2 = 344 per
        // card. A single card takes the full width.
        const int columns = count <= 1 ? 1 : 2;
        return {columns, (width - 12 * (columns - 1)) / columns, 12, false};
    }
    // One row that fills the width but never squeezes a card below its minimum. Eight cards in
    // 1200 would get (1200 - 84) / 8 = 139 each; they get 190 instead, the row becomes 8 * 190 +
    // 84 = 1604 wide, and the strip scrolls.
    const int minimum = count < 5 ? 220 : 190;
    const int each = count > 0 ? (width - 12 * (count - 1)) / count : width;
    return {std::max(count, 1), std::max(each, minimum), 12, true};
}

// A single row at every width, with a minimum of 220 per stat. Five stats in 1000 would get 193
// each, so they are raised to 220 and the row of 1132 scrolls.
StripGeometry fillStatRowGeometry(int width, int count) {
    const int each = count > 0 ? (width - 8 * (count - 1)) / count : width;
    return {std::max(count, 1), std::max(each, 220), 8, true};
}

// Ignores the count but keeps the parameter, so that it has the same signature as the other
// geometry functions and can be chosen in their place.
StripGeometry stackedGeometry(int width, int) {
    return {1, width, 8, false};
}

CardStrip::CardStrip(QList<QWidget *> items, Geometry geometry, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_geometry(geometry) {
    setObjectName(QStringLiteral("cardStrip"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    new core::DragScroll(m_scroll);
    // Transparent as every scroll area of the app's sheet, and with nothing of its own: a sheet
    // here would be matched again for every card of the strip.
    m_scroll->setAutoFillBackground(false);
    m_inner = new QWidget;
    m_inner->setObjectName(QStringLiteral("cardStripInner"));
    // The scroll area shows (and so polishes) what it is given: the items come in after.
    m_scroll->setWidget(m_inner);
    // Has to come after setWidget(), which switches the background fill of its widget on.
    m_inner->setAutoFillBackground(false);
    // The items become children of the inner widget and are destroyed with the strip. They are in
    // no layout: arrange() sets each position and size.
    for (QWidget *item : m_items)
        item->setParent(m_inner);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The vertical policy is fixed because arrange() sets the height from the cards.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Fonts and sheets are settled once the base class has handled the polish event, so the cards'
// size hints are right from then on. Arranging before that call could measure them with the wrong
// font.
bool CardStrip::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Polish)
        arrange();
    return handled;
}

void CardStrip::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Gives all items one size, that of the tallest, places them in rows and then sets the height of
// the strip itself to fit.
void CardStrip::arrange() {
    const int available = std::max(width(), 1);
    const StripGeometry g = m_geometry(available, int(m_items.size()));
    int itemHeight = 0;
    // An item with wrapping text is asked for its height at the width it is about to get; its
    // plain size hint would assume another width.
    for (QWidget *item : m_items)
        itemHeight = std::max(item->hasHeightForWidth() ? item->heightForWidth(g.itemWidth)
                                                        : item->sizeHint().height(),
                              itemHeight);
    // At least 1 even for an empty strip, since it divides below.
    const int columns = g.oneRow ? std::max<int>(int(m_items.size()), 1) : g.columns;
    int x = 0;
    int y = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (i > 0 && i % columns == 0) {
            x = 0;
            y += itemHeight + g.gap;
        }
        m_items[i]->setGeometry(x, y, g.itemWidth, itemHeight);
        x += g.itemWidth + g.gap;
    }
    // Rounds up: 5 items in 2 columns make (5 + 1) / 2 = 3 rows, with 2 gaps between them.
    const int rows = m_items.isEmpty() ? 0 : int((m_items.size() + columns - 1) / columns);
    const int innerHeight = rows * itemHeight + std::max(rows - 1, 0) * g.gap;
    const int innerWidth =
        std::max(g.oneRow ? g.rowWidth(int(m_items.size())) : available, available);
    m_inner->setFixedSize(innerWidth, innerHeight);
    const bool scrolls = innerWidth > available;
    // A row wider than the strip needs the scroll bar; its height is added below the cards so that
    // it does not cover them.
    const int bar = scrolls ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_scroll->setGeometry(0, 0, available, innerHeight + bar);
    // Setting the height sends another resize event, which comes back here. The check ends that
    // after one more pass, when the height already fits.
    if (height() != innerHeight + bar)
        setFixedHeight(innerHeight + bar);
    m_arrangedWidth = available;
}

// ---- cards ----

ReportCard::ReportCard(QColor border, QColor from, QColor to, int radius, QWidget *parent)
    : QFrame(parent)
    , m_border(border)
    , m_from(from)
    , m_to(to)
    , m_radius(radius) {}

// Draws the card's gradient and border in the card's own coordinates. Both the cache and
// backdrop() use it, so a chart's backdrop matches the card around it.
void ReportCard::paintCard(QPainter &painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side, so that the border of width 1 falls on whole pixels and
    // is not cut off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, m_from);
    fill.setColorAt(1, m_to);
    painter.setBrush(fill);
    painter.setPen(QPen(m_border, 1));
    painter.drawRoundedRect(box, m_radius, m_radius);
    painter.restore();
}

void ReportCard::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    // The card is painted once and then copied. The cache is made in device pixels: 200 x 80 at a
    // ratio of 1.5 needs 300 x 120.
    if (m_cache.isNull() || m_cache.devicePixelRatio() != ratio) {
        m_cache = QPixmap((QSizeF(size()) * ratio).toSize());
        m_cache.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the area outside the rounded corners must stay
        // see-through.
        m_cache.fill(Qt::transparent);
        QPainter cache(&m_cache);
        paintCard(cache);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}

void ReportCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // A null cache makes the next paint event draw the card at its new size.
    m_cache = QPixmap();
}

// Renders what lies beneath `area`, given in card coordinates. The card's colours are translucent,
// so this works only where the colour behind it is known, on a PremiumSurface; otherwise, or for
// an empty area, the result is null and the caller has to paint in the normal way.
QPixmap ReportCard::backdrop(const QRect &area, qreal pixelRatio) const {
    bool onSurface = false;
    for (QWidget *up = parentWidget(); up && !onSurface; up = up->parentWidget())
        onSurface = qobject_cast<PremiumSurface *>(up) != nullptr;
    if (!onSurface || area.isEmpty())
        return {};
    QPixmap out((QSizeF(area.size()) * pixelRatio).toSize());
    out.setDevicePixelRatio(pixelRatio);
    // The surface's colour goes in first, because the card painted over it lets it shine through.
    out.fill(PremiumSurface::fillColor());
    QPainter painter(&out);
    // Moves the card's origin so that the top left of `area` lands at 0,0; the gradient then
    // continues without a seam.
    painter.translate(-area.topLeft());
    paintCard(painter);
    return out;
}

// The label sets the colours and the trend key finds the change. They are separate so that the
// same label, such as "Outstanding", can carry a different change on each card.
QWidget *metricCard(const ReportViewContext &view, const QString &labelText, const QString &value,
                    const QString &caption, const QString &trendKey) {
    const AnalyticsTone tone = analyticsToneForLabel(labelText);
    const bool dark = isDark();
    auto *card = new ReportCard(withAlpha(tone.accent, dark ? 0.45 : 0.25),
                                withAlpha(tone.soft, dark ? 0.22 : 0.75),
                                withAlpha(kReportsAccent, dark ? 0.22 : 0.10), 20);
    card->setObjectName(QStringLiteral("metricCard"));
    card->setProperty("metricLabel", labelText);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(labelText, mutedCss(), QStringLiteral("metricLabel")));
    auto *valueLabel = label(value, QStringLiteral("font-size:22px;font-weight:800;"),
                             QStringLiteral("metricValue"));
    // Keeps the amount on one line, where a narrow card would otherwise break it.
    valueLabel->setWordWrap(false);
    texts->addWidget(valueLabel);
    top->addLayout(texts, 1);
    top->addWidget(new AnalyticsIndicator(labelText, value, view.trends.percentFor(trendKey), false,
                                          view.animated()),
                   0, Qt::AlignTop);
    layout->addLayout(top);
    auto *chip =
        label(caption,
              QStringLiteral("background:%1;border-radius:10px;padding:3px 8px;"
                             "font-size:12px;")
                  .arg(rgba(dark ? QColor(Qt::white) : QColor(Qt::white), dark ? 0.08 : 0.6)),
              QStringLiteral("metricCaption"));
    layout->addWidget(chip);
    // Takes up the extra height when a strip stretches this card to that of its tallest neighbour,
    // so the content stays at the top.
    layout->addStretch();
    return card;
}

// The small sibling of the metric card, with the compact indicator and no caption. `fillWidth`
// lets it grow across the column and is used where stats are stacked.
QWidget *tinyStat(const ReportViewContext &view, const QString &labelText, const QString &value,
                  const QString &trendKey, bool fillWidth) {
    const AnalyticsTone tone = analyticsToneForLabel(labelText);
    const bool dark = isDark();
    auto *box = new ReportCard(withAlpha(tone.accent, dark ? 0.45 : 0.22),
                               withAlpha(tone.soft, dark ? 0.22 : 0.8),
                               withAlpha(tone.accent, dark ? 0.18 : 0.08), 16);
    box->setObjectName(QStringLiteral("tinyStat"));
    box->setProperty("metricLabel", labelText);
    box->setSizePolicy(fillWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                       QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // label() understands both rules: the colour becomes the "muted" property and the size goes on
    // the font, so no sheet is set.
    texts->addWidget(label(labelText, mutedCss() + QStringLiteral("font-size:12px;"),
                           QStringLiteral("statLabel")));
    texts->addWidget(label(value, QStringLiteral("font-weight:700;"), QStringLiteral("statValue")));
    layout->addLayout(texts, 1);
    layout->addWidget(new AnalyticsIndicator(labelText, value, view.trends.percentFor(trendKey),
                                             true, view.animated()));
    return box;
}

// ---- trend chart ----

const QColor TrendChartPainter::outstandingColor{0xF9, 0x73, 0x16};
const QColor TrendChartPainter::outstandingTrack{0xFE, 0xE2, 0xE2};

TrendChartPainter::TrendChartPainter(QList<MonthlyCollectionPoint> points, QString currency)
    : m_points(std::move(points))
    , m_currency(std::move(currency)) {}

// One maximum over both series, so that the two bars of a month, and the months among themselves,
// can be compared. It starts at 0, which is also the result without points.
qint64 TrendChartPainter::maximum() const {
    qint64 top = 0;
    for (const MonthlyCollectionPoint &p : m_points)
        top = std::max({top, p.collected, p.outstanding});
    return top;
}

// Each month's share of the common maximum: 30000 cents against a maximum of 40000 gives 0.75. If
// the maximum is 0 all bars are empty, which avoids a division by zero, and a negative amount is
// clamped to 0.
QList<qreal> TrendChartPainter::collectedFractions() const {
    const qint64 top = maximum();
    QList<qreal> out;
    for (const MonthlyCollectionPoint &p : m_points)
        out << (top > 0 ? std::clamp(qreal(p.collected) / top, 0.0, 1.0) : 0.0);
    return out;
}

QList<qreal> TrendChartPainter::outstandingFractions() const {
    const qint64 top = maximum();
    QList<qreal> out;
    for (const MonthlyCollectionPoint &p : m_points)
        out << (top > 0 ? std::clamp(qreal(p.outstanding) / top, 0.0, 1.0) : 0.0);
    return out;
}

QRectF TrendChartPainter::collectedBar(int index, qreal width) const {
    // The caption line takes 18 pixels and a gap of 4 follows, hence 22. paint() draws the caption
    // with that same height, so both have to change together.
    const qreal top = index * rowHeight + 22;
    // value() returns 0 for an index outside the list, so such a bar has no width.
    return {0, top, width * collectedFractions().value(index), collectedBarHeight};
}

QRectF TrendChartPainter::outstandingBar(int index, qreal width) const {
    const qreal top = index * rowHeight + 22 + collectedBarHeight + 4;
    return {0, top, width * outstandingFractions().value(index), outstandingBarHeight};
}

void TrendChartPainter::paint(QPainter &painter, const QSizeF &size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    // Read at each paint, so the text of the chart takes on a changed theme with the next repaint.
    const QColor text = core::AppTheme::current().palette().onSurface;
    const QColor muted = core::AppTheme::current().palette().mutedText();
    QFont font = painter.font();
    font.setPixelSize(13);
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const MonthlyCollectionPoint &p = m_points[i];
        const qreal top = i * rowHeight;
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(text);
        painter.drawText(QRectF(0, top, w / 2, 18), Qt::AlignLeft | Qt::AlignVCenter, p.label);
        font.setBold(false);
        painter.setFont(font);
        painter.setPen(muted);
        painter.drawText(QRectF(w / 2, top, w / 2, 18), Qt::AlignRight | Qt::AlignVCenter,
                         finance::formatFinanceMoney(m_currency, p.collected) +
                             QStringLiteral(" collected"));
        painter.setPen(Qt::NoPen);
        const QRectF collected = collectedBar(int(i), w);
        const QRectF collectedTrack(0, collected.top(), w, collectedBarHeight);
        painter.setBrush(withAlpha(kReportsAccent, 0.12));
        // The track spans the full width and goes first; the bar is drawn over its left part.
        painter.drawRoundedRect(collectedTrack, collectedBarHeight / 2, collectedBarHeight / 2);
        painter.setBrush(kReportsAccent);
        if (collected.width() > 0)
            painter.drawRoundedRect(collected, collectedBarHeight / 2, collectedBarHeight / 2);
        const QRectF outstanding = outstandingBar(int(i), w);
        painter.setBrush(outstandingTrack);
        painter.drawRoundedRect(QRectF(0, outstanding.top(), w, outstandingBarHeight),
                                outstandingBarHeight / 2, outstandingBarHeight / 2);
        painter.setBrush(outstandingColor);
        if (outstanding.width() > 0)
            painter.drawRoundedRect(outstanding, outstandingBarHeight / 2,
                                    outstandingBarHeight / 2);
    }
    painter.restore();
}

TrendChart::TrendChart(QList<MonthlyCollectionPoint> points, QString currency, QWidget *parent)
    : QWidget(parent)
    , m_painter(std::move(points), std::move(currency)) {
    setObjectName(QStringLiteral("trendChart"));
    // The height depends on the number of points alone and is rounded up, so that the last bar is
    // not cut off.
    setFixedHeight(int(std::ceil(m_painter.height())));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TrendChart::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    m_painter.paint(painter, size());
}

// ---- sections ----

QString humanizeIdentifier(const QString &text) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Unknown");
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    t = t.replace(separators, QStringLiteral(" ")).toLower();
    t[0] = t[0].toUpper();
    return t;
}

QWidget *sectionCard(const ReportViewContext &view, const QString &objectName, const QString &title,
                     const QString &subtitle, QWidget *content, const QString &actionText,
                     std::function<void()> onAction, bool keepSurface) {
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *header = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, QStringLiteral("font-size:18px;font-weight:700;"),
                           QStringLiteral("sectionTitle")));
    texts->addWidget(label(subtitle, mutedCss(), QStringLiteral("sectionSubtitle")));
    header->addLayout(texts, 1);
    // The button needs both its text and a handler; with either one missing the section has none.
    if (!actionText.isEmpty() && onAction) {
        auto *action = new QToolButton;
        action->setObjectName(QStringLiteral("sectionExport"));
        action->setIcon(core::MaterialIcons::icon(QStringLiteral("download"), kReportsAccent));
        action->setToolTip(actionText);
        action->setAutoRaise(true);
        action->setCursor(Qt::PointingHandCursor);
        // A compact view shows the icon alone, and the tooltip set above still names the action.
        if (!view.compact()) {
            action->setText(actionText);
            action->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            action->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-weight:600;}")
                                      .arg(kReportsAccent.name()));
        }
        // The button is also the context object, so the connection ends with it. `onAction` is
        // moved from here and must not be used below.
        QObject::connect(action, &QToolButton::clicked, action, std::move(onAction));
        header->addWidget(action, 0, Qt::AlignTop);
    }
    layout->addLayout(header);
    layout->addWidget(content);
    // In a compact view the section stands without a surface unless the caller asks to keep it. A
    // chart in such a flat section finds no surface above its card, unless one lies further up,
    // and then paints without the cached backdrop.
    QWidget *section = (view.compact() && !keepSurface) ? inner : new PremiumSurface(inner, 22, 26);
    // Named on the inner widget: the surface keeps its own name, which its look is keyed to.
    inner->setObjectName(objectName);
    // Records which form was built. The caller gets the outer widget, while name and property are
    // on the inner one.
    inner->setProperty("flat", section == inner);
    return section;
}

QWidget *breakdownList(const ReportViewContext &view, const QString &title,
                       const QList<CollectionBreakdownItem> &items) {
    return breakdown(view, title, items, &CollectionBreakdownItem::category);
}

QWidget *breakdownList(const ReportViewContext &view, const QString &title,
                       const QList<PaymentMethodBreakdownItem> &items) {
    return breakdown(view, title, items, &PaymentMethodBreakdownItem::label);
}

// Shows all rows at full height without a vertical scroll bar, so scrolling down is left to
// whatever contains the table.
QWidget *complianceTable(const ReportViewContext &view,
                         const QList<DuesComplianceMemberReport> &rows) {
    auto *table = new QTableWidget(int(rows.size()), 6);
    table->setObjectName(QStringLiteral("complianceTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Member"), QStringLiteral("Role"),
                                      QStringLiteral("Paid"), QStringLiteral("Outstanding"),
                                      QStringLiteral("Compliance"), QStringLiteral("Delay")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setFrameShape(QFrame::NoFrame);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The columns share the width but stop shrinking at 110 each; below 660 for all six, the table
    // scrolls sideways.
    table->horizontalHeader()->setMinimumSectionSize(110);
    for (int r = 0; r < rows.size(); ++r) {
        const DuesComplianceMemberReport &row = rows[r];
        // The cells must keep the order of the header labels above, as they are matched by
        // position only.
        const QStringList cells{row.memberName,
                                members::BulkMemberActionsService::readableRole(row.roleSlug),
                                view.money(row.paidTotal),
                                view.money(row.outstandingTotal),
                                percentText(row.complianceRate),
                                QString::number(row.averageDelayDays, 'f', 1) +
                                    QStringLiteral(" days")};
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Has to follow the filling of the cells, since row heights are measured from their content,
    // and to precede the sum below.
    table->resizeRowsToContents();
    int height = table->horizontalHeader()->sizeHint().height() + 4;
    for (int r = 0; r < table->rowCount(); ++r)
        height += table->rowHeight(r);
    // Room for the horizontal bar is always added, so it cannot cover the last row when it
    // appears.
    table->setFixedHeight(height + table->horizontalScrollBar()->sizeHint().height());
    return table;
}

// Shows each member as a card with stacked stats. Each stat's label also goes into its trend key,
// so renaming one here without the matching key in the trend figures loses its pill.
QWidget *complianceCards(const ReportViewContext &view,
                         const QList<DuesComplianceMemberReport> &rows) {
    QList<QWidget *> cards;
    const QString member = QStringLiteral("member");
    for (const DuesComplianceMemberReport &row : rows) {
        auto *body = column(
            {label(row.memberName, QStringLiteral("font-weight:700;")),
             label(row.email, mutedCss()),
             tinyStat(view, QStringLiteral("Paid"), view.money(row.paidTotal),
                      financialReportTrendKey(member, row.memberId, QStringLiteral("Paid")), true),
             tinyStat(view, QStringLiteral("Outstanding"), view.money(row.outstandingTotal),
                      financialReportTrendKey(member, row.memberId, QStringLiteral("Outstanding")),
                      true),
             tinyStat(view, QStringLiteral("Compliance"), percentText(row.complianceRate),
                      financialReportTrendKey(member, row.memberId, QStringLiteral("Compliance")),
                      true)});
        auto *card = new PremiumSurface(body, 16, 20);
        body->setObjectName(QStringLiteral("complianceCard"));
        cards << card;
    }
    auto *box = column(cards, 10);
    box->setObjectName(QStringLiteral("complianceCards"));
    return box;
}

// The caption counts days past the due day, so it can be above 0 for an invoice still within its
// grace period.
QWidget *outstandingRows(const ReportViewContext &view,
                         const QList<OutstandingInvoiceReportRow> &rows) {
    QList<QWidget *> items;
    for (const OutstandingInvoiceReportRow &row : rows)
        items << listRow(
            nullptr, row.invoiceNumber + QStringLiteral(" • ") + row.memberName,
            row.title + QStringLiteral(" • ") + row.agingBucket, view.money(row.amountDue),
            core::countOf(row.daysOverdue, QStringLiteral("day"), QStringLiteral("days")));
    auto *box = column(items, 0);
    box->setObjectName(QStringLiteral("outstandingRows"));
    return box;
}

QWidget *memberInsightCard(const ReportViewContext &view,
                           const std::optional<MemberFinancialInsight> &insight) {
    // Without an insight a sentence takes the card's place, under an object name of its own.
    if (!insight)
        return label(QStringLiteral("No member insight available for the current filters."),
                     mutedCss(), QStringLiteral("noMemberInsight"));
    const QString member = QStringLiteral("member");
    const QString &id = insight->memberId;
    const bool compact = view.compact();
    QList<QWidget *> stats{
        tinyStat(view, QStringLiteral("Paid"), view.money(insight->paidTotal),
                 financialReportTrendKey(member, id, QStringLiteral("Paid")), compact),
        tinyStat(view, QStringLiteral("Outstanding"), view.money(insight->outstandingTotal),
                 financialReportTrendKey(member, id, QStringLiteral("Outstanding")), compact),
        tinyStat(view, QStringLiteral("Reliability"), insight->reliability.label,
                 financialReportTrendKey(member, id, QStringLiteral("Reliability")), compact),
        tinyStat(view, QStringLiteral("Risk"), insight->reliability.riskLabel,
                 financialReportTrendKey(member, id, QStringLiteral("Risk")), compact),
        tinyStat(view, QStringLiteral("Campaign paid"), view.money(insight->contributionTotal),
                 financialReportTrendKey(member, id, QStringLiteral("Campaign paid")), compact),
    };
    // The stats are stacked in a compact view and form one scrolling row otherwise. The same flag
    // was passed to tinyStat() above, so stacked stats also fill the width.
    auto *statBox = new CardStrip(stats, compact ? stackedGeometry : fillStatRowGeometry);
    auto *body =
        column({label(insight->memberName, QStringLiteral("font-size:17px;font-weight:800;"),
                      QStringLiteral("insightName")),
                label(insight->email + QStringLiteral(" • ") +
                          members::BulkMemberActionsService::readableRole(insight->roleSlug),
                      mutedCss()),
                statBox},
               10);
    auto *card = new PremiumSurface(body, 18, 22);
    body->setObjectName(QStringLiteral("memberInsightCard"));
    body->setProperty("memberId", id);
    return card;
}

// The score is rounded for display only: 87.5 reads "88/100".
QWidget *reliabilityList(const ReportViewContext &view, const QList<MemberReliabilityScore> &rows) {
    QList<QWidget *> items;
    for (const MemberReliabilityScore &row : rows)
        items << listRow(nullptr, row.memberName, row.label + QStringLiteral(" • ") + row.riskLabel,
                         QString::number(std::lround(row.score)) + QStringLiteral("/100"),
                         view.money(row.outstandingTotal));
    auto *box = column(items, 0);
    box->setObjectName(QStringLiteral("reliabilityList"));
    return box;
}

QWidget *campaignCards(const ReportViewContext &view,
                       const QList<ContributionCampaignInsightReport> &reports) {
    if (reports.isEmpty())
        return label(QStringLiteral("No contribution campaigns match the current filters."),
                     mutedCss(), QStringLiteral("noCampaigns"));
    QList<QWidget *> cards;
    const QString campaign = QStringLiteral("campaign");
    const bool compact = view.compact();
    for (const ContributionCampaignInsightReport &report : reports) {
        const QString &id = report.campaign.id;
        auto *head = new QWidget;
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->addWidget(label(report.campaign.title, QStringLiteral("font-weight:700;")), 1);
        headRow->addWidget(label(report.campaign.status, mutedCss()));
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("campaignProgress"));
        bar->setTextVisible(false);
        // A thousand steps show tenths of a percent: a rate of 0.4567 sets the bar to 457.
        bar->setRange(0, 1000);
        bar->setValue(int(std::lround(std::clamp(report.progressRate, 0.0, 1.0) * 1000)));
        bar->setFixedHeight(10);
        bar->setStyleSheet(
            QStringLiteral("QProgressBar{background:%1;border:none;border-radius:5px;}"
                           "QProgressBar::chunk{background:%2;border-radius:5px;}")
                .arg(rgba(kReportsAccent, 0.12), kReportsAccent.name()));
        QList<QWidget *> stats{
            tinyStat(view, QStringLiteral("Raised"), view.money(report.raisedAmount),
                     financialReportTrendKey(campaign, id, QStringLiteral("Raised")), compact),
            tinyStat(view, QStringLiteral("Outstanding"), view.money(report.outstandingAmount),
                     financialReportTrendKey(campaign, id, QStringLiteral("Outstanding")), compact),
            tinyStat(view, QStringLiteral("Contributors"), QString::number(report.contributors),
                     financialReportTrendKey(campaign, id, QStringLiteral("Contributors")),
                     compact),
            tinyStat(
                view, QStringLiteral("Non contributors"), QString::number(report.nonContributors),
                financialReportTrendKey(campaign, id, QStringLiteral("Non contributors")), compact),
        };
        auto *body = column(
            {head, bar, new CardStrip(stats, compact ? stackedGeometry : fillStatRowGeometry)}, 10);
        auto *card = new PremiumSurface(body, 18, 22);
        body->setObjectName(QStringLiteral("campaignCard"));
        cards << card;
    }
    auto *box = column(cards, 12);
    box->setObjectName(QStringLiteral("campaignCards"));
    return box;
}

QWidget *ledgerRows(const ReportViewContext &view, const QList<LedgerEntryReportRow> &rows) {
    QList<QWidget *> items;
    for (const LedgerEntryReportRow &row : rows) {
        // A substring test, so longer directions that contain "credit" count too; any other text
        // takes the debit look.
        const bool credit = row.direction.contains(QLatin1String("credit"), Qt::CaseInsensitive);
        const QColor tint = credit ? QColor(0x10, 0xB9, 0x81) : QColor(0xF9, 0x73, 0x16);
        auto *badge = new QLabel;
        badge->setObjectName(credit ? QStringLiteral("ledgerCreditBadge")
                                    : QStringLiteral("ledgerDebitBadge"));
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(core::MaterialIcons::pixmap(
            credit ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), 18, tint));
        // The radius is half the badge's fixed side of 36, which makes it a circle; change the two
        // together.
        badge->setStyleSheet(
            QStringLiteral("background:%1;border-radius:18px;").arg(rgba(tint, 0.15)));
        const QString subtitle =
            row.description.isEmpty() ? humanizeIdentifier(row.status) : row.description;
        // The only row here with a leading badge. The empty last text leaves the caption under the
        // amount blank.
        items << listRow(badge, humanizeIdentifier(row.entryType), subtitle, view.money(row.amount),
                         QString());
    }
    auto *box = column(items, 0);
    box->setObjectName(QStringLiteral("ledgerRows"));
    return box;
}

} // namespace kelmar::financial_reports
