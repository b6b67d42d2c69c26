/*
 * Builds the financial reports page: a shell with export and refresh buttons around a body that is
 * a loading state, an error with a retry, an empty widget or the report itself. Controller
 * changes, resizes and shows lead to render, which describes what should be on screen and rebuilds
 * the body only when that differs from what is there. User actions go the other way, as coroutine
 * calls on a shared controller that may outlive the page. On first display the hero and overview
 * are built at once and the remaining sections are added to the same column one event loop turn
 * later.
 */
#include "features/financial_reports/pages/financial_reports_center_page.h"
#include "core/services/count_text.h"
#include "core/widgets/drag_scroll.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/billing/widgets/billing_shell.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/shared/widgets/premium_surface.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace kelmar::financial_reports {

namespace {

using Kind = FinancialReportExportKind;

// The order here is the order of the export menu. A new kind needs an entry here to appear in the
// menu, and a case in both text functions below, which otherwise give it an empty string.
constexpr Kind kKinds[] = {Kind::overview,    Kind::collectionSummary, Kind::duesCompliance,
                           Kind::outstanding, Kind::reliability,       Kind::campaigns,
                           Kind::ledger};

// What the page body can be. render picks the report whenever a bundle is held, even during a
// reload or after a failure; loading, error and empty are considered, in that order, only without
// one.
enum State { loadingState, errorState, emptyState, reportState };

// Reloads through the controller on behalf of the refresh button and the pull gesture. The page is
// taken as a QPointer by value, so a page already destroyed makes this finish without doing
// anything.
QCoro::Task<> refreshPage(QPointer<FinancialReportsCenterPage> page) {
    if (!page)
        co_return;
    // The coroutine frame holds its own share of the controller, so the page may be destroyed
    // during the await without taking the running refresh's controller with it. The page pointer
    // is not used again after this line.
    const std::shared_ptr<FinancialReportsController> keep = page->sharedController();
    QCoro::Task<> running = keep->refresh();
    co_await running;
}

// Puts the widgets under each other in list order, 16 pixels apart. The box's layout makes them
// its children, so whoever takes the box owns them as well.
QWidget *stackOf(const QList<QWidget *> &children) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

// A figure card whose trend key is its label unless another is given.
QWidget *metricOf(const ReportViewContext &view, const QString &label, const QString &value,
                  const QString &caption, const QString &key = QString()) {
    return metricCard(view, label, value, caption, key.isEmpty() ? label : key);
}

// Which invoices a range's figures count, as their captions say it: "due this month", ...;
// nothing for all time.
QString dueInRange(const FinancialReportDateRange &range) {
    // Each text starts with a space because it is appended straight to a count: for thisMonth the
    // overdue caption ends in "overdue invoices due this month". For allTime nothing is appended
    // and the caption stops at the noun.
    switch (range.preset) {
    case FinancialReportDatePreset::thisMonth:
        return QStringLiteral(" due this month");
    case FinancialReportDatePreset::last30Days:
        return QStringLiteral(" due in the last 30 days");
    case FinancialReportDatePreset::thisQuarter:
        return QStringLiteral(" due this quarter");
    case FinancialReportDatePreset::thisYear:
        return QStringLiteral(" due this year");
    case FinancialReportDatePreset::allTime:
        return {};
    case FinancialReportDatePreset::custom:
        return QStringLiteral(" due in the range");
    }
    return {};
}

QWidget *stripOf(QList<QWidget *> cards) {
    return new CardStrip(std::move(cards), metricStripGeometry);
}

// Wraps a one-line row so that it scrolls sideways instead of wrapping. The row must already hold
// its widgets, since its height is read here once and then fixed.
QWidget *dragScrollRow(QWidget *row) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rangeChipScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setWidget(row);
    // Vertical scrolling is off, so the area must be at least as tall as the row; a row with a
    // height hint of 32 gets an area of 36.
    scroll->setFixedHeight(row->sizeHint().height() + 4);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    new core::DragScroll(scroll);
    return scroll;
}

} // namespace

