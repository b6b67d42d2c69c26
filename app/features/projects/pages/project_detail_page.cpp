/*
 * Builds a read-only project screen from the row it is given, then completes it with data read
 * from the backend. The constructor creates the widgets, paints them once through sync() and
 * syncComments(), and calls start(), which loads the user, contributor count, likes and comments
 * in that order. State lives in members that the loaders and tap handlers change; sync() repaints
 * the info lines, figures and buttons, and syncComments() rebuilds the comment list. A like is
 * shown before it is stored and undone if the write fails, while a comment appears only once
 * stored. Since the page may be destroyed during an await, the coroutines hold a QPointer to it
 * and check that before touching members again.
 */
#include "features/projects/pages/project_detail_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/network_image.h"
#include "core/widgets/zoomable_image_view.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/projects/models/project_rules.h"
#include "features/projects/widgets/project_cover_header.h"
#include "features/projects/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

namespace {

// Used for the unliked heart and the placeholder icons; red below serves both the liked heart and
// the failed-comment message.
const QColor grey(0x6B, 0x72, 0x80);
const QColor red(0xEF, 0x44, 0x44);
// Shared by the thumbnail button and the picture label laid over it, so the two must stay the same
// size.
constexpr int thumbnailSide = 120;
constexpr int sendSide = 44;
constexpr int sendSpinnerSide = 20;
constexpr int viewerCloseSide = 40;
constexpr int viewerCloseInset = 16;

// Closes the viewer `content` on a press and release of the picture without a drag between.
class TapToClose final : public QObject {
public:
    // Made as a child of the picture view, which is itself inside the content, so the filter
    // cannot outlive the m_content it closes.
    TapToClose(QWidget *content, QObject *parent)
        : QObject(parent)
        , m_content(content) {}

protected:
    // Press and release are compared by manhattan distance, in pixels of the view. A press at
    // (100,100) released at (103,102) has moved 5 and closes the viewer; released at (104,102) it
    // has moved 6 and does not.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressedAt = static_cast<QMouseEvent *>(event)->position();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const QPointF moved = static_cast<QMouseEvent *>(event)->position() - m_pressedAt;
            if (moved.manhattanLength() < 6)
                membership_ui::closePopup(m_content);
        }
        // Nothing is swallowed, so the view still gets its own mouse events and can pan.
        return false;
    }

private:
    QWidget *m_content;
    QPointF m_pressedAt;
};

// Keeps the viewer `content` covering the whole `window` and its close button at the top right
// while the window is resized.
class CoverWindow final : public QObject {
public:
    // The content is the parent, so this object dies with the viewer, and Qt then drops the event
    // filter from the window. The first fit() is needed because opening the viewer does not itself
    // resize the window.
    CoverWindow(QWidget *content, QWidget *close, QWidget *window)
        : QObject(content)
        , m_content(content)
        , m_close(close) {
        fit(window->size());
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // Seen before the navigator lays its popups out for the new size.
        if (event->type() == QEvent::Resize)
            fit(static_cast<QResizeEvent *>(event)->size());
        // The event is passed on, as the window still has to handle its own resize.
        return false;
    }

private:
    // The button is in no layout and has to be placed by hand. In a window 1000 wide it lands at x
    // = 1000 - 40 - 16 = 944, y = 16.
    void fit(const QSize &size) {
        m_content->setFixedSize(size);
        m_close->move(size.width() - viewerCloseSide - viewerCloseInset, viewerCloseInset);
    }

    QWidget *m_content;
    QWidget *m_close;
};

// Target and address are taken by value because the coroutine outlives the call that started it.
// The viewer may be closed while the picture is fetched, which the QPointer reveals; a fetch
// without a result shows the broken-image icon instead.
QCoro::Task<> showViewerPicture(QPointer<ZoomableImageView> target, QString address,
                                QNetworkAccessManager *network) {
    const std::optional<QPixmap> image = co_await NetworkImage::fetch(address, network);
    if (!target)
        co_return;
    target->setPixmap(image ? *image
                            : core::MaterialIcons::pixmap(QStringLiteral("broken_image"), 64,
                                                          QColor(0x9C, 0xA3, 0xAF)));
}

