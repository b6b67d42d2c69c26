/*
 * Builds a theme row with a switch and a language row that opens a bottom sheet. The theme is not
 * kept here: the switch asks the shared notifier to toggle, and the notifier's change comes back
 * through a subscription that redraws icon, subtitle and switch. The language is kept here as a
 * code and its name, filled from the profile and replaced by a choice in the sheet, which is then
 * written to the user's row. Both paths start from labels created empty, so the constructor has to
 * run the two loading steps before it ends.
 */
#include "features/profile/widgets/preferences_section.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/providers/theme_provider.h"
#include "core/theme/material_icons.h"
#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_switch.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::profile {

namespace {

// Makes a plain row of labels behave like a button by running its callback on a left release. It
// declares no signals or slots, so it needs no Q_OBJECT and can stay local to this file.
class LanguageRow final : public QWidget {
public:
    explicit LanguageRow(std::function<void()> onPress)
        : m_onPress(std::move(onPress)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && m_onPress)
            m_onPress();
    }

private:
    std::function<void()> m_onPress;
};

// Looked up in the root scope on each call, so no reference has to be kept in the section.
core::ThemeNotifier &themeNotifier() {
    return core::ProviderScope::root().read(core::themeModeProvider);
}

} // namespace

// The list order is the order in the sheet. The last field decides whether an entry can be pressed
// there; making another language available also requires loadLanguage to accept its code.
const QList<PreferencesSection::Language> &PreferencesSection::languages() {
    static const QList<Language> all{
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("🇺🇸"), true},
        {QStringLiteral("fr"), QStringLiteral("French"), QStringLiteral("🇫🇷"), false},
        {QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("🇪🇸"), false},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("🇩🇪"), false},
        {QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("🇮🇹"), false},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("🇵🇹"), false},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), QStringLiteral("🇸🇦"), false},
        {QStringLiteral("zh"), QStringLiteral("Chinese"), QStringLiteral("🇨🇳"), false},
        {QStringLiteral("ja"), QStringLiteral("Japanese"), QStringLiteral("🇯🇵"), false},
    };
    return all;
}

// A linear search by exact code, so "de" gives "German", while an unknown code such as "xx" falls
// back to "English".
QString PreferencesSection::_getLanguageLabel(const QString &code) {
    for (const Language &l : languages())
        if (l.code == code)
            return l.name;
    return QStringLiteral("English");
}

PreferencesSection::PreferencesSection(ProfileMap profile, UpdateCallback onUpdate, QWidget *parent)
    : ProfileSection(QStringLiteral("preferencesSection"), std::move(profile), parent)
    , m_onUpdate(std::move(onUpdate)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);
    column->addWidget(toneLabel(QStringLiteral("Preferences"), 18, QStringLiteral("text"), 600));

    auto *theme = new QHBoxLayout;
    theme->setSpacing(12);
    m_themeIcon = new QLabel;
    m_themeIcon->setFixedSize(24, 24);
    theme->addWidget(m_themeIcon);
    auto *themeTexts = new QVBoxLayout;
    themeTexts->setSpacing(2);
    themeTexts->addWidget(toneLabel(QStringLiteral("Theme"), 15, QStringLiteral("text"), 500));
    // Starts empty; syncTheme fills it, together with the icon and the switch position.
    m_themeSubtitle =
        toneLabel({}, 12, QStringLiteral("muted"), 400, QStringLiteral("preferencesThemeSubtitle"));
    themeTexts->addWidget(m_themeSubtitle);
    theme->addLayout(themeTexts, 1);
    m_themeSwitch = new ProfileSwitch;
    m_themeSwitch->setObjectName(QStringLiteral("preferencesThemeSwitch"));
    // This toggles instead of passing the new position, so it depends on syncTheme keeping the
    // switch equal to the notifier's mode.
    connect(m_themeSwitch, &ProfileSwitch::toggled, this, [] { themeNotifier().toggleTheme(); });
    theme->addWidget(m_themeSwitch);
    column->addLayout(theme);
    column->addWidget(divider());

    // The press starts the coroutine and drops its task; the coroutine itself guards against the
    // section going away.
    auto *languageRow = new LanguageRow([this] { _showLanguageBottomSheet(); });
    languageRow->setObjectName(QStringLiteral("preferencesLanguage"));
    auto *language = new QHBoxLayout(languageRow);
    language->setContentsMargins(0, 0, 0, 0);
    language->setSpacing(12);
    language->addWidget(iconLabel(QStringLiteral("language"), 24, kAccent));
    auto *languageTexts = new QVBoxLayout;
    languageTexts->setSpacing(2);
    languageTexts->addWidget(
        toneLabel(QStringLiteral("Language"), 15, QStringLiteral("text"), 500));
    m_languageSubtitle = toneLabel({}, 12, QStringLiteral("muted"), 400,
                                   QStringLiteral("preferencesLanguageSubtitle"));
    languageTexts->addWidget(m_languageSubtitle);
    language->addLayout(languageTexts, 1);
    language->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, QColor(0x9A, 0xA3, 0xB4)));
    column->addWidget(languageRow);

    // The subscription is held in a member so that it lasts as long as the section. It reports
    // changes of the theme, while the direct call to syncTheme below sets the first state.
    m_themeWatch =
        core::ProviderScope::root().watch(core::themeModeProvider, this, [this] { syncTheme(); });
    loadLanguage();
    syncTheme();
    restyle();
}

