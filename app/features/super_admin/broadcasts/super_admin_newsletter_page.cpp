/*
 * Shows the staff page where broadcasts are written, published, edited and deactivated, under the
 * publisher's card and above a list of recent activity. build() makes the fixed widgets once; each
 * successful _load() replaces m_state, from which rebuildCards() makes the cards and the activity
 * list anew and sync() sets texts and enabled states. Publishing, changing a profile picture and
 * deactivating hold m_busy from the request until the reload has ended. Coroutines can outlast the
 * page or a card, so they hold QPointers to what they will touch. Card pictures arrive after the
 * cards and fill in one by one.
 */
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "core/services/count_text.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "core/widgets/masonry_layout.h"
#include "core/widgets/network_image.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/zoomable_image_view.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/super_admin/broadcasts/broadcast_dialogs.h"
#include "features/super_admin/broadcasts/newsletter_expandable_text.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace kelmar::super_admin {

namespace {

// Works for broadcast rows and audit rows alike, since both queries embed the staff member under
// the same key. A row without one, or with a null name, gets the general title.
QString staffName(const QJsonObject &row) {
    const QJsonValue name = row.value("super_admins").toObject().value("display_name");
    return name.isString() ? name.toString() : QStringLiteral("Super Admin");
}

// A broadcast without a summary row has none of these keys and so shows 0.
int figure(const QJsonObject &row, const char *key) {
    return row.value(QLatin1String(key)).toInt(0);
}

QLabel *plainLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(parent);
    // Bodies and names come from users: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

// Made at first use, shared by all downloads and never deleted. It belongs to no page, so a
// download still running when its page closes keeps a live manager.
QNetworkAccessManager *imageNetwork() {
    static QNetworkAccessManager *network = new QNetworkAccessManager;
    return network;
}

using core::AppTheme;
using core::AppTypography;
using core::MaterialIcons;

const QColor kPurple(0x7C, 0x3A, 0xED);

// The default colour is evaluated at each call, so it follows the theme in force at that moment.
QIcon icon(const QString &name, const QColor &color = AppTheme::current().palette().primary) {
    return MaterialIcons::icon(name, color);
}

QPushButton *textButton(const QString &iconName, const QString &text, const QString &name,
                        QWidget *parent) {
    auto *button = new QPushButton(icon(iconName), text, parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("text"));
    return button;
}

// The publisher's card: purple, and when there is a cover, the cover cropped to fill it under
// a purple tint.
class PublisherHeader final : public QFrame {
public:
    using QFrame::QFrame;
    // A null pixmap takes the cover away and leaves plain purple.
    void setCover(const QPixmap &cover) {
        m_cover = cover;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 18, 18);
        // Set before anything is drawn, so that the cover and the tint are cut to the rounded
        // corners as well.
        p.setClipPath(shape);
        p.fillRect(rect(), kPurple);
        if (!m_cover.isNull()) {
            // Scaled until both sides are covered, then centred. A 400 by 100 cover on an 800 by
            // 132 card becomes 800 by 200 and is drawn from y = -34, losing 34 pixels above and
            // below.
            const QPixmap scaled =
                m_cover.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
            QColor tint = kPurple;
            tint.setAlphaF(0.56);
            // Laid over the cover so that the white name stays readable on a bright picture; it
            // has to come after the drawing of the cover.
            p.fillRect(rect(), tint);
        }
    }

private:
    QPixmap m_cover;
};

// Without a logo: a sparkle on a light circle.
QPixmap sparkleLogo() {
    // The same 68 pixels as the fixed size of the logo label in build().
    QPixmap pixmap(68, 68);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 56));
    p.drawEllipse(0, 0, 68, 68);
    // A 34 pixel icon starts at (68 - 34) / 2 = 17 to sit in the middle of the circle.
    p.drawPixmap(17, 17, MaterialIcons::pixmap(QStringLiteral("auto_awesome"), 34, Qt::white));
    return pixmap;
}

} // namespace

SuperAdminNewsletterPage::SuperAdminNewsletterPage(QWidget *parent)
    : QWidget(parent)
    , m_service(std::make_unique<BroadcastPublisherService>()) {
    setObjectName(QStringLiteral("SuperAdminNewsletterPage"));
    // Must come before sync(), which uses the widgets made here without checking them.
    build();
    sync();
    // Not awaited: the constructor returns while the load goes on, and _load() switches from the
    // ring to the content when it ends.
    _reload();
}

QCoro::Task<> SuperAdminNewsletterPage::_reload() {
    // A failed load leaves what is shown, without a message.
    try {
        // _load() has already brought the page up to date when it rethrows, so the failure can be
        // dropped here. Callers of _reload() can therefore go on to their own clean-up without a
        // handler.
        co_await _load();
    } catch (...) {
    }
}

SuperAdminNewsletterPage::~SuperAdminNewsletterPage() = default;

