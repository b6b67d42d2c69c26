/*
 * Supplies building blocks for finance pages: the page frame and its start-up sequence, tabs built
 * on demand, change channels, small styled widgets, the invoice timing banner and the payment
 * proof preview. startFinancePage() reads the caller's context, opens the channels, runs the first
 * load and then starts the periodic timer it is given. LazyTabs decides when a tab is built and
 * swaps it in through replaceTabs(). Coroutines here check a QPointer after a wait before they
 * touch widgets, since those can be gone by then.
 */
#include "features/finance/pages/finance_widgets.h"
#include "core/widgets/centred_row.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/url_launcher.h"
#include "core/services/count_text.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/utils/finance_formatters.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/premium_surface.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcoronetworkreply.h>

#include <utility>

namespace kelmar::finance::finance_widgets {

FinancePageFrame buildFinancePageFrame(QWidget *page, MeetingsShell *shell, QTabWidget *tabs,
                                       std::function<void()> reloadSilently) {
    FinancePageFrame f;
    auto *body = new QWidget;
    f.stack = new QStackedLayout(body);
    // The order fixes the stack's indexes: 0 is the loading state, 1 the message panel, 2 the
    // tabs. The first widget added is also the one shown at the start.
    f.stack->addWidget(new BillingLoadingState);
    f.panel = new QWidget;
    f.stack->addWidget(f.panel);
    f.stack->addWidget(tabs);
    shell->setBody(body);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    f.debounce = new QTimer(page);
    f.debounce->setObjectName(QStringLiteral("financeReloadDebounce"));
    f.debounce->setSingleShot(true);
    // Copied here and moved into the second connection; the other way round, this timer would call
    // an empty function. Neither timer is started here, and as children of `page` both go with it.
    QObject::connect(f.debounce, &QTimer::timeout, page, reloadSilently);
    f.refresh = new QTimer(page);
    QObject::connect(f.refresh, &QTimer::timeout, page, std::move(reloadSilently));
    return f;
}

// `service` and `steps` are taken by value, so they live in the coroutine's frame across the
// waits. A failed automation run on its own is skipped; a failed context read, adopt() or
// subscribe() leads to the full load near the end.
QCoro::Task<> startFinancePage(QObject *page, FinanceService service, QTimer *refresh,
                               bool shownFromCache, FinancePageStart steps) {
    QPointer<QObject> self(page);
    bool subscribed = false;
    try {
        // A manager's automation runs before the channels open: its own changes are in the
        // load that follows, not a reason for a second one. The load then finds it just run.
        // On a managers' page, the session's first read of the caller takes the run along.
        const bool together = steps.managerExpected && !service.holdsCallerContext();
        FinanceAccessContext context;
        if (together)
            context = co_await service._contextWithAutomation();
        else
            context = co_await service.getAccessContext();
        if (!self)
            co_return;
        const bool adopted = steps.adopt(context);
        // The separate run comes after adopt(), so a kept copy can be on screen while the
        // automation works. In the combined case adopt() has to wait for both.
        if (!together) {
            try {
                co_await service._runFinanceAutomation(context);
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        steps.subscribe(context);
        // Set before the load, so a load that throws is not repeated below; the fallback is for
        // failures before this point.
        subscribed = true;
        auto loadTask = steps.load(shownFromCache || adopted);
        co_await loadTask;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!subscribed)
        co_await steps.load(false);
    if (!self)
        co_return;
    // Started last, so the periodic reload cannot fire in the middle of the first load.
    refresh->start(FinanceTimings::refresh);
}

// Plain text format makes a name with angle brackets appear as typed instead of being read as
// markup. A `pointSize` of 0 keeps the font's own size. The label wraps unless the caller turns
// that off.
QLabel *textLabel(const QString &text, const QString &name, int pointSize, bool bold) {
    auto *l = new QLabel(text);
    if (!name.isEmpty())
        l->setObjectName(name);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    if (pointSize > 0)
        f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QPushButton *actionButton(const QString &text, const QString &name) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

QWidget *surface(QWidget *content) {
    return new PremiumSurface(content, 16, 18);
}

namespace {

QScrollArea *scrollArea() {
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

} // namespace

// Each page scrolls in its tab; the selected tab stays selected. A null page keeps its tab. The
// scroll area takes its tab before its page: a box put in place polishes everything inside it
// again.
void replaceTabs(QTabWidget *tabs, const QList<QWidget *> &pages) {
    const int current = tabs->currentIndex();
    // Removing the current tab moves the selection, and LazyTabs would take the resulting
    // currentChanged as a reason to build. Signals stay blocked until the index read above is set
    // again.
    tabs->blockSignals(true);
    for (int i = 0; i < pages.size(); ++i) {
        if (!pages[i])
            continue;
        QWidget *old = tabs->widget(i);
        const QString title = tabs->tabText(i);
        tabs->removeTab(i);
        QScrollArea *area = scrollArea();
        tabs->insertTab(i, area, title);
        area->setWidget(pages[i]);
        // removeTab() does not delete the page. The deletion is deferred, so a handler still
        // running inside the old page can return first.
        old->deleteLater();
    }
    tabs->setCurrentIndex(current);
    tabs->blockSignals(false);
}

// Becomes a child of `tabs`, so it ends with the widget whose events it watches. The 250 ms timer
// steps in when no paint comes, as when the tabs are hidden.
LazyTabs::LazyTabs(QTabWidget *tabs, std::function<QWidget *(int, bool)> build,
                   std::function<void(int)> built, std::function<void(int, QWidget *)> finish)
    : QObject(tabs)
    , m_tabs(tabs)
    , m_build(std::move(build))
    , m_built(std::move(built))
    , m_finish(std::move(finish))
    , m_noFrame(new QTimer(this)) {
    m_noFrame->setSingleShot(true);
    m_noFrame->setInterval(250);
    connect(m_noFrame, &QTimer::timeout, this, [this] {
        m_awaitingFrame = false;
        buildWaiting();
    });
    // m_stale is empty before the first rebuild(), so selections up to then build nothing. A tab
    // selected while stale is built whole, because only the tab rebuild() starts with is completed
    // later.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < m_stale.size() && m_stale[index])
            buildTab(index, false);
    });
    m_tabs->installEventFilter(this);
}

// Marks the tabs stale and builds the selected one right away. With three tabs and tab 1 selected,
// m_stale goes from true, true, true to true, false, true, and the wait for a frame begins.
// Without a `finish` callback the selected page is asked for whole. With no tabs the index is -1,
// buildTab() gives null and nothing waits.
void LazyTabs::rebuild() {
    m_restWaiting = false;
    m_stale = QList<bool>(m_tabs->count(), true);
    m_unfinishedTab = m_tabs->currentIndex();
    m_unfinished = buildTab(m_unfinishedTab, bool(m_finish));
    m_awaitingFrame = m_stale.contains(true) || m_unfinished;
    if (m_awaitingFrame)
        m_noFrame->start();
}

// Clearing the marks also stops later tab selections from building. A zero-delay call already
// queued by the event filter may still arrive, and finds nothing to build.
void LazyTabs::cancel() {
    m_stale.fill(false);
    m_unfinished = nullptr;
    m_awaitingFrame = false;
    m_restWaiting = false;
    m_noFrame->stop();
}

// Holding does not stop the frame or the timer from coming; buildWaiting() then just notes in
// m_restWaiting that its turn has passed. Releasing starts a new wait only if that happened;
// otherwise the one under way goes on.
void LazyTabs::setHeld(bool held) {
    m_held = held;
    // Released, the rest waits for the next frame again, or for the short while when none comes.
    if (!held && std::exchange(m_restWaiting, false)) {
        m_awaitingFrame = true;
        m_noFrame->start();
    }
}

bool LazyTabs::eventFilter(QObject *watched, QEvent *event) {
    // The rest waits until the frame being drawn is out.
    if (watched == m_tabs && event->type() == QEvent::Paint && m_awaitingFrame) {
        // Clearing the flag lets one paint start one build, however many paints follow. The work
        // is queued so that widgets are not created and swapped inside a paint event. The event
        // itself is passed on, so painting goes ahead.
        m_awaitingFrame = false;
        m_noFrame->stop();
        QTimer::singleShot(0, this, [this] { buildWaiting(); });
    }
    return QObject::eventFilter(watched, event);
}

void LazyTabs::buildWaiting() {
    if (m_held) {
        m_restWaiting = true;
        return;
    }
    m_restWaiting = false;
    // The exchange empties m_unfinished before the callback runs, so the page is completed once.
    // The pointer is null if the page was deleted meanwhile. This page is finished before the
    // remaining tabs are built.
    if (const QPointer<QWidget> page = std::exchange(m_unfinished, nullptr); page && m_finish)
        m_finish(m_unfinishedTab, page);
    for (int i = 0; i < m_stale.size(); ++i)
        if (m_stale[i])
            buildTab(i, false);
}

QWidget *LazyTabs::buildTab(int index, bool firstScreen) {
    if (index < 0 || index >= m_stale.size())
        return nullptr;
    // Cleared before building, so a callback that gives no page is not asked again until the next
    // rebuild().
    m_stale[index] = false;
    QList<QWidget *> pages(m_stale.size(), nullptr);
    pages[index] = m_build(index, firstScreen);
    if (!pages[index])
        return nullptr;
    replaceTabs(m_tabs, pages);
    if (m_built)
        m_built(index);
    return pages[index];
}

// The callback holds `owner` weakly: a change that arrives after the owner is gone is dropped. The
// caller keeps the returned list and hands it to closeChannels() in the end.
QList<core::RealtimeChannel *> openChannels(const QList<ChannelWatch> &watches, QObject *owner,
                                            std::function<void()> onChange) {
    QList<core::RealtimeChannel *> channels;
    if (!core::BackendClient::hasInstance())
        return channels;
    QPointer<QObject> alive(owner);
    for (const ChannelWatch &item : watches) {
        auto *channel = core::BackendClient::instance().channel(item.name);
        channel->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"),
                                   item.table, item.filter,
                                   [alive, onChange](const core::PostgresChangePayload &) {
                                       if (alive)
                                           onChange();
                                   });
        channel->subscribe();
        channels << channel;
    }
    return channels;
}

// Empties the caller's list, so a second call does nothing. Without a client instance the pointers
// are just dropped.
void closeChannels(QList<core::RealtimeChannel *> &channels) {
    if (!channels.isEmpty() && core::BackendClient::hasInstance())
        for (core::RealtimeChannel *channel : std::as_const(channels))
            core::BackendClient::instance().removeChannel(channel);
    channels.clear();
}

QWidget *emptyState(const QString &title, const QString &message) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("financeEmptyState"));
    box->setMaximumWidth(560);
    auto *layout = new QVBoxLayout(box);
    auto *t = textLabel(title, QStringLiteral("financeEmptyTitle"), 18, true);
    auto *m = textLabel(message, QStringLiteral("financeEmptyMessage"));
    t->setAlignment(Qt::AlignCenter);
    m->setAlignment(Qt::AlignCenter);
    layout->addWidget(t);
    layout->addWidget(m);
    return core::centredRow(box, QStringLiteral("financeEmptyStateRow"));
}

