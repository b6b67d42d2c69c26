/*
 * Keeps pages and popups in one stack, m_routes, and makes the widgets follow it. A change adds a
 * route with insertRoute() or takes one away with detach(), then calls sync(), which picks the
 * visible page and popups, and after that tells the observers, so they see a settled stack. Pages
 * live in a stacked layout, popups in an overlay above it, and snack bars wait in a queue of their
 * own. The methods that return a task are not coroutines themselves: the stack has already changed
 * when they return, and the task yields the route's result.
 */
#include "core/navigation/app_navigator.h"

#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_observer.h"
#include "core/platform/window_frame.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/window_title_bar.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kelmar::core {

namespace {

constexpr int dialogRadius = 28;
constexpr int dialogMinWidth = 280;
constexpr int dialogMargin = 40;
constexpr int sheetMaxWidth = 640;
// Share of the overlay's height a sheet may take: in an overlay 800 high it stops at 720.
constexpr qreal sheetMaxHeightFactor = 0.9;
constexpr int snackMargin = 16;
constexpr int snackMinWidth = 344;

// The modal barrier under a popup: dims the pages and swallows their clicks.
class Barrier final : public QWidget {
public:
    Barrier(QWidget *parent, std::function<void()> onPress)
        : QWidget(parent)
        , m_onPress(std::move(onPress)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Black at alpha 138 of 255, so a little under half of the page's brightness shows
        // through.
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        // The callback may remove the popup this barrier belongs to. That works from inside the
        // handler because detach() deletes the frame with deleteLater().
        if (m_onPress)
            m_onPress();
    }

private:
    std::function<void()> m_onPress;
};

// The popup's box: the theme's surface with rounded corners (all four for a dialog, the top
// two for a sheet), unless the content paints its own.
class PopupBox final : public QFrame {
public:
    PopupBox(QWidget *parent, bool sheet, bool surface, std::function<void()> relayout)
        : QFrame(parent)
        , m_sheet(sheet)
        , m_surface(surface)
        , m_relayout(std::move(relayout)) {}

protected:
    bool event(QEvent *event) override {
        const bool handled = QFrame::event(event);
        // Content that grows or shrinks after the popup opened (a list that replaces its
        // spinner) gets a box of its new size.
        if (event->type() == QEvent::LayoutRequest && m_relayout)
            m_relayout();
        return handled;
    }
    void paintEvent(QPaintEvent *) override {
        if (!m_surface)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        QRectF r = rect();
        if (m_sheet)
            r.adjust(0, 0, 0, dialogRadius); // square bottom corners, hidden below the edge
        path.addRoundedRect(r, dialogRadius, dialogRadius);
        // The path reaches 28 pixels below a sheet's box; the clip keeps the painting inside the
        // widget.
        p.setClipRect(rect());
        p.fillPath(path, AppTheme::current().palette().surface);
    }
    // An ignored press would climb through the parent widgets to the navigator, so presses on the
    // box's empty areas end here. The barrier is a sibling, not a parent, and is not involved.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    bool m_sheet;
    bool m_surface;
    std::function<void()> m_relayout;
};

} // namespace