// Text of a kind's entry in the export menu. The return after the switch covers a value outside
// the enum, and the switch has no default.
QString FinancialReportsCenterPage::exportMenuText(Kind kind) {
    switch (kind) {
    case Kind::overview:
        return QStringLiteral("Export overview CSV");
    case Kind::collectionSummary:
        return QStringLiteral("Export collection summary CSV");
    case Kind::duesCompliance:
        return QStringLiteral("Export dues compliance CSV");
    case Kind::outstanding:
        return QStringLiteral("Export outstanding invoices CSV");
    case Kind::reliability:
        return QStringLiteral("Export reliability CSV");
    case Kind::campaigns:
        return QStringLiteral("Export campaign CSV");
    case Kind::ledger:
        return QStringLiteral("Export ledger CSV");
    }
    return {};
}

// Text of the export button on a kind's section card. It is worded apart from the menu text: the
// ledger is "Export ledger" here and "Export ledger CSV" in the menu.
QString FinancialReportsCenterPage::sectionActionText(Kind kind) {
    switch (kind) {
    case Kind::overview:
        return QStringLiteral("Export overview");
    case Kind::collectionSummary:
        return QStringLiteral("Export collection summary");
    case Kind::duesCompliance:
        return QStringLiteral("Export dues compliance");
    case Kind::outstanding:
        return QStringLiteral("Export outstanding invoices");
    case Kind::reliability:
        return QStringLiteral("Export reliability");
    case Kind::campaigns:
        return QStringLiteral("Export campaigns");
    case Kind::ledger:
        return QStringLiteral("Export ledger");
    }
    return {};
}

// Gives the page a controller of its own. The other constructor takes one that the caller may go
// on sharing.
FinancialReportsCenterPage::FinancialReportsCenterPage(QWidget *parent)
    : FinancialReportsCenterPage(std::make_shared<FinancialReportsController>(), parent) {}

// The order matters here: both buttons and the shell exist before render uses them, and the
// changed signal is connected before bootstrap starts, so changes announced while it runs reach
// the page.
FinancialReportsCenterPage::FinancialReportsCenterPage(
    std::shared_ptr<FinancialReportsController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::move(controller)) {
    setObjectName(QStringLiteral("FinancialReportsCenterPage"));
    m_exportButton = new QToolButton;
    m_exportButton->setObjectName(QStringLiteral("reportsExportButton"));
    m_exportButton->setCursor(Qt::PointingHandCursor);
    m_exportButton->setAutoRaise(true);
    m_exportMenu = new QMenu(this);
    m_exportMenu->setObjectName(QStringLiteral("reportsExportMenu"));
    QPointer<FinancialReportsCenterPage> self(this);
    // Each action carries its kind twice: as data on the action, and captured by value in the
    // handler, which is the one used to start the export.
    for (const Kind kind : kKinds) {
        QAction *action = m_exportMenu->addAction(exportMenuText(kind));
        action->setData(int(kind));
        connect(action, &QAction::triggered, this, [self, kind] {
            if (self) {
                // A QCoro task starts running when it is called and carries on when its handle is
                // dropped, so the export outlives this handler. The same holds for the other
                // unused run variables in this file.
                auto run = self->_export(kind);
                Q_UNUSED(run);
            }
        });
    }
    // The button stays enabled when export is not possible; the check at click time decides. The
    // menu opens with its top left corner at the button's bottom left.
    connect(m_exportButton, &QToolButton::clicked, this, [this] {
        if (canOpenExportMenu())
            m_exportMenu->popup(m_exportButton->mapToGlobal(QPoint(0, m_exportButton->height())));
    });
    m_refreshButton = new QToolButton;
    m_refreshButton->setObjectName(QStringLiteral("reportsRefreshButton"));
    m_refreshButton->setToolTip(QStringLiteral("Refresh reports"));
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setIcon(core::MaterialIcons::icon(
        QStringLiteral("refresh"), core::AppTheme::current().palette().onSurface));
    connect(m_refreshButton, &QToolButton::clicked, this, [self] {
        auto run = refreshPage(self);
        Q_UNUSED(run);
    });

    m_shell = new BillingShell(QStringLiteral("Financial reports"), QString(),
                               {m_exportButton, m_refreshButton});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    connect(m_controller.get(), &FinancialReportsController::changed, this,
            &FinancialReportsCenterPage::render);
    // A provisional class from the widget's own width, needed so that render has a value.
    // showEvent replaces it with one taken from the window before a report is built.
    m_widthClass = reportsWidthClass(width());
    render();
    auto boot = m_controller->bootstrap();
    // A saved copy on hand while its reload runs is built after the event loop turns once: the
    // reload's requests leave at that turn, and are under way while the copy is built.
    m_buildAfterTurn = m_controller->bundle().has_value() && !boot.isReady();
}

