/*
 * Runs one process-wide timer whose ticks rewrite the labels registered through keepRelativeTime.
 */
#include "core/widgets/relative_time.h"

#include <QLabel>

namespace kelmar::core {

RelativeTimeTicker::RelativeTimeTicker() {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RelativeTimeTicker::tick);
    m_timer.start();
}

RelativeTimeTicker &RelativeTimeTicker::instance() {
    static RelativeTimeTicker *ticker = new RelativeTimeTicker; // lives with the process
    return *ticker;
}

void keepRelativeTime(QLabel *label, std::function<QString()> text) {
    label->setText(text());
    // The label is the connection's context, so the connection ends with it and the captured
    // pointer is not used after the label is gone.
    QObject::connect(&RelativeTimeTicker::instance(), &RelativeTimeTicker::ticked, label,
                     [label, text = std::move(text)] {
                         const QString now = text();
                         if (label->text() != now)
                             label->setText(now);
                     });
}

} // namespace kelmar::core
