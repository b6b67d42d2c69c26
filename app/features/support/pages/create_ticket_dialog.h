// The form in which an association user opens a ticket: subject, category, priority, an
// optional related module and a description. It closes with the new ticket's id, or nothing
// when cancelled. Full-screen in windows narrower than kFullScreenBelow, else a dialog of at
// most 720 × 780.
#pragma once

#include <QCoro/QCoroTask>

#include <QVariant>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kelmar::core {
class AppNavigator;
}

namespace kelmar::support {

class CreateTicketDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFullScreenBelow = 700;

    explicit CreateTicketDialog(QWidget *parent = nullptr);

    // Shows the form over `nav` and waits: the new ticket id, or an empty text.
    static QCoro::Task<QString> open(core::AppNavigator *nav);

    bool isSubmitting() const { return m_submitting; }
    QCoro::Task<> _submit();

private:
    bool validate();
    void sync();

    QLineEdit *m_subject;
    QComboBox *m_category;
    QComboBox *m_priority;
    QComboBox *m_module;
    QPlainTextEdit *m_description;
    QLabel *m_subjectError;
    QLabel *m_descriptionError;
    QPushButton *m_submit;
    bool m_submitting = false;
};

} // namespace kelmar::support
