/*
 * Shows a bottom sheet with a tile for each CSV report and runs the chosen export through a
 * FinancialReportsController. The constructor builds the widgets, connects the controller's
 * changed signal to sync and starts bootstrap. sync derives the banner, spinner and tile states
 * from the controller and _activeExport, so code that changes _activeExport must call it
 * afterwards. A tap leads to _export, which marks the report as active, awaits the file path,
 * clears the mark and announces the path.
 */
#include "features/treasurer/widgets/treasurer_report_export_sheet.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/auth/widgets/progress_ring.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::treasurer {

using core::AppTheme;
using core::MaterialIcons;
using financial_reports::FinancialReportExportKind;
using financial_reports::FinancialReportsController;

namespace {

// One export choice; a tap runs only while the tile is enabled.
class ReportExportTile final : public QFrame {
public:
    // A new tile ignores taps until sync enables it. The ring and the download icon share the
    // right-hand end of the row, and sync shows one of them at a time.
    ReportExportTile(const ReportExportOption &option, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_option(option)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("reportExportTile"));
        // The sheet keeps its tiles as plain QWidget pointers and reads this property back to
        // learn which report a tile stands for.
        setProperty("kind", int(option.kind));
        const auto &palette = AppTheme::current().palette();
        const bool dark = palette.isDark();
        QColor border = dark ? QColor("#2A2E35") : QColor("#E5E7EB");
        border.setAlphaF(0.45);
        // HexArgb keeps the alpha set above; the default colour name would drop it and draw a
        // solid border.
        setStyleSheet(QStringLiteral("#reportExportTile{background:%1;border:1px solid %2;"
                                     "border-radius:16px;}")
                          .arg(dark ? QStringLiteral("#0A0C10") : QStringLiteral("#F8FAFF"),
                               border.name(QColor::HexArgb)));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(12);
        auto *square = new QLabel(this);
        square->setFixedSize(44, 44);
        square->setAlignment(Qt::AlignCenter);
        QColor tint = option.accentColor;
        tint.setAlphaF(0.12);
        square->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;border:none;")
                                  .arg(tint.name(QColor::HexArgb)));
        square->setPixmap(
            MaterialIcons::pixmap(option.icon, 22, option.accentColor, core::IconStyle::Outlined));
        row->addWidget(square);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *title = new QLabel(option.title, this);
        title->setStyleSheet(
            QStringLiteral("font-size:13.5px;font-weight:800;border:none;color:%1;")
                .arg(dark ? QStringLiteral("#F5F7FA") : QStringLiteral("#35134A")));
        auto *description = new QLabel(option.description, this);
        description->setWordWrap(true);
        description->setStyleSheet(
            QStringLiteral("font-size:11.5px;border:none;color:%1;")
                .arg(dark ? QStringLiteral("#9AA3B4") : QStringLiteral("#5A6B7C")));
        texts->addWidget(title);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        m_busy = new auth::ProgressRing(option.accentColor, 20, this);
        m_busy->setObjectName(QStringLiteral("reportExportTileBusy"));
        row->addWidget(m_busy);
        m_download = new QLabel(this);
        row->addWidget(m_download);
        // One effect on the tile fades its icon, texts and border together. setGraphicsEffect
        // takes ownership of it.
        m_opacity = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacity);
    }

    // A busy tile is not tappable but keeps full opacity, so the running export stands out. While
    // the ledger is exported, its tile gets (false, true) and stays at 1.0, and the others get
    // (false, false) and fade to 0.62.
    void sync(bool enabled, bool busy) {
        m_enabled = enabled;
        m_busy->setVisible(busy);
        m_download->setVisible(!busy);
        m_download->setPixmap(MaterialIcons::pixmap(
            QStringLiteral("download"), 20,
            enabled ? m_option.accentColor : AppTheme::current().palette().mutedText()));
        m_opacity->setOpacity(enabled || busy ? 1.0 : 0.62);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    bool isTapEnabled() const { return m_enabled; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The position check lets a user cancel by dragging off the tile before releasing the
        // button.
        if (m_enabled && e->button() == Qt::LeftButton && rect().contains(e->pos()))
            m_onTap();
    }

private:
    ReportExportOption m_option;
    std::function<void()> m_onTap;
    QWidget *m_busy;
    QLabel *m_download;
    QGraphicsOpacityEffect *m_opacity;
    bool m_enabled = false;
};

} // namespace

