// A text field of the pre-login forms: a white rounded box with a leading icon, the label kept
// inside the box (it never floats), the line edit, an optional trailing widget (eye button,
// spinner), and the validation message in red under the box. A click anywhere on the box focuses
// the input. Validation runs only when the form asks (`validate`), never while typing.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QHBoxLayout;

namespace kelmar::auth {

class AuthTextField : public QWidget {
    Q_OBJECT
public:
    // Gives the message for a value, or an empty text when it passes.
    using Validator = std::function<QString(const QString &)>;

    AuthTextField(const QString &objectName, const QString &label, const QString &hint,
                  const QString &iconName, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    QString label() const { return m_labelText; }

    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Runs the validator and shows its message (or clears it); true when the value passes.
    bool validate();
    void setErrorText(const QString &message);
    QString errorText() const;

    // Keeps one line for the message under the box while there is none, so that a message
    // arriving while the user types (an answer of the backend) moves nothing below the field.
    void reserveErrorLine();

    // A widget at the end of the box (owned by the field).
    void setTrailing(QWidget *widget);
    // The field takes no typing and reports clicks instead (the year field).
    void setTapOnly(bool tapOnly);

signals:
    void textEdited(const QString &text);
    void tapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateBoxStyle();

    QString m_labelText;
    QWidget *m_box = nullptr;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_error = nullptr;
    Validator m_validator;
    bool m_tapOnly = false;
    bool m_errorLineReserved = false;
};

} // namespace kelmar::auth
