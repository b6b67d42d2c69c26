/*
 * Puts a round button on a page and attaches a helper object that keeps it positioned, raised and
 * shown or hidden as the page's events arrive. A click looks up the page's navigator and asks it
 * to maybePop(), so the page's own back handling still has its say.
 */
#include "features/auth/widgets/back_arrow.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_palette.h"
#include "core/theme/material_icons.h"

#include <QEvent>
#include <QPointer>
#include <QToolButton>

namespace kelmar::auth {

namespace {

// Keeps the arrow in its corner, above the page's content, and shown while it leads somewhere.
class BackArrowPlacer final : public QObject {
public:
    // Parented to the arrow, so the helper is deleted with it and nobody has to hold a pointer to
    // it.
    BackArrowPlacer(QWidget *page, QToolButton *arrow)
        : QObject(arrow)
        , m_page(page)
        , m_arrow(arrow) {
        page->installEventFilter(this);
    }

    // Only observes: returning false lets the page handle each event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_page &&
            (event->type() == QEvent::Show || event->type() == QEvent::Resize ||
             event->type() == QEvent::LayoutRequest))
            place();
        return false;
    }

private:
    void place() {
        if (!m_page || !m_arrow)
            return;
        // Looked up on every pass, so a page placed under a navigator after the arrow was made is
        // still found. Visibility is refreshed only by the watched events.
        const core::AppNavigator *nav = core::AppNavigator::of(m_page);
        const bool leads =
            nav && (nav->canPop() || dynamic_cast<core::BackRequestHandler *>(m_page.data()));
        m_arrow->setVisible(leads);
        m_arrow->move(12, 12);
        // Widgets added to the page later stack above the arrow until this runs again.
        m_arrow->raise();
    }

    QPointer<QWidget> m_page;
    QPointer<QToolButton> m_arrow;
};

} // namespace

QToolButton *addBackArrow(QWidget *page) {
    auto *arrow = new QToolButton(page);
    arrow->setObjectName(QStringLiteral("backButton"));
    arrow->setToolTip(QStringLiteral("Back"));
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->setFixedSize(40, 40);
    arrow->setIconSize(QSize(22, 22));
    arrow->setIcon(
        core::MaterialIcons::icon(QStringLiteral("arrow_back"), core::PreLoginPalette::text()));
    arrow->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,0.85);"
                                        "border:1px solid rgba(124,58,237,0.25);"
                                        "border-radius:20px;}"
                                        "QToolButton:hover{background:white;}"));
    QPointer<QWidget> guarded(page);
    QObject::connect(arrow, &QToolButton::clicked, page, [guarded] {
        if (core::AppNavigator *nav = guarded ? core::AppNavigator::of(guarded) : nullptr)
            nav->maybePop();
    });
    new BackArrowPlacer(page, arrow);
    return arrow;
}

} // namespace kelmar::auth