// Built on the first call and shared afterwards, so the returned reference stays valid. The list
// order is the order of the tiles, and a kind should appear once, because tile() returns the first
// match.
const QList<ReportExportOption> &TreasurerReportExportSheet::options() {
    static const QList<ReportExportOption> list = {
        {FinancialReportExportKind::overview, QStringLiteral("Financial overview CSV"),
         QStringLiteral("Snapshot of totals, health score, invoices, and approvals."),
         QStringLiteral("dashboard_customize"), QColor("#7C3AED")},
        {FinancialReportExportKind::collectionSummary, QStringLiteral("Collection summary CSV"),
         QStringLiteral("Income categories, amounts, counts, and collection share."),
         QStringLiteral("account_balance_wallet"), QColor("#10B981")},
        {FinancialReportExportKind::duesCompliance, QStringLiteral("Dues compliance CSV"),
         QStringLiteral("Member payment compliance, outstanding items, and delays."),
         QStringLiteral("verified_user"), QColor("#C4A1FF")},
        {FinancialReportExportKind::outstanding, QStringLiteral("Outstanding invoices CSV"),
         QStringLiteral("Open invoices, overdue aging, members, and due dates."),
         QStringLiteral("warning_amber"), QColor("#F59E0B")},
        {FinancialReportExportKind::reliability, QStringLiteral("Member reliability CSV"),
         QStringLiteral("Reliability scores, risk levels, and payment behavior."),
         QStringLiteral("insights"), QColor("#8B5CF6")},
        {FinancialReportExportKind::campaigns, QStringLiteral("Campaign reports CSV"),
         QStringLiteral("Contribution campaign targets, progress, and contributors."),
         QStringLiteral("volunteer_activism"), QColor("#EC489A")},
        {FinancialReportExportKind::ledger, QStringLiteral("Finance ledger CSV"),
         QStringLiteral("Posted ledger entries with direction, status, and amounts."),
         QStringLiteral("receipt_long"), QColor("#EF4444")},
    };
    return list;
}

// Returns a reference to the stored function, so assigning to it replaces the controller used by
// sheets built later. The sheet takes ownership of the result, so a replacement must return a new
// heap object on each call.
std::function<FinancialReportsController *()> &TreasurerReportExportSheet::controllerFactory() {
    static std::function<FinancialReportsController *()> factory = [] {
        return new FinancialReportsController;
    };
    return factory;
}

