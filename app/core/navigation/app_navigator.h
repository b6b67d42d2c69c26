// The navigator of the main window: a stack of pages, the top one shown, with dialogs and
// bottom sheets as routes shown over the pages (a modal barrier, then the content), and a
// queue of snack bars. Every change is reported to the observers. Pushed widgets belong to the
// navigator and are deleted (later) when their route leaves it.
//
// Popups are found by object name: the dialog's frame is "appDialog" over the barrier
// "appDialogBarrier", a bottom sheet's "appBottomSheet" over "appBottomSheetBarrier", and the
// snack bar on screen sits in "appSnackBar". Their content keeps its own object name.
#pragma once

#include "core/navigation/route.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class QStackedLayout;

namespace kelmar::core {

class NavigatorKey;
class NavigatorObserver;

// A page that answers back requests itself (the system's back action: Alt+Left, the mouse back
// button). Returning false refuses the pop; the page may then replace itself instead.
class BackRequestHandler {
public:
    virtual ~BackRequestHandler() = default;
    virtual bool mayPop() = 0;
    // Escape on the page (with no popup over it) is a back request too.
    virtual bool backOnEscape() const { return false; }
};

struct PopupOptions {
    RouteSettings settings;
    // A press on the barrier (or Escape) closes the popup with no result.
    bool barrierDismissible = true;
    // Paint the popup's surface (rounded, in the theme's surface colour) behind the content.
    bool surface = true;
};

class AppNavigator : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultSnackBarDuration{4000};
    // A page that draws no window title bar of its own is shown under the navigator's (the
    // frameless window keeps its move area and its buttons on every page): the whole bar from
    // this width on, the compact one (move area and window buttons) below it.
    static constexpr int windowTitleBarFrom = 768;
    // The property by which a page says that it draws its own title bar (or, as the splash,
    // fills the window without one).
    static constexpr const char *ownTitleBarProperty = "drawsWindowTitleBar";

    explicit AppNavigator(QWidget *parent = nullptr, NavigatorKey *key = nullptr,
                          QList<NavigatorObserver *> observers = {});
    ~AppNavigator() override;

    // The navigator containing `widget` (a page, a popup's content or anything inside them).
    static AppNavigator *of(const QWidget *widget);

    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);

    // The first route (the home screen): not reported to the observers, so that listeners of the
    // navigation tick see their first event when the home screen replaces itself. Only on an
    // empty navigator; otherwise the same as push().
    QCoro::Task<QVariant> setInitialRoute(QWidget *page, RouteSettings settings = {});
    // Pushes `page` on top. The task completes with the result the route is popped with.
    QCoro::Task<QVariant> push(QWidget *page, RouteSettings settings = {});
    // Replaces the top route by `page`; the old one completes with `result`.
    QCoro::Task<QVariant> pushReplacement(QWidget *page, RouteSettings settings = {},
                                          const QVariant &result = {});
    // Pushes `page`, then removes the routes below it down to the first one for which `keep`
    // is true (every route with removeEveryRoute()).
    QCoro::Task<QVariant> pushAndRemoveUntil(QWidget *page, RouteSettings settings,
                                             const RoutePredicate &keep);
    // Replaces `oldRoute` wherever it is in the stack.
    QCoro::Task<QVariant> replace(Route *oldRoute, QWidget *page, RouteSettings settings = {});

    // Pops the top route (a popup first, if one is open). The last route is never popped:
    // returns false then.
    bool pop(const QVariant &result = {});
    bool canPop() const { return m_routes.size() > 1; }
    // A back request (ignored while a popup is open): asks the top page when it is a
    // BackRequestHandler (also when it is the only route) and pops it when allowed and
    // possible. Returns whether a route was popped.
    bool maybePop(const QVariant &result = {});
    // Pops until the top route satisfies `keep` (never the last route).
    void popUntil(const RoutePredicate &keep);
    // Removes `route` wherever it is; it completes with `result`.
    bool removeRoute(Route *route, const QVariant &result = {});

    // A dialog centred over the pages; completes with the result it is closed with.
    QCoro::Task<QVariant> showDialog(QWidget *content, PopupOptions options = {});
    // A sheet at the bottom edge over the pages.
    QCoro::Task<QVariant> showBottomSheet(QWidget *content, PopupOptions options = {});

    // Queues a snack bar: shown when the one on screen has gone, for `duration`.
    void showSnackBar(QWidget *content,
                      std::chrono::milliseconds duration = defaultSnackBarDuration);
    // A plain text snack bar in the default look.
    void showSnackBarMessage(const QString &message,
                             std::chrono::milliseconds duration = defaultSnackBarDuration);
    // Dismisses the snack bar on screen (the next queued one follows).
    void hideCurrentSnackBar();
    // Dismisses the one on screen and drops the queue.
    void clearSnackBars();
    // The content of the snack bar on screen, or null.
    QWidget *currentSnackBar() const;
    int queuedSnackBarCount() const { return m_snackQueue.size(); }

    const QList<Route *> &routes() const { return m_routes; }
    Route *currentRoute() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }
    // The page shown (the top page route's widget, under any open popup).
    QWidget *currentPage() const;
    // The navigator's window title bar while it is shown over a page, else null.
    QWidget *windowTitleBar() const;

signals:
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct PendingSnack {
        QPointer<QWidget> content;
        std::chrono::milliseconds duration;
    };

    Route *makeRoute(Route::Kind kind, QWidget *widget, RouteSettings settings);
    void insertRoute(int index, Route *route);
    void detach(Route *route, const QVariant &result);
    QCoro::Task<QVariant> showPopup(Route::Kind kind, QWidget *content, PopupOptions options);
    void layoutPopup(Route *route);
    void sync();
    void showNextSnack();
    void layoutSnack();
    Route *below(Route *route) const;
    void placePages();

    QStackedLayout *m_stack = nullptr;
    QWidget *m_pages = nullptr;
    QWidget *m_overlay = nullptr;
    QWidget *m_titleBar = nullptr;
    QWidget *m_compactTitleBar = nullptr;
    bool m_fullScreen = false;
    QList<Route *> m_routes;
    QList<NavigatorObserver *> m_observers;
    NavigatorKey *m_key = nullptr;

    QWidget *m_snackFrame = nullptr;
    QPointer<QWidget> m_snack;
    QList<PendingSnack> m_snackQueue;
    QTimer m_snackTimer;
};

} // namespace kelmar::core
