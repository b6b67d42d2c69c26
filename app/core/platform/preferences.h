// Local preferences: small values kept between runs (theme choice, badge stamps, per-user flags).
// Code reads and writes them through `preferences()` so that tests can keep them in memory.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

namespace kelmar::platform {

class Preferences {
public:
    virtual ~Preferences() = default;

    // False when the store could not be opened or read (e.g. a corrupt or unreadable file).
    virtual bool isAvailable() const = 0;
    virtual QVariant value(const QString &key, const QVariant &fallback = {}) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const = 0;

    QString stringValue(const QString &key, const QString &fallback = {}) const;
    bool boolValue(const QString &key, bool fallback = false) const;
};

// QSettings: the user's native store (the registry on Windows), or an INI file when a path is
// given.
class QtPreferences final : public Preferences {
public:
    QtPreferences();
    explicit QtPreferences(const QString &iniFilePath);
    ~QtPreferences() override;

    bool isAvailable() const override;
    QVariant value(const QString &key, const QVariant &fallback = {}) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;

private:
    std::unique_ptr<QSettings> m_settings;
};

// The process-wide store; a QtPreferences until replaced.
Preferences &preferences();
// Installs `next` (tests: a MemoryPreferences) and returns the previous store.
std::unique_ptr<Preferences> replacePreferences(std::unique_ptr<Preferences> next);

} // namespace kelmar::platform
