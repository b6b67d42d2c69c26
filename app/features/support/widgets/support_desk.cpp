/*
 * Lays out the shared help-desk widgets and runs the coroutines behind the upload and ticket
 * buttons. deskFrame places the loading bar above the pull area, and syncLoadState then picks for
 * each provider state which part shows and tells the page whether it has a list to fill in.
 * Uploads and ticket actions await the service and then call the page's refresh, so they write no
 * result into the widgets themselves. A page can close during an await, so the coroutines hold it
 * in a QPointer and test it before using it again.
 */
#include "features/support/widgets/support_desk.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/support/providers/support_providers.h"
#include "features/support/services/support_service.h"
#include "features/support/widgets/support_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::support::ui {

using core::AppTheme;
using core::MaterialIcons;

namespace {

// QCoro starts a task at the call, so this one has finished by the time the caller receives it. It
// reports that refresh returned, not that new data has arrived.
QCoro::Task<> refreshIfAlive(QPointer<QWidget> page, std::function<void()> refresh) {
    if (page)
        refresh();
    co_return;
}

} // namespace

DeskFrame deskFrame(QWidget *page, QVBoxLayout *column, std::function<void()> refresh) {
    DeskFrame frame;
    auto *loading = new QProgressBar(page);
    // An empty range makes the bar run as a busy indicator without a percentage.
    loading->setRange(0, 0);
    loading->setObjectName(QStringLiteral("supportLoading"));
    loading->setMaximumWidth(200);
    frame.loading = loading;
    column->addWidget(loading, 0, Qt::AlignCenter);

    QPointer<QWidget> self(page);
    // The lambda is not a coroutine itself. It copies its captures into the parameters of
    // refreshIfAlive, so the coroutine does not depend on the lambda's lifetime.
    frame.pull = new PullToRefresh([self, refresh] { return refreshIfAlive(self, refresh); }, page);
    column->addWidget(frame.pull, 1);
    // Created without a parent, so it belongs to the caller until it is placed in a widget that
    // takes it over.
    frame.body = new QWidget;
    frame.content = new QVBoxLayout(frame.body);
    frame.content->setSpacing(16);
    return frame;
}

core::RatioGrid *metricsGrid(QWidget *body, QVBoxLayout *content) {
    // A starting shape only: fillMetrics sets the columns and the ratio again each time it fills
    // the grid.
    auto *metrics = new core::RatioGrid(5, 10, 1.8, body);
    metrics->setObjectName(QStringLiteral("supportMetrics"));
    content->addWidget(metrics);
    return metrics;
}

// The new widget is a child of body but in no layout yet. The caller reaches it through
// parentWidget() of the returned row.
QBoxLayout *splitRow(QWidget *body) {
    auto *split = new QWidget(body);
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight, split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    return row;
}

bool syncLoadState(QWidget *page, QWidget *loading, PullToRefresh *pull, QWidget *&error,
                   bool loadingNow, bool hasValue, bool hasError, const QString &errorText,
                   std::function<void()> retry) {
    // A reload with a list already present gives loadingNow and hasValue both true, so this is
    // false and the old list stays visible instead of giving way to the bar.
    const bool firstLoad = loadingNow && !hasValue && !hasError;
    loading->setVisible(firstLoad);
    // The error panel is rebuilt on each call, so its text is never stale. This can run from a
    // click on the panel's own Retry button, hence deleteLater rather than delete; the pointer is
    // cleared so that the next call does not touch the old panel.
    if (error) {
        error->hide();
        error->deleteLater();
        error = nullptr;
    }
    // An error counts only once loading has ended, and then it wins even over a value that is
    // still held: the result is false. During a retry after an error, the pull area shows again
    // and the result is hasValue.
    if (hasError && !loadingNow) {
        pull->hide();
        error = errorBlock(QStringLiteral("Unable to load support tickets.\n") + errorText,
                           std::move(retry), page);
        // The page must already have a layout here.
        page->layout()->addWidget(error);
        return false;
    }
    pull->setVisible(!firstLoad);
    return hasValue;
}

void fillMetrics(core::RatioGrid *grid, const QList<Metric> &metrics, int columns, qreal ratio) {
    QList<QWidget *> tiles;
    for (const Metric &m : metrics)
        tiles << metricTile(m.label, m.value, m.icon, m.color, grid);
    grid->setShape(columns, ratio);
    grid->setCells(tiles);
}