// The controller is shared with running coroutines and can emit changed after this point. The
// QObject base would cut the connection only once this class's members are gone, so it is cut here
// first.
FinancialReportsCenterPage::~FinancialReportsCenterPage() {
    disconnect(m_controller.get(), nullptr, this, nullptr);
}

// Needs a loaded bundle that permits export and no export in progress. It is asked at each click,
// so it follows the controller's current state, not the state at the last render.
bool FinancialReportsCenterPage::canOpenExportMenu() const {
    const auto &bundle = m_controller->bundle();
    return bundle && bundle->canExport && !m_controller->isExporting();
}

// Exports one kind and then tells the user where the file went. Called from the menu and from the
// section cards.
QCoro::Task<> FinancialReportsCenterPage::_export(Kind kind) {
    QPointer<FinancialReportsCenterPage> self(this);
    // Held in the coroutine frame so that the controller survives the await even if the page does
    // not.
    const std::shared_ptr<FinancialReportsController> controller = m_controller;
    QCoro::Task<std::optional<QString>> running = controller->exportReport(kind);
    const std::optional<QString> path = co_await running;
    // Anything may have happened during the await: self is null if the page was destroyed, path is
    // empty if the export gave no file, and a hidden page should not put its message over another
    // one. The null check has to come first, as isVisible is called through self.
    if (!self || !path || !self->isVisible())
        co_return;
    if (core::AppNavigator *navigator = core::AppNavigator::of(self))
        navigator->showSnackBarMessage(QStringLiteral("Report exported to ") + *path);
}

void FinancialReportsCenterPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The class comes from the window, not from this widget, so panels beside the page do not
    // change its layout. Resizing within one class does nothing; only crossing a boundary renders
    // again.
    const ReportsWidthClass next = reportsWidthClass(window()->width());
    if (next != m_widthClass) {
        m_widthClass = next;
        render();
    }
}

// This is where a report first gets built: render holds reports back until the page is visible,
// which it already is when this event arrives. It also picks up whatever changed in the controller
// while the page was hidden.
void FinancialReportsCenterPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_widthClass = reportsWidthClass(window()->width());
    render();
}