QWidget *paymentRow(const FinancePaymentModel &payment, const QString &currency) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("financePaymentRow"));
    auto *h = new QHBoxLayout(row);
    auto *left = new QVBoxLayout;
    left->addWidget(textLabel(payment.memberName, QStringLiteral("financePaymentMember"), 0, true));
    left->addWidget(textLabel(financeMethodLabel(payment.paymentMethod) + QStringLiteral(" • ") +
                                  payment.invoiceTitle,
                              QStringLiteral("financePaymentDetail")));
    h->addLayout(left, 1);
    h->addWidget(textLabel(formatFinanceMoney(currency, payment.grossAmount),
                           QStringLiteral("financePaymentAmount"), 0, true));
    h->addWidget(paymentStatusPill(payment.status, QStringLiteral("financePaymentStatus")));
    return row;
}

QLabel *paymentStatusPill(const QString &status, const QString &objectName) {
    return tintedPill(financeStatusLabel(status), financeStatusColor(status), objectName);
}

// The ground is the text colour at alpha 31 of 255, about 12%: #EF4444 gives rgba(239,68,68,31).
// Wrapping is turned off because textLabel() turns it on and a pill must stay on one line.
QLabel *tintedPill(const QString &text, const QColor &color, const QString &objectName) {
    auto *pill = textLabel(text, objectName, 0, true);
    pill->setWordWrap(false);
    pill->setStyleSheet(QStringLiteral("QLabel{color:%1;background:rgba(%2,%3,%4,31);"
                                       "border-radius:12px;padding:4px 12px;}")
                            .arg(color.name())
                            .arg(color.red())
                            .arg(color.green())
                            .arg(color.blue()));
    return pill;
}

