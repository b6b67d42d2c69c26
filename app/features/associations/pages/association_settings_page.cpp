/*
 * Builds the association settings form, fills it from two page caches and then from the backend,
 * and writes the edits back. Choices that are not plain text fields live in member state;
 * refresh() copies that state to the widgets, so code that changes it calls refresh() afterwards,
 * while text fields are read directly when saving. Loading goes from the signed-in user's row to
 * the association id it holds, and from there to the association's row. Saving uploads newly
 * picked images first, then updates the row, and only then removes the replaced images. The long
 * operations are coroutines that may outlive the page, so they hold a QPointer to it and test it
 * after a suspension before touching members.
 */
#include "features/associations/pages/association_settings_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/custom_snack_bar.h"
#include "features/associations/models/association_settings_options.h"
#include "features/associations/models/page_row_cache.h"
#include "features/associations/pages/association_deletion_page.h"
#include "features/associations/widgets/association_details.h"
#include "features/associations/widgets/settings_option_sheet.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelmar::associations {

using core::AppTheme;
using core::MaterialIcons;
using Options = AssociationSettingsOptions;

namespace {

// Shared by every instance of the page; they never expire.
PageRowCache &userContextCacheByUserId() {
    // A function-local static is built on first use, so it is ready whatever order static objects
    // are initialised in. The key is the signed-in user's id and the value is that user's row as
    // loaded.
    static PageRowCache cache;
    return cache;
}

// Keyed by association id rather than user id, so the constructor must find the user's row first
// to learn which entry to look up here.
PageRowCache &associationSettingsCacheByAssociationId() {
    static PageRowCache cache;
    return cache;
}

// The initialiser runs the lambda once during static initialisation, so the clear function is
// registered without any page having to do it. The bool exists only to give that call a place to
// run.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::AssociationSettingsPage,
                                          clearAssociationSettingsPageCache);
    return true;
}();

// A missing key, a JSON null and a value of another type all give an empty string; the number 5,
// for instance, is not turned into "5". Use optionalTextOf where absent and empty must stay apart.
QString textOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Keeps absent and empty apart: a null or missing value gives nullopt, while a stored "" comes
// back as an empty string that has a value.
std::optional<QString> optionalTextOf(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Turns a form text into what the row should hold: "  hello " becomes "hello", and "   " becomes
// JSON null, so a field the user cleared is stored as null rather than as an empty string.
QJsonValue trimmedOrNull(const QString &text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? QJsonValue() : QJsonValue(t);
}

// Rethrows the stored exception to reach its type, since an exception_ptr cannot be inspected
// directly. Anything not derived from std::exception ends in the generic text. The pointer must
// not be null, as rethrowing needs a real exception.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

// A clickable tile: icon, caption, value and a chevron.
class SettingsTile final : public QWidget {
public:
    // Builds the row once and leaves the value label empty; the page fills it in refresh() through
    // the public pointers. The labels are children of the tile, so pointers taken from it stay
    // valid only as long as the tile does.
    SettingsTile(const QString &objectName, const QString &caption, QWidget *parent)
        : QWidget(parent) {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass does not paint a style sheet's background or border by itself;
        // this attribute makes it do so.
        setAttribute(Qt::WA_StyledBackground);
        const auto &palette = AppTheme::current().palette();
        // The rule selects by object name so that the border stays on the tile. Without a selector
        // the child labels would inherit the rule and draw borders of their own.
        setStyleSheet(QStringLiteral("#%1{border:1px solid %2;border-radius:12px;}")
                          .arg(objectName, palette.divider.name()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        icon = new QLabel(this);
        icon->setFixedSize(28, 28);
        icon->setAlignment(Qt::AlignCenter);
        row->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *cap = new QLabel(caption, this);
        cap->setStyleSheet(QStringLiteral("color:%1;").arg(palette.mutedText().name()));
        value = new QLabel(this);
        // The label's name derives from the tile's: "duesTile" gives "duesTileLabel". Renaming a
        // tile therefore renames its value label too.
        value->setObjectName(objectName + QStringLiteral("Label"));
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        texts->addWidget(cap);
        texts->addWidget(value);
        row->addLayout(texts, 1);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(
            MaterialIcons::pixmap(QStringLiteral("chevron_right"), 22, palette.mutedText()));
        row->addWidget(chevron);
    }

    void setIconName(const QString &name) {
        icon->setPixmap(MaterialIcons::pixmap(name, 24, AppTheme::current().palette().primary));
    }
    void setIconText(const QString &text) { icon->setText(text); }

    // A std::function takes the place of a signal, as the class has no Q_OBJECT. It may stay
    // empty, and then a click does nothing.
    std::function<void()> onTap;
    QLabel *icon = nullptr;
    QLabel *value = nullptr;

protected:
    // Acts on release rather than press, and only for the left button with the pointer still
    // inside the tile, so a user can cancel a click by dragging off before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap)
            onTap();
    }
};

// Appends a caption and a one-line input to the layout and returns the input for the page to keep.
// The order of calls is the order on screen. The parent owns both widgets; the returned pointer
// does not.
QLineEdit *lineField(QWidget *parent, QVBoxLayout *into, const QString &objectName,
                     const QString &label, const QString &hint) {
    auto *caption = new QLabel(label, parent);
    into->addWidget(caption);
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    into->addWidget(edit);
    return edit;
}

// The multi-line counterpart of lineField, with a height fixed from the number of text lines it
// should show.
QPlainTextEdit *areaField(QWidget *parent, QVBoxLayout *into, const QString &objectName,
                          const QString &label, const QString &hint, int lines) {
    auto *caption = new QLabel(label, parent);
    into->addWidget(caption);
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    // Tab moves on to the next field, as in the one-line inputs, instead of inserting a tab
    // character into the text.
    edit->setTabChangesFocus(true);
    // The height follows the font, plus 18 pixels for what surrounds the text: at a line spacing
    // of 16, four lines give 4 * 16 + 18 = 82 pixels. Longer text scrolls inside the box.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 18);
    into->addWidget(edit);
    return edit;
}

// Wraps a section in a bordered, rounded frame and takes the content over through the frame's
// layout. The frame itself has no parent yet, so the caller must add it to a layout or it would
// never be freed. The object name also serves as the style selector, so it must be unique and
// valid as an id.
QWidget *card(QWidget *content, const QString &objectName) {
    auto *frame = new QWidget;
    frame->setObjectName(objectName);
    frame->setAttribute(Qt::WA_StyledBackground);
    const auto &palette = AppTheme::current().palette();
    frame->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;"
                                        "border-radius:16px;}")
                             .arg(objectName, palette.surface.name(), palette.cardBorder().name()));
    auto *l = new QVBoxLayout(frame);
    l->setContentsMargins(20, 20, 20, 20);
    l->addWidget(content);
    return frame;
}

} // namespace

