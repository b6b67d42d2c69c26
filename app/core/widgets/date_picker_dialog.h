// A calendar dialog over the navigator: a title, a month calendar limited to a first and a last
// selectable day, "Cancel" and "OK". Months and days are written in en_US.
//
// Object names: "datePickerDialog" with "datePickerTitle", "datePickerCalendar",
// "datePickerCancel" and "datePickerOk".
#pragma once

#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace kelmar {

struct DatePickerRequest {
    QDate initial;
    QDate first;
    QDate last;
    QString title;
};

// The picked day, or none when the dialog was cancelled or closed. An initial day outside the
// bounds opens at the nearest bound.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, DatePickerRequest request);

} // namespace kelmar
