/*
 * Turns a flat list of comments into threads and shows them above an input box that posts new
 * comments and replies. What is visible follows from a few fields (the loaded comments, the
 * loading and sending flags, the reply target), and sync() rebuilds the list and the controls from
 * them, so a change to one of them shows only after sync() has run. The constructor builds the
 * widgets, syncs once for the loading state and starts the first load. Sending posts the text,
 * loads the list again and then informs the owner through its callback. The sheet can be destroyed
 * while a request is under way, so the coroutines work on local copies and check a QPointer before
 * they touch members again.
 */
#include "features/community/widgets/community_comments_sheet.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/material_icons.h"
#include "features/community/services/community_service.h"
#include "features/community/widgets/community_labels.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kelmar::community {

namespace {} // namespace

// Groups the comments by parent, sorts each group, then walks depth first from the top level. With
// A at time 1, B at 5, and two answers to A, D at 6 and C at 7, the result is B, A, D, C.
QList<CommunityComment>
CommunityCommentsSheet::threadedComments(const QList<CommunityComment> &comments) {
    QHash<QString, QList<CommunityComment>> byParent; // "" holds the top level
    for (const CommunityComment &c : comments)
        byParent[c.parentCommentId.value_or(QString())].append(c);
    // The sort is stable, so comments with equal times keep the order in which they were passed
    // in.
    for (auto &group : byParent)
        std::stable_sort(group.begin(), group.end(),
                         [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    // A null and an empty QString are equal as hash keys, so this finds the comments without a
    // parent. The copy is sorted again in the opposite direction.
    QList<CommunityComment> top = byParent.value(QString());
    std::stable_sort(top.begin(), top.end(),
                     [](const auto &a, const auto &b) { return a.createdAt > b.createdAt; });

    QList<CommunityComment> out;
    // Ids already in the result. A second comment with the same id is dropped, and parent links
    // that form a loop cannot recurse without end.
    QSet<QString> appended;
    // A std::function, because the lambda has to call itself by name. The recursion goes as deep
    // as the answers are nested.
    std::function<void(const CommunityComment &)> appendThread = [&](const CommunityComment &c) {
        if (appended.contains(c.id))
            return;
        // Marked before the answers are visited; marked afterwards, a comment reachable from its
        // own answers would be entered again and again.
        appended.insert(c.id);
        out.append(c);
        // value() gives an empty list for a comment without answers and, unlike operator[], adds
        // nothing to the hash during the walk.
        for (const CommunityComment &reply : byParent.value(c.id))
            appendThread(reply);
    };
    for (const CommunityComment &c : top)
        appendThread(c);
    // Picks up what the first walk could not reach: answers whose parent is not in the list, and
    // comments whose parent links form a loop. They follow in input order, each with its own
    // answers; the rest are skipped by the id check.
    for (const CommunityComment &c : comments)
        appendThread(c);
    return out;
}

CommunityCommentsSheet::CommunityCommentsSheet(CommunityPost post,
                                               std::shared_ptr<const CommunityService> service,
                                               std::function<void()> onCommentAdded,
                                               QWidget *parent)
    : QWidget(parent)
    , m_post(std::move(post))
    , m_service(service)
    , m_onCommentAdded(std::move(onCommentAdded)) {
    setObjectName(QStringLiteral("communityCommentsSheet"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("#communityCommentsSheet{background:%1;}").arg(communitySurface().name()));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(18, 12, 18, 16);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Discussion"));
    title->setStyleSheet(
        QStringLiteral("font-weight:700;font-size:17px;color:%1;").arg(communityText().name()));
    header->addWidget(title, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("communityCommentsClose"));
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), communityMuted()));
    close->setAutoRaise(true);
    // The sheet does not close itself: the navigator that holds it pops it. Without a navigator
    // the click does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop();
    });
    header->addWidget(close);
    v->addLayout(header);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("communityCommentsScroll"));
    // Makes the host widget follow the viewport's width, so that long comments wrap instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->setSpacing(10);
    scroll->setWidget(listHost);
    v->addWidget(scroll, 1);

    m_replyBar = new QWidget;
    m_replyBar->setObjectName(QStringLiteral("communityReplyBar"));
    auto *rb = new QHBoxLayout(m_replyBar);
    rb->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::icon(QStringLiteral("reply"), kCommunityAccent).pixmap(16, 16));
    rb->addWidget(icon);
    rb->addWidget(new QLabel(QStringLiteral("Replying to a comment")), 1);
    auto *cancelReply = new QToolButton;
    cancelReply->setObjectName(QStringLiteral("communityReplyCancel"));
    cancelReply->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), communityMuted()));
    cancelReply->setAutoRaise(true);
    connect(cancelReply, &QToolButton::clicked, this, [this] { setReplyTo(std::nullopt); });
    rb->addWidget(cancelReply);
    v->addWidget(m_replyBar);

    m_input = new QPlainTextEdit;
    m_input->setObjectName(QStringLiteral("communityCommentInput"));
    m_input->setPlaceholderText(QStringLiteral("Write a comment..."));
    // The height limits follow the font: with a line spacing of 18 pixels the input is between 84
    // and 156 pixels tall.
    const int line_ = m_input->fontMetrics().lineSpacing();
    m_input->setMinimumHeight(4 * line_ + 12);
    m_input->setMaximumHeight(8 * line_ + 12);
    v->addWidget(m_input);
    auto *sendRow = new QHBoxLayout;
    sendRow->addStretch();
    m_sendButton = new QPushButton;
    m_sendButton->setObjectName(QStringLiteral("communityCommentSend"));
    m_sendButton->setStyleSheet(QStringLiteral(
        "QPushButton{background:#7C3AED;color:white;border:none;border-radius:10px;"
        "padding:8px 16px;font-weight:600;}QPushButton:disabled{background:#A78BFA;}"));
    connect(m_sendButton, &QPushButton::clicked, this, [this] { _send(); });
    sendRow->addWidget(m_sendButton);
    v->addLayout(sendRow);

    // Must come after all the widgets exist, since sync() uses the list, reply bar, input and
    // button without null checks. m_loading starts as true, so this first call shows the loading
    // label.
    sync();
    loadOnOpen();
}

