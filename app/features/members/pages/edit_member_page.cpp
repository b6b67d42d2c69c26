/*
 * Shows one member's row from the users table as an editable form and writes the changes back. The
 * constructor builds the widgets once, then fills them either from a cache shared by every
 * instance of the page or from the backend; a cached member appears at once and is refreshed
 * silently behind it. Loading, the pickers and saving are coroutines that change member fields and
 * then call sync, which redraws the state-dependent parts from those fields. As the page can close
 * while one of them waits, each checks a QPointer to the page before touching it again. Saving a
 * member who becomes active first passes a check against the association's subscription limit.
 */
#include "features/members/pages/edit_member_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/country_selector.h"
#include "core/widgets/custom_snack_bar.h"
#include "features/members/widgets/member_page_parts.h"
#include "features/shared/widgets/membership_ui.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::members {

namespace {

using membership_ui::styledLabel;

// Rows by member id, living as long as the process and so outliving any single page. Being a
// function-local static, the hash is built on first use, which keeps it independent of the order
// in which static objects are initialised.
QHash<QString, QJsonObject> &memberCache() {
    static QHash<QString, QJsonObject> cache;
    return cache;
}

// The initialiser runs during static initialisation, so the clear function is registered without
// any page having been opened. The bool exists to give the lambda call something to initialise;
// its value is not read here.
const bool registered = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::EditMemberPage,
                                          [] { clearEditMemberPageCache(); });
    return true;
}();

// Lets callers treat a column as text whatever its JSON type: a string comes back as it is, the
// number 42 becomes "42", and a missing key, null, boolean, array or object becomes an empty
// string. Callers therefore cannot tell a null column from an empty one.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}

// A default QJsonValue is JSON null, so an emptied input is sent as null and clears the column
// instead of storing an empty string there.
QJsonValue nullIfEmpty(const QString &text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QLineEdit *field(const QString &name, const QString &hint) {
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    // A disabled field sinks into the page's ground, in either theme.
    const core::AppPalette &p = core::AppTheme::current().palette();
    // The colours are read from the theme once, when the field is built. The muted text colour is
    // written as HexArgb because the plain name() would drop its alpha channel.
    e->setStyleSheet(
        QStringLiteral("QLineEdit{border:1px solid %1;border-radius:12px;"
                       "padding:10px 12px;}"
                       "QLineEdit:disabled{background:%2;color:%3;}")
            .arg(p.divider.name(), p.background.name(), p.mutedText().name(QColor::HexArgb)));
    return e;
}

// Returns the box to place on the page and hands back, through content, the layout into which the
// caller adds its rows. The layout already holds the heading and belongs to the box, so the caller
// must not delete it.
QWidget *section(const QString &title, QVBoxLayout *&content) {
    auto *box = new QWidget;
    content = new QVBoxLayout(box);
    content->setContentsMargins(0, 8, 0, 8);
    content->setSpacing(10);
    auto *head = new QHBoxLayout;
    auto *bar = new QWidget;
    bar->setFixedSize(4, 20);
    bar->setStyleSheet(QStringLiteral("background:#7C3AED;border-radius:2px;"));
    head->addWidget(bar);
    head->addWidget(styledLabel(title, QStringLiteral("font-size:16px;font-weight:700;")), 1);
    content->addLayout(head);
    return box;
}

// Builds a clickable row out of a button with a layout inside it. The icon and value labels come
// back through the references so that they can be refilled later; the value label's object name is
// the card's name plus "Value", for example "dobCardValue".
QPushButton *card(const QString &name, QLabel *&icon, QLabel *&value, const QString &caption,
                  const QString &trailing) {
    auto *b = new QPushButton;
    b->setObjectName(name);
    // QPushButton works out its size hint from its own text and icon, not from a layout placed
    // inside it. Without this minimum the two lines of text would be squeezed into the height of
    // an ordinary button.
    b->setMinimumHeight(64);
    b->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;border:1px solid palette(mid);border-radius:12px;"
        "text-align:left;padding:10px;}"));
    auto *h = new QHBoxLayout(b);
    icon = new QLabel;
    h->addWidget(icon);
    auto *v = new QVBoxLayout;
    v->addWidget(styledLabel(caption, QStringLiteral("color:#6B7280;font-size:12px;")));
    value = styledLabel({}, QStringLiteral("font-weight:600;"), name + QStringLiteral("Value"));
    v->addWidget(value);
    h->addLayout(v, 1);
    auto *t = new QLabel;
    t->setPixmap(core::MaterialIcons::pixmap(trailing, 20, QColor(0x9C, 0xA3, 0xAF)));
    h->addWidget(t);
    return b;
}

} // namespace

