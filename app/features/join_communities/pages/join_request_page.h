// The applicant's form for asking one association for membership, usable signed in or not.
// On success the form gives way to a confirmation; when the address already waits at another
// association, PendingRequestDialog shows that request and may cancel it, after which the form
// is sent again at once. Always drawn in the light pre-login look.
#pragma once

#include "features/join_communities/models/association_model.h"
#include "features/join_communities/services/join_communities_service.h"
#include "features/join_communities/services/pending_request_service.h"

#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QGridLayout;

namespace kelmar::auth {
class ProgressRing;
}

namespace kelmar::join_communities {

// What a failed submission shows: the e-mail error text for the error's text (matched in lower
// case by the first phrase it contains), or none for the other-association marker, which opens
// the pending request dialog instead.
std::optional<QString> joinRequestErrorText(const QString &errorText);

class JoinRequestPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 800;

    explicit JoinRequestPage(AssociationModel association, QWidget *parent = nullptr);
    ~JoinRequestPage() override;

    bool isSubmitting() const { return m_submitting; }
    bool isSubmitted() const { return m_submitted; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _loadUserData();
    QCoro::Task<> _submitRequest();
    bool validate();
    void setEmailError(std::optional<QString> text);
    void sync();

    AssociationModel m_association;
    JoinCommunitiesService m_service;
    bool m_submitting = false;
    bool m_submitted = false;
    quint64 m_generation = 0;
    std::optional<QString> m_emailError;

    QStackedWidget *m_views = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_doneHeading = nullptr;
    QGridLayout *m_names = nullptr;
    QLineEdit *m_first = nullptr;
    QLineEdit *m_last = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_firstError = nullptr;
    QLabel *m_lastError = nullptr;
    QLabel *m_emailFieldError = nullptr;
    QLabel *m_emailErrorLabel = nullptr;
    QPushButton *m_send = nullptr;
    auth::ProgressRing *m_sendRing = nullptr;
    QWidget *m_firstBox = nullptr;
    QWidget *m_lastBox = nullptr;
};

// Shows the applicant's pending request at another association and lets them cancel it.
class PendingRequestDialog : public QWidget {
    Q_OBJECT
public:
    PendingRequestDialog(QString email, std::function<void()> onCancelled,
                         QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // dd/MM/yyyy of an ISO-8601 time (UTC when it has an offset), "Unknown" when it does not
    // parse.
    static QString requestDate(const QJsonValue &createdAt);

private:
    QCoro::Task<> load();
    QCoro::Task<> cancelRequest();
    void sync();

    QString m_email;
    std::function<void()> m_onCancelled;
    PendingRequestService m_service;
    std::optional<QJsonObject> m_request;
    bool m_loading = true;
    bool m_cancelling = false;

    QWidget *m_spinner = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_association = nullptr;
    QLabel *m_date = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace kelmar::join_communities