// Empties both caches together, because a cached start needs an entry in each. Pages already open
// keep what they show, as they hold their own copies of the values.
void clearAssociationSettingsPageCache() {
    userContextCacheByUserId().clear();
    associationSettingsCacheByAssociationId().clear();
}

// Returns a reference to one shared, replaceable function, so a caller can assign another way to
// build the deletion page. The change holds for every settings page until it is assigned again. An
// empty function is allowed and makes openDeletionPage() do nothing.
std::function<QWidget *(const QString &)> &AssociationSettingsPage::deletionPageFactory() {
    static std::function<QWidget *(const QString &)> factory =
        [](const QString &name) -> QWidget * {
        return new AssociationDeletionPage(name);
    };
    return factory;
}

AssociationSettingsPage::AssociationSettingsPage(core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_client(client) {
    (void)registeredClear;
    setObjectName(QStringLiteral("associationSettingsPage"));
    // Must come before any apply or refresh call, which use the widget pointers without checking
    // them.
    buildUi();

    // Shown from the cache only when both the user's context and the association are there.
    const std::optional<QString> uid = service_support::signedInUserId(m_client);
    // The lookup is a chain: no signed-in user means no cached context, no context means no
    // association id, and an empty id means no association lookup. Any gap ends in a start without
    // cached data.
    const std::optional<QJsonObject> user =
        uid ? userContextCacheByUserId().find(*uid) : std::nullopt;
    const QString assoc = user ? textOf(*user, "association_id") : QString();
    const std::optional<QJsonObject> row =
        assoc.isEmpty() ? std::nullopt : associationSettingsCacheByAssociationId().find(assoc);
    // The context is handed over only when the association's row was found as well; with one and
    // not the other, the form would open with an identity but blank fields.
    showCachedThenRefresh(
        row ? user : std::nullopt,
        [this, &row](const QJsonObject &context) {
            // The context goes in first because it sets the association id that the delete button
            // and later loads depend on. The row is captured by reference, so this callback is
            // valid only while the constructor is still running.
            _applyCurrentUserContext(context);
            _applyAssociationData(*row);
            m_loading = false;
            m_loadError.reset();
        },
        [this](bool quiet) {
            // Draws the present state at once, then starts the load. The quiet flag travels down
            // to both load steps and decides whether they may show the loading and error panels.
            refresh();
            _loadCurrentUser(quiet);
        });
}

AssociationSettingsPage::~AssociationSettingsPage() = default;

// Resolves the client on each call instead of keeping the result. It reads a member, so coroutines
// call it only while the page is known to exist.
core::BackendClient &AssociationSettingsPage::backend() const {
    return service_support::resolveClient(m_client);
}

// Builds the bar and the three panels once; afterwards the page only switches between them and
// updates their contents. The panels are added as loading, error and form, and refresh() selects
// them by those positions 0, 1 and 2, so the order here must not change on its own.
void AssociationSettingsPage::buildUi() {
    const auto &palette = AppTheme::current().palette();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), palette.onSurface));
    // Without a navigator above the page there is nothing to pop, and the click has no effect.
    connect(back, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    barRow->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Association Settings"), bar);
    title->setObjectName(QStringLiteral("settingsTitle"));
    QFont tf = title->font();
    tf.setPointSize(15);
    tf.setBold(true);
    title->setFont(tf);
    barRow->addWidget(title, 1);
    // The Save button and the spinner beside it are never shown together: refresh() shows the
    // spinner while m_saving is set and the button otherwise.
    m_saveButton = new QPushButton(QStringLiteral("Save"), bar);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setFlat(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _saveSettings(); });
    barRow->addWidget(m_saveButton);
    m_saveSpinner = new QLabel(bar);
    m_saveSpinner->setObjectName(QStringLiteral("saveSpinner"));
    m_saveSpinner->setPixmap(
        MaterialIcons::pixmap(QStringLiteral("hourglass_empty"), 20, palette.primary));
    barRow->addWidget(m_saveSpinner);
    outer->addWidget(bar);

    m_body = new QStackedWidget(this);
    outer->addWidget(m_body, 1);

    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("loadingPanel"));
    auto *ll = new QVBoxLayout(loading);
    auto *lt = new QLabel(QStringLiteral("Loading..."), loading);
    lt->setAlignment(Qt::AlignCenter);
    ll->addWidget(lt);
    m_body->addWidget(loading);

    auto *error = new QWidget;
    error->setObjectName(QStringLiteral("errorPanel"));
    auto *el = new QVBoxLayout(error);
    el->addStretch();
    auto *icon = new QLabel(error);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 48, palette.error));
    el->addWidget(icon, 0, Qt::AlignHCenter);
    auto *message = new QLabel(QStringLiteral("Failed to load association data"), error);
    message->setObjectName(QStringLiteral("errorText"));
    el->addWidget(message, 0, Qt::AlignHCenter);
    auto *retry = new QPushButton(QStringLiteral("Retry"), error);
    retry->setObjectName(QStringLiteral("retryButton"));
    // Repeats only the association step, not the user step. That is enough because the error panel
    // appears after a failed association load, which starts only once the association id is known.
    // Passing false brings the loading panel back during the attempt.
    connect(retry, &QPushButton::clicked, this, [this] { _loadAssociationData(false); });
    el->addWidget(retry, 0, Qt::AlignHCenter);
    el->addStretch();
    m_body->addWidget(error);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsForm"));
    // Lets the form take the width of the viewport, so the columns follow the window; otherwise
    // the form would keep its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_form = new QWidget;
    // A QBoxLayout, unlike its horizontal and vertical subclasses in usual use, is meant to be
    // turned here: applyLayout() switches its direction without rebuilding the sections.
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, m_form);
    QWidget *general = buildGeneralSection();
    auto *side = new QWidget;
    auto *sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(24);
    sideColumn->addWidget(buildBrandingSection());
    sideColumn->addWidget(buildClosureEntry());
    sideColumn->addStretch();
    // The general section gets index 0 and the side column index 1; applyLayout() sets stretch by
    // these indexes. It also replaces the factors given here before the page is first shown.
    m_columns->addWidget(general, 2);
    m_columns->addWidget(side, 1);
    scroll->setWidget(m_form);
    m_body->addWidget(scroll);
    applyLayout();
}

