/*
 * Supplies the fixed choice lists for an association's settings and turns stored values into
 * labels, icons and descriptions. Each list is built once, on first use, and handed out by
 * reference, so a position in it stays valid for the whole run. The lookups scan these lists or a
 * small table of their own and answer unknown input with a fallback instead of an error. Most take
 * the stored value, but the type icon and type index take the label, so the two kinds of text must
 * not be mixed.
 */
#include "features/associations/models/association_settings_options.h"

namespace kelmar::associations {

namespace {

// Compares the whole value, case included, and returns the first match. "weekly" gives "Weekly",
// but "Weekly" matches no value and gives the caller's fallback. Lists are short enough that a
// linear scan needs no index.
QString labelOf(const QList<SettingsOption> &options, const QString &value, const char *fallback) {
    for (const SettingsOption &o : options)
        if (o.value == value)
            return o.label;
    return QString::fromUtf8(fallback);
}

} // namespace

// The first text of an entry is the value, the second its label. typeIndex() finds entries by
// label, so labels must stay unique and rewording one breaks the lookup for any text saved or
// passed in the old wording. The third text is the name of an icon, not a glyph, and several types
// share one.
const QList<AssociationTypeOption> &AssociationSettingsOptions::associationTypes() {
    // Colours follow position, not meaning: eight of them repeat in the same order, so the 1st,
    // 9th and 57th entries are all #7C3AED. An entry inserted in the middle breaks that rhythm
    // unless the colours after it are shifted too. Being a function-local static, the list is
    // built on the first call, which C++ makes thread-safe, and later calls return the same
    // object.
    static const QList<AssociationTypeOption> list = {
        {QStringLiteral("advocacy_group"), QString::fromUtf8("Advocacy Group"),
         QStringLiteral("campaign"), QColor("#7C3AED")},
        {QStringLiteral("alumni_association"), QString::fromUtf8("Alumni Association"),
         QStringLiteral("school"), QColor("#2563EB")},
        {QStringLiteral("artisans_association"), QString::fromUtf8("Artisans Association"),
         QStringLiteral("handyman"), QColor("#059669")},
        {QStringLiteral("business_association"), QString::fromUtf8("Business Association"),
         QStringLiteral("business"), QColor("#D97706")},
        {QStringLiteral("charitable_trust"), QString::fromUtf8("Charitable Trust"),
         QStringLiteral("favorite"), QColor("#DC2626")},
        {QStringLiteral("church"), QString::fromUtf8("Church"), QStringLiteral("church"),
         QColor("#0891B2")},
        {QStringLiteral("church_organization"), QString::fromUtf8("Church Organization"),
         QStringLiteral("church"), QColor("#DB2777")},
        {QStringLiteral("civic_organization"), QString::fromUtf8("Civic Organization"),
         QStringLiteral("groups"), QColor("#4F46E5")},
        {QStringLiteral("coaches_association"), QString::fromUtf8("Coaches Association"),
         QStringLiteral("sports"), QColor("#7C3AED")},
        {QStringLiteral("community_association"), QString::fromUtf8("Community Association"),
         QStringLiteral("location_city"), QColor("#2563EB")},
        {QStringLiteral("community_development_committee"),
         QString::fromUtf8("Community Development Committee"), QStringLiteral("developer_board"),
         QColor("#059669")},
        {QStringLiteral("community_group"), QString::fromUtf8("Community Group"),
         QStringLiteral("people"), QColor("#D97706")},
        {QStringLiteral("cooperative_society"), QString::fromUtf8("Cooperative Society"),
         QStringLiteral("handshake"), QColor("#DC2626")},
        {QStringLiteral("cultural_association"), QString::fromUtf8("Cultural Association"),
         QStringLiteral("palette"), QColor("#0891B2")},
        {QStringLiteral("cultural_heritage_group"), QString::fromUtf8("Cultural Heritage Group"),
         QStringLiteral("museum"), QColor("#DB2777")},
        {QStringLiteral("development_foundation"), QString::fromUtf8("Development Foundation"),
         QStringLiteral("account_balance"), QColor("#4F46E5")},
        {QStringLiteral("diaspora_association"), QString::fromUtf8("Diaspora Association"),
         QStringLiteral("flight"), QColor("#7C3AED")},
        {QStringLiteral("employers_association"), QString::fromUtf8("Employers Association"),
         QStringLiteral("work"), QColor("#2563EB")},
        {QStringLiteral("engineering_association"), QString::fromUtf8("Engineering Association"),
         QStringLiteral("engineering"), QColor("#059669")},
        {QStringLiteral("entrepreneurs_association"),
         QString::fromUtf8("Entrepreneurs Association"), QStringLiteral("rocket_launch"),
         QColor("#D97706")},
        {QStringLiteral("environmental_organization"),
         QString::fromUtf8("Environmental Organization"), QStringLiteral("eco"), QColor("#DC2626")},
        {QStringLiteral("faith_based_fellowship"), QString::fromUtf8("Faith-Based Fellowship"),
         QStringLiteral("family_restroom"), QColor("#0891B2")},
        {QStringLiteral("farmers_association"), QString::fromUtf8("Farmers Association"),
         QStringLiteral("agriculture"), QColor("#DB2777")},
        {QStringLiteral("foundation"), QString::fromUtf8("Foundation"),
         QStringLiteral("account_balance"), QColor("#4F46E5")},
        {QStringLiteral("housing_cooperative"), QString::fromUtf8("Housing Cooperative"),
         QStringLiteral("house"), QColor("#7C3AED")},
        {QStringLiteral("human_rights_organization"),
         QString::fromUtf8("Human Rights Organization"), QStringLiteral("gavel"),
         QColor("#2563EB")},
        {QStringLiteral("independent_association"), QString::fromUtf8("Independent Association"),
         QStringLiteral("star"), QColor("#059669")},
        {QStringLiteral("industry_consortium"), QString::fromUtf8("Industry Consortium"),
         QStringLiteral("factory"), QColor("#D97706")},
        {QStringLiteral("labor_union"), QString::fromUtf8("Labor Union"),
         QStringLiteral("handshake"), QColor("#DC2626")},
        {QStringLiteral("legal_association"), QString::fromUtf8("Legal Association"),
         QStringLiteral("gavel"), QColor("#0891B2")},
        {QStringLiteral("market_association"), QString::fromUtf8("Market Association"),
         QStringLiteral("store"), QColor("#DB2777")},
        {QStringLiteral("media_association"), QString::fromUtf8("Media Association"),
         QStringLiteral("mic"), QColor("#4F46E5")},
        {QStringLiteral("medical_association"), QString::fromUtf8("Medical Association"),
         QStringLiteral("medical_services"), QColor("#7C3AED")},
        {QStringLiteral("mosque_committee"), QString::fromUtf8("Mosque Committee"),
         QStringLiteral("church"), QColor("#2563EB")},
        {QStringLiteral("mutual_aid_society"), QString::fromUtf8("Mutual Aid Society"),
         QStringLiteral("volunteer_activism"), QColor("#059669")},
        {QStringLiteral("non_governmental_organization"),
         QString::fromUtf8("Non-Governmental Organization"), QStringLiteral("public"),
         QColor("#D97706")},
        {QStringLiteral("non_profit_organization"), QString::fromUtf8("Non-Profit Organization"),
         QStringLiteral("favorite"), QColor("#DC2626")},
        {QStringLiteral("parents_teachers_association"),
         QString::fromUtf8("Parents\u2013Teachers Association"), QStringLiteral("school"),
         QColor("#0891B2")},
        {QStringLiteral("political_association"), QString::fromUtf8("Political Association"),
         QStringLiteral("how_to_vote"), QColor("#DB2777")},
        {QStringLiteral("professional_association"), QString::fromUtf8("Professional Association"),
         QStringLiteral("work"), QColor("#4F46E5")},
        {QStringLiteral("professional_body"), QString::fromUtf8("Professional Body"),
         QStringLiteral("verified"), QColor("#7C3AED")},
        {QStringLiteral("professional_guild"), QString::fromUtf8("Professional Guild"),
         QStringLiteral("group"), QColor("#2563EB")},
        {QStringLiteral("research_institute"), QString::fromUtf8("Research Institute"),
         QStringLiteral("science"), QColor("#059669")},
        {QStringLiteral("residents_association"), QString::fromUtf8("Residents Association"),
         QStringLiteral("home"), QColor("#D97706")},
        {QStringLiteral("religious_organization"), QString::fromUtf8("Religious Organization"),
         QStringLiteral("church"), QColor("#DC2626")},
        {QStringLiteral("social_club"), QString::fromUtf8("Social Club"),
         QStringLiteral("celebration"), QColor("#0891B2")},
        {QStringLiteral("sports_association"), QString::fromUtf8("Sports Association"),
         QStringLiteral("sports_soccer"), QColor("#DB2777")},
        {QStringLiteral("student_association"), QString::fromUtf8("Student Association"),
         QStringLiteral("school"), QColor("#4F46E5")},
        {QStringLiteral("teachers_association"), QString::fromUtf8("Teachers Association"),
         QStringLiteral("school"), QColor("#7C3AED")},
        {QStringLiteral("technology_association"), QString::fromUtf8("Technology Association"),
         QStringLiteral("computer"), QColor("#2563EB")},
        {QStringLiteral("town_union"), QString::fromUtf8("Town Union"),
         QStringLiteral("location_city"), QColor("#059669")},
        {QStringLiteral("trade_association"), QString::fromUtf8("Trade Association"),
         QStringLiteral("business"), QColor("#D97706")},
        {QStringLiteral("trade_union"), QString::fromUtf8("Trade Union"),
         QStringLiteral("handshake"), QColor("#DC2626")},
        {QStringLiteral("transport_union"), QString::fromUtf8("Transport Union"),
         QStringLiteral("directions_bus"), QColor("#0891B2")},
        {QStringLiteral("volunteer_organization"), QString::fromUtf8("Volunteer Organization"),
         QStringLiteral("volunteer_activism"), QColor("#DB2777")},
        {QStringLiteral("women_association"), QString::fromUtf8("Women Association"),
         QStringLiteral("woman"), QColor("#4F46E5")},
        {QStringLiteral("youth_association"), QString::fromUtf8("Youth Association"),
         QStringLiteral("people"), QColor("#7C3AED")},
    };
    return list;
}

// The third text of an entry is the emoji that duesFrequencyIcon() returns. A new frequency also
// needs its own branch in duesFrequencyDescription(), which does not read this list.
const QList<SettingsOption> &AssociationSettingsOptions::duesFrequencies() {
    static const QList<SettingsOption> list = {
        {QStringLiteral("weekly"), QStringLiteral("Weekly"), QString::fromUtf8("\U0001F4C5")},
        {QStringLiteral("monthly"), QStringLiteral("Monthly"), QString::fromUtf8("\U0001F4C6")},
        {QStringLiteral("quarterly"), QStringLiteral("Quarterly"), QString::fromUtf8("\U0001F4CA")},
        {QStringLiteral("yearly"), QStringLiteral("Yearly"), QString::fromUtf8("\U0001F4C8")},
    };
    return list;
}

// Value and label are the same text here, and the third text is the last day of 2024 written in
// that format; a day above 12 makes the order of day and month plain. The values are tokens, not
// Qt patterns: Qt spells the day "dd" and the year "yyyy", so they can't go straight to
// QDate::toString().
const QList<SettingsOption> &AssociationSettingsOptions::dateFormats() {
    static const QList<SettingsOption> list = {
        {QStringLiteral("DD/MM/YYYY"), QStringLiteral("DD/MM/YYYY"), QStringLiteral("31/12/2024")},
        {QStringLiteral("MM/DD/YYYY"), QStringLiteral("MM/DD/YYYY"), QStringLiteral("12/31/2024")},
        {QStringLiteral("YYYY/MM/DD"), QStringLiteral("YYYY/MM/DD"), QStringLiteral("2024/12/31")},
    };
    return list;
}

// Both samples show the same moment, half past two in the afternoon, so the choices can be
// compared directly. "24h" is also the record's default for a missing column, so it must stay
// among the values.
const QList<SettingsOption> &AssociationSettingsOptions::timeFormats() {
    static const QList<SettingsOption> list = {
        {QStringLiteral("12h"), QStringLiteral("12 hours (AM/PM)"), QStringLiteral("02:30 PM")},
        {QStringLiteral("24h"), QStringLiteral("24 hours"), QStringLiteral("14:30")},
    };
    return list;
}

// The values are IANA zone names, the form QTimeZone accepts, while the labels are for reading
// only. The third text is the zone's standard offset as fixed text; it is not calculated, so New
// York reads "-05:00" all year. Date arithmetic should start from the value, not from this text.
const QList<SettingsOption> &AssociationSettingsOptions::timezones() {
    static const QList<SettingsOption> list = {
        {QStringLiteral("UTC"), QStringLiteral("UTC (Coordinated Universal Time)"),
         QStringLiteral("+00:00")},
        {QStringLiteral("America/New_York"), QStringLiteral("Eastern Time (ET)"),
         QStringLiteral("-05:00")},
        {QStringLiteral("America/Chicago"), QStringLiteral("Central Time (CT)"),
         QStringLiteral("-06:00")},
        {QStringLiteral("America/Denver"), QStringLiteral("Mountain Time (MT)"),
         QStringLiteral("-07:00")},
        {QStringLiteral("America/Los_Angeles"), QStringLiteral("Pacific Time (PT)"),
         QStringLiteral("-08:00")},
        {QStringLiteral("Europe/London"), QStringLiteral("London (GMT)"), QStringLiteral("+00:00")},
        {QStringLiteral("Europe/Paris"), QStringLiteral("Central European Time (CET)"),
         QStringLiteral("+01:00")},
        {QStringLiteral("Europe/Moscow"), QStringLiteral("Moscow Time (MSK)"),
         QStringLiteral("+03:00")},
        {QStringLiteral("Asia/Dubai"), QStringLiteral("Gulf Standard Time (GST)"),
         QStringLiteral("+04:00")},
        {QStringLiteral("Asia/Kolkata"), QStringLiteral("Indian Standard Time (IST)"),
         QStringLiteral("+05:30")},
        {QStringLiteral("Asia/Shanghai"), QStringLiteral("China Standard Time (CST)"),
         QStringLiteral("+08:00")},
        {QStringLiteral("Asia/Tokyo"), QStringLiteral("Japan Standard Time (JST)"),
         QStringLiteral("+09:00")},
        {QStringLiteral("Australia/Sydney"), QStringLiteral("Australian Eastern Time (AET)"),
         QStringLiteral("+10:00")},
        {QStringLiteral("Pacific/Auckland"), QStringLiteral("New Zealand Time (NZT)"),
         QStringLiteral("+12:00")},
        {QStringLiteral("Africa/Lagos"), QStringLiteral("West Africa Time (WAT)"),
         QStringLiteral("+01:00")},
        {QStringLiteral("Africa/Johannesburg"),
         QStringLiteral("South African Standard Time (SAST)"), QStringLiteral("+02:00")},
    };
    return list;
}

// The fallback names the same frequency as AssociationRecord::defaultDuesFrequency, "monthly". If
// that default changes, this text must change with it, as must the fallbacks of the three label
// methods below.
QString AssociationSettingsOptions::duesFrequencyLabel(const QString &value) {
    return labelOf(duesFrequencies(), value, "Monthly");
}

// An unknown format reads the same as the default one, so the label alone does not show that the
// stored value was not recognised.
QString AssociationSettingsOptions::dateFormatLabel(const QString &value) {
    return labelOf(dateFormats(), value, "DD/MM/YYYY");
}

// "12h" gives "12 hours (AM/PM)"; "24h" and an unknown value such as "24" both give "24 hours".
QString AssociationSettingsOptions::timeFormatLabel(const QString &value) {
    return labelOf(timeFormats(), value, "24 hours");
}

// The fallback is the bare "UTC", whereas the stored value "UTC" gives the longer "UTC
// (Coordinated Universal Time)". A valid zone that is not in the list, such as "Asia/Seoul",
// therefore also reads "UTC".
QString AssociationSettingsOptions::timezoneLabel(const QString &value) {
    return labelOf(timezones(), value, "UTC");
}

// Reads `extra`, whose meaning depends on the list: an emoji here, but a sample or an offset in
// the other lists. That is why this scan is tied to duesFrequencies().
QString AssociationSettingsOptions::duesFrequencyIcon(const QString &value) {
    for (const SettingsOption &o : duesFrequencies())
        if (o.value == value)
            return o.extra;
    return QString::fromUtf8("\U0001F4C5");
}

// Compares against literals instead of the list, so the four values are repeated here and must
// match those in duesFrequencies() exactly.
QString AssociationSettingsOptions::duesFrequencyDescription(const QString &value) {
    if (value == QLatin1String("weekly"))
        return QStringLiteral("Members pay dues every week");
    if (value == QLatin1String("monthly"))
        return QStringLiteral("Members pay dues every month");
    if (value == QLatin1String("quarterly"))
        return QStringLiteral("Members pay dues every 3 months");
    if (value == QLatin1String("yearly"))
        return QStringLiteral("Members pay dues once a year");
    // Reached by an empty or unknown value. A frequency added to the list without a branch above
    // would be described as monthly.
    return QStringLiteral("Members pay dues monthly");
}

// Expects the label, not the stored value: "Alumni Association" gives "school", while
// "alumni_association" is not found and gives "business".
QString AssociationSettingsOptions::typeIcon(const QString &typeLabel) {
    const int i = typeIndex(typeLabel);
    // The sign is tested before at(), which requires an index inside the list.
    return i < 0 ? QStringLiteral("business") : associationTypes().at(i).icon;
}

int AssociationSettingsOptions::typeIndex(const QString &typeLabel) {
    // No entry has an empty label, so this only spares the scan when no type is set.
    if (typeLabel.isEmpty())
        return -1;
    const QList<AssociationTypeOption> &types = associationTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types.at(i).label == typeLabel)
            return i;
    return -1;
}

