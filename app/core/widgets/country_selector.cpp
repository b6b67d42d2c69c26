/*
 * Shows one chosen country in a tappable field whose labels are refilled from m_selectedCode by
 * refresh(), by way of currentRow(). A tap runs showCountryPicker(), which gives the sheet a
 * filter over the table, a test for the marked row and the caller's callback. A pick doesn't touch
 * m_selectedCode here: the owner has to answer the callback with setSelectedCode(), or the field
 * keeps showing the old country. The height depends on the width of the enclosing window, which
 * the field finds when it is shown and then watches through an event filter.
 */
#include "core/widgets/country_selector.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/country_field_parts.h"
#include "core/widgets/elided_label.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kelmar {

namespace {

using core::AppTheme;
using core::AppTypography;
using country_field::Entry;
using country_field::setText;

// Width of the whole window, not of the field, from which the lower height applies: at 768 the
// field is 52 high, at 767 it is 56.
constexpr int wideWindow = 768;
constexpr int wideHeight = 52;
constexpr int narrowHeight = 56;

// clang-format off
constexpr Entry table[] = {
    {"AF", "Afghanistan"},
    {"AX", "Åland Islands"},
    {"AL", "Albania"},
    {"DZ", "Algeria"},
    {"AS", "American Samoa"},
    {"AD", "Andorra"},
    {"AO", "Angola"},
    {"AI", "Anguilla"},
    {"AQ", "Antarctica"},
    {"AG", "Antigua and Barbuda"},
    {"AR", "Argentina"},
    {"AM", "Armenia"},
    {"AW", "Aruba"},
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
    {"BM", "Bermuda"},
    {"BT", "Bhutan"},
    {"BO", "Bolivia"},
    {"BQ", "Bonaire, Sint Eustatius and Saba"},
    {"BA", "Bosnia and Herzegovina"},
    {"BW", "Botswana"},
    {"BR", "Brazil"},
    {"BN", "Brunei Darussalam"},
    {"BG", "Bulgaria"},
    {"BF", "Burkina Faso"},
    {"BI", "Burundi"},
    {"CV", "Cabo Verde"},
    {"KH", "Cambodia"},
    {"CM", "Cameroon"},
    {"CA", "Canada"},
    {"KY", "Cayman Islands"},
    {"CF", "Central African Republic"},
    {"TD", "Chad"},
    {"CL", "Chile"},
    {"CN", "China"},
    {"CO", "Colombia"},
    {"KM", "Comoros"},
    {"CD", "Congo, Democratic Republic of the"},
    {"CG", "Congo"},
    {"CR", "Costa Rica"},
    {"CI", "Côte d'Ivoire"},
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
    {"GT", "Guatemala"},
    {"GN", "Guinea"},
    {"GW", "Guinea-Bissau"},
    {"GY", "Guyana"},
    {"HT", "Haiti"},
    {"HN", "Honduras"},
    {"HK", "Hong Kong"},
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
    {"KW", "Kuwait"},
    {"KG", "Kyrgyzstan"},
    {"LA", "Laos"},
    {"LV", "Latvia"},
    {"LB", "Lebanon"},
    {"LS", "Lesotho"},
    {"LR", "Liberia"},
    {"LY", "Libya"},
    {"LT", "Lithuania"},
    {"LU", "Luxembourg"},
    {"MG", "Madagascar"},
    {"MW", "Malawi"},
    {"MY", "Malaysia"},
    {"MV", "Maldives"},
    {"ML", "Mali"},
    {"MT", "Malta"},
    {"MR", "Mauritania"},
    {"MU", "Mauritius"},
    {"MX", "Mexico"},
    {"MD", "Moldova"},
    {"MN", "Mongolia"},
    {"ME", "Montenegro"},
    {"MA", "Morocco"},
    {"MZ", "Mozambique"},
    {"MM", "Myanmar"},
    {"NA", "Namibia"},
    {"NP", "Nepal"},
    {"NL", "Netherlands"},
    {"NZ", "New Zealand"},
    {"NI", "Nicaragua"},
    {"NE", "Niger"},
    {"NG", "Nigeria"},
    {"NO", "Norway"},
    {"OM", "Oman"},
    {"PK", "Pakistan"},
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
    {"SA", "Saudi Arabia"},
    {"SN", "Senegal"},
    {"RS", "Serbia"},
    {"SL", "Sierra Leone"},
    {"SG", "Singapore"},
    {"SK", "Slovakia"},
    {"SI", "Slovenia"},
    {"SO", "Somalia"},
    {"ZA", "South Africa"},
    {"SS", "South Sudan"},
    {"ES", "Spain"},
    {"LK", "Sri Lanka"},
    {"SD", "Sudan"},
    {"SE", "Sweden"},
    {"CH", "Switzerland"},
    {"SY", "Syria"},
    {"TZ", "Tanzania"},
    {"TH", "Thailand"},
    {"TG", "Togo"},
    {"TN", "Tunisia"},
    {"TR", "Turkey"},
    {"UG", "Uganda"},
    {"UA", "Ukraine"},
    {"AE", "United Arab Emirates"},
    {"GB", "United Kingdom"},
    {"US", "United States"},
    {"UY", "Uruguay"},
    {"UZ", "Uzbekistan"},
    {"VE", "Venezuela"},
    {"VN", "Vietnam"},
    {"YE", "Yemen"},
    {"ZM", "Zambia"},
    {"ZW", "Zimbabwe"},
};
// clang-format on

} // namespace