// Creates the main column of fields and tiles and stores pointers to the parts that loading,
// saving and refresh() need. The widgets belong to the content widget, so the members only borrow
// them.
QWidget *AssociationSettingsPage::buildGeneralSection() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto &palette = AppTheme::current().palette();

    // The heading is a widget of its own rather than a bare layout so that applyLayout() can hide
    // it in the narrow arrangement.
    m_generalHeader = new QWidget(content);
    auto *hr = new QHBoxLayout(m_generalHeader);
    hr->setContentsMargins(0, 0, 0, 8);
    auto *hi = new QLabel(m_generalHeader);
    hi->setPixmap(MaterialIcons::pixmap(QStringLiteral("settings"), 22, palette.primary));
    hr->addWidget(hi);
    auto *ht = new QLabel(QStringLiteral("General Settings"), m_generalHeader);
    QFont hf = ht->font();
    hf.setBold(true);
    hf.setPointSize(13);
    ht->setFont(hf);
    hr->addWidget(ht, 1);
    column->addWidget(m_generalHeader);

    m_name = lineField(content, column, QStringLiteral("nameField"),
                       QStringLiteral("Association Name *"),
                       QStringLiteral("Enter your association name"));

    auto *typeTile =
        new SettingsTile(QStringLiteral("typeTile"), QStringLiteral("Association Type *"), content);
    typeTile->onTap = [this] {
        _showTypeBottomSheet();
    };
    // The icon pointer is kept because this icon follows the chosen type and is redrawn by
    // refresh(). The dues tile works alike, while the date, time and timezone tiles get a fixed
    // icon here and keep only their label.
    m_typeIcon = typeTile->icon;
    m_typeLabel = typeTile->value;
    column->addWidget(typeTile);

    m_email = lineField(content, column, QStringLiteral("emailField"),
                        QStringLiteral("Email Address"), QStringLiteral("contact@association.org"));
    m_website = lineField(content, column, QStringLiteral("websiteField"),
                          QStringLiteral("Website"), QStringLiteral("https://www.association.org"));
    m_phone = lineField(content, column, QStringLiteral("phoneField"),
                        QStringLiteral("Phone Number"), QStringLiteral("+1 234 567 8900"));

    auto *dues =
        new SettingsTile(QStringLiteral("duesTile"), QStringLiteral("Dues Frequency"), content);
    dues->onTap = [this] {
        _showDuesFrequencyBottomSheet();
    };
    m_duesIcon = dues->icon;
    m_duesLabel = dues->value;
    column->addWidget(dues);

    auto *date =
        new SettingsTile(QStringLiteral("dateFormatTile"), QStringLiteral("Date Format"), content);
    date->setIconName(QStringLiteral("calendar_today"));
    date->onTap = [this] {
        _showDateFormatBottomSheet();
    };
    m_dateLabel = date->value;
    column->addWidget(date);

    auto *time =
        new SettingsTile(QStringLiteral("timeFormatTile"), QStringLiteral("Time Format"), content);
    time->setIconName(QStringLiteral("access_time"));
    time->onTap = [this] {
        _showTimeFormatBottomSheet();
    };
    m_timeLabel = time->value;
    column->addWidget(time);

    auto *zone =
        new SettingsTile(QStringLiteral("timezoneTile"), QStringLiteral("Timezone"), content);
    zone->setIconName(QStringLiteral("public"));
    zone->onTap = [this] {
        _showTimezoneBottomSheet();
    };
    m_timezoneTileLabel = zone->value;
    column->addWidget(zone);

    auto *reg = new QWidget(content);
    auto *rr = new QHBoxLayout(reg);
    rr->setContentsMargins(0, 4, 0, 4);
    auto *ri = new QLabel(reg);
    ri->setPixmap(MaterialIcons::pixmap(QStringLiteral("person_add"), 22, palette.primary));
    rr->addWidget(ri);
    auto *rt = new QVBoxLayout;
    rt->addWidget(new QLabel(QStringLiteral("Open for Registration"), reg));
    auto *rs = new QLabel(QStringLiteral("Allow new members to join your association"), reg);
    rs->setStyleSheet(QStringLiteral("color:%1;").arg(palette.mutedText().name()));
    rt->addWidget(rs);
    rr->addLayout(rt, 1);
    m_registration = new QCheckBox(reg);
    m_registration->setObjectName(QStringLiteral("registrationSwitch"));
    // The switch writes straight into member state, which buildUpdate() reads; the checkbox itself
    // is never consulted when saving.
    connect(m_registration, &QCheckBox::toggled, this,
            [this](bool on) { m_openForRegistration = on; });
    rr->addWidget(m_registration);
    column->addWidget(reg);

    m_customId = lineField(content, column, QStringLiteral("customIdField"),
                           QStringLiteral("Custom Association ID"),
                           QStringLiteral("Enter a unique identifier for your association"));
    m_description = areaField(content, column, QStringLiteral("descriptionField"),
                              QStringLiteral("Description"),
                              QStringLiteral("Tell your members about your association"), 4);
    m_mission = areaField(content, column, QStringLiteral("missionField"),
                          QStringLiteral("Mission Statement"),
                          QStringLiteral("What is your association's mission?"), 3);
    m_vision = areaField(content, column, QStringLiteral("visionField"),
                         QStringLiteral("Vision Statement"),
                         QStringLiteral("What is your association's vision for the future?"), 3);
    column->addStretch();
    return card(content, QStringLiteral("generalSettingsCard"));
}

// Creates the two image boxes and the social link fields. Clicking a box only opens the picker;
// nothing is uploaded until the settings are saved.
QWidget *AssociationSettingsPage::buildBrandingSection() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto &palette = AppTheme::current().palette();
    auto *header = new QHBoxLayout;
    auto *hi = new QLabel(content);
    hi->setPixmap(MaterialIcons::pixmap(QStringLiteral("branding_watermark"), 22, palette.primary));
    header->addWidget(hi);
    auto *ht = new QLabel(QStringLiteral("Branding & Social"), content);
    QFont hf = ht->font();
    hf.setBold(true);
    hf.setPointSize(13);
    ht->setFont(hf);
    header->addWidget(ht, 1);
    column->addLayout(header);

    // Builds one image box and hands its title and info labels back through the reference
    // parameters, so refresh() can later change their text. Names derive from the box: "logoBox"
    // gives "logoBoxTitle" and "logoBoxInfo". The lambda captures locals by reference and must not
    // outlive this method.
    auto box = [&](const QString &name, const QString &hint, QLabel *&titleOut, QLabel *&infoOut,
                   std::function<void()> onClick) {
        auto *b = new QPushButton(content);
        b->setObjectName(name);
        // The labels lie in a layout on top of the button, which does not add to the button's own
        // size hint, so the height is set by hand to make room for three lines.
        b->setMinimumHeight(110);
        b->setCursor(Qt::PointingHandCursor);
        // A drop zone, not a filled button: the muted hints stay on the page's ground.
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:2px dashed %1;"
                                        "border-radius:12px;}"
                                        "QPushButton:hover,QPushButton:pressed{background:%2;}")
                             .arg(palette.divider.name(), QStringLiteral("rgba(124,58,237,0.06)")));
        auto *l = new QVBoxLayout(b);
        titleOut = new QLabel(b);
        titleOut->setObjectName(name + QStringLiteral("Title"));
        titleOut->setAlignment(Qt::AlignCenter);
        auto *h = new QLabel(hint, b);
        h->setAlignment(Qt::AlignCenter);
        h->setStyleSheet(QStringLiteral("color:%1;").arg(palette.mutedText().name()));
        infoOut = new QLabel(b);
        infoOut->setObjectName(name + QStringLiteral("Info"));
        infoOut->setAlignment(Qt::AlignCenter);
        l->addWidget(titleOut);
        l->addWidget(h);
        l->addWidget(infoOut);
        // The labels cover most of the button. Letting the mouse pass through them makes a click
        // on the text count as a click on the button and keeps its hover style.
        for (QLabel *child : b->findChildren<QLabel *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(b, &QPushButton::clicked, this, std::move(onClick));
        column->addWidget(b);
    };
    box(QStringLiteral("bannerBox"), QStringLiteral("Recommended size: 1200 x 300px (Max 5MB)"),
        m_bannerTitle, m_bannerInfo, [this] { _pickBannerImage(); });
    box(QStringLiteral("logoBox"), QStringLiteral("Recommended size: 200 x 200px (Max 2MB)"),
        m_logoTitle, m_logoInfo, [this] { _pickAvatarImage(); });

    auto *social = new QLabel(QStringLiteral("Social Media Links"), content);
    QFont sf = social->font();
    sf.setBold(true);
    social->setFont(sf);
    column->addWidget(social);
    m_facebook =
        lineField(content, column, QStringLiteral("facebookField"), QStringLiteral("Facebook URL"),
                  QStringLiteral("https://facebook.com/yourassociation"));
    m_twitter = lineField(content, column, QStringLiteral("twitterField"),
                          QStringLiteral("Twitter / X URL"),
                          QStringLiteral("https://x.com/yourassociation"));
    m_linkedin =
        lineField(content, column, QStringLiteral("linkedinField"), QStringLiteral("LinkedIn URL"),
                  QStringLiteral("https://linkedin.com/company/yourassociation"));
    m_instagram = lineField(content, column, QStringLiteral("instagramField"),
                            QStringLiteral("Instagram URL"),
                            QStringLiteral("https://instagram.com/yourassociation"));
    return card(content, QStringLiteral("brandingCard"));
}

