// What every provider definition shares. A provider is a process-wide, immutable description
// of how to create one value; the value itself lives in a ProviderScope, created on first
// read. Provider definitions are compared by address: declare them once (`extern` in a header,
// defined in one source file), never as temporaries.
#pragma once

#include <QString>

#include <any>

namespace kelmar::core {

class ProviderElement;
class ProviderScope;

struct ProviderOptions {
    static ProviderOptions autoDisposed(QString name = {}) { return {true, std::move(name)}; }

    // Dispose the value when the last watcher goes (checked once control returns to the event
    // loop, so that a watcher replaced in the same turn keeps it).
    bool autoDispose = false;
    // For diagnostics only.
    QString name;
};

// Replaces a provider's (or a whole family's) creation function inside one scope.
struct Override {
    const void *target = nullptr; // a provider or a ProviderFamilyBase
    std::any create;              // the target's Create type
};

class ProviderBase {
public:
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    bool isAutoDispose() const { return m_options.autoDispose; }
    const QString &name() const { return m_options.name; }
    // The family this provider belongs to, or null.
    const void *familyKey() const { return m_family; }

protected:
    explicit ProviderBase(ProviderOptions options)
        : m_options(std::move(options)) {}

    // Builds this provider's element in `scope`. `create` is an override's creation function
    // (a std::any holding this provider's Create type), or null for the provider's own.
    virtual ProviderElement *createElement(ProviderScope &scope, const std::any *create) const = 0;
    // A family override (std::any of the family's Create) bound to this member's argument.
    virtual std::any bindFamilyOverride(const std::any &familyCreate) const {
        Q_UNUSED(familyCreate);
        return {};
    }
    void setFamily(const void *family) { m_family = family; }

private:
    friend class ProviderScope;
    ProviderOptions m_options;
    const void *m_family = nullptr;
};

// Base of provider families, so that a scope can find and invalidate all members of one.
class ProviderFamilyBase {
public:
    ProviderFamilyBase() = default;
    ProviderFamilyBase(const ProviderFamilyBase &) = delete;
    ProviderFamilyBase &operator=(const ProviderFamilyBase &) = delete;
    const void *familyKey() const { return this; }

protected:
    ~ProviderFamilyBase() = default;
};

} // namespace kelmar::core
