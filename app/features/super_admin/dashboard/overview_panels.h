// The eight fixed panels of the console home below the figures. They show content built into
// the program, read nothing and their buttons only respond to the pointer.
//
// Object names: each panel carries its class name; the admin tools' grid is "adminToolsGrid".
#pragma once

#include <QFrame>

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace kelmar::super_admin {

// The rounded card every panel is drawn on, with its title.
class OverviewPanel : public QFrame {
    Q_OBJECT
public:
    OverviewPanel(const QString &objectName, const QString &title, int titleSize,
                  QWidget *parent = nullptr);

protected:
    QVBoxLayout *body() const { return m_body; }
    QHBoxLayout *header() const { return m_header; }

private:
    QVBoxLayout *m_body;
    QHBoxLayout *m_header;
};

class PlatformOverview final : public OverviewPanel {
    Q_OBJECT
public:
    static const QStringList kMonths;
    static const QList<double> kUsers;
    static const QList<double> kRevenue;
    explicit PlatformOverview(QWidget *parent = nullptr);
};

class SystemHealth final : public OverviewPanel {
    Q_OBJECT
public:
    explicit SystemHealth(QWidget *parent = nullptr);
};

class RecentArticles final : public OverviewPanel {
    Q_OBJECT
public:
    explicit RecentArticles(QWidget *parent = nullptr);
};

class SubscriptionDistribution final : public OverviewPanel {
    Q_OBJECT
public:
    explicit SubscriptionDistribution(QWidget *parent = nullptr);
};

class AssociationsSnapshot final : public OverviewPanel {
    Q_OBJECT
public:
    static const QStringList kNames;
    explicit AssociationsSnapshot(QWidget *parent = nullptr);
};

class RecentRegistrations final : public OverviewPanel {
    Q_OBJECT
public:
    explicit RecentRegistrations(QWidget *parent = nullptr);
};

class SystemNotifications final : public OverviewPanel {
    Q_OBJECT
public:
    explicit SystemNotifications(QWidget *parent = nullptr);
};

class AdminTools final : public OverviewPanel {
    Q_OBJECT
public:
    static constexpr int kGridBelow = 768;
    explicit AdminTools(QWidget *parent = nullptr);
    // Two columns under 768, one row of eight otherwise.
    void setCompact(bool compact);
    int columns() const { return m_columns; }

private:
    QList<QWidget *> m_tiles;
    QGridLayout *m_grid;
    int m_columns = 0;
};

} // namespace kelmar::super_admin
