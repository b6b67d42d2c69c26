/*
 * Builds the create screen around a ProjectForm and carries its contents through to a stored
 * project. Signals from the form drive the page: sync() picks the visible stack page and the
 * button state, and syncGallery() rebuilds the picture tiles, while syncLayout() follows the
 * width. The constructor starts _loadCurrentUser(), which must have filled m_associationId and
 * m_userId before _uploadProject() will go past its checks. Both coroutines are started here
 * without being awaited, so each holds a QPointer and checks it before touching the page after a
 * suspension.
 */
#include "features/projects/pages/upload_project_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/projects/pages/projects_list_page.h"
#include "features/projects/widgets/project_form.h"
#include "features/projects/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>

#include <cmath>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// The returned widget has no parent; the layout it is added to must take it over, as tipsCard()
// does.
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
    // The two labels were added while v had no widget of its own; attaching v here is what makes
    // them children of w.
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

UploadProjectPage::UploadProjectPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("UploadProjectPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(membership_ui::appBar(this, QStringLiteral("Create New Project"),
                                       QStringLiteral("projectBack")));
    m_stack = new QStackedLayout;
    v->addLayout(m_stack, 1);

    // The busy view is a second page of m_stack rather than an overlay, so while it is current the
    // form and its create button are hidden and cannot be clicked.
    m_saving = new QWidget;
    m_saving->setObjectName(QStringLiteral("projectCreating"));
    {
        auto *sv = new QVBoxLayout(m_saving);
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

    auto *formHost = new QWidget;
    formHost->setObjectName(QStringLiteral("projectForm"));
    auto *fv = new QVBoxLayout(formHost);
    fv->setSpacing(10);
    m_header = styledLabel(QStringLiteral("Project Details"),
                           QStringLiteral("font-size:18px;font-weight:700;"),
                           QStringLiteral("projectDetailsHeader"), false);
    fv->addWidget(m_header);
    const ProjectForm::CoverTexts coverTexts{QStringLiteral("Select Cover Image *"), QString(),
                                             QStringLiteral("Cover Image Selected")};
    m_form = new ProjectForm(QStringLiteral("project"), coverTexts);
    connect(m_form, &ProjectForm::changed, this, [this] { sync(); });
    // The name field is wired directly because sync() reads its text to decide whether the create
    // button is enabled.
    connect(m_form->name(), &QLineEdit::textChanged, this, [this] { sync(); });
    connect(m_form, &ProjectForm::newPicturesChanged, this, [this] { syncGallery(); });
    fv->addWidget(m_form);
    m_create = new QPushButton(QStringLiteral("Create Project"));
    m_create->setObjectName(QStringLiteral("projectCreate"));
    m_create->setStyleSheet(QStringLiteral(
        "QPushButton{background:#7C3AED;color:white;border:none;border-radius:12px;padding:14px;"
        "font-weight:600;}QPushButton:disabled{background:#D1D5DB;}"));
    // The returned task is dropped. The coroutine keeps running on its own, so it has to report
    // its failures itself instead of throwing them to a caller.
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
    manage->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:14px;background:"
                                         "transparent;color:palette(text);border:1px "
                                         "solid palette(mid);border-radius:16px;}"));
    // The navigator is looked up at click time, since the page may have no parent yet while it is
    // being constructed. Without a navigator the click does nothing.
    connect(manage, &QPushButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->push(new ProjectsListPage);
    });
    sideV->addWidget(manage);
    sideV->addStretch();

    auto *content = new QWidget;
    // A QBoxLayout can change direction in place, so syncLayout() switches between columns and a
    // single stack without rebuilding any widget. Side by side the stretch is 2 to 1: a content
    // width of 948 leaves 900 after margins and spacing, about 600 for the form and 300 for the
    // side, size hints permitting.
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_columns->setContentsMargins(16, 16, 16, 16);
    m_columns->setSpacing(16);
    m_columns->addWidget(formHost, 2);
    m_columns->addWidget(side, 1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("projectFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    m_scroll = scroll;
    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_saving);

    // These calls need the form, the stack and the columns, so they come last. _loadCurrentUser()
    // runs at once up to its first suspension and may write to m_form, which is why it follows
    // everything else.
    syncLayout();
    sync();
    syncGallery();
    _loadCurrentUser();
}

const ProjectType &UploadProjectPage::selectedType() const {
    return rules::projectType(m_form->typeValue());
}

