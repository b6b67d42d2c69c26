/*
 * Builds a form for creating a project and turns what the user enters into uploaded pictures, one
 * inserted row and an activity entry. Handlers change the member state and then call sync(), which
 * redraws the tiles, the cover box and the button from it; syncGallery() does the same for the
 * gallery grid. The dialogs, pickers and backend calls are coroutines that can outlive the page,
 * so they hold a QPointer to it and test that after waiting, before touching members.
 * _loadCurrentUser() must have found a user and an association before _uploadProject() will save,
 * and _uploadProject() ends by clearing the form for another entry.
 */
#include "features/shared/documents/pages/upload_project_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "core/widgets/date_picker_dialog.h"
#include "features/shared/documents/pages/projects_list_page.h"
#include "features/shared/documents/widgets/documents_ui.h"
#include "features/shared/documents/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>

#include <cmath>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// Both ranges are added to the current time and only then cut to a date, so leap days shorten them
// a little: from noon on 1 January 2025, 1,825 days reach 31 December 2029, one day short of five
// calendar years.
constexpr qint64 startRangeSeconds = 157680000; // 1,825 days
constexpr qint64 endRangeSeconds = 315360000;   // 3,650 days

// The tile comes back without text; sync() fills in the four that the constructor makes. It has no
// parent until the caller adds it to a layout.
QPushButton *tile(const QString &name) {
    auto *b = new QPushButton;
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:12px;"
                                    "border:1px solid #E5E7EB;border-radius:12px;}"));
    b->setMinimumHeight(48);
    return b;
}

// The icon is pinned to the top with no stretch while the text column takes stretch 1, so a long
// text wraps or grows beside the icon without moving it.
QWidget *tipItem(const QString &icon, const QString &title, const QString &text) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 4, 0, 4);
    auto *i = new QLabel;
    i->setPixmap(core::MaterialIcons::pixmap(icon, 20, QColor(0x7C, 0x3A, 0xED)));
    h->addWidget(i, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    v->addWidget(styledLabel(title, QStringLiteral("font-weight:700;")));
    v->addWidget(styledLabel(text, QStringLiteral("color:#6B7280;font-size:12px;")));
    h->addLayout(v, 1);
    return w;
}

QWidget *tipsCard() {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("projectTipsCard"));
    auto *v = new QVBoxLayout(card);
    v->addWidget(
        styledLabel(QStringLiteral("Pro Tips"), QStringLiteral("font-size:17px;font-weight:700;")));
    v->addWidget(tipItem(
        QStringLiteral("photo_camera"), QStringLiteral("Cover Image Matters"),
        QStringLiteral(
            "Choose a high-quality, engaging cover image that represents your project well.")));
    v->addWidget(tipItem(QStringLiteral("description"), QStringLiteral("Detailed Description"),
                         QStringLiteral("Provide a clear description of your project goals, "
                                        "activities, and expected impact.")));
    v->addWidget(tipItem(QStringLiteral("photo_library"), QStringLiteral("Showcase Your Work"),
                         QStringLiteral("Add multiple gallery images to give stakeholders a "
                                        "visual understanding of your project.")));
    v->addWidget(tipItem(QStringLiteral("analytics"), QStringLiteral("Track Progress"),
                         QStringLiteral("Regularly update completion percentage and add new "
                                        "photos as your project evolves.")));
    return card;
}

} // namespace