// Brings both buttons in line with the controller and the width class. render calls it before any
// of its early returns, so the start or end of a load or export shows on the buttons even when the
// body is left as it is.
void FinancialReportsCenterPage::syncActions() {
    const FinancialReportsController &c = *m_controller;
    const bool compact = m_widthClass == ReportsWidthClass::compact;
    const bool allowed = c.bundle() && c.bundle()->canExport;
    const auto &palette = core::AppTheme::current().palette();
    // Export that is not permitted is shown by a muted icon, not by disabling the button. The
    // colour follows the permission alone; a running export is told by the text instead.
    const QColor iconColor = allowed ? palette.onSurface : palette.mutedText();
    m_exportButton->setIcon(core::MaterialIcons::icon(QStringLiteral("download"), iconColor));
    m_exportButton->setProperty("exportAllowed", allowed);
    if (compact) {
        m_exportButton->setText(QString());
        m_exportButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        m_exportButton->setText(c.isExporting() ? QStringLiteral("Exporting...")
                                                : QStringLiteral("Export"));
        m_exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // In the compact class the report sits in a PullToRefresh, which takes over from this button.
    m_refreshButton->setVisible(!compact);
    m_refreshButton->setEnabled(!c.isLoading());
}

// Safe to call as often as needed: it collects what the body should show into next and stops early
// if nothing differs from m_shown. Otherwise it replaces the whole body; nothing is patched in
// place apart from the sections added later to a first report.
void FinancialReportsCenterPage::render() {
    syncActions();
    const FinancialReportsController &c = *m_controller;
    Shown next;
    next.widthClass = m_widthClass;
    // Fields are filled only for the states they matter to. Revision, member and preset count for
    // a report, the message for an error, so an unrelated change does not cause a rebuild.
    if (c.bundle()) {
        next.state = reportState;
        next.revision = c.bundleRevision();
        next.member = c.selectedMemberId();
        next.preset = c.filters().effectiveRange().preset;
    } else if (c.isLoading()) {
        next.state = loadingState;
    } else if (!c.error().isEmpty()) {
        next.state = errorState;
        next.error = c.error();
    } else {
        next.state = emptyState;
    }

    // A failure while a report is held leaves the report and says so once.
    if (c.bundle() && !c.error().isEmpty() && c.error() != m_reportedError)
        membership_ui::showColoredSnackBar(this, c.error(), membership_ui::kRed,
                                           std::chrono::milliseconds(4000),
                                           QStringLiteral("reportsErrorSnack"));
    // Stored even when empty: a failure that clears and then returns with the same text is
    // announced again, while repeated renders during one failure stay quiet.
    m_reportedError = c.error();

    // A report is built for the width it is shown at: a page not yet on screen has no width of
    // its own, and building it twice (at the default width, then at the real one) doubles the
    // cost of opening it. The first show renders it.
    if (next.state == reportState && !isVisible())
        return;
    // m_shown is still untouched when the hidden page returns above or the postponed build returns
    // below, so the later render finds a difference and does the work.
    if (next == m_shown)
        return;
    // The flag is tested only for a report and cleared by the test, so the build is put off once
    // at most. The queued render finds it false and goes on to build.
    if (next.state == reportState && std::exchange(m_buildAfterTurn, false)) {
        QMetaObject::invokeMethod(
            this, [this] { render(); }, Qt::QueuedConnection);
        return;
    }
    // Both this and the scroll position must be read before m_shown is overwritten and the body
    // replaced. Going from loading to a report is not the same report, so it starts at the top;
    // choosing another range with a report on screen keeps the position.
    const bool sameReport = m_shown.state == reportState && next.state == reportState;
    const int scrollValue = (sameReport && m_scroll) ? m_scroll->verticalScrollBar()->value() : 0;
    m_shown = next;
    // Both point into the body that is about to be replaced. They stay null for the states without
    // a report.
    m_pull = nullptr;
    m_scroll = nullptr;
    switch (next.state) {
    case loadingState:
        m_shell->setBody(new BillingLoadingState);
        return;
    case errorState: {
        auto *retry = new QPushButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("reportsRetryButton"));
        retry->setProperty("filled", true);
        retry->setIcon(core::MaterialIcons::icon(QStringLiteral("refresh"), Qt::white));
        // The handler shares ownership of the controller and does not reach through the page for
        // it.
        const std::shared_ptr<FinancialReportsController> controller = m_controller;
        connect(retry, &QPushButton::clicked, this, [controller] {
            auto run = controller->load(false);
            Q_UNUSED(run);
        });
        m_shell->setBody(
            new BillingErrorState(QStringLiteral("Reports unavailable"), c.error(), retry));
        return;
    }
    case emptyState: {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("reportsEmptyBody"));
        m_shell->setBody(empty);
        return;
    }
    default:
        break;
    }
    // The scroll area takes its place first and the report last: a box put in place polishes
    // everything inside it again, and the report is most of the page.
    QScrollArea *area = nullptr;
    PullToRefresh *pull = nullptr;
    if (m_widthClass == ReportsWidthClass::compact) {
        QPointer<FinancialReportsCenterPage> self(this);
        pull = new PullToRefresh([self] { return refreshPage(self); });
        pull->setObjectName(QStringLiteral("reportsPullToRefresh"));
        area = pull->scrollArea();
        m_pull = pull;
        m_shell->setBody(pull);
    } else {
        area = new QScrollArea;
        area->setObjectName(QStringLiteral("reportsScroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_shell->setBody(area);
    }
    m_scroll = area;
    // A report shown for the first time paints its first screen before the sections below it
    // are made (most of the page's widgets), in the next turn of the event loop; a report built
    // again in place is built whole, so that its scroll position can be kept.
    const bool firstScreenFirst = !sameReport;
    // The content has no parent until the pull widget or the scroll area takes it just below.
    QWidget *content = buildReport(*c.bundle(), firstScreenFirst);
    if (pull)
        pull->setContent(content);
    else
        area->setWidget(content);
    // The added sections belong to this content and this state only, so both are remembered and
    // compared when the queued call runs.
    if (firstScreenFirst) {
        const QPointer<QWidget> built = content;
        const Shown shown = m_shown;
        QMetaObject::invokeMethod(
            this,
            [this, built, shown] {
                // If a new revision, member, preset or width class was rendered in between,
                // m_shown differs and that render has built its own content; adding here would put
                // sections of new data under old ones. The bundle is read afresh because it is not
                // kept alive by this lambda.
                if (built && m_shown == shown && m_controller->bundle())
                    addSectionsBelow(built, *m_controller->bundle());
            },
            Qt::QueuedConnection);
    }
    // A scroll bar limits its value to its current range, and the new content has not been laid
    // out yet. Setting 900 now could be cut down to 0, so it waits one turn. A position of 0 needs
    // no restoring.
    if (scrollValue > 0) {
        QPointer<QScrollArea> scroll = m_scroll;
        QTimer::singleShot(0, this, [scroll, scrollValue] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(scrollValue);
        });
    }
}