QIcon heart(bool liked) {
    return core::MaterialIcons::icon(
        liked ? QStringLiteral("favorite") : QStringLiteral("favorite_border"), liked ? red : grey);
}

} // namespace

// Widgets that sync() writes to must all exist before it is called near the end, and the row's own
// data is on screen before the first backend answer arrives.
ProjectDetailPage::ProjectDetailPage(QString projectId, QJsonObject project, QWidget *parent)
    : QWidget(parent)
    , m_projectId(std::move(projectId))
    , m_project(std::move(project))
    , m_network(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("ProjectDetailPage"));
    // A first value from the row, shown until _loadContributorsCount() replaces it; a missing
    // count reads as 0.
    m_contributors = m_project.value(QStringLiteral("contributors_count")).toInt();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *cv = new QVBoxLayout(content);
    // The header stands over the content's top until it has shrunk to its bar.
    cv->setContentsMargins(16, ProjectCoverHeader::expandedHeight + 16, 16, 16);
    cv->setSpacing(10);
    // A graphics effect attaches to a widget, not to a layout, so the uploader's row gets a widget
    // of its own.
    auto *uploader = new QWidget;
    uploader->setObjectName(QStringLiteral("detailUploaderRow"));
    uploader->setLayout(uploaderRow());
    uploader->layout()->setContentsMargins(0, 0, 0, 0);
    // The widget takes ownership of the effect; the page keeps the pointer so that followScroll()
    // can change the opacity.
    m_uploaderFade = new QGraphicsOpacityEffect(uploader);
    m_uploaderFade->setOpacity(1.0);
    uploader->setGraphicsEffect(m_uploaderFade);
    cv->addWidget(uploader);
    cv->addWidget(styledLabel(rules::text(m_project, "project_name", QStringLiteral("Untitled")),
                              QStringLiteral("font-size:22px;font-weight:700;"),
                              QStringLiteral("detailName")));
    const QJsonValue status = m_project.value(QStringLiteral("status"));
    cv->addWidget(
        pill(rules::statusText(status), rules::statusColor(status), QStringLiteral("detailStatus")),
        0, Qt::AlignLeft);
    // Stays empty here. sync() fills it, and does so again when the association's currency is
    // known, because the budget line depends on it.
    m_info = new QVBoxLayout;
    cv->addLayout(m_info);
    const QString description = rules::text(m_project, "description");
    if (!description.isEmpty())
        cv->addWidget(styledLabel(description, QStringLiteral("color:#374151;")));
    // Contributors and progress, side by side.
    auto *figures = new QWidget;
    figures->setObjectName(QStringLiteral("detailFigures"));
    figures->setAttribute(Qt::WA_StyledBackground);
    figures->setStyleSheet(QStringLiteral("#detailFigures{background:%1;border-radius:14px;}")
                               .arg(tint(QColor(0x7C, 0x3A, 0xED), 0.06)));
    auto *fh = new QHBoxLayout(figures);
    fh->setContentsMargins(16, 12, 16, 12);
    const QString figureCss = QStringLiteral("font-size:20px;font-weight:700;color:#7C3AED;");
    // Created without text; sync() writes the number. The completion figure beside it is written
    // once here, since nothing on this page changes it.
    m_contributorsLabel = styledLabel({}, figureCss, QStringLiteral("detailContributors"), false);
    const int completion = m_project.value(QStringLiteral("completion_percentage")).toInt();
    QLabel *complete = styledLabel(QString::number(completion) + QLatin1Char('%'), figureCss,
                                   QStringLiteral("detailCompletion"), false);
    // Both halves get the same stretch, so the two figures share the width equally whatever their
    // digits.
    for (const auto &[figure, caption] :
         {std::pair{m_contributorsLabel, QStringLiteral("Contributors")},
          std::pair{complete, QStringLiteral("Complete")}}) {
        auto *half = new QVBoxLayout;
        figure->setAlignment(Qt::AlignCenter);
        half->addWidget(figure);
        QLabel *c =
            styledLabel(caption, QStringLiteral("color:#6B7280;font-size:12px;"), {}, false);
        c->setAlignment(Qt::AlignCenter);
        half->addWidget(c);
        fh->addLayout(half, 1);
    }
    cv->addWidget(figures);
    // A missing or null value becomes an empty array, and then no picture row is added at all.
    const QJsonArray images = m_project.value(QStringLiteral("images")).toArray();
    if (!images.isEmpty()) {
        auto *row = new QHBoxLayout;
        for (const QJsonValue &image : images) {
            const QString url = image.toObject().value(QStringLiteral("url")).toString();
            auto *b = new QPushButton;
            b->setObjectName(QStringLiteral("detailPicture"));
            b->setFixedSize(thumbnailSide, thumbnailSide);
            b->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:12px;"
                                            "background:#F3F4F6;}"));
            // The picture itself, cropped to fill; the placeholder icon while it loads or fails.
            auto *thumb = new QLabel(b);
            thumb->setObjectName(QStringLiteral("detailPictureImage"));
            thumb->setGeometry(0, 0, thumbnailSide, thumbnailSide);
            thumb->setAlignment(Qt::AlignCenter);
            // The label covers the whole button; without this attribute it would lie in the way of
            // clicks meant for the button.
            thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
            thumb->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("image"), 32, grey));
            // An entry without a usable address keeps the placeholder icon, and its button still
            // opens the viewer, which then shows the broken-image icon.
            const QString address = pictureAddress(url);
            if (!address.isEmpty())
                NetworkImage::load(thumb, address, 12, m_network);
            // The stored url is captured, not the resolved address, because _showImageViewer()
            // resolves it itself.
            connect(b, &QPushButton::clicked, this, [this, url] { _showImageViewer(url); });
            row->addWidget(b);
        }
        row->addStretch();
        cv->addLayout(row);
    }
    auto *reactions = new QHBoxLayout;
    // Icon, number and the "liked" property all come from sync(), so the button has no content
    // until then.
    m_like = new QPushButton;
    m_like->setObjectName(QStringLiteral("detailLike"));
    flatButton(m_like);
    // The returned task is dropped. A QCoro coroutine starts at once and runs on without its task
    // object, so _toggleLike() has to guard itself against the page's end.
    connect(m_like, &QPushButton::clicked, this, [this] { _toggleLike(); });
    reactions->addWidget(m_like);
    auto *bubble = new QLabel;
    bubble->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("chat_bubble_outline"), 18, grey));
    reactions->addWidget(bubble);
    m_commentCount = styledLabel({}, QStringLiteral("color:#4B5563;"),
                                 QStringLiteral("detailCommentCount"), false);
    reactions->addWidget(m_commentCount);
    reactions->addStretch();
    cv->addLayout(reactions);
    cv->addWidget(styledLabel(QStringLiteral("Comments"),
                              QStringLiteral("font-size:17px;font-weight:700;"), {}, false));
    auto *write = new QHBoxLayout;
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("detailCommentField"));
    m_field->setPlaceholderText(QStringLiteral("Write a comment..."));
    // QLineEdit cuts off typed or pasted text beyond this length, so _addComment() has no length
    // check of its own.
    m_field->setMaxLength(5000);
    write->addWidget(m_field, 1);
    m_send = new QPushButton;
    m_send->setObjectName(QStringLiteral("detailCommentSend"));
    m_send->setFixedSize(sendSide, sendSide);
    m_send->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;border:none;"
                                         "border-radius:%1px;padding:0;}")
                              .arg(sendSide / 2));
    // In place of the arrow while a comment is being stored; the button stays, ignoring taps.
    m_sendSpinner = new BusySpinner(Qt::white, sendSpinnerSide, m_send);
    m_sendSpinner->setObjectName(QStringLiteral("detailCommentSending"));
    m_sendSpinner->move((sendSide - sendSpinnerSide) / 2, (sendSide - sendSpinnerSide) / 2);
    m_sendSpinner->hide();
    connect(m_send, &QPushButton::clicked, this, [this] { _addComment(); });
    write->addWidget(m_send);
    cv->addLayout(write);
    m_commentList = new QVBoxLayout;
    cv->addLayout(m_commentList);
    cv->addStretch();
    scroll->setWidget(content);
    // After the content, so that it stands above it.
    auto *title = new QWidget;
    auto *th = new QHBoxLayout(title);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(uploaderAvatar(32));
    th->addWidget(styledLabel(uploaderName(), QStringLiteral("font-weight:700;font-size:16px;"),
                              QStringLiteral("detailHeaderName"), false),
                  1);
    // Parented to the viewport and not to the scrolled content, so it stays in place while the
    // content moves beneath it. The content's top margin of the expanded height plus 16 keeps the
    // uploader's row clear of it at offset 0.
    m_header = new ProjectCoverHeader(title, scroll->viewport());
    const QString storedCover = rules::text(m_project, "cover_image_url");
    m_header->loadCover(storedCover, pictureAddress(storedCover), m_network);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int offset) { followScroll(offset); });
    v->addWidget(scroll, 1);
    // Paints the first state from the row alone: no likes, no comments yet, and the default
    // currency.
    sync();
    syncComments();
    start();
}