// Each step divides what the larger unit left over. 183845 seconds give 2 days with 11045 left,
// then 3 hours with 245 left, then 4 minutes and 5 seconds: "2d 3h 4m 5s".
QString formatDurationParts(qint64 seconds) {
    const qint64 s = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1d %2h %3m %4s")
        .arg(s / 86400)
        .arg(s % 86400 / 3600)
        .arg(s % 3600 / 60)
        .arg(s % 60);
}

// The cases are tested in time order: before the due boundary, within grace, late with a fee
// policy, late without one. A boundary belongs to the later case, so `now` equal to lateStart is
// already late. When lateStart is not after the due boundary, the grace case cannot occur.
TimerBanner invoiceTimerBanner(const FinanceInvoiceModel &i, const QDateTime &now) {
    const QString total =
        QStringLiteral("Current due total: ") + formatFinanceMoney(i.currency, i.totalDueAt(now));
    const QDateTime lateStart = i.lateStartsAt();
    const qint64 toLate = now.secsTo(lateStart);
    // The countdown aims at the late start, not at the due boundary, so it includes any grace
    // time.
    if (now < i.dueBoundary())
        return {false, total,
                QStringLiteral("Payment enters late in ") + formatDurationParts(toLate),
                QStringLiteral("Due date: ") + financeDayText(i.dueDate) +
                    QStringLiteral(" • Grace: ") +
                    core::countOf(i.gracePeriodDays, QStringLiteral("day"), QStringLiteral("days")),
                QStringLiteral("timer")};
    if (now < lateStart)
        return {false, total,
                QStringLiteral("Grace period active: ") + formatDurationParts(toLate) +
                    QStringLiteral(" left"),
                i.hasLateFeePolicy()
                    ? QStringLiteral("Late fee begins after grace: ") +
                          formatFinanceMoney(i.currency, i.lateFeeBaseAmount)
                    : QStringLiteral("No extra late fee policy is attached to this invoice."),
                QStringLiteral("schedule")};
    if (i.hasLateFeePolicy()) {
        // Full days since the late start. toLate is zero or negative here, so adding the end of
        // the current day gives the time left in it: 100000 seconds late is one full day, and
        // -100000 + 2 * 86400 = 72800, shown as "0d 20h 13m 20s".
        const qint64 days = lateStart.secsTo(now) / 86400;
        return {true, total,
                QStringLiteral("Late fee now: ") + formatFinanceMoney(i.currency, i.lateFeeAt(now)),
                QStringLiteral("Next 2% increase in ") +
                    formatDurationParts(toLate + (days + 1) * 86400),
                QStringLiteral("trending_up")};
    }
    return {true, QStringLiteral("Payment is overdue"),
            QStringLiteral("Total to pay now: ") +
                formatFinanceMoney(i.currency, i.totalDueAt(now)),
            QStringLiteral("This invoice is late and should be settled as soon as possible."),
            QStringLiteral("warning_amber")};
}

