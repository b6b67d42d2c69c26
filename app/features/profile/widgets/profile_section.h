// A section of the profile page: a card over the held profile map. The page hands every section
// the same map; a different map is a new profile, which each section takes in `profileChanged`.
#pragma once

#include "features/profile/providers/profile_controller.h"

#include <QFrame>

#include <functional>

namespace kelmar::profile {

// Asks the page to fetch the profile again; returns at once.
using UpdateCallback = std::function<void()>;

class ProfileSection : public QFrame {
    Q_OBJECT
public:
    ProfileSection(const QString &objectName, ProfileMap profile, QWidget *parent = nullptr);

    // Takes `next` when it is another map than the one held.
    void setProfile(ProfileMap next);
    const ProfileMap &profile() const { return m_profile; }
    // Follows the theme in force.
    void restyle();

protected:
    virtual void profileChanged() {}
    virtual void themeChanged() {}

private:
    ProfileMap m_profile;
};

} // namespace kelmar::profile