// The order matters: _loadLikes() and _loadComments() read m_userId, which _loadCurrentUser()
// sets. Each loader catches its own errors, so a failed one does not keep the next from running.
// The page is checked between them because it may be closed during any of the waits.
QCoro::Task<> ProjectDetailPage::start() {
    QPointer<ProjectDetailPage> self(this);
    co_await _loadCurrentUser();
    if (!self)
        co_return;
    co_await _loadContributorsCount();
    if (!self)
        co_return;
    co_await _loadLikes();
    if (!self)
        co_return;
    co_await _loadComments();
}

// "Unknown" stands for a row without an embedded uploader object. An object whose names are both
// blank gives an empty string instead, and trimming removes the stray space when only one of the
// two is set.
QString ProjectDetailPage::uploaderName() const {
    const QJsonValue embedded = m_project.value(QStringLiteral("users"));
    if (!embedded.isObject())
        return QStringLiteral("Unknown");
    const QJsonObject uploader = embedded.toObject();
    return (rules::text(uploader, "first_name") + QLatin1Char(' ') +
            rules::text(uploader, "last_name"))
        .trimmed();
}

// Shows the first letter of the name, or "U" when the name is empty, and loads the picture into
// the same label if the uploader has one. Half the side as radius makes it round: 18 for the 36
// pixel avatar, 16 for the 32 pixel one.
QLabel *ProjectDetailPage::uploaderAvatar(int side) {
    const QString name = uploaderName();
    auto *avatar = new QLabel(name.isEmpty() ? QStringLiteral("U") : name.left(1).toUpper());
    avatar->setFixedSize(side, side);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background:#EDE9FE;color:#7C3AED;border-radius:%1px;"
                                         "font-weight:700;")
                              .arg(side / 2));
    const QString avatarUrl =
        rules::text(m_project.value(QStringLiteral("users")).toObject(), "avatar_url");
    if (!avatarUrl.isEmpty())
        NetworkImage::load(avatar, avatarUrl, side / 2, m_network);
    return avatar;
}

