/*
 * Builds one row with a switch per entry of a static table and writes each flip to the user's row
 * in the `users` table. The table index ties everything together: the same number selects the
 * text, the column, the switch, the write flag and the waiting value. A flip is parked by flipped
 * and picked up by drain, which sends one write at a time through _savePreference and then asks
 * the owner to reload. Loading a profile sets the switches silently, so it never starts a write.
 */
#include "features/profile/widgets/notification_settings.h"

#include "core/backend/backend_client.h"
#include "core/services/one_signal_service.h"
#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_switch.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelmar::profile {

// The order is the order on the page and the index used by the per-row arrays, whose size of 6 is
// fixed in the class. The constructor also places its divider by index, so moving or adding an
// entry affects both.
const std::array<NotificationSettings::Preference, 6> &NotificationSettings::preferences() {
    static const std::array<Preference, 6> rows{{
        {"email_notifications", "Email Notifications", "Receive updates via email", true},
        {"sms_notifications", "SMS Notifications", "Receive updates via text message", false},
        {"app_notifications", "App Notifications", "Receive push notifications", true},
        {"event_reminders", "Event Reminders", "Get reminders about upcoming events", true},
        {"payment_alerts", "Payment Alerts", "Receive payment confirmation and reminders", true},
        {"newsletter_updates", "Newsletter Updates", "Weekly newsletter with association news",
         false},
    }};
    return rows;
}

NotificationSettings::NotificationSettings(ProfileMap profile, UpdateCallback onUpdate,
                                           QWidget *parent)
    : ProfileSection(QStringLiteral("notificationSettings"), std::move(profile), parent)
    , m_onUpdate(std::move(onUpdate)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(iconLabel(QStringLiteral("notifications_outlined"), 22, kAccent));
    heading->addWidget(
        toneLabel(QStringLiteral("Notification Preferences"), 18, QStringLiteral("text"), 600), 1);
    column->addLayout(heading);
    for (int i = 0; i < int(preferences().size()); ++i) {
        const Preference &p = preferences()[i];
        // Splits the three channel rows, 0 to 2, from the three topic rows that follow.
        if (i == 3)
            column->addWidget(divider());
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(toneLabel(QString::fromLatin1(p.title), 15, QStringLiteral("text"), 500));
        texts->addWidget(toneLabel(QString::fromLatin1(p.subtitle), 12, QStringLiteral("muted")));
        row->addLayout(texts, 1);
        auto *toggle = new ProfileSwitch;
        toggle->setObjectName(QStringLiteral("preference_") + QString::fromLatin1(p.column));
        // The index is captured by value, since the loop variable is gone by the time a switch is
        // flipped.
        connect(toggle, &ProfileSwitch::toggled, this, [this, i](bool on) { flipped(i, on); });
        m_switches[i] = toggle;
        row->addWidget(toggle);
        column->addLayout(row);
    }
    _loadUserPreferences();
    restyle();
}

// Reads what the switch shows, which may be ahead of the stored value while a write is out.
bool NotificationSettings::value(int index) const {
    return m_switches[index]->isChecked();
}

bool NotificationSettings::isSaving(int index) const {
    return m_writing[index] || m_pending[index].has_value();
}

void NotificationSettings::_loadUserPreferences() {
    for (int i = 0; i < int(preferences().size()); ++i) {
        const QJsonValue v = profile()->value(QString::fromLatin1(preferences()[i].column));
        // A value that is not a JSON boolean, such as null, a missing column or a string, gives
        // the row's fallback.
        const bool on = v.isBool() ? v.toBool() : preferences()[i].fallback;
        // Without the blocker, setting the switch would emit toggled and write the loaded value
        // straight back.
        const QSignalBlocker quiet(m_switches[i]);
        m_switches[i]->setChecked(on);
        m_switches[i]->update();
    }
}

// Keeps just the latest position. If a write is already out, the running drain finds the new value
// when it returns, so a second loop for the same row is never started.
void NotificationSettings::flipped(int index, bool on) {
    m_pending[index] = on;
    if (!m_writing[index])
        drain(index);
}

// Writes until no flip is waiting. If a switch goes on, off, on while the first write is out, that
// write stores on, the off is overwritten, and one further write stores the final on: three flips,
// two writes.
QCoro::Task<> NotificationSettings::drain(int index) {
    // The widget may be destroyed during the write, so the pointer is tested before each use of a
    // member after it.
    QPointer<NotificationSettings> self(this);
    m_writing[index] = true;
    const QString column = QString::fromLatin1(preferences()[index].column);
    bool saved = false;
    while (self && m_pending[index]) {
        const bool on = *m_pending[index];
        // Cleared before the write starts, so that a value found afterwards must come from a newer
        // flip.
        m_pending[index].reset();
        // Holds the result of the latest write, which alone decides whether a reload is requested.
        saved = co_await _savePreference(column, on);
    }
    if (!self)
        co_return;
    m_writing[index] = false;
    // One reload once the switch's writes are done.
    if (saved && m_onUpdate)
        m_onUpdate();
}

// Returns true once each step has succeeded, and false when nobody is signed in or a step throws.
// It touches no member of the widget, so it can finish after the widget has gone; the column name
// is taken by value for the same reason.
QCoro::Task<bool> NotificationSettings::_savePreference(QString column, bool on) {
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const std::optional<core::User> user = client.auth().currentUser();
        if (!user)
            co_return false;
        const QJsonObject values{{column, on}};
        core::PostgrestQuery update = client.from(QStringLiteral("users"));
        update.update(values).eq(QStringLiteral("id"), user->id);
        co_await update.execute();
        // This one also has to reach the push service. The sync runs after the row update, so a
        // failed update leaves the push state as it was.
        if (column == QLatin1String("app_notifications")) {
            auto syncCurrentUserTask = OneSignalService::instance().syncCurrentUser(on);
            co_await syncCurrentUserTask;
        }
        co_return true;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Error saving preference: " + QString::fromUtf8(e.what());
    }
    co_return false;
}

} // namespace kelmar::profile
