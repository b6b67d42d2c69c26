// The building blocks of the reports centre: the trend badge with its wave painter, the metric
// card and the strips that lay cards out by the width they get, the monthly trend chart, and the
// builders of each section's rows. All are drawn from the bundle the page hands them; none reads
// the backend. The painters compute their geometry in pure functions so that tests can check it.
#pragma once

#include "features/financial_reports/models/financial_report_export_kind.h"

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>

class QPainter;
class QScrollArea;

namespace kelmar::financial_reports {

// Width classes of the page and of the metric strip: compact below the first, wide from the
// second.
inline constexpr int kReportsMediumWidth = 720;
inline constexpr int kReportsWideWidth = 1100;
inline const QColor kReportsAccent{0x7C, 0x3A, 0xED};

// Rows each section shows.
inline constexpr int kComplianceRowsCompact = 8;
inline constexpr int kComplianceRowsMedium = 8;
inline constexpr int kComplianceRowsWide = 10;
inline constexpr int kOutstandingRows = 8;
inline constexpr int kReliabilityRows = 8;
inline constexpr int kCampaignCardsCompact = 3;
inline constexpr int kCampaignCardsWide = 4;
inline constexpr int kLedgerRows = 8;

enum class ReportsWidthClass { compact, medium, wide };
ReportsWidthClass reportsWidthClass(int width);

struct AnalyticsTone {
    QColor accent;
    QColor soft;
    bool positive = true;
    friend bool operator==(const AnalyticsTone &, const AnalyticsTone &) = default;
};

AnalyticsTone analyticsToneForLabel(const QString &label);
// 31 × h + c over the UTF-16 code units, keeping the low 31 bits after every step.
int seedFor(const QString &text);
// "+2.5%", "-12.0%" or "0.0%"; empty without a change to show.
QString analyticsDeltaText(const std::optional<double> &percent);
// -1, 0 or +1: the change's sign, or the tone's direction when there is no change to show.
int analyticsDirection(const AnalyticsTone &tone, const std::optional<double> &percent);

// The badge's miniature wave. `direction` sets the slope: rising when positive, falling when
// negative, flat at 0.
class AnalyticsWavePainter {
public:
    static constexpr int pointCount = 24;
    static constexpr qreal bandTop = 0.12;
    static constexpr qreal bandBottom = 0.88;
    static constexpr qreal markerRadius = 2.8;
    static constexpr qreal lineWidth = 2.4;
    static constexpr qreal glowWidth = 6;

    AnalyticsWavePainter(qreal progress, int seed, AnalyticsTone tone, int direction);

    // The still badge's phase, from the seed alone.
    static qreal stillProgress(int seed);

    QList<QPointF> points(const QSizeF &size) const;
    QPointF marker(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;
    // The two layers of `paint`: the still rounded backdrop, then the moving wave and marker.
    void paintBackground(QPainter &painter, const QSizeF &size) const;
    void paintWave(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const AnalyticsWavePainter &old) const;

    qreal progress() const { return m_progress; }

private:
    qreal m_progress;
    int m_seed;
    AnalyticsTone m_tone;
    int m_direction;
};

// The chart of a badge: still, or moving through one period forever while shown.
class AnalyticsWaveChart final : public QWidget {
    Q_OBJECT
public:
    static constexpr int normalPeriodMs = 2600;
    static constexpr int compactPeriodMs = 2100;
    // Every moving chart advances on one shared timer at this interval.
    static constexpr int frameIntervalMs = 40;

    AnalyticsWaveChart(int seed, AnalyticsTone tone, int direction, bool compact, bool animated,
                       QWidget *parent = nullptr);
    ~AnalyticsWaveChart() override;
    const AnalyticsWavePainter &painter() const { return m_painter; }
    bool isAnimated() const { return m_animated; }
    int period() const;
    // The shared timer's step: the phase `nowMs` gives, drawn only while the chart is in sight.
    void tick(qint64 nowMs);
    // Moves the wave to `progress`; repaints only when the painter asks for it.
    void setProgress(qreal progress);
    int repaintRequests() const { return m_repaints; }

    // Whether the chart paints every pixel itself (over a cached picture of what lies beneath
    // it), so that a frame repaints nothing else.
    bool paintsOpaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AnalyticsWavePainter m_painter;
    // The still layers at the chart's place: the card beneath and the wave's backdrop.
    QPixmap m_base;
    QRect m_baseArea; // the chart's rectangle in its card when `m_base` was made
    QSize m_baseCardSize;
    int m_seed;
    AnalyticsTone m_tone;
    int m_direction;
    int m_period;
    bool m_animated;
    qint64 m_startedAt = 0;
    int m_repaints = 0;
};

// The trend badge of a metric: the pill with its arrow and change (none without one), above the
// wave chart.
class AnalyticsIndicator final : public QWidget {
    Q_OBJECT
public:
    AnalyticsIndicator(const QString &label, const QString &value,
                       const std::optional<double> &percent, bool compact, bool animated,
                       QWidget *parent = nullptr);
    QString deltaText() const { return m_delta; }
    AnalyticsWaveChart *chart() const { return m_chart; }

private:
    QString m_delta;
    AnalyticsWaveChart *m_chart;
};

// The figures a page hands each badge: this period's and, when read, the one before it.
struct ReportTrends {
    QHash<QString, double> current;
    std::optional<QHash<QString, double>> previous;

    static ReportTrends of(const FinancialReportsBundle &bundle);
    std::optional<double> percentFor(const QString &key) const;
};

// What every block needs besides its own rows.
struct ReportViewContext {
    QString currency;
    ReportsWidthClass widthClass = ReportsWidthClass::wide;
    ReportTrends trends;