// The layout is returned without a parent; the caller must install it on a widget, which then owns
// it and the labels in it.
QLayout *ProjectDetailPage::uploaderRow() {
    auto *row = new QHBoxLayout;
    QLabel *avatar = uploaderAvatar(36);
    avatar->setObjectName(QStringLiteral("detailUploaderAvatar"));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(styledLabel(uploaderName(), QStringLiteral("font-weight:700;"),
                                 QStringLiteral("detailUploader"), false));
    texts->addWidget(styledLabel(
        rules::formatDetailDate(rules::text(m_project, "created_at"), platform::clock().now()),
        QStringLiteral("color:#6B7280;font-size:12px;"), QStringLiteral("detailUploaderDate"),
        false));
    row->addLayout(texts, 1);
    return row;
}

// Cross-fades the uploader between the content's row and the header's title: at a title opacity of
// 0.3 the row has 0.7. The header must receive the offset first, since its opacity is read right
// after.
void ProjectDetailPage::followScroll(int offset) {
    m_header->setScrollOffset(offset);
    m_uploaderFade->setOpacity(1.0 - m_header->titleOpacity());
}

// Repaints everything but the comment list from the members, and may be called at any time after
// construction. The info lines are cleared and rebuilt, so repeated calls do not pile them up.
void ProjectDetailPage::sync() {
    clearLayout(m_info);
    const QDateTime now = platform::clock().now();
    QStringList lines;
    const QString location = rules::text(m_project, "location");
    if (!location.isEmpty())
        lines << location;
    const QString start = rules::text(m_project, "start_date");
    if (!start.isEmpty())
        lines << QStringLiteral("Started: ") + rules::formatDetailDate(start, now);
    const QString end = rules::text(m_project, "end_date");
    if (!end.isEmpty())
        lines << QStringLiteral("Ends: ") + rules::formatDetailDate(end, now);
    // No budget line appears for a missing, null, zero or negative budget.
    const QJsonValue budget = m_project.value(QStringLiteral("budget"));
    if (!budget.isNull() && !budget.isUndefined() && rules::number(budget) > 0)
        lines << QStringLiteral("Budget: ") + rules::formatMoney(budget, m_currency);
    for (const QString &line : lines)
        m_info->addWidget(
            styledLabel(line, QStringLiteral("color:#4B5563;"), QStringLiteral("detailInfo")));
    m_contributorsLabel->setText(QString::number(m_contributors));
    m_like->setIcon(heart(m_isLiked));
    m_like->setText(rules::formatNumber(m_likeCount));
    m_like->setProperty("liked", m_isLiked);
    // Counts the rows held in m_comments, so it shows 0 until _loadComments() has finished.
    m_commentCount->setText(rules::formatNumber(m_comments.size()));
    // The arrow is removed while sending so that the spinner stands alone on the button.
    m_send->setIcon(m_sending ? QIcon()
                              : core::MaterialIcons::icon(QStringLiteral("send"), Qt::white));
    m_sendSpinner->setVisible(m_sending);
}