// Widgets are built first and filled last, because the sync functions dereference nearly all the
// widget members. The starting type is the first entry of rules::projectTypes(), so that list must
// not be empty.
UploadProjectPage::UploadProjectPage(QWidget *parent)
    : QWidget(parent)
    , m_type(rules::projectTypes().first())
    , m_status(rules::projectStatus(QStringLiteral("ongoing"))) {
    setObjectName(QStringLiteral("UploadProjectPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(membership_ui::appBar(this, QStringLiteral("Create New Project"),
                                       QStringLiteral("projectBack")));
    m_stack = new QStackedLayout;
    v->addLayout(m_stack, 1);

    m_saving = new QWidget;
    m_saving->setObjectName(QStringLiteral("projectCreating"));
    {
        auto *sv = new QVBoxLayout(m_saving);
        // This stretch and the one at the end share the spare height, which keeps the spinner and
        // its text in the vertical middle.
        sv->addStretch();
        QWidget *busy = busyPanel(QStringLiteral("projectCreatingSpinner"),
                                  QStringLiteral("Creating your project..."));
        sv->addWidget(busy);
        auto *moment =
            styledLabel(QStringLiteral("This may take a moment"), QStringLiteral("color:#6B7280;"));
        moment->setAlignment(Qt::AlignCenter);
        sv->addWidget(moment);
        sv->addStretch();
    }

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("projectForm"));
    auto *fv = new QVBoxLayout(form);
    fv->setSpacing(10);
    m_header = styledLabel(QStringLiteral("Project Details"),
                           QStringLiteral("font-size:18px;font-weight:700;"),
                           QStringLiteral("projectDetailsHeader"), false);
    fv->addWidget(m_header);
    m_name = projectField(fv, QStringLiteral("Project Name *"),
                          QStringLiteral("Enter a descriptive project name"),
                          QStringLiteral("projectName"));
    // Each edit runs the whole sync(), since the state of the create button depends on the name.
    // Nothing may change this text before the constructor has made the other widgets that sync()
    // uses.
    connect(m_name, &QLineEdit::textChanged, this, [this] { sync(); });
    fv->addWidget(
        styledLabel(QStringLiteral("Project Type *"), QStringLiteral("font-weight:600;")));
    m_typeTile = tile(QStringLiteral("projectTypeTile"));
    connect(m_typeTile, &QPushButton::clicked, this, [this] { _showProjectTypeBottomSheet(); });
    fv->addWidget(m_typeTile);
    fv->addWidget(styledLabel(QStringLiteral("Description"), QStringLiteral("font-weight:600;")));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("projectDescription"));
    m_description->setPlaceholderText(QStringLiteral("Describe your project goals and impact"));
    // The height is four text lines plus 18 pixels for the frame and margins: with a line spacing
    // of 16 that gives 82. Longer text scrolls inside the box.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 18);
    fv->addWidget(m_description);
    m_location = projectField(fv, QStringLiteral("Location"),
                              QStringLiteral("Where is this project taking place?"),
                              QStringLiteral("projectLocation"));
    auto *dates = new QHBoxLayout;
    auto *startBox = new QVBoxLayout;
    startBox->addWidget(
        styledLabel(QStringLiteral("Start Date"), QStringLiteral("font-weight:600;")));
    m_startTile = tile(QStringLiteral("projectStartDate"));
    connect(m_startTile, &QPushButton::clicked, this, [this] { _selectStartDate(); });
    startBox->addWidget(m_startTile);
    auto *endBox = new QVBoxLayout;
    endBox->addWidget(styledLabel(QStringLiteral("End Date"), QStringLiteral("font-weight:600;")));
    m_endTile = tile(QStringLiteral("projectEndDate"));
    connect(m_endTile, &QPushButton::clicked, this, [this] { _selectEndDate(); });
    endBox->addWidget(m_endTile);
    dates->addLayout(startBox, 1);
    dates->addLayout(endBox, 1);
    fv->addLayout(dates);
    fv->addWidget(
        styledLabel(QStringLiteral("Project Status"), QStringLiteral("font-weight:600;")));
    m_statusTile = tile(QStringLiteral("projectStatusTile"));
    connect(m_statusTile, &QPushButton::clicked, this, [this] { _showStatusBottomSheet(); });
    fv->addWidget(m_statusTile);
    // The label text is left empty here and its pointer kept, because sync() writes it with the
    // currency symbol, and the currency can change once _loadCurrentUser() is done.
    m_budget = projectField(fv, QString(), QStringLiteral("Project budget"),
                            QStringLiteral("projectBudget"), &m_budgetLabel);
    m_budget->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_completion = projectField(fv, QStringLiteral("Completion (%)"), QStringLiteral("0 - 100"),
                                QStringLiteral("projectCompletion"));
    // Input method hints guide an on-screen keyboard but do not check typed or pasted text; the
    // value is read by rules::parseCompletion() when saving.
    m_completion->setInputMethodHints(Qt::ImhDigitsOnly);
    m_coverBox = new QPushButton;
    m_coverBox->setObjectName(QStringLiteral("projectCoverBox"));
    m_coverBox->setMinimumHeight(110);
    m_coverBox->setStyleSheet(QStringLiteral("QPushButton{border:2px dashed #C4B5FD;"
                                             "border-radius:16px;background:#FAF5FF;}"));
    // The button gets its layout here, still empty. sync() fetches it through m_coverBox->layout()
    // without a null test, so it must exist before the first sync().
    new QVBoxLayout(m_coverBox);
    connect(m_coverBox, &QPushButton::clicked, this, [this] { _pickCoverImage(); });
    fv->addWidget(m_coverBox);
    auto *galleryHead = new QHBoxLayout;
    galleryHead->addWidget(styledLabel(QStringLiteral("Gallery Images"),
                                       QStringLiteral("font-weight:700;"), {}, false),
                           1);
    auto *add = new QPushButton(QStringLiteral("Add Images"));
    add->setObjectName(QStringLiteral("projectAddImages"));
    connect(add, &QPushButton::clicked, this, [this] { _pickGalleryImages(); });
    galleryHead->addWidget(add);
    fv->addLayout(galleryHead);
    m_galleryHost = new QWidget;
    // syncGallery() casts this widget's layout to QGridLayout with static_cast, so the layout type
    // here and the cast there must change together.
    new QGridLayout(m_galleryHost);
    fv->addWidget(m_galleryHost);
    m_create = new QPushButton(QStringLiteral("Create Project"));
    m_create->setObjectName(QStringLiteral("projectCreate"));
    m_create->setStyleSheet(QStringLiteral(
        "QPushButton{background:#7C3AED;color:white;border:none;border-radius:12px;padding:14px;"
        "font-weight:600;}QPushButton:disabled{background:#D1D5DB;}"));
    connect(m_create, &QPushButton::clicked, this, [this] { _uploadProject(); });
    fv->addWidget(m_create);
    fv->addStretch();

    auto *side = new QWidget;
    auto *sideV = new QVBoxLayout(side);
    sideV->setContentsMargins(0, 0, 0, 0);
    sideV->addWidget(tipsCard());
    auto *manage = new QPushButton;
    manage->setObjectName(QStringLiteral("projectManageCard"));
    manage->setText(QStringLiteral("Manage Your Projects\nView, edit, or delete all your "
                                   "association projects"));
    manage->setIcon(core::MaterialIcons::icon(QStringLiteral("folder"), QColor(0x7C, 0x3A, 0xED)));
    manage->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:14px;border:1px "
                                         "solid #E5E7EB;border-radius:16px;}"));
    // The navigator is looked up at the click, not while the page is being built and may not yet
    // have its place in the window. Without one the click does nothing.
    connect(manage, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new ProjectsListPage);
    });
    sideV->addWidget(manage);
    sideV->addStretch();

    auto *content = new QWidget;
    // A plain QBoxLayout is used because its direction can be switched later, which syncLayout()
    // does. The stretch factors 2 and 1 give the form about two thirds of the width when the
    // columns stand side by side.
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_columns->setContentsMargins(16, 16, 16, 16);
    m_columns->setSpacing(16);
    m_columns->addWidget(form, 2);
    m_columns->addWidget(side, 1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("projectFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    m_scroll = scroll;
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_saving);

    // These calls need all the widgets above. The load comes last because a QCoro task starts
    // running at once, up to its first wait, and goes on by itself although the returned task is
    // dropped. Until it ends, the page shows the default currency.
    syncLayout();
    sync();
    syncGallery();
    _loadCurrentUser();
}

void UploadProjectPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    syncLayout();
}

// At a width of 900 the form and the tips stand side by side; at 899 they are stacked, form first,
// and the details header is hidden. It runs on each resize, and once from the constructor.
void UploadProjectPage::syncLayout() {
    const bool wide = width() >= wideWidth;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_header->setVisible(wide);
}

// Redraws everything but the gallery from the members and may be called at any time after
// construction. It reads state and never changes it, so a handler has to set its members first.
// Text fields are left alone, which lets it run on each keystroke without disturbing the cursor.
void UploadProjectPage::sync() {
    // m_isSaving alone decides which panel is shown. Swapping the form for the saving panel is
    // also what keeps the create button out of reach during an upload.
    m_stack->setCurrentWidget(m_isSaving ? m_saving : m_scroll);
    m_typeTile->setIcon(core::MaterialIcons::icon(m_type.icon, m_type.color));
    m_typeTile->setText(m_type.label);
    m_statusTile->setIcon(core::MaterialIcons::icon(m_status.icon, m_status.color));
    m_statusTile->setText(m_status.label);
    m_startTile->setText(m_startDate ? rules::formatTileDate(*m_startDate)
                                     : QStringLiteral("Select start date"));
    m_endTile->setText(m_endDate ? rules::formatTileDate(*m_endDate)
                                 : QStringLiteral("Select end date"));
    m_budgetLabel->setText(QStringLiteral("Budget (") + rules::currencySymbolExact(m_currency) +
                           QLatin1Char(')'));
    // The cover box.
    QLayout *box = m_coverBox->layout();
    // takeAt() hands over the layout item but does not delete the widget it holds, so both are
    // deleted here. Without the widget's deletion, old labels would stay as children of the cover
    // box and pile up with each call.
    while (QLayoutItem *item = box->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    if (m_coverPath.isEmpty()) {
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("photo_camera"), 32,
                                                    QColor(0x7C, 0x3A, 0xED)));
        box->addWidget(icon);
        QLabel *t =
            styledLabel(QStringLiteral("Select Cover Image *"), QStringLiteral("font-weight:600;"),
                        QStringLiteral("projectCoverName"));
        t->setAlignment(Qt::AlignCenter);
        box->addWidget(t);
    } else {
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 32,
                                                    QColor(0x10, 0xB9, 0x81)));
        box->addWidget(icon);
        // The braces form an initializer list, so each tuple must have the same type. That is why
        // the unused style and name are written as QString() instead of an empty pair of braces.
        for (const auto &[text, css, name] :
             {std::tuple{QStringLiteral("Cover Image Selected"),
                         QStringLiteral("color:#10B981;font-weight:600;"), QString()},
              std::tuple{m_coverName, QString(), QStringLiteral("projectCoverName")},
              std::tuple{rules::formatSize(m_coverSize), QStringLiteral("color:#6B7280;"),
                         QStringLiteral("projectCoverSize")}}) {
            QLabel *l = styledLabel(text, css, name);
            l->setAlignment(Qt::AlignCenter);
            box->addWidget(l);
        }
    }
    // The name is tested untrimmed, so three spaces enable the button; _uploadProject() trims the
    // name and then answers with the missing title message.
    m_create->setEnabled(!m_name->text().isEmpty() && !m_coverPath.isEmpty());
}

