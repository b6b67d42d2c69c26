#include "features/shared/widgets/membership_ui.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"

#include <QLabel>

namespace kelmar::membership_ui {

void showColoredSnackBar(QWidget *context, const QString &text, const QColor &background,
                         std::chrono::milliseconds duration, const QString &objectName) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        return;
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border-radius:10px;"
                                        "padding:12px 16px;font-size:14px;}")
                             .arg(background.name()));
    nav->showSnackBar(label, duration);
}

void closePopup(QWidget *content, const QVariant &result) {
    core::Route *route = core::Route::of(content);
    if (route && route->navigator())
        route->navigator()->removeRoute(route, result);
}

QLabel *styledLabel(const QString &text, const QString &css, const QString &objectName, bool wrap) {
    auto *l = new QLabel(text);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    l->setWordWrap(wrap);
    l->setStyleSheet(css);
    return l;
}

} // namespace kelmar::membership_ui