// The invoice is captured by value, so the panel counts against the data it was built with; a
// changed invoice needs a new panel.
QWidget *invoiceStatusPanel(const FinanceInvoiceModel &invoice) {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("financeTimerBanner"));
    auto *row = new QHBoxLayout(panel);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("financeTimerIcon"));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout;
    row->addLayout(layout, 1);
    auto *headline = textLabel({}, QStringLiteral("financeTimerHeadline"), 0, true);
    auto *line = textLabel({}, QStringLiteral("financeTimerLine"));
    auto *caption = textLabel({}, QStringLiteral("financeTimerCaption"), 9);
    layout->addWidget(headline);
    layout->addWidget(line);
    layout->addWidget(caption);
    // Kept inside the lambda, hence `mutable`, so the pixmap is made again only when the icon
    // changes. That covers the colour too: timer and schedule are the amber cases, trending_up and
    // warning_amber the red ones.
    QString shownIcon;
    auto update = [=]() mutable {
        const TimerBanner b = invoiceTimerBanner(invoice, platform::clock().now());
        const QString color = b.late ? QStringLiteral("#EF4444") : QStringLiteral("#F59E0B");
        panel->setProperty("late", b.late);
        panel->setStyleSheet(QStringLiteral("QWidget#financeTimerBanner{border:1px solid %1;"
                                            "border-radius:12px;} QLabel{color:%1;}")
                                 .arg(color));
        headline->setText(b.headline);
        line->setText(b.line);
        caption->setText(b.caption);
        if (b.icon != shownIcon) {
            shownIcon = b.icon;
            icon->setPixmap(core::MaterialIcons::pixmap(b.icon, 22, QColor(color)));
            icon->setProperty("icon", b.icon);
        }
    };
    // Fills the labels at once instead of leaving them blank until the clock's first call. The
    // callback holds bare pointers to the panel's widgets, so it must not outlive the panel, which
    // is passed along with it.
    update();
    platform::clock().every(std::chrono::seconds(1), panel, update);
    return panel;
}

