/*
 * Draws a titled, otherwise empty card and calls its ready callback once after it is first shown.
 * The first show event queues the report and sets m_reportScheduled; the queued call sets
 * m_reported and runs the callback. Between the two, hasReported() is still false.
 */
#include "features/shared/widgets/placeholder_card.h"

#include "core/theme/app_theme.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar {

PlaceholderCard::PlaceholderCard(const QString &objectName, const QString &title,
                                 std::function<void()> onInitialLoadComplete, QWidget *parent)
    : QFrame(parent)
    , m_title(title)
    , m_onInitialLoadComplete(std::move(onInitialLoadComplete)) {
    setObjectName(objectName);
    const auto &palette = core::AppTheme::current().palette();
    const bool dark = palette.isDark();
    // The rule is bound to `objectName`, so the name has to be valid as a style sheet id; the
    // border then stays off the label.
    setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:16px;}")
                      .arg(objectName, dark ? QStringLiteral("#121417") : QStringLiteral("white"),
                           palette.divider.name()));
    setMinimumHeight(120);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto *label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("cardTitle"));
    label->setWordWrap(true); // in a row of small cards the title takes two lines
    label->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;color:%1;border:none;")
                             .arg(dark ? QStringLiteral("#F5F7FA") : QStringLiteral("#35134A")));
    column->addWidget(label);
    column->addStretch(1);
}

// Show events come again whenever the card is hidden and shown, and the flag lets just the first
// one queue a report. Without a callback nothing is queued.
void PlaceholderCard::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    if (m_reportScheduled || !m_onInitialLoadComplete)
        return;
    m_reportScheduled = true;
    QPointer<PlaceholderCard> self(this);
    // A zero timer runs once control is back in the event loop, so the callback does not run in
    // the middle of showing the page.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_reported)
            return;
        // Set before the call, so that a callback asking hasReported() gets true.
        self->m_reported = true;
        self->m_onInitialLoadComplete();
    });
}

} // namespace kelmar
