// The association header card of the role dashboards: avatar, type, name, phone, year of
// establishment, location, the plan chip and a ticker of the latest activity. A tap on the
// avatar opens the association's profile. A process-wide cache per signed-in user lets a card
// opened again draw its last content at once and refresh silently; the card tells its
// dashboard once that its first load has finished.
//
// Object names used by tests: "detailsAvatar", "detailsType", "detailsName", "detailsPhone",
// "detailsEstablished", "detailsLocation", "planChip" (text "planChipName"), "newsLine",
// "newsLoading", "newsEmpty", "detailsError" (with "detailsRetry").
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVariantAnimation;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace associations {

// Empties the card's per-user cache (sign-out, account deletion).
void clearAssociationDetailsCache();
// The association's record was written (its settings saved): every card on screen reads it again
// silently, so that a dashboard under the settings page shows the new name when it is back.
void reloadAssociationDetails();

class AssociationDetails : public QWidget {
    Q_OBJECT
public:
    // Tests shorten these.
    static std::chrono::milliseconds &revealDuration(); // 500 ms
    static std::chrono::milliseconds &tickerInterval(); // 4 s
    static constexpr std::chrono::milliseconds pulseDuration{800};

    // Builds the profile page the avatar opens; defaults to the associations profile page.
    static std::function<QWidget *(const QString &associationId, core::BackendClient *)> &
    profilePageFactory();

    AssociationDetails(std::function<void()> onInitialLoadComplete,
                       core::BackendClient *client = nullptr, QWidget *parent = nullptr);
    ~AssociationDetails() override;

    bool isLoading() const { return _isLoading; }
    bool isNewsLoading() const { return _isNewsLoading; }
    std::optional<QString> error() const { return _error; }
    QString planName() const { return _planName; }
    std::optional<QString> associationId() const { return _associationId; }
    const QStringList &newsItems() const { return _newsItems; }
    int currentNewsIndex() const { return _currentNewsIndex; }
    QHash<QString, QString> displayData() const { return _displayData; }
    bool hasClickedAvatar() const { return _hasClickedAvatar; }
    bool isPulsing() const;

    QCoro::Task<> _loadAssociationData(bool silent = false);
    QCoro::Task<> _onAvatarTap();

    // "#F59E0B" for "free", and so on; by the lower-cased plan name.
    static QColor planColor(const QString &planName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the news of a read already under way.
    QCoro::Task<> _loadNewsItems(QCoro::Task<QJsonArray> read, bool silent);
    void _saveCache();
    void _finishLoading();
    void _notifyInitialLoadComplete();
    void _startNewsTicker();
    void _loadClickedState();
    void _navigateToAssociationProfile();
    void refresh();
    core::BackendClient &backend() const;

    std::function<void()> m_onInitialLoadComplete;
    core::BackendClient *m_client;

    bool _isLoading = true;
    std::optional<QString> _error;
    QString _planName = QStringLiteral("Loading...");
    std::optional<QString> _associationId;
    std::optional<QString> _avatarUrl;
    bool _hasClickedAvatar = false;
    QStringList _newsItems;
    bool _isNewsLoading = true;
    int _currentNewsIndex = 0;
    std::optional<QString> _userId;
    bool _initialLoadNotified = false;
    QHash<QString, QString> _displayData;

    QVariantAnimation *_blurAnimationController = nullptr;
    QVariantAnimation *_bounceController = nullptr;
    QTimer *_newsTimer = nullptr;

    QStackedWidget *m_views = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_type = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_phone = nullptr;
    QLabel *m_established = nullptr;
    QLabel *m_location = nullptr;
    QLabel *m_planChip = nullptr;
    QLabel *m_newsLine = nullptr;
    QLabel *m_newsLoading = nullptr;
    QLabel *m_newsEmpty = nullptr;
};

} // namespace associations
} // namespace kelmar