// Builds the card that leads to the deletion flow. The button here deletes nothing; it only opens
// another page. refresh() enables it once an association id is known.
QWidget *AssociationSettingsPage::buildClosureEntry() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    const auto &palette = AppTheme::current().palette();
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(content);
    icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("delete_outline"), 22, palette.error));
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Delete Association"), content);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    header->addWidget(title, 1);
    column->addLayout(header);
    auto *text = new QLabel(QStringLiteral("Permanently remove this association and its data. "
                                           "This action is protected and cannot be undone once "
                                           "completed."),
                            content);
    text->setWordWrap(true);
    column->addWidget(text);
    m_deleteButton = new QPushButton(QStringLiteral("Delete Association"), content);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setIcon(MaterialIcons::icon(QStringLiteral("arrow_forward"), palette.error));
    // Qt draws a button's icon before its text; reversing the layout direction puts the arrow
    // after the label.
    m_deleteButton->setLayoutDirection(Qt::RightToLeft);
    m_deleteButton->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid "
                       "%1;border-radius:10px;padding:8px;}"
                       "QPushButton:disabled{color:%2;border-color:%2;}")
            .arg(palette.error.name(), palette.divider.name()));
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { openDeletionPage(); });
    column->addWidget(m_deleteButton);
    return card(content, QStringLiteral("closureCard"));
}

// Does nothing without an association id, a factory or a navigator. These checks come before the
// factory call, so no page is created that could not be pushed and would have no owner.
void AssociationSettingsPage::openDeletionPage() {
    if (!m_associationId)
        return;
    const auto &factory = deletionPageFactory();
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!factory || !nav)
        return;
    nav->push(factory(m_name->text().trimmed()));
}

// Runs on every size change, so applyLayout() must stay cheap and depend on nothing but the
// current width.
void AssociationSettingsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

// Chooses between two columns and one stacked column by the page's width; a width equal to the
// breakpoint counts as wide. It sets every value for both cases, so it can be called repeatedly
// and in either direction.
void AssociationSettingsPage::applyLayout() {
    const bool wide = width() >= wideBreakpoint;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_columns->setContentsMargins(wide ? 24 : 5, 16, wide ? 24 : 5, 16);
    m_columns->setSpacing(wide ? 24 : 16);
    // In the wide layout the sections share the width two to one: a form 1248 pixels wide leaves
    // 1176 after two margins of 24 and a gap of 24, about 784 and 392. Stacked, both factors are
    // 0, so stretch does not divide the height.
    m_columns->setStretch(0, wide ? 2 : 0);
    m_columns->setStretch(1, wide ? 1 : 0);
    m_generalHeader->setVisible(wide);
}

// Copies member state to the widgets and can be called at any time after buildUi(). It does not
// touch the text fields, so calling it never overwrites what the user is typing.
void AssociationSettingsPage::refresh() {
    // Loading is tested before the error because a retry leaves m_loadError set until a load
    // succeeds. With both set, index 0 is chosen and the old error stays hidden during the new
    // attempt.
    m_body->setCurrentIndex(m_loading ? 0 : (m_loadError ? 1 : 2));
    m_saveButton->setVisible(!m_saving);
    m_saveSpinner->setVisible(m_saving);
    m_typeIcon->setPixmap(MaterialIcons::pixmap(Options::typeIcon(m_type), 24,
                                                AppTheme::current().palette().primary));
    m_typeLabel->setText(m_typeText.isEmpty() ? QStringLiteral("Select type") : m_typeText);
    m_duesIcon->setText(Options::duesFrequencyIcon(m_duesFrequency));
    m_duesLabel->setText(m_duesFrequencyLabel);
    m_dateLabel->setText(m_dateFormatLabel);
    m_timeLabel->setText(m_timeFormatLabel);
    m_timezoneTileLabel->setText(m_timezoneLabel);
    {
        // Blocks the toggled signal so that this update from state does not run the handler that
        // writes state. The inner scope ends the block right after the call, so the user's own
        // clicks are still heard.
        const QSignalBlocker block(m_registration);
        m_registration->setChecked(m_openForRegistration);
    }
    const QColor green("#10B981");
    m_bannerTitle->setText(m_banner ? QStringLiteral("Banner Image Selected")
                                    : QStringLiteral("Upload Banner Image"));
    m_bannerTitle->setStyleSheet(m_banner ? QStringLiteral("color:%1;").arg(green.name())
                                          : QString());
    // Three cases: a new pick shows its file name and size, no pick but a stored address says the
    // current image stays, and neither leaves the line empty. The logo below follows the same
    // rule.
    m_bannerInfo->setText(
        m_banner ? m_banner->fileName + QStringLiteral(" (") +
                       AssociationBranding::formatFileSize(m_banner->size) + QStringLiteral(")")
                 : (m_bannerUrl ? QStringLiteral("Current banner will be kept") : QString()));
    m_logoTitle->setText(m_logo ? QStringLiteral("Logo Selected")
                                : QStringLiteral("Upload Association Logo"));
    m_logoTitle->setStyleSheet(m_logo ? QStringLiteral("color:%1;").arg(green.name()) : QString());
    m_logoInfo->setText(
        m_logo ? m_logo->fileName + QStringLiteral(" (") +
                     AssociationBranding::formatFileSize(m_logo->size) + QStringLiteral(")")
               : (m_avatarUrl ? QStringLiteral("Current logo will be kept") : QString()));
    m_deleteButton->setEnabled(m_associationId.has_value());
}

