// Notifiers: objects that hold state and signal each change. `Notifier` is the base that the
// provider scope listens to; `StateNotifier<T>` holds one value and signals only real changes.
#pragma once

#include <QObject>

#include <concepts>
#include <utility>

namespace kelmar::core {

class Notifier : public QObject {
    Q_OBJECT
public:
    explicit Notifier(QObject *parent = nullptr);
    ~Notifier() override;

signals:
    // The state changed; listeners read it again.
    void changed();

protected:
    void notifyListeners() { emit changed(); }
};

template<class T> class StateNotifier : public Notifier {
public:
    explicit StateNotifier(T initial, QObject *parent = nullptr)
        : Notifier(parent)
        , m_state(std::move(initial)) {}

    const T &state() const { return m_state; }

    // Replaces the state; signals `changed` unless the new state equals the old one.
    void setState(T next) {
        if constexpr (std::equality_comparable<T>) {
            if (next == m_state)
                return;
        }
        m_state = std::move(next);
        notifyListeners();
    }

    template<class F> void update(F &&change) { setState(change(m_state)); }

private:
    T m_state;
};

} // namespace kelmar::core