AppNavigator::AppNavigator(QWidget *parent, NavigatorKey *key, QList<NavigatorObserver *> observers)
    : QWidget(parent)
    , m_observers(std::move(observers))
    , m_key(key) {
    setObjectName(QStringLiteral("appNavigator"));
    m_pages = new QWidget(this);
    m_pages->setObjectName(QStringLiteral("appNavigatorPages"));
    m_stack = new QStackedLayout(m_pages);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // Siblings created later lie on top, so the order here gives pages, snack bar, overlay from
    // bottom to top. Later raise() and stackUnder() calls build on it.
    m_snackFrame = new QFrame(this);
    m_snackFrame->setObjectName(QStringLiteral("appSnackBar"));
    auto *snackLayout = new QVBoxLayout(m_snackFrame);
    snackLayout->setContentsMargins(0, 0, 0, 0);
    m_snackFrame->hide();
    m_snackTimer.setSingleShot(true);
    connect(&m_snackTimer, &QTimer::timeout, this, &AppNavigator::hideCurrentSnackBar);

    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("appNavigatorOverlay"));
    m_overlay->hide();

    if (m_key)
        m_key->m_navigator = this;

    auto *back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // Fires only while the focus is on the navigator or a widget inside it, which leaves the rest
    // of the window's keys alone.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { maybePop(); });
    // Escape closes the popup on top (one that a press on its barrier closes), wherever the
    // focus is in the window: in the popup, or still on the page under it. Without a popup it is
    // a back request on a page that asks for it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        Route *top = currentRoute();
        if (top && top->isPopup() && top->isActive() && top->m_barrierDismissible) {
            // Goes through removeRoute(), so observers get didRemove, not didPop, and the awaiting
            // caller gets an invalid QVariant, just as with a press on the barrier.
            removeRoute(top, QVariant());
        } else if (auto *handler =
                       top ? dynamic_cast<BackRequestHandler *>(top->widget()) : nullptr;
                   handler && handler->backOnEscape()) {
            maybePop();
        }
    });
}

// The polite way back, used by the shortcuts and the mouse's back button: a page that implements
// BackRequestHandler may refuse, and a page that does not is popped without a question. pop()
// itself never asks, so code that has already decided calls that instead.
bool AppNavigator::maybePop(const QVariant &result) {
    // Popups close through their own controls (and Escape where they allow it).
    Route *top = currentRoute();
    if (!top || top->isPopup())
        return false;
    if (auto *handler = dynamic_cast<BackRequestHandler *>(top->widget());
        handler && !handler->mayPop())
        return false;
    return pop(result);
}

void AppNavigator::mousePressEvent(QMouseEvent *event) {
    // Widgets leave the side buttons to their parents, so the back button arrives here.
    if (event->button() == Qt::BackButton) {
        maybePop();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Each pending route completes with an invalid QVariant, which is also what a dismissed popup
// yields.
AppNavigator::~AppNavigator() {
    // Whoever awaits a route learns that it is gone; observers are not told of a teardown.
    for (Route *route : std::as_const(m_routes))
        route->complete(QVariant());
    m_routes.clear();
}

// The search starts at the widget itself and climbs its parents, so a null widget or one outside a
// navigator's tree yields null.
AppNavigator *AppNavigator::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<AppNavigator *>(const_cast<QWidget *>(w)))
            return navigator;
    }
    return nullptr;
}

void AppNavigator::addObserver(NavigatorObserver *observer) {
    // A second registration is dropped, since it would report each change twice to the same
    // observer.
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
}

void AppNavigator::removeObserver(NavigatorObserver *observer) {
    m_observers.removeAll(observer);
}

// Only creates the route; it is not on the stack until insertRoute() runs.
Route *AppNavigator::makeRoute(Route::Kind kind, QWidget *widget, RouteSettings settings) {
    return new Route(this, kind, widget, std::move(settings));
}

// The index orders m_routes alone. The stacked layout may hold its pages in another order, because
// sync() selects the current one by widget and not by position. A popup's content is not added
// there, as it already sits in its frame on the overlay.
void AppNavigator::insertRoute(int index, Route *route) {
    if (!route->isPopup())
        m_stack->addWidget(route->widget());
    m_routes.insert(index, route);
}

// Null both for the bottom route and for one that is not on the stack, where indexOf() gives -1.
Route *AppNavigator::below(Route *route) const {
    const int index = m_routes.indexOf(route);
    return index > 0 ? m_routes.at(index - 1) : nullptr;
}

// Takes the route off the stack, releases its widgets and completes it with the result. It neither
// refreshes the view nor tells observers, so the caller must follow with sync() and the
// notifications.
void AppNavigator::detach(Route *route, const QVariant &result) {
    m_routes.removeAll(route);
    if (QWidget *host = route->m_host) {
        if (!route->isPopup())
            m_stack->removeWidget(host);
        host->hide();
        // Out of the tree at once: a page's coroutine that resumes before the deferred delete
        // finds no navigator (AppNavigator::of is null) and no route, so it can stop.
        host->setParent(nullptr);
        host->deleteLater();
    }
    route->m_widget = nullptr;
    route->m_host = nullptr;
    route->complete(result);
    // Deferred because the callers still hand this route to the observers. By then its widget and
    // host are null, so observers can use its identity but not its page.
    route->deleteLater();
}

