// The paused-user support page: tells a user whose account is inactive whom to ask for
// reactivation. Built with the data to show at once, or none (the first-screen resolution gives
// none). It stands in under its own name so that the resolution's route exists; the feature
// that owns it replaces it.
#pragma once

#include "features/inactive_user/models/inactive_user_support_data.h"

#include <QWidget>

#include <optional>

namespace kelmar {

class InactiveUserSupportPage : public QWidget {
    Q_OBJECT
public:
    explicit InactiveUserSupportPage(std::optional<InactiveUserSupportData> data = std::nullopt,
                                     QWidget *parent = nullptr);

    const std::optional<InactiveUserSupportData> &data() const { return m_data; }

private:
    std::optional<InactiveUserSupportData> m_data;
};

} // namespace kelmar
