// The console's top bar: a menu button (compact only), the search box (it searches nothing), the
// bell with its red dot (it does nothing) and the staff member's avatar, which opens the staff
// profile page; when that page is popped the bar reads the staff row again.
//
// Object names: "consoleTopBar", "consoleMenuButton", "consoleSearch", "consoleBell",
// "consoleAvatar".
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QNetworkAccessManager;

namespace kelmar::super_admin {

// The page the avatar pushes; registered by the staff profile (Part of the console hooks).
void registerProfilePage(std::function<QWidget *()> factory);

class TopBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    TopBar(bool compact, std::function<void()> onMenu, QWidget *parent = nullptr);

    QString initials() const { return m_initials; }
    std::optional<QString> avatarUrl() const { return m_avatarUrl; }
    // Both first letters upper-cased; the first name's alone; else `current`.
    static QString initialsFrom(const QString &firstName, const QString &lastName,
                                const QString &current);

    QCoro::Task<> _loadSuperAdminData();
    QCoro::Task<> _openProfile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAvatar();

    std::optional<QString> m_avatarUrl;
    QString m_initials = QStringLiteral("SA");
    QLabel *m_avatar;
    QNetworkAccessManager *m_network;
};

} // namespace kelmar::super_admin
