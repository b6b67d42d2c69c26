/*
 * Puts a calendar into a navigator dialog and suspends the caller until that dialog ends. Both
 * buttons end it through close(), which removes the dialog's route with a result, and the awaited
 * value is then turned into a day or none.
 */
#include "core/widgets/date_picker_dialog.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

// Removes exactly the route that holds the content, not whichever is on top. Without a route, or
// once the route has no navigator, it does nothing.
void close(QWidget *content, const QVariant &result) {
    core::Route *route = core::Route::of(content);
    if (route && route->navigator())
        route->navigator()->removeRoute(route, result);
}

} // namespace

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, DatePickerRequest request) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(20, 20, 20, 16);
    auto *title = new QLabel(request.title);
    title->setObjectName(QStringLiteral("datePickerTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:700;font-size:16px;"));
    v->addWidget(title);
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setMinimumDate(request.first);
    calendar->setMaximumDate(request.last);
    // With bounds of 1 and 31 March, 5 April opens at 31 March. An invalid date compares below
    // each valid one, so it opens at the first day.
    QDate initial = request.initial;
    if (initial > request.last)
        initial = request.last;
    if (initial < request.first)
        initial = request.first;
    calendar->setSelectedDate(initial);
    v->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("datePickerOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    // With the dialog as context, the connections end when it is destroyed, so the captured
    // pointers aren't used after that.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { close(dialog, {}); });
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [dialog, calendar] { close(dialog, calendar->selectedDate()); });
    const QVariant result = co_await nav->showDialog(dialog);
    // Cancel sends an empty value, which can't convert to a date; an invalid date is turned into
    // none as well.
    if (!result.canConvert<QDate>() || !result.toDate().isValid())
        co_return std::nullopt;
    co_return result.toDate();
}

} // namespace kelmar
