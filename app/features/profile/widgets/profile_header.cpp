/*
 * Shows the user's picture, name, role and verification badge, and swaps them for an edit form in
 * the same place. The profile row fills a set of working values, and sync is the one step that
 * draws these values and the busy flags, so code that changes them calls it afterwards. Edit mode
 * belongs to the owner: the buttons only invoke a callback, and the owner answers through
 * setEditing. Saving and picture upload are coroutines with a busy flag each; both write to the
 * user's row, notify the owner and check that the widget still exists after each wait.
 */
#include "features/profile/widgets/profile_header.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/platform/clock.h"
#include "core/services/image_service.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/country_selector.h"
#include "core/widgets/network_image.h"
#include "features/profile/widgets/mode_cross_fade.h"
#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::profile {

namespace {

// The avatar is a circle, so the 36px radius in its style is half of this side; the two have to
// change together.
constexpr int kAvatarSide = 72;
constexpr int kAvatarSpinnerSide = 30;

// Cuts a message at its first line break, so "Upload failed\ndetails" becomes "Upload failed" and
// the snack stays short.
QString firstLine(const QString &text) {
    return text.section(QLatin1Char('\n'), 0, 0);
}

// Turns a cleared field into JSON null, so the column is emptied and not set to an empty string.
QJsonValue nullIfEmpty(const QString &text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// Created without a parent; the field gets one when it is added to the form's layout.
QLineEdit *field(const QString &placeholder, const QString &objectName) {
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

ProfileHeader::ProfileHeader(ProfileMap profile, bool isEditing, std::function<void()> onToggleEdit,
                             UpdateCallback onUpdate, QWidget *parent)
    : ProfileSection(QStringLiteral("profileHeader"), std::move(profile), parent)
    , m_editing(isEditing)
    , m_onToggleEdit(std::move(onToggleEdit))
    , m_onUpdate(std::move(onUpdate))
    , m_network(new QNetworkAccessManager(this)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);

    // View mode.
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("profileViewMode"));
    auto *viewColumn = new QVBoxLayout(view);
    viewColumn->setContentsMargins(0, 0, 0, 0);
    viewColumn->setSpacing(0);
    auto *identity = new QHBoxLayout;
    identity->setSpacing(16);
    auto *avatarFrame = new QWidget;
    avatarFrame->setFixedSize(kAvatarSide, kAvatarSide);
    m_avatar = new QLabel(avatarFrame);
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    m_avatar->setFixedSize(kAvatarSide, kAvatarSide);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so presses on the picture are caught in eventFilter.
    m_avatar->installEventFilter(this);
    // The camera badge at the bottom right says the picture can be changed; presses go through
    // to the avatar.
    m_cameraBadge = new QLabel(avatarFrame);
    m_cameraBadge->setObjectName(QStringLiteral("profileAvatarCamera"));
    m_cameraBadge->setFixedSize(24, 24);
    m_cameraBadge->setAlignment(Qt::AlignCenter);
    m_cameraBadge->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("camera_alt"), 12, Qt::white));
    m_cameraBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Puts the 24px badge in the bottom right corner of the 72px frame, at 48, 48. The frame has
    // no layout, so its children are placed by hand.
    m_cameraBadge->move(kAvatarSide - 24, kAvatarSide - 24);
    m_avatarSpinner = new BusySpinner(kAccent, kAvatarSpinnerSide, avatarFrame);
    m_avatarSpinner->setObjectName(QStringLiteral("profileAvatarSpinner"));
    // Centres the spinner: (72 - 30) / 2 = 21 from the left and from the top.
    m_avatarSpinner->move((kAvatarSide - kAvatarSpinnerSide) / 2,
                          (kAvatarSide - kAvatarSpinnerSide) / 2);
    m_avatarSpinner->hide();
    identity->addWidget(avatarFrame);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    // The name, role and badge start empty and get their content from sync.
    m_name = toneLabel({}, 22, QStringLiteral("text"), 700, QStringLiteral("profileName"));
    m_role = textLabel({}, 14, kAccent, 500, QStringLiteral("profileRole"));
    names->addStretch();
    names->addWidget(m_name);
    names->addWidget(m_role);
    names->addStretch();
    identity->addLayout(names, 1);
    viewColumn->addLayout(identity);
    viewColumn->addSpacing(16);
    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    status->addWidget(iconLabel(QStringLiteral("info_outline"), 16, QColor(0x9A, 0xA3, 0xB4)));
    status->addWidget(toneLabel(QStringLiteral("Your account is:"), 13, QStringLiteral("muted")));
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("profileVerifiedBadge"));
    status->addWidget(m_badge);
    status->addStretch();
    viewColumn->addLayout(status);
    viewColumn->addSpacing(20);
    auto *edit = outlinedButton(QStringLiteral("Edit Profile"), kAccent,
                                QStringLiteral("profileEditButton"));
    edit->setIcon(core::MaterialIcons::icon(QStringLiteral("edit"), kAccent));
    // Asks the owner to switch and leaves m_editing alone; the form appears when setEditing is
    // called.
    connect(edit, &QPushButton::clicked, this, [this] {
        if (m_onToggleEdit)
            m_onToggleEdit();
    });
    viewColumn->addWidget(edit);

    // Edit mode.
    auto *editor = new QWidget;
    editor->setObjectName(QStringLiteral("profileEditMode"));
    auto *form = new QVBoxLayout(editor);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    m_firstNameController = field(QStringLiteral("First Name"), QStringLiteral("profileFirstName"));
    m_lastNameController = field(QStringLiteral("Last Name"), QStringLiteral("profileLastName"));
    m_phoneController = field(QStringLiteral("+1 234 567 8900"), QStringLiteral("profilePhone"));
    m_phoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_cityController = field(QStringLiteral("Enter your city"), QStringLiteral("profileCity"));
    // Stacks a small caption above its field and appends the pair to the form, so the call order
    // is the order on screen.
    auto labelled = [form](const QString &label, QWidget *w) {
        auto *box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(toneLabel(label, 13, QStringLiteral("muted"), 500));
        box->addWidget(w);
        form->addLayout(box);
    };
    labelled(QStringLiteral("First Name"), m_firstNameController);
    labelled(QStringLiteral("Last Name"), m_lastNameController);
    labelled(QStringLiteral("Phone Number"), m_phoneController);
    const ProfileColors colors = profileColors(darkTheme());
    // A choice is kept as a code and a name, because the row stores both. The colours are passed
    // in once, here at construction.
    m_country = new CountrySelector(
        {},
        [this](const CountryRow &row) {
            m_selectedCountryCode = row.value(QStringLiteral("code"));
            m_selectedCountry = row.value(QStringLiteral("name"));
            sync();
        },
        colors.border, colors.text, colors.field);
    m_country->setObjectName(QStringLiteral("profileCountry"));
    form->addWidget(m_country);
    labelled(QStringLiteral("City"), m_cityController);
    auto *note =
        toneLabel(QStringLiteral("Email cannot be changed. Contact support for assistance."), 12,
                  QStringLiteral("muted"));
    note->setStyleSheet(note->styleSheet() + QStringLiteral("font-style:italic;"));
    form->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_cancel = outlinedButton(QStringLiteral("Cancel"), kAccent, QStringLiteral("profileCancel"));
    m_save = filledButton(QStringLiteral("Save Changes"), kAccent, QStringLiteral("profileSave"));
    // Both buttons act through this object, so the connections end with it.
    connect(m_cancel, &QPushButton::clicked, this, [this] { _cancelEditing(); });
    connect(m_save, &QPushButton::clicked, this, [this] { _saveChanges(); });
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_save, 1);
    form->addSpacing(8);
    form->addLayout(buttons);
    // The view goes in first and the editor second, so "show second" means "editing" throughout.
    // The box becomes the parent of both, which is why neither was given one above.
    m_modes = new ModeCrossFade(view, editor, m_editing);
    m_modes->setObjectName(QStringLiteral("profileModes"));
    outer->addWidget(m_modes);

    // Has to come after all the widgets exist, because it ends in sync, which touches the fields,
    // the selector, the buttons and the cross-fade.
    fillFromProfile();
    restyle();
}