// Takes identity from a users row, cached or fresh. The association id stays optional, and its
// absence stops loading and disables deletion.
void AssociationSettingsPage::_applyCurrentUserContext(const QJsonObject &row) {
    m_userId = textOf(row, "id");
    // Trimming after joining covers a missing part: with only one name there is no stray space,
    // and with neither the lone space becomes an empty string, which the activity log replaces
    // with a generic name.
    m_userFullName =
        (textOf(row, "first_name") + QLatin1Char(' ') + textOf(row, "last_name")).trimmed();
    m_associationId = optionalTextOf(row, "association_id");
}

// Spreads one associations row over the text fields and the member state, but draws nothing of the
// state itself, so a refresh() has to follow. Cached and fresh rows both pass through here and are
// treated alike.
void AssociationSettingsPage::_applyAssociationData(const QJsonObject &row) {
    m_name->setText(textOf(row, "name"));
    m_email->setText(textOf(row, "email"));
    m_website->setText(textOf(row, "website"));
    m_phone->setText(textOf(row, "phone"));
    m_customId->setText(textOf(row, "assoc_custom_id"));
    m_description->setPlainText(textOf(row, "description"));
    m_mission->setPlainText(textOf(row, "mission"));
    m_vision->setPlainText(textOf(row, "vision"));
    m_facebook->setText(textOf(row, "facebook_url"));
    m_twitter->setText(textOf(row, "twitter_url"));
    m_linkedin->setText(textOf(row, "linkedin_url"));
    m_instagram->setText(textOf(row, "instagram_url"));
    m_type = textOf(row, "type");
    // The type is shown exactly as stored, so value and display text are equal. The other options
    // keep a stored value and look up a separate label for it.
    m_typeText = m_type;
    // Falls back only when the column is null, missing or not a string: a null dues_frequency
    // becomes "monthly", while an empty string is kept as it is. The defaults become part of the
    // state and are written back on the next save.
    auto valueOr = [&](const char *key, const char *fallback) {
        const std::optional<QString> v = optionalTextOf(row, key);
        return v ? *v : QString::fromLatin1(fallback);
    };
    m_duesFrequency = valueOr("dues_frequency", "monthly");
    m_duesFrequencyLabel = Options::duesFrequencyLabel(m_duesFrequency);
    m_dateFormat = valueOr("date_format", "DD/MM/YYYY");
    m_dateFormatLabel = Options::dateFormatLabel(m_dateFormat);
    m_timeFormat = valueOr("time_format", "24h");
    m_timeFormatLabel = Options::timeFormatLabel(m_timeFormat);
    m_timezone = valueOr("timezone", "UTC");
    m_timezoneLabel = Options::timezoneLabel(m_timezone);
    const QJsonValue open = row.value(QLatin1String("open_for_registration"));
    // Anything other than a JSON boolean counts as open, so a row without this column shows the
    // switch turned on.
    m_openForRegistration = open.isBool() ? open.toBool() : true;
    m_bannerUrl = optionalTextOf(row, "banner_url");
    m_avatarUrl = optionalTextOf(row, "avatar_url");
}

// Loads the user's row, then continues with the association it names. Without a signed-in user it
// makes no request. When silent, a failure is only printed and what the page shows stays as it
// was.
QCoro::Task<> AssociationSettingsPage::_loadCurrentUser(bool silent) {
    QPointer<AssociationSettingsPage> self(this);
    const std::optional<QString> uid = service_support::signedInUserId(m_client);
    if (!uid)
        co_return;
    try {
        const core::PostgrestQuery query =
            backend()
                .from("users")
                .select("id, first_name, last_name, avatar_url, association_id")
                .eq("id", *uid);
        // maybeSingle() allows for no row at all, so the result is tested together with the page's
        // own existence before either is used.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!row || !self)
            co_return;
        userContextCacheByUserId().insert(*uid, *row);
        _applyCurrentUserContext(*row);
        refresh();
        // Awaited last, as it reads the association id that was just applied. It handles a failure
        // of its own query, so the handler below does not report that one again.
        co_await _loadAssociationData(silent);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
        if (!silent && self) {
            m_loading = false;
            refresh();
        }
    }
}

// Fetches the association's row and shows it. Without an association id it returns before changing
// anything. A silent run leaves the current form visible throughout, even on failure; otherwise
// the loading panel appears first and the error panel if the request fails.
QCoro::Task<> AssociationSettingsPage::_loadAssociationData(bool silent) {
    QPointer<AssociationSettingsPage> self(this);
    if (!m_associationId)
        co_return;
    // Copied into the coroutine because the page, and its member with it, may be gone when the
    // reply arrives, and the id is still needed as the cache key.
    const QString id = *m_associationId;
    if (!silent) {
        m_loading = true;
        refresh();
    }
    try {
        const core::PostgrestQuery query = backend().from("associations").select("*").eq("id", id);
        const QJsonObject row = co_await query.single();
        // Stored before the check on the page: the cache is not part of the page, so a reply that
        // comes after closing still serves the next visit.
        associationSettingsCacheByAssociationId().insert(id, row);
        if (!self)
            co_return;
        _applyAssociationData(row);
        m_loading = false;
        m_loadError.reset();
        refresh();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading association data: "),
                                      std::current_exception());
        // The failure is printed in every case, but the page changes only if it still exists and
        // the load was not silent, so a failed background refresh does not replace a usable form
        // with an error.
        if (!silent && self) {
            m_loading = false;
            m_loadError = QStringLiteral("Failed to load association data");
            refresh();
        }
    }
}