void SuperAdminNewsletterPage::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 8, 4);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("newsletterBack"));
    back->setIcon(icon(QStringLiteral("arrow_back"), AppTheme::current().palette().onSurface));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    // The navigator is looked up on the click, since the page may not be inside one yet while it
    // is being built.
    connect(back, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->maybePop();
    });
    bar->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Newsletter"), this);
    title->setObjectName(QStringLiteral("newsletterTitle"));
    title->setFont(AppTypography::appBarTitle());
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    m_stack = new QStackedWidget(this);
    auto *loading = new QWidget(m_stack);
    loading->setObjectName(QStringLiteral("newsletterLoading"));
    auto *loadingBox = new QVBoxLayout(loading);
    loadingBox->addWidget(
        new auth::ProgressRing(AppTheme::current().palette().primary, 36, loading), 0,
        Qt::AlignCenter);
    // The order of insertion matters: sync() selects by index, 0 for the ring and 1 for the
    // content.
    m_stack->addWidget(loading);
    // Because _reload() swallows failures, the pull gesture gets a task that ends normally even
    // when the load did not succeed.
    m_refresh = new PullToRefresh([this]() -> QCoro::Task<> { return _reload(); }, m_stack);
    m_stack->addWidget(m_refresh);
    outer->addWidget(m_stack, 1);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("newsletterContent"));
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);

    auto *header = new PublisherHeader(content);
    // Kept as a plain frame; showCover() casts it back, so nothing but a PublisherHeader may be
    // stored here.
    m_header = header;
    header->setObjectName(QStringLiteral("newsletterHeader"));
    header->setMinimumHeight(132);
    header->setStyleSheet(QStringLiteral("QLabel{color:white;background:transparent;}"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 24, 16, 24);
    headerRow->setSpacing(16);
    m_logo = new QLabel(header);
    m_logo->setObjectName(QStringLiteral("newsletterLogo"));
    m_logo->setFixedSize(68, 68);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setPixmap(sparkleLogo());
    headerRow->addWidget(m_logo);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = plainLabel({}, header);
    m_name->setObjectName(QStringLiteral("newsletterName"));
    m_name->setWordWrap(false);
    m_name->setFont(AppTypography::font(25, QFont::Black));
    nameRow->addWidget(m_name);
    auto *badge = new QLabel(header);
    badge->setObjectName(QStringLiteral("newsletterVerifiedBadge"));
    badge->setPixmap(
        MaterialIcons::pixmap(QStringLiteral("verified"), 22, QColor(0xE4, 0xD6, 0xFF)));
    nameRow->addWidget(badge);
    nameRow->addStretch();
    names->addLayout(nameRow);
    auto *verified = new QLabel(QStringLiteral("Verified Kelmar platform publisher"), header);
    verified->setStyleSheet(QStringLiteral("color:rgba(255,255,255,178);background:transparent;"));
    names->addWidget(verified);
    headerRow->addLayout(names, 1);
    m_editName = new QPushButton(icon(QStringLiteral("edit"), Qt::white), QString(), header);
    m_editName->setObjectName(QStringLiteral("newsletterEditName"));
    m_editName->setIconSize(QSize(24, 24));
    m_editName->setProperty("variant", QStringLiteral("text"));
    connect(m_editName, &QPushButton::clicked, this, [this] {
        // The name dialog: the trimmed text on Save, nothing on Cancel.
        core::AppNavigator *nav = core::AppNavigator::of(this);
        if (!nav)
            return;
        auto *dialog = new QWidget;
        dialog->setObjectName(QStringLiteral("newsletterNameDialog"));
        auto *box = new QVBoxLayout(dialog);
        box->setContentsMargins(24, 24, 24, 20);
        box->setSpacing(12);
        auto *heading = new QLabel(QStringLiteral("Kelmar page name"), dialog);
        heading->setFont(AppTypography::headlineSmall());
        box->addWidget(heading);
        QLabel *note = plainLabel(
            QStringLiteral(
                "This is the public name shown beside the official static verified badge."),
            dialog);
        box->addWidget(note);
        // Starts from the name as last loaded, not from an unsaved one.
        auto *field = new QLineEdit(m_state.displayName, dialog);
        field->setObjectName(QStringLiteral("newsletterNameField"));
        // The counter below writes the same 80 into its text; change both together.
        field->setMaxLength(80);
        box->addWidget(field);
        auto *counter = new QLabel(dialog);
        counter->setObjectName(QStringLiteral("newsletterNameCounter"));
        counter->setFont(AppTypography::bodySmall());
        const auto count = [counter](const QString &text) {
            counter->setText(QStringLiteral("%1/80").arg(text.size()));
        };
        // The text given to the constructor sends no textChanged, so the first count is made by
        // hand.
        count(field->text());
        connect(field, &QLineEdit::textChanged, counter, count);
        box->addWidget(counter, 0, Qt::AlignRight);
        box->addStretch();
        auto *actions = new QHBoxLayout;
        actions->addStretch();
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
        cancel->setProperty("variant", QStringLiteral("text"));
        auto *save = new QPushButton(QStringLiteral("Save"), dialog);
        save->setObjectName(QStringLiteral("newsletterNameSave"));
        actions->addWidget(cancel);
        actions->addWidget(save);
        box->addLayout(actions);
        // Closing without a value gives an invalid QVariant, which is how the code below tells
        // Cancel from Save.
        connect(cancel, &QPushButton::clicked, dialog, [nav] { nav->pop(); });
        connect(save, &QPushButton::clicked, dialog,
                [nav, field] { nav->pop(field->text().trimmed()); });
        fitDialog(dialog, nav, 680, 380);
        QPointer<SuperAdminNewsletterPage> self(this);
        // The lambda captures nothing and gets all it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with the temporary lambda at the
        // end of this statement, long before the dialog closes.
        [](QPointer<SuperAdminNewsletterPage> self, core::AppNavigator *nav,
           QWidget *dialog) -> QCoro::Task<> {
            const core::PopupOptions options = dialogOptions();
            const QVariant result = co_await nav->showDialog(dialog, options);
            // Saving an empty field still gives a valid value and gets this far; _saveName()
            // ignores it. The page itself may have been closed while the dialog was open.
            if (self && result.isValid()) {
                auto saveNameTask = self->_saveName(result.toString());
                co_await saveNameTask;
            }
        }(self, nav, dialog);
        // Reached when the coroutine first suspends, so while the dialog is still open.
        field->setFocus();
    });
    headerRow->addWidget(m_editName);
    column->addWidget(header);

    m_changeLogo = textButton(QStringLiteral("photo_camera"), QStringLiteral("Change logo"),
                              QStringLiteral("newsletterChangeLogo"), content);
    // The first flag sends the picture to the profile and not to the composer; the second chooses
    // the cover over the logo.
    connect(m_changeLogo, &QPushButton::clicked, this, [this] { _pickImage(true, false); });
    m_cover = textButton(QStringLiteral("panorama"), QString(), QStringLiteral("newsletterCover"),
                         content);
    connect(m_cover, &QPushButton::clicked, this, [this] { _pickImage(true, true); });
    auto *profileRow = new QHBoxLayout;
    profileRow->addWidget(m_changeLogo);
    profileRow->addWidget(m_cover);
    profileRow->addStretch();
    column->addLayout(profileRow);

    m_composer = new QPlainTextEdit(content);
    m_composer->setObjectName(QStringLiteral("newsletterComposer"));
    m_composer->setPlaceholderText(
        QStringLiteral("Share a Kelmar update with every association..."));
    growWithText(m_composer, 4, 8);
    column->addWidget(m_composer);

    m_preview = new QWidget(content);
    m_preview->setObjectName(QStringLiteral("newsletterPreview"));
    m_preview->setFixedHeight(130);
    auto *previewRow = new QHBoxLayout(m_preview);
    auto *previewImage = new QLabel(m_preview);
    previewImage->setObjectName(QStringLiteral("newsletterPreviewImage"));
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->addWidget(previewImage);
    m_dropImage = new QPushButton(icon(QStringLiteral("close"), Qt::white), QString(), m_preview);
    m_dropImage->setObjectName(QStringLiteral("newsletterDropImage"));
    m_dropImage->setStyleSheet(
        QStringLiteral("QPushButton{background:rgba(0,0,0,140);border-radius:14px;padding:2px;}"));
    m_dropImage->setFixedSize(28, 28);
    // The picture exists only in memory until publishing, so dropping it needs no call to the
    // backend.
    connect(m_dropImage, &QPushButton::clicked, this, [this] {
        m_picked.reset();
        sync();
    });
    previewRow->addWidget(m_dropImage, 0, Qt::AlignTop);
    previewRow->addStretch();
    column->addWidget(m_preview);

    m_attach = textButton(QStringLiteral("image"), QStringLiteral("Attach image"),
                          QStringLiteral("newsletterAttach"), content);
    connect(m_attach, &QPushButton::clicked, this, [this] { _pickImage(); });
    m_publish = new QPushButton(content);
    m_publish->setObjectName(QStringLiteral("newsletterPublish"));
    // A child of the button but in no layout; sync() places it by hand.
    m_publishRing = new auth::ProgressRing(Qt::white, 16, m_publish);
    m_publishRing->hide();
    connect(m_publish, &QPushButton::clicked, this, [this] { _publish(); });
    column->addWidget(m_attach, 0, Qt::AlignLeft);
    // At the right, or the whole width of a compact column.
    auto *publishRow = new QHBoxLayout;
    publishRow->addStretch();
    publishRow->addWidget(m_publish);
    column->addLayout(publishRow);

    const auto sectionTitle = [content](const QString &text) {
        auto *title = new QLabel(text, content);
        title->setFont(AppTypography::font(18, QFont::Bold));
        title->setContentsMargins(0, 12, 0, 2);
        return title;
    };
    column->addWidget(sectionTitle(QStringLiteral("Published broadcasts")));
    // Left without a layout here: rebuildCards() installs one for the current number of columns.
    m_grid = new QWidget(content);
    m_grid->setObjectName(QStringLiteral("newsletterGrid"));
    column->addWidget(m_grid);

    column->addWidget(sectionTitle(QStringLiteral("Internal activity")));
    m_activity = new QListWidget(content);
    m_activity->setObjectName(QStringLiteral("newsletterActivity"));
    m_activity->setFixedHeight(420);
    m_activity->setIconSize(QSize(22, 22));
    m_activity->setSpacing(2);
    column->addWidget(m_activity);
    column->addStretch();
    // Handed over once complete. From now on resizeEvent() finds it through m_refresh and sets its
    // margins.
    m_refresh->setContent(content);
}