const ProjectStatus &UploadProjectPage::selectedStatus() const {
    return rules::projectStatus(m_form->statusValue());
}

const std::optional<QDate> &UploadProjectPage::startDate() const {
    return m_form->startDate();
}

const std::optional<QDate> &UploadProjectPage::endDate() const {
    return m_form->endDate();
}

// An empty string stands for no cover picked.
QString UploadProjectPage::coverName() const {
    return m_form->cover() ? m_form->cover()->name : QString();
}

QStringList UploadProjectPage::galleryNames() const {
    return m_form->newPictureNames();
}

void UploadProjectPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    syncLayout();
}

// The limit itself counts as wide: at 900 the side column sits beside the form, at 899 it moves
// below it and the header label is hidden.
void UploadProjectPage::syncLayout() {
    const bool wide = width() >= wideWidth;
    m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_header->setVisible(wide);
}

// Call this after every change of m_isSaving, because the flag alone does not switch the page. The
// button test uses the untrimmed name, so a name of spaces enables the button and is then turned
// down by the trimmed check in _uploadProject().
void UploadProjectPage::sync() {
    m_stack->setCurrentWidget(m_isSaving ? m_saving : m_scroll);
    m_create->setEnabled(!m_form->name()->text().isEmpty() && m_form->cover().has_value());
}

// Rebuilds the whole area instead of patching it, because each tile's remove action carries the
// picture's index and the indexes after a removed picture shift down by one.
void UploadProjectPage::syncGallery() {
    QVBoxLayout *area = m_form->galleryArea();
    clearLayout(area);
    const QList<PickedPicture> &gallery = m_form->newPictures();
    if (gallery.isEmpty()) {
        QWidget *empty = emptyPanel(QStringLiteral("image"), QStringLiteral("No images added yet"),
                                    QStringLiteral("Add photos to showcase your project"));
        empty->setObjectName(QStringLiteral("projectGalleryEmpty"));
        area->addWidget(empty);
        return;
    }
    auto *grid = new QGridLayout;
    // Four tiles to a row: picture 5 goes to row 1, column 1. The lambda captures i by value, so
    // each tile keeps its own index after the loop ends.
    for (int i = 0; i < gallery.size(); ++i)
        grid->addWidget(pictureTile(QStringLiteral("projectGalleryTile"),
                                    QStringLiteral("projectGalleryRemove"), gallery.at(i).name,
                                    this, [this, i] { _removeGalleryImage(i); }),
                        i / 4, i % 4);
    // Column 4 holds no tile. Giving it the stretch lets it take the spare width, so the tiles
    // stay together on the left.
    grid->setColumnStretch(4, 1);
    area->addLayout(grid);
}

QCoro::Task<> UploadProjectPage::_loadCurrentUser() {
    QPointer<UploadProjectPage> self(this);
    // The constructor does not await this task, so an exception leaving it would reach nobody. It
    // is printed instead, and the ids stay unset, which _uploadProject() answers with an error
    // dialog.
    try {
        const std::optional<ProjectAuthor> author = co_await loadProjectAuthor();
        // The page may have been closed during the wait. With no author the members keep their
        // initial values, including the USD currency.
        if (!author || !self)
            co_return;
        // An empty id is stored as nullopt, so the single has-value test in _uploadProject()
        // covers both a missing and an empty id. The association id below is treated the same way.
        m_userId = author->id.isEmpty() ? std::nullopt : std::optional<QString>(author->id);
        m_userName = author->name;
        m_associationId = author->associationId.isEmpty()
                              ? std::nullopt
                              : std::optional<QString>(author->associationId);
        m_currency = author->currency;
        m_form->setCurrency(m_currency);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
    }
}

