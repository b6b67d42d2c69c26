// What the notification center's and the announcements' controllers share: a state that
// belongs to the signed-in user, the three ways of starting a load, and the bookkeeping of a
// fetch that raises a flag while it runs. A reset (sign-out) or another signed-in user starts
// the state over, and a fetch that answers after that is dropped, so that one user's rows never
// enter the next user's state.
#pragma once

#include "core/providers/notifier.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::messaging {

// Stores `change` into `field` when one is given (the copyWith of the states).
template<class T> void takeChange(T &field, const std::optional<T> &change) {
    if (change)
        field = *change;
}

template<class State> class PagedListController : public core::Notifier {
public:
    static constexpr int pageSize = 20;
    using CurrentUser = std::function<std::optional<QString>()>;

    const State &state() const { return m_state; }

    // The first load unless one has completed.
    QCoro::Task<> ensureLoaded() {
        followSignedInUser();
        if (!m_state.initialized) {
            QCoro::Task<> load = _loadInitial();
            co_await load;
        }
    }
    // The first page again, when rows are held.
    QCoro::Task<> refreshInBackground() {
        followSignedInUser();
        if (m_state.initialized && !m_state.items.isEmpty()) {
            QCoro::Task<> refresh = _refreshFirstPage();
            co_await refresh;
        }
    }
    // The first page again, or the first load when none has completed.
    QCoro::Task<> refreshManually() {
        followSignedInUser();
        QCoro::Task<> load = m_state.initialized ? _refreshFirstPage() : _loadInitial();
        co_await load;
    }

    // Back to the initial value; fetches still running are dropped when they answer.
    void reset() {
        ++m_generation;
        m_owner = m_currentUser();
        setState(State{});
    }

protected:
    explicit PagedListController(CurrentUser currentUser, QObject *parent)
        : core::Notifier(parent)
        , m_currentUser(std::move(currentUser)) {
        m_owner = m_currentUser();
    }

    virtual QCoro::Task<> _loadInitial() = 0;
    virtual QCoro::Task<> _refreshFirstPage() = 0;

    void setState(State next) {
        m_state = std::move(next);
        notifyListeners();
    }
    void followSignedInUser() {
        if (m_currentUser() != m_owner)
            reset();
    }
    std::optional<QString> currentUser() const { return m_currentUser(); }

    // Runs `fetch` with `flag` (if any) raised, and lowers it whatever happens. A failure passes
    // on; no value when the state was started over meanwhile (the answer is dropped then).
    template<class R>
    QCoro::Task<std::optional<R>> fetchWhile(bool State::*flag,
                                             std::function<QCoro::Task<R>()> fetch) {
        // The controller may go while the fetch runs (its scope was dropped).
        const QPointer<core::Notifier> self(this);
        const quint64 generation = m_generation;
        if (flag)
            setFlag(flag, true);
        std::optional<R> result;
        try {
            QCoro::Task<R> fetching = fetch();
            result = co_await fetching;
        } catch (...) {
            if (self && stillCurrent(generation) && flag)
                setFlag(flag, false);
            if (!self)
                co_return std::nullopt;
            throw;
        }
        if (!self || !stillCurrent(generation))
            co_return std::nullopt;
        // The flag goes down with the caller's store of the result.
        if (flag)
            m_state.*flag = false;
        co_return result;
    }

private:
    bool stillCurrent(quint64 generation) const {
        return generation == m_generation && m_currentUser() == m_owner;
    }
    void setFlag(bool State::*flag, bool on) {
        State next = m_state;
        next.*flag = on;
        setState(std::move(next));
    }

    CurrentUser m_currentUser;
    State m_state;
    std::optional<QString> m_owner;
    quint64 m_generation = 0;
};

} // namespace kelmar::messaging