// Drops the rows of all members at once. An open page is not disturbed, as it works on its own
// copies of the values; the next page opened takes the full load with the spinner.
void clearEditMemberPageCache() {
    memberCache().clear();
}

// The order matters while the gender sheet is open, because the sheet returns a row's index into
// this list. The last entry has an empty value, which matches a member whose gender is null and is
// saved as null again.
const QList<EditMemberPage::Option> &EditMemberPage::genders() {
    static const QList<Option> rows{{"male", "Male", "male", {}},
                                    {"female", "Female", "female", {}},
                                    {"other", "Other", "transgender", {}},
                                    {"", "Prefer not to say", "help_outline", {}}};
    return rows;
}

// The status chips are created in this order, and sync pairs chip i with entry i, so the list has
// to stay fixed for the life of the page. The values are what is written to the status column.
const QList<EditMemberPage::Option> &EditMemberPage::statuses() {
    static const QList<Option> rows{{"active", "Active", {}, QColor(0x10, 0xB9, 0x81)},
                                    {"inactive", "Inactive", {}, QColor(0xF5, 0x9E, 0x0B)},
                                    {"suspended", "Suspended", {}, QColor(0xEF, 0x44, 0x44)}};
    return rows;
}

// A value outside the list gets the same label as an empty one. Only the display falls back;
// m_gender keeps the stored value.
QString EditMemberPage::_getGenderLabel(const QString &value) {
    for (const Option &o : genders())
        if (o.value == value)
            return o.label;
    return QStringLiteral("Prefer not to say");
}

QString EditMemberPage::dateText(const QDate &date) {
    return core::AssociationTime::date(date);
}

// Each arg() fills the lowest-numbered marker left, so the calls must follow the order count,
// noun, limit. The noun depends on the count: 1 gives "1 active member", 25 gives "25 active
// members".
QString EditMemberPage::capacityMessage(int count, int limit) {
    return QStringLiteral("This association already has %1 active %2, which matches the current "
                          "subscription limit of %3. Reduce active members first or upgrade the "
                          "association plan before reactivating this member.")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("member") : QStringLiteral("members"))
        .arg(limit);
}