QCoro::Task<> UploadProjectPage::_uploadProject() {
    const QString name = m_form->name()->text().trimmed();
    if (name.isEmpty()) {
        _showErrorDialog(QStringLiteral("Missing Title"),
                         QStringLiteral("Please enter a project name"));
        co_return;
    }
    if (!m_form->cover()) {
        _showErrorDialog(QStringLiteral("Missing Cover Image"),
                         QStringLiteral("Please select a cover image for the project"));
        co_return;
    }
    // Reached when the user has not finished loading, failed to load, or has no association. Past
    // this point both optionals may be dereferenced.
    if (!m_associationId || !m_userId) {
        _showErrorDialog(QStringLiteral("Error"),
                         QStringLiteral("Unable to upload. Please try again."));
        co_return;
    }
    QPointer<UploadProjectPage> self(this);
    // Everything the save needs is copied out of the page and the form before the first co_await.
    // The upload can then finish and be logged even if the page is destroyed meanwhile.
    const QString association = *m_associationId;
    const QString userId = *m_userId;
    const QString userName = m_userName.value_or(QString());
    const std::optional<double> budget = rules::parseBudget(m_form->budget()->text());
    const std::optional<PickedPicture> cover = m_form->cover();
    const QList<PickedPicture> gallery = m_form->newPictures();
    QJsonObject row = m_form->detailColumns();
    row.insert(QStringLiteral("association_id"), association);
    row.insert(QStringLiteral("uploaded_by"), userId);
    // A budget that does not parse to a value is written as an explicit JSON null, which keeps it
    // distinct from a budget of 0.
    row.insert(QStringLiteral("budget"),
               budget ? QJsonValue(*budget) : QJsonValue(QJsonValue::Null));
    row.insert(QStringLiteral("completion_percentage"),
               rules::parseCompletion(m_form->completion()->text()));
    row.insert(QStringLiteral("is_active"), true);
    // Set before the try block, so the finiteness check inside it leaves by the same catch that
    // clears the flag and brings the form back.
    m_isSaving = true;
    sync();
    QString projectId;
    try {
        // JSON has no NaN or Infinity: the writer would store null instead of failing.
        if (budget && !std::isfinite(*budget))
            throw std::runtime_error("Invalid budget: the number is not finite");
        // The pictures go first because the row stores their address and path. If the upload
        // throws, no row is inserted.
        const UploadedPictures pictures = co_await uploadPictures(association, cover, gallery);
        row.insert(QStringLiteral("cover_image_url"), pictures.coverUrl);
        row.insert(QStringLiteral("cover_image_path"), pictures.coverPath);
        row.insert(QStringLiteral("images"), pictures.images);
        // select() asks for the inserted row back, since the activity entry below needs the id it
        // was stored with.
        const auto insert = core::BackendClient::instance().from(rules::table).insert(row).select();
        const QJsonObject stored = co_await insert.single();
        projectId = rules::text(stored, "id");
    } catch (...) {
        const QString text = errorText(std::current_exception());
        // The form is not cleared on this path, so the user returns to the same entries and can
        // try again.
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
    // Runs while the busy page is still showing and uses only local copies, so the entry is
    // written whether or not the page still exists.
    co_await logProjectActivity(action, association, verb, name, projectId, userId, userName, name,
                                severity);
    if (!self)
        co_return;
    // Type and status stay for the next project.
    m_form->name()->clear();
    m_form->location()->clear();
    m_form->budget()->clear();
    m_form->completion()->clear();
    m_form->description()->clear();
    m_form->clearCover();
    m_form->setDates(std::nullopt, std::nullopt);
    m_form->clearNewPictures();
    m_isSaving = false;
    sync();
    syncGallery();
    // Not awaited: the save is over once the dialog stands.
    _showSuccessDialog(name);
}

// The name is taken by value because the caller does not wait: its own string goes away when
// _uploadProject() returns, while this coroutine may resume later.
QCoro::Task<> UploadProjectPage::_showSuccessDialog(QString projectName) {
    QPointer<UploadProjectPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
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
    buttons->addWidget(
        popupButton(content, QStringLiteral("Done"), QStringLiteral("projectDialogDone"), true));
    buttons->addWidget(popupButton(content, QStringLiteral("Add Another"),
                                   QStringLiteral("projectDialogAddAnother"), false));
    v->addLayout(buttons);
    core::PopupOptions options;
    // A click beside the dialog does not close it, so the user has to choose between leaving and
    // adding another project.
    options.barrierDismissible = false;
    const QVariant result = co_await nav->showDialog(content, options);
    // A true result closes the page as well. False, or an invalid QVariant, which toBool() also
    // reads as false, leaves the emptied form open. The navigator is looked up again because the
    // page may have moved or gone during the wait.
    if (self && result.toBool())
        if (core::AppNavigator *n = core::AppNavigator::of(self))
            n->pop();
}

void UploadProjectPage::_showErrorDialog(const QString &title, const QString &message) {
    showProjectAlert(this, title, message);
}

} // namespace kelmar::documents
