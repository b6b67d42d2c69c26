// Relative times ("Just now", "5 minutes ago") that move on: a label kept by keepRelativeTime
// is written again at every tick of one shared half-minute ticker, for as long as it lives, so a
// page left open never keeps saying "Just now" about an entry an hour old.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QLabel;

namespace kelmar::core {

class RelativeTimeTicker final : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMs = 30000;
    static RelativeTimeTicker &instance();
    // Every kept label at once (the timer's own tick; tests call it after moving the clock).
    void tick() { emit ticked(); }

signals:
    void ticked();

private:
    RelativeTimeTicker();
    QTimer m_timer;
};

// Sets `label` to `text()` now and at every tick while the label lives.
void keepRelativeTime(QLabel *label, std::function<QString()> text);

} // namespace kelmar::core
