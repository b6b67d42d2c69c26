/*
 * Lays out the shared project form and keeps what the user picks until a page reads it. Type,
 * status, dates, cover and currency live in members: a setter or chooser changes the member and
 * calls sync(), which redraws the tiles, budget label and cover box and emits changed(). Typed
 * text stays in its widgets, and picked gallery files bypass sync() and are announced by
 * newPicturesChanged(). The choosers are coroutines that may outlive the form, so after waiting
 * they reach it through a QPointer. The free functions at the end upload picked files and load the
 * signed-in user.
 */
#include "features/projects/widgets/project_form.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/theme/material_icons.h"
#include "core/widgets/date_picker_dialog.h"
#include "features/projects/models/project_rules.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// Five years of 365 days, so leap days bring the limit forward: counted from 2025-01-01 it is
// 2029-12-31, because 2028 has 366 days.
constexpr qint64 startRangeSeconds = 157680000; // 1,825 days
constexpr qint64 endRangeSeconds = 315360000;   // 3,650 days
// Earliest day the start picker offers, and the end picker too while no start date is set.
const QDate firstDay(2000, 1, 1);

QPushButton *tile(const QString &name) {
    auto *b = new QPushButton;
    b->setObjectName(name);
    b->setStyleSheet(
        QStringLiteral("QPushButton{text-align:left;padding:12px;border:1px solid palette(mid);"
                       "border-radius:12px;background:transparent;"
                       "color:palette(text);}QPushButton:hover{"
                       "background:rgba(124,58,237,0.06);}"));
    b->setMinimumHeight(48);
    return b;
}

// A tile that opens a sheet ends in a chevron.
QPushButton *sheetTile(const QString &name) {
    QPushButton *b = tile(name);
    // The button paints its own icon and text; this layout lies over them and only holds the
    // chevron against the right edge.
    auto *h = new QHBoxLayout(b);
    h->setContentsMargins(0, 0, 12, 0);
    h->addStretch();
    auto *chevron = new QLabel;
    chevron->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("chevron_right"), 20, QColor(0x9C, 0xA3, 0xAF)));
    // Presses and hovering over the chevron belong to the tile beneath it.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(chevron);
    return b;
}

QLabel *caption(const QString &text) {
    return styledLabel(text, QStringLiteral("font-weight:600;"), {}, false);
}

} // namespace