// The rows are made from the constant table on the first call. The reference stays valid until
// static objects are destroyed at exit, so callers may keep it without copying the list.
const QList<CountryRow> &CountrySelector::countries() {
    static const QList<CountryRow> rows = country_field::rowsOf(table);
    return rows;
}

// Static and free of field state, so the picker can hold it as a plain function that doesn't
// depend on a living field.
QList<CountryRow> CountrySelector::filterCountries(const QString &search) {
    return country_field::withNameContaining(countries(), search);
}

// Stores the callback without calling it, builds the three labels and fills them at the end.
// refresh() writes to all three labels, so it can't move above their creation.
CountrySelector::CountrySelector(QString selectedCode,
                                 std::function<void(const CountryRow &)> onChanged,
                                 QColor borderColor, QColor textColor, QColor backgroundColor,
                                 QString note, QWidget *parent)
    : QWidget(parent)
    , m_selectedCode(std::move(selectedCode))
    , m_onChanged(std::move(onChanged))
    , m_borderColor(std::move(borderColor))
    , m_textColor(std::move(textColor))
    , m_backgroundColor(std::move(backgroundColor))
    , m_note(std::move(note)) {
    setObjectName(QStringLiteral("countrySelector"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 12, 0);
    row->setSpacing(10);
    m_flag = new QLabel(this);
    m_flag->setObjectName(QStringLiteral("countrySelectorFlag"));
    // A glyph narrower than 24 pixels is centred in this width, so the name starts at the same
    // place for such flags.
    m_flag->setMinimumWidth(24);
    m_flag->setAlignment(Qt::AlignCenter);
    row->addWidget(m_flag);
    m_name = new ElidedLabel(this);
    m_name->setObjectName(QStringLiteral("countrySelectorName"));
    // Lets the name shrink almost to nothing in a tight row, where it is cut with an ellipsis; its
    // stretch of 1 takes the spare width and keeps the arrow at the right edge.
    m_name->setMinimumWidth(1);
    row->addWidget(m_name, 1);
    m_arrow = new QLabel(this);
    m_arrow->setObjectName(QStringLiteral("countrySelectorArrow"));
    row->addWidget(m_arrow);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    // Alpha 18 of 255 is about 7 percent black. The widget owns its one graphics effect, and
    // setting another would delete this one.
    shadow->setColor(QColor(0, 0, 0, 18));
    setGraphicsEffect(shadow);

    // A starting value only: the window isn't known yet, and showEvent() sets the height that fits
    // it.
    setFixedHeight(wideHeight);
    refresh();
}

// Has three outcomes. A null code gives none, a code in the table gives its row, and any other
// code gives a stand-by row with a globe and an empty name. "FR" finds France; "fr" ends at the
// globe, because the comparison respects case.
std::optional<CountryRow> CountrySelector::currentRow() const {
    // Tests for null and not for empty: QString() means no choice, while "" counts as a choice
    // that matches no country and so shows the globe.
    if (m_selectedCode.isNull())
        return std::nullopt;
    for (const CountryRow &row : countries()) {
        if (row.value(QStringLiteral("code")) == m_selectedCode)
            return row;
    }
    return CountryRow{{QStringLiteral("name"), QString()},
                      {QStringLiteral("emoji"), QStringLiteral("\U0001F30D")},
                      {QStringLiteral("code"), QString()}};
}

// Doesn't call m_onChanged, so the owner can call this from inside that callback without starting
// a loop.
void CountrySelector::setSelectedCode(const QString &code) {
    m_selectedCode = code;
    refresh();
}

// Used by paintEvent() on each paint, so the default follows the theme of that moment. A fully
// transparent colour is still a valid one and is used as given.
QColor CountrySelector::effectiveBackground() const {
    if (m_backgroundColor.isValid())
        return m_backgroundColor;
    return AppTheme::current().palette().isDark() ? QColor(0x12, 0x14, 0x17) : QColor(Qt::white);
}

// Brings the labels in line with m_selectedCode and the current theme, so it has to run after each
// change of the code. The colours are handed to the labels here and stay until the next call.
void CountrySelector::refresh() {
    const QColor muted = AppTheme::current().palette().mutedText();
    const std::optional<CountryRow> current = currentRow();
    if (current) {
        setText(m_flag, current->value(QStringLiteral("emoji")), AppTypography::font(20),
                m_textColor);
        setText(m_name, current->value(QStringLiteral("name")),
                AppTypography::font(15, QFont::Medium), m_textColor);
    } else {
        country_field::showNoChoice(m_flag, m_name, muted, devicePixelRatioF());
    }
    country_field::setArrow(m_arrow, muted, devicePixelRatioF());
    // Repaints the frame as well, since its background may come from the theme.
    update();
}

// Measures the window, so a narrow field inside a wide window still gets the lower height.
void CountrySelector::updateHeight() {
    const QWidget *top = window();
    setFixedHeight(top && top->width() >= wideWindow ? wideHeight : narrowHeight);
}

void CountrySelector::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The window is settled only once the field is shown, and it may differ at a later show if the
    // field was moved to another parent. The old window's filter is then removed, so that its
    // resizes no longer change this field.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Runs at each show, because the window may have been resized before the filter was in place.
    updateHeight();
}