// Builds a storage key from the user id and the time in milliseconds: user "u1" at 1500 ms gives
// "avatars/u1/1500.jpg". A later upload therefore gets a different address, which showAvatar needs
// in order to notice a new picture.
QString ProfileHeader::avatarKey(const QString &userId, const QDateTime &when) {
    return QStringLiteral("avatars/") + userId + QLatin1Char('/') +
           QString::number(when.toMSecsSinceEpoch()) + QStringLiteral(".jpg");
}

// Changes the mode without refilling the form; text is put back by a new profile or by cancelling.
void ProfileHeader::setEditing(bool editing) {
    if (m_editing == editing)
        return;
    m_editing = editing;
    sync();
}

void ProfileHeader::profileChanged() {
    // A new profile replaces whatever was typed: the page hands one over after each write.
    fillFromProfile();
}

// Overwrites the form and the working values from the profile row, then redraws. It also serves as
// the undo for cancelled edits.
void ProfileHeader::fillFromProfile() {
    const QJsonObject &row = *profile();
    m_firstNameController->setText(textOf(row, QStringLiteral("first_name")));
    m_lastNameController->setText(textOf(row, QStringLiteral("last_name")));
    m_phoneController->setText(textOf(row, QStringLiteral("phone")));
    m_cityController->setText(textOf(row, QStringLiteral("city")));
    const QString code = textOf(row, QStringLiteral("country_code"));
    const QString country = textOf(row, QStringLiteral("country"));
    // An empty code becomes "no selection" and not an empty string, so that saving leaves the
    // column out instead of blanking it.
    m_selectedCountryCode = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    m_selectedCountry = country.isEmpty() ? std::nullopt : std::optional<QString>(country);
    m_avatarUrl = textOf(row, QStringLiteral("avatar_url"));
    sync();
}