// The type starts as the first catalogue entry, so the catalogue must not be empty. The arguments
// are moved into members, so the body has to use m_prefix and m_coverTexts; `prefix` and `cover`
// no longer hold their values there.
ProjectForm::ProjectForm(QString prefix, CoverTexts cover, QWidget *besideBudget, QWidget *parent)
    : QWidget(parent)
    , m_prefix(std::move(prefix))
    , m_coverTexts(std::move(cover))
    , m_typeValue(rules::projectTypes().first().value)
    , m_statusValue(QStringLiteral("ongoing")) {
    auto *fv = new QVBoxLayout(this);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(10);
    m_name = projectField(fv, QStringLiteral("Project Name *"),
                          QStringLiteral("Enter a descriptive project name"), m_prefix + "Name");
    fv->addWidget(caption(QStringLiteral("Project Type *")));
    m_typeTile = sheetTile(m_prefix + "TypeTile");
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_typeTile, &QPushButton::clicked, this, [this] { showTypeSheet(); });
    fv->addWidget(m_typeTile);
    fv->addWidget(caption(QStringLiteral("Description")));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(m_prefix + "Description");
    m_description->setPlaceholderText(QStringLiteral("Describe your project goals and impact"));
    // Room for four lines of the field's font plus 18 pixels: a line spacing of 17 gives 17 * 4 +
    // 18 = 86. It is measured once, here.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 4 + 18);
    fv->addWidget(m_description);
    m_location =
        projectField(fv, QStringLiteral("Location"),
                     QStringLiteral("Where is this project taking place?"), m_prefix + "Location");
    auto *dates = new QHBoxLayout;
    // Both date tiles come from the same steps; each tuple carries the address of the member that
    // receives its tile. The connections below need those members, so they have to follow the
    // loop.
    for (const auto &[label, name, tileOut] :
         {std::tuple{QStringLiteral("Start Date"), QStringLiteral("StartDate"), &m_startTile},
          std::tuple{QStringLiteral("End Date"), QStringLiteral("EndDate"), &m_endTile}}) {
        auto *box = new QVBoxLayout;
        box->addWidget(caption(label));
        *tileOut = tile(m_prefix + name);
        box->addWidget(*tileOut);
        dates->addLayout(box, 1);
    }
    connect(m_startTile, &QPushButton::clicked, this, [this] { selectStartDate(); });
    connect(m_endTile, &QPushButton::clicked, this, [this] { selectEndDate(); });
    fv->addLayout(dates);
    fv->addWidget(caption(QStringLiteral("Project Status")));
    m_statusTile = sheetTile(m_prefix + "StatusTile");
    connect(m_statusTile, &QPushButton::clicked, this, [this] { showStatusSheet(); });
    fv->addWidget(m_statusTile);
    auto *budgetRow = new QHBoxLayout;
    if (besideBudget)
        budgetRow->addWidget(besideBudget, 1);
    // projectField() adds a label and a field one under the other, so they need a box of their own
    // to stand as one half of the row. Without `besideBudget` the box takes the full width.
    auto *budgetBox = new QWidget;
    auto *bv = new QVBoxLayout(budgetBox);
    bv->setContentsMargins(0, 0, 0, 0);
    // The label starts empty and is handed out through the last argument, because its text depends
    // on the currency and is written by sync().
    m_budget = projectField(bv, QString(), QStringLiteral("Project budget"), m_prefix + "Budget",
                            &m_budgetLabel);
    // A hint for on-screen keyboards only; it does not restrict the text, so a reader of budget()
    // has to parse it. The same holds for completion below.
    m_budget->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    budgetRow->addWidget(budgetBox, 1);
    fv->addLayout(budgetRow);
    m_completion = projectField(fv, QStringLiteral("Completion (%)"), QStringLiteral("0 - 100"),
                                m_prefix + "Completion");
    m_completion->setInputMethodHints(Qt::ImhDigitsOnly);
    m_coverBox = new QPushButton;
    m_coverBox->setObjectName(m_prefix + "CoverBox");
    m_coverBox->setMinimumHeight(110);
    m_coverBox->setStyleSheet(QStringLiteral("QPushButton{border:2px dashed #C4B5FD;"
                                             "border-radius:16px;background:#FAF5FF;}"));
    // Becomes the button's layout(), which sync() empties and fills again; without it sync() would
    // work on a null layout.
    new QVBoxLayout(m_coverBox);
    connect(m_coverBox, &QPushButton::clicked, this, [this] { pickCover(); });
    fv->addWidget(m_coverBox);
    auto *galleryHead = new QHBoxLayout;
    galleryHead->addWidget(styledLabel(QStringLiteral("Gallery Images"),
                                       QStringLiteral("font-weight:700;"), {}, false),
                           1);
    auto *add = new QPushButton(QStringLiteral("Add Images"));
    add->setObjectName(m_prefix + "AddImages");
    connect(add, &QPushButton::clicked, this, [this] { pickGallery(); });
    galleryHead->addWidget(add);
    fv->addLayout(galleryHead);
    // The form adds nothing to this layout itself; its tiles are the page's to add and to clear.
    m_galleryArea = new QVBoxLayout;
    fv->addLayout(m_galleryArea);
    // Gives the tiles, the budget label and the cover box their first content. The changed() sent
    // here comes before a page can connect to it, so a page has to read the starting state itself.
    sync();
}

// Emits changed() even when the value is the same as before, unlike the date pickers, which pass
// over an unchanged date.
void ProjectForm::setTypeValue(const QString &value) {
    m_typeValue = value;
    sync();
}

void ProjectForm::setStatusValue(const QString &value) {
    m_statusValue = value;
    sync();
}

// Replaces both dates with a single changed(); an empty optional clears that date. The pickers'
// limits are not applied here.
void ProjectForm::setDates(std::optional<QDate> start, std::optional<QDate> end) {
    m_startDate = start;
    m_endDate = end;
    sync();
}