// Asks for 85 percent of the window's height, 850 pixels in a window of 1000, unless the layout
// needs more. A sheet that is itself the window has nothing to measure against and keeps the
// layout's hint.
QSize CommunityCommentsSheet::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    const QWidget *top = window();
    const int tall = top && top != this ? int(top->height() * 0.85) : hint.height();
    return {hint.width(), std::max(hint.height(), tall)};
}

// Chooses the route for loading and sending: with an id the platform calls are used, without one
// the calls for an ordinary post. A broadcast that has no delivery id also takes the ordinary
// route.
std::optional<QString> CommunityCommentsSheet::broadcastDelivery() const {
    // A member's re-share of a broadcast carries the delivery too: its discussion is the
    // broadcast's.
    if (m_post.isPlatformBroadcast || m_post.platformDeliveryId)
        return m_post.platformDeliveryId;
    return std::nullopt;
}

QCoro::Task<> CommunityCommentsSheet::loadOnOpen() {
    try {
        co_await _load();
    } catch (...) {
        // Nobody waits for the first load: the sheet shows no comments.
    }
}

// Fetches the comments and replaces the list on success. A failure is rethrown after the display
// is updated, so that _send() can report it while loadOnOpen() swallows it.
QCoro::Task<> CommunityCommentsSheet::_load() {
    QPointer<CommunityCommentsSheet> self(this);
    const std::optional<QString> delivery = broadcastDelivery();
    // The copy keeps the service alive until the request ends, even if the sheet and its own
    // pointer are gone by then.
    const std::shared_ptr<const CommunityService> service = m_service;
    const QString postId = m_post.id;
    std::exception_ptr failure;
    QList<CommunityComment> comments;
    try {
        if (delivery)
            comments = co_await service->loadPlatformComments(*delivery);
        else
            comments = co_await service->loadComments(postId);
    } catch (...) {
        // Kept for later instead of leaving here, so that success and failure both pass through
        // the lines that end the loading state.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // After a failed reload the comments loaded earlier stay on display.
    if (!failure)
        m_comments = comments;
    m_loading = false;
    sync();
    if (failure)
        std::rethrow_exception(failure);
}

// Passing nullopt cancels the reply. The id is not checked against the loaded comments.
void CommunityCommentsSheet::setReplyTo(std::optional<QString> id) {
    m_replyToId = std::move(id);
    sync();
}

QCoro::Task<> CommunityCommentsSheet::_send() {
    // Text of only white space is not sent. The trimming serves this test alone: the body goes out
    // as typed.
    if (m_sending || m_input->toPlainText().trimmed().isEmpty())
        co_return;
    QPointer<CommunityCommentsSheet> self(this);
    // Set before the first suspension, so a second click during the request ends at the check
    // above.
    m_sending = true;
    sync();
    const QString body = m_input->toPlainText();
    const std::optional<QString> parent = m_replyToId;
    const std::optional<QString> delivery = broadcastDelivery();
    const std::shared_ptr<const CommunityService> service = m_service;
    const QString postId = m_post.id;
    try {
        if (delivery)
            co_await service->addPlatformComment(*delivery, body, parent);
        else
            co_await service->addComment(postId, body, parent);
        if (!self)
            co_return;
        // Reached only once the comment is stored; if storing it fails, the text and reply target
        // remain for another try.
        m_input->clear();
        m_replyToId.reset();
        co_await _load();
        if (!self)
            co_return;
        if (m_onCommentAdded)
            m_onCommentAdded();
    } catch (...) {
        const QString text = communityFailureText(std::current_exception());
        if (self)
            if (core::AppNavigator *nav = core::AppNavigator::of(self))
                nav->showSnackBarMessage(QStringLiteral("Could not add comment: ") + text);
    }
    // Needed again here because the catch block also runs on to this point when the sheet is gone.
    if (!self)
        co_return;
    m_sending = false;
    sync();
}

QWidget *CommunityCommentsSheet::commentRow(const CommunityComment &c) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("communityCommentRow"));
    row->setProperty("commentId", c.id);
    row->setProperty("indented", c.parentCommentId.has_value());
    auto *h = new QHBoxLayout(row);
    // The indent is the same at any depth: an answer to an answer starts at 52 pixels too.
    h->setContentsMargins(c.parentCommentId ? 52 : 0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new CommunityAvatar(c.author, 17), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *bubble = new QLabel;
    bubble->setObjectName(QStringLiteral("communityCommentBubble"));
    bubble->setTextFormat(Qt::RichText);
    bubble->setWordWrap(true);
    // Name and body are escaped because the label interprets rich text. Line breaks are replaced
    // after the escaping, otherwise their tags would be escaped as well. Both values go into one
    // arg() call, so a "%1" or "%2" typed by a member is left as it is.
    bubble->setText(
        QStringLiteral("<b>%1</b>&nbsp;&nbsp;%2")
            .arg(c.author.name.toHtmlEscaped(),
                 c.body.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    bubble->setStyleSheet(
        QStringLiteral("QLabel{background:%1;color:%2;border-radius:12px;padding:8px 10px;}")
            .arg(communityRecessed().name(), communityText().name()));
    col->addWidget(bubble);
    auto *reply = new QPushButton(QStringLiteral("Reply · ") + communityTimeAgo(c.createdAt));
    reply->setObjectName(QStringLiteral("communityCommentReply"));
    reply->setFlat(true);
    reply->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:none;"
                                        "text-align:left;font-size:12px;}")
                             .arg(communityMuted().name()));
    // Copied for the handler, since c refers to an element of a list that sync() drops once the
    // rows are built.
    const QString id = c.id;
    connect(reply, &QPushButton::clicked, this, [this, id] { setReplyTo(id); });
    col->addWidget(reply, 0, Qt::AlignLeft);
    h->addLayout(col, 1);
    return row;
}