// Collects the form into one update for the row. The name is trimmed but stays a string, since
// _saveSettings() has already refused a blank one; the optional texts become null when blank.
QJsonObject AssociationSettingsPage::buildUpdate(const std::optional<QString> &bannerUrl,
                                                 const std::optional<QString> &avatarUrl) const {
    QJsonObject update;
    update.insert("name", m_name->text().trimmed());
    update.insert("type", m_type);
    update.insert("email", trimmedOrNull(m_email->text()));
    update.insert("website", trimmedOrNull(m_website->text()));
    update.insert("phone", trimmedOrNull(m_phone->text()));
    update.insert("open_for_registration", m_openForRegistration);
    update.insert("dues_frequency", m_duesFrequency);
    update.insert("assoc_custom_id", trimmedOrNull(m_customId->text()));
    update.insert("description", trimmedOrNull(m_description->toPlainText()));
    update.insert("mission", trimmedOrNull(m_mission->toPlainText()));
    update.insert("vision", trimmedOrNull(m_vision->toPlainText()));
    update.insert("facebook_url", trimmedOrNull(m_facebook->text()));
    update.insert("twitter_url", trimmedOrNull(m_twitter->text()));
    update.insert("linkedin_url", trimmedOrNull(m_linkedin->text()));
    update.insert("instagram_url", trimmedOrNull(m_instagram->text()));
    update.insert("date_format", m_dateFormat);
    update.insert("time_format", m_timeFormat);
    update.insert("timezone", m_timezone);
    // Without an address the key is left out altogether, so the update does not touch that column.
    // Inserting null instead would erase the stored address.
    if (bannerUrl)
        update.insert("banner_url", *bannerUrl);
    if (avatarUrl)
        update.insert("avatar_url", *avatarUrl);
    return update;
}

// Uploads a newly picked image and reports three things: the address to write to the row, the
// address it replaces, and whether an upload took place. Failures are thrown and left to the
// caller. The parameters are taken by value because a coroutine's references could dangle once it
// has been suspended.
QCoro::Task<AssociationSettingsPage::StoredImage>
AssociationSettingsPage::storeImage(BrandingImage kind, std::optional<PickedImage> picked,
                                    std::optional<QString> stored, QString associationId) {
    StoredImage out;
    // With no new pick the stored address is returned unchanged and uploaded keeps its default, so
    // the row gets the address it already has and no old image is considered for removal.
    out.addressToWrite = stored;
    if (!picked)
        co_return out;
    // The pick holds only a path, so the file is read now, at saving time. If it was moved or
    // deleted since it was chosen, opening fails and the message names the file.
    QFile file(picked->path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Could not read %1").arg(picked->fileName).toStdString());
    const QByteArray bytes = file.readAll();
    file.close();
    // The current time in milliseconds goes into the path's making along with the kind, the
    // association and the file name.
    const QString path = AssociationBranding::objectPath(
        kind, associationId, platform::clock().now().toMSecsSinceEpoch(), picked->fileName);
    const core::StorageBucket bucket =
        backend().storage().from(QString::fromLatin1(AssociationBranding::bucket));
    core::FileOptions options;
    // "jpg" and "jpeg" both map to image/jpeg, which is the registered name; "png" and "webp" can
    // be appended as they are, giving image/png and image/webp. Any other extension leaves the
    // option at its default.
    const QString ext = AssociationBranding::extension(picked->fileName);
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        options.contentType = QStringLiteral("image/jpeg");
    else if (ext == QLatin1String("png") || ext == QLatin1String("webp"))
        options.contentType = QStringLiteral("image/") + ext;
    QCoro::Task<QString> uploaded = bucket.uploadBinary(path, bytes, options);
    // After this point only locals and parameters are used, so the coroutine can finish even if
    // the page has been closed during the upload.
    co_await uploaded;
    out.addressToWrite = bucket.getPublicUrl(path);
    out.replaced = stored;
    out.uploaded = true;
    co_return out;
}

// Deletes the image that an upload has replaced. It must run only after the row has been updated,
// or a failed update would leave the row pointing at a deleted image. Without an upload or an
// earlier address it does nothing.
QCoro::Task<> AssociationSettingsPage::removeReplaced(BrandingImage kind, StoredImage image,
                                                      QString associationId) {
    if (!image.uploaded || !image.replaced)
        co_return;
    // The row stores a public address, but the bucket removes by object path, so the path has to
    // be recovered first. An address that yields none is left alone.
    const std::optional<QString> path = AssociationBranding::extractPathFromUrl(*image.replaced);
    if (!path)
        co_return;
    // Only objects of this association's own folder are ever removed.
    if (!AssociationBranding::isOwnObject(kind, associationId, *path))
        co_return;
    try {
        const core::StorageBucket bucket =
            backend().storage().from(QString::fromLatin1(AssociationBranding::bucket));
        QStringList paths;
        paths.append(*path);
        co_await bucket.remove(paths);
    } catch (...) {
        // A failure here is only printed: the new settings are already stored, so the save still
        // counts as successful.
        service_support::printFailure(kind == BrandingImage::Banner
                                          ? QStringLiteral("Error deleting old banner: ")
                                          : QStringLiteral("Error deleting old avatar: "),
                                      std::current_exception());
    }
}

// Runs the whole save: check the name, upload, update the row, remove old images, log, reload.
// m_saving stays set from the start of the upload until the reload or the error dialog is
// finished, which keeps the Save button hidden for that time.
QCoro::Task<> AssociationSettingsPage::_saveSettings() {
    QPointer<AssociationSettingsPage> self(this);
    // Refuses a second save while one is running, whatever triggered it. Two at once could upload
    // the same images twice.
    if (m_saving)
        co_return;
    if (m_name->text().trimmed().isEmpty()) {
        QCoro::Task<> shown = _showErrorDialog(QStringLiteral("Missing Name"),
                                               QStringLiteral("Please enter association name"));
        co_await shown;
        co_return;
    }
    m_saving = true;
    refresh();
    const QString associationId = m_associationId.value_or(QString());
    // Declared outside the try block because the removal step after it still needs to know what
    // was replaced.
    StoredImage banner;
    StoredImage logo;
    bool failed = false;
    QString failure;
    try {
        // Both uploads come before the update, one after the other, because the row needs their
        // final addresses. If either throws, the update is skipped and the row keeps its old
        // values.
        banner = co_await storeImage(BrandingImage::Banner, m_banner, m_bannerUrl, associationId);
        if (!self)
            co_return;
        logo = co_await storeImage(BrandingImage::Logo, m_logo, m_avatarUrl, associationId);
        if (!self)
            co_return;
        // The form is read here, after the uploads, so the row receives the texts as they stand at
        // this moment. From this line to the next await no user input can come in between.
        const QJsonObject update = buildUpdate(banner.addressToWrite, logo.addressToWrite);
        const core::PostgrestQuery query =
            backend().from("associations").update(update).eq("id", associationId);
        // What every page shows from now on, even when this page is closed meanwhile.
        const core::AssociationTimeSettings saved{m_timezone, m_dateFormat, m_timeFormat};
        // The shared time settings change only after this returns. If it throws, the line below is
        // skipped and other pages go on using the previous formats.
        co_await query.execute();
        core::AssociationTime::setSettings(saved);
    } catch (...) {
        // Only records the failure: C++ does not allow co_await inside a catch handler, so the
        // dialog has to be shown after the block.
        failed = true;
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failed) {
        QCoro::Task<> shown = _showErrorDialog(QStringLiteral("Update Failed"), failure);
        co_await shown;
        // The dialog may have been open for a while, so the page is tested again. Only now does
        // the Save button return, with the user's edits still in the fields for another attempt.
        if (self) {
            m_saving = false;
            refresh();
        }
        co_return;
    }
    // The cards on the pages under this one show the saved name and pictures.
    associations::reloadAssociationDetails();
    co_await removeReplaced(BrandingImage::Banner, banner, associationId);
    co_await removeReplaced(BrandingImage::Logo, logo, associationId);
    if (!self)
        co_return;

    // An empty name is replaced differently in the two places: the description begins with "A
    // user", giving "A user updated association settings", while the user name field gets "Unknown
    // User".
    const QString fullName = m_userFullName.value_or(QString());
    ActivityLogOptions log;
    log.entityName = m_name->text().trimmed();
    log.severity = QStringLiteral("success");
    const QString description = (fullName.isEmpty() ? QStringLiteral("A user") : fullName) +
                                QStringLiteral(" updated association settings");
    const QString userName = fullName.isEmpty() ? QStringLiteral("Unknown User") : fullName;
    const QString userId = m_userId.value_or(QString());
    // A local of the coroutine, so it lives in its frame and stays valid until the awaited logging
    // call has finished.
    ActivityLogService activity(m_client);
    QCoro::Task<> logged = activity.logActivity(
        QStringLiteral("update"), associationId, description, associationId,
        QStringLiteral("settings"), QStringLiteral("settings_update"), userId, userName, log);
    co_await logged;
    if (!self)
        co_return;
    CustomSnackBar::showSuccess(this, QStringLiteral("Association settings updated successfully"));
    // Reads the row back so that both the form and the cache hold what the backend stored. It is
    // not silent, so the loading panel shows briefly, and m_saving is released only after it.
    co_await _loadAssociationData(false);
    if (self) {
        m_saving = false;
        refresh();
    }
}

// Shows a message and resumes its caller once the dialog is closed, which lets callers keep their
// state until the user has read it. Without a navigator the text goes to the log and the caller
// continues at once.
QCoro::Task<> AssociationSettingsPage::_showErrorDialog(QString title, QString message) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav) {
        qWarning().noquote() << title + QStringLiteral(": ") + message;
        co_return;
    }
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("settingsErrorDialog"));
    auto *l = new QVBoxLayout(dialog);
    l->setContentsMargins(24, 20, 24, 16);
    auto *t = new QLabel(title, dialog);
    t->setObjectName(QStringLiteral("errorDialogTitle"));
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    l->addWidget(t);
    auto *m = new QLabel(message, dialog);
    m->setObjectName(QStringLiteral("errorDialogMessage"));
    m->setWordWrap(true);
    l->addWidget(m);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("errorDialogOk"));
    // Guards against the navigator being destroyed before the button is clicked. OK only pops the
    // dialog; that ends the await below.
    QPointer<core::AppNavigator> navigator(nav);
    connect(ok, &QPushButton::clicked, dialog, [navigator] {
        if (navigator)
            navigator->pop();
    });
    l->addWidget(ok, 0, Qt::AlignRight);
    // Kept as a local so that it outlives the call and stays valid while the dialog is open.
    const core::PopupOptions options;
    QCoro::Task<QVariant> closed = nav->showDialog(dialog, options);
    co_await closed;
}