// Makes the chips that choose the reporting period. A click only asks the controller for a new
// range; the checked chip is settled when the report is rebuilt with the new preset.
QWidget *FinancialReportsCenterPage::buildRangeSelector() {
    using P = FinancialReportDatePreset;
    // Read once for the whole row, so that the ranges agree with each other even if midnight
    // passes while they are made.
    const QDateTime now = platform::clock().now();
    const P selected = m_controller->filters().effectiveRange().preset;
    const std::pair<P, FinancialReportDateRange> chips[] = {
        {P::thisMonth, FinancialReportDateRange::forPreset(P::thisMonth, now)},
        {P::last30Days, FinancialReportDateRange::forPreset(P::last30Days, now)},
        {P::thisQuarter, FinancialReportDateRange::forPreset(P::thisQuarter, now)},
        {P::thisYear, FinancialReportDateRange::forPreset(P::thisYear, now)},
        {P::allTime, FinancialReportDateRange::allTime()},
    };
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("rangeSelector"));
    const bool compact = m_widthClass == ReportsWidthClass::compact;
    QLayout *layout = nullptr;
    // In the compact class the chips stay on one line that can be dragged sideways; otherwise they
    // wrap onto further lines as the width demands.
    if (compact) {
        auto *line = new QHBoxLayout(row);
        line->setSpacing(8);
        layout = line;
    } else {
        layout = new FlowLayout(8, row);
    }
    layout->setContentsMargins(0, 0, 0, 0);
    const std::shared_ptr<FinancialReportsController> controller = m_controller;
    for (const auto &[preset, range] : chips) {
        auto *chip = new QPushButton(financialReportDatePresetLabel(preset));
        chip->setObjectName(QStringLiteral("rangeChip"));
        chip->setCheckable(true);
        // The custom preset has no chip here, so with a custom range in effect no chip is checked.
        chip->setChecked(preset == selected);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("preset", int(preset));
        chip->setProperty("variant", QStringLiteral("chip"));
        // The chips array ends with this function, so the handler takes its own copy of the range.
        const FinancialReportDateRange chosen = range;
        connect(chip, &QPushButton::clicked, chip, [controller, chosen] {
            auto run = controller->updateRange(chosen);
            Q_UNUSED(run);
        });
        layout->addWidget(chip);
    }
    if (compact) {
        // The stretch takes up spare width so the chips keep their size at the left. It has to be
        // in before the row is wrapped, as the wrapper measures the row.
        static_cast<QHBoxLayout *>(layout)->addStretch();
        return dragScrollRow(row);
    }
    return row;
}

// Stacks the member picker, the card of the chosen member and the reliability ranking. Without
// insights the picker is left out, but the card and the ranking are still added.
QWidget *FinancialReportsCenterPage::buildMemberSection(const ReportViewContext &view,
                                                        const FinancialReportsBundle &b) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (!b.memberInsights.isEmpty()) {
        auto *caption = new QLabel(QStringLiteral("Inspect member insight"));
        caption->setStyleSheet(QStringLiteral("font-size:12px;"));
        auto *dropdown = new QComboBox;
        dropdown->setObjectName(QStringLiteral("memberInsightDropdown"));
        const auto selected = m_controller->selectedMemberInsight();
        for (const MemberFinancialInsight &insight : b.memberInsights)
            dropdown->addItem(insight.memberName, insight.memberId);
        // Matches by member id, not by name or position, so two members with the same name stay
        // apart. An id that is not in the list gives index -1, which leaves the box with nothing
        // chosen.
        if (selected)
            dropdown->setCurrentIndex(dropdown->findData(selected->memberId));
        const std::shared_ptr<FinancialReportsController> controller = m_controller;
        // activated fires for the user's choice only, so setting the index from code does not
        // select a member again. The new id then counts as a difference in render, which rebuilds
        // the report.
        connect(dropdown, &QComboBox::activated, dropdown, [controller, dropdown](int index) {
            controller->selectMember(dropdown->itemData(index).toString());
        });
        layout->addWidget(caption);
        layout->addWidget(dropdown);
    }
    layout->addWidget(memberInsightCard(view, m_controller->selectedMemberInsight()));
    layout->addWidget(reliabilityList(view, b.reliabilityScores.mid(0, kReliabilityRows)));
    return box;
}