void ProjectForm::clearCover() {
    m_cover.reset();
    sync();
}

// Seen only while no cover is chosen. With a cover the line is kept and appears once clearCover()
// is called.
void ProjectForm::setCoverLine(const QString &line) {
    m_coverTexts.emptyLine = line;
    sync();
}

// Changes the symbol in the budget label; the amount in the field is left as typed.
void ProjectForm::setCurrency(const QString &code) {
    m_currency = code;
    sync();
}

// Redraws what depends on the members and leaves the text fields alone, so typed text survives.
// changed() goes out last, when the tiles already show the new state. A slot on changed() must not
// call one of the setters unconditionally: the setter would come back here and the two would call
// each other without end.
void ProjectForm::sync() {
    const ProjectType &type = rules::projectType(m_typeValue);
    m_typeTile->setIcon(core::MaterialIcons::icon(type.icon, type.color));
    m_typeTile->setText(type.label);
    const ProjectStatus &status = rules::projectStatus(m_statusValue);
    m_statusTile->setIcon(core::MaterialIcons::icon(status.icon, status.color));
    m_statusTile->setText(status.label);
    m_startTile->setText(m_startDate ? rules::formatTileDate(*m_startDate)
                                     : QStringLiteral("Select start date"));
    m_endTile->setText(m_endDate ? rules::formatTileDate(*m_endDate)
                                 : QStringLiteral("Select end date"));
    m_budgetLabel->setText(QStringLiteral("Budget (") + rules::currencySymbolExact(m_currency) +
                           QLatin1Char(')'));
    QLayout *box = m_coverBox->layout();
    // The number of lines varies, so the labels are built anew each time: one or two without a
    // cover, three with one. The old labels are deleted at once, so no pointer to them may be kept
    // between calls.
    clearLayout(box);
    auto *icon = new QLabel;
    icon->setAlignment(Qt::AlignCenter);
    // Text, style and object name of each line. "CoverName" goes to the empty title or to the
    // file's name, so one label bears it in either state.
    QList<std::tuple<QString, QString, QString>> lines;
    if (!m_cover) {
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("photo_camera"), 32,
                                                    QColor(0x7C, 0x3A, 0xED)));
        lines.append(
            {m_coverTexts.emptyTitle, QStringLiteral("font-weight:600;"), m_prefix + "CoverName"});
        if (!m_coverTexts.emptyLine.isEmpty())
            lines.append({m_coverTexts.emptyLine, QStringLiteral("color:#6B7280;"), QString()});
    } else {
        icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 32,
                                                    QColor(0x10, 0xB9, 0x81)));
        lines.append({m_coverTexts.chosenTitle, QStringLiteral("color:#10B981;font-weight:600;"),
                      QString()});
        lines.append({m_cover->name, QString(), m_prefix + "CoverName"});
        lines.append({rules::formatSize(m_cover->size), QStringLiteral("color:#6B7280;"),
                      m_prefix + "CoverSize"});
    }
    box->addWidget(icon);
    for (const auto &[text, css, name] : lines) {
        QLabel *l = styledLabel(text, css, name);
        l->setAlignment(Qt::AlignCenter);
        // Clicks on the text go to the box, which opens the chooser.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(l);
    }
    emit changed();
}

// Type and status are written from the members, not from the catalogue entry on display, so a
// value unknown to the catalogue is saved unchanged. A blank name stays an empty string while a
// blank description or location becomes null. Budget, completion, cover and gallery are not
// included; the page has to add them.
QJsonObject ProjectForm::detailColumns() const {
    return QJsonObject{
        {QStringLiteral("project_name"), m_name->text().trimmed()},
        {QStringLiteral("project_type"), m_typeValue},
        {QStringLiteral("description"), textOrNull(m_description->toPlainText().trimmed())},
        {QStringLiteral("location"), textOrNull(m_location->text().trimmed())},
        {QStringLiteral("start_date"), rules::dateColumn(m_startDate)},
        {QStringLiteral("end_date"), rules::dateColumn(m_endDate)},
        {QStringLiteral("status"), m_statusValue},
    };
}

