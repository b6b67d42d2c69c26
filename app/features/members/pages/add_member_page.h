// The form with which an administrator or secretary adds one person: it files a pending join
// request in the association's name ("Added by <role>"), which an administrator then approves
// on the pending-requests page. The chosen role shows on the form only; the request has none.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelmar::members {

struct RoleOption {
    QString value;
    QString label;
    QString icon; // Material icon name
    QString description;
};

class AddMemberPage : public QWidget {
    Q_OBJECT
public:
    explicit AddMemberPage(QWidget *parent = nullptr);
    ~AddMemberPage() override;

    static const QList<RoleOption> &roles();
    static QString _resolveActorRoleLabel(const std::optional<QString> &slug);
    // The e-mail field check: empty, or the address pattern on the trimmed text.
    static std::optional<QString> emailFieldError(const QString &text);

    const RoleOption &selectedRole() const { return m_role; }
    bool isLoading() const { return m_isLoading; }

private:
    QCoro::Task<> _loadAssociationId();
    QCoro::Task<> _saveMember();
    QCoro::Task<bool> _validateEmail(QString email);
    QCoro::Task<> _showRoleBottomSheet();
    QCoro::Task<> _showSuccessDialog();
    void sync();

    RoleOption m_role;
    bool m_isLoading = false;
    std::optional<QString> m_associationId;
    std::optional<QString> m_associationName;
    std::optional<QString> m_emailError;
    QString m_actorRoleLabel = QStringLiteral("Member");

    QLineEdit *m_first = nullptr;
    QLineEdit *m_last = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_phone = nullptr;
    QLabel *m_firstError = nullptr;
    QLabel *m_lastError = nullptr;
    QLabel *m_emailFieldError = nullptr;
    QLabel *m_roleIcon = nullptr;
    QLabel *m_roleLabel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kelmar::members