// Rebuilds the whole grid from m_galleryNames. Call it after each change to the gallery lists,
// because the remove buttons carry positions that are right only for the list they were built
// from.
void UploadProjectPage::syncGallery() {
    auto *grid = static_cast<QGridLayout *>(m_galleryHost->layout());
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With no pictures a single placeholder takes the first cell. The early return only saves a
    // loop that would run zero times.
    if (m_galleryNames.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("projectGalleryEmpty"));
        auto *ev = new QVBoxLayout(empty);
        auto *i = new QLabel;
        i->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("image"), 32, QColor(0x9C, 0xA3, 0xAF)));
        i->setAlignment(Qt::AlignCenter);
        ev->addWidget(i);
        for (const QString &t : {QStringLiteral("No images added yet"),
                                 QStringLiteral("Add photos to showcase your project")}) {
            QLabel *l = styledLabel(t, QStringLiteral("color:#6B7280;"));
            l->setAlignment(Qt::AlignCenter);
            ev->addWidget(l);
        }
        grid->addWidget(empty, 0, 0);
        return;
    }
    for (int i = 0; i < m_galleryNames.size(); ++i) {
        // The picture itself is not previewed: a generic icon on a plain ground.
        auto *t = new QLabel;
        t->setObjectName(QStringLiteral("projectGalleryTile"));
        t->setFixedSize(96, 96);
        t->setAlignment(Qt::AlignCenter);
        t->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("image"), 36, QColor(0x9C, 0xA3, 0xAF)));
        t->setStyleSheet(QStringLiteral("background:#F3F4F6;border-radius:12px;"));
        t->setToolTip(m_galleryNames.at(i));
        // The button is a child of the tile instead of a layout item, so it floats over the icon
        // and is deleted with the tile. At x = 72 with a width of 20 it ends at 92, which leaves 4
        // pixels to the edge of the 96 pixel tile, the same as above it.
        auto *remove = new QToolButton(t);
        remove->setObjectName(QStringLiteral("projectGalleryRemove"));
        remove->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), Qt::white));
        remove->setStyleSheet(QStringLiteral("background:#EF4444;border-radius:10px;"));
        remove->setFixedSize(20, 20);
        remove->move(72, 4);
        // The index is captured by value. After picture 0 of three is removed, the former picture
        // 1 becomes 0, and the rebuild gives its new button that index.
        connect(remove, &QToolButton::clicked, this, [this, i] { _removeGalleryImage(i); });
        // Four tiles make a row: picture 5 goes to row 1, column 1.
        grid->addWidget(t, i / 4, i % 4);
    }
}

