/*
 * Holds the choices of the registration form as tables that are built on first use and then kept
 * until the program ends. The accessors return references to function-local statics, so repeated
 * calls cost nothing and callers may keep the reference. The country table covers far more
 * currencies than the form offers, and currencyForCountry joins the two: it looks up the country's
 * currency and passes it on only if the offered list contains it. Adding a currency to that list
 * therefore also makes it reachable from its countries, without a change to the lookup.
 */
#include "features/auth/registration/registration_options.h"

#include <QPair>

namespace kelmar {
const QList<RegistrationOption> &RegistrationOptions::associationTypes() {
    // The lambda is called on the spot, so the list is filled once, during the thread-safe
    // initialisation of the static, and is const from then on.
    static const QList<RegistrationOption> list = [] {
        QList<RegistrationOption> out;
        // Value and label are the same text here, so rewording an entry also changes the value
        // behind it. The entries are read as UTF-8 because of the en dash in the parents and
        // teachers entry; read as Latin-1, its three bytes would become three wrong characters.
        for (const char *t : {"Advocacy Group",
                              "Alumni Association",
                              "Artisans Association",
                              "Business Association",
                              "Charitable Trust",
                              "Church",
                              "Church Organization",
                              "Civic Organization",
                              "Coaches Association",
                              "Community Association",
                              "Community Development Committee",
                              "Community Group",
                              "Cooperative Society",
                              "Cultural Association",
                              "Cultural Heritage Group",
                              "Development Foundation",
                              "Diaspora Association",
                              "Employers Association",
                              "Engineering Association",
                              "Entrepreneurs Association",
                              "Environmental Organization",
                              "Faith-Based Fellowship",
                              "Farmers Association",
                              "Foundation",
                              "Housing Cooperative",
                              "Human Rights Organization",
                              "Independent Association",
                              "Industry Consortium",
                              "Labor Union",
                              "Legal Association",
                              "Market Association",
                              "Media Association",
                              "Medical Association",
                              "Mosque Committee",
                              "Mutual Aid Society",
                              "Non-Governmental Organization",
                              "Non-Profit Organization",
                              "Parents\u2013Teachers Association",
                              "Political Association",
                              "Professional Association",
                              "Professional Body",
                              "Professional Guild",
                              "Research Institute",
                              "Residents Association",
                              "Religious Organization",
                              "Social Club",
                              "Sports Association",
                              "Student Association",
                              "Teachers Association",
                              "Technology Association",
                              "Town Union",
                              "Trade Association",
                              "Trade Union",
                              "Transport Union",
                              "Volunteer Organization",
                              "Women Association",
                              "Youth Association"})
            out.append({QString::fromUtf8(t), QString::fromUtf8(t)});
        return out;
    }();
    return list;
}

const QList<RegistrationOption> &RegistrationOptions::currencies() {
    // The value is the bare three-letter code, which currencyForCountry compares with the country
    // table, so it must match the spelling there exactly. The label repeats the code for the
    // reader only. The enabled flag is left out and keeps its default of true.
    static const QList<RegistrationOption> list = {
        {QStringLiteral("USD"), QStringLiteral("US Dollar (USD)")},
        {QStringLiteral("EUR"), QStringLiteral("Euro (EUR)")},
        {QStringLiteral("GBP"), QStringLiteral("British Pound (GBP)")},
        {QStringLiteral("NGN"), QStringLiteral("Nigerian Naira (NGN)")},
        {QStringLiteral("KES"), QStringLiteral("Kenyan Shilling (KES)")},
        {QStringLiteral("ZAR"), QStringLiteral("South African Rand (ZAR)")},
        {QStringLiteral("CAD"), QStringLiteral("Canadian Dollar (CAD)")},
        {QStringLiteral("AUD"), QStringLiteral("Australian Dollar (AUD)")},
        {QStringLiteral("INR"), QStringLiteral("Indian Rupee (INR)")},
        {QStringLiteral("JPY"), QStringLiteral("Japanese Yen (JPY)")},
        {QStringLiteral("CNY"), QStringLiteral("Chinese Yuan (CNY)")},
        {QStringLiteral("CHF"), QStringLiteral("Swiss Franc (CHF)")},
        {QStringLiteral("SEK"), QStringLiteral("Swedish Krona (SEK)")},
        {QStringLiteral("NOK"), QStringLiteral("Norwegian Krone (NOK)")},
        {QStringLiteral("DKK"), QStringLiteral("Danish Krone (DKK)")},
        {QStringLiteral("PLN"), QStringLiteral("Polish Zloty (PLN)")},
        {QStringLiteral("TRY"), QStringLiteral("Turkish Lira (TRY)")},
        {QStringLiteral("RUB"), QStringLiteral("Russian Ruble (RUB)")},
        {QStringLiteral("BRL"), QStringLiteral("Brazilian Real (BRL)")},
        {QStringLiteral("MXN"), QStringLiteral("Mexican Peso (MXN)")},
        {QStringLiteral("ARS"), QStringLiteral("Argentine Peso (ARS)")},
        {QStringLiteral("EGP"), QStringLiteral("Egyptian Pound (EGP)")},
        {QStringLiteral("GHS"), QStringLiteral("Ghanaian Cedi (GHS)")},
        {QStringLiteral("AED"), QStringLiteral("UAE Dirham (AED)")},
        {QStringLiteral("SAR"), QStringLiteral("Saudi Riyal (SAR)")},
        {QStringLiteral("QAR"), QStringLiteral("Qatari Riyal (QAR)")},
        {QStringLiteral("THB"), QStringLiteral("Thai Baht (THB)")},
        {QStringLiteral("VND"), QStringLiteral("Vietnamese Dong (VND)")},
        {QStringLiteral("PKR"), QStringLiteral("Pakistani Rupee (PKR)")},
        {QStringLiteral("IDR"), QStringLiteral("Indonesian Rupiah (IDR)")},
        {QStringLiteral("PHP"), QStringLiteral("Philippine Peso (PHP)")},
        {QStringLiteral("MYR"), QStringLiteral("Malaysian Ringgit (MYR)")},
    };
    return list;
}

const QList<RegistrationOption> &RegistrationOptions::adminRoles() {
    // Only the association administrator is enabled; the other roles are listed with the flag set
    // to false. The flag is data for the code that shows the list, as nothing in this table
    // filters the disabled roles out.
    static const QList<RegistrationOption> list = {
        {QStringLiteral("assoc_admin"), QStringLiteral("Association Administrator"), true},
        {QStringLiteral("president"), QStringLiteral("President"), false},
        {QStringLiteral("chairperson"), QStringLiteral("Chairperson"), false},
        {QStringLiteral("vice_chairperson"), QStringLiteral("Vice Chairperson"), false},
        {QStringLiteral("treasurer"), QStringLiteral("Treasurer"), false},
        {QStringLiteral("secretary"), QStringLiteral("Secretary"), false},
        {QStringLiteral("assistant_secretary"), QStringLiteral("Assistant Secretary"), false},
        {QStringLiteral("financial_secretary"), QStringLiteral("Financial Secretary"), false},
        {QStringLiteral("public_relations_officer"), QStringLiteral("Public Relations Officer"),
         false},
        {QStringLiteral("member"), QStringLiteral("Member"), false},
    };
    return list;
}

const QList<QPair<QString, QString>> &RegistrationOptions::countryCurrencies() {
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> out;
        // One text of comma-separated pairs, each a country code, one space and a currency code.
        // The compiler joins the adjacent literals without adding anything, so the space at the
        // end of a source line is part of the data: without it, the pair for AM would read "AMAMD"
        // and no longer split in two.
        const char *pairs =
            "AF AFN,AX EUR,AL ALL,DZ DZD,AS USD,AD EUR,AO AOA,AI XCD,AQ USD,AG XCD,AR ARS,AM "
            "AMD,AW AWG,AU AUD,AT EUR,AZ AZN,BS BSD,BH BHD,BD BDT,BB BBD,BY BYN,BE EUR,BZ BZD,BJ "
            "XOF,BM BMD,BT BTN,BO BOB,BQ USD,BA BAM,BW BWP,BR BRL,BN BND,BG BGN,BF XOF,BI BIF,CV "
            "CVE,KH KHR,CM XAF,CA CAD,KY KYD,CF XAF,TD XAF,CL CLP,CN CNY,CO COP,KM KMF,CD CDF,CG "
            "XAF,CR CRC,CI XOF,HR EUR,CU CUP,CY EUR,CZ CZK,DK DKK,DJ DJF,DM XCD,DO DOP,EC USD,EG "
            "EGP,SV USD,GQ XAF,ER ERN,EE EUR,SZ SZL,ET ETB,FJ FJD,FI EUR,FR EUR,GA XAF,GM GMD,GE "
            "GEL,DE EUR,GH GHS,GR EUR,GT GTQ,GN GNF,GW XOF,GY GYD,HT HTG,HN HNL,HK HKD,HU HUF,IS "
            "ISK,IN INR,ID IDR,IR IRR,IQ IQD,IE EUR,IL ILS,IT EUR,JM JMD,JP JPY,JO JOD,KZ KZT,KE "
            "KES,KW KWD,KG KGS,LA LAK,LV EUR,LB LBP,LS LSL,LR LRD,LY LYD,LT EUR,LU EUR,MG MGA,MW "
            "MWK,MY MYR,MV MVR,ML XOF,MT EUR,MR MRU,MU MUR,MX MXN,MD MDL,MN MNT,ME EUR,MA MAD,MZ "
            "MZN,MM MMK,NA NAD,NP NPR,NL EUR,NZ NZD,NI NIO,NE XOF,NG NGN,NO NOK,OM OMR,PK PKR,PA "
            "USD,PG PGK,PY PYG,PE PEN,PH PHP,PL PLN,PT EUR,QA QAR,RO RON,RU RUB,RW RWF,SA SAR,SN "
            "XOF,RS RSD,SL SLL,SG SGD,SK EUR,SI EUR,SO SOS,ZA ZAR,SS SSP,ES EUR,LK LKR,SD SDG,SE "
            "SEK,CH CHF,SY SYP,TZ TZS,TH THB,TG XOF,TN TND,TR TRY,UG UGX,UA UAH,AE AED,GB GBP,US "
            "USD,UY UYU,UZ UZS,VE VES,VN VND,YE YER,ZM ZMW,ZW ZWL";
        // The first piece, "AF AFN", becomes the pair of AF and AFN. The order of the text is
        // kept, and no check for repeated countries is made; the lookup below takes the first
        // match.
        for (const QString &pair : QString::fromLatin1(pairs).split(QLatin1Char(','))) {
            const QStringList parts = pair.split(QLatin1Char(' '));
            // value() yields an empty string for an index that does not exist, where at() would
            // assert. A piece without a space would thus give a pair with an empty currency, which
            // matches no offered currency and so leads to no selection.
            out.append({parts.value(0), parts.value(1)});
        }
        return out;
    }();
    return list;
}

// Walks the country table, then the offered currencies. NG gives NGN, which is offered and
// returned; AF gives AFN, which is not offered, so the result is empty. The comparison is exact
// and case-sensitive: "ng" finds nothing.
std::optional<QString> RegistrationOptions::currencyForCountry(const QString &countryCode) {
    for (const auto &pair : countryCurrencies()) {
        if (pair.first != countryCode)
            continue;
        // Checked against the offered list so that the form is never told to select a currency it
        // has no entry for.
        for (const RegistrationOption &c : currencies())
            if (c.value == pair.second)
                return pair.second;
        // The country is known but its currency is not offered. No later pair could change that
        // answer, so the search ends here.
        return std::nullopt;
    }
    // Reached for an empty or unlisted country code.
    return std::nullopt;
}

} // namespace kelmar