// The width left for the content. The 8 and 40 are twice the side margins of 4 and 20 set in
// resizeEvent() and have to change with them; a page 1,000 pixels wide that is not compact leaves
// 960.
int SuperAdminNewsletterPage::columnWidth() const {
    const int margins = width() < compactWidth ? 8 : 40;
    return width() - margins;
}

// Three columns or one, with no step of two between them.
int SuperAdminNewsletterPage::gridColumns() const {
    return columnWidth() >= gridWidth ? 3 : 1;
}

void SuperAdminNewsletterPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A resize may come before there is any content, so both pointers are checked.
    if (QWidget *content = m_refresh ? m_refresh->content() : nullptr) {
        const int side = width() < compactWidth ? 4 : 20;
        content->layout()->setContentsMargins(side, 12, side, 12);
    }
    // The number of columns is fixed when the masonry layout is made, so a different number means
    // building the cards again. Other resizes keep the cards and their pictures.
    if (gridColumns() != m_builtColumns)
        rebuildCards();
    // Needed on each resize, because the place of the publish ring and the button's size policy
    // depend on the width.
    sync();
}

// Writes the page's state into its fixed widgets. It keeps nothing of its own and can be called as
// often as needed; call it after changing m_busy, m_picked, m_loading or m_state.
void SuperAdminNewsletterPage::sync() {
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_name->setText(m_state.displayName);
    m_cover->setText(m_state.bannerPath ? QStringLiteral("Replace cover")
                                        : QStringLiteral("Add cover"));
    // The composer is locked too: _publish() clears it on success, and text typed in the meantime
    // would be lost.
    for (QWidget *w : QList<QWidget *>{m_editName, m_changeLogo, m_cover, m_composer, m_dropImage,
                                       m_attach, m_publish})
        w->setEnabled(!m_busy);
    m_publish->setText(m_busy ? QStringLiteral("Publishing") : QStringLiteral("Publish globally"));
    // While busy a white ring stands where the megaphone was.
    m_publish->setIcon(m_busy ? QIcon() : icon(QStringLiteral("campaign"), Qt::white));
    m_publishRing->setVisible(m_busy);
    if (m_busy) {
        const int label = m_publish->fontMetrics().horizontalAdvance(m_publish->text());
        // Puts the ring just left of the centred text. In a button 200 wide with a text of 100, it
        // starts at 50 - 24 = 26 and, being 16 wide, ends 8 pixels before the text. A narrow
        // button keeps it at least 4 pixels from the edge.
        m_publishRing->move(std::max(4, (m_publish->width() - label) / 2 - 24),
                            (m_publish->height() - 16) / 2);
    }
    m_publish->setSizePolicy(columnWidth() < compactWidth ? QSizePolicy::Expanding
                                                          : QSizePolicy::Preferred,
                             QSizePolicy::Fixed);
    // Hidden without a picture, so the fixed height of the preview takes no room in the column.
    m_preview->setVisible(m_picked.has_value());
    if (m_picked) {
        QPixmap pixmap;
        // The file was accepted by its extension and size alone, so its bytes may not decode. The
        // label is then cleared, so that an earlier picture does not stay.
        pixmap.loadFromData(m_picked->bytes);
        if (auto *image = m_preview->findChild<QLabel *>(QStringLiteral("newsletterPreviewImage")))
            image->setPixmap(
                pixmap.isNull() ? QPixmap() : pixmap.scaledToHeight(120, Qt::SmoothTransformation));
    }
    // Cards come and go with each rebuild, so their buttons are found by a property and not kept
    // as members. The button that opens the discussion lacks it and stays usable while the page is
    // busy.
    for (QPushButton *b : m_grid->findChildren<QPushButton *>()) {
        if (b->property("busyControl").toBool())
            b->setEnabled(!m_busy);
    }
}