// The first page goes in without a didPush, so observers hear nothing of it. On a stack that
// already has routes this is an ordinary push().
QCoro::Task<QVariant> AppNavigator::setInitialRoute(QWidget *page, RouteSettings settings) {
    if (!m_routes.isEmpty())
        return push(page, std::move(settings));
    Route *route = makeRoute(Route::Kind::Page, page, std::move(settings));
    insertRoute(0, route);
    sync();
    return route->result();
}

QCoro::Task<QVariant> AppNavigator::push(QWidget *page, RouteSettings settings) {
    Route *previous = currentRoute();
    Route *route = makeRoute(Route::Kind::Page, page, std::move(settings));
    insertRoute(m_routes.size(), route);
    sync();
    for (auto *observer : std::as_const(m_observers))
        observer->didPush(route, previous);
    return route->result();
}

// Replaces whatever is on top, a popup included, and completes it with the given result. With
// nothing to replace it becomes a push, and the result is not used.
QCoro::Task<QVariant> AppNavigator::pushReplacement(QWidget *page, RouteSettings settings,
                                                    const QVariant &result) {
    Route *old = currentRoute();
    if (!old)
        return push(page, std::move(settings));
    Route *route = makeRoute(Route::Kind::Page, page, std::move(settings));
    // The new route goes in before the old one leaves, so the stack is not empty in between.
    insertRoute(m_routes.size(), route);
    detach(old, result);
    sync();
    for (auto *observer : std::as_const(m_observers))
        observer->didReplace(route, old);
    return route->result();
}

QCoro::Task<QVariant> AppNavigator::pushAndRemoveUntil(QWidget *page, RouteSettings settings,
                                                       const RoutePredicate &keep) {
    Route *previous = currentRoute();
    Route *route = makeRoute(Route::Kind::Page, page, std::move(settings));
    insertRoute(m_routes.size(), route);
    QList<QPair<Route *, Route *>> removed; // route, the one below it
    // Starts at size - 2 to skip the route just added. With A, B, C on the stack, D pushed and a
    // predicate that keeps A, the loop collects C and B, stops at A and leaves A, D. A null
    // predicate removes everything under the new route.
    for (int i = m_routes.size() - 2; i >= 0; --i) {
        Route *candidate = m_routes.at(i);
        if (keep && keep(*candidate))
            break;
        // The neighbour is noted before anything is detached, so observers learn the order as it
        // was: C above B, B above A.
        removed.append(qMakePair(candidate, i > 0 ? m_routes.at(i - 1) : nullptr));
    }
    for (const auto &entry : std::as_const(removed))
        detach(entry.first, QVariant());
    sync();
    for (auto *observer : std::as_const(m_observers)) {
        observer->didPush(route, previous);
        for (const auto &entry : std::as_const(removed))
            observer->didRemove(entry.first, entry.second);
    }
    return route->result();
}

QCoro::Task<QVariant> AppNavigator::replace(Route *oldRoute, QWidget *page,
                                            RouteSettings settings) {
    const int index = m_routes.indexOf(oldRoute);
    if (index < 0)
        return push(page, std::move(settings));
    Route *route = makeRoute(Route::Kind::Page, page, std::move(settings));
    // Inserted right above the old route, so it takes that place once the old one is gone:
    // replacing B in A, B, C gives A, B, N, C and then A, N, C. The routes above stay where they
    // are.
    insertRoute(index + 1, route);
    detach(oldRoute, QVariant());
    sync();
    for (auto *observer : std::as_const(m_observers))
        observer->didReplace(route, oldRoute);
    return route->result();
}

