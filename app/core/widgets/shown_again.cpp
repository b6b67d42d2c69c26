#include "core/widgets/shown_again.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace kelmar::core {

namespace {

// Lives as the widget's child: the hide of a covered page reaches every shown widget in it, and
// its show on return as well.
class ShownAgainFilter final : public QObject {
public:
    ShownAgainFilter(QWidget *widget, std::function<void()> callback)
        : QObject(widget)
        , m_callback(std::move(callback)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != parent() || event->spontaneous())
            return false;
        if (event->type() == QEvent::Hide) {
            m_covered = m_shown;
        } else if (event->type() == QEvent::Show) {
            m_shown = true;
            if (std::exchange(m_covered, false) && m_callback)
                m_callback();
        }
        return false;
    }

private:
    std::function<void()> m_callback;
    bool m_shown = false;
    bool m_covered = false;
};

} // namespace

void onShownAgain(QWidget *widget, std::function<void()> callback) {
    if (widget)
        new ShownAgainFilter(widget, std::move(callback));
}

} // namespace kelmar::core
