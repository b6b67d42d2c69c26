// The error banner of the sign-in and reset forms: an error icon and the message in red on a
// light red panel, shown only while a message is set.
#pragma once

#include <QFrame>

class QLabel;

namespace kelmar::auth {

class ErrorBanner : public QFrame {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget *parent = nullptr);
    // An empty message hides the banner.
    void setMessage(const QString &message);
    QString message() const;

private:
    QLabel *m_text;
};

} // namespace kelmar::auth