// Unlike removeRoute(), this acts only on the top route and reports didPop. It returns false and
// changes nothing when canPop() refuses.
bool AppNavigator::pop(const QVariant &result) {
    if (!canPop())
        return false;
    Route *route = m_routes.last();
    detach(route, result);
    sync();
    // Read after detach(), so it is the route that has just come to the top.
    Route *previous = currentRoute();
    for (auto *observer : std::as_const(m_observers))
        observer->didPop(route, previous);
    return true;
}

// Each route goes through pop(), so observers get one didPop per route. The loop also ends when
// canPop() refuses, even if the predicate has matched nothing.
void AppNavigator::popUntil(const RoutePredicate &keep) {
    while (canPop() && !(keep && keep(*m_routes.last())))
        pop();
}

// Removes a route from any depth. A route that is no longer on the stack and the last remaining
// one are both refused, so a late or repeated call is harmless and the window keeps a route.
bool AppNavigator::removeRoute(Route *route, const QVariant &result) {
    if (!m_routes.contains(route) || m_routes.size() == 1)
        return false;
    // Must be looked up while the route is still on the stack.
    Route *previous = below(route);
    detach(route, result);
    sync();
    for (auto *observer : std::as_const(m_observers))
        observer->didRemove(route, previous);
    return true;
}

QCoro::Task<QVariant> AppNavigator::showDialog(QWidget *content, PopupOptions options) {
    return showPopup(Route::Kind::Dialog, content, std::move(options));
}

QCoro::Task<QVariant> AppNavigator::showBottomSheet(QWidget *content, PopupOptions options) {
    return showPopup(Route::Kind::BottomSheet, content, std::move(options));
}

