// One listed association in the discovery results: banner, name with its type, location, a
// line of description, "View Community" and "Join". A closed association's "Join" explains
// instead of opening the join request page.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QGridLayout;

namespace kelmar::join_communities {

class CommunityBanner;

class CommunityCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int bannerHeight = 120;
    static constexpr int wideTitleWidth = 400;

    CommunityCard(QString name, QString type, QString country, std::optional<QString> state,
                  std::optional<QString> bannerUrl, bool openForRegistration,
                  std::function<void()> onView, std::function<void()> onJoin,
                  QWidget *parent = nullptr);

    // "kel<n>.png" with n = (epoch milliseconds mod 60) + 1.
    static QString fallbackBannerPath(qint64 epochMs);
    // The "Registration Closed" dialog for `name` on the navigator of `context`.
    static void showRegistrationClosedDialog(QWidget *context, const QString &name);
    // The banner shown: the address's picture once loaded, else the numbered asset.
    QString shownBanner() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(class QMouseEvent *event) override;

private:
    void _showRegistrationClosedDialog();
    void placeTitle();

    QString m_name;
    bool m_open;
    std::function<void()> m_onView;
    std::function<void()> m_onJoin;
    CommunityBanner *m_banner = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_chip = nullptr;
    QGridLayout *m_titleGrid = nullptr;
};

} // namespace kelmar::join_communities