// A resize event arrives after the window has taken its new size, so updateHeight() already reads
// the new width. The event is passed on to the base class and not consumed.
bool CountrySelector::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateHeight();
    return QWidget::eventFilter(watched, event);
}

// The frame lies behind the labels, since child widgets are painted after their parent.
void CountrySelector::paintEvent(QPaintEvent *) {
    country_field::paintFrame(this, m_borderColor, effectiveBackground());
}

// Acts on release, so isTap() can judge the finished gesture before the sheet opens.
void CountrySelector::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (country_field::isTap(this, event))
        showCountryPicker();
}

// Hands the sheet a snapshot of the field: a later setSelectedCode() doesn't move the mark in a
// sheet that is already open.
void CountrySelector::showCountryPicker() {
    CountryPickerSheet::Setup setup;
    // Takes the theme's default even when the field itself has a background colour of its own.
    setup.background =
        AppTheme::current().palette().isDark() ? QColor(0x12, 0x14, 0x17) : QColor(Qt::white);
    setup.note = m_note;
    setup.search = &CountrySelector::filterCountries;
    // The lambda captures this copy and not the field, so the test works even if the field is
    // deleted while the sheet is open.
    const QString marked = m_selectedCode;
    setup.isMarked = [marked](const CountryRow &row) {
        // The null test is needed because Qt treats a null string as equal to an empty one;
        // without it, having no choice would mark a row whose code is empty.
        return !marked.isNull() && row.value(QStringLiteral("code")) == marked;
    };
    // Copied and not moved, since the field needs the callback again the next time the sheet
    // opens.
    setup.onPick = m_onChanged;
    CountryPickerSheet::open(this, std::move(setup));
}

} // namespace kelmar
