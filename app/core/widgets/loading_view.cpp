/*
 * Builds a widget whose grid layout keeps a spinner in the middle, names both after the given
 * object name and returns it; without a parent, the caller owns it.
 */
#include "core/widgets/loading_view.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_spinner.h"

#include <QGridLayout>
#include <QWidget>

namespace kelmar::core {

QWidget *loadingView(const QString &objectName, QWidget *parent) {
    auto *view = new QWidget(parent);
    view->setObjectName(objectName);
    auto *centre = new QGridLayout(view);
    auto *spinner = new BusySpinner(AppTheme::current().palette().primary, 32, view);
    spinner->setObjectName(objectName + QStringLiteral("Spinner"));
    centre->addWidget(spinner, 0, 0, Qt::AlignCenter);
    return view;
}

} // namespace kelmar::core