// Rebuilds the whole list from m_comments, m_commentLikes and m_commentLiked. While
// m_commentsLoading is set it shows only the indicator, whatever the other members hold.
void ProjectDetailPage::syncComments() {
    clearLayout(m_commentList);
    if (m_commentsLoading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("detailCommentsLoading"));
        // An empty range turns a QProgressBar into a busy indicator without a percentage.
        spinner->setRange(0, 0);
        m_commentList->addWidget(spinner);
        return;
    }
    for (const QJsonValue &value : m_comments) {
        const QJsonObject c = value.toObject();
        const QString id = rules::text(c, "id");
        const QJsonObject author = c.value(QStringLiteral("users")).toObject();
        // The name stored with the comment comes first; the embedded author's name is used only if
        // that is empty.
        QString name = rules::text(c, "user_name");
        if (name.isEmpty())
            name = (rules::text(author, "first_name") + ' ' + rules::text(author, "last_name"))
                       .trimmed();
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("detailComment"));
        auto *bv = new QVBoxLayout(box);
        bv->addWidget(styledLabel(name, QStringLiteral("font-weight:700;"), {}, false));
        bv->addWidget(
            styledLabel(rules::text(c, "comment"), {}, QStringLiteral("detailCommentText")));
        // A comment without an entry in the hash, such as one just added, reads as 0 likes and not
        // liked.
        auto *like = new QPushButton(rules::formatNumber(m_commentLikes.value(id)));
        like->setObjectName(QStringLiteral("detailCommentLike"));
        flatButton(like);
        like->setIcon(heart(m_commentLiked.value(id)));
        connect(like, &QPushButton::clicked, this, [this, id] { _toggleCommentLike(id); });
        bv->addWidget(like, 0, Qt::AlignLeft);
        m_commentList->addWidget(box);
    }
}

