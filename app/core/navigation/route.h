// One entry of the navigator's stack: a page, or a dialog or bottom sheet shown over the
// pages. A route completes once, with a result, when it leaves the navigator (popped, removed
// or replaced); whoever pushed it can await that result.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelmar::core {

class AppNavigator;

struct RouteSettings {
    QString name; // e.g. "/inactive-association-center"; empty for anonymous routes
    QVariant arguments;
};

class Route : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Dialog, BottomSheet };

    const QString &name() const { return m_settings.name; }
    const QVariant &arguments() const { return m_settings.arguments; }
    const RouteSettings &settings() const { return m_settings; }
    Kind kind() const { return m_kind; }
    bool isPopup() const { return m_kind != Kind::Page; }
    // The page, or the popup's content; null once the route has left the navigator.
    QWidget *widget() const { return m_widget; }
    AppNavigator *navigator() const;
    bool isActive() const { return !m_outcome->result.has_value(); }
    bool isCurrent() const;

    // The route whose page or popup contains `widget`, or null.
    static Route *of(const QWidget *widget);

    // Completes when the route has left the navigator, with the result it was popped with
    // (an invalid QVariant when none). Resumes at the next event-loop turn at the earliest.
    QCoro::Task<QVariant> result() const;

signals:
    // Emitted once, when the route leaves the navigator.
    void completed(const QVariant &result);

private:
    friend class AppNavigator;

    struct Outcome {
        std::optional<QVariant> result;
        std::vector<std::coroutine_handle<>> waiters;
    };
    class OutcomeAwaiter {
    public:
        explicit OutcomeAwaiter(std::shared_ptr<Outcome> outcome)
            : m_outcome(std::move(outcome)) {}
        bool await_ready() const noexcept { return m_outcome->result.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { m_outcome->waiters.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<Outcome> m_outcome;
    };
    static QCoro::Task<QVariant> awaitOutcome(std::shared_ptr<Outcome> outcome);

    Route(AppNavigator *navigator, Kind kind, QWidget *widget, RouteSettings settings);
    void complete(const QVariant &result);

    QPointer<AppNavigator> m_navigator;
    Kind m_kind;
    QPointer<QWidget> m_widget;
    QWidget *m_host = nullptr; // the popup's frame in the overlay; the page itself for pages
    RouteSettings m_settings;
    bool m_barrierDismissible = true;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

using RoutePredicate = std::function<bool(const Route &)>;

// Stops at the route with this name (remove-until and pop-until keep it).
RoutePredicate routeNamed(const QString &name);
// Never stops: remove-until clears every route below the new one.
RoutePredicate removeEveryRoute();

} // namespace kelmar::core