// Fetches the user's row, then the currency of the association in it, and only then writes the
// members. Since no wait lies between those assignments, the page never holds the user of one load
// with the currency of another.
QCoro::Task<> UploadProjectPage::_loadCurrentUser() {
    QPointer<UploadProjectPage> self(this);
    try {
        const QString columns = QStringLiteral("id, first_name, last_name, association_id");
        const std::optional<QJsonObject> row = co_await membership_ui::ownUserRow(columns);
        // Without a row the members keep their defaults: the currency stays USD, and the empty
        // user and association make _uploadProject() refuse to save.
        if (!row || !self)
            co_return;
        const QString association = rules::text(*row, "association_id");
        QString currency = QStringLiteral("USD");
        // A user without an association skips the second request and keeps USD.
        if (!association.isEmpty())
            currency = co_await associationCurrency(association);
        // The page may have been closed during the second wait, so it is tested again before any
        // member is written.
        if (!self)
            co_return;
        const QString id = rules::text(*row, "id");
        // An empty id is stored as no value. _uploadProject() tests only whether the optional
        // holds something, so an empty string kept here would pass that test and end up in the
        // row.
        m_userId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        // Trimming drops the joining space when one part is empty: "Ana" and "" give "Ana", and
        // two empty parts give an empty name.
        m_userName =
            (rules::text(*row, "first_name") + QLatin1Char(' ') + rules::text(*row, "last_name"))
                .trimmed();
        m_associationId =
            association.isEmpty() ? std::nullopt : std::optional<QString>(association);
        m_currency = currency;
        sync();
    } catch (...) {
        // The error is only printed. The form stays open, but as no identity was stored, saving
        // ends in the general error message.
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
    }
}

// Opens the sheet with the current type marked and waits for the choice. The result is an index
// into rules::projectTypes(), so typeChoices() must list its entries in that same order. No result
// leaves the type as it was.
QCoro::Task<> UploadProjectPage::_showProjectTypeBottomSheet() {
    QPointer<UploadProjectPage> self(this);
    const ChoiceSheet sheet{QStringLiteral("category"), QStringLiteral("Select Project Type"),
                            QStringLiteral("Choose the category that best describes your project"),
                            typeChoices(), m_type.value};
    const std::optional<int> chosen = co_await showProjectChoiceSheet(this, sheet);
    if (chosen && self) {
        m_type = rules::projectTypes().at(*chosen);
        sync();
    }
}