void CommunityCommentsSheet::sync() {
    // Layout items do not own their widgets, so both are removed. The widgets go through
    // deleteLater() because sync() may be running inside the click of a Reply button in one of
    // these rows.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_loading) {
        auto *busy = new QLabel(QStringLiteral("Loading…"));
        busy->setObjectName(QStringLiteral("communityCommentsLoading"));
        busy->setAlignment(Qt::AlignCenter);
        m_list->addWidget(busy);
    } else if (m_comments.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("Start a thoughtful discussion."));
        empty->setObjectName(QStringLiteral("communityCommentsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color:%1;").arg(communityMuted().name()));
        m_list->addWidget(empty);
    } else {
        for (const CommunityComment &c : threadedComments(m_comments))
            m_list->addWidget(commentRow(c));
    }
    // The loop above removed the previous stretch with the rows, so it is added anew each time; it
    // keeps short threads at the top.
    m_list->addStretch();
    m_replyBar->setVisible(m_replyToId.has_value());
    m_input->setEnabled(!m_sending);
    m_sendButton->setEnabled(!m_sending);
    m_sendButton->setText(m_sending ? QStringLiteral("Posting") : QStringLiteral("Post comment"));
    m_sendButton->setIcon(m_sending ? QIcon()
                                    : core::MaterialIcons::icon(QStringLiteral("send"), Qt::white));
}

} // namespace kelmar::community