namespace {

// Fills the row form shared by the dues, format and timezone sheets, which lead with a short text.
// The type sheet builds its own rows because it leads with an icon and an accent.
OptionSheetRow textRow(const QString &leading, const QString &label, const QString &subtitle,
                       bool current) {
    OptionSheetRow row;
    row.leadingText = leading;
    row.label = label;
    row.subtitle = subtitle;
    row.current = current;
    return row;
}

// Adds one row per option in list order. The sheet reports a choice by index, so no row may be
// skipped or sorted here, or the index would point at another option. The same holds for the other
// sheet builders.
OptionSheetSpec typeSheet(const QString &current) {
    OptionSheetSpec sheetSpec;
    sheetSpec.icon = QStringLiteral("category");
    sheetSpec.title = QStringLiteral("Association Type");
    sheetSpec.subtitle = QStringLiteral("Select the type that best describes your association");
    sheetSpec.tall = true;
    for (const AssociationTypeOption &t : Options::associationTypes()) {
        OptionSheetRow row;
        row.leadingIcon = t.icon;
        row.label = t.label;
        row.subtitle = Options::typeDescription(t.value);
        // Compares with the label, not the value, because m_type holds the label. The other sheets
        // compare values.
        row.current = t.label == current;
        row.accent = t.accent;
        sheetSpec.rows.append(row);
    }
    return sheetSpec;
}

OptionSheetSpec duesSheet(const QString &current) {
    OptionSheetSpec sheetSpec;
    sheetSpec.icon = QStringLiteral("attach_money");
    sheetSpec.title = QStringLiteral("Dues Frequency");
    // The option's extra text serves as the leading badge. An option without one gets a calendar
    // emoji, written as UTF-8 because it lies outside Latin-1.
    for (const SettingsOption &o : Options::duesFrequencies())
        sheetSpec.rows.append(textRow(o.extra.isEmpty() ? QString::fromUtf8("\U0001F4C5") : o.extra,
                                      o.label, Options::duesFrequencyDescription(o.value),
                                      o.value == current));
    return sheetSpec;
}

// Serves both the date and the time sheet. The extra text is the sample: "31/12/2030" would give
// the badge "31" and the subtitle "Example: 31/12/2030". An option without a sample takes the
// caller's fallback badge.
OptionSheetSpec formatSheet(const QList<SettingsOption> &options, const QString &icon,
                            const QString &title, const QString &fallbackBadge,
                            const QString &current) {
    OptionSheetSpec sheetSpec;
    sheetSpec.icon = icon;
    sheetSpec.title = title;
    for (const SettingsOption &o : options)
        sheetSpec.rows.append(textRow(o.extra.isEmpty() ? fallbackBadge : o.extra.left(2), o.label,
                                      QStringLiteral("Example: ") + o.extra, o.value == current));
    return sheetSpec;
}

OptionSheetSpec timezoneSheet(const QString &current) {
    OptionSheetSpec sheetSpec;
    sheetSpec.icon = QStringLiteral("public");
    sheetSpec.title = QStringLiteral("Select Timezone");
    sheetSpec.subtitle = QStringLiteral("Choose your association's timezone");
    sheetSpec.tall = true;
    // The extra text is the offset from GMT, cut to three characters for the badge: "+05:30" would
    // show as "+05", with "GMT +05:30" in full below the label.
    for (const SettingsOption &o : Options::timezones())
        sheetSpec.rows.append(textRow(o.extra.isEmpty() ? QStringLiteral("UTC") : o.extra.left(3),
                                      o.label, QStringLiteral("GMT ") + o.extra,
                                      o.value == current));
    return sheetSpec;
}

} // namespace