// " Image/PNG " passes. An empty type does not, and the preview then offers just the external
// opening.
bool proofIsImage(const PaymentProofModel &proof) {
    return proof.mimeType.trimmed().toLower().startsWith(QLatin1String("image/"));
}

// Puts the window on screen first, then loads the image into it, and ends once the window is
// closed and any download is over. Without a navigator for `context` nothing is shown. `preview`
// is taken by value, so it stays valid across the waits.
QCoro::Task<> showProofPreview(QWidget *context, PaymentProofPreview preview) {
    QPointer<core::AppNavigator> navigator = core::AppNavigator::of(context);
    if (!navigator)
        co_return;
    // Read once at opening, so a later resize does not switch between the two layouts.
    const bool fullScreen = navigator->width() < 1100;
    const QUrl url(preview.url);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("financeProofPreview"));
    content->setProperty("fillsWindow", fullScreen);
    auto *layout = new QVBoxLayout(content);
    auto *open = actionButton(QStringLiteral("Open full file"), QStringLiteral("financeProofOpen"));
    QObject::connect(open, &QPushButton::clicked, content,
                     [url] { platform::urlLauncher().open(url); });
    auto *heading = new QHBoxLayout;
    if (fullScreen) {
        // A page with its own bar: the close control, the title and the one action.
        auto *close = new QPushButton;
        close->setObjectName(QStringLiteral("financeProofClose"));
        close->setFlat(true);
        close->setAccessibleName(QStringLiteral("Close"));
        close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"),
                                                 core::AppTheme::current().palette().onSurface));
        QObject::connect(close, &QPushButton::clicked, content, [navigator] {
            if (navigator)
                navigator->pop();
        });
        heading->addWidget(close);
    } else {
        content->setFixedWidth(720);
    }
    heading->addWidget(
        textLabel(QStringLiteral("Payment proof"), QStringLiteral("financeProofTitle"), 16, true),
        1);
    if (fullScreen)
        heading->addWidget(open);
    layout->addLayout(heading);
    auto *name = new ElidedLabel;
    name->setObjectName(QStringLiteral("financeProofName"));
    name->setTextFormat(Qt::PlainText);
    name->setText(preview.proof.fileName);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);
    layout->addWidget(
        textLabel(QStringLiteral("Uploaded ") + financeDayText(preview.proof.uploadedAt),
                  QStringLiteral("financeProofUploaded")));
    auto *body = new QLabel;
    body->setObjectName(QStringLiteral("financeProofBody"));
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    body->setMinimumHeight(160);
    layout->addWidget(body, 1);
    if (!fullScreen) {
        auto *buttons = new QHBoxLayout;
        auto *close = actionButton(QStringLiteral("Close"), QStringLiteral("financeProofClose"));
        QObject::connect(close, &QPushButton::clicked, content, [navigator] {
            if (navigator)
                navigator->pop();
        });
        buttons->addStretch();
        buttons->addWidget(close);
        buttons->addWidget(open);
        layout->addLayout(buttons);
    }
    auto tint = [body](const char *rgba) {
        body->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:14px;padding:18px;}")
                                .arg(QLatin1String(rgba)));
    };
    const bool image = proofIsImage(preview.proof);
    if (!image) {
        body->setProperty("state", QStringLiteral("unavailable"));
        // The body takes markup here for its bold first line, so the file's own type is escaped
        // before it goes in.
        body->setTextFormat(Qt::RichText);
        const QString type = preview.proof.mimeType.trimmed();
        body->setText(QStringLiteral("<b>Preview unavailable inside this dialog</b><br>") +
                      (type.isEmpty() ? QStringLiteral("This file can still be opened externally.")
                                      : QStringLiteral("File type: ") + type.toHtmlEscaped()));
        tint("rgba(124,58,237,24)");
    } else {
        body->setProperty("state", QStringLiteral("loading"));
    }
    // The box the image is scaled into. A full page in a navigator 800 wide and 1000 high gives
    // 752 by 800; the minimum of 200 keeps the size positive in a tiny window.
    const QSize room =
        fullScreen ? QSize(qMax(200, navigator->width() - 48), qMax(200, navigator->height() - 200))
                   : QSize(680, 480);
    auto shown = fullScreen ? navigator->push(content) : navigator->showDialog(content);
    if (image) {
        // The user may close the window during the download and the label may go with it; the weak
        // pointer is then null and the result is dropped.
        QPointer<QLabel> target(body);
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        co_await reply;
        QPixmap pixmap;
        // The bytes are decoded only after a good reply. An image format Qt cannot read ends in
        // the same failed state as a network error.
        const bool ok =
            reply->error() == QNetworkReply::NoError && pixmap.loadFromData(reply->readAll());
        reply->deleteLater();
        if (target) {
            if (ok) {
                // Scaling keeps the proportions and enlarges too: in the dialog, 100 by 100
                // becomes 480 by 480.
                target->setPixmap(
                    pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                target->setProperty("state", QStringLiteral("image"));
            } else {
                target->setText(QStringLiteral("We could not render this proof preview here. You "
                                               "can still open the full file externally."));
                target->setProperty("state", QStringLiteral("failed"));
                target->setStyleSheet(QStringLiteral(
                    "QLabel{background:rgba(239,68,68,24);border-radius:14px;padding:18px;}"));
            }
        }
    }
    co_await std::move(shown);
}

} // namespace kelmar::finance::finance_widgets
