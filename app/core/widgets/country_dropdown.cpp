/*
 * Shows the chosen country in a closed field and lets the user pick another from a searchable
 * sheet. The constant table is turned into rows once, and all searches start from those rows. A
 * tap opens the sheet, which calls back into filterCountries for its rows and hands a pick
 * straight to the owner's callback. The field doesn't change its own choice on a pick: the owner
 * has to call setSelection, which ends in refresh, where the labels are brought into line with the
 * stored code and name.
 */
#include "core/widgets/country_dropdown.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/country_field_parts.h"
#include "core/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace kelmar {

namespace {

using core::AppTheme;
using core::AppTypography;
using country_field::Entry;
using country_field::setText;

// clang-format off
constexpr Entry table[] = {
    {"AF", "Afghanistan"},
    {"AL", "Albania"},
    {"DZ", "Algeria"},
    {"AD", "Andorra"},
    {"AO", "Angola"},
    {"AG", "Antigua and Barbuda"},
    {"AR", "Argentina"},
    {"AM", "Armenia"},
    {"AU", "Australia"},
    {"AT", "Austria"},
    {"AZ", "Azerbaijan"},
    {"BS", "Bahamas"},
    {"BH", "Bahrain"},
    {"BD", "Bangladesh"},
    {"BB", "Barbados"},
    {"BY", "Belarus"},
    {"BE", "Belgium"},
    {"BZ", "Belize"},
    {"BJ", "Benin"},
    {"BT", "Bhutan"},
    {"BO", "Bolivia"},
    {"BA", "Bosnia and Herzegovina"},
    {"BW", "Botswana"},
    {"BR", "Brazil"},
    {"BN", "Brunei"},
    {"BG", "Bulgaria"},
    {"BF", "Burkina Faso"},
    {"BI", "Burundi"},
    {"KH", "Cambodia"},
    {"CM", "Cameroon"},
    {"CA", "Canada"},
    {"CV", "Cape Verde"},
    {"CF", "Central African Republic"},
    {"TD", "Chad"},
    {"CL", "Chile"},
    {"CN", "China"},
    {"CO", "Colombia"},
    {"KM", "Comoros"},
    {"CG", "Congo (Brazzaville)"},
    {"CD", "Congo (Kinshasa)"},
    {"CR", "Costa Rica"},
    {"HR", "Croatia"},
    {"CU", "Cuba"},
    {"CY", "Cyprus"},
    {"CZ", "Czechia"},
    {"DK", "Denmark"},
    {"DJ", "Djibouti"},
    {"DM", "Dominica"},
    {"DO", "Dominican Republic"},
    {"EC", "Ecuador"},
    {"EG", "Egypt"},
    {"SV", "El Salvador"},
    {"GQ", "Equatorial Guinea"},
    {"ER", "Eritrea"},
    {"EE", "Estonia"},
    {"SZ", "Eswatini"},
    {"ET", "Ethiopia"},
    {"FJ", "Fiji"},
    {"FI", "Finland"},
    {"FR", "France"},
    {"GA", "Gabon"},
    {"GM", "Gambia"},
    {"GE", "Georgia"},
    {"DE", "Germany"},
    {"GH", "Ghana"},
    {"GR", "Greece"},
    {"GD", "Grenada"},
    {"GT", "Guatemala"},
    {"GN", "Guinea"},
    {"GW", "Guinea-Bissau"},
    {"GY", "Guyana"},
    {"HT", "Haiti"},
    {"HN", "Honduras"},
    {"HU", "Hungary"},
    {"IS", "Iceland"},
    {"IN", "India"},
    {"ID", "Indonesia"},
    {"IR", "Iran"},
    {"IQ", "Iraq"},
    {"IE", "Ireland"},
    {"IL", "Israel"},
    {"IT", "Italy"},
    {"JM", "Jamaica"},
    {"JP", "Japan"},
    {"JO", "Jordan"},
    {"KZ", "Kazakhstan"},
    {"KE", "Kenya"},
    {"KI", "Kiribati"},
    {"KW", "Kuwait"},
    {"KG", "Kyrgyzstan"},
    {"LA", "Laos"},
    {"LV", "Latvia"},
    {"LB", "Lebanon"},
    {"LS", "Lesotho"},
    {"LR", "Liberia"},
    {"LY", "Libya"},
    {"LI", "Liechtenstein"},
    {"LT", "Lithuania"},
    {"LU", "Luxembourg"},
    {"MG", "Madagascar"},
    {"MW", "Malawi"},
    {"MY", "Malaysia"},
    {"MV", "Maldives"},
    {"ML", "Mali"},
    {"MT", "Malta"},
    {"MH", "Marshall Islands"},
    {"MR", "Mauritania"},
    {"MU", "Mauritius"},
    {"MX", "Mexico"},
    {"FM", "Micronesia"},
    {"MD", "Moldova"},
    {"MC", "Monaco"},
    {"MN", "Mongolia"},
    {"ME", "Montenegro"},
    {"MA", "Morocco"},
    {"MZ", "Mozambique"},
    {"MM", "Myanmar"},
    {"NA", "Namibia"},
    {"NR", "Nauru"},
    {"NP", "Nepal"},
    {"NL", "Netherlands"},
    {"NZ", "New Zealand"},
    {"NI", "Nicaragua"},
    {"NE", "Niger"},
    {"NG", "Nigeria"},
    {"KP", "North Korea"},
    {"MK", "North Macedonia"},
    {"NO", "Norway"},
    {"OM", "Oman"},
    {"PK", "Pakistan"},
    {"PW", "Palau"},
    {"PA", "Panama"},
    {"PG", "Papua New Guinea"},
    {"PY", "Paraguay"},
    {"PE", "Peru"},
    {"PH", "Philippines"},
    {"PL", "Poland"},
    {"PT", "Portugal"},
    {"QA", "Qatar"},
    {"RO", "Romania"},
    {"RU", "Russia"},
    {"RW", "Rwanda"},
    {"KN", "Saint Kitts and Nevis"},
    {"LC", "Saint Lucia"},
    {"VC", "Saint Vincent and the Grenadines"},
    {"WS", "Samoa"},
    {"SM", "San Marino"},
    {"ST", "Sao Tome and Principe"},
    {"SA", "Saudi Arabia"},
    {"SN", "Senegal"},
    {"RS", "Serbia"},
    {"SC", "Seychelles"},
    {"SL", "Sierra Leone"},
    {"SG", "Singapore"},
    {"SK", "Slovakia"},
    {"SI", "Slovenia"},
    {"SB", "Solomon Islands"},
    {"SO", "Somalia"},
    {"ZA", "South Africa"},
    {"KR", "South Korea"},
    {"SS", "South Sudan"},
    {"ES", "Spain"},
    {"LK", "Sri Lanka"},
    {"SD", "Sudan"},
    {"SR", "Suriname"},
    {"SE", "Sweden"},
    {"CH", "Switzerland"},
    {"SY", "Syria"},
    {"TW", "Taiwan"},
    {"TJ", "Tajikistan"},
    {"TZ", "Tanzania"},
    {"TH", "Thailand"},
    {"TG", "Togo"},
    {"TO", "Tonga"},
    {"TT", "Trinidad and Tobago"},
    {"TN", "Tunisia"},
    {"TR", "Turkey"},
    {"TM", "Turkmenistan"},
    {"TV", "Tuvalu"},
    {"UG", "Uganda"},
    {"UA", "Ukraine"},
    {"AE", "United Arab Emirates"},
    {"GB", "United Kingdom"},
    {"US", "United States"},
    {"UY", "Uruguay"},
    {"UZ", "Uzbekistan"},
    {"VU", "Vanuatu"},
    {"VA", "Vatican City"},
    {"VE", "Venezuela"},
    {"VN", "Vietnam"},
    {"YE", "Yemen"},
    {"ZM", "Zambia"},
    {"ZW", "Zimbabwe"},
};
// clang-format on

} // namespace