    bool compact() const { return widthClass == ReportsWidthClass::compact; }
    bool animated() const { return !compact(); }
    QString money(qint64 cents) const;
};

// How a strip places `count` items in `width`: columns per row (every item in one row when
// `oneRow`), the item width and the gap.
struct StripGeometry {
    int columns = 1;
    int itemWidth = 0;
    int gap = 0;
    bool oneRow = false;

    int rowWidth(int count) const { return count * itemWidth + gap * std::max(count - 1, 0); }
};
StripGeometry metricStripGeometry(int width, int count);
StripGeometry fillStatRowGeometry(int width, int count);
StripGeometry stackedGeometry(int width, int count);

// Items laid out by a geometry function of the strip's own width; a single row scrolls
// sideways when it is wider than the strip. The strip measures its items first when it is
// polished: measuring polishes them, and a polished tree is polished again each time a box
// around it is put in place while the page is built.
class CardStrip final : public QWidget {
    Q_OBJECT
public:
    using Geometry = StripGeometry (*)(int width, int count);
    CardStrip(QList<QWidget *> items, Geometry geometry, QWidget *parent = nullptr);
    const QList<QWidget *> &items() const { return m_items; }
    StripGeometry geometry() const { return m_geometry(width(), int(m_items.size())); }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QList<QWidget *> m_items;
    Geometry m_geometry;
    QScrollArea *m_scroll;
    QWidget *m_inner;
    int m_arrangedWidth = -1;
};

// A rounded card with a one-pixel border on a diagonal gradient, painted from one cached picture
// (a style sheet of its own on each of the page's cards made building the page slow, and was
// drawn again under every frame of the card's moving badge).
class ReportCard final : public QFrame {
    Q_OBJECT
public:
    ReportCard(QColor border, QColor from, QColor to, int radius, QWidget *parent = nullptr);
    // What `area` (in the card's coordinates) shows beneath the card's children: the fill of the
    // surface the card stands on, then the card. Null when the card is not on a surface.
    QPixmap backdrop(const QRect &area, qreal pixelRatio) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void paintCard(QPainter &painter) const;

    QColor m_border;
    QColor m_from;
    QColor m_to;
    int m_radius;
    QPixmap m_cache;
};

// The metric card: label, value and badge, caption chip below, on the label tone's gradient.
QWidget *metricCard(const ReportViewContext &view, const QString &label, const QString &value,
                    const QString &caption, const QString &trendKey);
// The small stat box; `trendKey` names its figure in the trends.
QWidget *tinyStat(const ReportViewContext &view, const QString &label, const QString &value,
                  const QString &trendKey, bool fillWidth);

// The bars of the monthly trend: each month's collected and outstanding share of the largest
// amount of either (0 when every amount is 0).
class TrendChartPainter {
public:
    static constexpr qreal rowHeight = 52;
    static constexpr qreal collectedBarHeight = 10;
    static constexpr qreal outstandingBarHeight = 7;
    static const QColor outstandingColor; // #F97316
    static const QColor outstandingTrack; // #FEE2E2

    TrendChartPainter(QList<MonthlyCollectionPoint> points, QString currency);
    QList<qreal> collectedFractions() const;
    QList<qreal> outstandingFractions() const;
    // The filled part of each bar in a canvas `width` wide.
    QRectF collectedBar(int index, qreal width) const;
    QRectF outstandingBar(int index, qreal width) const;
    qreal height() const { return rowHeight * m_points.size(); }
    void paint(QPainter &painter, const QSizeF &size) const;

private:
    qint64 maximum() const;
    QList<MonthlyCollectionPoint> m_points;
    QString m_currency;
};

class TrendChart final : public QWidget {
    Q_OBJECT
public:
    TrendChart(QList<MonthlyCollectionPoint> points, QString currency, QWidget *parent = nullptr);
    const TrendChartPainter &painter() const { return m_painter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TrendChartPainter m_painter;
};

// "approved_expense" gives "Approved expense"; blank gives "Unknown".
QString humanizeIdentifier(const QString &text);

// The section card: title, subtitle, export action and content, flat on compact windows unless
// `keepSurface`. `onAction` runs when the action is pressed (no action without a text).
QWidget *sectionCard(const ReportViewContext &view, const QString &objectName, const QString &title,
                     const QString &subtitle, QWidget *content, const QString &actionText,
                     std::function<void()> onAction, bool keepSurface = false);

QWidget *breakdownList(const ReportViewContext &view, const QString &title,
                       const QList<CollectionBreakdownItem> &items);
QWidget *breakdownList(const ReportViewContext &view, const QString &title,
                       const QList<PaymentMethodBreakdownItem> &items);
QWidget *complianceTable(const ReportViewContext &view,
                         const QList<DuesComplianceMemberReport> &rows);
QWidget *complianceCards(const ReportViewContext &view,
                         const QList<DuesComplianceMemberReport> &rows);
QWidget *outstandingRows(const ReportViewContext &view,
                         const QList<OutstandingInvoiceReportRow> &rows);
QWidget *memberInsightCard(const ReportViewContext &view,
                           const std::optional<MemberFinancialInsight> &insight);
QWidget *reliabilityList(const ReportViewContext &view, const QList<MemberReliabilityScore> &rows);
QWidget *campaignCards(const ReportViewContext &view,
                       const QList<ContributionCampaignInsightReport> &reports);
QWidget *ledgerRows(const ReportViewContext &view, const QList<LedgerEntryReportRow> &rows);

} // namespace kelmar::financial_reports