// Opens the sheet and waits for a choice. Closing it without one gives nullopt and leaves the
// state as it was. A choice changes only the page; it reaches the backend with the next save.
QCoro::Task<> AssociationSettingsPage::_showTypeBottomSheet() {
    QPointer<AssociationSettingsPage> self(this);
    // A local in the coroutine frame, so the specification stays alive while the sheet is open.
    const OptionSheetSpec sheetSpec = typeSheet(m_type);
    const std::optional<int> picked = co_await SettingsOptionSheet::show(this, sheetSpec);
    if (!self || !picked)
        co_return;
    // The index is looked up in the same list that built the rows. The label is kept as the value,
    // which is what buildUpdate() writes to the type column.
    m_type = Options::associationTypes().at(*picked).label;
    m_typeText = m_type;
    refresh();
}

// Follows the same course as the type sheet, but keeps value and label apart: the value is saved,
// the label is shown on the tile.
QCoro::Task<> AssociationSettingsPage::_showDuesFrequencyBottomSheet() {
    QPointer<AssociationSettingsPage> self(this);
    const OptionSheetSpec sheetSpec = duesSheet(m_duesFrequency);
    const std::optional<int> picked = co_await SettingsOptionSheet::show(this, sheetSpec);
    if (!self || !picked)
        co_return;
    const SettingsOption &o = Options::duesFrequencies().at(*picked);
    // An option with an empty value or label falls back to the monthly default, each on its own,
    // so neither the saved column nor the tile ends up blank.
    m_duesFrequency = o.value.isEmpty() ? QStringLiteral("monthly") : o.value;
    m_duesFrequencyLabel = o.label.isEmpty() ? QStringLiteral("Monthly") : o.label;
    refresh();
}

// The current format is passed in so that its row is marked. The choice reaches AssociationTime,
// and with it other pages, only after a successful save.
QCoro::Task<> AssociationSettingsPage::_showDateFormatBottomSheet() {
    QPointer<AssociationSettingsPage> self(this);
    const OptionSheetSpec sheetSpec =
        formatSheet(Options::dateFormats(), QStringLiteral("calendar_today"),
                    QStringLiteral("Date Format"), QStringLiteral("DD"), m_dateFormat);
    const std::optional<int> picked = co_await SettingsOptionSheet::show(this, sheetSpec);
    if (!self || !picked)
        co_return;
    const SettingsOption &o = Options::dateFormats().at(*picked);
    m_dateFormat = o.value.isEmpty() ? QStringLiteral("DD/MM/YYYY") : o.value;
    m_dateFormatLabel = o.label.isEmpty() ? QStringLiteral("DD/MM/YYYY") : o.label;
    refresh();
}

QCoro::Task<> AssociationSettingsPage::_showTimeFormatBottomSheet() {
    QPointer<AssociationSettingsPage> self(this);
    const OptionSheetSpec sheetSpec =
        formatSheet(Options::timeFormats(), QStringLiteral("access_time"),
                    QStringLiteral("Time Format"), QStringLiteral("24"), m_timeFormat);
    const std::optional<int> picked = co_await SettingsOptionSheet::show(this, sheetSpec);
    if (!self || !picked)
        co_return;
    const SettingsOption &o = Options::timeFormats().at(*picked);
    // The fallbacks match the default used when a row has no time format, so an empty option and a
    // missing column lead to the same setting.
    m_timeFormat = o.value.isEmpty() ? QStringLiteral("24h") : o.value;
    m_timeFormatLabel = o.label.isEmpty() ? QStringLiteral("24 hours") : o.label;
    refresh();
}

QCoro::Task<> AssociationSettingsPage::_showTimezoneBottomSheet() {
    QPointer<AssociationSettingsPage> self(this);
    const OptionSheetSpec sheetSpec = timezoneSheet(m_timezone);
    const std::optional<int> picked = co_await SettingsOptionSheet::show(this, sheetSpec);
    if (!self || !picked)
        co_return;
    const SettingsOption &o = Options::timezones().at(*picked);
    // Value and label both fall back to "UTC", the same default that loading uses.
    m_timezone = o.value.isEmpty() ? QStringLiteral("UTC") : o.value;
    m_timezoneLabel = o.label.isEmpty() ? QStringLiteral("UTC") : o.label;
    refresh();
}

QCoro::Task<> AssociationSettingsPage::_pickBannerImage() {
    co_await pickImage(BrandingImage::Banner);
}

QCoro::Task<> AssociationSettingsPage::_pickAvatarImage() {
    co_await pickImage(BrandingImage::Logo);
}

// Lets the user choose an image and checks it before accepting it. Only a file that passes
// replaces an earlier pick; cancelling, a failure or an oversized file leaves that pick in place.
// The file's content is not read here but in storeImage().
QCoro::Task<> AssociationSettingsPage::pickImage(BrandingImage kind) {
    QPointer<AssociationSettingsPage> self(this);
    const bool banner = kind == BrandingImage::Banner;
    // Two kinds of refusal are kept apart: a text here means the file is too large, while the flag
    // below means that choosing or examining the file failed. Both are reported after the try
    // block, where awaiting is allowed.
    QString error;
    bool failed = false;
    std::optional<PickedImage> picked;
    try {
        platform::OpenFileRequest request;
        request.title = banner ? QStringLiteral("Select banner image")
                               : QStringLiteral("Select association logo");
        request.nameFilters.append(QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
        auto openFilesTask = platform::fileDialogs().openFiles(request);
        const QStringList files = co_await openFilesTask;
        // An empty list means the user cancelled, which ends quietly without a message. The page
        // is tested first because it may have closed while the dialog was open.
        if (!self || files.isEmpty())
            co_return;
        const QFileInfo info(files.first());
        // Refuses a path that does not exist or is not a regular file, such as a folder. The
        // exception only leads to the general failure dialog; its own text is not shown.
        if (!info.exists() || !info.isFile())
            throw std::runtime_error("the picked file cannot be read");
        // The comparison is strict, so a file of exactly the maximum size is accepted and one byte
        // more is refused.
        if (info.size() > AssociationBranding::maxBytes(kind)) {
            error = banner ? QStringLiteral("Banner image must be less than 5MB")
                           : QStringLiteral("Avatar image must be less than 2MB");
        } else {
            picked = PickedImage{info.absoluteFilePath(), info.fileName(), info.size()};
        }
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        const QString message = banner ? QStringLiteral("Failed to select banner image")
                                       : QStringLiteral("Failed to select avatar image");
        QCoro::Task<> shown = _showErrorDialog(QStringLiteral("Error"), message);
        co_await shown;
        co_return;
    }
    if (!error.isEmpty()) {
        QCoro::Task<> shown = _showErrorDialog(QStringLiteral("File too large"), error);
        co_await shown;
        co_return;
    }
    (banner ? m_banner : m_logo) = picked;
    // Shows the new file's name and size in its box. The upload waits for the next save.
    refresh();
}

} // namespace kelmar::associations
