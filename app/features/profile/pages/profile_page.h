// The signed-in user's own profile page, pushed by the avatar of every role dashboard's top bar.
// It loads the profile through `profileProvider` and hands every section the held map itself;
// a section writes to the backend and then asks for a fresh fetch (`onUpdate`), whose new map
// every section takes as a new profile. The first opening in a process is drawn blurred until
// the profile has come; a re-opening draws the held profile at once and refreshes it behind.
#pragma once

#include "core/providers/subscription.h"
#include "features/profile/providers/profile_controller.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QGraphicsBlurEffect;
class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace kelmar::profile {

class AccountActions;
class AccountInfoCard;
class NotificationSettings;
class PreferencesSection;
class ProfileHeader;
class SecuritySection;

class ProfilePage final : public QWidget {
    Q_OBJECT
public:
    // Over `controller` (tests), else the process-wide `profileProvider`.
    explicit ProfilePage(QWidget *parent = nullptr, ProfileController *controller = nullptr);
    ~ProfilePage() override;

    bool isLoading() const { return m_isLoading; }
    bool isEditing() const { return m_isEditing; }
    bool isWide() const { return m_wide; }
    // The overlay's progress, 0 (fully blurred) to 1 (clear).
    double revealValue() const { return m_reveal; }
    const ProfileMap &profile() const { return m_profile; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // The sections' `onUpdate`.
    QCoro::Task<> _loadUserData();
    void onToggleEdit();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> firstLoad();
    void _applyProfileState(const ProfileState &state, bool animated);
    void _finishLoading();
    void _onScroll(int offset);
    void placeSections();
    void syncTheme();
    void syncOverlay();
    ProfileController &controller() const;

    ProfileController *m_controller;
    ProfileMap m_profile = std::make_shared<QJsonObject>();
    std::optional<QString> m_associationName;
    bool m_isEditing = false;
    bool m_isLoading = true;
    bool m_wide = false;
    bool m_placed = false;
    double m_reveal = 0.0;
    double m_scrollOffset = 0.0;

    QWidget *m_appBar = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_identity = nullptr;
    QLabel *m_identityAvatar = nullptr;
    QLabel *m_identityName = nullptr;
    QGraphicsOpacityEffect *m_titleOpacity = nullptr;
    QGraphicsOpacityEffect *m_identityOpacity = nullptr;
    QWidget *m_titleArea = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QBoxLayout *m_columns = nullptr;
    QBoxLayout *m_left = nullptr;
    QBoxLayout *m_right = nullptr;
    QWidget *m_overlay = nullptr;
    QGraphicsBlurEffect *m_blur = nullptr;
    QVariantAnimation *m_blurAnimationController = nullptr;
    QString m_shownIdentityAvatar;
    std::optional<bool> m_styledDark;

    ProfileHeader *m_header = nullptr;
    AccountInfoCard *m_info = nullptr;
    SecuritySection *m_security = nullptr;
    NotificationSettings *m_notifications = nullptr;
    PreferencesSection *m_preferences = nullptr;
    AccountActions *m_actions = nullptr;
    core::Subscription m_themeWatch;
};

} // namespace kelmar::profile