// Accepts nothing but the stored string "en". A missing value, a non-string or another code such
// as "fr" is shown as English too, in line with the one entry marked available.
void PreferencesSection::loadLanguage() {
    const QJsonValue stored = profile()->value(QStringLiteral("language"));
    m_languageCode = stored.isString() && stored.toString() == QLatin1String("en")
                         ? stored.toString()
                         : QStringLiteral("en");
    m_languageName = _getLanguageLabel(m_languageCode);
    m_languageSubtitle->setText(m_languageName);
}

// Takes the state from the notifier and not from the switch, so a theme change made elsewhere
// shows up here as well.
void PreferencesSection::syncTheme() {
    const bool dark = themeNotifier().mode() == core::ThemeMode::Dark;
    m_themeIcon->setPixmap(core::MaterialIcons::pixmap(
        dark ? QStringLiteral("dark_mode") : QStringLiteral("light_mode"), 24, kAccent));
    m_themeSubtitle->setText(dark ? QStringLiteral("Dark mode enabled")
                                  : QStringLiteral("Light mode enabled"));
    // Without the blocker, a theme change made elsewhere would move the switch, emit toggled and
    // toggle the theme straight back.
    const QSignalBlocker quiet(m_themeSwitch);
    m_themeSwitch->setChecked(dark);
    m_themeSwitch->update();
}

// Builds the sheet anew for each opening, waits for it to close, then updates the label and writes
// the choice. The section can disappear during either wait, which is why a guarded pointer is
// checked after them.
QCoro::Task<> PreferencesSection::_showLanguageBottomSheet() {
    QPointer<PreferencesSection> self(this);
    // Without a navigator there is nowhere to show the sheet, so this leaves before anything is
    // allocated.
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    // The colours are read once per opening, so the sheet keeps the theme it was opened with.
    const ProfileColors colors = profileColors(darkTheme());
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("languageSheet"));
    QVBoxLayout *column =
        choiceSheetFrame(sheet, QStringLiteral("language"), QStringLiteral("Select Language"),
                         QStringLiteral("languageSheetClose"));
    column->addWidget(
        textLabel(QStringLiteral("Choose your preferred language"), 13, colors.muted));
    // Puts a divider between entries but not above the first one.
    bool first = true;
    for (const Language &l : languages()) {
        if (!first)
            column->addWidget(divider());
        first = false;
        const bool selected = l.code == m_languageCode;
        // The suffix has three forms: a tick for the current language, nothing for another
        // available one, and "Coming soon" for the rest. The globe stands in for an entry without
        // a flag.
        auto *button = new QPushButton((l.flag.isEmpty() ? QStringLiteral("🌐") : l.flag) +
                                       QStringLiteral("  ") + l.name +
                                       (l.available ? (selected ? QStringLiteral("  ✓") : QString())
                                                    : QStringLiteral("    Coming soon")));
        button->setObjectName(QStringLiteral("language_") + l.code);
        button->setFlat(true);
        button->setEnabled(l.available);
        // The current language is drawn bold in the accent colour. The disabled rule comes last
        // and mutes the entries that cannot be pressed.
        button->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:12px;border:none;"
                                             "color:%1;font-weight:%2;}"
                                             "QPushButton:disabled{color:%3;}")
                                  .arg(selected ? kAccent.name() : colors.text.name())
                                  .arg(selected ? 700 : 400)
                                  .arg(colors.muted.name()));
        if (l.available) {
            const QString code = l.code;
            // The code is copied into the handler because the button outlives the loop. With the
            // sheet as context, the connection ends with the sheet.
            connect(button, &QPushButton::clicked, sheet,
                    [sheet, code] { membership_ui::closePopup(sheet, QVariant(code)); });
        }
        column->addWidget(button);
    }
    // Resumes when the sheet closes, with the code handed to closePopup as the result. An invalid
    // value means that no language was chosen, and then nothing is changed or written.
    const QVariant chosen = co_await nav->showBottomSheet(sheet);
    if (!self || !chosen.isValid())
        co_return;
    // The label changes before the write starts, so the choice shows at once. Choosing the current
    // language again goes through the same write.
    m_languageCode = chosen.toString().isEmpty() ? QStringLiteral("en") : chosen.toString();
    m_languageName = _getLanguageLabel(m_languageCode);
    m_languageSubtitle->setText(m_languageName);
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const std::optional<core::User> user = client.auth().currentUser();
        // With nobody signed in there is no row to address, so the choice stays on the page only.
        if (!user)
            co_return;
        const QJsonObject values{{QStringLiteral("language"), m_languageCode}};
        core::PostgrestQuery update = client.from(QStringLiteral("users"));
        update.update(values).eq(QStringLiteral("id"), user->id);
        co_await update.execute();
        // The write may outlast the section, so the callback is reached through the guarded
        // pointer. It runs only after a successful write.
        if (self && m_onUpdate)
            m_onUpdate();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error saving language: " + QString::fromUtf8(e.what());
    }
}

} // namespace kelmar::profile