// Works like the type sheet, with the index pointing into rules::projectStatuses();
// statusChoices() has to keep that order.
QCoro::Task<> UploadProjectPage::_showStatusBottomSheet() {
    QPointer<UploadProjectPage> self(this);
    const ChoiceSheet sheet{QStringLiteral("flag"), QStringLiteral("Project Status"), QString(),
                            statusChoices(), m_status.value};
    const std::optional<int> chosen = co_await showProjectChoiceSheet(this, sheet);
    if (chosen && self) {
        m_status = rules::projectStatuses().at(*chosen);
        sync();
    }
}

// Opens the picker at the date already chosen, or today, with bounds from 1 January 2000 to about
// five years ahead. The time comes from platform::clock(), as elsewhere in this page, so that one
// clock governs all of it.
QCoro::Task<> UploadProjectPage::_selectStartDate() {
    QPointer<UploadProjectPage> self(this);
    const QDateTime now = platform::clock().now();
    const DatePickerRequest request{m_startDate.value_or(now.date()), QDate(2000, 1, 1),
                                    now.addSecs(startRangeSeconds).date(),
                                    QStringLiteral("Select Start Date")};
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    // An empty optional differs from any date, so the first pick is always taken; picking the same
    // date again causes no redraw.
    if (picked && self && picked != m_startDate) {
        m_startDate = picked;
        sync();
    }
}

// The picker opens at the chosen end date, else at the start date, else today. A chosen start date
// is also the lower bound: with a start of 10 March and no end yet, it opens on 10 March and
// offers nothing earlier.
QCoro::Task<> UploadProjectPage::_selectEndDate() {
    QPointer<UploadProjectPage> self(this);
    const QDateTime now = platform::clock().now();
    const DatePickerRequest request{m_endDate.value_or(m_startDate.value_or(now.date())),
                                    m_startDate.value_or(QDate(2000, 1, 1)),
                                    now.addSecs(endRangeSeconds).date(),
                                    QStringLiteral("Select End Date")};
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    if (picked && self && picked != m_endDate) {
        m_endDate = picked;
        sync();
    }
}

// Path, name and size are replaced together, since the box shows the last two while the upload
// reads the file at the first. If nothing was picked, the earlier cover stays.
QCoro::Task<> UploadProjectPage::_pickCoverImage() {
    QPointer<UploadProjectPage> self(this);
    const std::optional<PickedPicture> cover = co_await pickCoverPicture(this);
    if (!self || !cover)
        co_return;
    m_coverPath = cover->path;
    m_coverName = cover->name;
    m_coverSize = cover->size;
    sync();
}

// The picker reports each accepted picture through the callback, so tiles appear one by one
// instead of all at the end. The callback lives in this coroutine's frame for the whole wait.
QCoro::Task<> UploadProjectPage::_pickGalleryImages() {
    QPointer<UploadProjectPage> self(this);
    const std::function<void(const PickedPicture &)> accepted =
        [self](const PickedPicture &picture) {
            // The callback can run after the page is gone, so it tests the pointer itself and
            // captures no plain this.
            if (!self)
                return;
            // The two lists run in parallel: entry i of one belongs to entry i of the other. Any
            // change must be made to both.
            self->m_galleryPaths.append(picture.path);
            self->m_galleryNames.append(picture.name);
            self->syncGallery();
        };
    co_await pickGalleryPictures(this, accepted);
}

// An index outside the list is ignored. Both lists lose the same position, which keeps each path
// with its name.
void UploadProjectPage::_removeGalleryImage(int index) {
    if (index < 0 || index >= m_galleryPaths.size())
        return;
    m_galleryPaths.removeAt(index);
    m_galleryNames.removeAt(index);
    syncGallery();
}