// Builds a frame on the overlay holding a barrier and, above it, a box with the content. The frame
// becomes the route's host, so detach() drops all of it together.
QCoro::Task<QVariant> AppNavigator::showPopup(Route::Kind kind, QWidget *content,
                                              PopupOptions options) {
    const bool sheet = kind == Route::Kind::BottomSheet;
    auto *frame = new QWidget(m_overlay);
    frame->setFocusPolicy(Qt::StrongFocus);
    Route *route = makeRoute(kind, content, std::move(options.settings));
    route->m_host = frame;
    route->m_barrierDismissible = options.barrierDismissible;

    // The callbacks below belong to widgets whose lifetime is not tied to the route's, so they
    // hold a guarded pointer that turns null once the route is deleted.
    QPointer<Route> guarded(route);
    auto dismiss = [this, guarded] {
        if (guarded && guarded->isActive() && guarded->m_barrierDismissible)
            removeRoute(guarded, QVariant());
    };
    auto *barrier = new Barrier(frame, dismiss);
    barrier->setObjectName(sheet ? QStringLiteral("appBottomSheetBarrier")
                                 : QStringLiteral("appDialogBarrier"));
    auto *box = new PopupBox(frame, sheet, options.surface, [this, guarded] {
        if (guarded)
            layoutPopup(guarded);
    });
    box->setObjectName(sheet ? QStringLiteral("appBottomSheet") : QStringLiteral("appDialog"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    Route *previous = currentRoute();
    insertRoute(m_routes.size(), route);
    // Geometry is set before sync() shows the frame, so the popup does not appear first at a
    // default size.
    layoutPopup(route);
    sync();
    // Moves the keyboard off the page underneath while staying inside the navigator, where the
    // Escape shortcut still works.
    frame->setFocus(Qt::PopupFocusReason);
    for (auto *observer : std::as_const(m_observers))
        observer->didPush(route, previous);
    return route->result();
}

// Fits the frame to the overlay and the box to its content. Runs on opening, on a window resize
// and whenever the box gets a layout request.
void AppNavigator::layoutPopup(Route *route) {
    QWidget *frame = route->m_host;
    if (!frame)
        return;
    frame->setGeometry(m_overlay->rect());
    const QList<QWidget *> children =
        frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QWidget *box = nullptr;
    for (QWidget *child : children) {
        if (auto *barrier = dynamic_cast<Barrier *>(child))
            barrier->setGeometry(frame->rect());
        else if (dynamic_cast<PopupBox *>(child))
            box = child;
    }
    if (!box)
        return;
    const QSize area = frame->size();
    const QSize hint = box->sizeHint().expandedTo(box->minimumSizeHint());
    if (route->kind() == Route::Kind::BottomSheet) {
        // In an area of 1000 by 800 a sheet is 640 wide and starts at x = 180, with its lower edge
        // on the bottom.
        const int width = qMin(area.width(), sheetMaxWidth);
        int height = box->hasHeightForWidth() ? box->heightForWidth(width) : hint.height();
        height = qMin(height, int(area.height() * sheetMaxHeightFactor));
        box->setGeometry((area.width() - width) / 2, area.height() - height, width, height);
    } else {
        // Content that must be larger (a dialog that fills a small window) may use the margins.
        const QSize least = box->minimumSizeHint().boundedTo(area);
        // Including dialogMinWidth keeps the upper bound from falling below the lower one, which
        // qBound() requires. An area 300 wide leaves 220 between the margins, so the bound is 280;
        // content that needs at least 300 raises it to 300.
        const int maxWidth =
            std::max({dialogMinWidth, area.width() - 2 * dialogMargin, least.width()});
        const int width = qBound(dialogMinWidth, hint.width(), maxWidth);
        int height = box->hasHeightForWidth() ? box->heightForWidth(width) : hint.height();
        height = qMin(height, std::max({0, area.height() - 2 * dialogMargin, least.height()}));
        box->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }
    // Keeps the box above the barrier, its sibling, which would otherwise cover it and take its
    // clicks.
    box->raise();
}

// Brings the widgets in line with m_routes: the topmost page is current, and only popups above it
// show. With page A, dialog B and page C on the stack, topPage is 2 and B at index 1 is hidden;
// once C is popped, topPage is 0 and B is visible again.
void AppNavigator::sync() {
    int topPage = -1;
    for (int i = m_routes.size() - 1; i >= 0; --i) {
        if (!m_routes.at(i)->isPopup()) {
            topPage = i;
            break;
        }
    }
    if (topPage >= 0)
        m_stack->setCurrentWidget(m_routes.at(topPage)->widget());
    placePages();
    bool anyPopup = false;
    for (int i = 0; i < m_routes.size(); ++i) {
        Route *route = m_routes.at(i);
        if (!route->isPopup() || !route->m_host)
            continue;
        const bool visible = i > topPage;
        route->m_host->setVisible(visible);
        if (visible) {
            // Raised from bottom to top, so the popups end up stacked in route order.
            route->m_host->raise();
            anyPopup = true;
        }
    }
    m_overlay->setVisible(anyPopup);
    if (anyPopup)
        m_overlay->raise();
    emit routesChanged();
}

QWidget *AppNavigator::currentPage() const {
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if (!(*it)->isPopup())
            return (*it)->widget();
    }
    return nullptr;
}

void AppNavigator::showSnackBar(QWidget *content, std::chrono::milliseconds duration) {
    if (!content)
        return;
    // The snack frame becomes the parent, and so the owner, of the content while it waits. It
    // stays hidden until showNextSnack() reaches it.
    content->hide();
    content->setParent(m_snackFrame);
    m_snackQueue.append({content, duration});
    if (!m_snack)
        showNextSnack();
}

void AppNavigator::showSnackBarMessage(const QString &message, std::chrono::milliseconds duration) {
    // The default look: an inverse surface with light text.
    auto *label = new QLabel(message);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("appSnackBarMessage"));
    label->setWordWrap(true);
    label->setFont(AppTypography::bodyMedium());
    label->setStyleSheet(QStringLiteral("QLabel { background-color: #313033; color: #F4EFF4;"
                                        " border-radius: 4px; padding: 14px 16px; }"));
    showSnackBar(label, duration);
}

// Serves both the timeout and an early hide. m_snack has to be null before showNextSnack() is
// called, as that shows nothing while a bar is still current.
void AppNavigator::hideCurrentSnackBar() {
    m_snackTimer.stop();
    if (QWidget *current = m_snack.data()) {
        m_snack = nullptr;
        current->hide();
        current->deleteLater();
    }
    m_snackFrame->hide();
    showNextSnack();
}