// Accepts the limit as a JSON number or as text. 25 and " 25 " both give 25, and 25.9 as a number
// is cut to 25, while "25.9" or "none" as text, null and a missing value give nullopt, which the
// capacity check treats as no limit.
std::optional<int> EditMemberPage::memberLimitValue(const QJsonValue &value) {
    if (value.isDouble())
        return int(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// Builds all the widgets before the first sync, which dereferences them without checking for null.
// The loads at the end are started without being awaited; a QCoro task runs on after its Task
// object is dropped, so the constructor returns while the request is pending.
EditMemberPage::EditMemberPage(QString memberId, QWidget *parent)
    : QWidget(parent)
    , m_memberId(std::move(memberId)) {
    setObjectName(QStringLiteral("EditMemberPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("editMemberSave"));
    m_save->setFlat(true);
    connect(m_save, &QPushButton::clicked, this, [this] { _saveMember(); });
    outer->addWidget(parts::titleBar(this, QStringLiteral("Edit Member"),
                                     QStringLiteral("editMemberBack"), {m_save}));

    auto *spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("editMemberLoading"));
    // An equal minimum and maximum of 0 puts QProgressBar into its busy mode, which shows movement
    // without a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    m_spinner = new QWidget;
    auto *sl = new QVBoxLayout(m_spinner);
    sl->addWidget(spinner, 0, Qt::AlignCenter);
    outer->addWidget(m_spinner, 1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_form = new QWidget;
    auto *v = new QVBoxLayout(m_form);
    v->setContentsMargins(24, 8, 24, 24);
    QVBoxLayout *basic = nullptr;
    v->addWidget(section(QStringLiteral("Basic Information"), basic));
    m_first = field(QStringLiteral("editFirstName"), QStringLiteral("Enter first name"));
    m_last = field(QStringLiteral("editLastName"), QStringLiteral("Enter last name"));
    m_emailField = field(QStringLiteral("editEmail"), QStringLiteral("Email cannot be changed"));
    // Disabled on the widget itself, so it stays disabled when sync later enables the whole form:
    // Qt does not re-enable a child that was disabled explicitly.
    m_emailField->setEnabled(false);
    m_phone = field(QStringLiteral("editPhone"), QStringLiteral("Enter phone number"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_firstError = styledLabel({}, QStringLiteral("color:#EF4444;font-size:12px;"),
                               QStringLiteral("editFirstNameError"));
    m_lastError = styledLabel({}, QStringLiteral("color:#EF4444;font-size:12px;"),
                              QStringLiteral("editLastNameError"));
    // Hidden until _saveMember finds the matching name empty. Each save attempt sets both labels
    // afresh, so a corrected field loses its message on the next attempt.
    m_firstError->hide();
    m_lastError->hide();
    basic->addWidget(styledLabel(QStringLiteral("First Name"), QStringLiteral("font-weight:600;")));
    basic->addWidget(m_first);
    basic->addWidget(m_firstError);
    basic->addWidget(styledLabel(QStringLiteral("Last Name"), QStringLiteral("font-weight:600;")));
    basic->addWidget(m_last);
    basic->addWidget(m_lastError);
    basic->addWidget(
        styledLabel(QStringLiteral("Email Address"), QStringLiteral("font-weight:600;")));
    basic->addWidget(m_emailField);
    basic->addWidget(
        styledLabel(QStringLiteral("Phone Number"), QStringLiteral("font-weight:600;")));
    basic->addWidget(m_phone);

    QVBoxLayout *personal = nullptr;
    v->addWidget(section(QStringLiteral("Personal Information"), personal));
    // The card sets m_genderIcon and m_genderLabel, both of which sync fills; they stay blank
    // until then.
    QPushButton *genderCard = card(QStringLiteral("genderCard"), m_genderIcon, m_genderLabel,
                                   QStringLiteral("Gender"), QStringLiteral("chevron_right"));
    connect(genderCard, &QPushButton::clicked, this, [this] { _showGenderBottomSheet(); });
    personal->addWidget(genderCard);
    // A local is enough here because this icon is the same for every member; only the date label
    // beside it changes and needs a field.
    QLabel *cake = nullptr;
    QPushButton *dobCard = card(QStringLiteral("dobCard"), cake, m_dobLabel,
                                QStringLiteral("Date of Birth"), QStringLiteral("calendar_today"));
    cake->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("cake"), 22, QColor(0x7C, 0x3A, 0xED)));
    connect(dobCard, &QPushButton::clicked, this, [this] { _selectDateOfBirth(); });
    personal->addWidget(dobCard);
    personal->addWidget(styledLabel(QStringLiteral("City"), QStringLiteral("font-weight:600;")));
    m_city = field(QStringLiteral("editCity"), QStringLiteral("Enter city"));
    personal->addWidget(m_city);
    // The selector starts without a country, and _applyMemberData sets the code once the member is
    // known. The callback keeps code and name together because they are saved to two separate
    // columns and must describe the same country.
    m_country = new CountrySelector(
        QString(),
        [this](const CountryRow &row) {
            m_countryCode = row.value(QStringLiteral("code"));
            m_countryName = row.value(QStringLiteral("name"));
        },
        QColor(0xE5, 0xE7, 0xEB), palette().color(QPalette::WindowText));
    m_country->setObjectName(QStringLiteral("editCountry"));
    personal->addWidget(m_country);

    QVBoxLayout *status = nullptr;
    v->addWidget(section(QStringLiteral("Status"), status));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(12);
    for (const Option &o : statuses()) {
        auto *chip = new QPushButton(o.label);
        chip->setObjectName(QStringLiteral("statusChip_") + o.value);
        // A checkable button toggles itself on each click, so clicking the chosen chip again would
        // uncheck it. The handler's call to sync sets every chip from m_status again, which keeps
        // the chosen one checked.
        chip->setCheckable(true);
        const QString value = o.value;
        connect(chip, &QPushButton::clicked, this, [this, value] {
            m_status = value;
            sync();
        });
        chips->addWidget(chip);
        m_statusChips.append(chip);
    }
    chips->addStretch(1);
    status->addLayout(chips);
    v->addStretch(1);
    scroll->setWidget(m_form);
    outer->addWidget(scroll, 1);
    // Remembers the scroll area on the form so that sync can hide the whole area while loading;
    // hiding the form alone would leave its empty frame taking up the space.
    m_form->setProperty("scrollArea", QVariant::fromValue<QObject *>(scroll));

    // With a cached row the form is usable immediately and the request runs silently, without a
    // spinner or an error message. Without one, the spinner is shown until the request ends.
    const auto cached = memberCache().constFind(m_memberId);
    if (cached != memberCache().constEnd()) {
        _applyMemberData(*cached);
        sync();
        _loadMemberData(true);
    } else {
        sync();
        _loadMemberData();
    }
}

EditMemberPage::~EditMemberPage() = default;

// Fetches the row, caches it and fills the form. A silent run leaves m_loading alone and drops a
// failure, so the cached values stay on screen. A failed run that is not silent reports the error
// and ends the spinner, but does not set m_loaded, so it does not unlock the form.
QCoro::Task<> EditMemberPage::_loadMemberData(bool silent) {
    QPointer<EditMemberPage> self(this);
    if (!silent) {
        m_loading = true;
        sync();
    }
    std::optional<QString> failure;
    try {
        const core::PostgrestQuery q =
            core::BackendClient::instance().from("users").select("*").eq("id", m_memberId);
        const QJsonObject row = co_await q.single();
        // Cached before the page is checked: the row is useful to the next page for this member
        // even when this one has closed.
        memberCache().insert(m_memberId, row);
        if (self)
            _applyMemberData(row);
    } catch (const std::exception &e) {
        failure = core::errorMessage(e);
    }
    // From here on the code uses the page's members, so it must leave first if the page was
    // destroyed during the request.
    if (!self)
        co_return;
    if (failure && !silent)
        membership_ui::showColoredSnackBar(
            this, QStringLiteral("Error loading member: ") + *failure, membership_ui::kRed,
            std::chrono::milliseconds(4000), QStringLiteral("editMemberErrorSnack"));
    if (!silent)
        m_loading = false;
    sync();
}

// Copies a row into the inputs and the fields behind the cards and chips, replacing whatever they
// held. It does not redraw the cards or chips, so callers follow it with sync.
void EditMemberPage::_applyMemberData(const QJsonObject &row) {
    m_first->setText(textOf(row, "first_name"));
    m_last->setText(textOf(row, "last_name"));
    m_phone->setText(textOf(row, "phone"));
    m_city->setText(textOf(row, "city"));
    m_email = textOf(row, "email");
    m_emailField->setText(m_email);
    m_associationId = textOf(row, "association_id");
    m_gender = textOf(row, "gender");
    // The text status wins when there is one. A row with an empty or null status falls back to
    // is_active, where true gives "active" and false, null or a missing key gives "inactive".
    const QString status = textOf(row, "status");
    if (!status.isEmpty())
        m_status = status;
    else
        m_status =
            row.value("is_active").toBool() ? QStringLiteral("active") : QStringLiteral("inactive");
    // The status as last known from the database, kept apart from the chip selection. _saveMember
    // compares the two to recognise a reactivation.
    m_storedStatus = m_status;
    m_countryCode = textOf(row, "country_code");
    m_countryName = textOf(row, "country");
    m_country->setSelectedCode(m_countryCode);
    const QString dob = textOf(row, "date_of_birth");
    // Takes just the date part, so "1990-05-17T00:00:00" is read as 1990-05-17. Text that is empty
    // or not a date gives an invalid QDate, which is stored as no date at all.
    QDate date = QDate::fromString(dob.left(10), Qt::ISODate);
    m_dateOfBirth = date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    m_loaded = true;
}

// Returns the text to show when the association is full, or nullopt when the save may go ahead. No
// association, no subscription row, an unreadable limit and a limit of 0 or less all count as
// unrestricted. Errors from the two queries are not caught here; they reach _saveMember's catch,
// so a failed check stops the save. Page fields are read only before the first await, so the page
// may close while it runs.
QCoro::Task<std::optional<QString>> EditMemberPage::_buildReactivationCapacityMessage() {
    const QString association = m_associationId.trimmed();
    if (association.isEmpty())
        co_return std::nullopt;
    core::BackendClient &backend = core::BackendClient::instance();
    const core::PostgrestQuery subscription = backend.from("subscriptions")
                                                  .select("member_limit")
                                                  .eq("association_id", association)
                                                  .order("updated_at", false)
                                                  .limit(1);
    const std::optional<QJsonObject> row = co_await subscription.maybeSingle();
    const std::optional<int> limit =
        row ? memberLimitValue(row->value("member_limit")) : std::nullopt;
    if (!limit || *limit <= 0)
        co_return std::nullopt;
    const core::PostgrestQuery active =
        backend.from("users").select("id").eq("association_id", association).eq("is_active", true);
    const QJsonArray ids = co_await active.rows();
    const int count = int(ids.size());
    // A count equal to the limit is already full, as this member would be one more. With a limit
    // of 50, 49 active members let the save through and 50 produce the message.
    if (count < *limit)
        co_return std::nullopt;
    co_return capacityMessage(count, *limit);
}

// Runs in a fixed order: validate the names, check capacity if the member is being reactivated,
// write the row, then update the cache and the page. Every path past the point where m_saving is
// set clears it again if the page still exists, otherwise Save would stay disabled.
QCoro::Task<> EditMemberPage::_saveMember() {
    if (m_saving || !m_loaded)
        co_return;
    QPointer<EditMemberPage> self(this);
    const bool firstMissing = m_first->text().trimmed().isEmpty();
    const bool lastMissing = m_last->text().trimmed().isEmpty();
    m_firstError->setText(firstMissing ? QStringLiteral("First name is required") : QString());
    m_firstError->setVisible(firstMissing);
    m_lastError->setText(lastMissing ? QStringLiteral("Last name is required") : QString());
    m_lastError->setVisible(lastMissing);
    if (firstMissing || lastMissing)
        co_return;
    // Set before the first await, so a second click while the requests are pending returns at the
    // guard above.
    m_saving = true;
    sync();
    std::optional<QString> failure;
    try {
        // Only a change into active is checked. A member already stored as active is presumably
        // part of the count, so checking would block plain edits such as a new phone number
        // whenever the association is full.
        if (m_storedStatus.trimmed().toLower() != QLatin1String("active") &&
            m_status.trimmed().toLower() == QLatin1String("active")) {
            const std::optional<QString> message = co_await _buildReactivationCapacityMessage();
            if (message) {
                if (self)
                    co_await _showCapacityAlert(*message);
                // Checked again because the page may have closed while the alert was open. The
                // form keeps its edits, including the chosen status, so the user can pick another
                // one and save.
                if (self) {
                    m_saving = false;
                    sync();
                }
                co_return;
            }
        }
        if (!self)
            co_return;
        // The inputs are read here, after the capacity check, which is why the page had to be
        // confirmed alive just above. is_active is derived from the status so that the two columns
        // agree: "suspended" and "inactive" both give false. Email is left out because the form
        // does not let it change.
        const QJsonObject values{
            {"first_name", m_first->text().trimmed()},
            {"last_name", m_last->text().trimmed()},
            {"phone", nullIfEmpty(m_phone->text().trimmed())},
            {"city", nullIfEmpty(m_city->text().trimmed())},
            {"country", nullIfEmpty(m_countryName)},
            {"country_code", nullIfEmpty(m_countryCode)},
            {"gender", nullIfEmpty(m_gender)},
            {"status", m_status},
            {"is_active", m_status == QLatin1String("active")},
            {"date_of_birth",
             m_dateOfBirth ? QJsonValue(m_dateOfBirth->toString(Qt::ISODate)) : QJsonValue()}};
        // The saved row reaches the cache even when the page closed during the write: what it
        // needs of the page is taken before the await.
        const QString memberId = m_memberId;
        const QString email = m_email;
        const core::PostgrestQuery update =
            core::BackendClient::instance().from("users").update(values).eq("id", memberId);
        co_await update.execute();
        // The saved columns are laid over the cached row instead of replacing it, so columns the
        // form does not edit, such as association_id, survive for the next page that opens from
        // the cache.
        QJsonObject entry = memberCache().value(memberId);
        for (auto it = values.begin(); it != values.end(); ++it)
            entry.insert(it.key(), it.value());
        entry.insert("email", email);
        memberCache().insert(memberId, entry);
        if (self) {
            // The saved status becomes the new baseline, so a later save of the same active member
            // is not taken for a reactivation.
            m_storedStatus = m_status;
            CustomSnackBar::showSuccess(this, QStringLiteral("Member updated successfully"));
        }
    } catch (const std::exception &e) {
        failure = core::errorMessage(e);
    }
    if (!self)
        co_return;
    if (failure)
        membership_ui::showColoredSnackBar(this, QStringLiteral("Error: ") + *failure,
                                           membership_ui::kRed, std::chrono::milliseconds(4000),
                                           QStringLiteral("editMemberErrorSnack"));
    m_saving = false;
    sync();
}

// Finishes when the dialog closes, so _saveMember waits for the user before releasing Save.
// Without a navigator it returns at once and the save is still refused. The message is taken by
// value, which gives the coroutine its own copy across the await.
QCoro::Task<> EditMemberPage::_showCapacityAlert(QString message) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("capacityAlert"));
    dialog->setMaximumWidth(460);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("block"), 24, membership_ui::kRed));
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background:rgba(239,68,68,0.14);border-radius:10px;"));
    head->addWidget(icon);
    head->addWidget(styledLabel(QStringLiteral("Reactivation unavailable"),
                                QStringLiteral("font-size:18px;font-weight:700;")),
                    1);
    v->addLayout(head);
    v->addWidget(
        styledLabel(message,
                    QStringLiteral("color:%1;")
                        .arg(core::AppTheme::current().palette().mutedText().name(QColor::HexArgb)),
                    QStringLiteral("capacityAlertMessage")));
    auto *ok = new QPushButton(QStringLiteral("Understood"));
    ok->setObjectName(QStringLiteral("capacityAlertOk"));
    connect(ok, &QPushButton::clicked, dialog, [dialog] { membership_ui::closePopup(dialog); });
    v->addWidget(ok, 0, Qt::AlignRight);
    co_await nav->showDialog(dialog);
}