// Checks the input, copies it, uploads the cover and then the gallery, inserts the row and logs
// the activity. Past the first wait it works on local copies, so closing the page does not stop
// the save; only the screen updates are skipped.
QCoro::Task<> UploadProjectPage::_uploadProject() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        _showErrorDialog(QStringLiteral("Missing Title"),
                         QStringLiteral("Please enter a project name"));
        co_return;
    }
    if (m_coverPath.isEmpty()) {
        _showErrorDialog(QStringLiteral("Missing Cover Image"),
                         QStringLiteral("Please select a cover image for the project"));
        co_return;
    }
    // Both values come from _loadCurrentUser(), so this also catches a save attempted before that
    // load is done or after it failed.
    if (!m_associationId || !m_userId) {
        _showErrorDialog(QStringLiteral("Error"),
                         QStringLiteral("Unable to upload. Please try again."));
        co_return;
    }
    QPointer<UploadProjectPage> self(this);
    // From here to the row, everything the upload needs is copied out of the widgets and members.
    // Reading them after a wait would touch a page that may have been deleted.
    const QString association = *m_associationId;
    const QString userId = *m_userId;
    const QString userName = m_userName.value_or(QString());
    const std::optional<double> budget = rules::parseBudget(m_budget->text());
    const QString description = m_description->toPlainText().trimmed();
    const QString location = m_location->text().trimmed();
    const QString coverPath = m_coverPath;
    const QString coverName = m_coverName;
    const QStringList galleryPaths = m_galleryPaths;
    const QStringList galleryNames = m_galleryNames;
    // Optional entries become JSON null when left out, such as a budget that gave no number. The
    // picture columns are added later, once their paths are known.
    QJsonObject row{
        {QStringLiteral("association_id"), association},
        {QStringLiteral("uploaded_by"), userId},
        {QStringLiteral("project_name"), name},
        {QStringLiteral("project_type"), m_type.value},
        {QStringLiteral("description"), textOrNull(description)},
        {QStringLiteral("location"), textOrNull(location)},
        {QStringLiteral("start_date"), rules::dateColumn(m_startDate)},
        {QStringLiteral("end_date"), rules::dateColumn(m_endDate)},
        {QStringLiteral("status"), m_status.value},
        {QStringLiteral("budget"), budget ? QJsonValue(*budget) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("completion_percentage"), rules::parseCompletion(m_completion->text())},
        {QStringLiteral("is_active"), true},
    };
    // Set before the first wait, so the saving panel is up for the whole upload. Every way out
    // that leaves the page alive must set it back and call sync(), or the form stays hidden.
    m_isSaving = true;
    sync();
    QString projectId;
    try {
        // JSON has no NaN or Infinity: the writer would store null instead of failing.
        if (budget && !std::isfinite(*budget))
            throw std::runtime_error("Invalid budget: the number is not finite");
        core::BackendClient &client = core::BackendClient::instance();
        const core::StorageBucket bucket = client.storage().from(rules::bucket);
        const QString cover =
            rules::coverPath(association, platform::clock().now().toMSecsSinceEpoch(), coverName);
        // The files go up before the insert. An exception from an upload skips the insert, so no
        // row is written that points to a picture still to come.
        co_await bucket.upload(cover, coverPath);
        row.insert(QStringLiteral("cover_image_url"), bucket.getPublicUrl(cover));
        row.insert(QStringLiteral("cover_image_path"), cover);
        QJsonArray images;
        // Pictures are sent one after another, so the array keeps the order of the form. The clock
        // can give the same millisecond twice, but the index passed along differs for each
        // picture.
        for (int i = 0; i < galleryPaths.size(); ++i) {
            const QString path = rules::galleryPath(
                association, platform::clock().now().toMSecsSinceEpoch(), i, galleryNames.at(i));
            co_await bucket.upload(path, galleryPaths.at(i));
            images.append(QJsonObject{{QStringLiteral("url"), bucket.getPublicUrl(path)},
                                      {QStringLiteral("path"), path},
                                      {QStringLiteral("name"), galleryNames.at(i)}});
        }
        row.insert(QStringLiteral("images"), images);
        // select() asks for the inserted row back; its id is needed for the activity entry.
        const auto insert = client.from(rules::table).insert(row).select();
        const QJsonObject stored = co_await insert.single();
        projectId = rules::text(stored, "id");
    } catch (...) {
        const QString text = errorText(std::current_exception());
        // The fields are not cleared on failure, so the user can try again with the same entries.
        // If the page is gone, the error is dropped.
        if (self) {
            m_isSaving = false;
            sync();
            _showErrorDialog(QStringLiteral("Upload Failed"), text);
        }
        co_return;
    }
    const QString action = QStringLiteral("create");
    const QString verb = QStringLiteral(" created a new project: ");
    const QString severity = QStringLiteral("success");
    // The entry is written before the page is tested, because the project exists by now whether or
    // not the page is still open.
    co_await logProjectActivity(action, association, verb, name, projectId, userId, userName, name,
                                severity);
    if (!self)
        co_return;
    // Clearing a filled name field fires textChanged and so runs sync() at once; m_isSaving is
    // still true then, so the saving panel stays until the reset is complete. Type and status are
    // not reset, and the next project starts with the ones last chosen.
    m_name->clear();
    m_description->clear();
    m_location->clear();
    m_budget->clear();
    m_completion->clear();
    m_coverPath.clear();
    m_coverName.clear();
    m_coverSize = 0;
    m_galleryPaths.clear();
    m_galleryNames.clear();
    m_startDate.reset();
    m_endDate.reset();
    m_isSaving = false;
    sync();
    // sync() does not touch the gallery, so the emptied lists need this call to bring the
    // placeholder back.
    syncGallery();
    // Not awaited: the save is over once the dialog stands.
    _showSuccessDialog(name);
}