// The sheet answers with a position in typeChoices(), which is looked up in projectTypes(). That
// works because typeChoices() lists the catalogue whole and in order: answer 2 is
// projectTypes().at(2). Sorting or filtering one of them would select the wrong type.
QCoro::Task<> ProjectForm::showTypeSheet() {
    QPointer<ProjectForm> self(this);
    const ChoiceSheet sheet{QStringLiteral("category"), QStringLiteral("Select Project Type"),
                            QStringLiteral("Choose the category that best describes your project"),
                            typeChoices(), m_typeValue};
    const std::optional<int> chosen = co_await showProjectChoiceSheet(this, sheet);
    // Without a choice nothing is changed and changed() is not sent.
    if (chosen && self)
        self->setTypeValue(rules::projectTypes().at(*chosen).value);
}

// Relies on statusChoices() and projectStatuses() having the same order, as the type sheet does
// with its own pair.
QCoro::Task<> ProjectForm::showStatusSheet() {
    QPointer<ProjectForm> self(this);
    const ChoiceSheet sheet{QStringLiteral("flag"), QStringLiteral("Project Status"), QString(),
                            statusChoices(), m_statusValue};
    const std::optional<int> chosen = co_await showProjectChoiceSheet(this, sheet);
    if (chosen && self)
        self->setStatusValue(rules::projectStatuses().at(*chosen).value);
}

// Opens on the date already set, or on the clock's today, and offers days up to 1,825 days ahead.
QCoro::Task<> ProjectForm::selectStartDate() {
    QPointer<ProjectForm> self(this);
    const QDateTime now = platform::clock().now();
    const DatePickerRequest request{m_startDate.value_or(now.date()), firstDay,
                                    now.addSecs(startRangeSeconds).date(),
                                    QStringLiteral("Select Start Date")};
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    // An unset start date differs from any picked day, so the first pick goes through; picking the
    // same day again sends no changed().
    if (picked && self && picked != self->m_startDate) {
        self->m_startDate = picked;
        self->sync();
    }
}

// The start date, when set, is the first day on offer and the day to open on while there is no
// end. With a start of 2025-03-10 and no end the picker opens on that day and begins there; with
// neither date it opens on today and begins at firstDay.
QCoro::Task<> ProjectForm::selectEndDate() {
    QPointer<ProjectForm> self(this);
    const QDateTime now = platform::clock().now();
    // The two dates are not compared afterwards: an end before a later start stays.
    const DatePickerRequest request{
        m_endDate.value_or(m_startDate.value_or(now.date())), m_startDate.value_or(firstDay),
        now.addSecs(endRangeSeconds).date(), QStringLiteral("Select End Date")};
    const std::optional<QDate> picked = co_await showDatePicker(this, request);
    if (picked && self && picked != self->m_endDate) {
        self->m_endDate = picked;
        self->sync();
    }
}

QCoro::Task<> ProjectForm::pickCover() {
    QPointer<ProjectForm> self(this);
    const std::optional<PickedPicture> cover = co_await pickCoverPicture(this);
    // A cancelled or refused pick keeps the cover chosen before.
    if (!self || !cover)
        co_return;
    self->m_cover = cover;
    self->sync();
}

QCoro::Task<> ProjectForm::pickGallery() {
    QPointer<ProjectForm> self(this);
    // Runs once for each accepted file while pickGalleryPictures() goes through the selection, so
    // three files send newPicturesChanged() three times. It holds a QPointer and not `this`, since
    // a slot may delete the form between two files. A file picked twice is listed twice.
    const std::function<void(const PickedPicture &)> accepted =
        [self](const PickedPicture &picture) {
            if (!self)
                return;
            self->m_newPictures.append(picture);
            emit self->newPicturesChanged();
        };
    co_await pickGalleryPictures(this, accepted);
}

// One name per picture in list order, so a name's index is the position removeNewPicture() takes.
QStringList ProjectForm::newPictureNames() const {
    QStringList names;
    for (const PickedPicture &p : m_newPictures)
        names << p.name;
    return names;
}