// Removes the first "Exception: ", which is 11 characters long, and keeps the text around it:
// "Exception: No network" becomes "No network". Text without it is returned unchanged.
QString TreasurerReportExportSheet::bannerText(const QString &error) {
    QString text = error;
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

TreasurerReportExportSheet::TreasurerReportExportSheet(QWidget *parent)
    : QFrame(parent)
    , _controller(controllerFactory()()) {
    setObjectName(QStringLiteral("treasurerReportExportSheet"));
    const auto &palette = AppTheme::current().palette();
    const bool dark = palette.isDark();
    setStyleSheet(QStringLiteral("#treasurerReportExportSheet{background:%1;border:1px solid %2;"
                                 "border-top-left-radius:24px;border-top-right-radius:24px;}")
                      .arg(dark ? QStringLiteral("#121417") : QStringLiteral("white"),
                           palette.divider.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);
    auto *handle = new QFrame(this);
    handle->setFixedSize(42, 4);
    handle->setStyleSheet(
        QStringLiteral("background:%1;border-radius:2px;border:none;").arg(palette.divider.name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Export financial reports"), this);
    title->setStyleSheet(QStringLiteral("font-size:20px;font-weight:800;border:none;"));
    auto *subtitle =
        new QLabel(QStringLiteral("Choose the CSV report you want to download."), this);
    subtitle->setStyleSheet(
        QStringLiteral("font-size:12px;border:none;color:%1;").arg(palette.mutedText().name()));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("exportSheetClose"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), palette.onSurface));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] {
        if (auto *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("exportSheetBanner"));
    m_banner->setWordWrap(true);
    m_banner->setStyleSheet(QStringLiteral(
        "background:rgba(239,68,68,0.10);border:1px solid rgba(239,68,68,0.24);"
        "border-radius:14px;padding:12px;color:#EF4444;font-size:12px;font-weight:700;"));
    column->addWidget(m_banner);
    m_spinner = new auth::ProgressRing(QColor(0x7C, 0x3A, 0xED), 32, this);
    m_spinner->setObjectName(QStringLiteral("exportSheetSpinner"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_list = new QWidget(this);
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    QPointer<TreasurerReportExportSheet> self(this);
    // The lambda copies the option, and _export takes it by value, so a running export doesn't
    // depend on the tile or on this loop.
    for (const ReportExportOption &option : options()) {
        auto *tile = new ReportExportTile(
            option,
            [self, option] {
                if (self) {
                    // The export goes on after this handle leaves scope; the tap doesn't wait for
                    // it.
                    auto run = self->_export(option);
                    Q_UNUSED(run);
                }
            },
            m_list);
        list->addWidget(tile);
        m_tiles << tile;
    }
    column->addWidget(m_list);
    // Connected before bootstrap starts, since that coroutine runs at once and a change it signals
    // early would otherwise be missed.
    connect(_controller.get(), &FinancialReportsController::changed, this,
            &TreasurerReportExportSheet::sync);
    // Sets the first state by hand. Without it the banner, the spinner and both icons of a tile
    // would stay visible until the controller first signals a change.
    sync();
    auto boot = _controller->bootstrap();
    Q_UNUSED(boot);
}

TreasurerReportExportSheet::~TreasurerReportExportSheet() = default;

// Returns null when no tile carries the kind; isTileEnabled then answers false.
QWidget *TreasurerReportExportSheet::tile(FinancialReportExportKind kind) const {
    for (QWidget *t : m_tiles)
        if (t->property("kind").toInt() == int(kind))
            return t;
    return nullptr;
}

bool TreasurerReportExportSheet::isTileEnabled(FinancialReportExportKind kind) const {
    const QWidget *t = tile(kind);
    // The cast holds because the constructor fills m_tiles with ReportExportTile objects; another
    // widget type in that list would break it here and in sync.
    return t && static_cast<const ReportExportTile *>(t)->isTapEnabled();
}

void TreasurerReportExportSheet::sync() {
    const QString error = _controller->error().trimmed();
    // An error made of spaces alone counts as none and leaves the banner hidden.
    m_banner->setVisible(!error.isEmpty());
    m_banner->setText(bannerText(_controller->error()));
    // The spinner replaces the list while there is nothing to export from. A reload with a bundle
    // already present keeps the tiles on screen.
    const bool waiting = _controller->isLoading() && !_controller->bundle();
    m_spinner->setVisible(waiting);
    m_list->setVisible(!waiting);
    const bool canExport = _controller->bundle() && _controller->bundle()->canExport;
    for (QWidget *t : m_tiles) {
        const auto kind = FinancialReportExportKind(t->property("kind").toInt());
        // An empty _activeExport equals no kind, so no tile is busy when nothing runs. While one
        // export runs, the first argument is false for the whole list, which blocks a second.
        static_cast<ReportExportTile *>(t)->sync(canExport && !_activeExport,
                                                 _activeExport == kind);
    }
}

// Runs one export at a time; a call made while another is active returns without effect.
QCoro::Task<> TreasurerReportExportSheet::_export(ReportExportOption option) {
    if (_activeExport)
        co_return;
    QPointer<TreasurerReportExportSheet> self(this);
    // Set before the await, so a tap that arrives during the export finds it and is turned away.
    _activeExport = option.kind;
    sync();
    // This copy shares ownership, so the controller survives until the export ends even if the
    // sheet is closed meanwhile.
    const std::shared_ptr<FinancialReportsController> controller = _controller;
    QCoro::Task<std::optional<QString>> exporting = controller->exportReport(option.kind);
    const std::optional<QString> path = co_await exporting;
    // When the sheet has gone, its state and navigator are out of reach, so the result goes
    // unannounced.
    if (!self)
        co_return;
    self->_activeExport.reset();
    self->sync();
    // Without a path no message appears; an error held by the controller shows in the banner
    // through sync. With one, the text reads like "Finance ledger CSV exported to" followed by the
    // path.
    if (path)
        if (auto *nav = core::AppNavigator::of(self))
            nav->showSnackBarMessage(option.title + QStringLiteral(" exported to ") + *path);
}

} // namespace kelmar::treasurer
