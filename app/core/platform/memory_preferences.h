// Test double of the preference store: a map in memory that can also pretend to be unavailable.
#pragma once

#include "core/platform/preferences.h"

#include <QHash>

namespace kelmar::platform {

class MemoryPreferences final : public Preferences {
public:
    bool isAvailable() const override { return available; }
    QVariant value(const QString &key, const QVariant &fallback = {}) const override {
        return values.value(key, fallback);
    }
    void setValue(const QString &key, const QVariant &value) override { values.insert(key, value); }
    void remove(const QString &key) override { values.remove(key); }
    bool contains(const QString &key) const override { return values.contains(key); }

    QHash<QString, QVariant> values;
    bool available = true;
};

} // namespace kelmar::platform