// Sets the currency and then the user's identity. Without a user row m_userId stays empty, and the
// like and comment handlers then ignore taps.
QCoro::Task<> ProjectDetailPage::_loadCurrentUser() {
    QPointer<ProjectDetailPage> self(this);
    try {
        const QString association = rules::text(m_project, "association_id");
        if (!association.isEmpty()) {
            const QString currency = co_await associationCurrency(association);
            if (!self)
                co_return;
            m_currency = currency;
            m_project.insert(QStringLiteral("currency"), currency);
            // Runs before the user is read, so the budget appears in the right currency without
            // waiting for that second answer.
            sync();
        }
        const QString columns = QStringLiteral("id, first_name, last_name, avatar_url");
        const std::optional<QJsonObject> row = co_await membership_ui::ownUserRow(columns);
        if (!self || !row)
            co_return;
        m_userId = rules::text(*row, "id");
        m_userName =
            (rules::text(*row, "first_name") + ' ' + rules::text(*row, "last_name")).trimmed();
        m_userAvatar = rules::text(*row, "avatar_url");
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading user: "),
                                      std::current_exception());
    }
}

// loadContributorCounts() works on a list of rows, so the project is wrapped as a list of one
// holding only its id. If the result has no entry for that id, the count becomes 0.
QCoro::Task<> ProjectDetailPage::_loadContributorsCount() {
    QPointer<ProjectDetailPage> self(this);
    try {
        const QJsonArray rows{QJsonObject{{QStringLiteral("id"), m_projectId}}};
        const QHash<QString, int> counts = co_await loadContributorCounts(rows);
        if (!self)
            co_return;
        m_contributors = counts.value(m_projectId);
        m_project.insert(QStringLiteral("contributors_count"), m_contributors);
        sync();
    } catch (...) {
        // The count taken from the row stays.
    }
}

// The number of likes is the number of rows found. A second read asks whether one of them is the
// user's; without a user it is skipped and the heart stays empty.
QCoro::Task<> ProjectDetailPage::_loadLikes() {
    QPointer<ProjectDetailPage> self(this);
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const auto all = client.from(QStringLiteral("project_likes"))
                             .select(QStringLiteral("id"))
                             .eq(QStringLiteral("project_id"), m_projectId);
        const QJsonArray likes = co_await all.rows();
        // A toggle that started meanwhile owns the count and the heart.
        if (!self || m_likeRunning)
            co_return;
        m_likeCount = int(likes.size());
        sync();
        if (!m_userId)
            co_return;
        const auto own = client.from(QStringLiteral("project_likes"))
                             .select(QStringLiteral("id"))
                             .eq(QStringLiteral("project_id"), m_projectId)
                             .eq(QStringLiteral("user_id"), *m_userId);
        const std::optional<QJsonObject> mine = co_await own.maybeSingle();
        // Checked again because a tap may have come during this second read, after the count was
        // already shown. Writing m_isLiked now would overturn what that tap set.
        if (!self || m_likeRunning)
            co_return;
        m_isLiked = mine.has_value();
        sync();
    } catch (...) {
    }
}

// Reads the comments, then for each one its likes and, with a user, the user's own like, one
// request after another: 20 comments take 1 + 20 + 20 = 41 reads. Results gather in locals and
// reach the members only at the end, so a failure halfway leaves the members as they were.
QCoro::Task<> ProjectDetailPage::_loadComments() {
    QPointer<ProjectDetailPage> self(this);
    try {
        core::BackendClient &client = core::BackendClient::instance();
        const auto query =
            client.from(QStringLiteral("project_comments"))
                .select(QStringLiteral("*, users!user_id(first_name, last_name, avatar_url)"))
                .eq(QStringLiteral("project_id"), m_projectId)
                .order(QStringLiteral("created_at"), false);
        const std::optional<QString> userId = m_userId; // the page may be gone after the read
        const QJsonArray rows = co_await query.rows();
        QHash<QString, int> counts;
        QHash<QString, bool> mine;
        for (const QJsonValue &v : rows) {
            const QString id = rules::text(v.toObject(), "id");
            const auto likes = client.from(QStringLiteral("project_comment_likes"))
                                   .select(QStringLiteral("id"))
                                   .eq(QStringLiteral("comment_id"), id);
            const QJsonArray found = co_await likes.rows();
            counts.insert(id, int(found.size()));
            if (userId) {
                const auto own = client.from(QStringLiteral("project_comment_likes"))
                                     .select(QStringLiteral("id"))
                                     .eq(QStringLiteral("comment_id"), id)
                                     .eq(QStringLiteral("user_id"), *userId);
                const std::optional<QJsonObject> ownRow = co_await own.maybeSingle();
                mine.insert(id, ownRow.has_value());
            }
        }
        // The loop above uses only locals and the shared client, so this one check, before the
        // first member is written, is enough.
        if (!self)
            co_return;
        m_commentLikes.insert(counts);
        m_commentLiked.insert(mine);
        m_comments = rows;
        // Must be cleared before syncComments(), which would otherwise draw the loading indicator
        // again.
        m_commentsLoading = false;
        sync();
        syncComments();
    } catch (...) {
        // The loading indicator stays.
    }
}