// The colours are written into style sheets by hand, so a theme change needs a redraw.
void ProfileHeader::themeChanged() {
    sync();
}

// Draws the whole state from the profile and the members. It is called often, and repeating it is
// harmless: the cross-fade ignores an unchanged side and showAvatar does not load the same picture
// twice.
void ProfileHeader::sync() {
    const QJsonObject &row = *profile();
    m_modes->setShowSecond(m_editing);
    const QString name = fullName(row);
    m_name->setText(name.isEmpty() ? QStringLiteral("User") : name);
    m_role->setText(roleLabel(row.value(QStringLiteral("role_slug"))));
    const bool verified = row.value(QStringLiteral("is_email_verified")).toBool();
    // One colour serves twice: opaque for the text, and split into red, green and blue at a tenth
    // of the opacity for the background.
    const QColor tone = verified ? kGreen : kAmber;
    m_badge->setText(verified ? QStringLiteral("Verified") : QStringLiteral("Unverified"));
    m_badge->setStyleSheet(QStringLiteral("color:%1;background:rgba(%2,%3,%4,0.1);"
                                          "border-radius:8px;padding:2px 8px;font-size:12px;"
                                          "font-weight:600;")
                               .arg(tone.name())
                               .arg(tone.red())
                               .arg(tone.green())
                               .arg(tone.blue()));
    m_country->setSelectedCode(m_selectedCountryCode.value_or(QString()));
    // Both buttons are locked during a save, so the form cannot be cancelled while its values are
    // on their way.
    m_cancel->setEnabled(!m_saving);
    m_save->setEnabled(!m_saving);
    BusySpinner::showInButton(m_save, m_saving, QStringLiteral("Save Changes"));
    m_avatar->setCursor(m_uploading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    showAvatar();
}

// Shows one of three states: the spinner during an upload, the initials without an address, or the
// picture. m_shownAvatar remembers which address was last requested.
void ProfileHeader::showAvatar() {
    const bool dark = darkTheme();
    m_cameraBadge->setStyleSheet(
        QStringLiteral("background:#7C3AED;border:2px solid %1;border-radius:12px;")
            .arg(dark ? QStringLiteral("#0A0C10") : QStringLiteral("#FFFFFF")));
    // Raised on each redraw, so the badge stays above the picture.
    m_cameraBadge->raise();
    m_avatar->setStyleSheet(QStringLiteral("background:rgba(124,58,237,0.1);border-radius:36px;"
                                           "color:#7C3AED;font-size:28px;font-weight:600;"));
    if (m_uploading) {
        // Forgetting the address forces a fresh load after the upload. If the upload fails, the
        // address is unchanged, and without this the early return below would leave the avatar
        // empty.
        m_shownAvatar.clear();
        m_avatar->setPixmap({});
        m_avatar->setText({});
        m_avatar->setProperty("uploading", true);
        m_avatarSpinner->show();
        m_avatarSpinner->raise();
        return;
    }
    m_avatar->setProperty("uploading", false);
    m_avatarSpinner->hide();
    const QString initials = initialsFor(fullName(*profile()));
    if (m_avatarUrl.isEmpty()) {
        m_shownAvatar.clear();
        m_avatar->setPixmap({});
        m_avatar->setText(initials);
        return;
    }
    // A redraw for some other reason, such as the theme or the save button, stops here and does
    // not request the picture again.
    if (m_shownAvatar == m_avatarUrl)
        return;
    m_shownAvatar = m_avatarUrl;
    // The initials stand until the picture has come (and stay when it cannot be had).
    if (m_avatar->pixmap().isNull())
        m_avatar->setText(initials);
    // Half the side is 36, matching the round background in the style above.
    NetworkImage::load(m_avatar, m_avatarUrl, kAvatarSide / 2, m_network);
}

// Consumes a release on the avatar and starts the picture choice. During an upload the event
// passes through and nothing is started.
bool ProfileHeader::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease && !m_uploading) {
        _updateProfileImage();
        return true;
    }
    return ProfileSection::eventFilter(watched, event);
}