void SuperAdminNewsletterPage::showCover() {
    auto *header = static_cast<PublisherHeader *>(m_header);
    if (!m_state.bannerUrl) {
        // The last load found no banner, so an earlier cover has to go.
        header->setCover({});
        return;
    }
    // Guards the header across the download, which may end after the page has closed.
    QPointer<QFrame> target(m_header);
    [](QPointer<QFrame> target, QString address) -> QCoro::Task<> {
        auto fetchTask = NetworkImage::fetch(address, imageNetwork());
        const std::optional<QPixmap> cover = co_await fetchTask;
        // When no picture comes back, the cover already shown stays.
        if (target && cover)
            static_cast<PublisherHeader *>(target.data())->setCover(*cover);
    }(target, *m_state.bannerUrl);
}

// Builds the cards and the activity list from m_state, deleting the old ones first. It runs after
// each successful load and when the number of columns changes.
void SuperAdminNewsletterPage::rebuildCards() {
    m_builtColumns = gridColumns();
    // A widget takes only one layout, so the old one has to go before the new one is made.
    // Deleting a layout does not delete the widgets in it; the loop below does that.
    delete m_masonry;
    // Direct children only: deleting a card deletes what is inside it, and a recursive list would
    // still hold pointers to those widgets.
    for (QWidget *card : m_grid->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete card;
    m_masonry = new MasonryLayout(m_builtColumns, 14, m_grid);
    m_masonry->setContentsMargins(0, 0, 0, 0);
    // The waiting entries pointed at labels of the cards just deleted. buildCard() fills the list
    // again and loadPictures() then asks for all of them together.
    m_pendingPictures.clear();
    for (const QJsonValue &v : m_state.broadcasts)
        m_masonry->addWidget(buildCard(v.toObject()));
    loadPictures();

    m_activity->clear();
    // Bounded twice, by what the service returned and by what the list is meant to show.
    for (int i = 0; i < m_state.audit.size() && i < auditShown; ++i) {
        const QJsonObject row = m_state.audit.at(i).toObject();
        auto *item = new QListWidgetItem(
            icon(QStringLiteral("history"), AppTheme::current().palette().mutedText()),
            row.value("action").toString() + QStringLiteral(" by ") + staffName(row) +
                QLatin1Char('\n') + row.value("created_at").toString());
        m_activity->addItem(item);
    }
}

void SuperAdminNewsletterPage::loadPictures() {
    // Takes the list and leaves the member empty, so that a rebuild during the request starts its
    // own batch.
    QList<PendingPicture> pending = std::exchange(m_pendingPictures, {});
    if (pending.isEmpty())
        return;
    // The batch moves into the coroutine as a parameter, since this function returns at the first
    // wait.
    [](const BroadcastPublisherService *service, QList<PendingPicture> pending) -> QCoro::Task<> {
        QStringList paths;
        for (const PendingPicture &picture : std::as_const(pending))
            paths.append(picture.path);
        QHash<QString, QString> addresses;
        try {
            addresses = co_await service->signedUrls(paths);
        } catch (...) {
            co_return; // the cards keep their placeholders
        }
        for (const PendingPicture &picture : std::as_const(pending)) {
            const auto address = addresses.constFind(picture.path);
            // A rebuild during the request may have deleted the label, and a path that could not
            // be signed has no address; such a card keeps its ring. The calls are not awaited, so
            // the pictures download side by side.
            if (picture.target && address != addresses.cend())
                showPicture(picture.target, picture.placeholder, *address);
        }
    }(m_service.get(), std::move(pending));
}

// `target` must be alive on entry, and both callers see to that. `placeholder` may be null, as for
// a card that had its address from the start.
QCoro::Task<> SuperAdminNewsletterPage::showPicture(QPointer<QLabel> target,
                                                    QPointer<QWidget> placeholder,
                                                    QString address) {
    // The progress ring, if the card had to wait for the address, gives way to the picture.
    delete placeholder.data();
    target->show();
    // Stored before the download so that a click on the finished picture can pass the address on
    // to the viewer.
    target->setProperty("imageAddress", address);
    // The size in device pixels: a label of 300 by 180 on a screen with a ratio of 2 asks for 600
    // by 360.
    const QSize size = target->size() * target->devicePixelRatioF();
    try {
        auto downloadTask = NetworkImage::download(address, imageNetwork(), size);
        const std::optional<QImage> image = co_await downloadTask;
        // The card may have been rebuilt during the download, so the label is checked again before
        // its size is read.
        if (!target || !image)
            co_return;
        // Scaled and rounded off the GUI thread too, at the size the card has by now.
        const QImage decoded = *image;
        // Read again here because the layout may have resized the label since the download began.
        const QSize shownSize = target->size();
        // The values are copied into the worker. It handles a QImage because a QPixmap belongs to
        // the GUI thread; the conversion follows after the wait, back on that thread.
        QFuture<QImage> covering = QtConcurrent::run(
            [decoded, shownSize] { return NetworkImage::cover(decoded, shownSize, 12); });
        const QImage shown = co_await covering;
        if (!target)
            co_return;
        // The picture before it was fitted to the label, kept for the viewer to open with.
        target->setProperty("preview", QPixmap::fromImage(decoded));
        target->setPixmap(QPixmap::fromImage(shown));
        // Set last: eventFilter() ignores clicks until then, so the viewer is not opened without a
        // picture.
        target->setProperty("imageLoaded", true);
    } catch (...) {
        // The card shows no picture.
    }
}

// Makes one card from a post with its summary figures merged in. The card is a child of m_grid,
// which is how rebuildCards() finds and deletes it later.
QWidget *SuperAdminNewsletterPage::buildCard(const QJsonObject &broadcast) {
    auto *card = new QFrame(m_grid);
    card->setObjectName(QStringLiteral("newsletterCard"));
    card->setProperty("broadcastId", broadcast.value("id").toString());
    // Compact: flat with square corners; wide: the theme's card.
    card->setProperty("card", columnWidth() >= compactWidth);
    auto *box = new QVBoxLayout(card);
    box->setContentsMargins(16, 16, 16, 16);
    // Only the first item gets a picture, in line with the addresses that load() signs.
    const QJsonArray media = broadcast.value("platform_broadcast_media").toArray();
    box->addWidget(new NewsletterExpandableText(broadcast.value("body").toString(),
                                                media.isEmpty() ? 15 : 4, card));
    if (!media.isEmpty()) {
        const QString path = media.first().toObject().value("storage_path").toString();
        // An address lasts 1,800 seconds and is used for the first half of that. A card built 899
        // seconds after signing takes it from here, one built at 900 asks for a new one.
        const auto known = m_state.pictureUrls.constFind(path);
        // Addresses signed with the load serve the cards built soon after; later rebuilds ask
        // again well before they expire.
        const bool fresh = known != m_state.pictureUrls.cend() &&
                           m_state.picturesSignedAt.secsTo(platform::clock().now()) <
                               BroadcastPublisherService::signedUrlSeconds / 2;
        QWidget *waiting = nullptr;
        if (!fresh) {
            // A progress ring 80 pixels high until the signed address arrives, then the picture.
            waiting = new QWidget(card);
            waiting->setObjectName(QStringLiteral("newsletterCardImageWaiting"));
            waiting->setFixedHeight(80);
            auto *waitingBox = new QVBoxLayout(waiting);
            waitingBox->addWidget(
                new auth::ProgressRing(AppTheme::current().palette().primary, 28, waiting), 0,
                Qt::AlignCenter);
            box->addWidget(waiting);
        }
        auto *image = new QLabel(card);
        image->setObjectName(QStringLiteral("newsletterCardImage"));
        image->setFixedHeight(180);
        // Without this the label would ask for at least the width of its pixmap, and the column
        // could not get narrower once a picture had loaded.
        image->setMinimumWidth(1);
        image->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so the page watches its mouse events in eventFilter().
        image->installEventFilter(this);
        // showPicture() makes it visible, at once for a fresh address and otherwise when the
        // signed one arrives.
        image->hide();
        box->addWidget(image);
        if (fresh)
            showPicture(image, nullptr, *known);
        else // signed together once every card is built: one request for the whole grid
            m_pendingPictures.append(PendingPicture{image, waiting, path});
    }
    QLabel *by = plainLabel(QStringLiteral("Published by ") + staffName(broadcast), card);
    by->setWordWrap(false); // one line: no height to work out for each layout pass
    by->setFont(AppTypography::bodySmall());
    by->setStyleSheet(
        QStringLiteral("color:%1;").arg(AppTheme::current().palette().mutedText().name()));
    box->addWidget(by);
    auto *row = new QHBoxLayout;
    auto *answers =
        new QPushButton(core::countOf(figure(broadcast, "reaction_count"),
                                      QStringLiteral("reaction"), QStringLiteral("reactions")) +
                            QStringLiteral(" · ") +
                            core::countOf(figure(broadcast, "comment_count"),
                                          QStringLiteral("comment"), QStringLiteral("comments")) +
                            QStringLiteral(" · ") +
                            core::countOf(figure(broadcast, "share_count"), QStringLiteral("share"),
                                          QStringLiteral("shares")),
                        card);
    answers->setObjectName(QStringLiteral("newsletterCardAnswers"));
    answers->setProperty("variant", QStringLiteral("text"));
    answers->setIcon(icon(QStringLiteral("forum")));
    answers->setIconSize(QSize(16, 16));
    // Copied, because the click handlers run long after the `broadcast` reference is gone.
    const QString id = broadcast.value("id").toString();
    connect(answers, &QPushButton::clicked, this, [this, id] { _openDiscussion(id); });
    row->addWidget(answers);
    row->addStretch();
    auto *edit = new QPushButton(icon(QStringLiteral("edit")), QString(), card);
    edit->setProperty("variant", QStringLiteral("text"));
    edit->setObjectName(QStringLiteral("newsletterCardEdit"));
    edit->setToolTip(QStringLiteral("Edit broadcast"));
    // Marks the button for sync(), which enables and disables it with the rest of the page.
    edit->setProperty("busyControl", true);
    // Set here as well, because cards are also built during the reload that ends an action, while
    // m_busy is still set.
    edit->setEnabled(!m_busy);
    // Holds its own copy of the row, so the dialog starts from the broadcast as it was when this
    // card was built.
    connect(edit, &QPushButton::clicked, this, [this, broadcast] { _editBroadcast(broadcast); });
    row->addWidget(edit);
    auto *deactivate = new QPushButton(
        icon(QStringLiteral("delete"), AppTheme::current().palette().error), QString(), card);
    deactivate->setProperty("variant", QStringLiteral("text"));
    deactivate->setObjectName(QStringLiteral("newsletterCardDeactivate"));
    deactivate->setToolTip(QStringLiteral("Deactivate broadcast"));
    deactivate->setProperty("busyControl", true);
    deactivate->setEnabled(!m_busy);
    connect(deactivate, &QPushButton::clicked, this, [this, id] { _deleteBroadcast(id); });
    row->addWidget(deactivate);
    box->addLayout(row);
    return card;
}

// Opens the viewer when a mouse button is released over a card picture that has finished loading.
// The event is not consumed, so the label still gets it.
bool SuperAdminNewsletterPage::eventFilter(QObject *watched, QEvent *event) {
    auto *image = qobject_cast<QLabel *>(watched);
    if (image && event->type() == QEvent::MouseButtonRelease &&
        image->objectName() == QLatin1String("newsletterCardImage") &&
        image->property("imageLoaded").toBool())
        _openViewer(image->property("preview").value<QPixmap>(),
                    image->property("imageAddress").toString());
    return QWidget::eventFilter(watched, event);
}

void SuperAdminNewsletterPage::_openViewer(const QPixmap &pixmap, const QString &address) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    // Checked before the viewer is made, so nothing is left over when there is nowhere to show it.
    if (!nav || pixmap.isNull())
        return;
    auto *viewer = new QWidget;
    viewer->setObjectName(QStringLiteral("newsletterImageViewer"));
    viewer->setStyleSheet(QStringLiteral("#newsletterImageViewer{background:black;}"));
    // Lets a plain QWidget paint the background its style sheet asks for.
    viewer->setAttribute(Qt::WA_StyledBackground);
    auto *box = new QVBoxLayout(viewer);
    box->setContentsMargins(0, 0, 0, 0);
    auto *view = new ZoomableImageView(viewer, 1.0, 4.0);
    // Shown at once, so the viewer does not open empty while the full picture is fetched.
    view->setPixmap(pixmap);
    box->addWidget(view);
    // The card holds a reduced copy: the whole picture follows for zooming.
    if (!address.isEmpty()) {
        // The viewer may be closed before the download ends, hence the QPointer. If no picture
        // comes back, the reduced one stays.
        [](QPointer<ZoomableImageView> view, QString address) -> QCoro::Task<> {
            auto fetchTask = NetworkImage::fetch(address, imageNetwork());
            const std::optional<QPixmap> full = co_await fetchTask;
            if (view && full)
                view->setPixmap(*full);
        }(QPointer<ZoomableImageView>(view), address);
    }
    // Belongs to the viewer but to no layout, so that it can lie over the picture.
    auto *close = new QPushButton(icon(QStringLiteral("close"), Qt::white), QString(), viewer);
    close->setObjectName(QStringLiteral("newsletterImageViewerClose"));
    close->setIconSize(QSize(28, 28));
    close->setStyleSheet(QStringLiteral("QPushButton{background:transparent;padding:6px;}"));
    close->raise();
    connect(close, &QPushButton::clicked, viewer, [nav] { nav->pop(); });
    // The close button keeps to the top right corner as the viewer resizes.
    struct Corner : QObject {
        QPushButton *button;
        explicit Corner(QPushButton *b, QObject *parent)
            : QObject(parent)
            , button(b) {}
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Resize) {
                auto *w = static_cast<QWidget *>(o);
                // 8 pixels from the top and right edges: in a viewer 800 wide, a button 40 wide
                // goes to x = 752.
                button->move(w->width() - button->width() - 8, 8);
                button->raise();
            }
            // Lets the resize continue to the viewer, whose layout needs it.
            return false;
        }
    };
    // Owned by the viewer and gone with it. Installed before the viewer is pushed, so that the
    // resize on showing already places the button.
    viewer->installEventFilter(new Corner(close, viewer));
    nav->push(viewer);
}