// Lets the user pick from genders() and stores the choice in the page; nothing is written to the
// backend until Save.
QCoro::Task<> EditMemberPage::_showGenderBottomSheet() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<EditMemberPage> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("genderSheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(20, 12, 20, 20);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("person"), 22, QColor(0x7C, 0x3A, 0xED)));
    head->addWidget(icon);
    head->addWidget(styledLabel(QStringLiteral("Select Gender"),
                                QStringLiteral("font-size:18px;font-weight:700;")),
                    1);
    auto *close =
        parts::iconButton(QStringLiteral("close"), QStringLiteral("genderSheetClose"), {});
    connect(close, &QToolButton::clicked, sheet, [sheet] { membership_ui::closePopup(sheet); });
    head->addWidget(close);
    v->addLayout(head);
    for (int i = 0; i < genders().size(); ++i) {
        const Option &o = genders()[i];
        auto *row =
            new QPushButton(core::MaterialIcons::icon(o.icon, QColor(0x7C, 0x3A, 0xED)), o.label);
        row->setObjectName(QStringLiteral("genderRow_") +
                           (o.value.isEmpty() ? QStringLiteral("none") : o.value));
        if (o.value == m_gender)
            row->setStyleSheet(QStringLiteral("font-weight:700;background:#F5F3FF;"
                                              "border:1px solid #7C3AED;border-radius:10px;"));
        // The row answers with its index, so "Prefer not to say" returns 3, a valid result, and
        // stays distinct from closing the sheet without a choice. Using the sheet as context ties
        // the connection to the sheet's lifetime.
        connect(row, &QPushButton::clicked, sheet,
                [sheet, i] { membership_ui::closePopup(sheet, i); });
        v->addWidget(row);
    }
    const QVariant chosen = co_await nav->showBottomSheet(sheet);
    // An invalid QVariant means that no row was chosen, and the current gender is kept.
    if (!self || !chosen.isValid())
        co_return;
    m_gender = genders().value(chosen.toInt()).value;
    sync();
}