// Later pictures move down by one: after removing 1 out of 0, 1, 2 the former 2 is at 1. Tiles
// that hold positions therefore have to be renewed on newPicturesChanged(). A position out of
// range does nothing and sends no signal.
void ProjectForm::removeNewPicture(int position) {
    if (position < 0 || position >= m_newPictures.size())
        return;
    m_newPictures.removeAt(position);
    emit newPicturesChanged();
}

void ProjectForm::clearNewPictures() {
    m_newPictures.clear();
    emit newPicturesChanged();
}

// The tile is returned without a parent, for the caller to place. `remove` is tied to `context`
// and is no longer called once that object is destroyed.
QWidget *pictureTile(const QString &name, const QString &removeName, const QString &toolTip,
                     QObject *context, std::function<void()> remove) {
    auto *t = new QLabel;
    t->setObjectName(name);
    t->setFixedSize(96, 96);
    t->setAlignment(Qt::AlignCenter);
    t->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("image"), 36, QColor(0x9C, 0xA3, 0xAF)));
    t->setStyleSheet(QStringLiteral("background:#F3F4F6;border-radius:12px;"));
    t->setToolTip(toolTip);
    auto *close = new QToolButton(t);
    close->setObjectName(removeName);
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), Qt::white));
    close->setStyleSheet(QStringLiteral("background:#EF4444;border-radius:10px;"));
    close->setFixedSize(20, 20);
    // 72 + 20 leaves 4 of the tile's 96 pixels, the same gap on the right as at the top.
    close->move(72, 4);
    QObject::connect(close, &QToolButton::clicked, context, std::move(remove));
    return t;
}

// The arguments are taken by value because the coroutine runs on after the caller's expression has
// ended. An exception from an upload ends the run and passes to the caller; pictures sent before
// it are not removed here, and their paths are not returned.
QCoro::Task<UploadedPictures> uploadPictures(QString associationId,
                                             std::optional<PickedPicture> cover,
                                             QList<PickedPicture> gallery) {
    UploadedPictures out;
    const core::StorageBucket bucket =
        core::BackendClient::instance().storage().from(rules::bucket);
    if (cover) {
        const QString path = rules::coverPath(
            associationId, platform::clock().now().toMSecsSinceEpoch(), cover->name);
        co_await bucket.upload(path, cover->path);
        // Filled in after the upload has finished. Without a cover both strings stay empty, which
        // tells the caller there is nothing new to store.
        out.coverPath = path;
        out.coverUrl = bucket.getPublicUrl(path);
    }
    for (int i = 0; i < gallery.size(); ++i) {
        const PickedPicture &picture = gallery.at(i);
        const QString path = rules::galleryPath(
            associationId, platform::clock().now().toMSecsSinceEpoch(), i, picture.name);
        co_await bucket.upload(path, picture.path);
        out.images.append(QJsonObject{{QStringLiteral("url"), bucket.getPublicUrl(path)},
                                      {QStringLiteral("path"), path},
                                      {QStringLiteral("name"), picture.name}});
    }
    co_return out;
}

// The columns requested here must include those read below. The currency costs a second request,
// made only when the user has an association.
QCoro::Task<std::optional<ProjectAuthor>> loadProjectAuthor() {
    const QString columns = QStringLiteral("id, first_name, last_name, association_id");
    const std::optional<QJsonObject> row = co_await membership_ui::ownUserRow(columns);
    if (!row)
        co_return std::nullopt;
    ProjectAuthor author;
    author.id = rules::text(*row, "id");
    // Trimming removes the joining space when one name is missing: "Ana" and an empty last name
    // give "Ana", and two empty names give an empty string.
    author.name =
        (rules::text(*row, "first_name") + QLatin1Char(' ') + rules::text(*row, "last_name"))
            .trimmed();
    author.associationId = rules::text(*row, "association_id");
    author.currency = QStringLiteral("USD");
    if (!author.associationId.isEmpty())
        author.currency = co_await associationCurrency(author.associationId);
    co_return author;
}

} // namespace kelmar::documents