QString CountryDropdown::getFlagEmoji(const QString &code) {
    return country_field::flag(code);
}

// The local static is built on the first call and lives until the process ends, so the returned
// reference stays good. Nothing here sorts the rows: rowsOf keeps the table's order, so a new
// entry has to go in at its place by name.
const QList<CountryRow> &CountryDropdown::countries() {
    static const QList<CountryRow> rows = country_field::rowsOf(table);
    return rows;
}

// The result list starts as the whole table, so currentResults is filled before any search has
// run. That copy shares its data with the static list until one of them is changed.
CountryDropdown::CountryDropdown(QString selectedCode, QString selectedName,
                                 std::function<void(const CountryRow &)> onChanged,
                                 QColor textColor, QColor hintColor, QColor borderColor,
                                 QWidget *parent)
    : QWidget(parent)
    , m_selectedCode(std::move(selectedCode))
    , m_selectedName(std::move(selectedName))
    , m_onChanged(std::move(onChanged))
    , m_textColor(std::move(textColor))
    , m_hintColor(std::move(hintColor))
    , m_borderColor(std::move(borderColor))
    , m_countries(countries()) {
    setObjectName(QStringLiteral("countryDropdown"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 12, 8);
    row->setSpacing(10);
    m_flag = new QLabel(this);
    m_flag->setObjectName(QStringLiteral("countryDropdownFlag"));
    m_flag->setMinimumWidth(24);
    m_flag->setAlignment(Qt::AlignCenter);
    row->addWidget(m_flag);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("countryDropdownCaption"));
    m_name = new ElidedLabel(this);
    m_name->setObjectName(QStringLiteral("countryDropdownName"));
    // An explicit minimum width takes the place of the label's own minimum size hint in the
    // layout, so a long name such as "Saint Vincent and the Grenadines" can't force the field to
    // be wider.
    m_name->setMinimumWidth(1);
    texts->addWidget(m_caption);
    texts->addWidget(m_name);
    row->addLayout(texts, 1);
    m_arrow = new QLabel(this);
    m_arrow->setObjectName(QStringLiteral("countryDropdownArrow"));
    row->addWidget(m_arrow);
    setMinimumHeight(56);
    // Has to come after the labels are made, because refresh writes to all four.
    refresh();
}