// Opens a calendar on the current date of birth and keeps the picked date in the page until Save.
// Cancel closes without a result, which leaves the date as it was.
QCoro::Task<> EditMemberPage::_selectDateOfBirth() {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<EditMemberPage> self(this);
    const QDateTime now = platform::clock().now();
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("dobPicker"));
    auto *v = new QVBoxLayout(dialog);
    v->addWidget(styledLabel(QStringLiteral("Select Date of Birth"),
                             QStringLiteral("font-weight:700;font-size:16px;")));
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("dobCalendar"));
    // Limits the choice to 1900-01-01 up to today, so a date of birth in the future cannot be
    // picked.
    calendar->setMinimumDate(QDate(1900, 1, 1));
    calendar->setMaximumDate(now.date());
    // Without a stored date the calendar opens 946,080,000 seconds back, which is 10,950 days or
    // 30 years of 365 days. Leap days make that slightly less than 30 calendar years: from noon on
    // 2024-06-15 it opens on 1994-06-23.
    calendar->setSelectedDate(m_dateOfBirth.value_or(now.addSecs(-946080000).date()));
    v->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("dobCancel"));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("dobOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { membership_ui::closePopup(dialog); });
    connect(ok, &QPushButton::clicked, dialog,
            [dialog, calendar] { membership_ui::closePopup(dialog, calendar->selectedDate()); });
    const QVariant picked = co_await nav->showDialog(dialog);
    if (!self || !picked.isValid())
        co_return;
    const QDate date = picked.toDate();
    // An empty optional compares unequal to every date, so the first date picked for a member
    // without one is stored. Picking the same date again changes nothing.
    if (date.isValid() && date != m_dateOfBirth) {
        m_dateOfBirth = date;
        sync();
    }
}