// Gathers what the card builders need besides their data. It is made again for the sections added
// later, which matches the first part because those are added only if the width class and revision
// are unchanged.
ReportViewContext FinancialReportsCenterPage::viewOf(const FinancialReportsBundle &b) const {
    ReportViewContext view;
    view.currency = b.context.currency;
    view.widthClass = m_widthClass;
    view.trends = ReportTrends::of(b);
    return view;
}

// Gives a section card its export handler, or an empty function when the bundle does not permit
// export. The handler watches the page through a QPointer and does nothing once the page is gone.
std::function<void()> FinancialReportsCenterPage::exportAction(const FinancialReportsBundle &b,
                                                               Kind kind) {
    if (!b.canExport)
        return {};
    QPointer<FinancialReportsCenterPage> self(this);
    return [self, kind] {
        if (self) {
            auto run = self->_export(kind);
            Q_UNUSED(run);
        }
    };
}

// Builds the hero and the overview, and with firstScreenOnly false the other sections too. With it
// true the caller must call addSectionsBelow on the returned widget later.
QWidget *FinancialReportsCenterPage::buildReport(const FinancialReportsBundle &b,
                                                 bool firstScreenOnly) {
    const ReportViewContext view = viewOf(b);
    const bool compact = view.compact();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("reportsContent"));
    auto *column = new QVBoxLayout(content);
    const int side = compact ? 12 : 24;
    column->setContentsMargins(side, 8, side, 24);
    column->setSpacing(compact ? 18 : 22);

    const FinancialOverviewReport &o = b.overview;
    const OutstandingInvoicesReport &out = b.outstandingReport;
    // Taken from the bundle's own filters, so the captions name the period the figures were made
    // for. Without a range the captions have no ending.
    const QString due = b.filters.range ? dueInRange(*b.filters.range) : QString();
    // Hero.
    auto *heading = new QLabel(QStringLiteral("Association Reporting Hub"));
    heading->setObjectName(QStringLiteral("reportsHeroHeading"));
    heading->setStyleSheet(QStringLiteral("font-size:22px;font-weight:800;"));
    // Rates are fractions and are rounded to whole percent: a collectionRate of 0.876 becomes 87.6
    // and is shown as 88%. The health score is already on the scale it is shown on and is only
    // rounded.
    auto *hero = new PremiumSurface(
        stackOf(
            {heading, buildRangeSelector(),
             stripOf(
                 {metricOf(view, QStringLiteral("Collected"), view.money(o.grossCollected),
                           QString::number(std::lround(o.collectionRate * 100)) +
                               QStringLiteral("% collection rate")),
                  metricOf(view, QStringLiteral("Outstanding"), view.money(o.outstandingAmount),
                           core::countOf(out.invoiceCount,
                                         QStringLiteral("unpaid, overdue or rejected invoice"),
                                         QStringLiteral("unpaid, overdue or rejected invoices")) +
                               due),
                  // The dashboards' overdue rule: owed and past the grace period.
                  metricOf(view, QStringLiteral("Overdue"), view.money(o.overdueAmount),
                           core::countOf(out.overdueCount, QStringLiteral("overdue invoice"),
                                         QStringLiteral("overdue invoices")) +
                               due,
                           QStringLiteral("Overdue")),
                  metricOf(view, QStringLiteral("Finance health"),
                           QString::number(std::lround(o.health.score)) + QStringLiteral("/100"),
                           o.health.label)})}),
        24, 28);
    column->addWidget(hero);

    // Overview.
    QList<QWidget *> signalCards;
    for (const FinancialHealthSignal &signal : o.health.signalList)
        signalCards << metricOf(view, signal.label, signal.value, signal.description);
    column->addWidget(sectionCard(
        view, QStringLiteral("overviewSection"), QStringLiteral("Overview"), o.health.description,
        stackOf({stripOf(signalCards), new TrendChart(b.monthlyTrend, view.currency)}),
        sectionActionText(Kind::overview), exportAction(b, Kind::overview), true));

    // Keeps the cards at the top when they do not fill the page. It must stay the last item of the
    // column, because addSectionsBelow inserts just before the last item.
    column->addStretch();
    // addSectionsBelow ends by removing shadows over the whole content, so that step is called
    // directly only when the sections are left for later.
    if (!firstScreenOnly)
        addSectionsBelow(content, b);
    else
        withoutShadowsWhenAnimated(content, view);
    return content;
}

