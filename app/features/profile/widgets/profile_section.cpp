/*
 * Keeps the shared profile map behind a styled card and calls the subclass's hooks when another
 * map arrives or the card is restyled.
 */
#include "features/profile/widgets/profile_section.h"

#include "features/profile/widgets/profile_style.h"

namespace kelmar::profile {

ProfileSection::ProfileSection(const QString &objectName, ProfileMap profile, QWidget *parent)
    : QFrame(parent)
    , m_profile(profile ? std::move(profile) : std::make_shared<QJsonObject>()) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground, true);
}

void ProfileSection::setProfile(ProfileMap next) {
    // Maps are compared by pointer, so values edited inside the held map do not trigger
    // profileChanged().
    if (!next || next == m_profile)
        return;
    m_profile = std::move(next);
    profileChanged();
}

void ProfileSection::restyle() {
    setStyleSheet(cardStyle(profileColors(darkTheme()), objectName()));
    themeChanged();
}

} // namespace kelmar::profile
