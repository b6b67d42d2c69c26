// The second section of the profile page: nine read-only facts about the account, from the held
// profile and the association's name.
#pragma once

#include "features/profile/widgets/profile_section.h"

#include <QList>
#include <QString>

#include <optional>

class QLabel;

namespace kelmar::profile {

class AccountInfoCard final : public ProfileSection {
    Q_OBJECT
public:
    AccountInfoCard(ProfileMap profile, std::optional<QString> associationName,
                    QWidget *parent = nullptr);

    void setAssociationName(std::optional<QString> name);
    // The nine values, top to bottom.
    static QList<QString> valuesFor(const QJsonObject &row,
                                    const std::optional<QString> &associationName);

protected:
    void profileChanged() override { sync(); }

private:
    void sync();

    std::optional<QString> m_associationName;
    QList<QLabel *> m_values;
};

} // namespace kelmar::profile
