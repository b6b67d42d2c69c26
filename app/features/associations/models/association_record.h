// One row of `associations`: the tenant's identity, public profile, preferences edited on the
// settings page, branding images, lifecycle state and the staff review state. Readers take the
// documented defaults for missing preference columns instead of relying on the database's own.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar::associations {

struct AssociationRecord {
    // Defaults of missing (null) columns.
    static constexpr auto defaultDuesFrequency = "monthly";
    static constexpr auto defaultDateFormat = "DD/MM/YYYY";
    static constexpr auto defaultTimeFormat = "24h";
    static constexpr auto defaultTimezone = "UTC";
    static constexpr auto defaultCurrency = "USD";

    QString id;
    QString name;
    QString type;
    QString slug;
    std::optional<QString> establishmentDate;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> website;
    std::optional<QString> state;
    QString country;
    // As stored; `effectiveCurrency()` is what readers use.
    std::optional<QString> currency;
    std::optional<QString> description;
    std::optional<QString> mission;
    std::optional<QString> vision;
    std::optional<QString> assocCustomId;
    bool openForRegistration = true;
    QString duesFrequency = QString::fromLatin1(defaultDuesFrequency);
    QString dateFormat = QString::fromLatin1(defaultDateFormat);
    QString timeFormat = QString::fromLatin1(defaultTimeFormat);
    QString timezone = QString::fromLatin1(defaultTimezone);
    std::optional<QString> facebookUrl;
    std::optional<QString> twitterUrl;
    std::optional<QString> linkedinUrl;
    std::optional<QString> instagramUrl;
    std::optional<QString> bannerUrl;
    std::optional<QString> avatarUrl;
    // As stored (may be missing); see isActive()/isInactiveForRecovery().
    std::optional<QString> status;
    bool isPaused = false;
    std::optional<QString> pauseStartedAt;
    std::optional<bool> isActiveFlag;
    std::optional<QString> platformStatus;
    std::optional<QString> platformReviewReason;
    std::optional<QString> lastSuperAdminActionAt;
    std::optional<QString> suspendedAt;
    std::optional<QString> flaggedAt;
    std::optional<QString> archivedAt;
    QString createdAt;
    std::optional<QString> updatedAt;

    // The row as it came (the data export copies the whole row).
    QJsonObject raw;

    // Lenient: values of an unexpected kind read as missing; numbers are not texts.
    static AssociationRecord fromJson(const QJsonObject &row);
    // Every column the record knows, nulls included.
    QJsonObject toJson() const;

    // "USD" when missing or blank.
    QString effectiveCurrency() const;
    // The guard's reading: a missing status counts as active.
    bool isStatusActive() const;
    // Active and not paused.
    bool isActive() const { return isStatusActive() && !isPaused; }
    // The recovery center's reading: a missing status counts as inactive.
    bool isInactiveForRecovery() const;
    // The staff review state, falling back to `status` when empty.
    QString displayPlatformStatus() const;
};

} // namespace kelmar::associations