// The name is taken by value because the caller does not wait: its own copy is gone soon after the
// dialog opens, and a reference would then dangle.
QCoro::Task<> UploadProjectPage::_showSuccessDialog(QString projectName) {
    QPointer<UploadProjectPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    // Without a navigator no dialog is shown, but the project is saved and the form already
    // cleared.
    if (!nav)
        co_return;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("projectSuccessDialog"));
    content->setMaximumWidth(400);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, 24, 24, 24);
    auto *i = new QLabel;
    i->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 56, QColor(0x10, 0xB9, 0x81)));
    i->setAlignment(Qt::AlignCenter);
    v->addWidget(i);
    for (const auto &[text, css, objectName] :
         {std::tuple{QStringLiteral("Project Created!"),
                     QStringLiteral("font-size:20px;font-weight:700;"),
                     QStringLiteral("projectDialogTitle")},
          std::tuple{projectName + QStringLiteral(" has been added successfully"),
                     QStringLiteral("color:#4B5563;"), QStringLiteral("projectDialogMessage")}}) {
        QLabel *l = styledLabel(text, css, objectName);
        l->setAlignment(Qt::AlignCenter);
        v->addWidget(l);
    }
    auto *buttons = new QHBoxLayout;
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("projectDialogDone"));
    auto *another = new QPushButton(QStringLiteral("Add Another"));
    another->setObjectName(QStringLiteral("projectDialogAddAnother"));
    // Done closes the dialog with true and Add Another with false, and that value is the result
    // awaited below. Using content as the context object ends the connections when the dialog
    // content is deleted.
    connect(done, &QPushButton::clicked, content,
            [content] { membership_ui::closePopup(content, true); });
    connect(another, &QPushButton::clicked, content,
            [content] { membership_ui::closePopup(content, false); });
    buttons->addWidget(done);
    buttons->addWidget(another);
    v->addLayout(buttons);
    core::PopupOptions options;
    // A click beside the dialog must not close it, so that the user picks one of the two buttons.
    options.barrierDismissible = false;
    const QVariant result = co_await nav->showDialog(content, options);
    // Only true leaves the page; false or an invalid variant, which also converts to false, keeps
    // the empty form. The navigator is looked up anew, since the pointer from before the wait may
    // be out of date.
    if (self && result.toBool())
        if (core::AppNavigator *n = core::AppNavigator::of(self))
            n->pop();
}

// Returns nothing to wait for, so callers go on at once. The failure path therefore brings the
// form back before it calls this, and the alert appears over the form.
void UploadProjectPage::_showErrorDialog(const QString &title, const QString &message) {
    showProjectAlert(this, title, message);
}

} // namespace kelmar::documents