void AppNavigator::clearSnackBars() {
    for (const auto &pending : std::as_const(m_snackQueue)) {
        if (pending.content)
            pending.content->deleteLater();
    }
    // Emptied before the current bar is hidden, because hiding it brings up the next one in the
    // queue.
    m_snackQueue.clear();
    hideCurrentSnackBar();
}

QWidget *AppNavigator::currentSnackBar() const {
    return m_snack.data();
}

// Shows at most one bar: setting m_snack ends the loop. Entries whose content was destroyed while
// waiting are skipped.
void AppNavigator::showNextSnack() {
    while (!m_snack && !m_snackQueue.isEmpty()) {
        const PendingSnack next = m_snackQueue.takeFirst();
        if (!next.content)
            continue;
        m_snack = next.content;
        m_snackFrame->layout()->addWidget(next.content);
        // A hidden widget does not count in its layout's size hint, so the content must be shown
        // before layoutSnack() measures the frame.
        next.content->show();
        m_snackFrame->show();
        layoutSnack();
        m_snackFrame->raise();
        // An open popup stays above the snack bar that was just raised.
        if (m_overlay->isVisible())
            m_overlay->raise();
        m_snackTimer.start(next.duration);
    }
}

void AppNavigator::layoutSnack() {
    if (!m_snack)
        return;
    const QSize hint = m_snackFrame->sizeHint();
    const int available = qMax(0, width() - 2 * snackMargin);
    // In a navigator 1000 wide, a hint of 200 gives 344, centred at x = 328. At a width of 300
    // only 268 is available, and that limit wins over the minimum.
    const int w = qMin(available, qMax(hint.width(), snackMinWidth));
    const int h =
        m_snackFrame->hasHeightForWidth() ? m_snackFrame->heightForWidth(w) : hint.height();
    m_snackFrame->setGeometry((width() - w) / 2, height() - snackMargin - h, w, h);
}

QWidget *AppNavigator::windowTitleBar() const {
    for (QWidget *bar : {m_titleBar, m_compactTitleBar})
        if (bar && bar->isVisible())
            return bar;
    return nullptr;
}

// Chooses the title bar for the current page and gives the pages the space below it. It depends on
// both the page and the width, so sync() and resizeEvent() each call it. Bars are created when
// first needed and then kept, hidden while the other one or none applies.
void AppNavigator::placePages() {
    const QWidget *page = currentPage();
    const bool bar = page && !page->property(ownTitleBarProperty).toBool();
    const bool wide = width() >= windowTitleBarFrom;
    if (bar && wide && !m_titleBar) {
        m_titleBar = new WindowTitleBar(
            {},
            [this] {
                m_fullScreen = !m_fullScreen;
                platform::windowFrame().setFullScreen(m_fullScreen);
            },
            this);
        // Under the popups' overlay and the snack bar.
        m_titleBar->stackUnder(m_overlay);
    }
    if (bar && !wide && !m_compactTitleBar) {
        m_compactTitleBar = WindowTitleBar::compact(this);
        m_compactTitleBar->stackUnder(m_overlay);
    }
    QWidget *shown = bar ? (wide ? m_titleBar : m_compactTitleBar) : nullptr;
    for (QWidget *each : {m_titleBar, m_compactTitleBar})
        if (each)
            each->setVisible(each == shown);
    // With no bar the pages start at the top edge; a bar 40 high in a window of 800 leaves them
    // 760.
    const int top = shown ? shown->height() : 0;
    if (shown)
        shown->setGeometry(0, 0, width(), top);
    m_pages->setGeometry(0, top, width(), height() - top);
}

void AppNavigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placePages();
    // Must come before the popups are laid out, since layoutPopup() reads the overlay's size.
    // Popups hidden under a page are laid out too, so they fit when they reappear.
    m_overlay->setGeometry(rect());
    for (Route *route : std::as_const(m_routes)) {
        if (route->isPopup())
            layoutPopup(route);
    }
    layoutSnack();
}

} // namespace kelmar::core
