// The notification preferences of the profile page: six switches, each a boolean column of the
// user's own row, written as soon as it is flipped. One switch's writes go out one after another,
// so the stored value ends at the switch's last position however quickly it is flipped.
#pragma once

#include "features/profile/widgets/profile_section.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kelmar::profile {

class ProfileSwitch;

class NotificationSettings final : public ProfileSection {
    Q_OBJECT
public:
    struct Preference {
        const char *column;
        const char *title;
        const char *subtitle;
        bool fallback; // the value of a missing or null column
    };
    static const std::array<Preference, 6> &preferences();

    NotificationSettings(ProfileMap profile, UpdateCallback onUpdate, QWidget *parent = nullptr);

    bool value(int index) const;
    // Whether a write of row `index` is out or waiting (tests).
    bool isSaving(int index) const;

protected:
    void profileChanged() override { _loadUserPreferences(); }

private:
    void _loadUserPreferences();
    void flipped(int index, bool on);
    QCoro::Task<> drain(int index);
    QCoro::Task<bool> _savePreference(QString column, bool on);

    UpdateCallback m_onUpdate;
    std::array<ProfileSwitch *, 6> m_switches{};
    std::array<bool, 6> m_writing{};
    std::array<std::optional<bool>, 6> m_pending{};
};

} // namespace kelmar::profile
