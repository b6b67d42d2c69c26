// The page "Add Super Admin": the invitation form (names, work e-mail, phone, level, job title,
// department), checked when sent; one invitation per press. Pushed by the staff directory;
// closes with true after a sent invitation.
//
// Object names: "CreateSuperAdminPage", the inputs "firstNameField", "lastNameField",
// "emailField", "phoneField", "jobTitleField", "departmentField" (each with "<name>Error"),
// "levelField", "inviteNote", "sendInvitation".
#pragma once

#include <QMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelmar::super_admin {

class CreateSuperAdminPage final : public QWidget {
    Q_OBJECT
public:
    explicit CreateSuperAdminPage(bool canCreateOwner, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QString chosenLevel() const { return m_level; }
    // The levels the menu offers, in order.
    QStringList levels() const;

    // The message of an input's check, empty when valid.
    static QString validate(const QString &value, const QString &label, bool required, bool email);

    QCoro::Task<> _submit();

private:
    QLineEdit *_field(const QString &name, const QString &label, const QString &icon,
                      bool required = false, bool email = false);
    bool validateForm();
    void setBusy(bool busy);

    bool m_canCreateOwner;
    bool m_busy = false;
    QString m_level = QStringLiteral("admin");
    struct Field {
        QLineEdit *input;
        QLabel *error;
        QString label;
        bool required;
        bool email;
    };
    QList<Field> m_fields;
    QComboBox *m_levelInput;
    QPushButton *m_send;
};

} // namespace kelmar::super_admin