void ProfileHeader::_cancelEditing() {
    // The form is put back before the owner switches modes, so the next edit starts from the
    // profile and not from discarded text.
    fillFromProfile();
    if (m_onToggleEdit)
        m_onToggleEdit();
}

// Checks the names, writes the form to the user's row and leaves edit mode on success. After a
// failure the form stays open with its text and the message appears in a snack.
QCoro::Task<> ProfileHeader::_saveChanges() {
    QPointer<ProfileHeader> self(this);
    // Trimmed before the check, so a name of blanks counts as empty.
    const QString first = m_firstNameController->text().trimmed();
    const QString last = m_lastNameController->text().trimmed();
    if (first.isEmpty() || last.isEmpty()) {
        showRedSnack(this, QStringLiteral("First name and last name are required"),
                     QStringLiteral("profileNameRequiredSnack"));
        co_return;
    }
    if (m_saving)
        co_return;
    // Set before the first wait, so a second click that arrives during the write returns at the
    // check above.
    m_saving = true;
    sync();
    // Phone and city are always sent, as null when empty, so clearing them takes effect. The
    // country columns are added only when there is a selection; otherwise they keep their stored
    // values.
    QJsonObject values{{QStringLiteral("first_name"), first},
                       {QStringLiteral("last_name"), last},
                       {QStringLiteral("phone"), nullIfEmpty(m_phoneController->text().trimmed())},
                       {QStringLiteral("city"), nullIfEmpty(m_cityController->text().trimmed())}};
    if (m_selectedCountryCode)
        values.insert(QStringLiteral("country_code"), *m_selectedCountryCode);
    if (m_selectedCountry)
        values.insert(QStringLiteral("country"), *m_selectedCountry);
    // Carries the message out of the try block, so it is shown only after the check that the
    // widget still exists.
    std::optional<QString> failure;
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const std::optional<core::User> user = client.auth().currentUser();
        if (user) {
            core::PostgrestQuery update = client.from(QStringLiteral("users"));
            update.update(values).eq(QStringLiteral("id"), user->id);
            co_await update.execute();
            // Reached only when the write did not throw. The owner is told of the new data first
            // and asked to close the form second.
            if (self) {
                if (m_onUpdate)
                    m_onUpdate();
                if (m_onToggleEdit)
                    m_onToggleEdit();
            }
        }
    } catch (const std::exception &e) {
        failure = core::errorMessage(e);
    }
    if (!self)
        co_return;
    if (failure)
        showRedSnack(this, QStringLiteral("Error: ") + *failure,
                     QStringLiteral("profileSaveErrorSnack"));
    // Cleared on success and failure alike; the redraw then unlocks the buttons and removes the
    // spinner.
    m_saving = false;
    sync();
}