// Setting a null effect makes Qt delete the one installed. The search goes through all levels
// below content, so it must run after the cards are in place, and running it again when sections
// are added does no harm.
void FinancialReportsCenterPage::withoutShadowsWhenAnimated(QWidget *content,
                                                            const ReportViewContext &view) {
    // The kit's drop shadow renders its whole card again for every frame of a moving badge
    // inside it (several times the CPU of the badges themselves), so moving cards go without it.
    if (view.animated())
        for (PremiumSurface *surface : content->findChildren<PremiumSurface *>())
            surface->setGraphicsEffect(nullptr);
}

// Appends the sections after the overview, either during buildReport or one turn later on a report
// already on screen. The content must come from buildReport, with a vertical layout that ends in a
// stretch.
void FinancialReportsCenterPage::addSectionsBelow(QWidget *content,
                                                  const FinancialReportsBundle &b) {
    auto *column = qobject_cast<QVBoxLayout *>(content->layout());
    if (!column)
        return;
    const ReportViewContext view = viewOf(b);
    const bool compact = view.compact();
    // Each section goes in above the closing stretch, shown at once on a report already on
    // screen (a layout would show it a turn later).
    const auto add = [column](QWidget *section) {
        // With hero, overview and stretch the count is 3, so the first section goes in at index 2
        // and the stretch moves to 3. The next one goes in at 3, which keeps the sections in call
        // order.
        column->insertWidget(column->count() - 1, section);
        section->show();
    };
    const OutstandingInvoicesReport &out = b.outstandingReport;

    // Collection summary.
    const CollectionSummaryReport &s = b.summary;
    add(sectionCard(
        view, QStringLiteral("collectionSection"), QStringLiteral("Collection summary"),
        QStringLiteral("Gross, net, fees, and where collections are coming from in the selected "
                       "period."),
        stackOf(
            {stripOf(
                 {metricOf(view, QStringLiteral("Gross collected"), view.money(s.grossCollected),
                           core::countOf(s.approvedPayments, QStringLiteral("approved payment"),
                                         QStringLiteral("approved payments"))),
                  metricOf(view, QStringLiteral("Net to association"), view.money(s.netCollected),
                           QStringLiteral("After platform and gateway deductions")),
                  metricOf(view, QStringLiteral("Pending"), view.money(s.pendingAmount),
                           core::countOf(s.pendingPayments, QStringLiteral("pending approval"),
                                         QStringLiteral("pending approvals"))),
                  metricOf(view, QStringLiteral("Fees"), view.money(s.platformFees + s.gatewayFees),
                           QStringLiteral("Platform + gateway costs"))}),
             breakdownList(view, QStringLiteral("Collection sources"), s.categories)}),
        sectionActionText(Kind::collectionSummary), exportAction(b, Kind::collectionSummary)));

    // Dues compliance.
    const QList<DuesComplianceMemberReport> &members = b.compliance.members;
    QWidget *compliance = nullptr;
    // The compact class gets cards in place of a table, and each class has its own row limit. mid
    // returns the whole list when it is shorter than the limit, so no length check is needed.
    switch (m_widthClass) {
    case ReportsWidthClass::compact:
        compliance = complianceCards(view, members.mid(0, kComplianceRowsCompact));
        break;
    case ReportsWidthClass::medium:
        compliance = complianceTable(view, members.mid(0, kComplianceRowsMedium));
        break;
    case ReportsWidthClass::wide:
        compliance = complianceTable(view, members.mid(0, kComplianceRowsWide));
        break;
    }
    add(sectionCard(
        view, QStringLiteral("complianceSection"), QStringLiteral("Dues compliance"),
        QStringLiteral("Member-by-member compliance, unpaid balances, payment delay, and "
                       "reliability scoring."),
        compliance, sectionActionText(Kind::duesCompliance),
        exportAction(b, Kind::duesCompliance)));

    // Outstanding and overdue.
    QList<QWidget *> agingCards;
    // These cards pass a trend key made from the "aging" group and the bucket label, where most
    // other cards are looked up by their label alone.
    for (const AgingBucket &bucket : out.agingBuckets)
        agingCards << metricOf(
            view, bucket.label, view.money(bucket.amount),
            core::countOf(bucket.count, QStringLiteral("invoice"), QStringLiteral("invoices")),
            financialReportTrendKey(QStringLiteral("aging"), {}, bucket.label));
    // The rows are a preview cut at kOutstandingRows, while the bucket cards use the amounts and
    // counts of the report itself and do not depend on that cut.
    add(sectionCard(
        view, QStringLiteral("outstandingSection"), QStringLiteral("Outstanding & overdue"),
        QStringLiteral("Aging, exposure, and the members driving the current receivables "
                       "balance."),
        stackOf({stripOf(agingCards), outstandingRows(view, out.rows.mid(0, kOutstandingRows))}),
        sectionActionText(Kind::outstanding), exportAction(b, Kind::outstanding)));

    // Member insights.
    add(sectionCard(
        view, QStringLiteral("insightSection"), QStringLiteral("Member financial insights"),
        QStringLiteral("Reliability ranking plus a focused member insight card for operational "
                       "follow-up."),
        buildMemberSection(view, b), sectionActionText(Kind::reliability),
        exportAction(b, Kind::reliability)));

    // Campaigns.
    add(sectionCard(
        view, QStringLiteral("campaignSection"), QStringLiteral("Contribution campaigns"),
        QStringLiteral("Campaign target progress, contributor depth, and remaining collection "
                       "opportunity."),
        campaignCards(
            view, b.campaignReports.mid(0, compact ? kCampaignCardsCompact : kCampaignCardsWide)),
        sectionActionText(Kind::campaigns), exportAction(b, Kind::campaigns)));

    // Payment methods and fees.
    const GrossNetFeeBreakdownReport &f = b.feeBreakdown;
    // No export kind exists for this section, so it passes an empty text and an empty handler.
    add(sectionCard(
        view, QStringLiteral("methodsSection"), QStringLiteral("Payment methods & fees"),
        QStringLiteral("Channel mix and fee drag so you can assess adoption and cost efficiency."),
        stackOf(
            {stripOf({metricOf(view, QStringLiteral("Gross"), view.money(f.grossAmount),
                               QStringLiteral("Before deductions")),
                      metricOf(view, QStringLiteral("Net"), view.money(f.netAmount),
                               QStringLiteral("Net to association")),
                      metricOf(view, QStringLiteral("Platform fees"), view.money(f.platformFees),
                               QStringLiteral("Charged by Kelmar")),
                      metricOf(view, QStringLiteral("Gateway fees"), view.money(f.gatewayFees),
                               QStringLiteral("Processor charges"))}),
             breakdownList(view, QStringLiteral("Payment channel mix"), b.methodBreakdown.items)}),
        QString(), {}));

    // Ledger.
    const FinanceLedgerReport &l = b.ledgerReport;
    // The three totals come from the report, not from adding up the rows below, which show only
    // the first kLedgerRows entries.
    add(sectionCard(
        view, QStringLiteral("ledgerSection"), QStringLiteral("Ledger report"),
        QStringLiteral("Latest finance ledger movement, with inflow, outflow, and net flow "
                       "preview."),
        stackOf({stripOf({metricOf(view, QStringLiteral("Inflow"), view.money(l.totalInflow),
                                   QStringLiteral("Credits recorded in period")),
                          metricOf(view, QStringLiteral("Outflow"), view.money(l.totalOutflow),
                                   QStringLiteral("Debits recorded in period")),
                          metricOf(view, QStringLiteral("Net flow"), view.money(l.netMovement),
                                   QStringLiteral("Net movement"))}),
                 ledgerRows(view, l.entries.mid(0, kLedgerRows))}),
        sectionActionText(Kind::ledger), exportAction(b, Kind::ledger)));
    // Runs last so that it reaches the cards just added as well as those of the first screen.
    withoutShadowsWhenAnimated(content, view);
}

} // namespace kelmar::financial_reports