// Searches the full table each time, not the previous results, so that deleting letters brings
// rows back: "united" gives three rows, and "uni" after it gives four, with Tunisia added.
QList<CountryRow> CountryDropdown::filterCountries(const QString &search) {
    m_countries = country_field::withNameContaining(countries(), search);
    return m_countries;
}

void CountryDropdown::setSelection(const QString &code, const QString &name) {
    m_selectedCode = code;
    m_selectedName = name;
    refresh();
}

// The name alone decides between the two looks: with a null name the prompt is shown even if there
// is a code. An empty name that isn't null counts as a choice.
void CountryDropdown::refresh() {
    if (m_selectedName.isNull()) {
        country_field::showNoChoice(m_flag, m_name, m_hintColor, devicePixelRatioF());
        m_caption->hide();
    } else {
        // A name without a code gets the globe. The shared flag function gives the same globe for
        // a code of fewer than two characters, so an empty code that isn't null ends up there too.
        const QString flag =
            m_selectedCode.isNull() ? QStringLiteral("\U0001F30D") : getFlagEmoji(m_selectedCode);
        // The icon has to go before the flag is written, since setting a pixmap on a QLabel clears
        // its text.
        m_flag->setPixmap(QPixmap());
        setText(m_flag, flag, AppTypography::font(20), m_textColor);
        setText(m_caption, QStringLiteral("Country"), AppTypography::font(12), m_hintColor);
        m_caption->show();
        setText(m_name, m_selectedName, AppTypography::font(15, QFont::Medium), m_textColor);
    }
    country_field::setArrow(m_arrow, m_hintColor, devicePixelRatioF());
    update();
}

void CountryDropdown::paintEvent(QPaintEvent *) {
    country_field::paintFrame(this, m_borderColor, Qt::NoBrush);
}

void CountryDropdown::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (country_field::isTap(this, event))
        showCountryPicker();
}

void CountryDropdown::showCountryPicker() {
    // Drops the results of an earlier search. The sheet's own first search does this again, but no
    // sheet is built when the field isn't inside a navigator.
    filterCountries(QString());
    CountryPickerSheet::Setup setup;
    setup.background =
        AppTheme::current().palette().isDark() ? QColor(0x1A, 0x1D, 0x22) : QColor(Qt::white);
    setup.titleColor = m_textColor;
    setup.hintColor = m_hintColor;
    setup.searchBorder = m_borderColor;
    // The search runs through this field's state, so the field keeps the current results.
    QPointer<CountryDropdown> self(this);
    // The sheet isn't made a child of the field and could outlive it, so the search goes through a
    // guarded pointer. Once the field is gone, a search gives an empty list.
    setup.search = [self](const QString &text) {
        return self ? self->filterCountries(text) : QList<CountryRow>{};
    };
    // Copied, so the mark needs nothing from the field and stays as it was when the sheet opened.
    // Rows are compared by exact name and not by code: a stored "Czech Republic" marks nothing,
    // because the table has "Czechia".
    const QString marked = m_selectedName;
    setup.isMarked = [marked](const CountryRow &row) {
        return !marked.isNull() && row.value(QStringLiteral("name")) == marked;
    };
    // The sheet gets its own copy of the callback, so a pick is reported without going through the
    // field. An empty callback is allowed, as the sheet checks before calling.
    setup.onPick = m_onChanged;
    CountryPickerSheet::open(this, std::move(setup));
}

} // namespace kelmar