SelectableTicketRow::SelectableTicketRow(const QString &objectName,
                                         const SupportTicketSummary &ticket, bool selected,
                                         float highlightAlpha, std::function<void()> onTap,
                                         QWidget *parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(objectName);
    setProperty("ticketId", ticket.id);
    setProperty("selected", selected);
    setCursor(Qt::PointingHandCursor);
    QColor highlight = AppTheme::current().palette().primary;
    highlight.setAlphaF(highlightAlpha);
    // The id selector keeps the background off the labels inside the row, as QLabel is a QFrame
    // too. HexArgb is needed because the plain colour name drops the alpha.
    setStyleSheet(QStringLiteral("QFrame#%1{border-radius:12px;background:%2;}")
                      .arg(objectName, selected ? highlight.name(QColor::HexArgb)
                                                : QStringLiteral("transparent")));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(10, 8, 10, 8);
}

// Acts on release inside the row, so dragging off before letting go cancels the tap. Other mouse
// buttons do nothing.
void SelectableTicketRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        m_onTap();
}

void watchDetails(core::Subscription &subscription, const std::optional<QString> &ticketId,
                  QObject *owner, std::function<void()> onChange) {
    // Cancelled before the id is tested, so clearing the selection also ends the watch, and
    // changes to the former ticket no longer reach onChange.
    subscription.cancel();
    if (!ticketId)
        return;
    subscription = core::ProviderScope::root().watch(supportTicketDetailsProvider(*ticketId), owner,
                                                     std::move(onChange));
}

QWidget *detailsLoading(QWidget *parent) {
    auto *loading = new QProgressBar(parent);
    loading->setObjectName(QStringLiteral("supportDetailsLoading"));
    loading->setRange(0, 0);
    return loading;
}

QWidget *scrollColumn(QWidget *parent, QVBoxLayout *&items) {
    auto *scroll = new QScrollArea(parent);
    // Lets the column follow the viewport's width; otherwise it would keep its own size. The
    // layout is created before setWidget, as Qt requires for the contents to show.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    items = new QVBoxLayout(list);
    scroll->setWidget(list);
    return scroll;
}

QWidget *eventRow(const SupportEvent &event, QWidget *parent) {
    auto *row = plainLabel(event.title + QLatin1Char('\n') + event.description, parent);
    row->setObjectName(QStringLiteral("supportEventRow"));
    row->setWordWrap(true);
    return row;
}

QToolButton *attachButton(QWidget *parent, std::function<void()> onClick) {
    auto *attach = new QToolButton(parent);
    attach->setObjectName(QStringLiteral("supportAttachButton"));
    attach->setIcon(MaterialIcons::icon(QStringLiteral("attach_file"),
                                        AppTheme::current().palette().onSurface));
    // With parent as the context object, the connection ends when parent is destroyed, so onClick
    // may refer to it.
    QObject::connect(attach, &QToolButton::clicked, parent, std::move(onClick));
    return attach;
}

QPlainTextEdit *composerField(const QString &objectName, int minLines, int maxLines,
                              QWidget *parent) {
    auto *field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    // Measured once, in the font the field has now. With a line spacing of 16, fields of 2 to 5
    // lines get heights from 48 to 96; longer text scrolls.
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * minLines + 16);
    field->setMaximumHeight(line * maxLines + 16);
    return field;
}

void snack(QWidget *page, const QString &text) {
    if (auto *nav = core::AppNavigator::of(page))
        nav->showSnackBarMessage(text);
}

QCoro::Task<> uploadAttachment(QPointer<QWidget> page, QString ticketId,
                               std::function<void(bool)> setUploading,
                               std::function<void()> refresh) {
    const std::optional<PickedFile> file = co_await pickAttachment();
    // The page may have closed while the dialog was open. An empty result ends the flow without a
    // message.
    if (!page || !file)
        co_return;
    setUploading(true);
    const QString error = co_await attachPicked(*file, ticketId);
    if (!page)
        co_return;
    // attachPicked returns failures as text instead of throwing, so both outcomes go on to
    // setUploading(false). Only a closed page skips it, as the callback belongs to that page.
    if (error.isEmpty())
        refresh();
    else
        snack(page, QStringLiteral("Unable to upload attachment: ") + error);
    setUploading(false);
}

QCoro::Task<> runTicketAction(QPointer<QWidget> page, QCoro::Task<> action,
                              std::function<void()> refresh) {
    try {
        // The action has been running since the caller created it; awaiting it here only waits for
        // the end and rethrows its exception.
        co_await action;
        if (page)
            refresh();
    } catch (const std::exception &e) {
        // On a closed page the failure is dropped, since there is nowhere left to show it.
        if (page)
            snack(page, QStringLiteral("Unable to update ticket: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace kelmar::support::ui
