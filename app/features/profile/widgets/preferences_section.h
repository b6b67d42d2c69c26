// The display preferences of the profile page: the theme, through the process-wide theme
// notifier, and the language, of which only English can be chosen (stored in `language`).
#pragma once

#include "core/providers/subscription.h"
#include "features/profile/widgets/profile_section.h"

#include <QList>
#include <QString>

class QLabel;

namespace kelmar::profile {

class ProfileSwitch;

class PreferencesSection final : public ProfileSection {
    Q_OBJECT
public:
    struct Language {
        QString code;
        QString name;
        QString flag;
        bool available;
    };
    static const QList<Language> &languages();
    static QString _getLanguageLabel(const QString &code);

    PreferencesSection(ProfileMap profile, UpdateCallback onUpdate, QWidget *parent = nullptr);

    QString selectedLanguage() const { return m_languageCode; }
    QCoro::Task<> _showLanguageBottomSheet();

protected:
    void profileChanged() override { loadLanguage(); }

private:
    void loadLanguage();
    void syncTheme();

    UpdateCallback m_onUpdate;
    QString m_languageCode = QStringLiteral("en");
    QString m_languageName = QStringLiteral("English");
    QLabel *m_themeIcon = nullptr;
    QLabel *m_themeSubtitle = nullptr;
    ProfileSwitch *m_themeSwitch = nullptr;
    QLabel *m_languageSubtitle = nullptr;
    core::Subscription m_themeWatch;
};

} // namespace kelmar::profile