// Expects the stored value, unlike typeIcon() and typeIndex(). The needles are lower case and the
// search is case-sensitive, so "church" gives "Faith-based organizations" but the label "Church"
// falls through to the last line.
QString AssociationSettingsOptions::typeDescription(const QString &typeValue) {
    // Types are grouped under a few short keys; the key picks the line.
    struct Group {
        // Looked for anywhere in the value, not only at its start: "union" covers "labor_union",
        // "town_union" and "transport_union" alike.
        const char *needle;
        const char *line;
    };
    // Order matters, because the first needle found decides. Among the listed types only
    // "trade_union" contains two, "union" and "trade", and both give the same line. A value such
    // as "community_trade_group" would be described by "trade", which stands before "community".
    // Put a new, narrower needle above any broader one it can occur with.
    static const Group groups[] = {
        {"alumni", "Connect graduates and former students"},
        {"non_profit", "Charitable and humanitarian organizations"},
        {"charitable", "Charitable and humanitarian organizations"},
        {"union", "Workers and labor organizations"},
        {"trade", "Workers and labor organizations"},
        {"professional", "For professionals in a specific field"},
        {"social", "Social and recreational clubs"},
        {"church", "Faith-based organizations"},
        {"mosque", "Faith-based organizations"},
        {"religious", "Faith-based organizations"},
        {"faith", "Faith-based organizations"},
        {"sports", "Athletic and sports clubs"},
        {"coaches", "Athletic and sports clubs"},
        {"cultural", "Cultural and heritage groups"},
        {"community", "Local community groups"},
        {"residents", "Local community groups"},
        {"cooperative", "Member-owned cooperatives"},
        {"foundation", "Grant-making foundations"},
    };
    // "housing_cooperative" passes every needle down to "cooperative" and gives "Member-owned
    // cooperatives".
    for (const Group &g : groups)
        if (typeValue.contains(QLatin1String(g.needle)))
            return QString::fromUtf8(g.line);
    // Not only for unknown values: listed types without a needle, such as "youth_association" or
    // "research_institute", end here too, as does an empty value.
    return QStringLiteral("Other types of associations");
}

} // namespace kelmar::associations