// Without a navigator above the page the message is dropped.
void SuperAdminNewsletterPage::showMessage(const QString &text) {
    if (core::AppNavigator *nav = core::AppNavigator::of(this))
        nav->showSnackBarMessage(text);
}

// Loads the state and rebuilds what depends on it. It rethrows a failure after the clean-up, so a
// caller can tell whether the page now shows new data; _reload() is the form for callers that need
// not know.
QCoro::Task<> SuperAdminNewsletterPage::_load() {
    QPointer<SuperAdminNewsletterPage> self(this);
    // Carried out of the handler so that the steps after it run on success and failure alike.
    std::exception_ptr failure;
    try {
        PublisherState next = co_await m_service->load();
        if (!self)
            co_return;
        // Replaced only once the whole answer is in, so a failed load leaves the earlier state and
        // its cards in place.
        m_state = std::move(next);
        // Must follow the new m_state, from which it takes the posts, the audit rows and the
        // signed addresses.
        rebuildCards();
        if (m_state.logoUrl)
            NetworkImage::load(m_logo, *m_state.logoUrl, 34, imageNetwork());
        else
            m_logo->setPixmap(sparkleLogo());
        showCover();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared after a failure too, or the first load would leave the ring turning for good.
    m_loading = false;
    sync();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SuperAdminNewsletterPage::_publish() {
    if (m_busy)
        co_return;
    // The same test as in the service's publish(), made first so that an empty composer does not
    // set the page busy.
    if (m_composer->toPlainText().trimmed().isEmpty() && !m_picked)
        co_return;
    QPointer<SuperAdminNewsletterPage> self(this);
    m_busy = true;
    sync();
    bool published = false;
    try {
        // Text and picture are passed as copies, and both stay in the page until the call has
        // succeeded.
        auto publishTask = m_service->publish(m_composer->toPlainText(), m_picked);
        published = co_await publishTask;
    } catch (const std::exception &e) {
        if (self)
            showMessage(QStringLiteral("Could not publish: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // False after a failure: the text and the picture then remain, ready for another try.
    if (published) {
        // Published is published: a failed reload keeps what is shown rather than invite a
        // second copy to every association.
        m_composer->clear();
        m_picked.reset();
        showMessage(QStringLiteral("Published to every association community."));
        // m_busy stays set during the reload. _reload() does not throw, so the release below is
        // reached if the page still exists.
        co_await _reload();
    }
    if (self) {
        m_busy = false;
        sync();
    }
}

QCoro::Task<> SuperAdminNewsletterPage::_pickImage(bool forProfile, bool banner) {
    if (m_busy)
        co_return;
    QPointer<SuperAdminNewsletterPage> self(this);
    platform::OpenFileRequest request;
    request.title = QStringLiteral("Choose an image");
    request.nameFilters = {
        QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)")};
    auto openFilesTask = platform::fileDialogs().openFiles(request);
    const QStringList files = co_await openFilesTask;
    // Empty when the dialog was cancelled. The page may also have closed while it was open.
    if (!self || files.isEmpty())
        co_return;
    auto takeImageTask = _takeImage(files.first(), forProfile, banner);
    co_await takeImageTask;
}

QCoro::Task<> SuperAdminNewsletterPage::_takeImage(QString path, bool forProfile, bool banner) {
    // Checked again although _pickImage() did so, because another action can have started while
    // the file dialog was open.
    if (m_busy)
        co_return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return;
    // One byte more than allowed is enough: a larger file gives 10,485,761 bytes and is refused by
    // its size, without being read whole into memory.
    const QByteArray bytes = file.read(BroadcastPublisherService::maxImageBytes + 1);
    // An empty or unreadable file is passed over in silence; only a file with content can bring up
    // the message about accepted images.
    if (bytes.isEmpty())
        co_return;
    const std::optional<PickedImage> image = acceptPickedImage(QFileInfo(path).fileName(), bytes);
    if (!image) {
        showMessage(kPublisherRefusedImage);
        co_return;
    }
    // A picture for the composer stays in memory and is uploaded by publish(). A profile picture
    // is stored and recorded right away.
    if (!forProfile) {
        m_picked = image;
        sync();
        co_return;
    }
    QPointer<SuperAdminNewsletterPage> self(this);
    m_busy = true;
    sync();
    bool changed = false;
    try {
        auto uploadTask = m_service->upload(*image, banner ? QStringLiteral("profile/banner")
                                                           : QStringLiteral("profile/logo"));
        const QString stored = co_await uploadTask;
        // Named first: conditional temporaries inside a co_await are not safe with every compiler.
        const std::optional<QString> logo = banner ? m_state.logoPath : std::optional(stored);
        // The procedure writes both paths, so the one not being changed is sent as last loaded; a
        // null in its place would not mean "keep".
        const std::optional<QString> cover = banner ? std::optional(stored) : m_state.bannerPath;
        co_await m_service->updateProfile(m_state.displayName, logo, cover);
        // Reached only when both the upload and the profile update went through.
        changed = true;
    } catch (const std::exception &e) {
        if (self)
            showMessage(QStringLiteral("Could not update publisher media: ") +
                        QString::fromUtf8(e.what()));
    }
    if (self && changed) {
        // The new picture appears through the reload, which signs an address for the stored path.
        co_await _reload();
    }
    if (self) {
        m_busy = false;
        sync();
    }
}

QCoro::Task<> SuperAdminNewsletterPage::_deleteBroadcast(QString broadcastId) {
    if (m_busy)
        co_return;
    QPointer<SuperAdminNewsletterPage> self(this);
    m_busy = true;
    sync();
    // A handler may not co_await, so the outcome leaves the try block in a flag and the reload
    // follows outside.
    bool done = false;
    try {
        co_await m_service->deactivate(broadcastId);
        done = true;
    } catch (const std::exception &e) {
        if (self)
            showMessage(QStringLiteral("Could not deactivate broadcast: ") +
                        QString::fromUtf8(e.what()));
    }
    if (self && done) {
        // The card goes only when the new state no longer lists the broadcast; it is not removed
        // by hand.
        co_await _reload();
    }
    if (self) {
        m_busy = false;
        sync();
    }
}

// The dialog does the saving itself and closes with true. This side only opens it and refreshes
// the page, so m_busy is not set here.
QCoro::Task<> SuperAdminNewsletterPage::_editBroadcast(QJsonObject broadcast) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (m_busy || !nav)
        co_return;
    QPointer<SuperAdminNewsletterPage> self(this);
    auto *dialog = new EditBroadcastDialog(m_service.get(), broadcast);
    fitDialog(dialog, nav, 980, 560, 28);
    const core::PopupOptions options = dialogOptions();
    const QVariant result = co_await nav->showDialog(dialog, options);
    // A dialog closed without saving gives an invalid or false value, and both read as false.
    if (!self || !result.toBool())
        co_return;
    try {
        // Uses _load() and not _reload(), because its exception is what keeps the message below
        // from appearing when the page could not be refreshed.
        co_await _load();
        if (self)
            showMessage(QStringLiteral("Broadcast updated."));
    } catch (...) {
    }
}

// Does not look at m_busy, since reading a discussion changes nothing. The result is not awaited
// because nothing on the page depends on it.
void SuperAdminNewsletterPage::_openDiscussion(QString broadcastId) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    auto *dialog = new BroadcastDiscussionDialog(m_service.get(), broadcastId);
    fitDialog(dialog, nav, 760, 650);
    nav->showDialog(dialog, dialogOptions());
}

QCoro::Task<> SuperAdminNewsletterPage::_saveName(QString name) {
    // A blank name is ignored, so it cannot replace the current one.
    name = name.trimmed();
    if (name.isEmpty())
        co_return;
    QPointer<SuperAdminNewsletterPage> self(this);
    try {
        // The two paths go along unchanged because the procedure takes the whole profile. m_state
        // keeps the old name until the load below brings the new one.
        co_await m_service->updateProfile(name, m_state.logoPath, m_state.bannerPath);
        if (self)
            co_await _load();
    } catch (...) {
        // The page keeps the previous name.
    }
}

} // namespace kelmar::super_admin