// Changes the heart and count at once, then stores the like. With 4 likes a tap shows 5; if the
// write fails, the count returns to 4 and the heart to its old state. One write runs at a time,
// and taps during it are ignored.
QCoro::Task<> ProjectDetailPage::_toggleLike() {
    if (!m_userId || m_likeRunning)
        co_return;
    QPointer<ProjectDetailPage> self(this);
    const QString userId = *m_userId;
    m_isLiked = !m_isLiked;
    m_likeCount += m_isLiked ? 1 : -1;
    // Kept in a local so that the write and the undo both refer to the state this tap asked for.
    const bool nowLiked = m_isLiked;
    // Set before the wait, because _loadLikes() checks it to leave the count and heart alone
    // during a write.
    m_likeRunning = true;
    sync();
    const QString likeTable = QStringLiteral("project_likes");
    const QString likeKey = QStringLiteral("project_id");
    const bool stored = co_await writeLike(likeTable, likeKey, m_projectId, userId, nowLiked);
    if (!self)
        co_return;
    m_likeRunning = false;
    if (!stored) {
        m_isLiked = !nowLiked;
        m_likeCount += nowLiked ? -1 : 1;
        sync();
    }
}

// Works like _toggleLike() but per comment: the set of running ids blocks a second tap on the same
// comment while others stay usable. The id is taken by value, since the button whose lambda
// carried it is replaced when the list is rebuilt.
QCoro::Task<> ProjectDetailPage::_toggleCommentLike(QString commentId) {
    if (!m_userId || m_commentLikesRunning.contains(commentId))
        co_return;
    QPointer<ProjectDetailPage> self(this);
    const QString userId = *m_userId;
    const bool wasLiked = m_commentLiked.value(commentId);
    m_commentLiked.insert(commentId, !wasLiked);
    m_commentLikes.insert(commentId, m_commentLikes.value(commentId) + (wasLiked ? -1 : 1));
    m_commentLikesRunning.insert(commentId);
    // The like buttons of comments are built in syncComments(), so sync() alone would not show the
    // change.
    syncComments();
    const QString likeTable = QStringLiteral("project_comment_likes");
    const QString likeKey = QStringLiteral("comment_id");
    auto writeLikeTask = writeLike(likeTable, likeKey, commentId, userId, !wasLiked);
    const bool stored = co_await writeLikeTask;
    if (!self)
        co_return;
    m_commentLikesRunning.remove(commentId);
    if (!stored) {
        m_commentLiked.insert(commentId, wasLiked);
        // Undoes the step by its difference: a liked comment with 3 likes went to 2 and comes back
        // to 3.
        m_commentLikes.insert(commentId, m_commentLikes.value(commentId) + (wasLiked ? 1 : -1));
        syncComments();
    }
}