// Runs in three steps: choose a picture, upload it, then store its address in the user's row. The
// address is stored last, so a failed upload leaves the row pointing at the previous picture.
QCoro::Task<> ProfileHeader::_updateProfileImage() {
    QPointer<ProfileHeader> self(this);
    if (m_uploading)
        co_return;
    std::optional<QByteArray> picture;
    try {
        // The busy flag is not yet set here, so the avatar keeps its picture while the user is
        // choosing. An empty result ends the method without a message.
        picture = co_await ImageService::pickAndCompressImage();
    } catch (const std::exception &e) {
        if (self)
            showRedSnack(
                this, QStringLiteral("Error uploading image: ") + firstLine(core::errorMessage(e)),
                QStringLiteral("profileAvatarErrorSnack"));
        co_return;
    }
    if (!self || !picture)
        co_return;
    // From here until the end the avatar shows the spinner and ignores presses.
    m_uploading = true;
    sync();
    std::optional<QString> failure;
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const std::optional<core::User> user = client.auth().currentUser();
        if (user) {
            const QString key = avatarKey(user->id, platform::clock().now());
            const core::StorageBucket bucket = client.storage().from(QStringLiteral("avatars"));
            core::FileOptions options;
            options.cacheControl = QStringLiteral("3600");
            options.contentType = QStringLiteral("image/jpeg");
            // The key carries the current time, so an upload is meant to create a new object and
            // not to replace one.
            options.upsert = false;
            // Kept as a local of the coroutine, so the bytes stay alive until the upload has
            // finished.
            const QByteArray bytes = *picture;
            co_await bucket.uploadBinary(key, bytes, options);
            const QString address = bucket.getPublicUrl(key);
            const QJsonObject values{{QStringLiteral("avatar_url"), address}};
            core::PostgrestQuery update = client.from(QStringLiteral("users"));
            update.update(values).eq(QStringLiteral("id"), user->id);
            co_await update.execute();
            if (self) {
                // Taken over directly, so the redraw at the end has the new address whether or not
                // the owner has handed over a fresh profile by then.
                m_avatarUrl = address;
                if (m_onUpdate)
                    m_onUpdate();
            }
        }
    } catch (const std::exception &e) {
        failure = core::errorMessage(e);
    }
    if (!self)
        co_return;
    if (failure)
        showRedSnack(this, QStringLiteral("Error uploading image: ") + firstLine(*failure),
                     QStringLiteral("profileAvatarErrorSnack"));
    // Has to be cleared before sync, because showAvatar stops at the spinner while the flag is
    // set. The redraw then loads the new picture, or the former one after a failure.
    m_uploading = false;
    sync();
}

} // namespace kelmar::profile
