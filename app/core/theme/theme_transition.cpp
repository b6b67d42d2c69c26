/*
 * Covers the window with a picture of its old look, applies the new theme beneath it and fades the
 * picture out. The picture is a child of the window and owns its effect and animation, so deleting
 * it ends the whole transition.
 */
#include "core/theme/theme_transition.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

namespace kelmar::core {

void ThemeTransition::run(QWidget *window, const std::function<void()> &applyTheme) {
    if (!window || !window->isVisible() || duration.count() <= 0) {
        applyTheme();
        return;
    }
    // A transition already running is replaced: its snapshot shows an outdated look.
    delete window->findChild<QLabel *>(QStringLiteral("themeTransition"),
                                       Qt::FindDirectChildrenOnly);
    auto *snapshot = new QLabel(window);
    snapshot->setObjectName(QStringLiteral("themeTransition"));
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must come before `applyTheme`, or the new look would be grabbed. The label is still hidden
    // here, so it is not in its own picture.
    snapshot->setPixmap(window->grab());
    snapshot->setGeometry(window->rect());
    snapshot->show();
    snapshot->raise();
    applyTheme();

    auto *effect = new QGraphicsOpacityEffect(snapshot);
    effect->setOpacity(1.0);
    snapshot->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", snapshot);
    fade->setDuration(int(duration.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    fade->start();
}

} // namespace kelmar::core