// Stores the trimmed text and shows the stored row at the top of the list. Blank text, an unknown
// user or a comment still being sent make it return without effect. On failure the field keeps its
// text, because it is cleared only after the insert has succeeded.
QCoro::Task<> ProjectDetailPage::_addComment() {
    const QString text = m_field->text().trimmed();
    if (text.isEmpty() || !m_userId || m_sending)
        co_return;
    QPointer<ProjectDetailPage> self(this);
    m_sending = true;
    sync();
    try {
        const QJsonObject values{{QStringLiteral("project_id"), m_projectId},
                                 {QStringLiteral("user_id"), *m_userId},
                                 {QStringLiteral("user_name"), m_userName},
                                 {QStringLiteral("user_avatar"), m_userAvatar.isEmpty()
                                                                     ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(m_userAvatar)},
                                 {QStringLiteral("comment"), text}};
        const auto insert = core::BackendClient::instance()
                                .from(QStringLiteral("project_comments"))
                                .insert(values)
                                .select();
        // The row as stored comes back, including the id that syncComments() needs for the like
        // button.
        QJsonObject row = co_await insert.single();
        if (!self)
            co_return;
        // The insert does not ask for the embedded author, so the object that _loadComments()
        // would bring is built here from the user's own name. The first word becomes the first
        // name and the rest the last name: "A B C" gives "A" and "B C".
        const QStringList words = m_userName.split(QLatin1Char(' '));
        row.insert(QStringLiteral("users"),
                   QJsonObject{{QStringLiteral("first_name"), words.value(0)},
                               {QStringLiteral("last_name"), words.mid(1).join(QLatin1Char(' '))},
                               {QStringLiteral("avatar_url"), m_userAvatar}});
        m_comments.prepend(row);
        m_field->clear();
        syncComments();
        scrollToTop();
    } catch (...) {
        // Logged even if the page has gone; only the message on screen needs the page.
        service_support::printFailure(QStringLiteral("Error adding comment: "),
                                      std::current_exception());
        if (self)
            membership_ui::showColoredSnackBar(this, QStringLiteral("Failed to add comment"), red,
                                               std::chrono::seconds(4),
                                               QStringLiteral("detailCommentFailed"));
    }
    // Reached after success and failure alike, so the button cannot stay locked. This sync() also
    // brings the comment count up to date.
    if (self) {
        m_sending = false;
        sync();
    }
}

// Each step of the animation moves the scroll bar, which calls followScroll(), so the header opens
// again along the way. The animation is made once, on first use, and then reused.
void ProjectDetailPage::scrollToTop() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
        m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // A run still under way is stopped first, so that it does not go on moving the bar while new
    // values are set.
    m_scrollAnimation->stop();
    const int ms = int(scrollToTopDuration.count());
    // A duration of zero or less jumps to the top at once; at the top already there is nothing to
    // animate.
    if (ms <= 0 || bar->value() == 0) {
        bar->setValue(0);
        return;
    }
    m_scrollAnimation->setDuration(ms);
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(0);
    m_scrollAnimation->start();
}

// Opens the picture in a dialog over the whole window. Without a navigator above this page nothing
// is created or shown.
void ProjectDetailPage::_showImageViewer(const QString &imageUrl) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return;
    // Black at 95 %, the picture fitted inside.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("projectImageViewer"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#projectImageViewer{background:rgba(0,0,0,0.95);}"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    auto *view = new ZoomableImageView(content, 0.5, 4.0);
    view->setObjectName(QStringLiteral("projectImageView"));
    v->addWidget(view, 1);
    // A tap on the picture closes it; a drag pans it.
    view->installEventFilter(new TapToClose(content, view));
    auto *close = new QToolButton(content);
    close->setObjectName(QStringLiteral("projectImageViewerClose"));
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), Qt::white));
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(viewerCloseSide, viewerCloseSide);
    close->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,0.55);border:none;"
                                        "border-radius:%1px;}")
                             .arg(viewerCloseSide / 2));
    // The button is not in the layout but floats over the view, so it has to stand above it to be
    // seen and clicked.
    close->raise();
    // The whole window: the navigator gives a dialog whose content needs it all of its area.
    new CoverWindow(content, close, nav);
    // With the content as context object the connection ends together with the viewer.
    connect(close, &QToolButton::clicked, content,
            [content] { membership_ui::closePopup(content); });
    const QString address = pictureAddress(imageUrl);
    // With no address there is nothing to fetch, and the broken-image icon is shown right away.
    if (address.isEmpty()) {
        view->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("broken_image"), 64, grey));
    } else {
        // The fetch goes on after this method returns, and the viewer may be closed before it
        // ends.
        QPointer<ZoomableImageView> target(view);
        showViewerPicture(target, address, m_network);
    }
    // Escape closes it too.
    core::PopupOptions options;
    // The content paints its own dark background, so no dialog surface is requested behind it.
    options.surface = false;
    nav->showDialog(content, options);
}

} // namespace kelmar::documents
