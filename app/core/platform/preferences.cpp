/*
 * Stores small settings through QSettings, behind an interface whose process-wide instance sits in
 * a swappable slot. The typed readers rest on the virtual value(), so they work over any store.
 */
#include "core/platform/preferences.h"

#include "core/platform/seam_slot.h"

#include <QSettings>

namespace kelmar::platform {

QString Preferences::stringValue(const QString &key, const QString &fallback) const {
    // Asked without a fallback, so that an invalid variant stands for a missing key; a stored
    // empty string still wins over the fallback.
    const QVariant v = value(key);
    return v.isValid() ? v.toString() : fallback;
}

bool Preferences::boolValue(const QString &key, bool fallback) const {
    const QVariant v = value(key);
    return v.isValid() ? v.toBool() : fallback;
}

QtPreferences::QtPreferences()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Kelmar"), QStringLiteral("Kelmar"))) {}

QtPreferences::QtPreferences(const QString &iniFilePath)
    : m_settings(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat)) {}

QtPreferences::~QtPreferences() = default;

bool QtPreferences::isAvailable() const {
    return m_settings->status() == QSettings::NoError;
}

QVariant QtPreferences::value(const QString &key, const QVariant &fallback) const {
    return m_settings->value(key, fallback);
}

void QtPreferences::setValue(const QString &key, const QVariant &value) {
    // QSettings buffers the change and writes it out later, so a failed write shows in
    // isAvailable() only after that.
    m_settings->setValue(key, value);
}

void QtPreferences::remove(const QString &key) {
    // QSettings also drops the keys below this one: removing "a" removes "a/b" too.
    m_settings->remove(key);
}

bool QtPreferences::contains(const QString &key) const {
    return m_settings->contains(key);
}

namespace {
detail::SeamSlot<Preferences, QtPreferences> &slot() {
    static detail::SeamSlot<Preferences, QtPreferences> s;
    return s;
}
} // namespace

Preferences &preferences() {
    return slot().get();
}

std::unique_ptr<Preferences> replacePreferences(std::unique_ptr<Preferences> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
