// An option field of the registration form: a white rounded box showing the current option's
// label (or the field's label in grey while empty) that opens a centred option dialog. Options
// the form marks as not enabled show "(Edit Later)" and ignore taps.
#pragma once

#include "features/auth/registration/registration_options.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;

namespace kelmar {

class RegistrationDropdownField : public QWidget {
    Q_OBJECT
public:
    RegistrationDropdownField(const QString &objectName, const QString &icon, const QString &label,
                              QList<RegistrationOption> options, QString modalHintText = {},
                              bool useEnabledMarks = false, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString &value);
    QString label() const { return m_label; }
    // Empty gives the label followed by " is required".
    bool validate();
    QString errorText() const;

    // Opens the dialog and completes with the chosen value, none when it was dismissed.
    QCoro::Task<> openDialog();

signals:
    void valueChanged(const QString &value);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *buildDialog();
    void sync();

    QString m_icon;
    QString m_label;
    QList<RegistrationOption> m_options;
    QString m_hint;
    bool m_useEnabled;
    QString m_value;
    QWidget *m_box = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace kelmar