// Redraws everything that depends on the page's state and is called after each change to it. It
// leaves the text inputs alone, so calling it in the middle of an edit does not lose typed text.
// Spinner and scroll area share the same space, and m_loading decides which of them is visible.
void EditMemberPage::sync() {
    m_spinner->setVisible(m_loading);
    if (auto *scroll =
            qobject_cast<QScrollArea *>(m_form->property("scrollArea").value<QObject *>()))
        scroll->setVisible(!m_loading);
    m_save->setVisible(!m_loading);
    // The form waits for the member: saving blanks over an unloaded member would erase it.
    m_save->setEnabled(!m_saving && m_loaded);
    m_form->setEnabled(m_loaded);
    m_save->setText(m_saving ? QStringLiteral("...") : QStringLiteral("Save"));
    // An empty gender matches the last entry and counts as known. A stored value outside the list
    // gets the same help icon, so a previous icon does not linger, while m_gender itself is left
    // unchanged.
    bool known = false;
    for (const Option &o : genders())
        if (o.value == m_gender) {
            known = true;
            m_genderIcon->setPixmap(
                core::MaterialIcons::pixmap(o.icon, 22, QColor(0x7C, 0x3A, 0xED)));
        }
    if (!known)
        m_genderIcon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("help_outline"), 22,
                                                            QColor(0x7C, 0x3A, 0xED)));
    m_genderLabel->setText(_getGenderLabel(m_gender));
    m_dobLabel->setText(m_dateOfBirth ? dateText(*m_dateOfBirth) : QStringLiteral("Not set"));
    m_dobLabel->setStyleSheet(m_dateOfBirth ? QStringLiteral("font-weight:600;")
                                            : QStringLiteral("color:#9CA3AF;"));
    // Relies on the chips having been appended in the order of statuses(). A stored status that is
    // not in the list leaves every chip unselected, and m_status keeps that value until a chip is
    // clicked.
    for (int i = 0; i < m_statusChips.size(); ++i) {
        const Option &o = statuses()[i];
        const bool selected = o.value == m_status;
        m_statusChips[i]->setChecked(selected);
        m_statusChips[i]->setStyleSheet(
            selected
                ? QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                 "border-radius:14px;padding:6px 14px;}")
                      .arg(o.colour.name())
                : QStringLiteral("QPushButton{border:1px solid palette(mid);border-radius:14px;"
                                 "padding:6px 14px;}"));
    }
}

} // namespace kelmar::members
